#include "BettingReplies.h"

// The nine half-time/full-time doubles of one market.
ProcReply ProcHalfFull(ProcContext &ctx)
{
    return BettingReplies::MarketOutcomes(ctx, Market::HalfFull);
}
