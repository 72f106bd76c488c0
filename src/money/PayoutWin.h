#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TTerminalButton;

// Pays out a winning bet receipt: the receipt number is looked up (KPXGETWIN), its amount
// shown, and Payout records the payment on the server (KPXINSPAY). Nothing is printed.
// A keyboard-wedge scanner types the number followed by Enter: Enter in the number field
// looks it up at once.
class TF_PayoutWin : public QDialog
{
    Q_OBJECT

public:
    explicit TF_PayoutWin(QWidget *owner);
    ~TF_PayoutWin() override;

    int ShowModal();

    QLabel *labReceiptNo = nullptr;
    QLineEdit *edReceiptNo = nullptr;
    QLabel *labAmount = nullptr;
    QLineEdit *edAmount = nullptr;
    QPushButton *btnGetWin = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    // laid over the three buttons when the form is shown
    TTerminalButton *tbGetWin = nullptr;
    TTerminalButton *tbOk = nullptr;
    TTerminalButton *tbCancel = nullptr;

    // BETID of the last successful lookup.
    QString BetId;
    // The receipt number the amount shown belongs to; empty when none is shown.
    QString LookedUpNumber;

    void FormShow();
    void btnGetWinClick();
    void btnOkClick();
    void edReceiptNoChange();
    // Looks number up and shows what the server says of it.
    void LookUp(const QString &number);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetPayoutEnabled(bool enabled);
    bool m_formShown = false;
};

extern TF_PayoutWin *F_PayoutWin;
