#pragma once

#include "ServerStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>

// Reply STATUS values of this server (0 is success).
namespace ServerStatus {
inline constexpr int Ok = 0;
inline constexpr int LogonRefused = 1;
inline constexpr int UnknownRegion = 2;
inline constexpr int BadRequest = 3;
inline constexpr int TokenRefused = 4;
inline constexpr int NoSession = 5;
inline constexpr int ServerError = 90;
inline constexpr int NotAvailable = 98;
} // namespace ServerStatus

// One request as a procedure sees it.
struct ProcRequest
{
    QString key; // procedure key, e.g. KPXLOGIN
    bool post = false;
    QUrlQuery query;
    QByteArray body; // as received
    // The deciphered body when the query carried DATA0=N (logon, secure posts), else the
    // body itself; decipherError says why deciphering failed.
    QByteArray plain;
    bool enciphered = false;
    QString decipherError;

    // Query value by name, ignoring case ("Regionid", "REGIONID"); empty when absent.
    QString Value(const QString &name) const;
};

// What a procedure answers: NAME=value lines, or a raw body (web pages, the version file).
struct ProcReply
{
    QStringList lines;
    bool raw = false;
    QByteArray rawBody;
    QByteArray contentType = "text/plain; charset=utf-8";

    // A value never carries CR or LF: a request's text echoed back must not add lines
    // of its own to the reply.
    void Add(const QString &name, const QString &value)
    {
        QString line = name + QLatin1Char('=') + value;
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        lines.append(line);
    }
    void Add(const QString &name, qint64 value) { Add(name, QString::number(value)); }
    // The value of the first line called name (exact case), empty when none.
    QString Value(const QString &name) const;
    static ProcReply Status(int status, const QString &description = QString());
    static ProcReply Raw(const QByteArray &body, const QByteArray &contentType);
};

// The server times handed out by KPXGETTIME: a logon must carry one of the last five
// minutes as its SEQ.
class LogonClock
{
public:
    static constexpr qint64 ValidMs = 5 * 60 * 1000;
    // The times are kept in the store, so that a logon may reach another server process
    // than the one that handed out its time.
    explicit LogonClock(ServerStore &store) : m_store(store) { }
    void Issued(const QString &serverTime, qint64 nowMs);
    bool WasIssued(const QString &serverTime, qint64 nowMs) const;

private:
    ServerStore &m_store;
};

struct ProcContext
{
    ServerStore &store;
    const ProcRequest &request;
    QString baseUrl; // "http://127.0.0.1:PORT/"
    QString newestVersion;
    // The caller's session: found and its token accepted before a sequenced procedure
    // runs; set by the logon for the session it opened.
    std::optional<ServerStore::Session> session;
    LogonClock *clock = nullptr; // the server's, for KPXGETTIME and the logon
};

using ProcHandler = ProcReply (*)(ProcContext &);

// How a procedure takes part in the token sequence.
enum class Sequence {
    None, // no token; works before logon
    Checked, // the request must carry the session's expected token as DATA2
    Opens, // the logon: a successful reply starts the sequence
};

// Handler registration: one entry per implemented procedure in Procedures.cpp. To add a
// procedure, write its handler in a file of its own (ProcXxx.cpp), declare it below and
// add a line { key, Sequence, handler } to the table. The dispatcher finds the session,
// checks and consumes the token, runs the handler in one transaction and adds the new
// DATA2, so a handler only reads the request and the store and fills its reply.
struct ProcedureEntry
{
    const char *key;
    Sequence sequence;
    ProcHandler handler;
};
const QList<ProcedureEntry> &Procedures();
const ProcedureEntry *FindProcedure(const QString &key);

// Page names of URLCFG.TXT: every key of ProcKey::All has one, and PageKey maps it back.
QString PageName(const QString &key);
QString PageKey(const QString &pageName); // case-insensitive; empty when unknown
// Keys served outside URLCFG.TXT's procedure lines.
inline constexpr const char StartPageKey[] = "START_PAGE";
inline constexpr const char StartPagePath[] = "start.html";
inline constexpr const char UpdatePath[] = "update/version.txt";
// Pages named by texts 290, 291 and 325 ({BASE}betting.html, ...).
inline constexpr const char BettingPageKey[] = "BETTING_PAGE";
inline constexpr const char AcPayoutPageKey[] = "ACPAYOUT_PAGE";
inline constexpr const char LedgerPageKey[] = "LEDGER_PAGE";

// Handlers.
ProcReply ProcGetTime(ProcContext &ctx);
ProcReply ProcLogin(ProcContext &ctx);
ProcReply ProcLogout(ProcContext &ctx);
ProcReply ProcTermParams(ProcContext &ctx);
ProcReply ProcStrData(ProcContext &ctx);
ProcReply ProcIntTelCodes(ProcContext &ctx);
ProcReply ProcUpdateVersion(ProcContext &ctx);
ProcReply ProcStartPage(ProcContext &ctx);
// Betting: the catalogue, bet placement and confirmation, SMS receipts, the pages of the
// betting screen.
ProcReply ProcLeagues(ProcContext &ctx);
ProcReply ProcLeagueFixtures(ProcContext &ctx);
ProcReply ProcOutrightEvents(ProcContext &ctx);
ProcReply ProcEventCompetitors(ProcContext &ctx);
ProcReply ProcCorrectScore(ProcContext &ctx);
ProcReply ProcHalfFull(ProcContext &ctx);
ProcReply ProcPlaceBet(ProcContext &ctx);
ProcReply ProcConfirmBet(ProcContext &ctx);
ProcReply ProcSmsReceipt(ProcContext &ctx);
// Reports: the terminal's figures for a period; the special events of a category for
// printing.
ProcReply ProcReport(ProcContext &ctx);
ProcReply ProcSpecialsAll(ProcContext &ctx);
// Serves the page of its key (BettingPageKey, AcPayoutPageKey, LedgerPageKey).
ProcReply ProcPages(ProcContext &ctx);
// Money at the counter: winnings, client accounts, deposits (a KPXPLACE list with
// BET_TYPE=40000, confirmed through KPXUBPLACE) and account payouts.
ProcReply ProcGetWin(ProcContext &ctx);
ProcReply ProcInsPay(ProcContext &ctx);
ProcReply ProcOpenAccount(ProcContext &ctx);
bool IsDepositList(const QByteArray &plain);
ProcReply ProcDeposit(ProcContext &ctx);
ProcReply ProcConfirmDeposit(ProcContext &ctx, int depositId);
ProcReply ProcSmsDepositReceipt(ProcContext &ctx, int depositId);
ProcReply ProcPayoutParams(ProcContext &ctx);
ProcReply ProcRequestPayout(ProcContext &ctx);
ProcReply ProcEffectPayout(ProcContext &ctx);
ProcReply ProcAcPayoutPage(ProcContext &ctx);

// The user name of a deciphered logon text; empty when it is not one.
QString LogonUserName(const QByteArray &plain);
// After this many wrong passwords in a row a user's logons wait, twice as long after
// each further one, up to the longest wait.
inline constexpr int FreeWrongPasswords = 5;
inline constexpr qint64 FirstLogonWaitMs = 1000;
inline constexpr qint64 LongestLogonWaitMs = 60000;
qint64 LogonWaitMs(int wrongPasswords, qint64 lastWrongMs, qint64 nowMs);

// Session sequence helpers shared by the dispatcher and the logon.
namespace Sessions {
// Session number and client key from the DATA1 cookie "SID" + "%06d" + client key.
bool ParseCookie(const QString &cookie, int &sessionNumber, QString &clientKey);
// The stored session that the request's DATA1 cookie names with its own client key, open
// or not.
std::optional<ServerStore::Session> CookieSession(const ProcContext &ctx);
// The token a terminal holding these keys sends after it received data2 for session.
QString ExpectedToken(const ServerStore::Session &session, const QString &data2);
// Draws a new DATA2 for the session, stores the token that must come back, returns DATA2.
QString Issue(ServerStore &store, ServerStore::Session &session);
} // namespace Sessions
