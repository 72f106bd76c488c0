#pragma once

#include "serverlink/TermData.h"

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <array>

class QPlainTextEdit;
class QScrollArea;
class QFrame;
class QMenu;
class QFileDialog;
class TCppWebBrowser;
class TTerminalButton;

// The terminal's one long-lived window: the start page in the main area and a column of
// function buttons on the right. Logged out at construction; FormShow (first showing)
// creates the text table and the server link, checks for an update and lays the buttons
// out; Log In enables the function buttons.
class TF_PellamarMain : public QWidget, public TTermDataHost
{
    Q_OBJECT
public:
    explicit TF_PellamarMain(QWidget *owner = nullptr);
    ~TF_PellamarMain() override;

    // fields set by the constructor
    QString ProgramVersion;
    QString ExeFolder;
    QString ExeFileName;
    QString ApplicationName;
    bool SequencedFlag = true;
    bool LoggedIn = false;
    QString TermIdCopy; // handed to the ledger form

    // components
    QFrame *panRight = nullptr;
    QFrame *panMain = nullptr;
    QPushButton *btnEnterBet = nullptr, *btnFixtures = nullptr, *btnWin = nullptr,
                *btnDeposit = nullptr, *btnRuzIda = nullptr, *btnACPayout = nullptr,
                *btnNewAC = nullptr, *btnLogout = nullptr, *btnClose = nullptr,
                *btnSettings = nullptr, *btnReport = nullptr, *btnLiability = nullptr,
                *btnReadCpn = nullptr;
    // the terminal's own journal (slot 12), above Settings
    QPushButton *btnJournal = nullptr;
    TTerminalButton *tbJournal = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    TCppWebBrowser *MainBrowser = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // touch buttons: slots 0..11 used
    std::array<TTerminalButton *, 20> TouchButtons {};
    std::array<QPushButton *, 20> SourceButtons {};
    TTerminalButton *tbClose = nullptr, *tbLogout = nullptr, *tbSettings = nullptr,
                    *tbEnterBet = nullptr, *tbWin = nullptr, *tbDeposit = nullptr,
                    *tbRuzIda = nullptr, *tbACPayout = nullptr, *tbNewAC = nullptr,
                    *tbReport = nullptr, *tbLiability = nullptr, *tbFixtures = nullptr;

    void FormShow();
    void FormClose();
    void FormResize();
    void SelectButtonClick(QObject *sender);
    void btnLogoutClick();
    void btnSettingsClick();
    void btnCloseClick();
    void btnJournalClick();
    bool CheckForUpdate();
    void LoadTexts(const QString &regionId, const QString &version);
    void LoadTermParams();
    void CreateTouchButtons();
    void SetupTouchButtons();
    void EnableButtons(bool enabled);
    bool DoLogin();
    // Logs on again after the session with the server was lost; the caller's screen stays.
    bool RenewSession(QWidget *owner);
    int ShowLogonDialog();
    void CheckPrinterSetup();
    void LogoutUser();
    QString EnsureLogoFile();

    // TTermDataHost
    void SetButtonCaptions() override;
    void PostQuit() override;
    void SetSequenced(bool sequenced) override { SequencedFlag = sequenced; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *makeTemplate(const QString &name, const QString &caption, int top, bool enabled);
    void runScreen(int tag);
    bool m_shown = false;
};

extern TF_PellamarMain *F_PellamarMain;
