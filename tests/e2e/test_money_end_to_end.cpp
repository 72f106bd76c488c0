// Money at the counter from the operator's side: the main window against the reference
// server. A bet placed and settled as won, paid out by a scanned receipt number, once; an
// account opened and a first deposit of 20 with its printed receipt; client payouts by code
// and forced; the failures that must never leave the operator guessing about cash; and a
// day's bets, deposit and payouts against the terminal report's figures.
#include "Barcodes.h"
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
#include "money/ACPayout.h"
#include "money/EnterDeposit.h"
#include "money/OpenClientAC.h"
#include "money/PayoutWin.h"
#include "money/SelectReceiptType.h"
#include "reports/GetACReport.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "server/BettingStore.h"
#include "server/MoneyStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/PellamarMain.h"

#include <QDateEdit>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

void Press(TTerminalButton *b)
{
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    ClickThroughWindow(b->CaptionLabel());
}

class MoneyEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        Printer()->SetSimulatedPrinters({});
        Printer()->SetPrinterIndex(-1);
        ASSERT_TRUE(env->StartServer(server));
        MoneyStore(server->Store()).SeedDemo();

        // two fixtures of tomorrow with known prices: the home sides at 3.00 and 2.25
        BettingStore store(server->Store());
        const int league = store.AddLeague(QStringLiteral("Counter Cup"), 1);
        const QDateTime kickOff = QDateTime::currentDateTimeUtc().addDays(1);
        const QList<QList<QPair<int, int>>> prices = {{{2, 1}, {5, 2}, {3, 1}},
                                                      {{5, 4}, {2, 1}, {2, 1}}};
        const char *names[][2] = {{"Ardmore", "Bantry"}, {"Clonmel", "Dingle"}};
        for (int i = 0; i < 2; ++i) {
            BettingStore::Fixture f;
            f.leagueId = league;
            f.home = QString::fromLatin1(names[i][0]);
            f.away = QString::fromLatin1(names[i][1]);
            f.kickOff = kickOff.addSecs(i * 900);
            f.competitorCount = 3;
            f.minAccumulator = 1;
            fixtureIds << store.AddFixture(f, prices[i]);
        }
    }

    void TearDown() override
    {
        window.reset();
        server.reset();
        Printer()->SetPrinterIndex(-1);
        env.reset();
    }

    void LogOn(bool tillRoll = true)
    {
        window = std::make_unique<TF_PellamarMain>();
        F_PellamarMain = window.get();
        ChooseReceiptPrinter(TermRegistry, tillRoll);
        window->show();
        LogOnThroughWindow(*window);
        ASSERT_TRUE(window->LoggedIn);
        recorder.Clear();
    }

    // An admin switch of the server, as a test driver calls it over HTTP.
    QString Admin(const QString &command)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply
            = manager.get(QNetworkRequest(QUrl(server->BaseUrl() + QStringLiteral("__admin/") + command)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QString body = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        return body;
    }
    static QString Value(const QString &lines, const QString &name)
    {
        for (const QString &line : lines.split(QStringLiteral("\r\n")))
            if (line.startsWith(name + QLatin1Char('=')))
                return line.mid(name.size() + 1);
        return QString();
    }

    // Enter Bet: the two home sides of the Counter Cup, stake 10, printed receipt.
    void PlaceDouble() { PlaceCoupon({{0, 0}, {1, 0}}, QStringLiteral("10")); }

    // Enter Bet: picks as (fixture line, box: 0 home, 1 draw, 2 away) of the Counter Cup,
    // the total stake typed as an operator does, printed receipt.
    void PlaceCoupon(const QList<QPair<int, int>> &picks, const QString &stake)
    {
        bool done = false;
        WhenReady<TF_SelectFixtures>(
            [](TF_SelectFixtures *s) { return s->LeagueGridFilled && s->Fixtures; },
            [&](TF_SelectFixtures *s) {
                for (int i = 0; i < s->LeagueGrid->RowCount(); ++i)
                    if (s->LeagueGrid->Row(i)->Cells.value(0)
                        && s->LeagueGrid->Row(i)->Cells[0]->text() == "Counter Cup")
                        ClickThroughWindow(s->LeagueGrid->Row(i));
                if (!WaitFor([s] { return s->FixtureCount >= 2; }))
                    return s->reject();
                for (const auto &[line, box] : picks) {
                    QWidget *b = s->Fixtures->Line(line)->Boxes()[box];
                    ClickThroughWindow(b, QPoint(6, b->height() / 2));
                }
                s->edTotalStake->setFocus();
                QTest::keyClicks(s->edTotalStake, stake);
                OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *d) {
                    d->SetItemIndex(TF_SelectReceiptType::PrintItem);
                    ClickThroughWindow(d->btnOk);
                });
                ClickThroughWindow(s->EnterBetButton->CaptionLabel());
                done = WaitFor([s] { return s->Coupon->EntryCount == 0; });
                ClickThroughWindow(s->CloseButton->CaptionLabel());
            });
        ClickThroughWindow(window->tbEnterBet->CaptionLabel());
        ASSERT_TRUE(done);
    }

    qint64 Scalar(const QString &sql, const QVariantList &args = {}) const
    {
        QSqlQuery q(server->Database());
        q.prepare(sql);
        for (const QVariant &a : args)
            q.addBindValue(a);
        if (!q.exec() || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }
    qint64 Balance(const QString &mobile) const
    {
        const auto account = MoneyStore(server->Store()).FindAccountByMobile(mobile);
        return account ? account->balanceCents : -1;
    }

    // Opens the client payout screen and looks rcode up; act() then works on the screen.
    void ClientPayout(const QString &rcode, std::function<void(TF_ACPayout *)> act)
    {
        bool ran = false;
        OnDialog<TF_ACPayout>([&](TF_ACPayout *d) {
            QTest::keyClicks(d->edReqCode, rcode.toLower());
            Press(d->tbReqCode);
            act(d);
            ran = true;
            if (d->isVisible())
                Press(d->tbClose);
        });
        Press(window->tbACPayout);
        EXPECT_TRUE(ran);
    }

    Messages::Recorder recorder;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    std::unique_ptr<TF_PellamarMain> window;
    QList<int> fixtureIds;
};

TEST_F(MoneyEndToEnd, WinningBetPaidOnceByItsScannedReceipt)
{
    LogOn(true);
    const QString before = Printer()->LastDocumentPath();
    PlaceDouble();
    const QString receipt = QString::number(
        Scalar("SELECT receipt FROM bets WHERE confirmed = 1 ORDER BY bet_id DESC LIMIT 1"));
    ASSERT_EQ(receipt.size(), 8);
    // the printed receipt scans as its number
    const QString file = Printer()->LastDocumentPath();
    ASSERT_NE(file, before);
    EXPECT_EQ(BarcodesInPdf(file), QStringList {receipt});

    // not settled yet: nothing to pay
    OnDialog<TF_PayoutWin>([&](TF_PayoutWin *d) {
        QTest::keyClicks(d->edReceiptNo, receipt);
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        EXPECT_FALSE(d->tbOk->isEnabled());
        Press(d->tbCancel);
    });
    Press(window->tbWin);
    EXPECT_EQ(recorder.Texts(), QStringList {Text(216)});

    for (int id : fixtureIds)
        EXPECT_TRUE(Admin(QStringLiteral("settle?fixid=%1&ht=1-0&ft=2-1").arg(id)).contains("FT=2-1"));

    // 10.00 on the double at 3.00 and 2.25: 10 x 3.00 x 2.25 = 67.50
    recorder.Clear();
    QString amount, afterPayout;
    OnDialog<TF_PayoutWin>([&](TF_PayoutWin *d) {
        QTest::keyClicks(d->edReceiptNo, receipt);
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        amount = d->edAmount->text();
        Press(d->tbOk);
        afterPayout = d->edReceiptNo->text();
        // the same slip again
        QTest::keyClicks(d->edReceiptNo, receipt);
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        EXPECT_FALSE(d->tbOk->isEnabled());
        Press(d->tbCancel);
    });
    Press(window->tbWin);
    EXPECT_EQ(amount, "67.50");
    EXPECT_TRUE(afterPayout.isEmpty());
    EXPECT_EQ(recorder.Texts(), (QStringList {Text(217), Text(216)}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM win_payouts"), 1);
    EXPECT_EQ(Scalar("SELECT amount_cents FROM win_payouts"), 6750);
    EXPECT_EQ(F_PayoutWin, nullptr); // freed when it closed
}

TEST_F(MoneyEndToEnd, AccountOpenedAndAFirstDepositOfTwenty)
{
    for (const bool tillRoll : {true, false}) {
        SCOPED_TRACE(tillRoll);
        const QString mobile = tillRoll ? "861234567" : "861234568";
        LogOn(tillRoll);
        const QString before = Printer()->LastDocumentPath();
        int receiptNo = 0;
        QString usedCode;
        OnDialog<TF_OpenClientAC>([&](TF_OpenClientAC *d) {
            usedCode = d->edIntTelCode->text();
            QTest::keyClicks(d->edMobNum, mobile);
            QTest::keyClicks(d->edUserName, tillRoll ? "ann.marlowe" : "bob.marlowe");
            OnDialog<TF_EnterDeposit>([&](TF_EnterDeposit *dep) {
                EXPECT_EQ(dep->edMobNum->text(), mobile);
                QTest::keyClicks(dep->edAmount, "20");
                OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *r) {
                    r->SetItemIndex(TF_SelectReceiptType::PrintItem);
                    ClickThroughWindow(r->btnOk);
                });
                Press(dep->tbOk);
                receiptNo = dep->ReceiptNo;
                Press(dep->tbClose);
            });
            Press(d->tbOk);
        });
        Press(window->tbNewAC);
        EXPECT_EQ(recorder.Texts(), QStringList {Text(246)});
        EXPECT_EQ(Balance(usedCode + mobile), 2000);
        const QString file = Printer()->LastDocumentPath();
        ASSERT_NE(file, before);
        const QStringList lines = TextLines(PdfText(file));
        EXPECT_NE(FindLine(lines, QStringLiteral("Mobile Number:\\s+%1-%2").arg(usedCode, mobile)), -1)
            << lines.join('\n').toStdString();
        EXPECT_NE(FindLine(lines, "EUR\\s+20\\.00"), -1) << lines.join('\n').toStdString();
        EXPECT_EQ(BarcodesInPdf(file), QStringList {QString::number(receiptNo)});
        window.reset();
    }
}

TEST_F(MoneyEndToEnd, ClientPayoutByCodeAndForced)
{
    LogOn();
    const QString demoMobile = "353871234567";
    ASSERT_EQ(Balance(demoMobile), 15000);
    const QString request = Admin("payoutrequest?user=demo.client&amount=30.00&charge=1.00");
    const QString rcode = Value(request, "RCODE"), receiptCode = Value(request, "RECEIPTCODE");
    ASSERT_EQ(rcode.size(), 8) << request.toStdString();

    ClientPayout(rcode, [&](TF_ACPayout *d) {
        EXPECT_EQ(d->labAmount->text(), "EUR 30.00");
        EXPECT_EQ(d->labCharge->text(), "EUR 1.00");
        EXPECT_EQ(d->labTotal->text(), "EUR 29.00");
        QTest::keyClicks(d->edReceiptCode, receiptCode);
        Press(d->tbReceiptCode);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(recorder.Texts(), QStringList {Text(281)});
    EXPECT_EQ(Balance(demoMobile), 12000);

    // completed: a second lookup says so and pays nothing
    recorder.Clear();
    ClientPayout(rcode, [](TF_ACPayout *d) { EXPECT_FALSE(d->edReceiptCode->isEnabled()); });
    EXPECT_EQ(recorder.Texts(), QStringList {"Payout has already been completed."});

    // forced, without the client's code
    const QString forced = Value(Admin("payoutrequest?user=demo.client&amount=25.00"), "RCODE");
    recorder.Clear();
    ClientPayout(forced, [&](TF_ACPayout *d) {
        QTest::keyClicks(d->memForce, "Phone lost & code gone");
        OnDialog<TF_ForcePayout>([](TF_ForcePayout *f) { Press(f->tbOk); });
        Press(d->tbForce);
    });
    EXPECT_EQ(recorder.Texts(), QStringList {Text(281)});
    EXPECT_EQ(Balance(demoMobile), 9500);
    EXPECT_EQ(Scalar("SELECT status FROM payout_requests WHERE rcode = ?", {forced}), 21);
    EXPECT_EQ(Scalar("SELECT forced FROM payout_requests WHERE rcode = ?", {forced}), 1);
    QSqlQuery q(server->Database());
    q.prepare("SELECT reason FROM payout_requests WHERE rcode = ?");
    q.addBindValue(forced);
    ASSERT_TRUE(q.exec() && q.next());
    // the '&' did not cut the reason short (blanks travel as '+', form-encoded)
    EXPECT_EQ(q.value(0).toString().replace('+', ' '), "Phone lost & code gone");
}

TEST_F(MoneyEndToEnd, LostRepliesAndRefusalsSayWhatHappenedToTheMoney)
{
    LogOn();
    F_GetWebData->SetExchangeTimeout(1500);
    const QStringList demo = MoneyStore(server->Store()).DemoInfo();
    auto demoValue = [&](const char *name) {
        for (const QString &l : demo)
            if (l.startsWith(QLatin1String(name) + QLatin1Char('=')))
                return l.section('=', 1);
        return QString();
    };
    ServerFault late;
    late.kind = ServerFault::Delay;
    late.delayMs = 3000;

    // the payout recorded by the server, its reply lost: look it up again before paying
    const QString winning = demoValue("DEMO_WIN_RECEIPT");
    ASSERT_FALSE(winning.isEmpty());
    server->SetFault(QString::fromLatin1(ProcKey::KPXINSPAY), late);
    OnDialog<TF_PayoutWin>([&](TF_PayoutWin *d) {
        QTest::keyClicks(d->edReceiptNo, winning);
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        EXPECT_EQ(d->edAmount->text(), "48.75");
        Press(d->tbOk);
        QTest::qWait(2000); // the late reply arrives and is dropped
        // the lost reply took the session's sequence with it: the server refuses
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        EXPECT_FALSE(d->tbOk->isEnabled());
        Press(d->tbCancel);
    });
    Press(window->tbWin);
    server->ClearFaults();
    QStringList texts = recorder.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].contains("was not recorded") && texts[0].contains("Hand over no cash")
                && texts[0].contains("look the receipt up again"))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith("The receipt was not looked up (")
                && texts[1].contains("Log on again"))
        << texts[1].toStdString();
    // after a new logon the lookup shows the true state: paid
    LogOnThroughWindow(*window);
    F_GetWebData->SetExchangeTimeout(1500);
    recorder.Clear();
    OnDialog<TF_PayoutWin>([&](TF_PayoutWin *d) {
        QTest::keyClicks(d->edReceiptNo, winning);
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        EXPECT_FALSE(d->tbOk->isEnabled());
        Press(d->tbCancel);
    });
    Press(window->tbWin);
    EXPECT_EQ(recorder.Texts(), QStringList {Text(216)});
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM win_payouts"), 1);

    // an e-mail address with '&' reaches the server whole
    recorder.Clear();
    OnDialog<TF_OpenClientAC>([&](TF_OpenClientAC *d) {
        QTest::keyClicks(d->edEmail, "ann&co@example.ie");
        // the name taken from the address ("ann&co") is no user name: replaced
        EXPECT_EQ(d->edUserName->text(), "ann&co");
        d->edUserName->setText("annco");
        OnDialog<TF_EnterDeposit>([](TF_EnterDeposit *dep) { Press(dep->tbClose); });
        Press(d->tbOk);
    });
    Press(window->tbNewAC);
    EXPECT_EQ(recorder.Texts(), QStringList {Text(246)}) << recorder.Texts().join('|').toStdString();
    const auto account = MoneyStore(server->Store()).FindAccountByEmail("ann&co@example.ie");
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->userName, "annco");

    // no answer to the account opening
    ServerFault drop;
    drop.kind = ServerFault::Drop;
    server->SetFault(QString::fromLatin1(ProcKey::KPXOPENAC), drop);
    recorder.Clear();
    OnDialog<TF_OpenClientAC>([&](TF_OpenClientAC *d) {
        QTest::keyClicks(d->edMobNum, "861112223");
        Press(d->tbOk);
        EXPECT_TRUE(d->isVisible());
        Press(d->tbClose);
    });
    Press(window->tbNewAC);
    server->ClearFaults();
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].startsWith("The client account was not opened: no answer"));

    // a deposit by an unknown number is refused, and one that gets no answer is not taken;
    // both offer an account (declined here)
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost);
        if (lost)
            server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), drop);
        recorder.Clear();
        recorder.SetNextAnswer(false);
        OnDialog<TF_EnterDeposit>([&](TF_EnterDeposit *d) {
            QTest::keyClicks(d->edMobNum, "869998887");
            QTest::keyClicks(d->edAmount, "20");
            Press(d->tbOk);
            Press(d->tbClose);
        });
        Press(window->tbDeposit);
        server->ClearFaults();
        texts = recorder.Texts();
        ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
        EXPECT_TRUE(texts[0].startsWith("No deposit was taken: ")) << texts[0].toStdString();
        EXPECT_EQ(texts[1], Text(258) + ", " + Text(259));
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM deposits WHERE confirmed = 1"), 0);

    // a client payout completed by the server, its reply lost
    const QString rcode = demoValue("DEMO_RCODE");
    const QString receiptCode = demoValue("DEMO_RECEIPTCODE");
    const qint64 balance = Balance("353871234567");
    server->SetFault(QString::fromLatin1(ProcKey::KPXEFFECTPAYOUT), late);
    recorder.Clear();
    ClientPayout(rcode, [&](TF_ACPayout *d) {
        QTest::keyClicks(d->edReceiptCode, receiptCode);
        Press(d->tbReceiptCode);
        QTest::qWait(2000);
        // the lookup again: completed
        server->ClearFaults();
        Press(d->tbReqCode);
    });
    texts = recorder.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].contains("Hand over no cash")
                && texts[0].contains("look the request code up again"))
        << texts[0].toStdString();
    EXPECT_EQ(texts[1], "Payout has already been completed.");
    EXPECT_EQ(Balance("353871234567"), balance - 4000);

    // the payout settings not loaded: nothing can be looked up
    server->SetFault(QString::fromLatin1(ProcKey::KPXAYOUTPARAMS), drop);
    recorder.Clear();
    OnDialog<TF_ACPayout>([](TF_ACPayout *d) {
        EXPECT_FALSE(d->edReqCode->isEnabled());
        Press(d->tbClose);
    });
    Press(window->tbACPayout);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].startsWith("Unexpected Connection error, please contact admin!"));
}


// A day at the counter and its terminal report. At 5 % tax, all by hand:
//   bet 1, the double of both home sides, 10.00: tax 0.50, stake 9.50;
//          won at 3.00 x 2.25: 9.50 x 6.75 = 64.125, paid as 64.13 (half a cent up)
//   bet 2, a single on Bantry, 4.00: tax 0.20, stake 3.80; lost at 2-1
//   a deposit of 20.00 into a new account
//   a client payout of 30.00 less its charge of 1.00: 29.00 in cash
// Bets 2, stakes 13.30, tax 0.70; deposits 1, 20.00; winnings 1, 64.13; payouts 1, 29.00;
// total 13.30 + 0.70 + 20.00 - 64.13 - 29.00 = -59.13, and the balance the same (the
// terminal's only movements are today's).
TEST_F(MoneyEndToEnd, TheDaysReportShowsExactlyWhatTheCounterTookAndPaid)
{
    ASSERT_EQ(Admin("tax?rate=0.05").trimmed(), "OK");
    LogOn(true);
    const int session = F_GetWebData->SessionNumber.toInt();
    ASSERT_GT(session, 0);

    PlaceDouble();
    const QString won = QString::number(
        Scalar("SELECT receipt FROM bets WHERE confirmed = 1 ORDER BY bet_id DESC LIMIT 1"));
    PlaceCoupon({{0, 2}}, QStringLiteral("4"));
    ASSERT_EQ(Scalar("SELECT COUNT(*) FROM bets WHERE confirmed = 1 AND session_no = ?", {session}), 2);

    // a new account and its first deposit
    OnDialog<TF_OpenClientAC>([&](TF_OpenClientAC *d) {
        QTest::keyClicks(d->edMobNum, "861234567");
        QTest::keyClicks(d->edUserName, "ann.marlowe");
        OnDialog<TF_EnterDeposit>([&](TF_EnterDeposit *dep) {
            QTest::keyClicks(dep->edAmount, "20");
            OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *r) {
                r->SetItemIndex(TF_SelectReceiptType::PrintItem);
                ClickThroughWindow(r->btnOk);
            });
            Press(dep->tbOk);
            Press(dep->tbClose);
        });
        Press(d->tbOk);
    });
    Press(window->tbNewAC);

    // the client payout
    const QString request = Admin("payoutrequest?user=demo.client&amount=30.00&charge=1.00");
    ClientPayout(Value(request, "RCODE"), [&](TF_ACPayout *d) {
        QTest::keyClicks(d->edReceiptCode, Value(request, "RECEIPTCODE"));
        Press(d->tbReceiptCode);
    });

    // both fixtures end 2-1 to the home sides; the winning receipt paid
    for (int id : fixtureIds)
        ASSERT_TRUE(Admin(QStringLiteral("settle?fixid=%1&ht=1-0&ft=2-1").arg(id)).contains("FT=2-1"));
    QString amount;
    OnDialog<TF_PayoutWin>([&](TF_PayoutWin *d) {
        QTest::keyClicks(d->edReceiptNo, won);
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
        amount = d->edAmount->text();
        Press(d->tbOk);
        Press(d->tbCancel);
    });
    Press(window->tbWin);
    EXPECT_EQ(amount, "64.13") << amount.toStdString();
    EXPECT_EQ(recorder.Texts(), (QStringList {Text(246), Text(281), Text(217)}))
        << recorder.Texts().join('|').toStdString();

    // what the server stored for this terminal, in cents
    const QVariantList me {session};
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM bets WHERE confirmed = 1 AND session_no = ?", me), 2);
    EXPECT_EQ(Scalar("SELECT SUM(total_cents) FROM bets WHERE confirmed = 1 AND session_no = ?", me), 1400);
    EXPECT_EQ(Scalar("SELECT SUM(tax_cents) FROM bets WHERE confirmed = 1 AND session_no = ?", me), 70);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM deposits WHERE confirmed = 1 AND session_no = ?", me), 1);
    EXPECT_EQ(Scalar("SELECT SUM(amount_cents) FROM deposits WHERE confirmed = 1 AND session_no = ?", me), 2000);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM win_payouts WHERE session_no = ?", me), 1);
    EXPECT_EQ(Scalar("SELECT SUM(amount_cents) FROM win_payouts WHERE session_no = ?", me), 6413);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM payout_requests WHERE status = 20 AND session_no = ?", me), 1);
    EXPECT_EQ(Scalar("SELECT SUM(amount_cents - charge_cents) FROM payout_requests "
                     "WHERE status = 20 AND session_no = ?", me), 2900);

    // the terminal report for today, from the main window
    QStringList shown;
    OnDialog<TF_GetACReport>([&](TF_GetACReport *d) {
        EXPECT_EQ(d->FromDate->date(), QDate::currentDate());
        EXPECT_EQ(d->ToDate->date(), QDate::currentDate());
        Press(d->OkButton);
        if (WaitFor([d] { return d->PrintButton->isEnabled(); }))
            shown = QStringList {d->labBetCount->text(),  d->labBetAmount->text(),
                                 d->labTaxAmount->text(), d->labDepCount->text(),
                                 d->labDepAmount->text(), d->labWinCount->text(),
                                 d->labWinAmount->text(), d->labPayCount->text(),
                                 d->labPayAmount->text(), d->labTotAmount->text(),
                                 d->labBalanceAmount->text()};
        Press(d->CloseButton);
    });
    Press(window->tbReport);
    EXPECT_EQ(shown, (QStringList {"2", "13.30", "0.70", "1", "20.00", "1", "-64.13", "1",
                                   "-29.00", "-59.13", "-59.13"}))
        << shown.join('|').toStdString();
    EXPECT_EQ(recorder.Texts().size(), 3) << recorder.Texts().join('|').toStdString();
}

} // namespace
