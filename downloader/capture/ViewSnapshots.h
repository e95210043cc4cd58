#pragma once
// The capture library's view kit: pictures of a view's rectangle (fitted
// into a box or at full size), the view as PDF (one page of its size, or
// printed pages through a temporary file), print settings from a printer's
// imageable bounds, and the small helpers on views, controls and shadows
// that the capture engine and the windows share. The window layer's own
// helpers (platform/gui/ViewExtensions.h, SegmentedControl) are reused where
// they exist.

#include "platform/gui/ViewExtensions.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <memory>

class QAbstractButton;
class QFont;
class QMenu;
class SegmentedControl;
class QGraphicsDropShadowEffect;
class QLabel;
class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;
class QWidget;

namespace webcapture {

// --- Snapshots ----------------------------------------------------------------------

// The rectangle's picture fitted into the box (aspect kept, never enlarged,
// at least 1 x 1); null for a rectangle without area or a box without area.
// Without draw the view's own pixels are grabbed; with draw (or when
// grabbing gives nothing) the view paints the rectangle at the fitted
// scale, antialiased and smoothly.
QImage snapshotFromRect(QWidget* view, const QRectF& rect, const QSizeF& thumbSize,
                        bool draw = false);
// The rectangle at full size (its size rounded up); null without area.
QImage snapshotFromRect(QWidget* view, const QRectF& rect, bool draw = false);
QImage visibleSnapshot(QWidget* view);
QImage boundsSnapshot(QWidget* view);
// The picture made from the view's PDF (dataWithPDF); null without one.
QImage fullSnapshot(QWidget* view);
QImage fullSnapshotForThumbSize(QWidget* view, const QSizeF& thumbSize);
// The size fitted into the box, rounded up afterwards (the frame views'
// whole-page thumbnails); empty when either has no area.
QSize fittedSnapshotSize(const QSizeF& box, const QSizeF& size);

// --- PDF and printing ---------------------------------------------------------------

// One page of the view's size (a point a pixel); null for an empty view.
QByteArray dataWithPDF(QWidget* view);
// The view printed to PDF with the print settings, through the temporary
// file "__varno_printing_temporary_paginated__<n>__.pdf" in the program's
// temporary folder (n counts up from 1 with every call); the file is
// removed in any case. Null when printing failed. A text view prints its
// document in pages; any other view is drawn fitted to the page width and
// cut into pages.
QByteArray dataWithPrintedPDF(QWidget* view, bool showProgressPanel,
                              const platform::PrintInfo& printInfo);
QByteArray dataWithPrintedPDF(QWidget* view, bool showProgressPanel = true);
// The number the next printed PDF's temporary file takes.
int nextPrintCounter();
// Takes the next number (for every printed PDF, of views and pages alike).
int takePrintCounter();
QString printingTemporaryFileName(int counter);

// A copy of the shared print settings.
platform::PrintInfo printInfo();
void setMarginsLeft(platform::PrintInfo& info, double left, double top, double right,
                    double bottom);
// Margins from the imageable bounds on the paper, the bounds measured from
// the paper's lower left corner (as printers report them): left = x, right =
// paper width - (x + width), top = paper height - (y + height), bottom = y.
void setMarginsToImageablePageBounds(platform::PrintInfo& info, const QSizeF& paper,
                                     const QRectF& imageable);
platform::PrintInfo printInfoPaginatedVertical(int pagination, bool centered);

// Prints the view with the settings: the print panel first when asked (its
// answer decides), the progress panel while pages are made. NO without a
// view. The panel is window-modal and answers later; YES means the print
// was started.
bool printOperationWithView(QWidget* view, const platform::PrintInfo& info, bool printPanel = true,
                            bool progressPanel = true);
bool print(QWidget* view);
bool printWithoutDialog(QWidget* view);

// The accessory of a print panel: its view, the printed view and the print
// operation (here the printer and its settings); updatePrintPreview redraws
// the panel's preview when it has one.
class PrintingAccessoryViewController {
public:
    struct PrintOperation {
        std::shared_ptr<QPrinter> printer;
        platform::PrintInfo printInfo;
        QPointer<QPrintPreviewWidget> preview;
    };

    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view) { m_accessoryView = view; }
    std::shared_ptr<PrintOperation> printOperation() const { return m_printOperation; }
    void setPrintOperation(const std::shared_ptr<PrintOperation>& operation);
    QWidget* view() const { return m_view; }
    void setView(QWidget* view);
    // The operation's settings; null without operation.
    const platform::PrintInfo* printInfo() const;
    QStringList localizedSummaryItems() const { return {}; }
    void updatePrintPreview();

private:
    QPointer<QWidget> m_accessoryView;
    std::shared_ptr<PrintOperation> m_printOperation;
    QPointer<QWidget> m_view;
};

// --- Views --------------------------------------------------------------------------

bool isVisible(const QWidget* view);
// YES: into parent unless it has one; NO: out of its parent unless it has
// none. Whether anything changed.
bool makeVisible(QWidget* view, bool visible, QWidget* parent);
// A rectangle of the size centred on the point.
QRectF centerRect(const QSizeF& size, const QPointF& point);
QWidget* contentViewOfWindow(QWidget* view);
// Depth first: the first subview whose "tag" property is tag, or whose
// "action" property (a selector name) is action.
QWidget* subviewWithTag(QWidget* view, int tag);
QWidget* subcontrolWithAction(QWidget* view, const QString& action);
// Nothing when both deltas are zero.
void resizeDelta(QWidget* view, int dx, int dy);
void moveOriginDelta(QWidget* view, int dx, int dy);
// The frame grown by amount on every side.
QRect enlargedFrame(const QRect& frame, int amount);
void enlargeFrame(QWidget* view, int amount);

// Pops the menu (the view's own when none is given) up at the location in
// the view, in the font when one is given; NO without a menu.
bool popUpMenu(QWidget* view, QMenu* menu, const QPoint& location, const QFont* font = nullptr);

// --- Controls -----------------------------------------------------------------------

// Segments addressed by tag; a tag no segment has does nothing (null).
void setLabelForTag(SegmentedControl* control, const QString& label, int tag);
QString toolTipForTag(const SegmentedControl* control, int tag);
// Only when it differs.
void setToolTipForTag(SegmentedControl* control, const QString& toolTip, int tag);


// The locale's text of the whole part of value (2.75 shows "2").
QString formattedFloat(double value);
QString formattedInt(int value);
// On a label, line edit or button: its text.
void setFormattedFloatValue(QWidget* control, double value);
void setFormattedIntValue(QWidget* control, int value);
// Round-rect bezel at regular size: a tool button drawn raised, at the
// style's regular size.
void setRegularSizeAndRoundRectBezelStyle(QAbstractButton* button);
// Copies the "action" (selector) and target of another control.
void setActionAndTargetFrom(QWidget* control, const QWidget* other);
void setActionTarget(QWidget* control, const QString& action, QObject* target);

// A new drop shadow (not owned) with the offset, blur radius and colour
// (the effect's default when invalid).
QGraphicsDropShadowEffect* shadowWithOffset(const QSizeF& offset, int blurRadius,
                                            const QColor& color = QColor());

} // namespace webcapture
