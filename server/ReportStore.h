#pragma once

#include "ServerStore.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The terminal's books as the report and the ledger page read them: every money movement
// of one terminal (its session number), in cents.
//
// Cash in:  a confirmed bet, the whole amount the customer paid (stake and tax); a deposit
//           into a client account.
// Cash out: winnings paid on a receipt; a payout from a client account.
// The report's STAKES are the confirmed bets' stakes without their tax and TAX the tax, so
// STAKES + TAX is the cash the bets brought in.
namespace ReportStore {

struct Figures
{
    int betCount = 0;
    qint64 stakeCents = 0; // without tax
    qint64 taxCents = 0;
    int depositCount = 0;
    qint64 depositCents = 0;
    int winCount = 0;
    qint64 winCents = 0;
    int payoutCount = 0;
    qint64 payoutCents = 0;
    // Cash taken in less cash paid out by the terminal from its first movement up to the
    // end of the period.
    qint64 balanceCents = 0;
};

// Movements of the terminal from `from` to `to` (both included, local or UTC times).
Figures TerminalFigures(ServerStore &store, int terminalId, const QDateTime &from,
                        const QDateTime &to);

struct Movement
{
    QDateTime at; // UTC
    QString kind; // "Bet", "Deposit", "Winnings paid", "Account payout"
    QString reference; // receipt, account or transaction number
    qint64 amountCents = 0; // positive in, negative out
    qint64 balanceCents = 0; // running balance after this movement
};

// Every movement of the terminal, oldest first, each with the balance after it.
QList<Movement> TerminalMovements(ServerStore &store, int terminalId);

// "12.50", "-3.05".
QString MoneyText(qint64 cents);

} // namespace ReportStore
