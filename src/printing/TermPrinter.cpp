/*
 * Draws print jobs on the process-wide printer through its canvas. Each printing method first
 * opens the document if none is open, draws at the running Y in device pixels and moves Y down;
 * the destructor sends a document left open. RunPrintJob wraps one job: it finds the receipt
 * printer by stored index and name and selects it with its paper kind. It then runs the till-roll
 * or sheet layout plus an optional barcode, ends or aborts the document and puts the printer
 * selection back. The outcome of each job, printed or failed, goes to an optional process-wide
 * keeper, and Code128Modules supplies barcode bars through ZXing.
 */
#include "TermPrinter.h"

#include "config/RegistrySettings.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"

#include <QImageReader>
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <cmath>

namespace {

// The 52 letters of both alphabets; AverageCharWidth divides their total width by that count.
const QString AverageSample
    = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

} // namespace

// Null settings give sheet mode rather than a dereference.
TTermPrinter::TTermPrinter(TRegistryTermApp *settings)
    : TTermPrinter(settings != nullptr && settings->IsTillRollPrinter)
{
}

// Page size is read once here, so a layout sees the printer and paper that were selected when the
// object was made.
TTermPrinter::TTermPrinter(bool tillRoll)
    : TillRoll(tillRoll), Printer(::Printer()), PageWidth(Printer->PageWidth()),
      PageHeight(Printer->PageHeight())
{
}

TTermPrinter::TTermPrinter(TPrinter *printer, bool tillRoll)
    : TillRoll(tillRoll), Printer(printer), PageWidth(Printer->PageWidth()),
      PageHeight(Printer->PageHeight())
{
}

TTermPrinter::~TTermPrinter()
{
    // A job that already ended or aborted its document has nothing open, and the destructor then
    // does nothing.
    if (!Printer->Printing())
        return;
    try {
        Printer->EndDoc();
    } catch (const std::exception &e) {
        // a destructor cannot pass it on; the operator must still learn of it
        qCWarning(lcPrint) << "document not printed:" << e.what();
        Messages::ShowException(e);
    }
}

void TTermPrinter::beginDoc()
{
    // Every print method calls this, so only the first call of a job opens the document; later
    // calls do nothing.
    if (!Printer->Printing())
        Printer->BeginDoc();
}

void TTermPrinter::SetFontName(const QString &name)
{
    canvas()->Font.setFamily(name);
}

void TTermPrinter::SetFontSize(int points)
{
    canvas()->Font.setPointSize(points);
}

void TTermPrinter::BoldOn()
{
    canvas()->Font.setBold(true);
}

void TTermPrinter::BoldOff()
{
    canvas()->Font.setBold(false);
}

int TTermPrinter::TextWidth(const QString &text) const
{
    return canvas()->TextWidth(text);
}

int TTermPrinter::AverageCharWidth() const
{
    // Example: the 52 letters measuring 1040 pixels give a column of 20 pixels.
    return canvas()->TextWidth(AverageSample) / 52;
}

void TTermPrinter::PrintTitle(const QString &text)
{
    beginDoc();
    TCanvas *c = canvas();
    // Only the family and size change for the title, so bold set by BoldOn carries into it; the
    // whole font is put back afterwards.
    const QFont kept = c->Font;
    c->Font.setFamily(QStringLiteral("Fixedsys"));
    c->Font.setPointSize(15);
    const int h = c->TextHeight(text);
    const int x = (PageWidth - c->TextWidth(text)) / 2;
    // Example: a title 40 pixels high with Y at 0 is drawn at Y 41, and the next line starts at
    // 81.
    Y += 1 + h;
    c->TextOut(x, Y, text);
    c->Font = kept;
    Y += h;
}

void TTermPrinter::PrintColumns(const QStringList &cells, const QList<int> &widths, int linesBefore)
{
    beginDoc();
    TCanvas *c = canvas();
    const int lineH = c->TextHeight(QStringLiteral("WWWW"));
    // At least 1, so the division below cannot be by zero when the font measures nothing.
    const int cw = std::max(1, AverageCharWidth());
    Y += linesBefore * lineH;
    int col = 0;
    for (int i = 0; i < cells.size(); ++i) {
        // A cell without a width counts as 0: it is left-aligned one column after the previous
        // field and moves the column on by nothing.
        const int width = widths.value(i, 0);
        const int w = std::abs(width);
        int start;
        if (width > 0) {
            // Example with a 20-pixel column and widths {-20, 20}: "Bets" starts at column 1 and
            // col becomes 20. A count 40 pixels wide is 2 columns, so it starts at column 38, ends
            // at column 40, and col becomes 41.
            const int n = c->TextWidth(cells[i]) / cw;
            start = col + w - n;
            col += w + 1;
        } else {
            start = col + 1;
            col += w;
        }
        // an over-long first cell would otherwise start off the paper
        c->TextOut(std::max(0, start) * cw, Y, cells[i]);
    }
    Y += lineH;
}

void TTermPrinter::PrintPositioned(const QStringList &cells, const QList<double> &positions,
                                   int gap)
{
    beginDoc();
    TCanvas *c = canvas();
    const int lineH = c->TextHeight(QStringLiteral("WWW"));
    if (gap != 0)
        Y += gap;
    for (int i = 0; i < cells.size(); ++i) {
        const double position = positions.value(i, 0.0);
        // A cell without a position sits at the left edge. On a 576-pixel page, 0.5 puts a cell at
        // 288 and -1.0 makes it end at 576.
        const int x
            = position >= 0.0 ? int(PageWidth * position) : PageWidth - c->TextWidth(cells[i]);
        c->TextOut(x, Y, cells[i]);
    }
    Y += lineH;
}

void TTermPrinter::PrintLine(const QString &text, char align)
{
    beginDoc();
    TCanvas *c = canvas();
    int x = 0;
    if (align == 'C') {
        x = (PageWidth - c->TextWidth(text)) / 2;
    } else if (align == 'R') {
        // till-roll drivers that report a double-width page print on its left half
        const int right = (TillRoll && PageWidth > 1200) ? PageWidth / 2 : PageWidth;
        x = right - c->TextWidth(text);
    }
    c->TextOut(x, Y, text);
    // Y moves by the height of a sample text, so an empty text still leaves a blank line.
    Y += c->TextHeight(QStringLiteral("WWW"));
}

void TTermPrinter::PrintAt(const QString &text, int x)
{
    beginDoc();
    // Leaving Y unchanged lets several PrintAt calls build one line; the next line-printing call
    // then moves on.
    canvas()->TextOut(x, Y, text);
}

void TTermPrinter::PrintRule(char ch)
{
    const QString one(QChar::fromLatin1(ch));
    const int w = canvas()->TextWidth(one);
    // The number of copies that fit across the page. A character of zero width gives an empty
    // line, which still moves Y down.
    const int n = w > 0 ? PageWidth / w : 0;
    PrintLine(one.repeated(n), 'L');
}

void TTermPrinter::PrintGraphic(const QImage &graphic, int x, int gap)
{
    // The document opens even when the picture is empty and nothing is drawn.
    beginDoc();
    if (graphic.width() <= 0)
        return;
    const int top = Y + gap;
    // Scaling to the full page width and then halving the height keeps the picture's proportion at
    // half the page width. Example: a 144 by 100 picture on a 576-pixel page has a scale of 4 and
    // is drawn 288 by 200.
    const double scale = double(PageWidth) / graphic.width();
    const double height = graphic.height() * scale * 0.5;
    const int bottom = int(Y + gap + height);
    const int right = x + PageWidth / 2;
    canvas()->StretchDraw(QRect(x, top, right - x, bottom - top), graphic);
    // Five pixels of space follow the picture.
    Y = bottom + 5;
}

// Asks ZXing for a symbol one pixel high with no margin and width 0, so the encoder uses its
// natural width of one column per module. The only row is then read one module at a time. An
// encoder exception is logged and gives an empty list.
QList<bool> Code128Modules(const QString &text)
{
    QList<bool> modules;
    if (text.isEmpty())
        return modules;
    try {
        const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                          .setMargin(0)
                                          .encode(text.toStdWString(), 0, 1);
        modules.reserve(bits.width());
        for (int x = 0; x < bits.width(); ++x)
            modules.append(bits.get(x, 0));
    } catch (const std::exception &e) {
        qCWarning(lcPrint) << "no barcode for this text:" << e.what();
        modules.clear();
    }
    return modules;
}

void TTermPrinter::PrintBarcode(const QString &text, int gap)
{
    // Encoding happens before beginDoc, so text that cannot be encoded raises without opening a
    // document.
    const QList<bool> modules = Code128Modules(text);
    if (modules.isEmpty())
        throw Exception(QStringLiteral("The number %1 cannot be printed as a barcode.").arg(text));
    beginDoc();
    constexpr double MmPerInch = 25.4;
    constexpr int QuietModules = 10; // blank paper a scanner needs either side
    const int dpi = Printer->Dpi();
    const int total = int(modules.size()) + 2 * QuietModules;
    // whole device pixels per module keep every bar edge sharp
    int module = std::max(1, int(std::lround(0.34 * dpi / MmPerInch)));
    // Modules shrink one pixel at a time until the symbol fits, never below 1 pixel. Example: 110
    // modules at 3 pixels make 330, so a 300-pixel page gets 2-pixel modules and a 220-pixel
    // symbol.
    while (module > 1 && total * module > PageWidth)
        --module;
    // 12 mm at 203 dpi rounds to 96 pixels; very low resolutions still get 8.
    const int height = std::max(8, int(std::lround(12.0 * dpi / MmPerInch)));
    QImage image(total * module, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    // The image starts all white, so only bar modules are painted. Each is a black stripe, module
    // pixels wide, down every row, shifted right past the left quiet zone.
    for (int m = 0; m < modules.size(); ++m) {
        if (!modules[m])
            continue;
        const int left = (QuietModules + m) * module;
        for (int y = 0; y < height; ++y) {
            uchar *row = image.scanLine(y);
            std::fill(row + left, row + left + module, uchar(0));
        }
    }
    const int top = Y + gap;
    // Centred, but placed at 0 when the symbol is still wider than the page.
    const int x = std::max(0, (PageWidth - image.width()) / 2);
    canvas()->StretchDraw(QRect(x, top, image.width(), image.height()), image);
    Y = top + image.height() + 5;
}

namespace {

// Raises before anything is printed when no file is chosen or the picture cannot be read; the
// reader's own error text goes into the message.
QImage loadLogo(const QString &fileName)
{
    if (fileName.isEmpty())
        throw Exception(QStringLiteral("No logo file has been chosen. Nothing was printed."));
    QImageReader reader(fileName);
    const QImage image = reader.read();
    if (image.isNull())
        throw Exception(
            QStringLiteral("Cannot load the logo picture \"%1\" (%2). Nothing was printed.")
                .arg(fileName, reader.errorString()));
    return image;
}

// Puts the printer's paper kind back after the job.
struct TillRollScope
{
    TPrinter *printer;
    bool previous;
    ~TillRollScope()
    {
        // The old paper kind comes back only once the document has ended or been aborted. The job
        // object is declared after this guard in runPrintJob, so it is destroyed first and sends
        // any open document before this runs.
        if (!printer->Printing())
            printer->SetTillRoll(previous);
    }
};

} // namespace

// Example: a stored index of 2 with name X against today's list A, B, X keeps 2. After a new
// printer makes the list A, N, B, X, the name is found at 3. With X uninstalled the result is -1.
int ResolveReceiptPrinter(const TRegistryTermApp &settings, const QStringList &printers)
{
    const int index = settings.GetReceiptPrinterIndex();
    const QString name = settings.GetReceiptPrinterName();
    if (index == 999999 || name.isEmpty())
        return index;
    if (index >= 0 && index < printers.size() && printers.at(index) == name)
        return index;
    return int(printers.indexOf(name));
}

static void runPrintJob(TRegistryTermApp *settings, const TSheetLayout &sheetLayout,
                        const TTillRollLayout &tillRollLayout, bool withLogo,
                        const QString &barcode)
{
    if (settings == nullptr)
        throw Exception(QStringLiteral("No printer settings. Nothing was printed."));
    TPrinter *printer = Printer();
    const int receiptIndex = ResolveReceiptPrinter(*settings, printer->Printers());
    if (receiptIndex == 999999)
        throw Exception(QStringLiteral("No receipt printer has been chosen. Nothing was printed."));
    if (receiptIndex == -1)
        throw Exception(QStringLiteral("The receipt printer \"%1\" is no longer installed. Nothing "
                                       "was printed. Choose the receipt printer again in Settings.")
                            .arg(settings->GetReceiptPrinterName()));

    // The paper kind is set before the job object is made, so the page size it reads is the one
    // for that paper.
    TillRollScope paper {printer, printer->TillRoll()};
    printer->SetTillRoll(settings->IsTillRollPrinter);
    TTermPrinter termPrinter(settings);
    // only the sheet layout prints the logo: a missing picture must not stop a till roll
    QImage logo;
    // The logo is read before anything is drawn, so an unreadable picture aborts the job with
    // nothing printed.
    if (withLogo && !settings->IsTillRollPrinter)
        logo = loadLogo(settings->GetLogoFileName());

    auto runLayout = [&](bool tillRoll) {
        if (tillRoll) {
            if (tillRollLayout)
                tillRollLayout(termPrinter);
        } else if (sheetLayout) {
            sheetLayout(termPrinter, withLogo ? &logo : nullptr);
        }
        // The barcode gap is Dpi * 3 / 25 pixels, about 3 mm: 24 pixels at 203 dpi.
        if (!barcode.isEmpty())
            termPrinter.PrintBarcode(barcode, termPrinter.Printer->Dpi() * 3 / 25);
    };

    bool switched = false;
    try {
        // When the receipt printer is already selected, the selection is left alone and switched
        // stays false, so nothing is reset afterwards.
        if (printer->PrinterIndex() == receiptIndex) {
            runLayout(termPrinter.TillRoll);
        } else {
            printer->SetPrinterIndex(receiptIndex);
            switched = true;
            runLayout(settings->IsTillRollPrinter);
        }
        // ended here rather than in the destructor so that a failure reaches the caller
        if (printer->Printing())
            printer->EndDoc();
    } catch (...) {
        // a layout that failed half-way prints nothing rather than half a receipt
        printer->Abort();
        if (switched)
            printer->SetPrinterIndex(-1);
        // Rethrown so that RunPrintJob records the failure and the caller sees it.
        throw;
    }
    // -1 puts the selection back on the default printer; the failure path above does the same.
    if (switched)
        printer->SetPrinterIndex(-1);
}

namespace {
TPrintKeeper &printKeeper()
{
    // One keeper for the process, made on first use. It starts empty, so jobs are not kept until
    // SetPrintKeeper is called.
    static TPrintKeeper keeper;
    return keeper;
}

void keepJob(const TPrintJob &job)
{
    // An empty keeper means no copies are wanted.
    if (!printKeeper())
        return;
    try {
        printKeeper()(job);
    } catch (const std::exception &e) {
        // keeping a copy must never turn a printed receipt into a failed one
        qCWarning(lcPrint) << "printed document not kept:" << e.what();
    }
}
} // namespace

void SetPrintKeeper(TPrintKeeper keeper)
{
    // Replaces any earlier keeper; passing an empty function stops keeping.
    printKeeper() = std::move(keeper);
}

void RunPrintJob(TRegistryTermApp *settings, const TSheetLayout &sheetLayout,
                 const TTillRollLayout &tillRollLayout, bool withLogo, const QString &barcode)
{
    // Worked out before the job so the record has it even when settings is null, in which case it
    // is false.
    const bool tillRoll = settings != nullptr && settings->IsTillRollPrinter;
    try {
        runPrintJob(settings, sheetLayout, tillRollLayout, withLogo, barcode);
    } catch (const std::exception &e) {
        // A failed job is recorded with false and the exception text, then the same exception
        // reaches the caller. Exceptions not derived from std::exception pass through without a
        // record.
        keepJob({settings, sheetLayout, tillRollLayout, withLogo, tillRoll, false,
                 QString::fromUtf8(e.what()), barcode});
        throw;
    }
    // A printed job is recorded with true and an empty message.
    keepJob({settings, sheetLayout, tillRollLayout, withLogo, tillRoll, true, QString(), barcode});
}
