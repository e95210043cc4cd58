// The delegate's windows: creating browser and document windows, where a
// record opens, opening the selection, revealing records and handing them
// to other programs.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"

#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/OpeningOutside.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

using platform::ActionItem;

namespace {

// Opens records in windows and tabs, preferring one that already shows the record, and answers for
// the other commands which window, database and selection a sender means. A command first resolves
// its sender to a window and its records; openSelection then passes each record to openRecord,
// which searches tabs, then windows, and only then makes something new through
// addWindowController. New windows go into both the WindowRegistry and m_controllers, and leave
// the latter when they are destroyed. This helper gives null for a null window or one that shows
// no records.
KBaseWindow* asKBaseWindow(QWidget* window)
{
    return window ? WindowRegistry::kbaseWindow(window) : nullptr;
}

ZaroTab::ShowOptions showOptions(const Range& range, const QStringList& strings, int comparison)
{
    ZaroTab::ShowOptions options;
    options.visibleRange = range;
    options.strings = strings;
    options.comparison = comparison;
    options.where = ZaroDelegate::kNewTabPosition;
    options.isStatic = false;
    return options;
}

// Activation is only a request to the window system, which may take effect later. The registry is
// told directly, so that code running right after this already finds the new main window.
void front(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    WindowRegistry::shared().windowDidBecomeMain(window);
}

// Tells a chosen command from a sender that is a view or window, which openSelection treats as a
// double click.
bool isMenuOrToolbarItem(QObject* sender)
{
    return qobject_cast<QAction*>(sender) != nullptr;
}

// Asks the user before many records open at once; YES to go on.
bool confirmOpeningMany(int count)
{
    platform::AlertRequest request;
    request.title = QCoreApplication::translate("", "Warning");
    request.message =
        QCoreApplication::translate("", "Are you sure you want to open %1 items?").arg(count);
    request.defaultButton = QCoreApplication::translate("", "Yes");
    request.alternateButton = QCoreApplication::translate("", "No");
    // Starts as No, so that a loop ending without an answer opens nothing.
    int answer = platform::AlertAlternateReturn;
    bool answered = false;
    QEventLoop loop;
    // The callback writes to locals of this function, which therefore has to stay in the loop
    // until the answer is there.
    platform::beginAlertSheet(nullptr, request, [&](int code) {
        answer = code;
        answered = true;
        loop.quit();
    });
    // The callback may already have run inside the call above. Its quit() would then have come
    // before exec() and been lost, and the loop would wait for good.
    if (!answered)
        loop.exec();
    return answer == platform::AlertDefaultReturn;
}

} // namespace

bool ZaroDelegate::isDrawer(const QWidget* window)
{
    return qobject_cast<const QDockWidget*>(window) != nullptr;
}

// --- Window controllers ------------------------------------------------------------------------

ZaroWindow* ZaroDelegate::addWindowController(const WindowRequest& given, bool show)
{
    KRecord* record = given.record;
    KBase2* kbase = record ? ZaroTab::kbaseOfRecord(record) : nullptr;
    // Nothing opens without a record and its database, during a rebuild or before launching has
    // finished. Callers have to expect null.
    if (!record || !kbase || kbase->rebuilding() || !m_didFinishLaunching)
        return nullptr;
    const WindowCreator creator = windowCreator(given.nibName);
    if (!creator) {
        platform::log(QStringLiteral("No window can be made from \"%1\".").arg(given.nibName));
        return nullptr;
    }
    // The creator gets a copy it may change; the caller's request stays as it was.
    WindowRequest request = given;
    ZaroWindow* window = creator(request);
    if (!window)
        return nullptr;
    if (request.windowKey.isEmpty())
        request.windowKey = window->keyForWindowWithKBase(kbase);
    // Every main window carries the program's menus (there is no bar of the
    // whole application here).
    if (!window->menuWidget())
        window->setMenuBar(createMenuBar(window));
    WindowRegistry::shared().addWindow(window);
    m_controllers.append(window);
    // The pointer is captured only to be compared, as the window is already being destroyed when
    // this runs. With the delegate as context the connection ends with it.
    connect(window, &QObject::destroyed, this, [this, window] { removeWindowController(window); });
    // Callers that still have to prepare the window pass false and bring it to the front
    // themselves, as revealRecords does.
    if (show)
        front(window);
    return window;
}

ZaroWindow* ZaroDelegate::addWindowControllerWithWindowNibName(const QString& nibName,
                                                               KRecord* record, const Range& range,
                                                               const QStringList& strings,
                                                               int comparison)
{
    WindowRequest request;
    request.nibName = nibName;
    request.record = record;
    request.range = range;
    request.strings = strings;
    request.comparison = comparison;
    return addWindowController(request, true);
}

namespace {
ZaroDelegate::RequestWindowCreator& requestWindowCreator()
{
    // Being local to the function, it exists from the first call on, so a creator can be
    // registered whatever the order in which static objects are set up. It is empty until then.
    static ZaroDelegate::RequestWindowCreator creator;
    return creator;
}
} // namespace

void ZaroDelegate::registerRequestWindowCreator(RequestWindowCreator creator)
{
    // A later registration replaces the earlier one.
    requestWindowCreator() = std::move(creator);
}

ZaroWindow* ZaroDelegate::addWindowControllerWithRequest(const QUrl& request,
                                                         const QString& windowKey, bool popUp)
{
    // Unlike addWindowController, this path has no record and so no database to test; a missing
    // creator or a null window from it are the ways it fails.
    if (!requestWindowCreator()) {
        platform::log(QStringLiteral("No window can show %1.").arg(request.toString()));
        return nullptr;
    }
    ZaroWindow* window = requestWindowCreator()(request, windowKey, popUp);
    if (!window)
        return nullptr;
    if (!window->menuWidget())
        window->setMenuBar(createMenuBar(window));
    WindowRegistry::shared().addWindow(window);
    m_controllers.append(window);
    connect(window, &QObject::destroyed, this, [this, window] { removeWindowController(window); });
    // A pop-up is registered like the others but not shown here.
    if (!popUp)
        front(window);
    return window;
}

void ZaroDelegate::removeWindowController(QWidget* window)
{
    if (!window)
        return;
    m_controllers.removeIf([window](const QPointer<ZaroWindow>& w) {
        // By the time destroyed() is sent the QPointer is already null, so the null test is what
        // finds the dying window. It also sweeps out other entries that have become null.
        return !w || static_cast<QWidget*>(w.data()) == window;
    });
}

QList<ZaroWindow*> ZaroDelegate::controllers() const
{
    QList<ZaroWindow*> result;
    for (const QPointer<ZaroWindow>& window : m_controllers) {
        // A closed window can still exist as an object, so both tests are needed.
        if (window && !window->isWindowClosed())
            result.append(window.data());
    }
    return result;
}

void ZaroDelegate::newBrowser(QObject* sender)
{
    KBase2* kbase = getKBaseOfSender(sender);
    // Without a root group there is nothing a browser could show, and the command does nothing.
    if (kbase && kbase->rootGroup())
        addWindowControllerWithWindowNibName(kBrowserNib, kbase->rootGroup(), {0, 0}, {}, 0);
}

// --- The sender's context ------------------------------------------------------------------------

QWidget* ZaroDelegate::getSelectionWindowOfSender(QObject* sender) const
{
    QWidget* window = nullptr;
    if (auto* item = qobject_cast<ActionItem*>(sender))
        window = item->itemWindow();
    else if (auto* widget = qobject_cast<QWidget*>(sender))
        window = widget->window();
    // A drawer has no selection of its own, so the main window stands in for it, as it does for a
    // sender without a window.
    if (!window || isDrawer(window))
        window = WindowRegistry::shared().mainWindow();
    // The result is null or a window of records; callers may cast it without asking again.
    return asKBaseWindow(window) ? window : nullptr;
}

QWidget* ZaroDelegate::getSelectionViewOfSender(QObject* sender) const
{
    // Null for a menu or toolbar item, which leaves the choice of view to the window.
    return qobject_cast<QAbstractItemView*>(sender);
}

KBase2* ZaroDelegate::getKBaseOfWindow(QWidget* window) const
{
    if (KBaseWindow* w = asKBaseWindow(window); w && w->kbase())
        return w->kbase();
    // A missing window, or one without a database, falls back to the current database.
    return KBase2::currentKBase();
}

KBase2* ZaroDelegate::getKBaseOfSender(QObject* sender) const
{
    if (auto* item = qobject_cast<ActionItem*>(sender)) {
        // A database named by the item wins over that of the window, so an item can act on a
        // database whose window is not in front.
        const QVariant represented = item->representedObject();
        if (auto* kbase = dynamic_cast<KBase2*>(represented.value<QObject*>()))
            return kbase;
    }
    return getKBaseOfWindow(getSelectionWindowOfSender(sender));
}

QList<KRecord*> ZaroDelegate::getSelectedRecordsOfWindow(QWidget* window, QWidget* view) const
{
    if (auto* zaro = qobject_cast<ZaroWindow*>(window))
        return zaro->selectedRecordsForView(view);
    if (KBaseWindow* w = asKBaseWindow(window))
        return w->selectedRecordsForView();
    return {};
}

QList<KRecord*> ZaroDelegate::selectedFocusedRecordsForSender(QObject* sender, QWidget* window) const
{
    // A sheet holds the window, so its selection counts as empty for commands; the two methods
    // that test and count below keep the same rule.
    if (!window || platform::windowHasSheet(window))
        return {};
    if (auto* zaro = qobject_cast<ZaroWindow*>(window))
        return zaro->selectedFocusedRecordsForSender(sender);
    if (KBaseWindow* w = asKBaseWindow(window))
        return w->selectedRecordsForView();
    return {};
}

QList<KRecord*> ZaroDelegate::selectedFocusedRecordsForSender(QObject* sender) const
{
    return selectedFocusedRecordsForSender(sender, getSelectionWindowOfSender(sender));
}

bool ZaroDelegate::hasSelectedFocusedRecordsForSender(QObject* sender, QWidget* window) const
{
    if (!window || platform::windowHasSheet(window))
        return false;
    // A ZaroWindow can answer without building the list of records; other windows have only the
    // list.
    if (auto* zaro = qobject_cast<ZaroWindow*>(window))
        return zaro->hasSelectedFocusedRecordsForSender(sender);
    if (KBaseWindow* w = asKBaseWindow(window))
        return !w->selectedRecordsForView().isEmpty();
    return false;
}

int ZaroDelegate::numberOfSelectedFocusedRecordsForSender(QObject* sender, QWidget* window) const
{
    if (!window || platform::windowHasSheet(window))
        return 0;
    if (auto* zaro = qobject_cast<ZaroWindow*>(window))
        return zaro->numberOfSelectedFocusedRecordsForSender(sender);
    if (KBaseWindow* w = asKBaseWindow(window))
        return int(w->selectedRecordsForView().size());
    return 0;
}

// --- Opening -------------------------------------------------------------------------------------

bool ZaroDelegate::windowShowsRecord(QWidget* window, KRecord* record, bool root) const
{
    KBaseWindow* w = asKBaseWindow(window);
    // The record must be the window's own. For the root the window must also be a browser, as
    // another kind does not count as showing the database.
    if (!w || w->record() != record)
        return false;
    return !root || w->windowKind() == KBaseWindow::Kind::Browser;
}

ZaroWindow* ZaroDelegate::openRecord(KRecord* record, const Range& range,
                                     const QStringList& strings, int comparison, QWidget* window,
                                     ZaroTab* currentZaroTab, bool inTabs)
{
    // No record means the root. Tabs are not searched for it, only windows as a whole.
    const bool root = !record || record->isRoot();
    auto* given = qobject_cast<ZaroWindow*>(window);
    if (!root) {
        if (given) {
            if (ZaroTab* tab = given->zaroTabForRecord(record)) {
                front(given);
                given->selectTab(tab);
                return given;
            }
        }
        for (QWidget* candidate : WindowRegistry::shared().windows()) {
            auto* zaro = qobject_cast<ZaroWindow*>(candidate);
            if (!zaro || zaro->isWindowClosed())
                continue;
            ZaroTab* tab = zaro->zaroTabForRecord(record);
            // The caller's current tab is passed over here, so that opening the record it shows
            // does not simply lead back to it.
            if (tab && tab != currentZaroTab) {
                front(zaro);
                zaro->selectTab(tab);
                return zaro;
            }
        }
    }
    // After the tabs come windows whose own record fits, the given one before the rest.
    if (given && windowShowsRecord(given, record, root)) {
        front(given);
        return given;
    }
    for (QWidget* candidate : WindowRegistry::shared().windows()) {
        auto* zaro = qobject_cast<ZaroWindow*>(candidate);
        if (zaro && !zaro->isWindowClosed() && windowShowsRecord(zaro, record, root)) {
            front(zaro);
            return zaro;
        }
    }
    // Without a record only an existing browser could be found; there is nothing to make a new
    // window from.
    if (!record)
        return nullptr;
    const bool tabs = inTabs || m_preferences.useTabs();
    if (given && given->canOpenContentInSameWindow() && tabs) {
        const ZaroTab::ShowOptions options = showOptions(range, strings, comparison);
        ZaroTab* current = given->currentZaroTab();
        // An empty tab is filled rather than left behind beside a new one.
        if (current && current->isEmpty())
            given->setUpCurrentZaroTabForRecord(record, options);
        else
            given->setUpNewZaroTabForRecord(record, options);
        return given;
    }
    WindowRequest request;
    request.record = record;
    request.strings = strings;
    request.comparison = comparison;
    // Content gets a document window and the range to show; a group gets a browser, for which the
    // range has no meaning and stays at its default.
    if (record->isContent()) {
        request.nibName = kDocumentNib;
        request.range = range;
    } else {
        request.nibName = kBrowserNib;
    }
    return addWindowController(request, true);
}

ZaroWindow* ZaroDelegate::openRecord(KRecord* record)
{
    return openRecord(record, {0, 0}, {}, 0, nullptr, nullptr, false);
}

ZaroWindow* ZaroDelegate::openRecord(KRecord* record, const QStringList& strings, int comparison)
{
    return openRecord(record, {0, 0}, strings, comparison, nullptr, nullptr, false);
}

void ZaroDelegate::openSelection(QObject* sender, bool focused, Qt::KeyboardModifiers flags,
                                 QWidget* window, bool inTabs)
{
    QList<KRecord*> records =
        focused ? selectedFocusedRecordsForSender(sender)
                : getSelectedRecordsOfWindow(getSelectionWindowOfSender(sender),
                                             getSelectionViewOfSender(sender));
    // The question comes before anything is changed, so No leaves windows and selection alone.
    // Exactly kOpenWithoutAskingLimit records still open without it.
    if (records.size() > kOpenWithoutAskingLimit && !confirmOpeningMany(int(records.size())))
        return;

    auto* senderWidget = qobject_cast<QWidget*>(sender);
    QWidget* senderWindow = senderWidget ? senderWidget->window() : nullptr;
    // Alt closes the window the record was opened from, but not when several were opened. A menu
    // item is no widget, so this never applies to it.
    const bool closeAfter = records.size() <= 1 && senderWindow && (flags & Qt::AltModifier);

    if (!isMenuOrToolbarItem(sender)) {
        // The first click of a double click also changed the selection; the browser's reaction to
        // that is dropped before the record opens.
        if (auto* browser = qobject_cast<ContentsBrowser*>(senderWindow))
            browser->cancelSelectionDidChange();
        if (m_hooks.shouldOpenDoubleClickedRecord) {
            bool beepAtEnd = false;
            // The hook may take records out of the list. Failures are collected, so there is one
            // beep at the end however many there were.
            records.removeIf([&](KRecord* record) {
                bool failed = false;
                const bool open = m_hooks.shouldOpenDoubleClickedRecord(record, true, &failed);
                beepAtEnd |= failed;
                return !open;
            });
            if (beepAtEnd)
                platform::beep();
        }
    }

    // Finds the window whose current tab matters here: the one given, the sender itself if it is a
    // window, the sender's window, or the main window for a command. Only window, not target, goes
    // on to openRecord as the place to open in.
    QWidget* target = window;
    if (!target && senderWidget && senderWidget->isWindow())
        target = senderWidget;
    if (!target)
        target = senderWindow;
    if (!target && isMenuOrToolbarItem(sender))
        target = WindowRegistry::shared().mainWindow();
    Range range{0, 0};
    ZaroTab* ignore = nullptr;
    if (auto* zaro = qobject_cast<ZaroWindow*>(target)) {
        ZaroTab* current = zaro->currentZaroTab();
        // Opening the one record that the current tab already shows keeps the visible range, so
        // the new view starts at the same place.
        if (current && records.size() == 1 && current->record() == records.first())
            range = current->visibleRange();
        // The tab is saved before openRecord can select or fill another one in this window.
        zaro->saveCurrentZaroTab();
        ignore = current;
    }

    QWidget* given = window;
    QWidget* wentTo = nullptr;
    for (KRecord* record : std::as_const(records)) {
        ZaroWindow* shown = openRecord(record, range, {}, 0, given, ignore, inTabs);
        if (shown)
            wentTo = shown;
        // With tabs wanted but no window given, the first document window becomes the home of the
        // rest: of three documents the first opens a window, and the other two are offered that
        // window for their tabs.
        if (inTabs && !given && shown) {
            KBaseWindow* w = asKBaseWindow(shown);
            if (w && w->windowKind() == KBaseWindow::Kind::Document)
                given = shown;
        }
    }
    // The window stays if the record went into it, and a drawer is not closed at all.
    if (closeAfter && senderWindow != wentTo && !isDrawer(senderWindow))
        senderWindow->close();
}

void ZaroDelegate::openContent(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    // A tag other than 0 asks for tabs, in the main window if it can take content; otherwise
    // openSelection finds a window as it goes.
    if (item && item->tag() != 0) {
        auto* main = qobject_cast<ZaroWindow*>(WindowRegistry::shared().mainWindow());
        QWidget* window = main && main->canOpenContentInSameWindow() ? main : nullptr;
        openSelection(sender, true, Qt::NoModifier, window, true);
        return;
    }
    openSelection(sender, true, Qt::NoModifier, nullptr, false);
}

void ZaroDelegate::doubleClickOpen(QWidget* view)
{
    if (!view)
        return;
    const bool tabs = m_preferences.useTabs();
    // The hook supplies the modifier keys; without it none count as pressed.
    const Qt::KeyboardModifiers flags =
        m_hooks.currentModifiers ? m_hooks.currentModifiers() : Qt::NoModifier;
    const bool option = flags & Qt::AltModifier;
    QWidget* window = view->window();
    auto* zaro = qobject_cast<ZaroWindow*>(window);

    auto* browser = qobject_cast<ContentsBrowser*>(window);
    // An icon's document shows in the window's own content pane.
    if (auto* icons = qobject_cast<ThumbnailMatrix*>(view);
        browser && icons && browser->canOpenContentInSameWindow()) {
        // Without a selected record the double click goes on to the general cases below.
        if (KRecord* selected = icons->selectedRecord()) {
            browser->openContentInSameWindow(QVariant::fromValue(static_cast<QObject*>(view)));
            return;
        }
    }
    // A group browses into it.
    if (m_preferences.browseInPlace() && browser && !option) {
        // Only a single group is entered. Several records, or Alt, go on to openSelection.
        const QList<KRecord*> selection = getSelectedRecordsOfWindow(window, view);
        if (selection.size() == 1 && selection.first()->isNode()) {
            browser->setRecord(selection.first());
            return;
        }
    }
    // Alt here means a tab in this window, so the modifiers are not passed on: openSelection would
    // read Alt as a wish to close the window that just took the tab. In the other case they are
    // passed and Alt keeps that meaning.
    if (tabs && option && zaro && zaro->canOpenContentInSameWindow())
        openSelection(view, false, Qt::NoModifier, zaro, true);
    else
        openSelection(view, false, flags, nullptr, tabs && option);
}

// --- Revealing and handing out -------------------------------------------------------------------

void ZaroDelegate::revealContent(QObject* sender)
{
    revealRecords(selectedFocusedRecordsForSender(sender), true);
}

// Tries the main window, then the other windows from the end of the registry's list, and last a
// new browser on the record's parent. A failure for one record does not stop the others; it only
// makes the result false.
bool ZaroDelegate::revealRecords(const QList<KRecord*>& records, bool focus)
{
    bool all = true;
    for (KRecord* record : records) {
        QWidget* main = WindowRegistry::shared().mainWindow();
        if (main && tryToReveal(record, main, focus))
            continue;
        bool shown = false;
        const QList<QWidget*> windows = WindowRegistry::shared().windows();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            if (*it == main)
                continue;
            if (tryToReveal(record, *it, focus)) {
                front(*it);
                shown = true;
                break;
            }
        }
        if (shown)
            continue;
        WindowRequest request;
        request.nibName = kBrowserNib;
        // A record without a parent gives a request without a record, which addWindowController
        // refuses, so it counts as not revealed.
        request.record = record->parentContainer();
        ZaroWindow* window = addWindowController(request, false);
        if (!window) {
            all = false;
            continue;
        }
        // The window was made hidden, so the record is revealed before it comes to the front.
        if (KBaseWindow* w = asKBaseWindow(window))
            w->revealRecord(record, request.record, focus);
        front(window);
    }
    return all;
}

bool ZaroDelegate::tryToReveal(KRecord* record, QWidget* window, bool focus,
                               const QStringList& strings, int comparison)
{
    (void)strings;
    (void)comparison;
    KBaseWindow* w = asKBaseWindow(window);
    if (!record || !w || w->windowKind() != KBaseWindow::Kind::Browser)
        return false;
    KRecord* container = w->record();
    if (!container)
        return false;
    KRecord* parent = record->parentContainer();
    // A browser showing the direct parent can reveal the record at once. For a more distant
    // ancestor the window must also allow it, and its group must be among all the containers above
    // the record.
    if (container == parent)
        return w->revealRecord(record, parent, focus);
    if (!w->canReveal())
        return false;
    if (!record->allParentContainers().contains(container))
        return false;
    return w->revealRecord(record, parent, focus);
}

void ZaroDelegate::openExternally(QObject* sender)
{
    openRecordsExternally(selectedFocusedRecordsForSender(sender), sender);
}

bool ZaroDelegate::openRecordsExternally(const QList<KRecord*>& records, QObject* sender)
{
    QString application;
    if (sender) {
        auto* item = qobject_cast<ActionItem*>(sender);
        // With a sender, its item has to name a program; otherwise nothing is done and the result
        // is still true. Without a sender the program stays empty and each URL goes to the
        // system's default.
        if (!item)
            return true;
        application = item->representedObject().toString();
        if (application.isEmpty())
            return true;
    }
    QList<QUrl> urls;
    for (KRecord* record : records) {
        // Links hand over their address, contents their file. Records that are neither, or have no
        // usable address or file, are left out.
        if (record->isLink()) {
            const QUrl url(record->stringURL());
            if (url.isValid() && !url.isEmpty())
                urls.append(url);
        } else if (record->isContent()) {
            const QString path = record->existingFileURL().path();
            if (!path.isEmpty())
                urls.append(QUrl::fromLocalFile(path));
        }
    }
    if (urls.isEmpty())
        return false;
    if (application.isEmpty()) {
        bool all = true;
        // The &= still makes the call after a failure, so the remaining URLs are opened as well.
        for (const QUrl& url : std::as_const(urls))
            all &= platform::openURLOutside(url);
        return all;
    }
    // A chosen program, by its desktop entry.
    QStringList arguments{QStringLiteral("launch"), application};
    for (const QUrl& url : std::as_const(urls)) {
        // One such URL stops the whole hand-over, including those already collected, as nothing is
        // started until the loop is through.
        if (platform::isLaunchableURL(url)) {
            platform::log(QStringLiteral("Not handed to %1, it would run: %2")
                              .arg(application, url.toString()));
            return false;
        }
        arguments.append(url.toString());
    }
    // The result says only whether gio itself could be started, not whether the program opened the
    // URLs.
    if (!QProcess::startDetached(QStringLiteral("gio"), arguments)) {
        platform::log(QStringLiteral("%1 could not be started.").arg(application));
        return false;
    }
    return true;
}

void ZaroDelegate::launchContent(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    const int operation = item && item->tag() != 0 ? 1 : 0;
    if (operation == 0) {
        auto* window = qobject_cast<ZaroWindow*>(getSelectionWindowOfSender(sender));
        // A web address the window can launch comes first and ends the command; the selected
        // records are then left alone.
        if (window && window->launchWebURL(sender)) return;
    }
    bool failed = false;
    for (KRecord* record : selectedFocusedRecordsForSender(sender)) {
        // A record that does not support the operation is skipped and does not count as a failure.
        if (record->supportsLaunchOperation(operation) && !record->performLaunchOperation(operation))
            failed = true;
    }
    if (failed)
        platform::beep();
}

void ZaroDelegate::showInFinder(QObject* sender)
{
    bool failed = false;
    // showInFinder() runs for every record, also after one has failed, and the beep comes once at
    // the end.
    for (KRecord* record : selectedFocusedRecordsForSender(sender))
        failed |= !record->showInFinder();
    if (failed)
        platform::beep();
}

bool ZaroDelegate::expandParentAndEditSelectedRecord(KRecord* parent, KRecord* record,
                                                     QWidget* window)
{
    auto* browser = qobject_cast<ContentsBrowser*>(window);
    if (!browser) return false;
    // The record has to be visible and selected under its parent before editing can begin on it.
    browser->expandParentAndSelectRecord(parent, record);
    return browser->editSelectedRecord(record);
}
