/*
 * Shows one day of the terminal's journal in a fixed-size dialog: a table of money exchanges,
 * optionally narrowed to a receipt number, and a block of totals beneath it. Refresh rebuilds both
 * from the journal whenever the day or the receipt text changes, and again after a reprint.
 * DayTotals and DayCsv are free functions over the same exchange list, so the totals and the CSV
 * export use the same rows. When the dialog has no journal, the table stays empty and export does
 * nothing.
 */
#include "JournalScreen.h"

#include "config/ProcedureKeys.h"
#include "journal/JournalRecorder.h"
#include "platform/Messages.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>

namespace {

// The step that completes a movement, per kind, and its accepted outcome.
struct Closing
{
    const char *kind;
    const char *procedure;
    const char *outcome;
};
// A movement counts in the day's totals only when its send row's kind and procedure and its
// outcome all match one entry here. Bet and deposit both close on KPXUBPLACE and are told apart
// only by kind. The order of this array is the order of the totals lines.
const Closing Closings[] = {
    {"bet", ProcKey::KPXUBPLACE, "confirmed"},
    {"deposit", ProcKey::KPXUBPLACE, "confirmed"},
    {"winnings payout", ProcKey::KPXINSPAY, "paid"},
    {"account payout", ProcKey::KPXEFFECTPAYOUT, "paid"},
    {"forced account payout", ProcKey::KPXEFFECTPAYOUT, "paid"},
    {"SMS receipt", ProcKey::SMSRECEIPT, "sent"},
};

QString timeOf(const QString &at)
{
    const QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : at;
}

// The apostrophe is added before quoting, so it ends up inside the quotes. A message He said "no",
// later becomes "He said ""no"", later".
QString csvField(QString s)
{
    // a spreadsheet must not take a server's message for a formula
    if (!s.isEmpty() && QStringLiteral("=+-@").contains(s.front()))
        s.prepend(QLatin1Char('\''));
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r')))
        s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return s;
}

QString outcomeText(const TJournalExchange &x)
{
    return x.HasOutcome() ? x.Outcome.Outcome : QStringLiteral("no outcome");
}

} // namespace

// Walks the whole exchange list once for each closing, in the order of Closings. An exchange
// without an outcome is never counted, a missing amount adds 0, and a kind with no matches gets no
// line at all.
QList<TKindTotal> DayTotals(const QList<TJournalExchange> &exchanges)
{
    QList<TKindTotal> totals;
    for (const Closing &c : Closings) {
        TKindTotal t;
        t.Kind = QString::fromLatin1(c.kind);
        for (const TJournalExchange &x : exchanges) {
            if (x.Send.Kind != t.Kind || x.Send.Procedure != QLatin1String(c.procedure)
                || !x.HasOutcome() || x.Outcome.Outcome != QLatin1String(c.outcome))
                continue;
            ++t.Count;
            t.Cents += x.Outcome.AmountCents.value_or(0);
        }
        if (t.Count > 0)
            totals.append(t);
    }
    return totals;
}

QString DayCsv(const QList<TJournalExchange> &exchanges)
{
    // The header has eleven columns, in the same order as the fields built for each row below.
    QStringList lines {QStringLiteral("time,kind,procedure,outcome,receipt,bet id,amount,currency,"
                                      "user,terminal,message")};
    for (const TJournalExchange &x : exchanges) {
        const TJournalEntry &s = x.Send;
        // Without an outcome row, the send row stands in for it, so receipt, bet id and amount
        // come from what was sent.
        const TJournalEntry &o = x.HasOutcome() ? x.Outcome : x.Send;
        // The outcome's amount wins; the sent amount is used only when the outcome carries none.
        const std::optional<qint64> cents = o.AmountCents ? o.AmountCents : s.AmountCents;
        QStringList f {s.At,
                       s.Kind,
                       s.Procedure,
                       outcomeText(x),
                       o.Receipt.isEmpty() ? s.Receipt : o.Receipt,
                       o.BetId.isEmpty() ? s.BetId : o.BetId,
                       cents ? CentsText(*cents) : QString(),
                       s.Currency,
                       s.User,
                       s.Terminal,
                       x.HasOutcome() ? x.Outcome.Message : QString()};
        for (int i = 0; i < f.size(); ++i)
            if (i != 6) // the amount stays a number
                f[i] = csvField(f[i]);
        lines << f.join(QLatin1Char(','));
    }
    // Lines are separated by CRLF, and the last row also ends with one.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A null journal falls back to TermJournal. That may be null too, which Refresh reports in the
// status label.
TF_Journal::TF_Journal(QWidget *owner, TJournal *journal)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_journal(journal ? journal : TermJournal)
{
    setObjectName(QStringLiteral("F_Journal"));
    setWindowTitle(QStringLiteral("Journal"));
    setFixedSize(984, 624);

    labDay = new QLabel(QStringLiteral("Day:"), this);
    labDay->setObjectName(QStringLiteral("labDay"));
    labDay->setGeometry(10, 14, 50, 24);
    edDay = new QDateEdit(QDate::currentDate(), this);
    edDay->setObjectName(QStringLiteral("edDay"));
    edDay->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDay->setCalendarPopup(true);
    edDay->setGeometry(60, 10, 140, 32);
    labReceiptNo = new QLabel(QStringLiteral("Receipt number:"), this);
    labReceiptNo->setObjectName(QStringLiteral("labReceiptNo"));
    labReceiptNo->setGeometry(230, 14, 120, 24);
    edReceiptNo = new QLineEdit(this);
    edReceiptNo->setObjectName(QStringLiteral("edReceiptNo"));
    edReceiptNo->setGeometry(350, 10, 180, 32);
    edReceiptNo->setPlaceholderText(QStringLiteral("all receipts"));

    sgJournal = new QTableWidget(this);
    sgJournal->setObjectName(QStringLiteral("sgJournal"));
    sgJournal->setGeometry(10, 52, 964, 390);
    sgJournal->setColumnCount(9);
    sgJournal->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Kind"),
                                          QStringLiteral("Step"), QStringLiteral("Outcome"),
                                          QStringLiteral("Receipt"), QStringLiteral("Bet id"),
                                          QStringLiteral("Amount"), QStringLiteral("User"),
                                          QStringLiteral("Message")});
    sgJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgJournal->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgJournal->verticalHeader()->setVisible(false);
    sgJournal->horizontalHeader()->setStretchLastSection(true);
    // There are eight widths for nine columns, because the Message column stretches to fill the
    // rest.
    const int widths[] = {70, 140, 130, 110, 90, 70, 90, 80};
    for (int i = 0; i < 8; ++i)
        sgJournal->setColumnWidth(i, widths[i]);

    memTotals = new QPlainTextEdit(this);
    memTotals->setObjectName(QStringLiteral("memTotals"));
    memTotals->setReadOnly(true);
    memTotals->setGeometry(10, 450, 520, 124);

    labStatus = new QLabel(this);
    labStatus->setObjectName(QStringLiteral("labStatus"));
    labStatus->setGeometry(10, 580, 700, 36);
    labStatus->setWordWrap(true);

    auto button = [this](const char *name, const QString &caption, int x, int y) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 210, 40);
        // Without auto-default, pressing Enter in the receipt field does not press Reprint or
        // Export.
        b->setAutoDefault(false);
        return b;
    };
    btnReprint = button("btnReprint", QStringLiteral("Reprint last receipt"), 544, 450);
    btnExport = button("btnExport", QStringLiteral("Export day as CSV"), 764, 450);
    btnClose = button("btnClose", QStringLiteral("Close"), 764, 576);

    // Every change of the day or of each typed character in the receipt field queries the journal
    // again.
    connect(edDay, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    connect(edReceiptNo, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnReprint, &QPushButton::clicked, this, [this] { btnReprintClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Refresh();
}

// The table and totals are cleared first, so a failed journal query leaves them empty, with the
// exception's text in the status label.
void TF_Journal::Refresh()
{
    sgJournal->setRowCount(0);
    memTotals->clear();
    if (!m_journal) {
        labStatus->setText(QStringLiteral("The terminal's journal is not open."));
        return;
    }
    QList<TJournalExchange> exchanges;
    QList<TJournalEntry> reprints;
    try {
        exchanges = m_journal->Exchanges(edDay->date(), edReceiptNo->text());
        reprints = m_journal->Rows(QStringLiteral("reprint"), edDay->date());
    } catch (const std::exception &e) {
        labStatus->setText(QString::fromUtf8(e.what()));
        return;
    }
    sgJournal->setRowCount(int(exchanges.size()));
    int row = 0;
    for (const TJournalExchange &x : exchanges) {
        const TJournalEntry &o = x.HasOutcome() ? x.Outcome : x.Send;
        // Falls back to the sent amount in the same way DayCsv does, so the screen and the export
        // show the same figure.
        const std::optional<qint64> cents = o.AmountCents ? o.AmountCents : x.Send.AmountCents;
        const QStringList cells {timeOf(x.Send.At),
                                 x.Send.Kind,
                                 x.Send.Procedure,
                                 outcomeText(x),
                                 o.Receipt.isEmpty() ? x.Send.Receipt : o.Receipt,
                                 o.BetId.isEmpty() ? x.Send.BetId : o.BetId,
                                 cents ? CentsText(*cents) : QString(),
                                 x.Send.User,
                                 x.HasOutcome() ? x.Outcome.Message : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The whole row turns red when the outcome is missing, "lost in transport" or "not
            // confirmed". These are the same three cases counted as open below.
            if (!x.HasOutcome() || x.Outcome.Outcome == QLatin1String("lost in transport")
                || x.Outcome.Outcome == QLatin1String("not confirmed"))
                item->setForeground(QColor(0xb0, 0x00, 0x00));
            sgJournal->setItem(row, c, item);
        }
        ++row;
    }

    // totals over the whole day, whatever the filter shows
    QList<TJournalExchange> day = exchanges;
    // A receipt filter narrows the table but not the totals, so the day is read again without the
    // filter. A filter of only spaces counts as no filter here.
    if (!edReceiptNo->text().trimmed().isEmpty())
        day = m_journal->Exchanges(edDay->date());
    QStringList lines;
    for (const TKindTotal &t : DayTotals(day))
        lines << QStringLiteral("%1: %2, %3").arg(t.Kind).arg(t.Count).arg(CentsText(t.Cents));
    int open = 0;
    for (const TJournalExchange &x : day)
        if (!x.HasOutcome() || x.Outcome.Outcome == QLatin1String("lost in transport")
            || x.Outcome.Outcome == QLatin1String("not confirmed"))
            ++open;
    if (open > 0)
        lines << QStringLiteral("outcome not known: %1 (check with the bookmaker)").arg(open);
    if (!reprints.isEmpty())
        lines << QStringLiteral("receipts reprinted: %1").arg(reprints.size());
    if (lines.isEmpty())
        lines << QStringLiteral("No money exchanges on this day.");
    memTotals->setPlainText(lines.join(QLatin1Char('\n')));
    // While the recorder holds a failed write, that message replaces any other status after each
    // refresh.
    if (JournalRecorder && !JournalRecorder->LastError.isEmpty())
        labStatus->setText(JournalRecorder->LastError);
}

// Exports go into a journal-export folder beside the journal file. The result is empty when there
// is no journal.
QString TF_Journal::ExportFolder() const
{
    return m_journal ? QFileInfo(m_journal->File()).absolutePath() + QStringLiteral("/journal-export")
                     : QString();
}

// Exports the whole chosen day, whatever the receipt filter, to journal-<ISO day>.csv. Returns the
// file's path on success and an empty string on any failure, after telling the operator.
QString TF_Journal::btnExportClick()
{
    if (!m_journal)
        return QString();
    const QDate day = edDay->date();
    const QString folder = ExportFolder();
    const QString file = folder + QStringLiteral("/journal-%1.csv").arg(day.toString(Qt::ISODate));
    try {
        QDir().mkpath(folder);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // export leaves an earlier file for that day as it was.
        QSaveFile out(file);
        const QByteArray csv = DayCsv(m_journal->Exchanges(day)).toUtf8();
        // A short write counts as a failure, just as a failed open or commit does. out.errorString
        // gives the reason.
        if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !out.commit()) {
            Messages::ShowError(QStringLiteral("The journal of %1 was not exported: %2")
                                    .arg(day.toString(QStringLiteral("dd.MM.yyyy")), out.errorString()));
            return QString();
        }
    } catch (const std::exception &e) {
        Messages::ShowError(QString::fromUtf8(e.what()));
        return QString();
    }
    labStatus->setText(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(file)));
    return file;
}

// Refreshes whether or not the reprint worked, so the reprint count and any recorder error are
// current.
void TF_Journal::btnReprintClick()
{
    try {
        ReprintLastReceipt();
        labStatus->setText(QStringLiteral("The last receipt was printed again, marked COPY."));
    } catch (const std::exception &e) {
        Messages::ShowError(QStringLiteral("The receipt was not reprinted: %1")
                                .arg(QString::fromUtf8(e.what())));
    }
    Refresh();
}
