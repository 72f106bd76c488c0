// The bet wizard against the reference server: the two lists and their rules, generating
// (and again), the refusals and failures of generation, long bets, the parameter list,
// and an accepted bet with its receipt.
#include "BetTestSupport.h"
#include "ModalHelpers.h"
#include "betting/BetRequest.h"
#include "config/BaseStringList.h"
#include "controls/TerminalButton.h"
#include "markets/GeneratedBet.h"
#include "markets/MatchDisplay.h"
#include "markets/RuzIdaBet.h"
#include "money/SelectReceiptType.h"
#include "platform/Convert.h"
#include "server/BetWizard.h"
#include "server/BettingStore.h"
#include "unit/ServerLinkFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

// Each row gives an event text and the Home and Away the leg should split it into. The rows show
// the split falls on " - " when present (so the hyphen inside "Saint-Germain" stays) and otherwise
// on a bare "-". Text with no hyphen at all leaves Home empty and puts the whole text in Away, and
// an empty event gives two empty sides.
TEST(GeneratedBet, EventSplitsIntoHomeAndAway)
{
    const struct
    {
        const char *event, *home, *away;
    } cases[] = {
        {"Arsenal - Chelsea", "Arsenal", "Chelsea"},
        {"Arsenal-Chelsea", "Arsenal", "Chelsea"},
        {"Paris Saint-Germain - Olympique Lyon", "Paris Saint-Germain", "Olympique Lyon"},
        {"Arsenal v Chelsea", "", "Arsenal v Chelsea"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        TGeneratedLeg leg;
        leg.Event = QString::fromUtf8(c.event);
        // The event text is streamed as the failure message so a failing row names itself.
        EXPECT_EQ(leg.Home(), QString::fromUtf8(c.home)) << c.event;
        EXPECT_EQ(leg.Away(), QString::fromUtf8(c.away)) << c.event;
    }
}

TEST(GeneratedBet, ParametersInTheOrderTheServerReadsThem)
{
    TGeneratedBet bet;
    bet.CgbId = QStringLiteral("17");
    bet.Stake = 10.0;
    // Three legs with distinct object ids and odds; the odds are chosen so their two-decimal
    // formatting is visible in the expected list, e.g. 2.5 becomes "2.50" and 1.8 becomes "1.80".
    const std::pair<int, double> picks[] = {{100201, 2.5}, {100305, 1.8}, {100411, 2.25}};
    for (const auto &[id, odds] : picks) {
        TGeneratedLeg leg;
        leg.ObjectId = id;
        leg.MarketTypeId = 1;
        leg.Odds = odds;
        bet.Legs << leg;
    }
    // LegCount is set by hand to match the three legs appended above.
    bet.LegCount = 3;
    TWebMultiples line;
    // QStringList equality compares order, so this list also fixes the order of the parameters;
    // CGBPAYOUT carries the payout text passed in, and MM and MS carry the stake with two
    // decimals.
    const QStringList expected {
        "CGBID=17",      "CGBPAYOUT=100.00", "BET_TYPE=30000",  "BET_TYPE_1=1",
        "BET_TYPE_2=1",  "BET_TYPE_3=1",     "LC=3",            "CT=30000",
        "MC=3",          "MM=3;10.00",       "MS=10.00",        "OBJID_1=100201",
        "M1=1;2.50;1",   "OBJID_2=100305",   "M2=2;1.80;1",     "OBJID_3=100411",
        "M3=3;2.25;1",
    };
    EXPECT_EQ(BuildGeneratedBetParameters(bet, QStringLiteral("100.00"), line), expected);

    // a stake that is not whole cents of the line is still the one line's stake
    bet.Stake = 7.5;
    // A stake of 7.5 must come out as "7.50" in both MM and MS, whatever payout text is passed.
    const QStringList odd = BuildGeneratedBetParameters(bet, QStringLiteral("50.00"), line);
    EXPECT_TRUE(odd.contains("MM=3;7.50"));
    EXPECT_TRUE(odd.contains("MS=7.50"));

    // more legs than a bet holds: nothing is made
    for (int i = 0; i < 10; ++i)
        bet.Legs << bet.Legs.first();
    // Three legs plus ten copies make thirteen, and LegCount is kept equal to the list size;
    // building parameters for that many legs is expected to throw.
    bet.LegCount = int(bet.Legs.size());
    EXPECT_THROW(BuildGeneratedBetParameters(bet, QStringLiteral("100.00"), line), std::exception);
}

class WizardTest : public ServerLinkFixture
{
protected:
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        // A fatal failure in the base setup returns at once, so nothing below runs against a link
        // that is not there.
        if (HasFatalFailure())
            return;
        env->InstallPictures();
        TPrinter *p = Printer();
        // The printer is reset to no simulated printers and no selected index before the registry
        // reads its printers, so each test starts from the same printer state.
        p->Abort();
        p->SetSimulatedPrinters({});
        p->SetPrinterIndex(-1);
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadPrinters();
        TermRegistry->ReadData();
        TermRegistry->SetLogoFileName(env->ProgramDir() + QStringLiteral("/Logo01.jpg"));
        AppTexts = new TAppTextStrings;
        // Logon must return 1102 before the region id it sets is copied and the texts for that
        // region are loaded.
        ASSERT_EQ(Logon(), 1102);
        RegionId = link->LogonRegionId;
        TextsHost host;
        LoadTexts(host, link->LogonRegionId, QStringLiteral("0"));
        // Text 344 is checked against the wizard's title to prove the texts were really loaded;
        // the list test later compares the window title with this string.
        ASSERT_EQ(AppTexts->GetText(344), "Bet Wizard");
        CurrencyCode = QStringLiteral("EUR");
        // The second argument is true here; the sheet-printer test calls this again with false
        // before opening the wizard.
        ChooseReceiptPrinter(TermRegistry, true);
        // Messages recorded during setup are dropped so each test sees only its own.
        recorder.Clear();
    }

    void TearDown() override
    {
        // The wizard is destroyed first, so its destruction runs while AppTexts and TermRegistry
        // still exist.
        wizard.reset();
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        CurrencyCode.clear();
        RegionId.clear();
        Printer()->SetPrinterIndex(-1);
        ServerLinkFixture::TearDown();
    }

    // The wizard shown, its lists loaded.
    TF_RuzIdaBet *Open()
    {
        wizard = std::make_unique<TF_RuzIdaBet>(&owner);
        wizard->show();
        // The payout list holds only its prompt entry until the server's lists arrive, so more
        // than one entry means loading finished; messages from loading are then cleared.
        EXPECT_TRUE(WaitFor([&] { return wizard->cbPayouts->count() > 1; }));
        recorder.Clear();
        return wizard.get();
    }

    static void Choose(QComboBox *list, const QString &text)
    {
        const int index = list->findText(text);
        // ASSERT_GE returns only from this helper, so a missing text ends Choose but the calling
        // test carries on and fails later.
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
    }

    // The click is delivered to the button's caption label rather than to the button widget
    // itself.
    static void Click(TTerminalButton *b) { ClickThroughWindow(b->CaptionLabel()); }

    // Stake and payout chosen, Generate pressed; the wizard's bet afterwards.
    TGeneratedBet *Generate(const QString &stake, const QString &payout)
    {
        Choose(wizard->cbStakes, stake);
        Choose(wizard->cbPayouts, payout);
        // Generate is only enabled once a stake below the chosen payout is selected, as the list
        // test shows.
        EXPECT_TRUE(wizard->GenBetButton->isEnabled());
        Click(wizard->GenBetButton);
        // Null when generation produced no bet.
        return wizard->Bet.get();
    }

    // The legs of the wizard's bet are those the server stored for its CGBID, and the
    // display shows each of them.
    void ExpectShownAsStored()
    {
        ASSERT_TRUE(wizard->Bet);
        const TGeneratedBet &bet = *wizard->Bet;
        // The server's stored bet is looked up by the CGBID, read as an integer, that the wizard
        // received.
        const auto stored = BetWizard::Find(server->Store(), bet.CgbId.toInt());
        ASSERT_TRUE(stored);
        ASSERT_EQ(bet.LegCount, stored->legs.size());
        ASSERT_EQ(wizard->Display->RowCount(), bet.LegCount);
        for (int i = 0; i < bet.LegCount; ++i) {
            const TGeneratedLeg &leg = bet.Legs[i];
            EXPECT_EQ(leg.ObjectId, stored->legs[i].outcomeId);
            // Odds are compared as two-decimal text with what the server stored.
            EXPECT_EQ(Format("%.02f", leg.Odds), stored->legs[i].oddsText);
            QFrame *row = wizard->Display->Row(i);
            auto text = [row](const char *name) {
                return row->findChild<QLabel *>(QLatin1String(name))->text();
            };
            EXPECT_EQ(text("labNumber"), QString::number(i + 1));
            // The row splits the event into two labels, so joining them with " - " must give the
            // event back.
            EXPECT_EQ(text("labHome") + " - " + text("labAway"), leg.Event);
            EXPECT_EQ(text("labMark"), stored->legs[i].mark);
            // The caption joins league and kick-off with " ,  ", a comma between two spaces before
            // and after.
            EXPECT_EQ(text("labCaption"), leg.League + " ,  " + leg.KickOff);
        }
    }

    // Parent widget for the wizard; declared before wizard, so it is destroyed after it.
    QWidget owner;
    std::unique_ptr<TF_RuzIdaBet> wizard;
};

TEST_F(WizardTest, TheListsComeFromTheServerAndAPayoutMustExceedTheStake)
{
    Open();
    EXPECT_EQ(wizard->windowTitle(), "Bet Wizard");
    // Each list has a prompt entry at index 0 (texts 121 and 264), then the server's values; index
    // 3 is 10.00 in stakes and 100.00 in payouts.
    ASSERT_EQ(wizard->cbStakes->count(), 7);
    ASSERT_EQ(wizard->cbPayouts->count(), 9);
    EXPECT_EQ(wizard->cbStakes->itemText(0), AppTexts->GetText(121));
    EXPECT_EQ(wizard->cbPayouts->itemText(0), AppTexts->GetText(264));
    EXPECT_EQ(wizard->cbStakes->itemText(3), "10.00");
    EXPECT_EQ(wizard->cbPayouts->itemText(3), "100.00");
    // With only prompts selected, neither Generate nor Accept may be enabled.
    EXPECT_FALSE(wizard->GenBetButton->isEnabled());
    EXPECT_FALSE(wizard->AcceptButton->isEnabled());

    const QString t266 = AppTexts->GetText(266), t265 = AppTexts->GetText(265),
                  t267 = AppTexts->GetText(267);
    // Each step changes one list and states the messages expected from that change and whether
    // Generate is then enabled.
    const struct
    {
        const char *name;
        QComboBox *list;
        int index;
        QStringList shown;
        bool generate;
    } steps[] = {
        {"stake 20, no payout yet", wizard->cbStakes, 4, {}, false},
        {"payout 20: not above the stake", wizard->cbPayouts, 1, {t267}, false},
        {"stake 50 over payout 20", wizard->cbStakes, 5, {t267}, false},
        {"stake 10, payout 20", wizard->cbStakes, 3, {}, true},
        {"payout 100", wizard->cbPayouts, 3, {}, true},
        {"the stake prompt", wizard->cbStakes, 0, {t266}, false},
        {"stake 2 again", wizard->cbStakes, 1, {}, true},
        {"the payout prompt", wizard->cbPayouts, 0, {t265}, false},
    };
    // The steps run in order and each depends on the selection left by the ones before, e.g. stake
    // 50 over payout 20 only shows text 267 because payout 20 was chosen in the previous step.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        recorder.Clear();
        s.list->setCurrentIndex(s.index);
        EXPECT_EQ(recorder.Texts(), s.shown);
        EXPECT_EQ(wizard->GenBetButton->isEnabled(), s.generate);
    }
    // Changing the lists must never call the generation procedure on the server.
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXGENCGB)), 0);
}

TEST_F(WizardTest, GeneratingShowsTheLegsAndGeneratingAgainReplacesThem)
{
    Open();
    TGeneratedBet *first = Generate("10.00", "100.00");
    // The recorded messages are joined into the failure text so a refusal explains the failed
    // check.
    ASSERT_TRUE(first) << recorder.Texts().join('|').toStdString();
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    ExpectShownAsStored();
    EXPECT_TRUE(wizard->AcceptButton->isEnabled());
    EXPECT_EQ(first->Stake, 10.0);
    EXPECT_EQ(first->Payout, 100.0);
    const TMatchDisplay *d = wizard->Display;
    EXPECT_EQ(d->Value(TMatchDisplay::Stake), "10.00");
    EXPECT_EQ(d->Value(TMatchDisplay::Payout), "100.00");
    EXPECT_EQ(d->Value(TMatchDisplay::Lines), "1");
    EXPECT_EQ(d->Value(TMatchDisplay::ReceiptNo), "");
    EXPECT_EQ(d->Value(TMatchDisplay::Bets), QString::number(first->LegCount));
    // The potential win is the stake times the product of the legs' odds, formatted with two
    // decimals.
    EXPECT_EQ(d->Value(TMatchDisplay::PotentialWin), Format("%.02f", 10.0 * first->OddsProduct()));
    // the server's request: the chosen texts as they are
    EXPECT_EQ(SentValue(ProcKey::KPXGENCGB, "stake"), "10.00");
    EXPECT_EQ(SentValue(ProcKey::KPXGENCGB, "win"), "100.00");
    // The details request body carries the new CGBID and the logon region id.
    EXPECT_EQ(server->LastBody(QString::fromLatin1(ProcKey::KPXCGBDETAILS)),
              "cgbid=" + first->CgbId.toUtf8() + "&cid=" + RegionId.toUtf8());
    const QString firstId = first->CgbId;

    // again, slowly: Accept is off while the request runs
    ServerFault slow;
    // Generation is delayed 300 ms, and the probe below fires at 150 ms, in the middle of the
    // request.
    slow.kind = ServerFault::Delay;
    slow.delayMs = 300;
    server->SetFault(QString::fromLatin1(ProcKey::KPXGENCGB), slow);
    // It starts true so that, if the probe never fired, this flag fails the test together with the
    // isActive check.
    bool acceptSeenDuringRequest = true;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Both accept controls are sampled, and either being enabled counts as accept being seen.
        acceptSeenDuringRequest = wizard->AcceptButton->isEnabled() || wizard->btnAccept->isEnabled();
    });
    probe.start(150);
    Choose(wizard->cbPayouts, "50.00");
    Click(wizard->GenBetButton);
    // The probe is no longer pending, so the click kept the event loop running while it waited for
    // the delayed reply.
    EXPECT_FALSE(probe.isActive());
    EXPECT_FALSE(acceptSeenDuringRequest);
    ASSERT_TRUE(wizard->Bet);
    // Generating again replaces the bet with one under a new CGBID and the chosen payout.
    EXPECT_NE(wizard->Bet->CgbId, firstId);
    EXPECT_EQ(wizard->Bet->Payout, 50.0);
    ExpectShownAsStored();
    EXPECT_EQ(wizard->Display->Value(TMatchDisplay::Payout), "50.00");
    EXPECT_TRUE(wizard->AcceptButton->isEnabled());
}

TEST_F(WizardTest, NoCombinationShowsText66AndAcceptStaysOff)
{
    Open();
    // Every fixture's kickoff is set to 0, the same update the refused-placement test uses to make
    // a fixture count as started; the test then expects no bet, text 66, and no details request.
    QSqlQuery(server->Database()).exec(QStringLiteral("UPDATE fixtures SET kickoff = 0"));
    EXPECT_EQ(Generate("10.00", "100.00"), nullptr);
    EXPECT_EQ(recorder.Texts(), QStringList {AppTexts->GetText(66)});
    EXPECT_FALSE(wizard->AcceptButton->isEnabled());
    EXPECT_EQ(wizard->Display->RowCount(), 0);
    EXPECT_EQ(server->RequestCount(QString::fromLatin1(ProcKey::KPXCGBDETAILS)), 0);
    // The wizard stays open after the refusal.
    EXPECT_TRUE(wizard->isVisible());
}

// A failed exchange or an unreadable reply during generation: the wizard stays open,
// says that no bet was generated, and the next try works.
TEST_F(WizardTest, AFailedGenerationKeepsTheWizardOpenForAnotherTry)
{
    // Three faults break the generation reply (HTTP 503, an unreadable body, the CGBID key
    // removed) and two break the details reply (a dropped connection, the FIX_2_Odds key removed).
    ServerFault http, malformed, drop, noOdds, noCount;
    http.kind = ServerFault::HttpError;
    http.httpStatus = 503;
    malformed.kind = ServerFault::Malformed;
    drop.kind = ServerFault::Drop;
    noOdds.kind = ServerFault::RemoveKeys;
    noOdds.removeKeys = QStringList {"FIX_2_Odds"};
    noCount.kind = ServerFault::RemoveKeys;
    noCount.removeKeys = QStringList {"CGBID"};
    const struct
    {
        const char *name;
        const char *proc;
        ServerFault fault;
    } cases[] = {
        {"generation HTTP error", ProcKey::KPXGENCGB, http},
        {"generation reply not a reply", ProcKey::KPXGENCGB, malformed},
        {"generation reply without CGBID", ProcKey::KPXGENCGB, noCount},
        {"details connection dropped", ProcKey::KPXCGBDETAILS, drop},
        {"details without a price", ProcKey::KPXCGBDETAILS, noOdds},
    };
    Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // a bet shown before: a failure leaves nothing that could be accepted
        server->ClearFaults();
        ASSERT_TRUE(Generate("10.00", "100.00"));
        recorder.Clear();
        server->SetFault(QString::fromLatin1(c.proc), c.fault);
        Click(wizard->GenBetButton);
        const QString shown = recorder.Texts().join('|');
        EXPECT_TRUE(shown.contains("No bet was generated")) << shown.toStdString();
        EXPECT_FALSE(wizard->Bet);
        EXPECT_EQ(wizard->Display->RowCount(), 0);
        EXPECT_FALSE(wizard->AcceptButton->isEnabled());
        EXPECT_TRUE(wizard->isVisible());
        // Generate stays enabled after a failure so the user can retry.
        EXPECT_TRUE(wizard->GenBetButton->isEnabled());
    }
    server->ClearFaults();
    recorder.Clear();
    Click(wizard->GenBetButton);
    EXPECT_TRUE(wizard->Bet);
    EXPECT_TRUE(wizard->AcceptButton->isEnabled());
    // Generating, even repeatedly and with failures, stores no bet on the server.
    EXPECT_EQ(BettingStore(server->Store()).StoredBetCount(), 0);
}

TEST_F(WizardTest, ElevenLegsScrollAndThirteenAreRefusedWhole)
{
    // Setting both limits to 11 makes the server build exactly eleven legs.
    server->Store().SetMeta(QStringLiteral("CGB_MIN_LEGS"), QStringLiteral("11"));
    server->Store().SetMeta(QStringLiteral("CGB_MAX_LEGS"), QStringLiteral("11"));
    Open();
    ASSERT_TRUE(Generate("2.00", "5000.00"));
    ASSERT_EQ(wizard->Bet->LegCount, 11);
    ExpectShownAsStored();
    // The short waits let the layout settle before the scroll bar's range and position are read.
    QTest::qWait(50);
    QScrollBar *bar = wizard->sbMatches->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "eleven rows do not fit: the box scrolls";
    // Row 10 is the last of eleven rows; bringing it into view must move the bar off zero.
    wizard->sbMatches->ensureWidgetVisible(wizard->Display->Row(10));
    QTest::qWait(20);
    EXPECT_GT(bar->value(), 0);

    // With thirteen legs required, generation is refused with a message naming thirteen
    // selections, and the eleven-leg bet already shown is cleared.
    server->Store().SetMeta(QStringLiteral("CGB_MIN_LEGS"), QStringLiteral("13"));
    server->Store().SetMeta(QStringLiteral("CGB_MAX_LEGS"), QStringLiteral("13"));
    recorder.Clear();
    Click(wizard->GenBetButton);
    const QString shown = recorder.Texts().join('|');
    EXPECT_TRUE(shown.contains("13 selections")) << shown.toStdString();
    EXPECT_FALSE(wizard->Bet);
    EXPECT_EQ(wizard->Display->RowCount(), 0);
    EXPECT_FALSE(wizard->AcceptButton->isEnabled());
}

TEST_F(WizardTest, WithTheServerStoppedTheWizardSaysSoAndGeneratesNothing)
{
    // The server is gone before the wizard is created, so loading its lists fails.
    server.reset(); // nothing listens on the port any more
    wizard = std::make_unique<TF_RuzIdaBet>(&owner);
    wizard->show();
    // Waits for any message, since loading fails without the lists ever filling.
    EXPECT_TRUE(WaitFor([&] { return !recorder.Texts().isEmpty(); }));
    const QString shown = recorder.Texts().join('|');
    EXPECT_TRUE(shown.contains("could not be loaded")) << shown.toStdString();
    // Only the prompt entry remains in each list, so Generate cannot be enabled.
    EXPECT_EQ(wizard->cbStakes->count(), 1);
    EXPECT_EQ(wizard->cbPayouts->count(), 1);
    EXPECT_FALSE(wizard->GenBetButton->isEnabled());
    EXPECT_TRUE(wizard->isVisible());
}

TEST_F(WizardTest, ARefusedPlacementIsToldAndPrintsNothing)
{
    Open();
    ASSERT_TRUE(Generate("10.00", "100.00"));
    // the first fixture started in the meantime
    const int outcome = wizard->Bet->Legs[0].ObjectId;
    // The fixture behind the first leg is found through its outcome in the match market.
    const int fixture
        = BettingStore(server->Store()).FindOutcomes(outcome, {Market::Match})[0].fixtureId;
    QSqlQuery q(server->Database());
    q.prepare(QStringLiteral("UPDATE fixtures SET kickoff = 0 WHERE fixture_id = ?"));
    q.addBindValue(fixture);
    ASSERT_TRUE(q.exec());
    const QString before = Printer()->LastDocumentPath();
    recorder.Clear();
    Click(wizard->AcceptButton);
    // The wizard closes even though the placement is refused.
    EXPECT_FALSE(wizard->isVisible());
    const QString shown = recorder.Texts().join('|');
    EXPECT_TRUE(shown.contains("Bet not placed") && shown.contains("started")) << shown.toStdString();
    EXPECT_EQ(BettingStore(server->Store()).StoredBetCount(), 0);
    // An unchanged last document path means nothing was printed.
    EXPECT_EQ(Printer()->LastDocumentPath(), before);
}

// Accept: placed and confirmed with the server's figures, printed on the sheet printer.
TEST_F(WizardTest, AnAcceptedBetIsPlacedConfirmedAndPrintedOnASheet)
{
    // False here, unlike the setup's true; this test expects the receipt to be printed on the
    // sheet printer.
    ChooseReceiptPrinter(TermRegistry, false);
    // A 5% tax on a 20.00 stake gives 100 cents of tax and a net stake of 19.00.
    BettingStore(server->Store()).SetTaxRate(0.05);
    Open();
    ASSERT_TRUE(Generate("20.00", "200.00"));
    // A copy of the generated bet taken before Accept, so later checks do not depend on what
    // Accept does to wizard->Bet.
    const TGeneratedBet legs = *wizard->Bet;
    // The handler is registered before the click because the receipt-type dialog opens during
    // Accept; it chooses the print item and confirms.
    OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *d) {
        d->SetItemIndex(TF_SelectReceiptType::PrintItem);
        ClickThroughWindow(d->btnOk);
    });
    const QString before = Printer()->LastDocumentPath();
    Click(wizard->AcceptButton);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    EXPECT_FALSE(wizard->isVisible());

    BettingStore store(server->Store());
    ASSERT_EQ(store.PlacedBetCount(), 1);
    const auto bet = store.FindBet(wizard->BetId);
    ASSERT_TRUE(bet);
    EXPECT_EQ(bet->totalCents, 2000);
    EXPECT_EQ(bet->taxCents, 100);
    EXPECT_EQ(wizard->ReceiptText, bet->receipt);
    // Tax 1.00, total 20.00 and net 19.00 are the cents stored on the server expressed as
    // currency.
    EXPECT_DOUBLE_EQ(wizard->Tax, 1.0);
    EXPECT_DOUBLE_EQ(wizard->TotalStake, 20.0);
    EXPECT_DOUBLE_EQ(wizard->NetStake, 19.0);
    // 200 x 19 / 20
    EXPECT_DOUBLE_EQ(wizard->PotentialPayout(), 190.0);

    const QString file = Printer()->LastDocumentPath();
    ASSERT_NE(file, before);
    // The printed document's lines are read back from the file so each figure can be matched line
    // by line.
    const QStringList lines = TextLines(PdfText(file));
    const QString all = lines.join('\n');
    // The amounts are matched as EUR with two decimals, each anchored at the end of its line.
    for (const QString &pattern :
         {QStringLiteral("Bet Wizard Receipt"),
          QStringLiteral("Receipt No\\.\\s+%1$").arg(bet->receipt),
          QStringLiteral("^\\s*Bets\\s+%1$").arg(legs.LegCount),
          QStringLiteral("Potential Win\\s+EUR\\s+190\\.00$"), QStringLiteral("Stake\\s+EUR\\s+19\\.00$"),
          QStringLiteral("Tax\\s+EUR\\s+1\\.00$"), QStringLiteral("Total\\s+EUR\\s+20\\.00$")})
        EXPECT_GE(FindLine(lines, pattern), 0) << pattern.toStdString() << "\n" << all.toStdString();
    const auto stored = store.BetLegs(bet->id);
    ASSERT_EQ(stored.size(), legs.LegCount);
    // Each leg's line must start with its number and end with its event and the odds text the
    // server stored; the event is regex-escaped because event names are matched literally.
    for (int i = 0; i < legs.LegCount; ++i)
        EXPECT_GE(FindLine(lines, QStringLiteral("^\\s*%1\\s+.*%2\\s+%3$")
                                      .arg(i + 1)
                                      .arg(QRegularExpression::escape(legs.Legs[i].Event))
                                      .arg(QRegularExpression::escape(stored[i].oddsText))),
                  0)
            << i << "\n"
            << all.toStdString();
}

} // namespace
