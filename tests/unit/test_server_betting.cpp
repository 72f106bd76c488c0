/*
 * Tests the betting side of the server end to end. Each fixture test starts a fresh server on a
 * test database under its own TestEnv root. It then fetches the league, fixture, special-event and
 * market lists over HTTP, or acts as a logged-on terminal that places enciphered coupon bets,
 * confirms them and asks for SMS receipts. Replies are read into TStringList name/value lists and
 * checked against what BettingStore reads straight from the server's database. A terminal must log
 * on before placing. Each place post carries the terminal's current SequenceToken and the reply
 * brings the next one, while confirmation only checks the token. Parameterised cases list refused
 * bets with their ERROR codes, and free tests cover odds notation, kick-off day values and
 * reopening older database files.
 */
#include "BettingStore.h"
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One leg of a coupon as BetList writes it: betType goes out as BET_TYPE_n and the ids are joined
// into OBJID_n, so more than one id gives several picks on the same leg.
struct LegPick
{
    int betType;
    QList<int> ids;
};

// The parameter list as the terminal writes it for a coupon bet.
QStringList BetList(const QList<LegPick> &legs, const QString &mm, const QString &ms)
{
    // NotACouponBet overwrites list[0], so the coupon's own BET_TYPE line has to stay first in the
    // list.
    QStringList list {QStringLiteral("BET_TYPE=35000")};
    // Keys are numbered from 1, so legs[0] becomes BET_TYPE_1.
    for (int i = 0; i < legs.size(); ++i)
        list << QStringLiteral("BET_TYPE_%1=%2").arg(i + 1).arg(legs[i].betType);
    // MC is the leg count; MM and MS are passed through as given: MM is space-separated
    // "size;stake" pairs such as "1;0.25 2;0.35", and MS is the total the server must find, such
    // as "4.65".
    list << QStringLiteral("LC=35000") << QStringLiteral("CT=35000")
         << QStringLiteral("MC=%1").arg(legs.size()) << QStringLiteral("MM=") + mm
         << QStringLiteral("MS=") + ms;
    for (int i = 0; i < legs.size(); ++i) {
        QStringList ids;
        for (int id : legs[i].ids)
            ids << QString::number(id);
        // Ids {7, 9} on the second leg give "OBJID_2=7;9"; both %1 in the M line take the same
        // number, giving "M2=2;0.00;1".
        list << QStringLiteral("OBJID_%1=").arg(i + 1) + ids.join(QLatin1Char(';'))
             << QStringLiteral("M%1=%1;0.00;1").arg(i + 1);
    }
    return list;
}

// Members are destroyed in reverse order, so the server goes before env and its database directory
// outlives it. The shared terminal only reads unsequenced replies; tests that place bets log on a
// TerminalSide of their own.
class BettingServerTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp ends the test before its body when the database does not open or Listen
    // gives port 0.
    void SetUp() override
    {
        server = std::make_unique<StakoraServer>(TestDatabase(env.Root()),
                                                 StakoraServer::TestOptions());
        ASSERT_TRUE(server->IsReady()) << server->ErrorString().toStdString();
        port = server->Listen();
        ASSERT_NE(port, 0);
    }

    // A new BettingStore over server->Store() on each call, so tests read and write the database
    // the running server uses.
    BettingStore Store() { return BettingStore(server->Store()); }

    // The query and its "?" are added only when the query is non-empty, so Target(key, QString())
    // is just "/" plus the page name.
    static QByteArray Target(const char *key, const QString &query)
    {
        return ('/' + PageName(QLatin1String(key))
                + (query.isEmpty() ? QString() : QLatin1Char('?') + query))
            .toUtf8();
    }

    // An unsequenced GET: the HTTP status must be 200, and the body is read with false, as every
    // reply outside logon and place is in this file.
    TStringList Get(const char *key, const QString &query = QString())
    {
        const RawReply raw = Exchange(port, "GET", Target(key, query));
        EXPECT_EQ(raw.status, 200) << key;
        return terminal.Read(raw, false);
    }

    // Bt=1 asks for match fixtures. alpha is percent-encoded from UTF-8, so "Ö" arrives intact. An
    // empty span still sends "TSPAN=" with no value, which the filter test expects to act like
    // "0".
    TStringList Fixtures(int league, const QString &alpha = QString(),
                         const QString &span = QString())
    {
        return Get(ProcKey::KPXLLURL,
                   QStringLiteral("Bt=1&Cat=%1&ALPHA=").arg(league)
                       + QString::fromLatin1(QUrl::toPercentEncoding(alpha))
                       + QStringLiteral("&TSPAN=") + span);
    }

    // The league id of a league name in the league list reply.
    static int LeagueId(const TStringList &list, const QString &name)
    {
        // Rows run from 1 to ITEM_COUNT; a missing or non-numeric count gives no rows and the
        // lookup returns 0.
        const int n = list.Values("ITEM_COUNT").toInt();
        for (int i = 1; i <= n; ++i)
            if (list.Values(QStringLiteral("LIGANAME_%1").arg(i)) == name)
                return list.Values(QStringLiteral("LIGANUM_%1").arg(i)).toInt();
        // 0 stands for "not listed"; callers assert against it.
        return 0;
    }

    // Fetches a fresh league list on every call.
    int LeagueId(const QString &name) { return LeagueId(Get(ProcKey::KPXLEAGUEURL), name); }

    // V(list, "RES", 4, 1) reads RES_4_1 and V(list, "FIXID", 4) reads FIXID_4; j of 0 means no
    // second index, so a key ending in _0 cannot be asked for as the second index.
    static QString V(const TStringList &list, const QString &name, int i, int j = 0)
    {
        return list.Values(j ? QStringLiteral("%1_%2_%3").arg(name).arg(i).arg(j)
                             : QStringLiteral("%1_%2").arg(name).arg(i));
    }

    // ---- the terminal's side of a bet ----

    void Logon(TerminalSide &t)
    {
        // LogonBody fills count, which goes out as DATA0 beside the body; the server's own time is
        // fetched first and passed in.
        int count = 0;
        const QByteArray body
            = t.LogonBody(QStringLiteral("demo"), QStringLiteral("demo"), count, ServerTime(port));
        const RawReply raw = Exchange(
            port, "POST", Target(ProcKey::KPXLOGIN, QStringLiteral("DATA0=%1").arg(count)), body);
        const TStringList list = t.Read(raw, true);
        ASSERT_EQ(list.Values("STATUS"), "0");
        // The cookie and SequenceToken left in t by an accepted logon are what Place, Confirm and
        // Sms send afterwards.
        ASSERT_TRUE(t.Accept(list, true));
    }

    // The enciphered, sequenced post of KPXPLACE with the given token.
    TStringList Place(TerminalSide &t, const QStringList &lines, const QString &token)
    {
        int count = 0;
        // The lines are joined with CRLF before enciphering; Encipher fills count, sent as DATA0,
        // with the token as DATA2 and the cookie as DATA1.
        const QByteArray cipher
            = t.Procs.Encipher(lines.join(QStringLiteral("\r\n")).toUtf8(), count);
        const RawReply raw = Exchange(
            port, "POST",
            Target(ProcKey::KPXPLACE,
                   QStringLiteral("DATA0=%1&DATA2=%2&DATA1=%3").arg(count).arg(token, t.Cookie())),
            cipher);
        EXPECT_EQ(raw.status, 200);
        TStringList list = t.Read(raw, true);
        // Accept is called even for refused bets, because refusal replies also carry the next
        // token. Its result is ignored so that error replies can still be returned and checked.
        t.Accept(list, false);
        return list;
    }
    // Sends the terminal's current token; the three-argument form lets a test replay an older one.
    TStringList Place(TerminalSide &t, const QStringList &lines)
    {
        return Place(t, lines, t.SequenceToken);
    }

    // A plain GET, not enciphered, with the bet id as Data3 and the token as DATA4 rather than
    // DATA2, which is why the confirmation reply has no DATA2.
    TStringList Confirm(TerminalSide &t, const QString &betId, const QString &token)
    {
        return t.Read(
            Exchange(
                port, "GET",
                Target(ProcKey::KPXUBPLACE,
                       QStringLiteral("DATA1=%1&Data3=%2&DATA4=%3").arg(t.Cookie(), betId, token))),
            false);
    }

    // Asks for an SMS receipt of betId to the given mobile; refusals come back as STATUS 0, sends
    // as a positive STATUS.
    TStringList Sms(TerminalSide &t, const QString &betId, const QString &mobile)
    {
        return t.Read(
            Exchange(
                port, "GET",
                Target(ProcKey::SMSRECEIPT,
                       QStringLiteral("DATA1=%1&bid=%2&mob=%3").arg(t.Cookie(), betId, mobile))),
            false);
    }

    // Open match fixtures of a demo league.
    QList<BettingStore::Fixture> Open(const QString &league, int minAccumulator = 1)
    {
        // Reads the store directly, not over HTTP. It keeps fixtures whose minAccumulator equals
        // the one asked for and whose kick-off is still ahead in UTC, so the default 1 leaves out
        // accumulator-only fixtures such as the Italian ones with 3.
        QList<BettingStore::Fixture> result;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto &l : Store().Leagues())
            if (l.name == league)
                for (const auto &f : Store().Fixtures(l.id))
                    if (f.minAccumulator == minAccumulator && f.kickOff > now)
                        result << f;
        return result;
    }

    // Three single-outcome legs of the English league: home, draw, away.
    QList<LegPick> ThreeMatchLegs()
    {
        const auto f = Open(QStringLiteral("English Premier"));
        EXPECT_GE(f.size(), 3);
        // Outcome index 0, 1 and 2 of the first three fixtures, each as a single pick of bet type
        // 1.
        return {{1, {f[0].outcomes[0].id}}, {1, {f[1].outcomes[1].id}}, {1, {f[2].outcomes[2].id}}};
    }

    // A placed and confirmed bet of 10.00 on three legs; its id.
    QString PlaceAndConfirm(TerminalSide &t)
    {
        // MM "3;10.00" is one stake of 10.00 on the three-leg line, and MS "10.00" is its total.
        const TStringList placed = Place(
            t, BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00")));
        EXPECT_EQ(placed.Values("ERROR"), "0") << placed.Values("ERRMSG").toStdString();
        const QString betId = placed.Values("BETID");
        // Place has already moved t.SequenceToken on, so the confirmation carries the token from
        // the place reply.
        EXPECT_EQ(Confirm(t, betId, t.SequenceToken).Values("ERRCODE"), "0");
        return betId;
    }

    TestEnv env;
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
    TerminalSide terminal;
};

// The three notations of one price agree with each other.
void ExpectConsistentOdds(const QString &decimal, const QString &uk, const QString &us)
{
    // For a UK fraction a/b, decimal must be 1 + a/b to two places and US must be +100·a/b when
    // a/b ≥ 1, else −100/(a/b). For example, 3/5 gives a ratio of 0.6, decimal 1.60 and US
    // −166.67, within 0.5 of "−167". An ASSERT failure returns only from this helper, not from the
    // calling test.
    static const QRegularExpression fraction(QStringLiteral("^(\\d+)/(\\d+)$"));
    static const QRegularExpression moneyline(QStringLiteral("^[+-]\\d+$"));
    static const QRegularExpression twoDecimals(QStringLiteral("^\\d+\\.\\d\\d$"));
    const auto m = fraction.match(uk);
    ASSERT_TRUE(m.hasMatch()) << uk.toStdString();
    ASSERT_TRUE(twoDecimals.match(decimal).hasMatch()) << decimal.toStdString();
    ASSERT_TRUE(moneyline.match(us).hasMatch()) << us.toStdString();
    const double ratio = m.captured(1).toDouble() / m.captured(2).toDouble();
    EXPECT_NEAR(decimal.toDouble(), 1.0 + ratio, 0.005) << uk.toStdString();
    const double line = us.toDouble();
    // A ratio of exactly 1 takes the plus branch, so 1/1 must read "+100".
    if (ratio >= 1.0)
        EXPECT_NEAR(line, 100.0 * ratio, 0.5) << uk.toStdString() << " " << us.toStdString();
    else
        EXPECT_NEAR(line, -100.0 / ratio, 0.5) << uk.toStdString() << " " << us.toStdString();
}

// Worked cases: 7/10 gives −100/0.7 = −142.86, shown as "−143"; 100/1 gives decimal 101.00 and
// "+10000".
TEST(BettingOdds, TheThreeNotationsComeFromOneFraction)
{
    const struct
    {
        int num, den;
        const char *decimal, *uk, *us;
    } cases[] = {
        {5, 2, "3.50", "5/2", "+250"},         {1, 2, "1.50", "1/2", "-200"},
        {1, 1, "2.00", "1/1", "+100"},         {3, 5, "1.60", "3/5", "-167"},
        {100, 1, "101.00", "100/1", "+10000"}, {7, 10, "1.70", "7/10", "-143"},
    };
    for (const auto &c : cases) {
        const OddsTexts t = MakeOdds(c.num, c.den);
        EXPECT_EQ(t.decimal, QLatin1String(c.decimal));
        EXPECT_EQ(t.uk, QLatin1String(c.uk));
        EXPECT_EQ(t.us, QLatin1String(c.us));
    }
}

// KickOffValue counts days and the fraction of a day from the start of 1 January 1900: noon on 2
// January is 1.5, and 18:00 adds 0.75.
TEST(BettingOdds, KickOffValuesCountDaysFromTheFirstOfJanuary1900)
{
    const struct
    {
        QDateTime local;
        double value;
    } cases[] = {
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 2), QTime(12, 0)), 1.5},
        // the terminal adds 2.0 and has 30 December 1899 as day 0
        {QDateTime(QDate(2026, 12, 5), QTime(18, 0)),
         QDate(1899, 12, 30).daysTo(QDate(2026, 12, 5)) - 2.0 + 0.75},
    };
    // The tolerance of 1e-9 day is well under a millisecond, so the value must be exact for whole
    // minutes.
    for (const auto &c : cases)
        EXPECT_NEAR(KickOffValue(c.local), c.value, 1e-9);
}

TEST_F(BettingServerTest, LeagueListOffersTheFilterLeagueAndEveryKindOfLeague)
{
    const TStringList list = Get(ProcKey::KPXLEAGUEURL);
    ASSERT_EQ(list.Values("STATUS"), "0");
    const int n = list.Values("ITEM_COUNT").toInt();
    // The demo catalogue must list at least eight leagues, the filter league included.
    ASSERT_GE(n, 8);
    QSet<int> betTypes;
    bool filter = false;
    int matchFixtures = 0, filterCount = -1;
    for (int i = 1; i <= n; ++i) {
        const int id = V(list, "LIGANUM", i).toInt();
        const int type = V(list, "BETTYPE", i).toInt();
        const int count = V(list, "FIXNUM", i).toInt();
        EXPECT_FALSE(V(list, "LIGANAME", i).isEmpty());
        // Only bet types 1, 2 and 4 may appear on a league row.
        EXPECT_TRUE(type == 1 || type == 2 || type == 4) << type;
        // The filter league is checked apart from the others: its FIXNUM must equal the sum of
        // FIXNUM over the leagues of types 1 and 4.
        if (id == FilterLeague) {
            filter = true;
            filterCount = count;
            continue;
        }
        betTypes.insert(type);
        if (type != 2)
            matchFixtures += count;
        // the count is what a league fetch gives
        const TStringList items = type == 2
            ? Get(ProcKey::KPXSPURL, QStringLiteral("Bt=2&Cat=%1").arg(id))
            : Fixtures(id);
        EXPECT_EQ(items.Values("ITEM_COUNT").toInt(), count)
            << V(list, "LIGANAME", i).toStdString();
    }
    EXPECT_TRUE(filter);
    EXPECT_EQ(filterCount, matchFixtures);
    // Each of the three bet types must occur on at least one league besides the filter league.
    EXPECT_EQ(betTypes, (QSet<int> {1, 2, 4}));
    EXPECT_EQ(V(list, "FIXNUM", 0), QString()); // numbered from 1
    // The large amateur league must be listed, since ALeagueOfMoreThan500FixturesIsSentWhole
    // fetches it by name.
    const int amateurs = LeagueId(list, QStringLiteral("Amateur Sunday League"));
    ASSERT_NE(amateurs, 0);
}

TEST_F(BettingServerTest, LeagueFixturesCarryEveryKeyInBothOutcomeForms)
{
    const struct
    {
        const char *league;
        int outcomes;
    } cases[] = {{"English Premier", 3}, {"ATP Tennis Tour", 2}, {"Asian Handicap Matches", 3}};
    const TStringList leagues = Get(ProcKey::KPXLEAGUEURL);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.league);
        const int league = LeagueId(leagues, QString::fromLatin1(c.league));
        ASSERT_NE(league, 0);
        const TStringList list = Fixtures(league);
        ASSERT_EQ(list.Values("STATUS"), "0");
        const int n = list.Values("ITEM_COUNT").toInt();
        ASSERT_GT(n, 2);
        double previous = -1.0;
        for (int i = 1; i <= n; ++i) {
            // Every row must carry each listed key with a non-empty value.
            for (const char *key : {"CS_EVID", "HF_EVID", "FIXID", "KICKOFF", "KICKOFFVAL",
                                    "LIGANAME", "FIXNAME", "COMPCOUNT", "MIN_ACC", "CATNUM"})
                EXPECT_FALSE(V(list, QLatin1String(key), i).isEmpty()) << key << " " << i;
            EXPECT_EQ(V(list, "LIGANAME", i), QLatin1String(c.league));
            EXPECT_EQ(V(list, "CATNUM", i).toInt(), league);
            EXPECT_EQ(V(list, "COMPCOUNT", i).toInt(), c.outcomes);
            EXPECT_GE(V(list, "MIN_ACC", i).toInt(), 1);
            // The home side is always outcome 1 and the away side is the last outcome, so for
            // tennis the away side is RES_i_2.
            const QString home = V(list, "RES", i, 1);
            const QString away = V(list, "RES", i, c.outcomes);
            EXPECT_FALSE(home.isEmpty());
            EXPECT_FALSE(away.isEmpty());
            EXPECT_EQ(V(list, "FIXNAME", i), home + QStringLiteral(" v ") + away);
            // A third COMPID must be missing exactly when the league has two outcomes, so no empty
            // third cell is sent for tennis.
            EXPECT_EQ(V(list, "COMPID", i, 3).isEmpty(), c.outcomes == 2);
            for (int j = 1; j <= c.outcomes; ++j) {
                EXPECT_GT(V(list, "COMPID", i, j).toInt(), 0);
                ExpectConsistentOdds(V(list, "ODDS", i, j), V(list, "ODDSUK", i, j),
                                     V(list, "ODDSUS", i, j));
            }
            // KICKOFFVAL + 2 is the terminal's day count of the KICKOFF text
            const double value = V(list, "KICKOFFVAL", i).toDouble();
            const QDateTime text
                = QDateTime::fromString(V(list, "KICKOFF", i), QStringLiteral("yyyy-MM-dd hh:mm"));
            ASSERT_TRUE(text.isValid());
            // Days from 30 December 1899 plus the fraction of the day; a kick-off at 06:00 adds
            // 0.25.
            const double days = QDate(1899, 12, 30).daysTo(text.date())
                + text.time().msecsSinceStartOfDay() / 86400000.0;
            // 1e-5 day is under a second, so KICKOFFVAL and the minute-precision KICKOFF text must
            // name the same minute.
            EXPECT_NEAR(value + 2.0, days, 1e-5);
            // previous starts at −1 so the first row always passes; after that, rows must not go
            // back in kick-off time.
            EXPECT_GE(value, previous) << "kick-off order";
            previous = value;
        }
    }
}

TEST_F(BettingServerTest, ALeagueOfMoreThan500FixturesIsSentWhole)
{
    const TStringList list = Fixtures(LeagueId(QStringLiteral("Amateur Sunday League")));
    // All 520 fixtures must come in one reply, with no paging or cut at 500.
    ASSERT_EQ(list.Values("ITEM_COUNT"), "520");
    // The last cell of the last row is present, so the reply was not cut short within row 520.
    EXPECT_FALSE(V(list, "ODDSUS", 520, 3).isEmpty());
    EXPECT_TRUE(V(list, "FIXID", 521).isEmpty());
    QSet<QString> ids;
    for (int i = 1; i <= 520; ++i)
        ids.insert(V(list, "FIXID", i));
    // Distinct FIXID values across all 520 rows show no row was sent twice.
    EXPECT_EQ(ids.size(), 520);
}

TEST_F(BettingServerTest, TheFilterLeagueSelectsByFirstLetterAndHoursAhead)
{
    BettingStore store = Store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // AddLeague returns the new league id; the second argument matches the BETTYPE values of the
    // league list, with 2 used here for an outright league.
    const int zeta = store.AddLeague(QStringLiteral("Zeta League"), 1);
    const int oe = store.AddLeague(QStringLiteral("Ödeby Liga"), 4);
    const int outright = store.AddLeague(QStringLiteral("Zeta Outrights"), 2);
    // An event one hour ahead in an outright league; the hour-ahead search must still leave it
    // out.
    store.AddSpecialEvent(outright, QStringLiteral("Zeta Winner"), now.addSecs(3600),
                          {{QStringLiteral("Anyone"), {2, 1}}});
    // Each added fixture kicks off the given minutes from now and has three outcomes priced 1/1,
    // 9/4 and 5/2.
    auto add = [&](int league, const char *home, qint64 minutes) {
        BettingStore::Fixture f;
        f.leagueId = league;
        f.home = QString::fromUtf8(home);
        f.away = QStringLiteral("Visitors");
        f.kickOff = now.addSecs(minutes * 60);
        store.AddFixture(f, {{1, 1}, {9, 4}, {5, 2}});
    };
    // Kick-offs of 30 minutes, 5 hours and 30 hours in the Z league, and 2 hours in the Ö league,
    // give each span case a different cut.
    add(zeta, "Z30m", 30);
    add(zeta, "Z5h", 300);
    add(zeta, "Z30h", 1800);
    add(oe, "Ö2h", 120);

    const struct
    {
        const char *alpha, *span;
        QStringList homes; // in kick-off order
    } cases[] = {
        {"Z", "0", {"Z30m", "Z5h", "Z30h"}},
        {"Z", "", {"Z30m", "Z5h", "Z30h"}},
        {"Z", "1", {"Z30m"}},
        {"Z", "6", {"Z30m", "Z5h"}},
        {"ZÖ", "6", {"Z30m", "Ö2h", "Z5h"}},
        {"öz", "48", {"Z30m", "Ö2h", "Z5h", "Z30h"}},
        {"Q", "0", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.alpha) + " / " + c.span);
        const TStringList list
            = Fixtures(FilterLeague, QString::fromUtf8(c.alpha), QString::fromLatin1(c.span));
        ASSERT_EQ(list.Values("STATUS"), "0");
        QStringList homes;
        // The home name in RES_i_1 identifies each added fixture.
        for (int i = 1; i <= list.Values("ITEM_COUNT").toInt(); ++i)
            homes << V(list, "RES", i, 1);
        EXPECT_EQ(homes, c.homes) << homes.join(QLatin1Char(',')).toStdString();
    }

    // any letter: every match league, within the hours only what kicks off then
    const TStringList any = Fixtures(FilterLeague, QStringLiteral("*"), QStringLiteral("1"));
    const int n = any.Values("ITEM_COUNT").toInt();
    ASSERT_GE(n, 1);
    QSet<QString> leagues;
    for (int i = 1; i <= n; ++i) {
        const double days = V(any, "KICKOFFVAL", i).toDouble();
        // Sixty seconds of slack on each side covers the time between the request and the reading
        // of now.
        EXPECT_LE(days, KickOffValue(now.addSecs(3600 + 60)));
        EXPECT_GE(days, KickOffValue(now.addSecs(-60)));
        leagues.insert(V(any, "LIGANAME", i));
    }
    // Special events are never merged into the filter league's results.
    EXPECT_FALSE(leagues.contains(QStringLiteral("Zeta Outrights")));
    // The league list is read after the fixtures were added, so both counts include the four new
    // fixtures.
    const TStringList everything = Fixtures(FilterLeague);
    const TStringList leagueList = Get(ProcKey::KPXLEAGUEURL);
    int filterCount = -1;
    for (int i = 1; i <= leagueList.Values("ITEM_COUNT").toInt(); ++i)
        if (V(leagueList, "LIGANUM", i).toInt() == FilterLeague)
            filterCount = V(leagueList, "FIXNUM", i).toInt();
    EXPECT_EQ(everything.Values("ITEM_COUNT").toInt(), filterCount);
}

TEST_F(BettingServerTest, SpecialEventsAndTheirCompetitors)
{
    const int league = LeagueId(QStringLiteral("Outright Specials"));
    ASSERT_NE(league, 0);
    const TStringList events = Get(ProcKey::KPXSPURL, QStringLiteral("Bt=2&Cat=%1").arg(league));
    ASSERT_EQ(events.Values("STATUS"), "0");
    const int n = events.Values("ITEM_COUNT").toInt();
    ASSERT_GE(n, 2);
    int winner = 0;
    for (int i = 1; i <= n; ++i) {
        // A value above 40000 days from 1900 is a date in this century, so an unset value of 0
        // fails here.
        EXPECT_GT(V(events, "KICKOFFVAL", i).toDouble(), 40000.0);
        if (V(events, "FIXNAME", i) == QLatin1String("Premier League Winner"))
            winner = V(events, "FIXID", i).toInt();
    }
    ASSERT_NE(winner, 0);
    // Competitors are asked for by league and event id together.
    const TStringList comps
        = Get(ProcKey::KPXSPEVENTURL, QStringLiteral("Cat=%1&EVID=%2").arg(league).arg(winner));
    ASSERT_EQ(comps.Values("STATUS"), "0");
    const int m = comps.Values("ITEM_COUNT").toInt();
    ASSERT_GE(m, 3);
    QStringList names;
    for (int i = 1; i <= m; ++i) {
        EXPECT_GT(V(comps, "COMPID", i).toInt(), 0);
        names << V(comps, "RES", i);
        ExpectConsistentOdds(V(comps, "ODDS", i), V(comps, "ODDSUK", i), V(comps, "ODDSUS", i));
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Arsenal")));
    // an event that does not exist has no competitors
    EXPECT_EQ(Get(ProcKey::KPXSPEVENTURL, QStringLiteral("Cat=%1&EVID=1").arg(league))
                  .Values("ITEM_COUNT"),
              "0");
}

TEST_F(BettingServerTest, CorrectScoreAndHalfTimeFullTimeMarkets)
{
    const TStringList list = Fixtures(LeagueId(QStringLiteral("English Premier")));
    int row = 0, without = 0;
    // An event id of "0" means the fixture has no such market; the first row with both markets is
    // used.
    for (int i = 1; i <= list.Values("ITEM_COUNT").toInt(); ++i)
        if (!row && V(list, "CS_EVID", i) != "0" && V(list, "HF_EVID", i) != "0")
            row = i;
    ASSERT_NE(row, 0);
    // Away is RES_row_3, since English league fixtures have three outcomes.
    const QString home = V(list, "RES", row, 1), away = V(list, "RES", row, 3);
    const QString cat = V(list, "CATNUM", row);

    const TStringList cs = Get(ProcKey::KPXCSURL,
                               QStringLiteral("Cat=%1&EVID=%2").arg(cat, V(list, "CS_EVID", row)));
    ASSERT_EQ(cs.Values("STATUS"), "0");
    const int n = cs.Values("ITEM_COUNT").toInt();
    ASSERT_GT(n, 10);
    // Each score row is a name, a space and two single-digit goal counts, such as "Draw 1-1".
    static const QRegularExpression score(QStringLiteral("^(.+) (\\d)-(\\d)$"));
    int homeRows = 0, drawRows = 0, awayRows = 0;
    // The loop stops before row n, the catch-all row, which is checked separately after it.
    for (int i = 1; i < n; ++i) {
        const auto m = score.match(V(cs, "RES", i));
        ASSERT_TRUE(m.hasMatch()) << V(cs, "RES", i).toStdString();
        const QString who = m.captured(1);
        if (who == QLatin1String("Draw")) {
            EXPECT_EQ(m.captured(2), m.captured(3));
            ++drawRows;
        } else {
            EXPECT_TRUE(who == home || who == away) << who.toStdString();
            // A side's row lists its own goals first, so "Away 2-1" is an away win by two goals to
            // one.
            EXPECT_GT(m.captured(2).toInt(), m.captured(3).toInt()) << "the winner's goals first";
            // The counter to increment is picked by who.
            ++(who == home ? homeRows : awayRows);
        }
        // 999999 may appear only as the catch-all row's COMPID, checked at the end.
        EXPECT_NE(V(cs, "COMPID", i), "999999");
        ExpectConsistentOdds(V(cs, "ODDS", i), V(cs, "ODDSUK", i), V(cs, "ODDSUS", i));
    }
    EXPECT_GT(homeRows, 0);
    EXPECT_GT(drawRows, 0);
    EXPECT_GT(awayRows, 0);
    EXPECT_EQ(V(cs, "RES", n), "Any Other Score");
    EXPECT_EQ(V(cs, "COMPID", n), "999999");

    const TStringList hf = Get(ProcKey::KPXHFURL,
                               QStringLiteral("Cat=%1&EVID=%2").arg(cat, V(list, "HF_EVID", row)));
    // Half-time/full-time always has nine rows, in the fixed order of expected.
    ASSERT_EQ(hf.Values("ITEM_COUNT"), "9");
    const QStringList expected = {"Home/Home", "Home/Draw", "Home/Away", "Draw/Home", "Draw/Draw",
                                  "Draw/Away", "Away/Home", "Away/Draw", "Away/Away"};
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(V(hf, "RES", i), expected[i - 1]);
        ExpectConsistentOdds(V(hf, "ODDS", i), V(hf, "ODDSUK", i), V(hf, "ODDSUS", i));
    }

    // a fixture without the market: its event id is 0 and asking for it gives no rows
    const TStringList all = Fixtures(FilterLeague);
    for (int i = 1; i <= all.Values("ITEM_COUNT").toInt(); ++i)
        if (V(all, "CS_EVID", i) == "0")
            ++without;
    EXPECT_GT(without, 0);
    // Asking for event 0 gives an empty list rather than an error.
    EXPECT_EQ(Get(ProcKey::KPXCSURL, QStringLiteral("Cat=1&EVID=0")).Values("ITEM_COUNT"), "0");
}

TEST_F(BettingServerTest, APlacedBetIsStoredWithItsLegsButNotCountedUntilConfirmed)
{
    TerminalSide t;
    Logon(t);
    const QList<LegPick> legs = ThreeMatchLegs();
    // Kept so the test can show the place reply replaced the token.
    const QString before = t.SequenceToken;
    const TStringList reply
        = Place(t, BetList(legs, QStringLiteral("3;10.00"), QStringLiteral("10.00")));
    ASSERT_EQ(reply.Values("STATUS"), "0");
    ASSERT_EQ(reply.Values("ERROR"), "0") << reply.Values("ERRMSG").toStdString();
    // ERRMSG is present even on success, although it may be empty.
    EXPECT_TRUE(reply.IndexOfName("ERRMSG") >= 0);
    // A receipt is exactly eight digits.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{8}$")).match(reply.Values("RECEIPT")).hasMatch());
    const int betId = reply.Values("BETID").toInt();
    ASSERT_GT(betId, 0);
    EXPECT_NE(t.SequenceToken, before) << "the reply brings the next token";

    BettingStore store = Store();
    const auto bet = store.FindBet(betId);
    ASSERT_TRUE(bet);
    EXPECT_FALSE(bet->confirmed);
    EXPECT_EQ(bet->receipt, reply.Values("RECEIPT"));
    // Stakes are stored as whole cents: 10.00 becomes 1000.
    EXPECT_EQ(bet->totalCents, 1000);
    EXPECT_EQ(bet->sessionNumber, t.SessionNumber.toInt());
    // StoredBetCount counts every stored bet, while PlacedBetCount counts only confirmed ones, so
    // an unconfirmed bet shows as 1 and 0.
    EXPECT_EQ(store.StoredBetCount(), 1);
    EXPECT_EQ(store.PlacedBetCount(), 0);
    const auto stored = store.BetLegs(betId);
    ASSERT_EQ(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Legs are stored in the order sent, numbered from 1.
        EXPECT_EQ(stored[i].legNumber, i + 1);
        EXPECT_EQ(stored[i].outcomeId, legs[i].ids.first());
        const auto o = store.FindOutcomes(stored[i].outcomeId, {Market::Match}).first();
        // The stored odds text is the decimal form of the outcome's price, rebuilt here from its
        // numerator and denominator.
        EXPECT_EQ(stored[i].oddsText, MakeOdds(o.numerator, o.denominator).decimal);
    }

    // a second bet gets its own receipt
    const TStringList second
        = Place(t, BetList(legs, QStringLiteral("3;5.00"), QStringLiteral("5.00")));
    ASSERT_EQ(second.Values("ERROR"), "0");
    EXPECT_NE(second.Values("RECEIPT"), reply.Values("RECEIPT"));
    EXPECT_NE(second.Values("BETID"), reply.Values("BETID"));
}

TEST_F(BettingServerTest, EveryKindOfSelectionCanBePlaced)
{
    TerminalSide t;
    Logon(t);
    BettingStore store = Store();
    const auto english = Open(QStringLiteral("English Premier"));
    const auto tennis = Open(QStringLiteral("ATP Tennis Tour"));
    const auto handicap = Open(QStringLiteral("Asian Handicap Matches"));
    ASSERT_GE(english.size(), 3);
    // The correct-score and half/full markets come from two different fixtures, since FixtureTwice
    // shows that two markets of one fixture are refused.
    const int cs = english[0].csEventId, hf = english[1].hfEventId;
    ASSERT_TRUE(cs && hf);
    int outright = 0;
    // The event is taken from the last type 2 league the store lists.
    for (const auto &l : store.Leagues())
        if (l.betType == 2)
            outright = store.SpecialEvents(l.id).first().id;
    const auto competitors = store.MarketOutcomes(Market::Special, outright);
    ASSERT_GE(competitors.size(), 2);

    // two competitors on one winner event make two lines of four: 2 x 2.50 = 5.00
    const QList<LegPick> legs = {
        {3, {store.MarketOutcomes(Market::CorrectScore, cs).first().id}},
        {5, {store.MarketOutcomes(Market::HalfFull, hf).last().id}},
        {2, {competitors[0].id, competitors[1].id}},
        {1, {tennis.first().outcomes[1].id}},
        {4, {handicap.first().outcomes[0].id}},
    };
    const TStringList reply
        = Place(t, BetList(legs, QStringLiteral("5;2.50"), QStringLiteral("5.00")));
    ASSERT_EQ(reply.Values("ERROR"), "0") << reply.Values("ERRMSG").toStdString();
    const int betId = reply.Values("BETID").toInt();
    // Five legs store six rows, one per picked outcome: the special leg's two competitors count
    // twice.
    EXPECT_EQ(store.BetLegs(betId).size(), 6);
    const auto stakes = store.BetStakes(betId);
    // MM has one "size;stake" pair, so one stake row is stored.
    ASSERT_EQ(stakes.size(), 1);
    EXPECT_EQ(stakes[0].lines, 2);
    EXPECT_EQ(stakes[0].TotalCents(), 500);
}

// Forward declaration: the correct-score legs of the refusal table.
using Legs = QList<LegPick>;
Legs CorrectScoreLegs(BettingStore &s, int legCount, int picks);

TEST_F(BettingServerTest, SeveralPicksOnEachLegCountEveryLineToTheCent)
{
    TerminalSide t;
    Logon(t);
    BettingStore store = Store();
    // 3 picks on each of 2 legs: 6 singles at 0.25 = 1.50 and 9 doubles at 0.35 = 3.15
    const Legs legs = CorrectScoreLegs(store, 2, 3);
    // Asserted because CorrectScoreLegs returns fewer legs when there are not enough open fixtures
    // with a correct-score market.
    ASSERT_EQ(legs.size(), 2);
    const TStringList reply
        = Place(t, BetList(legs, QStringLiteral("1;0.25 2;0.35"), QStringLiteral("4.65")));
    ASSERT_EQ(reply.Values("ERROR"), "0") << reply.Values("ERRMSG").toStdString();
    const auto stakes = store.BetStakes(reply.Values("BETID").toInt());
    // Stake rows follow the MM order: the singles first, then the doubles.
    ASSERT_EQ(stakes.size(), 2);
    EXPECT_EQ(stakes[0].lines, 6);
    EXPECT_EQ(stakes[1].lines, 9);
    EXPECT_EQ(store.FindBet(reply.Values("BETID").toInt())->totalCents, 465);
}

// A refused case: name becomes the test name and error is the expected ERROR. In the table, 1 goes
// with bad selections, 2 with stake amounts, and 3 with the list's shape or total.
struct RefusedBet
{
    const char *name;
    const char *error;
    // builds the list from three good legs
    std::function<QStringList(const QList<BettingStore::Fixture> &, BettingStore &)> build;
};

class PlaceRefusal : public BettingServerTest, public ::testing::WithParamInterface<RefusedBet>
{
};

TEST_P(PlaceRefusal, NothingIsStoredAndTheReasonIsGiven)
{
    TerminalSide t;
    Logon(t);
    BettingStore store = Store();
    const auto fixtures = Open(QStringLiteral("English Premier"));
    ASSERT_GE(fixtures.size(), 4);
    // build runs after logon and may add fixtures through the store before the list is made.
    const TStringList reply = Place(t, GetParam().build(fixtures, store));
    EXPECT_EQ(reply.Values("STATUS"), "0");
    EXPECT_EQ(reply.Values("ERROR"), QLatin1String(GetParam().error))
        << reply.Values("ERRMSG").toStdString();
    EXPECT_FALSE(reply.Values("ERRMSG").isEmpty());
    EXPECT_TRUE(reply.Values("RECEIPT").isEmpty());
    EXPECT_TRUE(reply.Values("BETID").isEmpty());
    // Accept has already taken the token from this reply inside Place; this check shows the
    // refusal carried one.
    EXPECT_FALSE(reply.Values("DATA2").isEmpty()) << "the sequence goes on after a refusal";
    EXPECT_EQ(store.StoredBetCount(), 0);
    // A direct SQL count of legs and stakes together must be 0, so a refusal leaves no partial
    // rows behind.
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM bet_legs) + "
                                      "(SELECT count(*) FROM bet_stakes)")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

using Fx = QList<BettingStore::Fixture>;

Legs Three(const Fx &f)
{
    // Home, home and away on the first three open fixtures; this differs from ThreeMatchLegs,
    // which picks home, draw and away.
    return {{1, {f[0].outcomes[0].id}}, {1, {f[1].outcomes[0].id}}, {1, {f[2].outcomes[2].id}}};
}

QStringList List(const Legs &legs, const char *mm, const char *ms)
{
    return BetList(legs, QString::fromLatin1(mm), QString::fromLatin1(ms));
}

// legCount correct-score legs on open fixtures, each with the first picks of its market
// ("Any Other Score" left out).
Legs CorrectScoreLegs(BettingStore &s, int legCount, int picks)
{
    // Stops adding once legCount legs exist but keeps looping; returns fewer legs when too few
    // fixtures qualify.
    Legs legs;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &l : s.Leagues())
        for (const auto &f : s.Fixtures(l.id)) {
            // Fixtures without a correct-score market (id 0), accumulator-only fixtures and
            // fixtures that have already kicked off are skipped.
            if (legs.size() == legCount || !f.csEventId || f.minAccumulator != 1
                || f.kickOff <= now)
                continue;
            LegPick leg {3, {}};
            // Up to picks ids are taken in market order, skipping AnyOtherScoreId; a market with
            // fewer scores gives a shorter leg.
            for (const auto &o : s.MarketOutcomes(Market::CorrectScore, f.csEventId))
                if (o.id != AnyOtherScoreId && leg.ids.size() < picks)
                    leg.ids << o.id;
            legs << leg;
        }
    return legs;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceRefusal,
    ::testing::Values(
        RefusedBet {"UnknownOutcome", "1",
                    [](const Fx &f, BettingStore &) {
                        Legs legs = Three(f);
                        // 4242 is used as an id that names no outcome in the demo data.
                        legs[1].ids = {4242};
                        return List(legs, "3;10.00", "10.00");
                    }},
        RefusedBet {"OutcomeOfAnotherBetType", "1",
                    [](const Fx &f, BettingStore &) {
                        Legs legs = Three(f);
                        // A match-result outcome sent under bet type 3 must be refused even though
                        // the id exists.
                        legs[1].betType = 3;
                        return List(legs, "3;10.00", "10.00");
                    }},
        RefusedBet {"AnyOtherScoreNamesNoMatch", "1",
                    [](const Fx &f, BettingStore &) {
                        Legs legs = Three(f);
                        // The catch-all correct-score row may not be picked, even under its own
                        // bet type.
                        legs[1] = {3, {AnyOtherScoreId}};
                        return List(legs, "3;10.00", "10.00");
                    }},
        RefusedBet {
            "FixtureTwice", "1",
            [](const Fx &f, BettingStore &s) {
                Legs legs = Three(f);
                // the fixture's correct score beside its match result
                legs[2] = {3, {s.MarketOutcomes(Market::CorrectScore, f[0].csEventId).first().id}};
                return List(legs, "3;10.00", "10.00");
            }},
        RefusedBet {"AccumulatorOnlyFixtureTooFewLegs", "1",
                    [](const Fx &f, BettingStore &s) {
                        // Finds an Italian fixture needing three legs and offers it on a two-leg
                        // coupon.
                        int league = 0;
                        for (const auto &l : s.Leagues())
                            if (l.name == QLatin1String("Italian Serie A"))
                                league = l.id;
                        int id = 0;
                        for (const auto &x : s.Fixtures(league))
                            if (x.minAccumulator == 3)
                                id = x.outcomes[0].id;
                        return List({{1, {f[0].outcomes[0].id}}, {1, {id}}}, "2;10.00", "10.00");
                    }},
        RefusedBet {"FixtureAlreadyStarted", "1",
                    [](const Fx &f, BettingStore &s) {
                        BettingStore::Fixture old;
                        old.leagueId = f[0].leagueId;
                        old.home = QStringLiteral("Early");
                        old.away = QStringLiteral("Birds");
                        // Ten minutes in the past; the lambda reads the new outcome id from old
                        // after AddFixture.
                        old.kickOff = QDateTime::currentDateTimeUtc().addSecs(-600);
                        s.AddFixture(old, {{1, 1}, {2, 1}, {3, 1}});
                        Legs legs = Three(f);
                        legs[0].ids = {old.outcomes[0].id};
                        return List(legs, "3;10.00", "10.00");
                    }},
        RefusedBet {
            "StakeOverTheLimit", "2",
            [](const Fx &f, BettingStore &) { return List(Three(f), "3;2000.01", "2000.01"); }},
        RefusedBet {"StakeUnderTheMinimum", "2",
                    [](const Fx &f, BettingStore &) { return List(Three(f), "3;0.99", "0.99"); }},
        RefusedBet {"NoStake", "2",
                    [](const Fx &f, BettingStore &) { return List(Three(f), "3;0.00", "0.00"); }},
        RefusedBet {"EmptyStakeEntry", "2",
                    [](const Fx &f, BettingStore &) { return List(Three(f), "0;0.00", "0.00"); }},
        RefusedBet {
            "CorrectScoreStakeOverItsOwnLimit", "2",
            [](const Fx &f, BettingStore &s) {
                // A correct-score leg makes 600.00 too much, although it is below the 2000.01 that
                // StakeOverTheLimit needs to be refused.
                Legs legs = Three(f);
                legs[0] = {3, {s.MarketOutcomes(Market::CorrectScore, f[0].csEventId).first().id}};
                return List(legs, "3;600.00", "600.00");
            }},
        RefusedBet {"TotalDoesNotMatchTheStakes", "3",
                    [](const Fx &f, BettingStore &) { return List(Three(f), "3;10.00", "12.00"); }},
        RefusedBet {"StakeSizeAboveTheLegCount", "3",
                    [](const Fx &f, BettingStore &) { return List(Three(f), "4;10.00", "10.00"); }},
        RefusedBet {"ElevenLegs", "3",
                    [](const Fx &f, BettingStore &) {
                        // Eleven copies of one leg; one more than the ten-leg coupons that
                        // CorrectScoreLegs builds for the overflow cases.
                        Legs legs;
                        for (int i = 0; i < 11; ++i)
                            legs << Three(f).first();
                        return List(legs, "11;10.00", "10.00");
                    }},
        RefusedBet {"NotACouponBet", "3",
                    [](const Fx &f, BettingStore &) {
                        QStringList list = List(Three(f), "3;10.00", "10.00");
                        // Only the coupon BET_TYPE line changes; the legs stay valid.
                        list[0] = QStringLiteral("BET_TYPE=12");
                        return list;
                    }},
        // 16 picks on each of 10 legs: 16^10 lines of 10 at 167772.16 wrap a 64-bit cent
        // count to 0, so MS=1.60 would agree with the singles alone
        RefusedBet {"SixteenPicksOnTenLegs", "3",
                    [](const Fx &, BettingStore &s) {
                        // Singles: 16 × 10 picks = 160 lines at 0.01, which is 1.60.
                        return List(CorrectScoreLegs(s, 10, 16), "1;0.01 10;167772.16", "1.60");
                    }},
        // 10 picks on 10 legs: 10^10 lines of 10, past the coupon's 32-bit line count
        RefusedBet {"MoreLinesThanACouponCounts", "3",
                    [](const Fx &, BettingStore &s) {
                        return List(CorrectScoreLegs(s, 10, 10), "10;0.01", "100000000.00");
                    }},
        // 9^10 = 3486784401 lines fit the count, but at 999999999.99 each the cents do not
        // fit 64 bits
        RefusedBet {"StakeTimesLinesPastAnyAmount", "2",
                    [](const Fx &, BettingStore &s) {
                        // MS is irrelevant here: the stake check fails first and gives code 2, not
                        // the total's 3.
                        return List(CorrectScoreLegs(s, 10, 9), "10;999999999.99", "1.00");
                    }},
        RefusedBet {"TotalOneCentShort", "3",
                    [](const Fx &f, BettingStore &) {
                        Legs legs = Three(f);
                        // A second pick on leg 0 makes two trebles: 2 × 0.35 = 0.70, so 0.69 is
                        // one cent short.
                        legs[0].ids << f[0].outcomes[1].id; // two lines of three
                        return List(legs, "3;0.35", "0.69");
                    }},
        RefusedBet {"LegWithoutIds", "3",
                    [](const Fx &f, BettingStore &) {
                        QStringList list = List(Three(f), "3;10.00", "10.00");
                        // Leg 2 loses its OBJID line while MC still says three legs.
                        list.removeIf([](const QString &l) { return l.startsWith("OBJID_2="); });
                        return list;
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BettingServerTest, APlaceWithAReplayedTokenOrInPlainTextStoresNothing)
{
    TerminalSide t;
    Logon(t);
    const QStringList bet
        = BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00"));
    // Saved before the first place, which replaces it.
    const QString used = t.SequenceToken;
    ASSERT_EQ(Place(t, bet).Values("ERROR"), "0");
    EXPECT_EQ(Store().StoredBetCount(), 1);

    // The replayed token gives STATUS 4 and an error, and the store keeps its one bet.
    const TStringList replay = Place(t, bet, used);
    EXPECT_EQ(replay.Values("STATUS"), "4");
    EXPECT_NE(replay.Values("ERROR"), "0");
    EXPECT_FALSE(replay.Values("ERRMSG").isEmpty());
    EXPECT_EQ(Store().StoredBetCount(), 1);

    // the list must come enciphered
    const RawReply raw
        = Exchange(port, "POST",
                   Target(ProcKey::KPXPLACE,
                          QStringLiteral("DATA2=%1&DATA1=%2").arg(t.SequenceToken, t.Cookie())),
                   bet.join(QStringLiteral("\r\n")).toUtf8());
    const TStringList plain = t.Read(raw, true);
    EXPECT_EQ(plain.Values("ERROR"), "3");
    EXPECT_EQ(Store().StoredBetCount(), 1);
}

TEST_F(BettingServerTest, ConfirmationTaxesEachStakeLineAtTheStoredRate)
{
    const struct
    {
        const char *name;
        const char *adminRate; // through the admin switch, else through the store
        double storeRate;
        const char *tax, *stakeAfterTax;
    } cases[] = {
        {"no tax on a new database", nullptr, -1.0, "0.00", "10.00"},
        {"admin switch", "0.05", 0, "0.50", "9.50"},
        {"store", nullptr, 0.125, "1.25", "8.75"},
    };
    TerminalSide t;
    Logon(t);
    int placed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A rate set in one case stays for the next, which is why the store case comes last.
        if (c.adminRate)
            ASSERT_EQ(Exchange(port, "GET", QByteArray("/__admin/tax?rate=") + c.adminRate).status,
                      200);
        else if (c.storeRate >= 0)
            Store().SetTaxRate(c.storeRate);
        const TStringList reply = Place(
            t, BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00")));
        ASSERT_EQ(reply.Values("ERROR"), "0");
        // Before confirmation the placed count still equals the confirmations of earlier cases.
        EXPECT_EQ(Store().PlacedBetCount(), placed);
        // Local time, since the DATE fields are compared as local time; one second of slack on
        // each side.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const TStringList confirm = Confirm(t, reply.Values("BETID"), t.SequenceToken);
        ASSERT_EQ(confirm.Values("STATUS"), "0");
        ASSERT_EQ(confirm.Values("ERRCODE"), "0") << confirm.Values("ERRMSG").toStdString();
        EXPECT_EQ(Store().PlacedBetCount(), ++placed);
        EXPECT_GT(confirm.Values("TRANSNUM").toInt(), 0);
        const QDateTime at(
            QDate(confirm.Values("DATEYEAR").toInt(), confirm.Values("DATEMONTH").toInt(),
                  confirm.Values("DATEDAY").toInt()),
            QTime(confirm.Values("DATEHOUR").toInt(), confirm.Values("DATEMIN").toInt(),
                  confirm.Values("DATESEC").toInt()));
        EXPECT_TRUE(at >= before && at <= QDateTime::currentDateTime().addSecs(1))
            << at.toString().toStdString();
        EXPECT_EQ(confirm.Values("TotalStake"), "10.00");
        EXPECT_EQ(confirm.Values("TAX"), QLatin1String(c.tax));
        // The keys end in 3, the size of this bet's only MM entry "3;10.00".
        EXPECT_EQ(confirm.Values("MTAX_3"), QLatin1String(c.tax));
        EXPECT_EQ(confirm.Values("MSTAKE_3"), QLatin1String(c.stakeAfterTax));
        EXPECT_TRUE(confirm.Values("DATA2").isEmpty()) << "the confirmation is not sequenced";
    }
    // Rates that are not numbers or are above 1 are refused with 400 and leave the stored 0.125 in
    // place.
    EXPECT_EQ(Exchange(port, "GET", "/__admin/tax?rate=abc").status, 400);
    EXPECT_EQ(Exchange(port, "GET", "/__admin/tax?rate=1.5").status, 400);
    EXPECT_DOUBLE_EQ(Store().TaxRate(), 0.125);
}

TEST_F(BettingServerTest, ABetIsConfirmedOnceAndOnlyByItsTerminalWithItsCurrentToken)
{
    TerminalSide t, other;
    Logon(t);
    Logon(other);
    const TStringList placed
        = Place(t, BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00")));
    const QString betId = placed.Values("BETID");
    ASSERT_FALSE(betId.isEmpty());

    const struct
    {
        const char *name;
        TerminalSide *terminal;
        QString bet;
        QString token;
        const char *errcode;
    } refused[] = {
        {"unknown bet", &t, QStringLiteral("999999"), t.SequenceToken, "-1"},
        {"not a number", &t, QStringLiteral("x"), t.SequenceToken, "-1"},
        {"another terminal", &other, betId, other.SequenceToken, "-2"},
        {"wrong token", &t, betId, QStringLiteral("12345"), "-4"},
        {"no token", &t, betId, QString(), "-4"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        const TStringList reply = Confirm(*r.terminal, r.bet, r.token);
        EXPECT_EQ(reply.Values("STATUS"), "0");
        EXPECT_EQ(reply.Values("ERRCODE"), QLatin1String(r.errcode));
        EXPECT_FALSE(reply.Values("ERRMSG").isEmpty());
        EXPECT_TRUE(reply.Values("TRANSNUM").isEmpty());
    }
    // No refused attempt may confirm the bet.
    EXPECT_EQ(Store().PlacedBetCount(), 0);

    const TStringList first = Confirm(t, betId, t.SequenceToken);
    ASSERT_EQ(first.Values("ERRCODE"), "0");
    const TStringList again = Confirm(t, betId, t.SequenceToken);
    EXPECT_EQ(again.Values("ERRCODE"), "-3");
    EXPECT_FALSE(again.Values("ERRMSG").isEmpty());
    EXPECT_EQ(Store().PlacedBetCount(), 1);
    // The stored transaction number is the TRANSNUM sent in the first confirmation.
    EXPECT_EQ(Store().FindBet(betId.toInt())->transNumber, first.Values("TRANSNUM").toInt());

    // the token was checked, not used: the next sequenced request still takes it
    const TStringList next = t.Read(
        Exchange(port, "GET",
                 Target(ProcKey::KPXTERMPARAMS,
                        QStringLiteral("DATA1=%1&DATA2=%2").arg(t.Cookie(), t.SequenceToken))),
        false);
    EXPECT_EQ(next.Values("STATUS"), "0");
}

TEST_F(BettingServerTest, AnSmsReceiptIsRecordedForAPlacedBetOfThisTerminal)
{
    TerminalSide t, other;
    Logon(t);
    Logon(other);
    const QString betId = PlaceAndConfirm(t);
    const QString receipt = Store().FindBet(betId.toInt())->receipt;
    // Placed but never confirmed, to be refused below.
    const TStringList unconfirmed
        = Place(t, BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00")));

    const struct
    {
        const char *name;
        TerminalSide *terminal;
        QString bet, mobile;
    } refused[] = {
        {"unknown bet", &t, QStringLiteral("424242"), QStringLiteral("353871234567")},
        {"unconfirmed bet", &t, unconfirmed.Values("BETID"), QStringLiteral("353871234567")},
        {"another terminal's bet", &other, betId, QStringLiteral("353871234567")},
        {"six digits", &t, betId, QStringLiteral("353871")},
        {"sixteen digits", &t, betId, QStringLiteral("3538712345678901")},
        {"not only digits", &t, betId, QStringLiteral("35387.123456")},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        // not sent: STATUS 0 with the reason in ERRMSG
        const TStringList reply = Sms(*r.terminal, r.bet, r.mobile);
        EXPECT_EQ(reply.Values("STATUS"), "0");
        EXPECT_TRUE(reply.Values("ERRMSG").startsWith("No SMS sent: "))
            << reply.Values("ERRMSG").toStdString();
    }
    // No refusal may record a receipt.
    EXPECT_TRUE(Store().SmsReceipts().isEmpty());

    for (const char *mobile : {"3538712", "353871234567890"}) {
        // sent: a positive STATUS
        const TStringList reply = Sms(t, betId, QString::fromLatin1(mobile));
        EXPECT_EQ(reply.Values("STATUS"), "1") << reply.Values("ERRMSG").toStdString();
    }
    // Receipts are listed in the order sent, so sent[0] is the seven-digit number.
    const auto sent = Store().SmsReceipts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].betId, betId.toInt());
    EXPECT_EQ(sent[0].telephone, "3538712");
    // The text must carry the receipt number, the total 10.00 and "name @ odds" for every leg.
    EXPECT_TRUE(sent[0].text.contains(receipt)) << sent[0].text.toStdString();
    EXPECT_TRUE(sent[0].text.contains(QLatin1String("10.00")));
    for (const auto &leg : Store().BetLegs(betId.toInt()))
        EXPECT_TRUE(sent[0].text.contains(leg.outcomeName + QStringLiteral(" @ ") + leg.oddsText));
}

TEST_F(BettingServerTest, TheBettingPagesAreServed)
{
    for (const char *page : {"/start.html", "/betting.html", "/acpayout.html", "/ledger.html"}) {
        SCOPED_TRACE(page);
        const RawReply raw = Exchange(port, "GET", page);
        EXPECT_EQ(raw.status, 200);
        EXPECT_TRUE(raw.Header("Content-Type").startsWith("text/html"));
        EXPECT_TRUE(raw.body.contains("<html"));
        // The {BASE} placeholder is replaced by the server's base URL.
        EXPECT_FALSE(raw.body.contains("{BASE}"));
        EXPECT_TRUE(raw.body.contains(server->BaseUrl().toUtf8()));
        // the pages' shared style sheet is filled in
        EXPECT_FALSE(raw.body.contains("{STYLE}"));
        EXPECT_TRUE(raw.body.contains("font-family:"));
    }
}

TEST_F(BettingServerTest, FaultAndEncipherSwitchesApplyToTheBettingProcedures)
{
    // Only the league list is switched to enciphered replies.
    server->SetEncipherReplies(QString::fromLatin1(ProcKey::KPXLEAGUEURL), true);
    const RawReply raw = Exchange(port, "GET", Target(ProcKey::KPXLEAGUEURL, QString()));
    // The enciphered reply comes with a Set-Cookie beginning "DATA0=", and the shared terminal can
    // still read its rows.
    EXPECT_TRUE(raw.Header("Set-Cookie").startsWith("DATA0="));
    EXPECT_GT(terminal.Read(raw, false).Values("ITEM_COUNT").toInt(), 1);

    TerminalSide t;
    Logon(t);
    ServerFault fault;
    fault.kind = ServerFault::HttpError;
    fault.httpStatus = 503;
    // Every place request now gets HTTP 503 until ClearFaults.
    server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), fault);
    const QStringList bet
        = BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00"));
    int count = 0;
    const RawReply refused = Exchange(
        port, "POST",
        Target(ProcKey::KPXPLACE,
               QStringLiteral("DATA0=1&DATA2=%1&DATA1=%2").arg(t.SequenceToken, t.Cookie())),
        t.Procs.Encipher(bet.join(QStringLiteral("\r\n")).toUtf8(), count));
    EXPECT_EQ(refused.status, 503);
    // The fault stops the request before any bet is stored.
    EXPECT_EQ(Store().StoredBetCount(), 0);
    // With the fault cleared, the same token must still be accepted.
    server->ClearFaults();
    EXPECT_EQ(Place(t, bet).Values("ERROR"), "0") << "the token was not used by the refusal";
}

TEST(BettingStoreUpgrade, AnOlderFileKeepsTheOrderOfALegsPicks)
{
    // picks stored before their order had a column of its own: only the row ids knew it
    TestEnv env;
    // A file of its own under the test root, apart from the server's database.
    const QString path = env.Root() + QStringLiteral("/older-legs.db");
    int betId = 0;
    {
        ServerStore store(path, StakoraServer::TestOptions().store);
        ASSERT_TRUE(store.IsOpen()) << store.ErrorString().toStdString();
        QString receipt;
        // Three picks on one leg, sent as Away, Home, Draw; sorting by outcome id would put Home
        // (100007) first.
        const QList<BettingStore::Leg> legs {
            {1, 1, 30001, 100009, QStringLiteral("Away"), QStringLiteral("A - B"), "4.00"},
            {1, 1, 30001, 100007, QStringLiteral("Home"), QStringLiteral("A - B"), "2.00"},
            {1, 1, 30001, 100008, QStringLiteral("Draw"), QStringLiteral("A - B"), "3.00"}};
        // StoreBet fills betId and receipt.
        BettingStore(store).StoreBet(1, 300, QStringLiteral("3;1.00"), {{1, 100, 3}}, legs, betId,
                                     receipt);
        QSqlQuery q(store.Database());
        // Dropping pick_no leaves the file as it was before picks had an order column.
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE bet_legs DROP COLUMN pick_no")))
            << q.lastError().text().toStdString();
    }
    // Reopening must keep the order in which the rows were written, not sort the picks by outcome
    // id.
    ServerStore reopened(path, StakoraServer::TestOptions().store);
    ASSERT_TRUE(reopened.IsOpen()) << reopened.ErrorString().toStdString();
    QStringList names;
    for (const BettingStore::Leg &l : BettingStore(reopened).BetLegs(betId))
        names << l.outcomeName;
    EXPECT_EQ(
        names,
        QStringList({QStringLiteral("Away"), QStringLiteral("Home"), QStringLiteral("Draw")}));
}

TEST_F(BettingServerTest, BetsSurviveARestartAndOlderDatabasesGainTheCatalogue)
{
    TerminalSide t;
    Logon(t);
    const TStringList placed
        = Place(t, BetList(ThreeMatchLegs(), QStringLiteral("3;10.00"), QStringLiteral("10.00")));
    ASSERT_EQ(placed.Values("ERROR"), "0");
    // The same path as in SetUp, so the new server opens the file with the stored bet.
    const QString path = TestDatabase(env.Root());
    // The old server is destroyed before a new one opens the same file and listens again.
    server.reset();
    server = std::make_unique<StakoraServer>(path, StakoraServer::TestOptions());
    port = server->Listen();
    ASSERT_NE(port, 0);
    // The bet stored before the restart can still be confirmed with the token t got from its place
    // reply.
    EXPECT_EQ(Confirm(t, placed.Values("BETID"), t.SequenceToken).Values("ERRCODE"), "0");
    EXPECT_EQ(Store().PlacedBetCount(), 1);

    // a database made before the betting tables existed
    const QString older = env.Root() + QStringLiteral("/older.db");
    {
        ServerStore store(older, StakoraServer::TestOptions().store);
        ASSERT_TRUE(store.IsOpen());
        QSqlQuery q(store.Database());
        // Every betting table is dropped, from receipts down to leagues, leaving a file made
        // before they existed.
        for (const char *table : {"sms_receipts", "bet_stakes", "bet_legs", "bets", "outcomes",
                                  "special_events", "fixtures", "leagues"})
            ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE ") + QLatin1String(table)));
    }
    ServerStore reopened(older, StakoraServer::TestOptions().store);
    ASSERT_TRUE(reopened.IsOpen()) << reopened.ErrorString().toStdString();
    BettingStore betting(reopened);
    // On reopening, the catalogue is created again with at least eight leagues and no bets.
    EXPECT_GE(betting.Leagues().size(), 8);
    EXPECT_EQ(betting.StoredBetCount(), 0);
}

} // namespace
