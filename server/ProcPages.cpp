/*
 * Serves the terminal's browser pages from the ServerPages Qt resource. PageReply loads a page
 * file, inserts the shared stylesheet, the escaped shop name, this server's address and any caller
 * fields into its placeholders, and falls back to a minimal page when the file is missing.
 * ProcPages sends the ledger key to LedgerPage and every other key to the file that PageName gives
 * it. LedgerPage reads a terminal's movements from ReportStore and renders one page of rows with
 * newer and older links.
 */
#include "Procedures.h"
#include "ReportStore.h"

#include <QFile>
#include <algorithm>
#include <QLocale>
#include <QUrlQuery>

static void InitServerPagesResource()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper stays at file scope and
    // the anonymous-namespace code calls it.
    Q_INIT_RESOURCE(ServerPages);
}

namespace {
QString ResourceText(const QString &name)
{
    QFile f(QStringLiteral(":/server/") + name);
    // A resource that cannot be opened yields an empty string, which PageReply treats the same as
    // an unknown page.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One page of the server's own: the shared style, the shop's name and this server's address
// filled in.
ProcReply PageReply(const ProcContext &ctx, const QString &page,
                    const QList<QPair<QString, QString>> &fields = {})
{
    // Registers the resource before any read, so the ":/server/" paths resolve.
    InitServerPagesResource();
    QString html = page.isEmpty() ? QString() : ResourceText(page);
    // An unknown key gives PageName an empty name, and a missing or empty file gives empty text;
    // both end in this fallback page.
    if (html.isEmpty())
        return ProcReply::Raw("<html><body>Stakora</body></html>", "text/html; charset=utf-8");
    // The stylesheet goes in first, so any {SHOP} or {BASE} inside it is filled too. Caller fields
    // go in last and unescaped, so callers escape them, and a {SHOP} inside a field value stays
    // literal.
    html.replace(QLatin1String("{STYLE}"), ResourceText(QStringLiteral("pages.css")));
    html.replace(QLatin1String("{SHOP}"),
                 ctx.store.Meta(QStringLiteral("SHOP_NAME")).toHtmlEscaped());
    html.replace(QLatin1String("{BASE}"), ctx.baseUrl.toHtmlEscaped());
    for (const auto &field : fields)
        html.replace(field.first, field.second);
    return ProcReply::Raw(html.toUtf8(), "text/html; charset=utf-8");
}
// Ledger rows per page; it fixes both the page count and the first row of each page.
constexpr int LedgerPageRows = 20;

QString LedgerLink(const ProcContext &ctx, int terminalId, int page, const QString &text)
{
    // For example terminal 7, page 2 gives base + "ledger.html?terminalid=7&page=2". The href is
    // escaped for the attribute, while text goes in raw so callers can pass entities such as
    // &laquo;.
    const QString href = ctx.baseUrl + PageName(QString::fromLatin1(LedgerPageKey))
        + QStringLiteral("?terminalid=%1&page=%2").arg(terminalId).arg(page);
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), text);
}

// The money movements of one terminal, newest first, each with the balance after it, in
// pages of LedgerPageRows.
ProcReply LedgerPage(ProcContext &ctx)
{
    // The raw terminalid text is kept so an unknown terminal can be echoed back, cut to 20
    // characters and escaped.
    const QString idText = ctx.request.Value(QStringLiteral("terminalid")).trimmed();
    bool ok = false;
    const int terminalId = idText.toInt(&ok);
    // Unparsable, zero or negative ids are never looked up and get the "no terminal" page.
    const auto session = ok && terminalId > 0 ? ctx.store.FindSession(terminalId) : std::nullopt;
    if (!session)
        return PageReply(ctx, QStringLiteral("ledger.html"),
                         {{QStringLiteral("{TERMINAL}"), idText.left(20).toHtmlEscaped()},
                          {QStringLiteral("{CONTENT}"),
                           QStringLiteral("<h2>Ledger</h2><p>There is no terminal with this "
                                          "number. Log on again and open the ledger from the "
                                          "main menu.</p>")}});

    QList<ReportStore::Movement> movements = ReportStore::TerminalMovements(ctx.store, terminalId);
    // The store's list is reversed before paging, so page 1 holds the last entries it returned.
    std::reverse(movements.begin(), movements.end());
    // Rounds up and keeps at least one page. For example 41 movements give (41+19)/20 = 3 pages,
    // and 0 movements give 1.
    const int pages = std::max<int>(1, (movements.size() + LedgerPageRows - 1) / LedgerPageRows);
    int page = ctx.request.Value(QStringLiteral("page")).trimmed().toInt(&ok);
    // A missing or unreadable page shows page 1; an out-of-range one is clamped, so page 9 of 3
    // shows page 3.
    page = ok ? std::clamp(page, 1, pages) : 1;

    QString content = QStringLiteral("<h2>Ledger</h2>");
    if (movements.isEmpty()) {
        content += QStringLiteral("<p>No money has moved through this terminal yet.</p>");
    } else {
        const QString currency = ctx.store.Meta(QStringLiteral("CURRENCY")).toHtmlEscaped();
        content += QStringLiteral(
                       "<table class=\"ledger\"><tr><th>Date</th><th>Movement</th>"
                       "<th>Reference</th><th class=\"num\">Amount (%1)</th>"
                       "<th class=\"num\">Balance (%1)</th></tr>")
                       .arg(currency);
        // A fixed locale keeps month names English whatever the server's own locale is.
        const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
        // Page 3 starts at row 40; with 41 movements the loop bound stops it after that single
        // row.
        const int first = (page - 1) * LedgerPageRows;
        for (int i = first; i < std::min<int>(first + LedgerPageRows, movements.size()); ++i) {
            const ReportStore::Movement &m = movements[i];
            // Negative amounts get the extra "out" class, so the stylesheet can mark money paid
            // out.
            content += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td>"
                                      "<td class=\"num%4\">%5</td><td class=\"num\">%6</td></tr>")
                           .arg(locale.toString(m.at.toLocalTime(),
                                                QStringLiteral("dd MMM yyyy, HH:mm:ss")),
                                m.kind.toHtmlEscaped(), m.reference.toHtmlEscaped(),
                                m.amountCents < 0 ? QStringLiteral(" out") : QString(),
                                ReportStore::MoneyText(m.amountCents),
                                ReportStore::MoneyText(m.balanceCents));
        }
        content += QStringLiteral("</table><div class=\"pager\">");
        // Because rows run newest first, "Newer" points to the lower page number.
        if (page > 1)
            content += LedgerLink(ctx, terminalId, page - 1, QStringLiteral("&laquo; Newer"));
        content += QStringLiteral("<span>Page %1 of %2</span>").arg(page).arg(pages);
        if (page < pages)
            content += LedgerLink(ctx, terminalId, page + 1, QStringLiteral("Older &raquo;"));
        content += QStringLiteral("</div>");
    }
    // The terminal is shown from the parsed number, not from the request text.
    return PageReply(ctx, QStringLiteral("ledger.html"),
                     {{QStringLiteral("{TERMINAL}"), QString::number(terminalId)},
                      {QStringLiteral("{CONTENT}"), content}});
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
    // Only the ledger needs data from the store; the other page keys are static files reached
    // through PageName.
    if (ctx.request.key == QLatin1String(LedgerPageKey))
        return LedgerPage(ctx);
    return PageReply(ctx, PageName(ctx.request.key));
}
