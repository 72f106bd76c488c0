/*
 * Keeps a coupon of up to MaxEntries events, each a TFixtureSelections holding its selections,
 * plus stake lines indexed by size, where slot 0 is the whole-coupon stake. Every change to the
 * events ends in recompute, which derives HasMultipleSelections, the largest minimum accumulator,
 * the tightest stake limits and the line count. The limits come from the twelve texts read by
 * CouponLimitsFromTexts. TotalStake, PotentialWin and StakeLinesText read the stake lines, and
 * FirstStakeLine/NextStakeLine share one StakeCursor, so only one walk over them may run at a
 * time. Removing a selection and Describe both wipe the stake lines, so stakes have to be entered
 * after the selections are final.
 */
#include "betting/Coupon.h"

#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>

void TFixtureSelections::SetHead(uint32_t betType, uint32_t minAccumulator, uint32_t eventId,
                                 const QString &description, const QString &leagueName,
                                 bool singleAllowed)
{
    BetType = betType;
    MinAccumulator = minAccumulator;
    EventId = eventId;
    Description = description;
    LeagueName = leagueName;
    SingleAllowed = singleAllowed;
}

bool TFixtureSelections::AddSelection(const TItemSelection &selection)
{
    // Returns false and keeps the list unchanged when all slots are taken.
    if (SelectionCount >= MaxSelections)
        return false;
    Selections[SelectionCount++] = selection;
    return true;
}

int TFixtureSelections::IndexOfCompetitor(uint32_t competitorId) const
{
    // A linear search that returns the first match. It also stops at MaxSelections in case
    // SelectionCount is larger.
    for (uint32_t s = 0; s < SelectionCount && s < MaxSelections; ++s)
        if (Selections[s].CompetitorId == competitorId)
            return int(s);
    return -1;
}

void TFixtureSelections::RemoveSelectionAt(int index)
{
    if (index < 0 || uint32_t(index) >= SelectionCount)
        return;
    // Later selections shift down one place, and the freed last slot is cleared so no stale
    // selection stays behind SelectionCount.
    for (uint32_t s = uint32_t(index); s + 1 < SelectionCount; ++s)
        Selections[s] = Selections[s + 1];
    Selections[--SelectionCount].Clear();
}

bool TFixtureSelections::RemoveCompetitor(uint32_t competitorId)
{
    const int index = IndexOfCompetitor(competitorId);
    if (index < 0)
        return false;
    RemoveSelectionAt(index);
    // Once the last selection is gone the whole record is cleared, heading included. The event
    // still stays in any coupon holding this record; only TCouponRecord::RemoveSelection drops
    // events.
    if (SelectionCount == 0)
        Clear();
    return true;
}

double StakeLine::PerLineStake() const
{
    // With no line count the stake is taken as one line. Otherwise it is rounded to cents: 10.00
    // over 3 lines gives 3.33.
    if (LineCount == 0)
        return Stake;
    return std::round(Stake * 100.0 / LineCount) / 100.0;
}

TCouponRecord::TCouponRecord(const std::array<double, 12> &limits) : m_limits(limits)
{
    // The derived fields are set up for an empty coupon: no maximum (NoMaxStake), zero minimum and
    // zero lines.
    recompute();
}

TFixtureSelections *TCouponRecord::FindEntry(uint32_t eventId)
{
    for (uint32_t e = 0; e < EntryCount; ++e)
        if (Entries[e].EventId == eventId)
            return &Entries[e];
    return nullptr;
}

const TFixtureSelections *TCouponRecord::FindEntry(uint32_t eventId) const
{
    // Shares the non-const search, which changes nothing.
    return const_cast<TCouponRecord *>(this)->FindEntry(eventId);
}

bool TCouponRecord::AddEntry(const TFixtureSelections &entry)
{
    // The count is capped at the slot count before the per-event limit is checked, so a record
    // claiming too many selections is not read past its array.
    const uint32_t newCount
        = std::min<uint32_t>(entry.SelectionCount, TFixtureSelections::MaxSelections);
    // more selections than a leg names would be paid for and never sent
    if (newCount == 0 || newCount > MaxSelectionsPerEvent)
        return false;

    TFixtureSelections *held = FindEntry(entry.EventId);
    bool added = false;
    if (!held) {
        // Ten events is all a bet can carry; refuse rather than write past the slots.
        if (EntryCount >= MaxEntries)
            return false;
        Entries[EntryCount] = entry;
        Entries[EntryCount].SelectionCount = newCount;
        ++EntryCount;
        added = true;
    } else {
        // An event already on the coupon takes further selections only for the same bet type.
        // Competitors it already holds are skipped, and it stops taking them once it reaches
        // MaxSelectionsPerEvent.
        if (held->BetType != entry.BetType)
            return false;
        for (uint32_t s = 0; s < newCount; ++s) {
            const TItemSelection &selection = entry.Selections[s];
            added = held->IndexOfCompetitor(selection.CompetitorId) < 0
                && held->SelectionCount < MaxSelectionsPerEvent && held->AddSelection(selection);
        }
    }
    // The early returns above skip recompute, so a refused entry leaves the derived fields as they
    // were.
    recompute();
    return added;
}

bool TCouponRecord::EventFull(uint32_t eventId) const
{
    const TFixtureSelections *event = FindEntry(eventId);
    return event && event->SelectionCount >= MaxSelectionsPerEvent;
}

bool TCouponRecord::RemoveSelection(uint32_t eventId, uint32_t outcome)
{
    TFixtureSelections *event = FindEntry(eventId);
    if (!event)
        return false;
    // Bet types 1 and 9 match by Outcome, and every other type matches by CompetitorId.
    const bool byOutcome = event->BetType == 1 || event->BetType == 9;
    int index = -1;
    for (uint32_t s = 0; s < event->SelectionCount; ++s) {
        const TItemSelection &selection = event->Selections[s];
        if ((byOutcome ? selection.Outcome : selection.CompetitorId) == outcome) {
            index = int(s);
            break;
        }
    }
    if (index < 0)
        return false;
    event->RemoveSelectionAt(index);
    // An event left empty is removed from the coupon and the later events move up, which keeps
    // Entries[0..EntryCount) free of gaps.
    if (event->SelectionCount == 0) {
        const uint32_t slot = uint32_t(event - Entries.data());
        for (uint32_t e = slot; e + 1 < EntryCount; ++e)
            Entries[e] = Entries[e + 1];
        Entries[--EntryCount].Clear();
    }
    // Any stake lines entered were sized for the old line count, so they are all dropped and must
    // be entered again.
    ClearStakeLines();
    recompute();
    return true;
}

bool TCouponRecord::ContainsCompetitor(uint32_t eventId, uint32_t competitorId) const
{
    const TFixtureSelections *event = FindEntry(eventId);
    return event && event->IndexOfCompetitor(competitorId) >= 0;
}

void TCouponRecord::Clear()
{
    // Every slot is cleared, including those past EntryCount.
    for (TFixtureSelections &entry : Entries)
        entry.Clear();
    EntryCount = 0;
    HasMultipleSelections = false;
    ClearStakeLines();
    recompute();
}

TCouponRecord::Limits TCouponRecord::LimitsFor(uint32_t betType) const
{
    // Positions in the list of texts 192 .. 203: maximum, minimum, third limit.
    auto pick = [this](int max, int min, int c) {
        // m_limits[n] holds text 192 + n, as CouponLimitsFromTexts fills it, so pick(199, 198,
        // 197) reads positions 7, 6 and 5.
        return Limits {m_limits[max - 192], m_limits[min - 192], m_limits[c - 192], true};
    };
    switch (betType) {
    case 1:
    case 4:
    case 7:
    case 9:
        return pick(192, 193, 194);
    case 2:
        return pick(199, 198, 197);
    case 3:
        return pick(200, 203, 195);
    case 5:
        return pick(201, 202, 196);
    default:
        // Any other bet type returns a default Limits, and recompute applies limits only when
        // Known is set.
        return Limits {};
    }
}

void TCouponRecord::recompute()
{
    HasMultipleSelections = false;
    MaxMinAccumulator = 1;
    MaxStake = NoMaxStake;
    MinStake = 0.0;
    LimitC = 0.0;
    // The tightest limits of all events apply: events whose maximums are 100 and 50 and whose
    // minimums are 1 and 2 give MaxStake 50 and MinStake 2.
    for (uint32_t e = 0; e < EntryCount; ++e) {
        const TFixtureSelections &entry = Entries[e];
        HasMultipleSelections = HasMultipleSelections || entry.SelectionCount >= 2;
        MaxMinAccumulator = std::max(MaxMinAccumulator, entry.MinAccumulator);
        const Limits limits = LimitsFor(entry.BetType);
        if (limits.Known) {
            MaxStake = std::min(MaxStake, limits.Max);
            MinStake = std::max(MinStake, limits.Min);
            LimitC = std::max(LimitC, limits.C);
        }
    }
    // This overwrites the LineCount that SetStakeLine totals, so after any change to the events it
    // is again the product of the selection counts.
    LineCount = CombinedLineCount();
}

uint32_t TCouponRecord::CombinedLineCount() const
{
    // Events with 2 and 3 selections give 2 × 3 = 6 lines, and an empty coupon gives 0.
    uint32_t lines = EntryCount > 0 ? 1 : 0;
    for (uint32_t e = 0; e < EntryCount; ++e)
        lines *= Entries[e].SelectionCount;
    return lines;
}

void TCouponRecord::ClearStakeLines()
{
    // All twelve lines: a stale line 10 or 11 would otherwise join the next bet.
    for (StakeLine &line : StakeLines)
        line = StakeLine();
    // MaxSize returns to 0 as well, so the walks up to MaxSize see no lines until a stake is set
    // again.
    MaxSize = 0;
    ChangeCount = 0;
}

void TCouponRecord::SetStakeLine(uint32_t size, double stake, uint32_t lineCount)
{
    if (size >= StakeLineSlots)
        return;
    ++ChangeCount;
    // A zero stake empties the slot, but MaxSize never shrinks; empty slots below it are skipped
    // by the loop below.
    if (stake == 0.0) {
        StakeLines[size] = StakeLine();
    } else {
        StakeLines[size] = StakeLine {stake, lineCount, size};
        MaxSize = std::max(MaxSize, size);
    }
    uint32_t lines = 0;
    for (uint32_t k = 1; k <= MaxSize; ++k)
        if (StakeLines[k].Stake > 0.0)
            lines += StakeLines[k].LineCount;
    LineCount = lines;
}

qint64 TCouponRecord::PerLineCents(double stake, uint32_t lineCount)
{
    // Rounding to whole cents comes before the division, and the remainder is dropped: 10.00 over
    // 3 lines gives 333.
    const qint64 cents = std::llround(stake * 100.0);
    if (cents <= 0)
        return 0;
    return cents / std::max<uint32_t>(lineCount, 1);
}

double TCouponRecord::TotalStake()
{
    double total = 0.0;
    for (uint32_t k = 1; k <= MaxSize; ++k)
        total += StakeLines[k].Stake;
    // Several selections on one event bet the whole-coupon line; when only sized lines
    // were set, their sum is still the money the bet carries.
    if (HasMultipleSelections && StakeLines[0].Stake != 0.0)
        total = StakeLines[0].Stake;
    TotalStakeValue = total;
    return total;
}

double TCouponRecord::CombinationSum(int n, int k, const double *odds)
{
    if (n < 0 || k < 0 || n > MaxEntries || k > MaxEntries || k > n || !odds)
        return 0.0;
    // sums[j] = sum over the j-subsets of the odds seen so far of their products.
    std::array<double, MaxEntries + 1> sums {};
    sums[0] = 1.0;
    for (int i = 0; i < n; ++i)
        for (int j = std::min(i + 1, k); j >= 1; --j)
            sums[j] += sums[j - 1] * odds[i];
    return sums[k];
}

double TCouponRecord::PotentialWin() const
{
    if (!HasMultipleSelections) {
        std::array<double, MaxEntries> odds {};
        // With one selection per event, each event's only odds are those of its first selection.
        for (uint32_t e = 0; e < EntryCount && e < uint32_t(MaxEntries); ++e)
            odds[e] = Entries[e].Selections[0].Odds.Value;
        double win = 0.0;
        // Sizes below the largest minimum accumulator are never counted. Each set line adds the
        // sum, over its k-event combinations, of the odds products times that line's Stake.
        for (uint32_t k = std::max<uint32_t>(MaxMinAccumulator, 1); k <= MaxSize; ++k)
            if (StakeLines[k].IsSet())
                win += CombinationSum(int(EntryCount), int(k), odds.data()) * StakeLines[k].Stake;
        return win;
    }
    // Only one selection of an event can win, so the most the bet returns is what its
    // lines pay when the best-priced selection of every event wins: each line of size k
    // pays its own stake times the product of the largest odds of its k events.
    std::array<double, MaxEntries> best {};
    const uint32_t events = std::min<uint32_t>(EntryCount, MaxEntries);
    for (uint32_t e = 0; e < events; ++e) {
        const TFixtureSelections &entry = Entries[e];
        for (uint32_t s = 0; s < entry.SelectionCount; ++s)
            best[e] = std::max(best[e], entry.Selections[s].Odds.Value);
    }
    // a whole-coupon stake is the bet on its own, as in TotalStake()
    if (StakeLines[0].Stake != 0.0)
        return StakeLines[0].PerLineStake() * CombinationSum(int(events), int(events), best.data());
    double win = 0.0;
    for (uint32_t k = std::max<uint32_t>(MaxMinAccumulator, 1); k <= MaxSize; ++k)
        if (StakeLines[k].IsSet())
            win += StakeLines[k].PerLineStake() * CombinationSum(int(events), int(k), best.data());
    return win;
}

uint32_t TCouponRecord::FirstStakeLine()
{
    // The walk starts at the smallest size the events allow, so smaller lines are skipped even
    // when they are set.
    StakeCursor = std::max<uint32_t>(MaxMinAccumulator, 1);
    return NextStakeLine();
}

uint32_t TCouponRecord::NextStakeLine()
{
    // Size 0 is never returned, so 0 can mark the end of the walk.
    while (StakeCursor <= MaxSize && StakeCursor < uint32_t(StakeLineSlots)) {
        const uint32_t size = StakeCursor++;
        if (StakeLines[size].IsSet())
            return size;
    }
    return 0;
}

void TCouponRecord::SetLineStake(uint32_t size, double stake)
{
    // Only a line that is already set takes the new stake; its line count and the coupon's
    // LineCount stay the same.
    if (size < StakeLineSlots && StakeLines[size].IsSet())
        StakeLines[size].Stake = stake;
}

QString TCouponRecord::Describe(QStringList &memoLines)
{
    memoLines.clear();
    // Describe also wipes every stake line, so it must run before stakes are entered and not
    // after.
    recompute();
    ClearStakeLines();

    const QString blank = QStringLiteral(" ");
    double accumulated = 1.0;
    for (uint32_t e = 0; e < EntryCount; ++e) {
        const TFixtureSelections &entry = Entries[e];
        QString oddsList;
        // Each selection of types 2, 3 and 5 gets its own memo line. oddsList keeps growing, so
        // the second line shows ", 1.50, 2.10". Types not listed add no lines but still count in
        // the product below.
        switch (entry.BetType) {
        case 1:
        case 9: {
            QString labels;
            for (uint32_t s = 0; s < entry.SelectionCount; ++s) {
                labels += entry.Selections[s].Label;
                oddsList += QStringLiteral(", ") + entry.Selections[s].Odds.Text;
            }
            memoLines << entry.LeagueName
                      << entry.Description + blank + labels + QStringLiteral("    ") + oddsList
                      << blank;
            break;
        }
        case 2:
            memoLines << entry.LeagueName;
            for (uint32_t s = 0; s < entry.SelectionCount; ++s) {
                oddsList += QStringLiteral(", ") + entry.Selections[s].Odds.Text;
                memoLines << QStringLiteral("  ") + entry.Selections[s].Label
                        + QStringLiteral("    ") + oddsList;
            }
            memoLines << blank;
            break;
        case 3:
        case 5:
            memoLines << entry.LeagueName << entry.Description;
            for (uint32_t s = 0; s < entry.SelectionCount; ++s) {
                const TItemSelection &selection = entry.Selections[s];
                oddsList += QStringLiteral(", ") + selection.Odds.Text;
                memoLines << selection.Label + QStringLiteral(": [") + selection.Label2
                        + QStringLiteral("] ") + oddsList;
            }
            memoLines << blank;
            break;
        default:
            break;
        }
        // Only the first selection's odds enter the product: 2.0 and 1.5 return " 3.00", with the
        // leading blank.
        accumulated *= entry.Selections[0].Odds.Value;
    }
    return Format(" %.02f", accumulated);
}

QString TCouponRecord::StakeLinesText() const
{
    QString text;
    for (uint32_t k = std::max<uint32_t>(MaxMinAccumulator, 1);
         k <= MaxSize && k < uint32_t(StakeLineSlots); ++k) {
        const StakeLine &line = StakeLines[k];
        // Lines without a line count are left out, which gives text such as "2 @ 6.00, 3 @ 2.00".
        if (line.LineCount == 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QString::number(k) + QStringLiteral(" @ ") + Format("%.02f", line.Stake);
    }
    return text;
}

std::array<double, 12> CouponLimitsFromTexts()
{
    if (!AppTexts)
        throw Exception(QStringLiteral("The text table is not loaded"));
    std::array<double, 12> limits {};
    for (int n = 0; n < 12; ++n)
        limits[n] = AppTexts->GetTextFloat(192 + n);
    return limits;
}
