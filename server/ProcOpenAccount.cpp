#include "MoneyReplies.h"

#include <QRegularExpression>

namespace {

// ERRCODE values of KPXOPENAC (the terminal shows a text for each; see server/README.md).
namespace OpenError {
inline constexpr int Incomplete = -3; // no mobile number and no e-mail, or a malformed e-mail
inline constexpr int MobileRegistered = -205;
inline constexpr int UserNameUnusable = -220; // length or characters
inline constexpr int UserNameReserved = -500; // an operator's name or a reserved word
inline constexpr int EmailRegistered = -501;
inline constexpr int NotOpened = -7000; // no session or the DATA5 token refused
inline constexpr int MobileInvalid = -7032;
} // namespace OpenError

constexpr int MaxUserName = 20;

bool ValidUserName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]{5,20}$"));
    return re.match(name).hasMatch();
}

bool Reserved(const QString &name)
{
    static const QStringList words = {QStringLiteral("admin"), QStringLiteral("administrator"),
                                      QStringLiteral("cashier"), QStringLiteral("office"),
                                      QStringLiteral("stakora")};
    return words.contains(name.toLower());
}

// A free variant of a taken name: name2, name3, ... within the length limit.
QString FreeVariant(const MoneyStore &money, const QString &name)
{
    if (!money.UserNameTaken(name))
        return name;
    for (int n = 2; n < 10000; ++n) {
        const QString suffix = QString::number(n);
        const QString candidate = name.left(MaxUserName - suffix.size()) + suffix;
        if (!money.UserNameTaken(candidate))
            return candidate;
    }
    return QString();
}

} // namespace

// Opens a client account. The request is a plain GET that proves its terminal with the
// session's current sequence token as DATA5 (checked, not used up). A taken user name is
// changed to a free variant; USERNAME gives the name the account got.
ProcReply ProcOpenAccount(ProcContext &ctx)
{
    const ProcRequest &r = ctx.request;
    const QString mobile = r.Value(QStringLiteral("Data2")).trimmed();
    QString userName = r.Value(QStringLiteral("Data3")).trimmed();
    const QString email = r.Value(QStringLiteral("Data4")).trimmed();

    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    auto answer = [&](int code, const QString &message) {
        reply.Add(QStringLiteral("ERRCODE"), code);
        reply.Add(QStringLiteral("ERRMSG"), message);
        reply.Add(QStringLiteral("USERNAME"), userName);
        return reply;
    };

    const auto session = MoneyReplies::OpenSession(ctx);
    if (!session)
        return answer(OpenError::NotOpened, QStringLiteral("No open session for this terminal."));
    const QString token = r.Value(QStringLiteral("DATA5"));
    if (token.isEmpty() || token != session->expectedToken
        || ctx.store.TokenUsed(session->number, token))
        return answer(OpenError::NotOpened,
                      QStringLiteral("The terminal's sequence token was refused; log on again."));

    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    static const QRegularExpression emailForm(
        QStringLiteral("^[^@\\s]{1,64}@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    if (mobile.isEmpty() && email.isEmpty())
        return answer(OpenError::Incomplete,
                      QStringLiteral("A mobile number or an e-mail address is needed."));
    if (!email.isEmpty() && (email.size() > 100 || !emailForm.match(email).hasMatch()))
        return answer(OpenError::Incomplete,
                      QStringLiteral("\"%1\" is not an e-mail address.").arg(email));
    MoneyStore money(ctx.store);
    if (!mobile.isEmpty()
        && (!digits.match(mobile).hasMatch() || mobile.size() < 8 || mobile.size() > 15
            || !money.KnownDiallingCode(mobile)))
        return answer(OpenError::MobileInvalid,
                      QStringLiteral("\"%1\" is not a mobile number with its dialling code.")
                          .arg(mobile));
    if (!mobile.isEmpty() && money.FindAccountByMobile(mobile))
        return answer(OpenError::MobileRegistered,
                      QStringLiteral("The mobile number %1 already has an account.").arg(mobile));
    if (!email.isEmpty() && money.FindAccountByEmail(email))
        return answer(OpenError::EmailRegistered,
                      QStringLiteral("The e-mail address %1 already has an account.").arg(email));

    if (userName.isEmpty()) { // named after the e-mail address or the number
        static const QRegularExpression unusable(QStringLiteral("[^A-Za-z0-9._-]"));
        userName = email.section(QLatin1Char('@'), 0, 0).remove(unusable).left(MaxUserName - 1);
        if (email.isEmpty())
            userName = QStringLiteral("client") + mobile.right(6);
        else if (userName.size() < 5)
            userName = QStringLiteral("client.") + userName;
    }
    if (!ValidUserName(userName))
        return answer(OpenError::UserNameUnusable,
                      QStringLiteral("A user name has 5 to 20 letters, digits, '.', '_' or '-'."));
    if (Reserved(userName) || money.IsOperatorName(userName))
        return answer(OpenError::UserNameReserved,
                      QStringLiteral("The user name %1 is reserved.").arg(userName));
    // a name another account has is varied: name2, name3, ...
    const QString used = FreeVariant(money, userName);
    if (used.isEmpty())
        return answer(OpenError::UserNameReserved,
                      QStringLiteral("The user name %1 is taken.").arg(userName));
    userName = used;
    const MoneyStore::Account account = money.OpenAccount(userName, mobile, email, session->number);
    answer(0, QString());
    reply.Add(QStringLiteral("ACCOUNTID"), account.id);
    return reply;
}
