#include "platform/RtfReader.h"

#include "platform/AttributedString.h"
#include "platform/Coding.h"
#include "platform/Log.h"
#include "platform/RtfCodePages.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextTable>

#include <algorithm>
#include <map>
#include <vector>

namespace platform {

namespace {

constexpr double kTwipsPerUnit = 15.0; // 1440 twips per inch, 96 units per inch

// Bounds of what a file may ask of the layout: Qt lays out hostile values
// (a paragraph spaced by a mile) for ever.
constexpr int kMaxTwips = 31680;       // 22 inches: lengths, indents, tab stops, pictures
constexpr int kMaxHalfPoints = 3276;   // 1638 points
constexpr int kMinHalfPoints = 2;      // 1 point
constexpr int kMaxLineMultiple = 2400; // \sl with \slmult1: ten lines
constexpr int kMaxPictureScale = 1000; // percent
constexpr double kMaxPictureUnits = kMaxTwips / kTwipsPerUnit;
constexpr int kMaxTableDepth = 16;   // deeper tables are read into the cells of this depth
constexpr int kMaxTableColumns = 64; // more cells in a row go into its last one

int length(int twips)
{
    return qBound(-kMaxTwips, twips, kMaxTwips);
}

int spacing(int twips)
{
    return qBound(0, twips, kMaxTwips);
}

// A picture's shown size within the bounds, its aspect kept.
QSizeF boundedPictureSize(const QSizeF& size)
{
    if (size.isEmpty()) return size;
    const double scale =
        qMin(1.0, qMin(kMaxPictureUnits / size.width(), kMaxPictureUnits / size.height()));
    return QSizeF(qMax(1.0, size.width() * scale), qMax(1.0, size.height() * scale));
}

// The shown size of an attachment: the size asked for, else (empty) the
// picture's own, within the bounds either way.
QSizeF shownSize(const QByteArray& bytes, const QSizeF& asked)
{
    if (!asked.isEmpty()) return boundedPictureSize(asked);
    QBuffer buffer;
    buffer.setData(bytes);
    const QSize natural = QImageReader(&buffer).size();
    if (natural.isEmpty() ||
        (natural.width() <= kMaxPictureUnits && natural.height() <= kMaxPictureUnits))
        return QSizeF();
    return boundedPictureSize(QSizeF(natural));
}

enum class Dest {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Info,
    InfoText,
    InfoDate,
    FieldInstruction,
    Picture,
    Graphic, // \NeXTGraphic: an attachment by file name
    Background,
    ShapeName,
    ShapeValue,
    ListTable,
    LevelText,
    ListOverrideTable,
    NestTableProps, // the definition of a nested row, and its end
    Shape,          // \shpinst: properties, no text
};

struct CharState {
    int font = -1; // -1: the default font (\deff)
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    bool strike = false;
    int script = 0;     // 1 superscript, -1 subscript
    int foreground = 0; // colour table index, 0 = automatic
    int background = 0;
    int caps = 0; // 1 all caps, 2 small caps
    bool hidden = false;
};

struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    bool pageBreakBefore = false;
    bool rightToLeft = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    int list = 0; // \ls: the list override, 0 for none
    int listLevel = 0;
    bool inTable = false; // \intbl
    int nesting = 0;      // \itap

    int tableDepth() const
    {
        return qMin(kMaxTableDepth, nesting > 0 ? nesting : (inTable ? 1 : 0));
    }
};

struct State {
    Dest dest = Dest::Text;
    bool ownsDest = false; // this group opened the destination
    CharState chr;
    ParaState para;
    int unicodeSkip = 1; // \ucN
    QString href;
    int field = -1;
    int picture = -1;
    int graphic = -1;
    QString infoKey;
    bool uprPending = false;
    bool swallowNext = false;
    bool inBackground = false;
    bool inShape = false;  // inside \shpinst
    bool listText = false; // inside \listtext: the item's marker
};

struct FontDef {
    QString name;
    int codePage = 0; // 0: the document's
    bool symbol = false;
};

struct PictureDef {
    enum Kind { Unknown, Png, Jpeg, Unsupported } kind = Unknown;
    QByteArray hex;
    QByteArray binary;
    int pixelWidth = 0, pixelHeight = 0;
    int goalWidth = 0, goalHeight = 0;
    int scaleX = 100, scaleY = 100;
};

struct ListLevelDef {
    int nfc = 23; // \levelnfc: 0 decimal, 1-4 roman and letters, 23 bullet, 255 none
    int start = 1;
    QString text; // \leveltext: its length, then the text; codes 0-8 stand for level numbers
};

struct ListDef {
    int id = 0;
    std::vector<ListLevelDef> levels;
};

struct ResolvedList {
    int number = 0; // the \ls
    const ListDef* def = nullptr;
    int level = 0;
};

QTextListFormat::Style listStyleOf(const ListLevelDef& level)
{
    switch (level.nfc) {
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    case 23: {
        const QString body = level.text.mid(1);
        const QChar bullet = body.isEmpty() ? QChar() : body.at(0);
        if (bullet == QChar(0x25E6) || bullet == QLatin1Char('o') || bullet == QChar(0x25CB))
            return QTextListFormat::ListCircle;
        if (bullet == QChar(0x25AA) || bullet == QChar(0x25A0) || bullet == QChar(0xF0A7) ||
            bullet == QChar(0xF0A8))
            return QTextListFormat::ListSquare;
        return QTextListFormat::ListDisc;
    }
    case 255:
        return QTextListFormat::ListStyleUndefined;
    default:
        return QTextListFormat::ListDecimal;
    }
}

QString romanNumber(int n)
{
    static const std::pair<int, const char*> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    if (n <= 0 || n >= 4000) return QString::number(n);
    QString out;
    for (const auto& [value, text] : parts)
        for (; n >= value; n -= value)
            out += QLatin1String(text);
    return out;
}

QString letterNumber(int n)
{
    QString out;
    for (; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'a' + (n - 1) % 26));
    return out.isEmpty() ? QString::number(n) : out;
}

QString levelNumber(const ListLevelDef& level, int n)
{
    switch (listStyleOf(level)) {
    case QTextListFormat::ListUpperRoman:
        return romanNumber(n).toUpper();
    case QTextListFormat::ListLowerRoman:
        return romanNumber(n);
    case QTextListFormat::ListUpperAlpha:
        return letterNumber(n).toUpper();
    case QTextListFormat::ListLowerAlpha:
        return letterNumber(n);
    default:
        return QString::number(n);
    }
}

struct GraphicDef {
    QString name;
    int width = 0, height = 0; // twips
};

// Tables. A row's definition (\trowd up to the last \cellx) stands before
// its cells at the outer level and after them (\nesttableprops) for nested
// tables, so cells are placed one column each as they come, and the table
// is laid out by the definitions of its rows when it ends.
struct BorderDef {
    bool set = false;
    int width = 0; // twips
    int color = 0;
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
};

enum Edge { Top, Left, Bottom, Right, InsideH, InsideV };

struct CellDef {
    int right = 0;        // \cellx
    BorderDef borders[4]; // top, left, bottom, right
    int background = 0;   // \clcbpat
    int vertical = 0;     // 0 top, 1 centre, 2 bottom
    int padding[4] = {-1, -1, -1, -1};
    bool verticalFirst = false, verticalNext = false;
    bool horizontalNext = false; // \clmrg: part of the cell before it
};

struct RowDef {
    int gapHalf = 0;
    int left = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    int padding[4] = {-1, -1, -1, -1};
    BorderDef borders[6];
    std::vector<CellDef> cells;
    CellDef next; // the cell being defined
};

struct OpenTable {
    QTextTable* table = nullptr;
    int row = 0;            // the row being read
    int cell = 0;           // cells of it ended so far
    bool needsMove = false; // the next content goes to cell (row, cell)
    bool rowBegun = true;   // content went into the row being read
    struct Row {
        RowDef def;
        int cells = 0;
    };
    std::vector<Row> rows; // the ended rows
};

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
int hexValue(char c)
{
    return platform::hexDigitValue(char32_t(static_cast<unsigned char>(c)));
}

// The target of a HYPERLINK field instruction, empty for other fields. One
// pass over the instruction, however many arguments it holds.
QString hyperlinkTarget(const QString& instruction)
{
    const QStringView s = QStringView(instruction).trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) return QString();
    qsizetype i = 9;
    const qsizetype n = s.size();
    auto skipSpace = [&] {
        while (i < n && s.at(i).isSpace())
            ++i;
    };
    auto takeArgument = [&] {
        skipSpace();
        QString arg;
        if (i < n && s.at(i) == QLatin1Char('"')) {
            // Inside quotes a backslash escapes a quote or a backslash.
            for (++i; i < n && s.at(i) != QLatin1Char('"'); ++i) {
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n &&
                    (s.at(i + 1) == QLatin1Char('"') || s.at(i + 1) == QLatin1Char('\\')))
                    ++i;
                arg += s.at(i);
            }
            if (i < n) ++i; // the closing quote
        } else {
            const qsizetype begin = i;
            while (i < n && !s.at(i).isSpace())
                ++i;
            arg = s.mid(begin, i - begin).toString();
        }
        return arg;
    };
    QString url;
    QString anchor;
    for (skipSpace(); i < n; skipSpace()) {
        if (s.at(i) == QLatin1Char('\\')) {
            const QChar sw = i + 1 < n ? s.at(i + 1) : QChar();
            i = qMin(n, i + 2);
            if (sw == QLatin1Char('l'))
                anchor = takeArgument();
            else if (sw == QLatin1Char('o') || sw == QLatin1Char('t'))
                takeArgument();
            continue;
        }
        const QString arg = takeArgument();
        if (url.isEmpty()) url = arg;
    }
    // Quotes and backslashes come percent-encoded (see RtfWriter).
    url.replace(QLatin1String("%22"), QLatin1String("\""));
    url.replace(QLatin1String("%5C"), QLatin1String("\\"), Qt::CaseInsensitive);
    if (!anchor.isEmpty()) return url + QLatin1Char('#') + anchor;
    return url;
}

class Reader {
public:
    Reader(const QByteArray& data, QTextDocument* document,
           const RtfReader::AttachmentLoader& loader)
        : m_data(data), m_document(document), m_cursor(document), m_loader(loader)
    {
    }

    void run();
    QVariantMap attributes() const;

private:
    State& top() { return m_stack.back(); }

    void pushGroup();
    void popGroup();
    void parseControl();
    void handleWord(const QByteArray& word, bool hasParam, int param);
    void handleSymbol(char c);
    void textByte(char c);
    void flushBytes();
    void emitText(const QString& text);
    void emitTextToDocument(const QString& text);
    void emitUnit(uint unit);
    void paragraph();
    void flushRun();
    void applyBlockFormat();
    bool beginDestination(const QByteArray& word);
    int currentCodePage() const;
    QTextCharFormat charFormat(const State& s) const;
    QTextBlockFormat blockFormat(const ParaState& p) const;
    void finishPicture(const PictureDef& pict);
    void finishGraphic(const GraphicDef& graphic);
    void finishFont();
    ResolvedList resolveList(const ParaState& p) const;
    bool tableWord(const QByteArray& w, bool hasParam, int param);
    void enterTables(int depth, bool runInCell = false);
    void openTable();
    void closeTable();
    void endCell(int depth);
    void endRow(int depth);
    void layOutTable(OpenTable& t);
    QTextTableCellFormat cellFormat(const OpenTable::Row& row, int index, int rowIndex,
                                    bool lastRow) const;
    int contentDepth() const { return m_stack.empty() ? 0 : m_stack.back().para.tableDepth(); }
    void finishDocument();
    QString nextListMarker(const ResolvedList& list);
    TextAttachmentInserter& attachments()
    {
        if (!m_attachments) m_attachments.emplace(*m_document);
        return *m_attachments;
    }

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    QTextDocument* m_document;
    QTextCursor m_cursor;
    const RtfReader::AttachmentLoader& m_loader;

    std::vector<State> m_stack;
    int m_overflow = 0;
    bool m_done = false;
    bool m_finished = false; // the last paragraph got its formats
    bool m_starPending = false;
    int m_skip = 0; // fallback characters still to skip after \uN

    QByteArray m_bytes; // undecoded text bytes of the current group
    QString m_runText;
    QTextCharFormat m_runFormat;
    bool m_nextBlockPageBreak = false;
    bool m_blockPageBreak = false;

    int m_docCodePage = 1252;
    int m_defaultFont = 0;
    std::map<int, FontDef> m_fonts;
    int m_currentFont = -1;
    QList<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    std::vector<QString> m_fieldInstructions;
    std::vector<PictureDef> m_pictures;
    std::vector<GraphicDef> m_graphics;
    std::map<QString, QString> m_info;
    std::map<QString, DateParts> m_dates;
    QString m_shapeName;
    QString m_shapeValue;
    QColor m_backgroundColor;
    std::map<QByteArray, int> m_docValues; // \paperw and friends
    int m_missingAttachments = 0;
    bool m_loggedOverflow = false;
    std::vector<ListDef> m_lists;
    std::vector<std::pair<int, int>> m_overrideEntries; // (\listid, \ls) being read
    std::map<int, int> m_overrides;                     // \ls -> \listid
    std::map<int, std::vector<int>> m_listCounters;     // \ls -> the number of each level
    bool m_paragraphHasListText = false;
    std::optional<TextAttachmentInserter> m_attachments;
    std::vector<OpenTable> m_tables; // the open tables, outermost first
    std::map<int, RowDef> m_rowDefs; // per depth: the last row definition
    int m_rowDefDepth = 1;           // the depth \trowd defines
    BorderDef* m_border = nullptr;   // the border \brdr words describe
    bool m_shapeHadPicture = false;  // the last shape's picture was read
};

void Reader::run()
{
    // One edit block: the layout sees the document once, not after every
    // insert (which made long paragraphs quadratic).
    m_cursor.beginEditBlock();
    // Skip white space before the header; the caller checked "{\rtf".
    while (m_pos < m_data.size() && m_data.at(m_pos) != '{')
        ++m_pos;
    while (m_pos < m_data.size() && !m_done) {
        const char c = m_data.at(m_pos);
        switch (c) {
        case '{':
            ++m_pos;
            pushGroup();
            break;
        case '}':
            ++m_pos;
            popGroup();
            break;
        case '\\':
            parseControl();
            break;
        case '\r':
        case '\n':
        case '\0':
            ++m_pos;
            break;
        default:
            ++m_pos;
            textByte(c);
            break;
        }
    }
    if (!m_done) {
        platform::log(QStringLiteral("RTF: the data ends inside a group; the text may be cut off"));
        while (!m_stack.empty() && !m_done)
            popGroup();
    }
    flushBytes();
    if (!m_finished) finishDocument();
    m_cursor.endEditBlock();
    if (m_missingAttachments > 0)
        platform::log(
            QStringLiteral("RTF: %1 attachment(s) named in the text are missing; left out")
                .arg(m_missingAttachments));
}

void Reader::pushGroup()
{
    flushBytes();
    m_starPending = false;
    m_skip = 0;
    if (m_stack.empty()) {
        m_stack.emplace_back();
        return;
    }
    if (int(m_stack.size()) >= RtfReader::kMaxGroupDepth) {
        ++m_overflow;
        if (!m_loggedOverflow) {
            platform::log(QStringLiteral("RTF: groups nested deeper than %1; read flat")
                              .arg(RtfReader::kMaxGroupDepth));
            m_loggedOverflow = true;
        }
        return;
    }
    State child = top();
    child.ownsDest = false;
    child.swallowNext = false;
    child.uprPending = false;
    if (top().uprPending) {
        // \upr holds the text twice: skip the 8-bit form, read the \*\ud one.
        top().uprPending = false;
        child.dest = Dest::Skip;
    }
    m_stack.push_back(std::move(child));
}

void Reader::popGroup()
{
    flushBytes();
    m_starPending = false;
    m_skip = 0;
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_stack.empty()) {
        m_done = true;
        return;
    }
    if (m_stack.size() == 1) {
        // The document's own group: its last paragraph ends here, and what
        // follows is ignored.
        finishDocument();
        m_finished = true;
        m_stack.pop_back();
        m_done = true;
        return;
    }
    State closed = std::move(m_stack.back());
    m_stack.pop_back();
    if (!closed.ownsDest) return;
    switch (closed.dest) {
    case Dest::Picture:
        if (closed.picture >= 0) finishPicture(m_pictures[closed.picture]);
        if (closed.inShape) m_shapeHadPicture = true;
        break;
    case Dest::Graphic:
        if (closed.graphic >= 0) finishGraphic(m_graphics[closed.graphic]);
        top().swallowNext = true; // the placeholder character after the group
        break;
    case Dest::FontTable:
        finishFont();
        break;
    case Dest::ListOverrideTable:
        for (const auto& [listId, number] : m_overrideEntries)
            if (number > 0) m_overrides[number] = listId;
        m_overrideEntries.clear();
        break;
    case Dest::ShapeValue:
        if (closed.inBackground && m_shapeName.trimmed() == QLatin1String("fillColor")) {
            bool ok = false;
            const qint64 v = m_shapeValue.trimmed().toLongLong(&ok);
            if (ok && v >= 0)
                m_backgroundColor =
                    QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
        }
        break;
    default:
        break;
    }
}

void Reader::parseControl()
{
    ++m_pos; // the backslash
    if (m_pos >= m_data.size()) return;
    const char c = m_data.at(m_pos);
    if (isLetter(c)) {
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && isLetter(m_data.at(m_pos)))
            ++m_pos;
        const QByteArray word = m_data.mid(start, qMin<qsizetype>(m_pos - start, 32));
        bool hasParam = false;
        bool negative = false;
        qint64 value = 0;
        if (m_pos < m_data.size() && m_data.at(m_pos) == '-' && m_pos + 1 < m_data.size() &&
            isDigit(m_data.at(m_pos + 1))) {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_data.size() && isDigit(m_data.at(m_pos))) {
            hasParam = true;
            if (value < 100000000000LL) value = value * 10 + (m_data.at(m_pos) - '0');
            ++m_pos;
        }
        if (m_pos < m_data.size() && m_data.at(m_pos) == ' ') ++m_pos;
        if (negative) value = -value;
        value = qBound<qint64>(-2147483647LL - 1, value, 2147483647LL);
        handleWord(word, hasParam, int(value));
        return;
    }
    ++m_pos;
    if (c == '\'') {
        int hi = m_pos < m_data.size() ? hexValue(m_data.at(m_pos)) : -1;
        int lo = m_pos + 1 < m_data.size() ? hexValue(m_data.at(m_pos + 1)) : -1;
        if (hi < 0 || lo < 0) return; // a broken escape: nothing
        m_pos += 2;
        m_starPending = false;
        textByte(char(hi * 16 + lo));
        return;
    }
    handleSymbol(c);
}

void Reader::handleSymbol(char c)
{
    if (c == '*') {
        m_starPending = true;
        return;
    }
    m_starPending = false;
    if (c == '\\' || c == '{' || c == '}') {
        textByte(c);
        return;
    }
    flushBytes();
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (c) {
    case '~':
        emitText(QString(QChar(0x00A0)));
        break;
    case '-':
        emitText(QString(QChar(0x00AD)));
        break;
    case '_':
        emitText(QString(QChar(0x2011)));
        break;
    case '\n':
    case '\r':
        if (top().dest == Dest::Text) paragraph();
        break;
    case '\t':
        emitText(QStringLiteral("\t"));
        break;
    default:
        break; // \| \: and the like
    }
}

bool Reader::beginDestination(const QByteArray& w)
{
    State& s = top();
    auto open = [&](Dest d) {
        s.dest = d;
        s.ownsDest = true;
    };
    if (w == "fonttbl") {
        open(Dest::FontTable);
        m_currentFont = -1;
    } else if (w == "colortbl") {
        open(Dest::ColorTable);
        m_colorSet = false;
        m_red = m_green = m_blue = 0;
    } else if (w == "info") {
        open(Dest::Info);
    } else if (w == "title" || w == "subject" || w == "author" || w == "company" ||
               w == "operator" || w == "keywords" || w == "doccomm" || w == "comment" ||
               w == "copyright" || w == "manager" || w == "category") {
        open(Dest::InfoText);
        s.infoKey = QString::fromLatin1(w);
        m_info[s.infoKey].clear();
    } else if (w == "creatim" || w == "revtim") {
        open(Dest::InfoDate);
        s.infoKey = QString::fromLatin1(w);
        m_dates[s.infoKey] = DateParts();
    } else if (w == "printim" || w == "buptim" || w == "hlinkbase" || w == "stylesheet" ||
               w == "header" || w == "headerl" || w == "headerr" || w == "headerf" ||
               w == "footer" || w == "footerl" || w == "footerr" || w == "footerf" ||
               w == "footnote" || w == "annotation" || w == "atnid" || w == "atnauthor" ||
               w == "revtbl" || w == "rsidtbl" || w == "filetbl" || w == "pgdsctbl" ||
               w == "nonshppict" || w == "pn" || w == "xe" || w == "tc" || w == "txe" ||
               w == "template" || w == "objdata" || w == "objclass" || w == "bkmkstart" ||
               w == "bkmkend" || w == "generator" || w == "nonesttables") {
        // \nonesttables holds what readers without nested tables read instead.
        open(Dest::Skip);
    } else if (w == "nesttableprops") {
        open(Dest::NestTableProps);
    } else if (w == "listtable") {
        open(Dest::ListTable);
    } else if (w == "list" && s.dest == Dest::ListTable) {
        m_lists.emplace_back();
    } else if (w == "listlevel" && s.dest == Dest::ListTable) {
        if (!m_lists.empty() && m_lists.back().levels.size() < 9)
            m_lists.back().levels.emplace_back();
    } else if (w == "leveltext" && s.dest == Dest::ListTable) {
        open(Dest::LevelText);
    } else if ((w == "levelnumbers" || w == "listname") && s.dest == Dest::ListTable) {
        open(Dest::Skip);
    } else if (w == "listoverridetable") {
        open(Dest::ListOverrideTable);
        m_overrideEntries.clear();
    } else if (w == "listoverride" && s.dest == Dest::ListOverrideTable) {
        m_overrideEntries.emplace_back(0, 0);
    } else if (w == "lfolevel" && s.dest == Dest::ListOverrideTable) {
        open(Dest::Skip);
    } else if ((w == "listtext" || w == "pntext") && s.dest == Dest::Text) {
        flushRun();
        s.listText = true;
        m_paragraphHasListText = true;
    } else if (w == "field") {
        if (s.dest != Dest::Text) return true;
        m_fieldInstructions.emplace_back();
        s.field = int(m_fieldInstructions.size()) - 1;
    } else if (w == "fldinst") {
        open(Dest::FieldInstruction);
    } else if (w == "fldrslt") {
        if (s.dest == Dest::FieldInstruction) return true;
        s.dest = Dest::Text;
        if (s.field >= 0) {
            const QString target = hyperlinkTarget(m_fieldInstructions[s.field]);
            if (!target.isEmpty()) s.href = target;
        }
    } else if (w == "pict") {
        // A shape's picture is the value of its "pib" property.
        const bool shapePicture = s.inShape && s.dest == Dest::ShapeValue &&
                                  m_shapeName.trimmed() == QLatin1String("pib");
        if (s.dest != Dest::Text && !shapePicture) {
            open(Dest::Skip);
            return true;
        }
        open(Dest::Picture);
        m_pictures.emplace_back();
        s.picture = int(m_pictures.size()) - 1;
    } else if (w == "NeXTGraphic") {
        if (s.dest != Dest::Text) {
            open(Dest::Skip);
            return true;
        }
        open(Dest::Graphic);
        m_graphics.emplace_back();
        s.graphic = int(m_graphics.size()) - 1;
    } else if (w == "background") {
        open(Dest::Background);
        s.inBackground = true;
    } else if (w == "shpinst" || w == "shp" || w == "sp") {
        // Of a shape only its picture is read (the page background: its
        // colour); the result that stands for it is read when it has none.
        if (w == "shp") m_shapeHadPicture = false;
        if (w == "shpinst" && !s.inBackground) {
            open(Dest::Shape);
            s.inShape = true;
        }
        if (w == "sp") {
            m_shapeName.clear();
            m_shapeValue.clear();
        }
    } else if (w == "shprslt" || w == "shptxt") {
        if (w == "shptxt" || m_shapeHadPicture) open(Dest::Skip);
    } else if (w == "sn" && (s.inBackground || s.inShape)) {
        open(Dest::ShapeName);
        m_shapeName.clear();
    } else if (w == "sv" && (s.inBackground || s.inShape)) {
        open(Dest::ShapeValue);
        m_shapeValue.clear();
    } else if (w == "ud" || w == "shppict") {
        // readable content: stay where we are
    } else if (w == "upr") {
        s.uprPending = true;
    } else {
        return false;
    }
    return true;
}

void Reader::handleWord(const QByteArray& w, bool hasParam, int param)
{
    flushBytes();
    const bool star = m_starPending;
    m_starPending = false;
    if (m_stack.empty()) return; // "\rtf" is read inside the first group; nothing comes before it
    State& s = top();

    if (w == "bin") {
        // Raw bytes follow; they are never text.
        qint64 n = hasParam ? qMax(0, param) : 0;
        n = qMin<qint64>(n, m_data.size() - m_pos);
        if (s.dest == Dest::Picture && s.picture >= 0)
            m_pictures[s.picture].binary.append(m_data.constData() + m_pos, n);
        m_pos += n;
        return;
    }
    if (s.dest == Dest::Skip) return;
    if (m_skip > 0 && w != "u") {
        --m_skip;
        return;
    }
    if (beginDestination(w)) return;
    if (star) {
        s.dest = Dest::Skip;
        s.ownsDest = true;
        return;
    }

    const int p = hasParam ? param : 1;
    CharState& c = s.chr;
    ParaState& pa = s.para;

    switch (s.dest) {
    case Dest::NestTableProps:
        tableWord(w, hasParam, param);
        return;
    case Dest::Text:
        if (tableWord(w, hasParam, param)) return;
        break;
    case Dest::FontTable:
        if (w == "f") {
            finishFont();
            m_currentFont = p;
            m_fonts[p] = FontDef();
        } else if (w == "fcharset" && m_currentFont >= 0) {
            m_fonts[m_currentFont].codePage = rtfCodePageOfCharset(p, m_docCodePage);
            m_fonts[m_currentFont].symbol = p == 2;
        } else if (w == "cpg" && m_currentFont >= 0) {
            m_fonts[m_currentFont].codePage = p;
        } else if (w == "u") {
            emitUnit(uint(param < 0 ? param + 65536 : param));
            m_skip = s.unicodeSkip;
        } else if (w == "uc") {
            s.unicodeSkip = qBound(0, p, 16);
        }
        return;
    case Dest::ColorTable:
        if (w == "red") {
            m_red = qBound(0, p, 255);
            m_colorSet = true;
        } else if (w == "green") {
            m_green = qBound(0, p, 255);
            m_colorSet = true;
        } else if (w == "blue") {
            m_blue = qBound(0, p, 255);
            m_colorSet = true;
        }
        return;
    case Dest::InfoDate: {
        DateParts& d = m_dates[s.infoKey];
        if (w == "yr")
            d.year = p;
        else if (w == "mo")
            d.month = p;
        else if (w == "dy")
            d.day = p;
        else if (w == "hr")
            d.hour = p;
        else if (w == "min")
            d.minute = p;
        else if (w == "sec")
            d.second = p;
        return;
    }
    case Dest::Picture: {
        PictureDef& pict = m_pictures[s.picture];
        if (w == "pngblip")
            pict.kind = PictureDef::Png;
        else if (w == "jpegblip")
            pict.kind = PictureDef::Jpeg;
        else if (w == "emfblip" || w == "wmetafile" || w == "macpict" || w == "pmmetafile" ||
                 w == "dibitmap" || w == "wbitmap")
            pict.kind = PictureDef::Unsupported;
        else if (w == "picw")
            pict.pixelWidth = p;
        else if (w == "pich")
            pict.pixelHeight = p;
        else if (w == "picwgoal")
            pict.goalWidth = spacing(p);
        else if (w == "pichgoal")
            pict.goalHeight = spacing(p);
        else if (w == "picscalex")
            pict.scaleX = qBound(1, p, kMaxPictureScale);
        else if (w == "picscaley")
            pict.scaleY = qBound(1, p, kMaxPictureScale);
        return;
    }
    case Dest::ListTable:
        if (!m_lists.empty()) {
            ListDef& list = m_lists.back();
            if (w == "listid")
                list.id = p;
            else if (w == "levelnfc" && !list.levels.empty())
                list.levels.back().nfc = p;
            else if (w == "levelstartat" && !list.levels.empty())
                list.levels.back().start = qBound(0, p, 32767);
        }
        return;
    case Dest::LevelText:
        if (w == "u") {
            emitUnit(uint(param < 0 ? param + 65536 : param));
            m_skip = s.unicodeSkip;
        } else if (w == "uc") {
            s.unicodeSkip = qBound(0, p, 16);
        }
        return;
    case Dest::ListOverrideTable:
        if (!m_overrideEntries.empty()) {
            if (w == "listid")
                m_overrideEntries.back().first = p;
            else if (w == "ls")
                m_overrideEntries.back().second = p;
        }
        return;
    case Dest::Graphic:
        if (w == "width")
            m_graphics[s.graphic].width = p;
        else if (w == "height")
            m_graphics[s.graphic].height = p;
        else if (w == "u") {
            emitUnit(uint(param < 0 ? param + 65536 : param));
            m_skip = s.unicodeSkip;
        }
        return;
    default:
        break;
    }

    // Document settings, wherever they stand.
    if (w == "ansi") {
        m_docCodePage = 1252;
    } else if (w == "mac") {
        m_docCodePage = 10000;
    } else if (w == "pc") {
        m_docCodePage = 437;
    } else if (w == "pca") {
        m_docCodePage = 850;
    } else if (w == "ansicpg") {
        if (hasParam && param > 0) m_docCodePage = param;
    } else if (w == "deff") {
        m_defaultFont = p;
    } else if (w == "paperw" || w == "paperh" || w == "margl" || w == "margr" || w == "margt" ||
               w == "margb" || w == "vieww" || w == "viewh" || w == "viewscale" ||
               w == "viewkind" || w == "readonlydoc" || w == "deftab") {
        m_docValues[w] = p;
    }
    // Characters.
    else if (w == "par") {
        if (s.dest == Dest::Text) paragraph();
    } else if (w == "line") {
        emitText(QString(QChar(QChar::LineSeparator)));
    } else if (w == "tab") {
        emitText(QStringLiteral("\t"));
    } else if (w == "sect") {
        if (s.dest == Dest::Text) paragraph();
    } else if (w == "page") {
        if (s.dest == Dest::Text) {
            paragraph();
            m_blockPageBreak = true;
        }
    } else if (w == "emdash") {
        emitText(QString(QChar(0x2014)));
    } else if (w == "endash") {
        emitText(QString(QChar(0x2013)));
    } else if (w == "bullet") {
        emitText(QString(QChar(0x2022)));
    } else if (w == "lquote") {
        emitText(QString(QChar(0x2018)));
    } else if (w == "rquote") {
        emitText(QString(QChar(0x2019)));
    } else if (w == "ldblquote") {
        emitText(QString(QChar(0x201C)));
    } else if (w == "rdblquote") {
        emitText(QString(QChar(0x201D)));
    } else if (w == "emspace") {
        emitText(QString(QChar(0x2003)));
    } else if (w == "enspace") {
        emitText(QString(QChar(0x2002)));
    } else if (w == "qmspace") {
        emitText(QString(QChar(0x2005)));
    } else if (w == "zwj") {
        emitText(QString(QChar(0x200D)));
    } else if (w == "zwnj") {
        emitText(QString(QChar(0x200C)));
    } else if (w == "ltrmark") {
        emitText(QString(QChar(0x200E)));
    } else if (w == "rtlmark") {
        emitText(QString(QChar(0x200F)));
    } else if (w == "u") {
        emitUnit(uint(param < 0 ? param + 65536 : param));
        m_skip = s.unicodeSkip;
    } else if (w == "uc") {
        s.unicodeSkip = qBound(0, p, 16);
    }
    // Character formatting.
    else if (w == "plain") {
        c = CharState();
    } else if (w == "b") {
        c.bold = p != 0;
    } else if (w == "i") {
        c.italic = p != 0;
    } else if (w == "ul" || w == "ulw") {
        c.underline = p != 0 ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
    } else if (w == "uld") {
        c.underline = QTextCharFormat::DotLine;
    } else if (w == "uldash") {
        c.underline = QTextCharFormat::DashUnderline;
    } else if (w == "uldashd") {
        c.underline = QTextCharFormat::DashDotLine;
    } else if (w == "uldashdd") {
        c.underline = QTextCharFormat::DashDotDotLine;
    } else if (w == "ulwave") {
        c.underline = QTextCharFormat::WaveUnderline;
    } else if (w == "uldb" || w == "ulth") {
        c.underline = QTextCharFormat::SingleUnderline;
    } else if (w == "ulnone") {
        c.underline = QTextCharFormat::NoUnderline;
    } else if (w == "strike" || w == "striked") {
        c.strike = p != 0;
    } else if (w == "super") {
        c.script = 1;
    } else if (w == "sub") {
        c.script = -1;
    } else if (w == "nosupersub") {
        c.script = 0;
    } else if (w == "up") {
        // Raised or lowered by half-points: how other writers mark scripts.
        c.script = (hasParam ? param : 6) > 0 ? 1 : 0;
    } else if (w == "dn") {
        c.script = (hasParam ? param : 6) > 0 ? -1 : 0;
    } else if (w == "f") {
        c.font = p;
    } else if (w == "fs") {
        c.halfPoints = hasParam ? qBound(kMinHalfPoints, param, kMaxHalfPoints) : 24;
    } else if (w == "cf") {
        c.foreground = p;
    } else if (w == "cb" || w == "highlight" || w == "chcbpat") {
        c.background = p;
    } else if (w == "caps") {
        c.caps = p != 0 ? 1 : 0;
    } else if (w == "scaps") {
        c.caps = p != 0 ? 2 : 0;
    } else if (w == "v") {
        c.hidden = p != 0;
    }
    // Paragraph formatting.
    else if (w == "pard") {
        pa = ParaState();
    } else if (w == "ql") {
        pa.alignment = Qt::AlignLeft;
    } else if (w == "qr") {
        pa.alignment = Qt::AlignRight;
    } else if (w == "qc") {
        pa.alignment = Qt::AlignHCenter;
    } else if (w == "qj" || w == "qd") {
        pa.alignment = Qt::AlignJustify;
    } else if (w == "li" || w == "lin") {
        pa.leftIndent = length(param);
    } else if (w == "ri" || w == "rin") {
        pa.rightIndent = length(param);
    } else if (w == "fi") {
        pa.firstIndent = length(param);
    } else if (w == "sb") {
        pa.spaceBefore = spacing(param);
    } else if (w == "sa") {
        pa.spaceAfter = spacing(param);
    } else if (w == "sl") {
        pa.lineSpacing = length(param);
    } else if (w == "slmult") {
        pa.lineMultiple = p != 0;
    } else if (w == "tqr") {
        pa.nextTabType = QTextOption::RightTab;
    } else if (w == "tqc") {
        pa.nextTabType = QTextOption::CenterTab;
    } else if (w == "tqdec") {
        pa.nextTabType = QTextOption::DelimiterTab;
    } else if (w == "tx" || w == "tb") {
        if (pa.tabs.size() < 256) {
            QTextOption::Tab tab(spacing(param) / kTwipsPerUnit, pa.nextTabType,
                                 pa.nextTabType == QTextOption::DelimiterTab ? QChar('.')
                                                                             : QChar());
            pa.tabs.append(tab);
        }
        pa.nextTabType = QTextOption::LeftTab;
    } else if (w == "pagebb") {
        pa.pageBreakBefore = p != 0;
    } else if (w == "ls") {
        pa.list = qMax(0, p);
    } else if (w == "ilvl") {
        pa.listLevel = qBound(0, p, 8);
    } else if (w == "rtlpar") {
        pa.rightToLeft = true;
    } else if (w == "ltrpar") {
        pa.rightToLeft = false;
    }
}

int Reader::currentCodePage() const
{
    const State& s = m_stack.back();
    int font = -1;
    if (s.dest == Dest::FontTable)
        font = m_currentFont;
    else
        font = s.chr.font >= 0 ? s.chr.font : m_defaultFont;
    const auto it = m_fonts.find(font);
    if (it != m_fonts.end()) {
        if (it->second.symbol) return kRtfSymbolCodePage;
        if (it->second.codePage > 0) return it->second.codePage;
    }
    return m_docCodePage;
}

void Reader::textByte(char c)
{
    if (m_stack.empty()) return;
    m_starPending = false;
    State& s = top();
    if (s.dest == Dest::Skip) return;
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (s.dest) {
    case Dest::Picture:
        if (hexValue(c) >= 0 && s.picture >= 0) m_pictures[s.picture].hex.append(c);
        return;
    case Dest::ColorTable:
        if (c == ';') {
            m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_colorSet = false;
            m_red = m_green = m_blue = 0;
        }
        return;
    case Dest::FontTable:
        if (c == ';') {
            flushBytes();
            finishFont();
            return;
        }
        break;
    case Dest::Info:
    case Dest::InfoDate:
    case Dest::Background:
        return;
    default:
        break;
    }
    if (c == '\t' && s.dest == Dest::Text) {
        flushBytes();
        emitText(QStringLiteral("\t"));
        return;
    }
    m_bytes.append(c);
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty()) return;
    const QByteArray bytes = m_bytes;
    m_bytes.clear();
    emitText(decodeRtfBytes(bytes, currentCodePage()));
}

void Reader::emitUnit(uint unit)
{
    flushBytes();
    QString text;
    if (unit > 0xFFFF && unit <= 0x10FFFF) {
        const char32_t cp = unit;
        text = QString::fromUcs4(&cp, 1);
    } else if (unit <= 0xFFFF) {
        text = QString(QChar(char16_t(unit)));
    } else {
        text = QString(QChar(QChar::ReplacementCharacter));
    }
    emitText(text);
}

void Reader::emitText(const QString& text)
{
    if (text.isEmpty() || m_stack.empty()) return;
    State& s = top();
    switch (s.dest) {
    case Dest::Text:
        emitTextToDocument(text);
        break;
    case Dest::FontTable:
        if (m_currentFont >= 0) m_fonts[m_currentFont].name += text;
        break;
    case Dest::InfoText:
        m_info[s.infoKey] += text;
        break;
    case Dest::FieldInstruction:
        if (s.field >= 0) m_fieldInstructions[s.field] += text;
        break;
    case Dest::Graphic:
        if (s.graphic >= 0) m_graphics[s.graphic].name += text;
        break;
    case Dest::ShapeName:
        m_shapeName += text;
        break;
    case Dest::ShapeValue:
        m_shapeValue += text;
        break;
    case Dest::LevelText:
        if (!m_lists.empty() && !m_lists.back().levels.empty())
            m_lists.back().levels.back().text += text;
        break;
    default:
        break;
    }
}

void Reader::emitTextToDocument(const QString& input)
{
    if (top().chr.hidden) return;
    enterTables(contentDepth());
    State& s = top();
    QString text = input;
    if (s.swallowNext) {
        s.swallowNext = false;
        text.remove(0, text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
    }
    // Paragraph separators end paragraphs; characters the document keeps for
    // its own structure never enter it.
    QString piece;
    const QTextCharFormat format = charFormat(s);
    auto flushPiece = [&] {
        if (piece.isEmpty()) return;
        if (!m_runText.isEmpty() && format != m_runFormat) flushRun();
        m_runFormat = format;
        m_runText += piece;
        piece.clear();
    };
    for (const QChar ch : std::as_const(text)) {
        const char16_t u = ch.unicode();
        if (u == '\n' || u == 0x2029) {
            flushPiece();
            paragraph();
        } else if (u == '\r' || u == 0) {
            continue;
        } else if (u >= 0xFDD0 && u <= 0xFDEF) {
            piece += QChar(QChar::ReplacementCharacter);
        } else {
            piece += ch;
        }
    }
    flushPiece();
}

void Reader::flushRun()
{
    if (m_runText.isEmpty()) return;
    m_cursor.insertText(m_runText, m_runFormat);
    m_runText.clear();
}

QTextCharFormat Reader::charFormat(const State& s) const
{
    QTextCharFormat f;
    const CharState& c = s.chr;
    const int fontIndex = c.font >= 0 ? c.font : m_defaultFont;
    const auto it = m_fonts.find(fontIndex);
    if (it != m_fonts.end() && !it->second.name.isEmpty())
        f.setFontFamilies(QStringList{it->second.name});
    f.setFontPointSize(c.halfPoints / 2.0);
    if (c.bold) f.setFontWeight(QFont::Bold);
    if (c.italic) f.setFontItalic(true);
    if (c.underline != QTextCharFormat::NoUnderline) f.setUnderlineStyle(c.underline);
    if (c.strike) f.setFontStrikeOut(true);
    if (c.script > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.script < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (c.foreground > 0 && c.foreground < m_colors.size() && m_colors[c.foreground].isValid())
        f.setForeground(m_colors[c.foreground]);
    if (c.background > 0 && c.background < m_colors.size() && m_colors[c.background].isValid())
        f.setBackground(m_colors[c.background]);
    if (c.caps == 1)
        f.setFontCapitalization(QFont::AllUppercase);
    else if (c.caps == 2)
        f.setFontCapitalization(QFont::SmallCaps);
    if (!s.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(s.href);
    }
    if (s.listText) f.setProperty(kListMarkerProperty, true);
    return f;
}

QTextBlockFormat Reader::blockFormat(const ParaState& p) const
{
    QTextBlockFormat f;
    if (p.alignment != Qt::AlignLeft) f.setAlignment(p.alignment);
    if (p.leftIndent) f.setLeftMargin(p.leftIndent / kTwipsPerUnit);
    if (p.rightIndent) f.setRightMargin(p.rightIndent / kTwipsPerUnit);
    if (p.firstIndent) f.setTextIndent(p.firstIndent / kTwipsPerUnit);
    if (p.spaceBefore) f.setTopMargin(p.spaceBefore / kTwipsPerUnit);
    if (p.spaceAfter) f.setBottomMargin(p.spaceAfter / kTwipsPerUnit);
    if (p.lineSpacing > 0 && p.lineMultiple)
        f.setLineHeight(qMin(p.lineSpacing, kMaxLineMultiple) * 100.0 / 240.0,
                        QTextBlockFormat::ProportionalHeight);
    else if (p.lineSpacing > 0)
        f.setLineHeight(p.lineSpacing / kTwipsPerUnit, QTextBlockFormat::MinimumHeight);
    else if (p.lineSpacing < 0 && p.lineSpacing > -2147483647)
        f.setLineHeight(-p.lineSpacing / kTwipsPerUnit, QTextBlockFormat::FixedHeight);
    if (!p.tabs.isEmpty()) f.setTabPositions(p.tabs);
    if (p.pageBreakBefore) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.rightToLeft) f.setLayoutDirection(Qt::RightToLeft);
    const ResolvedList list = resolveList(p);
    if (list.def) {
        // The tab after the marker goes to the item's text, as word
        // processors have it (a tab stop counts from where the marker stands).
        if (p.firstIndent < 0 && p.tabs.isEmpty())
            f.setTabPositions(
                {QTextOption::Tab(-p.firstIndent / kTwipsPerUnit, QTextOption::LeftTab)});
        f.setProperty(kListStyleProperty, int(listStyleOf(list.def->levels[list.level])));
        f.setProperty(kListLevelProperty, list.level);
        f.setProperty(kListNumberProperty, list.number);
    }
    return f;
}

ResolvedList Reader::resolveList(const ParaState& p) const
{
    ResolvedList r;
    if (p.list <= 0) return r;
    const auto it = m_overrides.find(p.list);
    if (it == m_overrides.end()) return r;
    for (const ListDef& def : m_lists) {
        if (def.id != it->second || def.levels.empty()) continue;
        r.number = p.list;
        r.def = &def;
        r.level = qMin(p.listLevel, int(def.levels.size()) - 1);
        break;
    }
    return r;
}

QString Reader::nextListMarker(const ResolvedList& list)
{
    std::vector<int>& counters = m_listCounters[list.number];
    counters.resize(list.def->levels.size(), 0);
    const ListLevelDef& level = list.def->levels[list.level];
    counters[list.level] = counters[list.level] > 0 ? counters[list.level] + 1 : level.start;
    // A higher level starts the levels below it again.
    for (size_t i = list.level + 1; i < counters.size(); ++i)
        counters[i] = 0;
    QString marker;
    const qsizetype length = level.text.isEmpty() ? 0 : level.text.at(0).unicode();
    const QString body = level.text.mid(1, length);
    for (const QChar ch : body) {
        const int code = ch.unicode();
        if (code < int(list.def->levels.size()))
            marker += levelNumber(list.def->levels[code], qMax(1, counters[code]));
        else if (code >= 0x20)
            marker += ch;
    }
    if (marker.isEmpty() && level.nfc != 255) {
        if (level.nfc == 23)
            marker = QString(QChar(0x2022));
        else
            marker = levelNumber(level, counters[list.level]) + QLatin1Char('.');
    }
    return marker.isEmpty() ? QString() : marker + QLatin1Char('\t');
}

void Reader::applyBlockFormat()
{
    const State fallback;
    const State& s = m_stack.empty() ? fallback : m_stack.back();
    QTextBlockFormat bf = blockFormat(s.para);
    if (m_blockPageBreak) {
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_blockPageBreak = false;
    }
    m_cursor.setBlockFormat(bf);
    const ResolvedList list = resolveList(s.para);
    if (list.def) {
        const QString marker = nextListMarker(list);
        if (!m_paragraphHasListText && !marker.isEmpty()) {
            // The platform keeps the marker in the text, as \listtext holds it.
            State markerState = s;
            markerState.href.clear();
            markerState.listText = true;
            QTextCursor start(m_document);
            start.setPosition(m_cursor.block().position());
            start.insertText(marker, charFormat(markerState));
        }
    }
    m_paragraphHasListText = false;
    if (m_cursor.block().length() <= 1) {
        QTextCharFormat cf = charFormat(s);
        cf.clearProperty(QTextFormat::AnchorHref);
        cf.clearProperty(QTextFormat::IsAnchor);
        m_cursor.setBlockCharFormat(cf);
    }
}

void Reader::paragraph()
{
    flushBytes();
    enterTables(contentDepth());
    flushRun();
    applyBlockFormat();
    m_cursor.insertBlock();
}

void Reader::finishDocument()
{
    flushRun();
    if (contentDepth() == 0) {
        // The last paragraph follows the tables.
        while (!m_tables.empty())
            closeTable();
        applyBlockFormat();
        return;
    }
    // The last paragraph is in a cell, unless that cell has ended.
    if (int(m_tables.size()) >= contentDepth() && !m_tables.back().needsMove) applyBlockFormat();
    while (!m_tables.empty())
        closeTable();
}

bool Reader::tableWord(const QByteArray& w, bool hasParam, int param)
{
    State& s = top();
    ParaState& pa = s.para;
    const bool text = s.dest == Dest::Text;
    if (w == "intbl") {
        pa.inTable = !hasParam || param != 0;
    } else if (w == "itap") {
        pa.nesting = qBound(0, param, kMaxTableDepth);
    } else if (w == "cell") {
        if (text) endCell(1);
    } else if (w == "nestcell") {
        if (text) endCell(qMax(2, pa.tableDepth()));
    } else if (w == "row") {
        if (text) endRow(1);
    } else if (w == "nestrow") {
        endRow(qMax(2, pa.tableDepth()));
    } else if (w == "trowd") {
        m_rowDefDepth = text ? 1 : qMax(2, pa.tableDepth());
        m_rowDefs[m_rowDefDepth] = RowDef();
        m_border = nullptr;
    } else if (w == "brdrt" || w == "brdrb" || w == "brdrl" || w == "brdrr" || w == "brdrbtw" ||
               w == "brdrbar" || w == "box") {
        m_border = nullptr; // paragraph borders are not kept
    } else if (w.startsWith("brdr")) {
        if (!m_border) return true;
        if (w == "brdrw")
            m_border->width = qBound(0, param, 1200);
        else if (w == "brdrcf")
            m_border->color = qMax(0, param);
        else if (w == "brdrnone" || w == "brdrnil")
            m_border->style = QTextFrameFormat::BorderStyle_None;
        else if (w == "brdrdb")
            m_border->style = QTextFrameFormat::BorderStyle_Double;
        else if (w == "brdrdot")
            m_border->style = QTextFrameFormat::BorderStyle_Dotted;
        else if (w == "brdrdash" || w == "brdrdashsm")
            m_border->style = QTextFrameFormat::BorderStyle_Dashed;
        else if (w == "brdrdashd")
            m_border->style = QTextFrameFormat::BorderStyle_DotDash;
        else if (w == "brdrdashdd")
            m_border->style = QTextFrameFormat::BorderStyle_DotDotDash;
        else if (w == "brdrinset")
            m_border->style = QTextFrameFormat::BorderStyle_Inset;
        else if (w == "brdroutset")
            m_border->style = QTextFrameFormat::BorderStyle_Outset;
        else if (w == "brdrengrave")
            m_border->style = QTextFrameFormat::BorderStyle_Groove;
        else if (w == "brdremboss")
            m_border->style = QTextFrameFormat::BorderStyle_Ridge;
    } else {
        RowDef& def = m_rowDefs[m_rowDefDepth];
        CellDef& cell = def.next;
        static const std::pair<const char*, Edge> rowBorders[] = {
            {"trbrdrt", Top},   {"trbrdrl", Left},    {"trbrdrb", Bottom},
            {"trbrdrr", Right}, {"trbrdrh", InsideH}, {"trbrdrv", InsideV}};
        static const std::pair<const char*, Edge> cellBorders[] = {
            {"clbrdrt", Top}, {"clbrdrl", Left}, {"clbrdrb", Bottom}, {"clbrdrr", Right}};
        // Word, and others after it, write the top padding as \clpadl and the left as \clpadt.
        static const std::pair<const char*, Edge> paddings[] = {
            {"clpadl", Top}, {"clpadt", Left}, {"clpadb", Bottom}, {"clpadr", Right}};
        static const std::pair<const char*, Edge> rowPaddings[] = {
            {"trpaddt", Top}, {"trpaddl", Left}, {"trpaddb", Bottom}, {"trpaddr", Right}};
        for (const auto& [word, edge] : rowBorders)
            if (w == word) {
                m_border = &def.borders[edge];
                *m_border = BorderDef();
                m_border->set = true;
                return true;
            }
        for (const auto& [word, edge] : cellBorders)
            if (w == word) {
                m_border = &cell.borders[edge];
                *m_border = BorderDef();
                m_border->set = true;
                return true;
            }
        for (const auto& [word, edge] : paddings)
            if (w == word) {
                cell.padding[edge] = spacing(param);
                return true;
            }
        for (const auto& [word, edge] : rowPaddings)
            if (w == word) {
                def.padding[edge] = spacing(param);
                return true;
            }
        if (w == "trgaph")
            def.gapHalf = spacing(param);
        else if (w == "trleft")
            def.left = length(param);
        else if (w == "trql")
            def.alignment = Qt::AlignLeft;
        else if (w == "trqc")
            def.alignment = Qt::AlignHCenter;
        else if (w == "trqr")
            def.alignment = Qt::AlignRight;
        else if (w == "clcbpat")
            cell.background = qMax(0, param);
        else if (w == "clvertalt")
            cell.vertical = 0;
        else if (w == "clvertalc")
            cell.vertical = 1;
        else if (w == "clvertalb")
            cell.vertical = 2;
        else if (w == "clvmgf")
            cell.verticalFirst = true;
        else if (w == "clvmrg")
            cell.verticalNext = true;
        else if (w == "clmrg")
            cell.horizontalNext = true;
        else if (w == "cellx") {
            cell.right = length(param);
            if (def.cells.size() < size_t(kMaxTableColumns)) def.cells.push_back(cell);
            def.next = CellDef();
            m_border = nullptr;
        } else if (w != "clmgf") {
            return false;
        }
    }
    return true;
}

namespace {

// Whether position lies in the cell or frame that holds the cursor.
bool inSameContainer(const QTextCursor& cursor, int position)
{
    QTextCursor other(cursor.document());
    other.setPosition(position);
    if (other.currentFrame() != cursor.currentFrame()) return false;
    if (QTextTable* table = cursor.currentTable())
        return other.currentTable() == table && table->cellAt(other) == table->cellAt(cursor);
    return true;
}

} // namespace

// Makes row exist. Each change of a table's rows costs as much as the table,
// so rows come in growing batches, and closeTable takes back what was not read.
void ensureRow(QTextTable* table, int row)
{
    if (row < table->rows()) return;
    table->appendRows(qMax(row - table->rows() + 1, qMin(table->rows(), 4096)));
}

void Reader::enterTables(int depth, bool runInCell)
{
    depth = qBound(0, depth, kMaxTableDepth);
    bool flushed = false;
    auto flushOnce = [&] {
        if (!flushed) flushRun();
        flushed = true;
    };
    while (int(m_tables.size()) > depth) {
        flushOnce();
        closeTable();
    }
    for (int level = 0; level < depth; ++level) {
        if (level == int(m_tables.size())) {
            if (!runInCell) flushOnce();
            openTable();
            continue;
        }
        if (!m_tables[level].needsMove) continue;
        flushOnce();
        // Going on to the next cell ends the tables inside the one left.
        while (int(m_tables.size()) > level + 1)
            closeTable();
        OpenTable& t = m_tables[level];
        QTextTable* table = t.table;
        ensureRow(table, t.row);
        if (t.cell >= table->columns()) table->appendColumns(t.cell - table->columns() + 1);
        m_cursor.setPosition(table->cellAt(t.row, t.cell).firstPosition());
        t.needsMove = false;
        t.rowBegun = true;
    }
}

void Reader::openTable()
{
    const QTextBlock block = m_cursor.block();
    const int start = block.position();
    // Qt keeps a paragraph before every table; the empty one that \par
    // began before the table is that one, not one of its own.
    const bool joined = block.length() <= 1 && block.previous().isValid() &&
                        inSameContainer(m_cursor, block.previous().position());
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setBorderCollapse(true);
    QTextTable* table = m_cursor.insertTable(1, 1, format);
    if (joined) {
        QTextCursor join(m_document);
        join.setPosition(start);
        join.deletePreviousChar();
    }
    OpenTable t;
    t.table = table;
    m_tables.push_back(std::move(t));
}

void Reader::closeTable()
{
    const int depth = int(m_tables.size());
    OpenTable t = std::move(m_tables.back());
    m_tables.pop_back();
    // A row that never ended (the document or the table stopped in it) counts as one.
    if (t.rowBegun) t.rows.push_back({m_rowDefs[depth], t.cell + (t.needsMove ? 0 : 1)});
    // Rows are added ahead of need; those not read go.
    const int rows = int(t.rows.size());
    if (rows > 0 && t.table->rows() > rows) t.table->removeRows(rows, t.table->rows() - rows);
    layOutTable(t);
    m_cursor.setPosition(t.table->lastPosition() + 1);
}

void Reader::endCell(int depth)
{
    // A paragraph that a cell end closes is a cell's, \intbl or not.
    ParaState& para = top().para;
    const bool implied = para.tableDepth() < depth;
    if (implied) {
        para.inTable = true;
        if (depth > 1) para.nesting = depth;
    }
    enterTables(depth, implied);
    flushRun();
    applyBlockFormat();
    OpenTable& t = m_tables.back();
    if (t.cell + 1 >= kMaxTableColumns) {
        m_cursor.insertBlock(); // the last cell takes the rest of the row
        return;
    }
    ++t.cell;
    t.needsMove = true;
}

void Reader::endRow(int depth)
{
    if (int(m_tables.size()) < depth) {
        // A row with no cell before it, or no table at all.
        if (contentDepth() < depth) {
            if (depth == 1 && top().dest == Dest::Text) paragraph();
            return;
        }
        enterTables(depth);
    }
    flushRun();
    while (int(m_tables.size()) > depth)
        closeTable();
    OpenTable& t = m_tables[depth - 1];
    if (!t.needsMove) applyBlockFormat(); // content after the last \cell
    int cells = t.cell + (t.needsMove ? 0 : 1);
    QTextTable* table = t.table;
    ensureRow(table, t.row);
    const RowDef& def = m_rowDefs[depth];
    cells = qMax(cells, int(def.cells.size()));
    if (cells > table->columns()) table->appendColumns(cells - table->columns());
    t.rows.push_back({def, cells});
    ++t.row;
    t.cell = 0;
    t.needsMove = true;
    t.rowBegun = false;
}

QTextTableCellFormat Reader::cellFormat(const OpenTable::Row& row, int index, int rowIndex,
                                        bool lastRow) const
{
    QTextTableCellFormat f;
    const RowDef& def = row.def;
    const CellDef* cell = index < int(def.cells.size()) ? &def.cells[index] : nullptr;
    for (const Edge e : {Top, Left, Bottom, Right}) {
        const CellEdge edge = e == Top      ? CellEdge::Top
                              : e == Left   ? CellEdge::Left
                              : e == Bottom ? CellEdge::Bottom
                                            : CellEdge::Right;
        int padding = cell && cell->padding[e] >= 0 ? cell->padding[e] : def.padding[e];
        if (padding < 0) padding = e == Left || e == Right ? def.gapHalf : 0;
        setCellPadding(f, edge, padding / kTwipsPerUnit);
        // Without a border of its own a cell takes the row's.
        const bool firstCell = index == 0, lastCell = index + 1 >= row.cells;
        const Edge rowEdge = e == Top      ? (rowIndex == 0 ? Top : InsideH)
                             : e == Bottom ? (lastRow ? Bottom : InsideH)
                             : e == Left   ? (firstCell ? Left : InsideV)
                                           : (lastCell ? Right : InsideV);
        const BorderDef& b = cell && cell->borders[e].set ? cell->borders[e] : def.borders[rowEdge];
        if (!b.set) continue;
        const QColor color =
            b.color > 0 && b.color < m_colors.size() ? m_colors[b.color] : QColor();
        setCellBorder(f, edge, (b.width > 0 ? b.width : 10) / kTwipsPerUnit, color, b.style);
    }
    if (cell) {
        if (cell->background > 0 && cell->background < m_colors.size() &&
            m_colors[cell->background].isValid())
            f.setBackground(m_colors[cell->background]);
        if (cell->vertical == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (cell->vertical == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignBottom);
    }
    return f;
}

void Reader::layOutTable(OpenTable& t)
{
    QTextTable* table = t.table;
    const int rowCount = qMin(int(t.rows.size()), table->rows());
    // Where each row's definition puts its cells: a cell merged into the one
    // before (\clmrg) widens it.
    struct Placed {
        int first = 0; // its definition, and the column it was read into
        int right = 0; // its right edge, twips
        int start = 0; // its column in the laid-out table
        int span = 1;
        std::vector<int> merged; // columns read into it as well
    };
    std::vector<std::vector<Placed>> placed(rowCount);
    std::vector<int> edges;
    for (int r = 0; r < rowCount; ++r) {
        const OpenTable::Row& row = t.rows[r];
        const std::vector<CellDef>& cells = row.def.cells;
        if (cells.empty() || int(cells.size()) < row.cells) continue; // read as it came
        int last = row.def.left;
        edges.push_back(last);
        for (int j = 0; j < int(cells.size()); ++j) {
            const int right = qMax(cells[j].right, last + 1);
            if (cells[j].horizontalNext && !placed[r].empty()) {
                placed[r].back().right = right;
                placed[r].back().merged.push_back(j);
            } else {
                placed[r].push_back({j, right, 0, 1, {}});
            }
            edges.push_back(right);
            last = right;
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const int columns = qMax(0, int(edges.size()) - 1);
    const bool gridded = columns > 0 && columns <= kMaxTableColumns;
    bool moves = false;
    if (gridded) {
        auto column = [&](int edge) {
            return int(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin());
        };
        for (int r = 0; r < rowCount; ++r) {
            int left = t.rows[r].def.left;
            for (Placed& p : placed[r]) {
                p.start = column(left);
                p.span = qMax(1, column(p.right) - p.start);
                left = p.right;
                moves = moves || p.start != p.first || p.span != 1 || !p.merged.empty();
            }
        }
    }
    if (moves) {
        if (columns > table->columns()) table->appendColumns(columns - table->columns());
        for (int r = 0; r < rowCount; ++r) {
            if (placed[r].empty()) continue;
            // Every cell's content is taken out, the row laid out and the content put back.
            struct Content {
                QTextDocumentFragment fragment;
                QTextBlockFormat blockFormat;
                QTextCharFormat charFormat;
            };
            std::vector<Content> contents;
            const int read = t.rows[r].cells;
            for (int c = 0; c < read && c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                QTextCursor range(m_document);
                range.setPosition(cell.firstPosition());
                const QTextBlock first = range.block();
                range.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                contents.push_back({range.selection(), first.blockFormat(), first.charFormat()});
                range.removeSelectedText();
            }
            for (const Placed& p : placed[r])
                if (p.span > 1) table->mergeCells(r, p.start, 1, p.span);
            for (const Placed& p : placed[r]) {
                std::vector<int> sources{p.first};
                sources.insert(sources.end(), p.merged.begin(), p.merged.end());
                QTextCursor into(m_document);
                into.setPosition(table->cellAt(r, p.start).firstPosition());
                bool first = true;
                for (const int source : sources) {
                    if (source >= int(contents.size())) continue;
                    const Content& content = contents[source];
                    if (content.fragment.isEmpty()) continue;
                    if (!first) into.insertBlock(content.blockFormat, content.charFormat);
                    const int at = into.position();
                    into.insertFragment(content.fragment);
                    // The fragment's first paragraph takes the format of the one it
                    // goes into (the cell's own format is the block's character format).
                    QTextCursor head(m_document);
                    head.setPosition(at);
                    head.setBlockFormat(content.blockFormat);
                    first = false;
                }
            }
        }
    }
    for (int r = 0; r < rowCount; ++r) {
        const OpenTable::Row& row = t.rows[r];
        const bool lastRow = r + 1 == rowCount;
        if (placed[r].empty() || !gridded) {
            for (int c = 0; c < row.cells && c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                cell.setFormat(cellFormat(row, c, r, lastRow));
            }
            continue;
        }
        for (const Placed& p : placed[r]) {
            if (p.start >= table->columns()) continue;
            QTextTableCell cell = table->cellAt(r, p.start);
            cell.setFormat(cellFormat(row, p.first, r, lastRow));
            // A cell that goes on from the one above (\clvmrg) becomes part of it.
            if (r == 0 || !row.def.cells[p.first].verticalNext) continue;
            const QTextTableCell above = table->cellAt(r - 1, p.start);
            if (!above.isValid() || above.column() != p.start ||
                above.columnSpan() != cell.columnSpan())
                continue;
            table->mergeCells(above.row(), p.start, r - above.row() + 1, cell.columnSpan());
        }
    }
    QTextTableFormat format = table->format();
    if (gridded && columns == table->columns()) {
        QList<QTextLength> widths;
        for (int c = 0; c < columns; ++c)
            widths.append(
                QTextLength(QTextLength::FixedLength, (edges[c + 1] - edges[c]) / kTwipsPerUnit));
        format.setColumnWidthConstraints(widths);
    }
    if (!t.rows.empty()) {
        const RowDef& first = t.rows.front().def;
        format.setAlignment(first.alignment);
        if (first.left > 0) format.setLeftMargin(first.left / kTwipsPerUnit);
    }
    table->setFormat(format);
}

void Reader::finishFont()
{
    if (m_currentFont < 0) return;
    FontDef& f = m_fonts[m_currentFont];
    f.name = f.name.trimmed();
    m_currentFont = -1;
}

void Reader::finishPicture(const PictureDef& pict)
{
    QByteArray bytes = pict.binary;
    if (bytes.isEmpty() && !pict.hex.isEmpty()) bytes = QByteArray::fromHex(pict.hex);
    if (bytes.isEmpty() || pict.kind == PictureDef::Unsupported) return;
    QString name;
    if (bytes.startsWith("\x89PNG"))
        name = QStringLiteral("Picture.png");
    else if (bytes.startsWith("\xFF\xD8"))
        name = QStringLiteral("Picture.jpg");
    else
        return; // only PNG and JPEG pictures are read
    QSizeF size;
    const double sx = pict.scaleX > 0 ? pict.scaleX / 100.0 : 1.0;
    const double sy = pict.scaleY > 0 ? pict.scaleY / 100.0 : 1.0;
    if (pict.goalWidth > 0 && pict.goalHeight > 0)
        size = QSizeF(pict.goalWidth / kTwipsPerUnit * sx, pict.goalHeight / kTwipsPerUnit * sy);
    else if (pict.pixelWidth > 0 && pict.pixelHeight > 0)
        size = QSizeF(pict.pixelWidth * sx, pict.pixelHeight * sy);
    else if (pict.scaleX != 100 || pict.scaleY != 100) {
        QBuffer buffer(&bytes);
        const QSize natural = QImageReader(&buffer).size();
        if (natural.isValid()) size = QSizeF(natural.width() * sx, natural.height() * sy);
    }
    size = shownSize(bytes, size);
    enterTables(contentDepth());
    flushRun();
    const QTextCharFormat format = charFormat(top());
    attachments().insert(m_cursor, name, bytes, size, &format);
}

void Reader::finishGraphic(const GraphicDef& graphic)
{
    const QString name = graphic.name.trimmed();
    if (name.isEmpty()) return;
    std::optional<QByteArray> bytes;
    if (m_loader) bytes = m_loader(name);
    if (!bytes || bytes->isEmpty()) {
        ++m_missingAttachments;
        return;
    }
    QSizeF size;
    if (graphic.width > 0 && graphic.height > 0)
        size =
            QSizeF(spacing(graphic.width) / kTwipsPerUnit, spacing(graphic.height) / kTwipsPerUnit);
    size = shownSize(*bytes, size);
    enterTables(contentDepth());
    flushRun();
    const QTextCharFormat format = charFormat(top());
    attachments().insert(m_cursor, name, *bytes, size, &format);
}

QVariantMap Reader::attributes() const
{
    QVariantMap a;
    a.insert(kDocumentTypeDocumentAttribute, kRTFTextDocumentType);
    auto info = [&](const char* key) -> QString {
        const auto it = m_info.find(QString::fromLatin1(key));
        return it == m_info.end() ? QString() : it->second;
    };
    const std::pair<const char*, QString> texts[] = {
        {"title", kTitleDocumentAttribute},         {"subject", kSubjectDocumentAttribute},
        {"author", kAuthorDocumentAttribute},       {"company", kCompanyDocumentAttribute},
        {"copyright", kCopyrightDocumentAttribute}, {"operator", kEditorDocumentAttribute},
        {"keywords", kKeywordsDocumentAttribute},
    };
    for (const auto& [rtfKey, attr] : texts) {
        const QString v = info(rtfKey);
        if (!v.isEmpty()) a.insert(attr, v);
    }
    QString comment = info("doccomm");
    if (comment.isEmpty()) comment = info("comment");
    if (!comment.isEmpty()) a.insert(kCommentDocumentAttribute, comment);
    const std::pair<const char*, QString> dates[] = {
        {"creatim", kCreationTimeDocumentAttribute},
        {"revtim", kModificationTimeDocumentAttribute},
    };
    for (const auto& [rtfKey, attr] : dates) {
        const auto it = m_dates.find(QString::fromLatin1(rtfKey));
        if (it == m_dates.end()) continue;
        const DateParts& d = it->second;
        const QDate date(d.year, d.month, d.day);
        const QTime time(qBound(0, d.hour, 23), qBound(0, d.minute, 59), qBound(0, d.second, 59));
        if (date.isValid()) a.insert(attr, QDateTime(date, time, Qt::LocalTime));
    }
    auto value = [&](const char* key, int* out) {
        const auto it = m_docValues.find(QByteArray(key));
        if (it == m_docValues.end()) return false;
        *out = it->second;
        return true;
    };
    int w = 0, h = 0, v = 0;
    if (value("paperw", &w) && value("paperh", &h) && w > 0 && h > 0)
        a.insert(kPaperSizeDocumentAttribute, QSizeF(w / 20.0, h / 20.0));
    if (value("vieww", &w) && value("viewh", &h) && w > 0 && h > 0)
        a.insert(kViewSizeDocumentAttribute, QSizeF(w / 20.0, h / 20.0));
    const std::pair<const char*, QString> margins[] = {
        {"margl", kLeftMarginDocumentAttribute},          {"margr", kRightMarginDocumentAttribute},
        {"margt", kTopMarginDocumentAttribute},           {"margb", kBottomMarginDocumentAttribute},
        {"deftab", kDefaultTabIntervalDocumentAttribute},
    };
    for (const auto& [rtfKey, attr] : margins)
        if (value(rtfKey, &v) && v >= 0) a.insert(attr, v / 20.0);
    if (value("viewscale", &v) && v > 0) a.insert(kViewZoomDocumentAttribute, double(v));
    if (value("viewkind", &v)) a.insert(kViewModeDocumentAttribute, v);
    if (value("readonlydoc", &v)) a.insert(kReadOnlyDocumentAttribute, v);
    if (m_backgroundColor.isValid()) a.insert(kBackgroundColorDocumentAttribute, m_backgroundColor);
    return a;
}

} // namespace

bool RtfReader::isRtf(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && i < 64 &&
           (data.at(i) == ' ' || data.at(i) == '\t' || data.at(i) == '\r' || data.at(i) == '\n'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

bool RtfReader::read(const QByteArray& rtf, QTextDocument* document,
                     QVariantMap* documentAttributes, const AttachmentLoader& attachments)
{
    if (documentAttributes) documentAttributes->clear();
    if (!document) {
        platform::log(QStringLiteral("RTF: no document to read into"));
        return false;
    }
    if (!isRtf(rtf)) {
        platform::log(QStringLiteral("RTF: the data is no RTF (%1 bytes)").arg(rtf.size()));
        return false;
    }
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    document->setProperty(kAttachmentNamesProperty, QVariant());
    Reader reader(rtf, document, attachments);
    reader.run();
    document->setUndoRedoEnabled(undo);
    if (documentAttributes) *documentAttributes = reader.attributes();
    return true;
}

} // namespace platform
