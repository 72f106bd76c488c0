#include "BettingStore.h"
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

class BettingServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<StakoraServer>(env.Root() + QStringLiteral("/server.db"));
        ASSERT_TRUE(server->IsReady()) << server->ErrorString().toStdString();
        port = server->Listen();
        ASSERT_NE(port, 0);
    }

    BettingStore Store() { return BettingStore(server->Store()); }

    static QByteArray Target(const char *key, const QString &query)
    {
        return ('/' + PageName(QLatin1String(key))
                + (query.isEmpty() ? QString() : QLatin1Char('?') + query))
            .toUtf8();
    }

    TStringList Get(const char *key, const QString &query = QString())
    {
        const RawReply raw = Exchange(port, "GET", Target(key, query));
        EXPECT_EQ(raw.status, 200) << key;
        return terminal.Read(raw, false);
    }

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
        const int n = list.Values("ITEM_COUNT").toInt();
        for (int i = 1; i <= n; ++i)
            if (list.Values(QStringLiteral("LIGANAME_%1").arg(i)) == name)
                return list.Values(QStringLiteral("LIGANUM_%1").arg(i)).toInt();
        return 0;
    }

    int LeagueId(const QString &name) { return LeagueId(Get(ProcKey::KPXLEAGUEURL), name); }

    static QString V(const TStringList &list, const QString &name, int i, int j = 0)
    {
        return list.Values(j ? QStringLiteral("%1_%2_%3").arg(name).arg(i).arg(j)
                             : QStringLiteral("%1_%2").arg(name).arg(i));
    }

    TestEnv env;
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
    TerminalSide terminal;
};

// The three notations of one price agree with each other.
void ExpectConsistentOdds(const QString &decimal, const QString &uk, const QString &us)
{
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
    if (ratio >= 1.0)
        EXPECT_NEAR(line, 100.0 * ratio, 0.5) << uk.toStdString() << " " << us.toStdString();
    else
        EXPECT_NEAR(line, -100.0 / ratio, 0.5) << uk.toStdString() << " " << us.toStdString();
}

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
    for (const auto &c : cases)
        EXPECT_NEAR(KickOffValue(c.local), c.value, 1e-9);
}

TEST_F(BettingServerTest, LeagueListOffersTheFilterLeagueAndEveryKindOfLeague)
{
    const TStringList list = Get(ProcKey::KPXLEAGUEURL);
    ASSERT_EQ(list.Values("STATUS"), "0");
    const int n = list.Values("ITEM_COUNT").toInt();
    ASSERT_GE(n, 8);
    QSet<int> betTypes;
    bool filter = false;
    int matchFixtures = 0, filterCount = -1;
    for (int i = 1; i <= n; ++i) {
        const int id = V(list, "LIGANUM", i).toInt();
        const int type = V(list, "BETTYPE", i).toInt();
        const int count = V(list, "FIXNUM", i).toInt();
        EXPECT_FALSE(V(list, "LIGANAME", i).isEmpty());
        EXPECT_TRUE(type == 1 || type == 2 || type == 4) << type;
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
    EXPECT_EQ(betTypes, (QSet<int> {1, 2, 4}));
    EXPECT_EQ(V(list, "FIXNUM", 0), QString()); // numbered from 1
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
            for (const char *key : {"CS_EVID", "HF_EVID", "FIXID", "KICKOFF", "KICKOFFVAL",
                                    "LIGANAME", "FIXNAME", "COMPCOUNT", "MIN_ACC", "CATNUM"})
                EXPECT_FALSE(V(list, QLatin1String(key), i).isEmpty()) << key << " " << i;
            EXPECT_EQ(V(list, "LIGANAME", i), QLatin1String(c.league));
            EXPECT_EQ(V(list, "CATNUM", i).toInt(), league);
            EXPECT_EQ(V(list, "COMPCOUNT", i).toInt(), c.outcomes);
            EXPECT_GE(V(list, "MIN_ACC", i).toInt(), 1);
            const QString home = V(list, "RES", i, 1);
            const QString away = V(list, "RES", i, c.outcomes);
            EXPECT_FALSE(home.isEmpty());
            EXPECT_FALSE(away.isEmpty());
            EXPECT_EQ(V(list, "FIXNAME", i), home + QStringLiteral(" v ") + away);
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
            const double days = QDate(1899, 12, 30).daysTo(text.date())
                + text.time().msecsSinceStartOfDay() / 86400000.0;
            EXPECT_NEAR(value + 2.0, days, 1e-5);
            EXPECT_GE(value, previous) << "kick-off order";
            previous = value;
        }
    }
}

TEST_F(BettingServerTest, ALeagueOfMoreThan500FixturesIsSentWhole)
{
    const TStringList list = Fixtures(LeagueId(QStringLiteral("Amateur Sunday League")));
    ASSERT_EQ(list.Values("ITEM_COUNT"), "520");
    EXPECT_FALSE(V(list, "ODDSUS", 520, 3).isEmpty());
    EXPECT_TRUE(V(list, "FIXID", 521).isEmpty());
    QSet<QString> ids;
    for (int i = 1; i <= 520; ++i)
        ids.insert(V(list, "FIXID", i));
    EXPECT_EQ(ids.size(), 520);
}

TEST_F(BettingServerTest, TheFilterLeagueSelectsByFirstLetterAndHoursAhead)
{
    BettingStore store = Store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int zeta = store.AddLeague(QStringLiteral("Zeta League"), 1);
    const int oe = store.AddLeague(QStringLiteral("Ödeby Liga"), 4);
    const int outright = store.AddLeague(QStringLiteral("Zeta Outrights"), 2);
    store.AddSpecialEvent(outright, QStringLiteral("Zeta Winner"), now.addSecs(3600),
                          {{QStringLiteral("Anyone"), {2, 1}}});
    auto add = [&](int league, const char *home, qint64 minutes) {
        BettingStore::Fixture f;
        f.leagueId = league;
        f.home = QString::fromUtf8(home);
        f.away = QStringLiteral("Visitors");
        f.kickOff = now.addSecs(minutes * 60);
        store.AddFixture(f, {{1, 1}, {9, 4}, {5, 2}});
    };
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
        EXPECT_LE(days, KickOffValue(now.addSecs(3600 + 60)));
        EXPECT_GE(days, KickOffValue(now.addSecs(-60)));
        leagues.insert(V(any, "LIGANAME", i));
    }
    EXPECT_FALSE(leagues.contains(QStringLiteral("Zeta Outrights")));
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
        EXPECT_GT(V(events, "KICKOFFVAL", i).toDouble(), 40000.0);
        if (V(events, "FIXNAME", i) == QLatin1String("Premier League Winner"))
            winner = V(events, "FIXID", i).toInt();
    }
    ASSERT_NE(winner, 0);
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
    for (int i = 1; i <= list.Values("ITEM_COUNT").toInt(); ++i)
        if (!row && V(list, "CS_EVID", i) != "0" && V(list, "HF_EVID", i) != "0")
            row = i;
    ASSERT_NE(row, 0);
    const QString home = V(list, "RES", row, 1), away = V(list, "RES", row, 3);
    const QString cat = V(list, "CATNUM", row);

    const TStringList cs = Get(ProcKey::KPXCSURL,
                               QStringLiteral("Cat=%1&EVID=%2").arg(cat, V(list, "CS_EVID", row)));
    ASSERT_EQ(cs.Values("STATUS"), "0");
    const int n = cs.Values("ITEM_COUNT").toInt();
    ASSERT_GT(n, 10);
    static const QRegularExpression score(QStringLiteral("^(.+) (\\d)-(\\d)$"));
    int homeRows = 0, drawRows = 0, awayRows = 0;
    for (int i = 1; i < n; ++i) {
        const auto m = score.match(V(cs, "RES", i));
        ASSERT_TRUE(m.hasMatch()) << V(cs, "RES", i).toStdString();
        const QString who = m.captured(1);
        if (who == QLatin1String("Draw")) {
            EXPECT_EQ(m.captured(2), m.captured(3));
            ++drawRows;
        } else {
            EXPECT_TRUE(who == home || who == away) << who.toStdString();
            EXPECT_GT(m.captured(2).toInt(), m.captured(3).toInt()) << "the winner's goals first";
            ++(who == home ? homeRows : awayRows);
        }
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
    EXPECT_EQ(Get(ProcKey::KPXCSURL, QStringLiteral("Cat=1&EVID=0")).Values("ITEM_COUNT"), "0");
}

} // namespace
