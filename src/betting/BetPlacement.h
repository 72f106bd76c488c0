#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TBaseStringList;
class TCouponRecord;
class TTermPrinter;

// Turns the coupon and the entered stake into one bet: the stake check, the place-bet
// and confirmation exchanges with the server, and the receipt (printed or by SMS).
// One object per Enter Bet press; the coupon belongs to the caller.
class TBetPlacement
{
public:
    TBetPlacement(QWidget *owner, TCouponRecord &coupon);

    // BuildAndPlace: the bet was not placed.
    static constexpr int NotPlaced = -1;
    // BuildAndPlace: placed, but the confirmation never arrived or could not be read.
    static constexpr int ConfirmationFailed = -2;

    enum class LimitResult { Ok, TooLow, TooHigh };
    enum class EnterResult {
        OutsideLimits, // nothing sent, coupon kept
        NotSent, // the server did not take the bet; coupon and stake kept to send again
        NotPlaced, // refused or failed; the operator has been told why
        Placed // placed and confirmed; the receipt was delivered or the operator was told
    };

    // The whole Enter Bet action except the screen's own work (idle timer, clearing):
    // CheckStake, BuildAndPlace and, when placed, DeliverReceipt. The screen clears the
    // coupon unless the result is OutsideLimits.
    EnterResult EnterBet(double stake);

    // The whole stake on one line combining every event; the total is kept in
    // EnteredTotal. Outside the coupon's limits: beep and text 42 (too low) or 41 (too
    // high).
    LimitResult CheckStake(double stake);

    // Places the bet and confirms it. -1 when the bet was not placed (SendAgain tells
    // whether the server never took it); a negative code when it was placed but not
    // confirmed; otherwise the confirmation's ERRCODE (0 or more). Every negative result
    // has been explained to the operator.
    int BuildAndPlace();
    // Places and confirms a parameter list made elsewhere (a generated bet) the way
    // BuildAndPlace places the coupon's, with the same results and messages; the
    // confirmation's figures go into the coupon given at construction.
    int PlaceRequest(const QStringList &request);

    // The stake text typed by the operator as an amount: digits with at most one decimal
    // separator ('.' or the locale's) and at most two decimals. False for anything else.
    static bool ReadStake(const QString &text, double &stake);

    // Asks for a printed or SMS receipt (TF_SelectReceiptType for BetId) and prints when
    // asked to. Returns the chosen delivery: 0 print, 1 SMS.
    int DeliverReceipt();
    // The same with another receipt than the coupon's: print runs when a printed receipt
    // is chosen and raises with a message when nothing could be printed.
    int DeliverReceipt(const std::function<void()> &print);

    // Prints the receipt on the receipt printer. Raises with a message when nothing
    // could be printed.
    void PrintBetReceipt();

    // The two receipt layouts, as RunPrintJob runs them.
    void PrintTillRollLayout(TTermPrinter &printer);
    void PrintSheetLayout(TTermPrinter &printer, const QImage *logo);

    int ReceiptNumber = 0;
    int BetId = 0;
    double Tax = 0.0;
    double EnteredTotal = 0.0;
    QString TransNum;
    // The place-bet procedure accepted the bet / the confirmation accepted it. Only a
    // confirmed bet counts; an unconfirmed one has no receipt.
    bool Placed = false;
    bool Confirmed = false;
    // Not placed because the server never took the bet (no reply, or the session with
    // the server was lost): the same bet can be sent again.
    bool SendAgain = false;
    // The parameter list last sent to the place-bet procedure.
    QStringList LastRequest;

private:
    // Text 37 for a coupon with several selections on an event, else the stake lines.
    QString stakeLinesText() const;
    QString placeFailureText(const TBaseStringList &reply) const;
    // Tells the operator that the bet was not placed and can be sent again; opens the
    // logon when the session with the server was lost.
    int notSent(const QString &reason);

    QWidget *m_owner;
    TCouponRecord &m_coupon;
};
