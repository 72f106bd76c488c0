/*
 * Takes client deposits sent as key=value lines, then confirms them or texts a receipt.
 * ProcDeposit finds the account from up to three identifiers, checks the amount range and stores
 * the deposit unconfirmed under the caller's session. ProcConfirmDeposit confirms it only for that
 * same terminal and its current sequence token. ProcSmsDepositReceipt then records a text receipt
 * for a confirmed deposit.
 */
#include "MoneyReplies.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

namespace {

// The BET_TYPE value that marks a request body as a deposit rather than a bet list.
constexpr int DepositBetCode = 40000;

// STATUS values of a refused deposit (see server/README.md).
namespace DepositStatus {
inline constexpr int Unreadable = ServerStatus::BadRequest; // 3
inline constexpr int UnknownAccount = 10;
inline constexpr int AmountRefused = 11;
inline constexpr int AccountsDisagree = 12;
} // namespace DepositStatus

// Amounts are in cents, so a deposit runs from 1.00 to 5000.00 inclusive.
constexpr qint64 MinDepositCents = 100;
constexpr qint64 MaxDepositCents = 500000;

// Reads one pair per line, with keys trimmed and upper-cased and values trimmed: "am = 12.50\r"
// gives AM with "12.50". Lines with no '=' or with '=' first are skipped, and the first line of a
// repeated key wins.
QHash<QString, QString> Lines(const QByteArray &plain)
{
    QHash<QString, QString> values;
    for (QString line : QString::fromUtf8(plain).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !values.contains(line.left(eq).trimmed().toUpper()))
            values.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// A refused deposit carries its code both as the reply status and as ERROR, with the same message.
ProcReply Refuse(int status, const QString &why)
{
    ProcReply reply = ProcReply::Status(status, QStringLiteral("Deposit not taken: ") + why);
    reply.Add(QStringLiteral("ERROR"), status);
    reply.Add(QStringLiteral("ERRMSG"), QStringLiteral("Deposit not taken: ") + why);
    return reply;
}

} // namespace

// True only when BET_TYPE, after trimming, is exactly the deposit code.
bool IsDepositList(const QByteArray &plain)
{
    return Lines(plain).value(QStringLiteral("BET_TYPE")) == QString::number(DepositBetCode);
}

// A deposit into a client account named by its id (DAC), mobile number (DACPHONE) or
// e-mail address (DACMAIL); every one given must name the same account. It is stored
// unconfirmed; the account's balance grows only when KPXUBPLACE confirms it.
ProcReply ProcDeposit(ProcContext &ctx)
{
    const QHash<QString, QString> v = Lines(ctx.request.plain);
    MoneyStore money(ctx.store);
    std::optional<MoneyStore::Account> account;
    QStringList given;
    // Each identifier is looked up through its own MoneyStore member. The table order sets the
    // order of the checks and which value a mismatch message names first.
    const struct
    {
        const char *name;
        std::optional<MoneyStore::Account> (MoneyStore::*find)(const QString &) const;
        const char *what;
    } ids[] = {{"DAC", &MoneyStore::FindAccount, "account"},
               {"DACPHONE", &MoneyStore::FindAccountByMobile, "mobile number"},
               {"DACMAIL", &MoneyStore::FindAccountByEmail, "e-mail address"}};
    // Empty identifiers are skipped. An unknown one refuses at once, even when another identifier
    // names a real account.
    for (const auto &id : ids) {
        const QString value = v.value(QLatin1String(id.name));
        if (value.isEmpty())
            continue;
        given << value;
        const auto found = (money.*id.find)(value);
        if (!found)
            return Refuse(DepositStatus::UnknownAccount,
                          QStringLiteral("no client account has the %1 %2.")
                              .arg(QLatin1String(id.what), value));
        // Compares with the account found so far; the message names the first identifier given and
        // the one that disagrees.
        if (account && account->id != found->id)
            return Refuse(DepositStatus::AccountsDisagree,
                          QStringLiteral("%1 and %2 belong to different accounts.")
                              .arg(given.first(), value));
        account = found;
    }
    // Reached only when all three identifiers were empty.
    if (!account)
        return Refuse(DepositStatus::Unreadable,
                      QStringLiteral("no account, mobile number or e-mail address was given."));
    qint64 cents = 0;
    if (!ParseMoneyCents(v.value(QStringLiteral("AM")), cents))
        return Refuse(DepositStatus::Unreadable,
                      QStringLiteral("the amount \"%1\" cannot be read.")
                          .arg(v.value(QStringLiteral("AM"))));
    // Both bounds are inclusive, so 100 and 500000 cents pass while 99 and 500001 are refused.
    if (cents < MinDepositCents || cents > MaxDepositCents)
        return Refuse(DepositStatus::AmountRefused,
                      QStringLiteral("a deposit is from %1 to %2.")
                          .arg(MoneyText(MinDepositCents), MoneyText(MaxDepositCents)));
    // Stored under the calling session's number, which ProcConfirmDeposit later compares with the
    // confirming terminal's.
    const MoneyStore::Deposit d = money.StoreDeposit(account->id, cents, ctx.session->number);
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ERROR"), 0);
    reply.Add(QStringLiteral("RECEIPT"), d.receipt);
    reply.Add(QStringLiteral("BETID"), d.id);
    reply.Add(QStringLiteral("ACCOUNTID"), account->id);
    return reply;
}

// The confirmation of a deposit, as a bet's: the placing terminal with its current token.
ProcReply ProcConfirmDeposit(ProcContext &ctx, int depositId)
{
    // Refusals keep status Ok and report the reason in ERRCODE and ERRMSG, as bet confirmation
    // does.
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    auto refuse = [&](int code, const QString &message) {
        reply.Add(QStringLiteral("ERRCODE"), code);
        reply.Add(QStringLiteral("ERRMSG"), QStringLiteral("Deposit not confirmed: ") + message);
        return reply;
    };
    MoneyStore money(ctx.store);
    const auto d = money.FindDeposit(depositId);
    if (!d)
        return refuse(-1, QStringLiteral("there is no deposit %1").arg(depositId));
    const auto session = Sessions::CookieSession(ctx);
    // Same ownership rule as for a bet: the deposit must come from this terminal's open session.
    if (!session || !session->open || session->number != d->sessionNumber)
        return refuse(-2, QStringLiteral("deposit %1 was not taken by this terminal").arg(depositId));
    const QString token = ctx.request.Value(QStringLiteral("DATA4"));
    if (token.isEmpty() || token != session->expectedToken)
        return refuse(-4, QStringLiteral("the terminal's sequence token does not match"));
    const QDateTime at = QDateTime::currentDateTime();
    int transNumber = 0;
    // A deposit already marked confirmed, and one the store declines to confirm, both get -3.
    if (d->confirmed || !money.ConfirmDeposit(depositId, at, transNumber))
        return refuse(-3, QStringLiteral("deposit %1 is already confirmed").arg(depositId));
    reply.Add(QStringLiteral("ERRCODE"), 0);
    reply.Add(QStringLiteral("ERRMSG"), QString());
    reply.Add(QStringLiteral("TRANSNUM"), transNumber);
    reply.Add(QStringLiteral("DATEDAY"), at.date().day());
    reply.Add(QStringLiteral("DATEMONTH"), at.date().month());
    reply.Add(QStringLiteral("DATEYEAR"), at.date().year());
    reply.Add(QStringLiteral("DATEHOUR"), at.time().hour());
    reply.Add(QStringLiteral("DATEMIN"), at.time().minute());
    reply.Add(QStringLiteral("DATESEC"), at.time().second());
    // Deposits are untaxed, so TAX is always zero and no per-line MTAX or MSTAKE fields are sent.
    reply.Add(QStringLiteral("TotalStake"), MoneyText(d->amountCents));
    reply.Add(QStringLiteral("TAX"), MoneyText(0));
    return reply;
}

// The receipt of a confirmed deposit of this terminal as a text message (recorded in
// sms_messages instead of sent), as SMSRECEIPT sends a bet's.
ProcReply ProcSmsDepositReceipt(ProcContext &ctx, int depositId)
{
    // Unlike the confirmation refusals, these set status BadRequest as well as ERRCODE.
    auto refuse = [](const QString &message) {
        ProcReply reply = ProcReply::Status(ServerStatus::BadRequest, message);
        reply.Add(QStringLiteral("ERRCODE"), ServerStatus::BadRequest);
        reply.Add(QStringLiteral("ERRMSG"), message);
        return reply;
    };
    const auto d = MoneyStore(ctx.store).FindDeposit(depositId);
    const auto session = Sessions::CookieSession(ctx);
    // A missing deposit, an unconfirmed one and another terminal's deposit all get the same
    // message, so the reply does not tell them apart.
    if (!d || !d->confirmed || !session || session->number != d->sessionNumber)
        return refuse(QStringLiteral("No SMS sent: there is no deposit %1 of this terminal")
                          .arg(depositId));
    const QString mobile = ctx.request.Value(QStringLiteral("mob")).trimmed();
    // Digits only, 7 to 15 of them, so spaces or a leading '+' fail.
    static const QRegularExpression digits(QStringLiteral("^\\d{7,15}$"));
    if (!digits.match(mobile).hasMatch())
        return refuse(QStringLiteral("No SMS sent: the mobile number must be 7 to 15 digits, "
                                     "dialling code first"));
    const QString text = QStringLiteral("%1 deposit receipt %2: %3 %4 paid into account %5.")
                             .arg(ctx.store.Meta(QStringLiteral("SHOP_NAME")), d->receipt,
                                  ctx.store.Meta(QStringLiteral("CURRENCY")),
                                  MoneyText(d->amountCents), d->accountId);
    // Recorded against the session and receipt, not sent.
    MoneyStore(ctx.store).RecordSms(session->number, mobile, d->receipt, text);
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ERRCODE"), 0);
    reply.Add(QStringLiteral("ERRMSG"), QString());
    return reply;
}
