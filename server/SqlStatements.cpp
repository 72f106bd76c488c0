#include "SqlStatements.h"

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

[[noreturn]] void Fail(const QString &sql, const QSqlQuery &q)
{
    throw Exception(QStringLiteral("Database error in \"%1\": %2").arg(sql, q.lastError().text()));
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
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                Fail(sql, q);
            byText.insert(sql, q);
        }
    }
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args[i]);
    if (!q.exec())
        Fail(sql, q);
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
