/*
 * Keeps one process-wide pointer to the object that answers, and passes both questions on to it,
 * answering false while none is set.
 */
#include "platform/gui/ProgressQueries.h"

namespace platform {
namespace {
ProgressQueries* g_queries = nullptr;
}

void setProgressQueries(ProgressQueries* queries)
{
    g_queries = queries;
}

ProgressQueries* progressQueries()
{
    return g_queries;
}

bool isProgressStarted()
{
    return g_queries && g_queries->isProgressStarted();
}

bool isInterfaceBlocked()
{
    return g_queries && g_queries->isInterfaceBlocked();
}

} // namespace platform
