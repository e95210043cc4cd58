/*
 * Turns a QVariant tree into a self-contained run of CBOR bytes and back. On the way out
 * isEncodable vets the top value and then, as the Encoder descends, the entries of variant lists,
 * maps and hashes; unsuitable entries are logged and left out, while an unsuitable top value fails
 * the whole call. On the way in the Decoder pulls the bytes through one stream reader, charging
 * what it builds to a budget and stopping at the first damage. Types are not kept exactly:
 * integers, string lists, dates without a time and hashes come back as the nearest type the
 * Decoder builds.
 */
#include "ZaroHelper/channel/HelperValue.h"

#include "platform/Log.h"

#include <QtCore/QCborStreamReader>
#include <QtCore/QCborStreamWriter>
#include <QtCore/QDateTime>
#include <QtCore/QSizeF>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>

#include <cmath>
#include <limits>

namespace helper {
namespace {

bool isEncodable(const QVariant& value, int depth);

// The invalid variant and nullptr count as encodable because they travel as CBOR null. Invalid
// dates are refused, as they name no moment that could be sent. AttributedText gets its type id at
// run time, so it cannot be a case label and is compared in the default branch.
bool isEncodableScalar(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QSizeF:
    case QMetaType::QSize:
    case QMetaType::QColor:
        return true;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid();
    case QMetaType::QDate:
        return value.toDate().isValid();
    default:
        return value.typeId() == qMetaTypeId<AttributedText>();
    }
}

// A container at depth kMaxValueDepth itself still passes, but the entries of a list, map or hash
// there sit one level deeper and are refused, so it goes out empty. Accepting a container
// therefore does not promise that its contents arrive whole.
bool isEncodable(const QVariant& value, int depth)
{
    if (depth > kMaxValueDepth) return false;
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return true; // their entries are checked one by one
    default:
        return isEncodableScalar(value);
    }
}

QString describeType(const QVariant& value)
{
    const char* name = value.metaType().name();
    return name ? QString::fromLatin1(name) : QStringLiteral("unknown");
}

// Appends to the caller's byte array, which must outlive the encoder. Container lengths are
// written ahead of the entries, so the number announced must equal the number written.
class Encoder {
public:
    explicit Encoder(QByteArray* out) : m_writer(out) {}

    // The caller must have asked isEncodable with the same depth; this method does not check the
    // depth itself.
    void write(const QVariant& value, int depth)
    {
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_writer.append(nullptr);
            return;
        case QMetaType::Bool:
            m_writer.append(value.toBool());
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::UChar:
            // The C++ width is not recorded. A UInt of 5 comes back as int, and one of 3000000000
            // as qint64, because the Decoder chooses the type by size alone.
            m_writer.append(quint64(value.toULongLong()));
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::Char:
        case QMetaType::SChar:
            m_writer.append(qint64(value.toLongLong()));
            return;
        case QMetaType::Float:
            m_writer.append(value.toFloat());
            return;
        case QMetaType::Double:
            m_writer.append(value.toDouble());
            return;
        case QMetaType::QString:
            m_writer.append(value.toString());
            return;
        case QMetaType::QByteArray:
            m_writer.append(value.toByteArray());
            return;
        case QMetaType::QStringList: {
            // Written as a plain array of texts, so it decodes to a QVariantList of strings and
            // not to a QStringList.
            const QStringList list = value.toStringList();
            m_writer.startArray(quint64(list.size()));
            for (const QString& s : list)
                m_writer.append(s);
            m_writer.endArray();
            return;
        }
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            // A date without a time is sent as midnight UTC and comes back as a QDateTime: 2
            // January 1970 goes out as 86400.0 seconds.
            const QDateTime date = value.typeId() == QMetaType::QDate
                                       ? value.toDate().startOfDay(Qt::UTC)
                                       : value.toDateTime();
            m_writer.append(QCborKnownTags::UnixTime_t);
            // Milliseconds survive as the fraction, so 1500 ms is sent as 1.5. The time zone is
            // not sent; the Decoder gives the moment in UTC.
            m_writer.append(double(date.toMSecsSinceEpoch()) / 1000.0);
            return;
        }
        case QMetaType::QSizeF:
        case QMetaType::QSize: {
            // An integer QSize is widened here and comes back as QSizeF.
            const QSizeF size = value.toSizeF();
            m_writer.append(QCborTag(kSizeTag));
            m_writer.startArray(2);
            m_writer.append(size.width());
            m_writer.append(size.height());
            m_writer.endArray();
            return;
        }
        case QMetaType::QColor: {
            // Converted first so that a colour held in another model, such as HSV, is sent as red,
            // green, blue and alpha, the order readTagged expects.
            const QColor color = value.value<QColor>().toRgb();
            m_writer.append(QCborTag(kColorTag));
            m_writer.startArray(4);
            m_writer.append(color.redF());
            m_writer.append(color.greenF());
            m_writer.append(color.blueF());
            m_writer.append(color.alphaF());
            m_writer.endArray();
            return;
        }
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            // Entries are sorted out before startArray because the length is fixed there. With an
            // unsendable second entry, a list of three is announced as two, and the old third
            // entry becomes the second; null entries are kept and hold their place.
            QVariantList kept;
            kept.reserve(list.size());
            for (const QVariant& v : list) {
                if (isEncodable(v, depth + 1))
                    kept.append(v);
                else
                    dropped(v, QStringLiteral("an array"));
            }
            m_writer.startArray(quint64(kept.size()));
            for (const QVariant& v : kept)
                write(v, depth + 1);
            m_writer.endArray();
            return;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // Collected as pairs for the same reason as in the list case: startMap needs the final
            // count. Map entries go out in key order, but a hash gives no fixed order, so equal
            // hashes may yield different bytes.
            QList<std::pair<QString, QVariant>> kept;
            auto keep = [&](const QString& key, const QVariant& v) {
                if (isEncodable(v, depth + 1))
                    kept.append({key, v});
                else
                    dropped(v, QStringLiteral("the key \"%1\"").arg(key));
            };
            if (value.typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = value.toMap();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    keep(it.key(), it.value());
            } else {
                const QVariantHash hash = value.toHash();
                for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                    keep(it.key(), it.value());
            }
            m_writer.startMap(quint64(kept.size()));
            for (const auto& [key, v] : kept) {
                m_writer.append(key);
                write(v, depth + 1);
            }
            m_writer.endMap();
            return;
        }
        default:
            if (value.typeId() == qMetaTypeId<AttributedText>()) {
                m_writer.append(QCborTag(kAttributedTextTag));
                m_writer.append(value.value<AttributedText>().rtfd);
                return;
            }
            // isEncodable() was asked first; keep the stream whole all the same.
            m_writer.append(nullptr);
            return;
        }
    }

private:
    // Losing a nested entry is not an error for the caller: encodeValue still succeeds, and this
    // log line is the sole trace. It names the type and the place but not the value.
    static void dropped(const QVariant& value, const QString& where)
    {
        platform::log(QStringLiteral("A value of type %1 cannot be sent to or from a helper; "
                                     "it is left out of %2.")
                          .arg(describeType(value), where));
    }

    QCborStreamWriter m_writer;
};

// Reads one value from bytes that may be damaged. After any method here returns false the reader
// may stand in the middle of a value, so decoding must be given up rather than resumed.
class Decoder {
public:
    Decoder(const QByteArray& bytes, qint64 budget)
        : m_reader(bytes), m_size(bytes.size()), m_budget(budget)
    {
    }

    bool readTop(QVariant* out, QString* error)
    {
        if (!read(out, 0)) {
            // read can fail without a reason of its own when the stream reader has met malformed
            // bytes; the reader's text is used then.
            if (m_error.isEmpty()) m_error = m_reader.lastError().toString();
            return fail(error);
        }
        // Exactly one value, nothing after it.
        if (m_reader.currentOffset() != m_size) {
            m_error = QStringLiteral("bytes follow the value");
            return fail(error);
        }
        return true;
    }

private:
    bool fail(QString* error)
    {
        if (error) *error = m_error.isEmpty() ? QStringLiteral("damaged value") : m_error;
        return false;
    }

    // The first reason wins. Failures pass outwards through several callers, and the innermost is
    // the most exact: a spent budget inside a date text is still reported as such, although
    // readTagged then adds "damaged date". The false result lets callers fail in one statement.
    bool bad(const QString& why)
    {
        if (m_error.isEmpty()) m_error = why;
        return false;
    }

    // Counts what the value costs; false once the budget is spent.
    bool spend(qint64 bytes)
    {
        // The cost only grows during one decode, and reaching the budget exactly is still allowed:
        // with a budget of 100, costs of 60 and 40 pass, and one more byte fails.
        m_cost += bytes;
        if (m_budget >= 0 && m_cost > m_budget)
            return bad(QStringLiteral("the value is larger than %1 bytes").arg(m_budget));
        return true;
    }

    // A text may arrive in several chunks, so reading goes on until the reader reports the end or
    // an error. Reaching the end also moves the reader to the next element, which is why no next()
    // follows, unlike with numbers.
    bool readString(QString* out)
    {
        QString s;
        auto r = m_reader.readString();
        while (r.status == QCborStreamReader::Ok) {
            // QString holds UTF-16, two bytes a unit, so a chunk of 10 plain letters costs 20.
            if (!spend(2 * qint64(r.data.size()))) return false;
            s += r.data;
            r = m_reader.readString();
        }
        if (r.status == QCborStreamReader::Error) return bad(QStringLiteral("damaged text"));
        *out = s.isNull() ? QString(QLatin1String("")) : s;
        return true;
    }

    bool readBytes(QByteArray* out)
    {
        QByteArray b;
        auto r = m_reader.readByteArray();
        while (r.status == QCborStreamReader::Ok) {
            if (!spend(r.data.size())) return false;
            b += r.data;
            r = m_reader.readByteArray();
        }
        if (r.status == QCborStreamReader::Error) return bad(QStringLiteral("damaged data"));
        // An empty byte string is empty data, not nil.
        *out = b.isNull() ? QByteArray("") : b;
        return true;
    }

    // Takes integers as well as all three float widths, so a date or size may be written in a
    // shorter form than the Encoder uses. NaN and infinity pass through; callers that cannot use
    // them must check.
    bool readNumber(double* out)
    {
        switch (m_reader.type()) {
        case QCborStreamReader::Double:
            *out = m_reader.toDouble();
            break;
        case QCborStreamReader::Float:
            *out = m_reader.toFloat();
            break;
        case QCborStreamReader::Float16:
            *out = float(m_reader.toFloat16());
            break;
        case QCborStreamReader::UnsignedInteger:
            *out = double(m_reader.toUnsignedInteger());
            break;
        case QCborStreamReader::NegativeInteger:
            // The reader gives the magnitude; 0 stands for 2^64.
            *out = quint64(m_reader.toNegativeInteger()) == 0
                       ? -18446744073709551616.0
                       : -double(quint64(m_reader.toNegativeInteger()));
            break;
        default:
            return bad(QStringLiteral("a number was expected"));
        }
        m_reader.next();
        return true;
    }

    bool readNumberArray(int count, double* out)
    {
        // The order matters: length() has a meaning only once the element is known to be an array
        // of stated length. Arrays of open length are refused here, though read accepts them for
        // ordinary lists.
        if (!m_reader.isArray() || !m_reader.isLengthKnown() || m_reader.length() != quint64(count))
            return bad(QStringLiteral("a tagged array has the wrong shape"));
        if (!m_reader.enterContainer()) return bad(QStringLiteral("damaged array"));
        for (int i = 0; i < count; ++i)
            if (!readNumber(out + i)) return false;
        if (m_reader.hasNext() || !m_reader.leaveContainer())
            return bad(QStringLiteral("a tagged array has the wrong shape"));
        return true;
    }

    // Each known tag demands one fixed shape and nothing here calls read again, so a tag placed on
    // another tag is refused and tags cannot add to the nesting depth.
    bool readTagged(QVariant* out)
    {
        const quint64 tag = quint64(m_reader.toTag());
        m_reader.next();
        if (tag == quint64(QCborKnownTags::UnixTime_t)) {
            double seconds = 0;
            if (!readNumber(&seconds) || !std::isfinite(seconds))
                return bad(QStringLiteral("damaged date"));
            // Rounding undoes the small error of the division in the Encoder; truncating could
            // lose a millisecond. The limit checked next lies below the largest qint64, about
            // 9.22e18, so the cast stays in range.
            const double ms = std::round(seconds * 1000.0);
            if (std::fabs(ms) > 8.64e18) return bad(QStringLiteral("date out of range"));
            *out = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
            return true;
        }
        // The Encoder does not write this form, but a date sent as ISO text is accepted too.
        if (tag == quint64(QCborKnownTags::DateTimeString)) {
            QString text;
            if (!m_reader.isString() || !readString(&text))
                return bad(QStringLiteral("damaged date"));
            const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!date.isValid()) return bad(QStringLiteral("damaged date"));
            *out = date;
            return true;
        }
        if (tag == kSizeTag) {
            double v[2];
            if (!readNumberArray(2, v)) return false;
            *out = QSizeF(v[0], v[1]);
            return true;
        }
        if (tag == kColorTag) {
            double v[4];
            if (!readNumberArray(4, v)) return false;
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused as well.
            for (double c : v)
                if (!(c >= 0.0 && c <= 1.0)) return bad(QStringLiteral("damaged colour"));
            *out = QColor::fromRgbF(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
            return true;
        }
        if (tag == kAttributedTextTag) {
            QByteArray rtfd;
            if (!m_reader.isByteArray() || !readBytes(&rtfd))
                return bad(QStringLiteral("damaged rich text"));
            *out = QVariant::fromValue(AttributedText{rtfd});
            return true;
        }
        return bad(QStringLiteral("unknown tag %1").arg(tag));
    }

    // Depth, reader state and budget are checked before the element is looked at. The fixed charge
    // per value matters because an entry of one byte on the wire becomes a whole QVariant in
    // memory, so a short frame could otherwise grow to many times its size.
    bool read(QVariant* out, int depth)
    {
        if (depth > kMaxValueDepth) return bad(QStringLiteral("nested too deeply"));
        if (m_reader.lastError() != QCborError::NoError) return false;
        if (!spend(kDecodedValueCost)) return false;
        switch (m_reader.type()) {
        case QCborStreamReader::UnsignedInteger: {
            const quint64 n = m_reader.toUnsignedInteger();
            // Picks the first of int, qint64 and quint64 that holds the number: 7 gives int,
            // 3000000000 gives qint64, and 2^63 gives quint64.
            if (n <= quint64(std::numeric_limits<int>::max()))
                *out = int(n);
            else if (n <= quint64(std::numeric_limits<qint64>::max()))
                *out = qint64(n);
            else
                *out = n;
            m_reader.next();
            return true;
        }
        case QCborStreamReader::NegativeInteger: {
            // The reader gives the magnitude; 0 stands for 2^64.
            const quint64 n = quint64(m_reader.toNegativeInteger());
            // Refuses what lies below the qint64 range: magnitudes above 2^63, and the 0 that
            // means 2^64.
            if (n == 0 || n > quint64(std::numeric_limits<qint64>::max()) + 1)
                return bad(QStringLiteral("integer out of range"));
            // The magnitude 2^63 has no positive qint64 to negate, so the minimum is given
            // directly.
            const qint64 v = n == quint64(std::numeric_limits<qint64>::max()) + 1
                                 ? std::numeric_limits<qint64>::min()
                                 : -qint64(n);
            if (v >= std::numeric_limits<int>::min())
                *out = int(v);
            else
                *out = v;
            m_reader.next();
            return true;
        }
        case QCborStreamReader::ByteArray: {
            QByteArray b;
            if (!readBytes(&b)) return false;
            *out = b;
            return true;
        }
        case QCborStreamReader::String: {
            QString s;
            if (!readString(&s)) return false;
            *out = s;
            return true;
        }
        case QCborStreamReader::Array: {
            if (!m_reader.enterContainer()) return bad(QStringLiteral("damaged array"));
            // The list grows as entries are really read; a declared length is not used to reserve
            // memory, so a false one costs nothing.
            QVariantList list;
            while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext()) {
                QVariant v;
                if (!read(&v, depth + 1)) return false;
                list.append(v);
            }
            // Also catches the loop ending on a reader error, since a container cannot be left in
            // that state.
            if (!m_reader.leaveContainer()) return bad(QStringLiteral("damaged array"));
            *out = list;
            return true;
        }
        case QCborStreamReader::Map: {
            if (!m_reader.enterContainer()) return bad(QStringLiteral("damaged dictionary"));
            // Always a QVariantMap, even when a hash was sent.
            QVariantMap map;
            while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext()) {
                QString key;
                if (!m_reader.isString()) return bad(QStringLiteral("a key is not text"));
                // A key is charged like a value of its own plus its text: the pair "ab" and 5
                // costs twice kDecodedValueCost plus 4.
                if (!spend(kDecodedValueCost) || !readString(&key)) return false;
                QVariant v;
                if (!read(&v, depth + 1)) return false;
                // A repeated key replaces the earlier entry, so the last one wins.
                map.insert(key, v);
            }
            if (!m_reader.leaveContainer()) return bad(QStringLiteral("damaged dictionary"));
            *out = map;
            return true;
        }
        case QCborStreamReader::Tag:
            return readTagged(out);
        case QCborStreamReader::SimpleType:
            if (m_reader.isFalse() || m_reader.isTrue()) {
                *out = m_reader.isTrue();
                m_reader.next();
                return true;
            }
            // Undefined is treated as null, and both give an invalid QVariant.
            if (m_reader.isNull() || m_reader.isUndefined()) {
                *out = QVariant();
                m_reader.next();
                return true;
            }
            return bad(QStringLiteral("unknown simple value"));
        case QCborStreamReader::Float16:
            *out = float(m_reader.toFloat16());
            m_reader.next();
            return true;
        case QCborStreamReader::Float:
            *out = m_reader.toFloat();
            m_reader.next();
            return true;
        case QCborStreamReader::Double:
            *out = m_reader.toDouble();
            m_reader.next();
            return true;
        case QCborStreamReader::Invalid:
            return bad(QStringLiteral("no value"));
        default:
            break;
        }
        return bad(QStringLiteral("unknown value"));
    }

    QCborStreamReader m_reader;
    qint64 m_size = 0;
    // A negative budget means no limit.
    qint64 m_budget = -1;
    qint64 m_cost = 0;
    QString m_error;
};

} // namespace

// True for a container even if some of its entries would be left out when it is encoded.
bool isEncodableValue(const QVariant& value)
{
    return isEncodable(value, 0);
}

// An empty result means failure, since even an invalid variant is written as a CBOR null. The
// error text is set on failure and left untouched on success.
QByteArray encodeValue(const QVariant& value, QString* error)
{
    if (!isEncodable(value, 0)) {
        if (error)
            *error = QStringLiteral("a value of type %1 cannot be sent").arg(describeType(value));
        return QByteArray();
    }
    QByteArray out;
    Encoder encoder(&out);
    encoder.write(value, 0);
    return out;
}

// A decoded null and a failure both return an invalid QVariant, so a caller that must tell them
// apart needs ok. Both ok and error may be null, and a negative maxDecodedSize lifts the limit.
QVariant decodeValue(const QByteArray& bytes, bool* ok, QString* error, qint64 maxDecodedSize)
{
    QVariant value;
    Decoder decoder(bytes, maxDecodedSize);
    const bool read = !bytes.isEmpty() && decoder.readTop(&value, error);
    if (bytes.isEmpty() && error) *error = QStringLiteral("no value");
    if (ok) *ok = read;
    // On failure the value may not be complete, so it is not handed out.
    return read ? value : QVariant();
}

} // namespace helper
