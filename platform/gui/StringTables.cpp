/*
 * Translates the texts of widgets, menus and actions in place and installs the Qt translator that
 * serves the lookups. The first pass over a text stores its English form as a dynamic property on
 * the object, and later passes look up that form instead of the text on display. localizeWidget
 * walks a widget tree and hands actions to localizeAction, which calls localizeMenu for a submenu
 * and is called back for the entries in it. loadStringTables sets no widget text itself, so it has
 * to run before the localize functions, or they have to run again after it.
 */
#include "platform/gui/StringTables.h"

#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTranslator>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace platform {
namespace {

// The English text of a property, remembered the first time it is
// translated.
QString englishText(QObject* object, const char* key, const QString& current)
{
    const QVariant kept = object->property(key);
    // An empty text that was kept is still a valid value, so isValid separates "kept" from "not
    // seen yet". From then on the kept text wins over current, even if the program has set another
    // text since.
    if (kept.isValid()) return kept.toString();
    object->setProperty(key, current);
    return current;
}

template <class Get, class Set>
void translateProperty(QObject* object, const char* key, const char* table, Get get, Set set)
{
    const QString english = englishText(object, key, get());
    if (english.isEmpty()) return;
    const QString translated = localizedStringInTable(table, english);
    // Compares with the text on display, not with the English one. With "Open" kept and "Öffnen"
    // shown, a French table sets "Ouvrir", and a table without the text brings "Open" back. An
    // equal text is not set again, which spares the object a needless update.
    if (translated != get()) set(translated);
}

std::vector<std::unique_ptr<QTranslator>>& installed()
{
    // Owns the translators, since Qt only keeps pointers to them.
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

} // namespace

QString localizedStringInTable(const char* table, const QString& key)
{
    return localizedString(table ? table : kDefaultTable, key);
}

void localizeAction(QAction* action, const char* table)
{
    if (!action || action->isSeparator()) return;
    translateProperty(
        action, "_zaroText", table, [&] { return action->text(); },
        [&](const QString& t) { action->setText(t); });
    translateProperty(
        action, "_zaroToolTip", table, [&] { return action->toolTip(); },
        [&](const QString& t) { action->setToolTip(t); });
    if (QMenu* submenu = action->menu()) localizeMenu(submenu, table);
}

void localizeMenu(QMenu* menu, const char* table)
{
    if (!menu) return;
    translateProperty(
        menu, "_zaroTitle", table, [&] { return menu->title(); },
        [&](const QString& t) { menu->setTitle(t); });
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        localizeAction(action, table);
}

void localizeWidget(QWidget* root, const char* table)
{
    if (!root) return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren goes down the whole tree but leaves out the root itself.
    widgets.prepend(root);
    for (QWidget* w : std::as_const(widgets)) {
        // A docked QDockWidget is not a window, yet shows its window title in its title bar, so it
        // is tested separately.
        if (w->isWindow() || qobject_cast<QDockWidget*>(w))
            translateProperty(
                w, "_zaroWindowTitle", table, [&] { return w->windowTitle(); },
                [&](const QString& t) { w->setWindowTitle(t); });
        translateProperty(
            w, "_zaroToolTip", table, [&] { return w->toolTip(); },
            [&](const QString& t) { w->setToolTip(t); });
        if (auto* label = qobject_cast<QLabel*>(w)) {
            translateProperty(
                label, "_zaroText", table, [&] { return label->text(); },
                [&](const QString& t) { label->setText(t); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            translateProperty(
                button, "_zaroText", table, [&] { return button->text(); },
                [&](const QString& t) { button->setText(t); });
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            translateProperty(
                group, "_zaroTitle", table, [&] { return group->title(); },
                [&](const QString& t) { group->setTitle(t); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            translateProperty(
                edit, "_zaroPlaceholder", table, [&] { return edit->placeholderText(); },
                [&](const QString& t) { edit->setPlaceholderText(t); });
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                QWidget* page = tabs->widget(i);
                // The tab's text belongs to the tab widget, but its English form is kept on the
                // page, which gives each tab its own copy and lets it stay with the page when the
                // index changes.
                translateProperty(
                    page, "_zaroTabText", table, [&] { return tabs->tabText(i); },
                    [&](const QString& t) { tabs->setTabText(i, t); });
            }
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            localizeMenu(menu, table);
            // localizeMenu has already gone through the menu's actions, so the loop below is
            // skipped.
            continue;
        }
        // An action shared by several widgets comes up once for each of them; its kept English
        // text makes the repeated lookup give the same result.
        const QList<QAction*> actions = w->actions();
        for (QAction* action : actions)
            localizeAction(action, table);
    }
}

bool loadStringTables(const QLocale& locale, const QStringList& folders)
{
    QStringList searched = folders;
    if (searched.isEmpty()) {
        searched << QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
        const QStringList data =
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const QString& root : data)
            searched << root + QStringLiteral("/zaro/translations");
    }
    auto translator = std::make_unique<QTranslator>();
    bool found = false;
    for (const QString& folder : std::as_const(searched)) {
        // Qt tries the more specific names first: for de_AT "zaro_de_AT.qm" comes before
        // "zaro_de.qm". The first folder with a match ends the search.
        if (translator->load(locale, QStringLiteral("zaro"), QStringLiteral("_"), folder)) {
            found = true;
            break;
        }
    }
    // The old translators go even when nothing was found, so a language without a file falls back
    // to English and not to the language loaded before. They are taken out of the application
    // before clear deletes them.
    for (auto& old : installed())
        QCoreApplication::removeTranslator(old.get());
    installed().clear();
    if (!found) {
        // English is the language of the keys and needs no file, so false is an ordinary result
        // for it and is not logged.
        if (locale.language() != QLocale::English && locale.language() != QLocale::C)
            log(QStringLiteral("loadStringTables: no translations for %1 in %2")
                    .arg(locale.name(), searched.join(QStringLiteral(", "))));
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // Moving the pointer leaves the translator at the address just installed.
    installed().push_back(std::move(translator));
    return true;
}

} // namespace platform
