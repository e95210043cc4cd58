#pragma once
// Zip archives of files and folders, written in-process; no program is run,
// so no file name can be taken for an option or a command.
//
// An archive is written to a temporary file beside it and renamed into place
// when it is whole, so a failure leaves any old archive as it was and no
// partial one behind. The archive itself is never archived. Failures answer
// false with a log line.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// Zips the named files and folders of directory (folders with everything
// below them, links followed, hidden files included) into archivePath. Each
// entry is stored under its name as given, standardised and without a
// leading "/" or "..", its bytes as given (a decomposed name stays
// decomposed, and names that differ only in normalisation stay apart). A
// relative archivePath lies in directory. A named file that does not exist
// is left out with a log line. False unless files holds at least one name,
// none empty, both paths are non-empty, directory is a folder and at least
// one named file exists. Without append an existing archive is replaced;
// with it the existing entries and the archive's comment are kept and
// entries of the same names replaced. An archive whose entries do not match
// its directory, or hold other amounts of data than their headers say, is
// not appended to.
bool compressFiles(const QStringList& files, const QString& directory, const QString& archivePath,
                   bool append = false);
// Zips one file or folder into archivePath, which it replaces. A folder's
// contents are stored below its name with keepParent, at the top otherwise;
// links inside are stored as links. Finder info and resources of the files
// go into "__MACOSX/<folder>/._<name>" entries in the double-file sidecar
// layout (magic 0x00051607, version 2; Finder info as entry 9, the classic
// resource-fork form as entry 2).
// False unless both paths are non-empty and source exists.
bool compressFileAtPath(const QString& source, const QString& archivePath, bool keepParent = false);

} // namespace varno
