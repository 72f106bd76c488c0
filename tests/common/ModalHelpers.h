#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Runs the event loop until cond holds; false after timeoutMs.
template<class F> bool WaitFor(F cond, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Acts on the shown dialog of class T once ready(dialog) holds: polls the top-level widgets
// every few milliseconds (the dialog's own exec() loop runs the timer), for at most
// timeoutMs. A dialog that fetches when it is shown is driven only after its lists are there.
template<class T>
void WhenReady(std::function<bool(T *)> ready, std::function<void(T *)> act, int timeoutMs = 20000)
{
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dlg = qobject_cast<T *>(w); dlg && dlg->isVisible() && ready(dlg)) {
                timer->stop();
                timer->deleteLater();
                act(dlg);
                return;
            }
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Acts on a modal dialog of class T once it is shown.
template<class T> void OnDialog(std::function<void(T *)> act, int timeoutMs = 20000)
{
    WhenReady<T>([](T *) { return true; }, std::move(act), timeoutMs);
}
