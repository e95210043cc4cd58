/*
 * Tells the delegate how to make its windows, and the web and text views how to open theirs. Two
 * creators are stored under interface names for records, a third makes windows for web requests,
 * and two openers lead pop-ups and links in texts back to the delegate. Several of these functions
 * keep a reference to the delegate, so it must live as long as any of them can be called.
 */
#include "Zaro/app/shell/WindowKinds.h"

#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/browserwindow/ContentIconView.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ContentWindow.h"
#include "Zaro/windows/TextViewZaro.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroTab.h"

void registerWindowKinds(ZaroDelegate& delegate)
{
    (void)delegate;

    // --- The database browser -------------------------------------------------------------
    // Tabs show a group's children as icons.
    ContentIconView::installAsDefault();
    ZaroDelegate::registerWindowCreator(ZaroDelegate::kBrowserNib, [](const WindowRequest& request) -> ZaroWindow* {
        // A null answer is how a creator says that no window was made; this one has nothing to
        // show without a record.
        if (!request.record) return nullptr;
        auto* browser = new ContentsBrowser;
        browser->setAttribute(Qt::WA_DeleteOnClose);
        ContentsBrowser::OpenOptions options;
        options.init = true;
        options.trash = request.record->isTrash();
        // A key given with the request wins; otherwise the browser works one out from the record's
        // database. It must be settled before setRecord, which receives it in the options.
        options.windowKey = request.windowKey.isEmpty() ? browser->keyForWindowWithKBase(
                                                              ZaroTab::kbaseOfRecord(request.record))
                                                        : request.windowKey;
        browser->setRecord(request.record, options);
        return browser;
    });

    // --- The single-record window ------------------------------------------------------------
    ZaroDelegate::registerWindowCreator(ZaroDelegate::kDocumentNib, [&delegate](const WindowRequest& request) -> ZaroWindow* {
        if (!request.record) return nullptr;
        auto* window = new ContentWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window deletes itself when closed, so the delegate has to hear of it and drop its
        // pointer.
        QObject::connect(window, &ContentWindow::removeWindowController, &delegate,
                         [&delegate](ContentWindow* closed) { delegate.removeWindowController(closed); });
        const QString key =
            request.windowKey.isEmpty() ? window->keyForWindowWithKBase(nullptr) : request.windowKey;
        window->setRecord(request.record, key, request.range, request.strings, request.comparison);
        return window;
    });
    ZaroDelegate::registerRequestWindowCreator(
        [&delegate](const QUrl& request, const QString& key, bool popUp) -> ZaroWindow* {
            auto* window = new ContentWindow;
            window->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(window, &ContentWindow::removeWindowController, &delegate,
                             [&delegate](ContentWindow* closed) { delegate.removeWindowController(closed); });
            if (!window->setRequest(request, key.isEmpty() ? window->keyForWindowWithKBase(nullptr) : key,
                                    popUp)) {
                // The window was not shown, so no close will come to delete it; it is freed here
                // when the request is refused.
                delete window;
                return nullptr;
            }
            return window;
        });
    // A page's pop-up (the user's own click) opens in a window of its own.
    WebDelegate::sharedDelegate()->setPopUpOpener([&delegate](const QUrl& url) -> ZaroWebView* {
        // The third argument marks the window as a pop-up and reaches the request creator above as
        // popUp. The page gets the new tab's web view to load into, or null when no window or tab
        // came about.
        ZaroWindow* window = delegate.addWindowControllerWithRequest(url, {}, true);
        ZaroTab* tab = window ? window->currentZaroTab() : nullptr;
        if (window)
            window->show();
        return tab ? tab->webView() : nullptr;
    });

    // Links in texts open records in windows of their own.
    ZaroTextView::setRecordOpener([&delegate](KRecord* record) { delegate.openRecord(record); });
}
