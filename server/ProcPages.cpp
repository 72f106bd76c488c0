#include "Procedures.h"

#include <QFile>

static void InitServerPagesResource()
{
    Q_INIT_RESOURCE(ServerPages);
}

namespace {
QString ResourceText(const QString &name)
{
    QFile f(QStringLiteral(":/server/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One page of the server's own: the shared style, the shop's name and this server's address
// filled in.
ProcReply PageReply(const ProcContext &ctx, const QString &page)
{
    InitServerPagesResource();
    QString html = page.isEmpty() ? QString() : ResourceText(page);
    if (html.isEmpty())
        return ProcReply::Raw("<html><body>Stakora</body></html>", "text/html; charset=utf-8");
    html.replace(QLatin1String("{STYLE}"), ResourceText(QStringLiteral("pages.css")));
    html.replace(QLatin1String("{SHOP}"),
                 ctx.store.Meta(QStringLiteral("SHOP_NAME")).toHtmlEscaped());
    html.replace(QLatin1String("{BASE}"), ctx.baseUrl.toHtmlEscaped());
    return ProcReply::Raw(html.toUtf8(), "text/html; charset=utf-8");
}
} // namespace

// The page the terminal's main window shows in its browser.
ProcReply ProcStartPage(ProcContext &ctx)
{
    return PageReply(ctx, QStringLiteral("start.html"));
}

// The pages the terminal's screens show in their browsers: the betting screen's start
// page, the account payout page and the ledger.
ProcReply ProcPages(ProcContext &ctx)
{
    return PageReply(ctx, PageName(ctx.request.key));
}
