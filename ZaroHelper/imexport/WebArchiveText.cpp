#include "ZaroHelper/imexport/WebArchiveText.h"

#include "Classes/files/FileTypes.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/text/StringEncodings.h"
#include "platform/RegularFile.h"

namespace varno {
namespace {

// The archive in the file; null for a missing, empty or unreadable file.
platform::WebArchive archiveOfFile(const QString& path)
{
    if (path.isEmpty()) return platform::WebArchive();
    const std::optional<QByteArray> data = platform::readRegularFile(path, kMaxWebArchiveFileSize);
    if (!data || data->isEmpty()) return platform::WebArchive();
    return platform::WebArchive::fromData(*data);
}

} // namespace

void appendSearchableTextTo(const platform::WebArchive& self, QString& text)
{
    if (!self.mainResource().isNull()) {
        const QString source = documentSource(self.mainResource());
        if (!source.isNull()) {
            const QString plain = stringByConvertingHtml2PlainTextNonUmlauted(
                source, {.reformat = true, .onlyBody = true});
            if (!plain.isNull()) {
                text += QLatin1String("\n\n");
                text += plain;
            }
        }
    }
    for (const platform::WebArchive& frame : self.subframeArchives())
        appendSearchableTextTo(frame, text);
}

QString searchableText(const platform::WebArchive& self)
{
    QString text(QLatin1String(""));
    appendSearchableTextTo(self, text);
    return text;
}

QString searchableTextAndSource(const platform::WebArchive& self, QString* source)
{
    if (source) *source = documentSource(self);
    return searchableText(self);
}

QString searchableTextOfFile(const QString& path, QString* baseURLOut, QString* source)
{
    if (baseURLOut) *baseURLOut = QString();
    if (source) *source = QString();
    const platform::WebArchive archive = archiveOfFile(path);
    if (archive.isNull()) return QString();
    const QString text = searchableText(archive);
    if (baseURLOut) *baseURLOut = baseURL(archive);
    if (source) *source = documentSource(archive);
    return text;
}

QString baseURL(const platform::WebArchive& self)
{
    return self.baseUrl();
}

QString documentSource(const platform::WebArchive& self)
{
    if (self.mainResource().isNull()) return QString();
    return documentSource(self.mainResource());
}

QString documentSourceOfFile(const QString& path, QString* baseURLOut)
{
    if (baseURLOut) *baseURLOut = QString();
    const platform::WebArchive archive = archiveOfFile(path);
    if (archive.isNull()) return QString();
    if (baseURLOut) *baseURLOut = baseURL(archive);
    return documentSource(archive);
}

platform::WebArchive subArchiveForURL(const platform::WebArchive& self, const QString& url)
{
    if (url.isEmpty() || self.isNull()) return platform::WebArchive();
    if (self.mainResource().url() == url) return self;
    for (const platform::WebArchive& frame : self.subframeArchives()) {
        const platform::WebArchive found = subArchiveForURL(frame, url);
        if (!found.isNull()) return found;
    }
    return platform::WebArchive();
}

platform::WebResource subresourceForURL(const platform::WebArchive& self, const QString& url)
{
    if (url.isEmpty() || self.isNull()) return platform::WebResource();
    if (self.mainResource().url() == url) return self.mainResource();
    for (const platform::WebResource& resource : self.subresources())
        if (resource.url() == url) return resource;
    for (const platform::WebArchive& frame : self.subframeArchives()) {
        const platform::WebResource found = subresourceForURL(frame, url);
        if (!found.isNull()) return found;
    }
    return platform::WebResource();
}

QString documentSource(const platform::WebResource& self)
{
    if (self.isNull() || !isMarkupMIMEType(self.mimeType())) return QString();
    return stringWithMarkupData(self.data(), self.textEncodingName(), kStringEncodingISOLatin1,
                                self.url());
}

} // namespace varno
