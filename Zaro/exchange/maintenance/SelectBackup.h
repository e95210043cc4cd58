#pragma once
// The backup chooser: the modal panel in which the user picks the backup of
// a database to restore. A database keeps its backups inside its package,
// the newest in "Backup" and the older generations in "Backup.0",
// "Backup.1", ... (a gap ends the list). Each row shows the backup's name,
// the date of its first net file and its size in the user's locale.
//
// One panel is shared by the process once made; each run refills it.

#include <QtCore/QAbstractTableModel>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QDialog>

#include <functional>

class KBase2;
class QPushButton;
class QTableView;

// The rows of the table: each a map of "name" (the folder's name), "path"
// (its full path), "date" and "size" (texts). A cell shows the row's value
// under its column's identifier.
class BackupDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BackupDataSource(QObject* parent = nullptr);

    // "name", "date", "size".
    static QStringList columnIdentifiers();

    void removeAll();
    void addObject(const QVariantMap& row);
    QVariantMap objectAtIndex(int index) const;
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QVariantMap> m_rows;
};

class SelectBackup : public QDialog {
    Q_OBJECT
public:
    // What a run of the panel answers.
    static constexpr int kRestoreCode = 1;
    static constexpr int kCancelCode = 0;
    static inline const QString kHelpAnchor = QStringLiteral("tools_verify");

    // Runs the panel for the database; the name of the chosen backup, or
    // null (no database, cancelled, nothing selected). sender is not used.
    static QString selectBackup(QObject* sender, KBase2* kbase);
    // The same for the package at a path (a database that is not open).
    static QString selectBackupOfPackage(const QString& packagePath);
    // The shared panel, or null before one was made.
    static SelectBackup* sharedInstance();
    // Tests run the panel with this instead of exec(): it answers the code
    // the run ends with. Null puts exec() back.
    using ModalRunner = std::function<int(SelectBackup& panel)>;
    static void setModalRunner(ModalRunner runner);

    // The rows for a package: "Backup" and its numbered generations that
    // exist, newest first.
    static QList<QVariantMap> backupRows(const QString& packagePath);

    explicit SelectBackup(QWidget* parent = nullptr);
    ~SelectBackup() override;

    // Fills the list from the database's package (empty for null).
    void setKBase(KBase2* kbase);
    void setPackagePath(const QString& packagePath);
    // The "name" of the selected row when exactly one is selected.
    QString selectedBackup() const;

    // The buttons' actions.
    Q_INVOKABLE void restore(QObject* sender = nullptr);
    Q_INVOKABLE void cancel(QObject* sender = nullptr);
    Q_INVOKABLE void showHelp(QObject* sender = nullptr);

    QTableView* tableView() const { return m_tableView; }
    QPushButton* restoreBtn() const { return m_restoreBtn; }
    QPushButton* cancelBtn() const { return m_cancelBtn; }
    BackupDataSource* dataSource() const { return m_dataSource; }

private:
    QTableView* m_tableView = nullptr;
    QPushButton* m_restoreBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_helpBtn = nullptr;
    BackupDataSource* m_dataSource = nullptr;
};
