#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString ServerProgram()
{
    return QStringLiteral(STAKORA_BINARY_DIR "/server/stakora-server");
}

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
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerProgramRefuses,
    ::testing::Values(
        BadStart {"PortTooLarge", {"--port", "70000", "--db", "ROOT/s.db"}, "invalid port '70000'"},
        BadStart {"PortNotANumber", {"--port", "http", "--db", "ROOT/s.db"}, "invalid port 'http'"},
        BadStart {"NoDatabase", {"--port", "0"}, "--db FILE is required"},
        BadStart {"DatabaseFolderMissing",
                  {"--port", "0", "--db", "ROOT/none/s.db"},
                  "cannot open database"},
        BadStart {"NotADatabase", {"--port", "0", "--db", "ROOT/junk.db"}, "cannot open database"},
        BadStart {"BadBindAddress",
                  {"--port", "0", "--db", "ROOT/s.db", "--bind", "nowhere"},
                  "invalid bind address"}),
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
    QByteArray first;
    for (int i = 0; i < 100 && !first.contains('\n'); ++i) {
        p.waitForReadyRead(100);
        first += p.readAllStandardOutput();
    }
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

} // namespace
