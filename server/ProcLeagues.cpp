/*
 * Lists the leagues, with a "Search all leagues" filter entry first. Its fixture count is the sum
 * over leagues of bet type 1 or 4.
 */
#include "BettingReplies.h"

// The league list: the filter league first, then every league with its fixture count.
ProcReply ProcLeagues(ProcContext &ctx)
{
    const auto leagues = BettingStore(ctx.store).Leagues();
    int matchFixtures = 0;
    // For example, leagues of bet types 1, 4 and 2 holding 3, 2 and 5 fixtures give 5.
    for (const auto &l : leagues)
        if (l.betType == 1 || l.betType == 4)
            matchFixtures += l.fixtureCount;

    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    // One more than the number of leagues, to count the filter entry.
    reply.Add(QStringLiteral("ITEM_COUNT"), leagues.size() + 1);
    int n = 0;
    auto add = [&](int id, const QString &name, int betType, int count) {
        const QString suffix = QStringLiteral("_%1").arg(++n);
        reply.Add(QStringLiteral("LIGANUM") + suffix, id);
        reply.Add(QStringLiteral("LIGANAME") + suffix, name);
        reply.Add(QStringLiteral("BETTYPE") + suffix, betType);
        reply.Add(QStringLiteral("FIXNUM") + suffix, count);
    };
    add(FilterLeague, QStringLiteral("Search all leagues"), 1, matchFixtures);
    for (const auto &l : leagues)
        add(l.id, l.name, l.betType, l.fixtureCount);
    return reply;
}
