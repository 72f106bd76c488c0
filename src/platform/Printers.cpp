/*
 * Collects a document as a list of drawing operations on TCanvas and renders it, when the document
 * ends, to a system printer or to a new PDF file. TPrinter builds its printer list once (system
 * printers, then simulated names, then the PDF printer last) and keeps the chosen index, with -1
 * meaning the default. Calls must run BeginDoc, then TextOut or StretchDraw, then EndDoc or Abort.
 * Drawing outside a document throws, and so do changes to the printer, the list or the roll mode
 * inside one. writeDocument cuts the operations into page bands by their top edge and paints each
 * band on its own page.
 */
#include "Printers.h"

#include "AppPaths.h"
#include "Exceptions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcPrint, "stakora.print")

const QString TPrinter::PdfPrinterName = QStringLiteral("Stakora PDF");

namespace {

constexpr double MmPerInch = 25.4;
constexpr double RollWidthMm = 80.0;
constexpr int RollPrintableDots = 576; // the usual 72 mm print head of an 80 mm roll printer
constexpr double RollMarginMm = 3.0; // paper fed above and below the text
constexpr double RollMaxPageMm = 1000.0; // longer documents continue on further pages
constexpr double SheetMarginMm = 10.0;

// Rounds to the nearest dot: 190 mm at 100 dpi gives 748.03 + 0.5, truncated to 748.
int mmToDots(double mm, int dpi)
{
    return int(mm * dpi / MmPerInch + 0.5);
}

double dotsToMm(double dots, int dpi)
{
    return dots * MmPerInch / dpi;
}

QFont defaultFont()
{
    return QFont(QStringLiteral("DejaVu Sans"), 10);
}

void installFontSubstitutes()
{
    // The static initialiser makes the substitution happen once per process, however many printers
    // are built.
    static const bool done = [] {
        // the layouts name this monospaced font and count on equal character widths
        QFont::insertSubstitution(QStringLiteral("Fixedsys"), QStringLiteral("DejaVu Sans Mono"));
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

// ---- TCanvas ----

TCanvas::TCanvas(TPrinter *printer) : Font(defaultFont()), m_printer(printer) { }

QFont TCanvas::DeviceFont() const
{
    QFont f = Font;
    const qreal points = Font.pointSizeF();
    // Point size becomes pixels at the printer's Dpi: 10 points at 200 dpi is 27.8, rounded to 28,
    // never below 1. A font set by pixel size has no point size and keeps its size.
    if (points > 0)
        f.setPixelSize(std::max(1, int(points * m_printer->Dpi() / 72.0 + 0.5)));
    // measured widths must match the outlines that end up in the document
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

int TCanvas::TextWidth(const QString &text) const
{
    return QFontMetrics(DeviceFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString &text) const
{
    Q_UNUSED(text);
    // The height is that of the font, not of this text, so every line in one font measures the
    // same.
    return QFontMetrics(DeviceFont()).height();
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    m_printer->checkPrinting();
    const QFont f = DeviceFont();
    const QFontMetrics fm(f);
    // The font is converted now, so later changes to Font do not affect this text. The box's top
    // picks the page, and its bottom sets how long a till-roll page is.
    m_ops.append({QRect(x, y, fm.horizontalAdvance(text), fm.height()), text, f, QImage()});
}

void TCanvas::StretchDraw(const QRect &rect, const QImage &image)
{
    m_printer->checkPrinting();
    // Normalising puts the top-left corner first even for a rectangle given with negative width or
    // height; the image is drawn into it at EndDoc.
    m_ops.append({rect.normalized(), QString(), QFont(), image});
}

// ---- TPrinter ----

TPrinter::TPrinter() : m_canvas(this)
{
    installFontSubstitutes();
}

void TPrinter::loadList()
{
    // The list is built once, until SetSimulatedPrinters clears the flag, so printers added to the
    // system later are not seen.
    if (m_listLoaded)
        return;
    m_entries.clear();
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        m_entries.append({name, false});
    for (const QString &name : m_simulated)
        m_entries.append({name, true});
    m_entries.append({PdfPrinterName, true});
    m_systemDefault = QPrinterInfo::defaultPrinterName();
    m_listLoaded = true;
}

QStringList TPrinter::Printers()
{
    loadList();
    QStringList names;
    for (const Entry &e : std::as_const(m_entries))
        names.append(e.name);
    return names;
}

int TPrinter::DefaultIndex()
{
    loadList();
    if (!m_systemDefault.isEmpty()) {
        // Only real printers are matched. Printers A and B with B as the system default give 1.
        // With no default, or no match, the last entry, the PDF printer, is used: index 2 here.
        for (int i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].pdf && m_entries[i].name == m_systemDefault)
                return i;
    }
    return int(m_entries.size()) - 1;
}

int TPrinter::PrinterIndex()
{
    loadList();
    return m_index >= 0 ? m_index : DefaultIndex();
}

void TPrinter::SetPrinterIndex(int index)
{
    checkNotPrinting();
    loadList();
    // -1 is accepted and means: follow the default printer again.
    if (index != -1 && (index < 0 || index >= m_entries.size()))
        throw Exception(QStringLiteral("Printer index out of range"));
    m_index = index;
}

QString TPrinter::PrinterName()
{
    return m_entries.value(PrinterIndex()).name;
}

void TPrinter::SetSimulatedPrinters(const QStringList &names)
{
    checkNotPrinting();
    m_simulated = names;
    m_listLoaded = false;
    // Old indexes may point at other printers once the list changes, so the choice falls back to
    // the default.
    m_index = -1;
    loadList();
}

void TPrinter::SetTillRoll(bool tillRoll)
{
    // the geometry of an open document must not change under it
    checkNotPrinting();
    m_tillRoll = tillRoll;
}

int TPrinter::PageWidth() const
{
    // A non-empty override size wins. Otherwise a till roll gives the print head's 576 dots, and a
    // sheet gives the A4 width minus both margins at SheetDpi.
    if (m_pageOverride.isValid() && !m_pageOverride.isEmpty())
        return m_pageOverride.width();
    if (m_tillRoll)
        return RollPrintableDots;
    return mmToDots(210.0 - 2 * SheetMarginMm, SheetDpi);
}

int TPrinter::PageHeight() const
{
    if (m_pageOverride.isValid() && !m_pageOverride.isEmpty())
        return m_pageOverride.height();
    // For a roll this is only the 1000 mm band limit; writeDocument makes a shorter document's
    // page as long as its content.
    if (m_tillRoll)
        return mmToDots(RollMaxPageMm, TillRollDpi);
    return mmToDots(297.0 - 2 * SheetMarginMm, SheetDpi);
}

void TPrinter::checkNotPrinting() const
{
    if (m_printing)
        throw Exception(QStringLiteral("Printing in progress"));
}

void TPrinter::checkPrinting() const
{
    if (!m_printing)
        throw Exception(QStringLiteral("Printer is not currently printing"));
}

QString TPrinter::reservePdfFile()
{
    const QString folder = AppPaths::PdfFolder();
    if (!QDir().mkpath(folder))
        throw Exception(
            QStringLiteral("Cannot create the PDF folder %1. Nothing was printed.").arg(folder));
    const QDateTime now = m_fixedTime.isValid() ? m_fixedTime : QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Tries counters 1 to 99999, formatted as three or more digits (001, 012), and returns the
    // first name whose file could be created new. That empty file stays as the reservation until
    // EndDoc writes it or removes it.
    for (int n = 1; n < 100000; ++n) {
        const QString path = QDir(folder).filePath(
            QStringLiteral("stakora-%1-%2.pdf").arg(stamp).arg(n, 3, 10, QLatin1Char('0')));
        // an exclusive create: two documents (or two terminals) never share a file
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // The open failed but no file exists, so the failure is not a name clash and further
        // numbers would not help.
        if (!f.exists())
            throw Exception(
                QStringLiteral("Cannot create the PDF file %1: %2. Nothing was printed.")
                    .arg(path, f.errorString()));
    }
    throw Exception(
        QStringLiteral("Cannot create a new PDF file in %1. Nothing was printed.").arg(folder));
}

void TPrinter::BeginDoc()
{
    checkNotPrinting();
    loadList();
    const Entry entry = m_entries.value(PrinterIndex());
    // The PDF file is reserved, or the system printer is checked, before the printing flag is set,
    // so a failure here leaves the printer idle.
    if (entry.pdf) {
        m_pendingPdf = reservePdfFile();
    } else if (QPrinterInfo::printerInfo(entry.name).isNull()) {
        throw Exception(QStringLiteral("The printer \"%1\" is not available. Nothing was printed.")
                            .arg(entry.name));
    }
    m_canvas.m_ops.clear();
    m_docPrinter = entry;
    m_printing = true;
}

void TPrinter::Abort()
{
    // Does nothing outside a document; otherwise drops the operations, resets the font and deletes
    // the reserved PDF file.
    if (!m_printing)
        return;
    m_printing = false;
    m_canvas.m_ops.clear();
    m_canvas.Font = defaultFont();
    if (!m_pendingPdf.isEmpty())
        QFile::remove(m_pendingPdf);
    qCInfo(lcPrint) << "document abandoned on" << m_docPrinter.name;
    m_pendingPdf.clear();
}

void TPrinter::EndDoc()
{
    checkPrinting();
    // Operations and file name are taken out and the state is reset before rendering, so the
    // printer is idle again even when writeDocument throws.
    const QList<TCanvas::Op> ops = std::exchange(m_canvas.m_ops, {});
    const QString file = std::exchange(m_pendingPdf, QString());
    m_printing = false;
    m_canvas.Font = defaultFont(); // the next document starts from the default
    try {
        writeDocument(ops, m_docPrinter, file);
    } catch (...) {
        // A partly written or reserved PDF file is removed before the exception reaches the
        // caller.
        if (!file.isEmpty())
            QFile::remove(file);
        qCWarning(lcPrint) << "document not printed on" << m_docPrinter.name;
        throw;
    }
}

void TPrinter::writeDocument(const QList<TCanvas::Op> &ops, const Entry &entry, const QString &file)
{
    const int dpi = Dpi();
    const int width = PageWidth();
    // Layout is in dots at Dpi(); contentBottom is one past the lowest box edge, or 0 for an empty
    // document.
    int contentBottom = 0;
    for (const TCanvas::Op &op : ops)
        contentBottom = std::max(contentBottom, op.box.bottom() + 1);

    // the page band a document is cut into, and the paper around it
    double marginX, marginY;
    int band;
    QPageSize pageSize;
    if (m_tillRoll) {
        marginY = RollMarginMm * dpi / MmPerInch;
        // On a roll the vertical margin is also the minimum side margin, and the text is centred
        // on paper at least 80 mm wide. At 200 dpi: marginY is 23.6 dots, paper is max(629.9, 576
        // + 47.2) = 629.9 dots, and marginX is 26.9.
        const double paperDots = std::max(RollWidthMm * dpi / MmPerInch, width + 2 * marginY);
        marginX = (paperDots - width) / 2;
        // The band is as tall as the content, at least one dot and at most the 1000 mm limit, so a
        // short receipt is one page of its own length.
        band = std::clamp(contentBottom, 1, PageHeight());
        pageSize
            = QPageSize(QSizeF(dotsToMm(paperDots, dpi), dotsToMm(band + 2 * marginY, dpi)),
                        QPageSize::Millimeter, QStringLiteral("Till roll"), QPageSize::ExactMatch);
    } else {
        marginX = marginY = SheetMarginMm * dpi / MmPerInch;
        band = std::max(1, PageHeight());
        if (m_pageOverride.isValid() && !m_pageOverride.isEmpty())
            pageSize = QPageSize(
                QSizeF(dotsToMm(width + 2 * marginX, dpi), dotsToMm(band + 2 * marginY, dpi)),
                QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        else
            pageSize = QPageSize(QPageSize::A4);
    }
    // what does not fit on a page goes on the next one instead of being cut off
    const int pages = std::max(1, (contentBottom + band - 1) / band);
    // The layout has no margins; the painter's translation below adds them, and setFullPage puts a
    // printer's origin at the paper corner.
    const QPageLayout layout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                             QPageLayout::Millimeter);

    std::unique_ptr<QPdfWriter> pdf;
    std::unique_ptr<QPrinter> printer;
    QPagedPaintDevice *device;
    if (entry.pdf) {
        pdf = std::make_unique<QPdfWriter>(file);
        pdf->setResolution(dpi);
        pdf->setCreator(QStringLiteral("Stakora"));
        pdf->setTitle(QStringLiteral("Stakora document"));
        device = pdf.get();
    } else {
        printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(entry.name),
                                             QPrinter::HighResolution);
        printer->setFullPage(true);
        printer->setDocName(QStringLiteral("Stakora"));
        device = printer.get();
    }
    // A rejected layout is only logged; printing goes on with the device's own page.
    if (!device->setPageLayout(layout))
        qCWarning(lcPrint) << "page layout not accepted by" << entry.name;

    auto notPrinted = [&] {
        if (entry.pdf)
            return Exception(
                QStringLiteral("Cannot write the PDF file %1. Nothing was printed.").arg(file));
        return Exception(
            QStringLiteral("The printer \"%1\" did not accept the document. Nothing was printed.")
                .arg(entry.name));
    };
    QPainter painter;
    if (!painter.begin(device))
        throw notPrinted();
    // the device may print at another resolution than the layout was measured for
    const double scale = double(device->logicalDpiX()) / dpi;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    bool complete = true;
    for (int page = 0; page < pages && complete; ++page) {
        if (page > 0 && !device->newPage()) {
            complete = false;
            break;
        }
        painter.save();
        painter.scale(scale, scale);
        // Shifting up by page * band brings this page's band to the top margin.
        painter.translate(marginX, marginY - double(page) * band);
        for (const TCanvas::Op &op : ops) {
            // Each operation goes whole onto the page of its top edge and is not split at a band
            // boundary; the clamp keeps boxes with a negative top on the first page.
            const int opPage = std::clamp(op.box.top() / band, 0, pages - 1);
            if (opPage != page)
                continue;
            // No text with an image means a picture. Text is drawn in its own font at the box top
            // plus the ascent, because drawText takes a baseline.
            if (op.text.isEmpty() && !op.image.isNull()) {
                painter.drawImage(QRectF(op.box), op.image);
            } else if (!op.text.isEmpty()) {
                painter.setFont(op.font);
                painter.drawText(
                    QPointF(op.box.left(), op.box.top() + QFontMetrics(op.font).ascent()), op.text);
            }
        }
        painter.restore();
    }
    const bool ended = painter.end();
    // A failed new page, a failed end or a printer left in error all count as not printed, and
    // EndDoc then removes the PDF file.
    if (!complete || !ended || (printer && printer->printerState() == QPrinter::Error))
        throw notPrinted();
    if (pdf) {
        pdf.reset(); // flushes and closes the file
        // A file that is still empty after closing means the writer produced nothing.
        if (QFileInfo(file).size() == 0)
            throw notPrinted();
        m_lastDocument = file;
        qCInfo(lcPrint).noquote() << "printed" << pages << "page(s) on" << entry.name << "to"
                                  << file;
    } else {
        qCInfo(lcPrint).noquote() << "printed" << pages << "page(s) on printer" << entry.name;
    }
    // m_lastDocument is set only for PDF output, so after printing on a system printer it still
    // names the previous PDF file.
    m_lastPrinter = entry.name;
}

TPrinter *Printer()
{
    // Created on first use and kept for the whole process, so every caller shares one list, index
    // and document state.
    static TPrinter *printer = new TPrinter;
    return printer;
}

QStringList PrinterNames()
{
    return Printer()->Printers();
}

int DefaultPrinterIndex()
{
    return Printer()->DefaultIndex();
}

bool ExecutePrinterSetup(QWidget *parent)
{
    TPrinter *printer = Printer();
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PrnSetupDlg"));
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Printer:"), &dialog));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lbPrinters"));
    list->addItems(printer->Printers());
    list->setCurrentRow(printer->PrinterIndex());
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Like Dialogs::Print but named PrnSetupDlg with the standard OK label; Cancel or no selected
    // row leaves the current printer unchanged.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return false;
    printer->SetPrinterIndex(list->currentRow());
    return true;
}
