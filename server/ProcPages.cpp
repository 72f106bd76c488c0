#include "Procedures.h"

#include <QFile>

static void InitBettingPagesResource()
{
    Q_INIT_RESOURCE(BettingPages);
}

// The pages the terminal's screens show in their browsers: the betting screen's start
// page, the account payout page and the ledger.
ProcReply ProcPages(ProcContext &ctx)
{
    InitBettingPagesResource();
    const QString page = PageName(ctx.request.key);
    QFile f(QStringLiteral(":/server/") + page);
    if (page.isEmpty() || !f.open(QIODevice::ReadOnly))
        return ProcReply::Raw("<html><body>Stakora</body></html>", "text/html; charset=utf-8");
    QString html = QString::fromUtf8(f.readAll());
    html.replace(QLatin1String("{SHOP}"),
                 ctx.store.Meta(QStringLiteral("SHOP_NAME")).toHtmlEscaped());
    html.replace(QLatin1String("{BASE}"), ctx.baseUrl.toHtmlEscaped());
    return ProcReply::Raw(html.toUtf8(), "text/html; charset=utf-8");
}
