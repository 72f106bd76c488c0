#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TStringList;
class TTerminalButton;

// Opens a client account on the server (KPXOPENAC) for a mobile number with its dialling
// code, an e-mail address and a user name. Opened from the main window it then offers the
// first deposit; opened by the deposit dialog (Prefill) it hands the new account's number
// back to that dialog, which deposits again. Nothing is printed.
class TF_OpenClientAC : public QDialog
{
    Q_OBJECT

public:
    explicit TF_OpenClientAC(QWidget *owner);
    ~TF_OpenClientAC() override;

    // The deposit dialog's details of a refused deposit; the dialog then returns to it
    // after the opening instead of opening a deposit dialog of its own.
    void Prefill(const QString &telCode, const QString &mobile, const QString &email,
                 const QString &amount);

    int ShowModal();

    QLabel *labTelCode = nullptr;
    QComboBox *cbTeleCodes = nullptr;
    QCheckBox *cbEuOnly = nullptr;
    QLineEdit *edIntTelCode = nullptr;
    QLabel *labMobNum = nullptr;
    QLineEdit *edMobNum = nullptr;
    QLabel *labEmail = nullptr;
    QLineEdit *edEmail = nullptr;
    QLabel *labUserName = nullptr;
    QLineEdit *edUserName = nullptr;
    QLineEdit *edAmount = nullptr;
    QPlainTextEdit *memHelp = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnClose = nullptr;
    TTerminalButton *tbOk = nullptr;
    TTerminalButton *tbClose = nullptr;

    bool MobileOk = false;
    TStringList *ReplyList = nullptr;
    QString NewTelCode;
    QString NewMobile;
    // The data of the last KPXOPENAC request (query values encoded).
    QString LastRequestData;
    // Opened by the deposit dialog.
    bool ForDeposit = false;

    void FormShow();
    void cbTeleCodesChange();
    void cbEuOnlyClick();
    void edMobNumChange();
    void edEmailChange();
    void edUserNameChange();
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetOkEnabled(bool enabled);
    void LoadCountries();
    void FieldClick(QObject *field);
    bool m_formShown = false;
};

extern TF_OpenClientAC *F_OpenClientAC;
