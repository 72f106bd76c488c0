#pragma once

#include "journal/Journal.h"
#include "printing/TermPrinter.h"
#include "serverlink/GetWebData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QWidget;
class TPrinter;

// Writes the money exchanges of the server link into the journal as they happen (a send
// row before the request leaves, an outcome row when the exchange ends) and keeps every
// printed document with what is needed to print it again. Installed once for the process.
class TJournalRecorder : public TExchangeObserver
{
public:
    explicit TJournalRecorder(TJournal &journal);
    ~TJournalRecorder() override;

    void ExchangeStarting(const TF_GetWebData &link) override;
    void ExchangeEnded(const TF_GetWebData &link) override;
    void KeepPrintJob(const TPrintJob &job);

    // While set, printed documents are kept as reprints of that receipt row.
    qint64 ReprintOf = 0;
    // The last write that failed, for the journal screen; empty when all went in.
    QString LastError;

private:
    TJournal &m_journal;
    qint64 m_pending = 0; // send row of the exchange under way
    TJournalEntry m_send;
    std::unique_ptr<TPrinter> m_keeper;
};

extern TJournalRecorder *JournalRecorder;

using TNameValues = QList<QPair<QString, QString>>;

// The money procedure a request goes to (KPXPLACE, KPXUBPLACE, KPXGETWIN, KPXINSPAY,
// KPXREQUESTPAYOUT, KPXEFFECTPAYOUT, SMSRECEIPT), empty for every other request.
QString MoneyProcedure(const QString &requestUrl);
// The request's data as NAME=value pairs (the plain text of an enciphered request), with
// the session cookie, tokens, keys, passwords and a payout's receipt code left out.
TNameValues RequestValues(const TF_GetWebData &link, const QString &procedure);
// The reply's lines without its session values.
TNameValues ReplyValues(const TF_GetWebData &link);

// The send row and the outcome row the recorder writes for an exchange, without writing.
TJournalEntry SendEntry(const TJournal &journal, const QString &procedure,
                        const TNameValues &request);
TJournalEntry OutcomeEntry(const TJournalEntry &send, const TF_GetWebData &link);

// Opens the terminal's journal beside the settings, starts recording, and tells the
// operator at once of exchanges a stopped terminal left without an outcome. False when the
// journal could not be opened (the operator has been told; the terminal works on).
bool StartJournal(QWidget *owner);
void StopJournal();
// What the operator is told about exchanges without an outcome; empty when there are none.
QString UnknownOutcomeText(const QList<TJournalEntry> &unresolved);

// Kept drawings of a receipt: the till-roll and the sheet layout.
struct TKeptLayouts
{
    QList<TCanvas::Op> TillRoll;
    QList<TCanvas::Op> Sheet;
};
QByteArray SaveLayouts(const TKeptLayouts &layouts);
TKeptLayouts LoadLayouts(const QByteArray &blob);

// Prints the last kept receipt again, marked "COPY", on the receipt printer. Raises with
// the operator's message when there is none or it could not be printed.
void ReprintLastReceipt();
