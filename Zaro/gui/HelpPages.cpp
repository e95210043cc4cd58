#include "Zaro/gui/HelpPages.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

QString helpPagePath(const QString& anchor)
{
    const QString name = QStringLiteral("Help/") + anchor;
    if (varno::Bundle* bundle = varno::Bundle::mainBundle()) {
        const QString page = bundle->resourcePath() + u'/' + name;
        if (QFileInfo(page).isFile()) return page;
    }
    return QStandardPaths::locate(QStandardPaths::AppDataLocation, name);
}

bool showHelpAnchor(const QString& anchor)
{
    const QString page = helpPagePath(anchor);
    if (page.isEmpty()) {
        platform::log(QStringLiteral("showHelp: Path '%1' does not exist.").arg(anchor));
        platform::beep();
        return false;
    }
    if (platform::Workspace::shared().openURL(QUrl::fromLocalFile(page))) return true;
    platform::beep();
    return false;
}
