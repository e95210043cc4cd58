#pragma once
// How other programs of the user script the program: one object on the
// session bus (never the system bus), with the look-up and creating
// commands, the command URLs, the Services entries and the hand-over of a
// later launch's arguments. Each method checks its arguments as the script
// commands do (it calls the same handlers, which log a wrong value and
// answer nothing). Records travel as (database ID, record ID) pairs; an
// empty array is the null record.
//
// The launcher entry's count (the badge) is published on the same bus.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusVariant>

#include <functional>
#include <memory>

class QMimeData;
class ServicesProvider;
class URLCommands;
class VarnoApplication;

class BusInterface : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zaro.Zaro.Application")
public:
    static constexpr char kService[] = "org.zaro.Zaro";
    static constexpr char kPath[] = "/org/zaro/Zaro";
    static constexpr char kInterface[] = "org.zaro.Zaro.Application";

    BusInterface(VarnoApplication& handlers, ServicesProvider& services, URLCommands& urls,
                 QObject* parent = nullptr);
    ~BusInterface() override;

    // Puts the object on the connection, and claims the service name when
    // asked; NO (logged) when the bus refuses either.
    bool registerOn(const QDBusConnection& connection, bool claimName = true);
    void unregister();

    // A later launch's arguments (files and URLs; empty: show a window).
    std::function<void(const QStringList& arguments)> openArguments;

    // A later launch: hands its arguments to the program that holds the
    // name on the bus; NO when none does or it does not answer in time.
    static bool forwardToRunning(const QDBusConnection& connection, const QStringList& arguments,
                                 int timeoutMilliseconds = 3000);

    // The pasteboard a bus caller hands over: MIME type to bytes or text.
    static std::unique_ptr<QMimeData> pasteboardFromMap(const QVariantMap& map);
    // A property value as the bus can carry it (dates as ISO text).
    static QVariant busValue(const QVariant& value);

public Q_SLOTS:
    Q_SCRIPTABLE QList<uint> GetRecordWithUUID(const QString& uuid);
    Q_SCRIPTABLE QList<uint> CreateBookmark(const QString& name, const QString& url,
                                            const QString& groupUUID);
    Q_SCRIPTABLE QList<uint> CreateGroup(const QString& name, const QString& parentUUID);
    // A property of the record's proxy by its script name ("name", "url",
    // "tags", ...); an empty string for an unknown record or property.
    Q_SCRIPTABLE QDBusVariant GetRecordProperty(uint database, uint record,
                                                const QString& property);
    Q_SCRIPTABLE bool HandleURL(const QString& url);
    Q_SCRIPTABLE void Open(const QStringList& arguments);

    // Whether a note was made or appended to.
    Q_SCRIPTABLE bool TakeRichNote(const QVariantMap& pasteboard, const QString& userData);
    Q_SCRIPTABLE bool TakePlainNote(const QVariantMap& pasteboard, const QString& userData);
    Q_SCRIPTABLE bool TakeWebArchive(const QVariantMap& pasteboard, const QString& userData);
    Q_SCRIPTABLE bool AppendRichNote(const QVariantMap& pasteboard, const QString& userData);
    Q_SCRIPTABLE bool AppendPlainNote(const QVariantMap& pasteboard, const QString& userData);
    Q_SCRIPTABLE void Summarize(const QVariantMap& pasteboard, const QString& userData);
    Q_SCRIPTABLE void Lookup(const QVariantMap& pasteboard, const QString& userData);

private:
    QVariant destination(const QString& uuid) const;

    VarnoApplication& m_handlers;
    ServicesProvider& m_services;
    URLCommands& m_urls;
    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_claimed = false;
};

// The launcher entry's badge: com.canonical.Unity.LauncherEntry.Update
// with "count" and "count-visible", for the program's desktop entry.
class LauncherEntry : public QObject {
    Q_OBJECT
public:
    static constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
    static constexpr char kPath[] = "/org/zaro/Zaro/LauncherEntry";
    static inline const QString kApplicationURI = QStringLiteral("application://zaro.desktop");

    explicit LauncherEntry(const QDBusConnection& connection, QObject* parent = nullptr);
    // NO when the bus did not take the signal.
    bool update(int count);

private:
    QDBusConnection m_connection;
};
