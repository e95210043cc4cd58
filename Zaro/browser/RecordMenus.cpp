/*
 * Keeps one unowned pointer, null until setShared supplies a provider.
 */
#include "Zaro/browser/RecordMenus.h"

namespace {
RecordMenus* g_menus = nullptr;
}

RecordMenus* RecordMenus::shared()
{
    return g_menus;
}

void RecordMenus::setShared(RecordMenus* menus)
{
    g_menus = menus;
}
