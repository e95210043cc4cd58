/*
 * Keeps a window's ordered list of Tab objects in step with the items of its TabView, and looks
 * after the window's own keys, full-screen state and saved frame. Tab switches go to the tab view,
 * and selections come back through the delegate methods, where tabForItem maps an item to its Tab.
 * setTabView has to come before addTab, because it does not insert tabs that are already in the
 * list. Moves and resizes pass through frameChanged to a delayed save, which m_restoringFrame
 * holds back while a frame is being put in place.
 */
#include "platform/gui/TabWindow.h"

#include "platform/DelayedPerform.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/Tab.h"
#include "platform/gui/WindowSettings.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QToolBar>

#include <algorithm>
#include <cmath>

using platform::ActionItem;

TabWindow::TabWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // On the application object the filter sees the events of other windows too, so eventFilter
    // has to check which window the receiver belongs to.
    qApp->installEventFilter(this);
}

TabWindow::~TabWindow()
{
    // The scheduled saveFrame call captures this, so it must not outlive the window.
    platform::DelayedPerform::shared().cancelAll(this);
    // Tabs first: their items live in the tab view.
    const QList<Tab*> tabs = m_tabs;
    // Emptied before the tabs are deleted, so that a delegate call arriving meanwhile finds no tab
    // in tabForItem and does nothing.
    m_tabs.clear();
    qDeleteAll(tabs);
}

void TabWindow::setTabView(TabView* tabView)
{
    if (m_tabView == tabView) return;
    if (m_tabView) m_tabView->setDelegate(nullptr);
    m_tabView = tabView;
    if (m_tabView) {
        m_tabView->setDelegate(this);
        updateTabViewBar();
    }
}

void TabWindow::addTab(Tab* tab)
{
    if (!tab || m_tabs.contains(tab)) return;
    tab->setParent(this);
    // In the list before its item enters the tab view: an insertion that selects the item can call
    // back into tabViewDidSelectTabViewItem, which looks the tab up here.
    m_tabs.append(tab);
    if (m_tabView && tab->tabView() != m_tabView) m_tabView->addTabViewItem(tab->tabViewItem());
    if (m_tabView && !m_tabView->selectedTabViewItem())
        m_tabView->selectTabViewItem(tab->tabViewItem());
    updateTabViewBar();
}

// Null also answers an item whose tab has already left the list; the delegate methods then do
// nothing.
Tab* TabWindow::tabForItem(const TabViewItem* item) const
{
    if (!item) return nullptr;
    for (Tab* tab : m_tabs)
        if (tab->tabViewItem() == item) return tab;
    return nullptr;
}

Tab* TabWindow::selectedTab() const
{
    return m_tabView ? tabForItem(m_tabView->selectedTabViewItem()) : nullptr;
}

void TabWindow::selectTab(Tab* tab)
{
    if (!tab || !m_tabView || !m_tabs.contains(tab)) return;
    if (m_tabView->selectedTabViewItem() == tab->tabViewItem()) return;
    m_tabView->selectTabViewItem(tab->tabViewItem());
}

void TabWindow::didSelectTab(Tab* tab)
{
    if (tab) tab->didSelectTab();
    platform::ActionRouter::shared().setNeedsToolbarValidation();
}

bool TabWindow::removeTab(Tab* tab)
{
    if (!tab || !m_tabs.contains(tab) || m_tabs.size() <= 1) return false;
    // Out of the list first, so that selection callbacks during close() no longer resolve to this
    // tab. Deletion waits for the event loop, because the request may come from a control that is
    // still on the call stack.
    m_tabs.removeOne(tab);
    tab->close();
    tab->deleteLater();
    updateTabViewBar();
    return true;
}

void TabWindow::updateTabViewBar()
{
    if (!m_tabView) return;
    const int type = m_tabs.size() > 1 ? TabView::TopTabsBezelBorder : TabView::NoTabsNoBorder;
    if (m_tabView->tabViewType() != type) m_tabView->setTabViewType(type);
}

void TabWindow::nextTab(QObject* sender)
{
    Q_UNUSED(sender);
    if (!m_tabView || m_tabView->count() < 2) return;
    m_tabView->setCurrentIndex((m_tabView->currentIndex() + 1) % m_tabView->count());
}

void TabWindow::previousTab(QObject* sender)
{
    Q_UNUSED(sender);
    if (!m_tabView || m_tabView->count() < 2) return;
    const int n = m_tabView->count();
    // Adding n keeps the left side from going negative, since -1 % 3 is -1 in C++: from index 0 of
    // 3 tabs this gives (0 + 3 - 1) % 3 = 2.
    m_tabView->setCurrentIndex((m_tabView->currentIndex() + n - 1) % n);
}

void TabWindow::toggleToolbarShown(QObject* sender)
{
    Q_UNUSED(sender);
    const QList<QToolBar*> toolbars = findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    if (toolbars.isEmpty()) return;
    // The first toolbar decides for the rest, so toolbars in mixed states end up alike.
    const bool show = !toolbars.first()->isVisible();
    for (QToolBar* toolbar : toolbars)
        toolbar->setVisible(show);
}

bool TabWindow::checkKeyEvent(QKeyEvent* event)
{
    if (!event || !m_tabView) return false;
    const quint32 flags = platform::standardModifierFlags(event);
    const char16_t key = platform::pressedKey(event);
    using namespace platform;
    if ((key == TabCharacter && flags == CommandKeyMask) ||
        (key == PageDownFunctionKey && flags == CommandKeyMask)) {
        // With a single tab the key is not consumed and goes on to the focused view.
        if (!hasTabs()) return false;
        nextTab();
        return true;
    }
    if ((key == BackTabCharacter && flags == (CommandKeyMask | ShiftKeyMask)) ||
        (key == TabCharacter && flags == (CommandKeyMask | ShiftKeyMask)) ||
        (key == PageUpFunctionKey && flags == CommandKeyMask)) {
        if (!hasTabs()) return false;
        previousTab();
        return true;
    }
    if (flags == AlternateKeyMask && key >= '1' && key <= '9') {
        // Alt+1 is index 0. With 4 tabs Alt+5 gives index 4, which is past the end, so the key
        // passes on.
        const int index = key - '1';
        if (!hasTabs() || index >= m_tabView->count()) return false;
        m_tabView->setCurrentIndex(index);
        return true;
    }
    return false;
}

bool TabWindow::validateMenuItem(ActionItem* item)
{
    const QString& selector = item->selector();
    if (selector == QLatin1String("nextTab:") || selector == QLatin1String("previousTab:"))
        return hasTabs();
    if (selector == QLatin1String("toggleToolbarShown:")) {
        const QList<QToolBar*> toolbars = findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
        if (toolbars.isEmpty()) return false;
        item->setText(platform::localizedStringInTable(
            platform::kMainMenuTable, toolbars.first()->isVisible() ? QStringLiteral("Hide Toolbar")
                                                                    : QStringLiteral("Show Toolbar")));
        return true;
    }
    return true;
}

bool TabWindow::validateToolbarItem(ActionItem* item)
{
    return validateMenuItem(item);
}

bool TabWindow::hasSheet() const
{
    return platform::windowHasSheet(this);
}

void TabWindow::closeSheet()
{
    if (auto* sheet = qobject_cast<QDialog*>(platform::attachedSheet(this)))
        sheet->done(QDialog::Rejected);
}

void TabWindow::registerFullScreenObservers()
{
    m_fullScreenObserved = true;
}

void TabWindow::setFullScreen(bool on)
{
    // Without a change of state no event would come to clear m_fullScreenRequested, and a later
    // exit by the window manager would pass for a requested one.
    if (on == isFullScreen()) return;
    m_fullScreenRequested = true;
    if (on)
        showFullScreen();
    else
        showNormal();
}

void TabWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowFullScreen;
        const bool now = isFullScreen();
        // Maximising sends the same event type; comparing the full-screen bit before and after
        // filters that out. The request flag is copied before the signal, because a slot may call
        // setFullScreen and change it.
        if (was != now && m_fullScreenObserved) {
            const bool requested = m_fullScreenRequested;
            emit fullScreenChanged(now);
            if (was && !now && !requested) windowDidLeaveFullScreenOutside();
        }
        m_fullScreenRequested = false;
    }
    QMainWindow::changeEvent(event);
}

void TabWindow::tabViewDidSelectTabViewItem(TabView* tabView, TabViewItem* item)
{
    Q_UNUSED(tabView);
    if (Tab* tab = tabForItem(item)) didSelectTab(tab);
}

void TabWindow::tabViewCloseRequested(TabView* tabView, TabViewItem* item)
{
    Q_UNUSED(tabView);
    if (Tab* tab = tabForItem(item)) removeTab(tab);
}

bool TabWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A key press travels up the parents of its receiver, nothing else in
    // between; offer it once.
    if (event->type() != QEvent::KeyPress) {
        m_lastKeyEvent = nullptr;
    } else {
        auto* key = static_cast<QKeyEvent*>(event);
        // An event's address can be reused for a later key press, so the key and modifiers are
        // compared as well, and other event types reset the pointer.
        const bool seen = event == m_lastKeyEvent && key->key() == m_lastKey &&
                          key->modifiers() == m_lastModifiers;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!seen && widget && widget->window() == this && isActiveWindow()) {
            m_lastKeyEvent = event;
            m_lastKey = key->key();
            m_lastModifiers = key->modifiers();
            if (checkKeyEvent(key)) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Frames -------------------------------------------------------------------------

bool TabWindow::setFrameAutosaveName(const QString& name, const QSizeF& defaultSize)
{
    m_frameAutosaveName = name;
    if (name.isEmpty()) return false;
    const QByteArray saved =
        platform::UserDefaults::standardUserDefaults().dataForKey(platform::geometryKey(name));
    // restoreGeometry, resize and move lead to moveEvent and resizeEvent; the flag keeps
    // frameChanged from scheduling a save of the frame that is just being set.
    m_restoringFrame = true;
    const bool restored = !saved.isEmpty() && restoreGeometry(saved);
    if (!restored) {
        if (!saved.isEmpty())
            platform::log(QStringLiteral("TabWindow: the saved frame of %1 is damaged").arg(name));
        const QSize size(int(std::lround(defaultSize.width())),
                         int(std::lround(defaultSize.height())));
        if (size.width() > 0 && size.height() > 0) resize(size);
        if (QScreen* screen = this->screen()) {
            // On an available area of 1920 by 1040 at the origin, a window of 800 by 600 lands
            // with its top left at 560, 220.
            QRect frame(QPoint(), this->size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    m_restoringFrame = false;
    return restored;
}

bool TabWindow::setFrameAutosaveNameRelative(const QString& name,
                                             const QSizeF& relativeScreenDefaultSize)
{
    QSizeF size(800, 600);
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Fractions outside 0.05 to 1 are pulled in, so 2.0 becomes the full width. 0.5 by 0.5 of
        // a 1920 by 1040 area gives 960 by 520.
        const double w = std::clamp(relativeScreenDefaultSize.width(), 0.05, 1.0);
        const double h = std::clamp(relativeScreenDefaultSize.height(), 0.05, 1.0);
        size = QSizeF(area.width() * w, area.height() * h);
    }
    return setFrameAutosaveName(name, size);
}

void TabWindow::updateFrameAutosaveName(const QString& name)
{
    m_frameAutosaveName = name;
    if (!name.isEmpty()) saveFrameUsingName(name);
}

void TabWindow::saveFrameUsingName(const QString& name) const
{
    if (name.isEmpty()) return;
    platform::UserDefaults::standardUserDefaults().setObject(saveGeometry(),
                                                             platform::geometryKey(name));
}

void TabWindow::saveFrame() const
{
    saveFrameUsingName(m_frameAutosaveName);
}

bool TabWindow::existsSavedFrameWithName(const QString& name)
{
    if (name.isEmpty()) return false;
    return !platform::UserDefaults::standardUserDefaults()
                .dataForKey(platform::geometryKey(name))
                .isEmpty();
}

void TabWindow::removeFrameUsingName(const QString& name)
{
    if (name.isEmpty()) return;
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(platform::geometryKey(name));
}

void TabWindow::frameChanged()
{
    // Full screen is left out so that the saved frame stays the last normal one. An empty autosave
    // name turns the saving off.
    if (m_restoringFrame || m_frameAutosaveName.isEmpty() || !isVisible() || isFullScreen())
        return;
    platform::DelayedPerform::shared().schedule(this, QStringLiteral("saveFrame"), 0.5,
                                                [this] { saveFrame(); });
}

void TabWindow::closeEvent(QCloseEvent* event)
{
    // The pending save is replaced by one made at once, while the window still has its frame.
    platform::DelayedPerform::shared().cancel(this, QStringLiteral("saveFrame"));
    if (!isFullScreen()) saveFrame();
    QMainWindow::closeEvent(event);
}

void TabWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    frameChanged();
}

void TabWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    frameChanged();
}
