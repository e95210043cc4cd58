#include "platform/gui/ActionRouter.h"

#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/gui/ProgressQueries.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace platform {
namespace {

ActionItem* g_current = nullptr;

// Marks the item being sent or validated for the duration of a scope.
class CurrentItemScope {
public:
    explicit CurrentItemScope(ActionItem* item) : m_previous(g_current) { g_current = item; }
    ~CurrentItemScope() { g_current = m_previous; }

private:
    ActionItem* m_previous;
};

// A selector names the method by its first keyword: "exportFiles:window:"
// is exportFiles(QObject* sender).
QByteArray methodName(const QString& selector)
{
    const qsizetype colon = selector.indexOf(QLatin1Char(':'));
    return (colon < 0 ? selector : selector.left(colon)).toLatin1();
}

// Keys that type or edit text: without Ctrl, Alt or Meta they belong to a
// focused text input (a line, a note, an editable web page) before any
// menu item.
bool isTypingKey(const QKeyCombination& pressed)
{
    if (pressed.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = pressed.key();
    if (key < Qt::Key_Escape) return true;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Item views take input methods for typing ahead, not for editing.
bool focusTakesText()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || qobject_cast<QAbstractItemView*>(focus)) return false;
    return focus->testAttribute(Qt::WA_InputMethodEnabled) &&
           focus->inputMethodQuery(Qt::ImEnabled).toBool();
}

int invokableIndex(const QMetaObject* meta, const QByteArray& signature)
{
    const int index = meta->indexOfMethod(signature.constData());
    if (index < 0) return -1;
    return meta->method(index).methodType() == QMetaMethod::Signal ? -1 : index;
}

void collectMenuBars(QMenu* menu, QList<QMenuBar*>& bars, int depth)
{
    if (!menu || depth > 32) return;
    for (QObject* o : menu->menuAction()->associatedObjects()) {
        if (auto* bar = qobject_cast<QMenuBar*>(o)) {
            if (!bars.contains(bar)) bars << bar;
        } else if (auto* m = qobject_cast<QMenu*>(o); m && m != menu) {
            collectMenuBars(m, bars, depth + 1);
        }
    }
}

// The menu bar a menu hangs below, if any. A submenu the bars of several
// windows share (File > Export) hangs below the active window's: only
// there can the user have opened it.
QMenuBar* menuBarOf(QMenu* menu)
{
    QList<QMenuBar*> bars;
    collectMenuBars(menu, bars, 0);
    for (QMenuBar* bar : std::as_const(bars))
        if (bar->window() && bar->window()->isActiveWindow()) return bar;
    return bars.value(0);
}

QMenu* rootMenu(QMenu* menu)
{
    for (int depth = 0; menu && depth < 32; ++depth) {
        QMenu* parentMenu = nullptr;
        for (QObject* o : menu->menuAction()->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) parentMenu = m;
        if (!parentMenu) return menu;
        menu = parentMenu;
    }
    return menu;
}

bool isPanelOrDialog(const QWidget* window)
{
    if (!window) return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Tool || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Drawer ||
           qobject_cast<const QDialog*>(window) != nullptr;
}

QHash<QMenu*, QPointer<QWidget>>& contextViews()
{
    static QHash<QMenu*, QPointer<QWidget>> views;
    return views;
}

// The widget a chain starts from for the item: the view of its contextual
// menu, else the window of its toolbar, menu bar or widget.
QWidget* chainStart(const ActionItem* item)
{
    for (QObject* o : item->associatedObjects()) {
        if (auto* m = qobject_cast<QMenu*>(o)) {
            if (QWidget* view = contextViews().value(rootMenu(m))) return view;
            if (QMenuBar* bar = menuBarOf(m)) return bar->window();
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            return w->window();
        }
    }
    if (auto* w = qobject_cast<QWidget*>(item->parent())) return w->window();
    return nullptr;
}

} // namespace

// --- ActionItem ---------------------------------------------------------------

ActionItem::ActionItem(QObject* parent) : ActionItem(QString(), QString(), parent) {}

ActionItem::ActionItem(const QString& title, const QString& selector, QObject* parent, int tag,
                       ActionOrigin origin)
    : QAction(title, parent), m_selector(selector), m_tag(tag), m_origin(origin)
{
    connect(this, &QAction::triggered, this, [this] { ActionRouter::shared().sendAction(this); });
    ActionRouter::shared().registerItem(this);
}

ActionItem::~ActionItem()
{
    ActionRouter::shared().unregisterItem(this);
    if (g_current == this) g_current = nullptr;
}

ActionOrigin ActionItem::origin() const
{
    if (m_origin != ActionOrigin::Unknown) return m_origin;
    const QList<QObject*> objects = associatedObjects();
    for (QObject* o : objects)
        if (qobject_cast<QToolBar*>(o) || qobject_cast<QToolButton*>(o))
            return ActionOrigin::Toolbar;
    for (QObject* o : objects)
        if (auto* m = qobject_cast<QMenu*>(o))
            return menuBarOf(m) ? ActionOrigin::MainMenu : ActionOrigin::ContextMenu;
    return ActionOrigin::Unknown;
}

bool ActionItem::isSubmenuItemOfMainMenu() const
{
    for (QObject* o : associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o))
            if (menuBarOf(m)) return true;
    return false;
}

void ActionItem::setState(int state)
{
    m_state = state;
    setCheckable(true);
    setChecked(state == 1);
}

QWidget* ActionItem::itemWindow() const
{
    QWidget* start = chainStart(this);
    return start ? start->window() : nullptr;
}

ActionItem* ActionItem::current()
{
    return g_current;
}

// --- Free functions -------------------------------------------------------------

bool isUndoAction(const QString& selector)
{
    return selector == QLatin1String("undo:") || selector == QLatin1String("redo:");
}

bool isToolbarAction(const QString& selector)
{
    return selector == QLatin1String("toggleToolbarShown:") ||
           selector == QLatin1String("runToolbarCustomizationPalette:");
}

QWidget* attachedSheet(const QWidget* window)
{
    if (!window) return nullptr;
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs) {
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal &&
            dialog->parentWidget() && dialog->parentWidget()->window() == window)
            return dialog;
    }
    return nullptr;
}

bool windowHasSheet(const QWidget* window)
{
    return attachedSheet(window) != nullptr;
}

// --- ActionRouter ---------------------------------------------------------------

ActionRouter::ActionRouter() = default;

ActionRouter& ActionRouter::shared()
{
    // Never destroyed: items may unregister while the program ends.
    static ActionRouter* router = new ActionRouter;
    router->watchApplication();
    return *router;
}

void ActionRouter::registerItem(ActionItem* item)
{
    m_items.insert(item);
}

void ActionRouter::watchApplication()
{
    // The router may be made before the application: watch its events once
    // it exists.
    if (m_watching || !qApp) return;
    m_watching = true;
    qApp->installEventFilter(this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this] { setNeedsToolbarValidation(); });
}

void ActionRouter::unregisterItem(ActionItem* item)
{
    m_items.remove(item);
}

void ActionRouter::setApplicationDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

void ActionRouter::setWindowController(QWidget* window, QObject* controller)
{
    if (!window) return;
    if (!controller) {
        m_controllers.remove(window);
        return;
    }
    if (!m_controllers.contains(window))
        connect(window, &QObject::destroyed, this,
                [this, window] { m_controllers.remove(window); });
    m_controllers.insert(window, controller);
}

QObject* ActionRouter::windowController(const QWidget* window) const
{
    return m_controllers.value(window);
}

QWidget* ActionRouter::keyWindow() const
{
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_mainWindow;
}

QWidget* ActionRouter::mainWindow() const
{
    if (m_mainWindow && m_mainWindow->isVisible()) return m_mainWindow;
    QWidget* active = QApplication::activeWindow();
    return active && !isPanelOrDialog(active) ? active : nullptr;
}

namespace {

void appendWindowChain(QList<QObject*>& chain, QWidget* start, const ActionRouter& router)
{
    if (!start) return;
    QWidget* top = start->window();
    for (QWidget* w = start; w; w = w->parentWidget()) {
        if (!chain.contains(w)) chain << w;
        if (w == top) break;
    }
    if (QObject* controller = router.windowController(top))
        if (!chain.contains(controller)) chain << controller;
}

QWidget* firstResponderOf(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    return focus && focus->window() == window ? focus : window;
}

QList<QObject*> chainFrom(QWidget* start, const ActionRouter& router)
{
    QList<QObject*> chain;
    QWidget* window = start ? start->window() : router.keyWindow();
    if (!start && window) start = firstResponderOf(window);
    appendWindowChain(chain, start, router);
    QWidget* main = router.mainWindow();
    if (main && (!window || (isPanelOrDialog(window) && main != window)))
        appendWindowChain(chain, firstResponderOf(main), router);
    if (QObject* delegate = router.applicationDelegate())
        if (!chain.contains(delegate)) chain << delegate;
    return chain;
}

} // namespace

QList<QObject*> ActionRouter::responderChain(QWidget* window) const
{
    if (window) return chainFrom(firstResponderOf(window->window()), *this);
    return chainFrom(nullptr, *this);
}

bool ActionRouter::respondsToAction(const QObject* responder, const QString& selector)
{
    if (!responder || selector.isEmpty()) return false;
    if (auto* dynamic = dynamic_cast<const ActionResponder*>(responder))
        if (dynamic->respondsToAction(selector)) return true;
    const QByteArray name = methodName(selector);
    const QMetaObject* meta = responder->metaObject();
    return invokableIndex(meta, name + "(QObject*)") >= 0 || invokableIndex(meta, name + "()") >= 0;
}

QObject* ActionRouter::targetForAction(const QString& selector, QObject* target,
                                       QWidget* window) const
{
    if (target) return respondsToAction(target, selector) ? target : nullptr;
    const QList<QObject*> chain =
        window ? chainFrom(window->isWindow() ? firstResponderOf(window) : window, *this)
               : chainFrom(nullptr, *this);
    for (QObject* responder : chain)
        if (respondsToAction(responder, selector)) return responder;
    return nullptr;
}

bool ActionRouter::sendAction(const QString& selector, QObject* target, QObject* sender,
                              QWidget* window)
{
    QObject* receiver = targetForAction(selector, target, window);
    if (!receiver) {
        logMissingTarget(selector, target, window);
        return false;
    }
    QPointer<QObject> guard(receiver);
    catchAndLog(selector, QString::fromLatin1(receiver->metaObject()->className()), [&] {
        if (auto* dynamic = dynamic_cast<ActionResponder*>(receiver);
            dynamic && dynamic->respondsToAction(selector)) {
            dynamic->performAction(selector, sender);
            return;
        }
        const QByteArray name = methodName(selector);
        const QMetaObject* meta = receiver->metaObject();
        int index = invokableIndex(meta, name + "(QObject*)");
        if (index >= 0) {
            meta->method(index).invoke(receiver, Qt::DirectConnection, Q_ARG(QObject*, sender));
            return;
        }
        index = invokableIndex(meta, name + "()");
        if (index >= 0) meta->method(index).invoke(receiver, Qt::DirectConnection);
    });
    emit actionSent(selector, guard, sender);
    setNeedsToolbarValidation();
    return true;
}

bool ActionRouter::sendAction(ActionItem* item)
{
    if (!item || item->selector().isEmpty()) return false;
    CurrentItemScope scope(item);
    return sendAction(item->selector(), item->target(), item, chainStart(item));
}

void ActionRouter::logMissingTarget(const QString& selector, QObject* target, QWidget* window)
{
    QWidget* top = window ? window->window() : keyWindow();
    if (!m_missing.contains(top) && top)
        connect(top, &QObject::destroyed, this, [this, top] { m_missing.remove(top); });
    if (!m_missing[top].contains(selector)) {
        m_missing[top].insert(selector);
        const QString where =
            top ? QStringLiteral("%1 \"%2\"")
                      .arg(QString::fromLatin1(top->metaObject()->className()), top->windowTitle())
                : QStringLiteral("no window");
        if (target)
            log(QStringLiteral("%1 is not answered by %2 (in %3).")
                    .arg(selector, QString::fromLatin1(target->metaObject()->className()), where));
        else
            log(QStringLiteral("%1 found no target in %2.").arg(selector, where));
    }
}

QWidget* ActionRouter::ownerWindowOf(QObject* responder) const
{
    if (!responder || responder == m_delegate) return nullptr;
    if (auto* w = qobject_cast<QWidget*>(responder)) return w->window();
    for (auto it = m_controllers.cbegin(); it != m_controllers.cend(); ++it)
        if (it.value() == responder) return const_cast<QWidget*>(it.key());
    return nullptr;
}

bool ActionRouter::gated(ActionItem* item, QObject* target, QWidget* window) const
{
    (void)window;
    QWidget* owner = ownerWindowOf(target);
    if (!owner) return false;
    const QString& selector = item->selector();
    if (isUndoAction(selector)) return false;
    if (isInterfaceBlocked()) return true;
    if (isToolbarAction(selector)) return false;
    return windowHasSheet(owner);
}

bool ActionRouter::validateItem(ActionItem* item)
{
    if (!item) return false;
    if (item->selector().isEmpty()) return item->isEnabled();
    CurrentItemScope scope(item);
    QWidget* start = chainStart(item);
    QObject* target = targetForAction(item->selector(), item->target(), start);
    bool enabled = false;
    if (target && !gated(item, target, start)) {
        enabled = true;
        if (auto* validator = dynamic_cast<UserInterfaceValidations*>(target)) {
            const bool toolbar = item->origin() == ActionOrigin::Toolbar;
            const bool ok =
                catchAndLog(toolbar ? QStringLiteral("validateToolbarItem:")
                                    : QStringLiteral("validateMenuItem:"),
                            QString::fromLatin1(target->metaObject()->className()), [&] {
                                enabled = toolbar ? validator->validateToolbarItem(item)
                                                  : validator->validateMenuItem(item);
                            });
            if (!ok) enabled = false;
        }
    }
    item->setEnabled(enabled);
    return enabled;
}

void ActionRouter::validateMenu(QMenu* menu)
{
    if (!menu) return;
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (auto* item = qobject_cast<ActionItem*>(action)) validateItem(item);
        if (QMenu* submenu = action->menu()) attachMenu(submenu);
    }
}

void ActionRouter::validateToolbar(QToolBar* toolbar)
{
    if (!toolbar) return;
    const QList<QAction*> actions = toolbar->actions();
    for (QAction* action : actions)
        if (auto* item = qobject_cast<ActionItem*>(action)) validateItem(item);
}

void ActionRouter::validateToolbars(QWidget* window)
{
    const QList<QWidget*> windows = window ? QList<QWidget*>{window->window()}
                                           : QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        const QList<QToolBar*> toolbars = w->findChildren<QToolBar*>();
        for (QToolBar* toolbar : toolbars)
            validateToolbar(toolbar);
    }
}

void ActionRouter::attachMenu(QMenu* menu)
{
    if (!menu || menu->property("_zaroRouted").toBool()) return;
    menu->setProperty("_zaroRouted", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        if (QMenu* submenu = action->menu()) attachMenu(submenu);
}

void ActionRouter::attachMenuBar(QMenuBar* menuBar)
{
    if (!menuBar) return;
    const QList<QAction*> actions = menuBar->actions();
    for (QAction* action : actions)
        if (QMenu* menu = action->menu()) attachMenu(menu);
}

void ActionRouter::popUpContextMenu(QMenu* menu, QWidget* view, const QPoint& globalPos)
{
    if (!menu) return;
    if (!contextViews().contains(menu))
        connect(menu, &QObject::destroyed, this, [menu] { contextViews().remove(menu); });
    contextViews().insert(menu, view);
    attachMenu(menu);
    menu->popup(globalPos);
}

void ActionRouter::setNeedsToolbarValidation()
{
    if (m_toolbarPassQueued) return;
    m_toolbarPassQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_toolbarPassQueued = false;
        validateToolbars(nullptr);
    });
}

void ActionRouter::validateShortcut(const QKeyCombination& pressed)
{
    const QKeyCombination plain(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key());
    const bool typing = isTypingKey(plain) && focusTakesText();
    // Validation may create or destroy items; work on a copy.
    const QList<ActionItem*> items(m_items.cbegin(), m_items.cend());
    for (ActionItem* item : items) {
        if (!m_items.contains(item)) continue;
        const QList<QKeySequence> shortcuts = item->shortcuts();
        for (const QKeySequence& shortcut : shortcuts) {
            if (shortcut.count() == 1 && (shortcut[0] == pressed || shortcut[0] == plain)) {
                // The key reaches the text input instead.
                if (typing)
                    item->setEnabled(false);
                else
                    validateItem(item);
                break;
            }
        }
    }
}

bool ActionRouter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The event travels up the receiver's parents with nothing in
        // between; validate once.
        if (event != m_lastOverride) {
            m_lastOverride = event;
            validateShortcut(static_cast<QKeyEvent*>(event)->keyCombination());
        }
        return false;
    }
    case QEvent::WindowActivate:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) {
            if (!isPanelOrDialog(w)) m_mainWindow = w;
            setNeedsToolbarValidation();
        }
        break;
    default:
        break;
    }
    m_lastOverride = nullptr;
    return false;
}

} // namespace platform
