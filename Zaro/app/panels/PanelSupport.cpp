#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/gui/HelpPages.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

namespace panels {

QString localized(const char* table, const QString& text)
{
    return platform::localizedString(table, text);
}

bool restoreFrame(QWidget* window, const QString& name)
{
    if (!window || name.isEmpty()) return false;
    const QByteArray saved =
        platform::UserDefaults::standardUserDefaults().dataForKey(platform::geometryKey(name));
    if (saved.isEmpty()) return false;
    if (!window->restoreGeometry(saved)) {
        platform::log(QStringLiteral("The saved frame of %1 is damaged").arg(name));
        return false;
    }
    return true;
}

void saveFrame(const QWidget* window, const QString& name)
{
    if (!window || name.isEmpty()) return;
    platform::UserDefaults::standardUserDefaults().setObject(window->saveGeometry(),
                                                             platform::geometryKey(name));
}

bool hasSavedFrame(const QString& name)
{
    return !name.isEmpty() && !platform::UserDefaults::standardUserDefaults()
                                   .dataForKey(platform::geometryKey(name))
                                   .isEmpty();
}

void showHelpAnchor(const QString& anchor) { ::showHelpAnchor(anchor); }

} // namespace panels
