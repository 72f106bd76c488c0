// The wire as URLCFG.TXT sets it: the character set of what the link sends and how it
// reads replies, and https with a certificate the terminal trusts through TLS_CA_FILE.
#include "ServerLinkFixture.h"
#include "serverlink/WireCharset.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

struct CharsetCase
{
    const char *name;
    const char *setting; // CHARSET line of URLCFG.TXT; "" for none
    QByteArray wire; // "Äö€ é" on the wire
    const char *queryText; // how the server's parsed query shows it
};

const CharsetCase Cases[] = {
    {"Default", "", "\xC3\x84\xC3\xB6\xE2\x82\xAC \xC3\xA9",
     "V=\xC3\x84\xC3\xB6\xE2\x82\xAC \xC3\xA9"},
    {"Utf8", "CHARSET=UTF-8", "\xC3\x84\xC3\xB6\xE2\x82\xAC \xC3\xA9",
     "V=\xC3\x84\xC3\xB6\xE2\x82\xAC \xC3\xA9"},
    {"Windows1252", "CHARSET=WINDOWS-1252", "\xC4\xF6\x80 \xE9", "V=%C4%F6%80 %E9"},
    {"Cp1252", "CHARSET=cp1252", "\xC4\xF6\x80 \xE9", "V=%C4%F6%80 %E9"},
};

const QString Text = QStringLiteral("Äö€ é");

class WireCharsetTest : public ServerLinkFixture, public ::testing::WithParamInterface<CharsetCase>
{
protected:
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        const QString cfg = env->ProgramDir() + QStringLiteral("/URLCFG.TXT");
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(GetParam().setting) + "\r\n");
        f.close();
        delete UrlConfig;
        UrlConfig = new TTextList;
    }
};

TEST_P(WireCharsetTest, ValuesGoOutInTheSetCharacterSet)
{
    const CharsetCase &c = GetParam();
    const QString url = Url(ProcKey::KPXGETTIME);
    link->SetPostRequest(url, QStringLiteral("V=") + Text, false);
    link->ShowModal();
    EXPECT_EQ(server->LastBody(ProcKey::KPXGETTIME), "V=" + c.wire);

    link->SetSecurePostRequest(url, QStringLiteral("V=") + Text, false);
    link->ShowModal();
    EXPECT_EQ(server->LastPlainBody(ProcKey::KPXGETTIME), "V=" + c.wire);

    link->SetQueryRequest(url, QStringLiteral("V=") + Text, false);
    link->ShowModal();
    EXPECT_TRUE(server->LastQuery(ProcKey::KPXGETTIME).toUtf8().contains(c.queryText))
        << server->LastQuery(ProcKey::KPXGETTIME).toStdString();
}

TEST_P(WireCharsetTest, RepliesAreReadInTheSetCharacterSet)
{
    const CharsetCase &c = GetParam();
    // a bookmaker's server that answers in its own code page
    QTcpServer fake;
    ASSERT_TRUE(fake.listen(QHostAddress::LocalHost, 0));
    QByteArray body = "STATUS=0\r\nNAME=" + c.wire + "\r\n";
    QObject::connect(&fake, &QTcpServer::newConnection, &fake, [&] {
        QTcpSocket *s = fake.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, body] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    link->SetURLRequest(QStringLiteral("http://127.0.0.1:%1/texts.asp").arg(fake.serverPort()));
    link->ShowModal();
    EXPECT_EQ(link->StatusCode, 0) << link->StatusDesc.toStdString();
    EXPECT_EQ(link->ReplyList->Values(QStringLiteral("NAME")), Text);
}

INSTANTIATE_TEST_SUITE_P(Settings, WireCharsetTest, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WireCharset, ACharacterTheCodePageLacksGoesOutAsAQuestionMark)
{
    const TWireCharset cp(TWireCharset::Windows1252);
    EXPECT_EQ(cp.Encode(QStringLiteral("Ł€Œ")), QByteArray("?\x80\x8C"));
    EXPECT_EQ(cp.Decode("\x81\x9F"), QString(QChar(0xFFFD)) + QChar(0x178));
    // read in the wrong set, the same bytes are other letters: the setting matters
    EXPECT_NE(cp.Decode(Text.toUtf8()), Text);
    EXPECT_EQ(TWireCharset::FromName(QStringLiteral("latin9")).kind(), TWireCharset::Utf8);
}

class LinkOverTls : public ServerLinkFixture
{
};

TEST_F(LinkOverTls, AnHttpsServerIsReachedOnlyWithItsCertificateTrusted)
{
    ASSERT_TRUE(env->StartServer(server, true));
    const QString cfg = env->ProgramDir() + QStringLiteral("/URLCFG.TXT");
    QFile withCa(cfg);
    ASSERT_TRUE(withCa.open(QIODevice::ReadOnly));
    const QByteArray trusted = withCa.readAll();
    withCa.close();
    ASSERT_TRUE(trusted.contains("TLS_CA_FILE="));

    // without the setting the certificate is not trusted: nothing reaches the server
    ASSERT_TRUE(server->WriteUrlcfg(cfg));
    delete UrlConfig;
    UrlConfig = new TTextList;
    ASSERT_TRUE(Url(ProcKey::KPXGETTIME).startsWith(QLatin1String("https://127.0.0.1:")));
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    link->ShowModal();
    EXPECT_EQ(link->StatusCode, TF_GetWebData::StatusConnectionFailed);
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXGETTIME)), 0);

    // with it (read at start, as the terminal reads URLCFG.TXT), the logon goes through
    env->WriteProgramFile(QStringLiteral("URLCFG.TXT"), trusted);
    delete UrlConfig;
    UrlConfig = new TTextList;
    delete F_GetWebData;
    F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);
    link = F_GetWebData;
    Logon();
    EXPECT_EQ(link->StatusCode, 0) << link->StatusDesc.toStdString();
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXLOGIN)), 1);
}

} // namespace
