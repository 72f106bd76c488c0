#include "Dialogs.h"

#include "Printers.h"

#include <QColorDialog>
#include <QFileDialog>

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
    if (!g_answers)
        return ExecutePrinterSetup(parent);
    const QVariant a = g_answers->take();
    if (!a.isValid())
        return false;
    Printer()->SetPrinterIndex(a.toInt());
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
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    fileName = dlg.selectedFiles().first();
    return true;
}

} // namespace Dialogs
