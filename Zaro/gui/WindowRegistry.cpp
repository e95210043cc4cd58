/*
 * Keeps the ordered list of windows and the current main window, and announces changes to them.
 * addWindow() makes the registry an event filter of the window, so activation and close events
 * reach eventFilter(), which hands them to windowDidBecomeMain() and windowWillClose(); these
 * update m_main first and then announce by signal and notification. The list and m_main hold
 * QPointers, so a destroyed window reads as null and does not dangle. The queries by database walk
 * windows() and ask the KBaseWindow side of each widget.
 */
#include "Zaro/gui/WindowRegistry.h"

#include "Zaro/record/KRecord.h"
#include "platform/NotificationCenter.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

WindowRegistry::WindowRegistry() = default;
WindowRegistry::~WindowRegistry() = default;

WindowRegistry& WindowRegistry::shared()
{
    static WindowRegistry* shared = new WindowRegistry; // for the process
    return *shared;
}

void WindowRegistry::addWindow(QWidget* window)
{
    if (!window) return;
    // A window added twice would also get a second destroyed connection, so a known one is left as
    // it is.
    for (const QPointer<QWidget>& w : m_windows)
        if (w == window) return;
    m_windows << QPointer<QWidget>(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) {
        // Qt clears the QPointers to an object before it emits destroyed, so it is the null test
        // that finds the entry.
        m_windows.removeIf([gone](const QPointer<QWidget>& w) { return !w || w == gone; });
    });
}

void WindowRegistry::removeWindow(QWidget* window)
{
    if (!window) return;
    window->removeEventFilter(this);
    disconnect(window, &QObject::destroyed, this, nullptr);
    m_windows.removeIf([window](const QPointer<QWidget>& w) { return !w || w == window; });
    if (m_main == window) m_main = nullptr;
}

QList<QWidget*> WindowRegistry::windows() const
{
    QList<QWidget*> list;
    for (const QPointer<QWidget>& w : m_windows)
        if (w) list << w.data();
    return list;
}

KBaseWindow* WindowRegistry::kbaseWindow(QWidget* window)
{
    // A cross cast from the widget to its KBaseWindow side; null for a null window or one without
    // that side.
    return dynamic_cast<KBaseWindow*>(window);
}

bool WindowRegistry::canBecomeMain(QWidget* window)
{
    // A KBaseWindow decides for itself. Other widgets must be plain windows, which leaves out
    // dialogs, tools and popups. The window must not be null.
    if (KBaseWindow* k = kbaseWindow(window)) return k->canBecomeMainWindow();
    return window->windowType() == Qt::Window;
}

void WindowRegistry::windowDidBecomeMain(QWidget* window)
{
    if (!window || m_main == window || !canBecomeMain(window)) return;
    // Set before the announcements, so that a listener asking mainWindow() gets the new one.
    m_main = window;
    emit windowBecameMain(window);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kWindowDidBecomeMainNotification, window);
}

void WindowRegistry::windowWillClose(QWidget* window)
{
    if (!window) return;
    // No longer main by the time anyone hears of it.
    if (m_main == window) m_main = nullptr;
    // The window is still in windows() here; it leaves on destruction or removeWindow().
    emit windowClosing(window);
    platform::NotificationCenter::defaultCenter().postNotificationName(kWindowWillCloseNotification,
                                                                       window);
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    if (window) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeMain(window);
        else if (event->type() == QEvent::Close && event->isAccepted())
            windowWillClose(window);
    }
    // The base class answers false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}

int WindowRegistry::numberOfZaroWindowsForKBase(KBase2* kbase) const
{
    if (!kbase) return 0;
    int count = 0;
    for (QWidget* w : windows())
        if (KBaseWindow* k = kbaseWindow(w); k && k->isZaroWindow() && k->kbase() == kbase) ++count;
    return count;
}

QWidget* WindowRegistry::kbase(KBase2* kbase, const QMetaObject* windowWithKindOfClass) const
{
    if (!windowWithKindOfClass) return nullptr;
    for (QWidget* w : windows()) {
        // Compares class identity, hence no subclasses. A null kbase matches a window without a
        // database here, while the count above answers 0.
        if (w->metaObject() != windowWithKindOfClass) continue;
        if (KBaseWindow* k = kbaseWindow(w); k && k->kbase() == kbase) return w;
    }
    return nullptr;
}

void WindowRegistry::displayKBaseWindows()
{
    for (QWidget* w : windows())
        if (kbaseWindow(w)) w->update();
}

void WindowRegistry::setTitle(QWidget* window, const QString& title, KBase2*)
{
    if (window) window->setWindowTitle(title);
}

QList<QUrl> WindowRegistry::documentURLs(QWidget* window)
{
    QList<QUrl> urls;
    KBaseWindow* k = kbaseWindow(window);
    if (!k) return urls;
    for (KRecord* record : k->selectedRecordsForView()) {
        if (!record) continue;
        const varno::URLValue url = record->existingFileURL();
        if (!url.isNull()) urls << url.toQUrl();
    }
    return urls;
}

bool KBaseWindow::closeAndPerform(std::function<void(bool closed)> followUp)
{
    (void)followUp;
    if (auto* widget = dynamic_cast<QWidget*>(this))
        widget->close();
    return true;
}
