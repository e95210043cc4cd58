#include "Zaro/app/program/WindowKinds.h"

#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/windows/ContentWindow.h"
#include "Zaro/windows/TextViewZaro.h"

void registerWindowKinds(ZaroDelegate& delegate)
{
    // The single-record window.
    ZaroDelegate::registerWindowCreator(ZaroDelegate::kDocumentNib, [&delegate](const WindowRequest& request) {
        auto* window = new ContentWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(window, &ContentWindow::removeWindowController, &delegate,
                         [&delegate](ContentWindow* closed) { delegate.removeWindowController(closed); });
        const QString key =
            request.windowKey.isEmpty() ? window->keyForWindowWithKBase(nullptr) : request.windowKey;
        window->setRecord(request.record, key, request.range, request.strings, request.comparison);
        return static_cast<ZaroWindow*>(window);
    });
    // Links in texts open records in windows of their own.
    ZaroTextView::setRecordOpener([&delegate](KRecord* record) { delegate.openRecord(record); });
}
