/*
 * Keeps the betting catalogue and the placed bets in SQL tables, and fills a new database with a
 * demo catalogue. Each catalogue insert takes its id as one more than the table's largest, so it
 * reads the table first, and the public Add methods wrap it in a StoreTransaction. A match
 * fixture's own outcomes use the fixture id as their event id. Its correct-score and
 * half-time/full-time outcomes get event ids of their own, which are kept on the fixture row.
 * Readers turn rows back into League, Fixture, Outcome and Bet values, and StoreBet followed by
 * ConfirmBet takes a bet from stored to confirmed.
 */
#include "BettingStore.h"
#include "MoneyStore.h"

#include "SqlStatements.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace {

QSqlQuery Exec(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    return SqlStatements::Run(db, sql, args);
}

// Returns 0 both when the query yields no row and when the first column is NULL, so callers cannot
// tell the two apart.
int ScalarInt(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    QSqlQuery q = Exec(db, sql, args);
    return q.next() ? q.value(0).toInt() : 0;
}

QString NowText()
{
    // Stored as UTC ISO text with milliseconds.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QDateTime FromSecs(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// The price ladder of the demo data, as fractions.
const int Ladder[][2] = {
    {1, 5},  {1, 4},  {3, 10}, {2, 5},  {1, 2},  {3, 5},  {7, 10}, {4, 5},  {9, 10},  {1, 1},
    {6, 5},  {5, 4},  {3, 2},  {7, 4},  {2, 1},  {9, 4},  {5, 2},  {11, 4}, {3, 1},   {7, 2},
    {4, 1},  {9, 2},  {5, 1},  {11, 2}, {6, 1},  {7, 1},  {8, 1},  {9, 1},  {10, 1},  {12, 1},
    {14, 1}, {16, 1}, {20, 1}, {25, 1}, {33, 1}, {40, 1}, {50, 1}, {66, 1}, {100, 1},
};
// There are 39 rungs, so valid indexes run from 0 to 38.
constexpr int LadderSize = int(sizeof(Ladder) / sizeof(Ladder[0]));

// The index is clamped, so a shifted index that leaves the ladder repeats the end rung instead of
// reading past it. For example, Rung(-2) gives the 1/5 rung and Rung(40) gives the 100/1 rung.
QPair<int, int> Rung(int index)
{
    index = qBound(0, index, LadderSize - 1);
    return {Ladder[index][0], Ladder[index][1]};
}

void InsertOutcome(const QSqlDatabase &db, const BettingStore::Outcome &o)
{
    // A fixture id of 0 is written as NULL, which is how special-event outcomes are stored.
    // ReadOutcome turns that NULL back into 0.
    Exec(db,
         QStringLiteral("INSERT INTO outcomes(market, event_id, ord, outcome_id, fixture_id, name, "
                        "num, den) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
         {o.market, o.eventId, o.ord, o.id, o.fixtureId ? QVariant(o.fixtureId) : QVariant(),
          o.name, o.numerator, o.denominator});
}

int NextOutcomeId(const QSqlDatabase &db)
{
    // Every correct-score event reuses the fixed AnyOtherScoreId for its last row, so outcome_id
    // is not unique across rows. That id is left out of the maximum so it cannot move the
    // numbering. On an empty table the first id is 100001.
    return ScalarInt(db,
                     QStringLiteral("SELECT COALESCE(MAX(outcome_id), 100000) + 1 FROM outcomes "
                                    "WHERE outcome_id <> ?"),
                     {AnyOtherScoreId});
}

int NextMarketEventId(const QSqlDatabase &db)
{
    // Numbers the events of markets 3 and 5 from 30001, apart from match events, which reuse
    // fixture ids.
    return ScalarInt(db,
                     QStringLiteral("SELECT COALESCE(MAX(event_id), 30000) + 1 FROM outcomes "
                                    "WHERE market IN (3, 5)"));
}

int InsertLeague(const QSqlDatabase &db, const QString &name, int betType)
{
    const int id
        = ScalarInt(db, QStringLiteral("SELECT COALESCE(MAX(league_id), 100) + 1 FROM leagues"));
    // The order column takes the new id, so leagues list in the order they were added.
    Exec(db,
         QStringLiteral("INSERT INTO leagues(league_id, name, bet_type, ord) VALUES(?, ?, ?, ?)"),
         {id, name, betType, id});
    return id;
}

// Correct-score results: the side that scores more first, then draws, then the away side's
// wins, then every other score under one row.
void InsertCorrectScore(const QSqlDatabase &db, int eventId, int fixtureId, const QString &home,
                        const QString &away, int &nextOutcome, int shift)
{
    const struct
    {
        int side; // 0 home, 1 draw, 2 away
        const char *score;
        int rung;
    } rows[] = {
        {0, "1-0", 25}, {0, "2-0", 26}, {0, "2-1", 26}, {0, "3-0", 30},
        {0, "3-1", 30}, {0, "3-2", 32}, {1, "0-0", 26}, {1, "1-1", 24},
        {1, "2-2", 30}, {1, "3-3", 36}, {2, "1-0", 27}, {2, "2-0", 29},
        {2, "2-1", 28}, {2, "3-0", 33}, {2, "3-1", 32}, {2, "3-2", 34},
    };
    // ord runs from 1 to 16 over the rows and then 17 for the catch-all row.
    int ord = 1;
    for (const auto &r : rows) {
        const QString who = r.side == 0 ? home : r.side == 1 ? QStringLiteral("Draw") : away;
        // Home scorelines move down the ladder by shift, which makes them shorter, and away
        // scorelines move up by the same amount. For example, with shift 2 the home "1-0" goes
        // from rung 25 to 23 (11/2) and the away "1-0" from 27 to 29 (12/1).
        const int s = r.side == 0 ? -shift : r.side == 2 ? shift : 0;
        const auto price = Rung(r.rung + s);
        InsertOutcome(db,
                      {nextOutcome++, Market::CorrectScore, eventId, fixtureId, ord++,
                       who + QLatin1Char(' ') + QLatin1String(r.score), price.first, price.second});
    }
    // The catch-all row has a fixed price and the fixed AnyOtherScoreId, so it does not consume
    // nextOutcome.
    const auto other = Rung(29);
    InsertOutcome(db,
                  {AnyOtherScoreId, Market::CorrectScore, eventId, fixtureId, ord,
                   QStringLiteral("Any Other Score"), other.first, other.second});
}

void InsertHalfFull(const QSqlDatabase &db, int eventId, int fixtureId, int &nextOutcome, int shift)
{
    const char *names[] = {"Home/Home", "Home/Draw", "Home/Away", "Draw/Home", "Draw/Draw",
                           "Draw/Away", "Away/Home", "Away/Draw", "Away/Away"};
    const int rungs[] = {16, 29, 34, 20, 20, 22, 34, 29, 18};
    for (int i = 0; i < 9; ++i) {
        // Outcomes 0 to 2 start with a home half-time and get the home shift, outcomes 6 to 8
        // start with an away half-time and get the away shift, and the three that start with a
        // draw keep their rung.
        const int s = i < 3 ? -shift : i >= 6 ? shift : 0;
        const auto price = Rung(rungs[i] + s);
        InsertOutcome(db,
                      {nextOutcome++, Market::HalfFull, eventId, fixtureId, i + 1,
                       QString::fromLatin1(names[i]), price.first, price.second});
    }
}

int InsertFixture(const QSqlDatabase &db, BettingStore::Fixture &f,
                  const QList<QPair<int, int>> &prices, bool withCs, bool withHf)
{
    // Checked before any id is read or any row is written, so a rejected fixture leaves nothing
    // behind.
    if (prices.size() != 2 && prices.size() != 3)
        throw Exception(QStringLiteral("A fixture has two or three outcomes"));
    f.competitorCount = int(prices.size());
    f.id = ScalarInt(db,
                     QStringLiteral("SELECT COALESCE(MAX(fixture_id), 10000) + 1 FROM fixtures"));
    // nextOutcome is passed by reference to the correct-score and half-time/full-time inserts, so
    // their outcome ids follow the match outcomes without a gap.
    int nextOutcome = NextOutcomeId(db);
    int nextMarket = NextMarketEventId(db);
    // When both markets are asked for, the correct-score event gets the first free id and the
    // half-time/full-time event the next one. A market that is left out is recorded as 0.
    f.csEventId = withCs ? nextMarket++ : 0;
    f.hfEventId = withHf ? nextMarket++ : 0;
    Exec(db,
         QStringLiteral("INSERT INTO fixtures(fixture_id, league_id, home, away, kickoff, "
                        "comp_count, min_acc, cs_event_id, hf_event_id) "
                        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {f.id, f.leagueId, f.home, f.away, f.kickOff.toSecsSinceEpoch(), f.competitorCount,
          f.minAccumulator, f.csEventId, f.hfEventId});
    // f is filled in place with its id, outcome count, market event ids and match outcomes, so the
    // caller's value matches what was stored.
    f.outcomes.clear();
    for (int j = 0; j < prices.size(); ++j) {
        // Two prices name the home and away sides. Three prices put "Draw" between them.
        QString name = j == 0                ? f.home
            : (j == 1 && prices.size() == 3) ? QStringLiteral("Draw")
                                             : f.away;
        // The fixture id serves both as the event id and as the fixture id of a match outcome.
        // Fixtures() and FindFixture() find the outcomes through this.
        BettingStore::Outcome o {nextOutcome++,   Market::Match,   f.id, f.id, j + 1, name,
                                 prices[j].first, prices[j].second};
        InsertOutcome(db, o);
        f.outcomes.append(o);
    }
    // a strong home side makes its correct scores shorter
    const int shift = prices[0].first < prices[0].second ? 2 : 0;
    if (withCs)
        InsertCorrectScore(db, f.csEventId, f.id, f.home, f.away, nextOutcome, shift);
    if (withHf)
        InsertHalfFull(db, f.hfEventId, f.id, nextOutcome, shift);
    // A home price below evens (numerator smaller than denominator) gives shift 2.
    return f.id;
}

int InsertSpecialEvent(const QSqlDatabase &db, int leagueId, const QString &name,
                       const QDateTime &kickOff,
                       const QList<QPair<QString, QPair<int, int>>> &competitors)
{
    // Special-event ids are counted from 20001.
    const int id = ScalarInt(
        db, QStringLiteral("SELECT COALESCE(MAX(event_id), 20000) + 1 FROM special_events"));
    Exec(db,
         QStringLiteral(
             "INSERT INTO special_events(event_id, league_id, name, kickoff) VALUES(?, ?, ?, ?)"),
         {id, leagueId, name, kickOff.toSecsSinceEpoch()});
    int nextOutcome = NextOutcomeId(db);
    int ord = 1;
    // Competitors take ord 1, 2, ... in list order and carry no fixture id.
    for (const auto &c : competitors)
        InsertOutcome(db,
                      {nextOutcome++, Market::Special, id, 0, ord++, c.first, c.second.first,
                       c.second.second});
    return id;
}

// Reads eight columns starting at from, in the order OutcomeColumns lists them.
BettingStore::Outcome ReadOutcome(const QSqlQuery &q, int from)
{
    BettingStore::Outcome o;
    o.market = q.value(from).toInt();
    o.eventId = q.value(from + 1).toInt();
    o.ord = q.value(from + 2).toInt();
    o.id = q.value(from + 3).toInt();
    o.fixtureId = q.value(from + 4).toInt();
    o.name = q.value(from + 5).toString();
    o.numerator = q.value(from + 6).toInt();
    o.denominator = q.value(from + 7).toInt();
    return o;
}

const char OutcomeColumns[] = "o.market, o.event_id, o.ord, o.outcome_id, o.fixture_id, o.name, "
                              "o.num, o.den";

// A small fixed generator, so a new demo database always holds the same prices.
struct DemoRandom
{
    quint32 state;
    // One linear congruential step modulo 2^32 through unsigned wraparound. The low 8 bits are
    // dropped before the bound is taken, and the result lies in [0, bound).
    int Next(int bound)
    {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(bound));
    }
};

} // namespace

OddsTexts MakeOdds(int numerator, int denominator)
{
    OddsTexts t;
    // A missing or non-positive fraction shows as evens rather than dividing by zero.
    if (numerator <= 0 || denominator <= 0) {
        numerator = 1;
        denominator = 1;
    }
    // The decimal price is one plus the fraction. For example, 5/2 gives "3.50", "5/2" and "+250",
    // and 2/5 gives "1.40", "2/5" and "-250".
    t.value = 1.0 + double(numerator) / double(denominator);
    t.decimal = QString::asprintf("%.2f", t.value);
    t.uk = QStringLiteral("%1/%2").arg(numerator).arg(denominator);
    // moneyline: the win on 100 for prices at evens or longer, else the stake to win 100
    if (numerator >= denominator)
        t.us = QStringLiteral("+%1").arg(std::llround(100.0 * numerator / denominator));
    else
        t.us = QStringLiteral("-%1").arg(std::llround(100.0 * denominator / numerator));
    return t;
}

double KickOffValue(const QDateTime &time)
{
    // Whole days since 1900-01-01 in local time, plus the elapsed part of the day. For example,
    // noon on 1900-01-02 gives 1.5.
    const QDateTime local = time.toLocalTime();
    return double(QDate(1900, 1, 1).daysTo(local.date()))
        + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QString KickOffValueText(const QDateTime &time)
{
    // Six decimals keep the time of day to below a second.
    return QString::number(KickOffValue(time), 'f', 6);
}

// ---- catalogue ----

QList<BettingStore::League> BettingStore::Leagues() const
{
    QList<League> result;
    // The count per league adds its fixtures to its special events. Leagues are listed by ord,
    // then by id.
    QSqlQuery q = Exec(
        m_store.Database(),
        QStringLiteral("SELECT l.league_id, l.name, l.bet_type, "
                       "(SELECT count(*) FROM fixtures f WHERE f.league_id = l.league_id) + "
                       "(SELECT count(*) FROM special_events s WHERE s.league_id = l.league_id) "
                       "FROM leagues l ORDER BY l.ord, l.league_id"));
    while (q.next())
        result.append(
            {q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt()});
    return result;
}

std::optional<BettingStore::League> BettingStore::FindLeague(int id) const
{
    // Runs the whole league query and scans its result. There is no lookup by id.
    for (const League &l : Leagues())
        if (l.id == id)
            return l;
    return std::nullopt;
}

QList<BettingStore::Fixture> BettingStore::Fixtures(int leagueId, const QString &letters, int hours,
                                                    const QDateTime &now) const
{
    const QSqlDatabase db = m_store.Database();
    // FilterLeague selects fixtures of every league of bet type 1 or 4, optionally within a window
    // of hours. Any other value selects one league, and in that case the hours and letters are
    // ignored.
    const bool all = leagueId == FilterLeague;
    QString sql = QStringLiteral(
        "SELECT f.fixture_id, f.league_id, l.name, f.home, f.away, f.kickoff, f.comp_count, "
        "f.min_acc, f.cs_event_id, f.hf_event_id FROM fixtures f JOIN leagues l ON "
        "l.league_id = f.league_id WHERE ");
    QVariantList args;
    if (all) {
        sql += QStringLiteral("l.bet_type IN (1, 4)");
        if (hours > 0) {
            sql += QStringLiteral(" AND f.kickoff >= ? AND f.kickoff <= ?");
            // Both window ends are inclusive, from now up to now plus hours times 3600 seconds.
            args << now.toSecsSinceEpoch() << now.toSecsSinceEpoch() + qint64(hours) * 3600;
        }
    } else {
        sql += QStringLiteral("f.league_id = ?");
        args << leagueId;
    }
    sql += QStringLiteral(" ORDER BY f.kickoff, f.fixture_id");

    // Letters keep a fixture only when its league name starts with one of them, compared in upper
    // case. For example, "ei" keeps English Premier and Italian Serie A, and "*" or an empty text
    // keeps all.
    QString wanted = letters.trimmed().toUpper();
    if (wanted == QLatin1String("*"))
        wanted.clear();
    QList<Fixture> result;
    QHash<int, int> index;
    QSqlQuery q = Exec(db, sql, args);
    while (q.next()) {
        Fixture f;
        f.id = q.value(0).toInt();
        f.leagueId = q.value(1).toInt();
        f.leagueName = q.value(2).toString();
        if (all && !wanted.isEmpty()
            && (f.leagueName.isEmpty() || !wanted.contains(f.leagueName.at(0).toUpper())))
            continue;
        f.home = q.value(3).toString();
        f.away = q.value(4).toString();
        f.kickOff = FromSecs(q.value(5).toLongLong());
        f.competitorCount = q.value(6).toInt();
        f.minAccumulator = q.value(7).toInt();
        f.csEventId = q.value(8).toInt();
        f.hfEventId = q.value(9).toInt();
        // Maps each fixture id to its position, so the one outcome query below can hand each row
        // to its fixture.
        index.insert(f.id, int(result.size()));
        result.append(f);
    }
    // Returning early skips the outcome query when nothing matched.
    if (result.isEmpty())
        return result;
    // In the all-leagues mode this reads the match outcomes of every league. Rows whose fixture
    // was dropped by bet type, hours or letters find no entry in index and are skipped.
    QString outcomeSql = QStringLiteral("SELECT ") + QLatin1String(OutcomeColumns)
        + QStringLiteral(" FROM outcomes o JOIN fixtures f ON f.fixture_id = o.event_id "
                         "WHERE o.market = 1");
    QVariantList outcomeArgs;
    if (!all) {
        outcomeSql += QStringLiteral(" AND f.league_id = ?");
        outcomeArgs << leagueId;
    }
    // Ordering by ord keeps each fixture's outcomes in home, draw, away order.
    outcomeSql += QStringLiteral(" ORDER BY o.event_id, o.ord");
    QSqlQuery o = Exec(db, outcomeSql, outcomeArgs);
    while (o.next()) {
        const Outcome outcome = ReadOutcome(o, 0);
        const auto it = index.constFind(outcome.eventId);
        if (it != index.constEnd())
            result[*it].outcomes.append(outcome);
    }
    return result;
}

QList<BettingStore::SpecialEvent> BettingStore::SpecialEvents(int leagueId) const
{
    QList<SpecialEvent> result;
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT event_id, league_id, name, kickoff FROM "
                                      "special_events WHERE league_id = ? ORDER BY kickoff, "
                                      "event_id"),
                       {leagueId});
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                       FromSecs(q.value(3).toLongLong())});
    return result;
}

QList<BettingStore::Outcome> BettingStore::MarketOutcomes(int market, int eventId) const
{
    QList<Outcome> result;
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT ") + QLatin1String(OutcomeColumns)
                           + QStringLiteral(" FROM outcomes o WHERE o.market = ? AND "
                                            "o.event_id = ? ORDER BY o.ord"),
                       {market, eventId});
    while (q.next())
        result.append(ReadOutcome(q, 0));
    return result;
}

QList<BettingStore::Outcome> BettingStore::FindOutcomes(int id, const QList<int> &markets) const
{
    QList<Outcome> result;
    // Because of AnyOtherScoreId one id can match many rows, one per correct-score event. The
    // market filter is applied to the rows after they are read.
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT ") + QLatin1String(OutcomeColumns)
                           + QStringLiteral(" FROM outcomes o WHERE o.outcome_id = ? "
                                            "ORDER BY o.market, o.event_id"),
                       {id});
    while (q.next()) {
        const Outcome o = ReadOutcome(q, 0);
        if (markets.contains(o.market))
            result.append(o);
    }
    return result;
}

std::optional<BettingStore::Fixture> BettingStore::FindFixture(int id) const
{
    const QSqlDatabase db = m_store.Database();
    QSqlQuery q = Exec(db,
                       QStringLiteral("SELECT f.league_id, l.name, f.home, f.away, f.kickoff, "
                                      "f.comp_count, f.min_acc, f.cs_event_id, f.hf_event_id "
                                      "FROM fixtures f JOIN leagues l ON l.league_id = "
                                      "f.league_id WHERE f.fixture_id = ?"),
                       {id});
    if (!q.next())
        return std::nullopt;
    Fixture f;
    f.id = id;
    f.leagueId = q.value(0).toInt();
    f.leagueName = q.value(1).toString();
    f.home = q.value(2).toString();
    f.away = q.value(3).toString();
    f.kickOff = FromSecs(q.value(4).toLongLong());
    f.competitorCount = q.value(5).toInt();
    f.minAccumulator = q.value(6).toInt();
    f.csEventId = q.value(7).toInt();
    f.hfEventId = q.value(8).toInt();
    // Match outcomes are stored under the fixture id as their event id.
    f.outcomes = MarketOutcomes(Market::Match, id);
    return f;
}

std::optional<BettingStore::SpecialEvent> BettingStore::FindSpecialEvent(int id) const
{
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT event_id, league_id, name, kickoff FROM "
                                      "special_events WHERE event_id = ?"),
                       {id});
    if (!q.next())
        return std::nullopt;
    return SpecialEvent {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                         FromSecs(q.value(3).toLongLong())};
}

int BettingStore::AddLeague(const QString &name, int betType)
{
    // The id read and the insert run in one transaction, which is committed only after the insert
    // has returned.
    StoreTransaction t(m_store);
    const int id = InsertLeague(m_store.Database(), name, betType);
    t.Commit();
    return id;
}

int BettingStore::AddFixture(Fixture &fixture, const QList<QPair<int, int>> &prices, bool withCs,
                             bool withHf)
{
    StoreTransaction t(m_store);
    // Fixture rows and all outcome rows of its markets commit together.
    const int id = InsertFixture(m_store.Database(), fixture, prices, withCs, withHf);
    t.Commit();
    return id;
}

int BettingStore::AddSpecialEvent(int leagueId, const QString &name, const QDateTime &kickOff,
                                  const QList<QPair<QString, QPair<int, int>>> &competitors)
{
    StoreTransaction t(m_store);
    const int id = InsertSpecialEvent(m_store.Database(), leagueId, name, kickOff, competitors);
    t.Commit();
    return id;
}

// ---- bets ----

void BettingStore::StoreBet(int sessionNumber, qint64 totalCents, const QString &stakeText,
                            const QList<StakeLine> &stakes, const QList<Leg> &legs, int &betId,
                            QString &receipt)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // a winning slip is bearer money: its number is drawn, not counted
    receipt = MoneyStore::DrawReceiptNumber(db);
    QSqlQuery q
        = Exec(db,
               QStringLiteral("INSERT INTO bets(receipt, session_no, placed_at, "
                              "total_cents, stake_text, confirmed) VALUES(?, ?, ?, ?, ?, 0) "
                              "RETURNING bet_id"),
               {receipt, sessionNumber, NowText(), totalCents, stakeText});
    // betId is 0 when the insert returned no row. The stake and leg rows below would then carry 0.
    betId = q.next() ? q.value(0).toInt() : 0;
    for (const StakeLine &s : stakes)
        Exec(db,
             QStringLiteral(
                 "INSERT INTO bet_stakes(bet_id, size, amount_cents, lines) VALUES(?, ?, ?, ?)"),
             {betId, s.size, s.amountCents, s.lines});
    // pick_no numbers the legs 1, 2, ... in the order given. BetLegs sorts by leg_no and then
    // pick_no, so legs that share a leg number come back in that order.
    int pick = 0;
    for (const Leg &l : legs)
        Exec(db,
             QStringLiteral("INSERT INTO bet_legs(bet_id, leg_no, bet_type, event_id, outcome_id, "
                            "outcome_name, event_name, odds, pick_no) VALUES(?, ?, ?, ?, ?, ?, ?, "
                            "?, ?)"),
             {betId, l.legNumber, l.betType, l.eventId, l.outcomeId, l.outcomeName, l.eventName,
              l.oddsText, ++pick});
    t.Commit();
}

std::optional<BettingStore::Bet> BettingStore::FindBet(int betId) const
{
    QSqlQuery q
        = Exec(m_store.Database(),
               QStringLiteral("SELECT bet_id, receipt, session_no, total_cents, stake_text, "
                              "confirmed, trans_num, tax_cents FROM bets WHERE bet_id = ?"),
               {betId});
    if (!q.next())
        return std::nullopt;
    Bet b;
    b.id = q.value(0).toInt();
    b.receipt = q.value(1).toString();
    b.sessionNumber = q.value(2).toInt();
    b.totalCents = q.value(3).toLongLong();
    b.stakeText = q.value(4).toString();
    b.confirmed = q.value(5).toInt() != 0;
    b.transNumber = q.value(6).toInt();
    b.taxCents = q.value(7).toLongLong();
    return b;
}

QList<BettingStore::StakeLine> BettingStore::BetStakes(int betId) const
{
    QList<StakeLine> result;
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT size, amount_cents, lines FROM bet_stakes WHERE "
                                      "bet_id = ? ORDER BY size"),
                       {betId});
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return result;
}

QList<BettingStore::Leg> BettingStore::BetLegs(int betId) const
{
    QList<Leg> result;
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT leg_no, bet_type, event_id, outcome_id, "
                                      "outcome_name, event_name, odds FROM bet_legs WHERE "
                                      "bet_id = ? ORDER BY leg_no, pick_no"),
                       {betId});
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                       q.value(3).toInt(), q.value(4).toString(), q.value(5).toString(),
                       q.value(6).toString()});
    return result;
}

bool BettingStore::ConfirmBet(int betId, qint64 taxCents, double rate, const QDateTime &at,
                              int &transNumber)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // The next transaction number is read inside the same transaction, counted from 700001, and
    // taken before it is known whether the update changes anything. When false is returned,
    // transNumber holds a number that was not stored.
    transNumber = ScalarInt(db,
                            QStringLiteral("SELECT COALESCE(MAX(trans_num), 700000) + 1 "
                                           "FROM bets"));
    // the condition on confirmed makes a second confirmation change nothing
    QSqlQuery q
        = Exec(db,
               QStringLiteral("UPDATE bets SET confirmed = 1, confirmed_at = ?, "
                              "trans_num = ?, tax_cents = ?, tax_rate = ? WHERE "
                              "bet_id = ? AND confirmed = 0"),
               {at.toUTC().toString(Qt::ISODateWithMs), transNumber, taxCents, rate, betId});
    // True only for the call that turned the bet from unconfirmed to confirmed.
    const bool changed = q.numRowsAffected() == 1;
    t.Commit();
    return changed;
}

int BettingStore::PlacedBetCount() const
{
    // Counts confirmed bets only, while StoredBetCount also counts stored bets that were never
    // confirmed.
    return ScalarInt(m_store.Database(),
                     QStringLiteral("SELECT count(*) FROM bets WHERE confirmed = 1"));
}

int BettingStore::StoredBetCount() const
{
    return ScalarInt(m_store.Database(), QStringLiteral("SELECT count(*) FROM bets"));
}

std::optional<double> BettingStore::LimitText(int userId, int number) const
{
    // A user who is not found falls back to region 1.
    QSqlQuery q
        = Exec(m_store.Database(),
               QStringLiteral("SELECT t.text FROM texts t WHERE t.num = ? AND t.region_id = "
                              "COALESCE((SELECT region_id FROM users WHERE user_id = ?), 1)"),
               {number, userId});
    if (!q.next())
        return std::nullopt;
    bool ok = false;
    // Missing text or text that is not a number both give nullopt.
    const double value = q.value(0).toString().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

double BettingStore::TaxRate() const
{
    bool ok = false;
    // An unset or unreadable meta value counts as no tax.
    const double rate = m_store.Meta(QStringLiteral("TAX_RATE")).toDouble(&ok);
    return ok ? rate : 0.0;
}

void BettingStore::SetTaxRate(double rate)
{
    // Written negated so that NaN, which fails both comparisons, is rejected too.
    if (!(rate >= 0.0 && rate < 1.0))
        throw Exception(QStringLiteral("A tax rate lies between 0 and 1"));
    // Stored with ten significant digits, so a rate such as 0.125 reads back unchanged.
    m_store.SetMeta(QStringLiteral("TAX_RATE"), QString::number(rate, 'g', 10));
}

void BettingStore::RecordSms(int betId, int sessionNumber, const QString &telephone,
                             const QString &text)
{
    StoreTransaction t(m_store);
    Exec(m_store.Database(),
         QStringLiteral("INSERT INTO sms_receipts(at, bet_id, session_no, telephone, text) "
                        "VALUES(?, ?, ?, ?, ?)"),
         {NowText(), betId, sessionNumber, telephone, text});
    t.Commit();
}

QList<BettingStore::SmsReceipt> BettingStore::SmsReceipts() const
{
    QList<SmsReceipt> result;
    QSqlQuery q
        = Exec(m_store.Database(),
               QStringLiteral("SELECT bet_id, telephone, text FROM sms_receipts ORDER BY id"));
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return result;
}

// ---- demo catalogue ----

void SeedBettingCatalogue(const QSqlDatabase &db)
{
    // its indexes come with the rest of the schema
    // kick-offs on the quarter hour, from an hour and a half after the database was made
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    // Rounds up to the next quarter hour strictly after now, then adds 5400 seconds. For example,
    // 100 seconds past a quarter hour gives the following quarter plus 90 minutes, and an exact
    // quarter still moves on by one.
    const qint64 firstSecs = (nowSecs / 900 + 1) * 900 + 5400;
    // The fixed seed gives the same prices every time, but kick-offs still follow the clock. Each
    // Next call moves the state, so adding or reordering calls changes every price drawn after it.
    DemoRandom random {20261212u};

    struct LeagueDef
    {
        const char *name;
        int betType;
        int twoWay;
        QStringList teams;
        int hoursApart;
        int minutesOffset;
    };
    const LeagueDef leagues[] = {
        {"English Premier",
         1,
         0,
         {"Arsenal", "Aston Villa", "Brighton", "Chelsea", "Everton", "Fulham", "Liverpool",
          "Manchester City", "Manchester United", "Newcastle United", "Tottenham Hotspur",
          "West Ham United"},
         7,
         0},
        {"Spanish La Liga",
         1,
         0,
         {"Real Madrid", "Barcelona", "Atletico Madrid", "Sevilla", "Real Sociedad", "Valencia",
          "Villarreal", "Real Betis"},
         9,
         30},
        {"German Bundesliga",
         1,
         0,
         {"Bayern Munich", "Borussia Dortmund", "RB Leipzig", "Bayer Leverkusen",
          "Eintracht Frankfurt", "VfL Wolfsburg", "Borussia Mönchengladbach II", "SC Freiburg"},
         8,
         15},
        {"Italian Serie A",
         1,
         0,
         {"Juventus", "Inter", "AC Milan", "Napoli", "AS Roma", "Lazio", "Atalanta", "Fiorentina"},
         10,
         45},
        {"ATP Tennis Tour",
         1,
         1,
         {"N. Djokovic", "C. Alcaraz", "J. Sinner", "D. Medvedev", "A. Zverev", "H. Rune",
          "S. Tsitsipas", "C. Ruud"},
         3,
         0},
        {"Asian Handicap Matches",
         4,
         0,
         {"Celtic", "Rangers", "Ajax", "PSV", "Benfica", "Porto", "Galatasaray", "Fenerbahce"},
         11,
         0},
    };

    int leagueNo = 0;
    for (const LeagueDef &def : leagues) {
        const int leagueId = InsertLeague(db, QString::fromUtf8(def.name), def.betType);
        // Teams pair off in list order, two per fixture.
        const int pairs = int(def.teams.size()) / 2;
        for (int i = 0; i < pairs; ++i) {
            BettingStore::Fixture f;
            f.leagueId = leagueId;
            f.home = def.teams[2 * i];
            f.away = def.teams[2 * i + 1];
            // A league's fixtures lie hoursApart hours apart, offset by its own minutes so that
            // leagues interleave.
            f.kickOff = FromSecs(firstSecs + qint64(i) * def.hoursApart * 3600
                                 + qint64(def.minutesOffset) * 60);
            QList<QPair<int, int>> prices;
            // s lies in [0, 14]. Two-way prices mirror each other, the first running from rung 2
            // up to 16 while the second runs from 19 down to 5.
            const int s = random.Next(15);
            if (def.twoWay) {
                prices = {Rung(2 + s), Rung(19 - s)};
            } else {
                // The draw rung is drawn after s, between rungs 14 and 17. For s up to 5 the home
                // rung is at most 8 (9/10), which is below evens, so InsertFixture shortens that
                // fixture's home correct scores.
                prices = {Rung(3 + s), Rung(14 + random.Next(4)), Rung(21 - s)};
                // accumulator-only fixtures in the Italian league
                if (leagueNo == 3 && i % 2 == 1)
                    f.minAccumulator = 3;
            }
            // Tennis is two-way and gets neither correct-score nor half-time/full-time markets,
            // while the bet-type-4 league is treated as football.
            const bool football = !def.twoWay;
            // The first two leagues get correct scores on every fixture and the others on even
            // fixtures only. Half-time/full-time goes to every fixture of the first league and to
            // every third fixture elsewhere.
            const bool withCs = football && (leagueNo < 2 || i % 2 == 0);
            const bool withHf = football && (leagueNo == 0 || i % 3 == 0);
            InsertFixture(db, f, prices, withCs, withHf);
        }
        ++leagueNo;
    }

    const int outrights = InsertLeague(db, QStringLiteral("Outright Specials"), 2);
    // Outrights close 150 days after the first kick-off.
    const QDateTime seasonEnd = FromSecs(firstSecs + 150LL * 86400);
    InsertSpecialEvent(db, outrights, QStringLiteral("Premier League Winner"), seasonEnd,
                       {{QStringLiteral("Manchester City"), Rung(9)},
                        {QStringLiteral("Arsenal"), Rung(14)},
                        {QStringLiteral("Liverpool"), Rung(17)},
                        {QStringLiteral("Chelsea"), Rung(26)},
                        {QStringLiteral("Manchester United"), Rung(29)},
                        {QStringLiteral("Newcastle United"), Rung(32)},
                        {QStringLiteral("Tottenham Hotspur"), Rung(34)}});
    InsertSpecialEvent(db, outrights, QStringLiteral("Top Scorer"), seasonEnd,
                       {{QStringLiteral("E. Haaland"), Rung(5)},
                        {QStringLiteral("M. Salah"), Rung(20)},
                        {QStringLiteral("H. Kane"), Rung(22)},
                        {QStringLiteral("B. Saka"), Rung(28)},
                        {QStringLiteral("O. Watkins"), Rung(31)}});
    InsertSpecialEvent(db, outrights, QStringLiteral("La Liga Winner"), seasonEnd,
                       {{QStringLiteral("Real Madrid"), Rung(7)},
                        {QStringLiteral("Barcelona"), Rung(12)},
                        {QStringLiteral("Atletico Madrid"), Rung(22)},
                        {QStringLiteral("Real Sociedad"), Rung(33)}});

    // a long list: more fixtures than the terminal shows at once
    const int amateurs = InsertLeague(db, QStringLiteral("Amateur Sunday League"), 1);
    const char *clubs[] = {"Rovers",      "United",  "Athletic", "Wanderers", "Albion", "Town",
                           "City",        "Rangers", "Celtic",   "Harriers",  "Swifts", "Dynamos",
                           "Corinthians", "Villa",   "Olympic",  "Saints"};
    const char *places[]
        = {"Ashford", "Bexley",  "Carlow", "Dunmore", "Elton",   "Fenwick", "Garston", "Holcombe",
           "Ilford",  "Kinross", "Lydney", "Marlow",  "Newport", "Oakham",  "Preston", "Rugby"};
    // 520 fixtures, ten minutes apart, starting half an hour after the first kick-off.
    for (int i = 0; i < 520; ++i) {
        BettingStore::Fixture f;
        f.leagueId = amateurs;
        // Fixture 0 gives a = 0 and b = 1, so "Ashford United" meets places[5] with clubs[4],
        // "Fenwick Albion". The away club is always three along from the home club.
        const int a = i % 16, b = (i / 16 + a + 1) % 16;
        f.home = QString::fromLatin1(places[a]) + QLatin1Char(' ') + QLatin1String(clubs[b]);
        f.away = QString::fromLatin1(places[(a + 5 + i / 16) % 16]) + QLatin1Char(' ')
            + QLatin1String(clubs[(b + 3) % 16]);
        if (f.away == f.home)
            f.away += QStringLiteral(" Reserves");
        f.kickOff = FromSecs(firstSecs + 1800 + qint64(i) * 600);
        const int s = random.Next(15);
        // Prices follow the same three-way scheme as the leagues above. Neither extra market is
        // added, so each fixture has only its three match outcomes.
        InsertFixture(db, f, {Rung(3 + s), Rung(14 + random.Next(4)), Rung(21 - s)}, false, false);
    }
}
