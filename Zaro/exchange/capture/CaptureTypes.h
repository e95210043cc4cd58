#pragma once
// Pasteboard types of records and files, and reading what other programs
// put on a pasteboard in the forms a Linux desktop uses: file names arrive
// as a URI list of "file:" links, links with titles as "text/x-moz-url".

#include "platform/Pasteboard.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

// The records' UUIDs (a property-list array).
inline const QString Zaro2RecordPboardType = QStringLiteral("Zaro2RecordPboardType");
// Marks a drag started in one of our record views; never holds data.
inline const QString ZaroCustomViewPboardType = QStringLiteral("ZaroCustomViewPboardType");
// A property-list array of paths.
inline const QString NSFilenamesPboardType = QStringLiteral("NSFilenamesPboardType");
// A property-list array of file types; the files are made on the drop.
inline const QString NSFilesPromisePboardType = QStringLiteral("NSFilesPromisePboardType");
// A link and its title, UTF-16 lines, as browsers drag them.
inline const QString kMozURLType = QStringLiteral("text/x-moz-url");

namespace capture {

// Either record type.
bool isRecordType(const QString& type);
// Inserts the view marker at 0 and the record type at 1.
void addRecordTypes(QStringList& types);
bool containsRecords(platform::Pasteboard& pasteboard);

// The paths of NSFilenamesPboardType, else of a URI list that holds only
// "file:" links; empty when neither.
QStringList filenames(platform::Pasteboard& pasteboard);
bool containsFilenames(platform::Pasteboard& pasteboard);
// [[links], [titles]] of WebURLsWithTitlesPboardType, else of
// "text/x-moz-url" pairs; empty when neither holds a pair.
QVariantList webURLsWithTitles(platform::Pasteboard& pasteboard);
// The link of the pasteboard: the first link of a URI list (or of the other
// link types); null when none.
QString URL(platform::Pasteboard& pasteboard);

// Whether data is RTF or our flat RTFD.
bool isRTFData(const QByteArray& data);

} // namespace capture
