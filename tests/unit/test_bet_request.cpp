/*
 * Tests how a coupon turns into the bet request's parameter list and how the server's confirmation
 * is read back into the coupon. Coupons are built from made-up events by Event and AddThreeMatches
 * against kLimits. BuildBetParameters then fills a TWebMultiples and returns key=value strings,
 * and the tests check their order and stake texts. Splitting a stake into whole cents is followed
 * through PerLineCents, StakeText and ReadStake. The TWebMatchData tests pin how two 32-bit masks
 * become item numbers and leg texts. Replies are made into lists by Reply; tests that change the
 * default QLocale restore the saved one before they end.
 */
#include "betting/BetPlacement.h"
#include "betting/BetRequest.h"
#include "betting/Coupon.h"
#include "config/BaseStringList.h"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Limits table handed to every TCouponRecord here. The tests only see its effect through the
// coupon: zeroing index 1 below is what brings MinStake to zero.
const std::array<double, 12> kLimits
    = {500.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 500.0, 500.0, 500.0, 0.0, 0.0};

// Builds one fixture entry with one selection per competitor id, each at decimal odds 2.0. Bet
// type 1 gives every selection outcome 4; any other type uses the competitor id as the outcome.
TFixtureSelections Event(uint32_t eventId, uint32_t betType,
                         const std::vector<uint32_t> &competitors)
{
    TFixtureSelections entry;
    entry.SetHead(betType, 1, eventId, QStringLiteral("Home - Away"), QStringLiteral("League"),
                  true);
    for (uint32_t id : competitors) {
        TItemSelection selection;
        selection.CompetitorId = id;
        selection.Outcome = betType == 1 ? 4 : id;
        selection.Odds.SetDecimal(2.0);
        entry.AddSelection(selection);
    }
    return entry;
}

// Loads name=value lines into a TBaseStringList, the form in which ApplyConfirmation and
// ReceiptDateText receive a server reply.
TBaseStringList Reply(const QString &text)
{
    TBaseStringList list;
    list.SetText(text);
    return list;
}

// Three match events 1001..1003 with home picks 101, 201, 301.
void AddThreeMatches(TCouponRecord &coupon)
{
    // Event id is 1000 + e and its single pick is e*100+1, so e=2 gives event 1002 with competitor
    // 201. The test stops if any AddEntry is refused.
    for (uint32_t e = 1; e <= 3; ++e)
        ASSERT_TRUE(coupon.AddEntry(Event(1000 + e, 1, {e * 100 + 1})));
}

TEST(BuildBetParameters, ThreeMatchesWithStakeTen)
{
    TCouponRecord coupon(kLimits);
    AddThreeMatches(coupon);
    coupon.SetStakeLine(coupon.EntryCount, 10.0, 1);
    // The coupon total is computed ahead of the build; the TotalStake of 10.0 checked below
    // depends on it.
    coupon.TotalStake();
    TWebMultiples bet;

    // Expected order: bet code, one BET_TYPE_n per leg, LC and CT, the leg count MC, the stake
    // table MM as size;amount, the total MS, then for each leg its object ids and its leg text
    // n;odds;items. Every leg text here carries odds 0.00.
    const QStringList expected
        = {"BET_TYPE=35000", "BET_TYPE_1=1", "BET_TYPE_2=1", "BET_TYPE_3=1", "LC=35000",
           "CT=35000",       "MC=3",         "MM=3;10.00",   "MS=10.00",     "OBJID_1=101",
           "M1=1;0.00;1",    "OBJID_2=201",  "M2=2;0.00;1",  "OBJID_3=301",  "M3=3;0.00;1"};
    EXPECT_EQ(BuildBetParameters(coupon, bet), expected);
    EXPECT_EQ(bet.BetCode, 35000u);
    EXPECT_EQ(bet.LegCount, 3u);
    EXPECT_EQ(bet.LineCount, 1u);
    EXPECT_DOUBLE_EQ(bet.TotalStake, 10.0);
}

TEST(BuildBetParameters, OnlyTheFirstThreeSelectionIdsAreSent)
{
    TCouponRecord coupon(kLimits);
    // Bet type 2 keeps each competitor id as the outcome, so event 7 becomes one entry holding
    // three selections, 71, 72 and 73.
    ASSERT_TRUE(coupon.AddEntry(Event(7, 2, {71, 72, 73})));
    ASSERT_TRUE(coupon.AddEntry(Event(8, 2, {81})));
    // the coupon refuses a fourth selection; the request never sends more than three
    EXPECT_FALSE(coupon.AddEntry(Event(7, 2, {74})));
    // Pushes a fourth selection straight into the entry, past AddEntry's refusal. The builder
    // therefore sees four selections, and the OBJID_1 check shows that only 71;72;73 reach the
    // request.
    coupon.Entries[0].AddSelection(Event(7, 2, {74}).Selections[0]);
    coupon.SetStakeLine(2, 4.0, 1);
    TWebMultiples bet;
    const QStringList list = BuildBetParameters(coupon, bet);
    EXPECT_TRUE(list.contains(QStringLiteral("OBJID_1=71;72;73")));
    EXPECT_TRUE(list.contains(QStringLiteral("OBJID_2=81")));
    EXPECT_TRUE(list.contains(QStringLiteral("BET_TYPE_1=2")));
}

TEST(BuildBetParameters, ZeroStakeLeavesTheStakeTableEmpty)
{
    std::array<double, 12> noMinimum = kLimits;
    // Clears index 1 of the limits; the assert below confirms that this brings MinStake to zero,
    // so a zero stake is allowed through.
    noMinimum[193 - 192] = 0.0;
    TCouponRecord coupon(noMinimum);
    AddThreeMatches(coupon);
    coupon.SetStakeLine(coupon.EntryCount, 0.0, 1);
    ASSERT_EQ(coupon.MinStake, 0.0);
    ASSERT_EQ(coupon.TotalStake(), 0.0); // passes the limit check
    TWebMultiples bet;
    const QStringList list = BuildBetParameters(coupon, bet);
    // The cleared line gives no stake entry and coupon legs have one item each: the stake
    // text is that of one empty entry.
    EXPECT_EQ(bet.Stakes->Count, 0u);
    // MM keeps its eighth place in the list even when the stake table is empty.
    EXPECT_EQ(list.indexOf(QStringLiteral("MM=0;0.00")), 7);
    EXPECT_TRUE(list.contains(QStringLiteral("MS=0.00")));
}

TEST(BuildBetParameters, StakePerLineIsTheLineStakeOverItsCount)
{
    TCouponRecord coupon(kLimits);
    AddThreeMatches(coupon);
    coupon.SetStakeLine(2, 6.0, 3);
    coupon.SetStakeLine(3, 2.0, 1);
    coupon.SetStakeLine(1, 3.0, 0); // no count: the stake counts as one line
    TWebMultiples bet;
    const QStringList list = BuildBetParameters(coupon, bet);
    EXPECT_TRUE(list.contains(QStringLiteral("MM=1;3.00 2;2.00 3;2.00")));
    // MS adds up the line stakes, 3 + 6 + 2 = 11, and not the per-line amounts in MM, which would
    // give 7.
    EXPECT_TRUE(list.contains(QStringLiteral("MS=11.00")));
}

// The entered stake spread over the coupon's lines in whole cents: what MM, MS and the
// total agree on.
TEST(BuildBetParameters, StakeThatDoesNotSplitIntoCentsIsRoundedDownPerLine)
{
    struct Case
    {
        const char *name;
        std::vector<std::vector<uint32_t>> events; // competitor ids per match event
        double stake;
        qint64 perLineCents;
        const char *mm;
        const char *ms;
    };
    const Case cases[] = {
        // 1000 / 3 = 333 cents a line; 3 x 3.33 = 9.99
        {"home, draw, away on one match", {{11, 12, 13}}, 10.0, 333, "MM=1;3.33", "MS=9.99"},
        // 1000 / 6 = 166; 6 x 1.66 = 9.96
        {"three outcomes and two outcomes", {{11, 12, 13}, {21, 22}}, 10.0, 166, "MM=2;1.66",
         "MS=9.96"},
        // 1000 / 2 = 500: nothing lost
        {"two outcomes, one single", {{11, 13}, {21}}, 10.0, 500, "MM=2;5.00", "MS=10.00"},
        // 1250 / 4 = 312 (312.5 down); 4 x 3.12 = 12.48
        {"two and two", {{11, 12}, {21, 22}}, 12.5, 312, "MM=2;3.12", "MS=12.48"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCouponRecord coupon(kLimits);
        uint32_t id = 0;
        for (const auto &picks : c.events)
            ASSERT_TRUE(coupon.AddEntry(Event(++id, 2, picks)));
        // The line count is the product of the picks per event: picks of 3 and 2 give 6 lines, and
        // 2 and 2 give 4.
        const uint32_t lines = coupon.CombinedLineCount();
        const qint64 perLine = TCouponRecord::PerLineCents(c.stake, lines);
        EXPECT_EQ(perLine, c.perLineCents);
        // The line is given the rounded total with its line count; for example 166 x 6 = 996
        // cents, or 9.96. MM divides it back to 1.66 per line, and MS shows 9.96.
        coupon.SetStakeLine(coupon.EntryCount, double(perLine * lines) / 100.0, lines);
        TWebMultiples bet;
        const QStringList list = BuildBetParameters(coupon, bet);
        EXPECT_TRUE(list.contains(QString::fromLatin1(c.mm))) << list.join('|').toStdString();
        EXPECT_TRUE(list.contains(QString::fromLatin1(c.ms))) << list.join('|').toStdString();
    }
}

// A stake is one well-formed amount or nothing at all.
TEST(ReadStake, OneNumberWithAtMostTwoDecimals)
{
    // Accepted: digits with at most one separator and two decimals, surrounding blanks and leading
    // zeros allowed. Refused: signs, exponents, letters, inner blanks, a lone separator, and empty
    // text.
    const struct
    {
        const char *text;
        bool ok;
        double stake;
    } cases[] = {
        {"10", true, 10.0},      {"10.5", true, 10.5},    {"10.50", true, 10.5},
        {"0.07", true, 0.07},    {".5", true, 0.5},       {"7.", true, 7.0},
        {" 12 ", true, 12.0},    {"1.5.5", false, 0.0},   {"10.505", false, 0.0},
        {"", false, 0.0},        {".", false, 0.0},       {"1..5", false, 0.0},
        {"-5", false, 0.0},      {"1e3", false, 0.0},     {"12a", false, 0.0},
        {"1 000", false, 0.0},   {"099999", true, 99999.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1, so a call that reported success but left stake untouched would fail the
        // comparison.
        double stake = -1.0;
        EXPECT_EQ(TBetPlacement::ReadStake(QString::fromLatin1(c.text), stake), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(stake, c.stake);
        }
    }
    // the locale's own separator counts as the one separator
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double stake = 0.0;
    EXPECT_TRUE(TBetPlacement::ReadStake(QStringLiteral("12,50"), stake));
    EXPECT_DOUBLE_EQ(stake, 12.5);
    // With the comma as the locale's separator, the dot counts as a second separator and the text
    // is refused.
    EXPECT_FALSE(TBetPlacement::ReadStake(QStringLiteral("1,5.5"), stake));
    QLocale::setDefault(saved);
}

TEST(PerLineCents, WholeCentsRoundedDown)
{
    // Per-line cents are cut toward zero: 0.02 over 3 lines is two thirds of a cent and gives 0,
    // 19.99 over 2 gives 999, and a line count of 0 is treated as one line.
    const struct
    {
        double stake;
        uint32_t lines;
        qint64 cents;
    } cases[] = {
        {10.0, 1, 1000}, {10.0, 3, 333}, {10.0, 7, 142}, // 7 x 1.42 = 9.94
        {10.0, 6, 166},  {0.1, 3, 3},    {0.02, 3, 0},    {19.99, 2, 999},
        {0.0, 3, 0},     {5.0, 0, 500}, // no line count: one line
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCouponRecord::PerLineCents(c.stake, c.lines), c.cents)
            << c.stake << " over " << c.lines;
}

// Stakes go into the bet's stake table; mask1 is the item mask of the second leg; totalStake and
// lineCount feed the per-line form of the text.
struct StakeTextCase
{
    const char *name;
    std::vector<std::pair<uint32_t, double>> stakes;
    uint32_t mask1;
    double totalStake;
    uint32_t lineCount;
    const char *expected;
};

class StakeTextTest : public ::testing::TestWithParam<StakeTextCase>
{
};

TEST_P(StakeTextTest, Formats)
{
    const StakeTextCase &c = GetParam();
    // The first leg always has one item (mask 1), and the second takes the case's mask, so the
    // case decides whether any leg has several items.
    TWebMultiples bet(35000);
    bet.AddLeg(1, 0, 0.0, false);
    bet.AddLeg(c.mask1, 0, 0.0, false);
    for (auto [size, amount] : c.stakes)
        bet.Stakes->Add(size, amount);
    bet.TotalStake = c.totalStake;
    bet.LineCount = c.lineCount;
    EXPECT_EQ(bet.StakeText(), QString::fromUtf8(c.expected));
}

// Entries print as size;amount joined by blanks, and 1.005 prints as 1.00. With an empty table and
// a leg of several items, the text is 99 followed by the total over LineCount: 12 over 4 gives
// 3.00, and no lines gives 0.00. With an empty table and single-item legs, the text is 0;0.00.
INSTANTIATE_TEST_SUITE_P(
    Forms, StakeTextTest,
    ::testing::Values(
        StakeTextCase {"OneEntry", {{3, 10.0}}, 1, 10.0, 1, "3;10.00"},
        StakeTextCase {"EntriesSeparatedByABlank", {{2, 5.0}, {3, 2.5}}, 1, 0, 0, "2;5.00 3;2.50"},
        StakeTextCase {"EntriesWinOverSeveralItems", {{2, 1.005}}, 3, 9.0, 3, "2;1.00"},
        StakeTextCase {"PerLineForSeveralItems", {}, 3, 12.0, 4, "99;3.00"},
        StakeTextCase {"PerLineWithoutLines", {}, 6, 12.0, 0, "99;0.00"},
        StakeTextCase {"EmptyTableReadsAsOneEmptyEntry", {}, 1, 12.0, 4, "0;0.00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TWebMatchData, ItemsComeFromTheTwoMasks)
{
    // Each set bit of mask1 gives its own bit value as an item, and each set bit of mask2 gives
    // its value with the top bit added. Mask1's items come first. For example, mask1 5 gives 1 and
    // 4, and mask2 1 gives 0x80000001. The leg text is number;odds;items, and just number;odds
    // when there are no items.
    const struct
    {
        uint32_t mask1, mask2;
        std::vector<uint32_t> items;
        const char *legText;
    } cases[] = {
        {1, 0, {1}, "4;1.50;1"},
        {5, 0, {1, 4}, "4;1.50;1;4"},
        {0, 1, {0x80000001u}, "4;1.50;2147483649"},
        {3, 0x80000000u, {1, 2, 0x80000000u}, "4;1.50;1;2;2147483648"},
        {0, 0, {}, "4;1.50"},
    };
    for (const auto &c : cases) {
        TWebMatchData leg;
        leg.Set(4, c.mask1, c.mask2, 1.5, false);
        std::vector<uint32_t> items(leg.Items.begin(), leg.Items.begin() + leg.ItemCount);
        EXPECT_EQ(items, c.items) << c.mask1 << "/" << c.mask2;
        EXPECT_EQ(leg.LegText(), QString::fromUtf8(c.legText));
    }
    // With every bit of both masks set there are 32 items from each mask, in bit order, so
    // Items[32] is mask2's lowest bit.
    TWebMatchData all;
    all.Set(1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0, false);
    EXPECT_EQ(all.ItemCount, 64u);
    EXPECT_EQ(all.Items[31], 0x80000000u);
    EXPECT_EQ(all.Items[32], 0x80000001u);
    EXPECT_EQ(all.Items[63], 0x80000000u); // the top bit is already set
}

// A banker leg's text starts with '!', the odds 2.345 show as 2.35, and ObjectIdText leaves out
// the zero id.
TEST(TWebMatchData, BankerObjectIdsAndOddsText)
{
    TWebMatchData leg;
    leg.Set(12, 1, 0, 2.345, true);
    leg.ObjectIds = {5, 0, 7};
    EXPECT_EQ(leg.LegNumberText, QStringLiteral("12"));
    EXPECT_EQ(leg.OddsText, QStringLiteral("2.35"));
    EXPECT_EQ(leg.LegText(), QStringLiteral("!12;2.35;1"));
    EXPECT_EQ(leg.ObjectIdText(), QStringLiteral("5;7"));
}

TEST(TWebMultiples, TwelveLegsAndTwelveStakesAtMost)
{
    // Every leg slot exists from construction. AddLeg numbers legs 1 to 12 and returns null for a
    // thirteenth. The stake table keeps its first twelve entries and drops the thirteenth Add.
    TWebMultiples bet(35000);
    for (const auto &leg : bet.Legs)
        EXPECT_NE(leg, nullptr);
    for (uint32_t l = 1; l <= 12; ++l) {
        TWebMatchData *leg = bet.AddLeg(1, 0, 0.0, false);
        ASSERT_NE(leg, nullptr);
        EXPECT_EQ(leg->LegNumber, l);
    }
    EXPECT_EQ(bet.AddLeg(1, 0, 0.0, false), nullptr);
    EXPECT_EQ(bet.LegCount, 12u);

    for (uint32_t s = 1; s <= 13; ++s)
        bet.Stakes->Add(s, 1.0);
    EXPECT_EQ(bet.Stakes->Count, 12u);
    EXPECT_EQ(bet.Stakes->Entries[11].Size, 12u);
}

struct ConfirmationCase
{
    const char *name;
    const char *reply;
    double lineStake;
    double tax;
    double total;
    const char *stakeLines;
};

class ApplyConfirmationTest : public ::testing::TestWithParam<ConfirmationCase>
{
};

TEST_P(ApplyConfirmationTest, TakesTheServerFigures)
{
    const ConfirmationCase &c = GetParam();
    TCouponRecord coupon(kLimits);
    AddThreeMatches(coupon);
    coupon.SetStakeLine(3, 10.0, 1);
    coupon.TotalStake();
    // Starts at -1 so the cases show that ApplyConfirmation writes 0 when the reply carries no
    // TAX.
    double tax = -1.0;
    ApplyConfirmation(coupon, Reply(QString::fromUtf8(c.reply)), tax);
    EXPECT_DOUBLE_EQ(coupon.StakeLines[3].Stake, c.lineStake);
    EXPECT_DOUBLE_EQ(tax, c.tax);
    EXPECT_DOUBLE_EQ(coupon.TotalStakeValue, c.total);
    EXPECT_EQ(coupon.StakeLinesText(), QString::fromUtf8(c.stakeLines));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ApplyConfirmationTest,
    ::testing::Values(
        ConfirmationCase {"TaxedLine",
                          "ERRCODE=0\nTotalStake=10.00\nTAX=0.50\nMTAX_3=0.50\nMSTAKE_3=9.50", 9.5,
                          0.5, 10.0, "3 @ 9.50"},
        ConfirmationCase {"UntaxedLineKeepsItsStake",
                          "ERRCODE=0\nTotalStake=10.00\nTAX=0\nMTAX_3=0.00\nMSTAKE_3=9.50", 10.0,
                          0.0, 10.0, "3 @ 10.00"},
        ConfirmationCase {"ServerTotal", "ERRCODE=0\nTotalStake=12.5\nTAX=1.25", 10.0, 1.25, 12.5,
                          "3 @ 10.00"},
        ConfirmationCase {"MissingFiguresKeepOurs", "ERRCODE=0\nMTAX_3=0.50", 10.0, 0.0, 10.0,
                          "3 @ 10.00"},
        ConfirmationCase {"OtherLinesIgnored", "ERRCODE=0\nMTAX_2=1\nMSTAKE_2=1", 10.0, 0.0, 10.0,
                          "3 @ 10.00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReceiptDateText, LocaleDateAndTimeWithSeconds)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString full = QStringLiteral("DATEDAY=5\nDATEMONTH=12\nDATEYEAR=2026\nDATEHOUR=15\n"
                                        "DATEMIN=30\nDATESEC=7\n");
    // Day, month, year, hour, minute and second are joined into a date and time formatted by the
    // default locale, with seconds.
    EXPECT_EQ(ReceiptDateText(Reply(full)), QStringLiteral("05/12/2026 15:30:07"));
    // A month of 13 or an empty field gives no valid date, and the result is an empty string
    // rather than partial text.
    EXPECT_EQ(ReceiptDateText(Reply(QString(full).replace("DATEMONTH=12", "DATEMONTH=13"))),
              QString());
    EXPECT_EQ(ReceiptDateText(Reply(QString(full).replace("DATESEC=7", "DATESEC="))), QString());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // newer locale data puts a narrow no-break space before PM
    EXPECT_EQ(ReceiptDateText(Reply(full)).replace(QChar(0x202f), QLatin1Char(' ')),
              QStringLiteral("12/5/26 3:30:07 PM"));
    // Restores the default locale saved on entry, so later tests see the locale they started with.
    QLocale::setDefault(saved);
}

} // namespace
