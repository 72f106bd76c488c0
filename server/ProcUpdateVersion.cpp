#include "Procedures.h"

// The update check reads the first line of a plain reply as the newest version.
ProcReply ProcUpdateVersion(ProcContext &ctx)
{
    return ProcReply::Raw(ctx.newestVersion.toUtf8() + "\r\n", "text/plain; charset=utf-8");
}
