#pragma once
// Our URL value, and building, resolving and normalising URLs.
//
// A URLValue keeps its text exactly as it was given. QUrl re-encodes and
// rewrites what it is handed, so it serves only at the edges (network
// requests, opening in other programs): toQUrl() and fromQUrl().
//
// The parse is strict: a text holding a character that is not legal in a URL
// (space, quotes, "<", ">", "\", "^", "`", "{", "|", "}", controls, anything
// above 127) or a "%" that is not followed by two hex digits is no URL.
// Components follow the generic syntax with ";" parameters,
//     scheme://user:password@host:port/path;parameters?query#fragment
// where the parameters are everything after the first ";" of the path and the
// query everything after the first "?". A URL whose text after "scheme:" does
// not begin with "/" ("mailto:a@b", "news:x") is opaque: it has a scheme, a
// resource specifier and a fragment, but no host, path, parameters or query.
//
// Nothing here throws or logs: text that cannot become a URL gives the null
// URL. Everything is stateless and may run on any thread.

#include "Classes/text/StringEncodings.h"
#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <utility>

namespace varno {

class URLValue {
public:
    // The null URL: every accessor gives null, 0 or false.
    URLValue() = default;

    // The text parsed strictly (see above); null for a null or empty text,
    // an illegal character or escape, a host "[" without its "]", a port that
    // is not a number up to 65535, or a ":" or "[" in a host name.
    static URLValue URLWithString(const QString& string);
    // string resolved against base with the generic rules and ";" parameters:
    // a reference with a scheme stands alone; "//host…" takes base's scheme;
    // "/path" base's scheme and host; an empty path base's path, its
    // parameters unless the reference has some, and its query unless the
    // reference has one (a bare "?" is an empty one); any other path
    // replaces base's last segment. The "." and ".." segments of every path
    // that does not come from base are then removed, trailing ones included
    // ("/a/b/.." is "/a/"). A null base parses string alone; an opaque base
    // takes fragment references only.
    static URLValue URLWithString(const QString& string, const URLValue& base);
    // A "file://" URL for path: "%", ";", "?", "#", "[", "]" and every
    // illegal character escaped (UTF-8). A relative path is taken from the
    // current folder. A trailing "/" marks a folder; without one, an
    // existing folder gets it. Null for an empty path or a lone surrogate.
    static URLValue fileURLWithPath(const QString& path);
    static URLValue fileURLWithPath(const QString& path, bool isDirectory);
    // The fully encoded text of a QUrl (host names in their ASCII form).
    static URLValue fromQUrl(const QUrl& url);

    bool isNull() const { return m_string.isNull(); }

    // The text as given (resolved, for a URL made against a base).
    QString absoluteString() const { return m_string; }
    // Null when the text does not begin with letter *(letter / digit / "+" /
    // "-" / ".") ":".
    QString scheme() const;
    // The text after "scheme:" (fragment included); the whole text without a
    // scheme.
    QString resourceSpecifier() const;
    // Decoded (UTF-8); null when absent or when the escapes are not UTF-8.
    QString user() const;
    QString password() const;
    // Decoded, without the brackets of an IPv6 address. Empty (not null) for
    // "file:///a" and the like.
    QString host() const;
    // 0 when the URL has no port.
    int port() const { return m_port; }
    bool hasPort() const { return m_parts.port.isPresent(); }
    // Decoded, without a trailing "/" ("/" itself stays); empty when the
    // URL has an authority but no path; null for opaque URLs.
    QString path() const;
    // The path as written, escapes and trailing "/" kept.
    QString rawPath() const;
    // As written, without their "; ? #"; null when absent.
    QString parameterString() const;
    QString query() const;
    QString fragment() const;
    // The authority's parts as written (the host with its brackets).
    QString rawUser() const;
    QString rawPassword() const;
    QString rawHost() const;

    // The scheme is "file", ignoring case.
    bool isFileURL() const;
    // Not opaque (see above).
    bool canBeDecomposed() const { return !isNull() && m_parts.decomposable; }

    // The same URL with the "." and ".." segments of its path resolved; the
    // receiver when there are none or it is opaque.
    URLValue standardizedURL() const;
    // The same URL without "user:password@"; the receiver when it has none.
    URLValue withoutUserInfo() const;

    // The URL for the network layer or QDesktopServices; an invalid QUrl for
    // the null URL.
    QUrl toQUrl() const;

    // Same text (case-sensitive); two null URLs are equal.
    friend bool operator==(const URLValue& a, const URLValue& b)
    {
        return a.isNull() == b.isNull() && a.m_string == b.m_string;
    }

private:
    struct Span {
        qsizetype start = -1;
        qsizetype end = -1;
        bool isPresent() const { return start >= 0; }
    };
    struct Parts {
        Span scheme, authority, user, password, host, port, path, parameters, query, fragment;
        qsizetype resourceStart = 0;
        bool decomposable = false;
    };
    static bool parse(const QString& s, Parts& parts, int& port);
    QString text(Span span) const;

    QString m_string;
    Parts m_parts;
    int m_port = 0;
};

size_t qHash(const URLValue& url, size_t seed = 0);

// --- Building URLs -----------------------------------------------------------

// A URL string ("http://…"), a file path beginning "/" or "~" (taken as it
// stands: "~" is not expanded), a mail address or a host name beginning
// "www" or "ftp" with at least two dots. Null otherwise, and for a text
// beginning ".".
URLValue URLWithStringOrPath(const QString& string);
// As URLWithStringOrPath, retried once with the text percent-escaped in
// encoding.
URLValue URLWithNormalizedStringURL(const QString& string,
                                    StringEncoding encoding = kStringEncodingUTF8);
// An address a user typed in an address field.
URLValue URLWithUserTypedString(const QString& string);
// The URL of format with Qt's "%1"… placeholders filled in one pass; null for
// a null or empty format.
template <typename... Args> URLValue URLWithFormat(const QString& format, Args&&... args)
{
    if (format.isEmpty()) return URLValue();
    if constexpr (sizeof...(Args) == 0)
        return URLValue::URLWithString(format);
    else
        return URLValue::URLWithString(format.arg(std::forward<Args>(args)...));
}

// A link found on a page resolved against the page's URL (see URLRelativeTo);
// without a base, URLWithNormalizedStringURL of the link. Null for a null or
// empty link.
URLValue URL(const URLValue& base, const QString& link, bool trimAnchor = true,
             StringEncoding encoding = kStringEncodingUTF8, bool standardize = true);
URLValue URLStandardize(const URLValue& base, const QString& link, bool standardize);

// --- Resolving links against a page ------------------------------------------

// The link resolved against self as the page it was found on:
// - trimmed of white space, and of its fragment when trimAnchor is set and
//   self is no file URL; nothing left gives null;
// - mistyped starts repaired (":http://", "emailto:", "feed:", "hhttp:",
//   "http://http://", "http:// http://", "mailto://", "mailto:http://",
//   "ttp://"); "feed:host/x" becomes "http://host/x";
// - "aim:", "icq:", "irc:", "mailto:", "message:" and "ymsgr:" links are
//   parsed as they are; other links that filterLink rejects give null;
// - "//host…" takes self's scheme; a link whose text before "://" is letters
//   and ":" stands alone; anything else is relative (also "a+b://x");
// - against a file URL the link is a path next to self's file (its
//   fragment, if any, stays the URL's fragment, and its escapes are decoded);
// - a link that does not parse is retried percent-escaped in encoding;
// - with standardize, "//" runs and "." and ".." segments are tidied.
// User names and passwords of self never go into the result's text: when the
// result has self's scheme, host and port, self's credentials are put in the
// credential store (URLCredentials.h) for the loader to find.
URLValue URLRelativeTo(const URLValue& self, const QString& link, bool trimAnchor = true,
                       StringEncoding encoding = kStringEncodingUTF8, bool standardize = true);
URLValue URLRelativeToStandardize(const URLValue& self, const QString& link, bool standardize);

// The absolute strings of the links resolved with URLRelativeTo against base,
// in order; links that give null (and every link, for a null base) are left
// out.
QStringList absoluteStringsUsingBaseURL(const QStringList& self, const URLValue& base);

// --- Composing URLs ----------------------------------------------------------

// self's text up to its first "#", then "#" and the fragment; self for a null
// or empty fragment.
URLValue URLWithAnchor(const URLValue& self, const QString& fragment);
// self's text cut at its first "#"; self when it has none.
URLValue URLWithoutAnchor(const URLValue& self);
// scheme ":" and self's resource specifier; self for a file URL or an empty
// scheme.
URLValue URLWithScheme(const URLValue& self, const QString& scheme);
// scheme://user:password@host[:port]path;parameters?query#fragment, user and
// password percent-escaped so that they come back as given; self when
// either is null or empty. Null when the result does not parse.
URLValue URLForUser(const URLValue& self, const QString& user, const QString& password);
// What the web view is given to load: "localhost" becomes "127.0.0.1", and
// "feed:" URLs become "http:" ones; file URLs and others as they are.
URLValue WebKitURL(const URLValue& self);
// The base the web view is given with loaded text: an existing file's URL,
// an http(s) URL, a feed URL as http; null for anything else.
URLValue baseURLForWebKit(const URLValue& self);
URLValue baseURLForWebKitUsingAnchor(const URLValue& self, const QString& fragment);
// Both name the same host, ignoring case; two file URLs do, a file URL and
// another never. False for a null other.
bool isHostEqualTo(const URLValue& self, const URLValue& other);
// "feed:x" as "http:x"; any other text as it is.
QString WebKitStringURL(const QString& self);

// --- Host names --------------------------------------------------------------

// The ASCII form of an internationalised host name (IDNA, Punycode labels)
// and back; the receiver when it cannot be converted.
QString encodeHostName(const QString& self);
QString decodeHostName(const QString& self);

// --- The normal form of URL strings -------------------------------------------
// For a file URL the URL forms give its path through standardizedPath;
// otherwise the string form of its absolute string.

// Runs of "/" collapsed to one (the two of "://" stay, and so do the three
// of "file:///"; a "/" right after another "://" goes), up to the first "?"
// or ";"; then, only when there is neither, trailing "/.", "/.." (the
// segment before it stays), a lone "." and a whole ".." cut. The receiver
// when nothing changes; emptyString when nothing is left.
QString standardizedStringURL(const QString& self);
QString standardizedStringURL(const URLValue& self);
// The form two spellings of one address share: standard escapes decoded,
// without fragment (anchors), tidied, without session and tracking
// parameters (sessionIDs), without empty parameters (emptyParams), without a
// default page name (indexPages), "www." dropped after "http://" and
// "https://", trailing "/" cut, lower-cased.
QString simplifiedStringURLByRemovingSessionIDs(const QString& self, bool sessionIDs,
                                                bool indexPages, bool emptyParams, bool anchors);
QString simplifiedStringURLByRemovingSessionIDs(const URLValue& self, bool sessionIDs,
                                                bool indexPages, bool emptyParams, bool anchors);
QString simplifiedStringURL(const QString& self);
QString simplifiedStringURL(const URLValue& self);
// Session, tracking and highlight parameters removed; the query of login and
// registration pages cut.
QString stringURLByRemovingSessionIDs(const QString& self);
QString stringURLByRemovingSessionIDs(const URLValue& self);
// Parameters with an empty value ("x=&") removed.
QString stringURLByRemovingEmptyParams(const QString& self);
QString stringURLByRemovingEmptyParams(const URLValue& self);
// A trailing "/index.html" and the like cut.
QString stringURLByRemovingIndexPages(const QString& self);
QString stringURLByRemovingIndexPages(const URLValue& self);
// The text before the first "#"; the receiver when there is none.
QString stringURLWithoutAnchor(const QString& self);
QString stringURLWithoutAnchor(const URLValue& self);
// Both without fragment, tidied and without trailing "/" are equal ignoring
// case; false when either is null.
bool isEqualToStringURL(const QString& self, const QString& string);

} // namespace varno
