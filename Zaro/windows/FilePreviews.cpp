/*
 * Turns a file into a small picture of what is in it. previewForFile rejects unusable arguments
 * and asks the shared service; the standard service picks one drawing function by MIME type or by
 * the movie test, and a null result is replaced by the file's icon. The drawing functions are
 * static and keep no state, and they bound their results with fitted or scaledToFit, which shrink
 * but never enlarge. The pointer to the service is shared state, read anew at each request.
 */
#include "Zaro/windows/FilePreviews.h"

#include "Classes/images/ImageRepresentations.h"
#include "ZaroHelper/media/MovieExtensions.h"
#include "platform/Log.h"
#include "platform/gui/Artwork.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QFontDatabase>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QFileIconProvider>

#include <cmath>

namespace {

// Null selects the standard service. The pointer is not owned, so a service must stay alive until
// another one or null is set.
PreviewService* g_service = nullptr;

// At most this much of a text is drawn.
constexpr qint64 kTextPreviewBytes = 16 * 1024;

// Shrinks size to fit a square of maxSize, keeping its proportions. The last step keeps very thin
// pictures visible: 4000 x 10 with maxSize 100 scales to 100 x 0 and becomes 100 x 1. An empty
// size stays empty, which callers can test for.
QSize fitted(QSize size, int maxSize)
{
    if (size.isEmpty()) return QSize();
    if (size.width() > maxSize || size.height() > maxSize)
        size.scale(maxSize, maxSize, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

QImage scaledToFit(const QImage& image, int maxSize)
{
    if (image.isNull()) return image;
    if (image.width() <= maxSize && image.height() <= maxSize) return image;
    return image.scaled(maxSize, maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

PreviewService* PreviewService::shared()
{
    static ThumbnailPreviewService standard;
    return g_service ? g_service : &standard;
}

void PreviewService::setShared(PreviewService* service)
{
    g_service = service;
}

QImage previewForFile(const QString& path, int maxSize, bool asIcon)
{
    if (path.isEmpty() || maxSize < 1) return QImage();
    if (!QFileInfo::exists(path)) return QImage();
    return PreviewService::shared()->thumbnailForFile(path, maxSize, asIcon);
}

QImage ThumbnailPreviewService::thumbnailForFile(const QString& path, int maxSize, bool asIcon)
{
    const QFileInfo info(path);
    // Repeats the checks of previewForFile, because the service can also be called directly.
    if (!info.exists() || maxSize < 1) return QImage();
    QImage preview;
    if (info.isFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        // Only the first matching kind is tried. An SVG picture that cannot be read therefore ends
        // as an icon, not as text, although its type also inherits text/plain.
        if (type.inherits(QStringLiteral("application/pdf")))
            preview = pdfThumbnail(path, maxSize);
        else if (type.name().startsWith(QLatin1String("image/")))
            preview = pictureThumbnail(path, maxSize);
        else if (varno::Movie::isQuickTimeFile(path))
            preview = movieThumbnail(path, maxSize);
        else if (type.inherits(QStringLiteral("text/plain")))
            preview = textThumbnail(path, maxSize);
    }
    // Only real previews get the page frame; the fallback icon is returned without it, even when
    // asIcon is set.
    if (!preview.isNull()) return asIcon ? asDocumentIcon(preview, maxSize) : preview;
    return iconThumbnail(path, maxSize);
}

QImage ThumbnailPreviewService::pictureThumbnail(const QString& path, int maxSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() || !varno::isDecodableSize(reader, path)) return QImage();
    // This is the size before the automatic rotation. As the limit is the same for both sides, a
    // quarter turn cannot break it: 4000 x 3000 with maxSize 400 is read as 400 x 300 and turned
    // to 300 x 400.
    QSize size = reader.size();
    // Formats that decode at a smaller size do so; the rest are scaled after.
    if (size.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(fitted(size, maxSize));
    const QImage image = reader.read();
    if (image.isNull()) {
        platform::log(QStringLiteral("previewForFile: Cannot read the picture '%1' (%2).")
                          .arg(path, reader.errorString()));
        return QImage();
    }
    return scaledToFit(image, maxSize);
}

QImage ThumbnailPreviewService::pdfThumbnail(const QString& path, int maxSize)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        platform::log(
            QStringLiteral("previewForFile: Cannot open the PDF document '%1'.").arg(path));
        return QImage();
    }
    // One pixel per point at most: an A4 page of 595 x 842 points becomes 180 x 256 with maxSize
    // 256, but stays 595 x 842 with maxSize 1024.
    const QSize size = fitted(document.pagePointSize(0).toSize(), maxSize);
    if (size.isEmpty()) return QImage();
    QImage page(size, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white); // pages render transparent: paper is white
    QPainter painter(&page);
    painter.drawImage(0, 0, document.render(0, size));
    return page;
}

QImage ThumbnailPreviewService::textThumbnail(const QString& path, int maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    // A multi-byte character cut by the byte limit decodes to a replacement character and does not
    // make the preview fail.
    const QString text = QString::fromUtf8(file.read(kTextPreviewBytes));
    // A small page of letter proportions with the text's beginning, so that
    // the lines stay visible in a thumbnail.
    const QSize pageSize(340, 440);
    QImage page(pageSize, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        // The block ends the painter before the page is scaled below.
        QPainter painter(&page);
        QTextDocument document;
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(12);
        document.setDefaultFont(font);
        document.setPlainText(text);
        // The margin is 20 on each side, so lines wrap at 300 and the text is clipped after a
        // height of 400.
        document.setTextWidth(pageSize.width() - 40);
        painter.translate(20, 20);
        document.drawContents(&painter,
                              QRectF(0, 0, pageSize.width() - 40, pageSize.height() - 40));
    }
    return scaledToFit(page, maxSize);
}

QImage ThumbnailPreviewService::movieThumbnail(const QString& path, int maxSize)
{
    // Scaled again here so that the limit holds whatever size the movie code returns; a null image
    // passes through.
    return scaledToFit(varno::Movie::thumbnailImageForMovieWithFile(path, nullptr, maxSize),
                       maxSize);
}

QImage ThumbnailPreviewService::iconThumbnail(const QString& path, int maxSize)
{
    // The theme's icon of the file's kind, else the file system's icon.
    platform::ensureArtwork();
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // Folders skip the theme and take the provider's icon. Files try the icon of their exact type,
    // then the generic one, then the provider.
    QIcon icon = info.isDir()
                     ? QIcon()
                     : QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = QFileIconProvider().icon(info);
    QImage image = icon.pixmap(QSize(maxSize, maxSize)).toImage();
    if (image.isNull()) {
        // No icon theme: a plain page stands for the file.
        image = QImage(QSize(maxSize * 3 / 4, maxSize).expandedTo(QSize(1, 1)),
                       QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QColor(120, 120, 120));
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return scaledToFit(image, maxSize);
}

QImage ThumbnailPreviewService::asDocumentIcon(const QImage& picture, int maxSize)
{
    if (picture.isNull()) return picture;
    // Room for the frame and the shadow inside maxSize.
    const int inset = qMax(1, maxSize / 32);
    const int shadow = qMax(1, maxSize / 48);
    // With maxSize 256 the inset is 8 and the shadow 5, leaving 235 for the picture: 235 + 16 + 5
    // is 256 again. Below a maxSize of 4 no room is left and the picture goes unframed.
    const int room = maxSize - 2 * inset - shadow;
    if (room < 1) return scaledToFit(picture, maxSize);
    const QImage inner =
        picture.scaled(fitted(picture.size(), room), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage icon(inner.size() + QSize(2 * inset + shadow, 2 * inset + shadow),
                QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    const QRect page(0, 0, inner.width() + 2 * inset, inner.height() + 2 * inset);
    // The shadow goes first, so that the white page covers all of it but a strip at the right and
    // bottom.
    painter.fillRect(page.translated(shadow, shadow), QColor(0, 0, 0, 70));
    painter.fillRect(page, Qt::white);
    painter.drawImage(inset, inset, inner);
    painter.setPen(QColor(0, 0, 0, 90));
    // One less in each direction, because drawRect with a one-pixel pen paints a pixel beyond the
    // width and height.
    painter.drawRect(page.adjusted(0, 0, -1, -1));
    return icon;
}
