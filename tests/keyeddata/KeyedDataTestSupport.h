#pragma once
// Helpers for the keyed-data tests: buffers written out byte by byte, and exact-size copies that
// let AddressSanitizer see a read one byte past the end (QByteArray keeps a terminator there).

#include "keyeddata/KeyedData.h"
#include "platform/Base.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <cstring>
#include <memory>

namespace keyedtest {

// The bytes of a string literal, embedded NULs included, without the terminator.
template <size_t N> QByteArray raw(const char (&bytes)[N])
{
    return QByteArray(bytes, qsizetype(N - 1));
}

// A heap block of exactly the buffer's size.
class ExactBytes {
public:
    explicit ExactBytes(QByteArrayView bytes)
        : m_size(bytes.size()), m_data(new char[size_t(bytes.size() ? bytes.size() : 1)])
    {
        if (m_size) std::memcpy(m_data.get(), bytes.data(), size_t(m_size));
    }
    QByteArrayView view() const { return QByteArrayView(m_data.get(), m_size); }
    operator QByteArrayView() const { return view(); }

private:
    qsizetype m_size;
    std::unique_ptr<char[]> m_data;
};

inline constexpr quint32 kTitle = keyeddata::fourCharCode("TITL");

} // namespace keyedtest
