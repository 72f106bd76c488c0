/*
 * Unit tests for a betting coupon that holds up to ten events, each with one or more picks. The
 * tests cover adding and removing picks, accumulated odds, minimum-accumulator rules, stake limits
 * per bet type, memo text, stake lines and potential winnings. The helpers Event and Match build
 * TFixtureSelections entries, and EventIds reads back the order of the events. Each test starts
 * from a fresh TCouponRecord built from kLimits, so no coupon state is shared between tests. The
 * last test swaps the global AppTexts for a local table and restores it before the table is
 * destroyed.
 */
#include "TestEnv.h"
#include "betting/Coupon.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Texts 192 .. 203: every limit a different number so a wrong pick shows.
const std::array<double, 12> kLimits
    = {500.0, 1.0, 7.0, 11.0, 12.0, 13.0, 2.0, 300.0, 400.0, 450.0, 3.0, 4.0};

// One pick to put into an event. An outcome of 0 and a null label2 are defaults that Event
// replaces with the competitor id and the label.
struct Pick
{
    uint32_t competitorId;
    double odds;
    uint32_t outcome = 0;
    QString label = QString();
    QString label2 = QString();
};

// Builds the entry's head from the event id, giving "HomeN - AwayN" and "LeagueN", which the
// Describe cases expect word for word. The last head flag is true only when minAccumulator is 1.
TFixtureSelections Event(uint32_t eventId, uint32_t betType, const std::vector<Pick> &picks,
                         uint32_t minAccumulator = 1)
{
    TFixtureSelections entry;
    entry.SetHead(betType, minAccumulator, eventId, QStringLiteral("Home%1 - Away%1").arg(eventId),
                  QStringLiteral("League%1").arg(eventId), minAccumulator == 1);
    for (const Pick &p : picks) {
        TItemSelection selection;
        selection.CompetitorId = p.competitorId;
        // Winner picks such as {21, 5.0} leave the outcome at 0, so their outcome becomes 21, the
        // competitor id.
        selection.Outcome = p.outcome ? p.outcome : p.competitorId;
        selection.Odds.SetDecimal(p.odds);
        selection.Label = p.label;
        // Only a null label2 falls back to label. Correct-score and HT/FT picks pass their own
        // second label, such as "2-1".
        selection.Label2 = p.label2.isNull() ? p.label : p.label2;
        entry.AddSelection(selection);
    }
    return entry;
}

// A match-result event with one pick (home).
TFixtureSelections Match(uint32_t eventId, double odds, uint32_t minAccumulator = 1)
{
    // The single pick has competitor eventId*10+1 (Match(2, …) gives 21), outcome code 4 and label
    // "1". Tests remove it with RemoveSelection(id, 4) because bet type 1 is matched by outcome
    // code.
    return Event(eventId, 1, {{eventId * 10 + 1, odds, 4, QStringLiteral("1")}}, minAccumulator);
}

// Returns the event ids of the first EntryCount entries in their stored order, so tests can see
// how entries shift after a removal.
std::vector<uint32_t> EventIds(const TCouponRecord &coupon)
{
    std::vector<uint32_t> ids;
    for (uint32_t e = 0; e < coupon.EntryCount; ++e)
        ids.push_back(coupon.Entries[e].EventId);
    return ids;
}

// Each event has one pick, so the product is 2.0 × 1.5 × 3.0 = 9.00. Describe returns it with a
// leading space.
TEST(Coupon, AccumulatedOddsAreTheProductOfFirstSelections)
{
    TCouponRecord coupon(kLimits);
    for (auto [id, odds] : {std::pair {1u, 2.0}, {2u, 1.5}, {3u, 3.0}})
        ASSERT_TRUE(coupon.AddEntry(Match(id, odds)));
    QStringList memo;
    EXPECT_EQ(coupon.Describe(memo), QStringLiteral(" 9.00"));
}

// Event 1 demands three events, so MaxMinAccumulator stays 3 through every add, and staking opens
// only at the third event.
TEST(Coupon, StakeEntryWaitsForTheLargestMinimumAccumulator)
{
    TCouponRecord coupon(kLimits);
    const struct
    {
        TFixtureSelections entry;
        bool allowedAfter;
    } steps[] = {{Match(1, 2.0, 3), false}, {Match(2, 1.5), false}, {Match(3, 3.0), true}};
    for (const auto &step : steps) {
        ASSERT_TRUE(coupon.AddEntry(step.entry));
        EXPECT_EQ(coupon.MaxMinAccumulator, 3u);
        EXPECT_EQ(coupon.StakeEntryAllowed(), step.allowedAfter) << coupon.EntryCount;
    }
    // Without the fixture that needed three, two events are enough again.
    ASSERT_TRUE(coupon.RemoveSelection(1, 4));
    EXPECT_EQ(coupon.MaxMinAccumulator, 1u);
    EXPECT_TRUE(coupon.StakeEntryAllowed());
}

// Removing event 1 shifts events 2 and 3 down, empties slot 2, and the next add lands after them.
TEST(Coupon, RemovingTheFirstEventKeepsTheOrder)
{
    TCouponRecord coupon(kLimits);
    for (uint32_t id : {1u, 2u, 3u})
        ASSERT_TRUE(coupon.AddEntry(Match(id, 2.0)));
    ASSERT_TRUE(coupon.RemoveSelection(1, 4));
    EXPECT_EQ(EventIds(coupon), (std::vector<uint32_t> {2, 3}));
    EXPECT_TRUE(coupon.Entries[2].IsEmpty());
    EXPECT_EQ(coupon.FindEntry(1), nullptr);

    ASSERT_TRUE(coupon.AddEntry(Match(4, 2.0)));
    EXPECT_EQ(EventIds(coupon), (std::vector<uint32_t> {2, 3, 4}));
}

// For bet type 1, the second argument of RemoveSelection is an outcome code: 101 misses, and 2
// removes pick 102. For bet type 2 it is a competitor id. Only a successful removal clears the
// stake lines.
TEST(Coupon, RemoveSelectionMatchesOutcomeForResultsAndCompetitorForWinners)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(Event(1, 1, {{101, 2.0, 4}, {102, 3.2, 2}})));
    ASSERT_TRUE(coupon.AddEntry(Event(2, 2, {{21, 5.0}, {22, 6.0}, {23, 7.0}})));
    coupon.SetStakeLine(2, 10.0, 1);

    EXPECT_FALSE(coupon.RemoveSelection(1, 101)); // a competitor id is no outcome code
    EXPECT_EQ(coupon.StakeLines[2].Size, 2u) << "a miss changes nothing";
    ASSERT_TRUE(coupon.RemoveSelection(1, 2));
    ASSERT_EQ(coupon.Entries[0].SelectionCount, 1u);
    EXPECT_EQ(coupon.Entries[0].Selections[0].CompetitorId, 101u);
    EXPECT_FALSE(coupon.StakeLines[2].IsSet()) << "a removal clears the stake lines";

    ASSERT_TRUE(coupon.RemoveSelection(2, 22));
    const TFixtureSelections &winners = coupon.Entries[1];
    ASSERT_EQ(winners.SelectionCount, 2u);
    EXPECT_EQ(winners.Selections[0].CompetitorId, 21u);
    EXPECT_EQ(winners.Selections[1].CompetitorId, 23u);
    // After 22 goes, 23 moves up to slot 1 and the freed slot 2 reads as competitor 0.
    EXPECT_EQ(winners.Selections[2].CompetitorId, 0u);
    EXPECT_TRUE(coupon.HasMultipleSelections);
    // Two lines remain: the single match pick combined with either remaining winner.
    EXPECT_EQ(coupon.LineCount, 2u);

    // An event the coupon does not hold is a miss.
    EXPECT_FALSE(coupon.RemoveSelection(99, 4));
}

// Bet types of the events to add, in order, and the MaxStake, MinStake and LimitC values expected
// afterwards.
struct LimitCase
{
    const char *name;
    std::vector<uint32_t> betTypes;
    double max, min, c;
};

class CouponLimits : public ::testing::TestWithParam<LimitCase>
{
};

// Each event gets one pick at 2.0, so only the bet types differ. Type 1 expects kLimits 500, 1, 7.
// Type 2 expects 300, 2, 13. Type 3 expects 400, 4, 11. Type 5 expects 450, 3, 12.
TEST_P(CouponLimits, EachBetTypeTakesItsThreeTexts)
{
    TCouponRecord coupon(kLimits);
    uint32_t id = 0;
    for (uint32_t type : GetParam().betTypes) {
        ++id;
        ASSERT_TRUE(coupon.AddEntry(Event(id, type, {{id * 100, 2.0}})));
    }
    EXPECT_EQ(coupon.MaxStake, GetParam().max);
    EXPECT_EQ(coupon.MinStake, GetParam().min);
    EXPECT_EQ(coupon.LimitC, GetParam().c);
}

// An empty coupon and type 6 both expect a 999999999 maximum with a zero minimum and C. Types 4, 7
// and 9 expect the match limits. Mixing match with winner or with correct score expects the limits
// of the other type. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    BetTypes, CouponLimits,
    ::testing::Values(LimitCase {"Empty", {}, 999999999.0, 0.0, 0.0},
                      LimitCase {"Match", {1}, 500.0, 1.0, 7.0},
                      LimitCase {"Winner", {2}, 300.0, 2.0, 13.0},
                      LimitCase {"MatchAndWinner", {1, 2}, 300.0, 2.0, 13.0},
                      LimitCase {"CorrectScore", {3}, 400.0, 4.0, 11.0},
                      LimitCase {"HalfTimeFullTime", {5}, 450.0, 3.0, 12.0},
                      LimitCase {"OthersLikeMatch", {4, 7, 9}, 500.0, 1.0, 7.0},
                      LimitCase {"MatchAndCorrectScore", {1, 3}, 400.0, 4.0, 11.0},
                      LimitCase {"UnknownTypeNoLimit", {6}, 999999999.0, 0.0, 0.0}),
    [](const auto &info) { return std::string(info.param.name); });

// CombinationSum sums the products of every k-subset of the first n odds. For 3 choose 3 that is 2
// × 3 × 4 = 24. For 10 choose 10 the seven 1.0 odds leave it at 24.
TEST(Coupon, CombinationSum)
{
    const double odds[] = {2.0, 3.0, 4.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    const struct
    {
        int n, k;
        double expected;
    } cases[] = {
        {3, 2, 26.0}, // 2*3 + 2*4 + 3*4
        {3, 1, 9.0},  {3, 3, 24.0}, {3, 4, 0.0}, {10, 10, 24.0}, {11, 2, 0.0}, {3, 11, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TCouponRecord::CombinationSum(c.n, c.k, odds), c.expected)
            << c.n << " choose " << c.k;
}

// A pick whose competitor the event already holds is refused and not appended. A new competitor on
// the same event joins the existing entry instead of opening a second one.
TEST(Coupon, DuplicateCompetitorIsNotAppended)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(Event(7, 2, {{11, 2.0}})));
    EXPECT_FALSE(coupon.AddEntry(Event(7, 2, {{11, 2.0}})));
    EXPECT_EQ(coupon.Entries[0].SelectionCount, 1u);
    EXPECT_FALSE(coupon.HasMultipleSelections);
    EXPECT_TRUE(coupon.ContainsCompetitor(7, 11));
    EXPECT_FALSE(coupon.ContainsCompetitor(7, 12));

    EXPECT_TRUE(coupon.AddEntry(Event(7, 2, {{12, 3.5}})));
    EXPECT_EQ(coupon.EntryCount, 1u);
    EXPECT_EQ(coupon.Entries[0].SelectionCount, 2u);
    EXPECT_TRUE(coupon.HasMultipleSelections);
    EXPECT_EQ(coupon.LineCount, 2u);
}

// Event 5 is held as bet type 1, so a type-3 entry on it is refused whole. The type, the pick
// count, the 500 maximum and the memo all stay as they were, and the type-3 limit of 400 is not
// applied.
TEST(Coupon, AnotherBetTypeOnAHeldEventChangesNothing)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(Match(5, 2.0)));
    ASSERT_TRUE(coupon.AddEntry(Match(6, 1.8)));
    QStringList before, after;
    coupon.Describe(before);

    EXPECT_FALSE(coupon.AddEntry(Event(5, 3, {{900, 9.0}})));
    EXPECT_EQ(coupon.EntryCount, 2u);
    EXPECT_EQ(coupon.Entries[0].BetType, 1u);
    EXPECT_EQ(coupon.Entries[0].SelectionCount, 1u);
    EXPECT_EQ(coupon.MaxStake, 500.0);
    coupon.Describe(after);
    EXPECT_EQ(after, before);
}

// The eleventh event is refused and leaves slot 10 empty and unfindable.
TEST(Coupon, CapacityIsTenEventsOfTenSelections)
{
    TCouponRecord coupon(kLimits);
    for (uint32_t id = 1; id <= 10; ++id)
        ASSERT_TRUE(coupon.AddEntry(Match(id, 1.1)));
    EXPECT_FALSE(coupon.AddEntry(Match(11, 1.1)));
    EXPECT_EQ(coupon.EntryCount, 10u);
    EXPECT_TRUE(coupon.Entries[10].IsEmpty());
    EXPECT_EQ(coupon.FindEntry(11), nullptr);

    // a leg names three selections of its event: a fourth is refused, not dropped later
    TCouponRecord winners(kLimits);
    // Winner events take three picks. EventFull turns true only after the third.
    for (uint32_t c = 1; c <= 3; ++c) {
        EXPECT_FALSE(winners.EventFull(1));
        ASSERT_TRUE(winners.AddEntry(Event(1, 2, {{c, 2.0}})));
    }
    EXPECT_TRUE(winners.EventFull(1));
    EXPECT_FALSE(winners.AddEntry(Event(1, 2, {{4, 2.0}})));
    EXPECT_EQ(winners.Entries[0].SelectionCount, 3u);
    EXPECT_FALSE(winners.ContainsCompetitor(1, 4));
    EXPECT_EQ(winners.LineCount, 3u);
    // nor can a new event come with four
    EXPECT_FALSE(winners.AddEntry(Event(2, 2, {{21, 2.0}, {22, 2.0}, {23, 2.0}, {24, 2.0}})));
    EXPECT_EQ(winners.EntryCount, 1u);
    // taking one off makes room again
    ASSERT_TRUE(winners.RemoveSelection(1, 2));
    EXPECT_FALSE(winners.EventFull(1));
    EXPECT_TRUE(winners.AddEntry(Event(1, 2, {{4, 2.0}})));
}

// An entry with no picks is refused, so no empty event ever takes a slot.
TEST(Coupon, EntryWithoutSelectionsIsRefused)
{
    TCouponRecord coupon(kLimits);
    EXPECT_FALSE(coupon.AddEntry(Event(1, 1, {})));
    EXPECT_EQ(coupon.EntryCount, 0u);
}

// One entry to add and the memo lines that Describe is expected to write for it.
struct DescribeCase
{
    const char *name;
    TFixtureSelections entry;
    QStringList lines;
};

class CouponDescribe : public ::testing::TestWithParam<DescribeCase>
{
};

// The memo starts with a stale line that no expected result contains, so Describe must replace the
// list rather than append to it.
TEST_P(CouponDescribe, WritesTheMemoLinesOfEachBetType)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(GetParam().entry));
    QStringList memo {QStringLiteral("stale line")};
    coupon.Describe(memo);
    EXPECT_EQ(memo, GetParam().lines);
}

// Types 1 and 9 write the league, then one line with the description, the joined labels and each
// pick's odds. Winner writes one line per pick, and each later line repeats the earlier odds.
// Correct score and HT/FT put the description on its own line before "label: [label2] , odds".
// Each memo ends with " ", except type 4, which writes nothing.
INSTANTIATE_TEST_SUITE_P(
    BetTypes, CouponDescribe,
    ::testing::Values(
        DescribeCase {"MatchResult",
                      Event(1, 1, {{11, 2.0, 4, QStringLiteral("1")}}),
                      {"League1", "Home1 - Away1 1    , 2.00", " "}},
        DescribeCase {
            "MatchResultTwoPicks",
            Event(1, 9, {{11, 2.0, 4, QStringLiteral("1")}, {12, 3.1, 2, QStringLiteral("X")}}),
            {"League1", "Home1 - Away1 1X    , 2.00, 3.10", " "}},
        DescribeCase {
            "WinnerSecondPickShowsBothOdds",
            Event(2, 2,
                  {{21, 2.0, 0, QStringLiteral("Ayla")}, {22, 3.5, 0, QStringLiteral("Brin")}}),
            {"League2", "  Ayla    , 2.00", "  Brin    , 2.00, 3.50", " "}},
        DescribeCase {
            "CorrectScore",
            Event(3, 3, {{31, 9.0, 0, QStringLiteral("Correct score"), QStringLiteral("2-1")}}),
            {"League3", "Home3 - Away3", "Correct score: [2-1] , 9.00", " "}},
        DescribeCase {"HalfTimeFullTime",
                      Event(5, 5, {{51, 4.5, 0, QStringLiteral("HT/FT"), QStringLiteral("1/1")}}),
                      {"League5", "Home5 - Away5", "HT/FT: [1/1] , 4.50", " "}},
        DescribeCase {"UndescribedType", Event(4, 4, {{41, 1.5, 4, QStringLiteral("1")}}), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Describe also drops every stake line and resets MaxSize, ChangeCount and the total to zero.
TEST(Coupon, DescribeClearsTheStakeLines)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(Match(1, 2.0)));
    coupon.SetStakeLine(1, 5.0, 1);
    QStringList memo;
    coupon.Describe(memo);
    EXPECT_FALSE(coupon.StakeLines[1].IsSet());
    EXPECT_EQ(coupon.MaxSize, 0u);
    EXPECT_EQ(coupon.ChangeCount, 0u);
    EXPECT_DOUBLE_EQ(coupon.TotalStake(), 0.0);
}

TEST(Coupon, StakeLinesSumAndText)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(Match(1, 2.0, 2)));
    ASSERT_TRUE(coupon.AddEntry(Match(2, 1.5)));
    ASSERT_TRUE(coupon.AddEntry(Match(3, 3.0)));
    coupon.SetStakeLine(1, 4.0, 3); // below the minimum accumulator: not on the receipt
    coupon.SetStakeLine(3, 10.0, 1);
    coupon.SetStakeLine(2, 2.5, 3);
    EXPECT_EQ(coupon.ChangeCount, 3u);
    EXPECT_EQ(coupon.MaxSize, 3u);
    EXPECT_EQ(coupon.LineCount, 7u);
    EXPECT_DOUBLE_EQ(coupon.TotalStake(), 16.5);
    EXPECT_DOUBLE_EQ(coupon.TotalStakeValue, 16.5);
    // The text lists set lines in ascending order as "k @ stake", starting from the minimum
    // accumulator.
    EXPECT_EQ(coupon.StakeLinesText(), QStringLiteral("2 @ 2.50, 3 @ 10.00"));

    std::vector<uint32_t> walked;
    for (uint32_t k = coupon.FirstStakeLine(); k != 0; k = coupon.NextStakeLine())
        walked.push_back(k);
    EXPECT_EQ(walked, (std::vector<uint32_t> {2, 3}));

    coupon.SetStakeLine(2, 0.0, 3); // a zero stake clears the line
    EXPECT_FALSE(coupon.StakeLines[2].IsSet());
    EXPECT_EQ(coupon.LineCount, 4u);
    EXPECT_EQ(coupon.StakeLinesText(), QStringLiteral("3 @ 10.00"));
    coupon.SetLineStake(3, 9.5);
    coupon.SetLineStake(2, 7.0); // not set: ignored
    EXPECT_EQ(coupon.StakeLinesText(), QStringLiteral("3 @ 9.50"));
    EXPECT_FALSE(coupon.StakeLines[2].IsSet());
}

TEST(Coupon, ClearingForgetsEveryStakeLineUpToTen)
{
    TCouponRecord coupon(kLimits);
    for (uint32_t id = 1; id <= 10; ++id)
        ASSERT_TRUE(coupon.AddEntry(Match(id, 1.2)));
    coupon.SetStakeLine(10, 5.0, 1);
    coupon.Clear();
    EXPECT_EQ(coupon.EntryCount, 0u);
    EXPECT_FALSE(coupon.StakeEntryAllowed());

    for (uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(coupon.AddEntry(Match(id, 1.2)));
    coupon.SetStakeLine(3, 10.0, 1);
    EXPECT_DOUBLE_EQ(coupon.TotalStake(), 10.0);
    EXPECT_EQ(coupon.LineCount, 1u);
}

TEST(Coupon, PotentialWinOfSingleSelections)
{
    TCouponRecord coupon(kLimits);
    for (auto [id, odds] : {std::pair {1u, 2.0}, {2u, 1.5}, {3u, 3.0}})
        ASSERT_TRUE(coupon.AddEntry(Match(id, odds)));
    coupon.SetStakeLine(3, 10.0, 1);
    EXPECT_DOUBLE_EQ(coupon.PotentialWin(), 90.0);
    coupon.SetStakeLine(2, 2.0, 3); // doubles: 2*1.5 + 2*3 + 1.5*3 = 13.5
    EXPECT_DOUBLE_EQ(coupon.PotentialWin(), 90.0 + 27.0);
}

// The most a bet with several selections on an event can return: only one selection of
// an event wins, so each line pays its own stake times the best odds of its events.
TEST(Coupon, PotentialWinOfMultipleSelections)
{
    struct Case
    {
        const char *name;
        std::vector<TFixtureSelections> events;
        double stake; // on the line combining every event, over all its lines
        uint32_t lines;
        double win;
    };
    const std::vector<Case> cases = {
        // 10 over 2 lines = 5.00 a line; 5.00 x 5.50 x 2.50 x 3.75 = 257.8125
        {"home and away on a match, two singles",
         {Event(1, 1, {{11, 1.40, 4}, {13, 5.50, 1}}), Match(2, 2.50), Match(3, 3.75)},
         10.0,
         2,
         257.8125},
        // the best price need not come first: 3.00 x (2.00 x 7.00) = 42.00
        {"three competitors of an outright and a match",
         {Event(1, 2, {{21, 2.0}, {22, 7.0}, {23, 3.0}}), Match(2, 2.0)},
         9.0,
         3,
         42.0},
        // a better price earlier does not lift a later event: 2.50 x (6.00 x 1.50) = 22.50
        {"outsider first",
         {Event(1, 1, {{11, 6.0, 4}, {12, 4.0, 2}}), Event(2, 1, {{21, 1.2, 4}, {22, 1.5, 1}})},
         10.0,
         4,
         22.5},
    };
    // The stake goes on line EntryCount, the line that combines every event. CombinedLineCount is
    // the product of the pick counts per event: 2 × 1 × 1 = 2, 3 × 1 = 3 and 2 × 2 = 4.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCouponRecord coupon(kLimits);
        for (const TFixtureSelections &e : c.events)
            ASSERT_TRUE(coupon.AddEntry(e));
        ASSERT_TRUE(coupon.HasMultipleSelections);
        ASSERT_EQ(coupon.CombinedLineCount(), c.lines);
        coupon.SetStakeLine(coupon.EntryCount, c.stake, c.lines);
        EXPECT_DOUBLE_EQ(coupon.TotalStake(), c.stake);
        EXPECT_NEAR(coupon.PotentialWin(), c.win, 1e-9);
    }
}

TEST(Coupon, PotentialWinOfAWholeCouponStakeAndOfNoLines)
{
    TCouponRecord coupon(kLimits);
    ASSERT_TRUE(coupon.AddEntry(Event(1, 2, {{11, 2.0}, {12, 3.0}})));
    ASSERT_TRUE(coupon.AddEntry(Match(2, 1.5)));
    // a whole-coupon stake is the bet on its own: 20 over 2 lines, 10.00 x 3.00 x 1.50
    coupon.SetStakeLine(2, 10.0, 2);
    coupon.SetStakeLine(0, 20.0, 2);
    EXPECT_DOUBLE_EQ(coupon.TotalStake(), 20.0);
    EXPECT_DOUBLE_EQ(coupon.PotentialWin(), 45.0);
    // no line set: nothing, not a division by zero
    coupon.ClearStakeLines();
    EXPECT_EQ(coupon.PotentialWin(), 0.0);
}

// RemoveCompetitor on a bare entry returns false for an unknown id and leaves it unchanged. A
// removal closes the gap, zeroes the freed slot and keeps the bet type while picks remain.
TEST(FixtureSelections, RemoveCompetitorCompactsAndClearsTheEmptyLine)
{
    TFixtureSelections line = Event(8, 3, {{31, 9.0}, {32, 7.0}, {33, 11.0}});
    EXPECT_FALSE(line.RemoveCompetitor(99));
    EXPECT_EQ(line.SelectionCount, 3u);

    ASSERT_TRUE(line.RemoveCompetitor(32));
    ASSERT_EQ(line.SelectionCount, 2u);
    EXPECT_EQ(line.Selections[0].CompetitorId, 31u);
    EXPECT_EQ(line.Selections[1].CompetitorId, 33u);
    EXPECT_EQ(line.Selections[2].CompetitorId, 0u);
    EXPECT_EQ(line.BetType, 3u);

    ASSERT_TRUE(line.RemoveCompetitor(31));
    ASSERT_TRUE(line.RemoveCompetitor(33));
    // Removing the last pick also resets the event id, the description and the odds to their
    // defaults.
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_EQ(line.EventId, 0u);
    EXPECT_TRUE(line.Description.isEmpty());
    EXPECT_EQ(line.Selections[0].Odds, TOdds());
}

// Limits are read from texts 192 to 203 in kLimits order. The global AppTexts points at the local
// table only for the call, and is restored before the table is destroyed at the end of the test.
TEST(Coupon, LimitsComeFromTextsOneNinetyTwoOnwards)
{
    TestEnv env;
    TAppTextStrings texts;
    for (int n = 0; n < 12; ++n)
        texts.PutText(TAppTextStrings::TextKey(192 + n), QString::number(kLimits[n]));
    TAppTextStrings *const saved = AppTexts;
    AppTexts = &texts;
    const std::array<double, 12> limits = CouponLimitsFromTexts();
    AppTexts = saved;
    EXPECT_EQ(limits, kLimits);
}

} // namespace
