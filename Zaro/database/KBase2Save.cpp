// Saving content into records: whether a record may be saved or edited,
// text, rich text, markup and web-archive saves, picture and PDF saves, and
// the thumbnail, characteristic and preview of a record.
//
// A save writes the new content before it gives up the old one: the file
// goes through the files folder's saving protocol (destinationForSavingRecord
// and didSaveRecord), and the record's type, text field, encoding, metadata,
// URL and thumbnail change only once the new file is complete. A failed
// write answers NO and leaves the record and its old file as they were.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/database/KBase2CreatePrivate.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "frameworks/kernel/Net.h"
#include "platform/AttributedString.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

#include <unistd.h>

namespace {

// Both edges of the box a thumbnail is fitted into, and the side asked of previewForFile for a
// preview.
constexpr double kThumbnailSide = 256.0;
// The characteristic is this many rows of this many RGB pixels, so changing it changes the length
// of the stored data.
constexpr int kCharacteristicSide = 32;
// Handed over for PNG as well, though PNG is lossless; it matters for the JPEG thumbnails.
constexpr float kThumbnailQuality = 0.7f;

} // namespace

// Makes the reduced bitmap that both the stored thumbnail and, in setImage, the characteristic are
// drawn from. Null for a null or invalid picture, or one without pixels.
varno::ImagePtr zarocreate::thumbnailBitmap(const varno::ImagePtr& image)
{
    if (!image || !varno::isReallyValid(*image)) return nullptr;
    const QSizeF pixels = varno::pixelSize(*image);
    if (pixels.width() <= 0 || pixels.height() <= 0) return nullptr;
    // This changes the caller's picture: its size becomes its pixel count. Whoever needs the
    // original size must read it first, as setImage does through setSizesOfImage.
    image->setSize(pixels);
    image->setScalesWhenResized(true);
    const QSizeF size = varno::thumb(QSizeF(kThumbnailSide, kThumbnailSide), pixels);
    // No scaling is needed when the fitted size equals the pixel size. The existing representation
    // is then taken as it is, provided its pixel counts agree.
    if (size == pixels) {
        if (auto rep = varno::bitmapImageRep(*image); rep &&
                                                      rep->pixelsWide() == int(pixels.width()) &&
                                                      rep->pixelsHigh() == int(pixels.height())) {
            const QImage picture = rep->image();
            if (!picture.isNull()) return varno::imageWithCGImageRef(picture);
        }
        // Without a usable representation the picture is drawn anew at its own size, so the plain
        // interpolation is enough here, unlike in the scaled case below.
        return varno::bitmapImageWithSize(*image, size, false, varno::ImageInterpolationDefault,
                                          false);
    }
    return varno::bitmapImageWithSize(*image, size, true, varno::ImageInterpolationHigh, false);
}

// What the file itself tells comes first; the picture in memory is asked only when the file yields
// nothing.
QVariantMap zarocreate::imageMetaData(const varno::Image& image, const QString& path)
{
    QVariantMap metaData = zaro::imageMetaDataForFile(path);
    if (metaData.isEmpty()) metaData = zaro::imageMetaData(image);
    return metaData;
}

// Keeps size and pixel size in step: a null picture resets both, so the record cannot go on
// showing the measures of a picture it has lost.
void zarocreate::setSizesOfImage(KRecord* record, const varno::ImagePtr& image)
{
    if (!image) {
        record->setSize(KRecordSize());
        record->setPixelSize(KRecordSize());
        return;
    }
    const QSizeF size = image->size();
    const QSizeF pixels = varno::pixelSize(*image);
    record->setSize(KRecordSize{float(size.width()), float(size.height())});
    record->setPixelSize(KRecordSize{float(pixels.width()), float(pixels.height())});
}

namespace {

// Answers a null QImage both for a missing bitmap and for one without a bitmap representation, so
// callers need a single isNull test.
QImage pixelsOf(const varno::ImagePtr& bitmap)
{
    if (!bitmap) return QImage();
    auto rep = varno::bitmapImageRep(*bitmap);
    return rep ? rep->image() : QImage();
}

QByteArray encodeThumbnail(const varno::ImagePtr& bitmap, bool png)
{
    const QImage picture = pixelsOf(bitmap);
    if (picture.isNull()) return QByteArray();
    return varno::representationUsingType(varno::BitmapImageRep(picture),
                                          png ? varno::PNGFileType : varno::JPEGFileType,
                                          kThumbnailQuality);
}

// Both values count as no encoding at all; setText then writes UTF-8.
bool isMissingEncoding(quint32 encoding)
{
    return encoding == 0 || encoding == 0xFFFFFFFFu;
}

} // namespace

// ---------------------------------------------------------------- pictures in the nets

QByteArray KBase2::thumbnailDataForImage(const varno::ImagePtr& image, bool allowAlpha,
                                         varno::ImagePtr* bitmap)
{
    // Cleared before anything can fail, so that an early return does not leave an older bitmap
    // with the caller.
    if (bitmap) *bitmap = nullptr;
    const varno::ImagePtr thumbnail = zarocreate::thumbnailBitmap(image);
    if (!thumbnail) return QByteArray();
    // Handed out before encoding: the caller can get a bitmap even if the returned data turns out
    // empty.
    if (bitmap) *bitmap = thumbnail;
    // PNG needs three things: the caller allows alpha, the source has it, and the reduced pixels
    // still carry an alpha channel. Otherwise the smaller picture goes out as JPEG, which has no
    // transparency.
    const bool png = allowAlpha && varno::hasAlpha(*image) && pixelsOf(thumbnail).hasAlphaChannel();
    return encodeThumbnail(thumbnail, png);
}

// Null means no thumbnail, whether the net is missing, the picture is unusable or the encoding
// failed. With no net, bitmap is left untouched.
kernel::Node* KBase2::thumbnailNodeForImage(const varno::ImagePtr& image, bool allowAlpha,
                                            varno::ImagePtr* bitmap)
{
    if (!_imageThumbnailNet) return nullptr;
    const QByteArray data = thumbnailDataForImage(image, allowAlpha, bitmap);
    return data.isEmpty() ? nullptr : _imageThumbnailNet->createNeuronWithData(data);
}

// Builds a fixed-length fingerprint: the picture is brought to a 32 by 32 square, laid on white
// and written out as raw RGB behind a four-byte tag. Empty data for a null or invalid picture.
QByteArray KBase2::imageCharacteristicData(const varno::ImagePtr& image)
{
    if (!image || !varno::isReallyValid(*image)) return QByteArray();
    const varno::ImagePtr small =
        varno::bitmapImageWithSize(*image, QSizeF(kCharacteristicSide, kCharacteristicSide), true,
                                   varno::ImageInterpolationHigh, false);
    const QImage drawn = pixelsOf(small);
    if (drawn.isNull()) return QByteArray();
    // Transparent parts count as white, as the thumbnails show them.
    QImage flat(kCharacteristicSide, kCharacteristicSide, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, so the fill has to come before the drawing.
    flat.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished before the pixels are read
        // below. The target rectangle makes the picture fill the whole square, whatever its
        // proportions.
        QPainter painter(&flat);
        painter.drawImage(QRect(0, 0, kCharacteristicSide, kCharacteristicSide), drawn);
    }
    // Four tag bytes and 32 * 32 * 3 = 3072 colour bytes give 3076 bytes for each picture.
    QByteArray data("ZIC1");
    data.reserve(4 + kCharacteristicSide * kCharacteristicSide * 3);
    // Copied row by row because QImage pads scan lines to four bytes. A row of 32 pixels takes 96
    // bytes and needs no padding, but a side of 33 would use 99 of 100.
    for (int y = 0; y < kCharacteristicSide; ++y)
        data.append(reinterpret_cast<const char*>(flat.constScanLine(y)), kCharacteristicSide * 3);
    return data;
}

kernel::Node* KBase2::imageCharacteristicNodeForImage(const varno::ImagePtr& image)
{
    if (!_imageCharacteristicNet) return nullptr;
    const QByteArray data = imageCharacteristicData(image);
    return data.isEmpty() ? nullptr : _imageCharacteristicNet->createNeuronWithData(data);
}

// ---------------------------------------------------------------- may it be saved

bool KBase2::canSaveRecord(KRecord* record) const
{
    // The record has to belong to this very database; a record of another open one is refused, as
    // is everything in a read-only database.
    if (_readOnly || !_brain || !record || record->brain() != _brain.get()) return false;
    // Internal records pass without a look at the disk; the remaining checks concern outside
    // files.
    if (record->internal()) return true;
    if (!record->externalContent()) return false;
    // An outside file is the user's own: only when it may be written and
    // is not locked.
    const QString existing = record->existingPath();
    // An outside file that is gone cannot be saved to: the save replaces an existing file and does
    // not create one in its place.
    if (existing.isEmpty()) return false;
    // Asks the system rather than reading permission bits, so read-only volumes are refused too.
    if (::access(QFile::encodeName(existing).constData(), W_OK) != 0) return false;
    // Rich text on a document of another form (an indexed Word file) is that
    // document read: saving would put RTF in its place.
    if (record->isRich() && !platform::Rtfd::isPackage(existing)) {
        // The first 64 bytes suffice to recognise RTF. A package is exempt above because it is a
        // folder and cannot be read like this.
        QFile file(existing);
        // A file that cannot be opened counts as not being RTF, so doubt leads to a refusal.
        if (!file.open(QIODevice::ReadOnly) || !platform::RtfReader::isRtf(file.read(64)))
            return false;
    }
    return !varno::isFileImmutableAtPath(existing);
}

bool KBase2::canEditRecord(KRecord* record) const
{
    // Stricter than saving: the lock of the record is looked at here, while the save methods below
    // ask canSaveRecord alone.
    return record && !record->locked() && canSaveRecord(record);
}

// ---------------------------------------------------------------- text

bool KBase2::saveText(const TextContent& content, const QString& stringURL,
                      const varno::ImagePtr& thumbnail, KRecord* record, unsigned type)
{
    if (!canSaveRecord(record) || !record->isTextMarkup()) return false;
    // From here on each return has to unlock: plainly after a failure, with a flush after success.
    lockBrain();
    // What a failed save must give back.
    kernel::Node* oldThumbnail = record->imageThumbnailField();
    // Kept beside the node because setThumbnailField sets both together; restoring the node alone
    // would lose the icon mark.
    const bool oldThumbnailIsIcon = record->thumbnailIsIcon();
    const QString oldURL = record->stringURL();

    // Thumbnail and URL are set ahead of the file, which is why the failure branch below has to
    // put them back. A null thumbnail or an empty URL leaves the present one alone.
    if (thumbnail) setThumbnailForImage(thumbnail, false, record);
    bool URLChanged = false;
    if (!stringURL.isEmpty()) {
        const QString formatted = varno::stringByFormattingURL(stringURL);
        // The answer of setStringURL decides whether the index is touched, and URLChanged
        // remembers it so that the undo covers exactly what was done.
        if (record->setStringURL(formatted)) {
            // Index field 2 holds the URL; saveImage uses 3 for the path, and setText uses 4 for
            // the text.
            record->setIndexedString(formatted, 2);
            URLChanged = true;
        }
    }

    const bool saved = setText(content, record, type);
    if (!saved) {
        // Put back only if the node really became another one.
        if (thumbnail && record->imageThumbnailField() != oldThumbnail)
            record->setThumbnailField(oldThumbnail, oldThumbnailIsIcon);
        if (URLChanged) {
            // The URL and its index entry go back together, or a search would still find the
            // record by the rejected URL.
            record->setStringURL(oldURL);
            record->setIndexedString(oldURL, 2);
        }
        unlockBrain();
        return false;
    }
    // Done while the brain is still locked, after text, type and metadata are in place.
    KBaseServices::shared()->reloadImmediatelyAfterModificationOfRecord(*this, record);
    unlockBrainAndFlushAfterDelay(0.0);
    return true;
}

bool KBase2::setText(const TextContent& content, KRecord* record, unsigned type)
{
    // Neither locks the brain nor asks canSaveRecord; saveText does both before calling. A direct
    // caller has to see to them itself.
    if (_readOnly || !_brain || !record || !record->isContent() || record->brain() != _brain.get())
        return false;
    KBaseServices* services = KBaseServices::shared();

    // The three branches below settle the final type, the text for the index and the source for
    // the metadata. Nothing on the record changes until they are through, so a refusal there needs
    // no undo.
    unsigned kind = PlainTextType;
    QString indexedText;
    QString string;
    QString source;
    const QTextDocument* richText = nullptr;
    // Ready bytes from the caller are preferred to converting the text again, except for RTFD,
    // which is written as a package.
    QByteArray data = content.data;
    if (const auto* archive = std::get_if<platform::WebArchive>(&content.text)) {
        if (archive->isNull()) return false;
        indexedText = services->searchableTextAndSource(*archive, &source);
        // saveWebArchive has passed the bytes already, which spares a second serialisation.
        if (data.isNull()) data = archive->data();
        kind = WebArchiveType;
    } else if (const auto* document = std::get_if<const QTextDocument*>(&content.text)) {
        // A null document is the caller's mistake.
        if (!*document) return false;
        richText = *document;
        // The content decides, not the type argument: a rich text with a single attachment becomes
        // RTFD, and one without becomes RTF.
        kind = platform::hasTextAttachments(*richText) ? RTFDType : RTFType;
        indexedText = platform::plainString(*richText);
    } else {
        if (const auto* plain = std::get_if<QString>(&content.text)) string = *plain;
        // A type that is neither a plain script nor markup falls back to plain text, so a caller
        // cannot store a string under, say, PictureType.
        kind = KRecord::isPlainScript(type) || KRecord::isMarkup(type) ? type : PlainTextType;
        indexedText = zarocreate::textForIndex(kind, string);
        source = string;
    }

    // The type first: the file's name and extension follow it. Everything
    // else changes only once the new file is written.
    const unsigned oldType = record->contentType();
    record->setContentType(kind);
    SavingDestination saving;
    // An empty answer means there is no place to write; written then stays false and the save
    // fails like a failed write.
    const QString destination = destinationForSavingRecord(record, QString(), &saving);
    bool written = false;
    quint32 encoding = 0;
    if (!destination.isEmpty()) {
        if (kind == RTFDType) {
            written =
                platform::Rtfd::writePackage(*richText, content.documentAttributes, destination);
        } else if (!data.isNull()) {
            // The test above is for null, not for empty: empty but non-null data is a valid
            // request for an empty file.
            written = platform::FileSystem::replaceFile(destination, data);
        } else if (kind == RTFType) {
            written = platform::FileSystem::replaceFile(
                destination, platform::RtfWriter::write(*richText, content.documentAttributes));
        } else if (kind == WebArchiveType) {
            // An archive without data has nothing to write.
        } else {
            // The record's former encoding is tried first, so that a text file keeps its encoding
            // across saves.
            encoding = record->encoding();
            QByteArray bytes;
            if (!isMissingEncoding(encoding) && varno::isStringEncodingAvailable(encoding))
                bytes = varno::dataUsingEncoding(string.isNull() ? QString(emptyString) : string,
                                                 encoding);
            // Reached when the encoding is missing or unavailable, or when the conversion gave
            // nothing. The encoding variable changes with the bytes, so the record will later name
            // what is really in the file.
            if (bytes.isNull()) {
                encoding = kStringEncodingUTF8;
                bytes = string.toUtf8();
            }
            written = platform::FileSystem::replaceFile(destination, bytes);
        }
    }
    // Closes what destinationForSavingRecord began and must be called in both outcomes. It runs
    // before the type is put back, so the record still has the type the destination was made for.
    didSaveRecord(record, saving, written);
    if (!written) {
        record->setContentType(oldType);
        return false;
    }

    // Zero means the bytes did not come from the string conversion above; the record then keeps
    // its encoding.
    if (encoding != 0) record->setEncoding(encoding);
    record->setIndexedString(indexedText, 4);
    // The preview is made from the file, hence after the write.
    updatePreviewForRecord(record, destination);
    QVariantMap metaData;
    if (kind == HTMLType || kind == WebArchiveType)
        metaData = zaro::htmlMetaData(source).value_or(QVariantMap());
    else if (kind == RTFType || kind == RTFDType)
        metaData = zaro::RTFAttributesConvertedToMetaData(content.documentAttributes);
    // Set for all kinds: plain text and the other markup types get an empty map, which removes the
    // metadata of earlier content.
    record->setMetaData(metaData);
    record->modifiedPath(destination);
    return true;
}

// Makes the bytes before any lock or change, so an archive that cannot be serialised is refused
// with nothing to undo.
bool KBase2::saveWebArchive(const platform::WebArchive& archive, const QString& stringURL,
                            const varno::ImagePtr& thumbnail, KRecord* record)
{
    if (archive.isNull()) return false;
    const QByteArray data = archive.data();
    if (data.isEmpty()) return false;
    return saveText(TextContent{archive, QVariantMap(), data}, stringURL, thumbnail, record,
                    WebArchiveType);
}

// Replaces the main page of the stored archive while its subresources and subframes are carried
// over, then saves it as a whole.
bool KBase2::saveSourceOfWebArchive(const QString& source, KRecord* record)
{
    if (!canSaveRecord(record) || !record->isWebArchive() || source.isEmpty()) return false;
    const platform::WebArchive old = record->webArchive();
    if (old.isNull()) return false;
    const platform::WebResource main = old.mainResource();
    // The encoding name must match the bytes: the source is turned into UTF-8 here, whatever the
    // old page used. Under a single-byte label, "é" with its two bytes would read as two
    // characters.
    const platform::WebResource edited(source.toUtf8(), main.url(), main.mimeType(),
                                       QStringLiteral("UTF-8"), main.frameName());
    const platform::WebArchive archive(edited, old.subresources(), old.subframeArchives());
    // The empty URL and the null thumbnail leave those of the record unchanged.
    return saveWebArchive(archive, QString(), nullptr, record);
}

// ---------------------------------------------------------------- pictures and PDF

bool KBase2::saveImage(const varno::ImagePtr& image, const QByteArray& data, const QString& path,
                       KRecord* record, double delay)
{
    // Three cases follow: no picture empties the record, a picture with a path uses that file, and
    // a picture without one is encoded and written through the saving protocol.
    if (!canSaveRecord(record) || !record->isImage()) return false;
    lockBrain();
    QString file = path;
    if (!image) {
        // Only the record lets go of its path here; this branch does not delete the file itself.
        if (record->setPath(QString())) {
            record->setIndexedString(QString(), 3);
            record->getFileSizeAtPath(QString());
        }
    } else if (!path.isEmpty()) {
        // A path that is not temporary goes on to synchronizeImage as it is, without a change to
        // the path of the record.
        if (varno::isTemporaryPath(path)) {
            // A temporary file would go away: the database keeps a copy.
            file = copyFileToLibrary(path);
            if (file.isEmpty()) {
                unlockBrain();
                return false;
            }
            // The record gets its stored form of the path, while the file size is read through the
            // real path.
            const QString stored = record->storedFormOfPath(file);
            if (record->setPath(stored)) {
                record->setIndexedString(stored, 3);
                record->getFileSizeAtPath(file);
            }
            record->setIndexed(false);
        }
    } else {
        DataForImageOptions options;
        options.image = image;
        options.data = data;
        options.name = record->title();
        QString name;
        QString extension;
        // Gives the bytes along with a matching name and extension, which the destination below is
        // asked for.
        const QByteArray bytes = dataForImage(options, &name, &extension);
        if (bytes.isNull()) {
            unlockBrainAndFlushAfterDelay(delay);
            return false;
        }
        SavingDestination saving;
        // The two-argument arg fills both places in one pass, so a title with a percent sign
        // survives: "a%2" with "png" gives "a%2.png", where chained calls would give "apng.png".
        file = destinationForSavingRecord(
            record, extension.isEmpty() ? name : QStringLiteral("%1.%2").arg(name, extension),
            &saving);
        const bool written = !file.isEmpty() && platform::FileSystem::replaceFile(file, bytes);
        // Told of the failure as well, even if there was no destination.
        didSaveRecord(record, saving, written);
        if (!written) {
            unlockBrain();
            return false;
        }
        record->modifiedPath(file);
    }
    // Changed only now that the file is in place. A null picture leaves the type as it was.
    if (image) record->setContentType(varno::isPDFImage(*image) ? PDFType : PictureType);
    // Follows the write because text and metadata are read from the file at this path.
    KBaseServices::shared()->synchronizeImage(*this, image, image ? file : QString(), record);
    KBaseServices::shared()->reloadImmediatelyAfterModificationOfRecord(*this, record);
    unlockBrainAndFlushAfterDelay(delay);
    return true;
}

bool KBase2::savePDFDocument(const PDFDocument* document, KRecord* record, double delay)
{
    if (!document || !canSaveRecord(record) || !record->isPDF()) return false;
    // Fetched and checked before the lock, so an empty document cannot replace a good file.
    const QByteArray data = document->data;
    if (data.isEmpty()) return false;
    lockBrain();
    SavingDestination saving;
    const QString destination = destinationForSavingRecord(record, QString(), &saving);
    const bool written =
        !destination.isEmpty() && platform::FileSystem::replaceFile(destination, data);
    didSaveRecord(record, saving, written);
    if (!written) {
        unlockBrain();
        return false;
    }
    KBaseServices* services = KBaseServices::shared();
    // Reads text and page count back from the file just written. No metadata is asked for, since
    // the document's own attributes are used next.
    setImage(varno::initWithData(data), KRecordServices::shared()->PDFThumbs(), destination,
             nullptr, record);
    record->setMetaData(zaro::PDFAttributesConvertedToMetaData(document->attributes));
    record->modifiedPath(destination);
    services->reloadImmediatelyAfterModificationOfRecord(*this, record);
    unlockBrainAndFlushAfterDelay(delay);
    return true;
}

bool KBase2::setImage(const varno::ImagePtr& image, bool makeThumbnail, const QString& path,
                      QVariantMap* metaData, KRecord* record)
{
    // Emptied before the checks, so a refused call leaves no stale metadata with the caller.
    if (metaData) metaData->clear();
    if (!record || _readOnly || !_brain || record->brain() != _brain.get()) return false;
    KBaseServices* services = KBaseServices::shared();
    // Has to precede the thumbnail, which sets the size of the picture to its pixels: a picture of
    // 100 by 100 points with 200 by 200 pixels would otherwise be recorded as 200 by 200 in both.
    zarocreate::setSizesOfImage(record, image);
    // Taking the picture away counts as success; characteristic, thumbnail, text and page count go
    // with it.
    if (!image) {
        record->setField(nullptr, 7);
        record->setThumbnailField(nullptr, false);
        record->setIndexedString(QString(), 4);
        record->setNumberOfPages(0);
        record->modified();
        return true;
    }
    if (varno::isReallyValid(*image)) {
        varno::ImagePtr bitmap;
        // Made even when no thumbnail is wanted, because the reduced bitmap also serves the
        // characteristic below.
        const QByteArray thumbnail = thumbnailDataForImage(image, true, &bitmap);
        record->setField(imageCharacteristicNodeForImage(bitmap ? bitmap : image), 7);
        // If makeThumbnail is NO the node stays null, and an existing thumbnail is removed rather
        // than kept.
        kernel::Node* node = makeThumbnail && !thumbnail.isEmpty()
                                 ? _imageThumbnailNet->createNeuronWithData(thumbnail)
                                 : nullptr;
        record->setThumbnailField(node, false);
    }
    // Without a path, the indexed text and the page count stay as they are.
    if (!path.isEmpty()) {
        if (varno::isPDFImage(*image)) {
            // A PDF without text is noted in the log but is no failure: its empty text and its
            // page count are still stored.
            const KBaseServices::PDFText pdf = services->openCopyOfPDF(path, image, false);
            if (pdf.text.isEmpty())
                services->addPathToLog(path, pdf.encrypted ? QStringLiteral("Encrypted")
                                                           : QStringLiteral("No text"));
            if (metaData)
                *metaData = zaro::PDFAttributesConvertedToMetaData(pdf.documentAttributes);
            record->setIndexedString(pdf.text, 4);
            record->setNumberOfPages(pdf.pageCount);
        } else {
            if (metaData) *metaData = zarocreate::imageMetaData(*image, path);
            // A picture has no text or pages; clearing them matters when the record held a PDF
            // before.
            record->setIndexedString(QString(), 4);
            record->setNumberOfPages(0);
        }
    }
    record->modified();
    return true;
}

// Stores the given picture at its full pixel size as the thumbnail, without the fitting that
// setImage does, and takes the picture properties from the caller.
bool KBase2::setImageThumbnail(const varno::ImagePtr& image, const QVariantMap& properties,
                               KRecord* record)
{
    if (!record || !image || _readOnly || !_brain || record->brain() != _brain.get()) return false;
    image->setScalesWhenResized(true);
    record->setField(imageCharacteristicNodeForImage(image), 7);
    // The picture is the thumbnail already: encoded as it is.
    const QImage pixels =
        varno::isReallyValid(*image)
            ? pixelsOf(varno::bitmapImageWithSize(*image, varno::pixelSize(*image), false,
                                                  varno::ImageInterpolationDefault, false))
            : QImage();
    // Both the properties and the picture have to report alpha; a missing property reads as false
    // and leads to JPEG.
    const bool png =
        properties.value(varno::kImagePropertyHasAlpha).toBool() && varno::hasAlpha(*image);
    const QByteArray data =
        pixels.isNull()
            ? QByteArray()
            : varno::representationUsingType(varno::BitmapImageRep(pixels),
                                             png ? varno::PNGFileType : varno::JPEGFileType,
                                             kThumbnailQuality);
    // If the encoding failed the thumbnail is cleared, yet properties are still set and the method
    // answers YES.
    record->setThumbnailField(
        data.isEmpty() ? nullptr : _imageThumbnailNet->createNeuronWithData(data), false);
    record->setImageProperties(properties);
    record->modified();
    return true;
}

// A null or invalid picture removes the thumbnail. The answer is that of setThumbnailField.
bool KBase2::setThumbnailForImage(const varno::ImagePtr& image, bool isIcon, KRecord* record)
{
    if (!record || _readOnly || !_brain || record->brain() != _brain.get()) return false;
    kernel::Node* node =
        image && varno::isReallyValid(*image) ? thumbnailNodeForImage(image, true) : nullptr;
    return record->setThumbnailField(node, isIcon);
}

// Takes finished thumbnail bytes and stores them without decoding or scaling; empty data removes
// the thumbnail.
bool KBase2::setThumbnailData(const QByteArray& data, bool isIcon, KRecord* record)
{
    if (!record || _readOnly || !_brain || record->brain() != _brain.get()) return false;
    kernel::Node* node = data.isEmpty() ? nullptr : _imageThumbnailNet->createNeuronWithData(data);
    return record->setThumbnailField(node, isIcon);
}

bool KBase2::updatePreviewForRecord(KRecord* record, const QString& path)
{
    if (!record || !record->supportsThumbnailOperation(1)) return false;
    return createPreviewForRecord(record, path);
}

// For records that have no picture of their own to reduce: those that are directly thumbnailable
// are turned away, as are those with thumbnails switched off.
bool KBase2::createPreviewForRecord(KRecord* record, const QString& path)
{
    if (!record || record->directlyThumbnailable() || !record->isQuickLookThumbnailable() ||
        !record->thumbnailsEnabled())
        return false;
    const varno::ImagePtr preview =
        KBaseServices::shared()->previewForFile(path, int(kThumbnailSide), true);
    if (!preview || !varno::isReallyValid(*preview)) return false;
    // Marked as an icon, and drawn from the preview. The answer below comes from the record
    // itself, so it tells whether a thumbnail is really there.
    setThumbnailForImage(preview, true, record);
    return record->thumbnailed();
}

// ---------------------------------------------------------------- the services' defaults

void KBaseServices::addPathToLog(const QString& path, const QString& info)
{
    platform::log(QStringLiteral("%1: %2").arg(path, info));
}

bool KBaseServices::skipsDuplicateFeedItems() const
{
    // Duplicates are kept unless the user's defaults say otherwise.
    return platform::UserDefaults::standardUserDefaults().boolForKey(
        QStringLiteral("SkipDuplicateFeedItems"), false);
}

bool KBaseServices::synchronizeImage(KBase2& kbase, const varno::ImagePtr& image,
                                     const QString& path, KRecord* record)
{
    if (!record) return false;
    QVariantMap metaData;
    if (!kbase.setImage(image, record->thumbnailsEnabled(), path, &metaData, record)) return false;
    // Without a path setImage leaves the map empty, so the record's metadata is kept instead of
    // being overwritten with nothing.
    if (!path.isEmpty()) record->setMetaData(metaData);
    return true;
}
