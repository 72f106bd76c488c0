#pragma once

#include <QDialog>
#include <QString>

class QDateEdit;
class QLabel;
class QPushButton;
class TTermPrinter;
class TTerminalButton;

// The terminal's accounting report for a span of days: the operator picks the dates, asks
// the server with OK and may print what it answered on the receipt printer. The figures
// live only in the labels; printing reads them back from there.
class TF_GetACReport : public QDialog
{
    Q_OBJECT
public:
    static constexpr int OkTag = 73;
    static constexpr int PrintTag = 73;
    static constexpr int CloseTag = 3;

    explicit TF_GetACReport(QWidget *owner);
    ~TF_GetACReport() override;

    int ShowModal() { return exec(); }

    // components
    QLabel *labFromDate = nullptr;
    QDateEdit *FromDate = nullptr;
    QLabel *labToDate = nullptr;
    QDateEdit *ToDate = nullptr;
    QLabel *labCountHdr = nullptr;
    QLabel *labAmountHdr = nullptr;
    QLabel *labBets = nullptr;
    QLabel *labBetCount = nullptr;
    QLabel *labBetAmount = nullptr;
    QLabel *labTax = nullptr;
    QLabel *labTaxAmount = nullptr;
    QLabel *labDep = nullptr;
    QLabel *labDepCount = nullptr;
    QLabel *labDepAmount = nullptr;
    QLabel *labWins = nullptr;
    QLabel *labWinCount = nullptr;
    QLabel *labWinAmount = nullptr;
    QLabel *labPay = nullptr;
    QLabel *labPayCount = nullptr;
    QLabel *labPayAmount = nullptr;
    QLabel *labTotal = nullptr;
    QLabel *labTotCount = nullptr;
    QLabel *labTotAmount = nullptr;
    QLabel *labBalance = nullptr;
    QLabel *labBalanceAmount = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;
    TTerminalButton *OkButton = nullptr;
    TTerminalButton *PrintButton = nullptr;
    TTerminalButton *CloseButton = nullptr;

    // The period as day numbers (days since 30 December 1899): the start of the first day
    // and the last moment of the last day.
    double StartValue = 0.0;
    double EndValue = 0.0;

    // handlers
    void FormShow();
    void FromDateChange();
    void ToDateChange();
    void btnOkClick();
    void btnPrintClick();
    void btnCloseClick();

    // "STARTDATE=..." CR LF "ENDDATE=...", the day numbers with six decimals.
    QString RequestBody() const;
    void PrintSheet(TTermPrinter &printer) const;
    void PrintTillRoll(TTermPrinter &printer) const;

    // The day number of a date at its start.
    static double DayNumber(const QDate &date);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    QString periodText(int which) const;

    bool m_shown = false;
};

extern TF_GetACReport *F_GetACReport;
