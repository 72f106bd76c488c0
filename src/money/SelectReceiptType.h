#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TTerminalButton;

// Asks how the customer wants the receipt of an accepted bet or deposit: printed or as a
// text message. The SMS is requested here; for a printed receipt the caller prints after
// ShowModal() when ItemIndex() is 0.
class TF_SelectReceiptType : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PrintItem = 0;
    static constexpr int SmsItem = 1;

    TF_SelectReceiptType(QWidget *owner, const QString &betIdText);
    ~TF_SelectReceiptType() override;

    int ShowModal();

    // The chosen delivery: 0 print, 1 SMS.
    int ItemIndex() const;
    // Selects an item as the operator does, with the rules of a click.
    void SetItemIndex(int index);
    // True once the server took an SMS request for this receipt.
    bool SmsSent() const { return m_smsSent; }

    QGroupBox *rgSelectType = nullptr;
    QButtonGroup *rgSelectTypeItems = nullptr;
    QRadioButton *rbPrintReceipt = nullptr;
    QRadioButton *rbSendSms = nullptr;
    QFrame *panMobNumber = nullptr;
    QLabel *labCountryCode = nullptr;
    QLineEdit *edIntTelCode = nullptr;
    QComboBox *cbIntTelCodes = nullptr;
    QCheckBox *cbEuOnly = nullptr;
    QLabel *labMobNum = nullptr;
    QLineEdit *edMobNum = nullptr;
    QPushButton *btnOk = nullptr;
    // Laid over btnOk on a touch screen.
    TTerminalButton *tbOk = nullptr;

    QString BetIdText;
    QString FullMobile;
    QString SmsError;

    void FormShow();
    void rgSelectTypeClick();
    void cbEuOnlyClick();
    void cbIntTelCodesChange();
    void edMobNumChange();
    void edMobNumClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SwitchSmsGroup(bool on);
    void SetOkEnabled(bool enabled);
    void LoadCountries();

    bool m_smsSent = false;
    bool m_formShown = false;
};

extern TF_SelectReceiptType *F_SelectReceiptType;
