// The journal's screens and uses: the receipt printed again after the printer failed, the
// day's list with totals, filter and CSV, and a placed coupon refilled on the betting screen.
#include "JournalTestSupport.h"
#include "ModalHelpers.h"
#include "ShellHelpers.h"
#include "betting/CouponReuse.h"
#include "betting/SelectFixtures.h"
#include "controls/ScrollPanels.h"
#include "journal/JournalScreen.h"
#include "money/EnterDeposit.h"
#include "money/PayoutWin.h"
#include "money/SelectReceiptType.h"
#include "reports/GetACReport.h"
#include "server/MoneyStore.h"
#include "platform/Dialogs.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

namespace {

// JournalFixture under its own name for these tests; all the setup comes from JournalFixture.
class JournalGuiTest : public JournalFixture
{
};

// Collects, in order, the pictures a kept layout draws, meaning the ops that carry an image and no
// text.
QList<QImage> Images(const QList<TCanvas::Op> &ops)
{
    QList<QImage> out;
    for (const TCanvas::Op &op : ops)
        if (op.text.isEmpty() && !op.image.isNull())
            out << op.image;
    return out;
}

// The bet was placed but the printer failed: the reprint gives the receipt, marked COPY,
// with the same receipt number and pictures (logo, barcode), on either kind of printer.
TEST_F(JournalGuiTest, ReprintAfterFailedPrintIsACopyOfTheSameReceipt)
{
    // Runs the same steps twice, once for each kind of printer.
    for (const bool tillRoll : {true, false}) {
        SCOPED_TRACE(tillRoll ? "till roll" : "sheet");
        // Each round places a new copy of the fixture's coupon.
        TCouponRecord copy = *coupon;
        TBetPlacement placement(&owner, copy);
        ASSERT_EQ(PlaceBet(placement, 10.0), 0);
        const QString receipt = QString::number(placement.ReceiptNumber);

        ChooseReceiptPrinter(TermRegistry, tillRoll, 999); // no such printer
        // Printing the receipt throws, because the chosen printer does not exist.
        EXPECT_THROW(placement.PrintBetReceipt(), std::exception);
        // The last "receipt" entry in the journal still records the bet: not printed, its receipt
        // number, and in Detail the name of a receipt file that exists in the receipt folder.
        const TJournalEntry kept = journal->Last(QStringLiteral("receipt"));
        ASSERT_TRUE(kept.IsValid());
        EXPECT_EQ(kept.Outcome, "not printed");
        EXPECT_EQ(kept.Receipt, receipt);
        EXPECT_TRUE(QFile::exists(journal->ReceiptFolder() + "/" + kept.Detail)) << kept.Detail.toStdString();

        ChooseReceiptPrinter(TermRegistry, tillRoll);
        const QString before = Printer()->LastDocumentPath();
        // The reprint must write a new document.
        ASSERT_NO_THROW(ReprintLastReceipt());
        const QString file = Printer()->LastDocumentPath();
        ASSERT_NE(file, before);
        const QStringList lines = TextLines(PdfText(file));
        const QString text = lines.join('\n');
        // The mark "*** COPY ***" appears exactly twice on the reprint.
        EXPECT_EQ(text.count("*** COPY ***"), 2) << text.toStdString();
        // The receipt number appears as a whole word on some line.
        EXPECT_GE(FindLine(lines, QStringLiteral("\\b%1\\b").arg(receipt)), 0) << text.toStdString();

        const TJournalEntry reprint = journal->Last(QStringLiteral("reprint"));
        ASSERT_TRUE(reprint.IsValid());
        // The reprint's Exchange holds the id of the kept entry.
        EXPECT_EQ(reprint.Exchange, kept.Id);
        EXPECT_EQ(reprint.Receipt, receipt);
        EXPECT_EQ(reprint.Outcome, "printed");
        // Each entry keeps both layouts, and the ops for the printer in use are the ones compared.
        const TKeptLayouts original = LoadLayouts(kept.Blob);
        const TKeptLayouts again = LoadLayouts(reprint.Blob);
        const auto &originalOps = tillRoll ? original.TillRoll : original.Sheet;
        const auto &againOps = tillRoll ? again.TillRoll : again.Sheet;
        // The reprint draws the same pictures, in the same order, as the original.
        EXPECT_EQ(Images(againOps), Images(originalOps));
        // the barcode of the receipt number, and the logo on a sheet
        EXPECT_EQ(Images(originalOps).size(), tillRoll ? 1 : 2);
    }
}

TEST_F(JournalGuiTest, ScreenListsTheDayTotalsFiltersAndExports)
{
    TCouponRecord first = *coupon;
    TBetPlacement placed(&owner, first);
    ASSERT_EQ(PlaceBet(placed, 10.0), 0);
    TCouponRecord second = *coupon;
    TBetPlacement also(&owner, second);
    ASSERT_EQ(PlaceBet(also, 2.5), 0);
    TCouponRecord third = *coupon;
    // An unknown competitor id makes the server refuse this third bet, and PlaceBet then returns a
    // negative value.
    third.Entries[0].Selections[0].CompetitorId = 987654321;
    TBetPlacement refused(&owner, third);
    ASSERT_LT(PlaceBet(refused, 7.0), 0);

    TF_Journal screen(nullptr, journal);
    screen.show();
    // Five rows for the day, with the refused bet in the last row.
    ASSERT_EQ(screen.sgJournal->rowCount(), 5);
    EXPECT_EQ(screen.sgJournal->item(4, 3)->text(), "refused");
    // Column 6 holds the amount with two decimals.
    EXPECT_EQ(screen.sgJournal->item(4, 6)->text(), "7.00");
    // confirmed bets only: 10.00 + 2.50
    EXPECT_TRUE(screen.memTotals->toPlainText().contains("bet: 2, 12.50"))
        << screen.memTotals->toPlainText().toStdString();

    // Typing a receipt number narrows the rows to that receipt.
    QTest::keyClicks(screen.edReceiptNo, QString::number(placed.ReceiptNumber));
    ASSERT_EQ(screen.sgJournal->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(screen.sgJournal->item(r, 4)->text(), QString::number(placed.ReceiptNumber));
    EXPECT_TRUE(screen.memTotals->toPlainText().contains("bet: 2, 12.50")); // the whole day

    if (!qEnvironmentVariableIsEmpty("STAKORA_SHOTS"))
        screen.grab().save(qEnvironmentVariable("STAKORA_SHOTS") + "/journal-day.png");
    // Export writes a CSV file and returns its path.
    const QString file = screen.btnExportClick();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << file.toStdString();
    // Rows end in CR LF, and SkipEmptyParts drops the empty part after the last one.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // A heading line plus the five rows.
    ASSERT_EQ(lines.size(), 6);
    // The first data row is the first bet, with its receipt number, bet id and the amount 10.00
    // between the commas.
    EXPECT_TRUE(lines[1].contains(",bet,KPXPLACE,placed," + QString::number(placed.ReceiptNumber)
                                  + "," + QString::number(placed.BetId) + ",10.00,EUR,demo,"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[5].contains(",refused,")) << lines[5].toStdString();
}

// With nothing lost, the journal's totals for the day and the terminal report of the same day
// give the same money: two confirmed bets (tax taken at 5%), a deposit and the winnings of
// the first bet paid, all worked out by hand.
TEST_F(JournalGuiTest, DayTotalsAgreeWithTheTerminalReportToTheCent)
{
    // Tax at 5% is taken from each stake.
    BettingStore(server->Store()).SetTaxRate(0.05);
    // The account for the number the deposit types in below, as code 353 and number 871234567.
    MoneyStore(server->Store()).OpenAccount(QStringLiteral("ann.ledger"), QStringLiteral("353871234567"),
                                            QString(), 0);
    // the three home wins at evens (2.00), so the treble pays 2 x 2 x 2 = 8 times the stake
    coupon = std::make_unique<TCouponRecord>(CouponLimitsFromTexts());
    // f is a copy: the odds set on it go into the coupon's entry, while the fixtures list keeps
    // its old values.
    for (BettingStore::Fixture f : fixtures) {
        QSqlQuery q(server->Database());
        // The same 1/1 price is written to the database, so the server prices the bet the way the
        // coupon does.
        q.prepare("UPDATE outcomes SET num = 1, den = 1 WHERE outcome_id = ?");
        q.addBindValue(f.outcomes[0].id);
        ASSERT_TRUE(q.exec());
        ASSERT_GT(q.numRowsAffected(), 0);
        f.outcomes[0].numerator = 1;
        f.outcomes[0].denominator = 1;
        ASSERT_TRUE(coupon->AddEntry(HomeWin(f)));
    }

    TCouponRecord first = *coupon;
    TBetPlacement placed(&owner, first);
    // A stake of 10.00 pays 0.50 tax, leaving 9.50 staked.
    ASSERT_EQ(PlaceBet(placed, 10.0), 0);
    TCouponRecord second = *coupon;
    TBetPlacement also(&owner, second);
    // A stake of 4.20 pays 0.21 tax, leaving 3.99 staked.
    ASSERT_EQ(PlaceBet(also, 4.2), 0);

    {
        TF_EnterDeposit deposit(nullptr);
        deposit.show();
        deposit.edIntTelCode->setText(QStringLiteral("353"));
        deposit.edMobNum->setText(QStringLiteral("871234567"));
        deposit.edAmount->setText(QStringLiteral("20.05"));
        // Answers the receipt-type dialog that the deposit opens by choosing to print.
        OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *d) {
            d->SetItemIndex(TF_SelectReceiptType::PrintItem);
            d->btnOkClick();
        });
        QTest::mouseClick(deposit.tbOk->CaptionLabel(), Qt::LeftButton);
        // A status of 0 means the deposit went through, and a receipt number was given.
        ASSERT_EQ(deposit.DepositStatus, 0);
        ASSERT_NE(deposit.ReceiptNo, 0);
    }

    // every home side wins 2-1; the first bet's winnings are paid: 9.50 after tax x 8 = 76.00
    for (const BettingStore::Fixture &f : fixtures) {
        QString why;
        ASSERT_TRUE(MoneyStore(server->Store()).SettleFixture(f.id, {1, 0}, {2, 1}, why))
            << why.toStdString();
    }
    {
        TF_PayoutWin payout(nullptr);
        payout.show();
        QTest::keyClicks(payout.edReceiptNo, QString::number(placed.ReceiptNumber));
        // Pressing Return looks up the receipt and fills in the amount to pay.
        QTest::keyClick(payout.edReceiptNo, Qt::Key_Return);
        ASSERT_EQ(payout.edAmount->text(), "76.00");
        QTest::mouseClick(payout.tbOk->CaptionLabel(), Qt::LeftButton);
        ASSERT_TRUE(payout.edReceiptNo->text().isEmpty()); // paid, cleared for the next slip
    }

    // bets 10.00 + 4.20 = 14.20 paid; tax 0.50 + 0.21 = 0.71; stakes after tax 13.49;
    // deposit 20.05; winnings paid 76.00; the day's total 14.20 + 20.05 - 76.00 = -41.75
    const QList<TKindTotal> totals = DayTotals(journal->Exchanges(QDate::currentDate()));
    QMap<QString, QPair<int, qint64>> byKind;
    for (const TKindTotal &t : totals)
        byKind[t.Kind] = {t.Count, t.Cents};
    EXPECT_EQ(byKind.size(), 3);
    EXPECT_EQ(byKind.value("bet"), qMakePair(2, qint64(1420)));
    EXPECT_EQ(byKind.value("deposit"), qMakePair(1, qint64(2005)));
    EXPECT_EQ(byKind.value("winnings payout"), qMakePair(1, qint64(7600)));

    TF_Journal screen(nullptr, journal);
    screen.show();
    const QString shown = screen.memTotals->toPlainText();
    EXPECT_TRUE(shown.contains("bet: 2, 14.20")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("deposit: 1, 20.05")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("winnings payout: 1, 76.00")) << shown.toStdString();
    // No entry has an outcome that is not known.
    EXPECT_FALSE(shown.contains("outcome not known")) << shown.toStdString();

    TF_GetACReport report(nullptr);
    // The report form is reached through its global while OK is clicked; the global is cleared
    // afterwards.
    F_GetACReport = &report;
    report.show();
    QTest::mouseClick(report.OkButton->CaptionLabel(), Qt::LeftButton);
    F_GetACReport = nullptr;
    EXPECT_EQ(report.labBetCount->text(), "2");
    EXPECT_EQ(report.labBetAmount->text(), "13.49");
    EXPECT_EQ(report.labTaxAmount->text(), "0.71");
    EXPECT_EQ(report.labDepCount->text(), "1");
    EXPECT_EQ(report.labDepAmount->text(), "20.05");
    EXPECT_EQ(report.labWinCount->text(), "1");
    // The report shows winnings paid out as a negative amount.
    EXPECT_EQ(report.labWinAmount->text(), "-76.00");
    EXPECT_EQ(report.labPayCount->text(), "0");
    EXPECT_EQ(report.labTotAmount->text(), "-41.75");

    // the same figures side by side: a bet's journal amount is what the customer paid,
    // the report splits it into stake after tax and tax
    const auto cents = [](const QString &text) { return qRound64(text.toDouble() * 100); };
    EXPECT_EQ(byKind.value("bet").first, report.labBetCount->text().toInt());
    // Stake after tax plus tax gives the bet's journal amount: 1349 + 71 = 1420.
    EXPECT_EQ(byKind.value("bet").second,
              cents(report.labBetAmount->text()) + cents(report.labTaxAmount->text()));
    EXPECT_EQ(byKind.value("deposit").first, report.labDepCount->text().toInt());
    EXPECT_EQ(byKind.value("deposit").second, cents(report.labDepAmount->text()));
    EXPECT_EQ(byKind.value("winnings payout").first, report.labWinCount->text().toInt());
    EXPECT_EQ(-byKind.value("winnings payout").second, cents(report.labWinAmount->text()));
    // 1420 + 2005 - 7600 = -4175 cents, the report's total.
    EXPECT_EQ(byKind.value("bet").second + byKind.value("deposit").second
                  - byKind.value("winnings payout").second,
              cents(report.labTotAmount->text()));
}

// The last placed coupon comes back with the selections still on offer at today's odds,
// correct-score picks included; a withdrawn fixture or outcome is named.
TEST(JournalReuse, ReuseLastCouponRefillsWhatIsStillOnOfferAtTodaysOdds)
{
    TestEnv env;
    env.InstallPictures();
    std::unique_ptr<StakoraServer> server;
    ASSERT_TRUE(env.StartServer(server));
    Messages::Recorder recorder;
    Dialogs::Answers answers;
    auto window = std::make_unique<TF_PellamarMain>();
    F_PellamarMain = window.get();
    window->show();
    LogOnThroughWindow(*window);
    ASSERT_TRUE(window->LoggedIn);
    // The journal must exist once the terminal has logged on.
    ASSERT_TRUE(TermJournal);

    QList<BettingStore::Fixture> picks;
    {
        BettingStore store(server->Store());
        // Looks for three fixtures with minAccumulator 1 in one league of betType 1.
        for (const BettingStore::League &league : store.Leagues()) {
            if (league.betType != 1)
                continue;
            for (const BettingStore::Fixture &f : store.Fixtures(league.id))
                if (f.minAccumulator == 1 && picks.size() < 3)
                    picks << f;
            if (picks.size() == 3)
                break;
            // A league that gives fewer than three clears the picks, so all three always come from
            // the same league.
            picks.clear();
        }
    }
    ASSERT_EQ(picks.size(), 3);
    // a correct-score pick and a half-time/full-time pick on two other fixtures
    BettingStore::Fixture csFixture, hfFixture;
    BettingStore::Outcome csPick, hfPick;
    {
        BettingStore store(server->Store());
        for (const BettingStore::League &league : store.Leagues()) {
            if (league.betType != 1)
                continue;
            for (const BettingStore::Fixture &f : store.Fixtures(league.id)) {
                if (f.id == picks[0].id || f.id == picks[1].id || f.id == picks[2].id)
                    continue;
                // The first other fixture with a correct-score event is taken for it; because of
                // the else, that same fixture is never also taken for half-time/full-time.
                if (csFixture.id == 0 && f.csEventId != 0)
                    csFixture = f;
                else if (hfFixture.id == 0 && f.hfEventId != 0)
                    hfFixture = f;
            }
        }
        ASSERT_NE(csFixture.id, 0);
        ASSERT_NE(hfFixture.id, 0);
        // value(0) gives a default outcome when the market has none, and the ASSERTs below stop
        // the test in that case.
        csPick = store.MarketOutcomes(Market::CorrectScore, csFixture.csEventId).value(0);
        hfPick = store.MarketOutcomes(Market::HalfFull, hfFixture.hfEventId).value(0);
        ASSERT_NE(csPick.id, 0);
        ASSERT_NE(hfPick.id, 0);
    }
    // Builds a coupon entry with one selection for a market outcome. The outcome id stands as both
    // competitor and outcome, and the odds come from its fraction. Kind 3 gets the correct-score
    // label; any other kind gets the half-time/full-time label.
    auto marketPick = [](int kind, const BettingStore::Fixture &f, const BettingStore::Outcome &o) {
        TFixtureSelections e;
        e.SetHead(uint32_t(kind), 1, uint32_t(f.id), f.home + " - " + f.away,
                  kind == 3 ? "Correct score" : "Half-time/full-time", true);
        TItemSelection s;
        s.CompetitorId = uint32_t(o.id);
        s.Outcome = uint32_t(o.id);
        s.Odds.SetDecimal(MakeOdds(o.numerator, o.denominator).value);
        s.Label = e.LeagueName;
        s.Label2 = o.name;
        e.AddSelection(s);
        return e;
    };
    // Five entries: three home wins, a correct score and a half-time/full-time pick.
    TCouponRecord coupon(CouponLimitsFromTexts());
    for (const BettingStore::Fixture &f : picks)
        ASSERT_TRUE(coupon.AddEntry(JournalFixture::HomeWin(f)));
    ASSERT_TRUE(coupon.AddEntry(marketPick(3, csFixture, csPick)));
    ASSERT_TRUE(coupon.AddEntry(marketPick(5, hfFixture, hfPick)));
    QWidget owner;
    TBetPlacement placement(&owner, coupon);
    // A stake of 6.00 must be within the limits.
    ASSERT_EQ(placement.CheckStake(6.0), TBetPlacement::LimitResult::Ok);
    ASSERT_EQ(placement.BuildAndPlace(), 0);
    // Keeps the placed coupon, with its bet id and receipt number, so it can be reused.
    KeepPlacedCoupon(coupon, placement.BetId, placement.ReceiptNumber);

    // the bookmaker withdraws the second fixture and lengthens the first one's home price
    {
        QSqlQuery q(server->Database());
        q.prepare("DELETE FROM fixtures WHERE fixture_id = ?");
        // The second pick's fixture is removed.
        q.addBindValue(picks[1].id);
        ASSERT_TRUE(q.exec());
        q.prepare("UPDATE outcomes SET num = 5, den = 1 WHERE outcome_id = ?");
        // A price of 5/1 gives decimal odds of 6.00.
        q.addBindValue(picks[0].outcomes[0].id);
        ASSERT_TRUE(q.exec());
        ASSERT_GT(q.numRowsAffected(), 0);
        // the correct-score price moves to 13/2; the half-time/full-time outcome is taken off
        q.prepare("UPDATE outcomes SET num = 13, den = 2 WHERE outcome_id = ? AND event_id = ?");
        // A price of 13/2 gives decimal odds of 7.5; exactly one row changes.
        q.addBindValue(csPick.id);
        q.addBindValue(csFixture.csEventId);
        ASSERT_TRUE(q.exec());
        ASSERT_EQ(q.numRowsAffected(), 1);
        q.prepare("DELETE FROM outcomes WHERE outcome_id = ? AND event_id = ?");
        q.addBindValue(hfPick.id);
        q.addBindValue(hfFixture.hfEventId);
        ASSERT_TRUE(q.exec());
        ASSERT_EQ(q.numRowsAffected(), 1);
    }
    // Leaves only the reuse message to be counted.
    recorder.Clear();

    auto *screen = new TF_SelectFixtures(window.get());
    F_SelectFixtures = screen;
    screen->show();
    // Waits until the leagues are loaded and the fixtures exist before reusing the coupon.
    ASSERT_TRUE(WaitFor([&] { return screen->LeagueGridFilled && screen->Fixtures; }));
    QTest::mouseClick(screen->ReuseCouponButton->CaptionLabel(), Qt::LeftButton);

    // A single message reports the whole reuse.
    ASSERT_EQ(recorder.Texts().size(), 1) << recorder.Texts().join('\n').toStdString();
    const QString message = recorder.Texts()[0];
    EXPECT_TRUE(message.contains(picks[1].Name())) << message.toStdString();
    // A price change alone is not reported: the first pick is refilled at its new odds, and the
    // correct-score pick is not named either.
    EXPECT_FALSE(message.contains(picks[0].Name())) << message.toStdString();
    EXPECT_TRUE(message.contains(hfFixture.home + " - " + hfFixture.away + ": " + hfPick.name))
        << message.toStdString();
    EXPECT_FALSE(message.contains(csPick.name)) << message.toStdString();
    // Refilled: the first and third home wins and the correct score.
    EXPECT_TRUE(message.contains("3 selection(s) refilled")) << message.toStdString();
    ASSERT_EQ(screen->Coupon->EntryCount, 3u);
    const TFixtureSelections *cs = screen->Coupon->FindEntry(uint32_t(csFixture.id));
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->BetType, 3u);
    ASSERT_EQ(cs->SelectionCount, 1u);
    EXPECT_EQ(cs->Selections[0].CompetitorId, uint32_t(csPick.id));
    EXPECT_DOUBLE_EQ(cs->Selections[0].Odds.Value, 7.5); // 13/2
    EXPECT_EQ(cs->Selections[0].Label2, csPick.name);
    // The withdrawn half-time/full-time outcome is not refilled.
    EXPECT_FALSE(screen->Coupon->FindEntry(uint32_t(hfFixture.id)));
    const TFixtureSelections *first = screen->Coupon->FindEntry(uint32_t(picks[0].id));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->Selections[0].Odds.Value, 6.0); // 5/1
    EXPECT_TRUE(screen->Coupon->FindEntry(uint32_t(picks[2].id)));
    EXPECT_FALSE(screen->Coupon->FindEntry(uint32_t(picks[1].id)));
    // The stake field is enabled for the refilled coupon.
    EXPECT_TRUE(screen->edTotalStake->isEnabled());
    EXPECT_TRUE(screen->memCoupon->toPlainText().contains(picks[2].home))
        << screen->memCoupon->toPlainText().toStdString();
    if (!qEnvironmentVariableIsEmpty("STAKORA_SHOTS"))
        screen->grab().save(qEnvironmentVariable("STAKORA_SHOTS") + "/reuse.png");

    // The screen is a child of the window, so it is deleted and its global cleared first;
    // otherwise the window would delete it as a child when reset.
    delete screen;
    F_SelectFixtures = nullptr;
    window.reset();
    F_PellamarMain = nullptr;
}

// The journal is reached from the main window's button above Settings, once logged on.
TEST(JournalWindow, JournalButtonOpensTheScreenOnceLoggedOn)
{
    TestEnv env;
    env.InstallPictures();
    std::unique_ptr<StakoraServer> server;
    ASSERT_TRUE(env.StartServer(server));
    Messages::Recorder recorder;
    auto window = std::make_unique<TF_PellamarMain>();
    F_PellamarMain = window.get();
    window->show();
    ASSERT_TRUE(window->tbJournal);
    // The button stays disabled until the terminal has logged on.
    EXPECT_FALSE(window->tbJournal->isEnabled());
    // Its bottom edge lies above the top of the Settings button.
    EXPECT_LT(window->tbJournal->geometry().bottom(), window->tbSettings->geometry().top());
    LogOnThroughWindow(*window);
    ASSERT_TRUE(window->LoggedIn);
    EXPECT_TRUE(window->tbJournal->isEnabled());
    if (!qEnvironmentVariableIsEmpty("STAKORA_SHOTS"))
        window->grab().save(qEnvironmentVariable("STAKORA_SHOTS") + "/main.png");
    QString caption;
    int rows = -1;
    // Registered before the click: when the journal dialog opens, this reads its title and row
    // count and then closes it.
    OnDialog<TF_Journal>([&](TF_Journal *d) {
        caption = d->windowTitle();
        rows = d->sgJournal->rowCount();
        if (!qEnvironmentVariableIsEmpty("STAKORA_SHOTS"))
            d->grab().save(qEnvironmentVariable("STAKORA_SHOTS") + "/journal.png");
        QTest::mouseClick(d->btnClose, Qt::LeftButton);
    });
    QTest::mouseClick(window->tbJournal->CaptionLabel(), Qt::LeftButton);
    EXPECT_EQ(caption, "Journal");
    // No bets have been placed yet, so the journal shows no rows.
    EXPECT_EQ(rows, 0);
    window.reset();
    F_PellamarMain = nullptr;
}

} // namespace
