// Wiki links and item links: the URL forms, resolving links by UUID and by
// name, creating the record a link misses, the wiki strings, and finding
// records and databases by run-time ID, UUID and address.

#include "LinkAndRepairSupport.h"

#include "frameworks/foundation/WikiLinks.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

// Runs the cases with the three link settings unset at the start. They live in the process-wide
// standard defaults, so a value left by one case would change how the next one resolves names.
// named() and linked() go through the same destinationOfLink() call: the first also gives the name
// in the options, the second leaves the link to speak for itself.
class WikiLinks : public LinkAndRepairTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and, in TearDown(), taken down last, so the settings
        // are handled while it is in place.
        LinkAndRepairTest::SetUp();
        for (const char* key : {"WikiTemplate", "OnlyMashedWords", "DontLinkToGroups"})
            prefs().removeObjectForKey(QString::fromLatin1(key));
    }
    void TearDown() override
    {
        // Google Test runs TearDown() even after a failed ASSERT has ended a case early, so a
        // setting turned on halfway through is removed here all the same.
        for (const char* key : {"WikiTemplate", "OnlyMashedWords", "DontLinkToGroups"})
            prefs().removeObjectForKey(QString::fromLatin1(key));
        LinkAndRepairTest::TearDown();
    }
    static platform::UserDefaults& prefs()
    {
        return platform::UserDefaults::standardUserDefaults();
    }

    // Resolves a name the way the one-colon link form does. The name goes in twice, as plain text
    // after the scheme and in options.named. A link without "//" carries no item ID, as the URL
    // cases below show, so the look-up has to go by name. The last three parameters pass straight
    // into the options; didCreate may be null.
    KRecord* named(KBase2& kbase, const QString& name, bool create = false,
                   KRecord* group = nullptr, bool* didCreate = nullptr)
    {
        KBase2::DestinationOfLinkOptions options;
        options.named = name;
        options.createIfNecessary = create;
        options.inGroup = group;
        options.didCreate = didCreate;
        return kbase.destinationOfLink(QStringLiteral("x-zaro-item:") + name, options);
    }
    // Gives default options, so no name is offered and a record can be found only through the
    // link's own text.
    static KRecord* linked(KBase2& kbase, const QString& link)
    {
        return kbase.destinationOfLink(link, KBase2::DestinationOfLinkOptions());
    }
    // Takes a copy to sort, because the cases compare which strings are present and not the order
    // they come in.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
};

// --- The URL forms ------------------------------------------------------------

struct URLCase {
    const char* url;
    // True as soon as the scheme name is followed directly by a colon, in upper or lower case,
    // even with nothing after it. It says nothing about whether there is an ID.
    bool wiki;
    const char* id; // null: none
};

// Google Test finds this by argument-dependent look-up and prints the URL when a case fails. It
// must stay in the namespace of URLCase; otherwise the raw bytes of the struct are printed, which
// tell the reader nothing.
void PrintTo(const URLCase& c, std::ostream* os)
{
    *os << c.url;
}

// Needs no open database, as both functions under test take only the URL text.
class WikiLinkURL : public ::testing::TestWithParam<URLCase> {};

TEST_P(WikiLinkURL, KindAndItemID)
{
    const URLCase& c = GetParam();
    const QString url = QString::fromUtf8(c.url);
    EXPECT_EQ(isVarnoWikiStringURL(url), c.wiki);
    const QString id = varnoWikiID(url);
    // QString's == treats a null and an empty string as equal, so comparing with a converted null
    // pointer would let an empty ID pass. The branch without an ID therefore asks isNull().
    if (c.id)
        EXPECT_EQ(id, QString::fromUtf8(c.id));
    else
        EXPECT_TRUE(id.isNull()) << id.toStdString();
}

// The ID runs from after "//" to the first '/', '?' or '#', so "1A2B?page=2" gives "1A2B". Escapes
// stay as written: "Notes%201" is returned undecoded, and the item link case below shows that the
// look-up still matches it to the UUID "Notes 1". "x-zaro-itemx" fails because another letter
// stands where the colon must be.
INSTANTIATE_TEST_SUITE_P(Forms, WikiLinkURL,
                         ::testing::Values(URLCase{"x-zaro-item://1A2B-3C", true, "1A2B-3C"},
                                           URLCase{"X-Zaro-Item://1A2B-3C", true, "1A2B-3C"},
                                           URLCase{"x-zaro-item://1A2B?page=2", true, "1A2B"},
                                           URLCase{"x-zaro-item://1A2B#top", true, "1A2B"},
                                           URLCase{"x-zaro-item://1A2B/rest", true, "1A2B"},
                                           URLCase{"x-zaro-item://Notes%201", true, "Notes%201"},
                                           URLCase{"x-zaro-item://", true, nullptr},
                                           URLCase{"x-zaro-item:Meeting notes", true, nullptr},
                                           URLCase{"x-zaro-item:", true, nullptr},
                                           URLCase{"x-zaro-itemx://1A2B", false, nullptr},
                                           URLCase{"x-zaro-item", false, nullptr},
                                           URLCase{"http://example.com/", false, nullptr},
                                           URLCase{"", false, nullptr}),
                         zarotest::NumberedParamName());

// --- Item links -----------------------------------------------------------------

TEST_F(WikiLinks, AnItemLinkResolvesWithinItsOwnDatabaseOnly)
{
    // Two databases are open at once, so that a UUID that exists elsewhere can be told apart from
    // one that exists nowhere.
    KBase2* here = openNew("Here.zrBase2");
    KBase2* there = openNew("There.zrBase2");
    ASSERT_TRUE(here && there);
    KRecord* local = note(*here, "Local");
    KRecord* spaced = note(*here, "Spaced");
    // A UUID with a space can appear in a link only in escaped form, which makes the look-up
    // decode "%20" before it compares.
    ASSERT_TRUE(spaced->setUUID(QStringLiteral("Notes 1")));
    KRecord* remote = note(*there, "Remote");
    const QString scheme = QStringLiteral("x-zaro-item://");

    struct Case {
        QString link;
        KRecord* expected;
    };
    // The scheme matches in any case but the UUID does not: the lowered UUID finds nothing, which
    // relies on the generated UUID having at least one capital letter. The remote record's UUID is
    // a real one and still gives null, as a link is looked up only in the database that is asked.
    const Case cases[] = {
        {local->referenceURL().absoluteString(), local},
        {scheme + local->UUID(), local},
        {QStringLiteral("X-ZARO-ITEM://") + local->UUID() + QStringLiteral("?page=3"), local},
        {scheme + QStringLiteral("Notes%201"), spaced},
        {scheme + remote->UUID(), nullptr},
        {scheme + QStringLiteral("no-such-uuid"), nullptr},
        {scheme + local->UUID().toLower(), nullptr},
        {QStringLiteral("http://example.com/") + local->UUID(), nullptr},
        {scheme, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linked(*here, c.link), c.expected) << c.link.toStdString();
    // The class form looks in every open database.
    EXPECT_EQ(KBase2::recordWithUUIDInKBases(remote->UUID()), remote);
    EXPECT_EQ(KBase2::recordWithUUIDInKBases(local->UUID(), false), local);
    // A null UUID matches no record, in the class form and in the member form alike.
    EXPECT_EQ(KBase2::recordWithUUIDInKBases(QString()), nullptr);
    EXPECT_EQ(here->recordWithUUID(QString()), nullptr);
    // The member form keeps to its own database: the same UUID gives null from one and the record
    // from the other.
    EXPECT_EQ(here->recordWithUUID(remote->UUID()), nullptr);
    EXPECT_EQ(there->recordWithUUID(remote->UUID()), remote);
}

// --- Links by name --------------------------------------------------------------------

TEST_F(WikiLinks, NamesResolveByTitleByWalkingForDatesAndByAlias)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    KRecord* meeting = note(*kbase, "Meeting notes");
    // Titles kept without a title atom: only a walk over the records finds
    // them.
    KRecord* christmas = note(*kbase, "2009-12-24", nullptr, QString(), false);
    // One run of digits is too few to start the walk, so this record stays out of reach until it
    // gets an alias at the end of the case.
    KRecord* plan = note(*kbase, "Plan 2009", nullptr, QString(), false);
    // Mixes both separators. The text splits into "Zo", "Foo", "Bar" and "Baz qux": the spaces
    // after the commas are dropped, while the one inside the last alias stays, since a space does
    // not separate.
    KRecord* aliased = note(*kbase, "Aliased", nullptr, QStringLiteral("Zo, Foo, Bar;Baz qux"));

    struct Case {
        const char* name;
        KRecord* expected;
    };
    const Case cases[] = {
        {"Meeting notes", meeting},
        {"meeting notes", nullptr}, // titles compare unit for unit
        {"2009-12-24", christmas},  // three runs of digits: the walk
        {"Plan 2009", nullptr},     // one run: the title look-up, which has no atom of it
        {"Bar", aliased},
        {"Baz qux", aliased},
        {"Foo", aliased},
        {"Zo", nullptr}, // aliases of fewer than 3 characters do not count
        {"Aliased", aliased},
        {"", nullptr},
        {"   ", nullptr},
        {"Nobody", nullptr},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(named(*kbase, name), c.expected) << c.name;
        // destinationOfLinkNamed() must agree with the link form for each name that has some text.
        // The blank names are tried through the link form only, and a null name is tried on the
        // direct form after the loop.
        if (!name.trimmed().isEmpty()) {
            EXPECT_EQ(kbase->destinationOfLinkNamed(name), c.expected) << c.name;
        }
    }
    EXPECT_EQ(kbase->destinationOfLinkNamed(QString()), nullptr);
    // An alias finds a title kept without an atom.
    plan->setAliases(QStringLiteral("Plan 2009"));
    // The same name gave null in the loop above. The alias set since then counts at once, with no
    // rebuilding or flushing in between.
    EXPECT_EQ(named(*kbase, "Plan 2009"), plan);
}

// With the setting off, a group is a destination like any other record. With it on, the look-up
// must pass over the group and go on to a later match, not stop there with null: "Projects" then
// leads to the note of the same title.
TEST_F(WikiLinks, GroupsAreNoDestinationWhileDontLinkToGroupsIsOn)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    KRecord* group = folder(*kbase, "Projects");
    KRecord* text = note(*kbase, "Projects");
    // The date puts three runs of digits in the title, the form that sets off the walk over the
    // records. So the walk has to leave groups out too, and not just the title look-up.
    KRecord* onlyGroup = folder(*kbase, "Archive 2009-12-24");
    EXPECT_EQ(named(*kbase, "Projects"), group);
    EXPECT_EQ(named(*kbase, "Archive 2009-12-24"), onlyGroup);
    // Set while the database is open and already used for look-ups; the next one must heed it.
    prefs().setBool(true, "DontLinkToGroups");
    EXPECT_EQ(named(*kbase, "Projects"), text);
    EXPECT_EQ(named(*kbase, "Archive 2009-12-24"), nullptr);
    // The wiki strings are first asked for here, after the setting went on, so the group's title
    // must not get into the set as it is built.
    const QStringList strings = *kbase->wikiLinksExcludingRecord(text);
    EXPECT_FALSE(strings.contains("Archive 2009-12-24"));
}

TEST_F(WikiLinks, RecordsInTheTrashNeverResolveNorLendTheirNames)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    KRecord* kept = note(*kbase, "Kept");
    // Has a title and an alias, since either could still lead to a record in the trash.
    KRecord* trashed = note(*kbase, "Thrown away", kbase->trashGroup(), QStringLiteral("Rubbish"));
    // The note below lies in a group inside the trash and not in the trash itself, so looking only
    // at a record's direct parent would miss it. The three runs of digits in its title bring in
    // the walk as well.
    KRecord* deep = folder(*kbase, "Old things", kbase->trashGroup());
    note(*kbase, "Deep in the trash 1-2-3", deep);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(named(*kbase, "Thrown away"), nullptr);
    EXPECT_EQ(named(*kbase, "Rubbish"), nullptr);
    EXPECT_EQ(named(*kbase, "Deep in the trash 1-2-3"), nullptr);
    const QStringList strings = *kbase->wikiLinksExcludingRecord(kept);
    // The list includes "Old things", the title of the trashed group itself, beside the names of
    // the two notes.
    for (const char* name : {"Thrown away", "Rubbish", "Old things", "Deep in the trash 1-2-3"})
        EXPECT_FALSE(strings.contains(name)) << name;
    // A record in the trash keeps the set as it is.
    EXPECT_EQ(sorted(*kbase->wikiLinksExcludingRecord(trashed)),
              sorted(strings + QStringList{"Kept"}));
}

// --- Creating the record of a link --------------------------------------------------

TEST_F(WikiLinks, AMissingRecordIsCreatedWithTheNameInsertedAsItIs)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    KRecord* group = folder(*kbase, "Wiki");
    const QString year = QString::number(QDate::currentDate().year());

    struct Case {
        const char* templateText; // null: no setting
        const char* name;
        QString text;
    };
    // The inserted name is never read as part of the template: "Plan %Y %m %@" comes out
    // unchanged, while the template's own %Y becomes the year. Each %@ is replaced, "%%" becomes
    // one percent sign and the unknown "%q" stays as it is. With no setting, a built-in sentence
    // is used.
    const Case cases[] = {
        {"About %@ on %Y", "100% done", "About 100% done on " + year},
        {"About %@ on %Y", "Plan %Y %m %@", "About Plan %Y %m %@ on " + year},
        {"%@ and %@ again", "Echo", "Echo and Echo again"},
        {"Literal 100%% and %q", "Name", "Literal 100% and %q"},
        {nullptr, "Plain", "Write about Plain here!"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        if (c.templateText)
            prefs().setObject(QString::fromUtf8(c.templateText), "WikiTemplate");
        else
            prefs().removeObjectForKey("WikiTemplate");
        // Counted anew on each turn, since the group keeps the records made by the turns before.
        const quint32 before = group->numberOfChildren();
        services.reloads.clear();
        // Starts at the opposite of the expected value, so the check below also shows that the
        // call wrote it.
        bool didCreate = false;
        KRecord* record = named(*kbase, name, true, group, &didCreate);
        ASSERT_TRUE(record) << c.name;
        EXPECT_TRUE(didCreate) << c.name;
        EXPECT_EQ(record->contentType(), unsigned(RTFType));
        EXPECT_EQ(record->title(), name);
        EXPECT_EQ(record->plainText().trimmed(), c.text) << c.name;
        EXPECT_TRUE(group->containsChild(record));
        EXPECT_EQ(group->numberOfChildren(), before + 1);
        // Any lock taken while creating the record must be given back before the call returns. The
        // refused creation in the next case is held to the same.
        EXPECT_EQ(kbase->lockDepth(), 0);
        EXPECT_FALSE(kbase->isFlushPending()); // flushed at once
        // The next link of that name finds it; nothing more is made.
        EXPECT_EQ(named(*kbase, name, true, group, &didCreate), record);
        // The flag was still true from the first call, so false here shows that it is written when
        // a record is found, too.
        EXPECT_FALSE(didCreate);
        EXPECT_EQ(group->numberOfChildren(), before + 1);
    }
    // Record creation makes no record without a group.
    bool didCreate = true;
    // Creation was asked for, yet it is no error to get null here. The flag must then be set to
    // false and not left at the true it had.
    EXPECT_EQ(named(*kbase, "Loose", true, nullptr, &didCreate), nullptr);
    EXPECT_FALSE(didCreate);
}

TEST_F(WikiLinks, NothingIsCreatedWhenNotAskedReadOnlyOrRefused)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    // The number of rows before anything is added, the base for the count further down.
    const int records = int(kbase->databaseNet()->numberOfNeuronsOfType(kernel::RowType));
    bool didCreate = true;
    EXPECT_EQ(named(*kbase, "Unknown", false, nullptr, &didCreate), nullptr);
    EXPECT_FALSE(didCreate);
    // Record creation refuses a group that is a document.
    KRecord* document = note(*kbase, "A document");
    didCreate = true;
    // Must exist before the call whose message it is to catch.
    zarotest::LogCapture log;
    EXPECT_EQ(named(*kbase, "Refused", true, document, &didCreate), nullptr);
    EXPECT_FALSE(didCreate);
    EXPECT_TRUE(log.contains("could not be created"));
    EXPECT_EQ(kbase->lockDepth(), 0);
    // An item link is never created.
    KBase2::DestinationOfLinkOptions options;
    // Creation is on and a name is given, so only the link's form stands in the way: a link with
    // an item ID that finds nothing must not fall back to the name.
    options.createIfNecessary = true;
    options.named = "Named";
    EXPECT_EQ(kbase->destinationOfLink("x-zaro-item://missing-uuid", options), nullptr);
    // One row more than at the start, and that is "A document". The unknown name, the refused one
    // and the item link added none.
    EXPECT_EQ(int(kbase->databaseNet()->numberOfNeuronsOfType(kernel::RowType)), records + 1);
    EXPECT_EQ(named(*kbase, "Named"), nullptr);
    // Without a didCreate pointer.
    EXPECT_TRUE(named(*kbase, "Made", true, kbase->rootGroup()));

    // The records must be written and the database closed before the same package is opened
    // read-only below.
    ASSERT_TRUE(kbase->forceFlush());
    kbase->closeAndInvalidateDatabase(false);
    // The fixture's list owns the new database; readOnly is a plain pointer to it.
    owned.push_back(KBase2::KBase());
    KBase2* readOnly = owned.back().get();
    ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(path("Work.zrBase2"), true),
                                         path("Work.zrBase2"), path("Work.zrBase2/Files.noindex"),
                                         true));
    // Counted afresh from the reopened package, as "Made" has been added since the first count.
    const int stored = int(readOnly->databaseNet()->numberOfNeuronsOfType(kernel::RowType));
    EXPECT_EQ(named(*readOnly, "Another", true, nullptr, &didCreate), nullptr);
    EXPECT_FALSE(didCreate);
    EXPECT_EQ(int(readOnly->databaseNet()->numberOfNeuronsOfType(kernel::RowType)), stored);
}

// --- The wiki strings ---------------------------------------------------------------

TEST_F(WikiLinks, WikiStringsLackTheRecordsOwnNamesButKeepThem)
{
    KBase2* kbase = openNew();
    ASSERT_TRUE(kbase);
    // Both notes carry the alias "Shared", to show what happens to a name that belongs to two
    // records when one of them is left out.
    KRecord* alpha = note(*kbase, "Alpha", nullptr, QStringLiteral("Shared, First"));
    KRecord* beta = note(*kbase, "Beta", nullptr, QStringLiteral("Shared; Bee"));
    KRecord* group = folder(*kbase, "Gamma");
    // Adding records does not build the set; the first request for links does.
    EXPECT_EQ(kbase->wikiStrings(), nullptr);

    const QStringList all{"Alpha", "Beta", "Bee", "First", "Gamma", "Shared"};
    // Leaving out Alpha takes away its title and both aliases, even "Shared", which Beta has as
    // well. Of the six names that leaves "Bee", "Beta" and "Gamma".
    EXPECT_EQ(sorted(*kbase->wikiLinksExcludingRecord(alpha)),
              (QStringList{"Bee", "Beta", "Gamma"}));
    ASSERT_TRUE(kbase->wikiStrings());
    // The set itself still holds all six, so leaving out one record takes nothing from the next
    // request. The same check is repeated after the other calls below.
    EXPECT_EQ(sorted(kbase->wikiStrings()->values()), sorted(all));
    EXPECT_EQ(sorted(*kbase->wikiLinksExcludingRecord(beta)),
              (QStringList{"Alpha", "First", "Gamma"}));
    // The class form is given no database and has to find it from the record. Gamma has no
    // aliases, so only its title is missing.
    EXPECT_EQ(sorted(*KBase2::wikiLinksExcludingRecordInKBases(group)),
              (QStringList{"Alpha", "Bee", "Beta", "First", "Shared"}));
    EXPECT_EQ(sorted(kbase->wikiStrings()->values()), sorted(all));
    // No record gives no list at all, which is not the same as the empty list that a record can
    // give.
    EXPECT_FALSE(kbase->wikiLinksExcludingRecord(nullptr));
    // A record of another database changes nothing in this one's set.
    KBase2* other = openNew("Other.zrBase2");
    ASSERT_TRUE(other);
    KRecord* stranger = note(*other, "Stranger", nullptr, QStringLiteral("Shared"));
    // The stranger's alias "Shared" is also a name in this database. It stays, because whether a
    // name is taken out depends on the record belonging here and not on equal text.
    EXPECT_EQ(sorted(*kbase->wikiLinksExcludingRecord(stranger)), sorted(all));
    EXPECT_EQ(sorted(kbase->wikiStrings()->values()), sorted(all));
    // The other database has only the stranger's own names, so nothing is left: an empty list, but
    // not a null one.
    EXPECT_EQ(sorted(*KBase2::wikiLinksExcludingRecordInKBases(stranger)), QStringList{});
    EXPECT_FALSE(KBase2::wikiLinksExcludingRecordInKBases(nullptr));

    // Only the aliases once "OnlyMashedWords" is on, after the set is built
    // again.
    prefs().setBool(true, "OnlyMashedWords");
    KBase2::releaseWikiStringsInKBases();
    // Releasing only drops the set; the request below builds it again with the setting on.
    EXPECT_EQ(kbase->wikiStrings(), nullptr);
    EXPECT_EQ(sorted(*kbase->wikiLinksExcludingRecord(group)),
              (QStringList{"Bee", "First", "Shared"}));
    // The titles are already gone, and Alpha's "Shared" and "First" are taken out of the three
    // aliases, which leaves "Bee".
    EXPECT_EQ(sorted(*kbase->wikiLinksExcludingRecord(alpha)), (QStringList{"Bee"}));
    // Closing drops the set.
    kbase->closeAndInvalidateDatabase(false);
    EXPECT_EQ(kbase->wikiStrings(), nullptr);
}

TEST_F(WikiLinks, TheAliasSeparatorsBitmap)
{
    const CharacterSetRep* rep = KBase2::aliasesSeparatorsRep();
    ASSERT_TRUE(rep);
    // The same pointer comes back on each call, so the bitmap is shared and the caller must not
    // free it.
    EXPECT_EQ(rep, KBase2::aliasesSeparatorsRep());
    int members = 0;
    // Goes through the whole table, not just the two expected characters, so that any extra bit
    // shows up in the count.
    for (int c = 0; c < kCharsTableSize; ++c)
        if (isInCharacterSetRep(rep, unichar(c))) ++members;
    EXPECT_EQ(members, 2);
    EXPECT_TRUE(isInCharacterSetRep(rep, u','));
    EXPECT_TRUE(isInCharacterSetRep(rep, u';'));
    // This is what lets an alias such as "Baz qux" contain a space.
    EXPECT_FALSE(isInCharacterSetRep(rep, u' '));
}

// --- Records and databases by ID, UUID and address ------------------------------------

TEST_F(WikiLinks, DatabasesByRunTimeIDAndByUUID)
{
    KBase2* first = openNew("First.zrBase2");
    KBase2* second = openNew("Second.zrBase2");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->kbaseID(), second->kbaseID());
    EXPECT_EQ(KBase2::kbaseWithID(first->kbaseID()), first);
    EXPECT_EQ(KBase2::kbaseWithID(second->kbaseID()), second);
    // Zero is the ID of no database, so it can stand for none.
    EXPECT_EQ(KBase2::kbaseWithID(0), nullptr);
    EXPECT_EQ(KBase2::kbaseWithID(second->kbaseID() + 100), nullptr);
    // A database goes by the UUID of its root group.
    const QString uuid = second->rootGroup()->UUID();
    ASSERT_FALSE(uuid.isEmpty());
    EXPECT_EQ(KBase2::kbaseWithUUID(uuid), second);
    EXPECT_EQ(KBase2::kbaseWithUUID(first->rootGroup()->UUID(), false), first);
    // Changes the case whichever way alters the text: a UUID all in lower case is raised, any
    // other is lowered. Otherwise the look-up could be handed the very same string and rightly
    // find the database.
    EXPECT_EQ(KBase2::kbaseWithUUID(uuid.toLower() == uuid ? uuid.toUpper() : uuid.toLower()),
              nullptr);
    // One character too many must fail, so the whole string is compared and not only its
    // beginning.
    EXPECT_EQ(KBase2::kbaseWithUUID(uuid + "0"), nullptr);
    EXPECT_EQ(KBase2::kbaseWithUUID(QString()), nullptr);
    // Kept before closing, to ask for the same number afterwards.
    const quint32 id = second->kbaseID();
    second->closeAndInvalidateDatabase(false);
    EXPECT_EQ(KBase2::kbaseWithID(id), nullptr);
}

TEST_F(WikiLinks, RecordsByAddressAndByDatabaseAndRecordID)
{
    KBase2* here = openNew("Here.zrBase2");
    KBase2* there = openNew("There.zrBase2");
    ASSERT_TRUE(here && there);
    KRecord* kept = note(*here, "Kept");
    KRecord* deleted = note(*here, "Deleted");
    KRecord* remote = note(*there, "Remote");
    // Read while the record still has its row, since the pointer serves only as an address after
    // that.
    const quint32 deletedID = deleted->krecordID();
    // The record leaves the tables before its row is destroyed. From here on the case never
    // follows this pointer; it only passes it to look-ups, which must answer null for it.
    deleted->removeFromTables();
    deleted->destroyRow();

    EXPECT_EQ(here->recordWithAddress(kept), kept);
    EXPECT_EQ(here->recordWithAddress(here->rootGroup()), here->rootGroup());
    EXPECT_EQ(here->recordWithAddress(deleted), nullptr);
    EXPECT_EQ(here->recordWithAddress(remote), nullptr);
    EXPECT_EQ(here->recordWithAddress(nullptr), nullptr);
    EXPECT_EQ(KBase2::recordWithAddressInKBases(remote), remote);
    EXPECT_EQ(KBase2::recordWithAddressInKBases(deleted), nullptr);

    EXPECT_EQ(KBase2::recordWithKBaseID(here->kbaseID(), kept->krecordID()), kept);
    EXPECT_EQ(KBase2::recordWithKBaseID(here->kbaseID(), KBase2::kRootID), here->rootGroup());
    EXPECT_EQ(KBase2::recordWithKBaseID(here->kbaseID(), deletedID), nullptr);
    // Record IDs are counted within each database, so the other one may have a record of the same
    // number. The check asks only that it is not this one.
    EXPECT_NE(KBase2::recordWithKBaseID(there->kbaseID(), kept->krecordID()), kept);
    EXPECT_EQ(KBase2::recordWithKBaseID(0, kept->krecordID()), nullptr);
    // The reopened package below can hold the kept record only if it was written before closing.
    ASSERT_TRUE(here->forceFlush());
    const quint32 hereID = here->kbaseID();
    const quint32 keptID = kept->krecordID();
    here->closeAndInvalidateDatabase(false);
    // The same package opened again is another database.
    KBase2* again = openNew("Here.zrBase2");
    ASSERT_TRUE(again);
    // The run-time ID died with the first opening and is not given to the second, while the record
    // ID is stored and stays good. An old pair of the two therefore finds nothing.
    EXPECT_EQ(KBase2::recordWithKBaseID(hereID, keptID), nullptr);
    ASSERT_TRUE(again->recordWithID(keptID));
    EXPECT_EQ(KBase2::recordWithKBaseID(again->kbaseID(), keptID), again->recordWithID(keptID));
}

} // namespace
