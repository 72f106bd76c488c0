#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class StakoraServer;

// Gives a test its own registry folder, PDF folder, program folder and working folder,
// and puts the previous ones back when it ends. Nothing touches the user's settings.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    QString Root() const { return m_dir.path(); }
    QString RegistryDir() const { return m_dir.path() + QStringLiteral("/registry"); }
    QString PdfDir() const { return m_dir.path() + QStringLiteral("/pdf"); }
    // The folder the program appears to run from (URLCFG.TXT and the logo go here).
    QString ProgramDir() const { return m_dir.path() + QStringLiteral("/program"); }
    // The current folder during the test (button pictures and loginlog.txt go here).
    QString WorkDir() const { return m_dir.path() + QStringLiteral("/work"); }

    // Writes a file into the program folder.
    void WriteProgramFile(const QString &name, const QByteArray &content) const;
    // Copies the button pictures and the logo from assets/ into the work and program folders.
    void InstallPictures() const;
    // Starts a reference server with fresh demo data in this test's folder, on 127.0.0.1 with
    // a free port, and writes the URLCFG.TXT that points the terminal at it. With tls the
    // server serves https with a certificate for 127.0.0.1 made now by the openssl command
    // (TlsCertificate()), and URLCFG.TXT names it in TLS_CA_FILE.
    ::testing::AssertionResult StartServer(std::unique_ptr<StakoraServer> &server,
                                           bool tls = false) const;
    // Makes (once) a self-signed certificate and key for 127.0.0.1 in this test's folder.
    ::testing::AssertionResult MakeTlsCertificate() const;
    QString TlsCertificate() const { return m_dir.path() + QStringLiteral("/tls-cert.pem"); }
    QString TlsKey() const { return m_dir.path() + QStringLiteral("/tls-key.pem"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldRegistry, m_oldPdf;
    QString m_oldCwd;
};

// The source tree's assets folder.
QString AssetsDir();

// The reference server's database for a test: an SQLite file in folder, or, when the tests
// run against PostgreSQL (STAKORA_TEST_PG_DIR names a cluster of scripts/pg-test-cluster.sh),
// a fresh database of that cluster. The same folder and name give the same database again,
// so a test can restart its server on what it stored.
QString TestDatabase(const QString &folder, const QString &name = QStringLiteral("server"));
// Whether TestDatabase hands out PostgreSQL databases.
bool TestsOnPostgres();
// A fresh, empty PostgreSQL database of the test cluster; empty when there is none.
QString NewPostgresDatabase();
