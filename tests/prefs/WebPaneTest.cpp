// The web pane: each shared web preference both ways, the style sheet, the
// fonts, cookies and feed style sheets, and the settings reaching a web view.

#include "tests/prefs/PrefsFixture.h"
#include "tests/support/WebScripts.h"

#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringEncodings.h"
#include "Zaro/gui/settings/web/WebProfilePreferences.h"
#include "Zaro/gui/settings/WebPreferences.h"

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace prefstest;
using P = ZaroPreferences;

namespace {

// This names the web pane for show(), outlet() and pane(). The tests below look up their controls
// in this pane by object name.
const QString kWeb = id(".web.prefPane");

// The getter and setter arguments are bare method names that are pasted into two captureless
// lambdas. Each call builds a new WebPreferences over the defaults, so a value has to pass through
// the store to get from one to the other. The last argument is true where a checked box stands for
// a stored false.
#define WEB_CASE(outlet, getter, setter, inverted)                                                 \
    BoolCase                                                                                       \
    {                                                                                              \
        outlet, [](P& p) { return WebPreferences(p.userDefaults()).getter(); },                    \
            [](P& p, bool v) { WebPreferences(p.userDefaults()).setter(v); }, inverted             \
    }

// blockPopups is the inverted row: its box is checked when scripts may not open windows, so an
// unchecked box stores true. deleteCookies is written out by hand because its accessors sit on
// ZaroPreferences itself, where the macro's WebPreferences wrapper cannot reach them.
const BoolCase kWebCases[] = {
    WEB_CASE("plugins", arePlugInsEnabled, setPlugInsEnabled, false),
    WEB_CASE("java", isJavaEnabled, setJavaEnabled, false),
    WEB_CASE("javascript", isJavaScriptEnabled, setJavaScriptEnabled, false),
    WEB_CASE("blockPopups", javaScriptCanOpenWindowsAutomatically,
             setJavaScriptCanOpenWindowsAutomatically, true),
    WEB_CASE("blockResizing", blockResizingOfWindows, setBlockResizingOfWindows, false),
    WEB_CASE("blockAds", blockAdvertisement, setBlockAdvertisement, false),
    WEB_CASE("loadImages", loadsImagesAutomatically, setLoadsImagesAutomatically, false),
    WEB_CASE("animateImages", allowsAnimatedImages, setAllowsAnimatedImages, false),
    WEB_CASE("loopImages", allowsAnimatedImageLooping, setAllowsAnimatedImageLooping, false),
    WEB_CASE("printBackground", shouldPrintBackgrounds, setShouldPrintBackgrounds, false),
    BoolCase{"deleteCookies", [](P& p) { return p.deleteCookiesOnQuit(); },
             [](P& p, bool v) { p.setDeleteCookiesOnQuit(v); }},
};

class WebCheckBoxTest : public PaneTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(WebCheckBoxTest, ShowsTheSettingAndStoresTheBoxWhenLeft)
{
    // The row carries the outlet name together with its accessors, so one helper can drive every
    // box of the table in the same pane.
    checkBoolBothWays(kWeb, GetParam());
}

// One test is generated for each row of kWebCases, so a new check box needs only a new row there.
INSTANTIATE_TEST_SUITE_P(Web, WebCheckBoxTest, ::testing::ValuesIn(kWebCases),
                         zarotest::ParamName());

TEST_F(PaneTest, TextOnlyZoomShowsOffAndWritesNothing)
{
    const QStringList before = store->allKeys();
    show(kWeb);
    auto* box = outlet<QCheckBox>(kWeb, QStringLiteral("zoomTextOnly"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    // Disabling a box stops user input but not setChecked(), so this forces a state that a save on
    // leaving could pick up. The loop below then checks that no key with "zoom" in its name, in
    // whatever case, has reached the store.
    box->setChecked(true);
    leave();
    for (const QString& key : store->allKeys())
        EXPECT_FALSE(key.contains(QStringLiteral("Zoom"), Qt::CaseInsensitive))
            << key.toStdString();
}

// --- The user style sheet -------------------------------------------------------------------

TEST_F(PaneTest, ClearingTheStyleSheetRemovesItsLocation)
{
    const QString css = writeFixture(QStringLiteral("user.css"), "body { color: red }");
    {
        // The sheet has to be both enabled and located before the pane is shown, because the field
        // is expected to show a location only while the sheet is enabled.
        WebPreferences web(*store);
        web.setUserStyleSheetEnabled(true);
        web.setUserStyleSheetLocation(QUrl::fromLocalFile(css).toString());
    }
    show(kWeb);
    auto* field = outlet<QLineEdit>(kWeb, QStringLiteral("stylesheet"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), css) << "a file URL shows as its path";

    // Clearing the field is the way to remove the sheet. The checks wait until leave(), and they
    // look for the key itself, so an empty string left in the store would fail as well.
    field->clear();
    leave();
    WebPreferences web(*store);
    EXPECT_FALSE(web.userStyleSheetEnabled());
    EXPECT_FALSE(store->allKeys().contains(kUserStyleSheetLocationKey));

    // A disabled sheet shows an empty field even when a location is stored.
    store->setObject(QUrl::fromLocalFile(css).toString(), kUserStyleSheetLocationKey);
    // The enabled flag is still false from the leave() above, while the location was put back
    // directly through the store. The pane must therefore go by the flag and not by the presence
    // of a location.
    show(kWeb);
    EXPECT_TRUE(outlet<QLineEdit>(kWeb, QStringLiteral("stylesheet"))->text().isEmpty());
}

TEST_F(PaneTest, TypedStyleSheetPathOrURLIsStored)
{
    // An absolute path becomes a file URL and a full URL is kept as typed. Blank text and a
    // relative name without a scheme store nothing. The order of the rows matters: the blank row
    // follows the https row, so it also proves that a location stored earlier is removed.
    struct {
        const char* typed;
        const char* stored; // nullptr: none
    } const cases[] = {
        {"/home/someone/web.css", "file:///home/someone/web.css"},
        {"https://example.org/s.css", "https://example.org/s.css"},
        {"   ", nullptr},
        {".hidden.css", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        show(kWeb);
        outlet<QLineEdit>(kWeb, QStringLiteral("stylesheet"))
            ->setText(QString::fromLatin1(c.typed));
        leave();
        WebPreferences web(*store);
        // A null expected text stands for two results at once: the sheet is disabled and its
        // location key is absent.
        EXPECT_EQ(web.userStyleSheetEnabled(), c.stored != nullptr);
        if (c.stored)
            EXPECT_EQ(web.userStyleSheetLocation(), QString::fromLatin1(c.stored));
        else
            EXPECT_FALSE(store->allKeys().contains(kUserStyleSheetLocationKey));
    }
}

TEST_F(PaneTest, StyleSheetPanelChoosesACssFileAndStoresAtOnce)
{
    const QString css = writeFixture(QStringLiteral("chosen.css"), "p { margin: 0 }");
    show(kWeb);
    // The cancelled round must come first. It expects a disabled sheet and an empty field, which
    // would no longer hold once the accepted round had stored the file. The pane is not left
    // between the rounds, so whatever is in the store was written by the panel's own result.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "chosen" : "cancelled");
        outlet<QPushButton>(kWeb, QStringLiteral("selectStyleSheet"))->click();
        auto* panel = window->findChild<QFileDialog*>(QStringLiteral("styleSheetPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Stylesheet"));
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
        EXPECT_TRUE(panel->nameFilters().join(' ').contains(QStringLiteral("*.css")));
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
        // The file is selected in both rounds, so the cancelled one shows that a selection alone
        // stores nothing.
        panel->selectFile(css);
        // QFileDialog declares accept() protected while QDialog has it as a public slot. The cast
        // only gets past the access check, and since the call is virtual, the file dialog's own
        // accept() still runs.
        if (accept)
            static_cast<QDialog*>(panel)->accept();
        else
            panel->reject();
        // An object passed to deleteLater() lives on until its DeferredDelete event is delivered.
        // Sending those events here makes the deletion happen now; otherwise findChild() could
        // still find a panel that is already on its way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->findChild<QFileDialog*>(QStringLiteral("styleSheetPanel")), nullptr)
            << "the panel goes in every case";
        WebPreferences web(*store);
        EXPECT_EQ(web.userStyleSheetEnabled(), accept) << "written without leaving the pane";
        EXPECT_EQ(outlet<QLineEdit>(kWeb, QStringLiteral("stylesheet"))->text(),
                  accept ? css : QString());
    }
}

// --- Fonts ----------------------------------------------------------------------------------

TEST_F(PaneTest, WebFontsStoreFamilyAndWholePointSize)
{
    // The sizes are chosen to tell truncation from rounding. 12.5 must be stored as 12 and 10.9 as
    // 10, where rounding would give 13 and 11.
    struct {
        const char* button;
        qreal size;
        int stored;
    } const cases[] = {{"standardFontButton", 12.5, 12}, {"fixedFontButton", 10.9, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        show(kWeb);
        QFont chosen(QStringLiteral("DejaVu Sans"));
        chosen.setPointSizeF(c.size);
        // Bold is set on purpose, so that the last check of the round can show that only family
        // and size are taken from the chosen font.
        chosen.setBold(true);
        // The lambda stands in for the font dialog and answers at once. It captures this round's
        // font by reference, so it may run only while that font exists; the next round installs a
        // new one before it clicks.
        window->setFontChooser(
            [&](const QFont&, QWidget*) { return std::optional<QFont>(chosen); });
        outlet<QPushButton>(kWeb, QString::fromLatin1(c.button))->click();
        WebPreferences web(*store);
        // The button's name decides which pair of settings and which field the round checks: a
        // name that starts with "standard" means the standard font, and the other one means the
        // fixed font.
        const bool standard = QByteArray(c.button).startsWith("standard");
        EXPECT_EQ(standard ? web.standardFontFamily() : web.fixedFontFamily(), chosen.family());
        EXPECT_EQ(standard ? web.defaultFontSize() : web.defaultFixedFontSize(), c.stored);
        const auto* field = outlet<prefwindow::FontField>(
            kWeb, QString::fromLatin1(standard ? "standardFont" : "fixedFont"));
        // Field and store differ here by design: for the first row the field still holds 12.5
        // while the store holds 12.
        EXPECT_DOUBLE_EQ(field->chosenFont().pointSizeF(), c.size) << "the field keeps the choice";
        EXPECT_FALSE(field->chosenFont().bold()) << "no typeface is chosen here";
    }
    EXPECT_EQ(window->pane(kWeb)->validModesForFontPanel(), 0xFFFFFFFEu);
}

// --- Cookies and encoding -------------------------------------------------------------------

TEST_F(PaneTest, CookiePolicyAndWebEncodingRoundTrip)
{
    for (int policy : {0, 1, 2}) {
        SCOPED_TRACE(policy);
        show(kWeb);
        auto* cookies = outlet<prefwindow::RadioMatrix>(kWeb, QStringLiteral("cookies"));
        ASSERT_NE(cookies, nullptr);
        cookies->selectCellWithTag(policy);
        leave();
        // The window is reopened so that the policy has to come back from the store. The matrix is
        // looked up anew afterwards instead of reusing the pointer from before.
        reopen();
        EXPECT_EQ(WebPreferences(*store).cookieAcceptPolicy(), policy);
        show(kWeb);
        EXPECT_EQ(outlet<prefwindow::RadioMatrix>(kWeb, QStringLiteral("cookies"))->selectedTag(),
                  policy);
    }
    // The pane is still showing from the last round of the loop, which ends with show() and no
    // leave(), so the pop-up can be used directly.
    auto* encoding = outlet<QComboBox>(kWeb, QStringLiteral("encoding"));
    // Nothing in this test has set an encoding yet, so the pop-up stands on the entry whose data
    // is -1. The entry is found by its data and not by its position, which leaves the order of the
    // list free to change.
    EXPECT_EQ(encoding->currentData().toInt(), -1);
    encoding->setCurrentIndex(encoding->findData(int(4))); // UTF-8
    leave();
    EXPECT_EQ(WebPreferences(*store).webEncoding(), 4);
}

TEST(WebCookies, PolicyDecidesWhichCookiesAreKept)
{
    // Read together, the rows say that policy 0 keeps both kinds of cookie, policy 1 keeps
    // neither, and policy 2 keeps a cookie unless it comes from a third party.
    struct {
        int policy;
        bool thirdParty;
        bool kept;
    } const cases[] = {{0, false, true}, {0, true, true},  {1, false, false},
                       {1, true, false}, {2, false, true}, {2, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(WebPreferences::acceptsCookie(c.policy, c.thirdParty), c.kept)
            << c.policy << (c.thirdParty ? " third party" : "");
}

TEST(WebCookies, UnknownPolicyIsRefused)
{
    platform::UserDefaults store(zarotest::scratchRoot() + QStringLiteral("/cookies.conf"));
    WebPreferences web(store);
    web.setCookieAcceptPolicy(1);
    // The capture starts after the valid write, so the message found below belongs to the refused
    // value 7. That write must also leave the earlier 1 in place.
    zarotest::LogCapture log;
    web.setCookieAcceptPolicy(7);
    EXPECT_EQ(web.cookieAcceptPolicy(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("no cookie accept policy")));
    // This goes around the setter, which would refuse 9, to show that the getter checks the range
    // too. The result is 2 and not the 1 set before, because the bad number has replaced it in the
    // store.
    store.setInteger(9, QStringLiteral("HTTPCookieAcceptPolicy"));
    EXPECT_EQ(web.cookieAcceptPolicy(), 2) << "a damaged value reads as the default";
}

// --- Feed style sheets ----------------------------------------------------------------------

class FeedStyleSheetTest : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = pathInApplicationSupportDirectory(QStringLiteral("Zaro 2/FeedStyleSheets"));
        // The folder lies outside the test's own store, so sheets from an interrupted run could
        // still be there. It is emptied before each test as well as after it, because the tests
        // count the entries of the pop-up.
        QDir(folder).removeRecursively();
    }
    void TearDown() override
    {
        QDir(folder).removeRecursively();
        PaneTest::TearDown();
    }
    QString folder;
};

TEST_F(FeedStyleSheetTest, NoSheetsLeaveThePopUpDisabled)
{
    show(kWeb);
    auto* popUp = outlet<QComboBox>(kWeb, QStringLiteral("feedstylesheet"));
    ASSERT_NE(popUp, nullptr);
    // SetUp() has removed the whole folder, so this covers a missing folder and not just an empty
    // one.
    EXPECT_EQ(popUp->count(), 0);
    EXPECT_FALSE(popUp->isEnabled());
}

TEST_F(FeedStyleSheetTest, StoredSheetIsMatchedWithoutCaseTheLastMatchWinning)
{
    // Two names differ only in case, so the folder has to be on a file system that tells them
    // apart. The text file must not be listed, which is why a count of 3 is expected below.
    for (const char* name : {"Dark.css", "dark.css", "light.css", "notes.txt"})
        zarotest::writeFile(QDir(folder).filePath(QString::fromLatin1(name)), "a {}");
    // DARK.CSS matches both Dark.css and dark.css, and the later entry is the one selected. The
    // name light.cs is only a beginning of light.css and selects nothing, so the whole name has to
    // match.
    struct {
        QString stored;
        QString selected; // title; empty: none
    } const cases[] = {
        {QDir(folder).filePath(QStringLiteral("DARK.CSS")), QStringLiteral("dark.css")},
        {QDir(folder).filePath(QStringLiteral("Light.css")), QStringLiteral("light.css")},
        {QDir(folder).filePath(QStringLiteral("light.cs")), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        WebPreferences(*store).setFeedStyleSheet(c.stored);
        show(kWeb);
        auto* popUp = outlet<QComboBox>(kWeb, QStringLiteral("feedstylesheet"));
        ASSERT_NE(popUp, nullptr);
        EXPECT_EQ(popUp->count(), 3) << "style sheets only";
        EXPECT_TRUE(popUp->isEnabled());
        // An index below zero means that no entry is selected, which the table writes as an empty
        // title.
        EXPECT_EQ(popUp->currentIndex() < 0 ? QString() : popUp->currentText(), c.selected);
        leave();
    }
}

TEST_F(FeedStyleSheetTest, ChoosingASheetStoresItAtOnce)
{
    zarotest::writeFile(QDir(folder).filePath(QStringLiteral("a.css")), "a {}");
    zarotest::writeFile(QDir(folder).filePath(QStringLiteral("b.css")), "b {}");
    show(kWeb);
    auto* popUp = outlet<QComboBox>(kWeb, QStringLiteral("feedstylesheet"));
    ASSERT_NE(popUp, nullptr);
    popUp->setCurrentIndex(1);
    // QComboBox emits activated() only for a choice made by the user and not for
    // setCurrentIndex(), so the test emits it by hand. There is no leave() before the check,
    // because the choice itself has to store the sheet.
    emit popUp->activated(1);
    EXPECT_EQ(WebPreferences(*store).feedStyleSheet(),
              QDir(folder).filePath(QStringLiteral("b.css")));
}

// --- The settings reach the web views -------------------------------------------------------

TEST(WebPreferencesReachWebViews, LeavingThePaneChangesTheProfile)
{
    // These are the standard preferences shared by the whole process, not a store of the test's
    // own. That is why the script and pop-up boxes are set back at the end.
    ZaroPreferences& prefs = ZaroPreferences::standardPreferences();
    QWebEngineProfile profile; // off the record
    webprefs::bindWebPreferences(&profile, WebPreferences::standardPreferences());
    QWebEngineSettings* s = profile.settings();
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));

    prefwindow::PreferencesWindow window(prefs);
    window.setPaneFolders({QStringLiteral(PREFS_PANES_DIR)});
    ASSERT_TRUE(window.orderFront(kWeb));
    QWidget* view = window.paneView(kWeb);
    view->findChild<QCheckBox*>(QStringLiteral("javascript"))->setChecked(false);
    view->findChild<QCheckBox*>(QStringLiteral("blockPopups"))->setChecked(false);
    view->findChild<QCheckBox*>(QStringLiteral("loadImages"))->setChecked(false);
    view->findChild<QCheckBox*>(QStringLiteral("printBackground"))->setChecked(true);
    view->findChild<QCheckBox*>(QStringLiteral("plugins"))->setChecked(true);
    auto* encoding = view->findChild<QComboBox*>(QStringLiteral("encoding"));
    encoding->setCurrentIndex(encoding->findData(int(kStringEncodingISOLatin1)));
    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPointSizeF(19.5);
    // The chooser keeps a reference to the font, which lives until the end of the test, so the
    // click below may use it.
    window.setFontChooser([&](const QFont&, QWidget*) { return std::optional<QFont>(chosen); });
    view->findChild<QPushButton*>(QStringLiteral("standardFontButton"))->click();
    EXPECT_EQ(s->fontFamily(QWebEngineSettings::StandardFont), QStringLiteral("DejaVu Sans Mono"))
        << "a font takes effect when chosen";
    // 19.5 points arrive as 19, by the same truncation as in the font test above.
    EXPECT_EQ(s->fontSize(QWebEngineSettings::DefaultFontSize), 19);
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::JavascriptEnabled)) << "not before leaving";
    // Closing the window leaves the pane, and that is the step that passes the boxes and the
    // encoding on to the bound profile. The checks after this line therefore need no further call.
    window.close();

    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::AutoLoadImages));
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::PrintElementBackgrounds));
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_EQ(s->defaultTextEncoding(), QStringLiteral("ISO-8859-1"));

    // Back to what the other tests expect.
    ASSERT_TRUE(window.orderFront(kWeb));
    // The view pointer from the first showing is used again, so the test relies on the pane's view
    // surviving a close and a second orderFront().
    view->findChild<QCheckBox*>(QStringLiteral("javascript"))->setChecked(true);
    view->findChild<QCheckBox*>(QStringLiteral("blockPopups"))->setChecked(true);
    window.close();
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
}

TEST(WebPreferencesReachWebViews, UserStyleSheetIsInjectedAndRemoved)
{
    const QString css = zarotest::writeFile(zarotest::scratchRoot() + QStringLiteral("/page.css"),
                                            "body { color: rgb(1, 2, 3) }");
    platform::UserDefaults store(zarotest::scratchRoot() + QStringLiteral("/sheet.conf"));
    WebPreferences web(store);
    // The profile is declared after the preferences it is bound to, so it is destroyed first and
    // the preferences outlive the binding.
    QWebEngineProfile profile;
    webprefs::bindWebPreferences(&profile, web);
    EXPECT_TRUE(profile.scripts()->find(webprefs::kUserStyleSheetScriptName).isEmpty());

    // Location and enabled flag are set one at a time to show that neither alone is enough: the
    // script appears only when both are present. No new binding is made, so the profile has to
    // follow each change by itself.
    web.setUserStyleSheetLocation(QUrl::fromLocalFile(css).toString());
    EXPECT_TRUE(profile.scripts()->find(webprefs::kUserStyleSheetScriptName).isEmpty())
        << "not while it is disabled";
    web.setUserStyleSheetEnabled(true);
    ASSERT_EQ(profile.scripts()->find(webprefs::kUserStyleSheetScriptName).size(), 1);

    // The page is declared after the profile because a page has to be destroyed before the profile
    // it uses.
    QWebEnginePage page(&profile);
    // The spy is connected before setHtml(), so the signal cannot be missed.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml(QStringLiteral("<html><body><p>Text</p></body></html>"),
                 QUrl(QStringLiteral("http://page.invalid/")));
    ASSERT_TRUE(loaded.wait(20000));
    QString color;
    // The colour is polled because the style may arrive a little after the load has finished. With
    // 50 tries and 50 ms between them, the pauses add up to at most 2.5 seconds.
    for (int attempt = 0; attempt < 50 && color != QLatin1String("rgb(1, 2, 3)"); ++attempt) {
        const QVariant answer = zarotest::evaluateScript(
            &page, QStringLiteral("getComputedStyle(document.body).color"), QWebEngineScript::MainWorld, 5000);
        ASSERT_TRUE(answer.isValid());
        color = answer.toString();
        if (color != QLatin1String("rgb(1, 2, 3)")) QTest::qWait(50);
    }
    EXPECT_EQ(color, QStringLiteral("rgb(1, 2, 3)"));

    web.removeUserStyleSheetLocation();
    web.setUserStyleSheetEnabled(false);
    EXPECT_TRUE(profile.scripts()->find(webprefs::kUserStyleSheetScriptName).isEmpty());
}

TEST(WebPreferencesReachWebViews, StyleSheetScriptKeepsTheTextOutOfTheMarkup)
{
    // The sample holds what could break out of its surroundings: a closing style tag, a script
    // tag, both kinds of quote and a line break.
    const QString script = webprefs::userStyleSheetScript(
        QStringLiteral("a{content:\"</style><script>x()\"}\n'"), QString());
    EXPECT_TRUE(script.contains(QStringLiteral("textContent")));
    EXPECT_FALSE(script.contains(QStringLiteral("innerHTML")));
    EXPECT_TRUE(script.contains(QStringLiteral("\\\""))) << "quotes are escaped in the string";
    // The expected text is a backslash followed by n. A raw line break would end a quoted
    // JavaScript string and make the script invalid.
    EXPECT_TRUE(script.contains(QStringLiteral("\\n")));

    zarotest::LogCapture log;
    // The check is for a null string and not merely an empty one, so a file that cannot be read is
    // reported by the value itself as well as by the log.
    EXPECT_TRUE(webprefs::userStyleSheetText(QStringLiteral("/nonexistent/x.css")).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("could not be read")));
}

} // namespace
