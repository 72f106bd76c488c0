#pragma once

#include <QApplication>
#include <functional>

// The application object: an exception that escapes an event handler is shown to the
// operator in an error box with its message, and the program keeps running.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Posts a quit message: the message loop ends when it reaches it, also when it is posted
// before the loop runs (see RunMessageLoop). Nothing is closed, so no window sees a close
// event.
void PostQuitMessage();
// The main message loop, run until a quit message ends it; it ends as it starts when a quit
// was posted before, since a modal loop in between (an exchange window, a message) takes
// the posted quit and Qt forgets it when the main loop starts.
int RunMessageLoop();
// How many quit messages were posted in this process (tests read it).
int QuitMessagesPosted();
// Tests that run the forms inside one process count the quit messages instead of ending
// their loops: with a hook set, PostQuitMessage calls it and posts nothing.
void SetQuitHook(std::function<void()> hook);
