// The real program, started as a shop would start it: one copy at a time.
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment ProgramEnvironment(const TestEnv &env)
{
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("STAKORA_PROGRAM_DIR", env.ProgramDir());
    pe.insert("STAKORA_REGISTRY_DIR", env.RegistryDir());
    pe.insert("STAKORA_PDF_DIR", env.PdfDir());
    pe.insert("XDG_RUNTIME_DIR", env.Root() + "/runtime");
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    pe.insert("STAKORA_NO_BROWSER", "1");
    return pe;
}

// Reads the process's output until it holds needle; false after timeoutMs.
bool WaitForOutput(QProcess &process, const char *needle, QByteArray &log, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!log.contains(needle) && clock.elapsed() < timeoutMs) {
        process.waitForReadyRead(200);
        log += process.readAll();
    }
    return log.contains(needle);
}

TEST(Program, SecondCopyEndsAtOnceWithZeroAndShowsNothing)
{
    TestEnv env;
    env.InstallPictures();
    const QString runtime = env.Root() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString exe = QStringLiteral(STAKORA_BINARY_DIR "/src/stakora");

    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.setProcessEnvironment(ProgramEnvironment(env));
    first.setWorkingDirectory(env.WorkDir());
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // the first copy holds the lock and shows its window (it logs the start page)
    QByteArray firstLog;
    ASSERT_TRUE(WaitForOutput(first, "navigate", firstLog)) << firstLog.constData();
    ASSERT_TRUE(QFile::exists(runtime + "/ATestMutex2.lock"));
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setProcessEnvironment(ProgramEnvironment(env));
    second.setWorkingDirectory(env.WorkDir());
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray secondLog = second.readAll();
    EXPECT_FALSE(secondLog.contains("navigate")) << secondLog.constData(); // no window was shown
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
    // the lock is free again: a new copy starts and shows its window
    QProcess third;
    third.setProcessChannelMode(QProcess::MergedChannels);
    third.setProcessEnvironment(ProgramEnvironment(env));
    third.setWorkingDirectory(env.WorkDir());
    third.start(exe, {});
    ASSERT_TRUE(third.waitForStarted(10000));
    QByteArray thirdLog;
    EXPECT_TRUE(WaitForOutput(third, "navigate", thirdLog)) << thirdLog.constData();
    third.terminate();
    third.waitForFinished(10000);
}

} // namespace
