/*
 * Shows a ColumnBrowser as side-by-side lists with an optional preview column, and turns mouse,
 * key and drag events into changes of it. The browser holds the columns and their selections; the
 * widget adds what depends on pixels and time: row height, scroll offsets, preview images, the
 * pending click, the rename editor and the tracked drop. Most gestures change the browser first
 * and then call changed(), which resizes, repaints and tells listeners. A click on an already
 * selected row acts only after a pause, so that a drag or a double click can still take its place.
 */
#include "Zaro/browser/views/ColumnBrowserView.h"

#include "Zaro/browser/CoverFlowItems.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ListCells.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "Zaro/browser/RecordBadges.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/RecordDrags.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/ViewExtensions.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

ColumnBrowserView::ColumnBrowserView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAcceptDrops(true);
    // The user's column font ("ColumnFontName", "ColumnPointSize").
    setFont(ZaroPreferences::standardPreferences().columnFont());
    // Must follow setFont, since the row height is worked out from the font in use.
    m_rowHeight = ListCellGeometry::cellHeightForPointSize(pointSizeOf(font()));
    // Selecting and renaming after a click both wait kDelay seconds, given to the timers in
    // milliseconds. Both fire once, and cancelPending() stops them.
    m_selectTimer.setSingleShot(true);
    m_selectTimer.setInterval(int(kDelay * 1000));
    connect(&m_selectTimer, &QTimer::timeout, this, [this] { selectDelayedRow(); });
    m_renameTimer.setSingleShot(true);
    m_renameTimer.setInterval(int(kDelay * 1000));
    connect(&m_renameTimer, &QTimer::timeout, this, &ColumnBrowserView::editSelection);
    m_autoscrollTimer.setInterval(kAutoscrollInterval);
    connect(&m_autoscrollTimer, &QTimer::timeout, this, &ColumnBrowserView::autoscroll);
}

void ColumnBrowserView::setRoot(ManagerItem* root)
{
    // Pending clicks and an open editor refer to rows of the old columns, so they are dropped
    // before the root changes, the typed title with them. The previews are keyed by record pointer
    // and must not outlive the old list either.
    cancelPending();
    finishRenaming(false);
    m_previews.clear();
    m_offsets.clear();
    m_browser.setRoot(root);
    changed();
}

// --- Geometry ----------------------------------------------------------------------

double ColumnBrowserView::columnWidth(int column) const
{
    const ColumnBrowser::Column* col = m_browser.column(column);
    if (!col) return 0;
    if (col->isPreview) return 3 * ColumnBrowser::kMinColumnWidth;
    // Nothing is cached: each call measures all items of the column, so the width follows titles
    // and font without any invalidation. columnRect() repeats this for the columns to the left, so
    // avoid calling either in a loop over rows.
    QList<double> preferred;
    for (int row = 0; row < col->matrix.total(); ++row)
        if (ManagerItem* item = col->matrix.itemAtIndex(row))
            preferred << ColumnCell::preferredWidth(item, font());
    return ColumnBrowser::sizeToFitWidth(preferred, m_browser.showStateColumn(),
                                         ColumnBrowser::kMinColumnWidth);
}

QRectF ColumnBrowserView::columnRect(int column) const
{
    // Each column is followed by one point for the divider line. With widths 100 and 150, the
    // third column starts at 100 + 1 + 150 + 1 = 252.
    double x = 0;
    for (int c = 0; c < column; ++c)
        x += columnWidth(c) + 1;
    return {x, 0, columnWidth(column), double(height())};
}

// Each offset is stored with the parent item it was set for. A pair left from another parent is
// simply ignored here, so refilling a column needs no clean-up.
double ColumnBrowserView::columnOffset(int column) const
{
    // A column filled anew for another item starts at its top.
    const ColumnBrowser::Column* col = m_browser.column(column);
    if (!col || column >= m_offsets.size() || m_offsets[column].first != col->parent) return 0.0;
    return m_offsets[column].second;
}

void ColumnBrowserView::setColumnOffset(int column, double offset)
{
    const ColumnBrowser::Column* col = m_browser.column(column);
    if (!col) return;
    const double content = col->matrix.total() * m_rowHeight;
    // The list cannot scroll past its last row: 30 rows of 20 in a height of 400 allow at most
    // 200. The inner maximum keeps the upper bound from going below 0 for short lists, which
    // std::clamp does not permit.
    offset = std::clamp(offset, 0.0, std::max(content - height(), 0.0));
    while (m_offsets.size() <= column)
        m_offsets.append({nullptr, 0.0});
    // Compares with the offset in effect rather than the stored number, because the stored one may
    // belong to another parent and then counts as 0.
    if (columnOffset(column) == offset) return;
    m_offsets[column] = {col->parent, offset};
    update(columnRect(column).toAlignedRect());
}

QRectF ColumnBrowserView::rowRect(int column, int row) const
{
    const QRectF rect = columnRect(column);
    // The result is in widget coordinates and may lie outside the widget: with rows of 20 and an
    // offset of 100, row 12 starts at 140 and row 2 at -60.
    return {rect.left(), row * m_rowHeight - columnOffset(column), rect.width(), m_rowHeight};
}

QRectF ColumnBrowserView::titleRect(int column, int row) const
{
    QRectF text, image;
    ListCellGeometry::convertColumnCellFrame(rowRect(column, row), &text, &image,
                                             pointSizeOf(font()), m_browser.showStateColumn());
    return text;
}

int ColumnBrowserView::columnAt(double x) const
{
    // The right edge is exclusive, so a point on a divider belongs to no column. Callers pass the
    // resulting -1 on to the browser and test the column they get back.
    for (int c = 0; c < m_browser.numberOfColumns(); ++c) {
        const QRectF rect = columnRect(c);
        if (x >= rect.left() && x < rect.right()) return c;
    }
    return -1;
}

int ColumnBrowserView::rowAt(int column, const QPointF& point) const
{
    const ColumnBrowser::Column* col = m_browser.column(column);
    // A point above the widget is refused, as in a scrolled column it would otherwise hit a row
    // that is out of sight.
    if (!col || col->isPreview || point.y() < 0) return -1;
    // With rows of 20 and an offset of 100, y = 45 gives 145 / 20 = 7.25, so row 7. Blank space
    // below the last row gives -1.
    const int row = int(std::floor((point.y() + columnOffset(column)) / m_rowHeight));
    return row < col->matrix.total() ? row : -1;
}

QSize ColumnBrowserView::sizeHint() const
{
    const int last = m_browser.numberOfColumns() - 1;
    return {int(columnRect(last).right()) + 1, 400};
}

// The common last step after the browser changed. Offsets of closed columns are cut off, so a
// column reopened for the same item starts at its top. The signal goes out even when the selection
// is the same as before, so callers that mind must compare first, as selectDelayedRow() does.
void ColumnBrowserView::changed()
{
    m_offsets.resize(std::min<qsizetype>(m_offsets.size(), m_browser.numberOfColumns()));
    updateGeometry();
    setMinimumWidth(sizeHint().width());
    update();
    emit selectionChanged();
}

void ColumnBrowserView::changeEvent(QEvent* event)
{
    // Rows follow the font: 20 points up to 11-point type, then the size + 9.
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = ListCellGeometry::cellHeightForPointSize(pointSizeOf(font()));
        updateGeometry();
        update();
    }
    // The highlight colour depends on hasFocus(), which changes with the window's activation, so
    // the selected rows must be drawn again.
    if (event->type() == QEvent::ActivationChange) update();
    QWidget::changeEvent(event);
}

// --- Drawing ---------------------------------------------------------------------------

void ColumnBrowserView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < m_browser.numberOfColumns(); ++c) {
        const QRectF rect = columnRect(c);
        const ColumnBrowser::Column* col = m_browser.column(c);
        painter.save();
        // The clip keeps long titles from running into the next column. It is lifted before the
        // divider is drawn, because that line lies just outside the column.
        painter.setClipRect(rect);
        if (col->isPreview)
            drawPreview(painter, col->previewRecord, rect);
        else
            drawList(painter, c, rect);
        painter.restore();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(rect.right() + 0.5, 0), QPointF(rect.right() + 0.5, height()));
    }
    if (m_dropping && m_drop.target) {
        const QColor colour = palette().color(QPalette::Highlight);
        painter.save();
        painter.setClipRect(columnRect(m_dropColumn));
        // The drop mark has three forms: a thin frame when the answer carries an index, a thick
        // outline when the whole view is the target, and a tinted round frame otherwise.
        if (m_drop.index != DragAndDropMatrix::kNotFound) {
            painter.setPen(QPen(colour, 1.0));
            painter.drawRect(m_drop.frame.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (m_drop.wholeView) {
            painter.setPen(QPen(colour, 2.0));
            painter.drawRect(m_drop.frame.adjusted(1, 1, -1, -1));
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

void ColumnBrowserView::drawList(QPainter& painter, int column, const QRectF& rect)
{
    const ColumnBrowser::Column* col = m_browser.column(column);
    // Only the column holding the current selection gets the active highlight, and only while the
    // view has focus. Selected rows in the other columns stay visible in the inactive colour.
    const bool active = m_browser.selectedColumn() == column && hasFocus();
    const bool state = m_browser.showStateColumn();
    if (state && col->matrix.total() > 0) {
        painter.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
        painter.drawLine(QPointF(rect.left() + ColumnBrowser::kStateColumnWidth + 0.5, 0),
                         QPointF(rect.left() + ColumnBrowser::kStateColumnWidth + 0.5, height()));
    }
    const qreal points = pointSizeOf(font());
    const QSizeF iconSize = ListCellGeometry::iconSizeForPointSize(points);
    // Only rows in sight are drawn. With rows of 20 and an offset of 50 drawing starts at row 2,
    // whose top is at -10, and it stops at the first row below the column.
    const int first = std::max(int(columnOffset(column) / m_rowHeight), 0);
    for (int row = first; row < col->matrix.total(); ++row) {
        const QRectF r = rowRect(column, row);
        if (r.top() > rect.bottom()) break;
        ManagerItem* item = col->matrix.itemAtIndex(row);
        if (!item) continue;
        KRecord* record = item->record();
        const bool selected = col->matrix.isSelected(row);
        if (selected)
            painter.fillRect(r, palette().color(active ? QPalette::Active : QPalette::Inactive,
                                                QPalette::Highlight));
        if (state && record) {
            // The flag stands in the state strip, centred.
            const qreal flag = RecordBadges::availableFlagsWidthForRecord(record);
            if (flag > 0)
                RecordBadges::drawAvailableFlagsInRect(
                    painter,
                    QRectF(r.left() + (ColumnBrowser::kStateColumnWidth - flag + 1) / 2, r.top(),
                           flag, r.height()),
                    record);
        }
        QRectF text, image;
        ListCellGeometry::convertColumnCellFrame(r, &text, &image, points, state);
        bool isIcon = false;
        if (varno::ImagePtr icon = item->iconWithSize(iconSize, iconSize, true, &isIcon)) {
            QImage pixels(iconSize.toSize(), QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::transparent);
            QPainter p(&pixels);
            varno::GraphicsContext context(&p, true);
            icon->drawInRect(context, QRectF(QPointF(0, 0), iconSize), QRectF(), 2, 1.0f);
            // The icon's painter must finish with the image before the image itself is drawn.
            p.end();
            painter.drawImage(QPointF(image.left() + 3, r.top() + (r.height() - iconSize.height()) / 2),
                              pixels);
        }
        QFont font = this->font();
        bool underlined = false;
        QColor colour = item->getColorAndFont(&font, &underlined);
        // The highlight colour wins over the item's own colour, and an item without a valid colour
        // gets the normal text colour.
        if (selected) colour = palette().color(QPalette::HighlightedText);
        if (!colour.isValid()) colour = palette().color(QPalette::Text);
        const bool group = record && record->isNode();
        // The title gives up 10 points on the right for the arrow drawn further down.
        if (group) text.setRight(text.right() - 10);
        RecordBadges::BadgedTitle title{item->displayTitle(), r, text, font, colour, false, underlined};
        // A selected row shows its bare title; the badges are drawn only on unselected rows.
        if (selected)
            RecordBadges::drawTruncated(painter, title.title, text, false, font, colour, underlined);
        else
            RecordBadges::drawBadgedTitle(painter, title, record, this);
        if (group) { // the arrow of a level that opens to the right
            painter.setPen(colour);
            painter.setFont(this->font());
            painter.drawText(QRectF(r.right() - 14, r.top(), 12, r.height()), Qt::AlignCenter,
                             QStringLiteral("\u203A"));
        }
    }
}

void ColumnBrowserView::drawPreview(QPainter& painter, KRecord* record, const QRectF& rect)
{
    if (!record) return;
    const double w = rect.width() - 8.0;
    // The image is made on first use and then kept under the record's pointer. An empty result is
    // kept too, so a record without a usable image is not read again at every repaint.
    auto it = m_previews.find(record);
    if (it == m_previews.end()) {
        QImage image;
        const QString path = record->isPicture() ? record->existingPath() : QString();
        if (!path.isEmpty()) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            // The picture is decoded at its display size, fitted into the column's width and a
            // height of 256, and is never enlarged: with 292 points available, 1000 by 500 becomes
            // 292 by 146, while 100 by 50 stays as it is.
            if (full.isValid())
                reader.setScaledSize(full.scaled(QSize(int(w), 256), Qt::KeepAspectRatio)
                                         .boundedTo(full));
            image = reader.read();
        }
        // Records that are not pictures, and pictures that cannot be read, show the record's own
        // image at 128 by 128 instead.
        if (image.isNull()) {
            bool isIcon = false;
            if (varno::ImagePtr icon = record->imageWithSize(QSizeF(128, 128), &isIcon)) {
                image = QImage(128, 128, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                varno::GraphicsContext context(&p, true);
                icon->drawInRect(context, QRectF(0, 0, 128, 128), QRectF(), 2, 1.0f);
            }
        }
        it = m_previews.insert(record, image);
    }
    double y = rect.top() + 8.0;
    if (!it->isNull()) {
        const QRectF picture(rect.left() + (rect.width() - it->width()) / 2, y, it->width(),
                             it->height());
        painter.drawImage(picture, *it);
        y += it->height();
    }
    y += 8.0;
    QFont bold = font();
    bold.setBold(true);
    const RecordBadges::TextStyle labels{bold, palette().color(QPalette::Text)};
    const RecordBadges::TextStyle values{font(), palette().color(QPalette::Text)};
    QPointF at(rect.left() + 8.0, y);
    for (const PreviewRow& row : previewRowsForRecord(record)) {
        if (row.gapBefore) at.ry() += 8.0;
        // drawString() returns the point from which the next row continues, so the rows must be
        // drawn in order.
        at = RecordBadges::drawString(painter, row.label, row.value, RecordBadges::kDefaultInset,
                                      at, rect, w, labels, values);
    }
}

// --- Mouse ------------------------------------------------------------------------------

void ColumnBrowserView::cancelPending()
{
    m_selectTimer.stop();
    m_renameTimer.stop();
}

void ColumnBrowserView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    cancelPending();
    // A click elsewhere accepts the typed title, and does so before the click can change the
    // selection: the rename is applied only while its record is still the selected one.
    if (isRenaming()) finishRenaming(true);
    // Each press starts with clean marks. A row left waiting by an earlier click would otherwise
    // be selected when this button is released.
    m_didDrag = false;
    m_didClickFlags = false;
    m_row2Select = -1;
    m_pressPoint = event->position();
    m_pressColumn = columnAt(event->position().x());
    setFocus(Qt::MouseFocusReason);
    ColumnBrowser::Column* col = m_browser.column(m_pressColumn);
    if (!col || col->isPreview) return; // the preview opens on a double click only
    const int c = m_pressColumn;
    const int row = rowAt(c, event->position());
    // A click on blank space, or on a cell without a record, clears the selection of this column.
    if (row < 0 || !col->matrix.isRecordCell(row)) {
        col->matrix.deselectAll();
        changed();
        return;
    }
    KRecord* record = col->matrix.itemAtIndex(row)->record();
    if (m_browser.showStateColumn() &&
        event->position().x() - columnRect(c).left() < ColumnBrowser::kStateColumnWidth) {
        // The state strip acts on the record's flag, not on the selection.
        RecordBadges::clickedFlagsAtPoint(event->position(), rowRect(c, row), record);
        // Keeps the rest of this gesture from starting a drag or a delayed selection.
        m_didClickFlags = true;
        update();
        return;
    }
    const quint32 flags = platform::modifierFlags(event->modifiers());
    // A click with modifiers or on an unselected row changes the selection on the press. A plain
    // press on a selected row leaves it alone for now, since it may begin a drag of the whole
    // selection.
    if (platform::selectionOrMenuModifiersPressed(flags) || !col->matrix.isSelected(row)) {
        if (flags & platform::ShiftKeyMask) {
            const QList<int> selected = col->matrix.selectedIndexes();
            // The range runs from the first selected row to the clicked one, in either direction:
            // with only row 3 selected, a click on row 7 selects 3 to 7. Without a selection it is
            // the clicked row alone.
            const int anchor = selected.isEmpty() ? row : selected.first();
            col->matrix.deselectAllSilently();
            col->matrix.addToSelection(std::min(anchor, row), std::max(anchor, row));
            col->matrix.changedSelection();
        } else if (flags & (platform::CommandKeyMask | platform::ControlKeyMask)) {
            QList<int> keep = col->matrix.selectedIndexes();
            if (keep.contains(row))
                keep.removeAll(row);
            else
                keep << row;
            // The matrix is cleared silently and filled row by row, so that the change is
            // announced once, by changedSelection(), and not in between.
            col->matrix.deselectAllSilently();
            for (int i : keep)
                col->matrix.addToSelection(i, i);
            col->matrix.changedSelection();
        } else {
            m_browser.selectRow(row, c);
        }
        changed();
        return;
    }
    // A plain click on a selected row: rename the only one when its title
    // is hit, else select this row alone after the pause.
    if (col->matrix.selectedIndexes().size() == 1 && titleRect(c, row).contains(event->position())) {
        // The column is remembered because the timer calls editSelection() without arguments.
        m_editColumn = c;
        m_renameTimer.start();
    } else {
        m_row2Select = row;
        m_row2SelectColumn = c;
    }
}

void ColumnBrowserView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_didClickFlags) return;
    // The pause starts at the release, not at the press, so holding the button down never selects.
    // After a drag the selection stays as it was dragged.
    if (m_row2Select >= 0 && !m_didDrag) m_selectTimer.start();
}

void ColumnBrowserView::mouseDoubleClickEvent(QMouseEvent* event)
{
    cancelPending();
    const int c = columnAt(event->position().x());
    ColumnBrowser::Column* col = m_browser.column(c);
    if (!col) return;
    if (col->isPreview) {
        if (col->previewRecord) {
            emit doubleClicked(col->previewRecord);
            RecordViewClicks::doubleClickOpen(this);
        }
        return;
    }
    const int row = rowAt(c, event->position());
    if (row < 0 || !col->matrix.isRecordCell(row)) return;
    if (m_browser.showStateColumn() &&
        event->position().x() - columnRect(c).left() < ColumnBrowser::kStateColumnWidth)
        return; // a second click on the flag, not an open
    // The first click leaves no row waiting when it selected the row directly or asked for a
    // rename. Setting it here makes selectDelayedRow() handle all these cases alike.
    if (m_row2Select < 0) {
        m_row2Select = row;
        m_row2SelectColumn = c;
    }
    selectDelayedRow();
    // The column is fetched and checked again, because selecting the row may have changed the
    // columns, directly or through a listener of the signal.
    if (ColumnBrowser::Column* now = m_browser.column(c); now && now->matrix.isRecordCell(row)) {
        emit doubleClicked(now->matrix.itemAtIndex(row)->record());
        RecordViewClicks::doubleClickOpen(this);
    }
}

bool ColumnBrowserView::selectDelayedRow()
{
    const int row = m_row2Select, c = m_row2SelectColumn;
    // Cleared before any check, so a waiting row is used once at most, whatever the outcome.
    m_row2Select = -1;
    if (row < 0) return false;
    ColumnBrowser::Column* col = m_browser.column(c);
    // A drag since the click, or a row that went away, selects nothing.
    if (m_didDrag || !col || col->isPreview || row >= col->matrix.total()) return false;
    // Listeners hear of this only when the selection really differs; clicking the one selected row
    // again stays silent.
    const QList<int> before = col->matrix.selectedIndexes();
    m_browser.selectRow(row, c);
    if (col->matrix.selectedIndexes() != before) changed();
    return true;
}

void ColumnBrowserView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_didDrag || m_didClickFlags) return;
    if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    ColumnBrowser::Column* col = m_browser.column(m_pressColumn);
    if (!col || col->isPreview) return;
    // Set before anything can fail, so that one press starts one drag at most and the release does
    // not shrink the selection.
    m_didDrag = true;
    cancelPending();
    const QList<ManagerItem*> items = col->matrix.selectedRecordItems();
    if (items.isEmpty()) return;
    platform::Pasteboard pasteboard;
    if (!RecordDrags::writeItems(items, pasteboard, m_dataSource)) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(pasteboard.createMimeData());
    // The drag image shows only the first selected row, at half strength, however many rows are
    // dragged.
    const QRect first = rowRect(m_pressColumn, col->matrix.selectedIndexes().first()).toAlignedRect();
    const QPixmap image = grab(first);
    if (!image.isNull()) {
        QPixmap faded(image.size());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(0.5);
        p.drawPixmap(0, 0, image);
        p.end();
        drag->setPixmap(faded);
    }
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    // exec() returns only when the drag is over, so the data source lets go of its pasteboard
    // after the drop has used it.
    if (m_dataSource) m_dataSource->releasePboard();
}

void ColumnBrowserView::wheelEvent(QWheelEvent* event)
{
    const int c = columnAt(event->position().x());
    if (c < 0) return;
    // One wheel notch is 120 units and moves three rows, 60 points with rows of 20. Turning up
    // gives a positive delta and so lowers the offset.
    const double lines = event->angleDelta().y() / 120.0 * 3;
    setColumnOffset(c, columnOffset(c) - lines * m_rowHeight);
    event->accept();
}

// --- Keys and renaming ------------------------------------------------------------------

bool ColumnBrowserView::copy()
{
    const ColumnBrowser::Column* col = m_browser.column(m_browser.selectedColumn());
    const QList<ManagerItem*> items = col ? col->matrix.selectedRecordItems() : QList<ManagerItem*>();
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    // An empty selection, no pasteboard and a refused write all end the same way: a beep and
    // false.
    if (items.isEmpty() || !pasteboard || !RecordDrags::writeItems(items, *pasteboard, m_dataSource)) {
        platform::beep();
        return false;
    }
    return true;
}

void ColumnBrowserView::keyPressEvent(QKeyEvent* event)
{
    // Any key ends a waiting selection or rename, so neither can act on a row the keys have since
    // left.
    cancelPending();
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    // Without a selected column the keys work on the first one.
    const int c = std::max(m_browser.selectedColumn(), 0);
    ColumnBrowser::Column* col = m_browser.column(c);
    if (!col) return;
    const QList<int> rows = col->matrix.selectedIndexes();
    switch (event->key()) {
    case Qt::Key_Right:
        // Moves to the first row of the next column, but not into a preview or an empty list.
        if (ColumnBrowser::Column* next = m_browser.column(c + 1))
            if (!next->isPreview && next->matrix.total() > 0) m_browser.selectRow(0, c + 1);
        changed();
        return;
    case Qt::Key_Left:
        if (c > 0) {
            // Going left selects the first of the rows already selected there, so the way back
            // follows the path that was opened.
            const QList<int> left = m_browser.column(c - 1)->matrix.selectedIndexes();
            if (!left.isEmpty()) m_browser.selectRow(left.first(), c - 1);
        }
        changed();
        return;
    default:
        break;
    }
    // One clock for all views of this class, started by the first key that gets this far. It gives
    // the matrix a running time in seconds that does not depend on the system's date.
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    const quint32 key = platform::pressedKey(event);
    const quint32 flags = platform::modifierFlags(event->modifiers());
    // The matrix handles the key itself and returns what is left for the view to do. The trash and
    // the keys passed on to Qt return at once, without the common ending below.
    switch (col->matrix.keyDown(key, event->text(), flags, since.elapsed() / 1000.0, true)) {
    case DragAndDropMatrix::KeyAction::EditSelection:
        m_editColumn = c;
        editSelection();
        break;
    case DragAndDropMatrix::KeyAction::ScrollPageUp:
        setColumnOffset(c, columnOffset(c) - height());
        break;
    case DragAndDropMatrix::KeyAction::ScrollPageDown:
        setColumnOffset(c, columnOffset(c) + height());
        break;
    case DragAndDropMatrix::KeyAction::MoveToTrash:
        RecordViewClicks::moveToTrash(this);
        return;
    case DragAndDropMatrix::KeyAction::Platform:
        QWidget::keyPressEvent(event);
        return;
    case DragAndDropMatrix::KeyAction::None:
        break;
    }
    // The selected row stays in sight.
    if (ColumnBrowser::Column* now = m_browser.column(c))
        if (const QList<int> selected = now->matrix.selectedIndexes(); !selected.isEmpty()) {
            // Scrolls just far enough: a row whose bottom is at 410 in a height of 400 raises the
            // offset by 10, and one whose top is at -15 lowers it by 15.
            const QRectF r = rowRect(c, selected.last());
            if (r.top() < 0)
                setColumnOffset(c, columnOffset(c) + r.top());
            else if (r.bottom() > height())
                setColumnOffset(c, columnOffset(c) + r.bottom() - height());
        }
    changed();
}

void ColumnBrowserView::editSelection()
{
    const int c = m_editColumn >= 0 ? m_editColumn : m_browser.selectedColumn();
    // Reset before the checks, so a refused rename leaves no column behind for the next one
    // started from the keyboard. It is set again below once the editor exists.
    m_editColumn = -1;
    ColumnBrowser::Column* col = m_browser.column(c);
    if (!col || col->isPreview || isRenaming() || !col->matrix.canEditSelection(m_didDrag)) return;
    const int row = col->matrix.selectedIndexes().first();
    m_editor = new QLineEdit(this);
    m_editor->setFont(font());
    m_editor->setText(col->matrix.itemAtIndex(row)->title());
    // The editor carries the record's UUID, with which finishRenaming() checks that the selection
    // is still the record being renamed.
    m_editor->setProperty("renamedRecord", col->matrix.itemAtIndex(row)->record()->UUID());
    m_editColumn = c;
    m_editor->setGeometry(titleRect(c, row).adjusted(-3, -2, 3, 2).toAlignedRect());
    m_editor->selectAll();
    m_editor->installEventFilter(this);
    m_editor->show();
    m_editor->setFocus();
}

void ColumnBrowserView::finishRenaming(bool accept)
{
    if (!m_editor) return;
    QLineEdit* editor = m_editor;
    // Cleared first, because hiding the editor takes its focus away, and the event filter answers
    // a loss of focus by calling this method again. That inner call then finds no editor and
    // returns.
    m_editor = nullptr;
    const int c = m_editColumn;
    m_editColumn = -1;
    const QString text = editor->text();
    const QString uuid = editor->property("renamedRecord").toString();
    editor->hide();
    // Deleted later rather than now, since this may run inside the event filter, while the
    // editor's own event is still being delivered.
    editor->deleteLater();
    // The rename goes to the record it began on, when it is still the
    // selected one of its column.
    ColumnBrowser::Column* col = m_browser.column(c);
    if (accept && col) {
        const QList<KRecord*> selected =
            col->matrix.selectedRecordsOfType(ColumnBrowser::kColumnCellClass, true);
        if (selected.size() == 1 && selected.first()->UUID() == uuid) col->matrix.endEditing(text);
    }
    setFocus();
    update();
}

bool ColumnBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter accept the title and Escape drops it. The key stops here, so it does
        // not reach the editor as well.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishRenaming(key != Qt::Key_Escape);
            return true;
        }
    }
    // Leaving the editor by any other way, such as a click in another widget, keeps the typed
    // title.
    if (watched == m_editor && event->type() == QEvent::FocusOut) finishRenaming(true);
    return QWidget::eventFilter(watched, event);
}

// --- Context menu ---------------------------------------------------------------------------

void ColumnBrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    const int c = columnAt(event->pos().x());
    ColumnBrowser::Column* col = m_browser.column(c);
    if (!col || col->isPreview || !isActiveWindow()) return;
    const int row = rowAt(c, event->pos());
    // A right click into a selection of several keeps it; anywhere else it
    // selects the row alone.
    if (row >= 0 && col->matrix.isRecordCell(row) &&
        (!col->matrix.isSelected(row) || col->matrix.selectedIndexes().size() == 1)) {
        m_browser.selectRow(row, c);
        changed();
    }
    platform::makeFirstResponderIfNeeded(this);
    // Comes after the selection above, because the callback fills the menu from the rows selected
    // at that moment.
    RecordContextMenu::popUp(this, event->globalPos(),
                             [this](QMenu* menu) { willPopUpContextMenu(menu); });
}

void ColumnBrowserView::willPopUpContextMenu(QMenu* menu)
{
    const QList<KRecord*> selection = m_browser.selectedRecordsIncludingNodes(true);
    if (!selection.isEmpty())
        RecordContextMenu::shared().prepareContextualMenuWithSelection(
            menu, selection, nullptr, m_browser.root() ? m_browser.root()->kbase() : nullptr);
    else
        RecordContextMenu::shared().prepareContextualMenu(menu);
}

// --- Drops -------------------------------------------------------------------------------------

void ColumnBrowserView::dragEnterEvent(QDragEnterEvent* event)
{
    m_drop = {};
    m_dropping = false;
    // The data is judged once, on entry. While m_dropping stays false, later moves are refused and
    // a drop does nothing.
    if (!RecordDrags::acceptsEnteringDrag(event->mimeData(), bool(m_dropHandler))) {
        event->ignore();
        return;
    }
    m_dropping = true;
    event->acceptProposedAction();
}

void ColumnBrowserView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_dropping) {
        event->ignore();
        return;
    }
    // Kept for autoscroll(), which also runs from its timer while the mouse rests and no event
    // brings a position.
    m_dragPoint = event->position();
    const int c = columnAt(m_dragPoint.x());
    ColumnBrowser::Column* col = m_browser.column(c);
    DragAndDropMatrix::DropAnswer answer;
    if (col && !col->isPreview) {
        auto pasteboard = platform::Pasteboard::pasteboardWithMimeData(event->mimeData());
        DragAndDropMatrix::DropQuery query;
        query.point = m_dragPoint;
        // Over blank space the index is -1 and the cell frame empty, so the matrix is asked about
        // the column and not about a row.
        query.cellIndex = rowAt(c, m_dragPoint);
        query.cellFrame = query.cellIndex >= 0 ? rowRect(c, query.cellIndex) : QRectF();
        query.clipFrame = columnRect(c);
        query.inBrowser = true;
        query.containsRecords = true;
        query.dataSourceSorting = col->parent ? int(col->parent->sorting()) : 0;
        query.draggedRecords = CoverFlowItems::recordsFromPasteboard(pasteboard.get());
        answer = col->matrix.dropTargetForQuery(query);
    }
    // Move events come in quick succession, so the view repaints only when the answer or the
    // column differs from the last one.
    if (!(answer == m_drop) || c != m_dropColumn) {
        m_drop = answer;
        m_dropColumn = c;
        update();
    }
    autoscroll();
    if (m_drop.target)
        event->acceptProposedAction();
    else
        event->ignore();
}

// While a drop is tracked near the top or bottom of a column, the column
// scrolls a row at a time, aligned to rows.
void ColumnBrowserView::autoscroll()
{
    // Called by each drag move and by the timer. Outside a tracked drop the column is -1, which
    // stops the timer.
    const int c = m_dropping ? columnAt(m_dragPoint.x()) : -1;
    ColumnBrowser::Column* col = m_browser.column(c);
    if (!col || col->isPreview) {
        m_autoscrollTimer.stop();
        return;
    }
    const double pitch = m_rowHeight;
    // The offset is first rounded to whole rows, so that each step ends on a row's edge: with rows
    // of 20, an offset of 45 counts as row 2 and goes to 20 or 60. The zones that scroll are half
    // a row high, here 10 points at the top and at the bottom.
    const double first = std::round(columnOffset(c) / pitch);
    double wanted = columnOffset(c);
    if (m_dragPoint.y() <= int(pitch) / 2 && first > 0)
        wanted = (first - 1) * pitch;
    else if (m_dragPoint.y() >= height() - int(pitch) / 2)
        wanted = (first + 1) * pitch;
    const double before = columnOffset(c);
    // Away from both edges nothing is wanted, so the timer stops until the mouse comes near an
    // edge again.
    if (wanted == before) {
        m_autoscrollTimer.stop();
        return;
    }
    if (!m_autoscrollTimer.isActive()) {
        m_autoscrollTimer.start(); // the first row goes with the next tick
        return;
    }
    setColumnOffset(c, wanted);
    // At the end of the list setColumnOffset() clamps the step away; an unchanged offset means
    // there is nothing left to scroll.
    if (columnOffset(c) == before) m_autoscrollTimer.stop();
}

// Shared by leaving and dropping. It forgets the target, so whatever needs m_drop must run before
// it.
void ColumnBrowserView::endDrop()
{
    m_autoscrollTimer.stop();
    m_dropping = false;
    m_drop = {};
    m_dropColumn = -1;
    if (m_dataSource) m_dataSource->releasePboard();
    update();
}

void ColumnBrowserView::dragLeaveEvent(QDragLeaveEvent*) { endDrop(); }

void ColumnBrowserView::dropEvent(QDropEvent* event)
{
    bool done = false;
    if (m_dropping)
        done = RecordDrags::performDrop(event->mimeData(), m_dropHandler, m_drop.target, m_drop.index,
                                        event->dropAction());
    endDrop();
    if (done)
        event->acceptProposedAction();
    else
        event->ignore();
}
