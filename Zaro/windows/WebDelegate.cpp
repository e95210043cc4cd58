/*
 * Handles what happens around a web view: clicked links, new tabs and pop-ups, the status line,
 * resizing, the contextual menu and the captures that turn pages into records. A menu starts as a
 * context read from the view, becomes a list of entries and then a QMenu whose actions carry the
 * objects they work on. The action methods read that object back from their sender, find the view
 * or address in it and call the capture services. Several captures end later in a callback, so
 * their outcome goes out through captureFinished.
 */
#include "Zaro/windows/WebDelegate.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Classes/urls/URL.h"
#include "Classes/urls/URLClassification.h"
#include "Classes/urls/URLStringTests.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/RtfWriter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/OpeningOutside.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <optional>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWebEngineCore/QWebEngineContextMenuRequest>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>

namespace {

// The limit is inclusive: a selection of 256 characters can still become a title, while one of 257
// loses Set Title and, even as a single word, is offered as a phrase.
constexpr int kTitleLimit = 256;

// Null for a null view as well as for a view that sits in some other kind of window, so callers
// need a single test for both.
ZaroWindow* zaroWindowOf(const ZaroWebView* view)
{
    return view ? qobject_cast<ZaroWindow*>(view->window()) : nullptr;
}

// For engine items the object is only a number: contextMenuItems looks for 6 to find the
// copy-image entry, and menuForView picks the page's action by it. For the delegate and the window
// it is what the action will work on.
WebMenuItem item(const QString& title, const QString& selector, const QVariant& object,
                 WebMenuItem::Target target = WebMenuItem::Delegate)
{
    WebMenuItem entry;
    entry.title = title;
    entry.selector = selector;
    entry.object = object;
    entry.target = target;
    return entry;
}

// Stores the pointer as a plain QObject, the type that viewOfObject and openLinkInTab ask the
// variant for before they cast it down.
QVariant objectOf(QObject* object) { return QVariant::fromValue(object); }

// openLinkInTab reads these values back by the same keys, and a key that differs would only give
// it an empty value, so both sides must change together.
QVariantMap tabRequest(const QUrl& url, QObject* window, const QString& referrer)
{
    return {{QStringLiteral("URL"), url}, {QStringLiteral("window"), objectOf(window)},
            {QStringLiteral("Referrer"), referrer}};
}

// The element a capture or hand-over acts on.
QVariantMap elementOf(const WebMenuContext& c)
{
    // viewOfObject looks under "View", and captureLink and captureImage take addresses and title
    // from this map. LinkURL is the clicked link; a selected address has to be put in by the
    // caller.
    return {{QStringLiteral("LinkURL"), c.linkURL},      {QStringLiteral("LinkTitle"), c.linkTitle},
            {QStringLiteral("ImageURL"), c.imageURL},    {QStringLiteral("PageURL"), c.pageURL},
            {QStringLiteral("IsSelected"), c.isSelected}, {QStringLiteral("View"), objectOf(c.view)}};
}

void addSeparatorIfNeeded(QList<WebMenuItem>& items)
{
    // An empty list or one that already ends in a separator stays as it is, so each block can ask
    // for a separator without knowing what came before it.
    if (!items.isEmpty() && !items.last().isSeparator()) items << WebMenuItem::separatorItem();
}

void insertSeparatorAtBeginningIfNeeded(QList<WebMenuItem>& items)
{
    // Called just before Reload or StopLoading goes to position 0, so that this separator ends up
    // below that entry.
    if (!items.isEmpty() && !items.first().isSeparator()) items.prepend(WebMenuItem::separatorItem());
}

// One word from start to end, as the text system's word ranges see it.
bool isSingleWord(const QString& text)
{
    // The first boundary after the start must be the end of the text. "fox" gives 3 of 3 and
    // passes; "red fox" gives 3 of 7 and fails. Text that begins with a blank fails earlier, since
    // no word starts there.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.toStart();
    if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) return false;
    return finder.toNextBoundary() == text.size();
}

bool isWebURL(const QUrl& url)
{
    // Local files are ruled out whatever the classification says of them. selectedAddress uses the
    // classification alone, so a selected path is not refused merely for being local.
    return !url.isLocalFile() && varno::isWebKitURL(varno::URLValue::fromQUrl(url));
}

// The URL a selected text names, when it is one the web views show.
QUrl selectedAddress(const QString& text)
{
    const QString location = varno::possibleInternetLocation(text, true).trimmed();
    if (location.isEmpty()) return QUrl();
    // A leading slash means a file path. Other text is parsed strictly, which rejects malformed
    // addresses; if that fails or leaves no scheme, as with a bare host name, fromUserInput
    // completes it.
    QUrl url = location.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(location)
                                                       : QUrl(location, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) url = QUrl::fromUserInput(location);
    return varno::isWebKitURL(varno::URLValue::fromQUrl(url)) ? url : QUrl();
}

class DefaultCaptureServices : public WebCaptureServices {};

} // namespace

// --- Captures ---------------------------------------------------------------------------------------------------

WebCaptureServices::~WebCaptureServices() = default;

namespace {

// The capture methods below all create their record here. The options come by value, so setting
// the group leaves the caller's copy alone, and each record lands in the incoming group. A missing
// or read-only database gives null, which the captures report as false.
KRecord* createRecord(KBase2* kbase, KBase2::CreateOptions options)
{
    if (!kbase || kbase->readOnly()) return nullptr;
    options.group = kbase->incomingGroup();
    // The unlocking call also makes the commit, so nothing may return between these lines: the
    // lock would stay held. It therefore runs even when no record was created.
    kbase->lockBrain();
    KRecord* record = kbase->createContentOfType(options);
    kbase->unlockBrainAndCommitRecord(record, KOperationCreate, false);
    return record;
}

} // namespace

bool WebCaptureServices::captureWebArchive(KBase2* kbase, const QString& title, ZaroWebView* view,
                                           const QString& url)
{
    // A stored page is its archive; a page of the web must be fetched again
    // with all it shows, which the downloader does.
    if (!view || !view->isStoredPage()) {
        platform::log(QStringLiteral("A web archive of %1 needs the downloader; nothing captured").arg(url));
        return false;
    }
    // Only stored pages get this far, and the record receives the bytes of the archive that the
    // view already holds.
    KBase2::CreateOptions options;
    options.type = WebArchiveType;
    options.name = title;
    options.URL = url;
    options.data = view->archive().data();
    return createRecord(kbase, options) != nullptr;
}

// The source is stored both as text and as UTF-8 data. Empty source is not refused here, so
// callers have to test for it, as captureFrame does.
bool WebCaptureServices::captureHTML(KBase2* kbase, const QString& title, const QString& source,
                                     const QString& url)
{
    KBase2::CreateOptions options;
    options.type = HTMLType;
    options.name = title;
    options.URL = url;
    options.text = source;
    options.data = source.toUtf8();
    return createRecord(kbase, options) != nullptr;
}

bool WebCaptureServices::captureImage(KBase2* kbase, const QString& title, const QByteArray& data,
                                      const QString& url, const QString& mimeType)
{
    // Failed reads arrive as empty data, and no picture record is made from them. The MIME type is
    // the caller's: the archive's own for stored pages, PNG for pictures drawn by the page.
    if (data.isEmpty()) return false;
    KBase2::CreateOptions options;
    options.type = PictureType;
    options.name = title;
    options.URL = url;
    options.data = data;
    options.MIMEType = mimeType;
    return createRecord(kbase, options) != nullptr;
}

bool WebCaptureServices::capturePDF(KBase2* kbase, const QString& title, const QByteArray& data,
                                    const QString& url)
{
    if (data.isEmpty()) return false;
    KBase2::CreateOptions options;
    options.type = PDFType;
    options.name = title;
    options.URL = url;
    options.data = data;
    return createRecord(kbase, options) != nullptr;
}

// Converts the markup through a QTextDocument, which runs no scripts and keeps only the formatting
// that Qt's rich text knows. The result is stored as RTF along with its plain text. Markup that
// leaves the document empty creates no record.
bool WebCaptureServices::captureNote(KBase2* kbase, const QString& title, const QString& html,
                                     const QString& url)
{
    QTextDocument document;
    document.setHtml(html);
    if (document.isEmpty()) return false;
    KBase2::CreateOptions options;
    options.type = RTFType;
    options.name = title;
    options.URL = url;
    options.text = document.toPlainText();
    options.data = platform::RtfWriter::write(document);
    return createRecord(kbase, options) != nullptr;
}

bool WebCaptureServices::captureLink(KBase2* kbase, const QString& title, const QString& url)
{
    // The address is all that a bookmark holds besides its name, so without one there is nothing
    // to store.
    if (url.isEmpty()) return false;
    KBase2::CreateOptions options;
    options.type = BookmarkType;
    options.name = title;
    options.URL = url;
    return createRecord(kbase, options) != nullptr;
}

// --- The delegate -----------------------------------------------------------------------------------------------

WebDelegate* WebDelegate::sharedDelegate()
{
    // Allocated on first use and not destroyed by a static destructor, so it stays valid while
    // other static objects are torn down at exit.
    static WebDelegate* shared = new WebDelegate;
    return shared;
}

WebCaptureServices* WebDelegate::captureServices()
{
    // A service set in m_capture takes precedence; otherwise this one shared default answers.
    // Callers must not delete the result, as it may be this static object.
    static DefaultCaptureServices standard;
    return m_capture ? m_capture : &standard;
}

void WebDelegate::beep()
{
    ++m_beeps;
    QApplication::beep();
}

bool WebDelegate::isOwnScheme(const QUrl& url)
{
    // The whole scheme is compared, not its beginning, so a longer scheme that merely starts with
    // the same letters does not match.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("x-zaro") || scheme == QLatin1String("x-zaro-item");
}

// True means that the click is dealt with and the caller must stop, even if opening failed and
// only a beep came of it. False means that the caller goes on as for a plain click: neither Ctrl
// nor Alt was held (Shift alone does not count), or the address is not one for a tab.
bool WebDelegate::checkPolicyForNavigationAction(ZaroWebView* view, const QUrl& url,
                                                 Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & (Qt::AltModifier | Qt::ControlModifier))) return false;
    // Only addresses a tab can show; the rest goes the way of plain clicks.
    if (!isWebURL(url)) return false;
    // Stays false when tabs are switched off or when newTabInWindow declines, for instance because
    // the view is not in a document window. The address then leaves for the outside, and the beep
    // is the last resort.
    bool opened = false;
    if (WindowsPreferences::useTabs())
        opened = newTabInWindow(view ? view->window() : nullptr, url,
                                view ? view->shownURL().toString() : QString(), modifiers);
    if (!opened && !platform::openURLOutside(url)) beep();
    return true;
}

void WebDelegate::linkClicked(ZaroWebView* view, const QUrl& url, Qt::KeyboardModifiers modifiers)
{
    if (url.isEmpty()) return;
    // This test has to stay ahead of the modifier check and of the window, since either of them
    // could otherwise act on the address.
    if (isOwnScheme(url)) {
        // Those create records: never at a page's word.
        platform::log(QStringLiteral("A page's link to %1 was not opened").arg(url.toDisplayString()));
        beep();
        return;
    }
    // The order from here on: clicks with Ctrl or Alt, then the document window, and only for a
    // view outside of one the direct ways below.
    if (checkPolicyForNavigationAction(view, url, modifiers)) return;
    if (ZaroWindow* window = zaroWindowOf(view)) {
        window->openClickedURL(url, modifiers, false, false);
        return;
    }
    // Without a document window a web address replaces the page in the view itself, and anything
    // else, local files included, is handed to the desktop.
    if (view && isWebURL(url))
        view->loadURL(url);
    else if (!platform::openURLOutside(url))
        beep();
}

// Sorts the requests for a new window. A pop-up is opened only if the user caused it; a link with
// Ctrl or Alt takes the way of modified clicks; other links the user clicked load as plain ones. A
// link with neither user action nor such a key is dropped.
void WebDelegate::decidePolicyForNewWindowAction(ZaroWebView* view, const QUrl& url,
                                                 Qt::KeyboardModifiers modifiers, bool popUp,
                                                 bool userInitiated)
{
    if (url.isEmpty() || !view) return;
    if (popUp) {
        if (!userInitiated) {
            platform::log(QStringLiteral("A page's pop-up for %1 was blocked").arg(url.toDisplayString()));
            return;
        }
        createWebViewWithRequest(url);
        return;
    }
    // When this declines the click, Ctrl and Alt are removed before linkClicked runs, so that the
    // same check there returns at once. Shift is left in and still reaches the window.
    if (checkPolicyForNavigationAction(view, url, modifiers)) return;
    // No window of that name: a link opens in the clicking page's place.
    if (userInitiated) linkClicked(view, url, modifiers & ~(Qt::ControlModifier | Qt::AltModifier));
}

bool WebDelegate::newTabInWindow(QWidget* window, const QUrl& url, const QString& referrer,
                                 Qt::KeyboardModifiers modifiers)
{
    auto* zaro = qobject_cast<ZaroWindow*>(window);
    // False tells the caller to find another way: there is no window, it is no document window, or
    // it does not open content in itself.
    if (!zaro || !zaro->canOpenContentInSameWindow()) return false;
    // Only clicks with a modifier reuse a tab that already shows the address. The menu passes
    // none, so its entries make a new tab even for an address that is open already.
    if (modifiers != Qt::NoModifier) {
        if (ZaroTab* shown = zaro->zaroTabForURL(url)) {
            zaro->selectTab(shown);
            return true;
        }
    }
    // Remembered before the new tab exists, so that it can be selected again afterwards. Ctrl
    // alone thus leaves the new tab in the background, while Ctrl with Shift brings it to the
    // front.
    ZaroTab* current = zaro->currentZaroTab();
    ZaroTab* tab = zaro->createTab();
    if (tab) {
        tab->setURL(url, referrer);
        if (modifiers & Qt::ShiftModifier)
            zaro->selectTab(tab);
        else if (current)
            zaro->selectTab(current);
    }
    return true;
}

ZaroWebView* WebDelegate::createWebViewWithRequest(const QUrl& url)
{
    // Making the window is left to m_popUpOpener. While none is set, the request is logged and the
    // answer is null.
    if (!m_popUpOpener) {
        platform::log(QStringLiteral("No window for the pop-up of %1").arg(url.toDisplayString()));
        return nullptr;
    }
    return m_popUpOpener(url);
}

void WebDelegate::webViewDidChange(ZaroWebView* view)
{
    ZaroWindow* window = zaroWindowOf(view);
    ZaroTab* tab = window ? window->currentZaroTab() : nullptr;
    // Only the view in the current tab marks the window as modified; a change reported by the view
    // of a background tab leaves it alone.
    if (tab && tab->webView() == view) window->setModified(true);
}

// --- Status line and resizing ------------------------------------------------------------------------------------

void WebDelegate::mouseDidMoveOverElement(ZaroWebView* view, const QUrl& link)
{
    ZaroWindow* window = zaroWindowOf(view);
    if (!window) return;
    ZaroTab* tab = window->currentZaroTab();
    // The status line belongs to the current tab, so reports from other views are ignored. An
    // empty link means that the pointer is over no link, and the page's own address is shown
    // again.
    if (!tab || tab->webView() != view || !window->navigationBar()) return;
    if (!link.isEmpty())
        window->navigationBar()->updateLink(ZaroWebView::originalURL(link).toString(), QString(), true, QIcon(),
                                            tab->progressValue());
    else
        window->navigationBar()->updateLink(view->shownURL().toString(), QString(), false, QIcon(),
                                            tab->progressValue());
}

// Only a window for a single record may be resized by its page. With blocking off that is enough;
// with blocking on it must also be a pop-up without tabs and without a record. So true, true,
// false, false, true gives true, but the same values with a record give false.
bool WebDelegate::mayResizeWindow(bool singleRecordWindow, bool blockResizing, bool hasTabs,
                                  bool hasRecord, bool isPopUp)
{
    if (!singleRecordWindow) return false;
    if (!blockResizing) return true;
    return !hasTabs && !hasRecord && isPopUp;
}

bool WebDelegate::setFrame(ZaroWebView* view, const QRect& frame)
{
    ZaroWindow* window = zaroWindowOf(view);
    if (!window) return false;
    ZaroTab* tab = window->currentZaroTab();
    // A record counts whether the window or its current tab holds it. Tabs, in contrast, count
    // only from two up, so that a pop-up with just its one tab can still be resized while blocking
    // is on.
    const bool hasRecord = window->windowRecord() || (tab && tab->record());
    const bool block =
        platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("blockResizingOfWindows"), false);
    // A single-record window says it is a pop-up through its "popUp" property.
    if (!mayResizeWindow(window->isSingleRecordWindow(), block, window->zaroTabs().size() > 1, hasRecord,
                         window->property("popUp").toBool()))
        return false;
    window->setGeometry(frame);
    if (window->isVisible()) window->update();
    return true;
}

// --- The contextual menu -------------------------------------------------------------------------------------------

int WebDelegate::insertLinkBlock(const QUrl& url, const QString& referrer, QObject* window,
                                 const QString& browserTitle, const QString& agentTitle,
                                 const QString& tabTitle, bool agentAvailable, bool agentIsDefault,
                                 QList<WebMenuItem>& items)
{
    // The block goes to the very top of the list, and the result is the index right behind its
    // closing separator, where callers go on inserting. An empty address adds nothing and gives 0.
    if (url.isEmpty()) return 0;
    // The agent appears once at most: as the default it lends its title and picture to the browser
    // entry, otherwise it gets an entry of its own below.
    const bool agentDefault = agentAvailable && agentIsDefault;
    items.insert(0, item(tabTitle, QStringLiteral("openLinkInTab:"), tabRequest(url, window, referrer)));
    WebMenuItem browser = item(agentDefault ? agentTitle : browserTitle, QStringLiteral("openLinkInBrowser:"), url);
    browser.agentImage = agentDefault;
    items.insert(1, browser);
    items.insert(2, WebMenuItem::separatorItem());
    // Inserting at 2 pushes the separator to 3. The block is then tab 0, browser 1, agent 2,
    // separator 3, and the result is 4 instead of 3.
    if (agentAvailable && !agentDefault) {
        WebMenuItem agent = item(agentTitle, QStringLiteral("openLinkInTarnwick:"), url);
        agent.agentImage = true;
        items.insert(2, agent);
        return 4;
    }
    return 3;
}

// Works from the context alone, without asking the live view. The order of the steps matters: the
// copy items come first, the picture, link and page blocks are inserted by position, the selection
// is appended, and Reload goes on top only when no later step counts from there. Separators left
// over at the end are dropped.
QList<WebMenuItem> WebDelegate::contextMenuItems(const WebMenuContext& c)
{
    QList<WebMenuItem> items;
    QUrl link = c.linkURL;
    // 1. What was clicked.
    bool isLink = !link.isEmpty() && varno::isLoadableURL(varno::URLValue::fromQUrl(link));
    const bool isImage = c.hasImage;
    // A link wins over the frame or page around it, so only one of these three can be true.
    // isImage is independent of them: a linked picture gets both blocks.
    bool isFrame = !isLink && c.isSubFrame && c.frameHasSource;
    bool isPage = !isLink && !c.isSubFrame && c.pageHasSource;

    // 2. The engine's own items: only its copy items stay.
    if (!c.linkURL.isEmpty()) items << item(QStringLiteral("Copy Link"), QStringLiteral("copyLinkToClipboard"), 3, WebMenuItem::Engine);
    if (isImage) items << item(QStringLiteral("Copy Image"), QStringLiteral("copyImageToClipboard"), 6, WebMenuItem::Engine);
    // Held back because Copy belongs to the selection group of step 7. For a PDF it is added here
    // at once and then reset, so that step 7 does not add it a second time.
    std::optional<WebMenuItem> copy;
    if (c.isSelected && !c.selectedText.isEmpty())
        copy = item(QStringLiteral("Copy"), QStringLiteral("copy"), 8, WebMenuItem::Engine);
    if (c.isPDF) {
        if (copy) items << *copy;
        items << item(QStringLiteral("Open Frame In Tab"), QStringLiteral("openLinkInTab:"),
                      tabRequest(c.frameURL, c.window, c.pageURL.toString()));
        copy.reset();
    }
    // Copy Image is at 0, or at 1 when Copy Link precedes it. The search goes by the number, as a
    // PDF may have put further entries behind it.
    qsizetype imagePosition = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].target == WebMenuItem::Engine && items[i].object.toInt() == 6) imagePosition = i;

    // 3. A selected address counts as a link.
    if (!isLink && c.isSelected && !c.selectedText.isEmpty()) {
        const QUrl address = selectedAddress(c.selectedText);
        if (!address.isEmpty()) {
            // Frame and page are switched off so that their block does not appear next to the
            // link's. c.linkURL stays as it was, which is why step 5 writes the address into the
            // element for Capture Link.
            link = address;
            isLink = true;
            isFrame = isPage = false;
        }
    }

    // 4. Pictures.
    if (isImage) {
        // For a linked picture with the image application and captures available, this starts at
        // 1, behind Copy Link. The tab entry takes 1, the application 2, the separator 3 and
        // Capture Image 4; Copy Image has then moved to 5 and its address goes to 6.
        qsizetype at = imagePosition;
        items.insert(at++, item(QStringLiteral("Open Image In Tab"), QStringLiteral("openLinkInTab:"),
                                tabRequest(c.imageURL, c.window, c.frameURL.toString())));
        if (c.imageApplicationAvailable)
            items.insert(at++, item(QStringLiteral("Open Image In Glimmet"), QStringLiteral("openInGlimmet:"), elementOf(c)));
        items.insert(at++, WebMenuItem::separatorItem());
        if (c.captureAllowed)
            items.insert(at++, item(QStringLiteral("Capture Image"), QStringLiteral("captureImage:"), elementOf(c)));
        // The copy-image item is now at "at".
        items.insert(at + 1, item(QStringLiteral("Copy Image Address"), QStringLiteral("copyAddress:"), c.imageURL));
        // With a clicked link the separator goes behind Copy Link, which thereby joins the link
        // entries about to be put above it. Otherwise it goes to the top, ahead of the picture
        // entries.
        if (isLink || isFrame || isPage) items.insert(isLink ? 1 : 0, WebMenuItem::separatorItem());
    }

    // 5. Links.
    if (isLink) {
        const int n = insertLinkBlock(link, c.frameURL.toString(), c.window, QStringLiteral("Open Link In Browser"),
                                      QStringLiteral("Open Link In Tarnwick"), QStringLiteral("Open Link In Tab"),
                                      c.agentAvailable, c.agentIsDefault, items);
        int after = n;
        if (c.imageApplicationAvailable) {
            // Position n - 1 is the block's separator, so this entry joins the opening entries
            // above it. With n = 3 it takes 2, the separator moves to 3 and Capture Link goes to
            // 4.
            items.insert(n - 1, item(QStringLiteral("Open Link In Glimmet"), QStringLiteral("openLinkInGlimmet:"), elementOf(c)));
            ++after;
        }
        if (c.captureAllowed) {
            QVariantMap element = elementOf(c);
            element[QStringLiteral("LinkURL")] = link;
            items.insert(after++, item(QStringLiteral("Capture Link"), QStringLiteral("captureLink:"), element));
        }
        if (c.isPDF) items.insert(after, WebMenuItem::separatorItem());
    } else if (isFrame || isPage) {
        // 6. The frame or the page.
        const QUrl url = c.frameURL.isEmpty() ? c.pageURL : c.frameURL;
        const int n = insertLinkBlock(url, c.frameReferrer, c.window,
                                      isFrame ? QStringLiteral("Open Frame In Browser") : QStringLiteral("Open Page In Browser"),
                                      isFrame ? QStringLiteral("Open Frame In Tarnwick") : QStringLiteral("Open Page In Tarnwick"),
                                      isFrame ? QStringLiteral("Open Frame In Tab") : QStringLiteral("Open Page In Tab"),
                                      c.agentAvailable, c.agentIsDefault, items);
        // Counts on from behind the block's separator, so the entries appear in the order written
        // here and ahead of what earlier steps had put in the list.
        qsizetype at = n;
        const QVariant frame = objectOf(c.view);
        if (c.captureAllowed) {
            items.insert(at++, item(isFrame ? QStringLiteral("Capture Frame") : QStringLiteral("Capture"),
                                    QStringLiteral("captureFrame:"), frame));
            // For a PDF this entry comes from step 7 or step 8 instead, depending on whether text
            // is selected; adding it here as well would show it twice.
            if (!c.isPDF) items.insert(at++, item(QStringLiteral("Capture PDF"), QStringLiteral("capturePDF:"), frame));
            items.insert(at++, item(QStringLiteral("Capture Web Archive"), QStringLiteral("captureWebArchive:"), frame));
            items.insert(at++, item(isFrame ? QStringLiteral("Capture Frame Address") : QStringLiteral("Capture Page Address"),
                                    QStringLiteral("captureLink:"), frame));
        }
        items.insert(at++, item(isFrame ? QStringLiteral("Copy Frame Address") : QStringLiteral("Copy Page Address"),
                                QStringLiteral("copyAddress:"), url));
        if (isPage && !c.readOnly && c.canUpdateStoredPage)
            items.insert(at++, item(c.storedPageIsArchive ? QStringLiteral("Update Captured Archive")
                                                          : QStringLiteral("Update Captured Page"),
                                    QStringLiteral("updateStoredPage:"), objectOf(c.view)));
    }

    // 7. The selection.
    if (c.isSelected && !c.selectedText.isNull()) {
        const QString& s = c.selectedText;
        // The length is that of the untrimmed text, because that is what Set Title hands over. The
        // word and phrase entries below measure and use the trimmed text.
        const bool canSetTitle = !c.readOnly && !s.isEmpty() && s.size() <= kTitleLimit && c.windowSetsTitle;
        const qsizetype before = items.size();
        const QVariant frame = objectOf(c.view);
        if (c.captureAllowed) {
            addSeparatorIfNeeded(items);
            if (c.isPDF) items << item(QStringLiteral("Capture PDF"), QStringLiteral("capturePDF:"), frame);
            items << item(QStringLiteral("Capture Note"), QStringLiteral("captureNote:"), frame);
            if (canSetTitle) items << item(QStringLiteral("Set Title"), QStringLiteral("setContentTitle:"), s, WebMenuItem::Window);
            if (copy) items << *copy;
        } else if (canSetTitle || copy) {
            addSeparatorIfNeeded(items);
            if (canSetTitle) items << item(QStringLiteral("Set Title"), QStringLiteral("setContentTitle:"), s, WebMenuItem::Window);
            if (copy) items << *copy;
        }
        const QString t = s.trimmed();
        if (!s.isEmpty() && c.inZaroWindow && !t.isEmpty()) {
            // An unchanged size means that this step has added nothing yet and the group still
            // needs its separator; otherwise the entries join the group begun above.
            if (items.size() == before) addSeparatorIfNeeded(items);
            // "harbour" is offered as a tag and as a topic, "old harbour" as a phrase and a topic.
            // In a read-only tab the single word loses Add tag but keeps See.
            if (t.size() <= kTitleLimit && isSingleWord(t)) {
                if (!c.readOnly)
                    items << item(QStringLiteral("Add tag \"%1\"").arg(t), QStringLiteral("addTag:"), t, WebMenuItem::Window);
                items << item(QStringLiteral("See \"%1\"").arg(t), QStringLiteral("topic:"), t, WebMenuItem::Window);
            } else {
                items << item(QStringLiteral("Search Phrase"), QStringLiteral("phrase:"), t, WebMenuItem::Window);
                items << item(QStringLiteral("See Selected Text"), QStringLiteral("topic:"), t, WebMenuItem::Window);
            }
        }
    }

    // 8. An unselected PDF.
    if (c.isPDF && !c.isSelected && c.captureAllowed) {
        addSeparatorIfNeeded(items);
        items << item(QStringLiteral("Capture PDF"), QStringLiteral("capturePDF:"), objectOf(c.view));
    }

    // 9. Reload or stop.
    if (!c.isPDF && (isLink || isImage || isFrame || isPage)) {
        // Left until now because the blocks above count their positions from the top. A PDF gets
        // neither Reload nor StopLoading.
        insertSeparatorAtBeginningIfNeeded(items);
        items.insert(0, c.isLoading ? item(QStringLiteral("StopLoading"), QStringLiteral("stopLoading:"), objectOf(c.view))
                                    : item(QStringLiteral("Reload"), QStringLiteral("reload:"), objectOf(c.view)));
    }

    // 10. Services: the desktop has no services menu to add.

    // 11. Highlighting.
    if (!c.readOnly && c.editable && c.isSelected && !c.selectedText.isEmpty() && c.hasHighlightItem) {
        addSeparatorIfNeeded(items);
        // Only a placeholder without a selector: menuForView puts the action supplied by
        // m_highlight in its place.
        items << item(QStringLiteral("Highlight"), QString(), QVariant(), WebMenuItem::Submenu);
    }

    // 12. History.
    if (!c.isPDF) {
        // Keeps Back and Forward in one group: Forward asks for a separator only if Back has not
        // already begun the group.
        bool back = false;
        if (c.canGoBack) {
            addSeparatorIfNeeded(items);
            items << item(QStringLiteral("Back"), QStringLiteral("goBack:"), QVariant(), WebMenuItem::Chain);
            back = true;
        }
        if (c.canGoForward) {
            if (!back) addSeparatorIfNeeded(items);
            items << item(QStringLiteral("Forward"), QStringLiteral("goForward:"), QVariant(), WebMenuItem::Chain);
        }
    }
    while (!items.isEmpty() && items.last().isSeparator()) items.removeLast();
    return items;
}

WebMenuContext WebDelegate::contextForView(ZaroWebView* view) const
{
    // Reads all that the menu depends on in one go, so that choosing the entries stays apart from
    // the live view. Without a view the defaults are returned.
    WebMenuContext c;
    if (!view) return c;
    c.view = view;
    c.window = view->window();
    c.pageURL = view->shownURL();
    c.frameURL = c.pageURL;
    // Only the path is looked at, in any case of letters, so a query does not get in the way:
    // "/docs/Plan.PDF?page=2" counts as a PDF.
    c.isPDF = c.pageURL.path().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    c.editable = view->isEditable();
    c.canGoBack = view->history()->canGoBack();
    c.canGoForward = view->history()->canGoForward();
    // The engine enables its Stop action only while a page is loading, so the action's state
    // serves as the loading flag.
    c.isLoading = view->page()->action(QWebEnginePage::Stop)->isEnabled();
    // Without a stored request the link, image and selection stay empty, and the menu is built for
    // the page alone.
    if (QWebEngineContextMenuRequest* request = view->lastContextMenuRequest()) {
        c.linkURL = ZaroWebView::originalURL(request->linkUrl());
        c.linkTitle = request->linkText();
        if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) {
            c.hasImage = true;
            c.imageURL = ZaroWebView::originalURL(request->mediaUrl());
        }
        c.selectedText = request->selectedText();
        c.isSelected = !c.selectedText.isEmpty();
    }
    KBase2* capture = ZaroWebView::captureToKBase(view);
    // This concerns the database that captures go to. c.readOnly below concerns the tab that shows
    // the page, so one can be allowed while the other is not.
    c.captureAllowed = capture && !capture->readOnly();
    auto* window = qobject_cast<ZaroWindow*>(c.window);
    c.inZaroWindow = window != nullptr;
    ZaroTab* tab = view->zaroTab();
    c.readOnly = tab && tab->isReadOnly();
    c.windowSetsTitle = window && platform::ActionRouter::respondsToAction(window, QStringLiteral("setContentTitle:"));
    KRecord* record = window && window->currentZaroTab() ? window->currentZaroTab()->record() : nullptr;
    KBase2* own = ZaroTab::kbaseOfRecord(record);
    // The page can be written back only if the current tab's record is markup that its own
    // database lets be edited, and the page shown is not a local file. The archive flag merely
    // chooses the title of the entry.
    if (record && own && own->canEditRecord(record) && KRecord::isMarkup(record->contentType()) &&
        !c.pageURL.isLocalFile()) {
        c.canUpdateStoredPage = true;
        c.storedPageIsArchive = record->contentType() == WebArchiveType;
    }
    c.hasHighlightItem = m_highlight != nullptr;
    return c;
}

QMenu* WebDelegate::menuForView(ZaroWebView* view, QWidget* parent)
{
    // Made before the test for the view, so that callers get a menu, though an empty one, even for
    // a null view.
    auto* menu = new QMenu(parent);
    if (!view) return menu;
    const QList<WebMenuItem> items = contextMenuItems(contextForView(view));
    for (const WebMenuItem& entry : items) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QString title = platform::localizedString("Localizable", entry.title);
        switch (entry.target) {
        case WebMenuItem::Engine: {
            // Matches the numbers given in contextMenuItems: 3 is the link, 6 the image, and 8
            // falls through to the plain copy.
            const auto action = entry.object.toInt() == 3   ? QWebEnginePage::CopyLinkToClipboard
                                : entry.object.toInt() == 6 ? QWebEnginePage::CopyImageToClipboard
                                                            : QWebEnginePage::Copy;
            QAction* engine = view->page()->action(action);
            // The action belongs to the page, not to the menu, so it outlives the menu, and the
            // localized title set here stays on it.
            engine->setText(title);
            menu->addAction(engine);
            break;
        }
        case WebMenuItem::Submenu:
            // Without a supplier, or when the supplier returns null, the entry is simply left out.
            if (m_highlight)
                if (QAction* highlight = m_highlight()) menu->addAction(highlight);
            break;
        default: {
            auto* action = new platform::ActionItem(title, entry.selector, menu, 0, platform::ActionOrigin::ContextMenu);
            action->setRepresentedObject(entry.object);
            // Entries for the chain, such as Back and Forward, match neither case and get no
            // target here; they carry only their selector.
            if (entry.target == WebMenuItem::Delegate)
                action->setTarget(this);
            else if (entry.target == WebMenuItem::Window)
                action->setTarget(view->window());
            menu->addAction(action);
            break;
        }
        }
    }
    return menu;
}

// --- Reloading -----------------------------------------------------------------------------------------------------------

bool WebDelegate::reloadWebView(ZaroWebView* view, const QVariant& defaultURL)
{
    if (!view) return false;
    const QUrl url = view->url();
    // A view without an address has nothing to reload, so the fallback is loaded instead. It may
    // be an address or a record, and a record's address replaces the other. If neither gives one,
    // the answer is false and the caller can beep.
    if (url.isEmpty()) {
        QUrl fallback;
        if (defaultURL.canConvert<QUrl>()) fallback = defaultURL.toUrl();
        if (auto* record = defaultURL.value<KRecord*>()) fallback = record->WebKitURL().toQUrl();
        if (fallback.isEmpty()) return false;
        view->loadURL(fallback);
        return true;
    }
    if (url.isLocalFile())
        view->load(url);
    else
        view->reload();
    return true;
}

QString WebDelegate::downloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// --- Menu actions ----------------------------------------------------------------------------------------------------------

namespace {

// A menu action hands over the object it carries, while any other sender stands for itself. A view
// can therefore be passed as the sender directly, and viewOfObject still finds it.
QVariant representedOf(QObject* sender)
{
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) return item->representedObject();
    return QVariant::fromValue(sender);
}

// The address stands in for a missing title, so that a captured page still gets a usable name.
QString pageTitle(ZaroWebView* view)
{
    const QString title = view ? view->title() : QString();
    return title.isEmpty() && view ? view->shownURL().toString() : title;
}

} // namespace

// Takes both forms that the menu uses, the element map with the view in it and the bare pointer.
// Any other content, or an empty variant, ends as null, which the actions have to test for.
ZaroWebView* WebDelegate::viewOfObject(const QVariant& object)
{
    if (object.typeId() == QMetaType::QVariantMap)
        return qobject_cast<ZaroWebView*>(object.toMap().value(QStringLiteral("View")).value<QObject*>());
    return qobject_cast<ZaroWebView*>(object.value<QObject*>());
}

void WebDelegate::openLinkInTab(QObject* sender)
{
    const QVariantMap request = representedOf(sender).toMap();
    // Without modifiers the new tab stays in the background, and the tab that was current is
    // selected again.
    if (!newTabInWindow(qobject_cast<QWidget*>(request.value(QStringLiteral("window")).value<QObject*>()),
                        request.value(QStringLiteral("URL")).toUrl(),
                        request.value(QStringLiteral("Referrer")).toString(), Qt::NoModifier))
        beep();
}

void WebDelegate::openLinkInBrowser(QObject* sender)
{
    if (!platform::openURLOutside(representedOf(sender).toUrl())) beep();
}

void WebDelegate::copyAddress(QObject* sender)
{
    // An object that holds no address converts to an empty one; the pasteboard then keeps its
    // content.
    const QUrl url = representedOf(sender).toUrl();
    if (url.isEmpty()) {
        beep();
        return;
    }
    varno::copyURLToPasteboard(url.toString(), platform::Pasteboard::generalPasteboard());
}

void WebDelegate::stopLoading(QObject* sender)
{
    if (ZaroWebView* view = viewOfObject(representedOf(sender))) view->stop();
}

void WebDelegate::reload(QObject* sender)
{
    if (!reloadWebView(viewOfObject(representedOf(sender)))) beep();
}

void WebDelegate::updateStoredPage(QObject* sender)
{
    ZaroWebView* view = viewOfObject(representedOf(sender));
    if (!view) {
        beep();
        return;
    }
    // Saving reports back later, when the delegate may be gone; the guarded pointer turns that
    // into a quiet return. The other callbacks below are guarded in the same way.
    QPointer<WebDelegate> self(this);
    view->saveData([self](bool saved) {
        if (!self) return;
        if (!saved) self->beep();
        emit self->captureFinished(saved);
    });
}

void WebDelegate::captureWebArchive(QObject* sender)
{
    ZaroWebView* view = viewOfObject(representedOf(sender));
    // The whole capture happens within this call, so the signal goes out before it returns. A null
    // view stops at the first test and counts as a failure.
    const bool made = view && captureServices()->captureWebArchive(ZaroWebView::captureToKBase(sender), pageTitle(view),
                                                                     view, view->shownURL().toString());
    if (!made) beep();
    emit captureFinished(made);
}

void WebDelegate::captureFrame(QObject* sender)
{
    ZaroWebView* view = viewOfObject(representedOf(sender));
    if (!view) return;
    // Database, title and address are read now and not in the callback, so they describe the page
    // that was asked for even if the view shows another one when the source arrives.
    KBase2* kbase = ZaroWebView::captureToKBase(sender);
    const QString title = pageTitle(view);
    const QString url = view->shownURL().toString();
    QPointer<WebDelegate> self(this);
    view->currentHTML([self, kbase, title, url](const QString& html) {
        if (!self) return;
        const bool made = !html.isEmpty() && self->captureServices()->captureHTML(kbase, title, html, url);
        if (!made) self->beep();
        emit self->captureFinished(made);
    });
}

void WebDelegate::capturePDF(QObject* sender)
{
    if (!sender) return;
    ZaroWebView* view = viewOfObject(representedOf(sender));
    if (!view) return;
    KBase2* kbase = ZaroWebView::captureToKBase(sender);
    const QString title = pageTitle(view);
    const QString url = view->shownURL().toString();
    QPointer<WebDelegate> self(this);
    // The engine prints in the background and passes empty data when that fails. This ends in a
    // beep and a false result instead of a record.
    view->page()->printToPdf([self, kbase, title, url](const QByteArray& data) {
        if (!self) return;
        const bool made = !data.isEmpty() && self->captureServices()->capturePDF(kbase, title, data, url);
        if (!made) self->beep();
        emit self->captureFinished(made);
    });
}

void WebDelegate::captureImage(QObject* sender)
{
    const QVariantMap element = representedOf(sender).toMap();
    ZaroWebView* view = viewOfObject(element);
    const QUrl image = element.value(QStringLiteral("ImageURL")).toUrl();
    if (!view || image.isEmpty()) {
        beep();
        return;
    }
    KBase2* kbase = ZaroWebView::captureToKBase(sender);
    const QString url = image.toString();
    // A path "/photos/cat.png" gives "cat.png"; a path that ends in a slash has no file name, and
    // the whole address becomes the title.
    QString title = QFileInfo(image.path()).fileName();
    if (title.isEmpty()) title = url;
    // A stored page's picture is in its archive, as it was fetched.
    if (view->isStoredPage()) {
        // Looked up by the address as a string. A picture that the archive lacks is a failure at
        // once; the script below is not tried for stored pages.
        const platform::WebResource resource = view->archive().subresourceForUrl(url);
        const bool made = !resource.isNull() &&
                          captureServices()->captureImage(kbase, title, resource.data(), url, resource.mimeType());
        if (!made) beep();
        emit captureFinished(made);
        return;
    }
    // The engine does not hand out a picture's bytes: the page draws it and
    // gives it as PNG (a picture of another site cannot be read this way).
    const QString script = QStringLiteral(
        "(function(u){ var imgs = document.images; for (var i = 0; i < imgs.length; ++i) {"
        "  var img = imgs[i]; if (img.currentSrc !== u && img.src !== u) continue;"
        "  if (!img.complete || !img.naturalWidth) return null;"
        "  var c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;"
        "  try { c.getContext('2d').drawImage(img, 0, 0); return c.toDataURL('image/png'); } catch (e) { return null; }"
        "} return null; })(%1)")
                               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    // The address enters the script as a JSON string, so quotes and backslashes in it are escaped
    // and cannot end the literal early. A JSON document holds an array but no bare string, hence
    // the detour: ["x"] loses its first and last character and leaves "x".
    QPointer<WebDelegate> self(this);
    // The application world shares the page's elements but not its script objects, so the page's
    // own scripts cannot replace the functions used here.
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [self, kbase, title, url](const QVariant& value) {
                                    if (!self) return;
                                    const QString dataURL = value.toString();
                                    // The picture comes as a data address whose bytes follow the
                                    // first comma. For "data:image/png;base64," the comma is at 21
                                    // and decoding starts at 22. A null result becomes an empty
                                    // string without a comma and so gives empty data.
                                    const qsizetype comma = dataURL.indexOf(QLatin1Char(','));
                                    const QByteArray data =
                                        comma > 0 ? QByteArray::fromBase64(dataURL.mid(comma + 1).toLatin1())
                                                  : QByteArray();
                                    const bool made = !data.isEmpty() && self->captureServices()->captureImage(
                                                                             kbase, title, data, url, QStringLiteral("image/png"));
                                    if (!made) self->beep();
                                    emit self->captureFinished(made);
                                });
}

void WebDelegate::captureNote(QObject* sender)
{
    ZaroWebView* view = viewOfObject(representedOf(sender));
    if (!view) return;
    KBase2* kbase = ZaroWebView::captureToKBase(sender);
    const QString title = pageTitle(view);
    const QString url = view->shownURL().toString();
    // The selection's markup, or the whole page's without one.
    const QString script = QStringLiteral(
        "(function(){ var s = window.getSelection(); var d = document.createElement('div');"
        "  if (s && s.rangeCount && !s.isCollapsed) { for (var i = 0; i < s.rangeCount; ++i)"
        "    d.appendChild(s.getRangeAt(i).cloneContents()); return d.innerHTML; }"
        "  return document.body ? document.body.innerHTML : null; })()");
    QPointer<WebDelegate> self(this);
    // The script joins all selected ranges in one element. If there is neither a selection nor a
    // body it returns null, which is no string and ends the callback early. An empty string does
    // go on, and the capture service turns it down.
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [self, kbase, title, url](const QVariant& value) {
                                    if (!self || value.typeId() != QMetaType::QString) return;
                                    const bool made = self->captureServices()->captureNote(kbase, title, value.toString(), url);
                                    if (!made) self->beep();
                                    emit self->captureFinished(made);
                                });
}

void WebDelegate::captureLink(QObject* sender)
{
    const QVariant object = representedOf(sender);
    QUrl url;
    QString title;
    // The entry for a link carries the element map with the link and its text. The entry for a
    // page or frame carries the view, whose own address then becomes the bookmark.
    if (object.typeId() == QMetaType::QVariantMap) {
        const QVariantMap element = object.toMap();
        url = element.value(QStringLiteral("LinkURL")).toUrl();
        title = element.value(QStringLiteral("LinkTitle")).toString();
    } else if (ZaroWebView* view = viewOfObject(object)) {
        url = view->shownURL();
        title = view->title();
    }
    if (url.isEmpty()) return;
    const QString string = url.toString();
    // A link or page without a title is stored under its address, so the bookmark is not left
    // nameless.
    const bool made = captureServices()->captureLink(ZaroWebView::captureToKBase(sender),
                                                     title.isEmpty() ? string : title, string);
    if (!made) beep();
    emit captureFinished(made);
}
