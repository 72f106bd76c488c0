/*
 * Runs the payout of a winning receipt in two exchanges over the shared F_GetWebData link. LookUp
 * sends the number to KPXGETWIN, and only on ERROR 0 with a STATUS other than 1 does it show
 * AMOUNT, keeping the number in LookedUpNumber and BETID in BetId. btnOkClick then sends the
 * field's number to KPXINSPAY. Payout is enabled only while a lookup has succeeded and the field
 * still holds that number, which edReceiptNoChange enforces on every edit. Enter in the field, the
 * Receipt button or, on a touch screen, the keypad starts a lookup, and every failed exchange
 * leaves Payout disabled.
 */
#include "PayoutWin.h"

#include "MoneyForms.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "controls/TerminalButton.h"
#include "platform/Messages.h"
#include "platform/StringList.h"
#include "serverlink/GetWebData.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShowEvent>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

TF_PayoutWin *F_PayoutWin = nullptr;

using namespace MoneyForms;

TF_PayoutWin::TF_PayoutWin(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_PayoutWin"));
    setWindowTitle(QStringLiteral("Payout"));
    // The window has a title bar but no close button, so Cancel is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(466, 156);

    labReceiptNo = new QLabel(QStringLiteral("Receipt Number:"), this);
    labReceiptNo->setObjectName(QStringLiteral("labReceiptNo"));
    labReceiptNo->setGeometry(18, 18, 136, 24);
    edReceiptNo = new QLineEdit(this);
    edReceiptNo->setObjectName(QStringLiteral("edReceiptNo"));
    edReceiptNo->setGeometry(160, 16, 288, 28);
    // Receipt numbers are capped at 20 characters, whether typed or scanned.
    edReceiptNo->setMaxLength(20);
    // The filter turns Enter into a lookup and drops keys other than digits and '.'.
    edReceiptNo->installEventFilter(this);
    labAmount = new QLabel(QStringLiteral("Amount:"), this);
    labAmount->setObjectName(QStringLiteral("labAmount"));
    labAmount->setGeometry(18, 58, 136, 24);
    edAmount = new QLineEdit(this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setGeometry(160, 56, 288, 28);
    // Only a successful lookup fills the amount, and the operator cannot edit it.
    edAmount->setReadOnly(true);
    edAmount->setEnabled(false);

    btnGetWin = new QPushButton(QStringLiteral("Receipt"), this);
    btnGetWin->setObjectName(QStringLiteral("btnGetWin"));
    btnGetWin->setGeometry(18, 104, 125, 35);
    // No button becomes the default, so Enter in the number field never presses one.
    btnGetWin->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("Payout"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(170, 104, 125, 35);
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(323, 104, 125, 35);
    btnCancel->setAutoDefault(false);
    SetClickHandler(btnGetWin, [this](QObject *) { btnGetWinClick(); });
    SetClickHandler(btnOk, [this](QObject *) { btnOkClick(); });
    // Cancel closes with result 2, which ShowModal returns.
    SetClickHandler(btnCancel, [this](QObject *) { done(2); });

    // The configured texts replace the literal captions set above.
    setWindowTitle(Text(174));
    labReceiptNo->setText(Text(38));
    labAmount->setText(Text(175));
    btnGetWin->setText(Text(170));
    btnOk->setText(Text(255));
    btnCancel->setText(Text(3));

    connect(edReceiptNo, &QLineEdit::textChanged, this, [this] { edReceiptNoChange(); });
    // The global points at the newest instance, and the destructor clears it only while it still
    // points here.
    F_PayoutWin = this;
}

TF_PayoutWin::~TF_PayoutWin()
{
    if (F_PayoutWin == this)
        F_PayoutWin = nullptr;
}

int TF_PayoutWin::ShowModal()
{
    return exec();
}

void TF_PayoutWin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring the window.
    // m_formShown limits FormShow to the first show the program itself makes.
    if (!event->spontaneous() && !m_formShown) {
        m_formShown = true;
        FormShow();
    }
}

void TF_PayoutWin::FormShow()
{
    // Payout stays off until a lookup succeeds.
    btnOk->setEnabled(false);
    // Each touch button takes the same text number as the push button it covers.
    tbGetWin = CoverWithTouchButton(this, btnGetWin, 170);
    tbOk = CoverWithTouchButton(this, btnOk, 255);
    tbCancel = CoverWithTouchButton(this, btnCancel, 3);
    edReceiptNo->setFocus();
    // On a touch screen the field waits for a scan: the keypad comes with the Receipt button.
    if (!IsTouchScreen())
        btnGetWinClick();
}

void TF_PayoutWin::SetPayoutEnabled(bool enabled)
{
    btnOk->setEnabled(enabled);
    if (tbOk)
        tbOk->setEnabled(enabled);
}

void TF_PayoutWin::edReceiptNoChange()
{
    const bool any = !edReceiptNo->text().isEmpty();
    // The Receipt button needs a number unless the touch keypad will supply one.
    btnGetWin->setEnabled(any || IsTouchScreen());
    if (tbGetWin)
        tbGetWin->setEnabled(any || IsTouchScreen());
    // the amount shown belongs to the number looked up, never to another one
    if (!LookedUpNumber.isEmpty() && edReceiptNo->text() != LookedUpNumber) {
        LookedUpNumber.clear();
        BetId.clear();
        edAmount->clear();
        SetPayoutEnabled(false);
    }
}

bool TF_PayoutWin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edReceiptNo && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // the end of a scan (or of a typed number): looked up at once, no keypad
            if (!edReceiptNo->text().isEmpty())
                LookUp(edReceiptNo->text());
            // Enter is consumed even when the field is empty, so it never reaches the dialog.
            return true;
        }
        // DropKey is handed a test that admits ASCII digits and '.'. When it returns true, the key
        // is swallowed here.
        if (DropKey(key, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; }))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PayoutWin::btnGetWinClick()
{
    if (IsTouchScreen()) {
        QString number;
        // A cancelled keypad or an empty entry leaves the field and any shown amount as they are.
        if (!AskKeypad(this, Text(320), false, number) || number.isEmpty())
            return;
        // When the new number differs from LookedUpNumber, setting the text first clears the old
        // amount through edReceiptNoChange.
        edReceiptNo->setText(number);
        LookUp(number);
        return;
    }
    if (!edReceiptNo->text().isEmpty())
        LookUp(edReceiptNo->text());
}

void TF_PayoutWin::LookUp(const QString &number)
{
    // Everything from the previous lookup is dropped first, so a failed exchange shows no stale
    // amount and leaves Payout off.
    SetPayoutEnabled(false);
    LookedUpNumber.clear();
    BetId.clear();
    edAmount->clear();
    if (!F_GetWebData) {
        Messages::ShowMessage(Text(173));
        return;
    }
    F_GetWebData->SetSecurePostRequest(ProcUrl(ProcKey::KPXGETWIN),
                                       QStringLiteral("RECEIPT=") + number, true);
    F_GetWebData->ShowModal();
    const TStringList &reply = *F_GetWebData->ReplyList;
    // ERROR is trimmed here, so a padded "0" still counts as success.
    const QString error = reply.Values(QStringLiteral("ERROR")).trimmed();
    const int status = F_GetWebData->StatusCode;
    if (error.isEmpty() && status != TF_GetWebData::StatusOk
        && status != TF_GetWebData::StatusNoStatus && status < TF_GetWebData::StatusHttpFailure) {
        // the server answered but refused the request itself, e.g. its sequence after a
        // lost reply: only a new logon starts a new one
        Messages::ShowMessage(QStringLiteral("The receipt was not looked up (%1). Nothing was "
                                             "paid out. Log on again, then look the receipt up "
                                             "once more.")
                                  .arg(ExchangeFailureText()));
        return;
    }
    bool numeric = true;
    // A missing ERROR counts as code 9999, and text that is not a number counts as failure, so
    // only ERROR 0 goes on. For example, ERROR "12" and ERROR "x" both stop here with the same
    // message.
    const int code = error.isEmpty() ? 9999 : error.toInt(&numeric);
    if (!numeric || code != 0) {
        qCInfo(lcLink) << "receipt lookup: not payable, error" << error << "status"
                       << F_GetWebData->StatusCode;
        Messages::ShowMessage(Text(173));
        return;
    }
    // A STATUS of exactly "1" ends the lookup with its own message and shows no amount, even
    // though ERROR was 0.
    if (reply.Values(QStringLiteral("STATUS")) == QLatin1String("1")) {
        Messages::ShowMessage(Text(216));
        return;
    }
    // LookedUpNumber is still empty at this point, so the change handler that this fires resets
    // nothing.
    edReceiptNo->setText(number);
    LookedUpNumber = number;
    BetId = reply.Values(QStringLiteral("BETID"));
    edAmount->setText(reply.Values(QStringLiteral("AMOUNT")));
    SetPayoutEnabled(true);
}

void TF_PayoutWin::btnOkClick()
{
    // While Payout is enabled the field can only hold the looked-up number, since any edit away
    // from it disables the button.
    const QString number = edReceiptNo->text();
    // The button goes off before the exchange so a second press cannot send it twice. No failure
    // path below turns it back on, so another try needs a fresh lookup.
    SetPayoutEnabled(false);
    if (!F_GetWebData) {
        Messages::ShowError(QStringLiteral("The payout was not recorded: the server link is not "
                                           "ready. Hand over no cash."));
        return;
    }
    F_GetWebData->SetSecurePostRequest(ProcUrl(ProcKey::KPXINSPAY),
                                       QStringLiteral("RECEIPTID=") + number, true);
    F_GetWebData->ShowModal();
    const TStringList &reply = *F_GetWebData->ReplyList;
    const QString error = reply.Values(QStringLiteral("ERROR"));
    // Only the exact text "0" counts as recorded, because this ERROR is not trimmed.
    if (error == QLatin1String("0")) {
        qCInfo(lcLink) << "receipt" << number << "paid out, bet" << BetId;
        Messages::ShowMessage(Text(217));
        // The form is emptied so the same receipt cannot be paid again without a new lookup.
        edReceiptNo->clear();
        edAmount->clear();
        LookedUpNumber.clear();
        BetId.clear();
        SetPayoutEnabled(false);
        return;
    }
    const QString errMsg = reply.Values(QStringLiteral("ERRMSG"));
    qCWarning(lcLink) << "payout of receipt" << number << "not recorded, error" << error
                      << "status" << F_GetWebData->StatusCode;
    // A non-empty ERROR counts as the server's refusal only when ExchangeAnswered() reports that
    // the exchange got an answer. Otherwise the operator gets the warning below.
    if (!error.isEmpty() && ExchangeAnswered()) {
        // the server's own refusal
        Messages::ShowMessage(error + QStringLiteral(": ") + errMsg);
        return;
    }
    // no usable answer: the server may or may not have recorded it
    Messages::ShowError(QStringLiteral("The payout of receipt %1 was not recorded (%2). Hand "
                                       "over no cash, and look the receipt up again before "
                                       "paying anything: the lookup shows whether it has been "
                                       "paid (log on again first if the lookup is refused).")
                            .arg(number, ExchangeFailureText()));
}
