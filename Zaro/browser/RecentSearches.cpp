/*
 * Fills a menu with the stored search history, ties each entry to the caller's callback and ends
 * with an item that clears the history.
 */
#include "Zaro/browser/RecentSearches.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/Localization.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace {

QString searchText(const char* text)
{
    return platform::localizedString("Search", QString::fromLatin1(text));
}

} // namespace

void addRecentSearches(QMenu* menu, bool replace, const std::function<void(const QString&)>& select)
{
    if (!menu) return;
    if (replace)
        menu->clear();
    else
        menu->addSeparator();
    const QStringList history = ZaroPreferences::standardPreferences().searchHistory();
    if (history.isEmpty()) {
        menu->addAction(searchText("No Entries"))->setEnabled(false);
        return;
    }
    const QString indent = replace ? QString() : QStringLiteral("   ");
    // The menu is the connections' context, so they end with it. The lambda holds copies of select
    // and entry because it runs after this function has returned, and it passes the entry without
    // the indent shown in the menu.
    for (const QString& entry : history)
        QObject::connect(menu->addAction(indent + entry), &QAction::triggered, menu,
                         [select, entry] {
                             if (select) select(entry);
                         });
    menu->addSeparator();
    QObject::connect(menu->addAction(searchText("Clear Entries")), &QAction::triggered, menu,
                     [] { ZaroPreferences::standardPreferences().clearHistory(); });
}
