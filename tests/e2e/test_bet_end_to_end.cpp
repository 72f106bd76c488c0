// A bet from the operator's side: the main window against the reference server, log on,
// Enter Bet, picks on the fixtures of a league, a stake of 10, Enter Bet, and the receipt
// printed or sent by SMS; then what the server stored and what the printer wrote.
#include "ModalHelpers.h"
#include "ShellHelpers.h"
#include "TestEnv.h"
#include "betting/Coupon.h"
#include "betting/FixtureList.h"
#include "betting/SelectFixtures.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "gui/BetTestSupport.h"
#include "money/SelectReceiptType.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "server/BettingStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives a modal screen from a timer: each step waits until its condition holds, then
// acts. The modal loops of the terminal keep the timer running.
class Steps
{
public:
    struct Step
    {
        const char *name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit Steps(QList<Step> steps, int timeoutMs = 60000)
        : m_steps(std::move(steps)), m_timeoutMs(timeoutMs)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

    bool Done() const { return m_next == m_steps.size(); }
    // The step that never became ready, when the script stalled.
    QString Stalled() const
    {
        return Done() ? QString() : QString::fromLatin1(m_steps[m_next].name);
    }

private:
    void tick()
    {
        m_elapsed += 10;
        if (Done() || m_elapsed > m_timeoutMs) {
            m_timer.stop();
            if (!Done() && F_SelectFixtures)
                F_SelectFixtures->reject(); // give the test back
            return;
        }
        const Step &step = m_steps[m_next];
        if (!step.ready())
            return;
        ++m_next;
        step.act();
    }

    QList<Step> m_steps;
    int m_next = 0;
    int m_timeoutMs;
    int m_elapsed = 0;
    QTimer m_timer;
};

// Each pattern found on a later line than the one before.
void ExpectInOrder(const QStringList &lines, const QStringList &patterns)
{
    int from = 0;
    for (const QString &pattern : patterns) {
        const int at = FindLine(lines.mid(from), pattern);
        EXPECT_GE(at, 0) << "missing after line " << from << ": " << pattern.toStdString() << "\n"
                         << lines.join('\n').toStdString();
        if (at >= 0)
            from += at + 1;
    }
}

class BetEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        Printer()->SetSimulatedPrinters({});
        Printer()->SetPrinterIndex(-1);
        ASSERT_TRUE(env->StartServer(server));

        // a league of the test's own, with prices chosen so that every figure below can be
        // worked out by hand
        BettingStore store(server->Store());
        league.name = QStringLiteral("Counter Cup");
        league.id = store.AddLeague(league.name, 1);
        const struct
        {
            const char *home, *away;
            QList<QPair<int, int>> prices; // home, draw, away as fractions
        } matches[] = {
            {"Ashby", "Brook", {{2, 5}, {3, 1}, {9, 2}}}, // 1.40 4.00 5.50
            {"Calder", "Dene", {{3, 2}, {2, 1}, {5, 1}}}, // 2.50 3.00 6.00
            {"Esk", "Fal", {{11, 4}, {9, 4}, {3, 1}}}, // 3.75 3.25 4.00
        };
        const QDateTime kickOff = QDateTime::currentDateTimeUtc().addDays(2);
        for (const auto &m : matches) {
            BettingStore::Fixture f;
            f.leagueId = league.id;
            f.leagueName = league.name;
            f.home = QString::fromLatin1(m.home);
            f.away = QString::fromLatin1(m.away);
            f.kickOff = kickOff.addSecs(60 * fixtures.size());
            f.competitorCount = 3;
            f.minAccumulator = 1;
            store.AddFixture(f, m.prices);
            fixtures << f;
        }
        ASSERT_EQ(store.Fixtures(league.id).size(), 3);
    }

    void TearDown() override
    {
        window.reset();
        server.reset();
        Printer()->SetPrinterIndex(-1);
        env.reset();
    }

    // The main window shown and logged on as demo, with the PDF printer as receipt printer.
    void LogOn(bool tillRoll)
    {
        window = std::make_unique<TF_PellamarMain>();
        F_PellamarMain = window.get();
        ChooseReceiptPrinter(TermRegistry, tillRoll);
        window->show();
        LogOnThroughWindow(*window);
        ASSERT_TRUE(window->LoggedIn);
        recorder.Clear();
    }

    static void ClickBox(QWidget *box) { ClickThroughWindow(box, QPoint(6, box->height() / 2)); }

    // What the operator ticks on line `line` of the league: outcomes in order, 'H' 'D' 'A'.
    // The first goes through its box; the line then locks its other boxes, so a further
    // home or away pick goes through its odds label, as on the screen.
    struct Pick
    {
        int line;
        QString outcomes;
    };
    using Picks = QList<Pick>;
    static Picks ThreeHomeWins() { return {{0, "H"}, {1, "H"}, {2, "H"}}; }

    static void Tick(const Picks &picks)
    {
        for (const Pick &p : picks) {
            FootballFixtureSelection *line = F_SelectFixtures->Fixtures->Line(p.line);
            for (int i = 0; i < p.outcomes.size(); ++i) {
                const QChar o = p.outcomes[i];
                if (i == 0)
                    ClickBox(o == 'H' ? line->cbHome : o == 'D' ? line->cbDraw : line->cbAway);
                else
                    ClickThroughWindow(o == 'H' ? line->labHomeOdds : line->labAwayOdds);
            }
        }
    }

    static Steps::Step LeagueStep(const QString &name)
    {
        return {"league list",
                [] {
                    return F_SelectFixtures && F_SelectFixtures->LeagueGridFilled
                        && F_SelectFixtures->Fixtures;
                },
                [name] {
                    TScrollGrid *grid = F_SelectFixtures->LeagueGrid;
                    for (int i = 0; i < grid->RowCount(); ++i)
                        if (grid->Row(i)->Cells.value(0) && grid->Row(i)->Cells[0]->text() == name)
                            ClickThroughWindow(grid->Row(i));
                }};
    }

    // Enter Bet on the main window, the test's league, the picks, the stake, Enter Bet, the
    // receipt dialog answered by onReceipt (not at all when it is empty), Close. shown
    // gets what the screen showed over the stake before Enter Bet.
    void PlaceBet(std::function<void(TF_SelectReceiptType *)> onReceipt,
                  const Picks &picks = ThreeHomeWins(), const QString &stake = "10",
                  QString *shown = nullptr)
    {
        auto screen = [] { return F_SelectFixtures; };
        Steps steps({
            LeagueStep(league.name),
            {"fixtures of the league", [&] { return screen()->FixtureCount >= 3; },
             [&] { Tick(picks); }},
            {"stake entry", [&] { return screen()->edTotalStake->isEnabled(); },
             [&] {
                 screen()->edTotalStake->setFocus();
                 QTest::keyClicks(screen()->edTotalStake, stake);
             }},
            {"Enter Bet enabled", [&] { return screen()->EnterBetButton->isEnabled(); },
             [&] {
                 if (shown)
                     *shown = screen()->labStakeSplit->text();
                 if (onReceipt)
                     OnDialog<TF_SelectReceiptType>(onReceipt);
                 ClickThroughWindow(screen()->EnterBetButton->CaptionLabel());
             }},
            // after any attempt that passed the limits: placed, refused or unconfirmed
            {"screen cleared",
             [&] {
                 return screen()->Coupon->EntryCount == 0 && !screen()->edTotalStake->isEnabled();
             },
             [&] { ClickThroughWindow(screen()->CloseButton->CaptionLabel()); }},
        });
        ClickThroughWindow(window->tbEnterBet->CaptionLabel());
        EXPECT_TRUE(steps.Done()) << "stalled at: " << steps.Stalled().toStdString();
    }

    // The parameter list of the last place-bet request, as the server deciphered it.
    QStringList SentBet() const
    {
        return QString::fromUtf8(server->LastPlainBody(QString::fromLatin1(ProcKey::KPXPLACE)))
            .split(QStringLiteral("\r\n"));
    }

    static void ChoosePrint(TF_SelectReceiptType *d)
    {
        d->SetItemIndex(TF_SelectReceiptType::PrintItem);
        ClickThroughWindow(d->btnOk);
    }

    BettingStore Store() const { return BettingStore(server->Store()); }
    QList<BettingStore::Bet> Bets() const
    {
        QList<BettingStore::Bet> out;
        for (int id = 1; id < 50; ++id)
            if (auto bet = Store().FindBet(id))
                out << *bet;
        return out;
    }

    Messages::Recorder recorder;
    Dialogs::Answers answers;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    std::unique_ptr<TF_PellamarMain> window;
    BettingStore::League league;
    QList<BettingStore::Fixture> fixtures;
};

// The figures of a bet agree everywhere: the total shown before Enter Bet, MM and MS, the
// amount the server took, and the receipt's stake and potential win, worked out by hand
// from the league's prices (Ashby - Brook 1.40 4.00 5.50, Calder - Dene 2.50 3.00 6.00,
// Esk - Fal 3.75 3.25 4.00).
TEST_F(BetEndToEnd, PrintedReceiptsCarryTheFiguresOfTheBet)
{
    struct Case
    {
        const char *name;
        bool tillRoll;
        Picks picks;
        QString split; // shown over the stake before Enter Bet
        QString mm, ms;
        qint64 takenCents;
        QStringList receipt; // in this order
    };
    const QList<Case> cases = {
        // one line: 10 x 1.40 x 2.50 x 3.75 = 131.25
        {"three home wins, till roll",
         true,
         ThreeHomeWins(),
         "",
         "3;10.00",
         "10.00",
         1000,
         {"^Bets\\s{2,}3 @ 10\\.00$", "^Lines\\s{2,}1$", "^Counter Cup$",
          "^  Ashby - Brook\\s{2,}1 1\\.40$", "^  Calder - Dene\\s{2,}1 2\\.50$",
          "^  Esk - Fal\\s{2,}1 3\\.75$", "^Potential Win\\s{2,}EUR\\s+131\\.25$",
          "^Stake\\s{2,}EUR\\s+10\\.00$"}},
        {"three home wins, sheet",
         false,
         ThreeHomeWins(),
         "",
         "3;10.00",
         "10.00",
         1000,
         {"^\\s*Bets\\s+3 @ 10\\.00$", "^\\s*Lines\\s+1$", "^\\s*Counter Cup$",
          "^\\s*Ashby - Brook\\s+1\\s+1\\.40$", "^\\s*Potential Win\\s+131\\.25$",
          "^\\s*Stake\\s+10\\.00$"}},
        // two lines of 5.00; the best one pays 5.00 x 5.50 x 2.50 x 3.75 = 257.8125
        {"home and away on one match",
         true,
         {{0, "HA"}, {1, "H"}, {2, "H"}},
         "2 lines x 5.00 = 10.00",
         "3;5.00",
         "10.00",
         1000,
         {"^Bets\\s{2,}Combination$", "^Lines\\s{2,}2$", "^Counter Cup$", "^  Ashby - Brook$",
          "^  1 1\\.40$", "^  2 5\\.50$", "^  Calder - Dene\\s{2,}1 2\\.50$",
          "^Potential Win\\s{2,}EUR\\s+257\\.81$", "^Stake\\s{2,}EUR\\s+10\\.00$"}},
        // 1000 / 3 = 333 cents a line: 3 x 3.33 = 9.99 taken; best 3.33 x 6.00 = 19.98
        {"home, draw and away: 10 over 3 lines",
         true,
         {{1, "DHA"}},
         "3 lines x 3.33 = 9.99",
         "1;3.33",
         "9.99",
         999,
         {"^Bets\\s{2,}Combination$", "^Lines\\s{2,}3$", "^  Calder - Dene$", "^  X 3\\.00$",
          "^  1 2\\.50$", "^  2 6\\.00$", "^Potential Win\\s{2,}EUR\\s+19\\.98$",
          "^Stake\\s{2,}EUR\\s+9\\.99$"}},
        // 1000 / 6 = 166 cents a line: 6 x 1.66 = 9.96; best 1.66 x 5.50 x 6.00 = 54.78
        {"two outcomes and three: 10 over 6 lines",
         true,
         {{0, "HA"}, {1, "DHA"}},
         "6 lines x 1.66 = 9.96",
         "2;1.66",
         "9.96",
         996,
         {"^Lines\\s{2,}6$", "^  Ashby - Brook$", "^  Calder - Dene$",
          "^Potential Win\\s{2,}EUR\\s+54\\.78$", "^Stake\\s{2,}EUR\\s+9\\.96$"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (window) {
            window.reset();
            recorder.Clear();
        }
        LogOn(c.tillRoll);
        const QString before = Printer()->LastDocumentPath();
        const int placedBefore = Store().PlacedBetCount();
        QString split;
        PlaceBet(ChoosePrint, c.picks, "10", &split);
        EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
        EXPECT_EQ(split, c.split);

        const QStringList sent = SentBet();
        EXPECT_TRUE(sent.contains("MM=" + c.mm)) << sent.join('|').toStdString();
        EXPECT_TRUE(sent.contains("MS=" + c.ms)) << sent.join('|').toStdString();
        ASSERT_EQ(Store().PlacedBetCount(), placedBefore + 1);
        const BettingStore::Bet bet = Bets().last();
        EXPECT_TRUE(bet.confirmed);
        EXPECT_EQ(bet.totalCents, c.takenCents);
        EXPECT_EQ(bet.stakeText, c.mm);
        int selections = 0;
        for (const Pick &p : c.picks)
            selections += int(p.outcomes.size());
        EXPECT_EQ(Store().BetLegs(bet.id).size(), selections);

        const QString file = Printer()->LastDocumentPath();
        ASSERT_NE(file, before);
        const QStringList lines = TextLines(PdfText(file));
        QStringList expected {QStringLiteral("Receipt No\\.\\s+%1$").arg(bet.receipt)};
        ExpectInOrder(lines, expected + c.receipt);
    }
}

TEST_F(BetEndToEnd, LogOnAndBetOverHttpsWithTheShopsOwnCertificate)
{
    // the same database served over https; the terminal trusts the certificate made for
    // this test through TLS_CA_FILE of URLCFG.TXT, with verification on
    ASSERT_TRUE(env->StartServer(server, true));
    ASSERT_TRUE(server->BaseUrl().startsWith(QLatin1String("https://127.0.0.1:")));
    LogOn(true);
    const int placedBefore = Store().PlacedBetCount();
    PlaceBet(ChoosePrint);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Store().PlacedBetCount(), placedBefore + 1);
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXUBPLACE)), 1);
}

TEST_F(BetEndToEnd, SmsReceiptReachesTheServer)
{
    LogOn(true);
    const QString before = Printer()->LastDocumentPath();
    PlaceBet([](TF_SelectReceiptType *d) {
        d->SetItemIndex(TF_SelectReceiptType::SmsItem);
        QTest::keyClicks(d->edMobNum, "871234567");
        ClickThroughWindow(d->btnOk);
    });
    ASSERT_EQ(Store().PlacedBetCount(), 1);
    const BettingStore::Bet bet = Bets().last();
    const auto sms = Store().SmsReceipts();
    ASSERT_EQ(sms.size(), 1);
    EXPECT_EQ(sms[0].betId, bet.id);
    EXPECT_EQ(sms[0].telephone, "353871234567");
    EXPECT_TRUE(sms[0].text.contains(bet.receipt)) << sms[0].text.toStdString();
    EXPECT_EQ(recorder.Texts(), QStringList {AppTexts->GetText(338)});
    EXPECT_EQ(Printer()->LastDocumentPath(), before);
}

// The server refuses the stake (its limit was lowered after the terminal read the text
// table): its message is shown, nothing is printed, nothing is stored.
TEST_F(BetEndToEnd, RefusedBetShowsTheServersMessage)
{
    LogOn(true);
    server->Store().SetText(1, 192, QStringLiteral("5"));
    const QString before = Printer()->LastDocumentPath();
    PlaceBet({});
    ASSERT_EQ(recorder.Texts().size(), 1) << recorder.Texts().join('|').toStdString();
    EXPECT_TRUE(server->LastBody(QString::fromLatin1(ProcKey::KPXPLACE)).size() > 0);
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXUBPLACE)), 0);
    EXPECT_FALSE(recorder.Texts()[0].isEmpty());
    EXPECT_EQ(Store().StoredBetCount(), 0);
    EXPECT_EQ(Printer()->LastDocumentPath(), before);
}

// The confirmation fails after the server took the bet: the operator is told the bet was
// not confirmed and no receipt was printed; the server does not count the bet.
TEST_F(BetEndToEnd, FailedConfirmationIsToldAndNotCounted)
{
    ServerFault http;
    http.kind = ServerFault::HttpError;
    http.httpStatus = 503;
    ServerFault drop;
    drop.kind = ServerFault::Drop;
    struct Case
    {
        const char *name;
        const char *proc;
        ServerFault fault;
    };
    const Case cases[] = {
        {"HTTP error", ProcKey::KPXUBPLACE, http},
        {"dropped connection", ProcKey::KPXUBPLACE, drop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (window) {
            window.reset();
            recorder.Clear();
        }
        server->ClearFaults();
        LogOn(true);
        server->SetFault(QString::fromLatin1(c.proc), c.fault);
        const QString before = Printer()->LastDocumentPath();
        const int stored = Store().StoredBetCount();
        PlaceBet({});
        server->ClearFaults();
        const QString shown = recorder.Texts().join('|');
        EXPECT_TRUE(shown.contains("The bet was not confirmed")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("No receipt was printed")) << shown.toStdString();
        EXPECT_EQ(Store().StoredBetCount(), stored + 1);
        EXPECT_EQ(Store().PlacedBetCount(), 0);
        EXPECT_EQ(Printer()->LastDocumentPath(), before);
    }
}

// A bet the server never took (no reply, a cut reply, a reply without the next token):
// the operator is told that it was not placed and that a new logon is needed, the logon
// opens over the betting screen with the user name filled in, and the coupon and stake
// are still there to be sent again. The server ends up with exactly one placed bet.
TEST_F(BetEndToEnd, BetNotTakenIsKeptAndSentAgainAfterALogon)
{
    ServerFault http;
    http.kind = ServerFault::HttpError;
    http.httpStatus = 503;
    ServerFault drop;
    drop.kind = ServerFault::Drop;
    ServerFault truncated;
    truncated.kind = ServerFault::Truncated;
    ServerFault noToken;
    noToken.kind = ServerFault::RemoveKeys;
    noToken.removeKeys = QStringList {"DATA2"};
    const struct
    {
        const char *name;
        ServerFault fault;
    } cases[] = {
        {"HTTP error, never received", http},
        {"dropped connection", drop},
        {"truncated reply", truncated},
        {"reply without the next token", noToken},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (window) {
            window.reset();
            recorder.Clear();
        }
        server->ClearFaults();
        LogOn(true);
        server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), c.fault);
        const int placedBefore = Store().PlacedBetCount();
        const int sentBefore = server->RequestCount(QString::fromLatin1(ProcKey::KPXPLACE));
        const QString pdfBefore = Printer()->LastDocumentPath();
        QString logonName;
        bool keptAtLogon = false;
        auto screen = [] { return F_SelectFixtures; };
        Steps steps({
            LeagueStep(league.name),
            {"fixtures of the league", [&] { return screen()->FixtureCount >= 3; },
             [&] { Tick(ThreeHomeWins()); }},
            {"stake entry", [&] { return screen()->edTotalStake->isEnabled(); },
             [&] {
                 screen()->edTotalStake->setFocus();
                 QTest::keyClicks(screen()->edTotalStake, "10");
             }},
            {"Enter Bet enabled", [&] { return screen()->EnterBetButton->isEnabled(); },
             [&] {
                 OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
                     logonName = d->edUserName->text();
                     keptAtLogon = screen()->Coupon->EntryCount == 3;
                     server->ClearFaults();
                     d->edPassw->setText(QStringLiteral("demo"));
                     QTest::mouseClick(d->LogonButton->CaptionLabel(), Qt::LeftButton);
                 });
                 ClickThroughWindow(screen()->EnterBetButton->CaptionLabel());
             }},
            {"logged on again, coupon and stake kept",
             [&] { return !logonName.isEmpty() && !F_LogonVal && !F_GetWebData->SessionLost; },
             [&] {
                 EXPECT_EQ(screen()->Coupon->EntryCount, 3u);
                 EXPECT_EQ(screen()->edTotalStake->text(), "10");
                 EXPECT_TRUE(screen()->EnterBetButton->isEnabled());
                 OnDialog<TF_SelectReceiptType>(ChoosePrint);
                 ClickThroughWindow(screen()->EnterBetButton->CaptionLabel());
             }},
            {"placed and cleared", [&] { return screen()->Coupon->EntryCount == 0; },
             [&] { ClickThroughWindow(screen()->CloseButton->CaptionLabel()); }},
        });
        ClickThroughWindow(window->tbEnterBet->CaptionLabel());
        EXPECT_TRUE(steps.Done()) << "stalled at: " << steps.Stalled().toStdString();

        EXPECT_EQ(logonName, "demo");
        EXPECT_TRUE(keptAtLogon);
        const QString shown = recorder.Texts().join('|');
        EXPECT_TRUE(shown.contains("The bet was not placed")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("press Enter Bet to send the bet again")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("a new logon is needed")) << shown.toStdString();
        // sent again by the operator (the network layer itself may repeat a request whose
        // connection was dropped before any reply)
        EXPECT_GE(server->RequestCount(QString::fromLatin1(ProcKey::KPXPLACE)), sentBefore + 2);
        EXPECT_EQ(Store().PlacedBetCount(), placedBefore + 1);
        EXPECT_NE(Printer()->LastDocumentPath(), pdfBefore);
    }
}

} // namespace
