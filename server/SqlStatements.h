#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Prepared statements kept per connection and SQL text, so a request does not compile
// the same statement again. A statement is reset when the store's outermost transaction
// ends, so no finished read keeps a snapshot open.
namespace SqlStatements {
// Binds args by position and runs the statement; raises Exception on failure.
QSqlQuery Run(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {});
// Resets every statement of the connection (after a commit or rollback).
void Reset(const QString &connection);
// Forgets the statements of a connection that is being closed.
void Drop(const QString &connection);
} // namespace SqlStatements
