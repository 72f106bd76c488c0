#pragma once

#include "platform/Printers.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TRegistryTermApp;

// Draws one print job on the process-wide printer: text in device pixels at a running
// vertical position Y that only grows. The document opens with the first printing
// operation and is sent when the job ends.
class TTermPrinter
{
public:
    // TillRoll from the settings' IsTillRollPrinter; page size from the current printer.
    explicit TTermPrinter(TRegistryTermApp *settings);
    explicit TTermPrinter(bool tillRoll);
    // Sends a document that is still open.
    ~TTermPrinter();
    TTermPrinter(const TTermPrinter &) = delete;
    TTermPrinter &operator=(const TTermPrinter &) = delete;

    bool TillRoll;
    int Y = 0;
    TPrinter *Printer;
    int PageWidth;
    int PageHeight;

    void SetFontName(const QString &name);
    void SetFontSize(int points);
    // Emphasis around sheet titles; PrintTitle keeps it, its own font is restored after.
    void BoldOn();
    void BoldOff();

    int TextWidth(const QString &text) const;
    // Width of the alphabet in both cases divided by 52: one character column.
    int AverageCharWidth() const;

    // Centred in "Fixedsys" 15 below a blank band of its own height; the font in force
    // before is restored.
    void PrintTitle(const QString &text);
    // One table row in character columns: widths[i] > 0 right-aligns cell i in a field of
    // widths[i] columns followed by one blank column, widths[i] <= 0 left-aligns it after
    // one blank column in a field of -widths[i] columns.
    void PrintColumns(const QStringList &cells, const QList<int> &widths, int linesBefore);
    // One row with cell i at positions[i] of the page width; a negative position puts the
    // cell against the right edge. gap pixels are left above the row.
    void PrintPositioned(const QStringList &cells, const QList<double> &positions, int gap);
    // align 'L', 'C' or 'R' (anything else is 'L').
    void PrintLine(const QString &text, char align);
    // Text at (x, Y); Y stays.
    void PrintAt(const QString &text, int x);
    // A full-width line of ch.
    void PrintRule(char ch);
    // The picture at x, half the page wide, in proportion, gap pixels below Y.
    void PrintGraphic(const QImage &graphic, int x, int gap);
    // text as a Code 128 barcode centred on the page, gap pixels below Y, about 12 mm high
    // with bars at least 1/3 mm wide (narrower only when the page is too narrow). Raises
    // when the text cannot be put in a barcode.
    void PrintBarcode(const QString &text, int gap);

private:
    void beginDoc();
    TCanvas *canvas() const { return Printer->Canvas(); }
};

using TSheetLayout = std::function<void(TTermPrinter &, const QImage *logo)>;
using TTillRollLayout = std::function<void(TTermPrinter &)>;

// Prints one job on the receipt printer of the settings: the till-roll layout on a till-roll
// printer, else the sheet layout (given the logo when withLogo), followed by barcode as a
// Code 128 barcode when it is not empty (receipt numbers, for the payout scanner). Raises
// with a message for the operator when nothing or not everything could be printed; the
// printer selection is back on the default printer whenever the job changed it.
void RunPrintJob(TRegistryTermApp *settings, const TSheetLayout &sheetLayout,
                 const TTillRollLayout &tillRollLayout, bool withLogo,
                 const QString &barcode = QString());

// The receipt printer's index in today's printer list. The settings keep an index, and a
// printer added to the system shifts the list: while the printer at the stored index still
// has the stored name the index holds, else the printer is found by its name. -1 when the
// named printer is no longer installed; the stored index as it is when no name was stored
// (999999: none chosen).
int ResolveReceiptPrinter(const TRegistryTermApp &settings, const QStringList &printers);

// The modules of text as a Code 128 barcode, one bool per module (true: a bar), without
// quiet zones; empty when text cannot be encoded.
QList<bool> Code128Modules(const QString &text);
