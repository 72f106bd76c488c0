#pragma once

#include "betting/Odds.h"

#include <QString>
#include <QtGlobal>
#include <QStringList>
#include <array>
#include <cstdint>

// One chosen outcome of an event.
struct TItemSelection
{
    uint32_t Reserved1 = 0;
    uint32_t Reserved2 = 0;
    // Id sent to the server; identifies the selection within its event.
    uint32_t CompetitorId = 0;
    uint16_t RowNumber = 0;
    // 4 home, 2 draw, 1 away for match results; the competitor id for winners.
    uint32_t Outcome = 0;
    TOdds Odds;
    double ExtraValue = 0.0;
    QString Label;
    QString Label2;

    void Clear() { *this = TItemSelection(); }
};

// One event on the coupon with the outcomes chosen on it.
struct TFixtureSelections
{
    static constexpr int MaxSelections = 10;

    // 0 empty slot, 1 match result, 2 winner, 3 correct score, 5 half-time/full-time.
    uint32_t BetType = 0;
    uint32_t MinAccumulator = 0;
    uint32_t EventId = 0;
    uint32_t SelectionCount = 0;
    QString Description;
    QString LeagueName;
    bool SingleAllowed = false;
    std::array<TItemSelection, MaxSelections> Selections;

    void Clear() { *this = TFixtureSelections(); }
    bool IsEmpty() const { return BetType == 0; }

    // Fills the event's own fields, keeping its selections.
    void SetHead(uint32_t betType, uint32_t minAccumulator, uint32_t eventId,
                 const QString &description, const QString &leagueName, bool singleAllowed);
    // Appends a selection; false when the event already holds MaxSelections.
    bool AddSelection(const TItemSelection &selection);
    // Index of the selection with that competitor id, or -1.
    int IndexOfCompetitor(uint32_t competitorId) const;
    // Removes selection index, moving the later ones up so the order is kept.
    void RemoveSelectionAt(int index);
    // Removes the selection with that competitor id (correct-score and half-time/full-time
    // lines); the whole line is cleared when it becomes empty. False when not held.
    bool RemoveCompetitor(uint32_t competitorId);
};

// The stake placed on bet lines combining Size events; Size 0 means the line is not set.
struct StakeLine
{
    double Stake = 0.0;
    uint32_t LineCount = 0;
    uint32_t Size = 0;

    bool IsSet() const { return Size != 0; }
    // The stake of each of its lines, to the cent.
    double PerLineStake() const;
};

// The coupon built on the fixture selection screen: up to ten events, their limits and
// the stake lines a bet is built from.
class TCouponRecord
{
public:
    static constexpr int MaxEntries = 10;
    static constexpr int EntrySlots = 12;
    static constexpr int StakeLineSlots = 12;
    static constexpr double NoMaxStake = 999999999.0;
    // A leg of the bet names at most three selections of its event (its object ids).
    static constexpr uint32_t MaxSelectionsPerEvent = 3;

    // limits: the numbers of texts 192 .. 203 in that order.
    explicit TCouponRecord(const std::array<double, 12> &limits);

    bool HasMultipleSelections = false;
    uint32_t MaxMinAccumulator = 1;
    uint32_t StakeCursor = 0;
    uint32_t ChangeCount = 0;
    QString ReceiptDateText;
    // Result of the last TotalStake() (or the server's figure after a confirmation).
    double TotalStakeValue = 0.0;
    double MaxStake = NoMaxStake;
    double MinStake = 0.0;
    double LimitC = 0.0;
    // Index = line size; line 0 is the whole-coupon stake.
    std::array<StakeLine, StakeLineSlots> StakeLines;
    uint32_t EntryCount = 0;
    uint32_t MaxSize = 0;
    uint32_t LineCount = 0;
    std::array<TFixtureSelections, EntrySlots> Entries;

    // The held event with that id, or nullptr.
    TFixtureSelections *FindEntry(uint32_t eventId);
    const TFixtureSelections *FindEntry(uint32_t eventId) const;

    // Adds a new event, or merges the entry's selections into the held event with the
    // same id and bet type. False when nothing new was added: another bet type on a
    // held event, a competitor already held, an entry without selections, or no room
    // for an eleventh event or a fourth selection of an event.
    bool AddEntry(const TFixtureSelections &entry);
    // The held event already has all the selections a leg can carry.
    bool EventFull(uint32_t eventId) const;
    // Match results (bet types 1, 9) by outcome code, other bet types by competitor id.
    // An event left without selections leaves the coupon. False when nothing matched.
    bool RemoveSelection(uint32_t eventId, uint32_t outcome);
    bool ContainsCompetitor(uint32_t eventId, uint32_t competitorId) const;
    void Clear();

    // Lines of the bet that combines every event: one per choice of a selection from each.
    uint32_t CombinedLineCount() const;
    void SetStakeLine(uint32_t size, double stake, uint32_t lineCount);
    // The stake entered for lineCount lines spread over them in whole cents, rounded
    // down so the lines never carry more than was entered; the bet's total is
    // lineCount times this.
    static qint64 PerLineCents(double stake, uint32_t lineCount);
    void ClearStakeLines();
    double TotalStake();
    double PotentialWin() const;
    // Sum over every choice of k of the n odds of the product of the chosen odds.
    static double CombinationSum(int n, int k, const double *odds);

    // Walk over the set stake lines from size MaxMinAccumulator up; 0 ends the walk.
    uint32_t FirstStakeLine();
    uint32_t NextStakeLine();
    // Overwrites the stake of a set line.
    void SetLineStake(uint32_t size, double stake);

    // Rewrites the coupon memo lines and returns the accumulated odds text (" %.02f").
    QString Describe(QStringList &memoLines);
    // "3 @ 10.00, 4 @ 5.00" for the receipt.
    QString StakeLinesText() const;

    // Stake entry is possible once the coupon holds enough events for its accumulators.
    bool StakeEntryAllowed() const { return EntryCount >= MaxMinAccumulator; }

    struct Limits
    {
        double Max = NoMaxStake;
        double Min = 0.0;
        double C = 0.0;
        bool Known = false;
    };
    // The three limits that events of a bet type impose.
    Limits LimitsFor(uint32_t betType) const;

private:
    void recompute();

    std::array<double, 12> m_limits;
};

// The twelve limit numbers from the text table (texts 192 .. 203).
std::array<double, 12> CouponLimitsFromTexts();
