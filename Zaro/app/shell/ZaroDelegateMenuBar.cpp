// The program's menu bar, one per main window: File, Edit, View, Data,
// Format, Tools, Window, Scripts and Help. Items send their selector along
// the responder chain (the focused view, its window, the delegate) unless
// they name the delegate as their target; titles come from table
// "MainMenu". The About, Preferences and Quit items carry their menu roles.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/browser/ColumnSets.h"
#include "Zaro/record/KRecord.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMenuBar>

using platform::ActionItem;

namespace {

// Builds a window's menu bar from tables of entries. createMenuBar makes a MenuFiller for each top
// menu it fills, and the filler turns each row into a separator or an ActionItem with its
// selector, tag, keys and target. Menus made elsewhere are hung in between, and addCommandMenus
// supplies Data, the menu between View and Format. Items and menus appear in the order of the
// calls, and some steps take the bar's last menu, so they must directly follow its creation. The
// finished bar is handed to the action router at the end.
QString mainMenu(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

// An item's title as Qt shows it: a literal "&" is written "&&".
QString itemTitle(const char* text)
{
    // Done after the translation, so an ampersand in a translated title is covered too: "Verify &
    // Repair" becomes "Verify && Repair". Top menu titles such as "&File" go through mainMenu
    // instead, because there the ampersand marks the access key.
    return mainMenu(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Chain leaves the item without a target of its own; Delegate sets the filler's delegate as its
// target.
enum class To { Chain, Delegate };

// One item of a menu: a null title is a separator.
struct Entry {
    // When this is null, add() reads none of the other fields.
    const char* title = nullptr;
    const char* selector = "";
    // What the number means depends on the selector: 1 is "as Icons" for setBrowserView: but
    // "Actual Size" for setZoom:.
    int tag = 0;
    QKeySequence keys = {};
    To to = To::Chain;
    // An invalid value, the default, is not set on the item.
    QVariant represented = {};
    // The role is always set explicitly. Qt's own default would let macOS choose the application
    // menu's items by the wording of their titles.
    QAction::MenuRole role = QAction::NoRole;
};

// Holds two plain pointers and owns neither object, so a filler can be a short-lived local or
// temporary. Several fillers may write to the same menu, since each call simply appends.
class MenuFiller {
public:
    MenuFiller(QMenu* menu, QObject* delegate) : m_menu(menu), m_delegate(delegate) {}

    // Returns the new item for further setup, or null for a separator. A single braced row comes
    // here; a braced list of rows goes to the overload below.
    ActionItem* add(const Entry& entry)
    {
        if (!entry.title) {
            m_menu->addSeparator();
            return nullptr;
        }
        auto* item = new ActionItem(itemTitle(entry.title), QString::fromLatin1(entry.selector),
                                    m_menu, entry.tag);
        if (!entry.keys.isEmpty()) item->setShortcut(entry.keys);
        if (entry.to == To::Delegate) item->setTarget(m_delegate);
        if (entry.represented.isValid()) item->setRepresentedObject(entry.represented);
        item->setMenuRole(entry.role);
        m_menu->addAction(item);
        return item;
    }
    void add(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            add(entry);
    }
    // Returns the still empty menu, for callers that fill it by other means than a table.
    QMenu* submenu(const char* title)
    {
        QMenu* menu = m_menu->addMenu(itemTitle(title));
        return menu;
    }
    // A submenu filled with entries.
    QMenu* submenu(const char* title, std::initializer_list<Entry> entries)
    {
        QMenu* menu = submenu(title);
        // The delegate is passed on, so that To::Delegate works the same inside submenus.
        MenuFiller(menu, m_delegate).add(entries);
        return menu;
    }
    // A menu made elsewhere (shared by every menu bar) under this title.
    void attach(QMenu* menu, const char* title)
    {
        // A menu that does not exist leaves no trace, not even an empty title.
        if (!menu) return;
        // Qt does not take ownership of a menu added this way, so it outlives this bar. The action
        // returned is the shared menu's own, hence the title set below shows wherever that menu is
        // attached.
        QAction* holder = m_menu->addMenu(menu);
        holder->setText(itemTitle(title));
    }

private:
    QMenu* m_menu;
    QObject* m_delegate;
};

// Its title is null, which add() turns into a separator.
const Entry kSeparator{};

// Takes a combination such as Ctrl+Shift+N as well as a bare key such as F11, and gives the type
// that Entry stores.
QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// The sort orders of record lists, by their modes (the column they sort by).
void fillSortMenu(QMenu* menu, QObject* delegate)
{
    MenuFiller sort(menu, delegate);
    // The tag, not the position, says which order is meant: "by Addition Date" sends 14 although
    // it stands between 4 and 5, and 6 has no item. Rows can change places, but their numbers must
    // stay.
    sort.add({{"by Name", "setSorting:", 0},
              {"by Kind", "setSorting:", 1},
              {"by Size", "setSorting:", 2},
              {"by Creation Date", "setSorting:", 3},
              {"by Modification Date", "setSorting:", 4},
              {"by Addition Date", "setSorting:", 14},
              {"by URL", "setSorting:", 5},
              {"by Word Count", "setSorting:", 8},
              {"by State", "setSorting:", 9},
              {"by Location", "setSorting:", 10},
              {"by Path", "setSorting:", 11},
              {"by Label", "setSorting:", 12},
              {"by Comment", "setSorting:", 13},
              {"by Dimensions", "setSorting:", 15},
              {"by Duration", "setSorting:", 16},
              {"Unsorted", "setSorting:", 7},
              // The last five: the metadata orders go in front of them.
              kSeparator,
              {"Ascending", "setAscending:"},
              {"Descending", "setDescending:"},
              kSeparator,
              {"Ignore Diacritics", "setIgnoresUmlauts:"}});
    // Must run after the table is in place, because the metadata orders are placed relative to its
    // last five entries.
    addMetaDataSorting(menu);
}

// The columns of record lists: the catalogue's, then one per metadata key
// records show; each item carries its column's tag plus one.
void fillColumnsMenu(QMenu* menu)
{
    // Stops at the first tag without a catalogue entry, and at tag 62 at the latest, so the
    // catalogue's items carry tags from 1 to 63.
    for (int tag = 0; ColumnSet::catalogueEntry(tag) && tag < 63; ++tag) {
        // The column with tag 0 becomes item 1, and so on; whoever handles toggleColumn: has to
        // take the one off again for these columns.
        auto* column = new ActionItem(
            ColumnSet::titleForTag(tag).replace(QLatin1Char('&'), QStringLiteral("&&")),
            QStringLiteral("toggleColumn:"), menu, tag + 1);
        menu->addAction(column);
    }
    // This local list hides the keys() helper within the function. The separator is added only
    // when metadata columns follow, so the menu never ends in one.
    const QStringList& keys = KRecord::userInterfaceKeys();
    if (!keys.isEmpty()) menu->addSeparator();
    for (const QString& key : keys) {
        // The tag is what sortingForKey gives, with nothing added here, unlike the catalogue's
        // columns above.
        auto* column =
            new ActionItem(KRecord::displayNameForKey(key), QStringLiteral("toggleColumn:"), menu,
                           int(KRecord::sortingForKey(key)));
        menu->addAction(column);
    }
}

} // namespace

// The bar is a child of the window and goes with it, while the import, export, templates and
// scripts menus are attached without passing to the bar. With a null window the caller would own
// the bar.
QMenuBar* ZaroDelegate::createMenuBar(QWidget* window)
{
    // Comes before this method reads m_importMenu, m_exportMenu and the other members it builds
    // from.
    awakeFromNib();
    auto* bar = new QMenuBar(window);

    // --- File ---------------------------------------------------------------------------------
    MenuFiller file(bar->addMenu(mainMenu("&File")), this);
    // New Window names the delegate, while New Tab is left to the chain, where the window in front
    // can answer it.
    file.add({{"New Window", "newBrowser:", 0, keys(Qt::CTRL | Qt::ALT | Qt::Key_N), To::Delegate},
              {"New Tab", "newTab:", 0, keys(Qt::CTRL | Qt::Key_T)},
              kSeparator});
    // The File table is split around the attached menus because everything is appended: Import has
    // to be attached here to stand above "Index Files...".
    file.attach(m_importMenu, "Import");
    file.add({"Index Files...", "indexFiles:", 0, {}, To::Delegate});
    file.attach(m_exportMenu, "Export");
    file.add({kSeparator,
              // Validation shows Ctrl+Shift+W on Close Window and Ctrl+W on
              // Close Tab while the window has tabs.
              {"Close Window", "performCloseWindow:", 0, keys(Qt::CTRL | Qt::Key_W)},
              {"Close Tab", "performCloseTab:"},
              {"Save", "save:", 0, keys(Qt::CTRL | Qt::Key_S)},
              {"Save All", "saveAll:", 0, keys(Qt::CTRL | Qt::ALT | Qt::Key_S), To::Delegate},
              {"Revert to Saved", "revert:"},
              kSeparator,
              {"Database Properties...", "properties:", 0, {}, To::Delegate},
              kSeparator,
              {"Print...", "myPrint:", 0, keys(Qt::CTRL | Qt::Key_P)},
              kSeparator,
              {"Quit",
               "terminate:",
               0,
               keys(Qt::CTRL | Qt::Key_Q),
               To::Delegate,
               {},
               QAction::QuitRole}});

    // --- Edit ---------------------------------------------------------------------------------
    MenuFiller edit(bar->addMenu(mainMenu("&Edit")), this);
    // None of these rows names a target, so the focused view gets the first chance: Copy in a text
    // field copies its text, not the selected records behind it.
    edit.add({{"Undo", "undo:", 0, keys(Qt::CTRL | Qt::Key_Z)},
              {"Redo", "redo:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
              kSeparator,
              {"Cut", "cut:", 0, keys(Qt::CTRL | Qt::Key_X)},
              {"Copy", "copy:", 0, keys(Qt::CTRL | Qt::Key_C)},
              {"Paste", "paste:", 0, keys(Qt::CTRL | Qt::Key_V)},
              {"Select All", "selectAll:", 0, keys(Qt::CTRL | Qt::Key_A)},
              {"Deselect All", "deselectAll:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
              kSeparator});
    // The text finder's actions keep the platform's tags.
    edit.submenu(
        "Find",
        {{"Find...", "performFindPanelAction:", 1, keys(Qt::CTRL | Qt::Key_F), To::Delegate},
         {"Find Next", "performFindPanelAction:", 2, keys(Qt::CTRL | Qt::Key_G), To::Delegate},
         {"Find Previous", "performFindPanelAction:", 3, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
          To::Delegate},
         {"Use Selection for Find", "performFindPanelAction:", 7, {}, To::Delegate},
         kSeparator,
         {"Next Highlight", "nextHighlight:"},
         {"Previous Highlight", "previousHighlight:"},
         kSeparator,
         {"Search Field", "toolbarSearch:", 0, keys(Qt::CTRL | Qt::ALT | Qt::Key_F)}});
    // The rows are positional, so the empty braces stand in for the represented object to reach
    // the menu role behind it. Leaving them out would put the role in the wrong field.
    edit.add({kSeparator,
              {"Preferences...",
               "orderFrontPreferencesPanel:",
               0,
               keys(Qt::CTRL | Qt::Key_Comma),
               To::Delegate,
               {},
               QAction::PreferencesRole}});

    // --- View ---------------------------------------------------------------------------------
    MenuFiller view(bar->addMenu(mainMenu("&View")), this);
    // The view modes carry their numbers; 4 has no item.
    view.add({{"as Icons", "setBrowserView:", 1, keys(Qt::CTRL | Qt::Key_1)},
              {"as List", "setBrowserView:", 0, keys(Qt::CTRL | Qt::Key_2)},
              {"as Columns", "setBrowserView:", 2, keys(Qt::CTRL | Qt::Key_3)},
              {"as Split", "setBrowserView:", 3, keys(Qt::CTRL | Qt::Key_4)},
              {"as Three Panes", "setBrowserView:", 5, keys(Qt::CTRL | Qt::Key_5)},
              {"as Tags", "setBrowserView:", 6, keys(Qt::CTRL | Qt::Key_6)},
              kSeparator,
              {"Widescreen", "toggleWideScreen:"},
              {"Show Tags", "toggleTagsBar:"},
              {"Show Details", "toggleIconView:"},
              {"Flow View", "toggleFlowView:"},
              {"Sidebar", "toggleSidebar:"},
              kSeparator});
    QMenu* columns = view.submenu("Columns");
    // Each bar gets a columns menu of its own, filled before it can be handed out below. Only a
    // menu made while m_columnsMenu is unset is remembered there.
    fillColumnsMenu(columns);
    // The list views' header menus use it too.
    if (!m_columnsMenu) m_columnsMenu = columns;
    // The submenu is complete when this returns, metadata orders included, so the next items
    // follow below it.
    fillSortMenu(view.submenu("Sort"), this);
    view.add({kSeparator,
              {"Expand", "expand:"},
              {"Collapse", "collapse:"},
              {"Expand All", "expandAll:"},
              {"Collapse All", "collapseAll:"},
              kSeparator});
    // Mind the similar selectors: the item "Back" sends goBackAction:, while back: belongs to
    // "Previous Document". In the same way "Forward" sends goForwardAction: and forward: is "Next
    // Document".
    view.submenu("Go", {{"Top Level Group", "browserHome:", 0, keys(Qt::ALT | Qt::Key_Home)},
                        {"Enclosing Group", "browserUp:", 0, keys(Qt::ALT | Qt::Key_Up)},
                        {"Selected Group", "browserDown:", 0, keys(Qt::ALT | Qt::Key_Down)},
                        kSeparator,
                        {"Back", "goBackAction:", 0, keys(Qt::ALT | Qt::Key_Left)},
                        {"Forward", "goForwardAction:", 0, keys(Qt::ALT | Qt::Key_Right)},
                        kSeparator,
                        {"First Document", "first:"},
                        {"Previous Document", "back:", 0, keys(Qt::CTRL | Qt::Key_BracketLeft)},
                        {"Next Document", "forward:", 0, keys(Qt::CTRL | Qt::Key_BracketRight)},
                        {"Last Document", "last:"},
                        kSeparator,
                        {"Previous Instance", "previousInstance:"},
                        {"Next Instance", "nextInstance:"}});
    // The zoom codes are the items' tags.
    QMenu* zoom =
        view.submenu("Zoom", {{"Actual Size", "setZoom:", 1, keys(Qt::CTRL | Qt::Key_0)},
                              {"All Pixels", "setZoom:", 2},
                              {"Zoom In", "myZoomIn:", 0, keys(Qt::CTRL | Qt::Key_Plus)},
                              {"Zoom Out", "myZoomOut:", 0, keys(Qt::CTRL | Qt::Key_Minus)},
                              {"Zoom To Fit", "setZoom:", 5},
                              {"Zoom To Width", "setZoom:", 6}});
    // Ctrl+= zooms in too: the plus sign needs Shift on most keyboards.
    for (QAction* action : zoom->actions())
        if (auto* item = qobject_cast<ActionItem*>(action);
            item && item->selector() == QLatin1String("myZoomIn:"))
            item->setShortcuts({keys(Qt::CTRL | Qt::Key_Plus), keys(Qt::CTRL | Qt::Key_Equal)});
    view.submenu("PDF", {{"Single Page", "setSinglePages:"},
                         {"Facing Pages", "setFacingPages:"},
                         {"Continuous", "toggleContinuousPage:"},
                         {"Book Mode", "bookMode:"},
                         {"Page Breaks", "togglePageBreaks:"}});
    view.add({{"Preview Page", "toggleView:"},
              {"Show Invisible Characters", "toggleInvisibles:"},
              kSeparator,
              {"Show Toolbar", "toggleToolbarShown:"},
              {"Customize Toolbar...", "runToolbarCustomizationPalette:"},
              kSeparator,
              {"Enter Full Screen", "fullScreen:", 0, keys(Qt::Key_F11)}});

    // --- Data ---------------------------------------------------------------------------------
    addCommandMenus(bar);

    // --- Format -------------------------------------------------------------------------------
    MenuFiller format(bar->addMenu(mainMenu("F&ormat")), this);
    // Font traits as the font menu tags them: 1 italic, 2 bold; 3 and 4
    // make the font bigger and smaller.
    format.submenu("Font", {{"Show Fonts", "orderFrontFontPanel:"},
                            kSeparator,
                            {"Bold", "addFontTrait:", 2, keys(Qt::CTRL | Qt::Key_B)},
                            {"Italic", "addFontTrait:", 1, keys(Qt::CTRL | Qt::Key_I)},
                            {"Underline", "underline:", 0, keys(Qt::CTRL | Qt::Key_U)},
                            kSeparator,
                            {"Bigger", "modifyFont:", 3},
                            {"Smaller", "modifyFont:", 4},
                            kSeparator,
                            {"Superscript", "superscript:"},
                            {"Subscript", "subscript:"},
                            kSeparator,
                            {"Show Colors", "orderFrontColorPanel:"}});
    format.submenu("Text", {{"Align Left", "alignLeft:"},
                            {"Center", "alignCenter:"},
                            {"Justify", "alignJustified:"},
                            {"Align Right", "alignRight:"},
                            kSeparator,
                            {"Show Ruler", "toggleContentRuler:"}});
    // No row of the Format menu or its submenus names the delegate, so these commands start at the
    // focused view and reach the text being edited.
    format.add({kSeparator,
                {"Make Rich Text", "makeRichText:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
                {"Make Plain Text", "makePlainText:"},
                kSeparator,
                {"Highlight Selection", "toggleHighlightOfSelection:"},
                {"Link", "toggleLink:"}});

    // --- Tools --------------------------------------------------------------------------------
    MenuFiller tools(bar->addMenu(mainMenu("&Tools")), this);
    // The upkeep commands name the delegate, so they do not depend on which view has the focus.
    // "Rebuild Database" leads to ZaroDelegate::rebuild, which asks for confirmation when it is
    // given a sender and then verifies the database before rebuilding.
    tools.add({{"Search...", "orderFrontSearchPanel:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                To::Delegate},
               {"See Also", "see:"},
               {"Summarize", "summarize:"},
               kSeparator,
               // Keeping the database sound: check and repair, optimise,
               // rebuild from an export, go back to a backup.
               {"Verify & Repair", "verify:", 0, {}, To::Delegate},
               {"Optimize", "compress:", 0, {}, To::Delegate},
               {"Rebuild Database", "rebuild:", 0, {}, To::Delegate},
               {"Restore Backup...", "restoreBackup:", 0, {}, To::Delegate},
               kSeparator,
               {"Empty Web Cache", "clearCache:", 0, {}, To::Delegate}});

    // --- Window -------------------------------------------------------------------------------
    MenuFiller windows(bar->addMenu(mainMenu("&Window")), this);
    // The panels belong to the whole program and name the delegate; the two tab items go along the
    // chain, so that they act on the tabs of the window in front.
    windows.add({{"Show Info...", "orderFrontInfoPanel:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
                  To::Delegate},
                 {"Show Properties...", "orderFrontDocumentPropertiesPanel:", 0, {}, To::Delegate},
                 {"Show Groups", "orderFrontHierarchyPanel:", 0, {}, To::Delegate},
                 {"History", "orderFrontHistory:", 0, {}, To::Delegate},
                 {"Log", "orderFrontLogPanel:", 0, {}, To::Delegate},
                 kSeparator,
                 {"Next Tab", "nextTab:", 0, keys(Qt::CTRL | Qt::Key_PageDown)},
                 {"Previous Tab", "previousTab:", 0, keys(Qt::CTRL | Qt::Key_PageUp)}});
    // The last menu of the bar is Window only at this point. Moved below the next two sections,
    // this line would pass on Scripts or Help instead.
    installTrayMenu(bar->actions().last()->menu());

    // --- Scripts: the scripts folder's files, shared by every menu bar ------------------------
    if (QMenu* scripts =
            MenuServices::shared().scriptsMenu ? MenuServices::shared().scriptsMenu() : nullptr) {
        // Reached only when the hook is set and returns a menu; otherwise the bar has no Scripts
        // menu. As in attach(), the menu stays with its owner and its own action gets the title,
        // here with the access key left in.
        QAction* holder = bar->addMenu(scripts);
        holder->setText(mainMenu("&Scripts"));
    }

    // --- Help ---------------------------------------------------------------------------------
    MenuFiller help(bar->addMenu(mainMenu("&Help")), this);
    // Wraps a page name for the represented object, so that one selector, showHelp:, serves all
    // help pages: "Log" carries "windows-log.html". Items without a page, such as "Bookmarklets",
    // use a selector of their own.
    auto page = [](const char* anchor) { return QVariant(QString::fromLatin1(anchor)); };
    help.add(
        {{"Zaro Help", "showHelp:", 0, keys(Qt::Key_F1), To::Delegate, page("index.html")},
         kSeparator,
         {"Search Window", "showHelp:", 0, {}, To::Delegate, page("windows-search.html")},
         {"Info Panel", "showHelp:", 0, {}, To::Delegate, page("windows-info.html")},
         {"Database Properties", "showHelp:", 0, {}, To::Delegate, page("windows-properties.html")},
         {"Log", "showHelp:", 0, {}, To::Delegate, page("windows-log.html")},
         {"Verify & Repair", "showHelp:", 0, {}, To::Delegate, page("tools_verify.html")},
         {"Bookmarklets", "bookmarklets:", 0, {}, To::Delegate},
         kSeparator,
         {"About Zaro", "orderFrontAboutPanel:", 0, {}, To::Delegate, {}, QAction::AboutRole}});

    // Menu-command plug-ins join each menu bar.
    if (m_hooks.plugins.placeCommandPlugins) m_hooks.plugins.placeCommandPlugins(bar);
    // Placed after the last built-in menu and the plug-ins' commands, so the router is given a bar
    // that already holds them.
    platform::ActionRouter::shared().attachMenuBar(bar);
    return bar;
}

// Appends to the bar, so the moment of the call decides the place: createMenuBar calls it after
// View and before Format.
void ZaroDelegate::addCommandMenus(QMenuBar* bar)
{
    MenuFiller data(bar->addMenu(mainMenu("&Data")), this);
    // Both rows send openContent:, and only the tag tells them apart: 0 for "Open", 1 for "Open in
    // Tab".
    data.add({{"Open", "openContent:", 0, keys(Qt::CTRL | Qt::Key_O), To::Delegate},
              {"Open in Tab", "openContent:", 1, {}, To::Delegate}});
    // The menu itself is needed for items made without the filler. It has to be fetched before
    // another menu joins the bar. Calls on data and on menu append to the same list, so their
    // order here is the order on screen.
    QMenu* menu = bar->actions().last()->menu();
    // "Open With" and its permanent key.
    auto* openWith = new ActionItem(mainMenu("Open With"), QString(), menu);
    MenuHandler::initOpenExternallyMenuItem(openWith, true);
    menu->addAction(openWith);
    ActionItem* openDefault = MenuHandler::defaultApplicationShortcutItem(menu);
    // Set by hand, because this item does not pass through MenuFiller::add, which would otherwise
    // do it.
    openDefault->setTarget(this);
    menu->addAction(openDefault);
    data.add({{"Launch URL", "launchContent:", 0, {}, To::Delegate},
              {"Reveal", "revealContent:", 0, keys(Qt::CTRL | Qt::ALT | Qt::Key_R), To::Delegate},
              {"Show in File Manager", "showInFinder:", 0, {}, To::Delegate},
              kSeparator,
              {"New Group", "newGroup:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N)}});
    // New records of a kind go through the window first (it ends editing).
    data.submenu("New", {{"Plain Text", "newContent:", 3, keys(Qt::CTRL | Qt::Key_N)},
                         {"Rich Text", "newContent:", 4},
                         {"Bookmark", "newContent:", 14},
                         {"Smart Group...", "newContent:", 2},
                         kSeparator,
                         {"With Clipboard", "newContent:", 100}});
    // The templates menu is shared, so it is only attached here; the call below brings its
    // contents up to date each time a bar is made. Without a templates menu, attach() adds
    // nothing.
    data.attach(templatesMenu(), "New from Template");
    updateTemplatesMenu();
    data.add(kSeparator);

    QMenu* label = data.submenu("Label");
    // Replaces the title from table "MainMenu" that submenu() has just set with the translation
    // from the unnamed context.
    label->setTitle(QCoreApplication::translate("", "Label"));
    // Filled now, so that the items exist before the menu is first opened, and again at each
    // opening, so that they show the labels of that moment.
    createLabelMenu(label);
    // The connection has the menu as its context and ends with it. The targets are set again after
    // each refill, because newly made items do not have the ones set below.
    connect(label, &QMenu::aboutToShow, label, [this, label] {
        createLabelMenu(label);
        for (QAction* action : label->actions())
            if (auto* entry = qobject_cast<ActionItem*>(action)) entry->setTarget(this);
    });
    // The cast passes over separators and other plain actions, which have no target to set.
    for (QAction* action : label->actions())
        if (auto* entry = qobject_cast<ActionItem*>(action)) entry->setTarget(this);
    // Unlike the labels, these items are made once per bar and not refilled on opening, so setting
    // their targets once is enough.
    QMenu* mark = data.submenu("Mark");
    createMarkMenuWithKeyEquivalents(mark, true);
    for (QAction* action : mark->actions())
        if (auto* entry = qobject_cast<ActionItem*>(action)) entry->setTarget(this);
    data.add(kSeparator);

    // The destinations as they are when the menu opens.
    struct Destination {
        const char* title;
        const char* selector;
    };
    // The three menus differ only in title and selector; the selector travels to the items made
    // for the destinations, so choosing a group under "Move To" sends moveTo:.
    for (const Destination& destination :
         {Destination{"Move To", "moveTo:"}, Destination{"Duplicate To", "duplicateTo:"},
          Destination{"Replicate To", "replicateTo:"}}) {
        QMenu* submenu = data.submenu(destination.title);
        // A copy for the handler below: the loop's destination is gone by the time the menu opens.
        const QString selector = QString::fromLatin1(destination.selector);
        connect(submenu, &QMenu::aboutToShow, submenu, [this, submenu, selector] {
            // Without this, each opening would add the whole list of destinations once more.
            submenu->clear();
            // Runs only on opening, so the submenu is empty until then and costs nothing while the
            // bar is built.
            createContainerMenuWithIcons(submenu, true, false, selector, this, nullptr);
        });
    }
    // Merge alone names the delegate here; the other four go along the chain, so a view or window
    // can handle them for its own selection.
    data.add({{"Group", "group:"},
              {"Ungroup", "ungroup:"},
              {"Merge", "mergeContents:", 0, {}, To::Delegate},
              {"Duplicate", "duplicateContent:", 0, keys(Qt::CTRL | Qt::Key_D)},
              {"Replicate", "replicateContent:"}});
    // Conversions by the content type they make; plug-ins add theirs.
    data.submenu("Convert", {{"to Plain Text", "convertToText:", 0, {}, To::Delegate},
                             {"to Rich Text", "convertToText:", 1, {}, To::Delegate},
                             {"to HTML", "convertToText:", 2, {}, To::Delegate}});
    data.submenu("Thumbnails", {{"Create", "createThumbs:", 0, {}, To::Delegate},
                                {"Update", "updateThumbs:", 0, {}, To::Delegate},
                                {"Remove", "removeThumbs:", 0, {}, To::Delegate}});
    data.add({{"Auto Classify", "autoClassify:"}, {"Synchronize", "synchronize:"}, kSeparator});
    QMenu* highlight = data.submenu("Highlight");
    MenuFiller colours(highlight, this);
    // The position is the tag that setHighlightColor: receives: Red sends 0, Yellow 3, Magenta 6.
    // Reordering the names would change the colour numbers, and the loop's limit of 7 has to match
    // their count.
    const char* names[] = {"Red", "Green", "Blue", "Yellow", "Orange", "Purple", "Magenta"};
    for (int tag = 0; tag < 7; ++tag)
        colours.add({names[tag], "setHighlightColor:", tag, {}, To::Delegate});
    // "Move To Trash" has the bare Delete key and no target, so the focused view is asked first.
    // "Empty Trash" goes straight to the delegate and needs Ctrl+Shift as well, which keeps the
    // two apart on the keyboard.
    data.add({kSeparator,
              {"Copy Item Link", "copyItemLink:", 0, {}, To::Delegate},
              {"Copy URL", "copyURL:", 0, {}, To::Delegate},
              kSeparator,
              {"Move To Trash", "moveToTrash:", 0, keys(Qt::Key_Delete)},
              {"Empty Trash", "emptyTrash:", 0, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
               To::Delegate}});
}
