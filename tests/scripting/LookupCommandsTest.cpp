// Look-up, search, maintenance, progress and dialog handlers.

#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/search/KBase2Find.h"

using namespace scripttest;
using namespace createtest;

namespace {

// Calls the application's script command handlers for finding records, term search, flushing and
// verifying, export, progress, the name dialog and windows. Arguments travel as QVariant, so the
// tests wrap records and databases in proxies and also pass values of the wrong type. They check
// the return value and often the number of log lines, because a refused argument and an empty
// result can look alike to the caller. Commands that touch the user interface end in the shared
// services object, where fakes keep what they were handed.
class LookupCommands : public ScriptingTest {
protected:
    VarnoApplication app;
    // Wraps a newly made proxy of the fixture's database in a variant, the form in which commands
    // take a database.
    QVariant database() const { return zrscript::value(ZRDatabase::databaseWithKBase(kbase)); }
};

TEST_F(LookupCommands, FindByUUIDIDLocationAndName)
{
    KRecord* folder = group(QStringLiteral("Projects"));
    KRecord* record = note(QStringLiteral("Plan"), folder);
    ZRRecordPtr byUUID = app.getRecordWithUUIDCmdInDatabase(record->UUID(), database());
    ASSERT_TRUE(byUUID);
    EXPECT_EQ(byUUID->krecord(), record);
    // The database argument may be left empty; the record is still found.
    EXPECT_TRUE(app.getRecordWithUUIDCmdInDatabase(record->UUID(), {}));
    EXPECT_TRUE(app.getRecordWithUUIDCmd(record->UUID(), true));
    EXPECT_EQ(app.getRecordWithUUIDCmdInDatabase(QStringLiteral("nothing"), database()), nullptr);
    EXPECT_EQ(app.getRecordWithIDCmd(record->krecordID(), database())->krecord(), record);
    EXPECT_EQ(app.getRecordAtLocationCmd(QStringLiteral("/Projects/Plan"), database())->krecord(),
              record);
    EXPECT_TRUE(app.existsLocationCmd(QStringLiteral("/Projects"), {}));
    EXPECT_FALSE(app.existsLocationCmd(QStringLiteral("/Nowhere"), {}));
    EXPECT_EQ(app.getGroupCmdName(QStringLiteral("Projects"), proxy(kbase->rootGroup()))->krecord(),
              folder);
    EXPECT_EQ(app.getGroupCmdName(QStringLiteral(""), proxy(kbase->rootGroup())), nullptr);
    // Capturing starts only here, so the count covers just the next call: a number in place of a
    // name is logged once and answered with null.
    zarotest::LogCapture log;
    EXPECT_EQ(app.getGroupCmdName(QVariant(1), proxy(kbase->rootGroup())), nullptr);
    EXPECT_EQ(log.count(), 1);
}

TEST_F(LookupCommands, SharedGroupsByIdentifierButNotTheReservedOnes)
{
    ASSERT_TRUE(kbase->createSharedGroupNamed(QStringLiteral("Bin"), QStringLiteral("Bin"), false,
                                              nullptr));
    EXPECT_TRUE(app.getGroupCmdIdentifier(QStringLiteral("Bin"), database()));
    // kbase does have a root and a trash group, yet this command answers null for their
    // identifiers. Bin shows that an ordinary shared group is found by the same call.
    for (const char* name : {"Orphans", "Trash", "Root", ""})
        EXPECT_EQ(app.getGroupCmdIdentifier(QString::fromLatin1(name), database()), nullptr) << name;
}

TEST_F(LookupCommands, LinksExistenceAndLookups)
{
    const varno::URLValue url = varno::URLValue::URLWithString(QStringLiteral("https://example.org/"));
    // A value that already is a URL comes back with the same address. The number 3 below is no
    // link and gives an invalid variant.
    EXPECT_EQ(app.destinationOfLink(QVariant::fromValue(url), {}, {}).value<varno::URLValue>()
                  .absoluteString(),
              url.absoluteString());
    EXPECT_FALSE(app.destinationOfLink(QVariant(3), {}, {}).isValid());

    KRecord* record = note(QStringLiteral("Commented"));
    ASSERT_TRUE(kbase->setComment(QStringLiteral("remember this"), record));
    EXPECT_TRUE(app.existsCmdInDatabase(VarnoApplication::Field::Comment,
                                        QStringLiteral("remember this"), database()));
    EXPECT_TRUE(app.existsCmdInGroup(VarnoApplication::Field::Comment,
                                     QStringLiteral("remember this"), proxy(kbase->rootGroup())));
    // Without a group the answer is false; the search is not widened to the database. lookupCmd
    // below differs: it finds the record with its last argument empty.
    EXPECT_FALSE(app.existsCmdInGroup(VarnoApplication::Field::Comment,
                                      QStringLiteral("remember this"), {}));
    const ZRRecordList found =
        app.lookupCmd(VarnoApplication::Field::Comment, QStringLiteral("remember this"), {});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->krecord(), record);

    zarotest::LogCapture log;
    // An absent value gives an empty list silently, while 5 is the wrong type and logs a line. The
    // log is not cleared in between, so the counts run 0, then 1.
    EXPECT_TRUE(app.lookupCmd(VarnoApplication::Field::Path, QVariant(), {}).isEmpty());
    EXPECT_EQ(log.count(), 0);
    EXPECT_TRUE(app.lookupCmd(VarnoApplication::Field::Path, QVariant(5), {}).isEmpty());
    EXPECT_EQ(log.count(), 1);
}

TEST_F(LookupCommands, TermSearchOrdersAndScores)
{
    // The term occurs 1, 3, 2 and 0 times in the four notes, so three are found. The titles reuse
    // the mixed case and numbers that tell name order from plain text order.
    note(QStringLiteral("Item 10"), nullptr, QStringLiteral("apple"));
    note(QStringLiteral("item 2"), nullptr, QStringLiteral("apple apple apple pear"));
    note(QStringLiteral("Beta"), nullptr, QStringLiteral("apple apple banana"));
    note(QStringLiteral("Other"), nullptr, QStringLiteral("cherry"));
    // Needed for the search sorted by name further down, whose order depends on the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    VarnoApplication::FindTermCmd a;
    a.term = QStringLiteral("apple");
    a.sorting = 6;
    std::optional<ZRRecordList> own = app.findTermCmd(a);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->size(), 3);
    // A direct search for the same term serves as the reference: with code 6 the command must keep
    // that order and pass on the signals as scores.
    const QList<KRecord*> searched = kbase->findTerm(QStringLiteral("apple")).krecords();
    for (qsizetype i = 0; i < own->size(); ++i) {
        EXPECT_EQ((*own)[i]->krecord(), searched[i]);
        // Both the score held in the proxy and the one score() answers must match the record's
        // signal.
        EXPECT_FLOAT_EQ((*own)[i]->storedScore(), searched[i]->signal());
        EXPECT_FLOAT_EQ((*own)[i]->score(), searched[i]->signal());
    }

    a.sorting = 0;
    std::optional<ZRRecordList> byName = app.findTermCmd(a);
    ASSERT_TRUE(byName);
    QStringList names;
    for (const ZRRecordPtr& record : *byName)
        names << record->name();
    EXPECT_EQ(names, (QStringList{"Beta", "item 2", "Item 10"}));

    a.sorting = 6;
    std::optional<ZRRecordList> everywhere = app.findTermInDatabasesCmd(a);
    ASSERT_TRUE(everywhere);
    ASSERT_EQ(everywhere->size(), 3);
    // Across databases only falling or equal scores are required, so records with equal scores may
    // come in either order.
    for (qsizetype i = 1; i < everywhere->size(); ++i)
        EXPECT_GE((*everywhere)[i - 1]->storedScore(), (*everywhere)[i]->storedScore());
    EXPECT_TRUE(app.findTermInSharedDatabasesCmd(a)->isEmpty());

    KBase2::removeKBase(kbase);
    // No value means that the search could not run, which differs from the empty list that the
    // shared search gave just above.
    EXPECT_FALSE(app.findTermCmd(a));
    // The registry is static state of KBase2, so the removal is undone.
    KBase2::addKBase(kbase);
}

TEST_F(LookupCommands, FlushVerifyAndOptimise)
{
    const QVariant proxyOfDatabase = database();
    note(QStringLiteral("Unsaved"));
    kbase->needsFlush();
    kbase->lockBrain();
    // While the database is locked the flush is refused and the need to flush stays on record, so
    // nothing is lost. The same call after unlocking succeeds and clears it.
    EXPECT_FALSE(app.flushDatabaseCmd(proxyOfDatabase));
    EXPECT_TRUE(kbase->shouldFlush());
    kbase->unlockBrain();
    EXPECT_TRUE(app.flushDatabaseCmd(proxyOfDatabase));
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(app.flushDatabaseCmd(QStringLiteral("db")));

    // The fixture's trash hangs below no group: the kernel counts it.
    const quint32 base = app.verifyDatabaseCmd(proxyOfDatabase);
    // An orphaned file is no problem of the count.
    QDir().mkpath(kbase->filesPath() + QStringLiteral("/txt/0"));
    QFile orphan(kbase->filesPath() + QStringLiteral("/txt/0/orphan.txt"));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.write("nobody's");
    orphan.close();
    EXPECT_EQ(app.verifyDatabaseCmd(proxyOfDatabase), base);
    // A missing file is.
    KRecord* lost = note(QStringLiteral("Lost"));
    // Deleting the file behind the database's back leaves a record without content, which adds
    // exactly one problem to the count.
    ASSERT_TRUE(QFile::remove(lost->path()));
    EXPECT_EQ(app.verifyDatabaseCmd(proxyOfDatabase), base + 1);

    zarotest::LogCapture log;
    // A proxy can be made for the unregistered ID 9999. Verification then returns 0, the same
    // number as for a database without problems; only the log line tells the two apart.
    EXPECT_EQ(app.verifyDatabaseCmd(zrscript::value(ZRDatabase::databaseWithID(9999))), 0u);
    EXPECT_EQ(log.count(), 1);
    log.clear();
    EXPECT_EQ(app.verifyDatabaseCmd(QVariant(1)), 0u);
    EXPECT_EQ(log.count(), 1);
    EXPECT_FALSE(app.optimizeDatabaseCmd(zrscript::value(ZRDatabase::databaseWithID(9999))));
}

TEST_F(LookupCommands, ExportAnswersOnlyWhatExists)
{
    KRecord* record = note(QStringLiteral("Exported"));
    const QString folder = path(QStringLiteral("out"));
    QDir().mkpath(folder);
    scripting.exportedName = QStringLiteral("Exported.txt");
    // The fake reports a name but no such file is there yet, so the answer is null. Once the file
    // is created below, the same call returns its path: the command checks the disk and does not
    // rely on the reported name.
    EXPECT_TRUE(app.exportRecordCmd(proxy(record), folder).isNull());
    QFile file(folder + QStringLiteral("/Exported.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(app.exportRecordCmd(proxy(record), folder), folder + QStringLiteral("/Exported.txt"));
    EXPECT_TRUE(app.exportRecordCmd(proxy(record), QString("")).isNull());
}

// A view that draws nothing. It keeps its visibility and the immediate flag of the updates, and
// ignores the progress state itself.
class RecordingView : public ProgressView {
public:
    bool visible = false;
    QList<bool> immediate;
    void showProgress(const ProgressState&) override { visible = true; }
    void updateProgress(const ProgressState&, bool immediately) override { immediate << immediately; }
    void hideProgress() override { visible = false; }
    bool isProgressVisible() const override { return visible; }
};

TEST_F(LookupCommands, ProgressPanelCommands)
{
    auto view = std::make_unique<RecordingView>();
    // The pointer must be taken before the move. The handler owns the view afterwards, so seen is
    // valid as long as progress lives.
    RecordingView* seen = view.get();
    ZaroProgressHandler progress(std::move(view), &clock);
    scripting.progress = &progress;

    // With no progress started, stepping and hiding both answer false.
    EXPECT_FALSE(app.stepProgressCmd(QStringLiteral("nothing runs"), false));
    EXPECT_FALSE(app.hideProgressCmd());
    EXPECT_TRUE(app.showProgressCmdTitle(QStringLiteral("Working"), 3, true, true).toBool());
    // Set by hand, so the steps below do not depend on whether the handler has already called
    // showProgress.
    seen->visible = true;
    EXPECT_TRUE(app.stepProgressCmd(QStringLiteral("first"), false));
    ASSERT_FALSE(seen->immediate.isEmpty());
    EXPECT_TRUE(seen->immediate.last()); // the first step shows at once
    EXPECT_TRUE(app.stepProgressCmd(QStringLiteral("second"), false));
    EXPECT_FALSE(seen->immediate.last());
    progress.cancel();
    // A cancel counts only while the panel is visible. With the view hidden the same question is
    // answered with false, although nothing has withdrawn the cancel.
    EXPECT_TRUE(app.shouldStopProgressCmd());
    seen->visible = false;
    EXPECT_FALSE(app.shouldStopProgressCmd());
    // Hiding still succeeds with the view already invisible, because the progress itself was
    // running; afterwards it is no longer started.
    EXPECT_TRUE(app.hideProgressCmd());
    EXPECT_FALSE(progress.isProgressStarted());
    zarotest::LogCapture log;
    EXPECT_FALSE(app.showProgressCmdTitle(QVariant(3), 1, true).isValid());
    EXPECT_EQ(log.count(), 1);
}

TEST_F(LookupCommands, NameEditorTitleDefaultsToTheProgramName)
{
    // The fake returns this as the typed name and stores title, string and description, so the
    // checks see what the command passed on.
    scripting.nameAnswer = QStringLiteral("typed");
    EXPECT_EQ(app.enterNameCmd(QStringLiteral("start"), QString(""), QStringLiteral("Why")),
              QStringLiteral("typed"));
    EXPECT_EQ(scripting.nameTitle, QStringLiteral("Zaro"));
    EXPECT_EQ(scripting.nameString, QStringLiteral("start"));
    EXPECT_EQ(scripting.nameDescription, QStringLiteral("Why"));
    // The program name is only a fallback; a title that is given reaches the dialog unchanged.
    app.enterNameCmd({}, QStringLiteral("Own title"), {});
    EXPECT_EQ(scripting.nameTitle, QStringLiteral("Own title"));
}

TEST_F(LookupCommands, ApplicationProperties)
{
    const QVariantList labels = app.labels();
    ASSERT_EQ(labels.size(), 7);
    // Label numbers start at 1, so the entry at index 0 has Number 1 and the one at index 6 has
    // Number 7.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(labels[i].toMap().value("Number").toUInt(), quint32(i + 1));
    // No inbox gives null, whereas the incoming group falls back to the root and is recognised by
    // the root's fixed ID.
    EXPECT_EQ(app.inbox(), nullptr);
    ASSERT_TRUE(app.incomingGroup());
    EXPECT_EQ(app.incomingGroup()->krecordID(), ZRRecord::kRootRecordID);
    EXPECT_EQ(app.databases().size(), 1);
    EXPECT_TRUE(app.currentdatabase());
    EXPECT_FALSE(app.orderFrontPreferencesPanelWithIdentifier(QStringLiteral("Web")));
}

// Services that answer with two fixed objects and accept only window as a content window.
class WindowScripting : public FakeScripting {
public:
    QObject window;
    QObject tab;
    // Starts at tab, which is neither window nor null, so both values expected later must come
    // from a real request.
    QObject* lastWindow = &tab; // what the last tab request was given
    QObject* openRecord(KRecord*) override { return &window; }
    QObject* openTabForRecord(KRecord*, QObject* in) override
    {
        lastWindow = in;
        return &tab;
    }
    bool isContentWindow(QObject* object) const override { return object == &window; }
};

TEST_F(LookupCommands, WindowsAndTabsForLiveRecordsOnly)
{
    WindowScripting windows;
    ScriptingServices::setShared(&windows);
    KRecord* record = note(QStringLiteral("Shown"));
    EXPECT_EQ(app.openWindowCmd(proxy(record)), &windows.window);
    EXPECT_EQ(app.openTabCmdRecord(proxy(record), QVariant::fromValue(&windows.window)), &windows.tab);
    EXPECT_EQ(windows.lastWindow, &windows.window);
    zarotest::LogCapture log;
    QObject stranger;
    // isContentWindow() turns the stranger down. That costs a log line but not the tab: the
    // request goes on with null as its window.
    EXPECT_EQ(app.openTabCmdRecord(proxy(record), QVariant::fromValue(&stranger)), &windows.tab);
    EXPECT_EQ(windows.lastWindow, nullptr); // ignored: a new window
    EXPECT_EQ(log.count(), 1);
    // The proxy has to be made while the record is still alive. It can be kept after the deletion,
    // but no longer leads to a record, so the window commands answer null.
    const QVariant gone = proxy(record);
    ASSERT_TRUE(kbase->deleteRecords({record}, nullptr, true, false));
    EXPECT_EQ(app.openWindowCmd(gone), nullptr);
    EXPECT_EQ(app.openTabCmdRecord(gone, {}), nullptr);
    // A gone proxy still knows its number, but looking that number up finds nothing.
    EXPECT_EQ(app.getRecordWithIDCmd(quint32(gone.value<ZRRecordPtr>()->ID()), {}), nullptr);
    ScriptingServices::setShared(&scripting);
}

} // namespace
