#pragma once
// The window the program shows when it has no database: the default one
// could not be opened. It says why and where, and offers to open another
// database, make a new one, restore a backup of the default one, or quit.
// Closing it quits. The delegate answers its signals
// (ZaroDelegateDatabasesFailure.cpp).

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

class DatabaseFailureWindow : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseFailureWindow(QWidget* parent = nullptr);

    // name: the database's folder name; reason: why it is not open.
    void setFailure(const QString& name, const QString& path, const QString& reason);
    QString reason() const;
    void setCanRestoreBackup(bool can);
    // Closes it for good (without asking to quit).
    void dismiss();

    QPushButton* openButton() const { return m_open; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* quitButton() const { return m_quit; }

signals:
    void openAnotherDatabaseRequested();
    void newDatabaseRequested();
    void restoreBackupRequested();
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_heading = nullptr;
    QLabel* m_reason = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_quit = nullptr;
    bool m_dismissed = false;
};
