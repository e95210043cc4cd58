#pragma once
// Word-processor documents of the two open formats, read as rich text: their
// text with basic formatting (bold, italic, underline, strike-through, super-
// and subscript, font sizes, paragraph alignment, headings, tabs, line
// breaks and links) and their document properties as document attributes
// (title, author, subject, keywords, comment, editor, company, creation and
// modification time; see platform/AttributedString.h). Pictures, tables and
// lists come out as their text. Binary word-processor files are not read.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class QTextDocument;

namespace imexport {

// Values of "DocumentType".
inline const QString kOfficeOpenXMLTextDocumentType = QStringLiteral("NSOfficeOpenXML");
inline const QString kOpenDocumentTextDocumentType = QStringLiteral("NSOpenDocument");

// Archive members larger than this are not read.
inline constexpr qint64 kMaxOfficeMemberSize = qint64(64) << 20;
// A document of more paragraphs or characters than this is not read: a small
// archive can hold a document many times the size of its XML.
inline constexpr int kMaxOfficeParagraphs = 1 << 17;
inline constexpr qint64 kMaxOfficeCharacters = qint64(8) << 20;

enum class OfficeFormat { None, OfficeOpenXML, OpenDocument };

// The format of the file, by its content (a zip archive with the format's
// parts); None for anything else.
OfficeFormat officeFormatOfFile(const QString& path);

// Null (and a log line) for a file of neither format or a damaged one.
std::unique_ptr<QTextDocument> readOfficeDocument(const QString& path,
                                                  QVariantMap* documentAttributes = nullptr);

} // namespace imexport
