/*
 * Keeps a running count with its label and announces both through badgeChanged. Increasing and
 * resetting update m_count before calling setLabel, so listeners get a matching pair. The delayed
 * reset is an action on the performer, found again by object and name.
 */
#include "Zaro/scripting/bridge/Badge.h"

#include "platform/DelayedPerform.h"

#include <QtCore/QCoreApplication>

Badge::Badge(platform::DelayedPerform* performer, QObject* parent)
    : QObject(parent), m_performer(performer ? performer : &platform::DelayedPerform::shared())
{
}

Badge& Badge::shared()
{
    static Badge* badge = new Badge(nullptr, QCoreApplication::instance());
    return *badge;
}

void Badge::increaseBadgeLabel()
{
    ++m_count;
    setLabel(QString::number(m_count));
}

void Badge::resetBadgeLabel(QObject*)
{
    // Tested when the reset runs, so a lock taken during the delay still keeps the count.
    if (m_count == 0 || m_lock > 0) return;
    m_count = 0;
    setLabel(QString());
}

void Badge::resetBadgeLabelDelayed()
{
    m_performer->schedule(this, kResetAction, kResetDelay, [this] { resetBadgeLabel(); });
}

void Badge::cancelResetBadgeLabelDelayed()
{
    m_performer->cancel(this, kResetAction);
}

bool Badge::isResetPending() const
{
    return m_performer->isPending(const_cast<Badge*>(this), kResetAction);
}

void Badge::setLabel(const QString& label)
{
    m_label = label;
    Q_EMIT badgeChanged(m_label, m_count);
}
