/*
 * Serves start.html from the ServerPages resource, filling {SHOP} with the escaped shop name and
 * {BASE} with this server's escaped address, or a minimal page when the resource cannot be opened.
 */
#include "Procedures.h"

#include <QFile>

static void InitServerPagesResource()
{
    Q_INIT_RESOURCE(ServerPages);
}

// The page the terminal's main window shows in its browser.
ProcReply ProcStartPage(ProcContext &ctx)
{
    InitServerPagesResource();
    QFile f(QStringLiteral(":/server/start.html"));
    if (!f.open(QIODevice::ReadOnly))
        return ProcReply::Raw("<html><body>Stakora</body></html>", "text/html; charset=utf-8");
    QString page = QString::fromUtf8(f.readAll());
    page.replace(QLatin1String("{SHOP}"),
                 ctx.store.Meta(QStringLiteral("SHOP_NAME")).toHtmlEscaped());
    page.replace(QLatin1String("{BASE}"), ctx.baseUrl.toHtmlEscaped());
    return ProcReply::Raw(page.toUtf8(), "text/html; charset=utf-8");
}
