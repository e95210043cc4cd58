#pragma once
// The take-note bundle's principal class and its two commands. The loader
// is one object for the process: it owns the panel controller and the
// system-wide hot key, which it takes from "TakeNote.NoteHotKeyCode" and
// "TakeNote.NoteHotKeyModifiers" and takes again whenever
// ZRNHotKeyDefaultsChangedNotification is posted. The Dock (tray) menu,
// the Tools menu and a toolbar button open the panel too, also where no
// hot key can be had (Wayland).

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class X11HotKey;
class ZRNTakeNoteController;

inline const QString ZRNHotKeyDefaultsChangedNotification =
    QStringLiteral("ZRNHotKeyDefaultsChangedNotification");
inline const QString kNoteHotKeyCodeKey = QStringLiteral("TakeNote.NoteHotKeyCode");
inline const QString kNoteHotKeyModifiersKey = QStringLiteral("TakeNote.NoteHotKeyModifiers");

class ZRNMetaLoader : public QObject, public ZaroPluginClass, public ZaroPlugins {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPlugins_iid)
    Q_INTERFACES(ZaroPluginClass ZaroPlugins)
    // For whoever holds the loader only as an object (the tests).
    Q_PROPERTY(bool hotKeyInstalled READ hotKeyInstalled)
    Q_PROPERTY(QObject* takeNoteWindow READ takeNoteWindow)
public:
    ZRNMetaLoader();
    ~ZRNMetaLoader() override;

    // The process's loader, made on first call; null where the panel cannot
    // be made (no widget application).
    static ZRNMetaLoader* defaultLoader();

    PluginOperations answeredOperations() const override { return PluginOperation::IsAvailable; }
    bool isAvailable() override { return defaultLoader() != nullptr; }
    QList<QObject*> zaroPlugins() override;

    ZRNTakeNoteController* takeNoteController();
    X11HotKey* hotKey() const { return m_hotKey; }
    bool hotKeyInstalled() const;
    // The panel (made with the controller).
    QObject* takeNoteWindow();
    bool eventHandlerIsInstalled() const { return m_eventHandlerIsInstalled; }
    void installNoteHotKey();
    void defaultsChanged();

private:
    ZRNTakeNoteController* m_takeNoteController = nullptr;
    X11HotKey* m_hotKey = nullptr;
    bool m_eventHandlerIsInstalled = false;
    QList<QObject*> m_commands;
};

class ZRNDockMenuPlugin : public QObject, public ZaroMenuCommandPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroMenuCommandPlugin)
public:
    using QObject::QObject;
    bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) override;
    bool supportsMultipleSelection() override { return false; }
    bool requiresSelection() override { return false; }
    quint32 preferredMenu() override { return 8; }
    QString commandDescription() override;
};

class ZRNToolMenuPlugin : public QObject, public ZaroPluginClass, public ZaroMenuCommandPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass ZaroMenuCommandPlugin)
public:
    using QObject::QObject;
    PluginOperations answeredOperations() const override
    {
        return PluginOperation::Identifier | PluginOperation::PaletteLabel |
               PluginOperation::ToolTip | PluginOperation::Image;
    }
    bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) override;
    bool supportsMultipleSelection() override { return false; }
    bool requiresSelection() override { return false; }
    quint32 preferredMenu() override { return 6; }
    QString commandDescription() override;
    QString identifier() override;
    QString paletteLabel() override;
    QString toolTip() override;
    QImage image() override;
};
