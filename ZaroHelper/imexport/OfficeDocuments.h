#pragma once
// Word-processor documents read as rich text: the two open formats, the
// OpenOffice format before OpenDocument (.sxw), Word 2003 XML (wordML), binary
// Word files (.doc, .dot) and word-processor packages (.pages). The open
// formats and wordML give their text with its formatting, direct or through
// styles (bold, italic, underline, strike-through, super- and subscript,
// colours, font sizes, paragraph alignment and indents, headings, tabs,
// line breaks and links), their tables (column widths, spans, borders,
// shading, nested tables), pictures as attachments, lists as the rich text's
// lists (marker in the text, kind, level and number in the block format, see
// platform/AttributedString.h), notes at the end after their numbers as the
// text shows them, and their document properties as document attributes
// (title, author, subject, keywords, comment, editor, company, creation and
// modification time). Binary Word files give their text with bold, italic,
// underline and strike-through, tables, lists, links, inline pictures and
// notes. What a document holds that rich text does not (headers, comments,
// text boxes, ...) is named in "OmittedContent". Packages give the text of
// their XML index where they have one (older versions), else only their
// preview picture, as an attachment: the text of newer versions is in a
// form of their own that is not read.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class QTextDocument;

namespace imexport {

// Values of "DocumentType".
inline const QString kOfficeOpenXMLTextDocumentType = QStringLiteral("NSOfficeOpenXML");
inline const QString kOpenDocumentTextDocumentType = QStringLiteral("NSOpenDocument");
inline const QString kWordMLTextDocumentType = QStringLiteral("NSWordML");
inline const QString kDocFormatTextDocumentType = QStringLiteral("NSDocFormat");

// Archive members larger than this are not read.
inline constexpr qint64 kMaxOfficeMemberSize = qint64(64) << 20;
// A document of more paragraphs or characters than this is not read: a small
// archive can hold a document many times the size of its XML.
inline constexpr int kMaxOfficeParagraphs = 1 << 17;
inline constexpr qint64 kMaxOfficeCharacters = qint64(8) << 20;

enum class OfficeFormat { None, OfficeOpenXML, OpenDocument, OpenOffice, WordML, Word, Pages };

// The format of the file, by its content (a zip archive with the format's
// parts, an XML document, a compound file with a Word stream; a package,
// zipped or a folder, named .pages); None for anything else.
OfficeFormat officeFormatOfFile(const QString& path);

// Null (and a log line) for a file of neither format or a damaged one.
std::unique_ptr<QTextDocument> readOfficeDocument(const QString& path,
                                                  QVariantMap* documentAttributes = nullptr);

} // namespace imexport
