/*
 * Reads what a capture can use from a pasteboard: the program's own records, file paths, web links
 * with titles, a single link or rich text. Each reader looks at the offered types first and
 * decodes only the form it prefers. A preferred type that is present but unusable yields an empty
 * result; the reader does not go on to the next type. Empty results thus mean both absent and
 * unusable data.
 */
#include "Zaro/exchange/capture/CaptureTypes.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Classes/urls/URL.h"
#include "platform/Log.h"
#include "platform/RtfReader.h"
#include "platform/Rtfd.h"

#include <QtCore/QUrl>

namespace capture {

bool isRecordType(const QString& type)
{
    return type == Zaro2RecordPboardType || type == ZaroCustomViewPboardType;
}

void addRecordTypes(QStringList& types)
{
    // Puts the program's own types ahead of those already listed: a list of A becomes custom view,
    // record, A.
    types.insert(0, ZaroCustomViewPboardType);
    types.insert(1, Zaro2RecordPboardType);
}

bool containsRecords(platform::Pasteboard& pasteboard)
{
    return !pasteboard.availableTypeFromArray({ZaroCustomViewPboardType, Zaro2RecordPboardType})
                .isNull();
}

namespace {

// Reads a URI list, where lines starting with # are comments. Trimming also removes the carriage
// return of CRLF line ends.
QStringList uriLines(const QByteArray& data)
{
    QStringList lines;
    for (const QByteArray& raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        lines << QString::fromUtf8(line);
    }
    return lines;
}

// A URL with a scheme, as the strict parser reads it.
bool isLink(const QString& string)
{
    return !string.isEmpty() && !varno::URLValue::URLWithString(string).scheme().isEmpty();
}

} // namespace

QStringList filenames(platform::Pasteboard& pasteboard)
{
    const QStringList types = pasteboard.types();
    if (types.contains(NSFilenamesPboardType)) {
        QStringList paths;
        for (const QVariant& path : pasteboard.propertyListForType(NSFilenamesPboardType).toList())
            if (!path.toString().isEmpty()) paths << path.toString();
        return paths;
    }
    if (!types.contains(NSURLPboardType)) return {};
    QStringList paths;
    for (const QString& line : uriLines(pasteboard.dataForType(NSURLPboardType))) {
        const QUrl url(line);
        // One address that is not a local file rejects the whole list: a file URL followed by a
        // web URL gives no paths at all, not a partial set.
        if (!url.isLocalFile()) return {};
        paths << url.toLocalFile();
    }
    return paths;
}

bool containsFilenames(platform::Pasteboard& pasteboard)
{
    return !filenames(pasteboard).isEmpty();
}

QVariantList webURLsWithTitles(platform::Pasteboard& pasteboard)
{
    const QStringList types = pasteboard.types();
    if (types.contains(WebURLsWithTitlesPboardType)) {
        const QVariantList pair =
            pasteboard.propertyListForType(WebURLsWithTitlesPboardType).toList();
        // The expected form is two parallel lists, links first and titles second; only the count
        // and the first element are checked.
        if (pair.size() == 2 && pair[0].canConvert<QVariantList>()) return pair;
        return {};
    }
    if (!types.contains(kMozURLType)) return {};
    const QByteArray bytes = pasteboard.dataForType(kMozURLType);
    QString text;
    // The data may be UTF-16 or UTF-8. A zero byte in data of even length is taken as the sign of
    // UTF-16, since UTF-8 text normally has none.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && (bytes.contains('\0')))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                  bytes.size() / 2);
    else
        text = QString::fromUtf8(bytes);
    // A byte order mark left in front of the first link would keep it from being read as a URL.
    text.remove(QChar(0xFEFF));
    const QStringList lines = text.split(u'\n');
    QVariantList links, titles;
    // Lines alternate between link and title. A last link without a title is still taken, while
    // the blank line after a final newline ends the loop: link, title, blank gives one pair.
    for (qsizetype i = 0;
         i + 1 < lines.size() || (i < lines.size() && !lines[i].trimmed().isEmpty()); i += 2) {
        const QString link = lines[i].trimmed();
        // Skips the title along with the link, so both lists keep the same length and order.
        if (!isLink(link)) continue;
        links << link;
        titles << (i + 1 < lines.size() ? lines[i + 1].trimmed() : QString());
    }
    if (links.isEmpty()) return {};
    return {links, titles};
}

QString URL(platform::Pasteboard& pasteboard)
{
    QString link;
    // When the URL type is present only its first line counts, even if that leaves no link; the
    // general lookup serves pasteboards without that type.
    if (pasteboard.types().contains(NSURLPboardType)) {
        const QStringList lines = uriLines(pasteboard.dataForType(NSURLPboardType));
        if (!lines.isEmpty()) link = lines.first();
    } else {
        link = varno::URL(&pasteboard).trimmed();
    }
    if (link.isEmpty()) return QString();
    if (!isLink(link)) {
        // Logged because something was there but could not be used, unlike the silent return for
        // no link; the text is cut to 200 characters.
        platform::log(
            QStringLiteral("Capture: the pasteboard's link is no URL: %1").arg(link.left(200)));
        return QString();
    }
    return link;
}

bool isRTFData(const QByteArray& data)
{
    return platform::RtfReader::isRtf(data) || platform::Rtfd::isFlatData(data);
}

} // namespace capture
