// Record and database proxies: identity, coding, resolution, the type codes,
// the properties of live and gone records, the elements and the database
// class operations.

#include "tests/scripting/ScriptingTestSupport.h"

#include <QtCore/QBuffer>

using namespace scripttest;

namespace {

// Checks the objects through which scripts see records and databases. A record proxy carries a
// database ID, a record ID and a score, and finds the live record through the IDs, so it can
// outlast the record. The tests read properties from live records, then delete them and check the
// fixed answers that remain. Database proxies work alike through the registry of KBase2: a
// database must be added there to be listed, and after its removal the proxy falls back to empty
// answers.
class Proxies : public ScriptingTest {};

TEST_F(Proxies, TypeCodesFollowTheContentType)
{
    // Pairs a content type with its expected code. Codes have exactly four characters, so short
    // ones are padded with a blank, as in "rtf ". Types 17 and 63 lie beyond the last known type,
    // 16, and give "****".
    const std::vector<std::pair<unsigned, const char*>> table = {
        {0, "****"},  {1, "ZRgr"},  {2, "ZRsg"},  {3, "ctxt"},  {4, "rtf "},  {5, "rtfd"},
        {6, "scpt"},  {7, "html"},  {8, "wbar"},  {9, "xml "},  {10, "plis"}, {11, "pict"},
        {12, "pdf "}, {13, "quti"}, {14, "ZRnx"}, {15, "feed"}, {16, "tabl"}, {17, "****"},
        {63, "****"},
    };
    for (const auto& [type, code] : table) {
        SCOPED_TRACE(type);
        EXPECT_EQ(fourCharCodeString(scriptTypeCodeForContentType(type)), QLatin1String(code));
    }
    // The first character goes into the highest byte: r, t, f and blank are 72, 74, 66 and 20 in
    // hexadecimal. A null record gives four times 2A, which is "****".
    EXPECT_EQ(scriptTypeCodeForContentType(4), 0x72746620u);
    EXPECT_EQ(scriptTypeCodeOfRecord(nullptr), 0x2A2A2A2Au);
    // typeCode() tells the class of the proxy, not the content type, and is answered here by
    // proxies built from bare numbers.
    EXPECT_EQ(ZRRecord(1, 1).typeCode(), fourCharCode("ZRrc"));
    EXPECT_EQ(ZRDatabase(1).typeCode(), fourCharCode("ZRkb"));
}

TEST_F(Proxies, RootGroupHasTheRootIDAndItsTitle)
{
    kbase->rootGroup()->setTitle(QStringLiteral("My Base"));
    ZRRecordPtr root = ZRRecord::recordWithKRecord(kbase->rootGroup());
    ASSERT_TRUE(root);
    // The root has this fixed ID in place of an ordinary record number. It is 2^31 - 3, so it
    // still fits the signed int that ID() returns.
    EXPECT_EQ(root->krecordID(), 2147483645u);
    EXPECT_EQ(root->krecord(), kbase->rootGroup());
    EXPECT_EQ(root->name(), QStringLiteral("My Base"));
    EXPECT_EQ(ZRRecord::recordWithKRecord(nullptr), nullptr);
}

TEST_F(Proxies, IdentityIgnoresTheScoreAndCodingKeepsEveryField)
{
    KRecord* record = note(QStringLiteral("Alpha"));
    ZRRecordPtr plain = ZRRecord::recordWithKRecord(record);
    ZRRecordPtr scored = ZRRecord::recordWithKRecord(record, 0.5f);
    // One proxy has no score and the other 0.5, yet they are equal, since only the two IDs count.
    EXPECT_TRUE(plain->isEqualToRecord(scored.get()));
    EXPECT_FALSE(plain->isEqualToRecord(nullptr));
    // The same record ID with database ID 99 is a different record. Note the order: the
    // constructor takes the record ID first, while the coded form starts with the database ID.
    EXPECT_FALSE(plain->isEqualToRecord(ZRRecord(record->krecordID(), 99).copy().get()));
    // The score given is also the record's node score.
    EXPECT_FLOAT_EQ(record->score(), 0.5f);
    EXPECT_FLOAT_EQ(scored->score(), 0.5f);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << *scored;
    }
    // Two 32-bit IDs and a 4-byte float. QDataStream writes a float as an 8-byte double by
    // default, which would make 16, so the coding must keep to single precision.
    ASSERT_EQ(bytes.size(), 12);
    // Database ID first, then the record ID, then the float.
    QDataStream raw(bytes);
    quint32 first = 0, second = 0;
    raw >> first >> second;
    EXPECT_EQ(first, kbase->kbaseID());
    EXPECT_EQ(second, record->krecordID());
    QDataStream in(bytes);
    ZRRecordPtr back = readRecordProxy(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dbID(), scored->dbID());
    EXPECT_EQ(back->krecordID(), scored->krecordID());
    EXPECT_FLOAT_EQ(back->storedScore(), 0.5f);
    // Six bytes hold the first ID and half of the second. Reading gives null, not a half-filled
    // proxy.
    QDataStream shortStream(bytes.left(6));
    EXPECT_EQ(readRecordProxy(shortStream), nullptr);

    ZRRecordPtr copy = scored->copy();
    EXPECT_EQ(copy->krecordID(), scored->krecordID());
    EXPECT_FLOAT_EQ(copy->storedScore(), 0.5f);
    EXPECT_EQ(scored->description(),
              QStringLiteral("Record %1-%2 (Alpha)").arg(kbase->kbaseID()).arg(record->krecordID()));
}

TEST_F(Proxies, LivePropertiesComeFromTheRecord)
{
    KRecord* folder = group(QStringLiteral("Projects"));
    KRecord* record = note(QStringLiteral("Plan"), folder, QStringLiteral("two words"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(kbase->setLabel(3, record));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    EXPECT_EQ(proxy->name(), QStringLiteral("Plan"));
    EXPECT_EQ(proxy->type(), fourCharCode("ctxt"));
    EXPECT_EQ(proxy->label(), 3);
    EXPECT_EQ(proxy->location(), record->location(3));
    EXPECT_EQ(proxy->UUID(), record->UUID());
    EXPECT_TRUE(proxy->creation().isValid());
    EXPECT_TRUE(proxy->stateVisible());
    EXPECT_TRUE(proxy->isContent());
    EXPECT_FALSE(proxy->isGroup());
    EXPECT_EQ(proxy->plaintext(), QStringLiteral("two words"));
    // Sort settings belong to groups: a note answers -1 and refuses a new setting, while the
    // folder below accepts code and direction together.
    EXPECT_EQ(proxy->sorting(), -1);
    EXPECT_FALSE(proxy->setSorting(3, true));

    ZRRecordPtr groupProxy = ZRRecord::recordWithKRecord(folder);
    ASSERT_EQ(groupProxy->childs().size(), 1);
    // Lists of children and parents are compared by identity of the record, not by pointer,
    // because the proxies in them are separate objects.
    EXPECT_TRUE(groupProxy->childs().first()->isEqualToRecord(proxy.get()));
    ASSERT_EQ(proxy->parents().size(), 1);
    EXPECT_TRUE(proxy->parents().first()->isEqualToRecord(groupProxy.get()));
    EXPECT_TRUE(groupProxy->setSorting(3, true));
    EXPECT_EQ(groupProxy->sorting(), 3);
    EXPECT_TRUE(groupProxy->reverseSorting());
}

TEST_F(Proxies, GoneRecordsAnswerTheGoneValues)
{
    KRecord* folder = group(QStringLiteral("Old"));
    KRecord* record = note(QStringLiteral("Gone"), folder);
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    ZRRecordPtr groupProxy = ZRRecord::recordWithKRecord(folder);
    // Read before the deletion, since the record pointer must not be used afterwards.
    const quint32 id = record->krecordID();
    // Deleting the folder takes the note inside it along, so both proxies lose their record.
    ASSERT_TRUE(kbase->deleteRecords({folder}, nullptr, true, false));
    ASSERT_EQ(groupProxy->krecord(), nullptr);
    ASSERT_EQ(proxy->krecord(), nullptr);

    // These texts are empty but not null. URL, comment and rich text HTML below are null instead,
    // and callers can tell the two apart.
    for (const QString& value :
         {proxy->name(), proxy->path(), proxy->kind(), proxy->location(), proxy->displayLocation(),
          proxy->globalDisplayLocation(), proxy->source(), proxy->plaintext(),
          proxy->filename()}) {
        EXPECT_TRUE(value.isEmpty());
        EXPECT_FALSE(value.isNull());
    }
    EXPECT_EQ(proxy->type(), 0x2A2A2A2Au);
    for (int value : {proxy->dpi(), proxy->label(), proxy->charactercount(), proxy->wordcount(),
                      proxy->pagecount(), proxy->size(), proxy->width(),
                      proxy->numberOfDuplicates()})
        EXPECT_EQ(value, 0);
    EXPECT_TRUE(proxy->dimensions().isEmpty());
    EXPECT_TRUE(groupProxy->childs().isEmpty());
    EXPECT_TRUE(proxy->parents().isEmpty());
    EXPECT_TRUE(proxy->duplicates().isEmpty());
    EXPECT_TRUE(proxy->url().isNull());
    EXPECT_TRUE(proxy->comment().isNull());
    EXPECT_FALSE(proxy->modification().isValid());
    EXPECT_FALSE(proxy->creation().isValid());
    EXPECT_FALSE(proxy->interval().isValid());
    EXPECT_FALSE(proxy->tags().isValid());
    // Visibility stays true for a gone record, unlike isContent() on the next line.
    EXPECT_TRUE(proxy->stateVisible());
    EXPECT_FALSE(proxy->isContent());
    // The ID comes from the proxy itself and needs no record.
    EXPECT_EQ(proxy->ID(), int(id));
    EXPECT_TRUE(proxy->richTextAsHTML().isNull());
}

TEST_F(Proxies, SizeTakesTheLowBitsAndDpiRounds)
{
    KRecord* record = note(QStringLiteral("Big"));
    // This is 2^32 + 5, one step beyond what 32 bits hold. contentSize() gives it in full, while
    // size() keeps the low 32 bits, which are 5.
    record->setFileSize((quint64(1) << 32) + 5);
    // Drops cached values, so the checks cannot see a size from before the change.
    record->invalidateCachedValues();
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    EXPECT_EQ(proxy->contentSize(), (quint64(1) << 32) + 5);
    EXPECT_EQ(proxy->size(), 5);

    struct DpiCase {
        float pixelsPerPoint;
        int dpi;
    };
    // 72 dpi is one pixel per point: 71.5 dpi and 71.4 dpi.
    for (const DpiCase& c : {DpiCase{71.5f / 72.0f, 72}, DpiCase{71.4f / 72.0f, 71}}) {
        KRecord* picture = makeRecord(*kbase, PictureType);
        picture->setSize({100.0f, 100.0f});
        // With a size of 100 points, 71.5 / 72 makes about 99.3 pixels and 71.4 / 72 about 99.2.
        // dimensions() cuts both to 99, whereas dpi() rounds 71.5 up to 72 and 71.4 down to 71.
        picture->setPixelSize({100.0f * c.pixelsPerPoint, 100.0f * c.pixelsPerPoint});
        SCOPED_TRACE(picture->DPI());
        EXPECT_EQ(ZRRecord::recordWithKRecord(picture)->dpi(), c.dpi);
        EXPECT_EQ(ZRRecord::recordWithKRecord(picture)->dimensions(),
                  (QVariantList{int(100.0f * c.pixelsPerPoint), int(100.0f * c.pixelsPerPoint)}));
    }
}

TEST_F(Proxies, ScoresFromTheSearchSignal)
{
    KRecord* a = note(QStringLiteral("A"));
    KRecord* b = note(QStringLiteral("B"));
    a->setSignal(0.75f);
    b->setSignal(0.25f);
    // The flag asks for the signals to be taken over as scores; without it, below, the stored
    // score of the same record is 0.
    const ZRRecordList with = recordsFromKRecords({a, b, nullptr}, true);
    ASSERT_EQ(with.size(), 3);
    EXPECT_FLOAT_EQ(with[0]->storedScore(), 0.75f);
    EXPECT_FLOAT_EQ(with[1]->score(), 0.25f);
    // A null entry is not dropped but becomes a proxy with the root's ID, so the result keeps the
    // length and positions of the input.
    EXPECT_EQ(with[2]->krecordID(), ZRRecord::kRootRecordID);
    const ZRRecordList without = recordsFromKRecords({a}, false);
    EXPECT_FLOAT_EQ(without[0]->storedScore(), 0.0f);
    EXPECT_TRUE(recordsFromKRecords({}, true).isEmpty());
}

TEST_F(Proxies, ScriptObjectsBecomeLiveRecords)
{
    KRecord* gone = note(QStringLiteral("Gone"));
    KRecord* live = note(QStringLiteral("Live"));
    const QVariant goneProxy = proxy(gone);
    ASSERT_TRUE(kbase->deleteRecords({gone}, nullptr, true, false));
    const QList<KRecord*> records =
        krecordsFromScriptObjects({goneProxy, QStringLiteral("text"), proxy(live)});
    EXPECT_EQ(records, QList<KRecord*>{live});
    EXPECT_TRUE(krecordsFromScriptObjects({}).isEmpty());
}

class DatabaseProxies : public ScriptingTest {};

TEST_F(DatabaseProxies, PropertiesAndClassOperations)
{
    KBase2* second = openCreateDatabase(QStringLiteral("Second.zrBase2"));
    ASSERT_TRUE(second);
    // Opening a database does not list it; only this call makes it the second entry of
    // databases().
    KBase2::addKBase(second);
    ZRDatabaseList all = ZRDatabase::databases();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(ZRDatabase::indexOfDatabaseWithID(second->kbaseID()),
              quint32(KBase2::KBases()->indexOf(second)));
    // An unknown ID gives the largest signed 32-bit number as its index, so callers must compare
    // with that and not with -1.
    EXPECT_EQ(ZRDatabase::indexOfDatabaseWithID(424242), 2147483647u);
    // With two databases the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(ZRDatabase::getDatabaseAtIndex(2), nullptr);
    ASSERT_TRUE(ZRDatabase::getDatabaseAtIndex(0));
    ASSERT_TRUE(ZRDatabase::currentDatabase());
    EXPECT_EQ(ZRDatabase::currentDatabase()->kbase(), KBase2::currentKBase());
    EXPECT_TRUE(ZRDatabase::sharedDatabases().isEmpty());

    ZRDatabasePtr proxy = ZRDatabase::databaseWithKBase(kbase);
    EXPECT_FALSE(proxy->isReadOnly());
    EXPECT_EQ(proxy->UUID(), kbase->rootGroup()->UUID());
    EXPECT_TRUE(proxy->root()->isEqualToRecord(ZRRecord::recordWithKRecord(kbase->rootGroup()).get()));
    // Without an incoming group the root stands in.
    EXPECT_EQ(proxy->incomingGroup()->krecordID(), ZRRecord::kRootRecordID);
    EXPECT_FALSE(proxy->isLocked());
    // Locks are counted: one unlock() undoes one lock(), and the depth is back at 0 after the
    // pair.
    proxy->lock();
    EXPECT_TRUE(proxy->isLocked());
    proxy->unlock();
    EXPECT_FALSE(proxy->isLocked());
    proxy->unlock(); // an extra one never goes below zero
    EXPECT_EQ(kbase->lockDepth(), 0);

    KRecord* a = note(QStringLiteral("A"));
    // The note is found among the contents. Asked for as a parent, the same ID gives null, because
    // a note is not a group.
    EXPECT_TRUE(proxy->valueInContentsWithUniqueID(int(a->krecordID())));
    EXPECT_EQ(proxy->valueInParentsWithUniqueID(int(a->krecordID())), nullptr);
    EXPECT_FALSE(proxy->records().isEmpty());

    // Closed: gone from the registry.
    KBase2::removeKBase(second);
    // The object second still exists and can be asked for its ID, but it is no longer registered.
    // The proxy is made all the same and answers read-only, an empty name, no root and an empty
    // tree.
    ZRDatabasePtr closed = ZRDatabase::databaseWithID(second->kbaseID());
    EXPECT_TRUE(closed->isReadOnly());
    EXPECT_EQ(closed->name(), QStringLiteral(""));
    EXPECT_FALSE(closed->name().isNull());
    EXPECT_EQ(closed->root(), nullptr);
    EXPECT_TRUE(closed->treeOfGroups().isEmpty());
    EXPECT_EQ(closed->description(), QStringLiteral("Database %1 ()").arg(second->kbaseID()));
}

TEST_F(DatabaseProxies, SettingsKeepTheLoginOutOfReach)
{
    // The login that the loop below must leave untouched.
    kbase->setUser(QStringLiteral("anna"), QStringLiteral("secret"));
    ZRDatabasePtr proxy = ZRDatabase::databaseWithKBase(kbase);
    zarotest::LogCapture log;
    // The value comes first and the key second.
    proxy->setProperty(QStringLiteral("blue"), QStringLiteral("Plugin.Colour"));
    EXPECT_EQ(proxy->propertyForKey(QStringLiteral("Plugin.Colour")), QVariant("blue"));
    EXPECT_EQ(log.count(), 0);
    // For these keys both reading and writing are refused, with one log line apiece, hence 2 after
    // each clear.
    for (const char* key : {"DatabaseUser", "DatabasePassword", "openedByHost"}) {
        SCOPED_TRACE(key);
        log.clear();
        EXPECT_FALSE(proxy->propertyForKey(QString::fromLatin1(key)).isValid());
        // An invalid value removes an ordinary setting, as the last lines of this test show.
        // Passing one here would wipe the login if the key were let through; the checks after the
        // loop prove that user and password survive.
        proxy->setProperty(QVariant(), QString::fromLatin1(key));
        EXPECT_EQ(log.count(), 2);
    }
    EXPECT_EQ(kbase->user(), QStringLiteral("anna"));
    EXPECT_TRUE(kbase->checkPassword(QStringLiteral("secret")));
    log.clear();
    // A key must be text. The number 5 is refused, and the log line quotes the value.
    EXPECT_FALSE(proxy->propertyForKey(QVariant(5)).isValid());
    EXPECT_TRUE(log.contains(QStringLiteral("propertyForKey:: Invalid argument '5'.")));
    EXPECT_FALSE(proxy->propertyForKey(QVariant()).isValid());
    // Writing an invalid variant deletes the setting, so reading it afterwards gives an invalid
    // variant again.
    proxy->setProperty(QVariant(), QStringLiteral("Plugin.Colour"));
    EXPECT_FALSE(proxy->propertyForKey(QStringLiteral("Plugin.Colour")).isValid());
}

TEST_F(DatabaseProxies, NameAndCommentSettersCheckTheValue)
{
    ZRDatabasePtr proxy = ZRDatabase::databaseWithKBase(kbase);
    zarotest::LogCapture log;
    proxy->setName(QStringLiteral("Research"));
    proxy->setComment(QStringLiteral("All papers"));
    EXPECT_EQ(kbase->name(), QStringLiteral("Research"));
    EXPECT_EQ(proxy->comment(), QStringLiteral("All papers"));
    // An accepted name and an accepted comment cause one refresh each.
    EXPECT_EQ(scripting.refreshes, 2);
    // The number is not converted to the text "12": the call logs a line and the old name stays.
    proxy->setName(QVariant(12));
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(kbase->name(), QStringLiteral("Research"));
    // An invalid value causes no refresh either, so the count is still 2.
    proxy->setName(QVariant());
    EXPECT_EQ(scripting.refreshes, 2);
}

} // namespace
