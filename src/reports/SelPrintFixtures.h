#pragma once

#include "betting/FixtureList.h"
#include "reports/FixturePrintList.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QMenu;
class QPushButton;
class TBasePanel;
class TF_PrintFixtures;
class TF_SelectParameters;
class TScrollGrid;

// Browses the catalogue as the betting screen does (leagues, their fixtures, special
// events, correct-score and half-time/full-time markets) and adds what it shows to the
// print list of TF_PrintFixtures.
class TF_SelPrintFixtures : public QDialog
{
    Q_OBJECT
public:
    static constexpr int FilterLeague = 999999;
    enum class View { None, Matches, Specials, Market };

    explicit TF_SelPrintFixtures(QWidget *owner);
    ~TF_SelPrintFixtures() override;

    int ShowModal() { return exec(); }

    // components
    QWidget *panFixtureSets = nullptr;
    QLabel *labFixSetHdr = nullptr;
    QWidget *panMainFixtures = nullptr;
    QLabel *labFixHdr = nullptr;
    QWidget *panMatchFixtures = nullptr;
    TScrollGrid *LeagueGrid = nullptr;
    TScrollGrid *sgFixtures = nullptr;
    TScrollGrid *sgCSHF = nullptr;
    QPushButton *btnAddToPrint = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnShowMatches = nullptr;
    QPushButton *btnClose = nullptr;
    QMenu *popupCsHf = nullptr;
    TF_SelectParameters *LeagueFilter = nullptr;
    TF_PrintFixtures *PrintForm = nullptr;

    // state
    View CurrentView = View::None;
    int OddsType = 1;
    int CurrentCategory = 0;
    QString HeaderText;
    QString FilterLetter;
    QString FilterTimeSpan;
    QList<TFixtureData> Fixtures; // of the league shown
    QList<TPrintEvent> Events; // of the special league shown
    QString MarketTitle;
    QList<QPair<QString, QString>> MarketOutcomes;
    int MenuFixture = -1; // the fixture whose market menu is open

    // handlers
    void FormShow();
    void panFixtureSetsClick(TBasePanel *row);
    void sgFixturesClick(TBasePanel *row);
    // kind 3 correct score, 5 half-time/full-time, for fixture index
    void ShowMarket(int index, int kind);
    void btnAddToPrintClick();
    void btnPrintClick();
    void btnShowMatchesClick();

    void LoadLeagues();
    void LoadLeagueFixtures(int category, int betType);
    void LoadSpecialEvents(int category);

    // The fixtures shown, as the print list takes them.
    QList<TPrintFixture> PrintFixtures() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    bool fetch(const char *key, const QString &query);
    void showView(View view);
    TF_PrintFixtures *printForm();
    void runGuarded(const std::function<void()> &work);

    bool m_shown = false;
};

extern TF_SelPrintFixtures *F_SelPrintFixtures;
