// The betting screen driven as an operator drives it, against the reference server: leagues,
// fixture lines, ticks, the coupon memo, special events, the league filter, the correct-score
// market, the idle reset and the stake.
#include "ModalHelpers.h"
#include "ShellHelpers.h"
#include "TestEnv.h"
#include "betting/Coupon.h"
#include "betting/SelectFixtures.h"
#include "betting/SelectParameters.h"
#include "config/AppTextStrings.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "controls/Keypad.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "markets/CSHFDisplay.h"
#include "money/SelectReceiptType.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "browser/WebBrowser.h"
#include "server/BettingStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Looks up an app text by number, so expected captions follow whatever texts the server loaded
// rather than fixed words.
QString T(int n)
{
    return AppTexts->GetText(n);
}

// Each test logs on through the main window and then either builds the betting screen itself, to
// drive it, or lets the window open it modally.
class SelectFixturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        ASSERT_TRUE(env->StartServer(server));
        window = std::make_unique<TF_PellamarMain>();
        F_PellamarMain = window.get();
        window->show();
        LogOnThroughWindow(*window);
        ASSERT_TRUE(window->LoggedIn);
        // Messages from logon are cleared so that each test sees only its own.
        recorder.Clear();
    }

    void TearDown() override
    {
        // The screen is a child of the window, and the window's destruction would delete it as
        // well. Deleting it first and nulling it keeps `screen` from dangling and from being
        // deleted twice.
        delete screen;
        screen = nullptr;
        window.reset();
        server.reset();
        env.reset();
    }

    // The screen as the main window shows it, but not modal, so the test can drive it.
    void Open()
    {
        // The screen is parented to the main window and set as the global F_SelectFixtures, as the
        // window does. It is shown without exec so the test keeps control.
        screen = new TF_SelectFixtures(window.get());
        F_SelectFixtures = screen;
        screen->show();
        // The league grid and the fixture list appear only after the league reply has been read,
        // so the test waits for both before checking them.
        ASSERT_TRUE(WaitFor([this] { return screen->LeagueGridFilled && screen->Fixtures; }));
        ASSERT_TRUE(screen->LeagueGrid);
        ASSERT_TRUE(screen->Fixtures);
    }

    // A linear search over the grid by the text of the first cell. It returns null for a null grid
    // or when no row matches. Cells.value(0) yields null instead of reading past a row with no
    // cells.
    static TBasePanel *RowNamed(TScrollGrid *grid, const QString &name)
    {
        for (int i = 0; grid && i < grid->RowCount(); ++i)
            if (grid->Row(i)->Cells.value(0) && grid->Row(i)->Cells[0]->text() == name)
                return grid->Row(i);
        return nullptr;
    }

    void ClickLeague(const QString &name)
    {
        TBasePanel *row = RowNamed(screen->LeagueGrid, name);
        ASSERT_TRUE(row) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
    }

    // on the box's indicator, where a finger would tick it
    static void ClickBox(QWidget *box) { ClickThroughWindow(box, QPoint(6, box->height() / 2)); }

    // Line(i) gives the i-th fixture line of the list. Other tests expect it to return null past
    // the list's capacity.
    FootballFixtureSelection *Line(int i) const { return screen->Fixtures->Line(i); }

    // Counts the requests the server has had for one procedure key.
    int Requests(const char *key) const { return server->RequestCount(QString::fromLatin1(key)); }
    // Reads one parameter of the last query for a key, fully decoded. QUrlQuery yields an empty
    // string when the parameter is absent.
    QString Sent(const char *key, const char *name) const
    {
        return QUrlQuery(server->LastQuery(QString::fromLatin1(key)))
            .queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }

    Messages::Recorder recorder;
    Dialogs::Answers answers;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    std::unique_ptr<TF_PellamarMain> window;
    TF_SelectFixtures *screen = nullptr;
};

TEST_F(SelectFixturesTest, MainWindowOpensTheScreenModallyAndCloseEndsIt)
{
    QString caption;
    QSize size;
    bool browserShown = false;
    // The screen is checked inside the handler, because it is destroyed once the modal call
    // returns.
    OnDialog<TF_SelectFixtures>([&](TF_SelectFixtures *s) {
        caption = s->windowTitle();
        size = s->size();
        browserShown = s->CppWebBrowser1->isVisible();
        QTest::mouseClick(s->CloseButton->CaptionLabel(), Qt::LeftButton);
    });
    QTest::mouseClick(window->tbEnterBet->CaptionLabel(), Qt::LeftButton);
    EXPECT_EQ(caption, T(343));
    // The screen opens at a fixed size.
    EXPECT_EQ(size, QSize(984, 624));
    EXPECT_TRUE(browserShown);
    EXPECT_EQ(F_SelectFixtures, nullptr);
    // Opening the screen asks for the league list exactly once.
    EXPECT_EQ(Requests(ProcKey::KPXLEAGUEURL), 1);
}

TEST_F(SelectFixturesTest, ShowsLeaguesWithTheFilterRowAndStartPage)
{
    Open();
    // The grid holds exactly LeagueCount rows, and the filter row is the first of them.
    EXPECT_EQ(screen->LeagueGrid->RowCount(), screen->LeagueCount);
    // the filter league is shown under its own text, whatever the server calls it
    TBasePanel *filter = screen->LeagueGrid->Row(0);
    EXPECT_EQ(filter->Id, quint32(TF_SelectFixtures::FilterLeague));
    EXPECT_EQ(filter->Cells[0]->text(), T(209));
    EXPECT_EQ(screen->LeagueGrid->HeaderLabels[0]->text(), T(18));
    EXPECT_EQ(screen->LeagueGrid->HeaderLabels[1]->text(), T(16));
    EXPECT_EQ(screen->CppWebBrowser1->LastUrl(), T(290));
    // Before any tick, the selection panel shows the count text followed by a space and 0, and the
    // stake and Enter Bet controls are disabled.
    EXPECT_EQ(screen->panTotalSelection->text(), T(116) + " 0");
    EXPECT_FALSE(screen->edTotalStake->isEnabled());
    EXPECT_FALSE(screen->EnterBetButton->isEnabled());
    // The stake label ends with the currency in brackets.
    EXPECT_EQ(screen->labTotalStake->text(), T(24) + "(EUR)");
}

TEST_F(SelectFixturesTest, TickingAnOutcomeLocksTheLineAndUntickingFreesIt)
{
    Open();
    ClickLeague("English Premier");
    ASSERT_TRUE(screen->Fixtures->isVisible());
    ASSERT_GE(screen->Fixtures->VisibleCount, 1);
    FootballFixtureSelection *line = Line(0);
    EXPECT_EQ(line->labRowNo->text(), " 1.");
    // The line starts uncovered, so the ticks below are the only thing that changes it.
    EXPECT_EQ(CoveredButtons(screen), QStringList());

    struct Case
    {
        int outcome;
        int labelText;
    };
    // Each case pairs an outcome with the text number the memo shows for it. Other tests show that
    // outcome 4 is the home box and outcome 1 the away box.
    const Case cases[] = {{4, 107}, {2, 108}, {1, 106}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outcome);
        TFixSelectBox *box = line->Box(c.outcome);
        ClickBox(box);
        EXPECT_TRUE(box->isChecked());
        // A tick disables every other box on the line, and the correct-score button too.
        for (TFixSelectBox *other : line->Boxes())
            EXPECT_EQ(other->isEnabled(), other == box);
        EXPECT_FALSE(line->btnCS->isEnabled());
        ASSERT_EQ(screen->Coupon->EntryCount, 1u);
        const TFixtureSelections &entry = screen->Coupon->Entries[0];
        EXPECT_EQ(entry.EventId, line->FixtureId);
        EXPECT_EQ(entry.SelectionCount, 1u);
        EXPECT_EQ(entry.Selections[0].Outcome, uint32_t(c.outcome));
        EXPECT_EQ(entry.Selections[0].CompetitorId, box->CompetitorId);
        const QString memo = screen->memCoupon->toPlainText();
        EXPECT_EQ(memo.section('\n', 0, 0), "English Premier");
        // The memo's second line is home name, " - ", away name, a space, the outcome's text, four
        // spaces, a comma and the odds text.
        EXPECT_EQ(memo.section('\n', 1, 1),
                  line->cbHome->text() + " - " + line->cbAway->text() + " " + T(c.labelText)
                      + "    , " + box->Odds.Text);
        // The panel shows the count text directly followed by the count 1, four spaces, text 286
        // and the odds with two decimals.
        EXPECT_EQ(screen->panTotalSelection->text(),
                  T(116) + "1    " + T(286) + QString::asprintf(" %.02f", box->Odds.Value));
        EXPECT_TRUE(screen->edTotalStake->isEnabled());

        // A second click on the same box removes the entry, frees every box, and gives the
        // correct-score button back only where the line has that market.
        ClickBox(box);
        EXPECT_FALSE(box->isChecked());
        for (TFixSelectBox *other : line->Boxes())
            EXPECT_TRUE(other->isEnabled());
        EXPECT_EQ(line->btnCS->isEnabled(), line->HasCs);
        EXPECT_EQ(screen->Coupon->EntryCount, 0u);
        EXPECT_TRUE(screen->memCoupon->toPlainText().isEmpty());
        EXPECT_FALSE(screen->edTotalStake->isEnabled());
    }
}

TEST_F(SelectFixturesTest, TicksSetInCodeNeverTouchTheCouponAndLinesShowTheCoupon)
{
    Open();
    ClickLeague("English Premier");
    Line(1)->cbDraw->setChecked(true);
    EXPECT_EQ(screen->Coupon->EntryCount, 0u);
    Line(1)->cbDraw->setChecked(false);

    ClickBox(Line(0)->cbHome);
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    const quint32 fixture = Line(0)->FixtureId;
    // away and back: the line is rebuilt from the coupon, and rebuilding adds nothing
    ClickLeague("Spanish La Liga");
    EXPECT_FALSE(Line(0)->cbHome->isChecked());
    ClickLeague("English Premier");
    EXPECT_EQ(Line(0)->FixtureId, fixture);
    EXPECT_TRUE(Line(0)->cbHome->isChecked());
    EXPECT_FALSE(Line(0)->cbDraw->isEnabled());
    EXPECT_FALSE(Line(0)->btnCS->isEnabled());
    // A rebuilt line takes its tick and locks from the coupon. The coupon itself stays at one
    // entry with one selection, so rebuilding does not add the pick a second time.
    EXPECT_EQ(Line(0)->Panel->SelectedCount, 1u);
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    EXPECT_EQ(screen->Coupon->Entries[0].SelectionCount, 1u);
    // the rebuilt tick is the operator's to remove
    ClickBox(Line(0)->cbHome);
    EXPECT_EQ(screen->Coupon->EntryCount, 0u);
}

TEST_F(SelectFixturesTest, EleventhEventIsRefusedWithTheTickUndone)
{
    Open();
    ClickLeague("Amateur Sunday League");
    // Ten events fill the coupon. Each tick is on a different fixture line, so each is a separate
    // event.
    for (int i = 0; i < 10; ++i)
        ClickBox(Line(i)->cbHome);
    ASSERT_EQ(screen->Coupon->EntryCount, 10u);
    recorder.Clear();

    // Both the box and the odds label of the eleventh event are refused. Each refusal shows text
    // 40 and leaves the line untouched and free.
    ClickBox(Line(10)->cbHome);
    EXPECT_FALSE(Line(10)->cbHome->isChecked());
    EXPECT_TRUE(Line(10)->cbDraw->isEnabled());
    ClickThroughWindow(Line(10)->labAwayOdds);
    EXPECT_FALSE(Line(10)->cbAway->isChecked());
    EXPECT_EQ(recorder.Texts(), QStringList({T(40), T(40)}));
    EXPECT_EQ(screen->Coupon->EntryCount, 10u);

    // a held tick can still go
    ClickBox(Line(3)->cbHome);
    EXPECT_FALSE(Line(3)->cbHome->isChecked());
    EXPECT_EQ(screen->Coupon->EntryCount, 9u);
    // Only the first character after the count text is compared. That is enough for the count 9,
    // since it is a single digit.
    EXPECT_EQ(screen->panTotalSelection->text().left(T(116).size() + 1), T(116) + "9");
}

TEST_F(SelectFixturesTest, OddsLabelActsAsItsBox)
{
    Open();
    ClickLeague("English Premier");
    FootballFixtureSelection *line = Line(2);
    // Clicking the odds label ticks the home box, giving outcome 4 with that box's odds.
    ClickThroughWindow(line->labHomeOdds);
    EXPECT_TRUE(line->cbHome->isChecked());
    EXPECT_FALSE(line->cbAway->isEnabled());
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    EXPECT_EQ(screen->Coupon->Entries[0].Selections[0].Outcome, 4u);
    EXPECT_EQ(screen->Coupon->Entries[0].Selections[0].Odds, line->cbHome->Odds);
    // the away box is locked by the home tick; its label still adds the away outcome to the
    // same event, and takes it off again
    ClickThroughWindow(line->labAwayOdds);
    EXPECT_TRUE(line->cbAway->isChecked());
    EXPECT_TRUE(line->cbHome->isChecked());
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    ASSERT_EQ(screen->Coupon->Entries[0].SelectionCount, 2u);
    EXPECT_EQ(screen->Coupon->Entries[0].Selections[1].Outcome, 1u);
    EXPECT_TRUE(screen->Coupon->HasMultipleSelections);
    // Taking the away pick off again leaves one selection and clears the multiple-selection flag.
    // Taking the home pick off then empties the coupon.
    ClickThroughWindow(line->labAwayOdds);
    EXPECT_FALSE(line->cbAway->isChecked());
    EXPECT_EQ(screen->Coupon->Entries[0].SelectionCount, 1u);
    EXPECT_FALSE(screen->Coupon->HasMultipleSelections);
    ClickThroughWindow(line->labHomeOdds);
    EXPECT_FALSE(line->cbHome->isChecked());
    EXPECT_EQ(screen->Coupon->EntryCount, 0u);
}

TEST_F(SelectFixturesTest, TwoOutcomeLinesHaveNoDraw)
{
    Open();
    ClickLeague("ATP Tennis Tour");
    FootballFixtureSelection *line = Line(0);
    // A two-outcome line hides the draw box, and the away box moves into its place.
    EXPECT_EQ(line->CompetitorCount, 2);
    EXPECT_FALSE(line->cbDraw->isVisible());
    EXPECT_TRUE(line->cbAway->isVisible());
    // the names share the room a draw would take
    const int twoWayWidth = line->cbHome->width();
    EXPECT_EQ(line->cbAway->width(), twoWayWidth);
    // The away box starts two pixels right of the home odds label.
    EXPECT_EQ(line->cbAway->x(), line->labHomeOdds->x() + line->labHomeOdds->width() + 2);
    ClickBox(line->cbAway);
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    EXPECT_EQ(screen->Coupon->Entries[0].Selections[0].Outcome, 1u);
    EXPECT_EQ(screen->Coupon->Entries[0].Selections[0].CompetitorId, line->cbAway->CompetitorId);
    // a three-outcome league after it gets its draw box back
    ClickLeague("English Premier");
    EXPECT_TRUE(Line(0)->cbDraw->isVisible());
    // With the draw box back, the home box is narrower than it was on the two-way line.
    EXPECT_LT(Line(0)->cbHome->width(), twoWayWidth);
}

TEST_F(SelectFixturesTest, CompetitorClickedTwiceIsAddedThenRemoved)
{
    Open();
    ClickLeague("Outright Specials");
    ASSERT_TRUE(screen->EventGrid);
    // A special-events league swaps the match list for the event and competitor panels.
    EXPECT_TRUE(screen->panVinnerFixtures->isVisible());
    EXPECT_FALSE(screen->panMatchFixtures->isVisible());
    TBasePanel *event = RowNamed(screen->EventGrid, "Premier League Winner");
    ASSERT_TRUE(event);
    QTest::mouseClick(event, Qt::LeftButton);
    ASSERT_TRUE(screen->CompetitorGrid);
    // Opening an event asks for its competitors with the row's id as EVID.
    EXPECT_EQ(Sent(ProcKey::KPXSPEVENTURL, "EVID"), QString::number(event->Id));
    TBasePanel *arsenal = RowNamed(screen->CompetitorGrid, "Arsenal");
    ASSERT_TRUE(arsenal);

    QTest::mouseClick(arsenal, Qt::LeftButton);
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    const TFixtureSelections &entry = screen->Coupon->Entries[0];
    // A competitor pick is held with bet type 2 and the event row's id, while match picks are held
    // with the fixture id.
    EXPECT_EQ(entry.BetType, 2u);
    EXPECT_EQ(entry.EventId, event->Id);
    EXPECT_EQ(entry.Selections[0].CompetitorId, arsenal->Id);
    EXPECT_EQ(entry.Selections[0].Label, "Arsenal");
    // the event names the market its competitors are bet on; the league heads it
    EXPECT_EQ(entry.Description, "Premier League Winner");
    EXPECT_EQ(entry.LeagueName, "Outright Specials");
    EXPECT_TRUE(arsenal->Selected);

    // a competitor held on the coupon shows selected when the event is opened again
    QTest::mouseClick(event, Qt::LeftButton);
    arsenal = RowNamed(screen->CompetitorGrid, "Arsenal");
    ASSERT_TRUE(arsenal);
    EXPECT_TRUE(arsenal->Selected);

    // Clicking a selected competitor takes it off, and with only one pick that empties the coupon
    // and the memo.
    QTest::mouseClick(arsenal, Qt::LeftButton);
    EXPECT_EQ(screen->Coupon->EntryCount, 0u);
    EXPECT_FALSE(arsenal->Selected);
    EXPECT_TRUE(screen->memCoupon->toPlainText().isEmpty());
}

TEST_F(SelectFixturesTest, LeagueBeyondTheCapacityShowsOnlyTheCapacity)
{
    Open();
    EXPECT_EQ(screen->LargestFixtureCount, TF_SelectFixtures::MaxFixtureLines);
    EXPECT_EQ(screen->Fixtures->Capacity, TF_SelectFixtures::MaxFixtureLines);
    ClickLeague("Amateur Sunday League");
    // The league has 520 fixtures, but only 500 lines are shown. The last shown line is numbered
    // "500." and the number must fit its label.
    EXPECT_GT(screen->FixtureCount, TF_SelectFixtures::MaxFixtureLines);
    EXPECT_EQ(screen->Fixtures->VisibleCount, TF_SelectFixtures::MaxFixtureLines);
    EXPECT_TRUE(Line(499)->Panel->isVisible());
    EXPECT_EQ(Line(499)->labRowNo->text(), "500.");
    EXPECT_LE(Line(499)->labRowNo->fontMetrics().horizontalAdvance("500."),
              Line(499)->labRowNo->width());
    EXPECT_EQ(Line(500), nullptr);
    // the operator sees that the list does not hold the whole league, and what narrows it
    EXPECT_TRUE(screen->labFixCount->isVisible());
    EXPECT_EQ(screen->labFixCount->text(),
              "500 of 520 fixtures shown. " + T(209).trimmed() + " narrows the list.");
    // the first fixture of a day shows the day, the next ones of that day only the time
    EXPECT_EQ(Line(0)->labDate->text().size(), QString("Sat 05 Dec, 15:00").size());
    // Five characters is the bare time, for example "17:30".
    EXPECT_EQ(Line(1)->labDate->text().size(), 5);

    ClickLeague("English Premier");
    // A smaller league shows 6 lines and hides the rest, including the last one, and the count
    // notice disappears because the whole league fits.
    EXPECT_EQ(screen->Fixtures->VisibleCount, 6);
    EXPECT_FALSE(Line(6)->Panel->isVisible());
    EXPECT_FALSE(Line(499)->Panel->isVisible());
    EXPECT_FALSE(screen->labFixCount->isVisible());

    // fixtures past the last line are still read: a broken one is reported
    ServerFault fault;
    fault.kind = ServerFault::RemoveKeys;
    fault.removeKeys = QStringList {"FIXID_510"};
    // Removing FIXID_510 breaks a fixture past the last shown line. The error is still raised,
    // which shows the whole reply is read, while the shown lines stay as they were.
    server->SetFault(ProcKey::KPXLLURL, fault);
    recorder.Clear();
    ClickLeague("Amateur Sunday League");
    EXPECT_EQ(recorder.Texts(), QStringList {"Error reading variable FIXID_510"});
    EXPECT_EQ(Line(499)->labRowNo->text(), "500.");
}

TEST_F(SelectFixturesTest, EveryColumnHoldsItsWidestContent)
{
    // what a label or box shows fits in it at the font in use
    auto fits = [](const QLabel *w, const QString &text) {
        // a touch screen's line holds the day above the time
        if (w->wordWrap())
            return w->heightForWidth(w->width()) <= w->height();
        return w->fontMetrics().horizontalAdvance(text) <= w->width();
    };
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch screen" : "mouse");
        // Each round rebuilds the screen under the layout sizes chosen for it, so the screen of
        // the previous round is deleted at the end of the loop.
        SetLayoutSizes(touch);
        Open();
        // the fixture counts of the leagues, "546" with a finger-wide scroll bar included
        for (int i = 0; i < screen->LeagueGrid->RowCount(); ++i) {
            const QLabel *count = screen->LeagueGrid->Row(i)->Cells[1];
            EXPECT_TRUE(fits(count, count->text())) << count->text().toStdString();
        }
        for (const char *league : {"German Bundesliga", "ATP Tennis Tour", "English Premier"}) {
            SCOPED_TRACE(league);
            ClickLeague(league);
            for (int i = 0; i < screen->Fixtures->VisibleCount; ++i) {
                FootballFixtureSelection *l = Line(i);
                for (const QLabel *label :
                     {l->labRowNo, l->labDate, l->labHomeOdds, l->labAwayOdds, l->labMinAcc})
                    EXPECT_TRUE(fits(label, label->text())) << label->text().toStdString();
                // "Borussia Mönchengladbach" whole, beside its tick box
                for (const TFixSelectBox *box : l->Boxes()) {
                    if (box->isVisible()) {
                        // A tick box passes if its size hint, which covers the indicator and the
                        // whole name, fits its width.
                        EXPECT_LE(box->sizeHint().width(), box->width())
                            << box->text().toStdString();
                    }
                }
            }
        }
        // the coupon shows every line's odds without scrolling sideways
        ClickLeague("German Bundesliga");
        ClickBox(Line(3)->cbAway);
        EXPECT_TRUE(screen->memCoupon->toPlainText().contains("Borussia"));
        // A horizontal scroll bar maximum of 0 means the memo's lines all fit their width.
        EXPECT_EQ(screen->memCoupon->horizontalScrollBar()->maximum(), 0);
        delete screen;
        screen = nullptr;
    }
    // The mouse sizes are restored so later tests get the usual layout.
    SetLayoutSizes(false);
}

TEST_F(SelectFixturesTest, ListFailuresAreToldAndChangeNothing)
{
    // the league list: a reply without STATUS has no fixtures, any other failure no line
    ServerFault noStatus;
    noStatus.kind = ServerFault::RemoveKeys;
    noStatus.removeKeys = QStringList {"STATUS"};
    ServerFault unavailable;
    unavailable.kind = ServerFault::HttpError;
    unavailable.httpStatus = 503;
    ServerFault dropped;
    dropped.kind = ServerFault::Drop;
    struct Case
    {
        const char *name;
        ServerFault fault;
        QString text;
    };
    // a link failure in words first, the code after; the window says an HTTP error itself
    const Case cases[]
        = {{"without STATUS", noStatus, "No Fixtures available..."},
           {"HTTP 503", unavailable,
            "The server answered with an error. Try again; if it happens again, call the "
            "bookmaker's support (1103)."},
           {"no answer", dropped,
            "The list of leagues was not loaded. The bookmaker's server cannot be reached. Check "
            "that the network cable is in and the server is running, then try again (1107)."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The screen is built by hand instead of through Open, because Open asserts a filled grid,
        // which none of these faults produce.
        server->SetFault(ProcKey::KPXLEAGUEURL, c.fault);
        recorder.Clear();
        screen = new TF_SelectFixtures(window.get());
        F_SelectFixtures = screen;
        screen->show();
        // (a failed exchange has said so first)
        ASSERT_TRUE(WaitFor([&] { return recorder.Texts().contains(c.text); }))
            << recorder.Texts().join('|').toStdString();
        EXPECT_EQ(recorder.Texts().last(), c.text);
        // No grid is built when the league list fails.
        EXPECT_EQ(screen->LeagueGrid, nullptr);
        delete screen;
        screen = nullptr;
    }
    server->ClearFaults();

    // a league without fixtures says so and keeps the lines shown before
    BettingStore(server->Store()).AddLeague(QStringLiteral("Empty Cup"), 1);
    Open();
    ClickLeague("English Premier");
    ASSERT_EQ(screen->Fixtures->VisibleCount, 6);
    recorder.Clear();
    ClickLeague("Empty Cup");
    // An empty league raises only text 66, and the six lines from before stay shown.
    EXPECT_EQ(recorder.Texts(), QStringList {T(66)});
    EXPECT_EQ(screen->Fixtures->VisibleCount, 6);
    EXPECT_TRUE(Line(5)->Panel->isVisible());

    // a league whose fixtures do not come: the operator is told which and why, and the start
    // page stands where the list would be, never an empty pane
    server->SetFault(ProcKey::KPXLLURL, dropped);
    recorder.Clear();
    // The dropped fixtures reply names the league in the message. The start page and header text
    // 18 stand in for the list.
    ClickLeague("Spanish La Liga");
    EXPECT_EQ(
        recorder.Texts(),
        QStringList {"The fixtures of Spanish La Liga were not loaded. The bookmaker's server "
                     "cannot be reached. Check that the network cable is in and the server "
                     "is running, then try again (1107)."});
    EXPECT_TRUE(screen->CppWebBrowser1->isVisible());
    EXPECT_FALSE(screen->panMatchFixtures->isVisible());
    EXPECT_EQ(screen->labFixHdr->text(), T(18));
    server->ClearFaults();
    // Once the faults are cleared, the same league loads its 4 fixtures.
    ClickLeague("Spanish La Liga");
    EXPECT_EQ(screen->Fixtures->VisibleCount, 4);
    EXPECT_TRUE(screen->panMatchFixtures->isVisible());
}

TEST_F(SelectFixturesTest, IdleTimeClearsTheCouponAndShowsTheStartPage)
{
    // Text 204 is set to "1", which the screen turns into an idle interval of 1000 ms. It is set
    // before Open because the screen reads it when it is built.
    AppTexts->PutText(TAppTextStrings::TextKey(204), "1");
    Open();
    EXPECT_EQ(screen->IdleIntervalMs, 1000);
    ClickLeague("English Premier");
    ClickBox(Line(0)->cbHome);
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    EXPECT_FALSE(screen->CppWebBrowser1->isVisible());
    // The wait of up to 5000 ms leaves room for the 1000 ms interval to run out and the reset to
    // happen.
    ASSERT_TRUE(WaitFor([this] { return screen->Coupon->EntryCount == 0; }, 5000));
    EXPECT_TRUE(screen->CppWebBrowser1->isVisible());
    EXPECT_FALSE(screen->panMatchFixtures->isVisible());
    EXPECT_FALSE(Line(0)->cbHome->isChecked());
    EXPECT_TRUE(screen->memCoupon->toPlainText().isEmpty());
    EXPECT_EQ(screen->panTotalSelection->text(), T(116) + " 0");
    EXPECT_FALSE(screen->edTotalStake->isEnabled());
    // nothing of the league stays above the start page
    EXPECT_EQ(screen->labFixHdr->text(), T(18));
    EXPECT_TRUE(screen->HeaderText.isEmpty());
    // The reset also unselects every league row.
    for (int i = 0; i < screen->LeagueGrid->RowCount(); ++i)
        EXPECT_FALSE(screen->LeagueGrid->Row(i)->Selected) << i;
}

TEST_F(SelectFixturesTest, LeagueFilterDecidesWhatTheFetchAsks)
{
    Open();
    // never confirmed: both filter values go out empty
    ClickLeague("English Premier");
    // Before any filter is confirmed, the fetch still sends both parameters, empty.
    EXPECT_TRUE(server->LastQuery(ProcKey::KPXLLURL).contains("ALPHA=&TSPAN="));

    struct Case
    {
        const char *name;
        QStringList letters;
        int span;
        bool ok;
        const char *alpha;
        const char *tspan;
    };
    // Time span index 4 gives 24, and index 1 gives 1. "None" clears the letters typed before it,
    // so B None D sends D. The cancel case relies on the case before it: no fetch is made, so the
    // last query still holds AA and 1.
    const Case cases[] = {
        {"immediate OK", {}, -1, true, "*", "0"},
        {"B None D, 24 hours", {"B", "None", "D"}, 4, true, "D", "24"},
        {"same letter twice", {"A", "A"}, 1, true, "AA", "1"},
        {"cancel", {"C"}, 2, false, "AA", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int fetches = Requests(ProcKey::KPXLLURL);
        OnDialog<TF_SelectParameters>([&c](TF_SelectParameters *d) {
            for (const QString &letter : c.letters)
                QTest::mouseClick(letter == "None" ? d->btnNone : d->LetterButton(letter),
                                  Qt::LeftButton);
            if (c.span >= 0)
                QTest::mouseClick(d->TimeSpanItems[c.span], Qt::LeftButton, {}, QPoint(6, 8));
            QTest::mouseClick(c.ok ? d->btnOk : d->btnCancel, Qt::LeftButton);
        });
        ClickLeague(T(209));
        // Only OK fetches. Cancel leaves the request count as it was.
        EXPECT_EQ(Requests(ProcKey::KPXLLURL), fetches + (c.ok ? 1 : 0));
        EXPECT_EQ(Sent(ProcKey::KPXLLURL, "ALPHA"), c.alpha);
        EXPECT_EQ(Sent(ProcKey::KPXLLURL, "TSPAN"), c.tspan);
        // Every filter fetch sends Cat as 999999, which is the value the screen gives the filter
        // league.
        EXPECT_EQ(Sent(ProcKey::KPXLLURL, "Cat"), "999999");
    }
}

TEST_F(SelectFixturesTest, FilterDialogStartsEmptyEveryTime)
{
    Open();
    // The same dialog object is reused for every case. Each show must start with no letters, as
    // the second case getting AC and not DAC proves.
    TF_SelectParameters *d = screen->LeagueFilter;
    ASSERT_TRUE(d);
    struct Case
    {
        QStringList presses;
        const char *letters;
    };
    const Case cases[] = {
        {{"B", "None", "D"}, "D"},
        {{"A", "C"}, "AC"},
        {{"Ä", "Ö", "Å", "Æ"}, "ÄÖÅÆ"},
        {{}, "*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letters);
        d->show();
        for (const QString &p : c.presses)
            QTest::mouseClick(p == "None" ? d->btnNone : d->LetterButton(p), Qt::LeftButton);
        EXPECT_EQ(d->Letters, QString::fromUtf8(c.letters));
        // With no letter chosen, Letters is "*" and the label shows text 213 instead.
        EXPECT_EQ(d->labSel->text(), d->Letters == "*" ? T(213) : d->Letters);
        // Span item 5 gives 48. Each hide and show must then reset the span to 0 at index 0.
        QTest::mouseClick(d->TimeSpanItems[5], Qt::LeftButton, {}, QPoint(6, 8));
        EXPECT_EQ(d->TimeSpan, "48");
        d->hide();
    }
    d->show();
    EXPECT_EQ(d->TimeSpan, "0");
    EXPECT_EQ(d->TimeSpanIndex(), 0);
    // Span item 3 is 12 followed by text 210.
    EXPECT_EQ(d->TimeSpanItems[3]->text(), "12 " + T(210));
    d->hide();
}

TEST_F(SelectFixturesTest, CorrectScorePickGoesOnTheCouponAndLocksTheLine)
{
    Open();
    ClickLeague("English Premier");
    FootballFixtureSelection *line = Line(0);
    ASSERT_TRUE(line->HasCs);
    ASSERT_TRUE(line->btnCS->isEnabled());
    QString pick;
    // WhenReady waits until the correct-score grid has rows. The handler then picks the first home
    // row and presses OK, which closes the dialog.
    WhenReady<TF_CSHFDisplay>(
        [](TF_CSHFDisplay *d) { return d->HomeGrid && d->HomeGrid->RowCount() > 0; },
        [&pick](TF_CSHFDisplay *d) {
            TScrollGrid *grid = d->HomeGrid;
            pick = grid->Row(0)->Cells[0]->text();
            QTest::mouseClick(grid->Row(0), Qt::LeftButton);
            QTest::mouseClick(d->OkButton->CaptionLabel(), Qt::LeftButton);
        });
    QTest::mouseClick(line->btnCS, Qt::LeftButton);
    ASSERT_FALSE(pick.isEmpty());
    ASSERT_EQ(screen->Coupon->EntryCount, 1u);
    const TFixtureSelections &entry = screen->Coupon->Entries[0];
    // A correct-score pick is bet type 3 on the fixture's id. Its request, however, sends the
    // line's separate CsEventId as EVID.
    EXPECT_EQ(entry.BetType, 3u);
    EXPECT_EQ(entry.EventId, line->FixtureId);
    EXPECT_EQ(entry.SelectionCount, 1u);
    EXPECT_FALSE(line->btnCS->isEnabled());
    // A line locked by a correct-score pick greys its home box. Cancel restores it to white.
    EXPECT_EQ(line->cbHome->Color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(screen->memCoupon->toPlainText().contains(pick));
    EXPECT_EQ(Sent(ProcKey::KPXCSURL, "EVID"), QString::number(line->CsEventId));

    // the same match as a match result is another bet type on the event: refused, unticked
    recorder.Clear();
    // A match-result tick on the same event is refused with text 85 and undone, and the line stays
    // free.
    ClickBox(line->cbHome);
    EXPECT_EQ(recorder.Texts(), QStringList {T(85)});
    EXPECT_FALSE(line->cbHome->isChecked());
    EXPECT_TRUE(line->cbDraw->isEnabled());
    EXPECT_EQ(screen->Coupon->EntryCount, 1u);

    // Cancel empties the coupon and gives the line back
    QTest::mouseClick(screen->CancelButton->CaptionLabel(), Qt::LeftButton);
    EXPECT_EQ(screen->Coupon->EntryCount, 0u);
    EXPECT_EQ(screen->panTotalSelection->text(), T(116) + " 0");
    EXPECT_TRUE(line->btnCS->isEnabled());
    EXPECT_EQ(line->cbHome->Color(), QColor(Qt::white));
}

TEST_F(SelectFixturesTest, StakeFieldTakesOnlyDecimalKeys)
{
    Open();
    ClickLeague("English Premier");
    ClickBox(Line(0)->cbHome);
    ASSERT_TRUE(screen->edTotalStake->isEnabled());
    struct Case
    {
        Qt::Key key;
        char ch;
        bool taken;
    };
    // Digits and the period are taken. Letters, minus and comma are refused, each with exactly one
    // beep and no change to the text.
    const Case cases[]
        = {{Qt::Key_1, '1', true},  {Qt::Key_Period, '.', true}, {Qt::Key_5, '5', true},
           {Qt::Key_A, 'a', false}, {Qt::Key_Minus, '-', false}, {Qt::Key_Comma, ',', false}};
    QString expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ch);
        const int beeps = recorder.BeepCount();
        QTest::keyClick(screen->edTotalStake, c.key);
        if (c.taken)
            expected += QLatin1Char(c.ch);
        EXPECT_EQ(screen->edTotalStake->text(), expected);
        EXPECT_EQ(recorder.BeepCount() - beeps, c.taken ? 0 : 1);
    }
    EXPECT_TRUE(screen->EnterBetButton->isEnabled());
    QTest::keyClick(screen->edTotalStake, Qt::Key_Backspace);
    // Backspace removes the last character, turning 1.5 into "1.".
    EXPECT_EQ(screen->edTotalStake->text(), "1.");
}

// A leg names three selections of its event: the fourth competitor is refused when it is
// picked, with the row left unselected, and the coupon is as it was.
TEST_F(SelectFixturesTest, FourthCompetitorOfAnEventIsRefused)
{
    Open();
    ClickLeague("Outright Specials");
    TBasePanel *event = RowNamed(screen->EventGrid, "Premier League Winner");
    ASSERT_TRUE(event);
    QTest::mouseClick(event, Qt::LeftButton);
    ASSERT_TRUE(screen->CompetitorGrid);
    ASSERT_GE(screen->CompetitorGrid->RowCount(), 4);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(screen->CompetitorGrid->Row(i), Qt::LeftButton);
    ASSERT_EQ(screen->Coupon->Entries[0].SelectionCount, 3u);
    EXPECT_TRUE(recorder.Texts().isEmpty());
    const QString memo = screen->memCoupon->toPlainText();

    TBasePanel *fourth = screen->CompetitorGrid->Row(3);
    QTest::mouseClick(fourth, Qt::LeftButton);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].contains("At most 3 selections")) << recorder.Texts()[0].toStdString();
    EXPECT_FALSE(fourth->Selected);
    EXPECT_EQ(screen->Coupon->Entries[0].SelectionCount, 3u);
    // The refused competitor is not held, and the memo and the combined line count stay as before
    // the click.
    EXPECT_FALSE(screen->Coupon->ContainsCompetitor(event->Id, fourth->Id));
    EXPECT_EQ(screen->memCoupon->toPlainText(), memo);
    EXPECT_EQ(screen->Coupon->CombinedLineCount(), 3u);

    // one taken off makes room for it
    QTest::mouseClick(screen->CompetitorGrid->Row(1), Qt::LeftButton);
    // Taking off the second pick leaves two, so the fourth fits, with no new message.
    QTest::mouseClick(fourth, Qt::LeftButton);
    EXPECT_TRUE(screen->Coupon->ContainsCompetitor(event->Id, fourth->Id));
    EXPECT_EQ(recorder.Texts().size(), 1);
}

// The stake field holds one amount: a malformed one is refused before anything is sent,
// select-all and typing over work, Enter is Enter Bet, and the split over the lines is
// shown before placing.
TEST_F(SelectFixturesTest, StakeTextIsOneAmountShownOverTheLines)
{
    Open();
    ClickLeague("English Premier");
    // draw, then home and away through their odds labels: three lines of one match
    ClickBox(Line(0)->cbDraw);
    ClickThroughWindow(Line(0)->labHomeOdds);
    ClickThroughWindow(Line(0)->labAwayOdds);
    ASSERT_EQ(screen->Coupon->CombinedLineCount(), 3u);
    QLineEdit *stake = screen->edTotalStake;
    ASSERT_TRUE(stake->isEnabled());
    stake->setFocus();

    // The field takes "1.5.5" key by key. It is only found malformed as a whole, so Enter Bet
    // refuses it before any placement request.
    QTest::keyClicks(stake, "1.5.5");
    EXPECT_EQ(screen->labStakeSplit->text(), "not an amount");
    QTest::mouseClick(screen->EnterBetButton->CaptionLabel(), Qt::LeftButton);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].contains("\"1.5.5\" is not an amount"));
    EXPECT_EQ(Requests(ProcKey::KPXPLACE), 0);
    EXPECT_EQ(screen->Coupon->EntryCount, 1u);
    EXPECT_EQ(stake->text(), "1.5.5");

    // select all, type over
    QTest::keyClick(stake, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(stake->selectedText(), "1.5.5");
    QTest::keyClicks(stake, "10");
    EXPECT_EQ(stake->text(), "10");
    // 10.00 over three lines: 3.33 each, 9.99 in all
    EXPECT_EQ(screen->labStakeSplit->text(), "3 lines x 3.33 = 9.99");

    // a lone 0 is replaced by the digit typed after it
    stake->clear();
    QTest::keyClicks(stake, "099");
    EXPECT_EQ(stake->text(), "99");

    // Enter in the field is Enter Bet: below the minimum the stake check answers
    stake->clear();
    QTest::keyClicks(stake, "0.5");
    recorder.Clear();
    // Return in the field runs Enter Bet. The stake of 0.5 is below the minimum, so text 42 is
    // raised and nothing is placed.
    QTest::keyClick(stake, Qt::Key_Return);
    EXPECT_TRUE(recorder.Texts().contains(T(42))) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Requests(ProcKey::KPXPLACE), 0);
    EXPECT_EQ(screen->Coupon->EntryCount, 1u);
}

TEST_F(SelectFixturesTest, TouchScreenStakeComesFromTheKeypad)
{
    // Touch mode is turned on in the registry and the touch sizes are applied. The scope guard
    // restores the mouse sizes even if an assertion leaves the test early.
    TermRegistry->SetIsTouchScreen(true);
    SetLayoutSizes(true);
    const auto normalSizes = qScopeGuard([] { SetLayoutSizes(false); });
    Open();
    ClickLeague("English Premier");
    // the match list scrolls by finger like the other lists
    EXPECT_EQ(screen->Fixtures->verticalScrollBar()->width(), 30);
    ClickBox(Line(0)->cbHome);
    ASSERT_TRUE(screen->edTotalStake->isEnabled());
    struct Case
    {
        QList<int> digits;
        bool ok;
        const char *stake;
    };
    // Cancel keeps the stake that was there
    const Case cases[] = {{{1, 2}, true, "12.00"}, {{7}, false, "12.00"}, {{5}, true, "5.00"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stake);
        QString prompt;
        OnDialog<TF_Keypad>([&c, &prompt](TF_Keypad *k) {
            prompt = k->labMsg->text();
            QTest::mouseClick(k->btnClear, Qt::LeftButton);
            for (int d : c.digits)
                QTest::mouseClick(k->DigitKeys[d], Qt::LeftButton);
            QTest::mouseClick(c.ok ? k->btnOk : k->btnCancel, Qt::LeftButton);
        });
        // Clicking the stake field opens the keypad with text 319 as its prompt, instead of taking
        // typed keys.
        QTest::mouseClick(screen->edTotalStake, Qt::LeftButton);
        EXPECT_EQ(prompt, T(319));
        EXPECT_EQ(screen->edTotalStake->text(), c.stake);
    }
}

TEST_F(SelectFixturesTest, EnterBetBelowTheMinimumKeepsTheCouponAndAPlacedBetClearsIt)
{
    Open();
    ClickLeague("English Premier");
    ClickBox(Line(0)->cbHome);
    QTest::keyClicks(screen->edTotalStake, "0.5");
    QTest::mouseClick(screen->EnterBetButton->CaptionLabel(), Qt::LeftButton);
    EXPECT_TRUE(recorder.Texts().contains(T(42)));
    EXPECT_EQ(Requests(ProcKey::KPXPLACE), 0);
    EXPECT_EQ(screen->Coupon->EntryCount, 1u);

    screen->edTotalStake->clear();
    QTest::keyClicks(screen->edTotalStake, "10");
    // The receipt-type dialog is left with reject after SMS is chosen. The bet is still placed
    // once, and placing clears the coupon, the ticks and the stake.
    OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *d) {
        d->SetItemIndex(TF_SelectReceiptType::SmsItem);
        d->reject();
    });
    QTest::mouseClick(screen->EnterBetButton->CaptionLabel(), Qt::LeftButton);
    EXPECT_EQ(Requests(ProcKey::KPXPLACE), 1);
    EXPECT_NE(screen->BetId, 0);
    EXPECT_EQ(screen->Coupon->EntryCount, 0u);
    EXPECT_FALSE(Line(0)->cbHome->isChecked());
    EXPECT_TRUE(screen->memCoupon->toPlainText().isEmpty());
    EXPECT_FALSE(screen->edTotalStake->isEnabled());
    EXPECT_FALSE(screen->EnterBetButton->isEnabled());
}

// ---- reading a league-fixtures reply

TEST_F(SelectFixturesTest, FixtureReplyReadingByOutcomeCount)
{
    Open();
    // Builds a one-fixture reply of KEY_1=value lines. It has two competitors, and the third
    // competitor's keys are added only when asked for.
    auto reply = [](int compCount, bool withThird) {
        TBaseStringList r;
        for (const char *line :
             {"CS_EVID_1=0", "HF_EVID_1=7", "FIXID_1=42", "KICKOFF_1=x", "KICKOFFVAL_1=0",
              "LIGANAME_1=L", "FIXNAME_1=F", "MIN_ACC_1=1", "CATNUM_1=9", "COMPID_1_1=101",
              "COMPID_1_2=102", "RES_1_1=Abcdefghijklmnopqrstuvwxyz0123", "RES_1_2=Two",
              "ODDS_1_1=2.5", "ODDS_1_2=3"})
            r.Add(QString::fromLatin1(line));
        r.Add(QStringLiteral("COMPCOUNT_1=%1").arg(compCount));
        if (withThird) {
            for (const char *line : {"COMPID_1_3=103", "RES_1_3=Three", "ODDS_1_3=4"})
                r.Add(QString::fromLatin1(line));
        }
        return r;
    };
    // OddsType is set before each read, because it decides which odds keys the read requires.
    screen->OddsType = 1;
    QString previous;
    const TFixtureData two = screen->ReadFixture(reply(2, false), 1, previous);
    // The 30-character home name is cut to its first 24 characters.
    EXPECT_EQ(two.HomeName, "Abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(two.AwayName, "Two");
    EXPECT_EQ(two.CompetitorIds, (std::array<uint32_t, 3> {101, 102, 0}));
    // The whole-number odds "3" are shown as "3.00". A two-way fixture has default draw odds and 0
    // as its third competitor id.
    EXPECT_EQ(two.AwayOdds.Text, "3.00");
    EXPECT_EQ(two.DrawOdds, TOdds());
    // KICKOFFVAL 0 is the server's day 0 at midnight.
    EXPECT_EQ(two.KickOff, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(two.HfEventId, 7u);

    // ReadFixture updates `previous`, the day last shown, so it is cleared before each read and
    // every read starts with a fresh day.
    previous.clear();
    const TFixtureData three = screen->ReadFixture(reply(3, true), 1, previous);
    EXPECT_EQ(three.AwayName, "Three");
    // With three competitors, the second competitor's odds become the draw and the third's become
    // the away.
    EXPECT_EQ(three.DrawOdds.Value, 3.0);
    EXPECT_EQ(three.AwayOdds.Value, 4.0);
    EXPECT_EQ(three.CompetitorIds, (std::array<uint32_t, 3> {101, 102, 103}));

    // three outcomes need the third competitor; UK odds need their own key
    previous.clear();
    try {
        screen->ReadFixture(reply(3, false), 1, previous);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        // A missing key raises an Exception whose message names that key.
        EXPECT_EQ(e.Message(), "Error reading variable COMPID_1_3");
    }
    screen->OddsType = 2;
    try {
        screen->ReadFixture(reply(2, false), 1, previous);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Error reading variable ODDSUK_1_1");
    }
    // UK odds: the text shown is the fraction, the value reckoned with stays the decimal
    TBaseStringList uk = reply(2, false);
    uk.Add(QStringLiteral("ODDSUK_1_1=3/2"));
    uk.Add(QStringLiteral("ODDSUK_1_2=2/1"));
    previous.clear();
    const TFixtureData fractional = screen->ReadFixture(uk, 1, previous);
    EXPECT_EQ(fractional.HomeOdds.Text, "3/2");
    // With UK odds, the shown text comes from ODDSUK while the value still comes from ODDS. For
    // example, 3/2 is shown and 2.5 is used.
    EXPECT_EQ(fractional.HomeOdds.Value, 2.5);
    EXPECT_EQ(fractional.AwayOdds.Text, "2/1");
    EXPECT_EQ(fractional.AwayOdds.Value, 3.0);
}

TEST(KickOffText, FirstFixtureOfADayShowsTheDay)
{
    struct Case
    {
        QDateTime at;
        const char *text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 5), QTime(15, 0)), "Sat 05 Dec, 15:00"},
        {QDateTime(QDate(2026, 12, 5), QTime(17, 30)), "17:30"},
        {QDateTime(QDate(2026, 12, 5), QTime(19, 45)), "19:45"},
        {QDateTime(QDate(2026, 12, 6), QTime(13, 0)), "Sun 06 Dec, 13:00"},
    };
    // `previous` carries the day of the last kick-off across calls. Only a change of day brings
    // the day name back.
    QString previous;
    for (const Case &c : cases)
        EXPECT_EQ(KickOffText(c.at, previous), c.text);
    // the server's day 0 is 1 January 1900; half a day later is noon
    EXPECT_EQ(KickOffDateTime(0.0), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(KickOffDateTime(46000.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)).addDays(46000));
    // six decimals, as the server sends them, land a little before or after the minute
    for (int quarter = 0; quarter < 96; ++quarter) {
        const QTime at = QTime(0, 0).addSecs(quarter * 900);
        const double days = 46000.0 + quarter * 900 / 86400.0;
        const QDateTime kickOff = KickOffDateTime(QString::number(days, 'f', 6).toDouble());
        EXPECT_EQ(kickOff.time(), at) << days;
    }
}

} // namespace
