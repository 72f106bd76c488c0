#pragma once

#include "betting/Odds.h"

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QStringList>
#include <functional>

class QLabel;
class QScrollBar;
class TBasePanel;
class TScrollPanel;

// A row's click, reported to the owner of the list with the row as sender.
using TRowClickEvent = std::function<void(TBasePanel *row)>;

// Sizes a scroll bar for fingers: width thick (and so its buttons), the thumb at least
// thumbLength long.
void SizeScrollBar(QScrollBar *bar, int width, int thumbLength = 0);

// One row of a TScrollPanel: a raised panel with one label per cell. It carries what it
// stands for (Id, Kind, Odds) and reports a click on itself or any cell to OnRowClick,
// after its list has selected it.
class TBasePanel : public QFrame
{
    Q_OBJECT
public:
    TBasePanel(TScrollPanel *list, QWidget *parent);

    // The colour the row is shown in: white when selected, button face otherwise.
    QColor Color() const;
    void SetColor(const QColor &color);
    int getTag() const { return Tag; }

    TRowClickEvent OnRowClick;
    quint32 CellCount = 0;
    quint32 Id = 0;
    quint32 Kind = 0;
    bool Selected = false;
    QList<QLabel *> Cells;
    TOdds Odds;
    // the row's index in its list
    int Tag = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TScrollPanel *m_list;
    bool m_pressed = false;
};

// A vertically scrolling list of at most Capacity rows of ItemHeight pixels, in the order
// they were added. The scroll step is RowHeight and the scroll bar ScrollBarWidth wide.
class TScrollPanel : public QScrollArea
{
    Q_OBJECT
public:
    TScrollPanel(QWidget *parent, Qt::Alignment alignment, int itemHeight, int capacity);
    ~TScrollPanel() override;

    // Given to every row added later.
    void SetRowClick(TRowClickEvent handler) { OnRowClick = std::move(handler); }
    // Adds a row of trimmed cells, each cell widths[i] wide; returns it, or null with an
    // error message when the list is full.
    TBasePanel *AddItem(const QStringList &cells, const QList<int> &widths, quint32 id,
                        quint32 kind, const TOdds &odds = TOdds());

    void Select(TBasePanel *row);
    void Unselect(TBasePanel *row);
    void UnselectAll();
    // Selects the row, then reports it to the row's click handler.
    void RowClick(TBasePanel *row);

    TBasePanel *Item(int index) const { return Items.value(index); }

    Qt::Alignment Alignment;
    int SelectedIndex = -1;
    QList<TBasePanel *> Items; // Capacity entries, null until added
    int ItemCount = 0;
    int Capacity = 0;
    int ItemHeight = 0;
    TRowClickEvent OnRowClick;

private:
    QWidget *m_content;
};

// A titled list: a header of bold column captions over a TScrollPanel, filling its parent.
class TScrollGrid : public QFrame
{
    Q_OBJECT
public:
    TScrollGrid(QWidget *owner, Qt::Alignment alignment, int itemHeight, int capacity,
                const QList<int> &columnWidths, const QStringList &headerTexts, QWidget *parent);
    // One column.
    TScrollGrid(QWidget *owner, Qt::Alignment alignment, int itemHeight, int capacity, int width,
                const QString &headerText, QWidget *parent);

    TBasePanel *AddRow(const QStringList &cells, quint32 id, quint32 kind,
                       const TOdds &odds = TOdds());
    void SetRowClick(TRowClickEvent handler) { ScrollPanel->SetRowClick(std::move(handler)); }
    void Select(TBasePanel *row) { ScrollPanel->Select(row); }
    void Unselect(TBasePanel *row) { ScrollPanel->Unselect(row); }
    void UnselectAll() { ScrollPanel->UnselectAll(); }
    TBasePanel *Row(int index) const { return ScrollPanel->Item(index); }
    int RowCount() const { return ScrollPanel->ItemCount; }

    int ColumnCount = 0;
    QList<int> ColumnWidths;
    QList<QLabel *> HeaderLabels;
    QFrame *HeaderPanel = nullptr;
    TScrollPanel *ScrollPanel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(Qt::Alignment alignment, int itemHeight, int capacity,
               const QStringList &headerTexts);
};
