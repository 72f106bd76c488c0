// The reference server against a hostile or careless client: replies that cannot be given
// extra lines, requests bounded in size and time, a log without secrets, owner-only files,
// switches and demo data only when asked for, and logons that cannot be guessed quickly or
// replayed.
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Start may be called again inside a test to restart the server with other options on the database
// that dbName names. Tests that change dbName first get a new, empty file.
class HardenedServer : public ::testing::Test
{
protected:
    void Start(const StakoraServer::Options &options = StakoraServer::TestOptions())
    {
        // The old server is destroyed before the new one opens the same database file.
        server.reset();
        server = std::make_unique<StakoraServer>(DbPath(), options);
        // A server that fails to open its store reports why through ErrorString.
        ASSERT_TRUE(server->IsReady()) << server->ErrorString().toStdString();
        port = server->Listen();
        ASSERT_NE(port, 0);
    }
    void SetUp() override { Start(); }

    QString DbPath() const { return TestDatabase(env.Root(), dbName); }

    // Returns -1 when the query fails or yields no row, so a real count of zero stays
    // distinguishable.
    int Count(const QString &sql)
    {
        QSqlQuery q(server->Database());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // A whole logon as the terminal makes it: the server's time, then the enciphered post.
    TStringList Logon(TerminalSide &t, const QString &user, const QString &password,
                      RawReply *raw = nullptr)
    {
        // LogonBody reports through count the value that goes out as DATA0, and the server's time
        // is fetched just before the post, as the terminal does.
        int count = 0;
        const QByteArray body = t.LogonBody(user, password, count, ServerTime(port));
        const RawReply reply
            = Exchange(port, "POST", "/login.asp?DATA0=" + QByteArray::number(count), body);
        if (raw)
            *raw = reply;
        return t.Read(reply, true);
    }

    TestEnv env;
    QString dbName = QStringLiteral("server");
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
};

// Sends bytes over a raw socket in pieces and reads until the server closes.
struct RawSend
{
    // Everything received, whether the socket was no longer connected at the end, and the
    // milliseconds since connecting.
    QByteArray reply;
    bool closed = false;
    qint64 ms = 0;
};

// Writes each piece and then spends gapMs pumping events and collecting bytes. After the last
// piece it keeps reading until waitMs have passed since connecting, or until the server closes. If
// the connection fails within 2 s, the result stays default, with closed false and no reply.
RawSend SendPieces(quint16 port, const QList<QByteArray> &pieces, int gapMs, int waitMs)
{
    RawSend r;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(2000))
        return r;
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray &p : pieces) {
        socket.write(p);
        socket.flush();
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < gapMs && socket.state() == QAbstractSocket::ConnectedState) {
            // The server runs in this same thread, so without processEvents it would never read
            // the request or answer it.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            r.reply += socket.readAll();
        }
    }
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
        r.reply += socket.readAll();
    }
    // A last read picks up bytes that arrived just before the state changed.
    r.reply += socket.readAll();
    r.closed = socket.state() != QAbstractSocket::ConnectedState;
    r.ms = clock.elapsed();
    return r;
}

// Trims each LF-split line so that a trailing CR or leading blanks do not hide a match. Only the
// start of a line counts, so text echoed inside a value does not.
bool HasLine(const QByteArray &body, const QByteArray &start)
{
    for (const QByteArray &line : body.split('\n'))
        if (line.trimmed().startsWith(start))
            return true;
    return false;
}

// The second case uses a bare LF and a bare CR, so each line ending is tried on its own as well as
// the CR LF pair.
TEST_F(HardenedServer, EchoedValuesCannotAddLinesToTheReply)
{
    // each value comes back in ERRMSG or STATUSDESC; CR LF inside it would start new lines
    const struct
    {
        const char *target;
        const char *echoed;
    } cases[] = {
        {"/confirmbet.asp?DATA1=SID0000000&Data3=7%0D%0AINJECTED=1%0D%0AERRCODE=0&DATA4=1",
         "there is no bet 7"},
        {"/strdata.tlx?DATA1=SID0000000&Regionid=9%0AINJECTED=1%0DSTATUS=0", "Unknown region 9"},
        {"/smsreceipt.asp?DATA1=SID0000000&bid=5%0D%0AINJECTED=1&mob=353", "placed bet 5"},
    };
    for (const auto &c : cases) {
        const RawReply r = Exchange(port, "GET", c.target);
        EXPECT_EQ(r.status, 200) << c.target;
        // The injected text may be echoed, but it must never begin a line.
        EXPECT_FALSE(HasLine(r.body, "INJECTED=")) << r.body.constData();
        EXPECT_TRUE(r.body.contains(c.echoed)) << r.body.constData();
        // the first STATUS and ERRCODE lines are the server's own
        EXPECT_FALSE(r.body.contains("\r\nSTATUS=0")) << r.body.constData();
        EXPECT_FALSE(HasLine(r.body, "ERRCODE=0")) << r.body.constData();
    }
}

TEST_F(HardenedServer, OversizedRequestsAreRefusedBeforeAnyProcedureRuns)
{
    // A 17 KB query is refused while the 15 KB query further down is answered, so the head limit
    // lies between the two.
    const QByteArray bigQuery = "/gettime.asp?DATA1=SID0000000&PAD=" + QByteArray(17 * 1024, 'x');
    const RawReply longHead = Exchange(port, "GET", bigQuery);
    EXPECT_EQ(longHead.status, 431);
    EXPECT_TRUE(longHead.closedByServer);

    // a body announced past 1 MB is refused at once, without waiting for it
    const RawSend bigBody = SendPieces(
        port,
        {"POST /placebet.asp?DATA0=4097&DATA2=1&DATA1=SID0000000 HTTP/1.1\r\nHost: x\r\n"
         "Content-Length: 1048577\r\n\r\n"
         + QByteArray(4096, 'A')},
        0, 3000);
    EXPECT_TRUE(bigBody.reply.startsWith("HTTP/1.1 413")) << bigBody.reply.left(60).constData();
    EXPECT_TRUE(bigBody.closed);

    // A chunked body has no length up front and is refused with 411.
    const RawSend chunked = SendPieces(
        port,
        {"POST /placebet.asp?DATA0=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "10\r\n0123456789abcdef\r\n"},
        0, 3000);
    EXPECT_TRUE(chunked.reply.startsWith("HTTP/1.1 411")) << chunked.reply.left(60).constData();

    // None of the refused requests reached a procedure, since both counts are still zero.
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXGETTIME)), 0);
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXPLACE)), 0);

    // the bounds themselves are allowed: a 1 MB body and a 15 KB query reach the procedures
    const RawReply oneMegabyte
        = Exchange(port, "POST", "/placebet.asp?DATA0=1&DATA2=1&DATA1=SID0000000",
                   QByteArray(1024 * 1024, 'A'));
    EXPECT_EQ(oneMegabyte.status, 200);
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXPLACE)), 1);
    const RawReply longQuery
        = Exchange(port, "GET", "/gettime.asp?DATA1=SID0000000&PAD=" + QByteArray(15 * 1024, 'x'));
    EXPECT_EQ(longQuery.status, 200);
    EXPECT_TRUE(longQuery.body.startsWith("STATUS=0"));

    // The log is flushed first so that the rows of the requests above are in the table before
    // counting. Only the oversized body left a row with status 'http 413'.
    server->FlushRequestLog();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM requests WHERE status = 'http 413'")), 1);
}

TEST_F(HardenedServer, ARequestMustArriveWholeWithinItsTimeBound)
{
    StakoraServer::Options options = StakoraServer::TestOptions();
    // The whole request, head and body, must arrive within 600 ms of the connection.
    options.limits.wholeWithinMs = 600;
    Start(options);
    // slow but whole in time: answered
    const RawSend slow = SendPieces(
        port, {"GET /gettime.asp?DATA1=SID0000000 HTTP/1.1\r\n", "Host: 127.0.0.1\r\n", "\r\n"},
        100, 2000);
    EXPECT_TRUE(slow.reply.startsWith("HTTP/1.1 200")) << slow.reply.left(40).constData();
    // a head that never ends, and a body that stops short: closed at the bound, unanswered
    const RawSend stalled
        = SendPieces(port, {"GET /gettime.asp?DATA1=SID0000000 HTTP/1.1\r\nHost: x\r\n"}, 0, 3000);
    EXPECT_TRUE(stalled.closed);
    EXPECT_TRUE(stalled.reply.isEmpty());
    EXPECT_LT(stalled.ms, 2500);
    // Only 4 of the 256 announced body bytes arrive.
    const RawSend shortBody = SendPieces(
        port, {"POST /login.asp?DATA0=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 256\r\n\r\nAAAA"}, 0,
        3000);
    EXPECT_TRUE(shortBody.closed);
    EXPECT_TRUE(shortBody.reply.isEmpty());
    // Only the slow but complete request reached a procedure, which is why gettime counts 1 and
    // login counts 0.
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXLOGIN)), 0);
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXGETTIME)), 1);
}

TEST_F(HardenedServer, AThousandTerminalsCanWaitInTheListenQueue)
{
    // while the server is busy (its thread does not accept), the kernel must still take
    // the connections: with Qt's default queue of 50 the rest would hang in the handshake
    constexpr int wanted = 600;
    std::atomic<int> connected {0};
    std::thread clients([&] {
        std::vector<int> fds;
        for (int i = 0; i < wanted; ++i) {
            // The non-blocking connect returns at once, so every attempt is issued before any of
            // them is checked.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            fds.push_back(fd);
        }
        // a connection is established once it is writable without a socket error
        std::vector<bool> done(fds.size(), false);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        // Polls every 20 ms for up to 1.5 s. Only this thread changes connected, and the main
        // thread reads it after join.
        while (std::chrono::steady_clock::now() < until && connected < int(fds.size())) {
            for (size_t i = 0; i < fds.size(); ++i) {
                if (done[i])
                    continue;
                pollfd p {fds[i], POLLOUT, 0};
                if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
                    int error = 0;
                    socklen_t length = sizeof error;
                    ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error == 0) {
                        done[i] = true;
                        ++connected;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (int fd : fds)
            ::close(fd);
    });
    clients.join(); // the server's event loop does not run meanwhile
    EXPECT_GE(connected.load(), wanted);
}

TEST_F(HardenedServer, TheRequestLogIsPrunedToItsRetention)
{
    // The server is stopped so that the rows can be written straight into its store. The inner
    // scope closes that store before Start opens the file again.
    server.reset();
    {
        ServerStore store(DbPath(), StakoraServer::TestOptions().store);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // One row 40 days old and one 10 days old.
        store.LogRequests({{now.addDays(-40), QStringLiteral("KPXLOGIN"), QStringLiteral("POST"), 0,
                            QStringLiteral("0"), 10, 10, 1},
                           {now.addDays(-10), QStringLiteral("KPXPLACE"), QStringLiteral("POST"), 0,
                            QStringLiteral("0"), 10, 10, 1}});
    }
    // Opening prunes at once: the 40-day row goes and the 10-day row stays.
    Start(); // 30 days unless told
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM requests WHERE proc_key = 'KPXLOGIN'")),
              0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM requests WHERE proc_key = 'KPXPLACE'")),
              1);
    StakoraServer::Options shorter = StakoraServer::TestOptions();
    // With 7 days of retention, the 10-day row goes as well.
    shorter.logRetentionDays = 7;
    Start(shorter);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM requests")), 0);
}

TEST_F(HardenedServer, AnOlderLogWithBodiesIsDroppedOnOpening)
{
    server.reset();
    // A separate file, so the log table of the shared test database is left alone.
    const QString path = env.Root() + QStringLiteral("/older.db");
    {
        ServerStore store(path, StakoraServer::TestOptions().store);
        QSqlQuery q(store.Database());
        // Rebuilds the requests table in an older layout that has query and body columns, and
        // fills in one row.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE requests")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE requests(id INTEGER PRIMARY KEY, at TEXT, proc_key TEXT, method TEXT, "
            "session_no INTEGER, query TEXT, body TEXT, status TEXT, duration_ms INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO requests(at, proc_key, method, query, body) VALUES('2026-01-01', "
            "'KPXLOGIN', 'POST', 'DATA0=1', 'username=demo&password=***')")));
    }
    // Reopening drops the rows of the old table and the body column along with them.
    ServerStore reopened(path, StakoraServer::TestOptions().store);
    ASSERT_TRUE(reopened.IsOpen()) << reopened.ErrorString().toStdString();
    QSqlQuery q(reopened.Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM requests")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_FALSE(
        reopened.Database().record(QStringLiteral("requests")).contains(QStringLiteral("body")));
}

TEST_F(HardenedServer, TheDatabaseAndItsLogAreOwnerOnly)
{
    // Only SQLite keeps a database file with file modes to check.
    if (TestsOnPostgres())
        GTEST_SKIP() << "the file and its modes are SQLite's";
    TerminalSide t;
    // A logon writes to the database, so the -wal file exists before its mode is checked.
    ASSERT_EQ(Logon(t, QStringLiteral("demo"), QStringLiteral("demo")).Values("STATUS"), "0");
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(DbPath() + suffix).constData(), &st), 0)
            << suffix.toStdString();
        // Only the permission bits are compared, and they must give read and write to the owner
        // alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix.toStdString();
    }
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QLatin1String("wal"));
    // SQLite reports synchronous as a number, and 2 stands for FULL.
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2) << "FULL";
}

TEST_F(HardenedServer, AnAdminSwitchThatFailsInTheDatabaseEndsAloneWithStatus500)
{
    const int fixture = Count(QStringLiteral("SELECT min(fixture_id) FROM fixtures"));
    ASSERT_GT(fixture, 0);
    QSqlQuery q(server->Database());
    // Dropping a table the settle command writes to makes the command fail inside the database.
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE fixture_results")));
    const RawReply settle
        = Exchange(port, "GET",
                   QStringLiteral("/__admin/settle?fixid=%1&ht=1-0&ft=2-0").arg(fixture).toUtf8());
    EXPECT_EQ(settle.status, 500) << settle.body.constData();
    EXPECT_TRUE(settle.body.startsWith("The admin command failed")) << settle.body.constData();
    // The failure stays with that one request, and the server still answers the next.
    EXPECT_EQ(Exchange(port, "GET", "/gettime.asp?DATA1=SID0000000").status, 200);
}

TEST_F(HardenedServer, AdminSwitchesAndDemoDataOnlyWhenAskedFor)
{
    // Plain default Options in place of TestOptions: no admin switches and no demo data. The
    // iteration count is lowered only to keep password hashing quick.
    StakoraServer::Options plain;
    plain.store.passwordIterations = 1000;
    dbName = QStringLiteral("plain"); // a new database, made without demo data
    Start(plain);
    // With admin off, the admin paths answer 404 as if they did not exist.
    EXPECT_EQ(Exchange(port, "GET", "/__admin/fault?proc=KPXGETTIME&kind=httperror").status, 404);
    EXPECT_EQ(Exchange(port, "GET", "/__admin/tax?rate=0.5").status, 404);
    EXPECT_EQ(Exchange(port, "GET", "/gettime.asp?DATA1=SID0000000").status, 200);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM users")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM leagues")), 0);
    TerminalSide t;
    // With no users, the logon is refused with STATUS 1.
    EXPECT_EQ(Logon(t, QStringLiteral("demo"), QStringLiteral("demo")).Values("STATUS"), "1");
    // the text table is the server's own, not demo data
    EXPECT_GT(Count(QStringLiteral("SELECT count(*) FROM texts")), 100);

    // A user added directly in the store can log on.
    server->Store().AddUser(QStringLiteral("ann"), QStringLiteral("s3cret"), 1);
    TerminalSide a;
    EXPECT_EQ(Logon(a, QStringLiteral("ann"), QStringLiteral("s3cret")).Values("STATUS"), "0");

    // Same options with admin on, restarted on the same plain database.
    StakoraServer::Options admin = plain;
    admin.admin = true;
    Start(admin);
    EXPECT_EQ(
        Exchange(port, "GET", "/__admin/fault?proc=KPXGETTIME&kind=httperror&status=503").status,
        200);
    // The fault is applied even to this request without DATA1.
    EXPECT_EQ(Exchange(port, "GET", "/gettime.asp").status, 503);
}

TEST_F(HardenedServer, PasswordsAreStoredWithPbkdf2AndOlderHashesRenewed)
{
    server->Store().AddUser(QStringLiteral("ann"), QStringLiteral("s3cret"), 1);
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT salt, password_hash FROM users WHERE name = 'ann'")));
    ASSERT_TRUE(q.next());
    // The salt is stored as 32 characters, which as hex is 16 bytes.
    EXPECT_EQ(q.value(0).toString().size(), 32) << "16 random bytes";
    // The iteration count of 1000 from the test options appears in the stored string.
    EXPECT_TRUE(q.value(1).toString().startsWith(QLatin1String("pbkdf2-sha256$1000$")));
    // The part after the second '$' is 64 characters long, the hex of a 32-byte digest.
    EXPECT_EQ(q.value(1).toString().section(QLatin1Char('$'), 2).size(), 64);

    // the first server's salted SHA-256 still logs on once, and is replaced
    const QString legacy = QString::fromLatin1(
        QCryptographicHash::hash("abcdefold-pass", QCryptographicHash::Sha256).toHex());
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE users SET salt = 'abcdef', password_hash = '%1' "
                                      "WHERE name = 'ann'")
                           .arg(legacy)));
    TerminalSide t;
    EXPECT_EQ(Logon(t, QStringLiteral("ann"), QStringLiteral("old-pass")).Values("STATUS"), "0");
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT password_hash FROM users WHERE name = 'ann'")));
    ASSERT_TRUE(q.next());
    // The logon with the older hash succeeded and rewrote the hash in the newer form.
    EXPECT_TRUE(q.value(0).toString().startsWith(QLatin1String("pbkdf2-sha256$1000$")));
}

TEST_F(HardenedServer, WrongPasswordsMakeTheNextLogonsWait)
{
    // Each wrong password uses a fresh TerminalSide, so only the per-user count of wrong passwords
    // carries over.
    for (int i = 0; i < 5; ++i) {
        TerminalSide t;
        RawReply raw;
        EXPECT_EQ(Logon(t, QStringLiteral("demo"), QStringLiteral("wrong"), &raw).Values("STATUS"),
                  "1");
        EXPECT_LT(raw.elapsedMs, 900) << "the first five wrong passwords do not wait";
    }
    // the sixth logon waits a second, then its (right) password is checked
    TerminalSide right;
    RawReply raw;
    EXPECT_EQ(Logon(right, QStringLiteral("demo"), QStringLiteral("demo"), &raw).Values("STATUS"),
              "0");
    // After five wrong passwords LogonWaitMs gives 1000 ms, and 900 leaves margin for timing.
    EXPECT_GE(raw.elapsedMs, 900);
    // a right password clears the count
    TerminalSide again;
    EXPECT_EQ(Logon(again, QStringLiteral("demo"), QStringLiteral("demo"), &raw).Values("STATUS"),
              "0");
    EXPECT_LT(raw.elapsedMs, 900);

    // the wait doubles with each further wrong password
    for (int i = 0; i < 6; ++i) {
        TerminalSide t;
        Logon(t, QStringLiteral("demo"), QStringLiteral("wrong"));
    }
    TerminalSide late;
    EXPECT_EQ(Logon(late, QStringLiteral("demo"), QStringLiteral("demo"), &raw).Values("STATUS"),
              "0");
    EXPECT_GE(raw.elapsedMs, 1800);

    // other users are not held up
    TerminalSide other;
    // The count belongs to the demo user, so another user logs on without waiting.
    EXPECT_EQ(
        Logon(other, QStringLiteral("cashier"), QStringLiteral("1234"), &raw).Values("STATUS"),
        "0");
    EXPECT_LT(raw.elapsedMs, 900);
}

TEST(LogonWait, DoublesFromTheSixthWrongPasswordUpToAMinute)
{
    // The wait is 1000 × 2^(wrong − 5) once wrong reaches 5, capped at 60000, minus the time since
    // the last wrong password, and never below 0. For example, 5 wrong and 400 ms ago gives 1000 −
    // 400 = 600. 10 wrong gives 32000, and 11 wrong gives 64000, which the cap turns into 60000.
    // With 40 wrong 59000 ms ago the wait is 1000, and 90000 ms ago it is 0.
    const qint64 now = 1000000;
    const struct
    {
        int wrong;
        qint64 lastAgoMs;
        qint64 wait;
    } cases[] = {
        {0, 0, 0},      {4, 0, 0},      {5, 0, 1000},      {5, 400, 600},
        {5, 1000, 0},   {6, 0, 2000},   {7, 0, 4000},      {10, 0, 32000},
        {11, 0, 60000}, {40, 0, 60000}, {40, 59000, 1000}, {40, 90000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogonWaitMs(c.wrong, now - c.lastAgoMs, now), c.wait)
            << c.wrong << " wrong, " << c.lastAgoMs << " ms ago";
}

TEST_F(HardenedServer, ACapturedLogonCannotBeSentAgain)
{
    TerminalSide t;
    int count = 0;
    const QByteArray body
        = t.LogonBody(QStringLiteral("demo"), QStringLiteral("demo"), count, ServerTime(port));
    // The same body with the same DATA0 is sent twice, as a captured logon would be replayed.
    const QByteArray target = "/login.asp?DATA0=" + QByteArray::number(count);
    EXPECT_EQ(t.Read(Exchange(port, "POST", target, body), true).Values("STATUS"), "0");
    const int sessions = Count(QStringLiteral("SELECT count(*) FROM sessions"));
    const TStringList replay = t.Read(Exchange(port, "POST", target, body), true);
    // The replay is refused with no DATA1 in its reply, and no session row is added.
    EXPECT_EQ(replay.Values("STATUS"), "1");
    EXPECT_TRUE(replay.Values("DATA1").isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM sessions")), sessions);
}

TEST(LogonClockTest, ATimeIsGoodForFiveMinutesAfterItWasHandedOutByAnyServer)
{
    TestEnv env;
    // Both stores open the same test database, so a time handed out through one clock is seen by
    // the other.
    ServerStore one(TestDatabase(env.Root()), StakoraServer::TestOptions().store);
    ServerStore other(TestDatabase(env.Root()), StakoraServer::TestOptions().store);
    ASSERT_TRUE(one.IsOpen() && other.IsOpen());
    LogonClock clock(one), otherClock(other);
    const qint64 t0 = 1700000000000;
    clock.Issued(QStringLiteral("20261212100000"), t0);
    for (const LogonClock *c : {&clock, &otherClock}) {
        // A time stays valid for 300 s after it was handed out: 299 s later it passes, and 301 s
        // later it fails. Only the exact string that was handed out counts, and an empty string
        // never does.
        EXPECT_TRUE(c->WasIssued(QStringLiteral("20261212100000"), t0 + 299000));
        EXPECT_FALSE(c->WasIssued(QStringLiteral("20261212100000"), t0 + 301000));
        EXPECT_FALSE(c->WasIssued(QStringLiteral("20261212100001"), t0));
        EXPECT_FALSE(c->WasIssued(QString(), t0));
    }
    // times older than five minutes are forgotten when another is handed out
    otherClock.Issued(QStringLiteral("20261212101000"), t0 + 600000);
    // Handing out a time 600 s later removes the older one from the store for every reader, not
    // just for the clock that handed it out.
    EXPECT_FALSE(one.LogonTimeIssued(QStringLiteral("20261212100000")).has_value());
    EXPECT_TRUE(clock.WasIssued(QStringLiteral("20261212101000"), t0 + 600000));
}

} // namespace
