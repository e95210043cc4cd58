// The delegate's search window: one comes to the front with a string, or a
// new one is made; and what the search window asks of the delegate.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/searchui/SearchWindow.h"

#include "platform/Log.h"
#include "platform/gui/Keys.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

namespace {

constexpr QSizeF kSearchWindowDefaultSize{748, 520};

// The search window's commands that the delegate answers.
class ShellSearchWindowDelegate : public SearchWindowDelegate {
public:
    void synchronizeFiles(QObject* sender, QWidget* window) override
    {
        if (ZaroDelegate* delegate = ZaroDelegate::shared()) delegate->synchronizeFiles(sender, window);
    }
    void exportFiles(QObject* sender, QWidget* window) override
    {
        if (ZaroDelegate* delegate = ZaroDelegate::shared()) delegate->exportFiles(sender, window);
    }
    void doubleClickOpen(QObject* sender) override
    {
        if (ZaroDelegate* delegate = ZaroDelegate::shared()) delegate->doubleClickOpen(sender);
    }
};

// Closed search windows go; the next search makes a new one.
class DeleteWhenClosed : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window(qobject_cast<QWidget*>(watched));
            QTimer::singleShot(0, this, [window] {
                if (window && !window->isVisible()) window->deleteLater();
            });
        }
        return false;
    }
};

void bringToFront(QWidget* window, bool activate)
{
    window->show();
    window->raise();
    if (activate) {
        window->activateWindow();
        WindowRegistry::shared().windowDidBecomeMain(window);
    }
}

} // namespace

SearchWindow* ZaroDelegate::frontMostSearchWindow() const
{
    auto usable = [](QWidget* window) {
        auto* search = qobject_cast<SearchWindow*>(window);
        return search && !search->isWindowClosed() && search->isVisible() ? search : nullptr;
    };
    if (SearchWindow* main = usable(WindowRegistry::shared().mainWindow())) return main;
    const QList<QWidget*> windows = WindowRegistry::shared().windows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (SearchWindow* search = usable(*it)) return search;
    return nullptr;
}

void ZaroDelegate::orderFrontSearchPanel(QObject* sender)
{
    (void)sender;
    openSearchWindow(QString(), true);
}

SearchWindow* ZaroDelegate::orderFrontSearchPanelWithString(const QString& string, bool activate)
{
    if (string.isNull()) {
        platform::beep();
        return nullptr;
    }
    if (SearchWindow* window = frontMostSearchWindow()) {
        window->setSearchString(string);
        bringToFront(window, activate);
        return window;
    }
    return openSearchWindow(string, activate);
}

SearchWindow* ZaroDelegate::openSearchWindow(const QString& string, bool activate)
{
    static ShellSearchWindowDelegate searchDelegate;
    if (!SearchWindowDelegate::shared()) SearchWindowDelegate::setShared(&searchDelegate);

    auto* window = new SearchWindow;
    window->setFrameAutosaveName(window->keyForWindowWithKBase(nullptr), kSearchWindowDefaultSize);
    if (!window->menuWidget()) window->setMenuBar(createMenuBar(window));
    window->installEventFilter(new DeleteWhenClosed(window));
    WindowRegistry::shared().addWindow(window);
    if (string.isNull())
        window->loadSearchString();
    else
        window->setSearchString(string);
    bringToFront(window, activate);
    return window;
}
