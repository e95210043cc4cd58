#include "Zaro/browser/BrowserPreferences.h"

#include "platform/UserDefaults.h"

namespace BrowserPreferences {

namespace {
bool flag(const QString& key, bool def)
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(key, def);
}
} // namespace

bool sortingIgnoresUmlauts()
{
    return flag(kSortingIgnoresUmlautsKey, true);
}
bool displayNumberOfChilds()
{
    return flag(kDisplayNumberOfChildsKey, true);
}
bool highlightLinks()
{
    return flag(kHighlightLinksKey, true);
}
bool colorizeInstances()
{
    return flag(kColorizeInstancesKey, false);
}

} // namespace BrowserPreferences
