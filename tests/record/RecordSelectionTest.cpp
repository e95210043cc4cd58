// The selection predicates menus and drags ask, the icons of a selection,
// and the single-record answers behind them: conversion and moving.

#include "tests/record/RecordTreeSupport.h"

#include "Classes/images/ImageThumbnails.h"
#include "Zaro/record/KNet.h"

using namespace recordtest;

namespace {

using FakeDatabase = FakeBase;

// Puts a second fake database behind net 0 and installs fake services for the length of a test.
// The inherited base, reached through the brain, answers for the trash, the tags and the
// destinations; database, reached through the net, decides whether records are read-only.
class RecordSelection : public RecordTreeTest {
protected:
    void SetUp() override
    {
        RecordTreeTest::SetUp();
        // A fatal failure in the base class ends only its own SetUp, not this one. Without the
        // check the next line could use a brain that was never made.
        if (HasFatalFailure()) return;
        net()->setKBase(&database);
        scope = std::make_unique<ServicesScope>(&services);
    }
    // Undoes SetUp in reverse order. The net belongs to the brain of the base class, which
    // outlives the members of this class, so it has to let go of database before that is
    // destroyed.
    void TearDown() override
    {
        scope.reset();
        net()->setKBase(nullptr);
        RecordTreeTest::TearDown();
    }
    // The cast is unchecked: net 0 has to be a KNet.
    KNet* net() const { return static_cast<KNet*>(m_brain->neuralNetAtIndex(0)); }
    KRecord* labelled(unsigned label)
    {
        KRecord* r = doc(root);
        r->setLabel(label);
        return r;
    }

    FakeDatabase database;
    FakeServices services;
    // Declared after services, so that it would also be destroyed before the object it was given.
    std::unique_ptr<ServicesScope> scope;
};

using Records = QList<KRecord*>;

TEST_F(RecordSelection, AnEmptySelectionAnswersNoButReadOnly)
{
    // The plug-ins accept these kinds, so the refusal to convert below comes from the empty
    // selection and not from a lack of plug-ins.
    services.convertible = {0, 1, 2, -1};
    const Records none;
    // A list that holds nothing but a null pointer has to behave like an empty one.
    const Records onlyNull{nullptr};
    for (const Records& records : {none, onlyNull}) {
        SCOPED_TRACE(records.size());
        EXPECT_FALSE(KRecord::selectionIsChecked(records));
        EXPECT_FALSE(KRecord::selectionIsUnchecked(records));
        EXPECT_FALSE(KRecord::selectionIsLocked(records));
        EXPECT_FALSE(KRecord::selectionIsUnlocked(records));
        EXPECT_FALSE(KRecord::selectionIsUnread(records));
        EXPECT_FALSE(KRecord::selectionIsRead(records));
        // The one question answered with yes. Code that asks it before a change is thus held back
        // when there is nothing to change.
        EXPECT_TRUE(KRecord::selectionIsReadOnly(records));
        EXPECT_FALSE(KRecord::selectionSupportsLaunchOperation(records, 0));
        EXPECT_FALSE(KRecord::selectionSupportsThumbnailOperation(records, 0));
        EXPECT_FALSE(KRecord::selectionIsConvertableTo(records, 0));
        EXPECT_FALSE(KRecord::selectionIsMergable(records));
        EXPECT_FALSE(KRecord::selectionIsMovable(records));
        EXPECT_FALSE(KRecord::selectionIsUngroupable(records));
        EXPECT_FALSE(KRecord::selectionHasDeepExternals(records));
        EXPECT_EQ(KRecord::selectionStateForLabel(records, 0), 0);
        EXPECT_EQ(KRecord::makeDeepSelection(records).count(), 0);
        EXPECT_FALSE(KRecord::iconForSelection(records));
    }
}

TEST_F(RecordSelection, CheckedAndLockedAskEveryRecord)
{
    KRecord* checkedLocked = doc(root);
    checkedLocked->setChecked(true);
    checkedLocked->setLocked(true);
    KRecord* plain = doc(root);
    struct Case {
        const char* name;
        Records records;
        bool checked, unchecked, locked, unlocked;
    };
    // Each predicate needs all records to agree, so a mixed selection is neither checked nor
    // unchecked, whichever record comes first. One predicate cannot be replaced by the negation of
    // the other.
    const Case cases[] = {
        {"all set", {checkedLocked}, true, false, true, false},
        {"none set", {plain}, false, true, false, true},
        {"mixed", {checkedLocked, plain}, false, false, false, false},
        {"mixed the other way", {plain, checkedLocked}, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionIsChecked(c.records), c.checked);
        EXPECT_EQ(KRecord::selectionIsUnchecked(c.records), c.unchecked);
        EXPECT_EQ(KRecord::selectionIsLocked(c.records), c.locked);
        EXPECT_EQ(KRecord::selectionIsUnlocked(c.records), c.unlocked);
    }
}

TEST_F(RecordSelection, ReadStatesCountChildrenAndGroupsAsRead)
{
    // The groups hold nothing, an unread text and a read text, to show how the state of a group
    // follows from its children.
    KRecord* unread = doc(root);
    ASSERT_TRUE(unread->setUnread(true));
    KRecord* read = doc(root);
    KRecord* emptyGroup = group(QStringLiteral("Group"), root);
    KRecord* groupOfUnread = group(QStringLiteral("Group"), root);
    KRecord* inside = doc(groupOfUnread);
    ASSERT_TRUE(inside->setUnread(true));
    KRecord* groupOfRead = group(QStringLiteral("Group"), root);
    doc(groupOfRead);
    struct Case {
        const char* name;
        Records records;
        bool unreadAnswer, readAnswer;
    };
    // A group never counts as unread, so adding even an empty one makes selectionIsUnread() false.
    // For the read state the children are looked at: an empty group passes, while one that holds
    // an unread text fails and so is neither read nor unread.
    const Case cases[] = {
        {"one unread text", {unread}, true, false},
        {"unread text and a group", {unread, emptyGroup}, false, false},
        {"one read text", {read}, false, true},
        {"unread and read", {unread, read}, false, false},
        {"an empty group", {emptyGroup}, false, true},
        {"a group holding unread", {groupOfUnread}, false, false},
        {"a group holding read", {groupOfRead}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionIsUnread(c.records), c.unreadAnswer);
        EXPECT_EQ(KRecord::selectionIsRead(c.records), c.readAnswer);
    }
}

TEST_F(RecordSelection, ReadOnlyWhenSomeDatabaseIsAndThenNothingChanges)
{
    // A plug-in for kind 5 makes the conversion possible at first, so that its loss below can only
    // come from the read-only state.
    services.convertible = {5};
    KRecord* picture = doc(root, PictureType);
    const Records records{picture};
    EXPECT_FALSE(KRecord::selectionIsReadOnly(records));
    EXPECT_TRUE(KRecord::selectionSupportsThumbnailOperation(records, 0));
    EXPECT_TRUE(KRecord::selectionIsConvertableTo(records, 5));
    // The record stays the same and only its database changes, yet the thumbnail and the
    // conversion are now refused too. Both must therefore ask for the read-only state themselves.
    database.isReadOnly = true;
    EXPECT_TRUE(KRecord::selectionIsReadOnly(records));
    EXPECT_FALSE(KRecord::selectionSupportsThumbnailOperation(records, 0));
    EXPECT_FALSE(KRecord::selectionIsConvertableTo(records, 5));
    database.isReadOnly = false;
    // No database counts as read-only.
    net()->setKBase(nullptr);
    EXPECT_TRUE(KRecord::selectionIsReadOnly(records)) << "a record of no database";
}

TEST_F(RecordSelection, LaunchWhenSomeRecordCan)
{
    KRecord* bookmark = doc(root, BookmarkType);
    A::url(*bookmark) = QStringLiteral("https://example.org/");
    KRecord* file = doc(root);
    file->setPath(QStringLiteral("./a.txt"));
    // Differs from file only in having no path, so it supports none of the operations.
    KRecord* bare = doc(root);
    struct Case {
        const char* name;
        Records records;
        int operation;
        bool answer;
    };
    // One record that can is enough: bare does not spoil the bookmark behind it. Operation 0 needs
    // a URL, 1 and 2 need a file, and neither stands in for the other.
    const Case cases[] = {
        {"URL of a bookmark", {bookmark}, 0, true},
        {"file of a bookmark", {bookmark}, 1, false},
        {"file", {file}, 1, true},
        {"reveal a file", {file}, 2, true},
        {"URL of a file", {file}, 0, false},
        {"bare and bookmark", {bare, bookmark}, 0, true},
        {"bare", {bare}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionSupportsLaunchOperation(c.records, c.operation), c.answer);
    }
}

TEST_F(RecordSelection, ThumbnailOperationsForGroupsWithChildrenAndThumbnailableRecords)
{
    // A group is judged by whether it has children and not by what they are: full holds a plain
    // text, which on its own has no thumbnail to offer.
    KRecord* full = group(QStringLiteral("Group"), root);
    doc(full);
    KRecord* empty = group(QStringLiteral("Group"), root);
    KRecord* picture = doc(root, PictureType);
    KRecord* text = doc(root);
    struct Case {
        const char* name;
        Records records;
        int operation;
        bool answer;
    };
    // Operation 0 makes thumbnails and 1 removes them. A picture that has none yet can only do the
    // first, while a group with children allows removal without a look at whether there is
    // something to remove. One suitable record is enough, as text and picture show.
    const Case cases[] = {
        {"group with children", {full}, 1, true},
        {"empty group", {empty}, 0, false},
        {"picture, make", {picture}, 0, true},
        {"picture without thumbnail, remove", {picture}, 1, false},
        {"text without file", {text}, 0, false},
        {"text and picture", {text, picture}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionSupportsThumbnailOperation(c.records, c.operation), c.answer);
    }
}

TEST_F(RecordSelection, MergingNeedsTwoMergeableRecords)
{
    KRecord* pdf = doc(root, PDFType);
    KRecord* bookmark = doc(root, BookmarkType);
    KRecord* text = doc(root);
    KRecord* grp = group(QStringLiteral("Group"), root);
    struct Case {
        const char* name;
        Records records;
        bool answer;
    };
    // A bookmark does not count towards the two records needed, but it does not forbid merging
    // either: with a PDF and a text it is passed over, with a text alone too few are left. The
    // list is not checked for duplicates, so the same text twice makes two.
    const Case cases[] = {
        {"one text", {text}, false},
        {"PDF, bookmark and text", {pdf, bookmark, text}, true},
        {"bookmark and text", {bookmark, text}, false},
        {"group and text", {grp, text}, false},
        {"text twice", {text, text}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionIsMergable(c.records), c.answer);
    }
}

TEST_F(RecordSelection, MovableAndUngroupable)
{
    KRecord* text = doc(root);
    KRecord* grp = group(QStringLiteral("Group"), root);
    KRecord* locked = group(QStringLiteral("Group"), root);
    ASSERT_TRUE(locked->setLocked(true));
    struct Case {
        const char* name;
        Records records;
        bool movable, ungroupable;
    };
    // The two questions combine their records differently. All must be movable, so the tags group
    // spoils the text beside it; one ungroupable record is enough, so the open group makes up for
    // the locked one.
    const Case cases[] = {
        {"text and group", {text, grp}, true, true},
        {"text", {text}, true, false},
        {"with the tags group", {text, base.tags}, false, false},
        {"the trash", {base.trash}, false, false},
        {"locked group", {locked}, true, false},
        {"locked and open group", {locked, grp}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionIsMovable(c.records), c.movable);
        EXPECT_EQ(KRecord::selectionIsUngroupable(c.records), c.ungroupable);
    }
}

TEST_F(RecordSelection, DeepExternalsAreFoundBelowGroupsAndFeeds)
{
    // External takes both parts, a path outside the files folder and the indexed flag. The records
    // clean and indexedWithoutPath below each lack one of them.
    auto external = [this](KRecord* parent) {
        KRecord* r = doc(parent);
        r->setPath(QStringLiteral("~/Documents/outside.txt"));
        r->setIndexed(true);
        return r;
    };
    // Two levels of groups, so that a search of the direct children alone would miss the record.
    KRecord* outer = group(QStringLiteral("Group"), root);
    KRecord* inner = group(QStringLiteral("Group"), outer);
    external(inner);
    KRecord* feed = group(QStringLiteral("Feed"), root, FeedType);
    external(feed);
    KRecord* clean = group(QStringLiteral("Group"), root);
    doc(clean)->setPath(QStringLiteral("./inside.txt"));
    KRecord* indexedWithoutPath = doc(root);
    indexedWithoutPath->setIndexed(true);
    struct Case {
        const char* name;
        Records records;
        bool answer;
    };
    // A group without externals must not end the search, or the last row would give false before
    // outer is looked at.
    const Case cases[] = {
        {"an external record", {external(root)}, true},
        {"two levels down", {outer}, true},
        {"in a feed", {feed}, true},
        {"a group of internal records", {clean}, false},
        {"indexed without a path", {indexedWithoutPath}, false},
        {"clean then deep", {clean, outer}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionHasDeepExternals(c.records), c.answer);
    }
}

TEST_F(RecordSelection, LabelStateIsAllNoneOrMixed)
{
    KRecord* two = labelled(2);
    KRecord* twoAgain = labelled(2);
    KRecord* five = labelled(5);
    struct Case {
        const char* name;
        Records records;
        unsigned label;
        int state;
    };
    // The state is 1 if all records have the label, 0 if none has it and -1 if only some do. The
    // last row starts with a record that does not match: 5 alone would give 0, and the 2 behind it
    // must still turn that into -1.
    const Case cases[] = {
        {"2, 2, 5 for 2", {two, twoAgain, five}, 2, -1},
        {"2, 2, 5 for 3", {two, twoAgain, five}, 3, 0},
        {"2, 2, 5 for 5", {two, twoAgain, five}, 5, -1},
        {"2, 2 for 2", {two, twoAgain}, 2, 1},
        {"5 for 2", {five}, 2, 0},
        {"5, 2 for 2", {five, two}, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KRecord::selectionStateForLabel(c.records, c.label), c.state);
    }
}

TEST_F(RecordSelection, DeepSelectionListsRecordsThenTheirDeepChildren)
{
    // a is selected itself and is also a child of the selected group g, so it is reached in two
    // ways.
    KRecord* g = group(QStringLiteral("Group"), root);
    KRecord* a = doc(g);
    KRecord* sub = group(QStringLiteral("Group"), g);
    KRecord* b = doc(sub);
    KRecord* t = doc(root);
    const kernel::NodeArray array = KRecord::makeDeepSelection({a, g, t});
    QList<kernel::Node*> nodes(array.objects(), array.objects() + array.count());
    // Three selected records and the three below g, which are a, sub and b. The size is asserted
    // because the lines below step three places into the list.
    ASSERT_EQ(nodes.size(), 6);
    EXPECT_EQ(nodes.mid(0, 3), (QList<kernel::Node*>{a, g, t})) << "the records first, in order";
    // Compared as sets, since the order of the deep children is not part of what is promised here.
    EXPECT_EQ(QSet<kernel::Node*>(nodes.begin() + 3, nodes.end()),
              (QSet<kernel::Node*>{a, sub, b}));
    EXPECT_EQ(nodes.count(a), 2) << "a record met twice stays twice";
}

TEST_F(RecordSelection, SelectionIconsByCountAndKind)
{
    // The fake services hand out this one image for records, so a comparison of pointers tells
    // whether an icon came from them or was made elsewhere.
    services.recordImage = varno::Image::create(QSizeF(8, 8));
    KRecord* text = doc(root);
    KRecord* grp = group(QStringLiteral("Group"), root);

    EXPECT_EQ(KRecord::iconForSelection(Records{text}), services.recordImage);
    ASSERT_EQ(services.imageAsked.size(), 1);
    // A single text asks for its image at 128 by 128.
    EXPECT_EQ(services.imageAsked[0], qMakePair(QSizeF(128, 128), QSizeF(0, 0)));

    const varno::ImagePtr many = KRecord::iconForSelection(Records{text, grp});
    ASSERT_TRUE(many) << "the program's multiselection picture";
    EXPECT_EQ(many->size(), varno::pixelSize(*many)) << "at its pixel size";
    EXPECT_FALSE(many->scalesWhenResized());
    // The same pointer for the other order shows that the picture depends on there being several
    // records, not on which comes first.
    EXPECT_EQ(KRecord::iconForSelection(Records{grp, text}), many) << "made once";

    // Forgets the request made above, so that the count of one below belongs to the next call
    // alone.
    services.imageAsked.clear();
    EXPECT_EQ(KRecord::iconForSelection(text, 1), services.recordImage);
    ASSERT_EQ(services.imageAsked.size(), 1);
    EXPECT_EQ(services.imageAsked[0], qMakePair(QSizeF(16, 16), QSizeF(16, 16)));
    // The record matters only for a count of 1. For 2 and 0 it may be null, and the icon follows
    // from the count.
    for (auto [record, count] : {std::pair<KRecord*, int>{grp, 1}, {nullptr, 2}, {nullptr, 0}}) {
        SCOPED_TRACE(count);
        const varno::ImagePtr icon = KRecord::iconForSelection(record, count);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), QSizeF(16, 16));
        EXPECT_EQ(KRecord::iconForSelection(record, count), icon) << "kept by name";
    }
    EXPECT_NE(KRecord::iconForSelection(grp, 1), KRecord::iconForSelection(nullptr, 0))
        << "\"Group_Selected\" is not \"Group_Empty\"";
    // A count of 1 without a record has no kind to choose an icon by, so the result is null.
    EXPECT_FALSE(KRecord::iconForSelection(nullptr, 1));
}

TEST_F(RecordSelection, ConversionOfTextAndThroughPlugins)
{
    KRecord* text = doc(root);
    KRecord* picture = doc(root, PictureType);
    struct Case {
        const char* name;
        KRecord* record;
        QSet<int> plugins;
        int kind;
        bool answer;
    };
    // Text converts to kinds 0 and 1 without help. For a picture the answer depends on a plug-in
    // that offers the very kind asked for.
    const Case cases[] = {
        {"text to plain", text, {}, 0, true},
        {"text to rich", text, {}, 1, true},
        {"text to other kind", text, {}, 2, false},
        {"picture to plain", picture, {}, 0, false},
        {"picture to plain by plug-in", picture, {0}, 0, true},
        {"picture to rich by plug-in", picture, {1}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.convertible = c.plugins;
        EXPECT_EQ(c.record->convertableTo(c.kind), c.answer);
        // A selection of one has to give the same answer as the record itself.
        EXPECT_EQ(KRecord::selectionIsConvertableTo({c.record}, c.kind), c.answer);
    }

    struct PluginCase {
        QSet<int> plugins;
        bool plain, withPlain, withoutPlain;
    };
    // The argument decides whether a plug-in for kind 0 counts. With {0} the answer is true for
    // the argument true and false for false; {-1} gives true both times, and {1} gives false both
    // times.
    const PluginCase pluginCases[] = {
        {{}, false, false, false},
        {{-1}, false, true, true},
        {{0}, true, true, false},
        {{1}, false, false, false},
    };
    for (const PluginCase& c : pluginCases) {
        SCOPED_TRACE(c.plugins.size());
        services.convertible = c.plugins;
        EXPECT_EQ(picture->convertableToTextByPlugins(true), c.withPlain);
        EXPECT_EQ(picture->convertableToTextByPlugins(false), c.withoutPlain);
    }
}

TEST_F(RecordSelection, IncomingAndTagsGroupsMoveOnlyWithinTheRootAtAnIndex)
{
    // The database has to know this group as its incoming one before it is asked about.
    base.incoming = group(QStringLiteral("ComeIn"), root);
    KRecord* text = doc(root);
    KRecord* grp = group(QStringLiteral("Group"), root);
    FakeBase other;
    const quint32 end = quint32(kNotFound);
    struct Case {
        const char* name;
        KRecord* record;
        KRecordBase* database;
        KRecord* group;
        quint32 index;
        bool answer;
    };
    // The tags and incoming groups may only change their place within root, which takes root as
    // the target and a real index; the end marker is refused. The trash does not move at all. An
    // ordinary text needs no target group or index, only its own database: another one, or none,
    // gives false.
    const Case cases[] = {
        {"tags to root at 3", base.tags, &base, root, 3, true},
        {"tags to root at the end", base.tags, &base, root, end, false},
        {"tags to a group at 3", base.tags, &base, grp, 3, false},
        {"tags without a group", base.tags, &base, nullptr, 3, false},
        {"incoming to root at 0", base.incoming, &base, root, 0, true},
        {"trash to root at 3", base.trash, &base, root, 3, false},
        {"text anywhere", text, &base, nullptr, end, true},
        {"text to another database", text, &other, nullptr, end, false},
        {"no database", text, nullptr, nullptr, end, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->isMovableTo(c.database, c.group, c.index), c.answer);
    }
}

TEST_F(RecordSelection, LastDestinationsGoToTheDatabase)
{
    KRecord* grp = group(QStringLiteral("Group"), root);
    EXPECT_TRUE(grp->addToLastDestinations());
    // The fake database records what it is given, which shows that the call was passed on and not
    // just answered.
    EXPECT_EQ(base.destinations, Records{grp});
    KRecordBase::setBaseOfBrain(m_brain.get(), nullptr);
    EXPECT_FALSE(grp->addToLastDestinations()) << "without a database";
    // Puts the link back, so that the teardown finds the brain as the fixture set it up.
    KRecordBase::setBaseOfBrain(m_brain.get(), &base);
}

} // namespace
