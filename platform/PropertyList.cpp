/*
 * Turns property lists into QVariant trees and back, with libplist parsing and writing both the
 * binary and the XML form. On the way in, readData picks the form by its first bytes and runs that
 * form's checker before libplist gets the input; toVariant then walks the node tree. The XML
 * checker also records the integers and dates it saw in document order, and the walk prefers those
 * records to libplist's own reading. On the way out, toNode builds the tree, libplist writes it,
 * and XML output gets one more pass that replaces texts libplist writes badly. Inner functions
 * report failure through a reason string, and the public read and write functions log it.
 */
#include "platform/PropertyList.h"

#include "platform/Base.h"
#include "platform/Coding.h"
#include "platform/Dates.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>

#include <plist/plist.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {
namespace {

// Deeper trees are refused on both sides: libplist parses and writes
// recursively and runs out of stack long before any real file gets here.
constexpr int kMaxDepth = 512;
// libplist takes 32-bit lengths.
constexpr qint64 kMaxInputSize = std::numeric_limits<quint32>::max();

// Its eight bytes double as the smallest legal object offset, and as the position of the only
// object in the one-object lists built and inspected below.
const QByteArray kBinaryMagic("bplist00");

// Freeing a node frees the whole tree under it, so this may own only a root. Once a node has been
// put into a container it must no longer be held by such a pointer.
struct PlistDeleter {
    void operator()(plist_t node) const
    {
        if (node) plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// ---------------------------------------------------------------------------
// Binary form: every object reachable from the root is checked against the
// trailer and the data length before libplist sees it.

class BinaryChecker {
public:
    // Keeps a bare pointer into data and copies nothing, so the byte array must outlive the
    // checker and stay unmodified while check runs.
    explicit BinaryChecker(const QByteArray& data)
        : m_d(reinterpret_cast<const uchar*>(data.constData())), m_size(quint64(data.size()))
    {
    }

    // Must return true before repaired is used: the patches and notes are gathered while it walks
    // the objects. On false, why holds the reason.
    bool check(QString* why);
    // The input with the changes the check asked for (integers beyond 64 bits
    // brought into range), and what was changed.
    QByteArray repaired(const QByteArray& data) const;
    const QStringList& notes() const { return m_notes; }

private:
    struct Object {
        int type = 0;
        quint64 refs = 0;     // position of the first reference (containers)
        quint64 children = 0; // references held (a dictionary holds keys and values)
    };
    // One container or leaf on the path from the root. next is the reference to follow when the
    // walk returns here, expanded counts the nodes libplist would build for this subtree (itself
    // included), and height is the number of levels below it, 0 for a leaf.
    struct Frame {
        quint64 index;
        Object object;
        quint64 next;
        quint64 expanded;
        quint32 height;
    };

    // Has no bounds check of its own. Callers must first have shown that pos + bytes stays inside
    // the data.
    quint64 readBE(quint64 pos, uint bytes) const
    {
        return platform::readBigEndian(m_d + pos, int(bytes));
    }
    bool offsetOf(quint64 index, quint64* offset, QString* why) const;
    bool parseObject(quint64 index, Object* object, QString* why);
    void checkWideInteger(quint64 index, quint64 pos);

    const uchar* m_d;
    quint64 m_size;
    uint m_offsetSize = 0;
    uint m_refSize = 0;
    quint64 m_numObjects = 0;
    quint64 m_tableOffset = 0;
    // Marker positions with their replacement bytes. A replacement is 9 or 17 bytes long and goes
    // over an object of 17, so no other object moves and the offset table stays right.
    std::vector<std::pair<quint64, QByteArray>> m_patches;
    QStringList m_notes;
};

QByteArray bigEndian(quint64 v, int bytes)
{
    return platform::bigEndianBytes(v, bytes);
}

// A sixteen-byte integer (signed, as other writers mean it) at pos, after its
// marker. libplist keeps its low 64 bits and takes them as unsigned, so a
// negative value is rewritten as eight signed bytes (the rest of the object is
// never read), and one beyond 64 bits as the nearest that fits.
void BinaryChecker::checkWideInteger(quint64 index, quint64 pos)
{
    const quint64 high = readBE(pos, 8);
    const quint64 low = readBE(pos + 8, 8);
    const bool negative = (high >> 63) != 0;
    // With the high half zero, the low 64 bits taken as unsigned are already the exact value, up
    // to 18446744073709551615.
    if (high == 0) return;
    // The value fits signed 64 bits when the high half is only sign extension and the low half has
    // its own sign bit set. For -1 both halves are all ones and the patch is 0x13 with eight 0xFF
    // bytes. For -2^63 - 1 the low half starts with 0x7F, so it goes on to be clamped.
    if (negative && high == ~quint64(0) && (low >> 63) != 0) {
        m_patches.emplace_back(pos - 1, QByteArray(1, char(0x13)) + bigEndian(low, 8));
        return;
    }
    // The bit pattern 2^63 reads as the lowest qint64 in the eight-byte signed form. The largest
    // quint64 has to keep the sixteen-byte form with a zero high half, because its eight bytes
    // alone would read as -1.
    const quint64 nearest = negative ? quint64(1) << 63 : ~quint64(0);
    m_patches.emplace_back(pos - 1, negative ? QByteArray(1, char(0x13)) + bigEndian(nearest, 8)
                                             : QByteArray(1, char(0x14)) + bigEndian(0, 8) +
                                                   bigEndian(nearest, 8));
    m_notes << QStringLiteral("integer %1 does not fit in 64 bits; read as %2")
                   .arg(index)
                   .arg(negative ? QString::number(std::numeric_limits<qint64>::min())
                                 : QString::number(nearest));
}

QByteArray BinaryChecker::repaired(const QByteArray& data) const
{
    if (m_patches.empty()) return data;
    // The patches go into a copy and overwrite as many bytes as they hold, so the length stays the
    // same and the caller's input is left alone.
    QByteArray out = data;
    for (const auto& [pos, bytes] : m_patches)
        out.replace(qsizetype(pos), bytes.size(), bytes);
    return out;
}

bool BinaryChecker::offsetOf(quint64 index, quint64* offset, QString* why) const
{
    // index must be below m_numObjects. check has made sure that so many entries fit between the
    // table and the trailer, and it tests the root and each child index before they get here.
    const quint64 off = readBE(m_tableOffset + index * m_offsetSize, m_offsetSize);
    // An object has to start after the magic and before the offset table, so on success at least
    // its marker byte can be read.
    if (off < quint64(kBinaryMagic.size()) || off >= m_tableOffset) {
        *why = QStringLiteral("object %1 lies outside the object area").arg(index);
        return false;
    }
    *offset = off;
    return true;
}

// Checks one object's marker and that its payload ends before the offset table. References are
// only located, not followed; check does that from refs and children. The marker's high nibble is
// the type, the low one a size or count.
bool BinaryChecker::parseObject(quint64 index, Object* object, QString* why)
{
    quint64 p;
    if (!offsetOf(index, &p, why)) return false;
    const uint marker = m_d[p++];
    const int type = int(marker >> 4);
    const uint info = marker & 0xF;
    const quint64 limit = m_tableOffset;
    // Compares against the space left instead of adding to p, so a huge n cannot wrap around and
    // appear to fit.
    auto fits = [&](quint64 n) { return n <= limit - p; };
    auto truncated = [&] {
        *why = QStringLiteral("object %1 runs past the object area").arg(index);
        return false;
    };
    object->type = type;
    object->children = 0;
    switch (type) {
    case 0x0:
        // Only false (0x08) and true (0x09) get through; the other markers of this group end as an
        // unknown type.
        if (info != 0x8 && info != 0x9) break;
        return true;
    case 0x1: {
        if (info > 4) break;
        // The low nibble is a power of two: 0x13 announces 8 bytes, 0x14 announces 16. Only the
        // sixteen-byte form can hold values that need a patch.
        const quint64 n = quint64(1) << info;
        if (!fits(n)) return truncated();
        if (info == 4) checkWideInteger(index, p);
        return true;
    }
    case 0x2:
        if (info != 2 && info != 3) break;
        return fits(quint64(1) << info) ? true : truncated();
    case 0x3:
        if (info != 3) break;
        return fits(8) ? true : truncated();
    case 0x8:
        // A UID is stored in info + 1 bytes, and just the widths 1, 2, 4 and 8 are taken.
        if (info != 0 && info != 1 && info != 3 && info != 7) break;
        return fits(info + 1) ? true : truncated();
    case 0x4:
    case 0x5:
    case 0x6:
    case 0xA:
    case 0xC:
    case 0xD: {
        quint64 count = info;
        // Counts up to 14 sit in the marker itself; 0xF means an integer object with the count
        // follows. For example 0x5F 0x10 0x14 is a string of 20 bytes: the length marker 0x10
        // gives n = 1, and the one byte 0x14 is the count.
        if (info == 0xF) {
            if (!fits(1)) return truncated();
            const uint lengthMarker = m_d[p++];
            if ((lengthMarker >> 4) != 0x1 || (lengthMarker & 0xF) > 3) {
                *why = QStringLiteral("object %1 has a malformed length").arg(index);
                return false;
            }
            const uint n = 1u << (lengthMarker & 0xF);
            if (!fits(n)) return truncated();
            count = readBE(p, n);
            p += n;
        }
        // Bytes taken by one counted item: one for data and 8-bit strings, two for a UTF-16 unit,
        // one reference for an array or set item, and two references, key and value, for a
        // dictionary entry.
        quint64 unit = 1;
        if (type == 0x6)
            unit = 2;
        else if (type == 0xA || type == 0xC)
            unit = m_refSize;
        else if (type == 0xD)
            unit = 2 * quint64(m_refSize);
        // Divides the space left instead of multiplying count by unit. The count may be any 64-bit
        // number, and the product could wrap to something small.
        if (count > (limit - p) / unit) return truncated();
        // libplist asserts that its strings hold no NUL.
        if (type == 0x5 && std::memchr(m_d + p, 0, count)) {
            *why = QStringLiteral("string %1 holds a NUL character").arg(index);
            return false;
        }
        // Tests whole two-byte units, since a single zero byte is normal here: "A" is 0x00 0x41.
        if (type == 0x6)
            for (quint64 i = 0; i < count; ++i)
                if (m_d[p + 2 * i] == 0 && m_d[p + 2 * i + 1] == 0) {
                    *why = QStringLiteral("string %1 holds a NUL character").arg(index);
                    return false;
                }
        if (type == 0xA || type == 0xC || type == 0xD) {
            // A dictionary stores all its key references first and then all its value references,
            // so 3 entries give 6 children, of which 0 to 2 are keys.
            object->refs = p;
            object->children = type == 0xD ? 2 * count : count;
        }
        return true;
    }
    default:
        break;
    }
    *why = QStringLiteral("object %1 has an unknown type 0x%2")
               .arg(index)
               .arg(marker, 2, 16, QLatin1Char('0'));
    return false;
}

// Reads the trailer, tests its numbers against each other and the data length, then walks the
// objects from the root with a stack of its own instead of recursing. Objects the root does not
// reach are not looked at.
bool BinaryChecker::check(QString* why)
{
    constexpr quint64 kTrailer = 32;
    const quint64 header = quint64(kBinaryMagic.size());
    // The smallest list has the magic, one byte of object, one byte of offset table and the
    // trailer: 8 + 1 + 1 + 32 = 42 bytes.
    if (m_size < header + 1 + 1 + kTrailer) {
        *why = QStringLiteral("too short for a binary property list");
        return false;
    }
    const quint64 t = m_size - kTrailer;
    m_offsetSize = m_d[t + 6];
    m_refSize = m_d[t + 7];
    m_numObjects = readBE(t + 8, 8);
    const quint64 root = readBE(t + 16, 8);
    m_tableOffset = readBE(t + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
        *why = QStringLiteral("trailer has invalid offset or reference sizes");
        return false;
    }
    // The table must leave room for at least one object byte after the magic and may not start
    // inside the trailer. parseObject relies on this, using the table's start as the end of the
    // object area.
    if (m_tableOffset <= header || m_tableOffset > t) {
        *why = QStringLiteral("trailer's offset table lies outside the data");
        return false;
    }
    // The division avoids overflow in count times entry size. It also keeps the count below the
    // input's length, which bounds the per-object vectors allocated below.
    if (m_numObjects == 0 || m_numObjects > (t - m_tableOffset) / m_offsetSize) {
        *why = QStringLiteral("trailer's object count does not fit the data");
        return false;
    }
    if (root >= m_numObjects) {
        *why = QStringLiteral("trailer's root object does not exist");
        return false;
    }

    // Depth-first over the reachable objects: no cycles, bounded depth, and
    // bounded expansion (libplist copies a shared object at every reference).
    std::vector<uint8_t> state(m_numObjects, 0); // 0 unseen, 1 on the path, 2 done
    // Levels below a finished object. It lets the depth of a shared object be tested at each
    // further reference without walking it again.
    std::vector<quint32> height(m_numObjects, 0);
    // Nodes a finished object turns into once shared objects are copied: 1 for a leaf, 4 for an
    // array that names one string three times.
    std::vector<quint64> expanded(m_numObjects, 0);
    std::vector<Frame> stack;
    quint64 totalRefs = 0;
    // Repeated sharing grows exponentially, so the sum could pass 64 bits. Sticking at the maximum
    // keeps the final comparison true where a wrapped sum might look small.
    auto saturatingAdd = [](quint64 a, quint64 b) {
        return a > std::numeric_limits<quint64>::max() - b ? std::numeric_limits<quint64>::max()
                                                           : a + b;
    };
    // Enters an object: tests the depth, checks the object and marks it as on the path. A frame
    // starts with expanded = 1, the object itself.
    auto push = [&](quint64 index) {
        if (stack.size() >= size_t(kMaxDepth)) {
            *why = QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
            return false;
        }
        Frame f{index, {}, 0, 1, 0};
        if (!parseObject(index, &f.object, why)) return false;
        state[index] = 1;
        stack.push_back(f);
        return true;
    };
    if (!push(root)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.object.children) {
            // The counter moves on before the child is pushed, so the walk resumes with the
            // following reference when that child is done.
            const quint64 i = f.next++;
            const quint64 child = readBE(f.object.refs + i * m_refSize, m_refSize);
            if (child >= m_numObjects) {
                *why = QStringLiteral("object %1 refers to a missing object").arg(f.index);
                return false;
            }
            // Children in the first half are keys. offsetOf runs first because the key's marker is
            // read here directly, before the child has been through parseObject.
            if (f.object.type == 0xD && i < f.object.children / 2) {
                quint64 keyOffset;
                if (!offsetOf(child, &keyOffset, why)) return false;
                const int keyType = m_d[keyOffset] >> 4;
                if (keyType != 0x5 && keyType != 0x6) {
                    *why =
                        QStringLiteral("dictionary %1 has a key that is not a string").arg(f.index);
                    return false;
                }
            }
            // A child still on the current path leads back to one of its own ancestors; following
            // it would never end.
            if (state[child] == 1) {
                *why = QStringLiteral("object %1 contains itself").arg(child);
                return false;
            }
            if (state[child] == 2) {
                // The stack holds the levels down to the current object, the child adds one, and
                // its height adds those below. With 500 on the stack a shared child of height 11
                // makes 512 and passes, one of height 12 is refused.
                if (stack.size() + 1 + height[child] > size_t(kMaxDepth)) {
                    *why = QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
                    return false;
                }
                f.expanded = saturatingAdd(f.expanded, expanded[child]);
                f.height = std::max(f.height, height[child] + 1);
                continue;
            }
            if (!push(child)) // invalidates f
                return false;
            continue;
        }
        // Copied because f refers to the stack's last element, which the next line destroys.
        const Frame done = f;
        stack.pop_back();
        state[done.index] = 2;
        height[done.index] = done.height;
        expanded[done.index] = done.expanded;
        // Each reachable object finishes once, so this counts the references actually stored in
        // the data, however often an object is shared.
        totalRefs += done.object.children;
        if (!stack.empty()) {
            Frame& parent = stack.back();
            parent.expanded = saturatingAdd(parent.expanded, done.expanded);
            parent.height = std::max(parent.height, done.height + 1);
        }
    }
    // The limit is 1048576 nodes, or four times the stored references plus one if that is more.
    // Take arrays that each hold the next one twice, down to a leaf: 19 of them expand to 2^20 - 1
    // = 1048575 nodes and pass, 20 expand to 2097151 and are refused, though only 40 references
    // are stored.
    const quint64 allowed = std::max<quint64>(quint64(1) << 20, 4 * (totalRefs + 1));
    if (expanded[root] > allowed) {
        *why = QStringLiteral("shared references expand to too many objects");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// XML form: well-formed, only the property-list elements, in their places,
// with text that libplist would not silently turn into a different value.

bool isValueElement(QStringView name)
{
    // key and plist are left out on purpose: a key is legal only at certain places in a dict,
    // which checkXml tests itself, and plist only as the root.
    static const QStringList names = {
        QStringLiteral("dict"), QStringLiteral("array"), QStringLiteral("string"),
        QStringLiteral("data"), QStringLiteral("date"),  QStringLiteral("integer"),
        QStringLiteral("real"), QStringLiteral("true"),  QStringLiteral("false")};
    return names.contains(name);
}

// An XML integer as written (decimal, or hex after "0x"), and the raw value
// libplist makes of the same text: it reads with base 0, so "010" is 8, and
// a negative one as the negated magnitude. One beyond 64 bits is the nearest
// that fits, and note says so.
struct XmlInteger {
    QVariant value;
    // Compared later with the number in libplist's node, to tell whether that node still belongs
    // to this entry.
    quint64 libraryRaw;
};

// False for text that is no integer, the empty text included. Otherwise the value is a qint64
// wherever it fits and a quint64 only above that range; note is set only when the number had to be
// clamped.
bool parseXmlInteger(const QString& text, XmlInteger* out, QString* note)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(0[xX][0-9a-fA-F]+|[0-9]+)$"));
    const QString t = text.trimmed();
    const auto m = pattern.match(t);
    if (!m.hasMatch()) return false;
    const QString digits = m.captured(2);
    bool ok = false;
    const bool hex =
        digits.size() > 1 && (digits[1] == QLatin1Char('x') || digits[1] == QLatin1Char('X'));
    // The base is given explicitly, so leading zeros do not change a decimal: "010" becomes 10
    // here, while libraryRaw gets libplist's 8.
    quint64 magnitude = hex ? digits.mid(2).toULongLong(&ok, 16) : digits.toULongLong(&ok, 10);
    // The pattern admits digits only, so a failed conversion is an overflow.
    const bool overflow = !ok;
    if (overflow) magnitude = std::numeric_limits<quint64>::max();
    const QByteArray latin = t.toLatin1();
    if (m.captured(1) == QLatin1String("-")) {
        // The magnitude of the lowest qint64, 2^63, which is one more than the highest qint64. So
        // -9223372036854775808 is exact and anything below it is clamped.
        constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max()) + 1;
        if (overflow || magnitude > limit) {
            out->value = QVariant::fromValue(std::numeric_limits<qint64>::min());
            *note = QStringLiteral("integer %1 does not fit in 64 bits; read as %2")
                        .arg(t.left(40))
                        .arg(std::numeric_limits<qint64>::min());
        } else {
            out->value = QVariant::fromValue(qint64(0 - magnitude));
        }
        // The + 1 skips the minus sign. Subtracting from zero wraps as the library's value does:
        // "-5" gives 18446744073709551611.
        out->libraryRaw = 0 - quint64(std::strtoull(latin.constData() + 1, nullptr, 0));
    } else {
        out->value = magnitude > quint64(std::numeric_limits<qint64>::max())
                         ? QVariant::fromValue(magnitude)
                         : QVariant::fromValue(qint64(magnitude));
        if (overflow)
            *note = QStringLiteral("integer %1 does not fit in 64 bits; read as %2")
                        .arg(t.left(40))
                        .arg(magnitude);
        out->libraryRaw = quint64(std::strtoull(latin.constData(), nullptr, 0));
    }
    return true;
}

// Infinities and NaN are matched as words, in any letter case; other text must convert to a double
// as a whole, so an empty element is refused.
bool isValidReal(const QString& text)
{
    const QString t = text.trimmed().toLower();
    static const QStringList special = {QStringLiteral("nan"),      QStringLiteral("inf"),
                                        QStringLiteral("+inf"),     QStringLiteral("-inf"),
                                        QStringLiteral("infinity"), QStringLiteral("+infinity"),
                                        QStringLiteral("-infinity")};
    if (special.contains(t)) return true;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// An XML date to whole seconds; null when malformed. Years as ISO 8601
// counts them (0 is 1 BC): four digits or more, with a sign before the year
// 1; older writers left out the leading zeros.
QDateTime parseXmlDate(const QString& text)
{
    // The fraction is accepted but not captured, which is how the result comes to whole seconds.
    static const QRegularExpression pattern(
        QStringLiteral("^(-?\\d{1,6})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?Z$"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return QDateTime();
    const int year = m.captured(1).toInt();
    // QDate has no year 0 and counts 1 BC as -1, so years from 0 down shift by one: ISO 0 becomes
    // -1 and ISO -43 becomes -44.
    const QDate day(year <= 0 ? year - 1 : year, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern admits any two digits, so month 13 or second 60 is caught only here.
    if (!day.isValid() || !time.isValid()) return QDateTime();
    // Through the stored form, so an absurd year is out of range here as in binary.
    return dateFromReferenceSeconds(referenceSecondsFromDate(QDateTime(day, time, Qt::UTC)));
}

// An XML date as written and as read.
struct XmlDate {
    QString text;
    QDateTime value;
};

// Whitespace is allowed because the data is usually broken into lines. An empty text passes and
// stands for empty data.
bool isValidBase64(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=' || c.isSpace();
        if (!ok) return false;
    }
    return true;
}

// Runs Qt's XML reader over the input only to judge it; libplist parses it again afterwards.
// Integers and dates are appended as their elements end, in document order, and readData's later
// steps depend on that order. On false, why starts with the line number and the lists may be
// partly filled.
bool checkXml(const QByteArray& data, QString* why, std::vector<XmlInteger>* integers,
              std::vector<XmlDate>* dates, QStringList* notes)
{
    // Never legal in XML, and libplist asserts on a NUL inside a string.
    if (const qsizetype nul = data.indexOf('\0'); nul >= 0) {
        *why = QStringLiteral("line %1: NUL character").arg(data.left(nul).count('\n') + 1);
        return false;
    }
    // libplist reads and writes raw control characters and the noncharacters
    // U+FFFE and U+FFFF inside strings; the XML reader would refuse them, so
    // they are blanked for the check only.
    QByteArray copy = data;
    // Bytes are overwritten in place, not removed, and line breaks stay, so the line numbers in
    // messages fit the original input. The three-byte case is the UTF-8 form of the two
    // noncharacters, EF BF BE and EF BF BF.
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const uchar u = uchar(copy[i]);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            copy[i] = ' ';
        else if (u == 0xEF && i + 2 < copy.size() && uchar(copy[i + 1]) == 0xBF &&
                 (uchar(copy[i + 2]) == 0xBE || uchar(copy[i + 2]) == 0xBF)) {
            copy[i] = copy[i + 1] = copy[i + 2] = ' ';
            i += 2;
        }
    }

    // children counts the elements begun inside this one; in a dict its parity tells whether a key
    // or a value is due. text collects a leaf's characters, which the reader may deliver in
    // several pieces.
    struct Frame {
        QString name;
        int children = 0;
        QString text;
    };
    std::vector<Frame> stack;
    bool sawRoot = false;
    QXmlStreamReader xml(copy);
    auto fail = [&](const QString& message) {
        *why = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(message);
        return false;
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = xml.name().toString();
            if (stack.empty()) {
                if (sawRoot || name != QLatin1String("plist"))
                    return fail(QStringLiteral("<%1> where <plist> belongs").arg(name));
                sawRoot = true;
            } else {
                Frame& parent = stack.back();
                // Stays false for a parent that is none of the three containers, so an element
                // inside a string or a key is refused. In a dict with 0, 2, 4 children so far a
                // key must follow, with an odd number a value.
                bool allowed = false;
                if (parent.name == QLatin1String("plist"))
                    allowed = parent.children == 0 && isValueElement(name);
                else if (parent.name == QLatin1String("array"))
                    allowed = isValueElement(name);
                else if (parent.name == QLatin1String("dict"))
                    allowed = (parent.children % 2 == 0) ? name == QLatin1String("key")
                                                         : isValueElement(name);
                if (!allowed)
                    return fail(QStringLiteral("<%1> inside <%2>").arg(name, parent.name));
                ++parent.children;
            }
            // Uses > because the plist element takes one place on the stack without being a value:
            // 512 levels of values fit below it.
            if (stack.size() > size_t(kMaxDepth))
                return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
            stack.push_back(Frame{name, 0, QString()});
            break;
        }
        case QXmlStreamReader::Characters:
            if (!stack.empty()) {
                Frame& top = stack.back();
                const bool container = top.name == QLatin1String("plist") ||
                                       top.name == QLatin1String("dict") ||
                                       top.name == QLatin1String("array");
                if (container || top.name == QLatin1String("true") ||
                    top.name == QLatin1String("false")) {
                    // Containers and booleans may hold only the whitespace of indentation.
                    if (!xml.isWhitespace())
                        return fail(QStringLiteral("text inside <%1>").arg(top.name));
                } else {
                    top.text += xml.text();
                }
            }
            break;
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("unknown entity &%1;").arg(xml.name()));
        // Leaves are judged here because their text is complete only at the end tag. Strings and
        // keys need no test of their own.
        case QXmlStreamReader::EndElement: {
            const Frame done = stack.back();
            stack.pop_back();
            const QString& n = done.name;
            bool ok = true;
            // An empty plist has no value to return, and an odd number of children in a dict means
            // a key without its value; both are reported as incomplete.
            if (n == QLatin1String("plist"))
                ok = done.children == 1;
            else if (n == QLatin1String("dict"))
                ok = done.children % 2 == 0;
            else if (n == QLatin1String("integer")) {
                XmlInteger i;
                QString note;
                ok = parseXmlInteger(done.text, &i, &note);
                if (ok) integers->push_back(i);
                if (!note.isEmpty())
                    *notes << QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(note);
            } else if (n == QLatin1String("real"))
                ok = isValidReal(done.text);
            else if (n == QLatin1String("date")) {
                const QDateTime date = parseXmlDate(done.text);
                ok = date.isValid();
                if (ok) dates->push_back({done.text.trimmed(), date});
            } else if (n == QLatin1String("data"))
                ok = isValidBase64(done.text);
            if (!ok)
                return fail(
                    done.text.isEmpty() && n != QLatin1String("integer") &&
                            n != QLatin1String("real") && n != QLatin1String("date")
                        ? QStringLiteral("incomplete <%1>").arg(n)
                        : QStringLiteral("malformed <%1> \"%2\"").arg(n, done.text.left(40)));
            break;
        }
        default:
            break;
        }
    }
    // The reader also leaves the loop at a syntax error, so the end of the loop alone does not
    // mean the document was well-formed.
    if (xml.hasError()) return fail(xml.errorString());
    if (!sawRoot) return fail(QStringLiteral("no <plist> element"));
    return true;
}

// ---------------------------------------------------------------------------
// libplist nodes <-> QVariant

// The binary form of one node on its own, for the values the 2.2 accessors
// cannot report exactly (large or negative integers, far dates).
QByteArray singleNodeBinary(plist_t node)
{
    PlistPtr copy(plist_copy(node));
    char* buffer = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &buffer, &length);
    QByteArray bytes(buffer, buffer ? qsizetype(length) : 0);
    if (buffer) plist_to_bin_free(buffer);
    return bytes;
}

// A node parsed from a binary list holding one object, for the values the
// 2.2 constructors cannot make (integers above INT64_MAX, far dates).
plist_t nodeFromSingleObject(const QByteArray& object)
{
    QByteArray b = kBinaryMagic + object;
    b.append(char(kBinaryMagic.size())); // offset table: the one object
    QByteArray trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = 1; // one object, root 0
    const quint64 tableOffset = quint64(kBinaryMagic.size() + object.size());
    for (int i = 0; i < 8; ++i)
        trailer[24 + i] = char((tableOffset >> (56 - 8 * i)) & 0xFF);
    b += trailer;
    plist_t node = nullptr;
    plist_from_bin(b.constData(), uint32_t(b.size()), &node);
    return node;
}

// Does not check the length; the caller must know that b holds bytes bytes from pos on.
quint64 readBigEndian(const QByteArray& b, int pos, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | uchar(b[pos + i]);
    return v;
}

QVariant integerValue(plist_t node)
{
    uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    // Up to the highest qint64 the signed and unsigned readings agree, so the costlier look at the
    // binary form is needed only above it.
    if (raw <= uint64_t(std::numeric_limits<qint64>::max()))
        return QVariant::fromValue(qint64(raw));
    // 2.2 keeps one 64-bit value and a width: eight bytes are signed, sixteen
    // unsigned. Only the node's own binary form tells them apart.
    const QByteArray b = singleNodeBinary(node);
    // Byte 8 is the object's marker. A raw value of all ones is 18446744073709551615 under 0x14
    // and -1 under the eight-byte marker.
    if (b.size() > 8 && uchar(b[8]) == 0x14) return QVariant::fromValue(quint64(raw));
    return QVariant::fromValue(qint64(raw));
}

// Gives the date as a QDateTime, or a null variant when it is out of range, which toVariant turns
// into a failure.
QVariant dateValue(plist_t node)
{
    double seconds;
    // libplist's accessor reports seconds in 32 bits, so only dates inside that range go through
    // it. Others are read from the node's binary form.
    if (plist_date_val_compare(node, std::numeric_limits<int32_t>::max(), 0) < 0 &&
        plist_date_val_compare(node, std::numeric_limits<int32_t>::min() + 1, 0) > 0) {
        // 2.2 truncates toward zero and reports the fraction unsigned.
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The sign must be found separately when the seconds are 0: -0.25 comes back as 0 and
        // 250000, the same as +0.25, and only the comparison with zero tells them apart. -1.25
        // comes as -1 and 250000 and needs the fraction subtracted.
        const bool negative = sec < 0 || (sec == 0 && plist_date_val_compare(node, 0, 0) < 0);
        seconds = double(sec) + (negative ? -1.0 : 1.0) * double(usec) / 1e6;
    } else {
        const QByteArray b = singleNodeBinary(node);
        // Eight bytes of magic, the marker 0x33 and eight bytes of double make 17; anything else
        // is not a date object.
        if (b.size() < 17 || uchar(b[8]) != 0x33) return QVariant();
        const quint64 bits = readBigEndian(b, 9, 8);
        std::memcpy(&seconds, &bits, sizeof seconds);
    }
    const QDateTime date = dateFromReferenceSeconds(seconds);
    return date.isValid() ? QVariant(date) : QVariant();
}

// The integers of an XML source in document order, which is the order the
// conversion meets them in. A duplicate dictionary key makes libplist drop a
// value; from the first disagreement on, libplist's values are used.
struct XmlIntegers {
    const std::vector<XmlInteger>* list = nullptr;
    // The entry expected for the next integer node. It moves only on a match, so toVariant has to
    // meet the nodes in document order and take each of them once.
    size_t next = 0;
    bool inStep = true;
    // The dates of the source when libplist was given their indexes instead
    // (see datesAsIndexes).
    const std::vector<XmlDate>* dates = nullptr;

    // In a source rewritten by datesAsIndexes the node's date is a position in the list. The third
    // date reads as the reference date plus 2 seconds and gives dates[2]. As the position comes
    // from the node itself, a value dropped for a duplicate key does not disturb the others.
    QVariant takeDate(plist_t node)
    {
        const QVariant v = dateValue(node);
        if (!dates || !v.isValid()) return v;
        const double index = std::round(referenceSecondsFromDate(v.toDateTime()));
        return index >= 0 && index < double(dates->size()) ? QVariant((*dates)[size_t(index)].value)
                                                           : QVariant();
    }

    // Returns the value checkXml parsed as long as the raw numbers agree. If libplist dropped a 1
    // and the next node is 2, 2 is compared with the listed 1, the match fails, and the remaining
    // integers all come from their nodes. Binary input has no list and goes there at once.
    QVariant take(plist_t node)
    {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        if (list && inStep && next < list->size() && (*list)[next].libraryRaw == raw)
            return (*list)[next++].value;
        inStep = false;
        return integerValue(node);
    }
};

// Converts node and everything below it, depth first. On false, why is set, and a container leaves
// out untouched instead of returning part of its items. Nodes stay the property of the tree; only
// the texts, buffers and iterators libplist hands out are freed here.
bool toVariant(plist_t node, int depth, QVariant* out, QString* why, XmlIntegers& integers)
{
    if (depth > kMaxDepth + 1) {
        *why = QStringLiteral("nested too deeply");
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        *out = QVariant(v != 0);
        return true;
    }
    case PLIST_UINT:
        *out = integers.take(node);
        return true;
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        *out = QVariant(v);
        return true;
    }
    case PLIST_KEY:
    case PLIST_STRING: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &s);
        else
            plist_get_string_val(node, &s);
        *out = QVariant(s ? QString::fromUtf8(s) : emptyString);
        std::free(s);
        return true;
    }
    case PLIST_DATA: {
        char* d = nullptr;
        // The length is passed on explicitly, so zero bytes inside the data are kept. Empty data
        // gives an empty but non-null array.
        uint64_t length = 0;
        plist_get_data_val(node, &d, &length);
        *out = QVariant(d ? QByteArray(d, qsizetype(length)) : QByteArray(""));
        std::free(d);
        return true;
    }
    case PLIST_DATE:
        *out = integers.takeDate(node);
        if (!out->isValid()) {
            *why = QStringLiteral("date out of range");
            return false;
        }
        return true;
    case PLIST_UID: {
        // Keeps a type of its own, so toNode can write it back as a UID and not as a plain
        // integer.
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        *out = QVariant::fromValue(PropertyListUid{v});
        return true;
    }
    case PLIST_ARRAY: {
        // By iterator: the item at an index is found by walking the array
        // from its start.
        QVariantList list;
        list.reserve(qsizetype(plist_array_get_size(node)));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        // A failed item leaves the loop by break, not by return, so that the iterator is still
        // freed.
        bool ok = true;
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            if (!child) break;
            QVariant item;
            ok = toVariant(child, depth + 1, &item, why, integers);
            if (!ok) break;
            list.append(item);
        }
        std::free(it);
        if (ok) *out = list;
        return ok;
    }
    case PLIST_DICT: {
        // Only XML input has a list, and only there does a dictionary with the single key CF$UID
        // stand for a UID; the binary form has a UID type.
        if (integers.list && plist_dict_get_size(node) == 1) {
            // The XML spelling of a UID.
            plist_t uid = plist_dict_get_item(node, "CF$UID");
            if (uid && plist_get_node_type(uid) == PLIST_UINT) {
                const QVariant v = integers.take(uid);
                // A UID cannot be negative, so such a dictionary stays one. It is built here
                // because take has already consumed the list entry, and converting the value again
                // would throw the integers out of step.
                if (v.typeId() == QMetaType::ULongLong || v.toLongLong() >= 0) {
                    *out = QVariant::fromValue(PropertyListUid{v.toULongLong()});
                } else {
                    *out = QVariantMap{{QStringLiteral("CF$UID"), v}};
                }
                return true;
            }
        }
        // The map sorts by key, so the order of the entries in the source is not kept.
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The key is a copy that must be freed in each round, on failure too; the value still
            // belongs to the dictionary. A null value marks the end.
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            QVariant v;
            ok = toVariant(value, depth + 1, &v, why, integers);
            if (ok) map.insert(QString::fromUtf8(key ? key : ""), v);
            std::free(key);
            if (!ok) break;
        }
        std::free(it);
        if (ok) *out = map;
        return ok;
    }
    default:
        *why = QStringLiteral("unknown node type");
        return false;
    }
}

// Splits the date into whole seconds, rounded toward the past, and microseconds from there on:
// -0.25 becomes -1 and 750000. May return null, which toNode reports as out of range.
plist_t dateNode(const QDateTime& date)
{
    const double seconds = referenceSecondsFromDate(date);
    double whole = std::floor(seconds);
    double usec = std::round((seconds - whole) * 1e6);
    // A fraction such as 0.9999996 rounds up to a full million microseconds, which has to be
    // carried into the seconds.
    if (usec >= 1e6) {
        whole += 1;
        usec = 0;
    }
    if (whole >= double(std::numeric_limits<int32_t>::min()) &&
        whole <= double(std::numeric_limits<int32_t>::max()))
        return plist_new_date(int32_t(whole), int32_t(usec));
    // Beyond 32 bits of seconds, about 68 years either side of the reference date, the
    // constructor's argument would overflow, so the double goes into a binary date object as it
    // is.
    quint64 bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    return nodeFromSingleObject(QByteArray(1, char(0x33)) + bigEndian(bits, 8));
}

// Builds the node, or nothing with the reason.
plist_t toNode(const QVariant& value, int depth, QString* why)
{
    if (depth > kMaxDepth) {
        *why = QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
        return nullptr;
    }
    // Tested ahead of the switch because a registered type gets its id at run time and cannot be a
    // case label.
    if (value.metaType() == QMetaType::fromType<PropertyListUid>())
        return plist_new_uid(value.value<PropertyListUid>().value);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        // 2.2 writes an eight-byte integer as signed.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const quint64 v = value.toULongLong();
        if (v <= quint64(std::numeric_limits<qint64>::max())) return plist_new_uint(v);
        // Unsigned above the signed range needs the sixteen-byte form.
        return nodeFromSingleObject(QByteArray(1, char(0x14)) + bigEndian(0, 8) + bigEndian(v, 8));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString: {
        const QString s = value.toString();
        // plist_new_string takes a C string, so the text would end at the first NUL without any
        // sign of it.
        if (s.contains(QChar(0))) {
            *why = QStringLiteral("a string holds a NUL character");
            return nullptr;
        }
        return plist_new_string(s.toUtf8().constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A bare day is stored as its first moment in UTC, so the result does not depend on the
        // local time zone.
        const QDateTime date = value.metaType().id() == QMetaType::QDate
                                   ? value.toDate().startOfDay(Qt::UTC)
                                   : value.toDateTime();
        if (!date.isValid()) {
            *why = QStringLiteral("an invalid date");
            return nullptr;
        }
        plist_t node = dateNode(date);
        if (!node) *why = QStringLiteral("a date out of range");
        return node;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Held by a PlistPtr while it fills, so the early returns below free it along with the
        // children already added. release then hands the finished node to the caller.
        PlistPtr dict(plist_new_dict());
        auto add = [&](const QString& key, const QVariant& v) {
            plist_t child = toNode(v, depth + 1, why);
            if (!child) return false;
            // From here on the dictionary owns child.
            plist_dict_set_item(dict.get(), key.toUtf8().constData(), child);
            return true;
        };
        // A map writes its entries in key order. A hash has no fixed order, so equal hashes may
        // give different bytes.
        if (value.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (!add(it.key(), it.value())) return nullptr;
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                if (!add(it.key(), it.value())) return nullptr;
        }
        return dict.release();
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        const QVariantList list = value.toList();
        for (const QVariant& v : list) {
            plist_t child = toNode(v, depth + 1, why);
            if (!child) return nullptr;
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    default:
        *why = value.isValid() ? QStringLiteral("a value of type %1").arg(value.typeName())
                               : QStringLiteral("a null value");
        return nullptr;
    }
}

// libplist's XML leaves some values in a form no reader gets back: a raw
// carriage return (XML readers make it a line feed), -0.0 (written "0.0") and
// dates before the year 1000 (fewer than four year digits). The tree gives
// the text of its reals and dates in the order libplist writes them.
struct XmlTexts {
    std::vector<QByteArray> reals; // empty: libplist's text is right
    std::vector<QByteArray> dates;
};

// Must visit nodes in the order libplist writes them, because repairedXml pairs the nth text with
// the nth tag. Each real and date therefore adds an entry, an empty one when nothing is to be
// replaced.
void collectXmlTexts(plist_t node, XmlTexts* texts)
{
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        // -0.0 compares equal to 0, so only the sign bit shows it.
        texts->reals.push_back(v == 0 && std::signbit(v) ? QByteArray("-0.0") : QByteArray());
        break;
    }
    case PLIST_DATE: {
        const QDateTime date = dateValue(node).toDateTime();
        // Whole seconds, toward the past, as libplist writes them.
        const QDateTime whole =
            date.isValid()
                ? QDateTime::fromSecsSinceEpoch(
                      qint64(std::floor(double(date.toMSecsSinceEpoch()) / 1000.0)), Qt::UTC)
                : QDateTime();
        const QDate day = whole.date();
        const QTime time = whole.time();
        // Reverses the shift made in parseXmlDate: QDate's -1 is written as year 0 and -44 as
        // -0043. The format pads the year to four digits, so 33 comes out as 0033.
        const int year = day.year() < 0 ? day.year() + 1 : day.year(); // ISO: 0 is 1 BC
        texts->dates.push_back(whole.isValid()
                                   ? QString::asprintf("%s%04d-%02d-%02dT%02d:%02d:%02dZ",
                                                       year < 0 ? "-" : "", std::abs(year),
                                                       day.month(), day.day(), time.hour(),
                                                       time.minute(), time.second())
                                         .toLatin1()
                                   : QByteArray());
        break;
    }
    case PLIST_ARRAY: {
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item) break;
            collectXmlTexts(item, texts);
        }
        std::free(it);
        break;
    }
    case PLIST_DICT: {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            std::free(key);
            if (!value) break;
            collectXmlTexts(value, texts);
        }
        std::free(it);
        break;
    }
    default:
        break;
    }
}

// Tells whether libplist's own date text can stay. Shorter, signed and five-digit years all fail
// the test, the last because their fifth character is no hyphen.
bool hasFourDigitYear(QByteArrayView text)
{
    return text.size() > 4 && std::isdigit(uchar(text[0])) && std::isdigit(uchar(text[1])) &&
           std::isdigit(uchar(text[2])) && std::isdigit(uchar(text[3])) && text[4] == '-';
}

// Copies the XML once from start to end, replacing the texts of reals and dates as it meets them
// and escaping carriage returns. root must be the tree the XML was written from.
QByteArray repairedXml(const QByteArray& xml, plist_t root)
{
    XmlTexts texts;
    collectXmlTexts(root, &texts);
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 16);
    size_t real = 0, date = 0;
    const QByteArrayView realTag("<real>"), dateTag("<date>");
    for (qsizetype i = 0; i < xml.size();) {
        const QByteArrayView rest = QByteArrayView(xml).sliced(i);
        const bool isReal = rest.startsWith(realTag);
        const bool isDate = !isReal && rest.startsWith(dateTag);
        if (isReal || isDate) {
            // Markup inside strings is escaped, so a tag here is an element.
            const qsizetype start = i + 6;
            const qsizetype end = xml.indexOf('<', start);
            if (end < 0) break;
            const QByteArrayView text = QByteArrayView(xml).sliced(start, end - start);
            QByteArray replacement;
            if (isReal && real < texts.reals.size())
                replacement = texts.reals[real++];
            else if (isDate && date < texts.dates.size()) {
                // The index moves on even when the text is then kept, otherwise later dates would
                // get their neighbour's text.
                replacement = texts.dates[date++];
                if (hasFourDigitYear(text)) replacement.clear();
            }
            out += rest.first(6);
            out += replacement.isEmpty() ? text : QByteArrayView(replacement);
            // Goes on at the closing tag, which is then copied like other characters.
            i = end;
            continue;
        }
        // A character reference survives the line-end handling of XML readers, which would turn a
        // raw carriage return into a line feed.
        if (xml[i] == '\r')
            out += "&#13;";
        else
            out += xml[i];
        ++i;
    }
    return out;
}

// libplist reads XML dates far from now wrongly (years before 1000 or with a
// sign, or of five digits). The data with each date replaced by its index in
// document order, as seconds after the reference date, which it reads
// exactly; empty when the dates cannot all be found that way (in a comment,
// say), and libplist's reading stands.
QByteArray datesAsIndexes(const QByteArray& data, const std::vector<XmlDate>& dates)
{
    QByteArray out;
    out.reserve(data.size());
    qsizetype from = 0;
    for (size_t i = 0; i < dates.size(); ++i) {
        const qsizetype open = data.indexOf("<date>", from);
        if (open < 0) return QByteArray();
        const qsizetype start = open + 6;
        const qsizetype end = data.indexOf("</date>", start);
        // Comparing with the text checkXml recorded shows that this tag is the element the reader
        // saw and not one inside a comment.
        if (end < 0 || QString::fromUtf8(data.mid(start, end - start)).trimmed() != dates[i].text)
            return QByteArray();
        out += QByteArrayView(data).sliced(from, start - from);
        // The first date becomes the reference date itself, the third the reference date plus 2
        // seconds; takeDate undoes this.
        out += referenceDate().addSecs(qint64(i)).toString(Qt::ISODate).toLatin1();
        from = end;
    }
    // A tag left over would keep its real date and be mistaken for an index, so the whole
    // rewriting is given up.
    if (data.indexOf("<date>", from) >= 0) return QByteArray();
    out += QByteArrayView(data).sliced(from);
    return out;
}

// A null variant means failure, with the reason in why. detected is set before any test, so the
// caller gets a format even for input that is refused: whatever lacks the binary magic, empty data
// included, counts as XML.
QVariant readData(const QByteArray& data, PropertyList::Format* detected, QString* why,
                  QStringList* notes)
{
    const bool binary = data.startsWith(kBinaryMagic);
    if (detected) *detected = binary ? PropertyList::Format::Binary : PropertyList::Format::Xml;
    if (data.isEmpty()) {
        *why = QStringLiteral("no data");
        return QVariant();
    }
    if (data.size() > kMaxInputSize) {
        *why = QStringLiteral("too large (%1 bytes)").arg(data.size());
        return QVariant();
    }
    std::vector<XmlInteger> xmlIntegers;
    std::vector<XmlDate> xmlDates;
    QByteArray repaired;
    if (binary) {
        BinaryChecker checker(data);
        if (!checker.check(why)) return QVariant();
        // Only valid after check has succeeded, as that is what collects the patches.
        repaired = checker.repaired(data);
        *notes << checker.notes();
    } else if (data.startsWith("bplist")) {
        *why = QStringLiteral("unsupported binary version \"%1\"")
                   .arg(QString::fromLatin1(data.mid(6, 2)));
        return QVariant();
    } else if (!checkXml(data, why, &xmlIntegers, &xmlDates, notes)) {
        return QVariant();
    } else if (!xmlDates.empty()) {
        repaired = datesAsIndexes(data, xmlDates);
    }
    // Has to be worked out before the next line, which fills repaired with the plain source when
    // no dates were rewritten.
    const bool datesByIndex = !binary && !repaired.isEmpty();
    if (!binary && repaired.isEmpty()) repaired = data;

    plist_t raw = nullptr;
    if (binary)
        plist_from_bin(repaired.constData(), uint32_t(repaired.size()), &raw);
    else
        plist_from_xml(repaired.constData(), uint32_t(repaired.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        *why = QStringLiteral("not a property list");
        return QVariant();
    }
    QVariant out;
    XmlIntegers integers;
    // Set even when the source has no integers, since a non-null list is also how toVariant knows
    // that the input was XML.
    if (!binary) integers.list = &xmlIntegers;
    if (datesByIndex) integers.dates = &xmlDates;
    if (!toVariant(root.get(), 0, &out, why, integers)) return QVariant();
    return out;
}

} // namespace

// Builds the whole tree and throws it away, so it costs about as much as the conversion in write
// and applies the same rules. Nothing is logged, and on success reason is cleared.
bool PropertyList::canWrite(const QVariant& value, QString* reason)
{
    QString why;
    PlistPtr node(toNode(value, 0, &why));
    if (reason) *reason = node ? QString() : why;
    return bool(node);
}

QVariant PropertyList::read(const QByteArray& data, Format* detected)
{
    QString why;
    QStringList notes;
    const QVariant v = readData(data, detected, &why, &notes);
    // Notes tell of values that were changed to fit and are logged only when the list could be
    // read; after a failure just the reason is.
    if (!v.isValid())
        log(QStringLiteral("Cannot read property list: %1").arg(why));
    else
        for (const QString& note : notes)
            log(QStringLiteral("Property list: %1").arg(note));
    return v;
}

QVariant PropertyList::readFile(const QString& path, Format* detected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Cannot read property list %1: %2").arg(path, file.errorString()));
        return QVariant();
    }
    // Tested before the file is loaded, so an oversized one is not read into memory first.
    if (file.size() > kMaxInputSize) {
        log(QStringLiteral("Cannot read property list %1: too large (%2 bytes)")
                .arg(path)
                .arg(file.size()));
        return QVariant();
    }
    const QByteArray data = file.readAll();
    QString why;
    QStringList notes;
    const QVariant v = readData(data, detected, &why, &notes);
    if (!v.isValid())
        log(QStringLiteral("Cannot read property list %1: %2").arg(path, why));
    else
        for (const QString& note : notes)
            log(QStringLiteral("Property list %1: %2").arg(path, note));
    return v;
}

// Returns an empty array on failure. A written list is never empty, so callers can test for that
// alone.
QByteArray PropertyList::write(const QVariant& value, Format format)
{
    QString why;
    PlistPtr root(toNode(value, 0, &why));
    if (!root) {
        log(QStringLiteral("Cannot write property list: %1").arg(why));
        return QByteArray();
    }
    char* buffer = nullptr;
    uint32_t length = 0;
    QByteArray out;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &buffer, &length);
        if (buffer) {
            out = QByteArray(buffer, qsizetype(length));
            plist_to_bin_free(buffer);
        }
    } else {
        plist_to_xml(root.get(), &buffer, &length);
        if (buffer) {
            // The tree must still exist here, because the replacement texts are taken from its
            // nodes.
            out = repairedXml(QByteArray(buffer, qsizetype(length)), root.get());
            plist_to_xml_free(buffer);
        }
    }
    if (out.isEmpty())
        log(QStringLiteral("Cannot write property list: the library produced nothing"));
    return out;
}

bool PropertyList::writeFile(const QVariant& value, const QString& path, Format format)
{
    const QByteArray bytes = write(value, format);
    // Returns before the file is touched, so a value that cannot be written leaves an existing
    // file in place.
    if (bytes.isEmpty()) return false; // already logged
    // Written beside, synced and moved into place; a failure is logged with
    // the path and leaves the old file as it was.
    return FileSystem::replaceFile(path, bytes);
}

} // namespace platform
