/*
 * Turns the server's reply for a generated bet into a list of legs, and turns a generated bet back
 * into the parameter list that places it. ReadDetails reads ITEM_COUNT sets of numbered FIX_n_
 * fields and checks each leg. It replaces Legs, LegCount and BetType only after every leg has
 * passed, so a throw leaves the bet as it was. BuildGeneratedBetParameters fills a TWebMultiples
 * line with one leg per selection and one line carrying the whole stake, then writes the line's
 * figures as name=value strings. Home and Away split a leg's Event text at its separator.
 */
#include "markets/GeneratedBet.h"

#include "betting/BetRequest.h"
#include "config/BaseStringList.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace {
// Team names may hold a hyphen ("Saint-Etienne"): the separator the server writes, " - ",
// is looked for first.
int SeparatorAt(const QString &event, int &length)
{
    // For "Saint-Etienne - Lyon" the spaced separator is found at 13, so the length is 3 and the
    // hyphen inside the name is never taken.
    const int spaced = event.indexOf(QStringLiteral(" - "));
    if (spaced >= 0) {
        length = 3;
        return spaced;
    }
    // Without " - " the first bare hyphen is used; indexOf gives -1 when there is none, which Home
    // and Away read as no separator.
    length = 1;
    return event.indexOf(QLatin1Char('-'));
}
} // namespace

QString TGeneratedLeg::Home() const
{
    int length = 0;
    const int at = SeparatorAt(Event, length);
    // With no separator there is no home team, and Away gets the whole event.
    return at < 0 ? QString() : Event.left(at).trimmed();
}

QString TGeneratedLeg::Away() const
{
    int length = 0;
    const int at = SeparatorAt(Event, length);
    // Skips the separator's own length: for "A - B" at is 1 and length is 3, so mid(4) gives "B".
    return at < 0 ? Event.trimmed() : Event.mid(at + length).trimmed();
}

double TGeneratedBet::OddsProduct() const
{
    // With no legs the product stays 1.0.
    double product = 1.0;
    for (const TGeneratedLeg &leg : Legs)
        product *= leg.Odds;
    return product;
}

void TGeneratedBet::ReadDetails(const TBaseStringList &reply)
{
    // Keys are numbered from 1: with ITEM_COUNT 2 the legs come from FIX_1_... and FIX_2_...; a
    // count of 0 or less gives an empty list without error.
    const int count = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    QList<TGeneratedLeg> legs;
    for (int n = 1; n <= count; ++n) {
        auto key = [n](const char *name) {
            return QStringLiteral("FIX_%1_%2").arg(n).arg(QLatin1String(name));
        };
        TGeneratedLeg leg;
        leg.ObjectId = reply.GetIntVar(key("Objectid"));
        leg.MarketTypeId = reply.GetIntVar(key("MTID"));
        // BuildGeneratedBetParameters sends this as BET_TYPE_n for every leg.
        leg.LegBetType = 1;
        leg.Mark = reply.Values(key("MARK"));
        leg.Event = reply.GetVar(key("Event"));
        leg.League = reply.Values(key("League"));
        leg.KickOff = reply.Values(key("FDate"));
        leg.Odds = ParseDecimal(reply.GetVar(key("Odds")));
        // The outcome id is what BuildGeneratedBetParameters writes into the placed leg's
        // ObjectIds, so one bad leg stops the whole read.
        if (leg.ObjectId <= 0)
            throw Exception(QStringLiteral("selection %1 has no outcome id").arg(n));
        // a price of 1.00 or less is no selection; an unreadable one reads as 0
        if (!(leg.Odds > 1.0))
            throw Exception(QStringLiteral("selection %1 has the price \"%2\"")
                                .arg(n)
                                .arg(reply.Values(key("Odds"))));
        legs.append(leg);
    }
    // Assigned only after every leg has passed, so an exception leaves the earlier Legs and
    // LegCount untouched.
    Legs = legs;
    LegCount = int(legs.size());
    BetType = GeneratedBetType;
}

QStringList BuildGeneratedBetParameters(const TGeneratedBet &bet, const QString &payoutText,
                                        TWebMultiples &line)
{
    // Cleared first because legs are appended to it with AddLeg below.
    line.Clear();
    line.BetCode = uint32_t(bet.BetType);
    QStringList list;
    list << QStringLiteral("CGBID=") + bet.CgbId << QStringLiteral("CGBPAYOUT=") + payoutText
         << QStringLiteral("BET_TYPE=") + QString::number(line.BetCode);
    // Loops over LegCount and indexes Legs; after ReadDetails the two agree.
    for (int n = 1; n <= bet.LegCount; ++n) {
        const TGeneratedLeg &leg = bet.Legs[n - 1];
        list << QStringLiteral("BET_TYPE_%1=%2").arg(n).arg(leg.LegBetType);
        // every leg is one match selection: the single item 1, as a coupon leg has
        TWebMatchData *data = line.AddLeg(1, 0, leg.Odds, false);
        // A null leg is reported as more selections than MaxLegs, and no parameter list is
        // returned.
        if (!data)
            throw Exception(QStringLiteral("A bet holds at most %1 selections")
                                .arg(TWebMultiples::MaxLegs));
        data->ObjectIds[0] = uint32_t(leg.ObjectId);
    }
    // the whole stake on the one line that combines every leg
    line.Stakes->Add(line.LegCount, bet.Stake);
    line.LineCount = 1;
    line.TotalStake = bet.Stake;
    // LC and MC both carry the leg count; MS is the total stake with two decimals, so 10 becomes
    // "10.00".
    list << QStringLiteral("LC=") + QString::number(line.LegCount)
         << QStringLiteral("CT=") + QString::number(line.BetCode)
         << QStringLiteral("MC=") + QString::number(line.LegCount)
         << QStringLiteral("MM=") + line.StakeText()
         << QStringLiteral("MS=") + Format("%.02lf", line.TotalStake);
    // OBJID_n and Mn are numbered from 1 in the order AddLeg received the legs.
    for (uint32_t l = 0; l < line.LegCount; ++l) {
        const TWebMatchData &leg = *line.Legs[l];
        list << QStringLiteral("OBJID_%1=").arg(l + 1) + leg.ObjectIdText()
             << QStringLiteral("M%1=").arg(l + 1) + leg.LegText();
    }
    return list;
}
