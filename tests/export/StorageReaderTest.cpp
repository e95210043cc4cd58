// Storage lists read back: finding entries, bad lists, and records and
// groups made again from what an export remembered.

#include "tests/export/ExportTestSupport.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

using exporttest::ExportTest;
using exporttest::fileBytes;
using exporttest::walkFolder;

namespace {

// The properties a storage list carries for a record.
struct Kept {
    QString title;
    unsigned type = 0;
    unsigned label = 0;
    bool locked = false, checked = false, unread = false, noSearch = false;
    QString comment, URL;
    // The defaulted comparison covers every field, so a field added here joins the round-trip
    // check by itself. It must also be filled in keptOf, or both sides hold the default and
    // compare equal whatever the records say.
    friend bool operator==(const Kept&, const Kept&) = default;
};

// Fills Kept by position, so the order must match the declaration. The four flags stand side by
// side and are all bool: swapping two of them would still compile.
Kept keptOf(KRecord* r)
{
    return {r->title(),   r->contentType(), r->label(),     r->locked(),   r->checked(),
            r->isUnread(), r->excludeFromSearch(), r->comment(), r->stringURL()};
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator. It stays in the
// namespace of Kept so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Kept& k)
{
    return os << k.title.toStdString() << " type " << k.type << " label " << k.label << " locked "
              << k.locked << " checked " << k.checked << " unread " << k.unread << " noSearch "
              << k.noSearch << " comment " << k.comment.toStdString() << " URL "
              << k.URL.toStdString();
}

// Answers the first direct child whose title matches exactly, without descending into subgroups.
// Children that are not a KRecord fail the cast and are skipped. The group is dereferenced
// unchecked, so it must not be null.
KRecord* childTitled(KRecord* group, const QString& title)
{
    for (kernel::Node* node : group->tableChildren())
        if (auto* child = dynamic_cast<KRecord*>(node); child && child->title() == title)
            return child;
    return nullptr;
}

} // namespace

class StorageReaderTest : public ExportTest {
protected:
    // The base fixture is set up first, then a second, separate database is opened for the reader
    // to fill. A failed assertion here is fatal, and GoogleTest then skips the test body, so tests
    // can use copy without checking it.
    void SetUp() override
    {
        ExportTest::SetUp();
        copy = openCreateDatabase(QStringLiteral("Copy.zrBase2"));
        ASSERT_TRUE(copy);
    }
    KBase2* copy = nullptr;
};

TEST_F(StorageReaderTest, EntriesAreFoundByNameOrItsComposedForm)
{
    // The same visible name in two encodings: é as the single code point U+00E9, and e followed by
    // the combining accent U+0301. QString compares them as different, so a plain map lookup with
    // the second would miss the key stored under the first.
    const QString composed = QStringLiteral("Caf\u00e9.txt");
    const QString decomposed = QStringLiteral("Cafe\u0301.txt");
    const QVariantMap storage{{composed, QVariantMap{{"title", "Café"}}},
                              {QStringLiteral("Plain"), QStringLiteral("not an entry")}};
    // This one is an assertion because the next line dereferences the optional.
    ASSERT_TRUE(StorageList::storageForLastPathComponent(storage, decomposed));
    EXPECT_EQ(StorageList::storedTitle(*StorageList::storageForLastPathComponent(storage, decomposed)),
              QStringLiteral("Café"));
    EXPECT_TRUE(StorageList::storageForLastPathComponent(storage, composed));
    EXPECT_FALSE(StorageList::storageForLastPathComponent(storage, QStringLiteral("Other")));
    // The key is there, but its value is a string and not a map, so it does not count as an entry.
    EXPECT_FALSE(StorageList::storageForLastPathComponent(storage, QStringLiteral("Plain")));
    EXPECT_FALSE(StorageList::storageForLastPathComponent(storage, QString()));
    // A title that is not a string gives a null string; the number 12 is not converted to "12".
    EXPECT_TRUE(StorageList::storedTitle(QVariantMap{{"title", 12}}).isNull());

    // Through the file beside the item.
    QDir().mkpath(out);
    ASSERT_TRUE(StorageList::writeStorageInDirectory(storage, out));
    // Only the list was written, not the file it names: the lookup needs the parent folder's list
    // and the last path component, again in its decomposed form.
    const auto entry = StorageList::storageForPath(out + u'/' + decomposed);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("title").toString(), QStringLiteral("Café"));
}

struct BadList {
    const char* name;
    QByteArray bytes; // empty: a folder stands in the list's place
    // Whether refusing the list must leave something in the log. It is compared with count() > 0,
    // so the number of messages does not matter.
    bool logged;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's contents.
void PrintTo(const BadList& c, std::ostream* os) { *os << c.name; }

class StorageReaderBadLists : public StorageReaderTest,
                              public ::testing::WithParamInterface<BadList> {};

TEST_P(StorageReaderBadLists, CountAsNoList)
{
    const BadList& c = GetParam();
    const QString folder = path(QStringLiteral("Imported"));
    QDir().mkpath(folder);
    if (c.bytes.isEmpty())
        QDir().mkpath(folder + QStringLiteral("/Kelvaro_storage"));
    else
        zarotest::writeFile(folder + QStringLiteral("/Kelvaro_storage"), c.bytes);
    zarotest::writeFile(folder + QStringLiteral("/Note.txt"), "text");

    // The capture starts after the files are written and is counted before the walk, so that it
    // covers just the one direct read of the list.
    zarotest::LogCapture log;
    EXPECT_FALSE(StorageList::storageInDirectory(folder).has_value());
    EXPECT_EQ(log.count() > 0, c.logged);
    // The files come in with their own names.
    StorageImport reader(*copy);
    walkFolder(*copy, reader, folder, copy->rootGroup());
    // With no entry to supply a title, the name without its extension is used: Note.txt becomes
    // "Note". One bad list must not keep the folder's other files from coming in.
    EXPECT_TRUE(childTitled(copy->rootGroup(), QStringLiteral("Note")));
}

// The cases fail at different stages: bytes in no list format, a binary list that breaks off soon
// after its header, well-formed XML whose root is an array where a dictionary is needed, and a
// path that cannot be read as a file.
INSTANTIATE_TEST_SUITE_P(
    Lists, StorageReaderBadLists,
    ::testing::Values(
        BadList{"Garbage", QByteArray("\x01\x02 not a list"), true},
        BadList{"TruncatedBinary", QByteArray("bplist00\xd1\x01\x02"), true},
        BadList{"AnArray",
                QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string>"
                           "</array></plist>"),
                true},
        BadList{"AFolder", QByteArray(), true}),
    zarotest::ParamName());

// Having no list is an ordinary state, unlike having a bad one: a folder that does not exist and a
// null path both give no value, and neither may log.
TEST_F(StorageReaderTest, AMissingListIsNoListAndSaysNothing)
{
    zarotest::LogCapture log;
    EXPECT_FALSE(StorageList::storageInDirectory(path(QStringLiteral("Nowhere"))));
    EXPECT_FALSE(StorageList::storageInDirectory(QString()));
    EXPECT_EQ(log.count(), 0);
}

TEST_F(StorageReaderTest, AnXmlListIsReadToo)
{
    const QString folder = path(QStringLiteral("Xml"));
    QDir().mkpath(folder);
    const QVariantMap storage{{QStringLiteral("a.txt"), QVariantMap{{"title", "A"}}}};
    // Written through PropertyList directly and not through StorageList's own writer, so the
    // reader has to accept a list that its counterpart did not produce.
    ASSERT_TRUE(platform::PropertyList::writeFile(storage, folder + QStringLiteral("/Kelvaro_storage")));
    ASSERT_TRUE(StorageList::storageInDirectory(folder));
    EXPECT_EQ(StorageList::storageInDirectory(folder)->value("a.txt").toMap().value("title"),
              QVariant(QStringLiteral("A")));
}

// Export, then the reader on a second database: the flags, label, comment,
// URL and titles come back; a rebuild also brings the UUIDs back.
class StorageReaderRoundTrip : public StorageReaderTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(StorageReaderRoundTrip, GivesTheRecordsBack)
{
    const bool rebuilding = GetParam();
    // Outer holds Inner and Alpha; Inner holds Beta and Gamma. The properties set below are spread
    // out so that each one differs from its default on some records and keeps it on others. A
    // value that is lost shows up, and so does one that leaks onto a neighbour.
    KRecord* outer = group(QStringLiteral("Outer"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    KRecord* a = text(QStringLiteral("Alpha"), QStringLiteral("first"), outer);
    KRecord* b = text(QStringLiteral("Beta"), QStringLiteral("second"), inner);
    KRecord* c = text(QStringLiteral("Gamma"), QStringLiteral("third"), inner);
    ASSERT_TRUE(outer && inner && a && b && c);
    a->setLabel(2);
    a->setLocked(true);
    a->setComment(QStringLiteral("kept"));
    b->setChecked(true);
    b->setUnread(true);
    b->setStringURL(QStringLiteral("https://example.org/beta"));
    c->setExcludeFromSearch(true);
    inner->setLabel(5);
    outer->setComment(QStringLiteral("outer comment"));

    // Both sides run in the same mode: the flag is on for the source database just during the
    // export, and for the copy just during the walk.
    kbase->setRebuilding(rebuilding);
    // Only Outer is passed, so one name comes back; its descendants are exported inside its
    // folder.
    const QStringList names = KBase2Export(*kbase).exportRecords({outer}, out, false);
    kbase->setRebuilding(false);
    ASSERT_EQ(names.size(), 1);

    // The flag is set before the reader is built and cleared after the walk, so it holds for the
    // reader's whole working life.
    copy->setRebuilding(rebuilding);
    StorageImport reader(*copy);
    walkFolder(*copy, reader, out, copy->rootGroup());
    copy->setRebuilding(false);

    KRecord* outer2 = childTitled(copy->rootGroup(), QStringLiteral("Outer"));
    ASSERT_TRUE(outer2);
    KRecord* inner2 = childTitled(outer2, QStringLiteral("Inner"));
    ASSERT_TRUE(inner2);
    // Inner2 and outer2 were asserted above because childTitled dereferences them here. The
    // children looked up in this list may still be null, which the loop checks before it uses
    // them.
    const QList<QPair<KRecord*, KRecord*>> pairs{{outer, outer2},
                                                 {inner, inner2},
                                                 {a, childTitled(outer2, "Alpha")},
                                                 {b, childTitled(inner2, "Beta")},
                                                 {c, childTitled(inner2, "Gamma")}};
    for (const auto& [original, back] : pairs) {
        ASSERT_TRUE(back) << original->title().toStdString();
        EXPECT_EQ(keptOf(back), keptOf(original));
        // Comparing with the mode checks both directions: a rebuild must bring back the same UUID,
        // and a plain import must give the record a different one.
        EXPECT_EQ(back->UUID() == original->UUID(), rebuilding) << original->title().toStdString();
    }
    // The properties come from the list but the content comes from the exported file, so the bytes
    // are checked separately.
    EXPECT_EQ(fileBytes(childTitled(inner2, "Beta")->existingPath()), QByteArray("second"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StorageReaderRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Rebuilding" : "Importing");
                         });

TEST_F(StorageReaderTest, AReplicatedRecordComesBackOnceWithTwoParents)
{
    KRecord* left = group(QStringLiteral("Left"));
    KRecord* right = group(QStringLiteral("Right"));
    KRecord* shared = text(QStringLiteral("Shared"), QStringLiteral("both"), left);
    // Adds the same record to a second group, so Shared now has two parents and is exported into
    // both folders.
    ASSERT_TRUE(left && right && shared && right->addChild(shared, false));

    KBase2Export(*kbase).exportRecords({left, right}, out, false);
    // Each folder's list describes the record under the same UUID, which ties the two exported
    // files together.
    EXPECT_EQ(storageOf(out + "/Left").value("Shared.txt").toMap().value("UUID"),
              storageOf(out + "/Right").value("Shared.txt").toMap().value("UUID"));

    // A single reader walks both folders, so that the entry met in the second can be matched to
    // the record made for the first.
    StorageImport reader(*copy);
    walkFolder(*copy, reader, out, copy->rootGroup());
    KRecord* left2 = childTitled(copy->rootGroup(), "Left");
    KRecord* right2 = childTitled(copy->rootGroup(), "Right");
    ASSERT_TRUE(left2 && right2);
    KRecord* once = childTitled(left2, "Shared");
    ASSERT_TRUE(once);
    // The pointers are compared: the same record must sit in both groups, not two records with
    // equal titles.
    EXPECT_EQ(childTitled(right2, "Shared"), once);
    EXPECT_EQ(once->parentContainers().size(), 2);
}

TEST_F(StorageReaderTest, AGroupMadeOnceIsNotWalkedAgain)
{
    StorageImport reader(*copy);
    KRecord* root2 = copy->rootGroup();
    KRecord* other = nullptr;
    {
        KBase2::CreateOptions o;
        o.type = GroupType;
        o.name = QStringLiteral("Other");
        o.group = root2;
        other = copy->createGroupNamed(o);
    }
    ASSERT_TRUE(other);
    const QString folder = path(QStringLiteral("Folder"));
    QDir().mkpath(folder);
    const QVariantMap entry{{"title", "Folder"}, {"UUID", "0F0E0D0C-0B0A-0908-0706-050403020100"},
                            {"ID", 42}};
    // Starts as true so that the check after the first call proves the call itself wrote false.
    bool replicated = true;
    KRecord* first = reader._createGroup(folder, &entry, root2, &replicated);
    ASSERT_TRUE(first);
    EXPECT_FALSE(replicated);
    // The same entry under another parent gives back the first record, reports it as replicated
    // and adds it to that parent as well.
    KRecord* again = reader._createGroup(folder, &entry, other, &replicated);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(replicated);
    EXPECT_EQ(childTitled(other, "Folder"), first);

    // Without UUID and ID an entry is made every time and never mapped.
    const QVariantMap anonymous{{"title", "Anonymous"}};
    KRecord* one = reader._createGroup(folder, &anonymous, root2, &replicated);
    KRecord* two = reader._createGroup(folder, &anonymous, root2, &replicated);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    // The flag was true after the replicated call above, so this also shows that making a new
    // group resets it.
    EXPECT_FALSE(replicated);
    // Two groups were made from this entry, yet it has neither UUID nor ID to be found by. A null
    // entry is accepted and finds nothing.
    EXPECT_EQ(reader._lookupRecordWithStorage(&anonymous), nullptr);
    EXPECT_EQ(reader._lookupRecordWithStorage(nullptr), nullptr);
}

TEST_F(StorageReaderTest, OutsideARebuildAListCannotRepointOrRedirect)
{
    KRecord* root2 = copy->rootGroup();
    KBase2::CreateOptions o;
    o.type = GroupType;
    o.name = QStringLiteral("Shared");
    o.table = QStringLiteral("Mailbox");
    o.group = root2;
    KRecord* sharedGroup = copy->createGroupNamed(o);
    ASSERT_TRUE(sharedGroup);
    // Confirms the starting point: the table name leads to the existing shared group, so the
    // reader could find it if it followed the entry.
    ASSERT_EQ(copy->sharedGroupWithTableNamed(QStringLiteral("Mailbox")), sharedGroup);

    // A folder outside every temporary place, so that it stays indexed.
    const QString outside = outsideFolder();
    if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary places";
    const QString folder = outside + QStringLiteral("/Downloaded");
    QDir().mkpath(folder);
    // The entry names the table of a group that already exists and a path other than the folder
    // being read. Outside a rebuild neither may take effect.
    const QVariantMap entry{{"title", "Downloaded"},
                            {"table", "Mailbox"},
                            {"path", "/etc"},
                            {"index", true},
                            {"ID", 9}};

    zarotest::LogCapture log;
    StorageImport plain(*copy);
    bool replicated = false;
    StorageImport::GroupOptions options;
    // Indexing is asked for by the caller here, separately from the "index" value in the entry.
    options.indexOnly = true;
    KRecord* made = plain._createGroup(folder, &entry, root2, &replicated, options);
    ASSERT_TRUE(made);
    EXPECT_NE(made, sharedGroup);
    EXPECT_TRUE(log.contains(QStringLiteral("Mailbox")));
    EXPECT_NE(made->childTableName(), QStringLiteral("Mailbox"));
    // The group points at the folder that was passed in, not at the "path" from its entry.
    EXPECT_EQ(made->existingPath(), folder);

    // A rebuild's own list is trusted: the shared group takes the folder.
    copy->setRebuilding(true);
    // A second reader starts without whatever the first one remembered for this entry, so the
    // result cannot simply be the group made above.
    StorageImport rebuild(*copy);
    EXPECT_EQ(rebuild._createGroup(folder, &entry, root2, &replicated), sharedGroup);
    copy->setRebuilding(false);
}

TEST_F(StorageReaderTest, ARebuildNeverMakesASecondRecordOfOneUUID)
{
    // The lambda is called on the spot, which lets the options be filled in field by field inside
    // the argument.
    KRecord* existing = copy->createContentOfType([&] {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = QStringLiteral("There");
        o.text = QStringLiteral("x");
        o.group = copy->rootGroup();
        return o;
    }());
    ASSERT_TRUE(existing);
    const QString taken = existing->UUID();
    const QString fresh = QStringLiteral("11111111-2222-3333-4444-555555555555");

    copy->setRebuilding(true);
    StorageImport reader(*copy);
    const QString folder = path(QStringLiteral("Rebuilt"));
    QDir().mkpath(folder);
    // The first entry carries a UUID that a record in the database already has, the second an
    // unused one, and the third repeats the second's. The IDs all differ.
    const QVariantMap takenEntry{{"title", "Copy"}, {"UUID", taken}, {"ID", 1}};
    const QVariantMap freshEntry{{"title", "New"}, {"UUID", fresh}, {"ID", 2}};
    const QVariantMap againEntry{{"title", "Again"}, {"UUID", fresh}, {"ID", 3}};
    bool replicated = false;
    KRecord* a = reader._createGroup(folder, &takenEntry, copy->rootGroup(), &replicated);
    KRecord* b = reader._createGroup(folder, &freshEntry, copy->rootGroup(), &replicated);
    KRecord* c = reader._createGroup(folder, &againEntry, copy->rootGroup(), &replicated);
    copy->setRebuilding(false);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->UUID(), taken);
    EXPECT_FALSE(a->UUID().isEmpty());
    EXPECT_EQ(b->UUID(), fresh);
    // Since b holds the fresh UUID, c must be another record: a repeated UUID with a different ID
    // is not treated as a replicant of b. The first to claim the UUID keeps it.
    EXPECT_NE(c->UUID(), fresh);
    EXPECT_EQ(existing->UUID(), taken);
}

TEST_F(StorageReaderTest, ASmartGroupEntryMakesASmartGroup)
{
    KBase2::CreateOptions o;
    o.type = SmartGroupType;
    o.name = QStringLiteral("Unread");
    o.group = root;
    KRecord* smart = kbase->createSmartGroupNamed(o);
    ASSERT_TRUE(smart);
    KBase2Export(*kbase).exportRecords({smart}, out, false);
    // A smart group is exported as a folder, with its type kept in the parent folder's list.
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Unread")).isDir());
    EXPECT_EQ(storageOf(out).value("Unread").toMap().value("type").toUInt(), unsigned(SmartGroupType));

    // The conditions travel as data; their presence makes the smart group.
    QVariantMap storage = storageOf(out);
    QVariantMap entry = storage.value("Unread").toMap();
    entry.insert(QStringLiteral("SmartGroup"), QByteArray("conditions"));
    storage.insert(QStringLiteral("Unread"), entry);
    // The counterpart: a folder with an entry but no "SmartGroup" key must come in as an ordinary
    // group.
    storage.insert(QStringLiteral("Plain"), QVariantMap{{"title", "Plain"}, {"ID", 99}});
    QDir().mkpath(out + QStringLiteral("/Plain"));
    ASSERT_TRUE(StorageList::writeStorageInDirectory(storage, out));

    StorageImport reader(*copy);
    walkFolder(*copy, reader, out, copy->rootGroup());
    KRecord* back = childTitled(copy->rootGroup(), "Unread");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isSmartGroup());
    KRecord* plain = childTitled(copy->rootGroup(), "Plain");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isSmartGroup());
}

TEST_F(StorageReaderTest, RecordsWithoutAnEntryTakeTheLabelAndTemplatesTheirAdditionDate)
{
    const QString file = zarotest::writeFile(path(QStringLiteral("In/Doc.txt")), "doc");
    KRecord* record = copy->createContentOfType([&] {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = QStringLiteral("Doc");
        o.text = QStringLiteral("doc");
        // A fixed moment in 2001, far from the time of the test, so the dates can equal the
        // addition date below only if _addRecord changed them.
        o.creation = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
        o.modification = o.creation;
        o.group = copy->rootGroup();
        return o;
    }());
    ASSERT_TRUE(record);
    StorageImport reader(*copy);
    // No entry, label 4, and the template flag on: the label is taken from the argument, and both
    // dates are moved to the addition date.
    reader._addRecord(record, copy->rootGroup(), file, nullptr, 4, true);
    EXPECT_EQ(record->label(), 4u);
    EXPECT_EQ(record->creationDate(), record->additionDate());
    EXPECT_EQ(record->modificationDate(), record->additionDate());

    // An entry that applies wins over the label.
    const QVariantMap entry{{"title", "Doc"}, {"ID", 5}};
    reader._addRecord(record, copy->rootGroup(), file, &entry, 4, false);
    // The entry has no label of its own, so the label goes back to 0; neither the argument 4 nor
    // the 4 set by the previous call survives.
    EXPECT_EQ(record->label(), 0u);
    // A null record has to be tolerated; the test passes if the call returns.
    reader._addRecord(nullptr, copy->rootGroup(), file, &entry, 4, false);
}
