// The single-file operation of the import: one file whose kind is decided
// becomes one record, read in the way its kind needs.

#include "Zaro/exchange/import/KBase2Import.h"

#include "Zaro/exchange/import/WordPerfectText.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"

#include "Classes/files/Aliases.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "Zaro/record/RecordFileKinds.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "frameworks/foundation/OpenMeta.h"
#include "platform/AttributedString.h"
#include "platform/Coding.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/Rtfd.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <memory>

namespace {

QString localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

QString key(const char* k)
{
    return QLatin1String(k);
}

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString extensionOf(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The page a downloaded file came from, where browsers and downloaders note it.
QString originURLOfFile(const QString& path)
{
    char buffer[8192];
    const ssize_t n = ::lgetxattr(platform::fileSystemName(path).constData(), "user.xdg.origin.url",
                                  buffer, sizeof buffer);
    if (n <= 0) return QString();
    return QString::fromUtf8(buffer, n).trimmed();
}

// RTF by its content, whatever the file is called.
bool isRTFFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(5) == "{\\rtf";
}

// The word-processor documents the helper reads; RTFD packages are read here.
bool isOfficeExtension(const QString& extension)
{
    return zaro::isFileOfKind(zaro::FileKind::AttributedText, extension) &&
           !zaro::isListedExtension(extension, {"rtfd"});
}

// Whether the start of the file is text.
bool holdsText(const QString& path)
{
    QFile file;
    if (!platform::openRegularFile(file, path)) return false;
    return varno::isTextData(platform::readAtMost(file, 64 * 1024));
}

// Whether the file's bytes (at most limit of them) in encoding are text.
bool readsAs(const QString& path, varno::StringEncoding encoding, qint64 limit, const QString& text)
{
    QFile file;
    if (!platform::openRegularFile(file, path)) return false;
    return varno::stringWithData(platform::readAtMost(file, limit), encoding) == text;
}

// The largest word-processor document kept inside its record's rich text.
constexpr qint64 kMaxKeptOriginalSize = qint64(512) << 20;

QString mapString(const QVariantMap& map, const char* name)
{
    return map.value(QLatin1String(name)).toString();
}

QDateTime mapDate(const QVariantMap& map, const char* name)
{
    return map.value(QLatin1String(name)).toDateTime();
}

} // namespace

KRecord* KBase2Import::openFile(const SingleFileOptions& o)
{
    if (o.kind == 0) return nullptr;
    ImportServices* services = ImportServices::shared();
    KBaseServices* shell = KBaseServices::shared();
    KBase2& kbase = m_kbase;
    const bool rebuilding = kbase.rebuilding();
    const quint32 kind = o.kind;
    const QString source = o.path;
    QString path = o.path;
    KRecord* parent = o.group ? o.group : kbase.rootGroup();
    if (!parent || path.isEmpty()) return nullptr;

    // 1. Preparation. Only files (and packages) are read: a link stands for
    // the file it leads to; a named pipe, a socket or a device is never
    // opened, since that could wait for ever.
    QString linkPath = o.linkPath;
    {
        const QByteArray native = platform::fileSystemName(path);
        struct stat st {};
        const bool link = ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        const bool exists = ::stat(native.constData(), &st) == 0;
        const char* special = !exists && link ? "Link to nothing"
                              : exists        ? specialFileKind(st.st_mode)
                                              : nullptr;
        if (special) {
            const QString why = localized("Skipped: %1").arg(localized(special));
            shell->addPathToLog(source, why);
            return nullptr;
        }
        if (link) {
            if (linkPath.isEmpty()) linkPath = path;
            path = varno::resolveLink(path);
        }
    }
    // What people read of the name (a name that is no UTF-8 has its bytes
    // escaped in the path).
    const QString shownPath = platform::displayNameOfPath(linkPath.isEmpty() ? path : linkPath);
    bool indexOnly = o.indexOnly;
    if (indexOnly && !rebuilding && ::isTemporaryPath(path)) indexOnly = false;
    // A record keeps its path as text, which such a name has none of: it
    // keeps a copy under a readable name instead.
    if (indexOnly && !rebuilding && platform::hasEscapedBytes(path)) {
        indexOnly = false;
        platform::log(QStringLiteral("Import: %1 is copied, not indexed: its name is not UTF-8.")
                          .arg(shownPath));
    }
    const QVariantMap attributes = varno::fileAttributesAtPath(path, false);
    if (attributes.isEmpty()) {
        shell->addPathToLog(source, localized("Failed"));
        return nullptr;
    }
    QDateTime creation = attributes.value(varno::kFileCreationDate).toDateTime();
    QDateTime modification = attributes.value(varno::kFileModificationDate).toDateTime();
    const bool canCopy = o.canCopyFiles && kbase.canCopyFiles();
    const QStringList tags = rebuilding ? QStringList() : OpenMeta::userTags(path);

    QString title;
    QString URL;
    QString comment;
    QString recordPath;
    QString contentType = o.contentType;
    unsigned label = 0;
    quint32 storedEncoding = 0;
    bool thumb = true;
    if (!o.storage) {
        title = importTitleForFile(shownPath, false);
        recordPath = path;
        if (o.isTemplate) title = services->replaceTitle(title, o.placeholders);
        if (!rebuilding) {
            comment = varno::finderComment(path);
            label = labelForFile(path);
            URL = originURLOfFile(path);
            if (!URL.isEmpty() && comment == URL) comment.clear();
        }
    } else {
        const QVariantMap& entry = *o.storage;
        title = services->storedTitle(entry);
        comment = mapString(entry, "comment");
        URL = mapString(entry, "URL");
        const QString entryPath = mapString(entry, "path");
        if (entry.contains(QStringLiteral("contentType")) || (!rebuilding && indexOnly))
            recordPath = path;
        else
            recordPath = entryPath.isEmpty() && canCopy && indexOnly ? path : entryPath;
        thumb = entry.value(QStringLiteral("thumb"), true).toBool();
        storedEncoding = entry.value(QStringLiteral("encoding")).toUInt();
        if (contentType.isEmpty()) contentType = mapString(entry, "contentType");
        if (rebuilding) indexOnly = entry.value(QStringLiteral("index")).toBool();
        if (title.isEmpty()) title = importTitleForFile(shownPath, false);
    }
    // A template's content is read, substituted and stored as a new file.
    const bool templateContent =
        o.isTemplate && (kind == KImportKindText || kind == KImportKindXML ||
                         kind == KImportKindHTML || (kind == KImportKindRichText && isRTFFile(path)));
    if (templateContent) recordPath.clear();

    // 2. Copying into the files folder.
    bool copied = false;
    QString copyPath;
    QString copyError;
    if (!indexOnly && canCopy && kind != KImportKindLink && kind != KImportKindDummy &&
        !isPluginImportKind(kind) && !templateContent) {
        const QString storedName = o.storage ? mapString(*o.storage, "filename") : QString();
        if (kbase.converting() && !storedName.isEmpty()) {
            copyPath = kbase.copyFileToLibrary(path, storedName, QString());
        } else {
            const QString extension = isPrintJobPath(recordPath.isEmpty() ? path : recordPath)
                                          ? QStringLiteral("pdf")
                                          : QString();
            copyPath = kbase.copyFileToLibrary(path, fileName(platform::displayNameOfPath(path)),
                                               extension, o.deleteFiles, nullptr, &copyError);
        }
        if (copyPath.isEmpty()) {
            shell->addPathToLog(source, copyError.isEmpty()
                                            ? localized("Failed")
                                            : localized("Failed: %1").arg(copyError));
            return nullptr;
        }
        // What the record keeps is read: under the database's own name it is
        // readable by every reader (and the helper) whatever the source was.
        path = copyPath;
        recordPath = copyPath;
        copied = true;
    }

    // 3. Reading by kind.
    title = varno::stringByTrimmingWhiteSpaces(title);
    KBase2::CreateOptions create;
    create.name = title;
    create.URL = URL;
    create.comment = comment;
    create.creation = creation;
    create.modification = modification;
    create.group = parent;
    create.indexed = indexOnly && !copied;

    KRecord* record = nullptr;
    std::optional<QVariantMap> metaData;
    void* metaPlugin = nullptr;
    QVariantMap documentAttributes;
    std::unique_ptr<QTextDocument> richText;
    const QString extension = extensionOf(path);
    const int defaultEncoding = o.encoding;
    // The kind the file was read as, for its encoding.
    quint32 readKind = kind;

    // Stores substituted template text as a new UTF-8 file named after the title.
    auto storeTemplateText = [&](const QString& text) -> bool {
        const QString written =
            kbase.copyString(text, kStringEncodingUTF8, title, extensionOf(source));
        if (written.isEmpty()) return false;
        recordPath = written;
        copied = true;
        storedEncoding = kStringEncodingUTF8;
        return true;
    };

    // A file's text is read up to the limit: what lies beyond stays in the
    // file (the record keeps it whole) but is neither read nor indexed, so
    // that one file's cost stays bounded.
    const qint64 textLimit = services->indexedTextLimit();
    auto noteCutText = [&] {
        const QString why =
            localized("Only the first %1 of text indexed")
                .arg(QLocale().formattedDataSize(textLimit, 0, QLocale::DataSizeTraditionalFormat));
        shell->addPathToLog(source, why);
    };

    const qint64 fileSize = attributes.value(varno::kFileSize).toLongLong();
    // The markup of the start of a file larger than the limit.
    auto markupOfStart = [&](varno::StringEncoding fallback) -> QString {
        QFile file;
        if (!platform::openRegularFile(file, path)) return QString();
        noteCutText();
        return varno::stringWithMarkupData(platform::readAtMost(file, textLimit), fallback);
    };

    // Plain text: WordPerfect by its reader, else in the stored or default
    // encoding, detected when unset; the encoding found is kept.
    auto readPlainText = [&]() -> QString {
        if (zaro::isFileOfKind(zaro::FileKind::WordPerfect, extension, varno::HFSTypeOfFile(path)))
            return wordPerfectText(path);
        varno::StringEncoding used = 0;
        const varno::StringEncoding wanted =
            storedEncoding ? storedEncoding : varno::StringEncoding(defaultEncoding);
        bool cut = false;
        const QString text = varno::stringWithContentsOfFile(path, wanted, &used, textLimit, &cut);
        if (cut) noteCutText();
        // Text that was neither marked nor UTF-8 was read in the legacy 8-bit encoding.
        if (used == kStringEncodingLegacy) used = kStringEncodingLegacyDefault;
        if (used != 0) storedEncoding = used;
        return text;
    };

    // The metadata of other files (and of sounds).
    auto readOther = [&](bool createRecord) {
        metaData = services->metaDataForFile(recordPath.isEmpty() ? path : recordPath,
                                             &metaPlugin);
        QString text;
        if (metaData && !(rebuilding && !kbase.converting())) {
            const QVariantMap& m = *metaData;
            const QString mdTitle = mapString(m, "kMDItemTitle");
            if (!rebuilding && services->filenameMode() == 2 && !mdTitle.isEmpty() &&
                mdTitle != QLatin1String("<title>"))
                create.name = mdTitle;
            if (create.URL.isEmpty()) create.URL = mapString(m, "kMDItemURL");
            const QString mdComment = mapString(m, "kMDItemComment");
            if (create.comment.isEmpty() && mdComment != QLatin1String("<comments>"))
                create.comment = mdComment;
            const QDateTime created = mapDate(m, "kMDItemContentCreationDate");
            const QDateTime changed = mapDate(m, "kMDItemContentModificationDate");
            if (created.isValid()) create.creation = created;
            if (changed.isValid()) create.modification = changed;
            text = mapString(m, "kMDItemTextContent");
            if (text.size() > textLimit) {
                text.truncate(textLimit);
                noteCutText();
            }
        }
        if (createRecord) {
            create.path = recordPath;
            record = kbase.createUnknownContentNamed(create);
        }
        if (!record) return;
        if (!metaData)
            shell->addPathToLog(source, localized("Unknown"));
        else if (!text.isEmpty())
            record->setIndexedString(text, 4);
    };

    const QString operation = QStringLiteral("openFile:storage:inGroup:records:what::encoding:"
                                             "indexOnly:canCopyFiles:deleteFiles:download:"
                                             "template:placeholders:contentType:");
    const bool read = platform::catchAndLog(operation, QStringLiteral("KBase2"), [&] {
        switch (kind) {
        case KImportKindText: {
            QString text = readPlainText();
            if (text.isNull()) return;
            if (templateContent) {
                services->replaceTemplate(text, o.placeholders, false);
                if (!storeTemplateText(text)) return;
            }
            // A sheet's table comes back as a sheet when its storage list
            // says it was one (the file alone reads as text).
            if (!templateContent && o.storage &&
                o.storage->value(QStringLiteral("type")).toUInt() == SheetType) {
                KBase2::CreateOptions sheet = create;
                sheet.type = SheetType;
                sheet.path = recordPath;
                record = kbase.createContentOfType(sheet);
                if (record) break;
            }
            create.type = PlainTextType;
            create.text = text;
            create.path = recordPath;
            record = kbase.createTextOfType(create);
            break;
        }
        case KImportKindScript: {
            // Only script sources can be read here; compiled scripts keep
            // theirs in a form nothing on this system reads. A ".scpt" that
            // holds its source as text (as the export writes a script
            // record) is read like any source.
            if (zaro::isFileOfKind(zaro::FileKind::CompiledScript, extension,
                                   varno::HFSTypeOfFile(path))) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || file.read(7) == QByteArrayLiteral("FasdUAS")) return;
            }
            bool cut = false;
            const QString text = varno::stringWithContentsOfFile(path, kStringEncodingDetect,
                                                                 nullptr, textLimit, &cut);
            if (cut) noteCutText();
            if (text.isEmpty()) return;
            create.type = ScriptType;
            create.text = text;
            create.path = recordPath;
            record = kbase.createTextOfType(create);
            break;
        }
        case KImportKindRichText: {
            if (zaro::isWordFile(path) || isOfficeExtension(extension)) {
                bool noProxy = false;
                const std::optional<QVariantMap> answer =
                    ZaroHelperClient::attributedStringWithContentsOfFile(path, &noProxy);
                if (noProxy) {
                    richText = platform::readRichTextFile(path, &documentAttributes);
                } else if (answer && answer->contains(key(kImExportRtfdKey))) {
                    auto document = std::make_unique<QTextDocument>();
                    if (platform::Rtfd::readData(answer->value(key(kImExportRtfdKey)).toByteArray(),
                                                 document.get(), nullptr))
                        richText = std::move(document);
                    documentAttributes =
                        answer->value(key(kImExportDocumentAttributesKey)).toMap();
                }
            } else {
                richText = platform::readRichTextFile(path, &documentAttributes);
            }
            // A name the rich-text readers take for theirs on a file of
            // plain text (a Graphviz ".dot", a note called ".doc"): the
            // text it is.
            if (!richText && !templateContent && holdsText(path)) {
                const QString text = readPlainText();
                if (text.isNull()) return;
                documentAttributes.clear();
                readKind = KImportKindText;
                create.type = PlainTextType;
                create.text = text;
                create.path = recordPath;
                record = kbase.createTextOfType(create);
                break;
            }
            if (richText && templateContent)
                services->replaceTemplateInDocument(*richText, o.placeholders);
            break;
        }
        case KImportKindClipping:
        case KImportKindChat:
            // What of these the rich-text reader understands; the platform
            // forms that keep their text elsewhere fail.
            richText = platform::readRichTextFile(path, &documentAttributes);
            break;
        case KImportKindHTML:
        case KImportKindXML: {
            QString text;
            if (storedEncoding) {
                bool cut = false;
                text =
                    varno::stringWithContentsOfFile(path, storedEncoding, nullptr, textLimit, &cut);
                if (cut) noteCutText();
            } else {
                // Read as markup: the charset the document declares wins
                // over the fallback, and every later read finds it again.
                // The fallback is the server's charset for a download, else
                // the caller's default, else ISO Latin 1 (XML: UTF-8).
                varno::StringEncoding fallback =
                    kind == KImportKindXML ? kStringEncodingUTF8 : kStringEncodingISOLatin1;
                bool given = false;
                if (kind == KImportKindHTML && o.download && !contentType.isEmpty()) {
                    const varno::StringEncoding named = varno::headerEncoding(contentType);
                    if (named != 0 && named != kStringEncodingLegacy) {
                        fallback = named;
                        given = true;
                    }
                }
                if (!given && defaultEncoding > 0) {
                    fallback = varno::StringEncoding(defaultEncoding);
                    given = true;
                }
                text = fileSize > textLimit ? markupOfStart(fallback)
                                            : varno::stringWithMarkupContentsOfFile(path, fallback);
                // A given fallback is kept only where the file read in it is
                // this text (it declares nothing else and has no byte-order
                // mark): a later read in it must not undo the declaration.
                if (!text.isNull() && given && readsAs(path, fallback, textLimit, text))
                    storedEncoding = fallback;
            }
            if (text.isNull()) return;
            if (templateContent) {
                services->replaceTemplate(text, o.placeholders, true);
                if (!storeTemplateText(text)) return;
            }
            create.type = kind == KImportKindHTML ? HTMLType : XMLType;
            create.text = text;
            create.path = recordPath;
            record = kbase.createMarkupOfType(create);
            break;
        }
        case KImportKindPropertyList: {
            QString text = varno::stringWithContentsOfFile(
                path, storedEncoding ? storedEncoding : kStringEncodingUTF8);
            // A binary list has no text of its own: its XML form is indexed.
            if (text.isNull()) text = varno::stringWithMarkupContentsOfFile(path, kStringEncodingUTF8);
            if (text.isNull()) return;
            create.type = PropertyListType;
            create.text = text;
            create.path = recordPath;
            record = kbase.createMarkupOfType(create);
            break;
        }
        case KImportKindWebArchive: {
            QString baseURL;
            QString sourceText;
            const QString text =
                ZaroHelperClient::searchableTextOfWebArchive(path, &baseURL, &sourceText);
            create.type = WebArchiveType;
            create.text = text;
            // The address a storage list kept (the user's own) wins over
            // the page's.
            if (!baseURL.isEmpty() && !(o.storage && !URL.isEmpty())) create.URL = baseURL;
            create.path = recordPath;
            record = kbase.createMarkupOfType(create);
            if (record && !sourceText.isEmpty()) metaData = zaro::htmlMetaData(sourceText);
            break;
        }
        case KImportKindImage:
        case KImportKindPDF: {
            const bool isPDF = kind == KImportKindPDF;
            const std::optional<QVariantMap> answer =
                ZaroHelperClient::imageWithContentsOfFile(path, isPDF);
            if (!answer) return;
            const QVariantMap& d = *answer;
            const QByteArray thumbData = d.value(key(kImExportThumbnailKey)).toByteArray();
            const QString text = d.value(key(kImExportStringKey)).toString();
            const bool locked = d.value(key(kImExportLockedKey)).toBool();
            if (isPDF && varno::stringByTrimmingWhiteSpaces(text).isEmpty())
                shell->addPathToLog(source, localized(locked ? "Encrypted" : "No text"));
            if (locked) thumb = false;
            if (thumb && !rebuilding)
                thumb = isPDF ? services->PDFThumbs() : services->imageThumbs();
            create.type = isPDF ? PDFType : PictureType;
            create.text = text;
            create.path = recordPath;
            if (!locked && !thumbData.isEmpty()) create.thumbnail = varno::initWithData(thumbData);
            if (d.contains(key(kImExportPropertiesKey))) {
                record = kbase.createImageOfType(create, thumb,
                                                 d.value(key(kImExportPropertiesKey)).toMap());
            } else {
                if (isPDF) metaData = zaro::PDFAttributesConvertedToMetaData(d);
                create.thumbnailMayHaveAlpha = d.value(key(kImExportAlphaKey)).toBool();
                record = kbase.createImageOfType(
                    create, thumb, sizeFromString(d.value(key(kImExportSizeKey)).toString()),
                    sizeFromString(d.value(key(kImExportPixelSizeKey)).toString()));
            }
            if (record && isPDF)
                record->setNumberOfPages(d.value(key(kImExportPageCountKey)).toUInt());
            break;
        }
        case KImportKindLink: {
            QString url;
            if (extension == QLatin1String("zrLink")) {
                const QVariant list = platform::PropertyList::readFile(path);
                if (list.typeId() != QMetaType::QVariantMap) return;
                url = list.toMap().value(QStringLiteral("url")).toString();
            } else {
                url = varno::resolveInternetLocation(path);
            }
            if (url.isEmpty()) return;
            create.type = BookmarkType;
            create.URL = url;
            create.path = indexOnly || !canCopy ? recordPath : QString();
            create.indexed = indexOnly && !create.path.isEmpty();
            record = kbase.createLinkOfType(create);
            break;
        }
        case KImportKindQuickTime:
            create.type = QuickTimeType;
            create.path = recordPath;
            record = kbase.createMovieNamed(create, thumb);
            if (record && record->isQuickTimeSound()) readOther(false);
            break;
        case KImportKindOther:
            create.type = UnknownType;
            readOther(true);
            break;
        case KImportKindDummy:
            if (!rebuilding || !o.storage) return;
            create.type = o.storage->value(QStringLiteral("type")).toUInt();
            create.path = recordPath;
            record = kbase.createContentOfType(create);
            break;
        default:
            if (isPluginImportKind(kind)) {
                const QList<ImportFilePlugin*> plugins = services->importFilePlugins();
                const int index = pluginIndexOfImportKind(kind);
                if (index < 0 || index >= plugins.size() || !plugins.at(index)) return;
                lockPlugins(kbase);
                kbase.lockBrain();
                record = plugins.at(index)->importFile(path, title, parent);
                kbase.unlockBrain();
                unlockPlugins(kbase);
            }
            break;
        }
    });
    if (!read) record = nullptr;

    // 4. Rich text. A converted document (Word and the like) indexed in place
    // stays on the user's file; a copied one becomes the rich text it is,
    // which takes in the original where it cannot hold all of it.
    if (!record && richText && read) {
        const bool plain = documentAttributes.value(platform::kDocumentTypeDocumentAttribute)
                               .toString() == platform::kPlainTextDocumentType;
        const bool package = platform::Rtfd::isPackage(path);
        const bool converted = kind == KImportKindRichText && !isRTFFile(path) && !package;
        bool keepsCopy = !converted || create.indexed;
        const QStringList omitted =
            documentAttributes.take(platform::kOmittedContentDocumentAttribute).toStringList();
        if (converted && !create.indexed && !omitted.isEmpty() && !plain) {
            // The copy goes into the rich text; kept as it is when it cannot be read.
            const std::optional<QByteArray> original =
                platform::readRegularFile(path, kMaxKeptOriginalSize);
            if (original && !original->isEmpty()) {
                QTextCursor end(richText.get());
                end.movePosition(QTextCursor::End);
                end.insertBlock(QTextBlockFormat(), QTextCharFormat());
                platform::insertTextAttachment(end, fileName(source), *original);
            } else {
                platform::log(QStringLiteral("Import: the original of %1 is kept as %2 beside "
                                             "its rich text, which lacks its %3.")
                                  .arg(source, path, omitted.join(QLatin1String(", "))));
                keepsCopy = true;
            }
        }
        create.path = converted && !create.indexed ? QString() : recordPath;
        if (plain) {
            create.type = PlainTextType;
            create.text = richText->toPlainText();
            record = kbase.createTextOfType(create);
        } else if (!create.path.isEmpty() && !package) {
            // A record on one rich-text file is rich text (RTF) whatever the
            // file holds: only a package makes an RTFD record.
            create.type = RTFType;
            create.text = platform::plainString(*richText);
            record = kbase.createContentOfType(create);
        } else {
            record = kbase.createRichText(richText.get(), documentAttributes, create);
        }
        if (record && !keepsCopy && copied && !copyPath.isEmpty()) {
            kbase.removeFileFromLibrary(copyPath);
            copied = false;
        }
    }

    // 5. Finishing.
    if (!record) {
        // A moved source is still where it was: only the copy goes, and
        // with it the source's removal.
        if (copied && !copyPath.isEmpty()) kbase.removeFileFromLibrary(copyPath);
        if (copied && recordPath != copyPath && !recordPath.isEmpty())
            kbase.removeFileFromLibrary(recordPath); // a template's written text
        shell->addPathToLog(source, localized("Failed"));
        return nullptr;
    }
    if (readKind == KImportKindText || readKind == KImportKindXML || readKind == KImportKindHTML ||
        readKind == KImportKindSheet) {
        // Markup has kept the default where it applies (above).
        if (storedEncoding)
            record->setEncoding(storedEncoding);
        else if (defaultEncoding > 0 && readKind != KImportKindXML && readKind != KImportKindHTML)
            record->setEncoding(quint32(defaultEncoding));
    } else if (readKind == KImportKindPropertyList) {
        record->setEncoding(storedEncoding ? storedEncoding : kStringEncodingUTF8);
    }
    services->addRecord(kbase, record, parent, path, o.storage, label, o.isTemplate, o.records);
    if (!tags.isEmpty()) record->addTags(QVariant(tags));
    if (!metaData && !documentAttributes.isEmpty())
        metaData = zaro::RTFAttributesConvertedToMetaData(documentAttributes);
    if (metaData && !metaData->isEmpty()) record->setMetaData(*metaData);
    if (metaPlugin) services->didImportRecord(metaPlugin, record);
    if (kbase.converting()) services->didConvertLegacyRecord(record);
    return record;
}
