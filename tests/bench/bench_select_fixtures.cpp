// The betting screen against the reference server on loopback, offscreen: the time to open
// the screen (league list fetched, 500 fixture lines created), the time from a click on the
// league of more than 500 fixtures until its list is shown (the wait for the reply and the
// work after it), and the time one tick takes to update the coupon and its memo.
// Prints the median of several runs; targets 500 ms, 250 ms after the reply, 5 ms.
#include "ModalHelpers.h"
#include "TestEnv.h"
#include "betting/SelectFixtures.h"
#include "config/Globals.h"
#include "controls/ScrollPanels.h"
#include "controls/TerminalButton.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "server/StakoraServer.h"
#include "shell/LogonVal.h"
#include "shell/PellamarMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TBasePanel *RowNamed(TScrollGrid *grid, const QString &name)
{
    for (int i = 0; grid && i < grid->RowCount(); ++i)
        if (grid->Row(i)->Cells.value(0) && grid->Row(i)->Cells[0]->text() == name)
            return grid->Row(i);
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *var :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        const QString dir = home.path() + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(dir);
        QFile::setPermissions(
            dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, dir.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("STAKORA_NO_BROWSER", "1");
    TApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetQuitHook([] {});
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    Messages::Recorder recorder;
    Dialogs::Answers answers;
    TestEnv env;
    env.InstallPictures();
    StakoraServer server(env.Root() + QStringLiteral("/server.db"), StakoraServer::TestOptions());
    if (!server.IsReady() || !server.Listen()
        || !server.WriteUrlcfg(env.ProgramDir() + QStringLiteral("/URLCFG.TXT"))) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    TF_PellamarMain window;
    F_PellamarMain = &window;
    window.show();
    QTimer::singleShot(50, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TF_LogonVal *>(w); d && d->isVisible()) {
                d->edUserName->setText("demo");
                d->edPassw->setText("demo");
                QTest::mouseClick(d->LogonButton->CaptionLabel(), Qt::LeftButton);
            }
    });
    QTest::mouseClick(window.tbLogout->CaptionLabel(), Qt::LeftButton);
    if (!window.LoggedIn) {
        std::fprintf(stderr, "logon failed\n");
        return 1;
    }

    std::vector<double> open, total, wait, after, tick;
    int lines = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        auto *screen = new TF_SelectFixtures(&window);
        screen->show();
        if (!WaitFor([screen] { return screen->LeagueGridFilled && screen->Fixtures; }))
            return 1;
        QCoreApplication::processEvents();
        open.push_back(clock.nsecsElapsed() / 1e6);

        TBasePanel *row = RowNamed(screen->LeagueGrid, QStringLiteral("Amateur Sunday League"));
        if (!row)
            return 1;
        clock.restart();
        QTest::mouseClick(row, Qt::LeftButton);
        // the list is shown once its first paint has been done
        QCoreApplication::processEvents();
        const double all = clock.nsecsElapsed() / 1e6;
        total.push_back(all);
        wait.push_back(double(screen->LastReplyWaitMs));
        after.push_back(all - double(screen->LastReplyWaitMs));
        lines = screen->Fixtures->VisibleCount;

        // ten ticks and ten unticks on different lines
        for (int i = 0; i < 20; ++i) {
            TFixSelectBox *box = screen->Fixtures->Line(i % 10)->cbHome;
            clock.restart();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            tick.push_back(clock.nsecsElapsed() / 1e6);
        }
        screen->reject();
        delete screen;
        QCoreApplication::processEvents();
    }

    std::printf("betting screen, %d runs, medians (%d fixture lines shown)\n", runs, lines);
    std::printf("  open the screen:                 %8.1f ms   (target < 500)\n", Median(open));
    std::printf("  click to list shown:             %8.1f ms\n", Median(total));
    std::printf("    waiting for the reply:         %8.1f ms\n", Median(wait));
    std::printf("    after the reply:               %8.1f ms   (target < 250)\n", Median(after));
    std::printf("  one tick, coupon and memo:       %8.2f ms   (target < 5)\n", Median(tick));
    return 0;
}
