/*
 * Ties the note panel, its hot key and the two commands together. The first loader built registers
 * itself in g_loader; the commands reach the panel through defaultLoader(), which makes a loader
 * if there is none and answers null when it was built without a widget application. The controller
 * is made on first demand and connected to the hot key's signals then. Each posted settings change
 * runs installNoteHotKey() again.
 */
#include "plugins/QuickNote/ZRNMetaLoader.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "plugins/BundleResources.h"
#include "plugins/QuickNote/HUDViews.h"
#include "plugins/QuickNote/X11HotKey.h"
#include "plugins/QuickNote/ZRNTakeNoteController.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

namespace {

ZRNMetaLoader* g_loader = nullptr;

QString localized(const char* text)
{
    return QCoreApplication::translate("QuickNote", text);
}

bool showPanel()
{
    ZRNMetaLoader* loader = ZRNMetaLoader::defaultLoader();
    ZRNTakeNoteController* controller = loader ? loader->takeNoteController() : nullptr;
    if (!controller) return false;
    controller->showTakeNote();
    return true;
}

} // namespace

ZRNMetaLoader::ZRNMetaLoader()
{
    if (!g_loader) g_loader = this;
    // Made before the application check, so zaroPlugins() lists both commands even where the panel
    // cannot open; the loader is their parent and deletes them.
    m_commands = {new ZRNDockMenuPlugin(this), new ZRNToolMenuPlugin(this)};
    // The panel is made of widgets: without a widget application there is
    // nothing to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        platform::log(QStringLiteral("ERROR: Could not install Take Note event handler."));
        return;
    }
    m_hotKey = new X11HotKey(this);
    // Must be set before defaultsChanged() is called, since that and takeNoteController() do
    // nothing while it is false.
    m_eventHandlerIsInstalled = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ZRNHotKeyDefaultsChangedNotification, nullptr,
        [this](const platform::Notification&) { defaultsChanged(); });
    defaultsChanged();
}

ZRNMetaLoader::~ZRNMetaLoader()
{
    // The observer captures this, so it goes first. The controller has no parent and is deleted
    // here; the hot key is a child, left to QObject.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_hotKey) m_hotKey->uninstall();
    delete m_takeNoteController;
    if (g_loader == this) g_loader = nullptr;
}

ZRNMetaLoader* ZRNMetaLoader::defaultLoader()
{
    if (!g_loader) new ZRNMetaLoader; // lives for the process
    return g_loader->m_eventHandlerIsInstalled ? g_loader : nullptr;
}

QList<QObject*> ZRNMetaLoader::zaroPlugins()
{
    return m_commands;
}

ZRNTakeNoteController* ZRNMetaLoader::takeNoteController()
{
    if (!m_eventHandlerIsInstalled) return nullptr;
    // Made and connected once: a second connect would deliver each key press twice. The
    // connections last across installs, because the X11HotKey object stays and only its grab
    // changes.
    if (!m_takeNoteController) {
        m_takeNoteController = new ZRNTakeNoteController;
        connect(m_hotKey, &X11HotKey::pressed, m_takeNoteController,
                &ZRNTakeNoteController::hotKeyPressed);
        connect(m_hotKey, &X11HotKey::released, m_takeNoteController,
                &ZRNTakeNoteController::hotKeyReleased);
    }
    return m_takeNoteController;
}

bool ZRNMetaLoader::hotKeyInstalled() const
{
    return m_hotKey && m_hotKey->isInstalled();
}

QObject* ZRNMetaLoader::takeNoteWindow()
{
    ZRNTakeNoteController* controller = takeNoteController();
    return controller ? static_cast<QObject*>(controller->takeNoteWindow()) : nullptr;
}

void ZRNMetaLoader::defaultsChanged()
{
    if (m_eventHandlerIsInstalled) installNoteHotKey();
}

void ZRNMetaLoader::installNoteHotKey()
{
    if (!m_hotKey) return;
    // Released before the settings are read, so an absent or non-numeric code leaves no hot key.
    m_hotKey->uninstall();
    takeNoteController();
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QVariant code = defaults.objectForKey(kNoteHotKeyCodeKey);
    const QVariant modifiers = defaults.objectForKey(kNoteHotKeyModifiersKey);
    if (!code.isValid() || !modifiers.isValid()) return;
    bool numeric = false;
    const qint64 keyCode = code.toLongLong(&numeric);
    // -1 stands for no key; 0 cannot, as it is the code of A.
    if (!numeric || keyCode == -1) return;
    const int error = m_hotKey->install(int(keyCode), quint32(modifiers.toULongLong()));
    // Negative codes are X11HotKey's own, such as -1 without a display; positive ones come from X,
    // such as 10 when another program holds the combination. A failure here does not stop the
    // commands from opening the panel.
    if (error)
        platform::log(
            QStringLiteral("ERROR: Can't install `Take Note' hot key handler (%1)").arg(error));
}

// --- Commands ------------------------------------------------------------------------------

bool ZRNDockMenuPlugin::performCommandOnRecords(const ZRRecordList&, ZRDatabase*)
{
    return showPanel();
}

QString ZRNDockMenuPlugin::commandDescription()
{
    return localized("Take Note...");
}

bool ZRNToolMenuPlugin::performCommandOnRecords(const ZRRecordList&, ZRDatabase*)
{
    return showPanel();
}

QString ZRNToolMenuPlugin::commandDescription()
{
    return localized("Take Note...");
}

// Left untranslated, unlike the other texts, so it is the same in every language.
QString ZRNToolMenuPlugin::identifier()
{
    return QStringLiteral("ZRNTakeNoteButtonToolbarIdentifier");
}

QString ZRNToolMenuPlugin::paletteLabel()
{
    return localized("Take Note");
}

QString ZRNToolMenuPlugin::toolTip()
{
    return localized("Opens a panel where you can enter a note with a title.");
}

QImage ZRNToolMenuPlugin::image()
{
    return bundleresources::imageNamed(QStringLiteral("TakeNotePrefPane"), &staticMetaObject);
}
