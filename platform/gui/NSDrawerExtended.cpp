/*
 * Runs a dock widget as a drawer with a state of its own beside Qt's visibility. open and close
 * pass through the in-between state, emit the will and did signals around the change, and save. A
 * hide from elsewhere, such as the close box, arrives through visibilityChanged and ends in the
 * same state and signals as close. The wanted size lives in a dynamic property, which open applies
 * once the drawer is shown.
 */
#include "platform/gui/NSDrawerExtended.h"

#include "platform/UserDefaults.h"
#include "platform/gui/WindowSettings.h"

#include <QtWidgets/QMainWindow>

NSDrawerExtended::NSDrawerExtended(QMainWindow* parentWindow, Qt::DockWidgetArea edge)
    : QDockWidget(parentWindow), m_edge(edge)
{
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    hide();
    setParentWindow(parentWindow);
    connect(this, &QDockWidget::visibilityChanged, this, &NSDrawerExtended::visibilityChangedByUser);
}

void NSDrawerExtended::setParentWindow(QMainWindow* window)
{
    if (m_window == window) return;
    if (m_window) m_window->removeDockWidget(this);
    m_window = window;
    if (m_window) {
        setParent(m_window);
        m_window->addDockWidget(m_edge, this);
        // A drawer that is not open has to stay hidden after docking, or its visibility would
        // disagree with m_state.
        if (m_state != Open) hide();
    }
}

QSize NSDrawerExtended::contentSize() const
{
    return widget() ? widget()->size() : QSize();
}

void NSDrawerExtended::setContentSize(const QSize& size)
{
    if (!widget() || !size.isValid()) return;
    // Side drawers are sized by width, top and bottom ones by height: 200 x 500 on the right edge
    // asks the window for 200.
    const bool horizontal = m_edge == Qt::LeftDockWidgetArea || m_edge == Qt::RightDockWidgetArea;
    if (m_window && isVisible())
        m_window->resizeDocks({this}, {horizontal ? size.width() : size.height()},
                              horizontal ? Qt::Horizontal : Qt::Vertical);
    widget()->resize(size);
    setProperty("_zaroWantedSize", size);
}

void NSDrawerExtended::open()
{
    if (m_state == Open || !m_window) return;
    // While this is set, visibilityChangedByUser and resizeEvent ignore the events caused by
    // showing and resizing, so they are not taken for the user's doing.
    m_changing = true;
    m_state = Opening;
    emit drawerWillOpen();
    if (m_window->dockWidgetArea(this) == Qt::NoDockWidgetArea) m_window->addDockWidget(m_edge, this);
    show();
    const QSize wanted = property("_zaroWantedSize").toSize();
    // Has to follow show(), since setContentSize asks the window to resize the dock only when it
    // is visible.
    if (wanted.isValid()) setContentSize(wanted);
    m_state = Open;
    m_changing = false;
    save();
    emit drawerDidOpen();
}

void NSDrawerExtended::close()
{
    if (m_state == Closed) return;
    m_changing = true;
    m_state = Closing;
    emit drawerWillClose();
    hide();
    m_state = Closed;
    m_changing = false;
    save();
    emit drawerDidClose();
}

void NSDrawerExtended::toggle()
{
    if (m_state == Open)
        close();
    else
        open();
}

void NSDrawerExtended::addCloseButton()
{
    setFeatures(features() | QDockWidget::DockWidgetClosable);
}

void NSDrawerExtended::visibilityChangedByUser(bool visible)
{
    // The close box or the window hid the drawer.
    if (m_changing || visible || m_state != Open || !m_window || !m_window->isVisible()) return;
    // visibilityChanged(false) also comes when another tabbed dock covers this one; isHidden()
    // tells a real hide from that, so a covered drawer stays open.
    if (isHidden()) {
        m_state = Closing;
        emit drawerWillClose();
        m_state = Closed;
        save();
        emit drawerDidClose();
    }
}

void NSDrawerExtended::setAutosaveName(const QString& name)
{
    m_autosaveName = name;
    if (name.isEmpty()) return;
    const QSizeF size = platform::sizeForKey(name + QStringLiteral("/DrawerSize"));
    if (size.isValid() && !size.isEmpty()) setProperty("_zaroWantedSize", size.toSize());
}

bool NSDrawerExtended::savedOpenState() const
{
    return !m_autosaveName.isEmpty() && platform::UserDefaults::standardUserDefaults().boolForKey(
                                            m_autosaveName + QStringLiteral("/DrawerOpen"));
}

void NSDrawerExtended::save() const
{
    if (m_autosaveName.isEmpty()) return;
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(m_state == Open, m_autosaveName + QStringLiteral("/DrawerOpen"));
    // Size is written only while open, so closing stores the open state as false and leaves the
    // last open size for the next time.
    if (widget() && m_state == Open)
        platform::setSize(QSizeF(widget()->size()), m_autosaveName + QStringLiteral("/DrawerSize"));
}

void NSDrawerExtended::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    if (m_state == Open && !m_changing && widget() && isVisible()) {
        setProperty("_zaroWantedSize", widget()->size());
        save();
    }
}
