#include "Zaro/app/program/CaptureWiring.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/program/ProgramScripting.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/exchange/capture/CaptureServices.h"
#include "Zaro/exchange/capture/DragAndDrop.h"
#include "Zaro/exchange/capture/KBase2Capture.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/Pasteboard.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

namespace {

// The main window when it is a document window, else the front-most one.
ZaroWindow* frontZaroWindow()
{
    WindowRegistry& registry = WindowRegistry::shared();
    if (auto* main = qobject_cast<ZaroWindow*>(registry.mainWindow())) return main;
    const QList<QWidget*> windows = registry.windows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (auto* window = qobject_cast<ZaroWindow*>(*it); window && window->isVisible())
            return window;
    return nullptr;
}

class ProgramCaptureServices final : public CaptureServices {
public:
    void requestUserAttention(int) override
    {
        if (QWidget* window = WindowRegistry::shared().mainWindow()) QApplication::alert(window);
    }
    bool isApplicationActive() const override
    {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    QString mainDocumentWindowURL() const override
    {
        auto* window = qobject_cast<ZaroWindow*>(WindowRegistry::shared().mainWindow());
        if (!window || qobject_cast<ContentsBrowser*>(window)) return QString();
        if (ZaroWebView* web = window->webView()) {
            const QUrl url = web->shownURL();
            if (url.isValid() && !url.isEmpty()) return url.toString();
        }
        ZaroTab* tab = window->currentZaroTab();
        KRecord* record = tab ? tab->record() : window->windowRecord();
        return record ? record->stringURL() : QString();
    }
    KRecord* frontBrowserGroup(KBase2* kbase, bool newGroup, bool grouping, bool expand, bool root,
                               bool* found) override
    {
        if (found) *found = false;
        auto* browser = qobject_cast<ContentsBrowser*>(frontZaroWindow());
        if (!browser || (kbase && browser->kbase() != kbase)) return nullptr;
        if (found) *found = true;
        return browser->getCurrentGroup(false, newGroup, grouping, expand, root);
    }
    void openRecord(KRecord* record) override
    {
        if (record) ZaroWindowServices::shared()->openRecord(record);
    }
    ImportProgress* progress() override { return ImportServices::shared()->progress(); }
};

} // namespace

// --- The scripts' paste (ProgramScripting's capture block) -----------------------------

KRecord* ProgramScripting::capturePasteboard(KBase2& kbase, const QMimeData* pasteboard,
                                             const QString& title, KRecord* group, bool select)
{
    if (!pasteboard) return nullptr;
    const std::unique_ptr<platform::Pasteboard> board =
        platform::Pasteboard::pasteboardWithMimeData(pasteboard);
    return KBase2Capture(kbase).capturePasteboard(*board, nullptr, title, false, group, false, 0.0,
                                                  false, select, false);
}

void wireCapture(ZaroDelegate& delegate)
{
    static ProgramCaptureServices captureServices;
    CaptureServices::setShared(&captureServices);
    static DragAndDrop dragAndDrop;
    DragAndDropServices::setShared(&dragAndDrop);
    DragAndDrop::installDropWatcher(QCoreApplication::instance());

    delegate.hooks().captureGeneralPasteboard = [](KBase2& kbase, KRecord* group, bool open) {
        KBase2Capture(kbase).captureGeneralPasteboardToGroup(group, open);
    };
}
