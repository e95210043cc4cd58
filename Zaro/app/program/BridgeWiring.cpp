/*
 * Joins the scripting bridge to the running program. ProgramBridge answers the bridge's requests
 * by handing them to the delegate or to KBase2Capture, and wireBridge() installs it together with
 * the page downloads, the delegate's hooks, the scripts menu, the session bus and the badge.
 * Objects handed out by address or reference for the life of the process are function statics,
 * while those with windows or a bus are children of the delegate. forwardArgumentsOverBus() is the
 * sending side: a later launch uses it to reach the instance whose bus object was given handOver.
 */
#include "Zaro/app/program/BridgeWiring.h"

#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/program/ProgramInteraction.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/capture/KBase2Capture.h"
#include "Zaro/gui/ShellServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/Badge.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "Zaro/scripting/bridge/BusInterface.h"
#include "Zaro/scripting/bridge/CommandConfirmation.h"
#include "Zaro/scripting/bridge/KBase2Scripting.h"
#include "Zaro/scripting/bridge/ScriptBridge.h"
#include "Zaro/scripting/bridge/ScriptsMenu.h"
#include "Zaro/scripting/bridge/ServicesProvider.h"
#include "Zaro/scripting/bridge/URLCommands.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSystemTrayIcon>

namespace {

// Holds the delegate by reference while being a static of wireBridge(), so requests that use the
// delegate may come only while it exists.
class ProgramBridge final : public BridgeServices {
public:
    explicit ProgramBridge(ZaroDelegate& delegate) : m_delegate(delegate) {}

    QObject* openRecord(KRecord* record) override { return m_delegate.openRecord(record); }
    void handleItemLinkParameters(QObject* window, const QString& url) override
    {
        // The cast gives null for a null window or one of another class; then, as when the window
        // has no current tab, the link is dropped silently.
        auto* zaroWindow = qobject_cast<ZaroWindow*>(window);
        if (ZaroTab* tab = zaroWindow ? zaroWindow->currentZaroTab() : nullptr)
            tab->handleVarnoWikiParams(QVariant(url));
    }
    void hideApplication() override
    {
        // topLevelWidgets() returns its list by value, so hiding widgets does not disturb the
        // loop. The windows are hidden, not closed, and keep their state.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->isWindow()) widget->hide();
    }
    bool confirmCommand(const QString& command, const QString& reason) override
    {
        return runCommandConfirmation(command, reason);
    }
    void orderFrontSearchPanelWithString(const QString& string) override
    {
        m_delegate.orderFrontSearchPanelWithString(string, true);
    }

    // --- What Services and command URLs capture: the capture's own -----------------------
    bool commitNewNote(KBase2& kbase, KRecord* record, const QVariant& tags) override
    {
        // The caller arrives with the database locked. The normal path gives up the lock inside
        // unlockBrainAndCommitNewNote(); without a record that call is skipped, so the lock must
        // be released here or it would stay held.
        if (!record) {
            kbase.unlockBrain();
            return false;
        }
        return KBase2Capture(kbase).unlockBrainAndCommitNewNote(record, tags);
    }
    QString proposedCaptureTitle(const QMimeData* pasteboard) override
    {
        if (!pasteboard) return {};
        const std::unique_ptr<platform::Pasteboard> board = platform::Pasteboard::pasteboardWithMimeData(pasteboard);
        return KBase2Capture::proposedCaptureTitle(*board);
    }
    bool captureServicePasteboard(const QMimeData* pasteboard, KRecord* group, const QStringList& tags,
                                  const QString& title, bool plain, bool useWebArchive) override
    {
        // A given group decides the database, so the note lands where the group lives; the current
        // database serves only when there is no group. Either may turn out null, which the next
        // line refuses.
        KBase2* kbase = group ? KBase2::kbaseOfNode(group) : KBase2::currentKBase();
        if (!pasteboard || !kbase) return false;
        const std::unique_ptr<platform::Pasteboard> board = platform::Pasteboard::pasteboardWithMimeData(pasteboard);
        // An empty tag list goes on as an invalid QVariant, meaning no tags given, not as a list
        // with nothing in it. The record returned is reduced to whether there is one.
        return KBase2Capture(*kbase).captureServicePasteboard(*board, group, tags.isEmpty() ? QVariant() : QVariant(tags),
                                                              title, plain, useWebArchive, QVariantMap()) != nullptr;
    }
    KRecord* appendServiceNoteToRecord(bool plain) override { return KBase2Capture::appendServiceNoteToRecord(plain); }
    bool appendServicePasteboard(KBase2& kbase, const QMimeData* pasteboard, KRecord* to, bool plain) override
    {
        if (!pasteboard) return false;
        const std::unique_ptr<platform::Pasteboard> board = platform::Pasteboard::pasteboardWithMimeData(pasteboard);
        // The database comes from the caller here and is not derived from the target record, which
        // is passed on unchecked, even when null.
        return KBase2Capture(kbase).appendServicePasteboard(*board, to, plain, QVariantMap()) != nullptr;
    }

private:
    ZaroDelegate& m_delegate;
};

// Shows one badge in two places: the launcher entry takes the number, the tool tip the text. With
// the name "Zaro" and the label "3" the tip reads "Zaro (3)"; an empty label brings back the bare
// name. The tray icons are searched for at each call, so one added to the delegate after the
// wiring is found as well.
void showBadge(ZaroDelegate& delegate, LauncherEntry& entry, const QString& label, int count)
{
    entry.update(count);
    const QString name = QCoreApplication::applicationName();
    for (QSystemTrayIcon* tray : delegate.findChildren<QSystemTrayIcon*>())
        tray->setToolTip(label.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, label));
}

} // namespace

void wireBridge(ZaroDelegate& delegate, std::function<void(const QStringList&)> handOver)
{
    // Static because setShared() is given its address, which must stay valid after this function
    // returns. The bridge below is static for the same reason and stays bound to the delegate of
    // the first call.
    static ProgramInteraction interaction;
    KBaseInteraction::setShared(&interaction);
    static ProgramBridge bridge(delegate);
    BridgeServices::setShared(&bridge);
    // What the database fetches for itself comes through the same downloader
    // as the background captures.
    ShellServices::PageDownloads pages;
    // Looks up the shared fetcher at each download and copies its result into the type the
    // database expects. The snapshot arrives as bytes and is turned into an image only when there
    // are some; otherwise the field keeps its default.
    pages.webArchive = [](const QUrl& url, const QString& referrer, const QString& userAgent,
                          bool pageTitle, bool snapshot, const QSizeF& thumbSize) {
        const BackgroundFetcher::WebArchive fetched = BridgeServices::shared().fetcher().webArchive(
            url.toString(), referrer, userAgent, pageTitle, snapshot, thumbSize);
        KBaseServices::WebArchiveDownload download;
        download.data = fetched.data;
        download.title = fetched.title;
        if (!fetched.snapshot.isEmpty()) download.snapshot = varno::initWithData(fetched.snapshot);
        return download;
    };
    pages.pdf = [](const QUrl& url, const QString& referrer, const QString& userAgent,
                   QString* pageTitle, bool paginated, float width) {
        // The fetcher takes whole widths, so the fraction is cut off: 595.8 becomes 595.
        return BridgeServices::shared().fetcher().pdf(url.toString(), referrer, userAgent,
                                                      pageTitle, paginated, int(width));
    };
    ShellServices::install().setPageDownloads(std::move(pages));

    // Used by the URL hook and by the bus object below, so command URLs from both routes meet the
    // same instance. Being static, it needs no capture in the hook.
    static URLCommands urls;
    ShellHooks& hooks = delegate.hooks();
    hooks.handleURL = [](const QString& url, bool startup) {
        return urls.handleDeliveredURL(url, startup);
    };
    hooks.downloadPageTitle = [](KRecord* link) {
        // A null link, or a record whose base is not a KBase2, is ignored.
        auto* kbase = link ? dynamic_cast<KBase2*>(link->recordBase()) : nullptr;
        if (kbase) KBase2Scripting(*kbase).downloadPageTitle(link);
    };

    // The objects with windows or a bus end with the delegate, while the
    // application still runs.
    // Scripts, from the scripts folder beside the templates.
    auto* scripts = new ScriptsMenu(
        ScriptBridge::shared(),
        QDir(ZaroDelegate::defaultDatabasePath()).filePath(QStringLiteral("Scripts.noindex")), &delegate);
    // MenuServices is shared and may be asked after the delegate has deleted the scripts menu. The
    // QPointer turns null at that point, so the answer is no menu instead of a dangling pointer.
    MenuServices::shared().scriptsMenu = [menu = QPointer<ScriptsMenu>(scripts)]() -> QMenu* {
        return menu ? menu->menu() : nullptr;
    };

    // Other programs of the user, on the session bus only.
    auto* handlers = new VarnoApplication(&delegate);
    static ServicesProvider services;
    auto* bus = new BusInterface(*handlers, services, urls, &delegate);
    // Set before registerOn(), so that arguments sent as soon as the name is on the bus already
    // find their receiver.
    bus->openArguments = std::move(handOver);
    bus->registerOn(QDBusConnection::sessionBus());

    // The badge: the launcher entry's count and the tray's tool tip; it
    // returns to 0 when the program resigns active.
    auto* entry = new LauncherEntry(QDBusConnection::sessionBus(), &delegate);
    Badge& badge = Badge::shared();
    // With entry as the context object the connection ends when entry is deleted, so the lambda
    // cannot run later with a dead entry.
    QObject::connect(&badge, &Badge::badgeChanged, entry,
                     [&delegate, entry](const QString& label, int count) {
                         showBadge(delegate, *entry, label, count);
                     });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &badge,
                     [&badge](Qt::ApplicationState state) {
                         // Hidden and suspended count as not active too, so they clear the badge
                         // as well.
                         if (state != Qt::ApplicationActive) badge.resetBadgeLabel();
                     });
}

bool forwardArgumentsOverBus(const QStringList& arguments)
{
    // Needs neither a delegate nor wireBridge(), so a launch can try this before it builds
    // anything of its own.
    return BusInterface::forwardToRunning(QDBusConnection::sessionBus(), arguments);
}
