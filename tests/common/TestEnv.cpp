#include "TestEnv.h"

#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "server/StakoraServer.h"

#include <QDir>
#include <QFile>

QString AssetsDir()
{
    return QStringLiteral(STAKORA_SOURCE_DIR "/assets");
}

TestEnv::TestEnv()
{
    m_oldRegistry = qgetenv("STAKORA_REGISTRY_DIR");
    m_oldPdf = qgetenv("STAKORA_PDF_DIR");
    m_oldCwd = QDir::currentPath();
    QDir().mkpath(RegistryDir());
    QDir().mkpath(PdfDir());
    QDir().mkpath(ProgramDir());
    QDir().mkpath(WorkDir());
    qputenv("STAKORA_REGISTRY_DIR", RegistryDir().toUtf8());
    qputenv("STAKORA_PDF_DIR", PdfDir().toUtf8());
    AppPaths::SetProgramPath(ProgramDir() + QStringLiteral("/stakora"));
    QDir::setCurrent(WorkDir());
}

TestEnv::~TestEnv()
{
    TRegistry::CloseStores();
    QDir::setCurrent(m_oldCwd);
    AppPaths::SetProgramPath(QString());
    qputenv("STAKORA_REGISTRY_DIR", m_oldRegistry);
    qputenv("STAKORA_PDF_DIR", m_oldPdf);
}

void TestEnv::WriteProgramFile(const QString &name, const QByteArray &content) const
{
    QFile f(ProgramDir() + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

void TestEnv::InstallPictures() const
{
    for (const char *name : {"BtnBlank1.jpg", "BtnBlank2.jpg"})
        QFile::copy(AssetsDir() + QLatin1Char('/') + QLatin1String(name),
                    WorkDir() + QLatin1Char('/') + QLatin1String(name));
    QFile::copy(AssetsDir() + QStringLiteral("/Logo01.jpg"),
                ProgramDir() + QStringLiteral("/Logo01.jpg"));
}

::testing::AssertionResult TestEnv::StartServer(std::unique_ptr<StakoraServer> &server) const
{
    server = std::make_unique<StakoraServer>(Root() + QStringLiteral("/server.db"));
    if (!server->IsReady())
        return ::testing::AssertionFailure() << "server: " << server->ErrorString().toStdString();
    if (server->Listen() == 0)
        return ::testing::AssertionFailure() << "server: no free port on 127.0.0.1";
    if (!server->WriteUrlcfg(ProgramDir() + QStringLiteral("/URLCFG.TXT")))
        return ::testing::AssertionFailure() << "server: URLCFG.TXT not written";
    return ::testing::AssertionSuccess();
}
