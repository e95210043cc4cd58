// Building URLs from typed, pasted and linked text, resolving links against
// their page, composing URLs, and the normal form of URL strings.

#include "Classes/urls/URL.h"

#include "Classes/text/CharacterTables.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringConstruction.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/LinkFilter.h"
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLCredentials.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"

#include <QtCore/QFileInfo>

namespace varno {

namespace {

const QLatin1String kQuote("\"");
const QLatin1String kEscapedQuote("%22");

// Both schemes are matched without regard to case. URLWithStringOrPath retries such strings with
// escapes on its own, and URLWithNormalizedStringURL relies on that to skip its second attempt.
bool beginsMailOrMessage(const QString& s)
{
    return hasPrefixNoCase(s, QStringLiteral("mailto:")) ||
           hasPrefixNoCase(s, QStringLiteral("message:"));
}

// Escaped quotes are put back before escaping, so that a quote escaped by
// the page and one left bare come out alike.
QString escapedForRetry(const QString& s, StringEncoding encoding)
{
    QString text = s;
    // The replacement runs only when a bare quote is present. A text with both forms, such as
    // a"b%22c, becomes a"b"c before escaping, while one with %22 alone goes on unchanged.
    if (text.contains(kQuote)) text.replace(kEscapedQuote, kQuote);
    return stringByAddingPercentEscapesToURL(text, encoding);
}

// The text is tried as written first and escaped only after that fails, so a URL that already
// parses is never altered by the escaping. Null means that the escaping or the second parse failed
// too.
URLValue parseWithRetry(const QString& text, StringEncoding encoding)
{
    URLValue url = URLValue::URLWithString(text);
    if (!url.isNull()) return url;
    const QString escaped = escapedForRetry(text, encoding);
    if (escaped.isNull()) return URLValue();
    return URLValue::URLWithString(escaped);
}

// The same two attempts as parseWithRetry, but each one resolves the link against base, so a
// relative reference gets its second chance as well.
URLValue resolveWithRetry(const QString& link, const URLValue& base, StringEncoding encoding)
{
    URLValue url = URLValue::URLWithString(link, base);
    if (!url.isNull()) return url;
    const QString escaped = escapedForRetry(link, encoding);
    if (escaped.isNull()) return URLValue();
    return URLValue::URLWithString(escaped, base);
}

// The "." and ".." segments resolved, as long as the path still shows some.
URLValue removingDotSegments(URLValue url)
{
    while (!url.isNull()) {
        const QString path = url.path();
        if (path.size() < 2) break;
        // "/." also matches names such as "/.hidden", which hold no dot segment. For those the
        // loop ends below, once standardizing leaves the URL unchanged.
        if (!path.contains(QLatin1String("./")) && !path.contains(QLatin1String("/."))) break;
        const URLValue next = url.standardizedURL();
        // Comparing with the previous URL guarantees an end when standardizing has no more effect.
        // If it yields null, the last good URL is returned.
        if (next.isNull() || next == url) break;
        url = next;
    }
    return url;
}

// A link standing alone, tidied: its "." and ".." segments removed as
// resolution removes them (a trailing ".." takes its segment along), then
// runs of "/" collapsed.
URLValue tidiedLink(const URLValue& url)
{
    const URLValue resolved = url.standardizedURL();
    const QString text = resolved.absoluteString();
    const QString tidied = standardizedStringURL(text);
    // Text that comes back unchanged is not parsed again. If the collapsed text no longer parses,
    // the resolved URL is used instead, so the tidying alone does not lose the link.
    const URLValue result = isSameString(tidied, text) ? resolved : URLValue::URLWithString(tidied);
    return removingDotSegments(result.isNull() ? resolved : result);
}

bool sameHost(const URLValue& a, const URLValue& b)
{
    const QString ha = a.host();
    const QString hb = b.host();
    // Two missing hosts do not count as the same host, so URLs without a host never match each
    // other here.
    return !ha.isNull() && !hb.isNull() && isEqualToStringNoCase(ha, hb);
}

// The page's credentials go to the store, never into the link's text; the
// link's own "user:password@", if it wrote one, stays.
void keepCredentialsOfPage(const URLValue& page, const URLValue& url, bool sameSchemeNeeded)
{
    const QString user = page.user();
    const QString password = page.password();
    // An empty password is still stored, but a missing one is not. After this the host, the port
    // and, on request, the scheme must agree before anything reaches the store.
    if (user.isEmpty() || password.isNull()) return;
    if (!sameHost(page, url)) return;
    // For a "//host/..." link the caller passes false, since such a link was just given the page's
    // own scheme.
    if (sameSchemeNeeded && !isEqualToStringNoCase(page.scheme(), url.scheme())) return;
    if (effectivePortOfURL(page) != effectivePortOfURL(url)) return;
    storeURLCredential(url, user, password);
}

// The link with the repairs of common mistakes in hand-written pages; null
// when nothing is left of it.
QString repairedLink(const QString& link)
{
    // The link must not be empty, because its first character is read at once; URLRelativeTo
    // checks this before calling. That character, lower-cased, picks the one group of repairs that
    // can apply.
    QString l = link;
    switch (QChar(l.at(0)).toLower().unicode()) {
    case ':':
        if (hasPrefixNoCase(l, QStringLiteral(":http://"))) l = l.mid(1);
        break;
    case 'e':
        if (hasPrefixNoCase(l, QStringLiteral("emailto:"))) l = l.mid(1);
        break;
    case 'f':
        if (hasPrefixNoCase(l, QStringLiteral("feed:"))) {
            if (hasPrefixNoCase(l, QStringLiteral("feed:http:")))
                l = l.mid(5);
            else if (l.size() > 5 && l.at(5) != QLatin1Char('/'))
                l = QLatin1String("http://") + l.mid(5);
        }
        break;
    case 'h':
        if (l.contains(QLatin1String("http:"), Qt::CaseInsensitive)) {
            if (hasPrefixNoCase(l, QStringLiteral("hhttp:")))
                l = l.mid(1);
            else if (hasPrefixNoCase(l, QStringLiteral("http://http://")))
                l = l.mid(7);
            else if (hasPrefixNoCase(l, QStringLiteral("http:// http://")))
                l = l.mid(8);
        }
        break;
    case 'm':
        if (hasPrefixNoCase(l, QStringLiteral("mailto:"))) {
            if (hasPrefixNoCase(l, QStringLiteral("mailto://"))) {
                if (l.size() <= 9) return QString();
                l = QLatin1String("mailto:") + l.mid(9);
            } else if (hasPrefixNoCase(l, QStringLiteral("mailto:http://"))) {
                // A web address behind "mailto:" is taken as the real target. Without the prefix
                // it is no longer a pass-through link, so URLRelativeTo goes on to handle it as an
                // absolute URL.
                l = l.mid(7);
            }
        }
        break;
    case 't':
        if (hasPrefixNoCase(l, QStringLiteral("ttp://"))) l = QLatin1Char('h') + l;
        break;
    default:
        break;
    }
    return l;
}

bool isPassThroughLink(const QString& l)
{
    for (const char* prefix : {"aim:", "icq:", "irc:", "mailto:", "message:", "ymsgr:"})
        if (hasPrefixNoCase(l, QString::fromLatin1(prefix))) return true;
    return false;
}

// QChar::isLetter would also accept letters outside ASCII, which cannot be part of a scheme, so
// the ranges are spelled out.
inline bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A link against a page on disk: a path next to the page's file. Its
// fragment stays the URL's fragment and its escapes are decoded, since a
// local page links "a%20b.html#top" to the file "a b.html".
URLValue resolveAgainstFile(const URLValue& page, const QString& link)
{
    // The fragment is split off before the escapes are decoded. In "a%23b.html#top" the cut is at
    // the real "#", and the escaped one can still become part of the file name.
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    const QString fragment = hash < 0 ? QString() : link.mid(hash + 1);
    QString path = hash < 0 ? link : link.left(hash);
    const QString decoded = stringByReplacingPercentEscapesOfURL(path, kStringEncodingUTF8);
    // If the decoding fails, the path is used as it was written.
    if (!decoded.isNull()) path = decoded;

    const QString pagePath = page.path();
    // Nothing before the "#" means a place in the page itself, so "#top" leads back to the page's
    // own file.
    if (path.isEmpty()) {
        path = pagePath;
    } else if (path.startsWith(QLatin1Char('~'))) {
        path = stringByExpandingTildeInPath(path);
    } else if (!path.startsWith(QLatin1Char('/'))) {
        // A folder URL ("file:///dir/") is its own directory.
        const QString folder = page.rawPath().endsWith(QLatin1Char('/'))
                                   ? pagePath
                                   : stringByDeletingFileComponent(pagePath);
        path = stringByAppendingPathComponent(folder, path);
    }
    const URLValue url = URLValue::fileURLWithPath(standardizedPath(path));
    if (url.isNull() || fragment.isNull()) return url;
    const URLValue anchored =
        URLWithAnchor(url, stringByAddingPercentEscapesToURL(fragment, kStringEncodingUTF8));
    // A fragment that cannot be attached is given up rather than the whole link; the plain file
    // URL is returned then.
    return anchored.isNull() ? url : anchored;
}

QString standardizedPathOfFileURL(const URLValue& url)
{
    return standardizedPath(url.path());
}

} // namespace

// --- Building URLs -----------------------------------------------------------

URLValue URLWithStringOrPath(const QString& string)
{
    if (string.isEmpty()) return URLValue();
    const QChar first = string.at(0);
    // Text that starts with "." could only be a relative path, and there is no folder here to
    // resolve it against.
    if (first == QLatin1Char('.')) return URLValue();
    if (first == QLatin1Char('/') || first == QLatin1Char('~'))
        return URLValue::fileURLWithPath(string);

    const URLValue url = URLValue::URLWithString(string);
    if (!url.scheme().isEmpty()) return url;
    if (url.isNull() && beginsMailOrMessage(string)) {
        // An address or subject with characters that a URL may not hold makes the first parse
        // fail. The escaped text gets one more try, always in UTF-8, whatever encoding the caller
        // of URLWithNormalizedStringURL passed.
        const QString escaped = escapedForRetry(string, kStringEncodingUTF8);
        const URLValue mail = URLValue::URLWithString(escaped);
        if (!mail.scheme().isEmpty()) return mail;
    }
    // Text with "://" that gave no scheme is refused, so that no second scheme is put in front of
    // it below.
    if (string.contains(QLatin1String("://"))) return URLValue();

    QString candidate;
    if (isMailStringURL(string)) {
        candidate = QLatin1String("mailto:") + string;
    } else {
        if (string.size() < 3 || string.count(QLatin1Char('.')) < 2) return URLValue();
        if (string.startsWith(QLatin1String("ftp")))
            candidate = QLatin1String("ftp://") + string;
        else if (string.startsWith(QLatin1String("www")))
            candidate = QLatin1String("http://") + string;
        else
            return URLValue();
    }
    const URLValue result = URLWithFormat(candidate);
    return result.scheme().isEmpty() ? URLValue() : result;
}

URLValue URLWithNormalizedStringURL(const QString& string, StringEncoding encoding)
{
    if (string.isEmpty()) return URLValue();
    const URLValue url = URLWithStringOrPath(string);
    if (!url.isNull()) return url;
    // These were already retried with escapes inside URLWithStringOrPath, so a further round would
    // bring nothing new.
    if (beginsMailOrMessage(string)) return URLValue();
    const QString escaped = escapedForRetry(string, encoding);
    if (escaped.isEmpty()) return URLValue();
    return URLWithStringOrPath(escaped);
}

URLValue URLWithUserTypedString(const QString& string)
{
    if (string.isNull()) return URLValue();
    // Text made of blanks alone is empty after trimming and so ends as a null URL in
    // URLWithNormalizedStringURL.
    return URLWithNormalizedStringURL(stringByTrimmingWhiteSpaces(string));
}

// Without a base the link is treated like typed text. In that case trimAnchor and standardize have
// no effect; only encoding is passed on.
URLValue URL(const URLValue& base, const QString& link, bool trimAnchor, StringEncoding encoding,
             bool standardize)
{
    if (link.isEmpty()) return URLValue();
    if (!base.isNull()) return URLRelativeTo(base, link, trimAnchor, encoding, standardize);
    return URLWithNormalizedStringURL(link, encoding);
}

URLValue URLStandardize(const URLValue& base, const QString& link, bool standardize)
{
    return URL(base, link, true, kStringEncodingUTF8, standardize);
}

// --- Resolving -----------------------------------------------------------------

URLValue URLRelativeTo(const URLValue& self, const QString& link, bool trimAnchor,
                       StringEncoding encoding, bool standardize)
{
    if (self.isNull() || link.isNull()) return URLValue();
    QString l = link;
    // On a file page the anchor stays in spite of trimAnchor, and resolveAgainstFile carries it
    // over to the result. Cutting it before trimming blanks also removes a space in front of the
    // "#": "a.html #top" ends as "a.html".
    if (trimAnchor && !self.isFileURL()) l = stringURLWithoutAnchor(l);
    l = stringByTrimmingWhiteSpaces(l);
    if (l.isEmpty()) return URLValue();

    l = repairedLink(l);
    if (l.isEmpty()) return URLValue();
    // These links are parsed as they stand, without the page, the escaping retry or the tidying.
    // They return before filterLink, so that filter never sees them.
    if (isPassThroughLink(l)) return URLValue::URLWithString(l);
    if (filterLink(l)) return URLValue();

    if (l.startsWith(QLatin1String("//"))) {
        const QString scheme = self.scheme();
        const QString text = scheme.isEmpty() ? l : scheme + QLatin1Char(':') + l;
        URLValue url = parseWithRetry(text, encoding);
        if (url.isNull()) return url;
        keepCredentialsOfPage(self, url, false);
        return standardize ? tidiedLink(url) : url;
    }

    const qsizetype marker = l.indexOf(QLatin1String("://"));
    if (marker == 0) return URLValue();
    bool absolute = marker > 0;
    for (qsizetype i = 0; absolute && i < marker; ++i)
        absolute = isAsciiLetter(l.at(i)) || l.at(i) == QLatin1Char(':');
    if (absolute) {
        URLValue url = parseWithRetry(l, encoding);
        if (url.isNull()) return url;
        keepCredentialsOfPage(self, url, true);
        return standardize ? tidiedLink(url) : url;
    }

    // Absolute and "//" links have returned by now, so only references to the page's own disk are
    // left. The standardize flag does not matter here, because resolveAgainstFile always
    // standardizes the path.
    if (self.isFileURL()) return resolveAgainstFile(self, l);

    // "a+b://x" has a scheme by the generic rules, but pages mean a path.
    QString reference = l;
    if (marker > 0 && !l.startsWith(QLatin1Char('/'))) reference = QLatin1String("./") + l;
    URLValue url = resolveWithRetry(reference, self, encoding);
    if (url.isNull()) return url;
    // The page's own "user:password@" came along with its host.
    if (!self.rawUser().isNull() && url.rawUser() == self.rawUser() &&
        url.rawPassword() == self.rawPassword()) {
        // Both raw parts equal those of the page, so they are taken as inherited. They are offered
        // to the store and then cut from the URL, which keeps the page's password out of link
        // texts and of anything built from them.
        keepCredentialsOfPage(self, url, true);
        url = url.withoutUserInfo();
        if (url.isNull()) return url;
    }
    if (!standardize) return url;
    const URLValue tidied = url.isFileURL()
                                ? URLValue::fileURLWithPath(standardizedPathOfFileURL(url))
                                : URLValue::URLWithString(standardizedStringURL(url));
    // A null URL from the rebuilding above passes through unchanged, so callers must expect null
    // even when the link itself did resolve.
    return removingDotSegments(tidied);
}

URLValue URLRelativeToStandardize(const URLValue& self, const QString& link, bool standardize)
{
    return URLRelativeTo(self, link, true, kStringEncodingUTF8, standardize);
}

QStringList absoluteStringsUsingBaseURL(const QStringList& self, const URLValue& base)
{
    QStringList result;
    result.reserve(self.size());
    for (const QString& link : self) {
        const URLValue url = URLRelativeTo(base, link);
        // Links that cannot be resolved are left out. The result can be shorter than the input, so
        // positions in the two lists need not match; order and duplicates are kept.
        if (!url.isNull()) result.append(url.absoluteString());
    }
    return result;
}

// --- Composing -------------------------------------------------------------------

URLValue URLWithAnchor(const URLValue& self, const QString& fragment)
{
    if (self.isNull() || fragment.isEmpty()) return self;
    const QString s = self.absoluteString();
    const qsizetype hash = s.indexOf(QLatin1Char('#'));
    return URLValue::URLWithString((hash < 0 ? s : s.left(hash)) + QLatin1Char('#') + fragment);
}

URLValue URLWithoutAnchor(const URLValue& self)
{
    const QString s = self.absoluteString();
    if (s.isEmpty()) return self;
    const qsizetype hash = s.indexOf(QLatin1Char('#'));
    if (hash < 0) return self;
    return URLValue::URLWithString(s.left(hash));
}

URLValue URLWithScheme(const URLValue& self, const QString& scheme)
{
    if (self.isNull() || self.isFileURL() || scheme.isEmpty()) return self;
    return URLValue::URLWithString(scheme + QLatin1Char(':') + self.resourceSpecifier());
}

URLValue URLForUser(const URLValue& self, const QString& user, const QString& password)
{
    if (self.isNull() || user.isEmpty() || password.isEmpty()) return self;
    // Escaped so that user() and password() give them back as they are.
    const QString reserved = QStringLiteral("@#:/?;[]");
    const QString u =
        stringByAddingPercentEscapesToURL(user, kStringEncodingUTF8, QString(), reserved);
    const QString p =
        stringByAddingPercentEscapesToURL(password, kStringEncodingUTF8, QString(), reserved);
    if (u.isNull() || p.isNull()) return URLValue();
    // The text is put together from its parts instead of being edited, so a user and password
    // already in the URL are replaced and do not appear twice. A port of 0 stands for none given.
    QString text = self.scheme() + QLatin1String("://") + u + QLatin1Char(':') + p +
                   QLatin1Char('@') + self.rawHost();
    if (self.port() != 0) text += QLatin1Char(':') + QString::number(self.port());
    text += pathWithParamsAndQueryAndFragment(self);
    return URLValue::URLWithString(text);
}

namespace {

URLValue feedAsHTTP(const URLValue& self)
{
    const QString r = self.resourceSpecifier();
    if (r.isNull()) return self;
    if (hasPrefixNoCase(r, QStringLiteral("http:"))) return URLValue::URLWithString(r);
    return URLValue::URLWithString(QLatin1String("http:") + r);
}

} // namespace

URLValue WebKitURL(const URLValue& self)
{
    if (self.isNull() || self.isFileURL()) return self;
    if (isEqualToStringNoCase(self.host(), QStringLiteral("localhost"))) {
        QString text = self.scheme() + QLatin1String("://");
        // The raw forms are copied so that escapes survive. A decoded "@" in the user name would
        // break the rebuilt URL.
        const QString user = self.rawUser();
        const QString password = self.rawPassword();
        if (!user.isEmpty() && !password.isEmpty())
            text += user + QLatin1Char(':') + password + QLatin1Char('@');
        text += QLatin1String("127.0.0.1");
        if (self.port() != 0) text += QLatin1Char(':') + QString::number(self.port());
        text += pathWithParamsAndQueryAndFragment(self);
        return URLValue::URLWithString(text);
    }
    if (isEqualToStringNoCase(self.scheme(), QStringLiteral("feed"))) return feedAsHTTP(self);
    return self;
}

URLValue baseURLForWebKit(const URLValue& self)
{
    if (self.isNull()) return self;
    if (self.isFileURL()) {
        const QString path = self.path();
        // A file URL serves as a base only while its file or folder exists on disk, so the answer
        // for the same URL can change between calls.
        return !path.isEmpty() && QFileInfo::exists(path) ? self : URLValue();
    }
    const QString scheme = self.scheme();
    if (scheme.isEmpty()) return URLValue();
    if (isEqualToStringNoCase(scheme, QStringLiteral("feed"))) return feedAsHTTP(self);
    if (isEqualToStringNoCase(scheme, QStringLiteral("http")) ||
        isEqualToStringNoCase(scheme, QStringLiteral("https")))
        return self;
    return URLValue();
}

URLValue baseURLForWebKitUsingAnchor(const URLValue& self, const QString& fragment)
{
    const URLValue base = baseURLForWebKit(self);
    if (base.isNull()) return base;
    return URLWithAnchor(base, fragment);
}

bool isHostEqualTo(const URLValue& self, const URLValue& other)
{
    if (self.isNull() || other.isNull()) return false;
    // Files have no host to compare. Any two file URLs count as having the same one, and a file
    // URL never matches a web URL.
    if (self.isFileURL()) return other.isFileURL();
    if (other.isFileURL()) return false;
    return sameHost(self, other);
}

QString WebKitStringURL(const QString& self)
{
    if (hasPrefixNoCase(self, QStringLiteral("feed:"))) return QLatin1String("http:") + self.mid(5);
    return self;
}

// --- Host names ------------------------------------------------------------------

QString encodeHostName(const QString& self)
{
    if (self.isEmpty() || isAsciiString(self)) return self;
    const QByteArray ace = QUrl::toAce(self);
    // A name that QUrl cannot convert is returned unchanged, so the result is not certain to be
    // ASCII. For "bücher.de" it is "xn--bcher-kva.de".
    return ace.isEmpty() ? self : QString::fromLatin1(ace);
}

QString decodeHostName(const QString& self)
{
    if (self.isEmpty() || !isAsciiString(self)) return self;
    // The encoded prefix counts only at the start of a label, that is, at the beginning or after a
    // dot. Names without such a label are returned without a conversion.
    if (!self.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive) &&
        !self.contains(QLatin1String(".xn--"), Qt::CaseInsensitive))
        return self;
    // Every top-level domain, not only those Qt shows in Unicode by default.
    const QString host = QUrl::fromAce(self.toLatin1(), QUrl::IgnoreIDNWhitelist);
    return host.isEmpty() ? self : host;
}

// --- Normal form -------------------------------------------------------------------

QString standardizedStringURL(const QString& self)
{
    if (self.isEmpty()) return self;
    const qsizetype n = self.size();
    const QChar* in = self.constData();
    // Characters are only copied or dropped, so a buffer as long as the input is always enough.
    QString out(n, Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype length = 0;
    bool separatorSeen = false;
    // "file:///" keeps its empty host.
    const bool fileURL = hasPrefixNoCase(self, QStringLiteral("file:///"));

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = in[i];
        if (!separatorSeen) {
            if (c == QLatin1Char('/') && length > 0 && o[length - 1] == QLatin1Char('/') &&
                (length == 1 || o[length - 2] != QLatin1Char(':')) && !(fileURL && i == 7)) {
                continue;
            }
            if (c == QLatin1Char('?') || c == QLatin1Char(';')) separatorSeen = true;
        }
        o[length++] = c;
    }

    if (!separatorSeen) {
        // Trailing dot segments are stripped until none is left: "/a/./.." turns into "/a/." and
        // then "/a". A ".." is just cut off without its parent, and dot segments further inside
        // the path stay.
        for (;;) {
            if (length == 1 && o[0] == QLatin1Char('.')) {
                length = 0;
            } else if (length >= 2 && o[length - 2] == QLatin1Char('/') &&
                       o[length - 1] == QLatin1Char('.')) {
                length -= 2;
            } else if (length >= 3 && o[length - 3] == QLatin1Char('/') &&
                       o[length - 2] == QLatin1Char('.') && o[length - 1] == QLatin1Char('.')) {
                length -= 3;
            } else if (length == 2 && o[0] == QLatin1Char('.') && o[1] == QLatin1Char('.')) {
                length = 0;
            } else {
                break;
            }
        }
    }

    if (length == 0) return emptyString;
    // As nothing is ever altered in place, equal length means equal text, and the original can be
    // returned without keeping the copy.
    if (length == n) return self;
    out.truncate(length);
    return out;
}

QString standardizedStringURL(const URLValue& self)
{
    if (self.isNull()) return QString();
    // A file URL yields its plain path and not a "file:" string. The other overloads below that
    // test isFileURL do the same.
    if (self.isFileURL()) return standardizedPathOfFileURL(self);
    return standardizedStringURL(self.absoluteString());
}

QString simplifiedStringURLByRemovingSessionIDs(const QString& self, bool sessionIDs,
                                                bool indexPages, bool emptyParams, bool anchors)
{
    if (self.isNull()) return self;
    QString s = stringByReplacingStandardPercentEscapesOfURL(self);
    if (anchors) s = stringURLWithoutAnchor(s);
    s = standardizedStringURL(s);
    if (sessionIDs) s = stringURLByRemovingSessionIDs(s);
    if (emptyParams) s = stringURLByRemovingEmptyParams(s);
    if (indexPages) {
        // The suffix has 15 characters and 14 are cut, which leaves the "/" for the trimming at
        // the end of the function.
        if (sessionIDs && s.size() > 14 && s.endsWith(QLatin1String("/?page=main.php")))
            s.chop(14);
        else
            s = stringURLByRemovingIndexPages(s);
    }
    if (hasPrefixNoCase(s, QStringLiteral("http://www.")))
        s = QLatin1String("http://") + s.mid(11);
    else if (hasPrefixNoCase(s, QStringLiteral("https://www.")))
        s = QLatin1String("https://") + s.mid(12);
    s = stringByTrimmingSuffixCharacter(s, '/');
    return s.toLower();
}

QString simplifiedStringURLByRemovingSessionIDs(const URLValue& self, bool sessionIDs,
                                                bool indexPages, bool emptyParams, bool anchors)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return standardizedPathOfFileURL(self);
    return simplifiedStringURLByRemovingSessionIDs(self.absoluteString(), sessionIDs, indexPages,
                                                   emptyParams, anchors);
}

QString simplifiedStringURL(const QString& self)
{
    return simplifiedStringURLByRemovingSessionIDs(self, true, true, true, true);
}

QString simplifiedStringURL(const URLValue& self)
{
    return simplifiedStringURLByRemovingSessionIDs(self, true, true, true, true);
}

namespace {

inline bool isParameterSeparator(QChar c)
{
    return c == QLatin1Char('&') || c == QLatin1Char(';') || c == QLatin1Char('?');
}

// The index of name at its first occurrence when a separator stands before
// it; -1 otherwise.
qsizetype parameterIndex(const QString& text, QLatin1String name, Qt::CaseSensitivity cs)
{
    const qsizetype i = text.indexOf(name, 0, cs);
    if (i <= 0 || !isParameterSeparator(text.at(i - 1))) return -1;
    return i;
}

// The index of the character that ends the parameter after the separator at
// s, or the length when it runs to the end.
qsizetype parameterEnd(const QString& text, qsizetype s)
{
    // A ";" ends only a parameter that itself began with ";". In "/a;x=1;y=2" the first one ends
    // at the second ";", whereas in "?x=1;y=2&z=3" the value runs on to the "&".
    const bool semicolon = text.at(s) == QLatin1Char(';');
    for (qsizetype i = s + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&') || c == QLatin1Char('?') || (semicolon && c == QLatin1Char(';')))
            return i;
    }
    return text.size();
}

QString removingParameter(const QString& text, qsizetype s, qsizetype e)
{
    // When more follows, the separator in front is kept and the one behind goes: "?sid=ab&t=1"
    // becomes "?t=1", still with its "?". At the end of the text the front separator is cut too,
    // along with a lone separator behind.
    if (e + 1 < text.size()) return text.left(s + 1) + text.mid(e + 1);
    return text.left(s);
}

struct ParameterName {
    QLatin1String name;
    Qt::CaseSensitivity cs;
};

// Removes the first of names that is a parameter; false when none is.
bool removeFirstParameter(QString& text, std::initializer_list<ParameterName> names)
{
    // The order of the list decides, not the position in the text. One parameter goes per call,
    // and the caller's loop comes back for the rest.
    for (const ParameterName& p : names) {
        const qsizetype i = parameterIndex(text, p.name, p.cs);
        if (i < 0) continue;
        text = removingParameter(text, i - 1, parameterEnd(text, i - 1));
        return true;
    }
    return false;
}

constexpr Qt::CaseSensitivity kCI = Qt::CaseInsensitive;
constexpr Qt::CaseSensitivity kCS = Qt::CaseSensitive;

} // namespace

QString stringURLByRemovingSessionIDs(const QString& self)
{
    if (self.isEmpty()) return self;
    // The kind of page is taken from the original string, once. Later removals may cut the "?"
    // itself, and ".php?" would then no longer be found. At most one of html, php and asp is set.
    const bool html =
        self.contains(QLatin1String(".html?"), kCI) || self.contains(QLatin1String(".htm?"), kCI);
    const bool php = !html && self.contains(QLatin1String(".php?"), kCI);
    const bool thread = php && stringURLIsTopicOrThread(self);
    const bool asp =
        !html && !php &&
        (self.contains(QLatin1String(".asp?"), kCI) || self.contains(QLatin1String(".aspx?"), kCI));
    // Set once one of the always removed names was found, or when "id=" occurs but no listed name
    // is a parameter. It allows "random=" to be removed further down.
    bool idSeen = false;

    // Position has a meaning here: kAlwaysRemoved splits the table, so a name added to the first
    // group must raise that number. Each name also has to contain "id=", or the test at the head
    // of the loop skips the table.
    static const ParameterName kSessionNames[] = {
        {QLatin1String("phpsessionid="), kCI}, {QLatin1String("phpsessid="), kCI},
        {QLatin1String("jsessionid="), kCI},   {QLatin1String("jsessid="), kCI},
        {QLatin1String("sessionid="), kCI},    {QLatin1String("wgsessid="), kCI},
        {QLatin1String("sessid="), kCI},       {QLatin1String("affid="), kCS},
        {QLatin1String("cid="), kCS},          {QLatin1String("p_sid="), kCS},
        {QLatin1String("sid="), kCS},
    };
    constexpr int kAlwaysRemoved = 8; // the first eight go whatever their value

    QString t = self;
    // Each pass removes at most one parameter and starts again, since the positions have shifted.
    // Every removal shortens the text, so the loop ends.
    for (;;) {
        bool removed = false;
        if (t.contains(QLatin1String("id="), kCI)) {
            bool found = false;
            for (int k = 0; k < int(std::size(kSessionNames)); ++k) {
                const ParameterName& p = kSessionNames[k];
                const qsizetype i = parameterIndex(t, p.name, p.cs);
                if (i < 0) continue;
                found = true;
                const qsizetype e = parameterEnd(t, i - 1);
                if (k < kAlwaysRemoved) {
                    idSeen = true;
                    t = removingParameter(t, i - 1, e);
                    removed = true;
                } else {
                    const qsizetype valueStart = i + p.name.size();
                    // For "cid=", "p_sid=" and "sid=" the value decides. "sid=3f9a" holds letters
                    // and goes, while a plain number such as "sid=42" stays, as it may well select
                    // the content.
                    if (containsAlphaCharacter(t.mid(valueStart, e - valueStart))) {
                        t = removingParameter(t, i - 1, e);
                        removed = true;
                    }
                }
                break;
            }
            if (!found) idSeen = true;
        } else if (thread && t.contains(QLatin1String("&p="))) {
            removed = removeFirstParameter(t, {{QLatin1String("s="), kCS}});
        }
        if (!removed)
            removed = removeFirstParameter(t, {{QLatin1String("ccbill="), kCS},
                                               {QLatin1String("nats="), kCS},
                                               {QLatin1String("_fb_noscript="), kCS}});
        if (!removed && (html || php))
            removed = removeFirstParameter(
                t, {{QLatin1String("pi="), kCS}, {QLatin1String("cache="), kCI}});
        if (!removed && html)
            removed = removeFirstParameter(
                t, {{QLatin1String("CMP="), kCS}, {QLatin1String("ATT="), kCS}});
        if (!removed && (asp || php))
            removed = removeFirstParameter(t, {{QLatin1String("lsrc="), kCI}});
        if (!removed && thread)
            removed = removeFirstParameter(
                t, {{QLatin1String("highlight="), kCI}, {QLatin1String("hilit="), kCS}});
        if (!removed && idSeen)
            removed = removeFirstParameter(t, {{QLatin1String("random="), kCI}});
        if (!removed) break;
    }

    for (;;) {
        qsizetype i = t.indexOf(QLatin1String("/login?"));
        if (i >= 0) {
            // The cut falls just before the "?", so the whole query goes: "/login?next=a" ends as
            // "/login". The lengths 6, 9 and 5 are those of "/login", "/register" and ".html".
            t.truncate(i + 6);
            continue;
        }
        i = t.indexOf(QLatin1String("/register?"));
        if (i >= 0) {
            t.truncate(i + 9);
            continue;
        }
        i = t.indexOf(QLatin1String(".html?widgetType="));
        if (i >= 0) {
            t.truncate(i + 5);
            continue;
        }
        break;
    }
    return t;
}

QString stringURLByRemovingSessionIDs(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return standardizedPathOfFileURL(self);
    return stringURLByRemovingSessionIDs(self.absoluteString());
}

QString stringURLByRemovingEmptyParams(const QString& self)
{
    if (self.isEmpty()) return self;
    QString t = self;
    qsizetype from = 0;
    while (from < t.size()) {
        const qsizetype eq = t.indexOf(QLatin1Char('='), from);
        if (eq < 0) break;
        const bool atEnd = eq + 1 >= t.size();
        const QChar next = atEnd ? QChar() : t.at(eq + 1);
        // A value is empty when a separator, a NUL or the end of the text follows the "=". Any
        // other character means there is a value, and the search moves on.
        if (!atEnd && !isParameterSeparator(next) && next != QChar(0)) {
            from = eq + 1;
            continue;
        }
        qsizetype separator = eq - 1;
        while (separator >= 0 && !isParameterSeparator(t.at(separator)))
            --separator;
        if (separator < 0) {
            from = eq + 1;
            continue;
        }
        if (atEnd) {
            // The last parameter takes its separator along, so "/p?a=" becomes "/p" with no "?"
            // left over.
            t.truncate(separator);
            break;
        }
        // The name, the "=" and the separator behind go, and the one in front stays: "/p?a=&b=1"
        // becomes "/p?b=1". The search resumes right after it, where the next parameter now
        // begins, so several empty ones in a row are all caught.
        t = t.left(separator + 1) + t.mid(eq + 2);
        from = separator + 1;
    }
    return stringByReplacingString(t, QStringLiteral("?&"), QStringLiteral("?"));
}

QString stringURLByRemovingEmptyParams(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return standardizedPathOfFileURL(self);
    return stringURLByRemovingEmptyParams(self.absoluteString());
}

QString stringURLByRemovingIndexPages(const QString& self)
{
    // The shortest removable name, such as "/index.htm", has 10 characters, so shorter strings are
    // returned at once.
    if (self.size() <= 9 || !self.contains(QLatin1String("/index."), kCI)) return self;
    static const char* const kLongNames[] = {"/index.shtml", "/index.phtml", "/index.jhtml"};
    static const char* const kNames[] = {"/index.html", "/index.htm", "/index.php",
                                         "/index.chm",  "/index.asp", "/index.cgi"};
    if (self.size() >= 12) {
        for (const char* name : kLongNames)
            if (hasSuffixNoCase(self, QString::fromLatin1(name))) return self.chopped(12);
    }
    for (const char* name : kNames) {
        const QString suffix = QString::fromLatin1(name);
        if (hasSuffixNoCase(self, suffix)) return self.chopped(suffix.size());
    }
    return self;
}

QString stringURLByRemovingIndexPages(const URLValue& self)
{
    if (self.isNull()) return QString();
    if (self.isFileURL()) return standardizedPathOfFileURL(self);
    return stringURLByRemovingIndexPages(self.absoluteString());
}

QString stringURLWithoutAnchor(const QString& self)
{
    const qsizetype hash = self.indexOf(QLatin1Char('#'));
    if (hash < 0) return self;
    return hash == 0 ? emptyString : self.left(hash);
}

QString stringURLWithoutAnchor(const URLValue& self)
{
    return stringURLWithoutAnchor(self.absoluteString());
}

bool isEqualToStringURL(const QString& self, const QString& string)
{
    // A null string equals nothing, not even another null string.
    if (self.isNull() || string.isNull()) return false;
    const auto normal = [](const QString& s) {
        return stringByTrimmingSuffixCharacter(standardizedStringURL(stringURLWithoutAnchor(s)),
                                               '/');
    };
    return isEqualToStringNoCase(normal(self), normal(string));
}

} // namespace varno
