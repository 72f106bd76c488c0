#include "Procedures.h"

// The shop-wide parameters with the terminal's own values in their place.
ProcReply ProcTermParams(ProcContext &ctx)
{
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    for (const auto &p : ctx.store.Parameters(ctx.session->number))
        reply.Add(p.first, p.second);
    return reply;
}
