// A generated bet from the operator's side: the main window against the reference server,
// log on, Bet Wizard, stake 10 and payout 100, Generate, Accept, Print Receipt; then what
// the server stored and what the till roll says.
#include "Barcodes.h"
#include "ModalHelpers.h"
#include "ShellHelpers.h"
#include "TestEnv.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/RegistrySettings.h"
#include "controls/TerminalButton.h"
#include "gui/BetTestSupport.h"
#include "markets/RuzIdaBet.h"
#include "money/SelectReceiptType.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "server/BetWizard.h"
#include "server/BettingStore.h"
#include "server/StakoraServer.h"
#include "shell/PellamarMain.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets a fresh TestEnv and a started server from SetUp; the main window exists only
// after LogOn, and a test may call LogOn again after resetting it.
class WizardEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        env->InstallPictures();
        // With no simulated printers and no printer index, the receipt printer is picked only by
        // ChooseReceiptPrinter in LogOn.
        Printer()->SetSimulatedPrinters({});
        Printer()->SetPrinterIndex(-1);
        // A failed ASSERT in SetUp ends the test before its body runs, so the body can take the
        // server as started.
        ASSERT_TRUE(env->StartServer(server));
    }

    void TearDown() override
    {
        // The order is the reverse of creation: the window before the server it logged on to, and
        // the server before the environment it was started from.
        window.reset();
        server.reset();
        Printer()->SetPrinterIndex(-1);
        env.reset();
    }

    void LogOn()
    {
        window = std::make_unique<TF_PellamarMain>();
        // The global must point at this window before anything shown or clicked looks up the main
        // window through it.
        F_PellamarMain = window.get();
        ChooseReceiptPrinter(TermRegistry, true);
        window->show();
        LogOnThroughWindow(*window);
        ASSERT_TRUE(window->LoggedIn);
        // Messages raised while logging on are dropped so that the check after placing the bet
        // sees only the bet's own messages.
        recorder.Clear();
    }

    static void Choose(QComboBox *list, const QString &text)
    {
        // Focus sends the Down key presses to this list. The loop stops after count presses, so a
        // missing text leaves the list on its last entry with no failure here. For example, with
        // "5.00", "10.00", "20.00" and the first entry current, one press reaches "10.00".
        list->setFocus();
        // as the operator picks it: the list's entries one by one until the text shows
        for (int i = 0; i < list->count() && list->currentText() != text; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }

    // Bet Wizard, stake and payout, Generate (generations times), Accept, Print Receipt.
    // The wizard's generated bet ids, in order.
    QStringList PlaceGeneratedBet(int generations)
    {
        QStringList ids;
        // The action runs only once a wizard exists whose payout list holds more than one entry.
        WhenReady<TF_RuzIdaBet>(
            [](TF_RuzIdaBet *w) { return w->cbPayouts->count() > 1; },
            [&](TF_RuzIdaBet *w) {
                Choose(w->cbStakes, QStringLiteral("10.00"));
                Choose(w->cbPayouts, QStringLiteral("100.00"));
                for (int i = 0; i < generations; ++i) {
                    ClickThroughWindow(w->GenBetButton->CaptionLabel());
                    // A generation that yields no bet adds no id, and the test's size check of 2
                    // then fails.
                    if (w->Bet)
                        ids << w->Bet->CgbId;
                }
                // Cancelling still closes the wizard, so the blocking click below returns.
                if (!w->AcceptButton->isEnabled()) {
                    w->btnCancelClick();
                    return;
                }
                // The answer is registered before Accept is clicked, so the receipt-type dialog
                // that Accept opens is answered with Print.
                OnDialog<TF_SelectReceiptType>([](TF_SelectReceiptType *d) {
                    d->SetItemIndex(TF_SelectReceiptType::PrintItem);
                    ClickThroughWindow(d->btnOk);
                });
                ClickThroughWindow(w->AcceptButton->CaptionLabel());
            });
        // a wizard that never became ready gives the test back
        QTimer guard;
        // After 60 s, a wizard that is still open is failed and cancelled, so the click on the
        // next line can return.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (F_RuzIdaBet) {
                ADD_FAILURE() << "the wizard's lists never came";
                F_RuzIdaBet->btnCancelClick();
            }
        });
        guard.start(60000);
        ClickThroughWindow(window->tbRuzIda->CaptionLabel());
        // The wizard global being null means the wizard has closed by the time the click returns.
        EXPECT_EQ(F_RuzIdaBet, nullptr) << "the wizard closed";
        return ids;
    }

    // A fresh BettingStore view over the server's store is made on each call.
    BettingStore Store() const { return BettingStore(server->Store()); }

    Messages::Recorder recorder;
    Dialogs::Answers answers;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StakoraServer> server;
    std::unique_ptr<TF_PellamarMain> window;
};

// Stake 10, payout 100: the till roll's legs and figures are the server's stored bet, to
// the cent; with a 5 % tax the stake is 9.50 after tax and the payout 100 x 9.50 / 10.
TEST_F(WizardEndToEnd, GenerateTwiceAcceptPrintTheTillRoll)
{
    // taxCents is the tax expected on a 1000-cent stake. For 5 %, 1000 × 0.05 gives 50, leaving
    // 9.50 to stake and 100 × 9.50 / 10 = 95.00 to win.
    const struct
    {
        const char *name;
        double taxRate;
        qint64 taxCents;
        QStringList figures;
    } cases[] = {
        {"no tax",
         0.0,
         0,
         {"^Potential Win\\s+EUR 100\\.00$", "^Stake\\s+EUR 10\\.00$"}},
        {"5 % tax",
         0.05,
         50,
         {"^Potential Win\\s+EUR 95\\.00$", "^Tax\\s+EUR 0\\.50$", "^Total\\s+EUR 10\\.00$",
          "^Stake\\s+EUR 9\\.50$"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The second case drops the previous case's window and messages before logging on again.
        if (window) {
            window.reset();
            recorder.Clear();
        }
        Store().SetTaxRate(c.taxRate);
        LogOn();
        // The server persists across cases, so counts and the last printed file are taken as
        // baselines.
        const int placedBefore = Store().PlacedBetCount();
        const QString before = Printer()->LastDocumentPath();
        const QStringList ids = PlaceGeneratedBet(2);
        EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
        ASSERT_EQ(ids.size(), 2);
        EXPECT_NE(ids[0], ids[1]) << "generating again asks for a new bet";

        // Two generations, but only the accepted bet is placed, so exactly one more placed bet.
        ASSERT_EQ(Store().PlacedBetCount(), placedBefore + 1);
        const auto generated = BetWizard::Find(server->Store(), ids[1].toInt());
        ASSERT_TRUE(generated);
        ASSERT_GT(generated->betId, 0) << "the second generated bet was placed";
        // The first generated bet was replaced before acceptance, so it is never linked to a
        // placed bet.
        EXPECT_EQ(BetWizard::Find(server->Store(), ids[0].toInt())->betId, 0);
        const auto bet = Store().FindBet(generated->betId);
        ASSERT_TRUE(bet);
        EXPECT_TRUE(bet->confirmed);
        // The total is the full stake of 10.00 in both cases; the tax is taken out of it.
        EXPECT_EQ(bet->totalCents, 1000);
        EXPECT_EQ(bet->taxCents, c.taxCents);
        const auto legs = Store().BetLegs(bet->id);
        ASSERT_EQ(legs.size(), generated->legs.size());

        const QString file = Printer()->LastDocumentPath();
        // A new document path shows that this bet printed a receipt.
        ASSERT_NE(file, before);
        const QStringList lines = TextLines(PdfText(file));
        const QString all = lines.join('\n');
        EXPECT_GE(FindLine(lines, QStringLiteral("^Receipt No\\.\\s+%1$").arg(bet->receipt)), 0)
            << all.toStdString();
        EXPECT_GE(FindLine(lines, QStringLiteral("^Bets\\s+%1$").arg(legs.size())), 0)
            << all.toStdString();
        // the receipt number scans from the paper
        EXPECT_EQ(BarcodesInPdf(file), QStringList {bet->receipt});
        for (const QString &figure : c.figures)
            EXPECT_GE(FindLine(lines, figure), 0) << figure.toStdString() << "\n" << all.toStdString();
        // The stored legs are matched index by index against the generated legs, so their order
        // must agree.
        for (int i = 0; i < legs.size(); ++i) {
            const auto fixture = Store().FindFixture(legs[i].eventId);
            ASSERT_TRUE(fixture);
            EXPECT_EQ(legs[i].outcomeId, generated->legs[i].outcomeId);
            EXPECT_EQ(legs[i].oddsText, generated->legs[i].oddsText);
            // the match, and its mark and price beside it or, when the paper is too narrow
            // for both, on the line below
            const QString match = QStringLiteral("^%1\\s+%2")
                                      .arg(i + 1)
                                      .arg(QRegularExpression::escape(fixture->home + " - "
                                                                      + fixture->away));
            const QString details = QStringLiteral("%1\\s+%2$")
                                        .arg(generated->legs[i].mark,
                                             QRegularExpression::escape(legs[i].oddsText));
            // For leg 1 this becomes "^1\s+Home - Away(\s+<mark>\s+<odds>$|$)", which accepts the
            // details on the match's line or nothing after the match.
            const int at = FindLine(lines, match + "(\\s+" + details + "|$)");
            ASSERT_GE(at, 0) << match.toStdString() << "\n" << all.toStdString();
            if (!QRegularExpression(details).match(lines[at]).hasMatch()) {
                // value() returns an empty string past the last line, so a missing next line fails
                // the match instead of reading out of range.
                EXPECT_TRUE(QRegularExpression("^\\s+" + details).match(lines.value(at + 1)).hasMatch())
                    << lines.value(at + 1).toStdString();
            }
        }
    }
}

} // namespace
