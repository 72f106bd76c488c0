#pragma once

#include <QString>

class QDateTime;
class TBaseStringList;

// What the confirmation of a placed bet or deposit (KPXUBPLACE) gave.
struct TPlacementConfirmation
{
    // The server's reply arrived and carried a numeric ERRCODE.
    bool Answered = false;
    int ErrCode = 0;
    // The server link's StatusCode after the exchange.
    int StatusCode = 0;
    QString ErrMsg;
    QString TransNum;
    // DATEDAY .. DATESEC as the receipt shows them; empty when they were missing.
    QString ReceiptDateText;

    bool Confirmed() const { return Answered && ErrCode >= 0; }
};

// The words a failure message uses for what was placed: "bet" and "stake" for a bet,
// "deposit" and "cash" for a deposit.
struct TPlacementWords
{
    QString What;
    QString Money;
};

// Confirms the placed bet or deposit betId ("Data3=" + id + "&DATA4=" + the current
// sequence token) and reads the reply into reply. When it is not confirmed, the operator
// is told so, with receiptNumber, and that no receipt was printed; a lost reply also says
// to check with the bookmaker before money changes hands, since the server may have
// confirmed it.
TPlacementConfirmation ConfirmPlacement(int betId, int receiptNumber,
                                        const TPlacementWords &words, TBaseStringList &reply);

// DATEDAY .. DATESEC of a confirmation as the locale's short date-time text; empty when
// they are missing or do not make a valid date and time.
QString ReceiptDateText(const TBaseStringList &reply);
// A date and time as receipts print them: the locale's short date, the time with seconds.
QString FormatReceiptDate(const QDateTime &when);
