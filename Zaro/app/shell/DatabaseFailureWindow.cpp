#include "Zaro/app/shell/DatabaseFailureWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("", text);
}

QString abbreviated(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

DatabaseFailureWindow::DatabaseFailureWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DatabaseFailureWindow"));
    const QString name = QCoreApplication::applicationName();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Zaro") : name);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_heading->setFont(bold);
    m_heading->setWordWrap(true);
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setWordWrap(true);
    m_reason->setTextFormat(Qt::PlainText);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* note = new QLabel(localized("A database you open or make here is used until you quit; "
                                      "the next start tries the default database again."),
                            this);
    note->setWordWrap(true);
    note->setEnabled(false);

    auto* text = new QVBoxLayout;
    text->setSpacing(10);
    text->addWidget(m_heading);
    text->addWidget(m_reason);
    text->addWidget(m_path);
    text->addWidget(note);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon);
    top->addLayout(text, 1);

    m_open = new QPushButton(localized("Open Another Database..."), this);
    m_new = new QPushButton(localized("New Database..."), this);
    m_restore = new QPushButton(localized("Restore Backup..."), this);
    m_quit = new QPushButton(localized("Quit"), this);
    m_open->setDefault(true);
    connect(m_open, &QPushButton::clicked, this,
            &DatabaseFailureWindow::openAnotherDatabaseRequested);
    connect(m_new, &QPushButton::clicked, this, &DatabaseFailureWindow::newDatabaseRequested);
    connect(m_restore, &QPushButton::clicked, this, &DatabaseFailureWindow::restoreBackupRequested);
    connect(m_quit, &QPushButton::clicked, this, &DatabaseFailureWindow::quitRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_quit);
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_new);
    buttons->addWidget(m_open);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    setMinimumWidth(560);
}

void DatabaseFailureWindow::setFailure(const QString& name, const QString& path,
                                       const QString& reason)
{
    m_heading->setText(localized("The database \u201c%1\u201d could not be opened.").arg(name));
    m_reason->setText(reason);
    m_path->setText(abbreviated(path));
}

QString DatabaseFailureWindow::reason() const
{
    return m_reason->text();
}

void DatabaseFailureWindow::setCanRestoreBackup(bool can)
{
    m_restore->setEnabled(can);
}

void DatabaseFailureWindow::dismiss()
{
    m_dismissed = true;
    close();
}

void DatabaseFailureWindow::closeEvent(QCloseEvent* event)
{
    // Without a database this window is the program: closing it quits, and
    // the quit dismisses it.
    if (!m_dismissed) emit quitRequested();
    event->setAccepted(m_dismissed);
}
