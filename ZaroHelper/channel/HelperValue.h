#pragma once
// The values that cross between a program and its helper, as CBOR.
//
// Property-list types travel as CBOR's own: an invalid QVariant (nil, and
// std::nullptr_t) as null, bool, integers (int when they fit, else qint64,
// quint64 above its range), float and double kept apart, QString, QByteArray,
// QVariantList/QStringList as arrays, QVariantMap/QVariantHash as maps with
// text keys, QDateTime (and QDate) as tag 1 with seconds since 1970.
// The value types of rich text's document attributes use tags of our own:
// QSizeF/QSize, QColor, and AttributedText (rich text by copy, as flat RTFD).
//
// A value of any other type cannot cross: it is left out of its array or
// dictionary with a log line (a top-level one makes encoding fail).

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace helper {

// Rich text crossing by copy: the flat RTFD of the text (platform/Rtfd.h).
struct AttributedText {
    QByteArray rtfd;
    friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

// Our own CBOR tags (from the range the registry leaves to first come).
inline constexpr quint64 kSizeTag = 0x5A520001;           // [width, height]
inline constexpr quint64 kColorTag = 0x5A520002;          // [red, green, blue, alpha], 0 to 1
inline constexpr quint64 kAttributedTextTag = 0x5A520003; // bytes: flat RTFD

// Arrays and dictionaries nested deeper than this are damage.
inline constexpr int kMaxValueDepth = 128;

// Whether the value itself can cross (entries of its containers that cannot
// are left out).
bool isEncodableValue(const QVariant& value);
// Empty (and error set) when the top-level value cannot be encoded.
QByteArray encodeValue(const QVariant& value, QString* error = nullptr);
// What a decoded value costs in memory, as decoding counts it: every value
// (and dictionary key) kDecodedValueCost bytes of its own, text two bytes a
// character, data a byte a byte. A few bytes of CBOR can make many values.
inline constexpr qint64 kDecodedValueCost = 64;

// ok false and error set for bytes that are not one whole value we read, and
// for a value that would cost more than maxDecodedSize bytes (negative: no
// bound); decoding stops where the bound is passed.
QVariant decodeValue(const QByteArray& bytes, bool* ok, QString* error = nullptr,
                     qint64 maxDecodedSize = -1);

} // namespace helper

Q_DECLARE_METATYPE(helper::AttributedText)
