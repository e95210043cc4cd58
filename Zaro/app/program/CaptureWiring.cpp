/*
 * Connects captures to the windows of the program. ProgramCaptureServices tells the capture code
 * which page, group and window are in front, and ProgramWebCapture turns a shown page, image, PDF,
 * note or link into a record through KBase2Capture, after checking that the database can be
 * written. ProgramScripting::capturePasteboard() does the same for a script's pasteboard.
 * wireCapture() installs the shared services as statics, because only their addresses are handed
 * over, and sets the delegate's hook for the general pasteboard.
 */
#include "Zaro/app/program/CaptureWiring.h"

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/program/ProgramScripting.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/exchange/capture/CaptureServices.h"
#include "Zaro/exchange/capture/DragAndDrop.h"
#include "Zaro/exchange/capture/KBase2Capture.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/KBase2Scripting.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/Pasteboard.h"
#include "platform/WebArchive.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

namespace {

// The main window when it is a document window, else the front-most one.
ZaroWindow* frontZaroWindow()
{
    // The main window is taken as it is, while the fallback accepts only visible windows and walks
    // the registry from its end. With A, B and C registered, C hidden and no document window as
    // main, the answer is B.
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
        // The argument is ignored, and without a main window nothing happens.
        if (QWidget* window = WindowRegistry::shared().mainWindow()) QApplication::alert(window);
    }
    bool isApplicationActive() const override
    {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    QString mainDocumentWindowURL() const override
    {
        auto* window = qobject_cast<ZaroWindow*>(WindowRegistry::shared().mainWindow());
        // A contents browser gives no address, even when a record is selected in it.
        if (!window || qobject_cast<ContentsBrowser*>(window)) return QString();
        if (ZaroWebView* web = window->webView()) {
            // The address shown in the view comes before the record's. An empty or invalid one
            // falls through to the record of the current tab, or to the window's own record when
            // it has no tab.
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
        // found tells two null results apart: false means the front window is no browser for this
        // database, true means there was one but it gave no group. It is optional and is cleared
        // first, so the early return leaves it right.
        if (found) *found = false;
        auto* browser = qobject_cast<ContentsBrowser*>(frontZaroWindow());
        // Without a database any browser will do. Only the front window is tried: a matching
        // browser behind another document window is not looked for.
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

// A stored page as the database takes a web page: its archive as shown and a
// picture of the view.
class StoredPageFrame final : public KBase2::WebFrame {
public:
    // Keeps only a reference to the view, so the frame must not outlive it; captureWebArchive()
    // makes one on the stack for a single call.
    explicit StoredPageFrame(ZaroWebView& view) : m_view(view) {}
    platform::WebArchive webArchive() const override { return m_view.archive(); }
    varno::ImagePtr fullSnapshotForThumbSize(const QSizeF& size) const override
    {
        // The grab holds the view as laid out at this moment, not the parts scrolled out of sight.
        // A view without any area gives a null image and so no picture.
        const QImage shown = m_view.grab().toImage();
        if (shown.isNull()) return nullptr;
        // The size is a box to fit into, not the exact result: a grab of 1000 by 500 for a size of
        // 200 by 200 becomes 200 by 100.
        return varno::imageWithCGImageRef(
            shown.scaled(size.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

private:
    ZaroWebView& m_view;
};

// The first test in each ProgramWebCapture method here: no database and a read-only one are
// refused alike, before anything is created or fetched.
bool writable(const KBase2* kbase)
{
    return kbase && !kbase->readOnly();
}

} // namespace

// --- Captures of shown pages ----------------------------------------------------------

bool ProgramWebCapture::captureWebArchive(KBase2* kbase, const QString& title, ZaroWebView* view,
                                          const QString& url)
{
    if (!writable(kbase)) return false;
    KBase2Capture capture(*kbase);
    // A stored page is captured at once, from the view itself. A live page, or a call without a
    // view, goes by its URL to the downloader; the group is chosen now, not when the download
    // ends, and m_select plays no part there.
    if (view && view->isStoredPage()) {
        const StoredPageFrame frame(*view);
        return capture.captureTitle(title, nullptr, &frame, url, m_select);
    }
    // The engine gives no archive of a live page: the downloader fetches it
    // again, and the record arrives when it is done.
    return KBase2Scripting(*kbase).createWebDocumentFromURLInBackground(
        url, QString(), QString(), title, QString(), capture.groupForCapture(), QVariant());
}

bool ProgramWebCapture::captureHTML(KBase2* kbase, const QString& title, const QString& source,
                                    const QString& url)
{
    // Unlike captureWebArchive(), this works from the source text alone, so an empty source leaves
    // nothing to store.
    if (!writable(kbase) || source.isEmpty()) return false;
    const KBase2::WebDataSource page{source, QByteArray(), QStringLiteral("UTF-8")};
    return KBase2Capture(*kbase).captureTitle(title, &page, nullptr, url, m_select);
}

bool ProgramWebCapture::captureImage(KBase2* kbase, const QString& title, const QByteArray& data,
                                     const QString& url, const QString& mimeType)
{
    if (!writable(kbase)) return false;
    return KBase2Capture(*kbase).captureTitle(title, data, url, mimeType, m_select);
}

bool ProgramWebCapture::capturePDF(KBase2* kbase, const QString& title, const QByteArray& data,
                                   const QString& url)
{
    if (!writable(kbase) || data.isEmpty()) return false;
    KBase2::CreateOptions create;
    create.type = PDFType;
    // Decoded before the database is locked, so bytes that give no image are refused without a
    // lock to undo or a half-made record.
    create.image = varno::initWithData(data);
    if (!create.image) return false;
    create.data = data;
    create.MIMEType = QStringLiteral("application/pdf");
    create.name = title;
    create.URL = url;
    KBase2Capture capture(*kbase);
    create.group = capture.groupForCapture();
    // Opens the lock that unlockBrainAndCommitNewNote() closes. The record is created as an
    // argument of that call, so it is made while the lock is held; no return may be put between
    // the two lines.
    kbase->lockBrain();
    return capture.unlockBrainAndCommitNewNote(kbase->createImageOfType(create), QVariant(),
                                               m_select);
}

bool ProgramWebCapture::captureNote(KBase2* kbase, const QString& title, const QString& html,
                                    const QString& url)
{
    if (!writable(kbase)) return false;
    QTextDocument note;
    note.setHtml(html);
    // Tested on the parsed document, not on the string, so HTML that consists of markup without
    // any content is refused too.
    if (note.isEmpty()) return false;
    return KBase2Capture(*kbase).captureTitle(title, &note, url, m_select);
}

bool ProgramWebCapture::captureLink(KBase2* kbase, const QString& title, const QString& url)
{
    if (!writable(kbase) || url.isEmpty()) return false;
    return KBase2Capture(*kbase).captureTitle(title, url, m_select);
}

// --- The scripts' paste (ProgramScripting's capture block) -----------------------------

KRecord* ProgramScripting::capturePasteboard(KBase2& kbase, const QMimeData* pasteboard,
                                             const QString& title, KRecord* group, bool select)
{
    // A script's call without a pasteboard gives a null record. Otherwise only the title, the
    // group and the selection come from the caller; the remaining settings are fixed here.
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
    // The watcher is given the application object, so wireCapture() must run after that has been
    // created; before then instance() is null.
    DragAndDrop::installDropWatcher(QCoreApplication::instance());
    // The page menu's captures leave the selection of the windows as it is.
    static ProgramWebCapture webCapture(false);
    // The delegate is shared, so this one object serves the web views that use it, and it has to
    // stay alive as long as they do.
    WebDelegate::sharedDelegate()->setCaptureServices(&webCapture);

    // Captures nothing: the database and group arrive with each call, so the hook does not depend
    // on what was open during the wiring.
    delegate.hooks().captureGeneralPasteboard = [](KBase2& kbase, KRecord* group, bool open) {
        KBase2Capture(kbase).captureGeneralPasteboardToGroup(group, open);
    };
}
