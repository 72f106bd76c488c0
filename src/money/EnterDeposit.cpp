/*
 * Takes a cash deposit into a client account, which is identified by account id, by mobile number
 * with its dialling code, or by e-mail. Deposit posts the filled fields as CRLF-separated
 * KEY=value lines to KPXPLACE, reads STATUS, RECEIPT and BETID from the reply, and has
 * ConfirmPlacement confirm the deposit. ReceiptStep then lets the operator print the receipt or
 * choose another receipt type. When a deposit with a mobile number is refused, btnOkClick offers
 * to open an account with TF_OpenClientAC and deposits again. FieldsChange keeps OK enabled only
 * while an amount and at least one identifier are filled.
 */
#include "EnterDeposit.h"

#include "MoneyForms.h"
#include "OpenClientAC.h"
#include "PlacementConfirm.h"
#include "SelectReceiptType.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "controls/TerminalButton.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "printing/TermPrinter.h"
#include "serverlink/GetWebData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShowEvent>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

TF_EnterDeposit *F_EnterDeposit = nullptr;

using namespace MoneyForms;

namespace {
// Labels share a fixed left edge and size; only the top position varies.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(16, top, 130, 26);
    return l;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, int left, int top, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(left, top, width, 28);
    return e;
}
} // namespace

TF_EnterDeposit::TF_EnterDeposit(QWidget *owner) : QDialog(owner)
{
    build();
}

// The dialling code and mobile number are only stored here; FormShow puts them into the fields.
TF_EnterDeposit::TF_EnterDeposit(QWidget *owner, const QString &telCode, const QString &mobile)
    : QDialog(owner), InitTelCode(telCode), InitMobile(mobile)
{
    build();
}

void TF_EnterDeposit::build()
{
    setObjectName(QStringLiteral("F_EnterDeposit"));
    setWindowTitle(QStringLiteral("Enter Deposit"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(560, 360);

    labCustID = makeLabel(this, "labCustID", QStringLiteral("Account: "), 16);
    edCustID = makeEdit(this, "edCustID", 150, 16, 200);
    edCustID->setMaxLength(20);
    labIntTelCode = makeLabel(this, "labIntTelCode", QStringLiteral("Country Code:"), 58);
    edIntTelCode = makeEdit(this, "edIntTelCode", 150, 58, 60);
    // The dialling code cannot be typed; it changes only through the country list in
    // cbIntTelCodesChange, or on show.
    edIntTelCode->setReadOnly(true);
    cbIntTelCodes = new QComboBox(this);
    cbIntTelCodes->setObjectName(QStringLiteral("cbIntTelCodes"));
    cbIntTelCodes->setGeometry(220, 58, 324, 28);
    cbIntTelCodes->setPlaceholderText(QStringLiteral("Change Country Code"));
    cbEuOnly = new QCheckBox(QStringLiteral("Europe Only"), this);
    cbEuOnly->setObjectName(QStringLiteral("cbEuOnly"));
    cbEuOnly->setGeometry(220, 90, 324, 24);
    // The Europe-only filter starts checked, so the first LoadCountries fills the list with
    // European entries only.
    cbEuOnly->setChecked(true);
    labMobNum = makeLabel(this, "labMobNum", QStringLiteral("Mobile Number: "), 122);
    edMobNum = makeEdit(this, "edMobNum", 150, 122, 200);
    edMobNum->setMaxLength(20);
    labEmail = makeLabel(this, "labEmail", QStringLiteral("E-mail:"), 160);
    edEmail = makeEdit(this, "edEmail", 150, 160, 394);
    edEmail->setMaxLength(80);
    // hidden, as the form has always had it; a deposit still sends what it holds
    labEmail->hide();
    edEmail->hide();
    labAmount = makeLabel(this, "labAmount", QStringLiteral("Amount: "), 198);
    edAmount = makeEdit(this, "edAmount", 150, 198, 200);
    edAmount->setMaxLength(12);
    labHepText = new QLabel(
        QStringLiteral("Please enter either Mobile phone number or Account."), this);
    labHepText->setObjectName(QStringLiteral("labHepText"));
    labHepText->setGeometry(16, 240, 528, 44);
    labHepText->setWordWrap(true);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(70, 302, 125, 35);
    // OK starts disabled; FieldsChange enables it once an amount and an identifier are filled.
    btnOk->setEnabled(false);
    btnOk->setAutoDefault(false);
    btnNewAC = new QPushButton(QStringLiteral("Open New Account"), this);
    btnNewAC->setObjectName(QStringLiteral("btnNewAC"));
    btnNewAC->setGeometry(217, 302, 125, 35);
    btnNewAC->setAutoDefault(false);
    // The new-account button and its touch cover both stay hidden; an account is opened only
    // through btnOkClick after a refusal.
    btnNewAC->hide();
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(365, 302, 125, 35);
    btnClose->setAutoDefault(false);
    SetClickHandler(btnOk, [this](QObject *) { btnOkClick(); });
    SetClickHandler(btnNewAC, [this](QObject *) { btnNewACClick(); });
    SetClickHandler(btnClose, [this](QObject *) { done(2); });

    setWindowTitle(Text(232));
    labCustID->setText(Text(226));
    labIntTelCode->setText(Text(242));
    cbIntTelCodes->setPlaceholderText(Text(244));
    cbEuOnly->setText(Text(243));
    labMobNum->setText(Text(227));
    labEmail->setText(Text(228));
    labAmount->setText(Text(175));
    labHepText->setText(Text(229));
    btnOk->setText(Text(73));
    btnNewAC->setText(Text(240));
    btnClose->setText(Text(260));
    tbOk = CoverWithTouchButton(this, btnOk, 73);
    tbNewAC = CoverWithTouchButton(this, btnNewAC, 240);
    tbNewAC->hide();
    tbClose = CoverWithTouchButton(this, btnClose, 260);

    // The hidden e-mail edit is wired up too, so any text it holds still counts towards enabling
    // OK.
    for (QLineEdit *e : {edCustID, edMobNum, edEmail, edAmount}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { FieldsChange(); });
    }
    // activated fires only when the user picks an entry, so setting the code in FormShow does not
    // pass through the list.
    connect(cbIntTelCodes, &QComboBox::activated, this, [this] { cbIntTelCodesChange(); });
    connect(cbEuOnly, &QCheckBox::clicked, this, [this] { cbEuOnlyClick(); });
    F_EnterDeposit = this;
}

TF_EnterDeposit::~TF_EnterDeposit()
{
    if (F_EnterDeposit == this)
        F_EnterDeposit = nullptr;
}

int TF_EnterDeposit::ShowModal()
{
    // FormShow runs before exec() and sets m_formShown, so the showEvent that exec() triggers does
    // not run it again.
    FormShow();
    return exec();
}

void TF_EnterDeposit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !m_formShown)
        FormShow();
}

void TF_EnterDeposit::FormShow()
{
    m_formShown = true;
    LoadCountries();
    // Without a preset, the terminal's own dialling code is used and the mobile field is left as
    // it is.
    if (InitTelCode.isEmpty()) {
        edIntTelCode->setText(TermTelCode);
    } else {
        edIntTelCode->setText(InitTelCode);
        edMobNum->setText(InitMobile);
    }
}

void TF_EnterDeposit::LoadCountries()
{
    // The country list is rebuilt each time the Europe-only box is clicked, so the filter applies
    // at once.
    MoneyForms::LoadCountries(cbIntTelCodes, cbEuOnly->isChecked());
}

void TF_EnterDeposit::cbIntTelCodesChange()
{
    edIntTelCode->setText(MoneyForms::DiallingCode(cbIntTelCodes));
}

void TF_EnterDeposit::cbEuOnlyClick()
{
    LoadCountries();
}

void TF_EnterDeposit::SetOkEnabled(bool enabled)
{
    btnOk->setEnabled(enabled);
    // The touch cover is checked before use, because FieldsChange can run during build, before the
    // cover exists.
    if (tbOk)
        tbOk->setEnabled(enabled);
}

void TF_EnterDeposit::FieldsChange()
{
    // For example, an amount "20" with only an account id enables OK, while an amount with no
    // account, mobile or e-mail does not.
    SetOkEnabled(!edAmount->text().isEmpty()
                 && !(edEmail->text().isEmpty() && edMobNum->text().isEmpty()
                      && edCustID->text().isEmpty()));
}

void TF_EnterDeposit::FieldClick(QObject *field)
{
    QString text;
    if (field == edMobNum) {
        // The keypad starts empty, so the number entered replaces the mobile number rather than
        // extending it. The amount works the same way.
        if (AskKeypad(this, Text(316), false, text))
            edMobNum->setText(text);
    } else if (field == edAmount) {
        if (AskKeypad(this, Text(175), true, text))
            edAmount->setText(text);
    } else if (field == edCustID) {
        text = edCustID->text();
        // The account keyboard starts from the current text, allows 20 characters to match the
        // edit's maximum length, and upper-cases its result.
        if (AskKeyboard(this, Text(226), 20, text))
            edCustID->setText(text.toUpper());
    }
}

bool TF_EnterDeposit::eventFilter(QObject *watched, QEvent *event)
{
    // On a touch screen, only the mobile, amount and account fields open an entry dialog; the
    // press is swallowed so the field takes no focus.
    if (event->type() == QEvent::MouseButtonPress && IsTouchScreen()
        && (watched == edMobNum || watched == edAmount || watched == edCustID)) {
        FieldClick(watched);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == edMobNum)
        return DropKey(key, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
    if (watched == edAmount) {
        // The amount also accepts the locale's decimal separator, so in a locale that uses ','
        // both "12.5" and "12,5" can be typed.
        const QChar separator = QLocale().decimalPoint().at(0);
        return DropKey(key, [separator](QChar c) {
            return (c >= u'0' && c <= u'9') || c == u'.' || c == separator;
        });
    }
    if (watched == edCustID) {
        const QString text = key->text();
        // A lower-case letter is inserted upper-cased and the original key is consumed. Capitals
        // and other keys pass through to the edit.
        if (!text.isEmpty() && text.at(0).isLetter() && text != text.toUpper()) {
            // the account id is typed in capitals
            edCustID->insert(text.toUpper());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TF_EnterDeposit::Deposit()
{
    // The results of the previous deposit are reset first, so a failure never leaves old receipt
    // data behind.
    DepositBetId = 0;
    ReceiptNo = 0;
    ReceiptDateText.clear();
    // LastRequest always starts with BET_TYPE and ends with AM, and holds one line per filled
    // identifier. Several identifiers can be sent together.
    LastRequest = {QStringLiteral("BET_TYPE=%1").arg(DepositBetType)};
    if (!edEmail->text().isEmpty())
        LastRequest << QStringLiteral("DACMAIL=") + edEmail->text();
    if (!edMobNum->text().isEmpty())
        LastRequest << QStringLiteral("DACPHONE=") + edIntTelCode->text() + edMobNum->text();
    if (!edCustID->text().isEmpty())
        LastRequest << QStringLiteral("DAC=") + edCustID->text();
    LastRequest << QStringLiteral("AM=") + edAmount->text();

    // With no server link, the deposit counts as NoStatus, and Refused(false) reports why from
    // ExchangeFailureText().
    if (!F_GetWebData) {
        DepositStatus = NoStatus;
        Refused(false);
        return DepositStatus;
    }
    F_GetWebData->SetSecurePostRequest(ProcUrl(ProcKey::KPXPLACE),
                                       LastRequest.join(QStringLiteral("\r\n")), true);
    F_GetWebData->ShowModal();
    TBaseStringList reply;
    reply.SetText(F_GetWebData->GetReplyText());
    const QString status = reply.Values(QStringLiteral("STATUS")).trimmed();
    bool numeric = true;
    // An empty STATUS gives NoStatus. A non-numeric one such as "ok" would parse to 0 and read as
    // success, so a failed parse is turned back into NoStatus. "3" gives DepositStatus 3.
    DepositStatus = status.isEmpty() ? NoStatus : status.toInt(&numeric);
    if (!numeric)
        DepositStatus = NoStatus;
    if (DepositStatus != 0) {
        // The refusal counts as answered only when STATUS was a number and the HTTP status is
        // below StatusHttpFailure. Only then is the server's StatusDesc shown.
        Refused(!status.isEmpty() && numeric && F_GetWebData->StatusCode < TF_GetWebData::StatusHttpFailure);
        return DepositStatus;
    }

    // Both RECEIPT and BETID must parse as integers before the deposit is confirmed.
    bool receiptOk = false, betOk = false;
    const int receipt = reply.Values(QStringLiteral("RECEIPT")).trimmed().toInt(&receiptOk);
    const int betId = reply.Values(QStringLiteral("BETID")).trimmed().toInt(&betOk);
    if (!receiptOk || !betOk) {
        // without its id the deposit cannot be confirmed, so it does not count
        DepositStatus = NoStatus;
        Messages::ShowError(QStringLiteral("No deposit was taken: the server's reply carried no "
                                           "receipt number or deposit id. No receipt was "
                                           "printed."));
        return DepositStatus;
    }
    ReceiptNo = receipt;
    DepositBetId = betId;

    // An unconfirmed placement returns NotConfirmed and shows no receipt; the reply's receipt
    // number and id are still kept in the fields.
    const TPlacementConfirmation confirmation = ConfirmPlacement(
        DepositBetId, ReceiptNo, {QStringLiteral("deposit"), QStringLiteral("cash")}, reply);
    if (!confirmation.Confirmed()) {
        DepositStatus = NotConfirmed;
        return DepositStatus;
    }
    ReceiptDateText = confirmation.ReceiptDateText;
    qCInfo(lcLink) << "deposit" << DepositBetId << "taken, receipt" << ReceiptNo;
    // The receipt is produced while the fields still hold the identifiers and amount; only
    // afterwards are they cleared and OK disabled.
    ReceiptStep();
    edMobNum->clear();
    edEmail->clear();
    edCustID->clear();
    edAmount->clear();
    SetOkEnabled(false);
    return DepositStatus;
}

void TF_EnterDeposit::Refused(bool answered)
{
    const QString desc = answered && F_GetWebData ? F_GetWebData->StatusDesc : QString();
    qCWarning(lcLink) << "deposit refused, status" << DepositStatus;
    // When an account id was given and the server sent a description, it is shown as an error with
    // a note that no deposit was taken.
    if (!edCustID->text().isEmpty() && !desc.isEmpty()) {
        Messages::ShowMessage(QStringLiteral("ERROR: ") + desc
                              + QStringLiteral("\nNo deposit was taken."));
        return;
    }
    // Otherwise the server's description, or the exchange failure text, is given a closing full
    // stop if it lacks one.
    QString why = !desc.isEmpty() ? desc : ExchangeFailureText();
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    Messages::ShowMessage(QStringLiteral("No deposit was taken: ") + why);
}

void TF_EnterDeposit::btnOkClick()
{
    const int r = Deposit();
    // The account offer follows only a refusal of a deposit that had a mobile number. Success, an
    // unconfirmed placement, or no mobile number ends the click here.
    if (r == 0 || r == NotConfirmed || edMobNum->text().isEmpty())
        return;
    if (!Messages::Confirm(Text(258) + QStringLiteral(", ") + Text(259)))
        return;
    TF_OpenClientAC opening(this);
    opening.Prefill(edIntTelCode->text(), edMobNum->text(), edEmail->text(), edAmount->text());
    if (opening.ShowModal() != 1)
        return;
    // Only the dialling code and mobile number are taken from the opening dialog; the amount typed
    // here is kept.
    edIntTelCode->setText(opening.edIntTelCode->text());
    edMobNum->setText(opening.edMobNum->text());
    // The second deposit's status is not checked again here.
    if (!edAmount->text().isEmpty())
        Deposit();
}

void TF_EnterDeposit::btnNewACClick()
{
    // Unlike the refusal path, the fields are copied back whatever the opening dialog returned,
    // and the amount is copied too.
    TF_OpenClientAC opening(this);
    opening.Prefill(edIntTelCode->text(), edMobNum->text(), edEmail->text(), edAmount->text());
    opening.ShowModal();
    edIntTelCode->setText(opening.edIntTelCode->text());
    edMobNum->setText(opening.edMobNum->text());
    edAmount->setText(opening.edAmount->text());
}

void TF_EnterDeposit::ReceiptStep()
{
    // The receipt names one identifier: the account id if given, otherwise dialling code and
    // mobile, otherwise the e-mail.
    if (!edCustID->text().isEmpty()) {
        ReceiptIdLabel = Text(226);
        ReceiptIdValue = edCustID->text();
    } else if (!edMobNum->text().isEmpty()) {
        ReceiptIdLabel = Text(227);
        ReceiptIdValue = edIntTelCode->text() + QLatin1Char('-') + edMobNum->text();
    } else {
        ReceiptIdLabel = Text(228);
        ReceiptIdValue = edEmail->text();
    }
    double amount = 0.0;
    try {
        // A parsable amount is shown with two decimals, for example "12.5" as 12.50. If
        // ParseDecimal throws, the amount is printed exactly as typed.
        amount = ParseDecimal(edAmount->text());
        ReceiptAmountText = Format("%.02f", amount);
    } catch (const Exception &) {
        ReceiptAmountText = edAmount->text();
    }

    // The receipt-type dialog is given the deposit id as text.
    TF_SelectReceiptType dialog(this, QString::number(DepositBetId));
    const int result = dialog.ShowModal();
    // Choosing print runs the print job. Otherwise the operator is warned only when the dialog was
    // not accepted and no SMS was sent. A print failure is reported with the receipt number, since
    // the deposit was already taken.
    if (dialog.ItemIndex() == TF_SelectReceiptType::PrintItem) {
        try {
            PrintDepositReceipt();
        } catch (const std::exception &e) {
            Messages::ShowError(QStringLiteral("The deposit was taken (receipt %1) but its "
                                               "receipt was not printed: %2")
                                    .arg(ReceiptNo)
                                    .arg(QString::fromUtf8(e.what())));
        }
    } else if (result != QDialog::Accepted && !dialog.SmsSent()) {
        Messages::ShowError(QStringLiteral("The deposit was taken (receipt %1) but no receipt was "
                                           "printed or sent.")
                                .arg(ReceiptNo));
    }
}

void TF_EnterDeposit::PrintDepositReceipt()
{
    // RunPrintJob is given both layouts, one for a sheet printer and one for a till roll, together
    // with the receipt number as text.
    RunPrintJob(
        TermRegistry, [this](TTermPrinter &p, const QImage *logo) { PrintSheetLayout(p, logo); },
        [this](TTermPrinter &p) { PrintTillRollLayout(p); }, true, QString::number(ReceiptNo));
    // The log records which printer and document the job went to.
    TPrinter *printer = Printer();
    qCInfo(lcPrint).noquote() << "deposit receipt" << ReceiptNo << "printed on"
                              << printer->LastPrinterName() << printer->LastDocumentPath();
}

void TF_EnterDeposit::PrintSheetLayout(TTermPrinter &p, const QImage *logo)
{
    // The logo is printed only when one was given and is not a null image.
    if (logo && !logo->isNull())
        p.PrintGraphic(*logo, 0, 0);
    p.SetFontSize(10);
    p.BoldOn();
    p.PrintTitle(Text(225));
    p.BoldOff();
    const QList<int> twoColumns {-26, -20};
    p.PrintColumns({Text(187), ReceiptDateText}, twoColumns, 1);
    p.PrintColumns({ReceiptIdLabel, ReceiptIdValue}, twoColumns, 0);
    p.PrintColumns({Text(38), QString::number(ReceiptNo)}, twoColumns, 0);
    p.PrintColumns({Text(224), CurrencyCode + QLatin1Char(' ')
                                   + Format("%6s", ReceiptAmountText.toUtf8().constData())},
                   twoColumns, 0);
}

void TF_EnterDeposit::PrintTillRollLayout(TTermPrinter &p)
{
    const QList<double> labelValue {0.0, -1.0};
    p.PrintRule('-');
    // The till-roll header comes from the terminal's registry parameter 1, or from Text(251) when
    // there is no registry or the parameter is empty.
    QString header = TermRegistry ? TermRegistry->GetParam(1) : QString();
    if (header.isEmpty())
        header = Text(251);
    p.PrintLine(header, 'C');
    p.PrintLine(QString(), 'L');
    p.PrintLine(Text(225), 'C');
    p.PrintRule('-');
    p.PrintLine(QString(), 'L');
    p.PrintPositioned({Text(187), ReceiptDateText}, labelValue, 0);
    p.PrintPositioned({Text(38), QString::number(ReceiptNo)}, labelValue, 0);
    p.PrintLine(QString(), 'L');
    p.PrintPositioned({ReceiptIdLabel, ReceiptIdValue}, labelValue, 0);
    p.PrintPositioned({Text(175), CurrencyCode + QLatin1Char(' ')
                                      + Format("%8s", ReceiptAmountText.toUtf8().constData())},
                      labelValue, 0);
    p.PrintRule('.');
    p.PrintRule('.');
}
