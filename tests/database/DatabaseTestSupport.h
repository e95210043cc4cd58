#pragma once
// Helpers of the database tests: services that record what a database asks
// of the program, a fake clock under the delayed calls, and databases set up
// on fresh packages with root and trash groups.

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "platform/DelayedPerform.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <memory>
#include <vector>

struct KBase2TestAccess {
    static void forgetRegistry() { KBase2::forgetRegistry(); }
};

namespace dbtest {

// A file's bytes (empty when it cannot be read).
inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One reload request as the reload queue received it.
struct Reload {
    quint32 operation = 0;
    QList<quint32> records;
    QList<quint32> selection;
    double delay = -1.0; // negative: an immediate reload
    double at = 0.0;     // the fake clock's time of the request
};

class FakeServices : public KBaseServices {
public:
    explicit FakeServices(zarotest::FakeClock& clock) : m_clock(clock) {}

    int menuUpdates = 0;
    std::vector<Reload> reloads;
    // Events of the lock, in order: "stream@<depth>", "log@<depth>",
    // "metadata", "backup".
    QStringList events;
    KBase2* lockWatched = nullptr;
    bool backupDue = false;
    QList<KBase2*> browserDatabases;
    QList<KBase2*> withWindow;
    QList<quint32> externals; // records whose files lie outside
    QList<quint32> internals; // records whose files lie inside

    void updateMenus() override { ++menuUpdates; }
    void reloadAfterOperation(KBase2&, quint32 operation, const QList<KRecord*>& records,
                              double delay) override
    {
        reloads.push_back({operation, KBase2::IDsOfRecords(records), {}, delay, m_clock.now()});
    }
    void reloadImmediatelyAfterOperation(KBase2&, quint32 operation, const QList<KRecord*>& records,
                                         const QList<KRecord*>& selection) override
    {
        reloads.push_back({operation, KBase2::IDsOfRecords(records),
                           KBase2::IDsOfRecords(selection), -1.0, m_clock.now()});
    }
    QList<KBase2*> databasesOfBrowserWindows() const override { return browserDatabases; }
    bool hasBrowserWindowForKBase(const KBase2& kbase) const override
    {
        return withWindow.contains(const_cast<KBase2*>(&kbase));
    }
    void flushStream(KBase2& kbase) override
    {
        events << QStringLiteral("stream@%1").arg(kbase.lockDepth());
    }
    void flushLog() override
    {
        events << QStringLiteral("log@%1").arg(lockWatched ? lockWatched->lockDepth() : -1);
    }
    void updateMetaDataFiles(KBase2&) override { events << QStringLiteral("metadata"); }
    void disableStream(KBase2&) override { events << QStringLiteral("stream off"); }
    void invalidateUndoBuffer(KBase2&) override { events << QStringLiteral("undo"); }
    void releaseCachedItemImages(KBase2&) override { events << QStringLiteral("images"); }
    void releaseWikiStrings(KBase2& kbase) override
    {
        // The brain is gone by now.
        events << QStringLiteral("wiki%1").arg(kbase.isValid() ? " (brain still there)" : "");
    }
    void releaseReloadQueue(KBase2&) override { events << QStringLiteral("reload queue"); }
    bool shouldBackupNow(KBase2&) override { return backupDue; }
    bool backupNow(KBase2&) override
    {
        events << QStringLiteral("backup");
        return true;
    }
    bool selectionHasDeepExternals(const QList<KRecord*>& records) const override
    {
        // Depth first over the children, as the record model walks them.
        QList<KRecord*> todo = records;
        while (!todo.isEmpty()) {
            KRecord* record = todo.takeLast();
            if (externals.contains(record->krecordID())) return true;
            if (kernel::Table* table = record->childTable())
                for (kernel::Node* row : table->rows())
                    if (auto* child = dynamic_cast<KRecord*>(row)) todo << child;
        }
        return false;
    }
    bool isInternal(const KRecord& record) const override
    {
        return internals.contains(record.krecordID());
    }

private:
    zarotest::FakeClock& m_clock;
};

// A fresh registry, a fake clock under the delayed calls and recording
// services for each test.
class DatabaseTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        KBase2TestAccess::forgetRegistry();
        platform::DelayedPerform::shared().setClock(&clock);
        KBaseServices::setShared(&services);
    }
    void TearDown() override
    {
        m_kbases.clear();
        KBaseServices::setShared(nullptr);
        platform::DelayedPerform::shared().setClock(platform::Clock::system());
        KBase2TestAccess::forgetRegistry();
        ScratchDirTest::TearDown();
    }

    static std::unique_ptr<kernel::Brain> openBrain(const QString& package, bool readOnly = false)
    {
        kernel::Brain::OpenOptions options;
        options.readOnly = readOnly;
        options.fileName = QStringLiteral("Zaro");
        options.fileExtension = QStringLiteral("zrMeta");
        options.count = 10;
        options.inFolder = QStringLiteral("Backup");
        options.factory = KBase2::nodeFactory();
        return kernel::Brain::initWithContentsOfDirectory(package, options);
    }

    // A record that owns a new child table of that name.
    static KRecord* makeGroup(KBase2& kbase, const QString& tableName = QStringLiteral("Group"))
    {
        kernel::Net* net = kbase.databaseNet();
        kernel::Table* table = net->createFreeTableWithName(tableName);
        auto* record = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{table}));
        if (record) record->setContentType(GroupType);
        return record;
    }
    static KRecord* makeRecord(KBase2& kbase, unsigned type = PlainTextType)
    {
        auto* record =
            dynamic_cast<KRecord*>(kbase.databaseNet()->createRow(QList<kernel::Node*>{}));
        if (record) record->setContentType(type);
        return record;
    }
    static bool addChild(KRecord* group, KRecord* child)
    {
        // As the record tree does: the ancestors' cached counts start anew.
        kernel::Table* table = group->childTable();
        if (!table || !table->addRow(child)) return false;
        child->invalidateParentsCachedValues();
        return true;
    }

    // A database set up on the package name (made in the test's folder, or
    // the absolute path itself) with
    // a root and a trash group; owned by the test.
    KBase2* openDatabase(const QString& name = QStringLiteral("Work.zrBase2"),
                         bool readOnly = false)
    {
        const QString package = name.startsWith(u'/') ? name : path(name);
        QDir().mkpath(package);
        auto kbase = KBase2::KBase();
        std::unique_ptr<kernel::Brain> brain = openBrain(package, readOnly);
        if (!brain) return nullptr;
        const bool writable = !brain->readOnly();
        if (!kbase->setUpWithBrain(std::move(brain), package, package + "/Files.noindex", readOnly))
            return nullptr;
        if (writable && !readOnly) {
            KRecord* root = makeGroup(*kbase, QStringLiteral("Root"));
            KRecord* trash = makeGroup(*kbase, QStringLiteral("Trash"));
            kbase->setSpecialGroups(root, trash, nullptr, nullptr);
        }
        m_kbases.push_back(std::move(kbase));
        return m_kbases.back().get();
    }

    zarotest::FakeClock clock;
    FakeServices services{clock};

private:
    std::vector<std::unique_ptr<KBase2>> m_kbases;
};

} // namespace dbtest
