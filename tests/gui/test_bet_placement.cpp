// Bet placement against the reference server: the stake check, the parameter list sent,
// the confirmation and its failures, both receipt layouts read back from the PDF, and the
// receipt delivery dialog.
#include "BetTestSupport.h"
#include "ModalHelpers.h"
#include "betting/BetPlacement.h"
#include "betting/BetRequest.h"
#include "betting/Coupon.h"
#include "controls/Keypad.h"
#include "controls/TerminalButton.h"
#include "money/SelectReceiptType.h"
#include "server/BettingStore.h"
#include "unit/ServerLinkFixture.h"
#include <QLabel>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

// One pick for MatchEvent: the event id, its league and description, the label of the picked side,
// its decimal odds and the competitor id sent for it.
struct Pick
{
    uint32_t eventId;
    const char *league;
    const char *description;
    const char *label2;
    double odds;
    uint32_t competitorId;
};

// Builds a coupon entry with one selection, outcome 4 labelled "1", under a head whose second
// argument is fixed at 1 here, where PlaceBetTest::HomeWin passes the fixture's minimum
// accumulator.
TFixtureSelections MatchEvent(const Pick &p)
{
    TFixtureSelections e;
    e.SetHead(1, 1, p.eventId, QString::fromUtf8(p.description), QString::fromUtf8(p.league), true);
    TItemSelection s;
    s.CompetitorId = p.competitorId;
    s.Outcome = 4;
    s.Odds.SetDecimal(p.odds);
    s.Label = QStringLiteral("1");
    s.Label2 = QString::fromUtf8(p.label2);
    e.AddSelection(s);
    return e;
}

// Three events in two leagues, so a receipt prints two league headings; a 10.00 treble on them
// returns 10 x 2.00 x 2.50 x 1.60 = 80.00, the Potential Win the layout tests look for.
const Pick ThreeEvents[] = {
    {101, "Premier League", "Ashford v Brampton", "Ashford", 2.00, 1001},
    {102, "Premier League", "Carlow v Dunmore", "Dunmore", 2.50, 1002},
    {201, "La Liga", "Elda v Fuente", "Fuente", 1.60, 2001},
};

// Base fixture: the server link logged on, texts downloaded from the reference server, the PDF
// printer as a till-roll receipt printer, and an empty coupon whose limits come from those texts.
class BetPlacementTest : public ServerLinkFixture
{
protected:
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        // Without the base fixture's link and server nothing below can run.
        if (HasFatalFailure())
            return;
        env->InstallPictures();
        ResetPrinter();
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadPrinters();
        TermRegistry->ReadData();
        TermRegistry->SetLogoFileName(env->ProgramDir() + QStringLiteral("/Logo01.jpg"));
        AppTexts = new TAppTextStrings;
        ASSERT_EQ(Logon(), 1102);
        TextsHost host;
        LoadTexts(host, link->LogonRegionId, QStringLiteral("0"));
        ASSERT_EQ(host.Quits, 0);
        // Checks the download reached AppTexts before any test reads texts from it.
        ASSERT_EQ(AppTexts->GetText(215), "Bet Receipt");
        CurrencyCode = QStringLiteral("EUR");
        ChooseReceiptPrinter(TermRegistry, true);
        // The coupon's limits are read from the texts, so it is made only after LoadTexts.
        coupon = std::make_unique<TCouponRecord>(CouponLimitsFromTexts());
        recorder.Clear();
    }

    void TearDown() override
    {
        coupon.reset();
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        CurrencyCode.clear();
        ResetPrinter();
        ServerLinkFixture::TearDown();
    }

    // The printer is one shared object; it is reset on both SetUp and TearDown so no test inherits
    // another's printer index, till-roll mode or simulated printers.
    static void ResetPrinter()
    {
        TPrinter *p = Printer();
        p->Abort();
        p->SetSimulatedPrinters({});
        p->SetTillRoll(false);
        p->SetPrinterIndex(-1);
    }

    // Each pick becomes one entry; AddEntry must accept it.
    void AddEvents(std::initializer_list<Pick> picks)
    {
        for (const Pick &p : picks)
            ASSERT_TRUE(coupon->AddEntry(MatchEvent(p)));
    }

    // The printed receipt of a bet that the server confirmed, made without the server.
    QStringList PrintReceipt(TBetPlacement &placement)
    {
        // A fixed date and receipt number, so the layout patterns can match exact text.
        coupon->ReceiptDateText = QStringLiteral("12/12/26 15:00");
        placement.ReceiptNumber = 12345678;
        // A changed document path shows the print wrote a new file; an unchanged one means nothing
        // printed.
        const QString before = Printer()->LastDocumentPath();
        placement.PrintBetReceipt();
        const QString file = Printer()->LastDocumentPath();
        EXPECT_NE(file, before);
        // An empty list comes back when pdftotext fails or times out.
        return TextLines(PdfText(file));
    }

    // The printed receipt of the bet as placed (its own date and receipt number).
    QStringList PrintReceiptAsPlaced(TBetPlacement &placement)
    {
        const QString before = Printer()->LastDocumentPath();
        placement.PrintBetReceipt();
        const QString file = Printer()->LastDocumentPath();
        EXPECT_NE(file, before);
        return TextLines(PdfText(file));
    }

    std::unique_ptr<TCouponRecord> coupon;
    QWidget owner;
};

// A click on the box of a check box or radio button.
void ClickBox(QWidget *w)
{
    // Clicks 6 pixels in from the left at mid-height, on the indicator, rather than at the
    // widget's centre where QTest clicks by default.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

// Each pattern found on a later line than the one before.
void ExpectInOrder(const QStringList &lines, const QStringList &patterns)
{
    int from = 0;
    for (const QString &pattern : patterns) {
        const int at = FindLine(lines.mid(from), pattern);
        EXPECT_GE(at, 0) << "missing after line " << from << ": " << pattern.toStdString() << "\n"
                         << lines.join('\n').toStdString();
        if (at >= 0)
            from += at + 1;
    }
}

// Each case sets the coupon's limits, checks one stake against them, and expects a result and
// either no message or one text with one beep; the bounds themselves pass, 500.0 against a maximum
// of 500.0 and 0.0 against a minimum of 0.0.
TEST_F(BetPlacementTest, StakeCheckAgainstTheCouponLimits)
{
    struct Case
    {
        double stake, min, max;
        TBetPlacement::LimitResult result;
        int text; // 0: no message
    };
    const Case cases[] = {
        {10.0, 1.0, 500.0, TBetPlacement::LimitResult::Ok, 0},
        {0.5, 1.0, 500.0, TBetPlacement::LimitResult::TooLow, 42},
        {500.01, 1.0, 500.0, TBetPlacement::LimitResult::TooHigh, 41},
        {500.0, 1.0, 500.0, TBetPlacement::LimitResult::Ok, 0},
        {0.0, 0.0, 500.0, TBetPlacement::LimitResult::Ok, 0},
    };
    AddEvents({ThreeEvents[0], ThreeEvents[1], ThreeEvents[2]});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stake);
        recorder.Clear();
        coupon->MinStake = c.min;
        coupon->MaxStake = c.max;
        // A new placement per case, built after the limits are set.
        TBetPlacement placement(&owner, *coupon);
        EXPECT_EQ(placement.CheckStake(c.stake), c.result);
        // EnteredTotal keeps the stake typed even when it is refused.
        EXPECT_DOUBLE_EQ(placement.EnteredTotal, c.stake);
        EXPECT_EQ(recorder.BeepCount(), c.text ? 1 : 0);
        EXPECT_EQ(recorder.Texts(),
                  c.text ? QStringList {AppTexts->GetText(c.text)} : QStringList());
        // the coupon is kept either way
        EXPECT_EQ(coupon->EntryCount, 3u);
    }
    // The stake check is local: no place-bet request reached the server across all cases.
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXPLACE)), 0);
}

// Each case gives the coupon, PARAM_1 as the receipt header, the tax, the rows expected in order
// and the pattern the last line must match.
TEST_F(BetPlacementTest, TillRollReceiptLayouts)
{
    struct Case
    {
        const char *name;
        QList<Pick> picks;
        bool secondSelection; // a draw added to the first event
        double tax;
        QString header; // PARAM_1; empty: text 251
        QStringList expected; // in this order
        QString lastLine;
    };
    // A description too long for one roll line; the third case expects it split, its start on one
    // line and the picked side on the next.
    const Pick longName {301,
                         "Cup",
                         "Athletic Club of the Northern Territories v Royal Sporting Union",
                         "Royal Sporting Union",
                         3.40,
                         3001};
    // In the taxed case the 10.00 entered splits into Stake 9.50 and Tax 0.50, and Total 10.00
    // becomes the last line instead of Stake.
    const QList<Case> cases = {
        {"three singles, no tax",
         {ThreeEvents[0], ThreeEvents[1], ThreeEvents[2]},
         false,
         0.0,
         QString(),
         {"^-{20,}$", "^\\s{5,}Stakora Betting Shop$", "^-{20,}$", "^Date\\s{2,}12/12/26 15:00$",
          "^Receipt No\\.\\s{2,}12345678$", "^Bets\\s{2,}3 @ 10\\.00$", "^Lines\\s{2,}1$",
          "^Premier League$", "^  Ashford v Brampton\\s{2,}Ashford 2\\.00$",
          "^  Carlow v Dunmore\\s{2,}Dunmore 2\\.50$", "^La Liga$",
          "^  Elda v Fuente\\s{2,}Fuente 1\\.60$", "^Potential Win\\s{2,}EUR\\s+80\\.00$"},
         "^Stake\\s{2,}EUR\\s+10\\.00$"},
        {"taxed, shop name from the parameters",
         {ThreeEvents[0], ThreeEvents[1], ThreeEvents[2]},
         false,
         0.5,
         QStringLiteral("Corner Shop Nr 7"),
         {"^\\s{5,}Corner Shop Nr 7$", "^Stake\\s{2,}EUR\\s+9\\.50$", "^Tax\\s{2,}EUR\\s+0\\.50$"},
         "^Total\\s{2,}EUR\\s+10\\.00$"},
        // the picks of an event under its name; 10 over 2 lines is 5.00 a line, and the most
        // it returns is 5.00 x 3.10 x 3.40 = 52.70
        {"two selections on an event, a name too long for one line",
         {ThreeEvents[0], longName},
         true,
         0.0,
         QString(),
         {"^Bets\\s{2,}Combination$", "^Lines\\s{2,}2$", "^Premier League$",
          "^  Ashford v Brampton$", "^  Ashford 2\\.00$", "^  Draw 3\\.10$", "^Cup$",
          "^  Athletic Club of the Northern", "^ Royal Sporting Union 3\\.40$",
          "^Potential Win\\s{2,}EUR\\s+52\\.70$"},
         "^Stake\\s{2,}EUR\\s+10\\.00$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so the entries of one case do not carry into the next.
        coupon->Clear();
        for (const Pick &p : c.picks)
            ASSERT_TRUE(coupon->AddEntry(MatchEvent(p)));
        if (c.secondSelection) {
            // A copy of the first event's entry with its selection turned into the draw at 3.10,
            // giving that event a second selection.
            TFixtureSelections draw = MatchEvent(c.picks[0]);
            draw.Selections[0].CompetitorId = 1099;
            draw.Selections[0].Outcome = 2;
            draw.Selections[0].Label2 = QStringLiteral("Draw");
            draw.Selections[0].Odds.SetDecimal(3.10);
            ASSERT_TRUE(coupon->AddEntry(draw));
            coupon->HasMultipleSelections = true;
        }
        // An empty PARAM_1 in the first and third cases leaves the receipt its default header.
        TermRegistry->SetParam(QStringLiteral("PARAM_1"), c.header);
        TBetPlacement placement(&owner, *coupon);
        coupon->MinStake = 0.0;
        ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
        placement.Tax = c.tax;
        const QStringList lines = PrintReceipt(placement);
        ASSERT_FALSE(lines.isEmpty());
        ExpectInOrder(lines, c.expected);
        // The last line is matched alone, so Stake or Total must close the receipt.
        EXPECT_EQ(FindLine({lines.last()}, c.lastLine), 0) << lines.join('\n').toStdString();
        if (c.tax == 0.0) {
            // Without tax neither a Tax nor a Total row may appear anywhere.
            EXPECT_EQ(FindLine(lines, "^(Tax|Total)\\s"), -1);
        }
        // label rows carry their values against the right edge of the roll
        double pageWidth = 0.0;
        // Positions from pdftotext -bbox in points: the receipt number must end within the last
        // tenth of the page width, and the Lines value within 1 point of the same right edge.
        const QList<PdfWord> words = PdfWords(Printer()->LastDocumentPath(), &pageWidth);
        const PdfWord *receipt = FindWord(words, "12345678");
        // The Lines value is 2 with the draw added, 1 otherwise; FindWord takes the first word
        // with that text.
        const PdfWord *lines1 = FindWord(words, c.secondSelection ? "2" : "1");
        ASSERT_TRUE(receipt && lines1);
        EXPECT_GT(receipt->xMax, pageWidth * 0.9);
        EXPECT_NEAR(lines1->xMax, receipt->xMax, 1.0);
    }
}

// The till roll never prints the logo, so a missing logo file does not stop it; the sheet,
// which prints it, says so and prints nothing.
TEST_F(BetPlacementTest, MissingLogoStopsOnlyTheSheet)
{
    AddEvents({ThreeEvents[0], ThreeEvents[1], ThreeEvents[2]});
    // The logo path names a file that does not exist, for both printer kinds in turn.
    TermRegistry->SetLogoFileName(env->ProgramDir() + QStringLiteral("/NoSuchLogo.jpg"));
    for (const bool tillRoll : {true, false}) {
        SCOPED_TRACE(tillRoll);
        ChooseReceiptPrinter(TermRegistry, tillRoll);
        TBetPlacement placement(&owner, *coupon);
        ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
        // A fixed receipt number to look for on the till-roll output.
        placement.ReceiptNumber = 4242;
        const QString before = Printer()->LastDocumentPath();
        if (tillRoll) {
            EXPECT_NO_THROW(placement.PrintBetReceipt());
            ASSERT_NE(Printer()->LastDocumentPath(), before);
            EXPECT_GE(FindLine(TextLines(PdfText(Printer()->LastDocumentPath())),
                               "^Receipt No\\.\\s{2,}4242$"),
                      0);
        } else {
            // On the sheet the print throws and the document path stays as it was.
            EXPECT_THROW(placement.PrintBetReceipt(), std::exception);
            EXPECT_EQ(Printer()->LastDocumentPath(), before);
        }
    }
}

TEST_F(BetPlacementTest, SheetReceiptHasLogoTitleTwoColumnRowsAndSelectionTable)
{
    // false selects the sheet layout on the PDF printer.
    ChooseReceiptPrinter(TermRegistry, false);
    AddEvents({ThreeEvents[0], ThreeEvents[1], ThreeEvents[2]});
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    // With 0.5 tax the sheet shows Stake 9.50, Tax 0.50 and Total 10.00 after Potential Win 80.00.
    placement.Tax = 0.5;
    const QStringList lines = PrintReceipt(placement);
    // The sheet has a title line and a table heading of Event, B, Selection, Odds and Result, and
    // its event rows do not carry the roll's two-space indent.
    ExpectInOrder(lines,
                  {"^\\s+Bet Receipt$", "^\\s*Date\\s+12/12/26 15:00$",
                   "^\\s*Receipt No\\.\\s+12345678$", "^\\s*Bets\\s+3 @ 10\\.00$",
                   "^\\s*Lines\\s+1$", "^\\s*Event\\s+B\\s+Selection\\s+Odds\\s+Result$",
                   "^\\s*Premier League$", "^\\s*Ashford v Brampton\\s+Ashford\\s+2\\.00$",
                   "^\\s*Carlow v Dunmore\\s+Dunmore\\s+2\\.50$", "^\\s*La Liga$",
                   "^\\s*Elda v Fuente\\s+Fuente\\s+1\\.60$", "^\\s*Potential Win\\s+80\\.00$",
                   "^\\s*Stake\\s+9\\.50$", "^\\s*Tax\\s+0\\.50$", "^\\s*Total\\s+10\\.00$"});
    // no currency on the sheet
    EXPECT_EQ(FindLine(lines, "EUR"), -1);
    // the two-column rows start their values in one column
    const int date = FindLine(lines, "Date");
    const int receipt = FindLine(lines, "Receipt No");
    ASSERT_GE(date, 0);
    ASSERT_GE(receipt, 0);
    // Compared by character index in pdftotext's layout text, which lines columns up with spaces.
    EXPECT_EQ(lines[date].indexOf("12/12/26"), lines[receipt].indexOf("12345678"));

    QProcess images;
    images.start(QStringLiteral("pdfimages"),
                 {QStringLiteral("-list"), Printer()->LastDocumentPath()});
    ASSERT_TRUE(images.waitForFinished(30000));
    // two heading lines, then one line per picture: the logo and the receipt number's barcode
    EXPECT_EQ(TextLines(QString::fromUtf8(images.readAllStandardOutput())).size(), 4);
}

// ---- against the server's betting procedures ----

class PlaceBetTest : public BetPlacementTest
{
protected:
    // Adds three fixtures from one league of bet type 1 whose minimum accumulator is 3 or less,
    // each as a HomeWin entry, to the coupon the base SetUp left empty; every test here starts
    // with that treble.
    void SetUp() override
    {
        BetPlacementTest::SetUp();
        if (HasFatalFailure())
            return;
        BettingStore store(server->Store());
        const QList<BettingStore::League> leagues = store.Leagues();
        // A league with fewer than three such fixtures is dropped by clear() before the next
        // league is tried, so the three always share a league.
        for (const BettingStore::League &league : leagues) {
            if (league.betType != 1)
                continue;
            const QList<BettingStore::Fixture> all = store.Fixtures(league.id);
            for (const BettingStore::Fixture &f : all)
                if (f.minAccumulator <= 3 && fixtures.size() < 3)
                    fixtures << f;
            if (fixtures.size() == 3)
                break;
            fixtures.clear();
        }
        ASSERT_EQ(fixtures.size(), 3);
        for (const BettingStore::Fixture &f : fixtures)
            ASSERT_TRUE(coupon->AddEntry(HomeWin(f)));
    }

    // Bets the fixture's first outcome, its decimal odds made from the numerator and denominator
    // through MakeOdds, with the fixture's minimum accumulator in the head and the home side as
    // the label.
    static TFixtureSelections HomeWin(const BettingStore::Fixture &f)
    {
        TFixtureSelections e;
        e.SetHead(1, uint32_t(f.minAccumulator), uint32_t(f.id), f.Name(), f.leagueName, true);
        TItemSelection s;
        s.CompetitorId = uint32_t(f.outcomes[0].id);
        s.Outcome = 4;
        s.Odds.SetDecimal(MakeOdds(f.outcomes[0].numerator, f.outcomes[0].denominator).value);
        s.Label = QStringLiteral("1");
        s.Label2 = f.home;
        e.AddSelection(s);
        return e;
    }

    BettingStore Store() const { return BettingStore(server->Store()); }
    // How many requests the reference server took for that procedure.
    int Requests(const char *key) const { return server->RequestCount(QString::fromLatin1(key)); }

    QList<BettingStore::Fixture> fixtures;
};

TEST_F(PlaceBetTest, PlacesConfirmsAndPrintsWithAndWithoutTax)
{
    struct Case
    {
        double rate;
        double tax;
        QString stakeLines;
        QStringList receiptRows; // in order after the stake row
    };
    // A 5% rate on 10.00 takes 0.50: the stake lines drop to 3 @ 9.50 and the receipt gains Tax
    // and Total rows after Stake.
    const Case cases[] = {
        {0.0, 0.0, "3 @ 10.00", {}},
        {0.05, 0.50, "3 @ 9.50", {"^Tax\\s{2,}EUR\\s+0\\.50$", "^Total\\s{2,}EUR\\s+10\\.00$"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        // The rate is set on the server before each bet; the placement's Tax must come out at the
        // case's value.
        Store().SetTaxRate(c.rate);
        // Cleared and refilled so each case places a new bet on the same three fixtures.
        coupon->Clear();
        for (const BettingStore::Fixture &f : fixtures)
            ASSERT_TRUE(coupon->AddEntry(HomeWin(f)));
        recorder.Clear();
        TBetPlacement placement(&owner, *coupon);
        ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
        // 0 is the result for a placed bet; on failure the recorded texts are printed.
        ASSERT_EQ(placement.BuildAndPlace(), 0) << recorder.Texts().join('|').toStdString();
        EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();

        // the list as the server deciphered it, in this order
        QStringList expected {"BET_TYPE=35000", "BET_TYPE_1=1", "BET_TYPE_2=1",
                              "BET_TYPE_3=1",   "LC=35000",     "CT=35000",
                              "MC=3",           "MM=3;10.00",   "MS=10.00"};
        // %1 appears twice in the M row, so the same index fills both places: M1=1;0.00;1 to
        // M3=3;0.00;1. MM carries the stake per line, 10.00 here.
        for (int i = 0; i < 3; ++i)
            expected << QStringLiteral("OBJID_%1=%2").arg(i + 1).arg(fixtures[i].outcomes[0].id)
                     << QStringLiteral("M%1=%1;0.00;1").arg(i + 1);
        EXPECT_EQ(QString::fromUtf8(server->LastPlainBody(QString::fromLatin1(ProcKey::KPXPLACE))),
                  expected.join("\r\n"));
        // The confirmation carries the bet id the placement got in Data3, and a non-empty DATA4.
        const QUrlQuery confirm(server->LastQuery(QString::fromLatin1(ProcKey::KPXUBPLACE)));
        EXPECT_EQ(confirm.queryItemValue("Data3"), QString::number(placement.BetId));
        EXPECT_FALSE(confirm.queryItemValue("DATA4").isEmpty());

        // The server's record: confirmed, with the receipt number the terminal holds and 1000
        // cents, the full 10.00 whether or not tax is inside it.
        const auto bet = Store().FindBet(placement.BetId);
        ASSERT_TRUE(bet.has_value());
        EXPECT_TRUE(bet->confirmed);
        EXPECT_EQ(bet->receipt.toInt(), placement.ReceiptNumber);
        EXPECT_EQ(bet->totalCents, 1000);
        EXPECT_FALSE(placement.TransNum.isEmpty());
        EXPECT_FALSE(coupon->ReceiptDateText.isEmpty());
        EXPECT_DOUBLE_EQ(placement.Tax, c.tax);
        EXPECT_EQ(coupon->StakeLinesText(), c.stakeLines);

        placement.PrintBetReceipt();
        const QString file = Printer()->LastDocumentPath();
        const QStringList lines = TextLines(PdfText(file));
        // Rows in order: receipt number, the stake lines, the first fixture's name indented by two
        // spaces, Potential Win and Stake, then the case's tax rows.
        QStringList rows {
            QStringLiteral("^Receipt No\\.\\s{2,}%1$").arg(placement.ReceiptNumber),
            QStringLiteral("^Bets\\s{2,}%1$").arg(QRegularExpression::escape(c.stakeLines)),
            QStringLiteral("^  %1\\s").arg(QRegularExpression::escape(fixtures[0].Name())),
            "^Potential Win\\s", "^Stake\\s{2,}EUR\\s+"};
        ExpectInOrder(lines, rows + c.receiptRows);
        // a copy for the README's receipt picture (docs/make-receipt-image.sh)
        const QString copy = qEnvironmentVariable("STAKORA_RECEIPT_COPY");
        // Only the untaxed receipt is copied, and only when STAKORA_RECEIPT_COPY names a file.
        if (!copy.isEmpty() && c.rate == 0.0) {
            QFile::remove(copy);
            EXPECT_TRUE(QFile::copy(file, copy));
        }
    }
    // One bet per case.
    EXPECT_EQ(Store().PlacedBetCount(), 2);
}

TEST_F(PlaceBetTest, TwoOutcomesOfOneMatchSplitTheStakeOverTheirLines)
{
    // home or away on the first match: two lines of the treble, 5.00 each
    const BettingStore::Fixture &f = fixtures[0];
    // A second entry on the same fixture with its last outcome as outcome 1, so the fixture
    // carries two selections.
    TFixtureSelections away = HomeWin(f);
    away.Selections[0].CompetitorId = uint32_t(f.outcomes.last().id);
    away.Selections[0].Outcome = 1;
    ASSERT_TRUE(coupon->AddEntry(away));
    ASSERT_TRUE(coupon->HasMultipleSelections);
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    // EnteredTotal stays the whole 10.00; the split shows only in the MM row sent.
    EXPECT_DOUBLE_EQ(placement.EnteredTotal, 10.0);
    ASSERT_EQ(placement.BuildAndPlace(), 0) << recorder.Texts().join('|').toStdString();
    const QStringList sent
        = QString::fromUtf8(server->LastPlainBody(QString::fromLatin1(ProcKey::KPXPLACE)))
              .split("\r\n");
    EXPECT_TRUE(sent.contains("MM=3;5.00"));
    EXPECT_TRUE(sent.contains("MS=10.00"));
    // Both outcome ids of the fixture go in one OBJID row, separated by a semicolon.
    EXPECT_TRUE(sent.contains(
        QStringLiteral("OBJID_1=%1;%2").arg(f.outcomes[0].id).arg(f.outcomes.last().id)));
    const auto bet = Store().FindBet(placement.BetId);
    ASSERT_TRUE(bet.has_value());
    EXPECT_TRUE(bet->confirmed);
    // The server books the full 10.00 although each line carries 5.00.
    EXPECT_EQ(bet->totalCents, 1000);
}

TEST_F(PlaceBetTest, RefusedBetShowsTheServersMessageAndStoresNothing)
{
    // An outcome id the server does not know, so it refuses the place-bet request.
    coupon->Entries[1].Selections[0].CompetitorId = 987654321; // no such outcome
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    // Exactly one message, and it is the ERRMSG of the reply the link holds.
    EXPECT_EQ(placement.BuildAndPlace(), TBetPlacement::NotPlaced);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_FALSE(recorder.Texts()[0].isEmpty());
    TBaseStringList reply;
    reply.SetText(link->GetReplyText());
    EXPECT_EQ(recorder.Texts()[0], reply.Values("ERRMSG"));
    // After a refusal no confirmation goes out and the store holds no bet.
    EXPECT_EQ(Requests(ProcKey::KPXUBPLACE), 0);
    EXPECT_EQ(Store().StoredBetCount(), 0);
}

// A bet that the server took but whose confirmation failed is not counted, prints nothing,
// and the operator is told so, never with a bare conversion error.
TEST_F(PlaceBetTest, FailedConfirmationSaysNotConfirmedAndPrintsNothing)
{
    struct Case
    {
        const char *name;
        ServerFault fault;
        bool serverConfirmed; // the procedure ran; only its reply was lost
    };
    // In the first two cases the server never ran the confirmation; in the last two it ran and
    // only the reply is unusable, which is what serverConfirmed tells the count check below.
    ServerFault http;
    http.kind = ServerFault::HttpError;
    http.httpStatus = 500;
    ServerFault drop;
    drop.kind = ServerFault::Drop;
    ServerFault malformed;
    malformed.kind = ServerFault::Malformed;
    ServerFault noCode;
    noCode.kind = ServerFault::RemoveKeys;
    noCode.removeKeys = QStringList {"ERRCODE"};
    const Case cases[] = {
        {"http error", http, false},
        {"dropped connection", drop, false},
        {"malformed reply", malformed, true},
        {"reply without ERRCODE", noCode, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared each case, so only this case's fault is set on the confirmation.
        server->ClearFaults();
        server->SetFault(QString::fromLatin1(ProcKey::KPXUBPLACE), c.fault);
        // The count and the last PDF are taken first, so each case checks only its own change.
        const int placedBefore = Store().PlacedBetCount();
        const QString lastPdf = Printer()->LastDocumentPath();
        recorder.Clear();
        coupon->Clear();
        for (const BettingStore::Fixture &f : fixtures)
            ASSERT_TRUE(coupon->AddEntry(HomeWin(f)));
        TBetPlacement placement(&owner, *coupon);
        // the whole Enter Bet (no receipt dialog may open)
        EXPECT_EQ(placement.EnterBet(10.0), TBetPlacement::EnterResult::NotPlaced);
        EXPECT_TRUE(placement.Placed);
        EXPECT_FALSE(placement.Confirmed);
        const QString shown = recorder.Texts().join('|');
        EXPECT_TRUE(shown.contains("The bet was not confirmed")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("No receipt was printed")) << shown.toStdString();
        // The message must not carry a raw integer conversion error from reading the bad reply.
        EXPECT_FALSE(shown.contains("not a valid integer")) << shown.toStdString();
        // The store's count grows by one only where the server ran the confirmation.
        EXPECT_EQ(Store().PlacedBetCount(), placedBefore + (c.serverConfirmed ? 1 : 0));
        if (c.serverConfirmed) {
            // the operator is asked to check that bet rather than told it failed for sure
            EXPECT_TRUE(shown.contains(QString::number(placement.ReceiptNumber)));
        }
        EXPECT_EQ(Printer()->LastDocumentPath(), lastPdf);
    }
}

// The server refuses the confirmation (here: the bet was confirmed behind the terminal's
// back while the place-bet reply was on its way): its ERRMSG is shown with what it means.
TEST_F(PlaceBetTest, RefusedConfirmationShowsTheServersMessage)
{
    // Holds the place-bet reply back for 600 ms while the timer at 200 ms confirms the bet
    // straight in the store; the timer fires because the exchange keeps the event loop running
    // while it waits.
    ServerFault slow;
    slow.kind = ServerFault::Delay;
    slow.delayMs = 600;
    server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), slow);
    QTimer::singleShot(200, [this] {
        BettingStore store = Store();
        // Confirms each unconfirmed bet with an id from 1 to 49 in the store.
        for (int id = 1; id < 50; ++id)
            if (const auto bet = store.FindBet(id); bet && !bet->confirmed) {
                int trans = 0;
                store.ConfirmBet(id, 0, 0.0, QDateTime::currentDateTime(), trans);
            }
    });
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    const int result = placement.BuildAndPlace();
    // The result is negative and not ConfirmationFailed; SendAgain stays false and Placed stays
    // true.
    EXPECT_LT(result, 0);
    EXPECT_NE(result, TBetPlacement::ConfirmationFailed);
    EXPECT_FALSE(placement.SendAgain);
    EXPECT_TRUE(placement.Placed);
    EXPECT_FALSE(placement.Confirmed);
    TBaseStringList reply;
    reply.SetText(link->GetReplyText());
    // The reply the link kept is the refused confirmation, and its ERRCODE is the value
    // BuildAndPlace returned.
    EXPECT_EQ(reply.Values("ERRCODE").toInt(), result);
    const QString errMsg = reply.Values("ERRMSG");
    ASSERT_FALSE(errMsg.isEmpty());
    const QString shown = recorder.Texts().join('|');
    EXPECT_TRUE(shown.contains("The bet was not confirmed")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(errMsg)) << shown.toStdString();
    EXPECT_TRUE(shown.contains("No receipt was printed")) << shown.toStdString();
}

// With ERROR 0 but no next token the bet cannot be confirmed: it is told as not placed, to
// be sent again after a logon, and no confirmation is tried with a token that cannot match.
TEST_F(PlaceBetTest, PlaceReplyWithoutNextTokenIsNotConfirmed)
{
    // Removes DATA2 from the place-bet reply.
    ServerFault noToken;
    noToken.kind = ServerFault::RemoveKeys;
    noToken.removeKeys = QStringList {"DATA2"};
    server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), noToken);
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    EXPECT_EQ(placement.BuildAndPlace(), TBetPlacement::NotPlaced);
    // Both SendAgain and SessionLost are set, and no confirmation request went out.
    EXPECT_TRUE(placement.SendAgain);
    EXPECT_TRUE(link->SessionLost);
    EXPECT_EQ(Requests(ProcKey::KPXUBPLACE), 0);
    const QString shown = recorder.Texts().join('|');
    EXPECT_TRUE(shown.contains("The bet was not placed")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("a new logon is needed")) << shown.toStdString();
    EXPECT_EQ(Store().PlacedBetCount(), 0);
}

// A confirmation without a usable date still gives the receipt a date: the terminal's own.
TEST_F(PlaceBetTest, ReceiptDateFallsBackToTheTerminalsClock)
{
    // Removes DATEDAY from the confirmation reply.
    ServerFault noDate;
    noDate.kind = ServerFault::RemoveKeys;
    noDate.removeKeys = QStringList {"DATEDAY"};
    server->SetFault(QString::fromLatin1(ProcKey::KPXUBPLACE), noDate);
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_EQ(placement.BuildAndPlace(), 0) << recorder.Texts().join('|').toStdString();
    const QDateTime after = QDateTime::currentDateTime();
    // Every formatted time at each second from one second before the call to one second after it
    // is accepted, as the clock may tick between the two samples.
    QStringList allowed;
    for (QDateTime t = before.addSecs(-1); t <= after.addSecs(1); t = t.addSecs(1))
        allowed << FormatReceiptDate(t);
    EXPECT_TRUE(allowed.contains(coupon->ReceiptDateText))
        << coupon->ReceiptDateText.toStdString() << " not in " << allowed.join('|').toStdString();
    // The printed Date row shows the same fallback text.
    const QStringList lines = PrintReceiptAsPlaced(placement);
    EXPECT_GE(FindLine(lines, "^Date\\s{2,}" + QRegularExpression::escape(coupon->ReceiptDateText)
                                  + "$"),
              0)
        << lines.join('\n').toStdString();
}

// The server never answered the place-bet request: the bet was not placed and can be sent
// again, but not with a sequence token the server may have used. Until the next logon no
// bet goes out.
TEST_F(PlaceBetTest, PlaceBetTransportFailureKeepsTheBetToSendAgainAfterALogon)
{
    // HTTP 503 on the place-bet procedure, so no reply comes back and Placed stays false.
    ServerFault fault;
    fault.kind = ServerFault::HttpError;
    fault.httpStatus = 503;
    server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), fault);
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    EXPECT_EQ(placement.BuildAndPlace(), TBetPlacement::NotPlaced);
    EXPECT_TRUE(placement.SendAgain);
    EXPECT_FALSE(placement.Placed);
    EXPECT_TRUE(link->SessionLost);
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXUBPLACE)), 0);
    ASSERT_FALSE(recorder.Texts().isEmpty());
    const QString shown = recorder.Texts().last();
    EXPECT_TRUE(shown.contains("The bet was not placed")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("No receipt was printed"));
    EXPECT_TRUE(shown.contains("press Enter Bet to send the bet again"));
    EXPECT_TRUE(shown.contains("a new logon is needed"));

    // sent again before a logon: refused here, nothing reaches the server
    server->ClearFaults();
    recorder.Clear();
    const int sent = server->RequestCount(QString::fromLatin1(ProcKey::KPXPLACE));
    EXPECT_EQ(placement.BuildAndPlace(), TBetPlacement::NotPlaced);
    EXPECT_TRUE(placement.SendAgain);
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXPLACE)), sent);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].contains("a new logon is needed"));

    // after a logon it goes
    ASSERT_EQ(Logon(), 1102);
    EXPECT_FALSE(link->SessionLost);
    recorder.Clear();
    EXPECT_EQ(placement.BuildAndPlace(), 0) << recorder.Texts().join('|').toStdString();
    EXPECT_FALSE(placement.SendAgain);
    EXPECT_EQ(Store().PlacedBetCount(), 1);
}

TEST_F(PlaceBetTest, EnterBetWithPrintedReceipt)
{
    // The lambda works the receipt dialog that EnterBet opens: it chooses printing and presses OK.
    OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *d) {
        d->SetItemIndex(TF_SelectReceiptType::PrintItem);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    TBetPlacement placement(&owner, *coupon);
    // Placed with no messages, and the last PDF holds the bet's receipt number.
    EXPECT_EQ(placement.EnterBet(10.0), TBetPlacement::EnterResult::Placed);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    const QStringList lines = TextLines(PdfText(Printer()->LastDocumentPath()));
    EXPECT_GE(FindLine(lines, QStringLiteral("^Receipt No\\.\\s+%1$").arg(placement.ReceiptNumber)),
              0);
    EXPECT_EQ(Store().PlacedBetCount(), 1);
}

// A positive STATUS is a sent message; STATUS 0 a refusal with its ERRMSG; no reply, or
// one without STATUS, is never taken as sent.
TEST_F(PlaceBetTest, SmsReceiptIsSentOrTheDialogStaysOpen)
{
    ServerFault http;
    http.kind = ServerFault::HttpError;
    http.httpStatus = 503;
    ServerFault noStatus;
    noStatus.kind = ServerFault::RemoveKeys;
    noStatus.removeKeys = QStringList {"STATUS"};
    struct Case
    {
        const char *name;
        const char *number;
        ServerFault fault;
        bool sent;
        const char *shown; // the start of the message when not sent
    };
    // the server takes numbers of 7 to 15 digits
    const Case cases[] = {
        {"sent", "871234567", {}, true, nullptr},
        {"refused", "1234.56", {}, false, "The SMS receipt was not sent: No SMS sent: the mobile"},
        {"no reply", "871234567", http, false,
         "The SMS receipt was not sent: no answer from the server (1103)"},
        {"reply without STATUS", "871234567", noStatus, false,
         "The SMS receipt was not sent: the server's reply was not understood (101)"},
    };
    TBetPlacement placement(&owner, *coupon);
    ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
    // One bet placed first; each case opens a new receipt dialog for its id.
    ASSERT_EQ(placement.BuildAndPlace(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->ClearFaults();
        server->SetFault(QString::fromLatin1(ProcKey::SMSRECEIPT), c.fault);
        recorder.Clear();
        const int before = int(Store().SmsReceipts().size());
        TF_SelectReceiptType d(&owner, QString::number(placement.BetId));
        d.show();
        // The dialog puts its dialling code 353 in front, so 871234567 goes out as
        // mob=353871234567.
        QTest::keyClicks(d.edMobNum, QString::fromUtf8(c.number));
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
        const QUrlQuery sent(server->LastQuery(QString::fromLatin1(ProcKey::SMSRECEIPT)));
        EXPECT_EQ(sent.queryItemValue("bid"), QString::number(placement.BetId));
        EXPECT_EQ(sent.queryItemValue("mob"), "353" + QString::fromUtf8(c.number));
        EXPECT_EQ(d.SmsSent(), c.sent);
        // The dialog closes only when the SMS was sent; otherwise it stays open for another try.
        EXPECT_EQ(d.isVisible(), !c.sent);
        const auto sms = Store().SmsReceipts();
        if (c.sent) {
            EXPECT_EQ(int(sms.size()), before + 1);
            // After a sent SMS exactly one message is shown, text 338.
            EXPECT_EQ(recorder.Texts(), QStringList {AppTexts->GetText(338)});
            EXPECT_EQ(sms.last().telephone, "353871234567");
            EXPECT_EQ(sms.last().betId, placement.BetId);
        } else {
            EXPECT_FALSE(recorder.Texts().contains(AppTexts->GetText(338)));
            ASSERT_FALSE(recorder.Texts().isEmpty());
            // On failure the last message starts with the case's reason and ends with the fixed
            // sentence, and SmsError is set.
            EXPECT_TRUE(recorder.Texts().last().startsWith(QString::fromUtf8(c.shown)))
                << recorder.Texts().join('|').toStdString();
            EXPECT_TRUE(recorder.Texts().last().endsWith("No SMS went to the customer."));
            EXPECT_FALSE(d.SmsError.isEmpty());
        }
    }
}

// ---- receipt delivery ----

class ReceiptTypeTest : public BetPlacementTest
{
protected:
    // Opens the dialog for a bet id and waits until it is exposed, so key and mouse events reach
    // its widgets.
    std::unique_ptr<TF_SelectReceiptType> Open(const QString &betId = QStringLiteral("77"))
    {
        auto dialog = std::make_unique<TF_SelectReceiptType>(&owner, betId);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
};

TEST_F(ReceiptTypeTest, ShowsTextsCountryListAndOwnCode)
{
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), "Receipt");
    EXPECT_EQ(d->rbPrintReceipt->text(), "Print Receipt");
    EXPECT_EQ(d->rbSendSms->text(), "Send SMS");
    // SMS is chosen at first, with 353 as a read-only code, the EU-only box ticked and no country
    // selected; OK stays off until a number is typed.
    EXPECT_EQ(d->ItemIndex(), TF_SelectReceiptType::SmsItem);
    EXPECT_EQ(d->edIntTelCode->text(), "353");
    EXPECT_TRUE(d->edIntTelCode->isReadOnly());
    EXPECT_EQ(CoveredButtons(d.get()), QStringList());
    EXPECT_TRUE(d->cbEuOnly->isChecked());
    EXPECT_EQ(d->cbIntTelCodes->currentIndex(), -1);
    EXPECT_EQ(d->cbIntTelCodes->placeholderText(), "Change Country Code");
    // The EU list shows "name ,code"; after unticking, the full list shows "name (code)" and
    // includes Norway, which the EU list does not.
    EXPECT_GE(d->cbIntTelCodes->findText("Malta ,356"), 0);
    EXPECT_EQ(d->cbIntTelCodes->findText("Norway ,47"), -1);
    EXPECT_FALSE(d->btnOk->isEnabled());

    ClickBox(d->cbEuOnly);
    EXPECT_GE(d->cbIntTelCodes->findText("Norway (47)"), 0);
}

TEST_F(ReceiptTypeTest, MobileNumberRules)
{
    auto d = Open();
    d->edMobNum->setFocus();
    // Five characters leave OK off; the sixth turns it on.
    QTest::keyClicks(d->edMobNum, "08712");
    EXPECT_FALSE(d->btnOk->isEnabled());
    QTest::keyClicks(d->edMobNum, "3");
    EXPECT_TRUE(d->btnOk->isEnabled());
    // FullMobile is the dialling code followed by the number as typed, its leading 0 kept.
    EXPECT_EQ(d->FullMobile, "353087123");

    // only digits, the point and backspace; other keys beep
    QTest::keyClicks(d->edMobNum, "a+ -");
    // Four refused keys, a, +, space and -: each beeps and none reaches the field.
    EXPECT_EQ(d->edMobNum->text(), "087123");
    EXPECT_EQ(recorder.BeepCount(), 4);
    QTest::keyClick(d->edMobNum, Qt::Key_Backspace);
    EXPECT_EQ(d->edMobNum->text(), "08712");
    EXPECT_FALSE(d->btnOk->isEnabled());
    // The point is taken without a beep, so the count stays 4.
    QTest::keyClicks(d->edMobNum, ".5");
    EXPECT_EQ(d->edMobNum->text(), "08712.5");
    EXPECT_EQ(recorder.BeepCount(), 4);
}

TEST_F(ReceiptTypeTest, ChoosingPrintDependsOnThePrinterType)
{
    struct Case
    {
        bool printerTypeChosen;
        int item;
        bool okEnabled;
        QStringList messages;
    };
    // Without a chosen printer type, clicking Print leaves SMS selected, OK stays off with only
    // two digits typed, and one message is shown.
    const Case cases[] = {
        {true, TF_SelectReceiptType::PrintItem, true, {}},
        {false, TF_SelectReceiptType::SmsItem, false, {"No receipt printer selected"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printerTypeChosen);
        TermRegistry->SetPrnTypeSelected(c.printerTypeChosen);
        auto d = Open();
        recorder.Clear();
        QTest::keyClicks(d->edMobNum, "12");
        ClickBox(d->rbPrintReceipt);
        EXPECT_EQ(d->ItemIndex(), c.item);
        EXPECT_EQ(d->btnOk->isEnabled(), c.okEnabled);
        // The mobile number panel is enabled exactly when OK is not: on in the SMS case, off once
        // printing is chosen.
        EXPECT_EQ(d->panMobNumber->isEnabled(), !c.okEnabled);
        EXPECT_EQ(recorder.Texts(), c.messages);
    }
}

TEST_F(ReceiptTypeTest, CountryChoiceGivesTheDiallingCode)
{
    struct Case
    {
        bool euOnly;
        const char *item;
        const char *code;
    };
    // EU entries read "name ,code" and full-list entries "name (code)", with codes from one to
    // four digits such as 1 and 1242.
    const Case cases[] = {
        {true, "Malta ,356", "356"},          {true, "Germany ,49", "49"},
        {false, "United Kingdom (44)", "44"}, {false, "Bahamas (1242)", "1242"},
        {false, "United States (1)", "1"},
    };
    auto d = Open();
    QTest::keyClicks(d->edMobNum, "0871234");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // The box is clicked only when its state differs, so the list switches once, between the
        // second and third cases.
        if (d->cbEuOnly->isChecked() != c.euOnly)
            ClickBox(d->cbEuOnly);
        const int index = d->cbIntTelCodes->findText(QString::fromUtf8(c.item));
        ASSERT_GE(index, 0);
        d->cbIntTelCodes->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // test emits it by hand.
        emit d->cbIntTelCodes->activated(index);
        EXPECT_EQ(d->edIntTelCode->text(), c.code);
        // the number sent follows the code chosen after it was typed
        EXPECT_EQ(d->FullMobile, QString::fromUtf8(c.code) + "0871234");
    }
}

// On a touch screen the number comes from the keypad, and the touch OK button follows
// the same rule as OK.
TEST_F(ReceiptTypeTest, TouchScreenTakesTheNumberFromTheKeypad)
{
    // On a touch screen the dialog has a touch OK button, off until a number is entered.
    TermRegistry->SetIsTouchScreen(true);
    auto d = Open();
    ASSERT_TRUE(d->tbOk);
    EXPECT_FALSE(d->tbOk->isEnabled());
    QString prompt;
    // The keypad handler keeps its prompt, enters 0871234 through the digit keys and presses OK.
    OnDialog<TF_Keypad>([&prompt](TF_Keypad *k) {
        prompt = k->labMsg->text();
        for (int digit : {0, 8, 7, 1, 2, 3, 4})
            QTest::mouseClick(k->DigitKeys[digit], Qt::LeftButton);
        QTest::mouseClick(k->btnOk, Qt::LeftButton);
    });
    // Clicking the number field opens the keypad; its prompt must be text 316.
    QTest::mouseClick(d->edMobNum, Qt::LeftButton);
    EXPECT_EQ(prompt, AppTexts->GetText(316));
    EXPECT_EQ(d->edMobNum->text(), "0871234");
    EXPECT_TRUE(d->tbOk->isEnabled());
    // The keypad is deleted through the F_Keypad global and the pointer cleared, so later tests
    // start without one.
    delete F_Keypad;
    F_Keypad = nullptr;
}

} // namespace
