#pragma once
// SearchEditorPanel: the panel that edits a smart group's conditions: its
// name, the rows of the search editor, the ignore-umlauts and fuzzy switches
// and the group to search in. Shown as a window-modal sheet on a window, or
// modal on its own; the completion gets the panel and 1 (OK) or 0 (Cancel).
//
// SearchMenu: the search-in menu (the whole database, then the groups of
// one database or of every open one).

#include "Zaro/searchui/SearchEditor.h"

#include <QtWidgets/QDialog>

#include <functional>

class KBase2;
class KRecord;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace SearchMenu {
// setDefaultTitle: "Database".
void setDefaultTitle(QToolButton* button);
// willPopUpForGroup:kbase:target:action: — rebuilds menu: "Database" (no
// group, checked when group is null), then the groups of kbase or of every
// open database; each item's data is the group's record address, the given
// group's item checked. triggered runs for the chosen item.
void willPopUpForGroup(QMenu* menu, const KRecord* group, KBase2* kbase,
                       const std::function<void(QAction*)>& triggered);
// The record address an item of that menu carries (null for "Database").
const KRecord* addressOfItem(const QAction* item);
} // namespace SearchMenu

class SearchEditorPanel : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(SearchEditorPanel& panel, int returnCode)>;

    explicit SearchEditorPanel(QWidget* parent = nullptr);
    ~SearchEditorPanel() override;
    // searchEditorPanel: a new panel (the caller owns it).
    static SearchEditorPanel* searchEditorPanel(QWidget* parent = nullptr);

    void setSmartGroup(const SmartGroupRef& group);
    // The rows' smart group with comparison 1 (+2 ignore umlauts, +4 fuzzy),
    // bound to kbase and searchWhere; null without rows.
    SmartGroupRef smartGroup() const;
    void setName(const QString& name);
    QString name() const;
    void setKBase(KBase2* kbase);
    KBase2* kbase() const;
    // The group of the search-in address when it is still a node of kbase.
    KRecord* searchWhere() const;
    void searchWhereDidChange(QAction* item);
    // Rebuilds the search-in menu before it opens.
    void willPopUpBtn();

    // Without a window: runs modally and then completes. On a window that
    // already shows a sheet: NO and nothing shown. Else a sheet on it.
    bool runModalForWindow(QWidget* window, Completion completion);
    void confirmAction();
    void cancelAction();

    // The outlets.
    SearchEditor* searchEditor() const { return m_searchEditor; }
    QPushButton* okBtn() const { return m_okBtn; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QCheckBox* ignoreUmlauts() const { return m_ignoreUmlauts; }
    QCheckBox* fuzzy() const { return m_fuzzy; }
    QToolButton* searchIn() const { return m_searchIn; }
    QLineEdit* nameField() const { return m_nameField; }
    int previousRowCount() const { return _previousRowCount; }

private:
    void predicateEditorChanged();
    void controlTextDidChange();
    void resizeForRows(bool animate);
    void sheetDidEnd(int returnCode);

    SearchEditor* m_searchEditor = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_okBtn = nullptr;
    QCheckBox* m_ignoreUmlauts = nullptr;
    QCheckBox* m_fuzzy = nullptr;
    QToolButton* m_searchIn = nullptr;
    QLineEdit* m_nameField = nullptr;
    QMenu* m_searchInMenu = nullptr;

    Completion _completion;
    int _previousRowCount = 5;
    const KRecord* _searchWhereTag = nullptr; // a record address, only compared
    QString _kbaseUUID;
    bool _ended = false;
};
