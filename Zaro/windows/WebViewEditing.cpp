// A web view's side of editing: saving the page it shows back into the
// tab's record, and where captures from its content go.
#include "Zaro/windows/ZaroWebView.h"

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

namespace {

// Null when the view is not inside a ZaroWindow, when no tab is current, or when the current tab
// has no record.
KRecord* tabRecordOf(const ZaroWebView* view)
{
    auto* window = qobject_cast<ZaroWindow*>(view->window());
    ZaroTab* tab = window ? window->currentZaroTab() : nullptr;
    return tab ? tab->record() : nullptr;
}

} // namespace

// Asks the window which tab holds this view, whether or not that tab is the current one.
ZaroTab* ZaroWebView::zaroTab() const
{
    auto* window = qobject_cast<ZaroWindow*>(this->window());
    return window ? window->zaroTabForView(this) : nullptr;
}

KBase2* ZaroWebView::kbase() const
{
    ZaroTab* tab = zaroTab();
    return tab ? tab->kbase() : nullptr;
}

bool ZaroWebView::canSaveData() const
{
    KRecord* record = tabRecordOf(this);
    return record && KRecord::isMarkup(record->contentType());
}

// Refusals call done before this returns; otherwise the answer comes from the callback of
// currentHTML(), which may run later. YES means the record holds the page, including the case
// where nothing had to be written.
void ZaroWebView::saveData(const std::function<void(bool)>& done)
{
    KRecord* record = tabRecordOf(this);
    const unsigned type = record ? record->contentType() : 0;
    // Runs before the record is tested, so kbaseOfRecord() has to accept null.
    KBase2* base = ZaroTab::kbaseOfRecord(record);
    if (!record || !base || (type != WebArchiveType && type != HTMLType)) {
        done(false);
        return;
    }
    // An HTML record's page is shown from its source and never edited in
    // place: the record holds what is shown, and writing the page back would
    // only replace the source by the engine's rendering of it.
    if (type == HTMLType && !isEditable()) {
        done(true);
        return;
    }
    // The address, archive and thumbnail are taken now, before the HTML is read, because the view
    // may have moved on by the time the callback runs.
    const QString url = shownURL().toString();
    // Only a page the view shows from the record's own archive gives its
    // subresources back.
    const platform::WebArchive shown = isStoredPage() ? archive() : platform::WebArchive();
    varno::ImagePtr thumbnail;
    if (type == WebArchiveType && record->thumbnailed()) {
        // Fits the picture into a square of 256 and keeps its proportions: 1024 by 768 becomes 256
        // by 192. If encoding fails, the thumbnail stays null and saving goes on.
        const QImage picture = grab().toImage().scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"))
            thumbnail = varno::initWithData(png);
    }
    // The view can be destroyed before the callback runs; the guarded pointer is then null and
    // done gets NO.
    QPointer<ZaroWebView> self(this);
    const QString title = record->title();
    currentHTML([self, record, base, type, url, shown, thumbnail, done, title](const QString& html) {
        // Empty HTML counts as a failed read, so the record is not overwritten with nothing.
        if (!self || html.isEmpty()) {
            platform::log(QStringLiteral("The page of %1 could not be read; it was not saved").arg(title));
            done(false);
            return;
        }
        bool saved = false;
        if (type == WebArchiveType) {
            platform::WebArchive archive = shown;
            // A stored page keeps the address of its archive's main resource, and only that
            // resource is exchanged, so the subresources survive. Without an archive a new one is
            // made with the page alone, under the shown address.
            const QString base_url = archive.isNull() ? url : archive.mainResource().url();
            platform::WebResource main(html.toUtf8(), base_url, QStringLiteral("text/html"), QStringLiteral("UTF-8"));
            if (archive.isNull())
                archive = platform::WebArchive(main);
            else
                archive.setMainResource(main);
            saved = base->saveWebArchive(archive, url, thumbnail, record);
        } else {
            KBase2::TextContent content;
            content.text = html;
            saved = base->saveText(content, url, varno::ImagePtr(), record, HTMLType);
        }
        // After a failed save the tab keeps its modified state, so the change still counts as
        // unsaved.
        if (saved)
            if (ZaroTab* tab = self->zaroTab()) tab->setModified(false);
        done(saved);
    });
}

// Finds the database a capture goes to: that of the view's own tab, then that of the window around
// the widget, then the current one. Only a null sender answers null at once, without trying these.
KBase2* ZaroWebView::captureToKBase(QObject* sender)
{
    if (!sender) return nullptr;
    QObject* object = sender;
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) {
        const QVariant represented = item->representedObject();
        // Menu items carry either a map with the view under "View" or an object itself. With
        // neither, the sender stays the starting point.
        if (represented.typeId() == QMetaType::QVariantMap) {
            // An element stands for its page.
            object = represented.toMap().value(QStringLiteral("View")).value<QObject*>();
        } else if (QObject* held = represented.value<QObject*>()) {
            object = held;
        }
    }
    if (auto* view = qobject_cast<ZaroWebView*>(object))
        if (KBase2* own = view->kbase()) return own;
    // A web view is a widget too, so a view whose tab has no database goes on to its window's.
    if (auto* widget = qobject_cast<QWidget*>(object))
        if (auto* window = qobject_cast<ZaroWindow*>(widget->window()))
            if (KBase2* base = window->kbase()) return base;
    return KBase2::currentKBase();
}

void ZaroWebView::requestNewWindow(const QUrl& url, Qt::KeyboardModifiers modifiers, bool popUp,
                                   bool userInitiated)
{
    WebDelegate::sharedDelegate()->decidePolicyForNewWindowAction(this, originalURL(url), modifiers, popUp,
                                                                  userInitiated);
}

void ZaroWebView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = WebDelegate::sharedDelegate()->menuForView(this, this);
    // The view is the menu's parent, so without this attribute closed menus would pile up until
    // the view is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        // A menu that is never opened is never closed either, so the attribute would not free it.
        delete menu;
        return;
    }
    platform::ActionRouter::shared().popUpContextMenu(menu, this, event->globalPos());
}
