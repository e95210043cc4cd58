/*
 * Shows one picture in a graphics scene and keeps the image as read, a turn angle and a zoom
 * factor apart. Turning rotates the scene item for display and a copy for saving or printing, so
 * the stored pixels stay as they were read. A zoom code sets the factor, and the fitting codes
 * work it out again after a resize or a turn. Loading releases the old picture, reads the new one,
 * shows it and then zooms, because the fitting factors need the picture's size. The window size is
 * computed by a static function from plain numbers that a member gathers from view, tab and
 * screen.
 */
#include "Zaro/windows/PictureView.h"

#include "Zaro/record/KRecord.h"
#include "Zaro/windows/MovieView.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/TextView.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <cmath>

namespace {

QString localized(const char* table, const char* key)
{
    return platform::localizedStringInTable(table, QString::fromLatin1(key));
}

QSize roundedSize(double w, double h)
{
    return QSize(int(std::trunc(w + 0.5)), int(std::trunc(h + 0.5)));
}

} // namespace

PictureView::PictureView(QWidget* parent) : QGraphicsView(parent)
{
    // The scene is a child of the view, so it goes with the view and needs no delete.
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignCenter);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Zooming and resizing keep the point at the centre of the view in place.
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHint(QPainter::SmoothPixmapTransform);
    updateScrollers();
}

PictureView::~PictureView()
{
    releaseImage();
}

// The old picture goes first, so the view is empty after any failure. A URL that is not a local
// file gives an empty path, and the reader then fails and is logged like any unreadable file.
bool PictureView::setImageWithURL(const QUrl& url)
{
    releaseImage();
    if (url.isEmpty()) return false;
    QImageReader reader(url.toLocalFile());
    // Applies the orientation recorded in the file while reading, so m_angle counts only the turns
    // made in this view.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        platform::log(QStringLiteral("PictureView: No picture in '%1' (%2).")
                          .arg(url.toString(), reader.errorString()));
        return false;
    }
    m_image = image;
    m_angle = 0;
    showImage();
    // The stored code is applied to the new picture, even one that was set while the view had
    // none.
    zoomTo(_zoom, true);
    return true;
}

// Builds the scene anew from m_image and m_angle. clear() deletes the old pixmap item, so m_item
// must be reset right after it or it would dangle.
void PictureView::showImage()
{
    scene()->clear();
    m_item = nullptr;
    if (m_image.isNull()) {
        scene()->setSceneRect(QRectF());
        return;
    }
    m_item = scene()->addPixmap(QPixmap::fromImage(m_image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    // The item turns about its own centre. A 400 by 300 picture turned by 90 then covers x 50 to
    // 350 and y -50 to 350, so the scene rectangle is taken from the turned bounds; otherwise the
    // scroll ranges would still be those of the unturned picture.
    m_item->setTransformOriginPoint(m_item->boundingRect().center());
    m_item->setRotation(m_angle);
    scene()->setSceneRect(m_item->sceneBoundingRect());
}

// Without a turn this is the stored image itself, which shares its pixels; otherwise each call
// computes a new turned copy, so callers that need it twice should keep the result.
QImage PictureView::image() const
{
    if (m_image.isNull() || m_angle == 0) return m_image;
    return m_image.transformed(QTransform().rotate(m_angle));
}

// Empties the scene and resets the angle but leaves the zoom code and autoresizing alone, as
// setImageWithURL() goes on with them for the next picture.
void PictureView::releaseImage()
{
    if (scene()) scene()->clear();
    m_item = nullptr;
    m_image = QImage();
    m_angle = 0;
    if (scene()) scene()->setSceneRect(QRectF());
}

// A picture at 300 dots an inch gives 72 / 300 = 0.24. The test for more than 1.0 also keeps a
// resolution of zero out of the division.
double PictureView::actualSizeFactor() const
{
    if (m_image.isNull()) return 1.0;
    // A picture without a recorded resolution counts as 72 dots an inch.
    const double dpi = m_image.dotsPerMeterX() * 0.0254;
    return dpi > 1.0 ? 72.0 / dpi : 1.0;
}

void PictureView::setZoomFactor(double factor)
{
    // Written as a negated comparison so that NaN is refused too, since every comparison with NaN
    // is false. A refused factor leaves the old one in force.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    // Steps stop where the picture would be a dot or one pixel a screen.
    m_zoom = qBound(kMinZoomFactor, factor, kMaxZoomFactor);
    // Replaces the whole transform instead of multiplying into it, so repeated zooming adds up no
    // rounding errors in the matrix.
    setTransform(QTransform::fromScale(m_zoom, m_zoom));
}

// Turning it on fits the picture at once; turning it off keeps the present factor. The zoom code
// is not changed, so the scroll bars still follow the old code.
void PictureView::setAutoresizes(bool on)
{
    m_autoresizes = on;
    if (on && hasImage()) setZoomFactor(fitFactor());
}

// A picture 1000 wide in a viewport 800 wide gives 0.8, one 500 wide gives 1.0. The size is the
// turned one, so a quarter turn changes the result.
double PictureView::widthFactor() const
{
    const QSize pixels = imageSize();
    if (pixels.width() <= 0) return 1.0;
    const double factor = double(viewport()->width()) / pixels.width();
    if (!(factor > 0)) return 1.0;
    return qMin(1.0, factor);
}

// The tighter side decides: 2000 by 1000 in a viewport of 800 by 600 gives the smaller of 0.4 and
// 0.6. A viewport without area yields 1.0, not a factor of zero.
double PictureView::fitFactor() const
{
    const QSize pixels = imageSize();
    if (pixels.isEmpty()) return 1.0;
    const QSize room = viewport()->size();
    const double factor =
        qMin(double(room.width()) / pixels.width(), double(room.height()) / pixels.height());
    // Small pictures keep their size: a fit never enlarges.
    return factor > 0 ? qMin(1.0, factor) : 1.0;
}

// The code is stored before anything else because updateScrollers(), resizeEvent() and
// afterRotation() decide by it. ZoomIn and ZoomOut work from the present factor, the other known
// codes set it outright.
void PictureView::zoomTo(int code, bool scrollers)
{
    _zoom = code;
    if (hasImage()) {
        switch (code) {
        case ActualSize:
            m_autoresizes = false;
            setZoomFactor(actualSizeFactor());
            break;
        case AllPixels:
            if (m_autoresizes || m_zoom != 1.0) {
                m_autoresizes = false;
                setZoomFactor(1.0);
            }
            break;
        case ZoomIn:
            m_autoresizes = false;
            // Steps start from whatever factor is in force: from a fitted 0.5 one step gives about
            // 0.595 and four give about 1.0.
            setZoomFactor(m_zoom * kZoomStep);
            break;
        case ZoomOut:
            m_autoresizes = false;
            setZoomFactor(m_zoom / kZoomStep);
            break;
        case ZoomToFit:
            setZoomFactor(fitFactor());
            // The one code that turns autoresizing on, so later resizes and turns fit the picture
            // again.
            m_autoresizes = true;
            break;
        case ZoomToWidth:
            m_autoresizes = false;
            setZoomFactor(widthFactor());
            break;
        // An unknown code changes neither the factor nor autoresizing.
        default:
            break;
        }
    }
    if (scrollers) updateScrollers();
}

void PictureView::updateScrollers()
{
    // Scroll bars show only where the code can need them.
    Qt::ScrollBarPolicy horizontal = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded;
    // A fitted picture lies wholly inside the viewport, so bars would only take room from it.
    // Zoomed to width it can still be too high, so there the vertical bar stays available.
    if (!hasImage() || _zoom == ZoomToFit) {
        horizontal = vertical = Qt::ScrollBarAlwaysOff;
    } else if (_zoom == ZoomToWidth) {
        horizontal = Qt::ScrollBarAlwaysOff;
    }
    setHorizontalScrollBarPolicy(horizontal);
    setVerticalScrollBarPolicy(vertical);
}

// ZoomToWidth is tested first because zoomTo() switches autoresizing off for it; the flag alone
// would leave the width fit out. A vertical bar that appears narrows the viewport, which comes
// through here as well.
void PictureView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (!hasImage()) return;
    if (_zoom == ZoomToWidth)
        setZoomFactor(widthFactor());
    else if (m_autoresizes)
        setZoomFactor(fitFactor());
}

// --- Rotation and sizes --------------------------------------------------------------------

void PictureView::rotateLeft(QObject* sender)
{
    (void)sender;
    if (!hasImage()) return;
    // Sent while m_angle still has the old value, so receivers can read the picture as it was.
    emit imageWillChange();
    // Adds 270 instead of taking 90 away, because % of a negative number stays negative in C++: 0
    // becomes 270 and 90 becomes 0, so the angle stays one of 0, 90, 180 and 270.
    m_angle = (m_angle + 270) % 360;
    afterRotation();
}

void PictureView::rotateRight(QObject* sender)
{
    (void)sender;
    if (!hasImage()) return;
    emit imageWillChange();
    m_angle = (m_angle + 90) % 360;
    afterRotation();
}

// Called once m_angle has its new value, as showImage() and the fitting factors all read it.
void PictureView::afterRotation()
{
    showImage();
    // The fitting codes fit the turned picture; a fixed factor stays.
    if (_zoom == ZoomToWidth)
        setZoomFactor(widthFactor());
    else if (m_autoresizes)
        setZoomFactor(fitFactor());
    updateScrollers();
}

QSize PictureView::imageSize() const
{
    if (m_image.isNull()) return QSize(0, 0);
    // 90 and 270 leave a remainder of 90 and swap the sides; 0 and 180 leave none.
    return m_angle % 180 ? m_image.size().transposed() : m_image.size();
}

QSize PictureView::pixelSize() const
{
    if (m_image.isNull()) return QSize(0, 0);
    const QSize pixels = m_image.size();
    const QSize shown = imageSize();
    const bool pixelsLandscape = pixels.width() > pixels.height();
    const bool shownLandscape = shown.width() > shown.height();
    // Swaps the sides only when the shown picture lies the other way: 4000 by 3000 turned by 90
    // gives 3000 by 4000. A square counts as not landscape both times and stays.
    return pixelsLandscape != shownLandscape ? pixels.transposed() : pixels;
}

QSize PictureView::displaySize() const
{
    const QSize shown = imageSize();
    return roundedSize(shown.width() * m_zoom, shown.height() * m_zoom);
}

// --- The window size for the picture ---------------------------------------------------------

QSize PictureView::maxWindowSize(const WindowSizeInput& in)
{
    // Takes the size the picture wants and changes the window by what the scroll view lacks or has
    // too much. With a window of 800 by 600, a scroll view of 780 by 500, a picture of 1000 by
    // 700, ZoomToFit and a border of 1, 1002 by 702 is needed, so the window becomes 1022 by 802.
    QSize content;
    if (!in.hasImage)
        content = in.recordPixelSize;
    else if (in.init || in.zoomCode == ZoomToFit || in.zoomCode == ZoomToWidth)
        content = in.pixelSize;
    else
        content = in.displaySize;
    const double ratio = content.width() > 0 ? double(content.height()) / content.width() : 0.0;

    const bool horizontalScroller = in.zoomCode != ZoomToFit;
    const bool verticalScroller = in.zoomCode >= 0 && in.zoomCode <= 4;
    // A vertical bar stands beside the picture and takes width, a horizontal one lies below it and
    // takes height.
    const int neededWidth =
        content.width() + (verticalScroller ? in.scrollerExtent : 0) + 2 * in.borderWidth;
    const int neededHeight =
        content.height() + (horizontalScroller ? in.scrollerExtent : 0) + 2 * in.borderWidth;

    // Whatever surrounds the scroll view in the window keeps its size; only the difference is
    // added, and it may be negative.
    double width = in.proposed.width() + (neededWidth - in.scrollViewSize.width());
    double height = in.proposed.height() + (neededHeight - in.scrollViewSize.height());

    const double visibleWidth = in.screenVisibleFrame.width();
    const double visibleHeight = in.screenVisibleFrame.height();
    if (width > visibleWidth) {
        // A picture that follows the window's width gets lower with it: at a ratio of 0.5, 200 too
        // wide takes 100 off the height. For the other codes the picture keeps its factor and
        // scrolls.
        if (in.zoomCode == ZoomToFit || in.zoomCode == ZoomToWidth)
            height -= std::ceil((width - visibleWidth) * ratio);
        width = visibleWidth;
    }
    if (height > visibleHeight) {
        // Only a full fit narrows with the height: at a ratio of 0.5, 150 too high takes 300 off
        // the width. The ratio is 0 for content without width and must not divide.
        if (in.zoomCode == ZoomToFit && ratio > 0)
            width -= std::ceil((height - visibleHeight) / ratio);
        height = visibleHeight;
    }
    return QSize(int(width), int(height));
}

QSize PictureView::maxWindowSize(const QSize& proposed, const ZaroTab* tab, bool init) const
{
    WindowSizeInput in;
    in.proposed = proposed;
    // The tab's code goes before the view's own; without a tab the view's code is used.
    in.zoomCode = tab ? tab->imageZoom() : _zoom;
    in.hasImage = hasImage();
    in.init = init;
    if (tab && tab->record()) {
        const KRecordSize pixels = tab->record()->pixelSize();
        in.recordPixelSize = QSize(int(pixels.width), int(pixels.height));
    }
    in.pixelSize = pixelSize();
    in.displaySize = displaySize();
    in.scrollViewSize = size();
    in.scrollerExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    in.borderWidth = frameWidth();
    const QScreen* screen = window() ? window()->screen() : nullptr;
    // Without a screen a plain 1024 by 768 stands in, so the limits never become zero.
    in.screenVisibleFrame = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return maxWindowSize(in);
}

// --- Saving and printing -------------------------------------------------------------------------

bool PictureView::writeToFile(const QString& path, bool atomically) const
{
    const QImage shown = image();
    if (shown.isNull() || path.isEmpty()) return false;
    // The TIFF is encoded in memory first, so a picture that cannot be encoded leaves the target
    // file untouched.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    if (!writer.write(shown)) {
        platform::log(
            QStringLiteral("PictureView: No TIFF for '%1' (%2).").arg(path, writer.errorString()));
        return false;
    }
    QString error;
    bool ok;
    if (atomically) {
        ok = platform::FileSystem::replaceFile(path, data, &error);
    } else {
        // Writes into the path itself, which is emptied on opening. Fewer bytes written than asked
        // for count as a failure.
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             file.write(data) == data.size();
        if (!ok) error = file.errorString();
    }
    if (!ok) platform::log(QStringLiteral("PictureView: Cannot write '%1' (%2).").arg(path, error));
    return ok;
}

void PictureView::setUpPrinter(QPrinter& printer) const
{
    // Margins at the imageable bounds: the printable area is the page.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    const QImage shown = image();
    // Goes by the turned picture; a square one prints in portrait. print() calls this before the
    // painter begins, so the first page already has the orientation.
    if (!shown.isNull())
        printer.setPageOrientation(shown.width() > shown.height() ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
}

void PictureView::drawWholeImage(QPainter& painter, const QRectF& rect) const
{
    const QImage shown = image();
    if (shown.isNull() || rect.isEmpty()) return;
    QSizeF size = shown.size();
    // Scales only what is too large: 4000 by 3000 into 800 by 800 becomes 800 by 600, while a
    // smaller picture keeps one unit a pixel.
    if (size.width() > rect.width() || size.height() > rect.height())
        size.scale(rect.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.topLeft(), size), shown);
}

bool PictureView::print(QPrinter& printer) const
{
    if (!hasImage()) return false;
    setUpPrinter(printer);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Only the size of the printable area is used, because without full page mode the painter's
    // origin is already at its top left corner.
    QRectF area(QPointF(0, 0), page.size());
    // Centred both ways: the drawing starts where the fitted picture is centred.
    QSizeF size = image().size();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    // Half of the space left over goes before the picture: 1000 wide in an area 2400 wide starts
    // at 700. The rectangle is already fitted, so drawWholeImage() does not move or shrink it
    // further.
    area = QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                  size);
    drawWholeImage(painter, area);
    return painter.end();
}

// --- Events
// -----------------------------------------------------------------------------------------

void PictureView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // The arrow keys and space drive the scroll bars directly. Other keys go to the base class and
    // return before accept(), so it decides whether they travel on to the parent.
    switch (event->key()) {
    case Qt::Key_Down:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Left:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Space:
        vertical->triggerAction(event->modifiers() & Qt::ShiftModifier
                                    ? QAbstractSlider::SliderPageStepSub
                                    : QAbstractSlider::SliderPageStepAdd);
        break;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    // Set before the base class handles the press and cleared only after it has handled the
    // release, so imageIsLocked() holds throughout the drag.
    _blockEdit = true;
    QGraphicsView::mousePressEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    _blockEdit = false;
}

ZaroTab* PictureView::zaroTab() const
{
    auto* zaroWindow = qobject_cast<ZaroWindow*>(window());
    return zaroWindow ? zaroWindow->zaroTabForView(this) : nullptr;
}

QMenu* PictureView::menuForEvent(const QPoint& position)
{
    (void)position;
    auto* zaroWindow = qobject_cast<ZaroWindow*>(window());
    if (!hasImage() || !zaroWindow) return nullptr;
    ZaroTab* current = zaroWindow->currentZaroTab();
    PictureView* imageView = current ? current->imageView() : nullptr;
    if (imageView != this) return nullptr;

    // The view is the parent, so a menu that its caller does not delete goes with the view at the
    // latest.
    auto* menu = new QMenu(this);
    auto zoomItem = [&](const char* title, int tag) {
        // The tag carries the zoom code and the window is the target, while the rotate items below
        // go straight to this view.
        auto* item = new platform::ActionItem(localized(nullptr, title), QStringLiteral("setZoom:"),
                                              menu, tag, platform::ActionOrigin::ContextMenu);
        item->setTarget(zaroWindow);
        menu->addAction(item);
    };
    zoomItem("Actual Size", ActualSize);
    zoomItem("All Pixels", AllPixels);
    menu->addSeparator();
    zoomItem("Zoom In", ZoomIn);
    zoomItem("Zoom Out", ZoomOut);
    menu->addSeparator();
    zoomItem("Zoom To Fit", ZoomToFit);
    zoomItem("Zoom To Width", ZoomToWidth);
    if (imageView->isEditable()) {
        menu->addSeparator();
        for (const auto& [title, selector] :
             {std::pair{"Rotate Left", "rotateLeft:"}, std::pair{"Rotate Right", "rotateRight:"}}) {
            auto* item = new platform::ActionItem(localized("MainMenu", title),
                                                  QString::fromLatin1(selector), menu, 0,
                                                  platform::ActionOrigin::ContextMenu);
            item->setTarget(imageView);
            menu->addAction(item);
        }
    }
    return menu;
}

void PictureView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    // Connected before the menu opens, so the hiding cannot be missed. deleteLater waits for the
    // event loop, as the menu must not be destroyed inside its own signal.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    platform::ActionRouter::shared().popUpContextMenu(menu, this, event->globalPos());
    event->accept();
}

// --- Which views zoom
// ----------------------------------------------------------------------------------

bool canZoomIn(const QWidget* view)
{
    // The casts accept subclasses too, and a null view gives false.
    return qobject_cast<const TextView*>(view) || qobject_cast<const PictureView*>(view) ||
           qobject_cast<const MovieView*>(view);
}

bool canZoomOut(const QWidget* view)
{
    return canZoomIn(view);
}
