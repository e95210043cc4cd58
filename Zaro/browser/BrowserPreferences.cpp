/*
 * Each getter asks the shared ZaroPreferences object again on every call and keeps no copy, so a
 * caller that stores the answer won't notice a later change.
 */
#include "Zaro/browser/BrowserPreferences.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

namespace BrowserPreferences {

bool sortingIgnoresUmlauts()
{
    return ZaroPreferences::standardPreferences().sortingIgnoresUmlauts();
}
bool displayNumberOfChilds()
{
    return ZaroPreferences::standardPreferences().displayNumberOfChilds();
}
bool highlightLinks()
{
    return ZaroPreferences::standardPreferences().highlightLinks();
}
bool colorizeInstances()
{
    return ZaroPreferences::standardPreferences().colorizeInstances();
}

} // namespace BrowserPreferences
