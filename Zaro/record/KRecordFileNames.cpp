// File names for a record's file: the name proposed for saving, exporting
// and renaming, whether an extension fits the record's content, the short
// export, and taking over a file that changed on disk.

#include "Zaro/record/KRecord.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/FileTypes.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/markup/MarkupFileTypes.h"
#include "Classes/text/Paths.h"
#include "Classes/urls/URLStringTests.h"
#include "Zaro/record/RecordFileKinds.h"
#include "platform/Coding.h"

#include <QtCore/QMimeDatabase>

#include <sys/stat.h>

namespace {

// What the rich-text layer reads into attributed text.
bool isAttributedTextExtension(const QString& extension)
{
    return zaro::isListedExtension(extension, {"rtf", "rtfd", "doc", "docx", "odt", "wordml",
                                               "html", "htm", "webarchive", "txt"});
}

// Titles, path components and UUIDs are candidates for a name; these
// three name no file of their own.
bool namesNoFile(const QString& name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

QString KRecord::proposedFilenameForExporting()
{
    // With both flags false, this is the only one of the three callers that can return an outside
    // file's own name unchanged.
    return _proposedFilenameSaving(false, false);
}

QString KRecord::proposedFilenameForRenaming()
{
    return _proposedFilenameSaving(false, true);
}

QString KRecord::proposedFilenameForSaving()
{
    return _proposedFilenameSaving(true, false);
}

// A bookmark's extension follows from its URL, and the created flag plays no part there; for
// everything else the content type decides.
QString KRecord::proposedPathExtensionForSaving(bool created) const
{
    if (isBookmark()) return varno::pathExtensionForInternetLocation(URL());
    return proposedPathExtensionForContentType(contentType(), created);
}

// Tells whether the extension fits the record's content type. _proposedFilenameSaving uses it to
// choose between the title's, the MIME type's and the file's current extension, so widening a case
// here also changes proposed names.
bool KRecord::isPathExtensionValid(const QString& extension) const
{
    switch (contentType()) {
    case UnknownType: {
        // With unknown content only the record's current extension fits, compared
        // case-sensitively: for "dat", "dat" passes and "DAT" does not.
        const QString own = pathExtension();
        return !extension.isEmpty() && !own.isEmpty() && extension == own;
    }
    case GroupType:
    case SmartGroupType:
    case FeedType:
        return !extension.isEmpty();
    case PlainTextType:
        return !extension.isEmpty() &&
               (zaro::isFileOfKind(zaro::FileKind::Text, extension) ||
                zaro::isFileOfKind(zaro::FileKind::WordPerfect, extension) ||
                zaro::isFileOfKind(zaro::FileKind::TextClipping, extension));
    case RTFType:
    case RTFDType:
        return !extension.isEmpty() &&
               (varno::isRichTextType(extension) || isAttributedTextExtension(extension) ||
                zaro::isFileOfKind(zaro::FileKind::ChatTranscript, extension) ||
                zaro::isFileOfKind(zaro::FileKind::TextClipping, extension));
    case ScriptType:
        return zaro::isFileOfKind(zaro::FileKind::Script, extension);
    case HTMLType:
        return varno::isHTMLExtension(extension);
    case WebArchiveType:
        return zaro::isFileOfKind(zaro::FileKind::WebArchive, extension);
    case XMLType:
        return varno::isXMLExtension(extension);
    case PropertyListType:
        return varno::isPropertyListExtension(extension);
    case PictureType:
        return !extension.isEmpty() && varno::isImageExtension(extension, QString());
    case PDFType:
        return !extension.isEmpty() && (varno::isPDFExtension(extension, QString()) ||
                                        varno::isPDFBundleExtension(extension));
    case QuickTimeType:
        return varno::isMultimediaType(extension);
    case BookmarkType:
        return varno::isInternetLocationExtension(extension, QString()) ||
               extension == QLatin1String("zrLink");
    case SheetType:
        return zaro::isFileOfKind(zaro::FileKind::Sheet, extension);
    default:
        return !extension.isEmpty();
    }
}

// Builds the name in two steps: first a base that is never empty, then an extension that depends
// on the purpose. The callers pass at most one of the two flags as true; both false means
// exporting.
QString KRecord::_proposedFilenameSaving(bool saving, bool renaming)
{
    // An exported outside file keeps its own name.
    if (!saving && !renaming && external()) {
        const QString own = lastPathComponent();
        if (!namesNoFile(own)) return own;
    }

    // Candidates are tried in order: title, last path component, UUID, and finally a fixed word,
    // so that a usable base always results.
    QString base = varno::stringByCreatingFilename(title());
    if (namesNoFile(base)) base = lastPathComponent();
    if (namesNoFile(base)) base = varno::stringByCreatingFilename(UUID());
    if (namesNoFile(base)) base = QStringLiteral("Untitled");

    // Records that are not content, such as groups, get no extension, and a dot in their title is
    // left alone.
    if (!isContent()) return varno::stringByCreatingFileSystemRepresentation(base);

    const QString ownExtension = varno::validPathExtension(base);
    bool hasOwnExtension = !ownExtension.isEmpty();
    QString extension;
    if (saving) {
        // Simple data other than sheets keeps its current extension while that still fits the
        // content; everything else gets the one proposed for a newly created file.
        if (isSimpleData(contentType()) && !isSheet() && isPathExtensionValid(pathExtension()))
            extension = pathExtension();
        else
            extension = proposedPathExtensionForSaving(true);
    } else {
        // When a plain text record is renamed and its title already ends in a fitting text
        // extension, the title wins, even if the file currently has another one.
        if (renaming && contentType() == PlainTextType && isPathExtensionValid(ownExtension))
            return varno::stringByCreatingFileSystemRepresentation(base);
        // Only pictures consult the MIME type, and it outranks the current extension: if it maps
        // to "png", a picture whose path ends in "jpg" is proposed as "png". The order is MIME
        // type, current extension, then the content type's proposal.
        const QString mimeExtension = isPicture() && !MIMEType().isEmpty()
                                          ? varno::pathExtensionForType(MIMEType())
                                          : QString();
        if (!mimeExtension.isEmpty() && isPathExtensionValid(mimeExtension)) {
            extension = mimeExtension;
        } else if (isPathExtensionValid(pathExtension())) {
            extension = pathExtension();
            // Clearing the flag keeps the title's own ending when unknown content is renamed. If
            // "v2" counts as an extension, "data.v2" with the current extension "bin" becomes
            // "data.v2.bin", where "data.bin" would lose part of the title.
            if (renaming && isUnknown()) hasOwnExtension = false;
        } else {
            extension = proposedPathExtensionForSaving(false);
        }
    }

    // Without an extension to append, the base is used as it is, including any ending it already
    // has.
    if (extension.isEmpty()) return varno::stringByCreatingFileSystemRepresentation(base);
    // A title that ends with the extension already does not get it twice.
    if (hasOwnExtension || ownExtension.compare(extension, Qt::CaseInsensitive) == 0) {
        // A recognised extension in the title is replaced, not added to: "Report.txt" with "rtf"
        // gives "Report.rtf". If nothing usable remains after the cut, the base is kept whole.
        const QString stem = varno::stringByDeletingPathExtension(base);
        if (!namesNoFile(stem)) base = stem;
    }
    return varno::stringByCreatingFileSystemRepresentationByAppendingExtension(base, extension);
}

// Short form with default options; an empty path is refused before the full export is called.
bool KRecord::exportToPath(const QString& path)
{
    if (path.isEmpty()) return false;
    return exportToPath(path, ExportOptions());
}

// Takes over a file changed on disk: the size is stored first, then the record is marked as
// modified, and external content is finally read from the path. Returns the record itself.
KRecord* KRecord::modifiedPath(const QString& path)
{
    getFileSizeAtPath(path);
    modified();
    if (externalContent() && !path.isEmpty()) setFileDataAtExportedPath(path);
    return this;
}

// Despite its name this also stores the size it finds; the result is that of setFileSize().
bool KRecord::getFileSizeAtPath(const QString& path)
{
    // The size stays 0, and is stored as 0, when the record is not content, the path is empty or
    // stat fails.
    quint64 size = 0;
    if (isContent() && !path.isEmpty()) {
        // A package (an RTFD, a PDF bundle) counts with all it holds.
        // One look at the file (links followed) gives both its kind and size.
        struct stat st;
        // The converted path is a temporary that lives until the end of this condition, so its
        // constData() must not be kept for later use.
        if (::stat(platform::fileSystemName(path).constData(), &st) == 0)
            size = S_ISDIR(st.st_mode) ? varno::directorySize(path) : quint64(st.st_size);
    }
    return setFileSize(size);
}

QString KRecord::localizedAdditionAgeDescription() const
{
    return localizedAgeDescription(additionAge());
}

QString KRecord::localizedModificationAgeDescription() const
{
    return localizedAgeDescription(modificationAge());
}
