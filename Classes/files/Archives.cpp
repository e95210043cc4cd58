#include "Classes/files/Archives.h"

#include "Classes/files/ExtendedAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/ResourceForks.h"
#include "Classes/text/Paths.h"
#include "platform/Coding.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno {
namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;
const QString kSequesterFolder = QStringLiteral("__MACOSX");

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

FileId idOf(const struct stat& st)
{
    return FileId{st.st_dev, st.st_ino};
}

// What goes into the archive, decided before anything is written.
struct Item {
    enum class Kind { File, Folder, Link, Data };
    Kind kind = Kind::File;
    QString name;   // the entry's name; folders end in "/"
    QString source; // the file read for File entries
    struct stat st {};
    QByteArray bytes; // a Link's target, a Data entry's contents
};

QString joinName(const QString& prefix, const QString& name)
{
    return prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
}

// An entry name as an unpacker expects it: standardised, relative, with no
// ".." at its start.
QString storedName(const QString& name)
{
    QStringList components = standardizedPathComponents(name);
    while (!components.isEmpty() &&
           (components.front() == QLatin1String("/") || components.front() == QLatin1String("..")))
        components.removeFirst();
    return components.join(QLatin1Char('/'));
}

// --- Sidecars of the sequestered metadata -------------------------------------

void appendBigEndian32(QByteArray& out, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    out.append(buffer, 4);
}

void appendBigEndian16(QByteArray& out, quint16 value)
{
    char buffer[2];
    qToBigEndian(value, buffer);
    out.append(buffer, 2);
}

// The resources in the classic resource-fork layout: a 16-byte header, 240
// reserved bytes, the data (each resource as a 32-bit length and its bytes)
// and the map (header copy, type list, reference lists; no names).
QByteArray classicResourceFork(const QList<ResourceFork::Resource>& resources)
{
    QList<quint32> types;
    for (const ResourceFork::Resource& r : resources) {
        if (!types.contains(r.type)) types.append(r.type);
    }
    QByteArray data;
    QHash<int, quint32> dataOffsets;
    for (int i = 0; i < resources.size(); ++i) {
        dataOffsets.insert(i, quint32(data.size()));
        appendBigEndian32(data, quint32(resources.at(i).data.size()));
        data.append(resources.at(i).data);
    }
    constexpr quint32 kDataOffset = 256;
    constexpr quint16 kTypeListOffset = 28;
    const quint32 typeListSize = 2 + 8 * quint32(types.size());
    const quint32 mapSize = kTypeListOffset + typeListSize + 12 * quint32(resources.size());

    QByteArray header;
    appendBigEndian32(header, kDataOffset);
    appendBigEndian32(header, kDataOffset + quint32(data.size()));
    appendBigEndian32(header, quint32(data.size()));
    appendBigEndian32(header, mapSize);

    QByteArray map = header;
    map.append(8, '\0'); // next map, file reference, attributes
    appendBigEndian16(map, kTypeListOffset);
    appendBigEndian16(map, quint16(mapSize)); // the (empty) name list at the end
    appendBigEndian16(map, quint16(types.size() - 1));
    QByteArray references;
    for (quint32 type : types) {
        int count = 0;
        const quint32 referenceOffset = typeListSize + quint32(references.size());
        for (int i = 0; i < resources.size(); ++i) {
            const ResourceFork::Resource& r = resources.at(i);
            if (r.type != type) continue;
            ++count;
            appendBigEndian16(references, quint16(r.ID));
            appendBigEndian16(references, 0xFFFF);                            // no name
            appendBigEndian32(references, dataOffsets.value(i) & 0x00FFFFFF); // attributes 0
            appendBigEndian32(references, 0);
        }
        appendBigEndian32(map, type);
        appendBigEndian16(map, quint16(count - 1));
        appendBigEndian16(map, quint16(referenceOffset));
    }
    map.append(references);

    QByteArray fork = header;
    fork.append(int(kDataOffset) - header.size(), '\0');
    fork.append(data);
    fork.append(map);
    return fork;
}

// The double-file sidecar of a file's Finder info and resources, or null when
// it has neither.
QByteArray sidecarFor(const QString& path, bool isRegularFile)
{
    QByteArray finderInfo;
    if (readExtendedAttribute(path, platform::xattr::kFinderInfo, true, &finderInfo) != 0 ||
        finderInfo.size() != platform::xattr::kFinderInfoSize ||
        finderInfo.count('\0') == finderInfo.size())
        finderInfo.clear();
    QByteArray resourceFork;
    if (isRegularFile) {
        ResourceFork fork;
        if (fork.initForReadingAtPath(path)) {
            const QList<ResourceFork::Resource> resources = fork.resources();
            if (!resources.isEmpty()) resourceFork = classicResourceFork(resources);
        }
    }
    if (finderInfo.isEmpty() && resourceFork.isEmpty()) return QByteArray();

    struct Part {
        quint32 id;
        QByteArray bytes;
    };
    std::vector<Part> parts;
    if (!finderInfo.isEmpty()) parts.push_back({9, finderInfo});
    if (!resourceFork.isEmpty()) parts.push_back({2, resourceFork});
    QByteArray out;
    appendBigEndian32(out, 0x00051607); // double-file magic
    appendBigEndian32(out, 0x00020000); // version 2
    out.append(16, '\0');
    appendBigEndian16(out, quint16(parts.size()));
    quint32 offset = quint32(out.size() + 12 * parts.size());
    for (const Part& part : parts) {
        appendBigEndian32(out, part.id);
        appendBigEndian32(out, offset);
        appendBigEndian32(out, quint32(part.bytes.size()));
        offset += quint32(part.bytes.size());
    }
    for (const Part& part : parts)
        out.append(part.bytes);
    return out;
}

// --- Planning ----------------------------------------------------------------

class Planner {
public:
    Planner(bool followLinks, bool sequester, std::vector<FileId> excluded)
        : m_followLinks(followLinks), m_sequester(sequester), m_excluded(std::move(excluded))
    {
    }

    // Adds source under name (its contents at the top for an empty name);
    // false when source is missing or cannot be read.
    bool add(const QString& source, const QString& name, bool followTop)
    {
        struct stat st;
        const QByteArray fs = platform::fileSystemName(source);
        // A followed link that leads nowhere is kept as the link it is.
        if (!(followTop && ::stat(fs.constData(), &st) == 0) && ::lstat(fs.constData(), &st) != 0) {
            platform::log(QStringLiteral("Couldn't archive %1: %2")
                              .arg(source, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        std::vector<FileId> inside;
        return addEntry(source, name, st, inside);
    }

    void addSequestered()
    {
        if (!m_sequester) return;
        std::vector<Item> sidecars;
        QSet<QString> folders;
        for (const Item& item : m_items) {
            if (item.kind != Item::Kind::File && item.kind != Item::Kind::Folder) continue;
            QByteArray bytes = sidecarFor(item.source, item.kind == Item::Kind::File);
            if (bytes.isEmpty()) continue;
            QString name = item.name;
            if (name.endsWith(QLatin1Char('/'))) name.chop(1);
            const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash < 0 ? QString() : name.left(slash);
            const QString base = name.mid(slash + 1);
            QString sequestered = kSequesterFolder;
            for (const QString& component : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                if (!folders.contains(sequestered)) {
                    folders.insert(sequestered);
                    sidecars.push_back(folderItem(sequestered, item.st));
                }
                sequestered += QLatin1Char('/') + component;
            }
            if (!folders.contains(sequestered)) {
                folders.insert(sequestered);
                sidecars.push_back(folderItem(sequestered, item.st));
            }
            Item sidecar;
            sidecar.kind = Item::Kind::Data;
            sidecar.name = sequestered + QStringLiteral("/._") + base;
            sidecar.st = item.st;
            sidecar.bytes = std::move(bytes);
            sidecars.push_back(std::move(sidecar));
        }
        for (const Item& sidecar : sidecars)
            push(sidecar);
    }

    const std::vector<Item>& items() const { return m_items; }

private:
    static Item folderItem(const QString& name, const struct stat& like)
    {
        Item item;
        item.kind = Item::Kind::Folder;
        item.name = name + QLatin1Char('/');
        item.st = like;
        item.st.st_mode = S_IFDIR | 0755;
        return item;
    }

    // A name given twice is stored once.
    void push(const Item& item)
    {
        if (m_names.contains(item.name)) return;
        m_names.insert(item.name);
        m_items.push_back(item);
    }

    bool excluded(const struct stat& st) const
    {
        return std::find(m_excluded.begin(), m_excluded.end(), idOf(st)) != m_excluded.end();
    }

    bool addEntry(const QString& source, const QString& name, const struct stat& st,
                  std::vector<FileId>& inside)
    {
        if (excluded(st)) return true;
        Item item;
        item.name = name;
        item.source = source;
        item.st = st;
        if (S_ISREG(st.st_mode)) {
            if (name.isEmpty()) item.name = storedName(lastPathComponent(source));
            push(item);
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096), '\0');
            const ssize_t n = ::readlink(platform::fileSystemName(source).constData(),
                                         target.data(), size_t(target.size()));
            if (n < 0) return false;
            target.truncate(qsizetype(n));
            item.kind = Item::Kind::Link;
            item.bytes = target;
            push(item);
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            platform::log(QStringLiteral("Not archived (no file or folder): %1").arg(source));
            return true;
        }
        if (!name.isEmpty()) {
            item.kind = Item::Kind::Folder;
            item.name = name + QLatin1Char('/');
            push(item);
        }
        // A link back to a folder the walk is inside would never end.
        const FileId id = idOf(st);
        if (std::find(inside.begin(), inside.end(), id) != inside.end()) return true;
        // An empty listing must mean an empty folder, not an unreadable one.
        if (::access(platform::fileSystemName(source).constData(), R_OK | X_OK) != 0) {
            platform::log(QStringLiteral("Couldn't archive %1: %2")
                              .arg(source, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        inside.push_back(id);
        QStringList names = directoryContentsAtPath(source);
        names.sort();
        bool ok = true;
        for (const QString& child : names) {
            const QString childPath = stringByAppendingPathComponent(source, child);
            struct stat childStat;
            const QByteArray fs = platform::fileSystemName(childPath);
            // A followed link that leads nowhere is kept as the link it is.
            if (!(m_followLinks && ::stat(fs.constData(), &childStat) == 0) &&
                ::lstat(fs.constData(), &childStat) != 0)
                continue;
            if (!addEntry(childPath, joinName(name, child), childStat, inside)) {
                ok = false;
                break;
            }
        }
        inside.pop_back();
        return ok;
    }

    bool m_followLinks;
    bool m_sequester;
    std::vector<FileId> m_excluded;
    std::vector<Item> m_items;
    QSet<QString> m_names;
};

// --- The directory of an existing archive ----------------------------------------

// One entry as the archive's central directory lists it, the name's bytes as
// stored.
struct DirectoryEntry {
    QByteArray name;
    quint64 localOffset = 0;
    quint64 size = 0;
};

struct Directory {
    std::vector<DirectoryEntry> entries; // in the order of their data
    QByteArray comment;
};

// A directory larger than this is no archive this program wrote or reads.
constexpr quint64 kMaxDirectorySize = quint64(256) << 20;
constexpr qint64 kEndRecordSize = 22;

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
quint64 le64(const char* p)
{
    return qFromLittleEndian<quint64>(p);
}

bool readAt(int fd, QByteArray& buffer, qint64 offset, qint64 size)
{
    buffer.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, buffer.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Reads the central directory of the zip archive open at fd; false with
// reason when it is damaged.
bool readDirectory(int fd, Directory* directory, QString* reason)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const qint64 size = st.st_size;
    const qint64 tailSize = qMin<qint64>(size, kEndRecordSize + 0xFFFF);
    QByteArray tail;
    if (size < kEndRecordSize || !readAt(fd, tail, size - tailSize, tailSize)) {
        *reason = QStringLiteral("no end of its directory");
        return false;
    }
    // The end record is the last one whose comment reaches the file's end.
    qsizetype at = -1;
    for (qsizetype i = tail.size() - kEndRecordSize; i >= 0; --i) {
        if (std::memcmp(tail.constData() + i, "PK\x05\x06", 4) == 0 &&
            le16(tail.constData() + i + 20) == tail.size() - i - kEndRecordSize) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        *reason = QStringLiteral("no end of its directory");
        return false;
    }
    const char* end = tail.constData() + at;
    quint64 count = le16(end + 10);
    quint64 directorySize = le32(end + 12);
    quint64 directoryOffset = le32(end + 16);
    directory->comment = tail.mid(at + kEndRecordSize);
    const qint64 endOffset = size - tailSize + at;
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        QByteArray locator, record;
        if (endOffset < 20 || !readAt(fd, locator, endOffset - 20, 20) ||
            std::memcmp(locator.constData(), "PK\x06\x07", 4) != 0 ||
            le64(locator.constData() + 8) > quint64(size) - 56 ||
            !readAt(fd, record, qint64(le64(locator.constData() + 8)), 56) ||
            std::memcmp(record.constData(), "PK\x06\x06", 4) != 0) {
            *reason = QStringLiteral("a damaged 64-bit end record");
            return false;
        }
        count = le64(record.constData() + 32);
        directorySize = le64(record.constData() + 40);
        directoryOffset = le64(record.constData() + 48);
    }
    if (directorySize > kMaxDirectorySize || directoryOffset > quint64(endOffset) ||
        directorySize > quint64(endOffset) - directoryOffset || count > directorySize / 46) {
        *reason = QStringLiteral("a directory outside the file");
        return false;
    }
    QByteArray bytes;
    if (!readAt(fd, bytes, qint64(directoryOffset), qint64(directorySize))) {
        *reason = QStringLiteral("an unreadable directory");
        return false;
    }
    qsizetype pos = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (bytes.size() - pos < 46 || std::memcmp(bytes.constData() + pos, "PK\x01\x02", 4) != 0) {
            *reason = QStringLiteral("a damaged directory");
            return false;
        }
        const char* h = bytes.constData() + pos;
        DirectoryEntry entry;
        entry.size = le32(h + 24);
        quint64 compressed = le32(h + 20);
        entry.localOffset = le32(h + 42);
        const qsizetype nameLength = le16(h + 28), extraLength = le16(h + 30),
                        commentLength = le16(h + 32);
        if (bytes.size() - pos - 46 < nameLength + extraLength + commentLength) {
            *reason = QStringLiteral("a damaged directory");
            return false;
        }
        entry.name = bytes.mid(pos + 46, nameLength);
        // The 64-bit values stand in the extra field, in this order, for
        // those that did not fit.
        const char* extra = h + 46 + nameLength;
        for (qsizetype e = 0; e + 4 <= extraLength;) {
            const quint16 id = le16(extra + e), length = le16(extra + e + 2);
            if (e + 4 + length > extraLength) break;
            if (id == 0x0001) {
                qsizetype f = e + 4;
                auto take = [&](quint64& value) {
                    if (value == 0xFFFFFFFF && f + 8 <= e + 4 + length) {
                        value = le64(extra + f);
                        f += 8;
                    }
                };
                take(entry.size);
                take(compressed);
                take(entry.localOffset);
            }
            e += 4 + length;
        }
        directory->entries.push_back(std::move(entry));
        pos += 46 + nameLength + extraLength + commentLength;
    }
    std::stable_sort(directory->entries.begin(), directory->entries.end(),
                     [](const DirectoryEntry& a, const DirectoryEntry& b) {
                         return a.localOffset < b.localOffset;
                     });
    return true;
}

// Names are stored as the bytes given; libarchive's conversions would turn
// decomposed names into composed ones, and only a UTF-8 locale makes it mark
// names as UTF-8. This thread uses one while an archive is read or written.
class Utf8Locale {
public:
    Utf8Locale() : m_locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr)))
    {
        if (m_locale) m_previous = ::uselocale(m_locale);
    }
    ~Utf8Locale()
    {
        if (!m_locale) return;
        ::uselocale(m_previous);
        ::freelocale(m_locale);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = locale_t(nullptr);
};

// --- Writing -------------------------------------------------------------------

class ZipWriter {
public:
    ~ZipWriter()
    {
        if (!m_archive) return;
        // A writer that failed skips its close in archive_write_free and so
        // would keep its block buffer: close it first.
        archive_write_close(m_archive);
        archive_write_free(m_archive);
    }

    bool open(int fd, const QString& path)
    {
        m_path = path;
        m_fd = fd;
        m_archive = archive_write_new();
        if (!m_archive) return fail(QStringLiteral("out of memory"));
        if (archive_write_set_format_zip(m_archive) != ARCHIVE_OK ||
            archive_write_set_options(m_archive, "zip:compression=deflate") != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(m_archive, 1) != ARCHIVE_OK ||
            archive_write_open(m_archive, this, nullptr, &ZipWriter::writeCallback, nullptr) !=
                ARCHIVE_OK)
            return failArchive();
        return true;
    }

    bool write(const Item& item)
    {
        archive_entry* entry = archive_entry_new();
        if (!entry) return fail(QStringLiteral("out of memory"));
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_mtime(entry, item.st.st_mtim.tv_sec, item.st.st_mtim.tv_nsec);
        archive_entry_set_perm(entry, item.st.st_mode & 07777);
        int fd = -1;
        switch (item.kind) {
        case Item::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_size(entry, 0);
            break;
        case Item::Kind::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.bytes.constData());
            archive_entry_set_size(entry, 0);
            break;
        case Item::Kind::Data:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, item.bytes.size());
            break;
        case Item::Kind::File:
            fd = ::open(platform::fileSystemName(item.source).constData(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) {
                archive_entry_free(entry);
                return fail(QStringLiteral("%1: %2").arg(
                    item.source, QString::fromLocal8Bit(std::strerror(errno))));
            }
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.st.st_size);
            break;
        }
        const bool headerWritten = archive_write_header(m_archive, entry) == ARCHIVE_OK;
        archive_entry_free(entry);
        bool ok = headerWritten || failArchive();
        if (ok && item.kind == Item::Kind::Data) ok = writeData(item.bytes);
        if (ok && fd >= 0) ok = copyFile(fd, item);
        if (fd >= 0) ::close(fd);
        return ok;
    }

    // Copies the entries of the archive at path, except those named in
    // skipped, checking each against the archive's directory: an archive
    // whose entries do not match it, or hold other amounts of data than
    // their headers say, is damaged and nothing of it is copied.
    bool copyEntries(const QString& path, const QSet<QByteArray>& skipped, QByteArray* comment)
    {
        const int fd =
            ::open(platform::fileSystemName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return fail(
                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        Directory directory;
        QString reason;
        const bool listed = readDirectory(fd, &directory, &reason);
        ::close(fd);
        if (!listed) return fail(QStringLiteral("%1: %2").arg(path, reason));
        *comment = directory.comment;
        // An archive without entries: libarchive does not recognise it, and
        // there is nothing to copy.
        if (directory.entries.empty()) return true;

        archive* reader = archive_read_new();
        if (!reader) return fail(QStringLiteral("out of memory"));
        bool ok = archive_read_support_format_zip_seekable(reader) == ARCHIVE_OK &&
                  archive_read_open_filename(reader, platform::fileSystemName(path).constData(),
                                             kCopyBufferSize) == ARCHIVE_OK;
        if (!ok) fail(QStringLiteral("%1: %2").arg(path, errorText(reader)));
        std::vector<char> buffer(kCopyBufferSize);
        size_t index = 0;
        while (ok) {
            archive_entry* entry = nullptr;
            const int rc = archive_read_next_header(reader, &entry);
            if (rc == ARCHIVE_EOF) break;
            if (rc != ARCHIVE_OK) {
                ok = fail(QStringLiteral("%1: %2").arg(path, errorText(reader)));
                break;
            }
            if (index >= directory.entries.size()) {
                ok = fail(QStringLiteral("%1: more entries than its directory lists").arg(path));
                break;
            }
            const DirectoryEntry& listedEntry = directory.entries[index++];
            const char* read = archive_entry_pathname(entry);
            const QString readName = QString::fromUtf8(read ? read : "");
            const QString stored = QString::fromUtf8(listedEntry.name);
            if (readName != stored && readName != stored.normalized(QString::NormalizationForm_C)) {
                ok = fail(QStringLiteral("%1: the entry \"%2\" is not the one its directory "
                                         "lists there (\"%3\")")
                              .arg(path, readName, stored));
                break;
            }
            if (skipped.contains(listedEntry.name)) continue;
            // The name as stored, not as libarchive converted it.
            archive_entry_set_pathname(entry, listedEntry.name.constData());
            if (archive_write_header(m_archive, entry) != ARCHIVE_OK) {
                ok = failArchive();
                break;
            }
            quint64 copied = 0;
            for (;;) {
                const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
                if (n == 0) break;
                if (n < 0) {
                    ok = fail(QStringLiteral("%1: %2").arg(path, errorText(reader)));
                    break;
                }
                if (archive_write_data(m_archive, buffer.data(), size_t(n)) != n) {
                    ok = failArchive();
                    break;
                }
                copied += quint64(n);
            }
            if (!ok) break;
            // A link's target is its data in the archive.
            const char* target =
                archive_entry_filetype(entry) == AE_IFLNK ? archive_entry_symlink(entry) : nullptr;
            const quint64 expected = target ? 0 : listedEntry.size;
            const quint64 declared = archive_entry_size_is_set(entry) && !target
                                         ? quint64(archive_entry_size(entry))
                                         : expected;
            if (copied != expected || declared != expected) {
                ok = fail(QStringLiteral("%1: the entry \"%2\" holds %3 bytes where its header "
                                         "says %4")
                              .arg(path, stored, QString::number(copied),
                                   QString::number(declared == expected ? expected : declared)));
                break;
            }
        }
        if (ok && index != directory.entries.size())
            ok = fail(QStringLiteral("%1: %2 of the %3 entries its directory lists could not be "
                                     "read")
                          .arg(path, QString::number(directory.entries.size() - index),
                               QString::number(directory.entries.size())));
        archive_read_free(reader);
        return ok;
    }

    // Finishes the archive; comment becomes the archive's comment.
    bool close(const QByteArray& comment = QByteArray())
    {
        const bool ok = archive_write_close(m_archive) == ARCHIVE_OK || failArchive();
        archive_write_free(m_archive);
        m_archive = nullptr;
        return ok && (comment.isEmpty() || setComment(comment));
    }

private:
    static la_ssize_t writeCallback(archive* a, void* data, const void* buffer, size_t length)
    {
        auto* self = static_cast<ZipWriter*>(data);
        if (!platform::FileSystem::write(self->m_fd, static_cast<const char*>(buffer),
                                         qint64(length))) {
            archive_set_error(a, errno, "%s", std::strerror(errno));
            return -1;
        }
        return la_ssize_t(length);
    }

    // libarchive writes no archive comment: its end record (the file's last
    // 22 bytes, with a comment length of 0) gets one.
    bool setComment(const QByteArray& comment)
    {
        struct stat st;
        QByteArray end;
        if (::fstat(m_fd, &st) != 0 || st.st_size < kEndRecordSize ||
            !readAt(m_fd, end, st.st_size - kEndRecordSize, kEndRecordSize) ||
            std::memcmp(end.constData(), "PK\x05\x06", 4) != 0 || le16(end.constData() + 20) != 0)
            return fail(QStringLiteral("no end record to hold the comment"));
        const QByteArray kept = comment.left(0xFFFF);
        qToLittleEndian<quint16>(quint16(kept.size()), end.data() + 20);
        if (::lseek(m_fd, st.st_size - kEndRecordSize, SEEK_SET) < 0 ||
            !platform::FileSystem::write(m_fd, end + kept))
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    }

    static QString errorText(archive* a)
    {
        const char* text = archive_error_string(a);
        if (text) return QString::fromLocal8Bit(text);
        const int number = archive_errno(a);
        return number > 0 ? QString::fromLocal8Bit(std::strerror(number))
                          : QStringLiteral("unknown error");
    }

    bool fail(const QString& reason)
    {
        platform::log(QStringLiteral("Couldn't write archive %1: %2").arg(m_path, reason));
        return false;
    }

    bool failArchive() { return fail(errorText(m_archive)); }

    bool writeData(const QByteArray& bytes)
    {
        if (bytes.isEmpty()) return true;
        if (archive_write_data(m_archive, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return failArchive();
        return true;
    }

    bool copyFile(int fd, const Item& item)
    {
        std::vector<char> buffer(kCopyBufferSize);
        qint64 total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                return fail(QStringLiteral("%1: %2").arg(
                    item.source, QString::fromLocal8Bit(std::strerror(errno))));
            if (n == 0) break;
            if (archive_write_data(m_archive, buffer.data(), size_t(n)) != n) return failArchive();
            total += n;
        }
        // A file that changed size while it was read is no faithful copy.
        if (total != qint64(item.st.st_size))
            return fail(QStringLiteral("%1 changed while it was archived").arg(item.source));
        return true;
    }

    archive* m_archive = nullptr;
    int m_fd = -1;
    QString m_path;
};

// Writes the archive at archivePath from what plan adds, keeping the
// entries (and the comment) of an existing archive when appending.
template <typename Plan>
bool writeArchive(const QString& archivePath, bool append, bool followLinks, bool sequester,
                  Plan plan)
{
    const Utf8Locale utf8;
    platform::FileSystem::PendingFile pending(archivePath);
    QString error;
    if (!pending.open(&error)) return false; // logged
    const int fd = pending.handle();
    std::vector<FileId> excluded;
    struct stat st;
    if (::fstat(fd, &st) == 0) excluded.push_back(idOf(st));
    struct stat old;
    const bool oldExists = ::stat(platform::fileSystemName(archivePath).constData(), &old) == 0;
    if (oldExists) excluded.push_back(idOf(old));

    Planner planner(followLinks, sequester, excluded);
    bool ok = plan(planner);
    if (ok) planner.addSequestered();

    ZipWriter writer;
    QByteArray comment;
    ok = ok && writer.open(fd, archivePath);
    if (ok && append && oldExists) {
        QSet<QByteArray> replaced;
        for (const Item& item : planner.items())
            replaced.insert(item.name.toUtf8());
        ok = writer.copyEntries(archivePath, replaced, &comment);
    }
    for (const Item& item : planner.items()) {
        if (!ok) break;
        ok = writer.write(item);
    }
    ok = ok && writer.close(comment);
    if (ok && append && oldExists && ::fchmod(fd, old.st_mode & 07777) != 0) {
        platform::log(QStringLiteral("Couldn't write archive %1: %2")
                          .arg(archivePath, QString::fromLocal8Bit(std::strerror(errno))));
        ok = false;
    }
    return ok && pending.commit(&error);
}

} // namespace

bool compressFiles(const QStringList& files, const QString& directory, const QString& archivePath,
                   bool append)
{
    bool isDirectory = false;
    if (files.isEmpty() || archivePath.isEmpty() || directory.isEmpty() ||
        !fileExistsAtPath(directory, &isDirectory) || !isDirectory)
        return false;
    // The names, and a relative archive path, are relative to directory.
    auto inDirectory = [&directory](const QString& path) {
        return path.startsWith(QLatin1Char('/')) ? path
                                                 : stringByAppendingPathComponent(directory, path);
    };
    const QString archive = inDirectory(archivePath);
    return writeArchive(archive, append, true, false, [&](Planner& planner) {
        int added = 0;
        for (const QString& file : files) {
            if (file.isEmpty()) {
                platform::log(QStringLiteral("Couldn't archive an empty file name"));
                return false;
            }
            const QString source = inDirectory(file);
            struct stat st;
            // A missing name is left out; the others are archived.
            if (::lstat(platform::fileSystemName(source).constData(), &st) != 0 &&
                errno == ENOENT) {
                platform::log(QStringLiteral("Not archived (missing): %1").arg(source));
                continue;
            }
            if (!planner.add(source, storedName(file), true)) return false;
            ++added;
        }
        if (added == 0) platform::log(QStringLiteral("Couldn't archive: none of the files exists"));
        return added > 0;
    });
}

bool compressFileAtPath(const QString& source, const QString& archivePath, bool keepParent)
{
    struct stat st;
    if (source.isEmpty() || archivePath.isEmpty() ||
        ::stat(platform::fileSystemName(source).constData(), &st) != 0)
        return false;
    const QString name =
        S_ISDIR(st.st_mode) && !keepParent ? QString() : storedName(lastPathComponent(source));
    return writeArchive(archivePath, false, false, true,
                        [&](Planner& planner) { return planner.add(source, name, true); });
}

} // namespace varno
