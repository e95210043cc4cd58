#pragma once
// The base of the column browser: a row of columns (each a matrix of cells
// the subclass makes), scrolled sideways so that the last one shows, with
// widths the user drags and the browser saves under its columns' autosave
// name ("<name>/HeaderState": an array of widths, first column first).
//
// The column that holds the selection is the rightmost one with selected
// cells.

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>

class QMenu;
class QSplitter;

class DragAndDropBrowserColumn {
public:
    virtual ~DragAndDropBrowserColumn() = default;
    virtual QWidget* columnWidget() = 0;
    virtual int numberOfSelectedCells() const = 0;
};

class DragAndDropBrowser : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleColumns = 8;
    static constexpr int kDefaultColumnWidth = 180;
    static constexpr int kMinColumnWidth = 60;

    explicit DragAndDropBrowser(QWidget* parent = nullptr);
    ~DragAndDropBrowser() override;

    // The browser owns the column (and its widget).
    void addColumn(DragAndDropBrowserColumn* column);
    // Keeps the columns up to index (all go for -1).
    void removeColumnsAfter(int index);
    int numberOfColumns() const { return int(m_columns.size()); }
    DragAndDropBrowserColumn* columnAt(int index) const;
    int indexOfColumn(const DragAndDropBrowserColumn* column) const;
    int lastColumn() const { return numberOfColumns() - 1; }

    DragAndDropBrowserColumn* selectedMatrix() const;
    int selectedColumn() const;
    int numberOfSelectedCells() const;

    int maxVisibleColumns() const { return m_maxVisible; }
    void setMaxVisibleColumns(int count);
    int columnWidth(int index) const;
    void setColumnWidth(int index, int width);
    void scrollColumnToVisible(int index);

    // The menu in its contextual form, prepared by the subclass's
    // willPopUpContextMenu first.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }
    QMenu* contextualMenu();
    virtual void willPopUpContextMenu(QMenu* menu) { (void)menu; }

    QString columnsAutosaveName() const { return m_autosaveName; }
    virtual void setColumnsAutosaveName(const QString& name);
    void saveColumnWidths() const;

signals:
    void columnsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutColumns();
    int savedWidth(int index) const;

    QSplitter* m_splitter;
    QList<DragAndDropBrowserColumn*> m_columns;
    QList<int> m_widths; // what each column wants
    QPointer<QMenu> m_menu;
    QString m_autosaveName;
    int m_maxVisible = kMaxVisibleColumns;
    bool m_laying = false;
};
