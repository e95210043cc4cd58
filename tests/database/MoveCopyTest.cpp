// Moving, copying, replicating and grouping: the cycle rule, duplicates and
// their titles, replicants kept as replicants across databases, moves
// across databases (copy first, written, then the source deleted), item
// moves within and between tables, grouping and ungrouping with their undo
// entries, and the classify and group commands.

#include "tests/database/CreateTestSupport.h"

#include "Zaro/database/ProgressHandler.h"
#include "keyeddata/KeyedData.h"

#include <QtCore/QRegularExpression>

using namespace createtest;

namespace {

// Browser items are tokens; the services know where each is listed.
class MoveServices : public CreateServices {
public:
    using CreateServices::CreateServices;

    // A record the database destroyed, as its metadata file goes.
    struct Deletion {
        // The database that asked for the deletion, which in a move across databases is the
        // source.
        KBase2* kbase;
        quint32 record;
        // Sampled at the moment of the deletion, because a later look could no longer tell which
        // came first. It is false when no database is watched.
        bool destinationWritten; // the watched database had nothing left to write
    };
    QHash<ManagerItem*, ItemPlace> places;
    QList<Deletion> deletions;
    // A test sets this to the destination before the move whose order of writing and deleting it
    // wants to check.
    KBase2* watched = nullptr;
    // Pairs of record number and message, in the order they were logged.
    QList<QPair<quint32, QString>> recordLog;

    // The pointer is a made-up number and must never be dereferenced; it only serves as a key into
    // places. The first item is 16, the second 32, so none is null. Entries are never removed,
    // which keeps the numbers unique.
    ManagerItem* item(KRecord* record, KRecord* parent)
    {
        auto* token = reinterpret_cast<ManagerItem*>(quintptr(places.size() + 1) * 16);
        ItemPlace place;
        place.record = record;
        place.parentRecord = parent;
        // Without a parent there is no table, and the position keeps its default value.
        place.parentTable = parent ? parent->childTable() : nullptr;
        if (place.parentTable) {
            // The row is read once, when the item is made, and does not follow later moves. Of
            // several rows with the same record, this answers with one position. A record that is
            // not in the table gets 2147483647, the index the tests use for the end.
            const qint64 pos = place.parentTable->positionOfRow(record);
            place.position = pos == kNotFound ? 2147483647u : quint32(pos);
        }
        places.insert(token, place);
        return token;
    }
    std::optional<ItemPlace> placeOfItem(ManagerItem* item) const override
    {
        // A token that item() did not hand out has no place, which is told apart from a place with
        // empty fields.
        if (!places.contains(item)) return std::nullopt;
        return places.value(item);
    }
    QList<KRecord*> recordsOfItems(const QList<ManagerItem*>& items) const override
    {
        QList<KRecord*> records;
        // Unknown items are skipped, so the list can be shorter than the one given; the order of
        // the rest stays.
        for (ManagerItem* item : items)
            if (places.contains(item)) records << places.value(item).record;
        return records;
    }
    void deleteMetaDataFileOfRecord(KBase2& kbase, KRecord* record) override
    {
        // Nothing is removed here, the call is only noted. The watched database having no changes
        // left at this instant is the proof that the copy was written before the source went.
        deletions.push_back({&kbase, record ? record->krecordID() : 0u,
                             watched && !watched->brain()->hasChanges()});
    }
    void addRecordToLog(KRecord* record, const QString& info) override
    {
        // A null record is logged under number 0.
        recordLog << qMakePair(record ? record->krecordID() : 0u, info);
    }
    ProgressHandler* sharedProgressHandler() override { return &progress; }

    // The shared panel; with stop set every step answers a stop.
    class Panel : public ProgressHandler {
    public:
        // Stands at true between begin and end, so a command that forgets to end its progress is
        // seen by the tests.
        bool started = false;
        bool stop = false;
        // Kept after the progress has ended, so that a test can check which title a command
        // showed.
        QStringList titles;
        bool isProgressStarted() const override { return started; }
        void beginProgress(const QString& title, int, bool, bool, bool) override
        {
            started = true;
            titles << title;
        }
        void resetProgress(const QString&, int, bool) override {}
        void endProgress() override { started = false; }
        void setInfo(const QString&) override {}
        using ProgressHandler::setInfo;
        // False asks the caller to stop, so with stop set the very first step already ends the
        // command.
        bool stepProgress(const QString&, bool) override { return !stop; }
    } progress;
};

// Puts MoveServices in place of the services of the base fixture for the length of a test, so that
// browser items, deletions and progress go through moves. The helpers hand back what the database
// made, which may be null; the tests assert on it before use.
class MovingRecords : public CreateTest {
protected:
    void SetUp() override
    {
        CreateTest::SetUp();
        // Comes after the base set-up, so that moves is what stays shared while the test runs.
        KBaseServices::setShared(&moves);
    }
    void TearDown() override
    {
        // Undone in reverse order: the base tear-down finds its own services shared again, and
        // nothing points to moves when the fixture is destroyed.
        KBaseServices::setShared(&create);
        CreateTest::TearDown();
    }

    // A null parent means the root group of the database used. The parent does not choose that
    // database, so a parent in another database needs that database passed as the last argument
    // too.
    KRecord* group(const QString& name, KRecord* parent, KBase2* in = nullptr)
    {
        KBase2* target = in ? in : kbase;
        KBase2::CreateOptions o;
        o.type = GroupType;
        o.name = name;
        o.group = parent ? parent : target->rootGroup();
        return target->createContentOfType(o);
    }
    KRecord* text(const QString& name, KRecord* parent, KBase2* in = nullptr)
    {
        KBase2* target = in ? in : kbase;
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = name;
        // The text follows from the name, so "Memo" holds "Memo words" and files of different
        // records differ in content.
        o.text = name + QStringLiteral(" words");
        o.group = parent ? parent : target->rootGroup();
        return target->createContentOfType(o);
    }
    // Titles in row order. A replicant is listed in every group it is in, and twice when one group
    // holds it twice.
    static QStringList titles(KRecord* group)
    {
        QStringList list;
        for (kernel::Node* node : group->tableChildren())
            if (auto* record = dynamic_cast<KRecord*>(node)) list << record->title();
        return list;
    }
    static QStringList titlesOf(const QList<KRecord*>& records)
    {
        QStringList list;
        // A null entry becomes visible text, so a comparison fails with a readable message and
        // does not crash.
        for (KRecord* record : records)
            list << (record ? record->title() : QStringLiteral("<null>"));
        return list;
    }
    QString newestUndoTitle(KBase2* in = nullptr) const
    {
        const QList<QByteArray>* list = (in ? in : kbase)->undoBuffer();
        if (!list || list->isEmpty()) return QString();
        // New entries go to the front of the buffer, so the first one belongs to the latest
        // command.
        return keyeddata::stringForKey(list->first(), KBase2::kSnapshotTitleKey);
    }
    // -1 stands for no buffer at all, as opposed to 0 for an empty one.
    qsizetype undoCount() const { return kbase->undoBuffer() ? kbase->undoBuffer()->size() : -1; }
    // Copies the matching reloads in the order they arrived, so a test can count the commits of
    // one kind regardless of others in between.
    std::vector<dbtest::Reload> reloadsWith(quint32 operation) const
    {
        std::vector<dbtest::Reload> found;
        for (const dbtest::Reload& reload : moves.reloads)
            if (reload.operation == operation) found.push_back(reload);
        return found;
    }

    // Built on the clock of the base fixture, so advancing that clock also drives what these
    // services have scheduled.
    MoveServices moves{clock};
};

// ---------------------------------------------------------------- the cycle rule

TEST_F(MovingRecords, NothingGoesIntoItselfOrBelowItself)
{
    // Projects holds Sub and Sub holds Deep, which gives targets at depth one and two below the
    // record that is to be moved.
    KRecord* projects = group(QStringLiteral("Projects"), nullptr);
    KRecord* sub = group(QStringLiteral("Sub"), projects);
    KRecord* deep = group(QStringLiteral("Deep"), sub);
    KRecord* other = group(QStringLiteral("Other"), nullptr);
    ASSERT_TRUE(projects && sub && deep && other);
    // A replicant of Projects' subgroup elsewhere must not open a way in.
    ASSERT_TRUE(other->insertReplicant(sub, 2147483647u));

    struct Case {
        const char* name;
        KRecord* into;
        bool replicate;
    };
    // For a duplicate the target is the group itself, its child and its grandchild; for a
    // replicant the child and the grandchild. A check of the direct parent alone would miss the
    // grandchild.
    const Case cases[] = {
        {"DuplicateIntoItself", projects, false}, {"DuplicateIntoChild", sub, false},
        {"DuplicateIntoGrandchild", deep, false}, {"ReplicateIntoChild", sub, true},
        {"ReplicateIntoGrandchild", deep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, so a partly made copy is noticed in the case that left it
        // behind.
        const quint32 records = kbase->databaseNet()->numberOfNodes();
        // The single copy, the list copy and the move each have to keep the rule, so all three are
        // tried with the same target.
        EXPECT_FALSE(kbase->copyRecord(projects, QString(), c.replicate, c.into, 2147483647u));
        EXPECT_TRUE(kbase->copyRecords({projects}, c.replicate, c.into, 2147483647u).isEmpty());
        EXPECT_FALSE(kbase->moveRecords({projects}, c.into, 2147483647u));
        EXPECT_EQ(kbase->databaseNet()->numberOfNodes(), records);
        EXPECT_FALSE(kbase->locked());
    }
    // After all the refusals the group still has its one parent, and no listing of it was left
    // inside Sub.
    EXPECT_EQ(projects->parentContainers(), QList<KRecord*>{kbase->rootGroup()});
    EXPECT_EQ(titles(sub), QStringList{QStringLiteral("Deep")});
}

// ---------------------------------------------------------------- duplicates and replicants

TEST_F(MovingRecords, ADuplicateInItsOwnGroupIsTitledAsACopyWithAllItsChildren)
{
    KRecord* projects = group(QStringLiteral("Projects"), nullptr);
    KRecord* notes = text(QStringLiteral("Notes"), projects);
    KRecord* sub = group(QStringLiteral("Sub"), projects);
    KRecord* deep = text(QStringLiteral("Deep"), sub);
    ASSERT_TRUE(projects && notes && sub && deep);

    // With a null group the copy goes beside its source, here into the root group.
    KRecord* copy = kbase->duplicateRecord(projects, QString(), nullptr, 2147483647u);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, projects);
    // Only the top record is titled as a copy. The children land in a new group, where they keep
    // their plain titles.
    EXPECT_EQ(copy->title(), QStringLiteral("Projects copy"));
    EXPECT_NE(copy->UUID(), projects->UUID());
    EXPECT_EQ(copy->parentContainers(), QList<KRecord*>{kbase->rootGroup()});
    EXPECT_EQ(titles(copy), (QStringList{QStringLiteral("Notes"), QStringLiteral("Sub")}));
    // Every child is a record of its own, its file a file of its own.
    const QList<kernel::Node*> children = copy->tableChildren();
    ASSERT_EQ(children.size(), 2);
    auto* notesCopy = dynamic_cast<KRecord*>(children[0]);
    auto* subCopy = dynamic_cast<KRecord*>(children[1]);
    ASSERT_TRUE(notesCopy && subCopy);
    EXPECT_NE(notesCopy, notes);
    EXPECT_NE(subCopy, sub);
    // Equal bytes under another path: editing the copy cannot change the source's file.
    EXPECT_NE(notesCopy->path(), notes->path());
    EXPECT_EQ(contents(notesCopy->path()), contents(notes->path()));
    // The title check has to come before the next one. With an empty group value(0) is null, and
    // null differs from deep as well.
    EXPECT_EQ(titles(subCopy), QStringList{QStringLiteral("Deep")});
    EXPECT_NE(dynamic_cast<KRecord*>(subCopy->tableChildren().value(0)), deep);
    // The sources are as they were.
    EXPECT_EQ(projects->title(), QStringLiteral("Projects"));
    EXPECT_EQ(titles(projects), (QStringList{QStringLiteral("Notes"), QStringLiteral("Sub")}));
    EXPECT_FALSE(kbase->locked());
    // The copy is in memory and its writing is still due; duplicating does not flush by itself.
    EXPECT_TRUE(kbase->isFlushPending());
}

TEST_F(MovingRecords, DuplicateTitlesDependOnWhereTheCopyGoes)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    ASSERT_TRUE(a && b);
    struct Case {
        const char* name;
        KRecord* into;
        QString formatter;
        QString title;
    };
    // The title changes only when the copy stays in the group of its source. The formatter's %@ is
    // replaced by the title, so "Kopie von %@" gives "Kopie von Memo"; without a formatter " copy"
    // is added behind it.
    const Case cases[] = {
        {"SameGroupDefault", a, QString(), QStringLiteral("Memo copy")},
        {"SameGroupFormatter", a, QStringLiteral("Kopie von %@"), QStringLiteral("Kopie von Memo")},
        {"OtherGroup", b, QString(), QStringLiteral("Memo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case. Group A therefore also holds the records of earlier cases,
        // and the expected titles show that these do not change the result.
        KRecord* memo = text(QStringLiteral("Memo"), a);
        ASSERT_TRUE(memo);
        KRecord* copy = kbase->duplicateRecord(memo, c.formatter, c.into, 2147483647u);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->title(), c.title);
        EXPECT_EQ(copy->parentContainers(), QList<KRecord*>{c.into});
        EXPECT_EQ(memo->title(), QStringLiteral("Memo"));
    }
}

TEST_F(MovingRecords, ReplicatingAddsAnInstanceAndRefusesSpecialGroupsAndStrangers)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    KRecord* memo = text(QStringLiteral("Memo"), a);
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(a && b && memo && other);
    KRecord* stranger = text(QStringLiteral("Stranger"), nullptr, other);
    ASSERT_TRUE(stranger);

    // A replicant is the same record listed once more, so the call answers with the record it was
    // given and not with a new one.
    EXPECT_EQ(kbase->replicateRecord(memo, QString(), b, 2147483647u), memo);
    // The parents come in the order in which the record was added to them.
    EXPECT_EQ(memo->parentContainers(), (QList<KRecord*>{a, b}));
    EXPECT_EQ(memo->title(), QStringLiteral("Memo"));

    // The root and the trash are groups of this very database and are still refused; the stranger
    // is an ordinary record that belongs elsewhere.
    const struct {
        const char* name;
        KRecord* record;
    } refused[] = {
        {"Root", kbase->rootGroup()},
        {"Trash", kbase->trashGroup()},
        {"OfAnotherDatabase", stranger},
        {"Null", nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // The call with options and the short call are both tried, so that neither can be a way
        // around the refusal.
        KBase2::ReplicateOptions o;
        o.replicate = true;
        o.content = c.record;
        o.toGroup = b;
        EXPECT_FALSE(kbase->replicate(o));
        EXPECT_FALSE(kbase->replicateRecord(c.record, QString(), b, 2147483647u));
    }
    EXPECT_EQ(titles(b), QStringList{QStringLiteral("Memo")});
    // A group of another database is no target either.
    EXPECT_FALSE(kbase->replicateRecord(memo, QString(), other->rootGroup(), 2147483647u));
    // The refused target has not become a third parent.
    EXPECT_EQ(memo->parentContainers(), (QList<KRecord*>{a, b}));
}

TEST_F(MovingRecords, SeveralRecordsGoInOrderFromTheIndex)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    ASSERT_TRUE(a && b);
    for (const char* name : {"1", "2", "3"})
        ASSERT_TRUE(text(QString::fromLatin1(name), b));
    KRecord* x = text(QStringLiteral("X"), a);
    KRecord* y = text(QStringLiteral("Y"), a);
    ASSERT_TRUE(x && y);
    // The index counts for the first record and the others follow it: X goes to row 1 and Y to row
    // 2, which pushes "2" from row 1 to row 3.
    const QList<KRecord*> copies = kbase->duplicateRecords({x, y}, b, 1);
    EXPECT_EQ(titlesOf(copies), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(titles(b), (QStringList{QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("Y"),
                                      QStringLiteral("2"), QStringLiteral("3")}));
    // This moves the originals, whose copies are already in the group. They go to rows 0 and 1, so
    // the whole list becomes X, Y, 1, X, Y, 2, 3.
    EXPECT_TRUE(kbase->moveRecords({x, y}, b, 0));
    EXPECT_EQ(titles(b).mid(0, 2), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    // A move takes the records out of their old group, while the duplicates before had left them
    // there.
    EXPECT_TRUE(titles(a).isEmpty());
}

TEST_F(MovingRecords, CopyingItemsPutsTitledCopiesBesideTheirSources)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    KRecord* memo = text(QStringLiteral("Memo"), a);
    ASSERT_TRUE(a && b && memo);
    ASSERT_TRUE(b->insertReplicant(memo, 2147483647u));
    // The item of the second instance: the copy goes there, titled as a copy.
    const QList<KRecord*> copies = kbase->duplicateItems({moves.item(memo, b)});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->title(), QStringLiteral("Memo copy"));
    EXPECT_EQ(copies[0]->parentContainers(), QList<KRecord*>{b});
    // Replicating beside the source lists the record a second time in the same group, so A shows
    // "Memo" twice while only one record exists.
    const QList<KRecord*> replicants = kbase->replicateItems({moves.item(memo, a)});
    EXPECT_EQ(replicants, QList<KRecord*>{memo});
    EXPECT_EQ(memo->title(), QStringLiteral("Memo"));
    EXPECT_EQ(titles(a), (QStringList{QStringLiteral("Memo"), QStringLiteral("Memo")}));
}

// ---------------------------------------------------------------- across databases

TEST_F(MovingRecords, ACopiedTreeKeepsItsReplicantsAsReplicants)
{
    KRecord* tree = group(QStringLiteral("Tree"), nullptr);
    KRecord* left = group(QStringLiteral("Left"), tree);
    KRecord* right = group(QStringLiteral("Right"), tree);
    KRecord* shared = text(QStringLiteral("Shared"), left);
    ASSERT_TRUE(tree && left && right && shared);
    // Shared is now one record with two parents inside the tree that is about to be copied.
    ASSERT_TRUE(right->insertReplicant(shared, 2147483647u));
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);

    const QList<KRecord*> copies = other->duplicateRecords({tree}, nullptr, 2147483647u);
    ASSERT_EQ(copies.size(), 1);
    KRecord* copy = copies[0];
    EXPECT_EQ(KBase2::kbaseOfNode(copy), other);
    // The title gets no addition, since the copy does not stand beside its source.
    EXPECT_EQ(copy->title(), QStringLiteral("Tree"));
    EXPECT_NE(copy->UUID(), tree->UUID());
    const QList<kernel::Node*> sides = copy->tableChildren();
    ASSERT_EQ(sides.size(), 2);
    auto* leftCopy = dynamic_cast<KRecord*>(sides[0]);
    auto* rightCopy = dynamic_cast<KRecord*>(sides[1]);
    ASSERT_TRUE(leftCopy && rightCopy);
    auto* sharedLeft = dynamic_cast<KRecord*>(leftCopy->tableChildren().value(0));
    auto* sharedRight = dynamic_cast<KRecord*>(rightCopy->tableChildren().value(0));
    // Without this check two missing children would both be null and pass as equal.
    ASSERT_TRUE(sharedLeft);
    // The same pointer on both sides: the second time the copy meets Shared it lists the copy
    // already made. Two separate records here would mean that the replicant was lost on the way.
    EXPECT_EQ(sharedLeft, sharedRight);
    EXPECT_EQ(sharedLeft->parentContainers(), (QList<KRecord*>{leftCopy, rightCopy}));
    EXPECT_EQ(sharedLeft->title(), QStringLiteral("Shared"));
    // A copy: its file lies in the other database, the source keeps its own.
    EXPECT_TRUE(sharedLeft->path().startsWith(other->filesPath() + QLatin1Char('/')));
    EXPECT_EQ(contents(sharedLeft->path()), contents(shared->path()));
    EXPECT_TRUE(QFileInfo::exists(shared->path()));
    // Copying only reads the tree, so the source record keeps both of its parents.
    EXPECT_EQ(shared->parentContainers(), (QList<KRecord*>{left, right}));
}

TEST_F(MovingRecords, ACrossDatabaseCopyCarriesTheFieldsAndText)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.name = QStringLiteral("Letter");
    o.text = QStringLiteral("Dear friend, the garden is green");
    o.URL = QStringLiteral("https://example.com/letter");
    o.comment = QStringLiteral("keep");
    // Dates well in the past, so a copy stamped with the time of copying would be noticed.
    o.creation = QDateTime(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC);
    o.modification = QDateTime(QDate(2021, 6, 2), QTime(11, 0), Qt::UTC);
    o.group = root;
    KRecord* letter = kbase->createContentOfType(o);
    ASSERT_TRUE(letter);
    letter->setLabel(3);
    ASSERT_TRUE(kbase->setThumbnailForImage(
        varno::imageWithCGImageRef(picturePixels(40, 30, false)), true, letter));
    // The node comes from the source database. It matters for the last checks, because a node must
    // not be shared between two databases.
    letter->setField(kbase->imageCharacteristicNodeForImage(
                         varno::imageWithCGImageRef(picturePixels(40, 30, false))),
                     7);
    // Both image fields have to exist on the source first, otherwise the checks on the copy would
    // compare nothing.
    ASSERT_TRUE(letter->imageThumbnailField() && letter->imageCharacteristicField());

    KRecord* copy = other->copyRecord(letter, false, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), QStringLiteral("Letter"));
    EXPECT_EQ(copy->stringURL(), QStringLiteral("https://example.com/letter"));
    EXPECT_EQ(copy->comment(), QStringLiteral("keep"));
    EXPECT_EQ(copy->creationDate(), o.creation);
    EXPECT_EQ(copy->modificationDate(), o.modification);
    EXPECT_EQ(copy->label(), 3u);
    EXPECT_NE(copy->UUID(), letter->UUID());
    ASSERT_TRUE(copy->textField());
    // The words are compared as joined strings, because each database has nodes of its own and
    // pointers could not be equal.
    EXPECT_EQ(copy->textField()->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")),
              letter->textField()->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")));
    EXPECT_EQ(contents(copy->path()), contents(letter->path()));
    ASSERT_TRUE(copy->imageThumbnailField());
    EXPECT_EQ(copy->imageThumbnailField()->data(), letter->imageThumbnailField()->data());
    EXPECT_TRUE(copy->thumbnailIsIcon());
    ASSERT_TRUE(copy->imageCharacteristicField());
    // The copy has to refer to a node of its own database; carrying the source's node over would
    // link one database into the other.
    EXPECT_EQ(KBase2::kbaseOfNode(copy->imageCharacteristicField()), other);
    // Without a group: the root; a group of the source's database: refused.
    EXPECT_EQ(copy->parentContainers(), QList<KRecord*>{other->rootGroup()});
    EXPECT_FALSE(other->copyRecord(letter, false, kbase->rootGroup()));
}

TEST_F(MovingRecords, AMoveAcrossDatabasesCopiesWritesThenDeletesEvenALockedRecord)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KRecord* inbox = group(QStringLiteral("Arrivals"), nullptr, other);
    KRecord* memo = text(QStringLiteral("Memo"), nullptr);
    // A second record that is not part of the move, to show that the source loses the moved one
    // and no other.
    KRecord* stays = text(QStringLiteral("Stays"), nullptr);
    ASSERT_TRUE(inbox && memo && stays);
    // A lock does not hold back the deletion that ends a move to another database.
    memo->setLocked(true);
    // Everything needed later is read now, because the move deletes memo and the pointer must not
    // be used after it.
    const QString uuid = memo->UUID();
    const QString oldFile = memo->path();
    const QByteArray bytes = contents(oldFile);
    const quint32 memoID = memo->krecordID();
    // From here on each deletion notes whether this database had been written by then.
    moves.watched = other;
    moves.reloads.clear();

    // The static call takes records from several databases and sorts out itself which have to be
    // copied. The delay of 0.5 differs from the 0.1 used elsewhere, so its way into the reload can
    // be checked below.
    const std::optional<QList<KRecord*>> result =
        KBase2::moveRecords({memo}, inbox, 2147483647u, KOperationMove, 0.5);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1);
    KRecord* copy = result->first();
    EXPECT_EQ(KBase2::kbaseOfNode(copy), other);
    // A move keeps the identity: the copy takes over the UUID, where a duplicate gets a new one.
    EXPECT_EQ(copy->UUID(), uuid);
    EXPECT_EQ(copy->parentContainers(), QList<KRecord*>{inbox});
    // The file moved into the other database's files folder.
    EXPECT_TRUE(copy->path().startsWith(other->filesPath() + QLatin1Char('/')));
    EXPECT_EQ(contents(copy->path()), bytes);
    // The source's file goes with the written deletion, not into the Trash.
    EXPECT_TRUE(QFileInfo::exists(oldFile));
    // The clock of the test is moved just past the flush delay, which lets the pending write of
    // the source run without waiting.
    clock.advance(KBase2::kFlushDelay + 0.1);
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    EXPECT_FALSE(QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files")
                     .exists(QFileInfo(oldFile).fileName()));
    // Deleted in its own database though locked, after the copy was written.
    ASSERT_EQ(moves.deletions.size(), 1);
    EXPECT_EQ(moves.deletions[0].kbase, kbase);
    EXPECT_EQ(moves.deletions[0].record, memoID);
    // The copy was already on disk when the source was deleted. With the opposite order a failure
    // in between could lose the record from both databases.
    EXPECT_TRUE(moves.deletions[0].destinationWritten);
    EXPECT_FALSE(kbase->recordWithUUID(uuid));
    EXPECT_EQ(titles(root), QStringList{QStringLiteral("Stays")});
    EXPECT_FALSE(kbase->locked());
    EXPECT_FALSE(other->locked());
    // The reloads: deletions with 10 in the source, copies with 7 in the
    // destination, after the caller's delay.
    const auto deleted = reloadsWith(KOperationDelete);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].records, QList<quint32>{memoID});
    EXPECT_DOUBLE_EQ(deleted[0].delay, 0.5);
    const auto duplicated = reloadsWith(KOperationDuplicate);
    ASSERT_EQ(duplicated.size(), 1u);
    EXPECT_EQ(duplicated[0].records, QList<quint32>{copy->krecordID()});
    EXPECT_TRUE(reloadsWith(KOperationMove).empty());
}

TEST_F(MovingRecords, ADestinationThatCannotBeWrittenLeavesTheSourcesInPlace)
{
    // The kernel writes through the fault layer when a plan is active as it
    // opens the destination.
    platform::ScopedFaultPlan plan;
    // Opened only after the plan stands, since a database opened earlier would not write through
    // the fault layer.
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KRecord* memo = text(QStringLiteral("Memo"), nullptr);
    ASSERT_TRUE(memo);
    // Both databases start with nothing left to write, so the only thing the failing flush can
    // concern is the move.
    ASSERT_TRUE(kbase->forceFlush());
    ASSERT_TRUE(other->forceFlush());
    const QString uuid = memo->UUID();
    moves.reloads.clear();

    // Every sync fails from now on: the destination's flush answers NO.
    plan->reset();
    // A single failing sync might be overcome by another attempt. Arming 64 calls in a row makes
    // the whole flush fail, however it is split up.
    for (int n = 1; n <= 64; ++n)
        plan->failCall(platform::FileOperation::Sync, n, platform::FileFault::IOError);
    const std::optional<QList<KRecord*>> result =
        KBase2::moveRecords({memo}, other->rootGroup(), 2147483647u, KOperationMove, 0.1);
    // Shows that a sync was really tried and failed; without it the test could pass although the
    // destination was never flushed.
    EXPECT_TRUE(plan->hasFired());
    // The failed write is no refusal. The call still answers with the copy it made in the
    // destination.
    ASSERT_TRUE(result);
    // The source is not deleted; the record stands in both databases.
    EXPECT_TRUE(moves.deletions.isEmpty());
    EXPECT_EQ(kbase->recordWithUUID(uuid), memo);
    EXPECT_EQ(memo->parentContainers(), QList<KRecord*>{root});
    // The copy carries the same UUID as the source, so until one of them goes the record exists in
    // both databases under one identity.
    ASSERT_EQ(result->size(), 1);
    EXPECT_EQ(result->first()->UUID(), uuid);
    EXPECT_TRUE(reloadsWith(KOperationDelete).empty());
    EXPECT_FALSE(kbase->locked());
    EXPECT_FALSE(other->locked());
}

TEST_F(MovingRecords, AnIndexedRecordMovedAcrossKeepsTheUsersFile)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    const QString folder = outsideFolder();
    // The folder depends on the machine the test runs on, so its absence skips the test and does
    // not fail it.
    if (folder.isEmpty()) GTEST_SKIP() << "no folder outside the temporary places";
    const QString file = zarotest::writeFile(folder + QStringLiteral("/Mine.txt"), "my words");
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.path = file;
    // An indexed record points to the file at its path and takes no copy into the database. This
    // is what the move has to respect.
    o.indexed = true;
    o.group = root;
    KRecord* mine = kbase->createContentOfType(o);
    ASSERT_TRUE(mine);
    const std::optional<QList<KRecord*>> result =
        KBase2::moveRecords({mine}, other->rootGroup(), 2147483647u, KOperationMove, 0.1);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1);
    KRecord* copy = result->first();
    EXPECT_TRUE(copy->indexed());
    // Source and copy name the same path, so deleting the file along with the source record would
    // take it away from the copy too.
    EXPECT_EQ(copy->path(), file);
    // The source is gone, the user's file is where it was.
    EXPECT_EQ(moves.deletions.size(), 1);
    EXPECT_EQ(contents(file), QByteArray("my words"));
}

TEST_F(MovingRecords, AMixedMoveMovesWithinAndCopiesAcross)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KRecord* target = group(QStringLiteral("Target"), nullptr, other);
    // Already in the destination database, so this one can be moved without a copy.
    KRecord* local = text(QStringLiteral("Local"), nullptr, other);
    KRecord* far = text(QStringLiteral("Far"), nullptr);
    ASSERT_TRUE(target && local && far);
    moves.reloads.clear();
    // Given as Far, Local. The answer lists the moved record first and then the copy, whereas the
    // group ends up in the order of the request.
    const std::optional<QList<KRecord*>> result =
        KBase2::moveRecords({far, local}, target, 2147483647u, KOperationMove, 0.1);
    ASSERT_TRUE(result);
    // The moved records first, then the copies.
    ASSERT_EQ(result->size(), 2);
    // The same pointer as before, which shows that the record was moved and not copied and
    // deleted.
    EXPECT_EQ(result->at(0), local);
    EXPECT_EQ(result->at(1)->title(), QStringLiteral("Far"));
    EXPECT_EQ(titles(target), (QStringList{QStringLiteral("Far"), QStringLiteral("Local")}));
    const auto movedReloads = reloadsWith(KOperationMove);
    ASSERT_EQ(movedReloads.size(), 1u);
    // The reload of the move names only the record that stayed within its database.
    EXPECT_EQ(movedReloads[0].records, QList<quint32>{local->krecordID()});

    // Refusals change nothing.
    EXPECT_FALSE(KBase2::moveRecords({}, target, 2147483647u, KOperationMove, 0.1));
    EXPECT_FALSE(KBase2::moveRecords({local}, nullptr, 2147483647u, KOperationMove, 0.1));
    // A smart group has no rows of its own to take a record, so it is no target although it
    // belongs to the right database.
    KRecord* smart = other->createSmartGroupNamed(QStringLiteral("Smart"), other->rootGroup());
    ASSERT_TRUE(smart);
    EXPECT_FALSE(KBase2::moveRecords({local}, smart, 2147483647u, KOperationMove, 0.1));
    EXPECT_EQ(local->parentContainers(), QList<KRecord*>{target});
}

TEST_F(MovingRecords, OneRecordMovesAcrossOnlyWithoutASourceTable)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    KRecord* memo = text(QStringLiteral("Memo"), a);
    ASSERT_TRUE(a && b && memo);
    // Memo is in A and in B, so it matters whether one listing is moved or the whole record.
    ASSERT_TRUE(b->insertReplicant(memo, 2147483647u));
    KRecord* c = group(QStringLiteral("C"), nullptr);
    ASSERT_TRUE(c);

    // Within the database, from one table: the other instance stays.
    EXPECT_EQ(KBase2::moveRecord(memo, b->childTable(), c, KOperationMove), memo);
    EXPECT_EQ(memo->parentContainers(), (QList<KRecord*>{a, c}));
    // Across databases a source table is refused.
    EXPECT_FALSE(KBase2::moveRecord(memo, a->childTable(), other->rootGroup(), KOperationMove));
    // The refusal comes before anything is taken out, so both listings are still there.
    EXPECT_EQ(memo->parentContainers(), (QList<KRecord*>{a, c}));

    // Set only now, because the deletion to be checked is the one made by the call that follows.
    moves.watched = other;
    moves.reloads.clear();
    const QString uuid = memo->UUID();
    // With no table the whole record is meant, so it leaves A and C together and arrives as one
    // copy.
    KRecord* copy = KBase2::moveRecord(memo, nullptr, other->rootGroup(), KOperationMove);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->UUID(), uuid);
    EXPECT_EQ(KBase2::kbaseOfNode(copy), other);
    ASSERT_EQ(moves.deletions.size(), 1);
    EXPECT_TRUE(moves.deletions[0].destinationWritten);
    EXPECT_FALSE(kbase->recordWithUUID(uuid));
    // The deletion is committed at once with 10, the copy with 7.
    const auto deleted = reloadsWith(KOperationDelete);
    ASSERT_EQ(deleted.size(), 1u);
    // A negative delay stands for a reload without waiting, unlike the move of several records,
    // which uses the delay of its caller.
    EXPECT_LT(deleted[0].delay, 0.0);
    EXPECT_EQ(reloadsWith(KOperationDuplicate).size(), 1u);
    // The source has no write left to do when the call returns; no advance of the clock is needed
    // here.
    EXPECT_FALSE(kbase->isFlushPending());
}

TEST_F(MovingRecords, AMoveIntoTheGroupARecordIsInLeavesItThereOnce)
{
    struct Case {
        const char* name;
        bool items; // as browser items from the other group, else as records
        quint32 index;
        QStringList order; // the group's rows afterwards
    };
    // For a record already in the target, the end and the top leave the rows as they are. Index 2
    // does move it: T is taken from row 0 and goes in behind Last.
    const Case cases[] = {
        {"RecordsToTheEnd", false, 2147483647u, {"T", "Last"}},
        {"RecordsToTheTop", false, 0, {"T", "Last"}},
        {"RecordsBelowTheOther", false, 2, {"Last", "T"}},
        {"ItemsToTheEnd", true, 2147483647u, {"T", "Last"}},
        {"ItemsToTheTop", true, 0, {"T", "Last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* target = group(QStringLiteral("Target"), nullptr);
        KRecord* elsewhere = group(QStringLiteral("Elsewhere"), nullptr);
        ASSERT_TRUE(target && elsewhere);
        KRecord* t = text(QStringLiteral("T"), target);
        ASSERT_TRUE(text(QStringLiteral("Last"), target));
        // The second listing gives the first move something to do, since it has to disappear while
        // the one in the target stays.
        ASSERT_TRUE(elsewhere->insertReplicant(t, 2147483647u));
        if (c.items)
            EXPECT_TRUE(kbase->moveItems({moves.item(t, elsewhere)}, target, c.index));
        else
            EXPECT_TRUE(kbase->moveRecords({t}, target, c.index));
        EXPECT_EQ(titles(target), c.order);
        // One parent and one row: the record is not listed twice in the target, and the listing
        // elsewhere is gone.
        EXPECT_EQ(t->parentContainers(), QList<KRecord*>{target});
        EXPECT_FALSE(kbase->locked());
        // Again, from where it stands alone: nothing to do.
        EXPECT_FALSE(kbase->moveRecords({t}, target, 2147483647u));
        EXPECT_EQ(titles(target), c.order);
    }
    // A tag stays with a record moved where it already is.
    ASSERT_TRUE(kbase->createTags());
    // Tags are groups below the tags group, which has to exist first. Tagging a record means
    // listing it there as a replicant.
    KRecord* tag = group(QStringLiteral("Topic"), kbase->tagsGroup());
    KRecord* folder = group(QStringLiteral("Folder"), nullptr);
    KRecord* tagged = text(QStringLiteral("Tagged"), folder);
    ASSERT_TRUE(tag && folder && tagged);
    ASSERT_TRUE(tag->insertReplicant(tagged, 2147483647u));
    // The listing under the tag is not taken for another place to move from. Otherwise a move into
    // its own folder would silently remove the tag.
    EXPECT_FALSE(kbase->moveRecords({tagged}, folder, 2147483647u));
    EXPECT_EQ(tagged->parentContainers(), (QList<KRecord*>{folder, tag}));
}

TEST_F(MovingRecords, AGroupMovedAcrossLeavesEveryChildThatStaysWithItsOwnFileAndUUID)
{
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    KRecord* projects = group(QStringLiteral("Projects"), nullptr);
    KRecord* archive = group(QStringLiteral("Archive"), nullptr);
    KRecord* topic = group(QStringLiteral("Topic"), nullptr);
    // Inner makes the tree two levels deep, so the rules are also checked for a child of a child.
    KRecord* inner = group(QStringLiteral("Inner"), projects);
    ASSERT_TRUE(projects && archive && topic && inner);
    KRecord* only = text(QStringLiteral("Only"), projects);
    KRecord* replicated = text(QStringLiteral("Replicated"), projects);
    KRecord* tagged = text(QStringLiteral("Tagged"), projects);
    KRecord* twice = text(QStringLiteral("Twice"), projects);
    KRecord* deep = text(QStringLiteral("Deep"), inner);
    ASSERT_TRUE(only && replicated && tagged && twice && deep);
    // Archive and Topic do not move, so these two records are still needed in the source after
    // Projects has gone.
    ASSERT_TRUE(archive->insertReplicant(replicated, 2147483647u));
    ASSERT_TRUE(topic->insertReplicant(tagged, 2147483647u));
    // In two groups that both go: it goes too.
    ASSERT_TRUE(inner->insertReplicant(twice, 2147483647u));
    // The state of a record that stays, read before the move for comparison with the state after
    // it.
    struct Kept {
        KRecord* record;
        QString uuid, file;
        QByteArray bytes;
    };
    QList<Kept> kept;
    for (KRecord* record : {replicated, tagged})
        kept.push_back({record, record->UUID(), record->path(), contents(record->path())});
    // Held by UUID, because the records themselves are deleted in the source and their pointers
    // cannot be used afterwards.
    QHash<QString, QString> goneFiles; // UUID -> the source's file
    for (KRecord* record : {only, twice, deep})
        goneFiles.insert(record->UUID(), record->path());

    // Only the group is passed in. What happens to each child depends on whether it has a listing
    // outside the group.
    const std::optional<QList<KRecord*>> result =
        KBase2::moveRecords({projects}, other->rootGroup(), 2147483647u, KOperationMove, 0.1);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1);
    KRecord* copy = result->first();
    // What stays in the source keeps its UUID and its file there; its copy
    // in the destination is a record of its own, with a file of its own.
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.record->title().toStdString());
        EXPECT_EQ(kbase->recordWithUUID(k.uuid), k.record);
        EXPECT_EQ(k.record->path(), k.file);
        EXPECT_EQ(contents(k.file), k.bytes);
        // Looked up by title, since the copy of a record that stays has a UUID that is not known
        // beforehand.
        const QList<KRecord*> copies = copy->childrenWhoseTitleIsEqualToString(k.record->title());
        ASSERT_EQ(copies.size(), 1);
        // One UUID can belong to only one of the two: the record left in the source keeps it, so
        // the copy has to get a new one.
        EXPECT_NE(copies.first()->UUID(), k.uuid);
        EXPECT_FALSE(other->recordWithUUID(k.uuid));
        // Had the file been moved instead of copied, the record left in the source would point to
        // nothing.
        EXPECT_NE(copies.first()->path(), k.file);
        EXPECT_EQ(contents(copies.first()->path()), k.bytes);
    }
    // What went keeps its UUID in the destination; its file in the source
    // goes once the source's deletion is written, and not into the Trash.
    for (auto it = goneFiles.cbegin(); it != goneFiles.cend(); ++it) {
        EXPECT_FALSE(kbase->recordWithUUID(it.key()));
        // Twice is in two groups, but both of them move, so it counts as gone and is found here
        // under its old UUID.
        KRecord* moved = other->recordWithUUID(it.key());
        ASSERT_TRUE(moved);
        EXPECT_TRUE(QFileInfo::exists(moved->path()));
    }
    // The files are removed with the delayed write of the source, so they are looked for only
    // after its time has passed.
    clock.advance(KBase2::kFlushDelay + 0.1);
    for (const QString& file : std::as_const(goneFiles))
        EXPECT_FALSE(QFileInfo::exists(file));
    // Only the missing files and the orphans are checked. A file lost by a record that stayed
    // would show in the first, one left over from a moved record in the second.
    quint32 errors = 0, checksums = 0, missing = 0;
    QStringList orphans;
    // (The fixture's trash lies in no group: the verification's answer
    // counts that too.)
    kbase->verifyDatabaseErrors(&errors, &checksums, &missing, &orphans, nullptr);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(orphans, QStringList());
}

// ---------------------------------------------------------------- items

TEST_F(MovingRecords, MovedItemsKeepTheirRelativeOrder)
{
    struct Case {
        const char* name;
        QList<int> items; // rows of the group, in selection order
        quint32 index;
        QStringList order;
    };
    // Down, worked through: A leaves row 0 and goes in at 4, giving B C D E A. Then B leaves row 0
    // and goes in at 4 as well, giving C D E A B.
    const Case cases[] = {
        // Each leaves its row first and goes in at the index; moving down
        // the index stays, moving up it advances.
        {"Down", {0, 1}, 4, {"C", "D", "E", "A", "B"}},
        {"DownLess", {0, 1}, 3, {"C", "D", "A", "B", "E"}},
        {"DownToTheLastRow", {1, 2}, 5, {"A", "D", "E", "B", "C"}},
        {"Up", {3, 4}, 0, {"D", "E", "A", "B", "C"}},
        {"UpInTheMiddle", {2, 4}, 1, {"A", "C", "E", "B", "D"}},
        {"ToTheEndDoesNothing", {0, 1}, 2147483647u, {"A", "B", "C", "D", "E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new group for each case, so the rows always start as A to E.
        KRecord* list = group(QStringLiteral("List"), nullptr);
        ASSERT_TRUE(list);
        QList<KRecord*> rows;
        for (const char* name : {"A", "B", "C", "D", "E"})
            rows << text(QString::fromLatin1(name), list);
        // All items note their rows before the first move. As soon as one row has moved, these
        // positions no longer match the table.
        QList<ManagerItem*> items;
        for (int row : c.items)
            items << moves.item(rows[row], list);
        // UpInTheMiddle, worked through: C leaves row 2 and goes in at 1, giving A C B D E. The
        // index advances to 2, and E from row 4 goes in there, giving A C E B D.
        kbase->moveItems(items, list, c.index);
        EXPECT_EQ(titles(list), c.order);
        EXPECT_FALSE(kbase->locked());
    }
}

TEST_F(MovingRecords, ItemsFromAnotherTableLeaveOnlyTheirOwnInstance)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    KRecord* target = group(QStringLiteral("Target"), nullptr);
    ASSERT_TRUE(a && b && target);
    KRecord* x = text(QStringLiteral("X"), a);
    KRecord* y = text(QStringLiteral("Y"), a);
    KRecord* z = text(QStringLiteral("Z"), a);
    KRecord* first = text(QStringLiteral("First"), target);
    ASSERT_TRUE(x && y && z && first);
    // X now has two listings, and the item made from B decides which of them the move takes away.
    ASSERT_TRUE(b->insertReplicant(x, 2147483647u));

    // X from B (its second instance) and Z from A, placed before First.
    EXPECT_TRUE(kbase->moveItems({moves.item(x, b), moves.item(z, a)}, target, 0));
    // Index 0 is for X, and Z follows at 1, so First is pushed to row 2.
    EXPECT_EQ(titles(target),
              (QStringList{QStringLiteral("X"), QStringLiteral("Z"), QStringLiteral("First")}));
    // X is still in A because only its listing in B was moved; Z had no other and is gone from
    // here.
    EXPECT_EQ(titles(a), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_TRUE(titles(b).isEmpty());
    // Into a group of another database, or below itself: refused.
    EXPECT_FALSE(kbase->moveItems({moves.item(a, kbase->rootGroup())}, a, 0));
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    // Unlike the static moveRecords, the move of items stays within one database and makes no copy
    // in the other.
    EXPECT_FALSE(kbase->moveItems({moves.item(y, a)}, other->rootGroup(), 0));
    EXPECT_EQ(titles(a), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
}

TEST_F(MovingRecords, ItemsIntoTheTrashLeaveOnlyTheirInstanceWhenAnotherLivesOn)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* b = group(QStringLiteral("B"), nullptr);
    KRecord* once = text(QStringLiteral("Once"), a);
    KRecord* twice = text(QStringLiteral("Twice"), a);
    ASSERT_TRUE(a && b && once && twice);
    ASSERT_TRUE(b->insertReplicant(twice, 2147483647u));
    KRecord* trash = kbase->trashGroup();

    // Two items with different fates. Once has no other place and goes into the trash; Twice still
    // lives in A, so its listing in B is simply removed.
    EXPECT_TRUE(kbase->moveItems({moves.item(once, a), moves.item(twice, b)}, trash, 2147483647u));
    EXPECT_EQ(once->parentContainers(), QList<KRecord*>{trash});
    // The trash is not among the parents, so emptying it later cannot touch a record that is still
    // in use.
    EXPECT_EQ(twice->parentContainers(), QList<KRecord*>{a});
}

// ---------------------------------------------------------------- grouping

TEST_F(MovingRecords, GroupCommandsCountUpAndUndoPutsTheRecordsBack)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    ASSERT_TRUE(a);
    QList<KRecord*> made;
    QList<KRecord*> records;
    // Three separate commands, each of which takes a new number from the counter and leaves an
    // undo entry of its own.
    for (int i = 0; i < 3; ++i) {
        KRecord* record = text(QStringLiteral("R%1").arg(i), a);
        ASSERT_TRUE(record);
        records << record;
        KRecord* grouped = kbase->groupItems({moves.item(record, a)}, a);
        ASSERT_TRUE(grouped);
        made << grouped;
        EXPECT_EQ(newestUndoTitle(), QStringLiteral("Group"));
        EXPECT_EQ(record->parentContainers(), QList<KRecord*>{grouped});
        // The new group takes the place of its records in the group named by the call.
        EXPECT_EQ(grouped->parentContainers(), QList<KRecord*>{a});
    }
    // "Grouped <n>" with a counter that counts up by one from 1.
    const QRegularExpression pattern(QStringLiteral("^Grouped (\\d+)$"));
    const QRegularExpressionMatch first = pattern.match(made[0]->title());
    ASSERT_TRUE(first.hasMatch()) << made[0]->title().toStdString();
    // The first number is read from the title and not assumed. If it is 4, the next two groups
    // have to be 5 and 6.
    const int n = first.captured(1).toInt();
    EXPECT_GE(n, 1);
    EXPECT_EQ(titlesOf(made), (QStringList{QStringLiteral("Grouped %1").arg(n),
                                           QStringLiteral("Grouped %1").arg(n + 1),
                                           QStringLiteral("Grouped %1").arg(n + 2)}));

    // Only the latest command is taken back, so this concerns the third record and its group. The
    // group made for it goes into the trash and is not destroyed.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(records[2]->parentContainers(), QList<KRecord*>{a});
    EXPECT_EQ(made[2]->parentContainers(), QList<KRecord*>{kbase->trashGroup()});
}

TEST_F(MovingRecords, GroupingRecordsNamesTheGroupByTheTitleOrTheCounter)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* x = text(QStringLiteral("X"), a);
    KRecord* y = text(QStringLiteral("Y"), a);
    ASSERT_TRUE(a && x && y);
    // A title that is given is used as it stands; the counter is only for groups without one.
    KRecord* named = kbase->groupRecords({x}, a, QStringLiteral("Letters"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->title(), QStringLiteral("Letters"));
    EXPECT_EQ(titles(named), QStringList{QStringLiteral("X")});
    // A null group means the root and an empty title the counter. Y leaves A for a group in the
    // root.
    KRecord* counted = kbase->groupRecords({y}, nullptr, QString());
    ASSERT_TRUE(counted);
    EXPECT_TRUE(counted->title().startsWith(QStringLiteral("Grouped ")));
    EXPECT_EQ(counted->parentContainers(), QList<KRecord*>{root});
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    // Both records and title are fine here, so the group of the other database is the only reason
    // for the refusal.
    EXPECT_FALSE(kbase->groupRecords({y}, other->rootGroup(), QStringLiteral("No")));
    EXPECT_FALSE(kbase->groupItems({}, a));
}

TEST_F(MovingRecords, UngroupingMovesTheChildrenUpAndTheGroupIntoTheTrash)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* box = group(QStringLiteral("Box"), a);
    KRecord* x = text(QStringLiteral("X"), box);
    KRecord* y = text(QStringLiteral("Y"), box);
    ASSERT_TRUE(a && box && x && y);
    moves.reloads.clear();
    // The item says in which group the box is listed, and that group receives the children.
    EXPECT_TRUE(kbase->ungroupItems({moves.item(box, a)}));
    // The children keep their order, and the box itself is no longer among the rows.
    EXPECT_EQ(titles(a), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(box->parentContainers(), QList<KRecord*>{kbase->trashGroup()});
    EXPECT_EQ(newestUndoTitle(), QStringLiteral("Ungroup"));
    const auto reloads = reloadsWith(KOperationMove);
    // The reload names the ungrouped box and not the children that were moved out of it.
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(reloads[0].records, QList<quint32>{box->krecordID()});

    // One undo takes back both halves, the children going into the box and the box out of the
    // trash.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(x->parentContainers(), QList<KRecord*>{box});
    EXPECT_EQ(box->parentContainers(), QList<KRecord*>{a});
}

TEST_F(MovingRecords, AnUngroupThatCannotMoveTheChildrenLeavesNoUndoEntry)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* box = group(QStringLiteral("Box"), a);
    KRecord* x = text(QStringLiteral("X"), box);
    KRecord* locked = group(QStringLiteral("Locked"), a);
    KRecord* smart = kbase->createSmartGroupNamed(QStringLiteral("Smart"), a);
    ASSERT_TRUE(a && box && x && locked && smart);
    // An entry known by its title is put on the buffer first. A wrongly added entry would then
    // show both in the count and in the newest title.
    ASSERT_TRUE(kbase->pushParentsOfRecord(x, QStringLiteral("Earlier")));
    locked->setLocked(true);
    // Taken after the entry above, so the expected difference is zero.
    const qsizetype before = undoCount();
    moves.reloads.clear();
    // The box listed under a smart group (no table to take the children),
    // a locked group, the trash.
    EXPECT_TRUE(kbase->ungroupItems(
        {moves.item(box, smart), moves.item(locked, a), moves.item(kbase->trashGroup(), root)}));
    // Each of the three items is skipped for a reason of its own. The command still answers yes,
    // so the unchanged undo buffer is what shows that nothing was done.
    EXPECT_EQ(undoCount(), before);
    EXPECT_EQ(newestUndoTitle(), QStringLiteral("Earlier"));
    // The children are still in the box: they are not taken out before it is known where they can
    // go.
    EXPECT_EQ(titles(box), QStringList{QStringLiteral("X")});
    EXPECT_EQ(box->parentContainers(), QList<KRecord*>{a});
    EXPECT_EQ(locked->parentContainers(), QList<KRecord*>{a});
    EXPECT_TRUE(reloadsWith(KOperationMove).empty());
    EXPECT_FALSE(kbase->locked());
}

// ---------------------------------------------------------------- classify and group commands

TEST_F(MovingRecords, AutoClassifyMovesWhatItCanAndLogsTheRest)
{
    // Two groups whose words have nothing in common, so a match with one of them is clear.
    KRecord* rivers = group(QStringLiteral("Rivers"), nullptr);
    KRecord* deserts = group(QStringLiteral("Deserts"), nullptr);
    ASSERT_TRUE(rivers && deserts);
    for (const char* words : {"river delta estuary floodplain meander", "river estuary meander "
                                                                        "tributary"})
        ASSERT_TRUE(textRecord(QString::fromLatin1(words), rivers));
    ASSERT_TRUE(textRecord(QStringLiteral("dune sand oasis mirage"), deserts));
    // All four words occur in the texts of Rivers and none in Deserts, while the words of the next
    // record occur in neither group.
    KRecord* letter = textRecord(QStringLiteral("meander estuary river delta"));
    KRecord* unclear = textRecord(QStringLiteral("quasar pulsar nebula"));
    ASSERT_TRUE(letter && unclear);
    moves.reloads.clear();

    // The answer is yes although one of the two records finds no group; the failure is told
    // through the log.
    EXPECT_TRUE(kbase->autoClassifyItems({moves.item(letter, root), moves.item(unclear, root)}));
    EXPECT_EQ(letter->parentContainers(), QList<KRecord*>{rivers});
    EXPECT_EQ(unclear->parentContainers(), QList<KRecord*>{root});
    EXPECT_EQ(moves.recordLog,
              (QList<QPair<quint32, QString>>{{unclear->krecordID(), "Classify Failed"}}));
    EXPECT_EQ(newestUndoTitle(), QStringLiteral("Auto Classify"));
    EXPECT_EQ(moves.progress.titles, QStringList{QStringLiteral("Classifying")});
    // The progress has been ended again, also with a record that could not be classified.
    EXPECT_FALSE(moves.progress.started);
    const auto reloads = reloadsWith(KOperationClassify);
    ASSERT_EQ(reloads.size(), 1u);
    // The reload names both records, the one that was moved and the one that stayed.
    EXPECT_EQ(reloads[0].records, (QList<quint32>{letter->krecordID(), unclear->krecordID()}));
    EXPECT_DOUBLE_EQ(reloads[0].delay, 0.1);
    // The undo puts the letter back into the root, where it was when the command began.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(letter->parentContainers(), QList<KRecord*>{root});

    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->autoClassifyItems({moves.item(unclear, root)}));
}

TEST_F(MovingRecords, AutoGroupMakesOneGroupPerClusterOnlyWhenNotStopped)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    ASSERT_TRUE(a);
    QList<KRecord*> records;
    QList<ManagerItem*> items;
    // The first three texts are about the sky and the last three about bread. The grouping check
    // below relies on this split at index 3.
    for (const char* text :
         {"orbit planet comet telescope moon star", "planet orbit moon telescope star galaxy",
          "comet orbit telescope star planet moon", "bread flour yeast oven dough crust",
          "flour oven dough bread yeast butter", "yeast dough bread flour oven salt"}) {
        KRecord* record = textRecord(QString::fromLatin1(text), a);
        ASSERT_TRUE(record);
        records << record;
        items << moves.item(record, a);
    }
    // Stopped: nothing is grouped, no undo entry.
    const qsizetype before = undoCount();
    // Every step now answers no, so the command is stopped before it can form a group.
    moves.progress.stop = true;
    EXPECT_TRUE(kbase->autoGroupItems(items, a));
    // Six rows, the six texts: a group made before the stop would have changed the number.
    EXPECT_EQ(titles(a).size(), 6);
    EXPECT_EQ(undoCount(), before);

    // The same items can be used again, because the stopped run left all rows in their places.
    moves.progress.stop = false;
    moves.reloads.clear();
    EXPECT_TRUE(kbase->autoGroupItems(items, a));
    EXPECT_EQ(moves.progress.titles.last(), QStringLiteral("Grouping"));
    // Each new group holds records of one topic, named after its first.
    QList<KRecord*> made;
    // The number of clusters is not fixed by the test. Texts that joined no cluster may still be
    // rows of A, so only groups are collected.
    for (kernel::Node* node : a->tableChildren()) {
        auto* child = dynamic_cast<KRecord*>(node);
        if (child && child->isGroup()) made << child;
    }
    ASSERT_FALSE(made.isEmpty());
    for (KRecord* cluster : made) {
        const QList<kernel::Node*> members = cluster->tableChildren();
        // A group for a single record would be pointless, so two is the least. The check also has
        // to stop the test here, because first() needs a member.
        ASSERT_GE(members.size(), 2);
        auto* first = dynamic_cast<KRecord*>(members.first());
        EXPECT_EQ(cluster->title(), first->title());
        // The topic of the first member is taken as that of the group, and the other members have
        // to lie on the same side of index 3.
        const bool stars = records.indexOf(first) < 3;
        for (kernel::Node* member : members)
            EXPECT_EQ(records.indexOf(dynamic_cast<KRecord*>(member)) < 3, stars);
    }
    // One undo entry for the whole command.
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(newestUndoTitle(), QStringLiteral("Auto Group"));
    EXPECT_EQ(reloadsWith(KOperationGroup).size(), 1u);
    ASSERT_TRUE(kbase->undo());
    // Each record returns to A, whichever cluster it had been in.
    for (KRecord* record : records)
        EXPECT_EQ(record->parentContainers(), QList<KRecord*>{a});
    for (KRecord* cluster : made)
        EXPECT_EQ(cluster->parentContainers(), QList<KRecord*>{kbase->trashGroup()});
}

TEST_F(MovingRecords, ReadOnlyDatabasesRefuseEveryMove)
{
    KRecord* a = group(QStringLiteral("A"), nullptr);
    KRecord* x = text(QStringLiteral("X"), a);
    ASSERT_TRUE(a && x);
    // Opened with the flag that forbids writing. The records passed in below come from kbase, and
    // none of the calls may change them.
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->moveRecord(x, {a}, false));
    EXPECT_FALSE(readOnly->moveRecords({x}, nullptr, 0));
    // There are two forms of copyRecord, one with a title formatter and an index and one without,
    // and each has to refuse on its own.
    EXPECT_FALSE(readOnly->copyRecord(x, QString(), false, nullptr, 0));
    EXPECT_FALSE(readOnly->copyRecord(x, false, nullptr));
    // The call for several records answers with a list, so its refusal is an empty list and not a
    // null.
    EXPECT_TRUE(readOnly->copyRecords({x}, false, nullptr, 0).isEmpty());
    EXPECT_FALSE(readOnly->groupRecords({x}, nullptr, QStringLiteral("G")));
    EXPECT_FALSE(readOnly->ungroupItems({moves.item(a, root)}));
    EXPECT_FALSE(readOnly->autoGroupItems({}, nullptr));
    // After all the attempts the record is still where it was, with no further parent.
    EXPECT_EQ(x->parentContainers(), QList<KRecord*>{a});
}

} // namespace
