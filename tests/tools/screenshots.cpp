// Takes screenshots of the terminal's screens: the reference server runs in this process with
// fresh demo data, the terminal is driven as an operator drives it, and each screen is
// grabbed from the display once it has rendered. Run under a display (docs/make-screenshots.sh
// starts Xvfb for it).
//
//   stakora-screenshots OUTDIR            the README's pictures (main window, betting screen)
//   stakora-screenshots OUTDIR SCENE...   the named scenes, one after another (list: --help)
//
// A message box shown during a scene is grabbed too, as SCENE-msgN.png, and then closed.
#include "ShellHelpers.h"
#include "TestEnv.h"
#include "betting/FixtureList.h"
#include "betting/SelectFixtures.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/RegistrySettings.h"
#include "config/TextList.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "markets/CSHFDisplay.h"
#include "markets/RuzIdaBet.h"
#include "money/ACPayout.h"
#include "money/EnterDeposit.h"
#include "money/OpenClientAC.h"
#include "money/PayoutWin.h"
#include "platform/Application.h"
#include "reports/GetACReport.h"
#include "reports/SelPrintFixtures.h"
#include "platform/Registry.h"
#include "browser/WebBrowser.h"
#include "server/MoneyStore.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/ApplicationSettings.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Each scene in the table from Scenes() drives one run of the terminal, and RunScene gives it a
// fresh TestEnv, a reference server (or a configuration pointing at a dead port) and a new main
// window. Inside a scene, every screen that a button opens gets its handler set up first through
// WhenReady or OnDialog, and only then is the button clicked, so the handler is armed before the
// screen appears. Shot and ScreenShot write PNGs into g_outDir and report through Saved. A polling
// timer started once in main grabs message boxes for all scenes, using g_scene and g_messageCount
// to name the files.
QString g_outDir;
// Name of the scene now running, set by RunScene and used only as the prefix of message-box file
// names.
QString g_scene;
// Reset to zero by each RunScene, so the second box in the "money" scene is saved as
// money-msg2.png, whatever earlier scenes showed.
int g_messageCount = 0;
// A failed save does not stop the run; the remaining scenes still run, and main returns 1 at the
// end.
bool g_failed = false;

// Successful paths go to stdout, one per line, so the output lists the files made; failures go to
// stderr and mark the run as failed.
void Saved(const QString &file, bool ok)
{
    if (ok) {
        std::printf("%s\n", qPrintable(file));
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        g_failed = true;
    }
}

// The window as the display shows it (pages drawn by the browser engine included).
void Shot(QWidget *w, const QString &name)
{
    // The 300 ms pause lets pending paints reach the display before the grab.
    QTest::qWait(300);
    const QString file = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    // save() returns false when the file cannot be written, for example if the folder is not
    // writable, and that result is what Saved records.
    Saved(file, w->screen()->grabWindow(w->winId()).save(file));
}

// The whole display, to see how the window sits on a small screen.
void ScreenShot(const QString &name)
{
    QTest::qWait(300);
    const QString file = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    // Window id 0 grabs the whole primary screen rather than one window.
    Saved(file, QGuiApplication::primaryScreen()->grabWindow(0).save(file));
}

// Grabs and closes every message box that comes up.
void WatchMessageBoxes()
{
    // Parented to the application, so the timer lives through every scene; it is never stopped.
    auto *timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // The "shot" property marks a box that is already scheduled; without it, each 50 ms
            // tick during the 300 ms delay would schedule the same box again and count it more
            // than once.
            if (!box || !box->isVisible() || box->property("shot").toBool())
                continue;
            box->setProperty("shot", true);
            // With the box as the context object, Qt drops this call if the box is destroyed
            // before the 300 ms pass.
            QTimer::singleShot(300, box, [box] {
                // Pre-increment, so the first box of a scene is numbered msg1.
                Shot(box, g_scene + QStringLiteral("-msg%1").arg(++g_messageCount));
                // a question is answered No
                box->done(box->buttons().size() > 1 ? QMessageBox::No : QMessageBox::Ok);
            });
        }
    });
    timer->start();
}

void SetTouchScreen()
{
    // Writes IsTouchScreen = true under the current user's key; RunScene calls this only for the
    // "touch" scene, before the main window is built.
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    reg.OpenKey(QStringLiteral("\\SOFTWARE\\KorvantaApps\\Data"), true);
    reg.WriteBool(QStringLiteral("IsTouchScreen"), true);
}

void Click(TTerminalButton *b)
{
    // The click is sent to the button's caption label rather than to the button widget itself.
    QTest::mouseClick(b->CaptionLabel(), Qt::LeftButton);
}

TBasePanel *LeagueRow(TF_SelectFixtures *s, const QString &name)
{
    // A missing LeagueGrid gives no rows, and the function returns nullptr.
    for (int i = 0; s->LeagueGrid && i < s->LeagueGrid->RowCount(); ++i) {
        TBasePanel *row = s->LeagueGrid->Row(i);
        // Cells.value(0) yields null for a row without cells, so a row with no first cell is
        // skipped instead of being indexed.
        if (row->Cells.value(0) && row->Cells[0]->text() == name)
            return row;
    }
    return nullptr;
}

void OpenLeague(TF_SelectFixtures *s, const QString &name)
{
    // If no row has that name, nothing is clicked, but the wait below still runs for up to 8000
    // ms.
    if (TBasePanel *row = LeagueRow(s, name))
        QTest::mouseClick(row, Qt::LeftButton);
    // Its result is not checked: after the timeout the scene goes on and takes its shot whatever
    // the list shows.
    WaitFor([s] { return s->Fixtures && s->Fixtures->VisibleCount > 0 && s->Fixtures->isVisible(); },
            8000);
}

void Tick(TF_SelectFixtures *s, int line, int outcome)
{
    // Outcome 4 ticks the home box, 2 ticks draw, and any other value ticks away; the "names"
    // scene's Tick(s, 1, 1) therefore ticks away on the second line.
    FootballFixtureSelection *l = s->Fixtures->Line(line);
    QWidget *box = outcome == 4 ? l->cbHome : outcome == 2 ? l->cbDraw : l->cbAway;
    // The click lands 6 px from the box's left edge, halfway down, rather than at the widget's
    // centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Opens the betting screen from the main window, runs work on it once its leagues are there
// and closes it again.
void OnBettingScreen(TF_PellamarMain &window, std::function<void(TF_SelectFixtures *)> work)
{
    // Readiness is either a filled league grid or an existing fixture list; the work starts only
    // after that, plus the fixed wait below.
    WhenReady<TF_SelectFixtures>(
        [](TF_SelectFixtures *s) { return s->LeagueGridFilled || s->Fixtures; },
        [work](TF_SelectFixtures *s) {
            QTest::qWait(1500); // the start page renders
            work(s);
            // Closing the screen after the work returns the scene to the main window for its next
            // step.
            QTest::mouseClick(s->CloseButton->CaptionLabel(), Qt::LeftButton);
        });
    // The handler is set up above before this click, so it is waiting when the betting screen
    // appears.
    Click(window.tbEnterBet);
}

// Opens a money screen from its main-window button, lets fill() type into it, saves it as
// name.png and closes it.
template<class T>
void ShootMoneyScreen(TTerminalButton *button, const QString &name, std::function<void(T *)> fill)
{
    // Waits up to 60000 ms for the dialog of type T.
    OnDialog<T>(
        [=](T *d) {
            QTest::qWait(300);
            // With an empty fill, the shot shows the screen as it opened.
            if (fill)
                fill(d);
            Shot(d, name);
            // Closes with reject, so what fill typed is not submitted.
            d->reject();
        },
        60000);
    QTest::mouseClick(button->CaptionLabel(), Qt::LeftButton);
}

void ShootMoneyScreens(TF_PellamarMain &window, const QString &suffix)
{
    ShootMoneyScreen<TF_PayoutWin>(window.tbWin, "money-payout" + suffix, [](TF_PayoutWin *d) {
        // The receipt number comes from the variable the "money" scene sets from the demo data;
        // other runs use the default shown here.
        QTest::keyClicks(d->edReceiptNo, qEnvironmentVariable("STAKORA_SHOT_RECEIPT", "30012345"));
        QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
    });
    ShootMoneyScreen<TF_OpenClientAC>(window.tbNewAC, "money-open-account" + suffix,
                                      [](TF_OpenClientAC *d) {
                                          d->edMobNum->setText("871234567");
                                          d->edEmail->setText("ann.marlowe@example.ie");
                                      });
    ShootMoneyScreen<TF_EnterDeposit>(window.tbDeposit, "money-deposit" + suffix,
                                      [](TF_EnterDeposit *d) {
                                          d->edMobNum->setText("871234567");
                                          d->edAmount->setText("20.00");
                                      });
    ShootMoneyScreen<TF_ACPayout>(
        window.tbACPayout, "money-client-payout" + suffix, [](TF_ACPayout *d) {
            // keyClicks types the code one key at a time through the edit's key handling, unlike
            // the setText calls used on the other screens.
            QTest::keyClicks(d->edReqCode, qEnvironmentVariable("STAKORA_SHOT_RCODE", "QWERTYUI"));
            // The request button is clicked only if the screen has enabled it after the code was
            // typed.
            if (d->tbReqCode->isEnabled())
                QTest::mouseClick(d->tbReqCode->CaptionLabel(), Qt::LeftButton);
            QTest::qWait(1500); // the payout page renders
        });
}

// One runnable scene: help is its line in --help, withServer decides whether RunScene starts a
// live reference server, and run performs the steps.
struct Scene
{
    const char *help;
    bool withServer;
    // The server is passed as a reference to its owning pointer, so a scene can destroy it
    // ("down") or reach its store and listeners; it is null when withServer is false.
    std::function<void(TF_PellamarMain &, std::unique_ptr<StakoraServer> &, TestEnv &)> run;
};

const std::map<QString, Scene> &Scenes()
{
    // Built once on first use; the map orders names alphabetically, which sets the order of --help
    // and of "all".
    static const std::map<QString, Scene> scenes = {
        {QStringLiteral("readme"),
         {"main-window.png and betting-screen.png of the README", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              // A fixed 4000 ms pause lets the main window's start page load before the shot.
              QTest::qWait(4000);
              Shot(&window, QStringLiteral("main-window"));
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  OpenLeague(s, QStringLiteral("English Premier"));
                  // Home on the first fixture, draw on the second and home on the third, then a
                  // stake of 10.
                  Tick(s, 0, 4);
                  Tick(s, 1, 2);
                  Tick(s, 2, 4);
                  QTest::keyClicks(s->edTotalStake, "10");
                  Shot(s, QStringLiteral("betting-screen"));
              });
          }}},
        {QStringLiteral("loggedout"),
         {"main window before the logon, also as the whole display", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              QTest::qWait(4000);
              Shot(&window, QStringLiteral("main-loggedout"));
              // The same state grabbed a second time as the whole display, to show the window's
              // placement.
              ScreenShot(QStringLiteral("main-loggedout-display"));
          }}},
        {QStringLiteral("logon"),
         {"logon dialog", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              // The scene relies on tbLogout bringing up TF_LogonVal while nobody is logged on;
              // the handler shoots it and leaves with Exit, so no logon happens.
              OnDialog<TF_LogonVal>([](TF_LogonVal *d) {
                  QTest::qWait(300);
                  Shot(d, QStringLiteral("logon"));
                  Click(d->ExitButton);
              });
              Click(window.tbLogout);
          }}},
        {QStringLiteral("settings"),
         {"settings dialog after the logon", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              OnDialog<TF_ApplicationSettings>([](TF_ApplicationSettings *d) {
                  Shot(d, QStringLiteral("settings"));
                  QTest::mouseClick(d->btnCancel, Qt::LeftButton);
              });
              Click(window.tbSettings);
          }}},
        {QStringLiteral("names"),
         {"betting screen: German Bundesliga, long team names, four picks on the coupon", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  OpenLeague(s, QStringLiteral("German Bundesliga"));
                  Tick(s, 0, 4);
                  Tick(s, 1, 1);
                  Tick(s, 2, 2);
                  Tick(s, 3, 1);
                  QTest::keyClicks(s->edTotalStake, "2.50");
                  Shot(s, QStringLiteral("betting-names"));
              });
          }}},
        {QStringLiteral("long"),
         {"betting screen: Amateur Sunday League (520 fixtures), scrolled to its end", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  OpenLeague(s, QStringLiteral("Amateur Sunday League"));
                  // A short pause after the list appears, before it is scrolled.
                  QTest::qWait(500);
                  // Moving the scroll bar to its maximum shows the last lines of the 520-fixture
                  // league.
                  s->Fixtures->verticalScrollBar()->setValue(
                      s->Fixtures->verticalScrollBar()->maximum());
                  Shot(s, QStringLiteral("betting-long-league"));
              });
          }}},
        {QStringLiteral("touch"),
         {"touch mode: main window and betting screen", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              QTest::qWait(3000);
              Shot(&window, QStringLiteral("touch-main"));
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  OpenLeague(s, QStringLiteral("English Premier"));
                  Tick(s, 0, 4);
                  Shot(s, QStringLiteral("touch-betting"));
              });
          }}},
        {QStringLiteral("markets"),
         {"correct score and half-time/full-time dialogs with a pick", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  OpenLeague(s, QStringLiteral("English Premier"));
                  // Kind 3 opens the correct-score dialog through btnCS and kind 5 opens the
                  // half-time/full-time dialog through btnHF, both for the first fixture.
                  for (const int kind : {3, 5}) {
                      // Each handler waits until the home grid has rows, so the shot never shows
                      // an empty dialog.
                      WhenReady<TF_CSHFDisplay>(
                          [](TF_CSHFDisplay *d) {
                              return d->HomeGrid && d->HomeGrid->RowCount() > 0;
                          },
                          [kind](TF_CSHFDisplay *d) {
                              // Clicking the first home row puts a pick in the dialog before the
                              // shot.
                              QTest::mouseClick(d->HomeGrid->Row(0), Qt::LeftButton);
                              Shot(d, kind == 3 ? QStringLiteral("correct-score")
                                                : QStringLiteral("halftime-fulltime"));
                              d->reject();
                          });
                      FootballFixtureSelection *line = s->Fixtures->Line(0);
                      QTest::mouseClick(kind == 3 ? line->btnCS : line->btnHF, Qt::LeftButton);
                  }
              });
          }}},
        {QStringLiteral("idle"),
         {"betting screen after its idle reset", true,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              LogOnThroughWindow(window);
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  OpenLeague(s, QStringLiteral("Spanish La Liga"));
                  Tick(s, 0, 4);
                  // Calls the idle timer's handler directly instead of waiting for its interval to
                  // elapse.
                  s->Timer1Timer();
                  QTest::qWait(1500);
                  Shot(s, QStringLiteral("betting-idle"));
              });
          }}},
        {QStringLiteral("down"),
         {"the server stops after the logon: start page, betting screen, a league click, a "
          "new logon",
          true,
          [](TF_PellamarMain &window, std::unique_ptr<StakoraServer> &server, TestEnv &) {
              LogOnThroughWindow(window);
              OnBettingScreen(window, [&server, &window](TF_SelectFixtures *s) {
                  // Destroying the server stops it in the middle of the scene, after the logon has
                  // already gone through.
                  server.reset();
                  // Reloading the last page shows how the start page behaves once the server is
                  // gone.
                  window.MainBrowser->Navigate(window.MainBrowser->LastUrl());
                  // If the league row is absent, no click is made and the shot still follows.
                  if (TBasePanel *row = LeagueRow(s, QStringLiteral("English Premier")))
                      QTest::mouseClick(row, Qt::LeftButton);
                  QTest::qWait(2500);
                  Shot(s, QStringLiteral("down-league"));
              });
              QTest::qWait(2500);
              Shot(&window, QStringLiteral("down-main"));
              OnBettingScreen(window, [](TF_SelectFixtures *s) {
                  QTest::qWait(2500);
                  Shot(s, QStringLiteral("down-betting"));
              });
              // A new logon with the demo credentials goes to the stopped server; after half a
              // second the dialog is left with Exit, whatever the outcome.
              OnDialog<TF_LogonVal>([](TF_LogonVal *d) {
                  d->edUserName->setText(QStringLiteral("demo"));
                  d->edPassw->setText(QStringLiteral("demo"));
                  Click(d->LogonButton);
                  QTest::qWait(500);
                  Click(d->ExitButton);
              });
              Click(window.tbLogout);
          }}},
        {QStringLiteral("money"),
         {"the money screens, with the server running and then stopped", true,
          [](TF_PellamarMain &window, std::unique_ptr<StakoraServer> &server, TestEnv &) {
              // the demo's winning receipt and payout request give the screens something
              // to show
              MoneyStore money(server->Store());
              // The demo data includes lines of the form KEY=value; section('=', 1) takes the
              // field after the first '=', so "DEMO_RCODE=ABC" gives "ABC".
              money.SeedDemo();
              for (const QString &line : money.DemoInfo()) {
                  if (line.startsWith(QLatin1String("DEMO_WIN_RECEIPT=")))
                      qputenv("STAKORA_SHOT_RECEIPT", line.section('=', 1).toUtf8());
                  if (line.startsWith(QLatin1String("DEMO_RCODE=")))
                      qputenv("STAKORA_SHOT_RCODE", line.section('=', 1).toUtf8());
              }
              LogOnThroughWindow(window);
              ShootMoneyScreens(window, QString());
              // Closing the listeners keeps the server object and its store but stops new
              // connections, so the second round shows the screens with the server unreachable.
              for (QTcpServer *listener : server->servers())
                  listener->close();
              // The same four screens again, saved with the "-stopped" suffix.
              ShootMoneyScreens(window, QStringLiteral("-stopped"));
          }}},
        {QStringLiteral("reports"),
         {"the terminal report for today and the fixture-list selection screen", true,
          [](TF_PellamarMain &window, std::unique_ptr<StakoraServer> &, TestEnv &) {
              LogOnThroughWindow(window);
              ShootMoneyScreen<TF_GetACReport>(window.tbReport, QStringLiteral("report"),
                                               [](TF_GetACReport *d) {
                                                   // The report is requested with OK, and the dialog is
                                                   // given half a second to show the result before the
                                                   // shot.
                                                   Click(d->OkButton);
                                                   QTest::qWait(500);
                                               });
              // the league list comes in a modal exchange after the screen shows: wait for it
              WhenReady<TF_SelPrintFixtures>(
                  [](TF_SelPrintFixtures *d) { return d->LeagueGrid != nullptr; },
                  [](TF_SelPrintFixtures *d) {
                      QTest::qWait(500);
                      Shot(d, QStringLiteral("fixture-lists"));
                      d->reject();
                  });
              // Clicked only after the handler above is set up.
              Click(window.tbFixtures);
          }}},
        {QStringLiteral("wizard"),
         {"bet wizard: a generated bet, eleven legs scrolled to the end, the server stopped", true,
          [](TF_PellamarMain &window, std::unique_ptr<StakoraServer> &server, TestEnv &) {
              LogOnThroughWindow(window);
              // Each call arms a handler for the bet wizard and then opens it; the wizard counts
              // as ready once its payout list holds more than one entry.
              auto generate = [&window](const QString &name, const QString &stake,
                                        const QString &payout, bool toEnd) {
                  WhenReady<TF_RuzIdaBet>(
                      [](TF_RuzIdaBet *w) { return w->cbPayouts->count() > 1; },
                      [=](TF_RuzIdaBet *w) {
                          // findText gives -1 for a missing value, and setCurrentIndex(-1) leaves
                          // the combo box with no selection.
                          w->cbStakes->setCurrentIndex(w->cbStakes->findText(stake));
                          w->cbPayouts->setCurrentIndex(w->cbPayouts->findText(payout));
                          Click(w->GenBetButton);
                          QTest::qWait(300);
                          if (toEnd)
                              w->sbMatches->verticalScrollBar()->setValue(
                                  w->sbMatches->verticalScrollBar()->maximum());
                          Shot(w, name);
                          // Closes the wizard through its own cancel handler.
                          w->btnCancelClick();
                      });
                  Click(window.tbRuzIda);
              };
              generate(QStringLiteral("wizard"), QStringLiteral("10.00"),
                       QStringLiteral("100.00"), false);
              // Setting both the minimum and maximum leg count to 11 forces the next generated bet
              // to have exactly eleven legs.
              server->Store().SetMeta(QStringLiteral("CGB_MIN_LEGS"), QStringLiteral("11"));
              server->Store().SetMeta(QStringLiteral("CGB_MAX_LEGS"), QStringLiteral("11"));
              generate(QStringLiteral("wizard-eleven"), QStringLiteral("2.00"),
                       QStringLiteral("5000.00"), true);
              for (QTcpServer *listener : server->servers())
                  listener->close();
              // OnDialog instead of WhenReady: with the listeners closed, the shot is taken after
              // a fixed 1500 ms, whatever the wizard has loaded.
              OnDialog<TF_RuzIdaBet>([](TF_RuzIdaBet *w) {
                  QTest::qWait(1500);
                  Shot(w, QStringLiteral("wizard-stopped"));
                  w->btnCancelClick();
              });
              Click(window.tbRuzIda);
          }}},
        {QStringLiteral("firstrun"),
         {"first start with no stored texts and no server", false,
          [](TF_PellamarMain &window, auto &, TestEnv &) {
              QTest::qWait(3000);
              Shot(&window, QStringLiteral("firstrun-main"));
              OnDialog<TF_LogonVal>([](TF_LogonVal *d) {
                  QTest::qWait(300);
                  Shot(d, QStringLiteral("firstrun-logon"));
                  d->edUserName->setText(QStringLiteral("demo"));
                  d->edPassw->setText(QStringLiteral("demo"));
                  Click(d->LogonButton);
                  QTest::qWait(500);
                  Click(d->ExitButton);
              });
              Click(window.tbLogout);
          }}},
    };
    return scenes;
}

int RunScene(const QString &name)
{
    // An unknown name is reported and returns 1, which makes main stop before any later scene.
    const auto it = Scenes().find(name);
    if (it == Scenes().end()) {
        std::fprintf(stderr, "no scene %s\n", qPrintable(name));
        return 1;
    }
    // Set before any setup, so a message box raised while the server or the window starts is named
    // after this scene.
    g_scene = name;
    g_messageCount = 0;
    // A new environment for every scene; the server database and URLCFG.TXT live in its folders.
    TestEnv env;
    env.InstallPictures();
    std::unique_ptr<StakoraServer> server;
    if (it->second.withServer) {
        // Listen returns the port, and 0 means it failed; WriteUrlcfg puts the configuration into
        // the program folder, where the terminal reads it.
        server = std::make_unique<StakoraServer>(env.Root() + QStringLiteral("/server.db"),
                                                 StakoraServer::TestOptions());
        if (!server->IsReady() || server->Listen() == 0
            || !server->WriteUrlcfg(env.ProgramDir() + QStringLiteral("/URLCFG.TXT"))) {
            std::fprintf(stderr, "the reference server did not start\n");
            return 1;
        }
    } else {
        // the configuration of an installed terminal whose server is not running
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        // This server only writes the configuration for the port; it is destroyed at the end of
        // this block, so the terminal finds nothing listening there.
        StakoraServer absent(env.Root() + QStringLiteral("/absent.db"), StakoraServer::TestOptions());
        absent.Listen(QHostAddress::LocalHost, port);
        absent.WriteUrlcfg(env.ProgramDir() + QStringLiteral("/URLCFG.TXT"));
    }
    // The touch setting is written before the window is built.
    if (name == QLatin1String("touch"))
        SetTouchScreen();

    {
        // The inner block ensures the window is destroyed before the registry stores are closed
        // below.
        TF_PellamarMain window;
        F_PellamarMain = &window;
        // Placed at the top-left corner, so window grabs and whole-display shots line up the same
        // way each run.
        window.move(0, 0);
        window.show();
        it->second.run(window, server, env);
        window.hide();
        F_PellamarMain = nullptr;
        // the window's own logout goes to the server while it still runs
        window.FormClose();
    }
    // Runs only after the window is gone, so nothing still holds a store open.
    TRegistry::CloseStores();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // QtWebEngine reads this variable to run without its sandbox.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Set explicitly, so a value inherited from the calling environment does not apply.
    qputenv("STAKORA_NO_BROWSER", "0");
    // QtWebEngine needs shared OpenGL contexts, and this attribute must be set before the
    // application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    // Numbers are formatted and parsed with a decimal point, whatever the system locale.
    std::setlocale(LC_NUMERIC, "C");
    // a quit posted by a scene (a missing server at the first start) must not end the others
    SetQuitHook([] {});
    // Without arguments, the pictures go to "docs".
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    // "--help" in place of OUTDIR lists the scenes with their help text, in the map's alphabetical
    // order, and exits.
    if (g_outDir == QLatin1String("--help")) {
        for (const auto &[name, scene] : Scenes())
            std::printf("%-10s %s\n", qPrintable(name), scene.help);
        return 0;
    }
    // absolute: every scene runs in a working folder of its own
    g_outDir = QDir(g_outDir).absolutePath();
    // mkpath creates any missing parent folders and succeeds if the folder already exists.
    QDir().mkpath(g_outDir);
    // Started once, before the first scene, and shared by all of them.
    WatchMessageBoxes();

    QStringList names;
    for (int i = 2; i < argc; ++i)
        names << QString::fromLocal8Bit(argv[i]);
    // No scene names means just the README pictures.
    if (names.isEmpty())
        names << QStringLiteral("readme");
    // "all" counts only when it is the sole name; it expands to every scene except "readme", in
    // alphabetical order.
    if (names == QStringList {QStringLiteral("all")}) {
        names.clear();
        for (const auto &[name, scene] : Scenes())
            if (name != QLatin1String("readme"))
                names << name;
    }
    // The first scene that fails to start ends the run with 1, while failed saves are reported
    // only through the final return value.
    for (const QString &name : names)
        if (RunScene(name) != 0)
            return 1;
    return g_failed ? 1 : 0;
}
