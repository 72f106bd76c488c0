/*
 * Places a coupon's bet with the server and hands over its receipt. EnterBet drives the steps in
 * order. CheckStake spreads the stake over the combined lines in whole cents and checks the
 * limits. BuildAndPlace sends the request through the shared F_GetWebData dialog. PlaceRequest
 * reads the receipt and bet id and has the placement confirmed, and DeliverReceipt lets the user
 * print or send the receipt. PlaceRequest clears its result fields at the start of each request,
 * and the receipt layouts and EnterBet read them. A transport failure or a lost session sets
 * SendAgain and keeps the coupon so the same bet can be sent again; a refusal by the server does
 * not set it.
 */
#include "BetPlacement.h"

#include "betting/BetRequest.h"
#include "betting/Coupon.h"
#include "config/AppTextStrings.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "money/SelectReceiptType.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "printing/TermPrinter.h"
#include "serverlink/GetWebData.h"

#include <QDateTime>
#include <QLocale>
#include <QLoggingCategory>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

namespace {
QString ProcedureUrl(const char *key)
{
    // Empty when no URL configuration is loaded.
    return UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(key)) : QString();
}

// A whole number from the reply; false when the value is missing or not a number.
bool ReadInt(const TBaseStringList &reply, const QString &name, int &value)
{
    bool ok = false;
    // The text is trimmed, so " 42" reads as 42; on failure value is left untouched.
    const int v = reply.Values(name).trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

// The exchange produced no reply of the server's (no host, no connection, HTTP failure,
// time bound passed).
bool TransportFailed(int statusCode)
{
    // Status codes from StatusHttpFailure up are the link's own failures; codes below it mean the
    // server replied.
    return statusCode >= TF_GetWebData::StatusHttpFailure;
}
} // namespace

TBetPlacement::TBetPlacement(QWidget *owner, TCouponRecord &coupon)
    : m_owner(owner), m_coupon(coupon)
{
}

TBetPlacement::EnterResult TBetPlacement::EnterBet(double stake)
{
    // The limits are checked before anything is sent; CheckStake has already shown why the stake
    // was refused.
    if (CheckStake(stake) != LimitResult::Ok)
        return EnterResult::OutsideLimits;
    const int result = BuildAndPlace();
    // SendAgain is checked before the result, so a bet kept for sending again reports NotSent, not
    // NotPlaced.
    if (SendAgain)
        return EnterResult::NotSent;
    if (result < 0)
        return EnterResult::NotPlaced;
    DeliverReceipt();
    return EnterResult::Placed;
}

TBetPlacement::LimitResult TBetPlacement::CheckStake(double stake)
{
    // The stake covers every line of the combined bet: with two outcomes of one match that
    // is two lines, each carrying half the stake. Each line carries whole cents, so 10.00
    // over three lines is 3 x 3.33 = 9.99: the amount sent, taken and printed.
    const uint32_t lines = std::max(1u, m_coupon.CombinedLineCount());
    const qint64 perLine = TCouponRecord::PerLineCents(stake, lines);
    // The rounded total, perLine × lines, is stored, not the typed stake. That is why the limit
    // checks and the receipt both see 9.99 in the example above.
    m_coupon.SetStakeLine(m_coupon.EntryCount, double(perLine * lines) / 100.0, lines);
    EnteredTotal = m_coupon.TotalStake();
    // The limits are inclusive: a stake equal to MinStake or MaxStake passes.
    if (EnteredTotal < m_coupon.MinStake) {
        Messages::Beep();
        Messages::ShowMessage(Text(42));
        return LimitResult::TooLow;
    }
    if (EnteredTotal > m_coupon.MaxStake) {
        Messages::Beep();
        Messages::ShowMessage(Text(41));
        return LimitResult::TooHigh;
    }
    return LimitResult::Ok;
}

QString TBetPlacement::placeFailureText(const TBaseStringList &reply) const
{
    // The server's own ERRMSG takes precedence over the texts below.
    const QString errMsg = reply.Values(QStringLiteral("ERRMSG"));
    if (!errMsg.isEmpty())
        return errMsg;
    // The status is that of the last exchange on F_GetWebData, so this method is only meaningful
    // right after the placing exchange.
    const int status = F_GetWebData->StatusCode;
    if (TransportFailed(status))
        return QStringLiteral("The bet was not placed: no answer from the server (status %1). "
                              "No receipt was printed.")
            .arg(status);
    return QStringLiteral("The bet was not placed: the server's reply was not understood "
                          "(status %1). No receipt was printed.")
        .arg(status);
}

bool TBetPlacement::ReadStake(const QString &text, double &stake)
{
    const QString t = text.trimmed();
    // Both '.' and the locale's decimal point are accepted as the separator.
    const QChar separator = QLocale().decimalPoint().at(0);
    int digits = 0, decimals = 0, separators = 0;
    for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            if (separators)
                ++decimals;
        } else if (c == QLatin1Char('.') || c == separator) {
            ++separators;
        } else {
            return false;
        }
    }
    // Worked cases: "12,50" in a comma locale gives 12.50. "1.234" (three decimals), "." (no
    // digit), "1.2.3" (two separators) and "-5" or "1 000" (other characters) are all refused.
    if (digits == 0 || separators > 1 || decimals > 2)
        return false;
    QString plain = t;
    // The separator is turned into '.' and the text is parsed with the C locale, so the result
    // does not depend on the user's locale.
    plain.replace(separator, QLatin1Char('.'));
    bool ok = false;
    stake = QLocale::c().toDouble(plain, &ok);
    return ok;
}

int TBetPlacement::notSent(const QString &reason)
{
    const bool lost = F_GetWebData && F_GetWebData->SessionLost;
    QString text = QStringLiteral("The bet was not placed: %1. No receipt was printed. The "
                                  "coupon and the stake are kept: press Enter Bet to send the "
                                  "bet again.")
                       .arg(reason);
    if (lost)
        text += QStringLiteral(" The session with the server cannot go on: a new logon is "
                               "needed first.");
    Messages::ShowError(text);
    // SendAgain tells EnterBet that the bet never counted and that the kept coupon may be sent
    // again.
    SendAgain = true;
    // The renewal callback is optional and runs only after the error has been shown.
    if (lost && SessionRenewal)
        SessionRenewal(m_owner);
    return NotPlaced;
}

int TBetPlacement::BuildAndPlace()
{
    TWebMultiples bet(CouponBetCode);
    return PlaceRequest(BuildBetParameters(m_coupon, bet));
}

int TBetPlacement::PlaceRequest(const QStringList &request)
{
    LastRequest = request;
    // Every result field is cleared first, so a failed exchange leaves no number from an earlier
    // bet for a receipt to print.
    ReceiptNumber = 0;
    BetId = 0;
    Tax = 0.0;
    TransNum.clear();
    Placed = false;
    Confirmed = false;
    SendAgain = false;
    if (!F_GetWebData) {
        Messages::ShowError(
            QStringLiteral("The bet was not placed: the server link is not ready."));
        return NotPlaced;
    }

    // the token this terminal holds may be spent: a bet sent with it would be refused
    if (F_GetWebData->SessionLost)
        return notSent(QStringLiteral("the session with the server was lost on an earlier "
                                      "exchange"));

    TBaseStringList reply;
    F_GetWebData->SetSecurePostRequest(ProcedureUrl(ProcKey::KPXPLACE),
                                       LastRequest.join(QStringLiteral("\r\n")), true);
    // The dialog runs the exchange and returns once there is a reply or a failure.
    F_GetWebData->ShowModal();
    reply.SetText(F_GetWebData->GetReplyText());

    int receipt = 0, betId = 0;
    const int placeStatus = F_GetWebData->StatusCode;
    // There is no reply to read; the coupon is kept so the bet can be sent again.
    if (TransportFailed(placeStatus))
        return notSent(QStringLiteral("no answer from the server (%1)").arg(placeStatus));
    if (F_GetWebData->SessionLost) {
        // without the next token the bet cannot be confirmed, so it does not count
        QString errMsg = reply.Values(QStringLiteral("ERRMSG"));
        if (errMsg.isEmpty())
            errMsg = reply.Values(QStringLiteral("STATUSDESC"));
        return notSent(errMsg.isEmpty()
                           ? QStringLiteral("the server's reply carried no next sequence "
                                            "token (%1)")
                                 .arg(placeStatus)
                           : errMsg);
    }
    // ERROR has to be exactly "0". A reply without ERROR reads as empty and counts as a refusal.
    if (reply.Values(QStringLiteral("ERROR")) != QLatin1String("0")) {
        qCWarning(lcLink) << "bet refused, status" << F_GetWebData->StatusCode;
        Messages::ShowMessage(placeFailureText(reply));
        return NotPlaced;
    }
    // Both numbers have to parse. A reply with ERROR 0 but no BETID leaves Placed false and the
    // result fields at 0.
    if (!ReadInt(reply, QStringLiteral("RECEIPT"), receipt)
        || !ReadInt(reply, QStringLiteral("BETID"), betId)) {
        // without its id the bet cannot be confirmed, so it does not count
        Messages::ShowError(QStringLiteral("The bet was not placed: the server's reply carried "
                                           "no receipt number or bet id. No receipt was printed."));
        return NotPlaced;
    }
    ReceiptNumber = receipt;
    BetId = betId;
    // Placed is set before confirmation, so a bet that is placed but not confirmed ends with
    // Placed true and Confirmed false.
    Placed = true;

    // confirmation, as the deposit makes it
    const TPlacementConfirmation confirmation = ConfirmPlacement(
        BetId, ReceiptNumber, {QStringLiteral("bet"), QStringLiteral("stake")}, reply);
    // Unconfirmed: the server's error code when it answered, ConfirmationFailed when it did not.
    if (!confirmation.Confirmed())
        return confirmation.Answered ? confirmation.ErrCode : ConfirmationFailed;
    const int errCode = confirmation.ErrCode;
    TransNum = confirmation.TransNum;
    m_coupon.ReceiptDateText = confirmation.ReceiptDateText;
    // a receipt always carries a date: the terminal's own when the server gave none
    if (m_coupon.ReceiptDateText.isEmpty())
        m_coupon.ReceiptDateText = FormatReceiptDate(QDateTime::currentDateTime());
    ApplyConfirmation(m_coupon, reply, Tax);
    Confirmed = true;
    qCInfo(lcLink) << "bet" << BetId << "placed, receipt" << ReceiptNumber << "transaction"
                   << TransNum;
    return errCode;
}

int TBetPlacement::DeliverReceipt()
{
    return DeliverReceipt([this] { PrintBetReceipt(); });
}

int TBetPlacement::DeliverReceipt(const std::function<void()> &print)
{
    TF_SelectReceiptType dialog(m_owner, QString::number(BetId));
    const int result = dialog.ShowModal();
    const int item = dialog.ItemIndex();
    // When printing throws, the bet still counts as placed. The error names its receipt number,
    // and the chosen item is returned all the same.
    if (item == TF_SelectReceiptType::PrintItem) {
        try {
            print();
        } catch (const std::exception &e) {
            Messages::ShowError(QStringLiteral("The bet was placed (receipt %1) but its receipt "
                                               "was not printed: %2")
                                    .arg(ReceiptNumber)
                                    .arg(QString::fromUtf8(e.what())));
        }
    } else if (result != QDialog::Accepted && !dialog.SmsSent()) {
        Messages::ShowError(QStringLiteral("The bet was placed (receipt %1) but no receipt was "
                                           "printed or sent.")
                                .arg(ReceiptNumber));
    }
    return item;
}

QString TBetPlacement::stakeLinesText() const
{
    // A coupon with several selections shows the fixed text instead of the per-line stake text.
    return m_coupon.HasMultipleSelections ? Text(37) : m_coupon.StakeLinesText();
}

void TBetPlacement::PrintBetReceipt()
{
    RunPrintJob(
        TermRegistry, [this](TTermPrinter &p, const QImage *logo) { PrintSheetLayout(p, logo); },
        [this](TTermPrinter &p) { PrintTillRollLayout(p); }, true, QString::number(ReceiptNumber));
    TPrinter *printer = Printer();
    qCInfo(lcPrint).noquote() << "bet receipt" << ReceiptNumber << "printed on"
                              << printer->LastPrinterName() << printer->LastDocumentPath();
}

void TBetPlacement::PrintTillRollLayout(TTermPrinter &p)
{
    const QList<double> labelValue {0.0, -1.0};
    auto row = [&](const QString &label, const QString &value) {
        p.PrintPositioned({label, value}, labelValue, 0);
    };
    auto blank = [&] { p.PrintLine(QString(), 'L'); };

    p.SetFontName(QStringLiteral("Fixedsys"));
    p.SetFontSize(9);
    p.PrintRule('-');
    // The header comes from registry parameter 1, or Text(251) when there is no registry or the
    // value is empty.
    QString header = TermRegistry ? TermRegistry->GetParam(1) : QString();
    if (header.isEmpty())
        header = Text(251);
    p.PrintLine(header, 'C');
    p.PrintRule('-');
    blank();

    row(Text(187), m_coupon.ReceiptDateText);
    row(Text(38), QString::number(ReceiptNumber));
    row(Text(23), stakeLinesText());
    row(Text(56), QString::number(m_coupon.LineCount));

    blank();
    QString league;
    for (uint32_t e = 0; e < m_coupon.EntryCount; ++e) {
        const TFixtureSelections &event = m_coupon.Entries[e];
        // The league is printed once for each run of entries in a row with the same league; a
        // later return to an earlier league prints it again.
        if (event.LeagueName != league) {
            p.PrintLine(event.LeagueName, 'L');
            league = event.LeagueName;
        }
        if (event.SelectionCount == 1) {
            const TItemSelection &s = event.Selections[0];
            const QString eventLine = QStringLiteral("  ") + event.Description;
            const QString choice = QStringLiteral(" %1 %2").arg(s.Label2, s.Odds.Text);
            const int choiceWidth = p.TextWidth(choice);
            // One pick: the choice is right-aligned on the event's line when both fit. For
            // example, a page 40 wide with an event 30 wide and a choice 8 wide gives 38 < 40, so
            // one line. Otherwise they are printed on two lines.
            if (p.TextWidth(eventLine) + choiceWidth < p.PageWidth) {
                p.PrintAt(choice, p.PageWidth - choiceWidth);
                p.PrintLine(eventLine, 'L');
            } else {
                p.PrintLine(eventLine, 'L');
                p.PrintLine(choice, 'L');
            }
        } else {
            // the picks under the event they belong to
            p.PrintLine(QStringLiteral("  ") + event.Description, 'L');
            for (uint32_t i = 0; i < event.SelectionCount; ++i) {
                const TItemSelection &s = event.Selections[i];
                p.PrintLine(QStringLiteral("  %1 %2").arg(s.Label2, s.Odds.Text), 'L');
            }
        }
    }

    // Example: an entered total of 10.00 with a tax of 0.50 prints a stake of 9.50 and a total of
    // 10.00.
    const double netStake = EnteredTotal - Tax;
    blank();
    blank();
    row(Text(218), CurrencyCode + Format("%10.02lf", m_coupon.PotentialWin()));
    blank();
    row(Text(24), CurrencyCode + Format("%10.02lf", netStake));
    // The tax and total lines appear only when a tax was taken.
    if (Tax != 0.0) {
        row(Text(219), CurrencyCode + Format("%6.02lf", Tax));
        blank();
        row(Text(180), CurrencyCode + Format("%6.02lf", EnteredTotal));
    }
}

void TBetPlacement::PrintSheetLayout(TTermPrinter &p, const QImage *logo)
{
    if (logo && !logo->isNull())
        p.PrintGraphic(*logo, 0, 0);
    p.SetFontSize(10);
    p.BoldOn();
    p.PrintTitle(Text(215));
    p.BoldOff();

    const QList<int> twoColumns {-26, -20};
    auto row = [&](const QString &label, const QString &value, int linesBefore = 0) {
        p.PrintColumns({label, value}, twoColumns, linesBefore);
    };
    row(Text(187), m_coupon.ReceiptDateText, 1);
    row(Text(38), QString::number(ReceiptNumber));
    row(Text(23), stakeLinesText());
    row(Text(56), QString::number(m_coupon.LineCount));

    const QList<int> table {-5, -35, -3, -20, -20, -20};
    p.PrintColumns({QStringLiteral("  "), Text(18), Text(2), Text(21), Text(22), Text(95)}, table,
                   1);
    QString league;
    for (uint32_t e = 0; e < m_coupon.EntryCount; ++e) {
        const TFixtureSelections &event = m_coupon.Entries[e];
        if (event.LeagueName != league) {
            p.PrintColumns({event.LeagueName}, table, 0);
            league = event.LeagueName;
        }
        QStringList labels;
        QString odds;
        for (uint32_t i = 0; i < event.SelectionCount; ++i) {
            labels << event.Selections[i].Label2;
            odds += event.Selections[i].Odds.Text;
        }
        // All picks of one event share a row: their labels are joined with ", " and their odds are
        // printed together.
        p.PrintColumns({QStringLiteral("  "), event.Description, QStringLiteral(" "),
                        labels.join(QStringLiteral(", ")), odds, QStringLiteral(" ")},
                       table, 0);
    }

    // The sheet prints amounts without the currency code that the till roll puts in front of them.
    row(Text(218), Format("%6.02lf", m_coupon.PotentialWin()), 1);
    row(Text(24), Format("%6.02lf", EnteredTotal - Tax));
    if (Tax > 0.0) {
        row(Text(219), Format("%6.02lf", Tax));
        row(Text(180), Format("%6.02lf", EnteredTotal));
    }
}
