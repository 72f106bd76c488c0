/*
 * Runs the betting screen, a fixed-size dialog that shows a league list and a coupon on the left
 * and, on the right, a start page, fixture lines, special events or their competitors. A league
 * row fetches its fixtures or events from the server through the shared modal F_GetWebData, and a
 * box tick, a competitor row or a correct-score/half-time dialog adds a coupon entry; Enter Bet
 * hands the coupon and the typed stake to TBetPlacement. Three counters hold the screen together:
 * m_fetchSerial makes an older fetch drop its reply once a newer one or a close has started,
 * m_busyDepth keeps the idle reset away during modal waits, and m_programmatic marks ticks set in
 * code so CheckBox1Click leaves the coupon alone. A box press runs CheckBox1MouseDown, the tick
 * change runs CheckBox1Click and the release runs CheckBox1MouseUp, in that order. FormShow runs
 * queued after the first show; it loads the leagues and then creates the fixture list, whose
 * capacity is the largest fixture count read.
 */
#include "SelectFixtures.h"

#include "betting/BetPlacement.h"
#include "betting/Coupon.h"
#include "betting/CouponReuse.h"
#include "betting/SelectParameters.h"
#include "config/AppTextStrings.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/Keypad.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "markets/CSHFDisplay.h"
#include "platform/Colors.h"
#include "platform/Convert.h"
#include "platform/Messages.h"
#include "browser/WebBrowser.h"
#include "serverlink/GetWebData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcBetting, "stakora.betting")

TF_SelectFixtures *F_SelectFixtures = nullptr;

namespace {
constexpr int kFormWidth = 984;
constexpr int kFormHeight = 624;
// narrower than the fixtures need: the longest team names show whole beside their odds
constexpr int kLeftWidth = 255;
constexpr int kHeaderHeight = 22;
constexpr int kBottomHeight = 56;
constexpr int kFixtureSetsHeight = 236;
constexpr int kVinnerFixturesWidth = 312;
// Both box presses and the market buttons refuse a new event once the coupon holds this many
// entries.
constexpr int kMaxEvents = TCouponRecord::MaxEntries;

// The configured address for a procedure key, or an empty string while no URL configuration is
// loaded.
QString Url(const char *key)
{
    return UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(key)) : QString();
}

// Sets the background through the palette; this screen uses silver for closed stake entry and
// white for open stake entry.
void SetEditColor(QLineEdit *edit, const QColor &color)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, color);
    edit->setPalette(pal);
}

// Counts itself in a depth while it lives. The screen keeps two: its modal waits (an
// exchange, a dialog), which the idle reset waits for, and ticks set in code, which must
// never reach the coupon.
class DepthScope
{
public:
    explicit DepthScope(int &depth) : m_depth(depth) { ++m_depth; }
    ~DepthScope() { --m_depth; }
    DepthScope(const DepthScope &) = delete;
    DepthScope &operator=(const DepthScope &) = delete;

private:
    int &m_depth;
};
// The message for a selection that is refused because its event already holds the most selections
// one leg can carry; fixture boxes and competitor rows both show it.
QString FourthSelectionText()
{
    return QStringLiteral("At most %1 selections of one event can go on a bet: this one was "
                          "not added.")
        .arg(TCouponRecord::MaxSelectionsPerEvent);
}
} // namespace

// The wait cursor stays up until the queued first show has run FormShow; the coupon takes its
// limits from the configured texts.
TF_SelectFixtures::TF_SelectFixtures(QWidget *owner) : QDialog(owner)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorOverridden = true;
    buildForm();
    Coupon = std::make_unique<TCouponRecord>(CouponLimitsFromTexts());
}

// Restores the cursor if the queued first show never ran, and clears the global pointer only while
// it still names this screen.
TF_SelectFixtures::~TF_SelectFixtures()
{
    if (m_cursorOverridden)
        QApplication::restoreOverrideCursor();
    if (F_SelectFixtures == this)
        F_SelectFixtures = nullptr;
}

// Places each control by fixed geometry: the league list and the coupon sit in a vertical splitter
// on the left, and the fixture, event and competitor panes and the browser are stacked in one
// right-hand area with the buttons below.
void TF_SelectFixtures::buildForm()
{
    setObjectName(QStringLiteral("F_SelectFixtures"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kFormWidth, kFormHeight);
    setWindowTitle(Text(343));

    // With 984x624, a 22-pixel header and a 56-pixel bottom, the middle band is 546 pixels high
    // and the right side is 729 wide.
    const int middleHeight = kFormHeight - kHeaderHeight - kBottomHeight;
    const int rightWidth = kFormWidth - kLeftWidth;

    labFixSetHdr = new QLabel(Text(27), this);
    labFixSetHdr->setObjectName(QStringLiteral("labFixSetHdr"));
    labFixSetHdr->setGeometry(0, 0, kLeftWidth, kHeaderHeight);
    labFixSetHdr->setStyleSheet(QStringLiteral("font-weight: bold;"));

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setGeometry(0, kHeaderHeight, kLeftWidth, middleHeight);
    Splitter1->setChildrenCollapsible(false);
    panFixtureSets = new QWidget;
    panFixtureSets->setObjectName(QStringLiteral("panFixtureSets"));
    panCoupon = new QWidget;
    panCoupon->setObjectName(QStringLiteral("panCoupon"));
    Splitter1->addWidget(panFixtureSets);
    Splitter1->addWidget(panCoupon);
    // The league list takes 236 of the 546 pixels and the coupon takes the remaining 310.
    Splitter1->setSizes({kFixtureSetsHeight, middleHeight - kFixtureSetsHeight});

    labCpnHdr = new QLabel(Text(90), panCoupon);
    labCpnHdr->setObjectName(QStringLiteral("labCpnHdr"));
    labCpnHdr->setStyleSheet(QStringLiteral("font-weight: bold;"));
    panTotalSelection = new QLabel(Text(116) + QStringLiteral(" 0"), panCoupon);
    panTotalSelection->setObjectName(QStringLiteral("panTotalSelection"));
    panTotalSelection->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    memCoupon = new QPlainTextEdit(panCoupon);
    memCoupon->setObjectName(QStringLiteral("memCoupon"));
    memCoupon->setReadOnly(true);
    // a long match name must not push its odds out of sight: lines wrap at the memo's edge
    memCoupon->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memCoupon->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memCoupon->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memCoupon->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *couponLayout = new QVBoxLayout(panCoupon);
    couponLayout->setContentsMargins(0, 0, 0, 0);
    couponLayout->setSpacing(2);
    couponLayout->addWidget(labCpnHdr);
    couponLayout->addWidget(panTotalSelection);
    couponLayout->addWidget(memCoupon, 1);

    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    panBottom->setGeometry(0, kFormHeight - kBottomHeight, kLeftWidth, kBottomHeight);
    labTotalStake = new QLabel(panBottom);
    labTotalStake->setObjectName(QStringLiteral("labTotalStake"));
    labTotalStake->setGeometry(6, 4, kLeftWidth - 12, 18);
    edTotalStake = new QLineEdit(panBottom);
    edTotalStake->setObjectName(QStringLiteral("edTotalStake"));
    edTotalStake->setGeometry(6, 24, kLeftWidth - 12, 26);
    edTotalStake->setEnabled(false);
    // Stake entry starts closed; SetStakeEntry opens it once the coupon allows a stake.
    SetEditColor(edTotalStake, clSilver);
    // The screen's eventFilter checks each key typed into the stake and opens the keypad on a
    // mouse release.
    edTotalStake->installEventFilter(this);
    labStakeSplit = new QLabel(panBottom);
    labStakeSplit->setObjectName(QStringLiteral("labStakeSplit"));
    labStakeSplit->setGeometry(6, 4, kLeftWidth - 12, 18);
    labStakeSplit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(edTotalStake, &QLineEdit::textChanged, this, [this] { edTotalStakeChange(); });

    labFixHdr = new QLabel(Text(18), this);
    labFixHdr->setObjectName(QStringLiteral("labFixHdr"));
    labFixHdr->setGeometry(kLeftWidth, 0, rightWidth, kHeaderHeight);
    labFixHdr->setStyleSheet(QStringLiteral("font-weight: bold;"));
    labFixCount = new QLabel(this);
    labFixCount->setObjectName(QStringLiteral("labFixCount"));
    // Takes the right two thirds of the header less 4 pixels: with a right side of 729 it starts
    // 243 pixels in and is 482 wide.
    labFixCount->setGeometry(kLeftWidth + rightWidth / 3, 0, rightWidth - rightWidth / 3 - 4,
                             kHeaderHeight);
    labFixCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labFixCount->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    labFixCount->hide();

    // The match, event and competitor panes and the browser share the same rectangle; later show,
    // hide and raise calls decide which one is seen.
    panMatchFixtures = new QWidget(this);
    panMatchFixtures->setObjectName(QStringLiteral("panMatchFixtures"));
    panMatchFixtures->setGeometry(kLeftWidth, kHeaderHeight, rightWidth, middleHeight);
    panVinnerFixtures = new QWidget(this);
    panVinnerFixtures->setObjectName(QStringLiteral("panVinnerFixtures"));
    panVinnerFixtures->setGeometry(kLeftWidth, kHeaderHeight, kVinnerFixturesWidth, middleHeight);
    panVinnerFixtures->hide();
    panVinnerComps = new QWidget(this);
    panVinnerComps->setObjectName(QStringLiteral("panVinnerComps"));
    panVinnerComps->setGeometry(kLeftWidth + kVinnerFixturesWidth, kHeaderHeight,
                                rightWidth - kVinnerFixturesWidth, middleHeight);
    panVinnerComps->hide();
    CppWebBrowser1 = new TCppWebBrowser(this);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    CppWebBrowser1->setGeometry(kLeftWidth, kHeaderHeight, rightWidth, middleHeight);

    panBottomRight = new QWidget(this);
    panBottomRight->setObjectName(QStringLiteral("panBottomRight"));
    panBottomRight->setGeometry(kLeftWidth, kFormHeight - kBottomHeight, rightWidth, kBottomHeight);
    btnEnterBet = new QPushButton(panBottomRight);
    btnEnterBet->setObjectName(QStringLiteral("btnEnterBet"));
    btnEnterBet->hide();
    btnCpnCancel = new QPushButton(panBottomRight);
    btnCpnCancel->setObjectName(QStringLiteral("btnCpnCancel"));
    btnCpnCancel->hide();
    btnClose = new QPushButton(panBottomRight);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();

    // Falls back to white text when no application texts are loaded.
    const QColor textColor = ColorFromTColor(AppTexts ? AppTexts->GetBtnTextColor() : 0xFFFFFF);
    EnterBetButton = new TTerminalButton(this, panBottomRight, EnterBetTag, false);
    EnterBetButton->setObjectName(QStringLiteral("EnterBetButton"));
    EnterBetButton->setGeometry(6, 6, 120, 40);
    EnterBetButton->setCaption(Text(4));
    CancelButton = new TTerminalButton(this, panBottomRight, CancelTag, true);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(6 + 120 + 6, 6, 120, 40);
    CancelButton->setCaption(Text(3));
    CloseButton = new TTerminalButton(this, panBottomRight, CloseTag, true);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setGeometry(551, 6, 120, 40);
    CloseButton->setCaption(Text(1));
    ReuseCouponButton = new TTerminalButton(this, panBottomRight, 0, true);
    ReuseCouponButton->setObjectName(QStringLiteral("ReuseCouponButton"));
    ReuseCouponButton->setGeometry(6 + 2 * (120 + 6), 6, 160, 40);
    ReuseCouponButton->setCaption(QStringLiteral("Reuse last coupon"));
    // Goes through runGuarded, so an exception while reusing a coupon ends as a message on this
    // screen.
    ReuseCouponButton->setClick([this](QObject *) { runGuarded([this] { btnReuseCouponClick(); }); });
    for (TTerminalButton *b : {EnterBetButton, CancelButton, CloseButton}) {
        b->setTxtColor(textColor);
        b->show();
    }
    ReuseCouponButton->setTxtColor(textColor);
    ReuseCouponButton->show();

    // The idle timer, which RestartIdleTimer starts and Timer1Timer serves.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // kept with the form; no line of this screen opens them
    popupCsHf = new QMenu(this);
    popupCsHf->setObjectName(QStringLiteral("popupCsHf"));
    popupCsHf->addAction(Text(86))->setData(2);
    popupCsHf->addAction(Text(87))->setData(3);
    popNoCSHF = new QMenu(this);
    popNoCSHF->setObjectName(QStringLiteral("popNoCSHF"));
}

void TF_SelectFixtures::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later show, after a hide, must not fetch the leagues again.
    if (m_shown)
        return;
    m_shown = true;
    // from the dialog's own loop: a close during the first fetch must find exec() running
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A close that came before the queued call skips the fetch, but the wait cursor is
            // still restored.
            if (!m_closed)
                runGuarded([this] { FormShow(); });
            if (m_cursorOverridden) {
                m_cursorOverridden = false;
                QApplication::restoreOverrideCursor();
            }
        },
        Qt::QueuedConnection);
}

// Catches a standard exception from work, logs it and shows it, so a failed fetch or handler stops
// inside this screen instead of passing out of the Qt handler that called it.
void TF_SelectFixtures::runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        qCWarning(lcBetting) << "fetch stopped:" << e.what();
        Messages::ShowException(e);
    }
}

// Wires the three terminal buttons, points the browser at the start page, makes the league filter
// dialog and starts the idle timer, then fetches the leagues. The fixture list is created after
// LoadLeagues, even when LoadLeagues throws, so the largest fixture count of the rows already read
// sets its capacity.
void TF_SelectFixtures::FormShow()
{
    EnterBetButton->setClick([this](QObject *sender) { TouchButtonClick(sender); });
    CancelButton->setClick([this](QObject *sender) { TouchButtonClick(sender); });
    CloseButton->setClick([this](QObject *sender) { TouchButtonClick(sender); });
    labTotalStake->setText(Text(24) + QLatin1Char('(') + CurrencyCode + QLatin1Char(')'));
    panMatchFixtures->show();
    CppWebBrowser1->Navigate(Text(290));

    LeagueFilter = new TF_SelectParameters(this);
    F_SelectParameters = LeagueFilter;
    // an unreadable idle time leaves the screen without the idle reset rather than
    // resetting it all the time
    IdleIntervalMs = qMax(0, StrToIntDef(Text(204).trimmed(), 0)) * 1000;
    RestartIdleTimer();

    // Drops any event, competitor and league grids before LoadLeagues builds a new league grid.
    freeEventGrids();
    delete LeagueGrid;
    LeagueGrid = nullptr;
    // Uses the registry's odds notation, or decimal (1) when no registry is loaded.
    OddsType = TermRegistry ? TermRegistry->GetOddsType() : 1;
    if (TermRegistry && TermRegistry->IsTouchScreen)
        Splitter1->setHandleWidth(RowHeight);

    // Cached for FillLine: the text for a minimum accumulator of 1 and the prefix used before any
    // larger number.
    m_minAccSingle = Text(256);
    m_minAccPrefix = Text(257);
    try {
        LoadLeagues();
    } catch (...) {
        createFixtureList();
        throw;
    }
    createFixtureList();
}

// Builds the list once; a second call, or a call after close, does nothing. Capacity is
// LargestFixtureCount clamped to 0..MaxFixtureLines, so a league with more fixtures than that
// shows only its first ones, and labFixCount says so.
void TF_SelectFixtures::createFixtureList()
{
    if (Fixtures || m_closed)
        return;
    LargestFixtureCount = qBound(0, LargestFixtureCount, MaxFixtureLines);
    Fixtures = new FootballFixtureList(panMatchFixtures, LargestFixtureCount, Text(108));
    Fixtures->OnBoxMouseDown = [this](TFixSelectBox *box) { return CheckBox1MouseDown(box); };
    Fixtures->OnBoxClick = [this](TFixSelectBox *box) { CheckBox1Click(box); };
    Fixtures->OnBoxMouseUp = [this](TFixSelectBox *box) { CheckBox1MouseUp(box); };
    Fixtures->OnLabelMouseDown = [this](QLabel *label) { FixLabelMouseDown(label); };
    Fixtures->OnMarketClick = [this](QPushButton *button) { CorrectScoreClick(button); };
    Fixtures->show();
    labFixHdr->setText(Text(18));
    // The event and competitor panes are raised again so they stay above the match pane that now
    // holds the list.
    panVinnerFixtures->raise();
    panVinnerComps->raise();
}

// Each close passes through here. The first close marks the screen closed, bumps the fetch serial
// so a fetch still running drops its reply, and tears the list down before the dialog finishes.
void TF_SelectFixtures::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        ++m_fetchSerial;
        FormClose();
    }
    QDialog::done(result);
}

void TF_SelectFixtures::reject()
{
    // Escape and Exit1Click both end the dialog with result 2.
    done(2);
}

void TF_SelectFixtures::FormClose()
{
    // Stops the idle reset first so it cannot fire on a closing screen.
    Timer1->stop();
    panMatchFixtures->hide();
    if (Fixtures) {
        // a handler of the list may still be on the stack
        Fixtures->deleteLater();
        Fixtures = nullptr;
    }
    if (LeagueFilter) {
        LeagueFilter->deleteLater();
        LeagueFilter = nullptr;
    }
}

void TF_SelectFixtures::Exit1Click()
{
    reject();
}

void TF_SelectFixtures::TouchButtonClick(QObject *sender)
{
    // Dispatches on the terminal button's tag. Close is queued, so reject runs only after the
    // button's click handler has returned.
    switch (TagOf(sender)) {
    case CancelTag:
        btnClearClick();
        break;
    case EnterBetTag:
        btnEnterBetClick();
        break;
    case CloseTag:
        QMetaObject::invokeMethod(
            this, [this] { reject(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

// ---- idle timer, stake entry, coupon memo

void TF_SelectFixtures::RestartIdleTimer()
{
    // Operator actions call this, so the idle reset fires IdleIntervalMs after the last action; it
    // stays off at 0 or once the screen is closed.
    Timer1->stop();
    if (IdleIntervalMs > 0 && !m_closed)
        Timer1->start(IdleIntervalMs);
}

void TF_SelectFixtures::Timer1Timer()
{
    // the operator is in a dialog of this screen or an exchange is running: not idle
    if (m_busyDepth > 0)
        return;
    // The idle reset empties the coupon and the shown lines, and btnClearClick starts the timer
    // again, so an untouched screen is reset again after each interval.
    btnClearClick();
    ShowStartPage();
    // nothing of the last league stays: its name, its highlighted row
    HeaderText.clear();
    if (LeagueGrid) {
        LeagueGrid->UnselectAll();
        LeagueGrid->ScrollPanel->SelectedIndex = -1;
    }
}

void TF_SelectFixtures::ShowStartPage()
{
    // Brings the browser in front of the fixture panes and hides the fixture panes and the
    // overflow note.
    CppWebBrowser1->show();
    CppWebBrowser1->raise();
    panVinnerComps->hide();
    panVinnerFixtures->hide();
    panMatchFixtures->hide();
    labFixHdr->setText(Text(18));
    labFixCount->hide();
}

// Closing entry also empties the stake; through textChanged this runs edTotalStakeChange again.
// Opening entry leaves Enter Bet to follow the typed text.
void TF_SelectFixtures::SetStakeEntry(bool enabled)
{
    edTotalStake->setEnabled(enabled);
    if (!enabled) {
        SetEditColor(edTotalStake, clSilver);
        edTotalStake->clear();
        EnterBetButton->setEnabled(false);
    } else {
        SetEditColor(edTotalStake, Qt::white);
    }
}

void TF_SelectFixtures::RefreshCoupon()
{
    QStringList lines;
    // Describe fills the memo lines and returns the odds text shown after the selection count.
    const QString odds = Coupon->Describe(lines);
    memCoupon->setPlainText(lines.join(QLatin1Char('\n')));
    ShowStakeSplit();
    panTotalSelection->setText(Text(116) + QString::number(Coupon->EntryCount)
                               + QStringLiteral("    ") + Text(286) + odds);
}

bool TF_SelectFixtures::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edTotalStake) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Enter places the bet only while Enter Bet is enabled, and the key is swallowed
            // either way, so the edit never sees Return.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (EnterBetButton->isEnabled())
                    btnEnterBetClick();
                return true;
            }
            // shortcuts (select all, copy, paste) are the edit's own, as are keys that type
            // nothing (arrows, Delete); a pasted stake is checked at Enter Bet
            if (key->modifiers() & Qt::ControlModifier)
                return QDialog::eventFilter(watched, event);
            // A typed character that edTotalStakeKeyPress refuses is swallowed after its beep.
            if (!text.isEmpty() && !edTotalStakeKeyPress(text))
                return true;
            // a digit typed after a lone "0" replaces it: "0" then "5" is 5, not 05
            if (text.size() == 1 && text.at(0).isDigit() && edTotalStake->text() == QLatin1String("0")
                && !edTotalStake->hasSelectedText()) {
                edTotalStake->setText(text);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A release on the stake opens the keypad on a touch screen.
            edTotalStakeClick();
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TF_SelectFixtures::edTotalStakeKeyPress(const QString &keyText)
{
    // Accepts a single digit, the locale's decimal point, a full stop or a backspace; any longer
    // text is refused. Example: in a comma locale "5", "," and "." pass, while "a" beeps.
    const QChar decimal = QLocale().decimalPoint().at(0);
    bool taken = keyText.size() == 1;
    if (taken) {
        const QChar c = keyText.at(0);
        taken = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == decimal
            || c == QLatin1Char('.') || c == QLatin1Char('\b');
    }
    if (!taken)
        Messages::Beep();
    return taken;
}

void TF_SelectFixtures::edTotalStakeChange()
{
    // a stake typed while stake entry is closed (the coupon was emptied meanwhile) bets
    // on nothing
    EnterBetButton->setEnabled(!edTotalStake->text().isEmpty() && edTotalStake->isEnabled());
    RestartIdleTimer();
    EnteredTotal = Coupon->TotalStake();
    ShowStakeSplit();
}

void TF_SelectFixtures::ShowStakeSplit()
{
    // Shows how a typed stake splits over the coupon's combined lines: nothing for a single line,
    // and "not an amount" for a text ReadStake refuses. If PerLineCents gives 333 for 3 lines, the
    // label reads "3 lines x 3.33 = 9.99".
    QString text;
    double stake = 0.0;
    const QString typed = edTotalStake->text();
    if (!edTotalStake->isEnabled() || typed.isEmpty()) {
        text.clear();
    } else if (!TBetPlacement::ReadStake(typed, stake)) {
        text = QStringLiteral("not an amount");
    } else {
        // each line carries whole cents: the operator sees the total taken before placing
        const uint32_t lines = qMax(1u, Coupon->CombinedLineCount());
        const qint64 perLine = TCouponRecord::PerLineCents(stake, lines);
        if (lines > 1)
            text = QStringLiteral("%1 lines x %2 = %3")
                       .arg(lines)
                       .arg(Format("%.02f", double(perLine) / 100.0),
                            Format("%.02f", double(perLine * lines) / 100.0));
    }
    labStakeSplit->setText(text);
}

void TF_SelectFixtures::edTotalStakeClick()
{
    // Only a touch screen with open stake entry gets the keypad.
    if (!TermRegistry || !TermRegistry->IsTouchScreen || !edTotalStake->isEnabled())
        return;
    RestartIdleTimer();
    TF_Keypad *keypad = EnsureKeypad(parentWidget() ? parentWidget() : this);
    keypad->SetPrompt(Text(319));
    int result;
    {
        // The keypad's wait counts as busy, so the idle reset cannot empty the coupon behind it.
        DepthScope busy(m_busyDepth);
        result = keypad->exec();
    }
    // Cancel keeps the stake that was there
    if (result == TF_Keypad::mrOk)
        edTotalStake->setText(Format("%.02f", keypad->Value()));
}

void TF_SelectFixtures::btnClearClick()
{
    // Empties the coupon and then unticks each shown line through ResetLine, whose code scope
    // keeps the click handler from turning the resets into coupon changes; competitor rows are
    // unselected too.
    Coupon->Clear();
    if (Fixtures) {
        for (int i = 0; i < Fixtures->VisibleCount; ++i)
            ResetLine(i);
    }
    if (CompetitorGrid)
        CompetitorGrid->UnselectAll();
    memCoupon->clear();
    panTotalSelection->setText(Text(116) + QStringLiteral(" 0"));
    EnterBetButton->setEnabled(false);
    SetStakeEntry(false);
    RestartIdleTimer();
}

void TF_SelectFixtures::btnEnterBetClick()
{
    // Does nothing without an entry, with stake entry closed or with no stake typed; the Enter key
    // path arrives here too.
    if (Coupon->EntryCount == 0 || !edTotalStake->isEnabled() || edTotalStake->text().isEmpty())
        return;
    double stake = 0.0;
    // A stake ReadStake cannot read is reported and left selected for retyping, and nothing is
    // sent.
    if (!TBetPlacement::ReadStake(edTotalStake->text(), stake)) {
        RestartIdleTimer();
        Messages::Beep();
        Messages::ShowMessage(QStringLiteral("The stake \"%1\" is not an amount: type it as 10 or "
                                             "10.50. Nothing was sent.")
                                  .arg(edTotalStake->text()));
        edTotalStake->setFocus();
        edTotalStake->selectAll();
        return;
    }
    // Starts the idle timer before the exchange and again after it, so the wait itself never
    // counts as idle time.
    TBetPlacement placement(this, *Coupon);
    RestartIdleTimer();
    TBetPlacement::EnterResult result = TBetPlacement::EnterResult::OutsideLimits;
    try {
        // Counted as busy so the idle reset cannot clear the coupon while the bet is being sent.
        DepthScope busy(m_busyDepth);
        result = placement.EnterBet(stake);
    } catch (const std::exception &e) {
        Messages::ShowException(e);
        // once the server has the bet the coupon must not go out a second time
        result = placement.BetId != 0 ? TBetPlacement::EnterResult::Placed
                                      : TBetPlacement::EnterResult::OutsideLimits;
    }
    // Only a placed and confirmed bet goes to KeepPlacedCoupon together with its bet id and
    // receipt number.
    if (result == TBetPlacement::EnterResult::Placed && placement.Confirmed)
        KeepPlacedCoupon(*Coupon, placement.BetId, placement.ReceiptNumber);
    // The placement's totals, receipt, bet id and tax are copied whatever the result.
    EnteredTotal = placement.EnteredTotal;
    ReceiptNumber = placement.ReceiptNumber;
    BetId = placement.BetId;
    Tax = placement.Tax;
    RestartIdleTimer();
    // a bet the server never took stays on the screen to be sent again
    if (result != TBetPlacement::EnterResult::OutsideLimits
        && result != TBetPlacement::EnterResult::NotSent)
        btnClearClick();
}

// ---- fixture lines

void TF_SelectFixtures::PrepareList(int count)
{
    // Unticks the lines shown before, then shows count lines capped at Capacity; 40 fixtures with
    // a capacity of 30 show 30 lines.
    if (!Fixtures)
        return;
    for (int i = 0; i < Fixtures->VisibleCount; ++i)
        ResetLine(i);
    Fixtures->SetVisibleCount(qMin(count, Fixtures->Capacity));
}

void TF_SelectFixtures::ResetLine(int index)
{
    if (!Fixtures)
        return;
    // Resets under m_programmatic, so the tick changes this makes never reach the coupon.
    if (FootballFixtureSelection *line = Fixtures->Line(index)) {
        DepthScope code(m_programmatic);
        line->Reset();
    }
}

void TF_SelectFixtures::FillLine(int index, const TFixtureData &fixture)
{
    FootballFixtureSelection *line = Fixtures ? Fixtures->Line(index) : nullptr;
    if (!line)
        return;
    // A minimum accumulator of 1 shows the cached single text; 3 shows the prefix followed by "3".
    const QString minAcc = fixture.MinAccumulator == 1
        ? m_minAccSingle
        : m_minAccPrefix + QString::number(fixture.MinAccumulator);
    line->Fill(index, fixture, minAcc);

    // A fixture already on the coupon, for example from an earlier fetch, gets its ticks back; the
    // coupon is not cleared by a new fetch.
    const TFixtureSelections *entry = Coupon->FindEntry(fixture.FixtureId);
    if (!entry)
        return;
    // Types 1 and 4 are outcome entries. The held outcomes are ticked in code, the other boxes are
    // locked, the market buttons are disabled, and at most three selections are shown.
    if (entry->BetType == 1 || entry->BetType == 4) {
        DepthScope code(m_programmatic);
        for (TFixSelectBox *box : line->Boxes())
            box->setChecked(false);
        line->btnCS->setEnabled(false);
        line->btnHF->setEnabled(false);
        const uint32_t shown = qMin<uint32_t>(entry->SelectionCount, 3);
        for (uint32_t s = 0; s < shown; ++s) {
            TFixSelectBox *ticked = line->Box(int(entry->Selections[s].Outcome));
            if (!ticked)
                continue;
            ticked->setChecked(true);
            for (TFixSelectBox *other : line->Boxes())
                if (other != ticked)
                    other->setEnabled(false);
            // SelectedCount is rebuilt from the coupon; Reset in Fill set it to 0 beforehand only
            // if Fill calls it, so this counts up from whatever the panel holds.
            ++line->Panel->SelectedCount;
        }
    } else if (entry->BetType == 3 || entry->BetType == 5) {
        // Types 3 and 5, the entries made through the market buttons, leave the boxes as they are
        // but paint the line silver.
        line->PaintSilver();
    }
}

bool TF_SelectFixtures::CheckBox1MouseDown(TFixSelectBox *box)
{
    // Records the pressed box and its tick before Qt changes the tick on release; CheckBox1Click
    // and CheckBox1MouseUp rely on both.
    RefuseClick = false;
    m_downBox = box;
    m_checkedAtDown = box->isChecked();
    // A press that arrives while an earlier one is still being handled, for example behind its
    // message, is refused.
    if (InMouseDown)
        return false;
    InMouseDown = true;
    // With the coupon at kMaxEvents, a press on an unticked box is refused with Text(40); a press
    // on a ticked box, which unticks it, passes.
    if (Coupon->EntryCount >= uint32_t(kMaxEvents) && !box->isChecked()) {
        RefuseClick = true;
        Messages::ShowMessage(Text(40));
    } else {
        UserClick = true;
    }
    InMouseDown = false;
    // True means the press may change the tick.
    return UserClick;
}

void TF_SelectFixtures::CheckBox1Click(TFixSelectBox *box)
{
    // only the change the operator's own press made touches the coupon
    if (!UserClick || m_programmatic > 0 || box != m_downBox)
        return;
    // Cleared at once, so a second tick signal of the same press changes nothing.
    UserClick = false;
    FootballFixtureSelection *line = Fixtures ? Fixtures->LineOf(box) : nullptr;
    if (!line)
        return;
    runGuarded([this, box, line] { tickChanged(box, line); });
}

void TF_SelectFixtures::tickChanged(TFixSelectBox *box, FootballFixtureSelection *line)
{
    RestartIdleTimer();
    CurrentEventId = line->FixtureId;
    ClickedOutcome = box->Tag;
    // A tick on an event that already holds the most selections is shown as refused and undone in
    // code.
    if (box->isChecked() && Coupon->EventFull(line->FixtureId)) {
        Messages::ShowMessage(FourthSelectionText());
        undoTick(box);
    } else if (box->isChecked()) {
        // Counts the tick and locks the other boxes of the line.
        ++line->Panel->SelectedCount;
        for (TFixSelectBox *other : line->Boxes())
            if (other != box)
                other->setEnabled(false);
        // The selection's label is Text(107) for home, Text(108) for draw and Text(106) for away.
        const int labelText = box->Tag == Outcome::Home ? 107
            : box->Tag == Outcome::Draw                 ? 108
                                                        : 106;
        TItemSelection selection;
        selection.CompetitorId = box->CompetitorId;
        selection.RowNumber = uint16_t(line->RowNumber);
        selection.Label = Text(labelText);
        selection.Label2 = selection.Label;
        selection.Odds = box->Odds;
        selection.ExtraValue = box->ExtraValue;
        selection.Outcome = uint32_t(box->Tag);
        TFixtureSelections entry;
        // A type 1 entry named "Home - Away" from the box captions; the last flag is true only for
        // a minimum accumulator of 1.
        entry.SetHead(1, line->MinAccumulator, line->FixtureId,
                      line->cbHome->text() + QStringLiteral(" - ") + line->cbAway->text(),
                      line->LeagueName, line->MinAccumulator == 1);
        entry.AddSelection(selection);
        // When the coupon refuses the entry, Text(85) is shown and the line goes back to how it
        // was before the press.
        if (!Coupon->AddEntry(entry)) {
            Messages::ShowMessage(Text(85));
            // the coupon did not take it, so the line must not show it either
            undoTick(box);
            if (line->Panel->SelectedCount > 0)
                --line->Panel->SelectedCount;
            for (TFixSelectBox *b : line->Boxes())
                b->setEnabled(true);
        }
    } else {
        // An untick removes that outcome only and unlocks each box of the line.
        Coupon->RemoveSelection(line->FixtureId, uint32_t(box->Tag));
        if (line->Panel->SelectedCount > 0)
            --line->Panel->SelectedCount;
        for (TFixSelectBox *b : line->Boxes())
            b->setEnabled(true);
    }
    // The market buttons follow the line: they are disabled while any outcome is ticked.
    line->UpdateMarketButtons();
    RefreshCoupon();
    // Stake entry opens or closes with the coupon's state after the change.
    SetStakeEntry(Coupon->StakeEntryAllowed());
}

void TF_SelectFixtures::undoTick(TFixSelectBox *box)
{
    // Runs under m_programmatic, so CheckBox1Click ignores the tick change it makes.
    DepthScope code(m_programmatic);
    box->setChecked(!box->isChecked());
}

void TF_SelectFixtures::CheckBox1MouseUp(TFixSelectBox *box)
{
    UserClick = false;
    // After a refused press the tick is put back in code if it differs from the one recorded at
    // the press.
    if (RefuseClick) {
        RefuseClick = false;
        if (box->isChecked() != m_checkedAtDown)
            undoTick(box);
    }
    // Clears the press, so a later code tick cannot match m_downBox.
    m_downBox = nullptr;
}

void TF_SelectFixtures::FixLabelMouseDown(QLabel *label)
{
    FootballFixtureSelection *line = Fixtures ? Fixtures->LineOf(label) : nullptr;
    if (!line)
        return;
    // A label tagged 0 stands for the home box; any other tag stands for the away box.
    TFixSelectBox *box = TagOf(label) == 0 ? line->cbHome : line->cbAway;
    // The label also reaches a box that a tick on its line has locked: that is how a second
    // outcome of one match goes on the coupon.
    if (!box->isVisible())
        return;
    // Goes through the same press check as a box press, then clears the three press flags the way
    // a release would.
    if (CheckBox1MouseDown(box))
        box->setChecked(!box->isChecked());
    UserClick = false;
    RefuseClick = false;
    m_downBox = nullptr;
}

void TF_SelectFixtures::CorrectScoreClick(QPushButton *button)
{
    FootballFixtureSelection *line = Fixtures ? Fixtures->LineOf(button) : nullptr;
    if (!line)
        return;
    // Tag 3 is the correct-score button; any other tag is taken as the half-time/full-time button.
    const int kind = TagOf(button);
    RestartIdleTimer();
    // Refused at kMaxEvents even when the fixture is already on the coupon.
    if (Coupon->EntryCount >= uint32_t(kMaxEvents)) {
        Messages::ShowMessage(Text(40));
        return;
    }
    const bool offered = kind == 3 ? line->HasCs : line->HasHf;
    if (!offered) {
        Messages::ShowMessage(Text(kind == 3 ? 82 : 102));
        return;
    }
    TFixtureSelections entry;
    entry.BetType = uint32_t(kind);
    entry.EventId = line->FixtureId;
    const uint32_t marketId = kind == 3 ? line->CsEventId : line->HfEventId;
    // The dialog fills entry directly; it gets the line's odds texts, the home and away extra
    // values and the market's event id.
    F_CSHFDisplay = new TF_CSHFDisplay(
        this, &entry, line->Category, line->cbHome->ExtraValue, line->cbAway->ExtraValue,
        line->labHomeOdds->text(), line->cbDraw->Odds.Text, line->labAwayOdds->text(),
        int(marketId), kind, line->cbAway->text(), line->cbHome->text());
    int result;
    int picked;
    {
        DepthScope busy(m_busyDepth);
        try {
            result = F_CSHFDisplay->ShowModal();
        } catch (...) {
            delete F_CSHFDisplay;
            F_CSHFDisplay = nullptr;
            throw;
        }
        picked = F_CSHFDisplay->Selections ? F_CSHFDisplay->Selections->Count() : 0;
    }
    // Only an OK result (1) that picked selections and left them in the entry adds anything.
    if (result == 1 && picked > 0 && entry.SelectionCount > 0) {
        // one fixture is one event on the coupon, whichever market it is bet on
        entry.EventId = line->FixtureId;
        // The used button stays disabled and the line is painted silver even when the coupon
        // refuses the entry.
        button->setEnabled(false);
        line->PaintSilver();
        if (!Coupon->AddEntry(entry))
            Messages::ShowMessage(Text(85));
        else
            RefreshCoupon();
    }
    SetStakeEntry(Coupon->StakeEntryAllowed());
    RefreshCoupon();
    // The dialog is freed on each path that did not throw.
    delete F_CSHFDisplay;
    F_CSHFDisplay = nullptr;
}

// ---- league, event and competitor rows

void TF_SelectFixtures::freeEventGrids()
{
    delete EventGrid;
    EventGrid = nullptr;
    delete CompetitorGrid;
    CompetitorGrid = nullptr;
}

void TF_SelectFixtures::panFixtureSetsClick(TBasePanel *row)
{
    // Row clicks are ignored until LoadLeagues has filled the grid.
    if (!LeagueGridFilled || !LeagueGrid)
        return;
    RestartIdleTimer();
    LeagueGrid->Select(row);
    HeaderText = row->Cells.isEmpty() ? QString() : row->Cells.first()->text();
    CurrentCategory = int(row->Id);
    const int kind = int(row->Kind);
    // The filter row first asks for letters and a time span; Cancel leaves everything as it was,
    // while OK keeps both for this fetch and later ones.
    if (row->Id == quint32(FilterLeague)) {
        if (!LeagueFilter)
            return;
        int result;
        {
            DepthScope busy(m_busyDepth);
            result = LeagueFilter->ShowModal();
        }
        if (result != TF_SelectParameters::mrOk)
            return;
        FilterLetter = LeagueFilter->Letters;
        FilterTimeSpan = LeagueFilter->TimeSpan;
    }
    // Bumping the serial stops the fill loop of any fetch still running before this one starts.
    ++m_fetchSerial;
    panVinnerFixtures->hide();
    panVinnerComps->hide();
    panMatchFixtures->hide();
    freeEventGrids();
    CurrentBetType = kind;
    CppWebBrowser1->hide();
    runGuarded([this, kind] {
        // Kinds 1 and 4 load fixture lines and kind 2 loads special events; any other kind loads
        // nothing, leaves the right side empty and sets the bet type to 0.
        switch (kind) {
        case 1:
        case 4:
            LoadLeagueFixtures(CurrentCategory, kind);
            break;
        case 2:
            LoadSpecialEvents(CurrentCategory);
            break;
        default:
            CurrentBetType = 0;
            break;
        }
    });
}

void TF_SelectFixtures::panVinnerFixturesClick(TBasePanel *row)
{
    RestartIdleTimer();
    if (EventGrid)
        EventGrid->Select(row);
    // The event's id and name are kept for the competitor rows and their coupon entries.
    CurrentEventId = row->Id;
    CurrentEventName = row->Cells.isEmpty() ? QString() : row->Cells.first()->text();
    ++m_fetchSerial;
    runGuarded([this, id = row->Id] { LoadEventCompetitors(id); });
}

void TF_SelectFixtures::panVinnerCompsClick(TBasePanel *row)
{
    RestartIdleTimer();
    // a competitor of an event already held only changes that event
    if (Coupon->EntryCount >= uint32_t(kMaxEvents) && !Coupon->FindEntry(CurrentEventId)) {
        Messages::ShowMessage(Text(40));
        if (CompetitorGrid)
            CompetitorGrid->Unselect(row);
        return;
    }
    // a leg names at most three selections of its event: a fourth would be paid for and
    // never sent
    if (!Coupon->ContainsCompetitor(CurrentEventId, row->Id) && Coupon->EventFull(CurrentEventId)) {
        Messages::ShowMessage(FourthSelectionText());
        if (CompetitorGrid) {
            CompetitorGrid->Unselect(row);
            CompetitorGrid->ScrollPanel->SelectedIndex = -1;
        }
        return;
    }
    TItemSelection selection;
    selection.CompetitorId = row->Id;
    // The row's tag becomes the selection's row number.
    selection.RowNumber = uint16_t(row->Tag);
    selection.Label = row->Cells.isEmpty() ? QString() : row->Cells.first()->text();
    selection.Label2 = selection.Label;
    selection.Odds = row->Odds;
    selection.Outcome = row->Id;
    TFixtureSelections entry;
    // the event's name describes it, so a receipt names the market of each competitor
    entry.SetHead(2, 1, CurrentEventId, CurrentEventName.isEmpty() ? HeaderText : CurrentEventName,
                  HeaderText, true);
    entry.AddSelection(selection);
    // A refused entry is taken back out of the coupon and its row unselected.
    if (!Coupon->AddEntry(entry)) {
        Coupon->RemoveSelection(CurrentEventId, row->Id);
        if (CompetitorGrid) {
            CompetitorGrid->Unselect(row);
            CompetitorGrid->ScrollPanel->SelectedIndex = -1;
        }
    }
    RefreshCoupon();
    SetStakeEntry(Coupon->StakeEntryAllowed());
}

// ---- fetches

void TF_SelectFixtures::LoadLeagues()
{
    // This first fetch does not go through fetch(): it has no serial check and reports no status
    // as an empty league list.
    F_GetWebData->SetQueryRequest(Url(ProcKey::KPXLEAGUEURL), QString(), false);
    {
        DepthScope busy(m_busyDepth);
        F_GetWebData->ShowModal();
    }
    TBaseStringList reply;
    reply.SetText(F_GetWebData->GetReplyText());
    const int status = F_GetWebData->StatusCode;
    if (status == TF_GetWebData::StatusNoStatus) {
        Messages::ShowMessage(QStringLiteral("No Fixtures available..."));
        return;
    }
    if (status != 0) {
        if (!F_GetWebData->FailureShown())
            Messages::ShowError(
                F_GetWebData->FailureText(QStringLiteral("The list of leagues was not loaded.")));
        return;
    }
    // The reply's item count; zero or less leaves the screen without a league grid.
    const int n = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    LeagueCount = n;
    if (n <= 0) {
        Messages::ShowMessage(QStringLiteral("No fixtures available..."));
        return;
    }
    // the count column takes the width of its widest count (and its header) at the font in
    // use; the names take the rest beside the scroll bar
    int countWidth = 0;
    {
        QFont cellFont = font();
        cellFont.setPointSize(8);
        const QFontMetrics cells(cellFont);
        QFont headerFont = font();
        headerFont.setBold(true);
        countWidth = QFontMetrics(headerFont).horizontalAdvance(Text(16)) + 6;
        for (int i = 1; i <= n; ++i)
            countWidth = qMax(
                countWidth,
                cells.horizontalAdvance(reply.Values(QStringLiteral("FIXNUM_%1").arg(i))) + 12);
    }
    const int width = panFixtureSets->width();
    const QList<int> widths {width - ScrollBarWidth - countWidth - 6, countWidth};
    LeagueGrid = new TScrollGrid(this, Qt::AlignLeft, RowHeight, n, widths,
                                 QStringList {Text(18), Text(16)}, panFixtureSets);
    LeagueGrid->setObjectName(QStringLiteral("LeagueGrid"));
    LeagueGrid->SetRowClick([this](TBasePanel *row) { panFixtureSetsClick(row); });
    LeagueGrid->setUpdatesEnabled(false);
    const QString filterName = Text(209);
    try {
        for (int i = 1; i <= n; ++i) {
            const int number = reply.GetIntVar(QStringLiteral("LIGANUM"), i);
            // The filter row shows Text(209) instead of its league name.
            const QString name
                = number == FilterLeague ? filterName : reply.GetVar(QStringLiteral("LIGANAME"), i);
            const int betType = StrToInt(reply.GetVar(QStringLiteral("BETTYPE"), i));
            const QString count = reply.GetVar(QStringLiteral("FIXNUM"), i);
            // The largest count read sets the capacity of the fixture list created after this
            // fetch.
            LargestFixtureCount = qMax(LargestFixtureCount, StrToInt(count));
            LeagueGrid->AddRow({name, count}, quint32(number), quint32(betType));
        }
    } catch (...) {
        LeagueGrid->setUpdatesEnabled(true);
        throw;
    }
    LeagueGridFilled = true;
    LeagueGrid->setUpdatesEnabled(true);
}

// Reads fixture i in the screen's odds notation; previousDate carries the day of the fixture
// before.
TFixtureData TF_SelectFixtures::ReadFixture(const TBaseStringList &reply, int i,
                                            QString &previousDate) const
{
    return ReadFixtureData(reply, i, OddsType, previousDate);
}

void TF_SelectFixtures::LoadLeagueFixtures(int category, int betType)
{
    // Any newer fetch or a close bumps m_fetchSerial, which makes this fetch drop out.
    const quint64 serial = ++m_fetchSerial;
    labFixHdr->setText(HeaderText);
    labFixCount->hide();
    if (Fixtures)
        Fixtures->hide();
    panMatchFixtures->show();
    panMatchFixtures->raise();
    // Example: bet type 1, category 7, letters "A" and span "2" give "Bt=1&Cat=7&ALPHA=A&TSPAN=2".
    const QString query = QStringLiteral("Bt=%1&Cat=%2&ALPHA=%3&TSPAN=%4")
                              .arg(betType)
                              .arg(category)
                              .arg(FilterLetter, FilterTimeSpan);
    QElapsedTimer clock;
    clock.start();
    const bool answered
        = fetch(ProcKey::KPXLLURL, query, serial,
                QStringLiteral("The fixtures of %1 were not loaded.").arg(HeaderText));
    // The wait for the reply; LastFillMs below measures from here to the end of the fill.
    LastReplyWaitMs = clock.restart();
    if (!answered) {
        if (serial == m_fetchSerial)
            ShowStartPage(); // rather than an empty pane
        return;
    }
    TBaseStringList reply;
    // Copied out of the shared F_GetWebData, whose reply a later fetch replaces.
    reply.AddStrings(*F_GetWebData->ReplyList);

    const int n = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    FixtureCount = n;
    if (n <= 0) {
        Messages::ShowMessage(Text(66));
    } else if (Fixtures) {
        // the list holds Capacity lines: the operator must see that some are not shown
        labFixCount->setVisible(n > Fixtures->Capacity);
        labFixCount->setText(QStringLiteral("%1 of %2 fixtures shown. %3 narrows the list.")
                                 .arg(Fixtures->Capacity)
                                 .arg(n)
                                 .arg(Text(209).trimmed()));
        labFixCount->raise();
        PrepareList(n);
        // every fixture is read, so a broken reply is reported whole; only those within the
        // list's lines are shown
        QString previousDate;
        try {
            for (int i = 1; i <= n; ++i) {
                // Keeps the screen responsive during the fill; a click that starts another fetch
                // or closes the screen bumps the serial, and the loop stops.
                QCoreApplication::processEvents();
                if (serial != m_fetchSerial || !Fixtures)
                    return;
                const TFixtureData fixture = ReadFixture(reply, i, previousDate);
                // Fixtures beyond Capacity are read but not shown.
                if (i <= Fixtures->Capacity)
                    FillLine(i - 1, fixture);
            }
        } catch (...) {
            // the lines built so far stay on the screen with the error
            if (serial == m_fetchSerial && Fixtures)
                Fixtures->show();
            throw;
        }
    }
    if (Fixtures) {
        // The columns are sized only after each shown line has been filled.
        Fixtures->FitColumns();
        Fixtures->show();
    }
    LastFillMs = clock.elapsed();
}

bool TF_SelectFixtures::fetch(const char *key, const QString &data, quint64 serial,
                              const QString &whatFailed)
{
    F_GetWebData->SetQueryRequest(Url(key), data, false);
    {
        // The exchange's wait counts as busy for the idle reset.
        DepthScope busy(m_busyDepth);
        F_GetWebData->ShowModal();
    }
    if (serial != m_fetchSerial)
        return false; // a newer fetch took over; it speaks for itself
    if (F_GetWebData->StatusCode == 0)
        return true;
    if (!F_GetWebData->FailureShown())
        Messages::ShowError(F_GetWebData->FailureText(whatFailed));
    return false;
}

void TF_SelectFixtures::LoadSpecialEvents(int category)
{
    // A failed fetch that is still current goes back to the start page; a stale one says nothing.
    const quint64 serial = ++m_fetchSerial;
    if (!fetch(ProcKey::KPXSPURL, QStringLiteral("Bt=2&Cat=%1").arg(category), serial,
               QStringLiteral("The events of %1 were not loaded.").arg(HeaderText))) {
        if (serial == m_fetchSerial)
            ShowStartPage();
        return;
    }
    TBaseStringList reply;
    reply.AddStrings(*F_GetWebData->ReplyList);
    labFixHdr->setText(HeaderText);
    const int n = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    // A negative item count builds an empty grid.
    EventGrid = new TScrollGrid(this, Qt::AlignLeft, RowHeight, qMax(0, n),
                                panVinnerFixtures->width() - 5, Text(27), panVinnerFixtures);
    EventGrid->setObjectName(QStringLiteral("EventGrid"));
    EventGrid->SetRowClick([this](TBasePanel *row) { panVinnerFixturesClick(row); });
    for (int i = 1; i <= n; ++i) {
        // Stops filling when a newer fetch or a close has taken over, or the grid is gone.
        QCoreApplication::processEvents();
        if (serial != m_fetchSerial || !EventGrid)
            return;
        const int id = reply.GetIntVar(QStringLiteral("FIXID"), i);
        reply.GetFloatVar(QStringLiteral("KICKOFFVAL"), i);
        EventGrid->AddRow({reply.GetVar(QStringLiteral("FIXNAME"), i)}, quint32(id), 2);
    }
    panVinnerFixtures->show();
    panVinnerFixtures->raise();
}

void TF_SelectFixtures::LoadEventCompetitors(quint32 eventId)
{
    const quint64 serial = ++m_fetchSerial;
    delete CompetitorGrid;
    CompetitorGrid = nullptr;
    const int width = panVinnerComps->width();
    // The competitor pane is 729 - 312 = 417 pixels wide: the name column gets int(417 x 0.7) =
    // 291 and the odds column the rest less a row height and 2.
    const int first = int(width * 0.7);
    const QList<int> widths {first, width - first - RowHeight - 2};
    if (!fetch(ProcKey::KPXSPEVENTURL,
               QStringLiteral("Cat=%1&EVID=%2").arg(CurrentCategory).arg(eventId), serial,
               QStringLiteral("The competitors of this event were not loaded.")))
        return;
    TBaseStringList reply;
    reply.AddStrings(*F_GetWebData->ReplyList);
    // The item count is read through Values and StrToInt here, not GetIntVar.
    const int n = StrToInt(reply.Values(QStringLiteral("ITEM_COUNT")));
    CompetitorGrid = new TScrollGrid(this, Qt::AlignLeft, RowHeight, qMax(0, n), widths,
                                     QStringList {Text(79), Text(22)}, panVinnerComps);
    CompetitorGrid->setObjectName(QStringLiteral("CompetitorGrid"));
    CompetitorGrid->SetRowClick([this](TBasePanel *row) { panVinnerCompsClick(row); });
    TBasePanel *held = nullptr;
    for (int i = 1; i <= n; ++i) {
        QCoreApplication::processEvents();
        if (serial != m_fetchSerial || !CompetitorGrid)
            return;
        const quint32 id = quint32(reply.GetIntVar(QStringLiteral("COMPID"), i));
        const QString name = reply.GetVar(QStringLiteral("RES"), i);
        TOdds odds;
        // The value comes from the raw ODDS text; the shown text follows the screen's notation.
        odds.SetRaw(reply.GetVar(QStringLiteral("ODDS"), i), FormatOdds(reply, i, 0, OddsType),
                    unsigned(OddsType));
        TBasePanel *row = CompetitorGrid->AddRow({name, odds.Text}, id, 2, odds);
        // The first competitor already on the coupon is scrolled into view and selected once the
        // grid is full.
        if (!held && row && Coupon->ContainsCompetitor(eventId, id))
            held = row;
    }
    panVinnerComps->show();
    panVinnerComps->raise();
    if (held) {
        CompetitorGrid->ScrollPanel->ensureWidgetVisible(held);
        CompetitorGrid->Select(held);
    }
}
