/*
 * Answers the two winnings procedures. ProcGetWin asks MoneyStore whether a receipt can be paid;
 * ProcInsPay asks MoneyStore to pay it for the calling session. Both read the receipt from the
 * deciphered plain text, turn MoneyStore's WinState into an ERROR code through Error, and take the
 * explanation from Why. The transport STATUS is Ok, except for GetWin on a receipt that is known
 * but not payable, which answers STATUS 1.
 */
#include "MoneyReplies.h"

namespace {

// ERROR values of the two winnings procedures (see server/README.md).
enum WinError { Ok = 0, UnknownReceipt = 1, NotPayable = 2, AlreadyPaid = 3, Unreadable = 4,
                TooLarge = 5 };

// The field name differs between the two procedures: RECEIPT for GetWin, RECEIPTID for InsPay.
QString ReceiptOf(const ProcContext &ctx, const char *name)
{
    return MoneyReplies::PlainValue(ctx.request.plain, QLatin1String(name));
}

// A request counts as readable when deciphering reported no error.
bool Readable(const ProcContext &ctx)
{
    return ctx.request.decipherError.isEmpty();
}

// Every answer, success included, is STATUS Ok with the outcome in ERROR; with code Ok this builds
// the success reply that callers then extend.
ProcReply Error(int code, const QString &message)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ERROR"), code);
    reply.Add(QStringLiteral("ERRMSG"), message);
    return reply;
}

// The Paid case adds the amount, when it was paid and the session that paid it, so the counter can
// see where the money went.
QString Why(const MoneyStore::Winnings &w, const QString &receipt)
{
    switch (w.state) {
    case MoneyStore::WinState::Open:
        return QStringLiteral("Receipt %1 is not settled yet.").arg(receipt);
    case MoneyStore::WinState::Lost:
        return QStringLiteral("Receipt %1 did not win.").arg(receipt);
    case MoneyStore::WinState::Paid:
        return QStringLiteral("Receipt %1 was already paid (%2) on %3 at terminal %4.")
            .arg(receipt, MoneyText(w.amountCents), w.paidAt)
            .arg(w.paidBySession);
    case MoneyStore::WinState::TooLarge:
        return QStringLiteral("The winnings of receipt %1 are too large to pay at the counter; "
                              "refer the client to the office.")
            .arg(receipt);
    default:
        return QStringLiteral("Receipt %1 is not known.").arg(receipt);
    }
}

} // namespace

// Whether a receipt is a winner not yet paid: ERROR 0 with STATUS 0, BETID and AMOUNT; a
// receipt that lost, is not settled or was paid answers STATUS 1 (and why).
ProcReply ProcGetWin(ProcContext &ctx)
{
    if (!Readable(ctx))
        return Error(Unreadable, QStringLiteral("The request could not be deciphered."));
    const QString receipt = ReceiptOf(ctx, "RECEIPT");
    const MoneyStore::Winnings w = MoneyStore(ctx.store).FindWinnings(receipt);
    // Unknown and too-large receipts are errors. Open, lost or already paid receipts answer ERROR
    // 0 with STATUS 1 and the bet id.
    if (w.state == MoneyStore::WinState::Unknown)
        return Error(UnknownReceipt, Why(w, receipt));
    if (w.state == MoneyStore::WinState::TooLarge)
        return Error(TooLarge, Why(w, receipt));
    if (w.state != MoneyStore::WinState::Payable) {
        ProcReply reply = ProcReply::Status(1, Why(w, receipt));
        reply.Add(QStringLiteral("ERROR"), Ok);
        reply.Add(QStringLiteral("ERRMSG"), Why(w, receipt));
        reply.Add(QStringLiteral("BETID"), w.betId);
        return reply;
    }
    ProcReply reply = Error(Ok, QString());
    reply.Add(QStringLiteral("BETID"), w.betId);
    reply.Add(QStringLiteral("AMOUNT"), MoneyText(w.amountCents));
    return reply;
}

// Records the payout of a winning receipt, once: the check and the record are one
// transaction, and the payout table's key is the bet.
ProcReply ProcInsPay(ProcContext &ctx)
{
    if (!Readable(ctx))
        return Error(Unreadable, QStringLiteral("The request could not be deciphered. Nothing "
                                                "was paid."));
    const QString receipt = ReceiptOf(ctx, "RECEIPTID");
    // PayWinnings both checks and records the payment. paidNow separates a payment made by this
    // call from one made earlier, and the two get different answers.
    const MoneyStore::Winnings w = MoneyStore(ctx.store).PayWinnings(receipt, ctx.session->number);
    switch (w.state) {
    case MoneyStore::WinState::Paid:
        if (w.paidNow) {
            ProcReply reply = Error(Ok, QString());
            reply.Add(QStringLiteral("BETID"), w.betId);
            reply.Add(QStringLiteral("AMOUNT"), MoneyText(w.amountCents));
            reply.Add(QStringLiteral("PAIDAT"), w.paidAt);
            return reply;
        }
        return Error(AlreadyPaid, Why(w, receipt) + QStringLiteral(" Do not pay it again."));
    case MoneyStore::WinState::Unknown:
        return Error(UnknownReceipt, Why(w, receipt));
    case MoneyStore::WinState::TooLarge:
        return Error(TooLarge, Why(w, receipt));
    default:
        return Error(NotPayable, Why(w, receipt) + QStringLiteral(" Nothing was paid."));
    }
}
