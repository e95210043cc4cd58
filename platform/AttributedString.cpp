/*
 * Reads rich text, HTML, web archives and plain text into QTextDocument objects, and keeps the
 * attachments inside those documents. readRichTextFile picks a reader by content first and file
 * suffix second; markup goes on to documentFromHtml, which loads what the page refers to through
 * the caller's options and then turns its pictures into attachments. An attachment is one
 * kAttachmentCharacter whose image format names a resource key. What is drawn lies under that key,
 * the original bytes under a private URL made from it, and the names given out are listed in a
 * document property. New names are checked against that list and the text, so code that adds an
 * attachment must record both its file name and its key.
 */
#include "platform/AttributedString.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/RtfCodePages.h"
#include "platform/RtfReader.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFragment>

namespace platform {

namespace {

// The attachment's own file name, kept beside the resource name.
constexpr int kAttachmentFileNameProperty = QTextFormat::UserProperty + 0x5A0;

// Applies to one resource of a page: a larger local file is skipped whole, while fetched data is
// cut to this length.
constexpr qint64 kMaxResourceSize = 256LL * 1024 * 1024;
// Limit for a whole file opened by readRichTextFile.
constexpr qint64 kMaxFileSize = 1024LL * 1024 * 1024;

// A resource name that QUrl keeps as it is: no scheme, query, fragment or folder.
QString resourceKeyOf(const QString& fileName)
{
    // Each refused character becomes one underscore, so "a:b?.png" gives "a_b_.png" and ".hidden"
    // gives "hidden". Different names can share a key, as "a:b" and "a?b" do, which is why the
    // naming code tests the key as well as the name.
    QString key;
    key.reserve(fileName.size());
    for (const QChar ch : fileName) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == ':' || u == '?' || u == '#' || u == '%' || u == '/' || u == '\\' ||
            u == '[' || u == ']' || u == '@')
            key += QLatin1Char('_');
        else
            key += ch;
    }
    key = key.trimmed();
    while (key.startsWith(QLatin1Char('.')))
        key.remove(0, 1);
    if (key.isEmpty()) key = QStringLiteral("Attachment");
    return key;
}

// A plain file name: the last component, never "", "." or "..".
QString plainFileName(const QString& name)
{
    // "a/b.txt" gives "b.txt", and "folder/" leaves nothing and becomes "Attachment". Zero
    // characters go before the tests, so that they cannot hide a ".." from the comparison.
    QString base = name.section(QLatin1Char('/'), -1);
    base.remove(QChar(0));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("Attachment");
    return base;
}

// Names of the attachments a document was given: names in its text and
// names kept in its property (resources cannot be asked for without loading).
QSet<QString> usedAttachmentNames(const QTextDocument& document)
{
    // Both sources are needed: the property still knows names whose character has been deleted
    // from the text, and the text knows pictures that were never recorded. This walks the whole
    // document.
    QSet<QString> names;
    for (const QString& n : document.property(kAttachmentNamesProperty).toStringList())
        names.insert(n);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            names.insert(f.toImageFormat().name());
            const QString fileName = f.stringProperty(kAttachmentFileNameProperty);
            if (!fileName.isEmpty()) names.insert(fileName);
        }
    }
    return names;
}

// A plain file name that none of used has: wanted, else wanted numbered from 2.
QString uniqueNameAmong(const QSet<QString>& used, const QString& wanted)
{
    // With "photo.png" taken the result is "photo 2.png", and "a.tar.gz" becomes "a.tar 2.gz"
    // because only the last suffix is split off. Rtfd::kTextFileName is refused even when nothing
    // uses it. The loop ends because the used set is finite.
    const QString base = plainFileName(wanted);
    const QFileInfo info(base);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? base : info.completeBaseName();
    QString name = base;
    for (int n = 2;
         used.contains(name) || used.contains(resourceKeyOf(name)) || name == Rtfd::kTextFileName;
         ++n)
        name = stem + QLatin1Char(' ') + QString::number(n) +
               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return name;
}

void rememberAttachmentName(QTextDocument& document, const QString& name)
{
    // The property holds a value, so the list has to be read, extended and stored again.
    // TextAttachmentInserter collects its names and does this once instead.
    QStringList names = document.property(kAttachmentNamesProperty).toStringList();
    names.append(name);
    document.setProperty(kAttachmentNamesProperty, names);
}

// Byte arrays come back untouched, which keeps an attachment identical to the file it came from.
// Images and pixmaps are encoded as PNG, and other types give an empty array.
QByteArray bytesOfResource(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    QImage image;
    if (v.typeId() == QMetaType::QImage)
        image = v.value<QImage>();
    else if (v.typeId() == QMetaType::QPixmap)
        image = v.value<QPixmap>().toImage();
    if (image.isNull()) return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Resources are kept by URL whatever their type, so the bytes live under a URL
// of their own, apart from what the document draws.
QUrl dataUrlOf(const QString& key)
{
    // Percent-encoding keeps characters of the key from being read as URL syntax: "a b.png" is
    // filed under "x-zaro-attachment:a%20b.png". Storing and looking up must both go through here.
    return QUrl(QStringLiteral("x-zaro-attachment:") +
                QString::fromLatin1(QUrl::toPercentEncoding(key)));
}

// What the document shows for an attachment that is no picture: a page.
QImage attachmentIcon()
{
    // A 32 by 40 sheet with its top right corner folded; the loop draws four lines of writing, at
    // y 16, 21, 26 and 31.
    QImage icon(32, 40, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 110), 1.5));
    p.setBrush(Qt::white);
    const QPointF page[] = {{2, 2}, {22, 2}, {30, 10}, {30, 38}, {2, 38}};
    p.drawPolygon(page, 5);
    p.drawPolyline(QPolygonF{{22, 2}, {22, 10}, {30, 10}});
    for (int y = 16; y <= 32; y += 5)
        p.drawLine(QPointF(7, y), QPointF(25, y));
    return icon;
}

// Judges by the bytes, never by a file name. QImageReader opens the buffer itself, and canRead
// does not decode the whole picture, so a damaged one may still pass.
bool isPictureData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    return reader.canRead();
}

// Tries the charset the markup declares, then the caller's, then UTF-8, and takes the first that
// decodes without error. Windows-1252 comes last: a lone byte E9 is invalid UTF-8 but reads there
// as "é".
QString decodeMarkup(const QByteArray& html, const QString& fallbackCharset)
{
    bool ok = false;
    const QString declared = declaredCharset(html);
    if (!declared.isEmpty()) {
        const QString s = decodeTextWithCharset(html, declared, &ok);
        if (ok) return s;
    }
    if (!fallbackCharset.isEmpty()) {
        const QString s = decodeTextWithCharset(html, fallbackCharset, &ok);
        if (ok) return s;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString s = utf8(html);
    if (!utf8.hasError()) return s;
    return decodeRtfBytes(html, 1252);
}

// The 5 skips "data:". For "data:text/plain;base64,SGk=" the comma is at 22, the header is
// "text/plain;base64" and the payload decodes to "Hi". Percent-encoding is undone first, since
// base64 characters such as "=" may arrive as "%3D". Without a comma the result is empty, which
// counts as not loaded.
QByteArray decodeDataUrl(const QUrl& url)
{
    const QByteArray encoded = url.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0) return QByteArray();
    const QByteArray header = encoded.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    if (header.endsWith(";base64")) return QByteArray::fromBase64(payload);
    return payload;
}

// Loads what the markup refers to, through the caller's filter, once each.
class HtmlImportDocument : public QTextDocument {
public:
    // The clock starts at construction and is shared by all resources of the page, not restarted
    // for each. The timeout is in seconds, so 1.5 becomes 1500 ms. Negative values are raised to
    // 0, because QDeadlineTimer takes -1 to mean that it never expires.
    explicit HtmlImportDocument(const HtmlImportOptions& options)
        : m_options(options), m_deadline(qint64(qMax(0.0, options.timeout) * 1000.0))
    {
    }

    // To be called once adoptPictures has fetched its bytes. From then on the document only
    // answers with resources already stored in it.
    void finishLoading() { m_loading = false; }

protected:
    QVariant loadResource(int type, const QUrl& url) override
    {
        if (!m_loading) return QVariant(); // never read files by name later
        auto it = m_cache.constFind(url);
        // Empty results are cached too, so a resource that was refused, missing or too late is not
        // tried again when the page names it twice.
        if (it == m_cache.constEnd()) it = m_cache.insert(url, fetch(url));
        if (it->isEmpty()) return QVariant();
        // Style sheets are handed over as text, decoded by the same steps as the page but with no
        // charset from the caller.
        if (type == QTextDocument::StyleSheetResource) return decodeMarkup(*it, QString());
        return *it;
    }

private:
    QByteArray fetch(const QUrl& url)
    {
        // The archive is asked before the deadline and the filter, so its resources load even when
        // time is up. An answer that holds empty bytes ends the search; only nullopt lets it go
        // on.
        if (m_options.archiveResource) {
            if (std::optional<QByteArray> bytes = m_options.archiveResource(url)) return *bytes;
        }
        if (m_deadline.hasExpired()) {
            platform::log(
                QStringLiteral("HTML import: time is up; %1 not loaded").arg(url.toString()));
            return QByteArray();
        }
        const QString scheme = url.scheme().toLower();
        if (scheme.isEmpty()) return QByteArray(); // relative with no base: nothing to load it from
        // The filter sees data and file URLs as well as remote ones, so it must stay above the
        // branches below.
        if (m_options.allowResource && !m_options.allowResource(url)) return QByteArray();
        if (scheme == QLatin1String("data")) return decodeDataUrl(url);
        if (scheme == QLatin1String("file")) {
            QFile f(url.toLocalFile());
            // The size is checked before opening, so nothing of an oversized file is read.
            if (!QFileInfo(f).isFile() || f.size() > kMaxResourceSize ||
                !f.open(QIODevice::ReadOnly))
                return QByteArray();
            return f.readAll();
        }
        // Other schemes are left to the caller, who gets the remaining time as a deadline. Without
        // a callback they load nothing.
        if (m_options.fetchResource)
            return m_options.fetchResource(url, m_deadline).left(kMaxResourceSize);
        return QByteArray();
    }

    HtmlImportOptions m_options;
    QDeadlineTimer m_deadline;
    bool m_loading = true;
    QHash<QUrl, QByteArray> m_cache;
};

// Turns every picture of an imported page into an attachment; pictures that
// could not be loaded are removed.
void adoptPictures(QTextDocument& document)
{
    struct Picture {
        int position;
        QTextImageFormat format;
    };
    // Pictures are collected first and changed later, because edits would upset the block and
    // fragment iterators. Equal neighbours can share one fragment, so each character is looked at
    // to give every picture its own position.
    QList<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            const QString text = fragment.text();
            for (int i = 0; i < text.size(); ++i)
                if (text.at(i).unicode() == kAttachmentCharacter)
                    pictures.append(
                        {fragment.position() + i, fragment.charFormat().toImageFormat()});
        }
    }
    // Asking for the resource is what loads it, so this must run before finishLoading and while
    // the base URL is still set. Each source is asked for once, however many pictures show it.
    QHash<QString, QByteArray> data;
    for (const Picture& p : std::as_const(pictures)) {
        const QString source = p.format.name();
        if (!data.contains(source))
            data.insert(source, bytesOfResource(
                                    document.resource(QTextDocument::ImageResource, QUrl(source))));
    }
    // Names in the order the pictures stand, once a picture. The names the
    // page gave its pictures are replaced here: they are no clash.
    struct Name {
        QString key, fileName;
    };
    QHash<QString, Name> names; // source -> its attachment
    QSet<QString> taken;
    for (const QString& n : document.property(kAttachmentNamesProperty).toStringList())
        taken.insert(n);
    for (const Picture& p : std::as_const(pictures)) {
        const QString source = p.format.name();
        const QByteArray bytes = data.value(source);
        // Pictures with the same source share one attachment. A source without bytes gets no entry
        // in names, which marks its pictures for removal below.
        if (bytes.isEmpty() || names.contains(source)) continue;
        // "img/cat.gif?v=2" has the path "img/cat.gif" and gives "cat.gif"; another source ending
        // in the same name becomes "cat 2.gif". A last component without a dot, such as "show", is
        // replaced by "Picture.png".
        QString fileName = plainFileName(QUrl(source).path());
        if (fileName == QLatin1String("Attachment") || !fileName.contains(QLatin1Char('.')))
            fileName = QStringLiteral("Picture.png");
        fileName = uniqueNameAmong(taken, fileName);
        const QString key = resourceKeyOf(fileName);
        taken.insert(fileName);
        taken.insert(key);
        rememberAttachmentName(document, fileName);
        rememberAttachmentName(document, key);
        // The same bytes are stored twice: under the private URL for attachmentData, and under the
        // key for drawing.
        document.addResource(QTextDocument::UserResource, dataUrlOf(key), bytes);
        document.addResource(QTextDocument::ImageResource, QUrl(key), bytes);
        names.insert(source, {key, fileName});
    }
    // Resource names are resolved against the base URL. Left in place, it would turn the key
    // "cat.gif" into an address in the page's folder, and the resource just added would not be
    // found.
    document.setBaseUrl(QUrl());
    QTextCursor cursor(&document);
    // Goes from back to front so that removals do not shift positions still to come. With pictures
    // at 3 and 7, removing 3 first would move the other to 6.
    for (qsizetype i = pictures.size() - 1; i >= 0; --i) {
        const Picture& p = pictures[i];
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + 1, QTextCursor::KeepAnchor);
        const auto name = names.constFind(p.format.name());
        if (name == names.cend()) {
            cursor.removeSelectedText();
            continue;
        }
        // Starts from the picture's own format, so a width or height set by the page is kept.
        QTextImageFormat format = p.format;
        format.setName(name->key);
        format.setProperty(kAttachmentFileNameProperty, name->fileName);
        cursor.setCharFormat(format);
    }
}

std::unique_ptr<QTextDocument> documentOfPlainText(const QByteArray& data, QVariantMap* attributes)
{
    QString text;
    int encoding = 4; // UTF-8
    // Must come before the test for zero bytes: in UTF-16 a plain "A" is the bytes 41 00 and would
    // be taken for binary data.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        bool ok = false;
        text = decodeTextWithCharset(data, QStringLiteral("UTF-16"), &ok);
        encoding = 10; // UTF-16 with byte-order mark
    } else {
        QByteArray bytes = data;
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        if (bytes.contains('\0')) {
            platform::log(QStringLiteral("Rich text: the file holds binary data, no text"));
            return nullptr;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        // Bytes that are not valid UTF-8 are read as Windows-1252, and the attribute reports the
        // encoding that was really used. An empty file is valid UTF-8 and gives an empty document.
        if (utf8.hasError()) {
            text = decodeRtfBytes(bytes, 1252);
            encoding = 12; // Windows Latin 1
        }
    }
    auto document = std::make_unique<QTextDocument>();
    setPlainString(*document, text);
    if (attributes) {
        attributes->insert(kDocumentTypeDocumentAttribute, kPlainTextDocumentType);
        attributes->insert(kCharacterEncodingDocumentAttribute, encoding);
    }
    return document;
}

// The main resource's MIME type decides: a picture becomes a document holding one attachment,
// plain text is taken as it is, and everything else is read as HTML.
std::unique_ptr<QTextDocument> documentOfWebArchive(const WebArchive& archive,
                                                    const HtmlImportOptions& given,
                                                    QVariantMap* attributes)
{
    const WebResource main = archive.mainResource();
    const QString mime = main.mimeType().toLower();
    std::unique_ptr<QTextDocument> document;
    if (mime.startsWith(QLatin1String("image/"))) {
        document = std::make_unique<QTextDocument>();
        QTextCursor cursor(document.get());
        insertTextAttachment(cursor, plainFileName(QUrl(main.url()).path()), main.data());
    } else if (mime == QLatin1String("text/plain")) {
        document = std::make_unique<QTextDocument>();
        setPlainString(*document, main.text());
    } else {
        HtmlImportOptions options = given;
        // Relative references in the page then resolve to full URLs that can be looked up among
        // the archive's subresources.
        options.baseUrl = QUrl(main.url());
        options.textEncodingName = main.textEncodingName();
        const auto callerResource = given.archiveResource;
        // The archive and the caller's callback are captured by value, because the options are
        // copied into the imported document, which outlives this call.
        options.archiveResource = [archive,
                                   callerResource](const QUrl& url) -> std::optional<QByteArray> {
            // The URL is tried in its readable and its encoded spelling, since an archive may file
            // a name with "é" either that way or as "%C3%A9". The caller's callback is asked only
            // after both fail.
            WebResource r = archive.subresourceForUrl(url.toString());
            if (r.isNull()) r = archive.subresourceForUrl(QString::fromUtf8(url.toEncoded()));
            if (!r.isNull()) return r.data();
            if (callerResource) return callerResource(url);
            return std::nullopt;
        };
        document = documentFromHtml(main.data(), options, attributes);
        if (!document) return nullptr;
    }
    // Has to follow documentFromHtml, which clears the map and enters the HTML type. A title it
    // found stays.
    if (attributes) attributes->insert(kDocumentTypeDocumentAttribute, kWebArchiveTextDocumentType);
    return document;
}

} // namespace

CellEdgeProperties cellEdgeProperties(CellEdge edge)
{
    switch (edge) {
    case CellEdge::Top:
        return {QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
                QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding};
    case CellEdge::Left:
        return {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
                QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding};
    case CellEdge::Bottom:
        return {QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
                QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding};
    // Right is returned after the switch, so the function has a result on every path.
    case CellEdge::Right:
        break;
    }
    return {QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
            QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding};
}

void setCellBorder(QTextTableCellFormat& format, CellEdge edge, qreal width, const QColor& color,
                   QTextFrameFormat::BorderStyle style)
{
    // Leaves the format untouched, so a border set earlier on this edge stays; this call cannot be
    // used to remove one.
    if (width <= 0 || style == QTextFrameFormat::BorderStyle_None) return;
    const CellEdgeProperties p = cellEdgeProperties(edge);
    format.setProperty(p.width, width);
    format.setProperty(p.style, int(style));
    format.setProperty(p.brush, QBrush(color.isValid() ? color : QColor(Qt::black)));
}

void setCellPadding(QTextTableCellFormat& format, CellEdge edge, qreal padding)
{
    // Values are held between 0 and 2000: -5 is stored as 0 and 2500 as 2000.
    format.setProperty(cellEdgeProperties(edge).padding, qBound(0.0, padding, 2000.0));
}

bool TextAttachment::isPicture() const
{
    return !data.isEmpty() && isPictureData(data);
}

// Scans the whole document on each call and reserves nothing: two calls without an insertion
// between them give the same name.
QString uniqueAttachmentName(const QTextDocument& document, const QString& wanted)
{
    return uniqueNameAmong(usedAttachmentNames(document), wanted);
}

// The names in use are read once, here. Names that other code gives out while this object lives
// are not seen, so do not run two inserters on one document at a time.
TextAttachmentInserter::TextAttachmentInserter(QTextDocument& document)
    : m_document(document), m_used(usedAttachmentNames(document))
{
}

// Writes all new names in one step. The list is read afresh, so names recorded meanwhile are kept.
// The document must outlive the inserter.
TextAttachmentInserter::~TextAttachmentInserter()
{
    if (m_given.isEmpty()) return;
    QStringList names = m_document.property(kAttachmentNamesProperty).toStringList();
    names += m_given;
    m_document.setProperty(kAttachmentNamesProperty, names);
}

// Follows the same naming rule as uniqueNameAmong, but remembers how far the numbering got, so
// many attachments of one name do not each count up from 2.
QString TextAttachmentInserter::uniqueName(const QString& wanted)
{
    const QString base = plainFileName(wanted);
    auto taken = [&](const QString& name) {
        return m_used.contains(name) || m_used.contains(resourceKeyOf(name)) ||
               name == Rtfd::kTextFileName;
    };
    if (!taken(base)) return base;
    const QFileInfo info(base);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? base : info.completeBaseName();
    // Numbers tried before for this name are taken still: go on from there.
    int& n = m_nextNumber[base];
    // A new entry starts at 0 and is raised to 2. Since n refers into the map, the number reached
    // is kept: after "a 2.png" the next "a.png" tries 2, finds it taken and returns "a 3.png".
    if (n < 2) n = 2;
    for (;; ++n) {
        const QString name = stem + QLatin1Char(' ') + QString::number(n) +
                             (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (!taken(name)) return name;
    }
}

QString TextAttachmentInserter::insert(QTextCursor& cursor, const QString& fileName,
                                       const QByteArray& data, const QSizeF& size,
                                       const QTextCharFormat* format)
{
    // An empty key tells the caller that nothing was inserted; the document and the name lists are
    // unchanged.
    if (cursor.document() != &m_document || data.isEmpty()) return QString();
    const QString unique = uniqueName(fileName);
    const QString key = resourceKeyOf(unique);
    // Name and key are both reserved at once, because the property is not updated until the
    // destructor runs.
    m_used.insert(unique);
    m_used.insert(key);
    m_given.append(unique);
    m_given.append(key);
    m_document.addResource(QTextDocument::UserResource, dataUrlOf(key), data);
    // Data that is no picture is drawn as the page icon, while its real bytes stay under the
    // private URL.
    m_document.addResource(QTextDocument::ImageResource, QUrl(key),
                           isPictureData(data) ? QVariant(data) : QVariant(attachmentIcon()));
    QTextImageFormat image;
    // The caller's format goes in first, so that the lines below override it. Otherwise its link
    // would spread to the attachment, or its object type and name could replace the ones needed
    // here.
    if (format) image.merge(*format);
    image.clearProperty(QTextFormat::IsAnchor);
    image.clearProperty(QTextFormat::AnchorHref);
    image.setObjectType(QTextFormat::ImageObject);
    image.setName(key);
    image.setProperty(kAttachmentFileNameProperty, unique);
    // The size is set only when both sides are positive; otherwise the format's own size, if it
    // has one, stands.
    if (size.width() > 0 && size.height() > 0) {
        image.setWidth(size.width());
        image.setHeight(size.height());
    }
    // A selection held by the cursor is replaced by the attachment.
    cursor.insertText(QString(QChar(kAttachmentCharacter)), image);
    return key;
}

QString insertTextAttachment(QTextCursor& cursor, const QString& fileName, const QByteArray& data,
                             const QSizeF& size, const QTextCharFormat* format)
{
    QTextDocument* document = cursor.document();
    if (!document || data.isEmpty()) return QString();
    // The temporary inserter scans the document now and records the names when it goes out of
    // scope on return. To insert many attachments, keep one inserter instead of calling this in a
    // loop.
    TextAttachmentInserter inserter(*document);
    return inserter.insert(cursor, fileName, data, size, format);
}

QString attachmentFileName(const QTextFormat& format)
{
    // Pictures not inserted by this code lack the property; for them the last path component of
    // the image name serves.
    const QString own = format.stringProperty(kAttachmentFileNameProperty);
    if (!own.isEmpty()) return own;
    return plainFileName(QUrl(format.toImageFormat().name()).path());
}

QByteArray attachmentData(const QTextDocument& document, const QString& name)
{
    if (name.isEmpty()) return QByteArray();
    // The name is the resource key from the image format, not the file name shown to the user. The
    // private URL comes first because it holds the original bytes; the drawn resource is the
    // fallback for pictures added some other way, and may have to be encoded as PNG.
    const QByteArray own =
        bytesOfResource(document.resource(QTextDocument::UserResource, dataUrlOf(name)));
    if (!own.isEmpty()) return own;
    return bytesOfResource(document.resource(QTextDocument::ImageResource, QUrl(name)));
}

QList<TextAttachment> textAttachments(const QTextDocument& document)
{
    QList<TextAttachment> list;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (!f.isImageFormat()) continue;
            const QTextImageFormat image = f.toImageFormat();
            const QString text = fragment.text();
            // One fragment can hold several attachments of equal format, so each character gets an
            // entry. The list is in text order, and the same picture shown twice appears twice
            // with its own position.
            for (int i = 0; i < text.size(); ++i) {
                if (text.at(i).unicode() != kAttachmentCharacter) continue;
                TextAttachment a;
                a.position = fragment.position() + i;
                a.fileName = attachmentFileName(image);
                a.data = attachmentData(document, image.name());
                if (image.width() > 0 && image.height() > 0)
                    a.size = QSizeF(image.width(), image.height());
                list.append(a);
            }
        }
    }
    return list;
}

bool hasTextAttachments(const QTextDocument& document)
{
    // Needs both an image format and the attachment character, as textAttachments does, but stops
    // at the first match and loads no data.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat() &&
                it.fragment().text().contains(QChar(kAttachmentCharacter)))
                return true;
    return false;
}

QString plainString(const QTextDocument& document)
{
    // Paragraph by paragraph, those of table cells too: a cell's words are
    // never run into its neighbour's.
    QString text;
    text.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes before each paragraph except the first, so "a" and "b" give "a\nb" with
        // none at the end. Passing plain text back through setPlainString restores the same
        // paragraphs.
        if (block != document.begin()) text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

void setPlainString(QTextDocument& document, const QString& text)
{
    QString normalised = text;
    // Pairs are replaced before single returns; in the other order "\r\n" would become two line
    // breaks.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    document.clear();
    // Clearing the document leaves its dynamic properties alone. Without this the names of
    // vanished attachments would still count as taken.
    document.setProperty(kAttachmentNamesProperty, QVariant());
    QTextCursor cursor(&document);
    cursor.insertText(normalised);
}

std::unique_ptr<QTextDocument> documentFromHtml(const QByteArray& html,
                                                const HtmlImportOptions& options,
                                                QVariantMap* documentAttributes)
{
    if (documentAttributes) documentAttributes->clear();
    // Only a null array is refused; an empty one that is not null gives an empty document.
    if (html.isNull()) {
        platform::log(QStringLiteral("HTML import: no markup"));
        return nullptr;
    }
    auto document = std::make_unique<HtmlImportDocument>(options);
    // The order matters from here on: the base URL must be known before the markup refers to
    // resources, and the pictures must be adopted while loading is still allowed.
    document->setBaseUrl(options.baseUrl);
    document->setHtml(decodeMarkup(html, options.textEncodingName));
    adoptPictures(*document);
    document->finishLoading();
    if (documentAttributes) {
        documentAttributes->insert(kDocumentTypeDocumentAttribute, kHTMLTextDocumentType);
        const QString title = document->metaInformation(QTextDocument::DocumentTitle);
        if (!title.isEmpty()) documentAttributes->insert(kTitleDocumentAttribute, title);
    }
    return document;
}

std::unique_ptr<QTextDocument> readRichTextFile(const QString& path,
                                                QVariantMap* documentAttributes,
                                                const HtmlImportOptions& htmlOptions)
{
    // Cleared before the first check, so a missing file does not leave the caller with attributes
    // from an earlier read.
    if (documentAttributes) documentAttributes->clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        platform::log(QStringLiteral("Rich text: no file at %1").arg(path));
        return nullptr;
    }
    // A folder is accepted only as an RTFD package, which is read from its path rather than as one
    // block of data.
    if (info.isDir()) {
        if (!Rtfd::isPackage(path)) {
            platform::log(QStringLiteral("Rich text: %1 is a folder, no document").arg(path));
            return nullptr;
        }
        auto document = std::make_unique<QTextDocument>();
        if (!Rtfd::readPackage(path, document.get(), documentAttributes)) return nullptr;
        return document;
    }
    // Regular files only, and the cap counts what is read: a device or FIFO
    // reports no size and never ends.
    const std::optional<QByteArray> read = readRegularFile(path, kMaxFileSize);
    if (!read) return nullptr;
    const QByteArray& data = *read;
    const QString suffix = info.suffix().toLower();

    // Content goes before the suffix, so RTF saved as "notes.txt" is still read as RTF.
    if (RtfReader::isRtf(data) || Rtfd::isFlatData(data)) {
        auto document = std::make_unique<QTextDocument>();
        if (!Rtfd::readData(data, document.get(), documentAttributes)) return nullptr;
        return document;
    }
    // "bplist00" opens a binary property list. One that is no web archive ends in the error below
    // and is not tried as text.
    if (data.startsWith("bplist00") || suffix == QLatin1String("webarchive")) {
        const WebArchive archive = WebArchive::fromData(data);
        if (archive.isNull()) {
            platform::log(QStringLiteral("Rich text: %1 is no readable web archive").arg(path));
            return nullptr;
        }
        return documentOfWebArchive(archive, htmlOptions, documentAttributes);
    }
    // Formats that would otherwise be shown as raw text. Files ending in "rtf" or "rtfd" get this
    // far only when their content was not recognised above.
    static const QSet<QString> unreadable{
        QStringLiteral("doc"),  QStringLiteral("docx"),   QStringLiteral("dot"),
        QStringLiteral("dotx"), QStringLiteral("odt"),    QStringLiteral("ott"),
        QStringLiteral("sxw"),  QStringLiteral("wordml"), QStringLiteral("pages"),
        QStringLiteral("pdf"),  QStringLiteral("rtf"),    QStringLiteral("rtfd")};
    if (unreadable.contains(suffix)) {
        platform::log(QStringLiteral("Rich text: cannot read %1 (a format we do not read, or "
                                     "damaged)")
                          .arg(path));
        return nullptr;
    }
    // Only the first 1024 bytes are examined, without leading white space or regard to case. An
    // XML declaration alone is not enough: "<html" must also appear within that stretch.
    const QByteArray head = data.left(1024).trimmed().toLower();
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
                      suffix == QLatin1String("xhtml") || suffix == QLatin1String("shtml") ||
                      head.startsWith("<!doctype html") || head.startsWith("<html") ||
                      (head.startsWith("<?xml") && head.contains("<html"));
    if (html) {
        HtmlImportOptions options = htmlOptions;
        // Without a base from the caller the file itself serves, so "img/b.png" in "/docs/a.html"
        // means "/docs/img/b.png".
        if (options.baseUrl.isEmpty())
            options.baseUrl = QUrl::fromLocalFile(info.absoluteFilePath());
        return documentFromHtml(data, options, documentAttributes);
    }
    // Whatever is left is taken as plain text, whatever its suffix; zero bytes outside UTF-16 make
    // it fail.
    auto document = documentOfPlainText(data, documentAttributes);
    if (!document) platform::log(QStringLiteral("Rich text: %1 holds no text").arg(path));
    return document;
}

} // namespace platform
