#include "ServerStore.h"

#include "BetWizard.h"
#include "BettingStore.h"

#include "config/DefaultTexts.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

static void InitServerTextsResource()
{
#ifdef STAKORA_SERVER_TEXTS
    Q_INIT_RESOURCE(ServerTexts);
#endif
}

namespace {

std::atomic<int> connectionCounter {0};

QSqlQuery Run(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw Exception(
            QStringLiteral("Database error in \"%1\": %2").arg(sql, q.lastError().text()));
    for (const QVariant &a : args)
        q.addBindValue(a);
    if (!q.exec())
        throw Exception(
            QStringLiteral("Database error in \"%1\": %2").arg(sql, q.lastError().text()));
    return q;
}

QString Now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString HashPassword(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

void InsertUser(const QSqlDatabase &db, const QString &name, const QString &password, int region)
{
    const QString salt = QString::number(QRandomGenerator::system()->generate64(), 16);
    Run(db,
        QStringLiteral("INSERT INTO users(name, salt, password_hash, region_id, enabled) "
                       "VALUES(?, ?, ?, ?, 1)"),
        {name, salt, HashPassword(salt, password), region});
}

void SeedMeta(const QSqlDatabase &db)
{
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
    InsertUser(db, QStringLiteral("demo"), QStringLiteral("demo"), 1);
    InsertUser(db, QStringLiteral("cashier"), QStringLiteral("1234"), 1);
}

void SeedRegions(const QSqlDatabase &db)
{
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
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        int n = 0;
        QString text;
        if (ParseTextLine(line, n, text))
            Run(db,
                QStringLiteral(
                    "INSERT OR REPLACE INTO texts(region_id, num, text) VALUES(1, ?, ?)"),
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
    int ord = 1;
    for (const Row &r : rows)
        Run(db, QStringLiteral("INSERT INTO tel_codes(ord, name, telcode, eu) VALUES(?, ?, ?, ?)"),
            {ord++, QString::fromUtf8(r.name), QString::fromUtf8(r.code), r.eu});
}

struct TableDef
{
    const char *name;
    const char *create;
    void (*seed)(const QSqlDatabase &);
};

// One entry per table; later procedures add their tables here.
const TableDef Tables[] = {
    {"meta", "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)", SeedMeta},
    {"users",
     "CREATE TABLE users(user_id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
     "salt TEXT NOT NULL, password_hash TEXT NOT NULL, region_id INTEGER NOT NULL DEFAULT 1, "
     "enabled INTEGER NOT NULL DEFAULT 1)",
     SeedUsers},
    {"sessions",
     "CREATE TABLE sessions(session_no INTEGER PRIMARY KEY AUTOINCREMENT, "
     "user_id INTEGER NOT NULL REFERENCES users(user_id), client_key TEXT NOT NULL, "
     "server_key TEXT NOT NULL, seq TEXT, last_data2 TEXT, expected_token TEXT, "
     "is_open INTEGER NOT NULL DEFAULT 1, opened_at TEXT NOT NULL, closed_at TEXT)",
     nullptr},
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
    {"requests",
     "CREATE TABLE requests(id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
     "proc_key TEXT NOT NULL, method TEXT NOT NULL, session_no INTEGER, query TEXT, body TEXT, "
     "status TEXT, duration_ms INTEGER)",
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
     SeedBettingCatalogue},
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
     "odds TEXT NOT NULL, PRIMARY KEY(bet_id, leg_no, outcome_id))",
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

bool ParseTextLine(const QString &line, int &number, QString &text)
{
    // the terminal reads its built-in copy of the table the same way
    return ParseTextTableLine(line, number, text);
}

ServerStore::ServerStore(const QString &path)
    : m_connection(QStringLiteral("stakora-server-%1").arg(++connectionCounter))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    try {
        // a file that is not a database fails here rather than on the first request
        Run(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        Run(db, QStringLiteral("PRAGMA synchronous = FULL"));
        Run(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        CreateSchema();
        m_open = true;
    } catch (const Exception &e) {
        m_error = e.Message();
        db.close();
    }
}

ServerStore::~ServerStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase ServerStore::Database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void ServerStore::CreateSchema()
{
    QSqlDatabase db = Database();
    const QStringList existing = db.tables();
    StoreTransaction t(*this);
    for (const TableDef &def : Tables) {
        if (existing.contains(QLatin1String(def.name)))
            continue;
        Run(db, QString::fromUtf8(def.create));
        if (def.seed)
            def.seed(db);
    }
    t.Commit();
}

void ServerStore::Raise(const QString &what, const QString &error) const
{
    throw Exception(what + QStringLiteral(": ") + error);
}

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
    if (m_depth <= 0)
        return false;
    if (--m_depth > 0)
        return true;
    QSqlDatabase db = Database();
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        Raise(QStringLiteral("Cannot commit"), error);
    }
    return true;
}

void ServerStore::Rollback()
{
    if (m_depth <= 0)
        return;
    // an inner failure undoes the whole outer transaction
    m_depth = 0;
    Database().rollback();
}

StoreTransaction::StoreTransaction(ServerStore &store) : m_store(store)
{
    m_store.Begin();
}

StoreTransaction::~StoreTransaction()
{
    if (!m_done)
        m_store.Rollback();
}

void StoreTransaction::Commit()
{
    m_done = true;
    m_store.Commit();
}

QString ServerStore::Meta(const QString &name) const
{
    QSqlQuery q = Run(Database(), QStringLiteral("SELECT value FROM meta WHERE name = ?"), {name});
    return q.next() ? q.value(0).toString() : QString();
}

void ServerStore::SetMeta(const QString &name, const QString &value)
{
    StoreTransaction t(*this);
    Run(Database(), QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES(?, ?)"),
        {name, value});
    t.Commit();
}

std::optional<ServerStore::User> ServerStore::CheckUser(const QString &name,
                                                        const QString &password) const
{
    QSqlQuery q
        = Run(Database(),
              QStringLiteral("SELECT user_id, name, salt, password_hash, region_id FROM users "
                             "WHERE name = ? AND enabled = 1"),
              {name});
    if (!q.next())
        return std::nullopt;
    if (HashPassword(q.value(2).toString(), password) != q.value(3).toString())
        return std::nullopt;
    return User {q.value(0).toInt(), q.value(1).toString(), q.value(4).toInt()};
}

void ServerStore::AddUser(const QString &name, const QString &password, int regionId)
{
    StoreTransaction t(*this);
    InsertUser(Database(), name, password, regionId);
    t.Commit();
}

int ServerStore::OpenSession(int userId, const QString &clientKey, const QString &serverKey,
                             const QString &seq)
{
    StoreTransaction t(*this);
    QSqlQuery q
        = Run(Database(),
              QStringLiteral("INSERT INTO sessions(user_id, client_key, server_key, seq, is_open, "
                             "opened_at) VALUES(?, ?, ?, ?, 1, ?)"),
              {userId, clientKey, serverKey, seq, Now()});
    const int number = q.lastInsertId().toInt();
    t.Commit();
    return number;
}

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

void ServerStore::SetSessionToken(int number, const QString &data2, const QString &expectedToken)
{
    StoreTransaction t(*this);
    Run(Database(),
        QStringLiteral(
            "UPDATE sessions SET last_data2 = ?, expected_token = ? WHERE session_no = ?"),
        {data2, expectedToken, number});
    t.Commit();
}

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
    QSqlQuery q = Run(
        Database(), QStringLiteral("SELECT 1 FROM used_tokens WHERE session_no = ? AND token = ?"),
        {number, token});
    return q.next();
}

void ServerStore::MarkTokenUsed(int number, const QString &token)
{
    StoreTransaction t(*this);
    Run(Database(),
        QStringLiteral(
            "INSERT OR IGNORE INTO used_tokens(session_no, token, used_at) VALUES(?, ?, ?)"),
        {number, token, Now()});
    t.Commit();
}

int ServerStore::StringsVersion(int regionId) const
{
    QSqlQuery q
        = Run(Database(), QStringLiteral("SELECT strings_version FROM regions WHERE region_id = ?"),
              {regionId});
    return q.next() ? q.value(0).toInt() : -1;
}

void ServerStore::NoteBaseAddress(const QString &baseUrl)
{
    const QString key = QStringLiteral("TEXTS_BASE");
    const QString before = Meta(key);
    if (before == baseUrl)
        return;
    StoreTransaction t(*this);
    if (!before.isEmpty())
        Run(Database(),
            QStringLiteral("UPDATE regions SET strings_version = strings_version + 1 WHERE "
                           "region_id IN (SELECT DISTINCT region_id FROM texts WHERE text LIKE "
                           "'%{BASE}%')"));
    SetMeta(key, baseUrl);
    t.Commit();
}

QList<QPair<int, QString>> ServerStore::Texts(int regionId) const
{
    QList<QPair<int, QString>> result;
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
    if (StringsVersion(regionId) < 0)
        Run(db,
            QStringLiteral("INSERT INTO regions(region_id, name, strings_version) VALUES(?, ?, 0)"),
            {regionId, QStringLiteral("Region %1").arg(regionId)});
    Run(db, QStringLiteral("INSERT OR REPLACE INTO texts(region_id, num, text) VALUES(?, ?, ?)"),
        {regionId, number, text});
    Run(db,
        QStringLiteral(
            "UPDATE regions SET strings_version = strings_version + 1 WHERE region_id = ?"),
        {regionId});
    t.Commit();
}

QList<QPair<QString, QString>> ServerStore::Parameters(int terminalId) const
{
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
    Run(Database(),
        QStringLiteral(
            "INSERT OR REPLACE INTO parameters(terminal_id, name, value, ord) VALUES(?, ?, ?, "
            "COALESCE((SELECT ord FROM parameters WHERE terminal_id = 0 AND name = ?), 1000))"),
        {terminalId, name, value, name});
    t.Commit();
}

QList<ServerStore::TelCode> ServerStore::TelCodes() const
{
    QList<TelCode> result;
    QSqlQuery q
        = Run(Database(), QStringLiteral("SELECT name, telcode, eu FROM tel_codes ORDER BY ord"));
    while (q.next())
        result.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0});
    return result;
}

void ServerStore::LogRequest(const QString &procKey, const QString &method, int sessionNumber,
                             const QString &query, const QString &body, const QString &status,
                             qint64 durationMs)
{
    StoreTransaction t(*this);
    Run(Database(),
        QStringLiteral(
            "INSERT INTO requests(at, proc_key, method, session_no, query, body, status, "
            "duration_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
        {Now(), procKey, method, sessionNumber > 0 ? QVariant(sessionNumber) : QVariant(), query,
         body, status, durationMs});
    t.Commit();
}
