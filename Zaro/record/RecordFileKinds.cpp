/*
 * Sorts files into kinds in two ways. The lookups by extension and type code go through one
 * constant table, in which a file may match several rows, and ask the MIME database about plain
 * text when the table has not settled it. Word documents are told by content instead: libmagic
 * reads the file, under a lock because one cookie serves all callers. The MIME database and the
 * cookie are made on first use, so callers need no set-up.
 */
#include "Zaro/record/RecordFileKinds.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMutex>

#include <magic.h>

namespace zaro {

namespace {

// An initializer_list does not own its elements. The lists in kKinds last because they are written
// in its initialiser; a row assigned a braced list later would point at an array that is gone.
struct KindRow {
    FileKind kind;
    std::initializer_list<const char*> extensions;
    std::initializer_list<const char*> types;
};

// Rows may overlap, so a lookup must not stop at the first match when it wants every kind: "scpt"
// is in two rows and gives 0x80 | 0x100 = 0x180.
const KindRow kKinds[] = {
    {FileKind::Text, {"txt", "text", "asc", "ascii", "log", "md", "markdown", "nfo"}, {}},
    {FileKind::RTF, {"rtf"}, {"'RTF '"}},
    {FileKind::AttributedText,
     {"rtfd", "doc", "dot", "docx", "dotx", "docm", "odt", "ott", "sxw", "stw", "wordml", "pages"},
     {}},
    {FileKind::WebArchive, {"webarchive"}, {}},
    {FileKind::TextClipping, {"textClipping", "clipping"}, {"'clpt'"}},
    {FileKind::ChatTranscript, {"chat", "ichat"}, {"'IMcl'"}},
    {FileKind::WordPerfect, {"wpd", "wp", "wp4", "wp5", "wp6", "wp7", "wpt"}, {"'WPD0'", "'WPD1'"}},
    {FileKind::Script, {"scpt", "scptd", "applescript"}, {"'osas'"}},
    {FileKind::CompiledScript, {"scpt", "scptd"}, {"'osas'"}},
    {FileKind::Sheet, {"tsv", "tab", "csv"}, {}},
    {FileKind::Form, {"fdf", "xfdf"}, {}},
    {FileKind::PropertyList, {"plist"}, {}},
    {FileKind::XML,
     {"xml", "xsl", "xslt", "xsd", "dtd", "rss", "atom", "opml", "rdf", "kml", "gpx", "xliff",
      "xlf"},
     {}},
    {FileKind::Mail, {"eml", "emlx"}, {}},
    // The metadata files of both generations end in "1" or "2".
    {FileKind::DatabaseFile,
     {"zrBase2", "zrBase", "zrMeta", "zrLookup", "zrTags", "database", "zrRecord", "lock", "zrq1",
      "zr1", "qv1", "zrq2", "zr2", "qv2"},
     {}},
};

bool isListedType(const QString& type, std::initializer_list<const char*> list)
{
    // Empty is the default argument and means that no type code is known. The quotes and padding
    // in the table belong to the code, so 'RTF ' must arrive with both quotes and its space.
    if (type.isEmpty()) return false;
    for (const char* entry : list)
        if (type == QLatin1String(entry)) return true;
    return false;
}

bool rowMatches(const KindRow& row, const QString& extension, const QString& type)
{
    return isListedExtension(extension, row.extensions) || isListedType(type, row.types);
}

// The MIME database knows text extensions no list names.
bool isMimeTextExtension(const QString& extension)
{
    if (extension.isEmpty()) return false;
    static const QMimeDatabase database;
    // The database matches patterns against file names, so the extension is given a stem: "csv" is
    // looked up as "x.csv".
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
    for (const QMimeType& type : types)
        if (type.inherits(QStringLiteral("text/plain"))) return true;
    return false;
}

} // namespace

bool isListedExtension(const QString& extension, std::initializer_list<const char*> list)
{
    if (extension.isEmpty()) return false;
    for (const char* entry : list)
        if (extension.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0) return true;
    return false;
}

FileKinds fileKindsOf(const QString& extension, const QString& type)
{
    FileKinds kinds;
    for (const KindRow& row : kKinds)
        if (rowMatches(row, extension, type)) kinds |= row.kind;
    // "csv" gets Sheet from the table and Text from here, 0x201 in all; "md" is Text by the table
    // already and skips the slower lookup.
    if (!kinds.testFlag(FileKind::Text) && isMimeTextExtension(extension)) kinds |= FileKind::Text;
    return kinds;
}

bool isFileOfKind(FileKind kind, const QString& extension, const QString& type)
{
    for (const KindRow& row : kKinds)
        if (row.kind == kind && rowMatches(row, extension, type)) return true;
    return kind == FileKind::Text && isMimeTextExtension(extension);
}

QStringList fileTypesOfKinds(std::initializer_list<FileKind> kinds)
{
    QStringList types;
    for (FileKind kind : kinds)
        for (const KindRow& row : kKinds) {
            if (row.kind != kind) continue;
            for (const char* extension : row.extensions)
                types << QLatin1String(extension);
            for (const char* type : row.types)
                types << QLatin1String(type);
        }
    // Asking for Script and CompiledScript collects seven entries, of which "scpt", "scptd" and
    // 'osas' come twice; four remain, each at its first place.
    types.removeDuplicates();
    return types;
}

bool isWordFile(const QString& path)
{
    if (path.isEmpty()) return false;
    // libmagic reads the compound file's own streams, which the MIME
    // database's patterns do not.
    static QMutex mutex;
    // The language runs this initialiser once, even with several threads arriving together. A
    // failed load leaves null for good, so later calls return false without another try.
    static magic_t cookie = [] {
        magic_t made = magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS | MAGIC_ERROR);
        if (made && magic_load(made, nullptr) != 0) {
            magic_close(made);
            made = nullptr;
        }
        return made;
    }();
    if (!cookie) return false;
    const QByteArray file = QFile::encodeName(path);
    // A cookie must not be used by two threads at once, and the returned string belongs to it
    // until its next use. The lock is therefore held until the comparisons below are done.
    QMutexLocker lock(&mutex);
    const char* type = magic_file(cookie, file.constData());
    if (!type) return false;
    const QLatin1String mime(type);
    return mime == QLatin1String("application/msword") ||
           mime.startsWith(QLatin1String("application/vnd.ms-word")) ||
           mime.startsWith(
               QLatin1String("application/vnd.openxmlformats-officedocument.wordprocessingml"));
}

} // namespace zaro
