#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TPrinter;

// One match as a printed list shows it.
struct TPrintFixture
{
    QString Title; // "Home - Away"
    QString HomeOdds;
    QString DrawOdds; // empty for two outcomes
    QString AwayOdds;
    QString MinAccumulator;
    QString KickOff; // "05 Dec 2026, 15:00", or "17:30" later the same day
};

// One special event with its competitors (name, odds text).
struct TPrintEvent
{
    QString Name;
    QString KickOff;
    QList<QPair<QString, QString>> Competitors;
};

// What the print list holds: blocks of match fixtures and markets, or blocks of special
// events, never both. Each block is a header entry followed by its lines.
class TFixturePrintList
{
public:
    enum class Kind { Empty, Matches, Specials };
    struct Entry
    {
        bool Header = false;
        // a header: the title in cell 0; a match line: six cells; a competitor: name, odds
        QStringList Cells;
    };

    Kind ListKind() const { return m_kind; }
    bool IsEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry> &Entries() const { return m_entries; }
    int BlockCount() const { return m_blocks; }

    void Clear();
    void AddMatchFixtures(const QString &title, const QList<TPrintFixture> &fixtures);
    // The outcomes of one correct-score or half-time/full-time market (name, odds text).
    void AddMarket(const QString &title, const QList<QPair<QString, QString>> &outcomes);
    void AddSpecialEvents(const QString &league, const QList<TPrintEvent> &events);

private:
    void setKind(Kind kind);
    Kind m_kind = Kind::Empty;
    QList<Entry> m_entries;
    int m_blocks = 0;
};

// "05 Dec 2026, 15:00" for the first kick-off of a day, "17:30" for the next ones of the
// same day; previousDate carries the day from one call to the next.
QString PrintKickOffText(const QDateTime &kickOff, QString &previousDate);

// The page geometry of a printed fixture list, device pixels.
namespace FixturePage {
inline constexpr int LeftMargin = 100;

struct Cell
{
    int left;
    int width;
    bool centred;
};
// The six cells of a match line on a page pageWidth wide.
QList<Cell> MatchCells(int pageWidth);
// The two cells of a competitor line (second layout).
QList<Cell> CompetitorCells(int pageWidth);
// Where a text textWidth wide starts in a cell, and how much of it fits: a centred text
// wider than its cell starts at the cell's left edge and is shortened to the cell.
int TextLeft(const Cell &cell, int textWidth);
} // namespace FixturePage

// Prints the list on the current printer as pages: on every page the logo, a header line
// with the date and time ending in the page number, the header of the block the page
// continues, then as many entries as fit. Raises when the printing system fails.
void PrintFixtureList(TPrinter *printer, const TFixturePrintList &list, const QImage &logo,
                      const QDateTime &now);
