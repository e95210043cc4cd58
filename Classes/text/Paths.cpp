/*
 * Path work is done on plain QString values: small helpers trim slashes, find the extension dot
 * and count UTF-8 bytes, and the functions of varno build on them. Extension functions go through
 * pathExtension and so share one rule for what an extension is. Standardising splits a path into
 * components and joins them again, and relative paths compare two such lists. Functions taking a
 * QString& change the caller's text, while their stringBy twins copy it first and call the same
 * code. The three natural comparisons differ just in the table they pass to one loop.
 */
#include "Classes/text/Paths.h"

#include "Classes/text/CharacterTables.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringComparison.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringView>

#include <pwd.h>
#include <unistd.h>

#include <limits>
#include <vector>

namespace {

// Built once from the zero-terminated constant; HFSPath writes this name and POSIXPath recognises
// it, so both must use the same value.
const QString kVolumeName = QString::fromUtf16(varno::kHFSVolumeName);

// The pointer goes straight into the string's buffer, so it is valid only until the string is
// changed or destroyed.
inline const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

// The path without trailing slashes; "/" (or only slashes) stays "/".
QString withoutTrailingSlashes(const QString& path)
{
    qsizetype end = path.size();
    // Stopping at one character keeps the root: "/a//" becomes "/a", but "//" becomes "/" and not
    // an empty text.
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return end == path.size() ? path : path.left(end);
}

// Runs of "/" become one.
QString collapseSlashes(const QString& path)
{
    if (!path.contains(QLatin1String("//"))) return path;
    QString result;
    result.reserve(path.size());
    // A slash is dropped when the result already ends in one, so a run of any length leaves its
    // first slash: "a///b" gives "a/b".
    for (const QChar c : path)
        if (c != QLatin1Char('/') || !result.endsWith(QLatin1Char('/'))) result.append(c);
    return result;
}

// Index of the dot that starts the extension of the last component of an
// already slash-trimmed path, or -1.
qsizetype extensionDot(const QString& trimmed)
{
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // With no dot at all this is -1, which the test below also catches, since slash + 1 is at
    // least 0. The same test rejects a dot in a folder name: in "/a.b/c" the dot is at 2 and the
    // slash at 4. In "a.tar.gz" the last dot, at 5, counts.
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name is a hidden file, not an extension.
    if (dot <= slash + 1 || dot == trimmed.size() - 1) return -1;
    return dot;
}

// Governs the ends of a name only; createFilename has its own list for units inside it, which
// leaves dots alone and adds NUL.
bool isInvalidAtEnds(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char(':') ||
           c == QLatin1Char('~');
}

// UTF-8 bytes of one character starting at units[i]; *units is how many
// UTF-16 units it takes. A lone surrogate is written as U+FFFD.
int utf8Bytes(const unichar* units, qsizetype length, qsizetype i, int* unitCount)
{
    const unichar c = units[i];
    *unitCount = 1;
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    // A high surrogate counts as half of a pair only if a low one follows within the length.
    // Otherwise it falls through to three bytes, the size of U+FFFD, and takes one unit, so
    // callers always move forward.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
        *unitCount = 2;
        return 4;
    }
    return 3;
}

// Cuts whole characters from the end until the UTF-8 form has at most
// maxBytes bytes.
void cutToBytes(QString& self, qsizetype maxBytes)
{
    const unichar* units = unitsOf(self);
    const qsizetype length = self.size();
    qsizetype bytes = 0;
    qsizetype i = 0;
    // Counts from the front and stops before the first character that would pass the limit. With a
    // limit of 4, "a€b" takes 1 + 3 bytes, "b" would make 5, and "a€" stays. Stepping by count
    // never splits a surrogate pair.
    while (i < length) {
        int count = 0;
        const int b = utf8Bytes(units, length, i, &count);
        if (bytes + b > maxBytes) break;
        bytes += b;
        i += count;
    }
    // units must not be used after this, as truncating may move or change the buffer it points
    // into.
    if (i < length) self.truncate(i);
}

// The natural order with units mapped through table (none for nullptr).
int naturalCompare(const QString& self, const QString& string, const unichar* table)
{
    // Also taken when self is null too, so two null texts do not compare as equal.
    if (string.isNull()) return -1;
    const unichar* a = unitsOf(self);
    const unichar* b = unitsOf(string);
    const qsizetype lengthA = self.size();
    const qsizetype lengthB = string.size();
    auto isDigit = [](unichar c) { return c >= '0' && c <= '9'; };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < lengthA && j < lengthB) {
        unichar ca = a[i];
        unichar cb = b[j];
        // Numbers are compared only where both sides have a digit; a digit against another unit is
        // ordered by unit value below.
        if (isDigit(ca) && isDigit(cb)) {
            quint64 na = 0;
            quint64 nb = 0;
            for (; i < lengthA && isDigit(a[i]); ++i)
                na = na * 10u + quint64(a[i] - '0');
            for (; j < lengthB && isDigit(b[j]); ++j)
                nb = nb * 10u + quint64(b[j] - '0');
            // Equal numbers decide nothing yet, and both indexes already stand past their digits.
            // "a01b" against "a1c" is therefore settled by "b" and "c", while "file007" against
            // "file7" runs to the end and gives the length difference, 2.
            if (na < nb) return -1;
            if (na > nb) return 1;
            continue;
        }
        // Mapping happens after the digit test, so digit runs are recognised on the original
        // units. The unit itself is the index, so a table needs an entry for every unit value that
        // can occur.
        if (table) {
            ca = table[ca];
            cb = table[cb];
        }
        if (ca != cb) return int(ca) - int(cb);
        ++i;
        ++j;
    }
    // Taken in 64 bits and reduced to 1 or -1 when it does not fit an int, so the sign survives
    // for very long texts.
    const qint64 difference = qint64(lengthA) - qint64(lengthB);
    return difference < 0 ? (difference < std::numeric_limits<int>::min() ? -1 : int(difference))
                          : (difference > std::numeric_limits<int>::max() ? 1 : int(difference));
}

} // namespace

namespace varno {

// --- Path rules -------------------------------------------------------------

QString lastPathComponent(const QString& self)
{
    if (self.isEmpty()) return self;
    const QString trimmed = withoutTrailingSlashes(self);
    if (trimmed == QLatin1String("/")) return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// Unlike stringByDeletingFileComponent, a trailing slash does not count as a component of its own:
// "/a/b/" gives "/a" here and "/a/b" there. The root is its own parent.
QString parentPath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return emptyString;
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

// A null path stays null, whereas a path without an extension gives emptyString.
QString pathExtension(const QString& self)
{
    if (self.isNull()) return self;
    const QString trimmed = withoutTrailingSlashes(self);
    const qsizetype dot = extensionDot(trimmed);
    return dot < 0 ? emptyString : trimmed.mid(dot + 1);
}

// Trailing slashes go even when there is no extension to remove: "a/b/" gives "a/b".
QString stringByDeletingPathExtension(const QString& self)
{
    if (self.isEmpty()) return self;
    const QString trimmed = withoutTrailingSlashes(self);
    const qsizetype dot = extensionDot(trimmed);
    return dot < 0 ? trimmed : trimmed.left(dot);
}

// An empty extension still adds the dot, so a caller that may have one must test for it first, as
// stringByReplacingPathExtensionWith does.
QString stringByAppendingPathExtension(const QString& self, const QString& extension)
{
    if (self.isNull()) return self;
    return withoutTrailingSlashes(self) + QLatin1Char('.') + extension;
}

QString stringByAppendingPathComponent(const QString& self, const QString& component)
{
    if (self.isNull() && component.isNull()) return QString();
    QString joined;
    if (self.isEmpty())
        joined = component;
    else if (component.isEmpty())
        joined = self;
    else
        joined = self + QLatin1Char('/') + component;
    if (joined.isEmpty()) return emptyString;
    // Collapsing covers the whole joined text and not just the seam, so "a/" with "/b" passes
    // through "a///b" to "a/b", and double slashes further left in self go as well.
    return withoutTrailingSlashes(collapseSlashes(joined));
}

QString stringByExpandingTildeInPath(const QString& self)
{
    if (!self.startsWith(QLatin1Char('~'))) return self;
    qsizetype slash = self.indexOf(QLatin1Char('/'));
    if (slash < 0) slash = self.size();
    QString home;
    // The tilde is followed by a slash or by nothing, so no user is named and the current home
    // folder applies.
    if (slash == 1) {
        home = QDir::homePath();
    } else {
        const QByteArray user = self.mid(1, slash - 1).toLocal8Bit();
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf may give -1 when the system names no limit; the buffer then gets a fixed size.
        // The strings in entry point into this buffer.
        std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            !found || !found->pw_dir)
            return self;
        // The folder must be copied into home before the block ends, because pw_dir points into
        // buffer, which is freed there.
        home = QFile::decodeName(found->pw_dir);
    }
    // With "/" as home, the rest of the path already brings its slash, so "~/x" becomes "/x" and
    // not "//x".
    return withoutTrailingSlashes(home) == QLatin1String("/") && slash < self.size()
               ? self.mid(slash)
               : home + self.mid(slash);
}

QString stringByAbbreviatingWithTildeInPath(const QString& self)
{
    const QString home = withoutTrailingSlashes(QDir::homePath());
    // A home of "/" is left out, since otherwise every absolute path would match.
    if (self.isEmpty() || home.isEmpty() || home == QLatin1String("/")) return self;
    if (self == home) return QStringLiteral("~");
    // The slash after the home folder is required, so that with home "/home/u" the path
    // "/home/u2/x" stays as it is. Reading that position is in range, because self starts with
    // home and is not equal to it, so it is longer.
    if (self.startsWith(home) && self.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + self.mid(home.size());
    return self;
}

// --- HFS and POSIX forms ----------------------------------------------------

QString HFSPath(const QString& self)
{
    if (self.isEmpty() || !self.contains(QLatin1Char('/'))) return self;
    const bool absolute = self.startsWith(QLatin1Char('/'));
    // The root is not marked as a folder here; its prefix "Root:" already ends in a colon and
    // would otherwise get two.
    const bool directory = self.size() > 1 && self.endsWith(QLatin1Char('/'));
    QStringList components;
    for (const QString& part : self.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String(".."))
            components.append(QString()); // "::" steps up in HFS
        else
            components.append(QString(part).replace(QLatin1Char(':'), QLatin1Char('/')));
    }
    // The leading colon marks a relative path. With an empty first component from "..", "../a"
    // becomes "::a", which POSIXPath reads back as "../a".
    QString result = absolute ? kVolumeName + QLatin1Char(':') : QStringLiteral(":");
    result += components.join(QLatin1Char(':'));
    if (directory && !components.isEmpty()) result += QLatin1Char(':');
    return result;
}

QString POSIXPath(const QString& self)
{
    if (self.isEmpty()) return self;
    if (self.startsWith(QLatin1Char('~')) || self.startsWith(QLatin1Char('/')))
        return stringByExpandingTildeInPath(self);
    if (self.contains(QLatin1Char(':'))) {
        QStringList parts = self.split(QLatin1Char(':'));
        // A leading colon makes the first part empty, which marks a relative path. A text whose
        // first part is neither empty nor the volume name falls through and just gets a "/" in
        // front.
        const bool relative = parts.first().isEmpty();
        if (relative || parts.first() == kVolumeName) {
            parts.removeFirst();
            // Just one empty part at the end is the folder mark; further empty parts are parent
            // steps. "::" splits into three, loses the first and the last, and the one left gives
            // "..".
            if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast(); // folder mark
            QStringList components;
            for (const QString& part : parts)
                components.append(part.isEmpty()
                                      ? QStringLiteral("..")
                                      : QString(part).replace(QLatin1Char('/'), QLatin1Char(':')));
            const QString joined = components.join(QLatin1Char('/'));
            // An empty relative result comes from ":" and means the current folder; the volume
            // alone, "Root:", gives "/" below.
            if (relative) return joined.isEmpty() ? QStringLiteral(".") : joined;
            return QLatin1Char('/') + joined;
        }
    }
    return QLatin1Char('/') + self;
}

// --- Standardising ----------------------------------------------------------

QStringList standardizedPathComponents(const QString& self)
{
    QStringList result;
    if (self.isEmpty()) return result;
    const bool absolute = self.startsWith(QLatin1Char('/'));
    // The root is stored as an element of its own, which lets callers tell absolute from relative
    // lists and makes two absolute paths share their first element.
    if (absolute) result.append(QStringLiteral("/"));
    for (const QString& part : self.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // The root stays: "/.." is "/".
            if (!result.isEmpty() && !(absolute && result.size() == 1)) result.removeLast();
            continue;
        }
        result.append(part);
    }
    return result;
}

namespace {

// Whether self is a path standardizing leaves as it is: no empty, "." or
// ".." component and no slash at its end, the root alone excepted. Most
// paths are, and then need no splitting.
bool isStandardizedPath(const QString& self)
{
    const qsizetype n = self.size();
    if (n == 0) return false;
    const QChar* u = self.constData();
    if (n == 1 && u[0] == QLatin1Char('/')) return true;
    qsizetype start = u[0] == QLatin1Char('/') ? 1 : 0;
    // Runs one past the last unit so that the end closes the last component like a slash does. For
    // "a/" that last component has length 0, and the path is reported as not standardized.
    for (qsizetype i = start; i <= n; ++i) {
        if (i < n && u[i] != QLatin1Char('/')) continue;
        const qsizetype length = i - start;
        if (length == 0) return false;
        if (u[start] == QLatin1Char('.') &&
            (length == 1 || (length == 2 && u[start + 1] == QLatin1Char('.'))))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

// A path already in standard form is returned without splitting; the others are rebuilt, and
// "a/.." leaves no components.
QString standardizedPath(const QString& self)
{
    if (self.isNull()) return self;
    if (isStandardizedPath(self)) return self;
    QStringList components = standardizedPathComponents(self);
    if (components.isEmpty()) return emptyString;
    if (components.first() == QLatin1String("/")) {
        if (components.size() == 1) return components.first();
        // The root element gives way to an empty one because join adds the slash itself: "", "a"
        // and "b" make "/a/b", where "/" would make "//a/b".
        components.first() = emptyString;
    }
    return components.join(QLatin1Char('/'));
}

QString relativePathToDirectory(const QString& self, const QString& directory)
{
    if (self.isNull() || directory.isEmpty()) return QString();
    const QStringList path = standardizedPathComponents(stringByExpandingTildeInPath(self));
    const QStringList base = standardizedPathComponents(stringByExpandingTildeInPath(directory));
    // Counts the leading components both lists share. For "/a/x" relative to "/a/b" these are "/"
    // and "a", so one component of the folder is left and the result is "../x".
    qsizetype common = 0;
    while (common < path.size() && common < base.size() && path.at(common) == base.at(common))
        ++common;
    QString result;
    if (base.size() > common)
        result = QStringLiteral("../").repeated(base.size() - common);
    else
        result = QStringLiteral("./");
    bool first = true;
    for (qsizetype i = common; i < path.size(); ++i) {
        // A root left over (an absolute path against a relative folder)
        // would only double the slash.
        if (path.at(i) == QLatin1String("/")) continue;
        // The prefix already ends in a slash, so a separator is needed only from the second
        // component on.
        if (!first) result += QLatin1Char('/');
        result += path.at(i);
        first = false;
    }
    return result;
}

// Works on the text as it stands, without trimming first, so exactly one slash goes: "/a//" gives
// "/a/".
QString stringByDeletingFileComponent(const QString& self)
{
    if (self.isNull()) return self;
    if (self.endsWith(QLatin1Char('/'))) {
        const QString rest = self.left(self.size() - 1);
        return rest.isEmpty() ? emptyString : rest;
    }
    const qsizetype slash = self.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return emptyString;
    if (slash == 0) return QStringLiteral("/");
    return self.left(slash);
}

// --- Safe file names --------------------------------------------------------

void trimInvalidFilenameCharacters(QString& self)
{
    qsizetype start = 0;
    while (start < self.size() && isInvalidAtEnds(self.at(start)))
        ++start;
    qsizetype end = self.size();
    // Bounded by start, so a name made up of these units alone, such as "...", ends as an empty
    // text and not as a negative range.
    while (end > start && isInvalidAtEnds(self.at(end - 1)))
        --end;
    if (start > 0 || end < self.size()) self = self.mid(start, end - start);
}

QString stringByTrimmingInvalidFilenameCharacters(const QString& self)
{
    if (self.isEmpty()) return self;
    QString result = self;
    trimInvalidFilenameCharacters(result);
    return result;
}

// Trimming has to come before replacing: "/a:b/" is first cut to "a:b" and then becomes "a-b". The
// other way round the end slashes would turn into dashes, which trimming does not remove. A name
// like "..." comes out empty.
void createFilename(QString& self)
{
    if (self.isEmpty()) return;
    normalizeString(self, NormalizationFormC);
    trimInvalidFilenameCharacters(self);
    for (const QChar c : {QChar(u'/'), QChar(u':'), QChar(u'~'), QChar(u'\0')})
        if (self.contains(c)) self.replace(c, QLatin1Char('-'));
}

QString stringByCreatingFilename(const QString& self)
{
    if (self.isEmpty()) return self;
    QString result = self;
    createFilename(result);
    return result;
}

// Counts with the same helper as cutToBytes, so a measured length and a cut agree, lone surrogates
// included.
qsizetype fileSystemRepresentationLength(const QString& self)
{
    const unichar* units = unitsOf(self);
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < self.size();) {
        int count = 0;
        bytes += utf8Bytes(units, self.size(), i, &count);
        i += count;
    }
    return bytes;
}

void createFileSystemRepresentation(QString& self)
{
    cutToBytes(self, kMaxFileNameBytes);
}

void createFileSystemRepresentationAndAppendExtension(QString& self, const QString& extension)
{
    if (extension.isEmpty()) {
        createFileSystemRepresentation(self);
        return;
    }
    // The 1 is for the dot: "txt" leaves 254 - 3 - 1 = 250 bytes for the name. The extension is
    // measured in bytes, since its UTF-16 length would be too small for non-ASCII text.
    const qsizetype room = kMaxFileNameBytes - fileSystemRepresentationLength(extension) - 1;
    cutToBytes(self, qMax<qsizetype>(room, 0));
    const QString suffix = QLatin1Char('.') + extension;
    if (!self.endsWith(suffix)) self += suffix;
}

QString stringByCreatingFileSystemRepresentation(const QString& self)
{
    if (self.isEmpty()) return self;
    QString result = self;
    createFileSystemRepresentation(result);
    return result;
}

QString stringByCreatingFileSystemRepresentationByAppendingExtension(const QString& self,
                                                                     const QString& extension)
{
    if (self.isNull()) return self;
    QString result = self;
    createFileSystemRepresentationAndAppendExtension(result, extension);
    return result;
}

// --- Extensions -------------------------------------------------------------

bool isValidPathExtension(const QString& self)
{
    // The length limit counts UTF-16 units and not bytes.
    if (self.isEmpty() || self.size() > 15) return false;
    const CharacterSetRep* rep = alphaNumCharacterSetRep();
    for (const QChar c : self)
        if (!isInCharacterSetRep(rep, c.unicode())) return false;
    return true;
}

QString validPathExtension(const QString& self)
{
    QString extension = pathExtension(self);
    if (extension.isEmpty()) return emptyString;
    // Cuts at the first such unit, so "a.php?x=1" gives "php". If nothing is left before it, as in
    // "a.?x", the validity check fails and the result is emptyString.
    for (qsizetype i = 0; i < extension.size(); ++i) {
        if (QStringView(u"?&;=#").contains(extension.at(i))) {
            extension.truncate(i);
            break;
        }
    }
    return isValidPathExtension(extension) ? extension : emptyString;
}

bool pathMatchingExtensions(const QString& self, const QStringList& extensions)
{
    if (extensions.isEmpty()) return false;
    const QString extension = pathExtension(self);
    if (extension.isEmpty()) return false;
    return extensions.contains(extension, Qt::CaseInsensitive);
}

bool pathMatchingExtensionsOrTypes(const QString& self, const QStringList& extensionsOrTypes)
{
    if (self.isEmpty() || extensionsOrTypes.isEmpty()) return false;
    // The extension is tried first, so the file is not asked for its type when the name already
    // matches.
    if (pathMatchingExtensions(self, extensionsOrTypes)) return true;
    const QString type = HFSTypeOfFile(self);
    return !type.isEmpty() && extensionsOrTypes.contains(type, Qt::CaseSensitive);
}

QString stringByReplacingPathExtensionWith(const QString& self, const QString& extension)
{
    if (self.isNull() || extension.isNull()) return self;
    // Returned unchanged, trailing slashes included; on the way below they are lost, so "a.txt/"
    // with "rtf" gives "a.rtf".
    if (pathExtension(self) == extension) return self;
    const QString base = stringByDeletingPathExtension(self);
    return extension.isEmpty() ? base : stringByAppendingPathExtension(base, extension);
}

QString stringByAppendingPathExtensionIfNecessary(const QString& self, const QString& extension)
{
    if (self.isNull() || extension.isEmpty()) return self;
    // A path whose extension differs only in case is kept as written: "a.TXT" with "txt" stays
    // "a.TXT".
    if (pathExtension(self).compare(extension, Qt::CaseInsensitive) == 0) return self;
    return stringByAppendingPathExtension(self, extension);
}

// --- Natural order ----------------------------------------------------------

int compareWithLastPathComponent(const QString& self, const QString& string)
{
    return naturalCompare(self, string, nullptr);
}

int caseInsensitiveCompareWithLastPathComponent(const QString& self, const QString& string)
{
    return naturalCompare(self, string, upperCharsTable());
}

int nonUmlautedCaseInsensitiveCompareWithLastPathComponent(const QString& self,
                                                           const QString& string)
{
    return naturalCompare(self, string, upperUmlautsCharsTable());
}

bool isTemporaryPath(const QString& self)
{
    // The leading "::" is essential: without it the name would find this very function, which
    // would then call itself without end.
    return ::isTemporaryPath(self);
}

} // namespace varno
