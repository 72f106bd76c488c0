// The correct-score and half-time/full-time dialog against the reference server: where the
// outcomes land, one pick at a time written into the coupon line, and the empty and
// malformed markets.
#include "ModalHelpers.h"
#include "TestEnv.h"
#include "betting/Coupon.h"
#include "cipher/CipherKeyTables.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "markets/CSHFDisplay.h"
#include "platform/AppPaths.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "server/BettingStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// kCategory is sent as the dialog's category and must come back as Cat= in the correct-score
// query. kNoMarket is an event id that no fixture added in SetUp carries, so a fetch for it finds
// no outcomes.
constexpr int kCategory = 4711;
constexpr int kNoMarket = 987654;

// Each test gets a fresh environment, a fresh server and one fixture with both markets. The
// globals the dialog reads are assigned in SetUp and nulled again in TearDown.
class CSHFDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment must exist before the server starts, and the server before the text
        // table is copied, because the texts come from the server's own store.
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        ASSERT_TRUE(env->StartServer(server));

        // TermRegistry is built from UrlConfig->AppName, so UrlConfig has to be made first.
        UrlConfig = new TTextList;
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadData();
        SetLayoutSizes(false);
        AppTexts = new TAppTextStrings;
        {
            // the server's own text table, as a logon would have stored it
            TRegistryBatch batch(HKEY_CURRENT_USER);
            // Text table 1 of the server is copied key by key, so T(n) in the tests matches what
            // the server holds. If the batch does not commit, the copied texts cannot be relied
            // on, so the ASSERT stops the setup there.
            for (const auto &[n, text] : server->Store().Texts(1))
                AppTexts->PutText(TAppTextStrings::TextKey(n), text);
            ASSERT_TRUE(batch.Commit());
        }
        // F_GetWebData is the fetch window; Run waits until it is hidden before it treats the
        // dialog as ready.
        F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);

        // AddFixture writes the new ids back into fixture; the two ASSERTs check that both market
        // event ids were set.
        BettingStore store(server->Store());
        const int league = store.AddLeague(QStringLiteral("Test League"), 1);
        fixture.leagueId = league;
        fixture.home = QStringLiteral("Rovers");
        // The away name begins with the home name on purpose: CorrectScoreTriesTheHomePrefixFirst
        // depends on that overlap.
        fixture.away = QStringLiteral("Rovers United");
        fixture.kickOff = QDateTime::currentDateTimeUtc().addDays(1);
        store.AddFixture(fixture, {{6, 5}, {12, 5}, {11, 4}}, true, true);
        ASSERT_NE(fixture.csEventId, 0);
        ASSERT_NE(fixture.hfEventId, 0);
    }

    // The dialog is destroyed first because it holds a pointer to line and reads the globals. Each
    // global is nulled after delete so a later test never sees a dangling pointer. Deleting a null
    // pointer is harmless, so an ASSERT that ended SetUp early still tears down.
    void TearDown() override
    {
        dialog.reset();
        delete F_GetWebData;
        F_GetWebData = nullptr;
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        delete UrlConfig;
        UrlConfig = nullptr;
        server.reset();
        env.reset();
    }

    // With eventId 0, kind 3 takes the correct-score event and any other kind the
    // half-time/full-time one. Assigning to dialog deletes the previous dialog, so any earlier
    // reference returned by Make is dead after the next call. The names are passed padded and in
    // away, home order. The construction test expects HomeName "Rovers" and AwayName "Rovers
    // United", so the names are trimmed and the last name argument becomes the home side.
    TF_CSHFDisplay &Make(int kind, int eventId = 0, double homeFigure = 0.0,
                         double awayFigure = 0.0)
    {
        if (eventId == 0)
            eventId = kind == 3 ? fixture.csEventId : fixture.hfEventId;
        dialog = std::make_unique<TF_CSHFDisplay>(
            nullptr, &line, kCategory, homeFigure, awayFigure, QStringLiteral("2.20"),
            QStringLiteral("3.40"), QStringLiteral("3.75"), eventId, kind,
            QStringLiteral("  Rovers United "), QStringLiteral(" Rovers"));
        // The global is pointed at the dialog, for code that reaches the open dialog through
        // F_CSHFDisplay.
        F_CSHFDisplay = dialog.get();
        return *dialog;
    }

    // Shows the dialog; once ready(dialog) holds after the fetch, act runs on it. A dialog
    // that is still open after 30 s is cancelled, so a broken test fails instead of hanging.
    int Run(TF_CSHFDisplay &d, std::function<bool(TF_CSHFDisplay &)> ready,
            std::function<void(TF_CSHFDisplay &)> act)
    {
        QTimer poll;
        poll.setInterval(5);
        // The poll stops before act runs. act may spin the event loop itself, through QTest::qWait
        // or a click, and without the stop the timer would fire act a second time.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!d.isVisible() || F_GetWebData->isVisible() || !ready(d))
                return;
            poll.stop();
            acted = true;
            act(d);
        });
        // With no act the poll never starts, and the dialog has to close on its own, as in the
        // empty-market test.
        if (act)
            poll.start();
        QTimer::singleShot(30000, &d, [&d] {
            // done(2) is the same result Cancel gives, so a timed-out test shows up as an
            // unexpected result or a missing acted rather than a hang.
            if (d.isVisible())
                d.done(2);
        });
        // ShowModal runs a nested event loop; both timers fire inside it, and its return value is
        // the code passed to done.
        return d.ShowModal();
    }

    int RunWithGrids(TF_CSHFDisplay &d, std::function<void(TF_CSHFDisplay &)> act)
    {
        // The grids are built only after the fetch answers, so a non-null HomeGrid marks the
        // dialog as filled.
        return Run(
            d, [](TF_CSHFDisplay &x) { return x.HomeGrid != nullptr; }, std::move(act));
    }

    static void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // A terminal button takes its click through its caption label, not its own rectangle.
    static void Click(TTerminalButton *b) { QTest::mouseClick(b->CaptionLabel(), Qt::LeftButton); }

    // The first row of the grids whose first cell satisfies pred.
    static TBasePanel *FindRow(TF_CSHFDisplay &d, const std::function<bool(TBasePanel *)> &pred)
    {
        // The grids are searched home, draw, away, row by row. A null grid is skipped, and nullptr
        // comes back when no row matches.
        for (TScrollGrid *g : {d.HomeGrid, d.DrawGrid, d.AwayGrid})
            for (int i = 0; g && i < g->RowCount(); ++i)
                if (pred(g->Row(i)))
                    return g->Row(i);
        return nullptr;
    }

    static QString Cell(TBasePanel *row, int i) { return row->Cells.value(i)->text(); }

    static QList<int> RowCounts(TF_CSHFDisplay &d)
    {
        return {d.HomeGrid->RowCount(), d.DrawGrid->RowCount(), d.AwayGrid->RowCount()};
    }

    // The expected texts are whatever the server's table holds, so the tests compare by key rather
    // than by wording.
    static QString T(int n) { return AppTexts->GetText(n); }

    // Message texts the code raises are captured here, so tests can compare recorder.Texts()
    // instead of waiting on a box.
    Messages::Recorder recorder;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    BettingStore::Fixture fixture;
    // line is declared before dialog, so it is destroyed after the dialog that writes into it.
    TFixtureSelections line;
    std::unique_ptr<TF_CSHFDisplay> dialog;
    // Set by Run's poll when act has run; tests that make several dialogs reset it before each
    // one.
    bool acted = false;
};

TEST(CSHFFiguresText, WholeFractionalAndNone)
{
    const struct
    {
        double home, away;
        const char *text;
    } cases[] = {
        {2.0, 1.0, "(2 - 1)"}, {1.5, 0.0, "(1.50 - 0.00)"},    {0.0, 0.0, "  -  "},
        {0.0, 3.0, "(0 - 3)"}, {10.25, 2.0, "(10.25 - 2.00)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TF_CSHFDisplay::FiguresText(c.home, c.away), QString::fromLatin1(c.text))
            << c.home << " " << c.away;
}

TEST_F(CSHFDisplayTest, ConstructionLaysOutCaptionsPanelsAndButtons)
{
    TF_CSHFDisplay &d = Make(3, 0, 2.0, 1.0);
    EXPECT_EQ(d.HomeName, "Rovers");
    EXPECT_EQ(d.AwayName, "Rovers United");
    // The title is two spaces, home name, FiguresText(2, 1) = "(2 - 1)", away name, then each
    // price followed by a space.
    EXPECT_EQ(d.windowTitle(), "  Rovers(2 - 1)Rovers United 2.20 3.40 3.75 ");
    EXPECT_EQ(d.labHomeWinHdr->text(), "Rovers " + T(123));
    EXPECT_EQ(d.labAwayWinHdr->text(), "Rovers United " + T(123));
    EXPECT_EQ(d.labDrawHdr->text(), T(63));
    EXPECT_EQ(d.labSelHdr->text(), T(21));
    EXPECT_EQ(d.panTopHdr->text(), T(96));
    EXPECT_EQ(CoveredButtons(&d), QStringList());
    EXPECT_EQ(d.memInstructions->toPlainText(),
              QStringList({T(254), " ", T(252), " ", T(253)}).join('\n'));
    EXPECT_FALSE(T(254).startsWith("!*"));

    // three equal panels between two gaps of 20 and the border of 5
    const int expected = (d.panTopDisplay->width() - 2 * (20 + 5)) / 3;
    for (QFrame *p : {d.panLeft, d.panMiddle, d.panRight})
        EXPECT_EQ(p->width(), expected) << p->objectName().toStdString();
    EXPECT_EQ(d.panLeft->property("tag").toInt(), 4);
    EXPECT_EQ(d.panMiddle->property("tag").toInt(), 2);
    EXPECT_EQ(d.panRight->property("tag").toInt(), 1);
    // Say w is 180: the columns are int(144.0) = 144 and int(27.0) = 27, with the third column at
    // 0.
    const int w = expected - ScrollBarWidth;
    EXPECT_EQ(d.ColumnWidths[0], int(w * 0.8));
    EXPECT_EQ(d.ColumnWidths[1], int(w * 0.15));
    EXPECT_EQ(d.ColumnWidths[2], 0);

    EXPECT_EQ(d.OkButton->getTag(), 73);
    EXPECT_EQ(d.OkButton->getCaption(), T(73));
    EXPECT_FALSE(d.OkButton->isEnabled());
    EXPECT_EQ(d.CancelButton->getTag(), 3);
    EXPECT_EQ(d.CancelButton->getCaption(), T(3));
    EXPECT_TRUE(d.CancelButton->isEnabled());
    // OK is centred in the button panel, and Cancel's right edge sits 12 in from the panel's right
    // edge.
    EXPECT_EQ(d.OkButton->x(), (d.panButtons->width() - d.OkButton->width()) / 2);
    EXPECT_EQ(d.CancelButton->x() + d.CancelButton->width(), d.panButtons->width() - 12);
    EXPECT_FALSE(d.btnOk->isVisible());

    // Make deletes the first dialog here, so d must not be used after this line. With figures 0
    // and 0 the title carries "  -  " between the names.
    TF_CSHFDisplay &hf = Make(5);
    EXPECT_EQ(hf.panTopHdr->text(), T(97));
    EXPECT_EQ(hf.windowTitle(), "  Rovers  -  Rovers United 2.20 3.40 3.75 ");
}

// Rovers v Rovers United: "Rovers United 1-0" begins with the home name too, and the home
// name is tried first, so every score of either side is in the home grid.
TEST_F(CSHFDisplayTest, CorrectScoreTriesTheHomePrefixFirst)
{
    TF_CSHFDisplay &d = Make(3);
    const int result = RunWithGrids(d, [&](TF_CSHFDisplay &x) {
        // Twelve home rows, five draw rows and an empty away grid. Six of the home rows start with
        // "Rovers United" and still landed at home, because "Rovers" matched first.
        EXPECT_EQ(RowCounts(x), QList<int>({12, 5, 0}));
        int unitedRows = 0;
        for (int i = 0; i < x.HomeGrid->RowCount(); ++i) {
            EXPECT_TRUE(Cell(x.HomeGrid->Row(i), 0).startsWith("Rovers"));
            unitedRows += Cell(x.HomeGrid->Row(i), 0).startsWith("Rovers United") ? 1 : 0;
        }
        EXPECT_EQ(unitedRows, 6);
        for (int i = 0; i < x.DrawGrid->RowCount(); ++i)
            EXPECT_FALSE(Cell(x.DrawGrid->Row(i), 0).startsWith("Rovers"));
        EXPECT_EQ(x.HomeGrid->HeaderLabels.value(0)->text(), T(75));
        EXPECT_EQ(x.HomeGrid->HeaderLabels.value(1)->text(), T(22));
        // the grids are shown below their panel's header, filling the rest of the panel
        for (TScrollGrid *grid : {x.HomeGrid, x.DrawGrid, x.AwayGrid}) {
            EXPECT_TRUE(grid->isVisible());
            // The grid's origin is mapped into its grandparent, the panel, so it can be compared
            // with the panel header's geometry.
            const QRect inPanel(grid->mapTo(grid->parentWidget()->parentWidget(), QPoint(0, 0)),
                                grid->size());
            EXPECT_GE(inPanel.top(), x.labHomeWinHdr->geometry().bottom());
            EXPECT_GT(grid->height(), x.panLeft->height() / 2);
            EXPECT_EQ(grid->width(), x.panLeft->width());
        }
        EXPECT_EQ(x.labHomeWinHdr->y(), 0);
        EXPECT_LT(x.labHomeWinHdr->height(), x.panLeft->height() / 4);
        Click(x.CancelButton);
    });
    EXPECT_TRUE(acted);
    EXPECT_EQ(result, 2);
    // Only the correct-score procedure is called, once, and its query carries the category and the
    // correct-score event id.
    EXPECT_EQ(server->RequestCount(ProcKey::KPXCSURL), 1);
    EXPECT_EQ(server->RequestCount(ProcKey::KPXHFURL), 0);
    EXPECT_TRUE(
        server->LastQuery(ProcKey::KPXCSURL)
            .contains(QStringLiteral("Cat=%1&EVID=%2").arg(kCategory).arg(fixture.csEventId)))
        << server->LastQuery(ProcKey::KPXCSURL).toStdString();
}

TEST_F(CSHFDisplayTest, HalfTimeFullTimeFillsThreeRowsPerGridAndTheRestAway)
{
    const struct
    {
        int extra;
        QList<int> counts;
    } cases[] = {{0, {3, 3, 3}}, {2, {3, 3, 5}}};
    // added persists across cases, so each extra row is inserted only once. The second case adds
    // ord 10 and 11, named "Extra 10" and "Extra 11".
    int added = 0;
    for (const auto &c : cases) {
        // outcomes 10 and 11 of the market, as a server with more doubles would send
        for (; added < c.extra; ++added) {
            QSqlQuery q(server->Database());
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO outcomes(market, event_id, ord, "
                                              "outcome_id, fixture_id, name, num, den) "
                                              "VALUES(5, %1, %2, %3, %4, 'Extra %2', 40, 1)")
                                   .arg(fixture.hfEventId)
                                   .arg(10 + added)
                                   .arg(880000 + added)
                                   .arg(fixture.id)));
        }
        acted = false;
        TF_CSHFDisplay &d = Make(5);
        QStringList away;
        const int result = RunWithGrids(d, [&](TF_CSHFDisplay &x) {
            EXPECT_EQ(RowCounts(x), c.counts) << c.extra;
            for (int i = 0; i < x.AwayGrid->RowCount(); ++i)
                away << Cell(x.AwayGrid->Row(i), 0);
            Click(x.CancelButton);
        });
        EXPECT_TRUE(acted);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(away.value(0), "Away/Home");
        if (c.extra) {
            // The extras follow the three regular away rows in order, so index 4 is the second
            // extra.
            EXPECT_EQ(away.value(4), "Extra 11");
        }
    }
    // One half-time/full-time request per dialog made, two in all.
    EXPECT_EQ(server->RequestCount(ProcKey::KPXHFURL), 2);
    EXPECT_EQ(server->RequestCount(ProcKey::KPXCSURL), 0);
}

TEST_F(CSHFDisplayTest, OddsAreShownInTheTerminalsNotation)
{
    BettingStore store(server->Store());
    QHash<quint32, OddsTexts> prices;
    // The expected texts are computed from the same outcomes with MakeOdds, keyed by outcome id to
    // match row->Id.
    for (const auto &o : store.MarketOutcomes(3, fixture.csEventId))
        prices.insert(quint32(o.id), MakeOdds(o.numerator, o.denominator));
    ASSERT_FALSE(prices.isEmpty());

    for (int type : {1, 2, 3}) {
        // The odds type is set before each dialog is made and fetched. Types 1, 2 and 3 select the
        // decimal, uk and us text respectively.
        TermRegistry->SetOddsType(type);
        acted = false;
        TF_CSHFDisplay &d = Make(3);
        RunWithGrids(d, [&](TF_CSHFDisplay &x) {
            // The away grid is empty for this fixture's correct-score market, so only home and
            // draw rows are checked.
            for (TScrollGrid *g : {x.HomeGrid, x.DrawGrid})
                for (int i = 0; i < g->RowCount(); ++i) {
                    TBasePanel *row = g->Row(i);
                    const OddsTexts &p = prices[row->Id];
                    const QString shown = type == 1 ? p.decimal : type == 2 ? p.uk : p.us;
                    EXPECT_EQ(Cell(row, 1), shown) << type;
                    EXPECT_EQ(row->Odds.Type, unsigned(type));
                    EXPECT_DOUBLE_EQ(row->Odds.Value, p.value) << type;
                    // the odds column takes the widest odds at the font in use: none is cut
                    const QLabel *cell = row->Cells[1];
                    EXPECT_LE(cell->fontMetrics().horizontalAdvance(shown), cell->width())
                        << shown.toStdString();
                }
            // the help below the lists shows whole
            EXPECT_EQ(x.memInstructions->verticalScrollBar()->maximum(), 0);
            Click(x.CancelButton);
        });
        EXPECT_TRUE(acted) << type;
    }
}

TEST_F(CSHFDisplayTest, OnePickAtATimeRemovedByClickingItAndKeptAfterOk)
{
    TF_CSHFDisplay &d = Make(3);
    quint32 firstId = 0;
    const int result = RunWithGrids(d, [&](TF_CSHFDisplay &x) {
        TBasePanel *first = x.HomeGrid->Row(1);
        TBasePanel *second = x.DrawGrid->Row(0);
        firstId = first->Id;
        const QString res = Cell(first, 0);
        const double value = first->Odds.Value;

        // The picked grid row is not marked Selected; the pick appears only as a row in
        // Selections. The odds label uses "%6.02f": a value of 6.5 shows as "Odds:  6.50".
        Click(first);
        ASSERT_EQ(x.Selections->Count(), 1);
        EXPECT_FALSE(first->Selected);
        TSelectionRow *row = x.Selections->Row(0);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->Description->text(), T(80) + " [" + res + "]");
        EXPECT_EQ(row->OddsLabel->text(), QString::asprintf("Odds:%6.02f", value));
        EXPECT_TRUE(x.OkButton->isEnabled());
        EXPECT_EQ(x.LastCompetitorId, firstId);
        EXPECT_EQ(x.LastOddsText, Cell(first, 1));

        // Picking writes the coupon line at once, not on OK. CompetitorId and Outcome both take
        // the row's Id.
        EXPECT_EQ(line.BetType, 3u);
        EXPECT_EQ(line.MinAccumulator, 1u);
        EXPECT_EQ(line.EventId, quint32(fixture.csEventId));
        EXPECT_EQ(line.Description, "Rovers - Rovers United");
        EXPECT_EQ(line.LeagueName, T(80));
        EXPECT_TRUE(line.SingleAllowed);
        ASSERT_EQ(line.SelectionCount, 1u);
        EXPECT_EQ(line.Selections[0].CompetitorId, firstId);
        EXPECT_EQ(line.Selections[0].Outcome, firstId);
        EXPECT_EQ(line.Selections[0].Label, T(80));
        EXPECT_EQ(line.Selections[0].Label2, res);
        EXPECT_EQ(line.Selections[0].Odds, first->Odds);

        // a second pick is refused while one is held
        Click(second);
        // A refused pick only raises message T(214); neither the selection list nor the line
        // changes.
        EXPECT_EQ(recorder.Texts(), QStringList({T(214)}));
        EXPECT_EQ(x.Selections->Count(), 1);
        EXPECT_EQ(line.SelectionCount, 1u);

        // clicking the pick removes it and empties the line
        Click(row->OddsLabel);
        EXPECT_EQ(x.Selections->Count(), 0);
        EXPECT_FALSE(row->isVisible());
        EXPECT_FALSE(x.OkButton->isEnabled());
        EXPECT_TRUE(line.IsEmpty());
        EXPECT_EQ(line.SelectionCount, 0u);

        // the other outcome can now be picked, and OK keeps it
        Click(second);
        EXPECT_EQ(x.Selections->Count(), 1);
        // Still one message: the second pick, now allowed, raised none.
        EXPECT_EQ(recorder.Texts().size(), 1);
        Click(x.OkButton);
    });
    EXPECT_TRUE(acted);
    EXPECT_EQ(result, 1);
    // the caller reads the picks after the dialog has closed
    ASSERT_NE(d.Selections, nullptr);
    EXPECT_EQ(d.Selections->Count(), 1);
    EXPECT_EQ(line.SelectionCount, 1u);
    EXPECT_NE(line.Selections[0].CompetitorId, firstId);
    EXPECT_EQ(line.Description, "Rovers - Rovers United");
    EXPECT_EQ(d.HomeGrid, nullptr);
}

TEST_F(CSHFDisplayTest, DescriptionInTheDialogAndOnTheCoupon)
{
    const struct
    {
        int kind;
        bool anyOther;
        int dialogText, couponText;
    } cases[] = {
        {3, true, 80, 81},
        {3, false, 80, 80},
        {5, false, 129, 129},
    };
    for (const auto &c : cases) {
        // line outlives each dialog, so it is cleared before every case.
        line.Clear();
        acted = false;
        TF_CSHFDisplay &d = Make(c.kind);
        QString res;
        RunWithGrids(d, [&](TF_CSHFDisplay &x) {
            TBasePanel *pick = FindRow(x, [&](TBasePanel *r) {
                // The row whose any-other status matches the case is picked; for false that is the
                // first ordinary row found.
                return (r->Id == quint32(AnyOtherScoreId)) == c.anyOther;
            });
            ASSERT_NE(pick, nullptr);
            res = Cell(pick, 0);
            Click(pick);
            ASSERT_EQ(x.Selections->Count(), 1);
            EXPECT_EQ(x.Selections->Row(0)->Description->text(), T(c.dialogText) + " [" + res + "]")
                << c.kind;
            Click(x.OkButton);
        });
        EXPECT_TRUE(acted);
        ASSERT_EQ(line.SelectionCount, 1u);
        EXPECT_EQ(line.BetType, quint32(c.kind));
        EXPECT_EQ(line.Selections[0].Label, T(c.couponText)) << c.kind << c.anyOther;
        EXPECT_EQ(line.Selections[0].Label2, res);
        EXPECT_EQ(line.LeagueName, T(c.dialogText));
    }
    // Guards that the any-other case really checks a distinct label.
    EXPECT_NE(T(80), T(81));
}

TEST_F(CSHFDisplayTest, EmptyMarketSaysSoAndClosesItselfWithCancel)
{
    const QString notReached = QStringLiteral(
        " The bookmaker's server cannot be reached. Check that the network cable is in and the "
        "server is running, then try again (1107).");
    const struct
    {
        int kind;
        bool answered; // false: the connection is dropped, the prices never come
        QString text;
        const char *key;
    } cases[] = {
        {3, true, T(82), ProcKey::KPXCSURL},
        {5, true, T(102), ProcKey::KPXHFURL},
        // no prices is no empty market: the operator hears why instead
        {3, false, "The correct-score prices were not loaded." + notReached, ProcKey::KPXCSURL},
        {5, false, "The half-time/full-time prices were not loaded." + notReached,
         ProcKey::KPXHFURL},
    };
    for (const auto &c : cases) {
        recorder.Clear();
        ServerFault dropped;
        dropped.kind = c.answered ? ServerFault::None : ServerFault::Drop;
        // Each case sets the fault on its own key, so a drop set in one case is not left on the
        // key used by the next.
        server->SetFault(QString::fromLatin1(c.key), dropped);
        TF_CSHFDisplay &d = Make(c.kind, kNoMarket);
        // before is read after construction, so the later count shows the fetch happens while the
        // dialog is shown. Using >= tolerates retries.
        const int before = server->RequestCount(QString::fromLatin1(c.key));
        // No ready and no act: the dialog has to close itself with 2.
        const int result = Run(d, {}, {});
        EXPECT_EQ(result, 2) << c.kind;
        EXPECT_EQ(recorder.Texts(), QStringList({c.text}));
        EXPECT_GE(server->RequestCount(QString::fromLatin1(c.key)), before + 1);
        EXPECT_EQ(d.HomeGrid, nullptr);
        EXPECT_EQ(d.Selections->Count(), 0);
        EXPECT_TRUE(line.IsEmpty());
    }
}

TEST_F(CSHFDisplayTest, MissingItemCountIsShownAndTheOperatorLeavesWithCancel)
{
    ServerFault fault;
    // The reply loses its ITEM_COUNT key, and the dialog reports the missing variable by name.
    fault.kind = ServerFault::RemoveKeys;
    fault.removeKeys = QStringList({QStringLiteral("ITEM_COUNT")});
    server->SetFault(QString::fromLatin1(ProcKey::KPXCSURL), fault);

    TF_CSHFDisplay &d = Make(3);
    bool stillOpen = false;
    const int result = Run(
        d, [&](TF_CSHFDisplay &) { return !recorder.Texts().isEmpty(); },
        [&](TF_CSHFDisplay &x) {
            // give the timer a few turns: it must not close the dialog
            QTest::qWait(200);
            // After 200 ms of running timers the dialog must still be visible and not asking to
            // close; only the Cancel click ends it.
            stillOpen = x.isVisible() && !x.CloseRequested;
            Click(x.CancelButton);
        });
    EXPECT_TRUE(acted);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(recorder.Texts(), QStringList({"Error reading variable ITEM_COUNT"}));
}

} // namespace
