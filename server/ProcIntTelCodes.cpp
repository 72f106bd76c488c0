#include "Procedures.h"

// Every country with its EU flag (the terminal filters for EU=1 itself) and the shop's
// own code. The query's EU value is accepted but does not shorten the list.
ProcReply ProcIntTelCodes(ProcContext &ctx)
{
    const auto codes = ctx.store.TelCodes();
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    reply.Add(QStringLiteral("ERRCODE"), 0);
    reply.Add(QStringLiteral("ITEM_COUNT"), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        const QString n = QString::number(i + 1);
        reply.Add(QStringLiteral("NAME_") + n, codes[i].name);
        reply.Add(QStringLiteral("TELCODE_") + n, codes[i].code);
        reply.Add(QStringLiteral("EU_") + n, codes[i].eu ? 1 : 0);
    }
    reply.Add(QStringLiteral("TERMTELCODE"), ctx.store.Meta(QStringLiteral("TERMTELCODE")));
    return reply;
}
