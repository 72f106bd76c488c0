// The terminal report against the reference server: the period sent, the figures and the
// total, both printed layouts, the failures; the ledger view's address; both screens opened
// from the main window.
#include "BetTestSupport.h"
#include "ModalHelpers.h"
#include "ShellHelpers.h"
#include "config/BaseStringList.h"
#include "controls/TerminalButton.h"
#include "platform/Convert.h"
#include "browser/WebBrowser.h"
#include "reports/GetACReport.h"
#include "reports/Ledger.h"
#include "server/BettingStore.h"
#include "shell/PellamarMain.h"
#include "unit/ReportSeeding.h"
#include "unit/ServerLinkFixture.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Clicks the button's caption label rather than the button itself. The main-window test and the
// print and fetch helpers all press a TTerminalButton this way.
void Click(TTerminalButton *b)
{
    QTest::mouseClick(b->CaptionLabel(), Qt::LeftButton);
}

// Each test gets a logged-on link to the reference server, the terminal registry, the app texts
// and a receipt printer. These are all global objects, so every test builds them up and takes them
// down again in a fixed order.
class ReportTest : public ServerLinkFixture
{
protected:
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function. Without this check,
        // the steps below would run against a link that never came up.
        if (HasFatalFailure())
            return;
        env->InstallPictures();
        ResetPrinter();
        // The registry must be built and read before the receipt printer is chosen and before any
        // form reads printer settings.
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadPrinters();
        TermRegistry->ReadData();
        AppTexts = new TAppTextStrings;
        // AppTexts must exist before logon and LoadTexts, because the texts are loaded into it.
        // The first assertion pins the exact value Logon returns.
        ASSERT_EQ(Logon(), 1102);
        TextsHost host;
        LoadTexts(host, link->LogonRegionId, QStringLiteral("0"));
        ASSERT_EQ(host.Quits, 0);
        // Text 177 is the report's title, and the main-window test compares it with the dialog's
        // caption.
        ASSERT_EQ(AppTexts->GetText(177), "Terminal Report");
        terminal = link->SessionNumber.toInt();
        ChooseReceiptPrinter(TermRegistry, true);
        today = QDate::currentDate();
        // Setup may already have recorded messages, so the recorder is cleared and each test
        // counts only the messages its own actions cause.
        recorder.Clear();
    }

    void TearDown() override
    {
        // The form goes first, while the registry and texts it was built against still exist.
        form.reset();
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        ResetPrinter();
        ServerLinkFixture::TearDown();
    }

    // Runs at both setup and teardown, so no test inherits a half-printed job, simulated printers,
    // the till-roll mode or a chosen printer index from another test.
    static void ResetPrinter()
    {
        TPrinter *p = Printer();
        p->Abort();
        p->SetSimulatedPrinters({});
        p->SetTillRoll(false);
        p->SetPrinterIndex(-1);
    }

    // A confirmed bet of this terminal today: the customer paid totalCents, taxCents of it tax.
    void SeedBet(qint64 totalCents, qint64 taxCents, int hour = 12)
    {
        // A bet is first stored and then confirmed with its tax and time. A bet confirmed at hour
        // 12 of today falls inside the default one-day period that the report asks for.
        BettingStore store(server->Store());
        int betId = 0, trans = 0;
        QString receipt;
        store.StoreBet(terminal, totalCents, QStringLiteral("1;x"), {{1, totalCents, 1}}, {},
                       betId, receipt);
        ASSERT_TRUE(store.ConfirmBet(betId, taxCents, 0.05, QDateTime(today, QTime(hour, 0)),
                                     trans));
    }

    TF_GetACReport *Open()
    {
        // The form is kept by unique_ptr, and the global F_GetACReport is set to it, as the main
        // window does, so form code that goes through the global reaches this instance.
        form = std::make_unique<TF_GetACReport>(nullptr);
        F_GetACReport = form.get();
        form->show();
        // Clicks sent before the window is exposed might not land, so the wait is checked here and
        // not in each test.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form.get();
    }

    void Fetch() { Click(form->OkButton); }

    // Prints the report and reads the document back; empty when nothing was printed.
    QStringList Print()
    {
        // Finds out whether a new document was written by comparing the path of the last document
        // before and after the click. If the path is unchanged, nothing was printed and an empty
        // list comes back.
        const QString before = Printer()->LastDocumentPath();
        Click(form->PrintButton);
        const QString file = Printer()->LastDocumentPath();
        if (file == before)
            return {};
        return TextLines(PdfText(file));
    }

public:
    // Holds the eleven label texts in screen order. Keeping them in one value lets a whole screen
    // be compared at once and kept as a "before" snapshot.
    struct Shown
    {
        QString betCount, betAmount, tax, depCount, depAmount, winCount, winAmount, payCount,
            payAmount, total, balance;
        // The defaulted equality lets EXPECT_EQ compare two snapshots field by field.
        bool operator==(const Shown &) const = default;
    };

protected:
    // For docs/make-print-images.sh: the last document kept under a name in the folder that
    // STAKORA_PRINT_COPY names.
    static void KeepCopy(const QString &name)
    {
        const QString dir = qEnvironmentVariable("STAKORA_PRINT_COPY");
        if (!dir.isEmpty())
            QFile::copy(Printer()->LastDocumentPath(), dir + QLatin1Char('/') + name);
    }

    // Aggregate initialisation is positional, so this list must keep the field order of Shown, or
    // values would land in the wrong fields.
    Shown Labels() const
    {
        return {form->labBetCount->text(),  form->labBetAmount->text(), form->labTaxAmount->text(),
                form->labDepCount->text(),  form->labDepAmount->text(), form->labWinCount->text(),
                form->labWinAmount->text(), form->labPayCount->text(),  form->labPayAmount->text(),
                form->labTotAmount->text(), form->labBalanceAmount->text()};
    }

    int terminal = 0;
    QDate today;
    std::unique_ptr<TF_GetACReport> form;
};

// googletest finds PrintTo through argument-dependent lookup. It is used to print a Shown in
// failure messages, with the eleven fields joined by '|'.
void PrintTo(const ReportTest::Shown &s, std::ostream *os)
{
    *os << QStringList {s.betCount, s.betAmount, s.tax, s.depCount, s.depAmount, s.winCount,
                        s.winAmount, s.payCount, s.payAmount, s.total, s.balance}
               .join(QLatin1Char('|'))
               .toStdString();
}

TEST_F(ReportTest, BothDatesDefaultToTodayAndThePeriodIsSentAsDayNumbers)
{
    Open();
    // Dates are sent as day counts from the day zero of the OLE Automation date convention, so
    // today's start is this count exactly.
    const double day = QDate(1899, 12, 30).daysTo(today);
    EXPECT_EQ(form->FromDate->date(), today);
    EXPECT_EQ(form->ToDate->date(), today);
    EXPECT_DOUBLE_EQ(form->StartValue, day);
    // The end of the period is the last day plus 0.999999, which covers that day up to its final
    // moment.
    EXPECT_DOUBLE_EQ(form->EndValue, day + 0.999999);
    // Nothing can be printed before a report has been fetched.
    EXPECT_FALSE(form->PrintButton->isEnabled());

    // 1 to 5 December 2026: day 46357 from its start, day 46361 to its last moment
    form->FromDate->setDate(QDate(2026, 12, 1));
    form->ToDate->setDate(QDate(2026, 12, 5));
    // RequestBody is the plain text before it is secured. Both values carry six decimals and are
    // joined by CRLF.
    EXPECT_EQ(form->RequestBody(), "STARTDATE=46357.000000\r\nENDDATE=46361.999999");
    Fetch();
    // The server saves the decoded body, which must match what the form built.
    EXPECT_EQ(server->LastPlainBody(QString::fromLatin1(ProcKey::KPXGETREPORT)),
              "STARTDATE=46357.000000\r\nENDDATE=46361.999999");
    // sent as a sequenced secure post
    EXPECT_TRUE(server->LastQuery(QString::fromLatin1(ProcKey::KPXGETREPORT)).contains("DATA0="));
    EXPECT_EQ(link->StatusCode, 0);
}

// The customer paid 6000, 4500 and 1 cents, 10501 in all, and 500 of that is tax. The stakes are
// therefore 10001 cents, shown as 100.01, and the total is 100.01 + 5.00 = 105.01.
TEST_F(ReportTest, FiguresTotalAndBothLayoutsOfTheServersReport)
{
    // stakes 100.00 and tax 5.00 over two bets, a third of 0.01 without tax
    SeedBet(6000, 300);
    SeedBet(4500, 200);
    SeedBet(1, 0);
    Open();
    Fetch();
    // An empty recorder proves the fetch raised no message box.
    EXPECT_TRUE(recorder.Entries().isEmpty());
    // With no deposits, winnings or payouts, the balance equals the total. Zero winnings and
    // payouts are still shown with their minus sign.
    EXPECT_EQ(Labels(), (Shown {"3", "100.01", "5.00", "0", "0.00", "0", "-0.00", "0", "-0.00",
                                "105.01", "105.01"}));
    EXPECT_TRUE(form->PrintButton->isEnabled());

    // The till-roll layout is printed first, because SetUp chose the receipt printer as a till
    // roll.
    const QStringList till = Print();
    ASSERT_FALSE(till.isEmpty());
    EXPECT_GE(FindLine(till, "^\\s*Terminal Report$"), 0) << till.join('\n').toStdString();
    EXPECT_GE(FindLine(till, "^Period\\s+\\S.* - \\S.*\\S$"), 0);
    EXPECT_GE(FindLine(till, "^\\s+Count\\s+Amount$"), 0);
    EXPECT_GE(FindLine(till, "^Bets\\s+3\\s+100\\.01$"), 0);
    EXPECT_GE(FindLine(till, "^Tax\\s+5\\.00$"), 0);
    EXPECT_GE(FindLine(till, "^Winnings Paid\\s+0\\s+-0\\.00$"), 0);
    EXPECT_GE(FindLine(till, "^Total\\s+105\\.01$"), 0);
    // The balance row must come after the total row in the till layout.
    EXPECT_GT(FindLine(till, "^Balance\\s+105\\.01$"), FindLine(till, "^Total"));

    // Turning the till-roll flag off makes the same report print in the sheet layout. Sheet rows
    // may be indented, so the patterns allow leading space.
    TermRegistry->SetIsTillRollPrinter(false);
    const QStringList sheet = Print();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_GE(FindLine(sheet, "Terminal Report"), 0) << sheet.join('\n').toStdString();
    EXPECT_GE(FindLine(sheet, "From\\s+To"), 0);
    EXPECT_GE(FindLine(sheet, "Period\\s+\\S+\\s+\\S+"), 0);
    EXPECT_GE(FindLine(sheet, "^\\s*Bets\\s+3\\s+100\\.01$"), 0);
    EXPECT_GE(FindLine(sheet, "^\\s*Tax\\s+5\\.00$"), 0);
    EXPECT_GE(FindLine(sheet, "^\\s*Winnings Paid\\s+0\\s+-0\\.00$"), 0);
    EXPECT_GE(FindLine(sheet, "^\\s*Total\\s+105\\.01$"), 0);
    EXPECT_GE(FindLine(sheet, "^\\s*Balance\\s+105\\.01$"), 0);
    EXPECT_TRUE(recorder.Entries().isEmpty());
}

// A 10500-cent bet with 500 tax leaves 100.00 of stake. Adding 5.00 tax and 50.00 of deposits,
// then taking off 30.00 of winnings and 20.00 of payouts, gives 100 + 5 + 50 - 30 - 20 = 105.00.
TEST_F(ReportTest, TheWorkedExampleTotalsStakesTaxAndDepositsLessWinningsAndPayouts)
{
    ReportSeeder seed(server->Store());
    const QDateTime noon(today, QTime(12, 0));
    seed.Bet(terminal, 10500, 500, noon);
    seed.Deposit(terminal, 5000, noon);
    seed.Winnings(terminal, 3000, noon);
    seed.Payout(terminal, 2000, 0, noon);
    Open();
    Fetch();
    EXPECT_TRUE(recorder.Entries().isEmpty());
    EXPECT_EQ(Labels(), (Shown {"1", "100.00", "5.00", "1", "50.00", "1", "-30.00", "1", "-20.00",
                                "105.00", "105.00"}));
    const QStringList till = Print();
    // KeepCopy runs right after each Print, because it copies whatever the last document is.
    KeepCopy(QStringLiteral("report-till.pdf"));
    EXPECT_GE(FindLine(till, "^Winnings Paid\\s+1\\s+-30\\.00$"), 0) << till.join('\n').toStdString();
    EXPECT_GE(FindLine(till, "^Account Payouts\\s+1\\s+-20\\.00$"), 0);
    EXPECT_GE(FindLine(till, "^Total\\s+105\\.00$"), 0);
    TermRegistry->SetIsTillRollPrinter(false);
    const QStringList sheet = Print();
    KeepCopy(QStringLiteral("report-sheet.pdf"));
    EXPECT_GE(FindLine(sheet, "^\\s*Deposits\\s+1\\s+50\\.00$"), 0) << sheet.join('\n').toStdString();
    EXPECT_GE(FindLine(sheet, "^\\s*Winnings Paid\\s+1\\s+-30\\.00$"), 0);
    EXPECT_GE(FindLine(sheet, "^\\s*Total\\s+105\\.00$"), 0);
}

TEST_F(ReportTest, NoTaxLeavesTheTaxRowOutOfScreenAndBothLayouts)
{
    SeedBet(5000, 0);
    Open();
    Fetch();
    // With zero tax, the tax label stays empty instead of showing 0.00.
    EXPECT_EQ(form->labTaxAmount->text(), "");
    EXPECT_EQ(form->labTotAmount->text(), "50.00");
    const QStringList till = Print();
    ASSERT_FALSE(till.isEmpty());
    // The till layout must have no row starting with Tax at all.
    EXPECT_EQ(FindLine(till, "^Tax"), -1) << till.join('\n').toStdString();
    EXPECT_GE(FindLine(till, "^Total\\s+50\\.00$"), 0);
    TermRegistry->SetIsTillRollPrinter(false);
    const QStringList sheet = Print();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(FindLine(sheet, "^\\s*Tax"), -1) << sheet.join('\n').toStdString();
    EXPECT_GE(FindLine(sheet, "^\\s*Total\\s+50\\.00$"), 0);
}

TEST_F(ReportTest, AFailedFetchShowsWhyAndKeepsTheFigures)
{
    SeedBet(1250, 0);
    Open();
    Fetch();
    // The snapshot is taken from a successful fetch, and each failure after it must leave the
    // labels equal to it.
    const Shown before = Labels();
    ASSERT_EQ(before.betAmount, "12.50");

    // the server's own reason
    form->FromDate->setDate(today.addDays(1));
    // Clearing right before the fetch makes the count of one mean the fetch raised exactly that
    // one message.
    recorder.Clear();
    Fetch();
    ASSERT_EQ(recorder.Entries().size(), 1);
    EXPECT_EQ(recorder.Entries()[0].text, "The report period ends before it starts");
    EXPECT_EQ(Labels(), before);

    // the link's reason when no reply came
    form->FromDate->setDate(today);
    // A dropped reply has no server text. The test asks only for some non-empty reason from the
    // link, not for its wording.
    ServerFault fault;
    fault.kind = ServerFault::Drop;
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETREPORT), fault);
    recorder.Clear();
    Fetch();
    ASSERT_FALSE(recorder.Entries().isEmpty());
    EXPECT_FALSE(recorder.Entries().back().text.trimmed().isEmpty());
    EXPECT_EQ(Labels(), before);

    // a reply without a figure changes nothing either
    fault.kind = ServerFault::RemoveKeys;
    fault.removeKeys = {QStringLiteral("DAMOUNT")};
    server->SetFault(QString::fromLatin1(ProcKey::KPXGETREPORT), fault);
    // A new bet means the reply would carry different figures. Labels that stay unchanged
    // therefore show that the partial reply was not applied.
    SeedBet(1000, 0);
    recorder.Clear();
    Fetch();
    ASSERT_EQ(recorder.Entries().size(), 1);
    // The message names the key that could not be read.
    EXPECT_TRUE(recorder.Entries()[0].text.contains("DAMOUNT"));
    EXPECT_EQ(Labels(), before);
}

TEST_F(ReportTest, PrintingWithoutAReceiptPrinterSaysSo)
{
    SeedBet(1000, 0);
    Open();
    Fetch();
    // An index past any installed printer, so no receipt printer can be found.
    TermRegistry->SetReceiptPrinterIndex(999999);
    recorder.Clear();
    // Print returns empty because no new document path appeared.
    EXPECT_TRUE(Print().isEmpty());
    ASSERT_EQ(recorder.Entries().size(), 1);
    EXPECT_TRUE(recorder.Entries()[0].text.contains("No receipt printer"));
}

TEST_F(ReportTest, TheLedgerOpensTheServersPageForTheTerminal)
{
    // The ledger page address is app text 325. It must be the reference server's base URL with
    // ledger.html appended.
    const QString page = AppTexts->GetText(325);
    ASSERT_EQ(page, server->BaseUrl() + "ledger.html");
    TF_Ledger ledger(nullptr);
    EXPECT_EQ(ledger.windowTitle(), "Ledger");
    EXPECT_EQ(ledger.Button1->text(), "Main Menu");
    EXPECT_EQ(ledger.BitBtn1->text(), "Close");
    // never set by the caller: the digit 0
    EXPECT_EQ(ledger.LedgerAddress(), page + "?terminalid=0");
    // TerminalId is set before show, because showing is what navigates to the address.
    ledger.TerminalId = QString::number(terminal);
    ledger.show();
    EXPECT_EQ(ledger.WebBrow->LastUrl(), page + "?terminalid=" + QString::number(terminal));
    // Showing navigates exactly once.
    EXPECT_EQ(ledger.WebBrow->NavigateCount(), 1);
    // Button1 navigates again, to the same terminal address, which makes the count two.
    QTest::mouseClick(ledger.Button1, Qt::LeftButton);
    EXPECT_EQ(ledger.WebBrow->NavigateCount(), 2);
    EXPECT_EQ(ledger.WebBrow->LastUrl(), page + "?terminalid=" + QString::number(terminal));
    // BitBtn1 hides the ledger.
    QTest::mouseClick(ledger.BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(ledger.isVisible());
}

// ---- from the main window

class MainWindowReportTest : public ::testing::Test
{
protected:
    // Unlike ReportTest, this fixture starts only the environment and the server. Logon happens
    // through the main window in the test itself.
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        ASSERT_TRUE(env->StartServer(server));
    }
    void TearDown() override
    {
        // The window goes before the server and the environment it talks to.
        window.reset();
        server.reset();
        env.reset();
    }
    Messages::Recorder recorder;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    std::unique_ptr<TF_PellamarMain> window;
};

TEST_F(MainWindowReportTest, ReportAndLiabilityButtonsOpenTheirScreens)
{
    window = std::make_unique<TF_PellamarMain>();
    F_PellamarMain = window.get();
    window->show();
    LogOnThroughWindow(*window);
    ASSERT_TRUE(window->LoggedIn);

    bool reportSeen = false;
    // OnDialog runs the handler while the modal report is open. The report must carry text 177 as
    // its caption and be the form held in the global F_GetACReport at that moment.
    OnDialog<TF_GetACReport>([&](TF_GetACReport *d) {
        reportSeen = d->windowTitle() == AppTexts->GetText(177) && F_GetACReport == d;
        Click(d->CloseButton);
    });
    // The click returns only after the modal dialog has been closed by the handler.
    Click(window->tbReport);
    EXPECT_TRUE(reportSeen);
    // The global is cleared once the dialog has closed.
    EXPECT_EQ(F_GetACReport, nullptr);

    QString address;
    // The handler records the address before closing, because the ledger is gone after the modal
    // call returns.
    OnDialog<TF_Ledger>([&](TF_Ledger *d) {
        address = d->WebBrow->LastUrl();
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    Click(window->tbLiability);
    // The liability button copies the link's session number into TermIdCopy, and the ledger
    // address is built from that number.
    EXPECT_EQ(window->TermIdCopy, F_GetWebData->SessionNumber);
    EXPECT_EQ(address, AppTexts->GetText(325) + "?terminalid=" + F_GetWebData->SessionNumber);
    EXPECT_EQ(F_Ledger, nullptr);
}

} // namespace
