// Reading a document context back: its markup as a string, data or plain
// text, and its RTF rebuilt from the atoms, with characters outside ASCII
// escaped in the code page of the font in effect where they stand.

#include "Zaro/record/Conversion.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/text/CharsetNames.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/TextEncodings.h"
#include "frameworks/kernel/Node.h"
#include "platform/Base.h"
#include "platform/Log.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <cstring>
#include <memory>
#include <new>

namespace {

using kernel::Node;
using kernel::TreeNode;

// Contexts inside contexts deeper than this are damage (or a cycle).
inline constexpr int kMaximumNesting = 256;
inline constexpr quint64 kMaximumBuffer = 2147483647; // 2^31 - 1
// 2^40 lies far above kMaximumBuffer, so a capped size still fails the limit check, and far below
// 2^64, so adding two capped values cannot wrap.
inline constexpr quint64 kSaturated = quint64(1) << 40;

quint64 saturatedAdd(quint64 a, quint64 b)
{
    return std::min(a + b, kSaturated);
}

// The division tests for overflow before multiplying. With a = 2^30 and b = 2^12, kSaturated / b
// is 2^28, which a exceeds, so the cap is returned. A zero b skips the division and gives 0.
quint64 saturatedMultiply(quint64 a, quint64 b)
{
    return b && a > kSaturated / b ? kSaturated : std::min(a * b, kSaturated);
}

bool isComposite(const Node* node)
{
    return node->type() == kernel::ContextType;
}

const TreeNode* asTree(const Node* node)
{
    return dynamic_cast<const TreeNode*>(node);
}

// Leaves and characters of a context, repeats counted; each context is
// measured once, and one met again on its own path (a damaged graph) counts
// as empty.
struct Measure {
    quint64 leaves = 0;
    quint64 characters = 0;
};

// done holds finished results and path the contexts still open above this one. Because a shared
// context is multiplied instead of walked again, 30 levels that each hold the next one twice take
// 30 walks, not 2^30.
Measure measure(const Node* node, QHash<const Node*, Measure>& done, QSet<const Node*>& path)
{
    Measure m;
    const TreeNode* tree = asTree(node);
    if (!tree || path.contains(node) || path.size() > kMaximumNesting) return m;
    if (const auto found = done.constFind(node); found != done.cend()) return *found;
    path.insert(node);
    for (const kernel::Synapse& entry : tree->linkedNodes()) {
        const Node* member = entry.neuron();
        if (!member) continue;
        if (isComposite(member)) {
            const Measure inner = measure(member, done, path);
            m.leaves = saturatedAdd(m.leaves, saturatedMultiply(inner.leaves, entry.count()));
            m.characters =
                saturatedAdd(m.characters, saturatedMultiply(inner.characters, entry.count()));
        } else {
            m.leaves = saturatedAdd(m.leaves, entry.count());
            // Atoms with data, and leaves without a string, count as leaves but add no characters.
            if (member->isAtom() && member->hasString())
                m.characters = saturatedAdd(
                    m.characters, saturatedMultiply(quint64(member->string().size()), entry.count()));
        }
    }
    // Only ancestors may block a context, so it leaves the path here and can appear again beside
    // itself.
    path.remove(node);
    done.insert(node, m);
    return m;
}

// The leaves in document order, as measure() counts them.
void flatten(const Node* node, QSet<const Node*>& path, std::vector<const Node*>& leaves)
{
    // The same three guards as in measure(); they have to stay alike, or the leaf count reserved
    // from it would no longer match.
    const TreeNode* tree = asTree(node);
    if (!tree || path.contains(node) || path.size() > kMaximumNesting) return;
    path.insert(node);
    for (const kernel::Synapse& entry : tree->linkedNodes()) {
        const Node* member = entry.neuron();
        if (!member) continue;
        // Repeats are written out here: a context of 2 leaves with a count of 3 appends 6
        // pointers.
        for (quint32 i = 0; i < entry.count(); ++i) {
            if (isComposite(member))
                flatten(member, path, leaves);
            else
                leaves.push_back(member);
        }
    }
    path.remove(node);
}

// The pointers are borrowed from the node graph, which must outlive the vector.
std::vector<const Node*> leavesOf(const Node* node)
{
    std::vector<const Node*> leaves;
    QSet<const Node*> path;
    flatten(node, path, leaves);
    return leaves;
}

// Takes the markup one UTF-16 unit at a time, tracking brace depth and the font in effect. m_out
// holds the text since the last data atom and m_result everything before it, so after run() the
// whole is result() followed by output(). One writer serves one document, as its state is not
// reset.
class RichWriter {
public:
    RichWriter(int mode, bool* hasData) : m_mode(mode), m_hasData(hasData) {}
    void run(const std::vector<const Node*>& leaves);
    QByteArray& result() { return m_result; }
    QByteArray& output() { return m_out; }

private:
    void write(unichar c);
    void writeUnicode(unichar c)
    {
        // RTF reads \u as a signed 16-bit number. Without a "\uc" after the
        // font change a reader skips one fallback character after it.
        m_out += "\\u" + QByteArray::number(int(qint16(c)));
        const quint32 fallbacks = m_ucSeen ? std::min<quint32>(m_ucValue, 16) : 1;
        m_out += fallbacks ? QByteArray(qsizetype(fallbacks), '?') : QByteArray(" ");
    }
    void findCurrentFont();
    QByteArray bytesInEncoding(unichar c, uint32_t encoding);

    int m_mode;
    bool* m_hasData;
    QByteArray m_result;
    QByteArray m_out;
    int m_depth = 0;
    // Kept only to tell an escaped brace from one that opens or closes a group.
    unichar m_previous = 0;
    qint64 m_font = -1; // unset
    bool m_ucSeen = false;
    quint32 m_ucValue = 0; // of that "\uc"
    bool m_tableBuilt = false;
    // The last font search: where it began and what it found.
    qsizetype m_lastSearchEnd = -1;
    qint64 m_lastSearchFont = 0;
    bool m_lastSearchUc = false;
    quint32 m_lastSearchUcValue = 0;
    std::vector<uint32_t> m_fonts;
    // Keyed by encoding and character; an empty value records that the character has no usable
    // bytes there.
    QHash<quint64, QByteArray> m_converted;
};

void RichWriter::run(const std::vector<const Node*>& leaves)
{
    for (const Node* leaf : leaves) {
        if (!leaf->isAtom()) continue;
        if (leaf->hasString()) {
            const QString string = leaf->string();
            for (const QChar c : string)
                write(c.unicode());
        } else if (leaf->hasData()) {
            // Data has no place in the string form, so other modes skip it. In mode 0 the text so
            // far is moved out first to keep document order, and the data follows unscanned:
            // braces inside it do not change m_depth.
            if (m_mode != 0) continue;
            if (m_hasData) *m_hasData = true;
            m_result += m_out;
            m_out.clear();
            // This is an offset into m_out, which now starts again at 0.
            m_lastSearchEnd = -1;
            m_previous = 0;
            m_result += leaf->data();
        }
    }
}

void RichWriter::findCurrentFont()
{
    m_ucSeen = false;
    m_ucValue = 0;
    m_font = 0;
    int level = 0;
    const char* b = m_out.constData();
    const qsizetype size = m_out.size();
    for (qsizetype k = size - 1; k >= 0; --k) {
        // From where the last search began, at level 0, the rest of the walk
        // is that search's: the bytes it looked ahead at are still the same
        // (an escape begins at its end, and a backslash completes no control
        // word). So a document with many control words is not read back to
        // its header after each of them.
        if (k == m_lastSearchEnd - 1 && level == 0) {
            m_font = m_lastSearchFont;
            if (!m_ucSeen) {
                m_ucSeen = m_lastSearchUc;
                m_ucValue = m_lastSearchUcValue;
            }
            break;
        }
        if (b[k] == '{') {
            --level;
        } else if (b[k] == '}') {
            ++level;
        } else if (level == 0 && b[k] == '\\' && k + 2 < size) {
            // Requiring a digit right after the f keeps \fs24 and \fonttbl from being taken for a
            // font change.
            if (b[k + 1] == 'f' && b[k + 2] >= '0' && b[k + 2] <= '9') {
                // Capped while reading so that a long run of digits cannot wrap round to a small,
                // valid font number.
                quint64 font = 0;
                for (qsizetype i = k + 2; i < size && b[i] >= '0' && b[i] <= '9'; ++i)
                    font = std::min<quint64>(font * 10 + quint64(b[i] - '0'), 0xFFFFFFFFu);
                m_font = qint64(font);
                break;
            }
            if (k + 3 < size && b[k + 1] == 'u' && b[k + 2] == 'c' && b[k + 3] >= '0' &&
                b[k + 3] <= '9' && !m_ucSeen) {
                // Going backwards, the first is the one in effect.
                m_ucSeen = true;
                quint64 value = 0;
                for (qsizetype i = k + 3; i < size && b[i] >= '0' && b[i] <= '9'; ++i)
                    value = std::min<quint64>(value * 10 + quint64(b[i] - '0'), 0xFFFFFFFFu);
                m_ucValue = quint32(value);
            }
        }
    }
    m_lastSearchEnd = size;
    m_lastSearchFont = m_font;
    m_lastSearchUc = m_ucSeen;
    m_lastSearchUcValue = m_ucValue;
}

QByteArray RichWriter::bytesInEncoding(unichar c, uint32_t encoding)
{
    // The character fills the low 16 bits, so no two pairs of encoding and character share a key.
    const quint64 key = (quint64(encoding) << 16) | c;
    const auto found = m_converted.constFind(key);
    if (found != m_converted.cend()) return *found;
    QByteArray bytes;
    if (icuConverterNameForTextEncoding(encoding)) {
        const QChar ch(c);
        bytes = varno::dataUsingEncoding(QString(&ch, 1), stringEncodingForTextEncoding(encoding));
        if (bytes.size() > 8) bytes.clear();
    }
    m_converted.insert(key, bytes);
    return bytes;
}

void RichWriter::write(unichar c)
{
    if (c == '{' || c == '}') {
        // A brace right after a backslash is text and leaves the depth alone. The depth matters
        // because only text at depth 1 is escaped by font.
        if (m_previous != '\\') m_depth += c == '{' ? 1 : -1;
        m_out += char(c);
    } else if (m_depth != 1 || c < 0x80) {
        // Tags hold their source bytes one per character: written back as
        // bytes. A wider character cannot be a byte and is escaped instead.
        if (c <= 0xFF)
            m_out += char(c);
        else
            writeUnicode(c);
        if (c == '\\') m_font = -1;
    } else {
        // Built once, from what has been written before the first such character; a font table
        // that comes later is not read.
        if (!m_tableBuilt) {
            m_fonts = rtfFontEncodings(m_out.constData(), size_t(m_out.size()));
            m_tableBuilt = true;
        }
        if (m_font < 0) findCurrentFont();
        if (quint64(m_font) < m_fonts.size()) {
            const uint32_t encoding = m_fonts[size_t(m_font)];
            const QByteArray bytes = m_ucSeen && encoding == kTextEncodingDOSKorean
                                         ? QByteArray()
                                         : bytesInEncoding(c, encoding);
            if (bytes.isEmpty()) {
                writeUnicode(c);
            } else {
                static const char digits[] = "0123456789abcdef";
                // Each byte becomes a backslash, an apostrophe and two hex digits: 0xE9 splits
                // into 14 and 9 and is written as \'e9.
                for (const char byte : bytes) {
                    const uchar u = uchar(byte);
                    const char escape[4] = {'\\', '\'', digits[u >> 4], digits[u & 15]};
                    m_out.append(escape, 4);
                }
            }
        } else {
            // A font the header does not list: keep the character all the same.
            writeUnicode(c);
        }
    }
    m_previous = c;
}

// Only a context (a node without content of its own) is read.
bool isContainer(const Node& node)
{
    return !node.isAtom();
}

bool privateOrNoEncoding(varno::StringEncoding e)
{
    return e == kStringEncodingInvalid || e == kStringEncodingKamenicky ||
           e == kStringEncodingKOI8_CS2;
}

} // namespace

// Mode 0 fills content.data, any other mode content.string. The size is measured before anything
// is expanded, so a context with huge repeat counts is turned down without being walked out.
// hasData is only ever set to true here, so the caller clears it first.
RichContent richContentBuilder(const kernel::Node* node, int mode, bool* hasData)
{
    RichContent content;
    if (!node) return content;
    QHash<const Node*, Measure> measured;
    QSet<const Node*> path;
    const Measure m = measure(node, measured, path);
    const quint64 leafCount = m.leaves, characters = m.characters;
    // An upper estimate in bytes: one pointer per leaf, 1, and 36 per character. With 8-byte
    // pointers, 10 leaves and 1000 characters give 80 + 1 + 36000 = 36081.
    const quint64 size = saturatedAdd(saturatedAdd(saturatedMultiply(leafCount, sizeof(Node*)), 1),
                                      saturatedMultiply(characters, 36));
    if (size >= kMaximumBuffer) {
        platform::log(QStringLiteral("richContentBuilder: context %1 is too large to rebuild "
                                     "(%2 atoms, %3 characters).")
                          .arg(node->ID())
                          .arg(leafCount)
                          .arg(characters));
        return content;
    }
    std::vector<const Node*> leaves;
    RichWriter writer(mode, hasData);
    try {
        leaves.reserve(size_t(leafCount));
        // path can be used again because measure() takes out each node it puts in.
        flatten(node, path, leaves);
        // Only a head start, held to 16 MiB; the array still grows when escapes need more.
        writer.output().reserve(qsizetype(std::min<quint64>(characters + 64, 1 << 24)));
        writer.run(leaves);
    } catch (const std::bad_alloc&) {
        platform::log(QStringLiteral("richContentBuilder: no memory to rebuild context %1.")
                          .arg(node->ID()));
        return content;
    }
    if (mode == 0) {
        content.data = writer.result() + writer.output();
        // A context without content gives an empty array that is not null.
        if (content.data.isNull()) content.data = QByteArray("");
    } else {
        // The output holds one byte per character, and Latin-1 maps each byte to the same code, so
        // nothing is reinterpreted.
        content.string = QString::fromLatin1(writer.output());
        if (content.string.isNull()) content.string = emptyString;
    }
    return content;
}

namespace tagged {

QString copyOfText(const kernel::Node& self)
{
    if (!isContainer(self)) return emptyString;
    QString text;
    const std::vector<const Node*> leaves = leavesOf(&self);
    for (const Node* leaf : leaves)
        if (leaf->isAtom() && leaf->hasString()) text += leaf->string();
    return text.isNull() ? emptyString : text;
}

// The text stays as it is only when asked for and when its markup declares an encoding outside the
// excluded ones; otherwise characters are turned into entities.
QString HTMLString(const kernel::Node& self, bool keepEncoding)
{
    if (!isContainer(self)) return emptyString;
    const QString text = copyOfText(self);
    if (keepEncoding && !privateOrNoEncoding(varno::markupEncoding(text))) return text;
    return varno::stringByConvertingCharactersToEntities(text);
}

QByteArray HTMLData(const kernel::Node& self, bool useEncoding)
{
    if (!isContainer(self)) return QByteArray();
    const QString text = copyOfText(self);
    if (text.isEmpty()) return QByteArray();
    const varno::StringEncoding declared =
        useEncoding ? varno::markupEncoding(text) : kStringEncodingInvalid;
    // Unlike HTMLString, this accepts any declared encoding. Without one the text goes through
    // entities first, as ASCII could not hold other characters.
    if (declared != kStringEncodingInvalid) return varno::dataUsingEncoding(text, declared);
    return varno::dataUsingEncoding(varno::stringByConvertingCharactersToEntities(text),
                                    kStringEncodingASCII);
}

QString HTMLAsPlainText(const kernel::Node& self, bool reformat)
{
    if (!isContainer(self)) return emptyString;
    varno::Html2PlainTextOptions options;
    options.entities = false;
    options.stdEntities = true;
    options.nonUmlauted = false;
    options.reformat = reformat;
    options.onlyBody = true;
    options.removeJunk = false;
    options.googleTags = false;
    return varno::stringByConvertingHtml2PlainTextEntities(copyOfText(self), options);
}

QByteArray RTFData(const kernel::Node& self, bool* hasData)
{
    // Cleared before the first return, so the caller gets a defined answer for atoms too.
    if (hasData) *hasData = false;
    if (!isContainer(self)) return QByteArray();
    return richContentBuilder(&self, 0, hasData).data;
}

QString RichString(const kernel::Node& self)
{
    if (!isContainer(self)) return emptyString;
    return richContentBuilder(&self, 1, nullptr).string;
}

// Adds one closing brace when the text does not end in one, however many groups are open. An empty
// string stays empty.
QString fixedRichString(const kernel::Node& self)
{
    QString string = RichString(self);
    if (!string.isEmpty() && !string.endsWith(QLatin1Char('}'))) string += QLatin1String("\n }");
    return string;
}

// Built from the string form, so data atoms are left out, unlike in RTFData.
QByteArray fixedRTFData(const kernel::Node& self)
{
    const QString string = fixedRichString(self);
    return string.isEmpty() ? QByteArray() : string.toUtf8();
}

// Rebuilds the whole document for each call and accepts the marker anywhere in it, not just at the
// start.
bool isRichContent(const kernel::Node& self)
{
    return isContainer(self) && RTFData(self, nullptr).contains("{\\rtf");
}

} // namespace tagged

// Widens a packed record in place. A negative storedLength means that many bytes stand where count
// characters belong; on success it turns positive, so a second call returns at once. Every failure
// returns null and leaves the record as it was.
extern "C" unichar* expandAtomCharacters(AtomTextRecord* record)
{
    if (!record) return nullptr;
    unichar* characters = record->characters();
    if (record->storedLength >= 0) return characters;
    // Widened to 64 bits before the sign changes, because the smallest 32-bit value has no
    // positive counterpart.
    const quint64 n = quint64(-qint64(record->storedLength));
    const quint64 m = record->count;
    if (n > 2 * m) {
        platform::log(QStringLiteral("expandAtomCharacters: %1 stored bytes do not fit the room "
                                     "of %2 characters.")
                          .arg(n)
                          .arg(m));
        return nullptr;
    }
    auto* bytes = reinterpret_cast<uchar*>(characters);
    // As many bytes as characters means one byte each, so no decoding is needed.
    if (n == m) {
        // Runs from the end because character i covers bytes 2i and 2i + 1. Going forwards,
        // writing character 0 would destroy byte 1 before it was read.
        for (quint64 i = m; i-- > 0;)
            characters[i] = unichar(bytes[i]);
    } else {
        // UTF-8 is decoded into a separate buffer, since the target overlaps the source; it is
        // copied back only once the whole text has proved valid. Up to 256 characters need no
        // allocation.
        unichar stack[256];
        std::unique_ptr<unichar[]> heap;
        unichar* units = stack;
        if (m > 256) {
            heap.reset(new (std::nothrow) unichar[size_t(m)]);
            if (!heap) return nullptr;
            units = heap.get();
        }
        long written = 0;
        if (convertUTF8ToUnicodeCounting(reinterpret_cast<const char*>(bytes), long(n), units,
                                         long(m), &written) != kTextConversionOK ||
            quint64(written) != m) {
            platform::log(QStringLiteral("expandAtomCharacters: the %1 stored bytes are not %2 "
                                         "characters of UTF-8.")
                              .arg(n)
                              .arg(m));
            return nullptr;
        }
        std::memcpy(characters, units, size_t(2 * m));
    }
    record->storedLength = qint32(n);
    return characters;
}
