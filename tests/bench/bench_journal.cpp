// The journal's cost and its survival of kill -9.
//
//   bench_journal [bets]      what journal writes add to a bet: the four rows of one bet
//                             (placement and confirmation, each a send row and an outcome
//                             row, every one committed with a full sync) timed alone, and
//                             whole bets against the reference server on loopback with the
//                             journal recording and without it. Target: under 5 ms a bet.
//   bench_journal --soak N    writes bets into a journal from a child process killed with
//                             SIGKILL at random moments, and after every kill opens the
//                             journal and checks it: integrity, no half-written row, every
//                             row the child saw committed is there. Ends after N bets.
#include "TestEnv.h"
#include "betting/BetPlacement.h"
#include "betting/Coupon.h"
#include "cipher/CipherKeyTables.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "platform/AppPaths.h"
#include "platform/Application.h"
#include "platform/Messages.h"
#include "server/BettingStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "serverlink/TermData.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

// Takes v by value so the sort leaves the caller's samples untouched.
double Percentile(std::vector<double> v, double p)
{
    // With no samples it returns 0 rather than index an empty vector.
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    // The index is p times the size, clamped to the last element. With 200 samples, p = 0.5 picks
    // sorted element 100, and p = 1.0 picks the maximum.
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The four rows the recorder writes for one bet.
void WriteBet(TJournal &journal, int n, const std::function<void(qint64)> &committed)
{
    // Each send row's id from Append becomes its outcome row's Exchange, which is how Check pairs
    // them. committed receives every row id right after its Append returns.
    TJournalEntry send;
    send.Row = QStringLiteral("send");
    send.Procedure = QStringLiteral("KPXPLACE");
    send.Kind = QStringLiteral("bet");
    send.User = QStringLiteral("demo");
    send.Terminal = QStringLiteral("1");
    send.Currency = QStringLiteral("EUR");
    // n % 997 keeps the amount between 1000 and 1996 cents.
    send.AmountCents = 1000 + n % 997;
    send.Detail = QStringLiteral("BET_TYPE=35000\nBET_TYPE_1=1\nLC=35000\nCT=35000\nMC=3\nMM=3;10.00\n"
                                 "MS=10.00\nOBJID_1=11\nM1=1;0.00;1\nOBJID_2=12\nM2=2;0.00;1");
    send.Id = journal.Append(send);
    committed(send.Id);
    // The outcome starts as a copy of the send, so its procedure matches the one Check looks up
    // through Exchange.
    TJournalEntry placed = send;
    placed.Row = QStringLiteral("outcome");
    placed.Exchange = send.Id;
    placed.Outcome = QStringLiteral("placed");
    placed.Receipt = QString::number(70000000 + n);
    placed.BetId = QString::number(n);
    placed.Detail = QStringLiteral("ERROR=0\nRECEIPT=%1\nBETID=%2").arg(placed.Receipt, placed.BetId);
    committed(journal.Append(placed));
    // The confirmation send is built from the placed row, with Exchange reset to 0 and Outcome
    // cleared so it reads as a fresh send.
    TJournalEntry confirm = placed;
    confirm.Row = QStringLiteral("send");
    confirm.Exchange = 0;
    confirm.Procedure = QStringLiteral("KPXUBPLACE");
    confirm.Outcome.clear();
    confirm.Detail = QStringLiteral("Data3=%1").arg(n);
    confirm.Id = journal.Append(confirm);
    committed(confirm.Id);
    // confirmed keeps the receipt inherited from placed, and Check rejects any outcome row whose
    // receipt is empty.
    TJournalEntry confirmed = confirm;
    confirmed.Row = QStringLiteral("outcome");
    confirmed.Exchange = confirm.Id;
    confirmed.Outcome = QStringLiteral("confirmed");
    confirmed.Message = QStringLiteral("transaction %1").arg(700000 + n);
    committed(journal.Append(confirmed));
}

// Child side of the soak. It writes bets until it is killed, printing each committed row id on its
// own line and flushing at once, so the parent already holds the id when the kill lands.
int Writer(const QString &file)
{
    TJournal journal(file);
    // go on numbering after the bets already in the file
    int n = int(journal.Exchanges(QDate::currentDate()).size()) / 2 + 1;
    for (;; ++n) {
        WriteBet(journal, n, [](qint64 id) {
            std::printf("%lld\n", static_cast<long long>(id));
            std::fflush(stdout);
        });
    }
}

// What a reader finds after a kill: false with the reason when the journal is damaged.
bool Check(const QString &file, qint64 acknowledged, int &bets, QString &why)
{
    bool ok = true;
    {
        // Uses its own named connection so that removeDatabase below can drop it by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("soak"));
        db.setDatabaseName(file);
        if (!db.open()) {
            why = QStringLiteral("cannot open");
            ok = false;
        } else {
            QSqlQuery q(db);
            // A sound file gives a single row reading "ok". Otherwise the first value returned is
            // reported as the reason.
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()
                || q.value(0).toString() != QLatin1String("ok")) {
                why = QStringLiteral("integrity: ") + q.value(0).toString();
                ok = false;
            }
            // Ids must run 1, 2, 3 and so on with no gap, because a gap means a committed row
            // vanished.
            qint64 expected = 1;
            q.exec(QStringLiteral("SELECT id, exchange, row, at, procedure, amount_cents, outcome, "
                                  "receipt FROM entries ORDER BY id"));
            QHash<qint64, QString> sends;
            bets = 0;
            while (ok && q.next()) {
                const qint64 id = q.value(0).toLongLong();
                const QString row = q.value(2).toString();
                if (id != expected++) {
                    why = QStringLiteral("row %1 missing").arg(expected - 1);
                    ok = false;
                } else if (!QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs).isValid()
                           || q.value(4).toString().isEmpty() || q.value(5).isNull()) {
                    why = QStringLiteral("row %1 incomplete").arg(id);
                    ok = false;
                } else if (row == QLatin1String("send")) {
                    sends.insert(id, q.value(4).toString());
                } else if (row == QLatin1String("outcome")) {
                    // An outcome must name a send seen earlier with the same procedure.
                    // sends.value gives an empty string for an unknown exchange, which cannot
                    // equal the non-empty procedure checked above.
                    if (sends.value(q.value(1).toLongLong()) != q.value(4).toString()
                        || q.value(6).toString().isEmpty() || q.value(7).toString().isEmpty()) {
                        why = QStringLiteral("outcome row %1 does not match its exchange").arg(id);
                        ok = false;
                    } else if (q.value(6).toString() == QLatin1String("confirmed")) {
                        // Only confirmed outcomes count, so a bet killed before its fourth row
                        // adds nothing to bets.
                        ++bets;
                    }
                } else {
                    why = QStringLiteral("row %1 of unknown kind").arg(id);
                    ok = false;
                }
            }
            // The child printed each id only after Append returned, so the rows must reach the
            // highest acknowledged id. For example, acknowledged 42 with the last row at 41 fails.
            if (ok && expected - 1 < acknowledged) {
                why = QStringLiteral("committed row %1 lost (last row %2)").arg(acknowledged).arg(expected - 1);
                ok = false;
            }
        }
        // The database handle goes out of scope before removeDatabase, so Qt can drop the
        // connection without it still being in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("soak"));
    return ok;
}

// Starts this same program as a writer on one journal file, lets it run 20 to 419 ms and kills it.
// It then collects every printed id and checks the file. It stops after wanted confirmed bets, or
// returns 1 at the first failed check.
int Soak(int wanted)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.db"));
    int kills = 0, bets = 0, midBet = 0;
    QElapsedTimer clock;
    clock.start();
    while (bets < wanted) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), file});
        if (!child.waitForStarted(10000)) {
            std::fprintf(stderr, "writer did not start\n");
            return 1;
        }
        const int life = 20 + int(QRandomGenerator::global()->bounded(400));
        QElapsedTimer alive;
        alive.start();
        QByteArray out;
        // Drains the output in 5 ms waits so the pipe is emptied while the writer runs.
        while (alive.elapsed() < life && child.state() == QProcess::Running) {
            child.waitForReadyRead(5);
            out += child.readAllStandardOutput();
        }
        child.kill(); // SIGKILL
        child.waitForFinished(10000);
        // Ids still in the pipe at the kill are read too, since those rows were committed before
        // being printed.
        out += child.readAllStandardOutput();
        ++kills;
        qint64 acknowledged = 0;
        const QList<QByteArray> lines = out.split('\n');
        for (const QByteArray &l : lines)
            if (!l.trimmed().isEmpty())
                acknowledged = std::max(acknowledged, l.trimmed().toLongLong());
        QString why;
        if (!Check(file, acknowledged, bets, why)) {
            std::printf("FAILED after %d kills: %s\n", kills, qPrintable(why));
            return 1;
        }
        // A bet is four rows starting at id 1, so a last acknowledged id that is not a multiple of
        // 4 means the kill came inside a bet. For example, 42 leaves two rows of bet 11
        // acknowledged.
        if (acknowledged % 4 != 0)
            ++midBet;
    }
    TJournal journal(file);
    std::printf("soak: %d bets written by writers killed with SIGKILL %d times (%d kills inside a "
                "bet), %d rows, every check passed (integrity, no half row, no committed row "
                "lost), %d exchanges left without an outcome, %.1f s\n",
                bets, kills, midBet, journal.RowCount(), int(journal.Unresolved().size()),
                clock.elapsed() / 1000.0);
    return 0;
}

// First times WriteBet alone on a fresh journal. Then it places whole bets through the link
// against a local StakoraServer, alternating journalled and unjournalled bets.
int Cost(int count)
{
    QTemporaryDir dir;
    std::vector<double> rows;
    {
        TJournal journal(dir.filePath(QStringLiteral("journal.db")));
        for (int n = 1; n <= count; ++n) {
            QElapsedTimer clock;
            clock.start();
            WriteBet(journal, n, [](qint64) {});
            rows.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    std::printf("journal rows of one bet (4 rows, each its own synced commit), %d bets: median "
                "%.2f ms, p90 %.2f ms, max %.2f ms\n",
                count, Percentile(rows, 0.5), Percentile(rows, 0.9), Percentile(rows, 1.0));

    // whole bets through the link against the reference server, with and without the journal
    Messages::Recorder recorder;
    TestEnv env;
    env.InstallPictures();
    StakoraServer server(env.Root() + QStringLiteral("/server.db"), StakoraServer::TestOptions());
    // A server that cannot be set up ends the run with 1 and prints nothing.
    if (!server.IsReady() || !server.Listen()
        || !server.WriteUrlcfg(env.ProgramDir() + QStringLiteral("/URLCFG.TXT")))
        return 1;
    UrlConfig = new TTextList;
    TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                        HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    TermRegistry->ReadData();
    AppTexts = new TAppTextStrings;
    F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);
    // The server time is fetched first because the logon request below takes the SERVTIME value
    // from that reply.
    F_GetWebData->SetQueryRequest(UrlConfig->GetURL(QStringLiteral("KPXGETTIME")), QString(), false);
    F_GetWebData->ShowModal();
    F_GetWebData->SetLogonRequest(UrlConfig->GetURL(QStringLiteral("KPXLOGIN")), QStringLiteral("demo"),
                                  QStringLiteral("demo"), F_GetWebData->ReplyList->Values(QStringLiteral("SERVTIME")));
    if (F_GetWebData->ShowModal() != 1102)
        return 1;
    // Its callbacks do nothing; it exists only so that LoadTexts has a host.
    struct Host : TTermDataHost
    {
        void SetButtonCaptions() override { }
        void PostQuit() override { }
        void SetSequenced(bool) override { }
    } host;
    LoadTexts(host, F_GetWebData->LogonRegionId, QStringLiteral("0"));
    CurrencyCode = QStringLiteral("EUR");
    TCouponRecord coupon(CouponLimitsFromTexts());
    {
        BettingStore store(server.Store());
        // Looks for the first league of bet type 1 with three fixtures whose minAccumulator is at
        // most 3. Each entry takes the fixture's first outcome at decimal odds 2.0. A league that
        // yields fewer than three entries is cleared and the next one is tried.
        for (const BettingStore::League &league : store.Leagues()) {
            if (league.betType != 1)
                continue;
            for (const BettingStore::Fixture &f : store.Fixtures(league.id)) {
                if (f.minAccumulator > 3 || coupon.EntryCount >= 3)
                    continue;
                TFixtureSelections e;
                e.SetHead(1, uint32_t(f.minAccumulator), uint32_t(f.id), f.Name(), f.leagueName, true);
                TItemSelection s;
                s.CompetitorId = uint32_t(f.outcomes[0].id);
                s.Outcome = 4;
                s.Odds.SetDecimal(2.0);
                e.AddSelection(s);
                coupon.AddEntry(e);
            }
            if (coupon.EntryCount == 3)
                break;
            coupon.Clear();
        }
    }
    // Runs at least 20 bets of each kind; the default of 200 gives 40 each.
    const int whole = std::max(20, count / 5);
    std::vector<double> with, without;
    QWidget owner;
    for (int i = 0; i < 2 * whole; ++i) {
        // Alternating on i interleaves the two kinds, so any drift during the run weighs on both
        // alike.
        const bool journalled = i % 2 == 0;
        if (journalled)
            StartJournal(nullptr);
        // Every placement works on its own copy, so the shared coupon stays the same for each bet.
        TCouponRecord c = coupon;
        TBetPlacement placement(&owner, c);
        placement.CheckStake(10.0);
        QElapsedTimer clock;
        // Only BuildAndPlace is timed. Starting and stopping the journal stay outside the clock.
        clock.start();
        const int result = placement.BuildAndPlace();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (journalled)
            StopJournal();
        if (result < 0)
            return 1;
        (journalled ? with : without).push_back(ms);
    }
    std::printf("whole bets (place + confirm) on loopback, %d each: median %.2f ms with the "
                "journal, %.2f ms without: the journal adds %.2f ms a bet\n",
                whole, Percentile(with, 0.5), Percentile(without, 0.5),
                Percentile(with, 0.5) - Percentile(without, 0.5));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Points the XDG directories into a temporary home, so files written during the run stay out
    // of the user's own directories. The directory is removed when home is destroyed as main
    // returns.
    QTemporaryDir home;
    for (const char *var :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        const QString d = home.path() + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(d);
        qputenv(var, d.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("STAKORA_NO_BROWSER", "1");
    TApplication app(argc, argv);
    // The C numeric locale keeps printf writing a dot as the decimal point in the figures.
    std::setlocale(LC_NUMERIC, "C");
    // --writer is the child mode that Soak starts. --soak takes a bet count of at least 1.
    // Otherwise an optional first argument sets the Cost bet count, at least 10 and 200 by
    // default.
    if (argc > 2 && QByteArray(argv[1]) == "--writer")
        return Writer(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && QByteArray(argv[1]) == "--soak")
        return Soak(std::max(1, atoi(argv[2])));
    return Cost(argc > 1 ? std::max(10, atoi(argv[1])) : 200);
}
