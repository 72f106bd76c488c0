// Generated combination bets: the generator against an exhaustive search, and the wizard's
// procedures (lists, generation, details, placement) against the server.
#include "BetGenerator.h"
#include "BetWizard.h"
#include "BettingStore.h"
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

using BetGenerator::Fixture;

// Every combination of at most one outcome per fixture with minLegs..maxLegs legs: the
// product closest to target (in ratio) inside the window; 0 when none is.
double BruteForce(const QList<Fixture> &fixtures, double target, const BetGenerator::Options &o)
{
    // The window the generator must land in. The 1e-9 slack below keeps a product lying exactly on
    // a bound inside despite floating-point rounding.
    const double lo = target * (1.0 - o.BelowTolerance), hi = target * (1.0 + o.AboveTolerance);
    // best stays 0 when no combination fits, which the callers read as no answer.
    double best = 0.0, bestDistance = 1e9;
    // Depth-first over the fixtures: each fixture is either skipped or gives one of its outcomes,
    // so no fixture gives two legs. Ten fixtures of three outcomes make 4^10, about 1.05 million
    // leaves.
    std::function<void(int, int, double)> walk = [&](int f, int legs, double product) {
        if (f == fixtures.size()) {
            if (legs >= o.MinLegs && legs <= o.MaxLegs && product >= lo - 1e-9
                && product <= hi + 1e-9) {
                // Distance is the absolute log of the ratio, so over and under are weighed by
                // ratio. For target 10, 10.5 (0.0488) beats 9.5 (0.0513).
                const double d = std::fabs(std::log(product / target));
                // The comparison is strict, so among equal distances the first leaf reached is
                // kept.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = product;
                }
            }
            return;
        }
        walk(f + 1, legs, product);
        // No outcome is added once MaxLegs is reached, which prunes every deeper branch.
        if (legs < o.MaxLegs)
            for (int cents : fixtures[f].OddsCents)
                walk(f + 1, legs + 1, product * cents / 100.0);
    };
    walk(0, 0, 1.0);
    return best;
}

// A catalogue of n fixtures, three outcomes each (two for every third fixture when
// twoWay), prices drawn from a range in hundredths; some prices repeat between fixtures.
QList<Fixture> Catalogue(int n, uint32_t seed, int lowCents, int highCents, bool twoWay)
{
    // A seeded engine, so each seed rebuilds the same catalogue every run and failures reproduce.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> price(lowCents, highCents);
    QList<Fixture> out;
    for (int i = 0; i < n; ++i) {
        Fixture f;
        f.Id = 1000 + i;
        // With twoWay, fixtures 0, 3, 6 and so on get two outcomes.
        const int outcomes = twoWay && i % 3 == 0 ? 2 : 3;
        for (int j = 0; j < outcomes; ++j)
            f.OddsCents << (i % 4 == 3 && j == 0 ? out[i - 1].OddsCents[0] : price(random));
        out << f;
    }
    return out;
}

TEST(BetGenerator, ComesAsCloseAsAnExhaustiveSearch)
{
    const struct
    {
        const char *name;
        int fixtures;
        int low, high;
        bool twoWay;
        int minLegs, maxLegs;
    } catalogues[] = {
        {"short prices", 9, 110, 250, false, 2, 12},
        {"long prices", 9, 150, 1200, true, 2, 12},
        {"mixed, at most four legs", 10, 105, 900, true, 2, 4},
        {"three legs at least", 8, 120, 500, false, 3, 12},
        {"few fixtures", 3, 130, 400, false, 2, 12},
    };
    // Targets run from 1.3 to 25000, so some products are reachable and some are not.
    const double targets[] = {1.3, 2.0, 5.0, 10.0, 37.5, 100.0, 1000.0, 25000.0};
    // compared counts the cases with an answer; none counts those without.
    int compared = 0, none = 0;
    for (const auto &c : catalogues) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            const QList<Fixture> fixtures = Catalogue(c.fixtures, seed, c.low, c.high, c.twoWay);
            BetGenerator::Options o;
            o.MinLegs = c.minLegs;
            o.MaxLegs = c.maxLegs;
            // The generator's seed follows the catalogue seed, so a failing case can be rerun as
            // it was.
            o.Seed = seed;
            for (double target : targets) {
                SCOPED_TRACE(QStringLiteral("%1, seed %2, target %3")
                                 .arg(QLatin1String(c.name))
                                 .arg(seed)
                                 .arg(target)
                                 .toStdString());
                // The exhaustive optimum is the reference; the generator need only come within
                // ExactTolerance of it.
                const double best = BruteForce(fixtures, target, o);
                const BetGenerator::Result r = BetGenerator::Generate(fixtures, target, o);
                EXPECT_FALSE(r.Exhausted);
                // When nothing fits the window, the generator must report no answer rather than
                // return a product outside it.
                if (best == 0.0) {
                    EXPECT_FALSE(r.Found) << "product " << r.Product;
                    ++none;
                    continue;
                }
                ++compared;
                ASSERT_TRUE(r.Found) << "the search found " << best;
                // one leg per fixture, within the leg bounds, the product as reported
                QSet<int> used;
                // The set of FixtureIndex values matches the leg count only when no fixture gives
                // two legs.
                for (const auto &leg : r.Legs)
                    used.insert(leg.FixtureIndex);
                EXPECT_EQ(used.size(), r.Legs.size());
                EXPECT_GE(r.Legs.size(), c.minLegs);
                EXPECT_LE(r.Legs.size(), c.maxLegs);
                // The reported product must equal what Product recomputes from the legs.
                EXPECT_DOUBLE_EQ(r.Product, BetGenerator::Product(fixtures, r.Legs));
                EXPECT_LE(r.Product, target * (1.0 + o.AboveTolerance) + 1e-9);
                EXPECT_GE(r.Product, target * (1.0 - o.BelowTolerance) - 1e-9);
                // In log-ratio terms, the generated product may be worse than the optimum by at
                // most log(1 + ExactTolerance).
                EXPECT_LE(std::fabs(std::log(r.Product / target)),
                          std::fabs(std::log(best / target)) + std::log(1.0 + o.ExactTolerance))
                    << "generated " << r.Product << ", best " << best;
            }
        }
    }
    // the table reaches both answers
    EXPECT_GT(compared, 50);
    EXPECT_GT(none, 5);
}

TEST(BetGenerator, RefusesWhatCannotBeABet)
{
    const QList<Fixture> fixtures = Catalogue(6, 7, 150, 300, false);
    // A target of 1.0 pays back only the stake, 0.5 pays back less, and an empty catalogue offers
    // nothing.
    EXPECT_FALSE(BetGenerator::Generate(fixtures, 1.0).Found) << "payout equal to the stake";
    EXPECT_FALSE(BetGenerator::Generate(fixtures, 0.5).Found);
    EXPECT_FALSE(BetGenerator::Generate({}, 10.0).Found);
    // a price of 1.00 is no selection
    EXPECT_FALSE(BetGenerator::Generate({{1, {100, 100}}, {2, {100}}}, 1.5).Found);
    // one fixture cannot make a combination of two
    EXPECT_FALSE(BetGenerator::Generate({{1, {200, 300}}}, 2.0).Found);
    // 2.00 x 3.00 would be two outcomes of one fixture
    EXPECT_FALSE(BetGenerator::Generate({{1, {200, 300}}, {2, {150, 400}}}, 6.0).Found);
    // 3.00 from fixture 1 and 1.50 from fixture 2 give exactly 4.50, one leg from each.
    const auto two = BetGenerator::Generate({{1, {200, 300}}, {2, {150, 400}}}, 4.5);
    ASSERT_TRUE(two.Found);
    EXPECT_DOUBLE_EQ(two.Product, 4.5);
}

// Thousands of fixtures, each priced apart: the search runs over a drawn part of the
// classes and still lands on the target within the tolerances.
TEST(BetGenerator, ALargeCatalogueOfFreePricesStillHitsTheTarget)
{
    // 3000 fixtures priced from 1.10 to 15.00, drawn from seed 11.
    QList<Fixture> fixtures = Catalogue(3000, 11, 110, 1500, false);
    for (double target : {2.0, 10.0, 37.5, 2500.0}) {
        BetGenerator::Options o;
        o.Seed = 5;
        const auto r = BetGenerator::Generate(fixtures, target, o);
        ASSERT_TRUE(r.Found) << target;
        EXPECT_FALSE(r.Exhausted) << target;
        // An exhaustive search is out of reach at this size, so the product is held to
        // ExactTolerance of the target itself.
        EXPECT_LE(std::fabs(std::log(r.Product / target)), std::log(1.0 + o.ExactTolerance))
            << target << " " << r.Product;
    }
}

// ---- the procedures ----

class WizardServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh server over a test database under the environment's root. Listen
        // returns the port, and 0 means it could not listen.
        server = std::make_unique<StakoraServer>(TestDatabase(env.Root()), StakoraServer::TestOptions());
        ASSERT_TRUE(server->IsReady()) << server->ErrorString().toStdString();
        port = server->Listen();
        ASSERT_NE(port, 0);
        // Each test starts with the default terminal logged on; a second terminal has to log on by
        // itself.
        Logon(terminal);
    }

    // Builds the path for a procedure key's page, such as /page?DATA1=..., with no question mark
    // when the query is empty.
    static QByteArray Target(const char *key, const QString &query)
    {
        return ('/' + PageName(QLatin1String(key))
                + (query.isEmpty() ? QString() : QLatin1Char('?') + query))
            .toUtf8();
    }

    void Logon(TerminalSide &t)
    {
        int count = 0;
        // LogonBody fills count, which travels as DATA0 beside the body, and takes the server's
        // current time.
        const QByteArray body = t.LogonBody(QStringLiteral("demo"), QStringLiteral("demo"), count,
                                            ServerTime(port));
        const RawReply raw = Exchange(
            port, "POST", Target(ProcKey::KPXLOGIN, QStringLiteral("DATA0=%1").arg(count)), body);
        const TStringList list = t.Read(raw, true);
        ASSERT_EQ(list.Values("STATUS"), "0");
        ASSERT_TRUE(t.Accept(list, true));
    }

    TStringList Params()
    {
        // The stake and payout lists, asked for with only the terminal's cookie.
        return terminal.Read(
            Exchange(port, "GET",
                     Target(ProcKey::KPXGETCGBPARAMS, QStringLiteral("DATA1=") + terminal.Cookie())),
            false);
    }

    TStringList Generate(const QString &stake, const QString &win, TerminalSide *t = nullptr)
    {
        // Defaults to the logged-on terminal; passing another TerminalSide lets a test ask as a
        // stranger or a second terminal.
        t = t ? t : &terminal;
        // Stake and win go into the query as given, so tests can send amounts such as ten or
        // 10.005.
        return t->Read(Exchange(port, "GET",
                                Target(ProcKey::KPXGENCGB,
                                       QStringLiteral("DATA1=%1&stake=%2&win=%3")
                                           .arg(t->Cookie(), stake, win))),
                       false);
    }

    TStringList Details(const QString &cgbId, TerminalSide *t = nullptr)
    {
        t = t ? t : &terminal;
        // Details sends the current sequence token beside the cookie, and the generated bet id
        // travels in the POST body.
        return t->Read(Exchange(port, "POST",
                                Target(ProcKey::KPXCGBDETAILS,
                                       QStringLiteral("DATA1=%1&DATA2=%2")
                                           .arg(t->Cookie(), t->SequenceToken)),
                                QStringLiteral("cgbid=%1&cid=1").arg(cgbId).toUtf8()),
                       true);
    }

    // The parameter list the wizard sends for the legs of a details reply.
    static QStringList BetList(const QString &cgbId, const TStringList &details,
                               const QString &stake, const QString &payout)
    {
        // Builds the wizard's list. For n = 3 and stake 10.00 it holds BET_TYPE_1 to BET_TYPE_3 =
        // 1, LC=3, MC=3, MM=3;10.00 and MS=10.00. Each leg adds OBJID_i with its outcome id and a
        // line such as M2=2;odds;1 carrying the details' price text.
        const int n = details.Values("ITEM_COUNT").toInt();
        QStringList list {QStringLiteral("CGBID=") + cgbId, QStringLiteral("CGBPAYOUT=") + payout,
                          QStringLiteral("BET_TYPE=30000")};
        for (int i = 1; i <= n; ++i)
            list << QStringLiteral("BET_TYPE_%1=1").arg(i);
        list << QStringLiteral("LC=%1").arg(n) << QStringLiteral("CT=30000")
             << QStringLiteral("MC=%1").arg(n) << QStringLiteral("MM=%1;%2").arg(n).arg(stake)
             << QStringLiteral("MS=") + stake;
        for (int i = 1; i <= n; ++i)
            list << QStringLiteral("OBJID_%1=").arg(i)
                    + details.Values(QStringLiteral("FIX_%1_Objectid").arg(i))
                 << QStringLiteral("M%1=%1;%2;1")
                        .arg(i)
                        .arg(details.Values(QStringLiteral("FIX_%1_Odds").arg(i)));
        return list;
    }

    TStringList Place(const QStringList &lines)
    {
        int count = 0;
        // The lines are joined with CRLF and enciphered by the terminal's Procs; count goes out as
        // DATA0.
        const QByteArray cipher
            = terminal.Procs.Encipher(lines.join(QStringLiteral("\r\n")).toUtf8(), count);
        const RawReply raw
            = Exchange(port, "POST",
                       Target(ProcKey::KPXPLACE, QStringLiteral("DATA0=%1&DATA2=%2&DATA1=%3")
                                                     .arg(count)
                                                     .arg(terminal.SequenceToken,
                                                          terminal.Cookie())),
                       cipher);
        TStringList list = terminal.Read(raw, true);
        // Every reply, refused or not, passes through Accept before the next Place sends
        // terminal.SequenceToken again.
        terminal.Accept(list, false);
        return list;
    }

    // A new BettingStore over the server's store on each call.
    BettingStore Store() { return BettingStore(server->Store()); }

    TestEnv env;
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
    TerminalSide terminal;
};

TEST_F(WizardServerTest, TheListsOfferStakesAndPayoutsAsAmounts)
{
    const TStringList list = Params();
    ASSERT_EQ(list.Values("STATUS"), "0");
    // Six stakes and eight payouts; SAMOUNT_7 lies past SCOUNT and so is empty.
    ASSERT_EQ(list.Values("SCOUNT"), "6");
    ASSERT_EQ(list.Values("PCOUNT"), "8");
    EXPECT_EQ(list.Values("SAMOUNT_1"), "2.00");
    EXPECT_EQ(list.Values("SAMOUNT_3"), "10.00");
    EXPECT_EQ(list.Values("PAMOUNT_3"), "100.00");
    EXPECT_EQ(list.Values("PAMOUNT_8"), "5000.00");
    EXPECT_EQ(list.Values("SAMOUNT_7"), "");
}

TEST_F(WizardServerTest, AGeneratedBetHitsThePayoutWithOpenFixturesOncePerFixture)
{
    const struct
    {
        const char *stake, *win;
    } cases[] = {{"10.00", "100.00"}, {"2", "5000"}, {"5.00", "20.00"}, {"20.00", "50"}};
    // Taken before generating, so every leg's kick-off must lie after this instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stake) + " for " + c.win);
        // Amounts without cents, such as 2 and 50, are accepted as well.
        const TStringList generated = Generate(QLatin1String(c.stake), QLatin1String(c.win));
        ASSERT_EQ(generated.Values("STATUS"), "0");
        const QString id = generated.Values("CGBID");
        ASSERT_GT(id.toInt(), 0) << generated.Values("ERRMSG").toStdString();
        const TStringList d = Details(id);
        ASSERT_EQ(d.Values("STATUS"), "0");
        const int n = d.Values("ITEM_COUNT").toInt();
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 12);
        double product = 1.0;
        QSet<QString> events;
        for (int i = 1; i <= n; ++i) {
            auto v = [&](const char *key) {
                return d.Values(QStringLiteral("FIX_%1_%2").arg(i).arg(QLatin1String(key)));
            };
            const int objectId = v("Objectid").toInt();
            const auto outcome = Store().FindOutcomes(objectId, {Market::Match});
            // Each object id must name exactly one match-market outcome.
            ASSERT_EQ(outcome.size(), 1) << objectId;
            const auto fixture = Store().FindFixture(outcome[0].fixtureId);
            ASSERT_TRUE(fixture);
            EXPECT_GT(fixture->kickOff, now);
            EXPECT_EQ(v("Event"), fixture->home + " - " + fixture->away);
            EXPECT_EQ(v("League"), fixture->leagueName);
            EXPECT_EQ(v("FDate"),
                      fixture->kickOff.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
            EXPECT_EQ(v("MTID"), "1");
            EXPECT_EQ(v("Odds"), MakeOdds(outcome[0].numerator, outcome[0].denominator).decimal);
            // The first outcome is marked 1 and the second of a three-outcome fixture X; anything
            // else, such as the second of a two-way fixture, is 2.
            const QString mark = outcome[0].ord == 1 ? "1"
                : (outcome[0].ord == 2 && fixture->outcomes.size() == 3) ? "X"
                                                                         : "2";
            EXPECT_EQ(v("MARK"), mark);
            events.insert(QString::number(fixture->id)); // two fixtures may share their teams
            product *= v("Odds").toDouble();
        }
        EXPECT_EQ(events.size(), n) << "one leg per fixture";
        // The target ratio, e.g. 100.00 / 10.00 = 10, so the legs' product must lie between 9.5
        // and 10.1.
        const double target = QString::fromLatin1(c.win).toDouble()
            / QString::fromLatin1(c.stake).toDouble();
        EXPECT_LE(product, target * 1.01 + 1e-9);
        EXPECT_GE(product, target * 0.95 - 1e-9);
    }
}

TEST_F(WizardServerTest, NegativeAnswersWhenNoBetCanBeMade)
{
    const struct
    {
        const char *stake, *win;
        int cgbId;
    } cases[] = {
        {"10.00", "10.00", BetWizard::BadAmounts},
        {"10.00", "9.99", BetWizard::BadAmounts},
        {"0", "100", BetWizard::BadAmounts},
        {"ten", "100", BetWizard::BadAmounts},
        {"10.005", "100", BetWizard::BadAmounts},
        // no twelve legs of the demo's match prices reach 1e11 times the stake
        {"0.01", "999999999.00", BetWizard::NoCombination},
    };
    // Equal or smaller payouts, zero, words and three decimals all give BadAmounts. Every negative
    // answer carries an ERRMSG.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stake) + " for " + c.win);
        const TStringList r = Generate(QLatin1String(c.stake), QLatin1String(c.win));
        EXPECT_EQ(r.Values("CGBID").toInt(), c.cgbId);
        EXPECT_FALSE(r.Values("ERRMSG").isEmpty());
    }
    TerminalSide stranger; // never logged on
    EXPECT_EQ(Generate("10.00", "100.00", &stranger).Values("CGBID").toInt(), BetWizard::NoSession);

    // every fixture has started: too few fixtures
    QSqlQuery(server->Database()).exec(QStringLiteral("UPDATE fixtures SET kickoff = 0"));
    EXPECT_EQ(Generate("10.00", "100.00").Values("CGBID").toInt(), BetWizard::NoCombination);
    EXPECT_EQ(Store().StoredBetCount(), 0);
}

TEST_F(WizardServerTest, TheShopsLegBoundsAreKept)
{
    // The shop's meta values set the leg bounds; 2.00 for 5000.00 asks for a product of 2500.
    server->Store().SetMeta(QStringLiteral("CGB_MIN_LEGS"), QStringLiteral("11"));
    server->Store().SetMeta(QStringLiteral("CGB_MAX_LEGS"), QStringLiteral("14"));
    const QString id = Generate("2.00", "5000.00").Values("CGBID");
    ASSERT_GT(id.toInt(), 0);
    const int n = Details(id).Values("ITEM_COUNT").toInt();
    EXPECT_GE(n, 11);
    EXPECT_LE(n, 14);
}

TEST_F(WizardServerTest, DetailsAreOnlyForTheTerminalThatAskedForTheBet)
{
    const QString id = Generate("10.00", "100.00").Values("CGBID");
    ASSERT_GT(id.toInt(), 0);
    TerminalSide other;
    Logon(other);
    // Another logged-on terminal, an unknown id and an unreadable id all get ITEM_COUNT 0, while
    // the owner still gets the legs.
    EXPECT_EQ(Details(id, &other).Values("ITEM_COUNT"), "0");
    EXPECT_EQ(Details("999999").Values("ITEM_COUNT"), "0");
    EXPECT_EQ(Details("x").Values("ITEM_COUNT"), "0");
    EXPECT_NE(Details(id).Values("ITEM_COUNT"), "0");
}

TEST_F(WizardServerTest, ExactlyTheGeneratedLegsArePlacedAndOnlyOnce)
{
    const QString id = Generate("10.00", "100.00").Values("CGBID");
    ASSERT_GT(id.toInt(), 0);
    const TStringList d = Details(id);
    const int n = d.Values("ITEM_COUNT").toInt();
    ASSERT_GE(n, 2);
    const QStringList exact = BetList(id, d, QStringLiteral("10.00"), QStringLiteral("100.00"));

    // lists that differ from the generated bet: nothing is stored
    auto changed = [&](const QString &name, const QString &value) {
        // Replaces the whole value of the line named name. Matching name plus '=' keeps M1 from
        // also matching M10.
        QStringList l = exact;
        for (QString &line : l)
            if (line.startsWith(name + '='))
                line = name + '=' + value;
        return l;
    };
    auto without = [&](const QString &prefix) {
        QStringList l = exact;
        // Drops every line that starts with prefix.
        l.removeIf([&](const QString &line) { return line.startsWith(prefix); });
        return l;
    };
    int otherOutcome = 0;
    // Picks the first outcome of a fixture still to kick off whose id is not the first leg's.
    for (const auto &f : Store().Fixtures(FilterLeague))
        for (const auto &o : f.outcomes)
            if (!exact.contains(QStringLiteral("OBJID_1=%1").arg(o.id)) && !otherOutcome
                && f.kickOff > QDateTime::currentDateTimeUtc())
                otherOutcome = o.id;
    const QString last = QString::number(n);
    const struct
    {
        const char *name;
        QStringList list;
    } refused[] = {
        {"another selection", changed("OBJID_1", QString::number(otherOutcome))},
        {"another price", changed("M1", "1;99.00;1")},
        {"a leg left out", changed("MC", QString::number(n - 1))},
        {"a leg added", exact + QStringList {QStringLiteral("BET_TYPE_%1=1").arg(n + 1),
                                             QStringLiteral("OBJID_%1=%2").arg(n + 1).arg(otherOutcome),
                                             QStringLiteral("M%1=%1;2.00;1").arg(n + 1)}},
        {"the last leg missing", without("OBJID_" + last + "=")},
        {"another stake", changed("MM", last + ";20.00")},
        {"total unlike the line", changed("MS", "10.01")},
        {"another payout", changed("CGBPAYOUT", "200.00")},
        {"a coupon bet type", changed("BET_TYPE", "35000")},
        {"leg count", changed("LC", "35000")},
        {"an unknown generated bet", changed("CGBID", "999999")},
    };
    // Each refused list must come back as a working exchange (STATUS 0) with a nonzero ERROR and a
    // Bet not placed message, and with no bet stored.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const TStringList r = Place(c.list);
        EXPECT_EQ(r.Values("STATUS"), "0");
        EXPECT_NE(r.Values("ERROR"), "0");
        EXPECT_TRUE(r.Values("ERRMSG").startsWith("Bet not placed: ")) << r.Values("ERRMSG").toStdString();
        EXPECT_EQ(Store().StoredBetCount(), 0);
    }

    const TStringList placed = Place(exact);
    ASSERT_EQ(placed.Values("ERROR"), "0") << placed.Values("ERRMSG").toStdString();
    // The exact list stores one 10.00 bet: one stake line covering all n legs, with the legs in
    // the details' order and the same price text.
    const int betId = placed.Values("BETID").toInt();
    const auto bet = Store().FindBet(betId);
    ASSERT_TRUE(bet);
    EXPECT_EQ(bet->totalCents, 1000);
    EXPECT_EQ(bet->receipt, placed.Values("RECEIPT"));
    const auto stakes = Store().BetStakes(betId);
    ASSERT_EQ(stakes.size(), 1);
    EXPECT_EQ(stakes[0].size, n);
    EXPECT_EQ(stakes[0].amountCents, 1000);
    EXPECT_EQ(stakes[0].lines, 1);
    const auto legs = Store().BetLegs(betId);
    ASSERT_EQ(legs.size(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(legs[i].outcomeId, d.Values(QStringLiteral("FIX_%1_Objectid").arg(i + 1)).toInt());
        EXPECT_EQ(legs[i].oddsText, d.Values(QStringLiteral("FIX_%1_Odds").arg(i + 1)));
    }
    // The generated bet now records the id of the stored bet.
    EXPECT_EQ(BetWizard::Find(server->Store(), id.toInt())->betId, betId);

    // once
    const TStringList again = Place(exact);
    EXPECT_NE(again.Values("ERROR"), "0");
    EXPECT_TRUE(again.Values("ERRMSG").contains(bet->receipt)) << again.Values("ERRMSG").toStdString();
    EXPECT_EQ(Store().StoredBetCount(), 1);
}

TEST_F(WizardServerTest, APriceChangedOrAFixtureStartedSinceGenerationRefusesThePlacement)
{
    const QString id = Generate("10.00", "100.00").Values("CGBID");
    ASSERT_GT(id.toInt(), 0);
    const TStringList d = Details(id);
    const QStringList list = BetList(id, d, QStringLiteral("10.00"), QStringLiteral("100.00"));
    const int first = d.Values("FIX_1_Objectid").toInt();
    QSqlQuery q(server->Database());
    // Raising the numerator of the first leg's outcome changes its price after the details were
    // read, so placement must be refused with a price message.
    q.prepare(QStringLiteral("UPDATE outcomes SET num = num + 1 WHERE outcome_id = ? AND market = 1"));
    q.addBindValue(first);
    ASSERT_TRUE(q.exec());
    TStringList r = Place(list);
    EXPECT_NE(r.Values("ERROR"), "0");
    EXPECT_TRUE(r.Values("ERRMSG").contains("price")) << r.Values("ERRMSG").toStdString();

    // A second bet is generated after the price change; the fixture of its second leg is then
    // given a kick-off of 0.
    const QString id2 = Generate("10.00", "100.00").Values("CGBID");
    const TStringList d2 = Details(id2);
    const int fixture = Store().FindOutcomes(d2.Values("FIX_2_Objectid").toInt(), {Market::Match})[0].fixtureId;
    q.prepare(QStringLiteral("UPDATE fixtures SET kickoff = 0 WHERE fixture_id = ?"));
    q.addBindValue(fixture);
    ASSERT_TRUE(q.exec());
    r = Place(BetList(id2, d2, QStringLiteral("10.00"), QStringLiteral("100.00")));
    EXPECT_NE(r.Values("ERROR"), "0");
    EXPECT_TRUE(r.Values("ERRMSG").contains("started")) << r.Values("ERRMSG").toStdString();
    // Neither refused placement stored a bet.
    EXPECT_EQ(Store().StoredBetCount(), 0);
}

} // namespace
