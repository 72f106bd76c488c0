#pragma once

#include "BettingStore.h"
#include "Procedures.h"

// Reply pieces shared by the catalogue procedures.
namespace BettingReplies {

// ODDS<suffix>, ODDSUK<suffix>, ODDSUS<suffix> of one outcome, e.g. suffix "_3_2".
inline void AddOdds(ProcReply &reply, const QString &suffix, const BettingStore::Outcome &o)
{
    const OddsTexts odds = MakeOdds(o.numerator, o.denominator);
    reply.Add(QStringLiteral("ODDS") + suffix, odds.decimal);
    reply.Add(QStringLiteral("ODDSUK") + suffix, odds.uk);
    reply.Add(QStringLiteral("ODDSUS") + suffix, odds.us);
}

// A positive number from the query, 0 when absent or not a number.
inline int QueryNumber(const ProcContext &ctx, const char *name)
{
    bool ok = false;
    const int n = ctx.request.Value(QLatin1String(name)).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// The outcomes of one market event as ITEM_COUNT, COMPID_n, RES_n and the three prices.
// Cat is not needed to find an event: event ids are unique.
inline ProcReply MarketOutcomes(ProcContext &ctx, int market)
{
    const int eventId = QueryNumber(ctx, "EVID");
    const auto outcomes = BettingStore(ctx.store).MarketOutcomes(market, eventId);
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ITEM_COUNT"), outcomes.size());
    int n = 0;
    for (const BettingStore::Outcome &o : outcomes) {
        const QString suffix = QStringLiteral("_%1").arg(++n);
        reply.Add(QStringLiteral("COMPID") + suffix, o.id);
        reply.Add(QStringLiteral("RES") + suffix, o.name);
        AddOdds(reply, suffix, o);
    }
    return reply;
}

} // namespace BettingReplies
