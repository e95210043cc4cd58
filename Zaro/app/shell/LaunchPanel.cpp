/*
 * Builds a small frameless splash widget that also serves as a ProgressHandler. beginProgress and
 * endProgress keep a nesting depth, which isProgressStarted reads, while resetProgress and
 * stepProgress move the bar without touching it. Titles and info strings from the progress calls
 * are ignored; the visible text changes through setInfoText.
 */
#include "Zaro/app/shell/LaunchPanel.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

LaunchPanel::LaunchPanel(const QString& version, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("LaunchPanel2"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    auto* name = new QLabel(QStringLiteral("Zaro"), this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    name->setFont(big);
    auto* versionLabel = new QLabel(QCoreApplication::translate("", "Version %1").arg(version), this);
    m_info = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0);
    layout->addWidget(name);
    layout->addWidget(versionLabel);
    layout->addStretch(1);
    layout->addWidget(m_info);
    layout->addWidget(m_bar);
    setFixedSize(420, 220);
    // Needs the fixed size set above. On an available area of 1920 x 1040 at the origin, (959,
    // 519) minus (209, 109) puts the corner at (750, 410).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

LaunchPanel::~LaunchPanel() = default;

QString LaunchPanel::infoText() const
{
    return m_info->text();
}

void LaunchPanel::setInfoText(const QString& text)
{
    m_info->setText(text);
    // Draws before returning; update() would wait for the event loop, which start-up work may be
    // holding up.
    m_info->repaint();
}

void LaunchPanel::beginProgress(const QString& title, int steps, bool cancel, bool show,
                                bool events)
{
    (void)title, (void)cancel, (void)show, (void)events;
    ++m_depth;
    // Without a positive step count the range is 0 to 0, which Qt shows as a busy bar.
    m_bar->setRange(0, steps > 0 ? steps : 0);
    m_bar->setValue(0);
}

void LaunchPanel::resetProgress(const QString& title, int steps, bool cancel)
{
    (void)title, (void)cancel;
    m_bar->setRange(0, steps > 0 ? steps : 0);
    m_bar->setValue(0);
}

void LaunchPanel::endProgress()
{
    if (m_depth > 0)
        --m_depth;
}

void LaunchPanel::setInfo(const QString& info)
{
    (void)info;
}

bool LaunchPanel::stepProgress(const QString& info, bool displayImmediately)
{
    (void)info;
    // A busy bar has maximum 0 and is not advanced. With 3 steps, a fourth call leaves the value
    // at 3.
    if (m_bar->maximum() > 0)
        m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
    if (displayImmediately)
        m_bar->repaint();
    return true;
}
