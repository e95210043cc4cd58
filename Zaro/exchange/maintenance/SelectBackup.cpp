/*
 * Lets the user pick one of the backups inside a database package and answers its name.
 * selectBackupOfPackage finds or makes the shared dialog, refills it through setPackagePath, runs
 * it and reads the selection if the run ended with the restore code. The rows come from backupRows
 * as maps of ready-made texts, which the table model looks up by column identifier. Nothing is
 * restored here: the Restore button merely closes the dialog with its code.
 */
#include "Zaro/exchange/maintenance/SelectBackup.h"
#include "Zaro/gui/HelpPages.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/files/NumberedBackups.h"
#include "Zaro/database/KBase2.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace {

// The QPointer turns null when the dialog is destroyed, so sharedInstance does not hand out a
// dangling pointer.
QPointer<SelectBackup> gShared;
SelectBackup::ModalRunner gRunner;

QString localized(const char* text)
{
    return QCoreApplication::translate("Panels", text);
}

// Every file below the folder, links not followed.
qint64 sizeOfFolder(const QString& folder)
{
    qint64 size = 0;
    // Without the Hidden and System flags the iterator would leave such files out and the total
    // would be too small.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}

} // namespace

// --- BackupDataSource --------------------------------------------------------------------

BackupDataSource::BackupDataSource(QObject* parent) : QAbstractTableModel(parent) {}

// The order fixes the columns: the titles in headerData and the resize modes in the constructor
// rely on the same positions, and backupRows must use these names as its keys.
QStringList BackupDataSource::columnIdentifiers()
{
    return {QStringLiteral("name"), QStringLiteral("date"), QStringLiteral("size")};
}

void BackupDataSource::removeAll()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void BackupDataSource::addObject(const QVariantMap& row)
{
    const int at = int(m_rows.size());
    // Views must be told before the list grows. With three rows present the new one gets index 3,
    // which is both the first and the last inserted row.
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
}

// An index out of range gives an empty map, so looking up a name in it yields a null string.
QVariantMap BackupDataSource::objectAtIndex(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index] : QVariantMap();
}

// The rows are flat: a valid parent is a cell, which has no children, so the answer for it must be
// 0.
int BackupDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BackupDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers().size());
}

QVariant BackupDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columnCount())
        return {};
    const QString identifier = columnIdentifiers().at(index.column());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows[index.row()].value(identifier).toString();
    if (role == Qt::TextAlignmentRole && identifier == QLatin1String("size"))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant BackupDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    // Same order as columnIdentifiers. QT_TRANSLATE_NOOP just marks the texts for the translation
    // tools; localized does the translating when the header is asked for.
    static const char* const titles[] = {QT_TRANSLATE_NOOP("Panels", "Name"),
                                         QT_TRANSLATE_NOOP("Panels", "Date"),
                                         QT_TRANSLATE_NOOP("Panels", "Size")};
    return localized(titles[section]);
}

// --- SelectBackup ----------------------------------------------------------------------------

SelectBackup::SelectBackup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectBackup"));
    setModal(true);
    m_dataSource = new BackupDataSource(this);

    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_dataSource);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tableView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // A double click does not go through the Restore button and its enabled state, so it checks
    // for a selection itself.
    connect(m_tableView, &QTableView::doubleClicked, this, [this] {
        if (!selectedBackup().isNull()) restore(this);
    });

    m_helpBtn = new QPushButton(localized("Help"), this);
    m_helpBtn->setObjectName(QStringLiteral("helpBtn"));
    m_cancelBtn = new QPushButton(localized("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_restoreBtn = new QPushButton(localized("Restore"), this);
    m_restoreBtn->setObjectName(QStringLiteral("restoreBtn"));
    m_restoreBtn->setDefault(true);
    connect(m_helpBtn, &QPushButton::clicked, this, [this] { showHelp(this); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancel(this); });
    connect(m_restoreBtn, &QPushButton::clicked, this, [this] { restore(this); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_helpBtn);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_restoreBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
    setWindowTitle(localized("Select Backup"));
    resize(460, 260);
    // move() takes the top left corner, so the dialog's own centre is subtracted. On an available
    // area of 1920 by 1080 at the origin, (959, 539) less (229, 129) puts the 460 by 260 dialog at
    // (730, 410).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The first panel made becomes the shared one, even when it was constructed directly; later
    // ones leave it in place.
    if (!gShared) gShared = this;
}

SelectBackup::~SelectBackup()
{
    // The view and the model are children, deleted by the base classes after this body. Detaching
    // them first keeps the view from reacting while the model goes.
    m_tableView->setModel(nullptr);
    // Another panel going away must not clear the pointer to the shared one.
    if (gShared == this) gShared = nullptr;
}

SelectBackup* SelectBackup::sharedInstance()
{
    return gShared.data();
}

void SelectBackup::setModalRunner(ModalRunner runner)
{
    gRunner = std::move(runner);
}

QList<QVariantMap> SelectBackup::backupRows(const QString& packagePath)
{
    QList<QVariantMap> rows;
    if (packagePath.isEmpty()) return rows;
    const QString backup = QDir(packagePath).absoluteFilePath(KBase2::backupFolderName());
    // Begins with a slash because it is appended straight to each backup's path.
    const QString firstNet =
        QStringLiteral("/%1-1.%2").arg(KBase2::netFileName(), KBase2::netFileExtension());
    for (const QString& path : varno::archivedPaths(backup)) {
        const QFileInfo net(path + firstNet);
        QVariantMap row;
        row.insert(QStringLiteral("name"), QFileInfo(path).fileName());
        row.insert(QStringLiteral("path"), path);
        // A backup without its first net file keeps its row and can still be chosen; just the date
        // stays empty.
        row.insert(QStringLiteral("date"),
                   net.exists() ? QLocale().toString(net.lastModified(), QLocale::ShortFormat)
                                : QString());
        // The traditional format counts in steps of 1024 with one decimal, so 1536 bytes read as
        // 1.5 kilobytes. The folder is walked in full for each row, so big backups slow down the
        // filling.
        row.insert(
            QStringLiteral("size"),
            QLocale().formattedDataSize(sizeOfFolder(path), 1, QLocale::DataSizeTraditionalFormat));
        rows.append(row);
    }
    return rows;
}

// Null becomes an empty path, for which backupRows has no rows: the list is emptied and Restore
// disabled.
void SelectBackup::setKBase(KBase2* kbase)
{
    setPackagePath(kbase ? kbase->resolvedPath() : QString());
}

void SelectBackup::setPackagePath(const QString& packagePath)
{
    m_dataSource->removeAll();
    for (const QVariantMap& row : backupRows(packagePath))
        m_dataSource->addObject(row);
    m_tableView->clearSelection();
    // Selecting the first row gives the default button a choice from the start; without rows the
    // button is disabled instead.
    if (m_dataSource->count() > 0) m_tableView->selectRow(0);
    m_restoreBtn->setEnabled(m_dataSource->count() > 0);
    setWindowTitle(localized("Select Backup"));
}

// Answers a null string unless exactly one row is selected; the double click tests for that null.
QString SelectBackup::selectedBackup() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (rows.size() != 1) return QString();
    return m_dataSource->objectAtIndex(rows.first().row()).value(QStringLiteral("name")).toString();
}

void SelectBackup::restore(QObject*)
{
    done(kRestoreCode);
}

void SelectBackup::cancel(QObject*)
{
    done(kCancelCode);
}

// Asks for the page "tools_verify.html" and leaves the dialog open.
void SelectBackup::showHelp(QObject*) { showHelpAnchor(kHelpAnchor + QStringLiteral(".html")); }

QString SelectBackup::selectBackup(QObject* sender, KBase2* kbase)
{
    (void)sender;
    if (!kbase) return QString();
    return selectBackupOfPackage(kbase->resolvedPath());
}

QString SelectBackup::selectBackupOfPackage(const QString& packagePath)
{
    SelectBackup* panel = sharedInstance();
    // Has no parent and is not deleted after the run. Its constructor registers it as the shared
    // panel, so the next run finds and refills it.
    if (!panel) panel = new SelectBackup;
    panel->setPackagePath(packagePath);
    const int code = gRunner ? gRunner(*panel) : panel->exec();
    QString choice;
    // The dialog outlives its run, so the selection can still be read. Closing the window rejects
    // the dialog with 0, which equals kCancelCode and leaves the choice null.
    if (code == kRestoreCode) choice = panel->selectedBackup();
    // exec() hides the dialog itself, but an installed runner may leave it visible.
    panel->hide();
    return choice;
}
