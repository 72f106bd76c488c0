/*
 * Confirms a placed bet for the terminal that placed it, or hands a deposit id to
 * ProcConfirmDeposit. The checks run in a fixed order: the bet exists, an open cookie session
 * placed it, DATA4 matches that session's token, and the bet is unconfirmed. Only then is tax
 * computed per stake line and the bet confirmed in the store. Refusals still carry status Ok, with
 * the reason in ERRCODE and ERRMSG.
 */
#include "BettingReplies.h"
#include "MoneyStore.h"

#include <QDateTime>
#include <cmath>

namespace {

// Formats cents as units and two-digit cents with the sign in front: 12345 gives "123.45" and -5
// gives "-0.05".
QString Money(qint64 cents)
{
    return QString::asprintf("%s%lld.%02lld", cents < 0 ? "-" : "",
                             static_cast<long long>(std::llabs(cents) / 100),
                             static_cast<long long>(std::llabs(cents) % 100));
}

} // namespace

// Confirms a placed bet of the calling terminal. The terminal proves it is the one that
// placed the bet with its current sequence token, which is checked and left unused.
// Only a confirmed bet counts as placed, and a bet is confirmed once.
ProcReply ProcConfirmBet(ProcContext &ctx)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    // Adds the error fields to the shared reply and returns a copy of it, so each refusal is one
    // return.
    auto refuse = [&](int code, const QString &message) {
        reply.Add(QStringLiteral("ERRCODE"), code);
        reply.Add(QStringLiteral("ERRMSG"), QStringLiteral("Bet not confirmed: ") + message);
        return reply;
    };
    BettingStore store(ctx.store);
    bool ok = false;
    const int betId = ctx.request.Value(QStringLiteral("Data3")).trimmed().toInt(&ok);
    // Bets and deposits share Data3, and an id at or above MoneyStore::FirstDepositId is confirmed
    // as a deposit.
    if (ok && betId >= MoneyStore::FirstDepositId)
        return ProcConfirmDeposit(ctx, betId);
    // A Data3 that is not an integer is reported as a missing bet, quoting the raw text.
    const auto bet = ok ? store.FindBet(betId) : std::nullopt;
    if (!bet)
        return refuse(
            -1,
            QStringLiteral("there is no bet %1").arg(ctx.request.Value(QStringLiteral("Data3"))));

    const auto session = Sessions::CookieSession(ctx);
    if (!session || !session->open || session->number != bet->sessionNumber)
        return refuse(-2, QStringLiteral("bet %1 was not placed by this terminal").arg(betId));
    const QString token = ctx.request.Value(QStringLiteral("DATA4"));
    if (token.isEmpty() || token != session->expectedToken)
        return refuse(-4, QStringLiteral("the terminal's sequence token does not match"));
    if (bet->confirmed)
        return refuse(-3,
                      QStringLiteral("bet %1 is already confirmed (transaction %2)")
                          .arg(betId)
                          .arg(bet->transNumber));

    const double rate = store.TaxRate();
    const auto stakes = store.BetStakes(betId);
    qint64 taxCents = 0;
    QList<QPair<qint64, qint64>> lineTax; // tax, stake after tax
    for (const auto &s : stakes) {
        // Tax is rounded per stake line and then summed, so it can differ from rounding the total:
        // two 1005-cent stakes at 0.1 give 101 + 101 = 202, not 201.
        const qint64 tax = std::llround(double(s.TotalCents()) * rate);
        lineTax.append({tax, s.TotalCents() - tax});
        taxCents += tax;
    }
    const QDateTime at = QDateTime::currentDateTime();
    int transNumber = 0;
    // The store declining to confirm is reported with the same code as an already confirmed bet.
    if (!store.ConfirmBet(betId, taxCents, rate, at, transNumber))
        return refuse(-3, QStringLiteral("bet %1 is already confirmed").arg(betId));

    reply.Add(QStringLiteral("ERRCODE"), 0);
    reply.Add(QStringLiteral("ERRMSG"), QString());
    reply.Add(QStringLiteral("TRANSNUM"), transNumber);
    reply.Add(QStringLiteral("DATEDAY"), at.date().day());
    reply.Add(QStringLiteral("DATEMONTH"), at.date().month());
    reply.Add(QStringLiteral("DATEYEAR"), at.date().year());
    reply.Add(QStringLiteral("DATEHOUR"), at.time().hour());
    reply.Add(QStringLiteral("DATEMIN"), at.time().minute());
    reply.Add(QStringLiteral("DATESEC"), at.time().second());
    reply.Add(QStringLiteral("TotalStake"), Money(bet->totalCents));
    reply.Add(QStringLiteral("TAX"), Money(taxCents));
    // lineTax was filled in stakes order, so index i pairs a stake with its own tax; the fields
    // are keyed by the stake's size, not by position.
    for (int i = 0; i < stakes.size(); ++i) {
        reply.Add(QStringLiteral("MTAX_%1").arg(stakes[i].size), Money(lineTax[i].first));
        reply.Add(QStringLiteral("MSTAKE_%1").arg(stakes[i].size), Money(lineTax[i].second));
    }
    return reply;
}
