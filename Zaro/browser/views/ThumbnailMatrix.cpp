/*
 * Shows the children of one tree item as a grid of pictures with titles or info lines, and handles
 * selecting, renaming, dragging, dropping and printing them. A new root or a structural change
 * goes through reloadAll, which empties the cells and lets layoutForWidth compute the grid and
 * fill it again. Painting a cell without a picture requests one: files are decoded on the thread
 * pool, icons are drawn in batches by a timer, and both end in pictureArrived, which repaints the
 * cells. Results carry the value of m_generation from their request and are dropped once it has
 * moved on.
 */
#include "Zaro/browser/views/ThumbnailMatrix.h"

#include "Zaro/browser/views/RecordPictures.h"

#include "Classes/images/ImageDrawing.h"
#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "Zaro/browser/RecordBadges.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/RecordDrags.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/ViewExtensions.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QThreadPool>
#include <QtGui/QDrag>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QKeySequence>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QMenu>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace TL = ThumbnailLayout;

namespace {
constexpr int kIconsPerTurn = 8; // icons drawn between two events
constexpr int kAutoscrollMargin = 16; // points from the visible edge
constexpr int kAutoscrollInterval = 50; // ms

}

ThumbnailMatrix::ThumbnailMatrix(QWidget* parent)
    : QWidget(parent), DragAndDropMatrix(kThumbnailCellClass)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // With an interval of 0 Qt fires the timer when the waiting window events are done, so icons
    // are drawn between events and the view still answers the mouse and keys.
    m_iconTimer.setInterval(0);
    connect(&m_iconTimer, &QTimer::timeout, this, &ThumbnailMatrix::drawPictures);
    // The rename has to wait, because the click that starts it may turn out to be a double click
    // or a drag. Each press, double click, key or started drag stops this timer. kRenameDelay is
    // in seconds, the timer wants milliseconds.
    m_renameTimer.setSingleShot(true);
    m_renameTimer.setInterval(int(kRenameDelay * 1000));
    connect(&m_renameTimer, &QTimer::timeout, this, [this] { editSelection(); });
    m_autoscrollTimer.setInterval(kAutoscrollInterval);
    connect(&m_autoscrollTimer, &QTimer::timeout, this, &ThumbnailMatrix::autoscroll);
    // Set before the first layout, because layoutForWidth hands this height on to the grid
    // calculation.
    m_textHeight = TL::textHeightForSize(m_thumbSize, m_showInfo);
}

ThumbnailMatrix::~ThumbnailMatrix() { ++m_generation; }

// Climbs through all parents, because a widget inside a scroll area is a child of its viewport and
// not of the area itself. Returns null outside a scroll area, so callers have to check.
QScrollArea* ThumbnailMatrix::scrollArea() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
}

void ThumbnailMatrix::setRoot(ManagerItem* root)
{
    // The old tree is let go in order: a waiting rename is stopped, an open one is closed without
    // taking its text, and the cells are emptied, all before m_root changes. Otherwise cells or
    // the editor could still refer to items of the former root.
    m_renameTimer.stop();
    finishRenaming(false);
    setCells(0, 0, {});
    m_root = root;
    reloadAll({}, {});
}

void ThumbnailMatrix::setDataSource(OutlineDataSource* dataSource)
{
    m_dataSource = dataSource;
    // Without a data source the root becomes null, which counts as no children and leaves an empty
    // view.
    setRoot(dataSource ? dataSource->rootItem() : nullptr);
}

TL::SettingsOwner ThumbnailMatrix::settings() const { return TL::settingsOwnerForItem(m_root); }

void ThumbnailMatrix::initSettings(const TL::Settings& settings)
{
    setThumbSize(settings.thumbSize, settings.showInfo);
}

void ThumbnailMatrix::setThumbSize(const QSizeF& size, bool showInfo)
{
    if (size == m_thumbSize && showInfo == m_showInfo) return;
    // An empty size falls back to the default square, so later code can divide up and scale by a
    // real thumbnail size.
    m_thumbSize = size.isEmpty() ? QSizeF(TL::kDefaultThumbSide, TL::kDefaultThumbSide) : size;
    m_showInfo = showInfo;
    m_textHeight = TL::textHeightForSize(m_thumbSize, m_showInfo);
    // Pictures are made for one size; a new size asks again.
    ++m_generation;
    // The collections are cleared together. A record left in m_requested without its picture would
    // not be asked for again, because requestPicture returns early for it.
    m_pictures.clear();
    m_iconPictures.clear();
    m_requested.clear();
    m_pendingIcons.clear();
    layoutForWidth(width(), true);
    update();
}

unsigned ThumbnailMatrix::numberOfBrowserItems()
{
    // A negative count is taken as 0; cast to unsigned, -1 would become 4294967295 cells.
    return m_root ? unsigned(std::max(m_root->numberOfChildren(), 0)) : 0;
}

ManagerItem* ThumbnailMatrix::childAtIndex(int index) const
{
    return m_root ? m_root->childAtIndex(index) : nullptr;
}

// Computes the grid for a width and refills the cells if its shape changed. Resizing and a new
// thumbnail size pass saveSelection as true; reloadAll passes false, because it sets the selection
// itself afterwards.
void ThumbnailMatrix::layoutForWidth(int frameWidth, bool saveSelection)
{
    // Read before setItems replaces the cells, since the selection is found through them.
    const QList<KRecord*> kept =
        saveSelection ? selectedRecordsOfType(kThumbnailCellClass, true) : QList<KRecord*>();
    QScrollArea* area = scrollArea();
    const double viewHeight = area ? area->viewport()->height() : height() + 2;
    const TL::Grid old = m_grid;
    m_grid = TL::layoutForFrame(m_thumbSize, m_showInfo, m_textHeight, int(numberOfBrowserItems()),
                                frameWidth, viewHeight);
    // A resize that leaves rows and columns alone keeps the cells and their selection. The last
    // test compares slots and not items: ten items in 4 columns take 3 rows, so 12 slots, the last
    // two of them empty.
    if (old.rows != m_grid.rows || old.columns != m_grid.columns ||
        total() != m_grid.rows * m_grid.columns) {
        QList<ManagerItem*> items;
        for (int i = 0, n = int(numberOfBrowserItems()); i < n; ++i)
            items << childAtIndex(i);
        setItems(items, m_grid.columns);
        if (!kept.isEmpty()) setSelection({}, kept);
    }
    const QSize wanted(frameWidth, int(m_grid.frameSize.height()));
    // Only the height is forced, so the content can grow past the viewport and scroll while the
    // width stays with the parent.
    if (minimumHeight() != wanted.height()) setMinimumHeight(wanted.height());
    // One scroll step is one row of cells. autoscroll moves by the same step.
    if (area) area->verticalScrollBar()->setSingleStep(int(m_grid.cellSize.height()));
}

// Rebuilds everything from the present root. The selection given is used if it has records,
// otherwise the old one. Callers must collect the old selection before they call, because the
// cells are emptied here.
void ThumbnailMatrix::reloadAll(const QList<KRecord*>& selection,
                                const QList<KRecord*>& oldSelection)
{
    m_renameTimer.stop();
    finishRenaming(false);
    setCells(0, 0, {});
    // The emptied cells and grid make layoutForWidth see a changed shape. Without this, the same
    // number of children in another order, as after sorting, would keep the old cells.
    m_grid = {};
    m_pictures.clear();
    m_iconPictures.clear();
    m_requested.clear();
    m_pendingIcons.clear();
    // Pictures still being decoded belong to the former contents; the raised number makes their
    // results be dropped on arrival.
    ++m_generation;
    layoutForWidth(width(), false);
    setSelection(selection, oldSelection);
    update();
}

// Turns the bits of a reload into work: 2 or 4 rebuilds the cells, 1 alone only repaints, and 0
// does nothing. With 3, the rebuild wins and the repaint branch is skipped. The bits are returned
// unchanged for the caller.
unsigned ThumbnailMatrix::applyReload(quint32 operation, unsigned reloadBits,
                                      const QList<KRecord*>& selection)
{
    // Collected first, while the cells still stand; reloadAll falls back on it when the new
    // selection is empty.
    const QList<KRecord*> kept = selectedRecordsOfType(kThumbnailCellClass, true);
    if (reloadBits & 6) {
        reloadAll(selection, kept);
    } else if (reloadBits & 1) {
        // Tool tips are read when shown, so a new title or comment is seen
        // at once; the pictures of a changed record are made again.
        if (operation != 8 && operation != 15) {
            // Operations 8 and 15 keep the pictures. After the others, m_requested has to be
            // cleared too, or the next paint would find neither a picture nor leave to ask for
            // one.
            m_pictures.clear();
            m_iconPictures.clear();
            m_requested.clear();
        }
        update();
    }
    return reloadBits;
}

// Selects the cells of the given records, or of oldSelection when the first list is empty. If both
// are empty, nothing stays selected. changedSelection is not called here, unlike in the mouse
// code.
void ThumbnailMatrix::setSelection(const QList<KRecord*>& selection,
                                   const QList<KRecord*>& oldSelection)
{
    QList<KRecord*> list = !selection.isEmpty() ? selection : oldSelection;
    DragAndDropMatrix::deselectAllSilently();
    // A single record selects the first cell that shows it and the search ends there.
    if (list.size() == 1) {
        for (int i = 0; i < total(); ++i)
            if (isRecordCell(i) && itemAtIndex(i)->record() == list.first()) {
                addToSelection(i, i);
                break;
            }
    } else {
        for (int i = 0; i < total() && !list.isEmpty(); ++i) {
            if (!isRecordCell(i)) continue;
            const qsizetype at = list.indexOf(itemAtIndex(i)->record());
            if (at < 0) continue;
            addToSelection(i, i);
            // Each match uses up one entry, so a record selects as many cells as it has entries.
            // The list A, A, B selects the first two cells of A and the first of B, and the loop
            // ends once the list is empty.
            list.removeAt(at);
        }
    }
    update();
}

KRecord* ThumbnailMatrix::selectedRecord()
{
    const QList<KRecord*> records = selectedRecordsOfType(kThumbnailCellClass, true);
    // Both counts must be 1. The same record selected in two cells does not pass as a single
    // selection and gives null.
    return records.size() == 1 && selectedIndexes().size() == 1 ? records.first() : nullptr;
}

QList<KRecord*> ThumbnailMatrix::selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover)
{
    return selectedRecordsOfType(kThumbnailCellClass, includingNodes, minimumCover);
}

QList<ManagerItem*> ThumbnailMatrix::selectedItemsIncludingNodes(bool includingNodes,
                                                                 bool minimumCover)
{
    return selectedItemsOfType(kThumbnailCellClass, includingNodes, minimumCover);
}

bool ThumbnailMatrix::hasSelectedRecordsIncludingNodes(bool includingNodes)
{
    return hasSelectedRecordsOfType(kThumbnailCellClass, includingNodes);
}

unsigned ThumbnailMatrix::numberOfSelectedRecordsIncludingNodes(bool includingNodes)
{
    return numberOfSelectedRecordsOfType(kThumbnailCellClass, includingNodes);
}

bool ThumbnailMatrix::isSelectionValid() const
{
    return hasSelectedRecordsOfType(kThumbnailCellClass, true);
}

// Asks the data source, or without one the root itself, to update the tree for an operation, then
// lets applyReload bring the view in line. Returns 0 without a root.
unsigned ThumbnailMatrix::reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                                   const QList<KRecord*>& selection)
{
    if (!m_root) return 0;
    // The cells read their old records after the tree answered.
    GenericManagerItem::DeferredDeletion deferred;
    const unsigned bits = m_dataSource ? m_dataSource->reloadDataAfterOperation(operation, records)
                                       : m_root->reloadDataAfterOperation(operation, records);
    return applyReload(operation, bits, selection);
}

void ThumbnailMatrix::reloadAll(bool invalidate, quint32, const QList<KRecord*>& selection,
                                const QList<KRecord*>& oldSelection)
{
    // The root is read again after invalidate, so that the reload below fills the cells from the
    // data source's current tree. Without a data source the flag has no effect.
    if (invalidate && m_dataSource) {
        m_dataSource->invalidate();
        m_root = m_dataSource->rootItem();
    }
    reloadAll(selection, oldSelection);
}

PboardRecords* ThumbnailMatrix::dataSource() { return m_dataSource; }

void ThumbnailMatrix::editSelection(QObject*) { editSelection(); }

KRecord* ThumbnailMatrix::matrixRecord() const { return m_root ? m_root->record() : nullptr; }

KBase2* ThumbnailMatrix::kbase() const { return m_root ? m_root->kbase() : nullptr; }

void ThumbnailMatrix::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    if (!m_root) return;
    // Sorting moves records to other cells, so the selection is remembered by record and passed on
    // as the old selection of the reload.
    const QList<KRecord*> kept = selectedRecordsOfType(kThumbnailCellClass, true);
    m_root->setSorting(mode, reverse, ignoreUmlauts);
    ManagerItem::storeSortingOfItem(mode, reverse, m_root);
    reloadAll({}, kept);
}

QObject* ThumbnailMatrix::notificationObject() const
{
    return const_cast<ThumbnailMatrix*>(this);
}

void ThumbnailMatrix::selectionDidChange()
{
    // The base class goes first, so its part is done before receivers of the signal react.
    DragAndDropMatrix::selectionDidChange();
    update();
    emit selectionChanged();
}

// Cells run row by row. With 4 columns and cells of 150x170, index 6 is row 1, column 2, at (300,
// 170). The rectangle is empty without a grid or for a negative index, so the -1 of cellIndexAt
// can be passed in.
QRectF ThumbnailMatrix::cellFrame(int index) const
{
    if (m_grid.columns <= 0 || index < 0) return {};
    const int row = index / m_grid.columns, column = index % m_grid.columns;
    return {column * m_grid.cellSize.width(), row * m_grid.cellSize.height(),
            m_grid.cellSize.width(), m_grid.cellSize.height()};
}

int ThumbnailMatrix::cellIndexAt(const QPointF& point) const
{
    // Negative coordinates must be refused here: int() cuts towards zero, so x = -5 would
    // otherwise count as column 0.
    if (m_grid.columns <= 0 || m_grid.cellSize.isEmpty() || point.x() < 0 || point.y() < 0)
        return -1;
    const int column = int(point.x() / m_grid.cellSize.width());
    const int row = int(point.y() / m_grid.cellSize.height());
    if (column >= m_grid.columns || row >= m_grid.rows) return -1;
    // The reverse of cellFrame: with 4 columns and cells of 150x170, the point (310, 200) gives 1
    // * 4 + 2 = 6. The index may be an empty slot at the end of the last row, so callers also ask
    // isRecordCell.
    return row * m_grid.columns + column;
}

// --- Pictures ------------------------------------------------------------------

bool ThumbnailMatrix::hasPictureForIndex(int index) const
{
    return isRecordCell(index) && m_pictures.contains(itemAtIndex(index)->record());
}

// Called from drawCell while painting, so it must return quickly and must not ask twice.
// m_requested notes each record at its first request, and later paints return at once until that
// map is cleared.
void ThumbnailMatrix::requestPicture(KRecord* record, const QSizeF& size)
{
    if (m_requested.contains(record)) return;
    m_requested.insert(record, true);
    const QString path = record->isPicture() ? record->existingPath() : QString();
    // A record without a picture file shows its icon, which has to be drawn on the main thread. It
    // joins the queue that drawPictures works off, and the timer is woken if it was idle.
    if (path.isEmpty()) {
        m_pendingIcons << record;
        if (!m_iconTimer.isActive()) m_iconTimer.start();
        return;
    }
    // Decoding a picture file is the slow part: it runs on the pool, the
    // scaled pixels come back to the main thread.
    QPointer<ThumbnailMatrix> self(this);
    // The worker gets copies of what it needs, path and bound. The record is only passed through
    // as a pointer and is not read on the worker's thread.
    const quint64 generation = m_generation;
    const QSize bound = size.toSize();
    QThreadPool::globalInstance()->start([self, generation, record, path, bound] {
        QImage image = RecordPictures::scaledPicture(path, bound);
        // The result is posted to the application object and not to the view, which may be gone by
        // then. Being queued, it runs in the event loop of the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, record, image] {
                // The view is destroyed on this same thread, so it cannot vanish between the test
                // and its use. A different generation means the size or the contents changed since
                // the request.
                if (!self || self->m_generation != generation) return;
                if (!image.isNull()) {
                    self->pictureArrived(record, image);
                    return;
                }
                // An unreadable file shows the record's icon.
                self->m_pendingIcons << record;
                if (!self->m_iconTimer.isActive()) self->m_iconTimer.start();
            },
            Qt::QueuedConnection);
    });
}

// Draws waiting icons, at most kIconsPerTurn in one turn. With 20 waiting, three turns handle 8, 8
// and 4, and the last one stops the timer. requestPicture starts it again when needed.
void ThumbnailMatrix::drawPictures()
{
    for (int done = 0; done < kIconsPerTurn && !m_pendingIcons.isEmpty(); ++done) {
        KRecord* record = m_pendingIcons.takeFirst();
        ManagerItem* item = nullptr;
        // The queue holds records and not items, so the item is looked up among the present cells.
        // A record that is no longer shown is skipped, though it uses up one of the turn's places.
        for (int i = 0; i < total() && !item; ++i)
            if (isRecordCell(i) && itemAtIndex(i)->record() == record) item = itemAtIndex(i);
        if (!item) continue;
        const QImage out = makePicture(item);
        pictureArrived(record, out);
    }
    if (m_pendingIcons.isEmpty()) m_iconTimer.stop();
}

// Makes a picture at once on the calling thread: from the picture file if there is one that can be
// read, otherwise from the item's icon. Used by drawPictures and by drawCell when printing.
QImage ThumbnailMatrix::makePicture(ManagerItem* item)
{
    KRecord* record = item->record();
    const QString path = record && record->isPicture() ? record->existingPath() : QString();
    if (!path.isEmpty()) {
        QImage image = RecordPictures::scaledPicture(path, m_thumbSize.toSize());
        if (!image.isNull()) return image;
    }
    bool isIcon = false;
    const varno::ImagePtr image = item->iconWithSize(m_thumbSize, m_thumbSize, true, &isIcon);
    // Remembered so that drawCell gives a plain icon no shadow.
    if (isIcon && record) m_iconPictures.insert(record);
    return RecordPictures::renderedImage(image, m_thumbSize, isIcon);
}

void ThumbnailMatrix::pictureArrived(KRecord* record, const QImage& image)
{
    // A null image is stored as well. drawCell then finds an entry, keeps the dotted frame and
    // does not ask again.
    m_pictures.insert(record, image);
    // The loop does not stop at the first match, because the same record can stand in several
    // cells and each needs repainting.
    for (int i = 0; i < total(); ++i)
        if (isRecordCell(i) && itemAtIndex(i)->record() == record) update(cellFrame(i).toAlignedRect());
}

// --- Drawing ---------------------------------------------------------------------

void ThumbnailMatrix::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    // Only cells in the exposed part are drawn. As drawing is what requests pictures, those
    // scrolled out of sight cost nothing until they are exposed.
    for (int i = 0; i < total(); ++i)
        if (cellFrame(i).intersects(exposed)) drawCell(painter, i);

    // The drop mark is painted after the cells so that it lies on top. It takes one of three
    // forms: a thin outline when there is an index, a border for the whole view, or a tinted
    // rounded box over the target.
    if (m_dropping && (m_drop.target || m_drop.wholeView)) {
        const QColor colour = palette().color(QPalette::Highlight);
        painter.save();
        if (m_drop.index != kNotFound) {
            painter.setPen(QPen(colour, 1.0));
            painter.setBrush(Qt::NoBrush);
            // The half point shift centres a line one unit wide on whole pixels, which keeps it
            // sharp.
            painter.drawRect(m_drop.frame.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (m_drop.wholeView) {
            // The outer test also lets a whole view drop without a target through; in that case
            // nothing is drawn.
            if (m_drop.target) {
                painter.setPen(QPen(colour, 2.0));
                painter.drawRect(m_drop.frame.adjusted(1, 1, -1, -1));
            }
        } else {
            QPainterPath path;
            path.addRoundedRect(m_drop.frame.adjusted(1, 1, -1, -1), 8.0, 8.0);
            QColor fill = colour;
            fill.setAlphaF(0.25f);
            painter.fillPath(path, fill);
            painter.strokePath(path, QPen(colour, 2.0));
        }
        painter.restore();
    }
}

// Draws one cell, on screen with decorated set and on paper without. Undecorated cells show no
// selection and no row frame, and their pictures are made on the spot. Empty slots draw nothing.
void ThumbnailMatrix::drawCell(QPainter& painter, int index, bool decorated)
{
    if (!isRecordCell(index)) return;
    ManagerItem* item = itemAtIndex(index);
    KRecord* record = item->record();
    const QRectF cell = cellFrame(index);
    const bool highlighted = decorated && isSelected(index);
    const QColor highlight = palette().color(isActiveWindow() ? QPalette::Active : QPalette::Inactive,
                                             QPalette::Highlight);

    QImage picture;
    // On screen a missing picture is only requested, and this pass goes on with a null one.
    // pictureArrived repaints the cell later.
    if (auto it = m_pictures.constFind(record); it != m_pictures.constEnd())
        picture = *it;
    else if (decorated)
        requestPicture(record, m_thumbSize);
    else
        picture = makePicture(item); // printing waits for nothing
    // Until the picture is there, its place is laid out at the full thumbnail size.
    const QSizeF iconSize = picture.isNull() ? m_thumbSize : QSizeF(picture.size());

    QFont font = TL::fontForSize(m_thumbSize, m_showInfo, false);
    bool underlined = false;
    // The item may change the font, the underline and the colour passed on from here. An invalid
    // colour means it has no wish of its own, and the palette decides.
    QColor textColour = item->getColorAndFont(&font, &underlined);
    if (!textColour.isValid()) textColour = palette().color(QPalette::Text);
    const QColor plainText = highlighted ? palette().color(QPalette::HighlightedText)
                                         : palette().color(QPalette::Text);
    // On the highlight the item's own colour gives way to the palette's highlighted text colour,
    // which is meant to be read there.
    if (highlighted) textColour = plainText;
    const QString title = item->displayTitle();

    if (!m_showInfo) {
        const qreal flagsWidth = RecordBadges::availableFlagsWidthForRecord(record);
        const qreal attributesWidth = RecordBadges::attributesWidthForRecord(record);
        QFont measured = font;
        measured.setUnderline(underlined);
        const QFontMetricsF metrics(measured);
        // The title is measured in the font it is drawn in, and the widths of flags and attributes
        // go in as well, so that the background can hold all three side by side.
        const TL::TitleGeometry g =
            TL::titleGeometry(cell, QSizeF(metrics.horizontalAdvance(title), metrics.height()),
                              flagsWidth, attributesWidth);
        // The grey square behind a selected icon.
        if (highlighted) {
            const QRectF square = TL::iconRect(cell, m_thumbSize, m_thumbSize, false)
                                      .adjusted(-4, -4, 4, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
            painter.drawRoundedRect(square, m_thumbSize.width() / 16, m_thumbSize.width() / 16);
        }
        // The selection colour takes precedence over the record's own. An invalid or fully
        // transparent colour leaves the title without a background.
        const QColor badge = highlighted ? highlight : RecordBadges::badgeColorForRecord(record);
        if (badge.isValid() && badge.alpha() > 0) {
            // Slightly more than half the height, so the ends of the background are fully round.
            const double radius = g.background.height() / 2 + 1;
            painter.setPen(Qt::NoPen);
            if (!highlighted) {
                QLinearGradient gradient(g.background.topLeft(), g.background.bottomLeft());
                const auto blend = [&badge](const QColor& with) {
                    return QColor::fromRgbF(badge.redF() * 0.75f + with.redF() * 0.25f,
                                            badge.greenF() * 0.75f + with.greenF() * 0.25f,
                                            badge.blueF() * 0.75f + with.blueF() * 0.25f);
                };
                // Three parts of the badge colour to one part black at the top and white at the
                // bottom: a channel of 0.8 runs from 0.6 to 0.85.
                gradient.setColorAt(0, blend(Qt::black));
                gradient.setColorAt(1, blend(Qt::white));
                painter.setBrush(gradient);
            } else {
                painter.setBrush(badge);
            }
            painter.drawRoundedRect(g.background, radius, radius);
            // The fill changes what can be read on it, so the text colour is chosen anew and
            // replaces the item's own. A highlighted title keeps the colour set above.
            if (!highlighted) textColour = RecordBadges::textColorOnFill(badge);
        }
        QRectF text = g.textFrame.adjusted(8, 0, -8, 0);
        if (flagsWidth > 0) {
            RecordBadges::drawAvailableFlagsInRect(painter, text, record);
            // The flags stand left of the title, which moves right by their width and keeps its
            // own.
            text.translate(flagsWidth, 0);
        }
        RecordBadges::drawTruncated(painter, title, text, true, font, textColour, underlined);
        if (attributesWidth > 0) {
            // The rectangle grows past the title by the width of the attributes, to give them
            // room.
            text.setWidth(text.width() + attributesWidth);
            RecordBadges::drawAttributesInRect(painter, text, this, record);
        }
    } else {
        // The row leaves 4 points free at the left, right and top and none at the bottom, so
        // neighbouring rows are 4 apart. A cell of 300x80 at the origin gives a row at (4, 4) of
        // 292x76.
        const QRectF row(cell.x() + 4, cell.y() + 4, cell.width() - 8, cell.height() - 4);
        if (decorated) {
            if (highlighted) painter.fillRect(row, highlight);
            painter.setPen(QColor(200, 200, 200));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(row.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        RecordBadges::TextStyle labelStyle{TL::fontForSize(m_thumbSize, true, true), plainText};
        RecordBadges::TextStyle valueStyle{font, textColour};
        valueStyle.font.setUnderline(underlined);
        QPointF at(cell.x() + 4 + m_thumbSize.width() + 16, cell.y() + 12);
        // The text column ends at the row's right edge. In a cell 500 wide at x 0 with a thumbnail
        // of 128, it starts at 148 and is 348 wide, so it ends at 496.
        const double width = (cell.width() - 8) - (m_thumbSize.width() + 16);
        bool first = true;
        // Each drawing call returns the point where the next line starts, so lines of any height
        // stack up. A gap only moves that point down by 8.
        for (const TL::InfoLine& line : TL::infoLines(*item)) {
            if (line.metaData) {
                const KRecordTextAttributes labels{labelStyle.font, labelStyle.color};
                const KRecordTextAttributes values{valueStyle.font, valueStyle.color};
                at = record->drawMetaDataAtPoint(&painter, at, RecordBadges::kDefaultInset, row,
                                                 float(width), labels, values, false);
                // Metadata does not count as the first line: the item's font and colour stay in
                // use until a labelled line has been drawn.
                continue;
            }
            if (line.isGap()) {
                at.ry() += 8;
                continue;
            }
            at = RecordBadges::drawString(painter, line.label, line.value,
                                          RecordBadges::kDefaultInset, at, row, width, labelStyle,
                                          valueStyle, nullptr);
            if (first) {
                // After the title the values are plain.
                first = false;
                valueStyle = {TL::fontForSize(m_thumbSize, true, false), plainText};
            }
        }
        // Badges in the top right corner.
        const QRectF badges(cell.x() + 4, cell.y() + 12, cell.width() - 16, 14);
        // The attributes come first, because the width they return decides where the flags go. In
        // a cell 400 wide at x 0, with attributes of 30 and flags of 20, the flags start at 338
        // and end at 358, where the attributes begin.
        const qreal attributesWidth = RecordBadges::drawAttributesInRect(painter, badges, this, record);
        const qreal flagsWidth = RecordBadges::availableFlagsWidthForRecord(record);
        if (flagsWidth > 0)
            RecordBadges::drawAvailableFlagsInRect(
                painter,
                QRectF(cell.x() + 4 + (cell.width() - 16 - attributesWidth - flagsWidth),
                       cell.y() + 12, cell.width() - 16 - attributesWidth, 14),
                record);
    }

    const QRectF iconRect = TL::iconRect(cell, m_thumbSize, iconSize, m_showInfo);
    if (picture.isNull()) {
        // Not ready yet: a quiet frame where the picture will be.
        painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(iconRect.adjusted(8, 8, -8, -8), 6, 6);
    } else {
        // Tinted with the label when icons carry it; a thumbnail of the
        // record's own content casts a shadow.
        varno::ImagePtr wrapped = varno::Image::create(QSizeF(picture.size()));
        wrapped->addRepresentation(std::make_shared<varno::BitmapImageRep>(picture));
        RecordBadges::drawImage(painter, wrapped, iconRect, record,
                                !m_iconPictures.contains(record) && record->internallyThumbnailed());
    }
}

// --- Mouse -------------------------------------------------------------------------

void ThumbnailMatrix::mousePressEvent(QMouseEvent* event)
{
    // Cleared at each press and set by mouseMoveEvent; editSelection passes it to
    // canEditSelection.
    m_didDrag = false;
    m_renameTimer.stop();
    // An open rename is taken over before the click is looked at, so the click acts on finished
    // cells.
    if (isRenaming()) finishRenaming(true);
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = event->position();
    const int index = cellIndexAt(event->position());
    if (index < 0 || !isRecordCell(index)) {
        // A click beside the records clears the selection, whichever modifier keys are held.
        deselectAll();
        return;
    }
    const quint32 flags = platform::modifierFlags(event->modifiers());
    const bool extending = platform::selectionOrMenuModifiersPressed(flags);
    if (event->button() == Qt::LeftButton && !extending && isSelected(index)) {
        // A plain click on a selected icon keeps the selection; on the title
        // of the only one it renames after a pause.
        if (selectedIndexes().size() == 1) {
            // The same geometry places the rename field in editSelection, so the clickable title
            // matches where the field opens. With info shown, a click anywhere in the cell will
            // do.
            const QRectF title =
                TL::titleGeometry(cellFrame(index), QSizeF(0, m_textHeight), 0, 0).editFrame;
            if (m_showInfo || title.contains(event->position())) m_renameTimer.start();
        }
        return;
    }
    if (flags & platform::ShiftKeyMask) {
        const QList<int> selected = selectedIndexes();
        const int anchor = selected.isEmpty() ? index : selected.first();
        // Selects the whole stretch between the first selected cell and the clicked one, in either
        // direction: with 3 selected, a click on 7 adds 3 to 7 and a click on 1 adds 1 to 3.
        // Without a selection the range is the clicked cell alone.
        addToSelection(std::min(anchor, index), std::max(anchor, index));
        changedSelection();
    } else if (flags & (platform::CommandKeyMask | platform::ControlKeyMask)) {
        if (isSelected(index)) {
            QList<int> keep = selectedIndexes();
            keep.removeAll(index);
            // One cell is taken out by clearing the selection silently and adding the others back,
            // so the change is announced once, below.
            deselectAllSilently();
            for (int i : keep)
                addToSelection(i, i);
        } else {
            addToSelection(index, index);
        }
        changedSelection();
    } else {
        selectCellAtIndex(index);
    }
}

void ThumbnailMatrix::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    // Small movements during a click do not start a drag; the distance is the platform's own
    // setting.
    if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    m_didDrag = true;
    m_renameTimer.stop();
    const QList<ManagerItem*> items = selectedRecordItems();
    if (items.isEmpty()) return;
    platform::Pasteboard pasteboard;
    if (!RecordDrags::writeItems(items, pasteboard, m_dataSource)) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(pasteboard.createMimeData());
    const int first = selectedIndexes().first();
    // The drag shows the first selected cell at half opacity, however many are dragged. The items
    // were found not to be empty, so there is a first index.
    QPixmap image = grab(cellFrame(first).toAlignedRect());
    if (!image.isNull()) {
        QPixmap faded(image.size());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(0.5);
        p.drawPixmap(0, 0, image);
        p.end();
        drag->setPixmap(faded);
    }
    // exec returns only when the drag has ended. The pasteboard is released after it, because the
    // drop target may read the data until then. Move is the proposed action unless the user
    // chooses another.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    if (m_dataSource) m_dataSource->releasePboard();
}

void ThumbnailMatrix::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair may have started the rename timer, which would open the editor
    // over the record being opened.
    m_renameTimer.stop();
    const int index = cellIndexAt(event->position());
    if (!isRecordCell(index)) return;
    emit doubleClicked(itemAtIndex(index)->record());
    RecordViewClicks::doubleClickOpen(this);
}

// --- Keys and renaming ---------------------------------------------------------------

void ThumbnailMatrix::keyPressEvent(QKeyEvent* event)
{
    m_renameTimer.stop();
    // Tested before keyDown, so the platform's copy shortcut is not treated as an ordinary key.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const quint32 key = platform::pressedKey(event);
    const quint32 flags = platform::modifierFlags(event->modifiers());
    // One clock serves all views of this class and starts at the first key press. keyDown gets the
    // running time in seconds with each key.
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    switch (keyDown(key, event->text(), flags, since.elapsed() / 1000.0)) {
    case KeyAction::EditSelection:
        editSelection();
        break;
    case KeyAction::MoveToTrash:
        RecordViewClicks::moveToTrash(this);
        emit moveToTrashRequested();
        break;
    case KeyAction::ScrollPageUp:
    case KeyAction::ScrollPageDown:
        if (QScrollArea* area = scrollArea()) {
            QScrollBar* bar = area->verticalScrollBar();
            const int page = bar->pageStep();
            bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -page : page));
        }
        break;
    case KeyAction::Platform:
        QWidget::keyPressEvent(event);
        // Keys the view has no use for go to the base widget, and the selection is not scrolled
        // into view for them.
        return;
    case KeyAction::None:
        break;
    }
    const QList<int> selected = selectedIndexes();
    if (!selected.isEmpty())
        if (QScrollArea* area = scrollArea()) {
            const QRect frame = cellFrame(selected.last()).toAlignedRect();
            // The cell's centre with half its size as margins brings the whole cell into view, not
            // just a corner of it.
            area->ensureVisible(frame.center().x(), frame.center().y(), frame.width() / 2,
                                frame.height() / 2);
        }
}

// Opens a text field over the title of the selected cell. The rename timer, the edit key and the
// slot with a sender all come here. Nothing happens if the selection cannot be edited or a field
// is already open.
void ThumbnailMatrix::editSelection()
{
    if (!canEditSelection(m_didDrag) || isRenaming()) return;
    const int index = selectedIndexes().first();
    const QRectF cell = cellFrame(index);
    const QRectF frame =
        m_showInfo ? QRectF(cell.x() + 4 + m_thumbSize.width() + 96, cell.y() + 10,
                            cell.width() - m_thumbSize.width() - 112, m_textHeight + 6)
                   : TL::titleGeometry(cell, QSizeF(0, m_textHeight), 0, 0).editFrame.adjusted(0, -3, 0, 3);
    m_editor = new QLineEdit(this);
    m_editor->setFont(TL::fontForSize(m_thumbSize, m_showInfo, false));
    m_editor->setAlignment(m_showInfo ? Qt::AlignLeft : Qt::AlignHCenter);
    // The field starts with title(), while the cell draws displayTitle(); the two need not be the
    // same text.
    m_editor->setText(itemAtIndex(index)->title());
    m_editor->setGeometry(frame.toAlignedRect());
    m_editor->selectAll();
    // The filter is what ends the rename: through it eventFilter sees Return, Escape and the loss
    // of focus.
    m_editor->installEventFilter(this);
    m_editor->show();
    m_editor->setFocus();
}

// Closes the field and, if accept is set, hands its text to endEditing. Without an open field it
// does nothing, so callers need not ask first.
void ThumbnailMatrix::finishRenaming(bool accept)
{
    if (!m_editor) return;
    QLineEdit* editor = m_editor;
    // Cleared before hide(), because hiding takes the focus away. eventFilter would then call this
    // method again; with m_editor null it no longer recognises the field.
    m_editor = nullptr;
    const QString text = editor->text();
    editor->hide();
    // Deleted later and not at once, since the call can come from an event of the field itself,
    // which is still being handled.
    editor->deleteLater();
    if (accept) endEditing(text);
    setFocus();
    update();
}

bool ThumbnailMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = cellIndexAt(help->pos());
        if (isRecordCell(index))
            QToolTip::showText(help->globalPos(), itemAtIndex(index)->record()->toolTipWithTitle(),
                               this, cellFrame(index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    // The grid follows the new width before the base class sees the event, and the selection
    // survives.
    if (event->type() == QEvent::Resize) layoutForWidth(width(), true);
    return QWidget::event(event);
}

bool ThumbnailMatrix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishRenaming(key != Qt::Key_Escape);
            // The key is used up here, so it does not reach the field as well.
            return true;
        }
    }
    // Clicking elsewhere counts as accepting. The event still goes on to the field, which needs it
    // for its own state.
    if (watched == m_editor && event->type() == QEvent::FocusOut) finishRenaming(true);
    return QWidget::eventFilter(watched, event);
}

void ThumbnailMatrix::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// --- Drops ------------------------------------------------------------------------------

void ThumbnailMatrix::dragEnterEvent(QDragEnterEvent* event)
{
    // What the last drag left is cleared first. m_dropping then tells the move, drop and scroll
    // code whether this drag was accepted.
    m_drop = {};
    m_dropping = false;
    if (!RecordDrags::acceptsEnteringDrag(event->mimeData(), bool(m_dropHandler))) {
        event->ignore();
        return;
    }
    m_dropping = true;
    event->acceptProposedAction();
}

void ThumbnailMatrix::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_dropping) {
        event->ignore();
        return;
    }
    m_dragPoint = event->position();
    // Each move checks the margins again, which starts or stops the scrolling.
    autoscroll();
    auto pasteboard = platform::Pasteboard::pasteboardWithMimeData(event->mimeData());
    DropQuery query;
    query.point = event->position();
    query.cellIndex = cellIndexAt(query.point);
    query.cellFrame = cellFrame(query.cellIndex);
    query.clipFrame = visibleRegion().boundingRect();
    query.containsRecords = true;
    query.dataSourceSorting = m_root ? int(m_root->sorting()) : 0;
    query.draggedRecords = CoverFlowItems::recordsFromPasteboard(pasteboard.get());
    const DropAnswer answer = dropTargetForQuery(query);
    // A repaint is asked for only when the answer changes, not at each movement of the pointer.
    if (!(answer == m_drop)) {
        m_drop = answer;
        update();
    }
    if (m_drop.target)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbnailMatrix::dragLeaveEvent(QDragLeaveEvent*)
{
    m_autoscrollTimer.stop();
    m_dropping = false;
    m_drop = {};
    update();
}

void ThumbnailMatrix::dropEvent(QDropEvent* event)
{
    bool done = false;
    // The drop uses the target and index from the last move, so m_drop may be cleared only
    // afterwards. A drag refused on entering leaves done false and is ignored.
    if (m_dropping)
        done = RecordDrags::performDrop(event->mimeData(), m_dropHandler, m_drop.target, m_drop.index,
                                        event->dropAction());
    m_autoscrollTimer.stop();
    m_dropping = false;
    m_drop = {};
    if (m_dataSource) m_dataSource->releasePboard();
    update();
    if (done)
        event->acceptProposedAction();
    else
        event->ignore();
}

// While a drag is near the top or bottom of the visible part, the view
// scrolls a line at a time, until the pointer leaves the margin.
void ThumbnailMatrix::autoscroll()
{
    QScrollArea* area = scrollArea();
    if (!m_dropping || !area) {
        m_autoscrollTimer.stop();
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    // The margins belong to the visible part, so the point is converted to viewport coordinates.
    // In a viewport 400 high, y below 16 scrolls up and y above 384 scrolls down. At the end of
    // the bar the step stays 0 and the timer stops.
    const QPoint inViewport = mapTo(area->viewport(), m_dragPoint.toPoint());
    int step = 0;
    if (inViewport.y() < kAutoscrollMargin && bar->value() > bar->minimum())
        step = -bar->singleStep();
    else if (inViewport.y() > area->viewport()->height() - kAutoscrollMargin &&
             bar->value() < bar->maximum())
        step = bar->singleStep();
    if (step == 0) {
        m_autoscrollTimer.stop();
        return;
    }
    if (!m_autoscrollTimer.isActive()) {
        m_autoscrollTimer.start(); // the first step comes with the next tick
        return;
    }
    // setValue stops at the ends of the bar, so the distance really moved is taken from the bar
    // and not from step.
    const int before = bar->value();
    bar->setValue(before + step);
    // The pointer stays where it is on screen: in the view it moved.
    m_dragPoint.ry() += bar->value() - before;
}

// --- Context menu, window state, clipboard, printing ---------------------------------------

void ThumbnailMatrix::contextMenuEvent(QContextMenuEvent* event)
{
    // Only the main window's views offer the menu.
    if (!isActiveWindow()) return;
    platform::makeFirstResponderIfNeeded(this);
    const int index = cellIndexAt(event->pos());
    // A menu on an unselected record selects just that one. On a selected record the whole
    // selection stays, so the menu applies to all of it.
    if (isRecordCell(index) && !isSelected(index)) selectCellAtIndex(index);
    RecordContextMenu::popUp(this, event->globalPos(),
                             [this](QMenu* menu) { willPopUpContextMenu(menu); });
}

void ThumbnailMatrix::willPopUpContextMenu(QMenu* menu)
{
    if (isSelectionValid())
        RecordContextMenu::shared().prepareContextualMenuWithSelection(
            menu, selectedRecordsOfType(kThumbnailCellClass, true), nullptr, kbase());
    else
        RecordContextMenu::shared().prepareContextualMenu(menu);
}

void ThumbnailMatrix::changeEvent(QEvent* event)
{
    // Selected cells take the colours of an active or inactive window.
    if (event->type() == QEvent::ActivationChange && !selectedIndexes().isEmpty()) update();
    QWidget::changeEvent(event);
}

bool ThumbnailMatrix::copy()
{
    const QList<ManagerItem*> items = selectedRecordItems();
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    // The order matters: the pasteboard is used only after it was found not to be null. An empty
    // selection and a failed write both end in a beep and false.
    if (items.isEmpty() || !pasteboard || !RecordDrags::writeItems(items, *pasteboard, m_dataSource)) {
        platform::beep();
        return false;
    }
    return true;
}

// Returns the lower edge of each printed page in the view's units, in rising order; the last one
// is the end of the content. print uses each as the top of the next page.
QList<double> ThumbnailMatrix::pageBottoms(double pageHeight, double pageWidth) const
{
    QList<double> out;
    const double contentHeight = m_grid.rows * m_grid.cellSize.height();
    const double frameWidth = std::max(double(width()), 1.0);
    // The page shows the view fitted to its width: a page holds more of it.
    const double scale = pageWidth < frameWidth ? pageWidth / frameWidth : 1.0;
    // A view 1000 wide on a page of 500x700 is scaled by 0.5, so one page holds 1400 units of
    // height. A page wider than the view does not enlarge it.
    const double reach = pageHeight / scale;
    // Without a positive reach the loop below would never get further down.
    if (reach <= 0) return out;
    for (double top = 0; top < contentHeight;) {
        // reach is in the view's units already: no further scaling.
        double bottom = adjustPageHeight(top, top + reach, m_grid.cellSize.height(), 0,
                                         frameWidth, frameWidth);
        if (bottom <= top) bottom = top + reach; // a row taller than a page is cut
        // The last page ends with the content: 3000 units with a reach of 1400 break at 1400, 2800
        // and 3000, if no break is moved.
        bottom = std::min(bottom, contentHeight);
        out << bottom;
        top = bottom;
    }
    return out;
}

void ThumbnailMatrix::print(QPrinter& printer)
{
    const QRectF page = printer.pageLayout().paintRect(QPageLayout::Point);
    const double frameWidth = std::max(double(width()), 1.0);
    // Must stay the same calculation as in pageBottoms, or the breaks would not match what fits on
    // the paper.
    const double scale = page.width() < frameWidth ? page.width() / frameWidth : 1.0;
    QPainter painter(&printer);
    if (!painter.isActive()) {
        platform::log(QStringLiteral("The icon view could not start printing."));
        return;
    }
    // Painter units are device pixels: points first.
    const double toDevice = printer.resolution() / 72.0;
    double top = 0;
    bool first = true;
    for (double bottom : pageBottoms(page.height(), page.width())) {
        // The printer already stands on its first page when painting begins, so a new one is
        // needed only before the later ones.
        if (!first) printer.newPage();
        first = false;
        painter.save();
        painter.scale(toDevice * scale, toDevice * scale);
        // Centred across the page.
        const double left = std::max((page.width() / scale - frameWidth) / 2, 0.0);
        // Moves this page's strip of the view up to the top of the paper.
        painter.translate(left, -top);
        // A row cut by the page break is drawn on both pages; the clip leaves each page only its
        // own part.
        painter.setClipRect(QRectF(0, top, frameWidth, bottom - top));
        for (int i = 0; i < total(); ++i) {
            const QRectF frame = cellFrame(i);
            // Cells that merely touch the strip's edge are left out. Undecorated drawing makes
            // missing pictures at once, as a later repaint would not reach the paper.
            if (frame.bottom() > top && frame.top() < bottom) drawCell(painter, i, false);
        }
        painter.restore();
        top = bottom;
    }
}
