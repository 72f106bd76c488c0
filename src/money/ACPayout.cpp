/*
 * Runs a cash payout from a client account, plus the dialog that confirms a payout without the
 * client's receipt code. FormShow loads the payout parameters and unlocks the request-code group
 * only when they load. btnReqCodeClick looks the request code up and, by the reply's REQSTATUS,
 * opens the receipt-code group, the forced-payout group or neither, and ShowAmounts keeps the
 * payout's WID. btnReceiptCodeClick and TF_ForcePayout::btnOkClick then both send KPXEFFECTPAYOUT
 * with that WID: the first with forc=0 and the client's receipt code, the second with forc=1 and
 * the operator's encoded reason. The lookup and both completing exchanges judge the reply by
 * ERRCODE together with ExchangeAnswered(), so a lost reply is reported differently from a
 * refusal.
 */
#include "ACPayout.h"

#include "MoneyForms.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "controls/TerminalButton.h"
#include "platform/Messages.h"
#include "browser/WebBrowser.h"
#include "serverlink/GetWebData.h"
#include "serverlink/HttpCoding.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

TF_ACPayout *F_ACPayout = nullptr;
TF_ForcePayout *F_ForcePayout = nullptr;

using namespace MoneyForms;

namespace {
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect where)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(where);
    return l;
}

// Every button is 125 by 35. Auto-default is turned off so that pressing Enter in one of the edits
// does not click whichever button a QDialog would otherwise make its default.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, 125, 35);
    b->setAutoDefault(false);
    return b;
}

// The background is auto-filled so that the Window colour that SwitchForceGroup puts into the
// panel's palette is actually painted. Without it a QFrame shows its parent's background.
QFrame *makePanel(QWidget *parent, const char *name, QRect where)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setAutoFillBackground(true);
    f->setGeometry(where);
    return f;
}

// The request or refusal the server answered for a payout exchange; empty when it
// answered with ERRCODE 0.
QString RefusalText(const TBaseStringList &reply)
{
    const QString errMsg = reply.Values(QStringLiteral("ERRMSG"));
    if (!errMsg.isEmpty())
        return errMsg;
    // With no ERRMSG, the code is quoted instead: for example, ERRCODE 7 with an empty ERRMSG
    // gives "refused with code 7".
    return QStringLiteral("refused with code %1").arg(reply.Values(QStringLiteral("ERRCODE")));
}
} // namespace

TF_ACPayout::TF_ACPayout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_ACPayout"));
    setWindowTitle(QStringLiteral("Client Payout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(1000, 640);
    // Replies is owned here and deleted in the destructor. Every exchange clears it and refills it
    // from the reply text, so it only ever holds the latest reply.
    Replies = new TBaseStringList;

    panReq = makePanel(this, "panReq", QRect(10, 10, 420, 100));
    labReqCode = makeLabel(panReq, "labReqCode", QStringLiteral("Request Code"), QRect(10, 14, 130, 24));
    edReqCode = new QLineEdit(panReq);
    edReqCode->setObjectName(QStringLiteral("edReqCode"));
    edReqCode->setGeometry(150, 12, 180, 28);
    edReqCode->setMaxLength(20);
    btnReqCode = makeButton(panReq, "btnReqCode", QStringLiteral("Submit Request Code"), 150, 54);

    labStatus = makeLabel(this, "labStatus", QString(), QRect(10, 116, 420, 36));
    labStatus->setWordWrap(true);
    labStatus->hide();
    labPromptAmount = makeLabel(this, "labPromptAmount", QStringLiteral("Amount: "), QRect(20, 156, 120, 24));
    labAmount = makeLabel(this, "labAmount", QStringLiteral("0"), QRect(160, 156, 260, 24));
    labPromptCharge = makeLabel(this, "labPromptCharge", QStringLiteral("Charge: "), QRect(20, 184, 120, 24));
    labCharge = makeLabel(this, "labCharge", QStringLiteral("0"), QRect(160, 184, 260, 24));
    labPromptTotal = makeLabel(this, "labPromptTotal", QStringLiteral("Total: "), QRect(20, 212, 120, 24));
    labTotal = makeLabel(this, "labTotal", QStringLiteral("0"), QRect(160, 212, 260, 24));
    // Only the three value labels are made bold; their prompts keep the default font.
    for (QLabel *l : {labAmount, labCharge, labTotal}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }

    panReceiptCode = makePanel(this, "panReceiptCode", QRect(10, 246, 420, 100));
    labReceiptCode = makeLabel(panReceiptCode, "labReceiptCode", QStringLiteral("Receipt Code"), QRect(10, 14, 130, 24));
    edReceiptCode = new QLineEdit(panReceiptCode);
    edReceiptCode->setObjectName(QStringLiteral("edReceiptCode"));
    edReceiptCode->setGeometry(150, 12, 180, 28);
    edReceiptCode->setMaxLength(20);
    btnReceiptCode = makeButton(panReceiptCode, "btnReceiptCode", QStringLiteral("Submit Receipt Code"), 150, 54);

    panForce = makePanel(this, "panForce", QRect(10, 356, 420, 216));
    labForce = makeLabel(panForce, "labForce", QString(), QRect(10, 6, 400, 40));
    labForce->setWordWrap(true);
    memForce = new QPlainTextEdit(panForce);
    memForce->setObjectName(QStringLiteral("memForce"));
    memForce->setGeometry(10, 50, 400, 110);
    btnForce = makeButton(panForce, "btnForce", QStringLiteral("Force Payout"), 150, 170);

    btnClose = makeButton(this, "btnClose", QStringLiteral("Close"), 157, 588);
    CppWebBrowser1 = new TCppWebBrowser(this);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    CppWebBrowser1->setGeometry(440, 10, 550, 620);

    // The literal captions given above are replaced by Text() entries. The touch covers further
    // down take their captions from the same numbers.
    setWindowTitle(Text(271));
    labPromptAmount->setText(Text(175));
    labPromptTotal->setText(Text(180));
    labReqCode->setText(Text(272));
    btnReceiptCode->setText(Text(273));
    btnReqCode->setText(Text(274));
    labPromptCharge->setText(Text(275));
    labReceiptCode->setText(Text(277));
    labForce->setText(Text(278));
    btnForce->setText(Text(279));
    btnClose->setText(Text(280));

    SetClickHandler(btnReqCode, [this](QObject *) { btnReqCodeClick(); });
    SetClickHandler(btnReceiptCode, [this](QObject *) { btnReceiptCodeClick(); });
    SetClickHandler(btnForce, [this](QObject *) { btnForceClick(); });
    SetClickHandler(btnClose, [this](QObject *) { done(2); });
    // The three action buttons start disabled. FormShow, the Switch* methods and the text-change
    // handlers enable them, and those handlers mostly enable the tb* covers rather than the
    // buttons.
    btnReqCode->setEnabled(false);
    btnReceiptCode->setEnabled(false);
    btnForce->setEnabled(false);
    tbReqCode = CoverWithTouchButton(this, btnReqCode, 274);
    tbReceiptCode = CoverWithTouchButton(this, btnReceiptCode, 273);
    tbForce = CoverWithTouchButton(this, btnForce, 279);
    tbClose = CoverWithTouchButton(this, btnClose, 280);

    // The filter turns a touch press into the on-screen keyboard or keypad, and restricts the keys
    // typed into the two code fields.
    for (QObject *o : {static_cast<QObject *>(edReqCode), static_cast<QObject *>(edReceiptCode),
                       static_cast<QObject *>(memForce)})
        o->installEventFilter(this);
    // Mouse presses on a QPlainTextEdit arrive at its viewport, not at the widget itself, so the
    // viewport needs the filter too for the touch keyboard to open.
    memForce->viewport()->installEventFilter(this);
    connect(edReqCode, &QLineEdit::textChanged, this, [this] { edReqCodeChange(); });
    connect(edReceiptCode, &QLineEdit::textChanged, this, [this] { edReceiptCodeChange(); });
    connect(memForce, &QPlainTextEdit::textChanged, this, [this] { memForceChange(); });
    F_ACPayout = this;
}

TF_ACPayout::~TF_ACPayout()
{
    delete Replies;
    // The global is cleared only while it still points at this dialog, so destroying an older
    // instance does not erase a newer one.
    if (F_ACPayout == this)
        F_ACPayout = nullptr;
}

int TF_ACPayout::ShowModal()
{
    // FormShow runs before exec() and sets m_formShown, so the showEvent that exec() triggers does
    // not load the parameters a second time.
    FormShow();
    return exec();
}

void TF_ACPayout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // This covers a plain show() without ShowModal. Spontaneous show events, such as restoring
    // from minimised, do not reload the parameters.
    if (!event->spontaneous() && !m_formShown)
        FormShow();
}

// FormShow has no guard of its own, so every ShowModal call reloads the parameters and resets all
// three groups.
void TF_ACPayout::FormShow()
{
    m_formShown = true;
    RequestCodeLen = 8;
    bool loaded = false;
    Replies->Clear();
    // Without a server link, Replies stays empty, ITEM_COUNT reads empty, and the form stays
    // locked with the error message.
    if (F_GetWebData) {
        SendGet(ProcKey::KPXAYOUTPARAMS, QString());
        Replies->SetText(F_GetWebData->GetReplyText());
    }
    const QString count = Replies->Values(QStringLiteral("ITEM_COUNT")).trimmed();
    // For example, ITEM_COUNT "3" on an answered exchange, with MIN_COMMENT_LEN "10" and
    // RECEIPTCODE_LEN "6", loads both lengths. A non-numeric length such as "x" fails toInt and
    // leaves the form locked.
    if (!count.isEmpty() && count != QLatin1String("0") && ExchangeAnswered()) {
        bool minOk = false, lenOk = false;
        const int minLen = Replies->Values(QStringLiteral("MIN_COMMENT_LEN")).trimmed().toInt(&minOk);
        const int codeLen = Replies->Values(QStringLiteral("RECEIPTCODE_LEN")).trimmed().toInt(&lenOk);
        if (minOk && lenOk) {
            MinCommentLen = minLen;
            ReceiptCodeLen = codeLen;
            loaded = true;
        }
    }
    if (!loaded) {
        SetStatus(QStringLiteral("Unexpected Connection error"));
        // "The server sent none" is used only when the exchange was answered with a count of 0. An
        // empty count or an unanswered exchange takes ExchangeFailureText() instead.
        const QString why = count == QLatin1String("0") && ExchangeAnswered()
            ? QStringLiteral("the server sent none")
            : ExchangeFailureText();
        qCWarning(lcLink) << "payout parameters not loaded, status"
                          << (F_GetWebData ? F_GetWebData->StatusCode : -1);
        Messages::ShowError(QStringLiteral("Unexpected Connection error, please contact admin!\n"
                                           "The payout settings were not loaded (%1): no client "
                                           "payout can be made now.")
                                .arg(why));
    }
    // Only the request group depends on the load. The receipt and force groups are always switched
    // off, so every payout starts from a fresh lookup.
    SwitchRequestGroup(loaded);
    SwitchReceiptGroup(false);
    SwitchForceGroup(false);
    // The browser page is given the session number, or "0" when there is no server link.
    CppWebBrowser1->Navigate(Text(291) + QStringLiteral("?Data1=")
                             + (F_GetWebData ? F_GetWebData->SessionNumber : QStringLiteral("0")));
    if (loaded)
        edReqCode->setFocus();
}

void TF_ACPayout::SetStatus(const QString &text)
{
    labStatus->setText(text);
}

void TF_ACPayout::Colour(QWidget *field, bool enabled, const QColor &disabled)
{
    // Only the Base role (the text-entry background) changes. Enabled fields get back the style's
    // standard colour, not whatever they had before.
    QPalette p = field->palette();
    p.setColor(QPalette::Base,
               enabled ? field->style()->standardPalette().color(QPalette::Base) : disabled);
    field->setPalette(p);
}

void TF_ACPayout::SwitchRequestGroup(bool on)
{
    edReqCode->setEnabled(on);
    Colour(edReqCode, on, DisabledColor);
    // The request cover is enabled only when the group is on and a code has already been typed.
    // edReqCodeChange keeps it in step afterwards.
    tbReqCode->setEnabled(on && !edReqCode->text().isEmpty());
    // Switching the request group off also closes the receipt group, since a receipt code needs a
    // looked-up request.
    if (!on)
        SwitchReceiptGroup(false);
}

void TF_ACPayout::SwitchReceiptGroup(bool on)
{
    panReceiptCode->setEnabled(on);
    edReceiptCode->setEnabled(on);
    btnReceiptCode->setEnabled(on);
    Colour(edReceiptCode, on, DisabledColor);
    // Clearing the edit fires textChanged, and edReceiptCodeChange then disables tbReceiptCode.
    if (!on)
        edReceiptCode->clear();
}

void TF_ACPayout::SwitchForceGroup(bool on)
{
    memForce->setEnabled(on);
    Colour(memForce, on, DisabledColor);
    // The panel's Window colour greys out the whole force area, not just the memo.
    QPalette p = panForce->palette();
    p.setColor(QPalette::Window,
               on ? panForce->style()->standardPalette().color(QPalette::Window) : DisabledColor);
    panForce->setPalette(p);
    // Clearing fires memForceChange, which disables both force buttons because the text is now
    // empty.
    if (!on)
        memForce->clear();
}

void TF_ACPayout::edReqCodeChange()
{
    // A code typed while the field is disabled does not enable the lookup.
    const bool any = !edReqCode->text().isEmpty() && edReqCode->isEnabled();
    tbReqCode->setEnabled(any);
    btnReqCode->setEnabled(any);
    // Any edit to the request code closes and empties the receipt group, so a receipt code typed
    // for an earlier lookup cannot be submitted.
    SwitchReceiptGroup(false);
}

void TF_ACPayout::edReceiptCodeChange()
{
    tbReceiptCode->setEnabled(!edReceiptCode->text().isEmpty());
}

void TF_ACPayout::memForceChange()
{
    const QString reason = memForce->toPlainText();
    if (reason.length() > MaxReasonLength) {
        // Signals are blocked while the text is truncated, so setPlainText does not re-enter this
        // handler. For example, pasting 125 characters keeps the first 120 and puts the cursor at
        // the end.
        QSignalBlocker block(memForce);
        memForce->setPlainText(reason.left(MaxReasonLength));
        memForce->moveCursor(QTextCursor::End);
    }
    // The force buttons depend only on a non-empty reason; MinCommentLen is not checked here.
    tbForce->setEnabled(!memForce->toPlainText().isEmpty());
    btnForce->setEnabled(!memForce->toPlainText().isEmpty());
}

bool TF_ACPayout::eventFilter(QObject *watched, QEvent *event)
{
    // On a touch screen, a press on an enabled field opens an on-screen entry dialog. Returning
    // true swallows the press, so the field does not take focus or place a cursor.
    if (event->type() == QEvent::MouseButtonPress && IsTouchScreen()) {
        QString text;
        if (watched == edReqCode && edReqCode->isEnabled()) {
            text = edReqCode->text();
            // The keyboard starts from the current code and is limited to RequestCodeLen. Its
            // result is upper-cased before it is stored.
            if (AskKeyboard(this, Text(272), RequestCodeLen, text))
                edReqCode->setText(text.toUpper());
            return true;
        }
        if (watched == edReceiptCode && edReceiptCode->isEnabled()) {
            if (AskKeypad(this, Text(277), false, text))
                edReceiptCode->setText(text);
            return true;
        }
        if ((watched == memForce || watched == memForce->viewport()) && memForce->isEnabled()) {
            text = memForce->toPlainText();
            if (AskKeyboard(this, Text(278), MaxReasonLength, text))
                memForce->setPlainText(text);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == edReqCode) {
            const QString text = key->text();
            // Only ASCII letters are upper-cased and inserted by hand (typing "a" inserts "A").
            // Returning true stops the original lower-case key from reaching the edit.
            if (!text.isEmpty() && text.at(0).isLetter() && text.at(0).unicode() < 128) {
                edReqCode->insert(text.toUpper());
                return true;
            }
            // Every other key goes to DropKey with a predicate that accepts only '.', and its
            // result decides whether the key is consumed.
            return DropKey(key, [](QChar c) { return c == u'.'; });
        }
        if (watched == edReceiptCode)
            return DropKey(key, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
    }
    return QDialog::eventFilter(watched, event);
}

void TF_ACPayout::ShowAmounts()
{
    // PayoutWid is kept from the lookup reply, and both the receipt-code and the forced exchanges
    // send it as wid. The three amounts are shown exactly as the server sent them, prefixed with
    // the currency code.
    PayoutWid = Replies->Values(QStringLiteral("WID"));
    labAmount->setText(CurrencyCode + QLatin1Char(' ') + Replies->Values(QStringLiteral("APP_AMOUNT")));
    labCharge->setText(CurrencyCode + QLatin1Char(' ') + Replies->Values(QStringLiteral("CHARGE")));
    labTotal->setText(CurrencyCode + QLatin1Char(' ') + Replies->Values(QStringLiteral("NETAMOUNT")));
}

void TF_ACPayout::btnReqCodeClick()
{
    // The receipt button's caption is reset first, because one lookup outcome below gives it a
    // different caption.
    btnReceiptCode->setText(Text(273));
    tbReceiptCode->setCaption(Text(273));
    const QString code = edReqCode->text();
    // The length must match exactly: with RequestCodeLen 8, a 7-character code shows Text(270) and
    // sends nothing.
    if (code.length() != RequestCodeLen) {
        Messages::ShowMessage(Text(270));
        return;
    }
    Replies->Clear();
    if (F_GetWebData) {
        SendGet(ProcKey::KPXREQUESTPAYOUT, QStringLiteral("rcode=") + code);
        Replies->SetText(F_GetWebData->GetReplyText());
    }
    const QString errCode = Replies->Values(QStringLiteral("ERRCODE")).trimmed();
    // An empty ERRCODE or an unanswered exchange is treated as a failed lookup, not as a refusal,
    // and nothing is paid.
    if (errCode.isEmpty() || !ExchangeAnswered()) {
        const QString text = QStringLiteral("The payout request was not looked up (%1). Nothing "
                                            "was paid.")
                                 .arg(ExchangeFailureText());
        SetStatus(text);
        Messages::ShowError(text);
        return;
    }
    if (errCode != QLatin1String("0")) {
        const QString text = RefusalText(*Replies);
        SetStatus(text);
        Messages::ShowMessage(text);
        return;
    }
    bool numeric = false;
    // The status must be numeric; a non-numeric REQSTATUS stops the lookup before any group is
    // opened.
    const int status = Replies->Values(QStringLiteral("REQSTATUS")).trimmed().toInt(&numeric);
    if (!numeric) {
        const QString text = QStringLiteral("The payout request could not be read (its status is "
                                            "\"%1\"). Nothing was paid.")
                                 .arg(Replies->Values(QStringLiteral("REQSTATUS")));
        SetStatus(text);
        Messages::ShowError(text);
        return;
    }
    switch (status) {
    case 11:
        SwitchReceiptGroup(false);
        ShowAmounts();
        btnReceiptCode->setText(Text(288));
        tbReceiptCode->setCaption(Text(288));
        Messages::ShowMessage(Text(289) + btnReceiptCode->text());
        panReceiptCode->setEnabled(true);
        edReceiptCode->setText(QStringLiteral("482615"));
        break;
    case 12:
        // Status 12 opens both the receipt-code and the forced-payout groups, so the payout can be
        // completed either way.
        SwitchReceiptGroup(true);
        SwitchForceGroup(true);
        ShowAmounts();
        break;
    case 18:
        // Status 18 opens only the receipt-code group and keeps the forced route closed.
        SwitchReceiptGroup(true);
        ShowAmounts();
        SwitchForceGroup(false);
        Messages::ShowMessage(
            QStringLiteral("Enter a valid Receipt Code to complete the transaction."));
        break;
    // Statuses 17, 20, 21 and any unlisted value only show a message and change no group.
    case 17:
        Messages::ShowMessage(QStringLiteral("Payout locked"));
        break;
    case 20:
    case 21:
        Messages::ShowMessage(QStringLiteral("Payout has already been completed."));
        break;
    default:
        Messages::ShowMessage(QStringLiteral("Unexpected status."));
        break;
    }
}

void TF_ACPayout::btnReceiptCodeClick()
{
    Replies->Clear();
    if (F_GetWebData) {
        // The completing exchange sends an empty comment and forc=0, together with the WID from
        // the last lookup.
        SendGet(ProcKey::KPXEFFECTPAYOUT, QStringLiteral("rcode=") + edReceiptCode->text()
                                              + QStringLiteral("&comment=&forc=0&wid=")
                                              + PayoutWid);
        Replies->SetText(F_GetWebData->GetReplyText());
    }
    const QString errCode = Replies->Values(QStringLiteral("ERRCODE")).trimmed();
    // Success needs both ERRCODE "0" and an answered exchange. The dialog then closes with result
    // 1.
    if (errCode == QLatin1String("0") && ExchangeAnswered()) {
        qCInfo(lcLink) << "client payout completed";
        SetStatus(Text(281));
        Messages::ShowMessage(Text(281));
        done(1);
        return;
    }
    if (errCode.isEmpty() || !ExchangeAnswered()) {
        // the server may have completed it before the reply was lost
        const QString text = QStringLiteral("The payout was not confirmed by the server (%1). "
                                            "Hand over no cash, and look the request code up "
                                            "again before paying anything: the lookup shows "
                                            "whether the payout was completed.")
                                 .arg(ExchangeFailureText());
        SetStatus(text);
        Messages::ShowError(text);
        return;
    }
    // A non-zero ERRCODE with an answered exchange is a refusal: ERRMSG goes to the status label,
    // and the label's text is shown.
    SetStatus(QStringLiteral("ERROR: ") + Replies->Values(QStringLiteral("ERRMSG")));
    Messages::ShowMessage(labStatus->text());
}

void TF_ACPayout::btnForceClick()
{
    {
        // The force dialog lives in its own block, so it is destroyed, and F_ForcePayout cleared,
        // before this dialog closes. This dialog closes with 1 whatever the force dialog did.
        TF_ForcePayout force(this, memForce->toPlainText(), PayoutWid);
        force.ShowModal();
    }
    done(1);
}

// ---- TF_ForcePayout ----

TF_ForcePayout::TF_ForcePayout(QWidget *owner, const QString &reason, const QString &payoutWid)
    : QDialog(owner), Reason(reason), PayoutWid(payoutWid)
{
    // The touch covers for OK and Cancel are not made here; FormShow creates them the first time
    // it runs.
    setObjectName(QStringLiteral("F_ForcePayout"));
    setWindowTitle(QStringLiteral("Force Payout"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(520, 320);
    memForceInfo = new QPlainTextEdit(this);
    memForceInfo->setObjectName(QStringLiteral("memForceInfo"));
    memForceInfo->setGeometry(12, 12, 496, 236);
    memForceInfo->setReadOnly(true);
    btnOk = makeButton(this, "btnOk", QStringLiteral("OK"), 110, 266);
    btnCancel = makeButton(this, "btnCancel", QStringLiteral("Cancel"), 285, 266);
    btnOk->setText(Text(73));
    btnCancel->setText(Text(3));
    SetClickHandler(btnOk, [this](QObject *) { btnOkClick(); });
    SetClickHandler(btnCancel, [this](QObject *) { done(2); });
    F_ForcePayout = this;
}

TF_ForcePayout::~TF_ForcePayout()
{
    if (F_ForcePayout == this)
        F_ForcePayout = nullptr;
}

int TF_ForcePayout::ShowModal()
{
    FormShow();
    return exec();
}

void TF_ForcePayout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !m_formShown)
        FormShow();
}

void TF_ForcePayout::FormShow()
{
    // FormShow guards itself, so the touch covers are created only once even if both ShowModal and
    // showEvent reach it.
    if (m_formShown)
        return;
    m_formShown = true;
    memForceInfo->setPlainText(Text(356));
    tbOk = CoverWithTouchButton(this, btnOk, 73);
    tbCancel = CoverWithTouchButton(this, btnCancel, 3);
}

void TF_ForcePayout::btnOkClick()
{
    // With no server link, nothing is sent; the dialog warns and still closes with 1, leaving
    // Forced false.
    if (!F_GetWebData) {
        Messages::ShowError(
            QStringLiteral("The forced payout was not recorded: the server link is not ready. "
                           "Hand over no cash."));
        done(1);
        return;
    }
    // The request carries ForcedReceiptCode instead of a client code, the reason as HTTP-encoded
    // UTF-8, forc=1 and the payout's WID.
    F_GetWebData->SetGetRequest(
        ProcUrl(ProcKey::KPXEFFECTPAYOUT),
        QStringLiteral("rcode=%1&comment=").arg(ForcedReceiptCode)
            + QString::fromLatin1(HTTPEncode(Reason.toUtf8()))
            + QStringLiteral("&forc=1&wid=") + PayoutWid);
    F_GetWebData->Sequenced = false; // no token in this reply
    // The request URL and then the raw reply are appended to the info memo, so the operator sees
    // exactly what was sent and answered.
    memForceInfo->appendPlainText(F_GetWebData->RequestURL);
    F_GetWebData->ShowModal();
    const QString replyText = F_GetWebData->GetReplyText();
    memForceInfo->appendPlainText(replyText);
    TBaseStringList reply;
    reply.SetText(replyText);
    const QString errCode = reply.Values(QStringLiteral("ERRCODE")).trimmed();
    // Forced is set only when ERRCODE is "0" on an answered exchange. A lost reply and a refusal
    // both leave it false.
    if (errCode == QLatin1String("0") && ExchangeAnswered()) {
        Forced = true;
        qCInfo(lcLink) << "forced client payout recorded";
        Messages::ShowMessage(Text(281));
    } else if (errCode.isEmpty() || !ExchangeAnswered()) {
        Messages::ShowError(QStringLiteral("The forced payout was not confirmed by the server "
                                           "(%1). Hand over no cash, and look the request code "
                                           "up again before paying anything: the lookup shows "
                                           "whether the payout was made.")
                                .arg(ExchangeFailureText()));
    } else {
        Messages::ShowMessage(QStringLiteral("ERROR: ") + reply.Values(QStringLiteral("ERRMSG")));
    }
    // Every branch ends here, closing the dialog with 1, whether or not the payout was recorded.
    done(1);
}
