/*
 * Turns a filled coupon into the place-bet parameter list and reads the confirmation's figures
 * back into it. BuildBetParameters empties a TWebMultiples and fills it from the coupon: one leg
 * per event, whose object ids are that event's competitor ids, and one StakeTable entry per set
 * stake line. It then writes the list from those figures, and the MM, OBJID and M texts come from
 * the leg and stake-table formatters. ApplyConfirmation walks the coupon's set stake lines with
 * its FirstStakeLine/NextStakeLine cursor and overwrites only the figures the reply carries.
 */
#include "betting/BetRequest.h"

#include "betting/Coupon.h"
#include "config/BaseStringList.h"
#include "platform/Convert.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

void StakeTable::Add(uint32_t size, double amount)
{
    // Anything past the twelfth stake is dropped without notice, so the MM text carries at most
    // twelve entries.
    if (Count >= uint32_t(Capacity))
        return;
    Entries[Count++] = Entry {amount, size};
}

void TWebMatchData::Set(uint32_t legNumber, uint32_t mask1, uint32_t mask2, double odds,
                        bool banker)
{
    LegNumber = legNumber;
    LegNumberText = QString::number(legNumber);
    Odds = odds;
    OddsText = Format("%.02lf", odds);
    Banker = banker;
    // Clearing first means a reused leg keeps no items from an earlier bet. Two masks of 32 bits
    // give at most 64 items, which is exactly MaxItems.
    ItemCount = 0;
    Items.fill(0);
    // The lowest bit comes first: mask1 = 5 gives items 1 and 4, and mask2 = 1 then adds
    // 0x80000001.
    for (int bit = 0; bit < 32; ++bit)
        if (mask1 & (1u << bit))
            Items[ItemCount++] = 1u << bit;
    for (int bit = 0; bit < 32; ++bit)
        if (mask2 & (1u << bit))
            Items[ItemCount++] = (1u << bit) | 0x80000000u;
}

QString TWebMatchData::ObjectIdText() const
{
    QStringList ids;
    // Zero marks an unused slot. Ids {7, 0, 9} give "7;9".
    for (uint32_t id : ObjectIds)
        if (id != 0)
            ids << QString::number(id);
    return ids.join(QLatin1Char(';'));
}

QString TWebMatchData::LegText() const
{
    QString text = Banker ? QStringLiteral("!") : QString();
    text += LegNumberText + QLatin1Char(';') + OddsText;
    for (uint32_t i = 0; i < ItemCount; ++i)
        text += QLatin1Char(';') + QString::number(Items[i]);
    return text;
}

TWebMultiples::TWebMultiples(uint32_t betCode)
    : BetCode(betCode), Stakes(std::make_unique<StakeTable>())
{
    for (auto &leg : Legs)
        leg = std::make_unique<TWebMatchData>();
}

TWebMatchData *TWebMultiples::AddLeg(uint32_t mask1, uint32_t mask2, double odds, bool banker)
{
    // Legs are numbered from 1 because LegCount is raised before Set, so the first leg gets 1 and
    // its M1 text starts with "1;".
    if (LegCount >= uint32_t(MaxLegs))
        return nullptr;
    TWebMatchData *leg = Legs[LegCount].get();
    leg->Clear();
    ++LegCount;
    leg->Set(LegCount, mask1, mask2, odds, banker);
    return leg;
}

void TWebMultiples::Clear()
{
    for (auto &leg : Legs)
        leg->Clear();
    LegCount = 0;
    LineCount = 0;
    TotalStake = 0.0;
    Stakes->Clear();
}

QString TWebMultiples::StakeText() const
{
    // The "99;" form gives one stake per line. With TotalStake 10 and LineCount 4 it reads
    // "99;2.50", and a zero LineCount gives "99;0.00" rather than a division by zero.
    if (Stakes->Count == 0) {
        const bool severalItems = std::any_of(Legs.begin(), Legs.begin() + LegCount,
                                              [](const auto &leg) { return leg->ItemCount >= 2; });
        if (severalItems)
            return QStringLiteral("99;")
                + Format("%.02lf", LineCount ? TotalStake / LineCount : 0.0);
    }
    if (Stakes->Count == 0)
        return QStringLiteral("0;0.00");
    QStringList parts;
    for (uint32_t e = 0; e < Stakes->Count; ++e) {
        const StakeTable::Entry &entry = Stakes->Entries[e];
        parts << QString::number(entry.Size) + QLatin1Char(';') + Format("%.02lf", entry.Amount);
    }
    return parts.join(QLatin1Char(' '));
}

QStringList BuildBetParameters(TCouponRecord &coupon, TWebMultiples &bet)
{
    const QString code = QString::number(CouponBetCode);
    // Clear keeps BetCode, so it is set again here, and the legs and stakes of any earlier use are
    // gone.
    bet.Clear();
    bet.BetCode = CouponBetCode;

    QStringList list;
    list << QStringLiteral("BET_TYPE=") + code;
    for (uint32_t e = 0; e < coupon.EntryCount; ++e) {
        const TFixtureSelections &entry = coupon.Entries[e];
        // The BET_TYPE_n line is written before AddLeg, so it is written even on the pass where
        // the legs run out and the loop breaks.
        list << QStringLiteral("BET_TYPE_%1=%2").arg(e + 1).arg(entry.BetType);
        TWebMatchData *leg = bet.AddLeg(1, 0, 0.0, false);
        if (!leg)
            break;
        // A leg holds at most three object ids, so competitors after the third are not sent.
        for (uint32_t s = 0; s < leg->ObjectIds.size() && s < entry.SelectionCount; ++s)
            leg->ObjectIds[s] = entry.Selections[s].CompetitorId;
    }

    for (uint32_t k = 1; k <= coupon.MaxSize && k < uint32_t(TCouponRecord::StakeLineSlots); ++k) {
        const StakeLine &line = coupon.StakeLines[k];
        // A line without a count still carries its stake: take it as one line.
        if (line.IsSet())
            bet.Stakes->Add(k, line.Stake / std::max<uint32_t>(line.LineCount, 1));
    }

    bet.LineCount = coupon.LineCount;
    bet.TotalStake = coupon.TotalStake();
    list << QStringLiteral("LC=") + code;

    list << QStringLiteral("CT=") + QString::number(bet.BetCode)
         << QStringLiteral("MC=") + QString::number(bet.LegCount)
         << QStringLiteral("MM=") + bet.StakeText()
         << QStringLiteral("MS=") + Format("%.02lf", bet.TotalStake);
    // OBJID_n and Mn come in pairs, one pair per leg in use, after the totals.
    for (uint32_t l = 0; l < bet.LegCount; ++l) {
        const TWebMatchData &leg = *bet.Legs[l];
        list << QStringLiteral("OBJID_%1=").arg(l + 1) + leg.ObjectIdText()
             << QStringLiteral("M%1=").arg(l + 1) + leg.LegText();
    }
    return list;
}

namespace {
// The reply's decimal value, or nothing when the reply does not carry it.
bool ReadDecimal(const TBaseStringList &reply, const QString &name, double &value)
{
    const QString text = reply.Values(name);
    // An empty value counts as absent, and value is left untouched so the caller's figure stands.
    if (text.isEmpty())
        return false;
    value = ParseDecimal(text);
    return true;
}
} // namespace

void ApplyConfirmation(TCouponRecord &coupon, const TBaseStringList &reply, double &tax)
{
    ReadDecimal(reply, QStringLiteral("TotalStake"), coupon.TotalStakeValue);
    // The tax is reset to zero first, so a reply without TAX reports no tax rather than the
    // caller's earlier value.
    tax = 0.0;
    ReadDecimal(reply, QStringLiteral("TAX"), tax);
    // The coupon's own stake-line cursor is used here, so no other walk of its stake lines may run
    // at the same time.
    for (uint32_t k = coupon.FirstStakeLine(); k != 0; k = coupon.NextStakeLine()) {
        double lineTax = 0.0, lineStake = 0.0;
        // A line's stake is replaced only when that line has non-zero tax and the reply gives its
        // stake. Because the test short-circuits, MSTAKE is never read for an untaxed line.
        if (ReadDecimal(reply, TBaseStringList::VarName(QStringLiteral("MTAX"), int(k)), lineTax)
            && lineTax != 0.0
            && ReadDecimal(reply, TBaseStringList::VarName(QStringLiteral("MSTAKE"), int(k)),
                           lineStake))
            coupon.SetLineStake(k, lineStake);
    }
}
