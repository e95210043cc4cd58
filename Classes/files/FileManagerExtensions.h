#pragma once
// Creating, writing, listing, updating and removing files and folders.
//
// Free functions taking POSIX paths: there is no file manager object, since
// nothing here keeps state. Failures are results (false, an empty or shorter
// list), never exceptions.
//
// Every write keeps the old contents until the new ones are complete: a file
// is replaced by writing a temporary file in the same folder and renaming it
// over the old one (extended attributes and permissions carried over), and a
// tree entry is copied under a temporary name before it replaces the old one.
//
// Folder entries come in the file system's own order, hidden ones included,
// without "." and "..". Existence follows symbolic links: a link to a folder
// is a folder, a dangling link does not exist.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace varno {

// Called by copyPath, removeFileAtPath and movePath for each path they handle.
class FileManagerHandler {
public:
    virtual ~FileManagerHandler() = default;
    // Before each path is handled.
    virtual void willProcessPath(const QString& path) { Q_UNUSED(path); }
    // After a failure at path; true carries on with the next entry.
    virtual bool shouldProceedAfterError(const QString& path, const QString& error)
    {
        Q_UNUSED(path);
        Q_UNUSED(error);
        return false;
    }
};

// The file manager's own operations, with this library's link rules.
// Exists (following links); *isDirectory tells whether it is a folder.
bool fileExistsAtPath(const QString& path, bool* isDirectory = nullptr);
// The entries of folder; empty when it cannot be listed.
QStringList directoryContentsAtPath(const QString& folder);
// Copies source to destination, which must not exist: folders recursively,
// symbolic links as links, files with their permissions, dates and "user."
// extended attributes.
bool copyPath(const QString& source, const QString& destination,
              FileManagerHandler* handler = nullptr);
// Moves source to destination, which must not exist; across file systems a
// copy followed by removing the source.
bool movePath(const QString& source, const QString& destination,
              FileManagerHandler* handler = nullptr);
// Removes path and, for a folder, everything below it; never follows a link.
bool removeFileAtPath(const QString& path, FileManagerHandler* handler = nullptr);

// Creating.
// True when folder exists afterwards; missing parents are created, each with
// attributes (see changeFileAttributes). An existing non-folder gives false.
bool createPath(const QString& folder, const QVariantMap& attributes = QVariantMap());
bool createPathToFile(const QString& file, const QVariantMap& attributes = QVariantMap());
// True when file exists; otherwise creates its folders and an empty file.
bool createPathAndFile(const QString& file);
// True when file exists; otherwise creates an empty file (its folder must exist).
bool createFile(const QString& file);
// Creates the parent folders and writes object: QByteArray as data, QString
// in the default string encoding, lists and maps as an XML property list.
// False for a null object or one of another type. Always written safely.
bool createPathAndWriteObject(const QVariant& object, const QString& file, bool atomically);
// Removes whatever is at folder, creates it and answers whether it is
// writable. Pass only paths the program made itself.
bool createWritableTemporaryPath(const QString& folder);
// False for an empty or existing newFolder. Moves previousFolder there when
// it exists as a folder, else creates one folder (its parent must exist).
bool createPath(const QString& newFolder, const QString& previousFolder);

// Writing. False for null data or an empty path, and whenever the data was
// not written completely; the old contents then remain. Without append the
// file is replaced; with it, data is added at the end (a failed append is cut
// off again).
bool writeData(const QByteArray& data, const QString& file, bool append);
// False for a null or empty string or one the default encoding cannot hold.
bool writeString(const QString& string, const QString& file, bool append);

// Removing and renaming.
// True when nothing is at path afterwards (a dangling link is removed too);
// otherwise logs "Couldn't remove path …" and answers false.
bool removePath(const QString& path);
bool unlinkFileAtPath(const QString& path);
bool _rmdir(const QString& folder);
// Removes folder's ".DS_Store" and then the folder, which must be empty.
bool removeEmptyDirectoryAtPath(const QString& folder);
// Removes start and then its parents while they are empty, never root
// itself. Both are standardised first; false unless start lies below root
// and is a folder.
bool removeEmptyDirectoriesInside(const QString& root, const QString& start);
// Moves path to its own folder under newName.
bool renamePath(const QString& path, const QString& newName);

// Listing. Resolving a link gives its target's full path, so resolve implies
// full paths.
QStringList directoryContentsAtPathMatchingWildcard(const QString& folder, const QString& pattern,
                                                    bool fullPath = false);
QStringList directoryContentsAtPathMatchingExtension(const QString& folder,
                                                     const QString& extension,
                                                     bool fullPath = false);
QStringList directoryContentsAtPath(const QString& folder, bool fullPath, bool resolveLinks);
QStringList directoryFilesAtPath(const QString& folder, bool fullPath, bool resolveLinks);
QStringList directoryFoldersAtPath(const QString& folder, bool fullPath, bool resolveLinks);
QStringList _directoryContentsAtPath(const QString& folder, bool fullPath, bool resolveLinks,
                                     bool files, bool folders);
// Full paths of everything below folder, depth-first, each folder before its
// contents. Links to folders are descended into (under the link's path), but
// never into a folder the walk is already inside.
QStringList deepDirectoryContentsAtPath(const QString& folder, bool resolveLinks);
QStringList deepDirectoryFilesAtPath(const QString& folder, bool resolveLinks);
QStringList deepDirectoryFoldersAtPath(const QString& folder, bool resolveLinks);
void _deepDirectoryContents(QStringList& array, const QString& folder, bool resolveLinks,
                            bool files, bool folders);
// Whether a file lies anywhere below folder. onlyVisible skips names that
// are empty or begin with ".".
bool directoryContainsFilesAtPath(const QString& folder, bool resolveLinks, bool onlyVisible);

// Brings destination up to date from source: missing entries are copied,
// folders updated recursively, files replaced when overwrite is set or the
// source is newer. True when every copy made succeeded.
bool updatePath(const QString& source, const QString& destination, bool overwrite = false,
                bool hideFileExtensions = false, FileManagerHandler* handler = nullptr);

} // namespace varno
