/*
 * Recognises a word-processor file by its content and turns it into a QTextDocument.
 * officeFormatOfFile looks at the first bytes and then at selected archive members;
 * readOfficeDocument asks it first and passes the file to the reader for that format, and the
 * readers all fill one shared DocumentBuilder. Packages are read here, as plain text from an XML
 * index or else as a preview picture. A reader that fills the builder to its limit stops without
 * an error, so the limit is checked once after the readers return. A failure gives a log line and
 * null.
 */
#include "ZaroHelper/imexport/OfficeDocuments.h"

#include "ZaroHelper/imexport/OfficeDocumentsPrivate.h"
#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <archive.h>
#include <archive_entry.h>

namespace imexport {

using namespace office;

namespace {

const QString kOdfMimetype = QStringLiteral("mimetype");
const QString kOoxmlRels = QStringLiteral("_rels/.rels");
const QString kOoxmlDefaultDocument = QStringLiteral("word/document.xml");
const QByteArray kCompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// --- Word-processor packages ---------------------------------------------------------

const QString kPagesIndex = QStringLiteral("index.xml");
const QString kPagesIndexGz = QStringLiteral("index.xml.gz");
const QString kPagesNewIndex = QStringLiteral("Index/Document.iwa");
const QString kPagesIndexZip = QStringLiteral("Index.zip");
// In order of preference: readOfficeDocument takes the first of these that is present and not
// empty.
const QStringList kPagesPreviews = {QStringLiteral("preview.jpg"),
                                    QStringLiteral("QuickLook/Thumbnail.jpg")};

// The set serves both to recognise a package and to choose what is read from it. The two newer
// index names matter only for recognition: nothing here reads their content, so such a package is
// accepted as Pages and then depends on its preview.
QSet<QString> pagesMembers()
{
    QSet<QString> names{kPagesIndex, kPagesIndexGz, kPagesNewIndex, kPagesIndexZip};
    for (const QString& p : kPagesPreviews)
        names.insert(p);
    return names;
}

// The parts of a package, zipped or a folder.
bool readPackageParts(const QString& path, QHash<QString, QByteArray>* out, QString* error)
{
    if (!QFileInfo(path).isDir()) return readMembers(path, pagesMembers(), out, error);
    for (const QString& name : pagesMembers()) {
        const QString file = QDir(path).filePath(name);
        // A part that is absent is normal and skipped, but one that is there and cannot be read
        // fails the whole package.
        if (!QFileInfo(file).isFile()) continue;
        const auto data = platform::readRegularFile(file, kMaxOfficeMemberSize, error);
        if (!data) return false;
        out->insert(name, *data);
    }
    return true;
}

// gzip data unpacked, at most kMaxOfficeMemberSize bytes; nullopt when damaged or larger.
std::optional<QByteArray> gunzip(const QByteArray& data)
{
    struct archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    // The raw format presents the unpacked stream as one entry, which lets libarchive read a lone
    // gzip stream with no archive inside it.
    archive_read_support_format_raw(a);
    std::optional<QByteArray> result;
    struct archive_entry* entry = nullptr;
    if (archive_read_open_memory(a, data.constData(), size_t(data.size())) == ARCHIVE_OK &&
        archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        QByteArray out;
        char buffer[64 * 1024];
        la_ssize_t n = 0;
        // The size is tested after each block, so the output can pass the limit by at most one
        // buffer before the loop stops. A small file that unpacks to a huge one therefore never
        // fills memory.
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0 &&
               out.size() <= kMaxOfficeMemberSize)
            out.append(buffer, qsizetype(n));
        // A negative count is a read error, and data of exactly the limit is still accepted.
        if (n >= 0 && out.size() <= kMaxOfficeMemberSize) result = out;
    }
    // Reached on success and failure alike; the entry belongs to the archive and is released with
    // it.
    archive_read_free(a);
    return result;
}

// The body text of an older package's XML index: the paragraphs of its body
// text storage, without their formatting.
bool readPagesIndex(const QByteArray& data, DocumentBuilder& builder, QString* error)
{
    QXmlStreamReader xml(data);
    // Zero means outside. The storage element sets it to 1, each start tag within adds one and
    // each end tag takes one away, so storage, p, tab gives 1, 2, 3 and then 2, 1, 0. It reaches
    // zero exactly at the storage's own end tag, and a storage nested inside does not start it
    // again.
    int bodyDepth = 0; // inside the body's text storage
    bool inParagraph = false;
    const QTextCharFormat plain;
    while (!xml.atEnd() && !builder.full()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (bodyDepth > 0) ++bodyDepth;
            if (bodyDepth == 0 && name == QLatin1String("text-storage") &&
                attribute(xml, QLatin1StringView("kind")) == QLatin1String("body")) {
                bodyDepth = 1;
            } else if (bodyDepth > 0 && name == QLatin1String("p")) {
                builder.startParagraph(QTextBlockFormat());
                inParagraph = true;
            } else if (inParagraph && name == QLatin1String("tab")) {
                builder.insert(QStringLiteral("\t"), plain);
            } else if (inParagraph &&
                       (name == QLatin1String("br") || name == QLatin1String("lnbr"))) {
                // A line separator breaks the line but stays within the same text block.
                builder.insert(QString(QChar::LineSeparator), plain);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (bodyDepth > 0) --bodyDepth;
            if (xml.name() == QLatin1String("p")) inParagraph = false;
        } else if (token == QXmlStreamReader::Characters && inParagraph) {
            // Text between paragraphs, such as the indentation of the XML, is dropped because
            // inParagraph is false there.
            builder.insert(xml.text().toString(), plain);
        }
    }
    // Stopping at a full builder is no XML error and returns true; readOfficeDocument then rejects
    // the document.
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

} // namespace

// The tests go from cheap to costly: name and file type, leading bytes, then archive members. An
// error while reading members counts as an unknown format and is not logged here.
OfficeFormat officeFormatOfFile(const QString& path)
{
    // The only use of the file name. A zip named .pages is tested for package parts alone, so an
    // OpenDocument archive with that name gives None.
    const bool package = path.endsWith(QLatin1String(".pages"), Qt::CaseInsensitive);
    QHash<QString, QByteArray> members;
    QString error;
    if (package && QFileInfo(path).isDir()) {
        for (const QString& name : pagesMembers())
            if (QFileInfo(QDir(path).filePath(name)).isFile()) return OfficeFormat::Pages;
        return OfficeFormat::None;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return OfficeFormat::None;
    // Only this much is seen by the signature tests, looksLikeWordML included.
    const QByteArray head = file.read(4096);
    file.close();
    // Other programs use the same container, so the signature alone does not make it a Word file.
    if (head.startsWith(kCompoundFileMagic))
        return hasWordStream(path) ? OfficeFormat::Word : OfficeFormat::None;
    if (looksLikeWordML(head)) return OfficeFormat::WordML;
    if (!head.startsWith(QByteArray("PK\x03\x04", 4))) return OfficeFormat::None;
    if (package) {
        if (!readMembers(path, pagesMembers(), &members, &error)) return OfficeFormat::None;
        return members.isEmpty() ? OfficeFormat::None : OfficeFormat::Pages;
    }
    if (!readMembers(path, {kOdfMimetype, kOoxmlRels, kOoxmlDefaultDocument}, &members, &error))
        return OfficeFormat::None;
    if (members.contains(kOdfMimetype) && isOdfTextMimetype(members.value(kOdfMimetype)))
        return OfficeFormat::OpenDocument;
    if (members.contains(kOdfMimetype) && isOpenOfficeTextMimetype(members.value(kOdfMimetype)))
        return OfficeFormat::OpenOffice;
    if (members.contains(kOoxmlDefaultDocument)) return OfficeFormat::OfficeOpenXML;
    // Without the usual part name the package relations decide: "word/document2.xml" is accepted,
    // "xl/workbook.xml" is not.
    const QString officeDocument = officeDocumentPart(members.value(kOoxmlRels));
    if (officeDocument.startsWith(QLatin1String("word/")) &&
        officeDocument.endsWith(QLatin1String(".xml")))
        return OfficeFormat::OfficeOpenXML;
    return OfficeFormat::None;
}

std::unique_ptr<QTextDocument> readOfficeDocument(const QString& path,
                                                  QVariantMap* documentAttributes)
{
    const OfficeFormat format = officeFormatOfFile(path);
    // Logs the reason and yields the null result, so each failure can be returned in one
    // expression.
    auto fail = [&](const QString& why) -> std::unique_ptr<QTextDocument> {
        platform::log(QStringLiteral("The document %1 cannot be read: %2.").arg(path, why));
        return nullptr;
    };
    if (format == OfficeFormat::None)
        return fail(QStringLiteral("it is no word-processor document of a format read here"));

    // Collected locally and copied out only on success; after a failure the caller's map is
    // unchanged.
    QVariantMap attrs;
    DocumentBuilder builder;
    QHash<QString, QByteArray> members;
    QString error;
    if (format == OfficeFormat::OfficeOpenXML) {
        if (!readOoxmlDocument(path, builder, &attrs, &error)) return fail(error);
    } else if (format == OfficeFormat::WordML) {
        const auto data = platform::readRegularFile(path, kMaxOfficeMemberSize, &error);
        if (!data) return fail(error);
        if (!readWordMLDocument(*data, builder, &attrs, &error)) return fail(error);
    } else if (format == OfficeFormat::Word) {
        if (!readWordBinary(path, builder, &error)) return fail(error);
        // The binary reader is given no attributes, so the document type is set here.
        attrs.insert(platform::kDocumentTypeDocumentAttribute, kDocFormatTextDocumentType);
    } else if (format == OfficeFormat::Pages) {
        if (!readPackageParts(path, &members, &error)) return fail(error);
        QByteArray index = members.value(kPagesIndex);
        // The plain index wins; the packed one is unpacked only when the plain one is missing or
        // empty.
        if (index.isEmpty() && members.contains(kPagesIndexGz)) {
            const auto unpacked = gunzip(members.value(kPagesIndexGz));
            if (!unpacked) return fail(QStringLiteral("its index is damaged or too large"));
            index = *unpacked;
        }
        if (!index.isEmpty()) {
            if (!readPagesIndex(index, builder, &error)) return fail(error);
        } else {
            // Newer packages keep their text in a form of their own: only the
            // preview picture can be given.
            QByteArray preview;
            QString previewName;
            for (const QString& name : kPagesPreviews) {
                preview = members.value(name);
                previewName = QFileInfo(name).fileName();
                if (!preview.isEmpty()) break;
            }
            if (preview.isEmpty())
                return fail(QStringLiteral("its text is in a form not read here, and it has no "
                                           "preview picture"));
            // Nothing has been written to the builder on this path, so the picture becomes the
            // document's whole content. It returns directly, past the limit and omission steps
            // below.
            std::unique_ptr<QTextDocument> document = builder.take();
            QTextCursor cursor(document.get());
            platform::insertTextAttachment(cursor, previewName, preview);
            if (documentAttributes) *documentAttributes = attrs;
            return document;
        }
    } else {
        // OpenDocument and the older OpenOffice format share this reader; None has already been
        // turned away above.
        if (!readOdfDocument(path, builder, &attrs, &error)) return fail(error);
    }
    // The readers report success when they stop early, so without this test a document cut off at
    // the limit would pass as complete.
    if (builder.full()) return fail(builder.why());
    const QStringList omitted = builder.omitted();
    if (!omitted.isEmpty()) {
        // The rich text holds everything but these; whoever keeps it may keep the document too.
        attrs.insert(platform::kOmittedContentDocumentAttribute, omitted);
        platform::log(QStringLiteral("The document %1 holds what rich text does not: %2.")
                          .arg(path, omitted.join(QLatin1String(", "))));
    }
    if (documentAttributes) *documentAttributes = attrs;
    return builder.take();
}

} // namespace imexport
