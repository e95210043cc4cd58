/*
 * Links a tab object to the TabViewItem that represents it in a tab view. The label, icon, error
 * and progress live in the item and are forwarded to it; the closed flag is kept here. The links
 * to the view and window are looked up through the item, so they become null once close has
 * detached it.
 */
#include "platform/gui/Tab.h"

#include "platform/gui/TabView.h"
#include "platform/gui/TabWindow.h"

Tab::Tab(TabView* tabView, QObject* parent) : QObject(parent), m_item(new TabViewItem(this, this))
{
    if (tabView) tabView->addTabViewItem(m_item);
}

Tab::~Tab() = default; // the item is a child and goes with the tab

void Tab::close()
{
    // Set first, because removing the item notifies the view's delegate, which may ask isClosed.
    m_closed = true;
    if (TabView* view = m_item->tabView()) view->removeTabViewItem(m_item);
}

bool Tab::isSelected() const
{
    TabView* view = m_item->tabView();
    return view && view->selectedTabViewItem() == m_item;
}

QString Tab::title() const
{
    return m_item->label();
}

void Tab::setTitle(const QString& title)
{
    m_item->setLabel(title);
}

QIcon Tab::icon() const
{
    return m_item->icon();
}

void Tab::setIcon(const QIcon& icon)
{
    m_item->setIcon(icon);
}

QString Tab::error() const
{
    return m_item->error();
}

void Tab::setError(const QString& error)
{
    m_item->setError(error);
}

double Tab::progressValue() const
{
    return m_item->progress();
}

void Tab::setProgressValue(double value)
{
    m_item->setProgress(value);
}

void Tab::resetProgressValue()
{
    m_item->setProgress(1.0);
}

bool Tab::isEmpty() const
{
    return m_item->view() == nullptr;
}

TabView* Tab::tabView() const
{
    return m_item->tabView();
}

TabWindow* Tab::tabViewWindow() const
{
    TabView* view = m_item->tabView();
    return view ? qobject_cast<TabWindow*>(view->window()) : nullptr;
}
