#pragma once
// ThumbnailMatrix: the icon view. Shows the children of one item as a grid of
// icons or thumbnails with their titles, or in detailed mode one row per
// child with its info lines. Keys, selection, type-ahead and drop targets
// come from DragAndDropMatrix; the view sits in a scroll area and sizes
// itself to its width.
//
// Pictures are never made while painting: a cell whose picture is not ready
// draws a placeholder and asks for it; picture files are decoded on the
// thread pool, other icons are drawn a few at a time between events, and the
// cell is repainted when its picture arrives.

#include "Zaro/browser/RecordDrags.h"
#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/DragAndDropMatrix.h"
#include "Zaro/browser/ThumbnailLayout.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>

class OutlineDataSource;
class QLineEdit;
class QMenu;
class QPrinter;
class QScrollArea;

class ThumbnailMatrix : public QWidget, public DragAndDropMatrix, public BrowserView {
    Q_OBJECT
public:
    static constexpr int kThumbnailCellClass = 1;
    static constexpr double kRenameDelay = 0.25;

    explicit ThumbnailMatrix(QWidget* parent = nullptr);
    ~ThumbnailMatrix() override;

    // The item whose children are shown (not owned); null shows nothing.
    void setRoot(ManagerItem* root);
    ManagerItem* root() const { return m_root; }
    // Shows the data source's root (not owned; null shows nothing). Drags
    // and copies then carry the types the data source declares.
    void setDataSource(OutlineDataSource* dataSource);
    void initSettings(const ThumbnailLayout::Settings& settings);
    // Where the shown item keeps its icon settings (its smart group, its
    // database, else the user defaults).
    ThumbnailLayout::SettingsOwner settings() const;
    QSizeF thumbSize() const { return m_thumbSize; }
    bool showInfo() const { return m_showInfo; }
    void setThumbSize(const QSizeF& size) { setThumbSize(size, m_showInfo); }
    void setThumbSize(const QSizeF& size, bool showInfo);

    // Rebuilds every cell and restores the selection (selection first, else
    // oldSelection).
    void reloadAll(const QList<KRecord*>& selection, const QList<KRecord*>& oldSelection);
    // What the view does for the reload bits: rebuilds for bits 2 and 4,
    // redraws (and renews tool tips after a title or comment change) for
    // bit 1.
    unsigned applyReload(quint32 operation, unsigned reloadBits, const QList<KRecord*>& selection);
    void setSelection(const QList<KRecord*>& selection, const QList<KRecord*>& oldSelection);
    ManagerItem* childAtIndex(int index) const;

    // --- Record view ------------------------------------------------------------
    KRecord* selectedRecord() override;
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover) override;
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes, bool minimumCover) override;
    bool hasSelectedRecordsIncludingNodes(bool includingNodes) override;
    unsigned numberOfSelectedRecordsIncludingNodes(bool includingNodes) override;
    unsigned numberOfBrowserItems() override;
    // The reload pass: the shown item decides, the view follows its bits.
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection) override;
    void reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection) override;
    PboardRecords* dataSource() override;
    void editSelection(QObject* sender) override;
    // At least one selected cell shows a record.
    bool isSelectionValid() const;

    // --- Clipboard and printing ----------------------------------------------------
    // The selected records onto the clipboard; a beep and NO without one.
    bool copy();
    // Prints the grid fitted to the page width, page breaks between rows.
    void print(QPrinter& printer);
    // Where the printed pages end, in the view's coordinates, for pages of
    // that height (points) and width.
    QList<double> pageBottoms(double pageHeight, double pageWidth) const;

    // Fills the view's menu just before it opens (the contextual menu).
    Q_INVOKABLE void willPopUpContextMenu(QMenu* menu);

    // Lays the grid out for a width; keeps the selection when asked.
    void layoutForWidth(int width, bool saveSelection);
    ThumbnailLayout::Grid grid() const { return m_grid; }
    QRectF cellFrame(int index) const;
    int cellIndexAt(const QPointF& point) const;

    // The drop under way: target, index and highlight (for tests and drawing).
    const DropAnswer& currentDrop() const { return m_drop; }
    bool isDropping() const { return m_dropping; }
    // Performs a drop: records (from the pasteboard) onto a target at an
    // index (kNotFound: into it). Without a handler the drag-and-drop
    // services decide what is accepted and carry the drop out.
    using DropHandler = RecordDrags::DropHandler;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // Whether the picture of the cell is ready (tests wait for it).
    bool hasPictureForIndex(int index) const;
    bool isRenaming() const { return m_editor != nullptr; }
    QLineEdit* renameEditor() const { return m_editor; }

    KRecord* matrixRecord() const override;
    KBase2* kbase() const override;
    ManagerItem* sortableItem() const override { return m_root; }
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts) override;
    QObject* notificationObject() const override;

signals:
    void doubleClicked(KRecord* record);
    void moveToTrashRequested();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void selectionDidChange() override;

private:
    void editSelection();
    void finishRenaming(bool accept);
    void requestPicture(KRecord* record, const QSizeF& size);
    void drawPictures();
    void pictureArrived(KRecord* record, const QImage& image);
    QScrollArea* scrollArea() const;
    void drawCell(QPainter& painter, int index, bool decorated = true);
    QImage makePicture(ManagerItem* item);
    void autoscroll();
    QList<KRecord*> selectedRecordsKept() const;

    ManagerItem* m_root = nullptr;
    OutlineDataSource* m_dataSource = nullptr;
    QSizeF m_thumbSize{ThumbnailLayout::kDefaultThumbSide, ThumbnailLayout::kDefaultThumbSide};
    bool m_showInfo = false;
    ThumbnailLayout::Grid m_grid;
    double m_textHeight = 0;

    QHash<KRecord*, QImage> m_pictures; // at m_thumbSize
    QSet<KRecord*> m_iconPictures;      // those that are file icons, not thumbnails
    QList<KRecord*> m_pendingIcons;
    QHash<KRecord*, bool> m_requested;
    QTimer m_iconTimer;
    quint64 m_generation = 0; // pictures of an older size are dropped

    QTimer m_renameTimer;
    QLineEdit* m_editor = nullptr;
    QPointF m_pressPoint;
    bool m_didDrag = false;

    bool m_dropping = false;
    DropAnswer m_drop;
    QTimer m_autoscrollTimer;
    QPointF m_dragPoint; // the pointer during a drag over the view
    DropHandler m_dropHandler;
};
