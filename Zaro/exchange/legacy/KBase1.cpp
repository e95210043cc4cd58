/*
 * Opens an older database package and writes its records out as a folder tree in which groups
 * become folders, other rows become files, and each folder gets a storage list with the records'
 * properties. openDatabaseAtPath must succeed first: it loads the package into m_brain and finds
 * the root table, and the row and table pointers used afterwards point into that package.
 * exportRecordsToPath then walks the tables recursively; for each row kbase1ExportFileName settles
 * name and extension, writeContent produces the file, and kbase1RowStorage adds the entry to the
 * list. Rows that fail are noted and the walk goes on with the next one.
 */
#include "Zaro/exchange/legacy/KBase1.h"

#include "Classes/files/Aliases.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/FileTypes.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/markup/MarkupFileTypes.h"
#include "Classes/text/Paths.h"
#include "Classes/urls/URL.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/record/RecordFileKinds.h"
#include "platform/Base.h"
#include "platform/Dates.h"
#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

#include <exception>

using legacy::Node;

// --- Services ------------------------------------------------------------------

KBase1Services::~KBase1Services() = default;

// The base class has no helper behind it; false sends writeRTFDPackage on to its own writer.
bool KBase1Services::writeRTFDData(const QByteArray&, const QString&)
{
    return false;
}

namespace {
// Not owned: whoever sets it must keep the object alive until another pointer or null is set.
KBase1Services* g_services = nullptr;

QString localized(const char* text)
{
    return platform::localizedString("", QString::fromUtf8(text));
}

QString expandedText(const Node& row, quint16 column)
{
    return varno::stringByExpandingTildeInPath(legacy::textAtColumn(row, column));
}

// Column 4 read as a URL: a file URL for a path, else the URL string, retried
// with percent escapes in UTF-8 and then in ISO Latin 1.
varno::URLValue rowURL(const Node& row)
{
    // Trimmed because stored URLs may carry blanks or line ends, which would spoil both the test
    // for a leading slash and the parsing.
    const QString text = expandedText(row, KBase1::kURLColumn).trimmed();
    if (text.isEmpty()) return {};
    if (text.startsWith(QLatin1Char('/'))) return varno::URLValue::fileURLWithPath(text);
    varno::URLValue url = varno::URLValue::URLWithString(text);
    for (varno::StringEncoding encoding : {kStringEncodingUTF8, kStringEncodingISOLatin1}) {
        // Checked at the top of each round, so escaping is used only if the text failed as it
        // stands, and ISO Latin 1 only if UTF-8 failed too.
        if (!url.isNull()) break;
        const QString escaped = varno::stringByAddingPercentEscapesToURL(text, encoding);
        if (!escaped.isNull()) url = varno::URLValue::URLWithString(escaped);
    }
    return url;
}

// The last part of the URL's path, used as a substitute for a file name. A bare host or a path of
// "/" names nothing and gives null.
QString urlLastPathComponent(const Node& row)
{
    const varno::URLValue url = rowURL(row);
    if (url.isNull()) return QString();
    const QString path = url.path();
    if (path.isEmpty() || path == QLatin1String("/")) return QString();
    return varno::lastPathComponent(path);
}

// Two empty strings do not count as the same, so two names that both lack an extension are not
// taken as having matching ones.
bool sameText(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool writeData(const QByteArray& data, const QString& path)
{
    QString error;
    if (platform::FileSystem::replaceFile(path, data, &error)) return true;
    platform::log(QStringLiteral("%1 cannot be written: %2").arg(path, error));
    return false;
}

// The row's content as RTF; *useHelper says whether the data is the old
// rich content itself (the helper writes that best).
QByteArray rtfOfContent(const Node* content, bool* useHelper)
{
    *useHelper = false;
    // Only an atom can hold content here; for anything else the empty result leaves the caller to
    // decide between failing and writing an empty document.
    if (!content || content->kind != legacy::NodeKind::Atom) return {};
    if (content->atomClass == legacy::AtomClass::RTF) {
        *useHelper = true;
        // Old RTF is passed on byte for byte. HTML and plain text below are rebuilt through a
        // QTextDocument and leave *useHelper false.
        return content->data;
    }
    QTextDocument document;
    if (content->atomClass == legacy::AtomClass::HTML)
        document.setHtml(QString::fromUtf8(content->data));
    else
        document.setPlainText(legacy::atomText(content));
    return platform::RtfWriter::write(document);
}

// HTML content is returned unchanged, RTF and plain text are converted through a QTextDocument.
// Missing content gives an empty array, which writeContent writes as an empty file.
QByteArray htmlOfContent(const Node* content)
{
    if (!legacy::hasContent(content) || content->kind != legacy::NodeKind::Atom) return {};
    if (content->atomClass == legacy::AtomClass::HTML) return content->data;
    QTextDocument document;
    if (content->atomClass == legacy::AtomClass::RTF)
        platform::RtfReader::read(content->data, &document);
    else
        document.setPlainText(legacy::atomText(content));
    return document.toHtml().toUtf8();
}

// Tries the helper first when the data is old rich content, then falls back to reading the RTF
// here and writing the package directly. Only an exception earns the helper a second attempt; a
// plain false goes straight to the fallback.
bool writeRTFDPackage(const QByteArray& rtf, bool useHelper, const QString& destination)
{
    if (useHelper) {
        KBase1Services* services = KBase1Services::shared();
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (services->writeRTFDData(rtf, destination)) return true;
                break;
            } catch (const std::exception& e) {
                platform::log(QStringLiteral("The helper failed to write %1: %2")
                                  .arg(destination, QString::fromLocal8Bit(e.what())));
                // After an exception the helper is ended and whatever it left at the destination
                // is removed, so that neither the second attempt nor the fallback meets a
                // half-written package.
                services->terminateHelper();
                varno::removeFileAtPath(destination);
            }
        }
    }
    QTextDocument document;
    QVariantMap attributes;
    if (!platform::Rtfd::readData(rtf, &document, &attributes)) return false;
    return platform::Rtfd::writePackage(document, attributes, destination);
}

} // namespace

// Never null: until services are set, and again after setShared with null, callers get a base
// object whose writeRTFDData answers false.
KBase1Services* KBase1Services::shared()
{
    static KBase1Services fallback;
    return g_services ? g_services : &fallback;
}

void KBase1Services::setShared(KBase1Services* services)
{
    g_services = services;
}

// --- The reader ------------------------------------------------------------------

KBase1::KBase1() = default;

KBase1::~KBase1()
{
    closeDatabase();
}

// m_root and m_properties point into the package held by m_brain, so they have to be cleared
// together with it. Opening calls this at the start and after a failure, which leaves no mix of
// two databases.
void KBase1::invalidate()
{
    m_brain.reset();
    m_resolvedPath.clear();
    m_filesPath.clear();
    m_root = nullptr;
    m_properties = nullptr;
    m_authenticated = false;
    m_exportPath.clear();
}

void KBase1::closeDatabase()
{
    // Nothing is ever written or scheduled against the old files: the
    // package was read whole at open.
    invalidate();
}

// Success needs both a database object and its "Root" table; the "Properties" table is optional
// here. Any earlier database is closed first, even if the new one then fails to open.
bool KBase1::openDatabaseAtPath(const QString& path, kernel::Progress* progress)
{
    invalidate();
    const QString fileName = QStringLiteral("Zaro");
    const QString extension = QStringLiteral("database");
    legacy::OpenError error = legacy::OpenError::None;
    m_brain = legacy::Package::open(path, fileName, extension, false, &error);
    if (!m_brain && error == legacy::OpenError::InUse) {
        const int answer = KBaseInteraction::shared()->runCriticalAlert(
            localized("Initialization"), localized("Database seems to be already in use!"),
            {localized("Cancel"), localized("Continue")});
        // 1 is the place of "Continue" in the button list, counted from 0. The second open passes
        // true to go ahead despite the use mark; any other answer leaves m_brain null and the open
        // fails below.
        if (answer == 1) m_brain = legacy::Package::open(path, fileName, extension, true, &error);
    }
    // Stepped whether or not the package opened, so a caller's count of databases stays right.
    if (progress) progress->stepProgress(QFileInfo(path).fileName());
    const Node* database = m_brain ? m_brain->firstDatabase() : nullptr;
    const Node* root = database ? m_brain->tableNamed(*database, QStringLiteral("Root")) : nullptr;
    // Covers three cases: no package, no database object and no root table. Only the last two are
    // logged here, with the one that applies.
    if (!root) {
        if (m_brain)
            platform::log(QStringLiteral("The older database %1 has no %2.")
                              .arg(path, database ? QStringLiteral("table \"Root\"")
                                                  : QStringLiteral("database object")));
        invalidate();
        return false;
    }
    m_root = root;
    // Links are resolved and the path standardized once, so that storedPath can compare paths
    // under the files folder as plain text.
    m_resolvedPath = varno::standardizedPath(varno::stringByResolvingLinksInPath(
        QFileInfo(varno::stringByExpandingTildeInPath(path)).absoluteFilePath()));
    m_filesPath = varno::stringByAppendingPathComponent(m_resolvedPath, QStringLiteral("Files"));
    // Only the first member is used, and only if it is really a row. Otherwise m_properties stays
    // null, propertyText gives null strings and authenticate refuses.
    if (const Node* properties = m_brain->tableNamed(*database, QStringLiteral("Properties"))) {
        if (!properties->members.isEmpty()) {
            const Node* row = m_brain->node(0, properties->members.first());
            if (row && row->kind == legacy::NodeKind::Row) m_properties = row;
        }
    }
    return true;
}

QString KBase1::propertyText(quint16 column) const
{
    return m_properties ? legacy::textAtColumn(*m_properties, column) : QString();
}

// A database whose stored user and password are both empty opens without a question. If either is
// set, the user is asked and both entries must match exactly, including case; cancelling counts as
// a refusal.
bool KBase1::authenticate()
{
    if (!m_properties) return false;
    const QString user = propertyText(0);
    const QString password = propertyText(1);
    if (user.isEmpty() && password.isEmpty()) return true;
    QString typedUser, typedPassword;
    if (!KBaseInteraction::shared()->askForLogin(
            user, localized("Database:\n %1").arg(m_resolvedPath), &typedUser, &typedPassword))
        return false;
    return typedUser == user && typedPassword == password;
}

bool KBase1::spotlightEnabled()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("Spotlight"));
}

const Node* KBase1::link(const Node& row, int n) const
{
    return m_brain ? legacy::linkAt(*m_brain, row, n) : nullptr;
}

bool KBase1::linkHasContent(const Node& row, int n) const
{
    return legacy::hasContent(link(row, n));
}

// A row without runs carries its title directly in its data; a row with runs keeps it in the atom
// behind the title link.
QString KBase1::title(const Node& row) const
{
    if (row.runs.isEmpty()) return QString::fromUtf8(row.data);
    return linkHasContent(row, kTitleLink) ? legacy::atomText(link(row, kTitleLink)) : QString();
}

QString KBase1::comment(const Node& row) const
{
    QString text = legacy::textAtColumn(row, kCommentColumn);
    // Link records may keep their comment in another column. It is consulted only when the usual
    // one is empty and the row has content or storage kind 0.
    if (text.isEmpty() && documentKind(row) == LinkKind &&
        (linkHasContent(row, kContentLink) ||
         legacy::unsignedAtColumn(row, kStorageKindColumn) == 0))
        text = legacy::textAtColumn(row, kAlternateCommentColumn);
    return text;
}

quint64 KBase1::flags(const Node& row)
{
    return legacy::unsignedAtColumn(row, kFlagsColumn);
}

// Bits 8 to 10 of the flags, a value from 0 to 7: flags of 0x300 give kind 3.
int KBase1::documentKind(const Node& row)
{
    return int((flags(row) >> 8) & 7);
}

// Three bits from position 4, with bit 13 added as the eights digit, so the range is 0 to 15.
// Flags of 0x2050 give 5 + 8 = 13.
unsigned KBase1::sortCode(const Node& row)
{
    const quint64 f = flags(row);
    return unsigned((f >> 4) & 7) + ((f & 0x2000) ? 8 : 0);
}

// Bits 17 to 19 of the flags: 0x60000 gives label 3.
unsigned KBase1::label(const Node& row)
{
    return unsigned((flags(row) >> 17) & 7);
}

// Data held in the row itself wins; the linked atom is read only when the column is empty.
QByteArray KBase1::data(const Node& row) const
{
    QByteArray bytes = legacy::blobAtColumn(row, kDataColumn);
    if (bytes.isEmpty()) bytes = legacy::atomBlob(link(row, kDataLink));
    return bytes;
}

// --- File path and name ------------------------------------------------------------

namespace {

// A stored path: tilde expanded, a relative one inside the old files folder.
// A relative path that climbs out of that folder is refused (empty).
QString storedPath(const KBase1& reader, const QString& text)
{
    QString path = varno::stringByExpandingTildeInPath(text);
    // Only text beginning with a dot is taken as relative to the files folder; everything else is
    // returned as stored after the tilde is expanded.
    if (!path.startsWith(QLatin1Char('.'))) return path;
    const QString files = reader.filesPath();
    path = varno::standardizedPath(varno::stringByAppendingPathComponent(files, path));
    // The slash is part of the comparison so that a sibling folder such as "Files2" does not pass
    // as lying inside "Files".
    if (path != files && !path.startsWith(files + QLatin1Char('/'))) {
        platform::log(QStringLiteral("The older database %1 names a file outside its files "
                                     "folder: %2")
                          .arg(reader.resolvedPath(), text));
        return QString();
    }
    return path;
}

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

// Finds the file a row refers to from its stored path and its alternate path. The stored path wins
// if a file is there; otherwise the alternate may replace it. A row whose path link has no content
// gives null, whatever the alternate column holds.
QString kbase1RowPath(const KBase1& reader, const Node& row, bool resolveLinks, bool mustExist)
{
    if (!reader.linkHasContent(row, KBase1::kPathLink)) return QString();
    const QString stored = legacy::textAtColumn(row, KBase1::kPathColumn);
    QString path = storedPath(reader, stored);
    if (fileExists(path)) return path;
    const QString alternate =
        storedPath(reader, legacy::textAtColumn(row, KBase1::kAlternatePathColumn));
    QString answer;
    // With nothing stored, the alternate is the only candidate and may itself be empty.
    if (stored.isEmpty()) {
        answer = alternate;
    } else if (!alternate.isEmpty() &&
               (varno::lastPathComponent(alternate) == varno::lastPathComponent(path) ||
                varno::parentPath(alternate) == varno::parentPath(path))) {
        // The alternate is accepted when it has the same file name or the same folder as the
        // stored path. For /a/x.pdf both /b/x.pdf and /a/y.pdf qualify, while /b/y.pdf is ignored
        // as unrelated.
        answer = alternate;
    } else {
        answer = resolveLinks && !path.isEmpty() ? varno::stringByResolvingLinksInPath(path) : path;
    }
    // Callers that read the file pass mustExist and get null for a missing one; writeLinkOrFile
    // does not, since it only records where the file should be.
    if (mustExist && !fileExists(answer)) return QString();
    return answer;
}

// Builds the name in two steps: a base from the title, file name or URL, then an extension chosen
// by storage kind and document kind. Its extension is more than cosmetic: _exportRecords puts it
// on the file it writes, and writeLinkOrFile chooses its format by it.
QString kbase1ExportFileName(const KBase1& reader, const Node& row)
{
    const quint64 flags = KBase1::flags(row);
    const QString column14 = legacy::textAtColumn(row, KBase1::kPathColumn);
    // Indexed rows keep the name of their outside file untouched, without any of the extension
    // rules below.
    if (flags & KBase1::kIndexedFlag) return varno::lastPathComponent(column14);

    const QString fileName =
        varno::lastPathComponent(varno::stringByExpandingTildeInPath(column14));
    const QString urlName = urlLastPathComponent(row);
    QString base;
    // The first non-empty candidate wins, so the title goes before the file name and the file name
    // before the URL's.
    for (const QString& candidate : {reader.title(row), fileName, urlName}) {
        if (!candidate.isEmpty()) {
            base = candidate;
            break;
        }
    }
    base = varno::stringByCreatingFilename(base);
    bool numbered = false;
    if (base.isEmpty()) {
        // A row with no usable name is called by its ID, for example "#57". Such a base is known
        // to have no extension, which numbered records.
        base = QStringLiteral("#%1").arg(row.ref.id);
        numbered = true;
    }
    // A group becomes a folder: its name takes no extension.
    if (reader.brain() && legacy::childTable(*reader.brain(), row))
        return varno::stringByCreatingFileSystemRepresentation(base);
    const QString baseExtension = numbered ? QString() : varno::validPathExtension(base);
    const QString fileExtension = varno::validPathExtension(fileName);
    const QString urlExtension = varno::validPathExtension(urlName);
    const bool hasFilePath = reader.linkHasContent(row, KBase1::kPathLink) ||
                             reader.linkHasContent(row, KBase1::kAlternatePathLink);
    // When marked is true the base's own extension is removed before the chosen one is added. A
    // title "report.doc" for a file report.doc, exported as RTF, becomes "report.rtf" rather than
    // "report.doc.rtf".
    bool marked = hasFilePath && sameText(baseExtension, fileExtension);

    // The base name's own extension (which then goes), else the file's,
    // else the URL's, whichever passes first.
    const auto fromBaseFileOrURL = [&](auto passes, bool withBase = true) -> QString {
        // The base is skipped with withBase false, for callers that have already tested its
        // extension themselves.
        if (withBase && !baseExtension.isEmpty() && passes(baseExtension)) {
            marked = true;
            return baseExtension;
        }
        if (!fileExtension.isEmpty() && passes(fileExtension)) return fileExtension;
        if (!urlExtension.isEmpty() && passes(urlExtension)) return urlExtension;
        return QString();
    };
    const auto isQuickTime = [](const QString& e) { return varno::isMultimediaType(e); };

    QString extension;
    const quint64 storageKind = legacy::unsignedAtColumn(row, KBase1::kStorageKindColumn);
    if (storageKind == 0) {
        switch (KBase1::documentKind(row)) {
        case KBase1::RTFKind:
        case KBase1::RTFDKind:
            extension = KBase1::documentKind(row) == KBase1::RTFKind ? QStringLiteral("rtf")
                                                                     : QStringLiteral("rtfd");
            // Any rich text extension in the title is replaced, not only one equal to the chosen
            // extension.
            if (!baseExtension.isEmpty() && varno::isRichTextType(baseExtension)) marked = true;
            break;
        case KBase1::WebPageKind:
            if (reader.linkHasContent(row, KBase1::kDataLink))
                extension = QStringLiteral("webarchive");
            else
                extension =
                    fromBaseFileOrURL([](const QString& e) { return varno::isHTMLExtension(e); });
            if (extension.isEmpty()) extension = QStringLiteral("html");
            break;
        case KBase1::MarkupKind:
            extension =
                fromBaseFileOrURL([](const QString& e) { return varno::isMarkupExtension(e); });
            if (extension.isEmpty()) extension = QStringLiteral("xml");
            break;
        case KBase1::LinkKind: {
            // An existing file decides the extension. The cases after it apply only while none has
            // been found: multimedia first, then an Internet location for a URL that is not a
            // file, and last "zrLink".
            const QString file = kbase1RowPath(reader, row, true, true);
            if (!file.isEmpty()) extension = varno::validPathExtension(file);
            if (extension.isEmpty() &&
                (reader.linkHasContent(row, KBase1::kDataLink) || isQuickTime(fileExtension) ||
                 (!file.isEmpty() && isQuickTime(varno::validPathExtension(file))))) {
                extension = fromBaseFileOrURL(isQuickTime);
                if (extension.isEmpty()) extension = QStringLiteral("mov");
            }
            if (extension.isEmpty()) {
                const varno::URLValue url = rowURL(row);
                if (!url.isNull() && !url.isFileURL()) {
                    extension = varno::pathExtensionForInternetLocation(url);
                    // Colons are replaced only when the row becomes an Internet location file, as
                    // titles of such links often hold a whole address.
                    if (!extension.isEmpty()) base.replace(QLatin1Char(':'), QLatin1Char('-'));
                }
            }
            // writeLinkOrFile looks for this very extension and writes a property list instead of
            // an Internet location, so the two places must agree.
            if (extension.isEmpty()) extension = QStringLiteral("zrLink");
            break;
        }
        default:
            extension = fromBaseFileOrURL(
                [](const QString& e) { return zaro::isFileOfKind(zaro::FileKind::Text, e); });
            if (extension.isEmpty()) extension = QStringLiteral("txt");
            break;
        }
    } else if (storageKind == 1) {
        const auto isImage = [](const QString& e) { return varno::isImageExtension(e, QString()); };
        // For pictures the order is the title's extension, the stored picture type, then the
        // file's and the URL's. Each must be an image extension; if none is, linked content means
        // "pdf" and its absence "jpeg".
        if (!baseExtension.isEmpty() && isImage(baseExtension)) {
            extension = baseExtension;
            marked = true;
        }
        if (extension.isEmpty()) {
            const QString typed =
                varno::pathExtensionForType(legacy::textAtColumn(row, KBase1::kPictureTypeColumn));
            if (!typed.isEmpty() && isImage(typed)) extension = typed;
        }
        if (extension.isEmpty()) extension = fromBaseFileOrURL(isImage, false);
        if (extension.isEmpty())
            extension = reader.linkHasContent(row, KBase1::kContentLink) ? QStringLiteral("pdf")
                                                                         : QStringLiteral("jpeg");
    }

    // Storage kinds above 1 choose no extension, so the base is returned with whatever extension
    // it already has.
    if (extension.isEmpty()) return varno::stringByCreatingFileSystemRepresentation(base);
    // Avoids a doubled extension: "Photo.jpg" with the extension "jpg" loses its ending here and
    // gets it back in the next call. The comparison ignores case.
    if (marked || sameText(baseExtension, extension))
        if (!baseExtension.isEmpty()) base = varno::stringByDeletingPathExtension(base);
    return varno::stringByCreatingFileSystemRepresentationByAppendingExtension(base, extension);
}

// --- Content ---------------------------------------------------------------------------

void kbase1SetFileDates(const KBase1& reader, const Node& row, const QString& path)
{
    const std::optional<double> created = legacy::atomDate(reader.link(row, KBase1::kCreationLink));
    const std::optional<double> modified =
        legacy::atomDate(reader.link(row, KBase1::kModificationLink));
    // With a creation date alone, the file's modification date is set to the same moment. With a
    // modification date alone the creation date is left as it is, and with neither the file is not
    // touched.
    if (created) {
        varno::setFileCreationDate(platform::dateFromReferenceSeconds(*created),
                                   platform::dateFromReferenceSeconds(modified.value_or(*created)),
                                   path);
    } else if (modified) {
        varno::setFileModificationDate(platform::dateFromReferenceSeconds(*modified), path);
    }
}

namespace {

bool writeLinkOrFile(const KBase1& reader, const Node& row, const QString& destination)
{
    // An Internet location is written only for a URL that is not a file and a destination not
    // named "zrLink". Everything else becomes a property list with the URL text and, if known, the
    // path.
    const varno::URLValue url = rowURL(row);
    if (!url.isNull() && !url.isFileURL() &&
        varno::pathExtension(destination) != QLatin1String("zrLink"))
        return varno::createInternetLocation(url, destination);
    QVariantMap link;
    link.insert(QStringLiteral("url"), expandedText(row, KBase1::kURLColumn));
    // Neither resolved nor required to exist: the link keeps its target even if the file is absent
    // at the moment, for instance on a volume that is not mounted.
    const QString path = kbase1RowPath(reader, row, false, false);
    if (!path.isEmpty()) link.insert(QStringLiteral("path"), path);
    const QByteArray bytes = platform::PropertyList::write(link);
    return !bytes.isEmpty() && writeData(bytes, destination);
}

// Writes one row's content in the form its kind calls for and returns false when there is nothing
// to write or writing fails. Rows standing for a file are settled first; the switch then handles
// documents held in the database. Only the plain text branch sets *encoding, the others leave it
// alone.
bool writeContent(const KBase1& reader, const Node& row, const QString& destination,
                  varno::StringEncoding* encoding)
{
    const quint64 storageKind = legacy::unsignedAtColumn(row, KBase1::kStorageKindColumn);
    const int kind = KBase1::documentKind(row);
    const bool hasContent = reader.linkHasContent(row, KBase1::kContentLink);
    const Node* content = reader.link(row, KBase1::kContentLink);

    const bool standsForFile = reader.linkHasContent(row, KBase1::kStoredFileLink) ||
                               storageKind == 1 || (KBase1::flags(row) & KBase1::kIndexedFlag);
    if (standsForFile) {
        const QString file = kbase1RowPath(reader, row, true, true);
        // A row that stands for a file gets a link to it, not a copy. If the file is missing, the
        // row's linked data is written instead, and a link record can still fall back to
        // writeLinkOrFile.
        if (!file.isEmpty()) return varno::createLinkWithPath(file, destination);
        if (reader.linkHasContent(row, KBase1::kDataLink))
            return writeData(legacy::atomBlob(reader.link(row, KBase1::kDataLink)), destination);
        if (kind == KBase1::LinkKind && (hasContent || storageKind == 0))
            return writeLinkOrFile(reader, row, destination);
        return false;
    }
    // Storage kind 0 without content goes on, so an empty document is still exported as an empty
    // file; other kinds have nothing to give.
    if (!hasContent && storageKind != 0) return false;

    switch (kind) {
    case KBase1::LinkKind: {
        const QString file = kbase1RowPath(reader, row, true, true);
        // Unlike the case above, the file is copied here, so the export holds its contents.
        if (!file.isEmpty()) return varno::copyPath(file, destination);
        return writeLinkOrFile(reader, row, destination);
    }
    case KBase1::RTFDKind: {
        // Stays true when the data column supplies the RTF, as that is old rich content too;
        // otherwise rtfOfContent sets it to match the content it found.
        bool useHelper = true;
        QByteArray rtf = legacy::blobAtColumn(row, KBase1::kDataColumn);
        if (rtf.isEmpty()) rtf = rtfOfContent(content, &useHelper);
        // An RTFD row without real RTF is reported as failed, whereas an RTF row with nothing in
        // it gets an empty document.
        if (rtf.isEmpty() || !platform::RtfReader::isRtf(rtf)) return false;
        return writeRTFDPackage(rtf, useHelper, destination);
    }
    case KBase1::RTFKind: {
        bool useHelper = false;
        QByteArray rtf = legacy::blobAtColumn(row, KBase1::kDataColumn);
        if (rtf.isEmpty()) rtf = rtfOfContent(content, &useHelper);
        // Gives an empty record a well-formed RTF file in place of one with no bytes.
        if (rtf.isEmpty()) rtf = platform::RtfWriter::write(QTextDocument());
        return writeData(rtf, destination);
    }
    case KBase1::WebPageKind:
    case KBase1::MarkupKind: {
        QByteArray bytes = legacy::blobAtColumn(row, KBase1::kDataColumn);
        if (bytes.isEmpty()) bytes = htmlOfContent(content);
        return writeData(bytes, destination);
    }
    default: {
        const QString text = legacy::atomText(content);
        // Text may end up in different encodings, so the one used is handed back and stored with
        // the record; a reader needs it to decode the file.
        return varno::writeToFileUsingSmallestEncoding(text.isNull() ? emptyString : text,
                                                       destination, false, encoding);
    }
    }
}

} // namespace

// Wraps writeContent for the export. Dates are applied after the content, because writing would
// change the modification date again, and a failed write reports encoding 0.
bool kbase1ExportRowContent(const KBase1& reader, const Node& row, const QString& destination,
                            bool setDates, varno::StringEncoding* encoding)
{
    varno::StringEncoding used = 0;
    const bool written = writeContent(reader, row, destination, &used);
    if (encoding) *encoding = written ? used : 0;
    if (written && setDates) kbase1SetFileDates(reader, row, destination);
    return written;
}

// Adds one record's properties to the folder's storage list under key, the name its file or
// subfolder has on disk. Empty texts, zero IDs and flags that are off are left out, so a missing
// entry means the default.
void kbase1RowStorage(const KBase1& reader, QVariantMap& storage, const Node& row,
                      const QString& key, const QString& fileName, const QString& filesFolder,
                      bool withGroupSettings, varno::StringEncoding encoding)
{
    const quint64 flags = KBase1::flags(row);
    const auto setFlag = [&](QVariantMap& record, const char* name, bool on) {
        if (on) record.insert(QString::fromLatin1(name), true);
    };
    QVariantMap record;
    record.insert(QStringLiteral("title"), reader.title(row));
    if (!fileName.isEmpty()) record.insert(QStringLiteral("filename"), fileName);
    const QString url = legacy::textAtColumn(row, KBase1::kURLColumn);
    if (!url.isEmpty()) record.insert(QStringLiteral("URL"), url);
    QString path = expandedText(row, KBase1::kPathColumn);
    if (path.startsWith(QLatin1Char('.')))
        path = varno::standardizedPath(varno::stringByAppendingPathComponent(filesFolder, path));
    if (!path.isEmpty()) {
        record.insert(QStringLiteral("path"), path);
        // Marked as indexed only with an absolute path; the flag alone is not enough.
        setFlag(record, "index",
                (flags & KBase1::kIndexedFlag) && path.startsWith(QLatin1Char('/')));
    }
    const QString comment = reader.comment(row);
    if (!comment.isEmpty()) record.insert(QStringLiteral("comment"), comment);
    const QString aliases = legacy::textAtColumn(row, KBase1::kAliasesColumn);
    if (!aliases.isEmpty()) record.insert(QStringLiteral("aliases"), aliases);
    record.insert(QStringLiteral("ID"), quint64(row.ref.id));
    if (withGroupSettings) {
        const unsigned sort = KBase1::sortCode(row);
        // sortCode can give up to 15, but codes 14 and 15 are stored as 0.
        record.insert(QStringLiteral("sort"), sort > 13 ? 0u : sort);
        if (const Node* table = reader.brain() ? legacy::childTable(*reader.brain(), row) : nullptr)
            record.insert(QStringLiteral("table"), table->name);
        setFlag(record, "reverse", flags & KBase1::kReverseFlag);
    }
    setFlag(record, "noClassify", flags & KBase1::kNoClassifyFlag);
    setFlag(record, "locked", flags & KBase1::kLockedFlag);
    setFlag(record, "state", flags & KBase1::kCheckedFlag);
    setFlag(record, "outline", flags & KBase1::kOutlineFlag);
    if (encoding != 0) record.insert(QStringLiteral("encoding"), qint64(encoding));
    if (reader.linkHasContent(row, KBase1::kThumbnailLink)) {
        // Records backed by a stored file or a picture get only a mark that they have a thumbnail;
        // for the others the image bytes are put into the list itself.
        if (reader.linkHasContent(row, KBase1::kStoredFileLink) ||
            legacy::unsignedAtColumn(row, KBase1::kStorageKindColumn) == 1)
            record.insert(QStringLiteral("thumb"), true);
        else
            record.insert(QStringLiteral("thumbdata"),
                          legacy::atomBlob(reader.link(row, KBase1::kThumbnailLink)));
    }
    const quint64 linkID = legacy::unsignedAtColumn(row, KBase1::kLinkIDColumn);
    if (linkID != 0) record.insert(QStringLiteral("linkID"), linkID);
    if (const unsigned l = KBase1::label(row)) record.insert(QStringLiteral("label"), l);
    storage.insert(key, record);
}

// --- The whole export --------------------------------------------------------------------

int KBase1::countSteps(const Node& table, QList<const Node*>& path) const
{
    // path holds the tables from the root down to this one, so a group that leads back into a
    // parent adds nothing, nor does one nested too deep. These are the limits _exportRecords
    // applies.
    if (path.contains(&table) || path.size() >= kMaxGroupDepth) return 0;
    path.append(&table);
    int steps = 0;
    for (quint32 id : table.members) {
        // Counts members whose row is missing as well, because _exportRecords steps the progress
        // once for each member before it looks at the row.
        ++steps;
        const Node* row = m_brain->node(table.ref.net, id);
        if (const Node* child = row ? legacy::childTable(*m_brain, *row) : nullptr)
            steps += countSteps(*child, path);
    }
    // Taken off again so that the path holds parents only; a table left in it would be skipped
    // when met on another branch.
    path.removeLast();
    return steps;
}

// Reports a failure in three places: the list of failed rows, the log shown to the user and the
// program log. The row may be null, which leaves the name empty; a row without a title is shown by
// its ID.
void KBase1::rowFailed(const Node* row, const QString& info)
{
    const QString name = row ? title(*row) : QString();
    const QString shown = name.isEmpty() && row ? QStringLiteral("#%1").arg(row->ref.id) : name;
    m_failedRows << QStringLiteral("%1: %2").arg(shown, info);
    LogDatasourceZaro::addItem(shown, info);
    platform::log(QStringLiteral("An old record was not converted: %1 (%2)").arg(shown, info));
}

bool KBase1::exportRecordsToPath(const QString& folder)
{
    if (!m_brain || !m_root) return false;
    m_failedRows.clear();
    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    // If a progress is already running, the steps go into it and it is left open for its owner;
    // only a progress begun here is ended here.
    const bool ownProgress = !progress.isProgressStarted();
    const QString exporting = localized("Exporting");
    if (ownProgress) {
        QList<const Node*> path;
        progress.beginProgress(exporting, countSteps(*m_root, path), false, true, true);
    }
    // The count is held at 0 or above, so an empty net does not show a negative number of items.
    LogDatasourceZaro::addItem(
        exporting, localized("%1 items").arg(qMax(0, m_brain->numberOfRowsInNet(0) - 1)));
    m_exportPath.clear();
    _exportRecords(*m_root, folder, false, &progress);
    if (ownProgress) progress.endProgress();
    LogDatasourceZaro::flush();
    return true;
}

// Exports one table into one folder and calls itself for each group in it. While it runs,
// m_exportPath lists the tables from the root to this one. False means the folder could not be
// created, the table is already being exported further up, or the progress asked to stop.
bool KBase1::_exportRecords(const Node& table, const QString& path, bool parentWasSheet,
                            ProgressHandler* progress)
{
    if (!varno::createPath(path)) {
        platform::log(QStringLiteral("The export folder %1 cannot be created.").arg(path));
        // Without the folder no member can be written, so each direct member is reported by itself
        // instead of vanishing from the result.
        for (quint32 id : table.members)
            rowFailed(m_brain->node(table.ref.net, id), localized("Failed"));
        return false;
    }
    // A damaged package may lead a group back into one of its own parents.
    if (m_exportPath.contains(&table)) return false;
    m_exportPath.append(&table);
    QVariantMap storage;
    bool go = true;
    for (qsizetype i = 0; i < table.members.size() && go; ++i) {
        const Node* row = m_brain->node(table.ref.net, table.members[i]);
        // A member that is not a row is handled like a missing one: it still takes its progress
        // step and is then passed over.
        if (row && row->kind != legacy::NodeKind::Row) row = nullptr;
        try {
            const QString fileName = row ? kbase1ExportFileName(*this, *row) : QString();
            // A stop request leaves the loop but not the method, so the storage list is still
            // written for what has been exported so far.
            if (progress && !progress->stepProgress(fileName, false)) {
                go = false;
                break;
            }
            const Node* child = row ? legacy::childTable(*m_brain, *row) : nullptr;
            const QString extension = varno::pathExtension(fileName);
            // Files are named by their position, not their title, which keeps the order and avoids
            // clashes between equal titles. Member 12 named "Notes.rtf" becomes "000012.rtf", a
            // group at the same place "000012"; the real name goes into the storage list.
            const QString key =
                child || !row || extension.isEmpty()
                    ? QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))
                    : QStringLiteral("%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(extension);
            const QString destination = varno::stringByAppendingPathComponent(path, key);
            if (!row) continue;
            if (child) {
                // Tested before descending so that the group itself is reported as failed; the
                // check at the top of the method would return without a word.
                if (m_exportPath.contains(child) || m_exportPath.size() >= kMaxGroupDepth) {
                    rowFailed(row, localized("Failed"));
                    continue;
                }
                _exportRecords(*child, destination, parentWasSheet, progress);
                // Set only after the group's contents are written, as adding files to a folder
                // changes its modification date.
                kbase1SetFileDates(*this, *row, destination);
                kbase1RowStorage(*this, storage, *row, key, fileName, m_filesPath, true, 0);
                continue;
            }
            const quint64 storageKind = legacy::unsignedAtColumn(*row, kStorageKindColumn);
            // Rows with nothing in them, and rows of storage kind 2 or more with neither content
            // nor a stored file, are passed over without being counted as failures.
            if (!legacy::hasContent(row) ||
                !(storageKind <= 1 || linkHasContent(*row, kContentLink) ||
                  linkHasContent(*row, kStoredFileLink)))
                continue;
            varno::StringEncoding encoding = 0;
            if (kbase1ExportRowContent(*this, *row, destination, true, &encoding)) {
                // Entered only after the file was written, so the list does not name a file that
                // failed.
                kbase1RowStorage(*this, storage, *row, key, fileName, m_filesPath, false, encoding);
            } else {
                // An indexed row fails mostly because its outside file is gone; an absolute path
                // lets the message say so rather than give the general one.
                const bool indexed = (flags(*row) & kIndexedFlag) &&
                                     expandedText(*row, kPathColumn).startsWith(QLatin1Char('/'));
                rowFailed(row, indexed ? localized("Missing Indexed File") : localized("Failed"));
            }
        } catch (const std::exception& e) {
            // Caught inside the loop, so one bad row costs only itself and its siblings are still
            // exported.
            platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                              .arg(QStringLiteral("_exportRecords:toPath:parentWasSheet:progress:"),
                                   QStringLiteral("KBase1"), QStringLiteral("std::exception"),
                                   QString::fromLocal8Bit(e.what())));
            rowFailed(row, localized("Failed"));
        }
    }
    m_exportPath.removeLast();
    // Written last, once the entries of all exported members are known. A folder in which nothing
    // was recorded gets no list.
    if (!storage.isEmpty()) StorageList::writeStorageInDirectory(storage, path);
    return go;
}
