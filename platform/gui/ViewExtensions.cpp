/*
 * Free helper functions for widgets and printing: focus, context menus, scrolling and scale,
 * pictures and PDF of a view, and page layout. The scrolling and scale helpers accept a scroll
 * view or the text view inside it and find the right object by casting; other widgets get a
 * neutral answer. A menu is stored on the widget itself as a dynamic property, which
 * contextualMenu reads back. The print helpers copy one shared PrintInfo, adjust the copy, and
 * placementOnPage turns such settings into a rectangle on the page.
 */
#include "platform/gui/ViewExtensions.h"

#include "platform/Log.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/TableView.h"
#include "platform/gui/TextView.h"

#include <QtCore/QBuffer>
#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace platform {

// True means that focus was asked for; whether the view took it is not checked.
bool makeFirstResponderIfNeeded(QWidget* view)
{
    if (!view) return false;
    QWidget* window = view->window();
    // An inactive window remembers its focus widget although hasFocus() is false there, so being
    // the remembered one is enough in that case.
    if (window->focusWidget() == view && (view->hasFocus() || !window->isActiveWindow()))
        return false;
    view->setFocus(Qt::OtherFocusReason);
    return true;
}

void setViewMenu(QWidget* view, QMenu* menu)
{
    // The QPointer clears itself when the menu is deleted, so viewMenu then returns null instead
    // of a dangling pointer. The view does not own the menu.
    if (view) view->setProperty("_zaroMenu", QVariant::fromValue(QPointer<QMenu>(menu)));
}

QMenu* viewMenu(const QWidget* view)
{
    return view ? view->property("_zaroMenu").value<QPointer<QMenu>>().data() : nullptr;
}

QMenu* contextualMenu(QWidget* view)
{
    QMenu* menu = viewMenu(view);
    if (!menu) return nullptr;
    const QMetaObject* meta = view->metaObject();
    // Looked up by signature at run time, so a view takes part just by declaring such a slot or
    // invokable method; no common base class is needed.
    const int index = meta->indexOfMethod("willPopUpContextMenu(QMenu*)");
    // The direct call lets the view change the menu before it is returned.
    if (index >= 0) meta->method(index).invoke(view, Qt::DirectConnection, Q_ARG(QMenu*, menu));
    return menu;
}

namespace {

// Null for a widget that is neither kind, so callers test the result.
ScalingScrollView* scalingScrollOf(const QWidget* view)
{
    if (auto* scroll = qobject_cast<const ScalingScrollView*>(view))
        return const_cast<ScalingScrollView*>(scroll);
    if (auto* text = qobject_cast<const TextView*>(view)) return text->scrollView();
    return nullptr;
}

} // namespace

bool canAnimateScrolls(const QWidget* view)
{
    ScalingScrollView* scroll = scalingScrollOf(view);
    return scroll && scroll->canAnimateScrolls();
}

void setCanAnimateScrolls(QWidget* view, bool animate)
{
    if (ScalingScrollView* scroll = scalingScrollOf(view)) scroll->setCanAnimateScrolls(animate);
}

double scalePercent(const QWidget* view)
{
    if (auto* text = qobject_cast<const TextView*>(view)) return text->scalePercent();
    if (ScalingScrollView* scroll = scalingScrollOf(view)) return scroll->scalePercent();
    return 100.0;
}

bool setScalePercent(QWidget* view, double percent)
{
    // A text view is asked first because it keeps its own scale; going through scalingScrollOf
    // would address its scroll view instead.
    if (auto* text = qobject_cast<TextView*>(view)) {
        text->setScalePercent(percent);
        return true;
    }
    if (ScalingScrollView* scroll = scalingScrollOf(view)) {
        scroll->setScalePercent(percent);
        return true;
    }
    return false;
}

QImage snapshotFromRect(QWidget* view, const QRect& rect, const QSize& thumbSize)
{
    if (!view) return QImage();
    const QRect part = rect.intersected(view->rect());
    if (part.isEmpty()) return QImage();
    QImage image = view->grab(part).toImage();
    // Only shrinks: an 800x600 image for a 200x200 thumb becomes 200x150, while one that already
    // fits stays as it is. An empty thumb size means full size.
    if (thumbSize.isValid() && !thumbSize.isEmpty() &&
        (image.width() > thumbSize.width() || image.height() > thumbSize.height()))
        image = image.scaled(thumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage fullSnapshotForThumbSize(QWidget* view, const QSize& thumbSize)
{
    return view ? snapshotFromRect(view, view->rect(), thumbSize) : QImage();
}

QByteArray dataWithPDF(QWidget* view)
{
    if (!view || view->size().isEmpty()) return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so a 400x300 view fills a page of 400x300
    // points.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(view->size()), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    // Ending the painter finishes the PDF, so it must come before the data is returned.
    painter.end();
    return data;
}

bool setMeasurementUnits(QWidget* scrollView, const QString& unit)
{
    ScalingScrollView* scroll = scalingScrollOf(scrollView);
    return scroll && scroll->setMeasurementUnits(unit);
}

bool abortEditingIfCurrentEditor(QWidget* control, QWidget* editor)
{
    auto* table = qobject_cast<TableView*>(control);
    // Only an editor inside this table counts, and only while the table is editing; otherwise
    // nothing is aborted and focus stays put.
    if (!table || !editor || !table->isEditing() || !table->isAncestorOf(editor)) return false;
    table->abortEditing();
    table->setFocus(Qt::OtherFocusReason);
    return true;
}

void setBoolValue(QAbstractButton* button, bool value)
{
    if (!button) return;
    // Must come first: Qt ignores setChecked on a button that is not checkable.
    button->setCheckable(true);
    button->setChecked(value);
}

// Returns the one shared instance by reference, so a change made through it shows in every
// PrintInfo built afterwards.
PrintInfo& sharedPrintInfo()
{
    static PrintInfo info;
    return info;
}

PrintInfo printInfoPaginatedHorizontal(int pagination, bool centered)
{
    PrintInfo info = sharedPrintInfo();
    // Out-of-range values move to the nearest end: 5 becomes 2, -1 becomes 0.
    info.horizontalPagination = std::clamp(pagination, 0, 2);
    info.horizontallyCentered = centered;
    return info;
}

PrintInfo printInfoPaginatedHorizontal(int horizontal, bool horizontallyCentered, int vertical,
                                       bool verticallyCentered)
{
    PrintInfo info = printInfoPaginatedHorizontal(horizontal, horizontallyCentered);
    info.verticalPagination = std::clamp(vertical, 0, 2);
    info.verticallyCentered = verticallyCentered;
    return info;
}

void setMarginsToImageablePageBounds(PrintInfo& info, const QPrinter& printer)
{
    const QRectF paper = printer.paperRect(QPrinter::Point);
    const QRectF imageable = printer.pageRect(QPrinter::Point);
    if (paper.isEmpty() || imageable.isEmpty()) {
        log(QStringLiteral("setMarginsToImageablePageBounds: the printer has no page bounds"));
        return;
    }
    // Units go first because setMargins reads its numbers in the layout's current units. With
    // paper 595 points wide and an imageable area from 18 to 577, the left and right margins both
    // become 18.
    info.pageLayout.setUnits(QPageLayout::Point);
    info.pageLayout.setPageSize(QPageSize(paper.size(), QPageSize::Point));
    info.pageLayout.setMargins(QMarginsF(imageable.left() - paper.left(),
                                         imageable.top() - paper.top(),
                                         paper.right() - imageable.right(),
                                         paper.bottom() - imageable.bottom()));
}

QRectF placementOnPage(const PrintInfo& info, const QSizeF& contentSize)
{
    const QRectF page = info.pageLayout.paintRect(QPageLayout::Point);
    if (contentSize.isEmpty() || page.isEmpty()) return QRectF();
    // Starting at 1 means content is only ever shrunk. One factor serves both directions, so
    // proportions hold: 1000x700 on a 500x700 page, fitted horizontally, becomes 500x350, and
    // vertical centering then moves it down by 175.
    double scale = 1.0;
    if (info.horizontalPagination == FitPagination)
        scale = std::min(scale, page.width() / contentSize.width());
    if (info.verticalPagination == FitPagination)
        scale = std::min(scale, page.height() / contentSize.height());
    const QSizeF size = contentSize * scale;
    double x = page.left();
    double y = page.top();
    if (info.horizontallyCentered && size.width() < page.width())
        x += (page.width() - size.width()) / 2;
    if (info.verticallyCentered && size.height() < page.height())
        y += (page.height() - size.height()) / 2;
    return QRectF(QPointF(x, y), size);
}

double pageBottomAtWholeRows(double top, double proposedBottom, double rowHeight, double limit)
{
    // Written as a negation so that a NaN row height is rejected too.
    if (!(rowHeight > 0) || proposedBottom <= top) return proposedBottom;
    // The small addend keeps a quotient that rounding left just below a whole number from losing a
    // row.
    const double rows = std::floor((proposedBottom - top) / rowHeight + 1e-9);
    const double bottom = top + rows * rowHeight;
    // With top 0, proposed bottom 100 and rows of 30, the break moves up to 90 if the limit is 90
    // or less; with a limit of 95 it stays at 100. Requiring bottom > top avoids an empty page
    // when not even one row fits.
    return bottom >= limit && bottom > top ? bottom : proposedBottom;
}

} // namespace platform
