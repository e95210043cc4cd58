#include "Zaro/app/shell/WindowKinds.h"

#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/browserwindow/ContentIconView.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/record/KRecord.h"

void registerWindowKinds(ZaroDelegate& delegate)
{
    (void)delegate;

    // --- The database browser -------------------------------------------------------------
    // Tabs show a group's children as icons.
    ContentIconView::installAsDefault();
    ZaroDelegate::registerWindowCreator(ZaroDelegate::kBrowserNib, [](const WindowRequest& request) -> ZaroWindow* {
        if (!request.record) return nullptr;
        auto* browser = new ContentsBrowser;
        browser->setAttribute(Qt::WA_DeleteOnClose);
        ContentsBrowser::OpenOptions options;
        options.init = true;
        options.trash = request.record->isTrash();
        options.windowKey = request.windowKey.isEmpty() ? browser->keyForWindowWithKBase(
                                                              ZaroTab::kbaseOfRecord(request.record))
                                                        : request.windowKey;
        browser->setRecord(request.record, options);
        return browser;
    });
}
