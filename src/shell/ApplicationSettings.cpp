/*
 * A fixed-size dialog where the operator picks the receipt printer and its type, the touch-screen
 * layout, the odds format, the button text colour and the logo file. The constructor only builds
 * and connects the widgets. Each showing fills the captions from AppTexts and the current values
 * from TermRegistry. Odds type, colour, logo and printer index are stored as soon as they are
 * chosen, while printer name and type are stored only when OK passes its checks. OK closes with
 * result 1, and Cancel closes with 2 and puts back only the logo.
 */
#include "ApplicationSettings.h"

#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/RegistrySettings.h"
#include "platform/AppPaths.h"
#include "platform/Colors.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "printing/TermPrinter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TF_ApplicationSettings *F_ApplicationSettings = nullptr;

TF_ApplicationSettings::TF_ApplicationSettings(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_ApplicationSettings"));
    // Customizing the window hints with only the title hint leaves a title bar without a close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(560, 446);

    // These helpers place each widget at absolute pixel coordinates inside the fixed 560x446
    // window and give it an object name.
    auto label = [this](const char *name, const QString &text, int x, int y, int w, int h = 22) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        l->setWordWrap(true);
        return l;
    };
    auto button = [this](const char *name, const QString &text, int x, int y, int w, int h = 30) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, y, w, h);
        return b;
    };
    // The tag tells cbSlipPrnClick which box was clicked: 1 for the slip box, 2 for the sheet box;
    // the touch-screen box carries 0 and is not connected to that handler.
    auto check = [this](const char *name, int tag, int x, int y, int w) {
        auto *c = new QCheckBox(this);
        c->setObjectName(QLatin1String(name));
        c->setProperty("tag", tag);
        c->setGeometry(x, y, w, 24);
        return c;
    };

    // Texts left empty here receive their captions from AppTexts in FormShow.
    labMsgText = label("labMsgText", QString(), 16, 10, 528, 40);
    btnSetSlipPrinter = button("btnSetSlipPrinter", QString(), 16, 56, 200);
    labSelPrnPrompt
        = label("labSelPrnPrompt", QStringLiteral("Selected Receipt Printer: "), 16, 96, 200);
    labPrnName = label("labPrnName", QStringLiteral("No printer selected"), 220, 96, 324);
    labPrnName->setStyleSheet(QStringLiteral("font-weight: bold;"));
    labPrnMissing = label("labPrnMissing", QString(), 16, 122, 528, 24);
    labPrnMissing->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    labPrnMissing->hide();
    labSetPrinterType = label("labSetPrinterType", QString(), 16, 150, 528, 36);
    cbSlipPrn = check("cbSlipPrn", 1, 16, 190, 260);
    cbSheetPrn = check("cbSheetPrn", 2, 284, 190, 260);
    cbTouchScreen = check("cbTouchScreen", 0, 16, 224, 260);
    btnColors = button("btnColors", QStringLiteral("Text Colors"), 284, 222, 140);

    rgOddsType = new QGroupBox(this);
    rgOddsType->setObjectName(QStringLiteral("rgOddsType"));
    rgOddsType->setGeometry(16, 260, 528, 56);
    auto *row = new QHBoxLayout(rgOddsType);
    rgOddsTypeItems = new QButtonGroup(this);
    // Button ids 0..2 follow this order, and the stored odds type is the id plus one, so Decimal
    // is 1, Uk 2 and US 3.
    const QString items[] = {QStringLiteral("Decimal"), QStringLiteral("Uk"), QStringLiteral("US")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(items[i], rgOddsType);
        r->setObjectName(QStringLiteral("rgOddsType%1").arg(i));
        rgOddsTypeItems->addButton(r, i);
        row->addWidget(r);
    }

    btnSelectLogo = button("btnSelectLogo", QString(), 16, 326, 140);
    labSelLogo = label("labSelLogo", QStringLiteral("Logo File: "), 164, 330, 90);
    labLogoFile = label("labLogoFile", QString(), 256, 326, 288, 36);
    btnOk = button("btnOk", QStringLiteral("OK"), 300, 398, 110, 34);
    btnCancel = button("btnCancel", QStringLiteral("Cancel"), 434, 398, 110, 34);

    connect(btnSetSlipPrinter, &QPushButton::clicked, this,
            &TF_ApplicationSettings::btnSetSlipPrinterClick);
    // Both boxes share one handler that unchecks the other box, so the pair acts like radio
    // buttons while still allowing neither to be checked.
    connect(cbSlipPrn, &QCheckBox::clicked, this, [this] { cbSlipPrnClick(cbSlipPrn); });
    connect(cbSheetPrn, &QCheckBox::clicked, this, [this] { cbSlipPrnClick(cbSheetPrn); });
    connect(rgOddsTypeItems, &QButtonGroup::idClicked, this,
            &TF_ApplicationSettings::rgOddsTypeClick);
    connect(btnColors, &QPushButton::clicked, this, &TF_ApplicationSettings::btnColorsClick);
    connect(btnSelectLogo, &QPushButton::clicked, this,
            &TF_ApplicationSettings::btnSelectLogoClick);
    connect(btnOk, &QPushButton::clicked, this, &TF_ApplicationSettings::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TF_ApplicationSettings::btnCancelClick);
}

TF_ApplicationSettings::~TF_ApplicationSettings()
{
    // The global is cleared only while it still refers to this dialog, so destroying another
    // instance leaves it alone.
    if (F_ApplicationSettings == this)
        F_ApplicationSettings = nullptr;
}

void TF_ApplicationSettings::showEvent(QShowEvent *event)
{
    // Refreshing on every show lets captions and values follow text-table or registry changes made
    // since the last showing.
    QDialog::showEvent(event);
    FormShow();
}

void TF_ApplicationSettings::FormShow()
{
    // Cleared on each showing, so Cancel puts back only a logo that was changed during this
    // showing.
    PreviousLogo.clear();
    setWindowTitle(AppTexts->GetText(349));
    btnOk->setText(AppTexts->GetText(73));
    btnCancel->setText(AppTexts->GetText(3));
    labMsgText->setText(AppTexts->GetText(296));
    btnSetSlipPrinter->setText(AppTexts->GetText(297));
    labSelPrnPrompt->setText(AppTexts->GetText(298));
    labSetPrinterType->setText(AppTexts->GetText(300));
    cbSlipPrn->setText(AppTexts->GetText(301));
    cbSheetPrn->setText(AppTexts->GetText(302));
    cbTouchScreen->setText(AppTexts->GetText(303));
    rgOddsType->setTitle(AppTexts->GetText(348));
    const int itemTexts[] = {350, 351, 363};
    for (int i = 0; i < 3; ++i)
        rgOddsTypeItems->button(i)->setText(AppTexts->GetText(itemTexts[i]));
    btnSelectLogo->setText(AppTexts->GetText(361));
    labSelLogo->setText(AppTexts->GetText(362));

    // A stored odds type of 1..3 maps to button 0..2; any other value gives a null button and
    // leaves the current check untouched.
    if (QAbstractButton *b = rgOddsTypeItems->button(TermRegistry->GetOddsType() - 1))
        b->setChecked(true);

    cbTouchScreen->setChecked(TermRegistry->IsTouchScreen);
    ReceiptPrinterName = TermRegistry->GetReceiptPrinterName();
    // An empty stored name counts as no printer chosen, and OK then refuses to close.
    PrinterChosen = !ReceiptPrinterName.isEmpty();
    labPrnName->setText(PrinterChosen ? ReceiptPrinterName : AppTexts->GetText(299));
    // a printer taken off the system is said here rather than printed around
    const bool missing
        = PrinterChosen && ResolveReceiptPrinter(*TermRegistry, Printer()->Printers()) == -1;
    // A -1 from ResolveReceiptPrinter is taken to mean the stored printer is not in the installed
    // list; the warning stays until a printer is chosen again.
    labPrnMissing->setText(missing ? QStringLiteral("This printer is no longer installed: choose "
                                                    "the receipt printer again.")
                                   : QString());
    labPrnMissing->setVisible(missing);
    // Only a stored type checks a box: a till-roll printer checks the slip box, any other type
    // checks the sheet box.
    if (TermRegistry->PrnTypeSelected) {
        if (TermRegistry->IsTillRollPrinter)
            cbSlipPrn->setChecked(true);
        else
            cbSheetPrn->setChecked(true);
    }

    QString logo = TermRegistry->GetLogoFileName();
    // A missing logo name defaults to Logo01.jpg in the executable folder and is stored at once;
    // Cancel keeps that default, since PreviousLogo is empty.
    if (logo.isEmpty()) {
        logo = AppPaths::ExeFolder() + QStringLiteral("Logo01.jpg");
        TermRegistry->SetLogoFileName(logo);
    }
    labLogoFile->setText(logo);
}

void TF_ApplicationSettings::btnSetSlipPrinterClick()
{
    if (!Dialogs::PrinterSetup(this))
        return;
    PrinterChosen = true;
    labPrnMissing->hide();
    // The index picked in the printer setup dialog is stored at once. The label then shows that
    // printer's name, and OK stores the label text as the printer name.
    TermRegistry->SetReceiptPrinterIndex(Printer()->PrinterIndex());
    const QStringList names = Printer()->Printers();
    const int index = TermRegistry->GetReceiptPrinterIndex();
    // An index outside the printer list leaves the label as it was.
    if (index >= 0 && index < names.size())
        labPrnName->setText(names.at(index));
}

void TF_ApplicationSettings::cbSlipPrnClick(QCheckBox *sender)
{
    // Unchecking a box needs no action, so both boxes can end up unchecked, which OK refuses.
    if (!sender->isChecked())
        return;
    if (sender->property("tag").toInt() == 1)
        cbSheetPrn->setChecked(false);
    else
        cbSlipPrn->setChecked(false);
}

void TF_ApplicationSettings::rgOddsTypeClick()
{
    // Stored at once rather than on OK, so Cancel keeps the new odds type.
    TermRegistry->SetOddsType(rgOddsTypeItems->checkedId() + 1);
}

void TF_ApplicationSettings::btnColorsClick()
{
    // The colour goes into ButtonColour and AppTexts as soon as the picker confirms it, so Cancel
    // does not undo it.
    QColor colour = ColorFromTColor(ButtonColour);
    if (!Dialogs::ChooseColor(this, colour))
        return;
    ButtonColour = TColorFromColor(colour);
    AppTexts->SetBtnTextColor(ButtonColour);
}

void TF_ApplicationSettings::btnSelectLogoClick()
{
    QString file;
    if (!Dialogs::OpenFile(this, QStringLiteral("Select Logo File"),
                           QStringLiteral("Picture File(*.jpg);;Bitmap(*.bmp)"),
                           QStringLiteral("jpg"), file))
        return;
    // Holds the stored logo from just before this choice; Cancel writes it back.
    PreviousLogo = TermRegistry->GetLogoFileName();
    TermRegistry->SetLogoFileName(file);
    labLogoFile->setText(file);
}

void TF_ApplicationSettings::btnOkClick()
{
    // The touch-screen flag and layout sizes are applied before the checks, so they take effect
    // even when OK then keeps the dialog open.
    TermRegistry->SetIsTouchScreen(cbTouchScreen->isChecked());
    SetLayoutSizes(cbTouchScreen->isChecked());
    if (!PrinterChosen) {
        Messages::ShowMessage(AppTexts->GetText(304));
        return; // stays open
    }
    if (!cbSheetPrn->isChecked() && !cbSlipPrn->isChecked()) {
        Messages::ShowMessage(AppTexts->GetText(305));
        return;
    }
    // By now the label holds either the name loaded from the registry or the printer chosen in
    // setup, because PrinterChosen blocked the placeholder text.
    TermRegistry->SetReceiptPrinterName(labPrnName->text());
    TermRegistry->SetPrnTypeSelected(true);
    TermRegistry->SetIsTillRollPrinter(cbSlipPrn->isChecked());
    done(1);
}

void TF_ApplicationSettings::btnCancelClick()
{
    // Only a logo changed during this showing is put back; odds type, colour and printer index
    // keep their new values.
    if (!PreviousLogo.isEmpty())
        TermRegistry->SetLogoFileName(PreviousLogo);
    done(2);
}
