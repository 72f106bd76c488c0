/*
 * Checks an enciphered logon and opens a session for it. ProcGetTime issues a server time through
 * LogonClock, and the terminal sends it back as SEQ. ProcLogin accepts it only if it was issued
 * within ValidMs and the SEQ and client key were not seen before. Only then are the user and
 * password checked and a session opened with both keys. LogonWaitMs gives the back-off after wrong
 * passwords.
 */
#include "Procedures.h"

#include <QDateTime>

namespace {

// Accepts text that toUInt reads within 10 characters, so "4294967296" fails by overflowing.
bool IsKey(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok);
    return ok && !text.isEmpty() && text.size() <= 10;
}

// "username=U&password=P&SEQ=S&CKey=C&SKey=K". The terminal does not escape the values,
// so the fixed tail is taken from the right and the password may hold '&'.
bool ParseLogon(const QString &text, QString &user, QString &password, QString &seq,
                QString &clientKey, QString &serverKey)
{
    static const QString head = QStringLiteral("username=");
    if (!text.startsWith(head))
        return false;
    // The markers are searched from the right, so "username=u&password=a&b&SEQ=1&CKey=2&SKey=3"
    // gives the password "a&b".
    const int sk = text.lastIndexOf(QLatin1String("&SKey="));
    const int ck = sk > 0 ? text.lastIndexOf(QLatin1String("&CKey="), sk - 1) : -1;
    const int sq = ck > 0 ? text.lastIndexOf(QLatin1String("&SEQ="), ck - 1) : -1;
    const int pw = text.indexOf(QLatin1String("&password="));
    // Also refuses a "&password=" that lies after SEQ.
    if (sk < 0 || ck < 0 || sq < 0 || pw < 0 || pw > sq)
        return false;
    user = text.mid(head.size(), pw - head.size());
    // The offsets skip the markers: "&password=" is 10 characters, "&SEQ=" is 5, and "&CKey=" and
    // "&SKey=" are 6 each.
    password = text.mid(pw + 10, sq - pw - 10);
    seq = text.mid(sq + 5, ck - sq - 5);
    clientKey = text.mid(ck + 6, sk - ck - 6);
    serverKey = text.mid(sk + 6);
    return true;
}

} // namespace

// Empty when the logon text does not parse.
QString LogonUserName(const QByteArray &plain)
{
    QString user, password, seq, clientKey, serverKey;
    if (!ParseLogon(QString::fromUtf8(plain), user, password, seq, clientKey, serverKey))
        return QString();
    return user;
}

qint64 LogonWaitMs(int wrongPasswords, qint64 lastWrongMs, qint64 nowMs)
{
    if (wrongPasswords < FreeWrongPasswords)
        return 0;
    // Each wrong password past FreeWrongPasswords doubles the wait, at most 16 times and never
    // above LongestLogonWaitMs. FreeWrongPasswords + 2 wrong gives FirstLogonWaitMs times 4.
    const int doublings = qMin(wrongPasswords - FreeWrongPasswords, 16);
    const qint64 wait = qMin(FirstLogonWaitMs << doublings, LongestLogonWaitMs);
    const qint64 left = lastWrongMs + wait - nowMs;
    // The time still left after the last wrong attempt, clamped so it is never negative and never
    // longer than the wait itself.
    return qBound<qint64>(0, left, wait);
}

void LogonClock::Issued(const QString &serverTime, qint64 nowMs)
{
    // Passes nowMs - ValidMs along with the time, as the cutoff age for issued times.
    m_store.NoteLogonTime(serverTime, nowMs, nowMs - ValidMs);
}

bool LogonClock::WasIssued(const QString &serverTime, qint64 nowMs) const
{
    const std::optional<qint64> at = m_store.LogonTimeIssued(serverTime);
    // A time counts only if it was issued and no more than ValidMs ago.
    return at && nowMs - *at <= ValidMs;
}

ProcReply ProcLogin(ProcContext &ctx)
{
    const ProcRequest &r = ctx.request;
    if (!r.enciphered)
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The logon must be enciphered"));
    if (!r.decipherError.isEmpty())
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The logon could not be deciphered"));
    QString user, password, seq, clientKey, serverKey;
    if (!ParseLogon(QString::fromUtf8(r.plain), user, password, seq, clientKey, serverKey))
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The logon is incomplete"));
    if (!IsKey(clientKey) || !IsKey(serverKey))
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The logon keys are not valid"));

    // the SEQ is a server time handed out moments ago, and a logon opens one session only:
    // a captured logon cannot be sent again
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!ctx.clock || !ctx.clock->WasIssued(seq, now))
        return ProcReply::Status(ServerStatus::LogonRefused,
                                 QStringLiteral("The logon is out of date: ask the server's time "
                                                "again"));
    if (ctx.store.LogonSeen(seq, clientKey))
        return ProcReply::Status(ServerStatus::LogonRefused,
                                 QStringLiteral("This logon was already used"));

    const auto account = ctx.store.CheckUser(user, password);
    if (!account)
        return ProcReply::Status(ServerStatus::LogonRefused,
                                 QStringLiteral("Unknown user name or wrong password"));

    const int number = ctx.store.OpenSession(account->id, clientKey, serverKey, seq);
    // Sets ctx.session so that later code for this request sees the new session.
    ctx.session = ctx.store.FindSession(number);

    ProcReply reply = ProcReply::Status(ServerStatus::Ok, QStringLiteral("Logon accepted"));
    reply.Add(QStringLiteral("DATA1"), number);
    reply.Add(QStringLiteral("CURRENCY"), ctx.store.Meta(QStringLiteral("CURRENCY")));
    reply.Add(QStringLiteral("REGIONID"), account->regionId);
    reply.Add(QStringLiteral("STRINGSVERSION"),
              qMax(0, ctx.store.StringsVersion(account->regionId)));
    return reply;
}
