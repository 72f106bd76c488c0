#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TBaseStringList;
class TCppWebBrowser;
class TTerminalButton;

// Pays cash out of a client account against a payout the client asked for elsewhere: the
// request code finds the payout (KPXREQUESTPAYOUT), the client's receipt code completes it
// (KPXEFFECTPAYOUT), or, without a receipt code, a forced payout with a written reason goes
// to an administrator (TF_ForcePayout). The account's payout page is shown beside it.
// Nothing is printed.
class TF_ACPayout : public QDialog
{
    Q_OBJECT

public:
    explicit TF_ACPayout(QWidget *owner);
    ~TF_ACPayout() override;

    int ShowModal();

    QFrame *panReq = nullptr;
    QLabel *labReqCode = nullptr;
    QLineEdit *edReqCode = nullptr;
    QPushButton *btnReqCode = nullptr;
    QLabel *labStatus = nullptr;
    QLabel *labPromptAmount = nullptr, *labAmount = nullptr;
    QLabel *labPromptCharge = nullptr, *labCharge = nullptr;
    QLabel *labPromptTotal = nullptr, *labTotal = nullptr;
    QFrame *panReceiptCode = nullptr;
    QLabel *labReceiptCode = nullptr;
    QLineEdit *edReceiptCode = nullptr;
    QPushButton *btnReceiptCode = nullptr;
    QFrame *panForce = nullptr;
    QLabel *labForce = nullptr;
    QPlainTextEdit *memForce = nullptr;
    QPushButton *btnForce = nullptr;
    QPushButton *btnClose = nullptr;
    TCppWebBrowser *CppWebBrowser1 = nullptr;
    TTerminalButton *tbReqCode = nullptr;
    TTerminalButton *tbReceiptCode = nullptr;
    TTerminalButton *tbForce = nullptr;
    TTerminalButton *tbClose = nullptr;

    static constexpr int MaxReasonLength = 120;
    int MinCommentLen = 0;
    int ReceiptCodeLen = 0;
    int RequestCodeLen = 8;
    QString PayoutWid;
    QColor DisabledColor = QColor(0xD8, 0xD8, 0xD8);
    // The reply of the last exchange.
    TBaseStringList *Replies = nullptr;

    void FormShow();
    void btnReqCodeClick();
    void btnReceiptCodeClick();
    void btnForceClick();
    void edReqCodeChange();
    void edReceiptCodeChange();
    void memForceChange();

    void SwitchRequestGroup(bool on);
    void SwitchReceiptGroup(bool on);
    void SwitchForceGroup(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAmounts();
    void SetStatus(const QString &text);
    static void Colour(QWidget *field, bool enabled, const QColor &disabled);
    bool m_formShown = false;
};

// Confirms a payout without the client's receipt code, with the operator's reason; the
// server records it for an administrator.
class TF_ForcePayout : public QDialog
{
    Q_OBJECT

public:
    // The receipt code the server takes for a forced payout.
    static constexpr int ForcedReceiptCode = 6148;

    TF_ForcePayout(QWidget *owner, const QString &reason, const QString &payoutWid);
    ~TF_ForcePayout() override;

    int ShowModal();

    QPlainTextEdit *memForceInfo = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    TTerminalButton *tbOk = nullptr;
    TTerminalButton *tbCancel = nullptr;

    QString Reason;
    QString PayoutWid;
    // The server recorded the forced payout.
    bool Forced = false;

    void FormShow();
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_formShown = false;
};

extern TF_ACPayout *F_ACPayout;
extern TF_ForcePayout *F_ForcePayout;
