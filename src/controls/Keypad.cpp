/*
 * Builds a numeric keypad dialog whose display labText always mirrors the private m_entry through
 * showEntry. Every key goes to KeyClick, which tells keys apart by their "tag" property and passes
 * digits to appendDigit and the point to appendPoint; C goes to Clear. Each non-spontaneous show
 * clears the entry, and done returns to decimal mode. A caller therefore sets the mode and prompt
 * before each exec(), then reads Text() or Value() after mrOk. EnsureKeypad creates the single
 * instance held in F_Keypad on first use.
 */
#include "Keypad.h"

#include "TerminalButton.h"
#include "platform/Messages.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

// Cleared by the destructor, so EnsureKeypad makes a new keypad after this one is deleted.
TF_Keypad *F_Keypad = nullptr;

namespace {

constexpr int KeySize = 50;
constexpr int KeyStep = 62;
constexpr int KeyMargin = 19;

} // namespace

TF_Keypad::TF_Keypad(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_Keypad"));
    setWindowTitle(QStringLiteral("Keypad"));
    setFixedSize(228, 458);

    labText = new QLabel(QStringLiteral("0"), this);
    labText->setObjectName(QStringLiteral("labText"));
    labText->setGeometry(8, 8, 212, 50);
    labText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    labText->setAutoFillBackground(true);
    labText->setBackgroundRole(QPalette::Base);
    QFont displayFont = labText->font();
    displayFont.setPointSize(20);
    displayFont.setBold(true);
    labText->setFont(displayFont);

    labMsg = new QLabel(this);
    labMsg->setObjectName(QStringLiteral("labMsg"));
    labMsg->setGeometry(8, 64, 212, 56);
    labMsg->setAlignment(Qt::AlignCenter);
    labMsg->setWordWrap(true);

    panKeys = new QWidget(this);
    panKeys->setObjectName(QStringLiteral("panKeys"));
    // Four rows of KeyStep (62) pixels hold the 4 by 3 grid of digit, point and C keys.
    panKeys->setGeometry(8, 126, 212, 4 * KeyStep);

    for (int d = 0; d <= 9; ++d)
        DigitKeys.append(makeKey(QStringLiteral("btnKey%1").arg(d), QString::number(d), d));
    btnPoint = makeKey(QStringLiteral("btnPoint"), QStringLiteral("."), PointTag);
    // C shares tag 0 with the "0" key, so KeyClick must test for btnClear before reading the tag.
    btnClear = makeKey(QStringLiteral("btnClear"), QStringLiteral("C"), 0);
    const QList<QPushButton *> rows[] = {
        {DigitKeys[7], DigitKeys[8], DigitKeys[9]},
        {DigitKeys[4], DigitKeys[5], DigitKeys[6]},
        {DigitKeys[1], DigitKeys[2], DigitKeys[3]},
        {DigitKeys[0], btnPoint, btnClear},
    };
    // Each key moves to (19 + 62*column, 62*row). Example: "8" in row 0, column 1 lands at (81,
    // 0), and the bottom row sits at top 186.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c]->move(KeyMargin + KeyStep * c, KeyStep * r);

    const struct
    {
        const char *name;
        const char *caption;
        int tag;
    } arithmetic[]
        = {{"btnMul", "*", MulTag},   {"btnDiv", "/", DivTag},     {"btnMinus", "-", MinusTag},
           {"btnPlus", "+", PlusTag}, {"btnSign", "+/-", SignTag}, {"btnEquals", "=", EqualsTag}};
    // The tags 12 to 20 are neither digits nor PointTag, so a click on these hidden keys falls
    // through KeyClick with no effect.
    for (const auto &key : arithmetic) {
        QPushButton *button = makeKey(QLatin1String(key.name), QLatin1String(key.caption), key.tag);
        button->hide();
        ArithmeticKeys.append(button);
    }

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(8, 392, 100, 50);
    btnCancel->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(120, 392, 100, 50);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TF_Keypad::~TF_Keypad()
{
    if (F_Keypad == this)
        F_Keypad = nullptr;
}

QPushButton *TF_Keypad::makeKey(const QString &name, const QString &caption, int tag)
{
    auto *key = new QPushButton(caption, panKeys);
    key->setObjectName(name);
    // KeyClick decides what a key does from this value, not from its caption.
    key->setProperty("tag", tag);
    key->resize(KeySize, KeySize);
    key->setAutoDefault(false);
    // Keys never take focus, so Enter reaches btnOk, the dialog's default button.
    key->setFocusPolicy(Qt::NoFocus);
    QFont font = key->font();
    font.setPointSize(14);
    font.setBold(true);
    key->setFont(font);
    connect(key, &QPushButton::clicked, this, [this, key] { KeyClick(key); });
    return key;
}

void TF_Keypad::SetPrompt(const QString &text)
{
    labMsg->setText(text);
}

void TF_Keypad::SetDecimalMode(bool decimal)
{
    m_decimal = decimal;
    // a point typed for an amount has no place in a telephone number
    if (!m_decimal && m_entry.contains(QLatin1Char('.')))
        m_entry.clear();
    showEntry();
}

QString TF_Keypad::Text() const
{
    return labText->text();
}

double TF_Keypad::Value() const
{
    bool ok = false;
    const double value = Text().toDouble(&ok);
    return ok ? value : 0.0;
}

void TF_Keypad::Clear()
{
    m_entry.clear();
    showEntry();
}

void TF_Keypad::KeyClick(QObject *sender)
{
    if (sender == btnClear) {
        Clear();
        return;
    }
    const int tag = TagOf(sender);
    if (tag >= 0 && tag <= 9)
        appendDigit(QChar(u'0' + tag));
    else if (tag == PointTag)
        appendPoint();
}

void TF_Keypad::appendDigit(QChar digit)
{
    // The point counts toward MaxLength like a digit.
    if (m_entry.size() >= MaxLength) {
        Messages::Beep();
        return;
    }
    if (m_decimal) {
        const qsizetype point = m_entry.indexOf(QLatin1Char('.'));
        // Example: with "12.34", the point is at 2 and 5 - 2 - 1 = 2 decimals are already there,
        // so a third digit beeps.
        if (point >= 0 && m_entry.size() - point - 1 >= MaxDecimals) {
            Messages::Beep();
            return;
        }
        // A lone "0" is replaced, so 0 and then 5 gives "5", not "05". "0." is not a lone zero and
        // keeps its zero.
        if (m_entry == QLatin1String("0"))
            m_entry.clear();
    }
    m_entry += digit;
    showEntry();
}

void TF_Keypad::appendPoint()
{
    if (!m_decimal || m_entry.contains(QLatin1Char('.')) || m_entry.size() >= MaxLength) {
        Messages::Beep();
        return;
    }
    // A point on an empty entry becomes "0.", so the display never starts with a bare point.
    if (m_entry.isEmpty())
        m_entry = QStringLiteral("0");
    m_entry += QLatin1Char('.');
    showEntry();
}

void TF_Keypad::showEntry()
{
    // An empty entry shows "0" in decimal mode but stays blank for telephone numbers.
    labText->setText(m_entry.isEmpty() && m_decimal ? QStringLiteral("0") : m_entry);
}

void TF_Keypad::showEvent(QShowEvent *event)
{
    // every showing asks for a new number (a window restored by the system is no new showing)
    if (!event->spontaneous())
        Clear();
    QDialog::showEvent(event);
}

void TF_Keypad::done(int result)
{
    QDialog::done(result);
    // Set after the base class closes the dialog and without touching m_entry; the next showing
    // clears the entry anyway.
    m_decimal = true;
}

void TF_Keypad::reject()
{
    // Escape and the close button also end with mrCancel instead of QDialog's 0.
    done(mrCancel);
}

TF_Keypad *EnsureKeypad(QWidget *mainWindow)
{
    // Parented to the main window, so Qt deletes it with that window.
    if (!F_Keypad)
        F_Keypad = new TF_Keypad(mainWindow);
    return F_Keypad;
}
