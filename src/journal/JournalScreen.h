#pragma once

#include "journal/Journal.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Totals of one kind of money movement on a day: what the server accepted.
struct TKindTotal
{
    QString Kind;
    int Count = 0;
    qint64 Cents = 0;
};

// Per kind: confirmed bets and deposits, paid winnings and account payouts (normal and
// forced), sent SMS receipts; in that order, kinds without a movement left out.
QList<TKindTotal> DayTotals(const QList<TJournalExchange> &exchanges);
// The day's exchanges as CSV, one line per exchange with its outcome, a header first.
QString DayCsv(const QList<TJournalExchange> &exchanges);

// The journal screen: the money exchanges of a day with their outcomes and the totals per
// kind, a filter by receipt number, the day's export as CSV and the reprint of the last
// receipt. Reads the terminal's journal only; nothing here talks to the server.
class TF_Journal : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Journal(QWidget *owner, TJournal *journal = nullptr);

    int ShowModal() { return exec(); }

    QLabel *labDay = nullptr;
    QDateEdit *edDay = nullptr;
    QLabel *labReceiptNo = nullptr;
    QLineEdit *edReceiptNo = nullptr;
    QTableWidget *sgJournal = nullptr;
    QPlainTextEdit *memTotals = nullptr;
    QLabel *labStatus = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnReprint = nullptr;
    QPushButton *btnClose = nullptr;

    // Fills the list and the totals for the chosen day and filter.
    void Refresh();
    // Writes the chosen day (unfiltered) as CSV beside the journal; the file's path.
    QString btnExportClick();
    void btnReprintClick();

    // Where the exports go.
    QString ExportFolder() const;

private:
    TJournal *m_journal;
};
