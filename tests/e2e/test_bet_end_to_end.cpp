// A bet from the operator's side: the main window against the reference server, log on,
// Enter Bet, three fixtures of a league, a stake of 10, Enter Bet, and the receipt printed
// or sent by SMS; then what the server stored and what the printer wrote.
#include "ModalHelpers.h"
#include "ShellHelpers.h"
#include "TestEnv.h"
#include "betting/Coupon.h"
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

        BettingStore store(server->Store());
        for (const BettingStore::League &l : store.Leagues()) {
            if (l.betType != 1)
                continue;
            const QList<BettingStore::Fixture> all = store.Fixtures(l.id);
            if (all.size() >= 3 && all[0].minAccumulator <= 3 && all[1].minAccumulator <= 3
                && all[2].minAccumulator <= 3) {
                league = l;
                fixtures = all.mid(0, 3);
                break;
            }
        }
        ASSERT_EQ(fixtures.size(), 3);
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

    // Enter Bet on the main window, a league, its first three home wins, stake 10, Enter
    // Bet, the receipt dialog answered by onReceipt (not at all when it is empty), Close.
    void PlaceBet(std::function<void(TF_SelectReceiptType *)> onReceipt)
    {
        auto screen = [] { return F_SelectFixtures; };
        Steps steps({
            {"league list",
             [&] { return screen() && screen()->LeagueGridFilled && screen()->Fixtures; },
             [&] {
                 TScrollGrid *grid = screen()->LeagueGrid;
                 for (int i = 0; i < grid->RowCount(); ++i)
                     if (grid->Row(i)->Cells.value(0)
                         && grid->Row(i)->Cells[0]->text() == league.name)
                         ClickThroughWindow(grid->Row(i));
             }},
            {"fixtures of the league", [&] { return screen()->FixtureCount >= 3; },
             [&] {
                 for (int i = 0; i < 3; ++i)
                     ClickBox(screen()->Fixtures->Line(i)->cbHome);
             }},
            {"stake entry", [&] { return screen()->edTotalStake->isEnabled(); },
             [&] {
                 screen()->edTotalStake->setFocus();
                 QTest::keyClicks(screen()->edTotalStake, "10");
             }},
            {"Enter Bet enabled", [&] { return screen()->EnterBetButton->isEnabled(); },
             [&] {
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

TEST_F(BetEndToEnd, ThreeFixturesStakeTenPrintedReceipt)
{
    struct Case
    {
        const char *name;
        bool tillRoll;
        QString stakeLinesPattern;
    };
    const Case cases[] = {
        {"till roll", true, "^Bets\\s{2,}3 @ 10\\.00$"},
        {"sheet", false, "^\\s*Bets\\s+3 @ 10\\.00$"},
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
        PlaceBet(ChoosePrint);
        EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();

        ASSERT_EQ(Store().PlacedBetCount(), placedBefore + 1);
        const BettingStore::Bet bet = Bets().last();
        EXPECT_TRUE(bet.confirmed);
        EXPECT_EQ(bet.totalCents, 1000);
        const QList<BettingStore::Leg> legs = Store().BetLegs(bet.id);
        ASSERT_EQ(legs.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(legs[i].outcomeId, fixtures[i].outcomes[0].id);

        const QString file = Printer()->LastDocumentPath();
        ASSERT_NE(file, before);
        const QStringList lines = TextLines(PdfText(file));
        const QString all = lines.join('\n');
        EXPECT_GE(FindLine(lines, QStringLiteral("Receipt No\\.\\s+%1$").arg(bet.receipt)), 0)
            << all.toStdString();
        EXPECT_GE(FindLine(lines, c.stakeLinesPattern), 0) << all.toStdString();
        for (const BettingStore::Fixture &f : fixtures)
            EXPECT_GE(FindLine(lines,
                               QRegularExpression::escape(f.home) + "\\s+-\\s+"
                                   + QRegularExpression::escape(f.away)),
                      0)
                << f.Name().toStdString() << "\n"
                << all.toStdString();
        EXPECT_GE(FindLine(lines, "Potential Win\\s+(EUR)?\\s*\\d+\\.\\d\\d$"), 0)
            << all.toStdString();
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
    ServerFault noToken; // a stale token: the server refuses with an ERRCODE
    noToken.kind = ServerFault::RemoveKeys;
    noToken.removeKeys = QStringList {"DATA2"};
    struct Case
    {
        const char *name;
        const char *proc;
        ServerFault fault;
    };
    const Case cases[] = {
        {"HTTP error", ProcKey::KPXUBPLACE, http},
        {"refused", ProcKey::KPXPLACE, noToken},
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

} // namespace
