/*
 * Holds the routing tables and helpers that every procedure shares. Procedures maps each procedure
 * key to its sequence rule and handler, which FindProcedure searches. PageTable maps keys to page
 * names for PageName and PageKey. The file also holds ProcRequest and ProcReply accessors and
 * factories. The Sessions functions read the DATA1 cookie back into a stored session, and issue
 * the DATA2 value together with the token the next request must bring.
 */
#include "Procedures.h"

#include "BetWizard.h"

#include "cipher/WebSafeProcs.h"
#include "config/ProcedureKeys.h"

#include <QRandomGenerator>

namespace {

// Page of each procedure: posts and money go to the ASP server, data lists to the
// terminal pages (TLX). Names are unique so the server can route by page name alone.
const struct
{
    // key is matched against request keys; page is the file or page name the key is served under.
    const char *key;
    const char *page;
} PageTable[] = {
    {ProcKey::KPXGETTIME, "gettime.asp"},
    {ProcKey::KPXLOGIN, "login.asp"},
    {ProcKey::KPXLOGOUT, "logout.asp"},
    {ProcKey::KPXTERMPARAMS, "termparams.tlx"},
    {ProcKey::KPXSTRDATA, "strdata.tlx"},
    {ProcKey::KPXINTTELCODES, "inttelcodes.tlx"},
    {ProcKey::KPXLEAGUEURL, "leagues.tlx"},
    {ProcKey::KPXLLURL, "fixtures.tlx"},
    {ProcKey::KPXSPURL, "specials.tlx"},
    {ProcKey::KPXSPEVENTURL, "specialevent.tlx"},
    {ProcKey::KPXSPALLURL, "specialsall.tlx"},
    {ProcKey::KPXCSURL, "correctscore.tlx"},
    {ProcKey::KPXHFURL, "halffull.tlx"},
    {ProcKey::KPXPLACE, "placebet.asp"},
    {ProcKey::KPXUBPLACE, "confirmbet.asp"},
    {ProcKey::KPXGETCGBPARAMS, "cgbparams.tlx"},
    {ProcKey::KPXGENCGB, "gencgb.asp"},
    {ProcKey::KPXCGBDETAILS, "cgbdetails.tlx"},
    {ProcKey::KPXGETWIN, "getwin.asp"},
    {ProcKey::KPXINSPAY, "inspay.asp"},
    {ProcKey::KPXOPENAC, "openaccount.asp"},
    {ProcKey::KPXAYOUTPARAMS, "payoutparams.tlx"},
    {ProcKey::KPXREQUESTPAYOUT, "requestpayout.asp"},
    {ProcKey::KPXEFFECTPAYOUT, "effectpayout.asp"},
    {ProcKey::SMSRECEIPT, "smsreceipt.asp"},
    {ProcKey::KPXGETREPORT, "report.asp"},
    {BettingPageKey, "betting.html"},
    {AcPayoutPageKey, "acpayout.html"},
    {LedgerPageKey, "ledger.html"},
};

} // namespace

// The static table is built on the first call only, so pointers that FindProcedure returns into it
// stay valid.
const QList<ProcedureEntry> &Procedures()
{
    static const QList<ProcedureEntry> table = {
        {ProcKey::KPXGETTIME, Sequence::None, ProcGetTime},
        {ProcKey::KPXLOGIN, Sequence::Opens, ProcLogin},
        {ProcKey::KPXLOGOUT, Sequence::Checked, ProcLogout},
        {ProcKey::KPXTERMPARAMS, Sequence::Checked, ProcTermParams},
        {ProcKey::KPXSTRDATA, Sequence::None, ProcStrData},
        {ProcKey::KPXINTTELCODES, Sequence::None, ProcIntTelCodes},
        {ProcKey::TERMINAL_UPD_URL, Sequence::None, ProcUpdateVersion},
        {StartPageKey, Sequence::None, ProcStartPage},
        {ProcKey::KPXLEAGUEURL, Sequence::None, ProcLeagues},
        {ProcKey::KPXLLURL, Sequence::None, ProcLeagueFixtures},
        {ProcKey::KPXSPURL, Sequence::None, ProcOutrightEvents},
        {ProcKey::KPXSPEVENTURL, Sequence::None, ProcEventCompetitors},
        {ProcKey::KPXCSURL, Sequence::None, ProcCorrectScore},
        {ProcKey::KPXHFURL, Sequence::None, ProcHalfFull},
        {ProcKey::KPXPLACE, Sequence::Checked, ProcPlaceBet},
        {ProcKey::KPXUBPLACE, Sequence::None, ProcConfirmBet},
        {ProcKey::SMSRECEIPT, Sequence::None, ProcSmsReceipt},
        {ProcKey::KPXGETCGBPARAMS, Sequence::None, ProcCgbParams},
        {ProcKey::KPXGENCGB, Sequence::None, ProcGenerateCgb},
        {ProcKey::KPXCGBDETAILS, Sequence::None, ProcCgbDetails},
        {ProcKey::KPXGETREPORT, Sequence::Checked, ProcReport},
        {ProcKey::KPXGETWIN, Sequence::Checked, ProcGetWin},
        {ProcKey::KPXINSPAY, Sequence::Checked, ProcInsPay},
        {ProcKey::KPXOPENAC, Sequence::None, ProcOpenAccount},
        {ProcKey::KPXAYOUTPARAMS, Sequence::None, ProcPayoutParams},
        {ProcKey::KPXREQUESTPAYOUT, Sequence::None, ProcRequestPayout},
        {ProcKey::KPXEFFECTPAYOUT, Sequence::None, ProcEffectPayout},
        {BettingPageKey, Sequence::None, ProcPages},
        {AcPayoutPageKey, Sequence::None, ProcAcPayoutPage},
        {LedgerPageKey, Sequence::None, ProcPages},
    };
    return table;
}

// Linear search with a case-sensitive match on the key; an unknown key gives nullptr.
const ProcedureEntry *FindProcedure(const QString &key)
{
    for (const ProcedureEntry &e : Procedures())
        if (key == QLatin1String(e.key))
            return &e;
    return nullptr;
}

QString PageName(const QString &key)
{
    // Exact key match; a key without a page gives an empty name, which PageReply answers with its
    // fallback page.
    for (const auto &p : PageTable)
        if (key == QLatin1String(p.key))
            return QString::fromLatin1(p.page);
    return QString();
}

QString PageKey(const QString &pageName)
{
    // Page names compare case-insensitively, so "PlaceBet.ASP" finds the same key as
    // "placebet.asp".
    for (const auto &p : PageTable)
        if (pageName.compare(QLatin1String(p.page), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(p.key);
    return QString();
}

QString ProcRequest::Value(const QString &name) const
{
    // Names compare case-insensitively and the first match wins. Values come fully
    // percent-decoded, and a missing name reads the same as an empty value.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    return QString();
}

QString ProcReply::Value(const QString &name) const
{
    const QString prefix = name + QLatin1Char('=');
    // Unlike request values, reply names match case-sensitively against the "NAME=value" lines
    // already added.
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

ProcReply ProcReply::Status(int status, const QString &description)
{
    ProcReply r;
    r.Add(QStringLiteral("STATUS"), status);
    // STATUSDESC is added only when there is a description, so a bare status reply has a single
    // line.
    if (!description.isEmpty())
        r.Add(QStringLiteral("STATUSDESC"), description);
    return r;
}

ProcReply ProcReply::Raw(const QByteArray &body, const QByteArray &contentType)
{
    ProcReply r;
    // A raw reply carries its own body and content type instead of "NAME=value" lines.
    r.raw = true;
    r.rawBody = body;
    r.contentType = contentType;
    return r;
}

namespace Sessions {

std::optional<ServerStore::Session> CookieSession(const ProcContext &ctx)
{
    int number = 0;
    QString clientKey;
    // The session must exist and its stored clientKey must equal the cookie's key; otherwise the
    // caller is treated as having no session.
    if (!ParseCookie(ctx.request.Value(QStringLiteral("DATA1")), number, clientKey))
        return std::nullopt;
    auto session = ctx.store.FindSession(number);
    if (!session || session->clientKey != clientKey)
        return std::nullopt;
    return session;
}

bool ParseCookie(const QString &cookie, int &sessionNumber, QString &clientKey)
{
    if (!cookie.startsWith(QLatin1String("SID")))
        return false;
    const QString rest = cookie.mid(3);
    // the number is zero-padded to at least six digits and the client key (nine digits
    // once made) follows without a separator
    const int keyLength = rest.size() >= 15 ? 9 : rest.size() - 6;
    // A rest shorter than six characters gives a negative key length and is refused.
    if (keyLength < 0)
        return false;
    // For example "SID000042123456789" has a 15-character rest, which splits into number "000042"
    // (session 42) and key "123456789".
    const QString number = rest.left(rest.size() - keyLength);
    // The whole rest, number and key alike, must be digits.
    for (QChar c : rest)
        if (!c.isDigit())
            return false;
    bool ok = false;
    sessionNumber = number.toInt(&ok);
    clientKey = rest.right(keyLength);
    return ok;
}

QString ExpectedToken(const ServerStore::Session &session, const QString &data2)
{
    TWebSafeProcs procs;
    procs.SetKeys(session.clientKey, session.serverKey);
    // The difference is the random offset that Issue added, so the token depends on that offset
    // and on the session's two keys.
    const qint64 difference = data2.toLongLong() - session.number;
    return procs.NextToken(QString::number(difference));
}

QString Issue(ServerStore &store, ServerStore::Session &session)
{
    QString data2, token;
    // a token that was ever used in this session is never expected again
    for (int attempt = 0; attempt < 100; ++attempt) {
        // bounded excludes its upper bound, so the offset runs from 100000 to 999999998 and DATA2
        // always exceeds the session number.
        const quint32 offset = QRandomGenerator::global()->bounded(100000u, 999999999u);
        data2 = QString::number(qint64(session.number) + offset);
        token = ExpectedToken(session, data2);
        // A candidate is kept only if its token differs from the current expected token and has
        // never been used in this session.
        if (token != session.expectedToken && !store.TokenUsed(session.number, token))
            break;
    }
    // The new pair is written to the store and mirrored into the caller's session copy, so later
    // code in the same request sees it.
    store.SetSessionToken(session.number, data2, token);
    session.lastData2 = data2;
    session.expectedToken = token;
    return data2;
}

} // namespace Sessions
