#include "Zaro/windows/PictureView.h"

#include "platform/Log.h"

#include <QtGui/QImageReader>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QGraphicsScene>

PictureView::PictureView(QWidget* parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignCenter);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHint(QPainter::SmoothPixmapTransform);
}

bool PictureView::setImageWithURL(const QUrl& url)
{
    releaseImage();
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        platform::log(QStringLiteral("PictureView: No picture in '%1'.").arg(url.toString()));
        return false;
    }
    m_image = image;
    m_item = scene()->addPixmap(QPixmap::fromImage(image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    scene()->setSceneRect(m_item->boundingRect());
    applyZoom();
    return true;
}

void PictureView::releaseImage()
{
    scene()->clear();
    m_item = nullptr;
    m_image = QImage();
}

double PictureView::fitFactor(bool widthOnly) const
{
    if (m_image.isNull()) return 1.0;
    const QSize room = viewport()->size() - QSize(4, 4);
    const double w = double(room.width()) / m_image.width();
    const double h = double(room.height()) / m_image.height();
    const double f = widthOnly ? w : qMin(w, h);
    return f > 0 ? f : 1.0;
}

void PictureView::setZoomFactor(double factor)
{
    if (!(factor > 0)) return;
    m_zoom = qBound(0.01, factor, 64.0);
    setTransform(QTransform::fromScale(m_zoom, m_zoom));
}

bool PictureView::zoomTo(int code)
{
    switch (code) {
    case 1: m_code = 1; setZoomFactor(1.0); return true;
    case 2: m_code = 2; setZoomFactor(1.0 / devicePixelRatioF()); return true;
    case 3: setZoomFactor(m_zoom * 1.25); return true;
    case 4: setZoomFactor(m_zoom / 1.25); return true;
    case 5: m_code = 5; setZoomFactor(qMin(1.0, fitFactor(false))); return true;
    case 6: m_code = 6; setZoomFactor(fitFactor(true)); return true;
    default: return false;
    }
}

void PictureView::applyZoom() { zoomTo(m_code); }

void PictureView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_code == 5 || m_code == 6) applyZoom();
}
