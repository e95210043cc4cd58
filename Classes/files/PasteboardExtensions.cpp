/*
 * Translates between Qt values and pasteboard types in both directions. Writers finish a
 * conversion that can fail before they declare types, because declaring replaces the contents, and
 * only then write the data. Readers ask for the first type offered from a list in order of
 * preference and fetch the data of that type. The link readers and their contains functions share
 * the same type lists, so they agree on what counts as a link or a title.
 */
#include "Classes/files/PasteboardExtensions.h"

#include "Classes/text/Paths.h"

#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"

#include <QtCore/QBuffer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QTextDocument>

#include <exception>
#include <typeinfo>

namespace varno {

namespace {

const QString kAppleURLPboardType = QStringLiteral("Apple URL pasteboard type");
const QString kPublicURLType = QStringLiteral("public.url");
const QString kPublicURLNameType = QStringLiteral("public.url-name");

// A "file:" link's path, percent escapes decoded; any other link as it is.
QString absoluteStringOrPath(const QString& url)
{
    if (!url.startsWith(QLatin1StringView("file:"), Qt::CaseInsensitive)) return url;
    const QString path = QUrl(url).toLocalFile();
    return path.isEmpty() ? url : path;
}

void logCaught(const char* operation, const char* className, const std::exception& e)
{
    // e refers to a polymorphic class, so typeid names the type actually thrown and not
    // std::exception, in the spelling of the C++ implementation.
    platform::logException(QString::fromLatin1(operation), QString::fromLatin1(className),
                           QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
}

} // namespace

// --- Writing ----------------------------------------------------------------

void copyToPasteboard(const QString& self, platform::Pasteboard* pasteboard)
{
    // An empty string that is not null passes and replaces the contents with empty text; the link
    // writers below refuse it.
    if (!pasteboard || self.isNull()) return;
    pasteboard->declareTypes({NSStringPboardType});
    pasteboard->setString(self, NSStringPboardType);
}

void copyURLToPasteboard(const QString& url, platform::Pasteboard* pasteboard)
{
    if (!pasteboard || url.isEmpty()) return;
    pasteboard->declareTypes({NSURLPboardType, NSStringPboardType});
    pasteboard->setString(absoluteStringOrPath(url), NSStringPboardType);
    pasteboard->setString(url, NSURLPboardType);
}

void copyURLToPasteboard(const QString& url, platform::Pasteboard* pasteboard, const QString& title)
{
    if (!pasteboard || url.isEmpty()) return;
    const QString linkTitle = title.isEmpty() ? url : title;
    pasteboard->declareTypes({NSStringPboardType, NSURLPboardType, CorePasteboardFlavorTypeURL,
                              CorePasteboardFlavorTypeURLName, WebURLsWithTitlesPboardType});
    pasteboard->setString(url, NSURLPboardType);
    pasteboard->setString(url, CorePasteboardFlavorTypeURL);
    pasteboard->setString(stringByTrimmingInvalidFilenameCharacters(linkTitle),
                          CorePasteboardFlavorTypeURLName);
    // Two parallel lists, links first and titles second, in which entries at the same index belong
    // together. One link gives one entry in each.
    pasteboard->setPropertyList(QVariantList{QVariantList{url}, QVariantList{linkTitle}},
                                WebURLsWithTitlesPboardType);
    pasteboard->setString(url, NSStringPboardType);
}

void copyToPasteboard(const QImage& self, platform::Pasteboard* pasteboard)
{
    if (!pasteboard || self.isNull()) return;
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    if (!writer.write(self) || tiff.isEmpty()) {
        platform::log(QStringLiteral("No TIFF could be made of a picture for the pasteboard: %1")
                          .arg(writer.errorString()));
        return;
    }
    pasteboard->declareTypes({NSTIFFPboardType});
    pasteboard->setData(tiff, NSTIFFPboardType);
}

void copyToPasteboard(const QTextDocument& self, platform::Pasteboard* pasteboard)
{
    if (!pasteboard) return;
    // This flag chooses both the encoder and the type name below. They must stay paired, because
    // attributedStringFromPasteboard picks its reader by that name.
    const bool attachments = platform::hasTextAttachments(self);
    const QByteArray data =
        attachments ? platform::Rtfd::flatData(self) : platform::RtfWriter::write(self);
    if (data.isEmpty()) return;
    const QString& type = attachments ? NSRTFDPboardType : NSRTFPboardType;
    pasteboard->declareTypes({type});
    pasteboard->setData(data, type);
}

// --- Reading ----------------------------------------------------------------

QString stringFromPasteboard(platform::Pasteboard* pasteboard)
{
    if (!pasteboard) return QString();
    try {
        // The order decides when several types are offered: with tabular text and HTML but no
        // plain string, the tabular text is returned. The call sits inside the try so that a
        // standard exception from the pasteboard is logged and becomes null.
        const QString type = pasteboard->availableTypeFromArray(
            {NSStringPboardType, NSTabularTextPboardType, NSHTMLPboardType});
        if (type.isNull()) return QString();
        return pasteboard->stringForType(type);
    } catch (const std::exception& e) {
        logCaught("stringFromPasteboard", "QString", e);
        return QString();
    }
}

std::unique_ptr<QTextDocument> attributedStringFromPasteboard(platform::Pasteboard* pasteboard)
{
    if (!pasteboard) return nullptr;
    try {
        // RTFD comes first, so attachments are kept when both forms are offered. There is no
        // second try: RTFD data that is empty or cannot be read gives null even if RTF is offered
        // as well.
        const QString type =
            pasteboard->availableTypeFromArray({NSRTFDPboardType, NSRTFPboardType});
        if (type.isNull()) return nullptr;
        const QByteArray data = pasteboard->dataForType(type);
        if (data.isEmpty()) return nullptr;
        auto document = std::make_unique<QTextDocument>();
        const bool read = type == NSRTFDPboardType
                              ? platform::Rtfd::readData(data, document.get())
                              : platform::RtfReader::read(data, document.get());
        if (!read) return nullptr;
        return document;
    } catch (const std::exception& e) {
        logCaught("attributedStringFromPasteboard", "QTextDocument", e);
        return nullptr;
    }
}

// --- Links on a pasteboard --------------------------------------------------

QStringList linkPasteboardTypes()
{
    return {NSURLPboardType, CorePasteboardFlavorTypeURL, kAppleURLPboardType, kPublicURLType};
}

QStringList linkTitlePasteboardTypes()
{
    return {CorePasteboardFlavorTypeURLName, kPublicURLNameType};
}

QString _typeForURL(platform::Pasteboard* self)
{
    return self ? self->availableTypeFromArray(linkPasteboardTypes()) : QString();
}

QString _typeForURLName(platform::Pasteboard* self)
{
    return self ? self->availableTypeFromArray(linkTitlePasteboardTypes()) : QString();
}

QString URL(platform::Pasteboard* self)
{
    const QString type = _typeForURL(self);
    // A null pasteboard gives a null type, so self is used only when it is set. Unlike the two
    // readers above, this one lets an exception from the pasteboard reach the caller.
    return type.isNull() ? QString() : self->stringForType(type);
}

bool containsURL(platform::Pasteboard* self)
{
    return !_typeForURL(self).isNull();
}

QString URLName(platform::Pasteboard* self)
{
    // Title and link are looked up separately, so they can come from different families: a link
    // under NSURLPboardType may go with a title under "public.url-name".
    const QString type = _typeForURLName(self);
    return type.isNull() ? QString() : self->stringForType(type);
}

bool containsURLName(platform::Pasteboard* self)
{
    return !_typeForURLName(self).isNull();
}

// --- Type to extension ------------------------------------------------------

QString fileTypeForPboardType(const QString& self)
{
    if (self.isNull()) return QString();
    // The rows hold references, so building the table on each call copies no type name. A type
    // added to linkPasteboardTypes needs a row here too, or it gets no extension.
    const struct {
        const QString& type;
        const char* extension;
    } rows[] = {
        {NSTIFFPboardType, "tiff"},
        {ApplePNGPasteboardType, "png"},
        {NSPICTPboardType, "pict"},
        {NSPDFPboardType, "pdf"},
        {NSPostScriptPboardType, "ps"},
        {NSHTMLPboardType, "html"},
        {NSRTFPboardType, "rtf"},
        {NSRTFDPboardType, "rtfd"},
        {NSStringPboardType, "txt"},
        {NSTabularTextPboardType, "csv"},
        {NSVCardPboardType, "vcf"},
        {NSURLPboardType, "url"},
        {CorePasteboardFlavorTypeURL, "url"},
        {kAppleURLPboardType, "url"},
        {kPublicURLType, "url"},
        {AppleWebArchivePasteboardType, "webarchive"},
    };
    for (const auto& row : rows)
        if (self == row.type) return QString::fromLatin1(row.extension);
    return QString();
}

} // namespace varno
