#pragma once

#include "betting/Odds.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class FootballFixtureList;

// Outcome codes of a match result, also the tags of the outcome boxes.
namespace Outcome {
inline constexpr int Home = 4;
inline constexpr int Draw = 2;
inline constexpr int Away = 1;
} // namespace Outcome

// One match of a league as the league-fixtures reply gives it.
struct TFixtureData
{
    uint32_t FixtureId = 0;
    uint32_t CsEventId = 0;
    uint32_t HfEventId = 0;
    QString KickOffText;
    QDateTime KickOff;
    QString DateText;
    QString LeagueName;
    QString FixtureName;
    int CompetitorCount = 3;
    uint32_t MinAccumulator = 1;
    int Category = 0;
    // home, then draw and away (three outcomes) or away (two outcomes)
    std::array<uint32_t, 3> CompetitorIds {};
    QString HomeName;
    QString AwayName;
    TOdds HomeOdds;
    TOdds DrawOdds; // unset with two outcomes
    TOdds AwayOdds;
};

// A kick-off day count of the server (days from 1 January 1900) as a date-time.
QDateTime KickOffDateTime(double serverDays);
// "Sat 05 Dec, 15:00" for the first fixture of a day, "17:30" for the next ones of the
// same day; previousDate keeps the locale's short date of the fixture before.
QString KickOffText(const QDateTime &kickOff, QString &previousDate);

// The background panel of one fixture line; Tag is the line's index.
class TFixPanel : public QFrame
{
    Q_OBJECT
public:
    TFixPanel(QWidget *parent, int tag);
    uint32_t SelectedCount = 0;
    int Tag = 0;
};

// The box of one outcome; Tag is its outcome code (4 home, 2 draw, 1 away). It reports
// presses and releases to its list around the tick change Qt makes on release, so the
// screen can tell an operator's click from a tick set in code. It takes no keyboard
// focus: a tick only ever comes from a press or from code.
class TFixSelectBox : public QCheckBox
{
    Q_OBJECT
public:
    TFixSelectBox(FootballFixtureList *list, QWidget *parent, int tag);

    void SetColor(const QColor &color);
    QColor Color() const;

    uint32_t CompetitorId = 0;
    TOdds Odds;
    double ExtraValue = 0.0;
    uint32_t Reserved = 0;
    int Tag = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    FootballFixtureList *m_list;
    bool m_refused = false; // the press was turned down: its release changes nothing
};

// Widths of the columns of the fixture lines, in pixels: each takes the width of its widest
// content at the font in use; the team names take what is left of the line.
struct TFixtureColumns
{
    int rowNo = 0;
    int date = 0;
    int name = 0; // home and away box, three outcomes
    int odds = 0; // home and away odds labels
    int draw = 0;
    int minAcc = 0;
    int market = 0; // the CS and HF buttons, each
};

// One fixture line of the match view: the fixture's fields and the controls that show it.
// The controls belong to the line's panel, which belongs to the list.
class FootballFixtureSelection
{
public:
    FootballFixtureSelection(FootballFixtureList *list, QWidget *parent, int index);

    bool HasCs = false;
    bool HasHf = false;
    uint32_t FixtureId = 0;
    int RowNumber = 0;
    uint32_t CsEventId = 0;
    uint32_t HfEventId = 0;
    int Category = 0;
    int CompetitorCount = 3;
    uint32_t MinAccumulator = 1;
    QString FixtureName;
    QString LeagueName;

    TFixPanel *Panel = nullptr;
    QPushButton *btnCS = nullptr;
    QPushButton *btnHF = nullptr;
    QLabel *labRowNo = nullptr;
    QLabel *labHomeOdds = nullptr;
    QLabel *labAwayOdds = nullptr;
    QLabel *labMinAcc = nullptr;
    QLabel *labDate = nullptr;
    QLabel *labInfo = nullptr;
    TFixSelectBox *cbHome = nullptr;
    TFixSelectBox *cbDraw = nullptr;
    TFixSelectBox *cbAway = nullptr;

    // The box of an outcome code, or null.
    TFixSelectBox *Box(int outcome) const;
    std::array<TFixSelectBox *, 3> Boxes() const { return {cbHome, cbDraw, cbAway}; }

    // Shows the fixture as line index; minAccText is what the minimum-accumulator label
    // shows. Ticks are not touched.
    void Fill(int index, const TFixtureData &fixture, const QString &minAccText);
    // Boxes enabled, white and unticked; nothing selected; market buttons as offered.
    void Reset();
    // Boxes and odds labels painted silver: another market of the fixture is on the coupon.
    void PaintSilver();
    // The market buttons as offered, or disabled while an outcome is ticked.
    void UpdateMarketButtons();
    // Places the controls in the list's columns.
    void layOut();

private:
    FootballFixtureList *m_list;
};

// The match view's list: a scroll box holding a fixed set of fixture lines created once,
// line i at top i x RowHeight. A fetch only refills and shows lines; none is created or
// destroyed while the screen is open.
class FootballFixtureList : public QScrollArea
{
    Q_OBJECT
public:
    FootballFixtureList(QWidget *parent, int capacity, const QString &drawCaption);
    ~FootballFixtureList() override;

    FootballFixtureSelection *Line(int index) const;
    // The line a box, label or button of a line belongs to, or null.
    FootballFixtureSelection *LineOf(const QObject *control) const;
    // Shows lines 0 .. count-1 (at most Capacity) and hides the ones shown before beyond.
    void SetVisibleCount(int count);
    int LineWidth() const { return m_lineWidth; }
    // Sizes the columns to what the shown lines hold and lays the lines out again; the screen
    // calls it once a fetch has filled them.
    void FitColumns();
    const TFixtureColumns &Columns() const { return m_columns; }

    int Capacity = 0;
    int VisibleCount = 0;
    QString DrawCaption;

    // False turns the press down: the tick does not change.
    std::function<bool(TFixSelectBox *)> OnBoxMouseDown;
    std::function<void(TFixSelectBox *)> OnBoxClick;
    std::function<void(TFixSelectBox *)> OnBoxMouseUp;
    std::function<void(QLabel *)> OnLabelMouseDown;
    std::function<void(QPushButton *)> OnMarketClick;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class FootballFixtureSelection;
    QWidget *m_content = nullptr;
    int m_lineWidth = 0;
    TFixtureColumns m_columns;
    std::vector<std::unique_ptr<FootballFixtureSelection>> m_lines;
};
