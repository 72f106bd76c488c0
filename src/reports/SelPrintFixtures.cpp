/*
 * Lets the operator browse server data and pass chosen blocks to the fixture print list. The first
 * show queues FormShow, which reads the odds type and fills LeagueGrid. A league click loads
 * matches or special events into sgFixtures, and a match click opens a menu that loads one CS or
 * HF market into sgCSHF. CurrentView, together with Fixtures, Events or MarketOutcomes, records
 * what is on screen, and Add to Print sends that block to a TF_PrintFixtures created on first use.
 * Each request goes through the modal F_GetWebData, and the handlers run inside runGuarded so that
 * an exception becomes a message to the operator.
 */
#include "SelPrintFixtures.h"

#include "betting/Odds.h"
#include "betting/SelectParameters.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/ScrollPanels.h"
#include "platform/Convert.h"
#include "platform/Messages.h"
#include "reports/PrintFixtures.h"
#include "serverlink/GetWebData.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcSelPrint, "stakora.fixtureprint.select")

TF_SelPrintFixtures *F_SelPrintFixtures = nullptr;

namespace {
// Fixed form geometry. The middle band is 624 - 22 - 56 = 546 pixels high.
constexpr int kFormWidth = 984;
constexpr int kFormHeight = 624;
constexpr int kLeftWidth = 305;
constexpr int kHeaderHeight = 22;
constexpr int kBottomHeight = 56;
const char kNoConnection[]
    = "Unable to connect to the internet, please check connection line, before pressing OK";

QString Url(const char *key)
{
    // Without a UrlConfig the address is empty.
    return UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(key)) : QString();
}
} // namespace

TF_SelPrintFixtures::TF_SelPrintFixtures(QWidget *owner) : QDialog(owner)
{
    buildForm();
    // The filter dialog is a child of this form and is reused for every click on the filter
    // league.
    LeagueFilter = new TF_SelectParameters(this);
}

TF_SelPrintFixtures::~TF_SelPrintFixtures()
{
    if (F_SelPrintFixtures == this)
        F_SelPrintFixtures = nullptr;
    // PrintForm is a child of this dialog and goes with it, so the global must not keep pointing
    // at it.
    if (F_PrintFixtures == PrintForm)
        F_PrintFixtures = nullptr;
}

void TF_SelPrintFixtures::buildForm()
{
    setObjectName(QStringLiteral("F_SelPrintFixtures"));
    setWindowTitle(QStringLiteral("Select Fixtures"));
    setFixedSize(kFormWidth, kFormHeight);
    const int middle = kFormHeight - kHeaderHeight - kBottomHeight;

    labFixSetHdr = new QLabel(Text(27), this);
    labFixSetHdr->setObjectName(QStringLiteral("labFixSetHdr"));
    labFixSetHdr->setGeometry(0, 0, kLeftWidth, kHeaderHeight);
    labFixSetHdr->setStyleSheet(QStringLiteral("font-weight: bold;"));
    panFixtureSets = new QWidget(this);
    panFixtureSets->setObjectName(QStringLiteral("panFixtureSets"));
    panFixtureSets->setGeometry(0, kHeaderHeight, kLeftWidth, middle);

    panMainFixtures = new QWidget(this);
    panMainFixtures->setObjectName(QStringLiteral("panMainFixtures"));
    // The right-hand panel is 984 - 305 = 679 pixels wide and covers the header and the middle
    // band.
    panMainFixtures->setGeometry(kLeftWidth, 0, kFormWidth - kLeftWidth, kHeaderHeight + middle);
    labFixHdr = new QLabel(Text(18), panMainFixtures);
    labFixHdr->setObjectName(QStringLiteral("labFixHdr"));
    labFixHdr->setGeometry(4, 0, panMainFixtures->width() - 4, kHeaderHeight);
    labFixHdr->setStyleSheet(QStringLiteral("font-weight: bold;"));
    panMatchFixtures = new QWidget(panMainFixtures);
    panMatchFixtures->setObjectName(QStringLiteral("panMatchFixtures"));
    panMatchFixtures->setGeometry(0, kHeaderHeight, panMainFixtures->width(), middle);

    auto button = [this](const char *name, const QString &caption, int x) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Buttons sit 8 pixels into the bottom strip, at y = 624 - 56 + 8 = 576.
        b->setGeometry(x, kFormHeight - kBottomHeight + 8, 150, 40);
        b->setAutoDefault(false);
        return b;
    };
    btnShowMatches = button("btnShowMatches", QStringLiteral("Return to Matches"), 8);
    // Shown only while a market is on screen; see showView.
    btnShowMatches->hide();
    btnAddToPrint = button("btnAddToPrint", QStringLiteral("Add to Print"), kLeftWidth + 6);
    // Add to Print and Print stay disabled until showView finds content or the print list is
    // non-empty.
    btnAddToPrint->setEnabled(false);
    btnPrint = button("btnPrint", QStringLiteral("Print"), kLeftWidth + 6 + 156);
    btnPrint->setEnabled(false);
    btnClose = button("btnClose", QStringLiteral("Close"), kFormWidth - 158);
    connect(btnShowMatches, &QPushButton::clicked, this, [this] { btnShowMatchesClick(); });
    connect(btnAddToPrint, &QPushButton::clicked, this, [this] { btnAddToPrintClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(2); });

    popupCsHf = new QMenu(this);
    popupCsHf->setObjectName(QStringLiteral("popupCsHf"));
    // The data values 3 and 5 become the kind argument of ShowMarket, where 3 selects CS and any
    // other value selects HF.
    popupCsHf->addAction(Text(86))->setData(3);
    popupCsHf->addAction(Text(87))->setData(5);
    connect(popupCsHf, &QMenu::triggered, this, [this](QAction *action) {
        // The fixture index is taken and reset before the fetch. A later trigger without a fresh
        // row click then passes -1, which ShowMarket rejects.
        const int index = MenuFixture;
        MenuFixture = -1;
        runGuarded([&] { ShowMarket(index, action->data().toInt()); });
    });
}

void TF_SelPrintFixtures::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // from the dialog's own loop, so that a close during the fetch finds exec() running
    QMetaObject::invokeMethod(
        this, [this] { runGuarded([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TF_SelPrintFixtures::runGuarded(const std::function<void()> &work)
{
    // Only std::exception is caught. It is logged and shown, and the rest of the handler is
    // skipped.
    try {
        work();
    } catch (const std::exception &e) {
        qCWarning(lcSelPrint) << "fetch stopped:" << e.what();
        Messages::ShowException(e);
    }
}

void TF_SelPrintFixtures::FormShow()
{
    // Without a registry the odds type defaults to 1.
    OddsType = TermRegistry ? TermRegistry->GetOddsType() : 1;
    LoadLeagues();
}

bool TF_SelPrintFixtures::fetch(const char *key, const QString &query)
{
    F_GetWebData->SetQueryRequest(Url(key), query, false);
    F_GetWebData->ShowModal();
    // Status 0 is success. Any other status logs the key and the status and shows the
    // no-connection message.
    if (F_GetWebData->StatusCode == 0)
        return true;
    qCWarning(lcSelPrint) << key << "failed, status" << F_GetWebData->StatusCode;
    Messages::ShowMessage(QString::fromLatin1(kNoConnection));
    return false;
}

void TF_SelPrintFixtures::LoadLeagues()
{
    // This does not use fetch, because it tells StatusNoStatus (no fixtures) apart from other
    // failures.
    F_GetWebData->SetQueryRequest(Url(ProcKey::KPXLEAGUEURL), QString(), false);
    F_GetWebData->ShowModal();
    TBaseStringList reply;
    reply.SetText(F_GetWebData->GetReplyText());
    const int status = F_GetWebData->StatusCode;
    if (status == TF_GetWebData::StatusNoStatus) {
        Messages::ShowMessage(QStringLiteral("No Fixtures available..."));
        return;
    }
    if (status != 0) {
        Messages::ShowMessage(QString::fromLatin1(kNoConnection));
        return;
    }
    // Reply items are numbered 1 to ITEM_COUNT, and a missing or zero count ends the load.
    const int n = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    if (n <= 0) {
        Messages::ShowMessage(QStringLiteral("No fixtures available..."));
        return;
    }
    // Deleting the old grid first lets a reload replace it instead of stacking a second grid on
    // top.
    delete LeagueGrid;
    const int width = panFixtureSets->width();
    // The width left after one RowHeight is split 90 to 10 between name and count, less 2 pixels
    // per column.
    LeagueGrid = new TScrollGrid(this, Qt::AlignLeft, RowHeight, n,
                                 {int((width - RowHeight) * 0.9 - 2), int((width - RowHeight) * 0.1 - 2)},
                                 {Text(18), Text(16)}, panFixtureSets);
    LeagueGrid->setObjectName(QStringLiteral("LeagueGrid"));
    LeagueGrid->SetRowClick([this](TBasePanel *row) { panFixtureSetsClick(row); });
    for (int i = 1; i <= n; ++i) {
        const int number = reply.GetIntVar(QStringLiteral("LIGANUM"), i);
        // The filter league's row shows text 209 instead of its name. Each row keeps the league
        // number as its id and BETTYPE as its kind for the click handler.
        const QString name
            = number == FilterLeague ? Text(209) : reply.GetVar(QStringLiteral("LIGANAME"), i);
        const int betType = StrToInt(reply.GetVar(QStringLiteral("BETTYPE"), i));
        LeagueGrid->AddRow({name, reply.GetVar(QStringLiteral("FIXNUM"), i)}, quint32(number),
                           quint32(betType));
    }
    LeagueGrid->show();
}

void TF_SelPrintFixtures::showView(View view)
{
    CurrentView = view;
    if (sgFixtures)
        sgFixtures->setVisible(view == View::Matches || view == View::Specials);
    if (sgCSHF)
        sgCSHF->setVisible(view == View::Market);
    btnShowMatches->setVisible(view == View::Market);
    const bool filled = (view == View::Matches && !Fixtures.isEmpty())
        || (view == View::Specials && !Events.isEmpty())
        || (view == View::Market && !MarketOutcomes.isEmpty());
    btnAddToPrint->setEnabled(filled);
}

void TF_SelPrintFixtures::panFixtureSetsClick(TBasePanel *row)
{
    if (!LeagueGrid)
        return;
    LeagueGrid->Select(row);
    HeaderText = row->Cells.isEmpty() ? QString() : row->Cells.first()->text();
    CurrentCategory = int(row->Id);
    if (row->Id == quint32(FilterLeague)) {
        // Cancelling the filter loads nothing, but the selection, header text and category have
        // already changed. The chosen letters and time span stay in use for later fixture queries
        // of every league.
        if (LeagueFilter->ShowModal() != TF_SelectParameters::mrOk)
            return;
        FilterLetter = LeagueFilter->Letters;
        FilterTimeSpan = LeagueFilter->TimeSpan;
    }
    // Kinds 1 and 4 load matches and become the query's Bt, kind 2 loads special events, and any
    // other kind does nothing.
    const int kind = int(row->Kind);
    runGuarded([&] {
        if (kind == 1 || kind == 4)
            LoadLeagueFixtures(CurrentCategory, kind);
        else if (kind == 2)
            LoadSpecialEvents(CurrentCategory);
    });
}

void TF_SelPrintFixtures::LoadLeagueFixtures(int category, int betType)
{
    // For example, betType 1, category 12 and empty filters give "Bt=1&Cat=12&ALPHA=&TSPAN=".
    const QString query = QStringLiteral("Bt=%1&Cat=%2&ALPHA=%3&TSPAN=%4")
                              .arg(betType)
                              .arg(category)
                              .arg(FilterLetter, FilterTimeSpan);
    if (!fetch(ProcKey::KPXLLURL, query))
        return;
    TBaseStringList reply;
    reply.AddStrings(*F_GetWebData->ReplyList);
    const int n = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    if (n <= 0) {
        Messages::ShowMessage(Text(66));
        return;
    }
    QList<TFixtureData> fixtures;
    QString previousDate;
    for (int i = 1; i <= n; ++i)
        fixtures.append(ReadFixtureData(reply, i, OddsType, previousDate));

    // Fixtures is replaced only after a non-empty reply, and Events is cleared, so one kind of
    // content is held at a time.
    Fixtures = fixtures;
    Events.clear();
    labFixHdr->setText(HeaderText);
    delete sgFixtures;
    const int width = panMatchFixtures->width() - ScrollBarWidth - 8;
    const QList<int> widths {int(width * 0.2), int(width * 0.44), int(width * 0.09),
                             int(width * 0.09), int(width * 0.09), int(width * 0.09)};
    sgFixtures = new TScrollGrid(this, Qt::AlignLeft, RowHeight, int(Fixtures.size()), widths,
                                 {Text(187), Text(18), QStringLiteral("1"), QStringLiteral("X"),
                                  QStringLiteral("2"), QStringLiteral("CS/HF")},
                                 panMatchFixtures);
    sgFixtures->setObjectName(QStringLiteral("sgFixtures"));
    sgFixtures->SetRowClick([this](TBasePanel *row) { sgFixturesClick(row); });
    // The grid shows the same kick-off and odds texts that will be printed. The row id indexes
    // Fixtures for sgFixturesClick.
    const QList<TPrintFixture> print = PrintFixtures();
    for (int i = 0; i < Fixtures.size(); ++i) {
        const TFixtureData &f = Fixtures[i];
        QStringList markets;
        if (f.CsEventId)
            markets << QStringLiteral("CS");
        if (f.HfEventId)
            markets << QStringLiteral("HF");
        sgFixtures->AddRow({print[i].KickOff, print[i].Title, print[i].HomeOdds,
                            print[i].DrawOdds, print[i].AwayOdds, markets.join(QLatin1Char(' '))},
                           quint32(i), 1);
    }
    sgFixtures->show();
    showView(View::Matches);
}

QList<TPrintFixture> TF_SelPrintFixtures::PrintFixtures() const
{
    QList<TPrintFixture> out;
    QString previousDate;
    for (const TFixtureData &f : Fixtures) {
        TPrintFixture p;
        p.Title = f.HomeName + QStringLiteral(" - ") + f.AwayName;
        p.HomeOdds = f.HomeOdds.Text;
        // A fixture with two competitors gets empty draw odds.
        p.DrawOdds = f.CompetitorCount == 2 ? QString() : f.DrawOdds.Text;
        p.AwayOdds = f.AwayOdds.Text;
        p.MinAccumulator = QString::number(f.MinAccumulator);
        // One previousDate string is passed to every call in list order, so each text can depend
        // on the fixtures before it.
        p.KickOff = PrintKickOffText(f.KickOff, previousDate);
        out.append(p);
    }
    return out;
}

void TF_SelPrintFixtures::LoadSpecialEvents(int category)
{
    if (!fetch(ProcKey::KPXSPALLURL, QStringLiteral("Bt=2&Cat=%1").arg(category)))
        return;
    TBaseStringList reply;
    reply.AddStrings(*F_GetWebData->ReplyList);
    const int n = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    QList<TPrintEvent> events;
    QString previousDate;
    // One row per event plus one per competitor is counted for the grid size. For example, events
    // with 3 and 4 competitors give 9 rows.
    int rows = 0;
    for (int i = 1; i <= n; ++i) {
        TPrintEvent e;
        const QDateTime kickOff = KickOffDateTime(reply.GetFloatVar(QStringLiteral("KICKOFFVAL"), i));
        e.KickOff = PrintKickOffText(kickOff, previousDate);
        e.Name = reply.GetVar(QStringLiteral("FIXNAME"), i);
        const int count = reply.GetIntVar(QStringLiteral("COMPCOUNT"), i);
        for (int j = 1; j <= count; ++j)
            e.Competitors.append({reply.GetVar(QStringLiteral("RES"), i, j),
                                  FormatOdds(reply, i, j, OddsType)});
        rows += 1 + int(e.Competitors.size());
        events.append(e);
    }
    // The empty check is on the built list, which also covers a missing or zero ITEM_COUNT.
    if (events.isEmpty()) {
        Messages::ShowMessage(Text(66));
        return;
    }
    Events = events;
    Fixtures.clear();
    labFixHdr->setText(HeaderText);
    delete sgFixtures;
    const int width = panMatchFixtures->width() - ScrollBarWidth - 8;
    sgFixtures = new TScrollGrid(this, Qt::AlignLeft, RowHeight, rows,
                                 {int(width * 0.62), int(width * 0.2), int(width * 0.16)},
                                 {Text(18), Text(79), Text(22)}, panMatchFixtures);
    sgFixtures->setObjectName(QStringLiteral("sgFixtures"));
    // Event rows carry the name and kick-off, and competitor rows carry the name and odds. No row
    // click is wired, so specials open no menu.
    for (const TPrintEvent &e : Events) {
        sgFixtures->AddRow({e.Name, e.KickOff, QString()}, 0, 2);
        for (const auto &c : e.Competitors)
            sgFixtures->AddRow({QString(), c.first, c.second}, 0, 2);
    }
    sgFixtures->show();
    showView(View::Specials);
}

void TF_SelPrintFixtures::sgFixturesClick(TBasePanel *row)
{
    // Market menus are offered only while matches are shown, and only for a row id inside
    // Fixtures.
    if (CurrentView != View::Matches || int(row->Id) >= Fixtures.size())
        return;
    const TFixtureData &f = Fixtures[int(row->Id)];
    MenuFixture = int(row->Id);
    const QList<QAction *> actions = popupCsHf->actions();
    actions[0]->setEnabled(true);
    actions[1]->setEnabled(true);
    if (!f.CsEventId && !f.HfEventId) {
        // neither market is offered: say so for correct score, as a click on CS would
        MenuFixture = -1;
        Messages::ShowMessage(Text(82));
        return;
    }
    popupCsHf->popup(QCursor::pos());
}

void TF_SelPrintFixtures::ShowMarket(int index, int kind)
{
    if (index < 0 || index >= Fixtures.size())
        return;
    const TFixtureData &f = Fixtures[index];
    // Kind 3 picks the CS event and any other kind the HF event. A zero id means that market is
    // not offered.
    const uint32_t eventId = kind == 3 ? f.CsEventId : f.HfEventId;
    if (!eventId) {
        Messages::ShowMessage(Text(kind == 3 ? 82 : 102));
        return;
    }
    const char *key = kind == 3 ? ProcKey::KPXCSURL : ProcKey::KPXHFURL;
    if (!fetch(key, QStringLiteral("Bt=3&Cat=%1&evid=%2").arg(f.Category).arg(eventId)))
        return;
    TBaseStringList reply;
    reply.AddStrings(*F_GetWebData->ReplyList);
    // A missing or non-numeric ITEM_COUNT reads as 0.
    const int n = StrToIntDef(reply.Values(QStringLiteral("ITEM_COUNT")), 0);
    if (n <= 0) {
        Messages::ShowMessage(QStringLiteral("Could not show CS/HF Odds"));
        return;
    }
    QList<QPair<QString, QString>> outcomes;
    for (int i = 1; i <= n; ++i)
        outcomes.append({reply.GetVar(QStringLiteral("RES"), i), FormatOdds(reply, i, 0, OddsType)});
    MarketOutcomes = outcomes;
    // Besides heading the grid, the title becomes the block's heading when the market is added to
    // print.
    MarketTitle = f.HomeName + QStringLiteral(" - ") + f.AwayName + QStringLiteral(": ")
        + Text(kind == 3 ? 86 : 87);
    labFixHdr->setText(MarketTitle);
    delete sgCSHF;
    const int width = panMatchFixtures->width() - ScrollBarWidth - 8;
    sgCSHF = new TScrollGrid(this, Qt::AlignLeft, RowHeight, n,
                             {int(width * 0.7), int(width * 0.28)}, {Text(79), Text(22)},
                             panMatchFixtures);
    sgCSHF->setObjectName(QStringLiteral("sgCSHF"));
    for (const auto &o : MarketOutcomes)
        sgCSHF->AddRow({o.first, o.second}, 0, quint32(kind));
    sgCSHF->show();
    showView(View::Market);
}

void TF_SelPrintFixtures::btnShowMatchesClick()
{
    // The match grid still holds the last matches, and showView hides the market grid and brings
    // the match grid back.
    labFixHdr->setText(HeaderText);
    showView(View::Matches);
}

TF_PrintFixtures *TF_SelPrintFixtures::printForm()
{
    // Created once as a child of this form. When it finishes, the Print button is updated to
    // whether the list still has entries.
    if (!PrintForm) {
        PrintForm = new TF_PrintFixtures(this);
        F_PrintFixtures = PrintForm;
        connect(PrintForm, &QDialog::finished, this, [this] {
            btnPrint->setEnabled(PrintForm && !PrintForm->List.IsEmpty());
        });
    }
    return PrintForm;
}

void TF_SelPrintFixtures::btnAddToPrintClick()
{
    TF_PrintFixtures *form = printForm();
    // The print form is shown before the block is added, so a confirmation from acceptKind appears
    // with it. The Add result is ignored because the button state is read from the list
    // afterwards.
    form->show();
    form->raise();
    switch (CurrentView) {
    case View::Matches:
        form->AddMatchFixtures(HeaderText, PrintFixtures());
        break;
    case View::Specials:
        form->AddSpecialEvents(HeaderText, Events);
        break;
    case View::Market:
        form->AddMarket(MarketTitle, MarketOutcomes);
        break;
    // With nothing loaded yet, nothing is added.
    case View::None:
        break;
    }
    btnPrint->setEnabled(!form->List.IsEmpty());
}

void TF_SelPrintFixtures::btnPrintClick()
{
    TF_PrintFixtures *form = printForm();
    form->show();
    form->raise();
    // Runs the print form's own print step, which asks for a printer, prints and closes that form.
    // The list is kept, so Print stays enabled.
    form->btnPrintClick();
    btnPrint->setEnabled(!form->List.IsEmpty());
}
