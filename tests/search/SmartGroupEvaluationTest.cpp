// Smart groups evaluated against a database: text terms through the term
// search, attribute conditions, any and all modes, metadata keys, tags, the
// scope, the clean-up of ancestors and trash, smart groups bounded by smart
// groups, and the counts.

#include "Zaro/record/SmartGroup.h"
#include "tests/search/SearchTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Puts a few records into a new database, sets conditions on SmartGroup objects and compares the
// sorted titles of the matches with fixed lists or with a direct term search. Loose conditions go
// straight to findSmartGroup through found(), while conditions held by a record are evaluated
// through that record or through childrenForRecord(). Both ways share the open databases and the
// shared services, which the fixture prepares before a test body runs. Where a test binds
// conditions to a database with setKBase, it gives that database's root group a UUID first.
class SmartGroupEvaluation : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        // Has to come first: the base installs its own table-driven services, which would
        // overwrite the ones set below, and it opens db, which is still null before this call.
        SearchTest::SetUp();
        // The real evaluation answers smart groups' results.
        KBaseServices::setShared(&plain);
        // The class form of findSmartGroup and conditions bound to a database work on the open
        // databases, so db has to be among them.
        KBase2::addKBase(db);
    }

    // A smart-group record in parent holding the conditions.
    KRecord* smartRecord(const SmartGroupRef& conditions, KRecord* parent = nullptr)
    {
        KRecord* record = makeRecord(*db, SmartGroupType);
        record->setTitle(QStringLiteral("Smart"));
        // Tests go on changing and reading the conditions through their own pointer after this
        // call, for example a->setKBase() and terms->cachedNumberOfResults(), so the record has to
        // hold that very object and not a copy.
        record->setSmartGroup(conditions);
        EXPECT_TRUE(addChild(parent ? parent : db->rootGroup(), record));
        return record;
    }
    // Sorting frees the expected lists from the order of evaluation. A result without a value and
    // an empty result both come out as an empty list here, so tests that must tell them apart ask
    // has_value() on the result itself.
    QStringList found(SmartGroup& g, KRecord* record = nullptr, KRecord* scope = nullptr)
    {
        return sorted(titles(db->findSmartGroup(&g, record, scope)));
    }

    // A member because setShared is given its address, so it has to live as long as the test runs.
    dbtest::FakeServices plain{clock};
};

TEST_F(SmartGroupEvaluation, TermsAttributesAndModes)
{
    // The word apple is in the titles of Red apple and Apple pie but in the text of Green pear, so
    // a title term and a text term give different results.
    KRecord* red = document(QStringLiteral("Red apple"), QStringLiteral("fruit on the table"));
    red->setLabel(2);
    KRecord* green = document(QStringLiteral("Green pear"), QStringLiteral("apple tree"));
    // Made as RTFType, yet the attributes-only case below finds it with a condition on RTFDType:
    // the condition takes both types as one kind.
    document(QStringLiteral("Blue sky"), QStringLiteral("weather"), RTFType)->setLabel(2);
    document(QStringLiteral("Apple pie"), QStringLiteral("recipe"), PDFType);
    Q_UNUSED(green);

    // The setters capture nothing, so they fit in a plain function pointer. Cases that don't call
    // setCondition run in all mode, the default; setCondition(0) switches to any mode.
    struct Case {
        const char* what;
        void (*set)(SmartGroup&);
        QStringList expected;
    } cases[] = {
        {"a title term",
         [](SmartGroup& g) { g.setTitle(QStringLiteral("apple")); },
         {QStringLiteral("Apple pie"), QStringLiteral("Red apple")}},
        {"a text term",
         [](SmartGroup& g) { g.setText(QStringLiteral("apple")); },
         {QStringLiteral("Green pear")}},
        {"any mode: a title term or a label",
         [](SmartGroup& g) {
             // The title gives Apple pie, the label gives Red apple and Blue sky, and any mode
             // joins them to three records.
             g.setCondition(0);
             g.setTitle(QStringLiteral("pie"));
             g.setLabel(2, false);
         },
         {QStringLiteral("Apple pie"), QStringLiteral("Blue sky"), QStringLiteral("Red apple")}},
        {"all mode: a title term and a kind",
         [](SmartGroup& g) {
             // The title alone matches Red apple and Apple pie; the kind then leaves only the PDF.
             g.setTitle(QStringLiteral("apple"));
             g.setContentType(PDFType, false);
         },
         {QStringLiteral("Apple pie")}},
        {"all mode: a title term and a label",
         [](SmartGroup& g) {
             g.setTitle(QStringLiteral("apple"));
             g.setLabel(2, false);
         },
         {QStringLiteral("Red apple")}},
        {"every field",
         [](SmartGroup& g) { g.setAll(QStringLiteral("apple")); },
         {QStringLiteral("Apple pie"), QStringLiteral("Green pear"), QStringLiteral("Red apple")}},
        {"all mode: every field and a title term must both hold",
         [](SmartGroup& g) {
             // Apple in every field matches three records, and green in the title holds for Green
             // pear alone, whose apple is in its text. Both conditions must hold for the same
             // record, not for the same field.
             g.setAll(QStringLiteral("apple"));
             g.setTitle(QStringLiteral("green"));
         },
         {QStringLiteral("Green pear")}},
        {"all mode: different terms in two fields",
         [](SmartGroup& g) {
             // Apple pie also matches the title, but its text is recipe, so it drops out.
             g.setTitle(QStringLiteral("apple"));
             g.setText(QStringLiteral("fruit"));
         },
         {QStringLiteral("Red apple")}},
        {"any mode: different terms in two fields",
         [](SmartGroup& g) {
             // No record satisfies both terms; each of the two found records satisfies one.
             g.setCondition(0);
             g.setTitle(QStringLiteral("sky"));
             g.setText(QStringLiteral("fruit"));
         },
         {QStringLiteral("Blue sky"), QStringLiteral("Red apple")}},
        {"attributes only",
         [](SmartGroup& g) { g.setContentType(RTFDType, false); },
         {QStringLiteral("Blue sky")}},
        {"all mode: nothing left ends early",
         [](SmartGroup& g) {
             // The title term already leaves no record, so in all mode the tag cannot bring one
             // back.
             g.setTitle(QStringLiteral("nowhere"));
             g.setTags(QStringLiteral("anything"));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        EXPECT_EQ(found(g), c.expected);
    }

    SmartGroup invalid;
    // Conditions that were never set and a null pointer both give no value, which differs from a
    // search that ran and matched nothing. That is why found() isn't used here.
    EXPECT_FALSE(db->findSmartGroup(&invalid, nullptr, nullptr).has_value());
    EXPECT_FALSE(db->findSmartGroup(nullptr, nullptr, nullptr).has_value());
}

TEST_F(SmartGroupEvaluation, ASavedSearchFindsWhatItsSearchFound)
{
    // Ships stands in the text of Harbour, the comment of Notes and the title of Ships. Harbour
    // has no label, and Other has the label without the word, so neither the term nor the label
    // can decide a combined case alone.
    document(QStringLiteral("Harbour"), QStringLiteral("ships"));
    KRecord* noted = document(QStringLiteral("Notes"), QStringLiteral("nothing"));
    setComment(noted, QStringLiteral("ships at sea"));
    document(QStringLiteral("Ships"), QStringLiteral("log"))->setLabel(1);
    document(QStringLiteral("Other"), QStringLiteral("trains"))->setLabel(1);
    noted->setLabel(1);

    struct Case {
        const char* what;
        quint32 within;
        quint32 label;
    } cases[] = {
        {"every field, the stored default", 0xFFFF, 0x7FFFFFFF},
        {"every field and a label", 0xFFFF, 1},
        {"the five text fields and a label", 0x3D, 1},
        {"title and text", KFindTitle | KFindText, 0x7FFFFFFF},
        {"title and text and a label", KFindTitle | KFindText, 1},
        {"comment and text and a label", KFindComment | KFindText, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KBase2::FindTermOptions options;
        options.within = c.within;
        options.label = c.label;
        // No titles are written out as expected: the direct search with the same fields and label
        // is the measure, and the saved conditions must agree with it.
        const QStringList searched = sorted(titles(db->findTerm(QStringLiteral("ships"), options)));
        SmartGroup saved;
        saved.setTerm(QStringLiteral("ships"), c.within, c.label, -1, -1, -1);
        EXPECT_EQ(found(saved), searched);
        // Without this, the comparison above would also pass if both searches found nothing.
        EXPECT_FALSE(searched.isEmpty());
    }
}

TEST_F(SmartGroupEvaluation, ScopeAncestorsAndTrash)
{
    KRecord* projects = document(QStringLiteral("Projects"), QString(), GroupType);
    KRecord* inside =
        document(QStringLiteral("Plan inside"), QStringLiteral("plan"), PlainTextType, projects);
    document(QStringLiteral("Plan outside"), QStringLiteral("plan"));
    KRecord* trashed = document(QStringLiteral("Plan trashed"), QStringLiteral("plan"),
                                PlainTextType, db->trashGroup());
    Q_UNUSED(inside);
    Q_UNUSED(trashed);

    SmartGroup g;
    g.setText(QStringLiteral("plan"));
    EXPECT_EQ(found(g),
              (QStringList{QStringLiteral("Plan inside"), QStringLiteral("Plan outside")}))
        << "the trash holds records: they are left out";
    // The third argument of found() is the scope: only the record inside Projects is left,
    // although the one outside matches the text too.
    EXPECT_EQ(found(g, nullptr, projects), QStringList{QStringLiteral("Plan inside")});
    EXPECT_EQ(found(g, nullptr, db->rootGroup()).size(), 2) << "the root bounds nothing";

    // A smart group never lists the groups that hold it.
    SmartGroup groups;
    // Projects is itself a group and so meets this condition, which makes it a candidate for its
    // own smart group's results.
    groups.setContentType(GroupType, false);
    // The record gets a copy, so the loose conditions stay apart from it and can be evaluated
    // without a holder at the end.
    KRecord* holder = smartRecord(std::make_shared<SmartGroup>(groups), projects);
    const QStringList listed = sorted(titles(holder->smartGroupChildren()));
    EXPECT_FALSE(listed.contains(QStringLiteral("Projects")));
    EXPECT_FALSE(listed.contains(QStringLiteral("Smart")));
    // The same conditions evaluated without a record do list Projects, so it was missing above
    // because it holds the smart group, not because it fails the condition.
    EXPECT_EQ(found(groups), QStringList{QStringLiteral("Projects")});
}

TEST_F(SmartGroupEvaluation, SmartGroupsBoundedBySmartGroups)
{
    document(QStringLiteral("Pasta one"), QStringLiteral("cook"), PDFType);
    document(QStringLiteral("Pasta two"), QStringLiteral("cook"));
    document(QStringLiteral("Rice"), QStringLiteral("cook"), PDFType);

    auto pdfs = std::make_shared<SmartGroup>();
    pdfs->setContentType(PDFType, false);
    KRecord* pdfRecord = smartRecord(pdfs);
    SmartGroup pasta;
    pasta.setTitle(QStringLiteral("pasta"));
    // The scope is itself a smart group: its results are Pasta one and Rice, and the title term
    // leaves Pasta one. Pasta two has the right title but isn't a PDF.
    EXPECT_EQ(found(pasta, nullptr, pdfRecord), QStringList{QStringLiteral("Pasta one")});

    // Two smart groups bounding each other: nothing, a log line, no hang.
    auto a = std::make_shared<SmartGroup>();
    a->setText(QStringLiteral("cook"));
    auto b = std::make_shared<SmartGroup>();
    b->setText(QStringLiteral("cook"));
    KRecord* aRecord = smartRecord(a);
    KRecord* bRecord = smartRecord(b);
    ASSERT_TRUE(aRecord->setUUID(QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001")));
    ASSERT_TRUE(bRecord->setUUID(QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002")));
    // A binding follows the UUID of the database's root group, as the end of
    // ResultsAndCountsOfSmartGroupRecords shows by changing it, so it is set before setKBase is
    // called.
    ASSERT_TRUE(db->rootGroup()->setUUID(QStringLiteral("DDDDDDDD-0000-4000-8000-000000000003")));
    // Evaluating aRecord now needs the results of bRecord, which in turn need those of aRecord.
    a->setKBase(db, bRecord);
    b->setKBase(db, aRecord);
    // Makes sure the bound took hold; without it there would be no cycle to test.
    ASSERT_EQ(a->group(), bRecord);
    zarotest::LogCapture log;
    const std::optional<kernel::NodeArray> cyclic = aRecord->smartGroupChildren();
    // A cycle gives an empty array and not a missing value, and the count kept is 0 rather than
    // the -1 of conditions that haven't been evaluated.
    ASSERT_TRUE(cyclic.has_value());
    EXPECT_TRUE(cyclic->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("refers to itself")));
    EXPECT_EQ(a->cachedNumberOfResults(), 0);
}

TEST_F(SmartGroupEvaluation, MetaDataKeysAndTags)
{
    // The names are crossed on purpose: Ann is an author of Paper and a keyword of Letter, so a
    // search that ignored the key would find both records in either case. The conditions use lower
    // case, so matching must also ignore case.
    KRecord* paper = document(QStringLiteral("Paper"), QStringLiteral("words"));
    paper->setMetaData(QVariantMap{{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann Lee")},
                                   {QStringLiteral("kMDItemKeywords"), QStringLiteral("Bob")}});
    KRecord* letter = document(QStringLiteral("Letter"), QStringLiteral("words"));
    letter->setMetaData(QVariantMap{{QStringLiteral("kMDItemAuthors"), QStringLiteral("Bob Ray")},
                                    {QStringLiteral("kMDItemKeywords"), QStringLiteral("Ann")}});
    KRecord* tags = makeGroup(*db, QStringLiteral("Tags"));
    addChild(db->rootGroup(), tags);
    // Passes the root and trash groups in again unchanged and makes the new group the one whose
    // subgroups act as tags.
    db->setSpecialGroups(db->rootGroup(), db->trashGroup(), tags, nullptr);
    KRecord* urgent = document(QStringLiteral("urgent"), QString(), GroupType, tags);
    // Letter already lies in the root; being a child of urgent as well is what gives it the tag.
    // It must still be listed just once.
    addChild(urgent, letter);

    struct Case {
        const char* what;
        void (*set)(SmartGroup&);
        QStringList expected;
    } cases[] = {
        {"the author is Ann",
         [](SmartGroup& g) {
             g.setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("ann")}});
         },
         {QStringLiteral("Paper")}},
        {"the keyword is Ann",
         [](SmartGroup& g) {
             g.setMetaDataDictionary({{QStringLiteral("kMDItemKeywords"), QStringLiteral("ann")}});
         },
         {QStringLiteral("Letter")}},
        {"an unknown key",
         [](SmartGroup& g) {
             // A key that no record has matches nothing; the condition isn't dropped as if it were
             // unset.
             g.setMetaDataDictionary({{QStringLiteral("kMDItemNothing"), QStringLiteral("ann")}});
         },
         {}},
        {"a tag",
         [](SmartGroup& g) { g.setTags(QStringLiteral("urgent")); },
         {QStringLiteral("Letter")}},
        {"a tag and a text term in all mode",
         [](SmartGroup& g) {
             // The tag holds for Letter and the title for Paper, so all mode is left with nothing,
             // while the any-mode case after it gets both.
             g.setTags(QStringLiteral("urgent"));
             g.setTitle(QStringLiteral("paper"));
         },
         {}},
        {"a tag or a title in any mode",
         [](SmartGroup& g) {
             g.setCondition(0);
             g.setTags(QStringLiteral("urgent"));
             g.setTitle(QStringLiteral("paper"));
         },
         {QStringLiteral("Letter"), QStringLiteral("Paper")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        EXPECT_EQ(found(g), c.expected);
    }
}

TEST_F(SmartGroupEvaluation, ResultsAndCountsOfSmartGroupRecords)
{
    document(QStringLiteral("One"), QString(), PDFType);
    document(QStringLiteral("Two"), QString(), PDFType);
    document(QStringLiteral("Three"), QStringLiteral("term"));

    auto fast = std::make_shared<SmartGroup>();
    fast->setContentType(PDFType, false);
    auto terms = std::make_shared<SmartGroup>();
    terms->setText(QStringLiteral("term"));
    ASSERT_TRUE(db->rootGroup()->setUUID(QStringLiteral("DDDDDDDD-0000-4000-8000-000000000003")));
    // A null group binds the conditions to the whole database.
    fast->setKBase(db, nullptr);
    terms->setKBase(db, nullptr);
    KRecord* fastRecord = smartRecord(fast);
    KRecord* termRecord = smartRecord(terms);

    EXPECT_EQ(fast->numberOfResults(), 2) << "attributes only: counted at once";
    EXPECT_EQ(terms->numberOfResults(), 0) << "a term search waits for its evaluation";
    // -1 means that no count is kept yet, which numberOfResults() reports as 0 for a term search.
    // Evaluating the record below stores the real count in the shared conditions.
    EXPECT_EQ(terms->cachedNumberOfResults(), -1);
    EXPECT_EQ(sorted(titles(termRecord->smartGroupChildren())),
              QStringList{QStringLiteral("Three")});
    EXPECT_EQ(terms->numberOfResults(), 1);
    EXPECT_EQ(termRecord->smartGroupNumberOfResults(), 1);

    // The record tree and the term search read the same results.
    EXPECT_EQ(sorted(titles(fastRecord->nodeChildren())),
              (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    KBase2::FindTermOptions options;
    // Choosing a smart-group record as the selection limits the term search to its results, here
    // One and Two, of which the title term keeps Two.
    options.selection = {fastRecord};
    options.within = KFindTitle;
    EXPECT_EQ(titles(db->findTerm(QStringLiteral("two"), options)),
              QStringList{QStringLiteral("Two")});

    // The class form runs over every open database; a smart group of a
    // database that is not open collects nothing.
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    configure(*other);
    KBase2::addKBase(other);
    document(QStringLiteral("Elsewhere"), QString(), PDFType, nullptr, other);
    SmartGroup everywhere;
    everywhere.setContentType(PDFType, false);
    EXPECT_EQ(
        sorted(titles(KBase2::findSmartGroup(&everywhere))),
        (QStringList{QStringLiteral("Elsewhere"), QStringLiteral("One"), QStringLiteral("Two")}));
    // These conditions are bound to no database and no record is given, so both open databases
    // contribute: One, Two and Elsewhere make 3.
    EXPECT_EQ(sorted(titles(everywhere.childrenForRecord(nullptr))).size(), 3);
    EXPECT_EQ(everywhere.cachedNumberOfResults(), 3);

    // Conditions bound to another database collect nothing for this record;
    // bound to a database that is not open, nothing at all.
    ASSERT_TRUE(
        other->rootGroup()->setUUID(QStringLiteral("EEEEEEEE-0000-4000-8000-000000000004")));
    // The record stays in db while its conditions now name the other database. Evaluated for the
    // record they give no value; evaluated without a record they collect from the database they
    // name.
    fast->setKBase(other, nullptr);
    EXPECT_FALSE(fastRecord->smartGroupChildren().has_value());
    EXPECT_EQ(sorted(titles(fast->childrenForRecord(nullptr))),
              QStringList{QStringLiteral("Elsewhere")});
    SmartGroup gone;
    gone.setContentType(PDFType, false);
    QByteArray bytes = gone.data();
    SmartGroupRef unknown = SmartGroup::withData(bytes);
    unknown->setKBase(other, nullptr);
    // The binding above was made under the old UUID. With a new one on the root group, no open
    // database answers to it any more, although other itself is still open.
    ASSERT_TRUE(
        other->rootGroup()->setUUID(QStringLiteral("FFFFFFFF-0000-4000-8000-000000000005")));
    EXPECT_FALSE(unknown->childrenForRecord(nullptr).has_value());
    EXPECT_EQ(unknown->cachedNumberOfResults(), 0);
}

TEST_F(SmartGroupEvaluation, ACopyInAnotherDatabaseBelongsToThatDatabase)
{
    ASSERT_TRUE(db->rootGroup()->setUUID(QStringLiteral("DDDDDDDD-0000-4000-8000-000000000003")));
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    configure(*other);
    KBase2::addKBase(other);
    // The two databases need different root UUIDs, or a binding could not tell them apart.
    ASSERT_TRUE(
        other->rootGroup()->setUUID(QStringLiteral("EEEEEEEE-0000-4000-8000-000000000004")));
    KRecord* scope = document(QStringLiteral("Scope"), QString(), GroupType);
    ASSERT_TRUE(scope->setUUID(QStringLiteral("CCCCCCCC-0000-4000-8000-000000000006")));

    auto conditions = std::make_shared<SmartGroup>();
    conditions->setLabel(4, false);
    conditions->setKBase(db, scope);
    EXPECT_EQ(conditions->kbase(), db);
    EXPECT_EQ(conditions->group(), scope);
    KRecord* original = smartRecord(conditions);

    KRecord* copy = makeRecord(*other, SmartGroupType);
    ASSERT_TRUE(copy->copyPropertiesFrom(original));
    // smartGroup() returns a more general type, and a failed cast gives null, so the assertion
    // below also checks that the copy really has SmartGroup conditions.
    auto copied = std::dynamic_pointer_cast<SmartGroup>(copy->smartGroup());
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, conditions) << "never shared";
    EXPECT_EQ(copied->label(), 4u);
    EXPECT_EQ(copied->kbase(), other);
    EXPECT_EQ(copied->group(), nullptr) << "the bounding group stays behind";
    // Rebinding the copy must leave the original's own binding as it was.
    EXPECT_EQ(conditions->kbase(), db);
}

TEST_F(SmartGroupEvaluation, NewSmartGroupsGetTheModelsConditions)
{
    document(QStringLiteral("Paper"), QString(), PDFType);
    document(QStringLiteral("Note"));
    KBaseServices::NewSmartGroup pdf;
    pdf.contentType = PDFType;
    KRecord* record = db->createSmartGroupNamed(QStringLiteral("All PDF"), pdf, db->rootGroup());
    ASSERT_TRUE(record);
    auto conditions = std::dynamic_pointer_cast<SmartGroup>(record->smartGroup());
    ASSERT_TRUE(conditions);
    EXPECT_EQ(conditions->contentType(), PDFType);
    EXPECT_EQ(sorted(titles(record->smartGroupChildren())), QStringList{QStringLiteral("Paper")});

    KBaseServices::NewSmartGroup today;
    // The kind says which part of the model counts; here the modification value is carried over
    // into the conditions, and it also decides the icon.
    today.kind = KBaseServices::NewSmartGroup::Modification;
    today.modification = 1;
    KRecord* todayRecord =
        db->createSmartGroupNamed(QStringLiteral("Today"), today, db->rootGroup());
    ASSERT_TRUE(todayRecord);
    auto todayConditions = std::dynamic_pointer_cast<SmartGroup>(todayRecord->smartGroup());
    ASSERT_TRUE(todayConditions);
    EXPECT_EQ(todayConditions->modification(), 1);
    EXPECT_EQ(todayConditions->iconNameForSize(16), QStringLiteral("Clock"));

    KBaseServices::NewSmartGroup duplicates;
    // This kind covers duplicates as well: only duplicate is filled in, so it becomes 1 in the
    // conditions while replicant comes out as -1.
    duplicates.kind = KBaseServices::NewSmartGroup::Replicants;
    duplicates.duplicate = 1;
    duplicates.contentType = SmartGroup::kAnyDocumentKind;
    KRecord* dupRecord =
        db->createSmartGroupNamed(QStringLiteral("Dups"), duplicates, db->rootGroup());
    ASSERT_TRUE(dupRecord);
    auto dupConditions = std::dynamic_pointer_cast<SmartGroup>(dupRecord->smartGroup());
    ASSERT_TRUE(dupConditions);
    EXPECT_EQ(dupConditions->duplicate(), 1);
    EXPECT_EQ(dupConditions->replicant(), -1);
    // A new record can turn others into duplicates, so this smart group must reload. A changed
    // label cannot alter which records are PDFs, so the first one need not.
    EXPECT_TRUE(db->smartGroupShouldReloadAfterOperation(dupRecord, KOperationCreate));
    EXPECT_FALSE(db->smartGroupShouldReloadAfterOperation(record, KOperationLabel));
}

} // namespace
