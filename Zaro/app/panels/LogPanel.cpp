/*
 * Shows the shared log datasource in a table inside a window and keeps it current while the window
 * is open. Code elsewhere enters through the static flush calls, which find the one live panel
 * through a guarded pointer or build it on demand. Showing the window starts a timer whose ticks
 * end in updateHandler, which flushes the datasource and reloads the table only if the changed
 * mark is set; closing stops the timer and stores frame and columns. The list maps row numbers
 * directly to datasource entries, for the context menu as well as for validation.
 */
#include "Zaro/app/panels/LogPanel.h"

#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/app/panels/PanelsWiring.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"
#include "platform/gui/LogDatasource.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// A guarded pointer, so it reads null once the panel is destroyed; closing leads to that through
// WA_DeleteOnClose, and the next request then builds a new panel.
QPointer<LogPanel> g_panel;
} // namespace

// ------------------------------------------------------------------ the list

LogView::LogView(QWidget* parent) : TableView(parent)
{
    setObjectName(QStringLiteral("logView"));
    setAllowsMultipleSelection(true);
    setAlternatingRowColors(true);
    setDragEnabled(false);
    // The identifiers are lookup keys: the panel's constructor fetches the "date" column by this
    // string to highlight it.
    const struct {
        const char* identifier;
        const char* title;
        double width;
    } columns[] = {{"date", "Date", 150}, {"address", "Item", 260}, {"error", "Error", 320}};
    for (const auto& c : columns) {
        auto* column = new TableColumn(QString::fromLatin1(c.identifier),
                                       panels::localized(QString::fromLatin1(c.title)));
        column->setWidth(c.width);
        addTableColumn(column);
    }
    m_menu = new QMenu(this);
    // The selector string must stay the same as the one tested in validateMenuItem, or the item
    // would remain enabled for rows without a path.
    auto* show = new platform::ActionItem(panels::localized("MainMenu", QStringLiteral("Show In Finder")),
                                          QStringLiteral("showLogPathInFinder:"), m_menu);
    show->setTarget(this);
    m_menu->addAction(show);
    platform::ActionRouter::shared().attachMenu(m_menu);
    setDataSource(LogDatasource::sharedDatasource());
}

LogDatasource* LogView::log() const { return LogDatasource::sharedDatasource(); }

// Sorts first, since a table row is used as an index into entries() and both must follow the same
// order.
void LogView::reloadData()
{
    log()->sort();
    TableView::reloadData();
}

QMenu* LogView::menuForRow(int row)
{
    // A right click outside the selection moves it to the clicked row, while one inside keeps a
    // multiple selection, so the command acts on all of it. Below the last row the selection is
    // left alone.
    if (row >= 0 && !isRowSelected(row)) selectRowIndex(row);
    return m_menu;
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    // The row lookup needs viewport coordinates, so the global position is mapped there instead of
    // using the event's position in this widget.
    QMenu* menu = menuForRow(rowAtPoint(viewport()->mapFromGlobal(event->globalPos())));
    platform::ActionRouter::shared().popUpContextMenu(menu, this, event->globalPos());
    event->accept();
}

// True only if something is selected and each selected row has a path. With three rows selected
// and one path empty the result is false, which disables the menu item.
bool LogView::selectedRowsHavePaths() const
{
    const QList<int> rows = selectedRowIndexes();
    if (rows.isEmpty()) return false;
    const QList<LogEntry>& entries = log()->entries();
    for (int row : rows)
        if (row < 0 || row >= entries.size() || entries.at(row).path.isEmpty()) return false;
    return true;
}

void LogView::showLogPathInFinder(QObject*)
{
    const QList<LogEntry>& entries = log()->entries();
    bool failed = false;
    for (int row : selectedRowIndexes()) {
        // A row beyond the current entries yields an empty path and counts as failed instead of
        // reading out of range.
        const QString path = row >= 0 && row < entries.size() ? entries.at(row).path : QString();
        if (path.isEmpty() || !QFileInfo::exists(path) ||
            !platform::Workspace::shared().selectFile(path, QString()))
            failed = true;
    }
    // Failures are collected, so the remaining rows are still tried and several bad paths give one
    // beep.
    if (failed) platform::beep();
}

bool LogView::validateMenuItem(platform::ActionItem* item)
{
    const QString selector = item->selector();
    if (selector == QLatin1String("showLogPathInFinder:") ||
        selector == QLatin1String("revealLogItem:"))
        return selectedRowsHavePaths();
    return true;
}

// ----------------------------------------------------------------- the panel

LogPanel::LogPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Log"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(panels::localized(QStringLiteral("Log")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_logView = new LogView(this);
    layout->addWidget(m_logView);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setFixedWidth(28);
    auto* clear = new QPushButton(panels::localized(QStringLiteral("Clear")), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    auto* exportButton = new QPushButton(panels::localized(QStringLiteral("Export...")), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(exportButton);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearLog(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportLog(); });

    m_logView->setAutosaveName(kAutosaveName);
    m_logView->setAutosaveTableColumns(true);
    m_logView->restoreTableColumns();
    m_logView->highlightColumn(m_logView->tableColumnWithIdentifier(QStringLiteral("date")), true);
    LogDatasource::sharedDatasource()->sortByKey(0, true);
    resize(760, 320);
    // Without a restored frame the panel goes to the bottom right of the active window's screen,
    // or of the primary screen if no window is active.
    if (!panels::restoreFrame(this, kAutosaveName)) {
        // In the corner of the screen the user works on.
        QWidget* active = QApplication::activeWindow();
        if (QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // QRect::right() is left + width - 1, hence the + 1. On an area 1920 wide starting at
            // 0, right() is 1919, so a 760 wide panel lands at x = 1160 less the inset; the
            // vertical position works alike.
            move(area.right() + 1 - kRightInset - width(),
                 area.bottom() + 1 - kBottomInset - height());
        }
    }
    // Flush, reload, then reset: the table starts with the pending entries, and the first timer
    // tick does not reload them again. The timer itself starts in showEvent.
    LogDatasource::sharedDatasource()->flush();
    m_logView->reloadData();
    LogDatasource::sharedDatasource()->resetChanged();
    m_timer.setInterval(kRefreshMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { updateHandler(); });
    g_panel = this;
}

LogPanel::~LogPanel()
{
    // Clears the pointer only if it still names this panel, so a newer one stays registered.
    if (g_panel == this) g_panel = nullptr;
    // The child view still exists here, as QWidget deletes its children after this body. It is
    // detached from the shared datasource before that.
    m_logView->setDataSource(nullptr);
}

LogPanel* LogPanel::sharedInstance() { return g_panel.data(); }

void LogPanel::flush()
{
    if (LogPanel* panel = sharedInstance()) {
        panel->updateHandler();
        return;
    }
    // The constructor has already flushed and loaded the entries, so no updateHandler call is
    // needed on this path.
    auto* panel = new LogPanel;
    panel->show();
    panel->raise();
}

void LogPanel::flushIfNecessary()
{
    // Unlike flush(), this never opens a window; without a panel only the datasource is flushed.
    if (LogPanel* panel = sharedInstance())
        panel->updateHandler();
    else
        LogDatasource::sharedDatasource()->flush();
}

void LogPanel::flushAndOrderFront()
{
    LogPanel* panel = sharedInstance();
    if (!panel) panel = new LogPanel;
    panel->show();
    panel->raise();
    panel->activateWindow();
    // Must follow show(), because updateHandler returns at once while the panel is invisible.
    panel->updateHandler();
}

// Returns true only if the table was reloaded. A hidden panel does nothing, not even flush the
// datasource.
bool LogPanel::updateHandler()
{
    if (!isVisible()) return false;
    LogDatasource* log = LogDatasource::sharedDatasource();
    log->flush();
    if (!log->hasChanged()) return false;
    // The mark is cleared before reloading, so a change marked during the reload is still picked
    // up by the next call.
    log->resetChanged();
    m_logView->reloadData();
    m_logView->viewport()->update();
    ++m_reloads;
    return true;
}

void LogPanel::exportLog(QObject*)
{
    platform::SavePanelRequest request;
    request.title = panels::localized(QStringLiteral("Save"));
    request.prompt = request.title;
    request.requiredFileType = QStringLiteral("log");
    request.directory = QDir::homePath();
    // The panel may be closed and deleted before the save sheet answers, so the callback holds a
    // guarded pointer and checks it before use.
    QPointer<LogPanel> self(this);
    platform::beginSavePanelSheet(this, request, [self](int code, const QString& path) {
        if (self && code == platform::PanelOKButton) self->exportLogToPath(path);
    });
}

bool LogPanel::exportLogToPath(const QString& path)
{
    QString error;
    if (LogDatasourceZaro::exportLog(path, &error)) return true;
    // A failed export says so rather than leaving the user to find no file.
    platform::AlertRequest alert;
    alert.title = panels::localized(QStringLiteral("The log could not be exported."));
    alert.message = error;
    platform::beginAlertSheet(this, alert, [](int) {});
    return false;
}

void LogPanel::clearLog(QObject*)
{
    LogDatasource::sharedDatasource()->clear();
    m_logView->reloadData();
    // The table already shows the cleared log, so the mark is dropped to spare the next tick a
    // second reload.
    LogDatasource::sharedDatasource()->resetChanged();
}

void LogPanel::showHelp(QObject*) { panels::showHelpAnchor(kHelpAnchor); }

void LogPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
    // The frame's size is known once the window shows, and again once the
    // window manager has framed it.
    panels::keepOnScreen(this);
    // A zero delay runs this once control returns to the event loop; with the panel as context,
    // the call is dropped if the panel is deleted first.
    QTimer::singleShot(0, this, [this] { panels::keepOnScreen(this); });
}

void LogPanel::closeEvent(QCloseEvent* event)
{
    m_timer.stop();
    panels::saveFrame(this, kAutosaveName);
    m_logView->saveTableColumns();
    QWidget::closeEvent(event);
}

void panels::installLogPresenter()
{
    // Presenting the log thus means flush(): an open panel is updated in place, otherwise a new
    // one is created and raised.
    LogDatasourceZaro::setLogPresenter([] { LogPanel::flush(); });
}
