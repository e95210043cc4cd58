// The record's fields in the nets: which field lives where, replacing and
// indexing fields, the program's net class, the child weight, the string
// attributes and their exact comparisons, and the occurrence resets.

#include "Zaro/record/KNet.h"
#include "tests/record/RecordTreeSupport.h"

#include <cmath>
#include <functional>

using namespace recordtest;

namespace {

using FakeDatabase = FakeBase;

// The fixture for the whole suite. net() gives the kernel's view of a net and knet() the program's
// own class for the same object, which adds flush marks, the database and the multiplier.
class RecordFields : public RecordBrainTest {
protected:
    void SetUp() override
    {
        RecordBrainTest::SetUp();
        configure();
    }
    // The nets as a database opens them: words to strings, case folded but in
    // the record net.
    void configure()
    {
        // Starts at 1 because net 0 holds the records and must keep upper and lower case apart.
        // The test of indexed strings depends on that difference.
        for (int i = 1; i < 10; ++i) {
            net(i)->setAtomizeWords2Strings(true);
            net(i)->setAtomizeCaseInsensitive(true);
        }
    }
    kernel::Net* net(int i) { return m_brain->neuralNetAtIndex(i); }
    // Null if the net is not of the program's class, which is what the first test checks for all
    // ten nets.
    KNet* knet(int i) { return dynamic_cast<KNet*>(net(i)); }
    // A flush that leaves every mark clear.
    void flush() { ASSERT_TRUE(m_brain->flushContents()); }
};

TEST_F(RecordFields, EachFieldLivesInItsNet)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    const struct {
        quint32 netID;
        std::function<kernel::Node*(KRecord*)> accessor;
    } cases[] = {
        {1, [](KRecord* x) { return x->titleField(); }},
        {2, [](KRecord* x) { return x->URLField(); }},
        {3, [](KRecord* x) { return x->pathField(); }},
        {4, [](KRecord* x) { return x->textField(); }},
        {5, [](KRecord* x) { return x->commentField(); }},
        {7, [](KRecord* x) { return x->imageCharacteristicField(); }},
        {8, [](KRecord* x) { return x->imageThumbnailField(); }},
    };
    // Each accessor is asked before and after its field is set. The null beforehand also shows
    // that setting the earlier fields did not leak into this one.
    for (const auto& c : cases) {
        EXPECT_EQ(c.accessor(r), nullptr) << c.netID;
        // Nets 7 and 8 take bytes and the others take strings, so the kind of node has to follow
        // the net.
        kernel::Node* node =
            c.netID >= 7 ? net(int(c.netID))->createNeuronWithData(QByteArray(1, char(c.netID)))
                         : net(int(c.netID))->createNeuronWithString(QStringLiteral("v"));
        ASSERT_TRUE(r->setField(node, c.netID)) << c.netID;
        EXPECT_EQ(c.accessor(r), node) << c.netID;
        EXPECT_EQ(r->fieldWithNetID(c.netID), node) << c.netID;
    }
    // Nets 0 and 6 got no field in the loop, so a node found there would mean that one was filed
    // under the wrong number.
    EXPECT_EQ(r->fieldWithNetID(0), nullptr);
    EXPECT_EQ(r->fieldWithNetID(6), nullptr);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(knet(i)) << i;
        EXPECT_EQ(knet(i)->netID(), quint32(i));
    }
}

TEST_F(RecordFields, ReplacingAFieldMarksTheRecordAsItsNetSays)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    // Making the record may leave marks behind. Both kinds are cleared so that the marks seen
    // below come from setField() alone.
    flush();
    r->clearNeedsSpotlightFlush();

    // Nothing to replace: NO, and nothing marked.
    EXPECT_FALSE(r->setField(nullptr, 5));
    EXPECT_FALSE(r->isModified());
    EXPECT_FALSE(r->spotlightFlushNeeded());

    kernel::Node* title = net(1)->createNeuronWithString(QStringLiteral("t"));
    EXPECT_TRUE(r->setField(title, 1));
    EXPECT_TRUE(r->isModified());
    EXPECT_FALSE(r->spotlightFlushNeeded());
    // Setting the node that is already there is no change and answers false.
    EXPECT_FALSE(r->setField(title, 1));

    kernel::Node* text = net(4)->createNeuronWithString(QStringLiteral("x"));
    EXPECT_TRUE(r->setField(text, 4));
    // The title set above left this mark clear and the text raises it: both changes mark the
    // record as modified, but only some nets ask for Spotlight as well.
    EXPECT_TRUE(r->spotlightFlushNeeded());

    // The old node is unlinked, every link of it.
    kernel::Node* other = net(4)->createNeuronWithString(QStringLiteral("y"));
    ASSERT_TRUE(text->connectChildToContainer(r, 1)); // a second link
    EXPECT_TRUE(r->setField(other, 4));
    // The record was linked twice to the old text. Had replacing removed a single link, the count
    // would be 1 and the old text would still be attached.
    EXPECT_EQ(text->parentCount(r), 0u);
    EXPECT_EQ(r->textField(), other);
    // Null removes the field. It answers true here because there was one to remove, unlike the
    // call with null at the start.
    EXPECT_TRUE(r->setField(nullptr, 4));
    EXPECT_EQ(r->textField(), nullptr);
}

TEST_F(RecordFields, ChildTableOnlyForGroupsAndFeeds)
{
    KRecord* group = makeGroup(*m_brain);
    KRecord* feed = makeGroup(*m_brain, QStringLiteral("Feed"), FeedType);
    // A smart group is a kind of group by its name, but it has no table of its own children, so
    // callers must be ready for null.
    KRecord* smart = makeGroup(*m_brain, QStringLiteral("Group"), SmartGroupType);
    EXPECT_TRUE(group->childTable());
    EXPECT_TRUE(feed->childTable());
    EXPECT_EQ(smart->childTable(), nullptr);
    EXPECT_EQ(makeRecord(*m_brain, PlainTextType)->childTable(), nullptr);
}

TEST_F(RecordFields, DestroyableFromATableWhenInAtMostOnePlace)
{
    KRecord* a = makeGroup(*m_brain);
    KRecord* b = makeGroup(*m_brain);
    kernel::Table* ta = a->childTable();
    kernel::Table* tb = b->childTable();
    // What counts is the number of places, not of tables: two rows in one table rule the record
    // out just as one row in each of two tables does.
    const struct {
        const char* name;
        int inA, inB;
        bool expected;
    } cases[] = {
        {"nowhere", 0, 0, true},
        {"one place", 1, 0, true},
        {"twice in one table", 2, 0, false},
        {"in two tables", 1, 1, false},
    };
    for (const auto& c : cases) {
        KRecord* r = makeRecord(*m_brain, PlainTextType);
        for (int i = 0; i < c.inA; ++i)
            ASSERT_TRUE(ta->addRow(r));
        for (int i = 0; i < c.inB; ++i)
            ASSERT_TRUE(tb->addRow(r));
        EXPECT_EQ(r->isDestroyableFromTable(ta), c.expected) << c.name;
        // Without a table the answer is true in all four cases, even for a record that sits in two
        // places.
        EXPECT_TRUE(r->isDestroyableFromTable(nullptr)) << c.name;
    }
}

TEST_F(RecordFields, NetMarksAndFlushReports)
{
    flush();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(knet(i)->isMarkedForFlush()) << i;

    // Keys mark the metadata net too; once marked, marking again does not.
    knet(6)->needsFlush();
    // Marking net 6 reaches net 9 through needsFlush(), so the two are written together.
    EXPECT_TRUE(knet(6)->isMarkedForFlush());
    EXPECT_TRUE(knet(9)->isMarkedForFlush());
    // Clears net 9 alone. Net 6 keeps its mark, so the next needsFlush() on it finds nothing new
    // and does not pass the mark on again.
    knet(9)->didFlush();
    knet(6)->needsFlush();
    EXPECT_FALSE(knet(9)->isMarkedForFlush());
    // The mark is passed on from net 6 but not from net 5, so net 9 stays clear.
    knet(5)->needsFlush();
    EXPECT_FALSE(knet(9)->isMarkedForFlush());
    flush();
    EXPECT_FALSE(knet(6)->isMarkedForFlush());

    // A clean net writes nothing and says so.
    bool wrote = true;
    // The flag started as true, so false afterwards was written by the call. The return value is
    // true as well: having nothing to write is a success and not a failure.
    EXPECT_TRUE(knet(3)->flushContents(&wrote));
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(knet(3)->flushContents(nullptr));

    // A change to a node marks its net; the flush writes and clears it.
    net(3)->createNeuronWithString(QStringLiteral("p"));
    EXPECT_TRUE(knet(3)->isMarkedForFlush());
    flush();
    EXPECT_FALSE(knet(3)->isMarkedForFlush());

    FakeDatabase database;
    knet(2)->setKBase(&database);
    knet(2)->needsFlush();
    // Closing drops both the flush mark and the pointer to the database. The pointer matters here
    // because the database is a local of this test and goes away before the brain does.
    m_brain->closeFiles();
    EXPECT_EQ(knet(2)->kbase(), nullptr);
    EXPECT_FALSE(knet(2)->isMarkedForFlush());
}

TEST_F(RecordFields, TheNodesKnowTheirDatabase)
{
    FakeDatabase database;
    knet(1)->setKBase(&database);
    kernel::Node* owned = net(1)->createNeuronWithString(QStringLiteral("a"));
    kernel::Node* loose = net(2)->createNeuronWithString(QStringLiteral("b"));
    EXPECT_EQ(kbase(owned), &database);
    // The number comes from the database the net is attached to. A node of a net without one
    // answers 0, and so does no error check for its callers.
    EXPECT_EQ(kbaseID(owned), 7u);
    EXPECT_FALSE(kbaseReadOnly(owned));
    database.isReadOnly = true;
    EXPECT_TRUE(kbaseReadOnly(owned));
    EXPECT_EQ(kbase(loose), nullptr);
    EXPECT_EQ(kbaseID(loose), 0u);
    // No database means read-only: code that asks before it writes will then leave the node alone.
    EXPECT_TRUE(kbaseReadOnly(loose));
    EXPECT_EQ(kbase(nullptr), nullptr);

    KRecord* r = makeRecord(*m_brain);
    ASSERT_TRUE(owned->connectChildToContainer(r, 1));
    EXPECT_EQ(record(owned->parents().first()), r);
    // A link answers with a record only if its node is one. This link leads to a plain string
    // atom, so the result is null.
    EXPECT_EQ(record(kernel::Synapse(owned, 1)), nullptr);
    // Detached by hand, because the net outlives the local database and would be left with a
    // dangling pointer.
    knet(1)->setKBase(nullptr);
}

TEST_F(RecordFields, ChildWeightIsTheRootOfTheChildrenOverTheMultiplier)
{
    // The weight is the square root of the number of children, divided by the net's multiplier:
    // 100 children and a multiplier of 2 give 10 / 2 = 5. No children count as one, so the weight
    // is 1 and not 0.
    const struct {
        int children;
        float multiplier;
        float expected;
    } cases[] = {
        {0, 1.0f, 1.0f},    {1, 1.0f, 1.0f},   {2, 1.0f, 1.41421f},
        {100, 1.0f, 10.0f}, {100, 2.0f, 5.0f}, {1, 4.0f, 0.25f},
    };
    for (const auto& c : cases) {
        knet(4)->setMultiplier(c.multiplier);
        // Both numbers go into the name so that each case gets a new atom. With the same name the
        // links added by an earlier case would be counted too.
        auto* node = dynamic_cast<kernel::TreeNode*>(net(4)->createNeuronWithString(
            QStringLiteral("parent %1 %2").arg(c.children).arg(c.multiplier)));
        ASSERT_TRUE(node);
        for (int i = 0; i < c.children; ++i)
            ASSERT_TRUE(
                node->appendLink(net(4)->createNeuronWithString(QStringLiteral("c%1").arg(i))));
        EXPECT_NEAR(node->approximatedGlobalWeightOfChilds(), c.expected, 0.001f)
            << c.children << " " << c.multiplier;
    }
    // Net 0 is read afterwards to show that the multiplier belongs to one net: changing that of
    // net 4 has not touched it.
    knet(4)->setMultiplier(1.0f);
    EXPECT_FLOAT_EQ(knet(0)->multiplier(), 1.0f);
}

TEST_F(RecordFields, IndexedStringsShareOneCaseFoldedAtom)
{
    KRecord* a = makeRecord(*m_brain, PlainTextType);
    KRecord* b = makeRecord(*m_brain, PlainTextType);
    EXPECT_TRUE(a->setIndexedString(QStringLiteral("Hello World"), 1));
    EXPECT_TRUE(b->setIndexedString(QStringLiteral("hello world"), 1));
    kernel::Node* title = a->titleField();
    ASSERT_TRUE(title);
    EXPECT_EQ(b->titleField(), title);
    // One atom, linked from two records. The folded spellings meet in it, so neither record owns
    // it and a change of title must link another atom, not edit this one.
    EXPECT_EQ(title->count(), 2u);
    EXPECT_TRUE(title->userFlags() & kernel::kStringMark);
    // Only the case differs from what is stored, and folding leads to the same atom, so nothing
    // has changed.
    EXPECT_FALSE(a->setIndexedString(QStringLiteral("HELLO WORLD"), 1));

    // The record net folds no case.
    KRecord* c = makeRecord(*m_brain);
    KRecord* d = makeRecord(*m_brain);
    EXPECT_TRUE(c->setIndexedString(QStringLiteral("Hello World"), 0));
    EXPECT_TRUE(d->setIndexedString(QStringLiteral("hello world"), 0));
    EXPECT_NE(c->fieldWithNetID(0), d->fieldWithNetID(0));

    // Composed the same way whatever form came in.
    EXPECT_TRUE(a->setIndexedString(QStringLiteral("Cafe\u0301"), 5));
    // The first comment spells the accent as a separate combining character and the second as one
    // letter. Both are brought to the composed form before the lookup, so they share an atom.
    EXPECT_TRUE(b->setIndexedString(QStringLiteral("Caf\u00E9"), 5));
    EXPECT_EQ(a->commentField(), b->commentField());

    zarotest::LogCapture log;
    // The nets run from 0 to 9. A number past the end is refused with a log line and the record is
    // left as it was.
    EXPECT_FALSE(a->setIndexedString(QStringLiteral("x"), 10));
    EXPECT_TRUE(log.contains(QStringLiteral("has no net 10")));
}

TEST_F(RecordFields, IndexedTextCountsWordsAndCharacters)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    // The cases run in order on one record, so the expected change depends on the case before: the
    // same text twice changes nothing the second time, and removing the text counts as a change
    // only once. Characters are counted in the text as given, so "One, two; three." has 16,
    // although the words read back come folded and without the punctuation.
    const struct {
        QString text;
        bool changed, meta;
        quint32 words, characters;
        QString rebuilt;
    } cases[] = {
        {QStringLiteral("a b a"), true, true, 3, 5, QStringLiteral("a b a")},
        {QStringLiteral("a b a"), false, true, 3, 5, QStringLiteral("a b a")},
        {QStringLiteral("Single"), true, false, 1, 6, QStringLiteral("single")},
        {QStringLiteral("One, two; three."), true, true, 3, 16, QStringLiteral("one two three")},
        {QString(), true, false, 0, 0, QString()},
        {QString(), false, false, 0, 0, QString()},
        {QStringLiteral(""), false, false, 0, 0, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r->setIndexedString(c.text, 4), c.changed) << c.text.toStdString();
        kernel::Node* field = r->textField();
        EXPECT_EQ(r->numberOfWords(), c.words) << c.text.toStdString();
        EXPECT_EQ(r->numberOfCharacters(), c.characters) << c.text.toStdString();
        // Null and empty text both remove the field. There is no node to look into then, and the
        // counts above must be back at 0.
        if (c.text.isEmpty()) {
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_TRUE(field);
        // Text of several words is a node made of word atoms, while a single word is just that
        // word's atom.
        EXPECT_EQ(field->isMeta(), c.meta) << c.text.toStdString();
        EXPECT_EQ(field->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")), c.rebuilt);
    }
}

TEST_F(RecordFields, AnIndexedAtomLeavesWithTheFlushAfterItsLastRecord)
{
    KRecord* a = makeRecord(*m_brain, PlainTextType);
    KRecord* b = makeRecord(*m_brain, PlainTextType);
    ASSERT_TRUE(a->setIndexedString(QStringLiteral("shared words"), 4));
    ASSERT_TRUE(b->setIndexedString(QStringLiteral("Shared Words"), 4));
    kernel::Node* atom = a->textField();
    // The number is read while the atom still lives. Later checks look it up by number and never
    // follow the pointer, because the flush may have destroyed the node.
    const quint32 id = atom->ID();
    flush();

    ASSERT_TRUE(a->setIndexedString(QString(), 4));
    flush();
    EXPECT_EQ(net(4)->nodeWithID(id), atom) << "b still links it";
    // With this the last record lets go of the atom, yet it stays in the net until the flush.
    // Pointers to it remain usable up to then and not beyond.
    ASSERT_TRUE(b->setIndexedString(QStringLiteral("other"), 4));
    EXPECT_EQ(net(4)->nodeWithID(id), atom) << "gone only with the flush";
    flush();
    EXPECT_EQ(net(4)->nodeWithID(id), nullptr);
    // The words inside the text go as well once nothing else uses them.
    EXPECT_EQ(net(4)->lookupWord(QStringLiteral("shared")), nullptr);
    reopen();
    // The settings are made again after reopening, as in SetUp, so that the lookup below runs
    // under the same rules as before.
    configure();
    EXPECT_EQ(net(4)->nodeWithID(id), nullptr);
    EXPECT_TRUE(net(4)->lookupWord(QStringLiteral("other")));
}

// ---------------------------------------------------------------- strings

TEST_F(RecordFields, StringSettersCompareBeforeTheyStore)
{
    using Setter = bool (KRecord::*)(const QString&);
    // Both setters follow the same steps. They differ only in the last column: a changed comment
    // has to reach Spotlight, a changed MIME type does not.
    const struct {
        const char* name;
        Setter set;
        bool spotlight;
    } setters[] = {
        {"comment", &KRecord::setComment, true},
        {"MIME type", &KRecord::setMIMEType, false},
    };
    // The steps build on each other, each compared with the value the one before left. QString
    // treats null and empty as equal, so a setter that relied on its comparison alone would miss
    // the step from nothing to an empty string.
    const struct {
        QString value;
        bool changed;
    } steps[] = {
        {QString(), false},         // nothing stored, nothing given
        {QStringLiteral(""), true}, // an empty string is a value
        {QStringLiteral(""), false},
        {QStringLiteral("Note"), true},
        {QStringLiteral("Note"), false},
        {QStringLiteral("note"), true}, // case counts
        {QStringLiteral("Cafe\u0301"), true},
        {QStringLiteral("Caf\u00E9"), true}, // stored as given: no normalising
        {QString(), true},
        {QString(), false},
    };
    for (const auto& s : setters) {
        KRecord* r = makeRecord(*m_brain, PlainTextType);
        for (const auto& step : steps) {
            // Clears what the previous step marked, so that the marks checked below belong to this
            // step.
            flush();
            r->clearNeedsSpotlightFlush();
            EXPECT_EQ((r->*s.set)(step.value), step.changed)
                << s.name << " " << step.value.toStdString();
            EXPECT_EQ(r->isModified(), step.changed) << s.name;
            EXPECT_EQ(r->spotlightFlushNeeded(), step.changed && s.spotlight) << s.name;
        }
    }
    KRecord* r = makeRecord(*m_brain);
    r->setMIMEType(QStringLiteral("text/plain"));
    EXPECT_EQ(r->MIMEType(), QStringLiteral("text/plain"));
    r->setComment(QStringLiteral("c"));
    EXPECT_EQ(r->comment(), QStringLiteral("c"));
}

TEST_F(RecordFields, TitlesAreNeverEmptyAndMoveInTheWikiStrings)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    QSet<QString> wiki{QStringLiteral("Other")};
    EXPECT_EQ(r->title(), QStringLiteral(""));
    EXPECT_FALSE(r->setTitle(QString(), &wiki));
    EXPECT_FALSE(r->setTitle(QStringLiteral(""), &wiki));
    EXPECT_TRUE(r->setTitle(QStringLiteral("First"), &wiki));
    // The new title joins the set and unrelated entries stay. On the next change the old title has
    // to leave, or links would go on being made for a name no record carries.
    EXPECT_EQ(wiki, (QSet<QString>{QStringLiteral("Other"), QStringLiteral("First")}));
    flush();
    r->clearNeedsSpotlightFlush();
    EXPECT_FALSE(r->setTitle(QStringLiteral("First"), &wiki));
    // An empty title is refused and the old one is kept, in the record as well as in the set.
    EXPECT_FALSE(r->setTitle(QStringLiteral(""), &wiki));
    EXPECT_EQ(r->title(), QStringLiteral("First"));
    EXPECT_FALSE(r->spotlightFlushNeeded());
    EXPECT_TRUE(r->setTitle(QStringLiteral("Second"), &wiki));
    EXPECT_TRUE(r->spotlightFlushNeeded());
    EXPECT_EQ(wiki, (QSet<QString>{QStringLiteral("Other"), QStringLiteral("Second")}));
    // The set may be left out. A change of case alone is still a new title.
    EXPECT_TRUE(r->setTitle(QStringLiteral("second")));
    EXPECT_EQ(r->title(), QStringLiteral("second"));
}

TEST_F(RecordFields, ComparisonsAreExact)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    using Test = bool (KRecord::*)(const QString&) const;
    const struct {
        const char* name;
        QString& (*field)(KRecord&);
        Test test;
    } fields[] = {
        {"title", &A::title, &KRecord::titleIsEqualToString},
        {"comment", &A::comment, &KRecord::commentIsEqualToString},
        {"URL", &A::url, &KRecord::URLIsEqualToString},
        {"path", &A::path, &KRecord::pathIsEqualToString},
        {"UUID", &A::uuid, &KRecord::UUIDIsEqualToString},
    };
    // Null equals nothing, not even null, while an empty string equals an empty one. Composed and
    // decomposed accents differ, and a tilde in a path is compared as written and not expanded.
    const struct {
        QString stored, given;
        bool expected;
    } cases[] = {
        {QString(), QString(), false},
        {QString(), QStringLiteral(""), false},
        {QStringLiteral(""), QString(), false},
        {QStringLiteral(""), QStringLiteral(""), true},
        {QStringLiteral("Abc"), QStringLiteral("Abc"), true},
        {QStringLiteral("Abc"), QStringLiteral("abc"), false},
        {QStringLiteral("Abc"), QStringLiteral("Abcd"), false},
        {QStringLiteral("Caf\u00E9"), QStringLiteral("Cafe\u0301"), false},
        {QStringLiteral("~/x"), QStringLiteral("/home/x"), false},
    };
    for (const auto& f : fields)
        for (const auto& c : cases) {
            // The value is written straight into the record and not through a setter. That allows
            // states the setters refuse, such as an empty title.
            f.field(*r) = c.stored;
            EXPECT_EQ((r->*f.test)(c.given), c.expected) << f.name << " '" << c.stored.toStdString()
                                                         << "' '" << c.given.toStdString() << "'";
        }

    const QString uuid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    ASSERT_TRUE(r->setUUID(uuid));
    EXPECT_TRUE(r->UUIDIsEqualToString(uuid, KRecord::crcOfUUID(uuid)));
    // Flipping the lowest bit gives a wrong checksum for the right string, and that alone makes
    // the answer false. A caller who passes a checksum must therefore pass the one made by
    // crcOfUUID() for this very spelling.
    EXPECT_FALSE(r->UUIDIsEqualToString(uuid, KRecord::crcOfUUID(uuid) ^ 1));
    EXPECT_FALSE(r->UUIDIsEqualToString(uuid.toLower(), KRecord::crcOfUUID(uuid)));
    for (auto* field : {&A::comment, &A::url, &A::aliases, &A::script})
        field(*r) = QString();
    EXPECT_FALSE(r->hasComment() || r->hasURL() || r->hasAliases() || r->hasScript());
    // An empty comment is stored as a value, but it does not count as having a comment.
    A::comment(*r) = QStringLiteral("");
    EXPECT_FALSE(r->hasComment());
    A::comment(*r) = QStringLiteral("c");
    A::url(*r) = QStringLiteral("u");
    A::aliases(*r) = QStringLiteral("a");
    A::script(*r) = QStringLiteral("s");
    EXPECT_TRUE(r->hasComment() && r->hasURL() && r->hasAliases() && r->hasScript());
}

TEST_F(RecordFields, FieldComparisonsTakeTheStringOnlyWhereTheNetHasOne)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    // A null entry marks a net for which the record keeps no string. For these, 4 and 9, the
    // comparison looks at the node alone.
    const struct {
        quint32 netID;
        QString& (*stored)(KRecord&);
    } cases[] = {
        {1, &A::title}, {2, &A::url}, {3, &A::path}, {4, nullptr}, {5, &A::comment}, {9, nullptr},
    };
    for (const auto& c : cases) {
        if (c.stored) c.stored(*r) = QStringLiteral("Value");
        // No field is linked yet, so a null node is the right one and the string decides. The next
        // line shows both sides: the wrong case fails where a string is kept and is ignored
        // elsewhere.
        EXPECT_TRUE(r->fieldWithNetID(c.netID, nullptr, QStringLiteral("Value"))) << c.netID;
        EXPECT_EQ(r->fieldWithNetID(c.netID, nullptr, QStringLiteral("value")), !c.stored)
            << c.netID;
        ASSERT_TRUE(r->setIndexedString(QStringLiteral("Value"), c.netID));
        kernel::Node* field = r->fieldWithNetID(c.netID);
        EXPECT_TRUE(r->fieldWithNetID(c.netID, field, QStringLiteral("Value"))) << c.netID;
        // The string still matches, but a field is linked now and null is no longer its node. Both
        // halves have to agree.
        EXPECT_FALSE(r->fieldWithNetID(c.netID, nullptr, QStringLiteral("Value"))) << c.netID;
        EXPECT_EQ(r->fieldWithNetID(c.netID, field, QString()), !c.stored) << c.netID;
    }
}

// ---------------------------------------------------------------- occurrences

TEST_F(RecordFields, LinkingAFieldResetsTheOccurrencesItsNetKeeps)
{
    KRecord* a = makeRecord(*m_brain, PlainTextType);
    KRecord* b = makeRecord(*m_brain, PlainTextType);
    ASSERT_TRUE(a->setIndexedString(QStringLiteral("alpha beta"), 4));
    kernel::Node* alpha = net(4)->lookupWord(QStringLiteral("alpha"));
    // This read also stores the count in the node. The next lines show that linking and unlinking
    // a text field refresh that stored number at once.
    EXPECT_EQ(alpha->occurrences(), 1u);
    // A second record's text with the word: counted again at once.
    ASSERT_TRUE(b->setIndexedString(QStringLiteral("alpha gamma"), 4));
    EXPECT_EQ(alpha->occurrences(), 2u);
    ASSERT_TRUE(b->removeField(b->textField()));
    EXPECT_EQ(alpha->occurrences(), 1u);

    // Thumbnails keep their counts.
    kernel::Node* thumb = net(8)->createNeuronWithData(QByteArray("png"));
    ASSERT_TRUE(a->addField(thumb));
    EXPECT_EQ(thumb->occurrences(), 1u);
    ASSERT_TRUE(b->addField(thumb));
    // The thumbnail now has two links but still reports the count from before. It becomes 2 only
    // with the explicit reset, and it stays 2 after one link is removed. Code that needs the true
    // number for this net has to reset first.
    EXPECT_EQ(thumb->occurrences(), 1u);
    thumb->resetOccurrences();
    EXPECT_EQ(thumb->occurrences(), 2u);
    ASSERT_TRUE(b->removeField(thumb));
    EXPECT_EQ(thumb->occurrences(), 2u);
    // A field that is already gone cannot be removed again, and there is no null field to add.
    // Both answer false.
    EXPECT_FALSE(b->removeField(thumb));
    EXPECT_FALSE(b->addField(nullptr));
}

TEST_F(RecordFields, InvalidatingOccurrencesResetsTheSubtreeAndTheAncestors)
{
    // Three levels, so that a reset started at the middle one has to travel down to the words of
    // the child's text and up to the group above.
    KRecord* top = makeGroup(*m_brain);
    KRecord* group = makeGroup(*m_brain);
    KRecord* child = makeRecord(*m_brain, PlainTextType);
    ASSERT_TRUE(addChild(top, group));
    ASSERT_TRUE(addChild(group, child));
    ASSERT_TRUE(child->setIndexedString(QStringLiteral("deep word"), 4));
    kernel::Node* word = net(4)->lookupWord(QStringLiteral("deep"));
    EXPECT_EQ(word->occurrences(), 1u);
    // Linked behind the record model's back: the count stays until a reset.
    KRecord* stranger = makeRecord(*m_brain);
    ASSERT_TRUE(word->connectChildToContainer(stranger, 1));
    EXPECT_EQ(word->occurrences(), 1u);
    EXPECT_EQ(top->numberOfDeepWords(), 2);
    // A value that no count could give here: if it is still there afterwards, the reset did not
    // reach this group.
    A::deepWords(*top) = 99;

    // Started at the middle group, so both directions are tested: the word below now counts the
    // extra link, and the group above forgets its sum and will compute it when next asked.
    group->invalidateOccurrences();
    EXPECT_EQ(word->occurrences(), 2u);
    EXPECT_EQ(A::deepWords(*top), KRecord::kNotComputed);

    // Marking a record's fields for the flush counts them again too.
    KRecord* other = makeRecord(*m_brain);
    ASSERT_TRUE(word->connectChildToContainer(other, 1));
    // Two links were made directly and only the first has been counted so far. The text atom,
    // stranger and other make three, which the next reset has to find.
    EXPECT_EQ(word->occurrences(), 2u);
    A::deepWords(*top) = 99;
    // Goes further than the call on the group: it also marks the fields themselves as modified, so
    // the coming flush writes them.
    child->fieldsNeedFlush();
    EXPECT_EQ(word->occurrences(), 3u);
    EXPECT_EQ(A::deepWords(*top), KRecord::kNotComputed);
    EXPECT_TRUE(child->textField()->isModified());
}

} // namespace
