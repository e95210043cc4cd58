/*
 * Paints its area black and holds one view as a column placed in relation to the whole window, not
 * to this widget. setColumnView adopts the view, and layoutColumn places it then and again on each
 * show, move and resize.
 */
#include "Zaro/windows/FullScreenBackground.h"

#include "Zaro/windows/ZaroTab.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

FullScreenBackground::FullScreenBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FullScreenBackground"));
    // Qt then erases nothing beforehand, so paintEvent must fill the whole exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FullScreenBackground::setColumnView(QWidget* view, double factor)
{
    m_view = view;
    m_factor = factor;
    if (view) {
        view->setParent(this);
        // Needed because setParent hides the widget.
        view->show();
    }
    layoutColumn();
}

void FullScreenBackground::layoutColumn()
{
    if (!m_view) return;
    // Centred on the screen the window covers, whatever part of it this
    // container takes; in the window's coordinates.
    QWidget* top = window();
    const QRect screen = top == this ? rect() : top->rect();
    const QRect own(top == this ? QPoint(0, 0) : mapTo(top, QPoint(0, 0)), size());
    const QRect column = ZaroTab::fullScreenTextColumn(own, screen, m_factor);
    // Back from window to own coordinates: with this widget at x 200, a column at x 500 lands at
    // 300. The part outside this widget is cut off.
    m_view->setGeometry(QRect(column.topLeft() - own.topLeft(), column.size()).intersected(rect()));
}

void FullScreenBackground::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutColumn();
}

void FullScreenBackground::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

void FullScreenBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumn();
}

void FullScreenBackground::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    layoutColumn();
}
