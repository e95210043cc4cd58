/*
 * Holds a URL as its original text plus the offsets of its components. parse checks the characters
 * and fills the offsets in one pass from fragment to path; URLWithString keeps them only when
 * parse succeeds, so a refused string gives a null URL. Accessors cut their piece out of the text
 * on demand, raw or percent-decoded. Operations that change a URL, such as resolving against a
 * base or removing dot segments, build a new string and parse it again, because old offsets would
 * no longer fit.
 */
#include "Classes/urls/URL.h"

#include "Classes/text/Paths.h"
#include "Classes/urls/URLStrings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHashFunctions>

namespace varno {

namespace {

// ASCII ranges are spelled out because QChar's own letter and digit tests accept characters from
// other scripts, which URL syntax does not allow in these places.
inline bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

inline bool isHexDigit(char16_t c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool isSchemeCharacter(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

// Searches the half-open range from..to and answers an index into the whole text, not into the
// range, or -1. An empty range answers -1.
qsizetype indexOfIn(const QChar* u, char16_t c, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (u[i].unicode() == c) return i;
    return -1;
}

qsizetype lastIndexOfIn(const QChar* u, char16_t c, qsizetype from, qsizetype to)
{
    for (qsizetype i = to - 1; i >= from; --i)
        if (u[i].unicode() == c) return i;
    return -1;
}

// The "." and ".." segments of a path resolved (the generic rules: a ".."
// above the top is dropped).
QString removeDotSegments(const QString& path)
{
    // Segments move from the front of input to output, and ".." takes the last one back. For
    // "/a/b/../c" output grows to "/a/b", is cut to "/a", then gains "/c", giving "/a/c".
    QString input = path;
    QString output;
    output.reserve(path.size());
    while (!input.isEmpty()) {
        if (input.startsWith(QLatin1String("../"))) {
            input.remove(0, 3);
        } else if (input.startsWith(QLatin1String("./"))) {
            input.remove(0, 2);
        } else if (input.startsWith(QLatin1String("/./"))) {
            // Two of the three characters go; the remaining "/" starts the next segment.
            input.remove(0, 2);
        } else if (input == QLatin1String("/.")) {
            input = QStringLiteral("/");
        } else if (input.startsWith(QLatin1String("/../")) || input == QLatin1String("/..")) {
            // A final "/.." leaves "/" behind, so "/a/b/.." becomes "/a/" and still names a
            // folder.
            input = input.size() == 3 ? QStringLiteral("/") : input.mid(3);
            const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
            output.truncate(slash < 0 ? 0 : slash);
        } else if (input == QLatin1String(".") || input == QLatin1String("..")) {
            input.clear();
        } else {
            // With a leading slash the search starts at index 1, so the slash travels with its
            // segment. At least one character is moved each time, which lets the loop end.
            qsizetype next = input.indexOf(QLatin1Char('/'), input.startsWith(QLatin1Char('/')));
            if (next < 0) next = input.size();
            output += QStringView(input).left(next);
            input.remove(0, next);
        }
    }
    return output;
}

// Compares whole segments, so names like "a..b" or "..." do not count. standardizedURL uses this
// to leave most URLs untouched.
bool hasDotSegment(const QString& path)
{
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype slash = path.indexOf(QLatin1Char('/'), start);
        if (slash < 0) slash = path.size();
        const QStringView segment = QStringView(path).mid(start, slash - start);
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return true;
        start = slash + 1;
    }
    return false;
}

// Null stays null, so an absent component can still be told from an empty one after decoding.
QString decoded(const QString& raw)
{
    if (raw.isNull()) return raw;
    if (!raw.contains(QLatin1Char('%'))) return raw;
    return stringByReplacingPercentEscapesOfURL(raw, kStringEncodingUTF8);
}

// A relative path is taken from the current folder, as it stands.
QString absoluteFilePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/'))) return path;
    QString folder = QDir::currentPath();
    // The root folder already ends in a slash and must not get a second one.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + path;
}

} // namespace

// --- Parsing -----------------------------------------------------------------

bool URLValue::parse(const QString& s, Parts& p, int& port)
{
    const QChar* u = s.constData();
    const qsizetype n = s.size();
    if (n == 0) return false;

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i].unicode();
        // An escape needs two hex digits after the "%": "%4" at the end and "%zz" both refuse the
        // whole string.
        if (c == '%') {
            if (i + 2 >= n || !isHexDigit(u[i + 1].unicode()) || !isHexDigit(u[i + 2].unicode()))
                return false;
            i += 2;
        } else if (!isLegalURLCharacter(c)) {
            return false;
        }
    }

    qsizetype end = n;
    // The fragment is split off first, so that "/", "?", ":" or "@" inside it are not taken for
    // delimiters later on.
    const qsizetype hash = indexOfIn(u, '#', 0, n);
    if (hash >= 0) {
        p.fragment = {hash + 1, n};
        end = hash;
    }

    qsizetype pos = 0;
    if (end > 0 && isAsciiLetter(u[0].unicode())) {
        qsizetype k = 1;
        // The scan stops at the first character a scheme cannot hold, so "a/b:c" has no scheme and
        // stays a relative path.
        while (k < end && isSchemeCharacter(u[k].unicode()))
            ++k;
        if (k < end && u[k].unicode() == ':') {
            p.scheme = {0, k};
            pos = k + 1;
        }
    }
    p.resourceStart = pos;
    // After a scheme, text not starting with "/" is opaque, as in "mailto:x": just the scheme, the
    // fragment and the resource start are recorded. A scheme with nothing after its colon still
    // counts as decomposable.
    p.decomposable = !p.scheme.isPresent() || pos >= end || u[pos].unicode() == '/';
    if (!p.decomposable) return true;

    if (pos + 1 < end && u[pos].unicode() == '/' && u[pos + 1].unicode() == '/') {
        const qsizetype a = pos + 2;
        qsizetype b = a;
        while (b < end && u[b].unicode() != '/' && u[b].unicode() != '?')
            ++b;
        p.authority = {a, b};

        qsizetype hostStart = a;
        // The last "@" ends the user part while the first ":" in it starts the password: "u:p:q@h"
        // gives user "u", password "p:q" and host "h".
        const qsizetype at = lastIndexOfIn(u, '@', a, b);
        if (at >= 0) {
            const qsizetype colon = indexOfIn(u, ':', a, at);
            if (colon >= 0) {
                p.user = {a, colon};
                p.password = {colon + 1, at};
            } else {
                p.user = {a, at};
            }
            if (indexOfIn(u, '[', a, at) >= 0 || indexOfIn(u, ']', a, at) >= 0) return false;
            hostStart = at + 1;
        }
        qsizetype hostEnd = b;
        // Colons inside a bracketed host belong to the address, so in "[::1]:80" the port is
        // looked for after the "]". Anything but a colon there is refused.
        if (hostStart < b && u[hostStart].unicode() == '[') {
            const qsizetype close = indexOfIn(u, ']', hostStart, b);
            if (close < 0) return false;
            hostEnd = close + 1;
            if (hostEnd < b) {
                if (u[hostEnd].unicode() != ':') return false;
                p.port = {hostEnd + 1, b};
            }
        } else {
            // The first colon ends the host. In "h:80:90" the port text is "80:90", which the
            // digit check below refuses.
            const qsizetype colon = indexOfIn(u, ':', hostStart, b);
            if (colon >= 0) {
                hostEnd = colon;
                p.port = {colon + 1, b};
            }
            if (indexOfIn(u, '[', hostStart, hostEnd) >= 0 ||
                indexOfIn(u, ']', hostStart, hostEnd) >= 0)
                return false;
        }
        p.host = {hostStart, hostEnd};
        if (p.port.isPresent()) {
            qint64 value = 0;
            for (qsizetype i = p.port.start; i < p.port.end; ++i) {
                const char16_t c = u[i].unicode();
                if (!isAsciiDigit(c)) return false;
                value = value * 10 + (c - '0');
                // Testing after each digit keeps value small however long the text is, so it
                // cannot overflow. Leading zeros are allowed.
                if (value > 65535) return false;
            }
            if (p.port.start == p.port.end) p.port = Span();
            port = int(value);
        }
        pos = b;
    }

    qsizetype pathEnd = end;
    // The query is cut off before ";" is searched, so a semicolon in the query stays there.
    // "/a;p?q" gives path "/a", parameters "p" and query "q".
    const qsizetype question = indexOfIn(u, '?', pos, end);
    if (question >= 0) {
        p.query = {question + 1, end};
        pathEnd = question;
    }
    const qsizetype semicolon = indexOfIn(u, ';', pos, pathEnd);
    if (semicolon >= 0) {
        p.parameters = {semicolon + 1, pathEnd};
        pathEnd = semicolon;
    }
    p.path = {pos, pathEnd};
    return true;
}

URLValue URLValue::URLWithString(const QString& string)
{
    URLValue url;
    Parts parts;
    int port = 0;
    if (string.isEmpty() || !parse(string, parts, port)) return url;
    url.m_string = string;
    url.m_parts = parts;
    url.m_port = port;
    return url;
}

// Resolves string against base. An absent part is null and a present but empty one is not, and the
// choices below rest on that difference. An empty string answers the base without its fragment.
URLValue URLValue::URLWithString(const QString& string, const URLValue& base)
{
    if (string.isNull()) return URLValue();
    if (base.isNull()) return URLWithString(string);

    URLValue ref;
    if (!string.isEmpty()) {
        ref = URLWithString(string);
        if (ref.isNull()) return ref;
        // A reference with its own scheme is already absolute and ignores the base, even when both
        // schemes are the same.
        if (ref.m_parts.scheme.isPresent()) return ref;
    }
    const QString fragment = ref.isNull() ? QString() : ref.fragment();

    // An opaque base has no path to merge with, so it accepts just a new fragment: "mailto:x#a"
    // with "#b" gives "mailto:x#b".
    if (!base.m_parts.decomposable) {
        if (!string.startsWith(QLatin1Char('#'))) return URLValue();
        const QString& b = base.m_string;
        const qsizetype hash = b.indexOf(QLatin1Char('#'));
        return URLWithString((hash < 0 ? b : b.left(hash)) + string);
    }

    QString authority;
    bool hasAuthority = false;
    QString path, parameters, query;
    bool hasParameters = false, hasQuery = false;

    // A reference like "//host/x" takes nothing but the scheme from the base.
    if (!ref.isNull() && ref.m_parts.authority.isPresent()) {
        hasAuthority = true;
        authority = ref.text(ref.m_parts.authority);
        path = removeDotSegments(ref.rawPath());
        parameters = ref.parameterString();
        hasParameters = !parameters.isNull();
        query = ref.query();
        hasQuery = !query.isNull();
    } else {
        hasAuthority = base.m_parts.authority.isPresent();
        authority = base.text(base.m_parts.authority);
        const QString refPath = ref.isNull() ? QString() : ref.rawPath();
        const QString refParameters = ref.isNull() ? QString() : ref.parameterString();
        const QString refQuery = ref.isNull() ? QString() : ref.query();
        if (refPath.startsWith(QLatin1Char('/'))) {
            path = removeDotSegments(refPath);
            parameters = refParameters;
            query = refQuery;
        } else if (refPath.isEmpty()) {
            // With no path of its own the reference stays on the base's document: "?y" keeps its
            // path and parameters, while ";p" replaces the parameters and drops the base's query.
            path = base.rawPath();
            if (!refParameters.isEmpty()) {
                parameters = refParameters;
                query = refQuery;
            } else {
                parameters = base.parameterString();
                // A bare "?" is an empty query of its own.
                query = !refQuery.isNull() ? refQuery : base.query();
            }
        } else {
            const QString basePath = base.rawPath();
            QString merged;
            if (hasAuthority && basePath.isEmpty()) {
                merged = QLatin1Char('/') + refPath;
            } else {
                // Everything after the base's last slash is replaced: "/a/b" with "c" gives
                // "/a/c". If there is no slash, the index -1 makes the left part empty and the
                // reference stands alone.
                const qsizetype slash = basePath.lastIndexOf(QLatin1Char('/'));
                merged = basePath.left(slash + 1) + refPath;
            }
            path = removeDotSegments(merged);
            parameters = refParameters;
            query = refQuery;
        }
        hasParameters = !parameters.isNull();
        hasQuery = !query.isNull();
    }

    QString result;
    // A base without a scheme is allowed, and the result is then relative too.
    const QString scheme = base.scheme();
    if (!scheme.isNull()) result += scheme + QLatin1Char(':');
    if (hasAuthority) result += QLatin1String("//") + authority;
    result += path;
    if (hasParameters) result += QLatin1Char(';') + parameters;
    if (hasQuery) result += QLatin1Char('?') + query;
    if (!fragment.isNull()) result += QLatin1Char('#') + fragment;
    return URLWithString(result);
}

URLValue URLValue::fileURLWithPath(const QString& path)
{
    if (path.isEmpty()) return URLValue();
    const QString absolute = absoluteFilePath(path);
    bool isDirectory = absolute.endsWith(QLatin1Char('/'));
    // The disk is asked only when the path has no trailing slash. A path that does not exist
    // counts as a file.
    if (!isDirectory) isDirectory = QFileInfo(absolute).isDir();
    return fileURLWithPath(path, isDirectory);
}

URLValue URLValue::fileURLWithPath(const QString& path, bool isDirectory)
{
    if (path.isEmpty()) return URLValue();
    QString absolute = absoluteFilePath(path);
    if (isDirectory && !absolute.endsWith(QLatin1Char('/'))) absolute += QLatin1Char('/');
    // parse would end the path at a raw ";", "?" or "#", so a file name holding one of them has to
    // be escaped beforehand.
    const QString escaped = stringByAddingPercentEscapesToURL(absolute, kStringEncodingUTF8,
                                                              QString(), QStringLiteral(";?#[]"));
    if (escaped.isNull()) return URLValue();
    return URLWithString(QLatin1String("file://") + escaped);
}

URLValue URLValue::fromQUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty()) return URLValue();
    // The fully encoded form is used because parse refuses characters that should have been
    // percent-escaped. The result is null if parse still rejects the text.
    return URLWithString(url.toString(QUrl::FullyEncoded));
}

// --- Components ----------------------------------------------------------------

QString URLValue::text(Span span) const
{
    // Absent and empty components take separate returns; URLWithString with a base relies on this
    // to keep a bare "?".
    if (!span.isPresent()) return QString();
    if (span.end == span.start) return emptyString;
    return m_string.mid(span.start, span.end - span.start);
}

QString URLValue::scheme() const
{
    return text(m_parts.scheme);
}

QString URLValue::resourceSpecifier() const
{
    if (isNull()) return QString();
    if (!m_parts.scheme.isPresent()) return m_string;
    // Runs to the end of the text, fragment included: "mailto:x#f" answers "x#f".
    return text({m_parts.resourceStart, m_string.size()});
}

QString URLValue::user() const
{
    return decoded(text(m_parts.user));
}

QString URLValue::password() const
{
    return decoded(text(m_parts.password));
}

QString URLValue::host() const
{
    QString raw = text(m_parts.host);
    // "[::1]" answers "::1" here, while rawHost keeps the brackets that a URL string needs.
    if (raw.startsWith(QLatin1Char('[')) && raw.endsWith(QLatin1Char(']')))
        raw = raw.mid(1, raw.size() - 2);
    return decoded(raw);
}

QString URLValue::rawUser() const
{
    return text(m_parts.user);
}

QString URLValue::rawPassword() const
{
    return text(m_parts.password);
}

QString URLValue::rawHost() const
{
    return text(m_parts.host);
}

QString URLValue::path() const
{
    if (!canBeDecomposed()) return QString();
    QString raw = text(m_parts.path);
    // The slash is dropped before decoding, so an escaped "%2F" at the end survives as a slash. A
    // lone "/" is kept. Use rawPath where the trailing slash matters, as the resolution code does.
    if (raw.size() > 1 && raw.endsWith(QLatin1Char('/'))) raw.chop(1);
    return decoded(raw);
}

QString URLValue::rawPath() const
{
    if (!canBeDecomposed()) return QString();
    return text(m_parts.path);
}

QString URLValue::parameterString() const
{
    return text(m_parts.parameters);
}

QString URLValue::query() const
{
    return text(m_parts.query);
}

QString URLValue::fragment() const
{
    return text(m_parts.fragment);
}

bool URLValue::isFileURL() const
{
    // A scheme starts at offset 0 when there is one, so the text left of its end is the scheme
    // itself.
    return m_parts.scheme.isPresent() &&
           QStringView(m_string)
                   .left(m_parts.scheme.end)
                   .compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

URLValue URLValue::standardizedURL() const
{
    if (!canBeDecomposed()) return *this;
    const QString raw = rawPath();
    if (!hasDotSegment(raw)) return *this;
    // Just the path is replaced; the text on both sides, including parameters, query and fragment,
    // is carried over unchanged.
    const QString result =
        m_string.left(m_parts.path.start) + removeDotSegments(raw) + m_string.mid(m_parts.path.end);
    const URLValue url = URLWithString(result);
    return url.isNull() ? *this : url;
}

URLValue URLValue::withoutUserInfo() const
{
    if (!m_parts.user.isPresent()) return *this;
    return URLWithString(m_string.left(m_parts.authority.start) + m_string.mid(m_parts.host.start));
}

QUrl URLValue::toQUrl() const
{
    if (isNull()) return QUrl();
    return QUrl(m_string, QUrl::TolerantMode);
}

// Works on the text, so two spellings of one address, such as "/a/../b" and "/b", are hashed as
// different strings unless standardizedURL is applied first.
size_t qHash(const URLValue& url, size_t seed)
{
    return qHash(url.absoluteString(), seed);
}

} // namespace varno
