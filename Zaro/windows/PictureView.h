#pragma once
// The image viewer of a tab: the picture on the view's background at a zoom
// code (the tags of the zoom menu items) or a free zoom factor, turned in
// quarter turns, with a zoom and rotate context menu, keyboard scrolling,
// edit blocking while the mouse is down, whole-image printing and the
// window size that shows the picture.
//
// The zoom factor counts view pixels per image pixel (1.0: "All Pixels").

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QGraphicsView>

class QGraphicsPixmapItem;
class QMenu;
class QPrinter;
class ZaroTab;

class PictureView : public QGraphicsView {
    Q_OBJECT
public:
    enum ZoomCode {
        NoZoom = 0,
        ActualSize = 1,
        AllPixels = 2,
        ZoomIn = 3,
        ZoomOut = 4,
        ZoomToFit = 5,
        ZoomToWidth = 6,
    };
    // The fourth root of 2: four steps double the factor.
    static constexpr double kZoomStep = 1.189207115;
    static constexpr double kMinZoomFactor = 0.01;
    static constexpr double kMaxZoomFactor = 64.0;

    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;

    // NO (and nothing shown) when the file holds no picture; an empty URL
    // only removes the picture.
    bool setImageWithURL(const QUrl& url);
    bool hasImage() const { return !m_image.isNull(); }
    // The picture as shown (rotated); null without one.
    QImage image() const;
    void releaseImage();

    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double factor);
    // Automatic resizing: the picture is fitted again whenever the view
    // changes size.
    bool autoresizes() const { return m_autoresizes; }
    void setAutoresizes(bool on);
    // Applies a zoom code (stored even without a picture or for an unknown
    // code); with updateScrollers the scroll bars follow the code.
    void zoomTo(int code, bool updateScrollers = true);
    int zoomCode() const { return _zoom; }
    // The factor at which the picture shows at its own size (its recorded
    // resolution against 72 dots an inch).
    double actualSizeFactor() const;

    // YES from a mouse press in the view until the release.
    bool imageIsLocked() const { return _blockEdit; }

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    // Quarter turns; the picture turns as one (emits imageWillChange first).
    Q_INVOKABLE void rotateLeft(QObject* sender = nullptr);
    Q_INVOKABLE void rotateRight(QObject* sender = nullptr);
    int rotationAngle() const { return m_angle; }

    // The shown picture's size (after rotation); zero without a picture.
    QSize imageSize() const;
    // The picture's width and height in pixels, in the orientation shown.
    QSize pixelSize() const;
    // imageSize times the zoom factor, each rounded.
    QSize displaySize() const;

    // The window size that shows the picture in a window whose size is now
    // proposed (init: the window is being opened).
    QSize maxWindowSize(const QSize& proposed, const ZaroTab* tab, bool init) const;

    struct WindowSizeInput {
        QSize proposed;
        int zoomCode = 0;
        bool hasImage = false;
        bool init = false;
        QSize recordPixelSize; // the record's, used without a picture
        QSize pixelSize;
        QSize displaySize;
        QSize scrollViewSize;   // the scroll view's current frame
        int scrollerExtent = 0; // the width of a scroll bar
        int borderWidth = 0;    // the scroll view's frame, each side
        QRect screenVisibleFrame;
    };
    static QSize maxWindowSize(const WindowSizeInput& input);

    // The shown picture as TIFF with LZW compression, written whole or not
    // at all; NO when nothing could be written.
    bool writeToFile(const QString& path, bool atomically = true) const;

    // Print settings for the picture: fitted to the page both ways, centred,
    // margins at the printer's imageable bounds.
    void setUpPrinter(QPrinter& printer) const;
    // Draws the whole picture into the rectangle, scaled down with its
    // aspect ratio kept and never enlarged, at the rectangle's top left.
    void drawWholeImage(QPainter& painter, const QRectF& rect) const;
    bool print(QPrinter& printer) const;

    // The zoom and rotate menu, or null (no picture, not in a document
    // window, or not its window's picture view). The caller owns it.
    QMenu* menuForEvent(const QPoint& position);

signals:
    // The picture is about to change (a rotation).
    void imageWillChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showImage();
    void afterRotation();
    void updateScrollers();
    double widthFactor() const;
    double fitFactor() const;
    ZaroTab* zaroTab() const;

    QGraphicsPixmapItem* m_item = nullptr;
    QImage m_image; // as read, before rotation
    double m_zoom = 1.0;
    int m_angle = 0;
    bool m_autoresizes = false;
    bool m_editable = false;
    int _zoom = 1;
    bool _blockEdit = false;
};

// Whether zoom commands apply to a view a tab shows: YES for text, picture
// and movie views, NO for any other view.
bool canZoomIn(const QWidget* view);
bool canZoomOut(const QWidget* view);
