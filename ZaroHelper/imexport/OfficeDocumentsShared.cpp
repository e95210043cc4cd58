#include "ZaroHelper/imexport/OfficeDocumentsPrivate.h"

#include "platform/AttributedString.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

#include <archive.h>
#include <archive_entry.h>

namespace imexport::office {

// --- The archive ----------------------------------------------------------------

bool readMembers(const QString& path, const QSet<QString>& wanted, QHash<QString, QByteArray>* out,
                 QString* error, const QStringList& prefixes)
{
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    const QByteArray name = QFile::encodeName(path);
    if (archive_read_open_filename(a, name.constData(), 64 * 1024) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(a));
        archive_read_free(a);
        return false;
    }
    auto isWanted = [&](const QString& member) {
        if (wanted.contains(member)) return true;
        for (const QString& prefix : prefixes)
            if (member.startsWith(prefix) && !member.endsWith(QLatin1Char('/'))) return true;
        return false;
    };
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
        if (!isWanted(member) || out->contains(member)) continue;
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

// --- XML ------------------------------------------------------------------------

QString attribute(const QXmlStreamReader& xml, QLatin1StringView localName)
{
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == localName) return a.value().toString();
    return QString();
}

bool isOn(const QXmlStreamReader& xml)
{
    const QString v = attribute(xml, QLatin1StringView("val")).toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off") ||
             v == QLatin1String("none"));
}

void skipElement(QXmlStreamReader& xml)
{
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
}

void readElementsWithin(QXmlStreamReader& xml,
                        const std::function<bool(QXmlStreamReader&)>& element)
{
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        else if (token == QXmlStreamReader::StartElement && !element(xml))
            ++depth;
    }
}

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

QColor colorOf(const QString& value)
{
    QString v = value.trimmed();
    if (v.startsWith(QLatin1Char('#'))) v.remove(0, 1);
    if (v.size() != 6) return QColor();
    bool ok = false;
    const uint rgb = v.toUInt(&ok, 16);
    return ok ? QColor::fromRgb(QRgb(0xFF000000u | rgb)) : QColor();
}

double pointsOf(const QString& value)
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
    else if (v.endsWith(QLatin1String("pc")))
        v.chop(2), factor = 12;
    else if (v.endsWith(QLatin1String("px")))
        v.chop(2), factor = 0.75;
    else
        return 0; // percentages and other units are left alone
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok && qIsFinite(n) ? qBound(-1e5, n * factor, 1e5) : 0;
}

namespace {

QDateTime parseDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid()) date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return date.isValid() ? date.toLocalTime() : QDateTime();
}

} // namespace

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

void TextStyle::applyTo(QTextCharFormat& f) const
{
    if (bold) f.setFontWeight(*bold ? QFont::Bold : QFont::Normal);
    if (italic) f.setFontItalic(*italic);
    if (underline) f.setFontUnderline(*underline);
    if (strike) f.setFontStrikeOut(*strike);
    if (size && *size > 0 && *size < 1000) f.setFontPointSize(*size);
    if (vertical) f.setVerticalAlignment(*vertical);
    if (color) {
        if (color->isValid())
            f.setForeground(*color);
        else
            f.clearForeground();
    }
}

void TextStyle::inherit(const TextStyle& other)
{
    if (!bold) bold = other.bold;
    if (!italic) italic = other.italic;
    if (!underline) underline = other.underline;
    if (!strike) strike = other.strike;
    if (!size) size = other.size;
    if (!vertical) vertical = other.vertical;
    if (!color) color = other.color;
    if (!alignment) alignment = other.alignment;
}

void applyHeading(QTextCharFormat& f, int level)
{
    f.setFontWeight(QFont::Bold);
    f.setFontPointSize(level <= 1 ? 18 : level == 2 ? 16 : 14);
}

QTextCharFormat superscript(QTextCharFormat format)
{
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    format.clearProperty(QTextFormat::IsAnchor);
    format.clearProperty(QTextFormat::AnchorHref);
    return format;
}

// --- Lists ------------------------------------------------------------------------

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

QString bulletText(const QString& bullet)
{
    if (bullet.isEmpty()) return QString(QChar(0x2022));
    const char16_t c = bullet.at(0).unicode();
    if (bullet.size() == 1 && c == 0x00B7) return QString(QChar(0x2022)); // in a symbol font
    if (c == 0xF0A7 || c == 0xF0FC || c == 0xF0D8) return QString(QChar(0x25AA));
    if (c == 0xF06F) return QString(QChar(0x25E6));
    if (c >= 0xF000 && c <= 0xF0FF) return QString(QChar(0x2022));
    return bullet;
}

QTextListFormat::Style listStyleOf(const ListLevel& level)
{
    switch (level.format) {
    case NumberFormat::Bullet: {
        const QString bullet = bulletText(level.text);
        const QChar c = bullet.isEmpty() ? QChar() : bullet.at(0);
        if (c == QChar(0x25E6) || c == QLatin1Char('o') || c == QChar(0x25CB))
            return QTextListFormat::ListCircle;
        if (c == QChar(0x25AA) || c == QChar(0x25A0)) return QTextListFormat::ListSquare;
        return QTextListFormat::ListDisc;
    }
    case NumberFormat::LowerLetter:
        return QTextListFormat::ListLowerAlpha;
    case NumberFormat::UpperLetter:
        return QTextListFormat::ListUpperAlpha;
    case NumberFormat::LowerRoman:
        return QTextListFormat::ListLowerRoman;
    case NumberFormat::UpperRoman:
        return QTextListFormat::ListUpperRoman;
    case NumberFormat::None:
        return QTextListFormat::ListStyleUndefined;
    case NumberFormat::Decimal:
        break;
    }
    return QTextListFormat::ListDecimal;
}

void setListFormat(QTextBlockFormat& format, const ListLevel& level, int depth, int number)
{
    depth = qBound(0, depth, 8);
    format.setProperty(platform::kListStyleProperty, int(listStyleOf(level)));
    format.setProperty(platform::kListLevelProperty, depth);
    format.setProperty(platform::kListNumberProperty, qMax(1, number));
    // Without a place of their own, items stand half an inch in a level,
    // their marker hanging a quarter inch.
    if (!format.hasProperty(QTextFormat::BlockLeftMargin))
        format.setLeftMargin(level.indent.value_or(48.0 * (depth + 1)));
    if (!format.hasProperty(QTextFormat::TextIndent))
        format.setTextIndent(level.firstIndent.value_or(-24.0));
    // The tab after the marker goes to the item's text, as word processors
    // have it (a tab stop counts from where the marker stands).
    if (format.textIndent() < 0 && format.tabPositions().isEmpty())
        format.setTabPositions({QTextOption::Tab(-format.textIndent(), QTextOption::LeftTab)});
}

// --- The builder ------------------------------------------------------------------

DocumentBuilder::DocumentBuilder()
    : m_document(std::make_unique<QTextDocument>()), m_cursor(m_document.get())
{
    m_document->setUndoRedoEnabled(false);
    m_cursor.beginEditBlock();
}

DocumentBuilder::~DocumentBuilder() = default;

void DocumentBuilder::startParagraph(const QTextBlockFormat& format)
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

void DocumentBuilder::setBlockFormatOfCurrent(const QTextBlockFormat& format)
{
    if (m_started && !m_full) m_cursor.setBlockFormat(format);
}

void DocumentBuilder::insert(const QString& text, const QTextCharFormat& format)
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

void DocumentBuilder::insertMarker(const QString& marker, const QTextCharFormat& format)
{
    QTextCharFormat f = format;
    f.clearProperty(QTextFormat::IsAnchor);
    f.clearProperty(QTextFormat::AnchorHref);
    f.setVerticalAlignment(QTextCharFormat::AlignNormal);
    f.setProperty(platform::kListMarkerProperty, true);
    insert(marker, f);
}

void DocumentBuilder::insertAttachment(const QString& fileName, const QByteArray& data,
                                       const QSizeF& size, const QTextCharFormat& format)
{
    if (data.isEmpty() || m_full) return;
    if (m_characters + 1 > kMaxOfficeCharacters) {
        m_full = true;
        m_why = QStringLiteral("it has more than %1 characters").arg(kMaxOfficeCharacters);
        return;
    }
    ++m_characters;
    if (!m_started) startParagraph(QTextBlockFormat());
    if (!m_attachments)
        m_attachments = std::make_unique<platform::TextAttachmentInserter>(*m_document);
    m_attachments->insert(m_cursor, fileName, data, size, &format);
}

void DocumentBuilder::beginTable(const QList<double>& columnWidths, Qt::Alignment alignment)
{
    if (m_full || m_flattened > 0 || int(m_tables.size()) >= kMaxTableDepth) {
        ++m_flattened;
        return;
    }
    const int columns = qBound(1, int(columnWidths.size()), kMaxTableColumns);
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setBorderCollapse(true);
    format.setAlignment(alignment);
    bool widths = !columnWidths.isEmpty();
    for (double w : columnWidths)
        widths = widths && w > 0;
    if (widths) {
        QList<QTextLength> constraints;
        for (int c = 0; c < columns; ++c)
            constraints.append(
                QTextLength(QTextLength::FixedLength, qMin(columnWidths[c], 5000.0)));
        format.setColumnWidthConstraints(constraints);
    }
    QTextTable* table = m_cursor.insertTable(1, columns, format);
    m_tables.push_back({table, -1, -1, {}});
    m_started = false;
}

void DocumentBuilder::beginRow()
{
    if (m_flattened > 0 || m_tables.empty()) return;
    Table& t = m_tables.back();
    ++t.row;
    // Each change of a table's rows costs as much as the table, so rows come in
    // growing batches, and endTable takes back what was not read.
    if (t.row >= t.table->rows())
        t.table->appendRows(qMax(t.row - t.table->rows() + 1, qMin(t.table->rows(), 4096)));
    t.column = -1;
}

void DocumentBuilder::beginCell(int column, int span, const QTextTableCellFormat& format)
{
    if (m_flattened > 0 || m_tables.empty()) return;
    Table& t = m_tables.back();
    if (t.row < 0) beginRow();
    QTextTable* table = t.table;
    column = qMax(column, t.column + 1);
    if (column >= kMaxTableColumns) return; // the last cell takes the rest of the row
    span = qBound(1, span, kMaxTableColumns - column);
    if (column + span > table->columns()) table->appendColumns(column + span - table->columns());
    QTextTableCell cell = table->cellAt(t.row, column);
    // Spanned by a cell of a row above: the cell to the right takes this one's content.
    if (cell.row() != t.row || cell.column() != column) {
        t.column = column;
        return beginCell(cell.column() + cell.columnSpan(), span, format);
    }
    if (span > 1) table->mergeCells(t.row, column, 1, span);
    cell = table->cellAt(t.row, column);
    cell.setFormat(format);
    m_cursor.setPosition(cell.firstPosition());
    t.column = column;
    m_started = false;
}

void DocumentBuilder::endCell(bool partOfCellAbove)
{
    if (m_flattened > 0 || m_tables.empty()) return;
    Table& t = m_tables.back();
    if (!partOfCellAbove || t.row <= 0 || t.column < 0) return;
    QTextTable* table = t.table;
    const QTextTableCell cell = table->cellAt(t.row, t.column);
    const QTextTableCell above = table->cellAt(t.row - 1, t.column);
    if (!above.isValid() || above.column() != cell.column() ||
        above.columnSpan() != cell.columnSpan() || cell.row() != t.row)
        return;
    // The part of a merged cell holds an empty paragraph at most.
    QTextCursor content(m_document.get());
    content.setPosition(cell.firstPosition());
    content.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    if (content.selectedText().trimmed().isEmpty()) content.removeSelectedText();
    table->mergeCells(above.row(), above.column(), t.row - above.row() + 1, above.columnSpan());
    m_cursor.setPosition(table->cellAt(t.row, t.column).lastPosition());
}

void DocumentBuilder::spanRows(int rows)
{
    if (m_flattened > 0 || m_tables.empty() || rows <= 1) return;
    Table& t = m_tables.back();
    if (t.row < 0 || t.column < 0) return;
    const QTextTableCell cell = t.table->cellAt(t.row, t.column);
    t.rowSpans.push_back({t.row, cell.column(), qMin(rows, 1 << 16), cell.columnSpan()});
}

void DocumentBuilder::endTable()
{
    if (m_flattened > 0) {
        --m_flattened;
        return;
    }
    if (m_tables.empty()) return;
    const Table t = m_tables.back();
    m_tables.pop_back();
    const int rows = qMax(1, t.row + 1);
    if (t.table->rows() > rows) t.table->removeRows(rows, t.table->rows() - rows);
    // Cells that span rows take in the cells they cover, which hold nothing.
    for (const Table::Span& span : t.rowSpans) {
        const int rows = qMin(span.rows, t.table->rows() - span.row);
        const QTextTableCell cell = t.table->cellAt(span.row, span.column);
        if (rows > 1 && cell.row() == span.row && cell.column() == span.column &&
            cell.rowSpan() == 1 && cell.columnSpan() == span.columns)
            t.table->mergeCells(span.row, span.column, rows, span.columns);
    }
    m_cursor.setPosition(t.table->lastPosition() + 1);
    m_started = false;
}

int DocumentBuilder::row() const
{
    return m_tables.empty() ? -1 : m_tables.back().row;
}

int DocumentBuilder::column() const
{
    return m_tables.empty() ? -1 : m_tables.back().column;
}

QStringList DocumentBuilder::omitted() const
{
    QStringList list(m_omitted.begin(), m_omitted.end());
    list.sort();
    return list;
}

std::unique_ptr<QTextDocument> DocumentBuilder::take()
{
    while (!m_tables.empty() || m_flattened > 0)
        endTable();
    m_attachments.reset();
    m_cursor.endEditBlock();
    return std::move(m_document);
}

} // namespace imexport::office
