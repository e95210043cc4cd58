#include "Zaro/browser/views/ColumnBrowserView.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

ColumnBrowserView::ColumnBrowserView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void ColumnBrowserView::setRoot(ManagerItem* root)
{
    m_previews.clear();
    m_browser.setRoot(root);
    changed();
}

double ColumnBrowserView::columnWidth(int column) const
{
    const ColumnBrowser::Column* col = m_browser.column(column);
    if (!col) return 0;
    if (col->isPreview) return 3 * ColumnBrowser::kMinColumnWidth;
    QList<double> preferred;
    const QFontMetricsF metrics(font());
    for (int row = 0; row < col->matrix.total(); ++row)
        if (ManagerItem* item = col->matrix.itemAtIndex(row))
            preferred << metrics.horizontalAdvance(item->displayTitle()) + 16 + 24;
    return ColumnBrowser::sizeToFitWidth(preferred, m_browser.showStateColumn(),
                                         ColumnBrowser::kMinColumnWidth);
}

QRectF ColumnBrowserView::columnRect(int column) const
{
    double x = 0;
    for (int c = 0; c < column; ++c)
        x += columnWidth(c) + 1;
    return {x, 0, columnWidth(column), double(height())};
}

QSize ColumnBrowserView::sizeHint() const
{
    const int last = m_browser.numberOfColumns() - 1;
    return {int(columnRect(last).right()) + 1, 400};
}

void ColumnBrowserView::changed()
{
    updateGeometry();
    setMinimumWidth(sizeHint().width());
    update();
    emit selectionChanged();
}

void ColumnBrowserView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < m_browser.numberOfColumns(); ++c) {
        const QRectF rect = columnRect(c);
        const ColumnBrowser::Column* col = m_browser.column(c);
        if (col->isPreview)
            drawPreview(painter, col->previewRecord, rect);
        else
            drawList(painter, c, rect);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(rect.right() + 0.5, 0), QPointF(rect.right() + 0.5, height()));
    }
}

void ColumnBrowserView::drawList(QPainter& painter, int column, const QRectF& rect)
{
    const ColumnBrowser::Column* col = m_browser.column(column);
    const bool active = m_browser.selectedColumn() == column && hasFocus();
    const double state = m_browser.showStateColumn() ? ColumnBrowser::kStateColumnWidth : 0;
    if (state > 0 && col->matrix.total() > 0) {
        painter.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
        painter.drawLine(QPointF(rect.left() + state, 0), QPointF(rect.left() + state, height()));
    }
    const QFontMetricsF metrics(font());
    for (int row = 0; row < col->matrix.total(); ++row) {
        ManagerItem* item = col->matrix.itemAtIndex(row);
        if (!item) continue;
        const QRectF r(rect.left(), row * kRowHeight, rect.width(), kRowHeight);
        const bool selected = col->matrix.isSelected(row);
        if (selected)
            painter.fillRect(r, palette().color(active ? QPalette::Active : QPalette::Inactive,
                                                QPalette::Highlight));
        bool isIcon = false;
        if (varno::ImagePtr icon = item->iconWithSize({16, 16}, {16, 16}, true, &isIcon)) {
            QImage pixels(16, 16, QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::transparent);
            QPainter p(&pixels);
            varno::GraphicsContext context(&p, true);
            icon->drawInRect(context, QRectF(0, 0, 16, 16), QRectF(), 2, 1.0f);
            p.end();
            painter.drawImage(QPointF(r.left() + state + 4, r.top() + 2), pixels);
        }
        QFont font = this->font();
        bool underlined = false;
        QColor colour = item->getColorAndFont(&font, &underlined);
        if (selected) colour = palette().color(QPalette::HighlightedText);
        if (!colour.isValid()) colour = palette().color(QPalette::Text);
        painter.setFont(font);
        painter.setPen(colour);
        const bool group = item->record() && item->record()->isNode();
        const QRectF text(r.left() + state + 24, r.top(), r.width() - state - 24 - (group ? 14 : 4),
                          r.height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(item->displayTitle(), Qt::ElideMiddle, text.width()));
        if (group) // the arrow of a level that opens to the right
            painter.drawText(QRectF(r.right() - 14, r.top(), 12, r.height()), Qt::AlignCenter,
                             QStringLiteral("\u203A"));
    }
}

void ColumnBrowserView::drawPreview(QPainter& painter, KRecord* record, const QRectF& rect)
{
    if (!record) return;
    const double w = rect.width() - 8.0;
    auto it = m_previews.find(record);
    if (it == m_previews.end()) {
        QImage image;
        const QString path = record->isPicture() ? record->existingPath() : QString();
        if (!path.isEmpty()) {
            QImageReader reader(path);
            const QSize full = reader.size();
            if (full.isValid())
                reader.setScaledSize(full.scaled(QSize(int(w), 256), Qt::KeepAspectRatio)
                                         .boundedTo(full));
            image = reader.read();
        }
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
        const QRectF picture(rect.left() + 4 + (w - it->width()) / 2, y, it->width(), it->height());
        painter.drawImage(picture, *it);
        y += it->height();
    }
    y += 16.0;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF metrics(font());
    for (const PreviewRow& row : previewRowsForRecord(record)) {
        if (row.gapBefore) y += 8.0;
        painter.setPen(palette().color(QPalette::Text));
        painter.setFont(bold);
        painter.drawText(QRectF(rect.left() + 8, y, 76, metrics.height()), Qt::AlignRight, row.label);
        painter.setFont(font());
        const double valueWidth = w - 84;
        painter.drawText(QRectF(rect.left() + 88, y, valueWidth, metrics.height()), Qt::AlignLeft,
                         metrics.elidedText(row.value, Qt::ElideRight, valueWidth));
        y += metrics.height();
    }
}

void ColumnBrowserView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    for (int c = 0; c < m_browser.numberOfColumns(); ++c) {
        const QRectF rect = columnRect(c);
        if (!rect.contains(event->position())) continue;
        const int row = int(event->position().y()) / kRowHeight;
        const double x = event->position().x() - rect.left();
        ColumnBrowser::Column* col = m_browser.column(c);
        if (col->isPreview || !col->matrix.isRecordCell(row)) return;
        if (m_browser.showStateColumn() && x < ColumnBrowser::kStateColumnWidth) {
            // The state strip changes the record's unread mark, not the selection.
            KRecord* record = col->matrix.itemAtIndex(row)->record();
            KBase2::setUnreadInKBaseOfRecord(!record->isUnread(), record);
            update();
            return;
        }
        m_browser.selectRow(row, c);
        changed();
        return;
    }
}

void ColumnBrowserView::keyPressEvent(QKeyEvent* event)
{
    const int c = std::max(m_browser.selectedColumn(), 0);
    ColumnBrowser::Column* col = m_browser.column(c);
    if (!col) return;
    const QList<int> rows = col->matrix.selectedIndexes();
    const int row = rows.isEmpty() ? -1 : rows.first();
    switch (event->key()) {
    case Qt::Key_Down:
        if (row + 1 < col->matrix.total()) m_browser.selectRow(row + 1, c);
        break;
    case Qt::Key_Up:
        if (row > 0) m_browser.selectRow(row - 1, c);
        break;
    case Qt::Key_Right:
        if (ColumnBrowser::Column* next = m_browser.column(c + 1))
            if (!next->isPreview && next->matrix.total() > 0) m_browser.selectRow(0, c + 1);
        break;
    case Qt::Key_Left:
        if (c > 0) {
            const QList<int> left = m_browser.column(c - 1)->matrix.selectedIndexes();
            if (!left.isEmpty()) m_browser.selectRow(left.first(), c - 1);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    changed();
}
