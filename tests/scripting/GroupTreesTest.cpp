// Group trees, sort orders, and the text and HTML helpers of proxies.

#include "frameworks/foundation/WikiLinks.h"
#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/scripting/proxies/ZRRecordServerAndPlugins.h"
#include "platform/Dates.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <stdexcept>

using namespace scripttest;

namespace {

// Turns groups into nested dictionaries, orders record lists by numeric codes, and converts record
// text to HTML, rich text or marked links, checking the results. The tests build records in kbase
// through the fixture's group() and note(), call a proxy or a free helper, and compare the answer
// with the records or with fixed text. Deleting a record, unregistering the database and swapping
// the shared services change state that the lines after them rely on, so statements cannot be
// reordered freely.
class GroupTrees : public ScriptingTest {};

TEST_F(GroupTrees, NestedDictionariesInChildOrder)
{
    KRecord* a = group(QStringLiteral("A"));
    KRecord* b = group(QStringLiteral("B"), a);
    KRecord* c = group(QStringLiteral("C"));
    note(QStringLiteral("only a document"), c);
    const QVariantMap tree = ZRDatabase::databaseWithKBase(kbase)->treeOfGroups();
    // At the top, DB and UUID hold the same string, because a database goes by the UUID of its
    // root group. In the subtree of A further down, DB is still the root's UUID.
    EXPECT_EQ(tree.value("DB").toString(), kbase->rootGroup()->UUID());
    EXPECT_EQ(tree.value("UUID").toString(), kbase->rootGroup()->UUID());
    EXPECT_EQ(tree.value("Name").toString(), kbase->rootGroup()->title());
    // Child groups sit as a list of maps under one key of the parent's map, and the entries below
    // follow the same shape.
    const QVariantList top = tree.value(QString("")).toList();
    // The trash group is a group of the root too; look only at A and C.
    QVariantList mine;
    for (const QVariant& entry : top)
        if (entry.toMap().value("Name") != kbase->trashGroup()->title()) mine << entry;
    // Stops the test here on a wrong count, because the next lines index entries 0 and 1.
    ASSERT_EQ(mine.size(), 2);
    const QVariantMap aMap = mine[0].toMap();
    const QVariantMap cMap = mine[1].toMap();
    EXPECT_EQ(aMap.value("Name"), QVariant("A"));
    EXPECT_EQ(aMap.value("UUID").toString(), a->UUID());
    EXPECT_EQ(cMap.value("Name"), QVariant("C"));
    // C holds only a document, so its map has no child key at all, not an empty list. Readers must
    // test for the key.
    EXPECT_FALSE(cMap.contains(QString("")));
    const QVariantList below = aMap.value(QString("")).toList();
    ASSERT_EQ(below.size(), 1);
    EXPECT_EQ(below[0].toMap().value("UUID").toString(), b->UUID());
    EXPECT_FALSE(below[0].toMap().contains(QString("")));
    // DB is written once, at the top of a tree, and not repeated in nested groups.
    EXPECT_FALSE(aMap.contains("DB"));

    const QVariantMap subtree = ZRRecord::recordWithKRecord(a)->subtreeOfGroups();
    EXPECT_EQ(subtree.value("DB").toString(), kbase->rootGroup()->UUID());
    EXPECT_EQ(subtree.value("Name"), QVariant("A"));
}

TEST_F(GroupTrees, AGroupReplicatedBelowItselfEndsTheWalk)
{
    KRecord* a = group(QStringLiteral("A"));
    KRecord* b = group(QStringLiteral("B"), a);
    // Straight into the child table: the database's own rules refuse this.
    ASSERT_TRUE(addChild(b, a));
    QVariantMap tree;
    // A holds B and B holds A. The walk goes from A to B and stops there, so B's map has no child
    // key; without that stop it would recurse without end.
    groupTreeOfRecord(tree, kbase, a);
    const QVariantList below = tree.value(QString("")).toList();
    ASSERT_EQ(below.size(), 1);
    EXPECT_FALSE(below[0].toMap().contains(QString("")));
    // Takes the reversed link out again, so the cycle does not outlive the check.
    a->removeFromTable(b->childTable());
}

TEST_F(GroupTrees, GoneRecordGivesOnlyTheDatabase)
{
    KRecord* a = group(QStringLiteral("A"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(a);
    // The proxy was made before the deletion and can no longer find its record. The database is
    // still registered at this point, which is why DB survives; once that is removed too, the map
    // is empty.
    ASSERT_TRUE(kbase->deleteRecords({a}, nullptr, true, false));
    const QVariantMap tree = proxy->subtreeOfGroups();
    EXPECT_EQ(tree.keys(), QStringList{"DB"});
    KBase2::removeKBase(kbase);
    EXPECT_TRUE(proxy->subtreeOfGroups().isEmpty());
}

class Sorting : public ScriptingTest {
protected:
    static QStringList titles(const QList<KRecord*>& records)
    {
        QStringList list;
        for (KRecord* record : records)
            list << record->title();
        return list;
    }
};

TEST_F(Sorting, SortCodesOrderTheRecords)
{
    // Name order depends on the default locale, so it is pinned to keep the expected orders the
    // same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    KRecord* first = note(QStringLiteral("Item 10"));
    KRecord* second = note(QStringLiteral("item 2"));
    KRecord* third = note(QStringLiteral("Beta"));
    const QDateTime march = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // Creation runs 1, 3, 2 March and modification 6, 1, 6 March for first, second, third. The two
    // equal modification dates are there to test ties.
    first->setCreationDate(march);
    second->setCreationDate(march.addDays(2));
    third->setCreationDate(march.addDays(1));
    first->setModificationDate(march.addDays(5));
    second->setModificationDate(march);
    third->setModificationDate(march.addDays(5));
    first->setSignal(0.2f);
    second->setSignal(0.9f);
    third->setSignal(0.5f);
    struct Case {
        int code;
        QStringList order;
    };
    const QList<KRecord*> input{first, second, third};
    // Code 0 ignores case and compares digits as numbers, so 2 precedes 10. Newest creation first
    // (3, 2, 1 March) and highest signal first (0.9, 0.5, 0.2) both give item 2, Beta, Item 10,
    // the order expected for 3 and 6. Code 4 puts 6 March before 1 March. The unknown code 99
    // leaves the input as it was.
    for (const Case& c : {Case{0, {"Beta", "item 2", "Item 10"}},
                          Case{3, {"item 2", "Beta", "Item 10"}},
                          // Equal dates keep their order.
                          Case{4, {"Item 10", "Beta", "item 2"}},
                          Case{6, {"item 2", "Beta", "Item 10"}},
                          Case{99, {"Item 10", "item 2", "Beta"}}}) {
        SCOPED_TRACE(c.code);
        // The sort works in place, so every case starts from a fresh copy; otherwise ties and code
        // 99 would show the previous case's order.
        QList<KRecord*> records = input;
        sortRecordsBy(records, c.code);
        EXPECT_EQ(titles(records), c.order);
    }
    EXPECT_EQ(compareByCreation(first, first), 0);
    // The older record on the left gives 1 and so sorts later: newest first.
    EXPECT_EQ(compareByCreation(first, second), 1);
    EXPECT_EQ(compareByCreation(second, first), -1);
}

TEST_F(Sorting, ChildrenSortedByCodeAndGroupSortSettings)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    note(QStringLiteral("b"), folder);
    note(QStringLiteral("A"), folder);
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(folder);
    const ZRRecordList byName = proxy->childrenSortedBy(0);
    ASSERT_EQ(byName.size(), 2);
    EXPECT_EQ(byName[0]->name(), QStringLiteral("A"));
    // Code 6 brings back the order in which the notes were added, b before A, not the name order.
    const ZRRecordList own = proxy->childrenSortedBy(6);
    EXPECT_EQ(own[0]->name(), QStringLiteral("b"));
}

class TextHelpers : public ScriptingTest {};

TEST_F(TextHelpers, HtmlOfTextAndRichText)
{
    KRecord* plain = note(QStringLiteral("Plain"), nullptr, QStringLiteral("a < b & c"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(plain);
    // The text is escaped but gets no surrounding markup.
    EXPECT_EQ(proxy->plainTextAsHTML(), QStringLiteral("a &lt; b &amp; c"));

    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Hello "), bold);
    cursor.insertText(QStringLiteral("world"));
    const QString html = htmlOfRichText(document);
    EXPECT_TRUE(html.contains(QStringLiteral("Hello")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight")));
    // The result is a fragment to be placed in another page: inline styles stay, the document
    // frame goes. The tags are searched without their closing bracket, so one with attributes is
    // caught as well.
    for (const char* element : {"<html", "<body", "<head", "<meta", "<title", "</body"})
        EXPECT_FALSE(html.contains(QLatin1String(element), Qt::CaseInsensitive)) << element;

    KRecord* empty = makeRecord(*kbase, RTFType);
    EXPECT_TRUE(ZRRecord::recordWithKRecord(empty)->richTextAsHTML().isNull());
}

// Services whose converter throws while fail is set, and which count how often the helper is
// ended.
class FailingHelper : public FakeScripting {
public:
    int kills = 0;
    bool fail = true;
    std::unique_ptr<QTextDocument> RTFDWithHTML(const QString& html, const QString&, bool) override
    {
        if (fail) throw std::runtime_error("connection lost");
        auto document = std::make_unique<QTextDocument>();
        document->setHtml(html);
        return document;
    }
    void killZaroHelper() override { ++kills; }
};

TEST_F(TextHelpers, HelperFailureIsLoggedAndEndsTheHelper)
{
    FailingHelper helper;
    // The services are shared by pointer and helper is a local, so the fixture's own object is put
    // back at the end of the test.
    ScriptingServices::setShared(&helper);
    zarotest::LogCapture log;
    // A null text is answered before the converter is reached: helper would have thrown, and kills
    // stays 0.
    EXPECT_EQ(RTFDWithHTML(QString(), QString(), false), nullptr);
    EXPECT_EQ(helper.kills, 0);
    // The exception does not leave the free function. It is logged with the method name and its
    // message, the helper is ended once, and the caller gets null.
    EXPECT_EQ(RTFDWithHTML(QStringLiteral("<b>x</b>"), QString(), false), nullptr);
    EXPECT_EQ(helper.kills, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("RTFDWithHTML:baseURL:allowRemoteRequest:")));
    EXPECT_TRUE(log.contains(QStringLiteral("connection lost")));
    // A failure is not remembered; the next call asks the converter again.
    helper.fail = false;
    std::unique_ptr<QTextDocument> text = RTFDWithHTML(QStringLiteral("<b>x</b>"), QString(), false);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("x"));
    ScriptingServices::setShared(&scripting);
}

TEST_F(TextHelpers, LinksAreMarkedByNameOrMashedWords)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("See Project Plan and ProjectPlan today"));
    // Names match without regard to case, so "project plan" finds "Project Plan". "ProjectPlan" is
    // not that name and stays unmarked while the last argument is false, hence 1.
    EXPECT_EQ(highlightLinks(document, {QStringLiteral("project plan")}, false), 1);
    QTextCursor cursor(&document);
    // charFormat() describes the character before the cursor. Position 6 reads the "r" of
    // "Project"; position 1 reads the "S" of "See".
    cursor.setPosition(6);
    EXPECT_TRUE(cursor.charFormat().isAnchor());
    // A link by name that the item-link resolution takes.
    const QString href = cursor.charFormat().anchorHref();
    EXPECT_TRUE(isVarnoWikiStringURL(href)) << href.toStdString();
    EXPECT_TRUE(varnoWikiID(href).isNull()) << href.toStdString();
    cursor.setPosition(1);
    EXPECT_FALSE(cursor.charFormat().isAnchor());

    QTextDocument mashed;
    mashed.setPlainText(QStringLiteral("See Project Plan and ProjectPlan today"));
    // No names are given, so the one hit is the joined word "ProjectPlan".
    EXPECT_EQ(highlightLinks(mashed, {}, true), 1);

    // With automatic wiki links off nothing is marked.
    QTextDocument untouched;
    untouched.setPlainText(QStringLiteral("Plan"));
    // A record with exactly this title exists, so the missing anchor is not for want of a matching
    // name.
    note(QStringLiteral("Plan"));
    highlightWikiLinksOfRecord(untouched, nullptr);
    QTextCursor start(&untouched);
    start.setPosition(1);
    EXPECT_FALSE(start.charFormat().isAnchor());
}

} // namespace
