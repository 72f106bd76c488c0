#include "ServerProgram.h"
#include "ServerTestClient.h"
#include "TestEnv.h"
#include "server/ServerStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

struct BadStart
{
    const char *name;
    QStringList args; // "DB" stands for a database path in the test's folder
    const char *message;
};

class ServerProgramRefuses : public ::testing::TestWithParam<BadStart>
{
};

TEST_P(ServerProgramRefuses, WithAClearMessageAndNonZeroExit)
{
    TestEnv env;
    const BadStart &c = GetParam();
    QFile junk(env.Root() + QStringLiteral("/junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QStringList args;
    for (QString a : c.args)
        args << a.replace(QLatin1String("ROOT"), env.Root());
    QProcess p;
    p.start(ServerProgram(), args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("secret"))) << "a password is never shown";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerProgramRefuses,
    ::testing::Values(
        BadStart {"PortTooLarge", {"--port", "70000", "--db", "ROOT/s.db"}, "invalid port '70000'"},
        BadStart {"PortNotANumber", {"--port", "http", "--db", "ROOT/s.db"}, "invalid port 'http'"},
        BadStart {"NoDatabase", {"--port", "0"}, "--db FILE or --db postgresql://... is required"},
        BadStart {"DatabaseFolderMissing",
                  {"--port", "0", "--db", "ROOT/none/s.db"},
                  "cannot open database"},
        BadStart {"NotADatabase", {"--port", "0", "--db", "ROOT/junk.db"}, "cannot open database"},
        BadStart {"BadBindAddress",
                  {"--port", "0", "--db", "ROOT/s.db", "--bind", "nowhere"},
                  "invalid bind address"},
        BadStart {"PasswordInThePostgresAddress",
                  {"--port", "0", "--db", "postgresql://shop:secret@127.0.0.1:1/chain"},
                  "put it in PGPASSWORD or a pgpass file"},
        BadStart {"PostgresNotThere",
                  {"--port", "0", "--db", "postgresql://shop@127.0.0.1:1/chain"},
                  "cannot open database 'postgresql://shop@127.0.0.1:1/chain'"},
        BadStart {"PostgresAddressWithoutDatabase",
                  {"--port", "0", "--db", "postgresql://shop@127.0.0.1:5432/"},
                  "names no database"},
        BadStart {
            "SyncModeForPostgres",
            {"--port", "0", "--db", "postgresql://shop@127.0.0.1:1/chain", "--sync", "normal"},
            "--sync is for an SQLite file"},
        BadStart {"PublicAddressNotHttp",
                  {"--port", "0", "--db", "ROOT/s.db", "--public-url", "ftp://shop/"},
                  "invalid --public-url"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ServerProgram, AnnouncesItsAddressAndWritesUrlcfg)
{
    TestEnv env;
    const QString cfg = env.ProgramDir() + QStringLiteral("/URLCFG.TXT");
    QProcess p;
    p.start(ServerProgram(),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
             env.Root() + QStringLiteral("/s.db"), QStringLiteral("--write-urlcfg"), cfg});
    ASSERT_TRUE(p.waitForStarted(5000));
    const QByteArray first = ReadOutputLines(p);
    p.kill();
    p.waitForFinished(5000);
    const QString line = QString::fromUtf8(first.left(first.indexOf('\n')));
    ASSERT_TRUE(line.startsWith(QLatin1String("stakora-server listening on http://127.0.0.1:")))
        << line.toStdString();
    const QString base = line.section(QLatin1Char(' '), -1);
    EXPECT_TRUE(base.endsWith(QLatin1Char('/')));
    QFile f(cfg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(("ASPSERVER_URL=" + base + "asp/").toUtf8()));
}

TEST(ServerProgram, BehindOneAddressHandsOutThatAddress)
{
    TestEnv env;
    const QString cfg = env.ProgramDir() + QStringLiteral("/URLCFG.TXT");
    QProcess p;
    p.start(ServerProgram(),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
             env.Root() + QStringLiteral("/s.db"), QStringLiteral("--public-url"),
             QStringLiteral("https://bets.example.com:8443"), QStringLiteral("--write-urlcfg"),
             cfg});
    ASSERT_TRUE(p.waitForStarted(5000));
    const QByteArray first = ReadOutputLines(p, 2);
    p.kill();
    p.waitForFinished(5000);
    EXPECT_TRUE(first.startsWith("stakora-server listening on http://127.0.0.1:"))
        << first.constData();
    EXPECT_TRUE(first.contains("\nterminals are given https://bets.example.com:8443/\n"))
        << first.constData();
    QFile f(cfg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("WEBSERVER_URL=https://bets.example.com:8443/tlx/"))
        << text.constData();
}

TEST(ServerProgram, StopsOnSigtermWithItsLastRequestsLogged)
{
    TestEnv env;
    const QString db = env.Root() + QStringLiteral("/stop.db");
    QProcess p;
    const quint16 port = StartProgram(
        p, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db});
    ASSERT_NE(port, 0);
    // the log is written once a second: this request is still waiting when the stop comes
    ASSERT_EQ(Exchange(port, "GET", "/gettime.asp?DATA1=SID0000000").status, 200);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    ServerStore store(db);
    ASSERT_TRUE(store.IsOpen());
    QSqlQuery q(store.Database());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT count(*) FROM requests WHERE proc_key = 'KPXGETTIME'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST(ServerProgram, AdminSwitchesAndDemoDataOnlyWithTheirFlags)
{
    TestEnv env;
    for (const bool flags : {false, true}) {
        const QString db
            = env.Root() + (flags ? QStringLiteral("/with.db") : QStringLiteral("/without.db"));
        QStringList args {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                          db};
        if (flags)
            args << QStringLiteral("--admin") << QStringLiteral("--demo");
        QProcess p;
        const quint16 port = StartProgram(p, args);
        ASSERT_NE(port, 0);
        EXPECT_EQ(Exchange(port, "GET", "/__admin/clear").status, flags ? 200 : 404);
        TerminalSide t;
        int count = 0;
        const QByteArray body
            = t.LogonBody(QStringLiteral("demo"), QStringLiteral("demo"), count, ServerTime(port));
        const TStringList reply = t.Read(
            Exchange(port, "POST", "/login.asp?DATA0=" + QByteArray::number(count), body, 15000),
            true);
        EXPECT_EQ(reply.Values("STATUS"), flags ? "0" : "1") << flags;
        const QByteArray leagues = Exchange(port, "GET", "/leagues.tlx?DATA1=SID0000000").body;
        EXPECT_EQ(leagues.contains("English Premier"), flags) << leagues.left(200).constData();
        p.kill();
        p.waitForFinished(5000);
    }
}

TEST(ServerProgram, AddUserReadsThePasswordAndAddsTheUser)
{
    TestEnv env;
    const QString db = env.Root() + QStringLiteral("/users.db");
    QProcess p;
    p.start(ServerProgram(),
            {QStringLiteral("--db"), db, QStringLiteral("--add-user"), QStringLiteral("ann")});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.write("n0t-on-the-command-line\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(p.readAllStandardOutput().contains("user 'ann' added"));

    QProcess again;
    again.start(ServerProgram(),
                {QStringLiteral("--db"), db, QStringLiteral("--add-user"), QStringLiteral("ann")});
    again.write("other\n");
    again.closeWriteChannel();
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_NE(again.exitCode(), 0) << "a user is added once";

    ServerStore store(db);
    ASSERT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.CheckUser(QStringLiteral("ann"), QStringLiteral("n0t-on-the-command-line")));
    EXPECT_FALSE(store.CheckUser(QStringLiteral("ann"), QStringLiteral("other")));
    EXPECT_FALSE(store.CheckUser(QStringLiteral("demo"), QStringLiteral("demo")));
}

} // namespace
