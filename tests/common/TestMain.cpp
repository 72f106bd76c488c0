// The main of every test binary: an offscreen QApplication, the C numeric locale for the
// C library's formatting, and a private temporary home so that nothing a test does can
// reach the user's real settings, receipts or runtime folder.
#include "platform/Application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *var :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        const QByteArray dir = (home.path() + QLatin1Char('/') + QLatin1String(var)).toUtf8();
        QDir().mkpath(QString::fromUtf8(dir));
        QFile::setPermissions(QString::fromUtf8(dir),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        qputenv(var, dir);
    }
    qputenv("STAKORA_REGISTRY_DIR", (home.path() + QStringLiteral("/registry")).toUtf8());
    qputenv("STAKORA_PDF_DIR", (home.path() + QStringLiteral("/pdf")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("STAKORA_NO_BROWSER"))
        qputenv("STAKORA_NO_BROWSER", "1"); // tests that look at pages set it to 0

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // a quit message would end every later modal loop of this process: count it instead
    SetQuitHook([] {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
