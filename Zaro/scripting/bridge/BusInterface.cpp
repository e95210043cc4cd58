/*
 * Publishes one object on a D-Bus connection and turns the calls it receives into calls on the
 * script command handlers, the URL commands and the Services entries. registerOn keeps the
 * connection, and two flags record what was obtained on it, so that unregister gives back just
 * that. Group UUIDs come in through destination and pasteboards through pasteboardFromMap; records
 * go out through pairOf and property values through busValue. forwardToRunning is the calling side
 * of Open, used by a second process to reach the object the first one registered. LauncherEntry
 * stands apart: it sends a signal and receives nothing.
 */
#include "Zaro/scripting/bridge/BusInterface.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/ServicesProvider.h"
#include "Zaro/scripting/bridge/URLCommands.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Log.h"

#include <QtCore/QMetaProperty>
#include <QtCore/QMimeData>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusMetaType>

namespace {

// The reply has either two elements or none: a null proxy and a proxy without a krecord() both
// give the empty list. The database ID comes first, the order in which GetRecordProperty takes the
// two numbers back.
QList<uint> pairOf(const ZRRecordPtr& record)
{
    if (!record || !record->krecord()) return {};
    return {record->dbID(), record->krecordID()};
}

} // namespace

BusInterface::BusInterface(VarnoApplication& handlers, ServicesProvider& services,
                           URLCommands& urls, QObject* parent)
    : QObject(parent), m_handlers(handlers), m_services(services), m_urls(urls),
      m_connection(QString())
{
    // Done in the constructor so that QtDBus can marshal the record pairs before registerOn
    // exposes the slots that return them.
    qDBusRegisterMetaType<QList<uint>>();
}

BusInterface::~BusInterface()
{
    // QtDBus forgets a destroyed object by itself, but a claimed name would stay with the
    // connection for as long as that lives.
    unregister();
}

// The object goes up before the name is claimed, so a caller who finds the name also finds the
// object. When the name is taken the answer is false, yet the object stays registered until
// unregister runs.
bool BusInterface::registerOn(const QDBusConnection& connection, bool claimName)
{
    // Has to come before m_connection is replaced, because unregister works on the connection
    // stored at that time.
    unregister();
    m_connection = connection;
    if (!m_connection.isConnected()) {
        platform::log(QStringLiteral("The session bus cannot be reached: %1")
                          .arg(m_connection.lastError().message()));
        return false;
    }
    // Exports the slots marked Q_SCRIPTABLE and no others, so a new bus method needs that mark,
    // and inherited slots such as deleteLater stay unreachable.
    if (!m_connection.registerObject(QLatin1String(kPath), this,
                                     QDBusConnection::ExportScriptableSlots)) {
        platform::log(QStringLiteral("The session bus refused the object %1.").arg(QLatin1String(kPath)));
        return false;
    }
    m_registered = true;
    if (claimName) {
        if (!m_connection.registerService(QLatin1String(kService))) {
            platform::log(QStringLiteral("The session bus name %1 is taken: %2")
                              .arg(QLatin1String(kService), m_connection.lastError().message()));
            return false;
        }
        m_claimed = true;
    }
    return true;
}

void BusInterface::unregister()
{
    // The name goes first, the reverse of registerOn, so it does not point to a missing object.
    // The flags make a second call do nothing.
    if (m_claimed) m_connection.unregisterService(QLatin1String(kService));
    if (m_registered) m_connection.unregisterObject(QLatin1String(kPath));
    m_claimed = m_registered = false;
}

bool BusInterface::forwardToRunning(const QDBusConnection& connection, const QStringList& arguments,
                                    int timeoutMilliseconds)
{
    if (!connection.isConnected() || !connection.interface()) return false;
    // Asking for an owner first avoids a call to an unowned name, which the bus could answer by
    // trying to start a service.
    const QDBusReply<bool> owned = connection.interface()->isServiceRegistered(QLatin1String(kService));
    if (!owned.isValid() || !owned.value()) return false;
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                          QLatin1String(kInterface), QStringLiteral("Open"));
    // The whole list is one argument, an array of strings, to match the signature of Open.
    message << arguments;
    // A timeout comes back as an error message and so counts as false, although the other program
    // may still carry out the call later.
    const QDBusMessage reply = connection.call(message, QDBus::Block, timeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The handlers get one of three values: an invalid variant when no group was named, the proxy of
// the record found, or the unknown UUID as text. Whether the record found can hold children is not
// tested here.
QVariant BusInterface::destination(const QString& uuid) const
{
    if (uuid.isEmpty()) return QVariant();
    KRecord* group = KBase2::recordWithUUIDInKBases(uuid);
    // An unknown group is handed on as it came, so the handler names it in
    // its invalid-destination line.
    return group ? zrscript::value(ZRRecord::recordWithKRecord(group)) : QVariant(uuid);
}

QList<uint> BusInterface::GetRecordWithUUID(const QString& uuid)
{
    return pairOf(m_handlers.getRecordWithUUIDCmd(QVariant(uuid), true));
}

QList<uint> BusInterface::CreateBookmark(const QString& name, const QString& url,
                                         const QString& groupUUID)
{
    // Another program's bookmark opens only what a bookmark may open.
    if (!URLCommands::isAllowedBookmarkLocation(url)) {
        platform::log(QStringLiteral("CreateBookmark: the location %1 is not taken.").arg(url));
        return {};
    }
    return pairOf(m_handlers.createLinkCmdName(QVariant(name), QVariant(url), destination(groupUUID)));
}

QList<uint> BusInterface::CreateGroup(const QString& name, const QString& parentUUID)
{
    return pairOf(m_handlers.createGroupCmdName(QVariant(name), destination(parentUUID)));
}

// D-Bus has no null, so a null value becomes the empty string. Lists and maps are converted item
// by item through this same function, and types without a case of their own go out as text.
QVariant BusInterface::busValue(const QVariant& value)
{
    if (zrscript::isNull(value)) return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // Normalised to UTC: 14:30 at UTC+2 leaves as 12:30:00 with a Z at the end.
        return value.toDateTime().isValid() ? value.toDateTime().toUTC().toString(Qt::ISODate)
                                            : QString();
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QStringList:
        return value;
    case QMetaType::Float:
        // D-Bus has no single-precision type, so the value is widened.
        return double(value.toFloat());
    case QMetaType::QVariantList: {
        // The items lose their types: 1, true and "a" arrive as the texts "1", "true" and "a".
        QStringList texts;
        for (const QVariant& item : value.toList()) texts << busValue(item).toString();
        return texts;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(it.key(), QVariant::fromValue(QDBusVariant(busValue(it.value()))));
        return map;
    }
    default:
        return value.toString();
    }
}

QDBusVariant BusInterface::GetRecordProperty(uint database, uint record, const QString& property)
{
    // Mind the order: recordWithID takes the record first, the bus method the database first.
    const ZRRecordPtr proxy = ZRRecord::recordWithID(record, database);
    const QByteArray name = property.toUtf8();
    // An unknown name gives -1, which is below propertyOffset() as well, so one comparison turns
    // away both unknown and inherited properties.
    const int index = proxy->metaObject()->indexOfProperty(name.constData());
    // Only the proxy's own script properties, not those of QObject.
    if (property.isEmpty() || index < proxy->metaObject()->propertyOffset()) {
        zrscript::logInvalidArgument(QVariant(property), "GetRecordProperty");
        return QDBusVariant(QString());
    }
    // Tested after the name, so a wrong property is logged even when the record does not exist.
    if (!proxy->krecord()) return QDBusVariant(QString());
    return QDBusVariant(busValue(proxy->metaObject()->property(index).read(proxy.get())));
}

bool BusInterface::HandleURL(const QString& url)
{
    return m_urls.handleURL(url, false);
}

void BusInterface::Open(const QStringList& arguments)
{
    // Without a callback the call still succeeds on the bus, and forwardToRunning in the other
    // process returns true.
    if (openArguments) openArguments(arguments);
}

std::unique_ptr<QMimeData> BusInterface::pasteboardFromMap(const QVariantMap& map)
{
    auto data = std::make_unique<QMimeData>();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QVariant value = it.value();
        // Values in a map from the bus may still be wrapped in a QDBusVariant; the content is
        // taken out before its type is looked at.
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        // Text and bytes are brought to one form, UTF-8 bytes, so a caller may send either for a
        // MIME type.
        const QByteArray bytes = value.typeId() == QMetaType::QString ? value.toString().toUtf8()
                                                                       : value.toByteArray();
        if (it.key() == QLatin1String("text/plain"))
            data->setText(QString::fromUtf8(bytes));
        else if (it.key() == QLatin1String("text/html"))
            data->setHtml(QString::fromUtf8(bytes));
        else if (!it.key().isEmpty())
            data->setData(it.key(), bytes);
    }
    return data;
}

bool BusInterface::TakeRichNote(const QVariantMap& pasteboard, const QString& userData)
{
    // The QMimeData is a temporary that dies at the end of this statement, so the service may use
    // the pointer during the call but must not keep it. The same holds for the six entries below.
    return m_services.takeRichNoteService(pasteboardFromMap(pasteboard).get(), userData);
}

bool BusInterface::TakePlainNote(const QVariantMap& pasteboard, const QString& userData)
{
    return m_services.takePlainNoteService(pasteboardFromMap(pasteboard).get(), userData);
}

bool BusInterface::TakeWebArchive(const QVariantMap& pasteboard, const QString& userData)
{
    return m_services.takeWebArchiveService(pasteboardFromMap(pasteboard).get(), userData);
}

bool BusInterface::AppendRichNote(const QVariantMap& pasteboard, const QString& userData)
{
    return m_services.appendRichNoteService(pasteboardFromMap(pasteboard).get(), userData);
}

bool BusInterface::AppendPlainNote(const QVariantMap& pasteboard, const QString& userData)
{
    return m_services.appendPlainNoteService(pasteboardFromMap(pasteboard).get(), userData);
}

void BusInterface::Summarize(const QVariantMap& pasteboard, const QString& userData)
{
    m_services.summarizeService(pasteboardFromMap(pasteboard).get(), userData);
}

void BusInterface::Lookup(const QVariantMap& pasteboard, const QString& userData)
{
    m_services.lookupService(pasteboardFromMap(pasteboard).get(), userData);
}

// --- The launcher entry ------------------------------------------------------------------

LauncherEntry::LauncherEntry(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
}

// True means that the signal was queued for sending, not that a launcher displayed it. A count of
// 0 sends count-visible as false, which hides the badge; 5 shows it.
bool LauncherEntry::update(int count)
{
    if (!m_connection.isConnected()) return false;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface),
                                                     QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("count"), qint64(count)},
                                 {QStringLiteral("count-visible"), count != 0}};
    signal << kApplicationURI << properties;
    return m_connection.send(signal);
}
