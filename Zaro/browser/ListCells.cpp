/*
 * Draws and measures the rows of record lists, the flags and label cells, and the cells of column
 * views, as Qt item delegates. Each cell first finds the ManagerItem behind its index. List and
 * column cells then split their frame into icon and text with the geometry functions, take off the
 * room for badges, attributes or an arrow, and draw the title in what is left. Modes are read from
 * dynamic properties of the view or its window at each call, so the cells keep no copy of them.
 * Painting and editor placement share the frame functions and must change together.
 */
#include "Zaro/browser/ListCells.h"
#include "platform/gui/Keys.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/OutlineItemModel.h"
#include "Zaro/browser/TableItemModel.h"
#include "Zaro/record/KRecord.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>

#include <cmath>

// ------------------------------------------------------------------ geometry

namespace ListCellGeometry {

QSizeF iconSizeForPointSize(qreal pointSize)
{
    // The step is at 24 points: 23.5 still gives the 16-point icon, 24 the 32-point one.
    return pointSize < 24.0 ? QSizeF(16, 16) : QSizeF(32, 32);
}

qreal cellHeightForPointSize(qreal pointSize)
{
    // Both branches give 20 at 11 points, so the height grows without a jump; 13 points give 22.
    return pointSize <= 11.0 ? 20.0 : pointSize + 9.0;
}

void convertCellFrame(const QRectF& cellFrame, QRectF* textFrame, QRectF* imageFrame,
                      qreal pointSize)
{
    // The slice is the icon and a gap of 6: at 13 points it is 22, which leaves 178 of a cell 200
    // wide for the text. Either output may be null. The text width stops at 0, since a cell
    // narrower than the slice would make it negative.
    const qreal slice = iconSizeForPointSize(pointSize).width() + 6.0;
    if (imageFrame) *imageFrame = QRectF(cellFrame.x(), cellFrame.y(), slice, cellFrame.height());
    if (textFrame)
        *textFrame = QRectF(cellFrame.x() + slice, cellFrame.y(),
                            std::max<qreal>(0.0, cellFrame.width() - slice), cellFrame.height());
}

QSizeF listCellSize(const QSizeF& base, qreal pointSize)
{
    const QSizeF icon = iconSizeForPointSize(pointSize);
    // A base of 100 by 15 at 12 points gives 124 by 35. ListCell::sizeHint keeps the width and
    // sets its own height.
    return QSizeF(base.width() + icon.width() + 8.0, base.height() + icon.height() + 4.0);
}

void convertColumnCellFrame(const QRectF& cellFrame, QRectF* textFrame, QRectF* imageFrame,
                            qreal pointSize, bool showStateColumn)
{
    QRectF frame = cellFrame;
    // The state column takes 20 points on the left, which moves icon and text alike. Every caller
    // must pass the view's current setting, or its frame is 20 points off from the painted one.
    if (showStateColumn) frame.adjust(20.0, 0, 0, 0);
    const QSizeF icon = iconSizeForPointSize(pointSize);
    const qreal slice = icon.width() + 6.0;
    if (imageFrame) *imageFrame = QRectF(frame.x(), frame.y(), slice, frame.height());
    if (textFrame) {
        // The amount by which the icon is higher than the font. At 13 points it is 3: the text
        // starts trunc(1.5) + 1 = 2 lower and its frame is 3 less high than the cell. Between 16
        // and 24 points it is negative: at 20 it is -4, so the text starts 1 higher and its frame
        // is 4 higher than the cell.
        const qreal extra = icon.height() - pointSize;
        QRectF text(frame.x() + slice, frame.y(), frame.width() - slice, frame.height());
        text.adjust(2.0, std::trunc(extra / 2.0) + 1.0, -3.0, 0);
        text.setHeight(std::max<qreal>(0.0, frame.height() - extra));
        *textFrame = text;
    }
}

QSizeF columnCellSize(const QSizeF& base, qreal pointSize)
{
    const QSizeF icon = iconSizeForPointSize(pointSize);
    // The height follows from the font size alone and the base height is not used. A base 100 wide
    // at 13 points gives 144 by 22; the width includes the 20 points of a state column whether or
    // not one is shown.
    return QSizeF(base.width() + icon.width() + 20.0 + 8.0, cellHeightForPointSize(pointSize));
}

} // namespace ListCellGeometry

using namespace ListCellGeometry;

ManagerItem* itemForCellIndex(const QModelIndex& index)
{
    // The model's class decides how an index becomes an item. Any other model, a proxy over one of
    // these two included, gives null, as does an invalid index; callers must test for that.
    if (qobject_cast<const OutlineItemModel*>(index.model()))
        return OutlineItemModel::itemForIndex(index);
    if (auto* table = qobject_cast<const TableItemModel*>(index.model()))
        return index.isValid() ? table->dataSource().managerItemAtIndex(index.row()) : nullptr;
    return nullptr;
}

qreal pointSizeOf(const QFont& font)
{
    // A font set in pixels reports a point size of -1, so its pixel size stands in and the
    // geometry gets a positive number.
    return font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize());
}

namespace {

bool drawsToScreen(const QPainter* painter)
{
    // A painter on a printer or a QImage gives false. Such a row gets no label badge in the
    // one-line list and no selection fill in the column view.
    const int type = painter->device() ? painter->device()->devType() : 0;
    return type == QInternal::Widget || type == QInternal::Pixmap;
}

bool isHeadsUp(const QWidget* view)
{
    const QWidget* window = view ? view->window() : nullptr;
    // Read from the window, not the view, so one setting covers the views inside it; an unset
    // property counts as false.
    return window && window->property("headsUpPanel").toBool();
}

// The text colour for the row's selection state.
QColor cellTextColor(const QColor& itemColor, const QStyleOptionViewItem& option)
{
    // Selection wins over the item's own colour, which might not be readable on the highlight. An
    // invalid item colour means the palette's text colour.
    if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
    return itemColor.isValid() ? itemColor : option.palette.color(QPalette::Text);
}

QColor cellInfoColor(const QStyleOptionViewItem& option)
{
    if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
    return option.palette.color(QPalette::PlaceholderText);
}

void drawBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // A copy without text and icon, so that the style paints only the ground of the row; the cells
    // draw title and icon themselves on top.
    QStyleOptionViewItem plain = option;
    plain.text.clear();
    plain.icon = QIcon();
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
}

// The item's icon at its own size in the icon slice, 4 points in, centred
// vertically in frame.
void drawItemIcon(QPainter* painter, ManagerItem* item, const QRectF& imageFrame,
                  const QRectF& frame, const QSizeF& iconSize, bool forScreen)
{
    bool isIcon = false;
    const varno::ImagePtr icon = item->iconWithSize(iconSize, iconSize, forScreen, &isIcon);
    if (!icon) return;
    // In a slice made by the geometry functions the width less 6 is the icon's width, so the
    // division gives 0 and the icon starts 4 points in. Vertically, a 16-point icon in a frame 21
    // high starts ceil(2.5) = 3 points down.
    const QRectF target(imageFrame.x() + (imageFrame.width() - 6.0 - iconSize.width()) / 2.0 + 4.0,
                        frame.y() + std::ceil((frame.height() - iconSize.height()) / 2.0),
                        iconSize.width(), iconSize.height());
    RecordBadges::drawImage(*painter, icon, target, item->record(), false);
}

// A rounded count badge at the right of frame; the rest of the frame.
QRectF drawCountBadge(QPainter* painter, const QRectF& frame, int count, const QFont& font,
                      const QStyleOptionViewItem& option)
{
    QFont small = font;
    small.setBold(true);
    // Two points below the row's font but at least 8: a 13-point row gets 11, a 9-point row 8.
    small.setPointSizeF(std::max<qreal>(8.0, pointSizeOf(font) - 2.0));
    const QString text = QString::number(count);
    const QFontMetricsF metrics(small);
    const qreal h = std::ceil(metrics.height());
    // The badge is never narrower than it is high, so its round ends always fit. With a height of
    // 16, a digit 6 wide gives 16, a circle, and a number 18 wide gives 28.
    const qreal w = std::max(h, metrics.horizontalAdvance(text) + 10.0);
    const QRectF badge(frame.right() - w - 4.0, frame.y() + (frame.height() - h) / 2.0, w, h);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(badge, h / 2.0, h / 2.0);
    const bool selected = option.state & QStyle::State_Selected;
    // On a selected row ground and digits swap the palette's highlight colours, as the badge would
    // otherwise not stand out from the selection.
    painter->fillPath(path, selected ? option.palette.color(QPalette::HighlightedText)
                                     : QColor::fromRgbF(0.55f, 0.6f, 0.7f));
    painter->setFont(small);
    painter->setPen(selected ? option.palette.color(QPalette::Highlight) : QColor(Qt::white));
    painter->drawText(badge, Qt::AlignCenter, text);
    painter->restore();
    // The title may run up to 4 points before the badge; in a cell too narrow for both, its width
    // is 0.
    return QRectF(frame.x(), frame.y(), std::max<qreal>(0.0, badge.x() - 4.0 - frame.x()),
                  frame.height());
}

} // namespace

// ------------------------------------------------------------------ ListCell

ListCell::ListCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRectF ListCell::convertCellFrameToTextFrame(const QRectF& cellFrame, const QFont& font) const
{
    // A tagging cell has no icon slice, so the whole cell counts as text.
    if (_tagging) return cellFrame;
    QRectF text;
    convertCellFrame(cellFrame, &text, nullptr, pointSizeOf(font));
    return text;
}

bool ListCell::isResultsMode(const QWidget* view)
{
    if (!view) return false;
    const QVariant results = view->property("resultsList");
    // A view that never set the property is in results mode; one-line rows need an explicit false.
    // Only a missing view gives false by itself.
    return !results.isValid() || results.toBool();
}

QString ListCell::locationForRecord(KRecord* record, const QWidget* view)
{
    if (!record) return QString();
    return view && view->property("globalSearch").toBool() ? record->globalDisplayLocation()
                                                           : record->displayLocation();
}

// Lays out a single line, with the ranges given as start and length in the layout's text. Text
// beyond the width is not in that line, so a caller must first make sure that it fits. The marker
// sets both ground and text colour, which keeps a match readable on a selected row too. The layout
// must outlive the returned line.
QTextLine layOutMarkedLine(QTextLayout& layout, const QList<QPair<int, int>>& ranges, qreal width)
{
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : ranges) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setBackground(QColor(255, 230, 90));
        range.format.setForeground(QColor(Qt::black));
        formats << range;
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    return line;
}

namespace {

// The title with the matches of a search on a marker ground; NO (nothing
// drawn) without matches or when the title does not fit.
bool drawMarkedTitle(QPainter& painter, const QString& text, const QFont& font, const QRectF& frame,
                     const QList<QPair<int, int>>& ranges, const QColor& textColor)
{
    // A title that is too long has to be shortened, and the ranges count in the full text, so
    // false sends the caller to the ordinary title drawing.
    if (ranges.isEmpty() || text.isEmpty() || QFontMetricsF(font).horizontalAdvance(text) > frame.width())
        return false;
    QTextLayout layout(text, font);
    QTextLine line = layOutMarkedLine(layout, ranges, frame.width());
    painter.save();
    painter.setPen(textColor);
    layout.draw(&painter, QPointF(frame.x(), frame.y() + (frame.height() - line.height()) / 2.0));
    painter.restore();
    return true;
}

} // namespace

void ListCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    drawBackground(painter, option);
    const QWidget* view = option.widget;
    KRecord* record = item->record();
    const bool screen = drawsToScreen(painter);
    const bool results = isResultsMode(view);
    QFont font = option.font;
    bool underlined = false;
    // Changes the font in place to the item's own, so it must come before the point size, the icon
    // size and the frames that are worked out from it.
    const QColor itemColor = item->getColorAndFont(&font, &underlined);
    const QColor textColor = screen && isHeadsUp(view)
                                 ? option.palette.color(QPalette::BrightText)
                                 : cellTextColor(itemColor, option);
    const qreal points = pointSizeOf(font);
    const QSizeF iconSize = iconSizeForPointSize(points);
    const QRectF cellFrame = QRectF(option.rect);
    QRectF textFrame;
    // Pairs with the restore at the end. An early return added in between would leave this row's
    // clip on the painter for the rows after it.
    painter->save();
    painter->setClipRect(option.rect);
    if (_tagging) {
        textFrame = drawCountBadge(painter, cellFrame, record ? record->numberOfTagChildren() : 0,
                                   font, option);
    } else {
        QRectF imageFrame;
        convertCellFrame(cellFrame, &textFrame, &imageFrame, points);
        drawItemIcon(painter, item, imageFrame, textFrame, iconSize, screen || !view);
        // Drawn before the title, because the width it returns is what the title has to give up on
        // the right.
        const qreal attributes =
            RecordBadges::drawAttributesInRect(*painter, textFrame, view, record);
        textFrame.adjust(2.0, 0, -attributes, 0);
    }

    RecordBadges::BadgedTitle title;
    title.cellFrame = cellFrame;
    title.font = font;
    title.textColor = textColor;
    title.underlined = underlined;
    if (results && !_tagging) {
        // Two lines, centred as one block: the title in the small bold
        // font, the location below it in the 10-point font.
        const QFont small = QApplication::font();
        QFont tiny = small;
        tiny.setPointSizeF(10.0);
        const qreal h1 = std::ceil(QFontMetricsF(small).height());
        const qreal h2 = std::ceil(QFontMetricsF(tiny).height());
        // A 30-point block in a row 41 high starts floor(5.5) = 5 points down; rounding down
        // avoids starting the text at half a point.
        const qreal top = textFrame.y() + std::floor((textFrame.height() - (h1 + 1.0 + h2)) / 2.0);
        const QRectF first(textFrame.x(), top, textFrame.width() - 4.0, h1);
        // In results mode the application font replaces the item's own, which then affects only
        // the icon size; the item's colour and underline still apply.
        QFont bold = small;
        bold.setBold(true);
        title.title = item->title();
        title.font = bold;
        title.textFrame = first;
        // Cut down to the title's line, so that the frame handed on for the badge does not take in
        // the location below.
        title.cellFrame = QRectF(cellFrame.x(), first.y(), cellFrame.width(), first.height());
        const bool highlighted = m_highlighter && drawMarkedTitle(*painter, title.title, bold, first,
                                                                  m_highlighter(title.title), textColor);
        if (!highlighted) RecordBadges::drawBadgedTitle(*painter, title, record, view);
        const QRectF second(first.x(), first.bottom() + 1.0, first.width(), h2);
        RecordBadges::drawTruncated(*painter, locationForRecord(record, view), second, false, tiny, cellInfoColor(option),
                                    false);
    } else if (_tagging) {
        // Tagging wins over results mode: a tagging cell has one line even in a view that shows
        // results.
        title.title = item->title();
        title.textFrame = textFrame;
        RecordBadges::drawTagBadgedTitle(*painter, title, option.state & QStyle::State_Selected,
                                         record);
    } else {
        textFrame.adjust(0, 0, -2.0, 0);
        title.title = item->displayTitleForControlView(view);
        title.textFrame = textFrame;
        // The terms of a search marked in a one-line results row.
        const bool highlighted = m_highlighter &&
                                 drawMarkedTitle(*painter, title.title, title.font, textFrame,
                                                 m_highlighter(item->title()), textColor);
        // No label badge where the row is printed or on a dark panel.
        KRecord* badged = screen && !isHeadsUp(view) ? record : nullptr;
        // A marked title takes the place of the badged one, so a row with matches shows no label
        // badge.
        if (!highlighted) RecordBadges::drawBadgedTitle(*painter, title, badged, view);
    }
    painter->restore();
}

QSize ListCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    const QFontMetricsF metrics(option.font);
    // An index without an item is measured by its display text, since paint leaves it to Qt's own
    // drawing as well.
    const QString text = item ? item->title() : index.data().toString();
    const QSizeF base(metrics.horizontalAdvance(text), metrics.height());
    QSizeF size = listCellSize(base, pointSizeOf(option.font));
    // The row itself is as high as its icon or its line, whichever is
    // higher, with a little air; the cell's own size only widens it.
    size.setHeight(std::max(base.height(), iconSizeForPointSize(pointSizeOf(option.font)).height()) +
                   4.0);
    if (isResultsMode(option.widget)) {
        QFont tiny = QApplication::font();
        tiny.setPointSizeF(10.0);
        // Must add up as paint does: title line, 1 point, location line. Lines of 16 and 13 make
        // 30, and the 6 added below give a row of 36 with 3 points free above and below.
        const qreal lines = std::ceil(QFontMetricsF(QApplication::font()).height()) + 1.0 +
                            std::ceil(QFontMetricsF(tiny).height());
        size.setHeight(std::max(size.height(), lines + 6.0));
    }
    return size.toSize();
}

void ListCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                    const QModelIndex&) const
{
    // The field editor covers the title, not the icon.
    editor->setGeometry(convertCellFrameToTextFrame(QRectF(option.rect), option.font).toRect());
}

// ----------------------------------------------------------- Flags and label

void FlagsCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    drawBackground(painter, option);
    if (!item) return;
    RecordBadges::drawFlagsInRect(*painter, QRectF(option.rect), option.widget, item->record());
}

bool FlagsCell::editorEvent(QEvent* event, QAbstractItemModel* model,
                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Acts on the release, so pressing the button alone changes nothing. The type test also makes
    // the cast to a mouse event valid. A click with another button, outside the cell, with a
    // modifier or on an item without record goes on to Qt's handling.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        ManagerItem* item = itemForCellIndex(index);
        // A selection or menu modifier makes it a selection click.
        if (mouse->button() == Qt::LeftButton && item && item->record() &&
            option.rect.contains(mouse->position().toPoint()) &&
            !platform::selectionOrMenuModifiersPressed(platform::standardModifierFlags(mouse)))
            return RecordBadges::clickedFlagsAtPoint(mouse->position(), QRectF(option.rect),
                                                     item->record());
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void LabelCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    drawBackground(painter, option);
    if (!item || !item->record()) return;
    KRecord* record = item->record();
    const QColor textColor = cellTextColor(QColor(), option);
    // Label 0 gets no colour. The invalid colour then selects plain centred text below, and a
    // label whose own colour is invalid takes the same way.
    const QColor fill = record->label() != 0 ? record->backgroundLabelColor() : QColor();
    RecordBadges::BadgedTitle title;
    title.title = record->labelDescription();
    title.cellFrame = title.textFrame = QRectF(option.rect);
    title.font = option.font;
    title.textColor = textColor;
    title.center = true;
    if (fill.isValid())
        RecordBadges::drawBadgedTitle(*painter, title, fill, QColor(), option.widget);
    else
        RecordBadges::drawTruncated(*painter, title.title, title.textFrame, true, option.font,
                                    textColor, false);
}

// ---------------------------------------------------------------- ColumnCell

ColumnCell::ColumnCell(QObject* parent) : QStyledItemDelegate(parent) {}

qreal ColumnCell::preferredWidth(ManagerItem* item, const QFont& font)
{
    if (!item) return 0.0;
    const QString title = item->displayTitle();
    if (title.isEmpty()) return 0.0;
    QFont itemFont = font;
    bool underlined = false;
    item->getColorAndFont(&itemFont, &underlined);
    const QSizeF icon = iconSizeForPointSize(pointSizeOf(font));
    // The width at which the column shows the title uncut. A 16-point icon, no attributes and a
    // title 120 wide make 146, and an arrow of 14 brings it to 160. The title is measured in the
    // item's own font, which may be wider than the view's.
    qreal width = icon.width() + 10.0 + RecordBadges::attributesWidthForRecord(item->record()) +
                  std::ceil(QFontMetricsF(itemFont).horizontalAdvance(title));
    if (!item->isLeaf() && item->isExpandable())
        width += QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    return width;
}

// Finds the room for the title without painting, by taking off the state column, the arrow and the
// attributes as paint does. A change to the layout in paint belongs here too, or tool tips come up
// at the wrong widths.
QRectF ColumnCell::titleFrame(const QStyleOptionViewItem& option, ManagerItem* item,
                              bool showStateColumn, bool expandable)
{
    QRectF text;
    convertColumnCellFrame(QRectF(option.rect), &text, nullptr, pointSizeOf(option.font),
                           showStateColumn);
    if (expandable) text.adjust(0, 0, -QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth), 0);
    if (item) text.adjust(0, 0, -RecordBadges::attributesWidthForRecord(item->record()), 0);
    return text;
}

void ColumnCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* view = option.widget;
    KRecord* record = item->record();
    const bool screen = drawsToScreen(painter);
    const bool highlighted = screen && (option.state & QStyle::State_Selected);
    const bool stateColumn = view && view->property("showStateColumn").toBool();
    QFont font = option.font;
    bool underlined = false;
    const QColor itemColor = item->getColorAndFont(&font, &underlined);
    const QSizeF iconSize = iconSizeForPointSize(pointSizeOf(font));
    const QRectF frame(option.rect);
    painter->save();
    painter->setClipRect(option.rect);
    // The order sets what stays visible: background, selection over it, flags on top. The
    // selection leaves out the lowest point of the cell, so that a line of the background
    // separates selected rows. Without a view none of the three is drawn.
    if (view) {
        if (_bgColor.isValid()) painter->fillRect(frame, _bgColor);
        if (highlighted)
            painter->fillRect(frame.adjusted(0, 0, 0, -1), option.palette.color(QPalette::Highlight));
        if (stateColumn) RecordBadges::drawFlagsInRect(*painter, frame, view, record);
    }
    QRectF textFrame, imageFrame;
    convertColumnCellFrame(frame, &textFrame, &imageFrame, pointSizeOf(font), stateColumn);
    // Centred on the whole cell, because convertColumnCellFrame has shifted the text frame and
    // changed its height.
    drawItemIcon(painter, item, imageFrame, frame, iconSize, screen || !view);
    if (view && screen && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1.0, Qt::DotLine));
        // A one-point outline is drawn on the far edges of its rectangle, so right and bottom are
        // pulled in by 1 to stay within the frame.
        painter->drawRect(textFrame.adjusted(0, 0, -1, -1));
    }
    if (view && !item->isLeaf() && item->isExpandable()) {
        QStyle* style = view->style();
        const int arrow = style->pixelMetric(QStyle::PM_IndicatorWidth);
        // Taken off before the attributes are drawn, so that they and the title stay clear of the
        // arrow. In a cell ending at 203 the text ends at 200; an arrow of 14 moves that to 186
        // and itself spans 188 to 202.
        textFrame.adjust(0, 0, -arrow, 0);
        QStyleOption branch;
        // Fills the option from the view, its whole rectangle included, so the arrow's own
        // rectangle and colour must be set after it.
        branch.initFrom(view);
        branch.rect = QRectF(textFrame.right() + 2.0, frame.y() + (frame.height() - arrow) / 2.0,
                             arrow, arrow)
                          .toRect();
        if (highlighted) branch.palette.setColor(QPalette::ButtonText, option.palette.color(QPalette::HighlightedText));
        style->drawPrimitive(QStyle::PE_IndicatorArrowRight, &branch, painter, view);
    }
    const qreal attributes = RecordBadges::drawAttributesInRect(*painter, textFrame, view, record);
    textFrame.adjust(0, 0, -attributes, 0);
    RecordBadges::BadgedTitle title;
    title.title = item->displayTitle();
    title.cellFrame = frame;
    title.textFrame = textFrame;
    title.font = font;
    title.textColor = highlighted ? option.palette.color(QPalette::HighlightedText)
                                  : cellTextColor(itemColor, option);
    title.underlined = underlined;
    RecordBadges::drawBadgedTitle(*painter, title, record, view);
    painter->restore();
}

QSize ColumnCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    const QFontMetricsF metrics(option.font);
    const QSizeF base(metrics.horizontalAdvance(item ? item->displayTitle() : index.data().toString()),
                      metrics.height());
    return columnCellSize(base, pointSizeOf(option.font)).toSize();
}

void ColumnCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    ManagerItem* item = itemForCellIndex(index);
    // Without an item the editor keeps the geometry it has.
    if (!item) return;
    const QWidget* view = option.widget;
    QRectF text;
    // Unlike titleFrame, this takes nothing off for arrow or attributes, so the editor covers them
    // while the title is edited.
    convertColumnCellFrame(QRectF(option.rect), &text, nullptr, pointSizeOf(option.font),
                           view && view->property("showStateColumn").toBool());
    editor->setGeometry(text.toRect());
}

bool ColumnCell::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    ManagerItem* item = itemForCellIndex(index);
    if (!item || !event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString title = item->displayTitle();
    QFont font = option.font;
    bool underlined = false;
    // The title has to be measured in the font that paint uses; a bold item may be cut where the
    // view's font would still fit.
    item->getColorAndFont(&font, &underlined);
    const QRectF frame =
        titleFrame(option, item, view && view->property("showStateColumn").toBool(),
                   !item->isLeaf() && item->isExpandable());
    // Only a title the column cut shows in full as a tool tip.
    if (QFontMetricsF(font).horizontalAdvance(title) > frame.width()) {
        QToolTip::showText(event->globalPos(), title, view);
        return true;
    }
    // Hides a tip still showing from another cell. Returning true without calling the base class
    // keeps the model's own tool tip from appearing for a title that fits.
    QToolTip::hideText();
    event->ignore();
    return true;
}
