/*
 * Drives the money side of the in-process server the way a terminal does: bets placed and
 * confirmed, fixtures settled through admin paths, winnings looked up and paid, client accounts
 * opened, deposits confirmed, and account payouts effected. MoneyServerTest logs one TerminalSide
 * on in SetUp. SecurePost enciphers each sequenced post, and Accept takes the next DATA2 token
 * from each reply, so sequenced calls must run in order on that terminal. Amounts are compared as
 * the decimal strings in the replies, while balances are read in cents straight from MoneyStore.
 * AccountPayoutTest adds a funded client account and helpers for each step of a payout request.
 */
#include "BettingStore.h"
#include "MoneyStore.h"
#include "ServerTestClient.h"
#include "StakoraServer.h"
#include "TestEnv.h"
#include "config/ProcedureKeys.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// Money at the counter against the in-process server: results and winnings, their payout,
// client accounts, deposits and account payouts, through the requests the terminal sends.

namespace {

// One line of a bet slip: its bet type and the outcome ids picked. Several ids make several picks
// on one event.
struct Leg
{
    int betType;
    QList<int> ids;
};

// Builds the slip in the order the server reads it: a header, one numbered BET_TYPE per leg, MC as
// the number of legs, MM and MS as given, then per leg its ids joined by ';' and an M line. For
// example, legs {1,{7}} and {1,{8,9}} give MC=2, OBJID_1=7 and OBJID_2=8;9. The cases pass MS as
// the total of all stakes, so two singles and a double at 1.00 each give 3.00.
QStringList BetList(const QList<Leg> &legs, const QString &mm, const QString &ms)
{
    QStringList list {QStringLiteral("BET_TYPE=35000")};
    for (int i = 0; i < legs.size(); ++i)
        list << QStringLiteral("BET_TYPE_%1=%2").arg(i + 1).arg(legs[i].betType);
    list << QStringLiteral("LC=35000") << QStringLiteral("CT=35000")
         << QStringLiteral("MC=%1").arg(legs.size()) << QStringLiteral("MM=") + mm
         << QStringLiteral("MS=") + ms;
    for (int i = 0; i < legs.size(); ++i) {
        QStringList ids;
        for (int id : legs[i].ids)
            ids << QString::number(id);
        list << QStringLiteral("OBJID_%1=").arg(i + 1) + ids.join(QLatin1Char(';'))
             << QStringLiteral("M%1=%1;0.00;1").arg(i + 1);
    }
    return list;
}

// Percent-encodes a value so that '&', '+' or '@' inside it cannot split the query or turn into a
// blank.
QString Enc(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

class MoneyServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts with a logged-on terminal t, so it holds a session cookie and a
        // current sequence token.
        server = std::make_unique<StakoraServer>(TestDatabase(env.Root()), StakoraServer::TestOptions());
        ASSERT_TRUE(server->IsReady()) << server->ErrorString().toStdString();
        port = server->Listen();
        ASSERT_NE(port, 0);
        Logon(t);
    }

    // Each call wraps the server's store anew. Nothing is cached between calls.
    BettingStore Betting() { return BettingStore(server->Store()); }
    MoneyStore Money() { return MoneyStore(server->Store()); }

    // The page name is looked up from the procedure key. With an empty query no '?' is added.
    static QByteArray Target(const char *key, const QString &query)
    {
        return ('/' + PageName(QLatin1String(key))
                + (query.isEmpty() ? QString() : QLatin1Char('?') + query))
            .toUtf8();
    }

    void Logon(TerminalSide &side)
    {
        int count = 0;
        const QByteArray body
            = side.LogonBody(QStringLiteral("demo"), QStringLiteral("demo"), count,
                             ServerTime(port));
        const RawReply raw = Exchange(
            port, "POST", Target(ProcKey::KPXLOGIN, QStringLiteral("DATA0=%1").arg(count)), body);
        const TStringList list = side.Read(raw, true);
        // When these fatal assertions fail inside SetUp, the test body does not run.
        ASSERT_EQ(list.Values("STATUS"), "0");
        ASSERT_TRUE(side.Accept(list, true));
    }

    // An enciphered, sequenced post as the terminal's SetSecurePostRequest sends it.
    TStringList SecurePost(const char *key, const QString &text)
    {
        int count = 0;
        // Encipher reports through count the value that goes out as DATA0. DATA2 carries the
        // terminal's current sequence token and DATA1 its cookie.
        const QByteArray cipher = t.Procs.Encipher(text.toUtf8(), count);
        const RawReply raw = Exchange(
            port, "POST",
            Target(key, QStringLiteral("DATA0=%1&DATA2=%2&DATA1=%3")
                            .arg(count)
                            .arg(t.SequenceToken, t.Cookie())),
            cipher);
        EXPECT_EQ(raw.status, 200);
        TStringList list = t.Read(raw, true);
        // Accept with false must find the next DATA2 in the reply and store it as the token for
        // the following sequenced request, which ties every later call to this one.
        EXPECT_TRUE(t.Accept(list, false)) << key << " must carry the next DATA2";
        return list;
    }

    // A plain GET with the session cookie (SetGetRequest / SetQueryRequest unsequenced).
    TStringList Get(const char *key, const QString &data)
    {
        const RawReply raw = Exchange(
            port, "GET",
            Target(key, QStringLiteral("DATA1=") + t.Cookie()
                            + (data.isEmpty() ? QString() : QLatin1Char('&') + data)));
        EXPECT_EQ(raw.status, 200);
        // Unlike SecurePost, this neither checks nor advances the sequence token.
        return t.Read(raw, false);
    }

    TStringList Confirm(const QString &betId)
    {
        // Sends the current token as DATA4 without moving it on, so a confirm does not use up the
        // token the next SecurePost needs.
        return Get(ProcKey::KPXUBPLACE,
                   QStringLiteral("Data3=%1&DATA4=%2").arg(betId, t.SequenceToken));
    }

    // A bet placed and confirmed; its receipt number.
    QString Bet(const QList<Leg> &legs, const QString &mm, const QString &ms)
    {
        const TStringList placed
            = SecurePost(ProcKey::KPXPLACE, BetList(legs, mm, ms).join(QStringLiteral("\r\n")));
        // A placed bet must report ERROR 0, and its confirmation ERRCODE 0. Only the receipt
        // number is returned, which is what GetWin and InsPay look up.
        EXPECT_EQ(placed.Values("ERROR"), "0") << placed.Values("ERRMSG").toStdString();
        const TStringList confirmed = Confirm(placed.Values("BETID"));
        EXPECT_EQ(confirmed.Values("ERRCODE"), "0") << confirmed.Values("ERRMSG").toStdString();
        return placed.Values("RECEIPT");
    }

    TStringList GetWin(const QString &receipt)
    {
        return SecurePost(ProcKey::KPXGETWIN, QStringLiteral("RECEIPT=") + receipt);
    }
    TStringList InsPay(const QString &receipt)
    {
        return SecurePost(ProcKey::KPXINSPAY, QStringLiteral("RECEIPTID=") + receipt);
    }

    RawReply Admin(const QString &pathAndQuery)
    {
        return Exchange(port, "GET", pathAndQuery.toUtf8());
    }

    static QString Line(const RawReply &raw, const QString &name)
    {
        TStringList list;
        // Admin replies are plain name=value lines, so they are parsed without deciphering.
        list.SetText(QString::fromUtf8(raw.body));
        return list.Values(name);
    }

    qint64 Balance(const QString &accountId)
    {
        // The lookup result is dereferenced unchecked, so callers pass only account ids known to
        // exist.
        return Money().FindAccount(accountId)->balanceCents;
    }

    // A match fixture of tomorrow with correct-score and half-time/full-time markets.
    BettingStore::Fixture AddFixture(const QString &home, const QString &away,
                                     const QList<QPair<int, int>> &prices)
    {
        // A league id of 0 means none has been made yet in this test, so one league is created on
        // first use and shared after that.
        if (!league)
            league = Betting().AddLeague(QStringLiteral("Money Test League"), 1);
        BettingStore::Fixture f;
        f.leagueId = league;
        f.home = home;
        f.away = away;
        // A kick-off tomorrow keeps the fixture open for bets. The prices are numerator and
        // denominator for home, draw and away, in that order.
        f.kickOff = QDateTime::currentDateTimeUtc().addDays(1);
        // The tests read ids, outcomes, csEventId and hfEventId from the returned fixture, which
        // this call fills in.
        Betting().AddFixture(f, prices, true, true);
        return f;
    }

    // The outcome of a market of a fixture by its name.
    BettingStore::Outcome MarketOutcome(int market, int eventId, const QString &name)
    {
        for (const auto &o : Betting().MarketOutcomes(market, eventId))
            if (o.name == name)
                return o;
        // Records a failure and returns an empty outcome, so the test carries on and fails on the
        // values that follow.
        ADD_FAILURE() << "no outcome " << name.toStdString();
        return {};
    }

    TStringList OpenAccount(const QString &mobile, const QString &user, const QString &email,
                            const QString &token)
    {
        // DATA5 is the sequence token the server checks. The other three values are
        // percent-encoded.
        return Get(ProcKey::KPXOPENAC, QStringLiteral("Data2=%1&Data3=%2&Data4=%3&DATA5=%4")
                                           .arg(Enc(mobile), Enc(user), Enc(email), token));
    }
    TStringList OpenAccount(const QString &mobile, const QString &user, const QString &email)
    {
        return OpenAccount(mobile, user, email, t.SequenceToken);
    }

    TStringList Deposit(const QStringList &idLines, const QString &amount)
    {
        // A deposit travels as a KPXPLACE post under its own BET_TYPE header, followed by the
        // lines that identify the account and the AM line with the amount as typed.
        return SecurePost(ProcKey::KPXPLACE,
                          (QStringList {QStringLiteral("BET_TYPE=40000")} + idLines
                           + QStringList {QStringLiteral("AM=") + amount})
                              .join(QStringLiteral("\r\n")));
    }

    TestEnv env;
    std::unique_ptr<StakoraServer> server;
    quint16 port = 0;
    TerminalSide t;
    // 0 until AddFixture first makes the league.
    int league = 0;
};

// ---- results and winnings ----

TEST_F(MoneyServerTest, SettledBetsWinTheirStakeLinesTimesTheOddsToTheCent)
{
    // F1 home 2/1 (3.00), draw 12/5 (3.40), away 7/2 (4.50): settled 1-0 at half time, 2-1.
    // F2 home 1/2 (1.50), draw 9/4 (3.25), away 5/1 (6.00): settled 1-1 (a draw).
    // F3 home 6/5 (2.20), draw 9/4 (3.25), away 2/1 (3.00): settled 0-2 (away).
    // F4 is never settled. The outright has four competitors: 1/1, 11/4, 5/1, 10/1;
    // the second one wins.
    const auto f1 = AddFixture(QStringLiteral("Harbour FC"), QStringLiteral("Quay Rovers"),
                               {{2, 1}, {12, 5}, {7, 2}});
    const auto f2 = AddFixture(QStringLiteral("Mill Town"), QStringLiteral("Ferry Athletic"),
                               {{1, 2}, {9, 4}, {5, 1}});
    const auto f3 = AddFixture(QStringLiteral("North End"), QStringLiteral("South Park"),
                               {{6, 5}, {9, 4}, {2, 1}});
    const auto f4 = AddFixture(QStringLiteral("Late Kick"), QStringLiteral("Evening Star"),
                               {{1, 1}, {2, 1}, {3, 1}});
    const int outright = Betting().AddLeague(QStringLiteral("Money Test Outrights"), 2);
    const int event = Betting().AddSpecialEvent(
        outright, QStringLiteral("Cup Winner"), QDateTime::currentDateTimeUtc().addDays(30),
        {{QStringLiteral("Alpha"), {1, 1}},
         {QStringLiteral("Bravo"), {11, 4}},
         {QStringLiteral("Charlie"), {5, 1}},
         {QStringLiteral("Delta"), {10, 1}}});
    // The competitors come back in the order they were added, so index 1 is Bravo.
    const auto competitors = Betting().MarketOutcomes(Market::Special, event);
    ASSERT_EQ(competitors.size(), 4);

    // the correct-score and HF prices of F1 come from the catalogue's fixed ladder
    const auto csHome21 = MarketOutcome(Market::CorrectScore, f1.csEventId,
                                        QStringLiteral("Harbour FC 2-1"));
    const auto csAway21 = MarketOutcome(Market::CorrectScore, f1.csEventId,
                                        QStringLiteral("Quay Rovers 2-1"));
    const auto hfHomeHome = MarketOutcome(Market::HalfFull, f1.hfEventId,
                                          QStringLiteral("Home/Home"));
    // A fractional price a/b becomes a/b + 1 in decimal, so 2/1 gives 3.00 and 11/4 gives 3.75.
    ASSERT_EQ(MakeOdds(csHome21.numerator, csHome21.denominator).decimal, "9.00");
    ASSERT_EQ(MakeOdds(hfHomeHome.numerator, hfHomeHome.denominator).decimal, "3.50");

    // Each fixture's outcomes are home, draw and away, in the order of its prices.
    const int h1 = f1.outcomes[0].id, h2 = f2.outcomes[0].id, d2 = f2.outcomes[1].id;
    const int h3 = f3.outcomes[0].id, d3 = f3.outcomes[1].id, a3 = f3.outcomes[2].id;
    const int h4 = f4.outcomes[0].id;
    const struct
    {
        const char *name;
        QList<Leg> legs;
        const char *mm, *ms;
        // Payouts are rounded to the cent, half up, as the 8.125 case shows.
        const char *amount; // nullptr: not payable (STATUS 1)
    } cases[] = {
        // 10.00 x 3.00
        {"single", {{1, {h1}}}, "1;10.00", "10.00", "30.00"},
        // 3.33 x 3.00 x 3.25 x 3.00 = 3.33 x 29.25 = 97.4025
        {"treble", {{1, {h1}}, {1, {d2}}, {1, {a3}}}, "3;3.33", "3.33", "97.40"},
        // two picks on one event, 2.50 each: only the draw won, 2.50 x 3.25 = 8.125
        {"two picks on one event", {{1, {h2, d2}}}, "1;2.50", "5.00", "8.13"},
        // three picks at 3.33 (10.00 that does not divide): the away side won, 3.33 x 3.00
        {"three picks, stake of thirds", {{1, {h3, d3, a3}}}, "1;3.33", "9.99", "9.99"},
        // two of the four competitors at 5.00: Bravo won, 5.00 x 3.75
        {"outright of four", {{2, {competitors[1].id, competitors[2].id}}}, "1;5.00", "10.00",
         "18.75"},
        // 2.00 x 9.00
        {"correct score", {{3, {csHome21.id}}}, "1;2.00", "2.00", "18.00"},
        // the away side winning 2-1 is 1-2, not the 2-1 that was played
        {"correct score of the other side", {{3, {csAway21.id}}}, "1;2.00", "2.00", nullptr},
        // 4.00 x 3.50
        {"half-time/full-time", {{5, {hfHomeHome.id}}}, "1;4.00", "4.00", "14.00"},
        // singles and the double of F1 and F2 home, 1.00 each: the F1 single 1.00 x 3.00
        // wins, the F2 single and the double lose
        {"singles and a double", {{1, {h1}}, {1, {h2}}}, "1;1.00 2;1.00", "3.00", "3.00"},
        {"an accumulator with a lost leg", {{1, {h1}}, {1, {h2}}}, "2;5.00", "5.00", nullptr},
        {"a leg not settled yet", {{1, {h1}}, {1, {h4}}}, "2;5.00", "5.00", nullptr},
    };
    // Receipts are kept in the order of cases, so index i of one belongs to index i of the other.
    QList<QString> receipts;
    for (const auto &c : cases)
        receipts << Bet(c.legs, QLatin1String(c.mm), QLatin1String(c.ms));

    // nothing is payable before the results
    EXPECT_EQ(GetWin(receipts[0]).Values("STATUS"), "1");

    // F1 ends 2-1 after 1-0 at half time, which decides the correct-score and half-time/full-time
    // markets as well as the match result.
    ASSERT_EQ(Admin(QStringLiteral("/__admin/settle?fixid=%1&ht=1-0&ft=2-1").arg(f1.id)).status,
              200);
    ASSERT_EQ(Admin(QStringLiteral("/__admin/settle?fixid=%1&ht=0-0&ft=1-1").arg(f2.id)).status,
              200);
    ASSERT_EQ(Admin(QStringLiteral("/__admin/settle?fixid=%1&ht=0-1&ft=0-2").arg(f3.id)).status,
              200);
    const RawReply settled = Admin(
        QStringLiteral("/__admin/settle?evid=%1&winner=%2").arg(event).arg(competitors[1].id));
    ASSERT_EQ(settled.status, 200);
    // The settle reply names the winner it recorded.
    EXPECT_EQ(Line(settled, QStringLiteral("WINNER")), QString::number(competitors[1].id));

    for (int i = 0; i < receipts.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const TStringList win = GetWin(receipts[i]);
        // ERROR 0 means the receipt is known. STATUS and AMOUNT then tell whether it pays and how
        // much.
        EXPECT_EQ(win.Values("ERROR"), "0");
        if (cases[i].amount) {
            EXPECT_EQ(win.Values("STATUS"), "0") << win.Values("ERRMSG").toStdString();
            EXPECT_EQ(win.Values("AMOUNT"), QLatin1String(cases[i].amount));
            EXPECT_GT(win.Values("BETID").toInt(), 0);
        } else {
            EXPECT_EQ(win.Values("STATUS"), "1");
            EXPECT_TRUE(win.Values("AMOUNT").isEmpty());
        }
    }
}

TEST_F(MoneyServerTest, WinningsAreFiguredOnTheStakeAfterTax)
{
    const auto f = AddFixture(QStringLiteral("Tax Town"), QStringLiteral("Duty United"),
                              {{2, 1}, {12, 5}, {7, 2}});
    // The tax rate is set before the bet is placed, so the bet is struck on 9.50 and not on 10.00.
    Betting().SetTaxRate(0.05);
    const QString receipt = Bet({{1, {f.outcomes[0].id}}}, QStringLiteral("1;10.00"),
                                QStringLiteral("10.00"));
    ASSERT_EQ(Admin(QStringLiteral("/__admin/settle?fixid=%1&ht=0-0&ft=1-0").arg(f.id)).status,
              200);
    // 10.00 less 5 % tax is 9.50 staked; 9.50 x 3.00
    EXPECT_EQ(GetWin(receipt).Values("AMOUNT"), "28.50");
}

TEST_F(MoneyServerTest, AWinnerIsPaidOnceAndTheSecondPayoutSaysWhen)
{
    const auto f = AddFixture(QStringLiteral("Once FC"), QStringLiteral("Twice FC"),
                              {{2, 1}, {12, 5}, {7, 2}});
    const QString won = Bet({{1, {f.outcomes[0].id}}}, QStringLiteral("1;10.00"),
                            QStringLiteral("10.00"));
    const QString lost = Bet({{1, {f.outcomes[2].id}}}, QStringLiteral("1;4.00"),
                             QStringLiteral("4.00"));
    // A 3-0 home win, so the home bet won 10.00 × 3.00 and the away bet lost.
    ASSERT_EQ(Admin(QStringLiteral("/__admin/settle?fixid=%1&ht=1-0&ft=3-0").arg(f.id)).status,
              200);

    // a receipt not settled, lost or unknown is refused, and nothing is recorded
    const TStringList lostPay = InsPay(lost);
    // A lost receipt gives ERROR 2 and an unknown one ERROR 1, whether looked up or paid.
    EXPECT_EQ(lostPay.Values("ERROR"), "2");
    EXPECT_TRUE(lostPay.Values("ERRMSG").contains(QLatin1String("did not win")));
    EXPECT_EQ(GetWin(QStringLiteral("12345")).Values("ERROR"), "1");
    EXPECT_EQ(InsPay(QStringLiteral("12345")).Values("ERROR"), "1");

    ASSERT_EQ(GetWin(won).Values("AMOUNT"), "30.00");
    const TStringList paid = InsPay(won);
    EXPECT_EQ(paid.Values("ERROR"), "0") << paid.Values("ERRMSG").toStdString();
    EXPECT_EQ(paid.Values("AMOUNT"), "30.00");

    const TStringList again = InsPay(won);
    EXPECT_EQ(again.Values("ERROR"), "3");
    // The refusal of a second payment gives today's date in the local time zone.
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(again.Values("ERRMSG").contains(QStringLiteral("already paid")))
        << again.Values("ERRMSG").toStdString();
    EXPECT_TRUE(again.Values("ERRMSG").contains(today)) << again.Values("ERRMSG").toStdString();

    const TStringList lookup = GetWin(won);
    EXPECT_EQ(lookup.Values("ERROR"), "0");
    // After the payout the lookup still knows the receipt but no longer reports anything payable.
    EXPECT_EQ(lookup.Values("STATUS"), "1");

    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*), SUM(amount_cents) FROM win_payouts")));
    ASSERT_TRUE(q.next());
    // Exactly one row of 3000 cents is recorded, so neither the refusals nor the second attempt
    // added anything.
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toLongLong(), 3000);
}

TEST_F(MoneyServerTest, ReceiptNumbersAreUniqueAndDoNotFollowEachOther)
{
    const auto f = AddFixture(QStringLiteral("Draw One"), QStringLiteral("Draw Two"),
                              {{2, 1}, {12, 5}, {7, 2}});
    QList<qint64> numbers;
    // Twenty-five bets on one fixture, each confirmed, so each gets a receipt number.
    for (int i = 0; i < 25; ++i)
        numbers << Bet({{1, {f.outcomes[0].id}}}, QStringLiteral("1;1.00"), QStringLiteral("1.00"))
                       .toLongLong();
    QSet<qint64> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size());
    QSet<qint64> steps;
    for (int i = 1; i < numbers.size(); ++i)
        steps.insert(numbers[i] - numbers[i - 1]);
    // a counter would step by a constant; drawn numbers almost never repeat a step
    EXPECT_GT(steps.size(), numbers.size() / 2);
    // Every receipt number has exactly eight digits.
    for (qint64 n : numbers)
        EXPECT_TRUE(n >= 10000000 && n <= 99999999) << n;
}

TEST_F(MoneyServerTest, SettlingChecksItsInputAndASettledFixtureTakesNoBets)
{
    const auto f = AddFixture(QStringLiteral("Settle FC"), QStringLiteral("Check FC"),
                              {{2, 1}, {12, 5}, {7, 2}});
    // The cases run in order on one fixture. The two settles with 200 show that repeating the same
    // scores is accepted, and the case after them shows that other scores are refused once the
    // fixture is settled.
    const struct
    {
        QString query;
        int status;
    } cases[] = {
        {QStringLiteral("fixid=%1&ht=2-0&ft=1-0").arg(f.id), 400}, // half time above full time
        {QStringLiteral("fixid=%1&ht=1-0").arg(f.id), 400},
        {QStringLiteral("fixid=%1&ht=1:0&ft=2:0").arg(f.id), 400},
        {QStringLiteral("fixid=99999&ht=0-0&ft=0-0"), 400},
        {QStringLiteral("evid=99999&winner=1"), 400},
        {QStringLiteral("fixid=%1&ht=1-0&ft=2-0").arg(f.id), 200},
        {QStringLiteral("fixid=%1&ht=1-0&ft=2-0").arg(f.id), 200}, // the same again
        {QStringLiteral("fixid=%1&ht=0-0&ft=0-0").arg(f.id), 400}, // other scores
    };
    for (const auto &c : cases) {
        const RawReply r = Admin(QStringLiteral("/__admin/settle?") + c.query);
        EXPECT_EQ(r.status, c.status) << c.query.toStdString();
        if (c.status == 400) {
            // Every refusal explains itself in an ERRMSG line.
            EXPECT_FALSE(Line(r, QStringLiteral("ERRMSG")).isEmpty());
        }
    }
    const TStringList refused
        = SecurePost(ProcKey::KPXPLACE, BetList({{1, {f.outcomes[0].id}}}, QStringLiteral("1;1.00"),
                                                QStringLiteral("1.00"))
                                            .join(QStringLiteral("\r\n")));
    // A bet on the settled fixture is refused at placing, with ERROR 1.
    EXPECT_EQ(refused.Values("ERROR"), "1");
    EXPECT_TRUE(refused.Values("ERRMSG").contains(QLatin1String("settled")));
}

// ---- client accounts ----

TEST_F(MoneyServerTest, OpeningAnAccountAnswersTheCodeOfEachCase)
{
    // The cases run in order on one server, so the earlier openings are what make the duplicate
    // mobile, the e-mail that differs only in case, and the taken name mary.k. Refused cases open
    // nothing, which is why several of them reuse one mobile number.
    const struct
    {
        const char *name;
        const char *mobile, *user, *email;
        int errCode;
        const char *userName; // USERNAME of the reply
    } cases[] = {
        {"opened", "353861111111", "mary.k", "mary@example.com", 0, "mary.k"},
        {"mobile already registered", "353861111111", "other.name", "other@example.com", -205,
         "other.name"},
        {"e-mail already registered", "353862222222", "third.name", "MARY@example.com", -501,
         "third.name"},
        {"a taken name is varied", "353863333333", "mary.k", "", 0, "mary.k2"},
        {"an operator's name", "353864444444", "cashier", "", -500, "cashier"},
        {"a reserved word", "353864444444", "Admin", "", -500, "Admin"},
        {"too short", "353864444444", "ab", "", -220, "ab"},
        {"unusable characters", "353864444444", "bad name!", "", -220, "bad name!"},
        {"no mobile and no e-mail", "", "lonely.one", "", -3, "lonely.one"},
        {"no e-mail address", "", "lonely.two", "not-an-address", -3, "lonely.two"},
        {"unknown dialling code", "999123456789", "coded.one", "", -7032, "coded.one"},
        {"too short a number", "35386", "coded.two", "", -7032, "coded.two"},
        // named after the e-mail address, less the characters a name cannot have
        {"the name from the e-mail address", "", "", "o&brien+bets@example.com", 0,
         "obrienbets"},
        {"a short name from the e-mail address", "", "", "jo@example.org", 0, "client.jo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TStringList reply = OpenAccount(QLatin1String(c.mobile), QString::fromUtf8(c.user),
                                              QLatin1String(c.email));
        EXPECT_EQ(reply.Values("STATUS"), "0");
        EXPECT_EQ(reply.Values("ERRCODE").toInt(), c.errCode)
            << reply.Values("ERRMSG").toStdString();
        EXPECT_EQ(reply.Values("USERNAME"), QString::fromUtf8(c.userName));
        // DATA2 is never set in the reply, so opening an account hands out no new sequence token.
        EXPECT_TRUE(reply.Values("DATA2").isEmpty());
        if (c.errCode == 0) {
            const auto a = Money().FindAccount(reply.Values("ACCOUNTID"));
            ASSERT_TRUE(a);
            EXPECT_EQ(a->userName, QString::fromUtf8(c.userName));
            EXPECT_EQ(a->mobile, QLatin1String(c.mobile));
            EXPECT_EQ(a->email, QLatin1String(c.email)); // "&" and "+" arrive whole
            EXPECT_EQ(a->balanceCents, 0);
        } else {
            EXPECT_FALSE(reply.Values("ERRMSG").isEmpty());
        }
    }
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM accounts")));
    ASSERT_TRUE(q.next());
    // Four cases open an account: the first one, mary.k2, obrienbets and client.jo.
    EXPECT_EQ(q.value(0).toInt(), 4);
}

TEST_F(MoneyServerTest, OpeningAnAccountNeedsTheTerminalsCurrentTokenAndLeavesItUnused)
{
    const QString token = t.SequenceToken;
    // A token the terminal was never given is refused with -7000, and so is no token at all.
    const TStringList wrong = OpenAccount(QStringLiteral("353865555555"), QStringLiteral("token.one"),
                                          QString(), QStringLiteral("12345678"));
    EXPECT_EQ(wrong.Values("ERRCODE"), "-7000");
    const TStringList none = OpenAccount(QStringLiteral("353865555555"), QStringLiteral("token.one"),
                                         QString(), QString());
    EXPECT_EQ(none.Values("ERRCODE"), "-7000");
    // Neither refused attempt created the account.
    EXPECT_FALSE(Money().FindAccountByMobile(QStringLiteral("353865555555")));

    const TStringList ok = OpenAccount(QStringLiteral("353865555555"), QStringLiteral("token.one"),
                                       QString(), token);
    EXPECT_EQ(ok.Values("ERRCODE"), "0") << ok.Values("ERRMSG").toStdString();
    // the token is still the one the next sequenced request sends
    EXPECT_EQ(t.SequenceToken, token);
    // The next sequenced post still goes through on the unchanged token, because SecurePost would
    // fail its Accept check otherwise.
    EXPECT_EQ(GetWin(QStringLiteral("11111111")).Values("STATUS"), "0");
}

// ---- deposits ----

TEST_F(MoneyServerTest, ADepositCreditsTheAccountOnlyWhenConfirmed)
{
    const TStringList opened = OpenAccount(QStringLiteral("353871111111"),
                                           QStringLiteral("saver.one"),
                                           QStringLiteral("saver@example.com"));
    ASSERT_EQ(opened.Values("ERRCODE"), "0");
    const QString account = opened.Values("ACCOUNTID");

    // Cases run in order on one account, so balances add up: 20.00 gives 2000 cents, 12.50 more
    // gives 3250, and "7,5" is read with a decimal comma as 7.50, giving 4000.
    const struct
    {
        const char *name;
        QStringList ids;
        const char *amount;
        qint64 balanceAfter; // cents, after the confirmation
    } cases[] = {
        {"by mobile number", {QStringLiteral("DACPHONE=353871111111")}, "20", 2000},
        {"by e-mail and mobile", {QStringLiteral("DACMAIL=saver@example.com"),
                                  QStringLiteral("DACPHONE=353871111111")}, "12.50", 3250},
        {"by account id, a decimal comma", {QStringLiteral("DAC=") + account}, "7,5", 4000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = Balance(account);
        const TStringList d = Deposit(c.ids, QLatin1String(c.amount));
        ASSERT_EQ(d.Values("STATUS"), "0") << d.Values("STATUSDESC").toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$"))
                        .match(d.Values("RECEIPT"))
                        .hasMatch());
        // The deposit is recorded but credits nothing until it is confirmed.
        EXPECT_EQ(Balance(account), before) << "not before the confirmation";
        const QString sms = QStringLiteral("bid=%1&mob=353871111111").arg(d.Values("BETID"));
        // The SMS receipt lookup gives ERRCODE 3 before confirmation and 0 once the deposit is
        // confirmed.
        EXPECT_EQ(Get(ProcKey::SMSRECEIPT, sms).Values("ERRCODE"), "3") << "not confirmed yet";
        const TStringList confirmed = Confirm(d.Values("BETID"));
        ASSERT_EQ(confirmed.Values("ERRCODE"), "0") << confirmed.Values("ERRMSG").toStdString();
        EXPECT_EQ(confirmed.Values("TAX"), "0.00");
        EXPECT_GT(confirmed.Values("TRANSNUM").toInt(), 0);
        EXPECT_EQ(Balance(account), c.balanceAfter);
        // confirmed once
        EXPECT_EQ(Confirm(d.Values("BETID")).Values("ERRCODE"), "-3");
        EXPECT_EQ(Balance(account), c.balanceAfter);
        // a deposit receipt is no bet
        EXPECT_EQ(GetWin(d.Values("RECEIPT")).Values("ERROR"), "1");
        // its receipt by SMS
        EXPECT_EQ(Get(ProcKey::SMSRECEIPT, sms).Values("ERRCODE"), "0");
    }
    // Deposits go through KPXPLACE, yet none is counted as a placed bet.
    EXPECT_EQ(Betting().PlacedBetCount(), 0);
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT text FROM sms_messages ORDER BY id")));
    QStringList texts;
    while (q.next())
        texts << q.value(0).toString();
    // One SMS per confirmed deposit. The third shows the comma amount written as 7.50.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("EUR 20.00 paid into account ") + account))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[2].contains(QLatin1String("EUR 7.50"))) << texts[2].toStdString();
}

TEST_F(MoneyServerTest, ARefusedDepositSaysWhyAndTakesNothing)
{
    ASSERT_EQ(OpenAccount(QStringLiteral("353872222222"), QStringLiteral("saver.two"),
                          QStringLiteral("two@example.com"))
                  .Values("ERRCODE"),
              "0");
    ASSERT_EQ(OpenAccount(QStringLiteral("353873333333"), QStringLiteral("saver.three"), QString())
                  .Values("ERRCODE"),
              "0");
    const struct
    {
        const char *name;
        QStringList ids;
        const char *amount;
        const char *status;
    } cases[] = {
        {"unknown mobile number", {QStringLiteral("DACPHONE=353879999999")}, "20", "10"},
        {"unknown e-mail", {QStringLiteral("DACMAIL=nobody@example.com")}, "20", "10"},
        {"unknown account", {QStringLiteral("DAC=ST000000")}, "20", "10"},
        {"two accounts", {QStringLiteral("DACMAIL=two@example.com"),
                          QStringLiteral("DACPHONE=353873333333")}, "20", "12"},
        {"no identification", {}, "20", "3"},
        {"amount unreadable", {QStringLiteral("DACPHONE=353872222222")}, "twenty", "3"},
        {"three decimals", {QStringLiteral("DACPHONE=353872222222")}, "20.005", "3"},
        {"below the minimum", {QStringLiteral("DACPHONE=353872222222")}, "0.99", "11"},
        {"above the maximum", {QStringLiteral("DACPHONE=353872222222")}, "5000.01", "11"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TStringList d = Deposit(c.ids, QLatin1String(c.amount));
        EXPECT_EQ(d.Values("STATUS"), QLatin1String(c.status));
        EXPECT_TRUE(d.Values("STATUSDESC").startsWith(QLatin1String("Deposit not taken: ")))
            << d.Values("STATUSDESC").toStdString();
        EXPECT_TRUE(d.Values("RECEIPT").isEmpty());
    }
    QSqlQuery q(server->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM deposits), "
                                      "(SELECT SUM(balance_cents) FROM accounts)")));
    ASSERT_TRUE(q.next());
    // No deposit row was written and both accounts still hold zero.
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(q.value(1).toLongLong(), 0);
}

// ---- account payouts ----

class AccountPayoutTest : public MoneyServerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, since opening and funding the account needs the logged-on
        // terminal.
        MoneyServerTest::SetUp();
        const TStringList opened = OpenAccount(QStringLiteral("353874444444"),
                                               QStringLiteral("payee.one"), QString());
        ASSERT_EQ(opened.Values("ERRCODE"), "0");
        account = opened.Values("ACCOUNTID");
        const TStringList d = Deposit({QStringLiteral("DAC=") + account}, QStringLiteral("200.00"));
        ASSERT_EQ(d.Values("STATUS"), "0");
        ASSERT_EQ(Confirm(d.Values("BETID")).Values("ERRCODE"), "0");
        // A confirmed deposit of 200.00, so every payout test starts from 20000 cents.
        ASSERT_EQ(Balance(account), 20000);
    }

    struct Request
    {
        // rcode is eight capital letters, receiptCode six digits, and wid the request id the
        // effect call needs.
        QString rcode, receiptCode, wid;
    };

    Request NewRequest(const QString &extra)
    {
        // extra carries the amount and the optional charge or nocode flag.
        const RawReply raw = Admin(QStringLiteral("/__admin/payoutrequest?user=payee.one&") + extra);
        EXPECT_EQ(raw.status, 200) << raw.body.toStdString();
        return {Line(raw, QStringLiteral("RCODE")), Line(raw, QStringLiteral("RECEIPTCODE")),
                Line(raw, QStringLiteral("WID"))};
    }

    TStringList Lookup(const QString &rcode)
    {
        return Get(ProcKey::KPXREQUESTPAYOUT, QStringLiteral("rcode=") + rcode);
    }
    TStringList Effect(const Request &r, const QString &code)
    {
        // forc=0 with an empty comment is the path where the client's receipt code is checked.
        return Get(ProcKey::KPXEFFECTPAYOUT,
                   QStringLiteral("rcode=%1&comment=&forc=0&wid=%2").arg(code, r.wid));
    }
    TStringList Force(const Request &r, const QString &reason)
    {
        // The forced path sends 6148 in place of the client's code, with the reason encoded.
        return Get(ProcKey::KPXEFFECTPAYOUT, QStringLiteral("rcode=6148&comment=%1&forc=1&wid=%2")
                                                 .arg(Enc(reason), r.wid));
    }

    QString account;
};

TEST_F(AccountPayoutTest, TheParametersAndALookupGiveTheAmounts)
{
    // The parameter reply's ITEM_COUNT is 2, covering the comment length minimum and the receipt
    // code length checked here.
    const TStringList params = Get(ProcKey::KPXAYOUTPARAMS, QString());
    EXPECT_EQ(params.Values("ITEM_COUNT"), "2");
    EXPECT_EQ(params.Values("MIN_COMMENT_LEN"), "5");
    EXPECT_EQ(params.Values("RECEIPTCODE_LEN"), "6");

    const Request r = NewRequest(QStringLiteral("amount=40.00&charge=1.00"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{8}$")).match(r.rcode).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(r.receiptCode).hasMatch());
    const TStringList found = Lookup(r.rcode);
    EXPECT_EQ(found.Values("ERRCODE"), "0");
    EXPECT_EQ(found.Values("REQSTATUS"), "12");
    EXPECT_EQ(found.Values("WID"), r.wid);
    EXPECT_EQ(found.Values("APP_AMOUNT"), "40.00");
    EXPECT_EQ(found.Values("CHARGE"), "1.00");
    // The charge is kept apart from the approved amount.
    EXPECT_EQ(found.Values("NETAMOUNT"), "39.00"); // 40.00 less the 1.00 charge

    // A well-formed code that matches no request gives -1, while a code of the wrong length gives
    // -3.
    EXPECT_EQ(Lookup(QStringLiteral("ABCDEFGH")).Values("ERRCODE"), "-1");
    EXPECT_EQ(Lookup(QStringLiteral("ABC")).Values("ERRCODE"), "-3");
    // lower case letters are the same code
    EXPECT_EQ(Lookup(r.rcode.toLower()).Values("WID"), r.wid);

    // the balance must cover the open requests: 200.00 - 40.00 leaves 160.00
    EXPECT_EQ(Admin(QStringLiteral("/__admin/payoutrequest?user=payee.one&amount=160.01")).status,
              400);
    EXPECT_EQ(Admin(QStringLiteral("/__admin/payoutrequest?user=nobody&amount=1.00")).status, 400);
}

TEST_F(AccountPayoutTest, EveryRequestStatusComesFromItsCase)
{
    // 12: a new request; a wrong code makes it 18 (code only, no forcing)
    const Request a = NewRequest(QStringLiteral("amount=30.00"));
    EXPECT_EQ(Lookup(a.rcode).Values("REQSTATUS"), "12");
    // Picks a wrong code that cannot equal the real one.
    const TStringList wrong = Effect(a, QStringLiteral("000000") == a.receiptCode
                                            ? QStringLiteral("111111")
                                            : QStringLiteral("000000"));
    EXPECT_EQ(wrong.Values("ERRCODE"), "-4");
    // The ERRMSG of a wrong code reports the attempts it has left.
    EXPECT_TRUE(wrong.Values("ERRMSG").contains(QLatin1String("2 attempt")));
    EXPECT_EQ(Lookup(a.rcode).Values("REQSTATUS"), "18");
    // A request in status 18 cannot be forced, so the balance is untouched.
    EXPECT_EQ(Force(a, QStringLiteral("client lost the code")).Values("ERRCODE"), "-7");
    EXPECT_EQ(Balance(account), 20000);
    // 20: the right code completes it and debits the balance once
    EXPECT_EQ(Effect(a, a.receiptCode).Values("ERRCODE"), "0");
    EXPECT_EQ(Lookup(a.rcode).Values("REQSTATUS"), "20");
    // 20000 − 3000 = 17000, debited once.
    EXPECT_EQ(Balance(account), 17000);
    const TStringList twice = Effect(a, a.receiptCode);
    EXPECT_EQ(twice.Values("ERRCODE"), "-6");
    EXPECT_TRUE(twice.Values("ERRMSG").contains(QLatin1String("already completed")));
    EXPECT_EQ(Balance(account), 17000);

    // 17: three wrong codes lock it, and then even the right code is refused
    const Request b = NewRequest(QStringLiteral("amount=10.00"));
    const QString bad = b.receiptCode == QLatin1String("123456") ? QStringLiteral("654321")
                                                                 : QStringLiteral("123456");
    EXPECT_EQ(Effect(b, bad).Values("ERRCODE"), "-4");
    EXPECT_EQ(Effect(b, bad).Values("ERRCODE"), "-4");
    // The third wrong code locks the request.
    EXPECT_EQ(Effect(b, bad).Values("ERRCODE"), "-5");
    EXPECT_EQ(Lookup(b.rcode).Values("REQSTATUS"), "17");
    EXPECT_EQ(Effect(b, b.receiptCode).Values("ERRCODE"), "-5");
    EXPECT_EQ(Balance(account), 17000);

    // 11: a request that needs no code is paid against 482615
    const Request c = NewRequest(QStringLiteral("amount=25.00&nocode=1"));
    // A request made with nocode gets this fixed receipt code, and 17000 − 2500 leaves 14500.
    EXPECT_EQ(c.receiptCode, "482615");
    EXPECT_EQ(Lookup(c.rcode).Values("REQSTATUS"), "11");
    EXPECT_EQ(Effect(c, QStringLiteral("482615")).Values("ERRCODE"), "0");
    EXPECT_EQ(Balance(account), 14500);

    // 21: forced with a reason; a reason shorter than 5 characters is refused
    const Request d = NewRequest(QStringLiteral("amount=40.00&charge=1.00"));
    // "lost" has 4 characters, one under MIN_COMMENT_LEN.
    EXPECT_EQ(Force(d, QStringLiteral("lost")).Values("ERRCODE"), "-8");
    const QString reason = QStringLiteral("Phone stolen & no code, ID seen");
    // written as the terminal's HTTPEncode writes it: a blank is '+'
    const TStringList forced = Get(ProcKey::KPXEFFECTPAYOUT,
                                   QStringLiteral("rcode=6148&comment=Phone+stolen+%26+no+code%2C+"
                                                  "ID+seen&forc=1&wid=")
                                       + d.wid);
    EXPECT_EQ(forced.Values("ERRCODE"), "0") << forced.Values("ERRMSG").toStdString();
    EXPECT_EQ(Lookup(d.rcode).Values("REQSTATUS"), "21");
    // The full 40.00 is debited and not the 39.00 net, so 14500 − 4000 = 10500.
    EXPECT_EQ(Balance(account), 10500);
    // Once forced, the request is completed, and both a second force and the code path give -6.
    EXPECT_EQ(Force(d, reason).Values("ERRCODE"), "-6");
    EXPECT_EQ(Effect(d, d.receiptCode).Values("ERRCODE"), "-6");
    EXPECT_EQ(Balance(account), 10500);
    const auto stored = Money().FindPayoutRequest(d.rcode);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->forced);
    // The reason is stored decoded, with '+' as a blank and %26 and %2C as '&' and ','.
    EXPECT_EQ(stored->reason, reason);
    // The forced payout records the session of the terminal that made it.
    EXPECT_EQ(stored->sessionNumber, t.SessionNumber.toInt());
    const RawReply forcedList = Admin(QStringLiteral("/__admin/forced"));
    EXPECT_EQ(Line(forcedList, QStringLiteral("ITEM_COUNT")), "1");
    EXPECT_EQ(Line(forcedList, QStringLiteral("WID_1")), d.wid);
    EXPECT_EQ(Line(forcedList, QStringLiteral("AMOUNT_1")), "40.00");
    EXPECT_EQ(Line(forcedList, QStringLiteral("REASON_1")), reason);

    // a forced payout must carry 6148; an unknown request id is refused
    const Request e = NewRequest(QStringLiteral("amount=5.00"));
    // The forced path with any rcode other than 6148 gives -3.
    EXPECT_EQ(Get(ProcKey::KPXEFFECTPAYOUT,
                  QStringLiteral("rcode=1234&comment=abcdefgh&forc=1&wid=") + e.wid)
                  .Values("ERRCODE"),
              "-3");
    // A wid that matches no request gives -1 even with the right code.
    EXPECT_EQ(Effect(Request {e.rcode, e.receiptCode, QStringLiteral("99999")}, e.receiptCode)
                  .Values("ERRCODE"),
              "-1");
    EXPECT_EQ(Balance(account), 10500);
}

TEST_F(AccountPayoutTest, ThePayoutPageListsTheRequestsWithoutTheirCodes)
{
    const Request open = NewRequest(QStringLiteral("amount=12.00"));
    const Request paid = NewRequest(QStringLiteral("amount=8.00"));
    ASSERT_EQ(Effect(paid, paid.receiptCode).Values("ERRCODE"), "0");
    // Data1 carries the terminal's session number, which decides whose payouts the page shows.
    const RawReply page = Exchange(
        port, "GET", QStringLiteral("/acpayout.html?Data1=%1").arg(t.SessionNumber).toUtf8());
    ASSERT_EQ(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    EXPECT_TRUE(html.contains(QLatin1String("payee.one")));
    EXPECT_TRUE(html.contains(QLatin1String("12.00")));
    EXPECT_TRUE(html.contains(QLatin1String("8.00"))) << "paid at this terminal";
    // Neither code of the open request may appear on the page.
    EXPECT_FALSE(html.contains(open.rcode));
    EXPECT_FALSE(html.contains(open.receiptCode));
    // The page's placeholder must have been replaced.
    EXPECT_FALSE(html.contains(QLatin1String("{REQUESTS}")));

    // another terminal sees the open request but not this terminal's payout
    const RawReply other = Exchange(port, "GET", "/acpayout.html?Data1=999");
    EXPECT_TRUE(QString::fromUtf8(other.body).contains(QLatin1String("12.00")));
    EXPECT_FALSE(QString::fromUtf8(other.body).contains(QLatin1String("8.00")));
}

// ---- the demo ----

TEST_F(MoneyServerTest, TheDemoHoldsAWinnerALoserAnAccountAndOpenRequests)
{
    Money().SeedDemo();
    // A second seeding adds nothing, as the balances and amounts below would otherwise show.
    Money().SeedDemo(); // once only
    TStringList info;
    info.SetText(Money().DemoInfo().join(QLatin1Char('\n')));
    const RawReply admin = Admin(QStringLiteral("/__admin/demo"));
    // The admin demo page and DemoInfo give the same lines.
    EXPECT_EQ(QString::fromUtf8(admin.body).trimmed().split(QStringLiteral("\r\n")),
              Money().DemoInfo());

    // 5.00 on Arsenal (3.00) and the draw (3.25): 5.00 x 3.00 x 3.25
    EXPECT_EQ(info.Values("DEMO_WIN_AMOUNT"), "48.75");
    const TStringList win = GetWin(info.Values("DEMO_WIN_RECEIPT"));
    EXPECT_EQ(win.Values("STATUS"), "0");
    EXPECT_EQ(win.Values("AMOUNT"), "48.75");
    EXPECT_EQ(GetWin(info.Values("DEMO_LOST_RECEIPT")).Values("STATUS"), "1");

    const auto a = Money().FindAccount(info.Values("DEMO_ACCOUNT"));
    ASSERT_TRUE(a);
    // The demo account starts with 15000 cents.
    EXPECT_EQ(a->balanceCents, 15000);
    EXPECT_EQ(info.Values("DEMO_ACCOUNT_BALANCE"), "150.00");
    EXPECT_TRUE(Money().FindAccountByMobile(info.Values("DEMO_ACCOUNT_MOBILE")));

    const TStringList request = Get(ProcKey::KPXREQUESTPAYOUT,
                                    QStringLiteral("rcode=") + info.Values("DEMO_RCODE"));
    EXPECT_EQ(request.Values("REQSTATUS"), "12");
    // A demo request with a net of 39.00.
    EXPECT_EQ(request.Values("NETAMOUNT"), "39.00");
    EXPECT_EQ(Get(ProcKey::KPXREQUESTPAYOUT,
                  QStringLiteral("rcode=") + info.Values("DEMO_NOCODE_RCODE"))
                  .Values("REQSTATUS"),
              "11");
    const TStringList paid
        = Get(ProcKey::KPXEFFECTPAYOUT, QStringLiteral("rcode=%1&comment=&forc=0&wid=%2")
                                            .arg(info.Values("DEMO_RECEIPTCODE"),
                                                 request.Values("WID")));
    EXPECT_EQ(paid.Values("ERRCODE"), "0") << paid.Values("ERRMSG").toStdString();
    // Paying it debits the full 40.00: 15000 − 4000 = 11000.
    EXPECT_EQ(Money().FindAccount(a->id)->balanceCents, 11000);
}

// The program writes the demo's numbers for ./run, once its database has them.
TEST(MoneyServerProgram, WritesTheDemosNumbersAndCodes)
{
    TestEnv env;
    const QString info = env.Root() + QStringLiteral("/demo-money.txt");
    QProcess p;
    // Port 0 lets the program pick a free port, and --write-demo-info names the file to write.
    p.start(QStringLiteral(STAKORA_BINARY_DIR "/server/stakora-server"),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
             env.Root() + QStringLiteral("/demo.db"), QStringLiteral("--demo"),
             QStringLiteral("--write-demo-info"), info});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Waits until a whole line can be read, or until the process stops running.
    while (!p.canReadLine() && p.state() == QProcess::Running)
        p.waitForReadyRead(200);
    // The first line announces where the program listens, which shows it started.
    EXPECT_TRUE(p.readLine().startsWith("stakora-server listening on http://127.0.0.1:"));
    // The file is read only after the program has ended.
    p.terminate();
    p.waitForFinished(5000);
    QFile f(info);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TStringList lines;
    lines.SetText(QString::fromUtf8(f.readAll()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$"))
                    .match(lines.Values("DEMO_WIN_RECEIPT"))
                    .hasMatch());
    EXPECT_EQ(lines.Values("DEMO_WIN_AMOUNT"), "48.75");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{8}$"))
                    .match(lines.Values("DEMO_RCODE"))
                    .hasMatch());
    EXPECT_EQ(lines.Values("DEMO_RECEIPTCODE").size(), 6);
    EXPECT_TRUE(lines.Values("DEMO_ACCOUNT").startsWith(QLatin1String("ST")));
}

} // namespace
