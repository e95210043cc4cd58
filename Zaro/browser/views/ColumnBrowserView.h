#pragma once
// ColumnBrowserView: draws a ColumnBrowser as a row of list columns (icon,
// title, the optional state strip) with the preview of a selected document
// at the end. Each column scrolls on its own. A click on an unselected row
// selects it at once; a plain click on a selected row selects it alone
// only 0.25 s later (so that a drag or a double click can still happen),
// and on the title of the only selected row it renames after that pause. A
// click in the state strip acts on the record's flag and leaves the
// selection alone. Rows are dragged out as records and their files; drops
// go onto groups or, in an unsorted group, between rows.

#include "Zaro/browser/RecordDrags.h"
#include "Zaro/browser/ColumnBrowser.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>

class OutlineDataSource;
class QLineEdit;
class QMenu;

class ColumnBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDelay = 0.25; // delayed selection and renaming
    static constexpr int kAutoscrollInterval = 50; // ms

    explicit ColumnBrowserView(QWidget* parent = nullptr);
    ColumnBrowser& browser() { return m_browser; }
    void setRoot(ManagerItem* root);
    // Drags and copies carry the types the data source declares (not
    // owned; may be null).
    void setDataSource(OutlineDataSource* dataSource) { m_dataSource = dataSource; }
    // The width of each column, sized to fit its titles.
    double columnWidth(int column) const;
    QRectF columnRect(int column) const;
    // The row height for the view's font.
    double rowHeight() const { return m_rowHeight; }
    // A row's frame in the view (its column scrolled as it is); the text
    // part of it.
    QRectF rowRect(int column, int row) const;
    QRectF titleRect(int column, int row) const;
    // How far a column is scrolled, and scrolling it (clamped).
    double columnOffset(int column) const;
    void setColumnOffset(int column, double offset);
    QSize sizeHint() const override;

    bool isRenaming() const { return m_editor != nullptr; }
    QLineEdit* renameEditor() const { return m_editor; }
    // Starts renaming the selected row when it may be renamed.
    void editSelection();
    // The selected rows onto the clipboard; a beep and NO without one.
    bool copy();
    // A delayed single-row selection is waiting.
    bool hasPendingSelection() const { return m_selectTimer.isActive(); }

    // The drop under way (for tests and drawing).
    bool isDropping() const { return m_dropping; }
    const DragAndDropMatrix::DropAnswer& currentDrop() const { return m_drop; }
    int dropColumn() const { return m_dropColumn; }
    using DropHandler = RecordDrags::DropHandler;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // Fills the view's menu just before it opens (the contextual menu).
    Q_INVOKABLE void willPopUpContextMenu(QMenu* menu);

signals:
    void selectionChanged();
    void doubleClicked(KRecord* record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawList(QPainter& painter, int column, const QRectF& rect);
    void drawPreview(QPainter& painter, KRecord* record, const QRectF& rect);
    void changed();
    // The column under x (-1 for none) and the row under the point (-1).
    int columnAt(double x) const;
    int rowAt(int column, const QPointF& point) const;
    bool selectDelayedRow();
    void finishRenaming(bool accept);
    void autoscroll();
    void endDrop();
    void cancelPending();

    ColumnBrowser m_browser;
    OutlineDataSource* m_dataSource = nullptr;
    QHash<KRecord*, QImage> m_previews;
    QList<QPair<ManagerItem*, double>> m_offsets; // per column: its item and how far scrolled
    double m_rowHeight = 20;

    // The click under way.
    QPointF m_pressPoint;
    int m_pressColumn = -1;
    bool m_didDrag = false;
    bool m_didClickFlags = false;
    int m_row2Select = -1;
    int m_row2SelectColumn = -1;
    QTimer m_selectTimer;
    QTimer m_renameTimer;
    QLineEdit* m_editor = nullptr;
    int m_editColumn = -1;

    bool m_dropping = false;
    int m_dropColumn = -1;
    DragAndDropMatrix::DropAnswer m_drop;
    DropHandler m_dropHandler;
    QTimer m_autoscrollTimer;
    QPointF m_dragPoint;
};
