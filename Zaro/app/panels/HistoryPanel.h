#pragma once
// HistoryPanel: one window per database with a flat, sortable list of its
// records, newest first, with relative dates. Sorting and the columns follow
// the panel's menu items (tag = sort mode or column tag).

#include "Zaro/app/panels/HierarchyPanel.h"
#include "Zaro/browser/BrowserInterfaces.h"

#include <functional>

class QMenu;

class HistoryPanel : public HierarchyPanel, public SortingWindow, public platform::ActionResponder {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 500;
    static constexpr int kDefaultHeight = 800;
    static constexpr int kRowHeight = 24;
    // Columns the history keeps as they are: tag 2 always shown, tag 14
    // never.
    static constexpr int kFixedOnColumnTag = 2;
    static constexpr int kFixedOffColumnTag = 14;
    // The sort item that has no meaning in a flat list (unsorted).
    static constexpr int kDisabledSortTag = 7;

    explicit HistoryPanel(QWidget* parent = nullptr);
    ~HistoryPanel() override;

    static QStringList defaultColumns();
    // Null database: null. Fronts the database's panel, made when none.
    static HistoryPanel* orderFrontHistoryPanelForKBase(KBase2* kbase);
    static HistoryPanel* historyPanelForKBase(KBase2* kbase);

    // The application delegate's commands on the panel's selection
    // (synchronizeFiles:window:, exportFiles:window:); empty: none.
    using FileCommand = std::function<void(QObject* sender, QWidget* window)>;
    static void setFileCommands(FileCommand synchronize, FileCommand exportFiles);

    void setKBase(KBase2* kbase) override;
    void setTitleInfo() override;

    Q_INVOKABLE void synchronize(QObject* sender);
    Q_INVOKABLE void exportFiles(QObject* sender);
    Q_INVOKABLE void setSorting(QObject* sender);
    Q_INVOKABLE void setAscending(QObject* sender);
    Q_INVOKABLE void setDescending(QObject* sender);
    Q_INVOKABLE void setIgnoresUmlauts(QObject* sender);
    Q_INVOKABLE void toggleColumn(QObject* sender);
    // The tag forms of the actions.
    void setSortingWithTag(int tag);
    bool toggleColumnWithTag(int tag);
    // Keeps the selection, sorts, reloads everything and shows the column.
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts, QObject* view) override;

    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateUserInterfaceItem(platform::ActionItem* item) override
    {
        return validateMenuItem(item);
    }

    QMenu* contextualMenu() const { return m_menu; }

    // "export:" is no name C++ allows: it is answered here.
    bool respondsToAction(const QString& selector) const override;
    void performAction(const QString& selector, QObject* sender) override;

private:
    void setRootForKBase(KBase2* kbase) override;
    QMenu* m_menu = nullptr;
};
