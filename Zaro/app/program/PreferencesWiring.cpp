#include "Zaro/app/program/PreferencesWiring.h"

#include "Zaro/app/preferences/PreferencesWindow.h"
#include "Zaro/app/preferences/SoftwareUpdater.h"
#include "Zaro/app/program/ProgramScripting.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

namespace {

QStringList& paneFolders()
{
    static QStringList folders;
    return folders;
}

prefwindow::PreferencesWindow& preferencesWindow()
{
    // Made when first asked for; it lives as long as the program (its panes
    // come from modules that stay loaded).
    static auto* window = [] {
        auto* w = new prefwindow::PreferencesWindow(ZaroPreferences::standardPreferences());
        if (!paneFolders().isEmpty()) w->setPaneFolders(paneFolders());
        // A pane left open when the program ends is left, so its settings are kept.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, w, [w] { w->close(); });
        return w;
    }();
    return *window;
}

} // namespace

bool orderFrontPreferencesPanel(const QString& name)
{
    prefwindow::PreferencesWindow& window = preferencesWindow();
    window.loadPanes();
    QString identifier;
    if (!name.isEmpty()) {
        for (const QString& id : window.paneIdentifiers())
            if (id == name || window.pane(id)->label().compare(name, Qt::CaseInsensitive) == 0)
                identifier = id;
        if (identifier.isEmpty()) return false;
    }
    return window.orderFront(identifier);
}

void wirePreferences(ZaroDelegate& delegate, const QStringList& folders)
{
    paneFolders() = folders;
    delegate.hooks().orderFrontPreferencesPanel = [] { orderFrontPreferencesPanel(QString()); };

    // The first look for a new version waits until the program has settled.
    static auto* updater =
        new prefwindow::SoftwareUpdater(platform::UserDefaults::standardUserDefaults());
    QTimer::singleShot(30 * 1000, updater, [] { updater->start(); });
}

// --- The scripts' "show the preferences" ------------------------------------------------------

bool ProgramScripting::orderFrontPreferencesPanel(const QString& identifier)
{
    return ::orderFrontPreferencesPanel(identifier);
}
