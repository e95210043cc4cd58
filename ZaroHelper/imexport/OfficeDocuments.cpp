#include "ZaroHelper/imexport/OfficeDocuments.h"

#include "platform/AttributedString.h"
#include "platform/Log.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <archive.h>
#include <archive_entry.h>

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

bool readOoxmlBody(const QByteArray& data, const QHash<QString, QString>& links,
                   OoxmlNumbering& numbering, DocumentBuilder& builder, QString* error)
{
    QXmlStreamReader xml(data);
    QTextBlockFormat blockFormat;
    QTextCharFormat paragraphChar; // a heading's look
    QTextCharFormat runFormat;
    QString href;
    int skipDepth = 0; // inside deleted text
    bool inRunProperties = false, inParagraphProperties = false;
    QString numId;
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
                listLevel = 0;
                builder.startParagraph(blockFormat);
            } else if (name == QLatin1String("pPr")) {
                inParagraphProperties = true;
            } else if (name == QLatin1String("rPr")) {
                inRunProperties = !inParagraphProperties;
            } else if (inParagraphProperties && !inRunProperties && name == QLatin1String("jc")) {
                blockFormat.setAlignment(alignmentOf(attribute(xml, QLatin1StringView("val"))));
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
                const QString marker =
                    numId.isEmpty() ? QString() : numbering.nextMarker(numId, listLevel);
                if (!marker.isEmpty()) builder.insert(marker + QLatin1Char('\t'), paragraphChar);
            } else if (name == QLatin1String("rPr"))
                inRunProperties = false;
            else if (name == QLatin1String("hyperlink"))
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
        } else if (!current.isEmpty() && name == QLatin1String("text-properties")) {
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
            const double size = pointSize(attribute(xml, QLatin1StringView("font-size")));
            if (size > 0) s.size = size;
            const QString position = attribute(xml, QLatin1StringView("text-position"));
            if (position.startsWith(QLatin1String("super")))
                s.vertical = QTextCharFormat::AlignSuperScript;
            else if (position.startsWith(QLatin1String("sub")))
                s.vertical = QTextCharFormat::AlignSubScript;
            else if (!position.isEmpty())
                s.vertical = QTextCharFormat::AlignNormal;
        } else if (!current.isEmpty() && name == QLatin1String("paragraph-properties")) {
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
            if (depth == 1 && xml.name() == QLatin1String("note-citation"))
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
        int items = 0;
        bool markerDue = false; // an item began and its first paragraph has not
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
            if (name == QLatin1String("text") && xml.prefix() == QLatin1String("office")) {
                inText = true;
                continue;
            }
            if (!inText) continue;
            if (name == QLatin1String("note")) {
                const QTextCharFormat f = superscript(current());
                builder.insert(readOdfNoteCitation(xml), f);
                lastSpace = false;
            } else if (name == QLatin1String("list")) {
                const QString style = attribute(xml, QLatin1StringView("style-name"));
                lists.append({style.isEmpty() && !lists.isEmpty() ? lists.last().style : style});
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
                    const int level = attribute(xml, QLatin1StringView("outline-level")).toInt(&ok);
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
                                   ListLevel{NumberFormat::Bullet, {}, {}, {}, 1});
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
            } else if (name == QLatin1String("tab")) {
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
            if (name == QLatin1String("text") && xml.prefix() == QLatin1String("office"))
                inText = false;
            if (name == QLatin1String("list") && !lists.isEmpty()) lists.removeLast();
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

} // namespace

OfficeFormat officeFormatOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArray("PK\x03\x04", 4))
        return OfficeFormat::None;
    file.close();
    QHash<QString, QByteArray> members;
    QString error;
    if (!readMembers(path, {kOdfMimetype, kOoxmlRels, kOoxmlDefaultDocument}, &members, &error))
        return OfficeFormat::None;
    if (members.contains(kOdfMimetype) && isOdfTextMimetype(members.value(kOdfMimetype)))
        return OfficeFormat::OpenDocument;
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
        return fail(QStringLiteral("it is no word-processor document of an open format"));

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
