// The export menu's way into the export plug-ins: the save panel a format
// gets, and the calls with the selected records.

#include "tests/exportplugins/ExportPluginsTestSupport.h"

#include "Zaro/app/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/scripting/plugins/ShellPluginHooks.h"
#include "platform/UserDefaults.h"
#include "plugins/Common/ExportPluginCalls.h"
#include "tests/support/TestImages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

using namespace exporttest;
using namespace createtest;

namespace {

class ExportMenu : public ExportPluginsTest {};

TEST_F(ExportMenu, FormatsGetTheirOwnSavePanelAndTheSiteNone)
{
    QObject* text = pluginNamed(host.exportFilePlugins(), "ExportTextPlugin");
    QObject* rtfd = pluginNamed(host.exportFilePlugins(), "ExportRTFDPlugin");
    QObject* site = pluginNamed(host.exportDataPlugins(), "ExportSitePlugin");
    ASSERT_TRUE(text && rtfd && site);

    panels.answer = path(QStringLiteral("Chosen.txt"));
    ExportPluginDestination destination = exportPluginDestination(text, QStringLiteral("Notes"));
    EXPECT_FALSE(destination.cancelled);
    EXPECT_EQ(destination.path, path(QStringLiteral("Chosen.txt")));
    ASSERT_EQ(panels.requests.size(), 1);
    EXPECT_EQ(panels.requests[0].requiredFileType, QStringLiteral("txt"));
    EXPECT_EQ(panels.requests[0].fileName, QStringLiteral("Notes"));
    EXPECT_TRUE(panels.requests[0].accessoryView);

    panels.answer = QString();
    destination = exportPluginDestination(rtfd, QStringLiteral("Notes"));
    EXPECT_TRUE(destination.cancelled);
    EXPECT_EQ(panels.requests.constLast().requiredFileType, QStringLiteral("rtfd"));

    // The site asks for its folder itself.
    const qsizetype asked = panels.requests.size();
    destination = exportPluginDestination(site, QStringLiteral("Notes"));
    EXPECT_FALSE(destination.cancelled);
    EXPECT_TRUE(destination.path.isEmpty());
    EXPECT_EQ(panels.requests.size(), asked);

    EXPECT_TRUE(exportPluginDestination(nullptr, QString()).cancelled);
}

TEST_F(ExportMenu, TheSelectedRecordsReachThePlugins)
{
    KRecord* record = note(QStringLiteral("Menu note"), nullptr, QStringLiteral("from the menu"));
    QObject* text = pluginNamed(host.exportFilePlugins(), "ExportTextPlugin");
    QObject* site = pluginNamed(host.exportDataPlugins(), "ExportSitePlugin");
    ASSERT_TRUE(text && site);
    const QString out = path(QStringLiteral("menu.txt"));
    ASSERT_TRUE(exportRecordsWithPlugin(text, *kbase, {record}, out));
    EXPECT_EQ(contents(out), QByteArray("from the menu\n\n"));
    EXPECT_FALSE(progress->isProgressStarted());
    EXPECT_FALSE(exportRecordsWithPlugin(text, *kbase, {record}, QString()));

    panels.answer = path(QStringLiteral("Site"));
    ASSERT_TRUE(exportRecordsWithPlugin(site, *kbase, {record}, QString()));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Site/Menu note.html"))));
    EXPECT_FALSE(exportRecordsWithPlugin(nullptr, *kbase, {record}, out));
}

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
    KBase2Plugins programHost;
    programHost.setProxies(&proxies);
    programHost.setUserPluginsPath(path(QStringLiteral("user")));
    programHost.setBuiltInPluginsPath(QStringLiteral(ZARO_BUNDLES_DIR));
    platform::UserDefaults defaults(path(QStringLiteral("Defaults.conf")));
    ZaroPreferences preferences(defaults);
    ZaroDelegate delegate(preferences);
    FunctionCommandPluginContext context;
    context.selectedRecords = [](QObject*) { return QList<KRecord*>(); };
    context.kbaseOfSender = [this](QObject*) { return kbase; };
    ShellPluginHooks hooks(programHost, context, &delegate);
    hooks.install(delegate.hooks().plugins);
    delegate.loadPlugins();
    ASSERT_TRUE(programHost.didLoadPlugins());
    const QStringList exports = titles(delegate.exportMenu());
    for (const char* title : {"as Text...", "as Rich Text (RTF)...", "as Rich Text (RTFD)...", "as Word Document...",
                              "as Website..."})
        EXPECT_TRUE(exports.contains(QLatin1String(title))) << title << " in " << exports.join(u'|').toStdString();
    EXPECT_LT(exports.indexOf(QStringLiteral("as Text...")), exports.indexOf(QStringLiteral("as Word Document...")));

    QMainWindow window;
    QMenuBar* bar = delegate.createMenuBar(&window);
    window.setMenuBar(bar);
    delegate.hooks().plugins.initCommandPlugins();
    QMenu* file = nullptr;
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
    exportSubmenu->popup(window.mapToGlobal(QPoint(8, 24)));
    zarotest::keepScreenshot(QStringLiteral("ExportPluginsExportMenu"), exportSubmenu->grab().toImage());
    exportSubmenu->hide();
}

} // namespace
