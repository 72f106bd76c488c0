#pragma once

#include <QString>
#include <functional>

// Starts another program (the updater, the system's keyboard) by path without waiting
// for it.
namespace Launcher {

// Returns whether the program was started.
bool StartProgram(const QString &path);
// Tests replace the start with a hook that records the path; an empty hook restores it.
void SetHook(std::function<bool(const QString &)> hook);

} // namespace Launcher
