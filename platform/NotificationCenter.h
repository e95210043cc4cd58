#pragma once
// Notifications posted by name: an observer asks for a name (or every name)
// and, optionally, only for one sending object; a post reaches every
// matching observer at once, in the order they were added, with the
// notification's name, object and user info.
//
// Main thread only. An observer that is a QObject is dropped when it is
// destroyed; a posting object that is destroyed is forgotten as a filter, so
// a new object at its address never matches. Where a sender exists and the
// receiver knows it, a Qt signal is enough; this centre is for names that
// travel between parts that do not know each other.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    QObject* object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter() override;

    static NotificationCenter& defaultCenter();

    // Calls handler for every post of name (every name when empty) whose
    // object is object (any object when null). observer owns the
    // registration: it is what removeObserver takes, and when it is
    // destroyed the registration goes with it. Returns a token that also
    // removes this one registration.
    quint64 addObserver(QObject* observer, const QString& name, QObject* object, Handler handler);

    // Removes the observer's registrations for name (every name when empty)
    // and object (every object when null).
    void removeObserver(QObject* observer, const QString& name = QString(),
                        QObject* object = nullptr);
    void removeObserver(quint64 token);

    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, QObject* object = nullptr,
                              const QVariantMap& userInfo = QVariantMap());

    // Registrations for name (every name counted when empty).
    int observerCount(const QString& name = QString()) const;

private:
    struct Entry {
        quint64 token;
        QObject* observer;
        QString name;
        QObject* object;
        QPointer<QObject> objectGuard; // detects a destroyed filter object
        bool objectGiven;
        Handler handler;
    };

    void observerDestroyed(QObject* observer);
    void watch(QObject* observer);

    std::vector<Entry> m_entries;
    QHash<QObject*, QMetaObject::Connection> m_watched;
    quint64 m_nextToken = 1;
};

} // namespace platform
