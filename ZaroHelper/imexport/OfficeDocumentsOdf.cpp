// OpenDocument text and the OpenOffice format before it (.sxw, .stw, .sxg):
// the same parts, with older names for some elements (text directly in
// office:body, text:ordered-list, text:footnote, style:properties,
// text:tab-stop).

#include "ZaroHelper/imexport/OfficeDocumentsPrivate.h"

#include "platform/AttributedString.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextBlockFormat>

namespace imexport::office {
namespace {

const QString kOdfMimetype = QStringLiteral("mimetype");
const QString kOdfContent = QStringLiteral("content.xml");
const QString kOdfStyles = QStringLiteral("styles.xml");
const QString kOdfMeta = QStringLiteral("meta.xml");

// Style lengths are read in points, 72 to the inch, and handed on in units of 96 to the inch: 36pt
// becomes 48.
constexpr double kUnitsPerPoint = 96.0 / 72.0;

// What the styles of tables, their columns and cells give.
struct TableStyle {
    std::optional<double> width; // of a table or column, points
    std::optional<Qt::Alignment> alignment;
    QColor background;
    // Unset means the style says nothing about that edge, which differs from a border that is set
    // to "none". The order is relied on by the casts to CellEdge.
    std::optional<CellBorder> borders[4]; // top, left, bottom, right
    std::optional<double> padding[4];     // points
    // 0 is top, 1 middle, 2 bottom.
    int vertical = 0;
};

// "0.5pt solid #000000", or "none".
CellBorder borderOf(const QString& value)
{
    CellBorder border;
    // Zero stands for "no width read yet" and is tested after the loop.
    border.width = 0;
    for (const QString& part : value.simplified().split(QLatin1Char(' '))) {
        if (part == QLatin1String("none") || part == QLatin1String("hidden")) {
            border.style = QTextFrameFormat::BorderStyle_None;
            return border;
        }
        // Each part is recognised by its own form, so their order does not matter. "0.5pt solid
        // #000000" gives a width of about 0.67 units and the colour; "solid" matches no branch and
        // leaves the style as it was.
        if (part.startsWith(QLatin1Char('#')))
            border.color = colorOf(part);
        else if (part == QLatin1String("double"))
            border.style = QTextFrameFormat::BorderStyle_Double;
        else if (part == QLatin1String("dotted"))
            border.style = QTextFrameFormat::BorderStyle_Dotted;
        else if (part == QLatin1String("dashed"))
            border.style = QTextFrameFormat::BorderStyle_Dashed;
        else if (const double points = pointsOf(part); points > 0)
            border.width = qMin(points, 72.0) * kUnitsPerPoint;
    }
    // A border given without a usable width, such as "solid #ff0000", gets one unit so that it
    // stays visible.
    if (border.width <= 0) border.width = 1;
    return border;
}

// All three maps are keyed by style name and filled from two parts of the document in turn. A
// style can have an entry in both text and tables.
struct Styles {
    QHash<QString, TextStyle> text; // paragraph and text styles
    QHash<QString, TableStyle> tables;
    QHash<QString, QHash<int, ListLevel>> lists; // name -> level (from 1)
};

// Runs once through a part, remembering which style or list style is open; property elements go to
// that one. Attributes that are absent leave their values unset, so that parents can supply them
// later. It may be called again on the same Styles, and values read later replace earlier ones.
void readStyles(const QByteArray& data, Styles* styles)
{
    QXmlStreamReader xml(data);
    QString current, list;
    int level = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Without this, properties that follow outside any named style, such as those of page
            // layouts, would be added to the style read last.
            if (xml.name() == QLatin1String("style")) current.clear();
            if (xml.name() == QLatin1String("list-style")) list.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == QLatin1String("style")) {
            current = attribute(xml, QLatin1StringView("name"));
            styles->text[current].parent = attribute(xml, QLatin1StringView("parent-style-name"));
            continue;
        }
        if (name == QLatin1String("list-style")) {
            list = attribute(xml, QLatin1StringView("name"));
            continue;
        }
        // While a list style is open, every element belongs to it. The continue at the end keeps a
        // level's own text properties away from a paragraph style that may enclose the list style.
        if (!list.isEmpty()) {
            const bool bullet = name == QLatin1String("list-level-style-bullet");
            const bool number = name == QLatin1String("list-level-style-number");
            if (bullet || number || name == QLatin1String("list-level-style-image")) {
                // Kept beyond this element because the level's indents come in child elements that
                // carry no level number.
                level = attribute(xml, QLatin1StringView("level")).toInt();
                ListLevel l;
                if (bullet) {
                    l.format = NumberFormat::Bullet;
                    l.text = attribute(xml, QLatin1StringView("bullet-char"));
                } else if (number) {
                    const QString f = attribute(xml, QLatin1StringView("num-format"));
                    // A missing or empty format means a level without a number. Formats other than
                    // the four letter and roman ones count as decimal.
                    l.format = f == QLatin1String("a")   ? NumberFormat::LowerLetter
                               : f == QLatin1String("A") ? NumberFormat::UpperLetter
                               : f == QLatin1String("i") ? NumberFormat::LowerRoman
                               : f == QLatin1String("I") ? NumberFormat::UpperRoman
                               : f.isEmpty()             ? NumberFormat::None
                                                         : NumberFormat::Decimal;
                    l.prefix = attribute(xml, QLatin1StringView("num-prefix"));
                    l.suffix = attribute(xml, QLatin1StringView("num-suffix"));
                    bool ok = false;
                    const int start = attribute(xml, QLatin1StringView("start-value")).toInt(&ok);
                    // Without a valid start value the default of ListLevel stays.
                    if (ok) l.start = start;
                } else {
                    l.format = NumberFormat::Bullet; // a picture bullet
                }
                styles->lists[list].insert(level, l);
            } else if (level > 0 && styles->lists[list].contains(level)) {
                ListLevel& l = styles->lists[list][level];
                if (name == QLatin1String("list-level-label-alignment")) {
                    // Here the margin places the text and the indent shifts the first line against
                    // it: 36pt and -18pt give 48 and -24. This element stands inside
                    // list-level-properties, so its values are read later and win.
                    const double margin =
                        pointsOf(attribute(xml, QLatin1StringView("margin-left")));
                    const double indent =
                        pointsOf(attribute(xml, QLatin1StringView("text-indent")));
                    // Zero cannot be told from a missing value here, so it leaves the indent
                    // unset.
                    if (margin > 0) l.indent = margin * kUnitsPerPoint;
                    if (indent != 0) l.firstIndent = indent * kUnitsPerPoint;
                } else if (name == QLatin1String("list-level-properties")) {
                    // The other way to give the same layout: distance to the label plus the
                    // label's width. With 18pt each, the text stands at 48 and the first line
                    // starts 24 before it, where the label goes.
                    const double before =
                        pointsOf(attribute(xml, QLatin1StringView("space-before")));
                    const double label =
                        pointsOf(attribute(xml, QLatin1StringView("min-label-width")));
                    if (before + label > 0) {
                        l.indent = (before + label) * kUnitsPerPoint;
                        l.firstIndent = -label * kUnitsPerPoint;
                    }
                }
            }
            continue;
        }
        // Properties outside a named style, default styles among them, are ignored.
        if (current.isEmpty()) continue;
        // The older format puts character and paragraph properties in one "properties" element, so
        // this test and the next are separate ifs and such an element passes through both.
        if (name == QLatin1String("text-properties") || name == QLatin1String("properties")) {
            TextStyle& s = styles->text[current];
            const QString weight = attribute(xml, QLatin1StringView("font-weight"));
            // "700" gives bold; "normal" converts to 0 and gives an explicit false, which is
            // different from unset and can override a bold parent.
            if (!weight.isEmpty())
                s.bold = weight == QLatin1String("bold") || weight.toInt() >= 600;
            const QString style = attribute(xml, QLatin1StringView("font-style"));
            if (!style.isEmpty()) s.italic = style != QLatin1String("normal");
            const QString underline = attribute(xml, QLatin1StringView("text-underline-style"));
            if (!underline.isEmpty()) s.underline = underline != QLatin1String("none");
            const QString strike = attribute(xml, QLatin1StringView("text-line-through-style"));
            if (!strike.isEmpty()) s.strike = strike != QLatin1String("none");
            // The older name of the strike-through property.
            const QString crossing = attribute(xml, QLatin1StringView("text-crossing-out"));
            if (!crossing.isEmpty()) s.strike = crossing != QLatin1String("none");
            const double size = pointsOf(attribute(xml, QLatin1StringView("font-size")));
            if (size > 0) s.size = size;
            const QString color = attribute(xml, QLatin1StringView("color"));
            if (!color.isEmpty()) s.color = colorOf(color);
            const QString position = attribute(xml, QLatin1StringView("text-position"));
            // A size may follow the keyword, as in "super 58%", so only the beginning is compared.
            if (position.startsWith(QLatin1String("super")))
                s.vertical = QTextCharFormat::AlignSuperScript;
            else if (position.startsWith(QLatin1String("sub")))
                s.vertical = QTextCharFormat::AlignSubScript;
            else if (!position.isEmpty())
                s.vertical = QTextCharFormat::AlignNormal;
        }
        if (name == QLatin1String("paragraph-properties") || name == QLatin1String("properties")) {
            const QString align = attribute(xml, QLatin1StringView("text-align"));
            if (!align.isEmpty()) styles->text[current].alignment = alignmentOf(align);
        }
        if (name == QLatin1String("table-properties") ||
            name == QLatin1String("table-column-properties") ||
            name == QLatin1String("table-cell-properties")) {
            TableStyle& t = styles->tables[current];
            QString width = attribute(xml, QLatin1StringView("column-width"));
            // Columns give their width as column-width, tables as width; both are kept in the same
            // field.
            if (width.isEmpty()) width = attribute(xml, QLatin1StringView("width"));
            if (pointsOf(width) > 0) t.width = pointsOf(width);
            const QString align = attribute(xml, QLatin1StringView("align"));
            if (!align.isEmpty()) t.alignment = alignmentOf(align);
            t.background = colorOf(attribute(xml, QLatin1StringView("background-color")));
            const QString all = attribute(xml, QLatin1StringView("border"));
            static const char* const edges[] = {"border-top", "border-left", "border-bottom",
                                                "border-right"};
            static const char* const paddings[] = {"padding-top", "padding-left", "padding-bottom",
                                                   "padding-right"};
            const QString padding = attribute(xml, QLatin1StringView("padding"));
            // An edge's own attribute beats the shorthand. With border "0.5pt solid #000000" and
            // border-top "none", the top edge gets a border of style none and the other three get
            // the line.
            for (int e = 0; e < 4; ++e) {
                QString b = attribute(xml, QLatin1StringView(edges[e]));
                if (b.isEmpty()) b = all;
                if (!b.isEmpty()) t.borders[e] = borderOf(b);
                QString p = attribute(xml, QLatin1StringView(paddings[e]));
                if (p.isEmpty()) p = padding;
                if (!p.isEmpty()) t.padding[e] = qMax(0.0, pointsOf(p));
            }
            const QString vertical = attribute(xml, QLatin1StringView("vertical-align"));
            t.vertical = vertical == QLatin1String("middle")   ? 1
                         : vertical == QLatin1String("bottom") ? 2
                                                               : 0;
        }
    }
}

// Whether the page styles give headers or footers with something in them.
bool hasHeaders(const QByteArray& stylesPart)
{
    // Only a paragraph or heading inside a header or footer counts, so an empty header element
    // reports nothing. The paragraph itself is not examined for text.
    QXmlStreamReader xml(stylesPart);
    int inHeader = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        const auto name = xml.name();
        const bool header = name == QLatin1String("header") || name == QLatin1String("footer") ||
                            name == QLatin1String("header-left") ||
                            name == QLatin1String("footer-left");
        if (token == QXmlStreamReader::StartElement) {
            if (header && xml.prefix() == QLatin1String("style"))
                ++inHeader;
            else if (inHeader > 0 && (name == QLatin1String("p") || name == QLatin1String("h")))
                return true;
        } else if (token == QXmlStreamReader::EndElement && header && inHeader > 0) {
            --inHeader;
        }
    }
    return false;
}

// The style with its parents' properties filled in.
TextStyle resolvedStyle(const QHash<QString, TextStyle>& styles, const QString& name)
{
    // Walks from the named style to its parent and onwards, so the nearest values are met first.
    // An unknown name ends the walk, and an empty name gives an empty style.
    TextStyle result;
    QString next = name;
    // The bound also ends a chain that loops, such as two styles naming each other as parent.
    for (int depth = 0; depth < 16 && !next.isEmpty(); ++depth) {
        const auto it = styles.constFind(next);
        if (it == styles.cend()) break;
        result.inherit(*it);
        next = it->parent;
    }
    return result;
}

// Damaged or absent metadata does not fail the document: the loop ends at the first error and the
// attributes found until then are kept.
void readMeta(const QByteArray& data, QVariantMap* attrs)
{
    QXmlStreamReader xml(data);
    QStringList keywords;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        const QString prefix = xml.prefix().toString();
        // These two hold all the others. Reading their text would consume the whole part in one
        // go.
        if (name == QLatin1String("meta") || name == QLatin1String("document-meta")) continue;
        // Moves the reader to the element's end tag. Child elements are included because they
        // would otherwise raise an error and end the loop.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("title"))
            setString(attrs, platform::kTitleDocumentAttribute, text);
        else if (name == QLatin1String("subject"))
            setString(attrs, platform::kSubjectDocumentAttribute, text);
        else if (name == QLatin1String("description"))
            setString(attrs, platform::kCommentDocumentAttribute, text);
        else if (name == QLatin1String("keyword")) {
            if (!text.trimmed().isEmpty()) keywords.append(text.trimmed());
        } else if (name == QLatin1String("initial-creator"))
            setString(attrs, platform::kAuthorDocumentAttribute, text);
        else if (name == QLatin1String("creator"))
            setString(attrs, platform::kEditorDocumentAttribute, text);
        else if (name == QLatin1String("creation-date"))
            setDate(attrs, platform::kCreationTimeDocumentAttribute, text);
        else if (name == QLatin1String("date") && prefix == QLatin1String("dc"))
            setDate(attrs, platform::kModificationTimeDocumentAttribute, text);
    }
    if (!keywords.isEmpty())
        attrs->insert(platform::kKeywordsDocumentAttribute, keywords.join(QLatin1String(", ")));
}

// Just the four white-space characters of XML. QChar::isSpace would also accept the no-break
// space, which must not be collapsed.
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// A missing attribute converts to 0 and is raised to 1. The upper bound keeps a very large repeat
// count from running past the columns a table may have.
int repeatedColumns(const QXmlStreamReader& xml)
{
    return qBound(1, attribute(xml, QLatin1StringView("number-columns-repeated")).toInt(),
                  kMaxTableColumns);
}

bool isShape(QStringView name)
{
    static const char* const shapes[] = {
        "custom-shape", "rect", "ellipse", "circle",    "line",    "polyline",
        "polygon",      "path", "g",       "connector", "measure", "regular-polygon",
        "caption"};
    for (const char* shape : shapes)
        if (name == QLatin1String(shape)) return true;
    return false;
}

// Reads the body of content.xml, or in the notes pass only the bodies of
// its notes, each begun by its citation.
class OdfBodyReader {
public:
    // Keeps references to the builder, the styles and the members, so all three must outlive the
    // reader. The same content is read by a second instance with notesOnly set when there are
    // notes.
    OdfBodyReader(DocumentBuilder& builder, const Styles& styles,
                  const QHash<QString, QByteArray>& members, bool notesOnly)
        : m_builder(builder), m_styles(styles), m_members(members), m_notesOnly(notesOnly)
    {
    }

    bool read(const QByteArray& data, QString* error);
    int notes() const { return m_notes; }

private:
    struct OpenList {
        QString style;
        NumberFormat unstyled; // without a list style
        // Nested lists carry the number of the list they stand in, which ties their items to one
        // list.
        int number = 0;        // of the outermost list
        // Counts from 1 within this list; the marker's number is the level's start plus items
        // minus 1.
        int items = 0;
        bool markerDue = false; // an item began and its first paragraph has not
    };
    struct Table {
        QList<double> widths; // units
        // The builder's table starts late, at the first row or cell, because it needs all column
        // widths and those come first as elements of their own.
        bool begun = false;
        int column = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    void startElement(QXmlStreamReader& xml);
    void endElement(QXmlStreamReader& xml);
    void characters(QStringView text);
    void frame(QXmlStreamReader& xml);
    void beginTableIfNeeded();
    QTextCharFormat current() const
    {
        return m_formats.isEmpty() ? QTextCharFormat() : m_formats.last();
    }
    // In the notes pass the body text is walked but not written, apart from what stands inside a
    // note's body.
    bool emitting() const { return m_inText && (!m_notesOnly || m_inNoteBody); }

    DocumentBuilder& m_builder;
    const Styles& m_styles;
    const QHash<QString, QByteArray>& m_members;
    const bool m_notesOnly;
    QList<OpenList> m_lists;
    // Put aside when a note's body begins and restored when it ends.
    QList<OpenList> m_listsOutsideNote;
    int m_listCount = 0;
    // The formats of the open text elements (paragraph, spans, links).
    QList<QTextCharFormat> m_formats;
    // Runs parallel to m_formats: both are extended and shortened together, and the name tells
    // which end tag removes the entry.
    QList<QString> m_elements;
    std::vector<Table> m_tables;
    bool m_inText = false;   // inside office:text
    bool m_lastSpace = true; // white space collapses, and none leads a paragraph
    bool m_inNoteBody = false;
    QString m_citation; // of the note whose body is read, until its first paragraph
    int m_notes = 0;
};

bool OdfBodyReader::read(const QByteArray& data, QString* error)
{
    QXmlStreamReader xml(data);
    // Handlers may move the reader past whole elements, so the loop does not see every start and
    // end tag.
    while (!xml.atEnd() && !m_builder.full()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            startElement(xml);
        else if (token == QXmlStreamReader::EndElement)
            endElement(xml);
        else if (token == QXmlStreamReader::Characters && emitting() && !m_elements.isEmpty())
            characters(xml.text());
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// The order of the tests matters. Notes, comments and frames are dealt with before lists and
// paragraphs, because those that are skipped or read whole contain paragraphs that would otherwise
// become part of the text.
void OdfBodyReader::startElement(QXmlStreamReader& xml)
{
    const auto name = xml.name();
    // OpenDocument has its text in office:text inside office:body, the older format directly in
    // office:body; either one opens the text.
    if ((name == QLatin1String("text") || name == QLatin1String("body")) &&
        xml.prefix() == QLatin1String("office")) {
        m_inText = true;
        return;
    }
    // Passes over what comes before the body, such as the automatic styles, which readStyles
    // takes.
    if (!m_inText) return;
    if (name == QLatin1String("note") || name == QLatin1String("footnote") ||
        name == QLatin1String("endnote")) {
        // Counted in both passes; the count of the first decides whether a second is made.
        ++m_notes;
        if (m_notesOnly) return; // its citation and body follow
        // In the text, the note is its citation; its body comes at the end.
        QString citation;
        // Consumes the note together with its body. The callback returns true when it has read an
        // element to its end itself, and only the first citation is taken.
        readElementsWithin(xml, [&](QXmlStreamReader& in) {
            if (!in.name().endsWith(QLatin1String("citation")) || !citation.isEmpty()) return false;
            citation = in.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            return true;
        });
        m_builder.insert(citation, superscript(current()));
        m_lastSpace = false;
        return;
    }
    if (m_notesOnly && name.endsWith(QLatin1String("citation"))) {
        // Held until the first paragraph of the note's body, which then begins with it.
        m_citation = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        return;
    }
    if (name == QLatin1String("note-body") || name == QLatin1String("footnote-body") ||
        name == QLatin1String("endnote-body")) {
        // A note is no part of the list or table it stands in.
        m_inNoteBody = true;
        // Otherwise the paragraphs of a note placed in a list item would get that list's indents
        // or markers.
        m_listsOutsideNote = m_lists;
        m_lists.clear();
        return;
    }
    if (name == QLatin1String("annotation")) {
        m_builder.omit(kOmittedComments);
        return skipElement(xml);
    }
    if (name == QLatin1String("tracked-changes")) {
        // This element keeps deleted passages, which would reappear in the text if they were read.
        m_builder.omit(kOmittedChanges);
        return skipElement(xml);
    }
    if (name == QLatin1String("sequence-decls") || name == QLatin1String("notes"))
        return skipElement(xml);
    if (xml.prefix() == QLatin1String("draw") && isShape(name)) {
        m_builder.omit(kOmittedDrawings);
        return skipElement(xml);
    }
    if (name == QLatin1String("frame")) return frame(xml);
    if (name == QLatin1String("list") || name == QLatin1String("ordered-list") ||
        name == QLatin1String("unordered-list")) {
        const QString style = attribute(xml, QLatin1StringView("style-name"));
        // An outermost list takes the next number; a nested one repeats the number of the list
        // around it.
        const int number = m_lists.isEmpty() ? ++m_listCount : m_lists.last().number;
        // A nested list without a style of its own keeps the outer one's style, and its depth then
        // selects the level in it.
        m_lists.append(
            {style.isEmpty() && !m_lists.isEmpty() ? m_lists.last().style : style,
             name == QLatin1String("ordered-list") ? NumberFormat::Decimal : NumberFormat::Bullet,
             number});
    } else if (name == QLatin1String("list-item") && !m_lists.isEmpty()) {
        ++m_lists.last().items;
        m_lists.last().markerDue = true;
    } else if (name == QLatin1String("list-header") && !m_lists.isEmpty()) {
        // A list header has no marker, so its paragraphs are laid out like further paragraphs of
        // an item.
        m_lists.last().markerDue = false;
    } else if (m_notesOnly && xml.prefix() == QLatin1String("table")) {
        return; // notes hold paragraphs
    } else if (name == QLatin1String("table") && xml.prefix() == QLatin1String("table")) {
        Table table;
        const TableStyle style =
            m_styles.tables.value(attribute(xml, QLatin1StringView("style-name")));
        table.alignment = style.alignment.value_or(Qt::AlignLeft);
        // A stack, so that a table inside a cell is finished before the outer one goes on.
        m_tables.push_back(table);
    } else if (name == QLatin1String("table-column") && !m_tables.empty()) {
        const TableStyle style =
            m_styles.tables.value(attribute(xml, QLatin1StringView("style-name")));
        const int repeated =
            qBound(1, attribute(xml, QLatin1StringView("number-columns-repeated")).toInt(),
                   kMaxTableColumns);
        // A 72pt column repeated three times gives three entries of 96. A column without a width
        // is entered as 0 to keep the positions right.
        for (int i = 0; i < repeated; ++i)
            m_tables.back().widths.append(style.width.value_or(0) * kUnitsPerPoint);
    } else if (name == QLatin1String("table-row") && !m_tables.empty()) {
        beginTableIfNeeded();
        m_builder.beginRow();
        m_tables.back().column = 0;
    } else if (name == QLatin1String("covered-table-cell") && !m_tables.empty()) {
        // Every column of a row has its element, the covered ones too.
        m_tables.back().column += repeatedColumns(xml);
        return skipElement(xml);
    } else if (name == QLatin1String("table-cell") && !m_tables.empty()) {
        // Does nothing when the row has already begun the table.
        beginTableIfNeeded();
        Table& table = m_tables.back();
        const TableStyle style =
            m_styles.tables.value(attribute(xml, QLatin1StringView("style-name")));
        QTextTableCellFormat f;
        for (int e = 0; e < 4; ++e) {
            if (style.borders[e]) setCellBorder(f, CellEdge(e), *style.borders[e]);
            // Padding is written for every edge, as zero where the style gives none; borders are
            // set only where the style has them.
            setCellPadding(f, CellEdge(e), style.padding[e].value_or(0) * kUnitsPerPoint);
        }
        if (style.background.isValid()) f.setBackground(style.background);
        if (style.vertical == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (style.vertical == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignBottom);
        const int span =
            qBound(1, attribute(xml, QLatin1StringView("number-columns-spanned")).toInt(),
                   kMaxTableColumns);
        m_builder.beginCell(table.column, span, f);
        m_builder.spanRows(attribute(xml, QLatin1StringView("number-rows-spanned")).toInt());
        // Advances by the repeat count and not by the span, since the columns covered by a span
        // have their own elements. A cell spanning two starts at column 0, its covered neighbour
        // moves on from 1, and the next cell starts at 2.
        table.column += repeatedColumns(xml);
        m_lastSpace = true;
    } else if (name == QLatin1String("p") || name == QLatin1String("h")) {
        // A paragraph that is not written is still entered on both stacks, so that its end tag
        // removes its own entry and not that of an outer paragraph.
        if (!emitting()) {
            m_elements.append(name.toString());
            m_formats.append(QTextCharFormat());
            return;
        }
        const TextStyle style =
            resolvedStyle(m_styles.text, attribute(xml, QLatin1StringView("style-name")));
        QTextBlockFormat block;
        if (style.alignment) block.setAlignment(*style.alignment);
        QTextCharFormat f;
        if (name == QLatin1String("h")) {
            bool ok = false;
            int level = attribute(xml, QLatin1StringView("outline-level")).toInt(&ok);
            // The older format calls the attribute "level"; without either, the heading counts as
            // level 1.
            if (!ok) level = attribute(xml, QLatin1StringView("level")).toInt(&ok);
            applyHeading(f, ok ? level : 1);
        }
        // Applied after the heading's format, so that what the style says itself takes precedence.
        style.applyTo(f);
        QString marker;
        if (!m_lists.isEmpty()) {
            OpenList& list = m_lists.last();
            // The depth of nesting, counted from 1, selects the level. Without a matching style
            // the list is a plain bullet or decimal one that starts at 1 and has no indents of its
            // own.
            const ListLevel level =
                m_styles.lists.value(list.style)
                    .value(int(m_lists.size()), ListLevel{list.unstyled, {}, {}, {}, 1, {}, {}});
            if (list.markerDue) {
                // The platform keeps a list item's marker in the text.
                list.markerDue = false;
                // The block format takes the depth from zero, the style map from one.
                setListFormat(block, level, int(m_lists.size()) - 1, list.number);
                // With prefix "(", suffix ")", lower-case letters and start 3, the second item has
                // number 3 + 2 - 1 = 4 and gets "(d)". A level without numbers has no marker but
                // keeps its list format.
                marker = level.format == NumberFormat::Bullet ? bulletText(level.text)
                         : level.format == NumberFormat::None
                             ? QString()
                             : level.prefix +
                                   formatNumber(level.start + list.items - 1, level.format) +
                                   level.suffix;
            } else {
                // Further paragraphs of an item stand with its text.
                block.setLeftMargin(level.indent.value_or(48.0 * m_lists.size()));
            }
        }
        // The paragraph must exist before the marker and the citation are inserted into it.
        m_builder.startParagraph(block);
        m_formats.append(f);
        m_elements.append(name.toString());
        m_lastSpace = true;
        // Inserted directly and not through characters, which would turn the tab into a space or
        // drop it.
        if (!marker.isEmpty()) m_builder.insertMarker(marker + QLatin1Char('\t'), f);
        // Comes after a list marker and before the text. Clearing it keeps the note's further
        // paragraphs from repeating it.
        if (!m_citation.isEmpty()) {
            m_builder.insert(m_citation, superscript(f));
            m_builder.insert(QStringLiteral(" "), f);
            m_citation.clear();
        }
    } else if (!emitting()) {
        return;
    } else if (name == QLatin1String("span") || name == QLatin1String("a")) {
        // Starts from the format around it, so nested spans add to each other and a link keeps the
        // look of its surroundings.
        QTextCharFormat f = current();
        resolvedStyle(m_styles.text, attribute(xml, QLatin1StringView("style-name"))).applyTo(f);
        if (name == QLatin1String("a")) {
            f.setAnchor(true);
            f.setAnchorHref(attribute(xml, QLatin1StringView("href")));
        }
        m_formats.append(f);
        m_elements.append(name.toString());
    } else if (name == QLatin1String("s")) {
        bool ok = false;
        // Runs of spaces are written as this element because ordinary ones collapse. A missing or
        // invalid count means one, and the upper bound limits what a single element can insert.
        int count = attribute(xml, QLatin1StringView("c")).toInt(&ok);
        if (!ok || count < 1) count = 1;
        m_builder.insert(QString(qMin(count, 1000), QLatin1Char(' ')), current());
        // A normal space that follows is therefore kept.
        m_lastSpace = false;
    } else if (name == QLatin1String("tab") || name == QLatin1String("tab-stop")) {
        m_builder.insert(QStringLiteral("\t"), current());
        m_lastSpace = false;
    } else if (name == QLatin1String("line-break")) {
        m_builder.insert(QString(QChar::LineSeparator), current());
        // White space that begins the new line is dropped, as at the start of a paragraph.
        m_lastSpace = true;
    }
}

// Undoes what startElement set up. Elements that were skipped or read whole there do not arrive
// here, so each step tests that there is something to close.
void OdfBodyReader::endElement(QXmlStreamReader& xml)
{
    const QString name = xml.name().toString();
    if ((name == QLatin1String("text") || name == QLatin1String("body")) &&
        xml.prefix() == QLatin1String("office"))
        m_inText = false;
    if (name == QLatin1String("note-body") || name == QLatin1String("footnote-body") ||
        name == QLatin1String("endnote-body")) {
        m_inNoteBody = false;
        // Brings back the lists around the note, with their item counts unchanged.
        m_lists = m_listsOutsideNote;
    }
    if ((name == QLatin1String("list") || name == QLatin1String("ordered-list") ||
         name == QLatin1String("unordered-list")) &&
        !m_lists.isEmpty())
        m_lists.removeLast();
    if (name == QLatin1String("table-cell") && !m_tables.empty() && !m_notesOnly)
        m_builder.endCell();
    if (name == QLatin1String("table") && xml.prefix() == QLatin1String("table") &&
        !m_tables.empty() && !m_notesOnly) {
        // A table without rows or cells was never begun in the builder and must not be ended
        // there.
        if (m_tables.back().begun) m_builder.endTable();
        m_tables.pop_back();
    }
    if (!m_elements.isEmpty() && m_elements.last() == name) {
        m_elements.removeLast();
        m_formats.removeLast();
        if (name == QLatin1String("p") || name == QLatin1String("h")) m_lastSpace = true;
    }
}

// Collapses each run of white space to one space. The state is kept between calls, so a run split
// by a span counts as one: "a " followed by a span with " b" gives "a b". At the start of a
// paragraph " one" gives "one".
void OdfBodyReader::characters(QStringView text)
{
    QString collapsed;
    collapsed.reserve(text.size());
    for (const QChar c : text) {
        if (isSpace(c)) {
            if (!m_lastSpace) collapsed += QLatin1Char(' ');
            m_lastSpace = true;
        } else {
            collapsed += c;
            m_lastSpace = false;
        }
    }
    m_builder.insert(collapsed, current());
}

// A frame: its picture at its size; text boxes, objects and shapes are left out.
void OdfBodyReader::frame(QXmlStreamReader& xml)
{
    const QSizeF size(pointsOf(attribute(xml, QLatin1StringView("width"))) * kUnitsPerPoint,
                      pointsOf(attribute(xml, QLatin1StringView("height"))) * kUnitsPerPoint);
    QString href;
    QByteArray inline64;
    bool object = false, textBox = false, image = false;
    // Reads the frame to its end, so the paragraphs of a text box inside it do not reach
    // startElement. Only the first picture counts.
    readElementsWithin(xml, [&](QXmlStreamReader& in) {
        const auto name = in.name();
        if (name == QLatin1String("image") && !image) {
            image = true;
            href = attribute(in, QLatin1StringView("href"));
        } else if (name == QLatin1String("binary-data") && inline64.isEmpty()) {
            inline64 = in.readElementText().toLatin1();
            // True because readElementText has already moved to the end of this element.
            return true;
        } else if (name == QLatin1String("object") || name == QLatin1String("object-ole")) {
            object = true;
        } else if (name == QLatin1String("text-box")) {
            textBox = true;
        }
        return false;
    });
    // Tested only after the frame has been consumed; returning earlier would let its content be
    // read as body text.
    if (!emitting()) return;
    // An embedded object is only reported, and a picture that comes with it is not inserted
    // either.
    if (object) {
        m_builder.omit(kOmittedObjects);
        return;
    }
    if (textBox) m_builder.omit(kOmittedTextBoxes);
    if (!image) return;
    QString member = QDir::cleanPath(href);
    if (member.startsWith(QLatin1String("./"))) member = member.mid(2);
    // Picture data embedded in the XML goes before an archive member. A reference to something not
    // among the members read gives empty data and is reported as an omitted drawing.
    const QByteArray data =
        !inline64.isEmpty() ? QByteArray::fromBase64(inline64) : m_members.value(member);
    if (data.isEmpty()) {
        m_builder.omit(kOmittedDrawings);
        return;
    }
    // Embedded data may come without a reference, and an attachment needs a file name.
    const QString fileName =
        member.isEmpty() ? QStringLiteral("Picture.png") : QFileInfo(member).fileName();
    m_builder.insertAttachment(fileName, data, size, current());
    m_lastSpace = false;
}

// Starts the builder's table with the columns collected so far; calls after the first do nothing.
void OdfBodyReader::beginTableIfNeeded()
{
    Table& table = m_tables.back();
    if (table.begun) return;
    table.begun = true;
    m_builder.beginTable(table.widths, table.alignment);
}

} // namespace

bool isOdfTextMimetype(const QByteArray& mimetype)
{
    // Trimmed because the member may end in a line break; what remains must match exactly, so
    // other document kinds such as spreadsheets are refused.
    const QByteArray m = mimetype.trimmed();
    return m == "application/vnd.oasis.opendocument.text" ||
           m == "application/vnd.oasis.opendocument.text-template" ||
           m == "application/vnd.oasis.opendocument.text-master";
}

bool isOpenOfficeTextMimetype(const QByteArray& mimetype)
{
    const QByteArray m = mimetype.trimmed();
    return m == "application/vnd.sun.xml.writer" ||
           m == "application/vnd.sun.xml.writer.template" ||
           m == "application/vnd.sun.xml.writer.global";
}

// Goes over the content part up to three times: for its styles, for the text and, if there were
// notes, for their bodies. It can return true with a full builder, which the caller must check.
bool readOdfDocument(const QString& path, DocumentBuilder& builder, QVariantMap* attrs,
                     QString* error)
{
    QHash<QString, QByteArray> members;
    // The prefix also brings in the pictures, which frames look up by member name.
    if (!readMembers(path, {kOdfContent, kOdfStyles, kOdfMeta}, &members, error,
                     {QStringLiteral("Pictures/")}))
        return false;
    // Only the content is required; a missing styles or metadata part is read as empty.
    if (!members.contains(kOdfContent)) {
        *error = QStringLiteral("it has no content part");
        return false;
    }
    Styles styles;
    // Both parts go into one set, because styles in the content name parents that are defined in
    // the styles part.
    readStyles(members.value(kOdfStyles), &styles);
    readStyles(members.value(kOdfContent), &styles); // automatic styles win
    OdfBodyReader body(builder, styles, members, false);
    if (!body.read(members.value(kOdfContent), error)) return false;
    // The notes follow the text, each with its citation.
    if (body.notes() > 0 && !builder.full()) {
        OdfBodyReader notes(builder, styles, members, true);
        if (!notes.read(members.value(kOdfContent), error)) return false;
    }
    if (hasHeaders(members.value(kOdfStyles))) builder.omit(kOmittedHeaders);
    readMeta(members.value(kOdfMeta), attrs);
    // The older OpenOffice format also passes through here and gets the same document type.
    attrs->insert(platform::kDocumentTypeDocumentAttribute, kOpenDocumentTextDocumentType);
    return true;
}

} // namespace imexport::office
