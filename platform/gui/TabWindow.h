#pragma once
// A window with a tab view of Tab objects and their ordered list: the base of
// the document windows.
//
// The subclass makes its tab view (setTabView) and its tabs (addTab); the
// window owns the tabs. The tab bar shows only while there is more than one
// tab (tab-view type 0, else 6). The window keeps its last tab: removeTab
// refuses it.
//
// Frames are saved under an autosave name in the user defaults (the Qt
// geometry blob under "<name>/Geometry"), when the window closes and a
// moment after it moved or was resized.

#include "platform/gui/ActionRouter.h"
#include "platform/gui/TabView.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>

class QKeyEvent;
class Tab;

class TabWindow : public QMainWindow,
                  public TabViewDelegate,
                  public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    explicit TabWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TabWindow() override;

    // --- Tabs ------------------------------------------------------------------
    TabView* tabView() const { return m_tabView; }
    // Uses the tab view (made by the subclass, or from its interface file);
    // the window becomes its delegate.
    void setTabView(TabView* tabView);

    // The ordered tab list; the window owns the tabs in it.
    const QList<Tab*>& tabs() const { return m_tabs; }
    // Appends a tab (made for this window's tab view) and selects it when no
    // tab is selected.
    void addTab(Tab* tab);
    // More than one tab.
    bool hasTabs() const { return m_tabs.size() > 1; }
    Tab* selectedTab() const;
    void selectTab(Tab* tab);
    // Called when a tab became selected; subclasses call the base.
    virtual void didSelectTab(Tab* tab);
    // YES when the tab left the view and the list (it is closed and deleted
    // later); NO for a tab not in the list and for the last tab.
    bool removeTab(Tab* tab);
    // Type 0 with more than one tab, else 6. Called whenever the number of
    // tabs may have changed.
    virtual void updateTabViewBar();

    // Actions: the next or previous tab, around the ends.
    Q_INVOKABLE void nextTab(QObject* sender = nullptr);
    Q_INVOKABLE void previousTab(QObject* sender = nullptr);
    // The toolbar's own action: shows or hides the toolbars.
    Q_INVOKABLE void toggleToolbarShown(QObject* sender = nullptr);

    // The window's own keys, offered before the focused view sees them:
    // Ctrl+Tab and Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch tabs,
    // Alt+1 to Alt+9 select a tab. YES when the key was consumed.
    virtual bool checkKeyEvent(QKeyEvent* event);

    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateToolbarItem(platform::ActionItem* item) override;

    // --- Sheets ------------------------------------------------------------------
    bool hasSheet() const;
    // Ends the attached sheet as if cancelled (its completion runs).
    void closeSheet();

    // --- Full screen ------------------------------------------------------------
    // From now on the window reports its full-screen changes
    // (fullScreenChanged) and, when the window manager ends full screen by
    // itself, calls windowDidLeaveFullScreenOutside().
    void registerFullScreenObservers();
    void setFullScreen(bool on);
    bool isFullScreenWindow() const { return isFullScreen(); }

    // --- Frames ------------------------------------------------------------------
    QString frameAutosaveName() const { return m_frameAutosaveName; }
    // Restores the frame saved under the name, else takes the default size
    // (centred on its screen); the frame is saved under the name from now
    // on. YES when a saved frame was restored.
    bool setFrameAutosaveName(const QString& name, const QSizeF& defaultSize);
    // The default size as fractions (0 to 1] of the screen's visible area.
    bool setFrameAutosaveNameRelative(const QString& name, const QSizeF& relativeScreenDefaultSize);
    // Only renames: nothing is restored; the current frame is saved under
    // the new name.
    void updateFrameAutosaveName(const QString& name);
    void saveFrameUsingName(const QString& name) const;
    void saveFrame() const;
    static bool existsSavedFrameWithName(const QString& name);
    static void removeFrameUsingName(const QString& name);

signals:
    void fullScreenChanged(bool fullScreen);

protected:
    // The window manager ended full screen (not setFullScreen).
    virtual void windowDidLeaveFullScreenOutside() {}

    void tabViewDidSelectTabViewItem(TabView* tabView, TabViewItem* item) override;
    void tabViewCloseRequested(TabView* tabView, TabViewItem* item) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Tab* tabForItem(const TabViewItem* item) const;
    void frameChanged();

    QPointer<TabView> m_tabView;
    QList<Tab*> m_tabs;
    QString m_frameAutosaveName;
    bool m_restoringFrame = false;
    bool m_fullScreenObserved = false;
    bool m_fullScreenRequested = false;
    const QEvent* m_lastKeyEvent = nullptr;
    int m_lastKey = 0;
    Qt::KeyboardModifiers m_lastModifiers;
};
