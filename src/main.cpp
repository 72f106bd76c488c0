// The terminal's entry point: one copy at a time, the application named "Stakora", the main
// window as the main form, and an exception that escapes shown and the program still ending
// with 0.
#include "platform/Application.h"
#include "platform/InstanceLock.h"
#include "platform/Messages.h"
#include "shell/PellamarMain.h"

#include <clocale>
#include <exception>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // the browser's sandbox refuses root
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's number formatting uses a point

    TInstanceLock lock(QStringLiteral("ATestMutex2"));
    if (lock.AlreadyExists())
        return 0;

    QApplication::setApplicationName(QStringLiteral("Stakora"));
    try {
        TF_PellamarMain window;
        F_PellamarMain = &window;
        window.show();
        RunMessageLoop();
    } catch (const std::exception &e) {
        Messages::ShowException(e);
    }
    return 0;
}
