// Replicants (instances counted over parent links, the tree of groups above
// them) and duplicates (records sharing a field's value node).
#include "tests/record/RecordTreeSupport.h"

#include <functional>

using recordtest::addChild;
using recordtest::RecordTreeTest;

namespace {

// The fixture's helpers, open to the cases' functions.
class RecordReplicants : public RecordTreeTest {
public:
    using RecordTreeTest::base;
    using RecordTreeTest::doc;
    using RecordTreeTest::group;
    using RecordTreeTest::root;
};

TEST_F(RecordReplicants, InstancesCountOutsideTrashAndTags)
{
    struct Case {
        const char* name;
        // Places the record; answers nothing.
        std::function<void(RecordReplicants&, KRecord*)> place;
        quint32 replicants;
    };
    const QList<Case> cases = {
        {"nowhere", [](RecordReplicants&, KRecord*) {}, 0},
        {"one group",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
         },
         0},
        {"two groups",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
         },
         1},
        {"one group and two tags",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
             ASSERT_TRUE(addChild(t.group("Group", t.base.tags), r));
             ASSERT_TRUE(addChild(t.group("Group", t.base.tags), r));
         },
         0},
        {"one group and a group inside the trash",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
             ASSERT_TRUE(addChild(t.group("Group", t.base.trash), r));
         },
         0},
        {"one group and directly in the trash",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
             ASSERT_TRUE(addChild(t.base.trash, r));
         },
         1},
        {"directly in the tags group and the root",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.base.tags, r));
             ASSERT_TRUE(addChild(t.root, r));
         },
         1},
        {"twice in one group",
         [](RecordReplicants& t, KRecord* r) {
             KRecord* g = t.group("Group", t.root);
             ASSERT_TRUE(addChild(g, r));
             ASSERT_TRUE(addChild(g, r));
         },
         1},
        {"twice in one group and once in another",
         [](RecordReplicants& t, KRecord* r) {
             KRecord* g = t.group("Group", t.root);
             ASSERT_TRUE(addChild(g, r));
             ASSERT_TRUE(addChild(g, r));
             ASSERT_TRUE(addChild(t.group("Group", t.root), r));
         },
         2},
        {"deep below the root, and in a group below a tag",
         [](RecordReplicants& t, KRecord* r) {
             ASSERT_TRUE(addChild(t.group("Group", t.group("Group", t.group("Group", t.root))), r));
             ASSERT_TRUE(addChild(t.group("Group", t.group("Group", t.base.tags)), r));
         },
         0},
        {"a group that is in the trash and outside it",
         [](RecordReplicants& t, KRecord* r) {
             KRecord* g = t.group("Group", t.base.trash);
             ASSERT_TRUE(addChild(t.root, g));
             ASSERT_TRUE(addChild(g, r));
             ASSERT_TRUE(addChild(t.root, r));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = doc();
        c.place(*this, record);
        EXPECT_EQ(record->numberOfReplicants(), c.replicants);
        EXPECT_EQ(record->isReplicated(), c.replicants > 0);
    }
}

TEST_F(RecordReplicants, WithoutADatabaseEveryLinkCounts)
{
    KRecord* record = doc();
    ASSERT_TRUE(addChild(group("Group", base.trash), record));
    ASSERT_TRUE(addChild(group("Group", root), record));
    EXPECT_EQ(record->numberOfReplicants(), 0u);
    KRecordBase::setBaseOfBrain(m_brain.get(), nullptr);
    EXPECT_EQ(record->numberOfReplicants(), 1u);
    KRecordBase::setBaseOfBrain(m_brain.get(), &base);
}

// The tree as nested titles: "A(B(),C())".
QString shape(const QVariantMap& node)
{
    QStringList children;
    for (const QVariant& child : node.value(QStringLiteral("Childs")).toList())
        children << shape(child.toMap());
    const QVariant group = node.value(QString());
    const QString name = group.isValid() ? group.value<KRecord*>()->title() : QString();
    return name + "(" + children.join(",") + ")";
}

TEST_F(RecordReplicants, TheTreeHoldsOneChainPerPathDownToEachParent)
{
    KRecord* a = titled(group("Group", root), "A");
    KRecord* b = titled(group("Group", a), "B");
    titled(root, "R");
    KRecord* record = doc(a);
    ASSERT_TRUE(addChild(b, record));
    const QVariantMap tree = record->replicantsTree();
    EXPECT_EQ(shape(tree), "(R(A()),R(A(B())))");
    // Every node holds its group under the empty key and its own list.
    const QVariantList top = tree.value("Childs").toList();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].toMap().value(QString()).value<KRecord*>(), root);
    EXPECT_EQ(top[0].toMap().keys(), (QStringList{QString(), "Childs"}));
}

TEST_F(RecordReplicants, TheTreeLeavesOutPathsThroughTheTagsGroupButKeepsTheTrash)
{
    titled(root, "R");
    titled(base.trash, "Trash");
    KRecord* tag = titled(group("Group", base.tags), "Tag");
    KRecord* trashed = titled(group("Group", base.trash), "Old");
    KRecord* record = doc(tag);
    ASSERT_TRUE(addChild(trashed, record));
    ASSERT_TRUE(addChild(base.tags, record));
    EXPECT_EQ(shape(record->replicantsTree()), "(R(Trash(Old())))");

    // A group reached along two paths appears on both.
    KRecord* shared = titled(group("Group", root), "S");
    ASSERT_TRUE(addChild(trashed, shared));
    KRecord* inShared = doc(shared);
    EXPECT_EQ(shape(inShared->replicantsTree()), "(R(S()),R(Trash(Old(S()))))");

    EXPECT_EQ(shape(doc()->replicantsTree()), "()");
}

TEST_F(RecordReplicants, TheTreeOfADamagedCycleEnds)
{
    KRecord* a = titled(group("Group", root), "A");
    KRecord* b = titled(group("Group", a), "B");
    // B holds A as well: a cycle above the record.
    ASSERT_TRUE(addChild(b, a));
    titled(root, "R");
    KRecord* record = doc(b);
    EXPECT_EQ(shape(record->replicantsTree()), "(R(A(B())))");
}

// --- Duplicates ---------------------------------------------------------------

class RecordDuplicates : public RecordTreeTest {
public:
    using RecordTreeTest::base;
    using RecordTreeTest::doc;
    using RecordTreeTest::group;
    using RecordTreeTest::root;

    // Values carry the running case's name, so that cases never share them.
    QString scoped(const QString& value) const { return value + QStringLiteral("-") + scope; }
    KRecord* withURL(KRecord* r, const QString& url)
    {
        r->setStringURL(scoped(url));
        EXPECT_TRUE(r->setIndexedString(scoped(url), 2));
        return r;
    }
    KRecord* withText(KRecord* r, const QString& text, quint32 words = 100)
    {
        EXPECT_TRUE(r->setIndexedString(scoped(text), 4));
        r->setNumberOfWords(words);
        return r;
    }
    kernel::Node* data(int net, const QString& bytes)
    {
        return m_brain->neuralNetAtIndex(net)->createNeuronWithData(scoped(bytes).toUtf8());
    }
    KRecord* withImage(KRecord* r, const QString& bytes)
    {
        EXPECT_TRUE(r->setField(data(7, bytes), 7));
        return r;
    }
    KRecord* withThumbnail(KRecord* r, const QString& bytes)
    {
        EXPECT_TRUE(r->setThumbnailField(data(8, bytes), false));
        return r;
    }
    KRecord* withPath(KRecord* r, const QString& path)
    {
        r->setPath(scoped(path));
        r->setIndexed(true);
        EXPECT_TRUE(r->setIndexedString(scoped(path), 3));
        return r;
    }
    KRecord* inGroup(KRecord* r)
    {
        EXPECT_TRUE(addChild(group("Group", root), r));
        return r;
    }

    QString scope;
};

TEST_F(RecordDuplicates, LinksMatchLinksWithTheSameURL)
{
    const QString url = QStringLiteral("https://example.org/a");
    KRecord* bookmark = inGroup(withURL(doc(nullptr, BookmarkType), url));
    KRecord* other = inGroup(withURL(doc(nullptr, BookmarkType), url));
    KRecord* feed = inGroup(withURL(doc(nullptr, FeedType), url));
    KRecord* archive = inGroup(withURL(doc(nullptr, WebArchiveType), url));
    inGroup(withURL(doc(nullptr, BookmarkType), QStringLiteral("https://example.org/b")));

    EXPECT_EQ(bookmark->numberOfDuplicates(), 2u);
    EXPECT_TRUE(bookmark->isDuplicated());
    EXPECT_EQ(bookmark->duplicates(), (QList<KRecord*>{other, feed}));
    EXPECT_EQ(feed->duplicates(), (QList<KRecord*>{bookmark, other}));
    // The web archive has no text or picture field and is not indexed.
    EXPECT_EQ(archive->numberOfDuplicates(), 0u);
    EXPECT_TRUE(archive->duplicates().isEmpty());
}

TEST_F(RecordDuplicates, TheCandidateRulesOfTextAndPictures)
{
    struct Case {
        const char* name;
        // Makes the record and its candidates; answers the record.
        std::function<KRecord*(RecordDuplicates&)> make;
        quint32 duplicates;
    };
    const QList<Case> cases = {
        {"two plain texts of one text",
         [](RecordDuplicates& t) {
             t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "same words"));
             return t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "same words"));
         },
         1},
        {"plain text and RTF of one text",
         [](RecordDuplicates& t) {
             t.inGroup(t.withText(t.doc(nullptr, RTFType), "same words"));
             return t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "same words"));
         },
         1},
        {"a text alone",
         [](RecordDuplicates& t) {
             return t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "only here"));
         },
         0},
        {"a known and an unknown type",
         [](RecordDuplicates& t) {
             t.inGroup(t.withText(t.doc(nullptr, UnknownType), "same words"));
             return t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "same words"));
         },
         0},
        {"few words of an unknown type and one file size",
         [](RecordDuplicates& t) {
             KRecord* c = t.inGroup(t.withText(t.doc(nullptr, UnknownType), "few", 10));
             c->setFileSize(0x100000002ull);
             KRecord* r = t.inGroup(t.withText(t.doc(nullptr, UnknownType), "few", 10));
             r->setFileSize(0x100000002ull);
             return r;
         },
         1},
        {"few words of an unknown type and sizes differing above 32 bits",
         [](RecordDuplicates& t) {
             KRecord* c = t.inGroup(t.withText(t.doc(nullptr, UnknownType), "few", 10));
             c->setFileSize(0x200000002ull);
             KRecord* r = t.inGroup(t.withText(t.doc(nullptr, UnknownType), "few", 10));
             r->setFileSize(0x100000002ull);
             return r;
         },
         0},
        {"eleven words of an unknown type need no equal size",
         [](RecordDuplicates& t) {
             KRecord* c = t.inGroup(t.withText(t.doc(nullptr, UnknownType), "many", 11));
             c->setFileSize(1);
             return t.inGroup(t.withText(t.doc(nullptr, UnknownType), "many", 11));
         },
         1},
        {"two PDF documents of one text and different page counts",
         [](RecordDuplicates& t) {
             KRecord* c = t.inGroup(t.withText(t.doc(nullptr, PDFType), "paper"));
             c->setNumberOfPages(3);
             KRecord* r = t.inGroup(t.withText(t.doc(nullptr, PDFType), "paper"));
             r->setNumberOfPages(4);
             return r;
         },
         0},
        {"two PDF documents of one text and one page count",
         [](RecordDuplicates& t) {
             KRecord* c = t.inGroup(t.withText(t.doc(nullptr, PDFType), "paper"));
             c->setNumberOfPages(4);
             KRecord* r = t.inGroup(t.withText(t.doc(nullptr, PDFType), "paper"));
             r->setNumberOfPages(4);
             return r;
         },
         1},
        {"text and picture both shared: the smaller count",
         [](RecordDuplicates& t) {
             t.inGroup(t.withImage(t.withText(t.doc(nullptr, PDFType), "scan"), "pic"));
             t.inGroup(t.withText(t.doc(nullptr, PDFType), "scan"));
             return t.inGroup(t.withImage(t.withText(t.doc(nullptr, PDFType), "scan"), "pic"));
         },
         1},
        {"text shared, picture matching nothing else",
         [](RecordDuplicates& t) {
             t.inGroup(t.withText(t.doc(nullptr, PDFType), "scan"));
             return t.inGroup(t.withImage(t.withText(t.doc(nullptr, PDFType), "scan"), "own"));
         },
         0},
        {"pictures by their characteristics",
         [](RecordDuplicates& t) {
             t.inGroup(t.withImage(t.doc(nullptr, PictureType), "pixels"));
             t.inGroup(t.withImage(t.doc(nullptr, PDFType), "pixels"));
             return t.inGroup(t.withImage(t.doc(nullptr, PictureType), "pixels"));
         },
         2},
        {"a duplicate in the trash is not reported",
         [](RecordDuplicates& t) {
             KRecord* c = t.withText(t.doc(nullptr, PlainTextType), "same words");
             EXPECT_TRUE(addChild(t.group("Group", t.base.trash), c));
             return t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "same words"));
         },
         0},
        {"a record in the trash reports none",
         [](RecordDuplicates& t) {
             t.inGroup(t.withText(t.doc(nullptr, PlainTextType), "same words"));
             KRecord* r = t.withText(t.doc(nullptr, PlainTextType), "same words");
             EXPECT_TRUE(addChild(t.base.trash, r));
             return r;
         },
         0},
        {"a movie without a URL match falls back to its thumbnail",
         [](RecordDuplicates& t) {
             KRecord* c = t.withThumbnail(t.doc(nullptr, QuickTimeType), "frame");
             t.inGroup(t.withURL(c, "file:///movies/a.mov"));
             KRecord* r = t.withThumbnail(t.doc(nullptr, QuickTimeType), "frame");
             return t.inGroup(t.withURL(r, "file:///movies/b.mov"));
         },
         1},
        {"a movie thumbnail needs the same page count",
         [](RecordDuplicates& t) {
             KRecord* c = t.inGroup(t.withThumbnail(t.doc(nullptr, QuickTimeType), "frame"));
             c->setNumberOfPages(2);
             return t.inGroup(t.withThumbnail(t.doc(nullptr, QuickTimeType), "frame"));
         },
         0},
        {"a movie thumbnail never matches another type",
         [](RecordDuplicates& t) {
             t.inGroup(t.withThumbnail(t.doc(nullptr, PictureType), "frame"));
             return t.inGroup(t.withThumbnail(t.doc(nullptr, QuickTimeType), "frame"));
         },
         0},
        {"an indexed record without text falls back to its path",
         [](RecordDuplicates& t) {
             t.inGroup(t.withPath(t.doc(nullptr, PictureType), "~/Pictures/a.png"));
             return t.inGroup(t.withPath(t.doc(nullptr, PictureType), "~/Pictures/a.png"));
         },
         1},
        {"a record that is neither has no duplicates",
         [](RecordDuplicates& t) {
             t.inGroup(t.withPath(t.doc(nullptr, PictureType), "~/Pictures/a.png"));
             KRecord* r = t.inGroup(t.withPath(t.doc(nullptr, PictureType), "~/Pictures/a.png"));
             r->setIndexed(false);
             return r;
         },
         0},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        scope = QString::number(i);
        KRecord* record = c.make(*this);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->numberOfDuplicates(), c.duplicates);
        EXPECT_EQ(record->isDuplicated(), c.duplicates != 0);
        const QList<KRecord*> found = record->duplicates();
        EXPECT_EQ(quint32(found.size()), c.duplicates);
        EXPECT_FALSE(found.contains(record));
    }
}

TEST_F(RecordDuplicates, TheSearchHandsBackItsNodeAndString)
{
    KRecord* bookmark = inGroup(withURL(doc(nullptr, BookmarkType), "https://example.org/"));
    kernel::Node* node = nullptr;
    QString comparison;
    // Alone: 0, but the node and the string come back all the same.
    EXPECT_EQ(bookmark->collectDuplicateCandidates(base.trash, &node, &comparison), 0u);
    EXPECT_EQ(node, bookmark->URLField());
    EXPECT_EQ(comparison, bookmark->stringURL());

    KRecord* text = inGroup(withText(doc(nullptr, PlainTextType), "t"));
    inGroup(withText(doc(nullptr, PlainTextType), "t"));
    EXPECT_EQ(text->collectDuplicateCandidates(base.trash, &node, &comparison), 1u);
    EXPECT_EQ(node, text->textField());
    EXPECT_TRUE(comparison.isNull());
}

TEST_F(RecordDuplicates, SharedNodesOfURLsAndPathsNeedEqualStoredStrings)
{
    // The value nodes agree, the stored strings do not.
    KRecord* a = inGroup(withURL(doc(nullptr, BookmarkType), "https://example.org/page"));
    KRecord* b = inGroup(withURL(doc(nullptr, BookmarkType), "https://example.org/page"));
    ASSERT_EQ(a->URLField(), b->URLField());
    ASSERT_EQ(a->numberOfDuplicates(), 1u);
    b->setStringURL("https://example.org/other");
    EXPECT_EQ(a->numberOfDuplicates(), 0u);
    EXPECT_TRUE(a->duplicates().isEmpty());

    KRecord* c = inGroup(withPath(doc(nullptr, PictureType), "~/a.png"));
    KRecord* d = inGroup(withPath(doc(nullptr, PictureType), "~/a.png"));
    ASSERT_EQ(c->duplicates(), QList<KRecord*>{d});
    d->setPath("~/b.png");
    EXPECT_EQ(c->numberOfDuplicates(), 0u);
}

} // namespace
