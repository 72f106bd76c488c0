#include "Procedures.h"

// The text table of one region. {BASE} stands for this server's own address, so the
// stored table works on any port; a raw line break would split the reply line, so it is
// sent as the table's own escape.
ProcReply ProcStrData(ProcContext &ctx)
{
    const QString region = ctx.request.Value(QStringLiteral("Regionid"));
    bool ok = false;
    const int regionId = region.toInt(&ok);
    const int version = ok ? ctx.store.StringsVersion(regionId) : -1;
    if (version < 0)
        return ProcReply::Status(ServerStatus::UnknownRegion,
                                 QStringLiteral("Unknown region ") + region);

    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("STRINGSVERSION"), version);
    for (const auto &t : ctx.store.Texts(regionId)) {
        QString text = t.second;
        text.replace(QLatin1String("{BASE}"), ctx.baseUrl);
        text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        reply.Add(QStringLiteral("TEXTSTRING(%1)").arg(t.first), text);
    }
    return reply;
}
