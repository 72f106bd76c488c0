#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// One row of the journal. Rows are only ever appended: an exchange is a "send" row written
// before its request leaves, and its outcome is a later "outcome" row naming it in
// Exchange. Printed receipts ("receipt"), their reprints ("reprint"), the coupons of placed
// bets ("coupon") and start-up notices of unknown outcomes ("ack") are rows too.
struct TJournalEntry
{
    qint64 Id = 0;
    qint64 Exchange = 0; // the row this one speaks of; 0 for a send row
    QString Row;
    QString At; // local time, ISO 8601 with offset
    QString Day; // yyyy-MM-dd of At
    QString Procedure;
    QString Kind;
    QString User;
    QString Terminal;
    QString Currency;
    QString Receipt;
    QString BetId;
    std::optional<qint64> AmountCents;
    QString Outcome;
    QString Message;
    int Status = 0;
    QString Detail;
    QByteArray Blob;

    bool IsValid() const { return Id != 0; }
};

// A send row with its outcome (Outcome.Id is 0 while none was written).
struct TJournalExchange
{
    TJournalEntry Send;
    TJournalEntry Outcome;
    bool HasOutcome() const { return Outcome.IsValid(); }
};

// The terminal's journal: a SQLite file beside the settings store, in WAL mode with full
// synchronous commits, so a row that Append returned is on disk. Updates and deletes are
// refused by the database itself.
class TJournal
{
public:
    // journal.db in the settings store's folder.
    static QString DefaultFile();

    // Opens (creating when new) the journal; raises Exception when it cannot.
    explicit TJournal(const QString &file);
    ~TJournal();
    TJournal(const TJournal &) = delete;
    TJournal &operator=(const TJournal &) = delete;

    QString File() const { return m_file; }
    // Folder of the kept receipts' PDF files, beside the journal.
    QString ReceiptFolder() const;

    // Writes one row in its own transaction and returns its id; At and Day are filled in
    // when empty. Raises Exception when the row could not be written.
    qint64 Append(TJournalEntry entry);

    TJournalEntry Entry(qint64 id) const;
    // The outcome row of an exchange, invalid when none was written.
    TJournalEntry OutcomeOf(qint64 exchangeId) const;
    // Send rows that have neither an outcome nor a start-up notice, oldest first.
    QList<TJournalEntry> Unresolved() const;
    // The exchanges sent on day, with their outcomes, oldest first; receipt, when not
    // empty, keeps those whose receipt number contains it.
    QList<TJournalExchange> Exchanges(const QDate &day, const QString &receipt = QString()) const;
    // Rows of one kind of row on day, oldest first.
    QList<TJournalEntry> Rows(const QString &row, const QDate &day) const;
    // The newest row of that kind of row matching an optional column value.
    TJournalEntry Last(const QString &row, const QString &column = QString(),
                       const QString &value = QString()) const;
    // The newest outcome row of procedure with that outcome and column value.
    TJournalEntry LastOutcome(const QString &procedure, const QStringList &outcomes,
                              const QString &column, const QString &value) const;
    // Newest send rows that carry a receipt number, newest first.
    QList<TJournalEntry> RecentWithReceipt(int count) const;
    int RowCount() const;

private:
    QList<TJournalEntry> select(const QString &where, const QVariantList &binds,
                                const QString &tail = QString()) const;
    QString m_file;
    QString m_connection;
};

// The journal of the running terminal; null when none is open.
extern TJournal *TermJournal;

// Exact cents of a decimal amount text ("12.50", "12,5", "-3", " 7.005" is refused);
// nothing when the text is not an amount.
std::optional<qint64> AmountCents(const QString &text);
// "12.50" for 1250.
QString CentsText(qint64 cents);
