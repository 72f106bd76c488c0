/*
 * Drives the generated-bet dialog. On first show it loads stake and payout choices from the server
 * and checks the pair the user picks. It then asks the server to generate a bet, fetches the bet's
 * selections, places the bet and prints the receipt. Every server call goes through exchange,
 * which runs F_GetWebData modally and turns its status into a reason text. State passes through
 * members: StakeText and PayoutText from cbPayoutsChange feed GenerateBet, which stores Bet for
 * showBet and AcceptBet; AcceptBet fills ReceiptText, Tax and TotalStake, which the print layouts
 * read.
 */
#include "markets/RuzIdaBet.h"

#include "betting/BetPlacement.h"
#include "betting/BetRequest.h"
#include "betting/Coupon.h"
#include "config/AppTextStrings.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/TerminalButton.h"
#include "markets/MatchDisplay.h"
#include "platform/Colors.h"
#include "platform/Convert.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "printing/TermPrinter.h"
#include "serverlink/GetWebData.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>

// Set by the constructor and cleared by the destructor only while it still names that dialog, so
// the pointer to a newer dialog is not wiped.
TF_RuzIdaBet *F_RuzIdaBet = nullptr;

namespace {
// A fixed pixel layout: the top panel is 56 high and the bottom one 62, which leaves 600 - 56 - 62
// = 482 for the middle panel.
constexpr int kFormWidth = 780;
constexpr int kFormHeight = 600;
constexpr int kTopHeight = 56;
constexpr int kBottomHeight = 62;
constexpr int kButtonWidth = 125;
constexpr int kButtonHeight = 35;

QString ProcedureUrl(const char *key)
{
    // Gives an empty URL when UrlConfig is not set up.
    return UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(key)) : QString();
}

QFrame *MakePanel(QWidget *parent, const QString &name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

QString Money(double value)
{
    // Two decimals, so 12.5 becomes "12.50".
    return Format("%.02f", value);
}
} // namespace

TF_RuzIdaBet::TF_RuzIdaBet(QWidget *owner) : QDialog(owner)
{
    F_RuzIdaBet = this;
    buildForm();
}

TF_RuzIdaBet::~TF_RuzIdaBet()
{
    // FormClose is guarded by m_closed, so after done has run it does nothing here.
    FormClose();
    if (F_RuzIdaBet == this)
        F_RuzIdaBet = nullptr;
}

void TF_RuzIdaBet::buildForm()
{
    setObjectName(QStringLiteral("F_RuzIdaBet"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kFormWidth, kFormHeight);

    Panel2 = MakePanel(this, QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, kFormWidth, kTopHeight);
    labStake = new QLabel(Panel2);
    labStake->setObjectName(QStringLiteral("labStake"));
    labStake->setGeometry(14, 18, 110, 20);
    cbStakes = new QComboBox(Panel2);
    cbStakes->setObjectName(QStringLiteral("cbStakes"));
    // The tag tells cbPayoutsChange which list changed: 1 is the stake list, and any other value
    // is treated as the payout list.
    cbStakes->setProperty("tag", 1);
    cbStakes->setGeometry(126, 12, 190, 32);
    labWin = new QLabel(Panel2);
    labWin->setObjectName(QStringLiteral("labWin"));
    labWin->setGeometry(360, 18, 120, 20);
    cbPayouts = new QComboBox(Panel2);
    cbPayouts->setObjectName(QStringLiteral("cbPayouts"));
    cbPayouts->setProperty("tag", 2);
    cbPayouts->setGeometry(482, 12, 190, 32);
    for (QComboBox *list : {cbStakes, cbPayouts})
        connect(list, &QComboBox::currentIndexChanged, this, [this, list] {
            if (!m_loading)
                cbPayoutsChange(list);
        });

    Panel1 = MakePanel(this, QStringLiteral("Panel1"));
    Panel1->setGeometry(0, kTopHeight, kFormWidth, kFormHeight - kTopHeight - kBottomHeight);
    btnGenBet = new QPushButton(Panel1);
    btnGenBet->setObjectName(QStringLiteral("btnGenBet"));
    btnGenBet->setGeometry(14, 8, kButtonWidth, kButtonHeight);
    btnGenBet->setEnabled(false);
    sbMatches = new QScrollArea(Panel1);
    sbMatches->setObjectName(QStringLiteral("sbMatches"));
    // The scroll box takes the middle panel's height less 58 and resizes its widget to its own
    // width, with no horizontal scrolling.
    sbMatches->setGeometry(14, 50, kFormWidth - 28, Panel1->height() - 58);
    sbMatches->setWidgetResizable(true);
    sbMatches->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Panel3 = MakePanel(this, QStringLiteral("Panel3"));
    Panel3->setGeometry(0, kFormHeight - kBottomHeight, kFormWidth, kBottomHeight);
    btnAccept = new QPushButton(Panel3);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setGeometry((kFormWidth - kButtonWidth) / 2, 13, kButtonWidth, kButtonHeight);
    btnAccept->setEnabled(false);
    btnCancel = new QPushButton(Panel3);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(kFormWidth - kButtonWidth - 14, 13, kButtonWidth, kButtonHeight);

    SetClickHandler(btnGenBet, [this](QObject *) { btnGenBetClick(); });
    SetClickHandler(btnAccept, [this](QObject *) { btnAcceptClick(); });
    SetClickHandler(btnCancel, [this](QObject *) { btnCancelClick(); });
    // The fallback colour is used when AppTexts is not set.
    const QColor textColour = ColorFromTColor(AppTexts ? AppTexts->GetBtnTextColor() : 0xFFFFFF);
    // Each plain button is paired with a TTerminalButton on the same panel; setGenerateEnabled and
    // setAcceptEnabled switch both, so the pair stays in step.
    auto overlay = [&](QWidget *panel, QPushButton *button, int tag, bool enabled,
                       const QString &name) {
        auto *b = new TTerminalButton(this, panel, tag, enabled);
        b->setObjectName(name);
        *b << button;
        b->setTag(tag);
        b->setTxtColor(textColour);
        return b;
    };
    // Accept and generate start disabled, as their plain buttons do; cancel starts enabled.
    AcceptButton = overlay(Panel3, btnAccept, 4, false, QStringLiteral("AcceptButton"));
    CancelButton = overlay(Panel3, btnCancel, 272, true, QStringLiteral("CancelButton"));
    GenBetButton = overlay(Panel1, btnGenBet, 262, false, QStringLiteral("GenBetButton"));
}

void TF_RuzIdaBet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits centring and loading to the first show; a later show keeps the lists and the
    // bet on display.
    if (m_shown)
        return;
    m_shown = true;
    // Centres the dialog on the owner's top-level window.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    FormShow();
}

void TF_RuzIdaBet::setGenerateEnabled(bool enabled)
{
    btnGenBet->setEnabled(enabled);
    GenBetButton->setEnabled(enabled);
}

void TF_RuzIdaBet::setAcceptEnabled(bool enabled)
{
    btnAccept->setEnabled(enabled);
    AcceptButton->setEnabled(enabled);
}

bool TF_RuzIdaBet::exchange(TBaseStringList &reply, QString &why)
{
    // Runs the request the caller has set up and waits for it; the reply text is loaded even when
    // the request fails, so STATUSDESC can still be read.
    F_GetWebData->ShowModal();
    reply.SetText(F_GetWebData->GetReplyText());
    const int status = F_GetWebData->StatusCode;
    // Statuses from StatusHttpFailure up mean there is no usable reply. Below that, only StatusOk
    // and StatusNoStatus count as success; any other status uses the server's STATUSDESC as the
    // reason when it has one.
    if (status >= TF_GetWebData::StatusHttpFailure) {
        why = QStringLiteral("no answer from the server (status %1)").arg(status);
        return false;
    }
    if (status != TF_GetWebData::StatusOk && status != TF_GetWebData::StatusNoStatus) {
        const QString desc = reply.Values(QStringLiteral("STATUSDESC"));
        why = desc.isEmpty() ? QStringLiteral("the server refused the request (status %1)").arg(status)
                             : desc;
        return false;
    }
    return true;
}

void TF_RuzIdaBet::FormShow()
{
    // Both the plain buttons and their TTerminalButton partners get their captions from the text
    // table.
    setWindowTitle(Text(344));
    labStake->setText(Text(121));
    labWin->setText(Text(264));
    btnGenBet->setText(Text(262));
    btnAccept->setText(Text(4));
    btnCancel->setText(Text(3));
    GenBetButton->setCaption(Text(262));
    AcceptButton->setCaption(Text(4));
    CancelButton->setCaption(Text(3));

    // 1, 2
    StakeText.clear();
    PayoutText.clear();
    // Validity is reset, so generation stays off until both lists hold a positive choice.
    StakeValid = PayoutValid = false;
    StakeValue = PayoutValue = 0.0;
    // setWidget hands the new display to the scroll area; FormClose later takes it back with
    // takeWidget and deletes it.
    Display = new TMatchDisplay(sbMatches);
    sbMatches->setWidget(Display);

    // 3, 4
    m_loading = true;
    cbStakes->clear();
    cbPayouts->clear();
    // Each list starts with its own label text as item 0.
    cbStakes->addItem(labStake->text());
    cbPayouts->addItem(labWin->text());
    QString why;
    if (!F_GetWebData) {
        why = QStringLiteral("the server link is not ready");
    } else {
        // a GET keeps the sequencing of the request before it; the lists are asked for
        // outside the token sequence, so their reply brings no token to check
        F_GetWebData->Sequenced = false;
        F_GetWebData->SetGetRequest(ProcedureUrl(ProcKey::KPXGETCGBPARAMS), QString());
        TBaseStringList reply;
        if (exchange(reply, why)) {
            try {
                // SAMOUNT and PAMOUNT are read by index from 1 to SCOUNT and from 1 to PCOUNT; if
                // a read throws, the items added before the error stay in the lists.
                const int stakes = reply.GetIntVar(QStringLiteral("SCOUNT"));
                const int payouts = reply.GetIntVar(QStringLiteral("PCOUNT"));
                for (int n = 1; n <= stakes; ++n)
                    cbStakes->addItem(reply.GetVar(QStringLiteral("SAMOUNT"), n));
                for (int n = 1; n <= payouts; ++n)
                    cbPayouts->addItem(reply.GetVar(QStringLiteral("PAMOUNT"), n));
            } catch (const std::exception &e) {
                why = QStringLiteral("the server's reply was not understood (%1)")
                          .arg(QString::fromUtf8(e.what()));
            }
        }
    }
    // The index is reset while the handler is still muted; clearing m_loading afterwards lets only
    // the user's picks reach cbPayoutsChange.
    cbStakes->setCurrentIndex(0);
    cbPayouts->setCurrentIndex(0);
    m_loading = false;
    // The reason is shown once, after both lists are settled.
    if (!why.isEmpty())
        Messages::ShowMessage(QStringLiteral("The stakes and payouts could not be loaded: %1. "
                                             "No bet can be generated now.")
                                  .arg(why));
}

void TF_RuzIdaBet::FormClose()
{
    // Runs once, from done or from the destructor; takeWidget hands the display back, so it is
    // deleted here and not by the scroll area.
    if (m_closed)
        return;
    m_closed = true;
    if (Display && sbMatches)
        delete sbMatches->takeWidget();
    Display = nullptr;
}

void TF_RuzIdaBet::done(int result)
{
    // Frees the display before the dialog closes.
    FormClose();
    QDialog::done(result);
}

void TF_RuzIdaBet::cbPayoutsChange(QObject *sender)
{
    auto *list = qobject_cast<QComboBox *>(sender);
    if (!list)
        return;
    // A value of 0 or less, or text that does not parse to a positive number, counts as no choice.
    const double v = ParseDecimal(list->currentText());
    if (list->property("tag").toInt() == 1) {
        StakeValid = v > 0.0;
        StakeValue = StakeValid ? v : 0.0;
        StakeText = StakeValid ? list->currentText() : QString();
        if (!StakeValid)
            Messages::ShowMessage(Text(266));
    } else {
        PayoutValid = v > 0.0;
        PayoutValue = PayoutValid ? v : 0.0;
        PayoutText = PayoutValid ? list->currentText() : QString();
        if (!PayoutValid)
            Messages::ShowMessage(Text(265));
    }
    setGenerateEnabled(StakeValid && PayoutValid);
    // A stake at or above the payout is refused: stake 10 with payout 10 shows the message and
    // keeps generation off, while stake 10 with payout 50 enables it.
    if (StakeValid && PayoutValid && StakeValue >= PayoutValue) {
        Messages::ShowMessage(Text(267));
        setGenerateEnabled(false);
    }
}

void TF_RuzIdaBet::generationFailed(const QString &why)
{
    // Drops any earlier bet and its rows, so nothing from an old bet can be shown or placed.
    Bet.reset();
    if (Display)
        Display->Clear();
    Messages::ShowMessage(QStringLiteral("No bet was generated: %1. Nothing was placed; "
                                         "generate again or cancel.")
                              .arg(why));
}

void TF_RuzIdaBet::GenerateBet()
{
    // Accept turns off first and comes back only once a new bet has been fully read and shown.
    setAcceptEnabled(false);
    if (!F_GetWebData) {
        generationFailed(QStringLiteral("the server link is not ready"));
        return;
    }
    // 2, 3
    TBaseStringList reply;
    QString why;
    // The query carries the list texts as the user chose them, not the parsed values.
    F_GetWebData->SetQueryRequest(ProcedureUrl(ProcKey::KPXGENCGB),
                                  QStringLiteral("stake=") + StakeText + QStringLiteral("&win=")
                                      + PayoutText,
                                  false);
    if (!exchange(reply, why)) {
        generationFailed(why);
        return;
    }
    // CGBID must be an integer. Text that is not one fails; a negative number is the server's
    // refusal, shown from the text table without the generic failure message; 0 or above is the
    // bet's id.
    const QString cgbId = reply.Values(QStringLiteral("CGBID")).trimmed();
    bool numeric = false;
    const int id = cgbId.toInt(&numeric);
    if (!numeric) {
        generationFailed(QStringLiteral("the server's reply carried no bet number"));
        return;
    }
    if (id < 0) {
        Bet.reset();
        if (Display)
            Display->Clear();
        Messages::ShowMessage(Text(66));
        return;
    }

    // 4
    F_GetWebData->SetPostRequest(ProcedureUrl(ProcKey::KPXCGBDETAILS),
                                 QStringLiteral("cgbid=") + cgbId + QStringLiteral("&cid=")
                                     + RegionId,
                                 false);
    // The reply is cleared so nothing left from the generate call is read as a selection.
    reply.Clear();
    if (!exchange(reply, why)) {
        generationFailed(why);
        return;
    }
    // Read into a new object that becomes Bet only after every check passes.
    auto bet = std::make_unique<TGeneratedBet>();
    try {
        bet->ReadDetails(reply);
    } catch (const std::exception &e) {
        generationFailed(QStringLiteral("the server's list of selections was not understood (%1)")
                             .arg(QString::fromUtf8(e.what())));
        return;
    }
    // An empty list is a failure; ERRMSG gives the server's reason when it is present.
    if (bet->LegCount < 1) {
        const QString errMsg = reply.Values(QStringLiteral("ERRMSG"));
        generationFailed(errMsg.isEmpty() ? QStringLiteral("the server sent no selections")
                                          : errMsg);
        return;
    }
    // a bet is sent whole or not at all
    if (bet->LegCount > TWebMultiples::MaxLegs) {
        generationFailed(QStringLiteral("the generated bet has %1 selections and a bet holds at "
                                        "most %2")
                             .arg(bet->LegCount)
                             .arg(TWebMultiples::MaxLegs));
        return;
    }
    // Stake and payout are parsed from the chosen texts, which cbPayoutsChange accepted only when
    // both were positive.
    bet->CgbId = cgbId;
    bet->Stake = ParseDecimal(StakeText);
    bet->Payout = ParseDecimal(PayoutText);
    Bet = std::move(bet);
    showBet();
    setAcceptEnabled(true);
}

void TF_RuzIdaBet::showBet()
{
    Display->Clear();
    Display->SetStake(Money(Bet->Stake));
    // There is always one line: the whole stake backs a single combination of every leg.
    Display->SetLines(QStringLiteral("1"));
    Display->SetReceipt(ReceiptText);
    Display->SetPayout(PayoutText);
    Display->SetBets(QString::number(Bet->LegCount));
    // The potential win is the stake times every leg's odds: stake 10 with odds 1.50 and 2.00
    // gives 30.00.
    Display->SetPotentialWin(Money(Bet->Stake * Bet->OddsProduct()));
    for (int n = 1; n <= Bet->LegCount; ++n) {
        const TGeneratedLeg &leg = Bet->Legs[n - 1];
        // The caption line joins league and kick-off with " ,  ".
        Display->AddRow(n, leg.Home(), leg.Away(), leg.Mark,
                        leg.League + QStringLiteral(" ,  ") + leg.KickOff,
                        Format("%.02f", leg.Odds));
    }
}

void TF_RuzIdaBet::AcceptBet()
{
    // With no generated bet, accepting only closes the dialog, with result 2.
    if (!Bet) {
        done(2);
        return;
    }
    setAcceptEnabled(false);
    // The line uses GeneratedBetType, the same type that ReadDetails gives every bet.
    TWebMultiples line(uint32_t(TGeneratedBet::GeneratedBetType));
    const QStringList request = BuildGeneratedBetParameters(*Bet, PayoutText, line);

    // the confirmation's figures land in a record of this bet alone
    TCouponRecord record(std::array<double, 12> {});
    record.TotalStakeValue = Bet->Stake;
    TBetPlacement placement(this, record);
    // A negative result means the bet was not placed; the dialog still closes with result 1, and
    // no receipt is delivered.
    if (placement.PlaceRequest(request) >= 0) {
        ReceiptText = QString::number(placement.ReceiptNumber);
        BetId = placement.BetId;
        BetReference = record.ReceiptDateText;
        Tax = placement.Tax;
        TotalStake = record.TotalStakeValue;
        // The net stake is the total less tax: a total of 10.00 with tax 0.50 gives 9.50, which
        // then replaces Bet->Stake for display and printing.
        NetStake = TotalStake - Tax;
        Bet->Stake = NetStake;
        Display->SetReceipt(ReceiptText);
        Display->SetTax(Format("%.02f", Tax));
        Display->SetStake(Format("%.02f", NetStake));
        Display->SetTotal(Format("%.02f", TotalStake));
        // Every figure that PrintReceipt uses is set before it is handed over.
        placement.DeliverReceipt([this] { PrintReceipt(); });
    }
    done(1);
}

double TF_RuzIdaBet::PotentialPayout() const
{
    const double stake = Bet ? Bet->Stake : 0.0;
    const double payout = Bet ? Bet->Payout : 0.0;
    // Scales the payout by the net share of the stake: payout 100, net stake 9.50 and tax 0.50
    // give 100 * 9.5 / 10 = 95. When stake and tax sum to zero or less, the payout is returned
    // unscaled.
    return stake + Tax > 0.0 ? payout * stake / (stake + Tax) : payout;
}

void TF_RuzIdaBet::PrintReceipt()
{
    // Both layouts are passed, together with the receipt number, to RunPrintJob.
    RunPrintJob(
        TermRegistry, [this](TTermPrinter &p, const QImage *logo) { PrintSheetLayout(p, logo); },
        [this](TTermPrinter &p) { PrintTillRollLayout(p); }, true, ReceiptText);
    // Logs the printer name and document path left behind by the print job.
    TPrinter *printer = Printer();
    qCInfo(lcPrint).noquote() << "bet wizard receipt" << ReceiptText << "printed on"
                              << printer->LastPrinterName() << printer->LastDocumentPath();
}

void TF_RuzIdaBet::PrintTillRollLayout(TTermPrinter &p)
{
    // row() fills only the first two positions, while leg lines use the first and the fifth.
    const QList<double> positions {0.0, 0.5, 0.0, 0.0, -1.0};
    auto row = [&](const QString &label, const QString &value) {
        p.PrintPositioned({label, value}, positions, 0);
    };
    auto money = [](double value) { return Format("%s %0.02lf", qPrintable(CurrencyCode), value); };
    auto blank = [&] { p.PrintLine(QString(), 'L'); };

    // the bet receipt's till-roll font, so that a leg's details are measured as printed
    p.SetFontName(QStringLiteral("Fixedsys"));
    p.SetFontSize(9);
    p.PrintRule('-');
    // Registry parameter 1 is the header, and text 251 is used when it is empty.
    QString header = TermRegistry ? TermRegistry->GetParam(1) : QString();
    if (header.isEmpty())
        header = Text(251);
    p.PrintLine(header, 'C');
    p.PrintRule('-');
    blank();
    row(Text(187), BetReference);
    row(Text(38), ReceiptText);
    p.PrintRule('-');
    blank();
    for (int n = 1; n <= Bet->LegCount; ++n) {
        const TGeneratedLeg &leg = Bet->Legs[n - 1];
        // The event is cut to 40 characters after the leg number and two spaces.
        const QString match = QStringLiteral("%1  %2").arg(n).arg(leg.Event.left(40));
        const QString details = leg.Mark + QStringLiteral("  ") + Format("%0.02lf", leg.Odds);
        // the details beside the match when both fit the paper, else below it
        if (p.TextWidth(match) + p.TextWidth(QStringLiteral("  ") + details) < p.PageWidth) {
            p.PrintPositioned({match, QString(), QString(), QString(), details}, positions, 0);
        } else {
            p.PrintPositioned({match}, positions, 0);
            p.PrintPositioned({QString(), QString(), QString(), QString(), details}, positions, 0);
        }
    }
    p.PrintRule('.');
    blank();
    row(Text(23), QString::number(Bet->LegCount));
    row(Text(218), money(PotentialPayout()));
    blank();
    // Tax and total are printed only when tax was taken; Bet->Stake is the net stake once
    // AcceptBet has run.
    if (Tax > 0.0) {
        row(Text(219), money(Tax));
        row(Text(180), money(TotalStake));
    }
    row(Text(24), money(Bet->Stake));
    p.PrintRule('.');
    p.PrintRule('.');
}

void TF_RuzIdaBet::PrintSheetLayout(TTermPrinter &p, const QImage *logo)
{
    if (logo && !logo->isNull())
        p.PrintGraphic(*logo, 0, 0);
    p.SetFontSize(10);
    p.BoldOn();
    p.PrintTitle(Text(269));
    p.BoldOff();
    const QList<int> widths {-20, 20, 20, 20, 20, 20};
    auto row = [&](const QStringList &cells, int linesBefore = 0) {
        p.PrintColumns(cells, widths, linesBefore);
    };
    // Amounts are padded to width 6, so 5.5 prints as two spaces and 5.50 after the currency code.
    auto money = [](double value) { return Format("%s %6.02lf", qPrintable(CurrencyCode), value); };
    row({Text(187), BetReference}, 1);
    row({Text(38), ReceiptText});
    row({Text(23), QString::number(Bet->LegCount)});
    row({Text(218), money(PotentialPayout())});
    row({Text(24), money(Bet->Stake)});
    row({Text(219), money(Tax)});
    row({Text(180), money(TotalStake)});
    // The column headings come two blank lines below the summary, followed by one row per leg with
    // its number, full event and odds.
    row({Text(16), Text(18), Text(21)}, 2);
    for (int n = 1; n <= Bet->LegCount; ++n) {
        const TGeneratedLeg &leg = Bet->Legs[n - 1];
        row({QString::number(n), leg.Event, Format("%6.02lf", leg.Odds)});
    }
}
