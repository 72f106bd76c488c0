#include "BettingReplies.h"

// The match fixtures of one league, or through the filter league of every match league
// whose name starts with one of ALPHA's letters and that kicks off within TSPAN hours.
ProcReply ProcLeagueFixtures(ProcContext &ctx)
{
    const int league = BettingReplies::QueryNumber(ctx, "Cat");
    const QString letters = ctx.request.Value(QStringLiteral("ALPHA"));
    const int hours = BettingReplies::QueryNumber(ctx, "TSPAN");
    const auto fixtures = BettingStore(ctx.store).Fixtures(league, letters, hours);

    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ITEM_COUNT"), fixtures.size());
    int n = 0;
    for (const BettingStore::Fixture &f : fixtures) {
        const QString s = QStringLiteral("_%1").arg(++n);
        reply.Add(QStringLiteral("CS_EVID") + s, f.csEventId);
        reply.Add(QStringLiteral("HF_EVID") + s, f.hfEventId);
        reply.Add(QStringLiteral("FIXID") + s, f.id);
        reply.Add(QStringLiteral("KICKOFF") + s,
                  f.kickOff.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        reply.Add(QStringLiteral("KICKOFFVAL") + s, KickOffValueText(f.kickOff));
        reply.Add(QStringLiteral("LIGANAME") + s, f.leagueName);
        reply.Add(QStringLiteral("FIXNAME") + s, f.Name());
        reply.Add(QStringLiteral("COMPCOUNT") + s, f.competitorCount);
        reply.Add(QStringLiteral("MIN_ACC") + s, f.minAccumulator);
        reply.Add(QStringLiteral("CATNUM") + s, f.leagueId);
        // two outcomes: home and away as 1 and 2; three: home, draw, away as 1, 2, 3
        for (int j = 1; j <= f.outcomes.size(); ++j) {
            const QString sj = s + QStringLiteral("_%1").arg(j);
            const BettingStore::Outcome &o = f.outcomes[j - 1];
            reply.Add(QStringLiteral("COMPID") + sj, o.id);
            if (j != 2 || f.outcomes.size() == 2)
                reply.Add(QStringLiteral("RES") + sj, o.name);
            BettingReplies::AddOdds(reply, sj, o);
        }
    }
    return reply;
}
