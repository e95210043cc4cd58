#pragma once
// Converting a database of the older generation: the old package is read
// (KBase1), its rows are exported into a temporary folder "Convert" inside
// it, and that folder is imported into a new database made beside the new
// package's place under a hidden name; only the finished package is moved
// into place and opened there. The old database's files are never changed
// or removed.

#include <QtCore/QString>
#include <QtCore/QStringList>

class KBase2;

class LegacyConversion {
public:
    struct Report {
        // The rows that could not be exported ("title: reason").
        QStringList failedRows;
        // Why the conversion failed; empty when it worked.
        QString error;
        // Some exported items were not imported (the import logged them);
        // the rest was, and the new database was written.
        bool incompleteImport = false;
    };

    // YES when a new database was opened into kbase and filled. On failure
    // an alert tells the user and the place of the new package is as it was
    // (the old one still holds everything), so the next start offers the
    // conversion again; what a conversion that was killed left is removed
    // by the next one.
    static bool convertAndOpenDatabaseAtPath(KBase2& kbase, const QString& oldPath,
                                             const QString& newPath, Report* report = nullptr);
};
