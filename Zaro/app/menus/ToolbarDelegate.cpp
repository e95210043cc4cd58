/*
 * Builds toolbars and their items from a fixed table of item rows, the menu-command plug-ins and
 * the configurations kept in the user defaults. The delegate picks the saved or default
 * identifiers, and a Toolbar filters them, then asks the delegate back for one item per identifier
 * and wraps any custom view in an action that only borrows it. Rebuilding first returns borrowed
 * views to their former parents, so the same search field can be placed again. Item actions come
 * back to the delegate as selectors that open pop-up menus. The customization dialog feeds its
 * result through the same filtering step and saves it.
 */
#include "Zaro/app/menus/ToolbarDelegate.h"

#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/windows/ZaroWindow.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Artwork.h"
#include "platform/gui/Keys.h"
#include "platform/gui/SegmentedControl.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

using platform::ActionItem;

namespace {

// One toolbar's list of item identifiers. The same toolbar name can occur twice, once as its
// default set and once as its allowed set, told apart by isDefault.
struct ListEntry {
    const char* toolbar;
    bool isDefault;
    // An initializer_list only points at its array. Here the array lives as long as the constant
    // table it initializes; an entry filled from a temporary list at run time would be left
    // pointing at dead storage.
    std::initializer_list<const char*> items;
};

const ListEntry kLists[] = {
#include "Zaro/app/menus/ToolbarLists.inc"
};

// The table name is passed as Qt's translation context. Without a matching translation Qt returns
// the source text, so a missing entry shows the given words and not an empty string.
QString tr(const char* text, const char* table = "Toolbar")
{
    return QCoreApplication::translate(table, text);
}

// The class is tested by its meta-object name, so the window's header is not needed here; renaming
// that class would silently break the second test. A null window is decided by the toolbar
// identifier alone.
bool isSearchWindow(QWidget* window, const QString& toolbarIdentifier)
{
    return toolbarIdentifier == QLatin1String("TBSearchWindow") ||
           (window && window->inherits("SearchWindow"));
}

// The tag is independent of the segment's position: in the annotate control the Link segment has
// index 4 but tag 5. An empty image or tool tip means that none is set.
struct Segment {
    const char* image;
    int tag;
    const char* toolTip;
};

// Returns a control without a parent, which the callers here hand to an item as its view. A width
// of 0 leaves the buttons at their natural size.
SegmentedControl* segmentedControl(std::initializer_list<Segment> segments,
                                             const char* toolTipTable, int width, int mode)
{
    auto* control = new SegmentedControl();
    // The count comes first because the loop below addresses the segments by index.
    control->setSegmentCount(int(segments.size()));
    control->setTrackingMode(mode);
    int i = 0;
    for (const Segment& segment : segments) {
        if (*segment.image) control->setCachedImageNamed(QString::fromLatin1(segment.image), i);
        control->setTag(segment.tag, i);
        if (*segment.toolTip)
            control->setToolTip(tr(segment.toolTip, toolTipTable), i);
        if (width > 0)
            if (QToolButton* button = control->buttonForSegment(i))
                button->setFixedWidth(width);
        ++i;
    }
    return control;
}

// A view shown by a toolbar without the toolbar owning it: the item keeps
// its own controls, the window its search field.
class ItemViewAction : public QWidgetAction {
public:
    ItemViewAction(QWidget* view, QWidget* home, QObject* parent)
        : QWidgetAction(parent), m_view(view), m_home(home)
    {
    }
    QWidget* view() const { return m_view; }

protected:
    // Qt calls this when the action is put on a toolbar. It lends out the existing view instead of
    // making a new one, so the action can serve one toolbar at a time.
    QWidget* createWidget(QWidget* parent) override
    {
        // The view's owner may have destroyed it in the meantime, which the guarded pointer
        // reports as null.
        if (!m_view)
            return nullptr;
        m_view->setParent(parent);
        // Changing a widget's parent hides it, so it has to be shown again explicitly.
        m_view->show();
        return m_view;
    }
    // Replaces Qt's default, which would delete the widget. The view is hidden and given back to
    // its former parent, so the window's search field survives the removal of the toolbar item.
    void deleteWidget(QWidget* widget) override
    {
        if (!widget)
            return;
        widget->hide();
        // With no former parent, or one already gone, the view ends up without a parent. Hiding it
        // first keeps it from remaining on screen as a window of its own.
        widget->setParent(m_home);
    }

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_home;
};

ToolbarDelegate* gShared = nullptr;

} // namespace

// --- The delegate ----------------------------------------------------------------------------

ToolbarDelegate::ToolbarDelegate(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    // Sorts the table rows into the two maps by toolbar name. If the table held two rows with the
    // same name and the same isDefault, the later one would replace the earlier.
    for (const ListEntry& entry : kLists) {
        QStringList list;
        for (const char* item : entry.items)
            list.append(QString::fromLatin1(item));
        (entry.isDefault ? m_defaultItems : m_allowedItems).insert(QString::fromLatin1(entry.toolbar), list);
    }
    // Plug-ins that can stand in a toolbar join the browser's and the search
    // window's allowed items, before the four standard items.
    for (const CommandPluginEntry& plugin : MenuServices::shared().plugins()) {
        // An entry that passes this test has an identifier, an image and a tool tip, so the
        // dereference below needs no further check.
        if (!plugin.hasToolbarItem())
            continue;
        for (const char* toolbar : {"TBContentsBrowser", "TBSearchWindow"}) {
            QStringList& list = m_allowedItems[QString::fromLatin1(toolbar)];
            // The position is taken from the current size, which keeps the plug-ins in host order:
            // in a list of 10 the first goes to index 6, and in the list of 11 the next goes to
            // index 7. Lists shorter than four items are clamped to index 0.
            list.insert(std::max<qsizetype>(0, list.size() - 4), *plugin.identifier);
        }
    }
}

ToolbarDelegate::~ToolbarDelegate()
{
    // Clears the shared pointer so that it does not dangle once the application object has deleted
    // its child. Delegates made separately leave it untouched.
    if (gShared == this)
        gShared = nullptr;
}

// Creates the delegate on first use as a child of the application object, which must therefore
// exist by then. The allowed lists take in the plug-ins at that moment, so the plug-in hook has to
// be set before the first call.
ToolbarDelegate& ToolbarDelegate::sharedDelegate()
{
    if (!gShared)
        gShared = new ToolbarDelegate(platform::UserDefaults::standardUserDefaults(), qApp);
    return *gShared;
}

// Computes the names once and keeps them, in table order. The contains test merges a toolbar's
// default and allowed rows into one name.
const QStringList& ToolbarDelegate::toolbarIdentifiers()
{
    static const QStringList identifiers = [] {
        QStringList list;
        for (const ListEntry& entry : kLists) {
            const QString name = QString::fromLatin1(entry.toolbar);
            if (!list.contains(name))
                list.append(name);
        }
        return list;
    }();
    return identifiers;
}

// An unknown toolbar gives an empty list, and so does the allowed variant below.
QStringList ToolbarDelegate::toolbarDefaultItemIdentifiers(const QString& identifier) const
{
    return m_defaultItems.value(identifier);
}

QStringList ToolbarDelegate::toolbarAllowedItemIdentifiers(const QString& identifier) const
{
    return m_allowedItems.value(identifier);
}

// Distinguishes "nothing saved" from "saved as empty": nullopt makes the caller use the default
// items, while an empty list is a valid choice that yields an empty toolbar. Entries that are not
// strings are dropped one by one without rejecting the rest.
std::optional<QStringList> ToolbarDelegate::savedConfiguration(const QString& toolbarIdentifier) const
{
    const QVariant value = m_defaults.objectForKey(toolbarIdentifier);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        platform::log(QStringLiteral("The saved toolbar %1 is not a list; the default items are shown.")
                          .arg(toolbarIdentifier));
        return std::nullopt;
    }
    QStringList items;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QString)
            items.append(item.toString());
    }
    return items;
}

void ToolbarDelegate::saveConfiguration(const QString& toolbarIdentifier, const QStringList& items)
{
    QVariantList list;
    for (const QString& item : items)
        list.append(item);
    m_defaults.setObject(list, toolbarIdentifier);
}

void ToolbarDelegate::removeConfiguration(const QString& toolbarIdentifier)
{
    m_defaults.removeObjectForKey(toolbarIdentifier);
}

// The items are set with saving turned off, so opening a window does not write the default set
// into the user defaults. A toolbar the user has never customized thus keeps following the
// defaults in the table.
Toolbar* ToolbarDelegate::toolbarWithIdentifier(const QString& identifier, QWidget* window)
{
    auto* toolbar = new Toolbar(identifier, *this, window);
    const std::optional<QStringList> saved = savedConfiguration(identifier);
    toolbar->setItemIdentifiers(saved ? *saved : toolbarDefaultItemIdentifiers(identifier), false);
    return toolbar;
}

// Table rows take precedence over plug-ins, so a plug-in whose identifier matches a row is not
// reached. The result is null when neither knows the identifier, and callers must check for that.
ToolbarItem* ToolbarDelegate::itemForItemIdentifier(const QString& identifier, QWidget* window,
                                                    const QString& toolbarIdentifier, QObject* parent)
{
    const int index = rowForIdentifier(identifier);
    if (index < 0)
        return pluginItem(identifier, parent);
    const ToolbarItemRow& r = row(index);
    auto* item = new ToolbarItem(identifier, parent);
    item->setLabel(tr(r.label));
    // Copied before setUpItem runs, so a label changed there does not reach the palette label:
    // backForward shows "Go" on the toolbar but keeps the row's label as its palette label.
    item->setPaletteLabel(item->label());
    if (*r.image)
        item->setImageName(QString::fromLatin1(r.image));
    if (*r.toolTip)
        item->setToolTip(tr(r.toolTip));
    item->setTarget(window);
    // Comes last because it reads the label and tool tip set above and may override them, as it
    // does for moveToTrash.
    setUpItem(item, r, window, toolbarIdentifier);
    return item;
}

// Reads the plug-ins afresh on each call, unlike the allowed lists. If two plug-ins share an
// identifier, the first in host order wins.
ToolbarItem* ToolbarDelegate::pluginItem(const QString& identifier, QObject* parent)
{
    for (const CommandPluginEntry& plugin : MenuServices::shared().plugins()) {
        if (!plugin.hasToolbarItem() || *plugin.identifier != identifier)
            continue;
        auto* item = new ToolbarItem(identifier, parent);
        item->setLabel(plugin.commandDescription);
        item->setPaletteLabel(plugin.paletteLabel ? *plugin.paletteLabel : plugin.commandDescription);
        item->setIcon(*plugin.image);
        item->setToolTip(plugin.toolTip ? *plugin.toolTip : QString(""));
        item->setSelector(QStringLiteral("executeCommandPlugin:"));
        item->setTarget(platform::ActionRouter::shared().applicationDelegate());
        // Tells the application delegate which plug-in to run, since plug-in items share one
        // selector.
        item->setRepresentedObject(plugin.pluginClass);
        return item;
    }
    return nullptr;
}

// Works in three steps whose order matters: selector, tag and target from the row, then exceptions
// for single identifiers, then the view for the row's kind. The later steps read what the earlier
// ones set, such as the target that a single-segment control sends its action to.
void ToolbarDelegate::setUpItem(ToolbarItem* item, const ToolbarItemRow& r, QWidget* window,
                                const QString& toolbarIdentifier)
{
    const QString selector = QString::fromLatin1(r.selector);
    item->setSelector(selector);
    item->setTag(r.tag);
    switch (r.target) {
    case ToolbarItemRow::Window:
        item->setTarget(window);
        break;
    case ToolbarItemRow::FirstResponder:
        // A null target leaves the receiver open until the action is sent, so it is looked up then
        // instead of being fixed here.
        item->setTarget(nullptr);
        break;
    case ToolbarItemRow::ApplicationDelegate:
        item->setTarget(platform::ActionRouter::shared().applicationDelegate());
        break;
    case ToolbarItemRow::Delegate:
        item->setTarget(this);
        break;
    }
    // Makes the menu entry that stands for the item where its view cannot be shown. It copies the
    // item's label and tag at the moment of the call, so both must be final by then.
    auto menuForm = [&](const QString& formSelector, QObject* target) {
        auto* form = new ActionItem(item->label(), formSelector, nullptr, item->tag());
        form->setTarget(target);
        item->setMenuFormRepresentation(form);
        return form;
    };

    const QString identifier = item->itemIdentifier();
    if (identifier == QLatin1String("moveToTrash")) {
        const bool search = isSearchWindow(window, toolbarIdentifier);
        // Overrides the tag taken from the row: 1 in a search window, 0 elsewhere. The tool tip
        // changes along with it.
        item->setTag(search ? 1 : 0);
        item->setToolTip(tr(search ? "Move All Instances To Trash" : "Move To Trash"));
    } else if (identifier == QLatin1String("exportmenu")) {
        menuForm(selector, this);
    } else if (identifier == QLatin1String("highlight")) {
        ActionItem* form = menuForm(QStringLiteral("popUpSubmenu:"), this);
        if (MenuServices::shared().highlightMenu) {
            if (QMenu* menu = MenuServices::shared().highlightMenu()) {
                // The hook hands out a copy, so giving it the item's label as title leaves the
                // delegate's own menu unchanged.
                menu->setTitle(item->label());
                form->setMenu(menu);
            }
        }
    } else if (identifier == QLatin1String("label")) {
        ActionItem* form = menuForm(QStringLiteral("popUpSubmenu:"), this);
        form->setMenu(LabelMenu::labelMenu());
    }

    switch (r.kind) {
    case ToolbarItemRow::Plain:
    case ToolbarItemRow::Inert:
        break;
    case ToolbarItemRow::Segments: {
        SegmentedControl* control = nullptr;
        if (identifier == QLatin1String("backForward")) {
            control = segmentedControl({{"First", 0, ""}, {"Previous", 1, ""}, {"Next", 2, ""}, {"Last", 3, ""}},
                                       "Toolbar", 0, 2);
            item->setLabel(tr("Go"));
        } else {
            // Taken by any other item of this kind, not just one identifier; a new row of kind
            // Segments needs its own branch if it is to show something else.
            control = segmentedControl({{"Button Go Home", 0, "Top Level Group"},
                                        {"Button Go Up", 1, "Enclosing Group"}},
                                       "Toolbar", 0, 2);
            item->setVisibilityPriority(kHighVisibilityPriority);
        }
        // The action goes to the window directly, whatever target the row named for the item.
        control->setAction(selector, window);
        item->setView(control);
        break;
    }
    case ToolbarItemRow::Annotation: {
        SegmentedControl* control = nullptr;
        if (identifier == QLatin1String("markup"))
            control = segmentedControl({{"Button Annotation Highlight", 0, "Highlighting"},
                                        {"Button Annotation Strikethrough", 1, "Strike Through"},
                                        {"Button Annotation Underline", 2, "Underline"}},
                                       "Toolbar", 32, 0);
        else if (identifier == QLatin1String("annotate"))
            control = segmentedControl({{"Button Annotation Oval", 0, "Ellipse"},
                                        {"Button Annotation Rectangle", 1, "Rectangle"},
                                        {"Button Annotation Notes", 2, "Comment"},
                                        {"Button Annotation Text Notes", 3, "Free Text"},
                                        {"Button Annotation Link", 5, "Link"}},
                                       "Toolbar", 32, 0);
        else
            control = segmentedControl({{"Button Annotation Move", -2, "Grab"},
                                        {"Button Annotation Text", -3, "Text"},
                                        {"Button Annotation Select", -1, "Selection"}},
                                       "Toolbar", 32, 0);
        control->setAction(selector, window);
        item->setView(control);
        break;
    }
    case ToolbarItemRow::SingleSegment: {
        SegmentedControl* control = nullptr;
        // The segment is created with an empty image name, which the helper skips, and then gets a
        // themed icon. The print preview icon is the fallback for themes that lack the first one.
        if (identifier == QLatin1String("quicklook")) {
            // The desktop's preview picture stands for the system's Quick Look one.
            control = segmentedControl({{"", 0, ""}}, "Toolbar", 0, 2);
            control->setImage(
                QIcon::fromTheme(QStringLiteral("view-reveal-symbolic"),
                                 QIcon::fromTheme(QStringLiteral("document-print-preview"))),
                0);
        } else {
            const char* image = identifier == QLatin1String("actions") ? "Button Action Popup"
                                                                       : "Button Scripts Popup";
            control = segmentedControl({{image, 0, ""}}, "Toolbar", 0, 2);
        }
        // The segment was built without a tool tip, so the item's own is copied to it; the view
        // covers the item, and its tool tip would otherwise not appear over the button.
        control->setToolTip(item->toolTip(), 0);
        control->setAction(selector, item->target());
        item->setView(control);
        menuForm(selector, item->target());
        break;
    }
    case ToolbarItemRow::SearchField: {
        // The search field belongs to the browser window and is only borrowed. For other windows,
        // or a browser without such a view, the item stays without a view and is added as an
        // ordinary action.
        auto* browser = dynamic_cast<ContentsBrowser*>(window);
        QWidget* view = browser ? browser->toolbarViewForKey(QStringLiteral("search")) : nullptr;
        if (!view)
            break;
        if (auto* field = qobject_cast<QLineEdit*>(view)) {
            // The same field passes through here again at each rebuild, so the test prevents a
            // second magnifier from being added to it.
            if (field->actions().isEmpty())
                field->addAction(platform::iconNamed(QStringLiteral("SearchCap")), QLineEdit::LeadingPosition);
        }
        // Qt passes the context menu request on to the parent widget under this policy, so a right
        // click on the field reaches the toolbar's menu instead of the field's editing menu.
        view->setContextMenuPolicy(Qt::NoContextMenu);
        item->setMinSize(QSize(80, 20));
        item->setMaxSize(QSize(300, 20));
        view->setMinimumSize(item->minSize());
        view->setMaximumSize(item->maxSize());
        item->setView(view);
        item->setVisibilityPriority(kHighVisibilityPriority);
        break;
    }
    case ToolbarItemRow::ViewSwitcher: {
        // The view modes of the browser; mode 4 has no segment.
        SegmentedControl* control =
            segmentedControl({{"Button View Icons", 1, "as Icons"},
                              {"Button View List", 0, "as List"},
                              {"Button View Columns", 2, "as Columns"},
                              {"Button View Horizontal Split", 3, "as Split"},
                              {"Button View Three Panes", 5, "as Three Panes"},
                              {"Button View Tags", 6, "as Tags"}},
                             "MainMenu", 0, 0);
        control->setAction(selector, window);
        item->setView(control);
        item->setVisibilityPriority(kHighVisibilityPriority);
        ActionItem* form = menuForm(QStringLiteral("popUpSubmenu:"), this);
        auto* menu = new QMenu(item->label());
        struct Mode {
            const char* title;
            int tag;
        };
        // The menu offers the first three modes in browser windows alone: a browser gets six
        // entries, another window just Split, 3-Pane and Tags. The tags match those of the
        // segments, so both ways send the same mode numbers.
        QList<Mode> modes;
        if (dynamic_cast<ContentsBrowser*>(window))
            modes = {{"Icons", 1}, {"List", 0}, {"Columns", 2}};
        modes += QList<Mode>{{"Split", 3}, {"3-Pane", 5}, {"Tags", 6}};
        for (const Mode& mode : modes)
            menu->addAction(new ActionItem(tr(mode.title), selector, menu, mode.tag));
        form->setMenu(menu);
        // Setting a menu on an action does not transfer ownership, and this menu has no parent, so
        // its lifetime is tied to that of the form.
        QObject::connect(form, &QObject::destroyed, menu, &QObject::deleteLater);
        break;
    }
    }
}

// --- Pop-ups ------------------------------------------------------------------------------

void ToolbarDelegate::popUp(QMenu* menu, QObject* sender, bool owned)
{
    // Lets callers pass on the result of an empty hook or a missing submenu without checking it.
    if (!menu)
        return;
    QWidget* anchor = qobject_cast<QWidget*>(sender);
    if (auto* action = qobject_cast<QAction*>(sender)) {
        // An action has no position of its own, so the button that shows it on a toolbar serves as
        // the anchor. If there is none, the menu opens at the mouse pointer.
        for (QObject* object : action->associatedObjects()) {
            if (auto* bar = qobject_cast<QToolBar*>(object)) {
                anchor = bar->widgetForAction(action);
                break;
            }
        }
    }
    // The popup call returns at once, so an owned menu can't be deleted after it. Deletion is
    // queued because Qt can announce the hiding before it triggers the chosen action, which must
    // still exist then. Pass false for menus that belong to someone else.
    if (owned)
        QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    m_lastPopUp = menu;
    platform::ActionRouter::shared().validateMenu(menu);
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    menu->popup(at);
}

// Looks for the window in three places: the item's window, the sender widget's window, then the
// main window. If that is no browser, or has no action menu, it beeps and opens nothing.
void ToolbarDelegate::action(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    QWidget* window = item ? item->itemWindow() : nullptr;
    if (!window) {
        if (auto* widget = qobject_cast<QWidget*>(sender))
            window = widget->window();
    }
    if (!window)
        window = platform::ActionRouter::shared().mainWindow();
    auto* browser = dynamic_cast<ContentsBrowser*>(window);
    QMenu* actionMenu = browser ? browser->actionMenu() : nullptr;
    if (!actionMenu) {
        platform::beep();
        return;
    }
    auto* copy = new QMenu();
    // Only the list is copied; the actions stay shared with the browser's menu, which keeps owning
    // them. Entries added to or removed from the copy therefore do not alter the original menu,
    // and deleting the copy does not delete the shared actions.
    copy->addActions(actionMenu->actions());
    prepareContextualMenuWithSelection(copy, browser->selectedRecordsForView(nullptr), true,
                                       browser->kbase());
    popUp(copy, sender, true);
}

void ToolbarDelegate::script(QObject* sender)
{
    QMenu* scripts = MenuServices::shared().scriptsMenu ? MenuServices::shared().scriptsMenu() : nullptr;
    if (!scripts)
        return;
    auto* copy = new QMenu();
    const QList<QAction*> actions = scripts->actions();
    // Leaves out the first three entries of the scripts menu: with five actions, those at index 3
    // and 4 are copied. Changing the head of that menu means changing this number too.
    for (qsizetype i = 3; i < actions.size(); ++i)
        copy->addAction(actions[i]);
    for (QAction* action : copy->actions())
        action->setShortcut(QKeySequence());
    popUp(copy, sender, true);
}

void ToolbarDelegate::exportMenu(QObject* sender)
{
    QMenu* menu = MenuServices::shared().exportMenu ? MenuServices::shared().exportMenu() : nullptr;
    // Not owned: the export submenu belongs to the application delegate and must outlive the
    // pop-up.
    popUp(menu, sender, false);
}

void ToolbarDelegate::highlight(QObject* sender)
{
    QMenu* menu = MenuServices::shared().highlightMenu ? MenuServices::shared().highlightMenu() : nullptr;
    popUp(menu, sender, true);
}

void ToolbarDelegate::label(QObject* sender)
{
    // Passed as owned and thus deleted after it closes, so labelMenu has to return a new menu for
    // each call.
    popUp(LabelMenu::labelMenu(), sender, true);
}

void ToolbarDelegate::popUpSubmenu(QObject* sender)
{
    auto* action = qobject_cast<QAction*>(sender);
    // The submenu belongs to the menu form and is shown again later, hence not owned. A sender
    // that is no action, or has no submenu, does nothing.
    popUp(action ? action->menu() : nullptr, sender, false);
}

// --- The toolbar --------------------------------------------------------------------------

Toolbar::Toolbar(const QString& identifier, ToolbarDelegate& delegate, QWidget* window)
    : QToolBar(window), m_identifier(identifier), m_delegate(delegate), m_window(window)
{
    setObjectName(identifier);
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
}

Toolbar::~Toolbar()
{
    // Must happen here, before the base class deletes the child widgets; a search field still
    // sitting in the toolbar would be deleted with them, although the window owns it.
    clearItems();
}

void Toolbar::clearItems()
{
    // Views go back to their owners first (the window's search field to the
    // window), then the items and the toolbar's own separators and spaces.
    const QList<QAction*> shown = actions();
    for (QAction* action : shown) {
        // Removing the action makes Qt release its widget, which sends a borrowed view home.
        // Separators, spaces and the Customize action have the toolbar as parent and are deleted
        // here; the view holders are children of their items and go with them below.
        removeAction(action);
        if (action->parent() == this)
            delete action;
    }
    qDeleteAll(m_items);
    m_items.clear();
}

ToolbarItem* Toolbar::itemWithIdentifier(const QString& identifier) const
{
    for (ToolbarItem* item : m_items) {
        if (item->itemIdentifier() == identifier)
            return item;
    }
    return nullptr;
}

// Keeps an identifier if it is standard, allowed, in the item table, among the defaults or offered
// by a plug-in, and silently drops the rest. Order and duplicates are preserved. With save set,
// the filtered list is what gets stored, so dropped names then disappear from the user defaults
// too.
void Toolbar::setItemIdentifiers(const QStringList& identifiers, bool save)
{
    const QStringList allowed = m_delegate.toolbarAllowedItemIdentifiers(m_identifier);
    QStringList kept;
    for (const QString& identifier : identifiers) {
        const bool standard = identifier == ToolbarDelegate::kSeparator ||
                              identifier == ToolbarDelegate::kSpace ||
                              identifier == ToolbarDelegate::kFlexibleSpace ||
                              identifier == ToolbarDelegate::kCustomize;
        // Saved configurations may name items of no allowed list.
        if (!standard && !allowed.contains(identifier) &&
            ToolbarDelegate::rowForIdentifier(identifier) < 0 &&
            !m_delegate.toolbarDefaultItemIdentifiers(m_identifier).contains(identifier)) {
            bool plugin = false;
            // Asks the plug-ins directly, because the allowed lists include them for two toolbars
            // only and were filled when the delegate was created.
            for (const CommandPluginEntry& entry : MenuServices::shared().plugins())
                plugin |= entry.hasToolbarItem() && *entry.identifier == identifier;
            if (!plugin)
                continue;
        }
        kept.append(identifier);
    }
    m_identifiers = kept;
    rebuild();
    if (save)
        m_delegate.saveConfiguration(m_identifier, m_identifiers);
}

void Toolbar::resetToDefault()
{
    // The saved entry is removed and the defaults are applied without saving, so the toolbar
    // counts as not customized again.
    m_delegate.removeConfiguration(m_identifier);
    setItemIdentifiers(m_delegate.toolbarDefaultItemIdentifiers(m_identifier), false);
}

void Toolbar::rebuild()
{
    // Has to come before any item is made: it returns the search field to the window, so that the
    // field's parent read below is its real home and not this toolbar.
    clearItems();
    for (const QString& identifier : std::as_const(m_identifiers)) {
        if (identifier == ToolbarDelegate::kSeparator) {
            addSeparator();
        } else if (identifier == ToolbarDelegate::kSpace) {
            auto* space = new QWidget(this);
            space->setFixedWidth(12);
            // Qt wraps the widget in an action owned by the toolbar, and deleting that action in
            // clearItems deletes the space as well.
            addWidget(space);
        } else if (identifier == ToolbarDelegate::kFlexibleSpace) {
            auto* space = new QWidget(this);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(space);
        } else if (identifier == ToolbarDelegate::kCustomize) {
            auto* customize =
                new ActionItem(QCoreApplication::translate("Toolbar", "Customize"),
                               QStringLiteral("runToolbarCustomizationPalette:"), this);
            customize->setTarget(this);
            customize->setIcon(platform::iconNamed(QStringLiteral("Customize")));
            addAction(customize);
        } else {
            // Made without a parent, so m_items is the owner and clearItems deletes it. An
            // identifier that yields no item is skipped on screen but stays in m_identifiers.
            ToolbarItem* item = m_delegate.itemForItemIdentifier(identifier, m_window, m_identifier, nullptr);
            if (!item)
                continue;
            m_items.append(item);
            if (QWidget* view = item->view()) {
                // The view's present parent is remembered as the place to return it to. Controls
                // built for the item have none. The holder is a child of the item and dies with
                // it.
                auto* holder = new ItemViewAction(view, view->parentWidget() ? view->parentWidget() : nullptr, item);
                holder->setText(item->label());
                holder->setToolTip(item->toolTip());
                addAction(holder);
            } else {
                addAction(item);
            }
        }
    }
    platform::ActionRouter::shared().setNeedsToolbarValidation();
}

// Built on first use and kept for the life of the toolbar, which owns it. The first entry is sent
// to the window, the second to this toolbar.
QMenu* Toolbar::contextualMenu()
{
    if (m_contextualMenu) return m_contextualMenu;
    m_contextualMenu = new QMenu(this);
    m_contextualMenu->setObjectName(QStringLiteral("toolbarMenu"));
    // The window answers and titles "toggleToolbarShown:" (Hide Toolbar).
    auto* shown = new ActionItem(QCoreApplication::translate("MainMenu", "Hide Toolbar"),
                                 QStringLiteral("toggleToolbarShown:"), m_contextualMenu);
    shown->setTarget(m_window);
    m_contextualMenu->addAction(shown);
    m_contextualMenu->addSeparator();
    auto* customize =
        new ActionItem(QCoreApplication::translate("Toolbar", "Customize Toolbar..."),
                       QStringLiteral("runToolbarCustomizationPalette:"), m_contextualMenu);
    customize->setTarget(this);
    m_contextualMenu->addAction(customize);
    platform::ActionRouter::shared().attachMenu(m_contextualMenu);
    return m_contextualMenu;
}

void Toolbar::contextMenuEvent(QContextMenuEvent* event)
{
    contextualMenu()->popup(event->globalPos());
    // Stops the event here; a main window further up would otherwise answer it with its own menu
    // of toolbars.
    event->accept();
}

// Opens a window-modal dialog with the allowed items on one side and a working copy of the current
// ones on the other. The toolbar itself changes only when the dialog is accepted; cancelling
// leaves both it and the saved configuration alone.
void Toolbar::runCustomizationPalette(QObject*)
{
    auto* dialog = new QDialog(m_window ? m_window.data() : parentWidget());
    dialog->setObjectName(QStringLiteral("ToolbarCustomization"));
    dialog->setWindowTitle(QCoreApplication::translate("Toolbar", "Customize Toolbar"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);

    auto* available = new QListWidget(dialog);
    available->setObjectName(QStringLiteral("available"));
    auto* current = new QListWidget(dialog);
    current->setObjectName(QStringLiteral("current"));
    for (QListWidget* list : {available, current}) {
        list->setIconSize(QSize(16, 16));
        list->setUniformItemSizes(true);
    }
    // Tries the item table, then the plug-ins, then the standard items, and finally falls back to
    // the identifier itself, so an unknown entry still has a readable line in the list.
    auto labelFor = [this](const QString& identifier) {
        const int index = ToolbarDelegate::rowForIdentifier(identifier);
        if (index >= 0)
            return QCoreApplication::translate("Toolbar", ToolbarDelegate::row(index).label);
        for (const CommandPluginEntry& entry : MenuServices::shared().plugins()) {
            if (entry.identifier && *entry.identifier == identifier)
                return entry.paletteLabel ? *entry.paletteLabel : entry.commandDescription;
        }
        (void)this;
        if (identifier == ToolbarDelegate::kSeparator)
            return QCoreApplication::translate("Toolbar", "Separator");
        if (identifier == ToolbarDelegate::kSpace)
            return QCoreApplication::translate("Toolbar", "Space");
        if (identifier == ToolbarDelegate::kFlexibleSpace)
            return QCoreApplication::translate("Toolbar", "Flexible Space");
        if (identifier == ToolbarDelegate::kCustomize)
            return QCoreApplication::translate("Toolbar", "Customize");
        return identifier;
    };
    auto addEntry = [&](QListWidget* list, const QString& identifier, int row = -1) {
        auto* entry = new QListWidgetItem(labelFor(identifier));
        // The identifier travels with the list entry, since the visible text is translated and
        // can't be mapped back when the result is collected.
        entry->setData(Qt::UserRole, identifier);
        const int index = ToolbarDelegate::rowForIdentifier(identifier);
        if (index >= 0 && *ToolbarDelegate::row(index).image)
            entry->setIcon(platform::iconNamed(QString::fromLatin1(ToolbarDelegate::row(index).image)));
        if (row < 0)
            list->addItem(entry);
        else
            list->insertItem(row, entry);
    };
    for (const QString& identifier : m_delegate.toolbarAllowedItemIdentifiers(m_identifier))
        addEntry(available, identifier);
    for (const QString& identifier : std::as_const(m_identifiers))
        addEntry(current, identifier);

    auto* add = new QPushButton(QCoreApplication::translate("Toolbar", "Add"), dialog);
    add->setObjectName(QStringLiteral("add"));
    auto* remove = new QPushButton(QCoreApplication::translate("Toolbar", "Remove"), dialog);
    remove->setObjectName(QStringLiteral("remove"));
    auto* up = new QPushButton(QCoreApplication::translate("Toolbar", "Move Up"), dialog);
    up->setObjectName(QStringLiteral("up"));
    auto* down = new QPushButton(QCoreApplication::translate("Toolbar", "Move Down"), dialog);
    down->setObjectName(QStringLiteral("down"));
    auto* defaults = new QPushButton(QCoreApplication::translate("Toolbar", "Default Set"), dialog);
    defaults->setObjectName(QStringLiteral("defaults"));

    QObject::connect(add, &QPushButton::clicked, dialog, [=] {
        QListWidgetItem* chosen = available->currentItem();
        if (!chosen)
            return;
        const QString identifier = chosen->data(Qt::UserRole).toString();
        const int row = current->currentRow() >= 0 ? current->currentRow() + 1 : current->count();
        addEntry(current, identifier, row);
        current->setCurrentRow(row);
    });
    // Taking an item out passes its ownership to the caller, hence the delete. With nothing
    // selected the row is -1, the result is null, and deleting null has no effect.
    QObject::connect(remove, &QPushButton::clicked, dialog, [=] { delete current->takeItem(current->currentRow()); });
    QObject::connect(up, &QPushButton::clicked, dialog, [=] {
        const int row = current->currentRow();
        // Covers both the top row and the -1 that stands for no selection.
        if (row <= 0)
            return;
        // The item is taken out before the insertion happens. For A, B, C with C selected, row is
        // 2: taking C leaves A, B, and inserting at 1 gives A, C, B.
        current->insertItem(row - 1, current->takeItem(row));
        current->setCurrentRow(row - 1);
    });
    QObject::connect(down, &QPushButton::clicked, dialog, [=] {
        const int row = current->currentRow();
        if (row < 0 || row + 1 >= current->count())
            return;
        // The target index applies to the shortened list. For A, B, C with B selected, row is 1:
        // taking B leaves A, C, and inserting at 2 gives A, C, B.
        current->insertItem(row + 1, current->takeItem(row));
        current->setCurrentRow(row + 1);
    });
    QObject::connect(defaults, &QPushButton::clicked, dialog, [=, this] {
        current->clear();
        for (const QString& identifier : m_delegate.toolbarDefaultItemIdentifiers(m_identifier))
            addEntry(current, identifier);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<Toolbar> self(this);
    // The dialog deletes itself only after it has closed, so its list can still be read here. The
    // connection is bound to the toolbar and ends if the toolbar is destroyed first.
    QObject::connect(dialog, &QDialog::accepted, this, [=] {
        if (!self)
            return;
        QStringList identifiers;
        for (int i = 0; i < current->count(); ++i)
            identifiers.append(current->item(i)->data(Qt::UserRole).toString());
        // Goes through the usual filter, rebuilds the toolbar at once and stores the result. An
        // emptied list is stored as well and gives an empty toolbar next time.
        self->setItemIdentifiers(identifiers, true);
    });

    auto* middle = new QVBoxLayout();
    for (QPushButton* button : {add, remove, up, down, defaults})
        middle->addWidget(button);
    middle->addStretch();
    auto* lists = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(new QLabel(QCoreApplication::translate("Toolbar", "Available items"), dialog));
    left->addWidget(available);
    auto* right = new QVBoxLayout();
    right->addWidget(new QLabel(QCoreApplication::translate("Toolbar", "Toolbar items"), dialog));
    right->addWidget(current);
    lists->addLayout(left);
    lists->addLayout(middle);
    lists->addLayout(right);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(lists);
    layout->addWidget(buttons);
    dialog->resize(560, 420);
    // Returns immediately, while the dialog stays open. The button handlers run after this method
    // has ended, which is why the dialog and its widgets are on the heap.
    dialog->open();
}
