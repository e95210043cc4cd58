#pragma once
// What the shell asks of a window that shows a database: the database
// browser, the document windows, and the panels that list records. A window
// is a QWidget that also derives from KBaseWindow; the shell finds the
// interface with dynamic_cast.

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class KBase2;
class KRecord;
class QWidget;

class KBaseWindow {
public:
    // The kinds the reload pass and the counts tell apart. Document and
    // Browser windows are the program's tab windows (ZaroWindow); a Browser
    // is a database browser (ContentsBrowser), a Document window a window of
    // records in tabs (ContentWindow).
    enum class Kind { Panel, Document, Browser };

    virtual ~KBaseWindow() = default;

    virtual Kind windowKind() const { return Kind::Panel; }
    bool isZaroWindow() const { return windowKind() != Kind::Panel; }
    // Panels that list records may become main too (the groups panel).
    virtual bool canBecomeMainWindow() const { return isZaroWindow(); }

    // The database shown, or null.
    virtual KBase2* kbase() const = 0;
    // Reloads what the window shows after an operation on records; YES when
    // something changed. selection: what to select afterwards (may be empty).
    virtual bool reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                           const QList<KRecord*>& selection) = 0;
    // The same for a change in another database than the window's own.
    virtual bool reloadViewsAfterOperationForKBase(quint32 operation,
                                                   const QList<KRecord*>& records,
                                                   const QList<KRecord*>& selection, KBase2* kbase)
    {
        (void)operation, (void)records, (void)selection, (void)kbase;
        return false;
    }
    // Forgets everything it holds of the database's records.
    virtual void invalidateData() {}
    // The selected records (groups included).
    virtual QList<KRecord*> selectedRecordsForView() const { return {}; }

    // --- Tab windows ---------------------------------------------------------------------
    // A tab window without controller is still being set up or torn down.
    virtual bool hasWindowController() const { return true; }
    // The record or group the window stands for.
    virtual KRecord* record() const { return nullptr; }
    // The current tab has unsaved changes.
    virtual bool isModified() const { return false; }
    // Some tab has unsaved changes.
    virtual bool hasModifiedTabs() const { return false; }
    // No tab, or one tab that is empty.
    virtual bool isEmpty() const { return false; }
    virtual void saveTabs() {}
    // A browser redraws its sidebar.
    virtual void updateWindowSidebar() {}
    // Drawing is held back (while the window rebuilds).
    virtual bool isFlushWindowDisabled() const { return false; }

    // --- The program's quit ------------------------------------------------------------------
    // Closes the window. NO when it must ask the user first (unsaved
    // changes): it then calls followUp once the user answered, with YES when
    // it closed and NO when the user cancelled. The default closes the
    // widget and answers YES.
    virtual bool closeAndPerform(std::function<void(bool closed)> followUp);
    // Leaves full-screen view; YES when it was on.
    virtual bool leaveFullScreenViewIfNecessary() { return false; }
    // Stores what the window shows and how (frames, splits, columns) under
    // its key, for the workspace.
    virtual void saveViewAttributes() {}
    // Reveals the record below parent in the window; YES when shown.
    virtual bool canReveal() const { return false; }
    virtual bool revealRecord(KRecord* record, KRecord* parent, bool focus)
    {
        (void)record, (void)parent, (void)focus;
        return false;
    }
};
