/*
 * Saves a URL as a file and finds the URL again in such a file. The create functions first reduce
 * the QVariant to text and then write it, either as a property list followed by resources and a
 * type code, or as a short text file. resolveInternetLocation checks that the extension or type
 * code marks a location file, then picks the reader for one of the two forms. Schemes are told
 * apart in parallel chains, one for URL objects and one for strings, in both locationTypeCode and
 * pathExtensionForInternetLocation, so a new scheme concerns all four.
 */
#include "Classes/files/InternetLocationFiles.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/ResourceForks.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/StringLines.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URL.h"
#include "Classes/urls/URLStringTests.h"
#include "platform/Coding.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QVariantMap>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace varno {
namespace {

constexpr quint32 kTypeText = fourCharCode("TEXT");
constexpr quint32 kTypeUrl = fourCharCode("url ");
constexpr quint32 kTypeDrag = fourCharCode("drag");
constexpr qint16 kUrlResourceID = 256;
constexpr qint16 kDragResourceID = 128;
constexpr int kDragRecordSize = 48;
// Location files hold one URL; anything larger is no location file.
constexpr qint64 kMaxLocationFileSize = 1 << 20;

constexpr quint32 kLocationTypes[] = {
    fourCharCode("LINK"), fourCharCode("ilaf"), fourCharCode("ilat"), fourCharCode("ilfi"),
    fourCharCode("ilft"), fourCharCode("ilge"), fourCharCode("ilht"), fourCharCode("ilma"),
    fourCharCode("ilns"), fourCharCode("ilnw"),
};
constexpr const char* kLocationExtensions[] = {
    "webloc", "mailloc", "ftploc", "inetloc", "newsloc", "fileloc", "vncloc", "url",
};

// The code of an HFS type string ("'TEXT'"), or 0 when it is none.
quint32 hfsTypeCodeFromFileType(const QString& type)
{
    // The size test stands first so that front and back are not asked of an empty string.
    if (type.size() != 6 || type.front() != QLatin1Char('\'') || type.back() != QLatin1Char('\''))
        return 0;
    // Each character shifts in as one byte, the first ending up highest: "'LINK'" gives
    // 0x4C494E4B. A unit above 0xFF would spill into its neighbour's byte, so it refuses the whole
    // string.
    quint32 code = 0;
    for (int i = 1; i <= 4; ++i) {
        const char16_t unit = type.at(i).unicode();
        if (unit > 0xFF) return 0;
        code = (code << 8) | unit;
    }
    return code;
}

// A URL object: our URL value, or a QUrl from the edges; null for a null
// URL or any other value.
URLValue urlObject(const QVariant& url)
{
    if (url.metaType() == QMetaType::fromType<URLValue>()) return url.value<URLValue>();
    if (url.typeId() == QMetaType::QUrl) return URLValue::fromQUrl(url.toUrl());
    return URLValue();
}

bool isUrlObject(const QVariant& url)
{
    return url.metaType() == QMetaType::fromType<URLValue>() || url.typeId() == QMetaType::QUrl;
}

bool isUrlString(const QVariant& url)
{
    return url.typeId() == QMetaType::QString;
}

// The text a URL is stored as; null for a null URL or a value that is no URL.
QString textOfUrl(const QVariant& url)
{
    if (isUrlObject(url)) return urlObject(url).absoluteString();
    if (isUrlString(url)) return url.toString();
    return QString();
}

bool schemeIs(const QString& scheme, const char* name)
{
    return scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// An object is judged by its scheme alone; text counts only for string URLs. There is no branch
// for vnc, so such a URL gets the general 'ilge' although its extension is "vncloc".
quint32 locationTypeCode(const QVariant& url, const QString& text)
{
    if (isUrlObject(url)) {
        const QString scheme = urlObject(url).scheme();
        if (schemeIs(scheme, "file")) return fourCharCode("ilfi");
        if (schemeIs(scheme, "http") || schemeIs(scheme, "https")) return fourCharCode("ilht");
        if (schemeIs(scheme, "ftp") || schemeIs(scheme, "sftp")) return fourCharCode("ilft");
        if (schemeIs(scheme, "news") || schemeIs(scheme, "nntp")) return fourCharCode("ilnw");
        if (schemeIs(scheme, "mailto")) return fourCharCode("ilma");
        return fourCharCode("ilge");
    }
    if (isFileStringURL(text)) return fourCharCode("ilfi");
    if (isHTTPStringURL(text)) return fourCharCode("ilht");
    if (isFTPStringURL(text)) return fourCharCode("ilft");
    if (isNewsStringURL(text)) return fourCharCode("ilnw");
    if (isMailStringURL(text)) return fourCharCode("ilma");
    return fourCharCode("ilge");
}

// The drag record in the writer's byte order, as its in-memory form.
QByteArray dragRecord()
{
    // Bytes that no put call reaches stay zero. The two entries start at 16 and 32, each with a
    // four-byte type and, six bytes in, a two-byte resource ID.
    QByteArray record(kDragRecordSize, '\0');
    auto put = [&record](int offset, auto value) {
        // The value's own type sets how many bytes are written, so the casts below matter:
        // quint16(2) fills bytes 14 and 15, while a plain int would run on into the type at 16.
        std::memcpy(record.data() + offset, &value, sizeof(value));
    };
    put(0, quint32(1));
    put(14, quint16(2));
    put(16, kTypeText);
    put(22, kUrlResourceID);
    put(32, kTypeUrl);
    put(38, kUrlResourceID);
    return record;
}

// The file's bytes when it is a regular file of a location file's size.
QByteArray readSmallFile(const QString& path, bool* ok)
{
    *ok = false;
    QFile file(path);
    struct stat st;
    // This check runs before the open because opening a FIFO for reading would block until a
    // writer came along.
    if (::stat(platform::fileSystemName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    if (st.st_size > kMaxLocationFileSize) {
        platform::log(QStringLiteral("Internet location file too large: %1").arg(path));
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    // Asking for one byte more than the limit shows whether the file grew after the size check:
    // 1048577 bytes back means it is too large now, while exactly 1048576 still passes.
    QByteArray data = file.read(kMaxLocationFileSize + 1);
    if (data.size() > kMaxLocationFileSize) return QByteArray();
    *ok = true;
    // An empty file gets here too; ok is what tells its empty bytes from those of a refused file.
    return data;
}

// The text form: the rest of the first line that starts with "URL=" in any
// case, trimmed.
QString urlOfTextForm(const QString& path)
{
    bool ok = false;
    const QByteArray data = readSmallFile(path, &ok);
    if (!ok) return QString();
    const QString text = stringWithData(data, kStringEncodingUTF8);
    if (text.isNull()) {
        platform::log(QStringLiteral("Internet location file is no UTF-8 text: %1").arg(path));
        return QString();
    }
    for (const QString& line : lines(text)) {
        if (hasPrefixNoCase(line, QStringLiteral("URL=")))
            return stringByTrimmingWhiteSpaces(line.mid(4));
    }
    return QString();
}

// The location form: the 'url ' resource, else the 'TEXT' one, else the
// property list's "URL".
QString urlOfLocationForm(const QString& path)
{
    if (auto fork = ResourceFork::resourceForkForReadingAtPath(path)) {
        const QList<ResourceFork::Resource> resources = fork->resources();
        // Only the type is compared, not the resource ID, so a 'url ' resource under another
        // number than 256 is found as well.
        for (quint32 type : {kTypeUrl, kTypeText}) {
            const auto found =
                std::find_if(resources.begin(), resources.end(),
                             [type](const ResourceFork::Resource& r) { return r.type == type; });
            if (found == resources.end()) continue;
            // The stored bytes have no terminating zero, so their size has to be passed along.
            const QString text =
                stringWithCString(found->data.constData(), found->data.size(), kStringEncodingUTF8);
            if (!text.isNull()) return text;
            // A resource that is there but does not decode ends this search: the property list is
            // tried next, not the other type.
            break;
        }
    }
    bool ok = false;
    const QByteArray data = readSmallFile(path, &ok);
    if (!ok) return QString();
    const QVariant plist = platform::PropertyList::read(data);
    if (plist.typeId() != QMetaType::QVariantMap) return QString();
    // A missing key gives an invalid QVariant, so the type test below turns both a missing and a
    // non-string "URL" into null.
    const QVariant value = plist.toMap().value(QStringLiteral("URL"));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// This list is separate from the tables isInternetLocationExtension searches: "'ilvn'" is here but
// not in kLocationTypes, and a change to one does not reach the other.
QStringList InternetLocationTypes()
{
    return QStringList{
        QStringLiteral("'ilht'"),  QStringLiteral("'ilft'"),  QStringLiteral("'ilfi'"),
        QStringLiteral("'ilma'"),  QStringLiteral("'ilnw'"),  QStringLiteral("'ilaf'"),
        QStringLiteral("'ilat'"),  QStringLiteral("'ilns'"),  QStringLiteral("'ilge'"),
        QStringLiteral("'ilvn'"),  QStringLiteral("webloc"),  QStringLiteral("mailloc"),
        QStringLiteral("newsloc"), QStringLiteral("fileloc"), QStringLiteral("ftploc"),
        QStringLiteral("inetloc"), QStringLiteral("vncloc"),  QStringLiteral("url"),
        QStringLiteral("URL"),     QStringLiteral("'LINK'"),
    };
}

bool isInternetLocationExtension(const QString& extension, const QString& type)
{
    const quint32 code = hfsTypeCodeFromFileType(type);
    // A known type code is enough by itself, so a file named "a.txt" with type "'LINK'" counts. An
    // unknown or absent code is no refusal; the extension is then asked.
    if (code != 0 && std::find(std::begin(kLocationTypes), std::end(kLocationTypes), code) !=
                         std::end(kLocationTypes))
        return true;
    if (extension.isEmpty()) return false;
    for (const char* known : kLocationExtensions) {
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool isInternetLocationFile(const QString& path)
{
    if (path.isEmpty()) return false;
    return isInternetLocationExtension(pathExtension(path), HFSTypeOfFile(path));
}

QString pathExtensionForInternetLocation(const QVariant& url)
{
    if (isUrlObject(url)) {
        const URLValue object = urlObject(url);
        // Without this test a null URL would fall through the scheme checks and be named "inetloc"
        // like one with an unfamiliar scheme.
        if (object.isNull()) return QString();
        const QString scheme = object.scheme();
        if (schemeIs(scheme, "file")) return QStringLiteral("fileloc");
        if (schemeIs(scheme, "http") || schemeIs(scheme, "https")) return QStringLiteral("webloc");
        if (schemeIs(scheme, "ftp") || schemeIs(scheme, "sftp")) return QStringLiteral("ftploc");
        if (schemeIs(scheme, "mailto")) return QStringLiteral("mailloc");
        if (schemeIs(scheme, "news") || schemeIs(scheme, "nntp")) return QStringLiteral("newsloc");
        if (schemeIs(scheme, "vnc")) return QStringLiteral("vncloc");
        return QStringLiteral("inetloc");
    }
    if (!isUrlString(url)) return QString();
    const QString text = url.toString();
    if (text.isEmpty()) return QString();
    if (isFileStringURL(text)) return QStringLiteral("fileloc");
    if (isHTTPStringURL(text)) return QStringLiteral("webloc");
    if (isFTPStringURL(text)) return QStringLiteral("ftploc");
    if (isNewsStringURL(text)) return QStringLiteral("newsloc");
    if (isMailStringURL(text)) return QStringLiteral("mailloc");
    if (hasPrefixNoCase(text, QStringLiteral("vnc://"))) return QStringLiteral("vncloc");
    return QStringLiteral("inetloc");
}

bool createInternetLocation(const QVariant& url, const QString& path)
{
    if (path.isEmpty()) return false;
    const QString text = textOfUrl(url);
    if (text.isNull()) return false;
    // An empty string is not null and so passes the test above; the check on its bytes refuses it
    // before anything is written.
    const QByteArray bytes = dataUsingEncoding(text, kStringEncodingUTF8);
    if (bytes.isEmpty()) return false;

    // The data goes first because the resources and the type code are attributes of the file,
    // which must exist before they can be attached.
    const QByteArray plist =
        platform::PropertyList::write(QVariantMap{{QStringLiteral("URL"), text}});
    if (plist.isEmpty() || !writeData(plist, path, false)) return false;
    {
        ResourceFork fork;
        if (!fork.initForWritingAtPath(path)) {
            platform::log(QStringLiteral("Couldn't store the resources of %1").arg(path));
            return false;
        }
        // Each resource on its own: a reader finds the URL in either. The
        // store is bounded by the file system (ext4 keeps about 4 KiB of
        // attributes per file, however many there are), so a long URL may
        // not fit.
        const bool stored = fork.addData(bytes, kTypeText, kUrlResourceID) &&
                            fork.addData(bytes, kTypeUrl, kUrlResourceID) &&
                            fork.addData(dragRecord(), kTypeDrag, kDragResourceID);
        // The && chain stops at the first resource that fails, so those added before it are not
        // taken back here and the later ones are not tried.
        if (!stored) {
            platform::log(QStringLiteral("Couldn't store the resources of %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    // On failure the data and resources stay in place, so a path ending in "webloc" is still
    // recognised by its extension and can be resolved.
    if (!setFileHFSTypeCode(locationTypeCode(url, text), path)) {
        platform::log(QStringLiteral("Couldn't set the type code of %1").arg(path));
        return false;
    }
    return true;
}

bool createURL(const QVariant& url, const QString& path)
{
    if (path.isEmpty()) return false;
    const QString text = textOfUrl(url);
    if (text.isNull()) return false;
    // urlOfTextForm takes the URL from a single line, so text with a break in it would come back
    // cut short.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        platform::log(QStringLiteral("URL with a line break not written to %1").arg(path));
        return false;
    }
    // No type code is set for this form, so the path should end in ".url": that extension is what
    // leads resolveInternetLocation to the text reader.
    const QByteArray data = dataUsingEncoding(
        QStringLiteral("[InternetShortCut]\nURL=") + text + QLatin1Char('\n'), kStringEncodingUTF8);
    return !data.isEmpty() && writeData(data, path, false);
}

// The URLValue overloads wrap their argument in a QVariant, which selects the QVariant overload
// and so does not call itself.
QString pathExtensionForInternetLocation(const URLValue& url)
{
    return pathExtensionForInternetLocation(QVariant::fromValue(url));
}

bool createInternetLocation(const URLValue& url, const QString& path)
{
    return createInternetLocation(QVariant::fromValue(url), path);
}

bool createURL(const URLValue& url, const QString& path)
{
    return createURL(QVariant::fromValue(url), path);
}

QString resolveInternetLocation(const QString& path)
{
    if (!isInternetLocationFile(path)) return QString();
    // The text form is chosen by either sign: "a.URL" without a type code qualifies, and so does
    // "a.webloc" if its type is "'LINK'". Everything else that passed the test above is read as
    // the location form.
    if (pathExtension(path).compare(QLatin1String("url"), Qt::CaseInsensitive) == 0 ||
        HFSTypeOfFile(path) == QLatin1String("'LINK'"))
        return urlOfTextForm(path);
    return urlOfLocationForm(path);
}

} // namespace varno
