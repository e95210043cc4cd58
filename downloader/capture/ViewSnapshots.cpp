/*
 * Makes images and PDF data from widgets, prints them, and offers small helpers for placing,
 * finding and labelling controls. A snapshot of a rectangle takes the view's own pixels unless
 * told to draw, and falls back to painting it through drawRect; a full snapshot renders the first
 * page of the view's PDF data instead. The printing functions meet in printWidget, which writes
 * either to a temporary PDF file that is read back and removed, or to the printer of a print
 * operation. The state kept here between calls is the counter that numbers those files. Failures
 * show as null images, empty data or false.
 */
#include "downloader/capture/ViewSnapshots.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/images/ImageThumbnails.h"
#include "downloader/DataExtensions.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/gui/SegmentedControl.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <atomic>
#include <cmath>

namespace webcapture {
namespace {

// Numbers the temporary print files from 1. It is atomic so that two threads taking a number never
// get the same one.
std::atomic<int> g_printCounter{1};

// Rounds up so that a partly covered pixel at the right or bottom edge is kept: 100.2 by 50 gives
// 101 by 50.
QSize roundedUp(const QSizeF& size)
{
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

// The view paints rect into image at scale, antialiased and smoothly.
QImage drawRect(QWidget* view, const QRectF& rect, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The image is null for an empty size or when its memory cannot be had; a painter could not
    // begin on it.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The painter's scale carries over into render, which puts the top left of the region at the
    // origin. A 200 by 100 rectangle drawn into 100 by 50 is scaled by 0.5 both ways. The callers
    // have already refused an empty rectangle, so there is no division by zero.
    painter.scale(size.width() / rect.width(), size.height() / rect.height());
    view->render(&painter, QPoint(), QRegion(rect.toAlignedRect()),
                 QWidget::DrawChildren | QWidget::DrawWindowBackground);
    painter.end();
    return image;
}

// The view's own pixels of the rectangle; null when it has none to give.
QImage grabbed(QWidget* view, const QRectF& rect)
{
    const QRect part = rect.toAlignedRect();
    // A rectangle that reaches outside the view is refused, and the callers then draw it instead.
    if (!view->rect().contains(part)) return QImage();
    const QImage image = view->grab(part).toImage();
    // On a high-density screen the grab comes back in device pixels: at a ratio of 2, a 200 by 100
    // part gives 400 by 200. Such a grab is turned down so that the result has one pixel per unit
    // of the view.
    return image.size() == part.size() ? image : QImage();
}

// Sets the text on a label, line edit or button. Another kind of widget, or null, is left alone,
// and the text is returned in either case.
QString textOf(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    return text;
}

// Pages of the view drawn at the page width.
bool printWidget(QWidget* view, QPrinter& printer, QProgressDialog* progress)
{
    // Text widgets print their document, which breaks into pages by itself and includes text
    // scrolled out of sight. The progress dialog is not advanced on this path.
    if (auto* text = qobject_cast<QTextEdit*>(view)) {
        text->document()->print(&printer);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) {
        plain->document()->print(&printer);
        return true;
    }
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // The view's width is fitted to the page's width, and the height of a page is then measured in
    // view units. A view of 800 by 3000 on a page of 1600 by 2000 has scale 2, a page height of
    // 1000 and 3 pages. A view of no height still gets one page.
    const double scale = view->width() > 0 ? page.width() / view->width() : 1.0;
    const double pageHeight = page.height() / scale;
    const int pages = std::max(1, int(std::ceil(view->height() / pageHeight)));
    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer.newPage();
        if (progress) progress->setValue(i * 100 / pages);
        painter.save();
        painter.scale(scale, scale);
        // The start is rounded down and the height up, so neighbouring pages may share a row of
        // pixels but never leave one out. With a page height of 1000.5 the first page covers rows
        // 0 to 1000 and the second starts at row 1000.
        const QRect part(0, int(i * pageHeight), view->width(), int(std::ceil(pageHeight)));
        view->render(&painter, QPoint(0, 0), QRegion(part),
                     QWidget::DrawChildren | QWidget::DrawWindowBackground);
        painter.restore();
    }
    return painter.end();
}

} // namespace

// A box or size without a positive width and height gives an invalid QSize, which the callers
// recognise with isEmpty.
QSize fittedSnapshotSize(const QSizeF& box, const QSizeF& size)
{
    if (box.width() <= 0 || box.height() <= 0 || size.width() <= 0 || size.height() <= 0)
        return QSize();
    return roundedUp(varno::thumb(box, size));
}

QImage snapshotFromRect(QWidget* view, const QRectF& rect, const QSizeF& thumbSize, bool draw)
{
    // Written as a negated comparison so that a NaN width or height is refused too.
    if (!view || !(rect.width() > 0) || !(rect.height() > 0)) return QImage();
    // Grabbed pixels are scaled to the fitted size. When none could be grabbed, control falls
    // through to the drawing below, so draw set to false is a preference and not a guarantee.
    if (!draw) {
        const QImage pixels = grabbed(view, rect);
        if (!pixels.isNull()) {
            const QSize fitted = fittedSnapshotSize(thumbSize, rect.size());
            if (fitted.isEmpty()) return QImage();
            return pixels.size() == fitted ? pixels
                                           : pixels.scaled(fitted, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation);
        }
    }
    QImage image;
    platform::catchAndLog(QStringLiteral("snapshotFromRect:forThumbSize:draw:"),
                          QStringLiteral("NSView"), [&] {
                              // The painting goes straight to the fitted size, without a full-size
                              // image in between. If nothing is drawn, image stays null and that
                              // is the answer.
                              const QSize fitted =
                                  fittedSnapshotSize(thumbSize, QSizeF(roundedUp(rect.size())));
                              if (!fitted.isEmpty()) image = drawRect(view, rect, fitted);
                          });
    return image;
}

QImage snapshotFromRect(QWidget* view, const QRectF& rect, bool draw)
{
    if (!view || !(rect.width() > 0) || !(rect.height() > 0)) return QImage();
    if (!draw) {
        const QImage pixels = grabbed(view, rect);
        if (!pixels.isNull()) return pixels;
    }
    QImage image;
    platform::catchAndLog(QStringLiteral("snapshotFromRect:draw:"), QStringLiteral("NSView"), [&] {
        const QSize size = roundedUp(rect.size());
        // The rectangle is widened to whole pixels along with the image, which keeps the scale at
        // exactly 1: a width of 10.4 becomes 11 in both.
        image = drawRect(view, QRectF(rect.topLeft(), QSizeF(size)), size);
    });
    return image;
}

QImage visibleSnapshot(QWidget* view)
{
    // A view with nothing visible has an empty region, which snapshotFromRect answers with a null
    // image.
    return view ? snapshotFromRect(view, QRectF(view->visibleRegion().boundingRect())) : QImage();
}

QImage boundsSnapshot(QWidget* view)
{
    return view ? snapshotFromRect(view, QRectF(view->rect())) : QImage();
}

QImage fullSnapshot(QWidget* view)
{
    const QByteArray pdf = dataWithPDF(view);
    if (pdf.isEmpty()) return QImage();
    QBuffer buffer;
    // The data has to be set before the buffer is opened, as QBuffer refuses it afterwards. The
    // buffer is declared before the document so that it outlives the document reading from it.
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return QImage();
    // Only the first page is rendered, at one pixel per point: a page of 612 by 792 points gives
    // an image of 612 by 792.
    return document.render(0, roundedUp(document.pagePointSize(0)));
}

QImage fullSnapshotForThumbSize(QWidget* view, const QSizeF& thumbSize)
{
    const QImage full = fullSnapshot(view);
    if (full.isNull()) return QImage();
    const QSize fitted = fittedSnapshotSize(thumbSize, QSizeF(full.size()));
    if (fitted.isEmpty()) return QImage();
    return full.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray dataWithPDF(QWidget* view)
{
    return platform::dataWithPDF(view);
}

// Only looks at the number the next print would get; it reserves nothing, so use takePrintCounter
// for a number that is to name a file.
int nextPrintCounter()
{
    return g_printCounter.load();
}

int takePrintCounter()
{
    return g_printCounter.fetch_add(1);
}

QString printingTemporaryFileName(int counter)
{
    return QStringLiteral("__varno_printing_temporary_paginated__%1__.pdf").arg(counter);
}

QByteArray dataWithPrintedPDF(QWidget* view, bool showProgressPanel,
                              const platform::PrintInfo& info)
{
    if (!view) return QByteArray();
    const int counter = takePrintCounter();
    // The number taken above keeps two prints in this process from writing to the same file.
    const QString path =
        QDir(varno::temporaryDirectory()).filePath(printingTemporaryFileName(counter));
    QByteArray data;
    platform::catchAndLog(
        QStringLiteral("dataWithPrintedPDFShowingProgressPanel:printInfo:"),
        QStringLiteral("NSView"), [&] {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPageLayout(info.pageLayout);
            std::unique_ptr<QProgressDialog> progress;
            if (showProgressPanel && qobject_cast<QApplication*>(QCoreApplication::instance())) {
                // The null button text leaves the dialog without a cancel button, and the minimum
                // duration of 0 overrides Qt's delay before showing it.
                progress = std::make_unique<QProgressDialog>(
                    QCoreApplication::translate("Localizable", "Printing…"), QString(), 0, 100,
                    view->window());
                progress->setMinimumDuration(0);
                progress->show();
            }
            // The file is read only after printWidget reports success, because by then painting
            // has ended and the PDF is complete.
            if (printWidget(view, printer, progress.get()))
                data = varno::dataWithUncachedContentsOfFile(path);
        });
    // Removed whether or not printing worked; the result is already in memory.
    QFile::remove(path);
    if (data.isEmpty()) {
        platform::log(QStringLiteral("The view could not be printed to PDF."));
        return QByteArray();
    }
    return data;
}

QByteArray dataWithPrintedPDF(QWidget* view, bool showProgressPanel)
{
    return dataWithPrintedPDF(view, showProgressPanel, printInfo());
}

platform::PrintInfo printInfo()
{
    return platform::sharedPrintInfo();
}

void setMarginsLeft(platform::PrintInfo& info, double left, double top, double right, double bottom)
{
    info.pageLayout.setUnits(QPageLayout::Point);
    // The minimum margins are cleared first because QPageLayout rejects margins below its minimum
    // and would keep the old ones.
    info.pageLayout.setMinimumMargins(QMarginsF());
    info.pageLayout.setMargins(QMarginsF(left, top, right, bottom));
}

// The imageable rectangle counts y from the bottom of the paper, so its y is the bottom margin and
// the top margin is what remains above it. For paper of 612 by 792 and a rectangle at 18, 40 of
// 576 by 734, the margins are left 18, top 18, right 18 and bottom 40. The page size is set first
// because the permitted margins depend on it.
void setMarginsToImageablePageBounds(platform::PrintInfo& info, const QSizeF& paper,
                                     const QRectF& imageable)
{
    info.pageLayout.setUnits(QPageLayout::Point);
    info.pageLayout.setPageSize(QPageSize(paper, QPageSize::Point));
    setMarginsLeft(info, imageable.x(), paper.height() - (imageable.y() + imageable.height()),
                   paper.width() - (imageable.x() + imageable.width()), imageable.y());
}

platform::PrintInfo printInfoPaginatedVertical(int pagination, bool centered)
{
    platform::PrintInfo info = platform::sharedPrintInfo();
    // Values outside 0 to 2 are pulled to the nearer end, so 5 becomes 2 and -1 becomes 0.
    info.verticalPagination = std::clamp(pagination, 0, 2);
    info.verticallyCentered = centered;
    return info;
}

// True means that printing was attempted or the panel was opened, not that pages came out: a
// failed print is only logged, and a cancelled panel has already returned true.
bool printOperationWithView(QWidget* view, const platform::PrintInfo& info, bool printPanel,
                            bool progressPanel)
{
    if (!view) return false;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(info.pageLayout);
    QPointer<QWidget> target(view);
    // With a panel this runs after the function has returned, so it shares ownership of the
    // printer and watches the view through a QPointer.
    auto run = [printer, target, progressPanel] {
        if (!target) return;
        std::unique_ptr<QProgressDialog> progress;
        if (progressPanel) {
            progress = std::make_unique<QProgressDialog>(
                QCoreApplication::translate("Localizable", "Printing…"), QString(), 0, 100,
                target->window());
            progress->setMinimumDuration(0);
            progress->show();
        }
        if (!printWidget(target, *printer, progress.get()))
            platform::log(QStringLiteral("The view could not be printed."));
    };
    if (!printPanel) {
        run();
        return true;
    }
    auto* dialog = new QPrintDialog(printer.get(), view->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Naming the view as context drops the connection when the view is destroyed. open does not
    // block, so printing waits for the accepted signal.
    QObject::connect(dialog, &QDialog::accepted, view, run);
    dialog->open();
    return true;
}

bool print(QWidget* view)
{
    return printOperationWithView(view, printInfo(), true, true);
}

bool printWithoutDialog(QWidget* view)
{
    return printOperationWithView(view, printInfo(), false, true);
}

void PrintingAccessoryViewController::setPrintOperation(
    const std::shared_ptr<PrintOperation>& operation)
{
    if (operation != m_printOperation) m_printOperation = operation;
}

void PrintingAccessoryViewController::setView(QWidget* view)
{
    if (view != m_view) m_view = view;
}

const platform::PrintInfo* PrintingAccessoryViewController::printInfo() const
{
    // The pointer leads into the print operation and holds only as long as that operation lives;
    // without an operation it is null.
    return m_printOperation ? &m_printOperation->printInfo : nullptr;
}

void PrintingAccessoryViewController::updatePrintPreview()
{
    if (m_printOperation && m_printOperation->preview) m_printOperation->preview->updatePreview();
}

// Visible here means having a parent widget. A hidden child counts as visible, and a top-level
// window does not even while it is on screen.
bool isVisible(const QWidget* view)
{
    return view && view->parentWidget();
}

// Shows a view by giving it a parent and hides it by taking the parent away. True is returned only
// when something changed, so a view already in the wanted state gives false.
bool makeVisible(QWidget* view, bool visible, QWidget* parent)
{
    if (!view) return false;
    if (visible) {
        if (view->parentWidget() || !parent) return false;
        view->setParent(parent);
        // setParent leaves a widget hidden, so it has to be shown again afterwards.
        view->show();
        return true;
    }
    if (!view->parentWidget()) return false;
    view->hide();
    // From here the view has no parent to delete it, so the caller has to keep hold of it.
    view->setParent(nullptr);
    return true;
}

// For a size of 40 by 20 around the point 100, 50 the rectangle starts at 80, 40.
QRectF centerRect(const QSizeF& size, const QPointF& point)
{
    return QRectF(point.x() - size.width() / 2, point.y() - size.height() / 2, size.width(),
                  size.height());
}

// Climbs to the last parent, even past a dialog to the widget that owns it, where QWidget::window
// would stop at the dialog.
QWidget* contentViewOfWindow(QWidget* view)
{
    if (!view) return nullptr;
    while (view->parentWidget())
        view = view->parentWidget();
    return view;
}

// Searches depth first: a child, then everything below it, then its next sibling. The view itself
// is not tested.
QWidget* subviewWithTag(QWidget* view, int tag)
{
    if (!view) return nullptr;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant value = child->property("tag");
        // An unset property converts to 0, so without the validity test a search for tag 0 would
        // match the first untagged widget.
        if (value.isValid() && value.toInt() == tag) return child;
        if (QWidget* found = subviewWithTag(child, tag)) return found;
    }
    return nullptr;
}

QWidget* subcontrolWithAction(QWidget* view, const QString& action)
{
    if (!view) return nullptr;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // An empty action matches nothing; otherwise it would find the first control that has no
        // action set. The search order is that of subviewWithTag.
        if (child->property("action").toString() == action && !action.isEmpty()) return child;
        if (QWidget* found = subcontrolWithAction(child, action)) return found;
    }
    return nullptr;
}

void resizeDelta(QWidget* view, int dx, int dy)
{
    if (view && (dx || dy)) view->resize(view->width() + dx, view->height() + dy);
}

void moveOriginDelta(QWidget* view, int dx, int dy)
{
    if (view && (dx || dy)) view->move(view->x() + dx, view->y() + dy);
}

// The frame grows by amount on all four sides, so its centre stays put: 10, 10, 100 by 50 enlarged
// by 5 becomes 5, 5, 110 by 60. A negative amount shrinks it.
QRect enlargedFrame(const QRect& frame, int amount)
{
    return QRect(frame.x() - amount, frame.y() - amount, frame.width() + 2 * amount,
                 frame.height() + 2 * amount);
}

void enlargeFrame(QWidget* view, int amount)
{
    if (!view) return;
    view->setGeometry(enlargedFrame(view->geometry(), amount));
    view->update();
}

bool popUpMenu(QWidget* view, QMenu* menu, const QPoint& location, const QFont* font)
{
    if (!view) return false;
    if (!menu) menu = platform::contextualMenu(view);
    if (!menu) return false;
    // The font is set on the menu itself and stays there after it closes. popup returns at once,
    // so true means the menu was opened, not that an item was chosen.
    if (font) menu->setFont(*font);
    menu->popup(view->mapToGlobal(location));
    return true;
}

// As in the two tool tip functions below, a negative segment index means that no segment has the
// tag, and nothing is changed.
void setLabelForTag(SegmentedControl* control, const QString& label, int tag)
{
    if (!control) return;
    const int segment = control->segmentForTag(tag);
    if (segment >= 0) control->setLabel(label, segment);
}

QString toolTipForTag(const SegmentedControl* control, int tag)
{
    if (!control) return QString();
    const int segment = control->segmentForTag(tag);
    return segment >= 0 ? control->toolTipForSegment(segment) : QString();
}

void setToolTipForTag(SegmentedControl* control, const QString& toolTip, int tag)
{
    if (!control) return;
    const int segment = control->segmentForTag(tag);
    if (segment >= 0) control->setToolTip(toolTip, segment);
}

// Cuts the fraction off toward zero instead of rounding, so 2.9 gives 2 and -2.9 gives -2. Digits
// and grouping follow the default locale.
QString formattedFloat(double value)
{
    return QLocale().toString(std::trunc(value), 'f', 0);
}

QString formattedInt(int value)
{
    return QLocale().toString(value);
}

void setFormattedFloatValue(QWidget* control, double value)
{
    textOf(control, formattedFloat(value));
}

void setFormattedIntValue(QWidget* control, int value)
{
    textOf(control, formattedInt(value));
}

void setRegularSizeAndRoundRectBezelStyle(QAbstractButton* button)
{
    if (!button) return;
    // An auto-raising tool button draws its frame only under the mouse; switching that off keeps
    // the frame in view.
    if (auto* tool = qobject_cast<QToolButton*>(button)) tool->setAutoRaise(false);
    button->setAttribute(Qt::WA_MacNormalSize);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Copies the dynamic properties that setActionTarget writes and subcontrolWithAction searches. A
// property unset on the other control is cleared on this one.
void setActionAndTargetFrom(QWidget* control, const QWidget* other)
{
    if (!control || !other) return;
    control->setProperty("action", other->property("action"));
    control->setProperty("target", other->property("target"));
}

void setActionTarget(QWidget* control, const QString& action, QObject* target)
{
    if (!control) return;
    control->setProperty("action", action);
    // The target is stored as a plain object pointer, which does not keep it alive.
    control->setProperty("target", QVariant::fromValue(target));
}

// The effect is created without a parent and belongs to the caller until a widget takes it with
// setGraphicsEffect. An invalid colour leaves Qt's default shadow colour in place.
QGraphicsDropShadowEffect* shadowWithOffset(const QSizeF& offset, int blurRadius,
                                            const QColor& color)
{
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(offset.width(), offset.height());
    shadow->setBlurRadius(blurRadius);
    if (color.isValid()) shadow->setColor(color);
    return shadow;
}

} // namespace webcapture
