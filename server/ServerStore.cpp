/*
 * Opens the server's database, either a SQLite file or a PostgreSQL server, and creates and
 * upgrades its tables with their seed rows. It also provides the reads and writes used by logons,
 * sessions, texts, parameters and the request log. Writes go through StoreTransaction, which keeps
 * a nesting depth in the store: only the outermost Commit reaches the database, and a Rollback at
 * any depth undoes the whole outer transaction. Passwords are stored as salted PBKDF2 hashes with
 * their iteration count inside, so CheckUser can verify any cost and rehash at the configured one.
 * Counters draw numbers from a PostgreSQL sequence or, on SQLite, from the column's current
 * maximum.
 */
#include "ServerStore.h"

#include "BetWizard.h"
#include "BettingStore.h"
#include "MoneyStore.h"
#include "SqlStatements.h"
#include "StoreDialect.h"

#include "config/DefaultTexts.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

// Registers the compiled-in text resource only when the build defines it; otherwise SeedTexts
// finds no file and region 1 starts without texts.
static void InitServerTextsResource()
{
#ifdef STAKORA_SERVER_TEXTS
    Q_INIT_RESOURCE(ServerTexts);
#endif
}

namespace {

// Numbers each store's Qt connection name, so two stores in one process never share a connection.
std::atomic<int> connectionCounter {0};

// Statements go through SqlStatements, which the store resets on commit and rollback and drops
// when it closes.
QSqlQuery Run(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    return SqlStatements::Run(db, sql, args);
}

// Statements that run once (schema, pragmas) are not kept.
QSqlQuery RunOnce(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Exception(
            QStringLiteral("Database error in \"%1\": %2").arg(sql, q.lastError().text()));
    return q;
}

QString Now()
{
    // UTC ISO text with milliseconds, so stored times sort and compare as plain text.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Passwords are kept as "pbkdf2-sha256$ITERATIONS$" + PBKDF2-HMAC-SHA256 of the password
// with the user's own random salt; the cost is stored with each hash, so it can be raised
// and older hashes are replaced at their next good logon. A hash without the prefix is
// the first server's salted SHA-256, still accepted once.
const QString Pbkdf2Prefix = QStringLiteral("pbkdf2-sha256$");

// The old form: the hex SHA-256 of the salt text followed by the password.
QString LegacyHash(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Pbkdf2Hash(const QString &salt, const QString &password, int iterations)
{
    // The salt's hex text is decoded to bytes and used as the PBKDF2 salt. The 32-byte key is
    // written as 64 hex digits after "pbkdf2-sha256$", the count and a '$'.
    const QByteArray key
        = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                             QByteArray::fromHex(salt.toLatin1()), iterations, 32);
    return Pbkdf2Prefix + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(key.toHex());
}

bool PasswordMatches(const QString &salt, const QString &stored, const QString &password)
{
    QString computed;
    if (stored.startsWith(Pbkdf2Prefix)) {
        bool ok = false;
        // The iteration count is the text between the first and second '$'. A count that is
        // missing, not a number, or below 1 fails the check before any key is derived.
        const int iterations = stored.section(QLatin1Char('$'), 1, 1).toInt(&ok);
        if (!ok || iterations < 1)
            return false;
        computed = Pbkdf2Hash(salt, password, iterations);
    } else {
        computed = LegacyHash(salt, password);
    }
    // compared in full whatever differs first
    const QByteArray a = computed.toLatin1(), b = stored.toLatin1();
    if (a.size() != b.size())
        return false;
    // Every byte pair is XORed into diff, so the loop runs over the whole hash before the answer
    // is known.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString NewSalt()
{
    // Sixteen bytes from the system generator, filled as four 32-bit words and stored as 32 hex
    // digits.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    return QString::fromLatin1(salt.toHex());
}

// The seed functions take only the database, so CreateSchema sets this global to the store's
// configured cost before any seeding.
int seedIterations = ServerStore::DefaultPasswordIterations;

void InsertUser(const QSqlDatabase &db, const QString &name, const QString &password, int region,
                int iterations)
{
    const QString salt = NewSalt();
    Run(db,
        QStringLiteral("INSERT INTO users(name, salt, password_hash, region_id, enabled) "
                       "VALUES(?, ?, ?, ?, 1)"),
        {name, salt, Pbkdf2Hash(salt, password, iterations), region});
}

void SeedMeta(const QSqlDatabase &db)
{
    // Shop-wide settings written once, when the meta table is first created.
    const char *rows[][2] = {
        {"CURRENCY", "EUR"},
        {"TERMTELCODE", "353"},
        {"SHOP_NAME", "Stakora Betting - Demo Shop"},
    };
    for (const auto &r : rows)
        Run(db, QStringLiteral("INSERT INTO meta(name, value) VALUES(?, ?)"),
            {QString::fromUtf8(r[0]), QString::fromUtf8(r[1])});
}

void SeedUsers(const QSqlDatabase &db)
{
    // Demo users only: this table is marked for demo seeding, so a non-demo store starts with no
    // users.
    InsertUser(db, QStringLiteral("demo"), QStringLiteral("demo"), 1, seedIterations);
    InsertUser(db, QStringLiteral("cashier"), QStringLiteral("1234"), 1, seedIterations);
}

void SeedRegions(const QSqlDatabase &db)
{
    // Region 1 starts at strings version 1; SetText and NoteBaseAddress raise that number later.
    Run(db,
        QStringLiteral(
            "INSERT INTO regions(region_id, name, strings_version) VALUES(1, 'English', 1)"));
}

void SeedTexts(const QSqlDatabase &db)
{
    InitServerTextsResource();
    QFile f(QStringLiteral(":/server/texts-en.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return; // built without a text table: region 1 starts empty
    // Each line goes through ParseTextLine; lines it rejects are skipped, and when a number
    // repeats, the text of the later line is kept.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        int n = 0;
        QString text;
        if (ParseTextLine(line, n, text))
            Run(db,
                QStringLiteral("INSERT INTO texts(region_id, num, text) VALUES(1, ?, ?) ON "
                               "CONFLICT(region_id, num) DO UPDATE SET text = excluded.text"),
                {n, text});
    }
}

void SeedParameters(const QSqlDatabase &db)
{
    const char *rows[][2] = {
        {"PARAM_1", "Stakora Betting - Demo Shop"},
        {"PARAM_2", "12 Harbour Street, Dublin"},
        {"PARAM_3", "Tel. +353 1 555 0100"},
        {"PARAM_4", "Please check your receipt before leaving the counter"},
        {"PARAM_5", "Licence BK-0042"},
    };
    // Rows with terminal 0 are the shop-wide values that Parameters falls back to; ord keeps the
    // listed order, from PARAM_1 at 1 to PARAM_5 at 5.
    int ord = 1;
    for (const auto &r : rows)
        Run(db,
            QStringLiteral(
                "INSERT INTO parameters(terminal_id, name, value, ord) VALUES(0, ?, ?, ?)"),
            {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), ord++});
}

void SeedTelCodes(const QSqlDatabase &db)
{
    struct Row
    {
        const char *name, *code;
        int eu;
    };
    // One- to four-digit codes, members and non-members of the EU.
    const Row rows[] = {
        {"Ireland", "353", 1},  {"United Kingdom", "44", 0}, {"United States", "1", 0},
        {"Germany", "49", 1},   {"France", "33", 1},         {"Italy", "39", 1},
        {"Spain", "34", 1},     {"Malta", "356", 1},         {"Cyprus", "357", 1},
        {"Croatia", "385", 1},  {"Poland", "48", 1},         {"Norway", "47", 0},
        {"Bahamas", "1242", 0}, {"Jamaica", "1876", 0},
    };
    // ord is the primary key and fixes the order in which TelCodes lists the countries.
    int ord = 1;
    for (const Row &r : rows)
        Run(db, QStringLiteral("INSERT INTO tel_codes(ord, name, telcode, eu) VALUES(?, ?, ?, ?)"),
            {ord++, QString::fromUtf8(r.name), QString::fromUtf8(r.code), r.eu});
}

// One table of the schema: its CREATE statement in SQLite form, rewritten for the dialect by
// TableSql, and an optional function that fills it when the table is first made.
struct TableDef
{
    const char *name;
    const char *create;
    void (*seed)(const QSqlDatabase &);
    bool demoSeed = false; // the rows are demo data: seeded only into a demo database
};

// One entry per table; later procedures add their tables here.
const TableDef Tables[] = {
    {"meta", "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)", SeedMeta},
    {"users",
     "CREATE TABLE users(user_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
     "salt TEXT NOT NULL, password_hash TEXT NOT NULL, region_id INTEGER NOT NULL DEFAULT 1, "
     "enabled INTEGER NOT NULL DEFAULT 1, failed_logons INTEGER NOT NULL DEFAULT 0, "
     "last_failed_at INTEGER NOT NULL DEFAULT 0)",
     SeedUsers, true},
    {"sessions",
     "CREATE TABLE sessions(session_no INTEGER PRIMARY KEY AUTOINCREMENT, "
     "user_id INTEGER NOT NULL REFERENCES users(user_id), client_key TEXT NOT NULL, "
     "server_key TEXT NOT NULL, seq TEXT, last_data2 TEXT, expected_token TEXT, "
     "is_open INTEGER NOT NULL DEFAULT 1, opened_at TEXT NOT NULL, closed_at TEXT)",
     nullptr},
    // the server times handed out for logons: a logon must bring back a recent one
    {"logon_times",
     "CREATE TABLE logon_times(server_time TEXT PRIMARY KEY, issued_ms INTEGER NOT NULL)", nullptr},
    {"used_tokens",
     "CREATE TABLE used_tokens(session_no INTEGER NOT NULL REFERENCES sessions(session_no), "
     "token TEXT NOT NULL, used_at TEXT NOT NULL, PRIMARY KEY(session_no, token))",
     nullptr},
    {"regions",
     "CREATE TABLE regions(region_id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
     "strings_version INTEGER NOT NULL DEFAULT 1)",
     SeedRegions},
    {"texts",
     "CREATE TABLE texts(region_id INTEGER NOT NULL REFERENCES regions(region_id), "
     "num INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY(region_id, num))",
     SeedTexts},
    {"parameters",
     "CREATE TABLE parameters(terminal_id INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, "
     "value TEXT NOT NULL, ord INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(terminal_id, name))",
     SeedParameters},
    {"tel_codes",
     "CREATE TABLE tel_codes(ord INTEGER PRIMARY KEY, name TEXT NOT NULL, telcode TEXT NOT NULL, "
     "eu INTEGER NOT NULL DEFAULT 0)",
     SeedTelCodes},
    // metadata only: never a query, a body, a key, a token or a password
    {"requests",
     "CREATE TABLE requests(id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
     "proc_key TEXT NOT NULL, method TEXT NOT NULL, session_no INTEGER, status TEXT, "
     "bytes_in INTEGER NOT NULL DEFAULT 0, bytes_out INTEGER NOT NULL DEFAULT 0, "
     "duration_ms INTEGER)",
     nullptr},
    // the betting catalogue; the demo catalogue is made once its last table exists
    {"leagues",
     "CREATE TABLE leagues(league_id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
     "bet_type INTEGER NOT NULL, ord INTEGER NOT NULL DEFAULT 0)",
     nullptr},
    {"fixtures",
     "CREATE TABLE fixtures(fixture_id INTEGER PRIMARY KEY, league_id INTEGER NOT NULL "
     "REFERENCES leagues(league_id), home TEXT NOT NULL, away TEXT NOT NULL, "
     "kickoff INTEGER NOT NULL, comp_count INTEGER NOT NULL, min_acc INTEGER NOT NULL DEFAULT 1, "
     "cs_event_id INTEGER NOT NULL DEFAULT 0, hf_event_id INTEGER NOT NULL DEFAULT 0)",
     nullptr},
    {"special_events",
     "CREATE TABLE special_events(event_id INTEGER PRIMARY KEY, league_id INTEGER NOT NULL "
     "REFERENCES leagues(league_id), name TEXT NOT NULL, kickoff INTEGER NOT NULL)",
     nullptr},
    {"outcomes",
     "CREATE TABLE outcomes(market INTEGER NOT NULL, event_id INTEGER NOT NULL, "
     "ord INTEGER NOT NULL, outcome_id INTEGER NOT NULL, fixture_id INTEGER, name TEXT NOT NULL, "
     "num INTEGER NOT NULL, den INTEGER NOT NULL, PRIMARY KEY(market, event_id, ord))",
     SeedBettingCatalogue, true},
    {"bets",
     "CREATE TABLE bets(bet_id INTEGER PRIMARY KEY AUTOINCREMENT, receipt TEXT NOT NULL UNIQUE, "
     "session_no INTEGER NOT NULL, placed_at TEXT NOT NULL, total_cents INTEGER NOT NULL, "
     "stake_text TEXT NOT NULL, confirmed INTEGER NOT NULL DEFAULT 0, confirmed_at TEXT, "
     "trans_num INTEGER UNIQUE, tax_cents INTEGER NOT NULL DEFAULT 0, "
     "tax_rate REAL NOT NULL DEFAULT 0)",
     nullptr},
    {"bet_legs",
     "CREATE TABLE bet_legs(bet_id INTEGER NOT NULL REFERENCES bets(bet_id), "
     "leg_no INTEGER NOT NULL, bet_type INTEGER NOT NULL, event_id INTEGER NOT NULL, "
     "outcome_id INTEGER NOT NULL, outcome_name TEXT NOT NULL, event_name TEXT NOT NULL, "
     "odds TEXT NOT NULL, pick_no INTEGER NOT NULL DEFAULT 0, "
     "PRIMARY KEY(bet_id, leg_no, outcome_id))",
     nullptr},
    {"bet_stakes",
     "CREATE TABLE bet_stakes(bet_id INTEGER NOT NULL REFERENCES bets(bet_id), "
     "size INTEGER NOT NULL, amount_cents INTEGER NOT NULL, lines INTEGER NOT NULL, "
     "PRIMARY KEY(bet_id, size))",
     nullptr},
    {"sms_receipts",
     "CREATE TABLE sms_receipts(id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
     "bet_id INTEGER NOT NULL REFERENCES bets(bet_id), session_no INTEGER, "
     "telephone TEXT NOT NULL, text TEXT NOT NULL)",
     nullptr},
    // generated combination bets: what they were made for and the bet each became
    {"cgb_amounts",
     "CREATE TABLE cgb_amounts(kind TEXT NOT NULL, ord INTEGER NOT NULL, cents INTEGER NOT NULL, "
     "PRIMARY KEY(kind, ord))",
     BetWizard::SeedCgbAmounts},
    {"generated_bets",
     "CREATE TABLE generated_bets(cgb_id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "session_no INTEGER NOT NULL, stake_cents INTEGER NOT NULL, payout_cents INTEGER NOT NULL, "
     "created_at TEXT NOT NULL, bet_id INTEGER UNIQUE REFERENCES bets(bet_id))",
     nullptr},
    {"generated_legs",
     "CREATE TABLE generated_legs(cgb_id INTEGER NOT NULL REFERENCES generated_bets(cgb_id), "
     "leg_no INTEGER NOT NULL, fixture_id INTEGER NOT NULL, outcome_id INTEGER NOT NULL, "
     "odds TEXT NOT NULL, mark TEXT NOT NULL, PRIMARY KEY(cgb_id, leg_no))",
     nullptr},
    {"sms_messages",
     "CREATE TABLE sms_messages(id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
     "session_no INTEGER, telephone TEXT NOT NULL, receipt TEXT, text TEXT NOT NULL)",
     nullptr},
    // money at the counter (MoneyStore): results, winnings paid, client accounts, their
    // deposits and payout requests
    {"fixture_results",
     "CREATE TABLE fixture_results(fixture_id INTEGER PRIMARY KEY REFERENCES "
     "fixtures(fixture_id), ht_home INTEGER NOT NULL, ht_away INTEGER NOT NULL, "
     "ft_home INTEGER NOT NULL, ft_away INTEGER NOT NULL, settled_at TEXT NOT NULL)",
     nullptr},
    {"event_results",
     "CREATE TABLE event_results(event_id INTEGER PRIMARY KEY REFERENCES "
     "special_events(event_id), winner_id INTEGER NOT NULL, settled_at TEXT NOT NULL)",
     nullptr},
    {"win_payouts",
     "CREATE TABLE win_payouts(bet_id INTEGER PRIMARY KEY REFERENCES bets(bet_id), "
     "receipt TEXT NOT NULL, amount_cents INTEGER NOT NULL, paid_at TEXT NOT NULL, "
     "session_no INTEGER NOT NULL)",
     nullptr},
    {"accounts",
     "CREATE TABLE accounts(account_id TEXT PRIMARY KEY, user_name TEXT NOT NULL UNIQUE "
     "COLLATE NOCASE, mobile TEXT UNIQUE, email TEXT UNIQUE COLLATE NOCASE, "
     "balance_cents INTEGER NOT NULL DEFAULT 0 CHECK(balance_cents >= 0), "
     "opened_at TEXT NOT NULL, session_no INTEGER)",
     nullptr},
    {"deposits",
     "CREATE TABLE deposits(deposit_id INTEGER PRIMARY KEY, receipt TEXT NOT NULL UNIQUE, "
     "account_id TEXT NOT NULL REFERENCES accounts(account_id), amount_cents INTEGER NOT NULL, "
     "session_no INTEGER NOT NULL, placed_at TEXT NOT NULL, confirmed INTEGER NOT NULL "
     "DEFAULT 0, confirmed_at TEXT, trans_num INTEGER UNIQUE)",
     nullptr},
    {"payout_requests",
     "CREATE TABLE payout_requests(wid INTEGER PRIMARY KEY AUTOINCREMENT, rcode TEXT NOT NULL "
     "UNIQUE, receipt_code TEXT NOT NULL, account_id TEXT NOT NULL REFERENCES "
     "accounts(account_id), amount_cents INTEGER NOT NULL, charge_cents INTEGER NOT NULL "
     "DEFAULT 0, status INTEGER NOT NULL, wrong_codes INTEGER NOT NULL DEFAULT 0, "
     "created_at TEXT NOT NULL, completed_at TEXT, session_no INTEGER, forced INTEGER NOT NULL "
     "DEFAULT 0, reason TEXT, approved INTEGER NOT NULL DEFAULT 0)",
     nullptr},
};

} // namespace

// A counter pairs a PostgreSQL sequence name with the table and column whose maximum SQLite uses,
// plus a base just below the first number. Example: with no bets yet, the first bet transaction
// number is 700001.
const ServerStore::Counter ServerStore::BetTransNumbers {"bet_trans_num", "bets", "trans_num",
                                                         700000};
const ServerStore::Counter ServerStore::DepositTransNumbers {"deposit_trans_num", "deposits",
                                                             "trans_num", 900000};
// deposit ids are told from bet ids by their size
const ServerStore::Counter ServerStore::DepositIds {"deposit_id", "deposits", "deposit_id",
                                                    MoneyStore::FirstDepositId - 1};

// Delegates to the shared table-line parser, so the server reads a line of the text table exactly
// as that parser does.
bool ParseTextLine(const QString &line, int &number, QString &text)
{
    // the terminal reads its built-in copy of the table the same way
    return ParseTextTableLine(line, number, text);
}

// The connection name is unique for each store; the form of the address decides which driver opens
// it.
ServerStore::ServerStore(const QString &database, const Options &options)
    : m_connection(QStringLiteral("stakora-server-%1").arg(++connectionCounter)), m_options(options)
{
    if (StoreDialects::IsPostgresAddress(database))
        OpenPostgres(database);
    else
        OpenSqlite(database);
}

void ServerStore::OpenSqlite(const QString &path)
{
    // The dialect is set even when opening fails. A failure leaves m_error set and the store not
    // open, and it throws nothing to the caller.
    m_dialect = StoreDialect::Sqlite;
    // a new file is made owner-only before SQLite opens it; its journal and WAL files take
    // the same permissions
    if (!path.isEmpty() && path != QLatin1String(":memory:") && !QFile::exists(path)) {
        // O_EXCL creates the file only if it still does not exist, with mode 0600; if another
        // process made it first, open fails and that file is left as it is.
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    try {
        // a file that is not a database fails here rather than on the first request
        RunOnce(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        // The storage option chooses the journal mode and how often SQLite syncs to disk.
        switch (m_options.storage) {
        case Storage::RollbackFull:
            RunOnce(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
            RunOnce(db, QStringLiteral("PRAGMA synchronous = FULL"));
            break;
        case Storage::WalFull:
            RunOnce(db, QStringLiteral("PRAGMA journal_mode = WAL"));
            // an acknowledged bet must survive a power cut: NORMAL may lose the last commits
            RunOnce(db, QStringLiteral("PRAGMA synchronous = FULL"));
            break;
        case Storage::WalNormal:
            RunOnce(db, QStringLiteral("PRAGMA journal_mode = WAL"));
            RunOnce(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
            break;
        }
        RunOnce(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        CreateSchema();
        m_open = true;
    } catch (const Exception &e) {
        m_error = e.Message();
        SqlStatements::Drop(m_connection);
        db.close();
    }
}

void ServerStore::OpenPostgres(const QString &address)
{
    m_dialect = StoreDialect::Postgres;
    PostgresAddress a;
    // An address that does not parse leaves its message in m_error.
    if (!StoreDialects::ParsePostgresAddress(address, a, m_error))
        return;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        m_error = QStringLiteral("Qt's PostgreSQL driver is not installed (libqt6sql6-psql)");
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    db.setHostName(a.host);
    db.setPort(a.port);
    db.setUserName(a.user);
    db.setDatabaseName(a.database);
    // no password here: libpq reads PGPASSWORD or the pgpass file itself
    db.setConnectOptions(a.connectOptions.join(QLatin1Char(';')));
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    try {
        // every request is one transaction that behaves as if it ran alone, whichever server
        // process runs it; one that lost a race to another process is run again
        RunOnce(db,
                QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL "
                               "SERIALIZABLE"));
        RunOnce(db, QStringLiteral("SET client_encoding = 'UTF8'"));
        RunOnce(db, QStringLiteral("SET client_min_messages = warning"));
        // server processes starting together: one makes the tables, the others wait for it
        RunOnce(db, QStringLiteral("SELECT pg_advisory_lock(%1)").arg(SchemaLockKey));
        // The inner try releases the advisory lock when schema creation throws, so the processes
        // waiting on it are not blocked; the error still reaches the outer handler.
        try {
            CreateSchema();
        } catch (...) {
            RunOnce(db, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(SchemaLockKey));
            throw;
        }
        RunOnce(db, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(SchemaLockKey));
        m_open = true;
    } catch (const Exception &e) {
        m_error = e.Message();
        SqlStatements::Drop(m_connection);
        db.close();
    }
}

ServerStore::~ServerStore()
{
    // Cached statements are dropped before the close, and the QSqlDatabase handle leaves its scope
    // before removeDatabase, so no handle still uses the connection when it is removed.
    SqlStatements::Drop(m_connection);
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase ServerStore::Database() const
{
    // false: returns the named connection without trying to open it again.
    return QSqlDatabase::database(m_connection, false);
}

void ServerStore::CreateSchema()
{
    QSqlDatabase db = Database();
    // Upgrades, new tables, seed rows, indexes and sequences all commit together or not at all.
    StoreTransaction t(*this);
    QStringList existing = db.tables();
    // a request log of an older file held queries and bodies: it goes, metadata only stays
    if (existing.contains(QLatin1String("requests"))) {
        const QSqlRecord columns = db.record(QStringLiteral("requests"));
        if (columns.contains(QStringLiteral("body")) || columns.contains(QStringLiteral("query"))) {
            RunOnce(db, QStringLiteral("DROP TABLE requests"));
            existing.removeAll(QStringLiteral("requests"));
        }
    }
    // Files made before the wrong-password counters get both columns, with every existing user
    // starting at zero.
    if (existing.contains(QLatin1String("users"))
        && !db.record(QStringLiteral("users")).contains(QStringLiteral("failed_logons"))) {
        RunOnce(db,
                QStringLiteral("ALTER TABLE users ADD COLUMN failed_logons INTEGER NOT NULL "
                               "DEFAULT 0"));
        RunOnce(db,
                QStringLiteral("ALTER TABLE users ADD COLUMN last_failed_at INTEGER NOT NULL "
                               "DEFAULT 0"));
    }
    if (existing.contains(QLatin1String("bet_legs"))
        && !db.record(QStringLiteral("bet_legs")).contains(QStringLiteral("pick_no"))) {
        // an older SQLite file kept the order of a leg's picks only in its row ids
        RunOnce(
            db,
            QStringLiteral("ALTER TABLE bet_legs ADD COLUMN pick_no INTEGER NOT NULL DEFAULT 0"));
        // Row ids rise as rows are inserted, so copying them keeps each leg's picks in the order
        // they were stored.
        RunOnce(db, QStringLiteral("UPDATE bet_legs SET pick_no = rowid"));
    }
    // The seed functions read this global for the cost of the demo users' hashes.
    seedIterations = m_options.passwordIterations;
    for (const TableDef &def : Tables) {
        // Only missing tables are made and seeded, so a reopened database keeps its rows; existing
        // tables change only through the upgrades above.
        if (existing.contains(QLatin1String(def.name)))
            continue;
        RunOnce(db, StoreDialects::TableSql(m_dialect, QString::fromUtf8(def.create)));
        // Demo-only seeds, the users and the betting catalogue, run only in a demo store; every
        // other seed always fills its new table.
        if (def.seed && (!def.demoSeed || m_options.demo))
            def.seed(db);
    }
    for (const char *index :
         {"CREATE INDEX IF NOT EXISTS outcomes_by_id ON outcomes(outcome_id)",
          "CREATE INDEX IF NOT EXISTS fixtures_by_league ON fixtures(league_id, kickoff)",
          "CREATE INDEX IF NOT EXISTS requests_by_time ON requests(at)",
          "CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_user_name ON accounts(lower(user_name))",
          "CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_email ON accounts(lower(email))",
          // a logon looks for a replayed one: no scan of every session, and on PostgreSQL
          // no read of the whole table that every other logon would run into
          "CREATE INDEX IF NOT EXISTS sessions_by_seq ON sessions(seq, client_key)"})
        RunOnce(db, QString::fromLatin1(index));
    if (m_dialect == StoreDialect::Postgres) {
        // made once, under the schema lock, starting after what the table holds
        for (const Counter *c : {&BetTransNumbers, &DepositTransNumbers, &DepositIds}) {
            // to_regclass gives null for a missing name, so an existing sequence is kept at its
            // current position.
            QSqlQuery exists = RunOnce(db,
                                       QStringLiteral("SELECT to_regclass('%1') IS NOT NULL")
                                           .arg(QLatin1String(c->sequence)));
            if (exists.next() && exists.value(0).toBool())
                continue;
            RunOnce(db, QStringLiteral("CREATE SEQUENCE %1").arg(QLatin1String(c->sequence)));
            // With true as the third argument, the next nextval returns one past the set value.
            // Example: base 700000 and bets holding up to 700041 give GREATEST = 700041, so the
            // first number drawn is 700042.
            RunOnce(db,
                    QStringLiteral("SELECT setval('%1', GREATEST(%2, (SELECT COALESCE(MAX(%3), "
                                   "0) FROM %4)), true)")
                        .arg(QLatin1String(c->sequence))
                        .arg(c->base)
                        .arg(QLatin1String(c->column), QLatin1String(c->table)));
        }
    }
    t.Commit();
}

void ServerStore::Raise(const QString &what, const QString &error) const
{
    throw Exception(what + QStringLiteral(": ") + error);
}

// Only the outermost Begin starts a database transaction; inner calls only raise the depth. A
// failed start resets the depth to zero and throws.
bool ServerStore::Begin()
{
    if (m_depth++ > 0)
        return true;
    QSqlDatabase db = Database();
    if (!db.transaction()) {
        m_depth = 0;
        Raise(QStringLiteral("Cannot begin a transaction"), db.lastError().text());
    }
    return true;
}

bool ServerStore::Commit()
{
    // A Commit without an open transaction returns false; inner commits only lower the depth.
    if (m_depth <= 0)
        return false;
    if (--m_depth > 0)
        return true;
    QSqlDatabase db = Database();
    SqlStatements::Reset(m_connection);
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        // A failed commit is rolled back. A conflict between transactions throws StoreConflict, so
        // the caller can tell it from other errors and run the request again.
        db.rollback();
        if (StoreDialects::IsConflict(m_dialect, error))
            throw StoreConflict(QStringLiteral("Cannot commit: ") + error.text());
        Raise(QStringLiteral("Cannot commit"), error.text());
    }
    return true;
}

void ServerStore::Rollback()
{
    // With no transaction open this does nothing, so a StoreTransaction destructor can run after
    // an inner rollback has already ended the outer transaction.
    if (m_depth <= 0)
        return;
    // an inner failure undoes the whole outer transaction
    m_depth = 0;
    SqlStatements::Reset(m_connection);
    Database().rollback();
}

StoreTransaction::StoreTransaction(ServerStore &store) : m_store(store)
{
    m_store.Begin();
}

StoreTransaction::~StoreTransaction()
{
    // A transaction left without Commit, for example by an exception, is rolled back when it
    // leaves scope.
    if (!m_done)
        m_store.Rollback();
}

void StoreTransaction::Commit()
{
    // Marked done first, so a commit that throws is not rolled back a second time by the
    // destructor; Commit has already rolled back the database.
    m_done = true;
    m_store.Commit();
}

qint64 ServerStore::NextNumber(const Counter &counter)
{
    // On SQLite the number is one above the column's current maximum, or base + 1 when the table
    // is empty. It is not reserved: two draws before the row is inserted return the same value.
    // Example: bets holding up to 700041 give 700042.
    QSqlQuery q = m_dialect == StoreDialect::Postgres
        ? Run(Database(),
              QStringLiteral("SELECT nextval('%1')").arg(QLatin1String(counter.sequence)))
        : Run(Database(),
              QStringLiteral("SELECT COALESCE(MAX(%1), %2) + 1 FROM %3")
                  .arg(QLatin1String(counter.column))
                  .arg(counter.base)
                  .arg(QLatin1String(counter.table)));
    if (!q.next())
        Raise(QStringLiteral("Cannot count"), QLatin1String(counter.sequence));
    return q.value(0).toLongLong();
}

QString ServerStore::Meta(const QString &name) const
{
    QSqlQuery q = Run(Database(), QStringLiteral("SELECT value FROM meta WHERE name = ?"), {name});
    // An unknown name gives an empty string.
    return q.next() ? q.value(0).toString() : QString();
}

void ServerStore::SetMeta(const QString &name, const QString &value)
{
    StoreTransaction t(*this);
    Run(Database(),
        QStringLiteral("INSERT INTO meta(name, value) VALUES(?, ?) ON CONFLICT(name) DO UPDATE "
                       "SET value = excluded.value"),
        {name, value});
    t.Commit();
}

// Looks the user up by exact name among enabled users only; an unknown or disabled name returns
// nothing and changes no counter.
std::optional<ServerStore::User> ServerStore::CheckUser(const QString &name,
                                                        const QString &password)
{
    QSqlQuery q
        = Run(Database(),
              QStringLiteral("SELECT user_id, name, salt, password_hash, region_id FROM users "
                             "WHERE name = ? AND enabled = 1"),
              {name});
    if (!q.next())
        return std::nullopt;
    const User user {q.value(0).toInt(), q.value(1).toString(), q.value(4).toInt()};
    const QString salt = q.value(2).toString();
    const QString stored = q.value(3).toString();
    // The lookup's result is released before the writes that follow.
    q.finish();
    StoreTransaction t(*this);
    // A wrong password is counted with the time in milliseconds and committed before returning, so
    // the count survives the refused logon; FailedLogons reads it back.
    if (!PasswordMatches(salt, stored, password)) {
        Run(Database(),
            QStringLiteral("UPDATE users SET failed_logons = failed_logons + 1, last_failed_at = ? "
                           "WHERE user_id = ?"),
            {QDateTime::currentMSecsSinceEpoch(), user.id});
        t.Commit();
        return std::nullopt;
    }
    const QString wanted
        = Pbkdf2Prefix + QString::number(m_options.passwordIterations) + QLatin1Char('$');
    // A good password whose hash uses another cost, or the old SHA-256 form, gets a new salt and a
    // hash at the configured iteration count. Example: with 600000 configured, a hash starting
    // "pbkdf2-sha256$100000$" is replaced.
    if (!stored.startsWith(wanted)) {
        const QString newSalt = NewSalt();
        Run(Database(),
            QStringLiteral("UPDATE users SET salt = ?, password_hash = ? WHERE user_id = ?"),
            {newSalt, Pbkdf2Hash(newSalt, password, m_options.passwordIterations), user.id});
    }
    // The wrong-password count is reset only when it is nonzero, so a normal logon writes no row
    // here.
    Run(Database(),
        QStringLiteral(
            "UPDATE users SET failed_logons = 0 WHERE user_id = ? AND failed_logons <> 0"),
        {user.id});
    t.Commit();
    return user;
}

QPair<int, qint64> ServerStore::FailedLogons(const QString &name) const
{
    QSqlQuery q = Run(
        Database(),
        QStringLiteral("SELECT failed_logons, last_failed_at FROM users WHERE name = ?"), {name});
    // An unknown name reads as no failures and no time.
    if (!q.next())
        return {0, 0};
    return {q.value(0).toInt(), q.value(1).toLongLong()};
}

// Hashes with the store's configured iteration count; a name that already exists breaks the UNIQUE
// constraint on users.name.
void ServerStore::AddUser(const QString &name, const QString &password, int regionId)
{
    StoreTransaction t(*this);
    InsertUser(Database(), name, password, regionId, m_options.passwordIterations);
    t.Commit();
}

void ServerStore::NoteLogonTime(const QString &serverTime, qint64 nowMs, qint64 forgetBeforeMs)
{
    StoreTransaction t(*this);
    Run(Database(), QStringLiteral("DELETE FROM logon_times WHERE issued_ms < ?"),
        {forgetBeforeMs});
    Run(Database(),
        QStringLiteral("INSERT INTO logon_times(server_time, issued_ms) VALUES(?, ?) ON "
                       "CONFLICT(server_time) DO UPDATE SET issued_ms = excluded.issued_ms"),
        {serverTime, nowMs});
    t.Commit();
}

std::optional<qint64> ServerStore::LogonTimeIssued(const QString &serverTime) const
{
    QSqlQuery q
        = Run(Database(), QStringLiteral("SELECT issued_ms FROM logon_times WHERE server_time = ?"),
              {serverTime});
    // Nothing when the time was never issued or has already been deleted as old.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool ServerStore::LogonSeen(const QString &seq, const QString &clientKey) const
{
    // Finds an earlier session opened with the same seq and client key; the sessions_by_seq index
    // serves this lookup.
    QSqlQuery q
        = Run(Database(), QStringLiteral("SELECT 1 FROM sessions WHERE seq = ? AND client_key = ?"),
              {seq, clientKey});
    return q.next();
}

int ServerStore::OpenSession(int userId, const QString &clientKey, const QString &serverKey,
                             const QString &seq)
{
    StoreTransaction t(*this);
    // RETURNING gives the new session number from the insert itself, inside the same transaction.
    QSqlQuery q
        = Run(Database(),
              QStringLiteral("INSERT INTO sessions(user_id, client_key, server_key, seq, is_open, "
                             "opened_at) VALUES(?, ?, ?, ?, 1, ?) RETURNING session_no"),
              {userId, clientKey, serverKey, seq, Now()});
    if (!q.next())
        Raise(QStringLiteral("Cannot open a session"), QStringLiteral("no session number"));
    const int number = q.value(0).toInt();
    t.Commit();
    return number;
}

// Closed sessions are returned too, with open set to false; the caller decides what a closed one
// means.
std::optional<ServerStore::Session> ServerStore::FindSession(int number) const
{
    QSqlQuery q
        = Run(Database(),
              QStringLiteral("SELECT session_no, user_id, client_key, server_key, last_data2, "
                             "expected_token, is_open FROM sessions WHERE session_no = ?"),
              {number});
    if (!q.next())
        return std::nullopt;
    Session s;
    s.number = q.value(0).toInt();
    s.userId = q.value(1).toInt();
    s.clientKey = q.value(2).toString();
    s.serverKey = q.value(3).toString();
    s.lastData2 = q.value(4).toString();
    s.expectedToken = q.value(5).toString();
    s.open = q.value(6).toInt() != 0;
    return s;
}

// Stores the DATA2 just sent and the token the next request must carry, replacing the previous
// pair.
void ServerStore::SetSessionToken(int number, const QString &data2, const QString &expectedToken)
{
    StoreTransaction t(*this);
    Run(Database(),
        QStringLiteral(
            "UPDATE sessions SET last_data2 = ?, expected_token = ? WHERE session_no = ?"),
        {data2, expectedToken, number});
    t.Commit();
}

// The row stays and only is_open and closed_at change, so FindSession can still return the
// session.
void ServerStore::CloseSession(int number)
{
    StoreTransaction t(*this);
    Run(Database(),
        QStringLiteral("UPDATE sessions SET is_open = 0, closed_at = ? WHERE session_no = ?"),
        {Now(), number});
    t.Commit();
}

bool ServerStore::TokenUsed(int number, const QString &token) const
{
    // Marks a token as spent for this session only; the same token under another session number is
    // not matched.
    QSqlQuery q = Run(
        Database(), QStringLiteral("SELECT 1 FROM used_tokens WHERE session_no = ? AND token = ?"),
        {number, token});
    return q.next();
}

void ServerStore::MarkTokenUsed(int number, const QString &token)
{
    StoreTransaction t(*this);
    // With ON CONFLICT DO NOTHING, marking a token that is already recorded is not an error.
    Run(Database(),
        QStringLiteral("INSERT INTO used_tokens(session_no, token, used_at) VALUES(?, ?, ?) "
                       "ON CONFLICT DO NOTHING"),
        {number, token, Now()});
    t.Commit();
}

int ServerStore::StringsVersion(int regionId) const
{
    QSqlQuery q
        = Run(Database(), QStringLiteral("SELECT strings_version FROM regions WHERE region_id = ?"),
              {regionId});
    // Gives -1 for an unknown region; SetText uses that to create the region.
    return q.next() ? q.value(0).toInt() : -1;
}

// Texts may contain {BASE}. When the noted base address changes, every region that holds such a
// text gets a new strings version.
void ServerStore::NoteBaseAddress(const QString &baseUrl)
{
    const QString key = QStringLiteral("TEXTS_BASE");
    const QString before = Meta(key);
    if (before == baseUrl)
        return;
    StoreTransaction t(*this);
    // The first address ever noted is only recorded; versions rise only when a recorded address
    // changes.
    if (!before.isEmpty())
        Run(Database(),
            QStringLiteral("UPDATE regions SET strings_version = strings_version + 1 WHERE "
                           "region_id IN (SELECT DISTINCT region_id FROM texts WHERE text LIKE "
                           "'%{BASE}%')"));
    // SetMeta opens its own StoreTransaction, which nests in this one and commits with it.
    SetMeta(key, baseUrl);
    t.Commit();
}

QList<QPair<int, QString>> ServerStore::Texts(int regionId) const
{
    QList<QPair<int, QString>> result;
    // Ordered by text number, so callers get the region's texts in ascending number.
    QSqlQuery q = Run(
        Database(), QStringLiteral("SELECT num, text FROM texts WHERE region_id = ? ORDER BY num"),
        {regionId});
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toString()});
    return result;
}

void ServerStore::SetText(int regionId, int number, const QString &text)
{
    StoreTransaction t(*this);
    const QSqlDatabase db = Database();
    // An unknown region is created with version 0, which the increment below raises to 1.
    if (StringsVersion(regionId) < 0)
        Run(db,
            QStringLiteral("INSERT INTO regions(region_id, name, strings_version) VALUES(?, ?, 0)"),
            {regionId, QStringLiteral("Region %1").arg(regionId)});
    Run(db,
        QStringLiteral("INSERT INTO texts(region_id, num, text) VALUES(?, ?, ?) ON "
                       "CONFLICT(region_id, num) DO UPDATE SET text = excluded.text"),
        {regionId, number, text});
    // Every text change raises the region's version by one, whether the text is new or replaced.
    Run(db,
        QStringLiteral(
            "UPDATE regions SET strings_version = strings_version + 1 WHERE region_id = ?"),
        {regionId});
    t.Commit();
}

QList<QPair<QString, QString>> ServerStore::Parameters(int terminalId) const
{
    // Example: with a shop-wide PARAM_1 and PARAM_2 and a terminal 7 row for PARAM_1, terminal 7
    // gets its own PARAM_1 and the shop's PARAM_2.
    QList<QPair<QString, QString>> result;
    // the terminal's own row wins over the shop-wide one of the same name
    QSqlQuery q
        = Run(Database(),
              QStringLiteral("SELECT name, value FROM parameters p WHERE terminal_id = ? OR "
                             "(terminal_id = 0 AND NOT EXISTS (SELECT 1 FROM parameters o "
                             "WHERE o.terminal_id = ? AND o.name = p.name)) ORDER BY ord, name"),
              {terminalId, terminalId});
    while (q.next())
        result.append({q.value(0).toString(), q.value(1).toString()});
    return result;
}

void ServerStore::SetParameter(int terminalId, const QString &name, const QString &value)
{
    StoreTransaction t(*this);
    // A terminal's row takes the ord of the shop-wide row with the same name, so it lists in the
    // same place; a name with no shop-wide row gets 1000 and lists after them. An existing row
    // gets the new value and ord.
    Run(Database(),
        QStringLiteral(
            "INSERT INTO parameters(terminal_id, name, value, ord) VALUES(?, ?, ?, "
            "COALESCE((SELECT ord FROM parameters WHERE terminal_id = 0 AND name = ?), 1000)) "
            "ON CONFLICT(terminal_id, name) DO UPDATE SET value = excluded.value, "
            "ord = excluded.ord"),
        {terminalId, name, value, name});
    t.Commit();
}

QList<ServerStore::TelCode> ServerStore::TelCodes() const
{
    QList<TelCode> result;
    QSqlQuery q
        = Run(Database(), QStringLiteral("SELECT name, telcode, eu FROM tel_codes ORDER BY ord"));
    // The eu column is read as a flag: any nonzero value counts as an EU member.
    while (q.next())
        result.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0});
    return result;
}

void ServerStore::LogRequests(const QList<RequestLogRow> &rows)
{
    // An empty batch opens no transaction.
    if (rows.isEmpty())
        return;
    StoreTransaction t(*this);
    // All rows are written in one transaction, and a session number of 0 or below is stored as
    // NULL.
    for (const RequestLogRow &r : rows)
        Run(Database(),
            QStringLiteral("INSERT INTO requests(at, proc_key, method, session_no, status, "
                           "bytes_in, bytes_out, duration_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
            {r.at.toUTC().toString(Qt::ISODateWithMs), r.procKey, r.method,
             r.sessionNumber > 0 ? QVariant(r.sessionNumber) : QVariant(), r.status, r.bytesIn,
             r.bytesOut, r.durationMs});
    t.Commit();
}

int ServerStore::PruneRequests(int retentionDays)
{
    StoreTransaction t(*this);
    // The cutoff is now less retentionDays, as UTC ISO text like the stored times. A negative
    // count is taken as 0, which removes every row older than now.
    const QString cutoff = QDateTime::currentDateTimeUtc()
                               .addDays(-qMax(0, retentionDays))
                               .toString(Qt::ISODateWithMs);
    QSqlQuery q = Run(Database(), QStringLiteral("DELETE FROM requests WHERE at < ?"), {cutoff});
    // Returns the number of deleted rows as the driver reports it.
    const int removed = q.numRowsAffected();
    t.Commit();
    return removed;
}
