// The take-note panel: saving notes through a stand-in of the application
// object, the Desktop fallback, the text view's settings, and the HUD
// window's geometry, tracking and looks.

#include "tests/support/CancellingSheets.h"
#include "tests/takenote/TakeNoteTestSupport.h"

#include "Classes/text/StringLines.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/searchui/TaggingField.h"
#include "platform/AttributedString.h"
#include "platform/NotificationCenter.h"
#include "platform/RtfReader.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/SpellChecker.h"
#include "plugins/QuickNote/HUDViews.h"
#include "plugins/QuickNote/ZRNTakeNoteController.h"
#include "tests/support/TestImages.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <stdexcept>

namespace {

// Takes the place of the application object behind ZRNTakeNoteController. A test sets what the
// host will answer through group, answer and throwing, calls save() and then reads created and
// tagged to see what the controller asked for. No record is made here: createRecord hands back
// whatever answer holds.
class FakeHost : public TakeNoteHost {
public:
    // The arguments of one createRecord call, kept as they arrived, so that a test can compare the
    // name, the encoded bytes, the extension and the destination separately.
    struct Created {
        QString name;
        QByteArray contents;
        QString extension;
        ZRRecordPtr group;
    };
    ZRRecordPtr incomingGroupForExternalSources() override { return group; }
    ZRRecordPtr createRecord(const QString& name, const QByteArray& contents,
                             const QString& extension, const ZRRecordPtr& in) override
    {
        // The call is noted before the throw, so created also counts attempts that fail. A test
        // that expects no attempt can therefore rely on created being empty even while throwing is
        // set.
        created.push_back({name, contents, extension, in});
        if (throwing) throw std::runtime_error("the database is full");
        return answer;
    }
    bool addTags(const ZRRecordPtr& record, const QStringList& tags) override
    {
        tagged.push_back({record, tags});
        return true;
    }
    // The controller gets no database from this host; the tests that need a real one use
    // TakeNoteToDatabase further down.
    KBase2* currentDatabase() override { return nullptr; }

    // Null stands for having no destination: save() then makes no attempt and leaves the panel as
    // it is.
    ZRRecordPtr group;
    // Null is how a host reports a failed save without an exception. Together with throwing it
    // gives the two ways into the Desktop fallback.
    ZRRecordPtr answer;
    bool throwing = false;
    std::vector<Created> created;
    std::vector<std::pair<ZRRecordPtr, QStringList>> tagged;
};

// Installs itself as the process-wide sheet presenter for its own lifetime and keeps each alert
// request for later checks. The destructor sets the presenter to null instead of restoring an
// earlier one, so two of these objects must not overlap in time.
class RecordingSheets : public testsupport::PanelCancellingSheets {
public:
    RecordingSheets() { platform::setSheetPresenter(this); }
    ~RecordingSheets() override { platform::setSheetPresenter(nullptr); }
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        alerts.push_back(request);
        // The completion runs before presentAlert returns, as if the default button had been
        // pressed at once. Tests can therefore check the state after an alert right after save(),
        // without an event loop.
        completion(platform::AlertDefaultReturn);
    }
    std::vector<platform::AlertRequest> alerts;
};

// Builds a controller on a FakeHost whose group and answer wrap real records from the scripting
// fixture. The controller keeps working with a pointer to host, so host is declared before it and
// outlives it.
class TakeNotePanel : public scripttest::ScriptingTest {
protected:
    void SetUp() override
    {
        scripttest::ScriptingTest::SetUp();
        inbox = group(QStringLiteral("Inbox"));
        noteRecord = note(QStringLiteral("Made"));
        host.group = ZRRecord::recordWithKRecord(inbox);
        host.answer = ZRRecord::recordWithKRecord(noteRecord);
        controller = std::make_unique<ZRNTakeNoteController>(&host);
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // The fallback needs an existing directory to write to.
        // WithoutADesktopTheNoteStaysInThePanel removes it again to make that write fail.
        QDir().mkpath(desktop);
    }
    void TearDown() override
    {
        // The controller goes first, while the host, the records and the database of the base
        // fixture are still there.
        controller.reset();
        QDir(desktop).removeRecursively();
        // The user defaults are shared by the whole process, so a font, quote or spelling setting
        // left here would change the outcome of later tests that count on nothing being stored.
        for (const char* key : {"TextFontName", "TextPointSize", "RichFontName", "RichPointSize",
                                "SmartQuotesPref", "CheckSpellingPref"})
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(key));
        scripttest::ScriptingTest::TearDown();
    }

    // Fills the panel as a user would after opening it. Showing comes first because it empties a
    // hidden panel, which would wipe text set earlier. On a panel that is already visible the
    // title and text are replaced, but an empty tags argument leaves existing tags alone.
    void type(const QString& title, const QString& text, const QStringList& tags = {})
    {
        controller->showTakeNote();
        controller->noteTitleField()->setText(title);
        controller->noteTextView()->setPlainText(text);
        if (!tags.isEmpty()) {
            controller->tagTokenField()->setTags(tags);
            emit controller->tagTokenField()->tagsChanged(); // as the field's editing does
        }
    }
    bool panelIsEmpty() const
    {
        return controller->noteTextView()->toPlainText().isEmpty() &&
               controller->noteTitleField()->text().isEmpty() &&
               controller->tagTokenField()->tags().isEmpty();
    }

    FakeHost host;
    RecordingSheets sheets;
    std::unique_ptr<ZRNTakeNoteController> controller;
    KRecord* inbox = nullptr;
    KRecord* noteRecord = nullptr;
    QString desktop;
};

TEST_F(TakeNotePanel, PanelTexts)
{
    EXPECT_EQ(controller->takeNoteWindow()->windowTitle(), QStringLiteral("Take Note"));
    EXPECT_EQ(controller->titleLabelField()->text(), QStringLiteral("Title:"));
    EXPECT_EQ(controller->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(controller->saveButton()->text(), QStringLiteral("Save"));
    ASSERT_TRUE(controller->tagTokenField()->editor());
    EXPECT_EQ(controller->tagTokenField()->editor()->placeholderText(), QStringLiteral("No tags"));
    EXPECT_TRUE(controller->tagTokenField()->isHUDStyle());
    const Qt::WindowFlags flags = controller->takeNoteWindow()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(controller->takeNoteWindow()->testAttribute(Qt::WA_TranslucentBackground));
}

// Saves through a host that accepts the note. A typed title becomes the record's name; without one
// the first line does, so "Call Anna\nabout the trip" is named "Call Anna" while the contents
// still hold both lines. The contents are compared as UTF-8 bytes, which the last case exercises
// with characters of different encoded lengths.
TEST_F(TakeNotePanel, PlainNotesAreNamedAndTagged)
{
    struct Case {
        const char* name;
        QString title;
        QString text;
        QStringList tags;
        QString expectedName;
    };
    const Case cases[] = {
        {"titled",
         QStringLiteral("Groceries"),
         QStringLiteral("milk\nbread"),
         {},
         QStringLiteral("Groceries")},
        {"named after the first line",
         QString(),
         QStringLiteral("Call Anna\nabout the trip"),
         {QStringLiteral("calls"), QStringLiteral("trip")},
         QStringLiteral("Call Anna")},
        {"non-ASCII text in UTF-8",
         QString(),
         QStringLiteral("Grüße aus Zürich ✓ 日本"),
         {},
         QStringLiteral("Grüße aus Zürich ✓ 日本")},
    };
    for (const Case& c : cases) {
        // One controller and one host serve all the cases, so the notes of the previous round have
        // to go before the sizes below can be compared with one.
        host.created.clear();
        host.tagged.clear();
        type(c.title, c.text, c.tags);
        controller->save();
        ASSERT_EQ(host.created.size(), 1u) << c.name;
        const FakeHost::Created& made = host.created.front();
        EXPECT_EQ(made.name, c.expectedName) << c.name;
        EXPECT_EQ(made.extension, QStringLiteral("txt")) << c.name;
        EXPECT_EQ(made.contents, c.text.toUtf8()) << c.name;
        EXPECT_EQ(made.group, host.group) << c.name;
        if (c.tags.isEmpty()) {
            // Without tags the host must not be asked at all; an addTags call with an empty list
            // would fail here.
            EXPECT_TRUE(host.tagged.empty()) << c.name;
        } else {
            ASSERT_EQ(host.tagged.size(), 1u) << c.name;
            // The tags have to go to the record that createRecord returned, which is why the
            // host's answer is compared and not just the list.
            EXPECT_EQ(host.tagged.front().first, host.answer) << c.name;
            EXPECT_EQ(host.tagged.front().second, c.tags) << c.name;
        }
        EXPECT_FALSE(controller->takeNoteWindow()->isVisible()) << c.name;
        EXPECT_TRUE(panelIsEmpty()) << c.name;
    }
    EXPECT_TRUE(sheets.alerts.empty());
}

TEST_F(TakeNotePanel, RichNoteTypedInWhiteIsStoredInBlackWithItsAuthor)
{
    // The kind is chosen before any text goes in. The text is then typed with key events into an
    // empty view, so it gets the format the view gives to typing.
    controller->setRichText(true);
    type(QStringLiteral("Rich"), QString(), {QStringLiteral("ideas")});
    QTest::keyClicks(controller->noteTextView(), QStringLiteral("white on the panel"));
    // The panel shows it white.
    QTextCursor at(controller->noteTextView()->document());
    // QTextCursor::charFormat() describes the character before the cursor, so the cursor steps
    // over the first character to read that one's colour.
    at.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(Qt::white));
    controller->save();
    ASSERT_EQ(host.created.size(), 1u);
    const FakeHost::Created& made = host.created.front();
    EXPECT_EQ(made.extension, QStringLiteral("rtf"));
    QTextDocument stored;
    QVariantMap attributes;
    ASSERT_TRUE(platform::RtfReader::read(made.contents, &stored, &attributes));
    EXPECT_EQ(stored.toPlainText(), QStringLiteral("white on the panel"));
    // Walks each run of equal formatting in each block, so a single run left white would be
    // caught, not only one at the start.
    for (QTextBlock block = stored.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(Qt::black));
    EXPECT_EQ(attributes.value(platform::kAuthorDocumentAttribute).toString(),
              ZRNTakeNoteController::userFullName());
    EXPECT_TRUE(attributes.value(platform::kKeywordsDocumentAttribute)
                    .toString()
                    .contains(QStringLiteral("ideas")));
    // Without this the author check above could pass by comparing two empty strings, since a
    // missing attribute also reads as an empty one.
    EXPECT_FALSE(ZRNTakeNoteController::userFullName().isEmpty());
}

// Covers the two ways in which save() stops before asking the host. Empty text beeps, even with a
// title; a missing group makes no sound. In both cases the panel stays open with its input, so
// nothing typed is lost.
TEST_F(TakeNotePanel, EmptyTextBeepsAndNoGroupDoesNothing)
{
    type(QStringLiteral("Only a title"), QString());
    // The beep counter runs for the whole process, so only its difference from this reading means
    // anything.
    const quint64 beeps = platform::beepCount();
    controller->save();
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_TRUE(host.created.empty());
    EXPECT_TRUE(controller->takeNoteWindow()->isVisible());
    EXPECT_EQ(controller->noteTitleField()->text(), QStringLiteral("Only a title"));

    host.group = nullptr;
    type(QStringLiteral("T"), QStringLiteral("text"));
    controller->save();
    EXPECT_TRUE(host.created.empty());
    EXPECT_TRUE(controller->takeNoteWindow()->isVisible());
    EXPECT_EQ(controller->noteTextView()->toPlainText(), QStringLiteral("text"));
    EXPECT_EQ(platform::beepCount(), beeps + 1);
}

// Goes through both kinds of failure, a null record and an exception, and checks that each ends in
// a new file on the Desktop, an alert naming that file, and a closed, empty panel. The file name
// does not depend on the title: the note titled "Second" is stored as "Varno Note 2.txt".
TEST_F(TakeNotePanel, FailedSavesGoToNewDesktopFiles)
{
    host.answer = nullptr;
    type(QString(), QStringLiteral("First note\nwith two lines ✓"));
    controller->save();
    const QString first = desktop + QStringLiteral("/Varno Note.txt");
    EXPECT_EQ(createtest::contents(first), QStringLiteral("First note\nwith two lines ✓").toUtf8());
    EXPECT_FALSE(controller->takeNoteWindow()->isVisible());
    EXPECT_TRUE(panelIsEmpty());
    ASSERT_EQ(sheets.alerts.size(), 1u);
    EXPECT_EQ(sheets.alerts[0].title, QStringLiteral("Couldn't save your note in the database"));
    EXPECT_EQ(sheets.alerts[0].message,
              QStringLiteral("It has been saved on your Desktop as `Varno Note.txt'."));
    EXPECT_EQ(sheets.alerts[0].style, platform::AlertRequest::Critical);

    // A second failure keeps the first file.
    host.throwing = true;
    // answer is still null, but the throw comes before it is returned, so this save takes the
    // exception path. save() has to catch the error, log its text with the group's name and then
    // fall back as before.
    type(QStringLiteral("Second"), QStringLiteral("Second note"));
    zarotest::LogCapture log;
    controller->save();
    EXPECT_TRUE(log.contains(
        QStringLiteral("ERROR: Couldn't save note to group `Inbox': the database is full")));
    EXPECT_EQ(createtest::contents(first), QStringLiteral("First note\nwith two lines ✓").toUtf8());
    EXPECT_EQ(createtest::contents(desktop + QStringLiteral("/Varno Note 2.txt")),
              QByteArray("Second note"));
    ASSERT_EQ(sheets.alerts.size(), 2u);
    EXPECT_EQ(sheets.alerts[1].message,
              QStringLiteral("It has been saved on your Desktop as `Varno Note 2.txt'."));
    // A link in the way is no free name either.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/nonexistent"), desktop + QStringLiteral("/Varno Note 3.txt")));
    // The link points to nothing, and QFile::exists() returns false for such a link, so the search
    // has to notice the link itself. With the plain name, 2 and 3 taken, the next free number is
    // 4.
    EXPECT_EQ(ZRNTakeNoteController::uniqueNotePath(desktop),
              desktop + QStringLiteral("/Varno Note 4.txt"));
}

// Both the database and the fallback fail here. The panel is then the only place that still holds
// the note, so it must stay visible with title and text unchanged, unlike after a successful
// fallback.
TEST_F(TakeNotePanel, WithoutADesktopTheNoteStaysInThePanel)
{
    host.answer = nullptr;
    QDir(desktop).removeRecursively();
    type(QStringLiteral("Keep"), QStringLiteral("do not lose me"));
    zarotest::LogCapture log;
    controller->save();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Couldn't save note to the Desktop")));
    EXPECT_TRUE(controller->takeNoteWindow()->isVisible());
    EXPECT_EQ(controller->noteTextView()->toPlainText(), QStringLiteral("do not lose me"));
    EXPECT_EQ(controller->noteTitleField()->text(), QStringLiteral("Keep"));
    ASSERT_EQ(sheets.alerts.size(), 1u);
    EXPECT_EQ(sheets.alerts[0].title, QStringLiteral("Couldn't save your note in the database"));
    // The title is the same as for a successful fallback, so the message is what tells the two
    // apart; it must not claim a file that was not written.
    EXPECT_FALSE(sheets.alerts[0].message.contains(QStringLiteral("has been saved")));
}

TEST_F(TakeNotePanel, ShowingClearsAHiddenPanelAndKeepsAVisibleOne)
{
    type(QStringLiteral("Draft"), QStringLiteral("typed so far"), {QStringLiteral("t")});
    controller->showTakeNote();
    EXPECT_EQ(controller->noteTextView()->toPlainText(), QStringLiteral("typed so far"));
    EXPECT_EQ(controller->noteTitleField()->text(), QStringLiteral("Draft"));
    controller->cancel();
    EXPECT_FALSE(controller->takeNoteWindow()->isVisible());
    // The text is put in after cancel(), so the empty panel below shows that showTakeNote() does
    // the clearing, whatever cancel() may have cleared itself.
    controller->noteTextView()->setPlainText(QStringLiteral("left behind"));
    controller->showTakeNote();
    EXPECT_TRUE(controller->takeNoteWindow()->isVisible());
    EXPECT_TRUE(panelIsEmpty());
}

// The stored family is used only if it is installed. Otherwise the system's fixed font serves
// plain notes and its general font rich ones, and the stored size is dropped along with the
// family: 17 with an unknown family still gives the untouched system font.
TEST_F(TakeNotePanel, FontsFromTheSettings)
{
    // The first installed family will do; the test needs a name that surely exists on the machine,
    // not a particular font.
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        QString stored;
        double size;
        bool usesStored;
    };
    const Case cases[] = {
        {"nothing stored", QString(), 0, false},
        {"an installed family", family, 17, true},
        {"a family that is not installed", QStringLiteral("No Such Family 12345"), 17, false},
    };
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const Case& c : cases) {
        for (const char* prefix : {"Text", "Rich"}) {
            const QString nameKey = QLatin1String(prefix) + QStringLiteral("FontName");
            const QString sizeKey = QLatin1String(prefix) + QStringLiteral("PointSize");
            // A null string means that the keys are to be absent, not stored as empty, so the size
            // of 0 in that case is not written.
            if (c.stored.isNull()) {
                defaults.removeObjectForKey(nameKey);
                defaults.removeObjectForKey(sizeKey);
            } else {
                defaults.setObject(c.stored, nameKey);
                defaults.setObject(c.size, sizeKey);
            }
        }
        const QFont plain =
            ZRNTakeNoteController::plainTextFont(ZaroPreferences::standardPreferences());
        const QFont rich =
            ZRNTakeNoteController::richTextFont(ZaroPreferences::standardPreferences());
        if (c.usesStored) {
            EXPECT_EQ(plain.family(), family) << c.name;
            EXPECT_EQ(plain.pointSizeF(), 17.0) << c.name;
            EXPECT_EQ(rich.family(), family) << c.name;
        } else {
            EXPECT_EQ(plain, fixed) << c.name;
            EXPECT_EQ(rich, general) << c.name;
        }
    }
    // The text view takes the font of its kind.
    defaults.setObject(family, QStringLiteral("TextFontName"));
    defaults.setObject(21.0, QStringLiteral("TextPointSize"));
    // The controller was built before these values were stored, so setupTextView() is called to
    // read them again. The controller is in its plain text state here, which is why the Text keys
    // count and not the Rich ones.
    controller->setupTextView();
    EXPECT_EQ(controller->defaultTextFont().pointSizeF(), 21.0);
    EXPECT_EQ(controller->noteTextView()->font().pointSizeF(), 21.0);
}

// Text that comes in with its own look must not keep it. The insertion goes through a document
// cursor and not through typing, so the view has to reset the formats on changes to the document,
// not just on key presses.
TEST_F(TakeNotePanel, EditsTakeTheDefaultColourAndFont)
{
    type(QString(), QStringLiteral("start"));
    QTextCursor cursor(controller->noteTextView()->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    red.setFontPointSize(40);
    cursor.insertText(QStringLiteral(" pasted in red"), red);
    QTextCursor check(controller->noteTextView()->document());
    // At the end of the document charFormat() gives the format of the last inserted character, the
    // one that arrived red at 40 points.
    check.movePosition(QTextCursor::End);
    EXPECT_EQ(check.charFormat().foreground().color(), controller->defaultForegroundColor());
    EXPECT_EQ(check.charFormat().font().pointSizeF(), controller->defaultTextFont().pointSizeF());
}

TEST_F(TakeNotePanel, SmartQuotesWhileTyping)
{
    struct Case {
        QChar typed;
        QChar before;
        QChar expected;
    };
    // Each row is the typed character, the one before it and the result. A null character means
    // the start of the text. A quote opens there, after a space, after a bracket and after another
    // opening quote, and closes after a letter; characters other than quotes come back unchanged.
    const Case cases[] = {
        {u'"', QChar(), QChar(0x201C)},        {u'"', u' ', QChar(0x201C)},
        {u'"', u'(', QChar(0x201C)},           {u'"', u'a', QChar(0x201D)},
        {u'\'', QChar(), QChar(0x2018)},       {u'\'', u'n', QChar(0x2019)},
        {u'\'', QChar(0x201C), QChar(0x2018)}, {u'x', u' ', u'x'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smartQuoteFor(c.typed, c.before), c.expected)
            << int(c.typed.unicode()) << " after " << int(c.before.unicode());
    platform::UserDefaults::standardUserDefaults().setObject(true,
                                                             QStringLiteral("SmartQuotesPref"));
    type(QString(), QString());
    // Key events are needed because the replacement happens while typing. The first quote follows
    // a space and opens, the apostrophe follows t and becomes U+2019, and the last quote follows s
    // and closes.
    QTest::keyClicks(controller->noteTextView(), QStringLiteral("say \"it's\" now"));
    EXPECT_EQ(controller->noteTextView()->toPlainText(),
              QStringLiteral("say \u201Cit\u2019s\u201D now"));
    // Changed while the panel is open: the settings' notice applies it.
    platform::UserDefaults::standardUserDefaults().setObject(false,
                                                             QStringLiteral("SmartQuotesPref"));
    // The notice is posted by hand so that the controller reads the changed setting now.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("NSUserDefaultsDidChangeNotification"));
    // The panel must still be open here. Otherwise the next type() would show it afresh, and the
    // test could not tell whether the notice or the showing had applied the setting.
    ASSERT_TRUE(controller->takeNoteWindow()->isVisible());
    type(QString(), QString());
    QTest::keyClicks(controller->noteTextView(), QStringLiteral("\"plain\""));
    EXPECT_EQ(controller->noteTextView()->toPlainText(), QStringLiteral("\"plain\""));
}

TEST_F(TakeNotePanel, SpellingFollowsTheSetting)
{
    if (!SpellChecker::shared()) GTEST_SKIP() << "no dictionary installed";
    // Counts the underlined ranges in the block layouts. These are the extra formats laid over the
    // text for display, not the character formats of the document, so the marks are looked for
    // where they do not become part of the note.
    auto underlined = [&] {
        int count = 0;
        QTextDocument* document = controller->noteTextView()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.format.underlineStyle() != QTextCharFormat::NoUnderline) ++count;
        return count;
    };
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(true, QStringLiteral("CheckSpellingPref"));
    controller->setupTextView();
    type(QString(), QStringLiteral("thiss sentense has mistakess"));
    // How many ranges are marked depends on the installed dictionary, so only the presence of
    // marks is checked.
    EXPECT_GT(underlined(), 0);
    defaults.setObject(false, QStringLiteral("CheckSpellingPref"));
    // The text is not typed again: switching the setting off has to remove marks that are already
    // there.
    controller->setupTextView();
    EXPECT_EQ(underlined(), 0);
}

TEST_F(TakeNotePanel, Screenshot)
{
    type(QStringLiteral("Trip to Lisbon"),
         QStringLiteral("Book the train for Friday.\nAsk Marta about the flat near Alfama.\n"
                        "Pack the charger!"),
         {QStringLiteral("travel"), QStringLiteral("todo")});
    QWidget* window = controller->takeNoteWindow();
    window->resize(380, 280);
    QApplication::processEvents();
    QImage shot(window->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 120, 160)); // a desktop behind the translucent panel
    // Only the children are drawn, without the window's own background, so the fill colour stays
    // visible wherever the panel paints nothing. The corner checks below depend on that.
    window->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    zarotest::keepScreenshot(QStringLiteral("takenote-panel"), shot);
    // The rounded corners let the desktop through; the title bar does not.
    const QColor desktop(90, 120, 160);
    EXPECT_EQ(shot.pixelColor(0, 0), desktop);
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, 0), desktop);
    EXPECT_EQ(shot.pixelColor(0, shot.height() - 1), desktop);
    // Eight pixels down in the middle is inside the 19 pixel title bar. Its colour is almost
    // opaque, so the pixel must differ from the fill.
    EXPECT_NE(shot.pixelColor(shot.width() / 2, 8), desktop);
    // With tags there is no placeholder.
    EXPECT_TRUE(controller->tagTokenField()->editor()->placeholderText().isEmpty());
}

// --- The HUD window ---------------------------------------------------------------------------

TEST(HUDWindow, Rectangles)
{
    struct Case {
        QSize size;
        QRectF titlebar, content, resize;
    };
    // The title bar takes 19 pixels and the content the rest: 200 - 19 = 181, and at a height of
    // 10 it stops at 0 instead of going negative. The 10 by 10 resize mark starts 12.5 before the
    // right and bottom edges, so 300 gives 287.5. It is not clamped, hence -2.5 for the height of
    // 10.
    const Case cases[] = {
        {{300, 200}, {0, 0, 300, 19}, {0, 19, 300, 181}, {287.5, 187.5, 10, 10}},
        {{120, 40}, {0, 0, 120, 19}, {0, 19, 120, 21}, {107.5, 27.5, 10, 10}},
        {{50, 10}, {0, 0, 50, 19}, {0, 19, 50, 0}, {37.5, -2.5, 10, 10}},
    };
    for (const Case& c : cases) {
        ZRNHUDContentView view;
        view.resize(c.size);
        EXPECT_EQ(view.titlebarRect(), c.titlebar) << c.size.width();
        EXPECT_EQ(view.contentRect(), c.content) << c.size.width();
        EXPECT_EQ(view.resizeRect(), c.resize) << c.size.width();
    }
}

TEST(HUDWindow, WhatAPressTracks)
{
    using T = ZRNHUDContentView::Tracking;
    ZRNHUDContentView view;
    view.resize(300, 200);
    struct Case {
        QPointF point;
        T tracking;
    };
    // The area that starts a resize is larger than the drawn mark, which covers 287.5 to 297.5
    // across: 285.2 and 299.9 still count, 284.5 does not. The title bar includes its top edge but
    // not its lower one, so 18.9 moves the window and 19 does nothing.
    const Case cases[] = {
        {{290, 190}, T::Resize}, {{285.2, 185.2}, T::Resize}, {{299.9, 199.9}, T::Resize},
        {{284.5, 190}, T::None}, {{100, 5}, T::Move},         {{0, 0}, T::Move},
        {{100, 18.9}, T::Move},  {{100, 19}, T::None},        {{100, 100}, T::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.trackingAt(c.point), c.tracking) << c.point.x() << "," << c.point.y();
}

TEST(HUDWindow, TrackedFrames)
{
    using T = ZRNHUDContentView::Tracking;
    const QRect start(100, 50, 300, 200);
    const QSize minimum(200, 150);
    const QSize maximum(500, 400);
    struct Case {
        const char* name;
        T tracking;
        QPoint offset;
        QRect expected;
    };
    // Moving shifts the origin and keeps the size: 100 + 30 and 50 - 20. Resizing keeps the top
    // left corner and limits width and height separately, so an offset of 900 by 10 gives 500 by
    // 210. Shrinking by 250 and 190 would leave 50 by 10 and is held at 200 by 150.
    const Case cases[] = {
        {"move", T::Move, {30, -20}, {130, 30, 300, 200}},
        {"grow", T::Resize, {40, 25}, {100, 50, 340, 225}},
        {"beyond the maximum width", T::Resize, {900, 10}, {100, 50, 500, 210}},
        {"beyond the maximum height", T::Resize, {0, 900}, {100, 50, 300, 400}},
        {"below the minimum", T::Resize, {-250, -190}, {100, 50, 200, 150}},
        {"no tracking", T::None, {40, 40}, start},
    };
    for (const Case& c : cases) {
        const QRect frame =
            ZRNHUDContentView::trackedFrame(c.tracking, start, c.offset, minimum, maximum);
        EXPECT_EQ(frame, c.expected) << c.name;
        if (c.tracking == T::Resize) {
            EXPECT_EQ(frame.top(), start.top()) << c.name;
        }
    }
}

TEST(HUDWindow, DraggingMovesAndResizesOnlyFromTheirPlaces)
{
    ZRNHUDWindow window;
    window.setMinimumSize(200, 150);
    window.setMaximumSize(500, 400);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ZRNHUDContentView* view = window.contentView();
    QApplication::processEvents();
    // Read back after the events have run, because the window system may place the window
    // elsewhere than asked. The later checks compare with this and not with the requested numbers.
    const QRect start = window.geometry();

    // Presses, moves and releases in the view's own coordinates. The move event is built by hand
    // to carry the held left button and a global position, which is worked out before the window
    // starts to follow the drag.
    auto drag = [&](QPoint from, QPoint by) {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by),
                         view->mapToGlobal(QPointF(from + by)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from + by);
    };
    drag({150, 100}, {40, 30}); // in the content area
    EXPECT_EQ(window.geometry(), start);
    drag({150, 8}, {40, 30}); // the title bar
    EXPECT_EQ(window.geometry(), start.translated(40, 30));
    const QRect moved = window.geometry();
    // The press is 8 pixels from both edges, inside the resize area. 300 + 600 is cut to the
    // maximum width of 500, while the height grows freely to 220. The position is compared with
    // the moved window, since the drag before this one changed it.
    drag({292, 192}, {600, 20}); // the resize widget, far to the right
    EXPECT_EQ(window.geometry().width(), 500);
    EXPECT_EQ(window.geometry().height(), 220);
    EXPECT_EQ(window.geometry().top(), moved.top());
    EXPECT_EQ(window.geometry().left(), moved.left());
}

// A new colour changes only the red, green and blue parts. Both colours set here are fully opaque,
// yet the alpha must stay at 0.95, or the panel would lose its translucency.
TEST(HUDWindow, ColoursKeepTheirAlpha)
{
    ZRNHUDContentView view;
    EXPECT_NEAR(view.contentColor().redF(), 0.1, 0.01);
    EXPECT_NEAR(view.titlebarColor().redF(), 0.25, 0.01);
    EXPECT_NEAR(view.contentColor().alphaF(), 0.95, 0.01);
    view.setContentColor(QColor(Qt::red));
    EXPECT_EQ(view.contentColor().red(), 255);
    EXPECT_NEAR(view.contentColor().alphaF(), 0.95, 0.01);
    // Set by name through Qt's property system, which has to keep the alpha just as the direct
    // setter does.
    view.setProperty("titlebarColor", QColor(Qt::blue));
    EXPECT_EQ(view.titlebarColor().blue(), 255);
    EXPECT_NEAR(view.titlebarColor().alphaF(), 0.95, 0.01);
}

TEST(HUDWindow, FocusRingFollowsTheTextView)
{
    QWidget window;
    // The scroll view and the field belong to the window and the text view to the scroll view, so
    // they are deleted with the window at the end of the test.
    auto* scroll = new ZRNHUDScrollView(&window);
    auto* text = new ZRNHUDTextView(scroll);
    auto* field = new ZRNHUDTextField(&window);
    scroll->setGeometry(0, 0, 200, 100);
    text->setGeometry(2, 2, 196, 96);
    field->setGeometry(0, 110, 200, 24);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt gives a widget keyboard focus only in the active window, so without this wait setFocus()
    // might not have taken effect when the checks run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(text->scrollview(), scroll);
    text->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(scroll->subviewHasKeyboardFocus());
    // The field is outside the scroll view. Moving the focus there must clear the state on the
    // scroll view, not merely leave it set until the text view is focused again.
    field->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(scroll->subviewHasKeyboardFocus());
}

} // namespace

// --- Through the application object to a record ------------------------------------------------

namespace {

class ImportingScripting : public scripttest::FakeScripting {
public:
    KRecord* openFile(KBase2& kbase, const QString& path, KRecord* group) override
    {
        return KBase2Import(kbase).openFile(path, group, true, false);
    }
};

// Runs the controller against a real database instead of FakeHost. The shared scripting services
// point to importing, a member of the fixture, so it remains valid through TearDown.
class TakeNoteToDatabase : public scripttest::ScriptingTest {
protected:
    void SetUp() override
    {
        scripttest::ScriptingTest::SetUp();
        // Set after the base SetUp so that this object is the one in place when the test runs.
        ScriptingServices::setShared(&importing);
        KRecord* tags = group(QStringLiteral("Tags"));
        kbase->setSpecialGroups(kbase->rootGroup(), kbase->trashGroup(), tags, nullptr);
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QDir().mkpath(desktop);
    }
    void TearDown() override
    {
        QDir(desktop).removeRecursively();
        scripttest::ScriptingTest::TearDown();
    }
    ImportingScripting importing;
    RecordingSheets sheets;
    QString desktop;
};

// Follows a note from the panel through the import to a stored record, then checks name, type,
// file contents and tags on the record itself. The empty alert list and the empty Desktop show
// that the fallback was not taken.
TEST_F(TakeNoteToDatabase, ANoteBecomesATaggedTextRecordInTheIncomingGroup)
{
    ZRNTakeNoteController controller; // the application's own commands
    controller.showTakeNote();
    controller.noteTextView()->setPlainText(QStringLiteral("Buy stamps\nand envelopes ✓"));
    controller.tagTokenField()->setTags(QStringList{QStringLiteral("errands")});
    controller.save();
    EXPECT_TRUE(sheets.alerts.empty());
    EXPECT_FALSE(controller.takeNoteWindow()->isVisible());
    // The group is asked for in the database's own way and not taken from the controller, so the
    // test would notice a note that landed elsewhere.
    KRecord* destination = KBase2::destinationForServices(false);
    ASSERT_TRUE(destination);
    const QList<KRecord*> made =
        destination->childrenWhoseTitleIsEqualToString(QStringLiteral("Buy stamps"));
    ASSERT_EQ(made.size(), 1);
    KRecord* record = made.first();
    EXPECT_EQ(record->contentType(), unsigned(PlainTextType));
    EXPECT_EQ(createtest::contents(record->path()),
              QStringLiteral("Buy stamps\nand envelopes ✓").toUtf8());
    EXPECT_TRUE(ZRRecord::recordWithKRecord(record)->tags().toStringList().contains(
        QStringLiteral("errands")));
    EXPECT_TRUE(QDir(desktop).isEmpty());
}

TEST_F(TakeNoteToDatabase, WithoutTheImportTheNoteGoesToTheDesktop)
{
    // Undoes the choice made in SetUp for this test. Without an import no record comes back, and
    // the controller has to treat that like a failed save: the text goes to the Desktop and one
    // alert is shown.
    ScriptingServices::setShared(&scripting); // opens no files
    ZRNTakeNoteController controller;
    controller.showTakeNote();
    controller.noteTextView()->setPlainText(QStringLiteral("nowhere to go"));
    controller.save();
    EXPECT_EQ(createtest::contents(desktop + QStringLiteral("/Varno Note.txt")),
              QByteArray("nowhere to go"));
    ASSERT_EQ(sheets.alerts.size(), 1u);
}

} // namespace
