#include "Classes/urls/URLComponents.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLStrings.h"

#include <algorithm>
#include <array>

namespace varno {

namespace {

// The standard CRC-32 (ISO 3309 polynomial, reflected), as zlib computes it.
quint32 crc32OfBytes(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// UTF-8 bytes of the character starting at i (a surrogate pair is one).
int utf8BytesAt(const QString& s, qsizetype i, int* units)
{
    const char16_t c = s.at(i).unicode();
    *units = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    return 3;
}

// A host label made a file name: no "/" or NUL, within the byte limit;
// null for "." and "..".
QString labelAsName(const QString& label)
{
    QString name = label;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QChar(0), QLatin1Char('-'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return shortenedComponent(name);
}

// The text after path in the URL: ";" parameters, "?" query, "#" fragment
// as written.
QString textAfterPath(const URLValue& url)
{
    QString rest;
    const QString parameters = url.parameterString();
    if (!parameters.isNull()) rest += QLatin1Char(';') + parameters;
    const QString query = url.query();
    if (!query.isNull()) rest += QLatin1Char('?') + query;
    const QString fragment = url.fragment();
    if (!fragment.isNull()) rest += QLatin1Char('#') + fragment;
    return rest;
}

QString textBeforePath(const URLValue& url)
{
    const QString s = url.absoluteString();
    return s.left(s.size() - url.rawPath().size() - textAfterPath(url).size());
}

} // namespace

// --- Host names ----------------------------------------------------------------

QStringList hostComponents(const QString& self)
{
    if (self.isEmpty()) return {};
    return self.split(QLatin1Char('.'));
}

QString invertedHost(const QString& self)
{
    if (self.isEmpty()) return QString();
    QStringList labels = self.toLower().split(QLatin1Char('.'));
    std::reverse(labels.begin(), labels.end());
    return labels.join(QLatin1Char('.'));
}

QString shortenedComponent(const QString& component, qsizetype extensionBytes)
{
    const QByteArray bytes = component.toUtf8();
    if (bytes.size() + extensionBytes <= 255) return component;
    const qsizetype budget = std::max<qsizetype>(0, 247 - extensionBytes);
    qsizetype used = 0, i = 0;
    while (i < component.size()) {
        int units = 1;
        const int n = utf8BytesAt(component, i, &units);
        if (used + n > budget) break;
        used += n;
        i += units;
    }
    return component.left(i) + QString::asprintf("%08x", crc32OfBytes(bytes));
}

QStringList invertedHostComponents(const QString& self, quint32 limit)
{
    if (self.isEmpty()) return {};
    QStringList labels = self.toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(labels.begin(), labels.end());
    if (limit != 0 && labels.size() > qsizetype(limit)) {
        const QString joined = labels.mid(qsizetype(limit) - 1).join(QLatin1Char('.'));
        labels = labels.mid(0, qsizetype(limit) - 1);
        labels.append(shortenedComponent(joined));
    }
    return labels;
}

QString stringByAppendingInvertedHostComponents(const QString& self, quint32 limit,
                                                const QString& toPath)
{
    if (toPath.isNull()) return QString();
    if (self.isEmpty()) return toPath;
    const QStringList labels = self.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.isEmpty()) return toPath;
    QString path = toPath;
    if (labels.size() < qsizetype(limit)) {
        for (qsizetype i = labels.size() - 1; i >= 0; --i) {
            const QString name = labelAsName(labels.at(i));
            if (!name.isNull()) path = stringByAppendingPathComponent(path, name);
        }
    } else {
        for (const QString& component : invertedHostComponents(self, limit)) {
            const QString name = labelAsName(component);
            if (!name.isNull()) path = stringByAppendingPathComponent(path, name);
        }
    }
    return path;
}

QString stringByAppendingInvertedHostComponentsToPath(const QString& self, const QString& path)
{
    return stringByAppendingInvertedHostComponents(self, kNoHostComponentLimit, path);
}

QStringList hostComponents(const URLValue& self)
{
    return hostComponents(self.host());
}

QString invertedHost(const URLValue& self)
{
    return invertedHost(self.host());
}

QStringList invertedHostComponents(const URLValue& self, quint32 limit)
{
    return invertedHostComponents(self.host(), limit);
}

// --- Paths -----------------------------------------------------------------------

QString pathExtension(const URLValue& self)
{
    const QString path = self.isFileURL() ? self.path() : self.rawPath();
    const QString extension = pathExtension(path);
    return extension.isNull() ? emptyString : extension;
}

QString lastPathComponent(const URLValue& self)
{
    const QString path = self.path();
    if (path.isNull()) return path;
    return path.isEmpty() ? emptyString : lastPathComponent(path);
}

QString fullPath(const URLValue& self)
{
    const QString path = self.isFileURL() ? self.path() : self.rawPath();
    return path.isNull() ? emptyString : path;
}

URLValue URLByAppendingPathComponent(const URLValue& self, const QString& component)
{
    if (component.isEmpty() || !self.canBeDecomposed()) return self;
    const QString escaped = stringByAddingPercentEscapesToURL(component, kStringEncodingUTF8,
                                                              QString(), QStringLiteral("/;?#[]"));
    if (escaped.isNull()) return URLValue();
    QString path = self.rawPath();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return URLValue::URLWithString(textBeforePath(self) + path + escaped + QLatin1Char('/') +
                                   textAfterPath(self));
}

URLValue URLByDeletingLastPathComponent(const URLValue& self)
{
    if (!self.canBeDecomposed()) return self;
    QString path = self.rawPath();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty()) return self;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral("./") : path.left(slash + 1);
    return URLValue::URLWithString(textBeforePath(self) + folder);
}

QString fileSystemPathPOSIXStyle(const URLValue& self)
{
    return self.path();
}

QString fileSystemPathHFSStyle(const URLValue& self)
{
    const QString path = self.path();
    return path.isNull() ? path : HFSPath(path);
}

// --- Directories -------------------------------------------------------------------

bool isBaseDirectory(const URLValue& self)
{
    if (self.isNull() || self.isFileURL()) return false;
    const QString path = self.rawPath();
    if (path.isEmpty()) return true;
    if (!path.endsWith(QLatin1Char('/')) && !pathExtension(path).isEmpty()) return false;
    return self.query().isEmpty() && self.parameterString().isEmpty();
}

QString baseDirectory(const URLValue& self)
{
    const QString p = fullPath(self);
    if (p.isEmpty()) return QStringLiteral("/");
    QString result;
    if (self.isFileURL())
        result = stringByDeletingFileComponent(p);
    else if (p.endsWith(QLatin1Char('/')))
        result = p.size() == 1 ? p : p.chopped(1);
    else if (pathExtension(p).isEmpty() && self.query().isEmpty() &&
             self.parameterString().isEmpty())
        result = p;
    else
        result = parentPath(p);
    return result.isEmpty() ? QStringLiteral("/") : result;
}

QString standardizedBaseDirectory(const URLValue& self)
{
    const QString standardized = standardizedPath(baseDirectory(self));
    return standardized.isEmpty() ? QStringLiteral("/") : standardized;
}

// --- String forms -------------------------------------------------------------------

QString pathWithParamsAndQuery(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return self.path();
    QString result = fullPath(self);
    const QString parameters = self.parameterString();
    if (!parameters.isEmpty()) result += QLatin1Char(';') + parameters;
    const QString query = self.query();
    if (!query.isEmpty()) result += QLatin1Char('?') + query;
    return result;
}

QString pathWithParamsAndQueryAndFragment(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return self.path();
    QString result = pathWithParamsAndQuery(self);
    const QString fragment = self.fragment();
    if (!fragment.isEmpty()) result += QLatin1Char('#') + fragment;
    return result;
}

QString absoluteStringWithHostAndPath(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return self.path();
    QString r = stringByTrimmingPrefixCharacter(self.resourceSpecifier(), '/');
    if (!isEqualToStringNoCase(self.scheme(), QStringLiteral("mailto"))) {
        for (qsizetype i = 0; i < r.size(); ++i) {
            const QChar c = r.at(i);
            if (c == QLatin1Char('/')) break;
            if (c == QLatin1Char('@')) {
                r = r.mid(i + 1);
                break;
            }
        }
    }
    return r;
}

QString absoluteStringOrPath(const URLValue& self)
{
    if (self.isFileURL()) return self.path();
    return self.absoluteString();
}

QString absoluteStringWithoutUserAndPassword(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return self.path();
    if (self.rawUser().isNull() && self.rawPassword().isNull()) return self.absoluteString();
    const QString host = self.rawHost();
    const QString rest = pathWithParamsAndQueryAndFragment(self);
    const QString scheme = self.scheme();
    if (!scheme.isEmpty()) return scheme + QLatin1String("://") + host + rest;
    return host + rest;
}

// --- Query parameters ------------------------------------------------------------------

std::optional<QueryParams> queryParams(const URLValue& self)
{
    return queryParams(self.query(), 0);
}

QString queryParamNamed(const URLValue& self, const QString& name)
{
    return queryParamNamed(self.query(), 0, name);
}

bool containsQueryParamNamed(const URLValue& self, const QString& name)
{
    return containsQueryParamNamed(self.query(), 0, name);
}

qint64 numberOfQueryParams(const URLValue& self)
{
    return numberOfQueryParams(self.query(), 0);
}

} // namespace varno
