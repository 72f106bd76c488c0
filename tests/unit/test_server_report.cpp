// The terminal report and the ledger page of the reference server: what counts for which
// terminal and period, the balance, the refusals, and the ledger's running balance and
// pages.
#include "BettingStore.h"
#include "ReportStore.h"
#include "ServerLinkFixture.h"
#include "ReportSeeding.h"
#include "ServerTestClient.h"
#include "platform/Convert.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// Turns a local date and time into the day number that STARTDATE and ENDDATE carry: whole days
// counted from the fixed epoch date, plus the elapsed fraction of the day. For example, noon on
// day d gives d + 43200000 / 86400000 = d + 0.5.
double DayNumber(const QDateTime &local)
{
    return QDate(1899, 12, 30).daysTo(local.date()) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

class ReportServerTest : public ServerLinkFixture
{
protected:
    // Every test runs as a logged-on terminal. Logon must answer 1102, and the session number it
    // leaves on the link is the terminal id that seeded rows must carry to count for the caller.
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so a fatal failure there has to
        // be checked here before the link is used.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Logon(), 1102);
        terminal = link->SessionNumber.toInt();
        ASSERT_GT(terminal, 0);
        // Read once, so seeded times and the report period fall on the same day even if the clock
        // passes midnight during a test.
        today = QDate::currentDate();
    }

    // Amounts are in cents. With confirm false the bet is stored unconfirmed, which the report
    // leaves out of both the counts and the balance.
    void SeedBet(int session, qint64 totalCents, qint64 taxCents, const QDateTime &at,
                 bool confirm = true)
    {
        ReportSeeder(server->Store()).Bet(session, totalCents, taxCents, at, confirm);
    }

    // Local time on today shifted by dayOffset days; At(-1, 23, 59) is 23:59 yesterday.
    QDateTime At(int dayOffset, int hour, int minute = 0) const
    {
        return QDateTime(today.addDays(dayOffset), QTime(hour, minute));
    }

    // The report exchange as the report screen makes it.
    TStringList Report(const QString &body)
    {
        // Posts the body through the link and runs its exchange. The reply list is returned by
        // value, so later exchanges on the same link leave it as it was.
        link->SetSecurePostRequest(Url(ProcKey::KPXGETREPORT), body, true);
        link->ShowModal();
        return *link->ReplyList;
    }
    TStringList Report(double start, double end)
    {
        // The body is CRLF-separated key=value lines; %lf writes six decimals, enough for the
        // 0.999999 ends used below.
        return Report(Format("STARTDATE=%lf\r\nENDDATE=%lf", start, end));
    }
    TStringList ReportForToday()
    {
        // Adding 0.999999 of a day stops 86.4 ms short of the next midnight, so a bet at 23:59:59
        // is still inside.
        const double day = QDate(1899, 12, 30).daysTo(today);
        return Report(day, day + 0.999999);
    }

    QString LedgerPage(const QString &query)
    {
        // Fetched straight from the server port rather than through the link. The page answers 200
        // even when it refuses the terminal, as the last test expects.
        const RawReply raw = Exchange(server->Port(), "GET",
                                      QByteArray("/ledger.html?") + query.toUtf8());
        EXPECT_EQ(raw.status, 200);
        return QString::fromUtf8(raw.body);
    }

    int terminal = 0;
    QDate today;
};

TEST_F(ReportServerTest, CountsTheCallingTerminalsConfirmedBetsOfThePeriod)
{
    // in the period: 60.00 (tax 3.00) and 45.00 (tax 2.00): stakes 100.00, tax 5.00
    SeedBet(terminal, 6000, 300, At(0, 0, 0));
    SeedBet(terminal, 4500, 200, At(0, 23, 59));
    // before the period: in the balance only
    SeedBet(terminal, 1001, 0, At(-1, 23, 59));
    // after the period, unconfirmed, another terminal's: nowhere
    SeedBet(terminal, 7000, 0, At(1, 0, 1));
    SeedBet(terminal, 8000, 0, At(0, 12), false);
    SeedBet(terminal + 1000, 9000, 0, At(0, 12));

    // Only the 60.00 and 45.00 bets are today's, confirmed and this terminal's. STAKES is total
    // minus tax: 105.00 - 5.00 = 100.00. The 70.00 bet after the period is missing from BALANCE
    // too, so the balance runs only to the end of the period.
    const TStringList r = ReportForToday();
    EXPECT_EQ(r.Values("STATUS"), "0") << r.Text().toStdString();
    EXPECT_EQ(r.Values("BCOUNT"), "2");
    EXPECT_EQ(r.Values("STAKES"), "100.00");
    EXPECT_EQ(r.Values("TAX"), "5.00");
    EXPECT_EQ(r.Values("DCOUNT"), "0");
    EXPECT_EQ(r.Values("DAMOUNT"), "0.00");
    EXPECT_EQ(r.Values("WINSCOUNT"), "0");
    EXPECT_EQ(r.Values("WINSAMOUNT"), "0.00");
    EXPECT_EQ(r.Values("ACPAYCOUNT"), "0");
    EXPECT_EQ(r.Values("ACPAYAMOUNT"), "0.00");
    // 10.01 before the period + 105.00 in it
    EXPECT_EQ(r.Values("BALANCE"), "115.01");
    // the exchange is sequenced: the link took the next token
    EXPECT_EQ(link->StatusCode, 0);
    EXPECT_FALSE(r.Values("DATA2").isEmpty());
}

TEST_F(ReportServerTest, TheWorkedExampleCountsDepositsWinningsAndPayoutsToo)
{
    ReportSeeder seed(server->Store());
    // stakes 100.00 with tax 5.00, deposits 50.00, winnings 30.00, account payouts 20.00
    seed.Bet(terminal, 10500, 500, At(0, 9));
    // Two deposits, 20.00 + 30.00, give DCOUNT 2 and DAMOUNT 50.00.
    seed.Deposit(terminal, 2000, At(0, 10));
    seed.Deposit(terminal, 3000, At(0, 11));
    seed.Winnings(terminal, 3000, At(0, 12));
    // 25.00 asked, 5.00 charge kept: 20.00 in cash
    seed.Payout(terminal, 2500, 500, At(0, 13));
    // none of these counts: unconfirmed, still open, another terminal's, yesterday's
    seed.Deposit(terminal, 999, At(0, 10), false);
    seed.Payout(terminal, 4400, 0, At(0, 13), 12);
    seed.Deposit(terminal + 1000, 7700, At(0, 10));
    seed.Winnings(terminal + 1000, 6600, At(0, 10));
    seed.Payout(terminal + 1000, 5500, 0, At(0, 10));
    // Yesterday's 10.00 winnings fall before the period, so WINSAMOUNT leaves them out but the
    // balance subtracts them. Today nets 105.00 and the total is 95.00.
    seed.Winnings(terminal, 1000, At(-1, 18));

    const TStringList r = ReportForToday();
    EXPECT_EQ(r.Values("STATUS"), "0") << r.Text().toStdString();
    EXPECT_EQ(r.Values("BCOUNT"), "1");
    EXPECT_EQ(r.Values("STAKES"), "100.00");
    EXPECT_EQ(r.Values("TAX"), "5.00");
    EXPECT_EQ(r.Values("DCOUNT"), "2");
    EXPECT_EQ(r.Values("DAMOUNT"), "50.00");
    EXPECT_EQ(r.Values("WINSCOUNT"), "1");
    EXPECT_EQ(r.Values("WINSAMOUNT"), "30.00");
    EXPECT_EQ(r.Values("ACPAYCOUNT"), "1");
    EXPECT_EQ(r.Values("ACPAYAMOUNT"), "20.00");
    // 105 + 50 - 30 - 20 today, 10.00 paid out yesterday
    EXPECT_EQ(r.Values("BALANCE"), "95.00");

    // a forced payout is cash handed over too
    seed.Payout(terminal, 1234, 0, At(0, 14), 21);
    const TStringList forced = ReportForToday();
    // 20.00 + 12.34 = 32.34 handed over, so the balance drops from 95.00 to 82.66.
    EXPECT_EQ(forced.Values("ACPAYCOUNT"), "2");
    EXPECT_EQ(forced.Values("ACPAYAMOUNT"), "32.34");
    EXPECT_EQ(forced.Values("BALANCE"), "82.66");
}

TEST_F(ReportServerTest, TheEndOfThePeriodIsTheLastMomentOfItsDay)
{
    // 23:59:59, the last whole second of today.
    SeedBet(terminal, 500, 0, At(0, 23, 59).addSecs(59));
    const double day = QDate(1899, 12, 30).daysTo(today);
    // ending at the start of the day leaves the evening's bet out
    EXPECT_EQ(Report(day, day).Values("BCOUNT"), "0");
    // day + 0.999999 ends at 23:59:59.9136, just after the bet.
    EXPECT_EQ(Report(day, day + 0.999999).Values("BCOUNT"), "1");
    // A noon start (DayNumber gives day + 0.5) still holds the evening bet, whose 500 cents show
    // as 5.00.
    EXPECT_EQ(Report(DayNumber(At(0, 12)), day + 0.999999).Values("STAKES"), "5.00");
}

TEST_F(ReportServerTest, AReversedOrUnreadablePeriodIsRefusedWithAReason)
{
    const double day = QDate(1899, 12, 30).daysTo(today);
    const struct
    {
        QString body;
        const char *reason;
    } cases[] = {
        {Format("STARTDATE=%lf\r\nENDDATE=%lf", day + 1.0, day + 0.999999), "ends before it starts"},
        {QStringLiteral("STARTDATE=yesterday\r\nENDDATE=46361.999999"), "could not be read"},
        {QStringLiteral("ENDDATE=46361.999999"), "could not be read"},
    };
    for (const auto &c : cases) {
        const TStringList r = Report(c.body);
        // STATUS 3 reaches both the reply list and the link's StatusCode, and a refusal sends no
        // counts.
        EXPECT_EQ(r.Values("STATUS"), "3") << c.body.toStdString();
        EXPECT_TRUE(r.Values("STATUSDESC").contains(QLatin1String(c.reason)))
            << r.Values("STATUSDESC").toStdString();
        EXPECT_TRUE(r.Values("BCOUNT").isEmpty());
        EXPECT_EQ(link->StatusCode, 3);
    }
}

TEST_F(ReportServerTest, TheLedgerListsMovementsNewestFirstWithTheRunningBalance)
{
    // This terminal's bets over three days, plus another terminal's 99.00 bet that must not
    // appear.
    SeedBet(terminal, 1000, 0, At(-2, 10));
    SeedBet(terminal, 250, 0, At(-1, 11));
    SeedBet(terminal, 1, 0, At(0, 9));
    SeedBet(terminal + 1000, 9900, 0, At(0, 9));
    ReportSeeder seed(server->Store());
    seed.Deposit(terminal, 500, At(0, 10));
    seed.Winnings(terminal, 1200, At(0, 11));
    seed.Payout(terminal, 300, 0, At(0, 12));
    const QString html = LedgerPage(QStringLiteral("terminalid=%1").arg(terminal));
    // amount then balance, newest first; in time order the bets 10.00, 2.50 and 0.01
    // (12.51), the deposit 5.00 (17.51), the winnings -12.00 (5.51), the payout -3.00 (2.51)
    static const QRegularExpression row(
        QStringLiteral("<td class=\"num[^\"]*\">([-\\d.]+)</td><td class=\"num\">([-\\d.]+)</td>"));
    QStringList seen;
    // The first cell's class starts with num and may carry more; the second's is exactly num. The
    // captures are the amount and the running balance.
    for (auto m = row.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        seen << match.captured(1) + QLatin1Char('/') + match.captured(2);
    }
    // Bets and deposits raise the balance, while winnings and payouts lower it. Rows run newest
    // first, so the top row's 2.51 is the latest balance.
    EXPECT_EQ(seen, QStringList({"-3.00/2.51", "-12.00/5.51", "5.00/17.51", "0.01/12.51",
                                 "2.50/12.50", "10.00/10.00"}));
    for (const char *kind : {"Deposit", "Winnings paid", "Account payout", "Bet"})
        EXPECT_TRUE(html.contains(QLatin1String(kind))) << kind;
    EXPECT_FALSE(html.contains(QLatin1String("99.00")));
    EXPECT_TRUE(html.contains(QLatin1String("Page 1 of 1")));
}

TEST_F(ReportServerTest, TheLedgerIsPaginatedAndKnowsOnlyRealTerminals)
{
    // Twenty-five bets one minute apart yesterday, from 1.00 up to 25.00.
    for (int i = 0; i < 25; ++i)
        SeedBet(terminal, 100 * (i + 1), 0, At(-1, 0, i));
    const QString first = LedgerPage(QStringLiteral("terminalid=%1").arg(terminal));
    const QString second = LedgerPage(QStringLiteral("terminalid=%1&page=2").arg(terminal));
    // Each row opens with <tr><td>, twenty to a page, so 25 rows split into 20 and 5.
    EXPECT_EQ(first.count(QLatin1String("<tr><td>")), 20);
    EXPECT_EQ(second.count(QLatin1String("<tr><td>")), 5);
    EXPECT_TRUE(first.contains(QLatin1String("Page 1 of 2")));
    EXPECT_TRUE(first.contains(QLatin1String("Older")));
    EXPECT_TRUE(second.contains(QLatin1String("Page 2 of 2")));
    // the newest bet (25.00, balance 325.00) heads page 1, the oldest (1.00) ends page 2
    EXPECT_LT(first.indexOf(QLatin1String(">25.00<")), first.indexOf(QLatin1String(">24.00<")));
    // 1 + 2 + ... + 25 = 325, the balance after the newest bet.
    EXPECT_TRUE(first.contains(QLatin1String(">325.00<")));
    // The oldest row's balance equals its own amount.
    EXPECT_TRUE(second.contains(QLatin1String(">1.00</td><td class=\"num\">1.00<")));

    // Zero, empty, markup and an unknown number all get the same refusal text.
    for (const QString &query : {QStringLiteral("terminalid=0"), QStringLiteral("terminalid="),
                                 QStringLiteral("terminalid=<b>9</b>"),
                                 QStringLiteral("terminalid=999999")}) {
        const QString html = LedgerPage(query);
        EXPECT_TRUE(html.contains(QLatin1String("There is no terminal with this number")))
            << query.toStdString();
        // The markup sent in the query is not echoed into the page.
        EXPECT_FALSE(html.contains(QLatin1String("<b>9</b>")));
    }
}

} // namespace
