/*
 * Connects the panels to the rest of the program, so that the shell and the reload pass can reach
 * them through hooks and interfaces. install() hands long-lived objects to the shared registries
 * and fills the delegate's hooks with small lambdas. Most panels come and go, so the lambdas keep
 * no panel pointer but look the panel up at the moment of the call and accept that there may be
 * none. Control also runs the other way: the history panel's file commands call back into the
 * delegate.
 */
#include "Zaro/app/panels/PanelsWiring.h"

#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/panels/HierarchyPanel.h"
#include "Zaro/app/panels/HistoryPanel.h"
#include "Zaro/app/panels/InfoPanel.h"
#include "Zaro/app/panels/LogPanel.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/app/panels/PropertiesPanel.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/searchui/MetaDataView.h"

namespace panels {

namespace {
// Every groups or history panel of the database (exact classes).
QList<HierarchyPanel*> listPanelsOfKBase(KBase2& kbase)
{
    // Databases are compared by address. The cast lets through HierarchyPanel and classes derived
    // from it, and gives null for other windows.
    QList<HierarchyPanel*> out;
    for (QWidget* window : WindowRegistry::shared().windows()) {
        auto* panel = qobject_cast<HierarchyPanel*>(window);
        if (panel && panel->kbase() == &kbase) out << panel;
    }
    return out;
}
// The selection observer keeps a plain pointer: it reaches the info
// panel, which comes and goes, through this.
class InfoPanelFollower : public SelectionPanel {
public:
    void updateForWindow(QWidget* window) override
    {
        // Looked up anew on each call, because the info panel may have been closed or created
        // since the last one.
        if (InfoPanel* panel = InfoPanel::sharedInstance()) panel->updateForWindow(window);
    }
    void invalidate() override
    {
        if (InfoPanel* panel = InfoPanel::sharedInstance()) panel->invalidate();
    }
};
} // namespace

void PanelsReload::reloadPanelsOfKBase(KBase2& kbase)
{
    // The list is complete before the first reload, so the loop does not walk the window registry
    // while panels are reloading.
    for (HierarchyPanel* panel : listPanelsOfKBase(kbase))
        panel->reloadAll();
}

void PanelsReload::updatePropertiesForKBase(KBase2& kbase)
{
    PropertiesPanel::updateForKBase(&kbase);
}

void PanelsReload::statisticsForKBase(KBase2& kbase)
{
    PropertiesPanel::statisticsForKBase(&kbase);
}

void PanelsReload::storePendingProperties()
{
    // Without a document properties panel there are no pending edits to fetch, and the call does
    // nothing.
    if (DocumentPropertiesPanel* panel = DocumentPropertiesPanel::sharedInstance())
        panel->getProperties();
}

void install(ZaroDelegate& delegate)
{
    // Static because KBase2GUI receives its address and uses it after install() has returned. The
    // follower below is static for the same reason.
    static PanelsReload reload;
    KBase2GUI::shared().setPanels(&reload);
    installLogPresenter();

    // Until this is set, DesktopSearchFiles::shared() is null and the properties panels show their
    // desktop-search controls disabled.
    DesktopSearchFiles::setShared(&DesktopSearchFiles::ofDatabases());
    static InfoPanelFollower follower;
    SelectionObserver::sharedObserver().setInfoPanel(&follower);

    ShellPanels& hooks = delegate.hooks().panels;
    hooks.isInfoPanelVisible = [] {
        InfoPanel* panel = InfoPanel::sharedInstance();
        return panel && panel->isVisible();
    };
    hooks.orderFrontInfoPanel = [] { InfoPanel::orderFrontInfoPanel(); };
    hooks.isHierarchyPanelVisible = [] {
        HierarchyPanel* panel = HierarchyPanel::sharedHierarchyPanel();
        return panel && panel->isVisible();
    };
    hooks.orderFrontHierarchyPanel = [] {
        HierarchyPanel* panel = HierarchyPanel::sharedHierarchyPanel();
        // A panel that is already visible is left as it is, so this call does not raise it again.
        if (!panel || !panel->isVisible()) HierarchyPanel::orderFrontHierarchyPanel(false);
    };
    hooks.isHistoryPanelVisible = [](KBase2& kbase) {
        HistoryPanel* panel = HistoryPanel::historyPanelForKBase(&kbase);
        return panel && panel->isVisible();
    };
    hooks.orderFrontHistoryPanel = [](KBase2& kbase) {
        HistoryPanel::orderFrontHistoryPanelForKBase(&kbase);
    };
    hooks.isPropertiesPanelVisible = [](KBase2& kbase) {
        PropertiesPanel* panel = PropertiesPanel::panelForKBase(&kbase);
        return panel && panel->isVisible();
    };
    hooks.orderFrontPropertiesPanel = [](KBase2& kbase) {
        PropertiesPanel::orderFrontPropertiesPanelForKBase(&kbase);
    };
    hooks.refreshPropertiesPanel = [](KBase2& kbase) { PropertiesPanel::propertiesForKBase(&kbase); };

    // The delegate's commands that reach the panels, and the panels' file
    // commands that are the delegate's.
    ShellHooks& shell = delegate.hooks();
    shell.orderFrontLogPanel = [] { LogPanel::flushAndOrderFront(); };
    shell.closeInfoPanel = [] {
        if (InfoPanel* panel = InfoPanel::sharedInstance()) panel->close();
    };
    shell.closeDocumentPropertiesPanel = [] {
        if (DocumentPropertiesPanel* panel = DocumentPropertiesPanel::sharedInstance()) panel->close();
    };
    shell.invalidateKBaseInPanels = [](KBase2& kbase) {
        // Closing a properties panel first stores its edited name and comment in the database, so
        // this hook has to run while the database can still be used.
        if (PropertiesPanel* panel = PropertiesPanel::panelForKBase(&kbase)) panel->close();
        if (HistoryPanel* panel = HistoryPanel::historyPanelForKBase(&kbase)) panel->close();
    };
    // The commands below copy this pointer and outlive install(), so the delegate must exist for
    // as long as the history panels can call them.
    ZaroDelegate* owner = &delegate;
    HistoryPanel::setFileCommands(
        [owner](QObject* sender, QWidget* window) { owner->synchronizeFiles(sender, window); },
        [owner](QObject* sender, QWidget* window) { owner->exportFiles(sender, window); });
    hooks.isDocumentPropertiesPanelVisible = [] {
        DocumentPropertiesPanel* panel = DocumentPropertiesPanel::sharedInstance();
        return panel && panel->isVisible();
    };
    hooks.orderFrontDocumentPropertiesPanel = [] {
        DocumentPropertiesPanel::orderFrontDocumentPropertiesPanel();
    };
}

} // namespace panels
