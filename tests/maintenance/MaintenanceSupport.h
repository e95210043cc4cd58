/*
 * Gives the maintenance commands a launched shell whose alerts, backup chooser and file exchange
 * are in the hands of the test. MaintenanceTest starts the delegate and notes the windows it
 * makes, while FileExchange takes the place of the shared maintenance services. FileExchange turns
 * records into numbered files and folders and back again and notes its calls in events, so a test
 * can check the order of the steps and compare databases before and after with contents(). Windows
 * need a finished launch, and TearDown takes things apart in a fixed order: windows, databases,
 * then the delegate.
 */
#pragma once
// The fixture of the maintenance tests: a delegate over scratch settings
// with tab windows the test controls, alerts of the shell and of the
// database answered by scripts, the backup chooser answered by name, and
// an export and import that write records as plain files (with a storage
// list of titles and kinds) and read them back.

#include "tests/database/LinkAndRepairSupport.h"
#include "tests/shell/ShellFixtures.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/exchange/maintenance/KBase2Conversion.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/maintenance/SelectBackup.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QTableView>

namespace maintenancetest {

// An unreadable file gives the same empty array as an empty one, and the code here treats both as
// no content.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Export and import of records as files: a group is a folder, any other
// record a file holding its file's bytes; "storage.plist" in each folder
// keeps each entry's title and kind.
class FileExchange : public MaintenanceServices {
public:
    static inline const QString kStorage = QStringLiteral("storage.plist");

    // The incoming group counts only when it is not the root; otherwise a database whose incoming
    // group is the root would have its root taken for special.
    static bool isSpecial(KBase2& kbase, KRecord* record)
    {
        return record == kbase.trashGroup() || record == kbase.tagsGroup() ||
               (record == kbase.incomingGroup() && record != kbase.rootGroup());
    }

    // Each makes its call fail only after the event was noted, so failed attempts show up in
    // events too.
    bool failExport = false;
    bool failImport = false;
    QStringList events;
    // What each import was handed.
    std::vector<MaintenanceImport> imports;
    // The rebuilding mark of the database while it imported.
    QList<bool> rebuildingDuringImport;

    bool exportRecords(KBase2& kbase, const QList<KRecord*>& records,
                       const QString& folder) override
    {
        events << QStringLiteral("export %1").arg(records.size());
        if (failExport) {
            zarotest::writeFile(folder + "/partial", "half of it");
            return false;
        }
        return write(kbase, records, folder);
    }
    QVariantMap storageInDirectory(const QString& folder) override
    {
        return platform::PropertyList::readFile(folder + u'/' + kStorage).toMap();
    }
    bool importPaths(KBase2& kbase, const MaintenanceImport& request) override
    {
        // Kept before the outcome is decided, so a test can look at the request and the rebuilding
        // mark of a failed import as well.
        imports.push_back(request);
        rebuildingDuringImport << kbase.rebuilding();
        events << QStringLiteral("import %1").arg(request.paths.size());
        if (failImport) return false;
        return read(kbase, request.paths, request.storage,
                    request.group ? request.group : kbase.rootGroup());
    }
    qint64 whatFilesToImport() const override { return 0x2f; }
    void writeAllMetaDataFiles(KBase2&, bool progress) override
    {
        events << QStringLiteral("metadata %1").arg(progress);
    }
    void reinitializePlugins(KBase2&, int reason) override
    {
        events << QStringLiteral("plugins %1").arg(reason);
    }

private:
    static QList<KRecord*> childrenOf(KRecord* group)
    {
        QList<KRecord*> out;
        for (kernel::Node* node : group->tableChildren())
            if (auto* record = dynamic_cast<KRecord*>(node)) out << record;
        return out;
    }
    // Works down the tree and writes one storage list per folder. Entries are named by number and
    // not by title, so equal titles or titles with a slash do no harm: a special group followed by
    // "A" and "B" gives "0" for A and "1" for B. The titles come back from the list. A subfolder
    // that fails stops the export.
    bool write(KBase2& kbase, const QList<KRecord*>& records, const QString& folder)
    {
        QVariantMap storage;
        int n = 0;
        for (KRecord* record : records) {
            // The new database makes its own special groups.
            if (isSpecial(kbase, record)) continue;
            const QString name = QStringLiteral("%1").arg(n++);
            storage.insert(name, QVariantMap{{"title", record->title()},
                                             {"type", int(record->contentType())}});
            const QString target = folder + u'/' + name;
            if (record->isGroup()) {
                if (!QDir().mkpath(target) || !write(kbase, childrenOf(record), target))
                    return false;
            } else {
                const QString file = record->existingPath();
                // A record without a file still gets an empty one, because read() finds records by
                // the paths it is given.
                zarotest::writeFile(target, file.isNull() ? QByteArray() : readFile(file));
            }
        }
        return platform::PropertyList::writeFile(storage, folder + u'/' + kStorage);
    }
    // The reverse of write(). The storage list covers just one level, so each subfolder is read
    // with its own. A failure ends the import at once, and records already added stay in the
    // database.
    bool read(KBase2& kbase, const QStringList& paths, const QVariantMap& storage, KRecord* group)
    {
        for (const QString& path : paths) {
            const QString name = QFileInfo(path).fileName();
            if (name == kStorage) continue;
            const QVariantMap entry = storage.value(name).toMap();
            const QString title = entry.value("title").toString();
            KRecord* record = nullptr;
            // The folder on disk decides that this is a group; the stored kind is used only for
            // files.
            if (QFileInfo(path).isDir()) {
                kernel::Net* net = kbase.databaseNet();
                kernel::Table* table = net->createFreeTableWithName(QStringLiteral("Group"));
                record = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{table}));
                if (!record) return false;
                record->setContentType(GroupType);
                record->setUUID();
                record->setTitle(title);
            } else {
                record = dbtest::CreatingServices::make(kbase, entry.value("type").toUInt(), title);
                if (!record) return false;
                const QByteArray bytes = readFile(path);
                if (!bytes.isEmpty()) {
                    const QString copy = kbase.copyData(bytes, title, QString());
                    record->setPath(KRecord::storedFormOfPath(copy, kbase.filesPath()));
                }
            }
            // The group joins its parent before its own children are read, so they are added to a
            // record that is already in the tree.
            if (!group->addChild(record)) return false;
            if (record->isGroup() && !read(kbase, varno::directoryContentsAtPath(path, true, false),
                                           storageInDirectory(path), record))
                return false;
        }
        return true;
    }
};

// A document window as the maintenance commands see it: one that must ask
// the user first holds the close up until answer().
using MaintenanceWindow = shelltest::ShellWindow;

class MaintenanceTest : public dbtest::LinkAndRepairTest {
protected:
    void SetUp() override
    {
        LinkAndRepairTest::SetUp();
        defaults = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
        preferences = std::make_unique<ZaroPreferences>(*defaults);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        delegate->hooks().isApplicationHidden = [] { return true; };
        // The creator notes each window in made through a pointer that turns null when the window
        // is deleted elsewhere.
        ZaroDelegate::registerWindowCreator(
            ZaroDelegate::kDocumentNib, [this](const WindowRequest& request) {
                auto* window = new MaintenanceWindow(KBaseWindow::Kind::Document, request.record,
                                                     ZaroTab::kbaseOfRecord(request.record));
                made.push_back(window);
                return window;
            });
        MaintenanceServices::setShared(&exchange);
        // Replaces the modal loop of the chooser. It notes the names offered and picks the row
        // called chooserAnswer: with the rows "Backup" and "Backup 1" and the answer "Backup 1",
        // row 1 is selected and restored. A name that is not offered cancels.
        SelectBackup::setModalRunner([this](SelectBackup& panel) {
            chooserRows.clear();
            for (int i = 0; i < panel.dataSource()->count(); ++i)
                chooserRows << panel.dataSource()->objectAtIndex(i).value("name").toString();
            const int row = int(chooserRows.indexOf(chooserAnswer));
            if (row < 0) return int(SelectBackup::kCancelCode);
            panel.tableView()->selectRow(row);
            return int(SelectBackup::kRestoreCode);
        });
        // Windows are made only once the launch finished (with the default
        // database of the scratch folder).
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        // The runner captures this fixture, so it must not stay behind when the test ends.
        SelectBackup::setModalRunner(nullptr);
        delete SelectBackup::sharedInstance();
        MaintenanceServices::setShared(nullptr);
        // Windows already deleted during the test are null here, and deleting null does nothing.
        for (const QPointer<MaintenanceWindow>& window : made)
            delete window.data();
        made.clear();
        KBase2::closeDatabases();
        delegate.reset();
        LinkAndRepairTest::TearDown();
    }

    // A document window of the database's record.
    MaintenanceWindow* windowOf(KRecord* record)
    {
        WindowRequest request;
        request.nibName = ZaroDelegate::kDocumentNib;
        request.record = record;
        delegate->addWindowController(request, false);
        // Answers the newest window, which need not be one made by this call; null if there is
        // none or it is already deleted.
        return made.empty() ? nullptr : made.back().data();
    }
    // A database with a group of two files and a note, flushed, with a
    // backup of that state in "Backup".
    KBase2* populated(const QString& name, bool backup = true)
    {
        return fill(openNew(name), backup);
    }
    // The same at an absolute path.
    KBase2* populatedAt(const QString& package, bool backup = true)
    {
        owned.push_back(KBase2::KBase());
        KBase2* kbase = owned.back().get();
        // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value; the
        // check after it leaves early instead.
        EXPECT_EQ(kbase->openDatabaseAtPath(package, nullptr, true, false, false), KBase2::Opened);
        if (!kbase->isValid()) return nullptr;
        KBase2::addKBase(kbase);
        return fill(kbase, backup);
    }
    KBase2* fill(KBase2* kbase, bool backup)
    {
        if (!kbase) return nullptr;
        KRecord* group = folder(*kbase, "Papers");
        fileRecord(*kbase, "one.txt", "first text", group);
        fileRecord(*kbase, "two.txt", "second text", group);
        note(*kbase, "Loose note");
        // Flushed before the backup, so that the copy on disk has the group, its two files and the
        // note in it.
        EXPECT_TRUE(kbase->forceFlush());
        if (backup) {
            EXPECT_TRUE(kbase->brain()->backupCopy(true, "Backup"));
        }
        return kbase;
    }
    // "title" or "Group/title" for every record below the root, sorted.
    static QStringList contents(KBase2& kbase)
    {
        QStringList out;
        // A record "a" with the bytes "x" in a group "G" gives the two entries "G" and "G/a = x".
        // Special and smart groups are left out with everything below them. The sorting at the end
        // makes the result independent of the order of the children.
        std::function<void(KRecord*, const QString&)> walk = [&](KRecord* group,
                                                                 const QString& prefix) {
            for (kernel::Node* node : group->tableChildren()) {
                auto* record = dynamic_cast<KRecord*>(node);
                if (!record || FileExchange::isSpecial(kbase, record) || record->isSmartGroup())
                    continue;
                const QString file = record->existingPath();
                out << prefix + record->title() +
                           (file.isNull() ? QString() : QStringLiteral(" = ") + readFile(file));
                if (record->isGroup()) walk(record, prefix + record->title() + u'/');
            }
        };
        if (kbase.rootGroup()) walk(kbase.rootGroup(), QString());
        out.sort();
        return out;
    }
    QStringList alertTitles() const
    {
        QStringList out;
        for (const platform::AlertRequest& request : sheets.asked)
            out << request.title;
        return out;
    }
    KBase2* reopened(const QString& package) { return KBase2::KBaseForPath(package); }

    // Each of these three is built on the one before it, and members are destroyed in reverse, so
    // the order matters.
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ZaroPreferences> preferences;
    std::unique_ptr<ZaroDelegate> delegate;
    std::vector<QPointer<MaintenanceWindow>> made;
    shelltest::AnsweringSheets sheets;
    FileExchange exchange;
    // Set by the test before the command runs; chooserRows then holds what the latest chooser
    // offered.
    QString chooserAnswer;
    QStringList chooserRows;
};

} // namespace maintenancetest
