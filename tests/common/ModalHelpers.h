#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Acts on a modal dialog of class T once it is shown: polls the top-level widgets every
// few milliseconds (the dialog's own exec() loop runs the timer), for at most timeoutMs.
template<class T> void OnDialog(std::function<void(T *)> act, int timeoutMs = 20000)
{
    auto timer = new QTimer(qApp);
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, act, timeoutMs] {
        *elapsed += 5;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dlg = qobject_cast<T *>(w); dlg && dlg->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(dlg);
                return;
            }
        }
        if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
