/*
 * Keeps the resources of a file, each a type, an ID and bytes, as one list in a single extended
 * attribute. open checks the file and its store and keeps the descriptor, through which the other
 * operations work until close. No list is cached: a read parses the whole attribute, and a change
 * reads the list, edits it and writes all of it back. A store that cannot be parsed stops the
 * change before the write, so it is not replaced.
 */
#include "Classes/files/ResourceForks.h"

#include "Classes/text/Paths.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varno {
namespace {

constexpr char kMagic[4] = {'Z', 'R', 'S', 'C'};
// The header is four magic bytes and a 32-bit entry count. Each entry has a 32-bit type, a 16-bit
// ID and a 32-bit length, 10 bytes in all, and then its data; the numbers are big-endian. One
// resource of 3 bytes makes 8 + 10 + 3 = 21 bytes.
constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kEntryHeaderSize = 10;
// The kernel's bound on one attribute value.
constexpr ssize_t kMaxStoreSize = 65536;
constexpr qsizetype kMaxFileNameUnits = 1024;

// Missing means no attribute, or a file system without them. Damaged means a value that is too
// large, does not parse or outgrew the buffer twice; Failed is another read error. Of these three,
// only Missing lets a writer go ahead.
enum class StoreState { Ok, Missing, Damaged, Failed };

QList<ResourceFork::Resource>::iterator findResource(QList<ResourceFork::Resource>& list,
                                                     quint32 type, qint16 ID)
{
    return std::find_if(list.begin(), list.end(), [type, ID](const ResourceFork::Resource& r) {
        return r.type == type && r.ID == ID;
    });
}

bool parseStore(const QByteArray& value, QList<ResourceFork::Resource>* resources)
{
    if (value.size() < kHeaderSize || std::memcmp(value.constData(), kMagic, 4) != 0) return false;
    const auto* bytes = reinterpret_cast<const uchar*>(value.constData());
    const quint32 count = qFromBigEndian<quint32>(bytes + 4);
    qsizetype at = kHeaderSize;
    QList<ResourceFork::Resource> list;
    for (quint32 i = 0; i < count; ++i) {
        // at never passes the end, so the difference cannot be negative. A count far too high ends
        // here as soon as the bytes run out.
        if (value.size() - at < kEntryHeaderSize) return false;
        ResourceFork::Resource r;
        r.type = qFromBigEndian<quint32>(bytes + at);
        r.ID = qFromBigEndian<qint16>(bytes + at + 4);
        const quint32 length = qFromBigEndian<quint32>(bytes + at + 6);
        at += kEntryHeaderSize;
        if (quint64(value.size() - at) < length) return false;
        if (findResource(list, r.type, r.ID) != list.end()) return false;
        r.data = value.mid(at, qsizetype(length));
        at += qsizetype(length);
        list.append(std::move(r));
    }
    // Bytes after the last entry mean damage too. The output is assigned only past this check, so
    // a failed parse leaves the caller's list as it was.
    if (at != value.size()) return false;
    *resources = std::move(list);
    return true;
}

QByteArray serializeStore(const QList<ResourceFork::Resource>& resources)
{
    QByteArray value(kMagic, 4);
    // The width written follows the type of the argument, so the casts below are part of the
    // format: on a 64-bit system an uncast size() would write 8 bytes, not 4.
    auto appendNumber = [&value](auto number) {
        char buffer[sizeof(number)];
        qToBigEndian(number, buffer);
        value.append(buffer, qsizetype(sizeof(number)));
    };
    appendNumber(quint32(resources.size()));
    for (const ResourceFork::Resource& r : resources) {
        appendNumber(r.type);
        appendNumber(r.ID);
        appendNumber(quint32(r.data.size()));
        value.append(r.data);
    }
    return value;
}

StoreState readStore(int fd, const QString& path, QList<ResourceFork::Resource>* resources)
{
    QByteArray value;
    // The value can grow between the size query and the read, which then fails with ERANGE. The
    // second round asks for the size again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, platform::xattr::kResourceData, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) return StoreState::Missing;
            return StoreState::Failed;
        }
        if (size > kMaxStoreSize) break;
        value.resize(qsizetype(size));
        const ssize_t got =
            ::fgetxattr(fd, platform::xattr::kResourceData, value.data(), size_t(size));
        if (got >= 0) {
            value.resize(qsizetype(got));
            if (parseStore(value, resources)) return StoreState::Ok;
            break;
        }
        if (errno != ERANGE) return StoreState::Failed;
    }
    platform::log(QStringLiteral("Damaged resources in %1").arg(path));
    return StoreState::Damaged;
}

bool writeStore(int fd, const QList<ResourceFork::Resource>& resources)
{
    const QByteArray value = serializeStore(resources);
    return platform::FileSystem::setAttribute(fd, platform::xattr::kResourceData, value);
}

// The ASCII form of one character: itself, its unaccented base letter, or "?".
char asciiFor(char16_t unit)
{
    if (unit < 0x80) return char(unit);
    if (QChar::isSurrogate(unit)) return '?';
    // Canonical decomposition puts the base letter first: "é" becomes "e" and an accent, so "e" is
    // kept. "ß" does not decompose and gives "?".
    const QString decomposed = QString(QChar(unit)).normalized(QString::NormalizationForm_D);
    const char16_t base = decomposed.isEmpty() ? 0 : decomposed.at(0).unicode();
    return base > 0 && base < 0x80 ? char(base) : '?';
}

} // namespace

ResourceFork::~ResourceFork()
{
    close();
}

std::unique_ptr<ResourceFork> ResourceFork::resourceForkForReadingAtPath(const QString& path)
{
    auto fork = std::make_unique<ResourceFork>();
    if (!fork->initForReadingAtPath(path)) return nullptr;
    return fork;
}

std::unique_ptr<ResourceFork> ResourceFork::resourceForkForWritingAtPath(const QString& path)
{
    auto fork = std::make_unique<ResourceFork>();
    if (!fork->initForWritingAtPath(path)) return nullptr;
    return fork;
}

bool ResourceFork::initForReadingAtPath(const QString& path)
{
    return open(path, false);
}

bool ResourceFork::initForWritingAtPath(const QString& path)
{
    return open(path, true);
}

bool ResourceFork::open(const QString& path, bool forWriting)
{
    close();
    if (path.isEmpty()) return false;
    const QByteArray fsPath = QFile::encodeName(path);
    int fd = -1;
    if (forWriting) {
        if (lastPathComponent(path).size() > kMaxFileNameUnits) return false;
        // O_NONBLOCK: a FIFO must not hang the open; it is refused below.
        fd = ::open(fsPath.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        // A missing file is created; O_EXCL never creates through a dangling link.
        if (fd < 0 && errno == ENOENT)
            fd = platform::FileSystem::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } else {
        fd = ::open(fsPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    QList<Resource> existing;
    const StoreState state = readStore(fd, path, &existing);
    // A writer that finds no store writes an empty one at once, 8 bytes with count 0, so a failure
    // to write shows here and not at the first addData. A reader is refused instead.
    const bool usable = state == StoreState::Ok ||
                        (state == StoreState::Missing && forWriting && writeStore(fd, existing));
    if (!usable) {
        ::close(fd);
        return false;
    }
    _refNum = fd;
    m_writable = forWriting;
    m_path = path;
    return true;
}

void ResourceFork::close()
{
    if (_refNum >= 0) ::close(_refNum);
    // Marks the fork as closed, so a second close, or the destructor after it, cannot close a
    // descriptor number that has since been reused.
    _refNum = -1;
    m_writable = false;
    m_path.clear();
}

bool ResourceFork::addData(const QByteArray& data, quint32 type, qint16 ID)
{
    if (data.isNull() || !isOpen() || !m_writable) return false;
    QList<Resource> list;
    const StoreState state = readStore(_refNum, m_path, &list);
    if (state != StoreState::Ok && state != StoreState::Missing) return false;
    const auto found = findResource(list, type, ID);
    // Replacing moves a resource to the end: adding A again to A, B, C gives B, C, A.
    if (found != list.end()) list.erase(found);
    list.append(Resource{type, ID, data});
    return writeStore(_refNum, list);
}

bool ResourceFork::addString(const QString& string, quint32 type, qint16 ID)
{
    if (string.isNull() || string.size() > 255) return false;
    // Holds the place of the count, which is filled in last. One byte counts to 255, hence the
    // limit above. "Zoë" is stored as 3, "Z", "o", "e", and an empty string as a single zero byte.
    QByteArray pascal(1, '\0');
    for (qsizetype i = 0; i < string.size(); ++i) {
        const char16_t unit = string.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < string.size() &&
            QChar::isLowSurrogate(string.at(i + 1).unicode()))
            ++i;
        pascal.append(asciiFor(unit));
    }
    // The count of bytes written, not of UTF-16 units: a pair is one "?".
    pascal[0] = char(uchar(pascal.size() - 1));
    return addData(pascal, type, ID);
}

QByteArray ResourceFork::dataForType(quint32 type, qint16 ID) const
{
    if (!isOpen()) return QByteArray();
    QList<Resource> list;
    if (readStore(_refNum, m_path, &list) != StoreState::Ok) return QByteArray();
    const auto found = findResource(list, type, ID);
    return found == list.end() ? QByteArray() : found->data;
}

bool ResourceFork::removeType(quint32 type, qint16 ID)
{
    if (!isOpen()) return false;
    QList<Resource> list;
    const StoreState state = readStore(_refNum, m_path, &list);
    if (state == StoreState::Missing) return true;
    if (state != StoreState::Ok) return false;
    const auto found = findResource(list, type, ID);
    if (found == list.end()) return true;
    // Tested only once there is something to remove, so removing an absent resource succeeds even
    // on a fork opened for reading.
    if (!m_writable) return false;
    list.erase(found);
    return writeStore(_refNum, list);
}

QList<ResourceFork::Resource> ResourceFork::resources() const
{
    QList<Resource> list;
    // A closed fork, an unreadable store and a store without entries all give an empty list; the
    // caller cannot tell them apart by it.
    if (isOpen() && readStore(_refNum, m_path, &list) != StoreState::Ok) list.clear();
    return list;
}

} // namespace varno
