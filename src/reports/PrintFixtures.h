#pragma once

#include "reports/FixturePrintList.h"

#include <QDialog>
#include <QWidget>

class QPushButton;
class QScrollArea;

// Shows the print list as it will be printed, a row per entry.
class TFixListView : public QWidget
{
    Q_OBJECT
public:
    TFixListView(const TFixturePrintList *list, QWidget *parent);
    void Refresh();
    static constexpr int RowHeight = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TFixturePrintList *m_list;
};

// The print list of fixture lists: the blocks added from the selection form, shown as
// they will print, and printed as pages on the printer the operator picks.
class TF_PrintFixtures : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PrintFixtures(QWidget *owner);
    ~TF_PrintFixtures() override;

    QWidget *panFixList = nullptr;
    QScrollArea *sbFixList = nullptr;
    TFixListView *FixListView = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnAddFixtures = nullptr;
    QPushButton *btnAbort = nullptr;
    QPushButton *btnClose = nullptr;

    TFixturePrintList List;

    // Each adds one block; a list of the other kind is cleared first when the operator
    // agrees (texts 359 and 360), else nothing changes. True when the block was added.
    bool AddMatchFixtures(const QString &title, const QList<TPrintFixture> &fixtures);
    bool AddMarket(const QString &title, const QList<QPair<QString, QString>> &outcomes);
    bool AddSpecialEvents(const QString &league, const QList<TPrintEvent> &events);

    void btnPrintClick();
    void btnAddFixturesClick();
    void btnAbortClick();
    // Prints the list on the current printer; false after "Error when printing...".
    bool PrintList();

private:
    bool acceptKind(TFixturePrintList::Kind kind);
    void refresh();
};

extern TF_PrintFixtures *F_PrintFixtures;
