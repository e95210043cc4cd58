#pragma once
// What the file system keeps beside a file's contents: type and creator
// codes, Finder flags, the immutable and locked states, owners, permissions,
// sizes and dates, custom icons, labels and comments.
//
// These were methods of the platform's file manager; it carries no state
// here, so the receiver is dropped and they are free functions taking POSIX
// paths. Failures are results (0, false, null), never exceptions.
//
// Linux has no catalogue for the metadata other systems keep per file, so it
// lives in "user." extended attributes (names in platform/ExtendedAttributeNames.h):
// the comment in "user.xdg.comment", where file managers show it; the label,
// the Finder info (type, creator, flags), the immutable marker and a set
// creation date under names of our own. A file system without extended
// attributes answers false to setting them, without a log line.

#include <QtCore/QDateTime>
#include <QtCore/QLatin1String>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace varno {

// Keys of attribute dictionaries.
inline constexpr QLatin1String kFileType("fileType");
inline constexpr QLatin1String kFileSize("fileSize");                         // quint64
inline constexpr QLatin1String kFileModificationDate("fileModificationDate"); // QDateTime
inline constexpr QLatin1String kFileCreationDate("fileCreationDate");         // QDateTime
inline constexpr QLatin1String kFileOwnerAccountName("fileOwnerAccountName");
inline constexpr QLatin1String kFileOwnerAccountID("fileOwnerAccountID"); // uint
inline constexpr QLatin1String kFileGroupOwnerAccountName("fileGroupOwnerAccountName");
inline constexpr QLatin1String kFileGroupOwnerAccountID("fileGroupOwnerAccountID"); // uint
inline constexpr QLatin1String kFilePosixPermissions("filePosixPermissions");       // uint
inline constexpr QLatin1String kFileReferenceCount("fileReferenceCount");           // uint
inline constexpr QLatin1String kFileSystemNumber("fileSystemNumber");               // st_dev
inline constexpr QLatin1String kFileSystemFileNumber("fileSystemFileNumber");       // st_ino
inline constexpr QLatin1String kFileHFSTypeCode("fileHFSTypeCode");                 // uint
inline constexpr QLatin1String kFileHFSCreatorCode("fileHFSCreatorCode");           // uint
inline constexpr QLatin1String kFileExtensionHidden("fileExtensionHidden");         // bool
inline constexpr QLatin1String kFileImmutable("fileImmutable");                     // bool

// Values of kFileType.
inline constexpr QLatin1String kFileTypeRegular("regular");
inline constexpr QLatin1String kFileTypeDirectory("directory");
inline constexpr QLatin1String kFileTypeSymbolicLink("symbolicLink");
inline constexpr QLatin1String kFileTypeSocket("socket");
inline constexpr QLatin1String kFileTypeCharacterSpecial("characterSpecial");
inline constexpr QLatin1String kFileTypeBlockSpecial("blockSpecial");
inline constexpr QLatin1String kFileTypeUnknown("unknown");

// The attributes of path (of a symbolic link itself unless traverseLink);
// empty for a missing path. Every key above is present except the owner and
// group names of IDs the system cannot name. The creation date is the one set
// through setFileCreationDate, else the birth time, else the modification
// time.
QVariantMap fileAttributesAtPath(const QString& path, bool traverseLink);
// Applies the keys it knows of (immutable, type and creator codes, hidden
// extension, owner and group, permissions, creation and modification
// dates) to path itself, never to a link's target; stops at the first
// failure. A symbolic link has no permissions of its own, so they are not
// changed there. False for a missing path.
bool changeFileAttributes(const QVariantMap& attributes, const QString& path);

// Getters: a symbolic link reports its own attributes; a missing path gives
// 0, false or null.
quint32 fileHFSTypeCode(const QString& path);
// "'XXXX'" for a type code; null for 0.
QString hfsTypeString(quint32 code);
// The type string of the file's type code; null when it has none.
QString HFSTypeOfFile(const QString& path);
quint32 fileHFSCreatorCode(const QString& path);
bool fileExtensionHidden(const QString& path);
quint64 fileSystemFileNumber(const QString& path);
quint64 fileSystemNumber(const QString& path);
QString fileOwnerAccountName(const QString& path);
QString fileGroupOwnerAccountName(const QString& path);
uint filePosixPermissions(const QString& path);
quint64 fileSize(const QString& path);
QString fileType(const QString& path);
QDateTime fileModificationDate(const QString& path);
QDateTime fileCreationDate(const QString& path);
bool isFileImmutableAtPath(const QString& path);
// Immutable, or not both owner read (0o400) and owner write (0o200).
bool isFileLockedAtPath(const QString& path);
bool isSymbolicLinkAtPath(const QString& path);
// Exists and is a folder; a link to a folder counts.
bool isDirectoryAtPath(const QString& path);

// Setters (setFileHFSCreatorCode:typeCode:atPath: is the three-argument form).
bool setFileHFSCreatorCode(quint32 creatorCode, quint32 typeCode, const QString& path);
bool setFileHFSTypeCode(quint32 code, const QString& path);
bool setFileHFSCreatorCode(quint32 code, const QString& path);
bool setFileExtensionHidden(bool hidden, const QString& path);
bool setFileImmutable(bool immutable, const QString& path);
// Locking marks the file immutable and clears owner write; unlocking clears
// the mark and sets owner read and write (0o600), keeping the other bits.
bool setFileLocked(bool locked, const QString& path);
// False unless both dates are valid.
bool setFileCreationDate(const QDateTime& creationDate, const QDateTime& modificationDate,
                         const QString& path);
bool setFileModificationDate(const QDateTime& date, const QString& path);
bool setFileCreationDate(const QDateTime& date, const QString& path);
// Sets the modification date to now.
bool touchFile(const QString& path);

// Attributes for a new file: the owner and group (names and IDs) and the
// permissions of path, the execute bits (0o111) cleared unless executable.
// Empty (nil) for an empty path or a missing one.
QVariantMap permissionsAtPath(const QString& path, bool executable, bool traverseLink);
// The same for the path's parent folder, links traversed.
QVariantMap permissionsAtPathByDeletingLastPathComponent(const QString& path, bool executable);

// A file: its has-custom-icon Finder flag. A folder: it holds "Icon\r", or
// it lies directly in the home folder or in "/".
bool existsCustomIconForPath(const QString& path, bool isDirectory);
// False for an empty or missing path; otherwise the form above.
bool existsCustomIconForPath(const QString& path);

// The total size of the files below folder. Links to folders are followed,
// but never into a folder the walk is already inside, so a link loop ends.
quint64 directorySize(const QString& folder);
// True when both regular files have the same contents. Differing files log
// one size line and the first differing offsets (a bounded number of lines).
bool compareFileAtPath(const QString& path1, const QString& path2);

// "'fldr'" for a folder's attributes, else the quoted type code, or null
// when there is none ("''" and "'????'" included).
QString fileTypeForWorkspace(const QVariantMap& self);

// Finder labels. 0 is no label; any index is stored without a range test.
unsigned int finderLabel(const QString& path);
// False for an empty path. Asynchronous requests wait in the label queue,
// 0.2 s after the latest request; a pass sets at most 10 labels, passes
// 0.2 s apart. Main thread only, and its event loop must run.
bool setFinderLabel(unsigned int label, const QString& path, bool asynchronous = false);
bool _setFinderLabel(unsigned int label, const QString& path);
// Flushes up to 10 entries of queue and schedules the next pass, which
// keeps a reference to queue: pass a queue that outlives it (the process-wide
// one below).
void setFinderLabels(QVariantMap& queue);

// Finder comments: an empty string for an existing path without one, null
// for an empty or missing path.
QString finderComment(const QString& path);
// A null comment is stored as empty, which removes it. Asynchronous requests
// wait in the folder- or file-comment queue, 0.2 s after the latest request;
// a batch sets at most 25 comments, batches 0.2 s apart.
bool setFinderComment(const QString& comment, const QString& path, bool asynchronous = false);
bool _setFinderComment(const QString& comment, const QString& path);
void setContainerComments(QVariantMap& queue);
void setFileComments(QVariantMap& queue);
using FinderCommentFlush = void (*)(QVariantMap& queue);
// Sets up to 25 queued comments, logs each that could not be set, and
// schedules selector again with queue when entries remain from the snapshot
// (queue must outlive that call).
void _setFinderComments(QVariantMap& queue, FinderCommentFlush selector, bool isDir);

// The process-wide queues (path -> label, path -> comment). Main thread only.
QVariantMap& finderLabels();
QVariantMap& containerComments();
QVariantMap& fileComments();

} // namespace varno
