#include "ZaroHelper/imexport/OfficeDocuments.h"

#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <wv.h>

#include <mutex>

#include <optional>

namespace imexport {
namespace {

// --- The archive ----------------------------------------------------------------

// The members of a zip archive whose names are wanted; false when the file
// is no readable zip archive.
bool readMembers(const QString& path, const QSet<QString>& wanted, QHash<QString, QByteArray>* out,
                 QString* error)
{
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    const QByteArray name = QFile::encodeName(path);
    if (archive_read_open_filename(a, name.constData(), 64 * 1024) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(a));
        archive_read_free(a);
        return false;
    }
    bool ok = true;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            *error = QString::fromLocal8Bit(archive_error_string(a));
            ok = false;
            break;
        }
        const char* entryName = archive_entry_pathname(entry);
        const QString member = entryName ? QString::fromUtf8(entryName) : QString();
        if (!wanted.contains(member) || out->contains(member)) continue;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxOfficeMemberSize) {
            *error = QStringLiteral("%1 is too large").arg(member);
            ok = false;
            break;
        }
        QByteArray data;
        char buffer[64 * 1024];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) {
            data.append(buffer, qsizetype(n));
            if (data.size() > kMaxOfficeMemberSize) break;
        }
        if (n < 0 || data.size() > kMaxOfficeMemberSize) {
            *error = n < 0 ? QString::fromLocal8Bit(archive_error_string(a))
                           : QStringLiteral("%1 is too large").arg(member);
            ok = false;
            break;
        }
        out->insert(member, data);
    }
    archive_read_free(a);
    return ok;
}

// --- XML helpers ------------------------------------------------------------------

QString attribute(const QXmlStreamReader& xml, QLatin1StringView localName)
{
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == localName) return a.value().toString();
    return QString();
}

// An OOXML on/off property: present means on unless its value says off.
bool isOn(const QXmlStreamReader& xml)
{
    const QString v = attribute(xml, QLatin1StringView("val")).toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off") ||
             v == QLatin1String("none"));
}

QDateTime parseDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid()) date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return date.isValid() ? date.toLocalTime() : QDateTime();
}

void setString(QVariantMap* attrs, const QString& key, const QString& value)
{
    const QString v = value.trimmed();
    if (!v.isEmpty()) attrs->insert(key, v);
}

void setDate(QVariantMap* attrs, const QString& key, const QString& value)
{
    const QDateTime d = parseDate(value);
    if (d.isValid()) attrs->insert(key, d);
}

// Text properties as read (unset values inherit).
struct TextStyle {
    std::optional<bool> bold, italic, underline, strike;
    std::optional<double> size;
    std::optional<QTextCharFormat::VerticalAlignment> vertical;
    std::optional<Qt::Alignment> alignment;
    QString parent;

    void applyTo(QTextCharFormat& f) const
    {
        if (bold) f.setFontWeight(*bold ? QFont::Bold : QFont::Normal);
        if (italic) f.setFontItalic(*italic);
        if (underline) f.setFontUnderline(*underline);
        if (strike) f.setFontStrikeOut(*strike);
        if (size && *size > 0 && *size < 1000) f.setFontPointSize(*size);
        if (vertical) f.setVerticalAlignment(*vertical);
    }
};

void applyHeading(QTextCharFormat& f, int level)
{
    f.setFontWeight(QFont::Bold);
    f.setFontPointSize(level <= 1 ? 18 : level == 2 ? 16 : 14);
}

// Builds the document paragraph by paragraph, inside one edit block and
// without undo, so Qt lays out nothing until the end (laying out the
// paragraph again at every insert makes building quadratic in its length).
// Past kMaxOfficeParagraphs or kMaxOfficeCharacters it stops and is full.
class DocumentBuilder {
public:
    DocumentBuilder() : m_document(std::make_unique<QTextDocument>()), m_cursor(m_document.get())
    {
        m_document->setUndoRedoEnabled(false);
        m_cursor.beginEditBlock();
    }

    void startParagraph(const QTextBlockFormat& format)
    {
        if (m_full) return;
        if (m_paragraphs >= kMaxOfficeParagraphs) {
            m_full = true;
            m_why = QStringLiteral("it has more than %1 paragraphs").arg(kMaxOfficeParagraphs);
            return;
        }
        ++m_paragraphs;
        if (m_started)
            m_cursor.insertBlock(format);
        else
            m_cursor.setBlockFormat(format);
        m_started = true;
    }

    void setBlockFormatOfCurrent(const QTextBlockFormat& format)
    {
        if (m_started && !m_full) m_cursor.setBlockFormat(format);
    }

    void insert(const QString& text, const QTextCharFormat& format)
    {
        if (text.isEmpty() || m_full) return;
        if (m_characters + text.size() > kMaxOfficeCharacters) {
            m_full = true;
            m_why = QStringLiteral("it has more than %1 characters").arg(kMaxOfficeCharacters);
            return;
        }
        m_characters += text.size();
        if (!m_started) startParagraph(QTextBlockFormat());
        m_cursor.insertText(text, format);
    }

    // Past a bound: reading can stop, and why says which.
    bool full() const { return m_full; }
    QString why() const { return m_why; }

    std::unique_ptr<QTextDocument> take()
    {
        m_cursor.endEditBlock();
        return std::move(m_document);
    }

private:
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    bool m_started = false;
    bool m_full = false;
    int m_paragraphs = 0;
    qint64 m_characters = 0;
    QString m_why;
};

Qt::Alignment alignmentOf(const QString& value)
{
    const QString v = value.toLower();
    if (v == QLatin1String("center")) return Qt::AlignHCenter;
    if (v == QLatin1String("right") || v == QLatin1String("end")) return Qt::AlignRight;
    if (v == QLatin1String("both") || v == QLatin1String("justify") ||
        v == QLatin1String("distribute"))
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

int headingLevel(const QString& styleName)
{
    QString s = styleName.toLower();
    s.remove(QLatin1Char(' '));
    if (s == QLatin1String("title")) return 1;
    if (!s.startsWith(QLatin1String("heading"))) return 0;
    bool ok = false;
    const int level = s.mid(7).toInt(&ok);
    return ok && level > 0 ? level : 1;
}

// --- List markers -------------------------------------------------------------------

enum class NumberFormat { Decimal, LowerLetter, UpperLetter, LowerRoman, UpperRoman, Bullet, None };

// One level of a list style: a bullet, or a number with the text around it.
// OOXML gives the whole marker as a pattern ("%1.%2)"); ODF a prefix and suffix.
struct ListLevel {
    NumberFormat format = NumberFormat::Decimal;
    QString text; // the bullet, or the OOXML pattern
    QString prefix, suffix;
    int start = 1;
};

QString romanNumber(int n)
{
    if (n <= 0 || n >= 4000) return QString::number(n);
    static const std::pair<int, const char*> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto& [value, letters] : parts)
        for (; n >= value; n -= value)
            out += QLatin1String(letters);
    return out;
}

QString formatNumber(int n, NumberFormat format)
{
    switch (format) {
    case NumberFormat::LowerLetter:
    case NumberFormat::UpperLetter: {
        if (n <= 0) return QString::number(n);
        // a..z, then aa..zz, as word processors count.
        const QChar letter(
            char16_t((format == NumberFormat::LowerLetter ? 'a' : 'A') + (n - 1) % 26));
        return QString(qMin((n - 1) / 26 + 1, 100), letter);
    }
    case NumberFormat::LowerRoman:
        return romanNumber(n);
    case NumberFormat::UpperRoman:
        return romanNumber(n).toUpper();
    case NumberFormat::None:
    case NumberFormat::Bullet:
        return QString();
    case NumberFormat::Decimal:
        break;
    }
    return QString::number(n);
}

// A bullet as shown: symbol fonts' private-use characters become the usual ones.
QString bulletText(const QString& bullet)
{
    if (bullet.isEmpty()) return QString(QChar(0x2022));
    const char16_t c = bullet.at(0).unicode();
    if (bullet.size() == 1 && c == 0x00B7) return QString(QChar(0x2022)); // in a symbol font
    if (c == 0xF0A7 || c == 0xF0FC || c == 0xF0D8) return QString(QChar(0x25AA));
    if (c >= 0xF000 && c <= 0xF0FF) return QString(QChar(0x2022));
    return bullet;
}

// --- Office Open XML ---------------------------------------------------------------

const QString kOoxmlRels = QStringLiteral("_rels/.rels");
const QString kOoxmlDefaultDocument = QStringLiteral("word/document.xml");
const QString kOoxmlCore = QStringLiteral("docProps/core.xml");
const QString kOoxmlApp = QStringLiteral("docProps/app.xml");

// Relationship id -> target, of a relationships part.
QHash<QString, QString> readRelationships(const QByteArray& xmlData, QString* officeDocument)
{
    QHash<QString, QString> result;
    QXmlStreamReader xml(xmlData);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Relationship"))
            continue;
        const QString id = attribute(xml, QLatin1StringView("Id"));
        const QString target = attribute(xml, QLatin1StringView("Target"));
        const QString type = attribute(xml, QLatin1StringView("Type"));
        if (officeDocument && type.endsWith(QLatin1String("/officeDocument")))
            *officeDocument = target.startsWith(QLatin1Char('/')) ? target.mid(1) : target;
        if (!id.isEmpty()) result.insert(id, target);
    }
    return result;
}

void readOoxmlProperties(const QByteArray& core, const QByteArray& app, QVariantMap* attrs)
{
    QXmlStreamReader xml(core);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("coreProperties")) continue;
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
    QXmlStreamReader appXml(app);
    while (!appXml.atEnd()) {
        if (appXml.readNext() == QXmlStreamReader::StartElement &&
            appXml.name() == QLatin1String("Company"))
            setString(attrs, platform::kCompanyDocumentAttribute, appXml.readElementText());
    }
}

// The numbering part: list definitions and, as the body is read, their counters.
class OoxmlNumbering {
public:
    explicit OoxmlNumbering(const QByteArray& data)
    {
        QXmlStreamReader xml(data);
        QString abstract;
        int level = -1;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const auto name = xml.name();
            const QString val = attribute(xml, QLatin1StringView("val"));
            if (name == QLatin1String("abstractNum")) {
                abstract = attribute(xml, QLatin1StringView("abstractNumId"));
                level = -1;
            } else if (name == QLatin1String("num")) {
                abstract.clear();
                m_current = attribute(xml, QLatin1StringView("numId"));
            } else if (name == QLatin1String("abstractNumId") && !m_current.isEmpty()) {
                m_nums.insert(m_current, val);
            } else if (name == QLatin1String("lvl") && !abstract.isEmpty()) {
                bool ok = false;
                level = attribute(xml, QLatin1StringView("ilvl")).toInt(&ok);
                if (!ok || level < 0 || level >= kLevels) level = -1;
            } else if (level >= 0 && !abstract.isEmpty()) {
                ListLevel& l = m_abstracts[abstract][level];
                if (name == QLatin1String("start"))
                    l.start = val.toInt();
                else if (name == QLatin1String("lvlText"))
                    l.text = val;
                else if (name == QLatin1String("numFmt"))
                    l.format = val == QLatin1String("bullet")        ? NumberFormat::Bullet
                               : val == QLatin1String("lowerLetter") ? NumberFormat::LowerLetter
                               : val == QLatin1String("upperLetter") ? NumberFormat::UpperLetter
                               : val == QLatin1String("lowerRoman")  ? NumberFormat::LowerRoman
                               : val == QLatin1String("upperRoman")  ? NumberFormat::UpperRoman
                               : val == QLatin1String("none")        ? NumberFormat::None
                                                                     : NumberFormat::Decimal;
            }
        }
        m_current.clear();
    }

    // The marker of the next item of the list at the level; empty for none.
    QString nextMarker(const QString& numId, int level)
    {
        const auto num = m_nums.constFind(numId);
        if (num == m_nums.cend() || level < 0 || level >= kLevels) return QString();
        const auto abstract = m_abstracts.constFind(*num);
        if (abstract == m_abstracts.cend()) return QString();
        QList<int>& counts = m_counts[numId];
        counts.resize(kLevels);
        ++counts[level];
        for (int deeper = level + 1; deeper < kLevels; ++deeper)
            counts[deeper] = 0;
        const ListLevel own = abstract->value(level);
        if (own.format == NumberFormat::Bullet) return bulletText(own.text);
        QString marker = own.text;
        for (int k = 0; k <= level; ++k) {
            const ListLevel l = abstract->value(k);
            marker.replace(QStringLiteral("%%1").arg(k + 1),
                           formatNumber(l.start + qMax(counts[k], 1) - 1, l.format));
        }
        return marker;
    }

private:
    static constexpr int kLevels = 9;
    QHash<QString, QHash<int, ListLevel>> m_abstracts;
    QHash<QString, QString> m_nums; // numId -> abstractNumId
    QHash<QString, QList<int>> m_counts;
    QString m_current;
};

QTextCharFormat superscript(QTextCharFormat format)
{
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    return format;
}

// The body of an Office Open XML document, or of a Word 2003 XML document
// (wordML), which has the same paragraphs and runs with a few other names:
// links as w:hlink, list markers given as wx:t, notes in the text.
bool readOoxmlBody(const QByteArray& data, const QHash<QString, QString>& links,
                   OoxmlNumbering& numbering, DocumentBuilder& builder, QString* error,
                   bool wordML = false)
{
    QXmlStreamReader xml(data);
    QTextBlockFormat blockFormat;
    QTextCharFormat paragraphChar; // a heading's look
    QTextCharFormat runFormat;
    QString href;
    int skipDepth = 0; // inside deleted text
    bool inRunProperties = false, inParagraphProperties = false;
    QString numId, givenMarker;
    int listLevel = 0;
    int footnotes = 0, endnotes = 0;
    while (!xml.atEnd() && !builder.full()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (skipDepth > 0) {
                ++skipDepth;
                continue;
            }
            if (name == QLatin1String("del") || name == QLatin1String("instrText") ||
                name == QLatin1String("delText")) {
                skipDepth = 1;
            } else if (name == QLatin1String("p")) {
                blockFormat = QTextBlockFormat();
                paragraphChar = QTextCharFormat();
                numId.clear();
                givenMarker.clear();
                listLevel = 0;
                builder.startParagraph(blockFormat);
            } else if (name == QLatin1String("pPr")) {
                inParagraphProperties = true;
            } else if (name == QLatin1String("rPr")) {
                inRunProperties = !inParagraphProperties;
            } else if (inParagraphProperties && !inRunProperties && name == QLatin1String("jc")) {
                blockFormat.setAlignment(alignmentOf(attribute(xml, QLatin1StringView("val"))));
            } else if (wordML && inParagraphProperties && !inRunProperties &&
                       name == QLatin1String("t")) {
                givenMarker = attribute(xml, QLatin1StringView("val"));
            } else if (wordML &&
                       (name == QLatin1String("footnote") || name == QLatin1String("endnote"))) {
                const bool foot = name == QLatin1String("footnote");
                builder.insert(foot ? QString::number(++footnotes) : romanNumber(++endnotes),
                               superscript(runFormat));
                skipDepth = 1;
            } else if (wordML && name == QLatin1String("hlink")) {
                href = attribute(xml, QLatin1StringView("dest"));
                const QString bookmark = attribute(xml, QLatin1StringView("bookmark"));
                if (!bookmark.isEmpty()) href += QLatin1Char('#') + bookmark;
            } else if (inParagraphProperties && !inRunProperties &&
                       name == QLatin1String("numId")) {
                numId = attribute(xml, QLatin1StringView("val"));
            } else if (inParagraphProperties && !inRunProperties && name == QLatin1String("ilvl")) {
                listLevel = attribute(xml, QLatin1StringView("val")).toInt();
            } else if (inParagraphProperties && !inRunProperties &&
                       name == QLatin1String("pStyle")) {
                const int level = headingLevel(attribute(xml, QLatin1StringView("val")));
                if (level > 0) applyHeading(paragraphChar, level);
            } else if (name == QLatin1String("r")) {
                runFormat = paragraphChar;
                if (!href.isEmpty()) {
                    runFormat.setAnchor(true);
                    runFormat.setAnchorHref(href);
                }
            } else if (inRunProperties) {
                if (name == QLatin1String("b"))
                    runFormat.setFontWeight(isOn(xml) ? QFont::Bold : QFont::Normal);
                else if (name == QLatin1String("i"))
                    runFormat.setFontItalic(isOn(xml));
                else if (name == QLatin1String("u"))
                    runFormat.setFontUnderline(isOn(xml));
                else if (name == QLatin1String("strike") || name == QLatin1String("dstrike"))
                    runFormat.setFontStrikeOut(isOn(xml));
                else if (name == QLatin1String("sz")) {
                    bool ok = false;
                    const double halfPoints =
                        attribute(xml, QLatin1StringView("val")).toDouble(&ok);
                    if (ok && halfPoints > 0 && halfPoints < 2000)
                        runFormat.setFontPointSize(halfPoints / 2);
                } else if (name == QLatin1String("vertAlign")) {
                    const QString v = attribute(xml, QLatin1StringView("val"));
                    runFormat.setVerticalAlignment(
                        v == QLatin1String("superscript") ? QTextCharFormat::AlignSuperScript
                        : v == QLatin1String("subscript") ? QTextCharFormat::AlignSubScript
                                                          : QTextCharFormat::AlignNormal);
                }
            } else if (name == QLatin1String("t")) {
                builder.insert(xml.readElementText(), runFormat);
            } else if (name == QLatin1String("tab")) {
                if (!inParagraphProperties) builder.insert(QStringLiteral("\t"), runFormat);
            } else if (name == QLatin1String("br") || name == QLatin1String("cr")) {
                builder.insert(QString(QChar::LineSeparator), runFormat);
            } else if (name == QLatin1String("hyperlink")) {
                href = links.value(attribute(xml, QLatin1StringView("id")));
            } else if (name == QLatin1String("footnoteReference")) {
                builder.insert(QString::number(++footnotes), superscript(runFormat));
            } else if (name == QLatin1String("endnoteReference")) {
                builder.insert(romanNumber(++endnotes), superscript(runFormat));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            const auto name = xml.name();
            if (name == QLatin1String("pPr")) {
                inParagraphProperties = false;
                builder.setBlockFormatOfCurrent(blockFormat);
                // The platform keeps a list item's marker in the text.
                const QString marker = !givenMarker.isEmpty() ? bulletText(givenMarker)
                                       : numId.isEmpty()      ? QString()
                                                         : numbering.nextMarker(numId, listLevel);
                if (!marker.isEmpty()) builder.insert(marker + QLatin1Char('\t'), paragraphChar);
            } else if (name == QLatin1String("rPr"))
                inRunProperties = false;
            else if (name == QLatin1String("hyperlink") || name == QLatin1String("hlink"))
                href.clear();
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// --- OpenDocument ------------------------------------------------------------------

const QString kOdfMimetype = QStringLiteral("mimetype");
const QString kOdfContent = QStringLiteral("content.xml");
const QString kOdfStyles = QStringLiteral("styles.xml");
const QString kOdfMeta = QStringLiteral("meta.xml");

bool isOdfTextMimetype(const QByteArray& mimetype)
{
    const QByteArray m = mimetype.trimmed();
    return m == "application/vnd.oasis.opendocument.text" ||
           m == "application/vnd.oasis.opendocument.text-template" ||
           m == "application/vnd.oasis.opendocument.text-master";
}

// The format before OpenDocument (.sxw, .stw, .sxg): the same parts, with
// older names for some elements (text directly in office:body,
// text:ordered-list, text:footnote, style:properties, text:tab-stop).
bool isOpenOfficeTextMimetype(const QByteArray& mimetype)
{
    const QByteArray m = mimetype.trimmed();
    return m == "application/vnd.sun.xml.writer" ||
           m == "application/vnd.sun.xml.writer.template" ||
           m == "application/vnd.sun.xml.writer.global";
}

double pointSize(const QString& value)
{
    QString v = value.trimmed().toLower();
    double factor = 1;
    if (v.endsWith(QLatin1String("pt")))
        v.chop(2);
    else if (v.endsWith(QLatin1String("cm")))
        v.chop(2), factor = 72 / 2.54;
    else if (v.endsWith(QLatin1String("mm")))
        v.chop(2), factor = 72 / 25.4;
    else if (v.endsWith(QLatin1String("in")))
        v.chop(2), factor = 72;
    else
        return 0; // percentages and other units are left alone
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok ? n * factor : 0;
}

void readOdfStyles(const QByteArray& data, QHash<QString, TextStyle>* styles)
{
    QXmlStreamReader xml(data);
    QString current;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("style"))
            current.clear();
        if (token != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == QLatin1String("style")) {
            current = attribute(xml, QLatin1StringView("name"));
            (*styles)[current].parent = attribute(xml, QLatin1StringView("parent-style-name"));
        } else if (!current.isEmpty() && (name == QLatin1String("text-properties") ||
                                          name == QLatin1String("properties"))) {
            TextStyle& s = (*styles)[current];
            const QString weight = attribute(xml, QLatin1StringView("font-weight"));
            if (!weight.isEmpty())
                s.bold = weight == QLatin1String("bold") || weight.toInt() >= 600;
            const QString style = attribute(xml, QLatin1StringView("font-style"));
            if (!style.isEmpty()) s.italic = style != QLatin1String("normal");
            const QString underline = attribute(xml, QLatin1StringView("text-underline-style"));
            if (!underline.isEmpty()) s.underline = underline != QLatin1String("none");
            const QString strike = attribute(xml, QLatin1StringView("text-line-through-style"));
            if (!strike.isEmpty()) s.strike = strike != QLatin1String("none");
            const QString crossing = attribute(xml, QLatin1StringView("text-crossing-out"));
            if (!crossing.isEmpty()) s.strike = crossing != QLatin1String("none");
            const double size = pointSize(attribute(xml, QLatin1StringView("font-size")));
            if (size > 0) s.size = size;
            const QString position = attribute(xml, QLatin1StringView("text-position"));
            if (position.startsWith(QLatin1String("super")))
                s.vertical = QTextCharFormat::AlignSuperScript;
            else if (position.startsWith(QLatin1String("sub")))
                s.vertical = QTextCharFormat::AlignSubScript;
            else if (!position.isEmpty())
                s.vertical = QTextCharFormat::AlignNormal;
        }
        if (!current.isEmpty() && (name == QLatin1String("paragraph-properties") ||
                                   name == QLatin1String("properties"))) {
            const QString align = attribute(xml, QLatin1StringView("text-align"));
            if (!align.isEmpty()) (*styles)[current].alignment = alignmentOf(align);
        }
    }
}

// The list styles of a part: name -> level (from 1) -> its marker.
void readOdfListStyles(const QByteArray& data, QHash<QString, QHash<int, ListLevel>>* lists)
{
    QXmlStreamReader xml(data);
    QString current;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("list-style"))
            current.clear();
        if (token != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == QLatin1String("list-style")) {
            current = attribute(xml, QLatin1StringView("name"));
            continue;
        }
        if (current.isEmpty()) continue;
        const bool bullet = name == QLatin1String("list-level-style-bullet");
        const bool number = name == QLatin1String("list-level-style-number");
        if (!bullet && !number && name != QLatin1String("list-level-style-image")) continue;
        ListLevel l;
        if (bullet) {
            l.format = NumberFormat::Bullet;
            l.text = attribute(xml, QLatin1StringView("bullet-char"));
        } else if (number) {
            const QString f = attribute(xml, QLatin1StringView("num-format"));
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
            if (ok) l.start = start;
        } else {
            l.format = NumberFormat::Bullet; // a picture bullet
        }
        (*lists)[current].insert(attribute(xml, QLatin1StringView("level")).toInt(), l);
    }
}

// The style with its parents' properties filled in.
TextStyle resolvedStyle(const QHash<QString, TextStyle>& styles, const QString& name)
{
    TextStyle result;
    QString next = name;
    for (int depth = 0; depth < 16 && !next.isEmpty(); ++depth) {
        const auto it = styles.constFind(next);
        if (it == styles.cend()) break;
        if (!result.bold) result.bold = it->bold;
        if (!result.italic) result.italic = it->italic;
        if (!result.underline) result.underline = it->underline;
        if (!result.strike) result.strike = it->strike;
        if (!result.size) result.size = it->size;
        if (!result.vertical) result.vertical = it->vertical;
        if (!result.alignment) result.alignment = it->alignment;
        next = it->parent;
    }
    return result;
}

void readOdfMeta(const QByteArray& data, QVariantMap* attrs)
{
    QXmlStreamReader xml(data);
    QStringList keywords;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString();
        const QString prefix = xml.prefix().toString();
        if (name == QLatin1String("meta") || name == QLatin1String("document-meta")) continue;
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

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// A note as its citation (the number or mark the text shows); the reader
// stands after the note.
QString readOdfNoteCitation(QXmlStreamReader& xml)
{
    QString citation;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 1 && (xml.name() == QLatin1String("note-citation") ||
                               xml.name() == QLatin1String("footnote-citation") ||
                               xml.name() == QLatin1String("endnote-citation")))
                citation = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return citation;
}

bool readOdfBody(const QByteArray& data, const QHash<QString, TextStyle>& styles,
                 const QHash<QString, QHash<int, ListLevel>>& listStyles, DocumentBuilder& builder,
                 QString* error)
{
    QXmlStreamReader xml(data);
    struct OpenList {
        QString style;
        NumberFormat unstyled; // without a list style
        int items = 0;
        bool markerDue = false; // an item began and its first paragraph has not
    };
    auto isList = [](QStringView name) {
        return name == QLatin1String("list") || name == QLatin1String("ordered-list") ||
               name == QLatin1String("unordered-list");
    };
    QList<OpenList> lists;
    // The formats of the open text elements (paragraph, spans, links).
    QList<QTextCharFormat> formats;
    QList<QString> elements;
    int skipDepth = 0;
    bool inText = false;   // inside office:text
    bool lastSpace = true; // white space collapses, and none leads a paragraph
    auto current = [&] { return formats.isEmpty() ? QTextCharFormat() : formats.last(); };
    while (!xml.atEnd() && !builder.full()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (skipDepth > 0) {
                ++skipDepth;
                continue;
            }
            if ((name == QLatin1String("text") || name == QLatin1String("body")) &&
                xml.prefix() == QLatin1String("office")) {
                inText = true;
                continue;
            }
            if (!inText) continue;
            if (name == QLatin1String("note") || name == QLatin1String("footnote") ||
                name == QLatin1String("endnote")) {
                const QTextCharFormat f = superscript(current());
                builder.insert(readOdfNoteCitation(xml), f);
                lastSpace = false;
            } else if (isList(name)) {
                const QString style = attribute(xml, QLatin1StringView("style-name"));
                lists.append({style.isEmpty() && !lists.isEmpty() ? lists.last().style : style,
                              name == QLatin1String("ordered-list") ? NumberFormat::Decimal
                                                                    : NumberFormat::Bullet});
            } else if (name == QLatin1String("list-item") && !lists.isEmpty()) {
                ++lists.last().items;
                lists.last().markerDue = true;
            } else if (name == QLatin1String("list-header") && !lists.isEmpty()) {
                lists.last().markerDue = false;
            } else if (name == QLatin1String("annotation") ||
                       name == QLatin1String("tracked-changes") ||
                       name == QLatin1String("sequence-decls") || name == QLatin1String("notes")) {
                skipDepth = 1;
            } else if (name == QLatin1String("p") || name == QLatin1String("h")) {
                const TextStyle style =
                    resolvedStyle(styles, attribute(xml, QLatin1StringView("style-name")));
                QTextBlockFormat block;
                if (style.alignment) block.setAlignment(*style.alignment);
                QTextCharFormat f;
                if (name == QLatin1String("h")) {
                    bool ok = false;
                    int level = attribute(xml, QLatin1StringView("outline-level")).toInt(&ok);
                    if (!ok) level = attribute(xml, QLatin1StringView("level")).toInt(&ok);
                    applyHeading(f, ok ? level : 1);
                }
                style.applyTo(f);
                builder.startParagraph(block);
                formats.append(f);
                elements.append(name.toString());
                lastSpace = true;
                if (!lists.isEmpty() && lists.last().markerDue) {
                    // The platform keeps a list item's marker in the text.
                    lists.last().markerDue = false;
                    const ListLevel level =
                        listStyles.value(lists.last().style)
                            .value(int(lists.size()),
                                   ListLevel{lists.last().unstyled, {}, {}, {}, 1});
                    const QString marker =
                        level.format == NumberFormat::Bullet ? bulletText(level.text)
                        : level.format == NumberFormat::None
                            ? QString()
                            : level.prefix +
                                  formatNumber(level.start + lists.last().items - 1, level.format) +
                                  level.suffix;
                    if (!marker.isEmpty()) builder.insert(marker + QLatin1Char('\t'), f);
                }
            } else if (name == QLatin1String("span") || name == QLatin1String("a")) {
                QTextCharFormat f = current();
                resolvedStyle(styles, attribute(xml, QLatin1StringView("style-name"))).applyTo(f);
                if (name == QLatin1String("a")) {
                    f.setAnchor(true);
                    f.setAnchorHref(attribute(xml, QLatin1StringView("href")));
                }
                formats.append(f);
                elements.append(name.toString());
            } else if (name == QLatin1String("s")) {
                bool ok = false;
                int count = attribute(xml, QLatin1StringView("c")).toInt(&ok);
                if (!ok || count < 1) count = 1;
                builder.insert(QString(qMin(count, 1000), QLatin1Char(' ')), current());
                lastSpace = false;
            } else if (name == QLatin1String("tab") || name == QLatin1String("tab-stop")) {
                builder.insert(QStringLiteral("\t"), current());
                lastSpace = false;
            } else if (name == QLatin1String("line-break")) {
                builder.insert(QString(QChar::LineSeparator), current());
                lastSpace = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            const QString name = xml.name().toString();
            if ((name == QLatin1String("text") || name == QLatin1String("body")) &&
                xml.prefix() == QLatin1String("office"))
                inText = false;
            if (isList(name) && !lists.isEmpty()) lists.removeLast();
            if (!elements.isEmpty() && elements.last() == name) {
                elements.removeLast();
                formats.removeLast();
                if (name == QLatin1String("p") || name == QLatin1String("h")) lastSpace = true;
            }
        } else if (token == QXmlStreamReader::Characters && skipDepth == 0 && inText &&
                   !elements.isEmpty()) {
            const QStringView text = xml.text();
            QString collapsed;
            collapsed.reserve(text.size());
            for (const QChar c : text) {
                if (isSpace(c)) {
                    if (!lastSpace) collapsed += QLatin1Char(' ');
                    lastSpace = true;
                } else {
                    collapsed += c;
                    lastSpace = false;
                }
            }
            builder.insert(collapsed, current());
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// --- Word 2003 XML ----------------------------------------------------------------

bool looksLikeWordML(const QByteArray& head)
{
    return head.contains("wordDocument") &&
           head.contains("schemas.microsoft.com/office/word/2003/wordml");
}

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

// --- Word-processor packages ---------------------------------------------------------

const QString kPagesIndex = QStringLiteral("index.xml");
const QString kPagesIndexGz = QStringLiteral("index.xml.gz");
const QString kPagesNewIndex = QStringLiteral("Index/Document.iwa");
const QString kPagesIndexZip = QStringLiteral("Index.zip");
const QStringList kPagesPreviews = {QStringLiteral("preview.jpg"),
                                    QStringLiteral("QuickLook/Thumbnail.jpg")};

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
    archive_read_support_format_raw(a);
    std::optional<QByteArray> result;
    struct archive_entry* entry = nullptr;
    if (archive_read_open_memory(a, data.constData(), size_t(data.size())) == ARCHIVE_OK &&
        archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        QByteArray out;
        char buffer[64 * 1024];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0 &&
               out.size() <= kMaxOfficeMemberSize)
            out.append(buffer, qsizetype(n));
        if (n >= 0 && out.size() <= kMaxOfficeMemberSize) result = out;
    }
    archive_read_free(a);
    return result;
}

// The body text of an older package's XML index: the paragraphs of its body
// text storage, without their formatting.
bool readPagesIndex(const QByteArray& data, DocumentBuilder& builder, QString* error)
{
    QXmlStreamReader xml(data);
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
                builder.insert(QString(QChar::LineSeparator), plain);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (bodyDepth > 0) --bodyDepth;
            if (xml.name() == QLatin1String("p")) inParagraph = false;
        } else if (token == QXmlStreamReader::Characters && inParagraph) {
            builder.insert(xml.text().toString(), plain);
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

// --- Binary Word files -------------------------------------------------------------

const QByteArray kCompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

void initWordLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        wvInit();
    });
}

// A compound file that holds the main stream of a Word document.
bool hasWordStream(const QString& path)
{
    initWordLibraries();
    const QByteArray name = QFile::encodeName(path);
    GsfInput* input = gsf_input_stdio_new(name.constData(), nullptr);
    if (!input) return false;
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    g_object_unref(input);
    if (!ole) return false;
    GsfInput* stream = gsf_infile_child_by_name(ole, "WordDocument");
    const bool found = stream != nullptr;
    if (stream) g_object_unref(stream);
    g_object_unref(ole);
    return found;
}

// What the library's callbacks build: text by paragraph, with the character
// formats it reports; field instructions are left out, their results kept.
struct WordReading {
    DocumentBuilder* builder = nullptr;
    QTextCharFormat format;
    int fieldDepth = 0;
    QList<bool> inInstruction; // per open field
    int footnotes = 0;
    QString pending; // text of the current format, inserted in one piece

    void flush()
    {
        if (!pending.isEmpty()) builder->insert(pending, format);
        pending.clear();
    }
    void character(char16_t c)
    {
        if (builder->full()) return;
        switch (c) {
        case 0x13: // field begin: the instruction follows
            inInstruction.append(true);
            return;
        case 0x14: // field separator: the result follows
            if (!inInstruction.isEmpty()) inInstruction.last() = false;
            return;
        case 0x15:
            if (!inInstruction.isEmpty()) inInstruction.removeLast();
            return;
        default:
            break;
        }
        if (!inInstruction.isEmpty() && inInstruction.last()) return;
        switch (c) {
        case 0x0D: // paragraph ends come as elements
        case 0x07: // cell and row ends
            if (c == 0x07) pending += QLatin1Char('\t');
            return;
        case 0x0B:
            pending += QChar(QChar::LineSeparator);
            return;
        case 0x0C:
        case 0x0E:
            pending += QChar(QChar::LineSeparator);
            return;
        case 0x1E:
            pending += QChar(0x2011);
            return;
        case 0x1F:
            pending += QChar(0x00AD);
            return;
        case 0xA0:
            pending += QChar(0x00A0);
            return;
        default:
            break;
        }
        if (c == 0x09 || c >= 0x20) pending += QChar(c);
    }
};

int wordCharacter(wvParseStruct* ps, U16 c, U8 chartype, U16 lid)
{
    auto* r = static_cast<WordReading*>(ps->userData);
    // An eight-bit character in the code page of its language.
    r->character(chartype ? char16_t(wvHandleCodePage(c, lid)) : char16_t(c));
    return 0;
}

int wordSpecialCharacter(wvParseStruct* ps, U16 c, CHP*)
{
    auto* r = static_cast<WordReading*>(ps->userData);
    if (c == 0x02) { // an automatically numbered footnote reference
        r->flush();
        QTextCharFormat f = r->format;
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        r->builder->insert(QString::number(++r->footnotes), f);
    } else if (c >= 0x13 && c <= 0x15) {
        r->character(char16_t(c));
    }
    return 0;
}

int wordElement(wvParseStruct* ps, wvTag tag, void* props, int)
{
    auto* r = static_cast<WordReading*>(ps->userData);
    switch (tag) {
    case PARABEGIN:
        r->flush();
        r->builder->startParagraph(QTextBlockFormat());
        break;
    case PARAEND:
        r->flush();
        break;
    case CHARPROPBEGIN: {
        r->flush();
        const CHP* chp = static_cast<const CHP*>(props);
        QTextCharFormat f;
        if (chp) {
            f.setFontWeight(chp->fBold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(chp->fItalic);
            f.setFontUnderline(chp->kul != 0);
            f.setFontStrikeOut(chp->fStrike || chp->fDStrike);
            if (chp->iss == 1)
                f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            else if (chp->iss == 2)
                f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            if (chp->hps >= 2 && chp->hps < 2000) f.setFontPointSize(chp->hps / 2.0);
        }
        r->format = f;
        break;
    }
    case CHARPROPEND:
        r->flush();
        break;
    default:
        break;
    }
    return 0;
}

int wordDocument(wvParseStruct*, wvTag)
{
    return 0;
}

bool readWordBinary(const QString& path, DocumentBuilder& builder, QString* error)
{
    initWordLibraries();
    // The library keeps state of its own while it reads.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    wvParseStruct ps;
    std::memset(&ps, 0, sizeof ps);
    QByteArray name = QFile::encodeName(path);
    const int ret = wvInitParser(&ps, name.data());
    if (ret != 0) {
        *error = (ret & 0x8000) ? QStringLiteral("it is protected by a password")
                 : ret == 4     ? QStringLiteral("it is no Word document")
                                : QStringLiteral("its Word streams cannot be read (%1)").arg(ret);
        wvOLEFree(&ps);
        return false;
    }
    WordReading reading;
    reading.builder = &builder;
    ps.userData = &reading;
    wvSetElementHandler(&ps, wordElement);
    wvSetDocumentHandler(&ps, wordDocument);
    wvSetCharHandler(&ps, wordCharacter);
    wvSetSpecialCharHandler(&ps, wordSpecialCharacter);
    wvDecodeSimple(&ps, Dmain);
    reading.flush();
    wvOLEFree(&ps);
    return true;
}

} // namespace

OfficeFormat officeFormatOfFile(const QString& path)
{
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
    const QByteArray head = file.read(4096);
    file.close();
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
    QString officeDocument;
    readRelationships(members.value(kOoxmlRels), &officeDocument);
    if (officeDocument.startsWith(QLatin1String("word/")) &&
        officeDocument.endsWith(QLatin1String(".xml")))
        return OfficeFormat::OfficeOpenXML;
    return OfficeFormat::None;
}

std::unique_ptr<QTextDocument> readOfficeDocument(const QString& path,
                                                  QVariantMap* documentAttributes)
{
    const OfficeFormat format = officeFormatOfFile(path);
    auto fail = [&](const QString& why) -> std::unique_ptr<QTextDocument> {
        platform::log(QStringLiteral("The document %1 cannot be read: %2.").arg(path, why));
        return nullptr;
    };
    if (format == OfficeFormat::None)
        return fail(QStringLiteral("it is no word-processor document of a format read here"));

    QVariantMap attrs;
    DocumentBuilder builder;
    QHash<QString, QByteArray> members;
    QString error;
    if (format == OfficeFormat::OfficeOpenXML) {
        QHash<QString, QByteArray> first;
        if (!readMembers(path, {kOoxmlRels}, &first, &error)) return fail(error);
        QString main = kOoxmlDefaultDocument;
        readRelationships(first.value(kOoxmlRels), &main);
        const int slash = int(main.lastIndexOf(QLatin1Char('/')));
        const QString rels = main.left(slash + 1) + QStringLiteral("_rels/") + main.mid(slash + 1) +
                             QStringLiteral(".rels");
        const QString numberingPart = main.left(slash + 1) + QStringLiteral("numbering.xml");
        if (!readMembers(path, {main, rels, numberingPart, kOoxmlCore, kOoxmlApp}, &members,
                         &error))
            return fail(error);
        if (!members.contains(main)) return fail(QStringLiteral("it has no text part"));
        const QHash<QString, QString> links = readRelationships(members.value(rels), nullptr);
        OoxmlNumbering numbering(members.value(numberingPart));
        if (!readOoxmlBody(members.value(main), links, numbering, builder, &error))
            return fail(error);
        readOoxmlProperties(members.value(kOoxmlCore), members.value(kOoxmlApp), &attrs);
        attrs.insert(platform::kDocumentTypeDocumentAttribute, kOfficeOpenXMLTextDocumentType);
    } else if (format == OfficeFormat::WordML) {
        const auto data = platform::readRegularFile(path, kMaxOfficeMemberSize, &error);
        if (!data) return fail(error);
        OoxmlNumbering numbering{QByteArray()};
        if (!readOoxmlBody(*data, {}, numbering, builder, &error, true)) return fail(error);
        readWordMLProperties(*data, &attrs);
        attrs.insert(platform::kDocumentTypeDocumentAttribute, kWordMLTextDocumentType);
    } else if (format == OfficeFormat::Word) {
        if (!readWordBinary(path, builder, &error)) return fail(error);
        attrs.insert(platform::kDocumentTypeDocumentAttribute, kDocFormatTextDocumentType);
    } else if (format == OfficeFormat::Pages) {
        if (!readPackageParts(path, &members, &error)) return fail(error);
        QByteArray index = members.value(kPagesIndex);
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
            std::unique_ptr<QTextDocument> document = builder.take();
            QTextCursor cursor(document.get());
            platform::insertTextAttachment(cursor, previewName, preview);
            if (documentAttributes) *documentAttributes = attrs;
            return document;
        }
    } else {
        if (!readMembers(path, {kOdfContent, kOdfStyles, kOdfMeta}, &members, &error))
            return fail(error);
        if (!members.contains(kOdfContent)) return fail(QStringLiteral("it has no content part"));
        QHash<QString, TextStyle> styles;
        readOdfStyles(members.value(kOdfStyles), &styles);
        readOdfStyles(members.value(kOdfContent), &styles); // automatic styles win
        QHash<QString, QHash<int, ListLevel>> listStyles;
        readOdfListStyles(members.value(kOdfStyles), &listStyles);
        readOdfListStyles(members.value(kOdfContent), &listStyles);
        if (!readOdfBody(members.value(kOdfContent), styles, listStyles, builder, &error))
            return fail(error);
        readOdfMeta(members.value(kOdfMeta), &attrs);
        attrs.insert(platform::kDocumentTypeDocumentAttribute, kOpenDocumentTextDocumentType);
    }
    if (builder.full()) return fail(builder.why());
    if (documentAttributes) *documentAttributes = attrs;
    return builder.take();
}

} // namespace imexport
