#pragma once
// What the readers of word-processor documents share: the archive, XML
// helpers, text styles, list markers and the builder of the rich text.

#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "platform/AttributedString.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QColor>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextFormat>
#include <QtGui/QTextListFormat>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
class QTextTable;

namespace imexport::office {

// Tables nested deeper than this are read into the cells of this depth; a
// row's cells beyond the last column go into the last.
inline constexpr int kMaxTableDepth = 16;
inline constexpr int kMaxTableColumns = 64;

// What the document holds that the rich text does not, in the words of the
// log line and the "OmittedContent" attribute.
inline const QString kOmittedHeaders = QStringLiteral("headers and footers");
inline const QString kOmittedComments = QStringLiteral("comments");
inline const QString kOmittedChanges = QStringLiteral("tracked changes");
inline const QString kOmittedTextBoxes = QStringLiteral("text boxes");
inline const QString kOmittedDrawings = QStringLiteral("drawings and charts");
inline const QString kOmittedObjects = QStringLiteral("embedded objects");
inline const QString kOmittedEquations = QStringLiteral("equations");

// --- The archive ----------------------------------------------------------------

// The members of a zip archive whose names are wanted, or begin with one of
// the prefixes; false when the file is no readable zip archive.
bool readMembers(const QString& path, const QSet<QString>& wanted, QHash<QString, QByteArray>* out,
                 QString* error, const QStringList& prefixes = {});

// --- XML ------------------------------------------------------------------------

QString attribute(const QXmlStreamReader& xml, QLatin1StringView localName);
// An on/off property: present means on unless its value says off.
bool isOn(const QXmlStreamReader& xml);
// Skips to the end of the element the reader stands on.
void skipElement(QXmlStreamReader& xml);
// Calls element for each element within the one the reader stands on, to its
// end; element answers true when it has read that element to its end.
void readElementsWithin(QXmlStreamReader& xml,
                        const std::function<bool(QXmlStreamReader&)>& element);
Qt::Alignment alignmentOf(const QString& value);
int headingLevel(const QString& styleName);
// A colour written as "rrggbb" or "#rrggbb"; invalid for "auto" and the like.
QColor colorOf(const QString& value);
// A length of CSS-like units ("12pt", "0.5in", "1.2cm", "3mm") in points; 0 for others.
double pointsOf(const QString& value);

void setString(QVariantMap* attrs, const QString& key, const QString& value);
void setDate(QVariantMap* attrs, const QString& key, const QString& value);

// Text properties as read (unset values inherit).
struct TextStyle {
    std::optional<bool> bold, italic, underline, strike;
    std::optional<double> size;
    std::optional<QTextCharFormat::VerticalAlignment> vertical;
    std::optional<QColor> color; // an invalid colour: the automatic one
    std::optional<Qt::Alignment> alignment;
    QString parent;

    void applyTo(QTextCharFormat& f) const;
    // Fills what this style leaves unset from other.
    void inherit(const TextStyle& other);
};

void applyHeading(QTextCharFormat& f, int level);
QTextCharFormat superscript(QTextCharFormat format);

// --- Lists ------------------------------------------------------------------------

enum class NumberFormat { Decimal, LowerLetter, UpperLetter, LowerRoman, UpperRoman, Bullet, None };

// One level of a list style: a bullet, or a number with the text around it.
// OOXML gives the whole marker as a pattern ("%1.%2)"); ODF a prefix and suffix.
struct ListLevel {
    NumberFormat format = NumberFormat::Decimal;
    QString text; // the bullet, or the OOXML pattern
    QString prefix, suffix;
    int start = 1;
    std::optional<double> indent;      // of the text, document units
    std::optional<double> firstIndent; // of the marker from there (negative: hanging)
};

QString romanNumber(int n);
QString formatNumber(int n, NumberFormat format);
// A bullet as shown: symbol fonts' private-use characters become the usual ones.
QString bulletText(const QString& bullet);
QTextListFormat::Style listStyleOf(const ListLevel& level);
// Makes the paragraph an item of list number (from 1) at level (from 0).
void setListFormat(QTextBlockFormat& format, const ListLevel& level, int depth, int number);

// --- The builder ------------------------------------------------------------------

// Builds the document paragraph by paragraph, inside one edit block and
// without undo, so Qt lays out nothing until the end (laying out the
// paragraph again at every insert makes building quadratic in its length).
// Past kMaxOfficeParagraphs or kMaxOfficeCharacters it stops and is full.
//
// Tables are built as they are read: beginTable, then for each row beginRow
// and for each cell beginCell and endCell, then endTable. Paragraphs of a cell
// go into it; Qt's own empty paragraph stands before and after every table.
class DocumentBuilder {
public:
    DocumentBuilder();
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    void startParagraph(const QTextBlockFormat& format);
    void setBlockFormatOfCurrent(const QTextBlockFormat& format);
    void insert(const QString& text, const QTextCharFormat& format);
    // A list item's marker, in characters the rich text knows for one.
    void insertMarker(const QString& marker, const QTextCharFormat& format);
    // A picture or other file of the document, as an attachment.
    void insertAttachment(const QString& fileName, const QByteArray& data, const QSizeF& size,
                          const QTextCharFormat& format);

    // Widths in document units, 0 for none given.
    void beginTable(const QList<double>& columnWidths, Qt::Alignment alignment);
    void beginRow();
    // The cell at column (from 0) of the row, spanning columns.
    void beginCell(int column, int span, const QTextTableCellFormat& format);
    // A cell that goes on from the one above becomes part of it.
    void endCell(bool partOfCellAbove = false);
    // The cell being read spans rows, the cells it covers coming later.
    void spanRows(int rows);
    void endTable();
    // The row and column of the cell being read, -1 outside tables.
    int row() const;
    int column() const;

    void omit(const QString& what) { m_omitted.insert(what); }
    QStringList omitted() const;

    // Past a bound: reading can stop, and why says which.
    bool full() const { return m_full; }
    QString why() const { return m_why; }

    std::unique_ptr<QTextDocument> take();

private:
    struct Table {
        QTextTable* table = nullptr;
        int row = -1;
        int column = -1;
        struct Span {
            int row, column, rows, columns;
        };
        std::vector<Span> rowSpans;
    };

    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    std::unique_ptr<platform::TextAttachmentInserter> m_attachments;
    std::vector<Table> m_tables;
    int m_flattened = 0; // tables too deep, read into the cell
    bool m_started = false;
    bool m_full = false;
    int m_paragraphs = 0;
    qint64 m_characters = 0;
    QString m_why;
    QSet<QString> m_omitted;
};

// A cell border from a width in document units, a colour and a style.
struct CellBorder {
    double width = 0;
    QColor color;
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
};
using platform::CellEdge;
inline void setCellBorder(QTextTableCellFormat& format, CellEdge edge, const CellBorder& border)
{
    platform::setCellBorder(format, edge, border.width, border.color, border.style);
}
using platform::setCellPadding;

// The target of a HYPERLINK field's instruction ("HYPERLINK "url" \\l "anchor""); empty
// for other fields.
QString hyperlinkOfInstruction(const QString& instruction);

// --- The formats --------------------------------------------------------------------

// The main part an OOXML package's relationships name.
QString officeDocumentPart(const QByteArray& relationships);
bool readOoxmlDocument(const QString& path, DocumentBuilder& builder, QVariantMap* attrs,
                       QString* error);
bool readWordMLDocument(const QByteArray& data, DocumentBuilder& builder, QVariantMap* attrs,
                        QString* error);
bool looksLikeWordML(const QByteArray& head);
bool readOdfDocument(const QString& path, DocumentBuilder& builder, QVariantMap* attrs,
                     QString* error);
bool isOdfTextMimetype(const QByteArray& mimetype);
bool isOpenOfficeTextMimetype(const QByteArray& mimetype);
bool hasWordStream(const QString& path);
bool readWordBinary(const QString& path, DocumentBuilder& builder, QString* error);

} // namespace imexport::office
