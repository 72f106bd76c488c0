/*
 * Runs the bet wizard, which turns a stake and a wanted payout into an accumulator of open match
 * fixtures and lets the terminal place it once. ProcCgbParams offers the amounts seeded into
 * cgb_amounts. ProcGenerateCgb calls Generate: OpenFixtures loads fixtures and prices,
 * GeneratorFixtures turns them into a catalogue, BetGenerator chooses legs for the ratio
 * payout/stake, and the bet and its legs go into generated_bets and generated_legs. ProcCgbDetails
 * reads them back through Find to show the legs. ProcPlaceGeneratedBet checks every submitted
 * KPXPLACE field against the stored bet and current prices before storing a real bet and linking
 * its bet_id, which stays NULL until that moment.
 */
#include "BetWizard.h"
#include "SqlStatements.h"

#include "platform/Exceptions.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QVariant>
#include <cmath>

namespace {

QSqlQuery Run(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    return SqlStatements::Run(db, sql, args);
}

QString Money(qint64 cents)
{
    // Splits cents into whole units and two digits, so 12345 gives "123.45" and 500 gives "5.00".
    return QString::asprintf("%lld.%02lld", static_cast<long long>(cents / 100),
                             static_cast<long long>(cents % 100));
}

int Setting(ServerStore &store, const char *name, int fallback)
{
    bool ok = false;
    const int v = store.Meta(QLatin1String(name)).toInt(&ok);
    // A setting is used only if it parses and is positive; missing, non-numeric, zero or negative
    // values fall back, so a stored "0" cannot turn the leg limit off.
    return ok && v > 0 ? v : fallback;
}

// Decimal odds as the terminal shows them, in hundredths.
int OddsCents(const BettingStore::Outcome &o)
{
    // Decimal odds are rounded to whole hundredths, so a value of 2.5 gives 250.
    return int(std::lround(MakeOdds(o.numerator, o.denominator).value * 100.0));
}

// 1, X, 2 of a three-way match; 1, 2 of a two-way one.
QString Mark(int ord, int outcomes)
{
    // ord 2 of three outcomes is "X"; every other ord but 1 gives "2", so ord 3 of a three-way
    // match and ord 2 of a two-way match both give "2".
    if (outcomes == 3 && ord == 2)
        return QStringLiteral("X");
    return ord == 1 ? QStringLiteral("1") : QStringLiteral("2");
}

} // namespace

namespace BetWizard {

bool ParseCents(const QString &text, qint64 &cents)
{
    // Allows up to nine whole digits and an optional one or two decimals, with no sign and no
    // separators; "1,000" and "-5" fail.
    static const QRegularExpression money(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,2}))?$"));
    const auto m = money.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    cents = m.captured(1).toLongLong() * 100;
    // One decimal is padded on the right, so "7.5" gives 700 + 50 = 750, while "7.05" gives 705.
    if (!m.captured(2).isEmpty())
        cents += m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    return true;
}

QList<BettingStore::Fixture> OpenFixtures(ServerStore &store, int minLegs, const QDateTime &now)
{
    // Only fixtures in leagues with bet_type 1 that kick off after `now` are loaded, and only
    // those whose min_acc is no more than the wizard's minimum number of legs.
    const QSqlDatabase db = store.Database();
    const QString where = QStringLiteral(
        " FROM fixtures f JOIN leagues l ON l.league_id = f.league_id WHERE l.bet_type = 1 "
        "AND f.kickoff > ? AND f.min_acc <= ?");
    const QVariantList args {now.toSecsSinceEpoch(), minLegs};
    QList<BettingStore::Fixture> result;
    // Maps a fixture id to its position in result, so each outcome row from the second query can
    // be attached to its fixture.
    QHash<int, int> index;
    QSqlQuery q = Run(db,
                      QStringLiteral("SELECT f.fixture_id, f.league_id, l.name, f.home, f.away, "
                                     "f.kickoff, f.comp_count, f.min_acc")
                          + where + QStringLiteral(" ORDER BY f.kickoff, f.fixture_id"),
                      args);
    while (q.next()) {
        BettingStore::Fixture f;
        f.id = q.value(0).toInt();
        f.leagueId = q.value(1).toInt();
        f.leagueName = q.value(2).toString();
        f.home = q.value(3).toString();
        f.away = q.value(4).toString();
        f.kickOff = QDateTime::fromSecsSinceEpoch(q.value(5).toLongLong(), Qt::UTC);
        f.competitorCount = q.value(6).toInt();
        f.minAccumulator = q.value(7).toInt();
        index.insert(f.id, int(result.size()));
        result.append(f);
    }
    // Repeats the fixture filter with the same args so that outcomes match the fixture set;
    // ordering by ord keeps each fixture's outcome list in ord order, which Mark and the
    // generator's OutcomeIndex rely on.
    QSqlQuery o = Run(db,
                      QStringLiteral("SELECT o.event_id, o.ord, o.outcome_id, o.name, o.num, "
                                     "o.den FROM outcomes o JOIN fixtures f ON f.fixture_id = "
                                     "o.event_id JOIN leagues l ON l.league_id = f.league_id "
                                     "WHERE o.market = 1 AND l.bet_type = 1 AND f.kickoff > ? "
                                     "AND f.min_acc <= ? ORDER BY o.event_id, o.ord"),
                      args);
    while (o.next()) {
        const auto it = index.constFind(o.value(0).toInt());
        // Outcomes whose fixture is not in the first result are skipped, for example a fixture
        // that passed the filter only after the first query ran.
        if (it == index.constEnd())
            continue;
        BettingStore::Outcome outcome;
        outcome.market = Market::Match;
        outcome.eventId = outcome.fixtureId = o.value(0).toInt();
        outcome.ord = o.value(1).toInt();
        outcome.id = o.value(2).toInt();
        outcome.name = o.value(3).toString();
        outcome.numerator = o.value(4).toInt();
        outcome.denominator = o.value(5).toInt();
        result[*it].outcomes.append(outcome);
    }
    return result;
}

QList<BetGenerator::Fixture> GeneratorFixtures(const QList<BettingStore::Fixture> &fixtures)
{
    QList<BetGenerator::Fixture> out;
    out.reserve(fixtures.size());
    for (const BettingStore::Fixture &f : fixtures) {
        BetGenerator::Fixture g;
        g.Id = f.id;
        // Prices are appended in the fixture's outcome order, so an OutcomeIndex from the
        // generator points straight into f.outcomes.
        for (const BettingStore::Outcome &o : f.outcomes)
            g.OddsCents.append(OddsCents(o));
        out.append(g);
    }
    return out;
}

int Generate(ServerStore &store, int sessionNumber, qint64 stakeCents, qint64 payoutCents,
             quint32 seed)
{
    // The payout must be strictly above the stake: a stake of 1000 with a payout of 1000 gives
    // BadAmounts.
    if (stakeCents <= 0 || payoutCents <= stakeCents)
        return BadAmounts;
    BetGenerator::Options options;
    options.MinLegs = Setting(store, "CGB_MIN_LEGS", options.MinLegs);
    // MaxLegs is raised to MinLegs if the two settings conflict, so the generator never gets an
    // empty range.
    options.MaxLegs = std::max(options.MinLegs, Setting(store, "CGB_MAX_LEGS", options.MaxLegs));
    options.Seed = seed;
    const QList<BettingStore::Fixture> fixtures = OpenFixtures(store, options.MinLegs);
    const QList<BetGenerator::Fixture> catalogue = GeneratorFixtures(fixtures);
    const BetGenerator::Result r
        = BetGenerator::Generate(catalogue, double(payoutCents) / double(stakeCents), options);
    if (!r.Found)
        return NoCombination;

    // The bet row and all its legs are written inside one transaction, and Commit comes only after
    // the last leg.
    StoreTransaction t(store);
    const QSqlDatabase db = store.Database();
    QSqlQuery q = Run(db,
                      QStringLiteral("INSERT INTO generated_bets(session_no, stake_cents, "
                                     "payout_cents, created_at) VALUES(?, ?, ?, ?) "
                                     "RETURNING cgb_id"),
                      {sessionNumber, stakeCents, payoutCents,
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
    // The new cgb_id comes from RETURNING; if no row comes back, id is 0.
    const int id = q.next() ? q.value(0).toInt() : 0;
    int legNumber = 0;
    for (const BetGenerator::Leg &leg : r.Legs) {
        // FixtureIndex and OutcomeIndex index the lists that the catalogue was built from, which
        // is why `fixtures` is kept next to `catalogue`.
        const BettingStore::Fixture &f = fixtures[leg.FixtureIndex];
        const BettingStore::Outcome &o = f.outcomes[leg.OutcomeIndex];
        Run(db,
            QStringLiteral("INSERT INTO generated_legs(cgb_id, leg_no, fixture_id, outcome_id, "
                           "odds, mark) VALUES(?, ?, ?, ?, ?, ?)"),
            {id, ++legNumber, f.id, o.id, MakeOdds(o.numerator, o.denominator).decimal,
             Mark(o.ord, int(f.outcomes.size()))});
    }
    t.Commit();
    return id;
}

// Unknown ids give nullopt; a NULL bet_id is read as 0, which means the bet has not been placed
// yet.
std::optional<GeneratedBet> Find(ServerStore &store, int cgbId)
{
    const QSqlDatabase db = store.Database();
    QSqlQuery q = Run(db,
                      QStringLiteral("SELECT session_no, stake_cents, payout_cents, "
                                     "COALESCE(bet_id, 0) FROM generated_bets WHERE cgb_id = ?"),
                      {cgbId});
    if (!q.next())
        return std::nullopt;
    GeneratedBet bet;
    bet.id = cgbId;
    bet.sessionNumber = q.value(0).toInt();
    bet.stakeCents = q.value(1).toLongLong();
    bet.payoutCents = q.value(2).toLongLong();
    bet.betId = q.value(3).toInt();
    QSqlQuery legs = Run(db,
                         QStringLiteral("SELECT leg_no, fixture_id, outcome_id, odds, mark FROM "
                                        "generated_legs WHERE cgb_id = ? ORDER BY leg_no"),
                         {cgbId});
    while (legs.next())
        bet.legs.append({legs.value(0).toInt(), legs.value(1).toInt(), legs.value(2).toInt(),
                         legs.value(3).toString(), legs.value(4).toString()});
    return bet;
}

// A line counts if, trimmed and upper-cased, it starts with "CGBID=", so "  cgbid=12" matches but
// "CGBID =12" does not.
bool IsGeneratedBetRequest(const QByteArray &plain)
{
    for (const QByteArray &line : plain.split('\n'))
        if (line.trimmed().toUpper().startsWith("CGBID="))
            return true;
    return false;
}

// Seeds kind S with stakes of 2 to 100 and kind P with payouts of 20 to 5000 in whole units,
// stored as cents with ord counting from 1 in each list, so 2 is stored as 200.
void SeedCgbAmounts(const QSqlDatabase &db)
{
    const struct
    {
        const char *kind;
        QList<int> amounts;
    } lists[] = {{"S", {2, 5, 10, 20, 50, 100}},
                 {"P", {20, 50, 100, 200, 500, 1000, 2500, 5000}}};
    for (const auto &l : lists) {
        int ord = 0;
        for (int amount : l.amounts)
            Run(db, QStringLiteral("INSERT INTO cgb_amounts(kind, ord, cents) VALUES(?, ?, ?)"),
                {QString::fromLatin1(l.kind), ++ord, qint64(amount) * 100});
    }
}

} // namespace BetWizard

// The stakes and payouts the wizard offers, as amounts with two decimals.
ProcReply ProcCgbParams(ProcContext &ctx)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    // For each kind the reply carries a count and numbered amounts in ord order, such as SCOUNT,
    // SAMOUNT_1 … and PCOUNT, PAMOUNT_1 ….
    for (const char *kind : {"S", "P"}) {
        QSqlQuery q = Run(ctx.store.Database(),
                          QStringLiteral("SELECT cents FROM cgb_amounts WHERE kind = ? ORDER BY "
                                         "ord"),
                          {QString::fromLatin1(kind)});
        QStringList amounts;
        while (q.next())
            amounts << Money(q.value(0).toLongLong());
        const QString prefix = QLatin1String(kind);
        reply.Add(prefix + QStringLiteral("COUNT"), amounts.size());
        for (int i = 0; i < amounts.size(); ++i)
            reply.Add(prefix + QStringLiteral("AMOUNT_%1").arg(i + 1), amounts[i]);
    }
    return reply;
}

// "stake=S&win=P": a bet of the open fixtures for the caller's session; CGBID is its id,
// or negative when there is none (ERRMSG says why).
ProcReply ProcGenerateCgb(ProcContext &ctx)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    // Every reply holds CGBID and ERRMSG; on failure CGBID is negative and ERRMSG says why.
    auto answer = [&](int id, const QString &why) {
        reply.Add(QStringLiteral("CGBID"), id);
        reply.Add(QStringLiteral("ERRMSG"), why);
        return reply;
    };
    const auto session = Sessions::CookieSession(ctx);
    if (!session || !session->open)
        return answer(BetWizard::NoSession, QStringLiteral("No open session for this terminal"));
    qint64 stake = 0, payout = 0;
    // Amounts that don't parse are refused here with a message about amounts; Generate repeats the
    // numeric check for its own callers.
    if (!BetWizard::ParseCents(ctx.request.Value(QStringLiteral("stake")), stake)
        || !BetWizard::ParseCents(ctx.request.Value(QStringLiteral("win")), payout) || stake <= 0
        || payout <= stake)
        return answer(BetWizard::BadAmounts,
                      QStringLiteral("The payout must be an amount above the stake"));
    const int id = BetWizard::Generate(ctx.store, session->number, stake, payout,
                                       QRandomGenerator::global()->generate());
    // A negative id from Generate is reported as no matching combination, with both amounts
    // formatted by Money.
    if (id < 0)
        return answer(id,
                      QStringLiteral("No combination of open fixtures pays %1 for %2")
                          .arg(Money(payout), Money(stake)));
    return answer(id, QString());
}

// "cgbid=N&cid=REGION" (posted): the legs of the caller's generated bet.
ProcReply ProcCgbDetails(ProcContext &ctx)
{
    const QUrlQuery posted(QString::fromUtf8(ctx.request.body));
    // cgbid is looked up first among the posted form fields, with the name compared
    // case-insensitively, and then through the request's own Value.
    auto value = [&](const QString &name) {
        for (const auto &item : posted.queryItems(QUrl::FullyDecoded))
            if (item.first.compare(name, Qt::CaseInsensitive) == 0)
                return item.second;
        return ctx.request.Value(name);
    };
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    bool ok = false;
    const int id = value(QStringLiteral("cgbid")).trimmed().toInt(&ok);
    const auto bet = ok ? BetWizard::Find(ctx.store, id) : std::nullopt;
    const auto session = Sessions::CookieSession(ctx);
    // An unknown id, a missing session and another session's bet all get the same empty reply, so
    // a terminal cannot tell another terminal's bet from a missing one.
    if (!bet || !session || session->number != bet->sessionNumber) {
        reply.Add(QStringLiteral("ITEM_COUNT"), 0);
        reply.Add(QStringLiteral("ERRMSG"),
                  QStringLiteral("There is no generated bet %1 of this terminal")
                      .arg(value(QStringLiteral("cgbid"))));
        return reply;
    }
    BettingStore store(ctx.store);
    reply.Add(QStringLiteral("ITEM_COUNT"), bet->legs.size());
    for (const BetWizard::GeneratedLeg &leg : bet->legs) {
        const auto f = store.FindFixture(leg.fixtureId);
        // A stored leg whose fixture has gone ends the request with an exception, not with an
        // empty reply.
        if (!f)
            throw Exception(QStringLiteral("Fixture %1 has gone").arg(leg.fixtureId));
        // Field names are prefixed by leg number, so leg 2 gives FIX_2_League, FIX_2_Odds and so
        // on.
        const QString s = QStringLiteral("FIX_%1_").arg(leg.legNumber);
        reply.Add(s + QStringLiteral("League"), f->leagueName);
        reply.Add(s + QStringLiteral("FDate"),
                  f->kickOff.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        reply.Add(s + QStringLiteral("Event"), f->home + QStringLiteral(" - ") + f->away);
        reply.Add(s + QStringLiteral("MARK"), leg.mark);
        reply.Add(s + QStringLiteral("Objectid"), leg.outcomeId);
        reply.Add(s + QStringLiteral("MTID"), Market::Match);
        reply.Add(s + QStringLiteral("Odds"), leg.oddsText);
    }
    return reply;
}

namespace {

// These codes go out in ERROR, where 0 means the bet was placed.
enum Refusal { InvalidSelection = 1, StakeOutsideLimits = 2, Malformed = 3, NotThisBet = 4 };

// Thrown inside ProcPlaceGeneratedBet and caught at its end to build a refusal; other exceptions
// pass through uncaught.
struct Refused
{
    int code;
    QString message;
};

} // namespace

// KPXPLACE of a generated bet: exactly its legs (in order, with the prices it was made
// with), its stake on one line of all legs and its payout, from the session it was made
// for, once.
ProcReply ProcPlaceGeneratedBet(ProcContext &ctx)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    const ProcRequest &r = ctx.request;
    try {
        if (!r.enciphered || !r.decipherError.isEmpty())
            throw Refused {Malformed, QStringLiteral("the bet could not be deciphered")};
        QHash<QString, QString> values;
        // The plain text is read as NAME=value lines: CR before LF is dropped, blank lines are
        // skipped, and names are trimmed and upper-cased. A value may contain '=', since only the
        // first one splits the line. A name given twice is refused, so a later line cannot
        // override an earlier one.
        for (QString line : QString::fromUtf8(r.plain).split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty())
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                throw Refused {Malformed, QStringLiteral("a line without a name: ") + line};
            const QString name = line.left(eq).trimmed().toUpper();
            if (values.contains(name))
                throw Refused {Malformed, QStringLiteral("the bet names %1 twice").arg(name)};
            values.insert(name, line.mid(eq + 1).trimmed());
        }
        // A missing field and an empty one are both refused as Malformed.
        auto need = [&](const QString &name) {
            const QString v = values.value(name);
            if (v.isEmpty())
                throw Refused {Malformed, QStringLiteral("the bet has no %1").arg(name)};
            return v;
        };
        bool ok = false;
        const int cgbId = need(QStringLiteral("CGBID")).toInt(&ok);
        const auto bet = ok ? BetWizard::Find(ctx.store, cgbId) : std::nullopt;
        // The owner check uses the request's ctx.session, not the cookie session used by the other
        // wizard calls.
        if (!bet || !ctx.session || bet->sessionNumber != ctx.session->number)
            throw Refused {NotThisBet, QStringLiteral("there is no generated bet %1 of this "
                                                      "terminal")
                                           .arg(values.value(QStringLiteral("CGBID")))};
        BettingStore store(ctx.store);
        // A nonzero betId means the bet was placed already; the earlier receipt is added to the
        // message when that bet can still be found.
        if (bet->betId) {
            const auto placed = store.FindBet(bet->betId);
            throw Refused {NotThisBet, QStringLiteral("generated bet %1 has already been placed "
                                                      "(receipt %2)")
                                           .arg(cgbId)
                                           .arg(placed ? placed->receipt : QString())};
        }
        const QString code = QString::number(BetWizard::GeneratedBetCode);
        // BET_TYPE and CT must both be exactly the number GeneratedBetCode.
        for (const char *name : {"BET_TYPE", "CT"})
            if (need(QLatin1String(name)) != code)
                throw Refused {Malformed, QStringLiteral("%1 is not %2").arg(QLatin1String(name), code)};
        const int n = int(bet->legs.size());
        // MC and LC must both equal the stored number of legs, so a three-leg bet needs "3" in
        // each.
        for (const char *name : {"MC", "LC"})
            if (need(QLatin1String(name)) != QString::number(n))
                throw Refused {NotThisBet, QStringLiteral("generated bet %1 has %2 selections, "
                                                          "not %3")
                                               .arg(cgbId)
                                               .arg(n)
                                               .arg(values.value(QLatin1String(name)))};
        qint64 payout = 0, stated = 0;
        // The payout is compared in cents, so "25" and "25.00" both match a stored 2500.
        if (!BetWizard::ParseCents(need(QStringLiteral("CGBPAYOUT")), payout)
            || payout != bet->payoutCents)
            throw Refused {NotThisBet, QStringLiteral("generated bet %1 pays %2")
                                           .arg(cgbId)
                                           .arg(Money(bet->payoutCents))};
        const QString stakeText = need(QStringLiteral("MM"));
        const QStringList stakeParts = stakeText.split(QLatin1Char(';'));
        qint64 lineCents = 0;
        // MM must be "legs;stake", for example "3;10" or "3;10.00" for three legs at 10.00, and MS
        // must parse as an amount too.
        if (stakeParts.size() != 2 || stakeParts[0] != QString::number(n)
            || !BetWizard::ParseCents(stakeParts[1], lineCents)
            || !BetWizard::ParseCents(need(QStringLiteral("MS")), stated))
            throw Refused {Malformed,
                           QStringLiteral("the stake \"%1\" is not one line of all %2 "
                                          "selections")
                               .arg(stakeText)
                               .arg(n)};
        // With one line of all the legs, the line stake and the total MS must both equal the
        // stored stake.
        if (lineCents != bet->stakeCents || stated != bet->stakeCents)
            throw Refused {NotThisBet, QStringLiteral("generated bet %1 was made for a stake of "
                                                      "%2")
                                           .arg(cgbId)
                                           .arg(Money(bet->stakeCents))};
        // exactly the generated legs, and no more
        for (const QString &key : values.keys()) {
            // For a three-leg bet, keys such as M4 or OBJID_0 are refused; MC, MS and MM don't
            // match the pattern, since it needs digits after the prefix.
            static const QRegularExpression numbered(
                QStringLiteral("^(?:BET_TYPE_|OBJID_|M)(\\d+)$"));
            const auto m = numbered.match(key);
            if (m.hasMatch() && (m.captured(1).toInt() < 1 || m.captured(1).toInt() > n))
                throw Refused {NotThisBet,
                               QStringLiteral("generated bet %1 has no selection %2")
                                   .arg(cgbId)
                                   .arg(m.captured(1))};
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<BettingStore::Leg> legs;
        for (const BetWizard::GeneratedLeg &g : bet->legs) {
            const int i = g.legNumber;
            if (need(QStringLiteral("BET_TYPE_%1").arg(i))
                != QString::number(BetWizard::LegBetType))
                throw Refused {Malformed, QStringLiteral("selection %1 is not a match "
                                                         "selection")
                                              .arg(i)};
            // The M field of a leg must be "number;odds;1", so leg 2 priced "2.50" needs
            // "2;2.50;1".
            const QString legText = QStringLiteral("%1;%2;1").arg(i).arg(g.oddsText);
            if (need(QStringLiteral("OBJID_%1").arg(i)) != QString::number(g.outcomeId)
                || need(QStringLiteral("M%1").arg(i)) != legText)
                throw Refused {NotThisBet, QStringLiteral("selection %1 is not the one "
                                                          "generated bet %2 holds")
                                               .arg(i)
                                               .arg(cgbId)};
            const auto fixture = store.FindFixture(g.fixtureId);
            // The outcome must still exist as a match outcome; any count other than one is treated
            // as no longer on offer.
            const auto offered = store.FindOutcomes(g.outcomeId, {Market::Match});
            if (!fixture || offered.size() != 1)
                throw Refused {InvalidSelection,
                               QStringLiteral("selection %1 is no longer on offer").arg(i)};
            // A fixture whose kick-off is at or before now is refused, even though it was open
            // when the bet was generated.
            if (fixture->kickOff <= now)
                throw Refused {InvalidSelection,
                               QStringLiteral("%1 has already started").arg(fixture->Name())};
            const BettingStore::Outcome &o = offered.first();
            // The current price is compared as text with the stored decimal, so any change refuses
            // the bet and asks for a new one.
            if (MakeOdds(o.numerator, o.denominator).decimal != g.oddsText)
                throw Refused {InvalidSelection,
                               QStringLiteral("the price of %1 in %2 has changed; generate "
                                              "the bet again")
                                   .arg(o.name, fixture->Name())};
            legs.append({i, BetWizard::LegBetType, fixture->id, o.id, o.name, fixture->Name(),
                         g.oddsText});
        }
        const int userId = ctx.session->userId;
        // Each limit is optional and is read as a decimal; it is converted to cents by rounding,
        // so 0.5 becomes 50 cents.
        const auto maxStake = store.LimitText(userId, 192);
        const auto minStake = store.LimitText(userId, 193);
        if (minStake && bet->stakeCents < std::llround(*minStake * 100.0))
            throw Refused {StakeOutsideLimits,
                           QStringLiteral("the stake is below the minimum of %1")
                               .arg(Money(std::llround(*minStake * 100.0)))};
        if (maxStake && bet->stakeCents > std::llround(*maxStake * 100.0))
            throw Refused {StakeOutsideLimits,
                           QStringLiteral("the stake is above the maximum of %1")
                               .arg(Money(std::llround(*maxStake * 100.0)))};

        int betId = 0;
        QString receipt;
        // Stored as one stake line covering all n legs, with the MM text kept as it was sent.
        store.StoreBet(ctx.session->number, bet->stakeCents, stakeText,
                       {{n, bet->stakeCents, 1}}, legs, betId, receipt);
        // The update only links a bet whose bet_id is still NULL; if another placement linked it
        // first, no row changes and the exception below is thrown, not a Refused reply.
        QSqlQuery q = Run(ctx.store.Database(),
                          QStringLiteral("UPDATE generated_bets SET bet_id = ? WHERE cgb_id = ? "
                                         "AND bet_id IS NULL"),
                          {betId, cgbId});
        if (q.numRowsAffected() != 1)
            throw Exception(QStringLiteral("generated bet %1 was placed twice").arg(cgbId));
        reply.Add(QStringLiteral("ERROR"), 0);
        reply.Add(QStringLiteral("ERRMSG"), QString());
        reply.Add(QStringLiteral("RECEIPT"), receipt);
        reply.Add(QStringLiteral("BETID"), betId);
    } catch (const Refused &refused) {
        reply.Add(QStringLiteral("ERROR"), refused.code);
        reply.Add(QStringLiteral("ERRMSG"), QStringLiteral("Bet not placed: ") + refused.message);
    }
    return reply;
}
