#pragma once
// The cells that draw one row of a record list or one entry of the column
// browser, as item delegates: each reads the row's item from the index while
// it paints (OutlineItemModel) and leaves badges, flags, attribute icons and
// record pictures to RecordBadges. A delegate keeps no item between paints.
//
// View properties the cells read:
//   "resultsList"      on a list view: YES for a results list (two lines with
//                      the location); a view without it is a results table,
//                      which always shows two lines
//   "globalSearch"     YES: the location line names the database too
//   "showStateColumn"  on a column view: a 20-point flag column at the left
//   "headsUpPanel"     on a window: light text on the panel's dark ground
//   "displayNumberOfChilds"  counts in titles (ManagerItem)

#include <QtGui/QTextLayout>
#include "Zaro/browser/RecordBadges.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>

class KRecord;
class ManagerItem;

namespace ListCellGeometry {
// 16 by 16 below 24 points, 32 by 32 from 24 points on.
QSizeF iconSizeForPointSize(qreal pointSize);
// The column browser's row: 20 up to 11 points, else the size plus 9.
qreal cellHeightForPointSize(qreal pointSize);
// The icon slice at the left (icon width plus 6) and the text frame, the
// rest.
void convertCellFrame(const QRectF& cellFrame, QRectF* textFrame, QRectF* imageFrame,
                      qreal pointSize);
// A list cell's size for the text's own size.
QSizeF listCellSize(const QSizeF& base, qreal pointSize);
// The column browser's frames; with the state column the frame first
// loses 20 points at the left.
void convertColumnCellFrame(const QRectF& cellFrame, QRectF* textFrame, QRectF* imageFrame,
                            qreal pointSize, bool showStateColumn);
QSizeF columnCellSize(const QSizeF& base, qreal pointSize);
} // namespace ListCellGeometry

// Lays out text as one line of width with the ranges (search matches) on the
// marker ground in black.
QTextLine layOutMarkedLine(QTextLayout& layout, const QList<QPair<int, int>>& ranges, qreal width);

// The item a cell draws: the row's item of an OutlineItemModel or a
// TableItemModel, else null.
ManagerItem* itemForCellIndex(const QModelIndex& index);
// The font size a delegate's option gives (points, or pixels when the font
// has no point size).
qreal pointSizeOf(const QFont& font);

// The name cell of lists, outlines and results tables.
class ListCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListCell(QObject* parent = nullptr);

    bool tagging() const { return _tagging; }
    void setTagging(bool on) { _tagging = on; }
    // Marks the matches of a search in a results title (ranges of the
    // title); none draws the title on its badge.
    using WildcardHighlighter = std::function<QList<QPair<int, int>>(const QString& title)>;
    void setWildcardHighlighter(WildcardHighlighter highlighter)
    {
        m_highlighter = std::move(highlighter);
    }

    // The text frame of a cell: the split above; in tagging mode the whole
    // cell.
    QRectF convertCellFrameToTextFrame(const QRectF& cellFrame, const QFont& font) const;
    // Whether a row of the view shows two lines.
    static bool isResultsMode(const QWidget* view);
    // The second line of a results row: with the database in a global
    // search.
    static QString locationForRecord(KRecord* record, const QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    bool _tagging = false;
    WildcardHighlighter m_highlighter;
};

// The base of the flags and label columns.
class ItemCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
};

// The flags column: the record's flag; a plain click on it acts on the flag
// (the record views act on the press and keep the release from it).
class FlagsCell : public ItemCell {
    Q_OBJECT
public:
    using ItemCell::ItemCell;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The label column: the label's name on its colour, or the plain text.
class LabelCell : public ItemCell {
    Q_OBJECT
public:
    using ItemCell::ItemCell;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The cell of the column browser: icon, badged title, branch arrow, state
// column, and the whole title as tool tip where it was cut.
class ColumnCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ColumnCell(QObject* parent = nullptr);

    QColor backgroundColor() const { return _bgColor; }
    void setBackgroundColor(const QColor& color) { _bgColor = color; }
    // The width the column browser sizes a column for: 0 without item or
    // title.
    static qreal preferredWidth(ManagerItem* item, const QFont& font);
    // The title frame the cell draws in (for tool tips and editing).
    static QRectF titleFrame(const QStyleOptionViewItem& option, ManagerItem* item,
                             bool showStateColumn, bool expandable);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QColor _bgColor;
};
