// The shell driven as an operator drives it: the main window against a real reference
// server, the logon dialog, the settings dialog and the forced printer choice.
#include "ModalHelpers.h"
#include "TestEnv.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/KeyBoard.h"
#include "controls/TerminalButton.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "platform/Registry.h"
#include "browser/WebBrowser.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/ApplicationSettings.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTcpServer>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        ASSERT_TRUE(env->StartServer(server));
        Launcher::SetHook([this](const QString &path) {
            started << path;
            return true;
        });
        quitsBefore = QuitMessagesPosted();
    }

    void TearDown() override
    {
        window.reset();
        Launcher::SetHook({});
        server.reset();
        env.reset();
    }

    void ShowWindow()
    {
        window = std::make_unique<TF_PellamarMain>();
        F_PellamarMain = window.get();
        window->show();
    }

    static void Click(TTerminalButton *b) { QTest::mouseClick(b->CaptionLabel(), Qt::LeftButton); }

    // Presses Log In and fills the logon dialog; with exitAfter the dialog is left with Exit
    // after the attempt.
    void LogOn(const QString &user, const QString &password, bool exitAfter = false)
    {
        OnDialog<TF_LogonVal>([user, password, exitAfter](TF_LogonVal *d) {
            d->edUserName->setText(user);
            d->edPassw->setText(password);
            Click(d->LogonButton);
            if (exitAfter && d->isVisible())
                Click(d->ExitButton);
        });
        Click(window->tbLogout);
    }

    QList<bool> Enabled() const
    {
        QList<bool> out;
        for (int i = 0; i < 12; ++i)
            out << window->TouchButtons[i]->isEnabled();
        return out;
    }

    static QList<bool> LoggedOutPattern()
    {
        return {true, true, true, false, false, false, false, false, false, false, false, false};
    }

    int Requests(const char *key) const { return server->RequestCount(QString::fromLatin1(key)); }

    Messages::Recorder recorder;
    Dialogs::Answers answers;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    std::unique_ptr<TF_PellamarMain> window;
    QStringList started;
    int quitsBefore = 0;
};

TEST_F(ShellTest, FirstShowDownloadsTextsCaptionsAndLaysOutButtons)
{
    ShowWindow();
    EXPECT_EQ(Requests(ProcKey::KPXSTRDATA), 1);
    EXPECT_EQ(window->width(), 1008);
    EXPECT_EQ(window->height(), 646);
    // centred across the primary screen (a platform may move it down to keep its title bar
    // on a screen smaller than the window)
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(qAbs(window->frameGeometry().center().x() - screen.center().x()), 4);
    EXPECT_EQ(window->ProgramVersion, "2.15.4");
    EXPECT_EQ(window->windowTitle(), AppTexts->GetText(50) + " V 2.15.4");
    EXPECT_FALSE(AppTexts->GetText(50).startsWith("!* Unable"));
    EXPECT_EQ(Enabled(), LoggedOutPattern());
    EXPECT_EQ(window->tbEnterBet->getCaption(), AppTexts->GetText(4));
    EXPECT_EQ(window->tbEnterBet->y(), 10);
    EXPECT_EQ(window->tbNewAC->y(), 10 + 35 + 5);
    EXPECT_EQ(window->tbClose->y() + window->tbClose->height(), window->panRight->height() - 10);
    EXPECT_EQ(window->tbLogout->y() + 35 + 5, window->tbClose->y());
    EXPECT_EQ(window->MainBrowser->LastUrl(), AppTexts->GetText(268));
    EXPECT_TRUE(window->MainBrowser->LastUrl().startsWith(server->BaseUrl()));
    // the stored version stays "0" until a logon supplies one: the next start downloads again
    EXPECT_EQ(AppTexts->GetVersion(), "0");
    // a default logo path is stored on the first run
    EXPECT_EQ(TermRegistry->GetLogoFileName(), env->ProgramDir() + "/Logo01.jpg");
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(CoveredButtons(window.get()), QStringList());
    // the disabled function buttons look disabled from the first showing
    for (int i = 3; i < 12; ++i)
        EXPECT_EQ(window->TouchButtons[i]->CaptionLabel()->palette().color(QPalette::WindowText),
                  TTerminalButton::DisabledTxtColor)
            << i;
    EXPECT_EQ(window->tbLogout->CaptionLabel()->palette().color(QPalette::WindowText),
              window->tbLogout->getTxtColor());
}

TEST_F(ShellTest, ASecondServerRunOnAnotherPortBringsTheTextsAgain)
{
    // the demo run twice: the same database, the server on another port each time
    const QString db = env->Root() + "/server.db";
    ShowWindow();
    LogOn("demo", "demo");
    ASSERT_TRUE(window->LoggedIn);
    const QString firstBase = server->BaseUrl();
    EXPECT_TRUE(AppTexts->GetText(268).startsWith(firstBase));
    const QString firstVersion = AppTexts->GetVersion();
    window.reset();
    server.reset();

    server = std::make_unique<StakoraServer>(db, StakoraServer::TestOptions());
    ASSERT_TRUE(server->IsReady());
    // the old port stays taken, as it may be on the next run
    QTcpServer oldPort;
    ASSERT_TRUE(oldPort.listen(QHostAddress::LocalHost, QUrl(firstBase).port()));
    ASSERT_NE(server->Listen(), 0);
    ASSERT_TRUE(server->WriteUrlcfg(env->ProgramDir() + "/URLCFG.TXT"));
    ASSERT_NE(server->BaseUrl(), firstBase);
    ShowWindow();
    const int textRequests = Requests(ProcKey::KPXSTRDATA);
    LogOn("demo", "demo");
    ASSERT_TRUE(window->LoggedIn);
    // the table's version changed with its page addresses: the terminal asked again
    EXPECT_NE(F_GetWebData->LogonStringsVersion, firstVersion);
    EXPECT_EQ(Requests(ProcKey::KPXSTRDATA) - textRequests, 1);
    EXPECT_EQ(AppTexts->GetText(268), server->BaseUrl() + "start.html");
    EXPECT_EQ(AppTexts->GetText(290), server->BaseUrl() + "betting.html");
    EXPECT_EQ(window->MainBrowser->LastUrl(), server->BaseUrl() + "start.html");

    // a third run on the same port changes nothing: no new version, no download
    window.reset();
    const QString version = AppTexts ? AppTexts->GetVersion() : QString();
    const quint16 port = server->Port();
    server.reset();
    server = std::make_unique<StakoraServer>(db, StakoraServer::TestOptions());
    ASSERT_EQ(server->Listen(QHostAddress::LocalHost, port), port);
    ShowWindow();
    const int before = Requests(ProcKey::KPXSTRDATA);
    LogOn("demo", "demo");
    EXPECT_EQ(Requests(ProcKey::KPXSTRDATA) - before, 0);
    EXPECT_EQ(AppTexts->GetVersion(), F_GetWebData->LogonStringsVersion);
    Q_UNUSED(version);
}

TEST_F(ShellTest, FirstStartWithoutServerSpeaksFromTheBuiltInTexts)
{
    server.reset(); // URLCFG.TXT names a server that is not running
    ShowWindow();
    EXPECT_EQ(window->windowTitle(), "Stakora Betting Terminal V 2.15.4");
    const QStringList captions {"Close", "Log In", "Settings", "Enter Bet"};
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(window->TouchButtons[i]->getCaption(), captions[i]);
    EXPECT_EQ(Enabled(), LoggedOutPattern());
    // laid out as with a downloaded table, and Close works
    EXPECT_EQ(window->tbClose->y() + window->tbClose->height(), window->panRight->height() - 10);
    const int quits = QuitMessagesPosted();
    Click(window->tbClose);
    EXPECT_EQ(QuitMessagesPosted() - quits, 1);
    // the logon speaks too, and says why it cannot take place
    QString name, password, exitCaption;
    OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
        name = d->labName->text();
        password = d->labPassw->text();
        exitCaption = d->ExitButton->getCaption();
        d->edPassw->setText("demo");
        Click(d->LogonButton);
        Click(d->ExitButton);
    });
    Click(window->tbLogout);
    EXPECT_EQ(name, "User Name:");
    EXPECT_EQ(password, "Password:");
    EXPECT_EQ(exitCaption, "Exit");
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].startsWith(
        "The logon did not take place. The bookmaker's server cannot be reached."))
        << recorder.Texts()[0].toStdString();
    window.reset();

    // the first table that comes wins over the built-in one
    ASSERT_TRUE(env->StartServer(server));
    server->Store().SetText(1, 8, "Quit");
    ShowWindow();
    EXPECT_EQ(window->tbClose->getCaption(), "Quit");
    EXPECT_EQ(AppTexts->GetText(8), "Quit");
}

TEST_F(ShellTest, UpdateCheckStartsTheUpdaterOnlyForANewerVersion)
{
    struct Case
    {
        QString version;
        bool update;
    };
    const Case cases[] = {{"15.4", false}, {"15.5", true}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        server->SetNewestVersion(c.version);
        started.clear();
        const int quits = QuitMessagesPosted();
        const int textRequests = Requests(ProcKey::KPXSTRDATA);
        ShowWindow();
        // no logon has given a version yet: every start downloads region 1's table again
        EXPECT_EQ(Requests(ProcKey::KPXSTRDATA) - textRequests, 1);
        EXPECT_EQ(QUrlQuery(server->LastQuery(QString::fromLatin1(ProcKey::KPXSTRDATA)))
                      .queryItemValue("Regionid"),
                  "1");
        EXPECT_EQ(started.size(), c.update ? 1 : 0);
        if (c.update) {
            EXPECT_EQ(started.value(0), env->ProgramDir() + "/Updater");
        }
        EXPECT_EQ(QuitMessagesPosted() - quits, c.update ? 1 : 0);
        window.reset();
    }
}

TEST_F(ShellTest, LogonEnablesFunctionButtonsAndStoresSessionValues)
{
    ShowWindow();
    LogOn("demo", "demo");
    EXPECT_TRUE(window->LoggedIn);
    EXPECT_EQ(Enabled(), QList<bool>(12, true));
    const QString termId = F_GetWebData->SessionNumber;
    EXPECT_NE(termId, "0");
    EXPECT_EQ(TermRegistry->GetTermID(), termId);
    EXPECT_EQ(CurrencyCode, "EUR");
    EXPECT_EQ(RegionId, F_GetWebData->LogonRegionId);
    EXPECT_EQ(TermRegistry->GetUserName(), "demo");
    EXPECT_FALSE(TermRegistry->GetParam(1).isEmpty());
    EXPECT_EQ(AppTexts->GetVersion(), F_GetWebData->LogonStringsVersion);
    // the log of the last logon reply, readable by its owner only
    QFile log(env->WorkDir() + "/loginlog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("RET STATUS=0"));
    EXPECT_TRUE(text.contains("DATA1=" + termId));
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(ShellTest, RefusedLogonKeepsDialogOpenAndExitKeepsTheOpenSession)
{
    ShowWindow();
    // logged out, a refused attempt and Exit leave the three buttons of a logged-out terminal
    LogOn("demo", "wrong", true);
    EXPECT_EQ(Enabled(), LoggedOutPattern());
    EXPECT_FALSE(window->LoggedIn);
    LogOn("demo", "demo");
    ASSERT_TRUE(window->LoggedIn);
    // Logged on, a refused attempt and then Exit: the session on the server is still open, so
    // the function buttons stay and the session goes on; the name typed for the failed
    // attempt is not stored. A reply without STATUS is a refusal too, never a logon.
    ServerFault noStatus;
    noStatus.kind = ServerFault::RemoveKeys;
    noStatus.removeKeys = QStringList {"STATUS"};
    ServerFault dropped;
    dropped.kind = ServerFault::Drop;
    ServerFault httpError;
    httpError.kind = ServerFault::HttpError;
    const QString notReached = QStringLiteral(
        "The logon did not take place. The bookmaker's server cannot be reached. Check that the "
        "network cable is in and the server is running, then try again (1107).");
    struct Case
    {
        const char *name;
        const char *user;
        const char *password;
        const char *key; // the procedure that fails
        ServerFault fault;
        QString message; // empty: text 13, the refusal's
        bool logonSent; // (a dropped connection may be tried twice by the HTTP client)
    };
    // only a refusal by the server speaks of the name and the password
    const Case cases[] = {
        {"wrong password", "cashier", "wrong", ProcKey::KPXLOGIN, ServerFault(), {}, true},
        {"reply without STATUS", "cashier", "1234", ProcKey::KPXLOGIN, noStatus, {}, true},
        {"no answer to the logon", "cashier", "1234", ProcKey::KPXLOGIN, dropped, notReached, true},
        // the server's time does not come: the logon is not sent at all
        {"no answer to the time", "cashier", "1234", ProcKey::KPXGETTIME, dropped, notReached,
         false},
        // the window says an HTTP error itself, once
        {"HTTP error", "cashier", "1234", ProcKey::KPXLOGIN, httpError,
         "The server answered with an error. Try again; if it happens again, call the "
         "bookmaker's support (1103).",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearFaults();
        server->SetFault(QString::fromLatin1(c.key), c.fault);
        recorder.Clear();
        const int logonsBefore = Requests(ProcKey::KPXLOGIN);
        bool passwordCleared = false;
        OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
            d->edUserName->setText(c.user);
            d->edPassw->setText(c.password);
            Click(d->LogonButton);
            passwordCleared = d->isVisible() && d->edPassw->text().isEmpty();
            Click(d->ExitButton);
        });
        Click(window->tbLogout);
        EXPECT_TRUE(passwordCleared);
        EXPECT_EQ(recorder.Texts(),
                  QStringList {c.message.isEmpty() ? AppTexts->GetText(13) : c.message});
        EXPECT_EQ(Requests(ProcKey::KPXLOGIN) > logonsBefore, c.logonSent);
        EXPECT_EQ(Enabled(), QList<bool>(12, true));
        EXPECT_TRUE(window->LoggedIn);
        EXPECT_EQ(TermRegistry->GetUserName(), "demo");
        // the open session still takes sequenced requests
        server->ClearFaults();
        F_GetWebData->SetQueryRequest(
            UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXTERMPARAMS)), QString(), true);
        F_GetWebData->ShowModal();
        EXPECT_EQ(F_GetWebData->StatusCode, 0) << F_GetWebData->StatusDesc.toStdString();
    }
    // Log In opened and left at once changes nothing either
    OnDialog<TF_LogonVal>([](TF_LogonVal *d) { Click(d->ExitButton); });
    Click(window->tbLogout);
    EXPECT_EQ(Enabled(), QList<bool>(12, true));
}

TEST_F(ShellTest, FirstLogonDialogDefaultsAndEnterWithEmptyField)
{
    ShowWindow();
    QString shownUser, session;
    bool logonEnabled = true;
    int maskCharacter = 0;
    OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
        shownUser = d->edUserName->text();
        maskCharacter = d->edPassw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                       nullptr, d->edPassw);
        session = F_GetWebData->SessionNumber;
        logonEnabled = d->LogonButton->isEnabled();
        // Enter in a field runs the logon even while the Logon button is disabled
        QTest::keyClick(d->edPassw, Qt::Key_Return);
        Click(d->ExitButton);
    });
    Click(window->tbLogout);
    EXPECT_EQ(shownUser, "Username");
    EXPECT_EQ(session, "0");
    EXPECT_FALSE(logonEnabled);
    EXPECT_EQ(maskCharacter, '*');
    EXPECT_EQ(TermRegistry->GetUserName(), "Username");
    EXPECT_EQ(TermRegistry->GetSeq(), "1");
    EXPECT_EQ(Requests(ProcKey::KPXLOGIN), 1);
    EXPECT_TRUE(recorder.Texts().contains(AppTexts->GetText(13)));
}

TEST_F(ShellTest, TouchKeyboardNeverCarriesAPasswordIntoTheUserName)
{
    {
        TRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\KorvantaApps\\Data", true));
        reg.WriteBool("IsTouchScreen", true);
    }
    ShowWindow();
    QString nameKeyboardText = "unset";
    QLineEdit::EchoMode nameEcho = QLineEdit::Password;
    OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
        OnDialog<TF_KeyBoard>([](TF_KeyBoard *k) {
            k->edText->setText("SECRET");
            QTest::mouseClick(k->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(d->labPassw, Qt::LeftButton);
        Click(d->LogonButton); // "Username" and SECRET: refused
        OnDialog<TF_KeyBoard>([&](TF_KeyBoard *k) {
            nameKeyboardText = k->edText->text();
            nameEcho = k->edText->echoMode();
            QTest::mouseClick(k->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(d->labName, Qt::LeftButton);
        Click(d->ExitButton);
    });
    Click(window->tbLogout);
    EXPECT_TRUE(recorder.Texts().contains(AppTexts->GetText(13)));
    EXPECT_EQ(nameKeyboardText, QString());
    EXPECT_EQ(nameEcho, QLineEdit::Normal);
}

TEST_F(ShellTest, TouchModeKeyboardServesBothFieldsAndCancelKeepsField)
{
    {
        TRegistry reg;
        reg.RootKey = HKEY_CURRENT_USER;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\KorvantaApps\\Data", true));
        reg.WriteBool("IsTouchScreen", true);
    }
    ShowWindow();
    EXPECT_EQ(RowHeight, 36);
    EXPECT_EQ(ScrollBarWidth, 30);
    QString userAfterCancel, passwordKeyboardText;
    bool loggedOn = false;
    QLineEdit::EchoMode nameEcho = QLineEdit::Password, passwordEcho = QLineEdit::Normal;
    OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
        // user name: type "DEMO" and cancel: the field keeps "Username"
        OnDialog<TF_KeyBoard>([](TF_KeyBoard *k) {
            k->edText->clear();
            k->edText->setText("DEMO");
            QTest::mouseClick(k->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(d->labName, Qt::LeftButton);
        userAfterCancel = d->edUserName->text();
        // user name: the keyboard keeps its text, so shift to lower case and type again
        OnDialog<TF_KeyBoard>([&](TF_KeyBoard *k) {
            nameEcho = k->edText->echoMode();
            k->edText->clear();
            QTest::mouseClick(k->btnShift, Qt::LeftButton);
            for (const char letter : {'D', 'E', 'M', 'O'})
                QTest::mouseClick(k->LetterKeys.at(letter - 'A'), Qt::LeftButton);
            QTest::mouseClick(k->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(d->edUserName, Qt::LeftButton);
        // password: the same keyboard opens with the user name still in it
        OnDialog<TF_KeyBoard>([&](TF_KeyBoard *k) {
            passwordKeyboardText = k->edText->text();
            passwordEcho = k->edText->echoMode();
            k->edText->setText("demo");
            QTest::mouseClick(k->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(d->labPassw, Qt::LeftButton);
        Click(d->LogonButton);
        loggedOn = !d->isVisible();
    });
    Click(window->tbLogout);
    EXPECT_EQ(userAfterCancel, "Username");
    EXPECT_EQ(passwordKeyboardText, "demo");
    // the name shows as typed, the password as asterisks
    EXPECT_EQ(nameEcho, QLineEdit::Normal);
    EXPECT_EQ(passwordEcho, QLineEdit::Password);
    EXPECT_TRUE(loggedOn);
    EXPECT_TRUE(window->LoggedIn);
}

TEST_F(ShellTest, CloseButtonSendsNoLogoutButTheCloseBoxDoes)
{
    ShowWindow();
    LogOn("demo", "demo");
    ASSERT_TRUE(window->LoggedIn);
    const int quits = QuitMessagesPosted();
    Click(window->tbClose);
    EXPECT_EQ(QuitMessagesPosted() - quits, 1);
    EXPECT_EQ(Requests(ProcKey::KPXLOGOUT), 0);
    window->close();
    EXPECT_EQ(Requests(ProcKey::KPXLOGOUT), 1);
    EXPECT_FALSE(window->LoggedIn);
}

TEST_F(ShellTest, PrinterTypeWithoutPrinterForcesSettingsAndCancelEndsProgram)
{
    {
        TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\KorvantaApps\\Printers", true));
        reg.WriteBool("IsTillRollPrinter", true); // no ReceiptPrinterIndex
    }
    ShowWindow();
    bool settingsShown = false;
    OnDialog<TF_ApplicationSettings>([&](TF_ApplicationSettings *s) {
        settingsShown = true;
        QTest::mouseClick(s->btnCancel, Qt::LeftButton);
    });
    const int quits = QuitMessagesPosted();
    LogOn("demo", "demo");
    EXPECT_TRUE(settingsShown);
    EXPECT_TRUE(recorder.Texts().contains(AppTexts->GetText(306)));
    EXPECT_TRUE(recorder.Texts().contains(AppTexts->GetText(307)));
    EXPECT_EQ(QuitMessagesPosted() - quits, 1);
}

TEST_F(ShellTest, SettingsDialogRules)
{
    ShowWindow();
    Printer()->SetSimulatedPrinters({"Counter Printer"});
    const QString oldLogo = TermRegistry->GetLogoFileName();
    int result = -1;
    // US odds are stored at once and kept on Cancel; a chosen logo is undone by Cancel
    answers.NextFile(env->ProgramDir() + "/Other.jpg");
    OnDialog<TF_ApplicationSettings>([&](TF_ApplicationSettings *s) {
        s->findChild<QRadioButton *>("rgOddsType2")->click();
        QTest::mouseClick(s->btnSelectLogo, Qt::LeftButton);
        EXPECT_EQ(TermRegistry->GetLogoFileName(), env->ProgramDir() + "/Other.jpg");
        // without a printer OK keeps the dialog open with text 304
        QTest::mouseClick(s->btnOk, Qt::LeftButton);
        EXPECT_TRUE(s->isVisible());
        // the two printer kinds exclude each other, both ways; unchecking changes nothing else
        s->cbSheetPrn->click();
        s->cbSlipPrn->click();
        EXPECT_FALSE(s->cbSheetPrn->isChecked());
        s->cbSheetPrn->click();
        EXPECT_FALSE(s->cbSlipPrn->isChecked());
        s->cbSheetPrn->click();
        EXPECT_FALSE(s->cbSlipPrn->isChecked());
        EXPECT_FALSE(s->cbSheetPrn->isChecked());
        QTest::mouseClick(s->btnCancel, Qt::LeftButton);
    });
    Click(window->tbSettings);
    EXPECT_TRUE(recorder.Texts().contains(AppTexts->GetText(304)));
    EXPECT_EQ(TermRegistry->GetOddsType(), 3);
    EXPECT_EQ(TermRegistry->GetLogoFileName(), oldLogo);
    // Cancel without a logo chosen leaves the logo alone
    OnDialog<TF_ApplicationSettings>(
        [](TF_ApplicationSettings *s) { QTest::mouseClick(s->btnCancel, Qt::LeftButton); });
    Click(window->tbSettings);
    EXPECT_EQ(TermRegistry->GetLogoFileName(), oldLogo);

    // a printer chosen without a kind: text 305; with a kind OK stores everything
    recorder.Clear();
    answers.NextPrinter(0);
    answers.NextColor(QColor(255, 0, 0));
    OnDialog<TF_ApplicationSettings>([&](TF_ApplicationSettings *s) {
        QTest::mouseClick(s->btnSetSlipPrinter, Qt::LeftButton);
        EXPECT_EQ(s->labPrnName->text(), "Counter Printer");
        QTest::mouseClick(s->btnColors, Qt::LeftButton);
        s->cbTouchScreen->setChecked(true);
        QTest::mouseClick(s->btnOk, Qt::LeftButton);
        EXPECT_TRUE(s->isVisible());
        s->cbSheetPrn->click();
        QTest::mouseClick(s->btnOk, Qt::LeftButton);
        result = s->isVisible() ? -1 : s->result();
    });
    Click(window->tbSettings);
    EXPECT_TRUE(recorder.Texts().contains(AppTexts->GetText(305)));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(TermRegistry->GetReceiptPrinterName(), "Counter Printer");
    EXPECT_EQ(TermRegistry->GetReceiptPrinterIndex(), 0);
    EXPECT_FALSE(TermRegistry->IsTillRollPrinter);
    EXPECT_TRUE(TermRegistry->IsTouchScreen);
    EXPECT_EQ(RowHeight, 36);
    EXPECT_EQ(AppTexts->GetBtnTextColor(), 0x0000FF);
    EXPECT_EQ(window->tbEnterBet->getTxtColor(), QColor(255, 0, 0));
    // the store agrees after a restart of the settings object
    TRegistryTermApp fresh("Stakora", "stakora", HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    fresh.ReadPrinters();
    EXPECT_TRUE(fresh.PrnTypeSelected);
    EXPECT_FALSE(fresh.IsTillRollPrinter);
    EXPECT_EQ(fresh.GetReceiptPrinterIndex(), 0);

    // the printer taken off the system: the settings say so until another is chosen
    for (const bool gone : {false, true}) {
        Printer()->SetSimulatedPrinters(gone ? QStringList {"Laser B"}
                                             : QStringList {"Laser B", "Counter Printer"});
        bool warned = !gone;
        QString warning;
        OnDialog<TF_ApplicationSettings>([&](TF_ApplicationSettings *s) {
            warned = s->labPrnMissing->isVisible();
            warning = s->labPrnMissing->text();
            EXPECT_EQ(s->labPrnName->text(), "Counter Printer");
            QTest::mouseClick(s->btnCancel, Qt::LeftButton);
        });
        Click(window->tbSettings);
        EXPECT_EQ(warned, gone) << gone;
        if (gone) {
            EXPECT_EQ(warning,
                      "This printer is no longer installed: choose the receipt printer again.");
        }
    }
    Printer()->SetSimulatedPrinters({});
}

} // namespace
