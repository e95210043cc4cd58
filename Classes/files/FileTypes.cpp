/*
 * Sorts file name extensions, URL strings and MIME types into kinds such as archive, multimedia,
 * office or markup. Extension tests either search a QStringList or, for archives and multimedia,
 * go by the extension's length to one small table. The combined lists are put together from the
 * smaller ones, so a name added to an image or archive list also reaches the binary file types.
 * URL strings are first cut down to their path extension and then looked up in a list the caller
 * supplies. The MIME tests use no tables: they compare prefixes, suffixes or fragments of the
 * string, and one string can satisfy several of them.
 */
#include "Classes/files/FileTypes.h"

#include "Classes/text/CharacterTables.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"

#include <cstring>
#include <initializer_list>

namespace varno {

namespace {

// Extension tables by length, lower case. The archive and multimedia tests
// pick the table of the extension's length; the lists join them in order.
const char* const archiveTypes2[] = {"gz", "bz", "7z", nullptr};
// The nullptr at the end of each table is what stops the loops over it; without it they would run
// past the array. An entry must have exactly the length its table stands for, because the tests
// pick the table by length and would never find a misplaced one. "smi" stands here and in
// multimediaTypes3, so it counts as both archive and multimedia.
const char* const archiveTypes3[] = {"tgz", "tar", "bz2", "bin", "hqx", "sit", "zip", "jar",  "dmg",
                                     "smi", "img", "lha", "lzh", "iso", "rar", "arj", nullptr};
const char* const archiveTypes4[] = {"sitx", "gzip", "bzip", nullptr};
const char* const archiveTypes5[] = {"bzip5", nullptr};
const char* const archiveTypes7[] = {"torrent", nullptr};
const char* const archiveTypes11[] = {"sparseimage", nullptr};

const char* const multimediaTypes2[] = {"ra", "rm", "qt", "au", "dv", nullptr};
const char* const multimediaTypes3[] = {
    "avi", "vfw", "swf", "swa", "viv", "ram", "wmv", "wma", "asf", "asx", "wvx", "mov",  "mqv",
    "mpe", "mpm", "mpa", "mpv", "m1v", "m1a", "m1s", "m15", "m2v", "m2a", "m3u", "m75",  "mpg",
    "mp2", "mp3", "m3u", "m4a", "m4b", "m4v", "mp4", "m4p", "aif", "wav", "snd", "mid",  "rmi",
    "3gp", "3g2", "flc", "bwf", "pls", "cel", "gsm", "dvd", "qht", "amr", "aac", "sdp",  "atr",
    "dif", "sdv", "sd2", "smf", "smi", "caf", "kar", "amc", "sml", "qtz", "flv", nullptr};
const char* const multimediaTypes4[] = {"moov", "mpeg", "mpv2", "mpga", "divx", "aiff", "aifc",
                                        "midi", "3gpp", "3gp2", "qtpf", "adts", "skin", "smil",
                                        "rtsp", "cdda", "qhtm", "rmvb", nullptr};
// Also serves the player test: at five characters it counts as video.
const char* const multimediaTypes5[] = {"movie", nullptr};

// The player tables of isMultimediaType(extension, audio, video, embedded).
const char* const audioExtensions2[] = {"ra", "au", nullptr};
// The player tables cover less than the multimedia tables. "aac", for instance, is in
// multimediaTypes3 but in no player table, so the one-argument isMultimediaType accepts it while
// the four-argument one refuses it whatever the flags.
const char* const audioExtensions3[] = {"ram", "wma", "mp3", "m3u", "m4a", "mpa", "m4p",
                                        "aif", "m2a", "wav", "snd", "mid", "rmi", nullptr};
const char* const audioExtensions4[] = {"aifc", "aiff", "mpga", "midi", nullptr};
const char* const videoExtensions2[] = {"rm", "qt", nullptr};
const char* const videoExtensions3[] = {"mp2", "mpe", "wmv", "asf", "asx",  "mov",
                                        "avi", "mpe", "m1v", "mp4", "m2v",  "mpg",
                                        "3g2", "flc", "wvx", "flv", nullptr};
const char* const videoExtensions4[] = {"mpeg", "divx", "moov", "mpv2", "rmvb", nullptr};
const char* const embeddedExtensions3[] = {"swf", "viv", nullptr};

void appendTable(QStringList& list, const char* const* table)
{
    for (; *table; ++table)
        list.append(QString::fromLatin1(*table));
}

// Compares through upperCharsTable, as every unit-wise case-insensitive test does.
bool tableContainsNoCase(const char* const* table, const QString& extension)
{
    // Reads the string's own UTF-16 units without a copy; the pointer stays valid because the
    // string is not changed during the loop.
    const auto* units = reinterpret_cast<const unichar*>(extension.constData());
    const long length = long(extension.size());
    for (; *table; ++table)
        if (fastCaseInsensitiveCompareUnicharsWithChars(units, length, *table,
                                                        long(std::strlen(*table))) == 0)
            return true;
    return false;
}

// The units already lowered, compared exactly with lower-case entries.
bool tableContainsLowered(const char* const* table, const unichar* lowered, qsizetype length)
{
    // An entry matches when string and entry end together. With lowered "mp" and entry "mp3" the
    // inner loop stops at i = 2, which equals length, but entry[2] is '3' and not the terminator,
    // so the search goes on.
    for (; *table; ++table) {
        const char* entry = *table;
        qsizetype i = 0;
        // The length test comes first so that lowered is never read past its end, and the entry's
        // terminator stops the loop for entries shorter than the string.
        while (i < length && entry[i] &&
               unichar(static_cast<unsigned char>(entry[i])) == lowered[i])
            ++i;
        if (i == length && entry[i] == '\0') return true;
    }
    return false;
}

QStringList listOf(std::initializer_list<const char*> names)
{
    QStringList list;
    list.reserve(qsizetype(names.size()));
    for (const char* name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

bool beginsWith(const QString& self, QLatin1StringView prefix)
{
    return self.startsWith(prefix, Qt::CaseInsensitive);
}

bool endsWith(const QString& self, QLatin1StringView suffix)
{
    return self.endsWith(suffix, Qt::CaseInsensitive);
}

// Fragments may match anywhere in the string, so callers put a "/" in front where the fragment has
// to open the subtype. One case rule applies to the whole list; mixed rules need separate calls.
bool containsAny(const QString& self, std::initializer_list<const char*> fragments,
                 Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    for (const char* fragment : fragments)
        if (self.contains(QLatin1StringView(fragment), cs)) return true;
    return false;
}

} // namespace

// --- Lists ------------------------------------------------------------------

QStringList executableTypes()
{
    // Built on the first call and kept. Callers get an implicitly shared copy, so changing their
    // list does not alter this one.
    static const QStringList list = listOf({"class", "exe"});
    return list;
}

QStringList richTextTypes()
{
    static const QStringList list = listOf({"rtf", "rtfd"});
    return list;
}

QStringList markupTypes()
{
    static const QStringList list =
        listOf({"sgm", "sgml", "dtd", "xml", "xsl", "xslt", "xbl", "ent", "wml", "opml", "plist",
                "sdef", "ooutline", "idata", "xmloutline"});
    return list;
}

QStringList imageTypes()
{
    static const QStringList list =
        listOf({"jpeg", "jpe", "jpg", "jfif", "ief", "gif", "png", "bmp", "tiff", "tif", "ras",
                "cmx",  "ico", "pnm", "pbm",  "pgm", "ppm", "rgb", "xbm", "xwd",  "cod", "mjpg"});
    return list;
}

// Built anew from the tables on each call, unlike the static lists; isArchiveType reads the tables
// directly and does not need it.
QStringList archiveTypes()
{
    QStringList list;
    list.reserve(64);
    for (const char* const* table : {archiveTypes2, archiveTypes3, archiveTypes4, archiveTypes5,
                                     archiveTypes7, archiveTypes11})
        appendTable(list, table);
    return list;
}

QStringList multimediaTypes()
{
    QStringList list;
    list.reserve(128);
    for (const char* const* table :
         {multimediaTypes2, multimediaTypes3, multimediaTypes4, multimediaTypes5})
        appendTable(list, table);
    return list;
}

QStringList officeTypesIncludingMSWord(bool msWord, bool openOffice, bool starOffice, bool pdf,
                                       bool postScript)
{
    // The spreadsheet and presentation types are always included; the flags only add to them. With
    // all flags false the list has these 11 entries, with all true 27.
    QStringList list =
        listOf({"xls", "xlsx", "xla", "xlc", "xlm", "xlt", "xlw", "pps", "pot", "ppt", "pptx"});
    if (msWord) list += listOf({"word", "doc", "docm", "docx", "dot", "dotm", "dotx"});
    if (openOffice) list += listOf({"odt", "ott"});
    if (starOffice) list += listOf({"stw", "sxw"});
    if (pdf) list += listOf({"pdf"});
    if (postScript) list += listOf({"postscript", "ps", "eps", "ai"});
    return list;
}

QStringList officeTypes()
{
    static const QStringList list = officeTypesIncludingMSWord(true, true, true, true, true);
    return list;
}

// Joins the lists without dropping duplicates, so "smi" appears twice, once from multimedia and
// once from archives. That makes no difference to a membership test but does to code that counts
// or displays the entries. Markup types are left out.
QStringList binaryFileTypesIncludingRichText(bool richText, bool msWord, bool openOffice,
                                             bool starOffice, bool pdf, bool postScript)
{
    QStringList list;
    list.reserve(256);
    list += imageTypes();
    list += multimediaTypes();
    list += archiveTypes();
    list += executableTypes();
    list += officeTypesIncludingMSWord(msWord, openOffice, starOffice, pdf, postScript);
    if (richText) list += richTextTypes();
    list.append(QStringLiteral("dat"));
    return list;
}

QStringList binaryFileTypes()
{
    static const QStringList list =
        binaryFileTypesIncludingRichText(true, true, true, true, true, true);
    return list;
}

// --- Extension tests --------------------------------------------------------

bool isExecutableType(const QString& extension)
{
    return containsStringNoCase(executableTypes(), extension);
}

// Uses the list with every flag set, so "pdf", "ps" and "ai" count as office types here too.
bool isOfficeType(const QString& extension)
{
    return containsStringNoCase(officeTypes(), extension);
}

bool isRichTextType(const QString& extension)
{
    return containsStringNoCase(richTextTypes(), extension);
}

bool isMarkupType(const QString& extension)
{
    return containsStringNoCase(markupTypes(), extension);
}

bool isImageType(const QString& extension)
{
    return containsStringNoCase(imageTypes(), extension);
}

bool isBinaryFileType(const QString& extension)
{
    return containsStringNoCase(binaryFileTypes(), extension);
}

bool isArchiveType(const QString& extension)
{
    // The size counts UTF-16 units and the extension comes without its dot: "zip" is looked up
    // among the three-letter names, while ".zip" has size 4 and is not found. An extension of a
    // new length needs its own table, a case here and a place in archiveTypes().
    switch (extension.size()) {
    case 2:
        return tableContainsNoCase(archiveTypes2, extension);
    case 3:
        return tableContainsNoCase(archiveTypes3, extension);
    case 4:
        return tableContainsNoCase(archiveTypes4, extension);
    case 5:
        return tableContainsNoCase(archiveTypes5, extension);
    case 7:
        return tableContainsNoCase(archiveTypes7, extension);
    case 11:
        return tableContainsNoCase(archiveTypes11, extension);
    default:
        return false;
    }
}

bool isMultimediaType(const QString& extension)
{
    switch (extension.size()) {
    case 2:
        return tableContainsNoCase(multimediaTypes2, extension);
    case 3:
        return tableContainsNoCase(multimediaTypes3, extension);
    case 4:
        return tableContainsNoCase(multimediaTypes4, extension);
    case 5:
        return tableContainsNoCase(multimediaTypes5, extension);
    default:
        return false;
    }
}

// Answers whether the extension belongs to one of the kinds switched on; with all three flags
// false the result is always false. The embedded flag matters only for three-letter extensions,
// the only length with such a table.
bool isMultimediaType(const QString& extension, bool audio, bool video, bool embedded)
{
    const qsizetype length = extension.size();
    // These two checks must stay ahead of the lowering loop: they leave lengths 2 to 4, which is
    // what the four-unit buffer can hold.
    if (length < 2 || length > 5) return false;
    if (length == 5) return video && tableContainsNoCase(multimediaTypes5, extension);

    const unichar* lower = lowerCharsTable();
    if (!lower) return false;
    unichar lowered[4];
    // Each unit is lowered once here, so that up to three tables can then be searched with plain
    // comparisons. The unit itself is the index, so the table has to cover all 65536 values.
    for (qsizetype i = 0; i < length; ++i)
        lowered[i] = lower[extension.at(i).unicode()];

    switch (length) {
    case 2:
        return (audio && tableContainsLowered(audioExtensions2, lowered, length)) ||
               (video && tableContainsLowered(videoExtensions2, lowered, length));
    case 3:
        return (audio && tableContainsLowered(audioExtensions3, lowered, length)) ||
               (video && tableContainsLowered(videoExtensions3, lowered, length)) ||
               (embedded && tableContainsLowered(embeddedExtensions3, lowered, length));
    default: // 4
        return (audio && tableContainsLowered(audioExtensions4, lowered, length)) ||
               (video && tableContainsLowered(videoExtensions4, lowered, length));
    }
}

// --- URL strings ------------------------------------------------------------

QString stringURLPathExtension(const QString& self)
{
    if (self.size() <= 1) return QString();
    QString path = self;
    // A string starting with "." or "/" is taken as a path and used whole, even if "://" occurs
    // later in it.
    if (!self.startsWith(u'.') && !self.startsWith(u'/')) {
        const qsizetype scheme = self.indexOf(QLatin1StringView("://"));
        if (scheme >= 0) {
            qsizetype start = -1;
            for (qsizetype i = scheme + 3; i < self.size(); ++i) {
                const QChar c = self.at(i);
                if (c == u'/' || c == u'?') {
                    start = i;
                    break;
                }
            }
            if (start < 0) return QString();
            path = self.mid(start);
        }
    }
    QString extension = pathExtension(path);
    if (extension.isEmpty()) return QString();
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const QChar c = extension.at(i);
        if (c == u'?' || c == u'&' || c == u';' || c == u'=' || c == u'#') {
            // Nothing stands between the dot and the delimiter, as in "file.?x", so there is no
            // extension.
            if (i == 0) return QString();
            extension.truncate(i);
            break;
        }
    }
    return extension;
}

bool stringURLMatchingExtensions(const QString& self, const QStringList& extensions)
{
    // With no extensions to match, the URL need not be taken apart.
    if (extensions.isEmpty()) return false;
    return containsStringNoCase(extensions, stringURLPathExtension(self));
}

// --- MIME types -------------------------------------------------------------

bool isTextMIMEType(const QString& self)
{
    return beginsWith(self, QLatin1StringView("text/"));
}

bool isImageMIMEType(const QString& self)
{
    return beginsWith(self, QLatin1StringView("image/"));
}

bool isHTMLMIMEType(const QString& self)
{
    // Any "text/" type is accepted, "text/plain" included; the fragment adds types such as
    // "application/xhtml+xml".
    return isTextMIMEType(self) || self.contains(QLatin1StringView("htm"), Qt::CaseInsensitive);
}

bool isMarkupMIMEType(const QString& self)
{
    if (isTextMIMEType(self)) return true;
    // Outside "text/", only "application/" types can be markup, so "image/svg+xml" gives false
    // although it contains "xml".
    if (!beginsWith(self, QLatin1StringView("application/"))) return false;
    // "rdf" and "rss" are matched in lower case only, the other fragments in any case.
    // "application/RSS+XML" still passes, through "xml".
    return containsAny(self, {"htm", "sgml", "xml"}) ||
           containsAny(self, {"rdf", "rss"}, Qt::CaseSensitive) || containsAny(self, {"rsd"});
}

bool isPlainTextMIMEType(const QString& self)
{
    // The whole string has to match, so "text/plain; charset=utf-8" gives false. Parameters must
    // be removed before the call; the same holds for the tests that look at the end of the string.
    return self.compare(QLatin1StringView("text/plain"), Qt::CaseInsensitive) == 0;
}

bool isWebArchiveMIMEType(const QString& self)
{
    return self.compare(QLatin1StringView("application/x-webarchive"), Qt::CaseInsensitive) == 0;
}

bool isMultimediaMIMEType(const QString& self)
{
    // The leading slash ties a fragment to the start of the subtype, while "msmetafile" may stand
    // anywhere, as in "application/x-msmetafile".
    return beginsWith(self, QLatin1StringView("audio/")) ||
           beginsWith(self, QLatin1StringView("video/")) ||
           containsAny(self, {"/wmf", "/x-wmf", "/asf", "/x-asf", "/asx", "/x-asx", "msmetafile"});
}

bool isPDFMIMEType(const QString& self)
{
    return endsWith(self, QLatin1StringView("/pdf")) || endsWith(self, QLatin1StringView("/x-pdf"));
}

bool isPostScriptMIMEType(const QString& self)
{
    return endsWith(self, QLatin1StringView("/postscript")) ||
           endsWith(self, QLatin1StringView("/x-postscript"));
}

bool isRTFMIMEType(const QString& self)
{
    // "text/rtf" passes here and in isTextMIMEType, so a caller that tells the two apart has to
    // ask for RTF first.
    return endsWith(self, QLatin1StringView("/rtf")) ||
           endsWith(self, QLatin1StringView("/x-rtf")) ||
           self.contains(QLatin1StringView("richtext"), Qt::CaseSensitive);
}

bool isMSWordMIMEType(const QString& self)
{
    if (self.contains(QLatin1StringView("msword"), Qt::CaseInsensitive)) return true;
    // Compared at the end of the string and not as fragments, because "/doc" would otherwise also
    // match a subtype like "/document".
    for (const char* suffix : {"/doc", "/docx", "/x-doc", "/x-docx", "/dot", "/x-dot"})
        if (endsWith(self, QLatin1StringView(suffix))) return true;
    return false;
}

bool isMSExcelMIMEType(const QString& self)
{
    // Fragments suffice here: "/xls" covers "/xlsx" as well, and "excel" finds
    // "application/vnd.ms-excel".
    return containsAny(self, {"excel", "/xls", "/x-xls"});
}

bool isMSPowerPointMIMEType(const QString& self)
{
    return containsAny(self, {"powerpoint", "/ppt", "/x-ppt"});
}

bool isMSOfficeMIMEType(const QString& self)
{
    return isMSWordMIMEType(self) || isMSPowerPointMIMEType(self) || isMSExcelMIMEType(self);
}

bool isStarOfficeMIMEType(const QString& self)
{
    // Being a fragment test, it also accepts longer subtypes such as
    // "application/vnd.sun.xml.writer.template", but not the spreadsheet type
    // "application/vnd.sun.xml.calc".
    return self.contains(QLatin1StringView("/vnd.sun.xml.writer"), Qt::CaseInsensitive);
}

bool isOpenOfficeMIMEType(const QString& self)
{
    // Covers text documents and subtypes that extend the name, such as
    // "opendocument.text-template"; "opendocument.spreadsheet" gives false.
    return self.contains(QLatin1StringView("/vnd.oasis.opendocument.text"), Qt::CaseInsensitive);
}

bool isStylesheetOrScriptMIMEType(const QString& self)
{
    // "text/css" and "text/javascript" also pass isTextMIMEType, isHTMLMIMEType and
    // isMarkupMIMEType, so the order of the tests matters to a caller that wants a single kind.
    return containsAny(self, {"css", "javascript", "pointplus"});
}

} // namespace varno
