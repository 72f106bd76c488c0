#include "BettingReplies.h"

// The special (outright) events of a league with all their competitors and prices, for a
// printed list: per event FIXID, KICKOFFVAL, FIXNAME and COMPCOUNT, per competitor j of
// event n COMPID_n_j, RES_n_j and the three prices ODDS_n_j, ODDSUK_n_j, ODDSUS_n_j.
ProcReply ProcSpecialsAll(ProcContext &ctx)
{
    BettingStore store(ctx.store);
    const auto events = store.SpecialEvents(BettingReplies::QueryNumber(ctx, "Cat"));
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ITEM_COUNT"), events.size());
    int n = 0;
    for (const auto &e : events) {
        const QString s = QStringLiteral("_%1").arg(++n);
        const auto competitors = store.MarketOutcomes(Market::Special, e.id);
        reply.Add(QStringLiteral("FIXID") + s, e.id);
        reply.Add(QStringLiteral("KICKOFFVAL") + s, KickOffValueText(e.kickOff));
        reply.Add(QStringLiteral("FIXNAME") + s, e.name);
        reply.Add(QStringLiteral("COMPCOUNT") + s, competitors.size());
        int j = 0;
        for (const BettingStore::Outcome &o : competitors) {
            const QString sj = s + QStringLiteral("_%1").arg(++j);
            reply.Add(QStringLiteral("COMPID") + sj, o.id);
            reply.Add(QStringLiteral("RES") + sj, o.name);
            BettingReplies::AddOdds(reply, sj, o);
        }
    }
    return reply;
}
