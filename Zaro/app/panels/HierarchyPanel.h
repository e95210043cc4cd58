#pragma once
// HierarchyPanel: the narrow heads-up panel with the group outline of a
// database, from which groups are dragged, dropped on and opened. One per
// database; the menu command toggles it. HistoryPanel (its subclass) lists
// the database's recently used records, SelectGroup chooses a destination.
//
// The panels are windows of the registry: the reload pass reaches them as
// KBaseWindow, and the window registry finds them by class and database.

#include "Zaro/gui/KBaseWindow.h"
#include "platform/gui/ActionRouter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KBase2;
class KRecord;
class ListView;
class ManagerItem;
class QKeyEvent;

class HierarchyPanel : public QWidget, public KBaseWindow, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    // The style bit of heads-up panels.
    static constexpr unsigned kHUDWindowMask = 0x2000;
    static constexpr int kMinimumWidth = 100;
    static constexpr int kMinimumHeight = 100;
    static constexpr int kMaximumWidth = 300;
    static constexpr int kMaximumHeight = 9999;
    static constexpr int kScreenInset = 3;

    explicit HierarchyPanel(unsigned styleMask = kHUDWindowMask, QWidget* parent = nullptr);
    ~HierarchyPanel() override;

    // The groups panel of the current database, or null.
    static HierarchyPanel* sharedHierarchyPanel();
    // Toggles: a visible panel closes (null answered); else the panel of
    // the current database (made when there is none) comes to the front.
    // fromDock: it stays visible while the program is inactive.
    static HierarchyPanel* orderFrontHierarchyPanel(bool fromDock);

    virtual void setKBase(KBase2* kbase);
    Q_INVOKABLE virtual void setTitleInfo();
    // Everything again, keeping the selection.
    void reloadAll();
    KBase2* kbase() const override;
    // YES without a database.
    bool isReadOnly() const;
    ListView* groupView() const { return m_groupView; }
    unsigned styleMask() const { return m_styleMask; }
    QString frameAutosaveName() const { return m_autosaveName; }

    // Hide while the program is inactive (the setting, or NO from the Dock).
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }
    void hidesGroupsPanelDidChange();
    void applicationStateDidChange(Qt::ApplicationState state);

    // Escape while a row is being renamed aborts the renaming (YES:
    // consumed); any other key is left alone (NO).
    bool checkKeyEvent(QKeyEvent* event);

    // --- KBaseWindow -----------------------------------------------------------------
    bool canBecomeMainWindow() const override { return true; }
    bool reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                   const QList<KRecord*>& selection) override;
    QList<KRecord*> selectedRecordsForView() const override;
    QList<ManagerItem*> selectedItemsForView(bool includingNodes, bool minimumCover) const;
    bool hasSelectedRecordsForView(bool includingNodes) const;
    unsigned numberOfSelectedRecordsForView(bool includingNodes) const;
    // Databases come and go without the panel noticing.
    void addKBase(KBase2*) {}
    void invalidateKBase(KBase2*) {}

    Q_INVOKABLE void myPrint(QObject* sender = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The list's root for the database (the group tree here).
    virtual void setRootForKBase(KBase2* kbase);
    void saveListState() const;

    ListView* m_groupView = nullptr;
    QString m_autosaveName;
    unsigned m_styleMask;
    bool m_hidesOnDeactivate = false;
    bool m_hiddenByDeactivation = false;
};
