#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The settings dialog: receipt printer and its kind, touch-screen mode, odds notation,
// button text colour and receipt logo. Every choice goes to the settings store at once
// (touch-screen mode and the printer on OK); Cancel undoes only the last logo choice.
class TF_ApplicationSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TF_ApplicationSettings(QWidget *owner);
    ~TF_ApplicationSettings() override;

    int ShowModal() { return exec(); }

    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *labMsgText = nullptr;
    QPushButton *btnSetSlipPrinter = nullptr;
    QLabel *labSelPrnPrompt = nullptr;
    QLabel *labPrnName = nullptr;
    // Shown when the stored receipt printer is no longer installed.
    QLabel *labPrnMissing = nullptr;
    QLabel *labSetPrinterType = nullptr;
    QCheckBox *cbSlipPrn = nullptr;
    QCheckBox *cbSheetPrn = nullptr;
    QCheckBox *cbTouchScreen = nullptr;
    QPushButton *btnColors = nullptr;
    QGroupBox *rgOddsType = nullptr;
    QButtonGroup *rgOddsTypeItems = nullptr;
    QPushButton *btnSelectLogo = nullptr;
    QLabel *labSelLogo = nullptr;
    QLabel *labLogoFile = nullptr;

    bool PrinterChosen = false;
    QString ReceiptPrinterName;
    QString PreviousLogo;
    int ButtonColour = 0xFFFFFF; // stored 0x00BBGGRR; set by the caller, read back after

    void FormShow();
    void btnSetSlipPrinterClick();
    void cbSlipPrnClick(QCheckBox *sender);
    void rgOddsTypeClick();
    void btnColorsClick();
    void btnSelectLogoClick();
    void btnOkClick();
    void btnCancelClick();
    void reject() override { btnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
};

extern TF_ApplicationSettings *F_ApplicationSettings;
