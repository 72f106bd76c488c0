// The server link against the reference server: logon, sequence tokens, reply status
// codes, enciphered replies and every failure path, produced by the server's fault switch,
// an unused port or a host that does not exist.

#include "unit/ServerLinkFixture.h"

#include "cipher/WebSafeProcs.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// The StatusDesc the link sets when no connection is made, both for a closed port and when the
// time bound runs out; it is not the operator's text, which comes from FailureText().
const QString ConnectionFailed
    = QStringLiteral("The connection to the internet failed, please contact Web manager");
// What the operator reads about each failure: words first, the code after.
const QString NotReached = QStringLiteral(
    "The bookmaker's server cannot be reached. Check that the network cable is in and the "
    "server is running, then try again (1107).");
// Shown for status 1103: an HTTP error status from the server, and also a cipher reply that cannot
// be read.
const QString HttpError = QStringLiteral(
    "The server answered with an error. Try again; if it happens again, call the bookmaker's "
    "support (1103).");
// Shown for status 1106, when the server answers with an authentication request.
const QString Credentials = QStringLiteral(
    "The server asked for a password of its own, which the terminal does not have. Call the "
    "bookmaker's support (1106).");

// Returns a local port with nothing listening on it, so a connection to it is refused and the
// exchange ends as not reached (1107).
quint16 UnusedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; serverPort() then reports which one it chose.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closing the probe stops the listening, so a later connection to this port is refused.
    probe.close();
    return port;
}

} // namespace

using ServerLink = ServerLinkFixture;

// Before any logon the cookie is "SID" + session 0 as six digits + client key "0", giving
// "SID0000000".
TEST_F(ServerLink, FirstRequestCarriesInitialSessionCookieAndToken)
{
    EXPECT_EQ(link->SessionCookie(), QStringLiteral("SID0000000"));
    // a sequenced request before any logon: the server refuses it, but what was sent counts
    link->SetQueryRequest(Url(ProcKey::KPXTERMPARAMS), QString(), true);
    // The window's result is not checked here, because the server refuses a sequenced request
    // without a session; only the values that were sent matter.
    link->ShowModal();
    // DATA1 carries the session cookie.
    EXPECT_EQ(SentValue(ProcKey::KPXTERMPARAMS, QStringLiteral("DATA1")),
              QStringLiteral("SID0000000"));
    // DATA2 carries the sequence token, which starts as 99999999 until a reply brings a new one.
    EXPECT_EQ(SentValue(ProcKey::KPXTERMPARAMS, QStringLiteral("DATA2")),
              QStringLiteral("99999999"));
}

// A logon takes two exchanges: GETTIME supplies the server time, and that time then goes into the
// enciphered logon as SEQ.
TEST_F(ServerLink, LogonOpensSessionAndTakesToken)
{
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    // 65535 is the status after a request is set up and before it is exchanged.
    EXPECT_EQ(link->StatusCode, 65535);
    // 1102 is the window's result for an exchange that completed.
    EXPECT_EQ(link->ShowModal(), 1102);
    EXPECT_EQ(link->StatusCode, 0);
    // This server time becomes the SEQ value of the logon below.
    const QString serverTime = link->ReplyList->Values(QStringLiteral("SERVTIME"));
    ASSERT_FALSE(serverTime.isEmpty());
    EXPECT_TRUE(link->StatusDesc.startsWith(QStringLiteral("Successful access to 127.0.0.1")));

    // SetLogonRequest turns on both the logon mode and sequencing, as the next two checks show.
    link->SetLogonRequest(Url(ProcKey::KPXLOGIN), QStringLiteral("demo"), QStringLiteral("demo"),
                          serverTime);
    EXPECT_TRUE(link->LogonMode);
    EXPECT_TRUE(link->Sequenced);
    EXPECT_EQ(link->ShowModal(), 1102);
    EXPECT_EQ(link->StatusCode, 0) << link->StatusDesc.toStdString();
    EXPECT_FALSE(link->LogonMode) << "closing the window ends the logon mode";
    EXPECT_TRUE(link->StatusDesc.startsWith(QStringLiteral("HTTP Post Successful127.0.0.1")));

    // the server deciphered the logon and saw our keys and the server time
    const QByteArray plain = server->LastPlainBody(QString::fromLatin1(ProcKey::KPXLOGIN));
    // The logon body is deciphered on the server and must read username, password, SEQ and CKey in
    // that order.
    EXPECT_TRUE(plain.startsWith("username=demo&password="));
    EXPECT_TRUE(plain.contains("&SEQ=" + serverTime.toUtf8() + "&CKey="));
    // DATA0=1 in the logon query tells the server that the body is one enciphered block.
    EXPECT_EQ(server->LastQuery(QString::fromLatin1(ProcKey::KPXLOGIN)), QStringLiteral("DATA0=1"));

    // the logon reply is enciphered by default: it came with a DATA0 cookie
    EXPECT_FALSE(link->CookieList->Values(QStringLiteral("DATA0")).isEmpty());
    // The reply's DATA1 is the new session number, which the link keeps in SessionNumber.
    const QString session = link->ReplyList->Values(QStringLiteral("DATA1"));
    EXPECT_NE(session.toInt(), 0);
    EXPECT_EQ(link->SessionNumber, session);
    EXPECT_EQ(link->LogonRegionId, QStringLiteral("1"));
    EXPECT_FALSE(link->LogonStringsVersion.isEmpty());
    EXPECT_EQ(link->ClientKey, link->SafeProcs->GetClientKey());
    EXPECT_EQ(link->ClientKey.size(), 9);
    // The reply's DATA2 replaces the initial token.
    EXPECT_NE(link->SequenceToken, QStringLiteral("99999999"));
    // The cookie is "SID" + session padded to six digits + client key; for example, session 17
    // with key "123456789" gives "SID000017123456789".
    EXPECT_EQ(link->SessionCookie(),
              QStringLiteral("SID") + QString::asprintf("%06d", session.toInt()) + link->ClientKey);
    // A successful logon puts nothing in front of the operator.
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
}

// The extra query text is passed raw; the link must encode it so that the server decodes exactly
// what was given.
TEST_F(ServerLink, QueryValuesReachTheServerWhole)
{
    // a '#' must not cut the query short, a blank or a lone '%' must not be lost
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QStringLiteral("A=x#y z&B=50%&C=3"), false);
    link->ShowModal();
    EXPECT_EQ(link->StatusCode, 0);
    // The raw query string the server received, parsed here, with FullyDecoded undoing the percent
    // encoding before the values are compared.
    const QUrlQuery sent(server->LastQuery(QString::fromLatin1(ProcKey::KPXGETTIME)));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("A"), QUrl::FullyDecoded), "x#y z");
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("B"), QUrl::FullyDecoded), "50%");
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("C"), QUrl::FullyDecoded), "3");
}

TEST_F(ServerLink, SequencedRequestAcceptedThenReplayedTokenRefused)
{
    // Logon() is the fixture's GETTIME-then-logon sequence; it returns the logon window's result.
    ASSERT_EQ(Logon(), 1102);
    ASSERT_EQ(link->StatusCode, 0);

    const QString token = link->SequenceToken;
    link->SetQueryRequest(Url(ProcKey::KPXTERMPARAMS), QString(), true);
    link->ShowModal();
    // A sequenced request sends the current token as DATA2.
    EXPECT_EQ(SentValue(ProcKey::KPXTERMPARAMS, QStringLiteral("DATA2")), token);
    EXPECT_EQ(link->StatusCode, 0) << link->ReplyList->Values("STATUSDESC").toStdString();
    EXPECT_FALSE(link->ReplyList->Values(QStringLiteral("PARAM_1")).isEmpty());
    // An accepted reply hands over the next token, which must differ from the one just used.
    const QString next = link->SequenceToken;
    EXPECT_NE(next, token);

    // sending the used token again: the refusal brings no new DATA2
    link->SequenceToken = token;
    // The same request again, now carrying a token that the server has already seen.
    link->SetQueryRequest(Url(ProcKey::KPXTERMPARAMS), QString(), true);
    link->ShowModal();
    // 103 is the link's own code for a sequenced reply that has no DATA2; it comes before the
    // server's non-zero STATUS.
    EXPECT_EQ(link->StatusCode, 103);
    EXPECT_NE(link->ReplyList->Values(QStringLiteral("STATUS")), QStringLiteral("0"));
    EXPECT_EQ(link->SequenceToken, token) << "a refused reply leaves the token as it was";

    // the fresh token is still good
    link->SequenceToken = next;
    // The refused replay did not use up the fresh token on the server.
    link->SetQueryRequest(Url(ProcKey::KPXTERMPARAMS), QString(), true);
    link->ShowModal();
    EXPECT_EQ(link->StatusCode, 0);
}

TEST_F(ServerLink, WrongPasswordLeavesSessionUsable)
{
    ASSERT_EQ(Logon(QStringLiteral("demo"), QStringLiteral("wrong")), 1102);
    // STATUS 1 is the server's refusal of the password.
    EXPECT_EQ(link->ReplyList->Values(QStringLiteral("STATUS")), QStringLiteral("1"));
    // Even on a logon, a reply without DATA2 gives 103 rather than the server's STATUS.
    EXPECT_EQ(link->StatusCode, 103) << "a logon reply without DATA2 fails the token";
    // The session stays "0", so the cookie can still be built from a number.
    EXPECT_EQ(link->SessionNumber, QStringLiteral("0"));
    // The cookie is built from SessionNumber, and a session that is not a number raises
    // EConvertError, so a logon that failed must leave "0" behind.
    EXPECT_NO_THROW(link->SessionCookie());
    // the next attempt works without a new dialog
    ASSERT_EQ(Logon(), 1102);
    EXPECT_EQ(link->StatusCode, 0);
}

// Non-zero STATUS values of the server reach StatusCode with the reply's description.
struct StatusCase
{
    const char *name;
    const char *key;
    const char *data;
    // Passed to SetQueryRequest; when true, the current token goes out as DATA2.
    bool sequenced;
    // Logs on first, so the request carries a real session.
    bool logonFirst;
};

class ServerLinkStatus : public ServerLinkFixture, public ::testing::WithParamInterface<StatusCase>
{
};

// Each case makes the server answer with a non-zero STATUS; the link must take that code and its
// description as they came.
TEST_P(ServerLinkStatus, ReplyStatusBecomesStatusCode)
{
    const StatusCase &c = GetParam();
    if (c.logonFirst) {
        ASSERT_EQ(Logon(), 1102);
    }
    // Kept so the test can show that a refusal does not move the token.
    const QString token = link->SequenceToken;
    link->SetQueryRequest(Url(c.key), QString::fromLatin1(c.data), c.sequenced);
    EXPECT_EQ(link->ShowModal(), 1102);
    const QString status = link->ReplyList->Values(QStringLiteral("STATUS"));
    ASSERT_FALSE(status.isEmpty());
    ASSERT_NE(status, QStringLiteral("0"));
    // StatusCode is the reply's STATUS read as an integer.
    EXPECT_EQ(link->StatusCode, status.toInt());
    EXPECT_EQ(link->StatusDesc, link->ReplyList->Values(QStringLiteral("STATUSDESC")));
    EXPECT_FALSE(link->StatusDesc.isEmpty());
    EXPECT_EQ(link->SequenceToken, token);
    // a refusal is the server's own answer, in its own words
    EXPECT_FALSE(TF_GetWebData::TransportFailed(link->StatusCode));
    // The refusal format is: prefix + " The server refused: " + StatusDesc + " (" + code + ").".
    EXPECT_EQ(link->FailureText(QStringLiteral("The texts were not loaded.")),
              QStringLiteral("The texts were not loaded. The server refused: ") + link->StatusDesc
                  + QStringLiteral(" (%1).").arg(link->StatusCode));
}

// UnknownRegion asks STRDATA for a region the server does not have; NoSession asks for TERMPARAMS
// without a logon; NoToken logs on but sends no DATA2. The name field labels each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerLinkStatus,
    ::testing::Values(StatusCase {"UnknownRegion", ProcKey::KPXSTRDATA, "Regionid=777", false,
                                  false},
                      StatusCase {"NoSession", ProcKey::KPXTERMPARAMS, "", false, false},
                      StatusCase {"NoToken", ProcKey::KPXTERMPARAMS, "", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A reply without a STATUS line gives 101, but its other lines are still parsed into ReplyList.
TEST_F(ServerLink, ReplyWithoutStatusGives101AndKeepsLines)
{
    ServerFault fault;
    // RemoveKeys makes the server drop the named lines from its reply before sending it.
    fault.kind = ServerFault::RemoveKeys;
    fault.removeKeys = QStringList {QStringLiteral("STATUS")};
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    link->ShowModal();
    EXPECT_EQ(link->StatusCode, 101);
    EXPECT_FALSE(link->ReplyList->Values(QStringLiteral("SERVTIME")).isEmpty());
    // With no server description, the status text is just the code.
    EXPECT_EQ(link->GetStatusText(), QStringLiteral("101"));
}

// Here STATUS 0 is still present, so the 103 can only come from the missing DATA2.
TEST_F(ServerLink, SequencedReplyWithoutTokenGives103AndKeepsToken)
{
    ASSERT_EQ(Logon(), 1102);
    ServerFault fault;
    fault.kind = ServerFault::RemoveKeys;
    fault.removeKeys = QStringList {QStringLiteral("DATA2")};
    server->SetFault(QString::fromLatin1(ProcKey::KPXTERMPARAMS), fault);
    const QString token = link->SequenceToken;
    link->SetQueryRequest(Url(ProcKey::KPXTERMPARAMS), QString(), true);
    link->ShowModal();
    // 103, and the token stays unchanged, even though the server reported success.
    EXPECT_EQ(link->StatusCode, 103);
    EXPECT_EQ(link->SequenceToken, token);
    EXPECT_EQ(link->ReplyList->Values(QStringLiteral("STATUS")), QStringLiteral("0"));
}

// Both DATA0 forms: "N" and "N" followed by two characters that are not part of the count.
TEST_F(ServerLink, EncipheredRepliesInBothCountForms)
{
    // A plain exchange first gives the reference text that each enciphered reply must decipher
    // back to.
    const QString key = QString::fromLatin1(ProcKey::KPXINTTELCODES);
    QString plainText;
    {
        link->SetQueryRequest(Url(ProcKey::KPXINTTELCODES), QStringLiteral("EU=0"), false);
        link->ShowModal();
        // No DATA0 cookie means this reference reply was plain.
        ASSERT_TRUE(link->CookieList->Values(QStringLiteral("DATA0")).isEmpty());
        plainText = link->GetReplyText();
    }
    for (const bool longForm : {false, true}) {
        SCOPED_TRACE(longForm ? "long form" : "short form");
        // From now on the server enciphers this key's replies; longForm adds two extra characters
        // after the block count in DATA0.
        server->SetEncipherReplies(key, true, longForm);
        link->SetQueryRequest(Url(ProcKey::KPXINTTELCODES), QStringLiteral("EU=0"), false);
        link->ShowModal();
        const QString data0 = link->CookieList->Values(QStringLiteral("DATA0"));
        // An enciphered body is whole 256-byte blocks; for example, 768 bytes gives 3.
        const int blocks = int(link->ReplyBody.size() / 256);
        // More than one block, so the deciphering has to run across block boundaries.
        ASSERT_GT(blocks, 1);
        // For 3 blocks, DATA0 is "3" in the short form and three characters in the long form.
        EXPECT_EQ(data0.size(), QString::number(blocks).size() + (longForm ? 2 : 0));
        EXPECT_EQ(TF_GetWebData::ReplyBlockCount(data0), blocks);
        EXPECT_EQ(link->StatusCode, 0);
        // Compared trimmed, so only whitespace at either end may differ from the plain reply.
        EXPECT_EQ(link->GetReplyText().trimmed(), plainText.trimmed());
        EXPECT_EQ(link->ReplyList->Values(QStringLiteral("NAME_1")), QStringLiteral("Ireland"));
    }
}

// ReplyBlockCount reads the count from DATA0: "312", "1299" and "7AB" lose their last two
// characters and give 3, 12 and 7, while "3", "12" and "0" are read whole.
TEST(ServerLinkBlocks, DataCookieCounts)
{
    const struct
    {
        const char *cookie;
        int blocks;
    } cases[] = {{"3", 3}, {"312", 3}, {"12", 12}, {"1299", 12}, {"7AB", 7}, {"0", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TF_GetWebData::ReplyBlockCount(QString::fromLatin1(c.cookie)), c.blocks)
            << c.cookie;
}

TEST_F(ServerLink, RedirectNoteLeadsReplyText)
{
    ServerFault fault;
    fault.kind = ServerFault::Redirect;
    // The redirect points at port 1; the 101 below shows that the link reports the redirect reply
    // itself.
    fault.redirectTo = QStringLiteral("http://127.0.0.1:1/elsewhere");
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    EXPECT_EQ(link->ShowModal(), 1102);
    // The note starts with the "Redirection -->>" line and holds the Location header.
    EXPECT_TRUE(link->RedirectNote.startsWith(QStringLiteral("Redirection -->>\r\n")));
    EXPECT_TRUE(
        link->RedirectNote.contains(QStringLiteral("Location: http://127.0.0.1:1/elsewhere")));
    // The reply text is the note, a blank line, then the body.
    EXPECT_TRUE(link->GetReplyText().startsWith(link->RedirectNote + QStringLiteral("\r\n\r\n")));
    EXPECT_EQ(link->StatusCode, 101) << "the redirect itself carries no STATUS";
    // the next request starts without the note
    server->ClearFaults();
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    link->ShowModal();
    // Setting up a new request clears the note left by the previous one.
    EXPECT_TRUE(link->RedirectNote.isEmpty());
    EXPECT_FALSE(link->GetReplyText().startsWith(QStringLiteral("Redirection")));
}

// Each way an exchange can fail, with the status, the window's result and what the
// operator is shown.
struct FailureCase
{
    const char *name;
    ServerFault::Kind kind; // None: the address itself is the fault
    const char *address; // "": the server; "unused": a closed port; else a URL
    // When true, the request is a plain post of "A=1"; otherwise it is a query.
    bool post;
    // The expected StatusCode; 293 the expected result of ShowModal().
    int status;
    int closeResult;
    bool shown; // the window shows the failure itself
    QString words; // FailureText()
};

class ServerLinkFailure : public ServerLinkFixture,
                          public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ServerLinkFailure, EndsWithStatusAndResult)
{
    const FailureCase &c = GetParam();
    // By default the request goes to the test server's GETTIME address.
    QString url = Url(ProcKey::KPXGETTIME);
    if (c.kind != ServerFault::None) {
        ServerFault fault;
        fault.kind = c.kind;
        // Every fault kind here is given the same HTTP status 500.
        fault.httpStatus = 500;
        server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    } else if (QByteArray(c.address) == "unused") {
        url = QStringLiteral("http://127.0.0.1:%1/asp/gettime.asp").arg(UnusedPort());
    } else {
        // Any other address is used as given; "" gives the EmptyUrl case.
        url = QString::fromLatin1(c.address);
    }
    // Logon mode is turned on beforehand, so the check below shows that the failure turns it off.
    link->LogonMode = true; // a failed exchange must not leave the logon mode behind
    if (c.post)
        link->SetPostRequest(url, QStringLiteral("A=1"), false);
    else
        link->SetQueryRequest(url, QString(), false);
    const int result = link->ShowModal();
    EXPECT_EQ(link->StatusCode, c.status);
    EXPECT_EQ(result, c.closeResult);
    // Done is set even when the exchange fails.
    EXPECT_TRUE(link->Done);
    EXPECT_FALSE(link->LogonMode);
    // No reply lines are kept from a failed exchange.
    EXPECT_EQ(link->ReplyList->Count(), 0);
    EXPECT_EQ(link->FailureText(), c.words);
    // When the window shows the failure itself, exactly one text is shown and it equals
    // FailureText(); otherwise nothing is shown.
    EXPECT_EQ(link->FailureShown(), c.shown);
    if (c.shown) {
        EXPECT_EQ(recorder.Texts(), QStringList {c.words});
    } else {
        EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    }
    // a caller puts what did not happen first
    EXPECT_EQ(link->FailureText(QStringLiteral("The logon did not take place")),
              QStringLiteral("The logon did not take place. ") + c.words);
    // Every status in these cases (1103, 1105, 1106 and 1107) counts as a transport failure.
    EXPECT_TRUE(TF_GetWebData::TransportFailed(link->StatusCode));
}

// HTTP error and authentication cases close with their own code and show the text themselves; the
// connection cases close with 2 and leave the text to the caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerLinkFailure,
    ::testing::Values(
        FailureCase {"HttpErrorGet", ServerFault::HttpError, "", false, 1103, 1103, true,
                     HttpError},
        FailureCase {"HttpErrorPost", ServerFault::HttpError, "", true, 1103, 1103, true,
                     HttpError},
        FailureCase {"Authentication", ServerFault::AuthRequest, "", false, 1106, 1106, true,
                     Credentials},
        FailureCase {"Dropped", ServerFault::Drop, "", false, 1107, 2, false, NotReached},
        FailureCase {"Truncated", ServerFault::Truncated, "", false, 1107, 2, false, NotReached},
        FailureCase {"UnusedPort", ServerFault::None, "unused", false, 1107, 2, false, NotReached},
        FailureCase {"UnknownHost", ServerFault::None, "http://nonexistent.invalid/gettime.asp",
                     false, 1105, 2, false,
                     "The server's address nonexistent.invalid cannot be found. Check the network "
                     "connection and the addresses in URLCFG.TXT (1105)."},
        FailureCase {"EmptyUrl", ServerFault::None, "", false, 1105, 2, false,
                     "No server address is set for this function. Check URLCFG.TXT beside the "
                     "program (1105)."}),
    [](const auto &info) { return std::string(info.param.name); });

// StatusDesc keeps the short technical wording, separate from the operator's FailureText.
TEST_F(ServerLink, FailureTextsNameTheExchange)
{
    link->SetQueryRequest(QStringLiteral("http://nonexistent.invalid/x.asp"), QString(), false);
    link->ShowModal();
    EXPECT_EQ(link->StatusDesc, QStringLiteral("Unable to find Host: nonexistent.invalid"));

    // A refused connection gets the same description as a timeout.
    link->SetQueryRequest(QStringLiteral("http://127.0.0.1:%1/x.asp").arg(UnusedPort()), QString(),
                          false);
    link->ShowModal();
    EXPECT_EQ(link->StatusDesc, ConnectionFailed);
}

// A reply that cannot be parsed yields no values and counts as a missing STATUS, so it gives 101.
TEST_F(ServerLink, MalformedReplyIsNotASuccess)
{
    ServerFault fault;
    fault.kind = ServerFault::Malformed;
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    link->ShowModal();
    EXPECT_EQ(link->StatusCode, 101);
    EXPECT_TRUE(link->ReplyList->Values(QStringLiteral("SERVTIME")).isEmpty());
}

TEST_F(ServerLink, UnreadableCipherReplyEndsAsFailure)
{
    ASSERT_EQ(Logon(), 1102);
    // a body that is no cipher text under a DATA0 cookie
    ServerFault fault;
    fault.kind = ServerFault::Malformed;
    server->SetFault(QString::fromLatin1(ProcKey::KPXTERMPARAMS), fault);
    // The broken body arrives under a DATA0 cookie, so the link tries to decipher it and fails.
    server->SetEncipherReplies(QString::fromLatin1(ProcKey::KPXTERMPARAMS), true, false);
    const QString token = link->SequenceToken;
    link->SetQueryRequest(Url(ProcKey::KPXTERMPARAMS), QString(), true);
    // An unreadable cipher reply ends like an HTTP error: 1103 both as the status and as the
    // window's result.
    EXPECT_EQ(link->ShowModal(), 1103);
    EXPECT_EQ(link->StatusCode, 1103);
    EXPECT_EQ(link->ReplyList->Count(), 0);
    // Nothing was read, so the token is kept.
    EXPECT_EQ(link->SequenceToken, token);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_EQ(recorder.Texts().first(), link->FailureText());
    // The shown text puts the technical description in brackets, followed later by "(1103).".
    EXPECT_TRUE(
        recorder.Texts().first().startsWith(QStringLiteral("The server's reply could not be read (")
                                            + link->StatusDesc + QStringLiteral(").")));
    EXPECT_TRUE(recorder.Texts().first().endsWith(QStringLiteral("(1103).")));
}

TEST_F(ServerLink, ExchangeEndsAtItsTimeBound)
{
    ServerFault fault;
    fault.kind = ServerFault::Delay;
    // The 5000 ms delay is far beyond the 300 ms bound, so the bound must end the exchange.
    fault.delayMs = 5000;
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    link->SetExchangeTimeout(300);
    EXPECT_EQ(link->ExchangeTimeoutMs(), 300);
    QElapsedTimer clock;
    clock.start();
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    // A timeout closes the window with 2, as a connection failure does.
    EXPECT_EQ(link->ShowModal(), 2);
    // Well under the 5000 ms delay, which shows that the link did not wait for the server.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(link->StatusCode, 1107);
    EXPECT_EQ(link->StatusDesc, ConnectionFailed);
    EXPECT_TRUE(link->TimedOut());
    // The 300 ms bound is worded as "1 s" in the operator's text.
    EXPECT_EQ(link->FailureText(),
              QStringLiteral("The server did not answer within 1 s. Check the network connection "
                             "and try again (1107)."));

    // a delay inside the bound is just a slow reply
    fault.delayMs = 100;
    // SetFault replaces the earlier fault for this key, now with a 100 ms delay.
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    // A 5000 ms bound is well above the 100 ms delay.
    link->SetExchangeTimeout(5000);
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    EXPECT_EQ(link->ShowModal(), 1102);
    EXPECT_EQ(link->StatusCode, 0);
    EXPECT_FALSE(link->TimedOut());
    // After a success, FailureText is empty even when a prefix is given.
    EXPECT_EQ(link->FailureText(QStringLiteral("Nothing happened.")), QString());
}

TEST_F(ServerLink, ClosingByHandEndsExchangeAsFailedButEscapeDoesNot)
{
    ServerFault fault;
    fault.kind = ServerFault::Delay;
    // The 1500 ms delay keeps the exchange open while both timers fire.
    fault.delayMs = 1500;
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), fault);
    bool stillOpenAfterEscape = false;
    // Escape at 100 ms; the window must still be visible right after it.
    QTimer::singleShot(100, link, [this, &stillOpenAfterEscape] {
        QTest::keyClick(link, Qt::Key_Escape);
        stillOpenAfterEscape = link->isVisible();
    });
    // The Close button at 200 ms ends the exchange before the server answers.
    QTimer::singleShot(200, link->Button1, &QPushButton::click);
    link->SetQueryRequest(Url(ProcKey::KPXGETTIME), QString(), false);
    EXPECT_EQ(link->ShowModal(), 2);
    EXPECT_TRUE(stillOpenAfterEscape);
    // A manual close reports 1107, like a lost connection; Cancelled() tells the two apart.
    EXPECT_EQ(link->StatusCode, 1107);
    EXPECT_EQ(link->ReplyList->Count(), 0);
    EXPECT_TRUE(link->Cancelled());
    EXPECT_EQ(link->FailureText(),
              QStringLiteral("The exchange was stopped before the server answered. Try again "
                             "(1107)."));
}

TEST_F(ServerLink, TimeBoundComesFromUrlConfig)
{
    // Without an EXCHANGE_TIMEOUT entry, the bound is 30000 ms.
    EXPECT_EQ(link->ExchangeTimeoutMs(), 30000);
    // EXCHANGE_TIMEOUT is given in seconds: 7 becomes 7000 ms.
    env->WriteProgramFile(QStringLiteral("URLCFG.TXT"),
                          server->UrlcfgText().toUtf8() + "\r\nEXCHANGE_TIMEOUT=7\r\n");
    // Replacing the global UrlConfig makes the next lookup see the rewritten file; the link itself
    // is not rebuilt.
    delete UrlConfig;
    UrlConfig = new TTextList;
    EXPECT_EQ(link->ExchangeTimeoutMs(), 7000);
}

TEST_F(ServerLink, TelCodesAllAndEuOnly)
{
    QComboBox all;
    // With false, EU=0 is sent and all 14 codes are listed as "Name (code)".
    link->LoadTelCodes(&all, false);
    ASSERT_EQ(all.count(), 14);
    EXPECT_EQ(all.itemText(0), QStringLiteral("Ireland (353)"));
    // Loading the list sets TermTelCode to the first item's code.
    EXPECT_EQ(TermTelCode, QStringLiteral("353"));
    EXPECT_EQ(SentValue(ProcKey::KPXINTTELCODES, QStringLiteral("EU")), QStringLiteral("0"));

    QComboBox eu;
    eu.addItem(QStringLiteral("left over"));
    // With true, EU=1 is sent; the old item is cleared and the EU codes are listed as "Name
    // ,code".
    link->LoadTelCodes(&eu, true);
    EXPECT_EQ(SentValue(ProcKey::KPXINTTELCODES, QStringLiteral("EU")), QStringLiteral("1"));
    QStringList items;
    for (int i = 0; i < eu.count(); ++i)
        items << eu.itemText(i);
    EXPECT_EQ(items,
              (QStringList {"Ireland ,353", "Germany ,49", "France ,33", "Italy ,39", "Spain ,34",
                            "Malta ,356", "Cyprus ,357", "Croatia ,385", "Poland ,48"}));
    // TelCodeFromItem reads the code from the EU form of an item.
    EXPECT_EQ(TF_GetWebData::TelCodeFromItem(eu.itemText(0)), QStringLiteral("353"));
}

TEST_F(ServerLink, TelCodesWithNoItemsLeaveListEmpty)
{
    // Empties the server's table, so the reply has no items.
    QSqlQuery(server->Database()).exec(QStringLiteral("DELETE FROM tel_codes"));
    QComboBox items;
    items.addItem(QStringLiteral("old"));
    link->LoadTelCodes(&items, false);
    EXPECT_EQ(items.count(), 0);
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

TEST_F(ServerLink, TelCodesWithoutCountRaiseAfterClearing)
{
    // Without ITEM_COUNT, or with one item line missing, loading raises EConvertError, but only
    // after the combo box has been cleared.
    for (const char *removed : {"ITEM_COUNT", "EU_1"}) {
        SCOPED_TRACE(removed);
        ServerFault fault;
        fault.kind = ServerFault::RemoveKeys;
        fault.removeKeys = QStringList {QString::fromLatin1(removed)};
        server->SetFault(QString::fromLatin1(ProcKey::KPXINTTELCODES), fault);
        QComboBox items;
        items.addItem(QStringLiteral("old"));
        EXPECT_THROW(link->LoadTelCodes(&items, true), EConvertError);
        EXPECT_EQ(items.count(), 0);
    }
}

// An HTTP error makes RequestTelCodes return false and leaves TermTelCode as it was.
TEST_F(ServerLink, TelCodeRequestShowsServerError)
{
    ServerFault fault;
    fault.kind = ServerFault::HttpError;
    server->SetFault(QString::fromLatin1(ProcKey::KPXINTTELCODES), fault);
    TermTelCode = QStringLiteral("unchanged");
    TStringList list;
    EXPECT_FALSE(link->RequestTelCodes(&list, false));
    EXPECT_EQ(TermTelCode, QStringLiteral("unchanged"));
    // Two texts are shown: the HTTP error first, then an exception text.
    ASSERT_EQ(recorder.Texts().size(), 2);
    EXPECT_EQ(recorder.Texts().at(0), HttpError);
    EXPECT_TRUE(recorder.Texts().at(1).startsWith(QStringLiteral("Exception: ")));
}

TEST_F(ServerLink, TokenQueryCarriesTokenAsData5)
{
    ASSERT_EQ(Logon(), 1102);
    const QString token = link->SequenceToken;
    TStringList list;
    // the telephone codes answer ERRCODE=0 to any query
    EXPECT_EQ(link->SendTokenQuery(QString::fromLatin1(ProcKey::KPXINTTELCODES),
                                   QStringLiteral("EU=1"), &list),
              0);
    // Here the token travels as DATA5, not as DATA2.
    EXPECT_EQ(SentValue(ProcKey::KPXINTTELCODES, QStringLiteral("DATA5")), token);
    EXPECT_EQ(SentValue(ProcKey::KPXINTTELCODES, QStringLiteral("EU")), QStringLiteral("1"));
    // The session cookie still goes out as DATA1.
    EXPECT_FALSE(SentValue(ProcKey::KPXINTTELCODES, QStringLiteral("DATA1")).isEmpty());
    EXPECT_EQ(list.Values(QStringLiteral("NAME_1")), QStringLiteral("Ireland"));
}
