#pragma once
// String tables: every user-visible text is looked up by its English text
// in a named table; a text no table translates stays itself (line breaks
// and all). Each table is a translation context of Qt Linguist files
// ("zaro_<language>.qm"), so one English text may be translated differently
// in "MainMenu" and in "Windows".

#include "platform/Localization.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QMenu;
class QWidget;
class QAction;

namespace platform {

// The tables the windows use; the default table is "Localizable".
inline constexpr char kDefaultTable[] = "Localizable";
inline constexpr char kMainMenuTable[] = "MainMenu";
inline constexpr char kWindowsTable[] = "Windows";
inline constexpr char kSearchTable[] = "Search";
inline constexpr char kTooltipsTable[] = "Tooltips";
inline constexpr char kToolbarTable[] = "Toolbar";
inline constexpr char kMetadataTable[] = "Metadata";
inline constexpr char kPanelsTable[] = "Panels";
inline constexpr char kLogTable[] = "Log";

// localizedString with the default table for a null table.
QString localizedStringInTable(const char* table, const QString& key);

// Translates the texts of a widget tree from the table: window titles,
// labels, buttons, group boxes, tab titles, placeholders, tool tips, dock
// titles and the actions and menus the widgets hold. The English texts are
// kept on the widgets, so translating again (another table or language)
// starts from them. Texts that are empty or that the table lacks stay.
void localizeWidget(QWidget* root, const char* table);
void localizeMenu(QMenu* menu, const char* table);
void localizeAction(QAction* action, const char* table);

// Installs the translations of the language found in the folders (by
// default the program's "translations" folder next to it and the data
// folders' "zaro/translations"), replacing those installed before. False,
// with a log line, when none is found for a language other than English.
bool loadStringTables(const QLocale& locale, const QStringList& folders = QStringList());

} // namespace platform
