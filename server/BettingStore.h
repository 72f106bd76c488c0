#pragma once

#include "ServerStore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Prices are kept as fractions; the decimal, UK and US texts sent to the terminal are all
// made from the one fraction, so the three notations always agree.
struct OddsTexts
{
    QString decimal; // "3.50"
    QString uk; // "5/2"
    QString us; // "+250", "-200"
    double value = 0.0;
};
OddsTexts MakeOdds(int numerator, int denominator);

// Day count with fraction from 1 January 1900 of a local time, as the terminal reads
// KICKOFFVAL (it adds 2.0 to get its own day count from 30 December 1899).
double KickOffValue(const QDateTime &time);
QString KickOffValueText(const QDateTime &time);

// Markets an outcome belongs to; the values are the coupon's bet types.
namespace Market {
inline constexpr int Match = 1;
inline constexpr int Special = 2;
inline constexpr int CorrectScore = 3;
inline constexpr int HalfFull = 5;
} // namespace Market

// The pseudo-league that stands for "all match leagues through the filter".
inline constexpr int FilterLeague = 999999;
// The correct-score row for every result not listed.
inline constexpr int AnyOtherScoreId = 999999;

// The catalogue (leagues, fixtures, special events, outcomes with their prices), bets
// with their legs and stake lines, and SMS receipts, over the server's store. Every write
// runs in a transaction of that store.
class BettingStore
{
public:
    explicit BettingStore(ServerStore &store) : m_store(store) { }

    struct League
    {
        int id = 0;
        QString name;
        int betType = 1;
        int fixtureCount = 0;
    };

    struct Outcome
    {
        int id = 0;
        int market = 0;
        int eventId = 0; // fixture, special event or correct-score/HF market
        int fixtureId = 0; // 0 for special competitors
        int ord = 0;
        QString name;
        int numerator = 1;
        int denominator = 1;
    };

    struct Fixture
    {
        int id = 0;
        int leagueId = 0;
        QString leagueName;
        QString home;
        QString away;
        QDateTime kickOff; // UTC
        int competitorCount = 3;
        int minAccumulator = 1;
        int csEventId = 0;
        int hfEventId = 0;
        QList<Outcome> outcomes; // home, (draw,) away
        QString Name() const { return home + QStringLiteral(" v ") + away; }
    };

    struct SpecialEvent
    {
        int id = 0;
        int leagueId = 0;
        QString name;
        QDateTime kickOff;
    };

    struct Bet
    {
        int id = 0;
        QString receipt;
        int sessionNumber = 0;
        qint64 totalCents = 0;
        QString stakeText;
        bool confirmed = false;
        int transNumber = 0;
        qint64 taxCents = 0;
    };

    struct StakeLine
    {
        int size = 0;
        qint64 amountCents = 0; // per bet line
        qint64 lines = 0;
        qint64 TotalCents() const { return amountCents * lines; }
    };

    struct Leg
    {
        int legNumber = 0;
        int betType = 0;
        int eventId = 0;
        int outcomeId = 0;
        QString outcomeName;
        QString eventName;
        QString oddsText; // decimal at placement
    };

    struct SmsReceipt
    {
        int betId = 0;
        QString telephone;
        QString text;
    };

    // ---- catalogue ----
    QList<League> Leagues() const; // in display order, without the filter league
    std::optional<League> FindLeague(int id) const;
    // Match fixtures of one league, or (FilterLeague) of every match league whose name
    // starts with one of letters ("" or "*" = any) and, with hours > 0, kicking off
    // between now and now + hours. Kick-off order.
    QList<Fixture> Fixtures(int leagueId, const QString &letters = QString(), int hours = 0,
                            const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    QList<SpecialEvent> SpecialEvents(int leagueId) const;
    // The outcomes of one market event (special event, correct-score or HF market).
    QList<Outcome> MarketOutcomes(int market, int eventId) const;
    // Outcomes with this id in markets of these kinds (one, except for AnyOtherScoreId).
    QList<Outcome> FindOutcomes(int id, const QList<int> &markets) const;
    std::optional<Fixture> FindFixture(int id) const;
    std::optional<SpecialEvent> FindSpecialEvent(int id) const;

    int AddLeague(const QString &name, int betType);
    // Adds a match fixture with its outcomes (2 or 3 fractions home, (draw,) away); the
    // ids given are filled in. withCs/withHf add the two markets with demo prices.
    int AddFixture(Fixture &fixture, const QList<QPair<int, int>> &prices, bool withCs = false,
                   bool withHf = false);
    int AddSpecialEvent(int leagueId, const QString &name, const QDateTime &kickOff,
                        const QList<QPair<QString, QPair<int, int>>> &competitors);

    // ---- bets ----
    // Stores an unconfirmed bet with its legs and stake lines; gives its id and receipt.
    void StoreBet(int sessionNumber, qint64 totalCents, const QString &stakeText,
                  const QList<StakeLine> &stakes, const QList<Leg> &legs, int &betId,
                  QString &receipt);
    std::optional<Bet> FindBet(int betId) const;
    QList<StakeLine> BetStakes(int betId) const;
    QList<Leg> BetLegs(int betId) const;
    // Marks the bet confirmed with its tax; false when it already was (nothing changes).
    bool ConfirmBet(int betId, qint64 taxCents, double rate, const QDateTime &at, int &transNumber);
    // Bets count as placed only once confirmed.
    int PlacedBetCount() const;
    int StoredBetCount() const; // confirmed or not

    // A number kept in the text table of the user's region (stake limits), none when the
    // text is missing or not a number.
    std::optional<double> LimitText(int userId, int number) const;

    // Tax rate on stakes (0.05 = 5 %), 0 unless set.
    double TaxRate() const;
    void SetTaxRate(double rate);

    void RecordSms(int betId, int sessionNumber, const QString &telephone, const QString &text);
    QList<SmsReceipt> SmsReceipts() const;

private:
    ServerStore &m_store;
};

// The demo catalogue of a new database (one transaction, kick-offs relative to now).
void SeedBettingCatalogue(const QSqlDatabase &db);
