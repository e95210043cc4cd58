// The database's desktop-search metadata files: written for records changed
// since the last flush, brought up to date when the database opens, written
// again or removed as a whole.
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"

#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"
#include "platform/Log.h"
#include "platform/Localization.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>

namespace {

const QString kSpotlightKey = QStringLiteral("Spotlight");
// This is only the starting reservation for one record's data; a longer record makes the byte
// array grow.
constexpr qsizetype kMetaDataCapacity = 8192;
// The subfolders are named in hexadecimal without padding, so 32 of them run from 0 to 9, a to f
// and then 10 to 1f.
constexpr int kSubfolders = 32;

// Carries the state of one walk over the records through the handlers' raw pointer. Folder,
// database path and UUID are worked out once by the caller instead of again for each record. The
// context and the set behind existing live on the caller's stack, so a handler must not keep
// either after the walk.
struct MetaDataWriteContext {
    KBase2* kbase = nullptr;
    QString folder;
    QString databasePath;
    QString uuid;
    const QSet<QString>* existing = nullptr;
    // Lets the flagged walk create the folders at the first record that needs them, so a flush
    // with nothing to write leaves the disk alone.
    bool createdFolder = false;
    ProgressHandler* progress = nullptr;
    quint32 written = 0;
};

bool writeFlaggedMetaDataHandler(KRecord* record, void* raw)
{
    auto* context = static_cast<MetaDataWriteContext*>(raw);
    // A record that may not be exported keeps its flush flag, because the flag is cleared in
    // writeMetaDataFileForRecord, which is not reached from here.
    if (!record->spotlightFlushNeeded() || !record->shouldExportMetaData()) return false;
    if (!context->createdFolder) {
        context->kbase->createMetaDataDirectory(context->folder, false);
        context->createdFolder = true;
    }
    if (context->kbase->writeMetaDataFileForRecord(record, context->folder, false, context->databasePath,
                                                   context->uuid))
        ++context->written;
    return true;
}

bool writeMetaDataStepHandler(KRecord* record, void* raw)
{
    auto* context = static_cast<MetaDataWriteContext*>(raw);
    // Stepped before the export test because the total comes from countHandler, which also counts
    // records that are not exported. With 100 records of which 40 are exported, the bar still
    // takes 100 steps.
    if (context->progress) context->progress->stepProgress(QString(), false);
    if (!record->shouldExportMetaData()) return false;
    if (context->kbase->writeMetaDataFileForRecord(record, context->folder, false, context->databasePath,
                                                   context->uuid))
        ++context->written;
    return true;
}

bool writeMissingMetaDataHandler(KRecord* record, void* raw)
{
    auto* context = static_cast<MetaDataWriteContext*>(raw);
    if (!record->shouldExportMetaData()) return false;
    // This has to be the bare file name, without a subfolder, since that is the form
    // writeMissingMetaDataFiles puts into the set.
    const QString name = record->UUID() + u'.' + QLatin1String(keyeddata::kMetaDataFileExtension);
    if (context->existing && context->existing->contains(name)) return false;
    if (context->kbase->writeMetaDataFileForRecord(record, context->folder, false, context->databasePath,
                                                   context->uuid))
        ++context->written;
    return true;
}

// Accepts whatever record it is given, so that the count of the walk can serve as the total of the
// progress bar.
bool countHandler(KRecord*, void*) { return true; }

// The metadata files of one database in the folder, by the DBID they carry.
QStringList metaDataFilesOfDatabase(const QString& folder, const QString& uuid)
{
    QStringList files;
    // A database without a root group has an empty UUID, and no file may be claimed for it.
    if (uuid.isEmpty()) return files;
    const QString pattern = QStringLiteral("*.") + QLatin1String(keyeddata::kMetaDataFileExtension);
    // The paths are gathered in full before a caller deletes any of them, so no file vanishes
    // under the running iterator.
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray data = keyeddata::dataWithKeyedFile(path);
        // A file that cannot be read names no database: it stays.
        if (!data.isNull() && keyeddata::stringForKey(data, keyeddata::kMetaDataDatabaseIDKey) == uuid)
            files << path;
    }
    return files;
}

} // namespace

bool KBase2::spotlightEnabled() const
{
    if (!_brain) return false;
    return _settings.value(kSpotlightKey).toBool();
}

// Stores the choice and leaves the files as they are. writeAllMetaDataFiles brings them in line:
// it writes the set anew when the setting is on and removes it when it is off.
void KBase2::setSpotlightEnabled(bool enabled)
{
    if (!_brain) return;
    _settings.insert(kSpotlightKey, enabled);
    synchronizeSettings();
}

// A database has no identifier of its own here: it goes by that of its root group, and the string
// is empty as long as there is none.
QString KBase2::UUID() const
{
    return _rootGroup ? _rootGroup->UUID() : QString();
}

QString KBase2::metaDataPath() const
{
    if (!_brain) return QString();
    return keyeddata::defaultMetaDataFolder();
}

bool KBase2::createMetaDataDirectory(const QString& path, bool deleteExisting)
{
    if (path.isEmpty()) return false;
    if (deleteExisting) {
        // Only this database's files: the folder is shared by every database.
        for (const QString& file : metaDataFilesOfDatabase(path, UUID())) QFile::remove(file);
    }
    if (!QDir().mkpath(path)) {
        platform::log(QStringLiteral("The metadata folder %1 cannot be created.").arg(path));
        return false;
    }
    // mkpath accepts a folder that already exists, so a repeated call also fills in subfolders
    // that have gone missing.
    for (int i = 0; i < kSubfolders; ++i) QDir().mkpath(path + QStringLiteral("/%1").arg(i, 0, 16));
    return true;
}

bool KBase2::writeMetaDataFileForRecord(KRecord* record, const QString& folder, bool createIfNecessary,
                                        const QString& databasePath, const QString& uuid)
{
    if (!_brain || !record || folder.isEmpty() || databasePath.isEmpty()) return false;
    const QString path = keyeddata::metaDataFilePath(folder, record->UUID());
    if (path.isEmpty()) return false;
    QByteArray data;
    data.reserve(kMetaDataCapacity);
    record->addMetaDataToKeyedData(data);
    keyeddata::addString(data, name(), keyeddata::kMetaDataDatabaseNameKey);
    // The identifier is what metaDataFilesOfDatabase compares later; a file written without it
    // could no longer be found for removal.
    keyeddata::addAsciiString(data, uuid, keyeddata::kMetaDataDatabaseIDKey);
    record->clearNeedsSpotlightFlush();
    // Only the folder of this one file is made. The walks over many records pass false, because
    // they make the whole folder tree beforehand or find it in place.
    if (createIfNecessary && !QDir().mkpath(QFileInfo(path).path())) return false;
    // Written beside and renamed into place: the importer maps these files,
    // and a file cut short under it would fault.
    QSaveFile file(path);
    // A short write returns before commit, and QSaveFile then drops its temporary file, so an
    // older metadata file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        platform::log(QStringLiteral("The metadata file %1 cannot be written: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool KBase2::writeMetaDataFileForRecord(KRecord* record)
{
    if (!record || !spotlightEnabled() || !record->shouldExportMetaData()) return false;
    return writeMetaDataFileForRecord(record, metaDataPath(), true, abbreviatedPath(), UUID());
}

bool KBase2::deleteMetaDataFileOfRecord(KRecord* record, const QString& folder)
{
    if (!_brain || !record || folder.isEmpty()) return false;
    const QString path = keyeddata::metaDataFilePath(folder, record->UUID());
    return !path.isEmpty() && QFile::remove(path);
}

// Also returns false when the record had no file, since QFile::remove fails on a missing one.
bool KBase2::deleteMetaDataFileOfRecord(KRecord* record)
{
    if (!record || !spotlightEnabled() || !record->shouldExportMetaData()) return false;
    return deleteMetaDataFileOfRecord(record, metaDataPath());
}

bool KBase2::removeAllMetaDataFiles()
{
    // The setting is not tested, because writeAllMetaDataFiles calls this just when it is off.
    const QString folder = metaDataPath();
    if (folder.isEmpty()) return false;
    bool removed = true;
    // The &= evaluates its right side even after a failure, so one file that cannot be removed
    // does not stop the others. With no files at all the result is true.
    for (const QString& file : metaDataFilesOfDatabase(folder, UUID())) removed &= QFile::remove(file);
    return removed;
}

bool KBase2::updateMetaDataFiles()
{
    if (_readOnly || !spotlightEnabled()) return false;
    MetaDataWriteContext context;
    context.kbase = this;
    context.folder = metaDataPath();
    context.databasePath = abbreviatedPath();
    context.uuid = UUID();
    numberOfKRecordsUsingHandler(writeFlaggedMetaDataHandler, &context);
    return true;
}

bool KBase2::writeMissingMetaDataFiles(bool checkEveryFile)
{
    if (!spotlightEnabled()) return false;
    MetaDataWriteContext context;
    context.kbase = this;
    context.folder = metaDataPath();
    context.databasePath = abbreviatedPath();
    context.uuid = UUID();
    // A missing folder means that no record has a file yet, so the walk writes them all without
    // comparing names.
    if (!QFileInfo(context.folder).isDir()) {
        if (!createMetaDataDirectory(context.folder, false)) return false;
        numberOfKRecordsUsingHandler(writeMetaDataStepHandler, &context);
        return true;
    }
    // An existing folder is enough for the quick check; comparing file by file costs a listing of
    // the folder and a walk over the records.
    if (!checkEveryFile) return true;
    // The names of the files down to two levels below the folder: its
    // subfolders' files.
    QSet<QString> existing;
    existing.reserve(32768);
    const QDir top(context.folder);
    for (const QString& name : top.entryList(QDir::Files | QDir::Hidden)) existing.insert(name);
    for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        for (const QString& name : QDir(top.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
            existing.insert(name);
    context.existing = &existing;
    numberOfKRecordsUsingHandler(writeMissingMetaDataHandler, &context);
    return true;
}

// Rebuilds the whole set. This database's old files go first, so files of records that no longer
// exist do not linger.
bool KBase2::writeAllMetaDataFiles(bool showProgress)
{
    if (!spotlightEnabled()) return removeAllMetaDataFiles();
    MetaDataWriteContext context;
    context.kbase = this;
    context.folder = metaDataPath();
    context.databasePath = abbreviatedPath();
    context.uuid = UUID();
    if (!createMetaDataDirectory(context.folder, true)) return false;
    ProgressHandler* progress = nullptr;
    if (showProgress) {
        ProgressHandler* shared = KBaseServices::shared()->sharedProgressHandler();
        // A progress display already in use belongs to another operation. The files are then
        // written without one, and endProgress is not called on it.
        if (shared && !shared->isProgressStarted()) {
            progress = shared;
            progress->beginProgress(
                platform::localizedString("Panels", QStringLiteral("Creating Spotlight Index...")),
                int(numberOfKRecordsUsingHandler(countHandler, nullptr)), false, true, true);
        }
    }
    context.progress = progress;
    numberOfKRecordsUsingHandler(writeMetaDataStepHandler, &context);
    if (progress) progress->endProgress();
    return true;
}
