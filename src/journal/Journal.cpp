/*
 * Keeps an append-only SQLite record of money exchanges, receipts and notices, and turns decimal
 * amount text into exact cents and back. The constructor opens the file under a connection name of
 * its own and creates the table, indexes and refusal triggers. Append is the only write path.
 * Every read goes through select, which fills TJournalEntry values by column position from the
 * Columns list. Outcome, ack and reprint rows point back at an earlier row through the exchange
 * column, and the lookups follow that link with correlated subqueries. AmountCents and CentsText
 * convert between amount text and whole cents.
 */
#include "Journal.h"

#include "platform/AppPaths.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>

// Points at the journal the running terminal uses. The destructor clears it when it points at the
// journal being destroyed, so it never outlives its object.
TJournal *TermJournal = nullptr;

namespace {

// The order here must match the fixed indexes 0 to 17 in readEntry. Moving a column in one place
// and not the other reads fields into the wrong members.
const char *const Columns = "id, exchange, row, at, day, procedure, kind, user, terminal, "
                            "currency, receipt, bet_id, amount_cents, outcome, message, status, "
                            "detail, blob";

// Reads one row of select's column list by position. A NULL amount_cents leaves AmountCents empty,
// so "no amount" stays distinct from an amount of zero.
TJournalEntry readEntry(const QSqlQuery &q)
{
    TJournalEntry e;
    e.Id = q.value(0).toLongLong();
    e.Exchange = q.value(1).toLongLong();
    e.Row = q.value(2).toString();
    e.At = q.value(3).toString();
    e.Day = q.value(4).toString();
    e.Procedure = q.value(5).toString();
    e.Kind = q.value(6).toString();
    e.User = q.value(7).toString();
    e.Terminal = q.value(8).toString();
    e.Currency = q.value(9).toString();
    e.Receipt = q.value(10).toString();
    e.BetId = q.value(11).toString();
    if (!q.value(12).isNull())
        e.AmountCents = q.value(12).toLongLong();
    e.Outcome = q.value(13).toString();
    e.Message = q.value(14).toString();
    e.Status = q.value(15).toInt();
    e.Detail = q.value(16).toString();
    e.Blob = q.value(17).toByteArray();
    return e;
}

// Binds a null QString as empty text. An explicitly bound NULL would not take the column's DEFAULT
// '' and would break its NOT NULL rule.
QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

} // namespace

QString TJournal::DefaultFile()
{
    return AppPaths::RegistryFolder() + QStringLiteral("/journal.db");
}

// Stores the absolute path, so ReceiptFolder and error texts do not depend on the working
// directory.
TJournal::TJournal(const QString &file) : m_file(QFileInfo(file).absoluteFilePath())
{
    // Gives each journal its own connection name, such as "stakora-journal-1", then "-2". A new
    // journal opened before an old one is destroyed therefore never shares the old one's
    // connection.
    static std::atomic<int> serial {0};
    m_connection = QStringLiteral("stakora-journal-%1").arg(++serial);
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    // The local handle is released before removeDatabase, because Qt expects no handle to a
    // connection that is being removed. The constructor then throws, leaving no registered
    // connection behind.
    if (!db.open()) {
        const QString error = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw Exception(QStringLiteral("Cannot open the journal %1: %2").arg(m_file, error));
    }
    // Restricts the file to its owner's read and write.
    QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery q(db);
    const char *const setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=FULL",
        "CREATE TABLE IF NOT EXISTS entries ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " exchange INTEGER NOT NULL DEFAULT 0,"
        " row TEXT NOT NULL, at TEXT NOT NULL, day TEXT NOT NULL,"
        " procedure TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL DEFAULT '',"
        " user TEXT NOT NULL DEFAULT '', terminal TEXT NOT NULL DEFAULT '',"
        " currency TEXT NOT NULL DEFAULT '', receipt TEXT NOT NULL DEFAULT '',"
        " bet_id TEXT NOT NULL DEFAULT '', amount_cents INTEGER,"
        " outcome TEXT NOT NULL DEFAULT '', message TEXT NOT NULL DEFAULT '',"
        " status INTEGER NOT NULL DEFAULT 0, detail TEXT NOT NULL DEFAULT '', blob BLOB)",
        "CREATE INDEX IF NOT EXISTS entries_day ON entries (day, row)",
        "CREATE INDEX IF NOT EXISTS entries_exchange ON entries (exchange)",
        "CREATE INDEX IF NOT EXISTS entries_row ON entries (row, id)",
        // what was written stays as it was written
        "CREATE TRIGGER IF NOT EXISTS entries_no_update BEFORE UPDATE ON entries "
        "BEGIN SELECT RAISE(ABORT, 'the journal is append-only'); END",
        "CREATE TRIGGER IF NOT EXISTS entries_no_delete BEFORE DELETE ON entries "
        "BEGIN SELECT RAISE(ABORT, 'the journal is append-only'); END",
    };
    // Every statement uses IF NOT EXISTS, so reopening an existing journal changes nothing. Any
    // failure closes and removes the connection before throwing, as on the open path.
    for (const char *sql : setup) {
        if (!q.exec(QString::fromLatin1(sql))) {
            const QString error = q.lastError().text();
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            throw Exception(QStringLiteral("Cannot prepare the journal %1: %2").arg(m_file, error));
        }
    }
}

// The inner block ends the QSqlDatabase handle before removeDatabase runs.
TJournal::~TJournal()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (TermJournal == this)
        TermJournal = nullptr;
}

QString TJournal::ReceiptFolder() const
{
    return QFileInfo(m_file).absolutePath() + QStringLiteral("/journal-receipts");
}

// The entry is taken by value, so filling in At and Day never touches the caller's copy.
qint64 TJournal::Append(TJournalEntry e)
{
    if (e.At.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        // Converting to the local offset makes the ISO text end in that offset, such as "+02:00",
        // which UnknownOutcomeText parses back later.
        e.At = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
        e.Day = now.date().toString(Qt::ISODate);
    } else if (e.Day.isEmpty()) {
        // The first ten characters of an ISO date-time are its yyyy-MM-dd date.
        e.Day = e.At.left(10);
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO entries (exchange, row, at, day, procedure, kind, user, terminal, currency, "
        "receipt, bet_id, amount_cents, outcome, message, status, detail, blob) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(e.Exchange);
    q.addBindValue(e.Row);
    q.addBindValue(e.At);
    q.addBindValue(e.Day);
    // These columns are NOT NULL with an empty default, so they go through text().
    for (const QString *s : {&e.Procedure, &e.Kind, &e.User, &e.Terminal, &e.Currency, &e.Receipt,
                             &e.BetId})
        q.addBindValue(text(*s));
    // An empty AmountCents is bound as a typed NULL, which is the only column besides blob that
    // accepts NULL.
    q.addBindValue(e.AmountCents ? QVariant(*e.AmountCents) : QVariant(QMetaType(QMetaType::LongLong)));
    q.addBindValue(text(e.Outcome));
    q.addBindValue(text(e.Message));
    q.addBindValue(e.Status);
    q.addBindValue(text(e.Detail));
    // A null Blob is stored as NULL. An empty but non-null one is stored as a zero-length blob.
    q.addBindValue(e.Blob.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(e.Blob));
    // a single statement outside a transaction is its own transaction: committed (and, with
    // synchronous=FULL, on disk) when exec returns
    if (!q.exec())
        throw Exception(QStringLiteral("The journal could not record the %1 row: %2")
                            .arg(e.Row, q.lastError().text()));
    // The id comes from the AUTOINCREMENT column, so ids grow in write order, and every "ORDER BY
    // id" below relies on that.
    return q.lastInsertId().toLongLong();
}

// where and tail are pasted into the SQL text, while values go in as positional binds in order.
// Callers must therefore pass only fixed SQL or whitelisted column names in where and tail. A
// failing query throws; it never returns a partial list.
QList<TJournalEntry> TJournal::select(const QString &where, const QVariantList &binds,
                                      const QString &tail) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM entries WHERE %2 %3")
                  .arg(QString::fromLatin1(Columns), where, tail));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    QList<TJournalEntry> out;
    if (!q.exec())
        throw Exception(QStringLiteral("The journal could not be read: %1").arg(q.lastError().text()));
    while (q.next())
        out.append(readEntry(q));
    return out;
}

TJournalEntry TJournal::Entry(qint64 id) const
{
    // value(0) returns a default entry with Id 0, which IsValid treats as "no such row", when the
    // query finds nothing.
    return select(QStringLiteral("id = ?"), {id}).value(0);
}

TJournalEntry TJournal::OutcomeOf(qint64 exchangeId) const
{
    // When more than one outcome names the exchange, the earliest one counts.
    return select(QStringLiteral("row = 'outcome' AND exchange = ?"), {exchangeId},
                  QStringLiteral("ORDER BY id LIMIT 1"))
        .value(0);
}

QList<TJournalEntry> TJournal::Unresolved() const
{
    // An "ack" written at start-up resolves a send row just as an outcome does, so each unresolved
    // exchange is reported once.
    return select(QStringLiteral("row = 'send' AND NOT EXISTS (SELECT 1 FROM entries o WHERE "
                                 "o.exchange = entries.id AND o.row IN ('outcome', 'ack'))"),
                  {}, QStringLiteral("ORDER BY id"));
}

QList<TJournalExchange> TJournal::Exchanges(const QDate &day, const QString &receipt) const
{
    QString where = QStringLiteral("row = 'send' AND day = ?");
    QVariantList binds {day.toString(Qt::ISODate)};
    // A blank receipt filter, or one of only spaces, applies no filter. Otherwise instr matches
    // any substring: "123" keeps the receipts "A1234" and "123".
    if (!receipt.trimmed().isEmpty()) {
        // a placement learns its receipt number from the reply, in its outcome row
        where += QStringLiteral(" AND (instr(receipt, ?) > 0 OR EXISTS (SELECT 1 FROM entries o "
                                "WHERE o.exchange = entries.id AND o.row = 'outcome' AND "
                                "instr(o.receipt, ?) > 0))");
        binds << receipt.trimmed() << receipt.trimmed();
    }
    const QList<TJournalEntry> sends = select(where, binds, QStringLiteral("ORDER BY id"));
    QList<TJournalExchange> out;
    out.reserve(sends.size());
    // Issues one OutcomeOf query per send row found.
    for (const TJournalEntry &s : sends)
        out.append({s, OutcomeOf(s.Id)});
    return out;
}

QList<TJournalEntry> TJournal::Rows(const QString &row, const QDate &day) const
{
    return select(QStringLiteral("row = ? AND day = ?"), {row, day.toString(Qt::ISODate)},
                  QStringLiteral("ORDER BY id"));
}

TJournalEntry TJournal::Last(const QString &row, const QString &column, const QString &value) const
{
    static const QStringList allowed {QStringLiteral("receipt"), QStringLiteral("bet_id"),
                                      QStringLiteral("procedure"), QStringLiteral("kind"),
                                      QStringLiteral("outcome")};
    // Only whitelisted names are pasted into the SQL. An empty or other column falls back to
    // matching the row kind alone, and value is then ignored.
    if (!column.isEmpty() && allowed.contains(column))
        return select(QStringLiteral("row = ? AND %1 = ?").arg(column), {row, value},
                      QStringLiteral("ORDER BY id DESC LIMIT 1"))
            .value(0);
    return select(QStringLiteral("row = ?"), {row}, QStringLiteral("ORDER BY id DESC LIMIT 1"))
        .value(0);
}

TJournalEntry TJournal::LastOutcome(const QString &procedure, const QStringList &outcomes,
                                    const QString &column, const QString &value) const
{
    static const QStringList allowed {QStringLiteral("receipt"), QStringLiteral("bet_id")};
    // An unlisted column returns an invalid entry without querying.
    if (!allowed.contains(column))
        return {};
    QString in;
    QVariantList binds {procedure, value};
    // Builds one placeholder per outcome: {"placed"} gives "?", and {"placed", "paid"} gives "?,
    // ?", bound after procedure and value in that order.
    for (const QString &o : outcomes) {
        in += in.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        binds << o;
    }
    return select(QStringLiteral("row = 'outcome' AND procedure = ? AND %1 = ? AND outcome IN (%2)")
                      .arg(column, in),
                  binds, QStringLiteral("ORDER BY id DESC LIMIT 1"))
        .value(0);
}

QList<TJournalEntry> TJournal::RecentWithReceipt(int count) const
{
    // Selects outcome rows with a receipt, newest first. count is formatted straight into LIMIT.
    return select(QStringLiteral("row = 'outcome' AND receipt <> ''"), {},
                  QStringLiteral("ORDER BY id DESC LIMIT %1").arg(count));
}

int TJournal::RowCount() const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Returns -1 when the count cannot be read, which a real count can never be.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM entries")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A leading sign is removed first and applied to the result at the end, and a comma counts as the
// decimal point. For example, "+3" gives 300, and "12,5" gives 1250.
std::optional<qint64> AmountCents(const QString &textIn)
{
    QString t = textIn.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    // Refuses a lone ".", more than 15 whole digits (which keeps the times-100 within qint64) and
    // a second decimal point.
    if ((whole.isEmpty() && frac.isEmpty()) || whole.size() > 15 || frac.contains(QLatin1Char('.')))
        return std::nullopt;
    // isDigit also accepts non-ASCII digits, which the greater-than-'9' check refuses.
    for (const QString *part : {&whole, &frac})
        for (QChar c : *part)
            if (!c.isDigit() || c.unicode() > '9')
                return std::nullopt;
    qint64 cents = whole.isEmpty() ? 0 : whole.toLongLong() * 100;
    // The first two decimals are padded to two digits: "1.2" becomes 100 + 20 = 120, and "1.234"
    // becomes 100 + 23 = 123 before rounding.
    cents += frac.left(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    // a third decimal rounds half away from zero, as the amount is shown with two
    if (frac.size() > 2 && frac.at(2) >= QLatin1Char('5'))
        cents += 1;
    // Rounding comes before the sign, so "7.005" gives 701 and "-7.005" gives -701.
    return negative ? -cents : cents;
}

// Builds the text from the absolute value: -1250 gives "-12.50", and 5 gives "0.05".
QString CentsText(qint64 cents)
{
    const qint64 a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}
