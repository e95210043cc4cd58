#pragma once
// MenuCommandPlugins: the commands of menu-command plug-ins, for the
// application delegate. Places each command plug-in into its host menu (the
// low byte of preferredMenu), finds the plug-in behind a menu or toolbar
// item, validates such items and runs the command on the selected records.
// Every item it makes carries the plug-in as represented object, the action
// "executeCommandPlugin:" and this object as its target (it answers the
// action and the items' validation for the delegate).

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include "platform/gui/ActionRouter.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <array>

class KBase2;
class KBase2Plugins;
class KRecord;
class QMenu;

// What the delegate tells about the sender of an action.
class CommandPluginContext {
public:
    virtual ~CommandPluginContext() = default;
    // The records selected in the focused view of the sender's window,
    // reduced to a minimum cover; empty when there is no such view.
    virtual QList<KRecord*> selectedFocusedRecordsForSender(QObject* sender) = 0;
    // The database of the sender's window, else the current one.
    virtual KBase2* getKBaseOfSender(QObject* sender) = 0;
};

// The ten host menus, by the low byte of preferredMenu; null: not there.
struct CommandPluginHostMenus {
    static constexpr int kFile = 1, kEdit = 2, kData = 3, kConvert = 4, kFormat = 5, kTools = 6,
                         kWindow = 7, kDock = 8, kImport = 9, kExport = 10;
    std::array<QPointer<QMenu>, 11> menus{};
    QPointer<QMenu>& operator[](int index) { return menus[size_t(index)]; }
};

class MenuCommandPlugins : public QObject,
                           public platform::UserInterfaceValidations,
                           public platform::ActionResponder {
    Q_OBJECT
public:
    static inline const QString kAction = QStringLiteral("executeCommandPlugin:");
    static inline const QString kLogPanelAction = QStringLiteral("orderFrontLogPanel:");

    // delegate: the target of the log item looked for in the Window menu.
    MenuCommandPlugins(KBase2Plugins& host, CommandPluginContext& context,
                       QObject* delegate = nullptr, QObject* parent = nullptr);

    // Puts every command plug-in into its host menu, behind one separator
    // (none in the Dock menu; in the Window menu, right after the log
    // panel's item when there is one).
    void initCommandPlugins(CommandPluginHostMenus& menus);
    // The command plug-ins that make toolbar items (an identifier, a tool
    // tip and a picture), and an item for one of them (objectName: the
    // identifier).
    QList<QObject*> toolbarPlugins() const;
    platform::ActionItem* makeToolbarItem(QObject* plugin, QObject* parent);

    QObject* pluginForSender(QObject* sender) const;
    bool validateCommandPlugin(QObject* sender);
    Q_INVOKABLE void executeCommandPlugin(QObject* sender);

    // As the delegate's validation and responder.
    bool validateUserInterfaceItem(platform::ActionItem* item) override;
    bool respondsToAction(const QString& selector) const override;
    void performAction(const QString& selector, QObject* sender) override;

private:
    platform::ActionItem* makeItem(QObject* plugin, const QString& title, QObject* parent);
    QList<KRecord*> selectionPassingCount(QObject* plugin, QObject* sender, bool* passes);

    KBase2Plugins& m_host;
    CommandPluginContext& m_context;
    QPointer<QObject> m_delegate;
};
