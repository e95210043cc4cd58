#pragma once
// CoverFlowView: the children of a root item as a row of covers, the
// selected one facing the user in the middle, the others turned away in
// perspective to its left and right. Each cover is the child's picture (a
// picture file, its thumbnail, else its icon) with its title and subtitle
// under the front one. Left and right, Home and End, clicks and the wheel
// move the selection; a double click or Return opens the front record; the
// front cover is dragged out as a record. As a record view it answers the
// selection queries with its one selected record.
//
// Pictures are made as in the icon view: picture files decoded already
// scaled on the thread pool, other covers a few at a time between events.

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/CoverFlowItems.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QImage>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>

class CoverFlowView : public QWidget, public BrowserView {
    Q_OBJECT
public:
    static constexpr double kCoverSide = 256.0; // pictures are made at most this large

    explicit CoverFlowView(QWidget* parent = nullptr);
    ~CoverFlowView() override;

    // The item whose children are shown (not owned); null shows nothing.
    void setRoot(ManagerItem* root);
    ManagerItem* root() const { return m_root; }

    // The selected cover, -1 for none; selecting posts the selection
    // notification with the view as object.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    CoverFlowItems::FlowSelection flowSelection() const { return {m_root, m_selected}; }
    ManagerItem* selectedManagerItem() const { return flowSelection().selectedManagerItem(); }

    // How long covers glide to a new selection (0: at once).
    void setAnimationDuration(int milliseconds) { m_animationDuration = milliseconds; }
    // Where the covers stand now: the index at the middle, fractional while
    // they glide.
    double position() const { return m_position; }
    // The cover's outline on screen as drawn now (empty when not drawn),
    // and the front-most cover under a point (-1 for none).
    QPolygonF coverOutline(int index) const;
    int coverAt(const QPointF& point) const;
    bool hasPictureForIndex(int index) const;

    // --- Record view ----------------------------------------------------------------
    KRecord* selectedRecord() override { return flowSelection().selectedRecord(); }
    QList<KRecord*> selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover) override
    {
        return flowSelection().selectedRecordsIncludingNodes(includingNodes, minimumCover);
    }
    QList<ManagerItem*> selectedItemsIncludingNodes(bool includingNodes, bool minimumCover) override
    {
        return flowSelection().selectedItemsIncludingNodes(includingNodes, minimumCover);
    }
    bool hasSelectedRecordsIncludingNodes(bool includingNodes) override
    {
        return flowSelection().hasSelectedRecordsIncludingNodes(includingNodes);
    }
    unsigned numberOfSelectedRecordsIncludingNodes(bool includingNodes) override
    {
        return flowSelection().numberOfSelectedRecordsIncludingNodes(includingNodes);
    }
    unsigned numberOfSelectedRecords() override { return flowSelection().numberOfSelectedRecords(); }
    unsigned numberOfBrowserItems() override;
    unsigned reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection) override;
    void reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                   const QList<KRecord*>& oldSelection) override;
    // Covers have no data source of the outline kind, and no in-place
    // renaming (the title is no editable text here).
    PboardRecords* dataSource() override { return nullptr; }
    void editSelection(QObject*) override {}

signals:
    void selectionChanged();
    void doubleClicked(KRecord* record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Placement {
        QTransform transform; // maps the cover's own square onto the screen
        double opacity = 1.0;
    };
    Placement placement(int index) const;
    QRectF coverSquare() const;
    QList<int> drawOrder() const;
    QImage pictureFor(int index);
    void makePictures();
    void glideTo(double position);
    int count() const;

    ManagerItem* m_root = nullptr;
    int m_selected = -1;
    double m_position = 0;
    int m_animationDuration = 180;
    QVariantAnimation m_animation;

    QHash<KRecord*, QImage> m_pictures;
    QHash<KRecord*, bool> m_requested;
    QList<KRecord*> m_pending;
    QTimer m_pictureTimer;
    quint64 m_generation = 0;

    QPointF m_pressPoint;
    bool m_pressedFront = false;
};
