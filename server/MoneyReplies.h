#pragma once

#include "MoneyStore.h"
#include "Procedures.h"

#include <QRegularExpression>
#include <QUrl>

// Reply pieces shared by the money procedures.
namespace MoneyReplies {

// A value of a deciphered parameter text: NAME=value lines, or pairs joined by '&'.
inline QString PlainValue(const QByteArray &plain, const QString &name)
{
    const QString text = QString::fromUtf8(plain);
    for (QString part : text.split(QRegularExpression(QStringLiteral("[\\r\\n&]+")),
                                   Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

// A query value written as a form writes it: '+' for a blank, %XX for other bytes.
inline QString FormValue(const ProcRequest &request, const QString &name)
{
    for (const auto &item : request.query.queryItems(QUrl::FullyEncoded))
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            QByteArray raw = item.second.toUtf8();
            raw.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
        }
    return QString();
}

// The open session the request's DATA1 cookie names, if any.
inline std::optional<ServerStore::Session> OpenSession(const ProcContext &ctx)
{
    if (ctx.session)
        return ctx.session;
    auto session = Sessions::CookieSession(ctx);
    if (!session || !session->open)
        return std::nullopt;
    return session;
}

} // namespace MoneyReplies
