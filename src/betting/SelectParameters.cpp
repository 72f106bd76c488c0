/*
 * Builds the league filter dialog: six time-span radio items, thirty letter keys with a none key
 * on a panel, and OK and Cancel buttons that close it through done(). Each showing runs FormShow,
 * which loads the texts from Text() and resets Letters to "*" and TimeSpan to "0" with the first
 * item checked. Letter clicks reach btnAClick with the clicked button, and time-span clicks reach
 * RGTimeSpanClick with the item index. The caller reads Letters and TimeSpan once ShowModal
 * returns.
 */
#include "SelectParameters.h"

#include "config/AppTextStrings.h"
#include "config/Globals.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The destructor sets this back to null when it points at the dialog being destroyed.
TF_SelectParameters *F_SelectParameters = nullptr;

namespace {
// hours of the time-span items, in item order
const char *const kSpanValues[] = {"0", "1", "6", "12", "24", "48"};
// Must equal the number of entries of kSpanValues, which FormShow and RGTimeSpanClick index up to
// this count.
constexpr int kSpanCount = 6;
// Key height, key width and row gap in pixels; makeLetter steps columns by kKeyWidth + 3 and rows
// by kKey + kKeyGap.
constexpr int kKey = 40;
constexpr int kKeyWidth = 26;
constexpr int kKeyGap = 4;
constexpr int kKeysPerRow = 10;

} // namespace

TF_SelectParameters::TF_SelectParameters(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_SelectParameters"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(470, 330);

    RGTimeSpan = new QGroupBox(this);
    RGTimeSpan->setObjectName(QStringLiteral("RGTimeSpan"));
    RGTimeSpan->setGeometry(8, 8, 140, 260);
    auto *spanLayout = new QVBoxLayout(RGTimeSpan);
    for (int i = 0; i < kSpanCount; ++i) {
        auto *item = new QRadioButton(RGTimeSpan);
        item->setObjectName(QStringLiteral("RGTimeSpan%1").arg(i));
        item->setProperty("tag", i);
        spanLayout->addWidget(item);
        TimeSpanItems.append(item);
        connect(item, &QRadioButton::clicked, this, [this, i] { RGTimeSpanClick(i); });
    }

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(156, 8, 306, 260);
    labPrmptSel = new QLabel(Panel1);
    labPrmptSel->setObjectName(QStringLiteral("labPrmptSel"));
    labPrmptSel->setGeometry(8, 6, 290, 20);
    labSel = new QLabel(Panel1);
    labSel->setObjectName(QStringLiteral("labSel"));
    labSel->setGeometry(8, 28, 290, 22);
    labSel->setStyleSheet(QStringLiteral("font-weight: bold;"));

    // index keeps counting past Z, so the four extra keys take grid places 26 to 29.
    int index = 0;
    for (char c = 'A'; c <= 'Z'; ++c, ++index)
        LetterButtons.append(
            makeLetter(QStringLiteral("btn") + QLatin1Char(c), QString(QLatin1Char(c)), index));
    btnAE = makeLetter(QStringLiteral("btnAE"), QString(QChar(0x00C4)), index++);
    btnOE = makeLetter(QStringLiteral("btnOE"), QString(QChar(0x00D6)), index++);
    btnAA = makeLetter(QStringLiteral("btnAA"), QString(QChar(0x00C5)), index++);
    btnAEE = makeLetter(QStringLiteral("btnAEE"), QString(QChar(0x00C6)), index++);
    LetterButtons << btnAE << btnOE << btnAA << btnAEE;
    btnNone = new QPushButton(Panel1);
    btnNone->setObjectName(QStringLiteral("btnNone"));
    btnNone->setProperty("tag", NoneTag);
    // Row 3 under the letter grid: y = 56 + 3 × 44 = 188, two keys (80 px) wide.
    btnNone->setGeometry(8, 56 + 3 * (kKey + kKeyGap), 2 * kKey, kKey);
    connect(btnNone, &QPushButton::clicked, this, [this] { btnAClick(btnNone); });

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(246, 280, 100, 36);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(358, 280, 100, 36);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TF_SelectParameters::~TF_SelectParameters()
{
    if (F_SelectParameters == this)
        F_SelectParameters = nullptr;
}

QPushButton *TF_SelectParameters::makeLetter(const QString &name, const QString &caption, int index)
{
    auto *button = new QPushButton(caption, Panel1);
    button->setObjectName(name);
    // Column is index % 10 and row is index / 10; for Z (index 25), x = 8 + 5 × 29 = 153 and y =
    // 56 + 2 × 44 = 144.
    button->setGeometry(8 + (index % kKeysPerRow) * (kKeyWidth + 3),
                        56 + (index / kKeysPerRow) * (kKey + kKeyGap), kKeyWidth, kKey);
    // NoFocus keeps a key press from taking keyboard focus from the widget that had it.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, button] { btnAClick(button); });
    return button;
}

QPushButton *TF_SelectParameters::LetterButton(const QString &caption) const
{
    for (QPushButton *b : LetterButtons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

int TF_SelectParameters::TimeSpanIndex() const
{
    for (int i = 0; i < TimeSpanItems.size(); ++i)
        if (TimeSpanItems[i]->isChecked())
            return i;
    return -1;
}

void TF_SelectParameters::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TF_SelectParameters::FormShow()
{
    setWindowTitle(Text(208));
    RGTimeSpan->setTitle(Text(212));
    TimeSpanItems[0]->setText(Text(213));
    const QString hours = Text(210);
    // Items 1 to 5 read as their hours, a space and Text(210); item 2, for example, shows "6 "
    // followed by that text.
    for (int i = 1; i < kSpanCount; ++i)
        TimeSpanItems[i]->setText(QString::fromLatin1(kSpanValues[i]) + QLatin1Char(' ') + hours);
    labPrmptSel->setText(Text(211));
    btnNone->setText(Text(126));
    btnOk->setText(Text(73));
    btnCancel->setText(Text(3));

    labSel->setText(Text(213));
    Letters = QStringLiteral("*");
    TimeSpan = QStringLiteral("0");
    // setChecked does not emit clicked, so TimeSpan is reset directly above instead of through
    // RGTimeSpanClick.
    TimeSpanItems[0]->setChecked(true);
}

void TF_SelectParameters::btnAClick(QObject *sender)
{
    auto *button = qobject_cast<QPushButton *>(sender);
    if (!button)
        return;
    // Letter keys carry no tag property, so toInt() gives 0 and only btnNone matches NoneTag.
    if (button->property("tag").toInt() == NoneTag) {
        Letters = QStringLiteral("*");
        labSel->setText(Text(213));
        return;
    }
    // The first letter replaces "*" and later ones are appended in press order, repeats kept: B,
    // K, B gives "BKB".
    if (Letters == QLatin1String("*"))
        Letters = button->text();
    else
        Letters += button->text();
    labSel->setText(Letters);
}

void TF_SelectParameters::RGTimeSpanClick(int itemIndex)
{
    // Any other index leaves TimeSpan unchanged.
    if (itemIndex >= 0 && itemIndex < kSpanCount)
        TimeSpan = QString::fromLatin1(kSpanValues[itemIndex]);
}
