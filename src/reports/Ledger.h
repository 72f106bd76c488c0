#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QWidget;
class TCppWebBrowser;

// The terminal's ledger as the server renders it: an embedded browser on the ledger page
// with the terminal's id attached.
class TF_Ledger : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Ledger(QWidget *owner);
    ~TF_Ledger() override;

    int ShowModal() { return exec(); }

    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr; // "Main Menu"
    QPushButton *BitBtn1 = nullptr; // "Close"
    QWidget *Panel2 = nullptr;
    TCppWebBrowser *WebBrow = nullptr;

    QString TerminalId = QStringLiteral("0");

    void FormShow();
    void Button1Click();
    // Text 325 + "?terminalid=" + TerminalId.
    QString LedgerAddress() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

extern TF_Ledger *F_Ledger;
