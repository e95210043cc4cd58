#pragma once
// Internet-location files: a URL saved as a file.
//
// Two forms exist. The location form holds an XML property list {"URL":
// text} as its data, three resources (see ResourceForks.h) and a type code
// (a "user." extended attribute, see FileAttributes.h):
//   'TEXT' 256  the URL's UTF-8 bytes, no terminating zero
//   'url ' 256  the same bytes
//   'drag' 128  a 48-byte drag record naming the two, its numbers (the
//               resource types included) in the writer's byte order
// The text form (".url") is the UTF-8 text "[InternetShortCut]\nURL=<text>\n".
//
// A URL is passed as a QVariant holding a URL object (a URLValue, or a QUrl
// from the edges, taken as URLValue::fromQUrl) or a QString; its text (the
// absolute string, or the string as it is) is stored. A null URL or any
// other value is refused. Files from outside are read strictly: unreadable,
// oversized or malformed ones give null.

#include "Classes/urls/URL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace varno {

// The 20 file types of location files, a new list on every call:
// "'ilht'" ... "'ilvn'", "webloc" ... "url", "URL", "'LINK'".
QStringList InternetLocationTypes();
// True for the HFS type strings "'LINK'", "'ilaf'", "'ilat'", "'ilfi'",
// "'ilft'", "'ilge'", "'ilht'", "'ilma'", "'ilns'" and "'ilnw'" (not "'ilvn'")
// and for the extensions "webloc", "mailloc", "ftploc", "inetloc",
// "newsloc", "fileloc", "vncloc" and "url" in any case. Either may be null.
bool isInternetLocationExtension(const QString& extension, const QString& type);
// isInternetLocationExtension of the path's extension and type code.
bool isInternetLocationFile(const QString& path);
// "fileloc", "webloc", "ftploc", "mailloc", "newsloc", "vncloc" or
// "inetloc" by the URL's scheme; null for an empty string or another value.
QString pathExtensionForInternetLocation(const QVariant& url);
QString pathExtensionForInternetLocation(const URLValue& url);

// Writes the location form at path; true when the resources and the type
// code were stored too. Resources the file system will not hold (a URL of
// a few KiB on ext4) answer false with a log line; the data may then stay
// behind without resources or type code.
bool createInternetLocation(const QVariant& url, const QString& path);
bool createInternetLocation(const URLValue& url, const QString& path);
// Writes the text form at path atomically. False for a null or refused URL,
// a URL text with a line break (it would add lines to the file), or an empty
// path.
bool createURL(const QVariant& url, const QString& path);
bool createURL(const URLValue& url, const QString& path);
// The URL text of a location file of either form, or null.
QString resolveInternetLocation(const QString& path);

} // namespace varno
