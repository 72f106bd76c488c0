/*
 * Opens the forms' common dialogs or, while a Dialogs::Answers object exists, answers them from
 * its queue without showing anything. Answers objects nest as a stack: each constructor makes
 * itself current and keeps the previous one, and its destructor restores that one. They must
 * therefore be destroyed in reverse order of creation. In answer mode an invalid QVariant, which
 * is also what an empty queue yields, means Cancel, and a printer answer is an index.
 */
#include "Dialogs.h"

#include "Printers.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QVBoxLayout>

namespace Dialogs {

namespace {
// The innermost live Answers, or null when the real dialogs are shown.
Answers *g_answers = nullptr;
}

Answers::Answers() : m_previous(g_answers)
{
    g_answers = this;
}

Answers::~Answers()
{
    g_answers = m_previous;
}

bool PrinterSetup(QWidget *parent)
{
    // Without queued answers, the list dialog in Printers runs and changes the index itself.
    if (!g_answers)
        return ExecutePrinterSetup(parent);
    const QVariant a = g_answers->take();
    if (!a.isValid())
        return false;
    // An index outside the printer list, other than -1, makes SetPrinterIndex throw.
    Printer()->SetPrinterIndex(a.toInt());
    return true;
}

bool Print(QWidget *parent)
{
    TPrinter *printer = Printer();
    if (g_answers) {
        const QVariant a = g_answers->take();
        if (!a.isValid())
            return false;
        printer->SetPrinterIndex(a.toInt());
        return true;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PrnDlg"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Printer:"), &dialog));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lbPrinters"));
    list->addItems(printer->Printers());
    // The row starts on the current printer, which is the default printer when none was chosen.
    list->setCurrentRow(printer->PrinterIndex());
    list->setMinimumWidth(320);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Print"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // An accepted dialog with no selected row counts as Cancel too, so the current printer stays
    // unchanged.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    printer->SetPrinterIndex(list->currentRow());
    return true;
}

bool ChooseColor(QWidget *parent, QColor &colour)
{
    if (g_answers) {
        const QVariant a = g_answers->take();
        if (!a.isValid())
            return false;
        colour = a.value<QColor>();
        return true;
    }
    // QColorDialog returns an invalid colour on Cancel, which leaves colour untouched.
    const QColor c = QColorDialog::getColor(colour, parent);
    if (!c.isValid())
        return false;
    colour = c;
    return true;
}

bool OpenFile(QWidget *parent, const QString &title, const QString &filter,
              const QString &defaultSuffix, QString &fileName)
{
    if (g_answers) {
        const QVariant a = g_answers->take();
        if (!a.isValid())
            return false;
        fileName = a.toString();
        return true;
    }
    QFileDialog dlg(parent, title, QString(), filter);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog or an empty selection leaves fileName unchanged.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first();
    return true;
}

} // namespace Dialogs
