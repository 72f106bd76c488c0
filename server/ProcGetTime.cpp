#include "Procedures.h"

#include <QDateTime>

// The server's clock; the terminal sends it back unchanged inside its logon.
// The time is remembered: a logon must bring back one handed out in the last minutes.
ProcReply ProcGetTime(ProcContext &ctx)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (ctx.clock)
        ctx.clock->Issued(text, now.toMSecsSinceEpoch());
    ProcReply r = ProcReply::Status(ServerStatus::Ok);
    r.Add(QStringLiteral("SERVTIME"), text);
    return r;
}
