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
#include "money/ACPayout.h"
#include "money/EnterDeposit.h"
#include "money/OpenClientAC.h"
#include "money/PayoutWin.h"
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
#include <QMessageBox>
#include <QTcpServer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>

namespace {
// While it lives, every message box that comes up is saved as prefix-N.png and answered.
struct MessageBoxCatcher
{
    MessageBoxCatcher(const QString &outDir, const QString &prefix)
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this, outDir, prefix] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                box->grab().save(QStringLiteral("%1/%2-%3.png").arg(outDir, prefix).arg(++count));
                box->done(box->buttons().isEmpty() ? 0 : QMessageBox::No);
                box->close();
            }
        });
        timer.start();
    }
    QTimer timer;
    int count = 0;
};

// Opens a money screen from its main-window button, lets fill() type into it, saves it as
// outDir/name.png and closes it.
template<class T>
void ShootMoneyScreen(TTerminalButton *button, const QString &outDir, const QString &name,
                      std::function<void(T *)> fill)
{
    OnDialog<T>([=](T *d) {
        QTest::qWait(300);
        if (fill)
            fill(d);
        QTest::qWait(300);
        d->grab().save(outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
        d->reject();
    }, 60000);
    QTest::mouseClick(button->CaptionLabel(), Qt::LeftButton);
}

void ShootMoneyScreens(TF_PellamarMain &window, const QString &outDir, const QString &suffix)
{
    ShootMoneyScreen<TF_PayoutWin>(window.tbWin, outDir, "money-payout" + suffix,
                                   [](TF_PayoutWin *d) {
                                       QTest::keyClicks(d->edReceiptNo, qEnvironmentVariable("STAKORA_SHOT_RECEIPT", "30012345"));
                                       QTest::keyClick(d->edReceiptNo, Qt::Key_Return);
                                   });
    ShootMoneyScreen<TF_OpenClientAC>(window.tbNewAC, outDir, "money-open-account" + suffix,
                                      [](TF_OpenClientAC *d) {
                                          d->edMobNum->setText("871234567");
                                          d->edEmail->setText("ann.marlowe@example.ie");
                                      });
    ShootMoneyScreen<TF_EnterDeposit>(window.tbDeposit, outDir, "money-deposit" + suffix,
                                      [](TF_EnterDeposit *d) {
                                          d->edMobNum->setText("871234567");
                                          d->edAmount->setText("20.00");
                                      });
    ShootMoneyScreen<TF_ACPayout>(window.tbACPayout, outDir, "money-client-payout" + suffix,
                                  [](TF_ACPayout *d) {
                                      QTest::keyClicks(d->edReqCode, qEnvironmentVariable("STAKORA_SHOT_RCODE", "QWERTYUI"));
                                      if (d->tbReqCode->isEnabled())
                                          QTest::mouseClick(d->tbReqCode->CaptionLabel(), Qt::LeftButton);
                                      QTest::qWait(1500); // the payout page renders
                                  });
}
} // namespace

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
    StakoraServer server(env.Root() + QStringLiteral("/server.db"));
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

    // the money screens, with the server running and then stopped
    if (qEnvironmentVariableIsSet("STAKORA_SHOT_MONEY")) {
        {
            MessageBoxCatcher boxes(outDir, "money-message");
            ShootMoneyScreens(window, outDir, QString());
        }
        for (QTcpServer *listener : server.servers())
            listener->close();
        MessageBoxCatcher boxes(outDir, "money-stopped-message");
        ShootMoneyScreens(window, outDir, "-stopped");
        std::printf("money screens in %s\n", qPrintable(outDir));
    }
    return 0;
}
