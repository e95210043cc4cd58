// Record images and previews: the one chooser between a record's full
// picture, its stored thumbnail and its icon, the thumbnail and preview
// accessors, the menu icon, and the sizes and resolution of pictures.

#include "Zaro/record/KRecord.h"

#include "Classes/images/ImageFileTypes.h"
#include "Classes/images/ImageThumbnails.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "frameworks/kernel/Node.h"
#include "platform/RegularFile.h"

#include <QtPdf/QPdfDocument>

namespace {

// Pictures of records are read up to this size.
constexpr qint64 kMaxPictureFileSize = qint64(512) << 20;

// The exact 0 by 0 size is the request for a full picture in imageWithSize. A default-built QSizeF
// is -1 by -1 and does not count as zero.
bool isZero(const QSizeF& size)
{
    return size.width() == 0.0 && size.height() == 0.0;
}

// A loader can return an image object that holds no usable picture. Turning it into null lets
// imageWithSize go on to its next source.
varno::ImagePtr validImage(varno::ImagePtr image)
{
    return image && varno::isReallyValid(*image) ? image : nullptr;
}

} // namespace

// Tries the sources in order: the file's full picture, the stored thumbnail, then the icon. Each
// step is reached when the one before gave nothing, so an unreadable picture file still shows its
// thumbnail.
varno::ImagePtr KRecord::imageWithSize(const QSizeF& size, const ImageOptions& options)
{
    // Set before anything else, so the caller's flag is defined on every return, null results
    // included.
    if (options.isIcon) *options.isIcon = false;
    const bool sharedGroup = isSharedGroup();
    QSizeF iconSize = options.iconSize;
    // Icons are limited to 128 by 128 except for groups that are not shared. A request for 256 by
    // 256 gives 128 by 128 for a document and stays 256 by 256 for a plain group.
    if (!isNode() || sharedGroup)
        iconSize = QSizeF(qMin(iconSize.width(), 128.0), qMin(iconSize.height(), 128.0));

    // The full picture.
    if (isImage() && isZero(size)) {
        QString path = existingPath();
        if (!path.isEmpty() && isPDF()) path = varno::pathToPDF(path);
        if (!path.isEmpty()) {
            varno::ImagePtr image = validImage(varno::initWithContentsOfFile(path));
            if (!image) {
                // Second attempt: the bytes are read, up to the size limit, and decoded from
                // memory.
                const std::optional<QByteArray> data =
                    platform::readRegularFile(path, kMaxPictureFileSize);
                if (data && !data->isEmpty()) image = validImage(varno::initWithData(*data));
            }
            if (image) {
                // Must come before setSize: the next line replaces the image's own size with its
                // pixel size, and the caller wants the former.
                if (options.actualSize) *options.actualSize = image->size();
                image->setSize(varno::pixelSize(*image));
                image->setScalesWhenResized(true);
                return image;
            }
        }
    }

    // The stored thumbnail.
    if (varno::ImagePtr thumb = thumbnail()) {
        if (options.actualSize) *options.actualSize = thumb->size();
        // With a size of 0 by 0 the thumbnail keeps its own size. Resizing is harmless to the
        // record because thumbnail() decodes a new image on each call.
        if (!isZero(size)) thumb->setSize(varno::thumbSize(*thumb, size));
        // A thumbnail made from an icon is reported as one, and a directly thumbnailable record's
        // is not. For the rest the flag is true unless the record is a web archive.
        if (options.isIcon)
            *options.isIcon = thumbnailIsIcon()         ? true
                              : directlyThumbnailable() ? false
                                                        : !isWebArchive();
        return thumb;
    }

    // The icon.
    if (!options.icons) return nullptr;
    varno::ImagePtr icon = iconWithSize(iconSize, options.global);
    // A shared group's icon leaves the flag false.
    if (icon && options.isIcon && !sharedGroup) *options.isIcon = true;
    return icon;
}

varno::ImagePtr KRecord::imageWithSize(const QSizeF& size, const QSizeF& iconSize, bool* isIcon,
                                       bool global)
{
    ImageOptions options;
    options.iconSize = iconSize;
    options.isIcon = isIcon;
    options.global = global;
    return imageWithSize(size, options);
}

varno::ImagePtr KRecord::imageWithSize(const QSizeF& size, const QSizeF& iconSize)
{
    return imageWithSize(size, iconSize, nullptr, true);
}

varno::ImagePtr KRecord::imageWithSize(const QSizeF& size)
{
    // The icon size 0 by 0 reaches iconForFileType unchanged and becomes 128 by 128 there.
    return imageWithSize(size, QSizeF(0, 0), nullptr, true);
}

varno::ImagePtr KRecord::imageWithSize(const QSizeF& size, bool* isIcon)
{
    return imageWithSize(size, QSizeF(256, 256), isIcon, true);
}

varno::ImagePtr KRecord::getImageAndActualSize(QSizeF* actualSize)
{
    ImageOptions options;
    options.actualSize = actualSize;
    // Without icons the result is the full picture, the stored thumbnail or null, so a caller
    // never takes a file type icon for the record's image.
    options.icons = false;
    return imageWithSize(QSizeF(0, 0), options);
}

varno::ImagePtr KRecord::getImage()
{
    return getImageAndActualSize(nullptr);
}

// Decodes the stored bytes anew on each call, so the caller may resize the result freely. Null
// means no field, no data or data that cannot be decoded.
varno::ImagePtr KRecord::thumbnail()
{
    kernel::Node* field = imageThumbnailField();
    if (!field) return nullptr;
    const QByteArray data = field->data();
    if (data.isEmpty()) return nullptr;
    varno::ImagePtr image = varno::initWithData(data);
    if (!image) return nullptr;
    image->setScalesWhenResized(true);
    return image;
}

QByteArray KRecord::thumbnailData()
{
    kernel::Node* field = imageThumbnailField();
    return field ? field->data() : QByteArray();
}

varno::ImagePtr KRecord::preview()
{
    // A stored thumbnail is returned at once without looking at the file. Only without one is a
    // preview asked for, and the file must then exist.
    if (varno::ImagePtr thumb = thumbnail()) return thumb;
    if (!isQuickLookThumbnailable()) return nullptr;
    const QString path = existingPath();
    if (path.isEmpty()) return nullptr;
    return KRecordServices::shared()->previewForFile(path, 256, false);
}

std::unique_ptr<QPdfDocument> KRecord::initPDFDocument()
{
    if (!isPDF()) return nullptr;
    const QString path = existingPath();
    if (path.isEmpty()) return nullptr;
    return initPDFDocumentWithPath(path, nullptr);
}

varno::ImagePtr KRecord::menuIcon()
{
    if (hasCustomMenuIcon()) return imageWithSize(QSizeF(16, 16), QSizeF(16, 16));
    return iconForFileType(QStringLiteral("'fldr'"), QSizeF(16, 16));
}

float KRecord::DPI() const
{
    if (!hasSize() || !hasPixelSize()) return 0.0f;
    // The mean of both directions: 72 points to the inch, halved, gives the 36. A picture of 600
    // by 800 pixels and 144 by 192 points gives (4.1667 + 4.1667) * 36, about 300. A result of 0
    // means the resolution is unknown.
    return (_pixelSize.width / _size.width + _pixelSize.height / _size.height) * 36.0f;
}

float KRecord::DPIWidth() const
{
    if (!hasSize() || !hasPixelSize()) return 0.0f;
    return _pixelSize.width / _size.width * 72.0f;
}

float KRecord::DPIHeight() const
{
    if (!hasSize() || !hasPixelSize()) return 0.0f;
    return _pixelSize.height / _size.height * 72.0f;
}

void KRecord::setSizesOfImage(const varno::ImagePtr& image)
{
    // No image clears both sizes, so none are left over from an earlier picture.
    if (!image) {
        setSize(KRecordSize());
        setPixelSize(KRecordSize());
        return;
    }
    const QSizeF size = image->size();
    const QSizeF pixels = varno::pixelSize(*image);
    setSize(KRecordSize{float(size.width()), float(size.height())});
    setPixelSize(KRecordSize{float(pixels.width()), float(pixels.height())});
}

void KRecord::setImageProperties(const QVariantMap& properties)
{
    if (properties.isEmpty()) {
        setSize(KRecordSize());
        setPixelSize(KRecordSize());
        setMetaData(QVariantMap());
        return;
    }
    // A missing property reads as 0, which the resolution test below allows for.
    float width = properties.value(varno::kImagePropertyPixelWidth).toFloat();
    float height = properties.value(varno::kImagePropertyPixelHeight).toFloat();
    float dpiWidth = properties.value(QStringLiteral("DPIWidth")).toFloat();
    float dpiHeight = properties.value(QStringLiteral("DPIHeight")).toFloat();
    const int orientation = properties.value(varno::kImagePropertyOrientation).toInt();
    // Orientations 5 to 8 turn the picture by a quarter, so width and height trade places, and the
    // two resolutions with them. A 4000 by 3000 picture with orientation 6 is recorded as 3000 by
    // 4000.
    if (orientation >= 5 && orientation <= 8) {
        std::swap(width, height);
        std::swap(dpiWidth, dpiHeight);
    }
    // Converts pixels to points: 3000 pixels at 300 dpi are 720 points, from which DPIWidth() gets
    // 300 back. Without a resolution one pixel counts as one point, which amounts to 72 dpi.
    const KRecordSize size{dpiWidth > 0.0f ? width / dpiWidth * 72.0f : width,
                           dpiHeight > 0.0f ? height / dpiHeight * 72.0f : height};
    setSize(size);
    setPixelSize(KRecordSize{width, height});
    // The metadata is made from the properties as given, not from the swapped values.
    setMetaData(zaro::ImageAttributesConvertedToMetaData(zaro::imageProperties(properties)));
}
