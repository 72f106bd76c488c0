/*
 * Takes a lock file named after the given name in the runtime folder, or in the temp folder when
 * there is none, and records whether another process already held it.
 */
#include "InstanceLock.h"

#include <QDir>
#include <QStandardPaths>

TInstanceLock::TInstanceLock(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    m_path = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a dead holder's lock is taken over at once
    m_alreadyExists = !m_lock->tryLock(0);
}
