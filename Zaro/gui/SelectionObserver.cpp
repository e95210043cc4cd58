/*
 * Tracks one main database window and tells two optional panels when it or its selection changes.
 * Signals from the registry set or clear the tracked window, while click and selection
 * notifications count only when their view lies inside it. All of these paths, and the last
 * unlock(), meet in update(), which guards itself against re-entry.
 */
#include "Zaro/gui/SelectionObserver.h"

#include "Zaro/gui/WindowRegistry.h"
#include "platform/NotificationCenter.h"

#include <QtWidgets/QWidget>

SelectionObserver::SelectionObserver(WindowRegistry& registry) : m_registry(registry)
{
    connect(&registry, &WindowRegistry::windowBecameMain, this,
            &SelectionObserver::windowDidBecomeMain);
    connect(&registry, &WindowRegistry::windowClosing, this, &SelectionObserver::windowWillClose);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name :
         {QStringLiteral("OutlineViewClickedNotification"),
          QStringLiteral("TableViewClickedNotification"), kContentSelectionDidChangeNotification,
          QStringLiteral("NSOutlineViewSelectionDidChangeNotification"),
          QStringLiteral("NSTableViewSelectionDidChangeNotification")})
        center.addObserver(this, name, nullptr, [this](const platform::Notification& n) {
            selectionDidChange(n.object);
        });
}

SelectionObserver::~SelectionObserver()
{
    // The callbacks capture this, so they must be gone before the object is; the signal
    // connections end with the QObject itself.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

SelectionObserver& SelectionObserver::sharedObserver()
{
    static SelectionObserver* shared = new SelectionObserver(WindowRegistry::shared());
    return *shared;
}

void SelectionObserver::windowDidBecomeMain(QWidget* window)
{
    // A window without the KBaseWindow interface leaves the tracked one in place, so the panels
    // keep their content.
    if (!window || window == _window || !WindowRegistry::kbaseWindow(window)) return;
    _window = window;
    update(window);
}

void SelectionObserver::windowWillClose(QWidget* window)
{
    if (!window || window != _window) return;
    _window = nullptr;
    update(nullptr);
}

void SelectionObserver::selectionDidChange(QObject* view)
{
    auto* widget = qobject_cast<QWidget*>(view);
    // The registration names no particular view, so this test drops senders that are no widgets or
    // sit in another window.
    if (!widget || !_window || widget->window() != _window) return;
    // The sheet editor's own table edits cells, not the selection of records.
    if (widget->inherits("TableViewEditor")) return;
    update(_window);
}

void SelectionObserver::update(QWidget* window)
{
    // Reached when a panel's refresh triggers another selection change; a nested update here could
    // otherwise recurse without end.
    if (m_updating) {
        invalidate();
        return;
    }
    m_updating = true;
    // The argument goes only to the panels. The tracked window comes from the registry, so after
    // update(nullptr) a selection change in the main window is still recognised.
    _window = m_registry.mainWindow();
    if (m_infoPanel) m_infoPanel->updateForWindow(window);
    if (m_propertiesPanel) m_propertiesPanel->updateForWindow(window);
    m_updating = false;
}

void SelectionObserver::invalidate()
{
    if (m_infoPanel) m_infoPanel->invalidate();
    if (m_propertiesPanel) m_propertiesPanel->invalidate();
    _window = nullptr;
}

void SelectionObserver::lock()
{
    ++_locked;
}

void SelectionObserver::unlock()
{
    --_locked;
    // Nested brackets refresh once: two locks and two unlocks count 1, 2, 1, 0, and only the last
    // step updates.
    if (_locked == 0) update(nullptr);
}
