/*
 * Prints layouts through TTermPrinter to the PDF printer and reads the files back with pdftotext,
 * pdffonts and pdftoppm, checking page sizes, text positions in printer dots, fonts, barcodes and
 * pictures. Printer() is one shared object, so TermPrinterTest resets its state around every test.
 * Its print helper sets the paper kind, runs a layout in a scoped TTermPrinter whose destructor
 * sends the document, and returns the file. Positions are converted from PDF points to dots at 300
 * dpi for sheets and 203 dpi for till rolls. PrintJobTest adds settings with two simulated
 * printers and a logo, and checks printer choice, restoring the default, and failures that leave
 * no file.
 */
#include "Barcodes.h"
#include "TestEnv.h"
#include "config/RegistrySettings.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "printing/TermPrinter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// ---- reading back what was printed ----

struct Word
{
    QString text;
    // Bounding box in PDF points, measured from the top left of the page.
    double xMin, yMin, xMax, yMax; // points
};

struct PdfLayout
{
    QList<QSizeF> pages; // points
    QList<Word> words; // all pages, in order
    // Returns the first word whose text matches exactly. The pointer lives in words and is valid
    // only as long as the layout.
    const Word *find(const QString &text) const
    {
        for (const Word &w : words)
            if (w.text == text)
                return &w;
        return nullptr;
    }
};

// Standard output of a finished program; nullopt when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    // Waits up to 30 s. A timeout, crash or nonzero exit gives nullopt, so callers using
    // value_or("") just see empty output when the tool is absent.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

PdfLayout readPdf(const QString &file)
{
    PdfLayout layout;
    // pdftotext -bbox writes HTML to standard output ("-"), with one page element per page and one
    // word element per word.
    const QString html = QString::fromUtf8(run("pdftotext", {"-bbox", file, "-"}).value_or(""));
    static const QRegularExpression page(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    for (auto m = page.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        layout.pages.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Words are appended in document order across all pages.
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        layout.words.append({match.captured(5), match.captured(1).toDouble(),
                             match.captured(2).toDouble(), match.captured(3).toDouble(),
                             match.captured(4).toDouble()});
    }
    return layout;
}

double toDots(double points, int dpi)
{
    // Example: 72 points at 300 dpi is 300 dots.
    return points * dpi / 72.0;
}

QStringList pdfFiles(const QString &folder)
{
    // Only files, sorted by name; the tests use it to count documents.
    return QDir(folder).entryList({"*.pdf"}, QDir::Files, QDir::Name);
}

// ---- fixture: a fresh printer state around every test ----

class TermPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Aborts any open document, removes the simulated printers, page size override and fixed
    // document time, clears till roll, and selects the default printer through index -1.
    static void reset()
    {
        TPrinter *p = Printer();
        p->Abort();
        p->SetSimulatedPrinters({});
        p->OverridePageSize(QSize());
        p->SetDocumentTime(QDateTime());
        p->SetTillRoll(false);
        p->SetPrinterIndex(-1);
    }

    // Runs a layout on the default (PDF) printer and returns the file it wrote.
    QString print(bool tillRoll, const std::function<void(TTermPrinter &)> &layout)
    {
        Printer()->SetTillRoll(tillRoll);
        {
            TTermPrinter tp(tillRoll);
            layout(tp);
        }
        return Printer()->LastDocumentPath();
    }

    TestEnv env;
};

TEST_F(TermPrinterTest, PrinterListEndsWithPdfPrinterAndIndexOutsideListRaises)
{
    TPrinter *p = Printer();
    p->SetSimulatedPrinters({"Till A", "Sheet B"});
    const QStringList names = PrinterNames();
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.last(), "Stakora PDF");
    // The simulated printers come in the order given, and the PDF printer follows directly after
    // the last of them.
    EXPECT_EQ(names.indexOf("Sheet B") + 1, names.size() - 1);
    EXPECT_EQ(p->PrinterIndex(), DefaultPrinterIndex());

    const int count = int(names.size());
    // count is one past the end, and -2 is below the -1 that means default. Each must raise, not
    // clamp.
    for (int bad : {count, -2, 999999}) {
        try {
            p->SetPrinterIndex(bad);
            ADD_FAILURE() << "index " << bad << " accepted";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Printer index out of range");
        }
    }
    p->SetPrinterIndex(0);
    EXPECT_EQ(p->PrinterIndex(), 0);
    // -1 selects the default printer, and PrinterIndex then reports that printer's index, not -1.
    p->SetPrinterIndex(-1);
    EXPECT_EQ(p->PrinterIndex(), DefaultPrinterIndex());
}

TEST_F(TermPrinterTest, MeasuringOpensNoDocumentButPrintingDoes)
{
    // Measuring uses the canvas without opening a document; the first PrintAt opens one and leaves
    // Y unchanged.
    TTermPrinter tp(false);
    EXPECT_GT(tp.TextWidth("WWW"), tp.TextWidth("W"));
    EXPECT_GT(tp.AverageCharWidth(), 0);
    EXPECT_FALSE(Printer()->Printing());
    tp.PrintAt("x", 0);
    EXPECT_TRUE(Printer()->Printing());
    EXPECT_EQ(tp.Y, 0);
}

TEST_F(TermPrinterTest, DestructorSendsTheOpenDocument)
{
    const QString file = print(false, [](TTermPrinter &tp) { tp.PrintLine("Closing", 'L'); });
    EXPECT_FALSE(Printer()->Printing());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_NE(readPdf(file).find("Closing"), nullptr);
}

// Names are a fixed prefix, the document's date and time, and a three-digit counter that counts up
// for equal times.
TEST_F(TermPrinterTest, PdfFileNamesCarryTimeAndCounterAndNeverOverwrite)
{
    TPrinter *p = Printer();
    auto oneDoc = [&] {
        p->BeginDoc();
        p->Canvas()->TextOut(0, 0, "doc");
        p->EndDoc();
        return QFileInfo(p->LastDocumentPath()).fileName();
    };
    EXPECT_TRUE(
        QRegularExpression(R"(^stakora-\d{8}-\d{6}-\d{3}\.pdf$)").match(oneDoc()).hasMatch());

    // A fixed document time makes the names predictable, so the counter can be followed: 001, then
    // 002.
    p->SetDocumentTime(QDateTime(QDate(2026, 12, 12), QTime(15, 30, 12)));
    EXPECT_EQ(oneDoc(), "stakora-20261212-153012-001.pdf");
    EXPECT_EQ(oneDoc(), "stakora-20261212-153012-002.pdf");
    // A foreign file already holds counter 003, so the next document skips to 004 and leaves that
    // file's contents untouched.
    QFile taken(env.PdfDir() + "/stakora-20261212-153012-003.pdf");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    EXPECT_EQ(oneDoc(), "stakora-20261212-153012-004.pdf");
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "someone else's");
}

TEST_F(TermPrinterTest, PdfFolderIsCreatedWhenMissing)
{
    // With the folder removed, printing creates it again under the same path.
    QDir(env.PdfDir()).removeRecursively();
    const QString file = print(false, [](TTermPrinter &tp) { tp.PrintLine("x", 'L'); });
    EXPECT_TRUE(file.startsWith(env.PdfDir()));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(TermPrinterTest, PaperSizes)
{
    struct Case
    {
        bool tillRoll;
        double width, height; // points; height < 0: only checked to be short
    };
    // 226.77 points is an 80 mm roll and 595.28 by 841.89 points is A4. A till roll page is only
    // as tall as its content, so two lines stay under 100 points.
    for (const Case &c : {Case {true, 226.77, -1}, Case {false, 595.28, 841.89}}) {
        const QString file = print(c.tillRoll, [](TTermPrinter &tp) {
            tp.PrintLine("one", 'L');
            tp.PrintLine("two", 'L');
        });
        const PdfLayout pdf = readPdf(file);
        ASSERT_EQ(pdf.pages.size(), 1) << file.toStdString();
        EXPECT_NEAR(pdf.pages[0].width(), c.width, 0.6) << c.tillRoll;
        if (c.height > 0)
            EXPECT_NEAR(pdf.pages[0].height(), c.height, 0.6);
        else
            EXPECT_LT(pdf.pages[0].height(), 100.0); // two lines, not a whole page
    }
    Printer()->SetTillRoll(true);
    // The till roll page width is below the 1200-dot limit that PrintLine uses to halve wide
    // rolls.
    EXPECT_LT(Printer()->PageWidth(), 1200);
    Printer()->SetTillRoll(false);
    EXPECT_EQ(Printer()->PageWidth(), 2244); // A4 less 10 mm each side at 300 dpi
}

TEST_F(TermPrinterTest, TillRollGrowsWithItsContentAndSheetsContinueOnNewPages)
{
    auto lines = [](int n) {
        return [n](TTermPrinter &tp) {
            for (int i = 1; i <= n; ++i)
                tp.PrintLine(QString("line%1").arg(i), 'L');
        };
    };
    // Till roll heights grow with their lines: 40 lines give more than four times the height of 5,
    // all on one page, and the last line still lies inside it.
    const PdfLayout shortRoll = readPdf(print(true, lines(5)));
    const PdfLayout longRoll = readPdf(print(true, lines(40)));
    ASSERT_EQ(longRoll.pages.size(), 1);
    EXPECT_GT(longRoll.pages[0].height(), shortRoll.pages[0].height() * 4);
    const Word *last = longRoll.find("line40");
    ASSERT_NE(last, nullptr);
    EXPECT_LT(last->yMax, longRoll.pages[0].height());

    // On A4, 120 lines do not fit on one sheet and continue on a second page.
    const PdfLayout sheets = readPdf(print(false, lines(120)));
    ASSERT_EQ(sheets.pages.size(), 2);
    EXPECT_NE(sheets.find("line120"), nullptr);
}

TEST_F(TermPrinterTest, PrintColumnsPlacesCellsInCharacterColumns)
{
    struct Case
    {
        QStringList cells;
        QList<int> widths;
        QList<int> startColumns;
    };
    // A positive width right-aligns its cell and a negative width left-aligns it. startColumns are
    // where each text begins, counted in average character widths from the left margin.
    const QList<Case> cases = {
        // right in 5, left in 10 after a blank column, right in 6
        {{"42", "Name", "7.50"}, {5, -10, 6}, {3, 7, 18}},
        // a right-aligned cell wider than its field starts left of it
        {{"A", "123456"}, {-8, 3}, {1, 5}},
        // ... but never left of the paper
        {{"1234567", "B"}, {3, 8}, {0, 11}},
    };
    int cw = 0, lineH = 0;
    const QString file = print(false, [&](TTermPrinter &tp) {
        // A monospaced font makes the average character width the width of every character, so x
        // offsets divide evenly into columns.
        tp.SetFontName("DejaVu Sans Mono");
        tp.SetFontSize(10);
        cw = tp.AverageCharWidth();
        lineH = tp.Printer->Canvas()->TextHeight("WWWW");
        for (const Case &c : cases)
            tp.PrintColumns(c.cells, c.widths, 1);
    });
    ASSERT_GT(cw, 0);
    const PdfLayout pdf = readPdf(file);
    // The sheet's left margin of 10 mm in 300 dpi dots, about 118.1.
    const double margin = 10.0 * 300 / 25.4;
    double previousTop = -1;
    for (const Case &c : cases) {
        for (int i = 0; i < c.cells.size(); ++i) {
            const Word *w = pdf.find(c.cells[i]);
            ASSERT_NE(w, nullptr) << c.cells[i].toStdString();
            EXPECT_NEAR((toDots(w->xMin, 300) - margin) / cw, c.startColumns[i], 0.2)
                << c.cells[i].toStdString();
        }
        const double top = toDots(pdf.find(c.cells[0])->yMin, 300);
        // With 1 as the last argument of PrintColumns, rows come two line heights apart: the blank
        // line plus the row itself.
        if (previousTop >= 0) { // one blank line above every row
            EXPECT_NEAR(top - previousTop, 2 * lineH, 1.5);
        }
        previousTop = top;
    }
}

TEST_F(TermPrinterTest, PrintColumnsWithoutCellsStillAdvancesAndOpensTheDocument)
{
    TTermPrinter tp(false);
    const int lineH = tp.Printer->Canvas()->TextHeight("WWWW");
    tp.Y = 7;
    // With no cells, the call still opens the document and moves Y down by the two blank lines
    // plus one row line, 7 + 3 * lineH.
    tp.PrintColumns({}, {}, 2);
    EXPECT_TRUE(Printer()->Printing());
    EXPECT_EQ(tp.Y, 7 + 3 * lineH);
}

TEST_F(TermPrinterTest, PrintPositionedUsesFractionsAndTheFullWidthForNegativePositions)
{
    struct Case
    {
        int pageWidth;
        bool tillRoll;
    };
    // Wide and narrow till rolls and an A4 sheet are checked, all with the page width forced by
    // OverridePageSize.
    for (const Case &c : {Case {576, true}, Case {1600, true}, Case {2244, false}}) {
        Printer()->OverridePageSize(QSize(c.pageWidth, 3000));
        const int dpi = c.tillRoll ? 203 : 300;
        int yAfter = 0, lineH = 0;
        const QString file = print(c.tillRoll, [&](TTermPrinter &tp) {
            lineH = tp.Printer->Canvas()->TextHeight("WWW");
            // Positions are fractions of the page width from the left; -1.0 puts the text's right
            // edge at the full width.
            tp.PrintPositioned({"Left", "Half", "Right"}, {0.0, 0.5, -1.0}, 0);
            tp.PrintPositioned({"Gap"}, {0.25}, 30);
            yAfter = tp.Y;
        });
        // Each call moves Y down by one line plus its extra spacing: 0 for the first call, 30 for
        // the second.
        EXPECT_EQ(yAfter, 2 * lineH + 30);
        const PdfLayout pdf = readPdf(file);
        const Word *left = pdf.find("Left"), *half = pdf.find("Half"), *right = pdf.find("Right"),
                   *gap = pdf.find("Gap");
        ASSERT_TRUE(left && half && right && gap) << c.pageWidth;
        const double x0 = toDots(left->xMin, dpi);
        EXPECT_NEAR(toDots(half->xMin, dpi) - x0, c.pageWidth / 2, 2.0) << c.pageWidth;
        EXPECT_NEAR(toDots(right->xMax, dpi) - x0, c.pageWidth, 2.0) << c.pageWidth;
        EXPECT_NEAR(toDots(gap->xMin, dpi) - x0, c.pageWidth / 4, 2.0) << c.pageWidth;
        // The second row starts one line height plus the 30 dots of spacing below the first.
        EXPECT_NEAR(toDots(gap->yMin - left->yMin, dpi), lineH + 30, 1.5);
    }
}

TEST_F(TermPrinterTest, PrintLineAlignsAndHalvesOnlyWideTillRolls)
{
    struct Case
    {
        int pageWidth;
        bool tillRoll;
        int rightEdge;
    };
    // Only a till roll wider than 1200 dots has its right alignment moved to half the width (1201
    // gives 600). A sheet of the same width and a roll of exactly 1200 use their full width.
    // Centring always uses half the full width.
    for (const Case &c : {Case {1200, true, 1200}, Case {1201, true, 600}, Case {1201, false, 1201},
                          Case {576, true, 576}}) {
        Printer()->OverridePageSize(QSize(c.pageWidth, 4000));
        const int dpi = c.tillRoll ? 203 : 300;
        const QString file = print(c.tillRoll, [&](TTermPrinter &tp) {
            tp.PrintLine("Anchor", 'L');
            tp.PrintLine("Centre", 'C');
            tp.PrintLine("Right", 'R');
            tp.PrintLine("Other", 'x');
        });
        const PdfLayout pdf = readPdf(file);
        const Word *anchor = pdf.find("Anchor"), *centre = pdf.find("Centre"),
                   *right = pdf.find("Right"), *other = pdf.find("Other");
        ASSERT_TRUE(anchor && centre && right && other) << c.pageWidth;
        const double x0 = toDots(anchor->xMin, dpi);
        EXPECT_NEAR(toDots(right->xMax, dpi) - x0, c.rightEdge, 2.0) << c.pageWidth;
        EXPECT_NEAR(toDots((centre->xMin + centre->xMax) / 2, dpi) - x0, c.pageWidth / 2, 2.0);
        // An alignment character other than L, C or R prints at the left, like L.
        EXPECT_NEAR(toDots(other->xMin, dpi), x0, 0.5);
    }
}

TEST_F(TermPrinterTest, PrintTitleIsCentredInFixedsysAndRestoresTheFont)
{
    QFont before, after;
    int yAfter = 0, titleH = 0;
    const QString file = print(false, [&](TTermPrinter &tp) {
        tp.SetFontName("DejaVu Serif");
        tp.SetFontSize(11);
        // Italic, underline and bold are set, so the check after PrintTitle covers the whole font
        // and not just its family and size.
        tp.Printer->Canvas()->Font.setItalic(true);
        tp.Printer->Canvas()->Font.setUnderline(true);
        tp.BoldOn();
        before = tp.Printer->Canvas()->Font;
        tp.PrintTitle("RECEIPT");
        after = tp.Printer->Canvas()->Font;
        yAfter = tp.Y;
        tp.BoldOff();
        // The title font is set by hand after BoldOff, to measure the title line height that the Y
        // checks below use.
        QFont title("Fixedsys", 15);
        title.setBold(true);
        tp.Printer->Canvas()->Font = title;
        titleH = tp.Printer->Canvas()->TextHeight("RECEIPT");
    });
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.family(), "DejaVu Serif");
    EXPECT_EQ(after.pointSize(), 11);
    // Y moves down one dot plus two title line heights.
    EXPECT_EQ(yAfter, 1 + 2 * titleH);

    const PdfLayout pdf = readPdf(file);
    const Word *w = pdf.find("RECEIPT");
    ASSERT_NE(w, nullptr);
    const double margin = 10.0 * 300 / 25.4;
    EXPECT_NEAR(toDots((w->xMin + w->xMax) / 2, 300) - margin, 2244 / 2, 2.0);
    // The title's top lies one title line height plus one dot below the top margin.
    EXPECT_NEAR(toDots(w->yMin, 300) - margin, 1 + titleH, 1.5);
    // The PDF is expected to embed the bold monospaced DejaVu font for the Fixedsys title.
    EXPECT_TRUE(run("pdffonts", {file}).value_or("").contains("DejaVuSansMono-Bold"));
}

TEST_F(TermPrinterTest, PrintRuleFillsThePageWidth)
{
    for (char ch : {'-', '.'}) {
        int charW = 0;
        const QString file = print(true, [&](TTermPrinter &tp) {
            tp.SetFontName("Fixedsys");
            tp.SetFontSize(9);
            charW = tp.TextWidth(QString(QChar(ch)));
            tp.PrintRule(ch);
        });
        const PdfLayout pdf = readPdf(file);
        ASSERT_EQ(pdf.words.size(), 1) << ch;
        const Word &rule = pdf.words[0];
        // The rule holds as many copies of the character as fit in the 576-dot roll width, using
        // integer division: with charW 9 that is 64 characters.
        EXPECT_EQ(rule.text, QString(576 / charW, QChar(ch)));
        const double width = toDots(rule.xMax - rule.xMin, 203);
        EXPECT_LE(width, 576 + 1.0);
        // The rule reaches to within one character width of the right edge and never past it.
        EXPECT_GT(width, 576 - charW - 1.0);
    }
}

TEST_F(TermPrinterTest, PrintGraphicStretchesToHalfThePageWidth)
{
    QImage logo(300, 101, QImage::Format_RGB32);
    logo.fill(Qt::black);
    int yAfter = 0;
    const QString file = print(true, [&](TTermPrinter &tp) {
        tp.PrintGraphic(logo, 10, 4);
        yAfter = tp.Y;
    });
    // 576 wide: scale 1.92, height 101 * 1.92 / 2 = 96.96, bottom int(4 + 96.96) = 100
    EXPECT_EQ(yAfter, 105);

    const QString png = env.Root() + "/graphic";
    // Rendering at the roll's own 203 dpi makes one pixel one printer dot.
    ASSERT_TRUE(run("pdftoppm", {"-png", "-r", "203", "-singlefile", file, png}));
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    // The roll's printable width is taken as centred on the rendered page, and the top margin is 3
    // mm, about 24 dots.
    const double marginX = (page.width() - 576) / 2.0;
    const double marginY = 3.0 * 203 / 25.4;
    EXPECT_NEAR(ink.left() - marginX, 10, 1.5);
    EXPECT_NEAR(ink.top() - marginY, 4, 1.5);
    // 288 is half the 576-dot roll width, and 96 is the picture's 101 rows scaled by 288 / 300,
    // truncated.
    EXPECT_NEAR(ink.width(), 288, 1.5);
    EXPECT_NEAR(ink.height(), 96, 1.5);
}

TEST_F(TermPrinterTest, PrinterSetupDialogMakesTheChosenPrinterCurrent)
{
    TPrinter *p = Printer();
    p->SetSimulatedPrinters({"Till A", "Sheet B"});
    const int tillA = int(PrinterNames().indexOf("Till A"));
    const int sheetB = int(PrinterNames().indexOf("Sheet B"));
    struct Case
    {
        bool confirm;
        int choose;
        int expected;
    };
    // Cancel leaves the previous choice in place: the second case rejects Till A, so Sheet B stays
    // current.
    for (const Case &c :
         {Case {true, sheetB, sheetB}, Case {false, tillA, sheetB}, Case {true, tillA, tillA}}) {
        int shownRow = -2;
        // Runs once the modal dialog's event loop is running. It checks the dialog and list,
        // records the row shown at open, picks a row, and accepts or rejects.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "PrnSetupDlg");
            auto *list = dialog->findChild<QListWidget *>("lbPrinters");
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), PrinterNames().size());
            shownRow = list->currentRow();
            list->setCurrentRow(c.choose);
            c.confirm ? dialog->accept() : dialog->reject();
        });
        const int before = p->PrinterIndex();
        EXPECT_EQ(ExecutePrinterSetup(nullptr), c.confirm);
        // The dialog opens with the current printer selected.
        EXPECT_EQ(shownRow, before);
        EXPECT_EQ(p->PrinterIndex(), c.expected);
    }
}

// Replaces the PDF folder by a plain file so that the document cannot be written.
void blockPdfFolder(const QString &folder)
{
    // A plain file with the folder's name makes both creating the folder and writing the document
    // fail.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    blocker.open(QIODevice::WriteOnly);
}

TEST_F(TermPrinterTest, DocumentThatCannotBeWrittenIsReportedNotLost)
{
    // ended by the destructor, which cannot raise: the operator is told
    Messages::Recorder recorder;
    {
        Printer()->SetTillRoll(true);
        TTermPrinter tp(true);
        tp.PrintLine("lost?", 'L');
        blockPdfFolder(env.PdfDir());
    }
    EXPECT_FALSE(Printer()->Printing());
    ASSERT_EQ(recorder.Texts().size(), 1);
    EXPECT_TRUE(recorder.Texts()[0].startsWith("Cannot write the PDF file"))
        << recorder.Texts()[0].toStdString();
}

// ---- the print job ----

class PrintJobTest : public TermPrinterTest
{
public:
    // Settings are held under HKEY_LOCAL_MACHINE with full access. A 40 by 20 logo file is saved
    // and set as the settings' logo, so jobs that ask for a logo load it.
    void SetUp() override
    {
        TermPrinterTest::SetUp();
        settings = std::make_unique<TRegistryTermApp>("Stakora", "stakora", HKEY_LOCAL_MACHINE,
                                                      KEY_ALL_ACCESS);
        Printer()->SetSimulatedPrinters({"Till A", "Sheet B"});
        logoFile = env.ProgramDir() + "/logo.png";
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        ASSERT_TRUE(logo.save(logoFile));
        settings->SetLogoFileName(logoFile);
    }

    // The layouts record which one ran and the size of the logo the sheet layout was given (empty
    // when none), so tests can check the job's choices.
    void run(bool withLogo)
    {
        RunPrintJob(
            settings.get(),
            [&](TTermPrinter &tp, const QImage *logo) {
                ranSheet = true;
                sheetLogo = logo ? logo->size() : QSize();
                if (logo)
                    tp.PrintGraphic(*logo, 0, 0);
                tp.SetFontSize(10);
                tp.PrintTitle("Sheet");
            },
            [&](TTermPrinter &tp) {
                ranTillRoll = true;
                tp.PrintLine("Roll", 'L');
            },
            withLogo);
    }

    std::unique_ptr<TRegistryTermApp> settings;
    QString logoFile;
    bool ranSheet = false, ranTillRoll = false;
    QSize sheetLogo;
};

TEST_F(PrintJobTest, ReceiptPrinterAlreadySelectedStaysSelected)
{
    TPrinter *p = Printer();
    const int sheetB = int(PrinterNames().indexOf("Sheet B"));
    p->SetPrinterIndex(sheetB);
    settings->ReceiptPrinterIndex = sheetB;
    settings->IsTillRollPrinter = false;
    // The receipt printer is already current, so the sheet layout runs with the logo, and the
    // printer stays selected afterwards.
    run(true);
    EXPECT_TRUE(ranSheet);
    EXPECT_FALSE(ranTillRoll);
    EXPECT_EQ(sheetLogo, QSize(40, 20));
    EXPECT_EQ(p->PrinterIndex(), sheetB);
    EXPECT_EQ(p->LastPrinterName(), "Sheet B");
    EXPECT_FALSE(p->Printing());
    const PdfLayout pdf = readPdf(p->LastDocumentPath());
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_NEAR(pdf.pages[0].width(), 595.28, 0.6);
    EXPECT_NE(pdf.find("Sheet"), nullptr);
}

TEST_F(PrintJobTest, SwitchedPrinterGoesBackToTheDefault)
{
    TPrinter *p = Printer();
    const int tillA = int(PrinterNames().indexOf("Till A"));
    const int sheetB = int(PrinterNames().indexOf("Sheet B"));
    p->SetPrinterIndex(sheetB);
    p->SetTillRoll(false);
    settings->ReceiptPrinterIndex = tillA;
    settings->IsTillRollPrinter = true;
    run(true);
    EXPECT_TRUE(ranTillRoll);
    EXPECT_FALSE(ranSheet);
    EXPECT_EQ(p->LastPrinterName(), "Till A");
    // After printing on a printer the job had to select, the default printer is selected, not the
    // one current before the job.
    EXPECT_EQ(p->PrinterIndex(), DefaultPrinterIndex());
    EXPECT_NE(p->PrinterIndex(), sheetB);
    EXPECT_FALSE(p->TillRoll()); // the paper kind is the job's own
    const PdfLayout pdf = readPdf(p->LastDocumentPath());
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_NEAR(pdf.pages[0].width(), 226.77, 0.6);
    EXPECT_NE(pdf.find("Roll"), nullptr);
}

TEST_F(PrintJobTest, FailuresRaiseAndPrintNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(PrintJobTest &)> arrange;
        const char *message;
    };
    // 999999 and 50 both lie outside the list yet give different messages, so the test checks each
    // message separately.
    const QList<Case> cases = {
        {"missing logo", [](PrintJobTest &t) { t.settings->SetLogoFileName(t.logoFile + ".gone"); },
         "Cannot load the logo picture"},
        {"no printer chosen", [](PrintJobTest &t) { t.settings->ReceiptPrinterIndex = 999999; },
         "No receipt printer has been chosen"},
        {"index past the list", [](PrintJobTest &t) { t.settings->ReceiptPrinterIndex = 50; },
         "Printer index out of range"},
    };
    for (const Case &c : cases) {
        // Valid settings are restored each time around, so each case breaks just one thing.
        settings->ReceiptPrinterIndex = int(PrinterNames().indexOf("Till A"));
        settings->SetLogoFileName(logoFile);
        ranSheet = ranTillRoll = false;
        c.arrange(*this);
        try {
            run(true);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(c.message)) << c.name << ": " << e.what();
        }
        // Each failure comes before any layout runs: no file is written, the default printer is
        // selected, and nothing is left printing.
        EXPECT_FALSE(ranSheet || ranTillRoll) << c.name;
        EXPECT_TRUE(pdfFiles(env.PdfDir()).isEmpty()) << c.name;
        EXPECT_EQ(Printer()->PrinterIndex(), DefaultPrinterIndex()) << c.name;
        EXPECT_FALSE(Printer()->Printing()) << c.name;
    }
}

TEST_F(PrintJobTest, ReceiptPrinterIsFoundByItsNameWhenTheListShifts)
{
    struct Case
    {
        const char *name;
        QStringList before; // system printers when the printer was chosen
        const char *chosen;
        QStringList now; // system printers at the print
        const char *printedOn; // "": nothing printed, the operator is told
    };
    // The printer is looked up by its stored name in the list as it is now. A name missing from
    // that list means no print at all, rather than printing on whatever printer is now at the
    // stored index.
    const Case cases[] = {
        // a printer added to the system: the built-in PDF printer moves one down
        {"printer added",
         {"Till A", "Sheet B"},
         "Stakora PDF",
         {"Till A", "Laser B", "Sheet B"},
         "Stakora PDF"},
        {"printer removed before it", {"Till A", "Sheet B"}, "Sheet B", {"Sheet B"}, "Sheet B"},
        {"list unchanged", {"Till A", "Sheet B"}, "Sheet B", {"Till A", "Sheet B"}, "Sheet B"},
        {"printer gone", {"Till A", "Sheet B"}, "Till A", {"Sheet B", "Laser C"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Printer()->SetSimulatedPrinters(c.before);
        // Index and name are stored while the "before" list is active. The list is then swapped,
        // so the stored index may point at another printer.
        settings->SetReceiptPrinterIndex(int(PrinterNames().indexOf(c.chosen)));
        settings->SetReceiptPrinterName(c.chosen);
        settings->IsTillRollPrinter = true;
        const int storedIndex = settings->GetReceiptPrinterIndex();
        Printer()->SetSimulatedPrinters(c.now);
        ranTillRoll = false;
        const int files = int(pdfFiles(env.PdfDir()).size());
        // An empty printedOn marks the case where printing must fail.
        if (*c.printedOn) {
            run(false);
            EXPECT_TRUE(ranTillRoll);
            EXPECT_EQ(Printer()->LastPrinterName(), c.printedOn);
            EXPECT_EQ(pdfFiles(env.PdfDir()).size(), files + 1);
        } else {
            try {
                run(false);
                ADD_FAILURE() << "printed although the printer is gone";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(),
                          QStringLiteral("The receipt printer \"%1\" is no longer "
                                         "installed. Nothing was printed. Choose the "
                                         "receipt printer again in Settings.")
                              .arg(c.chosen));
            }
            EXPECT_FALSE(ranTillRoll);
            EXPECT_EQ(pdfFiles(env.PdfDir()).size(), files);
        }
        // the index stays as it was stored
        EXPECT_EQ(settings->GetReceiptPrinterIndex(), storedIndex);
    }
    // settings that hold an index without a name print on that index
    Printer()->SetSimulatedPrinters({"Till A", "Sheet B"});
    settings->ReceiptPrinterName.clear();
    settings->ReceiptPrinterIndex = 1;
    // With no stored name, the stored index is used as it is.
    EXPECT_EQ(ResolveReceiptPrinter(*settings, PrinterNames()), 1);
}

TEST_F(PrintJobTest, DocumentThatCannotBeWrittenRaisesFromTheJob)
{
    settings->ReceiptPrinterIndex = int(PrinterNames().indexOf("Till A"));
    settings->IsTillRollPrinter = true;
    Messages::Recorder recorder;
    try {
        // Inside a job the write failure raises to the caller instead of being shown, so the
        // recorder stays empty.
        RunPrintJob(
            settings.get(), nullptr,
            [&](TTermPrinter &tp) {
                tp.PrintLine("receipt", 'L');
                blockPdfFolder(env.PdfDir());
            },
            false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot write the PDF file")) << e.what();
    }
    EXPECT_TRUE(recorder.Texts().isEmpty());
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_EQ(Printer()->PrinterIndex(), DefaultPrinterIndex());
}

TEST_F(PrintJobTest, LayoutThatFailsHalfWayLeavesNoDocument)
{
    settings->ReceiptPrinterIndex = int(PrinterNames().indexOf("Till A"));
    settings->IsTillRollPrinter = true;
    // A layout that throws part way through leaves no file, and the default printer is selected
    // again.
    EXPECT_THROW(RunPrintJob(
                     settings.get(), nullptr,
                     [](TTermPrinter &tp) {
                         tp.PrintLine("half", 'L');
                         throw Exception("layout failed");
                     },
                     false),
                 Exception);
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_TRUE(pdfFiles(env.PdfDir()).isEmpty());
    EXPECT_EQ(Printer()->PrinterIndex(), DefaultPrinterIndex());
}

} // namespace

TEST_F(TermPrinterTest, BarcodeReadsBackAsItsTextOnBothPapers)
{
    // receipt numbers as the server gives them, an odd digit count (Code 128 packs digit
    // pairs) and a number longer than the roll would take at full module width
    const QStringList numbers = {"48151623", "7", "120034567", "98765432109876543210"};
    for (const bool tillRoll : {true, false}) {
        for (const QString &number : numbers) {
            SCOPED_TRACE((tillRoll ? "till roll " : "sheet ") + number.toStdString());
            int yAfter = 0, pageWidth = 0;
            const QString file = print(tillRoll, [&](TTermPrinter &tp) {
                tp.PrintLine("Receipt", 'L');
                tp.PrintBarcode(number, 10);
                yAfter = tp.Y;
                pageWidth = tp.PageWidth;
                tp.PrintLine("after", 'L');
            });
            EXPECT_EQ(BarcodesInPdf(file), QStringList {number});
            // about 12 mm of bars below the line before it
            const int dpi = tillRoll ? TPrinter::TillRollDpi : TPrinter::SheetDpi;
            // dpi * 11 / 25 is about 11 mm in dots, using integer arithmetic: 132 at 300 dpi.
            EXPECT_GT(yAfter, dpi * 11 / 25);
            // the text after it is below the bars, not over them
            const PdfLayout pdf = readPdf(file);
            ASSERT_NE(pdf.find("after"), nullptr);
            // The next line starts at the Y the barcode left, allowing 2 dots of rounding.
            EXPECT_GE(toDots(pdf.find("after")->yMin, dpi), yAfter - 2);
            EXPECT_GT(pageWidth, 0);
        }
    }
}

TEST_F(TermPrinterTest, Code128ModulesOfADigitString)
{
    // start C (11) + three digit pairs (33) + check (11) + stop (13)
    const QList<bool> modules = Code128Modules("123456");
    // 68 modules: start code (11), three digit pairs (33), check (11) and stop (13). The first and
    // last modules are bars.
    ASSERT_EQ(modules.size(), 68);
    EXPECT_TRUE(modules.first());
    EXPECT_TRUE(modules.last());
    // start code C: 11010011100
    const QList<bool> startC
        = {true, true, false, true, false, false, true, true, true, false, false};
    EXPECT_EQ(modules.mid(0, 11), startC);
    // An empty text gives no modules.
    EXPECT_TRUE(Code128Modules(QString()).isEmpty());
}

TEST_F(PrintJobTest, BarcodeFollowsTheLayoutThatRan)
{
    for (const bool tillRoll : {true, false}) {
        SCOPED_TRACE(tillRoll);
        settings->ReceiptPrinterIndex
            = int(PrinterNames().indexOf(tillRoll ? "Till A" : "Sheet B"));
        settings->IsTillRollPrinter = tillRoll;
        // The last argument gives the job a barcode, which is printed on whichever layout the
        // settings chose.
        RunPrintJob(
            settings.get(), [](TTermPrinter &tp, const QImage *) { tp.PrintTitle("Sheet"); },
            [](TTermPrinter &tp) { tp.PrintLine("Roll", 'L'); }, true, "30001234");
        const QString file = Printer()->LastDocumentPath();
        EXPECT_EQ(BarcodesInPdf(file), QStringList {"30001234"});
        EXPECT_NE(readPdf(file).find(tillRoll ? "Roll" : "Sheet"), nullptr);
    }
}
