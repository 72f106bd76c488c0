#pragma once

#include "platform/Exceptions.h"

#include <QSqlError>
#include <QString>
#include <QStringList>

// The two databases the server keeps its store in: an SQLite file (the default, one server
// process) or a PostgreSQL database that several server processes share. The SQL is written
// once; what differs between them is only here.
enum class StoreDialect { Sqlite, Postgres };

// A database failure that running the request again may cure: two transactions of different
// server processes touched the same rows and one had to give way (PostgreSQL's serialization
// failure and deadlock, SQLite's busy file).
class StoreConflict : public Exception
{
public:
    using Exception::Exception;
};

// Where a PostgreSQL store is: postgresql://USER@HOST:PORT/NAME[?sslmode=...&host=/socket/dir]
struct PostgresAddress
{
    QString user;
    QString host;
    int port = 5432;
    QString database;
    QStringList connectOptions; // "sslmode=require" and the like, for QSqlDatabase
};

namespace StoreDialects {
// True for a postgresql:// or postgres:// address; anything else is an SQLite file.
bool IsPostgresAddress(const QString &database);
// False with the reason in error for an address that is not usable, also for one that
// carries a password: passwords come from PGPASSWORD or a pgpass file, never the address.
bool ParsePostgresAddress(const QString &text, PostgresAddress &address, QString &error);
// The address without anything secret, for messages.
QString DisplayName(const QString &database);
// A CREATE TABLE of the table list in the dialect's own types.
QString TableSql(StoreDialect dialect, const QString &create);
// Whether a failed statement or commit is a conflict worth running the request again for.
bool IsConflict(StoreDialect dialect, const QSqlError &error);
} // namespace StoreDialects
