/*
 * Carries the default behaviour behind the requests that document windows make of the application,
 * and the one access point through which they reach it. shared() hands out either the installed
 * object or a built-in default, and since the methods are virtual an installed subclass replaces
 * just the ones it overrides. Some defaults do real work, such as printing, capturing markup or
 * filling the clipboard, while others only log or do nothing. Printing and capturing finish in
 * callbacks after the method has returned, so their true result means started, not completed.
 */
#include "Zaro/windows/ZaroWindowServices.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Log.h"
#include "platform/gui/OpeningOutside.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QTextEdit>

namespace {
// Whoever installs an object must keep it alive until another one, or null, is set, because
// nothing here deletes it or notices its end.
ZaroWindowServices* g_installed = nullptr;
} // namespace

ZaroWindowServices::~ZaroWindowServices() = default;

ZaroWindowServices* ZaroWindowServices::shared()
{
    // Built on the first call and kept until the program ends, so there is something to return
    // even before any installation.
    static ZaroWindowServices defaults;
    return g_installed ? g_installed : &defaults;
}

void ZaroWindowServices::setShared(ZaroWindowServices* services) { g_installed = services; }

// This default knows no front window and goes straight to the incoming group; without a database
// it returns null.
KRecord* ZaroWindowServices::groupForEditing(KBase2* kbase)
{
    return kbase ? kbase->incomingGroup() : nullptr;
}

void ZaroWindowServices::doubleClickOpen(const QList<KRecord*>& records)
{
    // The application opens windows; alone the windows have nowhere to.
    platform::log(QStringLiteral("%1 records to open; no application to open them").arg(records.size()));
}

void ZaroWindowServices::reloadImmediatelyAfterOperation(KBase2* kbase, quint32 operation,
                                                         const QList<KRecord*>& records,
                                                         const QList<KRecord*>& selection)
{
    // The callee takes the database by reference, so null has to be stopped here.
    if (kbase) KBaseServices::shared()->reloadImmediatelyAfterOperation(*kbase, operation, records, selection);
}

void ZaroWindowServices::addStringToSearchHistory(const QString& string)
{
    ZaroPreferences::standardPreferences().addStringToSearchHistory(string);
}

void ZaroWindowServices::clearSearchHistory() { ZaroPreferences::standardPreferences().clearHistory(); }
void ZaroWindowServices::updateTemplatesMenu() {}
void ZaroWindowServices::updateSelectionObserver(ZaroWindow*) {}

// Accepts every action without looking at the arguments; only an override can refuse one.
bool ZaroWindowServices::validateAction(const QString&, int, platform::ActionItem*, ZaroWindow*)
{
    return true;
}

bool ZaroWindowServices::printView(QWidget* view, ZaroWindow* window)
{
    if (!view) return false;
    // The printer lives on the heap because open() returns at once and the dialog uses it
    // afterwards. The finished handler deletes it, whether the user accepted or cancelled.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The view may be destroyed while the dialog is open; the guarded pointer is then null and
    // nothing is printed.
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, view = QPointer<QWidget>(view)](int result) {
        if (result == QDialog::Accepted && view) {
            // A text edit prints its whole document, over several pages if needed. Any other
            // widget is drawn as it stands onto a single page.
            if (auto* text = qobject_cast<QTextEdit*>(view.data())) {
                text->document()->print(printer);
            } else {
                // The painter must end before the printer is deleted, which the scope of this
                // block ensures.
                QPainter painter(printer);
                const QRect page = painter.viewport();
                QSize size = view->size();
                // Scales to the largest size that fits the page in the same proportions: a view of
                // 800 x 400 on a page of 4000 x 6000 becomes 4000 x 2000.
                size.scale(page.size(), Qt::KeepAspectRatio);
                painter.setViewport(page.x(), page.y(), size.width(), size.height());
                // Maps the view's own coordinates onto that viewport, so render() can draw in
                // widget units.
                painter.setWindow(view->rect());
                view->render(&painter);
            }
        }
        delete printer;
    });
    dialog->open();
    return true;
}

KBase2* ZaroWindowServices::captureToKBase(QObject*) { return KBase2::currentKBase(); }

bool ZaroWindowServices::captureWebView(int tag, ZaroWebView* webView, KBase2* kbase)
{
    if (!webView || !kbase || kbase->readOnly()) return false;
    // Title and address are read now, because the page may have moved on by the time its markup
    // arrives.
    QWebEnginePage* page = webView->page();
    const QString title = page->title();
    const QString url = webView->shownURL().toString();
    QPointer<KBase2> database(kbase);
    KRecord* group = groupForEditing(kbase);
    switch (tag) {
    case 1:
        // The markup comes in a later callback, so the database is held by a guarded pointer. If
        // it has gone, or the markup is empty, nothing is created.
        page->toHtml([database, title, url, group](const QString& html) {
            if (!database || html.isEmpty()) return;
            KBase2::WebDataSource source{html, QByteArray(), QStringLiteral("UTF-8")};
            database->lockBrain();
            // The record is created while the argument is evaluated, thus still under the lock,
            // and is then handed to the commit.
            database->unlockBrainAndCommitRecord(
                database->createHTMLWithDataSource(&source, title, QString(), url, group),
                KOperationCreate);
        });
        return true;
    default:
        // A shown page keeps no archive of its resources here.
        platform::log(QStringLiteral("No web archive can be made of the shown page %1").arg(url));
        return false;
    }
}

bool ZaroWindowServices::launchURL(const QUrl& url) { return platform::openURLOutside(url); }

void ZaroWindowServices::copyToPasteboard(const QString& string)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(string);
}

// Refuses only a null record; the second argument makes no difference here.
bool ZaroWindowServices::shouldOpenDoubleClickedRecord(KRecord* record, bool)
{
    return record != nullptr;
}

void ZaroWindowServices::openRecord(KRecord* record)
{
    if (record) platform::log(QStringLiteral("\"%1\" to open; no application to open it").arg(record->title()));
}
