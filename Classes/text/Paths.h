#pragma once
// Path strings: the colon-separated (HFS) and POSIX forms, standardising and
// relative paths, safe file names and their length limit, path extensions,
// and the natural order of names. The standard folders are in
// StandardDirectories.h.
//
// Nothing here touches the file system except pathMatchingExtensionsOrTypes,
// which reads a file's type code. A null receiver gives null (false, 0) unless
// a comment says otherwise; nothing logs.

#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// --- Path rules the operations below rely on --------------------------------

// The last component; trailing slashes are ignored, "/" gives "/".
QString lastPathComponent(const QString& self);
// The path without its last component, trailing slashes ignored: "/a/b"
// gives "/a", "/a" gives "/", "a" gives "".
QString parentPath(const QString& path);
// The text after the last "." of the last component, or emptyString when
// there is none ("a.", and a name that only starts with a dot, ".profile").
QString pathExtension(const QString& self);
// The path without "." and the extension (and without trailing slashes).
QString stringByDeletingPathExtension(const QString& self);
// self + "." + extension, after dropping trailing slashes ("/" stays).
QString stringByAppendingPathExtension(const QString& self, const QString& extension);
// self and component joined with one "/", without a trailing slash; either
// side may be empty (or null), giving the other.
QString stringByAppendingPathComponent(const QString& self, const QString& component);
// "~" or "~/…" with the home folder, "~user/…" with that user's; otherwise
// (also for an unknown user) the receiver.
QString stringByExpandingTildeInPath(const QString& self);
// The home folder at the start replaced by "~"; otherwise the receiver.
QString stringByAbbreviatingWithTildeInPath(const QString& self);

// --- HFS and POSIX forms ----------------------------------------------------

// All of "/" is one volume with this fixed name, so HFS forms of POSIX paths
// round-trip: "/a/b" <-> "Root:a:b", "/" <-> "Root:", "a/b" <-> ":a:b", and
// "/" and ":" swap places inside components.
inline constexpr char16_t kHFSVolumeName[] = u"Root";

// The colon-separated form of a path that contains "/"; otherwise the
// receiver. A trailing "/" gives a trailing ":"; "." components are dropped
// and ".." becomes an empty component (the HFS parent step).
QString HFSPath(const QString& self);
// The slash-separated form: a null or empty receiver itself; one starting
// with "~" or "/" with a leading tilde expanded; an HFS path on the fixed
// volume (or a relative one starting with ":") converted, without a
// trailing slash; anything else "/" + the receiver.
QString POSIXPath(const QString& self);

// --- Standardising ----------------------------------------------------------

// The components without empty ones, "." and each ".." together with the
// one before it; a ".." with nothing before it goes alone. An absolute path
// keeps "/" as its first element, and the root is never removed by "..", so
// "/../a" is "/a". Neither expands "~" nor resolves links.
QStringList standardizedPathComponents(const QString& self);
// The same components joined by "/": an absolute path stays absolute and
// loses a trailing slash ("/a/./b/../c/" is "/a/c", "/" stays "/"); nothing
// left gives emptyString.
QString standardizedPath(const QString& self);
// The receiver's path relative to directory, both standardised (tildes
// expanded): "../" for each component of directory past the common ones (or
// "./" when there is none), then the receiver's remaining components. "/a"
// relative to "/a/b/c" is "../../", "/a/b" relative to "/a" is "./b". Null
// for a null receiver or a null or empty directory.
QString relativePathToDirectory(const QString& self, const QString& directory);
// Without the last component ("/a/b" gives "/a", "/a" gives "/"); a path
// that ends in "/" only loses that slash; emptyString for "", "/" and a
// single component.
QString stringByDeletingFileComponent(const QString& self);

// --- Safe file names --------------------------------------------------------
// Invalid at the ends: "." "/" ":" "~". Inside a name "/", ":", "~" and NUL
// become "-", so a name is never "." or ".." and never holds "/" or NUL.

// Composes (NFC), trims the invalid units at both ends, then replaces. The
// result is not cut to the length limit.
void createFilename(QString& self);
QString stringByCreatingFilename(const QString& self); // the receiver when empty
void trimInvalidFilenameCharacters(QString& self);
QString stringByTrimmingInvalidFilenameCharacters(const QString& self); // the receiver when empty

// The name limit of Linux file systems counts bytes: a name's bytes (its
// UTF-8 form as written, QFile::encodeName) must fit a 255-byte buffer with
// the terminating zero, so at most 254. Cutting drops whole characters from
// the end (a surrogate pair goes as one).
inline constexpr qsizetype kMaxFileNameBytes = 254;
// UTF-8 bytes of the text as written to the file system.
qsizetype fileSystemRepresentationLength(const QString& self);
void createFileSystemRepresentation(QString& self);
// Cuts the name to leave room for "." and extension (counted in bytes), then
// appends them unless the name already ends with exactly that. A null or
// empty extension cuts only.
void createFileSystemRepresentationAndAppendExtension(QString& self, const QString& extension);
QString stringByCreatingFileSystemRepresentation(const QString& self); // the receiver when empty
QString stringByCreatingFileSystemRepresentationByAppendingExtension(const QString& self,
                                                                     const QString& extension);

// --- Extensions -------------------------------------------------------------

// The path extension cut before the first of "?&;=#" (a URL's query that ran
// into the last component), when it is then 1 to 15 alphanumeric units;
// otherwise emptyString.
QString validPathExtension(const QString& self);
// The receiver itself is 1 to 15 alphanumeric units.
bool isValidPathExtension(const QString& self);
// The receiver's extension equals an element, ignoring case; false for an
// empty list or a path without an extension.
bool pathMatchingExtensions(const QString& self, const QStringList& extensions);
// As pathMatchingExtensions, else true when the file's HFS type string (the
// type code's four characters in single quotes, "'TEXT'") equals an element
// exactly; false for an empty list or receiver. A file without a type code
// (or a missing file) can match only by its extension.
bool pathMatchingExtensionsOrTypes(const QString& self, const QStringList& extensionsOrTypes);
// The receiver when extension is null or the receiver's extension already
// equals it (case-sensitive); otherwise the path without its extension, with
// the new one ("a.txt" with "TXT" gives "a.TXT"). An empty extension only
// removes the old one.
QString stringByReplacingPathExtensionWith(const QString& self, const QString& extension);
// The receiver when extension is null or empty, or the receiver's extension
// equals it ignoring case; otherwise the receiver with "." and extension
// appended after any extension it has ("a.txt" with "rtf" gives
// "a.txt.rtf").
QString stringByAppendingPathExtensionIfNecessary(const QString& self, const QString& extension);

// --- Natural order ----------------------------------------------------------
// The whole strings are compared (not split into components): runs of ASCII
// digits compare as unsigned 64-bit numbers, other units by their difference
// (as they are, through upperCharsTable, or through upperUmlautsCharsTable),
// and when either is used up, the difference of the total lengths decides.
// So "file9" < "file10", "a" < "ab", and "Img010" against "img10" ignoring
// case is 1. Callers test the sign. A null argument gives -1; a null
// receiver counts as empty.

int compareWithLastPathComponent(const QString& self, const QString& string);
int caseInsensitiveCompareWithLastPathComponent(const QString& self, const QString& string);
int nonUmlautedCaseInsensitiveCompareWithLastPathComponent(const QString& self,
                                                           const QString& string);

// The category's form of the C function in StandardDirectories.h.
bool isTemporaryPath(const QString& self);

} // namespace varno
