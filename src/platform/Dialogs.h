#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

class QWidget;

// The common dialogs the forms open: printer set-up, colour and file choice. While a
// Dialogs::Answers object exists, no dialog is shown and the queued answers are used
// (an empty queue answers Cancel), so GUI tests never block on a modal dialog.
namespace Dialogs {

// The printing system's printer set-up dialog: on OK the chosen printer becomes the
// current printer (Printer()->SetPrinterIndex) and true is returned.
bool PrinterSetup(QWidget *parent);
// The print dialog ("PrnDlg") of a document that the operator sends to a printer of their
// choice: the printer list with the current printer selected; on OK the chosen printer
// becomes the current printer and true is returned.
bool Print(QWidget *parent);
// Colour dialog (full-open, solid colours); on OK colour is the choice.
bool ChooseColor(QWidget *parent, QColor &colour);
// Open-file dialog for an existing file; on OK fileName is the choice.
bool OpenFile(QWidget *parent, const QString &title, const QString &filter,
              const QString &defaultSuffix, QString &fileName);

class Answers
{
public:
    Answers();
    ~Answers();
    Answers(const Answers &) = delete;
    Answers &operator=(const Answers &) = delete;

    void NextPrinter(int index) { m_queue.append(index); }
    void NextColor(const QColor &c) { m_queue.append(c); }
    void NextFile(const QString &f) { m_queue.append(f); }
    void NextCancel() { m_queue.append(QVariant()); }
    int Asked() const { return m_asked; }

    QVariant take()
    {
        ++m_asked;
        return m_queue.isEmpty() ? QVariant() : m_queue.takeFirst();
    }

private:
    QList<QVariant> m_queue;
    int m_asked = 0;
    Answers *m_previous = nullptr;
};

} // namespace Dialogs
