#include "Procedures.h"
#include "ReportStore.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

// A terminal date-time: days since 30 December 1899 with the time of day as fraction, in
// the shop's local time.
bool DayNumberToDateTime(const QString &text, QDateTime &out)
{
    bool ok = false;
    const double days = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(days) || days < 0.0 || days > 2958465.0) // up to 31 Dec 9999
        return false;
    const double whole = std::floor(days);
    const qint64 ms = std::llround((days - whole) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    out = QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(ms, 86399999))));
    return out.isValid();
}

// "NAME=value" lines of a secure post body.
QString BodyValue(const QByteArray &body, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (QString line : QString::fromUtf8(body).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    }
    return QString();
}

} // namespace

// The calling terminal's figures for a period: confirmed bets (count, stakes without tax,
// tax), deposits, winnings paid and account payouts with their counts, and the balance:
// what the terminal took in less what it paid out from its first movement to the end of
// the period. Amounts with two decimals, a point as separator.
ProcReply ProcReport(ProcContext &ctx)
{
    const ProcRequest &r = ctx.request;
    if (!r.enciphered || !r.decipherError.isEmpty())
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The report request could not be deciphered"));
    QDateTime from, to;
    if (!DayNumberToDateTime(BodyValue(r.plain, QStringLiteral("STARTDATE")), from)
        || !DayNumberToDateTime(BodyValue(r.plain, QStringLiteral("ENDDATE")), to))
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The report period could not be read"));
    if (to < from)
        return ProcReply::Status(ServerStatus::BadRequest,
                                 QStringLiteral("The report period ends before it starts"));

    using ReportStore::MoneyText;
    const ReportStore::Figures f
        = ReportStore::TerminalFigures(ctx.store, ctx.session->number, from, to);
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("BCOUNT"), f.betCount);
    reply.Add(QStringLiteral("STAKES"), MoneyText(f.stakeCents));
    reply.Add(QStringLiteral("TAX"), MoneyText(f.taxCents));
    reply.Add(QStringLiteral("DCOUNT"), f.depositCount);
    reply.Add(QStringLiteral("DAMOUNT"), MoneyText(f.depositCents));
    reply.Add(QStringLiteral("WINSCOUNT"), f.winCount);
    reply.Add(QStringLiteral("WINSAMOUNT"), MoneyText(f.winCents));
    reply.Add(QStringLiteral("ACPAYCOUNT"), f.payoutCount);
    reply.Add(QStringLiteral("ACPAYAMOUNT"), MoneyText(f.payoutCents));
    reply.Add(QStringLiteral("BALANCE"), MoneyText(f.balanceCents));
    return reply;
}
