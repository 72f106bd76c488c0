#pragma once

#include "money/PlacementConfirm.h" // ReceiptDateText, shared with the deposit

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

class TBaseStringList;
class TCouponRecord;

// Up to twelve stakes of a bet, each an amount per line and the line size.
class StakeTable
{
public:
    static constexpr int Capacity = 12;

    struct Entry
    {
        double Amount = 0.0;
        uint32_t Size = 0;
    };

    // Ignored once the table is full.
    void Add(uint32_t size, double amount);
    void Clear() { Count = 0; }

    uint32_t Count = 0;
    std::array<Entry, Capacity> Entries {};
};

// One leg of a bet request.
struct TWebMatchData
{
    static constexpr int MaxItems = 64;

    bool Banker = false;
    uint32_t ItemCount = 0;
    std::array<uint32_t, MaxItems> Items {};
    uint32_t LegNumber = 0;
    QString LegNumberText;
    QString OddsText;
    double Odds = 0.0;
    std::array<double, 12> Reserved {};
    std::array<uint32_t, 3> ObjectIds {};
    QString ReservedText;

    // Leg number, odds and items: the value of every bit of mask1 from the lowest, then
    // of every bit of mask2 with the top bit added.
    void Set(uint32_t legNumber, uint32_t mask1, uint32_t mask2, double odds, bool banker);
    void Clear() { *this = TWebMatchData(); }

    // The non-zero object ids joined by ';'.
    QString ObjectIdText() const;
    // ["!"] leg number ";" odds {";" item}, e.g. "2;0.00;1".
    QString LegText() const;
};

// One bet as sent to the server.
class TWebMultiples
{
public:
    static constexpr int MaxLegs = 12;

    explicit TWebMultiples(uint32_t betCode = 0);
    TWebMultiples(const TWebMultiples &) = delete;
    TWebMultiples &operator=(const TWebMultiples &) = delete;

    uint32_t BetCode = 0;
    uint32_t LegCount = 0;
    uint32_t LineCount = 0;
    double TotalStake = 0.0;
    // All twelve exist for the life of the object; the first LegCount are in use.
    std::array<std::unique_ptr<TWebMatchData>, MaxLegs> Legs;
    std::unique_ptr<StakeTable> Stakes;

    // The next leg, or nullptr when all twelve are in use.
    TWebMatchData *AddLeg(uint32_t mask1, uint32_t mask2, double odds, bool banker);
    // Legs, stakes and totals back to empty; BetCode kept.
    void Clear();

    // The MM text: "size;amount" per stake entry separated by blanks, or
    // "99;" + stake per line when no stake is given and some leg has several items; an empty
    // table otherwise reads as one empty entry, "0;0.00".
    QString StakeText() const;
};

// Bet code and LC value of a coupon bet.
constexpr uint32_t CouponBetCode = 35000;

// The parameter list of a coupon bet, in the order the place-bet procedure reads it.
// Fills bet from the coupon; recomputes the coupon's total stake.
QStringList BuildBetParameters(TCouponRecord &coupon, TWebMultiples &bet);

// Takes the confirmation reply's figures into the coupon: its total stake, the tax,
// and the server's stake of each taxed line. Figures missing from the reply leave the
// coupon's own values, since the bet has already been placed when this runs.
void ApplyConfirmation(TCouponRecord &coupon, const TBaseStringList &reply, double &tax);
