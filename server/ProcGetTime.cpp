#include "Procedures.h"

#include <QDateTime>

// The server's clock; the terminal sends it back unchanged inside its logon.
ProcReply ProcGetTime(ProcContext &)
{
    ProcReply r = ProcReply::Status(ServerStatus::Ok);
    r.Add(QStringLiteral("SERVTIME"),
          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
    return r;
}
