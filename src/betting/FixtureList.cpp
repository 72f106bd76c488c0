/*
 * Builds the scrolling list of football fixtures on the selection screen and converts server
 * kick-off times for it. FootballFixtureList creates Capacity line objects up front, each owning a
 * TFixPanel with home, draw and away tick boxes, odds labels, an information label, a
 * minimum-accumulator label and correct-score and half-time/full-time buttons. The screen fills
 * lines with Fill, sets how many show with SetVisibleCount, then calls FitColumns to size the
 * columns from the text on show. User actions are passed back through callbacks held by the list
 * (OnBoxClick, OnBoxMouseDown, OnBoxMouseUp, OnMarketClick, OnLabelMouseDown), and LineOf maps any
 * control back to its line through the panel's Tag.
 */
#include "FixtureList.h"

#include "config/Globals.h"
#include "controls/ScrollPanels.h"
#include "platform/Colors.h"
#include "platform/Convert.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

namespace {

// Returns early when the widget already fills with that colour, so repaints of an unchanged line
// do not replace the palette.
void SetFill(QWidget *w, const QColor &color)
{
    if (w->autoFillBackground() && w->palette().color(QPalette::Window) == color)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void ClearFill(QWidget *w)
{
    if (w->autoFillBackground())
        w->setAutoFillBackground(false);
}

QLabel *MakeLabel(QWidget *parent, const char *name, Qt::Alignment alignment)
{
    // The vertical centring is always added to the horizontal alignment the caller gives.
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}
} // namespace

QDateTime KickOffDateTime(double serverDays)
{
    // The server counts from 1 January 1900, the terminal from 30 December 1899. Six decimals
    // of a day are 86.4 ms apart, so 22:15 arrives as 22:14:59.96; kick-offs are whole
    // seconds, and cutting the fraction would show the minute before.
    const double days = serverDays + 2.0;
    // Example: 22:15 is 80100 seconds, 0.9270833 of a day; sent as 0.927083 it gives 80099.97
    // seconds, which llround turns into 80100, while truncation would give 80099, or 22:14:59.
    const qint64 secs = qint64(std::llround(days * 86400.0));
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(secs);
}

QString KickOffText(const QDateTime &kickOff, QString &previousDate)
{
    const QLocale locale;
    const QString date = locale.toString(kickOff.date(), QLocale::ShortFormat);
    // The full day and time are returned only when the date differs from the one passed in, which
    // is then updated; consecutive fixtures on the same day show only the time, so the caller must
    // pass the same string for every line of one fill.
    if (date != previousDate) {
        previousDate = date;
        return locale.toString(kickOff, QStringLiteral("ddd dd MMM, hh:mm"));
    }
    return locale.toString(kickOff.time(), QStringLiteral("hh:mm"));
}

// ---- TFixPanel

TFixPanel::TFixPanel(QWidget *parent, int tag) : QFrame(parent), Tag(tag)
{
    // Tag is the line's index in the list; LineOf reads it to find the line of a clicked control.
    setProperty("tag", tag);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

// ---- TFixSelectBox

TFixSelectBox::TFixSelectBox(FootballFixtureList *list, QWidget *parent, int tag)
    : QCheckBox(parent), Tag(tag), m_list(list)
{
    setProperty("tag", tag);
    setFocusPolicy(Qt::NoFocus);
    SetColor(Qt::white);
    // toggled fires on programmatic setChecked too, so Reset unticking a box also reaches
    // OnBoxClick.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (m_list->OnBoxClick)
            m_list->OnBoxClick(this);
    });
}

void TFixSelectBox::SetColor(const QColor &color)
{
    SetFill(this, color);
}

QColor TFixSelectBox::Color() const
{
    return palette().color(QPalette::Window);
}

void TFixSelectBox::mousePressEvent(QMouseEvent *event)
{
    // A press the screen refuses is accepted without the checkbox's own handling, so the tick does
    // not change; m_refused makes the matching release be swallowed as well.
    m_refused = false;
    if (event->button() == Qt::LeftButton && m_list->OnBoxMouseDown
        && !m_list->OnBoxMouseDown(this)) {
        m_refused = true;
        event->accept();
        return;
    }
    QCheckBox::mousePressEvent(event);
}

// Qt changes the tick on release, so the release handler of the screen runs after the
// tick's own handler, as it must.
void TFixSelectBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_refused)
        event->accept();
    else
        QCheckBox::mouseReleaseEvent(event);
    m_refused = false;
    // OnBoxMouseUp is called after every left release, including one whose press was refused.
    if (event->button() == Qt::LeftButton && m_list->OnBoxMouseUp)
        m_list->OnBoxMouseUp(this);
}

// ---- FootballFixtureSelection

FootballFixtureSelection::FootballFixtureSelection(FootballFixtureList *list, QWidget *parent,
                                                   int index)
    : RowNumber(index + 1), m_list(list)
{
    // The panel stays hidden until Fill shows it; each line sits at index times RowHeight inside
    // the content widget.
    Panel = new TFixPanel(parent, index);
    Panel->setObjectName(QStringLiteral("FixLine%1").arg(index));
    Panel->hide();
    QFont font = Panel->font();
    font.setPointSize(8);
    Panel->setFont(font);

    labRowNo = MakeLabel(Panel, "labRowNo", Qt::AlignRight);
    labDate = MakeLabel(Panel, "labDate", Qt::AlignLeft);
    // The three boxes carry the outcome codes as their tags, which Box maps back from.
    cbHome = new TFixSelectBox(list, Panel, Outcome::Home);
    cbHome->setObjectName(QStringLiteral("cbHome"));
    labHomeOdds = MakeLabel(Panel, "labHomeOdds", Qt::AlignHCenter);
    labHomeOdds->setProperty("tag", 0);
    cbDraw = new TFixSelectBox(list, Panel, Outcome::Draw);
    cbDraw->setObjectName(QStringLiteral("cbDraw"));
    cbAway = new TFixSelectBox(list, Panel, Outcome::Away);
    cbAway->setObjectName(QStringLiteral("cbAway"));
    labAwayOdds = MakeLabel(Panel, "labAwayOdds", Qt::AlignHCenter);
    labAwayOdds->setProperty("tag", 2);
    labInfo = MakeLabel(Panel, "labInfo", Qt::AlignLeft);
    // it lies over the draw box, which must still take the presses
    labInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    labMinAcc = MakeLabel(Panel, "labMinAcc", Qt::AlignHCenter);
    labMinAcc->setStyleSheet(QStringLiteral("background-color: navy; color: yellow;"));
    btnCS = new QPushButton(QStringLiteral("CS"), Panel);
    btnCS->setObjectName(QStringLiteral("btnCS"));
    // The market buttons carry the correct-score (3) and half-time/full-time (5) bet type numbers
    // as their tags, for OnMarketClick to read.
    btnCS->setProperty("tag", 3);
    btnCS->setFocusPolicy(Qt::NoFocus);
    btnHF = new QPushButton(QStringLiteral("HF"), Panel);
    btnHF->setObjectName(QStringLiteral("btnHF"));
    btnHF->setProperty("tag", 5);
    btnHF->setFocusPolicy(Qt::NoFocus);

    // Presses on the odds labels are routed to the list's eventFilter and from there to
    // OnLabelMouseDown.
    labHomeOdds->installEventFilter(list);
    labAwayOdds->installEventFilter(list);
    QObject::connect(btnCS, &QPushButton::clicked, list, [list, b = btnCS] {
        if (list->OnMarketClick)
            list->OnMarketClick(b);
    });
    QObject::connect(btnHF, &QPushButton::clicked, list, [list, b = btnHF] {
        if (list->OnMarketClick)
            list->OnMarketClick(b);
    });
    Panel->setGeometry(0, index * RowHeight, list->LineWidth(), RowHeight);
    layOut();
}

TFixSelectBox *FootballFixtureSelection::Box(int outcome) const
{
    // Any code other than home, draw or away gives nullptr, so callers must check the result.
    switch (outcome) {
    case Outcome::Home:
        return cbHome;
    case Outcome::Draw:
        return cbDraw;
    case Outcome::Away:
        return cbAway;
    default:
        return nullptr;
    }
}

// Places the controls left to right from x = 2 with 2-pixel gaps; the minimum-accumulator label
// and both market buttons are anchored to the panel's right edge instead. With two competitors
// each name takes half the draw column as well: name 100 and draw 60 give 131 each, 262 in all,
// the room three columns would take.
void FootballFixtureSelection::layOut()
{
    const TFixtureColumns &c = m_list->Columns();
    const int w = Panel->width();
    const int h = RowHeight;
    const int boxTop = 2;
    const int boxHeight = qMax(0, h - 4);
    int x = 2;
    labRowNo->setGeometry(x, 0, c.rowNo, h);
    x += c.rowNo + 2;
    labDate->setGeometry(x, 0, c.date, h);
    x += c.date + 2;
    const bool three = CompetitorCount != 2;
    // with two outcomes the names share the draw's room
    const int nameWidth = three ? c.name : c.name + (c.draw + 2) / 2;
    cbHome->setGeometry(x, boxTop, nameWidth, boxHeight);
    x += nameWidth;
    labHomeOdds->setGeometry(x, 0, c.odds, h);
    x += c.odds;
    // the information label takes the draw box's place when it has something to say
    labInfo->setGeometry(x + 2, 0, c.draw, h);
    if (three) {
        cbDraw->setGeometry(x + 2, boxTop, c.draw, boxHeight);
        x += 2 + c.draw;
    }
    cbAway->setGeometry(x + 2, boxTop, nameWidth, boxHeight);
    x += 2 + nameWidth;
    labAwayOdds->setGeometry(x, 0, c.odds, h);
    btnHF->setGeometry(w - c.market - 4, boxTop, c.market, boxHeight);
    btnCS->setGeometry(w - 2 * c.market - 6, boxTop, c.market, boxHeight);
    labMinAcc->setGeometry(w - 2 * c.market - 8 - c.minAcc, boxTop, c.minAcc, boxHeight);
    cbDraw->setVisible(three);
    labInfo->setVisible(three);
}

void FootballFixtureSelection::Fill(int index, const TFixtureData &fixture,
                                    const QString &minAccText)
{
    FixtureId = fixture.FixtureId;
    RowNumber = index + 1;
    CsEventId = fixture.CsEventId;
    HfEventId = fixture.HfEventId;
    HasCs = CsEventId != 0;
    HasHf = HfEventId != 0;
    Category = fixture.Category;
    MinAccumulator = fixture.MinAccumulator;
    FixtureName = fixture.FixtureName;
    LeagueName = fixture.LeagueName;
    // The layout is redone only when the line switches between two-way and three-way, as that
    // alone changes the column positions.
    const bool layoutChanged = (CompetitorCount == 2) != (fixture.CompetitorCount == 2);
    CompetitorCount = fixture.CompetitorCount;

    cbHome->CompetitorId = fixture.CompetitorIds[0];
    // In a two-way fixture the second competitor goes to the away box and the draw box gets
    // competitor id 0.
    if (CompetitorCount == 2) {
        cbDraw->CompetitorId = 0;
        cbAway->CompetitorId = fixture.CompetitorIds[1];
    } else {
        cbDraw->CompetitorId = fixture.CompetitorIds[1];
        cbAway->CompetitorId = fixture.CompetitorIds[2];
    }
    cbHome->Odds = fixture.HomeOdds;
    cbDraw->Odds = fixture.DrawOdds;
    cbAway->Odds = fixture.AwayOdds;

    labDate->setText(fixture.DateText);
    labRowNo->setText(Format("%2d.", index + 1));
    cbHome->setText(fixture.HomeName);
    cbHome->setToolTip(fixture.HomeName);
    cbAway->setText(fixture.AwayName);
    cbAway->setToolTip(fixture.AwayName);
    cbDraw->setText(m_list->DrawCaption + QLatin1Char(' ') + fixture.DrawOdds.Text);
    labHomeOdds->setText(fixture.HomeOdds.Text);
    labAwayOdds->setText(fixture.AwayOdds.Text);

    // every fixture of this screen takes bets
    for (TFixSelectBox *box : Boxes())
        box->setEnabled(true);
    labInfo->clear();
    // Market buttons follow the line's SelectedCount and whether the fixture has each market,
    // which Fill has just set.
    UpdateMarketButtons();
    labMinAcc->setText(minAccText);
    if (layoutChanged)
        layOut();
    Panel->show();
}

void FootballFixtureSelection::UpdateMarketButtons()
{
    // A market button is usable only while nothing on the line counts as selected and the fixture
    // offers that market.
    const bool ticked = Panel->SelectedCount > 0;
    btnCS->setEnabled(!ticked && HasCs);
    btnHF->setEnabled(!ticked && HasHf);
}

void FootballFixtureSelection::Reset()
{
    // Unticking here emits toggled, so OnBoxClick runs for every box that was ticked.
    for (TFixSelectBox *box : Boxes()) {
        box->setEnabled(true);
        box->SetColor(Qt::white);
        box->setChecked(false);
    }
    ClearFill(labHomeOdds);
    ClearFill(labAwayOdds);
    // The count is zeroed after the boxes are unticked, and both market buttons are re-enabled
    // from HasCs and HasHf alone.
    Panel->SelectedCount = 0;
    btnCS->setEnabled(HasCs);
    btnHF->setEnabled(HasHf);
}

void FootballFixtureSelection::PaintSilver()
{
    // Greys out every box and both odds labels; Reset or Fill with a later Reset is what restores
    // them.
    for (TFixSelectBox *box : Boxes())
        box->SetColor(clSilver);
    SetFill(labHomeOdds, clSilver);
    SetFill(labAwayOdds, clSilver);
}

// ---- FootballFixtureList

FootballFixtureList::FootballFixtureList(QWidget *parent, int capacity, const QString &drawCaption)
    : QScrollArea(parent), Capacity(qMax(0, capacity)), DrawCaption(drawCaption)
{
    setObjectName(QStringLiteral("Fixtures"));
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll steps are one line and ten lines, so scrolling always moves by whole rows.
    SizeScrollBar(verticalScrollBar(), ScrollBarWidth, RowHeight);
    verticalScrollBar()->setSingleStep(RowHeight);
    verticalScrollBar()->setPageStep(RowHeight * 10);
    if (parent)
        setGeometry(1, 1, qMax(0, parent->width() - 2), qMax(0, parent->height() - 2));
    // The line width leaves room for the always-shown vertical scroll bar plus a 6-pixel margin.
    m_lineWidth = qMax(0, width() - ScrollBarWidth - 6);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("FixtureLines"));
    m_content->resize(m_lineWidth, RowHeight);
    {
        // room for what the lines usually hold until a fetch fills them
        QFont font = m_content->font();
        font.setPointSize(8);
        const QFontMetrics fm(font);
        // The first column sizes come from sample strings at the lines' 8-point font; FitColumns
        // replaces them once real text is on show.
        m_columns.rowNo = fm.horizontalAdvance(QStringLiteral("99.")) + 2;
        m_columns.date = fm.horizontalAdvance(QStringLiteral("Wed 30 Sep, 23:59")) + 4;
        m_columns.odds = fm.horizontalAdvance(QStringLiteral("99.00")) + 8;
        m_columns.draw = fm.horizontalAdvance(DrawCaption + QStringLiteral(" 99.00")) + 24;
        m_columns.minAcc = fm.horizontalAdvance(QStringLiteral("Single")) + 8;
        m_columns.market = 22;
        const int fixed = m_columns.rowNo + m_columns.date + m_columns.odds * 2 + m_columns.draw
            + m_columns.minAcc + m_columns.market * 2 + 30;
        // The two names share what is left of the line, each at least 40 pixels.
        m_columns.name = qMax(40, (m_lineWidth - fixed) / 2);
    }
    m_lines.reserve(size_t(Capacity));
    // Every line is built now, hidden, so later fills only change text and geometry.
    for (int i = 0; i < Capacity; ++i)
        m_lines.push_back(std::make_unique<FootballFixtureSelection>(this, m_content, i));
    setWidget(m_content);
}

FootballFixtureList::~FootballFixtureList()
{
    // the controls go with the content widget; the line objects hold only pointers to them
    m_lines.clear();
}

FootballFixtureSelection *FootballFixtureList::Line(int index) const
{
    // Out-of-range indexes give nullptr instead of failing.
    if (index < 0 || size_t(index) >= m_lines.size())
        return nullptr;
    return m_lines[size_t(index)].get();
}

FootballFixtureSelection *FootballFixtureList::LineOf(const QObject *control) const
{
    // Walks up from the control to the first enclosing TFixPanel; a control outside every line
    // gives nullptr.
    for (const QObject *o = control; o; o = o->parent()) {
        if (auto *panel = qobject_cast<const TFixPanel *>(o))
            return Line(panel->Tag);
    }
    return nullptr;
}

void FootballFixtureList::FitColumns()
{
    // With no visible lines there is nothing to measure; this also keeps m_lines.front() from
    // being read on an empty list.
    if (VisibleCount <= 0)
        return;
    const FootballFixtureSelection *first = m_lines.front().get();
    const QFontMetrics fm = first->labDate->fontMetrics();
    // a line of a touch screen holds the day above the time
    const bool dateOnTwoLines = RowHeight >= 2 * fm.lineSpacing();
    TFixtureColumns c;
    // The row-number column is at least as wide as "99.", so it does not shrink for short lists.
    c.rowNo = fm.horizontalAdvance(Format("%2d.", qMax(VisibleCount, 99))) + 2;
    c.market = 22;
    int widestName = 0;
    bool anyThree = false;
    for (int i = 0; i < VisibleCount; ++i) {
        const FootballFixtureSelection *line = m_lines[size_t(i)].get();
        const QString date = line->labDate->text();
        const int comma = int(date.indexOf(QLatin1String(", ")));
        // Split after ", ": for "Wed 30 Sep, 23:59" the parts measured are "Wed 30 Sep," and
        // "23:59".
        const int dateWidth = dateOnTwoLines && comma > 0
            ? qMax(fm.horizontalAdvance(date.left(comma + 1)), fm.horizontalAdvance(date.mid(comma + 2)))
            : fm.horizontalAdvance(date);
        c.date = qMax(c.date, dateWidth + 4);
        // a box's own size hint: its tick, the gap and the text
        widestName = qMax(widestName, line->cbHome->sizeHint().width());
        widestName = qMax(widestName, line->cbAway->sizeHint().width());
        c.odds = qMax(c.odds, fm.horizontalAdvance(line->labHomeOdds->text()) + 6);
        c.odds = qMax(c.odds, fm.horizontalAdvance(line->labAwayOdds->text()) + 6);
        if (line->CompetitorCount != 2) {
            anyThree = true;
            c.draw = qMax(c.draw, line->cbDraw->sizeHint().width());
        }
        c.minAcc = qMax(c.minAcc, fm.horizontalAdvance(line->labMinAcc->text()) + 6);
    }
    // When every visible line is two-way the draw column takes no room at all.
    if (!anyThree)
        c.draw = 0;
    // everything but the names, with the gaps between the columns
    const int fixed = 2 + c.rowNo + 2 + c.date + 2 + c.odds * 2 + 2 + c.draw + 2 + 4 + c.minAcc
        + 2 + c.market * 2 + 6;
    // the names take the rest of the line
    c.name = qMax(qMin(widestName, 60), (m_lineWidth - fixed) / 2);
    m_columns = c;
    // Only the visible lines are laid out again with the new columns.
    for (int i = 0; i < VisibleCount; ++i) {
        m_lines[size_t(i)]->labDate->setWordWrap(dateOnTwoLines);
        m_lines[size_t(i)]->layOut();
    }
}

void FootballFixtureList::SetVisibleCount(int count)
{
    // Lines past the new count are hidden here; lines within it are shown by Fill, not by this
    // call.
    count = qBound(0, count, Capacity);
    for (int i = count; i < VisibleCount; ++i)
        m_lines[size_t(i)]->Panel->hide();
    VisibleCount = count;
    // The content is kept at least one row high even with no lines on show.
    m_content->resize(m_lineWidth, qMax(1, count) * RowHeight);
}

bool FootballFixtureList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Any watched label consumes a left press once OnLabelMouseDown is set; in the shown code
        // only the odds labels are watched.
        if (auto *label = qobject_cast<QLabel *>(watched); label && OnLabelMouseDown) {
            OnLabelMouseDown(label);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
