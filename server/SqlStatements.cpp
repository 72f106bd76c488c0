#include "SqlStatements.h"

#include "StoreDialect.h"

#include "platform/Exceptions.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>

namespace {

QMutex mutex;
QHash<QString, QHash<QString, QSqlQuery>> &cache()
{
    static QHash<QString, QHash<QString, QSqlQuery>> statements;
    return statements;
}

StoreDialect DialectOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? StoreDialect::Postgres
                                                     : StoreDialect::Sqlite;
}

[[noreturn]] void Fail(const QSqlDatabase &db, const QString &sql, const QSqlQuery &q)
{
    const QString message
        = QStringLiteral("Database error in \"%1\": %2").arg(sql, q.lastError().text());
    if (StoreDialects::IsConflict(DialectOf(db), q.lastError()))
        throw StoreConflict(message);
    throw Exception(message);
}

} // namespace

namespace SqlStatements {

QSqlQuery Run(const QSqlDatabase &db, const QString &sql, const QVariantList &args)
{
    QSqlQuery q;
    {
        QMutexLocker lock(&mutex);
        auto &byText = cache()[db.connectionName()];
        const auto it = byText.constFind(sql);
        if (it != byText.constEnd()) {
            // the copy shares the prepared statement: that is the point of keeping it
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            q = *it;
            QT_WARNING_POP
        } else {
            q = QSqlQuery(db);
            // PostgreSQL's forward-only results arrive row by row and hold the connection
            // until read to the end; its results are small, so they are fetched whole
            q.setForwardOnly(DialectOf(db) == StoreDialect::Sqlite);
            if (!q.prepare(sql))
                Fail(db, sql, q);
            byText.insert(sql, q);
        }
    }
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args[i]);
    if (!q.exec())
        Fail(db, sql, q);
    return q;
}

void Reset(const QString &connection)
{
    QMutexLocker lock(&mutex);
    const auto it = cache().find(connection);
    if (it == cache().end())
        return;
    for (QSqlQuery &q : *it)
        if (q.isActive())
            q.finish();
}

void Drop(const QString &connection)
{
    QMutexLocker lock(&mutex);
    cache().remove(connection);
}

} // namespace SqlStatements
