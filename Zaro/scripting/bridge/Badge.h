#pragma once
// The count of records that arrived from outside (command URLs, Services,
// background downloads), shown on the launcher entry and in the tray icon's
// tool tip. It returns to 0 when the program resigns active, unless a lock
// is held. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

namespace platform {
class DelayedPerform;
}

class Badge : public QObject {
    Q_OBJECT
public:
    static constexpr double kResetDelay = 0.2;
    static inline const QString kResetAction = QStringLiteral("resetBadgeLabel:");

    // performer: where the delayed reset is scheduled (null: the shared one).
    explicit Badge(platform::DelayedPerform* performer = nullptr, QObject* parent = nullptr);

    int count() const { return m_count; }
    int lockCount() const { return m_lock; }
    // "%d" of the count; empty when the count is 0.
    QString label() const { return m_label; }

    void increaseBadgeLabel();
    // The sender is ignored; nothing while locked or at 0.
    void resetBadgeLabel(QObject* sender = nullptr);
    void resetBadgeLabelDelayed();
    void cancelResetBadgeLabelDelayed();
    bool isResetPending() const;
    void lockBadgeLabel() { ++m_lock; }
    void unlockBadgeLabel()
    {
        if (m_lock > 0) --m_lock;
    }

    static Badge& shared();

Q_SIGNALS:
    // The label changed (count 0: the badge is hidden).
    void badgeChanged(const QString& label, int count);

private:
    void setLabel(const QString& label);

    platform::DelayedPerform* m_performer;
    int m_count = 0;
    int m_lock = 0;
    QString m_label;
};
