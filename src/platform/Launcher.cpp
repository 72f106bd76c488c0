/*
 * Starts a program detached with no arguments, logging the path first; when a hook is set, the
 * hook receives the path and its result is returned instead.
 */
#include "Launcher.h"

#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcLauncher, "stakora.launcher")

namespace Launcher {

namespace {
std::function<bool(const QString &)> g_hook;
}

bool StartProgram(const QString &path)
{
    qCInfo(lcLauncher).noquote() << "start" << path;
    if (g_hook)
        return g_hook(path);
    return QProcess::startDetached(path, {});
}

void SetHook(std::function<bool(const QString &)> hook)
{
    g_hook = std::move(hook);
}

} // namespace Launcher
