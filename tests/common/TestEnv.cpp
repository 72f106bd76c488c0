#include "TestEnv.h"

#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "server/StakoraServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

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

::testing::AssertionResult TestEnv::MakeTlsCertificate() const
{
    if (QFile::exists(TlsCertificate()) && QFile::exists(TlsKey()))
        return ::testing::AssertionSuccess();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   TlsKey(), QStringLiteral("-out"), TlsCertificate(), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return ::testing::AssertionFailure()
            << "openssl: " << openssl.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TestEnv::StartServer(std::unique_ptr<StakoraServer> &server,
                                                bool tls) const
{
    server.reset();
    server = std::make_unique<StakoraServer>(Root() + QStringLiteral("/server.db"),
                                             StakoraServer::TestOptions());
    if (!server->IsReady())
        return ::testing::AssertionFailure() << "server: " << server->ErrorString().toStdString();
    if (tls) {
        const auto made = MakeTlsCertificate();
        if (!made)
            return made;
        QString error;
        if (!server->SetTls(TlsCertificate(), TlsKey(), error))
            return ::testing::AssertionFailure() << "server: " << error.toStdString();
    }
    if (server->Listen() == 0)
        return ::testing::AssertionFailure() << "server: no free port on 127.0.0.1";
    const QString cfg = ProgramDir() + QStringLiteral("/URLCFG.TXT");
    if (!server->WriteUrlcfg(cfg))
        return ::testing::AssertionFailure() << "server: URLCFG.TXT not written";
    if (tls) {
        QFile f(cfg);
        if (!f.open(QIODevice::Append))
            return ::testing::AssertionFailure() << "server: URLCFG.TXT not written";
        f.write("TLS_CA_FILE=" + TlsCertificate().toUtf8() + "\r\n");
    }
    return ::testing::AssertionSuccess();
}
