#include "Procedures.h"
#include "ReplyCoding.h"
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }

    void Start()
    {
        server = std::make_unique<StakoraServer>(TestDatabase(env.Root()), StakoraServer::TestOptions());
        ASSERT_TRUE(server->IsReady()) << server->ErrorString().toStdString();
        port = server->Listen();
        ASSERT_NE(port, 0);
    }

    static QByteArray Target(const char *key, const QString &query)
    {
        const QString page = key == QLatin1String(ProcKey::TERMINAL_UPD_URL)
            ? QStringLiteral("update/version.txt")
            : PageName(QLatin1String(key));
        return ('/' + page + (query.isEmpty() ? QString() : QLatin1Char('?') + query)).toUtf8();
    }

    RawReply Get(const char *key, const QString &query = QString())
    {
        return Exchange(port, "GET", Target(key, query));
    }

    RawReply PostLogon(TerminalSide &t, const QString &user, const QString &password)
    {
        int count = 0;
        const QByteArray body = t.LogonBody(user, password, count, ServerTime(port));
        return Exchange(port, "POST",
                        Target(ProcKey::KPXLOGIN, QStringLiteral("DATA0=%1").arg(count)), body);
    }

    // A logon that must succeed; the terminal side then holds the session.
    TStringList Logon(TerminalSide &t, const QString &user = QStringLiteral("demo"),
                      const QString &password = QStringLiteral("demo"))
    {
        const RawReply raw = PostLogon(t, user, password);
        EXPECT_EQ(raw.status, 200);
        TStringList list = t.Read(raw, true);
        EXPECT_EQ(list.Values("STATUS"), "0") << list.Text().toStdString();
        EXPECT_TRUE(t.Accept(list, true));
        return list;
    }

    // A sequenced GET as the terminal sends it, with the terminal's token handling.
    TStringList Sequenced(TerminalSide &t, const char *key, const QString &token,
                          bool *accepted = nullptr)
    {
        const RawReply raw
            = Get(key, QStringLiteral("DATA1=") + t.Cookie() + QStringLiteral("&DATA2=") + token);
        TStringList list = t.Read(raw, false);
        const bool ok = t.Accept(list, false);
        if (accepted)
            *accepted = ok;
        return list;
    }

    int CountRows(const QString &sql)
    {
        QSqlQuery q(server->Database());
        EXPECT_TRUE(q.exec(sql));
        return q.next() ? q.value(0).toInt() : -1;
    }

    TestEnv env;
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
};

TEST_F(ServerTest, LogonIsDecipheredAndOpensASessionWithTheTerminalKeys)
{
    TerminalSide t;
    const RawReply raw = PostLogon(t, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_TRUE(raw.Header("Set-Cookie").startsWith("DATA0="));
    TStringList list = t.Read(raw, true);
    ASSERT_EQ(list.Values("STATUS"), "0") << list.Text().toStdString();
    EXPECT_EQ(list.Values("CURRENCY"), "EUR");
    EXPECT_EQ(list.Values("REGIONID"), "1");
    EXPECT_EQ(list.Values("STRINGSVERSION").toInt(), server->Store().StringsVersion(1));
    EXPECT_FALSE(list.Values("DATA2").isEmpty());
    const int session = list.Values("DATA1").toInt();
    ASSERT_GT(session, 0);

    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(
        QStringLiteral("SELECT client_key, server_key, is_open FROM sessions WHERE session_no = %1")
            .arg(session)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), t.Procs.GetClientKey());
    EXPECT_EQ(q.value(1).toString(), t.Procs.GetServerKey());
    EXPECT_EQ(q.value(2).toInt(), 1);

    EXPECT_TRUE(
        server->LastPlainBody(ProcKey::KPXLOGIN).startsWith("username=demo&password=demo&SEQ="));
    // the requests table keeps what happened, never what was sent
    server->FlushRequestLog();
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT status, bytes_in, bytes_out, duration_ms FROM "
                                      "requests WHERE proc_key = 'KPXLOGIN'")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QLatin1String("0"));
    EXPECT_EQ(q.value(1).toLongLong(), server->LastBody(ProcKey::KPXLOGIN).size());
    EXPECT_GT(q.value(2).toLongLong(), 0);
    const QSqlRecord columns = server->Database().record(QStringLiteral("requests"));
    for (int i = 0; i < columns.count(); ++i) {
        EXPECT_NE(columns.fieldName(i), QLatin1String("body"));
        EXPECT_NE(columns.fieldName(i), QLatin1String("query"));
    }
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM requests")));
    while (q.next())
        for (int i = 0; i < columns.count(); ++i) {
            const QString v = q.value(i).toString();
            EXPECT_FALSE(v.contains(QLatin1String("demo"))) << v.toStdString();
            EXPECT_FALSE(v.contains(t.Procs.GetClientKey())) << v.toStdString();
            EXPECT_FALSE(v.contains(t.SequenceToken)) << v.toStdString();
        }
}

QStringList capturedLog;

void CaptureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    capturedLog.append(QLatin1String(context.category) + QStringLiteral(": ") + message);
}

TEST_F(ServerTest, LogNamesEachExchangeButNeverThePasswordOrCipherText)
{
    server->Store().AddUser(QStringLiteral("logged"), QStringLiteral("Secret-77"), 1);
    capturedLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    TerminalSide t;
    int count = 0;
    const QByteArray body = t.LogonBody(QStringLiteral("logged"), QStringLiteral("Secret-77"),
                                        count, ServerTime(port));
    const RawReply raw = Exchange(
        port, "POST", Target(ProcKey::KPXLOGIN, QStringLiteral("DATA0=%1").arg(count)), body);
    qInstallMessageHandler(previous);
    EXPECT_EQ(t.Read(raw, true).Values("STATUS"), "0");
    const QString log = capturedLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QLatin1String("stakora.server: POST KPXLOGIN status 0")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("Secret-77")));
    EXPECT_FALSE(log.contains(QString::fromLatin1(body.left(24))));
    EXPECT_FALSE(log.contains(QString::fromLatin1(raw.body.left(24))));
}

TEST_F(ServerTest, EachLogonOpensItsOwnSessionAndPasswordsMayHoldSeparators)
{
    server->Store().AddUser(QStringLiteral("amp"), QStringLiteral("a&SEQ=1&b"), 1);
    TerminalSide first, second;
    const int a = Logon(first).Values("DATA1").toInt();
    const int b
        = Logon(second, QStringLiteral("amp"), QStringLiteral("a&SEQ=1&b")).Values("DATA1").toInt();
    EXPECT_GT(b, a);
}

struct RefusalCase
{
    const char *name;
    const char *user;
    const char *password;
    enum Damage { None, Plain, WrongCount, Garbage, OldSeq, NoSeq } damage;
};

class LogonRefusal : public ServerTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(LogonRefusal, NoSessionAndAReadableReason)
{
    const RefusalCase c = GetParam();
    const int sessionsBefore = CountRows(QStringLiteral("SELECT count(*) FROM sessions"));
    TerminalSide t;
    int count = 0;
    const QString seq = c.damage == RefusalCase::OldSeq ? QStringLiteral("20260101120000")
        : c.damage == RefusalCase::NoSeq                ? QString()
                                                        : ServerTime(port);
    QByteArray body
        = t.LogonBody(QString::fromUtf8(c.user), QString::fromUtf8(c.password), count, seq);
    QString query = QStringLiteral("DATA0=%1").arg(count);
    switch (c.damage) {
    case RefusalCase::None:
    case RefusalCase::OldSeq:
    case RefusalCase::NoSeq:
        break;
    case RefusalCase::Plain:
        body = "username=demo&password=demo&SEQ=1&CKey=123456789&SKey=234567890";
        query.clear();
        break;
    case RefusalCase::WrongCount:
        query = QStringLiteral("DATA0=%1").arg(count + 1);
        break;
    case RefusalCase::Garbage:
        body = QByteArray(256, 'A');
        query = QStringLiteral("DATA0=1");
        break;
    }
    const RawReply raw = Exchange(port, "POST", Target(ProcKey::KPXLOGIN, query), body);
    const TStringList list = t.Read(raw, true);
    EXPECT_NE(list.Values("STATUS"), "");
    EXPECT_NE(list.Values("STATUS"), "0");
    EXPECT_FALSE(list.Values("STATUSDESC").isEmpty());
    EXPECT_TRUE(list.Values("DATA2").isEmpty());
    EXPECT_TRUE(list.Values("DATA1").isEmpty());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT count(*) FROM sessions")), sessionsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogonRefusal,
    ::testing::Values(RefusalCase {"WrongPassword", "demo", "wrong", RefusalCase::None},
                      RefusalCase {"UnknownUser", "nobody", "demo", RefusalCase::None},
                      RefusalCase {"EmptyPassword", "demo", "", RefusalCase::None},
                      RefusalCase {"NotEnciphered", "demo", "demo", RefusalCase::Plain},
                      RefusalCase {"CountDoesNotMatchBody", "demo", "demo",
                                   RefusalCase::WrongCount},
                      RefusalCase {"NotACipherText", "demo", "demo", RefusalCase::Garbage},
                      // a SEQ this server never handed out, or none
                      RefusalCase {"SeqNotAServerTime", "demo", "demo", RefusalCase::OldSeq},
                      RefusalCase {"NoSeq", "demo", "demo", RefusalCase::NoSeq}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerTest, TokensAreAcceptedOnceAndARefusalKeepsTheExpectedToken)
{
    TerminalSide t;
    Logon(t);
    bool accepted = false;

    const QString first = t.SequenceToken;
    TStringList list = Sequenced(t, ProcKey::KPXTERMPARAMS, first, &accepted);
    EXPECT_EQ(list.Values("STATUS"), "0");
    EXPECT_EQ(list.Values("PARAM_1"), "Stakora Betting - Demo Shop");
    ASSERT_TRUE(accepted);
    const QString second = t.SequenceToken;
    ASSERT_NE(second, first);

    struct
    {
        const char *name;
        QString token;
    } refused[] = {
        {"replayed", first},
        {"wrong", QStringLiteral("12345")},
        {"missing", QString()},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        list = Sequenced(t, ProcKey::KPXTERMPARAMS, r.token, &accepted);
        EXPECT_EQ(list.Values("STATUS"), "4");
        EXPECT_FALSE(list.Values("STATUSDESC").isEmpty());
        EXPECT_FALSE(accepted) << "a refusal must not bring a new DATA2";
        EXPECT_EQ(t.SequenceToken, second);
    }

    // the expected token survived the refusals
    list = Sequenced(t, ProcKey::KPXLOGOUT, second, &accepted);
    EXPECT_EQ(list.Values("STATUS"), "0");
    EXPECT_TRUE(accepted);
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT is_open FROM sessions WHERE session_no = ")
                       + t.SessionNumber));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);

    // a closed session takes nothing more, even with its current token
    list = Sequenced(t, ProcKey::KPXTERMPARAMS, t.SequenceToken, &accepted);
    EXPECT_EQ(list.Values("STATUS"), "5");
    EXPECT_FALSE(accepted);
}

TEST_F(ServerTest, ATokenIsBoundToItsSessionCookie)
{
    TerminalSide a, b;
    Logon(a);
    Logon(b);
    bool accepted = false;
    // b's cookie with a's token
    const RawReply raw
        = Get(ProcKey::KPXTERMPARAMS,
              QStringLiteral("DATA1=") + b.Cookie() + QStringLiteral("&DATA2=") + a.SequenceToken);
    EXPECT_EQ(b.Read(raw, false).Values("STATUS"), "4");
    // a cookie whose client key is not the session's
    TerminalSide forged = a;
    forged.ClientKey = QStringLiteral("111111111");
    EXPECT_EQ(
        Sequenced(forged, ProcKey::KPXTERMPARAMS, a.SequenceToken, &accepted).Values("STATUS"),
        "5");
    EXPECT_EQ(Sequenced(a, ProcKey::KPXTERMPARAMS, a.SequenceToken, &accepted).Values("STATUS"),
              "0");
    EXPECT_TRUE(accepted);
}

TEST_F(ServerTest, TerminalParametersPreferTheTerminalsOwnValues)
{
    TerminalSide t;
    Logon(t);
    server->Store().SetParameter(t.SessionNumber.toInt(), QStringLiteral("PARAM_2"),
                                 QStringLiteral("Counter 2"));
    const TStringList list = Sequenced(t, ProcKey::KPXTERMPARAMS, t.SequenceToken);
    EXPECT_EQ(list.Values("PARAM_1"), "Stakora Betting - Demo Shop");
    EXPECT_EQ(list.Values("PARAM_2"), "Counter 2");
    EXPECT_EQ(list.Lines().filter(QRegularExpression(QStringLiteral("^PARAM_2="))).size(), 1);
}

class EncipheredReply : public ServerTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EncipheredReply, DecipheresToThePlainReplyInEitherCountForm)
{
    const bool longForm = GetParam();
    TerminalSide t;
    const QString query = QStringLiteral("DATA1=SID0000000&Regionid=1");
    const TStringList plain = t.Read(Get(ProcKey::KPXSTRDATA, query), false);
    ASSERT_GT(plain.Count(), 20);

    // a GET reply of many blocks
    server->SetEncipherReplies(QLatin1String(ProcKey::KPXSTRDATA), true, longForm);
    const RawReply raw = Get(ProcKey::KPXSTRDATA, query);
    const QByteArray cookie = raw.Header("Set-Cookie");
    const TStringList list = t.Read(raw, false);
    ASSERT_GT(t.LastCount, 1);
    EXPECT_EQ(cookie, "DATA0=" + QByteArray::number(t.LastCount) + (longForm ? "00" : ""));
    EXPECT_EQ(raw.body.size(), t.LastCount * 256);
    EXPECT_EQ(list.Lines(), plain.Lines());

    // and the enciphered POST reply of the logon
    server->SetEncipherReplies(QLatin1String(ProcKey::KPXLOGIN), true, longForm);
    const RawReply logon = PostLogon(t, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(logon.Header("Set-Cookie").size(), QByteArray("DATA0=").size() + (longForm ? 3 : 1));
    EXPECT_EQ(t.Read(logon, true).Values("CURRENCY"), "EUR");
}

INSTANTIATE_TEST_SUITE_P(Forms, EncipheredReply, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "LongCount" : "ShortCount"; });

TEST(ServerReplyCoding, Data0CookieReadsBackAsTheCount)
{
    const struct
    {
        int count;
        bool longForm;
        const char *cookie;
    } cases[] = {
        {1, false, "DATA0=1"},    {1, true, "DATA0=100"},      {12, false, "DATA0=12"},
        {12, true, "DATA0=1200"}, {123, false, "DATA0=12300"}, {123, true, "DATA0=12300"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cookie);
        const QByteArray cookie = ReplyCoding::Data0Cookie(c.count, c.longForm);
        EXPECT_EQ(cookie, QByteArray(c.cookie));
        // the terminal drops the last two characters of a value longer than two
        QByteArray v = cookie.mid(6);
        if (v.size() > 2)
            v.chop(2);
        EXPECT_EQ(v.toInt(), c.count);
    }
}

TEST(ServerReplyCoding, UrlEncodingSurvivesTheTerminalsDecoding)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    TWebSafeProcs procs;
    int count = 0;
    const QByteArray cipher = procs.Encipher("STATUS=0\r\nNAME=a+b %41&c=d\r\n", count);
    const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._~%-]*$"));
    for (const QByteArray &bytes : {all, cipher, QByteArray("a+b c%20")}) {
        const QByteArray encoded = ReplyCoding::UrlEncode(bytes);
        EXPECT_TRUE(safe.match(QString::fromLatin1(encoded)).hasMatch()) << encoded.constData();
        EXPECT_EQ(HttpDecode(encoded), bytes);
    }
}

TEST_F(ServerTest, PostRepliesAreUrlEncodedAndGetRepliesPlain)
{
    server->SetEncipherReplies(QLatin1String(ProcKey::KPXLOGIN), false, false);
    TerminalSide t;
    const RawReply post = PostLogon(t, QStringLiteral("demo"), QStringLiteral("wrong"));
    EXPECT_TRUE(post.body.startsWith("STATUS%3D1%0D%0ASTATUSDESC%3DUnknown%20user"))
        << post.body.constData();
    const RawReply get = Get(ProcKey::KPXGETTIME, QStringLiteral("DATA1=SID0000000"));
    EXPECT_TRUE(get.body.startsWith("STATUS=0\r\nSERVTIME=")) << get.body.constData();
}

TEST_F(ServerTest, TextTableCarriesTheBaseAddressAndANewVersionOnChange)
{
    const int before = server->Store().StringsVersion(1);
    server->Store().SetText(1, 268, QStringLiteral("{BASE}start.html"));
    server->Store().SetText(1, 9001, QStringLiteral("two\nlines"));
    const int after = server->Store().StringsVersion(1);
    EXPECT_EQ(after, before + 2);

    TerminalSide t;
    const TStringList list
        = t.Read(Get(ProcKey::KPXSTRDATA, QStringLiteral("DATA1=SID0000000&Regionid=1")), false);
    EXPECT_EQ(list.Values("STATUS"), "0");
    EXPECT_EQ(list.Values("TEXTSTRING(268)"), server->BaseUrl() + QStringLiteral("start.html"));
    EXPECT_EQ(list.Values("TEXTSTRING(9001)"), "two\\nlines");
    EXPECT_EQ(list.Values("STRINGSVERSION").toInt(), after);
    EXPECT_EQ(Logon(t).Values("STRINGSVERSION").toInt(), after);

    for (const char *region : {"77", "abc", ""}) {
        SCOPED_TRACE(region);
        const TStringList refused
            = t.Read(Get(ProcKey::KPXSTRDATA,
                         QStringLiteral("DATA1=SID0000000&Regionid=") + QLatin1String(region)),
                     false);
        EXPECT_EQ(refused.Values("STATUS"), "2");
        EXPECT_TRUE(refused.Lines().filter(QStringLiteral("TEXTSTRING")).isEmpty());
    }
}

TEST_F(ServerTest, TelephoneCodesBeforeLogon)
{
    TerminalSide t;
    const TStringList list
        = t.Read(Get(ProcKey::KPXINTTELCODES, QStringLiteral("DATA1=SID0000000&EU=1")), false);
    EXPECT_EQ(list.Values("ERRCODE"), "0");
    EXPECT_EQ(list.Values("TERMTELCODE"), "353");
    const int n = list.Values("ITEM_COUNT").toInt();
    ASSERT_GE(n, 12);
    QSet<int> lengths;
    int eu = 0;
    for (int i = 1; i <= n; ++i) {
        const QString code = list.Values(QStringLiteral("TELCODE_%1").arg(i));
        EXPECT_FALSE(list.Values(QStringLiteral("NAME_%1").arg(i)).isEmpty());
        EXPECT_FALSE(list.Values(QStringLiteral("NAME_%1").arg(i)).contains(QLatin1Char(',')));
        lengths.insert(code.size());
        eu += list.Values(QStringLiteral("EU_%1").arg(i)).toInt();
    }
    EXPECT_EQ(lengths, QSet<int>({1, 2, 3, 4}));
    EXPECT_GT(eu, 0);
    EXPECT_LT(eu, n);
}

TEST_F(ServerTest, UpdateCheckAndStartPage)
{
    EXPECT_TRUE(Get(ProcKey::TERMINAL_UPD_URL).body.startsWith("15.4\r\n"));
    server->SetNewestVersion(QStringLiteral("15.5"));
    EXPECT_TRUE(Get(ProcKey::TERMINAL_UPD_URL).body.startsWith("15.5\r\n"));

    const RawReply page = Exchange(port, "GET", "/start.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.Header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("<html")) << page.body.left(100).constData();
    EXPECT_EQ(Exchange(port, "GET", "/nothing-here.asp").status, 404);
}

TEST_F(ServerTest, ProcedureWithoutAHandlerSaysSo)
{
    // any key of the terminal that this server does not answer yet
    const char *key = nullptr;
    for (const char *k : ProcKey::All)
        if (!FindProcedure(QString::fromLatin1(k))) {
            key = k;
            break;
        }
    if (!key)
        GTEST_SKIP() << "every procedure of the terminal has a handler";
    TerminalSide t;
    const TStringList list = t.Read(Get(key, QStringLiteral("DATA1=SID0000000")), false);
    EXPECT_EQ(list.Values("STATUS"), "98");
    EXPECT_EQ(list.Values("ERRCODE"), "98");
    EXPECT_TRUE(list.Values("ERRMSG").contains(QLatin1String(key)));
}

TEST_F(ServerTest, RestartKeepsUsersSessionsAndTheExpectedToken)
{
    server->Store().AddUser(QStringLiteral("late"), QStringLiteral("pw"), 1);
    TerminalSide t;
    Logon(t);
    server.reset();
    Start();
    bool accepted = false;
    const TStringList list = Sequenced(t, ProcKey::KPXTERMPARAMS, t.SequenceToken, &accepted);
    EXPECT_EQ(list.Values("STATUS"), "0") << list.Text().toStdString();
    EXPECT_TRUE(accepted);
    TerminalSide other;
    Logon(other, QStringLiteral("late"), QStringLiteral("pw"));
    EXPECT_GT(other.SessionNumber.toInt(), t.SessionNumber.toInt());
}

TEST_F(ServerTest, UrlcfgLinesMapBackToTheirProcedures)
{
    const QString path = env.ProgramDir() + QStringLiteral("/URLCFG.TXT");
    ASSERT_TRUE(server->WriteUrlcfg(path));
    TStringList cfg;
    cfg.LoadFromFile(path);
    const QString base = server->BaseUrl();
    EXPECT_EQ(cfg.Values("APPNAME"), "Stakora");
    EXPECT_EQ(cfg.Values("EXENAME"), "stakora");
    EXPECT_FALSE(cfg.Values("APPID").isEmpty());
    EXPECT_EQ(cfg.Values("WEBSERVER_URL"), base + QStringLiteral("tlx/"));
    EXPECT_EQ(cfg.Values("ASPSERVER_URL"), base + QStringLiteral("asp/"));
    EXPECT_EQ(cfg.Values("TERMINAL_UPD_URL"), base + QStringLiteral("update/version.txt"));
    QSet<QString> extensions;
    for (const char *key : ProcKey::All) {
        SCOPED_TRACE(key);
        const QString page = cfg.Values(QLatin1String(key));
        const QString ext = page.section(QLatin1Char('.'), 1).left(3).toLower();
        ASSERT_TRUE(ext == QLatin1String("asp") || ext == QLatin1String("tlx"))
            << page.toStdString();
        extensions.insert(ext);
        EXPECT_EQ(PageKey(page), QLatin1String(key));
        // the address the terminal builds from the line reaches that procedure
        const QString url = (ext == QLatin1String("asp") ? cfg.Values("ASPSERVER_URL")
                                                         : cfg.Values("WEBSERVER_URL"))
            + page;
        const int before = server->RequestCount(QLatin1String(key));
        Exchange(port, "GET", QUrl(url).path().toUtf8() + "?DATA1=SID0000000");
        EXPECT_EQ(server->RequestCount(QLatin1String(key)), before + 1);
    }
    EXPECT_EQ(extensions.size(), 2);
}

} // namespace
