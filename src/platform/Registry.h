#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The settings store that stands in for the Windows registry: two roots, keys as
// backslash paths (case-insensitive), typed values (strings and 32-bit integers;
// booleans are integers 0/1). Each root is one SQLite file in AppPaths::RegistryFolder();
// every write is its own transaction. A root whose file (or folder) is not writable by
// its permission bits behaves like a registry root without write access: opening a key
// for writing fails and writes raise.
enum HKEY : unsigned {
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

constexpr unsigned KEY_QUERY_VALUE = 0x0001;
constexpr unsigned KEY_SET_VALUE = 0x0002;
constexpr unsigned KEY_CREATE_SUB_KEY = 0x0004;
constexpr unsigned KEY_READ = 0x20019;
constexpr unsigned KEY_WRITE = 0x20006;
constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

class TRegistry
{
public:
    explicit TRegistry(unsigned access = KEY_ALL_ACCESS);
    virtual ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;
    unsigned Access;

    // Paths starting with '\' are absolute; others are relative to the open key.
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool HasOpenKey() const { return m_open; }
    QString CurrentPath() const { return m_current; }

    bool KeyExists(const QString &key);
    bool CreateKey(const QString &key);
    bool DeleteKey(const QString &key);
    // Copies the key tree oldName to newName (when oldName exists and newName does not);
    // deletes oldName afterwards when deleteOld is true.
    void MoveKey(const QString &oldName, const QString &newName, bool deleteOld);
    QStringList GetKeyNames();
    QStringList GetValueNames();

    bool ValueExists(const QString &name);
    bool DeleteValue(const QString &name);
    // A missing value reads as an empty string; a value of another type raises.
    QString ReadString(const QString &name);
    // A missing value or a value of another type raises ERegistryException.
    int ReadInteger(const QString &name);
    bool ReadBool(const QString &name);
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int value);
    void WriteBool(const QString &name, bool value);

    // Whether the current root's store accepts writes.
    bool RootWritable() const;
    // File that holds a root's keys and values.
    static QString StoreFile(HKEY root);
    // Closes every open store (tests use it before removing a registry folder).
    static void CloseStores();

private:
    friend class TRegistryBatch;
    QString resolve(const QString &key) const;
    bool keyExistsAbs(const QString &path) const;
    bool createAbs(const QString &path);
    void write(const QString &name, int type, const QVariant &data);

    bool m_open = false;
    bool m_readOnly = false;
    QString m_current; // absolute, without leading or trailing backslash
};

// Groups the writes to one root's store into a single transaction, so that a whole
// download is stored together or not at all (and is not one disk sync per value).
// Rolled back when destroyed without Commit.
class TRegistryBatch
{
public:
    explicit TRegistryBatch(HKEY root);
    ~TRegistryBatch();
    TRegistryBatch(const TRegistryBatch &) = delete;
    TRegistryBatch &operator=(const TRegistryBatch &) = delete;
    bool Commit();

private:
    QString m_file;
    bool m_active = false;
};
