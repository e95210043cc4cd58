/*
 * Shows tab items, each with a page widget of its own, in a QTabWidget. QTabWidget holds the order
 * and the selection, while the items hold what their tabs display; an item's setters end in
 * updateItem, which copies that onto the tab. An item knows its view through m_tabView, and a page
 * leads back to its item through a dynamic property, so inserting and removing must keep both
 * sides in step. Selection, close requests and changes in number are reported to m_delegate; a
 * close request removes nothing by itself.
 */
#include "platform/gui/TabView.h"

#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"

#include <QtCore/QMetaMethod>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionTabWidgetFrame>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <cmath>

namespace {

// A ring filled to the fraction: the tab's progress in place of its icon.
QIcon progressIcon(double fraction, const QColor& color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = color;
    track.setAlphaF(0.25f);
    p.setPen(QPen(track, 4));
    p.drawEllipse(QRectF(4, 4, 24, 24));
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, and a negative span runs clockwise, here from
    // twelve o'clock (90 * 16). 0.25 gives -1440, a quarter turn. The lower limit of 0.03 keeps a
    // short arc visible at zero progress.
    const int span = -int(std::lround(std::clamp(fraction, 0.03, 1.0) * 360 * 16));
    p.drawArc(QRectF(4, 4, 24, 24), 90 * 16, span);
    return QIcon(pixmap);
}

} // namespace

// --- TabViewItem ----------------------------------------------------------------

TabViewItem::TabViewItem(QObject* identifier, QObject* parent)
    : QObject(parent), m_identifier(identifier)
{
    // Has no parent until a tab view takes it in, so the item deletes it in its destructor.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("tabViewItemPage"));
    m_layout = new QStackedLayout(m_page);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

TabViewItem::~TabViewItem()
{
    // Must come before the page is deleted, since the view finds the tab by its page.
    if (m_tabView) m_tabView->removeTabViewItem(this);
    delete m_page; // the view inside goes with it
}

// Swaps the view shown in the page and returns the old one, which the page no longer owns: the
// caller has to keep or delete it. Setting the same view again returns null, so there is nothing
// to take over. A null view leaves the page empty.
QWidget* TabViewItem::setView(QWidget* view)
{
    QWidget* previous = m_view;
    if (view == previous) return nullptr;
    // A view that was given another parent in the meantime is left where it is.
    if (previous && previous->parentWidget() == m_page) {
        m_layout->removeWidget(previous);
        previous->hide();
        previous->setParent(nullptr);
    }
    m_view = view;
    if (view) {
        m_layout->addWidget(view);
        m_layout->setCurrentWidget(view);
        view->show();
    }
    return previous;
}

void TabViewItem::setLabel(const QString& label)
{
    if (m_label == label) return;
    m_label = label;
    changed();
}

void TabViewItem::setIcon(const QIcon& icon)
{
    // QIcon has no equality operator, so there is no early return as in the other setters.
    m_icon = icon;
    changed();
}

void TabViewItem::setToolTip(const QString& toolTip)
{
    if (m_toolTip == toolTip) return;
    m_toolTip = toolTip;
    changed();
}

void TabViewItem::setProgress(double progress)
{
    // NaN would pass through clamp and never equal m_progress, so values that are not finite
    // become the resting 1.0. Others are limited: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    if (p == m_progress) return;
    m_progress = p;
    changed();
}

void TabViewItem::setError(const QString& error)
{
    if (m_error == error) return;
    m_error = error;
    changed();
}

TabView* TabViewItem::tabView() const
{
    return m_tabView;
}

void TabViewItem::display()
{
    if (m_view) m_view->update();
}

void TabViewItem::changed()
{
    if (m_tabView) m_tabView->updateItem(this);
}

// --- TabView ------------------------------------------------------------------------

TabView::TabView(QWidget* parent) : QTabWidget(parent)
{
    setTabsClosable(true);
    setMovable(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    // The index is -1 when the last tab has gone; the delegate is not called then, but the toolbar
    // is still validated.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_delegate && index >= 0)
            if (TabViewItem* item = tabViewItemAtIndex(index))
                m_delegate->tabViewDidSelectTabViewItem(this, item);
        platform::ActionRouter::shared().setNeedsToolbarValidation();
    });
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (TabViewItem* item = tabViewItemAtIndex(index); item && m_delegate)
            m_delegate->tabViewCloseRequested(this, item);
    });
    applyType();
}

TabView::~TabView()
{
    // Items outlive the view only unattached.
    const QList<TabViewItem*> items = tabViewItems();
    for (TabViewItem* item : items) {
        // With the link cleared, the item's destructor will not call into a view that is gone.
        // Unparenting the page keeps QTabWidget from deleting it, as the item still owns it.
        item->m_tabView = nullptr;
        if (item->m_page) item->m_page->setParent(nullptr);
    }
}

QList<TabViewItem*> TabView::tabViewItems() const
{
    QList<TabViewItem*> items;
    for (int i = 0; i < count(); ++i)
        if (TabViewItem* item = tabViewItemAtIndex(i)) items << item;
    return items;
}

TabViewItem* TabView::tabViewItemAtIndex(int index) const
{
    QWidget* page = widget(index);
    // widget returns null for an index out of range, so callers may pass one and get null back.
    return page ? page->property("_zaroTabViewItem").value<TabViewItem*>() : nullptr;
}

int TabView::indexOfTabViewItem(const TabViewItem* item) const
{
    return item && item->m_page ? indexOf(item->m_page) : -1;
}

int TabView::indexOfTabViewItemWithIdentifier(const QObject* identifier) const
{
    for (int i = 0; i < count(); ++i)
        if (TabViewItem* item = tabViewItemAtIndex(i); item && item->identifier() == identifier)
            return i;
    return -1;
}

void TabView::addTabViewItem(TabViewItem* item)
{
    insertTabViewItem(item, count());
}

void TabView::insertTabViewItem(TabViewItem* item, int index)
{
    if (!item || !item->m_page) return;
    if (item->m_tabView) {
        // An item already in this view stays at its place; the call does not move it to index.
        if (item->m_tabView == this) return;
        item->m_tabView->removeTabViewItem(item);
    }
    item->m_tabView = this;
    // Both links must stand before insertTab: the first tab becomes current at once, and the
    // currentChanged handler finds the item through this property.
    item->m_page->setProperty("_zaroTabViewItem", QVariant::fromValue(item));
    // With three tabs, an index of 9 appends at 3 and a negative one inserts at 0.
    const int at = insertTab(std::clamp(index, 0, count()), item->m_page, item->m_label);
    Q_UNUSED(at);
    updateItem(item);
    if (m_delegate) m_delegate->tabViewDidChangeNumberOfTabViewItems(this);
}

void TabView::removeTabViewItem(TabViewItem* item)
{
    // Makes a second removal harmless, as when a closed tab is deleted later and its item's
    // destructor finds no view.
    if (!item || item->m_tabView != this) return;
    const int index = indexOfTabViewItem(item);
    // Cleared before removeTab, which may select another tab and run the delegate; the item
    // already counts as detached by then.
    item->m_tabView = nullptr;
    if (index >= 0) removeTab(index);
    if (item->m_page) {
        item->m_page->hide();
        // removeTab does not delete the page, and without a parent it cannot be deleted along with
        // the view either.
        item->m_page->setParent(nullptr);
    }
    if (m_delegate) m_delegate->tabViewDidChangeNumberOfTabViewItems(this);
}

void TabView::removeTabViewItems()
{
    // Works on a copy of the list, because each removal shifts the indexes of the tabs behind it.
    const QList<TabViewItem*> items = tabViewItems();
    for (TabViewItem* item : items)
        removeTabViewItem(item);
}

TabViewItem* TabView::selectedTabViewItem() const
{
    return currentIndex() >= 0 ? tabViewItemAtIndex(currentIndex()) : nullptr;
}

void TabView::selectTabViewItem(TabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index >= 0) setCurrentIndex(index);
}

QRect TabView::contentRect() const
{
    if (QWidget* page = currentWidget()) return page->geometry();
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
}

void TabView::setTabViewType(int type)
{
    // applyType uses the type as an array index, so a value out of range is logged and the old
    // type stays.
    if (type < TopTabsBezelBorder || type > NoTabsNoBorder) {
        platform::log(QStringLiteral("TabView: no tab-view type %1").arg(type));
        return;
    }
    if (type == m_type) return;
    m_type = type;
    applyType();
}

void TabView::setAppearance(int appearance)
{
    m_appearance = appearance;
    applyType();
}

void TabView::applyType()
{
    const bool tabs = m_type <= RightTabsBezelBorder;
    // Indexed by the type itself, so the order must follow the enumeration: 0 is North, 1 West, 2
    // South, 3 East. Types without tabs lie above these and leave the position as it was.
    static constexpr TabPosition positions[] = {North, West, South, East};
    if (tabs) setTabPosition(positions[m_type]);
    tabBar()->setVisible(tabs);
    // No frame for the borderless type and for the flat look.
    setDocumentMode(m_type == NoTabsNoBorder || m_appearance == 1);
    update();
}

int TabView::makeTabsPerformSelector(const QString& selector)
{
    QString name = selector;
    // Only methods without arguments are looked up, so "reload:" and "reload" both reach
    // "reload()".
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    int reached = 0;
    const QList<TabViewItem*> items = tabViewItems();
    for (TabViewItem* item : items) {
        QObject* tab = item->identifier();
        if (!tab) continue;
        const QMetaObject* meta = tab->metaObject();
        const int index = meta->indexOfMethod((name + QStringLiteral("()")).toLatin1().constData());
        // Tabs without the method are passed over. A signal is skipped too, since invoking it
        // would emit it.
        if (index < 0 || meta->method(index).methodType() == QMetaMethod::Signal) continue;
        // A direct call, so the method has finished on this tab before the next one is asked.
        meta->method(index).invoke(tab, Qt::DirectConnection);
        ++reached;
    }
    return reached;
}

void TabView::drawRect(QPainter& painter, const QRect& dirty)
{
    _drawRect(painter, dirty);
}

void TabView::_drawRect(QPainter& painter, const QRect& dirty)
{
    Q_UNUSED(dirty);
    if (documentMode()) return;
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    // The frame goes around the pane only, not behind the tab bar.
    option.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TabView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}

// Copies the item's state onto its tab. An error takes precedence over progress, and progress over
// the item's own icon: with an error set and progress at 0.4, the tab shows the error icon and the
// error as its tool tip. Otherwise the tip is the item's own, or the full label when that is
// empty, which helps when the tab elides it.
void TabView::updateItem(TabViewItem* item)
{
    const int index = indexOfTabViewItem(item);
    if (index < 0) return;
    setTabText(index, item->m_label);
    QIcon icon = item->m_icon;
    QString tip = item->m_toolTip.isEmpty() ? item->m_label : item->m_toolTip;
    if (!item->m_error.isEmpty()) {
        icon = QIcon::fromTheme(QStringLiteral("dialog-error-symbolic"),
                                style()->standardIcon(QStyle::SP_MessageBoxCritical));
        tip = item->m_error;
    } else if (item->m_progress < 1.0) {
        icon = progressIcon(item->m_progress, palette().color(QPalette::Highlight));
    }
    setTabIcon(index, icon);
    setTabToolTip(index, tip);
}
