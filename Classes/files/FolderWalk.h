#pragma once
// Walking a folder's tree, and which folders count as one document.
//
// A package is a folder that is one document, told by its extension (as
// "rtfd"); Linux knows no such folders, so the list is ours and every part
// of the program asks this one. Invisible entries are those whose names
// begin with ".".

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// The extensions of packages, in lower case.
const QStringList& packageExtensions();
// The extension (without its dot, any case) is one of a package.
bool isPackageExtension(const QString& extension);
// A folder (links followed) whose extension is one of a package.
bool isPackageAtPath(const QString& path);

// The two callbacks of iterateSubpathsAtPath; either stops the walk by
// answering YES.
class SubpathHandler {
public:
    virtual ~SubpathHandler() = default;
    // A folder below the walked one. depth counts from 0 for the entries
    // directly in it.
    virtual bool iterateDirectory(const QString& path, const QString& name, int depth) = 0;
    // A file (anything that is not a folder) below the walked one.
    virtual bool iterateContent(const QString& path, const QString& name, int depth) = 0;
};

// Reports every entry below folder once, each folder before what it holds: folders to
// iterateDirectory, everything else to iterateContent. Links are reported as what they point to but
// never followed into; packages are folders whose contents are reported only with packageContents;
// invisible entries (and what they hold) only with invisibles. NO when folder cannot be read or a
// callback stopped the walk; unreadable folders below it are skipped.
bool iterateSubpathsAtPath(const QString& folder, bool packageContents, bool invisibles,
                           SubpathHandler& handler);

} // namespace varno
