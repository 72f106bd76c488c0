#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTermPrinter;
class TTerminalButton;

// Pays cash into a client account named by account id, mobile number or e-mail address.
// The deposit is placed like a bet (KPXPLACE, BET_TYPE=40000), confirmed like one
// (KPXUBPLACE) and gets a printed or SMS receipt. A refused deposit by mobile number offers
// to open an account for that number and then deposits again.
class TF_EnterDeposit : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DepositBetType = 40000;
    // DepositStatus when the reply carried no STATUS (no answer).
    static constexpr int NoStatus = 402;
    // DepositStatus when the deposit was placed but not confirmed: it does not count.
    static constexpr int NotConfirmed = -2;

    explicit TF_EnterDeposit(QWidget *owner);
    TF_EnterDeposit(QWidget *owner, const QString &telCode, const QString &mobile);
    ~TF_EnterDeposit() override;

    int ShowModal();

    QLabel *labCustID = nullptr;
    QLineEdit *edCustID = nullptr;
    QLabel *labIntTelCode = nullptr;
    QLineEdit *edIntTelCode = nullptr;
    QComboBox *cbIntTelCodes = nullptr;
    QCheckBox *cbEuOnly = nullptr;
    QLabel *labMobNum = nullptr;
    QLineEdit *edMobNum = nullptr;
    QLabel *labEmail = nullptr;
    QLineEdit *edEmail = nullptr;
    QLabel *labAmount = nullptr;
    QLineEdit *edAmount = nullptr;
    QLabel *labHepText = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnNewAC = nullptr;
    QPushButton *btnClose = nullptr;
    TTerminalButton *tbOk = nullptr;
    TTerminalButton *tbNewAC = nullptr;
    TTerminalButton *tbClose = nullptr;

    QString InitTelCode;
    QString InitMobile;
    int DepositStatus = 0;
    int DepositBetId = 0;
    int ReceiptNo = 0;
    QString ReceiptDateText;
    // The parameter list last sent to the place-bet procedure.
    QStringList LastRequest;
    // What the last receipt names: its identification line and amount text.
    QString ReceiptIdLabel, ReceiptIdValue, ReceiptAmountText;

    void FormShow();
    void cbIntTelCodesChange();
    void cbEuOnlyClick();
    void FieldsChange();
    void btnOkClick();
    void btnNewACClick();
    // Sends the deposit; 0 when it was accepted and confirmed.
    int Deposit();

    // The receipt choice and, when asked, the print.
    void ReceiptStep();
    void PrintDepositReceipt();
    void PrintTillRollLayout(TTermPrinter &p);
    void PrintSheetLayout(TTermPrinter &p, const QImage *logo);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void SetOkEnabled(bool enabled);
    void LoadCountries();
    void FieldClick(QObject *field);
    void Refused(bool answered);
    bool m_formShown = false;
};

extern TF_EnterDeposit *F_EnterDeposit;
