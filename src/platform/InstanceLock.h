#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// The named lock that lets one copy of the terminal run.
// The lock file lives in the user's runtime folder and is released when the process
// ends, however it ends.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString &name);
    // True when another process holds the lock (the mutex "already existed").
    bool AlreadyExists() const { return m_alreadyExists; }
    QString FilePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_alreadyExists = false;
};
