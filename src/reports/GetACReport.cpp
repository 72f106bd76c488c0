/*
 * A dialog for an account report over a date range. The two date pickers keep StartValue and
 * EndValue as day numbers; Ok posts them to the report procedure through the shared web-data form
 * and writes the reply's counts and amounts into labels. Printing reads those labels back, so it
 * is enabled only after a report has been shown, and lays them out as a sheet or a till roll
 * through RunPrintJob. The layout is built in the constructor, the dates are set to today on the
 * first showing only, and the global F_GetACReport is cleared when the dialog it points at is
 * destroyed.
 */
#include "GetACReport.h"

#include "config/AppTextStrings.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/TerminalButton.h"
#include "platform/Colors.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "printing/TermPrinter.h"
#include "serverlink/GetWebData.h"

#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcReport, "stakora.report")

TF_GetACReport *F_GetACReport = nullptr;

namespace {
constexpr int kWidth = 520;
constexpr int kHeight = 470;
// Caption, count and amount columns are each given as a left edge and a width in pixels; counts
// and amounts are right-aligned in them.
constexpr int kCaptionX = 24;
constexpr int kCaptionW = 200;
constexpr int kCountX = 230;
constexpr int kCountW = 90;
constexpr int kAmountX = 330;
constexpr int kAmountW = 160;
// Each figure row is placed this far below the previous one.
constexpr int kRowH = 28;
// the last moment of a day as the report counts it
constexpr double kEndOfDay = 0.999999;

// Five right-aligned fields of 20 columns, each followed by a blank column.
const QList<int> kHeaderWidths {20, 20, 20, 20, 20};
// The caption is left-aligned in 20 columns after one blank column, so count and amount end at
// columns 40 and 61.
const QList<int> kFigureWidths {-20, 20, 20, 20, 20};
// Fractions of the page width: the first cell at the left edge, the last against the right edge.
const QList<double> kTwoCells {0.0, -1.0};
// The middle cell starts at half the page width.
const QList<double> kThreeCells {0.0, 0.5, -1.0};
} // namespace

TF_GetACReport::TF_GetACReport(QWidget *owner) : QDialog(owner)
{
    buildForm();
}

TF_GetACReport::~TF_GetACReport()
{
    // The global may already point at another dialog; only a pointer to this one is cleared.
    if (F_GetACReport == this)
        F_GetACReport = nullptr;
}

double TF_GetACReport::DayNumber(const QDate &date)
{
    // Whole days from the fixed base date: the day after it gives 1.0 and the day before it -1.0.
    return double(QDate(1899, 12, 30).daysTo(date));
}

void TF_GetACReport::buildForm()
{
    setObjectName(QStringLiteral("F_GetACReport"));
    setFixedSize(kWidth, kHeight);
    setWindowTitle(Text(177));
    QFont big = font();
    big.setPointSize(11);
    setFont(big);

    // Every label is one row high less 4 pixels.
    auto label = [this](const char *name, const QString &text, int x, int y, int w,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, kRowH - 4);
        l->setAlignment(align);
        return l;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    labFromDate = label("labFromDate", Text(340), kCaptionX, 16, 130);
    FromDate = new QDateEdit(this);
    FromDate->setObjectName(QStringLiteral("FromDate"));
    FromDate->setCalendarPopup(true);
    FromDate->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    FromDate->setGeometry(160, 14, 330, 30);
    labToDate = label("labToDate", Text(341), kCaptionX, 56, 130);
    ToDate = new QDateEdit(this);
    ToDate->setObjectName(QStringLiteral("ToDate"));
    ToDate->setCalendarPopup(true);
    ToDate->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    ToDate->setGeometry(160, 54, 330, 30);
    // The handlers recompute the day numbers on each change, so the request always matches the
    // pickers.
    connect(FromDate, &QDateEdit::dateChanged, this, [this] { FromDateChange(); });
    connect(ToDate, &QDateEdit::dateChanged, this, [this] { ToDateChange(); });

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setGeometry(kCaptionX, 96, kWidth - 2 * kCaptionX, 4);

    int y = 106;
    labCountHdr = label("labCountHdr", Text(181), kCountX, y, kCountW, right);
    labAmountHdr = label("labAmountHdr", Text(182), kAmountX, y, kAmountW, right);
    for (QLabel *l : {labCountHdr, labAmountHdr})
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // row moves y down one row before placing, so each call lands under the previous one. A null
    // count pointer leaves that column empty, as for tax and balance.
    auto row = [&](QLabel *&caption, const char *captionName, int text, QLabel **count,
                   const char *countName, QLabel *&amount, const char *amountName) {
        y += kRowH;
        caption = label(captionName, Text(text), kCaptionX, y, kCaptionW);
        if (count)
            *count = label(countName, QString(), kCountX, y, kCountW, right);
        amount = label(amountName, QString(), kAmountX, y, kAmountW, right);
    };
    row(labBets, "labBets", 178, &labBetCount, "labBetCount", labBetAmount, "labBetAmount");
    row(labTax, "labTax", 219, nullptr, nullptr, labTaxAmount, "labTaxAmount");
    row(labDep, "labDep", 231, &labDepCount, "labDepCount", labDepAmount, "labDepAmount");
    row(labWins, "labWins", 292, &labWinCount, "labWinCount", labWinAmount, "labWinAmount");
    row(labPay, "labPay", 179, &labPayCount, "labPayCount", labPayAmount, "labPayAmount");
    auto *sum = new QFrame(this);
    sum->setFrameShape(QFrame::HLine);
    // The sum line sits under the payouts amount at 274, and the extra 6 pixels put the total row
    // at 280, below it.
    sum->setGeometry(kAmountX, y + kRowH, kAmountW, 4);
    y += 6;
    row(labTotal, "labTotal", 180, &labTotCount, "labTotCount", labTotAmount, "labTotAmount");
    // The total row has a count label, but it stays hidden.
    labTotCount->hide();
    y += 10;
    row(labBalance, "labBalance", 250, nullptr, nullptr, labBalanceAmount, "labBalanceAmount");
    for (QLabel *l : {labTotal, labTotAmount, labBalance, labBalanceAmount})
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));

    // each push button sits in a panel of its own, with its touch button centred over it
    const QColor textColor = ColorFromTColor(AppTexts ? AppTexts->GetBtnTextColor() : 0xFFFFFF);
    auto button = [&](QPushButton *&push, const char *name, int text, int index, int tag,
                      bool enabled, TTerminalButton *&touch, const char *touchName) {
        // Each button pair shares a panel. The push button is created hidden with the same caption
        // and enabled state, the touch button centred on the panel is the visible one, and both
        // call the same handler.
        auto *panel = new QWidget(this);
        panel->setObjectName(QLatin1String(name) + QStringLiteral("Panel"));
        // Panels are 160 wide at 164-pixel steps from x 16, in the bottom 64 pixels of the dialog.
        panel->setGeometry(16 + index * 164, kHeight - 64, 160, 52);
        push = new QPushButton(Text(text), panel);
        push->setObjectName(QLatin1String(name));
        push->setGeometry(20, 9, 120, 34);
        push->setEnabled(enabled);
        push->hide();
        touch = new TTerminalButton(this, panel, tag, enabled);
        touch->setObjectName(QLatin1String(touchName));
        touch->setCaption(Text(text));
        touch->setTxtColor(textColor);
        touch->resize(140, 42);
        touch->AlignCenterToParent();
        touch->show();
    };
    button(btnOk, "btnOk", 73, 0, OkTag, true, OkButton, "OkButton");
    // Print starts disabled; a successful Ok enables both of its buttons.
    button(btnPrint, "btnPrint", 45, 1, PrintTag, false, PrintButton, "PrintButton");
    button(btnClose, "btnClose", 8, 2, CloseTag, true, CloseButton, "CloseButton");
    OkButton->setClick([this](QObject *) { btnOkClick(); });
    PrintButton->setClick([this](QObject *) { btnPrintClick(); });
    CloseButton->setClick([this](QObject *) { btnCloseClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TF_GetACReport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing sets the dates, so reopening the dialog keeps the range chosen
    // before.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TF_GetACReport::FormShow()
{
    const QDate today = QDate::currentDate();
    {
        // Signals are blocked while both dates change. Each handler then runs exactly once, below,
        // rather than also from dateChanged when the date actually moved.
        const QSignalBlocker from(FromDate);
        const QSignalBlocker to(ToDate);
        FromDate->setDate(today);
        ToDate->setDate(today);
    }
    FromDateChange();
    ToDateChange();
}

void TF_GetACReport::FromDateChange()
{
    StartValue = DayNumber(FromDate->date());
}

void TF_GetACReport::ToDateChange()
{
    // kEndOfDay makes the range cover all of the end day: picking day N for both dates gives N to
    // N.999999.
    EndValue = DayNumber(ToDate->date()) + kEndOfDay;
}

QString TF_GetACReport::RequestBody() const
{
    // Two lines, STARTDATE and ENDDATE with the day numbers, separated by CR LF.
    return Format("STARTDATE=%lf", StartValue) + QStringLiteral("\r\n")
        + Format("ENDDATE=%lf", EndValue);
}

void TF_GetACReport::btnOkClick()
{
    // Both shared objects must exist before a request can be made.
    if (!F_GetWebData || !UrlConfig) {
        Messages::ShowError(QStringLiteral("The report cannot be asked for: the server link is "
                                           "not ready."));
        return;
    }
    F_GetWebData->SetSecurePostRequest(UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXGETREPORT)),
                                       RequestBody(), true);
    F_GetWebData->ShowModal();
    // The reply lines are copied into a list of their own before they are read.
    TBaseStringList reply;
    reply.AddStrings(*F_GetWebData->ReplyList);
    // Any status other than 0 counts as a refusal, including text that is not a number, which is
    // read as -1.
    if (StrToIntDef(F_GetWebData->GetStatusText(), -1) != 0) {
        // a link failure brings no reply of the server's: its own description says why
        QString text = reply.Values(QStringLiteral("STATUSDESC"));
        // Falls back from the server's STATUSDESC to the link's own description, then to a message
        // with the status code.
        if (text.isEmpty())
            text = F_GetWebData->StatusDesc;
        if (text.isEmpty())
            text = QStringLiteral("The report could not be fetched (status %1).")
                       .arg(F_GetWebData->StatusCode);
        qCWarning(lcReport) << "report refused, status" << F_GetWebData->StatusCode;
        Messages::ShowMessage(text);
        return;
    }

    // every figure is read before a label changes: a reply that lacks one leaves the
    // report as it was rather than half new
    struct Figures
    {
        QString betCount, depCount, winCount, payCount;
        double stakes, tax, deposits, wins, payouts, balance;
    } f;
    try {
        f.betCount = reply.GetVar(QStringLiteral("BCOUNT"));
        f.stakes = ParseDecimal(reply.GetVar(QStringLiteral("STAKES")));
        f.tax = ParseDecimal(reply.GetVar(QStringLiteral("TAX")));
        f.depCount = reply.GetVar(QStringLiteral("DCOUNT"));
        f.deposits = ParseDecimal(reply.GetVar(QStringLiteral("DAMOUNT")));
        f.winCount = reply.GetVar(QStringLiteral("WINSCOUNT"));
        f.wins = ParseDecimal(reply.GetVar(QStringLiteral("WINSAMOUNT")));
        f.payCount = reply.GetVar(QStringLiteral("ACPAYCOUNT"));
        f.payouts = ParseDecimal(reply.GetVar(QStringLiteral("ACPAYAMOUNT")));
        f.balance = ParseDecimal(reply.GetVar(QStringLiteral("BALANCE")));
    } catch (const std::exception &e) {
        Messages::ShowException(e);
        return;
    }

    labBetCount->setText(f.betCount);
    labBetAmount->setText(Format("%.02lf", f.stakes));
    // Total is stakes + tax + deposits - wins - payouts. Example: 100, 5, 50, 30 and 20 give
    // 105.00.
    double total = f.stakes;
    // Tax is shown and added only when it is positive.
    if (f.tax > 0.0) {
        labTaxAmount->setText(Format("%.02lf", f.tax));
        total += f.tax;
    }
    labDepCount->setText(f.depCount);
    labDepAmount->setText(Format("%.02lf", f.deposits));
    total += f.deposits;
    labWinCount->setText(f.winCount);
    // Wins and payouts are shown with a leading minus because they are taken off the total.
    labWinAmount->setText(Format("-%.02lf", f.wins));
    total -= f.wins;
    labPayCount->setText(f.payCount);
    labPayAmount->setText(Format("-%.02lf", f.payouts));
    total -= f.payouts;
    labTotAmount->setText(Format("%.02lf", total));
    labBalanceAmount->setText(Format("%.02lf", f.balance));
    // Enabled only here, so printing always finds figures in the labels.
    btnPrint->setEnabled(true);
    PrintButton->setEnabled(true);
}

QString TF_GetACReport::periodText(int which) const
{
    const QLocale locale;
    // 0 gives the start date and any other value the end date, both in the short date format.
    return locale.toString(which == 0 ? FromDate->date() : ToDate->date(), QLocale::ShortFormat);
}

void TF_GetACReport::PrintSheet(TTermPrinter &p) const
{
    const QString now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // Label texts are parsed back and padded to 10 characters with two decimals, so amounts line
    // up at the right of their field: -30.00 becomes four spaces then -30.00.
    auto amount = [](const QLabel *l) { return Format("%10.02lf", ParseDecimal(l->text())); };
    // A single space as the middle cell keeps the amount in the third field on rows without a
    // count.
    const QString blank = QStringLiteral(" ");
    // character columns line up only when every character is one column wide
    p.SetFontName(QStringLiteral("Fixedsys"));
    p.SetFontSize(10);
    p.BoldOn();
    p.PrintTitle(windowTitle());
    p.BoldOff();
    // Two blank lines go before the printing date, and the next header row gets two more.
    p.PrintColumns({Text(187), now}, kHeaderWidths, 2);
    p.PrintColumns({blank, Text(183), Text(184)}, kHeaderWidths, 2);
    p.PrintColumns({Text(220), periodText(0), periodText(1)}, kHeaderWidths, 0);
    p.PrintColumns({blank, labCountHdr->text(), labAmountHdr->text()}, kHeaderWidths, 2);
    p.PrintColumns({labBets->text(), labBetCount->text(), amount(labBetAmount)}, kFigureWidths, 0);
    // The tax row is printed only when Ok found tax to show.
    if (!labTaxAmount->text().isEmpty())
        p.PrintColumns({labTax->text(), blank, amount(labTaxAmount)}, kFigureWidths, 0);
    p.PrintColumns({labDep->text(), labDepCount->text(), amount(labDepAmount)}, kFigureWidths, 0);
    p.PrintColumns({labWins->text(), labWinCount->text(), amount(labWinAmount)}, kFigureWidths, 0);
    p.PrintColumns({labPay->text(), labPayCount->text(), amount(labPayAmount)}, kFigureWidths, 0);
    p.PrintColumns({labTotal->text(), blank, amount(labTotAmount)}, kFigureWidths, 0);
    // The balance is set off by one blank line.
    p.PrintColumns({labBalance->text(), blank, amount(labBalanceAmount)}, kFigureWidths, 1);
}

void TF_GetACReport::PrintTillRoll(TTermPrinter &p) const
{
    const QString now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // The till roll uses the printer's current font and fractional positions instead of character
    // columns.
    p.PrintRule('-');
    p.PrintLine(windowTitle(), 'C');
    p.PrintRule('-');
    // An empty line moves Y down one line height, leaving blank space.
    p.PrintLine(QString(), 'L');
    p.PrintPositioned({Text(187), now}, kTwoCells, 0);
    p.PrintLine(QString(), 'L');
    p.PrintPositioned({Text(220), periodText(0) + QStringLiteral(" - ") + periodText(1)},
                      kTwoCells, 0);
    p.PrintRule('-');
    p.PrintLine(QString(), 'L');
    // Count and amount headers go at half the page and at the right edge, above the figures of the
    // three-cell rows.
    p.PrintPositioned({labCountHdr->text(), labAmountHdr->text()}, {0.5, -1.0}, 0);
    p.PrintPositioned({labBets->text(), labBetCount->text(), labBetAmount->text()}, kThreeCells, 0);
    if (!labTaxAmount->text().isEmpty())
        p.PrintPositioned({labTax->text(), labTaxAmount->text()}, kTwoCells, 0);
    p.PrintPositioned({labDep->text(), labDepCount->text(), labDepAmount->text()}, kThreeCells, 0);
    p.PrintPositioned({labWins->text(), labWinCount->text(), labWinAmount->text()}, kThreeCells, 0);
    p.PrintPositioned({labPay->text(), labPayCount->text(), labPayAmount->text()}, kThreeCells, 0);
    p.PrintPositioned({labTotal->text(), labTotAmount->text()}, kTwoCells, 0);
    p.PrintLine(QString(), 'L');
    p.PrintLine(QString(), 'L');
    p.PrintRule('-');
    p.PrintPositioned({labBalance->text(), labBalanceAmount->text()}, kTwoCells, 0);
    p.PrintLine(QStringLiteral("- "), 'L');
    p.PrintLine(QStringLiteral("- "), 'L');
}

void TF_GetACReport::btnPrintClick()
{
    try {
        // No logo and no barcode are asked for, and the sheet layout ignores the logo pointer.
        RunPrintJob(
            TermRegistry, [this](TTermPrinter &p, const QImage *) { PrintSheet(p); },
            [this](TTermPrinter &p) { PrintTillRoll(p); }, false);
    } catch (const std::exception &e) {
        qCWarning(lcReport) << "report not printed:" << e.what();
        // A failure is logged and shown to the operator, and the dialog stays open.
        Messages::ShowException(e);
    }
}

void TF_GetACReport::btnCloseClick()
{
    // Closes the dialog with result code 2.
    done(2);
}
