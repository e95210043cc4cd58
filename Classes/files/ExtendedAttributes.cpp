/*
 * Reads, writes, lists and removes extended attributes through the Linux xattr calls, in two
 * layers. The text functions add the user prefix to a generic name, and their reads turn a failure
 * into an absent value; the raw functions take the full name and answer an errno. Reading and
 * listing call the system directly, while setting, removing and copying go through
 * platform::FileSystem. Values and name lists are fetched in two steps, size first and bytes
 * second, so the code has to cope with a change in between.
 */
#include "Classes/files/ExtendedAttributes.h"

#include "platform/Coding.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/FileSystem.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/xattr.h>

namespace varno {
namespace {

// Values up to this size (the terminating zero included) are read without a
// heap allocation.
constexpr size_t kStackBufferSize = 512;

// Invalid UTF-8 gives a null string, which callers handle like a missing value.
QString decodeUtf8Strictly(const char* bytes, qsizetype length)
{
    return platform::decodeStrictUtf8(QByteArrayView(bytes, length)).value_or(QString());
}

QByteArray userName(const QString& name)
{
    return QByteArray(platform::xattr::kUserPrefix) + name.toUtf8();
}

// The text value of one attribute, or null. A value that grows between the
// size query and the read answers ERANGE and reads as absent, so the buffer
// is never overrun.
QString readTextAttribute(const QByteArray& fsPath, const char* name)
{
    // With size 0 the call only reports the length. An error and a zero-length value both end
    // here.
    const ssize_t size = ::getxattr(fsPath.constData(), name, nullptr, 0);
    if (size <= 0) return QString();
    char stackBuffer[kStackBufferSize];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    // One extra byte is needed for the zero added below: a value of 511 bytes still fits the stack
    // buffer, one of 512 goes to the heap.
    if (size_t(size) + 1 > kStackBufferSize) {
        heapBuffer.reset(new (std::nothrow) char[size_t(size) + 1]);
        if (!heapBuffer) return QString();
        buffer = heapBuffer.get();
    }
    // The spare byte is not offered to the call, so buffer[got] stays in range even when got
    // equals size.
    const ssize_t got = ::getxattr(fsPath.constData(), name, buffer, size_t(size));
    if (got <= 0) return QString();
    buffer[got] = 0;
    // The stored bytes "abc" plus zero give got 4 and length 3; a lone zero gives length 0 and
    // reads as absent.
    const size_t length = ::strnlen(buffer, size_t(got));
    if (length == 0) return QString();
    return decodeUtf8Strictly(buffer, qsizetype(length));
}

// Reads a run of zero-terminated names; retries once when the list grew.
int readNameList(const QByteArray& fsPath, bool followLinks, int fd, QByteArray* list)
{
    // A descriptor of 0 or more takes precedence, and fsPath and followLinks are then ignored.
    auto query = [&](char* buffer, size_t size) -> ssize_t {
        if (fd >= 0) return ::flistxattr(fd, buffer, size);
        return followLinks ? ::listxattr(fsPath.constData(), buffer, size)
                           : ::llistxattr(fsPath.constData(), buffer, size);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t size = query(nullptr, 0);
        if (size < 0) return errno;
        list->resize(size);
        if (size == 0) return 0;
        const ssize_t got = query(list->data(), size_t(size));
        if (got >= 0) {
            // The list may have shrunk since the size query; without this cut, leftover bytes
            // would be split into false names.
            list->resize(got);
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

// Empty runs are skipped, and a last name without its zero is still taken.
QList<QByteArray> splitNames(const QByteArray& list)
{
    QList<QByteArray> names;
    qsizetype start = 0;
    while (start < list.size()) {
        qsizetype end = list.indexOf('\0', start);
        if (end < 0) end = list.size();
        if (end > start) names.append(list.mid(start, end - start));
        start = end + 1;
    }
    return names;
}

// The bare prefix is refused, since its generic name would be empty.
bool isUserName(const QByteArray& name)
{
    return name.startsWith(platform::xattr::kUserPrefix) &&
           name.size() > platform::xattr::kUserPrefixLength;
}

} // namespace

QVariantMap extendedAttributesAtPath(const QString& path)
{
    if (path.isEmpty()) return {};
    const QByteArray fsPath = platform::fileSystemName(path);
    QByteArray list;
    if (readNameList(fsPath, true, -1, &list) != 0) return {};
    QVariantMap result;
    for (const QByteArray& name : splitNames(list)) {
        if (!isUserName(name)) continue; // not ours to read or write through the generic names
        // An attribute removed since the listing reads as null and is left out.
        const QString value = readTextAttribute(fsPath, name.constData());
        if (value.isNull()) continue;
        const QString generic =
            decodeUtf8Strictly(name.constData() + platform::xattr::kUserPrefixLength,
                               name.size() - platform::xattr::kUserPrefixLength);
        if (generic.isEmpty()) continue;
        result.insert(generic, value);
    }
    return result;
}

QString extendedAttributeNamed(const QString& name, const QString& path)
{
    if (name.isEmpty() || path.isEmpty()) return QString();
    // The temporary arrays live until the full call ends, so the pointer stays valid.
    return readTextAttribute(platform::fileSystemName(path), userName(name).constData());
}

bool setExtendedAttribute(const QString& value, const QString& name, const QString& path)
{
    if (name.isEmpty() || path.isEmpty()) return false;
    const QByteArray fullName = userName(name);
    if (value.isEmpty()) return platform::FileSystem::removeAttribute(path, fullName.constData());
    QByteArray bytes = value.toUtf8();
    // The zero is stored too: "ab" takes three bytes.
    bytes.append('\0');
    return platform::FileSystem::setAttribute(path, fullName.constData(), bytes);
}

int readExtendedAttribute(const QString& path, const char* fullName, bool followLinks,
                          QByteArray* value)
{
    const QByteArray fsPath = platform::fileSystemName(path);
    auto query = [&](void* buffer, size_t size) -> ssize_t {
        return followLinks ? ::getxattr(fsPath.constData(), fullName, buffer, size)
                           : ::lgetxattr(fsPath.constData(), fullName, buffer, size);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t size = query(nullptr, 0);
        if (size < 0) return errno;
        // A null value turns the call into an existence test that reads no bytes.
        if (!value) return 0;
        value->resize(size);
        if (size == 0) return 0;
        const ssize_t got = query(value->data(), size_t(size));
        if (got >= 0) {
            value->resize(got);
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    // Reached when the value outgrew its buffer in both attempts.
    return ERANGE;
}

int writeExtendedAttribute(const QString& path, const char* fullName, const QByteArray& value,
                           bool followLinks)
{
    // Relies on errno still holding the cause when setAttribute returns false.
    return platform::FileSystem::setAttribute(path, fullName, value, followLinks) ? 0 : errno;
}

int removeExtendedAttribute(const QString& path, const char* fullName, bool followLinks)
{
    return platform::FileSystem::removeAttribute(path, fullName, followLinks) ? 0 : errno;
}

int listExtendedAttributes(const QString& path, bool followLinks, QList<QByteArray>* names)
{
    QByteArray list;
    const int rc = readNameList(platform::fileSystemName(path), followLinks, -1, &list);
    // On failure the caller's list keeps its old content.
    if (rc == 0 && names) *names = splitNames(list);
    return rc;
}

int copyUserExtendedAttributes(int fromFd, int toFd)
{
    return platform::FileSystem::copyUserAttributes(fromFd, toFd);
}

} // namespace varno
