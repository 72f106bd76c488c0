/*
 * Gathers one terminal's money movements from the bet, deposit, winnings and payout tables, then
 * folds them into figures for a period or into a running ledger. Rows reads each source table that
 * exists, binding the terminal's number. It then sorts all rows by their ISO UTC time text.
 * TerminalFigures and TerminalMovements both walk that list, adding cash in and subtracting cash
 * out through SignedCents. Times are compared as text, so stored times and the period bounds must
 * share the same ISO UTC form.
 */
#include "ReportStore.h"

#include "platform/Exceptions.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cstdlib>

namespace ReportStore {

namespace {

enum class Kind { Bet, Deposit, Winnings, Payout };

// One table of money movements: the SQL gives, for one terminal (the only bound value),
// rows of (time as ISO UTC text, reference, amount in cents, tax in cents).
struct Source
{
    Kind kind;
    const char *table; // the source is skipped while the table does not exist
    const char *sql;
};

// Among rows with equal times, the order of this table decides which comes first, because the
// stable sort keeps the read order for ties.
const Source Sources[] = {
    {Kind::Bet, "bets",
     "SELECT confirmed_at, receipt, total_cents, tax_cents FROM bets "
     "WHERE session_no = ? AND confirmed = 1"},
    {Kind::Deposit, "deposits",
     "SELECT confirmed_at, receipt, amount_cents, 0 FROM deposits "
     "WHERE session_no = ? AND confirmed = 1"},
    {Kind::Winnings, "win_payouts",
     "SELECT paid_at, receipt, amount_cents, 0 FROM win_payouts WHERE session_no = ?"},
    // the cash handed over: the amount less the charge kept from the account; a forced
    // payout is paid at once and only waits for an administrator's approval
    {Kind::Payout, "payout_requests",
     "SELECT completed_at, rcode, amount_cents - charge_cents, 0 FROM payout_requests "
     "WHERE session_no = ? AND status IN (20, 21)"},
};

QString KindText(Kind kind)
{
    switch (kind) {
    case Kind::Bet:
        return QStringLiteral("Bet");
    case Kind::Deposit:
        return QStringLiteral("Deposit");
    case Kind::Winnings:
        return QStringLiteral("Winnings paid");
    case Kind::Payout:
        return QStringLiteral("Account payout");
    }
    return QString();
}

// A source whose table is absent adds no rows, instead of failing the whole report.
bool TableExists(const QSqlDatabase &db, const char *table)
{
    return db.tables().contains(QString::fromLatin1(table));
}

struct Row
{
    Kind kind;
    QString at; // ISO UTC text: compares as time
    QString reference;
    qint64 cents = 0;
    qint64 taxCents = 0;
};

QList<Row> Rows(ServerStore &store, int terminalId)
{
    const QSqlDatabase db = store.Database();
    QList<Row> rows;
    for (const Source &s : Sources) {
        if (!TableExists(db, s.table))
            continue;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(QString::fromLatin1(s.sql));
        if (ok) {
            q.addBindValue(terminalId);
            ok = q.exec();
        }
        // A failed prepare or exec aborts the report with an exception rather than returning
        // partial figures.
        if (!ok)
            throw Exception(QStringLiteral("Database error reading the terminal's %1: %2")
                                .arg(QString::fromLatin1(s.table), q.lastError().text()));
        while (q.next())
            rows.append({s.kind, q.value(0).toString(), q.value(1).toString(),
                         q.value(2).toLongLong(), q.value(3).toLongLong()});
    }
    // The sort compares ISO UTC text, which orders as time, and is stable so that ties keep their
    // source order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.at < b.at; });
    return rows;
}

// Bets and deposits are cash in and count positive; winnings and payouts are cash out, so a
// 500-cent payout counts as -500.
qint64 SignedCents(const Row &r)
{
    return r.kind == Kind::Bet || r.kind == Kind::Deposit ? r.cents : -r.cents;
}

QString IsoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString MoneyText(qint64 cents)
{
    // Sign and magnitude are formatted apart, so -305 gives "-3.05"; llabs keeps both the units
    // and the cents digits positive.
    return QString::asprintf("%s%lld.%02lld", cents < 0 ? "-" : "",
                             static_cast<long long>(std::llabs(cents) / 100),
                             static_cast<long long>(std::llabs(cents) % 100));
}

Figures TerminalFigures(ServerStore &store, int terminalId, const QDateTime &from,
                        const QDateTime &to)
{
    // Both bounds are converted to UTC ISO text so that they compare with the stored times; a
    // local time is converted to UTC first.
    const QString first = IsoUtc(from);
    const QString last = IsoUtc(to);
    Figures f;
    for (const Row &r : Rows(store, terminalId)) {
        // Rows after the period change nothing. Rows before it still feed the balance, which runs
        // from the terminal's first movement. Example: a 1000-cent deposit before the period, then
        // a 250-cent bet with 50 tax inside it, gives balance 1250, betCount 1, stakeCents 200 and
        // taxCents 50.
        if (r.at > last)
            continue;
        f.balanceCents += SignedCents(r);
        if (r.at < first)
            continue;
        switch (r.kind) {
        case Kind::Bet:
            ++f.betCount;
            f.stakeCents += r.cents - r.taxCents;
            f.taxCents += r.taxCents;
            break;
        case Kind::Deposit:
            ++f.depositCount;
            f.depositCents += r.cents;
            break;
        case Kind::Winnings:
            ++f.winCount;
            f.winCents += r.cents;
            break;
        case Kind::Payout:
            ++f.payoutCount;
            f.payoutCents += r.cents;
            break;
        }
    }
    return f;
}

QList<Movement> TerminalMovements(ServerStore &store, int terminalId)
{
    QList<Movement> out;
    qint64 balance = 0;
    for (const Row &r : Rows(store, terminalId)) {
        balance += SignedCents(r);
        // The stored text is parsed back into a UTC time, and the same signed amount feeds both
        // the movement and its running balance.
        out.append({QDateTime::fromString(r.at, Qt::ISODateWithMs).toUTC(), KindText(r.kind),
                    r.reference, SignedCents(r), balance});
    }
    return out;
}

} // namespace ReportStore
