/*
 * Runs the terminal's logon dialog. The constructor lays out fixed-size panels and hides the
 * template push buttons behind touch buttons placed in the same spots. Each show loads the stored
 * user name, terminal id and sequence from TermRegistry, and wires the touch buttons. Clicks and
 * keys on the two fields and their labels reach edUserNameClick and edUserNameKeyPress through
 * eventFilter. Log In makes two exchanges through F_GetWebData: the server time, then the logon
 * that carries it. LoginUser sets LogonStatus, and FormClose, run from done on every exit, stores
 * the user name only when that status is 0.
 */
#include "LogonVal.h"

#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/KeyBoard.h"
#include "controls/TerminalButton.h"
#include "platform/Colors.h"
#include "platform/Convert.h"
#include "platform/Messages.h"
#include "serverlink/GetWebData.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

// Logon status and write failures of loginlog.txt are logged under this category.
Q_LOGGING_CATEGORY(lcLogon, "stakora.logon")

TF_LogonVal *F_LogonVal = nullptr;

TF_LogonVal::TF_LogonVal(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_LogonVal"));
    setWindowTitle(QStringLiteral("Terminal Logon"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(639, 173);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 489, 173);
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(489, 0, 150, 173);

    labInfotext = new QLabel(Panel2);
    labInfotext->setObjectName(QStringLiteral("labInfotext"));
    labInfotext->setGeometry(16, 10, 460, 40);
    labInfotext->setWordWrap(true);
    labInfotext->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    labName = new QLabel(QStringLiteral("User Name:"), Panel2);
    labName->setObjectName(QStringLiteral("labName"));
    // The "tag" property is what TagOf reads. Each label shares its field's tag (1 name, 2
    // password), so a click on the label acts like a click on the field.
    labName->setProperty("tag", 1);
    labName->setGeometry(16, 66, 120, 24);
    labPassw = new QLabel(QStringLiteral("Password:"), Panel2);
    labPassw->setObjectName(QStringLiteral("labPassw"));
    labPassw->setProperty("tag", 2);
    labPassw->setGeometry(16, 112, 120, 24);
    edUserName = new QLineEdit(Panel2);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edUserName->setProperty("tag", 1);
    edUserName->setGeometry(140, 62, 330, 30);
    edPassw = new QLineEdit(Panel2);
    edPassw->setObjectName(QStringLiteral("edPassw"));
    edPassw->setProperty("tag", 2);
    edPassw->setEchoMode(QLineEdit::Password);
    edPassw->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    edPassw->setGeometry(140, 108, 330, 30);
    btnLogon = new QPushButton(QStringLiteral("Log In"), Panel3);
    btnLogon->setObjectName(QStringLiteral("btnLogon"));
    btnLogon->setGeometry(12, 62, 125, 35);
    btnExit = new QPushButton(QStringLiteral("Exit"), Panel3);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setGeometry(12, 108, 125, 35);

    // LogonStatus stays -1 until a logon reply sets it, so FormClose keeps the stored user name
    // unless a logon succeeded.
    LogonStatus = -1;
    edPassw->clear();
    // Centres a 125-pixel button in Panel3, which is 150 wide: (150 - 125) / 2 = 12, the
    // templates' own x.
    const int x = (btnLogon->parentWidget()->width() - 125) / 2;
    // Falls back to 0xFFFFFF when AppTexts has not been created yet.
    const QColor colour = ColorFromTColor(AppTexts ? AppTexts->GetBtnTextColor() : 0xFFFFFF);

    LogonButton = new TTerminalButton(this, Panel3, 0, false);
    LogonButton->setObjectName(QStringLiteral("LogonButton"));
    LogonButton->setTag(52);
    LogonButton->setGeometry(x, btnLogon->y(), 125, 35);
    LogonButton->show();
    // The button stays disabled until both fields hold text, which edUserNameChange and
    // edUserNameClick re-check.
    LogonButton->setEnabled(false);
    LogonButton->setTxtColor(colour);
    btnLogon->hide();

    ExitButton = new TTerminalButton(this, Panel3, 0, false);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setTag(1);
    ExitButton->setGeometry(x, btnExit->y(), 125, 35);
    ExitButton->show();
    ExitButton->setEnabled(true);
    ExitButton->setTxtColor(LogonButton->getTxtColor());
    btnExit->hide();

    // Mouse releases on the labels and the fields, and key presses in the fields, go through
    // eventFilter before the widgets see them.
    for (QObject *o : {static_cast<QObject *>(labName), static_cast<QObject *>(labPassw),
                       static_cast<QObject *>(edUserName), static_cast<QObject *>(edPassw)})
        o->installEventFilter(this);
    connect(edUserName, &QLineEdit::textChanged, this, &TF_LogonVal::edUserNameChange);
    connect(edPassw, &QLineEdit::textChanged, this, &TF_LogonVal::edUserNameChange);
}

TF_LogonVal::~TF_LogonVal()
{
    if (F_LogonVal == this)
        F_LogonVal = nullptr;
}

void TF_LogonVal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TF_LogonVal::FormShow()
{
    // Click handlers are set here, not in the constructor, so the touch buttons do nothing before
    // the first show. AppTexts must exist by now.
    ExitButton->setClick([this](QObject *) { btnExitClick(); });
    LogonButton->setClick([this](QObject *) { btnLogonClick(); });
    ExitButton->setCaption(AppTexts->GetText(1));
    LogonButton->setCaption(AppTexts->GetText(52));
    labName->setText(AppTexts->GetText(47));
    labPassw->setText(AppTexts->GetText(46));
    labInfotext->setText(AppTexts->GetText(342));
    TouchMode = TermRegistry->IsTouchScreen;
    // Must come before the session number is set below, because it loads TermID.
    LoadLogonDefaults();
    // In touch mode one shared keyboard is created for this dialog unless one already exists.
    // FormClose deletes it.
    if (TouchMode && !F_KeyBoard)
        F_KeyBoard = new TF_KeyBoard(this, false);
    edPassw->clear();
    if (F_GetWebData)
        F_GetWebData->SessionNumber = TermID;
}

void TF_LogonVal::LoadLogonDefaults()
{
    QString user = TermRegistry->GetUserName();
    if (!user.isEmpty()) {
        // With a stored name the operator normally only needs to type the password.
        edPassw->setFocus();
    } else {
        // With no stored name the placeholder is written back to the store, so the next show finds
        // a non-empty name.
        user = QStringLiteral("Username");
        edUserName->setFocus();
        TermRegistry->SetUserName(user);
    }
    edUserName->setText(user);
    TermID = TermRegistry->GetTermID();
    SeqValue = TermRegistry->GetSeq();
    // A missing sequence starts at "1" and is stored at once.
    if (SeqValue.isEmpty()) {
        SeqValue = QStringLiteral("1");
        TermRegistry->SetSeq(SeqValue);
    }
}

bool TF_LogonVal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        edUserNameClick(watched);
    } else if (event->type() == QEvent::KeyPress && (watched == edUserName || watched == edPassw)) {
        // Returning true consumes Tab and Enter, so the line edit does not also act on them.
        if (edUserNameKeyPress(watched, static_cast<QKeyEvent *>(event)->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_LogonVal::edUserNameClick(QObject *sender)
{
    const int tag = TagOf(sender);
    // Clicks on anything other than a field or its label only re-check the Log In button below.
    if (tag == 1 || tag == 2) {
        EditedField = tag;
        const bool password = tag == 2;
        QLineEdit *field = password ? edPassw : edUserName;
        if (TouchMode && F_KeyBoard) {
            F_KeyBoard->labMsg->setText(AppTexts->GetText(password ? 312 : 311));
            F_KeyBoard->SetPasswordMode(password);
            // The field takes the keyboard's text only when the keyboard closes with Accepted.
            // Cancelling leaves the field unchanged.
            if (F_KeyBoard->exec() == QDialog::Accepted)
                field->setText(F_KeyBoard->edText->text());
        } else {
            field->setFocus();
        }
    }
    LogonButton->setEnabled(!edPassw->text().isEmpty() && !edUserName->text().isEmpty());
}

void TF_LogonVal::edUserNameChange()
{
    LogonButton->setEnabled(!edUserName->text().isEmpty() && !edPassw->text().isEmpty());
}

bool TF_LogonVal::edUserNameKeyPress(QObject *sender, int key)
{
    // Tab moves from the name to the password, and from the password to Log In.
    if (key == Qt::Key_Tab) {
        if (TagOf(sender) != 2)
            edPassw->setFocus();
        else
            LogonButton->setFocus();
        return true;
    }
    // Return or Enter starts the logon straight away, from either field.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        btnLogonClick();
        return true;
    }
    return false;
}

void TF_LogonVal::btnLogonClick()
{
    // Cleared so that it describes this attempt only.
    LinkFailure.clear();
    if (!GetServerTimeAndLogin()) {
        // only a refusal by the server is about the name and the password
        if (LinkFailure.isEmpty())
            Messages::ShowMessage(AppTexts->GetText(13));
        else if (!F_GetWebData || !F_GetWebData->FailureShown())
            Messages::ShowError(LinkFailure);
        // Every failed attempt empties the password.
        edPassw->clear();
        return;
    }
    done(QDialog::Accepted);
}

void TF_LogonVal::btnExitClick()
{
    // Keeps the stored user name unchanged in FormClose.
    LogonStatus = -1;
    done(2); // Cancel
}

// Every way out (Log In, Exit, and reject through btnExitClick) passes through here, so FormClose
// runs exactly once per dialog result.
void TF_LogonVal::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TF_LogonVal::FormClose()
{
    if (TouchMode) {
        delete F_KeyBoard;
        F_KeyBoard = nullptr;
    }
    // Only a logon the server accepted with status 0 stores the name typed.
    if (LogonStatus == 0)
        TermRegistry->SetUserName(edUserName->text());
}

bool TF_LogonVal::GetServerTimeAndLogin()
{
    const QString url = UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXGETTIME));
    if (url.isEmpty()) {
        Messages::ShowMessage(QStringLiteral("Unable to find URL."));
        return false;
    }
    // The time request is run modally. Its reply's SERVTIME value goes into the logon request.
    F_GetWebData->SetQueryRequest(url, QString(), false);
    F_GetWebData->ShowModal();
    if (TF_GetWebData::TransportFailed(F_GetWebData->StatusCode)) {
        // the server was not reached: sending the logon as well would only fail again
        LinkFailure = F_GetWebData->FailureText(QStringLiteral("The logon did not take place."));
        return false;
    }
    ReplyList.SetText(F_GetWebData->GetReplyText());
    const QString serverTime = ReplyList.Values(QStringLiteral("SERVTIME"));
    const bool result = LoginUser(serverTime);
    if (result) {
        // By this point LoginUser has refilled ReplyList with the logon reply, so DATA1 comes from
        // that reply and not from the time reply.
        TermID = ReplyList.Values(QStringLiteral("DATA1"));
        TermRegistry->SetTermID(TermID);
    }
    return result;
}

bool TF_LogonVal::LoginUser(const QString &serverTime)
{
    const QString url = UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXLOGIN));
    if (url.isEmpty()) {
        Messages::ShowMessage(QStringLiteral("Unable to find URL."));
        return false;
    }
    // Takes the current session state before the request, so a refusal can restore it below.
    const TF_GetWebData::TSessionState open = F_GetWebData->KeepSession();
    F_GetWebData->SetLogonRequest(url, edUserName->text(), edPassw->text(), serverTime);
    F_GetWebData->ShowModal();
    // A transport failure is recorded, but the reply is still parsed. With no STATUS it ends as
    // 9999.
    if (TF_GetWebData::TransportFailed(F_GetWebData->StatusCode))
        LinkFailure = F_GetWebData->FailureText(QStringLiteral("The logon did not take place."));
    CookieLines.SetText(F_GetWebData->CookieList->Text());
    ReplyList.SetText(F_GetWebData->GetReplyText());
    CurrencyCode = ReplyList.Values(QStringLiteral("CURRENCY"));
    // The cookie lines and a RET STATUS line are added so that loginlog.txt holds them with the
    // reply.
    ReplyList.AddStrings(CookieLines);
    const QString status = ReplyList.Values(QStringLiteral("STATUS"));
    ReplyList.Add(QStringLiteral("RET STATUS=") + status);
    writeLoginLog();
    // a STATUS that is not a number counts as a failed logon, like a missing one
    LogonStatus = status.isEmpty() ? 9999 : StrToIntDef(status, 9999);
    qCInfo(lcLogon) << "logon status" << LogonStatus;
    // a refused attempt leaves the session that was open as it was
    if (LogonStatus != 0)
        F_GetWebData->RestoreSession(open);
    return LogonStatus == 0;
}

void TF_LogonVal::writeLoginLog()
{
    // The log holds the session values of the logon reply: readable by the owner only.
    const QString path = QStringLiteral("./loginlog.txt");
    // Removed first, because NewOnly below refuses to open a file that already exists. The fresh
    // file then gets owner-only permissions.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcLogon) << "cannot write loginlog.txt:" << f.errorString();
        // A log that cannot be written does not change the outcome of the logon.
        return;
    }
    f.write(ReplyList.Text().toUtf8());
}
