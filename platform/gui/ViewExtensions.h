#pragma once
// What views offer the windows beyond Qt's own: focus, their contextual
// menu, scale, snapshots and PDF renderings, ruler units, editing, and the
// print settings of pagination and centring.

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>

class QAbstractButton;
class QMenu;
class QPrinter;
class QWidget;

namespace platform {

// Gives the view the keyboard focus of its window unless it has it; YES
// when that changed.
bool makeFirstResponderIfNeeded(QWidget* view);

// The view's menu (set once), and the same prepared for showing: the view's
// willPopUpContextMenu(QMenu*) runs first when it has one. Null without a
// menu.
void setViewMenu(QWidget* view, QMenu* menu);
QMenu* viewMenu(const QWidget* view);
QMenu* contextualMenu(QWidget* view);

// Smooth scrolling of the view's scroll view, where it has one that can.
bool canAnimateScrolls(const QWidget* view);
void setCanAnimateScrolls(QWidget* view, bool animate);

// The scale of a view that scales (a text view, its scroll view); 100 for
// any other. Setting answers NO for a view that does not scale.
double scalePercent(const QWidget* view);
bool setScalePercent(QWidget* view, double percent);

// A picture of part of the view (or all of it), scaled down to fit the size
// with its proportions kept; null for an empty part.
QImage snapshotFromRect(QWidget* view, const QRect& rect, const QSize& thumbSize);
QImage fullSnapshotForThumbSize(QWidget* view, const QSize& thumbSize);
// The view drawn into a one-page PDF of its size (one point a pixel).
QByteArray dataWithPDF(QWidget* view);

// The ruler unit of a text view's scroll view, set only when it differs.
bool setMeasurementUnits(QWidget* scrollView, const QString& unit);

// When editor is the control's editor now: editing ends without keeping the
// edit and the control takes the focus; YES then.
bool abortEditingIfCurrentEditor(QWidget* control, QWidget* editor);

void setBoolValue(QAbstractButton* button, bool value);

// --- Printing ------------------------------------------------------------------------

enum PrintPagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };

struct PrintInfo {
    QPageLayout pageLayout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(72, 72, 72, 72),
                           QPageLayout::Point};
    int horizontalPagination = AutoPagination;
    int verticalPagination = AutoPagination;
    bool horizontallyCentered = true;
    bool verticallyCentered = false;
};

// The program's print settings.
PrintInfo& sharedPrintInfo();
// Copies of them with that pagination and centring.
PrintInfo printInfoPaginatedHorizontal(int pagination, bool centered);
PrintInfo printInfoPaginatedHorizontal(int horizontal, bool horizontallyCentered, int vertical,
                                       bool verticallyCentered);
// Margins from the printer's imageable page bounds.
void setMarginsToImageablePageBounds(PrintInfo& info, const QPrinter& printer);
// The scale and origin that place content of a size on the page by the
// pagination and centring (fit shrinks to the page, the others keep 1).
QRectF placementOnPage(const PrintInfo& info, const QSizeF& contentSize);
// Where a printed page of rows ends: the proposed bottom moved up to the
// end of the last whole row (rows of rowHeight from top), but never above
// limit; the proposed bottom when no whole row ends between limit and it.
double pageBottomAtWholeRows(double top, double proposedBottom, double rowHeight, double limit);

} // namespace platform
