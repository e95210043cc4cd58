#pragma once
// Windows, panels and shell panels that record what the shell asks of them.

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/record/KRecord.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>
#include <stdexcept>

namespace apptest {

// Joins the titles with commas, so two records give "A,B" and an empty list gives an empty string.
// A null record is written as "(null)" instead of being dereferenced.
inline QString titlesOf(const QList<KRecord*>& records)
{
    QStringList titles;
    for (KRecord* r : records) titles << (r ? r->title() : QStringLiteral("(null)"));
    return titles.join(QLatin1Char(','));
}

// QWidget must stay the first base, as moc requires the QObject side to come first.
class FakeWindow : public QWidget, public KBaseWindow {
    Q_OBJECT
public:
    explicit FakeWindow(Kind kind = Kind::Document, KBase2* kbase = nullptr)
        : m_kind(kind), m_kbase(kbase)
    {
        resize(200, 100);
    }

    // What it was asked: "reload <code> [records] [selection]",
    // "reloadFor <code> [records] [selection]", "invalidate", "sidebar", "saveTabs".
    QStringList calls;
    bool controller = true;
    bool modified = false;
    bool modifiedTabs = false;
    bool empty = false;
    // The result of both reload methods.
    bool changes = true;
    bool throws = false;
    KRecord* shownRecord = nullptr;
    QList<KRecord*> selected;
    std::function<void()> onReload;

    void setKBase(KBase2* kbase) { m_kbase = kbase; }

    Kind windowKind() const override { return m_kind; }
    bool canBecomeMainWindow() const override { return true; }
    KBase2* kbase() const override { return m_kbase; }
    bool reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                   const QList<KRecord*>& selection) override
    {
        // The callback runs first, so it can still set throws or changes for this very call. A
        // call that throws leaves no entry in the list.
        if (onReload) onReload();
        if (throws) throw std::runtime_error("the view is gone");
        // Operation 4 on records A and B with A selected gives "reload 4 [A,B] [A]". Both title
        // lists go into one arg() call, so a title containing "%3" is not taken for a placeholder.
        calls << QStringLiteral("reload %1 [%2] [%3]")
                     .arg(operation)
                     .arg(titlesOf(records), titlesOf(selection));
        return changes;
    }
    bool reloadViewsAfterOperationForKBase(quint32 operation, const QList<KRecord*>& records,
                                           const QList<KRecord*>& selection, KBase2*) override
    {
        // Neither onReload nor throws has a part here, and the KBase2 argument is not recorded.
        calls << QStringLiteral("reloadFor %1 [%2] [%3]")
                     .arg(operation)
                     .arg(titlesOf(records), titlesOf(selection));
        return changes;
    }
    void invalidateData() override { calls << QStringLiteral("invalidate"); }
    QList<KRecord*> selectedRecordsForView() const override { return selected; }
    bool hasWindowController() const override { return controller; }
    KRecord* record() const override { return shownRecord; }
    bool isModified() const override { return modified; }
    bool hasModifiedTabs() const override { return modifiedTabs; }
    bool isEmpty() const override { return empty; }
    void saveTabs() override { calls << QStringLiteral("saveTabs"); }
    void updateWindowSidebar() override { calls << QStringLiteral("sidebar"); }

private:
    Kind m_kind;
    KBase2* m_kbase;
};

class FakeHierarchyPanel : public FakeWindow {
    Q_OBJECT
public:
    explicit FakeHierarchyPanel(KBase2* kbase = nullptr) : FakeWindow(Kind::Panel, kbase) {}
};

// Derives from the hierarchy panel, so a cast to FakeHierarchyPanel also accepts a history panel.
class FakeHistoryPanel : public FakeHierarchyPanel {
    Q_OBJECT
public:
    using FakeHierarchyPanel::FakeHierarchyPanel;
};

class FakeSelectionPanel : public SelectionPanel {
public:
    QStringList calls;
    std::function<void()> onUpdate;
    void updateForWindow(QWidget* window) override
    {
        // Windows are told apart by their object name, which the test has to set; an unnamed one
        // is logged as "update " with nothing after it.
        calls << (window ? QStringLiteral("update ") + window->objectName()
                         : QStringLiteral("update null"));
        // Runs after the entry is made, so the callback already finds this call in the list.
        if (onUpdate) onUpdate();
    }
    void invalidate() override { calls << QStringLiteral("invalidate"); }
};

class FakeReloadPanels : public ReloadPanels {
public:
    // Holds the names and order of the calls, but not which KBase2 they were for.
    QStringList calls;
    void reloadPanelsOfKBase(KBase2&) override { calls << QStringLiteral("panels"); }
    void updatePropertiesForKBase(KBase2&) override { calls << QStringLiteral("properties"); }
    void statisticsForKBase(KBase2&) override { calls << QStringLiteral("statistics"); }
    void addKBase(KBase2&) override { calls << QStringLiteral("add"); }
    void storePendingProperties() override { calls << QStringLiteral("store"); }
};

} // namespace apptest
