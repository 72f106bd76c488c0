/*
 * Builds a fixed-size on-screen keyboard dialog: a message label, a read-only line edit and a
 * panel holding the digit and letter keys plus four command buttons. Every key sends its button to
 * KeyClick, which appends the caption the button shows at that moment. So btnShiftClick changes
 * what is typed just by rewriting the letter captions. The constructor needs this order: edText
 * exists before SetPasswordMode, and panKeyBoard and the command buttons exist before BuildKeys
 * positions them. OK and Cancel end exec() with mrOk or mrCancel.
 */
#include "KeyBoard.h"

#include "platform/Messages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The destructor resets this pointer only when it still points at the dialog being destroyed.
TF_KeyBoard *F_KeyBoard = nullptr;

namespace {

constexpr int KeySize = 40;
constexpr int KeyStep = 44;
constexpr int LetterKeyCount = 27;
constexpr int LettersPerRow = 9;

} // namespace

TF_KeyBoard::TF_KeyBoard(QWidget *owner, bool password) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_KeyBoard"));
    setWindowTitle(QStringLiteral("Key Board"));
    setFixedSize(639, 328);

    labMsg = new QLabel(this);
    labMsg->setObjectName(QStringLiteral("labMsg"));
    labMsg->setGeometry(35, 8, 569, 44);
    labMsg->setAlignment(Qt::AlignCenter);
    labMsg->setWordWrap(true);
    labMsg->setAutoFillBackground(true);
    labMsg->setBackgroundRole(QPalette::ToolTipBase);
    labMsg->setForegroundRole(QPalette::ToolTipText);

    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setGeometry(35, 58, 569, 30);
    edText->setReadOnly(true);
    // one '*' per character, whatever the style's own mask character is
    edText->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    panKeyBoard = new QWidget(this);
    panKeyBoard->setObjectName(QStringLiteral("panKeyBoard"));
    panKeyBoard->setGeometry(35, 98, 569, 201);

    btnBackSpace = new QPushButton(QStringLiteral("Back Space"), panKeyBoard);
    btnBackSpace->setObjectName(QStringLiteral("btnBackSpace"));
    btnShift = new QPushButton(QStringLiteral("Shift Case"), panKeyBoard);
    btnShift->setObjectName(QStringLiteral("btnShift"));
    btnOk = new QPushButton(QStringLiteral("OK"), panKeyBoard);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panKeyBoard);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off, a focused button never becomes the dialog's default, so Enter cannot
    // press it.
    for (QPushButton *b : {btnBackSpace, btnShift, btnOk, btnCancel})
        b->setAutoDefault(false);
    connect(btnBackSpace, &QPushButton::clicked, this, &TF_KeyBoard::btnBackSpaceClick);
    connect(btnShift, &QPushButton::clicked, this, &TF_KeyBoard::btnShiftClick);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    SetPasswordMode(password);
    BuildKeys();
}

TF_KeyBoard::~TF_KeyBoard()
{
    if (F_KeyBoard == this)
        F_KeyBoard = nullptr;
}

QPushButton *TF_KeyBoard::makeKey(const QString &name, const QString &caption, int left, int top)
{
    auto *key = new QPushButton(caption, panKeyBoard);
    key->setObjectName(name);
    key->setGeometry(left, top, KeySize, KeySize);
    key->setAutoDefault(false);
    QFont font = key->font();
    font.setPointSize(10);
    font.setBold(true);
    key->setFont(font);
    QPalette pal = key->palette();
    pal.setColor(QPalette::ButtonText, Qt::blue);
    key->setPalette(pal);
    key->setEnabled(true);
    // The button itself is captured, so KeyClick reads its current caption, lower case after a
    // Shift.
    connect(key, &QPushButton::clicked, this, [this, key] { KeyClick(key); });
    return key;
}

void TF_KeyBoard::BuildKeys()
{
    // The digits form one top row 44 pixels apart; "9" sits at left 4 + 44*9 = 400.
    for (int i = 0; i < 10; ++i)
        DigitKeys.append(
            makeKey(QStringLiteral("btnDigit%1").arg(i), QString::number(i), 4 + KeyStep * i, 4));
    for (int k = 0; k < LetterKeyCount; ++k) {
        // Keys 0 to 25 are the letters and key 26 is the point, giving three rows of nine.
        // Example: k=10 goes to column 1, row 1, at (24+44, 48+44) = (68, 92).
        const QString caption = k < 26 ? QString(QChar(u'A' + k)) : QStringLiteral(".");
        const int column = k % LettersPerRow;
        const int row = k / LettersPerRow;
        LetterKeys.append(makeKey(QStringLiteral("btnLetter%1").arg(k), caption,
                                  24 + KeyStep * column, 48 + KeyStep * row));
    }
    // The command buttons take a column 84 pixels from the panel's right edge. On the 569 by 201
    // panel that is left 485, with OK at top 113 and Cancel at top 157.
    const int left = panKeyBoard->width() - 84;
    btnBackSpace->setGeometry(left, 4, 80, 40);
    btnShift->setGeometry(left, btnBackSpace->y() + 44, 80, 40);
    btnOk->setGeometry(left, panKeyBoard->height() - 88, 80, 40);
    btnCancel->setGeometry(left, btnOk->y() + 44, 80, 40);
}

void TF_KeyBoard::SetPasswordMode(bool password)
{
    // What was typed for a password never shows in clear, nor goes into another field: the
    // keyboard leaves password mode empty.
    if (!password && edText->echoMode() == QLineEdit::Password)
        edText->clear();
    edText->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void TF_KeyBoard::SetMaxLength(int n)
{
    m_maxLength = n;
    // the edit's own 0 would mean "nothing fits"; no limit is its largest length
    edText->setMaxLength(n > 0 ? n : 32767);
}

void TF_KeyBoard::KeyClick(QObject *sender)
{
    const QString text = edText->text();
    // Both limits are checked before appending. Example: with SetMaxLength(4) and "ABCD" shown,
    // the key beeps. With SetMaxLength(40), typing still stops at 31 characters.
    if ((m_maxLength > 0 && text.size() >= m_maxLength) || text.size() >= MaxTextLength) {
        Messages::Beep();
        return;
    }
    QString caption;
    // A sender that is neither a button nor a label gives an empty caption, so the text stays the
    // same.
    if (auto *button = qobject_cast<QAbstractButton *>(sender))
        caption = button->text();
    else if (auto *label = qobject_cast<QLabel *>(sender))
        caption = label->text();
    edText->setText(text + caption);
}

void TF_KeyBoard::btnBackSpaceClick()
{
    QString text = edText->text();
    // Chopping an empty text leaves it empty.
    text.chop(1);
    edText->setText(text);
}

void TF_KeyBoard::btnShiftClick()
{
    for (QPushButton *key : LetterKeys) {
        const QString caption = key->text();
        // m_upperCase starts true to match the upper-case captions built by BuildKeys. The "." key
        // comes through both conversions unchanged.
        key->setText(m_upperCase ? caption.toLower() : caption.toUpper());
    }
    m_upperCase = !m_upperCase;
}

void TF_KeyBoard::reject()
{
    // Escape and the close button call reject, so they return mrCancel (2) and not QDialog's own
    // 0.
    done(mrCancel);
}
