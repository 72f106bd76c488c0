/*
 * Serves a terminal's payout dialog: its limits, the lookup of a payout request by its code, the
 * completion of that request, and an HTML page listing requests. Every entry point first needs the
 * open session that MoneyReplies::OpenSession finds for the terminal. Refusals still carry server
 * status Ok, so the dialog learns the outcome from ERRCODE and ERRMSG (built by Answer) or from
 * ITEM_COUNT. A request is looked up by its letter code but completed by its wid, and the
 * terminal's session number is stored with each completion.
 */
#include "MoneyReplies.h"

#include <QRegularExpression>

namespace {

// ERRCODE values of KPXREQUESTPAYOUT and KPXEFFECTPAYOUT besides MoneyStore's.
inline constexpr int NoSession = -2;
inline constexpr int Malformed = -3;

// The transport status is Ok even for refusals; the outcome travels in ERRCODE, where 0 means
// success, as ProcRequestPayout and ProcEffectPayout use it.
ProcReply Answer(int code, const QString &message)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ERRCODE"), code);
    reply.Add(QStringLiteral("ERRMSG"), message);
    return reply;
}

// Short enough for the narrow browser of the payout dialog.
QString StatusText(int status)
{
    // Any status outside the six known ones is shown as its number, so a status of 9 shows as "9".
    switch (status) {
    case MoneyStore::NoCodeNeeded:
        return QStringLiteral("Open, no code");
    case MoneyStore::Open:
        return QStringLiteral("Open");
    case MoneyStore::CodeOnly:
        return QStringLiteral("Open, code only");
    case MoneyStore::Locked:
        return QStringLiteral("Locked");
    case MoneyStore::Completed:
        return QStringLiteral("Paid here");
    case MoneyStore::Forced:
        return QStringLiteral("Forced here");
    default:
        return QString::number(status);
    }
}

} // namespace

// The limits the payout dialog reads.
ProcReply ProcPayoutParams(ProcContext &ctx)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    // An ITEM_COUNT of 0 tells the dialog there are no limits to read; ERRMSG gives the reason.
    if (!MoneyReplies::OpenSession(ctx)) {
        reply.Add(QStringLiteral("ITEM_COUNT"), 0);
        reply.Add(QStringLiteral("ERRMSG"), QStringLiteral("No open session for this terminal."));
        return reply;
    }
    reply.Add(QStringLiteral("ITEM_COUNT"), 2);
    reply.Add(QStringLiteral("MIN_COMMENT_LEN"), MoneyStore::MinCommentLength);
    reply.Add(QStringLiteral("RECEIPTCODE_LEN"), MoneyStore::ReceiptCodeLength);
    return reply;
}

// A payout request by its eight-letter code: its state and amounts.
ProcReply ProcRequestPayout(ProcContext &ctx)
{
    if (!MoneyReplies::OpenSession(ctx))
        return Answer(NoSession, QStringLiteral("No open session for this terminal."));
    // The code is normalised before it is checked, so " abcdefgh " becomes "ABCDEFGH" and matches;
    // seven letters or any digit are refused as Malformed.
    const QString code = ctx.request.Value(QStringLiteral("rcode")).trimmed().toUpper();
    static const QRegularExpression letters(QStringLiteral("^[A-Z]{8}$"));
    if (!letters.match(code).hasMatch())
        return Answer(Malformed, QStringLiteral("A request code is eight letters."));
    // A well-formed code with no stored request gets code -1, which is kept apart from NoSession
    // and Malformed.
    const auto r = MoneyStore(ctx.store).FindPayoutRequest(code);
    if (!r)
        return Answer(-1, QStringLiteral("There is no payout request %1.").arg(code));
    ProcReply reply = Answer(0, QString());
    reply.Add(QStringLiteral("REQSTATUS"), r->status);
    reply.Add(QStringLiteral("WID"), r->wid);
    reply.Add(QStringLiteral("APP_AMOUNT"), MoneyText(r->amountCents));
    reply.Add(QStringLiteral("CHARGE"), MoneyText(r->chargeCents));
    reply.Add(QStringLiteral("NETAMOUNT"), MoneyText(r->NetCents()));
    return reply;
}

// Completes a payout request: with the client's receipt code, or forced (code 6148) with a
// reason that an administrator reviews. Wrong codes count towards the lock.
ProcReply ProcEffectPayout(ProcContext &ctx)
{
    const auto session = MoneyReplies::OpenSession(ctx);
    if (!session)
        return Answer(NoSession, QStringLiteral("No open session for this terminal. Nothing was "
                                                "paid."));
    const ProcRequest &q = ctx.request;
    bool ok = false;
    // wid must parse as an integer and forc must be exactly "0" or "1"; anything else is refused
    // before MoneyStore is touched, so nothing is paid.
    const int wid = q.Value(QStringLiteral("wid")).trimmed().toInt(&ok);
    const QString forc = q.Value(QStringLiteral("forc")).trimmed();
    if (!ok || (forc != QLatin1String("0") && forc != QLatin1String("1")))
        return Answer(Malformed, QStringLiteral("The payout request is not recognised. Nothing "
                                                "was paid."));
    // The receipt code is only trimmed here, not upper-cased as in ProcRequestPayout; checking the
    // code, the comment and the count towards the lock is left to EffectPayout.
    const MoneyStore::EffectResult result = MoneyStore(ctx.store).EffectPayout(
        wid, q.Value(QStringLiteral("rcode")).trimmed(), forc == QLatin1String("1"),
        MoneyReplies::FormValue(q, QStringLiteral("comment")), session->number);
    ProcReply reply = Answer(result.errCode, result.message);
    if (result.errCode == 0) {
        // Reading the request again after success lets the reply show the status and net amount
        // that EffectPayout stored.
        const auto r = MoneyStore(ctx.store).FindPayoutRequest(wid);
        reply.Add(QStringLiteral("REQSTATUS"), r->status);
        reply.Add(QStringLiteral("NETAMOUNT"), MoneyText(r->NetCents()));
    }
    return reply;
}

// The page of the payout dialog's browser (text 291, "?Data1=" and the terminal's session
// number): the payout requests waiting at the counter and those this terminal paid. Neither
// codes nor receipt codes are shown: the page is on the operator's screen.
ProcReply ProcAcPayoutPage(ProcContext &ctx)
{
    ProcReply page = ProcPages(ctx);
    // When ProcPages yields no raw body, its reply is passed on unchanged and no table is built.
    if (!page.raw)
        return page;
    bool ok = false;
    // If Data1 is missing, not a number, or not positive, `here` stays false, and only waiting
    // requests are listed.
    const int terminal = ctx.request.Value(QStringLiteral("Data1")).trimmed().toInt(&ok);
    QString rows;
    int shown = 0;
    const QString currency = ctx.store.Meta(QStringLiteral("CURRENCY"));
    for (const auto &r : MoneyStore(ctx.store).PayoutRequests()) {
        // Requests in the four unpaid states are listed for every terminal; Completed and Forced
        // ones appear only for the terminal whose session paid them.
        const bool waiting = r.status == MoneyStore::NoCodeNeeded || r.status == MoneyStore::Open
            || r.status == MoneyStore::CodeOnly || r.status == MoneyStore::Locked;
        const bool here = ok && terminal > 0 && r.sessionNumber == terminal;
        if (!waiting && !here)
            continue;
        ++shown;
        // The request code is masked to its first two letters and six bullets, so "ABCDEFGH" shows
        // as "AB••••••"; the client name and state text are HTML-escaped.
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"num\">%3</td>"
                               "<td class=\"num\">%4</td><td>%5</td></tr>\n")
                    .arg(r.requestCode.left(2) + QStringLiteral("&bull;&bull;&bull;&bull;&bull;"
                                                                "&bull;"),
                         r.userName.toHtmlEscaped(), MoneyText(r.amountCents),
                         MoneyText(r.NetCents()), StatusText(r.status).toHtmlEscaped());
    }
    // The store's CURRENCY meta value heads the amount column; when no row passes the filter, a
    // sentence replaces the table.
    const QString table = shown == 0
        ? QStringLiteral("<p>No payout requests are waiting.</p>")
        : QStringLiteral("<table><tr><th>Request</th><th>Client</th><th class=\"num\">%1</th>"
                         "<th class=\"num\">Cash</th><th>State</th></tr>\n")
                  .arg(currency.toHtmlEscaped())
            + rows + QStringLiteral("</table>");
    // The table is put in as UTF-8 in place of the {REQUESTS} placeholder; a page without the
    // placeholder is returned as it is.
    page.rawBody.replace("{REQUESTS}", table.toUtf8());
    return page;
}
