#pragma once

#include "markets/GeneratedBet.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class TBaseStringList;
class TMatchDisplay;
class TTerminalButton;
class TTermPrinter;

// The bet wizard: the customer picks a stake and a wished-for payout from the server's
// lists, the server composes a combination bet of match selections for them, and an
// accepted bet is placed, confirmed and its receipt delivered like a coupon bet.
class TF_RuzIdaBet : public QDialog
{
    Q_OBJECT
public:
    explicit TF_RuzIdaBet(QWidget *owner);
    ~TF_RuzIdaBet() override;

    int ShowModal() { return exec(); }

    QFrame *Panel2 = nullptr;
    QLabel *labStake = nullptr;
    QComboBox *cbStakes = nullptr;
    QLabel *labWin = nullptr;
    QComboBox *cbPayouts = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *btnGenBet = nullptr;
    QScrollArea *sbMatches = nullptr;
    QFrame *Panel3 = nullptr;
    QPushButton *btnAccept = nullptr;
    QPushButton *btnCancel = nullptr;

    TTerminalButton *AcceptButton = nullptr;
    TTerminalButton *CancelButton = nullptr;
    TTerminalButton *GenBetButton = nullptr;

    QString StakeText, PayoutText;
    bool StakeValid = false, PayoutValid = false;
    double StakeValue = 0.0, PayoutValue = 0.0;
    // The bet the server generated; none before the first generation and after a failed one.
    std::unique_ptr<TGeneratedBet> Bet;
    TMatchDisplay *Display = nullptr;
    int BetId = 0;
    QString ReceiptText;
    // The confirmation's date and time: the bet reference of the receipt.
    QString BetReference;
    double Tax = 0.0, TotalStake = 0.0, NetStake = 0.0;

    void FormShow();
    void FormClose();
    void cbPayoutsChange(QObject *sender);
    void btnGenBetClick() { GenerateBet(); }
    void btnAcceptClick() { AcceptBet(); }
    void btnCancelClick() { done(2); }

    void GenerateBet();
    void AcceptBet();

    // What the potential payout of the receipt is: the payout less the tax's share.
    double PotentialPayout() const;
    void PrintReceipt();
    void PrintTillRollLayout(TTermPrinter &p);
    void PrintSheetLayout(TTermPrinter &p, const QImage *logo);

    void done(int result) override;
    void reject() override { btnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void setGenerateEnabled(bool enabled);
    void setAcceptEnabled(bool enabled);
    // The reply of one exchange; false (with why) when the server's reply did not come
    // or was not a reply of the procedure.
    bool exchange(TBaseStringList &reply, QString &why);
    void generationFailed(const QString &why);
    void showBet();

    bool m_shown = false;
    bool m_loading = false;
    bool m_closed = false;
};

extern TF_RuzIdaBet *F_RuzIdaBet;
