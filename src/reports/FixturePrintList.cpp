/*
 * Collects match fixtures, markets or special events as a flat list of header and line entries,
 * and prints the list as paged columns. TFixturePrintList appends blocks and clears itself when
 * the kind of content changes. FixturePage turns the page width into cell positions. A private
 * page engine walks the entries once, starting a new page with the logo, a date line and the
 * repeated block header whenever the next entry would not fit. PrintFixtureList opens the
 * document, runs the engine and ends the document, aborting it on any exception.
 */
#include "FixturePrintList.h"

#include "platform/Printers.h"

#include <QFontMetrics>
#include <QLocale>
#include <algorithm>

void TFixturePrintList::Clear()
{
    m_entries.clear();
    m_blocks = 0;
    m_kind = Kind::Empty;
}

void TFixturePrintList::setKind(Kind kind)
{
    // Adding matches to a list of special events, or the reverse, first discards what was there;
    // adding more of the same kind appends. Example: AddMarket after AddSpecialEvents leaves only
    // the market.
    if (m_kind != Kind::Empty && m_kind != kind)
        Clear();
    m_kind = kind;
}

void TFixturePrintList::AddMatchFixtures(const QString &title,
                                         const QList<TPrintFixture> &fixtures)
{
    setKind(Kind::Matches);
    // A match block counts once however many fixtures it has, and an empty fixture list still adds
    // its header.
    ++m_blocks;
    m_entries.append({true, {title}});
    // Each fixture becomes a six-cell line in column order: title, three odds, minimum
    // accumulator, kick-off.
    for (const TPrintFixture &f : fixtures)
        m_entries.append(
            {false, {f.Title, f.HomeOdds, f.DrawOdds, f.AwayOdds, f.MinAccumulator, f.KickOff}});
}

void TFixturePrintList::AddMarket(const QString &title,
                                  const QList<QPair<QString, QString>> &outcomes)
{
    setKind(Kind::Matches);
    ++m_blocks;
    m_entries.append({true, {title}});
    // Two cells per outcome, which the page engine lays out as a competitor line even in a match
    // list.
    for (const auto &o : outcomes)
        m_entries.append({false, {o.first, o.second}});
}

void TFixturePrintList::AddSpecialEvents(const QString &league, const QList<TPrintEvent> &events)
{
    setKind(Kind::Specials);
    for (const TPrintEvent &e : events) {
        // Here each event is a block of its own. Its kick-off is a second header cell, which
        // prints at the right edge.
        ++m_blocks;
        // An empty league leaves just the event name, without the separator.
        QString title = league.isEmpty() ? e.Name : league + QStringLiteral(": ") + e.Name;
        m_entries.append({true, {title, e.KickOff}});
        for (const auto &c : e.Competitors)
            m_entries.append({false, {c.first, c.second}});
    }
}

QString PrintKickOffText(const QDateTime &kickOff, QString &previousDate)
{
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // The day is compared in the system locale's short format, while the printed text is always in
    // UK English.
    const QString date = QLocale().toString(kickOff.date(), QLocale::ShortFormat);
    if (date != previousDate) {
        previousDate = date;
        return english.toString(kickOff, QStringLiteral("dd MMM yyyy, hh:mm"));
    }
    return kickOff.toString(QStringLiteral("hh:mm"));
}

namespace FixturePage {

QList<Cell> MatchCells(int pageWidth)
{
    // Example for a 2600-pixel page: w is 2400 and the title cell spans 100 to 1012. The three
    // odds cells are 192 wide at 1012, 1204 and 1396, the minimum accumulator is 120 wide at 1588,
    // and the kick-off is 528 wide at 1708.
    const int w = pageWidth - 2 * LeftMargin;
    return {
        {LeftMargin, int(0.38 * w), false},
        {LeftMargin + int(0.38 * w), int(0.08 * w), true},
        {LeftMargin + int(0.46 * w), int(0.08 * w), true},
        {LeftMargin + int(0.54 * w), int(0.08 * w), true},
        {LeftMargin + int(0.62 * w), int(0.05 * w), true},
        {LeftMargin + int(0.67 * w), int(0.22 * w), true},
    };
}

QList<Cell> CompetitorCells(int pageWidth)
{
    const int w = pageWidth - 2 * LeftMargin;
    // The name starts 4 % in and is 56 % wide; the odds start at 62 %, centred in 16 %.
    return {
        {LeftMargin + int(0.04 * w), int(0.56 * w), false},
        {LeftMargin + int(0.62 * w), int(0.16 * w), true},
    };
}

int TextLeft(const Cell &cell, int textWidth)
{
    // Example: a centred cell 192 wide holding text 92 wide starts it 50 pixels in. Left-aligned
    // cells and over-wide texts start at the cell's edge.
    if (!cell.centred || textWidth >= cell.width)
        return cell.left;
    return cell.left + (cell.width - textWidth) / 2;
}

} // namespace FixturePage

namespace {

using FixturePage::Cell;

class PageEngine
{
public:
    PageEngine(TPrinter *printer, const TFixturePrintList &list, const QImage &logo,
               const QDateTime &now)
        : m_printer(printer), m_canvas(printer->Canvas()), m_list(list), m_logo(logo),
          m_width(printer->PageWidth()), m_height(printer->PageHeight())
    {
        // The date line shows the moment passed in, so every page carries the same text.
        m_dateText = QLocale().toString(now, QLocale::ShortFormat);
        // A special-events list lays every line out as a competitor line.
        m_second = list.ListKind() == TFixturePrintList::Kind::Specials;
    }

    void Run()
    {
        // The caller's font is kept and put back after the last page.
        const QFont kept = m_canvas->Font;
        m_canvas->Font.setPointSize(10);
        m_canvas->Font.setBold(false);
        // Line height is 1.4 times a 10-point letter: a letter 50 pixels high gives 70.
        m_lineHeight = m_canvas->TextHeight(QStringLiteral("W")) * 14 / 10;
        const QList<TFixturePrintList::Entry> &entries = m_list.Entries();
        int fit = 0;
        QString block;
        for (int i = 0; i < entries.size(); ++i) {
            const auto &entry = entries[i];
            // a block header is never the last line of a page
            const int needed = entry.Header && i + 1 < entries.size() ? 2 : 1;
            // fit counts the entries left on the page. Example: with one place left, a header
            // followed by more entries needs two, so a new page starts and the header leads it.
            if (fit < needed)
                fit = pageStart(entry.Header ? QString() : block);
            if (entry.Header)
                block = entry.Cells.value(0);
            printEntry(entry);
            --fit;
        }
        m_canvas->Font = kept;
    }

private:
    // Logo, header line and the header of the block the page continues; gives how many
    // entries fit below them.
    int pageStart(const QString &continuedBlock)
    {
        // The first page is the one BeginDoc opened; later ones ask for a new page.
        if (m_page > 0)
            m_printer->NewPage();
        ++m_page;
        m_y = 0;
        const int left = FixturePage::LeftMargin;
        const int usable = m_width - 2 * left;
        if (!m_logo.isNull() && m_logo.width() > 0) {
            // The logo takes 30 % of the usable width and at most an eighth of the page height.
            // Example: 2400 usable gives 720, so a 400 by 200 picture becomes 720 by 360 unless
            // the page is under 2880 high.
            const int logoWidth = usable * 3 / 10;
            const int logoHeight
                = std::min(m_height / 8, int(double(m_logo.height()) * logoWidth / m_logo.width()));
            m_canvas->StretchDraw(QRect(left, m_y, logoWidth, logoHeight), m_logo);
            m_y += logoHeight + 10;
        }
        // the date and time, the page number at the right edge
        const QString number = QStringLiteral("Page ") + QString::number(m_page);
        m_canvas->TextOut(left, m_y, m_dateText);
        m_canvas->TextOut(left + usable - m_canvas->TextWidth(number), m_y, number);
        m_y += m_lineHeight;
        if (!continuedBlock.isEmpty()) {
            printHeader({continuedBlock});
            m_y += m_lineHeight;
        }
        // the first entry a small line's height below
        const QFont body = m_canvas->Font;
        m_canvas->Font.setPointSize(8);
        // The gap is the height of an 8-point sample plus 5 pixels; the body font is restored
        // after measuring.
        m_y += m_canvas->TextHeight(QStringLiteral("WWWWWWWWWWWWWWWWWW")) + 5;
        m_canvas->Font = body;
        // Example: a 3500-pixel page with the first entry at 400 and lines of 70 takes 44 entries.
        // The minimum of 1 lets printing go on even when the top of the page is overfull.
        return std::max(1, (m_height - m_y) / m_lineHeight);
    }

    void printHeader(const QStringList &cells)
    {
        const QFont body = m_canvas->Font;
        m_canvas->Font.setBold(true);
        m_canvas->Font.setPointSize(11);
        const int left = FixturePage::LeftMargin;
        const int usable = m_width - 2 * left;
        QString extra = cells.value(1);
        const int extraWidth = extra.isEmpty() ? 0 : m_canvas->TextWidth(extra);
        // The title gives up the width of the right-hand text plus two W widths of space, so both
        // fit on one line.
        const int room = usable - (extraWidth ? extraWidth + m_canvas->TextWidth(QStringLiteral("WW")) : 0);
        m_canvas->TextOut(left, m_y, fitted(cells.value(0), room));
        if (!extra.isEmpty())
            m_canvas->TextOut(left + usable - extraWidth, m_y, extra);
        m_canvas->Font = body;
    }

    void printEntry(const TFixturePrintList::Entry &entry)
    {
        if (entry.Header) {
            printHeader(entry.Cells);
        } else {
            const QList<Cell> cells = m_second || entry.Cells.size() == 2
                ? FixturePage::CompetitorCells(m_width)
                : FixturePage::MatchCells(m_width);
            // Cells beyond the layout are skipped, as are layout cells with no text, and empty
            // texts are not drawn.
            for (int c = 0; c < cells.size() && c < entry.Cells.size(); ++c) {
                const QString text = fitted(entry.Cells[c], cells[c].width);
                if (text.isEmpty())
                    continue;
                m_canvas->TextOut(FixturePage::TextLeft(cells[c], m_canvas->TextWidth(text)),
                                  m_y, text);
            }
        }
        m_y += m_lineHeight;
    }

    // The text shortened with an ellipsis to width pixels.
    QString fitted(const QString &text, int width) const
    {
        if (m_canvas->TextWidth(text) <= width)
            return text;
        // The elision is measured with the device font, so the result fits in device pixels.
        return QFontMetrics(m_canvas->DeviceFont()).elidedText(text, Qt::ElideRight, width);
    }

    TPrinter *m_printer;
    TCanvas *m_canvas;
    const TFixturePrintList &m_list;
    QImage m_logo;
    int m_width;
    int m_height;
    QString m_dateText;
    bool m_second = false;
    int m_lineHeight = 1;
    int m_page = 0;
    int m_y = 0;
};

} // namespace

void PrintFixtureList(TPrinter *printer, const TFixturePrintList &list, const QImage &logo,
                      const QDateTime &now)
{
    printer->BeginDoc();
    try {
        // Any exception from the engine aborts the document, so nothing half-printed is sent, and
        // then passes on to the caller.
        PageEngine(printer, list, logo, now).Run();
        printer->EndDoc();
    } catch (...) {
        printer->Abort();
        throw;
    }
}
