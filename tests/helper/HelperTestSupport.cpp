#include "tests/helper/HelperTestSupport.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

namespace helpertest {

QByteArray pngPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace helpertest
