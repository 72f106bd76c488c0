#pragma once

#include "StoreDialect.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// How the server's file is kept on disk. WalFull is the server's: every acknowledged
// commit is on disk before the reply leaves. The others are for comparison in the
// benchmark.
enum class ServerStoreStorage {
    RollbackFull, // rollback journal, synchronous=FULL (the server's first settings)
    WalFull, // write-ahead log, synchronous=FULL
    WalNormal, // write-ahead log, synchronous=NORMAL (may lose the last commits on a power cut)
};

struct ServerStoreOptions
{
    // PBKDF2-HMAC-SHA256 rounds of a stored password (server/README.md: the cost).
    static constexpr int DefaultPasswordIterations = 100000;
    ServerStoreStorage storage = ServerStoreStorage::WalFull;
    bool demo = false; // a new file gets the demo users and catalogue
    int passwordIterations = DefaultPasswordIterations;
};

// The server's store: an SQLite file, or a PostgreSQL database shared by several server
// processes. Every write runs inside a transaction (StoreTransaction), so what a reply
// acknowledged is on disk and survives a restart.
//
// Schema: each table is one entry of the table list in ServerStore.cpp, with its CREATE
// statement and the demo rows it gets when it is created. Opening a file creates the
// tables it lacks (with their demo rows) and leaves existing ones as they are, so a new
// table (leagues, fixtures and their ODDS/ODDSUK/ODDSUS prices, correct-score and
// half-time/full-time markets, special events, bets and their legs, confirmations) is
// one more entry there, and older database files gain it on their next start. Single
// values such as the currency, the shop's dialling code or a tax rate live in `meta`.
class ServerStore
{
public:
    struct User
    {
        int id = 0;
        QString name;
        int regionId = 1;
    };

    struct Session
    {
        int number = 0; // also the terminal id
        int userId = 0;
        QString clientKey;
        QString serverKey;
        QString lastData2;
        QString expectedToken; // what the terminal must send as DATA2 next
        bool open = false;
    };

    struct TelCode
    {
        QString name;
        QString code;
        bool eu = false;
    };

    // A number counted up with its table: transaction numbers, deposit ids. On PostgreSQL it
    // is an SQL sequence, so that servers counting at the same moment never meet; on
    // SQLite, where one server writes, the largest number in the table plus one.
    struct Counter
    {
        const char *sequence;
        const char *table;
        const char *column;
        qint64 base; // the first number is base + 1
    };
    static const Counter BetTransNumbers;
    static const Counter DepositTransNumbers;
    static const Counter DepositIds;

    using Storage = ServerStoreStorage;
    using Options = ServerStoreOptions;
    static constexpr int DefaultPasswordIterations = ServerStoreOptions::DefaultPasswordIterations;

    struct RequestLogRow
    {
        QDateTime at;
        QString procKey;
        QString method;
        int sessionNumber = 0;
        QString status;
        qint64 bytesIn = 0;
        qint64 bytesOut = 0;
        qint64 durationMs = 0;
    };

    // Opens the database: a postgresql://USER@HOST:PORT/NAME address (its password from
    // PGPASSWORD or a pgpass file), else an SQLite file (created, owner-only, when new).
    // Missing tables are made either way. Failure leaves the store closed: IsOpen() is false
    // and ErrorString() says why.
    explicit ServerStore(const QString &database, const Options &options = Options());
    ~ServerStore();
    ServerStore(const ServerStore &) = delete;
    ServerStore &operator=(const ServerStore &) = delete;

    bool IsOpen() const { return m_open; }
    StoreDialect Dialect() const { return m_dialect; }
    QString ErrorString() const { return m_error; }
    QSqlDatabase Database() const;

    // Transactions nest: only the outermost one begins and commits.
    bool Begin();
    bool Commit();
    void Rollback();

    // Every operation below raises Exception when the database fails.
    qint64 NextNumber(const Counter &counter);
    QString Meta(const QString &name) const;
    void SetMeta(const QString &name, const QString &value);

    // The enabled user with this password. A wrong password counts against the user (see
    // FailedLogons); a right one clears the count and renews a hash of a lower cost.
    std::optional<User> CheckUser(const QString &name, const QString &password);
    // Wrong passwords in a row of a user and when the last came (ms since the epoch).
    QPair<int, qint64> FailedLogons(const QString &name) const;
    void AddUser(const QString &name, const QString &password, int regionId);
    // Server times handed out for logons (KPXGETTIME) and when; NoteLogonTime also forgets
    // those handed out before forgetBeforeMs.
    void NoteLogonTime(const QString &serverTime, qint64 nowMs, qint64 forgetBeforeMs);
    std::optional<qint64> LogonTimeIssued(const QString &serverTime) const;
    // A session was opened by a logon with this SEQ and client key (a replayed logon).
    bool LogonSeen(const QString &seq, const QString &clientKey) const;

    int OpenSession(int userId, const QString &clientKey, const QString &serverKey,
                    const QString &seq);
    std::optional<Session> FindSession(int number) const;
    void SetSessionToken(int number, const QString &data2, const QString &expectedToken);
    void CloseSession(int number);
    bool TokenUsed(int number, const QString &token) const;
    void MarkTokenUsed(int number, const QString &token);

    // -1 when the region has no text table.
    int StringsVersion(int regionId) const;
    // The texts hand out this server's address in place of {BASE}: when the address differs
    // from the one they were handed out with before (another port), every region whose
    // texts hold {BASE} gets a new version, so that a terminal that stored them asks again.
    void NoteBaseAddress(const QString &baseUrl);
    QList<QPair<int, QString>> Texts(int regionId) const;
    // Adds or replaces one text and gives the region's table a new version.
    void SetText(int regionId, int number, const QString &text);

    // Parameters for a terminal: the shop-wide ones (terminal 0) with the terminal's own
    // values in their place.
    QList<QPair<QString, QString>> Parameters(int terminalId) const;
    void SetParameter(int terminalId, const QString &name, const QString &value);

    QList<TelCode> TelCodes() const;

    // The request log: metadata only. Rows older than retentionDays are removed by
    // PruneRequests, which returns how many went.
    void LogRequests(const QList<RequestLogRow> &rows);
    int PruneRequests(int retentionDays);
    const Options &StoreOptions() const { return m_options; }

private:
    void OpenSqlite(const QString &path);
    void OpenPostgres(const QString &address);
    void CreateSchema();

    // pg_advisory_lock key held while a server process makes the tables
    static constexpr qint64 SchemaLockKey = 0x5354414b4f5241; // "STAKORA"
    void Raise(const QString &what, const QString &error) const;

    QString m_connection;
    Options m_options;
    StoreDialect m_dialect = StoreDialect::Sqlite;
    bool m_open = false;
    QString m_error;
    int m_depth = 0;
};

// Begins a transaction and rolls it back unless Commit() was called.
class StoreTransaction
{
public:
    explicit StoreTransaction(ServerStore &store);
    ~StoreTransaction();
    void Commit();

private:
    ServerStore &m_store;
    bool m_done = false;
};

// Parses one line of the text table file: "N<TAB>text". False for comments, blank lines
// and lines without a number.
bool ParseTextLine(const QString &line, int &number, QString &text);
