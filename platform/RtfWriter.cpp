/*
 * Turns a QTextDocument and its attribute map into RTF bytes, either as plain RTF with pictures as
 * hex or as RTF that names attachments handed back as separate files. One Writer serves one run:
 * the body is written first by walking frames, tables, blocks and fragments, and on the way fonts,
 * colours and lists get their numbers. Only then is the header built, because its font, colour and
 * list tables hold what the body used. Character properties are written as complete strings and
 * compared with the last one, so whatever closes a group or a table clears that memory.
 */
#include "platform/RtfWriter.h"

#include "platform/AttributedString.h"
#include "platform/RtfCodePages.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFragment>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

namespace platform {

namespace {

// One layout unit is 0.75 point, the ratio that pointSizeOf applies to pixel sizes, and a point is
// 20 twips, which makes 15.
constexpr double kTwipsPerUnit = 15.0;

// Rounds half away from zero: 1.5 units are 22.5 twips and give 23, -1.5 units give -23. The
// product is bounded before the cast, so a huge length cannot overflow int.
int twips(double units)
{
    return int(qBound(-2.0e9, units * kTwipsPerUnit, 2.0e9) + (units >= 0 ? 0.5 : -0.5));
}

// Writes no delimiter after the number. The caller must follow it with another control word, a
// brace, a line break or a space, or digits of the text would join it.
void appendInt(QByteArray& out, qint64 v)
{
    out += QByteArray::number(v);
}

// Text as 7-bit RTF.
void appendText(QByteArray& out, const QString& text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case '\\':
            out += "\\\\";
            continue;
        case '{':
            out += "\\{";
            continue;
        case '}':
            out += "\\}";
            continue;
        case '\t':
            // The space after a control word ends it and is swallowed by the reader; it is not
            // part of the text.
            out += "\\tab ";
            continue;
        case 0x2028:
            out += "\\line ";
            continue;
        case 0x00A0:
            out += "\\~";
            continue;
        case 0x00AD:
            out += "\\-";
            continue;
        case 0x2011:
            out += "\\_";
            continue;
        default:
            break;
        }
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
            continue;
        }
        out += "\\u";
        appendInt(out, u > 32767 ? int(u) - 65536 : int(u));
        const int fallback = windowsLatin1Byte(u);
        if (fallback >= 0x80) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[fallback >> 4];
            out += hex[fallback & 15];
        } else {
            // A "?" after \u is dropped by some readers with the space after it.
            out += "\\'3f";
        }
    }
}

// Takes the first name of the family list, then the single family property, then the fallback. An
// empty name counts as not set.
QString familyOf(const QTextCharFormat& f, const QString& fallback)
{
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    }
    if (f.hasProperty(QTextFormat::FontFamily) &&
        !f.stringProperty(QTextFormat::FontFamily).isEmpty())
        return f.stringProperty(QTextFormat::FontFamily);
    return fallback;
}

// A point size wins over a pixel size, which is converted: 16 pixels become 12 points. Sizes of
// zero or less count as not set.
double pointSizeOf(const QTextCharFormat& f, double fallback)
{
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        return f.fontPointSize();
    if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
        return f.intProperty(QTextFormat::FontPixelSize) * 0.75;
    return fallback;
}

// An invalid colour means "none" to the callers. A brush without style or with a fully transparent
// colour gives that, and then no colour word is written.
QColor colorOf(const QBrush& brush)
{
    if (brush.style() == Qt::NoBrush) return QColor();
    QColor c = brush.color();
    return c.isValid() && c.alpha() > 0 ? c : QColor();
}

// \levelnfc of a list style.
int levelNfcOf(int style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
        return 0;
    case QTextListFormat::ListUpperRoman:
        return 1;
    case QTextListFormat::ListLowerRoman:
        return 2;
    case QTextListFormat::ListUpperAlpha:
        return 3;
    case QTextListFormat::ListLowerAlpha:
        return 4;
    // All three bullets share one number format; their shape survives only in the level text that
    // bulletOf supplies.
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        return 23;
    default:
        // listTables gives a level with 255 an empty text, so a style not named above shows no
        // number there.
        return 255;
    }
}

// Used for the list table. The same three characters are chosen again in writeBlock for \listtext,
// and the two must agree for a list to look alike in all readers.
QString bulletOf(int style)
{
    switch (style) {
    case QTextListFormat::ListCircle:
        return QString(QChar(0x25E6));
    case QTextListFormat::ListSquare:
        return QString(QChar(0x25AA));
    default:
        return QString(QChar(0x2022));
    }
}

// The width tables share out, twips: the page's text width, else 6.5 inches.
int textWidth(const QVariantMap& attributes)
{
    // Page sizes and margins are in points. A paper 612 wide with the default margins leaves 612 -
    // 180 = 432 points, which is 8640 twips.
    const QSizeF paper = attributes.value(kPaperSizeDocumentAttribute).toSizeF();
    if (paper.width() <= 0) return 9360;
    const double margins = attributes.value(kLeftMarginDocumentAttribute, 90.0).toDouble() +
                           attributes.value(kRightMarginDocumentAttribute, 90.0).toDouble();
    const double points = paper.width() - margins;
    // Margins that leave half an inch or less would give useless columns, so the default width is
    // taken then too.
    return points > 36 ? qRound(points * 20) : 9360;
}

// Each column's width in twips, within the width the table has.
QList<int> columnWidths(const QTextTable* table, int available)
{
    // The table's own width, fixed or a percentage of the available one, replaces the available
    // width as the total to share out. Percentages are held between 1 and 100.
    const QTextTableFormat format = table->format();
    int total = available;
    if (format.width().type() == QTextLength::FixedLength && format.width().rawValue() > 0)
        total = twips(format.width().rawValue());
    else if (format.width().type() == QTextLength::PercentageLength)
        total = qRound(available * qBound(1.0, format.width().rawValue(), 100.0) / 100.0);
    const int columns = table->columns();
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    QList<int> widths(columns, 0);
    int taken = 0;
    int open = 0;
    for (int c = 0; c < columns; ++c) {
        const QTextLength length = c < constraints.size() ? constraints[c] : QTextLength();
        if (length.type() == QTextLength::FixedLength)
            widths[c] = twips(length.rawValue());
        else if (length.type() == QTextLength::PercentageLength)
            widths[c] = qRound(total * length.rawValue() / 100.0);
        else
            ++open;
        // Columns still open count as 0 here, so taken is the sum of the widths that were set.
        taken += widths[c];
    }
    // Columns without a width share what is left.
    const int share = open > 0 ? qMax(360, (total - taken) / open) : 0;
    for (int c = 0; c < columns; ++c)
        if (widths[c] <= 0) widths[c] = share > 0 ? share : 360;
    return widths;
}

// The words only name the line's kind; width and colour follow them in rowDefinition, which skips
// BorderStyle_None before it gets here.
const char* borderStyleWord(QTextFrameFormat::BorderStyle style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_Double:
        return "\\brdrdb";
    case QTextFrameFormat::BorderStyle_Dotted:
        return "\\brdrdot";
    case QTextFrameFormat::BorderStyle_Dashed:
        return "\\brdrdash";
    case QTextFrameFormat::BorderStyle_DotDash:
        return "\\brdrdashd";
    case QTextFrameFormat::BorderStyle_DotDotDash:
        return "\\brdrdashdd";
    case QTextFrameFormat::BorderStyle_Groove:
        return "\\brdrengrave";
    case QTextFrameFormat::BorderStyle_Ridge:
        return "\\brdremboss";
    case QTextFrameFormat::BorderStyle_Inset:
        return "\\brdrinset";
    case QTextFrameFormat::BorderStyle_Outset:
        return "\\brdroutset";
    default:
        return "\\brdrs";
    }
}

// One list of the document as the list table describes it.
struct ListEntry {
    // Not initialised here: listNumber fills all nine levels when it makes an entry, and
    // listTables reads all nine.
    int style[9];
    QString prefix[9];
    QString suffix[9];
    bool used[9] = {}; // a paragraph of the level was written
};

// Keeps references to the document and the attributes, so both must outlive it. The tables and the
// paragraph state grow during write(), which is meant to run once per object.
class Writer {
public:
    Writer(const QTextDocument& document, const QVariantMap& attributes,
           QList<RtfWriter::File>* files)
        : m_document(document), m_attributes(attributes), m_files(files)
    {
        // The default font stands in wherever a run names no family or size. A font with neither a
        // point nor a pixel size leaves the 12 points set at the member.
        const QFont font = document.defaultFont();
        m_defaultFamily = font.family().isEmpty() ? QStringLiteral("Helvetica") : font.family();
        if (font.pointSizeF() > 0)
            m_defaultSize = font.pointSizeF();
        else if (font.pixelSize() > 0)
            m_defaultSize = font.pixelSize() * 0.75;
    }

    QByteArray write();

private:
    // Numbers families in order of first use. The number is the position in m_fonts, which
    // header() writes out as \fN in the same order, so entries must never be moved or removed.
    int fontIndex(const QString& family)
    {
        auto it = m_fontIndex.find(family);
        if (it != m_fontIndex.end()) return *it;
        const int i = int(m_fonts.size());
        m_fonts.append(family);
        m_fontIndex.insert(family, i);
        return i;
    }
    int colorIndex(const QColor& c)
    {
        // Alpha is masked off, so colours that differ only in transparency share one entry.
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        auto it = m_colorIndex.find(rgb);
        if (it != m_colorIndex.end()) return *it;
        m_colors.append(rgb);
        // Taken after the append, so the first colour gets 1. Entry 0 is the empty one that
        // header() puts at the start of the table.
        const int i = int(m_colors.size()); // index 0 is the automatic colour
        m_colorIndex.insert(rgb, i);
        return i;
    }

    QByteArray charProperties(const QTextCharFormat& f);
    QByteArray blockProperties(const QTextBlock& block);
    void writeFlow(QTextFrame::iterator it, int width, QByteArray& out);
    void writeTable(QTextTable* table, int width, QByteArray& out);
    QByteArray rowDefinition(const QTextTable* table, int row, const QList<int>& widths);
    void writeBlock(const QTextBlock& block, QByteArray& out);
    void writeAttachment(const QTextCharFormat& f, QByteArray& out);
    QByteArray header();
    QByteArray listTables() const;
    int listNumber(const QString& key, int level, int style, const QString& prefix,
                   const QString& suffix);
    int textListNumber(const QTextList* list, int level, const QString& suffix);

    const QTextDocument& m_document;
    const QVariantMap& m_attributes;
    QList<RtfWriter::File>* m_files; // null: plain RTF
    QString m_defaultFamily;
    double m_defaultSize = 12.0;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    // The character properties in force at the end of the output, as charProperties gave them.
    // Empty means unknown and makes the next run write its properties in full.
    QByteArray m_lastProperties;
    // The target of the field group now open, empty when none is. writeBlock closes it before it
    // returns, so a field never reaches across paragraphs.
    QString m_openLink;
    QHash<QString, QString> m_fileNames; // attachment name -> file name in the RTFD
    QSet<QString> m_takenFileNames;
    // By wanted name, the next number to try when that name is taken.
    QHash<QString, int> m_nextFileNumber;
    QList<ListEntry> m_lists; // \ls N is m_lists[N - 1]
    // Key to \ls number. Keys start with "q" for QTextLists and with "r" for lists known only by
    // block properties, so equal numbers of the two kinds cannot clash.
    QHash<QString, int> m_listNumbers;
    struct OpenList {
        int indent;
        int number;
    };
    QList<OpenList> m_openLists; // the lists of the last list paragraph, outermost first
    // 0 outside tables, 1 in a table, 2 in a table within a cell. writeTable raises it around each
    // cell's content and blockProperties turns it into \intbl and \itap.
    int m_tableDepth = 0;        // of the paragraphs being written
};

// Finds or makes the list of the key and records how this level is numbered; the last paragraph
// written at a level decides. The level must lie in 0 to 8, which the callers ensure with qBound.
int Writer::listNumber(const QString& key, int level, int style, const QString& prefix,
                       const QString& suffix)
{
    // An unknown key gives 0, which is free to mean "none" because list numbers start at 1.
    int number = m_listNumbers.value(key);
    if (number == 0) {
        ListEntry entry;
        // Levels that no paragraph uses take the style of the first one, so the table never holds
        // undefined levels.
        for (int i = 0; i < 9; ++i) {
            entry.style[i] = style;
            entry.prefix[i] = prefix;
            entry.suffix[i] = suffix;
        }
        m_lists.append(entry);
        number = int(m_lists.size());
        m_listNumbers.insert(key, number);
    }
    ListEntry& entry = m_lists[number - 1];
    entry.style[level] = style;
    entry.prefix[level] = prefix;
    entry.suffix[level] = suffix;
    entry.used[level] = true;
    return number;
}

// Gives the \ls number of a QTextList and keeps the stack of enclosing lists up to date. It must
// be called for list paragraphs in document order, since nesting is worked out from the lists that
// came before.
int Writer::textListNumber(const QTextList* list, int level, const QString& suffix)
{
    const QTextListFormat lf = list->format();
    const QString key = QStringLiteral("q%1").arg(list->objectIndex());
    const int indent = lf.indent();
    // After this only lists with a smaller indent are left, so the last one encloses the new list.
    // Coming back from indent 2 to a list of indent 1 removes both entries, and the outer list is
    // pushed again below.
    while (!m_openLists.isEmpty() && m_openLists.last().indent >= indent)
        m_openLists.removeLast();
    // A list inside another is one of its levels, not a list of its own,
    // unless that level already numbers another way.
    if (!m_listNumbers.contains(key) && !m_openLists.isEmpty()) {
        const int outer = m_openLists.last().number;
        // This reference may only be used before the call of listNumber, which can append to
        // m_lists and move its entries.
        const ListEntry& entry = m_lists[outer - 1];
        if (!entry.used[level] ||
            (entry.style[level] == lf.style() && entry.prefix[level] == lf.numberPrefix() &&
             entry.suffix[level] == suffix))
            m_listNumbers.insert(key, outer);
    }
    const int number = listNumber(key, level, lf.style(), lf.numberPrefix(), suffix);
    m_openLists.append({indent, number});
    return number;
}

// Meant to be called once the body is written, as the entries come into being with the paragraphs
// that use them.
QByteArray Writer::listTables() const
{
    if (m_lists.isEmpty()) return QByteArray();
    QByteArray out = "{\\*\\listtable";
    for (int n = 1; n <= m_lists.size(); ++n) {
        const ListEntry& entry = m_lists[n - 1];
        out += "\n{\\list\\listtemplateid";
        // The same n serves as template id, list id and, in the override table, \ls number, so the
        // \ls words of the paragraphs lead straight to this entry.
        appendInt(out, n);
        for (int level = 0; level < 9; ++level) {
            const int nfc = levelNfcOf(entry.style[level]);
            out += "{\\listlevel\\levelnfc";
            appendInt(out, nfc);
            out += "\\levelnfcn";
            appendInt(out, nfc);
            out += "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0"
                   "{\\leveltext";
            // The level's text: its length, then the text; \'0L stands for the number.
            QByteArray numbers;
            if (nfc == 23) {
                const QString bullet = bulletOf(entry.style[level]);
                out += "\\'";
                // The length is a single byte in hex and counts UTF-16 units. A bullet of one
                // character gives \'01 before it.
                out += QByteArray::number(bullet.size(), 16).rightJustified(2, '0');
                appendText(out, bullet);
            } else if (nfc == 255) {
                out += "\\'00";
            } else {
                const QString& prefix = entry.prefix[level];
                const QString& suffix = entry.suffix[level];
                out += "\\'";
                // The number placeholder counts as one character. For "1." the prefix is empty and
                // the suffix is ".", so the length is 0 + 1 + 1 = 2 and level 0 gives \'02\'00. as
                // text.
                out += QByteArray::number(prefix.size() + 1 + suffix.size(), 16)
                           .rightJustified(2, '0');
                appendText(out, prefix);
                out += "\\'0";
                // The level is at most 8, so a single digit after \'0 always completes the two hex
                // digits.
                appendInt(out, level);
                appendText(out, suffix);
                // \levelnumbers holds the position of the placeholder, counted from 1: after a
                // prefix "(" it is 2, written \'02.
                numbers = "\\'" + QByteArray::number(prefix.size() + 1, 16).rightJustified(2, '0');
            }
            out += ";}{\\levelnumbers" + numbers + ";}\\fi-360\\li";
            // Each level stands half an inch further in: level 0 at 720 twips, level 2 at 2160,
            // with the marker hanging 360 to the left of it.
            appendInt(out, 720 * (level + 1));
            out += "\\lin";
            appendInt(out, 720 * (level + 1));
            out += '}';
        }
        out += "{\\listname ;}\\listid";
        appendInt(out, n);
        out += '}';
    }
    // Paragraphs refer to lists through this table: \ls N picks the override N, which names list N
    // and changes nothing in it.
    out += "}\n{\\*\\listoverridetable";
    for (int n = 1; n <= m_lists.size(); ++n) {
        out += "{\\listoverride\\listid";
        appendInt(out, n);
        out += "\\listoverridecount0\\ls";
        appendInt(out, n);
        out += '}';
    }
    out += "}\n";
    return out;
}

// Starts with \plain, so the string describes the whole state and depends on no earlier run; equal
// strings mean equal looks. It also enters fonts and colours into the tables, so it must not be
// called after the header has been built.
QByteArray Writer::charProperties(const QTextCharFormat& f)
{
    QByteArray p = "\\plain\\f";
    appendInt(p, fontIndex(familyOf(f, m_defaultFamily)));
    p += "\\fs";
    // Sizes are in half points: 12 points give \fs24. The bounds keep a tiny size from rounding to
    // 0 and a huge one within range.
    appendInt(p, qBound(1, qRound(pointSizeOf(f, m_defaultSize) * 2), 3276));
    // RTF knows only bold or not, so weights from DemiBold up count as bold and lighter ones are
    // lost.
    if (f.fontWeight() >= QFont::DemiBold) p += "\\b";
    if (f.fontItalic()) p += "\\i";
    switch (f.underlineStyle()) {
    case QTextCharFormat::NoUnderline:
        if (f.fontUnderline()) p += "\\ul";
        break;
    case QTextCharFormat::DashUnderline:
        p += "\\uldash";
        break;
    case QTextCharFormat::DotLine:
        p += "\\uld";
        break;
    case QTextCharFormat::DashDotLine:
        p += "\\uldashd";
        break;
    case QTextCharFormat::DashDotDotLine:
        p += "\\uldashdd";
        break;
    case QTextCharFormat::WaveUnderline:
    case QTextCharFormat::SpellCheckUnderline:
        p += "\\ulwave";
        break;
    default:
        p += "\\ul";
        break;
    }
    if (f.fontStrikeOut()) p += "\\strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        const QColor c = colorOf(f.foreground());
        // Without a usable colour no \cf is written, and after \plain the text has the automatic
        // colour.
        if (c.isValid()) {
            p += "\\cf";
            appendInt(p, colorIndex(c));
        }
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush)) {
        const QColor c = colorOf(f.background());
        if (c.isValid()) {
            // \cb for older readers, \chcbpat (character shading) for newer ones.
            const int index = colorIndex(c);
            p += "\\cb";
            appendInt(p, index);
            p += "\\chcbpat";
            appendInt(p, index);
        }
    }
    if (f.hasProperty(QTextFormat::FontCapitalization)) {
        if (f.fontCapitalization() == QFont::AllUppercase)
            p += "\\caps";
        else if (f.fontCapitalization() == QFont::SmallCaps)
            p += "\\scaps";
    }
    return p;
}

// Starts with \pard, which resets the paragraph, so only what differs from the defaults is
// written. The result ends in a control word; the caller adds more words or a space before any
// text.
QByteArray Writer::blockProperties(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    QByteArray p = "\\pard";
    for (const QTextOption::Tab& tab : f.tabPositions()) {
        // The kind of a tab stands before its position: a right tab at 100 units gives
        // \tqr\tx1500. A left tab has no word of its own.
        switch (tab.type) {
        case QTextOption::RightTab:
            p += "\\tqr";
            break;
        case QTextOption::CenterTab:
            p += "\\tqc";
            break;
        case QTextOption::DelimiterTab:
            p += "\\tqdec";
            break;
        default:
            break;
        }
        p += "\\tx";
        appendInt(p, twips(tab.position));
    }
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    const bool rtl = f.layoutDirection() == Qt::RightToLeft;
    if (a & Qt::AlignJustify)
        p += "\\qj";
    else if (a & Qt::AlignHCenter)
        p += "\\qc";
    else if ((a & Qt::AlignRight) || ((a & Qt::AlignTrailing) && !rtl))
        p += "\\qr";
    // RTF has one left indent, so the margin, the block's indent and the indent of its list are
    // added up. With an indent width of 40, a first-level list adds 40 units, or 600 twips.
    double left = f.leftMargin() + f.indent() * m_document.indentWidth();
    if (QTextList* list = block.textList())
        left += list->format().indent() * m_document.indentWidth();
    // Zero is left out, as \pard has set it already. The comma joins the word and its number into
    // one statement under the if.
    if (int v = twips(left)) (p += "\\li", appendInt(p, v));
    if (int v = twips(f.rightMargin())) (p += "\\ri", appendInt(p, v));
    if (int v = twips(f.textIndent())) (p += "\\fi", appendInt(p, v));
    if (int v = twips(f.topMargin())) (p += "\\sb", appendInt(p, v));
    if (int v = twips(f.bottomMargin())) (p += "\\sa", appendInt(p, v));
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        if (f.lineHeight() > 0 && qRound(f.lineHeight()) != 100) {
            p += "\\sl";
            // With \slmult1 the value counts in 240ths of a single line: 150 percent gives 360.
            appendInt(p, qRound(f.lineHeight() * 240.0 / 100.0));
            p += "\\slmult1";
        }
        break;
    case QTextBlockFormat::FixedHeight:
        // The sign carries the meaning: negative is an exact height, positive a least height. 20
        // units give \sl-300 here and \sl300 below.
        p += "\\sl-";
        // At least 1, because \sl0 would mean automatic spacing.
        appendInt(p, qMax(1, twips(f.lineHeight())));
        p += "\\slmult0";
        break;
    case QTextBlockFormat::MinimumHeight:
        p += "\\sl";
        appendInt(p, qMax(1, twips(f.lineHeight())));
        p += "\\slmult0";
        break;
    default:
        break;
    }
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) p += "\\pagebb";
    if (rtl) p += "\\rtlpar";
    if (m_tableDepth >= 1) p += "\\intbl";
    if (m_tableDepth >= 2) {
        // \intbl alone means depth 1, so deeper paragraphs must name their depth.
        p += "\\itap";
        appendInt(p, m_tableDepth);
    }
    return p;
}

// Appends one picture or attachment in the form that m_files selects. Every early return comes
// before the first append to out, so data that is missing or cannot be converted leaves no
// half-written group.
void Writer::writeAttachment(const QTextCharFormat& f, QByteArray& out)
{
    const QTextImageFormat image = f.toImageFormat();
    const QString name = image.name();
    const QByteArray data = attachmentData(m_document, name);
    if (data.isEmpty()) return;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // Read from the image header without decoding the picture; invalid when the data is no image
    // Qt can read, which is normal for other attachments.
    const QSize pixels = reader.size();
    QSizeF shown(image.width(), image.height());
    if (m_files) {
        QString fileName = m_fileNames.value(name);
        // An attachment used several times under the same name is stored once, and each use refers
        // to the same file.
        if (fileName.isEmpty()) {
            QString wanted = attachmentFileName(image);
            // The name becomes a file in a folder, so it must not hold a path separator or be one
            // of the two folder names caught below.
            wanted.replace(QLatin1Char('/'), QLatin1Char('_'));
            if (wanted.isEmpty() || wanted == QLatin1String(".") || wanted == QLatin1String(".."))
                wanted = QStringLiteral("Attachment");
            fileName = wanted;
            if (m_takenFileNames.isEmpty()) {
                // TXT.rtf is the file of the text itself in an RTFD, so no attachment may take its
                // name.
                m_takenFileNames.insert(QStringLiteral("TXT.rtf"));
                for (const RtfWriter::File& file : std::as_const(*m_files))
                    m_takenFileNames.insert(file.name);
            }
            // Numbers tried before for this name are taken still: go on from there.
            int& n = m_nextFileNumber[wanted];
            if (n < 2) n = 2;
            const QFileInfo info(wanted);
            const QString suffix = info.suffix();
            // A second "a.png" becomes "a 2.png" and the next "a 3.png". The number goes before
            // the last suffix only, so "a.tar.gz" gives "a.tar 2.gz".
            while (m_takenFileNames.contains(fileName))
                fileName = info.completeBaseName() + QLatin1Char(' ') + QString::number(n++) +
                           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
            m_takenFileNames.insert(fileName);
            m_files->append(RtfWriter::File{fileName, data});
            m_fileNames.insert(name, fileName);
        }
        // If either side is missing, both are replaced by the pixel size, as a lone side would
        // distort the picture. Without a readable size, width and height are left out altogether.
        if (shown.width() <= 0 || shown.height() <= 0)
            shown = pixels.isValid() ? QSizeF(pixels) : QSizeF();
        out += "{{\\NeXTGraphic ";
        appendText(out, fileName);
        if (shown.width() > 0 && shown.height() > 0) {
            out += " \\width";
            appendInt(out, twips(shown.width()));
            out += " \\height";
            appendInt(out, twips(shown.height()));
        }
        out += "\n}\\'ac}";
        return;
    }
    // Plain RTF holds only pictures, as PNG or JPEG.
    QByteArray bytes = data;
    const char* kind = nullptr;
    // Goes by the leading bytes and not by the name. PNG and JPEG pass through unchanged, so a
    // JPEG is not compressed again.
    if (bytes.startsWith("\x89PNG"))
        kind = "\\pngblip";
    else if (bytes.startsWith("\xFF\xD8"))
        kind = "\\jpegblip";
    // Anything else that Qt can decode is turned into PNG; what it cannot decode is left out of
    // the text.
    if (!kind || !pixels.isValid()) {
        const QImage picture = QImage::fromData(data);
        if (picture.isNull()) return;
        bytes.clear();
        QBuffer png(&bytes);
        png.open(QIODevice::WriteOnly);
        if (!picture.save(&png, "PNG")) return;
        kind = "\\pngblip";
    }
    const QSize px = pixels.isValid() ? pixels : QImage::fromData(bytes).size();
    if (shown.width() <= 0 || shown.height() <= 0) shown = QSizeF(px);
    out += "{\\pict";
    out += kind;
    // \picw and \pich give the size in pixels, the goal words the size shown in twips: a picture
    // shown 96 units wide gets \picwgoal1440.
    out += "\\picw";
    appendInt(out, px.width());
    out += "\\pich";
    appendInt(out, px.height());
    out += "\\picwgoal";
    appendInt(out, twips(shown.width()));
    out += "\\pichgoal";
    appendInt(out, twips(shown.height()));
    out += '\n';
    const QByteArray hex = bytes.toHex();
    // Line breaks within the hex data are ignored by readers; 128 digits hold 64 bytes.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out += hex.mid(i, 128);
        out += '\n';
    }
    out += '}';
}

// Writes a paragraph without its end: \par, \cell or the closing brace is the caller's business.
// Paragraph words come first, then the list marker, then the runs, and any field still open is
// closed last.
void Writer::writeBlock(const QTextBlock& block, QByteArray& out)
{
    out += blockProperties(block);
    // A list paragraph names its list (\ls, \ilvl) for readers that number
    // items themselves, and holds its marker in \listtext for the others.
    const QTextBlockFormat blockFormat = block.blockFormat();
    bool markerInText = false;
    if (QTextList* list = block.textList()) {
        const QTextListFormat lf = list->format();
        // Qt counts list indents from 1 and \ilvl from 0. Indents beyond the nine levels of RTF
        // all end up at level 8.
        const int level = qBound(0, lf.indent() - 1, 8);
        // Without a suffix of its own a list numbers "1.", "2.".
        const QString suffix =
            lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
        const int number = textListNumber(list, level, suffix);
        out += "\\ls";
        appendInt(out, number);
        out += "\\ilvl";
        appendInt(out, level);
    } else if (blockFormat.hasProperty(kListStyleProperty)) {
        const int level = qBound(0, blockFormat.intProperty(kListLevelProperty), 8);
        const int number = listNumber(
            QStringLiteral("r%1").arg(blockFormat.intProperty(kListNumberProperty)), level,
            blockFormat.intProperty(kListStyleProperty), QString(), QStringLiteral("."));
        out += "\\ls";
        appendInt(out, number);
        out += "\\ilvl";
        appendInt(out, level);
        markerInText = true;
    }
    // Ends the last control word, so that text starting with a digit does not become part of its
    // number.
    out += ' ';
    if (markerInText) {
        // The marker leads the text, as read.
        QString marker;
        QTextCharFormat markerFormat;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Only the unbroken run of marker fragments at the start counts; the loop further down
            // skips the same ones.
            if (!fragment.charFormat().boolProperty(kListMarkerProperty)) break;
            if (marker.isEmpty()) markerFormat = fragment.charFormat();
            marker += fragment.text();
        }
        if (!marker.isEmpty()) {
            out += "{\\listtext";
            out += charProperties(markerFormat);
            out += ' ';
            appendText(out, marker);
            out += '}';
            // The properties written inside the group end with it, so the next run has to state
            // its own.
            m_lastProperties.clear();
        }
    } else if (QTextList* list = block.textList()) {
        // The platform keeps a list item's marker in the text; so do we.
        QString marker;
        switch (list->format().style()) {
        case QTextListFormat::ListDisc:
            marker = QString(QChar(0x2022));
            break;
        case QTextListFormat::ListCircle:
            marker = QString(QChar(0x25E6));
            break;
        case QTextListFormat::ListSquare:
            marker = QString(QChar(0x25AA));
            break;
        default:
            // Qt works out the number here, so the text for readers without list support shows the
            // item's real position.
            marker = list->itemText(block);
            break;
        }
        const QByteArray props = charProperties(block.charFormat());
        out += "{\\listtext";
        out += props;
        out += ' ';
        appendText(out, marker);
        out += "\\tab}";
        m_lastProperties.clear();
    }
    bool wroteText = false;
    bool inMarker = markerInText;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        const QTextCharFormat f = fragment.charFormat();
        // Once a fragment without the marker property has come, this stays false, and text marked
        // later in the paragraph is written as ordinary text.
        inMarker = inMarker && f.boolProperty(kListMarkerProperty);
        if (inMarker) continue; // written as \listtext
        const QString link = f.isAnchor() ? f.anchorHref() : QString();
        if (link != m_openLink) {
            // Closes \fldrslt and the field. Neighbouring runs with the same target do not get
            // here and share one field, even if their looks differ.
            if (!m_openLink.isEmpty()) out += "}}";
            m_openLink = link;
            // Entering or leaving the field's groups changes which properties are in force, so
            // they are written anew.
            m_lastProperties.clear();
            if (!link.isEmpty()) {
                // Readers differ on backslash escapes in field arguments, so
                // the target holds none: quotes and backslashes are
                // percent-encoded, as a URL may hold them.
                QString target = link;
                target.replace(QLatin1Char('"'), QLatin1String("%22"));
                target.replace(QLatin1Char('\\'), QLatin1String("%5C"));
                out += "{\\field{\\*\\fldinst{HYPERLINK \"";
                appendText(out, target);
                out += "\"}}{\\fldrslt ";
            }
        }
        // Super- and subscript runs stand in a group of their own: other
        // readers take a script switched by \plain as a new paragraph.
        const QTextCharFormat::VerticalAlignment script = f.verticalAlignment();
        const bool scripted = script == QTextCharFormat::AlignSuperScript ||
                              script == QTextCharFormat::AlignSubScript;
        QTextCharFormat base = f;
        if (scripted) base.setVerticalAlignment(QTextCharFormat::AlignNormal);
        const QByteArray props = charProperties(base);
        // Writes properties only when they change, which keeps plain text in one run free of
        // repeated words.
        if (props != m_lastProperties) {
            out += props;
            out += ' ';
            m_lastProperties = props;
        }
        // The properties were written before this group opens, so they still hold after it closes
        // and m_lastProperties stays true.
        if (scripted) out += script == QTextCharFormat::AlignSuperScript ? "{\\super " : "{\\sub ";
        const QString text = fragment.text();
        if (f.isImageFormat()) {
            // Equal neighbouring images can lie in one fragment, so each attachment character
            // writes the picture once and other characters go out as text.
            for (const QChar ch : text) {
                if (ch.unicode() == kAttachmentCharacter)
                    writeAttachment(f, out);
                else
                    appendText(out, QString(ch));
            }
        } else {
            appendText(out, text);
        }
        if (scripted) out += '}';
        wroteText = true;
    }
    // The field must end within its paragraph, or the \par or \cell that the caller writes would
    // fall inside its group.
    if (!m_openLink.isEmpty()) {
        out += "}}";
        m_openLink.clear();
        m_lastProperties.clear();
    }
    if (!wroteText) {
        // An empty paragraph keeps the size of its line.
        const QByteArray props = charProperties(block.charFormat());
        if (props != m_lastProperties) {
            out += props;
            out += ' ';
            m_lastProperties = props;
        }
    }
}

// Writes the content of a frame or cell. Width, in twips, is only handed on for the tables found
// in it.
void Writer::writeFlow(QTextFrame::iterator it, int width, QByteArray& out)
{
    while (!it.atEnd()) {
        QTextFrame* frame = it.currentFrame();
        const QTextBlock block = it.currentBlock();
        // Stepped on before writing, so that the test for \par below can tell whether anything
        // follows.
        ++it;
        if (QTextTable* table = qobject_cast<QTextTable*>(frame)) {
            // The paragraph Qt keeps after a table follows the last row directly.
            writeTable(table, width, out);
            continue;
        }
        if (frame) {
            // Frames that are not tables have no form of their own here; their paragraphs join the
            // surrounding text.
            writeFlow(frame->begin(), width, out);
        } else {
            writeBlock(block, out);
        }
        // \par separates paragraphs and does not end the last one: A and B give A\par B. A \par
        // after the last would add an empty paragraph to a cell or to the document.
        if (!it.atEnd()) out += "\\par\n";
    }
}

void Writer::writeTable(QTextTable* table, int width, QByteArray& out)
{
    // m_tableDepth itself is raised only around the cells. rowDefinition has to see the outer
    // value, from which it tells whether the table is the outermost.
    const int depth = m_tableDepth + 1;
    const QList<int> widths = columnWidths(table, width);
    for (int r = 0; r < table->rows(); ++r) {
        const QByteArray definition = rowDefinition(table, r, widths);
        // Outer rows are defined before their cells, nested rows after.
        if (depth == 1) out += definition + '\n';
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Must skip the same columns as rowDefinition does, so that a row has as many \cell as
            // \cellx.
            if (cell.column() != c) continue; // part of the cell before it
            const int saved = m_tableDepth;
            m_tableDepth = depth;
            // A cell that spans rows is written in its first row; the rows below still need an
            // empty cell in its place, or their later cells would move to the left.
            if (cell.row() == r) {
                int cellWidth = 0;
                for (int k = c; k < c + cell.columnSpan() && k < widths.size(); ++k)
                    cellWidth += widths[k];
                const QTextTableCellFormat f = cell.format().toTableCellFormat();
                // Tables inside the cell share what its padding leaves: 4680 twips with 4 units on
                // each side leave 4680 - 120 = 4560.
                cellWidth -= twips(f.leftPadding() + f.rightPadding());
                writeFlow(cell.begin(), qMax(360, cellWidth), out);
            } else {
                // The row's part of a cell from a row above.
                out += blockProperties(cell.begin().currentBlock());
                out += ' ';
            }
            m_tableDepth = saved;
            out += depth == 1 ? "\\cell\n" : "\\nestcell\n";
        }
        if (depth == 1)
            out += "\\row\n";
        else
            out += "{\\*\\nesttableprops" + definition + "\\nestrow}{\\nonesttables\\par}\n";
    }
    // The next paragraph after the table states its character properties in full.
    m_lastProperties.clear();
}

// Gives the \trowd words of one row without \row, ready to stand before an outer row or inside
// \nesttableprops. It may enter border and shading colours into the colour table.
QByteArray Writer::rowDefinition(const QTextTable* table, int row, const QList<int>& widths)
{
    const QTextTableFormat tf = table->format();
    QByteArray p = "\\trowd";
    const QTextTableCellFormat firstCell = table->cellAt(row, 0).format().toTableCellFormat();
    const double gap = firstCell.hasProperty(QTextFormat::TableCellLeftPadding)
                           ? firstCell.leftPadding()
                           : tf.cellPadding();
    p += "\\trgaph";
    appendInt(p, qMax(0, twips(gap)));
    // Only the outermost table has a left margin to place; a nested one starts at the edge of its
    // cell.
    const int left = m_tableDepth == 0 ? qMax(0, twips(tf.leftMargin())) : 0;
    p += "\\trleft";
    appendInt(p, left);
    const Qt::Alignment alignment = tf.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        p += "\\trqc";
    else if (alignment & Qt::AlignRight)
        p += "\\trqr";
    // Borders and shading of the table stand for those its cells lack.
    const double tableBorder =
        tf.borderStyle() == QTextFrameFormat::BorderStyle_None ? 0.0 : tf.border();
    const QColor tableBorderColor = colorOf(tf.borderBrush());
    const QColor tableBackground =
        tf.hasProperty(QTextFormat::BackgroundBrush) ? colorOf(tf.background()) : QColor();
    // \cellx gives the right edge of a cell, not its width, so x runs on through the row: two
    // columns of 3000 from 0 give 3000 and 6000. A cell over both gets one \cellx6000.
    int x = left;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.column() != c) continue;
        for (int k = c; k < c + cell.columnSpan() && k < widths.size(); ++k)
            x += widths[k];
        // The first cell of a vertical span is marked as its start, and the cells below it as
        // merged with the one above.
        if (cell.row() != row)
            p += "\\clvmrg";
        else if (cell.rowSpan() > 1)
            p += "\\clvmgf";
        const QTextTableCellFormat f = cell.format().toTableCellFormat();
        const QTextCharFormat::VerticalAlignment vertical = f.verticalAlignment();
        p += vertical == QTextCharFormat::AlignMiddle   ? "\\clvertalc"
             : vertical == QTextCharFormat::AlignBottom ? "\\clvertalb"
                                                        : "\\clvertalt";
        static const std::pair<const char*, CellEdge> edges[] = {{"\\clbrdrt", CellEdge::Top},
                                                                 {"\\clbrdrl", CellEdge::Left},
                                                                 {"\\clbrdrb", CellEdge::Bottom},
                                                                 {"\\clbrdrr", CellEdge::Right}};
        for (const auto& [word, edge] : edges) {
            const CellEdgeProperties e = cellEdgeProperties(edge);
            // The width property decides whether the cell has a border of its own at this edge. If
            // it has, a missing style means solid, not the table's style, and a width of 0 removes
            // the table's border there.
            const bool own = f.hasProperty(e.width);
            const double w = own ? f.doubleProperty(e.width) : tableBorder;
            const auto style = own && f.hasProperty(e.style)
                                   ? QTextFrameFormat::BorderStyle(f.intProperty(e.style))
                               : own ? QTextFrameFormat::BorderStyle_Solid
                                     : tf.borderStyle();
            if (w <= 0 || style == QTextFrameFormat::BorderStyle_None) continue;
            QColor color = own && f.hasProperty(e.brush) ? colorOf(f.brushProperty(e.brush))
                                                         : tableBorderColor;
            if (!color.isValid()) color = Qt::black;
            p += word;
            p += borderStyleWord(style);
            p += "\\brdrw";
            // Kept from 1 to 1200 twips, so a hairline does not round to nothing: 1 unit gives 15.
            appendInt(p, qBound(1, twips(w), 1200));
            p += "\\brdrcf";
            appendInt(p, colorIndex(color));
        }
        const QColor background =
            f.hasProperty(QTextFormat::BackgroundBrush) ? colorOf(f.background()) : tableBackground;
        if (background.isValid()) {
            p += "\\clcbpat";
            appendInt(p, colorIndex(background));
        }
        // Word, and others after it, read \clpadl as the top padding and \clpadt as the left.
        const std::pair<const char*, CellEdge> paddings[] = {
            {"\\clpadfl3\\clpadl", CellEdge::Top},
            {"\\clpadft3\\clpadt", CellEdge::Left},
            {"\\clpadfb3\\clpadb", CellEdge::Bottom},
            {"\\clpadfr3\\clpadr", CellEdge::Right}};
        for (const auto& [word, edge] : paddings) {
            const int property = cellEdgeProperties(edge).padding;
            const double padding =
                f.hasProperty(property) ? f.doubleProperty(property) : tf.cellPadding();
            p += word;
            appendInt(p, qMax(0, twips(padding)));
        }
        // Ends the definition of this cell, so every \cl word for it must have been written
        // before.
        p += "\\cellx";
        appendInt(p, x);
    }
    return p;
}

// Builds everything before the text. It must run after the body, since the fonts, colours and
// lists it writes are gathered there.
QByteArray Writer::header()
{
    QByteArray h = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        h += "{\\f";
        appendInt(h, i);
        h += "\\fnil\\fcharset0 ";
        QString name = m_fonts[i];
        // A semicolon ends a font entry, so one inside a name would cut the name short.
        name.remove(QLatin1Char(';'));
        appendText(h, name);
        h += ";}";
    }
    // The lone semicolon is entry 0, the automatic colour, which lets colorIndex count from 1.
    h += "}\n{\\colortbl;";
    for (const QRgb rgb : std::as_const(m_colors)) {
        h += "\\red";
        appendInt(h, qRed(rgb));
        h += "\\green";
        appendInt(h, qGreen(rgb));
        h += "\\blue";
        appendInt(h, qBlue(rgb));
        h += ';';
    }
    h += "}\n";
    h += listTables();

    QByteArray info;
    auto text = [&](const QString& key, const char* word) {
        QVariant v = m_attributes.value(key);
        // Keywords may come as a list and are joined with commas. Missing or empty values write no
        // group at all.
        QString s = v.typeId() == QMetaType::QStringList
                        ? v.toStringList().join(QLatin1String(", "))
                        : v.toString();
        if (s.isEmpty()) return;
        info += '{';
        info += word;
        info += ' ';
        appendText(info, s);
        info += '}';
    };
    text(kTitleDocumentAttribute, "\\title");
    text(kSubjectDocumentAttribute, "\\subject");
    text(kAuthorDocumentAttribute, "\\author");
    text(kEditorDocumentAttribute, "\\operator");
    // The \* lets readers that do not know the word skip the group instead of showing its text.
    text(kCompanyDocumentAttribute, "\\*\\company");
    text(kCopyrightDocumentAttribute, "\\*\\copyright");
    text(kKeywordsDocumentAttribute, "\\keywords");
    text(kCommentDocumentAttribute, "\\doccomm");
    auto date = [&](const QString& key, const char* word) {
        const QDateTime t = m_attributes.value(key).toDateTime();
        if (!t.isValid()) return;
        // The date words hold no time zone, so the time is written as local time.
        const QDateTime local = t.toLocalTime();
        info += '{';
        info += word;
        info += "\\yr";
        appendInt(info, local.date().year());
        info += "\\mo";
        appendInt(info, local.date().month());
        info += "\\dy";
        appendInt(info, local.date().day());
        info += "\\hr";
        appendInt(info, local.time().hour());
        info += "\\min";
        appendInt(info, local.time().minute());
        info += "\\sec";
        appendInt(info, local.time().second());
        info += '}';
    };
    date(kCreationTimeDocumentAttribute, "\\creatim");
    date(kModificationTimeDocumentAttribute, "\\revtim");
    if (!info.isEmpty()) h += "{\\info" + info + "}\n";

    QByteArray settings;
    auto size = [&](const QString& key, const char* w, const char* hWord) {
        const QSizeF s = m_attributes.value(key).toSizeF();
        // Both sides must be positive or neither is written. A page of 612 by 792 points gives
        // 12240 and 15840 twips.
        if (s.width() <= 0 || s.height() <= 0) return;
        settings += w;
        appendInt(settings, qRound(s.width() * 20));
        settings += hWord;
        appendInt(settings, qRound(s.height() * 20));
    };
    size(kPaperSizeDocumentAttribute, "\\paperw", "\\paperh");
    auto points = [&](const QString& key, const char* w) {
        bool ok = false;
        const double v = m_attributes.value(key).toDouble(&ok);
        // Zero is a real margin and is written; missing, negative or non-numeric values leave the
        // reader's default.
        if (!ok || !m_attributes.contains(key) || v < 0) return;
        settings += w;
        appendInt(settings, qRound(v * 20));
    };
    points(kLeftMarginDocumentAttribute, "\\margl");
    points(kRightMarginDocumentAttribute, "\\margr");
    points(kTopMarginDocumentAttribute, "\\margt");
    points(kBottomMarginDocumentAttribute, "\\margb");
    size(kViewSizeDocumentAttribute, "\\vieww", "\\viewh");
    if (m_attributes.contains(kViewModeDocumentAttribute)) {
        settings += "\\viewkind";
        appendInt(settings, m_attributes.value(kViewModeDocumentAttribute).toInt());
    }
    if (m_attributes.value(kViewZoomDocumentAttribute).toDouble() > 0) {
        settings += "\\viewscale";
        appendInt(settings, qRound(m_attributes.value(kViewZoomDocumentAttribute).toDouble()));
    }
    if (m_attributes.contains(kReadOnlyDocumentAttribute)) {
        settings += "\\readonlydoc";
        appendInt(settings, m_attributes.value(kReadOnlyDocumentAttribute).toInt());
    }
    points(kDefaultTabIntervalDocumentAttribute, "\\deftab");
    if (!settings.isEmpty()) h += settings + '\n';
    const QColor background = m_attributes.value(kBackgroundColorDocumentAttribute).value<QColor>();
    if (background.isValid()) {
        // The fill colour is one number with red in the lowest byte: red 255, green 128 and blue 0
        // give 255 + 128 * 256 = 33023.
        const int bgr = background.red() | (background.green() << 8) | (background.blue() << 16);
        h += "{\\*\\background{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv ";
        appendInt(h, bgr);
        h += "}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\\viewbksp1\n";
    }
    return h;
}

QByteArray Writer::write()
{
    // Registered before anything else so that it gets index 0, which the \deff0 of the header
    // names as the default font.
    fontIndex(m_defaultFamily);
    QByteArray body;
    writeFlow(m_document.rootFrame()->begin(), textWidth(m_attributes), body);
    // header() is called only now, when the body has filled the tables, though its bytes come
    // first. The brace closes the group that the header opened.
    return header() + body + "}";
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument& document, const QVariantMap& documentAttributes)
{
    // Without a file list, pictures go into the text as \pict, and attachments that are not images
    // are left out.
    Writer writer(document, documentAttributes, nullptr);
    return writer.write();
}

QByteArray RtfWriter::writeWithAttachments(const QTextDocument& document,
                                           const QVariantMap& documentAttributes,
                                           QList<File>* files)
{
    QList<File> local;
    // A caller that passes no list still gets text that names its attachments, since a null list
    // would switch the Writer to embedded pictures.
    QList<File>* target = files ? files : &local;
    // Old entries are dropped, so after the call the list holds just the files that this text
    // names.
    target->clear();
    Writer writer(document, documentAttributes, target);
    return writer.write();
}

} // namespace platform
