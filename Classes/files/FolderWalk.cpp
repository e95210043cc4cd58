/*
 * Tells by extension which folders count as one document, and walks a folder's tree with a stack
 * of pending folders in place of recursion. Each round takes one folder off the stack, reports its
 * entries by name to the caller's handler and only then queues the subfolders to enter. A true
 * answer from the handler ends the whole walk at once, so a false result means either a refused
 * top folder or a stopped walk.
 */
#include "Classes/files/FolderWalk.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <vector>

namespace varno {

const QStringList& packageExtensions()
{
    // Documents that are folders: rich text with attachments, scripts and
    // office documents kept as bundles, application and plug-in bundles.
    static const QStringList extensions{
        QStringLiteral("rtfd"),      QStringLiteral("scptd"),       QStringLiteral("pages"),
        QStringLiteral("numbers"),   QStringLiteral("key"),         QStringLiteral("app"),
        QStringLiteral("bundle"),    QStringLiteral("framework"),   QStringLiteral("plugin"),
        QStringLiteral("pkg"),       QStringLiteral("mpkg"),        QStringLiteral("wdgt"),
        QStringLiteral("xcodeproj"), QStringLiteral("sparsebundle")};
    return extensions;
}

bool isPackageExtension(const QString& extension)
{
    // The list is in lower case, so the extension is lowered first: "RTFD" matches "rtfd".
    return !extension.isEmpty() && packageExtensions().contains(extension.toLower());
}

bool isPackageAtPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && isPackageExtension(info.suffix());
}

bool iterateSubpathsAtPath(const QString& folder, bool packageContents, bool invisibles,
                           SubpathHandler& handler)
{
    const QFileInfo top(folder);
    if (!top.isDir() || !top.isReadable()) return false;
    struct Pending {
        QString path;
        int depth;
    };
    std::vector<Pending> stack{{QDir::cleanPath(folder), 0}};
    while (!stack.empty()) {
        const Pending current = stack.back();
        stack.pop_back();
        // System adds sockets, FIFOs, devices and broken links, which reach iterateContent because
        // isDir is false for them.
        QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
        if (invisibles) filters |= QDir::Hidden;
        const QFileInfoList entries = QDir(current.path).entryInfoList(filters, QDir::Name);
        // Depth first with each folder before what it holds: the folders
        // found here go on the stack in reverse, so the first comes next.
        std::vector<Pending> below;
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (!invisibles && name.startsWith(u'.')) continue;
            const QString path = entry.filePath();
            if (entry.isDir()) {
                if (handler.iterateDirectory(path, name, current.depth)) return false;
                const bool package = isPackageExtension(entry.suffix());
                // A linked folder is reported but not entered, so a link to a parent cannot make
                // the walk endless.
                if (!entry.isSymLink() && (packageContents || !package))
                    below.push_back({path, current.depth + 1});
            } else {
                if (handler.iterateContent(path, name, current.depth)) return false;
            }
        }
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            stack.push_back(*it);
    }
    return true;
}

} // namespace varno
