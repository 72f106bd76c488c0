/*
 * Checks what a raw client sees on the socket when the in-process server applies each kind of
 * injected fault to the gettime procedure. Each FaultCase pairs a ServerFault with a check on the
 * RawReply. The parameterised suite sets the fault on one procedure key, shows that another
 * procedure still answers, runs the check, and then clears the faults and expects the normal reply
 * again. ServerFaultBehaviour reuses the same fixture for a delayed reply, for faults that do or
 * do not let a logon run, and for switching faults, the version and enciphering through the admin
 * HTTP paths.
 */
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every faulted exchange sends this target, and the request counts show that it reaches the
// procedure registered under KPXGETTIME.
const QByteArray GetTime = "/gettime.asp?DATA1=SID0000000";

// The name becomes the suffix of the test name through the name generator of the instantiation, so
// it may hold only letters, digits and underscores.
struct FaultCase
{
    const char *name;
    ServerFault fault;
    std::function<void(const RawReply &)> check;
};

// Sets only the kind, so every other field keeps the default of ServerFault. Cases that need a
// status, a key list or a target set it in an immediately invoked lambda that starts from this.
ServerFault Make(ServerFault::Kind kind)
{
    ServerFault f;
    f.kind = kind;
    return f;
}

const FaultCase Cases[] = {
    {"Drop", Make(ServerFault::Drop),
     [](const RawReply &r) {
         // A dropped reply still accepts the connection, and it ends without a single byte well
         // before the client's timeout.
         EXPECT_TRUE(r.connected);
         EXPECT_TRUE(r.raw.isEmpty());
         EXPECT_FALSE(r.timedOut);
     }},
    {"HttpError",
     [] {
         ServerFault f = Make(ServerFault::HttpError);
         f.httpStatus = 503;
         return f;
     }(),
     [](const RawReply &r) {
         EXPECT_EQ(r.status, 503);
         // The status arrives, and no reply body from the procedure comes with it.
         EXPECT_FALSE(r.body.contains("STATUS="));
     }},
    {"Malformed", Make(ServerFault::Malformed),
     [](const RawReply &r) {
         // The transport succeeds but neither reply key is present, so the damage shows only when
         // a client parses the body.
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.body.isEmpty());
         EXPECT_FALSE(r.body.contains("STATUS="));
         EXPECT_FALSE(r.body.contains("SERVTIME="));
     }},
    {"Truncated", Make(ServerFault::Truncated),
     [](const RawReply &r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(r.closedByServer);
         EXPECT_GT(r.contentLength, 0);
         // The body is shorter than its announced Content-Length while still starting like a
         // normal reply, so the cut falls inside the body and not before it.
         EXPECT_LT(r.body.size(), r.contentLength);
         EXPECT_TRUE(r.body.startsWith("STATUS="));
     }},
    {"RemoveKeys",
     [] {
         ServerFault f = Make(ServerFault::RemoveKeys);
         // The key is given in lower case and still removes the STATUS= line, so the removal
         // matches names without regard to case. What is left then starts at SERVTIME=.
         f.removeKeys = {QStringLiteral("status")};
         return f;
     }(),
     [](const RawReply &r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.body.contains("STATUS="));
         EXPECT_TRUE(r.body.startsWith("SERVTIME="));
     }},
    {"Redirect",
     [] {
         ServerFault f = Make(ServerFault::Redirect);
         f.redirectTo = QStringLiteral("http://127.0.0.1:1/elsewhere.asp");
         return f;
     }(),
     [](const RawReply &r) {
         EXPECT_EQ(r.status, 302);
         // Only the Location header is checked, and the client does not follow it.
         EXPECT_EQ(r.Header("Location"), "http://127.0.0.1:1/elsewhere.asp");
     }},
    {"AuthRequest", Make(ServerFault::AuthRequest),
     [](const RawReply &r) {
         EXPECT_EQ(r.status, 401);
         EXPECT_TRUE(r.Header("WWW-Authenticate").startsWith("Basic"));
     }},
};

class ServerFaults : public ::testing::TestWithParam<FaultCase>
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh TestEnv and server. A port of 0 means Listen failed, and the
        // fatal assertion then keeps the test body from running.
        server = std::make_unique<StakoraServer>(TestDatabase(env.Root()), StakoraServer::TestOptions());
        port = server->Listen();
        ASSERT_NE(port, 0);
    }

    TestEnv env;
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
};

TEST_P(ServerFaults, FaultIsSeenOnTheSocketAndClearsAgain)
{
    const FaultCase &c = GetParam();
    server->SetFault(QLatin1String(ProcKey::KPXGETTIME), c.fault);
    // another procedure is not affected
    EXPECT_TRUE(Exchange(port, "GET", "/strdata.tlx?DATA1=SID0000000&Regionid=1")
                    .body.startsWith("STATUS=0"));
    c.check(Exchange(port, "GET", GetTime));
    // The faulted request is counted even when its reply is dropped or damaged. The strdata
    // request above counts under its own key, so the total stays 1.
    EXPECT_EQ(server->RequestCount(QLatin1String(ProcKey::KPXGETTIME)), 1);
    // After ClearFaults the same target must give the full normal reply, which shows the fault was
    // held in server state and not left in the connection.
    server->ClearFaults();
    const RawReply normal = Exchange(port, "GET", GetTime);
    EXPECT_EQ(normal.status, 200);
    EXPECT_TRUE(normal.body.startsWith("STATUS=0\r\nSERVTIME="));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerFaults, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Has its own name so that the non-parameterised TEST_F tests can share the fixture's SetUp.
class ServerFaultBehaviour : public ServerFaults
{
};

TEST_F(ServerFaultBehaviour, DelayedReplyLeavesTheEventLoopFree)
{
    ServerFault f = Make(ServerFault::Delay);
    f.delayMs = 1500;
    server->SetFault(QLatin1String(ProcKey::KPXGETTIME), f);
    // while the delayed reply waits, another exchange runs to its end in the same thread
    RawReply during;
    // The timer can fire only while the delayed Exchange below pumps this thread's event loop, so
    // the second exchange runs nested inside that wait, with its own 3000 ms timeout.
    QTimer::singleShot(
        50, [&] { during = Exchange(port, "GET", "/inttelcodes.tlx?EU=0", QByteArray(), 3000); });
    const RawReply delayed = Exchange(port, "GET", GetTime);
    // The bound of 1400 rather than 1500 leaves room for timer granularity.
    EXPECT_GE(delayed.elapsedMs, 1400);
    EXPECT_TRUE(delayed.body.startsWith("STATUS=0\r\nSERVTIME="));
    EXPECT_EQ(during.status, 200);
    // a server blocked by the delay would answer it only afterwards
    EXPECT_LT(during.elapsedMs, 1000);
    EXPECT_TRUE(during.body.contains("ITEM_COUNT="));
}

TEST_F(ServerFaultBehaviour, RefusedFaultsDoNotRunTheProcedure)
{
    // a logon that is dropped opens no session; one whose reply is damaged does
    TerminalSide t;
    auto logon = [&] {
        int count = 0;
        const QByteArray body
            = t.LogonBody(QStringLiteral("demo"), QStringLiteral("demo"), count, ServerTime(port));
        return Exchange(port, "POST", "/login.asp?DATA0=" + QByteArray::number(count), body);
    };
    auto sessions = [&] {
        QSqlQuery q(server->Database());
        q.exec(QStringLiteral("SELECT count(*) FROM sessions"));
        // -1 tells a failed query apart from a real count of zero.
        return q.next() ? q.value(0).toInt() : -1;
    };
    const int before = sessions();
    server->SetFault(QLatin1String(ProcKey::KPXLOGIN), Make(ServerFault::Drop));
    EXPECT_TRUE(logon().raw.isEmpty());
    EXPECT_EQ(sessions(), before);
    server->SetFault(QLatin1String(ProcKey::KPXLOGIN), Make(ServerFault::Truncated));
    // The damaged reply is ignored, and only the session row it left behind is counted.
    logon();
    EXPECT_EQ(sessions(), before + 1);
}

TEST_F(ServerFaultBehaviour, AdminSwitchesOverHttp)
{
    EXPECT_EQ(
        Exchange(port, "GET", "/__admin/fault?proc=KPXGETTIME&kind=httperror&status=502").status,
        200);
    EXPECT_EQ(Exchange(port, "GET", GetTime).status, 502);
    EXPECT_EQ(
        Exchange(port, "GET", "/__admin/fault?proc=KPXGETTIME&kind=removekeys&keys=SERVTIME,STATUS")
            .status,
        200);
    // With both keys removed, nothing of the reply is left.
    EXPECT_EQ(Exchange(port, "GET", GetTime).body, QByteArray());
    EXPECT_EQ(Exchange(port, "GET", "/__admin/clear").status, 200);
    EXPECT_TRUE(Exchange(port, "GET", GetTime).body.startsWith("STATUS=0"));

    EXPECT_EQ(Exchange(port, "GET", "/__admin/version?v=15.5").status, 200);
    EXPECT_TRUE(Exchange(port, "GET", "/update/version.txt").body.startsWith("15.5\r\n"));

    EXPECT_EQ(Exchange(port, "GET", "/__admin/encipher?proc=KPXGETTIME&on=1&long=1").status, 200);
    const RawReply enciphered = Exchange(port, "GET", GetTime);
    // Only the header is compared, and the value is left unexplained. Read with false then yields
    // STATUS 0 from the enciphered body.
    EXPECT_EQ(enciphered.Header("Set-Cookie"), "DATA0=100");
    TerminalSide t;
    EXPECT_EQ(t.Read(enciphered, false).Values("STATUS"), "0");

    // One request lacks proc and one names an unknown kind. Both give 400, and an unknown admin
    // command gives 404.
    for (const QByteArray bad :
         {"/__admin/fault?kind=drop", "/__admin/fault?proc=KPXGETTIME&kind=explode"})
        EXPECT_EQ(Exchange(port, "GET", bad).status, 400) << bad.constData();
    EXPECT_EQ(Exchange(port, "GET", "/__admin/reboot").status, 404);
}

} // namespace
