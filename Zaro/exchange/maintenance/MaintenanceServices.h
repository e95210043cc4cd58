#pragma once
// What rebuilding a database asks of the exchange subsystems that are built
// beside it: export of records to files and folders with their storage
// lists, reading a folder's storage list, the import pipeline, the
// desktop-search switch and metadata files, and the plug-ins. The defaults
// export and import nothing (answering NO, logged), so that a rebuild
// without them stops before anything is changed; the program installs the
// real ones, tests install doubles. The desktop-search switch and files
// are the database's own by default.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

class KBase2;
class KRecord;
class ProgressHandler;

// One import through the pipeline, as the rebuild and the conversion ask
// for it: no selection, not checking or deleting files, encoding automatic,
// not index only, no template, not cancellable, with progress, shown.
struct MaintenanceImport {
    QStringList paths;
    // The storage list of the folder the paths lie in (may be empty).
    QVariantMap storage;
    // null: the root group.
    KRecord* group = nullptr;
    // The kinds of files to import ("WhatFilesPref").
    qint64 whatFiles = -1;
    ProgressHandler* progress = nullptr;
};

class MaintenanceServices {
public:
    virtual ~MaintenanceServices();

    // Writes the records (and everything below groups) into folder, with
    // the storage lists that keep what files cannot hold. YES when all of it
    // was written.
    virtual bool exportRecords(KBase2& kbase, const QList<KRecord*>& records,
                               const QString& folder);
    // The storage list of an exported folder; empty without one.
    virtual QVariantMap storageInDirectory(const QString& folder);
    // YES when every path was imported.
    virtual bool importPaths(KBase2& kbase, const MaintenanceImport& request);
    virtual qint64 whatFilesToImport() const { return -1; }

    // The database's desktop-search switch.
    virtual bool spotlightEnabled(KBase2& kbase);
    virtual void setSpotlightEnabled(KBase2& kbase, bool on);
    virtual void writeAllMetaDataFiles(KBase2& kbase, bool progress);
    // The plug-ins learn the database again (4: rebuilt, 5: restored).
    virtual void reinitializePlugins(KBase2& kbase, int reason);

    // The installed services (never null: the defaults when none is set).
    static MaintenanceServices* shared();
    // Not owned; null puts the defaults back.
    static void setShared(MaintenanceServices* services);
};
