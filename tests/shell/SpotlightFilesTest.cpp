// Files the desktop hands to the program (metadata files, databases,
// templates), opening a record from its metadata file, and the start-up
// offer to make the default database searchable from the desktop.

#include "tests/shell/ShellFixtures.h"

#include "Classes/text/StandardDirectories.h"
#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using shelltest::ShellTest;

// Runs the delegate's launch over a scratch default database, then hands it file paths or looks at
// what the launch itself asked. Results show in three places: windows the delegate opened are in
// the fixture's requests, files to import come back as the return value or arrive through the
// openFiles hook, and alerts are answered from a list that has to be filled before the call. The
// databases are closed before the base fixture deletes the windows and the delegate. The start-up
// offer test builds its own delegate for each case, so the recording hook from SetUp() does not
// apply there.
class SpotlightFilesTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Hooks belong to the delegate, so the base SetUp() must have made it first.
        delegate->hooks().openFiles = [this](const QStringList& paths, bool) {
            imported << paths;
            return true;
        };
    }
    void TearDown() override
    {
        KBase2::closeDatabases();
        ShellTest::TearDown();
    }
    KBase2& launch()
    {
        // The base SetUp() has already set the key that silences the desktop-search offer, so this
        // launch adds no such alert to sheets.asked.
        delegate->applicationDidFinishLaunching();
        KBase2* kbase = delegate->defaultKBase();
        EXPECT_TRUE(kbase);
        return *kbase;
    }
    KRecord* note(KBase2& kbase, const QString& title)
    {
        KBase2::CreateOptions options;
        options.name = title;
        options.type = PlainTextType;
        options.text = QStringLiteral("Herons nest by the lake");
        options.group = kbase.rootGroup();
        // The result is passed on unchecked, null included, so callers assert it before they ask
        // for its UUID.
        return kbase.createTextOfType(options);
    }
    // A metadata file naming the UUID, as the desktop hands it over.
    QString metaDataFile(const QString& uuid)
    {
        QByteArray data;
        keyeddata::addAsciiString(data, uuid, keyeddata::kMetaDataUUIDKey);
        // The first eight characters name the file, so "00000000-1111-..." becomes 00000000.zr2.
        // Two UUIDs that start alike would overwrite each other's file.
        const QString file = path(uuid.left(8) + QStringLiteral(".zr2"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        // QFile's destructor closes the file on return, so the bytes are written out before the
        // caller uses the path.
        return file;
    }
    // One flat list over all calls of the hook, in call order.
    QStringList imported;
};

TEST_F(SpotlightFilesTest, HandedFilesBySuffix)
{
    KBase2& kbase = launch();
    KRecord* record = note(kbase, "Heron survey");
    ASSERT_TRUE(record);
    const QString zr2 = metaDataFile(record->UUID());
    const QString text = path("notes.txt");
    const QString database = path("Archive.ZRBASE2");
    const QString older = path("Old.zrBase");
    const QString bare = path("README");

    // Of the five paths, the .zr2 is used up by opening its record and both database suffixes are
    // dropped, the upper-case one too. The text file and the one without a suffix come back in the
    // order given.
    const std::optional<QStringList> left =
        delegate->checkFilesToOpenForMetaData({zr2, text, database, older, bare});
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (QStringList{text, bare})) << "databases are never imported as documents";
    ASSERT_FALSE(delegate->controllers().isEmpty()) << "the metadata file opened its record";
    // The launch can ask for a window of its own, so the latest request is the one to look at.
    EXPECT_EQ(requests.back().record, record);

    // Nothing left for importing.
    EXPECT_FALSE(delegate->checkFilesToOpenForMetaData({database}).has_value());
}

TEST_F(SpotlightFilesTest, AMetadataFileOpensOnlyAContentRecordOfTheCurrentDatabase)
{
    KBase2& kbase = launch();
    KRecord* record = note(kbase, "Egret survey");
    KRecord* group = kbase.createGroupNamed("Birds", {}, {}, kbase.rootGroup());
    ASSERT_TRUE(record && group);
    QFile damaged(path("damaged.zr2"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not keyed data");
    // This QFile lives until the end of the test, so without the close the text could still sit in
    // its buffer when the delegate reads the file.
    damaged.close();

    struct Case {
        const char* what;
        QString file;
        bool opens;
    } cases[] = {
        {"a group", metaDataFile(group->UUID()), false},
        {"no such record", metaDataFile("00000000-1111-2222-3333-444444444444"), false},
        {"no UUID", damaged.fileName(), false},
        {"missing file", path("missing.zr2"), false},
        {"another suffix", path("note.txt"), false},
        {"the record", metaDataFile(record->UUID()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted afresh for each case, since the launch may already have left a window open.
        const qsizetype before = delegate->controllers().size();
        EXPECT_EQ(delegate->openMetaDataFile(c.file, "egret+survey"), c.opens);
        EXPECT_EQ(delegate->controllers().size(), before + (c.opens ? 1 : 0));
    }
    ASSERT_FALSE(requests.empty());
    // The search text is split at the plus sign, and both words travel with the window request.
    EXPECT_EQ(requests.back().strings, (QStringList{"egret", "survey"}));
}

TEST_F(SpotlightFilesTest, ATemplateIsInstalledOrImportedAsTheUserChooses)
{
    launch();
    // A template handed over as a plain file.
    const QString flat = path("Memo.zrtemplate");
    QFile memo(flat);
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
    memo.write("Dear %name%");
    memo.close();

    sheets.answers = {platform::AlertDefaultReturn};
    // Installing uses the file up, so nothing is left to import and the result is empty rather
    // than an empty list.
    EXPECT_FALSE(delegate->checkFilesToOpenForMetaData({flat}).has_value());
    ASSERT_EQ(sheets.asked.size(), 1u);
    EXPECT_EQ(sheets.asked[0].title,
              "Do you want to install the template \"Memo.zrtemplate\" or do you want to import it?");
    EXPECT_TRUE(QFileInfo::exists(QDir(ZaroDelegate::templatesPath()).filePath("Memo.zrtemplate")));
    EXPECT_TRUE(imported.isEmpty());

    // Installed again: under a free name, never over the first.
    sheets.answers = {platform::AlertDefaultReturn};
    delegate->checkFilesToOpenForMetaData({flat});
    // The pattern also matches the copy under its new name: one file from each install makes two.
    EXPECT_EQ(QDir(ZaroDelegate::templatesPath()).entryList({"Memo*"}, QDir::Files).size(), 2);

    sheets.answers = {platform::AlertAlternateReturn};
    delegate->checkFilesToOpenForMetaData({flat});
    // The import arrives through the openFiles hook. As the list holds just this one path, the
    // second install imported nothing either.
    EXPECT_EQ(imported, QStringList{flat});
}

TEST_F(SpotlightFilesTest, TheStartupOffer)
{
    struct Case {
        const char* what;
        bool dontAsk;
        bool hidden;
        int answer;
        bool suppress;
        bool asked;
        bool enabled;
    } cases[] = {
        {"the user said not to ask", true, false, platform::AlertDefaultReturn, false, false, false},
        {"a hidden start", false, true, platform::AlertDefaultReturn, false, false, false},
        {"no, and ask again", false, false, platform::AlertAlternateReturn, false, true, false},
        {"no, and never again", false, false, platform::AlertAlternateReturn, true, true, false},
        {"yes", false, false, platform::AlertDefaultReturn, false, true, true},
    };
    // The presenter ticks the suppression box when asked to.
    bool tick = false;
    // The base constructor makes this object the sheet presenter in place of the fixture's sheets,
    // so answers and asked are used on this one.
    struct Ticking : shelltest::AnsweringSheets {
        // A local class cannot use the enclosing function's local variables, so it reaches the
        // flag through a pointer.
        bool* tick = nullptr;
        void presentAlert(QWidget* window, const platform::AlertRequest& request,
                          platform::AlertCompletion completion) override
        {
            // The base presenter runs the completion at once, so the state of the box has to be
            // reported before it.
            if (request.suppressed && !request.suppressionButton.isEmpty()) request.suppressed(*tick);
            AnsweringSheets::presentAlert(window, request, std::move(completion));
        }
    } ticking;
    ticking.tick = &tick;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closed before the folder is removed, so that no open database has its files deleted. The
        // launch then makes a new one, and a setting switched on by an earlier case cannot carry
        // over.
        KBase2::closeDatabases();
        QDir(ZaroDelegate::defaultDatabasePath()).removeRecursively();
        defaults->setBool(c.dontAsk, ZaroDelegate::kDontAskForSpotlightKey);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        delegate->hooks().isApplicationHidden = [&] { return c.hidden; };
        ticking.asked.clear();
        ticking.answers = {c.answer};
        tick = c.suppress;
        delegate->applicationDidFinishLaunching();
        KBase2* kbase = delegate->defaultKBase();
        ASSERT_TRUE(kbase);
        // Searched by title instead of counted, so another alert during the launch does not
        // disturb the result.
        const bool asked = std::any_of(ticking.asked.begin(), ticking.asked.end(),
                                       [](const platform::AlertRequest& r) { return r.title == "Spotlight Support"; });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(kbase->spotlightEnabled(), c.enabled);
        // Only the box sets the key. "No, and never again" gives false || true, so it is set;
        // after "yes" and after a hidden start it stays unset.
        EXPECT_EQ(defaults->boolForKey(ZaroDelegate::kDontAskForSpotlightKey), c.dontAsk || c.suppress);
        // Switched on, the folder was made for the files.
        if (c.enabled) {
            EXPECT_TRUE(QFileInfo(kbase->metaDataPath()).isDir());
        }
    }
}

} // namespace
