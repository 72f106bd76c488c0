#include "Procedures.h"

namespace {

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
    const int sk = text.lastIndexOf(QLatin1String("&SKey="));
    const int ck = sk > 0 ? text.lastIndexOf(QLatin1String("&CKey="), sk - 1) : -1;
    const int sq = ck > 0 ? text.lastIndexOf(QLatin1String("&SEQ="), ck - 1) : -1;
    const int pw = text.indexOf(QLatin1String("&password="));
    if (sk < 0 || ck < 0 || sq < 0 || pw < 0 || pw > sq)
        return false;
    user = text.mid(head.size(), pw - head.size());
    password = text.mid(pw + 10, sq - pw - 10);
    seq = text.mid(sq + 5, ck - sq - 5);
    clientKey = text.mid(ck + 6, sk - ck - 6);
    serverKey = text.mid(sk + 6);
    return true;
}

} // namespace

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

    const auto account = ctx.store.CheckUser(user, password);
    if (!account)
        return ProcReply::Status(ServerStatus::LogonRefused,
                                 QStringLiteral("Unknown user name or wrong password"));

    const int number = ctx.store.OpenSession(account->id, clientKey, serverKey, seq);
    ctx.session = ctx.store.FindSession(number);

    ProcReply reply = ProcReply::Status(ServerStatus::Ok, QStringLiteral("Logon accepted"));
    reply.Add(QStringLiteral("DATA1"), number);
    reply.Add(QStringLiteral("CURRENCY"), ctx.store.Meta(QStringLiteral("CURRENCY")));
    reply.Add(QStringLiteral("REGIONID"), account->regionId);
    reply.Add(QStringLiteral("STRINGSVERSION"),
              qMax(0, ctx.store.StringsVersion(account->regionId)));
    return reply;
}
