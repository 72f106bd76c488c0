/*
 * Keeps TRegistry keys and values, and TRegistryBatch transactions, in one SQLite file per root.
 * Every operation first calls openStore, which caches one named connection per file path and, on
 * the first write, creates the folder, the file and the two tables. Table keys holds each key's
 * lowercased path for lookup next to its path as first written; table vals holds values by
 * lowercased key path and lowercased name, so lookups ignore case while listings keep the stored
 * case. A TRegistry only remembers the open key's absolute path, which resolve uses to turn
 * relative names into absolute ones. Multi-statement changes go through beginOwn and commitOwn,
 * which step aside when a TRegistryBatch holds the same file's transaction.
 */
#include "Registry.h"

#include "AppPaths.h"
#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Stored in the vals.type column; ReadString and ReadInteger compare against it to reject a value
// of the other type.
enum ValueType { TypeString = 1, TypeInteger = 4 };

QString rootFileName(HKEY root)
{
    // Any root other than HKEY_LOCAL_MACHINE maps to the current-user file.
    return root == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE.sqlite")
                                      : QStringLiteral("HKEY_CURRENT_USER.sqlite");
}

QString normalise(const QString &path)
{
    // Splitting drops empty parts, so leading, trailing and doubled backslashes vanish:
    // "\\A\\\\B\\" becomes "A\\B".
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString parentOf(const QString &path)
{
    // "A\\B\\C" gives "A\\B" and "A" gives an empty string, the root, where the upward walks below
    // stop.
    const int i = path.lastIndexOf(QLatin1Char('\\'));
    return i < 0 ? QString() : path.left(i);
}

bool permitsWrite(const QString &path)
{
    // Only the owner's write bit is checked.
    return QFileInfo(path).permissions() & QFileDevice::WriteOwner;
}

// One SQLite store per root file. Connections are cached by file path, so a test that
// points STAKORA_REGISTRY_DIR at a new folder gets a new, empty store.
struct Store
{
    // Unset (no connection) when exists is false; callers test exists before running queries.
    QSqlDatabase db;
    bool writable = false;
    bool exists = false;
};

// store files with an open TRegistryBatch: their writes join its transaction
QSet<QString> &batches()
{
    static QSet<QString> set;
    return set;
}

bool beginOwn(Store &s)
{
    // Inside a batch no transaction is started and true is returned; the batch's Commit or
    // destructor decides the outcome.
    return batches().contains(s.db.databaseName()) ? true : s.db.transaction();
}

bool commitOwn(Store &s)
{
    return batches().contains(s.db.databaseName()) ? true : s.db.commit();
}

void rollbackOwn(Store &s)
{
    // Leaves a batch's transaction alone, so one failed step does not undo the batch's earlier
    // writes here.
    if (!batches().contains(s.db.databaseName()))
        s.db.rollback();
}

QHash<QString, QString> &connections()
{
    // Store file path to connection name; the name carries ":ro" for a read-only connection, so a
    // change in writability is noticed as a different name.
    static QHash<QString, QString> map;
    return map;
}

bool folderWritable(const QString &folder)
{
    QFileInfo fi(folder);
    if (fi.exists())
        return fi.isDir() && permitsWrite(folder);
    // a folder that does not exist yet can be made when its nearest existing parent is
    // writable (QDir::cdUp stops at the first missing level)
    QString path = QFileInfo(folder).absoluteFilePath();
    // For a missing folder such as base/x/reg where only base exists, the walk climbs to base and
    // judges by its permissions.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        // The filesystem root itself does not exist, so nothing can be created.
        if (parent == path)
            return false;
        path = parent;
    }
    return QFileInfo(path).isDir() && permitsWrite(path);
}

Store openStore(HKEY root, bool forWrite)
{
    Store s;
    const QString folder = AppPaths::RegistryFolder();
    const QString file = folder + QLatin1Char('/') + rootFileName(root);
    QFileInfo fi(file);
    s.exists = fi.exists();
    // An existing file needs the folder writable too, since SQLite writes its journal beside the
    // file.
    s.writable = s.exists ? permitsWrite(file) && permitsWrite(folder) : folderWritable(folder);
    // Reads of a missing file get a Store with exists false and create nothing on disk.
    if (!s.exists && !forWrite)
        return s; // nothing stored yet: every read finds nothing
    // A write that cannot create the file also returns exists false; the writers check
    // RootWritable before coming here.
    if (!s.exists && !s.writable)
        return s;
    if (!s.exists) {
        // the settings are the operator's own: the folder 0700, the files 0600 (SQLite
        // gives its journal the file's permissions)
        const bool newFolder = !QFileInfo::exists(folder);
        QDir().mkpath(folder);
        if (newFolder)
            QFile::setPermissions(
                folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // O_EXCL creates an empty file with mode 0600 only when none exists; if one appeared
        // meanwhile, open fails and that file is used as it is.
        const int fd
            = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::close(fd);
    }

    const QString name = QStringLiteral("stakora-registry:") + file
        + (s.writable ? QString() : QStringLiteral(":ro"));
    // The file's writability changed since it was cached: the old connection is dropped so it can
    // be reopened with the matching options.
    if (connections().contains(file) && connections().value(file) != name) {
        QSqlDatabase::removeDatabase(connections().value(file));
        connections().remove(file);
    }
    if (!connections().contains(file)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Tables are only created on writable connections; on a read-only file without them later
        // queries fail and run raises.
        if (!s.writable)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        else
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw ERegistryException(QStringLiteral("Cannot open the settings store %1: %2")
                                         .arg(file, db.lastError().text()));
        if (s.writable) {
            QSqlQuery q(db);
            // FULL makes SQLite sync to disk at every commit.
            q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS keys (lpath TEXT PRIMARY KEY, "
                                  "path TEXT NOT NULL)"));
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS vals (lpath TEXT NOT NULL, "
                                  "lname TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, "
                                  "data, PRIMARY KEY (lpath, lname))"));
        }
        connections().insert(file, name);
    }
    s.db = QSqlDatabase::database(connections().value(file));
    // Set even when the file was only created above, so callers can run queries on s.db.
    s.exists = true;
    return s;
}

// Binds the values positionally in list order and raises ERegistryException on failure; the
// returned query sits before its first row.
QSqlQuery run(const Store &s, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(s.db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw ERegistryException(
            QStringLiteral("Settings store failed: %1").arg(q.lastError().text()));
    return q;
}

} // namespace

TRegistry::TRegistry(unsigned access) : Access(access) { }

TRegistry::~TRegistry()
{
    // Only clears this object's key state; the cached connections stay open for other TRegistry
    // objects.
    CloseKey();
}

QString TRegistry::StoreFile(HKEY root)
{
    return AppPaths::RegistryFolder() + QLatin1Char('/') + rootFileName(root);
}

void TRegistry::CloseStores()
{
    // The map is copied and cleared first, so the next openStore opens a fresh connection for each
    // file.
    const QStringList names = connections().values();
    connections().clear();
    for (const QString &n : names)
        QSqlDatabase::removeDatabase(n);
}

bool TRegistry::RootWritable() const
{
    const QString folder = AppPaths::RegistryFolder();
    const QString file = StoreFile(RootKey);
    // Same rule as openStore uses, checked without opening the store.
    return QFileInfo::exists(file) ? permitsWrite(file) && permitsWrite(folder)
                                   : folderWritable(folder);
}

QString TRegistry::resolve(const QString &key) const
{
    // With "Software\\App" open, "Pos" resolves to "Software\\App\\Pos" and "\\Other" to "Other";
    // with no key open or the root open, the name is taken as absolute.
    if (key.startsWith(QLatin1Char('\\')) || !m_open || m_current.isEmpty())
        return normalise(key);
    return normalise(m_current + QLatin1Char('\\') + key);
}

bool TRegistry::keyExistsAbs(const QString &path) const
{
    // The empty path is the root, which always exists.
    if (path.isEmpty())
        return true;
    Store s = openStore(RootKey, false);
    if (!s.exists)
        return false;
    QSqlQuery q = run(s, QStringLiteral("SELECT 1 FROM keys WHERE lpath = ?"), {path.toLower()});
    return q.next();
}

bool TRegistry::createAbs(const QString &path)
{
    if (path.isEmpty())
        return true;
    if (!RootWritable())
        return false;
    Store s = openStore(RootKey, true);
    beginOwn(s);
    try {
        QString p = path;
        // "A\\B\\C" inserts "A\\B\\C", "A\\B" and "A"; INSERT OR IGNORE keeps rows already there,
        // with the case they were first written in.
        while (!p.isEmpty()) {
            run(s, QStringLiteral("INSERT OR IGNORE INTO keys (lpath, path) VALUES (?, ?)"),
                {p.toLower(), p});
            p = parentOf(p);
        }
    } catch (...) {
        rollbackOwn(s);
        throw;
    }
    // Inside a batch this is always true, since the batch commits later.
    return commitOwn(s);
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key);
    // KEY_READ has neither bit, so such a registry opens keys read-only even on a writable root.
    const bool wantsWrite = Access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    if (wantsWrite && !RootWritable())
        return false; // no write access to this root
    // On failure the previously open key stays open, because CloseKey runs only after every check
    // passed.
    if (!keyExistsAbs(path)) {
        if (!canCreate || !createAbs(path))
            return false;
    }
    CloseKey();
    m_current = path;
    m_open = true;
    m_readOnly = !wantsWrite;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = resolve(key);
    // Ignores Access and the root's writability; the key is opened read-only whatever they are.
    if (!keyExistsAbs(path))
        return false;
    CloseKey();
    m_current = path;
    m_open = true;
    m_readOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_current.clear();
}

bool TRegistry::KeyExists(const QString &key)
{
    return keyExistsAbs(resolve(key));
}

bool TRegistry::CreateKey(const QString &key)
{
    return createAbs(resolve(key));
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QString path = resolve(key);
    // The root (empty path) cannot be deleted.
    if (path.isEmpty() || !keyExistsAbs(path) || !RootWritable())
        return false;
    Store s = openStore(RootKey, true);
    const QString l = path.toLower();
    // Matches the key and everything below it: for "a\\b" the prefix test compares the first 4
    // characters (SQLite substr counts from 1) with "a\\b\\", so "a\\b\\c" goes and "a\\bc" stays.
    const QVariantList binds {l, int(l.size()) + 1, l + QLatin1Char('\\')};
    beginOwn(s);
    run(s, QStringLiteral("DELETE FROM vals WHERE lpath = ? OR substr(lpath, 1, ?) = ?"), binds);
    run(s, QStringLiteral("DELETE FROM keys WHERE lpath = ? OR substr(lpath, 1, ?) = ?"), binds);
    return commitOwn(s);
}

void TRegistry::MoveKey(const QString &oldName, const QString &newName, bool deleteOld)
{
    const QString from = resolve(oldName);
    const QString to = resolve(newName);
    // Nothing happens when the source is missing, is the root, the target already exists, or the
    // root is not writable.
    if (from.isEmpty() || !keyExistsAbs(from) || keyExistsAbs(to) || !RootWritable())
        return;
    Store s = openStore(RootKey, true);
    const QString lfrom = from.toLower();
    // Keeps the stored tail after the source's length: moving "A\\B" to "X" turns "A\\B\\C" into
    // "X\\C".
    auto rebase = [&](const QString &p) { return to + p.mid(from.size()); };
    beginOwn(s);
    try {
        QSqlQuery keys = run(
            s, QStringLiteral("SELECT path FROM keys WHERE lpath = ? OR substr(lpath, 1, ?) = ?"),
            {lfrom, int(lfrom.size()) + 1, lfrom + QLatin1Char('\\')});
        // Read fully into a list before the loop below runs further statements on the same
        // connection.
        QStringList paths;
        while (keys.next())
            paths << keys.value(0).toString();
        for (const QString &p : paths) {
            QString q = rebase(p);
            // Creates the target key and its ancestors, as createAbs does.
            while (!q.isEmpty()) {
                run(s, QStringLiteral("INSERT OR IGNORE INTO keys (lpath, path) VALUES (?, ?)"),
                    {q.toLower(), q});
                q = parentOf(q);
            }
            QSqlQuery vals
                = run(s, QStringLiteral("SELECT lname, name, type, data FROM vals WHERE lpath = ?"),
                      {p.toLower()});
            // Each row is the value copied under the target key's lowercased path, keeping its
            // lname, name, type and data.
            QList<QVariantList> rows;
            while (vals.next())
                rows.append({rebase(p).toLower(), vals.value(0), vals.value(1), vals.value(2),
                             vals.value(3)});
            for (const QVariantList &r : rows)
                run(s,
                    QStringLiteral("INSERT OR REPLACE INTO vals (lpath, lname, name, type, data) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    r);
        }
        // Only the copied source keys and their values go; the source's ancestors remain.
        if (deleteOld) {
            for (const QString &p : paths) {
                run(s, QStringLiteral("DELETE FROM vals WHERE lpath = ?"), {p.toLower()});
                run(s, QStringLiteral("DELETE FROM keys WHERE lpath = ?"), {p.toLower()});
            }
        }
    } catch (...) {
        rollbackOwn(s);
        throw;
    }
    commitOwn(s);
}

QStringList TRegistry::GetKeyNames()
{
    QStringList out;
    Store s = openStore(RootKey, false);
    if (!s.exists)
        return out;
    // Lists direct children of the open key (or the root) by scanning all keys: with base "A",
    // "A\\B" yields "B" while "A\\B\\C" is skipped.
    const QString base = m_open ? m_current : QString();
    QSqlQuery q = run(s, QStringLiteral("SELECT path FROM keys ORDER BY lpath"));
    while (q.next()) {
        const QString p = q.value(0).toString();
        if (parentOf(p).compare(base, Qt::CaseInsensitive) == 0)
            out << p.mid(base.isEmpty() ? 0 : base.size() + 1);
    }
    return out;
}

QStringList TRegistry::GetValueNames()
{
    QStringList out;
    Store s = openStore(RootKey, false);
    if (!s.exists)
        return out;
    // With no key open m_current is empty, so this lists values stored at the root.
    QSqlQuery q = run(s, QStringLiteral("SELECT name FROM vals WHERE lpath = ? ORDER BY lname"),
                      {m_current.toLower()});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool TRegistry::ValueExists(const QString &name)
{
    Store s = openStore(RootKey, false);
    if (!s.exists)
        return false;
    QSqlQuery q = run(s, QStringLiteral("SELECT 1 FROM vals WHERE lpath = ? AND lname = ?"),
                      {m_current.toLower(), name.toLower()});
    return q.next();
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (m_readOnly || !RootWritable())
        return false;
    Store s = openStore(RootKey, true);
    // Returns true also when no such value existed.
    run(s, QStringLiteral("DELETE FROM vals WHERE lpath = ? AND lname = ?"),
        {m_current.toLower(), name.toLower()});
    return true;
}

QString TRegistry::ReadString(const QString &name)
{
    Store s = openStore(RootKey, false);
    if (!s.exists)
        return QString();
    QSqlQuery q
        = run(s, QStringLiteral("SELECT type, data FROM vals WHERE lpath = ? AND lname = ?"),
              {m_current.toLower(), name.toLower()});
    // A missing value reads as an empty string.
    if (!q.next())
        return QString();
    if (q.value(0).toInt() != TypeString)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return q.value(1).toString();
}

int TRegistry::ReadInteger(const QString &name)
{
    Store s = openStore(RootKey, false);
    if (s.exists) {
        QSqlQuery q
            = run(s, QStringLiteral("SELECT type, data FROM vals WHERE lpath = ? AND lname = ?"),
                  {m_current.toLower(), name.toLower()});
        // A missing value and a value of the wrong type raise the same error.
        if (q.next() && q.value(0).toInt() == TypeInteger)
            return q.value(1).toInt();
    }
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

bool TRegistry::ReadBool(const QString &name)
{
    return ReadInteger(name) != 0;
}

void TRegistry::write(const QString &name, int type, const QVariant &data)
{
    // Writes raise rather than return false, unlike DeleteValue.
    if (m_readOnly || !RootWritable())
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
    Store s = openStore(RootKey, true);
    // The open key's row can be gone (DeleteKey does not close the open key), so writing
    // re-creates it with its ancestors.
    if (!m_current.isEmpty() && !keyExistsAbs(m_current))
        createAbs(m_current);
    run(s,
        QStringLiteral(
            "INSERT OR REPLACE INTO vals (lpath, lname, name, type, data) VALUES (?, ?, ?, ?, ?)"),
        {m_current.toLower(), name.toLower(), name, type, data});
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    // A null QString is stored as an empty string so that the data column does not receive a NULL.
    write(name, TypeString, value.isNull() ? QString(QLatin1String("")) : value);
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    write(name, TypeInteger, value);
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    // Booleans are stored as integers 0 and 1, so ReadInteger reads them too and ReadBool treats
    // any non-zero as true.
    WriteInteger(name, value ? 1 : 0);
}

TRegistryBatch::TRegistryBatch(HKEY root)
{
    // A throwaway registry, used only to apply RootWritable to the given root.
    TRegistry probe;
    probe.RootKey = root;
    // On a root without write access the batch stays inactive: Commit returns true and writes made
    // under it raise on their own.
    if (!probe.RootWritable())
        return;
    Store s = openStore(root, true);
    // The same string beginOwn, commitOwn and rollbackOwn look up in batches().
    m_file = s.db.databaseName();
    // A nested batch stays inactive; its writes join the outer batch's transaction.
    if (batches().contains(m_file))
        return; // an outer batch holds the transaction
    // If the transaction cannot start, the batch stays inactive and each write uses its own
    // transaction.
    m_active = s.db.transaction();
    if (m_active)
        batches().insert(m_file);
}

TRegistryBatch::~TRegistryBatch()
{
    if (!m_active)
        return;
    batches().remove(m_file);
    // Iterating the hash yields connection names; every cached connection on this file is rolled
    // back.
    for (const QString &name : connections())
        if (QSqlDatabase::database(name, false).databaseName() == m_file)
            QSqlDatabase::database(name, false).rollback();
}

bool TRegistryBatch::Commit()
{
    if (!m_active)
        return true;
    // Marked inactive first so the destructor does not roll back what is committed here.
    m_active = false;
    batches().remove(m_file);
    for (const QString &name : connections()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() == m_file)
            return db.commit();
    }
    // No cached connection for the file remains, for example after CloseStores.
    return false;
}
