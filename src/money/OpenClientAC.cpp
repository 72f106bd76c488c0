/*
 * A dialog that opens a client account from a mobile number with its dialling code, or from an
 * e-mail address with a user name. It sends these through a token query and reports the result
 * code in words. FormShow fetches the country list once, either from ShowModal before the dialog
 * shows or from the first non-spontaneous show event. On touch screens, pressing a field opens the
 * keypad or keyboard. Prefill marks a run started by the deposit dialog: on success it just closes
 * with result 1. Otherwise a successful opening launches a deposit dialog for the new number
 * before closing.
 */
#include "OpenClientAC.h"

#include "EnterDeposit.h"
#include "MoneyForms.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "controls/TerminalButton.h"
#include "platform/Exceptions.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "platform/StringList.h"
#include "serverlink/GetWebData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

// Lets the qCWarning and qCInfo calls below log under lcLink.
Q_DECLARE_LOGGING_CATEGORY(lcLink)

TF_OpenClientAC *F_OpenClientAC = nullptr;

using namespace MoneyForms;

namespace {
// Labels share a left column 130 pixels wide at x 16, so the entry fields start at x 150.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(16, top, 130, 26);
    return l;
}
} // namespace

TF_OpenClientAC::TF_OpenClientAC(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_OpenClientAC"));
    setWindowTitle(QStringLiteral("Open Client Account"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(520, 372);

    labTelCode = makeLabel(this, "labTelCode", QStringLiteral("Country Code:"), 16);
    edIntTelCode = new QLineEdit(this);
    edIntTelCode->setObjectName(QStringLiteral("edIntTelCode"));
    edIntTelCode->setGeometry(150, 16, 60, 28);
    // The operator cannot type a dialling code; it comes from the country list, from Prefill or
    // from TermTelCode in FormShow.
    edIntTelCode->setEnabled(false);
    cbTeleCodes = new QComboBox(this);
    cbTeleCodes->setObjectName(QStringLiteral("cbTeleCodes"));
    cbTeleCodes->setGeometry(220, 16, 284, 28);
    cbTeleCodes->setPlaceholderText(QStringLiteral("Select country code"));
    cbEuOnly = new QCheckBox(QStringLiteral("Europe Only"), this);
    cbEuOnly->setObjectName(QStringLiteral("cbEuOnly"));
    cbEuOnly->setGeometry(220, 50, 284, 24);
    // Starts checked, so the first country load asks for the European list.
    cbEuOnly->setChecked(true);

    labMobNum = makeLabel(this, "labMobNum", QStringLiteral("Mobile Number: "), 84);
    edMobNum = new QLineEdit(this);
    edMobNum->setObjectName(QStringLiteral("edMobNum"));
    edMobNum->setGeometry(150, 84, 354, 28);
    edMobNum->setMaxLength(20);
    edMobNum->setPlaceholderText(QStringLiteral("Number"));
    labEmail = makeLabel(this, "labEmail", QStringLiteral("EMail Address: "), 122);
    edEmail = new QLineEdit(this);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    edEmail->setGeometry(150, 122, 354, 28);
    edEmail->setMaxLength(80);
    labUserName = makeLabel(this, "labUserName", QStringLiteral("User Name: "), 160);
    edUserName = new QLineEdit(this);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edUserName->setGeometry(150, 160, 354, 28);
    edUserName->setMaxLength(20);
    edAmount = new QLineEdit(this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setGeometry(150, 198, 120, 28);
    edAmount->hide();

    memHelp = new QPlainTextEdit(this);
    memHelp->setObjectName(QStringLiteral("memHelp"));
    memHelp->setGeometry(16, 200, 488, 100);
    memHelp->setReadOnly(true);
    memHelp->setPlainText(QStringLiteral(
        "Enter the client's mobile number with its country code, or an e-mail address and a "
        "user name of at least five characters. The server may change a user name that is "
        "taken; the name it used is shown after the account has been opened."));

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(110, 318, 125, 35);
    // Stays disabled until one of the field-change handlers finds enough input.
    btnOk->setEnabled(false);
    // Without autoDefault, pressing Enter in a field does not trigger OK.
    btnOk->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(285, 318, 125, 35);
    btnClose->setAutoDefault(false);
    SetClickHandler(btnOk, [this](QObject *) { btnOkClick(); });
    // Result 2 tells a cancel apart from the 1 that a successful opening returns.
    SetClickHandler(btnClose, [this](QObject *) { done(2); });

    // The application's texts replace the English captions set above. This must happen before the
    // touch buttons are made, because they copy the caption they cover.
    labTelCode->setText(Text(242));
    labMobNum->setText(Text(227));
    labEmail->setText(Text(228));
    labUserName->setText(Text(47));
    cbEuOnly->setText(Text(243));
    btnOk->setText(Text(73));
    btnClose->setText(Text(3));
    tbOk = CoverWithTouchButton(this, btnOk, 73);
    tbClose = CoverWithTouchButton(this, btnClose, 3);

    for (QLineEdit *e : {edMobNum, edEmail, edUserName, edAmount})
        e->installEventFilter(this);
    // activated fires only on a user's choice, not on the setCurrentIndex(-1) done by
    // LoadCountries, so clearing the list keeps the code already shown.
    connect(cbTeleCodes, &QComboBox::activated, this, [this] { cbTeleCodesChange(); });
    connect(cbEuOnly, &QCheckBox::clicked, this, [this] { cbEuOnlyClick(); });
    connect(edMobNum, &QLineEdit::textChanged, this, [this] { edMobNumChange(); });
    connect(edEmail, &QLineEdit::textChanged, this, [this] { edEmailChange(); });
    connect(edUserName, &QLineEdit::textChanged, this, [this] { edUserNameChange(); });
    F_OpenClientAC = this;
}

TF_OpenClientAC::~TF_OpenClientAC()
{
    // The dialog owns the reply list created lazily in FormShow or btnOkClick.
    delete ReplyList;
    // The global is cleared only if it still points at this dialog.
    if (F_OpenClientAC == this)
        F_OpenClientAC = nullptr;
}

void TF_OpenClientAC::Prefill(const QString &telCode, const QString &mobile,
                              const QString &email, const QString &amount)
{
    // Changes what a successful opening does in btnOkClick: close with 1 instead of starting a
    // deposit.
    ForDeposit = true;
    edIntTelCode->setText(telCode);
    edMobNum->setText(mobile);
    edEmail->setText(email);
    edAmount->setText(amount);
}

int TF_OpenClientAC::ShowModal()
{
    // the country list comes through a modal exchange: fetched before the dialog shows
    FormShow();
    return exec();
}

void TF_OpenClientAC::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Covers a show that does not go through ShowModal. Spontaneous show events, those that come
    // from the window system, never reload.
    if (!event->spontaneous() && !m_formShown)
        FormShow();
}

void TF_OpenClientAC::FormShow()
{
    m_formShown = true;
    if (!ReplyList)
        ReplyList = new TStringList;
    LoadCountries();
    // TermTelCode is only a default: a code given to Prefill is kept.
    if (edIntTelCode->text().isEmpty())
        edIntTelCode->setText(TermTelCode);
}

void TF_OpenClientAC::LoadCountries()
{
    MoneyForms::LoadCountries(cbTeleCodes, cbEuOnly->isChecked());
}

void TF_OpenClientAC::cbTeleCodesChange()
{
    edIntTelCode->setText(MoneyForms::DiallingCode(cbTeleCodes));
}

void TF_OpenClientAC::cbEuOnlyClick()
{
    LoadCountries();
}

void TF_OpenClientAC::SetOkEnabled(bool enabled)
{
    btnOk->setEnabled(enabled);
    if (tbOk)
        tbOk->setEnabled(enabled);
}

void TF_OpenClientAC::edMobNumChange()
{
    // A mobile number counts from five digits. OK then follows this test alone, whatever the other
    // fields hold.
    MobileOk = edMobNum->text().length() > 4;
    SetOkEnabled(MobileOk);
}

void TF_OpenClientAC::edEmailChange()
{
    const QString email = edEmail->text();
    const int p = email.indexOf(QLatin1Char('@')) + 1; // 1-based, 0 when none
    // Applies only to addresses longer than six characters with an '@', and only while no valid
    // mobile is entered, so a mobile account's user name is not overwritten.
    if (email.length() > 6 && p > 0 && !MobileOk) {
        // The cap gives at most 19 characters: with '@' at index 25, p is 26 and the name is the
        // first 19 characters. setText also fires edUserNameChange.
        edUserName->setText(email.left(std::min(p, 20) - 1));
        SetOkEnabled(edUserName->text().length() > 4);
    }
}

void TF_OpenClientAC::edUserNameChange()
{
    // Five or more characters in the user name, or a valid mobile, is enough to allow OK.
    SetOkEnabled(edUserName->text().length() > 4 || MobileOk);
}

void TF_OpenClientAC::FieldClick(QObject *field)
{
    QString text;
    if (field == edMobNum) {
        if (AskKeypad(this, Text(316), false, text))
            edMobNum->setText(text);
    } else if (field == edEmail) {
        // the system's on-screen keyboard types into the focused field
        edEmail->setFocus();
        // The e-mail field is focused first so that the external keyboard program types into it.
        if (UrlConfig)
            Launcher::StartProgram(UrlConfig->KeyboardProgram);
    } else if (field == edUserName) {
        text = edUserName->text();
        if (AskKeyboard(this, Text(47), 20, text))
            edUserName->setText(text);
    } else if (field == edAmount) {
        if (AskKeypad(this, QStringLiteral("Please enter Amount"), true, text))
            edAmount->setText(text);
    }
}

bool TF_OpenClientAC::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && IsTouchScreen()
        && (watched == edMobNum || watched == edEmail || watched == edUserName
            || watched == edAmount)) {
        FieldClick(watched);
        // Presses on the other fields are consumed once their prompt has run. The e-mail press
        // passes on so the field also places its cursor.
        return watched != edEmail;
    }
    if (watched == edMobNum && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // digits only; anything else is dropped
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace && text.at(0).isPrint()
            && !(text.at(0) >= u'0' && text.at(0) <= u'9'))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_OpenClientAC::btnOkClick()
{
    // Cleared first so that a failed attempt leaves no number behind for a deposit.
    NewTelCode.clear();
    NewMobile.clear();
    if (!ReplyList)
        ReplyList = new TStringList;
    // Emptied so that USERNAME or ERRMSG cannot be read from an earlier reply.
    ReplyList->Clear();
    const QString telCode = edIntTelCode->text();
    const QString mobile = edMobNum->text();
    // operator-typed values are encoded: an '&' in an address must not start a new value
    // a dialling code without a number names no telephone
    LastRequestData = QStringLiteral("Data2=") + PercentEncode(mobile.isEmpty() ? QString() : telCode + mobile)
        + QStringLiteral("&Data3=") + PercentEncode(edUserName->text())
        + QStringLiteral("&Data4=") + PercentEncode(edEmail->text());
    if (!F_GetWebData) {
        Messages::ShowError(
            QStringLiteral("The client account was not opened: the server link is not ready."));
        return;
    }
    int code = 0;
    bool answered = true;
    try {
        code = F_GetWebData->SendTokenQuery(QString::fromLatin1(ProcKey::KPXOPENAC),
                                            LastRequestData, ReplyList);
    } catch (const EConvertError &) {
        // A reply that cannot be converted is handled like no answer.
        answered = false;
    }
    // Even without an exception, the reply counts only when the link's status is OK or NoStatus.
    if (!ExchangeAnswered())
        answered = false;
    if (!answered) {
        qCWarning(lcLink) << "account opening: no usable reply, status" << F_GetWebData->StatusCode;
        Messages::ShowError(QStringLiteral("The client account was not opened: %1. Check the "
                                           "details and press OK again.")
                                .arg(ExchangeFailureText()));
        return;
    }
    // the server may have used another name than the one asked for
    const QString usedName = ReplyList->Values(QStringLiteral("USERNAME"));
    // Applied before the code is checked, so the field shows the server's name whenever the reply
    // carries one.
    if (!usedName.isEmpty())
        edUserName->setText(usedName);

    int text = 0;
    // Each listed code has its own message text, and -220 and -500 share one. Any other code gets
    // the generic message with the server's ERRMSG.
    switch (code) {
    case 0:
        text = 246;
        // The number is kept only on success; it seeds the deposit dialog below.
        NewTelCode = telCode;
        NewMobile = mobile;
        break;
    case -3: text = 234; break;
    case -205: text = 237; break;
    case -220:
    case -500: text = 247; break;
    case -501: text = 235; break;
    case -7000: text = 238; break;
    case -7032: text = 239; break;
    default: break;
    }
    if (text != 0) {
        Messages::ShowMessage(Text(text));
    } else {
        const QString errMsg = ReplyList->Values(QStringLiteral("ERRMSG"));
        Messages::ShowMessage(QStringLiteral("The client account was not opened (code %1)%2")
                                  .arg(code)
                                  .arg(errMsg.isEmpty() ? QStringLiteral(".")
                                                        : QStringLiteral(": ") + errMsg));
    }
    if (code != 0)
        return; // the entries stay for a correction
    qCInfo(lcLink) << "client account opened";
    if (ForDeposit) {
        // the deposit dialog that asked deposits to the new account itself
        done(1);
        return;
    }
    // The fields are reset before the deposit dialog opens over this one.
    edIntTelCode->setText(TermTelCode);
    edMobNum->clear();
    {
        // The block scope destroys the deposit dialog before this dialog closes.
        TF_EnterDeposit deposit(this, NewTelCode, NewMobile);
        deposit.ShowModal();
    }
    // Closes with 1 whatever the deposit dialog returned.
    done(1);
}
