// The money screens against a scripted server (every reply a branch needs) beside the
// reference server: winnings payout with a scanner, client account opening, deposits with
// their receipts, client payouts, and the bet receipt's barcode.
#include "Barcodes.h"
#include "betting/BetPlacement.h"
#include "betting/Coupon.h"
#include "MoneyTestSupport.h"
#include "controls/Keypad.h"
#include "controls/TerminalButton.h"
#include "money/ACPayout.h"
#include "money/EnterDeposit.h"
#include "money/OpenClientAC.h"
#include "money/PayoutWin.h"
#include "money/SelectReceiptType.h"
#include "browser/WebBrowser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Each test scripts the replies for one or more procedure keys, then drives a money dialog the way
// an operator would: typing into fields, pressing terminal buttons and answering nested dialogs
// through OnDialog handlers. It then checks what reached the server (request counts, the last
// secure post body, query items), which fields and buttons ended up enabled, and the texts the
// recorder captured. The scripted replies and the recorder come from the fixture and are shared by
// every step of a test. A reply must therefore be scripted before the press that consumes it, and
// recorder.Clear must come before the action whose messages are compared. A scripted "<drop>"
// stands for a reply that never arrives.
const QString Ok = QStringLiteral("DATA2=5001\r\nSTATUS=0\r\n");

// Prepends the accepted-call header to a reply body, so Reply("ERROR=0\r\n") yields
// "DATA2=5001\r\nSTATUS=0\r\nERROR=0\r\n".
QString Reply(const QString &lines)
{
    return Ok + lines;
}

// Clicks a terminal button through its caption label, as a real touch does. It first asserts that
// the button exists and is enabled, naming it on failure, so a press on a disabled button fails
// the test instead of being silently ignored. A failing ASSERT here returns only from Press; the
// calling test goes on.
void Press(TTerminalButton *b)
{
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b->CaptionLabel(), Qt::LeftButton);
}

// ---- winnings payout ----

class PayoutWinTest : public MoneyFixture
{
};

// A number entered as a scanner enters it triggers one lookup on Enter; the payout then clears the
// form so the same lookup cannot be paid twice.
TEST_F(PayoutWinTest, ScannedNumberIsLookedUpAtOnceAndPaidOnce)
{
    scripted.Script(ProcKey::KPXGETWIN, {Reply("ERROR=0\r\nBETID=77\r\nAMOUNT=52.50\r\n")});
    scripted.Script(ProcKey::KPXINSPAY, {Reply("ERROR=0\r\n")});
    TF_PayoutWin dialog(nullptr);
    dialog.show();
    // nothing typed: the show's lookup sends nothing
    EXPECT_EQ(scripted.Count(ProcKey::KPXGETWIN), 0);
    EXPECT_FALSE(dialog.tbOk->isEnabled());

    // a keyboard-wedge scanner: the digits, then Enter
    QTest::keyClicks(dialog.edReceiptNo, "30012345");
    // Digits alone send nothing; only the Enter that ends a wedge scan starts the lookup.
    EXPECT_EQ(scripted.Count(ProcKey::KPXGETWIN), 0);
    QTest::keyClick(dialog.edReceiptNo, Qt::Key_Return);
    ASSERT_EQ(scripted.Count(ProcKey::KPXGETWIN), 1);
    // The lookup posts the typed number as RECEIPT.
    EXPECT_EQ(LastSecurePost(), "RECEIPT=30012345");
    EXPECT_EQ(dialog.edAmount->text(), "52.50");
    EXPECT_EQ(dialog.BetId, "77");
    EXPECT_TRUE(dialog.tbOk->isEnabled());
    // A payable receipt shows its amount with no message.
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();

    Press(dialog.tbOk);
    ASSERT_EQ(scripted.Count(ProcKey::KPXINSPAY), 1);
    // The payout posts the same number, now as RECEIPTID.
    EXPECT_EQ(LastSecurePost(), "RECEIPTID=30012345");
    EXPECT_EQ(recorder.Texts(), QStringList {Text(217)});
    // After a recorded payout the number and amount are cleared and Ok is disabled, so the receipt
    // must be looked up again before any further payout.
    EXPECT_TRUE(dialog.edReceiptNo->text().isEmpty());
    EXPECT_TRUE(dialog.edAmount->text().isEmpty());
    EXPECT_FALSE(dialog.tbOk->isEnabled());
    EXPECT_TRUE(dialog.isVisible()); // open for the next receipt
}

// Each row rescripts the lookup, clears the recorder, sets the number and presses Receipt. Ok is
// expected enabled exactly when the row expects no message, that is when the amount is shown.
TEST_F(PayoutWinTest, LookupRepliesTable)
{
    struct Case
    {
        const char *reply;
        int text; // 0: amount shown
        const char *amount;
    };
    const Case cases[] = {
        {"ERROR=0\r\nSTATUS=1\r\n", 216, ""}, // lost, unsettled or paid
        {"ERROR=0\r\nBETID=8\r\nAMOUNT=12.34\r\n", 0, "12.34"}, // no STATUS: payable
        {"ERROR=0\r\nSTATUS=3\r\nBETID=8\r\nAMOUNT=7.00\r\n", 0, "7.00"},
        {"ERROR=4\r\nERRMSG=unknown receipt\r\n", 173, ""},
        {"ERROR=abc\r\n", 173, ""}, // not a number: refused, no conversion error
        {"<drop>", 173, ""}, // no answer
    };
    TF_PayoutWin dialog(nullptr);
    dialog.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        QString reply = QString::fromLatin1(c.reply);
        // A dropped reply is scripted as it stands; every other row gets the DATA2 header put in
        // front.
        if (reply != "<drop>")
            reply = (reply.contains("STATUS=") ? QStringLiteral("DATA2=5001\r\n") : QStringLiteral("DATA2=5001\r\n")) + reply;
        scripted.Script(ProcKey::KPXGETWIN, {reply});
        recorder.Clear();
        // setText rather than typing, so the lookup comes only from the Receipt press below.
        dialog.edReceiptNo->setText("4711");
        Press(dialog.tbGetWin);
        EXPECT_EQ(dialog.edAmount->text(), QString::fromLatin1(c.amount));
        EXPECT_EQ(dialog.tbOk->isEnabled(), c.text == 0);
        EXPECT_EQ(recorder.Texts(), c.text ? QStringList {Text(c.text)} : QStringList());
    }
}

// Covers the character filter, the empty-number guard, and the rule that editing a looked-up
// number withdraws its amount.
TEST_F(PayoutWinTest, EntryRulesAndAnEditedNumberLosesItsAmount)
{
    scripted.Script(ProcKey::KPXGETWIN, {Reply("ERROR=0\r\nBETID=9\r\nAMOUNT=20.00\r\n")});
    TF_PayoutWin dialog(nullptr);
    dialog.show();
    // The letter is dropped with one beep while digits and the dot pass: "12a.3" becomes "12.3".
    QTest::keyClicks(dialog.edReceiptNo, "12a.3");
    EXPECT_EQ(dialog.edReceiptNo->text(), "12.3");
    EXPECT_EQ(recorder.BeepCount(), 1);
    dialog.edReceiptNo->clear();
    // An empty number disables Receipt; the direct call below checks that the handler itself also
    // refuses.
    EXPECT_FALSE(dialog.tbGetWin->isEnabled());
    // Receipt with an empty number does nothing
    dialog.btnGetWinClick();
    EXPECT_EQ(scripted.Count(ProcKey::KPXGETWIN), 0);

    QTest::keyClicks(dialog.edReceiptNo, "555");
    // The keypad Enter key starts the lookup just as Return does.
    QTest::keyClick(dialog.edReceiptNo, Qt::Key_Enter);
    ASSERT_TRUE(dialog.tbOk->isEnabled());
    // another number typed after the lookup: the amount shown is not its amount
    QTest::keyClick(dialog.edReceiptNo, Qt::Key_Backspace);
    EXPECT_FALSE(dialog.tbOk->isEnabled());
    EXPECT_TRUE(dialog.edAmount->text().isEmpty());
}

// A refused payout shows the server's code and text; a lost or failed one must warn the operator
// that nothing was recorded.
TEST_F(PayoutWinTest, PayoutRefusedOrLostTellsTheOperatorNotToPay)
{
    scripted.Script(ProcKey::KPXGETWIN, {Reply("ERROR=0\r\nBETID=9\r\nAMOUNT=20.00\r\n")});
    TF_PayoutWin dialog(nullptr);
    dialog.show();

    // the server's own refusal
    scripted.Script(ProcKey::KPXINSPAY,
                    {Reply("ERROR=6\r\nERRMSG=Receipt 555 was paid on 12/12/2026 at 21:14\r\n")});
    QTest::keyClicks(dialog.edReceiptNo, "555");
    QTest::keyClick(dialog.edReceiptNo, Qt::Key_Return);
    // Cleared after the lookup so that only the payout's message is compared.
    recorder.Clear();
    Press(dialog.tbOk);
    // A server refusal is shown as its ERROR code, a colon and ERRMSG.
    EXPECT_EQ(recorder.Texts(), QStringList {"6: Receipt 555 was paid on 12/12/2026 at 21:14"});
    // The number stays for the operator to read, but Ok is off until a new lookup.
    EXPECT_EQ(dialog.edReceiptNo->text(), "555");
    EXPECT_FALSE(dialog.tbOk->isEnabled());

    // the reply lost after the server took the request; an HTTP failure; a server that does
    // not know the procedure
    const QStringList lost = {"<drop>", "STATUS=98\r\nSTATUSDESC=procedure not available\r\n"};
    for (const QString &reply : lost) {
        SCOPED_TRACE(reply.toStdString());
        scripted.Script(ProcKey::KPXINSPAY, {reply});
        // A new lookup first, since the failed payout left Ok disabled.
        Press(dialog.tbGetWin);
        recorder.Clear();
        Press(dialog.tbOk);
        ASSERT_EQ(recorder.Texts().size(), 1) << recorder.Texts().join('|').toStdString();
        const QString text = recorder.Texts().last();
        EXPECT_TRUE(text.contains("was not recorded")) << text.toStdString();
        EXPECT_TRUE(text.contains("Hand over no cash"));
        EXPECT_TRUE(text.contains("look the receipt up again before paying anything"));
        // With no server code, the refusal format "code: text" must not be used, which would leave
        // a bare leading colon.
        EXPECT_FALSE(text.startsWith(": "));
        EXPECT_FALSE(dialog.tbOk->isEnabled());
    }
}

// On a touch screen the field must stay free for a scan at show, and the keypad may only come up
// from the Receipt button.
TEST_F(PayoutWinTest, TouchScreenTakesAScanAndOpensTheKeypadOnlyFromReceipt)
{
    SetTouchScreen(true);
    scripted.Script(ProcKey::KPXGETWIN, {Reply("ERROR=0\r\nBETID=9\r\nAMOUNT=20.00\r\n")});
    // The dialog gets a parent widget in this test only.
    QWidget owner;
    TF_PayoutWin dialog(&owner);
    int keypads = 0;
    // a keypad at show would take the scan away from the field
    OnDialog<TF_Keypad>([&](TF_Keypad *k) {
        ++keypads;
        k->reject();
    }, 500);
    dialog.show();
    // Waits longer than the 500 given to the handler, so a keypad opened at show would have been
    // counted.
    QTest::qWait(600);
    EXPECT_EQ(keypads, 0);
    QTest::keyClicks(dialog.edReceiptNo, "900");
    QTest::keyClick(dialog.edReceiptNo, Qt::Key_Return);
    EXPECT_EQ(scripted.Count(ProcKey::KPXGETWIN), 1);
    EXPECT_EQ(dialog.edAmount->text(), "20.00");

    // Receipt opens the keypad; its number is looked up
    OnDialog<TF_Keypad>([&](TF_Keypad *k) {
        ++keypads;
        // Digits 4 and 2 followed by OK make the keypad return "42", which is written into the
        // field and looked up.
        QTest::mouseClick(k->DigitKeys[4], Qt::LeftButton);
        QTest::mouseClick(k->DigitKeys[2], Qt::LeftButton);
        QTest::mouseClick(k->btnOk, Qt::LeftButton);
    });
    Press(dialog.tbGetWin);
    EXPECT_EQ(keypads, 1);
    EXPECT_EQ(LastSecurePost(), "RECEIPT=42");
    EXPECT_EQ(dialog.edReceiptNo->text(), "42");
    // The keypad built here is kept in the global F_Keypad; deleting and nulling it keeps it out
    // of the tests that follow.
    delete F_Keypad;
    F_Keypad = nullptr;
}

// ---- account opening ----

class OpenClientACTest : public MoneyFixture
{
};

// Ok depends on a usable mobile number, or on an e-mail address that fills in a user name of
// acceptable length.
TEST_F(OpenClientACTest, OkFollowsTheIdentificationTyped)
{
    TF_OpenClientAC dialog(nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.tbOk->isEnabled());
    // The country code starts as the terminal's own TermTelCode.
    EXPECT_EQ(dialog.edIntTelCode->text(), TermTelCode);
    EXPECT_GT(dialog.cbTeleCodes->count(), 0);

    // Non-digits are dropped: "8a71-2" keeps "8712", and four digits are not yet enough.
    QTest::keyClicks(dialog.edMobNum, "8a71-2");
    EXPECT_EQ(dialog.edMobNum->text(), "8712"); // digits only
    EXPECT_FALSE(dialog.tbOk->isEnabled());
    // A fifth digit sets MobileOk and enables Ok.
    QTest::keyClicks(dialog.edMobNum, "3");
    EXPECT_TRUE(dialog.MobileOk);
    EXPECT_TRUE(dialog.tbOk->isEnabled());
    dialog.edMobNum->clear();
    EXPECT_FALSE(dialog.tbOk->isEnabled());

    // an address typed with no mobile number names the user
    struct Case
    {
        const char *email, *user;
        bool ok;
    };
    // The user name is the part of the address before '@', cut to 19 characters as the third row
    // shows. A two-letter name is filled in but leaves Ok disabled.
    const Case cases[] = {
        {"marlowe@example.ie", "marlowe", true},
        {"ab@x.ie", "ab", false},
        {"abcdefghijklmnopqrstuvwxyz@x.ie", "abcdefghijklmnopqrs", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        // Cleared first so that the address alone supplies the name.
        dialog.edUserName->clear();
        dialog.edEmail->setText(QString::fromLatin1(c.email));
        EXPECT_EQ(dialog.edUserName->text(), QString::fromLatin1(c.user));
        EXPECT_EQ(dialog.tbOk->isEnabled(), c.ok);
    }
}

// Every refusal code maps to its own text, and the request carries the typed values
// percent-encoded, one value per field.
TEST_F(OpenClientACTest, TypedValuesAreEncodedAndEveryCodeHasItsMessage)
{
    struct Case
    {
        int code;
        QString text;
    };
    // Some codes share a text (-220 and -500). An unlisted code such as -9 gets the generic
    // sentence with the code and ERRMSG.
    const Case cases[] = {
        {-3, Text(234)},   {-205, Text(237)},  {-220, Text(247)}, {-500, Text(247)},
        {-501, Text(235)}, {-7000, Text(238)}, {-7032, Text(239)},
        {-9, "The client account was not opened (code -9): name refused"},
    };
    TF_OpenClientAC dialog(nullptr);
    dialog.show();
    dialog.edIntTelCode->setText("353");
    dialog.edMobNum->setText("871234567");
    // The ampersand, equals sign, space and apostrophe test that values cannot split or corrupt
    // the query.
    dialog.edEmail->setText("ann&co=1 x@example.ie");
    dialog.edUserName->setText("Ann O'Neill");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        scripted.Script(ProcKey::KPXOPENAC,
                        {QStringLiteral("STATUS=0\r\nERRCODE=%1\r\nERRMSG=name refused\r\n").arg(c.code)});
        recorder.Clear();
        Press(dialog.tbOk);
        EXPECT_EQ(recorder.Texts(), QStringList {c.text});
        // A refusal leaves the dialog open with its fields, so the operator can correct them and
        // retry.
        EXPECT_TRUE(dialog.isVisible()); // kept for a correction
        EXPECT_EQ(dialog.edMobNum->text(), "871234567");
    }
    // one value per field on the wire, letters and digits as they are
    const ScriptedServer::Request sent = scripted.Last(ProcKey::KPXOPENAC);
    // Data2 joins the country code and the mobile number with no separator: "353" + "871234567".
    EXPECT_EQ(sent.query.queryItemValue("Data2"), "353871234567");
    EXPECT_EQ(sent.query.queryItemValue("Data3", QUrl::FullyDecoded), "Ann O'Neill");
    EXPECT_EQ(sent.query.queryItemValue("Data4", QUrl::FullyDecoded), "ann&co=1 x@example.ie");
    // No stray "co" item means the '&' in the address was escaped rather than read as a separator.
    EXPECT_FALSE(sent.query.hasQueryItem("co"));
    // DATA5 carries the link's SequenceToken.
    EXPECT_EQ(sent.query.queryItemValue("DATA5"), link->SequenceToken);
    // LastRequestData keeps the encoded form, in which even the dot in the address becomes %2E and
    // the apostrophe %27.
    EXPECT_EQ(dialog.LastRequestData,
              "Data2=353871234567&Data3=Ann%20O%27Neill&Data4=ann%26co%3D1%20x%40example%2Eie");
}

// Both a missing reply and an ERRCODE that is not a number produce the same not-opened message,
// and the dialog stays open.
TEST_F(OpenClientACTest, NoAnswerSaysTheAccountWasNotOpened)
{
    TF_OpenClientAC dialog(nullptr);
    dialog.show();
    dialog.edMobNum->setText("871234567");
    for (const QString &reply : {QStringLiteral("<drop>"), QStringLiteral("STATUS=0\r\nERRCODE=x\r\n")}) {
        scripted.Script(ProcKey::KPXOPENAC, {reply});
        recorder.Clear();
        Press(dialog.tbOk);
        ASSERT_EQ(recorder.Texts().size(), 1);
        EXPECT_TRUE(recorder.Texts()[0].startsWith("The client account was not opened: "))
            << recorder.Texts()[0].toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
}

// A successful opening shows the deposit dialog prefilled with the new number, adopts the user
// name the server returned, and closes accepted.
TEST_F(OpenClientACTest, OpenedAccountTakesItsFirstDepositAndTheServersName)
{
    scripted.Script(ProcKey::KPXOPENAC, {"STATUS=0\r\nERRCODE=0\r\nUSERNAME=marlowe2\r\n"});
    TF_OpenClientAC dialog(nullptr);
    dialog.show();
    dialog.edIntTelCode->setText("44");
    dialog.edMobNum->setText("7700900123");
    dialog.edUserName->setText("marlowe");
    QString depositCode, depositMobile;
    // Records what the deposit dialog was prefilled with, then closes it without depositing.
    OnDialog<TF_EnterDeposit>([&](TF_EnterDeposit *d) {
        depositCode = d->edIntTelCode->text();
        depositMobile = d->edMobNum->text();
        Press(d->tbClose);
    });
    Press(dialog.tbOk);
    EXPECT_EQ(recorder.Texts(), QStringList {Text(246)});
    EXPECT_EQ(depositCode, "44");
    EXPECT_EQ(depositMobile, "7700900123");
    // The server's USERNAME replaces the one typed.
    EXPECT_EQ(dialog.edUserName->text(), "marlowe2");
    EXPECT_EQ(dialog.NewMobile, "7700900123");
    EXPECT_FALSE(dialog.isVisible());
    // The dialog closes with result 1, the accepted result.
    EXPECT_EQ(dialog.result(), 1);
}

// ---- deposit ----

class DepositTest : public MoneyFixture
{
protected:
    // The receipt choice answered with print (or SMS to a number).
    static void ChooseReceipt(bool print)
    {
        // Answers the next receipt-type dialog: print selects PrintItem, otherwise SmsItem with a
        // mobile number, then confirms.
        OnDialog<TF_SelectReceiptType>([print](TF_SelectReceiptType *d) {
            if (print) {
                d->SetItemIndex(TF_SelectReceiptType::PrintItem);
            } else {
                d->SetItemIndex(TF_SelectReceiptType::SmsItem);
                d->edMobNum->setText("871234567");
            }
            d->btnOkClick();
        });
    }

    // A placement reply carrying the receipt number and the bet id. The bet id is what the
    // confirmation later sends as Data3 and the SMS receipt as bid.
    static QString Accepted(int receipt, int betId)
    {
        return QStringLiteral("DATA2=5002\r\nSTATUS=0\r\nRECEIPT=%1\r\nBETID=%2\r\n")
            .arg(receipt)
            .arg(betId);
    }
    // The confirmation reply. Its hour, minute and second fields (23, 5, 9) come out on the
    // printed receipt as 23:05:09.
    static QString Confirmed()
    {
        return QStringLiteral("STATUS=0\r\nERRCODE=0\r\nTRANSNUM=T9\r\nDATEDAY=12\r\n"
                              "DATEMONTH=12\r\nDATEYEAR=2026\r\nDATEHOUR=23\r\nDATEMIN=5\r\n"
                              "DATESEC=9\r\n");
    }
};

// Ok needs an amount plus at least one identification: a customer id, a mobile number or an e-mail
// address.
TEST_F(DepositTest, OkNeedsAnAmountAndAnIdentification)
{
    TF_EnterDeposit dialog(nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.tbOk->isEnabled());
    // "2x0.5" keeps "20.5", and the dropped letter beeps once.
    QTest::keyClicks(dialog.edAmount, "2x0.5");
    EXPECT_EQ(dialog.edAmount->text(), "20.5");
    EXPECT_EQ(recorder.BeepCount(), 1);
    EXPECT_FALSE(dialog.tbOk->isEnabled());
    // The customer id is upper-cased as it is typed.
    QTest::keyClicks(dialog.edCustID, "ab12");
    EXPECT_EQ(dialog.edCustID->text(), "AB12");
    EXPECT_TRUE(dialog.tbOk->isEnabled());
    dialog.edCustID->clear();
    // An e-mail address alone counts as identification.
    dialog.edEmail->setText("a@b.ie");
    EXPECT_TRUE(dialog.tbOk->isEnabled());
    dialog.edAmount->clear();
    EXPECT_FALSE(dialog.tbOk->isEnabled());
}

// Runs once per receipt printer layout, since the two layouts label the amount differently.
TEST_F(DepositTest, AcceptedDepositIsConfirmedAndPrintedWithItsBarcodeOnBothLayouts)
{
    for (const bool tillRoll : {true, false}) {
        SCOPED_TRACE(tillRoll);
        // The layout is chosen in the registry before the dialog is built.
        ChooseReceiptPrinter(TermRegistry, tillRoll);
        scripted.Script(ProcKey::KPXPLACE, {Accepted(40071234, 6001)});
        scripted.Script(ProcKey::KPXUBPLACE, {Confirmed()});
        TF_EnterDeposit dialog(nullptr);
        dialog.show();
        dialog.edIntTelCode->setText("353");
        dialog.edMobNum->setText("871234567");
        dialog.edEmail->setText("ann@example.ie");
        dialog.edAmount->setText("20");
        ChooseReceipt(true);
        // The previous document path is kept so that a newly printed PDF can be told apart.
        const QString before = Printer()->LastDocumentPath();
        recorder.Clear();
        Press(dialog.tbOk);
        EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
        // The placement body is newline-separated key=value lines; DACPHONE joins the country code
        // and the mobile number.
        EXPECT_EQ(LastSecurePost(), "BET_TYPE=40000\nDACMAIL=ann@example.ie\n"
                                    "DACPHONE=353871234567\nAM=20");
        const ScriptedServer::Request confirm = scripted.Last(ProcKey::KPXUBPLACE);
        // The confirmation refers to the bet id from the placement reply.
        EXPECT_EQ(confirm.query.queryItemValue("Data3"), "6001");
        EXPECT_FALSE(confirm.query.queryItemValue("DATA4").isEmpty());
        EXPECT_EQ(dialog.DepositStatus, 0);
        EXPECT_EQ(dialog.ReceiptNo, 40071234);
        // the fields are cleared for the next deposit
        EXPECT_TRUE(dialog.edMobNum->text().isEmpty());
        EXPECT_TRUE(dialog.edAmount->text().isEmpty());
        EXPECT_FALSE(dialog.tbOk->isEnabled());

        const QString file = Printer()->LastDocumentPath();
        // The deposit must have printed a new document.
        ASSERT_NE(file, before);
        const QStringList lines = TextLines(PdfText(file));
        const QString all = lines.join('\n');
        EXPECT_NE(FindLine(lines, "Deposit Receipt"), -1) << all.toStdString();
        EXPECT_NE(FindLine(lines, "Receipt No\\.\\s+40071234"), -1) << all.toStdString();
        EXPECT_NE(FindLine(lines, "Mobile Number:\\s+353-871234567"), -1) << all.toStdString();
        // The amount label depends on the layout.
        EXPECT_NE(FindLine(lines, tillRoll ? "Amount:\\s+EUR\\s+20\\.00" : "Amount Deposited\\s+EUR\\s+20\\.00"), -1) << all.toStdString();
        EXPECT_NE(FindLine(lines, "Date\\s+.*12.*2026 23:05:09"), -1) << all.toStdString();
        // The only barcode on the receipt is its receipt number.
        EXPECT_EQ(BarcodesInPdf(file), QStringList {"40071234"});
    }
}

// KPXPLACE gets two replies in order: a refusal for an unknown number, then an acceptance for the
// retry after the account is opened.
TEST_F(DepositTest, RefusedByMobileSaysSoAndOffersAnAccountThenDepositsAgain)
{
    scripted.Script(ProcKey::KPXPLACE,
                    {"DATA2=5002\r\nSTATUS=7\r\nSTATUSDESC=No account for this number\r\n",
                     Accepted(40071300, 6002)});
    scripted.Script(ProcKey::KPXUBPLACE, {Confirmed()});
    scripted.Script(ProcKey::KPXOPENAC, {"STATUS=0\r\nERRCODE=0\r\nUSERNAME=client871\r\n"});
    TF_EnterDeposit dialog(nullptr);
    dialog.show();
    dialog.edIntTelCode->setText("353");
    dialog.edMobNum->setText("871234567");
    dialog.edAmount->setText("20");
    QString prefilledMobile, prefilledAmount;
    // Records the values the account dialog was prefilled with, then presses Ok so that the
    // scripted opening succeeds.
    OnDialog<TF_OpenClientAC>([&](TF_OpenClientAC *d) {
        prefilledMobile = d->edIntTelCode->text() + "/" + d->edMobNum->text();
        prefilledAmount = d->edAmount->text();
        Press(d->tbOk);
    });
    ChooseReceipt(false);
    // a positive STATUS: the SMS went out
    scripted.Script(ProcKey::SMSRECEIPT, {"STATUS=1\r\n"});
    // Answers yes to the offer to open an account.
    recorder.SetNextAnswer(true);
    Press(dialog.tbOk);
    const QStringList texts = recorder.Texts();
    ASSERT_GE(texts.size(), 3) << texts.join('|').toStdString();
    // The messages arrive in order: the refusal, the offer, then the opening's success.
    EXPECT_EQ(texts[0], "No deposit was taken: No account for this number.");
    EXPECT_EQ(texts[1], Text(258) + ", " + Text(259));
    EXPECT_EQ(texts[2], Text(246));
    EXPECT_EQ(prefilledMobile, "353/871234567");
    EXPECT_EQ(prefilledAmount, "20");
    // the account opening did not open a deposit dialog of its own: this one deposited again
    EXPECT_EQ(scripted.Count(ProcKey::KPXPLACE), 2);
    EXPECT_EQ(scripted.Count(ProcKey::KPXUBPLACE), 1);
    EXPECT_EQ(dialog.DepositStatus, 0);
    // The SMS receipt is sent for the bet id of the second, accepted placement.
    EXPECT_EQ(scripted.Last(ProcKey::SMSRECEIPT).query.queryItemValue("bid"), "6002");
}

// Every way a deposit can fail must say what did not happen, keep the amount for a retry, show no
// receipt choice and open no account.
TEST_F(DepositTest, RefusalsAndLostRepliesSayWhatDidNotHappen)
{
    struct Case
    {
        const char *name;
        QString custId, mobile;
        QStringList place, confirm;
        bool answerNo; // an offer to open an account is made and declined
        QStringList expected; // prefixes of the texts shown
    };
    const Case cases[] = {
        {"account refused", "AB12", "", {"DATA2=5002\r\nSTATUS=7\r\nSTATUSDESC=Unknown account\r\n"}, {}, false,
         {"ERROR: Unknown account\nNo deposit was taken."}},
        {"mobile, no answer", "", "871234567", {"<drop>"}, {}, true,
         {"No deposit was taken: no answer from the server", Text(258)}},
        {"e-mail only, refused", "", "", {"DATA2=5002\r\nSTATUS=7\r\nSTATUSDESC=Unknown e-mail\r\n"}, {}, false,
         {"No deposit was taken: Unknown e-mail."}},
        {"confirmation lost", "AB12", "", {Accepted(40071400, 6003)}, {"<drop>"}, false,
         {"The deposit was not confirmed (receipt 40071400): no answer from the server"}},
        {"confirmation refused", "", "871234567", {Accepted(40071401, 6004)},
         {"STATUS=0\r\nERRCODE=-3\r\nERRMSG=already confirmed\r\n"}, false,
         {"The deposit was not confirmed (receipt 40071401): already confirmed."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted.Script(ProcKey::KPXPLACE, c.place);
        scripted.Script(ProcKey::KPXUBPLACE, c.confirm);
        TF_EnterDeposit dialog(nullptr);
        dialog.show();
        dialog.edCustID->setText(c.custId);
        dialog.edMobNum->setText(c.mobile);
        // With neither a customer id nor a mobile number, an address supplies the identification
        // so that Ok is enabled.
        if (c.custId.isEmpty() && c.mobile.isEmpty())
            dialog.edEmail->setText("ann@example.ie");
        dialog.edAmount->setText("20");
        recorder.Clear();
        if (c.answerNo)
            recorder.SetNextAnswer(false);
        // Counts any receipt-type dialog; none should appear, because a failed deposit produces no
        // receipt.
        int receiptDialogs = 0;
        OnDialog<TF_SelectReceiptType>([&](TF_SelectReceiptType *d) {
            ++receiptDialogs;
            d->reject();
        }, 300);
        Press(dialog.tbOk);
        // Waits past the handler's 300 so that a late receipt dialog would still be counted.
        QTest::qWait(350);
        const QStringList texts = recorder.Texts();
        ASSERT_EQ(texts.size(), c.expected.size()) << texts.join('|').toStdString();
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.expected[i])) << texts[i].toStdString();
        EXPECT_EQ(receiptDialogs, 0);
        // A non-zero DepositStatus marks the deposit as not completed.
        EXPECT_NE(dialog.DepositStatus, 0);
        // kept for another attempt
        EXPECT_EQ(dialog.edAmount->text(), "20");
        // Whether the offer was declined or never made, no account request is sent.
        EXPECT_EQ(scripted.Count(ProcKey::KPXOPENAC), 0);
    }
}

// ---- client payout ----

class ACPayoutTest : public MoneyFixture
{
protected:
    // Every client payout test starts with a parameters reply giving a minimum comment length of
    // 10 and a receipt code length of 6, which show() loads.
    void SetUp() override
    {
        MoneyFixture::SetUp();
        scripted.Script(ProcKey::KPXAYOUTPARAMS,
                        {"STATUS=0\r\nITEM_COUNT=2\r\nMIN_COMMENT_LEN=10\r\nRECEIPTCODE_LEN=6\r\n"});
    }

    // A lookup reply for a payout request whose REQSTATUS selects the branch, with the amount,
    // charge and net amount that fill the labels.
    static QString Request(int reqStatus)
    {
        return QStringLiteral("STATUS=0\r\nERRCODE=0\r\nREQSTATUS=%1\r\nWID=W7781\r\n"
                              "APP_AMOUNT=50.00\r\nCHARGE=1.50\r\nNETAMOUNT=48.50\r\n")
            .arg(reqStatus);
    }
};

TEST_F(ACPayoutTest, ShowLoadsTheParametersAndThePayoutPage)
{
    TF_ACPayout dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.MinCommentLen, 10);
    EXPECT_EQ(dialog.ReceiptCodeLen, 6);
    EXPECT_TRUE(dialog.edReqCode->isEnabled());
    EXPECT_FALSE(dialog.edReceiptCode->isEnabled());
    EXPECT_FALSE(dialog.memForce->isEnabled());
    // The payout page is Text(291) with the session number as Data1.
    EXPECT_EQ(dialog.CppWebBrowser1->LastUrl(),
              Text(291) + "?Data1=" + link->SessionNumber);
    EXPECT_TRUE(recorder.Texts().isEmpty());

    // Zero items, no answer, and a non-numeric minimum length all fail the same way: one
    // connection error and a disabled request field.
    for (const QString &reply : {QStringLiteral("STATUS=0\r\nITEM_COUNT=0\r\n"),
                                 QStringLiteral("<drop>"),
                                 QStringLiteral("STATUS=0\r\nITEM_COUNT=2\r\nMIN_COMMENT_LEN=x\r\n")}) {
        SCOPED_TRACE(reply.toStdString());
        scripted.Script(ProcKey::KPXAYOUTPARAMS, {reply});
        recorder.Clear();
        TF_ACPayout failed(nullptr);
        failed.show();
        ASSERT_EQ(recorder.Texts().size(), 1);
        EXPECT_TRUE(recorder.Texts()[0].startsWith("Unexpected Connection error, please contact admin!"));
        EXPECT_EQ(failed.labStatus->text(), "Unexpected Connection error");
        EXPECT_FALSE(failed.edReqCode->isEnabled());
    }
}

// The request code is letters only, upper-cased; seven letters enable the button but are refused
// before any request is sent.
TEST_F(ACPayoutTest, RequestCodeEntryAndLength)
{
    TF_ACPayout dialog(nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.tbReqCode->isEnabled());
    // "abc1defg" keeps "ABCDEFG": the digit is dropped with one beep.
    QTest::keyClicks(dialog.edReqCode, "abc1defg");
    EXPECT_EQ(dialog.edReqCode->text(), "ABCDEFG");
    EXPECT_EQ(recorder.BeepCount(), 1);
    EXPECT_TRUE(dialog.tbReqCode->isEnabled());
    recorder.Clear();
    Press(dialog.tbReqCode);
    EXPECT_EQ(recorder.Texts(), QStringList {Text(270)});
    EXPECT_EQ(scripted.Count(ProcKey::KPXREQUESTPAYOUT), 0);
}

TEST_F(ACPayoutTest, EveryRequestStatusBranch)
{
    struct Case
    {
        QString reply;
        QString text;
        bool receiptOn, forceOn;
        QString receiptCode;
        QString amount;
    };
    // Status 11 fills in the receipt code itself; 12 allows both receipt entry and a forced
    // payout; 18 allows receipt entry only. Every other status or error leaves both off and the
    // amount at "0".
    const Case cases[] = {
        {Request(11), Text(289) + Text(288), false, false, "482615", "EUR 50.00"},
        {Request(12), QString(), true, true, "", "EUR 50.00"},
        {Request(18), "Enter a valid Receipt Code to complete the transaction.", true, false, "", "EUR 50.00"},
        {Request(17), "Payout locked", false, false, "", "0"},
        {Request(20), "Payout has already been completed.", false, false, "", "0"},
        {Request(21), "Payout has already been completed.", false, false, "", "0"},
        {Request(19), "Unexpected status.", false, false, "", "0"},
        {"STATUS=0\r\nERRCODE=5\r\nERRMSG=Unknown request code\r\n", "Unknown request code", false, false, "", "0"},
        {"STATUS=0\r\nERRCODE=0\r\nREQSTATUS=open\r\n",
         "The payout request could not be read (its status is \"open\"). Nothing was paid.", false, false, "", "0"},
        {"<drop>", "The payout request was not looked up (no answer from the server", false, false, "", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        scripted.Script(ProcKey::KPXREQUESTPAYOUT, {c.reply});
        TF_ACPayout dialog(nullptr);
        dialog.show();
        // Eight letters are enough to send the lookup.
        QTest::keyClicks(dialog.edReqCode, "QWERTYUI");
        recorder.Clear();
        Press(dialog.tbReqCode);
        EXPECT_EQ(scripted.Last(ProcKey::KPXREQUESTPAYOUT).query.queryItemValue("rcode"), "QWERTYUI");
        if (c.text.isEmpty())
            EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
        else {
            ASSERT_EQ(recorder.Texts().size(), 1);
            EXPECT_TRUE(recorder.Texts()[0].startsWith(c.text)) << recorder.Texts()[0].toStdString();
        }
        EXPECT_EQ(dialog.edReceiptCode->isEnabled(), c.receiptOn);
        EXPECT_EQ(dialog.memForce->isEnabled(), c.forceOn);
        EXPECT_EQ(dialog.edReceiptCode->text(), c.receiptCode);
        // The receipt button is enabled exactly when a receipt code has been filled in.
        EXPECT_EQ(dialog.tbReceiptCode->isEnabled(), !c.receiptCode.isEmpty());
        EXPECT_EQ(dialog.labAmount->text(), c.amount);
        // The amounts are checked only for rows that accepted the request.
        if (c.amount != "0") {
            EXPECT_EQ(dialog.labCharge->text(), "EUR 1.50");
            EXPECT_EQ(dialog.labTotal->text(), "EUR 48.50");
            EXPECT_EQ(dialog.PayoutWid, "W7781");
        }
    }
}

// For status 11 the filled-in code is sent as soon as the receipt button is pressed, and success
// closes the dialog.
TEST_F(ACPayoutTest, ReceiptCodeCompletesTheStatus11PayoutAtOnce)
{
    scripted.Script(ProcKey::KPXREQUESTPAYOUT, {Request(11)});
    scripted.Script(ProcKey::KPXEFFECTPAYOUT, {"STATUS=0\r\nERRCODE=0\r\n"});
    TF_ACPayout dialog(nullptr);
    dialog.show();
    QTest::keyClicks(dialog.edReqCode, "QWERTYUI");
    Press(dialog.tbReqCode);
    // In this state the button is captioned Text(288).
    EXPECT_EQ(dialog.tbReceiptCode->getCaption(), Text(288));
    recorder.Clear();
    Press(dialog.tbReceiptCode);
    const QUrlQuery sent = scripted.Last(ProcKey::KPXEFFECTPAYOUT).query;
    EXPECT_EQ(sent.queryItemValue("rcode"), "482615");
    // An ordinary payout is sent with forc=0.
    EXPECT_EQ(sent.queryItemValue("forc"), "0");
    EXPECT_EQ(sent.queryItemValue("wid"), "W7781");
    EXPECT_TRUE(sent.hasQueryItem("comment"));
    EXPECT_EQ(recorder.Texts(), QStringList {Text(281)});
    EXPECT_FALSE(dialog.isVisible());
}

// A wrong receipt code keeps the dialog open with the error shown; a lost reply warns that no cash
// be handed over.
TEST_F(ACPayoutTest, ReceiptCodeRefusedOrLost)
{
    scripted.Script(ProcKey::KPXREQUESTPAYOUT, {Request(12)});
    TF_ACPayout dialog(nullptr);
    dialog.show();
    QTest::keyClicks(dialog.edReqCode, "QWERTYUI");
    Press(dialog.tbReqCode);
    // The receipt code keeps digits only: "12x34" becomes "1234".
    QTest::keyClicks(dialog.edReceiptCode, "12x34");
    EXPECT_EQ(dialog.edReceiptCode->text(), "1234");

    scripted.Script(ProcKey::KPXEFFECTPAYOUT, {"STATUS=0\r\nERRCODE=3\r\nERRMSG=Wrong receipt code\r\n"});
    recorder.Clear();
    Press(dialog.tbReceiptCode);
    EXPECT_EQ(recorder.Texts(), QStringList {"ERROR: Wrong receipt code"});
    // The refusal appears both as a message and in the status label.
    EXPECT_EQ(dialog.labStatus->text(), "ERROR: Wrong receipt code");
    EXPECT_TRUE(dialog.isVisible());

    scripted.Script(ProcKey::KPXEFFECTPAYOUT, {"<drop>"});
    recorder.Clear();
    Press(dialog.tbReceiptCode);
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].contains("Hand over no cash"));
    EXPECT_TRUE(recorder.Texts()[0].contains("look the request code up again before paying anything"));
    EXPECT_TRUE(dialog.isVisible());
}

// A forced payout sends forc=1 and the typed reason URL-encoded, and shows the request and reply
// in the confirmation's memo.
TEST_F(ACPayoutTest, ForcedPayoutSendsTheReasonEncoded)
{
    scripted.Script(ProcKey::KPXREQUESTPAYOUT, {Request(12)});
    scripted.Script(ProcKey::KPXEFFECTPAYOUT, {"STATUS=0\r\nERRCODE=0\r\n"});
    TF_ACPayout dialog(nullptr);
    dialog.show();
    QTest::keyClicks(dialog.edReqCode, "QWERTYUI");
    Press(dialog.tbReqCode);
    EXPECT_FALSE(dialog.tbForce->isEnabled());
    // The '&' and '=' in the reason test its encoding; the force button is enabled once a reason
    // is present.
    dialog.memForce->setPlainText("Lost phone & code=none");
    EXPECT_TRUE(dialog.tbForce->isEnabled());
    QString info;
    // The force confirmation opens with Text(356) in its memo; after Ok it holds the request sent
    // and the reply received.
    OnDialog<TF_ForcePayout>([&](TF_ForcePayout *f) {
        EXPECT_TRUE(f->memForceInfo->toPlainText().startsWith(Text(356).left(20)));
        Press(f->tbOk);
        info = f->memForceInfo->toPlainText();
    });
    recorder.Clear();
    Press(dialog.tbForce);
    EXPECT_EQ(recorder.Texts(), QStringList {Text(281)});
    const ScriptedServer::Request sent = scripted.Last(ProcKey::KPXEFFECTPAYOUT);
    EXPECT_EQ(sent.query.queryItemValue("rcode"), "6148");
    EXPECT_EQ(sent.query.queryItemValue("forc"), "1");
    EXPECT_EQ(sent.query.queryItemValue("wid"), "W7781");
    // Spaces are sent as '+', and '&' and '=' are percent-escaped, so no separate "code" item
    // appears.
    EXPECT_EQ(sent.query.queryItemValue("comment", QUrl::FullyEncoded), "Lost+phone+%26+code%3Dnone");
    EXPECT_FALSE(sent.query.hasQueryItem("code"));
    // the request and the reply are in the information memo
    EXPECT_TRUE(info.contains("forc=1&wid=W7781")) << info.toStdString();
    EXPECT_TRUE(info.contains("ERRCODE=0"));
    EXPECT_FALSE(dialog.isVisible());

    // a reason longer than 120 characters is cut
    TF_ACPayout second(nullptr);
    second.show();
    QTest::keyClicks(second.edReqCode, "QWERTYUI");
    Press(second.tbReqCode);
    second.memForce->setPlainText(QString(130, QLatin1Char('r')));
    // The reason field keeps at most 120 characters: 130 set, 120 remain.
    EXPECT_EQ(second.memForce->toPlainText().size(), 120);
}

// ---- the bet receipt ----

TEST_F(DepositTest, BetReceiptCarriesItsNumberAsABarcodeOnBothLayouts)
{
    // Prints a bet receipt on each layout and reads the barcode back from the PDF.
    for (const bool tillRoll : {true, false}) {
        SCOPED_TRACE(tillRoll);
        ChooseReceiptPrinter(TermRegistry, tillRoll);
        // A coupon with one fixture and one selection, enough for the placement to accept a stake.
        TCouponRecord coupon(CouponLimitsFromTexts());
        TFixtureSelections e;
        e.SetHead(1, 1, 101, "Ashford v Brampton", "Premier League", true);
        TItemSelection s;
        s.CompetitorId = 1001;
        s.Outcome = 4;
        s.Odds.SetDecimal(2.0);
        s.Label = "1";
        s.Label2 = "Ashford";
        e.AddSelection(s);
        ASSERT_TRUE(coupon.AddEntry(e));
        QWidget owner;
        TBetPlacement placement(&owner, coupon);
        // The stake must pass the coupon limits before a receipt is printed.
        ASSERT_EQ(placement.CheckStake(10.0), TBetPlacement::LimitResult::Ok);
        // The receipt date and number are set directly, with no placement request scripted.
        coupon.ReceiptDateText = "12/12/26 23:00:00";
        placement.ReceiptNumber = 52718001;
        placement.PrintBetReceipt();
        // The barcode encodes exactly the receipt number.
        EXPECT_EQ(BarcodesInPdf(Printer()->LastDocumentPath()), QStringList {"52718001"});
    }
}

} // namespace
