#include "Procedures.h"

// Ends the session; its cookie and tokens are refused from now on.
ProcReply ProcLogout(ProcContext &ctx)
{
    ctx.store.CloseSession(ctx.session->number);
    return ProcReply::Status(ServerStatus::Ok, QStringLiteral("Logged out"));
}
