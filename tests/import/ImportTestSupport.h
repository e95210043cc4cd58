/*
 * Builds the surroundings an import runs in and keeps a record of what it does to them. ImportTest
 * makes its ShellServices and Services the shared ones and then opens a database, so what the
 * import asks of the shared services reaches the recorders. Tests set plain fields before an
 * import and read the recorded ones afterwards. Progress is linked to the shell, so that it can
 * compare the state of the event stream with the steps of the walk. The shared import services
 * have to be unset before the fixture that owns them goes away.
 */
#pragma once
// The import tests' world: a database on a fresh package, services that
// record what the import asks of the shell (reloads, the event stream, log
// lines, the Trash), a progress panel that can be cancelled at a chosen
// step, and import services with settings of the test's choosing.

#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>

namespace importtest {

// One line of the log panel.
struct LogLine {
    QString item;
    QString info;
};

// Switching the stream and logging are only recorded; recycling a file is recorded and also
// carried out.
class ShellServices : public dbtest::FakeServices {
public:
    using FakeServices::FakeServices;
    // Lines from addPathToLog and addItemToLog in one list, in the order of the calls.
    QList<LogLine> log;
    // Paths the import asked to recycle, noted before the outcome is known.
    QStringList trashed;
    // Kept in step with the last event, so that Progress can read it at any moment.
    bool streamOn = true;
    QStringList streamEvents;

    void disableStream(KBase2&) override
    {
        streamOn = false;
        streamEvents << QStringLiteral("off");
    }
    void enableStream(KBase2&) override
    {
        streamOn = true;
        streamEvents << QStringLiteral("on");
    }
    void addPathToLog(const QString& path, const QString& info) override
    {
        log.append({path, info});
    }
    void addItemToLog(const QString& item, const QString& info) override
    {
        log.append({item, info});
    }
    bool recycleFile(const QString& path) override
    {
        trashed << path;
        // The file is really handed on, so tests can check the disk as well as the list.
        return KBaseServices::recycleFile(path);
    }
    // Both texts have to match in full.
    bool logged(const QString& item, const QString& info) const
    {
        for (const LogLine& line : log)
            if (line.item == item && line.info == info) return true;
        return false;
    }
};

// An import goes through two phases here: beginProgress opens the preparation and resetProgress
// turns it into the walk. Steps count towards cancelling only in the second.
class Progress : public ImportProgress {
public:
    // May be null, in which case the stream is not looked at.
    ShellServices* shell = nullptr;
    bool started = false;
    int begins = 0;
    int ends = 0;
    QString title;
    // The last total announced; resetProgress overwrites the one from beginProgress.
    int steps = 0;
    QStringList infos;
    // Cancel while preparing, or once this many steps of the walk were made.
    bool cancelWhilePreparing = false;
    // Negative means never. With 3, the third step of the walk brings walkSteps to 3, sets
    // cancelled, and that same call already returns false.
    int cancelAfterWalkSteps = -1;
    bool cancelled = false;
    bool walking = false;
    // Whether the event stream was off at every step of the walk.
    bool streamOffWhileWalking = true;

    bool isProgressStarted() const override { return started; }
    void beginProgress(const QString& t, int s, bool, bool, bool) override
    {
        started = true;
        ++begins;
        title = t;
        steps = s;
        if (cancelWhilePreparing) cancelled = true;
    }
    void resetProgress(const QString& t, int s, bool) override
    {
        title = t;
        steps = s;
        walking = true;
    }
    bool stepProgress(const QString& info, bool) override
    {
        infos << info;
        if (walking) {
            // One step with the stream on clears the flag for good. It starts out true, so it also
            // stays true when no step is made.
            if (shell && shell->streamOn) streamOffWhileWalking = false;
            // The first condition guards the increment: walkSteps counts only while a limit is
            // set.
            if (cancelAfterWalkSteps >= 0 && ++walkSteps >= cancelAfterWalkSteps) cancelled = true;
        }
        return !cancelled;
    }
    bool stepProgressEveryInterval(const QString& info, double) override
    {
        // The interval is ignored and each call counts as a step, so results do not depend on the
        // speed of the machine.
        return stepProgress(info, false);
    }
    bool shouldStopProgress() const override { return cancelled; }
    void endProgress() override
    {
        started = false;
        ++ends;
    }

private:
    int walkSteps = 0;
};

class Services : public ImportServices {
public:
    Progress progressPanel;
    // A mask of kinds, one bit each; the mask test in ImportWalk takes the HTML bit out of the
    // same value.
    quint32 what = 0x7FFFFF;
    int textEncoding = -1;
    int mode = 0;
    // Handed back for every file unless the helper is asked; unset means there is no metadata.
    std::optional<QVariantMap> metadata;
    bool askHelperForMetadata = false;
    QStringList metadataWritten;

    ImportProgress* progress() override { return &progressPanel; }
    quint32 whatFiles() const override { return what; }
    int encoding() const override { return textEncoding; }
    int filenameMode() const override { return mode; }
    // 64 MiB by default; a field, so that a test can set a limit that small files reach.
    qint64 textLimit = 64 * 1024 * 1024;
    qint64 indexedTextLimit() const override { return textLimit; }
    bool PDFThumbs() const override { return true; }
    bool imageThumbs() const override { return true; }
    std::optional<QVariantMap> metaDataForFile(const QString& path, void** plugin) override
    {
        if (askHelperForMetadata) return ImportServices::metaDataForFile(path, plugin);
        // The plugin pointer is optional. It is cleared, so the caller does not go on with an old
        // value.
        if (plugin) *plugin = nullptr;
        return metadata;
    }
    void writeMetaDataFileForRecord(KBase2&, KRecord* record) override
    {
        // Only the title is noted and no file is written.
        metadataWritten << record->title();
    }
};

class ImportTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Shared before the database is opened, so that requests made while opening reach the
        // recorders too.
        KBaseServices::setShared(&shell);
        ImportServices::setShared(&import);
        import.progressPanel.shell = &shell;
        ZaroHelperClient::setHelperProgramForTesting(QStringLiteral(ZARO_TEST_HELPER_PROGRAM));
        kbase = openDatabase();
        // A fatal failure here keeps the test body from running, so tests may use kbase unchecked.
        ASSERT_NE(kbase, nullptr);
        // Drops what opening the database may have recorded, so tests can compare the whole list
        // of events.
        shell.streamEvents.clear();
    }
    // A database on a package opened read-only.
    KBase2* readOnlyDatabase()
    {
        const QString package = path(QStringLiteral("Shared.zrBase2"));
        // Opened in the ordinary way first, so that there is a package for the read-only opening
        // below.
        if (!openBrain(package)) return nullptr;
        // The fixture owns this database; the pointer handed out is good until TearDown or the
        // next call.
        m_readOnly = std::make_unique<KBase2>();
        if (!m_readOnly->setUpWithBrain(openBrain(package, true), package, QString(), true))
            return nullptr;
        return m_readOnly.get();
    }
    void TearDown() override
    {
        ZaroHelperClient::setHelperProgramForTesting(QString());
        // The shared pointer leads to a member of this fixture and must not outlive it.
        ImportServices::setShared(nullptr);
        m_readOnly.reset();
        DatabaseTest::TearDown();
    }

    // A folder of files below the test's folder: name -> content; names
    // ending in "/" are folders.
    QString makeTree(const QString& root, const QList<std::pair<QString, QByteArray>>& entries)
    {
        const QString base = path(root);
        QDir().mkpath(base);
        for (const auto& [name, content] : entries) {
            if (name.endsWith(QLatin1Char('/')))
                QDir().mkpath(base + QLatin1Char('/') + name);
            else
                zarotest::writeFile(base + QLatin1Char('/') + name, content);
        }
        return base;
    }

    // Each call makes a new importer, so state such as rebuilding does not carry over from one
    // call to the next.
    std::optional<QList<KRecord*>> importFiles(const QStringList& files,
                                               KBase2Import::OpenFilesOptions options = {})
    {
        return KBase2Import(*kbase).openFiles(files, options);
    }

    static QStringList titles(const QList<KRecord*>& records)
    {
        QStringList list;
        for (KRecord* r : records)
            list << r->title();
        return list;
    }
    static QStringList childTitles(KRecord* group)
    {
        QStringList list;
        // A record without a child table gives an empty list, and rows that are no KRecord are
        // passed over. The group itself must not be null.
        if (kernel::Table* table = group->childTable())
            for (kernel::Node* row : table->rows())
                if (auto* child = dynamic_cast<KRecord*>(row)) list << child->title();
        return list;
    }
    // The first match in row order, or null. Titles need not be unique.
    static KRecord* child(KRecord* group, const QString& title)
    {
        if (kernel::Table* table = group->childTable())
            for (kernel::Node* row : table->rows())
                if (auto* c = dynamic_cast<KRecord*>(row); c && c->title() == title) return c;
        return nullptr;
    }
    // Every file below the database's files folder.
    // One file into the root group, as the import reads it.
    KRecord* importOne(const QString& file, KBase2Import::SingleFileOptions options = {})
    {
        KBase2Import importer(*kbase);
        // Path and group in the options are overwritten; the remaining options are the caller's.
        options.path = file;
        options.group = kbase->rootGroup();
        // Kind 0 means that the importer decides from the file; any other value is used as it is.
        if (options.kind == 0)
            options.kind = importer.shouldOpenFile(file, kImportEveryKind, options.indexOnly);
        // openFile runs between locking and flushing here, whereas openFiles is called without a
        // lock around it.
        kbase->lockBrain();
        KRecord* record = importer.openFile(options);
        kbase->unlockBrainAndFlush();
        return record;
    }
    static QByteArray contentOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList filesInLibrary() const
    {
        QStringList files;
        // Hidden files are included, so that a stray one is noticed. The order is the file
        // system's, so compare sizes or sort first.
        QDirIterator it(kbase->filesPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // The clock comes from the base class and therefore exists before the shell is made.
    ShellServices shell{clock};
    Services import;
    KBase2* kbase = nullptr;

private:
    std::unique_ptr<KBase2> m_readOnly;
};

} // namespace importtest
