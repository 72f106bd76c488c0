/*
 * Integration tests that run two servers on one PostgreSQL database and check that a terminal's
 * session, bets, payouts and sequence tokens hold when requests move between them. The ServerChain
 * fixture makes a fresh database, seeds one league and fixture through BettingStore, starts two
 * server processes, and at teardown stops them, counts the conflict lines in their logs and drops
 * the database. Logon, SecurePost, Sequenced and Bet drive a TerminalSide; after each sequenced
 * reply the side must Accept it to carry the next token into its following request. The last test
 * puts two in-process servers behind a round-robin proxy and drives the terminal's own link
 * through that one address.
 */
#include "BettingStore.h"
#include "ServerProgram.h"
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "cipher/CipherKeyTables.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "money/PlacementConfirm.h"
#include "platform/Messages.h"
#include "serverlink/GetWebData.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

// A chain of shops: two server programs on one PostgreSQL database. A terminal may reach
// either of them for any request, and two terminals may reach both at the same moment.

namespace {

// Builds a request target as a slash, the page name mapped from the procedure key, a question mark
// and the query, encoded as UTF-8; a key with query "DATA0=3" gives "/<page>?DATA0=3".
QByteArray Target(const char *key, const QString &query)
{
    return ('/' + PageName(QLatin1String(key)) + QLatin1Char('?') + query).toUtf8();
}

class ServerChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These tests need two servers on one shared database, which the test setup provides only
        // on PostgreSQL; elsewhere the whole fixture is skipped.
        if (!TestsOnPostgres())
            GTEST_SKIP() << "several servers share a PostgreSQL database only";
        database = NewPostgresDatabase();
        ASSERT_FALSE(database.isEmpty()) << "no database in the test cluster";
        // the tables, the demo users (cheap password hashes) and a fixture of tomorrow at
        // evens for the home side (1/1: 2.00)
        store = std::make_unique<ServerStore>(database, StakoraServer::TestOptions().store);
        ASSERT_TRUE(store->IsOpen()) << store->ErrorString().toStdString();
        BettingStore betting(*store);
        fixture.leagueId = betting.AddLeague(QStringLiteral("Chain League"), 1);
        fixture.home = QStringLiteral("Ashby");
        fixture.away = QStringLiteral("Brook");
        // Kick-off is a day ahead of the present UTC time.
        fixture.kickOff = QDateTime::currentDateTimeUtc().addDays(1);
        betting.AddFixture(fixture, {{1, 1}, {9, 4}, {3, 1}});
        // Both servers start only after the store has created the tables and seeded the fixture,
        // and each gets its own port and its own log.
        portA = Start(a);
        portB = Start(b);
        ASSERT_NE(portA, 0);
        ASSERT_NE(portB, 0);
    }

    void TearDown() override
    {
        // Each process gets five seconds to end after terminate, then is killed; its log is read
        // only after it has stopped.
        int conflicts = 0;
        for (QProcess *p : {&a, &b}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
        }
        // Each log line with this text marks a request one server ran again after losing a race to
        // the other, so the sum shows how often the two actually met.
        for (const char *name : {"/a.log", "/b.log"}) {
            QFile log(env.Root() + QLatin1String(name));
            if (log.open(QIODevice::ReadOnly))
                conflicts += int(log.readAll().count("ran into another server process"));
        }
        // how often the two really met: a request run again after losing a race
        std::printf("requests run again after a conflict: %d\n", conflicts);
        // The store's connection is closed before the drop, since PostgreSQL will not drop a
        // database that still has open connections.
        store.reset();
        DropPostgresDatabase(database);
    }

    // Stderr goes to a.log for process a and b.log for any other, the files TearDown reads; port
    // "0" lets the program choose, and the port it reports comes back, with SetUp treating 0 as a
    // failed start.
    quint16 Start(QProcess &p)
    {
        p.setStandardErrorFile(env.Root()
                               + (&p == &a ? QStringLiteral("/a.log") : QStringLiteral("/b.log")));
        return StartProgram(p,
                            {QStringLiteral("--db"), database, QStringLiteral("--port"),
                             QStringLiteral("0"), QStringLiteral("--admin")});
    }

    // The "demo" user logs on with "demo" and every other user with "1234"; the body is built with
    // the named server's present time, and a STATUS other than "0" stops the test with the
    // server's STATUSDESC.
    static void Logon(TerminalSide &side, quint16 port, const QString &user)
    {
        const QString password
            = user == QLatin1String("demo") ? QStringLiteral("demo") : QStringLiteral("1234");
        int count = 0;
        const QByteArray body = side.LogonBody(user, password, count, ServerTime(port));
        const TStringList list = side.Read(
            Exchange(port, "POST", Target(ProcKey::KPXLOGIN, QStringLiteral("DATA0=%1").arg(count)),
                     body),
            true);
        ASSERT_EQ(list.Values("STATUS"), "0") << list.Values("STATUSDESC").toStdString();
        ASSERT_TRUE(side.Accept(list, true));
    }

    // An enciphered, sequenced post with the terminal's present token, not yet sent.
    static RawRequest SecurePost(TerminalSide &side, quint16 port, const char *key,
                                 const QString &text)
    {
        int count = 0;
        // Encipher fills count, which travels as DATA0; DATA2 carries the present sequence token
        // and DATA1 the cookie, so a copy of the request is the same token presented again.
        const QByteArray cipher = side.Procs.Encipher(text.toUtf8(), count);
        return {port, "POST",
                Target(key,
                       QStringLiteral("DATA0=%1&DATA2=%2&DATA1=%3")
                           .arg(count)
                           .arg(side.SequenceToken, side.Cookie())),
                cipher};
    }

    // Sends one sequenced post and takes its next token.
    static TStringList Sequenced(TerminalSide &side, quint16 port, const char *key,
                                 const QString &text)
    {
        const RawRequest r = SecurePost(side, port, key, text);
        TStringList list = side.Read(Exchange(r.port, r.method, r.target, r.body), true);
        // A sequenced reply with no next token is a failure, but the list is still returned so the
        // caller can check its fields.
        EXPECT_TRUE(side.Accept(list, false)) << key << " brought no next token";
        return list;
    }

    // A single on the home side, placed through one server and confirmed through another;
    // its receipt.
    QString Bet(TerminalSide &side, quint16 placeAt, quint16 confirmAt, const QString &stake)
    {
        // The stake appears twice, in MM after "1;" and in MS, and the bet is on the fixture's
        // first outcome, the home side at evens, so a stake of 2.50 returns 5.00.
        const QString text = QStringList {QStringLiteral("BET_TYPE=35000"),
                                          QStringLiteral("BET_TYPE_1=1"),
                                          QStringLiteral("LC=35000"),
                                          QStringLiteral("CT=35000"),
                                          QStringLiteral("MC=1"),
                                          QStringLiteral("MM=1;") + stake,
                                          QStringLiteral("MS=") + stake,
                                          QStringLiteral("OBJID_1=%1").arg(fixture.outcomes[0].id),
                                          QStringLiteral("M1=1;0.00;1")}
                                 .join(QStringLiteral("\r\n"));
        const TStringList placed = Sequenced(side, placeAt, ProcKey::KPXPLACE, text);
        EXPECT_EQ(placed.Values("ERROR"), "0") << placed.Values("ERRMSG").toStdString();
        // The confirmation is a plain GET carrying the cookie, the BETID from the placement reply
        // and the token Accept just took; its ERRCODE must be "0".
        const TStringList confirmed = side.Read(
            Exchange(confirmAt, "GET",
                     Target(ProcKey::KPXUBPLACE,
                            QStringLiteral("DATA1=%1&Data3=%2&DATA4=%3")
                                .arg(side.Cookie(), placed.Values("BETID"), side.SequenceToken))),
            false);
        EXPECT_EQ(confirmed.Values("ERRCODE"), "0") << confirmed.Values("ERRMSG").toStdString();
        return placed.Values("RECEIPT");
    }

    // Returns -1 when the query fails or has no row, so a broken query fails any count comparison
    // rather than passing as zero.
    qint64 Scalar(const QString &sql)
    {
        QSqlQuery q(store->Database());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

    // env gives the root for the two logs; store is the test's own connection to the shared
    // database, used for seeding and for Scalar checks.
    TestEnv env;
    QString database;
    std::unique_ptr<ServerStore> store;
    BettingStore::Fixture fixture;
    QProcess a, b;
    quint16 portA = 0, portB = 0;
};

TEST_F(ServerChain, ALogonThroughOneServerCarriesOnThroughTheOther)
{
    TerminalSide t;
    Logon(t, portA, QStringLiteral("demo"));
    // Placed through B and confirmed through A, right after a logon at A, so the token issued by
    // one server is taken by the other.
    const QString receipt = Bet(t, portB, portA, QStringLiteral("2.50"));
    ASSERT_EQ(receipt.size(), 8);
    // and on again through the second server: the bet is there, not settled yet
    const TStringList win
        = Sequenced(t, portB, ProcKey::KPXGETWIN, QStringLiteral("RECEIPT=") + receipt);
    EXPECT_EQ(win.Values("STATUS"), "1");
    EXPECT_NE(win.Values("ERRMSG").indexOf(QLatin1String("not settled")), -1)
        << win.Values("ERRMSG").toStdString();
    // 2.50 is stored as 250 cents, confirmed, under this terminal's session number.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM bets WHERE confirmed = 1 AND "
                                    "total_cents = 250 AND session_no = %1")
                         .arg(t.SessionNumber)),
              1);
    // the logoff through the first server ends the session for both
    const TStringList off = t.Read(
        Exchange(portA, "GET",
                 Target(ProcKey::KPXLOGOUT,
                        QStringLiteral("DATA1=%1&DATA2=%2").arg(t.Cookie(), t.SequenceToken))),
        false);
    ASSERT_EQ(off.Values("STATUS"), "0") << off.Text().toStdString();
    // The logoff reply's token is accepted so the late request below is built with the newest
    // token and fails only because the session ended.
    ASSERT_TRUE(t.Accept(off, false));
    const RawRequest late
        = SecurePost(t, portB, ProcKey::KPXGETWIN, QStringLiteral("RECEIPT=") + receipt);
    const TStringList after
        = t.Read(Exchange(late.port, late.method, late.target, late.body), true);
    // STATUS "5" is what the second server answers once the first has ended the session.
    EXPECT_EQ(after.Values("STATUS"), "5") << after.Text().toStdString();
}

TEST_F(ServerChain, AWinningReceiptPresentedAtTwoServersAtOnceIsPaidOnce)
{
    TerminalSide one, two;
    Logon(one, portA, QStringLiteral("demo"));
    Logon(two, portB, QStringLiteral("cashier"));
    // eight singles of 2.50 at 2.00: each pays 5.00
    QStringList receipts;
    // Even i places through B and odd i through A, and every confirmation goes through A.
    for (int i = 0; i < 8; ++i)
        receipts << Bet(one, i % 2 ? portA : portB, portA, QStringLiteral("2.50"));
    // The admin call on B settles the fixture 2-0 at full time, a home win, so each of the eight
    // singles now pays 2.50 at 2.00, that is 5.00.
    ASSERT_EQ(
        Exchange(portB, "GET",
                 QStringLiteral("/__admin/settle?fixid=%1&ht=1-0&ft=2-0").arg(fixture.id).toUtf8())
            .status,
        200);

    int paid = 0, refused = 0;
    for (const QString &receipt : receipts) {
        // Both servers get the same receipt at the same moment, each from a different terminal
        // with its own session and token.
        const QList<RawReply> replies = ExchangeAll(
            {SecurePost(one, portA, ProcKey::KPXINSPAY, QStringLiteral("RECEIPTID=") + receipt),
             SecurePost(two, portB, ProcKey::KPXINSPAY, QStringLiteral("RECEIPTID=") + receipt)});
        ASSERT_EQ(replies.size(), 2);
        // replies[i] answers the request built by sides[i], so each side reads and accepts the
        // reply to its own token.
        TerminalSide *sides[] = {&one, &two};
        int paidNow = 0;
        for (int i = 0; i < 2; ++i) {
            const TStringList list = sides[i]->Read(replies[i], true);
            // Even a refused payout must carry a next token, or that side could not send its next
            // request.
            ASSERT_TRUE(sides[i]->Accept(list, false))
                << "no next token: " << list.Text().toStdString();
            if (list.Values("ERROR") == QLatin1String("0")) {
                ++paidNow;
                EXPECT_EQ(list.Values("AMOUNT"), "5.00");
            } else {
                ++refused;
                // The losing request of each pair must fail with ERROR "3"; over eight receipts
                // this gives eight payouts, eight refusals and 8 × 500 = 4000 cents in
                // win_payouts.
                EXPECT_EQ(list.Values("ERROR"), "3") << list.Values("ERRMSG").toStdString();
            }
        }
        EXPECT_EQ(paidNow, 1) << receipt.toStdString();
        paid += paidNow;
    }
    EXPECT_EQ(paid, 8);
    EXPECT_EQ(refused, 8);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM win_payouts")), 8);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT sum(amount_cents) FROM win_payouts")), 4000);
}

TEST_F(ServerChain, TheSameTokenAtTwoServersAtOnceIsTakenOnce)
{
    TerminalSide t;
    Logon(t, portA, QStringLiteral("demo"));
    const QString receipt = Bet(t, portA, portA, QStringLiteral("1.00"));
    const qint64 usedBefore
        = Scalar(QStringLiteral("SELECT count(*) FROM used_tokens WHERE session_no = %1")
                     .arg(t.SessionNumber));
    for (int round = 0; round < 10; ++round) {
        const RawRequest first
            = SecurePost(t, portA, ProcKey::KPXGETWIN, QStringLiteral("RECEIPT=") + receipt);
        // The copy keeps the enciphered body, count and token; only the port changes, so both
        // servers are offered one token at once.
        RawRequest second = first;
        second.port = portB;
        const QList<RawReply> replies = ExchangeAll({first, second});
        int taken = 0;
        TStringList accepted;
        for (const RawReply &r : replies) {
            // A copy reads each reply so t's own token is not moved until the winning reply is
            // known.
            TerminalSide reader = t; // reads without taking a token
            const TStringList list = reader.Read(r, true);
            // Only the reply that took the token carries a DATA2, the next token; the other must
            // answer STATUS "4".
            if (!list.Values("DATA2").isEmpty()) {
                ++taken;
                accepted = list;
            } else {
                EXPECT_EQ(list.Values("STATUS"), "4") << list.Text().toStdString();
            }
        }
        ASSERT_EQ(taken, 1) << "round " << round;
        ASSERT_TRUE(t.Accept(accepted, false));
    }
    // Ten rounds record exactly ten used tokens, one for each round, however the races fell.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM used_tokens WHERE session_no = %1")
                         .arg(t.SessionNumber)),
              usedBefore + 10);
}

// One address in front of several servers, as a load balancer: each connection goes to the
// next server in turn (a request and its reply are one connection).
class RoundRobinProxy : public QObject
{
public:
    // Connections go out in arrival order: with two backends the first goes to m_backends[0], the
    // second to m_backends[1], the third to m_backends[0] again.
    explicit RoundRobinProxy(QList<quint16> backends) : m_backends(std::move(backends))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection())
                Forward(in, m_backends[m_next++ % m_backends.size()]);
        });
    }
    quint16 Listen()
    {
        return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0;
    }
    // Lets the proxy listen before its backends exist, since the servers need the proxy's port in
    // their public URL before they can start.
    void SetBackends(QList<quint16> backends) { m_backends = std::move(backends); }

private:
    void Forward(QTcpSocket *in, quint16 port)
    {
        // out is a child of in, so both go when in is deleted; pending holds what the terminal
        // sends before the backend connection is up and is freed with in.
        auto *out = new QTcpSocket(in);
        auto *pending = new QByteArray;
        QObject::connect(in, &QObject::destroyed, [pending] { delete pending; });
        QObject::connect(in, &QTcpSocket::readyRead, in, [in, out, pending] {
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(in->readAll());
            else
                *pending += in->readAll();
        });
        // Once the backend connects, the buffered bytes are sent and pending is left empty, so
        // later data goes straight through the readyRead branch.
        QObject::connect(out, &QTcpSocket::connected, in,
                         [out, pending] { out->write(std::exchange(*pending, {})); });
        QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        // When the backend closes, its last bytes are passed on before the client side is closed,
        // so a reply ended by closing the connection arrives whole.
        QObject::connect(out, &QTcpSocket::disconnected, in, [in, out] {
            in->write(out->readAll());
            in->disconnectFromHost();
        });
        QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        out->connectToHost(QHostAddress::LocalHost, port);
    }

    QTcpServer m_server;
    QList<quint16> m_backends;
    int m_next = 0;
};

// The terminal's own link behind one address of two servers: its requests go to one and the
// other in turn, as a chain's load balancer may send them.
TEST(ServerChainLink, TheTerminalBetsThroughTwoServersBehindOneAddress)
{
    if (!TestsOnPostgres())
        GTEST_SKIP() << "several servers share a PostgreSQL database only";
    Messages::Recorder recorder;
    TestEnv env;
    // The proxy starts with no backends; they are set once both servers listen.
    RoundRobinProxy proxy({});
    const quint16 front = proxy.Listen();
    ASSERT_NE(front, 0);
    StakoraServer::Options options = StakoraServer::TestOptions();
    options.publicUrl = QStringLiteral("http://127.0.0.1:%1/").arg(front);
    // Both servers open the same test database and publish the proxy's address, so the URLs
    // written below lead every request to the proxy.
    StakoraServer a(TestDatabase(env.Root()), options), b(TestDatabase(env.Root()), options);
    ASSERT_TRUE(a.IsReady()) << a.ErrorString().toStdString();
    ASSERT_TRUE(b.IsReady()) << b.ErrorString().toStdString();
    ASSERT_NE(a.Listen(), 0);
    ASSERT_NE(b.Listen(), 0);
    proxy.SetBackends({a.Port(), b.Port()});
    ASSERT_TRUE(a.WriteUrlcfg(env.ProgramDir() + QStringLiteral("/URLCFG.TXT")));

    BettingStore::Fixture f;
    f.leagueId = BettingStore(a.Store()).AddLeague(QStringLiteral("Chain League"), 1);
    f.home = QStringLiteral("Calder");
    f.away = QStringLiteral("Dene");
    f.kickOff = QDateTime::currentDateTimeUtc().addDays(1);
    BettingStore(a.Store()).AddFixture(f, {{1, 1}, {9, 4}, {3, 1}});

    // The link reads the global UrlConfig and F_GetWebData; the test sets them here and deletes
    // and clears them at its end.
    UrlConfig = new TTextList;
    F_GetWebData = new TF_GetWebData(nullptr, CipherDataKeyTable);
    TF_GetWebData *link = F_GetWebData;
    auto url = [](const char *key) { return UrlConfig->GetURL(QString::fromLatin1(key)); };
    EXPECT_TRUE(url(ProcKey::KPXPLACE).startsWith(options.publicUrl))
        << url(ProcKey::KPXPLACE).toStdString();

    // The server time comes first, and its SERVTIME feeds the logon that follows.
    link->SetQueryRequest(url(ProcKey::KPXGETTIME), QString(), false);
    link->ShowModal();
    link->SetLogonRequest(url(ProcKey::KPXLOGIN), QStringLiteral("demo"), QStringLiteral("demo"),
                          link->ReplyList->Values(QStringLiteral("SERVTIME")));
    ASSERT_EQ(link->ShowModal(), 1102);

    // two singles of 2.50 at evens, each placed and confirmed, then the winnings of the first
    QStringList receipts;
    for (int i = 0; i < 2; ++i) {
        link->SetSecurePostRequest(
            url(ProcKey::KPXPLACE),
            QStringList {
                QStringLiteral("BET_TYPE=35000"), QStringLiteral("BET_TYPE_1=1"),
                QStringLiteral("LC=35000"), QStringLiteral("CT=35000"), QStringLiteral("MC=1"),
                QStringLiteral("MM=1;2.50"), QStringLiteral("MS=2.50"),
                QStringLiteral("OBJID_1=%1").arg(f.outcomes[0].id), QStringLiteral("M1=1;0.00;1")}
                .join(QStringLiteral("\r\n")),
            true);
        link->ShowModal();
        ASSERT_EQ(link->ReplyList->Values(QStringLiteral("ERROR")), "0")
            << link->ReplyList->Text().toStdString();
        const QString receipt = link->ReplyList->Values(QStringLiteral("RECEIPT"));
        TBaseStringList reply;
        // The confirmation takes the BETID and receipt from the placement reply as integers; its
        // reply list is shown if it fails.
        const TPlacementConfirmation confirmed = ConfirmPlacement(
            link->ReplyList->Values(QStringLiteral("BETID")).toInt(), receipt.toInt(),
            {QStringLiteral("bet"), QStringLiteral("stake")}, reply);
        ASSERT_TRUE(confirmed.Confirmed()) << reply.Text().toStdString();
        receipts << receipt;
    }
    link->SetSecurePostRequest(url(ProcKey::KPXGETWIN), QStringLiteral("RECEIPT=") + receipts[0],
                               true);
    link->ShowModal();
    EXPECT_EQ(link->ReplyList->Values(QStringLiteral("STATUS")), "1")
        << link->ReplyList->Text().toStdString();
    EXPECT_NE(
        link->ReplyList->Values(QStringLiteral("ERRMSG")).indexOf(QLatin1String("not settled")),
        -1);
    // The session must survive even though each sequenced request reached a different server from
    // the one that issued its token.
    EXPECT_FALSE(link->SessionLost);
    // in turn: the time from A, the logon at B, each bet placed at A and confirmed at B, the
    // winnings asked at A; every sequenced request carried a token the other server issued
    auto count = [](StakoraServer &s, const char *key) {
        return s.RequestCount(QString::fromLatin1(key));
    };
    EXPECT_EQ(count(a, ProcKey::KPXGETTIME), 1);
    EXPECT_EQ(count(b, ProcKey::KPXLOGIN), 1);
    EXPECT_EQ(count(a, ProcKey::KPXPLACE), 2);
    EXPECT_EQ(count(b, ProcKey::KPXUBPLACE), 2);
    EXPECT_EQ(count(a, ProcKey::KPXGETWIN), 1);
    // Bets placed through A are counted through B's store, which reads the same database.
    EXPECT_EQ(BettingStore(b.Store()).StoredBetCount(), 2);

    // Globals are cleared so later tests do not see this link or URL list.
    delete F_GetWebData;
    F_GetWebData = nullptr;
    delete UrlConfig;
    UrlConfig = nullptr;
}

} // namespace
