#pragma once

#include <QAbstractButton>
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

// Clicks at pos of w as a user would: through its window, so the widget that gets the press
// is the one found under the pointer (a sibling drawn on top takes it), not w by decree.
inline void ClickThroughWindow(QWidget *w, QPoint pos)
{
    QWidget *top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, pos));
}
inline void ClickThroughWindow(QWidget *w)
{
    ClickThroughWindow(w, w->rect().center());
}

// The shown, enabled buttons of top whose centre another widget covers: a user pressing
// there reaches the widget on top, never the button.
inline QStringList CoveredButtons(QWidget *top)
{
    QStringList covered;
    for (QAbstractButton *b : top->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(top) || !b->isEnabled())
            continue;
        QWidget *hit = top->childAt(b->mapTo(top, b->rect().center()));
        if (hit != b && !b->isAncestorOf(hit))
            covered << b->objectName() + QLatin1String(" under ")
                    + (hit ? hit->objectName() + QLatin1Char(' ') + hit->metaObject()->className()
                           : QStringLiteral("nothing"));
    }
    return covered;
}
