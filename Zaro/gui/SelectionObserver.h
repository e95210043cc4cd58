#pragma once
// Keeps the info panel and the document-properties panel on the selection
// of the main database window: it follows the main window and every
// selection change and click in its tables and outlines.
//
// lock()/unlock() bracket an operation that changes much (the reload pass):
// the unlock that brings the counter to exactly 0 refreshes the panels
// once. The counter suspends nothing by itself. An update that starts while
// one runs (a panel that changes a selection as it refreshes) clears both
// panels instead of recursing.

#include "Zaro/browser/BrowserInterfaces.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class WindowRegistry;

// A panel that shows the selection of a window.
class SelectionPanel {
public:
    virtual ~SelectionPanel() = default;
    // window: the window whose selection changed, or null.
    virtual void updateForWindow(QWidget* window) = 0;
    // Forgets what it shows.
    virtual void invalidate() = 0;
};

class SelectionObserver : public QObject {
    Q_OBJECT
public:
    // Watches the registry's windows and the selection notifications.
    explicit SelectionObserver(WindowRegistry& registry);
    ~SelectionObserver() override;

    static SelectionObserver& sharedObserver();

    // The shell's panels (not owned; null: none).
    void setInfoPanel(SelectionPanel* panel) { m_infoPanel = panel; }
    void setPropertiesPanel(SelectionPanel* panel) { m_propertiesPanel = panel; }

    QWidget* window() const { return _window.data(); }
    int lockCount() const { return _locked; }

    void windowDidBecomeMain(QWidget* window);
    void windowWillClose(QWidget* window);
    // view: the table, outline or view whose selection changed.
    void selectionDidChange(QObject* view);
    void update(QWidget* window);
    void invalidate();
    void lock();
    void unlock();

private:
    WindowRegistry& m_registry;
    SelectionPanel* m_infoPanel = nullptr;
    SelectionPanel* m_propertiesPanel = nullptr;
    QPointer<QWidget> _window;
    int _locked = 0; // an unlock too many leaves it below 0
    bool m_updating = false;
};
