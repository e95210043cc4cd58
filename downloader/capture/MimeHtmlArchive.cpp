/*
 * Turns multipart text into a web archive in two passes. webArchiveFromMimeHtml reads the top
 * headers, takes the boundary from them and cuts the body into decoded parts; it then picks the
 * main markup part and sorts the others into frames and subresources. readHeaders serves the top
 * of the text as well as the parts. The header lookups answer a missing name with an empty value,
 * which the callers test, and no state outlives a call.
 */
#include "downloader/capture/MimeHtmlArchive.h"

#include "platform/Log.h"

#include <QtCore/QList>
#include <QtCore/QPair>

namespace webcapture {
namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Bounds on what a saved page may hold, so damaged input stays cheap.
constexpr int kMaxParts = 100000;

// Names match without regard to case, and the first match wins, so a repeated header further down
// is ignored.
QByteArray header(const Headers& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return QByteArray();
}

// Headers up to the first empty line (folded lines joined); body after it.
Headers readHeaders(const QByteArray& text, QByteArray* body)
{
    Headers headers;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) end = text.size();
        QByteArray line = text.mid(at, end - at);
        if (line.endsWith('\r')) line.chop(1);
        at = end + 1;
        if (line.isEmpty()) break;
        // A folded line belongs to the header before it and is joined with one space. This matters
        // for the top Content-Type, whose boundary parameter may stand on a line of its own.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
            headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // When no empty line ends the headers, at runs to the end of the text or one past it, so the
    // test gives an empty body.
    if (body) *body = at < text.size() ? text.mid(at) : QByteArray();
    return headers;
}

// Parameters are cut off and the rest is lowered, so "Text/HTML; charset=UTF-8" gives "text/html"
// and callers can compare with ==.
QByteArray mimeTypeOf(const QByteArray& contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

bool isMarkup(const QByteArray& mimeType)
{
    return mimeType == "text/html" || mimeType == "application/xhtml+xml";
}

struct Part {
    Headers headers;
    QByteArray data;
};

platform::WebResource resourceOf(const Part& part)
{
    const QByteArray type = header(part.headers, "Content-Type");
    const QByteArray mime = mimeTypeOf(type);
    QString charset = QString::fromLatin1(headerParameter(type, "charset"));
    // The engine writes the markup it saves as UTF-8.
    if (charset.isEmpty() && (isMarkup(mime) || mime.startsWith("text/")))
        charset = QStringLiteral("UTF-8");
    return platform::WebResource(part.data,
                                 QString::fromUtf8(header(part.headers, "Content-Location")),
                                 QString::fromLatin1(mime.isEmpty() ? "application/octet-stream"
                                                                    : mime),
                                 charset.isEmpty() ? QString() : charset);
}

} // namespace

// The search starts at the second piece because the first is the value itself. For boundary in
// multipart/related; boundary="abc" the piece splits at its first equals sign, and the pair of
// quotes is removed to give abc. A later equals sign stays in the value.
QByteArray headerParameter(const QByteArray& value, const QByteArray& name)
{
    const QList<QByteArray> pieces = value.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        const qsizetype equals = piece.indexOf('=');
        if (equals <= 0) continue;
        if (piece.left(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0) continue;
        QByteArray result = piece.mid(equals + 1).trimmed();
        if (result.size() >= 2 && result.startsWith('"') && result.endsWith('"'))
            result = result.mid(1, result.size() - 2);
        return result;
    }
    return QByteArray();
}

QByteArray decodeQuotedPrintable(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '=') {
            out += c;
            continue;
        }
        if (i + 1 < data.size() && (data[i + 1] == '\n' || data[i + 1] == '\r')) {
            // A soft line break.
            ++i;
            // CR LF counts as one break: i is moved onto the LF here and the loop steps past it,
            // so nothing of the break reaches the output.
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            continue;
        }
        // Two hex digits make one byte: "=3D" is read as 61 and gives "=". If the digits do not
        // parse, or the data ends too early, the equals sign is kept as it stands and the
        // characters after it are copied by the next rounds.
        if (i + 2 < data.size()) {
            bool ok = false;
            const int value = data.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

platform::WebArchive webArchiveFromMimeHtml(const QByteArray& mhtml)
{
    QByteArray body;
    const Headers top = readHeaders(mhtml, &body);
    const QByteArray boundary = headerParameter(header(top, "Content-Type"), "boundary");
    if (boundary.isEmpty()) {
        platform::log(QStringLiteral("The saved page is no MIME HTML (no boundary)."));
        return platform::WebArchive();
    }
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype at = body.indexOf(delimiter);
    // Reaching the bound on parts ends the loop without an error; the parts read so far still make
    // the archive.
    while (at >= 0 && parts.size() < kMaxParts) {
        qsizetype start = at + delimiter.size();
        // With the boundary abc, "--abc" opens a part and "--abc--" ends the list, so the two
        // bytes after the delimiter decide.
        if (body.mid(start, 2) == "--") break; // the closing delimiter
        const qsizetype next = body.indexOf(delimiter, start);
        // Only the unfinished last part is dropped here; the complete ones before it are kept.
        if (next < 0) break; // a part without its end is damage
        // The part runs from after the delimiter's line to before the next one's CR LF.
        const qsizetype lineEnd = body.indexOf('\n', start);
        if (lineEnd < 0 || lineEnd > next) break;
        // The line break before a delimiter belongs to the delimiter, not to the part. Left in, it
        // would add two bytes to the end of data that is taken undecoded, such as a binary image.
        qsizetype end = next;
        if (end > 0 && body[end - 1] == '\n') --end;
        if (end > 0 && body[end - 1] == '\r') --end;
        QByteArray content;
        Part part;
        part.headers = readHeaders(body.mid(lineEnd + 1, end - lineEnd - 1), &content);
        // The encoding name is lowered before the comparison. A missing header or another name,
        // such as 7bit or binary, leaves the content unchanged.
        const QByteArray encoding = header(part.headers, "Content-Transfer-Encoding").toLower();
        if (encoding == "base64")
            part.data = QByteArray::fromBase64(content);
        else if (encoding == "quoted-printable")
            part.data = decodeQuotedPrintable(content);
        else
            part.data = content;
        parts.append(part);
        // The delimiter that ended this part also opens the next one, so the search resumes on it
        // and not behind it.
        at = next;
    }
    const QByteArray snapshotLocation = header(top, "Snapshot-Content-Location");
    qsizetype mainIndex = -1;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isMarkup(mimeTypeOf(header(parts[i].headers, "Content-Type")))) continue;
        // The first markup part is only the fallback. The loop goes on, since a later part whose
        // location equals the snapshot location byte for byte takes its place.
        if (mainIndex < 0) mainIndex = i;
        if (!snapshotLocation.isEmpty() &&
            header(parts[i].headers, "Content-Location") == snapshotLocation) {
            mainIndex = i;
            break;
        }
    }
    if (mainIndex < 0) {
        platform::log(QStringLiteral("The saved page holds no markup."));
        return platform::WebArchive();
    }
    platform::WebArchive archive(resourceOf(parts[mainIndex]));
    if (archive.isNull()) {
        // A page saved without its location still has a main resource.
        platform::WebResource main = resourceOf(parts[mainIndex]);
        main.setUrl(QString::fromUtf8(snapshotLocation.isEmpty() ? "about:blank"
                                                                 : snapshotLocation));
        archive.setMainResource(main);
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == mainIndex) continue;
        const platform::WebResource resource = resourceOf(parts[i]);
        const QByteArray id = header(parts[i].headers, "Content-ID");
        // Frames are added directly to the main archive, and the nesting of frames within frames
        // is not rebuilt. A frame without a location is named by its Content-ID without the angle
        // brackets: "<frame-1@x>" becomes "cid:frame-1@x". Markup with another kind of ID is
        // treated as a plain subresource.
        const bool frame = isMarkup(mimeTypeOf(header(parts[i].headers, "Content-Type"))) &&
                           id.startsWith("<frame-");
        if (frame) {
            platform::WebResource main = resource;
            if (main.url().isEmpty())
                main.setUrl(QStringLiteral("cid:") +
                            QString::fromUtf8(id.mid(1, id.size() - 2)));
            archive.addSubframeArchive(platform::WebArchive(main));
        } else if (!resource.isNull()) {
            archive.addSubresource(resource);
        }
    }
    return archive;
}

} // namespace webcapture
