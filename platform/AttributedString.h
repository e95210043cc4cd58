#pragma once
// Rich text is a QTextDocument. This header holds the conventions that the
// RTF and RTFD codecs, the HTML import and their callers share: the document
// attribute keys, text attachments, the plain string of a document, and
// reading a document from a file in any format we read.
//
// Attachments: an attachment is one U+FFFC character whose format is a
// QTextImageFormat named after the attachment's file name (no folder). The
// file's bytes are a resource of the document (attachmentData() finds them);
// the image resource under the format's name is the same bytes for a picture,
// else a placeholder icon, so the document draws every attachment. The format's width and
// height (document units: pixels at 96 dpi; 0 = natural size) are the shown
// size. Every document our readers make holds all of its resources, so it
// never loads anything by itself.
//
// Units: RTF's twips (1/20 point) are 1/15 of a document unit.

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QTextFormat>

#include <functional>
#include <memory>
#include <optional>

class QColor;
class QTextCursor;
class QTextCharFormat;
class QTextTableCellFormat;
class QTextDocument;

namespace platform {

// Document attribute keys. Strings for the \info fields (keywords as written,
// e.g. "a, b"; a QStringList is accepted when writing), QDateTime for the two
// times (local time), int for "ReadOnly" and "ViewMode", QColor for
// "BackgroundColor", QSizeF in points for "PaperSize" and "ViewSize", double
// points for the margins and "DefaultTabInterval", double percent for
// "ViewZoom", int (the platform's encoding number) for "CharacterEncoding".
inline const QString kTitleDocumentAttribute = QStringLiteral("NSTitleDocumentAttribute");
inline const QString kAuthorDocumentAttribute = QStringLiteral("NSAuthorDocumentAttribute");
inline const QString kSubjectDocumentAttribute = QStringLiteral("NSSubjectDocumentAttribute");
inline const QString kKeywordsDocumentAttribute = QStringLiteral("NSKeywordsDocumentAttribute");
inline const QString kCommentDocumentAttribute = QStringLiteral("NSCommentDocumentAttribute");
inline const QString kCompanyDocumentAttribute = QStringLiteral("NSCompanyDocumentAttribute");
inline const QString kCopyrightDocumentAttribute = QStringLiteral("NSCopyrightDocumentAttribute");
inline const QString kEditorDocumentAttribute = QStringLiteral("NSEditorDocumentAttribute");
inline const QString kCreationTimeDocumentAttribute =
    QStringLiteral("NSCreationTimeDocumentAttribute");
inline const QString kModificationTimeDocumentAttribute =
    QStringLiteral("NSModificationTimeDocumentAttribute");
inline const QString kDocumentTypeDocumentAttribute = QStringLiteral("DocumentType");
inline const QString kReadOnlyDocumentAttribute = QStringLiteral("ReadOnly");
inline const QString kBackgroundColorDocumentAttribute = QStringLiteral("BackgroundColor");
inline const QString kPaperSizeDocumentAttribute = QStringLiteral("PaperSize");
inline const QString kLeftMarginDocumentAttribute = QStringLiteral("LeftMargin");
inline const QString kRightMarginDocumentAttribute = QStringLiteral("RightMargin");
inline const QString kTopMarginDocumentAttribute = QStringLiteral("TopMargin");
inline const QString kBottomMarginDocumentAttribute = QStringLiteral("BottomMargin");
inline const QString kViewSizeDocumentAttribute = QStringLiteral("ViewSize");
inline const QString kViewZoomDocumentAttribute = QStringLiteral("ViewZoom");
inline const QString kViewModeDocumentAttribute = QStringLiteral("ViewMode");
inline const QString kDefaultTabIntervalDocumentAttribute = QStringLiteral("DefaultTabInterval");
inline const QString kCharacterEncodingDocumentAttribute = QStringLiteral("CharacterEncoding");
// A QStringList naming what a converted document holds that its rich text
// does not ("headers and footers", "comments", ...); absent when nothing.
inline const QString kOmittedContentDocumentAttribute = QStringLiteral("OmittedContent");

// Values of "DocumentType".
inline const QString kPlainTextDocumentType = QStringLiteral("NSPlainText");
inline const QString kRTFTextDocumentType = QStringLiteral("NSRTF");
inline const QString kRTFDTextDocumentType = QStringLiteral("NSRTFD");
inline const QString kHTMLTextDocumentType = QStringLiteral("NSHTML");
inline const QString kWebArchiveTextDocumentType = QStringLiteral("NSWebArchive");
inline const QString kMacSimpleTextDocumentType = QStringLiteral("NSMacSimpleText");

// The document property (a QStringList) holding the names its attachments
// were given; readers clear it with the content.
inline constexpr char kAttachmentNamesProperty[] = "zaroAttachmentNames";

// Lists. The platform keeps a list item's marker in the text ("\u2022\t",
// "2.\t"), so a list paragraph read from RTF starts with its marker, in
// characters whose format has kListMarkerProperty (true); its block format
// holds the list: kListStyleProperty (a QTextListFormat::Style),
// kListLevelProperty (0 = outermost, up to 8) and kListNumberProperty (which
// list of the document it belongs to, from 1). Paragraphs of a QTextList
// (which draws its markers itself) are lists too.
inline constexpr int kListMarkerProperty = QTextFormat::UserProperty + 0x5A1;
inline constexpr int kListStyleProperty = QTextFormat::UserProperty + 0x5A2;
inline constexpr int kListLevelProperty = QTextFormat::UserProperty + 0x5A3;
inline constexpr int kListNumberProperty = QTextFormat::UserProperty + 0x5A4;

// Table cells: their edges, the properties of each edge's border and padding
// in a QTextTableCellFormat, and setting them (a border of no width or of the
// style None sets nothing).
enum class CellEdge { Top, Left, Bottom, Right };
struct CellEdgeProperties {
    int width, style, brush, padding;
};
CellEdgeProperties cellEdgeProperties(CellEdge edge);
void setCellBorder(QTextTableCellFormat& format, CellEdge edge, qreal width, const QColor& color,
                   QTextFrameFormat::BorderStyle style);
void setCellPadding(QTextTableCellFormat& format, CellEdge edge, qreal padding);

// The character that stands for an attachment in the text.
inline constexpr char16_t kAttachmentCharacter = 0xFFFC;

struct TextAttachment {
    int position = -1; // of its U+FFFC in the document
    QString fileName;  // the name it is stored under
    QByteArray data;   // the file's bytes; empty when the document lacks them
    QSizeF size;       // shown size in document units; empty = natural size
    bool isPicture() const;
};

// Inserts an attachment at the cursor: gives it a file name made unique in the
// document from fileName, adds its resources, and writes its U+FFFC with an
// image format carrying the other attributes of format. Returns the resource
// name (the image format's name; empty, and nothing inserted, for empty data).
QString insertTextAttachment(QTextCursor& cursor, const QString& fileName, const QByteArray& data,
                             const QSizeF& size = QSizeF(),
                             const QTextCharFormat* format = nullptr);
// A plain file name (no folder, not "TXT.rtf") that no attachment of the document has.
QString uniqueAttachmentName(const QTextDocument& document, const QString& wanted);

// Inserts many attachments into one document as insertTextAttachment does,
// in time linear in their number: the document's names are gathered once.
// While it lives, attachments go into the document only through it; the
// names it gave are kept in the document's property when it goes.
class TextAttachmentInserter {
public:
    explicit TextAttachmentInserter(QTextDocument& document);
    ~TextAttachmentInserter();
    TextAttachmentInserter(const TextAttachmentInserter&) = delete;
    TextAttachmentInserter& operator=(const TextAttachmentInserter&) = delete;

    QString insert(QTextCursor& cursor, const QString& fileName, const QByteArray& data,
                   const QSizeF& size = QSizeF(), const QTextCharFormat* format = nullptr);

private:
    QString uniqueName(const QString& wanted);

    QTextDocument& m_document;
    QSet<QString> m_used;
    QHash<QString, int> m_nextNumber; // per wanted name: the number to try next
    QStringList m_given;
};
// Every attachment in document order.
QList<TextAttachment> textAttachments(const QTextDocument& document);
bool hasTextAttachments(const QTextDocument& document);
// The bytes of the attachment whose image format has the name (for a picture
// that is no attachment of ours, the picture the document shows).
QByteArray attachmentData(const QTextDocument& document, const QString& name);
// The file name of the attachment that has this image format.
QString attachmentFileName(const QTextFormat& format);

// The document's characters as the platform's attributed string holds them:
// paragraphs end in "\n", line separators stay U+2028, attachments U+FFFC;
// each paragraph of a table cell is a paragraph of its own.
QString plainString(const QTextDocument& document);
// Replaces the document's content with text (LF, CR or CRLF end paragraphs).
void setPlainString(QTextDocument& document, const QString& text);

// HTML import. The markup is decoded by its own charset declaration, else by
// textEncodingName, else as UTF-8. Every resource the markup refers to (images,
// style sheets) is first offered to archiveResource; else allowResource is
// asked (no filter allows all); then file: and data: URLs are read here and
// other URLs through fetchResource (no fetcher: not loaded). All loads together
// end at the timeout. Loaded pictures become attachments; pictures that could
// not be loaded are left out.
struct HtmlImportOptions {
    QUrl baseUrl;
    QString textEncodingName;
    std::function<bool(const QUrl& url)> allowResource;
    std::function<std::optional<QByteArray>(const QUrl& url)> archiveResource;
    std::function<QByteArray(const QUrl& url, QDeadlineTimer deadline)> fetchResource;
    double timeout = 15.0;
};
// Null (and a log line) for null data. The attributes get "DocumentType"
// "NSHTML" and the title of the page when it has one.
std::unique_ptr<QTextDocument> documentFromHtml(const QByteArray& html,
                                                const HtmlImportOptions& options = {},
                                                QVariantMap* documentAttributes = nullptr);

// Reads a document from a path in any format we read: an RTFD package, flat
// RTFD, RTF, HTML, a web archive or plain text (UTF-8, UTF-16 with a byte-order
// mark, else Windows Latin 1). The attributes get what the file held and its
// "DocumentType" (plain text also "CharacterEncoding"). Null and a log line for
// a missing or unreadable file, a damaged file and formats we cannot read
// (word-processor files, binary data). htmlOptions serve HTML and web archives
// (a web archive's own subresources are always served first).
std::unique_ptr<QTextDocument> readRichTextFile(const QString& path,
                                                QVariantMap* documentAttributes = nullptr,
                                                const HtmlImportOptions& htmlOptions = {});

} // namespace platform
