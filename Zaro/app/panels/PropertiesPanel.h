#pragma once
// PropertiesPanel: one window per database with its name, comment, path,
// login, desktop-search switch and statistics per content type. The
// database keeps every value; the panel edits and shows them.
//
// The login is locked whenever the panel loads. The password is never
// shown: its field stays empty and an empty field means "unchanged", so
// locking again without typing keeps the stored password valid.

#include "Zaro/gui/KBaseWindow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KBase2;
class KRecord;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The desktop-search metadata files of a database; the exchange layer
// provides them. Without a provider the switch and rebuild are disabled.
class DesktopSearchFiles {
public:
    virtual ~DesktopSearchFiles();
    virtual bool spotlightEnabled(KBase2& kbase) const = 0;
    virtual void setSpotlightEnabled(KBase2& kbase, bool on) = 0;
    // Writes (or, switched off, removes) every metadata file.
    virtual bool writeAllMetaDataFiles(KBase2& kbase, bool all) = 0;
    static DesktopSearchFiles* shared();
    static void setShared(DesktopSearchFiles* files); // not owned
    // The databases' own metadata files (the program installs it).
    static DesktopSearchFiles& ofDatabases();
};

// One statistics run: counts and replicant sums by content type, the sum
// of file sizes and of word counts. Obsolete containers are skipped; RTFD
// counts as RTF.
struct KBaseStatistics {
    static constexpr int kTypes = 17;
    quint32 counts[kTypes] = {};
    quint32 replicants[kTypes] = {};
    quint64 size = 0;
    quint32 words = 0;
    static KBaseStatistics ofKBase(KBase2& kbase);
    void add(KRecord* record);
};

class PropertiesPanel : public QWidget, public KBaseWindow {
    Q_OBJECT
public:
    static inline const QString kHelpAnchor = QStringLiteral("windows-properties.html");

    explicit PropertiesPanel(QWidget* parent = nullptr);
    ~PropertiesPanel() override;

    static PropertiesPanel* panelForKBase(KBase2* kbase);
    // Null for no database or one without properties.
    static PropertiesPanel* orderFrontPropertiesPanelForKBase(KBase2* kbase);
    static void propertiesForKBase(KBase2* kbase);
    static void statisticsForKBase(KBase2* kbase);
    static void updateForKBase(KBase2* kbase);
    // "%@ (%@ replicants)" with a non-zero sum, else the count.
    static QString countText(quint64 count, quint64 replicants);

    KBase2* kbase() const override;
    bool canBecomeMainWindow() const override { return true; }
    void setKBase(KBase2* kbase);
    Q_INVOKABLE void setTitleInfo();
    void properties();
    void statistics();
    void update();
    bool reloadViewsAfterOperation(quint32, const QList<KRecord*>&, const QList<KRecord*>&) override
    {
        return false;
    }
    QString frameAutosaveName() const { return m_autosaveName; }

    Q_INVOKABLE void changeName(QObject* sender = nullptr);
    Q_INVOKABLE void changeComment(QObject* sender = nullptr);
    Q_INVOKABLE void changeUserAndPassword(QObject* sender = nullptr);
    Q_INVOKABLE void changeSpotlight(QObject* sender = nullptr);
    Q_INVOKABLE void rebuildSpotlight(QObject* sender = nullptr);
    Q_INVOKABLE void showHelp(QObject* sender = nullptr);
    bool isPasswordEnabled() const { return _passwordEnabled; }

    // The statistics rows by outlet name ("unknown", "groups", ...).
    QLabel* row(const QString& outlet) const;
    QLabel* words() const { return m_words; }
    QLabel* contents() const { return m_contents; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* pathText() const { return m_path; }
    QPlainTextEdit* commentView() const { return m_comment; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* lockBtn() const { return m_lockBtn; }
    QCheckBox* spotlight() const { return m_spotlight; }
    QPushButton* rebuildBtn() const { return m_rebuildBtn; }
    QLabel* readOnlyIcon() const { return m_readOnlyIcon; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateSpotlightControls();

    // Not retained: a database that goes away leaves null here.
    QPointer<QObject> _kbase;
    QString _comments;
    QString _name;
    bool _passwordEnabled = false;
    QString m_autosaveName;
    QHash<QString, QLabel*> m_rows;
    QLabel* m_words = nullptr;
    QLabel* m_contents = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_path = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_lockBtn = nullptr;
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_spotlight = nullptr;
    QPushButton* m_rebuildBtn = nullptr;
    QLabel* m_readOnlyIcon = nullptr;
};
