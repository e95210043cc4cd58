/*
 * Mirrors a folder of script files as a menu and runs the chosen file through the bridge. An
 * update empties the one long-lived QMenu, adds the two fixed entries, then walks the folder
 * recursively; no listing is kept between updates. The constructor fills the menu once, and later
 * updates come from its own aboutToShow signal, the refresh entry or a direct call.
 */
#include "Zaro/scripting/bridge/ScriptsMenu.h"

#include "Zaro/scripting/bridge/ScriptBridge.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>

namespace {
// Folders nested deeper than this are not shown (a link loop ends here).
constexpr int kMaximumDepth = 8;
} // namespace

ScriptsMenu::ScriptsMenu(ScriptBridge& bridge, const QString& folder, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_folder(folder), m_menu(new QMenu)
{
    m_menu->setTitle(platform::localizedStringInTable(nullptr, QStringLiteral("Scripts")));
    openFolder = [](const QString& path) {
        QDir().mkpath(path);
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    connect(m_menu, &QMenu::aboutToShow, this, &ScriptsMenu::update);
    update();
}

ScriptsMenu::~ScriptsMenu()
{
    // The menu was created without a parent, so no QObject tree deletes it.
    delete m_menu;
}

void ScriptsMenu::update()
{
    m_menu->clear();
    QAction* open = m_menu->addAction(
        platform::localizedStringInTable(nullptr, QStringLiteral("Open Scripts Folder")));
    open->setObjectName(QStringLiteral("openScriptsFolder:"));
    connect(open, &QAction::triggered, this, [this] {
        if (openFolder) openFolder(m_folder);
    });
    QAction* refresh = m_menu->addAction(
        platform::localizedStringInTable(nullptr, QStringLiteral("Update Scripts Menu")));
    refresh->setObjectName(QStringLiteral("updateScriptsMenu:"));
    // Queued because update() clears the menu and with it the very action that is still emitting
    // triggered; the rebuild waits for the event loop.
    connect(refresh, &QAction::triggered, this, &ScriptsMenu::update, Qt::QueuedConnection);
    m_menu->addSeparator();
    fill(m_menu, m_folder, 0);
}

void ScriptsMenu::fill(QMenu* menu, const QString& folder, int depth)
{
    // The scripts folder is depth 0 and contents show down to depth 8; a folder found there still
    // gets a submenu, which stays empty and is disabled.
    if (depth > kMaximumDepth) return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable,
                                   QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            QMenu* sub = menu->addMenu(entry.fileName());
            fill(sub, entry.absoluteFilePath(), depth + 1);
            if (sub->isEmpty()) sub->setEnabled(false);
        } else if (entry.suffix().compare(QLatin1String(kExtension), Qt::CaseInsensitive) == 0) {
            // Only the last suffix is dropped: "a.b.js" shows as "a.b".
            QAction* item = menu->addAction(entry.completeBaseName());
            const QString path = entry.absoluteFilePath();
            item->setData(path);
            connect(item, &QAction::triggered, this, [this, path] { m_bridge.runScriptFile(path); });
        }
    }
}
