/*
 * Lists the special events of the league given as Cat. Each event is numbered from _1 with its id,
 * kick-off value and name, and ITEM_COUNT gives how many there are.
 */
#include "BettingReplies.h"

// The special (outright) events of a league.
ProcReply ProcOutrightEvents(ProcContext &ctx)
{
    const auto events
        = BettingStore(ctx.store).SpecialEvents(BettingReplies::QueryNumber(ctx, "Cat"));
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ITEM_COUNT"), events.size());
    int n = 0;
    for (const auto &e : events) {
        const QString s = QStringLiteral("_%1").arg(++n);
        reply.Add(QStringLiteral("FIXID") + s, e.id);
        reply.Add(QStringLiteral("KICKOFFVAL") + s, KickOffValueText(e.kickOff));
        reply.Add(QStringLiteral("FIXNAME") + s, e.name);
    }
    return reply;
}
