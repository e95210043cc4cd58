#pragma once
// The settings the item model reads, through the application's settings
// layer (ZaroPreferences); the keys are kept here for the item model's tests.

#include <QtCore/QString>

namespace BrowserPreferences {

inline const QString kSortingIgnoresUmlautsKey = QStringLiteral("SortingIgnoresUmlauts");
inline const QString kDisplayNumberOfChildsKey = QStringLiteral("DisplayNumberOfChildsPref");
inline const QString kHighlightLinksKey = QStringLiteral("HighlightLinksPrefs");
inline const QString kColorizeInstancesKey = QStringLiteral("ColorizeInstancesPrefs");

bool sortingIgnoresUmlauts(); // default YES
bool displayNumberOfChilds(); // default YES
bool highlightLinks();        // default YES
bool colorizeInstances();     // default NO

} // namespace BrowserPreferences
