#include "Dialogs.h"

#include "Printers.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace Dialogs {

namespace {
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
    TPrinter *printer = Printer();
    int chosen = -1;
    if (g_answers) {
        const QVariant a = g_answers->take();
        if (!a.isValid())
            return false;
        chosen = a.toInt();
    } else {
        QDialog dlg(parent);
        dlg.setWindowTitle(QStringLiteral("Printer Setup"));
        auto *layout = new QVBoxLayout(&dlg);
        layout->addWidget(new QLabel(QStringLiteral("Printer:"), &dlg));
        auto *list = new QListWidget(&dlg);
        list->setObjectName(QStringLiteral("printerList"));
        list->addItems(printer->Printers());
        list->setCurrentRow(printer->PrinterIndex());
        layout->addWidget(list);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
        layout->addWidget(buttons);
        dlg.resize(420, 300);
        if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0)
            return false;
        chosen = list->currentRow();
    }
    printer->SetPrinterIndex(chosen);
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
    const QColor c = QColorDialog::getColor(colour, parent);
    if (!c.isValid())
        return false;
    colour = c;
    return true;
}

bool OpenFile(QWidget *parent, const QString &title, const QString &filter, const QString &defaultSuffix,
              QString &fileName)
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
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first();
    return true;
}

} // namespace Dialogs
