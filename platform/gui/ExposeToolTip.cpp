/*
 * Shows one shared, screen-centred message panel that floats above other windows and can close
 * itself after a delay. The static functions all work on the instance from sharedToolTip, and a
 * delayed perform under the key "orderOut" does the timed closing. Opening again reuses the panel
 * with new text.
 */
#include "platform/gui/ExposeToolTip.h"

#include "platform/DelayedPerform.h"
#include "platform/gui/Appearance.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

ExposeToolTip::ExposeToolTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_performer(new platform::DelayedPerform)
{
    // Leaves the corners outside the rounded panel of paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Together with the next attribute this keeps the panel passive: it takes neither the focus
    // nor mouse clicks.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("ExposeToolTip"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 18, 28, 18);
    m_label = new QLabel;
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont font = platform::boldSystemFont(22);
    m_label->setFont(font);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(p);
    layout->addWidget(m_label);
}

ExposeToolTip::~ExposeToolTip()
{
    delete m_performer;
}

ExposeToolTip* ExposeToolTip::sharedToolTip()
{
    static ExposeToolTip* tip = new ExposeToolTip; // kept for the process
    return tip;
}

void ExposeToolTip::setClock(platform::Clock* clock)
{
    // Null goes back to the system clock.
    m_performer->setClock(clock ? clock : platform::Clock::system());
}

QString ExposeToolTip::text() const
{
    return m_label->text();
}

void ExposeToolTip::openExposeToolTip(const QString& text, QScreen* screen, double delay)
{
    ExposeToolTip* tip = sharedToolTip();
    tip->m_label->setText(text);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    // One line when it fits two thirds of the screen, else wrapped there.
    const int widest = std::max(200, area.width() * 2 / 3);
    const int needed = QFontMetrics(tip->m_label->font()).horizontalAdvance(text) + 4;
    // The width is fixed before adjustSize so that the wrapped height follows from it. On a screen
    // 1280 wide the text may take 853 before it wraps.
    tip->m_label->setFixedWidth(std::min(needed, widest));
    tip->adjustSize();
    QRect frame(QPoint(), tip->size());
    frame.moveCenter(area.center());
    tip->setGeometry(frame);
    tip->show();
    tip->raise();
    // A delay of 0 or less keeps the panel open until closed, so a closing still pending from an
    // earlier message must be cancelled.
    if (delay > 0)
        tip->m_performer->schedule(tip, QStringLiteral("orderOut"), delay, [] { closeExposeToolTip(); });
    else
        tip->m_performer->cancel(tip, QStringLiteral("orderOut"));
}

void ExposeToolTip::closeExposeToolTip()
{
    ExposeToolTip* tip = sharedToolTip();
    tip->m_performer->cancel(tip, QStringLiteral("orderOut"));
    tip->hide();
}

bool ExposeToolTip::isExposeToolTipOpen()
{
    return sharedToolTip()->isVisible();
}

void ExposeToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 200));
    painter.drawRoundedRect(rect(), 16, 16);
}
