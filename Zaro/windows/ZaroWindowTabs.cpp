// The tabs of a document window: creating, finding, filling, saving and
// closing them, following the selected tab, and where a clicked link opens.
#include "Classes/files/FileTypes.h"
#include "Classes/urls/URLClassification.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"
#include "platform/gui/OpeningOutside.h"

#include <QtCore/QFileInfo>

// Returns null when the window has no tab view, so callers check the result. The bar is updated
// last, once the new tab has been added.
ZaroTab* ZaroWindow::createTab()
{
    if (!tabView()) return nullptr;
    auto* tab = new ZaroTab(tabView());
    addTab(tab);
    updateTabViewBar();
    return tab;
}

// Tabs of other kinds are left out, so a position in this list need not match the position in
// tabs(). The list is a copy, which lets callers remove tabs while they walk it.
QList<ZaroTab*> ZaroWindow::zaroTabs() const
{
    QList<ZaroTab*> list;
    for (Tab* tab : tabs())
        if (auto* zaroTab = qobject_cast<ZaroTab*>(tab)) list << zaroTab;
    return list;
}

// Null when nothing is selected, and also when the selected tab is of another kind.
ZaroTab* ZaroWindow::currentZaroTab() const { return qobject_cast<ZaroTab*>(selectedTab()); }

ZaroTab* ZaroWindow::zaroTabForView(const QWidget* view) const
{
    // Only the content view itself matches; a widget inside it finds no tab.
    if (!view) return nullptr;
    for (ZaroTab* tab : zaroTabs())
        if (tab->contentView() == view) return tab;
    return nullptr;
}

// Looks only at tabs with a web view and returns the first match. The whole address must be equal,
// so the same page with a different fragment counts as another one.
ZaroTab* ZaroWindow::zaroTabForURL(const QUrl& url) const
{
    if (url.isEmpty()) return nullptr;
    for (ZaroTab* tab : zaroTabs())
        if (tab->webView() && tab->webView()->shownURL() == url) return tab;
    return nullptr;
}

ZaroTab* ZaroWindow::zaroTabForRecord(const KRecord* record) const
{
    if (!record) return nullptr;
    for (ZaroTab* tab : zaroTabs())
        if (tab->record() == record) return tab;
    return nullptr;
}

ZaroTab* ZaroWindow::firstEmptyTab() const
{
    for (ZaroTab* tab : zaroTabs())
        if (tab->isEmpty()) return tab;
    return nullptr;
}

// No tabs at all counts as empty, but two or more never do, even if each of them is empty.
bool ZaroWindow::isEmpty() const
{
    const QList<ZaroTab*> list = zaroTabs();
    if (list.isEmpty()) return true;
    if (list.size() > 1) return false;
    return list.first()->isEmpty();
}

// The window takes on the new tab before the base class and then the tab itself are told of the
// selection. A tab of another kind skips the window setup and still reaches the base class and the
// drawers.
void ZaroWindow::didSelectTab(Tab* tab)
{
    auto* zaroTab = qobject_cast<ZaroTab*>(tab);
    if (zaroTab) {
        setupForTab(zaroTab, true);
        if (_navigationBar) _navigationBar->setIcon(zaroTab->icon());
    }
    TabWindow::didSelectTab(tab);
    if (zaroTab) zaroTab->didSelectTab();
    updateSeeDrawer();
    updateConcordanceDrawer();
}

// --- Filling tabs --------------------------------------------------------------------------------

QWidget* ZaroWindow::setUpZaroTab(ZaroTab* tab, KRecord* record, const ZaroTab::ShowOptions& options)
{
    if (!tab) return nullptr;
    // Pending selection-driven updates would show something else next.
    platform::DelayedPerform::shared().cancelAll(this);
    // A node is shown as a group, in the flow view if the window uses it; the options matter only
    // for other records and for null.
    if (record && record->isNode())
        return tab->setNode(record, {}, false, usesFlowView());
    return tab->setRecord(record, options);
}

QWidget* ZaroWindow::setUpCurrentZaroTabForRecord(KRecord* record, const ZaroTab::ShowOptions& options)
{
    return setUpZaroTab(currentZaroTab(), record, options);
}

// Returns the tab even if the record could not be shown in it; null means that no tab could be
// created.
ZaroTab* ZaroWindow::setUpNewZaroTabForRecord(KRecord* record, const ZaroTab::ShowOptions& options)
{
    ZaroTab* tab = createTab();
    if (tab) setUpZaroTab(tab, record, options);
    return tab;
}

ZaroTab* ZaroWindow::setUpNewZaroTabForRecord(KRecord* record)
{
    ZaroTab::ShowOptions options;
    // Starts at 0 with the largest signed 32-bit length, so the range does not limit what is
    // visible.
    options.visibleRange = makeRange(0, 2147483647);
    return setUpNewZaroTabForRecord(record, options);
}

void ZaroWindow::resetCurrentZaroTabViews(int count, const QList<KRecord*>& records)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab) return;
    // Edits are saved first, because both ways below replace what the tab shows.
    saveTab(tab);
    bool done = false;
    // The flow view needs at least two records, and either a tab already in flow view or a window
    // that uses it. If it is not wanted or cannot be set up, the tab falls back to resetViews, the
    // only place where count is used.
    if (records.size() > 1 && (tab->flowView() || usesFlowView()))
        done = tab->setFlowViewForRecords(records) != nullptr;
    if (!done) tab->resetViews(count);
}

ZaroTab* ZaroWindow::setUpNewZaroTabForURL(const QUrl& url)
{
    ZaroTab* tab = createTab();
    if (tab) tab->setURL(url);
    return tab;
}

QWidget* ZaroWindow::setUpCurrentZaroTabForURL(const QUrl& url)
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->setURL(url) : nullptr;
}

// --- Following the selected tab ----------------------------------------------------------------------

void ZaroWindow::setupForTab(ZaroTab* tab, bool link)
{
    if (_navigationBar) {
        _navigationBar->setupForTab(tab);
        _navigationBar->updateInfoForTab(tab);
        // didSetTabRecord passes false for link because it sets the link itself afterwards, with
        // the tab's icon and a finished progress of 1.0. The other callers here want the tab's
        // real progress.
        if (link && tab) {
            KRecord* record = tab->record();
            _navigationBar->updateLink(record ? record->stringURL() : QString(), QString(), false,
                                       QIcon(), tab->progressValue());
        }
    }
    updateTags();
    setTitleInfo();
    setRepresentedURLForRecord(tab ? tab->record() : nullptr);
    // Without a tab the mark is cleared, as the represented file is by the null record above.
    setWindowModified(tab && tab->isModified());
}

void ZaroWindow::setRepresentedURLForRecord(KRecord* record)
{
    // No record or no existing file gives an empty path, which takes the previous tab's file off
    // the window.
    const QString path = record ? record->existingPath() : QString();
    setWindowFilePath(path);
}

// --- Saving and closing ------------------------------------------------------------------------------------

bool ZaroWindow::saveTab(ZaroTab* tab)
{
    // While a save is running the counter is above 0, so a saveTab reached from within tab->save()
    // returns at once. False thus covers blocked, nothing to save and failed alike.
    if (_blockRevert > 0 || !tab || !tab->isModified()) return false;
    ++_blockRevert;
    const bool saved = tab->save();
    // Lowered before the result is tested, so that a failed write does not block later saves.
    --_blockRevert;
    // A failed write keeps the edits and the edited mark.
    if (!saved) return false;
    // The selected tab goes through the window's setModified, which also updates the window's
    // mark. For a background tab only its own mark changes, as the window shows another tab's
    // state.
    if (tab == currentZaroTab())
        setModified(false);
    else
        tab->setModified(false);
    return true;
}

// A tab that fails to save does not stop the rest; hasModifiedTabs tells afterwards whether edits
// remain.
void ZaroWindow::saveTabs()
{
    for (ZaroTab* tab : zaroTabs()) saveTab(tab);
}

bool ZaroWindow::hasModifiedTabs() const
{
    for (ZaroTab* tab : zaroTabs())
        if (tab->isModified()) return true;
    return false;
}

bool ZaroWindow::isModified() const
{
    ZaroTab* tab = currentZaroTab();
    return tab && tab->isModified();
}

void ZaroWindow::setModified(bool modified)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab) return;
    const bool before = tab->isModified();
    tab->setModified(modified);
    // Compares the tab's state before and after instead of relying on the argument, so the
    // window's mark follows what the tab really holds and is left alone when nothing changed.
    if (before != tab->isModified()) setWindowModified(tab->isModified());
}

bool ZaroWindow::closeTab(ZaroTab* tab)
{
    if (!tab) return false;
    // Noted before removeTab, which changes the list. It separates a tab of this window that could
    // not be removed from one that does not belong here.
    const bool inList = tabs().contains(tab);
    if (removeTab(tab)) {
        updateTabViewBar();
        return true;
    }
    if (!inList) return false;
    // A tab that cannot be removed is emptied and stays, and this counts as closed. A tab from
    // elsewhere is left untouched and gives false.
    tab->resetViews();
    updateTabViewBar();
    return true;
}

void ZaroWindow::closeTabs()
{
    const QList<ZaroTab*> list = zaroTabs();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        // Views are taken down before the tab leaves the window. If removeTab refuses, the tab is
        // closed directly, so the first tab gets no exception here, unlike in removeViews.
        list[i]->removeViews();
        if (!removeTab(list[i])) list[i]->close();
    }
    updateTabViewBar();
}

void ZaroWindow::removeViews()
{
    const QList<ZaroTab*> list = zaroTabs();
    // Stops before index 0: of three tabs, those at 2 and 1 are removed and the one at 0 is kept
    // and reset, so the window still has a tab to fill.
    for (qsizetype i = list.size() - 1; i >= 1; --i) {
        list[i]->removeViews();
        removeTab(list[i]);
    }
    if (!list.isEmpty()) list.first()->resetViews();
    updateTabViewBar();
}

// --- Clicked links -------------------------------------------------------------------------------------------

ZaroWindow::LinkTarget ZaroWindow::linkTargetForURL(const QUrl& url, Qt::KeyboardModifiers flags,
                                                    bool open, bool useTabs, bool shownInTab,
                                                    bool canOpenInSameWindow, bool useTabsSetting)
{
    if (url.isEmpty()) return LinkTarget::Nothing;
    // Comes before the search result for a shown tab, so this request goes outside even if a tab
    // already shows the address.
    if (open && !useTabs) return LinkTarget::Outside;
    // Comes before the tests for local files and archives: an address already on show is selected,
    // whatever its kind.
    if (shownInTab) return LinkTarget::SelectedExisting;
    const varno::URLValue value = varno::URLValue::fromQUrl(url);
    // The suffix is taken from the path alone, without query or fragment, and only its last part
    // counts: /a/b.tar.gz is judged by gz.
    if (url.isLocalFile() || !varno::isLoadableURL(value) ||
        varno::isArchiveType(QFileInfo(url.path()).suffix()))
        return LinkTarget::Outside;
    const bool modifier = flags & (Qt::AltModifier | Qt::ControlModifier);
    // With useTabs false and the setting on, Control or Alt opens a background tab, and adding
    // Shift selects it. Shift alone, or the setting off, falls through to the current tab, as does
    // a window that cannot take more content.
    if ((useTabs || (modifier && useTabsSetting)) && canOpenInSameWindow)
        return (flags & Qt::ShiftModifier) ? LinkTarget::NewSelectedTab : LinkTarget::NewBackgroundTab;
    return LinkTarget::CurrentTab;
}

// linkTargetForURL makes the choice from plain values, and this method only gathers them and acts.
// The returned target is the choice made, even if opening it failed.
ZaroWindow::LinkTarget ZaroWindow::openClickedURL(const QUrl& url, Qt::KeyboardModifiers flags,
                                                  bool open, bool useTabs)
{
    ZaroTab* shown = url.isEmpty() ? nullptr : zaroTabForURL(url);
    const LinkTarget target = linkTargetForURL(url, flags, open, useTabs, shown != nullptr,
                                               canOpenContentInSameWindow(),
                                               WindowsPreferences::useTabs());
    switch (target) {
    case LinkTarget::Nothing:
        beep();
        break;
    case LinkTarget::Outside:
        // Links come from shown documents: never run what they point at.
        if (!platform::openURLOutside(url)) beep();
        break;
    case LinkTarget::SelectedExisting:
        // Not null here, since this target is chosen only when a tab with the address was found.
        selectTab(shown);
        break;
    case LinkTarget::NewBackgroundTab:
    case LinkTarget::NewSelectedTab: {
        // Remembered before the new tab is made, so that a background tab can hand the selection
        // back to it.
        ZaroTab* current = currentZaroTab();
        ZaroTab* tab = setUpNewZaroTabForURL(url);
        if (target == LinkTarget::NewSelectedTab)
            selectTab(tab);
        else if (current)
            selectTab(current);
        break;
    }
    case LinkTarget::CurrentTab:
        // Saves the edits before the address takes over the tab.
        saveCurrentZaroTab();
        setUpCurrentZaroTabForURL(url);
        break;
    }
    return target;
}

// --- From the tabs -----------------------------------------------------------------------------------------------

void ZaroWindow::didSetTabRecord(ZaroTab* tab)
{
    // The bar and title describe the selected tab, so a record set in a background tab changes
    // nothing here; didSelectTab catches up when that tab is chosen.
    if (!tab || tab != currentZaroTab()) return;
    setupForTab(tab, false);
    if (_navigationBar) {
        KRecord* record = tab->record();
        _navigationBar->updateLink(record ? record->stringURL() : QString(""), QString(), false,
                                   tab->icon(), 1.0);
    }
}

void ZaroWindow::didChangeTabTitle(ZaroTab* tab)
{
    if (!tab || tab != currentZaroTab() || tab->isEmpty()) return;
    KRecord* record = tab->record();
    // A bookmark whose page reports a title other than the record's name shows the page's title;
    // otherwise the window's usual title is rebuilt.
    if (record && record->isBookmark() && tab->title() != record->title())
        setTitle(tab->title().isNull() ? QString("") : tab->title());
    else
        setTitleInfo();
}

void ZaroWindow::didChangeTabIcon(ZaroTab* tab)
{
    if (tab && tab == currentZaroTab() && _navigationBar) _navigationBar->updateIcon(tab->icon());
}

void ZaroWindow::didToggleSidebar(ZaroTab* tab)
{
    if (tab && tab == currentZaroTab() && _navigationBar) _navigationBar->updateSidebarForTab(tab);
}

void ZaroWindow::didUpdateTab(ZaroTab* tab)
{
    // Refreshes everything, link and progress included, unlike didSetTabRecord.
    if (tab && tab == currentZaroTab()) setupForTab(tab, true);
}
