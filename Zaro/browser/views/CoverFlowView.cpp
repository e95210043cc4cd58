/*
 * Draws the children of a ManagerItem as a row of covers, the front one flat and the others turned
 * aside, with the selected child's title and subtitle below. The selection is a whole index, while
 * the drawing follows a fractional position that an animation moves towards it, so covers slide
 * and turn in between. Painting asks for each visible cover's picture and gets an empty image
 * until one is ready: picture files are scaled on the thread pool, the rest are made a few at a
 * time by a timer. Hit tests use the same placement as painting. A reload drops the stored
 * pictures and raises a generation number, by which late results are recognised and discarded.
 */
#include "Zaro/browser/views/CoverFlowView.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/RecordDrags.h"
#include "Zaro/browser/views/RecordPictures.h"
#include "Zaro/record/KRecord.h"
#include "platform/Pasteboard.h"

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPicturesPerTurn = 4;   // covers made between two events
constexpr double kSideAngle = 62.0;   // degrees a side cover is turned
constexpr double kSideScale = 0.72;   // and how much smaller it stands
constexpr double kFirstGap = 0.58;    // the front cover's neighbours, in cover sides
constexpr double kSideGap = 0.19;     // between side covers, in cover sides
} // namespace

CoverFlowView::CoverFlowView(QWidget* parent) : QWidget(parent)
{
    // Strong focus lets the view take the keyboard by Tab as well as by click; the arrow keys
    // depend on it.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent paints no background itself, so the dark Window colour set below reaches the
    // screen only through this fill.
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(24, 24, 26));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    setPalette(dark);
    setMinimumSize(240, 160);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves only the drawing position; m_selected already holds the target.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
    // With an interval of 0 the timer fires once the waiting events are handled, so covers are
    // made in small batches without holding up input or painting.
    m_pictureTimer.setInterval(0);
    connect(&m_pictureTimer, &QTimer::timeout, this, &CoverFlowView::makePictures);
}

CoverFlowView::~CoverFlowView() { ++m_generation; }

// Gives 0 without a root and for a negative child count. Other methods rely on this: a count above
// 0 means m_root may be dereferenced.
int CoverFlowView::count() const { return m_root ? std::max(m_root->numberOfChildren(), 0) : 0; }

unsigned CoverFlowView::numberOfBrowserItems() { return unsigned(count()); }

void CoverFlowView::setRoot(ManagerItem* root)
{
    m_root = root;
    // No record is asked for, so the index carries over, clamped to the new count: index 6 becomes
    // 2 under a root with three children, and -1 under an empty or null root.
    reloadAll(false, 0, {}, {});
}

// Takes any index and clamps it, so callers may step past either end. With five covers, 7 selects
// 4 and -1 selects 0; with none the selection is -1.
void CoverFlowView::setSelectedIndex(int index)
{
    const int n = count();
    index = n > 0 ? std::clamp(index, 0, n - 1) : -1;
    // Choosing the current cover again ends here, with no glide and no signal.
    if (index == m_selected) return;
    // Set before the calls below, so that whoever reacts to them already reads the new selection.
    m_selected = index;
    glideTo(index < 0 ? 0 : index);
    if (index >= 0) CoverFlowItems::didSelectItemAtIndex(this, index);
    emit selectionChanged();
}

// Moves the drawing position, by animation or at once when the duration is not positive or the
// view is hidden. A glide that is still running is stopped, and the new one starts from where the
// covers stand, so quick key presses don't make them jump.
void CoverFlowView::glideTo(double position)
{
    m_animation.stop();
    if (m_animationDuration <= 0 || !isVisible()) {
        m_position = position;
        update();
        return;
    }
    m_animation.setDuration(m_animationDuration);
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(position);
    m_animation.start();
}

// --- Reloads ------------------------------------------------------------------------

unsigned CoverFlowView::reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                                 const QList<KRecord*>& selection)
{
    // Callers get the bits of the item's own reload back, or 0 without a root.
    if (!m_root) return 0;
    // The record, not the place: the children may be sorted anew.
    KRecord* kept = selectedRecord();
    const unsigned bits = m_root->reloadDataAfterOperation(operation, records);
    // Changed rows or a changed tree take precedence over a mere redraw, since reloadAll throws
    // away all pictures anyway.
    if (bits & (KReloadRows | KReloadTree)) {
        reloadAll(false, operation, selection, kept ? QList<KRecord*>{kept} : QList<KRecord*>());
    } else if (bits & KReloadRedraw) {
        // A changed record may show another picture.
        for (KRecord* record : records) {
            // Both entries must go: with the picture alone removed, pictureFor would take the
            // record as already asked for and return an empty image.
            m_pictures.remove(record);
            m_requested.remove(record);
        }
        update();
    }
    return bits;
}

// Rebuilds the state for the current children and jumps to the selection without a glide. The
// records in selection are looked for first; oldSelection counts only when that list is empty.
void CoverFlowView::reloadAll(bool, quint32, const QList<KRecord*>& selection,
                              const QList<KRecord*>& oldSelection)
{
    // Pictures still being scaled carry the former number, and their results are dropped on
    // arrival.
    ++m_generation;
    m_pictures.clear();
    m_requested.clear();
    m_pending.clear();
    // A running glide would go on writing m_position and undo the place set below.
    m_animation.stop();
    const QList<KRecord*> wanted = !selection.isEmpty() ? selection : oldSelection;
    const int n = count();
    // The fallback when no wanted record is found: the old place, clamped. If the last of five
    // covers (index 4) goes, index 3 is selected.
    int index = n > 0 ? std::clamp(m_selected, 0, n - 1) : -1;
    if (!wanted.isEmpty())
        for (int i = 0; i < n; ++i)
            if (ManagerItem* child = m_root->childAtIndex(i); child && wanted.contains(child->record())) {
                // The first match in the order of the children wins, not the first record in the
                // wanted list.
                index = i;
                break;
            }
    m_selected = index;
    m_position = std::max(index, 0);
    update();
    // Sent even when the index is the same, because another record may now stand there.
    emit selectionChanged();
}

// --- Geometry -------------------------------------------------------------------------------

QRectF CoverFlowView::coverSquare() const
{
    // The tightest limit wins. In a window of 800 by 400 the height allows 248 and the width 288,
    // so the side is 248 unless kCoverSide is smaller, and the square starts at x 276, y 32.
    const double side = std::floor(std::min({height() * 0.62, width() * 0.36, kCoverSide}));
    return {(width() - side) / 2.0, height() * 0.08, side, side};
}

// Maps a cover's own square, from (0, 0) to (side, side), into the view. Distance d from the
// drawing position decides everything: up to 1 the cover gradually turns, shrinks and moves aside,
// beyond that it only moves further and finally fades.
CoverFlowView::Placement CoverFlowView::placement(int index) const
{
    const QRectF square = coverSquare();
    const double side = square.width();
    const double d = index - m_position;
    const double t = std::min(std::abs(d), 1.0); // 0 in front, 1 turned away
    const double sign = d < 0 ? -1.0 : 1.0;
    // With side 200, a cover at d = 2 is shifted by 200 * (0.58 + 0.19) = 154, and one halfway to
    // the front, at d = 0.5, by 200 * 0.58 * 0.5 = 58.
    const double shift = sign * side * (kFirstGap * t + std::max(std::abs(d) - 1.0, 0.0) * kSideGap);
    Placement out;
    // All covers stand on the front cover's floor line.
    const double scale = 1.0 - (1.0 - kSideScale) * t;
    // Transform steps act on a point in reverse order: the cover is first centred on the origin,
    // then scaled, turned about its own middle, and last moved into place. With side 200 and scale
    // 0.72 the centre lies 72 above the floor, half the cover's height of 144.
    out.transform.translate(square.center().x() + shift, square.bottom() - side * scale / 2.0);
    // Covers to the left face right, covers to the right face left.
    out.transform.rotate(-sign * kSideAngle * t, Qt::YAxis);
    out.transform.scale(scale, scale);
    out.transform.translate(-side / 2.0, -side / 2.0);
    // Full up to a distance of 4, then fading to nothing at 7; a distance of 5.5 gives 0.5.
    out.opacity = std::clamp(1.0 - std::max(std::abs(d) - 4.0, 0.0) / 3.0, 0.0, 1.0);
    return out;
}

// The picture's place inside a cover's own square: fitted, standing on the
// square's bottom edge.
static QRectF pictureRectInSquare(const QSizeF& picture, double side)
{
    // Without a picture the whole square counts, so a cover still loading can be clicked and has a
    // place for its empty frame.
    if (picture.isEmpty()) return {0, 0, side, side};
    // A 400 by 200 picture in a square of 200 becomes 200 by 100 and starts at y = 100.
    const QSizeF fitted = picture.scaled(side, side, Qt::KeepAspectRatio);
    return {(side - fitted.width()) / 2.0, side - fitted.height(), fitted.width(), fitted.height()};
}

// The visible shape of a cover in view coordinates, used for hit tests. It is empty for an index
// out of range and for a cover faded out completely, so neither can be hit.
QPolygonF CoverFlowView::coverOutline(int index) const
{
    if (index < 0 || index >= count()) return {};
    const Placement place = placement(index);
    if (place.opacity <= 0) return {};
    ManagerItem* child = m_root->childAtIndex(index);
    const auto it = child ? m_pictures.constFind(child->record()) : m_pictures.constEnd();
    const QSizeF size = it != m_pictures.constEnd() ? QSizeF(it->size()) : QSizeF();
    return place.transform.map(QPolygonF(pictureRectInSquare(size, coverSquare().width())));
}

QList<int> CoverFlowView::drawOrder() const
{
    // Only covers that can reach the window, the farthest first.
    QList<int> order;
    const int n = count();
    if (n == 0) return order;
    const double side = std::max(coverSquare().width(), 1.0);
    // Covers in half the window's width, plus two to spare. At width 800 and side 248 that is 400
    // / 47.12, rounded up to 9, so 11 covers on each side of the middle one.
    const int reach = int(std::ceil((width() / 2.0) / (side * kSideGap))) + 2;
    const int middle = std::clamp(int(std::lround(m_position)), 0, n - 1);
    for (int i = std::max(middle - reach, 0); i <= std::min(middle + reach, n - 1); ++i)
        order << i;
    // Sorted by the fractional position, so the overlap changes in the course of a glide. At
    // position 2.5 covers 2 and 3 are equally far, and the stable sort keeps 3 later and thus on
    // top.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return std::abs(a - m_position) > std::abs(b - m_position);
    });
    return order;
}

// Walks the drawing order backwards, so that where covers overlap the one painted last is found.
// Gives -1 when the point is on none.
int CoverFlowView::coverAt(const QPointF& point) const
{
    // Nearer covers lie on top.
    const QList<int> order = drawOrder();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const QPolygonF outline = coverOutline(*it);
        if (!outline.isEmpty() && outline.containsPoint(point, Qt::OddEvenFill)) return *it;
    }
    return -1;
}

// --- Pictures ----------------------------------------------------------------------------------

bool CoverFlowView::hasPictureForIndex(int index) const
{
    // Only looks, and starts no loading, unlike pictureFor. The range check comes first, as it
    // also covers a null root.
    ManagerItem* child = index >= 0 && index < count() ? m_root->childAtIndex(index) : nullptr;
    return child && m_pictures.contains(child->record());
}

// Returns the stored picture, or an empty image while one is on its way; the first call for a
// record starts the work. Needs a root, which callers check beforehand.
QImage CoverFlowView::pictureFor(int index)
{
    ManagerItem* child = m_root->childAtIndex(index);
    KRecord* record = child ? child->record() : nullptr;
    if (!record) return {};
    if (auto it = m_pictures.constFind(record); it != m_pictures.constEnd()) return *it;
    // Every repaint comes through here, so without this mark each one would queue the same picture
    // again.
    if (m_requested.contains(record)) return {};
    m_requested.insert(record, true);
    const CoverFlowItems::Representation rep = CoverFlowItems::imageRepresentation(*child);
    if (rep.type == CoverFlowItems::RepresentationType::QuickLookPath && record->isPicture()) {
        QPointer<CoverFlowView> self(this);
        const quint64 generation = m_generation;
        const QString path = rep.path;
        const QSize bound{int(kCoverSide), int(kCoverSide)};
        // The worker uses only the path and the size. The record pointer is merely carried along
        // and is not used until the queued call has checked the view and the generation.
        QThreadPool::globalInstance()->start([self, generation, record, path, bound] {
            QImage image = RecordPictures::scaledPicture(path, bound);
            // The result goes back to the application object's thread, because the view and its
            // tables must not be touched from the pool.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, record, image] {
                    if (!self || self->m_generation != generation) return;
                    if (image.isNull()) { // an unreadable file shows the icon
                        // makePictures then finds no ready image in the representation and falls
                        // back to the record's own picture or icon.
                        self->m_pending << record;
                        self->m_pictureTimer.start();
                        return;
                    }
                    self->m_pictures.insert(record, image);
                    self->update();
                },
                Qt::QueuedConnection);
        });
        return {};
    }
    m_pending << record;
    if (!m_pictureTimer.isActive()) m_pictureTimer.start();
    return {};
}

// Makes up to kPicturesPerTurn covers and returns to the event loop; the timer calls again until
// m_pending is empty.
void CoverFlowView::makePictures()
{
    const QSizeF bound(kCoverSide, kCoverSide);
    for (int done = 0; done < kPicturesPerTurn && !m_pending.isEmpty(); ++done) {
        KRecord* record = m_pending.takeFirst();
        ManagerItem* item = nullptr;
        // The item is looked up anew from its record, since only the record was queued; one no
        // longer among the children is skipped.
        for (int i = 0, n = count(); i < n && !item; ++i)
            if (ManagerItem* child = m_root->childAtIndex(i); child && child->record() == record)
                item = child;
        if (!item) continue;
        const CoverFlowItems::Representation rep = CoverFlowItems::imageRepresentation(*item);
        QImage picture;
        if (rep.type == CoverFlowItems::RepresentationType::Image)
            picture = RecordPictures::renderedImage(rep.image, bound, false);
        if (picture.isNull()) {
            // Movies, documents, links and the rest: the record's own
            // picture or icon.
            bool isIcon = false;
            picture = RecordPictures::renderedImage(item->iconWithSize(bound, bound, true, &isIcon),
                                                    bound, isIcon);
        }
        // Stored even if empty, so the record counts as done and isn't queued again at the next
        // repaint.
        m_pictures.insert(record, picture);
    }
    if (m_pending.isEmpty()) m_pictureTimer.stop();
    update();
}

// --- Drawing --------------------------------------------------------------------------------------

void CoverFlowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int n = count();
    if (n == 0) return;
    const QRectF square = coverSquare();
    const double side = square.width();
    const QList<int> order = drawOrder();
    // Farthest first, so nearer covers paint over the others. Only covers within reach and not
    // faded out ask for a picture, which keeps a long list from being loaded all at once.
    for (int index : order) {
        const Placement place = placement(index);
        if (place.opacity <= 0) continue;
        const QImage picture = pictureFor(index);
        const QRectF inSquare = pictureRectInSquare(QSizeF(picture.size()), side);
        painter.save();
        // Replaces the painter's transform instead of adding to it, because the placement already
        // leads to view coordinates; save and restore keep it from the next cover and the title.
        painter.setTransform(place.transform);
        painter.setOpacity(place.opacity);
        if (picture.isNull()) {
            painter.setPen(QPen(QColor(90, 90, 96), 1.5));
            painter.setBrush(QColor(40, 40, 44));
            // Drawn in a tenth of the side at left, right and top but not at the bottom, so the
            // empty frame stands on the floor too.
            painter.drawRoundedRect(inSquare.adjusted(side * 0.1, side * 0.1, -side * 0.1, 0), 8, 8);
        } else {
            painter.drawImage(inSquare, picture);
            // The floor's reflection, fading out.
            QImage mirror = picture.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            {
                // DestinationIn multiplies the mirrored picture by the gradient's alpha, from 90
                // of 255 (about 35 percent) at the floor to 0 at half height. This needs the
                // format with alpha chosen above, and the inner block ends this painter before the
                // image is drawn.
                QPainter fade(&mirror);
                fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                QLinearGradient gradient(0, 0, 0, mirror.height());
                gradient.setColorAt(0, QColor(0, 0, 0, 90));
                gradient.setColorAt(0.5, QColor(0, 0, 0, 0));
                fade.fillRect(mirror.rect(), gradient);
            }
            painter.drawImage(inSquare.translated(0, inSquare.height() + 2), mirror);
        }
        painter.restore();
    }
    // The front cover's title and subtitle.
    if (ManagerItem* front = m_selected >= 0 ? m_root->childAtIndex(m_selected) : nullptr) {
        QFont title = font();
        title.setBold(true);
        const QFontMetricsF metrics(title);
        const double y = square.bottom() + side * 0.28;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(title);
        const QRectF titleRect(8, y, width() - 16, metrics.height());
        painter.drawText(titleRect, Qt::AlignHCenter,
                         metrics.elidedText(CoverFlowItems::imageTitle(*front), Qt::ElideMiddle,
                                            titleRect.width()));
        const QString subtitle = CoverFlowItems::imageSubtitle(*front);
        if (!subtitle.isEmpty()) {
            const QFontMetricsF small(font());
            painter.setFont(font());
            painter.setPen(QColor(170, 170, 175));
            const QRectF subRect(8, titleRect.bottom() + 2, width() - 16, small.height());
            painter.drawText(subRect, Qt::AlignHCenter,
                             small.elidedText(subtitle, Qt::ElideMiddle, subRect.width()));
        }
    }
}

// --- Events ------------------------------------------------------------------------------------------

void CoverFlowView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = event->position();
    m_pressedFront = false;
    if (event->button() != Qt::LeftButton) return;
    const int index = coverAt(event->position());
    if (index < 0) return;
    // Only a press on the cover that is already selected can begin a drag; a press on another one
    // just brings it to the front.
    if (index == m_selected)
        m_pressedFront = true;
    else
        setSelectedIndex(index);
}

void CoverFlowView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_pressedFront || !m_root) return;
    if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so one press gives at most one drag.
    m_pressedFront = false;
    platform::Pasteboard pasteboard;
    if (!CoverFlowItems::writeItemsAtIndexes(*m_root, {m_selected}, pasteboard)) return;
    // Other programs take the record's file.
    if (KRecord* record = selectedRecord()) {
        const QByteArray files = RecordDrags::fileUriList({record});
        // The file type is added to what writeItemsAtIndexes has put there, and only if the record
        // yields a file list.
        if (!files.isEmpty() && pasteboard.addTypes({NSURLPboardType}) != 0)
            pasteboard.setData(files, NSURLPboardType);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(pasteboard.createMimeData());
    if (const QImage picture = pictureFor(m_selected); !picture.isNull())
        drag->setPixmap(QPixmap::fromImage(picture.scaled(96, 96, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation)));
    // Qt deletes the drag object itself once it is done. Copying is proposed by default, while the
    // target may choose to move or link.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

void CoverFlowView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = coverAt(event->position());
    if (index < 0 || !m_root) return;
    setSelectedIndex(index);
    // May yield no record, and then no signal is sent.
    if (KRecord* record = CoverFlowItems::recordToOpenAtIndex(*m_root, index))
        emit doubleClicked(record);
}

void CoverFlowView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // The larger of the two axes counts, and one wheel notch is 120: a delta of -120 moves one
    // cover to the right, 240 two to the left.
    const int steps = (std::abs(delta.x()) > std::abs(delta.y()) ? -delta.x() : -delta.y()) / 120;
    if (steps != 0) setSelectedIndex(std::max(m_selected, 0) + steps);
    // Accepted even at either end of the row, so that a scrolling parent doesn't start to move
    // instead.
    event->accept();
}

void CoverFlowView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // No check for the ends is needed here or below, as setSelectedIndex clamps.
        setSelectedIndex(m_selected - 1);
        break;
    case Qt::Key_Right:
        setSelectedIndex(m_selected + 1);
        break;
    case Qt::Key_Home:
        setSelectedIndex(0);
        break;
    case Qt::Key_End:
        setSelectedIndex(count() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (KRecord* record = selectedRecord()) emit doubleClicked(record);
        break;
    default:
        // Other keys go to the base class, which leaves them for the parent to handle.
        QWidget::keyPressEvent(event);
    }
}
