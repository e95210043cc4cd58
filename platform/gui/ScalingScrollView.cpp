/*
 * Wraps a text view in a scroll area and keeps a ruler in a strip above the viewport. Scale and
 * colour are passed on to the text view and units to the ruler, while border, scroller and
 * animation settings are held here. The ruler is a child of the scroll area, not of the viewport,
 * so it doesn't scroll away; layoutRuler places it again after each resize or visibility change,
 * and scroll bar movement repaints it.
 */
#include "platform/gui/ScalingScrollView.h"

#include "platform/gui/RulerView.h"
#include "platform/gui/TextView.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QScrollBar>

// setWidget hands the text view to the scroll area, which then deletes it, whether it was passed
// in or made here. The ruler needs the text view, so it comes after it.
ScalingScrollView::ScalingScrollView(QWidget* parent, TextView* textView)
    : QScrollArea(parent), m_textView(textView ? textView : new TextView)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(m_textView);
    m_ruler = new RulerView(m_textView, this);
    m_ruler->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_ruler, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_ruler, qOverload<>(&QWidget::update));
    setBackgroundColor(Qt::white);
}

ScalingScrollView::~ScalingScrollView() = default;

double ScalingScrollView::scalePercent() const
{
    return m_textView->scalePercent();
}

void ScalingScrollView::setScalePercent(double percent)
{
    m_textView->setScalePercent(percent);
}

void ScalingScrollView::setRulersVisible(bool visible)
{
    if (visible == m_rulersVisible) return;
    m_rulersVisible = visible;
    m_ruler->setVisible(visible);
    layoutRuler();
}

QString ScalingScrollView::rulerUnits() const
{
    return m_ruler->measurementUnits();
}

bool ScalingScrollView::setMeasurementUnits(const QString& unit)
{
    if (unit == m_ruler->measurementUnits()) return true;
    return m_ruler->setMeasurementUnits(unit);
}

void ScalingScrollView::layoutRuler()
{
    const int height = m_rulersVisible ? m_ruler->sizeHint().height() : 0;
    // The margin must be set before the viewport geometry is read, since it moves the viewport
    // down. Without a frame, a 24 pixel ruler gives a viewport at y 24 and the ruler at 0; a
    // hidden ruler gives the space back.
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    m_ruler->setGeometry(area.x(), area.y() - height, area.width(), height);
    m_ruler->update();
}

void ScalingScrollView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first so that the ruler is laid out from the new size.
    QScrollArea::resizeEvent(event);
    layoutRuler();
}

bool ScalingScrollView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) m_ruler->update();
    return QScrollArea::viewportEvent(event);
}

QColor ScalingScrollView::backgroundColor() const
{
    return m_textView->palette().color(QPalette::Base);
}

// The colour goes to the text view's Base role, which backgroundColor() reads back, and to the
// viewport's Window role for the area around the text.
void ScalingScrollView::setBackgroundColor(const QColor& color)
{
    QPalette p = m_textView->palette();
    p.setColor(QPalette::Base, color);
    m_textView->setPalette(p);
    QPalette mine = viewport()->palette();
    mine.setColor(QPalette::Window, color);
    viewport()->setPalette(mine);
    viewport()->setAutoFillBackground(m_drawsBackground);
}

void ScalingScrollView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    viewport()->setAutoFillBackground(draws);
    m_textView->viewport()->setAutoFillBackground(draws);
    m_textView->viewport()->update();
}

void ScalingScrollView::setBorderType(int type)
{
    m_borderType = type;
    switch (type) {
    case 1:
        setFrameStyle(QFrame::Box | QFrame::Plain);
        break;
    case 2:
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        break;
    case 3:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    // Unlisted numbers draw no frame, but borderType() still returns them as given.
    default:
        setFrameStyle(QFrame::NoFrame);
        break;
    }
}

bool ScalingScrollView::hasHorizontalScroller() const
{
    return m_hasHorizontal;
}

bool ScalingScrollView::hasVerticalScroller() const
{
    return m_hasVertical;
}

void ScalingScrollView::setHasHorizontalScroller(bool has)
{
    m_hasHorizontal = has;
    setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ScalingScrollView::setHasVerticalScroller(bool has)
{
    m_hasVertical = has;
    setVerticalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Touches only scrollers that are switched on. The setHas... methods set the policy back to
// as-needed, so call this after them to keep bars permanently shown.
void ScalingScrollView::setAutohidesScrollers(bool autohides)
{
    if (m_hasVertical)
        setVerticalScrollBarPolicy(autohides ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    if (m_hasHorizontal)
        setHorizontalScrollBarPolicy(autohides ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
}

void ScalingScrollView::scrollToPoint(const QPoint& point)
{
    QScrollBar* bar = verticalScrollBar();
    // Clamped so the animation spends its full time on the real distance: with a maximum of 600, a
    // y of 900 becomes 600 instead of stopping short at the limit.
    const int target = std::clamp(point.y(), bar->minimum(), bar->maximum());
    if (!m_animate) {
        bar->setValue(target);
        horizontalScrollBar()->setValue(point.x());
        return;
    }
    // With no start value set, the animation runs from the bar's current value, and it deletes
    // itself when done.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(180);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
