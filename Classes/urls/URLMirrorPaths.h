#pragma once
// The local paths under which downloaded pages and files are mirrored.
//
// URLs come from outside, so every path built here stays inside its folder:
// components taken from the URL (host, path segments, parameters, query)
// that are "." or ".." are dropped, "/" inside a host and NUL anywhere
// become "-", and every name fits the 255-byte limit of file names
// (shortenedComponent, URLComponents.h). A dropped ".." or a replaced NUL
// is logged.

#include "Classes/urls/URL.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace varno {

// The file name of a directory page.
inline constexpr char16_t defaultPathComponent[] = u"index.html";

// The mirror path of the URL inside folder:
// - a file URL: folder, then the URL's path;
// - simplified: folder, the host, then one file name made of the path,
//   parameters and query (Paths.h's safe file names), or "index.html";
// - otherwise: folder, the host, the path's segments, then ";" parameters
//   and "?" query (with "/" as "-") on the last one; "index.html" is added
//   for an empty path, and with defaultPathComponent for a directory page
//   (isBaseDirectory).
// The result is standardised, except in the simplified form. Null for a
// null URL or folder.
QString pathRelativeToDirectory(const URLValue& self, const QString& folder, bool simplified,
                                bool defaultPathComponent = true);

// The mirror path with the host inverted: folder (when not null), the host's
// labels top-level first (at most maxHostComponents, 0 for all), then the
// path's segments with the parameters and query on the last one (session IDs
// removed with removeSessionIDs, and a query of "page=main.php" dropped),
// "index.html" for a directory page; lower-cased with caseInsensitive. With
// maxPathComponents other than 0, the components from that position on are
// joined with "-". pathExtension, when not empty, is appended to the last
// name. Null for a null URL.
QString invertedPathRelativeToDirectory(const URLValue& self, const QString& folder,
                                        bool removeSessionIDs = true,
                                        const QString& pathExtension = QString(),
                                        quint32 maxHostComponents = 0,
                                        quint32 maxPathComponents = 0, bool caseInsensitive = true);

// A folder named after the URL and the date: the host without its top-level
// label (and without a "www"/"ftp" first label), the path without extension
// (and an HTML page's query), with picture and webcam words removed, split
// into words joined by "-", followed by "/YYYY-MM-DD HH-MM-SS[.mmm]" of the
// local time when date is valid, capitalised; appended to folder when it is
// not null. Null for a null URL.
QString directoryInPath(const URLValue& self, const QString& folder, const QDateTime& forDate,
                        bool milliseconds);

} // namespace varno
