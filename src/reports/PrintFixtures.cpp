/*
 * Keeps a list of fixture blocks, previews it and prints it as sheets on a printer the operator
 * picks. TFixListView holds a pointer to the dialog's TFixturePrintList and paints one row per
 * entry, mapping the FixturePage cell layout from page coordinates to its own width. The dialog
 * calls refresh after every change to the list, so the view's height and the Print and Clear
 * buttons follow the list. The Add methods keep the list to one kind, either matches (which
 * includes markets) or specials. PrintList switches the printer to sheet mode for the print, then
 * puts the receipt printer back.
 */
#include "PrintFixtures.h"

#include "config/Globals.h"
#include "config/RegistrySettings.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "platform/Printers.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Category for the warnings logged when a fixture list fails to print.
Q_LOGGING_CATEGORY(lcFixturePrint, "stakora.fixtureprint")

TF_PrintFixtures *F_PrintFixtures = nullptr;

// ---- TFixListView

TFixListView::TFixListView(const TFixturePrintList *list, QWidget *parent)
    : QWidget(parent), m_list(list)
{
    // A white fill with black text, so the preview shows dark text on a light background like the
    // printed sheet.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    Refresh();
}

void TFixListView::Refresh()
{
    // An empty list still reserves one row. The extra 8 covers the 4-pixel top offset used in
    // paintEvent plus a matching gap below. For example, 10 entries give 10*22+8 = 228.
    setMinimumHeight(std::max(1, int(m_list->Entries().size())) * RowHeight + 8);
    // The minimum height is what makes the scroll area scroll, and resizing now applies it before
    // the next layout pass.
    resize(width(), minimumHeight());
    update();
}

void TFixListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QList<TFixturePrintList::Entry> &entries = m_list->Entries();
    // the cells of a sheet scaled to the view's width
    constexpr int pageWidth = 2244;
    // Cell positions are in page pixels. Subtracting LeftMargin and scaling by inner/usable maps
    // the printable width onto the view. A cell starting at LeftMargin lands at x = 6.
    const int usable = pageWidth - 2 * FixturePage::LeftMargin;
    const int inner = width() - 12;
    const bool second = m_list->ListKind() == TFixturePrintList::Kind::Specials;
    // Only rows that touch the dirty rectangle are painted. For example, a rectangle from y=100 to
    // 150 gives rows 4 to 6. With an empty list, last is -1 and nothing is drawn.
    const int first = std::max(0, event->rect().top() / RowHeight);
    const int last = std::min(int(entries.size()) - 1, event->rect().bottom() / RowHeight);
    const QFontMetrics plain(font());
    QFont bold = font();
    bold.setBold(true);
    for (int i = first; i <= last; ++i) {
        const auto &e = entries[i];
        const int y = 4 + i * RowHeight;
        // A header row gets a tinted band. Its first cell is drawn on the left, elided to three
        // quarters of the width, and its second cell is drawn on the right.
        if (e.Header) {
            painter.fillRect(QRect(0, y, width(), RowHeight - 2), QColor(0xe4, 0xee, 0xe6));
            painter.setFont(bold);
            painter.drawText(QRect(6, y, width() - 12, RowHeight - 2),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(bold).elidedText(e.Cells.value(0), Qt::ElideRight,
                                                           width() * 3 / 4));
            painter.drawText(QRect(6, y, width() - 12, RowHeight - 2),
                             Qt::AlignRight | Qt::AlignVCenter, e.Cells.value(1));
            // Restores the plain font for the rows that follow.
            painter.setFont(font());
            continue;
        }
        // A specials list, or any two-cell row, uses the competitor layout; other rows use the
        // match layout. Both layouts are built for the full page width, so they stay in page
        // coordinates.
        const QList<FixturePage::Cell> cells = second || e.Cells.size() == 2
            ? FixturePage::CompetitorCells(pageWidth)
            : FixturePage::MatchCells(pageWidth);
        // Drawing stops at the shorter of the layout and the entry, so extra cells on either side
        // are left out.
        for (int c = 0; c < cells.size() && c < e.Cells.size(); ++c) {
            // For example, with inner 600, a cell whose width is half of usable is drawn 300
            // pixels wide.
            const int left = 6 + (cells[c].left - FixturePage::LeftMargin) * inner / usable;
            const int w = cells[c].width * inner / usable;
            const QString text = plain.elidedText(e.Cells[c], Qt::ElideRight, w);
            painter.drawText(QRect(left, y, w, RowHeight - 2),
                             (cells[c].centred ? Qt::AlignHCenter : Qt::AlignLeft)
                                 | Qt::AlignVCenter,
                             text);
        }
    }
}

// ---- TF_PrintFixtures

TF_PrintFixtures::TF_PrintFixtures(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_PrintFixtures"));
    setWindowTitle(QStringLiteral("Print Fixtures"));
    resize(760, 560);

    panFixList = new QWidget(this);
    panFixList->setObjectName(QStringLiteral("panFixList"));
    sbFixList = new QScrollArea(panFixList);
    sbFixList->setObjectName(QStringLiteral("sbFixList"));
    // Resizable mode lets the scroll area stretch the view to its width, while the view's own
    // minimum height drives vertical scrolling.
    sbFixList->setWidgetResizable(true);
    // The view reads List through this pointer and never copies it, so it only needs a Refresh
    // after each change.
    FixListView = new TFixListView(&List, sbFixList);
    FixListView->setObjectName(QStringLiteral("FixListView"));
    sbFixList->setWidget(FixListView);
    auto *listLayout = new QVBoxLayout(panFixList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(sbFixList);

    auto makeButton = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(140, 40);
        // Auto-default is off, so pressing Enter in the dialog does not press whichever button has
        // focus.
        b->setAutoDefault(false);
        return b;
    };
    btnPrint = makeButton("btnPrint", QStringLiteral("Print"));
    btnAddFixtures = makeButton("btnAddFixtures", QStringLiteral("Add Fixtures"));
    btnAbort = makeButton("btnAbort", QStringLiteral("Clear"));
    btnClose = makeButton("btnClose", QStringLiteral("Close"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnAddFixtures);
    buttons->addWidget(btnAbort);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panFixList, 1);
    layout->addLayout(buttons);

    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnAddFixtures, &QPushButton::clicked, this, [this] { btnAddFixturesClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    // The list starts empty, so Print and Clear start disabled.
    refresh();
}

TF_PrintFixtures::~TF_PrintFixtures()
{
    if (F_PrintFixtures == this)
        F_PrintFixtures = nullptr;
}

void TF_PrintFixtures::refresh()
{
    // Clear and Print are both meaningful only for a non-empty list.
    btnAbort->setEnabled(!List.IsEmpty());
    btnPrint->setEnabled(!List.IsEmpty());
    FixListView->Refresh();
}

bool TF_PrintFixtures::acceptKind(TFixturePrintList::Kind kind)
{
    // An empty list or one of the same kind accepts the block at once. A list of the other kind
    // asks text 359 when matches arrive and text 360 when specials arrive. Confirming clears the
    // list first; declining leaves it untouched and the block is dropped.
    const TFixturePrintList::Kind held = List.ListKind();
    if (held == TFixturePrintList::Kind::Empty || held == kind)
        return true;
    const int question = kind == TFixturePrintList::Kind::Matches ? 359 : 360;
    if (!Messages::Confirm(Text(question)))
        return false;
    List.Clear();
    return true;
}

bool TF_PrintFixtures::AddMatchFixtures(const QString &title, const QList<TPrintFixture> &fixtures)
{
    if (!acceptKind(TFixturePrintList::Kind::Matches))
        return false;
    List.AddMatchFixtures(title, fixtures);
    refresh();
    return true;
}

bool TF_PrintFixtures::AddMarket(const QString &title,
                                 const QList<QPair<QString, QString>> &outcomes)
{
    // A market block counts as Matches, so it shares a list with match blocks but not with
    // specials.
    if (!acceptKind(TFixturePrintList::Kind::Matches))
        return false;
    List.AddMarket(title, outcomes);
    refresh();
    return true;
}

bool TF_PrintFixtures::AddSpecialEvents(const QString &league, const QList<TPrintEvent> &events)
{
    if (!acceptKind(TFixturePrintList::Kind::Specials))
        return false;
    List.AddSpecialEvents(league, events);
    refresh();
    return true;
}

void TF_PrintFixtures::btnAddFixturesClick()
{
    // The dialog is only hidden, so the list is kept while the operator adds more blocks from the
    // owner form.
    hide();
    if (QWidget *owner = parentWidget()) {
        owner->raise();
        owner->activateWindow();
    }
}

void TF_PrintFixtures::btnAbortClick()
{
    List.Clear();
    refresh();
}

void TF_PrintFixtures::btnPrintClick()
{
    // Checked again here because the selection form calls this method directly, bypassing the
    // disabled button.
    if (List.IsEmpty())
        return;
    // PrnDlg: the operator picks the printer; Cancel prints nothing
    if (!Dialogs::Print(this))
        return;
    PrintList();
    // The dialog closes after the print attempt whether PrintList succeeded or not, and the list
    // is kept.
    close();
}

bool TF_PrintFixtures::PrintList()
{
    TPrinter *printer = Printer();
    // The name is read before the try block, so both the log and the error message can name the
    // printer even when printing throws.
    const QString printerName = printer->PrinterName();
    bool printed = false;
    try {
        QImage logo;
        // The logo is optional: with no registry or an empty file name the list prints without
        // one. A logo file that cannot be read throws before the printer mode is changed, so
        // nothing is printed.
        if (TermRegistry) {
            const QString file = TermRegistry->GetLogoFileName();
            if (!file.isEmpty()) {
                QImageReader reader(file);
                logo = reader.read();
                if (logo.isNull())
                    throw std::runtime_error(QStringLiteral("the logo \"%1\" cannot be read (%2)")
                                                 .arg(file, reader.errorString())
                                                 .toStdString());
            }
        }
        // fixture lists are sheets whatever the receipt printer is
        printer->SetTillRoll(false);
        PrintFixtureList(printer, List, logo, QDateTime::currentDateTime());
        printed = true;
    } catch (const std::exception &e) {
        qCWarning(lcFixturePrint) << "fixture list not printed on" << printerName << ":"
                                  << e.what();
        Messages::ShowError(QStringLiteral("Error when printing...\nPrinter: %1\n%2")
                                .arg(printerName, QString::fromUtf8(e.what())));
    }
    // receipts go to the receipt printer again
    if (TermRegistry) {
        const int receipt = TermRegistry->GetReceiptPrinterIndex();
        try {
            printer->SetPrinterIndex(receipt >= 0 && receipt < printer->Printers().size() ? receipt
                                                                                          : -1);
        } catch (const std::exception &e) {
            qCWarning(lcFixturePrint) << "receipt printer not restored:" << e.what();
        }
    }
    return printed;
}
