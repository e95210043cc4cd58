// The preferences window: which bundles it shows and in what order, the
// protocol calls when panes are switched or the window closes, the pane it
// remembers, the font chooser, and screenshots of every real pane.

#include "tests/prefs/PrefsFixture.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>

#include <sys/stat.h>

using namespace prefstest;

namespace {

// Every pane this program delivers, in the window's order.
const QStringList kDelivered = {
    id(".general.prefPane"), id(".editing.prefPane"), id(".import.prefPane"), id(".media.prefPane"),
    id(".labels.prefPane"),  id(".web.prefPane"),     id(".update.prefPane"),
};

// A pane that writes down what the window asks of it.
class RecordingPane : public prefpanes::PreferencePane {
public:
    // The call list is borrowed, not owned, and may be shared by several panes so that their calls
    // are recorded in one sequence. It has to outlive each pane that writes to it.
    RecordingPane(QString identifier, QStringList* calls)
        : m_id(std::move(identifier)), m_calls(calls)
    {
    }
    QString identifier() const override { return m_id; }
    // The label is the second part of the dotted identifier, so x.web.prefPane gives "web". The
    // expected call lists below are written with these short names.
    QString label() const override { return m_id.section(QLatin1Char('.'), 1, 1); }
    QWidget* loadMainView(prefpanes::PreferencePaneHost*) override
    {
        *m_calls << QStringLiteral("load ") + label();
        return new QLabel(m_id);
    }
    void mainViewDidLoad() override { *m_calls << QStringLiteral("didLoad ") + label(); }
    void willSelect() override { *m_calls << QStringLiteral("select ") + label(); }
    void willUnselect() override { *m_calls << QStringLiteral("unselect ") + label(); }

private:
    QString m_id;
    QStringList* m_calls;
};

TEST_F(PaneTest, ShowsTheDeliveredPanesInTheirOrderAtFixedWidth)
{
    // The list is filtered in the window's order and then compared whole, so a delivered pane that
    // is missing fails the test just as a misplaced one does.
    const QStringList shown = window->paneIdentifiers();
    // Other colleagues' panes may sit between them; ours keep this order.
    QStringList ours;
    for (const QString& pane : shown)
        if (kDelivered.contains(pane)) ours << pane;
    EXPECT_EQ(ours, kDelivered);
    EXPECT_FALSE(shown.contains(id(".backup.prefPane")));
    for (const QString& pane : shown)
        EXPECT_TRUE(PreferencesPanel::orderedIdentifiers().contains(pane)) << pane.toStdString();

    // The toolbar shows them in the same order.
    auto* toolbar = window->findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    QStringList actions;
    // Each action carries its pane's identifier as object name. The whole lists are compared, so
    // an extra action in the toolbar would fail too.
    for (QAction* action : toolbar->actions())
        actions << action->objectName();
    EXPECT_EQ(actions, shown);

    show(kDelivered[0]);
    EXPECT_EQ(window->width(), 620);
}

TEST_F(PaneTest, EveryPaneIsLocalisedButTheLabelsPane)
{
    for (const QString& pane : kDelivered) {
        // This is an ASSERT because the next line uses the pointer.
        ASSERT_NE(window->pane(pane), nullptr) << pane.toStdString();
        EXPECT_EQ(window->pane(pane)->shouldLocalize(), pane != id(".labels.prefPane"))
            << pane.toStdString();
    }
}

TEST(PreferencesWindow, SwitchingLeavesTheOldPaneBeforeTheNewOneIsShown)
{
    QStringList calls;
    platform::UserDefaults store(zarotest::scratchRoot() + QStringLiteral("/switching.conf"));
    ZaroPreferences prefs(store);
    prefwindow::PreferencesWindow window(prefs);
    // An empty folder list keeps real bundles out, so the recording panes are the only ones in the
    // window.
    window.setPaneFolders({});
    RecordingPane web(id(".web.prefPane"), &calls), general(id(".general.prefPane"), &calls);
    // The web pane is added first although general comes first in the window's order. The list of
    // identifiers below thus shows that the order does not depend on when a pane was added.
    ASSERT_TRUE(window.addPane(&web));
    ASSERT_TRUE(window.addPane(&general));
    EXPECT_EQ(calls, (QStringList{"load web", "didLoad web", "load general", "didLoad general"}));
    EXPECT_EQ(window.paneIdentifiers(),
              (QStringList{id(".general.prefPane"), id(".web.prefPane")}));

    calls.clear();
    ASSERT_TRUE(window.orderFront());
    ASSERT_TRUE(window.selectPane(id(".web.prefPane")));
    ASSERT_TRUE(window.selectPane(id(".web.prefPane"))) << "again: nothing new";
    window.findChild<QToolBar*>()->actions().at(0)->trigger();
    window.close();
    ASSERT_TRUE(window.orderFront());
    // In turn: the first orderFront() selects general, selectPane() swaps it for web, and the
    // repeated call adds nothing. The first toolbar action swaps back to general, close()
    // unselects it, and the second orderFront() selects it again. That makes seven calls, and each
    // old pane is left before the new one is selected.
    EXPECT_EQ(calls,
              (QStringList{"select general", "unselect general", "select web", "unselect web",
                           "select general", "unselect general", "select general"}));
    // The panes are declared after the window and so are destroyed before it. Closing here lets
    // the last unselect reach a pane that still exists.
    window.close();
}

TEST(PreferencesWindow, PanesOfUnknownIdentifiersAreNotShown)
{
    QStringList calls;
    platform::UserDefaults store(zarotest::scratchRoot() + QStringLiteral("/unknown.conf"));
    ZaroPreferences prefs(store);
    prefwindow::PreferencesWindow window(prefs);
    RecordingPane stranger(QStringLiteral("org.example.other.prefPane"), &calls);
    RecordingPane general(id(".general.prefPane"), &calls), twin(id(".general.prefPane"), &calls);
    EXPECT_FALSE(window.addPane(&stranger));
    EXPECT_TRUE(window.addPane(&general));
    EXPECT_FALSE(window.addPane(&twin)) << "the first pane of an identifier stays";
    EXPECT_EQ(window.paneIdentifiers(), QStringList{id(".general.prefPane")});
    // Asking for an unknown pane by name fails outright. There is no fallback to the first pane,
    // unlike with a remembered pane that is gone.
    EXPECT_FALSE(window.orderFront(QStringLiteral("org.example.other.prefPane")));
    EXPECT_FALSE(window.selectPane(QStringLiteral("org.example.other.prefPane")));
    EXPECT_FALSE(calls.contains(QStringLiteral("load other")));
}

TEST_F(PaneTest, RemembersThePaneShownLastAcrossARestart)
{
    show(id(".labels.prefPane"));
    window->close();
    reopen();
    // No identifier is passed, so the pane can only come from what was remembered in the store.
    ASSERT_TRUE(window->orderFront());
    EXPECT_EQ(window->selectedIdentifier(), id(".labels.prefPane"));
    // A remembered pane that is gone: the first one.
    store->setObject(QStringLiteral("org.example.gone"), prefwindow::kSelectedPaneDefaultsKey);
    reopen();
    ASSERT_TRUE(window->orderFront());
    EXPECT_EQ(window->selectedIdentifier(), window->paneIdentifiers().value(0));
}

// However the window is closed: its close, the close key, Escape.
TEST_F(PaneTest, ClosingTheWindowStoresTheShownPane)
{
    const QString general = id(".general.prefPane");
    const struct {
        const char* name;
        std::function<void(QWidget*)> close;
    } cases[] = {
        {"close", [](QWidget* w) { w->close(); }},
        {"Ctrl+W", [](QWidget* w) { QTest::keySequence(w, QKeySequence::Close); }},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is put back to true in every round. The round before left it false, and
        // without the reset the later ways of closing would pass without storing anything.
        prefs->setUsesTabs(true);
        show(general);
        // Qt matches a shortcut only in the active window, so the rounds that use keys have to
        // wait for activation first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        outlet<QCheckBox>(general, QStringLiteral("useTabs"))->setChecked(false);
        c.close(window.get());
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(prefs->useTabs());
    }
}

// --- Bundles the window refuses -----------------------------------------------------------

class PaneBundleTest : public PaneTest {
protected:
    // A copy of a real pane bundle in a folder of the test's own.
    QString copyBundle(const QString& name, const QString& into)
    {
        // The copy's folders are set to 0755 explicitly because mkpath() follows the umask. A
        // umask of 002 would give 0777 less 002, which is 0775, and that is the very mode the
        // window refuses. Only plain files are copied, no subfolders.
        const QString from = QStringLiteral(PREFS_PANES_DIR "/") + name;
        const QString to = QDir(into).filePath(name);
        EXPECT_TRUE(QDir().mkpath(to));
        for (const QString& file : QDir(from).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(QDir(from).filePath(file), QDir(to).filePath(file)));
        ::chmod(QFile::encodeName(into).constData(), 0755);
        ::chmod(QFile::encodeName(to).constData(), 0755);
        return to;
    }
    QStringList loadFrom(const QString& folder)
    {
        // A second window over the same preferences is used, so the fixture's window and its panes
        // stay as they are. The folder is set before loadPanes(), and the identifiers are returned
        // by value because the window ends with the call.
        prefwindow::PreferencesWindow other(*prefs);
        other.setPaneFolders({folder});
        other.loadPanes();
        return other.paneIdentifiers();
    }
};

TEST_F(PaneBundleTest, CopiedBundleLoads)
{
    const QString folder = path(QStringLiteral("panes"));
    copyBundle(QStringLiteral("MediaPrefs.prefPane"), folder);
    EXPECT_EQ(loadFrom(folder), QStringList{id(".media.prefPane")});
}

TEST_F(PaneBundleTest, BundleOthersCanChangeIsRefused)
{
    const QString folder = path(QStringLiteral("panes"));
    // Only the bundle gets group write access here; the folder around it stays at 0755. The
    // bundle's own mode must be enough for a refusal.
    const QString bundle = copyBundle(QStringLiteral("MediaPrefs.prefPane"), folder);
    ::chmod(QFile::encodeName(bundle).constData(), 0775);
    zarotest::LogCapture log;
    EXPECT_TRUE(loadFrom(folder).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("another user can change")));
}

TEST_F(PaneBundleTest, FolderOthersCanChangeIsRefused)
{
    const QString folder = path(QStringLiteral("panes"));
    // This is the reverse of the test above: the bundle keeps 0755 and the folder is opened up.
    // Write access to a folder is enough to replace what lies in it, so the mode of the bundle
    // alone does not settle the matter.
    copyBundle(QStringLiteral("MediaPrefs.prefPane"), folder);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    zarotest::LogCapture log;
    EXPECT_TRUE(loadFrom(folder).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("another user can change")));
}

TEST_F(PaneBundleTest, InfoThatMisnamesThePaneIsRefused)
{
    // Only Info.json differs from a bundle that loads. The rows cover an identifier that belongs
    // to another pane, a missing identifier, a module path that leads out of the bundle, a module
    // that does not exist, and text that is not JSON.
    struct Case {
        const char* name;
        QByteArray info;
        const char* logged; // nullptr: quietly ignored
    } const cases[] = {
        {"other identifier",
         R"({"identifier": "kelvaro.general.prefPane", "executable": "libmediaprefs.so"})",
         "names itself"},
        {"no identifier", R"({"executable": "libmediaprefs.so"})", "has no identifier"},
        {"module outside",
         R"({"identifier": "kelvaro.media.prefPane", "executable": "../../x.so"})",
         "has no module"},
        {"no module", R"({"identifier": "kelvaro.media.prefPane", "executable": "libnone.so"})",
         "has no module"},
        {"damaged", "{not json", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, such as panes-no-identifier. QFile::copy() does not
        // overwrite, so a second copy into the same folder would fail in copyBundle().
        const QString folder =
            path(QStringLiteral("panes-") + QString::fromLatin1(c.name).replace(' ', '-'));
        const QString bundle = copyBundle(QStringLiteral("MediaPrefs.prefPane"), folder);
        zarotest::writeFile(QDir(bundle).filePath(QStringLiteral("Info.json")), c.info);
        zarotest::LogCapture log;
        EXPECT_TRUE(loadFrom(folder).isEmpty());
        // For damaged JSON only the missing pane is checked; the log is left open.
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)))
                << log.lines().join(QLatin1Char(10)).toStdString();
        }
    }
}

// --- Screenshots ----------------------------------------------------------------------------

TEST_F(PaneTest, EveryPaneIsDrawn)
{
    prefs->setLabel(2, QStringLiteral("Important"), QColor(220, 60, 40));
    QHash<QString, int> heights;
    const QToolBar* toolbar = window->findChild<QToolBar*>();
    ASSERT_TRUE(toolbar);
    for (const QString& pane : window->paneIdentifiers()) {
        show(pane);
        // Pending layout and paint events are handled before the grab, so that the picture and the
        // height show the pane just selected.
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        // Below the toolbar, at least a row of controls. (The take-note pane
        // is shortest where the session has global hot keys: no notice.)
        EXPECT_GT(shot.height() - toolbar->height(), 40) << pane.toStdString();
        EXPECT_EQ(shot.width(), 620) << pane.toStdString();
        heights.insert(pane, window->height());
        zarotest::keepScreenshot(QStringLiteral("prefs-") + pane.section(QLatin1Char('.'), 1, 1),
                                 shot);
    }
    // The window fits the pane shown.
    EXPECT_LT(heights.value(id(".update.prefPane")), heights.value(id(".editing.prefPane")));
}

} // namespace
