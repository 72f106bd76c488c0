// A terminal killed (kill -9) while its bet waits for the server's answer: started again,
// it tells the operator at once which bet's outcome is unknown. The terminal that is killed
// is this test program run again as a child process: logged on, journal open, placing a
// bet through the real placement code while the server holds the reply back.
#include "ModalHelpers.h"
#include "gui/BetTestSupport.h"
#include "betting/BetPlacement.h"
#include "betting/Coupon.h"
#include "cipher/CipherKeyTables.h"
#include "config/ProcedureKeys.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "platform/Messages.h"
#include "server/BettingStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/PellamarMain.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const char *const ChildVariable = "STAKORA_JOURNAL_CHILD_PICKS";

QString Url(const char *key)
{
    return UrlConfig->GetURL(QString::fromLatin1(key));
}

// The child: a terminal that logs on and places the coupon given in the environment.
TEST(JournalChild, PlacesTheBetItIsGiven)
{
    const QString picks = qEnvironmentVariable(ChildVariable);
    if (picks.isEmpty())
        GTEST_SKIP() << "run by JournalKill only";
    // the test main gave this process folders of its own: take the parent's
    qputenv("STAKORA_REGISTRY_DIR", qgetenv("STAKORA_JOURNAL_CHILD_REGISTRY"));
    qputenv("STAKORA_PDF_DIR", qgetenv("STAKORA_JOURNAL_CHILD_PDF"));
    UrlConfig = new TTextList;
    TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                        HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    TermRegistry->ReadPrinters();
    TermRegistry->ReadData();
    TermRegistry->UserName = QStringLiteral("demo");
    AppTexts = new TAppTextStrings;
    F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);
    F_GetWebData->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    F_GetWebData->ShowModal();
    const QString serverTime = F_GetWebData->ReplyList->Values(QStringLiteral("SERVTIME"));
    F_GetWebData->SetLogonRequest(Url(ProcKey::KPXLOGIN), QStringLiteral("demo"),
                                  QStringLiteral("demo"), serverTime);
    ASSERT_EQ(F_GetWebData->ShowModal(), 1102);
    CurrencyCode = F_GetWebData->ReplyList->Values(QStringLiteral("CURRENCY"));
    TextsHost host;
    LoadTexts(host, F_GetWebData->LogonRegionId, QStringLiteral("0"));
    ASSERT_TRUE(StartJournal(nullptr));

    TCouponRecord coupon(CouponLimitsFromTexts());
    for (const QString &pick : picks.split(QLatin1Char(';'))) {
        const QStringList f = pick.split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 3);
        TFixtureSelections e;
        e.SetHead(1, f[2].toUInt(), f[0].toUInt(), QStringLiteral("Fixture ") + f[0],
                  QStringLiteral("League"), true);
        TItemSelection s;
        s.CompetitorId = f[1].toUInt();
        s.Outcome = 4;
        s.Odds.SetDecimal(2.0);
        s.Label2 = QStringLiteral("Home");
        e.AddSelection(s);
        ASSERT_TRUE(coupon.AddEntry(e));
    }
    QWidget owner;
    TBetPlacement placement(&owner, coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    fprintf(stdout, "child placing\n");
    fflush(stdout);
    placement.BuildAndPlace(); // the server holds the reply back; the parent kills us here
    fprintf(stdout, "child returned\n");
}

// Rows of the journal file that are send rows of KPXPLACE without an outcome.
int PendingPlacements(const QString &file)
{
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (QFile::exists(file) && db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral(
                    "SELECT count(*) FROM entries s WHERE s.row = 'send' AND s.procedure = "
                    "'KPXPLACE' AND NOT EXISTS (SELECT 1 FROM entries o WHERE o.exchange = s.id)"))
                && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return n;
}

TEST(JournalKill, KilledBetweenRequestAndReplyTheRestartNamesTheBet)
{
    TestEnv env;
    env.InstallPictures();
    std::unique_ptr<StakoraServer> server;
    ASSERT_TRUE(env.StartServer(server));
    ServerFault delay;
    delay.kind = ServerFault::Delay;
    delay.delayMs = 60000;
    server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), delay);

    QStringList picks;
    {
        BettingStore store(server->Store());
        for (const BettingStore::League &league : store.Leagues()) {
            if (league.betType != 1)
                continue;
            for (const BettingStore::Fixture &f : store.Fixtures(league.id))
                if (f.minAccumulator <= 3 && picks.size() < 3)
                    picks << QStringLiteral("%1,%2,%3").arg(f.id).arg(f.outcomes[0].id).arg(f.minAccumulator);
            if (picks.size() == 3)
                break;
            picks.clear();
        }
    }
    ASSERT_EQ(picks.size(), 3);

    QProcess child;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment(); // this test's folders
    pe.insert(QString::fromLatin1(ChildVariable), picks.join(QLatin1Char(';')));
    pe.insert(QStringLiteral("STAKORA_PROGRAM_DIR"), env.ProgramDir());
    pe.insert(QStringLiteral("STAKORA_JOURNAL_CHILD_REGISTRY"), env.RegistryDir());
    pe.insert(QStringLiteral("STAKORA_JOURNAL_CHILD_PDF"), env.PdfDir());
    child.setProcessEnvironment(pe);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(env.WorkDir());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=JournalChild.*")});
    ASSERT_TRUE(child.waitForStarted(10000));

    // the server answers the child's logon from this process's event loop
    const QString journalFile = env.RegistryDir() + QStringLiteral("/journal.db");
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    auto storedBets = [&] { return BettingStore(server->Store()).StoredBetCount(); };
    // the send row is on disk and the server has taken the bet; its reply is held back
    while (clock.elapsed() < 30000 && child.state() == QProcess::Running
           && (PendingPlacements(journalFile) != 1 || storedBets() != 1)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        child.waitForReadyRead(5);
        log += child.readAll();
    }
    ASSERT_EQ(PendingPlacements(journalFile), 1) << log.constData();
    ASSERT_EQ(storedBets(), 1) << log.constData();
    child.kill(); // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));
    log += child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(log.contains("child returned")) << log.constData();
    server->ClearFaults();

    // the terminal starts again
    Messages::Recorder recorder;
    {
        TF_PellamarMain window;
        F_PellamarMain = &window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.Texts().isEmpty(), 20000);
        const QString text = recorder.Texts().first();
        EXPECT_TRUE(text.contains("bet (KPXPLACE)")) << text.toStdString();
        EXPECT_TRUE(text.contains("amount EUR 10.00")) << text.toStdString();
        EXPECT_TRUE(text.contains("by demo")) << text.toStdString();
        EXPECT_TRUE(text.contains("whether the bet was placed")) << text.toStdString();
        window.close();
        F_PellamarMain = nullptr;
    }
    // told once: the notice is a row of its own naming the exchange, which stays as written
    TJournal journal(journalFile);
    EXPECT_TRUE(journal.Unresolved().isEmpty());
    const TJournalEntry send = journal.Last(QStringLiteral("send"));
    EXPECT_EQ(send.Procedure, "KPXPLACE");
    EXPECT_FALSE(journal.OutcomeOf(send.Id).IsValid());
    EXPECT_EQ(journal.Last(QStringLiteral("ack")).Exchange, send.Id);
}

} // namespace
