// Office Open XML documents and the Word 2003 XML form (wordML), which has
// the same paragraphs and runs with a few other names.

#include "ZaroHelper/imexport/OfficeDocumentsPrivate.h"

#include "platform/AttributedString.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextDocument>

namespace imexport::office {
namespace {

// Turns a zipped word-processing package, or one Word 2003 XML file, into calls on a
// DocumentBuilder and a map of document attributes. The entry points near the end load styles and
// numbering first and hand them to a streaming body reader, which keeps its place in flags and in
// stacks of tables, cells and fields. Properties are gathered as they pass and applied when their
// element closes or the first content needs them, so the order of elements matters. Styles stay
// constant once built, while the list counters advance as paragraphs are read and are shared by
// text and notes. A package's notes are read after its text, because only the text tells which
// notes are referred to and what number each one shows.
const QString kOoxmlRels = QStringLiteral("_rels/.rels");
const QString kOoxmlDefaultDocument = QStringLiteral("word/document.xml");
const QString kOoxmlCore = QStringLiteral("docProps/core.xml");
const QString kOoxmlApp = QStringLiteral("docProps/app.xml");

constexpr double kTwipsPerUnit = 15.0; // 1440 twips per inch, 96 units per inch
// An inch is 914400 EMU, and 914400 / 96 = 9525, so an extent of 1905000 becomes 200 units.
constexpr double kEmusPerUnit = 9525.0;

// The target is kept as the file writes it. partPath turns it into an archive name for pictures,
// while hyperlinks use it unchanged. An external target is no part of the archive, so picture()
// does not look it up.
struct Relationship {
    QString target;
    bool external = false;
};

// Relationship id -> target, of a relationships part.
QHash<QString, Relationship> readRelationships(const QByteArray& xmlData, QString* officeDocument)
{
    // officeDocument may be null. When it is given, it is written only if a matching relationship
    // turns up, so a default the caller put there survives. Malformed XML ends the loop, and the
    // entries read before the error are still returned.
    QHash<QString, Relationship> result;
    QXmlStreamReader xml(xmlData);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Relationship"))
            continue;
        const QString id = attribute(xml, QLatin1StringView("Id"));
        const QString target = attribute(xml, QLatin1StringView("Target"));
        const QString type = attribute(xml, QLatin1StringView("Type"));
        // Only the end of the type is compared, because the transitional and strict forms of the
        // standard use different address prefixes. Archive names have no leading slash, so
        // "/word/document.xml" becomes "word/document.xml".
        if (officeDocument && type.endsWith(QLatin1String("/officeDocument")))
            *officeDocument = target.startsWith(QLatin1Char('/')) ? target.mid(1) : target;
        const bool external = attribute(xml, QLatin1StringView("TargetMode"))
                                  .compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
        // Without an id nothing could ask for the entry. If an id comes twice, the later entry
        // replaces the earlier one.
        if (!id.isEmpty()) result.insert(id, {target, external});
    }
    return result;
}

// A part named by a relationship of the part in folder, as the archive names it.
QString partPath(const QString& folder, const QString& target)
{
    // A leading slash means the path starts at the root of the archive, so the folder is not put
    // before it.
    if (target.startsWith(QLatin1Char('/'))) return QDir::cleanPath(target.mid(1));
    const QString path = QDir::cleanPath(folder + target);
    // With folder "word/", "media/a.png" gives "word/media/a.png" and "../media/a.png" gives
    // "media/a.png". "../../a.png" would leave the archive and gives an empty string.
    return path.startsWith(QLatin1String("../")) ? QString() : path;
}

// Both parts may be empty, as they are when the archive lacks them; the reader then stops at its
// first token and no attribute is set. Names are compared without their namespace prefix.
void readOoxmlProperties(const QByteArray& core, const QByteArray& app, QVariantMap* attrs)
{
    QXmlStreamReader xml(core);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        // The root has to be passed over by itself. Reading its text with the children included
        // would swallow the whole part in one go.
        if (name == QLatin1String("coreProperties")) continue;
        // This moves the reader to the element's end tag, for unknown names too, so nothing nested
        // in an unknown element is mistaken for a property.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("title"))
            setString(attrs, platform::kTitleDocumentAttribute, text);
        else if (name == QLatin1String("subject"))
            setString(attrs, platform::kSubjectDocumentAttribute, text);
        else if (name == QLatin1String("creator"))
            setString(attrs, platform::kAuthorDocumentAttribute, text);
        else if (name == QLatin1String("keywords"))
            setString(attrs, platform::kKeywordsDocumentAttribute, text);
        else if (name == QLatin1String("description"))
            setString(attrs, platform::kCommentDocumentAttribute, text);
        else if (name == QLatin1String("lastModifiedBy"))
            setString(attrs, platform::kEditorDocumentAttribute, text);
        else if (name == QLatin1String("created"))
            setDate(attrs, platform::kCreationTimeDocumentAttribute, text);
        else if (name == QLatin1String("modified"))
            setDate(attrs, platform::kModificationTimeDocumentAttribute, text);
    }
    // Elements are entered one by one here, so the root needs no special case; only the text of
    // Company is read.
    QXmlStreamReader appXml(app);
    while (!appXml.atEnd()) {
        if (appXml.readNext() == QXmlStreamReader::StartElement &&
            appXml.name() == QLatin1String("Company"))
            setString(attrs, platform::kCompanyDocumentAttribute, appXml.readElementText());
    }
}

// --- Properties of paragraphs and runs ---------------------------------------------

struct ParagraphProps {
    // Unset and zero differ for these fields. An indent of 0 given by the paragraph itself hides
    // its style's indent, whereas an unset one lets the style's through.
    std::optional<Qt::Alignment> alignment;
    std::optional<int> left, firstLine; // twips; firstLine negative: hanging
    // A string, because it serves only as a key to the numbering part. "0" is a set value too, so
    // a paragraph can use it to leave the list its style would put it in.
    std::optional<QString> numId;
    std::optional<int> level;
};

// One property element of a w:rPr.
void readRunProperty(const QXmlStreamReader& xml, TextStyle& style)
{
    // Changes only the field that the element names, so one TextStyle collects a whole group over
    // several calls. Elements with other names leave it as it was.
    const auto name = xml.name();
    const QString val = attribute(xml, QLatin1StringView("val"));
    if (name == QLatin1String("b")) {
        style.bold = isOn(xml);
    } else if (name == QLatin1String("i")) {
        style.italic = isOn(xml);
    } else if (name == QLatin1String("u")) {
        style.underline = isOn(xml);
    } else if (name == QLatin1String("strike") || name == QLatin1String("dstrike")) {
        style.strike = isOn(xml);
    } else if (name == QLatin1String("sz")) {
        bool ok = false;
        const double halfPoints = val.toDouble(&ok);
        // The value counts half points, so 24 becomes 12 points. Zero, negative, non-numeric and
        // very large values are ignored, and the size stays as it was.
        if (ok && halfPoints > 0 && halfPoints < 2000) style.size = halfPoints / 2;
    } else if (name == QLatin1String("vertAlign")) {
        style.vertical = val == QLatin1String("superscript") ? QTextCharFormat::AlignSuperScript
                         : val == QLatin1String("subscript") ? QTextCharFormat::AlignSubScript
                                                             : QTextCharFormat::AlignNormal;
    } else if (name == QLatin1String("color")) {
        style.color = colorOf(val);
    }
}

// One property element of a w:pPr (numPr's own children included).
void readParagraphProperty(const QXmlStreamReader& xml, ParagraphProps& props)
{
    // Also called for the indents of numbering levels, so that lists and paragraphs follow the
    // same rules for them.
    const auto name = xml.name();
    const QString val = attribute(xml, QLatin1StringView("val"));
    if (name == QLatin1String("jc")) {
        props.alignment = alignmentOf(val);
    } else if (name == QLatin1String("ind")) {
        bool ok = false;
        int v = attribute(xml, QLatin1StringView("left")).toInt(&ok);
        // "start" is the other name for the left indent and is asked for only if "left" is absent
        // or not a number.
        if (!ok) v = attribute(xml, QLatin1StringView("start")).toInt(&ok);
        // The limit of 31680 twips is 22 inches; it keeps a damaged value from pushing the text
        // out of reach.
        if (ok) props.left = qBound(-31680, v, 31680);
        v = attribute(xml, QLatin1StringView("hanging")).toInt(&ok);
        if (ok) {
            // A hanging indent wins over firstLine and is stored as its negative. Hanging 360
            // becomes -360, which later gives a text indent of -360 / 15 = -24 units.
            props.firstLine = -qBound(0, v, 31680);
        } else {
            v = attribute(xml, QLatin1StringView("firstLine")).toInt(&ok);
            if (ok) props.firstLine = qBound(-31680, v, 31680);
        }
    } else if (name == QLatin1String("numId")) {
        props.numId = val;
    } else if (name == QLatin1String("ilvl")) {
        bool ok = false;
        const int level = val.toInt(&ok);
        // There are nine levels, 0 to 8, the same range that OoxmlNumbering accepts. A level of 12
        // is read as 8.
        if (ok) props.level = qBound(0, level, 8);
    }
}

// Fills only the gaps, so what is set already wins. Callers therefore have to go from the nearest
// source to the farthest. Each field is taken separately: a paragraph can give its own level and
// still get its list from the style.
void inheritParagraph(ParagraphProps& props, const ParagraphProps& other)
{
    if (!props.alignment) props.alignment = other.alignment;
    if (!props.left) props.left = other.left;
    if (!props.firstLine) props.firstLine = other.firstLine;
    if (!props.numId) props.numId = other.numId;
    if (!props.level) props.level = other.level;
}

// A border element (w:top, w:left, ...): width in eighths of a point.
std::optional<CellBorder> readBorder(const QXmlStreamReader& xml)
{
    const QString val = attribute(xml, QLatin1StringView("val"));
    CellBorder border;
    if (val == QLatin1String("nil") || val == QLatin1String("none")) {
        // "None" is returned as a border that is set, not as a missing one. That lets a cell
        // switch off a line which beginCell would otherwise take from the table.
        border.style = QTextFrameFormat::BorderStyle_None;
        return border;
    }
    // Size 4 is 4 / 8 = 0.5 point, and 0.5 * 96 / 72 is about 0.67 unit. The size is held between
    // 1 and 96, so a missing one gives the thinnest line and the widest is 12 points, or 16 units.
    border.width = qBound(1, attribute(xml, QLatin1StringView("sz")).toInt(), 96) / 8.0 * 96 / 72;
    border.color = colorOf(attribute(xml, QLatin1StringView("color")));
    // The kinds of dashes share the prefix "dash" and become one style. Any other name, also a
    // missing one, is drawn solid.
    border.style = val == QLatin1String("double")          ? QTextFrameFormat::BorderStyle_Double
                   : val == QLatin1String("dotted")        ? QTextFrameFormat::BorderStyle_Dotted
                   : val.startsWith(QLatin1String("dash")) ? QTextFrameFormat::BorderStyle_Dashed
                                                           : QTextFrameFormat::BorderStyle_Solid;
    return border;
}

// The edges of borders and margins: top, left, bottom, right, inside
// horizontal, inside vertical; -1 for another name.
int edgeIndexOf(QStringView name)
{
    // The order is a contract: the arrays of borders and margins and the edge table in beginCell
    // all use these positions. Margin arrays have four entries only, so their callers must refuse
    // 4 and 5.
    static const char* const names[] = {"top", "left", "bottom", "right", "insideH", "insideV"};
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(names[i])) return i;
    if (name == QLatin1String("start")) return 1;
    if (name == QLatin1String("end")) return 3;
    return -1;
}

// Borders of a table or cell: top, left, bottom, right, inside horizontal, inside vertical.
struct Borders {
    // An unset edge means that nothing was said about it, so a table style or the table may supply
    // it. A border of style none counts as set.
    std::optional<CellBorder> edge[6];

    // A child of w:tblBorders or w:tcBorders.
    void read(const QXmlStreamReader& xml)
    {
        const int index = edgeIndexOf(xml.name());
        if (index >= 0) edge[index] = readBorder(xml);
    }
};

// --- Styles -----------------------------------------------------------------------

struct Style {
    QString name;
    QString basedOn;
    TextStyle run;
    ParagraphProps paragraph;
    // Kept apart from run, since it holds for the text of one row only; runFormat applies it on
    // top of the paragraph's style.
    TextStyle firstRowRun; // of a table style
    // Set as soon as the first row's part of the style opens, whether or not it holds run
    // properties.
    bool hasFirstRow = false;
    Borders tableBorders;
};

// The styles part: every style with what its bases give it.
class OoxmlStyles {
public:
    // Goes through the part once, using current, part and the flags to know whose properties an
    // element belongs to. It may be given a whole wordML document: property elements outside a
    // style or the defaults find current empty and change nothing. Empty data leaves no styles and
    // plain defaults.
    explicit OoxmlStyles(const QByteArray& data)
    {
        QXmlStreamReader xml(data);
        QString current;
        QString part; // rPr, pPr, tblBorders: the properties being read
        bool inFirstRow = false, inDefaults = false, inRunDefault = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                const auto name = xml.name();
                if (name == QLatin1String("style")) current.clear();
                if (name == QLatin1String("tblStylePr")) inFirstRow = false;
                if (name == QLatin1String("docDefaults")) inDefaults = false;
                if (name == QLatin1String("rPrDefault")) inRunDefault = false;
                if (name == QLatin1String("rPr") || name == QLatin1String("pPr") ||
                    name == QLatin1String("tblBorders"))
                    part.clear();
                continue;
            }
            // End tags were dealt with above, and the text between tags carries nothing needed
            // here.
            if (token != QXmlStreamReader::StartElement) continue;
            const auto name = xml.name();
            if (name == QLatin1String("docDefaults")) {
                inDefaults = true;
            } else if (name == QLatin1String("rPrDefault")) {
                inRunDefault = true;
            } else if (name == QLatin1String("style")) {
                current = attribute(xml, QLatin1StringView("styleId"));
                if (attribute(xml, QLatin1StringView("default")) == QLatin1String("1") &&
                    attribute(xml, QLatin1StringView("type")) == QLatin1String("paragraph"))
                    m_defaultParagraph = current;
                // This looks idle but creates the entry, so that resolved() can find a style which
                // has neither name nor properties. If the id comes again, its properties are added
                // to the same entry.
                m_styles[current];
            } else if (name == QLatin1String("rPr") || name == QLatin1String("pPr") ||
                       name == QLatin1String("tblBorders")) {
                part = name.toString();
            } else if (name == QLatin1String("tblStylePr")) {
                inFirstRow = attribute(xml, QLatin1StringView("type")) == QLatin1String("firstRow");
                if (inFirstRow && !current.isEmpty()) m_styles[current].hasFirstRow = true;
            } else if (!current.isEmpty() && name == QLatin1String("name") && part.isEmpty()) {
                // The name is taken only outside a property group, where it is the style's own
                // child element.
                m_styles[current].name = attribute(xml, QLatin1StringView("val"));
            } else if (!current.isEmpty() && name == QLatin1String("basedOn")) {
                m_styles[current].basedOn = attribute(xml, QLatin1StringView("val"));
            } else if (part == QLatin1String("rPr")) {
                // The document's defaults belong to no style, so they are collected in an object
                // of their own.
                if (inDefaults && inRunDefault)
                    readRunProperty(xml, m_defaults);
                else if (!current.isEmpty())
                    readRunProperty(xml, inFirstRow ? m_styles[current].firstRowRun
                                                    : m_styles[current].run);
            } else if (part == QLatin1String("pPr") && !current.isEmpty() && !inFirstRow) {
                // The numPr element matches nothing in readParagraphProperty, but its children
                // numId and ilvl pass through here as well. Paragraph properties of the first row
                // are left out, since they must not spread to the whole table.
                readParagraphProperty(xml, m_styles[current].paragraph);
            } else if (part == QLatin1String("tblBorders") && !current.isEmpty() && !inFirstRow) {
                m_styles[current].tableBorders.read(xml);
            }
        }
    }

    QString defaultParagraph() const { return m_defaultParagraph; }
    // The run properties beneath everything else. They are not mixed into resolved(), so whoever
    // builds a character format has to apply them first.
    const TextStyle& defaults() const { return m_defaults; }

    // The style with its bases' properties filled in.
    Style resolved(const QString& id) const
    {
        // Walks from the style to its bases and lets each fill only what is still open. A style
        // with left 720, based on one with left 360 and hanging 360, ends with left 720 and first
        // line -360. An unknown id gives an empty Style.
        Style result;
        QString next = id;
        // The limit ends the walk when styles are based on each other in a circle.
        for (int depth = 0; depth < 16 && !next.isEmpty(); ++depth) {
            const auto it = m_styles.constFind(next);
            if (it == m_styles.cend()) break;
            // A style without a name takes that of its nearest named base, and
            // finishParagraphProperties derives the heading level from it.
            if (result.name.isEmpty()) result.name = it->name;
            result.run.inherit(it->run);
            inheritParagraph(result.paragraph, it->paragraph);
            result.firstRowRun.inherit(it->firstRowRun);
            result.hasFirstRow = result.hasFirstRow || it->hasFirstRow;
            for (int e = 0; e < 6; ++e)
                if (!result.tableBorders.edge[e])
                    result.tableBorders.edge[e] = it->tableBorders.edge[e];
            next = it->basedOn;
        }
        return result;
    }

private:
    QHash<QString, Style> m_styles;
    TextStyle m_defaults;
    QString m_defaultParagraph;
};

// --- Numbering --------------------------------------------------------------------

// The numbering part: list definitions and, as the body is read, their counters.
class OoxmlNumbering {
public:
    // Reads both halves of the part: abstractNum holds the levels, and num gives a list id and
    // points to an abstractNum. At most one of abstract and num is non-empty at a time, which
    // tells the halves apart. Empty data leaves no lists.
    explicit OoxmlNumbering(const QByteArray& data)
    {
        QXmlStreamReader xml(data);
        QString abstract;
        QString num;
        int level = -1;
        bool inLevelParagraph = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == QLatin1String("pPr")) inLevelParagraph = false;
                if (xml.name() == QLatin1String("lvl")) level = -1;
                continue;
            }
            if (token != QXmlStreamReader::StartElement) continue;
            const auto name = xml.name();
            const QString val = attribute(xml, QLatin1StringView("val"));
            if (name == QLatin1String("abstractNum")) {
                abstract = attribute(xml, QLatin1StringView("abstractNumId"));
                num.clear();
                level = -1;
            } else if (name == QLatin1String("num")) {
                // Levels are collected only while abstract is set, so clearing it keeps a lvl
                // found below a num out of the last definition read.
                abstract.clear();
                num = attribute(xml, QLatin1StringView("numId"));
            } else if (name == QLatin1String("abstractNumId") && !num.isEmpty()) {
                // The same name is an attribute of abstractNum and a child element of num; only
                // the element gets here.
                m_nums.insert(num, val);
            } else if (name == QLatin1String("lvl") && !abstract.isEmpty()) {
                bool ok = false;
                level = attribute(xml, QLatin1StringView("ilvl")).toInt(&ok);
                // A level outside 0 to 8 becomes -1, and then its child elements are passed over
                // up to the next lvl.
                if (!ok || level < 0 || level >= kLevels) level = -1;
            } else if (name == QLatin1String("pPr") && level >= 0) {
                inLevelParagraph = true;
            } else if (level >= 0 && !abstract.isEmpty()) {
                // The first child element creates the level's entry. A definition without any such
                // child is never stored, and isList says no for it.
                ListLevel& l = m_abstracts[abstract][level];
                if (inLevelParagraph && name == QLatin1String("ind")) {
                    // The indents go through the paragraph reader for its limits and its sign for
                    // hanging. Left 720 and hanging 360 give 48 and -24 units.
                    ParagraphProps props;
                    readParagraphProperty(xml, props);
                    if (props.left) l.indent = *props.left / kTwipsPerUnit;
                    if (props.firstLine) l.firstIndent = *props.firstLine / kTwipsPerUnit;
                } else if (name == QLatin1String("start")) {
                    l.start = val.toInt();
                } else if (name == QLatin1String("lvlText")) {
                    // The text still holds its placeholders, such as "%1.%2", which nextMarker
                    // fills in.
                    l.text = val;
                } else if (name == QLatin1String("numFmt")) {
                    // Formats not named here are counted in decimal digits, so an unfamiliar one
                    // still gives a number.
                    l.format = val == QLatin1String("bullet")        ? NumberFormat::Bullet
                               : val == QLatin1String("lowerLetter") ? NumberFormat::LowerLetter
                               : val == QLatin1String("upperLetter") ? NumberFormat::UpperLetter
                               : val == QLatin1String("lowerRoman")  ? NumberFormat::LowerRoman
                               : val == QLatin1String("upperRoman")  ? NumberFormat::UpperRoman
                               : val == QLatin1String("none")        ? NumberFormat::None
                                                                     : NumberFormat::Decimal;
                }
            }
        }
    }

    // Both steps must succeed: the id leads to a definition, and that definition has at least one
    // level.
    bool isList(const QString& numId) const
    {
        const auto num = m_nums.constFind(numId);
        return num != m_nums.cend() && m_abstracts.contains(*num);
    }

    ListLevel level(const QString& numId, int level) const
    {
        // Unknown ids and levels yield a default ListLevel, and the lookups add no entries.
        return m_abstracts.value(m_nums.value(numId)).value(level);
    }

    // Which list of the document numId is, from 1 in the order they come.
    int listNumber(const QString& numId)
    {
        // The lookup inserts a zero first, so size() already counts the new list: the first list
        // gets 1 and the second 2. Asked again for the first, it returns the stored 1.
        int& n = m_listNumbers[numId];
        if (n == 0) n = int(m_listNumbers.size());
        return n;
    }

    // The marker of the next item of the list at the level; empty for none.
    QString nextMarker(const QString& numId, int level)
    {
        // Each call moves the counter on, so it must be made once per item.
        // finishParagraphProperties sees to that with its finished flag.
        if (!isList(numId) || level < 0 || level >= kLevels) return QString();
        const QHash<int, ListLevel>& abstract = m_abstracts[m_nums.value(numId)];
        QList<int>& counts = m_counts[numId];
        // Gives a list met for the first time its nine zero counters; later calls change nothing.
        counts.resize(kLevels);
        ++counts[level];
        // A new item starts the deeper levels again. With texts "%1" and "%1.%2", items at levels
        // 0, 1, 1, 0, 1 read 1, 1.1, 1.2, 2, 2.1.
        for (int deeper = level + 1; deeper < kLevels; ++deeper)
            counts[deeper] = 0;
        const ListLevel own = abstract.value(level);
        // A bullet is counted like a number but has no placeholders to fill.
        if (own.format == NumberFormat::Bullet) return bulletText(own.text);
        QString marker = own.text;
        for (int k = 0; k <= level; ++k) {
            const ListLevel l = abstract.value(k);
            // The inner pattern yields "%1" for k = 0 and stays one digit long, since k is at most
            // 8. A level starting at 5 shows 7 for its third item. An outer level that has had no
            // item yet shows its start value, so a list that begins at level 1 reads 1.1.
            marker.replace(QStringLiteral("%%1").arg(k + 1),
                           formatNumber(l.start + qMax(counts[k], 1) - 1, l.format));
        }
        return marker;
    }

private:
    static constexpr int kLevels = 9;
    QHash<QString, QHash<int, ListLevel>> m_abstracts;
    QHash<QString, QString> m_nums; // numId -> abstractNumId
    // The counters are kept by numId, so two lists that share one definition count separately.
    QHash<QString, QList<int>> m_counts;
    QHash<QString, int> m_listNumbers;
};

// --- The body ---------------------------------------------------------------------

// Reads the body of a document, or the notes of a notes part, into the builder.
class OoxmlBodyReader {
public:
    // Relationship ids hold only within one part, so every part read needs links of its own. The
    // media map is searched by full archive path, the form that partPath produces. For wordML all
    // three members stay empty.
    struct Parts {
        QHash<QString, Relationship> links; // of the part read
        QHash<QString, QByteArray> media;   // parts by path
        QString folder;                     // of the part read, with its "/"
    };

    // The reader keeps references to all four objects, so they must outlive it. The numbering is
    // not const because reading a paragraph advances its counters.
    OoxmlBodyReader(DocumentBuilder& builder, const OoxmlStyles& styles, OoxmlNumbering& numbering,
                    const Parts& parts, bool wordML)
        : m_builder(builder), m_styles(styles), m_numbering(numbering), m_parts(parts),
          m_wordML(wordML)
    {
    }

    // The note marks of the body read: their numbers as the text shows them, by id.
    QHash<QString, QString> footnotes, endnotes;

    bool read(const QByteArray& data, QString* error);
    // The notes of a notes part whose ids the body referred to.
    bool readNotes(const QByteArray& data, const QHash<QString, QString>& numbers, QString* error);

private:
    // One entry of the stack of open tables; a table inside a cell lies on top of the one around
    // it.
    struct Table {
        QList<int> grid; // column widths, twips
        // Set once the builder knows of the table. That waits for the first row or cell, when
        // widths and borders have been read.
        bool begun = false;
        int column = 0; // the next grid column
        Qt::Alignment alignment = Qt::AlignLeft;
        Borders borders;
        Style style;
        // Stays true if the table has no tblLook, so the style's first row then takes effect.
        bool firstRowLook = true;
        std::optional<int> margins[4]; // twips: top, left, bottom, right
    };
    // Collected while tcPr is read and handed to the builder by beginCell, which sets begun so
    // that it happens once.
    struct Cell {
        int span = 1;
        bool continues = false; // w:vMerge without "restart"
        Borders borders;
        QColor background;
        // 0 is top, 1 middle and 2 bottom.
        int vertical = 0;
        std::optional<int> margins[4];
        bool begun = false;
    };
    struct Field {
        QString instruction;
        // False while the instruction is read, when text is held back; true from where the visible
        // result starts.
        bool result = false;
        QString href;
    };

    void loop(QXmlStreamReader& xml, int endDepth);
    void startElement(QXmlStreamReader& xml);
    void endElement(QXmlStreamReader& xml);
    void beginParagraph();
    void finishParagraphProperties();
    QTextCharFormat runFormat() const;
    void insert(const QString& text);
    void drawing(QXmlStreamReader& xml);
    void picture(const QString& relationshipId, const QSizeF& size, const QString& binaryName = {});
    void insertNoteMark(const QString& number);
    void beginTableIfNeeded();
    void beginCell();
    QString currentHref() const;

    DocumentBuilder& m_builder;
    const OoxmlStyles& m_styles;
    OoxmlNumbering& m_numbering;
    const Parts& m_parts;
    const bool m_wordML;

    // The paragraph and run being read.
    bool m_paragraphOpen = false;
    bool m_paragraphFinished = false; // its properties are applied
    ParagraphProps m_paragraph;
    QString m_paragraphStyle;
    QString m_givenMarker;    // wordML
    // Filled by finishParagraphProperties, so runFormat is complete only after that has run.
    TextStyle m_paragraphRun; // its style's run properties
    int m_heading = 0;
    // Kept apart from the character style, so that direct formatting wins whichever of the two is
    // read first.
    TextStyle m_run; // direct
    TextStyle m_characterStyle;
    // These flags say which group of properties is open. startElement uses them to send an element
    // to the right reader before it looks for content.
    bool m_inParagraphProperties = false, m_inRunProperties = false;
    bool m_inTableProperties = false, m_inCellProperties = false;
    bool m_inTableBorders = false, m_inCellBorders = false;
    bool m_inTableMargins = false, m_inCellMargins = false;
    QString m_hyperlink;
    // A stack, since fields can stand inside one another.
    std::vector<Field> m_fields;
    std::vector<Table> m_tables;
    std::vector<Cell> m_cells;
    int m_footnotes = 0, m_endnotes = 0;
    QString m_noteNumber; // in a notes part: the number of the note read
    // Set after a note's own number, until the next text decides whether a space has to go between
    // them.
    bool m_spaceDue = false;
    QString m_binaryName;                    // wordML: the w:binData being read
    QHash<QString, QByteArray> m_binaryData; // wordML: w:binData by name
};

// Depth 0 means reading to the end of the data. Stopping because the builder is full is no XML
// error, so text cut off there still counts as success. error must not be null.
bool OoxmlBodyReader::read(const QByteArray& data, QString* error)
{
    QXmlStreamReader xml(data);
    loop(xml, 0);
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// numbers maps note ids to the marks the text shows. The notes come out in the order of their
// part, each under the number its reference got.
bool OoxmlBodyReader::readNotes(const QByteArray& data, const QHash<QString, QString>& numbers,
                                QString* error)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd() && !m_builder.full()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() != QLatin1String("footnote") && xml.name() != QLatin1String("endnote"))
            continue;
        const QString id = attribute(xml, QLatin1StringView("id"));
        if (!numbers.contains(id)) {
            skipElement(xml); // a separator, or a note no text refers to
            continue;
        }
        m_noteNumber = numbers.value(id);
        // The note's start tag has been read already and counts as depth 1, so loop returns at its
        // end tag and this loop goes on with the next note.
        loop(xml, 1);
        m_noteNumber.clear();
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// Sends start and end tags to their handlers and tracks the depth. An endDepth of 0 reads to the
// end; 1 stops at the end tag of an element the caller has already entered.
void OoxmlBodyReader::loop(QXmlStreamReader& xml, int endDepth)
{
    int depth = endDepth;
    while (!xml.atEnd() && !m_builder.full()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // An element that startElement reads whole never gets to endElement, so whatever must
            // happen at its close has to be done in startElement.
            startElement(xml);
            // startElement may have read the element whole.
            if (xml.tokenType() == QXmlStreamReader::EndElement) --depth;
        } else if (token == QXmlStreamReader::EndElement) {
            // From depth 1 inside a note, a paragraph's start tag makes it 2 and its end tag
            // brings it back to 1. The next end tag finds 1 equal to endDepth, so it is the note's
            // own.
            if (depth-- == endDepth && endDepth > 0) return;
            endElement(xml);
        } else if (token == QXmlStreamReader::Characters && !m_binaryName.isEmpty()) {
            // wordML pictures stand in the text as base64.
            m_binaryData[m_binaryName] += xml.text().toLatin1();
        }
    }
}

// The order of the tests matters: left-out content first, then the open property groups, then the
// content. Each group returns early, so that a tab stop within the paragraph properties, also
// called "tab", is not inserted as a tab character.
void OoxmlBodyReader::startElement(QXmlStreamReader& xml)
{
    const auto name = xml.name();
    // Content that is no text of the document: deleted text, and the other
    // forms of what is read elsewhere.
    if (name == QLatin1String("del") || name == QLatin1String("delText") ||
        name == QLatin1String("moveFrom")) {
        m_builder.omit(kOmittedChanges);
        return skipElement(xml);
    }
    // A Fallback repeats, in an older form, what the Choice beside it holds. Reading both would
    // bring the content twice.
    if (name == QLatin1String("Fallback") || name == QLatin1String("delInstrText"))
        return skipElement(xml);
    if (name == QLatin1String("txbxContent") || name == QLatin1String("textbox")) {
        m_builder.omit(kOmittedTextBoxes);
        return skipElement(xml);
    }
    // Run properties inside the paragraph's describe the paragraph mark, not the text of its runs.
    if (m_inParagraphProperties && name == QLatin1String("rPr")) return skipElement(xml);
    // These hold the properties from before a tracked change. Reading them would overwrite the
    // current ones, and the end tag of an inner pPr would close the outer group too soon.
    if (name == QLatin1String("pPrChange") || name == QLatin1String("rPrChange") ||
        name == QLatin1String("tblPrChange") || name == QLatin1String("tcPrChange") ||
        name == QLatin1String("sectPrChange"))
        return skipElement(xml);

    if (m_inRunProperties) {
        if (name == QLatin1String("rStyle"))
            m_characterStyle = m_styles.resolved(attribute(xml, QLatin1StringView("val"))).run;
        else
            readRunProperty(xml, m_run);
        return;
    }
    if (m_inParagraphProperties) {
        // A section's properties can stand inside the last paragraph of that section, so the
        // references turn up here too.
        if (name == QLatin1String("headerReference") || name == QLatin1String("footerReference")) {
            m_builder.omit(kOmittedHeaders);
        } else if (name == QLatin1String("pStyle")) {
            // Only remembered here; the style is looked up when the group closes, so it does not
            // matter whether it precedes the direct properties.
            m_paragraphStyle = attribute(xml, QLatin1StringView("val"));
        } else if (m_wordML && name == QLatin1String("t")) {
            // In wordML the list properties carry the finished marker text, which is used instead
            // of a counted one.
            m_givenMarker = attribute(xml, QLatin1StringView("val"));
        } else if (name == QLatin1String("sectPr")) {
            return; // read below as a section's
        } else {
            readParagraphProperty(xml, m_paragraph);
        }
        return;
    }
    if (m_inCellProperties) {
        // The flag is set only while a cell is open, so back() has an entry.
        Cell& cell = m_cells.back();
        if (m_inCellBorders) {
            cell.borders.read(xml);
        } else if (m_inCellMargins) {
            const int index = edgeIndexOf(name);
            // The bound keeps insideH and insideV out of an array with four entries.
            if (index >= 0 && index < 4)
                cell.margins[index] = attribute(xml, QLatin1StringView("w")).toInt();
        } else if (name == QLatin1String("tcBorders")) {
            m_inCellBorders = true;
        } else if (name == QLatin1String("tcMar")) {
            m_inCellMargins = true;
        } else if (name == QLatin1String("gridSpan")) {
            // A missing or unreadable span counts as 1, because toInt yields 0 and the lower bound
            // lifts it.
            cell.span =
                qBound(1, attribute(xml, QLatin1StringView("val")).toInt(), kMaxTableColumns);
        } else if (name == QLatin1String("vMerge")) {
            // A vMerge without a value means that the cell above goes on, so only "restart" begins
            // a new merged cell.
            cell.continues = attribute(xml, QLatin1StringView("val")) != QLatin1String("restart");
        } else if (name == QLatin1String("shd")) {
            cell.background = colorOf(attribute(xml, QLatin1StringView("fill")));
        } else if (name == QLatin1String("vAlign")) {
            const QString v = attribute(xml, QLatin1StringView("val"));
            cell.vertical = v == QLatin1String("center") ? 1 : v == QLatin1String("bottom") ? 2 : 0;
        }
        return;
    }
    if (m_inTableProperties) {
        Table& table = m_tables.back();
        if (m_inTableBorders) {
            table.borders.read(xml);
        } else if (m_inTableMargins) {
            const int index = edgeIndexOf(name);
            if (index >= 0 && index < 4)
                table.margins[index] = attribute(xml, QLatin1StringView("w")).toInt();
        } else if (name == QLatin1String("tblBorders")) {
            m_inTableBorders = true;
        } else if (name == QLatin1String("tblCellMar")) {
            m_inTableMargins = true;
        } else if (name == QLatin1String("tblStyle")) {
            // Resolved once for the table. Its borders are merged in when the table begins, and
            // its first-row formatting is used by runFormat.
            table.style = m_styles.resolved(attribute(xml, QLatin1StringView("val")));
        } else if (name == QLatin1String("jc")) {
            table.alignment = alignmentOf(attribute(xml, QLatin1StringView("val")));
        } else if (name == QLatin1String("tblLook")) {
            const QString first = attribute(xml, QLatin1StringView("firstRow"));
            // Files give this either as an attribute or as a hexadecimal bit mask in val, where
            // 0x20 stands for the first row. "04A0" has that bit, "0480" does not. With neither
            // attribute the mask is 0 and the look is off.
            if (!first.isEmpty())
                table.firstRowLook = first == QLatin1String("1") || first == QLatin1String("true");
            else
                table.firstRowLook =
                    (attribute(xml, QLatin1StringView("val")).toUInt(nullptr, 16) & 0x20) != 0;
        }
        return;
    }

    if (name == QLatin1String("p")) {
        beginParagraph();
    } else if (name == QLatin1String("pPr")) {
        m_inParagraphProperties = true;
    } else if (name == QLatin1String("r")) {
        // Each run starts without formatting; otherwise bold from one run would carry over to the
        // next.
        m_run = TextStyle();
        m_characterStyle = TextStyle();
    } else if (name == QLatin1String("rPr")) {
        m_inRunProperties = true;
    } else if (name == QLatin1String("t") || name == QLatin1String("instrText")) {
        // Reads through the end tag, so these elements never get to endElement.
        const QString text = xml.readElementText();
        if (name == QLatin1String("instrText")) {
            // An instruction may be split over several runs, so the pieces are joined and
            // interpreted only when the result begins.
            if (!m_fields.empty()) m_fields.back().instruction += text;
        } else {
            insert(text);
        }
    } else if (name == QLatin1String("tab")) {
        insert(QStringLiteral("\t"));
    } else if (name == QLatin1String("br") || name == QLatin1String("cr")) {
        // The separator breaks the line without ending the paragraph.
        insert(QString(QChar::LineSeparator));
    } else if (name == QLatin1String("noBreakHyphen")) {
        insert(QString(QChar(0x2011)));
    } else if (name == QLatin1String("softHyphen")) {
        insert(QString(QChar(0x00AD)));
    } else if (name == QLatin1String("sym")) {
        const uint code = attribute(xml, QLatin1StringView("char")).toUInt(nullptr, 16);
        // A code that is no hexadecimal number reads as 0 and is dropped. The upper bound keeps
        // the value within a single UTF-16 unit.
        if (code > 0 && code < 0xFFFF) insert(bulletText(QString(QChar(char16_t(code)))));
    } else if (name == QLatin1String("hyperlink")) {
        // An unknown or missing id gives an empty target. With an anchor alone the link becomes
        // "#name", a place in this document.
        m_hyperlink = m_parts.links.value(attribute(xml, QLatin1StringView("id"))).target;
        const QString anchor = attribute(xml, QLatin1StringView("anchor"));
        if (!anchor.isEmpty()) m_hyperlink += QLatin1Char('#') + anchor;
    } else if (m_wordML && name == QLatin1String("hlink")) {
        m_hyperlink = attribute(xml, QLatin1StringView("dest"));
        const QString bookmark = attribute(xml, QLatin1StringView("bookmark"));
        if (!bookmark.isEmpty()) m_hyperlink += QLatin1Char('#') + bookmark;
    } else if (name == QLatin1String("fldSimple")) {
        // Here the instruction is an attribute and the element's content is the result, so the
        // field starts in the result state and its text shows at once.
        m_fields.push_back({attribute(xml, QLatin1StringView("instr")), true, {}});
        m_fields.back().href = hyperlinkOfInstruction(m_fields.back().instruction);
    } else if (name == QLatin1String("fldChar")) {
        // A complex field is spread over runs: begin pushes it, the instruction follows, separate
        // makes its text visible and finds the link, and end pops it. Stray separate or end marks
        // outside a field are ignored.
        const QString type = attribute(xml, QLatin1StringView("fldCharType"));
        if (type == QLatin1String("begin")) {
            m_fields.push_back({});
        } else if (type == QLatin1String("separate") && !m_fields.empty()) {
            m_fields.back().result = true;
            m_fields.back().href = hyperlinkOfInstruction(m_fields.back().instruction);
        } else if (type == QLatin1String("end") && !m_fields.empty()) {
            m_fields.pop_back();
        }
    } else if (name == QLatin1String("footnoteReference") ||
               name == QLatin1String("endnoteReference")) {
        const bool foot = name == QLatin1String("footnoteReference");
        // Numbers follow the order of references in the text, footnotes in digits and endnotes in
        // roman numerals. They are stored by note id, so that readNotes can put the same number
        // before the note.
        const QString number = foot ? QString::number(++m_footnotes) : romanNumber(++m_endnotes);
        (foot ? footnotes : endnotes).insert(attribute(xml, QLatin1StringView("id")), number);
        insertNoteMark(number);
    } else if (name == QLatin1String("footnoteRef") || name == QLatin1String("endnoteRef")) {
        // Within a notes part this stands for the note's own number, which readNotes has set.
        // Elsewhere the number is empty and no mark appears.
        insertNoteMark(m_noteNumber);
        m_spaceDue = true;
    } else if (m_wordML &&
               (name == QLatin1String("footnote") || name == QLatin1String("endnote"))) {
        const bool foot = name == QLatin1String("footnote");
        insertNoteMark(foot ? QString::number(++m_footnotes) : romanNumber(++m_endnotes));
        // wordML writes the note's content at the place of its mark. Skipping it leaves only the
        // number there and keeps the note out of the sentence around it.
        return skipElement(xml);
    } else if (name == QLatin1String("drawing")) {
        drawing(xml);
    } else if (name == QLatin1String("imagedata")) {
        // A picture in the older form of shapes.
        QString relationship = attribute(xml, QLatin1StringView("id"));
        const QString source = attribute(xml, QLatin1StringView("src"));
        // wordML names its binary data in src, while a package goes by the relationship id. No
        // size is read from the shape, so an empty one is passed on.
        picture(relationship, QSizeF(), m_wordML ? source : QString());
    } else if (m_wordML && name == QLatin1String("binData")) {
        // Until the element closes, loop appends the character data under this name. picture()
        // looks the name up when it meets the image, so the data has to come earlier in the file
        // than its use.
        m_binaryName = attribute(xml, QLatin1StringView("name"));
    } else if (name == QLatin1String("object")) {
        m_builder.omit(kOmittedObjects); // its picture is read
    } else if (name == QLatin1String("oMath")) {
        m_builder.omit(kOmittedEquations); // its text is read
    } else if (name == QLatin1String("commentReference") || name == QLatin1String("annotation")) {
        m_builder.omit(kOmittedComments);
    } else if (name == QLatin1String("headerReference") ||
               name == QLatin1String("footerReference") ||
               (m_wordML && name == QLatin1String("hdr")) ||
               (m_wordML && name == QLatin1String("ftr"))) {
        m_builder.omit(kOmittedHeaders);
        // A package only refers to its headers here, but wordML writes their content in place,
        // where it would be read as text.
        if (m_wordML) return skipElement(xml);
    } else if (name == QLatin1String("tbl")) {
        // The cell around an inner table has to begin before the push, because beginCell works on
        // the topmost table.
        if (!m_cells.empty() && !m_cells.back().begun) beginCell();
        if (m_paragraphOpen && !m_paragraphFinished) finishParagraphProperties();
        m_paragraphOpen = false;
        m_tables.push_back({});
    } else if (name == QLatin1String("tblPr") && !m_tables.empty()) {
        m_inTableProperties = true;
    } else if (name == QLatin1String("gridCol") && !m_tables.empty()) {
        m_tables.back().grid.append(
            qBound(0, attribute(xml, QLatin1StringView("w")).toInt(), 31680));
    } else if (name == QLatin1String("tr") && !m_tables.empty()) {
        // The table's properties and grid come before its first row, so widths, alignment and
        // borders are known by now.
        beginTableIfNeeded();
        m_builder.beginRow();
        m_tables.back().column = 0;
    } else if (name == QLatin1String("gridBefore") && !m_tables.empty()) {
        // The row starts this many grid columns further in, so its first cell gets a higher column
        // number.
        m_tables.back().column +=
            qBound(0, attribute(xml, QLatin1StringView("val")).toInt(), kMaxTableColumns);
    } else if (name == QLatin1String("tc") && !m_tables.empty()) {
        m_cells.push_back({});
    } else if (name == QLatin1String("tcPr") && !m_cells.empty()) {
        m_inCellProperties = true;
    }
}

// Closes what startElement opened. Elements that were skipped or read whole do not come here.
void OoxmlBodyReader::endElement(QXmlStreamReader& xml)
{
    const auto name = xml.name();
    if (name == QLatin1String("rPr") && m_inRunProperties) {
        m_inRunProperties = false;
    } else if (name == QLatin1String("pPr") && m_inParagraphProperties) {
        m_inParagraphProperties = false;
        // The style, direct properties and list id are all known now, and no text of the paragraph
        // has been inserted yet.
        finishParagraphProperties();
    } else if (name == QLatin1String("tcBorders")) {
        m_inCellBorders = false;
    } else if (name == QLatin1String("tcMar")) {
        m_inCellMargins = false;
    } else if (name == QLatin1String("tblBorders")) {
        m_inTableBorders = false;
    } else if (name == QLatin1String("tblCellMar")) {
        m_inTableMargins = false;
    } else if (name == QLatin1String("tcPr") && m_inCellProperties) {
        m_inCellProperties = false;
        // The cell's format is complete here, and its content follows.
        beginCell();
    } else if (name == QLatin1String("tblPr")) {
        m_inTableProperties = false;
    } else if (name == QLatin1String("p")) {
        // Reached by a paragraph with neither properties nor text. It still takes the default
        // style, and with it any list that style belongs to.
        if (m_paragraphOpen && !m_paragraphFinished) finishParagraphProperties();
        m_paragraphOpen = false;
        m_hyperlink.clear();
        // An instruction never goes on past its paragraph: a field that
        // stopped there (a damaged file) hides nothing after it.
        while (!m_fields.empty() && !m_fields.back().result)
            m_fields.pop_back();
    } else if (name == QLatin1String("hyperlink") || name == QLatin1String("hlink")) {
        m_hyperlink.clear();
    } else if (name == QLatin1String("fldSimple") && !m_fields.empty()) {
        m_fields.pop_back();
    } else if (name == QLatin1String("binData")) {
        m_binaryName.clear();
    } else if (name == QLatin1String("tc") && !m_cells.empty()) {
        // A cell with neither properties nor content must begin as well, so that the builder gets
        // a matching pair of calls.
        if (!m_cells.back().begun) beginCell();
        // Copied, because the entry is gone after the pop while its span is still needed.
        const Cell cell = m_cells.back();
        m_cells.pop_back();
        m_builder.endCell(cell.continues);
        // A cell at column 1 with span 2 leaves the next one at column 3.
        if (!m_tables.empty()) m_tables.back().column += cell.span;
    } else if (name == QLatin1String("tbl") && !m_tables.empty()) {
        // A table without any row or cell was never announced to the builder and must not be ended
        // there.
        if (m_tables.back().begun) m_builder.endTable();
        m_tables.pop_back();
    }
}

// Clears everything the last paragraph left behind. The builder gets an empty format for now, and
// finishParagraphProperties sets the real one.
void OoxmlBodyReader::beginParagraph()
{
    if (!m_cells.empty() && !m_cells.back().begun) beginCell();
    m_paragraph = ParagraphProps();
    m_paragraphStyle.clear();
    m_givenMarker.clear();
    m_paragraphRun = TextStyle();
    m_heading = 0;
    m_paragraphOpen = true;
    m_paragraphFinished = false;
    m_builder.startParagraph(QTextBlockFormat());
}

// The paragraph's style, its own properties and its list, once they are all read.
void OoxmlBodyReader::finishParagraphProperties()
{
    // Called from several places, namely the end of the properties, the first content, an inner
    // table and the paragraph's end. The flag lets only the first call work; a second would
    // advance the list counter again.
    if (!m_paragraphOpen || m_paragraphFinished) return;
    m_paragraphFinished = true;
    const QString styleId =
        m_paragraphStyle.isEmpty() ? m_styles.defaultParagraph() : m_paragraphStyle;
    const Style style = m_styles.resolved(styleId);
    ParagraphProps props = m_paragraph;
    inheritParagraph(props, style.paragraph);
    m_paragraphRun = style.run;
    m_heading = 0;
    // The built-in look of a heading is used only if the style brings neither bold nor a size of
    // its own. The style's id stands in when no name is found.
    if (!m_paragraphRun.bold && !m_paragraphRun.size)
        m_heading = headingLevel(style.name.isEmpty() ? m_paragraphStyle : style.name);
    QTextBlockFormat block;
    if (props.alignment) block.setAlignment(*props.alignment);
    // 720 twips give a margin of 48 units. Zero sets no property at all.
    if (props.left && *props.left != 0) block.setLeftMargin(*props.left / kTwipsPerUnit);
    if (props.firstLine && *props.firstLine != 0)
        block.setTextIndent(*props.firstLine / kTwipsPerUnit);
    QString marker;
    const QString numId = props.numId.value_or(QString());
    const int level = props.level.value_or(0);
    if (!m_givenMarker.isEmpty()) {
        marker = bulletText(m_givenMarker);
    } else if (!numId.isEmpty() && numId != QLatin1String("0") && m_numbering.isList(numId)) {
        // The id "0" and ids unknown to the numbering part are no list, and such paragraphs stay
        // plain.
        setListFormat(block, m_numbering.level(numId, level), level, m_numbering.listNumber(numId));
        marker = m_numbering.nextMarker(numId, level);
    }
    m_builder.setBlockFormatOfCurrent(block);
    // The platform keeps a list item's marker in the text.
    if (!marker.isEmpty()) {
        // The marker takes the defaults and the paragraph style's run properties. The formatting
        // of single runs is not known yet.
        QTextCharFormat f;
        m_styles.defaults().applyTo(f);
        m_paragraphRun.applyTo(f);
        m_builder.insertMarker(marker + QLatin1Char('\t'), f);
    }
}

// The innermost field with a visible result and a link wins. A page reference inside a HYPERLINK
// field has no link itself, so the search goes on outwards and finds the outer one. Without such a
// field the enclosing hyperlink element counts.
QString OoxmlBodyReader::currentHref() const
{
    for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it)
        if (it->result && !it->href.isEmpty()) return it->href;
    return m_hyperlink;
}

// The layers go on from the most general to the most specific: defaults, heading look, paragraph
// style, table's first row, character style, direct formatting. Changing the order changes which
// one wins.
QTextCharFormat OoxmlBodyReader::runFormat() const
{
    QTextCharFormat f;
    m_styles.defaults().applyTo(f);
    if (m_heading > 0) applyHeading(f, m_heading);
    m_paragraphRun.applyTo(f);
    if (!m_tables.empty() && m_builder.row() == 0) {
        const Table& table = m_tables.back();
        // Both are needed: the style defines a first row, and the table asks for it.
        if (table.style.hasFirstRow && table.firstRowLook) table.style.firstRowRun.applyTo(f);
    }
    m_characterStyle.applyTo(f);
    m_run.applyTo(f);
    const QString href = currentHref();
    if (!href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
    }
    return f;
}

void OoxmlBodyReader::insert(const QString& text)
{
    if (text.isEmpty()) return;
    // Inside a field only its result is text.
    if (!m_fields.empty() && !m_fields.back().result) return;
    // A paragraph without a property group gets its style here, before its first text. This must
    // come before runFormat, which reads the results.
    if (m_paragraphOpen && !m_paragraphFinished) finishParagraphProperties();
    // A note's own number stands apart from its text.
    if (m_spaceDue && !text.at(0).isSpace()) m_builder.insert(QStringLiteral(" "), runFormat());
    // Cleared after the first text even if that began with a space of its own, so at most one
    // space is added for each number.
    m_spaceDue = false;
    m_builder.insert(text, runFormat());
}

// Goes to the builder directly, so neither the field test nor the pending space of insert()
// applies to a mark.
void OoxmlBodyReader::insertNoteMark(const QString& number)
{
    if (number.isEmpty()) return;
    if (m_paragraphOpen && !m_paragraphFinished) finishParagraphProperties();
    m_builder.insert(number, superscript(runFormat()));
}

// A drawing: a picture at its size; other drawings are left out.
void OoxmlBodyReader::drawing(QXmlStreamReader& xml)
{
    // Gathers the size, the first embedded image and the kinds of content met, and decides after
    // the whole element has been read. The callback returns true when it has read an element to
    // its end itself.
    QSizeF size;
    QString blip;
    bool picture = false, other = false;
    readElementsWithin(xml, [&](QXmlStreamReader& in) {
        const auto name = in.name();
        // The first extent with two positive sides counts, which is the one of the drawing as a
        // whole when it comes before those of its contents.
        if (name == QLatin1String("extent") && size.isEmpty()) {
            const double cx = attribute(in, QLatin1StringView("cx")).toDouble();
            const double cy = attribute(in, QLatin1StringView("cy")).toDouble();
            if (cx > 0 && cy > 0) size = QSizeF(cx / kEmusPerUnit, cy / kEmusPerUnit);
        } else if (name == QLatin1String("blip") && blip.isEmpty()) {
            blip = attribute(in, QLatin1StringView("embed"));
        } else if (name == QLatin1String("pic")) {
            picture = true;
        } else if (name == QLatin1String("txbx") || name == QLatin1String("txbxContent")) {
            m_builder.omit(kOmittedTextBoxes);
            skipElement(in);
            return true;
        } else if (name == QLatin1String("chart") || name == QLatin1String("relIds") ||
                   name == QLatin1String("wsp") || name == QLatin1String("wgp")) {
            other = true;
        }
        return false;
    });
    // An image that merely fills a shape has a blip but no pic and is left out with the shape. A
    // group that contains a real picture passes. The local flag hides the method of the same name,
    // hence this->.
    if (!blip.isEmpty() && (picture || !other))
        this->picture(blip, size);
    else
        m_builder.omit(kOmittedDrawings);
}

void OoxmlBodyReader::picture(const QString& relationshipId, const QSizeF& size,
                              const QString& binaryName)
{
    QByteArray data;
    QString fileName;
    if (!binaryName.isEmpty()) {
        // Decoding skips characters outside the base64 alphabet, so line breaks in the collected
        // data do no harm.
        data = QByteArray::fromBase64(m_binaryData.value(binaryName));
        fileName = QFileInfo(QString(binaryName).remove(QLatin1String("wordml://"))).fileName();
    } else {
        const Relationship link = m_parts.links.value(relationshipId);
        // Linked pictures are not fetched. The omission is noted only if the image named a
        // relationship at all.
        if (link.external || link.target.isEmpty()) {
            if (!relationshipId.isEmpty()) m_builder.omit(kOmittedDrawings);
            return;
        }
        const QString part = partPath(m_parts.folder, link.target);
        data = m_parts.media.value(part);
        fileName = QFileInfo(part).fileName();
    }
    // Covers a part that is absent from the archive, a path that left it, and binary data that has
    // not been read.
    if (data.isEmpty()) {
        m_builder.omit(kOmittedDrawings);
        return;
    }
    if (m_paragraphOpen && !m_paragraphFinished) finishParagraphProperties();
    m_builder.insertAttachment(fileName, data, size, runFormat());
}

// Announces the topmost table once. The style's borders are merged into the table's own here, so
// beginCell has only one set to ask.
void OoxmlBodyReader::beginTableIfNeeded()
{
    Table& table = m_tables.back();
    if (table.begun) return;
    table.begun = true;
    // A grid column of 2160 twips becomes 144 units.
    QList<double> widths;
    for (const int w : std::as_const(table.grid))
        widths.append(w / kTwipsPerUnit);
    // A table's own borders and those of its style.
    for (int e = 0; e < 6; ++e)
        if (!table.borders.edge[e]) table.borders.edge[e] = table.style.tableBorders.edge[e];
    m_builder.beginTable(widths, table.alignment);
}

// Does its work once per cell, whichever comes first: the end of its properties, a paragraph, an
// inner table or the cell's end.
void OoxmlBodyReader::beginCell()
{
    if (m_cells.empty() || m_tables.empty()) return;
    Cell& cell = m_cells.back();
    if (cell.begun) return;
    cell.begun = true;
    beginTableIfNeeded();
    const Table& table = m_tables.back();
    // A table without a grid counts as one column wide.
    const int columns = qMax(1, int(table.grid.size()));
    const int row = qMax(0, m_builder.row());
    QTextTableCellFormat f;
    // In a grid of 3, a cell at column 1 with span 2 ends at 3 and so touches the right edge.
    const bool lastColumn = table.column + cell.span >= columns;
    // A cell's own borders, else the table's outer ones at its edges and inner ones within.
    const std::pair<CellEdge, std::pair<int, int>> edges[] = {
        {CellEdge::Top, {0, row == 0 ? 0 : 4}},
        {CellEdge::Left, {1, table.column == 0 ? 1 : 5}},
        {CellEdge::Bottom, {2, 4}},
        {CellEdge::Right, {3, lastColumn ? 3 : 5}},
    };
    // The first index is the side in the cell's own borders, the second the line of the table to
    // fall back on. A cell in row 1 and column 1 of four asks the table for inside lines at its
    // top, left and right.
    for (const auto& [edge, index] : edges) {
        std::optional<CellBorder> border = cell.borders.edge[index.first];
        if (!border) border = table.borders.edge[index.second];
        // For the bottom the inner horizontal line is asked for first, and the table's outer
        // bottom line is used if there is none.
        if (!border && edge == CellEdge::Bottom) border = table.borders.edge[2];
        if (border) setCellBorder(f, edge, *border);
    }
    for (int e = 0; e < 4; ++e) {
        // Word's margins between a cell's text and its edge: 0.075 inch at the sides.
        const std::optional<int> given = cell.margins[e] ? cell.margins[e] : table.margins[e];
        const int twips = given.value_or(e == 1 || e == 3 ? 108 : 0);
        // The default of 108 twips gives 7.2 units at the sides. The cast relies on CellEdge
        // counting top, left, bottom, right from 0, as edgeIndexOf does.
        setCellPadding(f, CellEdge(e), twips / kTwipsPerUnit);
    }
    if (cell.background.isValid()) f.setBackground(cell.background);
    if (cell.vertical == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    else if (cell.vertical == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignBottom);
    m_builder.beginCell(table.column, cell.span, f);
}

} // namespace

// Takes the target out of a field's instruction: HYPERLINK "a.html" \l "top" \o "tip" gives
// "a.html#top". Any other kind of field gives an empty string, which currentHref treats as no
// link.
QString hyperlinkOfInstruction(const QString& instruction)
{
    const QString s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) return QString();
    // The length of the word HYPERLINK, where the arguments begin.
    qsizetype i = 9;
    const qsizetype n = s.size();
    // Reads the next argument, in quotes or up to a space, and moves i past it. Without a closing
    // quote it runs to the end. i may then stand beyond n, which the i < n tests allow for.
    auto take = [&] {
        while (i < n && s.at(i).isSpace())
            ++i;
        QString arg;
        if (i < n && s.at(i) == QLatin1Char('"')) {
            for (++i; i < n && s.at(i) != QLatin1Char('"'); ++i)
                arg += s.at(i);
            ++i;
        } else {
            while (i < n && !s.at(i).isSpace())
                arg += s.at(i++);
        }
        return arg;
    };
    QString url, anchor;
    while (i < n) {
        while (i < n && s.at(i).isSpace())
            ++i;
        if (i >= n) break;
        if (s.at(i) == QLatin1Char('\\')) {
            const QChar option = i + 1 < n ? s.at(i + 1).toLower() : QChar();
            // Moves past the backslash and its letter. Other options are taken to have no
            // argument, so a word after them can still be the target.
            i += 2;
            // \l names an anchor; \o and \t take an argument too.
            if (option == QLatin1Char('l'))
                anchor = take();
            else if (option == QLatin1Char('o') || option == QLatin1Char('t'))
                take();
            continue;
        }
        const QString arg = take();
        // Only the first free argument is the target; later ones are read and dropped.
        if (url.isEmpty()) url = arg;
    }
    // With an anchor and no target the result is "#top", a link within the document.
    if (!anchor.isEmpty()) return url + QLatin1Char('#') + anchor;
    return url;
}

// No default is set beforehand, so the result is empty when the relationships name no main
// document.
QString officeDocumentPart(const QByteArray& relationships)
{
    QString part;
    readRelationships(relationships, &part);
    return part;
}

// Opens the archive twice: first for the relationships that name the main part, then for
// everything around that part. On failure error is set by the step that failed, and the attributes
// are not touched, since they are filled only after text and notes have been read.
bool readOoxmlDocument(const QString& path, DocumentBuilder& builder, QVariantMap* attrs,
                       QString* error)
{
    QHash<QString, QByteArray> first;
    if (!readMembers(path, {kOoxmlRels}, &first, error)) return false;
    QString main = kOoxmlDefaultDocument;
    // The usual name stays in place if the relationships are missing or name no main document.
    readRelationships(first.value(kOoxmlRels), &main);
    const int slash = int(main.lastIndexOf(QLatin1Char('/')));
    // "word/document.xml" gives the folder "word/" and the relationships
    // "word/_rels/document.xml.rels". Without a slash the index is -1, the folder is empty and the
    // whole name remains.
    const QString folder = main.left(slash + 1);
    const QString rels =
        folder + QStringLiteral("_rels/") + main.mid(slash + 1) + QStringLiteral(".rels");
    QHash<QString, QByteArray> members;
    // The parts the text refers to, and its pictures.
    const QSet<QString> parts{main,
                              rels,
                              folder + QStringLiteral("numbering.xml"),
                              folder + QStringLiteral("styles.xml"),
                              folder + QStringLiteral("footnotes.xml"),
                              folder + QStringLiteral("endnotes.xml"),
                              folder + QStringLiteral("_rels/footnotes.xml.rels"),
                              folder + QStringLiteral("_rels/endnotes.xml.rels"),
                              kOoxmlCore,
                              kOoxmlApp};
    if (!readMembers(path, parts, &members, error, {folder + QStringLiteral("media/")}))
        return false;
    if (!members.contains(main)) {
        *error = QStringLiteral("it has no text part");
        return false;
    }
    // A missing styles or numbering part is no error: value() gives empty bytes, and the objects
    // stay without entries.
    const OoxmlStyles styles(members.value(folder + QStringLiteral("styles.xml")));
    OoxmlNumbering numbering(members.value(folder + QStringLiteral("numbering.xml")));
    OoxmlBodyReader::Parts body;
    body.links = readRelationships(members.value(rels), nullptr);
    body.media = members;
    body.folder = folder;
    OoxmlBodyReader reader(builder, styles, numbering, body, false);
    if (!reader.read(members.value(main), error)) return false;
    // The notes follow the text, with their numbers as it shows them.
    for (const auto& [part, numbers] :
         {std::pair{QStringLiteral("footnotes.xml"), reader.footnotes},
          std::pair{QStringLiteral("endnotes.xml"), reader.endnotes}}) {
        // Notes without a reference in the text are not read, and a full builder takes no more.
        if (numbers.isEmpty() || builder.full() || !members.contains(folder + part)) continue;
        OoxmlBodyReader::Parts notes = body;
        // The same id can mean something else in the notes part, so its own links replace those of
        // the text. Media and folder stay the same.
        notes.links = readRelationships(
            members.value(folder + QStringLiteral("_rels/") + part + QStringLiteral(".rels")),
            nullptr);
        // A fresh reader carries over no open state from the text. The numbering is shared, so a
        // list that goes on in the notes keeps its count.
        OoxmlBodyReader noteReader(builder, styles, numbering, notes, false);
        if (!noteReader.readNotes(members.value(folder + part), numbers, error)) return false;
    }
    readOoxmlProperties(members.value(kOoxmlCore), members.value(kOoxmlApp), attrs);
    attrs->insert(platform::kDocumentTypeDocumentAttribute, kOfficeOpenXMLTextDocumentType);
    return true;
}

// --- Word 2003 XML ----------------------------------------------------------------

bool looksLikeWordML(const QByteArray& head)
{
    // Both strings must appear, so head has to reach far enough to include the namespace
    // declarations of the root element.
    return head.contains("wordDocument") &&
           head.contains("schemas.microsoft.com/office/word/2003/wordml");
}

namespace {

// Reads only inside DocumentProperties and stops at its end or at the body, so the rest of a long
// document is not parsed again.
void readWordMLProperties(const QByteArray& data, QVariantMap* attrs)
{
    QXmlStreamReader xml(data);
    bool inProperties = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement &&
            xml.name() == QLatin1String("DocumentProperties"))
            break;
        if (token != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("DocumentProperties")) {
            inProperties = true;
            // The group has to be entered, not read as text, or its child elements would be
            // swallowed.
            continue;
        }
        if (name == QLatin1String("body")) break; // the properties come first
        if (!inProperties) continue;
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("Title"))
            setString(attrs, platform::kTitleDocumentAttribute, text);
        else if (name == QLatin1String("Subject"))
            setString(attrs, platform::kSubjectDocumentAttribute, text);
        else if (name == QLatin1String("Author"))
            setString(attrs, platform::kAuthorDocumentAttribute, text);
        else if (name == QLatin1String("Keywords"))
            setString(attrs, platform::kKeywordsDocumentAttribute, text);
        else if (name == QLatin1String("Description"))
            setString(attrs, platform::kCommentDocumentAttribute, text);
        else if (name == QLatin1String("LastAuthor"))
            setString(attrs, platform::kEditorDocumentAttribute, text);
        else if (name == QLatin1String("Company"))
            setString(attrs, platform::kCompanyDocumentAttribute, text);
        else if (name == QLatin1String("Created"))
            setDate(attrs, platform::kCreationTimeDocumentAttribute, text);
        else if (name == QLatin1String("LastSaved"))
            setDate(attrs, platform::kModificationTimeDocumentAttribute, text);
    }
}

} // namespace

bool readWordMLDocument(const QByteArray& data, DocumentBuilder& builder, QVariantMap* attrs,
                        QString* error)
{
    const OoxmlStyles styles(data); // its styles stand in the document itself
    // Left empty, so no paragraph counts as a list item here; the markers come ready-made from the
    // paragraph properties.
    OoxmlNumbering numbering{QByteArray()};
    // Also empty, as there is no archive: pictures come from the binData elements in the same
    // file. It must stay alive as long as the reader, which refers to it.
    OoxmlBodyReader::Parts parts;
    OoxmlBodyReader reader(builder, styles, numbering, parts, true);
    if (!reader.read(data, error)) return false;
    // The attributes are filled only after the body has been read without an XML error.
    readWordMLProperties(data, attrs);
    attrs->insert(platform::kDocumentTypeDocumentAttribute, kWordMLTextDocumentType);
    return true;
}

} // namespace imexport::office
