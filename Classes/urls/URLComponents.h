#pragma once
// Taking URLs apart and putting their parts back together: host labels in
// reverse order, the path with its parameters, query and fragment, the
// address without credentials, the base directory of a page, and the query
// parameters of a URL. The local mirror paths are in URLMirrorPaths.h.
//
// A null URL gives the documented default (null, emptyString, an empty list
// or false). Nothing here logs; everything is stateless.

#include "Classes/urls/URL.h"
#include "Classes/urls/URLQueryParameters.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace varno {

// The limit of the forms without one.
inline constexpr quint32 kNoHostComponentLimit = 2147483647;

// --- Host names (the receiver is a host name) ---------------------------------

// The host split at "."; an empty list for a null or empty host.
QStringList hostComponents(const QString& self);
// The labels lower-cased and joined with "." in reverse order, empty labels
// kept ("a..b" gives "b..a"); null for a null or empty host.
QString invertedHost(const QString& self);
// The labels lower-cased, top-level label first, empty labels dropped. With
// a limit m other than 0, the labels from position m on are joined with "."
// into one last component, which is shortened (see shortenedComponent) when
// it is longer than 255 UTF-8 bytes. An empty list for a null or empty host.
QStringList invertedHostComponents(const QString& self, quint32 limit = kNoHostComponentLimit);
// path with the inverted host components appended as folders (each label a
// name of its own; with fewer labels than limit, all of them). A label that
// could not be a file name is made one: "/" and NUL become "-", and a name
// longer than 255 UTF-8 bytes is shortened. Null for a null path; path for
// a host without labels.
QString stringByAppendingInvertedHostComponents(const QString& self, quint32 limit,
                                                const QString& toPath);
QString stringByAppendingInvertedHostComponentsToPath(const QString& self, const QString& path);

// A name that fits the 255-byte limit of file names together with "." and
// an extension of extensionBytes - 1 bytes (0: no extension): as it is when
// it fits, else its first characters (at most 247 - extensionBytes bytes)
// followed by the CRC-32 of its UTF-8 bytes as eight lower-case hex digits.
QString shortenedComponent(const QString& component, qsizetype extensionBytes = 0);

// --- Host names of URLs -------------------------------------------------------

QStringList hostComponents(const URLValue& self);
QString invertedHost(const URLValue& self);
QStringList invertedHostComponents(const URLValue& self, quint32 limit = kNoHostComponentLimit);

// --- Paths ----------------------------------------------------------------------

// A file URL's path extension; for other URLs the extension of the raw path;
// emptyString when there is none.
QString pathExtension(const URLValue& self);
// The last component of the decoded path ("/" for the root); null for an
// opaque URL.
QString lastPathComponent(const URLValue& self);
// A file URL's path; other URLs' raw path (escapes kept); emptyString when
// there is none.
QString fullPath(const URLValue& self);
// The URL of the folder component inside self's folder: the component
// escaped ("/", ";", "?" too) and followed by "/". self for a null or empty
// component.
URLValue URLByAppendingPathComponent(const URLValue& self, const QString& component);
// The URL of the folder holding self's last component ("http://h/a/b" gives
// "http://h/a/"), without parameters, query and fragment; self for the root
// and for opaque URLs.
URLValue URLByDeletingLastPathComponent(const URLValue& self);
// The decoded path, and its colon-separated form (Paths.h).
QString fileSystemPathPOSIXStyle(const URLValue& self);
QString fileSystemPathHFSStyle(const URLValue& self);

// --- Directories ----------------------------------------------------------------

// Whether the URL names a directory page: no file URL is; a URL without a
// path (or with an empty one) is; otherwise one whose raw path does not end
// in "/" and has an extension, or that has a query or parameters, is not.
bool isBaseDirectory(const URLValue& self);
// The folder part of the path, never empty ("/" at least): "http://h/a/b.html"
// gives "/a", "http://h/a/" "/a", "http://h/a/b" "/a/b".
QString baseDirectory(const URLValue& self);
// The same through standardizedPath.
QString standardizedBaseDirectory(const URLValue& self);

// --- String forms ---------------------------------------------------------------

// fullPath, then ";" parameters, "?" query and "#" fragment where non-empty;
// a file URL gives its path.
QString pathWithParamsAndQuery(const URLValue& self);
QString pathWithParamsAndQueryAndFragment(const URLValue& self);
// The address without scheme and credentials ("http://u:p@h/p" gives "h/p");
// "mailto:" addresses are kept whole; a file URL gives its path.
QString absoluteStringWithHostAndPath(const URLValue& self);
// A file URL's path, otherwise the absolute string.
QString absoluteStringOrPath(const URLValue& self);
// The absolute string without "user:password@" (and without the port); a
// file URL gives its path.
QString absoluteStringWithoutUserAndPassword(const URLValue& self);

// --- Query parameters of the URL's query (URLQueryParameters.h) ---------------

std::optional<QueryParams> queryParams(const URLValue& self);
QString queryParamNamed(const URLValue& self, const QString& name);
bool containsQueryParamNamed(const URLValue& self, const QString& name);
qint64 numberOfQueryParams(const URLValue& self);

} // namespace varno
