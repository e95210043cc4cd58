#pragma once
// RTF into a QTextDocument.
//
// Reads character formatting (fonts of the font table, sizes, bold, italic,
// underline, strike-through, super- and subscript, colours of the colour
// table, highlight), paragraphs (alignment, indents, spacing, line spacing,
// tab stops), \uN with its \ucN fallback, \'hh in the code page of the
// document (\ansi, \mac, \pc, \pca, \ansicpgN) or of the font (\fcharsetN,
// \cpgN), hyperlink fields, pictures (\pict PNG and JPEG) and attachments by
// file name (\NeXTGraphic, served by the attachment loader), the pictures
// of shapes, and the \info group and page settings as document attributes
// (see AttributedString.h). Tables (\trowd, \cellx, \intbl, \cell, \row,
// nested ones with \itap, \nestcell and \nesttableprops) become
// QTextTables with their column widths, spans (cells as wide as several
// columns of other rows, \clmrg, \clvmrg), borders, shading, padding and
// vertical alignment. Unknown destinations are skipped.
// List paragraphs (\ls, \ilvl of the list table) keep their marker in the
// text (the \listtext, else one made from the table) and their list's kind
// and level in the block format (see AttributedString.h).
//
// Damaged input (unbalanced groups, a cut file, garbage after the header)
// gives what could be read and a log line; data that does not begin with
// "{\rtf" is no RTF: false and a log line. Nesting deeper than a bound is
// read flat; the reader always ends.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

class QTextDocument;

namespace platform {

class RtfReader {
public:
    // The bytes of the attachment named in the text, nothing when it is missing.
    using AttachmentLoader = std::function<std::optional<QByteArray>(const QString& fileName)>;

    // Groups nested deeper than this are read as if they were not groups.
    static constexpr int kMaxGroupDepth = 256;

    // True when data starts with "{\rtf" (after white space).
    static bool isRtf(const QByteArray& data);

    // Replaces document's content with the RTF. documentAttributes (when given)
    // is replaced by what the file held plus "DocumentType" "NSRTF". Without a
    // loader, attachments named in the text are left out.
    static bool read(const QByteArray& rtf, QTextDocument* document,
                     QVariantMap* documentAttributes = nullptr,
                     const AttachmentLoader& attachments = {});
};

} // namespace platform
