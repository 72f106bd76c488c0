/*
 * Wraps Qt's event dispatch and quitting for the terminal. notify catches any exception that
 * escapes a handler, logs it, shows it through Messages and returns false, so dispatch goes on.
 * PostQuitMessage counts each call. It then either calls the test hook or marks a quit pending and
 * queues an exit. RunMessageLoop queues that exit again while one is still pending before calling
 * exec, and clears the flag once exec returns.
 */
#include "Application.h"

#include "Messages.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcApp, "stakora.app")

namespace {
int g_quitPosted = 0;
bool g_quitPending = false;
std::function<void()> g_quitHook;

void postExit()
{
    // Queued on qApp, so the exit happens when a running loop processes the event, not during this
    // call.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
} // namespace

void SetQuitHook(std::function<void()> hook)
{
    g_quitHook = std::move(hook);
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) { }

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "exception in an event handler:" << e.what();
        Messages::ShowException(e);
    } catch (...) {
        qCWarning(lcApp) << "unknown exception in an event handler";
        Messages::ShowError(QStringLiteral("Unknown error"));
    }
    // Reached only after a caught exception; the event counts as not handled.
    return false;
}

void PostQuitMessage()
{
    ++g_quitPosted;
    qCInfo(lcApp) << "quit posted";
    if (g_quitHook) {
        g_quitHook();
        return;
    }
    g_quitPending = true;
    postExit();
}

int RunMessageLoop()
{
    // posted again, so that the main loop ends as it starts (and Qt's own state is as after
    // any other quit)
    if (g_quitPending)
        postExit();
    const int code = QApplication::exec();
    g_quitPending = false;
    return code;
}

int QuitMessagesPosted()
{
    return g_quitPosted;
}
