/*
 * Implements a splitter that lets the first pane keep its extent while the last pane absorbs
 * changes. An extent asked for in code goes through applyFirstExtent and stays pending in
 * m_wantedFirst until the view is visible and has room, so showEvent and resizeEvent apply it
 * again. Once nothing is pending, a resize goes to the delegate, or to
 * resizeTwoSubviewsWithOldSize without one. Mouse drags take another path: the custom handle calls
 * moveDivider, which asks the delegate for limits, and releasing the button saves the extent.
 * Double clicks lead to toggleCollapse, which remembers one collapsed pane and its former size.
 */
#include "platform/gui/CollapsableSplitView.h"

#include "platform/Base.h"
#include "platform/UserDefaults.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include "platform/gui/TableView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cmath>

// toggleCollapse checks the answer against the range of panes rather than comparing it with
// kNotFound, so an override must return a valid pane index for anything to collapse.
int CollapsableSplitViewDelegate::splitViewShouldCollapse(CollapsableSplitView* view)
{
    (void)view;
    return int(kNotFound);
}

void CollapsableSplitViewDelegate::splitViewResizeSubviewsWithOldSize(CollapsableSplitView* view,
                                                                      const QSize& old)
{
    view->resizeTwoSubviewsWithOldSize(old, false);
}

// The divider: drags go through the view's constraints; a double click
// collapses; the thin style is one line.
class CollapsableSplitHandle : public QSplitterHandle {
public:
    CollapsableSplitHandle(Qt::Orientation orientation, CollapsableSplitView* parent)
        : QSplitterHandle(orientation, parent), m_view(parent)
    {
    }

protected:
    int pick(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Where inside the handle the button went down; subtracting it during the drag keeps
            // the divider from jumping so that its edge meets the pointer.
            m_offset = pick(event->position().toPoint());
            m_pressed = true;
        }
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton)) return;
        // The position is taken in the splitter's coordinates, because the handle itself moves
        // during the drag and its own coordinates would shift with it.
        const int pos =
            pick(parentWidget()->mapFromGlobal(event->globalPosition().toPoint())) - m_offset;
        // QSplitter numbers a handle like the pane after it, so the handle before pane 1 is
        // divider 0 here. The base class is not called, since its own drag would skip the
        // delegate's constraints.
        m_view->moveDivider(pos, m_view->indexOf(this) - 1);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressed = false;
        if (event->button() == Qt::LeftButton) m_view->saveSize();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) m_view->toggleCollapse();
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (m_view->dividerStyle() != CollapsableSplitView::ThinDivider) {
            QSplitterHandle::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Mid));
    }

private:
    CollapsableSplitView* m_view;
    int m_offset = 0;
    bool m_pressed = false;
};

CollapsableSplitView::CollapsableSplitView(QWidget* parent) : QSplitter(parent)
{
    // Panes resist being dragged shut unless updateCollapsible later allows it for a single pane
    // on the delegate's word.
    setChildrenCollapsible(false);
    setOpaqueResize(true);
    setDividerStyle(ThickDivider);
}

CollapsableSplitView::~CollapsableSplitView() = default;

QSplitterHandle* CollapsableSplitView::createHandle()
{
    return new CollapsableSplitHandle(orientation(), this);
}

int CollapsableSplitView::extent() const
{
    return isVertical() ? width() : height();
}

// A pending extent wins over the laid-out sizes, so saving or switching orientation before the
// view is shown uses the value asked for, not what a hidden splitter happens to hold.
double CollapsableSplitView::firstPaneExtent() const
{
    if (count() == 0) return 0;
    if (m_wantedFirst >= 0) return m_wantedFirst;
    return sizes().value(0);
}

void CollapsableSplitView::setVertical(bool vertical)
{
    // Read before the orientation changes, because sizes() measures along the current orientation
    // and would afterwards report the other dimension.
    const double first = firstPaneExtent();
    setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    applyFirstExtent(first);
}

void CollapsableSplitView::setVertical(bool vertical, double size)
{
    setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    // A negative or non-finite size becomes 0, so the pending value can never be mistaken for the
    // -1 that means nothing is pending.
    applyFirstExtent(std::isfinite(size) ? std::max(0.0, size) : 0.0);
}

void CollapsableSplitView::setVertical(bool vertical, double size, double border, double defaultSize)
{
    // The border must be set before the layout below, which reserves it for the last pane.
    m_border = std::isfinite(border) ? std::max(0.0, border) : 0.0;
    const double first = std::isfinite(size) && size > 0 ? size : defaultSize;
    setVertical(vertical, first);
}

void CollapsableSplitView::setVertical(bool vertical, const QString& name)
{
    m_sizeName = name;
    const qint64 stored = name.isEmpty()
                              ? 0
                              : platform::UserDefaults::standardUserDefaults().integerForKey(name, 0);
    // With 240 stored the first pane gets 240; a missing key, an empty name, 0 or a negative
    // number gives 180.
    setVertical(vertical, stored > 0 ? double(stored) : kDefaultPaneSize);
}

// Drops the fraction, so a pending extent of 212.7 is stored as 212. With fewer than two panes
// nothing is written, which keeps a half-built view from overwriting the stored size.
void CollapsableSplitView::saveSize() const
{
    if (m_sizeName.isEmpty() || count() < 2) return;
    platform::UserDefaults::standardUserDefaults().setInteger(
        qint64(std::trunc(firstPaneExtent())), m_sizeName);
}

void CollapsableSplitView::setBorder(double border)
{
    m_border = std::isfinite(border) ? std::max(0.0, border) : 0.0;
    adjustSubviews();
}

void CollapsableSplitView::applyFirstExtent(double first)
{
    // Kept until the view shows with an extent: a hidden splitter shares
    // its space out again when it first shows.
    m_wantedFirst = first;
    // Handles take space that sizes() does not count, so they come off first. Too few panes or no
    // room ends the call with the extent still pending.
    const int available = extent() - handleWidth() * std::max(0, count() - 1);
    if (count() < 2 || available <= 0) return;
    QList<int> s = sizes();
    int middle = 0;
    for (int i = 1; i + 1 < s.size(); ++i)
        middle += s[i];
    const int lastMinimum = int(std::ceil(m_border));
    // Middle panes keep their sizes and the border is reserved for the last one. With an extent of
    // 600, one handle of 8 and a border of 100, 592 is available: a wish for 550 is cut to 492 and
    // the last pane gets 100.
    const int firstPixels =
        std::clamp(int(std::lround(first)), 0, std::max(0, available - middle - lastMinimum));
    s[0] = firstPixels;
    s[s.size() - 1] = std::max(0, available - firstPixels - middle);
    m_layingOut = true;
    setSizes(s);
    m_layingOut = false;
    // Cleared only when visible; from then on the actual pane sizes are the truth and resizes
    // reach the delegate.
    if (isVisible()) m_wantedFirst = -1;
}

void CollapsableSplitView::adjustSubviews()
{
    applyFirstExtent(firstPaneExtent());
}

void CollapsableSplitView::setDividerStyle(int style)
{
    if (style < ThickDivider || style > PaneSplitterDivider) return;
    m_dividerStyle = style;
    setHandleWidth(style == ThinDivider ? 1 : style == PaneSplitterDivider ? 6 : 8);
}

// The delegate is not owned and is called during resizes, drags and child changes, so it must
// outlive the view or be reset to null first.
void CollapsableSplitView::setDelegate(CollapsableSplitViewDelegate* delegate)
{
    m_delegate = delegate;
    updateCollapsible();
}

void CollapsableSplitView::updateCollapsible()
{
    for (int i = 0; i < count(); ++i)
        setCollapsible(i, m_delegate && m_delegate->splitViewCanCollapseSubview(this, i));
}

void CollapsableSplitView::childEvent(QChildEvent* event)
{
    // The base class goes first because it updates the pane list that updateCollapsible walks.
    // Flags belong to panes by index, so an added or removed pane means asking the delegate about
    // all of them again.
    QSplitter::childEvent(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
        if (event->child()->isWidgetType()) updateCollapsible();
}

void CollapsableSplitView::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    if (m_wantedFirst >= 0) applyFirstExtent(m_wantedFirst);
}

void CollapsableSplitView::resizeEvent(QResizeEvent* event)
{
    // Captured before the base class shares out the new space; afterwards the first pane's old
    // extent would be lost.
    m_sizesBeforeResize = sizes();
    QSplitter::resizeEvent(event);
    if (m_wantedFirst >= 0) {
        applyFirstExtent(m_wantedFirst);
    } else if (m_delegate) {
        m_delegate->splitViewResizeSubviewsWithOldSize(this, event->oldSize());
    } else {
        resizeTwoSubviewsWithOldSize(event->oldSize(), false);
    }
    // Emptied so that a call to resizeTwoSubviewsWithOldSize outside a resize starts from the
    // current sizes.
    m_sizesBeforeResize.clear();
}

// Works from the pane sizes saved by resizeEvent, not from old. Panes of 200 and 392 with a handle
// of 8, grown from 600 to 800, become 200 and 592, or 400 and 392 with maxMargin. The clamps keep
// the kept pane within the available space when the view shrinks.
void CollapsableSplitView::resizeTwoSubviewsWithOldSize(const QSize& old, bool maxMargin)
{
    Q_UNUSED(old);
    const QList<int> before = m_sizesBeforeResize.isEmpty() ? sizes() : m_sizesBeforeResize;
    if (before.size() < 2) return;
    const int available = extent() - handleWidth() * (count() - 1);
    if (available <= 0) return;
    QList<int> s = before;
    int middle = 0;
    for (int i = 1; i + 1 < s.size(); ++i)
        middle += s[i];
    const int lastMinimum = int(std::ceil(m_border));
    if (maxMargin) {
        const int last = std::clamp(before.last(), 0, std::max(0, available - middle));
        s.last() = last;
        s[0] = std::max(0, available - middle - last);
    } else {
        const int first = std::clamp(before[0], 0, std::max(0, available - middle - lastMinimum));
        s[0] = first;
        s.last() = std::max(0, available - middle - first);
    }
    m_layingOut = true;
    setSizes(s);
    m_layingOut = false;
}

namespace {

// Tries the most specific source first: the view's own row height, a table's default section size,
// the first row's hint, and for an empty model the font height plus 4.
int rowHeightOf(QAbstractItemView* table)
{
    if (auto* list = qobject_cast<TableView*>(table)) return list->rowHeight();
    if (auto* t = qobject_cast<QTableView*>(table)) return t->verticalHeader()->defaultSectionSize();
    const int hint = table->model() && table->model()->rowCount() > 0 ? table->sizeHintForRow(0) : 0;
    return hint > 0 ? hint : table->fontMetrics().height() + 4;
}

int headerHeightOf(QAbstractItemView* table)
{
    QHeaderView* header = nullptr;
    if (auto* t = qobject_cast<QTableView*>(table)) header = t->horizontalHeader();
    if (auto* t = qobject_cast<QTreeView*>(table)) header = t->header();
    // isHidden() is true only for a header hidden explicitly, so one in a window not shown yet
    // still counts.
    return header && !header->isHidden() ? header->sizeHint().height() : 0;
}

int frameOf(QAbstractItemView* table)
{
    return 2 * table->frameWidth();
}

} // namespace

// With a header of 24, a frame of 2 and 3 rows of 17 the pane needs 77, so a proposal of 50
// becomes 77 and one of 90 stays.
double CollapsableSplitView::constrainMinCoordinate(double proposed, int rows,
                                                    QAbstractItemView* table)
{
    if (!table || rows <= 0) return proposed;
    const double needed = headerHeightOf(table) + frameOf(table) + rows * rowHeightOf(table);
    return std::max(proposed, needed);
}

double CollapsableSplitView::constrainSplitPosition(double proposed, QAbstractItemView* table) const
{
    if (!table || isVertical()) return proposed;
    const int row = rowHeightOf(table);
    if (row <= 0) return proposed;
    const double base = headerHeightOf(table) + frameOf(table);
    // Rounds to the nearest whole row and never below one. With a base of 26 and rows of 17, a
    // proposal of 100 is 4.35 rows, so 4 rows and position 94.
    const double rows = std::max(1.0, std::round((proposed - base) / row));
    return base + rows * row;
}

void CollapsableSplitView::moveDivider(int pos, int index)
{
    if (index < 0 || index + 1 >= count()) return;
    const QList<int> s = sizes();
    const int handle = handleWidth();
    int start = 0;
    for (int i = 0; i < index; ++i)
        start += s[i] + handle;
    int end = start + s[index] + handle + s[index + 1];
    const bool lastPane = index + 1 == count() - 1;
    double natMin = start;
    // The border counts only if the pane after the divider is the last. Panes of 200 and 392 with
    // a handle of 8 and a border of 100 give a range of 0 to 492.
    double natMax = end - handle - (lastPane ? m_border : 0.0);
    double p = pos;
    double low = natMin, high = natMax;
    if (m_delegate) {
        low = m_delegate->splitViewConstrainMinCoordinate(this, natMin, index);
        high = m_delegate->splitViewConstrainMaxCoordinate(this, natMax, index);
        p = m_delegate->splitViewConstrainSplitPosition(this, p, index);
    }
    // Limits apply after the delegate's snapping, so they can override it. If the delegate returns
    // crossed limits the lower one wins, a case std::clamp does not allow.
    p = std::max(low, std::min(p, high));
    QSplitter::moveSplitter(int(std::lround(p)), index + 1);
}

// A pane hidden by code also has size 0, so visibility relative to this view tells it apart from a
// collapsed one.
bool CollapsableSplitView::isSubviewCollapsed(int index) const
{
    const QList<int> s = sizes();
    return index >= 0 && index < s.size() && s[index] == 0 && widget(index) &&
           widget(index)->isVisibleTo(this);
}

bool CollapsableSplitView::toggleCollapse()
{
    if (count() < 2) return false;
    QList<int> s = sizes();
    // Restores only while the remembered pane is still at 0; if it was opened in some other way,
    // the call counts as a new collapse.
    if (m_collapsedIndex >= 0 && m_collapsedIndex < s.size() && s[m_collapsedIndex] == 0) {
        const int neighbour = m_collapsedIndex == 0 ? 1 : m_collapsedIndex - 1;
        // Never takes more than the neighbour has: 0 and 592 with 200 remembered becomes 200 and
        // 392, but a neighbour shrunk to 150 gives just 150.
        const int restored = std::min(int(m_sizeBeforeCollapse), s[neighbour]);
        s[m_collapsedIndex] = restored;
        s[neighbour] -= restored;
        m_collapsedIndex = -1;
        setSizes(s);
        return true;
    }
    const int index = m_delegate ? m_delegate->splitViewShouldCollapse(this) : int(kNotFound);
    if (index < 0 || index >= s.size()) return false;
    const int neighbour = index == 0 ? 1 : index - 1;
    m_sizeBeforeCollapse = s[index];
    m_collapsedIndex = index;
    s[neighbour] += s[index];
    s[index] = 0;
    const bool collapsible = isCollapsible(index);
    // QSplitter holds a non-collapsible pane at its minimum size, so the flag is raised for this
    // one setSizes and put back afterwards.
    setCollapsible(index, true);
    setSizes(s);
    setCollapsible(index, collapsible);
    return true;
}
