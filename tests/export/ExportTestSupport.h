/*
 * Prepares a database and replacement services for one export test at a time. ExportTest extends
 * the fixture for creating records with a tags group and makes its ExportServices the shared
 * services, so whatever an export logs or asks of the progress handler arrives in an object the
 * test can read. A test therefore sets exportServices.progress before it exports and looks at the
 * recorded values afterwards. walkFolder covers the way back: it pairs every name in an exported
 * folder with its storage entry and rebuilds groups and records from them in another database.
 */
#pragma once
// Helpers of the export tests: a database with a tags group and every kind
// of record at hand, services that keep the log panel's lines, a progress
// panel that records what it was asked, and readers of exported folders.

#include "tests/database/CreateTestSupport.h"

#include "Zaro/database/ProgressHandler.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/exchange/export/StorageImport.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Classes/text/TypedDictionary.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

namespace exporttest {

// A headless progress panel; stepping answers NO from step cancelAt on.
class RecordingProgress : public ProgressHandler {
public:
    // A test may set this beforehand to act as a progress that someone else has begun.
    bool started = false;
    // Counts calls of beginProgress only, so it stays 0 when a running progress is joined.
    int begun = 0;
    QString title;
    // Starts at -1 so that "never told" differs from a count of 0.
    int steps = -1;
    bool cancel = false, show = false, events = false;
    QStringList stepped;
    int cancelAt = -1; // the 1-based step that cancels; -1 never

    bool isProgressStarted() const override { return started; }
    void beginProgress(const QString& t, int s, bool c, bool sh, bool e) override
    {
        started = true;
        ++begun;
        title = t;
        steps = s;
        cancel = c;
        show = sh;
        events = e;
    }
    // Leaves the list of steps alone, so the count towards cancelAt runs on across a reset.
    void resetProgress(const QString& t, int s, bool c) override
    {
        title = t;
        steps = s;
        cancel = c;
    }
    // Clears nothing but the flag; the recorded values stay readable after the export.
    void endProgress() override { started = false; }
    void setInfo(const QString&) override {}
    bool stepProgress(const QString& info, bool) override
    {
        // Appended before the comparison, so the size is the 1-based number of this very step.
        // With cancelAt at 3, steps 1 and 2 answer true and step 3 answers false.
        stepped << info;
        return cancelAt < 0 || stepped.size() < cancelAt;
    }
};

class ExportServices : public createtest::CreateServices {
public:
    using createtest::CreateServices::CreateServices;
    // Holds the record's ID instead of a pointer, so a line can be compared whatever becomes of
    // the record.
    QList<QPair<quint32, QString>> recordLog;
    QList<QPair<QString, QString>> itemLog;
    // Not owned, and null until a test sets it.
    ProgressHandler* progress = nullptr;

    void addRecordToLog(KRecord* record, const QString& info) override
    {
        // A line without a record is kept under ID 0.
        recordLog << qMakePair(record ? record->ID() : 0u, info);
    }
    void addItemToLog(const QString& item, const QString& info) override
    {
        itemLog << qMakePair(item, info);
    }
    ProgressHandler* sharedProgressHandler() override { return progress; }
};

class ExportTest : public createtest::CreateTest {
protected:
    void SetUp() override
    {
        // Comes first because it provides the database and the root group used below.
        createtest::CreateTest::SetUp();
        KBaseServices::setShared(&exportServices);
        tags = makeGroup(*kbase, QStringLiteral("Tags"));
        ASSERT_TRUE(tags);
        tags->setTitle(QStringLiteral("Tags"));
        addChild(root, tags);
        // The special groups are set in one call, so root and the trash group are passed along
        // with the new tags group.
        kbase->setSpecialGroups(root, kbase->trashGroup(), tags, nullptr);
        out = path(QStringLiteral("Out"));
    }
    void TearDown() override
    {
        // exportServices is destroyed before the base fixture, so the base's own services must be
        // back in place before its teardown runs.
        KBaseServices::setShared(&create);
        createtest::CreateTest::TearDown();
    }

    // A null parent means the root group. A parent that could not be created would thus go
    // unnoticed, which is why the tests assert their groups first.
    KRecord* group(const QString& title, KRecord* parent = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = GroupType;
        o.name = title;
        o.group = parent ? parent : root;
        return kbase->createGroupNamed(o);
    }
    KRecord* text(const QString& title, const QString& body, KRecord* parent = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = title;
        o.text = body;
        o.group = parent ? parent : root;
        return kbase->createContentOfType(o);
    }
    // Takes raw bytes for kinds that are more than text; body can supply the text that goes with
    // them.
    KRecord* content(unsigned type, const QString& title, const QByteArray& data,
                     KRecord* parent = nullptr, const QString& body = QString())
    {
        KBase2::CreateOptions o;
        o.type = type;
        o.name = title;
        o.data = data;
        o.text = body;
        o.group = parent ? parent : root;
        return kbase->createContentOfType(o);
    }

    static QVariantMap storageOf(const QString& folder)
    {
        // A missing list and an empty one look the same here, so a test for a list's presence has
        // to check its keys.
        return StorageList::storageInDirectory(folder).value_or(QVariantMap());
    }
    static QStringList entriesOf(const QString& folder)
    {
        // Hidden and system entries are included, so a name with a leading dot or a broken link
        // cannot escape a test.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                   QDir::Hidden | QDir::System);
        // Sorts by character code, independent of QDir's own order, which ignores case by default.
        names.sort();
        return names;
    }

    ExportServices exportServices{clock};
    KRecord* tags = nullptr;
    QString out;
};

} // namespace exporttest

namespace exporttest {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The import walk reduced to what the storage reader needs: folders through
// _createGroup, files through the record map or else a new record of the
// entry's kind made from the file (the import's own reading stands aside).
inline void walkFolder(KBase2& into, StorageImport& reader, const QString& folder, KRecord* parent,
                       bool indexOnly = false)
{
    const std::optional<QVariantMap> storage = StorageList::storageInDirectory(folder);
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System,
                                               QDir::Name);
    // The names arrive sorted, so groups and records are made in the same order on every run.
    for (const QString& name : names) {
        if (StorageList::isReservedName(name)) continue;
        const QString path = QDir(folder).filePath(name);
        std::optional<QVariantMap> entry;
        if (storage) entry = StorageList::storageForLastPathComponent(*storage, name);
        // Points into entry, which lives until the end of this round. Null means that the folder
        // has no list or the list does not know the name.
        const QVariantMap* e = entry ? &*entry : nullptr;
        if (QFileInfo(path).isDir()) {
            bool replicated = false;
            StorageImport::GroupOptions options;
            // Affects groups only and is handed down the recursion; files are treated alike either
            // way.
            options.indexOnly = indexOnly;
            KRecord* group = reader._createGroup(path, e, parent, &replicated, options);
            // A replicated group is not entered, so its contents are not brought in again. Without
            // a group there would be no parent for them.
            if (group && !replicated) walkFolder(into, reader, path, group, indexOnly);
            continue;
        }
        // A record the reader already knows is only added to this parent too, instead of being
        // created a second time.
        if (KRecord* made = reader._lookupRecordWithStorage(e)) {
            parent->addChild(made, false);
            continue;
        }
        KBase2::CreateOptions o;
        o.type = e ? varno::unsignedIntForKey(*e, QStringLiteral("type"), PlainTextType)
                   : unsigned(PlainTextType);
        // Without an entry the title is the name up to its last dot: "a.b.txt" becomes "a.b".
        o.name = e ? StorageList::storedTitle(*e) : QFileInfo(name).completeBaseName();
        o.URL = e ? e->value(QStringLiteral("URL")).toString() : QString();
        o.comment = e ? e->value(QStringLiteral("comment")).toString() : QString();
        // Plain text is handed over as decoded UTF-8; every other kind is made from the file
        // itself.
        if (o.type == PlainTextType) o.text = QString::fromUtf8(fileBytes(path));
        else o.path = path;
        o.group = parent;
        KRecord* record = into.createContentOfType(o);
        // Comes after creation because the reader needs the finished record to go with its entry.
        reader._addRecord(record, parent, path, e, 0, false);
    }
}

} // namespace exporttest
