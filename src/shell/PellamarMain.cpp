/*
 * Builds and runs the terminal's main window: a browser pane on the left and a column of function
 * buttons on the right. Plain push buttons act as templates. CreateTouchButtons pairs each one
 * with a TTerminalButton, and SetupTouchButtons copies the templates into them, lays them out and
 * captions them. The constructor creates the shared UrlConfig and TermRegistry. The first show
 * creates AppTexts and F_GetWebData, starts the journal and checks for an update, and these must
 * exist before the buttons are set up. Log In runs the logon dialog, which enables the function
 * buttons. Each function button opens its screen modally through runScreen, chosen by the button's
 * tag. The destructor frees the shared objects.
 */
#include "PellamarMain.h"

#include "ApplicationSettings.h"
#include "LogonVal.h"
#include "betting/SelectFixtures.h"
#include "cipher/CipherKeyTables.h"
#include "config/AppTextStrings.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/Keypad.h"
#include "controls/TerminalButton.h"
#include "journal/JournalRecorder.h"
#include "journal/JournalScreen.h"
#include "markets/RuzIdaBet.h"
#include "money/ACPayout.h"
#include "money/EnterDeposit.h"
#include "money/OpenClientAC.h"
#include "money/PayoutWin.h"
#include "platform/AppPaths.h"
#include "platform/Application.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "browser/WebBrowser.h"
#include "reports/GetACReport.h"
#include "reports/Ledger.h"
#include "reports/SelPrintFixtures.h"
#include "serverlink/GetWebData.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMain, "stakora.main")

TF_PellamarMain *F_PellamarMain = nullptr;

namespace {
// SetupTouchButtons compares this against the first 9 characters of a loaded text, which is
// exactly the length of this prefix.
const QString kNoText = QStringLiteral("!* Unable");
// Every template and touch button is 125 by 35 pixels.
constexpr int kButtonWidth = 125;
constexpr int kButtonHeight = 35;

// One slot per function button. templ and named are member pointers to the template and to its
// touch button. tag picks the screen in runScreen. defaultEnabled keeps the button enabled while
// logged out (see EnableButtons). captionText is the text id of its caption.
struct SlotDef
{
    QPushButton *TF_PellamarMain::*templ;
    TTerminalButton *TF_PellamarMain::*named;
    int tag;
    bool defaultEnabled;
    int captionText;
};

// slot order of the function buttons
const SlotDef kSlots[] = {
    {&TF_PellamarMain::btnClose, &TF_PellamarMain::tbClose, 0, true, 8},
    {&TF_PellamarMain::btnLogout, &TF_PellamarMain::tbLogout, 0, true, 52},
    {&TF_PellamarMain::btnSettings, &TF_PellamarMain::tbSettings, 0, true, 72},
    {&TF_PellamarMain::btnEnterBet, &TF_PellamarMain::tbEnterBet, 5, false, 4},
    {&TF_PellamarMain::btnWin, &TF_PellamarMain::tbWin, 7, false, 11},
    {&TF_PellamarMain::btnDeposit, &TF_PellamarMain::tbDeposit, 2, false, 230},
    {&TF_PellamarMain::btnRuzIda, &TF_PellamarMain::tbRuzIda, 6, false, 263},
    {&TF_PellamarMain::btnACPayout, &TF_PellamarMain::tbACPayout, 4, false, 271},
    {&TF_PellamarMain::btnNewAC, &TF_PellamarMain::tbNewAC, 1, false, 240},
    {&TF_PellamarMain::btnReport, &TF_PellamarMain::tbReport, 3, false, 294},
    {&TF_PellamarMain::btnLiability, &TF_PellamarMain::tbLiability, 9, false, 321},
    {&TF_PellamarMain::btnFixtures, &TF_PellamarMain::tbFixtures, 8, false, 308},
};
} // namespace

TF_PellamarMain::TF_PellamarMain(QWidget *owner) : QWidget(owner)
{
    // 1. the form's components
    setObjectName(QStringLiteral("F_PellamarMain"));
    setFixedSize(1008, 646);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Centres the window on the primary screen when one is reported.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const QString green = QStringLiteral("background-color: #0f6b3a;");
    panMain = new QFrame(this);
    panMain->setObjectName(QStringLiteral("panMain"));
    panMain->setStyleSheet(QStringLiteral("QFrame#panMain {") + green + QLatin1Char('}'));
    // Provisional widths: FormResize, called at the end of the constructor, narrows the column to
    // 175 and widens panMain to 1008 - 175 = 833.
    panMain->setGeometry(0, 0, 809, height());
    panRight = new QFrame(this);
    panRight->setObjectName(QStringLiteral("panRight"));
    panRight->setStyleSheet(QStringLiteral("QFrame#panRight {") + green + QLatin1Char('}'));
    panRight->setGeometry(809, 0, width() - 809, height());

    btnEnterBet
        = makeTemplate(QStringLiteral("btnEnterBet"), QStringLiteral("Enter Bet"), 10, false);
    btnNewAC
        = makeTemplate(QStringLiteral("btnNewAC"), QStringLiteral("Open New Account"), 50, false);
    btnDeposit = makeTemplate(QStringLiteral("btnDeposit"), QStringLiteral("Deposit"), 90, false);
    btnRuzIda = makeTemplate(QStringLiteral("btnRuzIda"), QStringLiteral("Bet Wiz"), 130, false);
    btnWin = makeTemplate(QStringLiteral("btnWin"), QStringLiteral("Win"), 170, false);
    btnReport = makeTemplate(QStringLiteral("btnReport"), QStringLiteral("Report"), 210, false);
    btnACPayout
        = makeTemplate(QStringLiteral("btnACPayout"), QStringLiteral("Client Payout"), 250, false);
    btnFixtures
        = makeTemplate(QStringLiteral("btnFixtures"), QStringLiteral("View Fixtures"), 290, false);
    btnLiability
        = makeTemplate(QStringLiteral("btnLiability"), QStringLiteral("Liability"), 330, false);
    btnSettings
        = makeTemplate(QStringLiteral("btnSettings"), QStringLiteral("Settings"), 494, true);
    btnLogout = makeTemplate(QStringLiteral("btnLogout"), QStringLiteral("Log In"), 534, true);
    // Close starts with no caption. SetButtonCaptions gives it text 8.
    btnClose = makeTemplate(QStringLiteral("btnClose"), QString(), 586, true);
    btnReadCpn
        = makeTemplate(QStringLiteral("btnReadCpn"), QStringLiteral("Coupon Reader"), 370, false);
    // Hidden and absent from kSlots, so it gets no touch button.
    btnReadCpn->setVisible(false);
    btnJournal = makeTemplate(QStringLiteral("btnJournal"), QStringLiteral("Journal"), 454, false);
    SetClickHandler(btnJournal, [this](QObject *) { btnJournalClick(); });
    // design-time click handlers of the templates; the touch buttons take them over
    SetClickHandler(btnLogout, [this](QObject *) { btnLogoutClick(); });
    SetClickHandler(btnSettings, [this](QObject *) { btnSettingsClick(); });
    // These nine share one handler that dispatches on the sender's tag.
    for (QPushButton *b : {btnEnterBet, btnNewAC, btnDeposit, btnRuzIda, btnWin, btnReport,
                           btnACPayout, btnFixtures, btnLiability})
        SetClickHandler(b, [this](QObject *sender) { SelectButtonClick(sender); });

    ScrollBox1 = new QScrollArea(panMain);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // Has no parent of its own. The scroll area takes ownership through setWidget.
    MainBrowser = new TCppWebBrowser;
    MainBrowser->setObjectName(QStringLiteral("MainBrowser"));
    ScrollBox1->setWidget(MainBrowser);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVisible(false);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(QStringLiteral("Picture"))->setObjectName(QStringLiteral("Picture1"));

    // 2. version
    ProgramVersion = QStringLiteral("2") + QStringLiteral(".") + QStringLiteral("15.4");
    // 3. URL configuration
    UrlConfig = new TTextList;
    ApplicationName = UrlConfig->AppName;
    // 4. the program's folder and file name
    ExeFolder = AppPaths::ExeFolder();
    ExeFileName = AppPaths::ExeFileName();
    // 5. settings
    TermRegistry
        = new TRegistryTermApp(ApplicationName, ExeFileName, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    // Reads the printers, then the rest of the data. SetLayoutSizes depends on the touch-screen
    // flag that ReadData loads.
    TermRegistry->ReadPrinters();
    TermRegistry->ReadData();
    // 6. list sizes
    SetLayoutSizes(TermRegistry->IsTouchScreen);
    // 7. logged out
    LoggedIn = false;
    // Stays null until FormShow. Nothing here may start an exchange before then.
    F_GetWebData = nullptr;
    SequencedFlag = true;
    // 8. function buttons
    CreateTouchButtons();
    FormResize();
    // Other screens call this to log on again over themselves when the session is lost.
    SessionRenewal = [this](QWidget *owner) { return RenewSession(owner); };
}

TF_PellamarMain::~TF_PellamarMain()
{
    // Cleared first, so no screen can call RenewSession into a window being destroyed.
    SessionRenewal = nullptr;
    for (TTerminalButton *&b : TouchButtons) {
        delete b;
        b = nullptr;
    }
    // Stops the journal before F_GetWebData goes. FormClose has usually freed F_GetWebData and
    // AppTexts already, and deleting a null pointer is harmless.
    StopJournal();
    delete F_GetWebData;
    F_GetWebData = nullptr;
    delete AppTexts;
    AppTexts = nullptr;
    delete TermRegistry;
    TermRegistry = nullptr;
    delete UrlConfig;
    UrlConfig = nullptr;
    if (F_PellamarMain == this)
        F_PellamarMain = nullptr;
}

QPushButton *TF_PellamarMain::makeTemplate(const QString &name, const QString &caption, int top,
                                           bool enabled)
{
    auto *b = new QPushButton(caption, panRight);
    b->setObjectName(name);
    // Centred in the column as it is at creation: (199 - 125) / 2 = 37. After FormResize the
    // column is 175 wide, and AlignCenterToParent recentres to 25.
    b->setGeometry((panRight->width() - kButtonWidth) / 2, top, kButtonWidth, kButtonHeight);
    b->setEnabled(enabled);
    return b;
}

void TF_PellamarMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // FormShow creates AppTexts and F_GetWebData, so it must run only on the first show, not after
    // a minimize and restore.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TF_PellamarMain::closeEvent(QCloseEvent *event)
{
    // Logs out, if logged in, before the window closes.
    FormClose();
    event->accept();
}

void TF_PellamarMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TF_PellamarMain::FormResize()
{
    // Does nothing until the constructor has built the panels.
    if (!panMain)
        return;
    panMain->setGeometry(0, 0, width() - 175, height());
    panRight->setGeometry(width() - 175, 0, 175, height());
    if (ScrollBox1)
        ScrollBox1->setGeometry(0, 0, panMain->width(), panMain->height());
    // With the fixed height of 646, Logout goes to 646 - 112 = 534 and Close to 534 + 52 = 586,
    // the templates' own tops.
    if (btnLogout)
        btnLogout->move(btnLogout->x(), panRight->height() - 112);
    if (btnClose)
        btnClose->move(btnClose->x(), btnLogout->y() + 52);
}

void TF_PellamarMain::FormShow()
{
    AppTexts = new TAppTextStrings;
    setWindowTitle(AppTexts->GetText(50) + QStringLiteral(" V ") + ProgramVersion);
    F_GetWebData = new TF_GetWebData(this, CipherDataKeyTable);
    // before the first exchange: the journal records it, and an exchange a stopped terminal
    // left without an outcome is reported now
    StartJournal(this);
    // A text version of "0" means no text table yet: texts for region "1" are loaded, and the
    // title is rebuilt from them.
    if (AppTexts->TextVersion == QLatin1String("0")) {
        LoadTexts(QStringLiteral("1"), QStringLiteral("0"));
        setWindowTitle(AppTexts->GetText(50) + QStringLiteral(" V ") + ProgramVersion);
    }
    // When a newer build is offered, the updater is started, trying the name with ".exe" first,
    // and a quit is posted.
    if (CheckForUpdate()) {
        const QString exe = QFileInfo::exists(ExeFolder + QStringLiteral("Updater.exe"))
            ? ExeFolder + QStringLiteral("Updater.exe")
            : ExeFolder + QStringLiteral("Updater");
        Launcher::StartProgram(exe);
        PostQuit();
    }
    // Opens the page whose address is text 268.
    MainBrowser->Navigate(AppTexts->GetText(268));
    SetupTouchButtons();
    EnsureLogoFile();
    EnsureKeypad(this); // the touch-screen forms ask it for numbers
}

void TF_PellamarMain::FormClose()
{
    // LogoutUser needs F_GetWebData, so the logout must come before it is deleted.
    if (LoggedIn)
        LogoutUser();
    delete F_GetWebData;
    F_GetWebData = nullptr;
    delete AppTexts;
    AppTexts = nullptr;
}

bool TF_PellamarMain::CheckForUpdate()
{
    // An empty URL means no update check is configured.
    const QString url = UrlConfig->Values(QString::fromLatin1(ProcKey::TERMINAL_UPD_URL));
    if (url.isEmpty())
        return false; // no update check configured
    F_GetWebData->SetURLRequest(url);
    F_GetWebData->ShowModal();
    TStringList reply;
    reply.SetText(F_GetWebData->GetReplyText());
    // Only the first line of the reply is read. For example, "15.5" beats 15.4 and returns true,
    // "15.4" returns false, and an empty reply returns false.
    if (reply.Count() < 1)
        return false;
    return ParseDecimal(QStringLiteral("15.4")) < ParseDecimal(reply[0]);
}

void TF_PellamarMain::LoadTexts(const QString &regionId, const QString &version)
{
    ::LoadTexts(*this, regionId, version);
}

void TF_PellamarMain::LoadTermParams()
{
    ::LoadTermParams(*this);
}

void TF_PellamarMain::PostQuit()
{
    PostQuitMessage();
}

void TF_PellamarMain::CreateTouchButtons()
{
    // Empties every slot first, so unused slots stay null for the loops that skip them.
    TouchButtons.fill(nullptr);
    SourceButtons.fill(nullptr);
    int slot = 0;
    for (const SlotDef &def : kSlots) {
        auto *b = new TTerminalButton(this, panRight, def.tag, def.defaultEnabled);
        // The touch button is named from its template: "btnEnterBet".mid(3) gives "tbEnterBet".
        b->setObjectName(QStringLiteral("tb") + (this->*def.templ)->objectName().mid(3));
        this->*def.named = b;
        // TouchButtons[i] and SourceButtons[i] always belong together. The kSlots entries fill
        // slots 0 to 11, and the journal takes the next slot.
        TouchButtons[slot] = b;
        SourceButtons[slot] = this->*def.templ;
        ++slot;
    }
    tbJournal = new TTerminalButton(this, panRight, 0, false);
    tbJournal->setObjectName(QStringLiteral("tbJournal"));
    TouchButtons[slot] = tbJournal;
    SourceButtons[slot] = btnJournal;
}

void TF_PellamarMain::SetupTouchButtons()
{
    for (int i = 0; i < int(TouchButtons.size()); ++i) {
        if (TouchButtons[i] && SourceButtons[i]) {
            *TouchButtons[i] << SourceButtons[i];
            // the column is narrower than the templates were placed for
            TouchButtons[i]->AlignCenterToParent();
        }
    }
    // The check uses text 230. Text ids are looked up again in SetButtonCaptions.
    if (AppTexts->GetText(230).left(9) == kNoText)
        return; // no text table: keep the templates' places and captions
    const int pitch = 5;
    // Stacks the function buttons 5 pixels apart from y = 10. With 35-pixel buttons, New Account
    // lands at 10 + 35 + 5 = 50.
    tbEnterBet->move(tbEnterBet->x(), 10);
    TTerminalButton *column[]
        = {tbNewAC, tbDeposit, tbRuzIda, tbWin, tbReport, tbACPayout, tbFixtures, tbLiability};
    TTerminalButton *previous = tbEnterBet;
    for (TTerminalButton *b : column) {
        b->move(b->x(), previous->y() + previous->height() + pitch);
        previous = b;
    }
    // The Close template had no handler, so Close gets its click here.
    tbClose->setClick([this](QObject *) { btnCloseClick(); });
    // Builds the bottom group upward from 10 pixels above the column's foot: Close, then Logout,
    // Settings and Journal.
    tbClose->move(tbClose->x(), panRight->height() - tbClose->height() - 10);
    tbLogout->move(tbLogout->x(), tbClose->y() - pitch - tbLogout->height());
    tbSettings->move(tbSettings->x(), tbLogout->y() - pitch - tbSettings->height());
    tbJournal->move(tbJournal->x(), tbSettings->y() - pitch - tbJournal->height());
    SetButtonCaptions();
}

void TF_PellamarMain::btnCloseClick()
{
    PostQuit(); // ends without the window's close event: no logout request
}

void TF_PellamarMain::SetButtonCaptions()
{
    if (!AppTexts)
        return;
    const QColor colour = ColorFromTColor(AppTexts->GetBtnTextColor());
    if (tbJournal)
        tbJournal->setTxtColor(colour);
    int slot = 0;
    for (const SlotDef &def : kSlots) {
        // TouchButtons follows the order of kSlots, so slot and caption id match. Journal gets
        // only the colour and keeps its copied caption.
        if (TTerminalButton *b = TouchButtons[slot++]) {
            b->setCaption(AppTexts->GetText(def.captionText));
            b->setTxtColor(colour);
        }
    }
}

void TF_PellamarMain::EnableButtons(bool enabled)
{
    for (TTerminalButton *b : TouchButtons)
        if (b)
            b->setEnabled(enabled || b->DefaultEnabled);
}

void TF_PellamarMain::SelectButtonClick(QObject *sender)
{
    runScreen(TagOf(sender));
}

namespace {
// Shows one function form modally and destroys it; the form's own global points at it
// while it exists.
template<class Form> void RunForm(Form *form)
{
    form->ShowModal();
    delete form;
}
} // namespace

// Cases 5, 3, 8 and 9 set the form's global around the modal run and reset it afterwards.
void TF_PellamarMain::runScreen(int tag)
{
    // The screens of the function buttons are wired here as they are built; a tag whose
    // screen is not part of the build does nothing.
    switch (tag) {
    case 5:
        F_SelectFixtures = new TF_SelectFixtures(this);
        F_SelectFixtures->ShowModal();
        delete F_SelectFixtures;
        F_SelectFixtures = nullptr;
        break;
    case 6:
        RunForm(new TF_RuzIdaBet(this));
        break;
    case 3:
        F_GetACReport = new TF_GetACReport(this);
        F_GetACReport->ShowModal();
        delete F_GetACReport;
        F_GetACReport = nullptr;
        break;
    case 7:
        RunForm(new TF_PayoutWin(this));
        break;
    case 1:
        // a local owner: the form may open another form of its kind, which takes the global
        RunForm(new TF_OpenClientAC(this));
        break;
    case 2:
        // a local owner: the form may open another form of its kind, which takes the global
        RunForm(new TF_EnterDeposit(this));
        break;
    case 4:
        RunForm(new TF_ACPayout(this));
        break;
    case 8:
        F_SelPrintFixtures = new TF_SelPrintFixtures(this);
        F_SelPrintFixtures->ShowModal();
        delete F_SelPrintFixtures;
        F_SelPrintFixtures = nullptr;
        break;
    case 9:
        // The ledger gets the session number as its terminal id, or an empty id if F_GetWebData
        // does not exist.
        TermIdCopy = F_GetWebData ? F_GetWebData->SessionNumber : QString();
        F_Ledger = new TF_Ledger(this);
        F_Ledger->TerminalId = TermIdCopy;
        F_Ledger->ShowModal();
        delete F_Ledger;
        F_Ledger = nullptr;
        break;
    default:
        break;
    }
}

void TF_PellamarMain::btnJournalClick()
{
    // Lives on the stack and is destroyed when the method returns.
    TF_Journal journal(this);
    journal.ShowModal();
}

void TF_PellamarMain::btnLogoutClick()
{
    // The printer check follows only a logon that succeeded.
    if (DoLogin())
        CheckPrinterSetup();
}

int TF_PellamarMain::ShowLogonDialog()
{
    // Function buttons stay off while the dialog is open. DoLogin turns them back on.
    EnableButtons(false);
    F_LogonVal = new TF_LogonVal(this);
    const int result = F_LogonVal->ShowModal();
    delete F_LogonVal;
    F_LogonVal = nullptr;
    return result;
}

bool TF_PellamarMain::DoLogin()
{
    if (ShowLogonDialog() != 1) {
        // Log In opened and left while logged on: the session on the server is still open
        // (a refused attempt gives the link its session back), so its functions stay
        if (LoggedIn)
            EnableButtons(true);
        return false;
    }
    // The region and text version come from the logon reply. The texts are reloaded for them
    // before the terminal parameters are loaded and the buttons are enabled.
    RegionId = F_GetWebData->LogonRegionId;
    const QString version = F_GetWebData->LogonStringsVersion;
    LoggedIn = true;
    LoadTexts(RegionId, version);
    LoadTermParams();
    EnableButtons(true);
    MainBrowser->Navigate(AppTexts->GetText(268));
    return true;
}

// Does what DoLogin does, but leaves the buttons and the browser alone, since the calling screen
// stays open.
bool TF_PellamarMain::RenewSession(QWidget *owner)
{
    // over the screen that lost the session, which stays open with its work
    F_LogonVal = new TF_LogonVal(owner ? owner : this);
    const int result = F_LogonVal->ShowModal();
    delete F_LogonVal;
    F_LogonVal = nullptr;
    if (result != 1)
        return false;
    RegionId = F_GetWebData->LogonRegionId;
    LoggedIn = true;
    LoadTexts(RegionId, F_GetWebData->LogonStringsVersion);
    LoadTermParams();
    return true;
}

void TF_PellamarMain::CheckPrinterSetup()
{
    // Goes on only when a printer type is chosen and the stored receipt printer index equals
    // 999999.
    if (!(TermRegistry->PrnTypeSelected && TermRegistry->GetReceiptPrinterIndex() == 999999))
        return;
    Messages::ShowMessage(AppTexts->GetText(306));
    F_ApplicationSettings = new TF_ApplicationSettings(this);
    F_ApplicationSettings->ButtonColour = AppTexts->GetBtnTextColor();
    const int result = F_ApplicationSettings->ShowModal();
    delete F_ApplicationSettings;
    F_ApplicationSettings = nullptr;
    // Cancel (result 2) on this forced setup ends the program after a message.
    if (result == 2) {
        Messages::ShowMessage(AppTexts->GetText(307));
        PostQuit();
    }
}

void TF_PellamarMain::btnSettingsClick()
{
    // The dialog stores choices as they are made, so the colour is compared after OK and after
    // Cancel alike.
    const int remembered = AppTexts->GetBtnTextColor();
    F_ApplicationSettings = new TF_ApplicationSettings(this);
    F_ApplicationSettings->ButtonColour = remembered;
    if (F_ApplicationSettings->ShowModal() == 1)
        EnsureLogoFile();
    if (F_ApplicationSettings->ButtonColour != remembered) {
        const QColor colour = ColorFromTColor(F_ApplicationSettings->ButtonColour);
        for (TTerminalButton *b : TouchButtons) {
            // Stops at the first empty slot. CreateTouchButtons fills the slots in order, so every
            // touch button is reached.
            if (!b)
                break;
            b->setTxtColor(colour);
        }
    }
    delete F_ApplicationSettings;
    F_ApplicationSettings = nullptr;
}

void TF_PellamarMain::LogoutUser()
{
    const QString url = UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXLOGOUT));
    // With no logout URL nothing is sent, and LoggedIn stays true.
    if (url.isEmpty())
        return;
    try {
        F_GetWebData->SetQueryRequest(url, QString(), true);
        F_GetWebData->ShowModal();
        (void)F_GetWebData->GetReplyText();
        // Cleared only when the exchange raised no exception. The reply itself is read and not
        // used.
        LoggedIn = false;
    } catch (...) {
        Messages::ShowMessage(QStringLiteral("Error on Logout: Exception in LogoutUser()"));
    }
}

QString TF_PellamarMain::EnsureLogoFile()
{
    QString logo = TermRegistry->GetLogoFileName();
    // An empty store gets Logo01.jpg in the program's folder, written back so later reads find it.
    if (logo.isEmpty()) {
        logo = ExeFolder + QStringLiteral("Logo01.jpg");
        TermRegistry->SetLogoFileName(logo);
    }
    return logo;
}
