/*
 * Provides touch-sized scrolling lists. TScrollGrid puts a header of column labels over a
 * TScrollPanel and keeps itself the size of its parent. TScrollPanel stacks fixed-height
 * TBasePanel rows in a vertical layout above a stretch and also holds them in Items, at the index
 * stored in each row's Tag. A left press released inside a row calls RowClick on its list.
 * RowClick selects the row, painting it white and unselecting the previous one, then calls the
 * handler the row received when it was added.
 */
#include "ScrollPanels.h"

#include "config/Globals.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Overrides only the scroll bar's thickness and the minimum thumb length; every other metric comes
// from the style it wraps.
class TScrollBarStyle : public QProxyStyle
{
public:
    TScrollBarStyle(int width, int thumbLength) : m_width(width), m_thumbLength(thumbLength) { }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return m_width;
        const int metricValue = QProxyStyle::pixelMetric(metric, option, widget);
        // The thumb never becomes shorter than the wrapped style's own minimum. A thumbLength of 0
        // leaves that minimum unchanged.
        if (metric == PM_ScrollBarSliderMin)
            return qMax(metricValue, m_thumbLength);
        return metricValue;
    }

private:
    int m_width;
    int m_thumbLength;
};

QColor ButtonFace()
{
    // The application's button colour, used for rows that are not selected.
    return QApplication::palette().color(QPalette::Button);
}

Qt::Alignment Horizontal(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    // Vertical flags are dropped because callers add AlignVCenter. Example: AlignRight|AlignTop
    // gives AlignRight, and no horizontal flag gives AlignLeft.
    return h ? h : Qt::AlignLeft;
}

} // namespace

// ---- TBasePanel

TBasePanel::TBasePanel(TScrollPanel *list, QWidget *parent) : QFrame(parent), m_list(list)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    SetColor(ButtonFace());
}

QColor TBasePanel::Color() const
{
    return palette().color(QPalette::Window);
}

void TBasePanel::SetColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

// Labels ignore presses, so a press on a cell arrives here too.
void TBasePanel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the click; any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TBasePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row, for example after dragging off it, is no click. The flag is reset
    // before RowClick runs, because the handler may rebuild the list.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        m_list->RowClick(this);
}

void SizeScrollBar(QScrollBar *bar, int width, int thumbLength)
{
    auto *style = new TScrollBarStyle(width, thumbLength);
    // setStyle does not take ownership, so parenting the style to the bar ties its lifetime to the
    // bar's.
    style->setParent(bar);
    bar->setStyle(style);
}

// ---- TScrollPanel

TScrollPanel::TScrollPanel(QWidget *parent, Qt::Alignment alignment, int itemHeight, int capacity)
    : QScrollArea(parent), Alignment(alignment), Capacity(qMax(0, capacity)),
      ItemHeight(itemHeight), m_content(new QWidget)
{
    setObjectName(QStringLiteral("ScrollPanel"));
    // One null slot per possible row lets AddItem write Items[ItemCount]. A negative capacity
    // becomes 0, so every AddItem then fails.
    Items.fill(nullptr, Capacity);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SizeScrollBar(verticalScrollBar(), ScrollBarWidth);
    verticalScrollBar()->setTracking(true);
    verticalScrollBar()->setSingleStep(RowHeight);
    setFrameStyle(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch keeps the rows packed at the top; AddItem inserts each row before it, at index
    // ItemCount.
    layout->addStretch(1);
    setWidget(m_content);
    // the rows follow the list's width; its height is what they need, so the scroll range
    // always reaches the last row
    setWidgetResizable(true);
}

TScrollPanel::~TScrollPanel()
{
    // Detaches the proxy style before the bar, which owns it, is destroyed.
    verticalScrollBar()->setStyle(nullptr);
}

TBasePanel *TScrollPanel::AddItem(const QStringList &cells, const QList<int> &widths, quint32 id,
                                  quint32 kind, const TOdds &odds)
{
    if (ItemCount >= Capacity) {
        Messages::ShowError(
            QStringLiteral("ERROR: Try to allocate more than available Items in Scrollpanel!"));
        return nullptr;
    }
    auto *row = new TBasePanel(this, m_content);
    row->setObjectName(QStringLiteral("row%1").arg(ItemCount));
    row->Odds = odds;
    row->Id = id;
    row->Kind = kind;
    row->CellCount = quint32(cells.size());
    row->setFixedHeight(ItemHeight);
    // Each cell is its column width less 6 and is followed by a 2 pixel gap. Example: widths {100,
    // 50} put cell 0 at left 3 with width 94 and cell 1 at left 99 with width 44.
    int left = 3;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString text = cells[i].trimmed();
        auto *cell = new QLabel(text, row);
        cell->setObjectName(QStringLiteral("cell%1").arg(i));
        QFont font = cell->font();
        font.setPointSize(8);
        cell->setFont(font);
        cell->setAlignment(Horizontal(Alignment) | Qt::AlignVCenter);
        // a cell without a column of its own gets no room rather than a made-up width
        const int width = qMax(0, widths.value(i, 0) - 6);
        cell->setGeometry(left, 3, width, qMax(0, ItemHeight - 6));
        cell->setToolTip(text);
        row->Cells.append(cell);
        left += width + 2;
    }
    // Tag matches both the Items slot and the position in the layout, which Select relies on.
    row->Tag = ItemCount;
    row->setProperty("tag", ItemCount);
    // The handler is copied now, so a later SetRowClick only reaches rows added after it.
    row->OnRowClick = OnRowClick;
    Items[ItemCount] = row;
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    layout->insertWidget(ItemCount, row);
    ++ItemCount;
    return row;
}

void TScrollPanel::Select(TBasePanel *row)
{
    // The colour is set even for a row already selected, which repaints it after an UnselectAll.
    row->SetColor(Qt::white);
    if (row->Selected)
        return;
    row->Selected = true;
    // the row itself may be the last selection, when UnselectAll came in between
    if (SelectedIndex != -1 && SelectedIndex != row->Tag) {
        if (TBasePanel *previous = Items.value(SelectedIndex))
            Unselect(previous);
    }
    SelectedIndex = row->Tag;
}

void TScrollPanel::Unselect(TBasePanel *row)
{
    row->Selected = false;
    row->SetColor(ButtonFace());
}

void TScrollPanel::UnselectAll()
{
    // SelectedIndex is left as it is, which is why Select checks whether the row is the last
    // selection.
    for (int i = 0; i < ItemCount; ++i)
        Unselect(Items[i]);
}

void TScrollPanel::RowClick(TBasePanel *row)
{
    Select(row);
    // the handler may rebuild the list, so nothing of it is used afterwards
    const TRowClickEvent handler = row->OnRowClick;
    if (handler)
        handler(row);
}

// ---- TScrollGrid

TScrollGrid::TScrollGrid(QWidget *owner, Qt::Alignment alignment, int itemHeight, int capacity,
                         const QList<int> &columnWidths, const QStringList &headerTexts,
                         QWidget *parent)
    : QFrame(parent ? parent : owner), ColumnWidths(columnWidths)
{
    build(alignment, itemHeight, capacity, headerTexts);
}

TScrollGrid::TScrollGrid(QWidget *owner, Qt::Alignment alignment, int itemHeight, int capacity,
                         int width, const QString &headerText, QWidget *parent)
    : QFrame(parent ? parent : owner), ColumnWidths {width}
{
    build(alignment, itemHeight, capacity, QStringList {headerText});
}

void TScrollGrid::build(Qt::Alignment alignment, int itemHeight, int capacity,
                        const QStringList &headerTexts)
{
    // Columns are counted from the captions; a caption without a width gets a zero-width column,
    // as the cells below it do.
    ColumnCount = int(headerTexts.size());

    HeaderPanel = new QFrame(this);
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    HeaderPanel->setFrameStyle(QFrame::NoFrame);
    HeaderPanel->setFixedHeight(itemHeight);
    // Header columns start at 1 and are their full width plus a 2 pixel gap. Each cell sits 2
    // pixels further in and 6 pixels narrower, so cells line up under their captions.
    int left = 1;
    for (int i = 0; i < ColumnCount; ++i) {
        auto *label = new QLabel(headerTexts[i], HeaderPanel);
        label->setObjectName(QStringLiteral("header%1").arg(i));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setAlignment(Horizontal(alignment) | Qt::AlignVCenter);
        const int width = qMax(0, ColumnWidths.value(i, 0));
        label->setGeometry(left, 1, width, qMax(0, itemHeight - 2));
        HeaderLabels.append(label);
        left += width + 2;
    }

    ScrollPanel = new TScrollPanel(this, alignment, itemHeight, capacity);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(HeaderPanel);
    // Stretch factor 1 gives the list all the height below the fixed-height header.
    layout->addWidget(ScrollPanel, 1);

    // fills its parent, now and whenever the parent is resized
    if (QWidget *p = parentWidget()) {
        setGeometry(p->rect());
        p->installEventFilter(this);
    }
    show();
}

TBasePanel *TScrollGrid::AddRow(const QStringList &cells, quint32 id, quint32 kind,
                                const TOdds &odds)
{
    return ScrollPanel->AddItem(cells, ColumnWidths, id, kind, odds);
}

bool TScrollGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Resize events are only observed here and still go on to the parent.
    return QFrame::eventFilter(watched, event);
}
