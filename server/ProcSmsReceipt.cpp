#include "BettingReplies.h"
#include "MoneyStore.h"

#include <QRegularExpression>

namespace {
// The STATUS of an SMS that went out.
constexpr int SmsSentStatus = 1;
} // namespace

// Sends the receipt of a confirmed bet of this terminal as a text message; here the
// message is recorded instead of sent.
ProcReply ProcSmsReceipt(ProcContext &ctx)
{
    // A terminal takes a positive STATUS as "sent" and STATUS 0 with ERRMSG as "not sent".
    auto refuse = [](const QString &message) {
        ProcReply reply = ProcReply::Status(ServerStatus::Ok);
        reply.Add(QStringLiteral("ERRCODE"), ServerStatus::BadRequest);
        reply.Add(QStringLiteral("ERRMSG"), message);
        return reply;
    };
    BettingStore store(ctx.store);
    const QString betText = ctx.request.Value(QStringLiteral("bid")).trimmed();
    bool ok = false;
    const int betId = betText.toInt(&ok);
    if (ok && betId >= MoneyStore::FirstDepositId)
        return ProcSmsDepositReceipt(ctx, betId);
    const auto bet = ok ? store.FindBet(betId) : std::nullopt;
    const auto session = Sessions::CookieSession(ctx);
    // another terminal's bet is as unknown as a bet that does not exist
    if (!bet || !bet->confirmed || !session || session->number != bet->sessionNumber)
        return refuse(
            QStringLiteral("No SMS sent: there is no placed bet %1 of this terminal").arg(betText));

    const QString mobile = ctx.request.Value(QStringLiteral("mob")).trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d{7,15}$"));
    if (!digits.match(mobile).hasMatch())
        return refuse(QStringLiteral("No SMS sent: the mobile number must be 7 to 15 digits, "
                                     "dialling code first"));

    QString text
        = QStringLiteral("%1 receipt %2: stake %3 %4.")
              .arg(ctx.store.Meta(QStringLiteral("SHOP_NAME")), bet->receipt,
                   ctx.store.Meta(QStringLiteral("CURRENCY")),
                   QString::asprintf("%lld.%02lld", static_cast<long long>(bet->totalCents / 100),
                                     static_cast<long long>(bet->totalCents % 100)));
    for (const auto &leg : store.BetLegs(betId))
        text += QStringLiteral(" %1: %2 @ %3.").arg(leg.eventName, leg.outcomeName, leg.oddsText);
    store.RecordSms(betId, session->number, mobile, text);

    ProcReply reply = ProcReply::Status(SmsSentStatus, QStringLiteral("SMS receipt sent"));
    reply.Add(QStringLiteral("ERRCODE"), 0);
    reply.Add(QStringLiteral("ERRMSG"), QString());
    return reply;
}
