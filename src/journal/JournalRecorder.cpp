/*
 * Journals the terminal's money exchanges and printed receipts, and reports on them at start-up.
 * The recorder observes each web exchange. For one whose URL matches a money procedure it appends
 * a "send" row before the request leaves, then an "outcome" row classified from the reply when the
 * exchange ends. Secret names are dropped from both rows. As print keeper it renders each print
 * job in both layouts, keeps the job's own layout as a PDF and stores both as a blob in a
 * "receipt" or "reprint" row. StartJournal opens the journal and recorder and tells the operator
 * about sends left without an outcome. ReprintLastReceipt replays the newest kept receipt under a
 * copy mark, with ReprintOf set for the duration.
 */
#include "JournalRecorder.h"

#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "platform/StringList.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QUrl>

Q_LOGGING_CATEGORY(lcJournal, "stakora.journal")

TJournalRecorder *JournalRecorder = nullptr;

namespace {

// Only exchanges whose URL matches one of these procedures' configured URLs are journalled. The
// first match in this order wins.
const char *const MoneyKeys[] = {
    ProcKey::KPXPLACE,   ProcKey::KPXUBPLACE,       ProcKey::KPXGETWIN,       ProcKey::KPXINSPAY,
    ProcKey::SMSRECEIPT, ProcKey::KPXREQUESTPAYOUT, ProcKey::KPXEFFECTPAYOUT,
};

bool is(const QString &procedure, const char *key)
{
    return procedure == QLatin1String(key);
}

// Finds a name case-insensitively and returns the first match. An absent name returns an empty
// string, just as an empty value does.
QString value(const TNameValues &values, const QString &name)
{
    for (const auto &nv : values)
        if (nv.first.compare(name, Qt::CaseInsensitive) == 0)
            return nv.second;
    return QString();
}

// Names that carry the session, a token, a key or a secret code; never journalled.
bool secretName(const QString &name, const QString &procedure)
{
    // Names that are DATA followed by digits are dropped, except DATA3: "data1" is dropped, while
    // "Data3" is kept as the bet id.
    static const QRegularExpression data(QStringLiteral("^DATA[0-9]+$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (data.match(name).hasMatch())
        return name.compare(QLatin1String("DATA3"), Qt::CaseInsensitive) != 0; // the bet id
    static const QStringList secrets {QStringLiteral("password"), QStringLiteral("ckey"),
                                      QStringLiteral("skey"), QStringLiteral("seq")};
    if (secrets.contains(name.toLower()))
        return true;
    // the client's receipt code is what releases an account payout
    return is(procedure, ProcKey::KPXEFFECTPAYOUT)
        && name.compare(QLatin1String("rcode"), Qt::CaseInsensitive) == 0;
}

// Drops empty parts and secret names, the latter checked on the trimmed raw name before any
// decoding. A part without '=' keeps its name with a null value. With decode, '+' becomes a space
// before percent decoding, as in form encoding: "MS=12%2C50" gives MS = "12,50".
TNameValues splitPairs(const QStringList &parts, const QString &procedure, bool decode)
{
    TNameValues out;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? part : part.left(eq);
        QString v = eq < 0 ? QString() : part.mid(eq + 1);
        if (secretName(name.trimmed(), procedure))
            continue;
        if (decode)
            v = QUrl::fromPercentEncoding(v.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        out.append({name.trimmed(), v});
    }
    return out;
}

// Joins the values as name=value lines and cuts the whole text at 4000 characters.
QString joinValues(const TNameValues &values)
{
    QStringList lines;
    for (const auto &nv : values)
        lines << nv.first + QLatin1Char('=') + nv.second;
    // a reply may be long (stake lines per size); the journal keeps what identifies it
    return lines.join(QLatin1Char('\n')).left(4000);
}

QString urlWithoutQuery(const QString &url)
{
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return (q < 0 ? url : url.left(q)).trimmed();
}


} // namespace

// Compares the URLs without their query parts and case-insensitively. Returns empty when there is
// no URL configuration, no target or no match, and an empty result means the exchange is not
// journalled.
QString MoneyProcedure(const QString &requestUrl)
{
    if (!UrlConfig)
        return QString();
    const QString target = urlWithoutQuery(requestUrl);
    if (target.isEmpty())
        return QString();
    for (const char *key : MoneyKeys) {
        const QString url = urlWithoutQuery(UrlConfig->GetURL(QString::fromLatin1(key)));
        if (!url.isEmpty() && url.compare(target, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(key);
    }
    return QString();
}

// Handles three request shapes: an enciphered POST (its URL carries "?DATA0=") is read from the
// memo's lines without decoding, a plain POST from its '&'-separated body, and anything else from
// the URL query. A URL without '?' yields no values.
TNameValues RequestValues(const TF_GetWebData &link, const QString &procedure)
{
    const QString url = link.RequestURL;
    if (link.Method == TF_GetWebData::MethodPost && url.contains(QLatin1String("?DATA0="))) {
        // enciphered: the plain text is what the link put into its memo before enciphering
        return splitPairs(link.Memo1->toPlainText().split(QRegularExpression(QStringLiteral("\r?\n"))),
                          procedure, false);
    }
    if (link.Method == TF_GetWebData::MethodPost)
        return splitPairs(QString::fromUtf8(link.PostData).split(QLatin1Char('&')), procedure, true);
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {};
    return splitPairs(url.mid(q + 1).split(QLatin1Char('&')), procedure, true);
}

// Skips unnamed reply lines. The check passes an empty procedure, so the payout-only "rcode" rule
// never drops a reply value.
TNameValues ReplyValues(const TF_GetWebData &link)
{
    TNameValues out;
    const TStringList &reply = *link.ReplyList;
    for (int i = 0; i < reply.Count(); ++i) {
        const QString name = reply.Names(i);
        if (name.isEmpty() || secretName(name, QString()))
            continue;
        out.append({name, reply.ValueFromIndex(i)});
    }
    return out;
}

// Starts a send row with user, session, currency and the filtered request text, then fills kind,
// amount, receipt and bet id per procedure. Follow-up procedures copy amount and identifiers from
// earlier outcome rows in the same journal. A lookup that finds nothing leaves those fields empty.
TJournalEntry SendEntry(const TJournal &journal, const QString &procedure,
                        const TNameValues &request)
{
    TJournalEntry e;
    e.Row = QStringLiteral("send");
    e.Procedure = procedure;
    e.User = TermRegistry ? TermRegistry->UserName : QString();
    e.Terminal = F_GetWebData ? F_GetWebData->SessionNumber : QString();
    e.Currency = CurrencyCode;
    e.Detail = joinValues(request);

    // Copies kind, receipt and amount from the newest "placed" KPXPLACE outcome with the same bet
    // id, which OutcomeEntry fills from the placement reply's BETID.
    auto fromPlacement = [&](const QString &betId) {
        const TJournalEntry placed = journal.LastOutcome(QString::fromLatin1(ProcKey::KPXPLACE),
                                                         {QStringLiteral("placed")},
                                                         QStringLiteral("bet_id"), betId);
        if (placed.IsValid()) {
            e.Kind = placed.Kind;
            e.Receipt = placed.Receipt;
            e.AmountCents = placed.AmountCents;
        }
    };

    if (is(procedure, ProcKey::KPXPLACE)) {
        const bool deposit = value(request, QStringLiteral("BET_TYPE")) == QLatin1String("40000");
        e.Kind = deposit ? QStringLiteral("deposit") : QStringLiteral("bet");
        // A deposit's amount is read from AM, a bet's from MS. Text that AmountCents refuses
        // leaves the amount empty.
        e.AmountCents = AmountCents(value(request, deposit ? QStringLiteral("AM") : QStringLiteral("MS")));
    } else if (is(procedure, ProcKey::KPXUBPLACE)) {
        e.BetId = value(request, QStringLiteral("Data3"));
        e.Kind = QStringLiteral("bet");
        fromPlacement(e.BetId);
    } else if (is(procedure, ProcKey::SMSRECEIPT)) {
        e.BetId = value(request, QStringLiteral("bid"));
        fromPlacement(e.BetId);
        // Kind is set after the lookup so that it replaces the placement's kind.
        e.Kind = QStringLiteral("SMS receipt");
    } else if (is(procedure, ProcKey::KPXGETWIN) || is(procedure, ProcKey::KPXINSPAY)) {
        e.Kind = QStringLiteral("winnings payout");
        e.Receipt = value(request, is(procedure, ProcKey::KPXGETWIN) ? QStringLiteral("RECEIPT")
                                                                     : QStringLiteral("RECEIPTID"));
        // Amount and bet id come from the newest answered KPXGETWIN outcome for this receipt.
        // Without one, both stay empty.
        if (is(procedure, ProcKey::KPXINSPAY)) {
            const TJournalEntry lookup = journal.LastOutcome(
                QString::fromLatin1(ProcKey::KPXGETWIN), {QStringLiteral("answered")},
                QStringLiteral("receipt"), e.Receipt);
            e.AmountCents = lookup.AmountCents;
            e.BetId = lookup.BetId;
        }
    } else if (is(procedure, ProcKey::KPXREQUESTPAYOUT)) {
        e.Kind = QStringLiteral("account payout");
    } else if (is(procedure, ProcKey::KPXEFFECTPAYOUT)) {
        e.Kind = value(request, QStringLiteral("forc")) == QLatin1String("1")
            ? QStringLiteral("forced account payout")
            : QStringLiteral("account payout");
        // the payout's id on the server stands in for a receipt number
        e.Receipt = value(request, QStringLiteral("wid"));
        // Matches the wid against the receipt of the request-payout outcome, which OutcomeEntry
        // fills from that reply's WID.
        const TJournalEntry lookup = journal.LastOutcome(
            QString::fromLatin1(ProcKey::KPXREQUESTPAYOUT), {QStringLiteral("answered")},
            QStringLiteral("receipt"), e.Receipt);
        e.AmountCents = lookup.AmountCents;
    }
    return e;
}

// Copies the send row's identifying fields, then settles the outcome in order. A transport failure
// with no reply values is "lost in transport". A reply without a verdict is "not confirmed". A
// verdict that fails the check is "refused". Anything else gets the procedure's success word. Only
// accepted replies add their receipt, bet id or amount.
TJournalEntry OutcomeEntry(const TJournalEntry &send, const TF_GetWebData &link)
{
    TJournalEntry o;
    o.Row = QStringLiteral("outcome");
    o.Exchange = send.Id;
    o.Procedure = send.Procedure;
    o.Kind = send.Kind;
    o.User = send.User;
    o.Terminal = send.Terminal;
    o.Currency = send.Currency;
    o.Receipt = send.Receipt;
    o.BetId = send.BetId;
    o.AmountCents = send.AmountCents;
    o.Status = link.StatusCode;

    const TNameValues reply = ReplyValues(link);
    o.Detail = joinValues(reply);
    const QString procedure = send.Procedure;
    const bool transportFailed = link.StatusCode >= TF_GetWebData::StatusHttpFailure;
    // A transport failure that still brought reply values goes on to the verdict check like any
    // reply.
    if (transportFailed && reply.isEmpty()) {
        o.Outcome = QStringLiteral("lost in transport");
        o.Message = link.StatusDesc;
        return o;
    }

    QString success = QStringLiteral("answered");
    if (is(procedure, ProcKey::KPXPLACE))
        success = QStringLiteral("placed");
    else if (is(procedure, ProcKey::KPXUBPLACE))
        success = QStringLiteral("confirmed");
    else if (is(procedure, ProcKey::KPXINSPAY) || is(procedure, ProcKey::KPXEFFECTPAYOUT))
        success = QStringLiteral("paid");
    else if (is(procedure, ProcKey::SMSRECEIPT))
        success = QStringLiteral("sent");

    // the key that carries the server's verdict, per procedure
    QString verdictKey = QStringLiteral("ERRCODE");
    // Deposits read STATUS. Placements, win queries and insurance payouts read ERROR. All others
    // read ERRCODE, and SMS receipts fall back to STATUS when ERRCODE is empty.
    const bool deposit = is(procedure, ProcKey::KPXPLACE) && send.Kind == QLatin1String("deposit");
    if (deposit)
        verdictKey = QStringLiteral("STATUS");
    else if (is(procedure, ProcKey::KPXPLACE) || is(procedure, ProcKey::KPXGETWIN)
             || is(procedure, ProcKey::KPXINSPAY))
        verdictKey = QStringLiteral("ERROR");
    QString verdict = value(reply, verdictKey);
    if (verdict.isEmpty() && is(procedure, ProcKey::SMSRECEIPT)) {
        verdictKey = QStringLiteral("STATUS");
        verdict = value(reply, verdictKey);
    }
    if (verdict.trimmed().isEmpty()) {
        // an answer without a verdict: the server may or may not have acted on it
        o.Outcome = QStringLiteral("not confirmed");
        o.Message = QStringLiteral("The reply carried no %1 (status %2)").arg(verdictKey).arg(link.StatusCode);
        return o;
    }
    bool number = false;
    // For KPXUBPLACE any non-negative code passes, so 3 is accepted; every other procedure needs
    // exactly 0. Text that is not a number, such as "x", is always refused.
    const int code = verdict.trimmed().toInt(&number);
    // a confirmation's non-negative codes are all acceptances
    const bool ok = number && (is(procedure, ProcKey::KPXUBPLACE) ? code >= 0 : code == 0);
    o.Outcome = ok ? success : QStringLiteral("refused");
    // Takes ERRMSG first, then STATUSDESC, then the bare verdict, such as "ERROR 7".
    if (!ok) {
        o.Message = value(reply, QStringLiteral("ERRMSG"));
        if (o.Message.isEmpty())
            o.Message = value(reply, QStringLiteral("STATUSDESC"));
        if (o.Message.isEmpty())
            o.Message = verdictKey + QLatin1Char(' ') + verdict;
    }
    if (!ok)
        return o;

    // The placement's receipt and bet id are learned here, and Exchanges' receipt search and
    // fromPlacement both read them from this row.
    if (is(procedure, ProcKey::KPXPLACE)) {
        o.Receipt = value(reply, QStringLiteral("RECEIPT"));
        o.BetId = value(reply, QStringLiteral("BETID"));
    } else if (is(procedure, ProcKey::KPXGETWIN)) {
        o.AmountCents = AmountCents(value(reply, QStringLiteral("AMOUNT")));
        o.BetId = value(reply, QStringLiteral("BETID"));
        // A STATUS of 1 keeps the outcome "answered" and only adds the note.
        if (value(reply, QStringLiteral("STATUS")) == QLatin1String("1"))
            o.Message = QStringLiteral("not payable");
    } else if (is(procedure, ProcKey::KPXREQUESTPAYOUT)) {
        // WID is stored as the receipt so that a later effect-payout send can find this row by its
        // wid.
        o.Receipt = value(reply, QStringLiteral("WID"));
        o.AmountCents = AmountCents(value(reply, QStringLiteral("NETAMOUNT")));
    } else if (is(procedure, ProcKey::KPXUBPLACE)) {
        o.Message = QStringLiteral("transaction ") + value(reply, QStringLiteral("TRANSNUM"));
    }
    return o;
}

// ---- the recorder ----

TJournalRecorder::TJournalRecorder(TJournal &journal) : m_journal(journal)
{
    // Registers this recorder as the exchange observer and the print keeper. The destructor
    // unregisters the observer only while it is still this one.
    TF_GetWebData::SetExchangeObserver(this);
    SetPrintKeeper([this](const TPrintJob &job) { KeepPrintJob(job); });
    JournalRecorder = this;
}

TJournalRecorder::~TJournalRecorder()
{
    if (TF_GetWebData::ExchangeObserver() == this)
        TF_GetWebData::SetExchangeObserver(nullptr);
    SetPrintKeeper({});
    if (JournalRecorder == this)
        JournalRecorder = nullptr;
}

void TJournalRecorder::ExchangeStarting(const TF_GetWebData &link)
{
    // Cleared first, so that an exchange that is not journalled, or whose send row failed to
    // write, leaves ExchangeEnded nothing to record. Only one exchange is tracked at a time.
    m_pending = 0;
    const QString procedure = MoneyProcedure(link.RequestURL);
    if (procedure.isEmpty())
        return;
    try {
        m_send = SendEntry(m_journal, procedure, RequestValues(link, procedure));
        m_pending = m_journal.Append(m_send);
        // The new id goes into m_send so that the outcome row's Exchange names this send.
        m_send.Id = m_pending;
    } catch (const std::exception &e) {
        // the server keeps the books; a journal that cannot write must not stop the shop
        LastError = QString::fromUtf8(e.what());
        qCWarning(lcJournal).noquote() << LastError;
    }
}

void TJournalRecorder::ExchangeEnded(const TF_GetWebData &link)
{
    if (m_pending == 0)
        return;
    // Cleared before writing, so a second end call, or a failed outcome write, never writes a
    // second outcome.
    m_pending = 0;
    try {
        m_journal.Append(OutcomeEntry(m_send, link));
    } catch (const std::exception &e) {
        LastError = QString::fromUtf8(e.what());
        qCWarning(lcJournal).noquote() << LastError;
    }
}

namespace {

// Writes the op count, then box, text, font and image for each op, which readOps reads back in the
// same order.
void writeOps(QDataStream &out, const QList<TCanvas::Op> &ops)
{
    out << quint32(ops.size());
    for (const TCanvas::Op &op : ops)
        out << op.box << op.text << op.font << op.image;
}

QList<TCanvas::Op> readOps(QDataStream &in)
{
    quint32 n = 0;
    in >> n;
    QList<TCanvas::Op> ops;
    // Stops at the first stream error, so a truncated or damaged blob ends the loop early instead
    // of running the full count.
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        TCanvas::Op op;
        in >> op.box >> op.text >> op.font >> op.image;
        ops.append(op);
    }
    return ops;
}

// LoadLayouts refuses any blob that does not start with this value.
constexpr quint32 LayoutsMagic = 0x534b4c31; // "SKL1"

// The receipt number of a recent exchange that the document prints, and that exchange.
TJournalEntry printedExchange(const TJournal &journal, const TKeptLayouts &layouts,
                              const QString &barcode)
{
    // Collects the barcode and every text op, all trimmed. The first of the 20 newest outcome rows
    // with a receipt whose receipt equals one of these texts exactly is taken. With no match the
    // result is an invalid entry with empty fields.
    QSet<QString> texts;
    if (!barcode.isEmpty())
        texts.insert(barcode.trimmed());
    for (const auto *ops : {&layouts.TillRoll, &layouts.Sheet})
        for (const TCanvas::Op &op : *ops)
            if (!op.text.isEmpty())
                texts.insert(op.text.trimmed());
    for (const TJournalEntry &e : journal.RecentWithReceipt(20))
        if (texts.contains(e.Receipt))
            return e;
    return {};
}

} // namespace

// The stream version is fixed on both sides, so a blob reads back exactly as it was written.
QByteArray SaveLayouts(const TKeptLayouts &layouts)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << LayoutsMagic;
    writeOps(out, layouts.TillRoll);
    writeOps(out, layouts.Sheet);
    return blob;
}

// Throws on a wrong leading value or any stream error, and never returns partly read layouts.
TKeptLayouts LoadLayouts(const QByteArray &blob)
{
    TKeptLayouts layouts;
    QDataStream in(blob);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    in >> magic;
    if (magic != LayoutsMagic)
        throw Exception(QStringLiteral("The kept receipt cannot be read."));
    layouts.TillRoll = readOps(in);
    layouts.Sheet = readOps(in);
    if (in.status() != QDataStream::Ok)
        throw Exception(QStringLiteral("The kept receipt cannot be read."));
    return layouts;
}

void TJournalRecorder::KeepPrintJob(const TPrintJob &job)
{
    // Creates the keeper printer once and keeps it. It has no simulated printers and prints only
    // to PDF, in the receipt folder beside the journal.
    if (!m_keeper) {
        m_keeper = std::make_unique<TPrinter>();
        m_keeper->SetSimulatedPrinters({});
    }
    TPrinter &keeper = *m_keeper;
    keeper.SetPdfFolder(m_journal.ReceiptFolder());
    const int pdfIndex = int(keeper.Printers().indexOf(TPrinter::PdfPrinterName));
    keeper.SetPrinterIndex(pdfIndex);

    QImage logo;
    if (job.WithLogo && job.Settings) {
        QImageReader reader(job.Settings->GetLogoFileName());
        logo = reader.read();
    }
    TKeptLayouts layouts;
    QString pdf;
    // both layouts, so that a copy fits whichever printer is the receipt printer then; the
    // one the job printed is written as the kept PDF
    for (const bool tillRoll : {job.TillRoll, !job.TillRoll}) {
        // The job's own layout is rendered first, then the other one.
        keeper.SetTillRoll(tillRoll);
        try {
            TTermPrinter p(&keeper, tillRoll);
            if (tillRoll && job.TillRollLayout)
                job.TillRollLayout(p);
            else if (!tillRoll && job.SheetLayout)
                job.SheetLayout(p, job.WithLogo && !logo.isNull() ? &logo : nullptr);
            if (!job.Barcode.isEmpty())
                p.PrintBarcode(job.Barcode, keeper.Dpi() * 3 / 25);
            (tillRoll ? layouts.TillRoll : layouts.Sheet) = keeper.Canvas()->Ops();
            // Only the job's own layout is ended as a document, giving one PDF per job. Its file
            // name alone goes into the row. The other layout keeps only its ops.
            if (keeper.Printing()) {
                if (tillRoll == job.TillRoll) {
                    keeper.EndDoc();
                    pdf = QFileInfo(keeper.LastDocumentPath()).fileName();
                } else {
                    keeper.Abort();
                }
            }
        } catch (const std::exception &e) {
            // A failing layout aborts its document and stays empty in the blob. The other layout
            // is still tried.
            keeper.Abort();
            qCWarning(lcJournal) << "layout not kept:" << e.what();
        }
    }

    TJournalEntry e;
    // While ReprintOf is set, the row is a "reprint" whose Exchange is the id of the receipt row
    // being reprinted. Otherwise Exchange is the send row named by the matched outcome, or 0 when
    // no outcome matched.
    e.Row = ReprintOf ? QStringLiteral("reprint") : QStringLiteral("receipt");
    e.User = TermRegistry ? TermRegistry->UserName : QString();
    e.Terminal = F_GetWebData ? F_GetWebData->SessionNumber : QString();
    e.Currency = CurrencyCode;
    if (ReprintOf) {
        const TJournalEntry original = m_journal.Entry(ReprintOf);
        e.Exchange = original.Id;
        e.Kind = original.Kind;
        e.Receipt = original.Receipt;
        e.BetId = original.BetId;
        e.AmountCents = original.AmountCents;
    } else {
        const TJournalEntry exchange = printedExchange(m_journal, layouts, job.Barcode);
        e.Exchange = exchange.Exchange;
        e.Kind = exchange.Kind;
        e.Receipt = exchange.Receipt;
        e.BetId = exchange.BetId;
        e.AmountCents = exchange.AmountCents;
    }
    // The row is written whether the job printed or not. Detail is empty when no PDF was ended.
    e.Outcome = job.Printed ? QStringLiteral("printed") : QStringLiteral("not printed");
    e.Message = job.Error;
    e.Detail = pdf;
    // Stores both layouts, which is what ReprintLastReceipt replays.
    e.Blob = SaveLayouts(layouts);
    try {
        m_journal.Append(e);
    } catch (const std::exception &ex) {
        LastError = QString::fromUtf8(ex.what());
        qCWarning(lcJournal).noquote() << LastError;
    }
}

// ---- start-up ----

namespace {
// These own the open journal and recorder. TermJournal points into openJournal and is cleared
// together with it.
std::unique_ptr<TJournal> openJournal;
std::unique_ptr<TJournalRecorder> openRecorder;

// Gives the operator an instruction per procedure and kind, with a general one for any other
// procedure.
QString whatToCheck(const TJournalEntry &e)
{
    const QString p = e.Procedure;
    if (is(p, ProcKey::KPXPLACE) && e.Kind == QLatin1String("deposit"))
        return QStringLiteral("whether the deposit reached the client's account, before taking "
                              "the money again or handing it back");
    if (is(p, ProcKey::KPXPLACE))
        return QStringLiteral("whether the bet was placed, before taking the stake again or "
                              "handing it back");
    if (is(p, ProcKey::KPXUBPLACE))
        return QStringLiteral("whether the %1 was confirmed, before printing a receipt for it or "
                              "handing the money back")
            .arg(e.Kind.isEmpty() ? QStringLiteral("bet") : e.Kind);
    if (is(p, ProcKey::KPXINSPAY))
        return QStringLiteral("whether the receipt is already paid out, before paying the "
                              "customer");
    if (is(p, ProcKey::KPXEFFECTPAYOUT))
        return QStringLiteral("whether the account payout was recorded, before handing out the "
                              "cash");
    if (is(p, ProcKey::SMSRECEIPT))
        return QStringLiteral("whether the SMS receipt was sent, before printing the receipt");
    return QStringLiteral("what the server did with it, before paying or taking money for it");
}

} // namespace

// Returns empty text for an empty list. Each item shows the send time reformatted when At parses,
// and as stored otherwise. The trim removes the leading space that an empty currency would leave
// before the amount.
QString UnknownOutcomeText(const QList<TJournalEntry> &unresolved)
{
    if (unresolved.isEmpty())
        return QString();
    QStringList items;
    for (const TJournalEntry &e : unresolved) {
        QStringList facts;
        const QDateTime at = QDateTime::fromString(e.At, Qt::ISODateWithMs);
        facts << QStringLiteral("sent %1").arg(at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : e.At);
        if (!e.User.isEmpty())
            facts << QStringLiteral("by %1").arg(e.User);
        if (!e.Receipt.isEmpty())
            facts << QStringLiteral("receipt %1").arg(e.Receipt);
        if (!e.BetId.isEmpty())
            facts << QStringLiteral("bet id %1").arg(e.BetId);
        if (e.AmountCents)
            facts << QStringLiteral("amount %1 %2").arg(e.Currency, CentsText(*e.AmountCents)).trimmed();
        items << QStringLiteral("- %1 (%2): %3.\n  Check with the bookmaker %4.")
                     .arg(e.Kind.isEmpty() ? QStringLiteral("exchange") : e.Kind, e.Procedure,
                          facts.join(QStringLiteral(", ")), whatToCheck(e));
    }
    return QStringLiteral("The terminal stopped while it waited for the server's answer. What "
                          "became of %1 is not known:\n\n%2")
        .arg(unresolved.size() == 1 ? QStringLiteral("this exchange")
                                    : QStringLiteral("these exchanges"),
             items.join(QStringLiteral("\n")));
}

bool StartJournal(QWidget *owner)
{
    Q_UNUSED(owner);
    // Closes any journal opened before, so calling StartJournal again replaces it.
    StopJournal();
    try {
        openJournal = std::make_unique<TJournal>(TJournal::DefaultFile());
    } catch (const std::exception &e) {
        Messages::ShowError(QStringLiteral("The terminal's journal cannot be opened: %1\nMoney "
                                           "exchanges are not recorded on this terminal.")
                                .arg(QString::fromUtf8(e.what())));
        // Without a journal no recorder is created, so exchanges run unrecorded and TermJournal
        // stays null.
        return false;
    }
    TermJournal = openJournal.get();
    // The recorder is in place before the check, so exchanges started after this point are
    // recorded.
    openRecorder = std::make_unique<TJournalRecorder>(*openJournal);
    try {
        const QList<TJournalEntry> unresolved = openJournal->Unresolved();
        if (!unresolved.isEmpty()) {
            qCWarning(lcJournal) << unresolved.size() << "exchange(s) without an outcome";
            Messages::ShowError(UnknownOutcomeText(unresolved));
            // told once: the notice names the exchange, which itself stays as it was
            for (const TJournalEntry &e : unresolved) {
                // The ack names the send through Exchange, which keeps that send out of Unresolved
                // at the next start. An ack that fails to write is reported, and the send is
                // listed again at the next start.
                TJournalEntry ack;
                ack.Row = QStringLiteral("ack");
                ack.Exchange = e.Id;
                ack.Procedure = e.Procedure;
                ack.Kind = e.Kind;
                ack.Outcome = QStringLiteral("unknown");
                ack.Message = QStringLiteral("operator told at start-up");
                openJournal->Append(ack);
            }
        }
    } catch (const std::exception &e) {
        // A failing check or ack is reported, yet the journal stays open and StartJournal still
        // returns true.
        Messages::ShowError(QString::fromUtf8(e.what()));
    }
    return true;
}

void StopJournal()
{
    // The recorder goes first because it holds a reference to the journal.
    openRecorder.reset();
    openJournal.reset();
    TermJournal = nullptr;
}

// ---- reprint ----

void ReprintLastReceipt()
{
    if (!TermJournal)
        throw Exception(QStringLiteral("The terminal's journal is not open: there is no receipt "
                                       "to reprint."));
    // Only "receipt" rows are searched, so the newest original is reprinted, never an earlier
    // reprint.
    TJournalEntry last = TermJournal->Last(QStringLiteral("receipt"));
    if (!last.IsValid() || last.Blob.isEmpty())
        throw Exception(QStringLiteral("There is no printed receipt to reprint."));
    const TKeptLayouts layouts = LoadLayouts(last.Blob);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // Returns the height the kept ops cover: the lowest box bottom plus one, or 0 when there are
    // none.
    auto bottomOf = [](const QList<TCanvas::Op> &ops) {
        int bottom = 0;
        for (const TCanvas::Op &op : ops)
            bottom = std::max(bottom, op.box.bottom() + 1);
        return bottom;
    };
    // Prints the copy header, replays the kept ops with their top moved to the current line, moves
    // Y past them, then prints the copy footer.
    auto mark = [&](TTermPrinter &p, const QList<TCanvas::Op> &ops, int points) {
        p.SetFontName(QStringLiteral("Fixedsys"));
        p.SetFontSize(points);
        p.BoldOn();
        p.PrintLine(QStringLiteral("*** COPY ***"), 'C');
        p.BoldOff();
        p.PrintLine(QStringLiteral("Reprinted ") + stamp, 'C');
        p.PrintLine(QString(), 'L');
        const int top = p.Y;
        p.Printer->Canvas()->Replay(ops, top);
        p.Y = top + bottomOf(ops);
        p.PrintLine(QString(), 'L');
        p.BoldOn();
        p.PrintLine(QStringLiteral("*** COPY ***"), 'C');
        p.BoldOff();
    };
    // Sets ReprintOf for the print run, so any KeepPrintJob call during it writes a "reprint" row
    // naming this receipt. The destructor restores the previous value, also when the print throws.
    struct Scope
    {
        qint64 previous;
        explicit Scope(qint64 id) : previous(JournalRecorder ? JournalRecorder->ReprintOf : 0)
        {
            if (JournalRecorder)
                JournalRecorder->ReprintOf = id;
        }
        ~Scope()
        {
            if (JournalRecorder)
                JournalRecorder->ReprintOf = previous;
        }
    } scope(last.Id);
    // The sheet copy is marked in 14-point text, the till-roll copy in 10-point.
    RunPrintJob(
        TermRegistry,
        [&](TTermPrinter &p, const QImage *) { mark(p, layouts.Sheet, 14); },
        [&](TTermPrinter &p) { mark(p, layouts.TillRoll, 10); }, false);
}
