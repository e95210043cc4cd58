/*
 * Free functions over a QByteArray: decoding to text, parsing a multipart form body, guessing the
 * content type from the bytes, reading a file, and printing bytes as hex. They keep no state
 * between calls. The form parser cuts the body at its boundary and has headerParameter read the
 * name and file name from each part's first line; values stay raw bytes, file names become text.
 * The two dump functions both log their text and return it.
 */
#include "downloader/DataExtensions.h"

#include "platform/Log.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <unistd.h>

namespace varno {

QString stringUsingEncoding(const QByteArray& self, StringEncoding encoding)
{
    return stringWithData(self, encoding);
}

QString stringUsingUTF8Encoding(const QByteArray& self)
{
    return stringWithData(self, kStringEncodingUTF8);
}

namespace {

// A parameter of a header line ("name", "filename"), matched as a whole word
// and ignoring case, its value in double quotes or up to the next ";". Null
// when absent.
QString headerParameter(const QString& header, const QString& parameter)
{
    // For `form-data; name="a"` the first stretch stops at ";" without an "=" and is passed over;
    // the second yields key `name` and value `a`.
    qsizetype i = 0;
    const qsizetype n = header.size();
    while (i < n) {
        // One parameter: skip to a word start.
        while (i < n && (header[i] == u';' || header[i].isSpace()))
            ++i;
        const qsizetype keyStart = i;
        while (i < n && header[i] != u'=' && header[i] != u';' && header[i] != u'\r' &&
               header[i] != u'\n')
            ++i;
        const QString key = header.mid(keyStart, i - keyStart).trimmed();
        if (i >= n || header[i] != u'=') {
            // Not a parameter ("form-data", a header's own name): on to the next.
            while (i < n && header[i] != u';' && header[i] != u'\n')
                ++i;
            continue;
        }
        ++i; // "="
        QString value;
        if (i < n && header[i] == u'"') {
            const qsizetype end = header.indexOf(u'"', i + 1);
            // A quote that is never closed ends the whole search as if the parameter were absent.
            if (end < 0) return QString();
            value = header.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && header[i] != u';' && header[i] != u'\r' && header[i] != u'\n')
                ++i;
            value = header.mid(start, i - start).trimmed();
        }
        // An empty value comes back non-null, because the caller takes null to mean absent.
        if (key.compare(parameter, Qt::CaseInsensitive) == 0) return value.isNull() ? QStringLiteral("") : value;
    }
    return QString();
}

} // namespace

// Gives nullopt when the body cannot be a form with this boundary, but an empty map when it can
// and no part qualifies. Where two parts share a name, the later value replaces the earlier.
std::optional<QVariantMap> formDataUsingBoundary(const QByteArray& self, const QString& boundary)
{
    const QByteArray separator = "--" + boundary.toUtf8();
    if (boundary.isEmpty() || self.size() < separator.size() + 4 || !self.endsWith("--\r\n"))
        return std::nullopt;
    static const QByteArray kDisposition = "Content-Disposition: form-data;";
    QVariantMap form;
    qsizetype at = self.indexOf(separator);
    while (at >= 0) {
        qsizetype start = at + separator.size();
        if (self.mid(start, 2) == "\r\n") start += 2;
        const qsizetype next = self.indexOf(separator, start);
        // The closing separator has none after it, so the loop ends there.
        if (next < 0) break;
        const QByteArray part = self.mid(start, next - start);
        // Moved on before the checks below, so that each continue goes to the next part instead of
        // repeating this one.
        at = next;
        if (part.size() <= 32 || !part.startsWith(kDisposition) || !part.endsWith("\r\n"))
            continue;
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd < 0) continue;
        // With a single header line indexOf gives -1, and left(-1) keeps the whole string.
        const QString header = QString::fromUtf8(part.left(headerEnd));
        // The first line holds the disposition and its parameters.
        const QString disposition = header.left(header.indexOf(QLatin1String("\r\n")));
        const QString name = headerParameter(disposition, QStringLiteral("name"));
        // A file name is kept beside its field only; without a name it has no key.
        if (name.isEmpty()) continue;
        const qsizetype bodyStart = headerEnd + 4;
        // The line break before the next separator is not part of the value: a 48-byte part with
        // its body at 44 gives 48 - 2 - 44 = 2 bytes. A part ending at its blank line would give
        // -2, hence the clamp.
        form.insert(name, part.mid(bodyStart, qMax<qsizetype>(0, part.size() - 2 - bodyStart)));
        const QString fileName = headerParameter(disposition, QStringLiteral("filename"));
        if (!fileName.isNull()) form.insert(name + QStringLiteral("_filename"), fileName);
    }
    return form;
}

// Looks for the RTF opening anywhere in the data, not just at the start. cocoa may be null;
// otherwise it is set on every path.
bool isRTFData(const QByteArray& self, bool* cocoa)
{
    if (cocoa) *cocoa = false;
    qsizetype at = 0;
    for (;;) {
        at = self.indexOf('{', at);
        if (at < 0) return false;
        if (self.mid(at + 1, 4) == "\\rtf") break;
        ++at;
    }
    if (cocoa) *cocoa = self.indexOf("\\cocoartf", at + 5) >= 0;
    return true;
}

bool isAsciiData(const QByteArray& self)
{
    if (self.isEmpty()) return false;
    for (char ch : self) {
        // Plain char may be signed, which would make bytes from 128 up negative and slip past the
        // first test.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 128) return false;
        if (c < 32 && c != 3 && c != 8 && c != 9 && c != 10 && c != 12 && c != 13) return false;
    }
    return true;
}

QByteArray dataWithUncachedContentsOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    // The descriptor belongs to file, so it is valid only while file stays open.
    const int fd = file.handle();
    QByteArray data = file.readAll();
    // readAll hands back what it got before an error; a partial read is dropped. An empty result
    // therefore means failure or an empty file.
    if (file.error() != QFileDevice::NoError) return QByteArray();
    // What was read need not stay in the cache.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    return data;
}

QString dump(const QByteArray& self)
{
    QString text;
    for (qsizetype line = 0; line < self.size(); line += 16) {
        QString characters, bytes;
        for (qsizetype i = line; i < line + 16; ++i) {
            if (i < self.size()) {
                const unsigned char c = static_cast<unsigned char>(self[i]);
                characters += c < 32 ? QChar(u' ') : QChar(char16_t(c));
                bytes += QString::asprintf("%02x ", c);
            } else {
                // Pads a short last row to 16 characters, so that its hex column lines up with the
                // rows above.
                characters += QLatin1Char(' ');
            }
        }
        // Both arguments go in with one call, so a "%2" among the dumped characters is not taken
        // for a placeholder.
        text += QStringLiteral("%1: %2\n").arg(characters, bytes);
    }
    if (!text.isEmpty()) platform::log(text);
    return text;
}

QString dumpAsArray(const QByteArray& self)
{
    if (self.isEmpty()) return QString();
    QString text = QStringLiteral("const unsigned char data[] = {\n\t");
    for (qsizetype i = 0; i < self.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(self[i]);
        // Tested before the row break, so that 16 bytes end with the closing brace and not with a
        // comma and an empty row.
        if (i == self.size() - 1)
            text += QString::asprintf("0x%02x\n};\n ", c);
        else if ((i + 1) % 16 == 0)
            text += QString::asprintf("0x%02x,\n\t", c);
        else
            text += QString::asprintf("0x%02x, ", c);
    }
    platform::log(text);
    return text;
}

} // namespace varno
