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
namespace platform {
class DelayedPerform;
}

// The clicks every record list and table shares: a plain click in the flags
// column acts on the flag without selecting the row, and a click on the
// title text of the only selected row renames it after a pause.
class QContextMenuEvent;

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
// Opens the shared contextual menu the view's owner set, prepared for the
// view just before it shows; the event is ignored without one.
void popUpContextMenu(QAbstractItemView& view, QContextMenuEvent* event,
                      const std::function<void(QMenu*)>& prepare);
// Delete and Backspace of a record view: the application delegate's
// "moveToTrash:" with the view as sender.
void moveToTrash(QObject* view);
// A double click on a record of a view: the application delegate's
// "doubleClickOpen:" with the view as sender.
void doubleClickOpen(QObject* view);
} // namespace RecordViewClicks

// Plain text cells without the focus frame of the current cell; with a
// highlighter, the matches of a search are marked in the text.
class PlainCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The ranges to mark in a column's text (by identifier); none: plain.
    using Highlighter =
        std::function<QList<QPair<int, int>>(const QString& identifier, const QString& text)>;
    void setHighlighter(Highlighter highlighter) { m_highlighter = std::move(highlighter); }
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    Highlighter m_highlighter;
};

// Paints a record's relevance (0-1) as a bar.
class SignalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class QMenu;

// The base of the flat record tables: the model and its column set, the
// cells, flag clicks, the shared contextual menu, the reload answers and a
// closing database.
class RecordTableView : public QTableView {
    Q_OBJECT
public:
    explicit RecordTableView(QWidget* parent = nullptr);
    ~RecordTableView() override;

    TableItemModel& tableModel() { return m_model; }
    DataSource& tableDataSource() { return m_model.dataSource(); }
    ColumnSet& columnSet() { return m_columns; }
    // Copies the column set into the model and the header.
    void applyColumns();
    void updateColumnIndicator();

    // A see-also or classification table: "signal" fixed at 60 points with
    // the relevance bar, the list cell in "title", rows of 24, the last
    // column filling the width; a double click sends the action (a
    // selector) along the responder chain.
    void setupSeeTableWithAction(const QString& action);

    // Plain record tables: the data source's answer; deletions clear the
    // selection.
    virtual unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records);
    // A closing database: its rows go and the selection is cleared.
    bool invalidateKBase(KRecordBase* base);
    // Prepares the shared contextual menu (set by the owner with
    // platform::setViewMenu) for the selected records of this table.
    Q_INVOKABLE void willPopUpContextMenu(QMenu* menu);

    // The windows' selection helpers.
    QList<KRecord*> selectedRecords(bool includingNodes = true) const;
    bool hasSelectedRecords(bool includingNodes) const;
    unsigned numberOfSelectedRecords(bool includingNodes) const;
    // Selects exactly the rows of the listed records that show.
    void selectRecords(const QList<KRecord*>& records);
    // The copy command: the titles of the selected rows (dragging off) or
    // their records.
    Q_INVOKABLE void copy(QObject* sender = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The rows the selection covers, in row order.
    QList<qsizetype> selectedRowList() const;

    TableItemModel m_model;
    ColumnSet m_columns{ColumnSet::Kind::Table};
    SignalDelegate m_signalDelegate;
    PlainCell m_plainCell;
    ListCell m_titleCell;
    FlagsCell m_flagsCell;
    LabelCell m_labelCell;

private:
    void headerClicked(int section);
    bool m_flagPressed = false;
    bool m_applyingWidths = false; // our own resizes are not the user's
    QString m_doubleAction;
};

// The results of a search: renaming "titleLocation" in place (Return,
// Enter, or 0.25 s after a click on the title of the only selected row),
// the columns menu.
class SearchResultsView : public RecordTableView {
    Q_OBJECT
public:
    explicit SearchResultsView(QWidget* parent = nullptr,
                               platform::DelayedPerform* delays = nullptr);
    ~SearchResultsView() override;

    // Binds the table to its model: sortable, draggable, row height 24,
    // the relevance bar in "signal", the list cell in "titleLocation", the
    // columns menu on the header.
    void setSearchDataSource();
    // A see-also or classification table: "signal" fixed at 60 points.
    void setupSeeTable() { setupSeeTableWithAction(QString()); }

    bool isLocalSearch() const { return m_localSearch; }
    void setLocalSearch(bool on);
    bool isRenamable() const { return m_renamable; }
    void setRenamable(bool on) { m_renamable = on; }

    // Starts editing the title of the selected row; NO when not allowed.
    bool editSelection();
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    bool isRenamePending() const;
    void cancelDelayedRename();

    // The columns menu: the item's tag is the column's tag plus one.
    // "location" (tag 14) is disabled here and beeps.
    struct ColumnItemState {
        bool checked = false;
        bool enabled = true;
    };
    ColumnItemState validateColumnItem(int itemTag) const;
    bool toggleColumn(int itemTag);
    Q_INVOKABLE void toggleColumn(QObject* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    platform::DelayedPerform* m_delays;
    bool m_localSearch = false;
    bool m_renamable = true;
    bool m_blockEdit = false;
};

// A plain results table: the preview panel takes its keys first.
class ResultsView : public RecordTableView {
    Q_OBJECT
public:
    using RecordTableView::RecordTableView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
