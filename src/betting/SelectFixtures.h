#pragma once

#include "betting/FixtureList.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class TBaseStringList;
class TBasePanel;
class TCouponRecord;
class TCppWebBrowser;
class TF_SelectParameters;
class TScrollGrid;
class TTerminalButton;

// The betting screen: leagues on the left, the fixtures or special events of the clicked
// league on the right, the coupon and the stake below the leagues. The operator ticks
// outcomes, types a stake and presses Enter Bet. After an idle time the coupon is dropped
// and the start page comes back, so a kiosk never keeps a half-built coupon.
class TF_SelectFixtures : public QDialog
{
    Q_OBJECT
public:
    static constexpr int FilterLeague = 999999;
    static constexpr int MaxFixtureLines = 500;
    static constexpr int EnterBetTag = 4;
    static constexpr int CancelTag = 3;
    static constexpr int CloseTag = 8;

    explicit TF_SelectFixtures(QWidget *owner);
    ~TF_SelectFixtures() override;

    int ShowModal() { return exec(); }

    // components
    QLabel *labFixSetHdr = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *panFixtureSets = nullptr;
    QWidget *panCoupon = nullptr;
    QLabel *labCpnHdr = nullptr;
    QLabel *panTotalSelection = nullptr;
    QPlainTextEdit *memCoupon = nullptr;
    QWidget *panBottom = nullptr;
    QLabel *labTotalStake = nullptr;
    QLineEdit *edTotalStake = nullptr;
    // What the typed stake comes to over the coupon's lines, before Enter Bet.
    QLabel *labStakeSplit = nullptr;
    QLabel *labFixHdr = nullptr;
    // Above the list, when a league has more fixtures than it shows: how many are shown and
    // that the league filter narrows the list.
    QLabel *labFixCount = nullptr;
    QWidget *panMatchFixtures = nullptr;
    QWidget *panVinnerFixtures = nullptr;
    QWidget *panVinnerComps = nullptr;
    TCppWebBrowser *CppWebBrowser1 = nullptr;
    QWidget *panBottomRight = nullptr;
    QPushButton *btnEnterBet = nullptr;
    QPushButton *btnCpnCancel = nullptr;
    QPushButton *btnClose = nullptr;
    TTerminalButton *EnterBetButton = nullptr;
    TTerminalButton *CancelButton = nullptr;
    TTerminalButton *CloseButton = nullptr;
    // refills the coupon from the journal's last placed bet (CouponReuse.cpp)
    TTerminalButton *ReuseCouponButton = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *popupCsHf = nullptr;
    QMenu *popNoCSHF = nullptr;

    // screen state
    int OddsType = 1;
    int LeagueCount = 0;
    int FixtureCount = 0;
    int LargestFixtureCount = 0;
    int CurrentCategory = 0;
    int CurrentBetType = 0;
    quint32 CurrentEventId = 0;
    // Name of the special event last clicked: the market its competitors are bet on.
    QString CurrentEventName;
    int ClickedOutcome = 0;
    QString HeaderText;
    QString FilterLetter;
    QString FilterTimeSpan;
    std::unique_ptr<TCouponRecord> Coupon;
    FootballFixtureList *Fixtures = nullptr;
    TScrollGrid *LeagueGrid = nullptr;
    TScrollGrid *EventGrid = nullptr;
    TScrollGrid *CompetitorGrid = nullptr;
    TF_SelectParameters *LeagueFilter = nullptr;
    bool UserClick = false;
    bool RefuseClick = false;
    bool InMouseDown = false;
    bool LeagueGridFilled = false;
    double EnteredTotal = 0.0;
    int ReceiptNumber = 0;
    int BetId = 0;
    double Tax = 0.0;
    int IdleIntervalMs = 0;

    // Timing of the last league-fixtures fetch, for measurements: the exchange with the
    // server and the building of the list after the reply arrived.
    qint64 LastReplyWaitMs = 0;
    qint64 LastFillMs = 0;

    // handlers
    void FormShow();
    void FormClose();
    void panFixtureSetsClick(TBasePanel *row);
    void panVinnerFixturesClick(TBasePanel *row);
    void panVinnerCompsClick(TBasePanel *row);
    bool CheckBox1MouseDown(TFixSelectBox *box);
    void CheckBox1Click(TFixSelectBox *box);
    void CheckBox1MouseUp(TFixSelectBox *box);
    void FixLabelMouseDown(QLabel *label);
    void CorrectScoreClick(QPushButton *button);
    // True when the key is taken; false beeps and drops it.
    bool edTotalStakeKeyPress(const QString &keyText);
    void edTotalStakeChange();
    void edTotalStakeClick();
    void btnClearClick();
    void btnEnterBetClick();
    void btnReuseCouponClick();
    void TouchButtonClick(QObject *sender);
    void Timer1Timer();
    void Exit1Click();

    // fetches
    void LoadLeagues();
    void LoadLeagueFixtures(int category, int betType);
    void LoadSpecialEvents(int category);
    void LoadEventCompetitors(quint32 eventId);

    void RestartIdleTimer();
    // The start page in the right area, no league's name above it.
    void ShowStartPage();
    void SetStakeEntry(bool enabled);
    void RefreshCoupon();
    void ShowStakeSplit();
    void FillLine(int index, const TFixtureData &fixture);
    void ResetLine(int index);
    void PrepareList(int count);

    // Reads fixture i of a league-fixtures reply; previousDate carries the day between
    // fixtures.
    TFixtureData ReadFixture(const TBaseStringList &reply, int i, QString &previousDate) const;

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void tickChanged(TFixSelectBox *box, FootballFixtureSelection *line);
    void undoTick(TFixSelectBox *box);
    void freeEventGrids();
    // Asks the server while the screen counts as busy; false when the exchange failed or a
    // newer fetch began meanwhile.
    // On a failure the operator reads whatFailed and why.
    bool fetch(const char *key, const QString &data, quint64 serial, const QString &whatFailed);
    void runGuarded(const std::function<void()> &work);
    void createFixtureList();

    bool m_shown = false;
    bool m_cursorOverridden = false;
    int m_busyDepth = 0;
    int m_programmatic = 0;
    TFixSelectBox *m_downBox = nullptr;
    bool m_checkedAtDown = false;
    bool m_closed = false;
    // Changes whenever a fetch starts or the screen closes: a list being built while
    // messages run stops when it sees a newer one.
    quint64 m_fetchSerial = 0;
    QString m_minAccSingle;
    QString m_minAccPrefix;
};

extern TF_SelectFixtures *F_SelectFixtures;
