// Fixture lists against the reference server: browsing leagues, special events and markets,
// the one-kind print list, the print dialog, the pages (logo, header, page numbers, no line
// cut at a page end, read back with pdftotext -bbox and pdfimages) and the receipt printer
// chosen again afterwards.
#include "BetTestSupport.h"
#include "ModalHelpers.h"
#include "controls/ScrollPanels.h"
#include "platform/Dialogs.h"
#include "reports/FixturePrintList.h"
#include "reports/PrintFixtures.h"
#include "reports/SelPrintFixtures.h"
#include "server/BettingStore.h"
#include "unit/ServerLinkFixture.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Word
{
    QString text;
    double xMin, yMin, xMax, yMax;
};
struct Page
{
    double width = 0, height = 0;
    QList<Word> words;
    // Joins the words with single spaces, so a phrase that pdftotext splits into several words,
    // such as "Page 3" or a league's name, can still be found with contains().
    QString text() const
    {
        QStringList t;
        for (const Word &w : words)
            t << w.text;
        return t.join(QLatin1Char(' '));
    }
};

// Runs pdftotext -bbox on the file and reads its markup with two regular expressions: each page
// match becomes a Page, each word inside it a Word. If the tool is missing or fails, the output is
// empty and so is the list. Word text is kept exactly as it stands in the markup; entities are not
// unescaped.
QList<Page> ReadPages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // Waits at most 60 seconds; whatever output has arrived by then is parsed.
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // DotMatchesEverything lets a page's body span many lines, and the lazy .*? stops at the first
    // closing tag, so two pages are never read as one.
    static const QRegularExpression page(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">(.*?)</page>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Page> pages;
    for (auto m = page.globalMatch(html); m.hasNext();) {
        const auto pm = m.next();
        // The page's size comes from its opening tag; its words are filled in below.
        Page pg {pm.captured(1).toDouble(), pm.captured(2).toDouble(), {}};
        const QString body = pm.captured(3);
        for (auto w = word.globalMatch(body); w.hasNext();) {
            const auto wm = w.next();
            pg.words.append({wm.captured(5), wm.captured(1).toDouble(), wm.captured(2).toDouble(),
                             wm.captured(3).toDouble(), wm.captured(4).toDouble()});
        }
        pages.append(pg);
    }
    return pages;
}

// Images per page (pdfimages -list).
QList<int> ImagesPerPage(const QString &file, int pages)
{
    // Returns one count for each of pages 1 to pages from pdfimages -list; a page that has no
    // image stays at 0.
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    p.waitForFinished(60000);
    QList<int> counts(pages, 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    // The first two lines of the listing are its column heading and a rule, so reading starts at
    // the third.
    for (const QString &line : lines.mid(2)) {
        const QStringList cols = line.simplified().split(' ');
        const int page = cols.value(0).toInt();
        // Column 0 is the page number and column 2 the type. Only rows of type "image" count, so
        // masks listed beside an image are not counted again. The empty last line reads as page 0
        // and is skipped, like any page beyond the range.
        if (page >= 1 && page <= pages && cols.value(2) == QLatin1String("image"))
            ++counts[page - 1];
    }
    return counts;
}

// Logs on, loads the texts and sets up two printers, so each test can print on the sheet printer
// and then check that the receipt printer was chosen again.
class FixtureListTest : public ServerLinkFixture
{
protected:
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        // After a fatal failure in the base SetUp, nothing below runs.
        if (HasFatalFailure())
            return;
        env->InstallPictures();
        // The printer is brought to a known state before the registry reads its printers.
        ResetPrinter();
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadPrinters();
        TermRegistry->ReadData();
        TermRegistry->SetLogoFileName(env->ProgramDir() + QStringLiteral("/Logo01.jpg"));
        AppTexts = new TAppTextStrings;
        // Logon must return exactly 1102 before the texts for the logon region can be loaded.
        ASSERT_EQ(Logon(), 1102);
        TextsHost host;
        LoadTexts(host, link->LogonRegionId, QStringLiteral("0"));
        // Loading the texts must not have asked the program to quit.
        ASSERT_EQ(host.Quits, 0);
        // a sheet printer beside the receipt printer (the built-in PDF one, a till roll)
        Printer()->SetSimulatedPrinters({QStringLiteral("Office Laser")});
        // The receipt printer is chosen as a till roll, and its index is kept so tests can check
        // it is chosen again after each print on the sheet printer.
        ChooseReceiptPrinter(TermRegistry, true);
        receiptIndex = PdfPrinterIndex();
        laserIndex = int(PrinterNames().indexOf(QStringLiteral("Office Laser")));
        // The simulated sheet printer must be listed, or every PrintOn(laserIndex) would pass -1.
        ASSERT_GE(laserIndex, 0);
        // Messages left over from logon and setup are dropped, so a test that expects none sees
        // only its own.
        recorder.Clear();
    }

    void TearDown() override
    {
        // The form is destroyed first, before the globals created in SetUp are deleted and set to
        // null.
        form.reset();
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        // Leaves the shared printer as the next test expects to find it.
        ResetPrinter();
        ServerLinkFixture::TearDown();
    }

    // Shared by SetUp and TearDown: aborts any open job, then leaves no simulated printers, sheet
    // mode and no chosen index.
    static void ResetPrinter()
    {
        TPrinter *p = Printer();
        p->Abort();
        p->SetSimulatedPrinters({});
        p->SetTillRoll(false);
        p->SetPrinterIndex(-1);
    }

    // Creates the selection form, owned by the fixture, makes it the global F_SelPrintFixtures,
    // and waits until its league grid has rows. The returned pointer stays valid until the next
    // Open or TearDown.
    TF_SelPrintFixtures *Open()
    {
        form = std::make_unique<TF_SelPrintFixtures>(nullptr);
        F_SelPrintFixtures = form.get();
        form->show();
        // This is only an EXPECT, so on a timeout the test goes on and League then fails because
        // it finds no row.
        EXPECT_TRUE(WaitFor([&] { return form->LeagueGrid && form->LeagueGrid->RowCount() > 0; }));
        return form.get();
    }

    // Clicks the league row of that name.
    void League(const QString &name)
    {
        ASSERT_TRUE(form->LeagueGrid);
        // Compares the first cell's text exactly; the first row that matches is the one clicked.
        for (int i = 0; i < form->LeagueGrid->RowCount(); ++i) {
            TBasePanel *row = form->LeagueGrid->Row(i);
            if (row->Cells.value(0) && row->Cells[0]->text() == name) {
                QTest::mouseClick(row, Qt::LeftButton);
                return;
            }
        }
        // FAIL leaves only this helper; the calling test goes on unless it checks for the failure
        // itself.
        FAIL() << "no league " << name.toStdString();
    }

    // Prints through the print form, the dialog answered with printer index; the document.
    QString PrintOn(int index)
    {
        // The queued answer is the printer index the next print dialog returns; that dialog must
        // be shown exactly once.
        Dialogs::Answers answers;
        answers.NextPrinter(index);
        const QString before = Printer()->LastDocumentPath();
        QTest::mouseClick(form->PrintForm->btnPrint, Qt::LeftButton);
        EXPECT_EQ(answers.Asked(), 1);
        const QString file = Printer()->LastDocumentPath();
        // An unchanged document path means nothing was written, and this is returned as an empty
        // string.
        return file == before ? QString() : file;
    }

    // Printer indices found in SetUp; both stay -1 until then.
    int receiptIndex = -1;
    int laserIndex = -1;
    std::unique_ptr<TF_SelPrintFixtures> form;
};

TEST_F(FixtureListTest, ALongListPrintsPagesWithLogoHeaderAndNumbersAndNoLineCut)
{
    Open();
    League(QStringLiteral("Amateur Sunday League"));
    ASSERT_TRUE(form->sgFixtures);
    // The league has 520 fixtures, enough to fill at least three pages.
    EXPECT_EQ(form->sgFixtures->RowCount(), 520);
    EXPECT_TRUE(form->btnAddToPrint->isEnabled());
    // The form's Print button stays off while the print list is empty.
    EXPECT_FALSE(form->btnPrint->isEnabled());
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    ASSERT_TRUE(form->PrintForm);
    EXPECT_TRUE(form->PrintForm->isVisible());
    // The list holds one entry more than the grid's 520 rows.
    EXPECT_EQ(form->PrintForm->List.Entries().size(), 521);
    EXPECT_TRUE(form->btnPrint->isEnabled());
    EXPECT_TRUE(form->PrintForm->btnAbort->isEnabled());

    const QString file = PrintOn(laserIndex);
    ASSERT_FALSE(file.isEmpty());
    // No message was shown; if one was, the joined texts appear in the failure report.
    EXPECT_TRUE(recorder.Entries().isEmpty()) << recorder.Texts().join('|').toStdString();
    EXPECT_EQ(Printer()->LastPrinterName(), "Office Laser");
    // receipts go to the receipt printer again
    EXPECT_EQ(Printer()->PrinterIndex(), receiptIndex);
    EXPECT_FALSE(form->PrintForm->isVisible());

    // for docs/make-print-images.sh
    if (const QString dir = qEnvironmentVariable("STAKORA_PRINT_COPY"); !dir.isEmpty())
        QFile::copy(file, dir + QStringLiteral("/fixture-list.pdf"));
    const QList<Page> pages = ReadPages(file);
    ASSERT_GE(pages.size(), 3);
    const QList<int> images = ImagesPerPage(file, int(pages.size()));
    // The sheet's 10 mm margin in points: 10 / 25.4 x 72 = 28.35.
    const double margin = 10.0 / 25.4 * 72.0;
    int fixtureLines = 0;
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const Page &p = pages[i];
        // pdfimages must report exactly one image, the logo, on each page.
        EXPECT_EQ(images[i], 1) << "the logo";
        // the header line ends with the page number: 1, 2, 3, ...
        const QString text = p.text();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(i + 1)));
        // the league's header on every page
        EXPECT_TRUE(text.contains(QLatin1String("Amateur Sunday League")));
        // every word inside the printable area: none is cut at the page's end
        for (const Word &w : p.words) {
            // One point of slack either way allows for rounding in the boxes: with the 28.35-point
            // margin, a word's top may lie no higher than 27.35 points from the page's top.
            EXPECT_GE(w.yMin, margin - 1.0) << w.text.toStdString();
            EXPECT_LE(w.yMax, p.height - margin + 1.0) << w.text.toStdString();
        }
        // a fixture title is one " - " word: count the lines
        for (const Word &w : p.words)
            if (w.text == QLatin1String("-"))
                ++fixtureLines;
    }
    // 520 dashes over all the pages means no fixture line was lost or printed twice where one page
    // ends and the next begins.
    EXPECT_EQ(fixtureLines, 520);
}

TEST_F(FixtureListTest, OneKindOfListAtATimeAsTheOperatorDecides)
{
    Open();
    League(QStringLiteral("English Premier"));
    ASSERT_TRUE(form->sgFixtures);
    const int matches = form->sgFixtures->RowCount();
    ASSERT_GT(matches, 0);
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    TF_PrintFixtures *print = form->PrintForm;
    // One entry more than the matches shown, as in any list of matches.
    ASSERT_EQ(print->List.Entries().size(), matches + 1);

    // special events onto a list of matches: text 360, No keeps the list
    QString specials;
    // The first league with betType 2 in the server's store is used as the league of special
    // events.
    for (const auto &l : BettingStore(server->Store()).Leagues())
        if (l.betType == 2 && specials.isEmpty())
            specials = l.name;
    ASSERT_FALSE(specials.isEmpty());
    League(specials);
    ASSERT_TRUE(form->sgFixtures);
    EXPECT_EQ(form->CurrentView, TF_SelPrintFixtures::View::Specials);
    recorder.Clear();
    // The recorder answers the next question with No.
    recorder.SetNextAnswer(false);
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    EXPECT_EQ(recorder.Texts(), QStringList {AppTexts->GetText(360)});
    // No leaves the list of matches untouched, both its kind and its size.
    EXPECT_EQ(print->List.ListKind(), TFixturePrintList::Kind::Matches);
    EXPECT_EQ(print->List.Entries().size(), matches + 1);
    // Yes clears it and adds the events with their competitors
    recorder.Clear();
    recorder.SetNextAnswer(true);
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    EXPECT_EQ(print->List.ListKind(), TFixturePrintList::Kind::Specials);
    // A list of special events has exactly as many entries as grid rows, with no extra one, and
    // one block for each event.
    EXPECT_EQ(print->List.Entries().size(), form->sgFixtures->RowCount());
    EXPECT_EQ(print->List.BlockCount(), form->Events.size());
    // and back: matches onto specials asks text 359
    League(QStringLiteral("English Premier"));
    recorder.Clear();
    recorder.SetNextAnswer(true);
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    EXPECT_EQ(recorder.Texts(), QStringList {AppTexts->GetText(359)});
    // Yes replaced the special events with the matches again, including the one extra entry.
    EXPECT_EQ(print->List.Entries().size(), matches + 1);

    // Clear empties it and turns itself and Print off
    QTest::mouseClick(print->btnAbort, Qt::LeftButton);
    EXPECT_TRUE(print->List.IsEmpty());
    EXPECT_FALSE(print->btnAbort->isEnabled());
    EXPECT_FALSE(print->btnPrint->isEnabled());
}

TEST_F(FixtureListTest, SpecialEventsPrintOnTheSecondLayoutAndCancelPrintsNothing)
{
    Open();
    QString specials;
    for (const auto &l : BettingStore(server->Store()).Leagues())
        if (l.betType == 2 && specials.isEmpty())
            specials = l.name;
    League(specials);
    ASSERT_FALSE(form->Events.isEmpty());
    // Copied before printing, so its name and first competitor can be looked for in the PDF
    // afterwards.
    const TPrintEvent first = form->Events.first();
    ASSERT_FALSE(first.Competitors.isEmpty());
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);

    // Cancel in the print dialog: nothing printed, the list kept
    {
        Dialogs::Answers answers;
        // The next print dialog is answered with Cancel.
        answers.NextCancel();
        const QString before = Printer()->LastDocumentPath();
        QTest::mouseClick(form->PrintForm->btnPrint, Qt::LeftButton);
        EXPECT_EQ(answers.Asked(), 1);
        // No new document was written.
        EXPECT_EQ(Printer()->LastDocumentPath(), before);
        EXPECT_FALSE(form->PrintForm->List.IsEmpty());
    }
    const QString file = PrintOn(laserIndex);
    ASSERT_FALSE(file.isEmpty());
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(first.Name)) << text.toStdString();
    EXPECT_TRUE(text.contains(first.Competitors.first().first));
    // the competitor's name and its odds on one line
    const QStringList lines = TextLines(text);
    // The escaped name and odds, with only whitespace between them, must match one of the text
    // lines, which gives a line index of 0 or more.
    EXPECT_GE(FindLine(lines, QRegularExpression::escape(first.Competitors.first().first)
                                  + "\\s+" + QRegularExpression::escape(first.Competitors.first().second)),
              0)
        << text.toStdString();
    EXPECT_EQ(Printer()->PrinterIndex(), receiptIndex);
}

TEST_F(FixtureListTest, ACorrectScoreMarketIsShownAndPrinted)
{
    Open();
    League(QStringLiteral("English Premier"));
    ASSERT_TRUE(form->sgFixtures);
    int withCs = -1;
    // Takes the first fixture that has a correct-score event.
    for (int i = 0; i < form->Fixtures.size() && withCs < 0; ++i)
        if (form->Fixtures[i].CsEventId)
            withCs = i;
    ASSERT_GE(withCs, 0);
    QTest::mouseClick(form->sgFixtures->Row(withCs), Qt::LeftButton);
    // Clicking a row records that row's index as MenuFixture, which the popup's actions use.
    EXPECT_EQ(form->MenuFixture, withCs);
    // The popup's first action is triggered directly, and the popup is then hidden so it does not
    // stay on screen.
    form->popupCsHf->actions().at(0)->trigger();
    form->popupCsHf->hide();
    ASSERT_EQ(form->CurrentView, TF_SelPrintFixtures::View::Market);
    ASSERT_TRUE(form->sgCSHF);
    EXPECT_TRUE(form->sgCSHF->isVisible());
    // The correct-score grid must show more than five outcomes.
    EXPECT_GT(form->sgCSHF->RowCount(), 5);
    EXPECT_TRUE(form->btnShowMatches->isVisible());
    // The header ends with text 86.
    EXPECT_TRUE(form->labFixHdr->text().endsWith(AppTexts->GetText(86)));
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    // The market list holds its rows plus one more entry.
    EXPECT_EQ(form->PrintForm->List.Entries().size(), form->sgCSHF->RowCount() + 1);
    // back to the league's matches
    QTest::mouseClick(form->btnShowMatches, Qt::LeftButton);
    EXPECT_EQ(form->CurrentView, TF_SelPrintFixtures::View::Matches);
    EXPECT_FALSE(form->btnShowMatches->isVisible());
    EXPECT_TRUE(form->sgFixtures->isVisible());

    // The print list still holds the market after going back to the matches, and that is what gets
    // printed.
    const QString file = PrintOn(laserIndex);
    ASSERT_FALSE(file.isEmpty());
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(form->MarketOutcomes.first().first)) << text.toStdString();
}

TEST_F(FixtureListTest, APrintingErrorSaysWhichPrinterAndWhyAndRestoresTheReceiptPrinter)
{
    Open();
    League(QStringLiteral("English Premier"));
    QTest::mouseClick(form->btnAddToPrint, Qt::LeftButton);
    // the PDF folder cannot be made: a file stands in its place
    const QString blocker = env->Root() + QStringLiteral("/blocked");
    QFile f(blocker);
    // A plain file at this path stops any folder of the same name from being made.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The old value is kept so it can be put back after the print.
    const QByteArray old = qgetenv("STAKORA_PDF_DIR");
    qputenv("STAKORA_PDF_DIR", (blocker + QStringLiteral("/pdf")).toUtf8());
    // The print fails, so no new document path is returned.
    EXPECT_TRUE(PrintOn(laserIndex).isEmpty());
    qputenv("STAKORA_PDF_DIR", old);
    // Exactly one message is shown: the error.
    ASSERT_EQ(recorder.Entries().size(), 1);
    const QString message = recorder.Entries()[0].text;
    EXPECT_TRUE(message.startsWith("Error when printing...")) << message.toStdString();
    EXPECT_TRUE(message.contains("Office Laser"));
    EXPECT_TRUE(message.contains(blocker));
    // The receipt printer is chosen again even after the failure.
    EXPECT_EQ(Printer()->PrinterIndex(), receiptIndex);
}

// ---- the page engine on its own

TEST(FixturePages, CellsFollowThePageWidthAndCentredTextsStayInTheirCells)
{
    // w = 2244 - 200 = 2044
    const QList<FixturePage::Cell> cells = FixturePage::MatchCells(2244);
    // The 100-pixel left margin plus each cell's offset. Only the first cell is left-aligned; the
    // five after it are centred.
    const int lefts[] = {100, 100 + 776, 100 + 940, 100 + 1103, 100 + 1267, 100 + 1369};
    const int widths[] = {776, 163, 163, 163, 102, 449};
    ASSERT_EQ(cells.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cells[i].left, lefts[i]) << i;
        EXPECT_EQ(cells[i].width, widths[i]) << i;
        EXPECT_EQ(cells[i].centred, i > 0) << i;
    }
    // A centred cell that starts at 1000 and is 100 wide.
    const FixturePage::Cell c {1000, 100, true};
    const struct
    {
        int textWidth, left;
    } cases[] = {{40, 1030}, {99, 1000}, {100, 1000}, {160, 1000}};
    // Worked cases: text 40 wide starts at 1000 + (100 - 40) / 2 = 1030. At 99, (100 - 99) / 2 is
    // 0 in integer arithmetic. Text 160 wide, wider than the cell, starts at the cell's left edge
    // and not at 970.
    for (const auto &t : cases)
        EXPECT_EQ(FixturePage::TextLeft(c, t.textWidth), t.left) << t.textWidth;
    // A left-aligned cell puts text of any width at its own left edge.
    EXPECT_EQ(FixturePage::TextLeft({100, 776, false}, 20), 100);
}

TEST(FixturePages, AnOverlongCellIsShortenedWithinItsCell)
{
    TestEnv env;
    TPrinter *printer = Printer();
    printer->SetSimulatedPrinters({});
    // Prints on the built-in PDF printer, in sheet mode.
    printer->SetPrinterIndex(int(PrinterNames().indexOf(TPrinter::PdfPrinterName)));
    printer->SetTillRoll(false);
    TFixturePrintList list;
    TPrintFixture f;
    f.Title = QStringLiteral("Home - Away");
    // Eighteen digits, far wider than the home-odds cell.
    f.HomeOdds = QStringLiteral("123456789012345678");
    f.DrawOdds = QStringLiteral("3.10");
    f.AwayOdds = QStringLiteral("2.40");
    f.MinAccumulator = QStringLiteral("1");
    f.KickOff = QStringLiteral("05 Dec 2026, 15:00");
    list.AddMatchFixtures(QStringLiteral("Test League"), {f});
    // Printed with no logo and a fixed print time instead of the clock.
    PrintFixtureList(printer, list, QImage(), QDateTime(QDate(2026, 12, 5), QTime(12, 0)));
    const QList<Page> pages = ReadPages(printer->LastDocumentPath());
    ASSERT_EQ(pages.size(), 1);
    // The cells for the printer's page width, in device pixels.
    const QList<FixturePage::Cell> cells = FixturePage::MatchCells(printer->PageWidth());
    // device pixels at 300 dpi to points, the sheet's 10 mm margin added
    auto points = [](int px) { return px * 72.0 / 300.0 + 10.0 / 25.4 * 72.0; };
    const Word *odds = nullptr;
    const Word *draw = nullptr;
    for (const Word &w : pages[0].words) {
        if (w.text.startsWith(QLatin1String("1234")))
            odds = &w;
        if (w.text == QLatin1String("3.10"))
            draw = &w;
    }
    ASSERT_TRUE(odds && draw);
    // The shortened odds end with the ellipsis character U+2026.
    EXPECT_TRUE(odds->text.endsWith(QChar(0x2026))) << odds->text.toStdString();
    // A cell left of 100 pixels becomes 100 x 72 / 300 + 28.35 = 52.35 points; half a point of
    // slack absorbs rounding in the boxes.
    EXPECT_GE(odds->xMin, points(cells[1].left) - 0.5);
    EXPECT_LE(odds->xMax, points(cells[2].left) + 0.5);
    // The draw odds still begin inside their own cell.
    EXPECT_GE(draw->xMin, points(cells[2].left));
    // The printer index is put back for the tests that follow.
    printer->SetPrinterIndex(-1);
}

} // namespace
