#pragma once

#include "platform/StringList.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TTerminalButton;

// The logon dialog: asks for a user name and a password and logs the terminal on in two
// exchanges, the server's time (KPXGETTIME) and the enciphered logon (KPXLOGIN). Ends with
// OK (1) after a successful logon and Cancel (2) through Exit.
class TF_LogonVal : public QDialog
{
    Q_OBJECT
public:
    explicit TF_LogonVal(QWidget *owner);
    ~TF_LogonVal() override;

    int ShowModal() { return exec(); }

    QFrame *Panel2 = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *labInfotext = nullptr;
    QLabel *labName = nullptr;
    QLabel *labPassw = nullptr;
    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassw = nullptr;
    QPushButton *btnLogon = nullptr;
    QPushButton *btnExit = nullptr;
    TTerminalButton *LogonButton = nullptr;
    TTerminalButton *ExitButton = nullptr;

    bool TouchMode = false;
    int EditedField = 0;
    int LogonStatus = -1;
    QString TermID;
    QString SeqValue;
    // Why the last attempt did not reach the server (operator words and code); empty when
    // it did, or when the server refused the logon.
    QString LinkFailure;
    TStringList ReplyList;
    TStringList CookieLines;

    void FormShow();
    void FormClose();
    void edUserNameClick(QObject *sender);
    void edUserNameChange();
    bool edUserNameKeyPress(QObject *sender, int key);
    void btnLogonClick();
    void btnExitClick();
    bool GetServerTimeAndLogin();
    bool LoginUser(const QString &serverTime);
    void LoadLogonDefaults();

    void done(int result) override;
    void reject() override { btnExitClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void writeLoginLog();
};

extern TF_LogonVal *F_LogonVal;
