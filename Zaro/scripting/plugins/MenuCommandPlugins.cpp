/*
 * Connects plug-in objects to the actions a user triggers. Menu items are built once per plug-in
 * and carry it as represented object, while toolbar items carry only the plug-in's identifier, so
 * pluginForSender has two ways back to the plug-in. Validation and execution both start with that
 * lookup and then apply the same selection rule through selectionPassingCount. Calls into a
 * plug-in run inside a pluginboundary callback, and results leave it through locals preset to the
 * failure value, so a throw reads as "no".
 */
#include "Zaro/scripting/plugins/MenuCommandPlugins.h"

#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/plugins/PluginBoundary.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>


using platform::ActionItem;
using platform::ActionOrigin;

namespace {

// Gives nullptr when the object does not implement the command interface; pluginForSender and
// makeToolbarItem rely on that as their type check.
ZaroMenuCommandPlugin* command(QObject* plugin)
{
    return qobject_cast<ZaroMenuCommandPlugin*>(plugin);
}

// The origin decides how the plug-in is found and which validator is asked. A sender that is no
// ActionItem counts as not from the toolbar.
bool isToolbarItem(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    return item && item->origin() == ActionOrigin::Toolbar;
}

} // namespace

MenuCommandPlugins::MenuCommandPlugins(KBase2Plugins& host, CommandPluginContext& context,
                                       QObject* delegate, QObject* parent)
    : QObject(parent), m_host(host), m_context(context), m_delegate(delegate)
{
}

ActionItem* MenuCommandPlugins::makeItem(QObject* plugin, const QString& title, QObject* parent)
{
    auto* item = new ActionItem(title, kAction, parent);
    // The router reaches performAction and validateUserInterfaceItem through this target, so this
    // object has to outlive the use of its items.
    item->setTarget(this);
    item->setShortcut(QKeySequence());
    item->setRepresentedObject(QVariant::fromValue<QObject*>(plugin));
    return item;
}

// --- Placing ---------------------------------------------------------------------------------

void MenuCommandPlugins::initCommandPlugins(CommandPluginHostMenus& menus)
{
    const QList<QObject*>* plugins = m_host.commandPlugins();
    if (!plugins) return;

    // The log panel's item in the Window menu: Window commands follow it.
    QAction* logItem = nullptr;
    // Without a delegate, the first item with the log panel's selector matches whatever its target
    // is. With one, the target must match too.
    if (QMenu* window = menus[CommandPluginHostMenus::kWindow]) {
        for (QAction* action : window->actions()) {
            auto* item = qobject_cast<ActionItem*>(action);
            if (item && item->selector() == kLogPanelAction &&
                (!m_delegate || item->target() == m_delegate)) {
                logItem = action;
                break;
            }
        }
    }
    // Indexed directly by menu number 1 to 10, so slot 0 stays unused. A flag is cleared only when
    // a plug-in is really placed, so a menu that gets no commands gets no separator either.
    std::array<bool, 11> needsSeparator;
    needsSeparator.fill(true);
    needsSeparator[CommandPluginHostMenus::kDock] = false;
    if (logItem) needsSeparator[CommandPluginHostMenus::kWindow] = false;
    int insertedAfterLog = 0;

    for (QObject* plugin : *plugins) {
        QString description;
        quint32 preferred = 0;
        // Both answers are fetched in one guarded call before anything is inserted, so a plug-in
        // that throws leaves no trace in the menus and the loop goes on.
        if (!pluginboundary::callLogged(QStringLiteral("initCommandPlugins"),
                                        KBase2Plugins::classNameOfPlugin(plugin), [&] {
                                            description = command(plugin)->commandDescription();
                                            preferred = command(plugin)->preferredMenu();
                                        }))
            continue;
        if (description.isEmpty()) continue;
        // Only the low byte picks the host menu: 0x104 gives 4, the Convert menu, while 0x100
        // gives 0 and is skipped by the range check.
        const int which = int(preferred & 0xFF);
        if (which < 1 || which > 10) continue;
        QMenu* menu = menus[which];
        if (!menu) continue;
        const bool afterLog = which == CommandPluginHostMenus::kWindow && logItem;
        int index = int(menu->actions().size());
        // Counting the commands already placed keeps them in plug-in order. With the log item at
        // index 4, the first command goes to 4 + 1 + 0 = 5 and the second to 4 + 1 + 1 = 6;
        // without the count the second would land before the first.
        if (afterLog) index = int(menu->actions().indexOf(logItem)) + 1 + insertedAfterLog;
        auto insertAt = [&](QAction* action) {
            const QList<QAction*> actions = menu->actions();
            // An index at the end of the menu passes nullptr, which makes insertAction append. The
            // action list is read afresh because each insertion changes it.
            menu->insertAction(index < actions.size() ? actions[index] : nullptr, action);
            // Moves past the new action, so that a command inserted after its separator ends up
            // below it.
            ++index;
            if (afterLog) ++insertedAfterLog;
        };
        if (needsSeparator[size_t(which)]) {
            auto* separator = new QAction(menu);
            separator->setSeparator(true);
            insertAt(separator);
            needsSeparator[size_t(which)] = false;
        }
        insertAt(makeItem(plugin, description, menu));
    }
}

QList<QObject*> MenuCommandPlugins::toolbarPlugins() const
{
    QList<QObject*> result;
    const QList<QObject*>* plugins = m_host.commandPlugins();
    if (!plugins) return result;
    // All three operations must be declared, since the test compares the masked flags with the
    // whole set; a plug-in with an identifier and an image but no tool tip is left out.
    const PluginOperations needed =
        PluginOperation::Identifier | PluginOperation::ToolTip | PluginOperation::Image;
    for (QObject* plugin : *plugins) {
        pluginboundary::callLogged(
            QStringLiteral("toolbarPlugins"), KBase2Plugins::classNameOfPlugin(plugin), [&] {
                // The declared flags are tested first, so identifier() is called only on plug-ins
                // that say they implement it. A null identifier also excludes the plug-in, because
                // the item could not be traced back by it.
                if ((answeredOperationsOfPlugin(plugin) & needed) == needed &&
                    !command(plugin)->identifier().isNull())
                    result.append(plugin);
            });
    }
    return result;
}

ActionItem* MenuCommandPlugins::makeToolbarItem(QObject* plugin, QObject* parent)
{
    ZaroMenuCommandPlugin* commandPlugin = command(plugin);
    if (!commandPlugin) return nullptr;
    ActionItem* item = nullptr;
    pluginboundary::callLogged(
        QStringLiteral("makeToolbarItem"), KBase2Plugins::classNameOfPlugin(plugin), [&] {
            const PluginOperations answers = answeredOperationsOfPlugin(plugin);
            // The palette label is optional; the required command description stands in when it is
            // not declared.
            const QString label = answers.testFlag(PluginOperation::PaletteLabel)
                                      ? commandPlugin->paletteLabel()
                                      : commandPlugin->commandDescription();
            // Held by a unique_ptr while the plug-in is still being asked for its texts and image:
            // if one of those calls throws, the half-built item is deleted and the caller gets
            // nullptr.
            auto made = std::make_unique<ActionItem>(label, kAction, parent);
            made->setOrigin(ActionOrigin::Toolbar);
            made->setTarget(this);
            // This name is the item's only link to its plug-in. Changing it later would make
            // pluginForSender fail or find another plug-in.
            made->setObjectName(commandPlugin->identifier());
            if (answers.testFlag(PluginOperation::ToolTip))
                made->setToolTip(commandPlugin->toolTip());
            if (answers.testFlag(PluginOperation::Image))
                made->setIcon(QIcon(QPixmap::fromImage(commandPlugin->image())));
            // Released last, once no further plug-in call can throw.
            item = made.release();
        });
    return item;
}

// --- Finding, validating, running -----------------------------------------------------------

QObject* MenuCommandPlugins::pluginForSender(QObject* sender) const
{
    auto* item = qobject_cast<ActionItem*>(sender);
    if (!item) return nullptr;
    if (isToolbarItem(sender)) {
        const QList<QObject*>* plugins = m_host.commandPlugins();
        if (!plugins) return nullptr;
        const QString identifier = item->objectName();
        // The first plug-in with an equal identifier wins, so duplicates resolve by list order.
        // One that throws leaves same at false and the search moves on to the next.
        for (QObject* plugin : *plugins) {
            bool same = false;
            pluginboundary::callLogged(QStringLiteral("pluginForSender:"),
                                       KBase2Plugins::classNameOfPlugin(plugin), [&] {
                                           if (pluginAnswers(plugin, PluginOperation::Identifier))
                                               same = command(plugin)->identifier().compare(
                                                          identifier, Qt::CaseSensitive) == 0;
                                       });
            if (same) return plugin;
        }
        return nullptr;
    }
    QObject* plugin = item->representedObject().value<QObject*>();
    // A represented object of another kind, or none, gives nullptr, which callers treat as nothing
    // to validate or run.
    return command(plugin) ? plugin : nullptr;
}

// Stores in passes whether the number of selected records suits the plug-in: at least one if it
// takes several, otherwise exactly one. Three selected records thus fail for a single-record
// command, and an empty selection fails for both kinds. It has no boundary of its own, so callers
// must invoke it inside one.
QList<KRecord*> MenuCommandPlugins::selectionPassingCount(QObject* plugin, QObject* sender,
                                                          bool* passes)
{
    const QList<KRecord*> records = m_context.selectedFocusedRecordsForSender(sender);
    const qsizetype n = records.size();
    *passes = command(plugin)->supportsMultipleSelection() ? n > 0 : n == 1;
    return records;
}

bool MenuCommandPlugins::validateCommandPlugin(QObject* sender)
{
    QObject* plugin = pluginForSender(sender);
    if (!plugin) return false;
    // Stays false if the plug-in throws, which disables the item.
    bool valid = false;
    pluginboundary::callLogged(
        QStringLiteral("validateCommandPlugin:"), KBase2Plugins::classNameOfPlugin(plugin), [&] {
            ZaroMenuCommandPlugin* commandPlugin = command(plugin);
            const PluginOperations answers = answeredOperationsOfPlugin(plugin);
            const bool menuItem = !isToolbarItem(sender);
            const bool hasValidator =
                answers.testFlag(menuItem ? PluginOperation::ValidateMenuItem
                                          : PluginOperation::ValidateToolbarItem);
            // A plug-in that declares no validator for this kind of item counts as agreeing.
            auto validator = [&](const QStringList& extensions) {
                if (!hasValidator) return true;
                return menuItem ? commandPlugin->validateMenuItem(sender, extensions)
                                : commandPlugin->validateToolbarItem(sender, extensions);
            };
            if (!commandPlugin->requiresSelection()) {
                valid = validator({});
                return;
            }
            bool passes = false;
            const QList<KRecord*> records = selectionPassingCount(plugin, sender, &passes);
            if (!passes) return;
            // One accepted record is enough to enable the item, and the validator is not asked on
            // this path. With two PDFs and a text selected, a plug-in that accepts only text is
            // enabled; executeCommandPlugin then hands it just the text.
            if (answers.testFlag(PluginOperation::AcceptsRecordType)) {
                for (KRecord* record : records) {
                    if (commandPlugin->acceptsRecordType(m_host.recordTypeOfRecord(record))) {
                        valid = true;
                        return;
                    }
                }
                return;
            }
            valid = validator(KRecord::extensionsForSelection(records));
        });
    return valid;
}

// Checks the selection again instead of relying on an earlier validation, since the selection may
// have changed or the action may arrive without one.
void MenuCommandPlugins::executeCommandPlugin(QObject* sender)
{
    QObject* plugin = pluginForSender(sender);
    if (!plugin) return;
    ZaroMenuCommandPlugin* commandPlugin = command(plugin);
    KBase2* kbase = m_context.getKBaseOfSender(sender);
    // Exceptions of the command are discarded without a word.
    pluginboundary::callSilently([&] {
        QList<KRecord*> records;
        if (commandPlugin->requiresSelection()) {
            bool passes = false;
            records = selectionPassingCount(plugin, sender, &passes);
            if (!passes) return;
            if (pluginAnswers(plugin, PluginOperation::AcceptsRecordType)) {
                QList<KRecord*> accepted;
                for (KRecord* record : records)
                    if (commandPlugin->acceptsRecordType(m_host.recordTypeOfRecord(record)))
                        accepted.append(record);
                // Records of other types are dropped silently. If none is left the command is not
                // run, rather than being called with an empty list it did not ask for.
                records = accepted;
                if (records.isEmpty()) return;
            }
            // The command must not receive a database that its records do not belong to, so it is
            // withdrawn when containsRecords says no.
            if (kbase && !kbase->containsRecords(records)) kbase = nullptr;
        }
        ZRRecordList list;
        // Records without a proxy are skipped, so the list may be shorter than the selection but
        // holds no null entries.
        for (KRecord* record : records)
            if (ZRRecordPtr proxy = m_host.proxyOfRecord(record))
                list.append(std::move(proxy));
        // The local shared pointer keeps the proxy alive while the plug-in works with the plain
        // pointer.
        const ZRDatabasePtr database = m_host.proxyOfKBase(kbase);
        commandPlugin->performCommandOnRecords(list, database.get());
    });
}

bool MenuCommandPlugins::validateUserInterfaceItem(ActionItem* item)
{
    if (item && item->selector() == kAction) return validateCommandPlugin(item);
    // Items with other actions are not this object's concern and must not be disabled by it.
    return true;
}

bool MenuCommandPlugins::respondsToAction(const QString& selector) const
{
    return selector == kAction;
}

void MenuCommandPlugins::performAction(const QString& selector, QObject* sender)
{
    if (selector == kAction) executeCommandPlugin(sender);
}
