// The storage dictionary of a record: what is written, with which types,
// and what applying one changes.
#include "tests/record/RecordTreeSupport.h"

#include "platform/PropertyList.h"

#include <functional>

using recordtest::addChild;
using recordtest::RecordTreeTest;

namespace {

// Fixture for the storage dictionary tests. It makes doc, group and root public because the table
// rows build their records in lambdas that reach them through a RecordStorage&; a test class
// derived from this one could not use protected members through that reference.
class RecordStorage : public RecordTreeTest {
public:
    using RecordTreeTest::doc;
    using RecordTreeTest::group;
    using RecordTreeTest::root;

protected:
    // QVariantMap keeps its keys sorted, so lists compared with this must be in ascending order,
    // capitals first: ID, UUID, title, type. Comparing whole lists also catches a key that should
    // not be there.
    static QStringList keysOf(const QVariantMap& map) { return map.keys(); }
    static int typeOf(const QVariantMap& map, const QString& key)
    {
        return map.value(key).metaType().id();
    }
    recordtest::FakeServices services;
};

TEST_F(RecordStorage, APlainTextWithoutExtrasHoldsTitleTypeIDAndUUID)
{
    KRecord* text = doc(root);
    A::title(*text) = "Note";
    EXPECT_EQ(keysOf(text->storage()), (QStringList{"ID", "title", "type"}));
    text->setUUID();
    const QVariantMap storage = text->storage();
    EXPECT_EQ(keysOf(storage), (QStringList{"ID", "UUID", "title", "type"}));
    EXPECT_EQ(storage.value("title").toString(), "Note");
    // QVariant compares numbers across types, so a signed 3 would equal an unsigned one. The type
    // is therefore checked apart from the value.
    EXPECT_EQ(typeOf(storage, "type"), QMetaType::UInt);
    EXPECT_EQ(storage.value("type").toUInt(), 3u);
    EXPECT_EQ(typeOf(storage, "ID"), QMetaType::UInt);
    EXPECT_EQ(storage.value("ID").toUInt(), text->ID());
    EXPECT_EQ(storage.value("UUID").toString(), text->UUID());

    // An empty stored UUID is written too.
    A::uuid(*text) = emptyString;
    EXPECT_EQ(text->storage().value("UUID").toString(), "");
    // toString() on a missing key would give an empty string as well, so only this check shows
    // that the key is really written.
    EXPECT_TRUE(text->storage().contains("UUID"));
}

TEST_F(RecordStorage, EachKeyIsWrittenWithItsType)
{
    // One row: make builds a record on the fixture, expected holds what its dictionary must
    // contain beyond the common keys. The C++ type of an expected value counts too, hence 37u for
    // an unsigned number and 0.0f for a float.
    struct Case {
        const char* name;
        std::function<KRecord*(RecordStorage&)> make;
        QVariantMap expected; // keys beyond title, type and ID, with values
    };
    const QList<Case> cases = {
        {"strings when not empty",
         [](RecordStorage& t) {
             KRecord* r = t.doc(t.root);
             r->setStringURL("https://example.org/");
             r->setPath("/tmp/a.txt");
             r->setComment("said");
             r->setAliases("one, two");
             r->setScript("/tmp/run.js");
             r->setMIMEType("text/plain");
             // Clearing the comment again must remove its key: the expected map has no comment
             // entry although one was set above.
             r->setComment(QString());
             return r;
         },
         {{"URL", "https://example.org/"},
          {"path", "/tmp/a.txt"},
          {"aliases", "one, two"},
          {"script", "/tmp/run.js"},
          {"MIMEType", "text/plain"}}},
        {"a group sorted in reverse",
         [](RecordStorage& t) {
             KRecord* g = t.group("Group", t.root);
             g->setSorting(37, true);
             g->setBrowserView(2);
             return g;
         },
         {{"sort", 37u}, {"reverse", true}, {"view", 2u}, {"table", "Group"}}},
        {"a sheet is sortable, not a node",
         [](RecordStorage& t) {
             KRecord* s = t.doc(t.root, SheetType);
             s->setSorting(3, false);
             return s;
         },
         {{"sort", 3u}}},
        {"a feed with interval 0",
         [](RecordStorage& t) {
             // The interval is not set here and is still written as 0, as is the sort order. For a
             // feed these two keys do not depend on a non-zero value.
             KRecord* f = t.group("Feed", t.root, FeedType);
             f->setBrowserView(1);
             return f;
         },
         {{"sort", 0u}, {"view", 1u}, {"table", "Feed"}, {"interval", 0.0f}}},
        {"a feed's interval narrowed to float",
         [](RecordStorage& t) {
             KRecord* f = t.group("Feed", t.root, FeedType);
             // The setter takes 3600.25 and the dictionary holds a float. A float represents this
             // value exactly, so the comparison can be exact.
             f->setInterval(3600.25);
             f->setBrowserView(0);
             return f;
         },
         {{"sort", 0u}, {"view", 0u}, {"table", "Feed"}, {"interval", 3600.25f}}},
        {"a smart group has no table",
         [](RecordStorage& t) {
             KRecord* s = t.doc(t.root, SmartGroupType);
             s->setBrowserView(2);
             return s;
         },
         {{"sort", 0u}, {"view", 2u}}},
        {"flags only when set, label as a number",
         [](RecordStorage& t) {
             KRecord* r = t.doc(t.root);
             // The bits are set directly on the properties word, so no setter can refuse one. Each
             // must turn into one key with the value true; a clear bit leaves no key, as the exact
             // key lists of the other rows show.
             A::properties(*r) |= KRecord::kLockedBit | KRecord::kCheckedBit |
                                  KRecord::kExcludeFromClassificationBit |
                                  KRecord::kExcludeFromSearchBit | KRecord::kExcludeFromSeeAlsoBit |
                                  KRecord::kExcludeFromTaggingBit | KRecord::kIndexedBit |
                                  KRecord::kUnreadBit;
             r->setLabel(6);
             return r;
         },
         {{"locked", true},
          {"state", true},
          {"noClassify", true},
          {"noSearch", true},
          {"noSeeAlso", true},
          {"noTagging", true},
          {"index", true},
          {"unread", true},
          {"label", 6u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = c.make(*this);
        QVariantMap storage = record->storage();
        // remove() reports whether there was an entry to take out, so this proves that the three
        // common keys are present and at the same time leaves just the extras for the comparison
        // with expected.
        for (const QString& key :
             {QStringLiteral("title"), QStringLiteral("type"), QStringLiteral("ID")})
            EXPECT_TRUE(storage.remove(key)) << key.toStdString();
        // The loop below walks expected only and would miss a surplus key in storage. This
        // comparison covers that direction.
        EXPECT_EQ(keysOf(storage), keysOf(c.expected));
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            EXPECT_EQ(typeOf(storage, it.key()), it.value().metaType().id())
                << it.key().toStdString();
            EXPECT_EQ(storage.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

TEST_F(RecordStorage, TheTypesSurviveABinaryPropertyList)
{
    KRecord* feed = group("Feed", root, FeedType);
    feed->setInterval(90.5);
    feed->setLabel(3);
    const QVariantMap storage = feed->_createStorage(-7);
    EXPECT_EQ(typeOf(storage, "encoding"), QMetaType::Int);
    EXPECT_EQ(storage.value("encoding").toInt(), -7);
    for (auto format :
         {platform::PropertyList::Format::Binary, platform::PropertyList::Format::Xml}) {
        const QByteArray bytes = platform::PropertyList::write(storage, format);
        ASSERT_FALSE(bytes.isEmpty());
        const QVariantMap back = platform::PropertyList::read(bytes).toMap();
        // The types widen on the way: the float interval returns as a double and the unsigned view
        // as a signed 64-bit integer. 90.5 is exact in a float, so narrowing and widening lose
        // nothing.
        EXPECT_EQ(typeOf(back, "interval"), QMetaType::Double);
        EXPECT_DOUBLE_EQ(back.value("interval").toDouble(), 90.5);
        EXPECT_EQ(typeOf(back, "view"), QMetaType::LongLong);
        EXPECT_EQ(back.value("label").toLongLong(), 3);
        EXPECT_EQ(back.value("encoding").toLongLong(), -7);
        EXPECT_EQ(back.value("ID").toLongLong(), feed->ID());

        // What comes back applies as it went out.
        KRecord* copy = group("Feed", root, FeedType);
        // The dictionary now holds the wider types, so applyStorage() has to convert by value and
        // not insist on the types that storage() writes.
        ASSERT_TRUE(copy->applyStorage(back, false));
        EXPECT_DOUBLE_EQ(copy->interval(), 90.5);
        EXPECT_EQ(copy->label(), 3u);
    }
}

TEST_F(RecordStorage, TheEncodingIsLeftOutForZeroAndMinusOne)
{
    KRecord* text = doc(root);
    // These two values drop the key, but -7 in the test above is written, so the rule is not about
    // negative numbers in general.
    for (qint32 encoding : {0, -1})
        EXPECT_FALSE(text->_createStorage(encoding).contains("encoding")) << encoding;
    EXPECT_EQ(text->_createStorage(4).value("encoding"), QVariant(qint32(4)));
    QVariantMap target{{"other", 1}};
    // setStorage() puts the record's dictionary under the given key and leaves the target's other
    // entries alone. The encoding is an optional third argument; the second call replaces the
    // entry made by the first.
    ASSERT_TRUE(text->setStorage(target, "item"));
    EXPECT_EQ(target.value("other"), QVariant(1));
    EXPECT_FALSE(target.value("item").toMap().contains("encoding"));
    ASSERT_TRUE(text->setStorage(target, "item", 5));
    EXPECT_EQ(target.value("item").toMap().value("encoding"), QVariant(qint32(5)));
}

TEST_F(RecordStorage, ThumbnailsAsDataOrAsAMark)
{
    kernel::Net* thumbs = m_brain->neuralNetAtIndex(8);
    KRecord* picture = doc(root, PictureType);
    // For a picture the dictionary only says that a thumbnail exists: "thumb" is true and the
    // bytes are left out. The second argument of setThumbnailField() ends up as "isIcon".
    ASSERT_TRUE(picture->setThumbnailField(thumbs->createNeuronWithData("png"), true));
    QVariantMap storage = picture->storage();
    EXPECT_EQ(storage.value("thumb"), QVariant(true));
    EXPECT_EQ(storage.value("isIcon"), QVariant(true));
    EXPECT_FALSE(storage.contains("thumbdata"));

    KRecord* text = doc(root, RTFType);
    // For rich text the thumbnail's bytes are written, under "thumbdata" and in place of the mark.
    // Passing false leaves "isIcon" out instead of writing it as false.
    ASSERT_TRUE(text->setThumbnailField(thumbs->createNeuronWithData("jpeg bytes"), false));
    storage = text->storage();
    EXPECT_EQ(storage.value("thumbdata"), QVariant(QByteArray("jpeg bytes")));
    EXPECT_FALSE(storage.contains("thumb"));
    EXPECT_FALSE(storage.contains("isIcon"));

    // The is-icon bit without a thumbnail field is not written.
    KRecord* bare = doc(root);
    A::properties(*bare) |= KRecord::kThumbnailIsIconBit;
    EXPECT_FALSE(bare->storage().contains("isIcon"));
}

TEST_F(RecordStorage, ASmartGroupsConditionsAsData)
{
    recordtest::ServicesScope scope(&services);
    KRecord* smart = doc(root, SmartGroupType);
    EXPECT_FALSE(smart->storage().contains("SmartGroup"));
    auto group = std::make_shared<recordtest::FakeSmartGroup>();
    group->form = "conditions";
    ASSERT_TRUE(smart->setSmartGroup(group));
    // The conditions are written behind their length, four bytes with the highest first:
    // "conditions" has 10 letters, hence 0000000a.
    const QByteArray expected = QByteArray::fromHex("0000000a") + "conditions";
    EXPECT_EQ(smart->storage().value("SmartGroup"), QVariant(expected));

    // Kept bytes (read without the smart group model) are written as kept.
    A::privateObject(*smart) = std::make_shared<KRecordKeptForm>(QByteArray("kept"));
    // No length is put in front here, unlike for the model object above: the kept bytes go out
    // exactly as they are.
    EXPECT_EQ(smart->storage().value("SmartGroup"), QVariant(QByteArray("kept")));
}

TEST_F(RecordStorage, ApplyingSetsEveryFlagFromTheDictionary)
{
    KRecord* record = doc(group("Group", root));
    A::properties(*record) |= KRecord::kLockedBit | KRecord::kUnreadBit | KRecord::kCheckedBit |
                              KRecord::kExcludeFromSearchBit | KRecord::kThumbnailIsIconBit;
    record->setLabel(2);
    const quint32 type = record->propertiesWord() & KRecord::kTypeMask;
    // The title only makes the dictionary non-empty, since an empty one is refused. A flag missing
    // from the list counts as off, so the ones set above must be cleared, and the label with them,
    // until only the type bits remain.
    ASSERT_TRUE(record->applyStorage({{"title", "ignored"}}, false));
    EXPECT_FALSE(record->locked());
    EXPECT_FALSE(record->isUnread());
    EXPECT_FALSE(record->checked());
    EXPECT_FALSE(record->excludeFromSearch());
    EXPECT_FALSE(record->thumbnailIsIcon());
    EXPECT_EQ(record->label(), 0u);
    EXPECT_EQ(record->propertiesWord(), type);

    // "state" is given as the number 1 and still counts as set. The label 37 is 100101 in binary,
    // so 00101, or 5, remains of it.
    ASSERT_TRUE(record->applyStorage({{"locked", true},
                                      {"state", 1},
                                      {"noClassify", true},
                                      {"noSearch", true},
                                      {"noSeeAlso", true},
                                      {"isIcon", true},
                                      {"unread", true},
                                      {"label", 37u}},
                                     false));
    EXPECT_TRUE(record->locked());
    EXPECT_TRUE(record->checked());
    EXPECT_TRUE(record->excludeFromClassification());
    EXPECT_TRUE(record->excludeFromSearch());
    EXPECT_TRUE(record->excludeFromSeeAlso());
    EXPECT_TRUE(record->thumbnailIsIcon());
    EXPECT_TRUE(record->isUnread());
    EXPECT_EQ(record->label(), 5u); // 37 keeps its low five bits

    // A flag the record's setter would refuse is written as the list says.
    ASSERT_TRUE(record->applyStorage({{"noTagging", true}}, false));
    EXPECT_TRUE(record->excludeFromTagging());
}

TEST_F(RecordStorage, ApplyingAnEmptyDictionaryChangesNothing)
{
    KRecord* record = doc(root);
    record->setLocked(true);
    // An empty dictionary returns false and does not act as a list of cleared flags, not even when
    // rebuilding.
    EXPECT_FALSE(record->applyStorage({}, true));
    EXPECT_TRUE(record->locked());
}

TEST_F(RecordStorage, ChangedFlagsRefreshTheGroupsAbove)
{
    KRecord* outer = group("Group", root);
    KRecord* inner = group("Group", outer);
    KRecord* record = doc(inner);
    ASSERT_EQ(outer->numberOfUnreadChildren(), 0);
    ASSERT_EQ(outer->state(), 0);
    // Applying has to pass the change up through the parents: the unread count rises to 1 in
    // inner, outer and root. inner gets state 1 because its only child is checked, while -1 in
    // outer stands for a mixture.
    ASSERT_TRUE(record->applyStorage({{"unread", true}, {"state", true}}, false));
    EXPECT_EQ(inner->numberOfUnreadChildren(), 1);
    EXPECT_EQ(outer->numberOfUnreadChildren(), 1);
    EXPECT_EQ(root->numberOfUnreadChildren(), 1);
    EXPECT_EQ(inner->state(), 1);
    EXPECT_EQ(outer->state(), -1); // the unchecked inner group and the checked record
    // Neither flag is in this dictionary, so both are cleared and the counts above must come back
    // down.
    ASSERT_TRUE(record->applyStorage({{"title", "x"}}, false));
    EXPECT_EQ(outer->numberOfUnreadChildren(), 0);
    EXPECT_EQ(outer->state(), 0);
}

TEST_F(RecordStorage, ApplyingViewSettingsStringsAndIntervals)
{
    KRecord* feed = group("Feed", root, FeedType);
    feed->setSorting(9, true);
    feed->setBrowserView(3);
    feed->setInterval(100.0);
    feed->setScript("/tmp/a.js");
    feed->setAliases("old");
    feed->setMIMEType("text/xml");
    // The keys left out matter as much as those given: without "reverse" the order turns forward
    // again, and without "MIMEType" the old type is emptied.
    ASSERT_TRUE(feed->applyStorage(
        {{"sort", 12u}, {"view", 1u}, {"interval", 7.5f}, {"aliases", "new"}}, false));
    EXPECT_EQ(feed->sorting(), 12u);
    EXPECT_FALSE(feed->reverseSorting());
    EXPECT_EQ(feed->browserView(), 1u);
    EXPECT_DOUBLE_EQ(feed->interval(), 7.5);
    EXPECT_EQ(feed->aliases(), "new");
    EXPECT_FALSE(feed->hasScript()); // no "script": the script goes
    EXPECT_TRUE(feed->MIMEType().isEmpty());

    // Content is neither sortable nor a node: its view word stays.
    KRecord* text = doc(root);
    const quint32 ui = text->uiWord();
    ASSERT_TRUE(text->applyStorage({{"sort", 5u}, {"view", 2u}, {"interval", 9.0f}}, false));
    EXPECT_EQ(text->uiWord(), ui);
    EXPECT_DOUBLE_EQ(text->interval(), 0.0);
}

TEST_F(RecordStorage, TheUUIDComesOnlyWhenRebuildingAndOnlyInASafeForm)
{
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    // With rebuilding false the dictionary's UUID and link ID are ignored. With it true a
    // 36-character UUID is taken in either letter case, from "UUID" before "linkID", and a link ID
    // number is taken as its decimal text, so 42 becomes "42". Braces around the UUID, a slash
    // inside or a line feed behind it make it refused.
    struct Case {
        const char* name;
        QVariantMap dictionary;
        bool rebuilding;
        QString expected; // null: the record keeps the UUID it had
    };
    const QList<Case> cases = {
        {"not rebuilding ignores the UUID", {{"UUID", uuid}}, false, QString()},
        {"not rebuilding ignores the link ID", {{"linkID", 42}}, false, QString()},
        {"rebuilding takes the UUID", {{"UUID", uuid}}, true, uuid},
        {"in lower case too", {{"UUID", uuid.toLower()}}, true, uuid.toLower()},
        {"the UUID before the link ID", {{"UUID", uuid}, {"linkID", "7"}}, true, uuid},
        {"a link ID number as its description", {{"linkID", 42}}, true, "42"},
        {"a link ID string", {{"linkID", uuid}}, true, uuid},
        {"a path is no UUID", {{"UUID", "../../x"}}, true, QString()},
        {"a link ID path is no UUID", {{"linkID", "../../x"}}, true, QString()},
        {"a slash inside", {{"UUID", "0F8FAD5B/D9CB-469F-A165-70867728950E"}}, true, QString()},
        {"a UUID with more behind", {{"UUID", uuid + "/../x"}}, true, QString()},
        {"a UUID with a line feed behind", {{"UUID", uuid + "\n"}}, true, QString()},
        {"braces", {{"UUID", "{" + uuid + "}"}}, true, QString()},
        {"empty", {{"UUID", ""}}, true, QString()},
        {"a negative number", {{"linkID", -3}}, true, QString()},
        {"a fraction", {{"linkID", 2.5}}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = doc(root);
        // Gives the record a UUID to fall back on, so that rows with a null expected value can
        // check that it stays.
        record->setUUID();
        const QString before = record->UUID();
        zarotest::LogCapture log;
        // A refused UUID does not make applying fail: the call still returns true, and the refusal
        // shows in the log.
        ASSERT_TRUE(record->applyStorage(c.dictionary, c.rebuilding));
        EXPECT_EQ(record->UUID(), c.expected.isNull() ? before : c.expected);
        if (c.rebuilding && c.expected.isNull()) {
            EXPECT_TRUE(log.contains("is not a UUID"));
        }
    }

    // Without a UUID of its own a record refused one gets a new one.
    KRecord* bare = doc(root);
    // doc() gives no UUID, so here there is none to keep. The new one has 36 characters: 32 hex
    // digits and four hyphens.
    ASSERT_TRUE(bare->UUID().isEmpty());
    ASSERT_TRUE(bare->applyStorage({{"UUID", "../x"}}, true));
    EXPECT_TRUE(KRecord::isAcceptableStoredUUID(bare->UUID())) << bare->UUID().toStdString();
    EXPECT_EQ(bare->UUID().size(), 36);
}

TEST_F(RecordStorage, ApplyingSmartGroupConditions)
{
    recordtest::ServicesScope scope(&services);
    const QByteArray form = QByteArray::fromHex("00000003") + "abc";

    KRecord* text = doc(root);
    auto columns = std::make_shared<KRecordStringArray>(QStringList{"a"});
    A::privateObject(*text) = columns;
    ASSERT_TRUE(text->applyStorage({{"SmartGroup", form}}, false));
    // The pointers are compared: a record that is no smart group must keep the very object it had,
    // even when the dictionary holds usable conditions.
    EXPECT_EQ(A::privateObject(*text), columns);

    KRecord* smart = doc(root, SmartGroupType);
    auto old = std::make_shared<recordtest::FakeSmartGroup>();
    ASSERT_TRUE(smart->setSmartGroup(old));
    struct Case {
        const char* name;
        QVariant value;
        bool replaced;
    };
    // The refused rows are a string instead of a byte array, an empty array, and a form whose
    // length says 255 (000000ff) while three bytes follow. The accepted form has the length 3
    // before "abc".
    const QList<Case> cases = {
        {"not data", QVariant("00000003abc"), false},
        {"empty data", QVariant(QByteArray()), false},
        {"a damaged form", QVariant(QByteArray::fromHex("000000ff") + "abc"), false},
        {"a form", QVariant(form), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holding the old object here also keeps it alive, so a new one cannot get the same
        // address and the pointer comparison below is reliable.
        KRecordPrivatePtr before = A::privateObject(*smart);
        ASSERT_TRUE(smart->applyStorage({{"SmartGroup", c.value}}, false));
        if (!c.replaced) {
            EXPECT_EQ(A::privateObject(*smart), before);
            continue;
        }
        auto* now = dynamic_cast<recordtest::FakeSmartGroup*>(A::privateObject(*smart).get());
        ASSERT_TRUE(now);
        EXPECT_NE(A::privateObject(*smart), before);
        EXPECT_EQ(now->form, QByteArray("abc"));
    }

    // Without the smart group model the bytes are kept as they came.
    services.makeSmartGroups = false;
    ASSERT_TRUE(smart->applyStorage({{"SmartGroup", form}}, false));
    auto* kept = dynamic_cast<KRecordKeptForm*>(A::privateObject(*smart).get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes(), form);
}

TEST_F(RecordStorage, ARecordRoundTripsThroughItsDictionary)
{
    KRecord* source = group("Group", root);
    source->setSorting(5, true);
    source->setBrowserView(2);
    source->setLocked(true);
    source->setLabel(4);
    source->setAliases("x; y");
    source->setUUID();
    const QVariantMap storage = source->storage();

    KRecord* copy = group("Group", root);
    // Rebuilding must be true here, or the source's UUID would be ignored and the last check would
    // fail.
    ASSERT_TRUE(copy->applyStorage(storage, true));
    EXPECT_EQ(copy->propertiesWord(), source->propertiesWord());
    EXPECT_EQ(copy->uiWord() & KRecord::kViewWordMask, source->uiWord() & KRecord::kViewWordMask);
    EXPECT_EQ(copy->aliases(), source->aliases());
    EXPECT_EQ(copy->UUID(), source->UUID());
}

} // namespace
