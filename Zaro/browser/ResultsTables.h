#pragma once
// The flat tables of search results and see-also lists over a
// TableItemModel: striped rows of 24 points, sorting by header clicks with
// the indicator on the sorted column, renaming the selected title with
// Return or Enter, and the reload answers of the data source.

#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/ListCells.h"
#include "Zaro/browser/TableItemModel.h"

#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>

#include <functional>

class QMouseEvent;
namespace platform { class DelayedPerform; }

// The clicks every record list and table shares: a plain click in the flags
// column acts on the flag without selecting the row, and a click on the
// title text of the only selected row renames it after a pause.
namespace RecordViewClicks {
inline const QString kRenameAction = QStringLiteral("editSelection");
constexpr double kRenameDelay = 0.25;
// The flags cell under a left click without selection or menu modifiers;
// invalid otherwise (no flags column, outside the rows or columns).
QModelIndex flagsClicked(const QAbstractItemView& view, int flagsColumn, const QMouseEvent& event);
// Hands the click to the flags cell of the row's record; YES when it acted.
bool clickFlags(QAbstractItemView& view, const QModelIndex& index, const QPointF& point);
// Schedules edit after the pause when the point lies in the title text of
// the row that is the only selected one; YES then.
bool titleClicked(QAbstractItemView& view, const QModelIndex& index, const QPointF& point,
                  const ListCell& cell, platform::DelayedPerform& delays,
                  std::function<void()> edit);
} // namespace RecordViewClicks

// Plain text cells without the focus frame of the current cell.
class PlainCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Paints a record's relevance (0-1) as a bar.
class SignalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class SearchResultsView : public QTableView {
    Q_OBJECT
public:
    explicit SearchResultsView(QWidget* parent = nullptr);
    ~SearchResultsView() override;

    TableItemModel& tableModel() { return m_model; }
    ColumnSet& columnSet() { return m_columns; }
    // Binds the table to its model: sortable, draggable, row height 24,
    // the relevance bar in "signal".
    void setSearchDataSource();
    // A see-also or classification table: "signal" fixed at 60 points.
    void setupSeeTable();
    // Copies the column set into the model and the header.
    void applyColumns();

    bool isLocalSearch() const { return m_localSearch; }
    void setLocalSearch(bool on) { m_localSearch = on; }
    bool isRenamable() const { return m_renamable; }
    void setRenamable(bool on) { m_renamable = on; }

    // Starts editing the title of the selected row; NO when not allowed.
    bool editSelection();
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records);
    // A closing database: its rows go and the selection is cleared.
    bool invalidateKBase(KRecordBase* base);
    void updateColumnIndicator();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void headerClicked(int section);

    TableItemModel m_model;
    ColumnSet m_columns{ColumnSet::Kind::Table};
    SignalDelegate m_signalDelegate;
    PlainCell m_plainCell;
    ListCell m_titleCell;
    FlagsCell m_flagsCell;
    LabelCell m_labelCell;
    bool m_localSearch = false;
    bool m_renamable = true;
    bool m_blockEdit = false;
};
