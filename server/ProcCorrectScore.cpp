#include "BettingReplies.h"

// The results of one correct-score market; "Any Other Score" is the last row.
ProcReply ProcCorrectScore(ProcContext &ctx)
{
    return BettingReplies::MarketOutcomes(ctx, Market::CorrectScore);
}
