#pragma once
// LogPanel: the one panel listing what operations could not do (imports,
// exports, captures, synchronisation), with date, item and error. It comes
// up on the first flush that has entries, refreshes every 0.5 s while
// visible and only when entries changed, exports to a text file and clears.

#include "platform/gui/ActionRouter.h"
#include "platform/gui/TableView.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

class LogDatasource;

class LogView : public TableView, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Sorts the data source first.
    void reloadData() override;
    // The menu for a click on a row: the row is selected when it was not.
    QMenu* menuForRow(int row);
    // Shows every selected entry's file in the file manager; one beep
    // when any of them cannot be shown (a vanished path, none at all).
    Q_INVOKABLE void showLogPathInFinder(QObject* sender = nullptr);
    Q_INVOKABLE void revealLogItem(QObject*) {}
    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateUserInterfaceItem(platform::ActionItem* item) override
    {
        return validateMenuItem(item);
    }
    LogDatasource* log() const;
    // Rows selected that have a path.
    bool selectedRowsHavePaths() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};

class LogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMilliseconds = 500;
    static constexpr int kRightInset = 3;
    static constexpr int kBottomInset = 4;
    static inline const QString kAutosaveName = QStringLiteral("LogPanel");
    static inline const QString kHelpAnchor = QStringLiteral("windows-log.html");

    explicit LogPanel(QWidget* parent = nullptr);
    ~LogPanel() override;

    static LogPanel* sharedInstance();
    // Without a panel: made and shown; with one: refreshed.
    static void flush();
    // With a panel: refreshed; without: the entries just move in.
    static void flushIfNecessary();
    static void flushAndOrderFront();

    // The timer's work: reloads when visible and entries changed; YES
    // when it reloaded.
    bool updateHandler();
    Q_INVOKABLE void exportLog(QObject* sender = nullptr);
    // The export's answer; YES when written (an alert tells why not).
    bool exportLogToPath(const QString& path);
    Q_INVOKABLE void clearLog(QObject* sender = nullptr);
    Q_INVOKABLE void showHelp(QObject* sender = nullptr);

    LogView* logView() const { return m_logView; }
    bool isRefreshing() const { return m_timer.isActive(); }
    int reloads() const { return m_reloads; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    LogView* m_logView = nullptr;
    QTimer m_timer;
    int m_reloads = 0;
};
