/*
 * Lets the operator choose a printed or an SMS receipt and, for SMS, sends the request itself over
 * the shared F_GetWebData link. The two radio buttons carry the ids PrintItem and SmsItem in one
 * button group, so ItemIndex() is the checked id. Printing is refused while the terminal registry
 * has no printer type chosen. Choosing SMS enables the number panel and keeps OK off until the
 * number has six characters, while FullMobile follows both the dialling-code field and the number.
 * FormShow runs once, before the dialog first shows, and sets the texts, the touch OK button and
 * the country list.
 */
#include "SelectReceiptType.h"
#include "MoneyForms.h"

#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/Keypad.h"
#include "controls/TerminalButton.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringList.h"
#include "serverlink/GetWebData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

TF_SelectReceiptType *F_SelectReceiptType = nullptr;

namespace {
bool PrinterTypeChosen()
{
    // A missing registry counts as no printer type chosen, which forces SMS.
    return TermRegistry && TermRegistry->PrnTypeSelected;
}

// This is the face colour of the number and country fields while the SMS panel is off.
const QColor LightGrey(0xE0, 0xE0, 0xE0);
} // namespace

TF_SelectReceiptType::TF_SelectReceiptType(QWidget *owner, const QString &betIdText)
    : QDialog(owner), BetIdText(betIdText)
{
    setObjectName(QStringLiteral("F_SelectReceiptType"));
    setWindowTitle(QStringLiteral("Receipt"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(460, 300);

    rgSelectType = new QGroupBox(QStringLiteral("  Select SMS-Receipt or Print Receipt  "), this);
    rgSelectType->setObjectName(QStringLiteral("rgSelectType"));
    rgSelectType->setGeometry(10, 8, 440, 60);
    auto *columns = new QHBoxLayout(rgSelectType);
    rgSelectTypeItems = new QButtonGroup(this);
    rbPrintReceipt = new QRadioButton(QStringLiteral("Print Receipt"), rgSelectType);
    rbPrintReceipt->setObjectName(QStringLiteral("rgSelectType0"));
    rbSendSms = new QRadioButton(QStringLiteral("Send SMS"), rgSelectType);
    rbSendSms->setObjectName(QStringLiteral("rgSelectType1"));
    rgSelectTypeItems->addButton(rbPrintReceipt, PrintItem);
    rgSelectTypeItems->addButton(rbSendSms, SmsItem);
    columns->addWidget(rbPrintReceipt);
    columns->addWidget(rbSendSms);
    // SMS is the starting choice, and FormShow keeps it when no printer type is chosen.
    rbSendSms->setChecked(true);

    panMobNumber = new QFrame(this);
    panMobNumber->setObjectName(QStringLiteral("panMobNumber"));
    panMobNumber->setFrameShape(QFrame::StyledPanel);
    panMobNumber->setGeometry(10, 76, 440, 160);

    labCountryCode = new QLabel(QStringLiteral("Country Code:"), panMobNumber);
    labCountryCode->setObjectName(QStringLiteral("labCountryCode"));
    labCountryCode->setGeometry(10, 14, 110, 22);
    edIntTelCode = new QLineEdit(panMobNumber);
    edIntTelCode->setObjectName(QStringLiteral("edIntTelCode"));
    edIntTelCode->setGeometry(124, 12, 60, 26);
    // Only the program sets the code field, from the terminal's code or the chosen country.
    edIntTelCode->setReadOnly(true);
    cbIntTelCodes = new QComboBox(panMobNumber);
    cbIntTelCodes->setObjectName(QStringLiteral("cbIntTelCodes"));
    cbIntTelCodes->setGeometry(194, 12, 236, 26);
    cbIntTelCodes->setPlaceholderText(QStringLiteral("Change Country Code"));
    cbEuOnly = new QCheckBox(QStringLiteral("Europe Only"), panMobNumber);
    cbEuOnly->setObjectName(QStringLiteral("cbEuOnly"));
    cbEuOnly->setGeometry(194, 46, 236, 24);
    // The first country list is loaded with this box checked.
    cbEuOnly->setChecked(true);
    labMobNum = new QLabel(QStringLiteral("Mobile Number: "), panMobNumber);
    labMobNum->setObjectName(QStringLiteral("labMobNum"));
    labMobNum->setGeometry(10, 96, 110, 22);
    edMobNum = new QLineEdit(panMobNumber);
    edMobNum->setObjectName(QStringLiteral("edMobNum"));
    edMobNum->setGeometry(124, 94, 200, 26);
    // A typed number gets the same length limit as a keypad entry.
    edMobNum->setMaxLength(TF_Keypad::MaxLength);
    // The filter checks each key and opens the keypad when the field is pressed.
    edMobNum->installEventFilter(this);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(167, 250, 125, 35);
    btnOk->setDefault(true);
    SetClickHandler(btnOk, [this](QObject *) { btnOkClick(); });

    connect(rgSelectTypeItems, &QButtonGroup::idClicked, this, [this] { rgSelectTypeClick(); });
    connect(cbEuOnly, &QCheckBox::clicked, this, [this] { cbEuOnlyClick(); });
    // activated fires only when the operator makes a choice, so setting the index in code leaves
    // the dialling code alone.
    connect(cbIntTelCodes, &QComboBox::activated, this, [this] { cbIntTelCodesChange(); });
    connect(edMobNum, &QLineEdit::textChanged, this, [this] { edMobNumChange(); });
    // the code may change after the number was typed: the number sent follows both
    connect(edIntTelCode, &QLineEdit::textChanged, this, [this] { edMobNumChange(); });

    F_SelectReceiptType = this;
}

TF_SelectReceiptType::~TF_SelectReceiptType()
{
    if (F_SelectReceiptType == this)
        F_SelectReceiptType = nullptr;
}

int TF_SelectReceiptType::ShowModal()
{
    // the country list arrives through a modal exchange: fetched before the dialog is on
    // screen, so nothing can act on a dialog whose own modal loop has not started yet
    FormShow();
    return exec();
}

int TF_SelectReceiptType::ItemIndex() const
{
    return rgSelectTypeItems->checkedId();
}

void TF_SelectReceiptType::SetItemIndex(int index)
{
    // An index with no button keeps the current choice, but the click rules still run.
    if (QAbstractButton *item = rgSelectTypeItems->button(index))
        item->setChecked(true);
    rgSelectTypeClick();
}

void TF_SelectReceiptType::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // ShowModal has normally run FormShow already, which sets m_formShown, so this covers a plain
    // show().
    if (!event->spontaneous() && !m_formShown)
        FormShow();
}

void TF_SelectReceiptType::FormShow()
{
    // The flag is set at once so the showEvent of the exec that follows does not run FormShow a
    // second time.
    m_formShown = true;
    if (!PrinterTypeChosen())
        rbSendSms->setChecked(true);
    // The panel, its colours and OK follow the choice before the texts are set.
    SwitchSmsGroup(ItemIndex() == SmsItem);

    setWindowTitle(Text(345));
    rgSelectType->setTitle(QStringLiteral("  ") + Text(330) + QStringLiteral("  "));
    rbPrintReceipt->setText(Text(335));
    rbSendSms->setText(Text(332));
    cbIntTelCodes->setPlaceholderText(Text(244));
    labCountryCode->setText(Text(242));
    btnOk->setText(Text(73));
    labMobNum->setText(Text(227));
    cbEuOnly->setText(Text(243));

    // The touch button is created once and starts in the same enabled state as btnOk, which
    // SwitchSmsGroup has just set.
    if (TermRegistry && TermRegistry->IsTouchScreen && !tbOk) {
        tbOk = new TTerminalButton(this, this, 0, btnOk->isEnabled());
        tbOk->setObjectName(QStringLiteral("tbOk"));
        *tbOk << btnOk;
    }

    LoadCountries();
    // Setting the terminal's own code fires edMobNumChange, which refreshes FullMobile.
    edIntTelCode->setText(TermTelCode);
}

void TF_SelectReceiptType::LoadCountries()
{
    if (!F_GetWebData)
        return;
    try {
        F_GetWebData->LoadTelCodes(cbIntTelCodes, cbEuOnly->isChecked());
    } catch (const Exception &e) {
        // the list stays empty; the terminal's own code can still be used
        Messages::ShowError(e.Message());
    }
    // No country is shown as chosen, so the placeholder appears and the code field keeps its
    // value.
    cbIntTelCodes->setCurrentIndex(-1);
}

void TF_SelectReceiptType::SwitchSmsGroup(bool on)
{
    panMobNumber->setEnabled(on);
    // Base colours the line edit and Button colours the combo box, and both go light grey while
    // the panel is off.
    const QColor face = on ? palette().color(QPalette::Base) : LightGrey;
    for (QWidget *w : {static_cast<QWidget *>(edMobNum), static_cast<QWidget *>(cbIntTelCodes)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, face);
        p.setColor(QPalette::Button, face);
        w->setPalette(p);
    }
    if (on) {
        // Each switch to SMS starts from an empty number, so OK waits for a new one. Printing
        // needs nothing and enables OK at once.
        edMobNum->clear();
        SetOkEnabled(false);
    } else {
        SetOkEnabled(true);
    }
}

void TF_SelectReceiptType::SetOkEnabled(bool enabled)
{
    btnOk->setEnabled(enabled);
    if (tbOk)
        tbOk->setEnabled(enabled);
}

void TF_SelectReceiptType::rgSelectTypeClick()
{
    // Without a chosen printer type, a print choice is undone with a message and SMS is checked
    // again.
    if (!PrinterTypeChosen() && ItemIndex() != SmsItem) {
        Messages::ShowMessage(Text(299));
        rbSendSms->setChecked(true);
    }
    SwitchSmsGroup(ItemIndex() == SmsItem);
}

void TF_SelectReceiptType::cbEuOnlyClick()
{
    LoadCountries();
}

void TF_SelectReceiptType::cbIntTelCodesChange()
{
    // an item without the EU list's comma form ("Name (44)") carries brackets: only the
    // digits are a dialling code
    edIntTelCode->setText(MoneyForms::DiallingCode(cbIntTelCodes));
    // Focus moves on to the number once a country is picked.
    edMobNum->setFocus();
}

void TF_SelectReceiptType::edMobNumChange()
{
    // For example, code 44 and number 123456 give 44123456.
    FullMobile = edIntTelCode->text() + edMobNum->text();
    if (ItemIndex() == SmsItem)
        SetOkEnabled(edMobNum->text().length() > 5);
}

void TF_SelectReceiptType::edMobNumClick()
{
    if (!TermRegistry || !TermRegistry->IsTouchScreen)
        return;
    // The keypad is requested for the owner's top-level window, or for this dialog when there is
    // no owner.
    QWidget *main = parentWidget() ? parentWidget()->window() : this;
    TF_Keypad *keypad = EnsureKeypad(main);
    // The keypad accepts whole numbers only, with no decimal point.
    keypad->SetDecimalMode(false);
    keypad->SetPrompt(Text(316));
    // Only an OK result replaces the number; any other result leaves it.
    if (keypad->exec() == TF_Keypad::mrOk)
        edMobNum->setText(keypad->Text());
}

bool TF_SelectReceiptType::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edMobNum) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Backspace and keys with no text, such as the arrows, always pass.
            if (!text.isEmpty() && key->key() != Qt::Key_Backspace) {
                const QChar c = text.at(0);
                // Anything other than an ASCII digit or '.' beeps and is swallowed, so non-ASCII
                // digits are refused too.
                if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.')) {
                    Messages::Beep();
                    return true;
                }
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            // The press still reaches the field after the keypad closes, since the event is passed
            // on below.
            edMobNumClick();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_SelectReceiptType::btnOkClick()
{
    if (ItemIndex() != SmsItem) {
        // For a print choice the dialog just closes accepted, and the caller does the printing.
        accept();
        return;
    }
    // FullMobile is recomputed here so the request uses the field values of this moment.
    FullMobile = edIntTelCode->text() + edMobNum->text();
    if (!F_GetWebData || !UrlConfig) {
        Messages::ShowError(
            QStringLiteral("The SMS receipt was not sent: the server link is not ready."));
        return;
    }
    F_GetWebData->SetQueryRequest(
        UrlConfig->GetURL(QString::fromLatin1(ProcKey::SMSRECEIPT)),
        QStringLiteral("bid=") + BetIdText + QStringLiteral("&mob=") + FullMobile, false);
    F_GetWebData->ShowModal();
    TStringList reply;
    reply.SetText(F_GetWebData->GetReplyText());
    const int status = F_GetWebData->StatusCode;
    const QString errMsg = reply.Values(QStringLiteral("ERRMSG"));
    const QString statusDesc = reply.Values(QStringLiteral("STATUSDESC"));
    // The server answers a sent message with a positive STATUS and a refusal with STATUS 0
    // (or below) and ERRMSG. No reply at all, or one without STATUS, says nothing about the
    // message: it is never taken as sent.
    const bool noAnswer = status >= TF_GetWebData::StatusHttpFailure
        || status == TF_GetWebData::StatusNoStatus || status == TF_GetWebData::StatusPending;
    // Only a positive status outside those cases marks the SMS as sent and closes the dialog.
    if (status > 0 && !noAnswer) {
        m_smsSent = true;
        SmsError.clear();
        Messages::ShowMessage(Text(338));
        accept();
        return;
    }
    // NoStatus gets its own wording. A refusal is described by ERRMSG, then STATUSDESC, then the
    // bare code.
    if (noAnswer)
        SmsError = status == TF_GetWebData::StatusNoStatus
            ? QStringLiteral("the server's reply was not understood (%1)").arg(status)
            : QStringLiteral("no answer from the server (%1)").arg(status);
    else
        SmsError = !errMsg.isEmpty() ? errMsg
            : !statusDesc.isEmpty()  ? statusDesc
                                     : QStringLiteral("refused by the server (%1)").arg(status);
    qCWarning(lcLink) << "SMS receipt not sent for bet" << BetIdText << "status" << status;
    // the dialog stays open: the number can be corrected or the receipt printed instead
    Messages::ShowError(QStringLiteral("The SMS receipt was not sent: ") + SmsError
                        + QStringLiteral(". No SMS went to the customer."));
}
