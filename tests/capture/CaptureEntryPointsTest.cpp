// The ways into the capture: the group new records go to, proposed titles,
// the direct captures of web views, the clipboard and the new-note commit.

#include "CaptureTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>

namespace {

using capturetest::CaptureTest;
using capturetest::Entry;
using capturetest::pasteboardWith;

// Adds nothing to the fixture; the class gives these tests a suite name of their own.
class CaptureGroups : public CaptureTest {};

TEST_F(CaptureGroups, NoBrowserMeansTheIncomingGroupElseTheRoot)
{
    EXPECT_EQ(KBase2Capture(*kbase).groupForCapture(), inbox);
    // The fourth argument is the incoming group, which SetUp filled with inbox. With it null and
    // no front browser, the root is what remains.
    kbase->setSpecialGroups(kbase->rootGroup(), kbase->trashGroup(), nullptr, nullptr);
    EXPECT_EQ(KBase2Capture(*kbase).groupForCapture(), kbase->rootGroup());
}

TEST_F(CaptureGroups, OnlyABrowserOfTheSameDatabaseChooses)
{
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_NE(other, nullptr);
    KRecord* otherGroup = makeGroup(*other);
    addChild(other->rootGroup(), otherGroup);

    // The fake browser answers when asked about its own database or about none in particular. A
    // question about kbase therefore finds no window here, and the capture falls back to inbox.
    capture.browserKBase = other;
    capture.browserGroup = otherGroup;
    EXPECT_EQ(KBase2Capture(*kbase).groupForCapture(), inbox);
    // Any database: the browser answers.
    EXPECT_EQ(KBase2Capture::currentGroupOfAnyKBase(), otherGroup);
    // A new group falls back to the root, whereas a new record in the same situation goes to the
    // incoming group.
    EXPECT_EQ(KBase2Capture::getCurrentGroupForNewGroup(false, false, true, kbase),
              kbase->rootGroup());

    // Now the window shows kbase, so its group wins over inbox, while the other database loses the
    // answer it had above.
    capture.browserKBase = kbase;
    capture.browserGroup = target;
    EXPECT_EQ(KBase2Capture(*kbase).groupForCapture(), target);
    EXPECT_EQ(KBase2Capture(*kbase).currentGroup(), target);
    EXPECT_EQ(KBase2Capture(*other).groupForCapture(),
              other->rootGroup()); // its own incoming: the root
}

TEST_F(CaptureGroups, DirectCapturesGoToTheCaptureGroupAndCommit)
{
    capture.browserKBase = kbase;
    capture.browserGroup = target;
    // No group is passed to the captures below. They take the one the front browser shows, so the
    // browser fields have to be set before the first call.
    KBase2Capture capturing(*kbase);
    EXPECT_TRUE(capturing.captureTitle(QStringLiteral("A link"),
                                       QStringLiteral("https://l.example/"), true));
    QTextDocument note;
    note.setPlainText(QStringLiteral("Selected words"));
    EXPECT_TRUE(capturing.captureTitle(QStringLiteral("A note"), &note,
                                       QStringLiteral("https://n.example/"), false));
    // The page comes from this in-memory source, so no frame is needed and null is passed for it.
    const KBase2::WebDataSource page{QStringLiteral("<html><body>page</body></html>"), {}, {}};
    EXPECT_TRUE(capturing.captureTitle(QStringLiteral("A page"), &page, nullptr,
                                       QStringLiteral("https://p.example/"), false));
    EXPECT_TRUE(capturing.captureTitle(QStringLiteral("A picture"), zarotest::pngBytes(7, 3),
                                       QStringLiteral("https://i.example/x.png"),
                                       QStringLiteral("image/png"), false));
    // The list is compared in child order, so it checks that each capture is added after the
    // earlier ones as well as the content type each kind of source produces: 14 for the link, 4
    // for the note, 7 for the page and 11 for the picture.
    EXPECT_EQ(describe(target),
              (QStringList{QStringLiteral("14:A link"), QStringLiteral("4:A note"),
                           QStringLiteral("7:A page"), QStringLiteral("11:A picture")}));
    for (KRecord* record : children(target)) {
        EXPECT_TRUE(record->isUnread()) << record->title().toStdString();
        EXPECT_FALSE(record->stringURL().isEmpty());
    }
    EXPECT_EQ(kbase->lockDepth(), 0);
    // SetUp empties the reloads after building its groups, so four means exactly one per capture.
    // A capture that announced itself twice would fail here.
    ASSERT_EQ(services.reloads.size(), 4u);
    EXPECT_EQ(services.reloads[0].operation, quint32(KOperationCreate));
    // Only the first asked for selection.
    EXPECT_EQ(services.reloads[0].selection, QList<quint32>{children(target)[0]->krecordID()});
    EXPECT_TRUE(services.reloads[1].selection.isEmpty());
}

TEST_F(CaptureGroups, DirectCapturesRefuseWithoutTakingTheLock)
{
    KBase2Capture capturing(*kbase);
    struct Refusal {
        const char* name;
        QByteArray image;
    };
    // The second case starts with a GIF signature but has no decodable picture behind it, so
    // recognising the signature is not enough for a capture to succeed.
    for (const Refusal& r :
         {Refusal{"no data", {}}, Refusal{"not a picture", QByteArray("GIF89a broken")}}) {
        SCOPED_TRACE(r.name);
        // Both refusals run in one test, so the reloads are emptied for each; otherwise the second
        // check could be answered by the first.
        services.reloads.clear();
        EXPECT_FALSE(
            capturing.captureTitle(QStringLiteral("x"), r.image, QString(), QString(), true));
        EXPECT_EQ(kbase->lockDepth(), 0);
        EXPECT_TRUE(services.reloads.empty());
    }
    // A page without data source or frame makes nothing, but still unlocks.
    EXPECT_FALSE(capturing.captureTitle(QStringLiteral("x"),
                                        static_cast<const KBase2::WebDataSource*>(nullptr), nullptr,
                                        QString(), true));
    EXPECT_EQ(kbase->lockDepth(), 0);
    // No browser is set, so inbox is where these captures would have gone. Its being empty covers
    // both broken pictures and the page without a source.
    EXPECT_TRUE(describe(inbox).isEmpty());

    const QString package = path(QStringLiteral("Shared.zrBase2"));
    QDir().mkpath(package);
    ASSERT_NE(openBrain(package), nullptr);
    KBase2* readOnly = openDatabase(package, true);
    ASSERT_NE(readOnly, nullptr);
    // The link and the picture offered here are ones a writable database accepts, so the refusal
    // comes from the database being read-only and not from the data.
    KBase2Capture refusing(*readOnly);
    EXPECT_FALSE(
        refusing.captureTitle(QStringLiteral("x"), QStringLiteral("https://x.example/"), true));
    EXPECT_FALSE(refusing.captureTitle(QStringLiteral("x"), zarotest::pngBytes(2, 2), QString(),
                                       QString(), true));
    EXPECT_EQ(readOnly->lockDepth(), 0);
}

TEST_F(CaptureGroups, TheNewNoteCommitUnlocksOnEveryPath)
{
    KBase2Capture capturing(*kbase);
    // The commit ends a lock its caller took, so the lock must be held before the call. Even with
    // a null record, which commits nothing and announces nothing, the depth has to return to 0.
    kbase->lockBrain();
    EXPECT_FALSE(capturing.unlockBrainAndCommitNewNote(nullptr));
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_TRUE(services.reloads.empty());

    kbase->lockBrain();
    // The record is created while the lock is held, and the commit below is what announces it.
    KRecord* record = kbase->createLinkNamed(QStringLiteral("Noted"), QString(),
                                             QStringLiteral("https://noted.example/"), target);
    ASSERT_NE(record, nullptr);
    // Marked as read first, so that the unread state checked afterwards can only come from the
    // commit.
    record->setUnread(false);
    EXPECT_TRUE(capturing.unlockBrainAndCommitNewNote(record, QVariant(), false, true));
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_TRUE(record->isUnread());
    // One reload in all: creating the record and committing it must not each announce it.
    ASSERT_EQ(services.reloads.size(), 1u);
    EXPECT_EQ(services.reloads[0].operation, quint32(KOperationCreate));
    EXPECT_EQ(services.reloads[0].selection, QList<quint32>{record->krecordID()});
}

TEST_F(CaptureGroups, TheClipboardIsCapturedIntoTheGroup)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) GTEST_SKIP() << "no clipboard";
    clipboard->setText(QStringLiteral("From the clipboard"));
    // Some platforms offer a clipboard object that does not keep what is written. Reading the text
    // back detects that and skips the test, since a failure there would say nothing about the
    // capture.
    if (clipboard->text() != QStringLiteral("From the clipboard"))
        GTEST_SKIP() << "clipboard not usable";
    KRecord* record = KBase2Capture(*kbase).captureGeneralPasteboardToGroup(target, true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title(), QStringLiteral("From the clipboard"));
    // The true passed above asks for the new record to be opened, which the fake notes down in
    // place of opening a window.
    EXPECT_EQ(capture.opened, QList<KRecord*>{record});
    EXPECT_EQ(kbase->lockDepth(), 0);
    // No feedback for the clipboard: an empty one does not beep.
    clipboard->clear();
    EXPECT_EQ(KBase2Capture(*kbase).captureGeneralPasteboardToGroup(target, false), nullptr);
    // The count has run since the start of the test, so it covers the successful capture as well
    // as the empty one.
    EXPECT_EQ(capture.beeps, 0);
}

TEST_F(CaptureGroups, SelectionFollowsTheSetting)
{
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    // The preferences object is shared by the whole process, so the value is kept here and put
    // back at the end for the tests that follow.
    const bool saved = preferences.shouldSelectNewNotes();
    for (bool select : {false, true}) {
        SCOPED_TRACE(select);
        preferences.setShouldSelectNewNotes(select);
        services.reloads.clear();
        auto pasteboard = pasteboardWith({{NSStringPboardType, QStringLiteral("service words")}});
        KRecord* record = KBase2Capture(*kbase).captureServicePasteboard(
            *pasteboard, target, QVariant(), QString(), true, false, {});
        ASSERT_NE(record, nullptr);
        ASSERT_FALSE(services.reloads.empty());
        // The last reload is the one that matters, since a capture may announce more than one
        // change. With the setting off its selection must be empty, with it on it must not be.
        EXPECT_EQ(services.reloads.back().selection.isEmpty(), !select);
    }
    preferences.setShouldSelectNewNotes(saved);
}

// --- Proposed titles -----------------------------------------------------------------------

struct TitleCase {
    const char* name;
    // Declared on the pasteboard in this order.
    QList<Entry> entries;
    QString title; // null: no title
};

// Found by googletest through the type's namespace; a failing case then shows its name in place of
// a dump of its fields.
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProposedTitles : public CaptureTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ProposedTitles, FollowTheFirstRuleThatGivesOne)
{
    auto pasteboard = pasteboardWith(GetParam().entries);
    const QString title = KBase2Capture::proposedCaptureTitle(*pasteboard);
    EXPECT_EQ(title, GetParam().title);
    // Comparing strings does not tell null from empty, so this separate check makes sure that no
    // title means a null string and not just an empty one.
    EXPECT_EQ(title.isNull(), GetParam().title.isNull());
    EXPECT_LE(title.size(), 256);
}

// The STRING value is filler that differs from the title, so a title taken from the wrong key
// would show.
QVariantMap agentItem(const QString& title)
{
    return {{QStringLiteral("TITLE"), title}, {QStringLiteral("STRING"), QStringLiteral("x")}};
}

// In the first case leading blanks go and the text is cut at the bracket, leaving "Meeting notes "
// with its trailing blank; a bracket at the start would leave nothing, so it is kept. Only the
// first line with words counts, and 300 characters become 256. A URL name or an HTML title wins
// over the string beside it. Two agent items end the search with no title even though a string is
// present, so the rules do not simply fall through to the next type.
INSTANTIATE_TEST_SUITE_P(
    Capture, ProposedTitles,
    ::testing::Values(
        TitleCase{"BracketAfterWords",
                  {{NSStringPboardType, QStringLiteral("  Meeting notes [draft]\nsecond line")}},
                  QStringLiteral("Meeting notes ")},
        TitleCase{"BracketFirstIsKept",
                  {{NSStringPboardType, QStringLiteral("[tag] item")}},
                  QStringLiteral("[tag] item")},
        TitleCase{"RunsOfWhiteCollapse",
                  {{NSStringPboardType, QStringLiteral("\n\n  one \t  two\r\nthree")}},
                  QStringLiteral("one two")},
        TitleCase{
            "NeverLongerThan256", {{NSStringPboardType, QString(300, u'w')}}, QString(256, u'w')},
        TitleCase{
            "WhiteStringGivesNone", {{NSStringPboardType, QStringLiteral(" \n\t ")}}, QString()},
        TitleCase{"OneAgentItem",
                  {{TarnwickPboardType, QVariantList{agentItem(QStringLiteral("Clipped"))}}},
                  QStringLiteral("Clipped")},
        TitleCase{"TwoAgentItemsGiveNoneDespiteAString",
                  {{TarnwickPboardType,
                    QVariantList{agentItem(QStringLiteral("A")), agentItem(QStringLiteral("B"))}},
                   {NSStringPboardType, QStringLiteral("a string")}},
                  QString()},
        TitleCase{"URLNameFirst",
                  {{CorePasteboardFlavorTypeURLName, QStringLiteral("Link title")},
                   {NSStringPboardType, QStringLiteral("a string")}},
                  QStringLiteral("Link title")},
        TitleCase{"HTMLTitle",
                  {{NSHTMLPboardType,
                    QStringLiteral("<html><head><title> Page &amp; more </title></head></html>")},
                   {NSStringPboardType, QStringLiteral("a string")}},
                  QStringLiteral("Page & more")},
        TitleCase{"RichTextFirstLine",
                  {{NSRTFPboardType, QByteArray("{\\rtf1\\ansi Rich first\\par second}")}},
                  QStringLiteral("Rich first")},
        TitleCase{"OneFile",
                  {{NSFilenamesPboardType, QVariantList{QStringLiteral("/home/u/report.pdf")}}},
                  QStringLiteral("/home/u/report.pdf")},
        TitleCase{
            "TwoFilesGiveNone",
            {{NSFilenamesPboardType, QVariantList{QStringLiteral("/a"), QStringLiteral("/b")}}},
            QString()}),
    zarotest::ParamName());

TEST_F(CaptureTest, TheServicesNameIsThePasteboardsString)
{
    auto withString = pasteboardWith({{NSStringPboardType, QStringLiteral("Name me")}});
    EXPECT_EQ(KBase2Capture::proposedNameForServicePasteboard(*withString),
              QStringLiteral("Name me"));
    // Rich text alone gives no name here, although proposedCaptureTitle takes a title from it. The
    // Services name depends on the plain string.
    auto without = pasteboardWith({{NSRTFPboardType, QByteArray("{\\rtf1 x}")}});
    EXPECT_TRUE(KBase2Capture::proposedNameForServicePasteboard(*without).isNull());
}

} // namespace
