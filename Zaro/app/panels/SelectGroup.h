#pragma once
// SelectGroup: the application-modal panel in which the user chooses a
// destination group of the current database and, optionally, a name and
// tags for what will be made there; it can also make a new group on the
// spot. Each use loads a fresh panel, runs it once and closes it; the last
// chosen group is remembered under "LastSelectedRecord".

#include "Zaro/app/panels/HierarchyPanel.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TaggingField;

class SelectGroup : public HierarchyPanel {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("SelectGroupHUD");
    static inline const QString kLastSelectedRecordKey = QStringLiteral("LastSelectedRecord");
    static constexpr int kModalOK = 1;
    static constexpr int kModalCancel = 0;
    static constexpr int kFadeMilliseconds = 200;

    explicit SelectGroup(unsigned styleMask = kHUDWindowMask, QWidget* parent = nullptr);
    ~SelectGroup() override;

    // The chosen group, or null (cancelled, no database). name: shows the
    // name row when given and not null, and receives the name (null when
    // the row was hidden or the user cancelled); tags likewise for the tag
    // row. Either may be null.
    static KRecord* selectDestinationGroupAndName(QString* name, QStringList* tags);
    // A fresh panel for the database, or null without an open database.
    static SelectGroup* groupSelectorNamed(const QString& nibName, KBase2* kbase, bool disableName,
                                           bool disableTags);

    // How the panel is run modally: the answer is the modal code. The
    // default shows it application-modal until OK or Cancel; tests script it.
    using ModalRunner = std::function<int(SelectGroup& panel)>;
    static void setModalRunner(ModalRunner runner);

    void setKBase(KBase2* kbase) override;
    void setTitleInfo() override {}
    // A chooser is never the window commands act on.
    bool canBecomeMainWindow() const override { return false; }
    void disableName(bool hideName, bool hideTags);

    // The single selected row's record, else the root's; null without a
    // record, without a valid database, or for a read-only destination.
    KRecord* selectedGroup() const;
    // The name field's text while it shows (null otherwise).
    QString name() const;
    void setName(const QString& name);
    QStringList tags() const;
    void setTags(const QStringList& tags);
    // At least two strings: the cancel and OK titles; anything else logs.
    void setButtons(const QVariant& buttons);
    bool selectDestination() const { return _selectDestination; }
    void setSelectDestination(bool on);

    Q_INVOKABLE void selectionDidChange(QObject* sender = nullptr);
    Q_INVOKABLE void selectAction(QObject* sender = nullptr);
    Q_INVOKABLE void cancelAction(QObject* sender = nullptr);
    Q_INVOKABLE void performClose(QObject* sender = nullptr);
    Q_INVOKABLE void newGroupAction(QObject* sender = nullptr);
    // The name editor's answer: on 1 a group named name is made in the
    // selected group and selected.
    void newGroupDidEnd(int returnCode, const QString& name);

    // Fades in over 0.2 s when not fully opaque.
    void makeKeyAndOrderFront();
    // Ends the modal run with the code (the default runner returns it).
    void endModal(int code);
    int modalCode() const { return m_modalCode; }

    QPushButton* cancelBtn() const { return m_cancelBtn; }
    QPushButton* selectBtn() const { return m_selectBtn; }
    QPushButton* newGroupBtn() const { return m_newGroupBtn; }
    QLineEdit* nameField() const { return m_nameField; }
    QLabel* nameDescr() const { return m_nameDescr; }
    QLabel* tagsDescr() const { return m_tagsDescr; }
    TaggingField* tagsField() const { return m_tagsField; }

signals:
    void modalEnded(int code);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _selectDestination = false;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_selectBtn = nullptr;
    QPushButton* m_newGroupBtn = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_nameDescr = nullptr;
    QLabel* m_tagsDescr = nullptr;
    TaggingField* m_tagsField = nullptr;
    int m_modalCode = -1;
    bool m_modalEnded = false;
};
