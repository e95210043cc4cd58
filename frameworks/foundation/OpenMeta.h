#pragma once
// User tags of files, where file managers and desktop search find them: the
// "user.xdg.tags" extended attribute (platform/ExtendedAttributeNames.h),
// the names joined by ",". A "," inside a name would split it in two, so it
// is written as a space; names are trimmed and empty ones left out.

#include <QtCore/QString>
#include <QtCore/QStringList>

class OpenMeta {
public:
    // Writes the tags of the file at path (an empty list removes them).
    // False, with the reason in error, when they could not be written.
    static bool setUserTags(const QStringList& tags, const QString& path, QString* error = nullptr);
    // The tags of the file at path; empty when it has none.
    static QStringList userTags(const QString& path);
};
