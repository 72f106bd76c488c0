#pragma once

#include "betting/Odds.h"
#include "config/BaseStringList.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QString>
#include <array>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class TBasePanel;
class TF_CSHFDisplay;
class TScrollGrid;
class TTerminalButton;
struct TFixtureSelections;

// One picked outcome shown under the grids: a description label (70 % of the row) and an
// odds label. Both labels carry the row's index as their tag; a click on either removes
// the pick.
class TSelectionRow : public QFrame
{
    Q_OBJECT
public:
    TSelectionRow(TF_CSHFDisplay *dialog, QWidget *parent, int index);

    void SetTexts(const QString &description, const QString &oddsText);

    QLabel *Description = nullptr;
    QLabel *OddsLabel = nullptr;
    quint32 CompetitorId = 0;
    quint32 Kind = 0;
    TOdds Odds;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TF_CSHFDisplay *m_dialog;
};

// Up to Capacity picked outcomes, the used rows first and visible, the rest hidden.
class TSelectionList
{
public:
    static constexpr int Capacity = 10;

    TSelectionList(TF_CSHFDisplay *dialog, QWidget *box);
    ~TSelectionList();
    TSelectionList(const TSelectionList &) = delete;
    TSelectionList &operator=(const TSelectionList &) = delete;

    // Shows "description [result]" and "Odds:%6.02lf"; false when the list is full.
    bool Add(quint32 competitorId, quint32 kind, const TOdds &odds, const QString &description,
             const QString &result);
    // Removes row index; the later rows move up one and the row past the end is hidden.
    void Remove(int index);
    int Count() const { return m_count; }
    TSelectionRow *Row(int index) const { return m_rows.value(index); }

private:
    QList<TSelectionRow *> m_rows;
    int m_count = 0;
};

// The correct-score (kind 3) and half-time/full-time (kind 5) market of one fixture:
// fetches the outcomes, shows them in a home, a draw and an away grid, and writes the one
// picked outcome into the coupon line it was given. ShowModal gives 1 for OK, 2 otherwise.
class TF_CSHFDisplay : public QDialog
{
    Q_OBJECT
public:
    TF_CSHFDisplay(QWidget *owner, TFixtureSelections *line, int category, double homeFigure,
                   double awayFigure, const QString &homeOdds, const QString &drawOdds,
                   const QString &awayOdds, int eventId, int kind, const QString &awayName,
                   const QString &homeName);
    ~TF_CSHFDisplay() override;

    int ShowModal() { return exec(); }

    // "  -  " with no figures, "(2 - 1)" for whole numbers, else "(1.50 - 0.00)".
    static QString FiguresText(double homeFigure, double awayFigure);
    // The address of the correct-score (kind 3) or half-time/full-time (kind 5) market.
    static QString MarketUrl(int kind);
    // The odds of outcome i of a market reply in the terminal's notation.
    static TOdds ReplyOdds(const TBaseStringList &reply, int i, int oddsType);

    QFrame *panMainDisplayCS = nullptr;
    QLabel *panTopHdr = nullptr;
    QFrame *panTopDisplay = nullptr;
    QFrame *panLeft = nullptr;
    QFrame *panMiddle = nullptr;
    QFrame *panRight = nullptr;
    QLabel *labHomeWinHdr = nullptr;
    QLabel *labDrawHdr = nullptr;
    QLabel *labAwayWinHdr = nullptr;
    QFrame *panDistance1 = nullptr;
    QFrame *panDistance2 = nullptr;
    QFrame *panSelection = nullptr;
    QLabel *labSelHdr = nullptr;
    QScrollArea *sbSelection = nullptr;
    QFrame *Panel1 = nullptr;
    QPlainTextEdit *memInstructions = nullptr;
    QFrame *panButtons = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Cancel1 = nullptr;
    QTimer *Timer1 = nullptr;

    TTerminalButton *OkButton = nullptr;
    TTerminalButton *CancelButton = nullptr;
    TScrollGrid *HomeGrid = nullptr;
    TScrollGrid *DrawGrid = nullptr;
    TScrollGrid *AwayGrid = nullptr;
    // The picked outcomes; kept until the dialog is destroyed so that the caller can read
    // Count() after ShowModal.
    TSelectionList *Selections = nullptr;
    TBaseStringList Replies;

    void FormShow();
    void FormClose();
    // Fills the three grids from the market's reply; false for an empty market.
    bool FetchOutcomes();
    void sgGridClick(TBasePanel *sender);
    void Label1Click(QObject *sender);
    void Timer1Timer();
    void btnOkClick();
    void btnCancelClick();
    // Runs FormClose once, then ends the modal loop with result.
    void done(int result) override;
    // Escape leaves as Cancel does
    void reject() override { btnCancelClick(); }

    TFixtureSelections *Line = nullptr;
    int Category = 0;
    int EventId = 0;
    int Kind = 0;
    QString HomeName;
    QString AwayName;
    std::array<QString, 3> OddsTexts;
    double HomeFigure = 0.0;
    double AwayFigure = 0.0;
    std::array<int, 3> ColumnWidths {};
    bool CloseRequested = false;
    // The last fetch never reached the server; the operator was told so.
    bool LinkFailed = false;
    quint32 LastCompetitorId = 0;
    QString LastOddsText;

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void buildForm();
    // The odds of outcome i of the reply in the terminal's notation.
    TOdds OutcomeOdds(int i, int oddsType) const;
    bool m_closed = false;
};

extern TF_CSHFDisplay *F_CSHFDisplay;
