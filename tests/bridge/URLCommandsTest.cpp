// Command URLs and item links: which run, which ask first, which are
// refused, and what the ones that run make.

#include "tests/bridge/BridgeTestSupport.h"

#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/scripting/bridge/URLCommands.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"

using namespace bridgetest;
using namespace createtest;

namespace {

// The destination mode is the user's setting; mode 0 asks with the chooser.
class ModeServices : public CreateServices {
public:
    using CreateServices::CreateServices;
    // Mode 2 puts new records into the incoming group without asking, so tests that want the
    // chooser set 0 themselves.
    int mode = 2;
    int destinationMode() const override { return mode; }
};

// Plays the user in front of the destination chooser: it counts the questions, keeps the name and
// tags it was offered and answers with a group prepared by the test.
class Chooser : public KBaseInteraction {
public:
    int asked = 0;
    // Null means that the user cancelled, and then no record is made.
    KRecord* answer = nullptr;
    QString seenName;
    QStringList seenTags;
    QString newName;
    // Both pointers may be null. The name works in both directions: it is read as the suggestion
    // and may be replaced, while the tags are only read here.
    KRecord* selectDestinationGroup(QString* name, QStringList* tags) override
    {
        ++asked;
        seenName = name ? *name : QString();
        seenTags = tags ? *tags : QStringList();
        // A null newName leaves the suggested name alone; an empty one that is not null would
        // overwrite it.
        if (name && !newName.isNull()) *name = newName;
        return answer;
    }
};

class Commands : public BridgeTest {
protected:
    // The base class sets up first, so that modes, installed afterwards, is the service in force
    // during the test.
    void SetUp() override
    {
        BridgeTest::SetUp();
        KBaseServices::setShared(&modes);
        KBaseInteraction::setShared(&chooser);
        // Background captures find their group again by its UUID.
        if (kbase->incomingGroup()->UUID().isEmpty()) kbase->incomingGroup()->setUUID();
    }
    // The shared pointers lead to members of this fixture, so they are replaced before it is
    // destroyed. create is put back first, so the base class tears down without modes.
    void TearDown() override
    {
        KBaseInteraction::setShared(nullptr);
        KBaseServices::setShared(&create);
        BridgeTest::TearDown();
    }
    QList<KRecord*> incoming() { return childrenOf(kbase->incomingGroup()); }

    ModeServices modes{clock};
    Chooser chooser;
    URLCommands urls;
};

TEST_F(Commands, CreatingCommandsRunAndMakeTheirRecords)
{
    struct Case {
        const char* url;
        unsigned type;
        QString title;
        QString location;
        QString text; // a fragment of the plain text or source
        bool hides;
    };
    // Command names are matched without regard to case. Titles and texts are unescaped, and %E4,
    // which is no UTF-8, is read as Latin 1: "%E4rger" becomes "ärger". A location that is already
    // a URL keeps its escapes, as in the second case, while the fully escaped one in the first is
    // decoded. If createText gets both text and source, the text wins; with source alone, the
    // markup is reduced to its words, "Hello world".
    const Case cases[] = {
        {"x-zaro://createbookmark?location=http%3A%2F%2Fe%2Fa%23b&title=T", BookmarkType,
         QStringLiteral("T"), QStringLiteral("http://e/a#b"), QString(), false},
        {"x-zaro://createBookmark?location=http://e/a%20b?q=%C3%A9&title=%E4rger&comment=c", BookmarkType,
         QStringLiteral("\u00e4rger"), QStringLiteral("http://e/a%20b?q=%C3%A9"), QString(), false},
        {"x-zaro://CREATEHTML?location=http://e/p&source=%3Cp%3EHi%3C%2Fp%3E&title=Page&hide=1", HTMLType,
         QStringLiteral("Page"), QStringLiteral("http://e/p"), QStringLiteral("<p>Hi</p>"), true},
        {"x-zaro://createText?location=http://e/t&text=plain%20words&source=%3Cb%3Eignored%3C%2Fb%3E&title=N",
         PlainTextType, QStringLiteral("N"), QStringLiteral("http://e/t"), QStringLiteral("plain words"), false},
        {"x-zaro://createText?location=http://e/s&source=%3Chtml%3E%3Cbody%3EHello%20%3Cb%3Eworld%3C%2Fb%3E%3C%2Fbody%3E%3C%2Fhtml%3E&title=S",
         PlainTextType, QStringLiteral("S"), QStringLiteral("http://e/s"), QStringLiteral("Hello world"), false},
    };
    // Counts over all cases, because the records of earlier rounds stay in the group.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The counters of the bridge also keep growing, so each round compares with their values
        // from before.
        const int arrivals = bridge.arrivals;
        const int hides = bridge.hides;
        ASSERT_TRUE(urls.handleURL(QString::fromUtf8(c.url)));
        const QList<KRecord*> children = incoming();
        ASSERT_EQ(int(children.size()), ++made);
        KRecord* record = children.last();
        EXPECT_EQ(record->contentType(), c.type);
        EXPECT_EQ(record->title(), c.title);
        EXPECT_EQ(record->stringURL(), c.location);
        // Bookmarks have no text to compare and skip this part.
        if (!c.text.isEmpty()) {
            const ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
            // Markup is looked for in the source of an HTML record, since its plain text would not
            // contain the tags.
            const QString content = c.type == HTMLType ? proxy->source() : proxy->plaintext();
            EXPECT_TRUE(content.contains(c.text)) << content.toStdString();
            // Has its effect in the case with both text and source, whose source holds the word
            // "ignored".
            EXPECT_FALSE(content.contains(QStringLiteral("ignored")));
        }
        EXPECT_EQ(bridge.arrivals, arrivals + 1);
        EXPECT_EQ(bridge.hides, hides + (c.hides ? 1 : 0));
        // Every lock taken on the database while making the record has been released.
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
    EXPECT_EQ(chooser.asked, 0); // the default destination mode never asks
    EXPECT_TRUE(bridge.confirmations.isEmpty());
}

TEST_F(Commands, BadOrUnsafeURLsAreRefusedBeforeAnyoneIsAsked)
{
    modes.mode = 0; // the chooser would show
    // With a group as its answer, a URL let through by mistake would make a record, and would not
    // pass for one the user cancelled.
    chooser.answer = kbase->incomingGroup();
    struct Case {
        const char* url;
    };
    // The escape %E4 is accepted in a title, where it is read as Latin 1, but makes a location
    // unusable, so the whole command is refused.
    const Case cases[] = {
        {""},
        {"not a url"},
        {"x-zaro://createBookmark"},                               // no query
        {"x-zaro://createBookmark?title=T"},                       // no location
        {"x-zaro://createBookmark?location=&title=T"},             // empty location
        {"x-zaro://createBookmark?location=http://e/%E4&title=T"}, // escapes that are no UTF-8
        {"x-zaro:createBookmark?location=http://e/"},              // no host, so no command
        {"x-zaro://runScript?location=http://e/&source=alert(1)"}, // unknown command
        {"x-zaro://createHTML?location=http://e/"},                // no source
        {"x-zaro://createText?location=http://e/&title=T"},        // neither text nor source
        {"x-zaro://createPDF?location=javascript:alert(1)"},       // not a page
        {"x-zaro://createBookmark?location=javascript:alert(1)&title=T"}, // a bookmark that runs
        {"x-zaro://createBookmark?location=file:///etc/passwd&title=T"},  // or reads
        {"x-zaro://createWebArchive?location=data:text/html,%3Cp%3Ex"},
        {"x-zaro://createWebArchive?location=ftp://e/file"},
        {"mailto:someone@example.com"},   // another scheme
        {"Addrelle:someone@example.com"}, // no address book here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_FALSE(urls.handleURL(QString::fromUtf8(c.url)));
    }
    EXPECT_EQ(chooser.asked, 0);
    EXPECT_TRUE(incoming().isEmpty());
    EXPECT_TRUE(bridge.confirmations.isEmpty());
    // Captures run in the background, so waiting work gets its chance to run before the test
    // claims that nothing was fetched.
    settle();
    EXPECT_TRUE(bridge.fetch.calls().isEmpty());
    EXPECT_EQ(bridge.arrivals, 0);
}

TEST_F(Commands, PoliciesOfCommandsAndLocations)
{
    using P = URLCommands::Policy;
    struct Case {
        const char* command;
        const char* location;
        P policy;
    };
    // Three rules meet here. Bookmarks run for http and https and refuse the other schemes listed.
    // createWebArchive and createPDF run for http and https, ask for file URLs and refuse the
    // rest, including a bare path. Unknown commands are refused even with a harmless http
    // location. Neither capitals nor a leading space get a javascript URL through.
    const Case cases[] = {
        {"createBookmark", "http://e/", P::Run},
        {"createBookmark", "HTTPS://e/a", P::Run},
        // A bookmark opens what it names: nothing that runs or reads here.
        {"createBookmark", "file:///etc/passwd", P::Refuse},
        {"createBookmark", "javascript:alert(1)", P::Refuse},
        {"createBookmark", " JavaScript:alert(1)", P::Refuse},
        {"createBookmark", "data:text/html,%3Cscript%3E", P::Refuse},
        {"createBookmark", "e/no-scheme", P::Refuse},
        {"createBookmark", "x-custom://e/", P::Refuse},
        {"createText", "http://e/", P::Run},
        {"createhtml", "http://e/", P::Run},
        {"createWebArchive", "http://e/", P::Run},
        {"createPDF", "HTTPS://e/", P::Run},
        {"createWebArchive", "file:///etc/passwd", P::Ask},
        {"createPDF", "file:///home/u/a.pdf", P::Ask},
        {"createPDF", "javascript:alert(1)", P::Refuse},
        {"createWebArchive", "about:blank", P::Refuse},
        {"createWebArchive", "/etc/passwd", P::Refuse},
        {"openScript", "http://e/", P::Refuse},
        {"setPreference", "http://e/", P::Refuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.location);
        // Asks for the decision alone, so no record is made and no confirmation is needed,
        // whatever the policy.
        EXPECT_EQ(URLCommands::policyForCommand(QString::fromUtf8(c.command), QString::fromUtf8(c.location)),
                  c.policy);
    }
}

TEST_F(Commands, BookmarksTakeTheSchemesTheUserAllowsButNeverOnesThatRunOrRead)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        QVariant setting;
        QStringList allowed; // besides http and https
    };
    // The setting may be one text or a list. "zotero, ftp;Gopher:" is split at comma and
    // semicolon, spaces and the final colon are dropped and the rest is put in lower case, giving
    // zotero, ftp and gopher. From the list only "news" remains: file and javascript are left out
    // although the user named them, and so is the entry that is no scheme.
    const Case cases[] = {
        {"none", QVariant(), {}},
        {"a text", QStringLiteral("zotero, ftp;Gopher:"), {"zotero", "ftp", "gopher"}},
        {"a list",
         QVariantList{QStringLiteral("news"), QStringLiteral("file"), QStringLiteral("javascript"),
                      QStringLiteral("not a scheme")},
         {"news"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid QVariant stands for no setting at all, so the key is removed and not stored
        // with an empty value.
        if (c.setting.isValid())
            defaults.setObject(c.setting, URLCommands::kBookmarkSchemesKey);
        else
            defaults.removeObjectForKey(URLCommands::kBookmarkSchemesKey);
        // The lists are compared in order: http and https come first, then the user's schemes in
        // the order in which they were given.
        EXPECT_EQ(URLCommands::allowedBookmarkSchemes(),
                  QStringList({QStringLiteral("http"), QStringLiteral("https")}) + c.allowed);
        for (const QString& scheme : c.allowed)
            EXPECT_TRUE(URLCommands::isAllowedBookmarkLocation(scheme + QStringLiteral("://e/x")));
        EXPECT_FALSE(URLCommands::isAllowedBookmarkLocation(QStringLiteral("javascript:alert(1)")));
        EXPECT_FALSE(URLCommands::isAllowedBookmarkLocation(QStringLiteral("file:///etc/passwd")));
    }
    // The loop ends with the list setting, which lacks zotero, so the scheme is allowed again
    // before a whole command is run with it.
    defaults.setObject(QStringLiteral("zotero"), URLCommands::kBookmarkSchemesKey);
    ASSERT_TRUE(urls.handleURL(
        QStringLiteral("x-zaro://createBookmark?location=zotero://select/1&title=Z")));
    EXPECT_EQ(incoming().last()->stringURL(), QStringLiteral("zotero://select/1"));
    // The standard defaults are shared by all tests in the process, so the key must not stay
    // behind.
    defaults.removeObjectForKey(URLCommands::kBookmarkSchemesKey);
}

TEST_F(Commands, CapturesRunInTheBackgroundAndLocalFilesAskFirst)
{
    // The comma between the tags is escaped as %2C; "a%2Cb" is unescaped to "a,b" and then split
    // into the two tags checked below.
    const QString page = QStringLiteral("x-zaro://createWebArchive?location=http://e/page&title=Web&tags=a%2Cb");
    bridge.fetch.archiveData = webArchiveData(QStringLiteral("<p>web</p>"), QStringLiteral("http://e/page"));
    ASSERT_TRUE(urls.handleURL(page));
    EXPECT_TRUE(incoming().isEmpty()); // YES at once; the record comes later
    // Lets the background capture finish; before this the group is still empty.
    settle();
    ASSERT_EQ(incoming().size(), 1) << bridge.beeps << " " << bridge.arrivals << " " << bridge.commits;
    EXPECT_EQ(incoming().first()->title(), QStringLiteral("Web"));
    EXPECT_EQ(bridge.committedTags.last(), QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(bridge.confirmations.isEmpty());

    const QString local = QStringLiteral("x-zaro://createPDF?location=file:///etc/passwd&paginated=1&width=500");
    // The user says no: the command answers false and has asked exactly once.
    bridge.confirmAnswer = false;
    EXPECT_FALSE(urls.handleURL(local));
    ASSERT_EQ(bridge.confirmations, QStringList{local}); // the command is shown as it came
    settle();
    // The one call is still that of the web page above, so the refused file was never fetched.
    EXPECT_EQ(bridge.fetch.calls().size(), 1);

    bridge.confirmAnswer = true;
    bridge.fetch.pdfData = onePagePDF();
    EXPECT_TRUE(urls.handleURL(local));
    settle();
    ASSERT_EQ(bridge.fetch.calls().size(), 2);
    // The second call belongs to the local file, and the options of the command URL, paginated=1
    // and width=500, have to reach it.
    const FakeFetcher::Call call = bridge.fetch.calls().last();
    EXPECT_EQ(call.kind, QStringLiteral("pdf"));
    EXPECT_EQ(call.url, QStringLiteral("file:///etc/passwd"));
    EXPECT_TRUE(call.paginated);
    EXPECT_EQ(call.width, 500);
    EXPECT_EQ(incoming().size(), 2);

    // Without "width" the page is 1024 points wide.
    EXPECT_TRUE(urls.handleURL(QStringLiteral("x-zaro://createPDF?location=https://e/r")));
    settle();
    EXPECT_EQ(bridge.fetch.calls().last().width, 1024);
    EXPECT_FALSE(bridge.fetch.calls().last().paginated);
}

TEST_F(Commands, TheChooserIsAskedUnlessNoSelector)
{
    // Mode 0 stays in force for the whole test, also for the command with noselector at its end.
    modes.mode = 0;
    KRecord* chosen = group(QStringLiteral("Chosen"));
    chooser.answer = chosen;
    chooser.newName = QStringLiteral("Renamed");
    // The chooser is offered the title and the unescaped, split tags from the URL. What it answers
    // takes precedence: the record goes into the chosen group and is called "Renamed", not
    // "Given".
    ASSERT_TRUE(urls.handleURL(
        QStringLiteral("x-zaro://createBookmark?location=http://e/&title=Given&tags=x%2Cy")));
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_EQ(chooser.seenName, QStringLiteral("Given"));
    EXPECT_EQ(chooser.seenTags, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    ASSERT_EQ(childrenOf(chosen).size(), 1);
    EXPECT_EQ(childrenOf(chosen).first()->title(), QStringLiteral("Renamed"));

    // Cancelled: nothing is made.
    chooser.answer = nullptr;
    // No group was chosen, so the command counts as not handled although the URL is valid.
    EXPECT_FALSE(urls.handleURL(QStringLiteral("x-zaro://createBookmark?location=http://e/2")));
    EXPECT_EQ(chooser.asked, 2);

    // noselector: the setting's default destination, no chooser.
    chooser.answer = chosen;
    // Taken as a starting value, so the check below doesn't depend on what the group already
    // holds.
    const qsizetype before = incoming().size();
    ASSERT_TRUE(urls.handleURL(QStringLiteral("x-zaro://createBookmark?location=http://e/3&noselector=yes")));
    EXPECT_EQ(chooser.asked, 2);
    // The chooser would have answered with this group, so a second child here would show that it
    // had been used.
    EXPECT_EQ(childrenOf(chosen).size(), 1);
    ASSERT_EQ(incoming().size(), before + 1);
    EXPECT_EQ(incoming().last()->stringURL(), QStringLiteral("http://e/3"));
}

TEST_F(Commands, ItemLinksOpenTheirRecord)
{
    KRecord* doc = note(QStringLiteral("Linked"));
    const QString uuid = doc->UUID();
    struct Case {
        QString url;
        bool opens;
    };
    // The scheme is matched without regard to case, and a query such as ?page=2 doesn't disturb
    // the search for the record. toPercentEncoding() normally leaves hyphens alone; listing "-" as
    // its third argument turns them into %2D, so the link works only if the UUID is unescaped
    // first.
    const Case cases[] = {
        {QStringLiteral("x-zaro-item://") + uuid, true},
        {QStringLiteral("X-Zaro-Item://") + uuid + QStringLiteral("?page=2"), true},
        {QStringLiteral("x-zaro-item://") + QString::fromLatin1(QUrl::toPercentEncoding(uuid, "", "-")), true},
        {QStringLiteral("x-zaro-item://00000000-0000-0000-0000-000000000000"), false},
        {QStringLiteral("x-zaro-item://"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const int opened = int(bridge.opened.size());
        EXPECT_EQ(urls.handleURL(c.url), c.opens);
        // A link that finds no record must leave the list of opened records as it was.
        EXPECT_EQ(int(bridge.opened.size()), opened + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(bridge.opened.last(), doc);
            // The link is handed on complete, including its query and its original spelling, and
            // not just as the UUID.
            EXPECT_EQ(bridge.itemLinks.last(), c.url);
        }
    }
}

TEST_F(Commands, DeliveredURLsBeepOnceWhenNotHandledButNotWhenReplayed)
{
    struct Case {
        const char* url;
        bool startup;
        bool handled;
        int beeps;
    };
    // A beep needs both conditions: the URL was not handled, and it is not being replayed at
    // startup. A handled URL stays silent either way.
    const Case cases[] = {
        {"mailto:x@example.com", false, false, 1},
        {"mailto:x@example.com", true, false, 0},
        {"x-zaro://createBookmark?location=http://e/", false, true, 0},
        {"x-zaro://createBookmark?location=http://e/", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.startup ? " replayed" : ""));
        // The beeps add up over the cases, so the difference is what counts.
        const int beeps = bridge.beeps;
        EXPECT_EQ(urls.handleDeliveredURL(QString::fromUtf8(c.url), c.startup), c.handled);
        EXPECT_EQ(bridge.beeps, beeps + c.beeps);
    }
    EXPECT_EQ(chooser.asked, 0);
}

// Needs no fixture, as the functions are called on the class and work on texts alone.
TEST(URLTexts, UnescapingAndLocations)
{
    struct Case {
        QString in, text, location;
    };
    // The same input is read in two ways. As a text, "a%20b" becomes "a b"; as a location it keeps
    // its escape. "%E9t%E9" is no UTF-8, so it gives the text "été" by way of Latin 1, but an
    // empty location. A plus sign stays a plus sign in both and doesn't turn into a space.
    const Case cases[] = {
        {QStringLiteral("a%20b"), QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("%C3%A9t%C3%A9"), QStringLiteral("\u00e9t\u00e9"), QStringLiteral("%C3%A9t%C3%A9")},
        {QStringLiteral("%E9t%E9"), QStringLiteral("\u00e9t\u00e9"), QString()}, // Latin 1 text, no location
        {QStringLiteral("http%3A%2F%2Fe%2Fa%23b"), QStringLiteral("http://e/a#b"), QStringLiteral("http://e/a#b")},
        {QStringLiteral("a+b"), QStringLiteral("a+b"), QStringLiteral("a+b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(URLCommands::unescapedText(c.in), c.text);
        EXPECT_EQ(URLCommands::commandLocation(c.in), c.location);
    }
    // "YES" counts like "yes", and "2" counts as true like "1". A word that is not known, such as
    // "maybe", is false, just like an empty value.
    for (const char* yes : {"1", "yes", "YES", "true", "2"}) EXPECT_TRUE(URLCommands::truthValue(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"", "0", "no", "false", "maybe"}) EXPECT_FALSE(URLCommands::truthValue(QString::fromUtf8(no))) << no;
}

} // namespace
