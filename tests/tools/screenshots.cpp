// Takes the README's screenshot of the main window after logon: the reference server runs
// in this process with fresh demo data, the terminal logs on as demo, and the window is
// grabbed from the screen once the start page has rendered. Run under a display (the
// script docs/make-screenshots.sh starts Xvfb for it).
#include "ShellHelpers.h"
#include "TestEnv.h"
#include "betting/FixtureList.h"
#include "betting/SelectFixtures.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "markets/CSHFDisplay.h"
#include "platform/Application.h"
#include "server/StakoraServer.h"
#include "serverlink/GetWebData.h"
#include "shell/ApplicationSettings.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("STAKORA_NO_BROWSER", "0");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(outDir);

    TestEnv env;
    env.InstallPictures();
    StakoraServer server(env.Root() + QStringLiteral("/server.db"), StakoraServer::TestOptions());
    if (!server.IsReady() || server.Listen() == 0
        || !server.WriteUrlcfg(env.ProgramDir() + QStringLiteral("/URLCFG.TXT"))) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }

    TF_PellamarMain window;
    F_PellamarMain = &window;
    window.move(0, 0);
    window.show();
    const bool dialogs = qEnvironmentVariableIsSet("STAKORA_SHOT_DIALOGS");
    if (dialogs) {
        OnDialog<TF_LogonVal>([&](TF_LogonVal *d) {
            QTest::qWait(200);
            d->grab().save(outDir + "/logon.png");
            QTest::mouseClick(d->ExitButton->CaptionLabel(), Qt::LeftButton);
        });
        QTest::mouseClick(window.tbLogout->CaptionLabel(), Qt::LeftButton);
    }
    LogOnThroughWindow(window);
    if (!window.LoggedIn) {
        std::fprintf(stderr, "the logon failed\n");
        return 1;
    }
    if (dialogs) {
        OnDialog<TF_ApplicationSettings>([&](TF_ApplicationSettings *d) {
            QTest::qWait(200);
            d->grab().save(outDir + "/settings.png");
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(window.tbSettings->CaptionLabel(), Qt::LeftButton);
        // the exchange window, held open by a slow server
        ServerFault slow;
        slow.kind = ServerFault::Delay;
        slow.delayMs = 1500;
        server.SetFault(QString::fromLatin1(ProcKey::KPXGETTIME), slow);
        OnDialog<TF_GetWebData>([&](TF_GetWebData *d) {
            QTest::qWait(300);
            d->grab().save(outDir + "/exchange.png");
        });
        F_GetWebData->SetQueryRequest(UrlConfig->GetURL(QString::fromLatin1(ProcKey::KPXGETTIME)),
                                      QString(), false);
        F_GetWebData->ShowModal();
        server.ClearFaults();
    }
    QTest::qWait(4000); // the start page renders
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QString file = outDir + QStringLiteral("/main-window.png");
    if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));

    // the betting screen: a league opened and three outcomes ticked
    bool betting = false;
    WhenReady<TF_SelectFixtures>(
        [](TF_SelectFixtures *s) { return s->LeagueGridFilled; },
        [&](TF_SelectFixtures *s) {
            for (int i = 0; i < s->LeagueGrid->RowCount(); ++i) {
                TBasePanel *row = s->LeagueGrid->Row(i);
                if (row->Cells.value(0) && row->Cells[0]->text() == "English Premier")
                    QTest::mouseClick(row, Qt::LeftButton);
            }
            WaitFor([s] { return s->Fixtures->Line(2)->cbHome->isVisible(); });
            for (int i = 0; i < 3; ++i) {
                QWidget *box = i == 1 ? s->Fixtures->Line(i)->cbDraw : s->Fixtures->Line(i)->cbHome;
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            }
            QTest::keyClicks(s->edTotalStake, "10");
            QTest::qWait(500);
            betting = s->screen()->grabWindow(s->winId()).save(outDir + "/betting-screen.png");
            if (qEnvironmentVariableIsSet("STAKORA_SHOT_MARKETS")) {
                WhenReady<TF_CSHFDisplay>(
                    [](TF_CSHFDisplay *d) { return d->HomeGrid && d->HomeGrid->RowCount() > 0; },
                    [&](TF_CSHFDisplay *d) {
                        QTest::mouseClick(d->HomeGrid->Row(0), Qt::LeftButton);
                        QTest::qWait(200);
                        d->grab().save(outDir + "/correct-score.png");
                        d->reject();
                    });
                QTest::mouseClick(s->Fixtures->Line(3)->btnCS, Qt::LeftButton);
            }
            QTest::mouseClick(s->CloseButton->CaptionLabel(), Qt::LeftButton);
        });
    QTest::mouseClick(window.tbEnterBet->CaptionLabel(), Qt::LeftButton);
    if (!betting) {
        std::fprintf(stderr, "the betting screen was not captured\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(outDir + "/betting-screen.png"));
    return 0;
}
