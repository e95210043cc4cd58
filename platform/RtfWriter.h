#pragma once
// A QTextDocument as RTF: 7-bit text with \uN escapes (a Windows Latin 1
// fallback after each, \'3f where there is none), the fonts and colours the
// document uses, character formats (family, size, bold, italic, underline,
// strike-through, super- and subscript, colours, capitals), paragraph formats
// (alignment, indents, spacing, line height, tab stops, page breaks,
// direction), links as HYPERLINK fields, lists (a list table, \ls and \ilvl,
// a list inside another as a level of it, and each item's marker in
// \listtext), tables (rows of \trowd with a \cellx for each cell, nested
// tables with \itap, \nestcell and \nesttableprops; widths, spans, borders,
// shading, padding, vertical alignment), and the document attributes (see
// AttributedString.h) as \info and page settings. Readable by RtfReader and
// by other word processors.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QTextDocument;

namespace platform {

class RtfWriter {
public:
    struct File {
        QString name;
        QByteArray data;
        friend bool operator==(const File&, const File&) = default;
    };

    // Plain RTF: pictures embedded as \pict (PNG and JPEG as they are, other
    // pictures as PNG); attachments that are no pictures are left out.
    static QByteArray write(const QTextDocument& document,
                            const QVariantMap& documentAttributes = {});

    // The text of an RTFD: every attachment named by its file name
    // (\NeXTGraphic); files receives the attachments under those names, which
    // are plain file names, unique, and never "TXT.rtf".
    static QByteArray writeWithAttachments(const QTextDocument& document,
                                           const QVariantMap& documentAttributes,
                                           QList<File>* files);
};

} // namespace platform
