/*
 * Reads and changes file attributes as maps keyed by the kFile constants, joining what statx
 * reports with values kept in extended attributes, such as the immutable mark, Finder info and
 * creation date. The setters for these build a small map and pass it to changeFileAttributes,
 * which fixes the order of the steps, while OwnerAccess lends missing owner permissions for as
 * long as extended attributes are accessed. Finder labels and comments are written at once or put
 * into process-wide queues that delayed flushes empty in batches. Further functions derive
 * permissions for new files, look for custom icons, sum folder sizes and compare two files byte by
 * byte.
 */
#include "Classes/files/FileAttributes.h"

#include "Classes/files/ExtendedAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/text/TypedDictionary.h"
#include "platform/Base.h"
#include "platform/Coding.h"
#include "platform/Dates.h"
#include "platform/DelayedPerform.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace varno {
namespace {

namespace xa = platform::xattr;

constexpr double kFinderQueueDelay = 0.2;
// With 25 labels queued, the passes write 10, 10 and 5.
constexpr int kFinderLabelsPerPass = 10;
constexpr int kFinderCommentsPerBatch = 25;
// Differing offsets logged by compareFileAtPath before it only counts them.
constexpr qint64 kMaxLoggedOffsets = 16;

// On false, info must not be read. The birth time is requested as well, but a file system may not
// supply it, so users of stx_btime have to check stx_mask first.
bool statPath(const QString& path, bool traverseLink, struct statx* info)
{
    if (path.isEmpty()) return false;
    const QByteArray fsPath = platform::fileSystemName(path);
    const int flags = AT_STATX_SYNC_AS_STAT | (traverseLink ? 0 : AT_SYMLINK_NOFOLLOW);
    return ::statx(AT_FDCWD, fsPath.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, info) == 0;
}

// Keeps milliseconds and drops the rest: 5 s and 123456789 ns give 5123 ms. Since tv_nsec counts
// forward from tv_sec, times before 1970 also work: -1 s and 500000000 ns give -500 ms.
QDateTime dateOf(const struct statx_timestamp& t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

QLatin1String fileTypeOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return kFileTypeRegular;
    case S_IFDIR:
        return kFileTypeDirectory;
    case S_IFLNK:
        return kFileTypeSymbolicLink;
    case S_IFSOCK:
        return kFileTypeSocket;
    case S_IFCHR:
        return kFileTypeCharacterSpecial;
    case S_IFBLK:
        return kFileTypeBlockSpecial;
    // Named pipes have no case above, so they are reported as unknown too.
    default:
        return kFileTypeUnknown;
    }
}

// The entry's strings lie in the local buffer, so the name is copied into a QString before
// returning. An id without an account makes the call succeed with found null, hence the second
// test; that and a lookup error both give a null string.
QString userNameOf(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

QString groupNameOf(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->gr_name);
}

// On failure uid is left untouched. changeFileAttributes treats false as an error of the whole
// change, so an unknown name is not skipped silently.
bool uidNamed(const QString& name, uid_t* uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwnam_r(name.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(),
                     &found) != 0 ||
        !found)
        return false;
    *uid = found->pw_uid;
    return true;
}

// The group counterpart of uidNamed, with the same contract.
bool gidNamed(const QString& name, gid_t* gid)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrnam_r(name.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(),
                     &found) != 0 ||
        !found)
        return false;
    *gid = found->gr_gid;
    return true;
}

// Linux lets the owner change a file's "user." attributes only while the
// file grants the owner write permission (and read them only while it grants
// read). For a file the user owns but that refuses this, the missing bit is
// granted while the attributes change and the mode restored afterwards.
class OwnerAccess {
public:
    // Each early return leaves m_path empty, which tells restore() that there is nothing to undo.
    OwnerAccess(const QString& path, bool followLinks, int access)
    {
        if (path.isEmpty()) return;
        const QByteArray fsPath = platform::fileSystemName(path);
        struct stat st;
        const int rc =
            followLinks ? ::stat(fsPath.constData(), &st) : ::lstat(fsPath.constData(), &st);
        // chmod follows links, so going on with a link would change its target instead. The owner
        // test compares with the effective user, as the access check below does.
        if (rc != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return;
        if (::faccessat(AT_FDCWD, fsPath.constData(), access, AT_EACCESS) == 0) return;
        // For mode 0400 and W_OK | R_OK this is 0600: chmod then sets 0600 and m_mode remembers
        // 0400.
        const mode_t missing = ((access & W_OK) ? S_IWUSR : 0) | ((access & R_OK) ? S_IRUSR : 0);
        if ((st.st_mode & missing) == missing) return; // refused for another reason
        // The mask drops the file type bits but keeps setuid, setgid and sticky.
        if (::chmod(fsPath.constData(), (st.st_mode | missing) & 07777) != 0) return;
        // Recorded only after chmod succeeded, so that an unchanged file is never "restored".
        m_path = fsPath;
        m_mode = st.st_mode & 07777;
    }
    ~OwnerAccess() { restore(); }
    // A copy would put the old mode back a second time, possibly over a newer one.
    OwnerAccess(const OwnerAccess&) = delete;
    OwnerAccess& operator=(const OwnerAccess&) = delete;

    // May be called early; clearing m_path makes the later call from the destructor do nothing. A
    // failed chmod is logged and not tried again.
    void restore()
    {
        if (m_path.isEmpty()) return;
        if (::chmod(m_path.constData(), m_mode) != 0)
            platform::log(QStringLiteral("Couldn't restore the permissions of %1: %2")
                              .arg(platform::pathFromFileSystemName(m_path),
                                   QString::fromLocal8Bit(std::strerror(errno))));
        m_path.clear();
    }

private:
    // File system name of the file whose mode must be put back; empty when nothing was changed.
    QByteArray m_path;
    mode_t m_mode = 0;
};

// Removing what is not there leaves the wanted state.
int removeIfPresent(const QString& path, const char* name, bool followLinks)
{
    const int rc = removeExtendedAttribute(path, name, followLinks);
    // ENODATA means the attribute is absent, ENOTSUP that the file system cannot hold one.
    return (rc == ENODATA || rc == ENOTSUP) ? 0 : rc;
}

bool hasAttribute(const QString& path, const char* name, bool followLinks)
{
    const int rc = readExtendedAttribute(path, name, followLinks, nullptr);
    // Only a refused read is worth a second try with lent permission; other answers are final, and
    // the file's mode is not touched for them.
    if (rc != EACCES) return rc == 0;
    // Has to stay alive through the second read; the mode goes back when the function returns.
    OwnerAccess access(path, followLinks, R_OK);
    return readExtendedAttribute(path, name, followLinks, nullptr) == 0;
}

// The 32 bytes of Finder info; all zero when there is none.
QByteArray readFinderInfo(const QString& path, bool followLinks)
{
    QByteArray info;
    if (readExtendedAttribute(path, xa::kFinderInfo, followLinks, &info) != 0) info.clear();
    // A short value is padded with zeros and a long one cut, so the fixed offsets used by infoCode
    // and infoFlags lie inside the array.
    info.resize(xa::kFinderInfoSize, '\0');
    return info;
}

int writeFinderInfo(const QString& path, const QByteArray& info, bool followLinks)
{
    // readFinderInfo gives the same all-zero block for a missing attribute, so removing it loses
    // nothing and leaves no empty record behind.
    if (info.count('\0') == info.size()) return removeIfPresent(path, xa::kFinderInfo, followLinks);
    return writeExtendedAttribute(path, xa::kFinderInfo, info, followLinks);
}

// The type code sits at offset 0 and the creator code at 4, high byte first: the bytes of "TEXT"
// give 0x54455854. The array must hold four bytes from offset on.
quint32 infoCode(const QByteArray& info, int offset)
{
    return qFromBigEndian<quint32>(info.constData() + offset);
}

// The flags are bytes 8 and 9, so info needs at least 10 bytes. readFinderInfo guarantees that; a
// caller with a raw value has to check the size itself.
quint16 infoFlags(const QByteArray& info)
{
    return qFromBigEndian<quint16>(info.constData() + 8);
}

// Text stored as bytes plus a zero: the bytes before the first zero.
QByteArray textBytes(QByteArray value)
{
    // Values stored without a zero, as writeComment does, are returned whole.
    const qsizetype zero = value.indexOf('\0');
    if (zero >= 0) value.truncate(zero);
    return value;
}

// An absent, unreadable or non-numeric value gives an invalid date, which makes creationDateOf
// fall back to the file system's dates.
QDateTime storedCreationDate(const QString& path, bool followLinks)
{
    QByteArray value;
    if (readExtendedAttribute(path, xa::kCreationDate, followLinks, &value) != 0)
        return QDateTime();
    bool ok = false;
    const double seconds = textBytes(value).toDouble(&ok);
    return ok ? platform::dateFromReferenceSeconds(seconds) : QDateTime();
}

// The stored date wins because it is the one setFileCreationDate can change; next comes the birth
// time, and the modification date is the last resort.
QDateTime creationDateOf(const QString& path, const struct statx& info, bool followLinks)
{
    const QDateTime stored = storedCreationDate(path, followLinks);
    if (stored.isValid()) return stored;
    // The mask tells whether the file system really filled in the birth time.
    if (info.stx_mask & STATX_BTIME) return dateOf(info.stx_btime);
    return dateOf(info.stx_mtime);
}

// Written as text with three decimals, that is milliseconds, plus a zero: 12.5 seconds become
// "12.500" and seven bytes. storedCreationDate reads the same form back.
QByteArray referenceSecondsText(const QDateTime& date)
{
    QByteArray text = QByteArray::number(platform::referenceSecondsFromDate(date), 'f', 3);
    text.append('\0');
    return text;
}

// Takes the byte as a Latin-1 code point, so 0x41 shows as A.
QString printableByte(uchar byte)
{
    return QString(QChar(ushort(byte)));
}

// Pads to two digits: 10 becomes "0a".
QString hexByte(uchar byte)
{
    return QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

// Folders the size walk is inside, so that a link back into one ends.
struct FolderId {
    // The device belongs to the identity because inode numbers repeat across file systems.
    quint64 device;
    quint64 inode;
    bool operator==(const FolderId&) const = default;
};

// Walks depth first. The vector holds only the chain of folders from the start down to the current
// one, not every folder seen, so a link back to an ancestor ends while a folder reached by two
// separate routes counts twice. The caller must put the starting folder in first.
quint64 directorySizeOf(const QString& folder, std::vector<FolderId>& inside)
{
    quint64 total = 0;
    for (const QString& name : directoryContentsAtPath(folder)) {
        const QString p = stringByAppendingPathComponent(folder, name);
        const QByteArray fsPath = platform::fileSystemName(p);
        struct stat st;
        // stat follows links, so a link to a folder is entered like the folder itself.
        if (::stat(fsPath.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const FolderId id{quint64(st.st_dev), quint64(st.st_ino)};
            if (std::find(inside.begin(), inside.end(), id) != inside.end()) continue;
            inside.push_back(id);
            total += directorySizeOf(p, inside);
            // Taken out again so that a sibling which leads to the same folder is still counted.
            inside.pop_back();
            continue;
        }
        // lstat makes a link to a file count with its own size, not the target's, and includes
        // dangling links. Folders add only their contents, not their own st_size.
        if (::lstat(fsPath.constData(), &st) == 0) total += quint64(st.st_size);
    }
    return total;
}

bool isDirectoryFollowing(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(platform::fileSystemName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// A dangling link counts as missing, since stat looks at the target.
bool existsFollowing(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(platform::fileSystemName(path).constData(), &st) == 0;
}

// Label and comment writes answer 0 or the errno, so that the queue flushes
// can tell a failure worth a log line from a file system without attributes.
int writeLabel(unsigned int label, const QString& path)
{
    if (path.isEmpty()) return ENOENT;
    OwnerAccess access(path, true, W_OK);
    // Label 0 stands for no label, so it is not stored: the attribute goes away, and its absence
    // is no error.
    if (label == 0) {
        const int rc = removeExtendedAttribute(path, xa::kLabel, true);
        return (rc == ENODATA || rc == ENOTSUP) ? 0 : rc;
    }
    QByteArray text = QByteArray::number(label);
    // Label 3 is stored as the digit 3 and a zero byte; finderLabel cuts at that zero before it
    // parses.
    text.append('\0');
    return writeExtendedAttribute(path, xa::kLabel, text, true);
}

int writeComment(const QString& comment, const QString& path)
{
    // Any failure of stat is reported as ENOENT here, not just a missing file.
    if (!existsFollowing(path)) return ENOENT;
    OwnerAccess access(path, true, W_OK);
    if (comment.isEmpty()) return removeIfPresent(path, xa::kComment, true);
    // Plain UTF-8, as other programs write this attribute.
    return writeExtendedAttribute(path, xa::kComment, comment.toUtf8(), true);
}

// Gives the two comment queues different action names, so that their flushes are scheduled as
// separate actions. Another selector is told apart by its address in hexadecimal.
QString actionOf(FinderCommentFlush selector)
{
    if (selector == &setContainerComments) return QStringLiteral("setContainerComments:");
    if (selector == &setFileComments) return QStringLiteral("setFileComments:");
    return QStringLiteral("_setFinderComments:%1").arg(quintptr(selector), 0, 16);
}

// First requests and the follow-up passes of long queues both come through here and wait the same
// delay.
void scheduleFlush(const QString& action, std::function<void()> call)
{
    platform::DelayedPerform::shared().schedule(nullptr, action, kFinderQueueDelay,
                                                std::move(call));
}

// Shared by setFinderLabel and setFinderLabels, so the first flush and its follow-ups carry one
// action name.
const QString kLabelAction = QStringLiteral("setFinderLabels:");

} // namespace

// ---------------------------------------------------------------------------
// Attribute dictionaries

QVariantMap fileAttributesAtPath(const QString& path, bool traverseLink)
{
    struct statx info;
    // An empty map means the item could not be examined; permissionsAtPath relies on this.
    if (!statPath(path, traverseLink, &info)) return {};
    QVariantMap attributes;
    attributes.insert(kFileType, QString(fileTypeOf(info.stx_mode)));
    attributes.insert(kFileSize, quint64(info.stx_size));
    attributes.insert(kFileModificationDate, dateOf(info.stx_mtime));
    // Receives traverseLink like the other attribute reads below, so that the map describes one
    // object: either the link or its target.
    attributes.insert(kFileCreationDate, creationDateOf(path, info, traverseLink));
    attributes.insert(kFileOwnerAccountID, uint(info.stx_uid));
    attributes.insert(kFileGroupOwnerAccountID, uint(info.stx_gid));
    const QString owner = userNameOf(info.stx_uid);
    // The name key is left out when the id has no account; the numeric id is present in either
    // case.
    if (!owner.isEmpty()) attributes.insert(kFileOwnerAccountName, owner);
    const QString group = groupNameOf(info.stx_gid);
    if (!group.isEmpty()) attributes.insert(kFileGroupOwnerAccountName, group);
    // Permission bits with setuid, setgid and sticky, without the file type.
    attributes.insert(kFilePosixPermissions, uint(info.stx_mode & 07777));
    attributes.insert(kFileReferenceCount, uint(info.stx_nlink));
    // statx reports major and minor apart; makedev joins them into one device number.
    attributes.insert(kFileSystemNumber, quint64(makedev(info.stx_dev_major, info.stx_dev_minor)));
    attributes.insert(kFileSystemFileNumber, quint64(info.stx_ino));
    const QByteArray finderInfo = readFinderInfo(path, traverseLink);
    attributes.insert(kFileHFSTypeCode, uint(infoCode(finderInfo, 0)));
    attributes.insert(kFileHFSCreatorCode, uint(infoCode(finderInfo, 4)));
    attributes.insert(kFileExtensionHidden,
                      (infoFlags(finderInfo) & xa::kFinderFlagExtensionHidden) != 0);
    // The value of the attribute does not matter, only that it exists.
    attributes.insert(kFileImmutable, hasAttribute(path, xa::kImmutable, traverseLink));
    return attributes;
}

// Applies the keys in a fixed order: extended attributes, owner and group, permissions,
// modification date. It works on a link itself, not on its target. The first failure returns
// false, and steps already done stay done. Unknown keys are ignored, so an empty map succeeds for
// any item that exists.
bool changeFileAttributes(const QVariantMap& attributes, const QString& path)
{
    if (path.isEmpty()) return false;
    const QByteArray fsPath = platform::fileSystemName(path);
    struct stat st;
    if (::lstat(fsPath.constData(), &st) != 0) return false;
    const bool isLink = S_ISLNK(st.st_mode);

    // The extended attributes come first: when the mark cannot be stored,
    // nothing else changes. They need owner write, which a locked file lacks
    // until its permissions change below.
    const bool changesAttributes =
        attributes.contains(kFileImmutable) || attributes.contains(kFileHFSTypeCode) ||
        attributes.contains(kFileHFSCreatorCode) || attributes.contains(kFileExtensionHidden) ||
        attributes.contains(kFileCreationDate);
    // Optional, because the lending is needed only for some keys and has to end before the
    // function does.
    std::optional<OwnerAccess> access;
    // Read access is asked for too: readFinderInfo turns a refused read into zeros, and writing
    // those back would wipe the fields the caller did not name.
    if (changesAttributes && !isLink) access.emplace(path, false, W_OK | R_OK);
    if (attributes.contains(kFileImmutable)) {
        // The length 2 takes in the literal's own terminating zero, so the digit and a zero byte
        // are stored.
        const int rc = attributes.value(kFileImmutable).toBool()
                           ? writeExtendedAttribute(path, xa::kImmutable, QByteArray("1", 2), false)
                           : removeIfPresent(path, xa::kImmutable, false);
        if (rc != 0) return false;
    }

    // Type, creator and flags share one attribute, so they are changed in a single read, edit and
    // write that keeps the remaining bytes.
    if (attributes.contains(kFileHFSTypeCode) || attributes.contains(kFileHFSCreatorCode) ||
        attributes.contains(kFileExtensionHidden)) {
        QByteArray info = readFinderInfo(path, false);
        if (attributes.contains(kFileHFSTypeCode))
            qToBigEndian<quint32>(attributes.value(kFileHFSTypeCode).toUInt(), info.data());
        if (attributes.contains(kFileHFSCreatorCode))
            qToBigEndian<quint32>(attributes.value(kFileHFSCreatorCode).toUInt(), info.data() + 4);
        if (attributes.contains(kFileExtensionHidden)) {
            // Start from the stored flags, so that the other bits, such as the custom icon bit,
            // survive.
            quint16 flags = infoFlags(info);
            if (attributes.value(kFileExtensionHidden).toBool())
                flags |= xa::kFinderFlagExtensionHidden;
            else
                flags &= ~xa::kFinderFlagExtensionHidden;
            qToBigEndian<quint16>(flags, info.data() + 8);
        }
        if (writeFinderInfo(path, info, false) != 0) return false;
    }

    if (attributes.contains(kFileCreationDate)) {
        const QDateTime date = attributes.value(kFileCreationDate).toDateTime();
        if (!date.isValid() ||
            writeExtendedAttribute(path, xa::kCreationDate, referenceSecondsText(date), false) != 0)
            return false;
    }
    // Has to come before the permissions step: left to the destructor, the old mode would be
    // written over the new one.
    if (access) access->restore();

    // To lchown, -1 means leave this id alone, so giving just an owner keeps the group and the
    // other way round.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    // A numeric id wins over a name. A name that cannot be resolved fails the call before any
    // ownership changes.
    if (attributes.contains(kFileOwnerAccountID))
        uid = uid_t(attributes.value(kFileOwnerAccountID).toUInt());
    else if (attributes.contains(kFileOwnerAccountName) &&
             !uidNamed(attributes.value(kFileOwnerAccountName).toString(), &uid))
        return false;
    if (attributes.contains(kFileGroupOwnerAccountID))
        gid = gid_t(attributes.value(kFileGroupOwnerAccountID).toUInt());
    else if (attributes.contains(kFileGroupOwnerAccountName) &&
             !gidNamed(attributes.value(kFileGroupOwnerAccountName).toString(), &gid))
        return false;
    // Done before chmod, because changing the owner can clear the setuid and setgid bits, which
    // would undo permissions set earlier.
    if ((uid != uid_t(-1) || gid != gid_t(-1)) && ::lchown(fsPath.constData(), uid, gid) != 0)
        return false;

    // For a link the key is skipped without an error, since chmod would reach through to the
    // target.
    if (attributes.contains(kFilePosixPermissions) && !isLink &&
        ::chmod(fsPath.constData(),
                mode_t(attributes.value(kFilePosixPermissions).toUInt() & 07777)) != 0)
        return false;

    if (attributes.contains(kFileModificationDate)) {
        const QDateTime date = attributes.value(kFileModificationDate).toDateTime();
        if (!date.isValid()) return false;
        const qint64 ms = date.toMSecsSinceEpoch();
        struct timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time as it is.
        times[0].tv_nsec = UTIME_OMIT;
        // Rounds down, because tv_nsec must not be negative: -1500 ms gives -2 s and 500000000 ns,
        // where plain division would give -1 s and a negative rest.
        times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
        times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
        if (::utimensat(AT_FDCWD, fsPath.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Getters

quint32 fileHFSTypeCode(const QString& path)
{
    // 0 stands for an empty path, missing Finder info and a code that was never set alike.
    return path.isEmpty() ? 0 : infoCode(readFinderInfo(path, false), 0);
}

QString hfsTypeString(quint32 code)
{
    if (code == 0) return QString();
    const char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    // The explicit length keeps all four characters even if one of them is a zero byte. 0x54455854
    // gives 'TEXT' with the quotes included.
    return QLatin1Char('\'') + QString::fromLatin1(chars, 4) + QLatin1Char('\'');
}

QString HFSTypeOfFile(const QString& path)
{
    if (path.isEmpty()) return QString();
    return hfsTypeString(fileHFSTypeCode(path));
}

quint32 fileHFSCreatorCode(const QString& path)
{
    return path.isEmpty() ? 0 : infoCode(readFinderInfo(path, false), 4);
}

bool fileExtensionHidden(const QString& path)
{
    return !path.isEmpty() &&
           (infoFlags(readFinderInfo(path, false)) & xa::kFinderFlagExtensionHidden) != 0;
}

// This getter and the ones down to fileCreationDate each make a fresh statx call on the item
// itself, without following a link. Code that needs several values from one moment should use
// fileAttributesAtPath.
quint64 fileSystemFileNumber(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? quint64(info.stx_ino) : 0;
}

quint64 fileSystemNumber(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? quint64(makedev(info.stx_dev_major, info.stx_dev_minor))
                                        : 0;
}

QString fileOwnerAccountName(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? userNameOf(info.stx_uid) : QString();
}

QString fileGroupOwnerAccountName(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? groupNameOf(info.stx_gid) : QString();
}

// A failure gives 0, the same as a file without any permission bits.
uint filePosixPermissions(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? uint(info.stx_mode & 07777) : 0;
}

// 0 is also the answer for an item that cannot be examined, so it does not prove an empty file.
quint64 fileSize(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? quint64(info.stx_size) : 0;
}

QString fileType(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? QString(fileTypeOf(info.stx_mode)) : QString();
}

QDateTime fileModificationDate(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? dateOf(info.stx_mtime) : QDateTime();
}

QDateTime fileCreationDate(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) ? creationDateOf(path, info, false) : QDateTime();
}

bool isFileImmutableAtPath(const QString& path)
{
    return !path.isEmpty() && hasAttribute(path, xa::kImmutable, false);
}

bool isFileLockedAtPath(const QString& path)
{
    struct statx info;
    if (!statPath(path, false, &info)) return false;
    // Locked means marked immutable, or lacking read or write for the owner: 0444 counts as
    // locked, 0644 does not.
    return hasAttribute(path, xa::kImmutable, false) || (info.stx_mode & 0600) != 0600;
}

bool isSymbolicLinkAtPath(const QString& path)
{
    struct statx info;
    return statPath(path, false, &info) && S_ISLNK(info.stx_mode);
}

// Follows links, unlike isSymbolicLinkAtPath, so both can be true for one path.
bool isDirectoryAtPath(const QString& path)
{
    return isDirectoryFollowing(path);
}

// ---------------------------------------------------------------------------
// Setters

bool setFileHFSCreatorCode(quint32 creatorCode, quint32 typeCode, const QString& path)
{
    if (path.isEmpty()) return false;
    // One map for both codes means one rewrite of the Finder info, so neither is stored without
    // the other.
    return changeFileAttributes(
        {{kFileHFSCreatorCode, uint(creatorCode)}, {kFileHFSTypeCode, uint(typeCode)}}, path);
}

bool setFileHFSTypeCode(quint32 code, const QString& path)
{
    return !path.isEmpty() && changeFileAttributes({{kFileHFSTypeCode, uint(code)}}, path);
}

bool setFileHFSCreatorCode(quint32 code, const QString& path)
{
    return !path.isEmpty() && changeFileAttributes({{kFileHFSCreatorCode, uint(code)}}, path);
}

bool setFileExtensionHidden(bool hidden, const QString& path)
{
    return changeFileAttributes({{kFileExtensionHidden, hidden}}, path);
}

bool setFileImmutable(bool immutable, const QString& path)
{
    return changeFileAttributes({{kFileImmutable, immutable}}, path);
}

// Locking takes away only the owner's write bit, 0644 to 0444 or 0664 to 0464; unlocking adds
// owner read and write, 0444 to 0644. Both also switch the immutable mark, so isFileLockedAtPath
// agrees afterwards. For a missing file the permissions read as 0, but changeFileAttributes then
// fails before it uses them.
bool setFileLocked(bool locked, const QString& path)
{
    const uint permissions = filePosixPermissions(path);
    if (locked)
        return changeFileAttributes(
            {{kFileImmutable, true}, {kFilePosixPermissions, permissions & ~0200u}}, path);
    return changeFileAttributes(
        {{kFileImmutable, false}, {kFilePosixPermissions, permissions | 0600u}}, path);
}

bool setFileCreationDate(const QDateTime& creationDate, const QDateTime& modificationDate,
                         const QString& path)
{
    // Both dates are checked up front; otherwise a bad modification date would be noticed only
    // after the creation date had been stored.
    if (!creationDate.isValid() || !modificationDate.isValid()) return false;
    return changeFileAttributes(
        {{kFileCreationDate, creationDate}, {kFileModificationDate, modificationDate}}, path);
}

bool setFileModificationDate(const QDateTime& date, const QString& path)
{
    return date.isValid() && changeFileAttributes({{kFileModificationDate, date}}, path);
}

bool setFileCreationDate(const QDateTime& date, const QString& path)
{
    return date.isValid() && changeFileAttributes({{kFileCreationDate, date}}, path);
}

bool touchFile(const QString& path)
{
    // Changes the modification date alone and does not create a missing file.
    return setFileModificationDate(QDateTime::currentDateTimeUtc(), path);
}

// ---------------------------------------------------------------------------
// Permissions for new files

QVariantMap permissionsAtPath(const QString& path, bool executable, bool traverseLink)
{
    if (path.isEmpty()) return {};
    const QVariantMap attributes = fileAttributesAtPath(path, traverseLink);
    if (attributes.isEmpty()) return {};
    QVariantMap result;
    for (QLatin1String key : {kFileOwnerAccountName, kFileGroupOwnerAccountName,
                              kFileOwnerAccountID, kFileGroupOwnerAccountID}) {
        // An owner or group name can be missing from the source map; it is then missing here too,
        // not stored as an empty value.
        const auto it = attributes.constFind(key);
        if (it != attributes.constEnd()) result.insert(key, it.value());
    }
    uint permissions = attributes.value(kFilePosixPermissions).toUInt();
    // Clears the execute bits for owner, group and others: 0755 becomes 0644. Setuid, setgid and
    // sticky are not affected.
    if (!executable) permissions &= ~0111u;
    result.insert(kFilePosixPermissions, permissions);
    return result;
}

QVariantMap permissionsAtPathByDeletingLastPathComponent(const QString& path, bool executable)
{
    if (path.isEmpty()) return {};
    // Links are followed, so a parent reached through a link supplies the real folder's
    // permissions.
    return permissionsAtPath(parentPath(path), executable, true);
}

// ---------------------------------------------------------------------------
// Custom icons

bool existsCustomIconForPath(const QString& path, bool isDirectory)
{
    if (path.isEmpty()) return false;
    // The caller decides which test applies: files carry a flag in their Finder info, folders
    // contain an icon file.
    if (!isDirectory) {
        QByteArray info;
        // This reads the raw attribute, not the padded block, so the size has to be checked:
        // infoFlags touches bytes 8 and 9.
        if (readExtendedAttribute(path, xa::kFinderInfo, true, &info) != 0 || info.size() < 10)
            return false;
        return (infoFlags(info) & xa::kFinderFlagHasCustomIcon) != 0;
    }
    struct stat st;
    // The icon file's name ends in a carriage return, which is part of the name.
    const QString iconFile = path + QStringLiteral("/Icon\r");
    if (::lstat(platform::fileSystemName(iconFile).constData(), &st) == 0) return true;
    const QString parent = standardizedPath(parentPath(path));
    // Folders directly below the root or the home directory count as having an icon even without
    // an icon file. Both sides are standardized so that different spellings of one path compare
    // equal.
    return parent == QStringLiteral("/") || parent == standardizedPath(homeDirectory());
}

bool existsCustomIconForPath(const QString& path)
{
    if (!existsFollowing(path)) return false;
    return existsCustomIconForPath(path, isDirectoryFollowing(path));
}

// ---------------------------------------------------------------------------
// Size and comparison

quint64 directorySize(const QString& folder)
{
    if (folder.isEmpty()) return 0;
    std::vector<FolderId> inside;
    struct stat st;
    // The start counts as already entered, so a link inside that leads back to it is not walked
    // again.
    if (::stat(platform::fileSystemName(folder).constData(), &st) == 0)
        inside.push_back(FolderId{quint64(st.st_dev), quint64(st.st_ino)});
    return directorySizeOf(folder, inside);
}

bool compareFileAtPath(const QString& path1, const QString& path2)
{
    // Only regular files: opening a pipe or device could block or never end.
    struct stat st1, st2;
    if (path1.isEmpty() || path2.isEmpty() ||
        ::stat(platform::fileSystemName(path1).constData(), &st1) != 0 ||
        ::stat(platform::fileSystemName(path2).constData(), &st2) != 0 || !S_ISREG(st1.st_mode) ||
        !S_ISREG(st2.st_mode))
        return false;

    QFile file1(path1), file2(path2);
    if (!file1.open(QIODevice::ReadOnly) || !file2.open(QIODevice::ReadOnly)) return false;
    const qint64 size1 = file1.size(), size2 = file2.size();
    // An empty file cannot be mapped, so its pointer stays null and a null pointer is an error
    // only when the size is above zero. The mappings last as long as the QFile objects, that is to
    // the end of the function.
    const uchar* bytes1 = size1 > 0 ? file1.map(0, size1) : nullptr;
    const uchar* bytes2 = size2 > 0 ? file2.map(0, size2) : nullptr;
    if ((size1 > 0 && !bytes1) || (size2 > 0 && !bytes2)) return false;
    // The size test comes first, so memcmp never reads past the shorter file, and two empty files
    // are equal without a call.
    if (size1 == size2 && (size1 == 0 || std::memcmp(bytes1, bytes2, size_t(size1)) == 0))
        return true;

    platform::log(QStringLiteral("%1 (%2 bytes) <> %3 (%4 bytes)")
                      .arg(QFileInfo(path1).fileName(), QString::number(size1),
                           QFileInfo(path2).fileName(), QString::number(size2)));
    // Only the common length is walked. A longer tail is not counted as differing; the sizes
    // logged above already show it.
    const qint64 shorter = qMin(size1, size2);
    qint64 differing = 0;
    for (qint64 offset = 0; offset < shorter; ++offset) {
        const uchar b1 = bytes1[offset], b2 = bytes2[offset];
        if (b1 == b2) continue;
        // Counting goes on past the logging limit: with 20 differing offsets, 16 are logged in
        // full and the last line reports 4 more.
        if (++differing <= kMaxLoggedOffsets)
            platform::log(QStringLiteral("Offset %1: %2 %3 <> %4 %5")
                              .arg(QString::number(offset), hexByte(b1), printableByte(b1),
                                   hexByte(b2), printableByte(b2)));
    }
    if (differing > kMaxLoggedOffsets)
        platform::log(
            QStringLiteral("... and %1 more differing offsets").arg(differing - kMaxLoggedOffsets));
    return false;
}

// Works on a map from fileAttributesAtPath and does not touch the disk. Folders get a fixed type
// whatever code they carry.
QString fileTypeForWorkspace(const QVariantMap& self)
{
    if (self.value(kFileType).toString() == kFileTypeDirectory) return QStringLiteral("'fldr'");
    const QString type = hfsTypeString(self.value(kFileHFSTypeCode).toUInt());
    // A code of four question marks is treated like no code. The backslashes keep the compiler
    // from reading the marks as trigraphs.
    if (type.isEmpty() || type == QStringLiteral("'?\?\?\?'")) return QString();
    return type;
}

// ---------------------------------------------------------------------------
// Finder labels

QVariantMap& finderLabels()
{
    // Maps a path to its label. There is no lock, so requests and flushes have to run on one
    // thread.
    static QVariantMap* queue = new QVariantMap; // lives for the process
    return *queue;
}

QVariantMap& containerComments()
{
    // Comments waiting for folders, keyed by path; flushed by setContainerComments.
    static QVariantMap* queue = new QVariantMap;
    return *queue;
}

QVariantMap& fileComments()
{
    static QVariantMap* queue = new QVariantMap;
    return *queue;
}

unsigned int finderLabel(const QString& path)
{
    if (path.isEmpty()) return 0;
    QByteArray value;
    if (readExtendedAttribute(path, xa::kLabel, true, &value) != 0) return 0;
    bool ok = false;
    const uint label = textBytes(value).toUInt(&ok);
    // 0 covers a missing attribute, a failed read and text that is not a number.
    return ok ? label : 0;
}

bool setFinderLabel(unsigned int label, const QString& path, bool asynchronous)
{
    if (path.isEmpty()) return false;
    if (!asynchronous) return _setFinderLabel(label, path);
    // A second request for the same path before the flush replaces the first, so only the latest
    // label is written.
    finderLabels().insert(path, label);
    scheduleFlush(kLabelAction, [] { setFinderLabels(finderLabels()); });
    // True means the request was queued, not that it was written; a later failure shows up only in
    // the log.
    return true;
}

bool _setFinderLabel(unsigned int label, const QString& path)
{
    return writeLabel(label, path) == 0;
}

void setFinderLabels(QVariantMap& queue)
{
    // The keys are copied because the loop removes entries from the map. They come sorted by path,
    // not in the order of the requests.
    const QStringList snapshot = queue.keys();
    const int count = int(qMin<qsizetype>(snapshot.size(), kFinderLabelsPerPass));
    for (int i = 0; i < count; ++i) {
        const QString& path = snapshot.at(i);
        const unsigned int label = unsignedIntForKey(queue, path);
        // Removed before the write, so a label that fails is logged and dropped, not tried again
        // with every pass.
        queue.remove(path);
        // The request answered true long ago: a failure must not go unnoticed.
        const int rc = writeLabel(label, path);
        if (rc != 0 && rc != ENOTSUP)
            platform::log(QStringLiteral("Couldn't set the Finder label of %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(rc))));
    }
    if (snapshot.size() > kFinderLabelsPerPass) {
        // The delayed call keeps a pointer, so a queue passed in must outlive it; the one from
        // finderLabels() does.
        QVariantMap* q = &queue;
        scheduleFlush(kLabelAction, [q] { setFinderLabels(*q); });
    }
}

// ---------------------------------------------------------------------------
// Finder comments

QString finderComment(const QString& path)
{
    // A null string means there is no such item, while emptyString means the item exists but has
    // no readable comment.
    if (!existsFollowing(path)) return QString();
    QByteArray value;
    if (readExtendedAttribute(path, xa::kComment, true, &value) != 0) return emptyString;
    const QByteArray bytes = textBytes(value);
    // Bytes that are not valid UTF-8 end up as emptyString, as if there were no comment.
    const QString comment = platform::decodeStrictUtf8(bytes).value_or(QString());
    return comment.isEmpty() ? emptyString : comment;
}

bool setFinderComment(const QString& comment, const QString& path, bool asynchronous)
{
    if (path.isEmpty()) return false;
    if (!asynchronous) return _setFinderComment(comment, path);
    // Checked now because the caller gets no answer from the flush; the item may still vanish
    // before then, which writeComment reports as ENOENT.
    if (!existsFollowing(path)) return false;
    const QString value = comment.isNull() ? emptyString : comment;
    // The queue is chosen by what the path is at the time of the request, with links followed.
    if (isDirectoryFollowing(path)) {
        containerComments().insert(path, value);
        scheduleFlush(actionOf(&setContainerComments),
                      [] { setContainerComments(containerComments()); });
    } else {
        fileComments().insert(path, value);
        scheduleFlush(actionOf(&setFileComments), [] { setFileComments(fileComments()); });
    }
    return true;
}

bool _setFinderComment(const QString& comment, const QString& path)
{
    return writeComment(comment.isNull() ? emptyString : comment, path) == 0;
}

void setContainerComments(QVariantMap& queue)
{
    // Passes its own address, so that what remains after one batch comes back to this function and
    // not to the one for files.
    _setFinderComments(queue, &setContainerComments, true);
}

void setFileComments(QVariantMap& queue)
{
    _setFinderComments(queue, &setFileComments, false);
}

// Moves up to 25 entries out of the queue, writes them, and schedules the selector for the rest:
// 60 comments take passes of 25, 25 and 10.
void _setFinderComments(QVariantMap& queue, FinderCommentFlush selector, bool isDir)
{
    // Folders and files were batched apart because one script served one
    // kind of object; each comment is now written directly.
    Q_UNUSED(isDir);
    const QStringList snapshot = queue.keys();
    if (snapshot.isEmpty()) return;
    const int count = int(qMin<qsizetype>(snapshot.size(), kFinderCommentsPerBatch));
    // The batch is taken out of the queue completely before the first write; paths and comments
    // stay matched by index.
    QStringList paths;
    QStringList comments;
    for (int i = 0; i < count; ++i) {
        const QString& path = snapshot.at(i);
        const QVariant comment = queue.value(path);
        paths.append(path);
        comments.append(comment.isValid() ? comment.toString() : emptyString);
        // As with labels, a failed comment is not put back.
        queue.remove(path);
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const int rc = writeComment(comments.at(i), paths.at(i));
        if (rc != 0 && rc != ENOTSUP)
            platform::log(QStringLiteral("Couldn't set the Finder comment of %1: %2")
                              .arg(paths.at(i), QString::fromLocal8Bit(std::strerror(rc))));
    }
    // The snapshot's size is from before the removals, so this means entries were left over.
    // Without a selector they stay queued until someone flushes again.
    if (snapshot.size() > kFinderCommentsPerBatch && selector) {
        QVariantMap* q = &queue;
        // Captures the queue by pointer, so it must still exist when the delayed call runs.
        scheduleFlush(actionOf(selector), [q, selector] { selector(*q); });
    }
}

} // namespace varno
