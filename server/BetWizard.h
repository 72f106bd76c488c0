#pragma once

#include "BetGenerator.h"
#include "BettingStore.h"
#include "Procedures.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Generated combination bets (the terminal's bet wizard): the stake and payout lists, the
// generated bets with their legs, and the placement of a generated bet.
//
// A generated bet belongs to the session that asked for it and is placed at most once,
// with exactly its legs, stake and payout. Shop settings in the meta table:
// CGB_MIN_LEGS (2) and CGB_MAX_LEGS (12) bound the number of legs.
namespace BetWizard {

// CGBID answers that are not a bet.
inline constexpr int NoCombination = -1; // no legs reach the payout within the tolerances
inline constexpr int BadAmounts = -2; // unreadable, not positive, or payout not above stake
inline constexpr int NoSession = -3; // the caller is not logged on

// Bet type of a generated bet (BET_TYPE, CT) and of each of its legs (BET_TYPE_n).
inline constexpr int GeneratedBetCode = 30000;
inline constexpr int LegBetType = 1;

struct GeneratedLeg
{
    int legNumber = 0;
    int fixtureId = 0;
    int outcomeId = 0;
    QString oddsText; // "2.50"
    QString mark; // "1", "X", "2"
};

struct GeneratedBet
{
    int id = 0;
    int sessionNumber = 0;
    qint64 stakeCents = 0;
    qint64 payoutCents = 0;
    int betId = 0; // the placed bet, 0 while not placed
    QList<GeneratedLeg> legs;
};

// The open fixtures a bet may be composed of: match fixtures of match leagues that have
// not started and need no more than minLegs selections beside them, in kick-off order.
QList<BettingStore::Fixture> OpenFixtures(ServerStore &store, int minLegs,
                                          const QDateTime &now = QDateTime::currentDateTimeUtc());

// The generator's view of the fixtures.
QList<BetGenerator::Fixture> GeneratorFixtures(const QList<BettingStore::Fixture> &fixtures);

// Composes and stores a bet for the session; its CGBID, or one of the negative answers.
int Generate(ServerStore &store, int sessionNumber, qint64 stakeCents, qint64 payoutCents,
             quint32 seed);

std::optional<GeneratedBet> Find(ServerStore &store, int cgbId);

// "12.50" -> 1250; false for anything but digits with at most two decimals.
bool ParseCents(const QString &text, qint64 &cents);

// The stake and payout lists of a new database.
void SeedCgbAmounts(const QSqlDatabase &db);

// A KPXPLACE parameter list that names a generated bet.
bool IsGeneratedBetRequest(const QByteArray &plain);

} // namespace BetWizard

// KPXGETCGBPARAMS, KPXGENCGB, KPXCGBDETAILS, and KPXPLACE for a generated bet.
ProcReply ProcCgbParams(ProcContext &ctx);
ProcReply ProcGenerateCgb(ProcContext &ctx);
ProcReply ProcCgbDetails(ProcContext &ctx);
ProcReply ProcPlaceGeneratedBet(ProcContext &ctx);
