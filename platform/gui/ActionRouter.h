#pragma once
// Actions and their validation: the responder chain's stand-in.
//
// Every menu item, toolbar item and segment is an ActionItem: a QAction that
// carries its selector ("nextTab:"), its tag, its represented object, an
// optional explicit target and the place it lives in (main menu, contextual
// menu, toolbar, panel). When it is triggered, the router sends the action
// to the first responder that handles the selector: the explicit target
// alone when there is one; otherwise the focused widget of the item's window
// and its ancestors up to the window, then the window's controller; when the
// item's window is a panel or dialog, then the same for the main window;
// last the application delegate.
//
// A responder is any QObject: it handles "name:" when it has a slot or
// invokable method name(QObject* sender) or name(), or when it implements
// ActionResponder and says so. A responder that implements
// UserInterfaceValidations validates the items it would receive; one that
// does not leaves them enabled; an item nobody handles is disabled.
//
// A selector names the method by its first keyword ("exportFiles:window:"
// is exportFiles(QObject*)). An action sent that finds no target is logged,
// once per selector and window.
//
// Validation runs before a menu shows (attachMenu), before a shortcut fires
// (every shortcut of an ActionItem, checked when its keys are pressed; a
// key without Ctrl, Alt or Meta that types or edits goes to a focused text
// input instead), and
// for toolbars when the focus or the active window changes and whenever
// setNeedsToolbarValidation() is called. While the interface is blocked by a
// progress (isInterfaceBlocked), and while a window-modal sheet is open on
// the window, every item that a responder of that window would receive is
// disabled, except undo and redo, and (for the sheet) the toolbar's own
// items. The application delegate validates its own items.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QAction>

#include <functional>

class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace platform {

// Where an item lives; decides what "the selection" means for a command.
enum class ActionOrigin {
    Unknown, // derived from the menus and toolbars that hold the item
    MainMenu,
    ContextMenu,
    Toolbar,
    Panel,
    View, // a control inside a window (a segment, a button)
};

class ActionItem : public QAction {
    Q_OBJECT
public:
    explicit ActionItem(QObject* parent = nullptr);
    ActionItem(const QString& title, const QString& selector, QObject* parent = nullptr,
               int tag = 0, ActionOrigin origin = ActionOrigin::Unknown);
    ~ActionItem() override;

    // "name:"; empty for an item that sends nothing (a submenu's item).
    QString selector() const { return m_selector; }
    void setSelector(const QString& selector) { m_selector = selector; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    // Null: the responder chain.
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }

    // The origin given, or the one the item's containers show: a toolbar, a
    // menu below a menu bar (main menu), any other menu (contextual).
    ActionOrigin origin() const;
    void setOrigin(ActionOrigin origin) { m_origin = origin; }
    bool isSubmenuItemOfMainMenu() const;

    // The check mark: 1 on, 0 off, -1 mixed (shown as off, with the text
    // kept).
    int state() const { return m_state; }
    void setState(int state);

    // The window the item acts for: its toolbar's or menu bar's window, the
    // view a contextual menu was opened for; null for none (then the active
    // window).
    QWidget* itemWindow() const;

    // The item that is being sent or validated right now (null outside).
    static ActionItem* current();

private:
    QString m_selector;
    int m_tag = 0;
    QVariant m_representedObject;
    QPointer<QObject> m_target;
    ActionOrigin m_origin = ActionOrigin::Unknown;
    int m_state = 0;
};

// Optional on a responder: validation of the items it receives. The defaults
// chain to validateUserInterfaceItem, which enables.
class UserInterfaceValidations {
public:
    virtual ~UserInterfaceValidations() = default;
    virtual bool validateMenuItem(ActionItem* item) { return validateUserInterfaceItem(item); }
    virtual bool validateToolbarItem(ActionItem* item) { return validateUserInterfaceItem(item); }
    virtual bool validateUserInterfaceItem(ActionItem* item)
    {
        (void)item;
        return true;
    }
};

// Optional on a responder: actions decided at run time (forwarding).
class ActionResponder {
public:
    virtual ~ActionResponder() = default;
    virtual bool respondsToAction(const QString& selector) const = 0;
    // Called only for selectors it responds to.
    virtual void performAction(const QString& selector, QObject* sender) = 0;
};

// "undo:" and "redo:"; the toolbar's own "toggleToolbarShown:" and
// "runToolbarCustomizationPalette:".
bool isUndoAction(const QString& selector);
bool isToolbarAction(const QString& selector);

// A window-modal dialog of window is showing.
bool windowHasSheet(const QWidget* window);
QWidget* attachedSheet(const QWidget* window);

class ActionRouter : public QObject {
    Q_OBJECT
public:
    static ActionRouter& shared();

    // The last responder of every chain (not owned).
    void setApplicationDelegate(QObject* delegate);
    QObject* applicationDelegate() const { return m_delegate; }
    // The responder after window in its chain (not owned; null removes it).
    void setWindowController(QWidget* window, QObject* controller);
    QObject* windowController(const QWidget* window) const;

    // The window with the keyboard focus, and the last active document
    // window (not a panel or dialog).
    QWidget* keyWindow() const;
    QWidget* mainWindow() const;

    // The chain for window (null: the key window): its focused widget and
    // the ancestors up to the window, the window's controller, then (for a
    // panel or dialog) the main window's, then the delegate.
    QList<QObject*> responderChain(QWidget* window = nullptr) const;
    // The first responder of the chain that handles selector; the explicit
    // target when one is given and handles it; null for none.
    QObject* targetForAction(const QString& selector, QObject* target = nullptr,
                             QWidget* window = nullptr) const;
    static bool respondsToAction(const QObject* responder, const QString& selector);

    // Sends selector with sender to target or along the chain; false when
    // nobody handles it, which is logged once per selector and window.
    bool sendAction(const QString& selector, QObject* target, QObject* sender,
                    QWidget* window = nullptr);
    // What a triggered item does.
    bool sendAction(ActionItem* item);

    // Validates one item: enables or disables it; answers the decision.
    bool validateItem(ActionItem* item);
    void validateMenu(QMenu* menu);
    void validateToolbar(QToolBar* toolbar);
    void validateToolbars(QWidget* window = nullptr); // null: every window

    // Validates the menu (and its submenus) every time before it shows.
    void attachMenu(QMenu* menu);
    void attachMenuBar(QMenuBar* menuBar);
    // Shows a contextual menu for view at a global position, validated, its
    // items acting for view's chain; asynchronous.
    void popUpContextMenu(QMenu* menu, QWidget* view, const QPoint& globalPos);

    // Toolbars are validated again on the next pass of the event loop.
    void setNeedsToolbarValidation();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After an item's action was sent to target.
    void actionSent(const QString& selector, QObject* target, QObject* sender);

private:
    ActionRouter();
    void watchApplication();
    void registerItem(ActionItem* item);
    void unregisterItem(ActionItem* item);
    void validateShortcut(const QKeyCombination& combination);
    bool gated(ActionItem* item, QObject* target, QWidget* window) const;
    void logMissingTarget(const QString& selector, QObject* target, QWidget* window);
    QWidget* ownerWindowOf(QObject* responder) const;

    QPointer<QObject> m_delegate;
    QHash<const QWidget*, QPointer<QObject>> m_controllers;
    QPointer<QWidget> m_mainWindow;
    QSet<ActionItem*> m_items;
    // The selectors that found no target, by window (null: none).
    QHash<const QWidget*, QSet<QString>> m_missing;
    bool m_toolbarPassQueued = false;
    bool m_watching = false;
    const QEvent* m_lastOverride = nullptr;

    friend class ActionItem;
};

} // namespace platform
