/*
 * Builds the per-test sandbox and the reference server's database. The TestEnv constructor saves
 * the registry, PDF and working-folder settings before pointing them into its temporary folder,
 * and the destructor puts them back. When STAKORA_TEST_PG_DIR is set, ClusterUrl reads the
 * cluster's URL and password once. ClusterAdmin keeps one named admin connection,
 * NewPostgresDatabase creates uniquely named databases through it, and TestDatabase caches one
 * database per folder and name. The destructor drops the cached databases under its own folder.
 * StartServer checks readiness, sets up TLS, listens, then writes URLCFG.TXT, in that order.
 */
#include "TestEnv.h"

#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "server/StakoraServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>
#include <unistd.h>

QString AssetsDir()
{
    return QStringLiteral(STAKORA_SOURCE_DIR "/assets");
}

namespace {

// STAKORA_PG_URL and PGPASSWORD of the cluster's env file; the password goes into this
// process's environment, where the server's database driver looks for it.
QString ClusterUrl()
{
    // The static lambda runs once per process, so PGPASSWORD is exported only on the first call.
    // An empty result is cached like any other.
    static const QString url = [] {
        const QString dir = qEnvironmentVariable("STAKORA_TEST_PG_DIR");
        if (dir.isEmpty())
            return QString();
        QFile f(dir + QStringLiteral("/env"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QString found;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            // eq is -1 for a line without '=' and 0 for a line with an empty name; both are
            // skipped.
            if (eq <= 0)
                continue;
            // Only the value is trimmed, which also strips a trailing '\r'. A name with spaces
            // around it does not match.
            const QByteArray name = line.left(eq), value = line.mid(eq + 1).trimmed();
            if (name == "STAKORA_PG_URL")
                found = QString::fromUtf8(value);
            else if (name == "PGPASSWORD")
                qputenv("PGPASSWORD", value);
        }
        return found;
    }();
    return url;
}

// The cluster's own database, for making and dropping the tests' databases.
QSqlDatabase ClusterAdmin()
{
    const QString connection = QStringLiteral("test-cluster-admin");
    // The lookup does not open the connection. It is invalid only on the first call, so the
    // connection is configured once, while open is retried on each call.
    QSqlDatabase admin = QSqlDatabase::database(connection, false);
    if (!admin.isValid()) {
        const QUrl url(ClusterUrl());
        admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        admin.setHostName(url.host());
        admin.setPort(url.port());
        admin.setUserName(url.userName());
        // A URL path of "/postgres" gives the database name "postgres".
        admin.setDatabaseName(url.path().mid(1));
    }
    if (!admin.isOpen())
        admin.open();
    return admin;
}

// the databases of TestDatabase, by folder and name
QHash<QString, QString> &MadeDatabases()
{
    static QHash<QString, QString> made;
    return made;
}

} // namespace

bool TestsOnPostgres()
{
    return !qEnvironmentVariableIsEmpty("STAKORA_TEST_PG_DIR");
}

QString NewPostgresDatabase()
{
    const QString cluster = ClusterUrl();
    if (cluster.isEmpty())
        return QString();
    static std::atomic<int> counter {0};
    // Example: ms 1700000012345 % 100000000 = 12345 with pid 4321 gives "t12345_4321_1". The pid
    // separates processes and the atomic counter separates calls within one process. The leading
    // letter keeps the name a valid unquoted identifier.
    const QString name = QStringLiteral("t%1_%2_%3")
                             .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                             .arg(::getpid())
                             .arg(++counter);
    QSqlQuery q(ClusterAdmin());
    // Any failure, including an existing name or an unopened admin connection, yields an empty
    // string.
    if (!q.exec(QStringLiteral("CREATE DATABASE ") + name))
        return QString();
    QUrl db(cluster);
    // The URL keeps the cluster's host, port and user, with only the path replaced.
    db.setPath(QLatin1Char('/') + name);
    return db.toString();
}

void DropPostgresDatabase(const QString &url)
{
    const QString name = QUrl(url).path().mid(1);
    if (ClusterUrl().isEmpty() || name.isEmpty())
        return;
    QSqlQuery q(ClusterAdmin());
    // WITH (FORCE) ends sessions still connected to the database, so the drop is not blocked by a
    // server left open.
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

QString TestDatabase(const QString &folder, const QString &name)
{
    if (!TestsOnPostgres())
        return folder + QLatin1Char('/') + name + QStringLiteral(".db");
    QHash<QString, QString> &made = MadeDatabases();
    const QString key = folder + QLatin1Char('/') + name;
    auto it = made.find(key);
    if (it == made.end()) {
        const QString url = NewPostgresDatabase();
        // no cluster: a database that cannot be opened, so the test says so
        it = made.insert(key,
                         url.isEmpty() ? QStringLiteral("postgresql://no-test-cluster/x") : url);
    }
    return *it;
}

TestEnv::TestEnv()
{
    // These are saved before being overwritten; the destructor restores them.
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
    // Relative paths used during the test resolve into WorkDir.
    QDir::setCurrent(WorkDir());
}

TestEnv::~TestEnv()
{
    // a test's databases go with its folder: the cluster's disk is not the test's to fill
    for (auto it = MadeDatabases().begin(); it != MadeDatabases().end();) {
        // The trailing '/' keeps a Root of "/tmp/a" from matching keys under "/tmp/ab". erase
        // returns the next iterator, so the loop can remove entries while it walks.
        if (it.key().startsWith(Root() + QLatin1Char('/'))) {
            DropPostgresDatabase(it.value());
            it = MadeDatabases().erase(it);
        } else {
            ++it;
        }
    }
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
    // QFile::copy does not overwrite, so files already in place are kept.
    for (const char *name : {"BtnBlank1.jpg", "BtnBlank2.jpg"})
        QFile::copy(AssetsDir() + QLatin1Char('/') + QLatin1String(name),
                    WorkDir() + QLatin1Char('/') + QLatin1String(name));
    QFile::copy(AssetsDir() + QStringLiteral("/Logo01.jpg"),
                ProgramDir() + QStringLiteral("/Logo01.jpg"));
}

::testing::AssertionResult TestEnv::MakeTlsCertificate() const
{
    // An existing certificate and key are reused, so a pair is made at most once per test folder.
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
    // Resetting first destroys the old server before the new one opens the same database.
    server.reset();
    // The default name "server" under Root() means a restart serves what the previous server
    // stored.
    server = std::make_unique<StakoraServer>(TestDatabase(Root()), StakoraServer::TestOptions());
    if (!server->IsReady())
        return ::testing::AssertionFailure() << "server: " << server->ErrorString().toStdString();
    // TLS is configured before Listen, so the URL written afterwards can be https.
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
    // The CA line is appended after WriteUrlcfg has created the file, using the same CRLF line
    // ending.
    if (tls) {
        QFile f(cfg);
        if (!f.open(QIODevice::Append))
            return ::testing::AssertionFailure() << "server: URLCFG.TXT not written";
        f.write("TLS_CA_FILE=" + TlsCertificate().toUtf8() + "\r\n");
    }
    return ::testing::AssertionSuccess();
}
