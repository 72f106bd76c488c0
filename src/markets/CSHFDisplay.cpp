/*
 * Shows the correct-score or half-time/full-time prices of one fixture in three grids and lets the
 * operator pick one outcome into a coupon line. On a programmatic show, FormShow creates the pick
 * list, and FetchOutcomes queries the market through F_GetWebData, appends the reply to Replies
 * and builds a home, a draw and an away TScrollGrid from it. A grid click adds the outcome to
 * Selections and to Line; a click on a pick row removes it from both. Every exit passes through
 * done, which runs FormClose once. The 50 ms timer pumps events and performs the close that
 * FormShow requests.
 */
#include "markets/CSHFDisplay.h"

#include "betting/Coupon.h"
#include "config/AppTextStrings.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "platform/Colors.h"
#include "platform/Convert.h"
#include "platform/Messages.h"
#include "serverlink/GetWebData.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

// Set by the constructor before the form is built; the destructor clears it only while it still
// points at that dialog.
TF_CSHFDisplay *F_CSHFDisplay = nullptr;

namespace {

constexpr int kFormWidth = 800;
constexpr int kFormHeight = 660;
constexpr int kTopDisplayBorder = 5;
constexpr int kDistanceWidth = 20;
constexpr int kPanelHeaderHeight = 24;
constexpr int kSelectionRowHeight = 26;
constexpr int kButtonWidth = 125;
constexpr int kButtonHeight = 35;
// A pick with this competitor id gets Text(81) as its coupon label instead of the market
// description; see sgGridClick.
constexpr quint32 kAnyOtherScore = 999999;

// The frame is owned by its Qt parent and is freed with it.
QFrame *MakePanel(const QString &name, QWidget *parent, QFrame::Shape shape = QFrame::Panel)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(shape);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

QLabel *MakeLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

// Without autoFillBackground the Window colour of the palette is not painted, and the label would
// stay transparent.
void WhiteBackground(QLabel *label)
{
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::white);
    label->setPalette(pal);
}

} // namespace

// ---- TSelectionRow

TSelectionRow::TSelectionRow(TF_CSHFDisplay *dialog, QWidget *parent, int index)
    : QFrame(parent), m_dialog(dialog)
{
    // The index becomes the object name suffix and the "tag" of both labels. Label1Click reads
    // that tag to find the row's position in Selections. The index stays fixed while the contents
    // move up in Remove, so it stays valid.
    setObjectName(QStringLiteral("SelectionRow%1").arg(index));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setFixedHeight(kSelectionRowHeight);
    setContentsMargins(3, 3, 3, 3);
    Description = MakeLabel(QStringLiteral("labDescription"), this);
    OddsLabel = MakeLabel(QStringLiteral("labOdds"), this);
    for (QLabel *label : {Description, OddsLabel}) {
        WhiteBackground(label);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setProperty("tag", index);
        // The row filters its own labels, so a click on either one reaches eventFilter below.
        label->installEventFilter(this);
    }
    // Rows start hidden; TSelectionList::Add shows one each time it fills it.
    hide();
}

void TSelectionRow::SetTexts(const QString &description, const QString &oddsText)
{
    Description->setText(description);
    OddsLabel->setText(oddsText);
}

void TSelectionRow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QRect inner = contentsRect();
    // Integer split, for example: an inner width of 580 gives the description 406 px and the odds
    // label the remaining 174.
    const int descriptionWidth = inner.width() * 70 / 100;
    Description->setGeometry(inner.left(), inner.top(), descriptionWidth, inner.height());
    OddsLabel->setGeometry(inner.left() + descriptionWidth, inner.top(),
                           inner.width() - descriptionWidth, inner.height());
}

bool TSelectionRow::eventFilter(QObject *watched, QEvent *event)
{
    // take the press, so that the release comes back to the same label
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && (watched == Description || watched == OddsLabel))
        return true;
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && (watched == Description || watched == OddsLabel)) {
        // the list that shows the row decides; the row itself may be re-filled by the click
        if (m_dialog)
            m_dialog->Label1Click(watched);
        // The release is consumed even without a dialog, so the label never handles the click
        // itself.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---- TSelectionList

TSelectionList::TSelectionList(TF_CSHFDisplay *dialog, QWidget *box)
{
    // The rows go in at positions 0..Capacity-1, ahead of the stretch that buildForm added last,
    // so they stack from the top of the box. If the box has no vertical layout, the rows are only
    // parented to it.
    auto *layout = qobject_cast<QVBoxLayout *>(box->layout());
    for (int i = 0; i < Capacity; ++i) {
        auto *row = new TSelectionRow(dialog, box, i);
        if (layout)
            layout->insertWidget(i, row);
        m_rows.append(row);
    }
}

TSelectionList::~TSelectionList()
{
    // Deletes the Capacity rows this list created; each one leaves its parent box as it goes.
    qDeleteAll(m_rows);
}

// Fills the first unused row, so the used rows always come first. Example: description "X", result
// "2-1" and odds 7.5 show as "X [2-1]" and "Odds:  7.50".
bool TSelectionList::Add(quint32 competitorId, quint32 kind, const TOdds &odds,
                         const QString &description, const QString &result)
{
    if (m_count >= Capacity)
        return false;
    TSelectionRow *row = m_rows[m_count];
    row->CompetitorId = competitorId;
    row->Kind = kind;
    row->Odds = odds;
    row->SetTexts(description + QStringLiteral(" [") + result + QStringLiteral("]"),
                  Format("Odds:%6.02lf", odds.Value));
    row->show();
    ++m_count;
    return true;
}

void TSelectionList::Remove(int index)
{
    // Out-of-range indices, including any index on an empty list, are ignored.
    if (index < 0 || index >= m_count)
        return;
    // Contents move up one row, not the widgets. Example: with count 3 and index 0, rows 1 and 2
    // are copied into 0 and 1, the count becomes 2, and row 2 is hidden and cleared.
    for (int i = index; i + 1 < m_count; ++i) {
        TSelectionRow *to = m_rows[i];
        const TSelectionRow *from = m_rows[i + 1];
        to->SetTexts(from->Description->text(), from->OddsLabel->text());
        to->CompetitorId = from->CompetitorId;
        to->Kind = from->Kind;
        to->Odds = from->Odds;
    }
    --m_count;
    TSelectionRow *last = m_rows[m_count];
    last->hide();
    last->SetTexts(QString(), QString());
    last->CompetitorId = 0;
    last->Kind = 0;
    last->Odds.Reset();
}

// ---- TF_CSHFDisplay

TF_CSHFDisplay::TF_CSHFDisplay(QWidget *owner, TFixtureSelections *line, int category,
                               double homeFigure, double awayFigure, const QString &homeOdds,
                               const QString &drawOdds, const QString &awayOdds, int eventId,
                               int kind, const QString &awayName, const QString &homeName)
    : QDialog(owner)
{
    // 1. arguments
    Line = line;
    Category = category;
    HomeFigure = homeFigure;
    AwayFigure = awayFigure;
    OddsTexts = {homeOdds, drawOdds, awayOdds};
    EventId = eventId;
    Kind = kind;
    // The names are trimmed because FetchOutcomes matches them as prefixes of result texts, and
    // they are also joined into the caption and the coupon descriptions.
    AwayName = awayName.trimmed();
    HomeName = homeName.trimmed();
    // buildForm must run before anything below, because every widget used here is created there.
    F_CSHFDisplay = this;

    buildForm();

    // 2. instructions
    memInstructions->setPlainText(
        QStringList {Text(254), QStringLiteral(" "), Text(252), QStringLiteral(" "), Text(253)}
            .join(QLatin1Char('\n')));

    // 3. three equal panels between the two gaps and the border
    const int panelWidth
        = (panTopDisplay->width() - 2 * (panDistance1->width() + kTopDisplayBorder)) / 3;
    const int panelHeight = panTopDisplay->height() - 2 * kTopDisplayBorder;
    int left = kTopDisplayBorder;
    for (QFrame *panel : {panLeft, panDistance1, panMiddle, panDistance2, panRight}) {
        const int width
            = (panel == panDistance1 || panel == panDistance2) ? kDistanceWidth : panelWidth;
        panel->setGeometry(left, kTopDisplayBorder, width, panelHeight);
        left += width;
    }
    for (QFrame *panel : {panLeft, panMiddle, panRight}) {
        // Each panel has exactly one direct QLabel child, its header, so taking the first label
        // found is enough.
        auto *header = panel->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        header->setGeometry(0, 0, panel->width(), kPanelHeaderHeight);
        // by name: the header label is a QFrame too
        auto *holder = panel->findChild<QFrame *>(panel->objectName() + QStringLiteral("Grid"),
                                                  Qt::FindDirectChildrenOnly);
        holder->setGeometry(0, kPanelHeaderHeight, panel->width(),
                            panel->height() - kPanelHeaderHeight);
    }

    // 4. outcome, odds and an empty third column; the scroll bar takes the rest
    const int w = panLeft->width() - ScrollBarWidth;
    // A first guess only; FetchOutcomes replaces these widths once the odds texts are known. For w
    // = 230 it gives 184 and 34.
    ColumnWidths = {int(std::trunc(w * 0.8)), int(std::trunc(w * 0.15)), 0};

    // 5, 6. caption
    setWindowTitle(QStringLiteral("  ") + HomeName + FiguresText(HomeFigure, AwayFigure) + AwayName
                   + QStringLiteral(" %1 %2 %3 ").arg(OddsTexts[0], OddsTexts[1], OddsTexts[2]));

    // 7. headers
    labHomeWinHdr->setText(HomeName + QStringLiteral(" ") + Text(123));
    labAwayWinHdr->setText(AwayName + QStringLiteral(" ") + Text(123));
    labDrawHdr->setText(Text(63));
    labSelHdr->setText(Text(21));
    // The top header is Text(96) for kind 3 and Text(97) for every other kind.
    panTopHdr->setText(Text(Kind == 3 ? 96 : 97));
    btnCancel->setText(Text(3));
    btnOk->setText(Text(73));
    Cancel1->setText(Text(3));

    // 8. buttons
    Replies.Clear();
    // With the widths used here, OK lands centred at x = (800 - 125) / 2 = 337 and Cancel at 800 -
    // 125 - 12 = 663.
    btnOk->move((panButtons->width() - btnOk->width()) / 2, btnOk->y());
    btnCancel->move(panButtons->width() - btnCancel->width() - 12, btnCancel->y());
    SetClickHandler(btnOk, [this](QObject *) { btnOkClick(); });
    SetClickHandler(btnCancel, [this](QObject *) { btnCancelClick(); });
    const QColor textColour = ColorFromTColor(AppTexts ? AppTexts->GetBtnTextColor() : 0xFFFFFF);
    OkButton = new TTerminalButton(this, panButtons, 73, false);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    *OkButton << btnOk;
    // The tags 73 and 3 are the same text ids as the captions of OK and Cancel.
    OkButton->setTag(73);
    OkButton->setTxtColor(textColour);
    CancelButton = new TTerminalButton(this, panButtons, 3, true);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    *CancelButton << btnCancel;
    CancelButton->setTag(3);
    CancelButton->setTxtColor(textColour);
}

TF_CSHFDisplay::~TF_CSHFDisplay()
{
    // The timer is stopped before anything is freed, so Timer1Timer cannot run against a dialog
    // that is half destroyed.
    Timer1->stop();
    // Selections is freed here and not in FormClose, because callers still read Count() after
    // ShowModal returns.
    delete Selections;
    Selections = nullptr;
    delete OkButton;
    delete CancelButton;
    if (F_CSHFDisplay == this)
        F_CSHFDisplay = nullptr;
}

void TF_CSHFDisplay::buildForm()
{
    setObjectName(QStringLiteral("F_CSHFDisplay"));
    // CustomizeWindowHint with only a title hint leaves the title bar without its close buttons.
    // The operator leaves through OK, Cancel, Escape or the popup menu, and each of these goes
    // through done.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kFormWidth, kFormHeight);

    panMainDisplayCS = MakePanel(QStringLiteral("panMainDisplayCS"), this);
    // the lists give up some height so that the instructions below show whole
    panMainDisplayCS->setGeometry(0, 0, kFormWidth, 360);
    panTopHdr = MakeLabel(QStringLiteral("panTopHdr"), panMainDisplayCS);
    panTopHdr->setGeometry(0, 0, kFormWidth, 28);
    panTopHdr->setAlignment(Qt::AlignCenter);
    QFont bold = panTopHdr->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    panTopHdr->setFont(bold);
    panTopDisplay = MakePanel(QStringLiteral("panTopDisplay"), panMainDisplayCS);
    panTopDisplay->setGeometry(0, 28, kFormWidth, 332);

    // Each outcome panel holds a bold header and a holder frame named after the panel plus "Grid".
    // The constructor and FetchOutcomes find the holder by that name.
    auto makeOutcomePanel
        = [this](const QString &name, int tag, const QString &headerName, QLabel *&header) {
              QFrame *panel = MakePanel(name, panTopDisplay);
              panel->setProperty("tag", tag);
              header = MakeLabel(headerName, panel);
              header->setAlignment(Qt::AlignCenter);
              QFont font = header->font();
              font.setBold(true);
              header->setFont(font);
              // the grid fills this holder, below the header
              auto *holder = new QFrame(panel);
              holder->setObjectName(name + QStringLiteral("Grid"));
              return panel;
          };
    panLeft = makeOutcomePanel(QStringLiteral("panLeft"), 4, QStringLiteral("labHomeWinHdr"),
                               labHomeWinHdr);
    panDistance1 = MakePanel(QStringLiteral("panDistance1"), panTopDisplay, QFrame::NoFrame);
    // The width of 20 feeds the constructor's panel-width arithmetic; the constructor replaces the
    // height of 10.
    panDistance1->resize(kDistanceWidth, 10);
    panMiddle = makeOutcomePanel(QStringLiteral("panMiddle"), 2, QStringLiteral("labDrawHdr"),
                                 labDrawHdr);
    panDistance2 = MakePanel(QStringLiteral("panDistance2"), panTopDisplay, QFrame::NoFrame);
    panDistance2->resize(kDistanceWidth, 10);
    panRight = makeOutcomePanel(QStringLiteral("panRight"), 1, QStringLiteral("labAwayWinHdr"),
                                labAwayWinHdr);

    panSelection = MakePanel(QStringLiteral("panSelection"), this);
    // The constructor and FormShow recentre this panel horizontally within the form.
    panSelection->setGeometry(100, 364, 600, 122);
    labSelHdr = MakeLabel(QStringLiteral("labSelHdr"), panSelection);
    labSelHdr->setGeometry(4, 2, 592, 18);
    sbSelection = new QScrollArea(panSelection);
    sbSelection->setObjectName(QStringLiteral("sbSelection"));
    sbSelection->setGeometry(4, 20, 592, 98);
    sbSelection->setWidgetResizable(true);
    sbSelection->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidgetResizable makes the box follow the width of the scroll area, and the trailing
    // stretch keeps the pick rows packed at the top.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("sbSelectionBox"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    boxLayout->addStretch(1);
    sbSelection->setWidget(box);

    Panel1 = MakePanel(QStringLiteral("Panel1"), this);
    Panel1->setGeometry(0, 490, kFormWidth, 120);
    memInstructions = new QPlainTextEdit(Panel1);
    memInstructions->setObjectName(QStringLiteral("memInstructions"));
    memInstructions->setReadOnly(true);
    memInstructions->setGeometry(4, 4, kFormWidth - 8, 112);

    panButtons = MakePanel(QStringLiteral("panButtons"), this);
    panButtons->setGeometry(0, 610, kFormWidth, 50);
    btnOk = new QPushButton(QStringLiteral("OK"), panButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(0, 8, kButtonWidth, kButtonHeight);
    // OK stays disabled until sgGridClick records a pick.
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(0, 8, kButtonWidth, kButtonHeight);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Cancel1 = PopupMenu1->addAction(QStringLiteral("Cancel"));
    Cancel1->setObjectName(QStringLiteral("Cancel1"));
    // The menu entry leaves the same way the Cancel button does.
    connect(Cancel1, &QAction::triggered, this, [this] { btnCancelClick(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Runs from construction onwards; see Timer1Timer for why it ticks.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TF_CSHFDisplay::Timer1Timer);
    Timer1->start();
}

QString TF_CSHFDisplay::FiguresText(double homeFigure, double awayFigure)
{
    // Only two exact zeros count as "no figures"; any nonzero pair is printed.
    if (homeFigure == 0.0 && awayFigure == 0.0)
        return QStringLiteral("  -  ");
    if (std::floor(homeFigure) == homeFigure && std::floor(awayFigure) == awayFigure)
        return Format("(%1.lf - %1.lf)", homeFigure, awayFigure);
    return Format("(%2.02lf - %2.02lf)", homeFigure, awayFigure);
}

void TF_CSHFDisplay::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore, so the market is fetched
    // only on shows the program itself starts, such as exec.
    if (!event->spontaneous())
        FormShow();
}

void TF_CSHFDisplay::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

void TF_CSHFDisplay::FormShow()
{
    // Each programmatic show starts with no close pending and with done able to run FormClose
    // again.
    CloseRequested = false;
    LinkFailed = false;
    m_closed = false;
    // Created on the first show only; later shows keep the existing picks.
    if (!Selections)
        Selections = new TSelectionList(this, sbSelection->widget());
    if (QWidget *parent = panSelection->parentWidget())
        panSelection->move((parent->width() - panSelection->width()) / 2, panSelection->y());

    bool built = false;
    try {
        built = FetchOutcomes();
    } catch (const std::exception &e) {
        // a malformed reply: what was built stays, the operator leaves with Cancel
        Messages::ShowException(e);
        return;
    }
    // An empty market closes the dialog with result 2. The "no prices" message is skipped when
    // FetchOutcomes has already reported a link failure.
    if (!built) {
        if (!LinkFailed)
            Messages::ShowMessage(Text(Kind == 3 ? 82 : 102));
        // closed by the timer, never from inside the show
        CloseRequested = true;
    }
}

QString TF_CSHFDisplay::MarketUrl(int kind)
{
    // Gives an empty address when no URL configuration exists. Kind 3 uses the correct-score key,
    // and any other kind uses the half-time/full-time key.
    return UrlConfig
        ? UrlConfig->GetURL(QString::fromLatin1(kind == 3 ? ProcKey::KPXCSURL : ProcKey::KPXHFURL))
        : QString();
}

TOdds TF_CSHFDisplay::ReplyOdds(const TBaseStringList &reply, int i, int oddsType)
{
    // Index i counts from 1. Type 2 also reads ODDSUK and type 3 reads ODDSUS, while any other
    // type takes only the decimal ODDS value.
    TOdds odds {unsigned(oddsType)};
    const double value = reply.GetFloatVar(QStringLiteral("ODDS"), i);
    if (oddsType == 2)
        odds.Set(value, reply.GetVar(QStringLiteral("ODDSUK"), i), 2);
    else if (oddsType == 3)
        odds.Set(value, reply.GetVar(QStringLiteral("ODDSUS"), i), 3);
    else
        odds.SetDecimal(value);
    return odds;
}

TOdds TF_CSHFDisplay::OutcomeOdds(int i, int oddsType) const
{
    return ReplyOdds(Replies, i, oddsType);
}

bool TF_CSHFDisplay::FetchOutcomes()
{
    // For category 12 and event 345 the query is "Cat=12&EVID=345".
    const QString url = MarketUrl(Kind);
    const QString query = QStringLiteral("Cat=") + QString::number(Category)
        + QStringLiteral("&EVID=") + QString::number(EventId);
    if (F_GetWebData) {
        F_GetWebData->SetQueryRequest(url, query, false);
        F_GetWebData->ShowModal();
        if (TF_GetWebData::TransportFailed(F_GetWebData->StatusCode)) {
            // not an empty market: the prices never came
            LinkFailed = true;
            if (!F_GetWebData->FailureShown())
                Messages::ShowError(F_GetWebData->FailureText(
                    Kind == 3 ? QStringLiteral("The correct-score prices were not loaded.")
                              : QStringLiteral("The half-time/full-time prices were not loaded.")));
            return false;
        }
        // The reply is appended to Replies. Without F_GetWebData nothing is fetched, so ITEM_COUNT
        // is read from whatever Replies already holds.
        if (F_GetWebData->ReplyList)
            Replies.AddStrings(*F_GetWebData->ReplyList);
    }

    const int n = Replies.GetIntVar(QStringLiteral("ITEM_COUNT"));
    // a negative count is no market either, not a list of that many rows
    if (n <= 0)
        return false;

    // Earlier grids are freed before new ones are built, so repeated fetches do not stack grids in
    // the holders.
    for (TScrollGrid **grid : {&HomeGrid, &DrawGrid, &AwayGrid}) {
        delete *grid;
        *grid = nullptr;
    }
    // Without terminal settings the odds are shown in decimal notation, type 1.
    const int oddsType = TermRegistry ? TermRegistry->GetOddsType() : 1;
    // the odds column takes the width of the widest odds (and its header) at the font in
    // use, so that "11.00" is never cut; the outcome takes the rest
    {
        QFont cellFont = font();
        cellFont.setPointSize(8);
        const QFontMetrics cells(cellFont);
        QFont headerFont = font();
        headerFont.setBold(true);
        // The odds column starts at the width of its header plus 4 px. Each odds text then widens
        // it to its own 8-point width plus 12 px when that is larger: a header of 30 px and a
        // widest text of 28 px give 40.
        int oddsWidth = QFontMetrics(headerFont).horizontalAdvance(Text(22)) + 4;
        for (int i = 1; i <= n; ++i) {
            try {
                oddsWidth
                    = qMax(oddsWidth, cells.horizontalAdvance(OutcomeOdds(i, oddsType).Text) + 12);
            } catch (const std::exception &) {
                // the rows below report it
            }
        }
        const int w = panLeft->width() - ScrollBarWidth - 4;
        // The outcome column never goes negative, even when the odds column is wider than the
        // panel.
        ColumnWidths = {qMax(0, w - oddsWidth), oddsWidth, 0};
    }
    const QList<int> widths {ColumnWidths[0], ColumnWidths[1], ColumnWidths[2]};
    const QStringList headers {Text(75), Text(22), QStringLiteral(" ")};
    auto makeGrid = [&](QFrame *panel) {
        auto *holder = panel->findChild<QFrame *>(panel->objectName() + QStringLiteral("Grid"),
                                                  Qt::FindDirectChildrenOnly);
        // Each grid is built with n as its row count and the shared widths and headers. Its row
        // clicks go to sgGridClick.
        auto *grid = new TScrollGrid(this, Qt::AlignLeft, RowHeight, n, widths, headers, holder);
        grid->SetRowClick([this](TBasePanel *row) { sgGridClick(row); });
        // Painting is held off while the rows go in; Resume turns it back on.
        grid->setUpdatesEnabled(false);
        grid->show(); // made after the dialog was shown
        return grid;
    };
    HomeGrid = makeGrid(panLeft);
    DrawGrid = makeGrid(panMiddle);
    AwayGrid = makeGrid(panRight);

    // Its destructor turns painting back on for every grid built, on a normal return and when an
    // exception leaves the loop below.
    struct Resume
    {
        TF_CSHFDisplay *d;
        ~Resume()
        {
            for (TScrollGrid *grid : {d->HomeGrid, d->DrawGrid, d->AwayGrid})
                if (grid)
                    grid->setUpdatesEnabled(true);
        }
    } resume {this};

    for (int i = 1; i <= n; ++i) {
        const QString idText = Replies.GetVar(QStringLiteral("COMPID"), i);
        const QString result = Replies.GetVar(QStringLiteral("RES"), i);
        const TOdds odds = OutcomeOdds(i, oddsType);
        // COMPID becomes the row's id, which sgGridClick writes to the coupon as both outcome and
        // competitor.
        const quint32 id = quint32(StrToInt(idText));

        TScrollGrid *grid;
        if (Kind == 3) {
            // the home prefix first: "Rovers United 2-1" on Rovers v Rovers United is home
            if (result.startsWith(HomeName))
                grid = HomeGrid;
            else if (result.startsWith(AwayName))
                grid = AwayGrid;
            else
                grid = DrawGrid;
        } else {
            // Every kind except 3 is split by position: rows 1–3 go home, 4–6 draw, and 7 onwards
            // away, so nine outcomes give three per grid.
            grid = i <= 3 ? HomeGrid : i <= 6 ? DrawGrid : AwayGrid;
        }
        // Each row keeps its id, the kind and the odds, which sgGridClick reads back from the
        // clicked row.
        grid->AddRow(QStringList {result, odds.Text}, id, quint32(Kind), odds);
    }
    return true;
}

void TF_CSHFDisplay::sgGridClick(TBasePanel *sender)
{
    if (!sender)
        return;
    // 1. the pick is shown below, not as a highlighted row
    for (TScrollGrid *grid : {HomeGrid, DrawGrid, AwayGrid})
        if (grid && grid->Row(sender->Tag) == sender)
            grid->Unselect(sender);

    // 2. one outcome per market
    if (!Selections)
        return;
    // Only one pick is allowed. A second grid click shows Text(214) and changes nothing.
    if (Selections->Count() > 0) {
        Messages::ShowMessage(Text(214));
        return;
    }

    // The description is Text(129) for kind 5 and Text(80) for any other kind.
    const QString description = Text(Kind == 5 ? 129 : 80);
    LastCompetitorId = sender->Id;
    LastOddsText = sender->Odds.Text;
    // The first cell is the outcome text that FetchOutcomes put in the row.
    const QString result = sender->Cells.isEmpty() ? QString() : sender->Cells[0]->text();

    Selections->Add(LastCompetitorId, quint32(Kind), sender->Odds, description, result);

    const QString couponDescription = LastCompetitorId == kAnyOtherScore ? Text(81) : description;
    const QString eventText = HomeName + QStringLiteral(" - ") + AwayName;

    TItemSelection selection;
    selection.Outcome = LastCompetitorId;
    selection.RowNumber = 0;
    selection.Label = couponDescription;
    selection.Odds = sender->Odds;
    selection.Reserved1 = 0;
    selection.Reserved2 = 0;
    selection.Label2 = result;
    selection.CompetitorId = LastCompetitorId;

    if (Line) {
        // The head is set before the selection is added, using the kind, the event and the text
        // "Home - Away".
        Line->SetHead(quint32(Kind), 1, quint32(EventId), eventText, description, true);
        Line->AddSelection(selection);
    }

    // OK follows whether any pick is present.
    const bool any = Selections->Count() > 0;
    OkButton->setEnabled(any);
    btnOk->setEnabled(any);
}

void TF_CSHFDisplay::Label1Click(QObject *sender)
{
    // The tag is the row index given in TSelectionRow's constructor; a stale or unknown index does
    // nothing.
    const int index = TagOf(sender);
    if (!Selections || index < 0 || index >= Selections->Count())
        return;
    // The id is read before Remove, because Remove shifts later contents into this row and clears
    // the last one.
    if (Line)
        Line->RemoveCompetitor(Selections->Row(index)->CompetitorId);
    Selections->Remove(index);
    const bool any = Selections->Count() > 0;
    OkButton->setEnabled(any);
    btnOk->setEnabled(any);
}

void TF_CSHFDisplay::FormClose()
{
    // Runs on every close, OK or Cancel, so the line always ends up described as "Home - Away".
    if (Line)
        Line->Description = HomeName + QStringLiteral(" - ") + AwayName;
    for (TScrollGrid **grid : {&HomeGrid, &DrawGrid, &AwayGrid}) {
        delete *grid;
        *grid = nullptr;
    }
    Timer1->stop();
    // Selections stays until the dialog is destroyed: the caller reads its Count() after
    // ShowModal returns.
}

void TF_CSHFDisplay::Timer1Timer()
{
    // Pumps pending events on each 50 ms tick.
    QApplication::processEvents();
    // The close that FormShow asks for happens here, once the modal loop is running, never inside
    // showEvent.
    if (CloseRequested) {
        Timer1->stop();
        done(2);
    }
}

void TF_CSHFDisplay::btnOkClick()
{
    done(1);
}

void TF_CSHFDisplay::btnCancelClick()
{
    done(2);
}

void TF_CSHFDisplay::done(int result)
{
    // m_closed lets FormClose run only once per show, even when done is reached twice, for example
    // by OK and then the timer; FormShow resets it.
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}
