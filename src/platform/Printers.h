#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcPrint)

class QWidget;
class TPrinter;

// The drawing surface of the current document, in device pixels. Measuring works at any
// time (the layouts measure before their first line); drawing needs an open document.
class TCanvas
{
public:
    // The font as the layouts set it: a family and a size in points.
    QFont Font;

    int TextWidth(const QString &text) const;
    // Height of a line of text in the current font (ascent plus descent).
    int TextHeight(const QString &text) const;
    // Draws text with its top-left corner at (x, y).
    void TextOut(int x, int y, const QString &text);
    // Draws the image scaled into rect.
    void StretchDraw(const QRect &rect, const QImage &image);

    // Font with its size converted to this document's device pixels.
    QFont DeviceFont() const;

    // One drawing of the open document: a text in its device font, or a picture.
    struct Op
    {
        QRect box; // where the op draws, for page sizing and page bands
        QString text; // empty for a picture
        QFont font;
        QImage image;
    };
    // What the open document has drawn so far.
    const QList<Op> &Ops() const { return m_ops; }
    // Draws a kept document's ops again, dy pixels lower.
    void Replay(const QList<Op> &ops, int dy);

private:
    friend class TPrinter;
    explicit TCanvas(TPrinter *printer);

    TPrinter *m_printer;
    QList<Op> m_ops;
    int m_pageTop = 0; // where the current page starts in the document's coordinates
};

// The printing system as the terminal sees it: the system's printers (CUPS) followed by
// one built-in PDF printer. The page geometry is the terminal's own, fixed per kind of
// paper, so that a layout measures the same on every printer:
//   till roll: 80 mm roll at 203 dpi, 576 printable dots, as long as what was printed;
//   sheet:     A4 at 300 dpi with 10 mm margins.
// What a document draws is kept until EndDoc, which sizes the page and sends it out.
class TPrinter
{
public:
    static const QString PdfPrinterName;
    static constexpr int TillRollDpi = 203;
    static constexpr int SheetDpi = 300;

    TPrinter();
    TPrinter(const TPrinter &) = delete;
    TPrinter &operator=(const TPrinter &) = delete;

    // The printer list: system printers, then the PDF printer (never empty).
    QStringList Printers();
    int DefaultIndex();

    // Index of the selected printer in Printers(); after SetPrinterIndex(-1) it is the
    // index of the default printer.
    int PrinterIndex();
    // -1 selects the default printer; any other index outside the list raises
    // "Printer index out of range". Not allowed while printing.
    void SetPrinterIndex(int index);
    QString PrinterName();

    void SetTillRoll(bool tillRoll);
    bool TillRoll() const { return m_tillRoll; }

    void BeginDoc();
    // Sends the document to the printer (or writes the PDF file); raises when that fails.
    void EndDoc();
    // Drops the open document; nothing is printed.
    void Abort();
    // Starts a new sheet: what is drawn next is placed from the top of the next page. For
    // sheet documents whose layouts handle their own pages.
    void NewPage();
    bool Printing() const { return m_printing; }

    int PageWidth() const;
    int PageHeight() const;
    int Dpi() const { return m_tillRoll ? TillRollDpi : SheetDpi; }

    TCanvas *Canvas() { return &m_canvas; }

    // The PDF file written last (empty until one was written).
    QString LastDocumentPath() const { return m_lastDocument; }
    // The printer that received the last document.
    QString LastPrinterName() const { return m_lastPrinter; }

    // Printers that stand in for system printers and write PDF files, listed before the
    // built-in PDF printer (machines without CUPS printers, tests). Resets the selection.
    void SetSimulatedPrinters(const QStringList &names);
    // Page size in device pixels used instead of the paper's own; an empty size removes it.
    void OverridePageSize(const QSize &size) { m_pageOverride = size; }
    // Time used for PDF file names instead of the clock; a null time removes it.
    void SetDocumentTime(const QDateTime &time) { m_fixedTime = time; }
    // Folder of this printer's PDF files instead of AppPaths::PdfFolder(); empty removes it.
    void SetPdfFolder(const QString &folder) { m_pdfFolder = folder; }

private:
    friend class TCanvas;
    struct Entry
    {
        QString name;
        bool pdf = false; // written as a PDF file (the built-in printer and the simulated ones)
    };

    void loadList();
    void checkNotPrinting() const;
    void checkPrinting() const;
    QString reservePdfFile();
    void writeDocument(const QList<TCanvas::Op> &ops, const Entry &entry, const QString &file);

    TCanvas m_canvas;
    QList<Entry> m_entries;
    bool m_listLoaded = false;
    QStringList m_simulated;
    QString m_systemDefault;
    Entry m_docPrinter; // the printer of the open document
    int m_index = -1; // -1: the default printer
    bool m_tillRoll = false;
    bool m_printing = false;
    QString m_pendingPdf; // reserved at BeginDoc for the PDF printers
    QString m_lastDocument, m_lastPrinter;
    QSize m_pageOverride;
    QDateTime m_fixedTime;
    QString m_pdfFolder;
};

// The process-wide printer object.
TPrinter *Printer();

// The system's printers followed by the built-in PDF printer.
QStringList PrinterNames();
int DefaultPrinterIndex();

// The printer set-up dialog ("PrnSetupDlg"): the printer list with the current printer
// selected; OK makes the chosen printer current. True when confirmed.
bool ExecutePrinterSetup(QWidget *parent);
