#include "BettingReplies.h"

// The competitors of one special event with their prices.
ProcReply ProcEventCompetitors(ProcContext &ctx)
{
    return BettingReplies::MarketOutcomes(ctx, Market::Special);
}
