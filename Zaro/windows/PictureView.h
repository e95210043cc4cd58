#pragma once
// The picture view of a tab: the picture centred on the view's background,
// at a zoom code (1 actual size, 2 all pixels, 3 in, 4 out, 5 to fit, 6 to
// width) or a free zoom factor.

#include <QtGui/QImage>
#include <QtWidgets/QGraphicsView>

class QGraphicsPixmapItem;

class PictureView : public QGraphicsView {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // NO (and nothing shown) when the file holds no picture.
    bool setImageWithURL(const QUrl& url);
    QImage image() const { return m_image; }
    void releaseImage();

    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double factor);
    // Applies a zoom code; YES when the code is known.
    bool zoomTo(int code);
    int zoomCode() const { return m_code; }

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyZoom();
    double fitFactor(bool widthOnly) const;

    QGraphicsPixmapItem* m_item = nullptr;
    QImage m_image;
    double m_zoom = 1.0;
    int m_code = 1;
    bool m_editable = false;
};
