// The export menu's way into the export plug-ins: what the menus learn of
// each class, and the calls with the selected records.

#include "tests/exportplugins/ExportPluginsTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/app/shell/ShellPluginHooks.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestImages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

using namespace exporttest;
using namespace createtest;

namespace {

// The host's hooks into a real delegate, over the build's bundles.
class ExportMenu : public ExportPluginsTest {
protected:
    // The base fixture has already filled its own host from the bundles folder; here a second
    // host, programHost, is loaded by way of the delegate, so the tests see the classes as the
    // menus receive them.
    void SetUp() override
    {
        ExportPluginsTest::SetUp();
        programHost.setProxies(&proxies);
        programHost.setUserPluginsPath(path(QStringLiteral("user")));
        programHost.setBuiltInPluginsPath(QStringLiteral(ZARO_BUNDLES_DIR));
        defaults = std::make_unique<platform::UserDefaults>(path(QStringLiteral("Defaults.conf")));
        preferences = std::make_unique<ZaroPreferences>(*defaults);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        // Nothing counts as selected: the tests hand their records straight to the export call.
        // The database lambda captures the fixture, so it reads kbase at the moment of the call.
        context.selectedRecords = [](QObject*) { return QList<KRecord*>(); };
        context.kbaseOfSender = [this](QObject*) { return kbase; };
        hooks = std::make_unique<ShellPluginHooks>(programHost, context, delegate.get());
        // Both installs come before loadPlugins(), because the delegate reaches programHost
        // through these hooks. The assertion after it proves that the load arrived there; if it
        // fails, the test body is skipped but TearDown() still runs.
        hooks->install(delegate->hooks().plugins);
        hooks->installPluginCalls(delegate->hooks());
        delegate->loadPlugins();
        ASSERT_TRUE(programHost.didLoadPlugins());
    }
    void TearDown() override
    {
        // Released in the reverse of the order they were built: the hooks were given the delegate,
        // the delegate the preferences and the preferences the defaults, so nothing outlives what
        // it was constructed on.
        hooks.reset();
        delegate.reset();
        preferences.reset();
        defaults.reset();
        ExportPluginsTest::TearDown();
    }
    // The menus' class of that name.
    ShellPluginClass* shellClass(const std::function<QList<ShellPluginClass*>()>& list, const char* name)
    {
        // The list is a function and is asked afresh on each lookup. The first class with the name
        // wins; no match gives null, which callers must check before using the result.
        for (ShellPluginClass* c : list()) if (c->className() == QLatin1String(name)) return c;
        return nullptr;
    }

    // Separate from the inherited host, which the base fixture loads directly.
    KBase2Plugins programHost;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ZaroPreferences> preferences;
    std::unique_ptr<ZaroDelegate> delegate;
    FunctionCommandPluginContext context;
    std::unique_ptr<ShellPluginHooks> hooks;
};

TEST_F(ExportMenu, TheMenusSeeEachFormatsTypeAndOptions)
{
    const ShellPlugins& plugins = delegate->hooks().plugins;
    struct Case {
        const char* name;
        const char* extension;
        bool options;
        bool data;
    };
    const Case cases[] = {{"ExportTextPlugin", "txt", true, false},
                          {"ExportRTFPlugin", "rtf", true, false},
                          {"ExportRTFDPlugin", "rtfd", true, false},
                          {"ExportWordPlugin", "doc", true, false}};
    for (const Case& c : cases) {
        ShellPluginClass* format = shellClass(plugins.exportFilePlugins, c.name);
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(format->pathExtension(), QLatin1String(c.extension));
        EXPECT_FALSE(format->isExportDataPlugin());
        QWidget* options = format->accessoryView();
        ASSERT_TRUE(options) << c.name;
        // One options view shared by the four formats.
        EXPECT_EQ(options, shellClass(plugins.exportFilePlugins, "ExportTextPlugin")->accessoryView());
        EXPECT_TRUE(options->findChild<QCheckBox*>(QStringLiteral("titles")));
    }
    // The site export sits in the other list, calls itself a data plug-in and has no options view,
    // unlike the four file formats above.
    ShellPluginClass* site = shellClass(plugins.exportDataPlugins, "ExportSitePlugin");
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->isExportDataPlugin());
    EXPECT_EQ(site->accessoryView(), nullptr);
}

// A file format writes to the path it is handed, while the site export gets an empty path and
// finds its destination through the panels double.
TEST_F(ExportMenu, TheSelectedRecordsReachThePlugins)
{
    KRecord* record = note(QStringLiteral("Menu note"), nullptr, QStringLiteral("from the menu"));
    const ShellHooks& shell = delegate->hooks();
    ASSERT_TRUE(shell.exportWithPlugin);
    ShellPluginClass* text = shellClass(shell.plugins.exportFilePlugins, "ExportTextPlugin");
    ShellPluginClass* site = shellClass(shell.plugins.exportDataPlugins, "ExportSitePlugin");
    ASSERT_TRUE(text && site);
    const QString out = path(QStringLiteral("menu.txt"));
    ASSERT_TRUE(shell.exportWithPlugin(*kbase, text, {record}, out));
    EXPECT_EQ(contents(out), QByteArray("from the menu\n\n"));

    // The answer names a folder, and the page inside it is called after the record: "Site" and
    // "Menu note" give Site/Menu note.html.
    panels.answer = path(QStringLiteral("Site"));
    ASSERT_TRUE(shell.exportWithPlugin(*kbase, site, {record}, QString()));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Site/Menu note.html"))));
    // A null answer stands for a cancelled panel, which has to come back as false and not as an
    // empty export.
    panels.answer = QString();
    EXPECT_FALSE(shell.exportWithPlugin(*kbase, site, {record}, QString()));
}

// Separators become "-" so that list positions match menu positions. A null menu gives an empty
// list, so a later contains() check fails instead of crashing.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    if (menu)
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// The bundles as the program loads them, in a real delegate's menus.
TEST_F(ExportMenu, TheDelegatesExportMenuOffersTheBundles)
{
    const QStringList exports = titles(delegate->exportMenu());
    for (const char* title : {"as Text...", "as Rich Text (RTF)...", "as Rich Text (RTFD)...", "as Word Document...",
                              "as Website..."})
        EXPECT_TRUE(exports.contains(QLatin1String(title))) << title << " in " << exports.join(u'|').toStdString();
    // indexOf() gives -1 for a missing title, so this order check relies on the contains() checks
    // above to notice an absent entry.
    EXPECT_LT(exports.indexOf(QStringLiteral("as Text...")), exports.indexOf(QStringLiteral("as Word Document...")));

    QMainWindow window;
    QMenuBar* bar = delegate->createMenuBar(&window);
    window.setMenuBar(bar);
    // Run once the menu bar exists; the backup command is then looked for in the File menu's
    // Export submenu.
    delegate->hooks().plugins.initCommandPlugins();
    QMenu* file = nullptr;
    // Menus are found by their visible text, so the comparison goes through the same translation
    // context and holds in a translated build too.
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == QCoreApplication::translate("MainMenu", "&File")) file = action->menu();
    ASSERT_TRUE(file);
    QMenu* exportSubmenu = nullptr;
    for (QAction* action : file->actions())
        if (action->menu() && action->text() == QCoreApplication::translate("MainMenu", "Export"))
            exportSubmenu = action->menu();
    ASSERT_TRUE(exportSubmenu);
    EXPECT_TRUE(titles(exportSubmenu).contains(QStringLiteral("Database Backup...")))
        << titles(exportSubmenu).join(u'|').toStdString();
    window.resize(480, 300);
    window.show();
    // popup() returns at once, unlike exec(), so the test can grab the open menu and then hide it
    // itself.
    exportSubmenu->popup(window.mapToGlobal(QPoint(8, 24)));
    zarotest::keepScreenshot(QStringLiteral("ExportPluginsExportMenu"), exportSubmenu->grab().toImage());
    exportSubmenu->hide();
}

} // namespace

namespace {

// The plug-ins' own panels when no test answers them: the options view sits
// in the dialog each time, and the chosen name gets the required type.
TEST_F(ExportMenu, TheDefaultPanelsShowTheOptionsEachTime)
{
    ExportPanels::setShared(nullptr);
    // Lives on the stack and has no parent. It must leave each dialog before that dialog is
    // destroyed, since Qt deletes child widgets with their parent; the parentWidget() check below
    // guards this.
    QWidget options;
    options.setObjectName(QStringLiteral("options"));
    struct Run {
        bool accept;
        const char* typed;
        QString expected;
    };
    // Cancelling gives an empty path, "Report" gains the required type and becomes Report.txt, and
    // "Other.txt" keeps its name without a second ".txt". All three runs share one options widget,
    // which shows that it can be placed in a dialog again.
    const Run runs[] = {{false, "", QString()},
                        {true, "Report", path(QStringLiteral("Report.txt"))},
                        {true, "Other.txt", path(QStringLiteral("Other.txt"))}};
    for (const Run& run : runs) {
        bool seen = false;
        // runSavePanel() blocks until its dialog closes, so the answer has to come from inside the
        // dialog's event loop. The timer tries every 20 ms until a file dialog is the active modal
        // widget, then stops so that it acts only once.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            answer.stop();
            // Has to be read while the dialog is open, because the options view is handed back
            // before runSavePanel() returns.
            seen = dialog->isAncestorOf(&options) && options.isVisible();
            if (!run.accept) {
                dialog->reject();
                return;
            }
            // Typed into the name field and saved, as a user does.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            // Rejecting lets runSavePanel() return, so missing widgets show up as a wrong path and
            // not as a test that hangs.
            if (!name || !buttons || buttons->buttons().isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(path());
            name->setText(QLatin1String(run.typed));
            QPushButton* save = buttons->button(QDialogButtonBox::Save);
            if (!save) save = buttons->button(QDialogButtonBox::Open);
            if (save) save->click();
            // A panel that did not take the name gives up.
            if (dialog->isVisible()) dialog->reject();
        });
        answer.start();
        ExportPanels::Request request;
        request.title = QStringLiteral("Export");
        request.prompt = QStringLiteral("Save");
        request.requiredFileType = QStringLiteral("txt");
        request.accessoryView = &options;
        const QString chosen = ExportPanels::shared().runSavePanel(request);
        EXPECT_TRUE(seen) << run.typed;
        EXPECT_EQ(chosen, run.expected) << run.typed;
        EXPECT_EQ(options.parentWidget(), nullptr); // handed back
    }
    // Puts the fixture's double back after the run with the default panels.
    ExportPanels::setShared(&panels);
}

} // namespace
