#pragma once
// The menu of recent searches that the search fields of the browser and
// search windows offer: the search history, newest first.

#include <QtCore/QString>

#include <functional>

class QMenu;

// Puts the recent searches into menu: with replace the menu is emptied
// first, else they follow a separator, indented as items under a heading.
// Without history a disabled "No Entries"; else an item per entry, which
// hands the entry to select, then after a separator "Clear Entries", which
// empties the history.
void addRecentSearches(QMenu* menu, bool replace,
                       const std::function<void(const QString&)>& select);
