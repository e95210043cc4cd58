/*
 * Turns script values into the QVariant form that the command handlers take, and turns the
 * handlers' answers back into script values. A script run by evaluate calls a method of the global
 * "app"; that method passes its loosely typed arguments through arg, calls the handler object, and
 * sends the result back through answer or fromScriptValue. Both directions recurse through lists
 * and dictionaries, and both depend on the order of their type tests. The application object keeps
 * a reference to its bridge and works only while the bridge and its engine live, so the bridge
 * creates it and deletes it.
 */
#include "Zaro/scripting/bridge/ScriptBridge.h"

#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtQml/QJSValueIterator>

#include <cmath>

// --- The bridge ------------------------------------------------------------------------------

ScriptBridge::ScriptBridge(QObject* parent) : QObject(parent)
{
    // Gives scripts the console object, which a bare QJSEngine does not have.
    m_engine.installExtensions(QJSEngine::ConsoleExtension);
    // The bridge is still being constructed here, but the application's constructor only stores
    // the reference. The engine member is already built at this point.
    m_application = new ScriptApplication(*this);
    // The engine must not delete the application object: it is ours.
    QJSEngine::setObjectOwnership(m_application, QJSEngine::CppOwnership);
    // This must follow the ownership call, because newQObject hands an object without a parent to
    // the garbage collector unless an ownership was set explicitly before.
    m_engine.globalObject().setProperty(QStringLiteral("app"), m_engine.newQObject(m_application));
}

// The order matters: first the global name goes, so that no lookup of "app" can reach a deleted
// object, then unreachable script objects are collected, and only then is the application deleted.
// The engine is a member and is destroyed after this body, so it is still usable in all three
// steps.
ScriptBridge::~ScriptBridge()
{
    m_engine.globalObject().deleteProperty(QStringLiteral("app"));
    m_engine.collectGarbage();
    delete m_application;
}

ScriptBridge& ScriptBridge::shared()
{
    // Created at the first call and never deleted, so the destructor does not run for it at
    // program exit. A QJSEngine belongs to the thread that creates it, so the first call decides
    // the thread and has to come from the main one.
    static ScriptBridge* bridge = new ScriptBridge;
    return *bridge;
}

// The result alone cannot show a failure, since a script may also end normally with undefined;
// callers that care must pass failed. A script whose final value is an Error object counts as
// failed as well, even if it did not throw it.
QJSValue ScriptBridge::evaluate(const QString& source, const QString& fileName, bool* failed)
{
    const QJSValue result = m_engine.evaluate(source, fileName);
    const bool error = result.isError() || m_engine.hasError();
    if (failed) *failed = error;
    if (!error) return result;
    // When the error is pending in the engine and not in the result, catchError fetches it and
    // also clears it, so that it does not linger into the next run.
    const QJSValue thrown = result.isError() ? result : m_engine.catchError();
    const QString where = fileName.isEmpty() ? QStringLiteral("script") : fileName;
    platform::log(QStringLiteral("%1:%2: %3")
                      .arg(where)
                      .arg(thrown.property(QStringLiteral("lineNumber")).toInt())
                      .arg(thrown.toString()));
    return QJSValue(QJSValue::UndefinedValue);
}

bool ScriptBridge::runScriptFile(const QString& path)
{
    // The isFile test turns away directories and missing paths before opening is tried. An empty
    // file is readable and counts as a script that succeeds.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("The script %1 cannot be read.").arg(path));
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    bool failed = false;
    // The path serves as the file name, so a logged error points to the script. The value the
    // script ends with is dropped; only the flag is used.
    evaluate(source, path, &failed);
    return !failed;
}

// The tests run from the special to the general, because dates, arrays, functions, regular
// expressions and wrapped QObjects all count as objects too. Moving the general object branch up
// would turn them into dictionaries of their properties. Numbers come out as double, whole ones
// included.
QVariant ScriptBridge::toScriptValue(const QJSValue& value, int depth) const
{
    if (value.isUndefined() || value.isNull()) return QVariant();
    if (value.isBool()) return QVariant(value.toBool());
    if (value.isNumber()) return QVariant(value.toNumber());
    if (value.isString()) return QVariant(value.toString());
    if (value.isDate()) return QVariant(value.toDateTime());
    if (value.isQObject()) {
        // The pointer is null when the wrapped object has been deleted in the meantime. Both casts
        // then give null as well, and a null object pointer is returned at the end of the branch.
        QObject* object = value.toQObject();
        // Proxies handed to scripts belong to the engine, which may collect them at any time. The
        // surface therefore gets a copy and not the engine's own object.
        if (auto* record = qobject_cast<ZRRecord*>(object)) return zrscript::value(record->copy());
        if (auto* database = qobject_cast<ZRDatabase*>(object))
            return zrscript::value(database->copy());
        // Other objects pass as a bare pointer, for example "app" itself when a script uses it as
        // an argument.
        return QVariant::fromValue(object);
    }
    // The outermost value has depth 0, so containers at depths 0 to 63 are converted and one at
    // depth 64 is returned as the raw script value. Only that inner value stays raw; the levels
    // around it are still converted. For an object that holds itself, this gives 64 nested
    // dictionaries and then stops.
    if ((value.isArray() || value.isObject()) && depth >= kMaximumDepth) {
        platform::log(QStringLiteral("A script value nested deeper than %1 levels is not taken.")
                          .arg(kMaximumDepth));
        return QVariant::fromValue(value);
    }
    if (value.isArray()) {
        QVariantList list;
        // The length is compared as a double before it is narrowed, because a script array can
        // claim up to 4294967295 elements without storing them. An array made with new
        // Array(5000000) is refused here before any memory is reserved, while one of exactly
        // 4194304 elements is taken.
        const double length = value.property(QStringLiteral("length")).toNumber();
        if (length > kMaximumLength) {
            platform::log(QStringLiteral("A script array of %1 elements is not taken.").arg(qint64(length)));
            return QVariant::fromValue(value);
        }
        list.reserve(qsizetype(length));
        // Holes in a sparse array read as undefined and become null values, so positions in the
        // list match those in the script.
        for (int i = 0; i < int(length); ++i)
            list << toScriptValue(value.property(quint32(i)), depth + 1);
        return list;
    }
    if (value.isCallable() || value.isError() || value.isRegExp()) {
        // No script value: handlers see a value of no class they take and
        // log it as an invalid argument.
        return QVariant::fromValue(value);
    }
    // An ArrayBuffer is an object too, but toVariant gives its bytes as a QByteArray. Testing for
    // that first keeps binary data out of the dictionary branch below.
    const QVariant plain = value.toVariant();
    if (plain.typeId() == QMetaType::QByteArray) return plain;
    if (value.isObject()) {
        QVariantMap map;
        // The iterator visits the object's own properties and not inherited ones. QVariantMap
        // sorts by key, so the order in which the script wrote them is lost.
        QJSValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            map.insert(it.name(), toScriptValue(it.value(), depth + 1));
        }
        return map;
    }
    return plain;
}

// Null and the wrapped types are tested before the general list and dictionary forms, and whatever
// matches none is left to the engine's own conversion. Proxies and containers create new script
// objects, so two answers for the same record are not equal under ===.
QJSValue ScriptBridge::fromScriptValue(const QVariant& value)
{
    if (zrscript::isNull(value)) return QJSValue(QJSValue::NullValue);
    if (value.metaType() == QMetaType::fromType<ZRRecordPtr>()) {
        // Only the record's ID, its database's ID and the stored score go into the new proxy. The
        // shared pointer is not kept, so the script's object lives independently of the one the
        // handler returned.
        const ZRRecordPtr record = value.value<ZRRecordPtr>();
        if (!record) return QJSValue(QJSValue::NullValue);
        // A fresh object per answer, owned by the engine.
        return m_engine.newQObject(new ZRRecord(record->krecordID(), record->dbID(),
                                                record->storedScore()));
    }
    if (value.metaType() == QMetaType::fromType<ZRDatabasePtr>()) {
        const ZRDatabasePtr database = value.value<ZRDatabasePtr>();
        if (!database) return QJSValue(QJSValue::NullValue);
        return m_engine.newQObject(new ZRDatabase(database->dbID()));
    }
    // The counterpart of the raw values that toScriptValue leaves unconverted: a function or an
    // array that was too long comes back as the same script value.
    if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>();
    // No depth limit is needed in this direction, because lists and maps hold their elements by
    // value and cannot contain themselves.
    if (zrscript::isArray(value)) {
        const QVariantList list = value.toList();
        QJSValue array = m_engine.newArray(quint32(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), fromScriptValue(list.at(i)));
        return array;
    }
    if (zrscript::isDictionary(value)) {
        const QVariantMap map = value.toMap();
        QJSValue object = m_engine.newObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.setProperty(it.key(), fromScriptValue(it.value()));
        return object;
    }
    // Bytes become an ArrayBuffer, the form toScriptValue recognises as data, so they survive the
    // trip in both directions.
    if (value.typeId() == QMetaType::QByteArray) return m_engine.toScriptValue(value.toByteArray());
    if (value.typeId() == QMetaType::QDateTime) return m_engine.toScriptValue(value.toDateTime());
    return m_engine.toScriptValue(value);
}

// --- The application object ---------------------------------------------------------------

ScriptApplication::ScriptApplication(ScriptBridge& bridge) : m_bridge(bridge) {}

// Conversion never fails outright: what has no surface form arrives as a wrapped script value, and
// rejecting it is left to the checks behind the call.
QVariant ScriptApplication::arg(const QJSValue& value) const
{
    return m_bridge.toScriptValue(value);
}

QJSValue ScriptApplication::answer(const ZRRecordPtr& record) const
{
    return m_bridge.fromScriptValue(zrscript::value(record));
}

QJSValue ScriptApplication::answer(const ZRRecordList& records) const
{
    return m_bridge.fromScriptValue(scriptValues(records));
}

// Like the other property getters, this asks the handler object at each read and keeps nothing. A
// script that stores the array holds the list as it was at that moment.
QJSValue ScriptApplication::databases() const
{
    return m_bridge.fromScriptValue(scriptValues(m_app.databases()));
}

QJSValue ScriptApplication::currentDatabase() const
{
    return m_bridge.fromScriptValue(zrscript::value(m_app.currentdatabase()));
}

QJSValue ScriptApplication::incomingGroup() const
{
    return answer(m_app.incomingGroup());
}

QJSValue ScriptApplication::currentGroup() const
{
    return answer(m_app.currentGroup());
}

QJSValue ScriptApplication::labels() const
{
    return m_bridge.fromScriptValue(m_app.labels());
}

bool ScriptApplication::didFinishStartup() const
{
    return m_app.didFinishStartup();
}

// An inGroup given as null or undefined reaches the handler as a null QVariant. No default group
// is filled in here or in the other methods that take one; that decision lies with the handler.
QJSValue ScriptApplication::createLinkCmdNameURLInGroup(const QJSValue& name, const QJSValue& URL,
                                                        const QJSValue& inGroup)
{
    return answer(m_app.createLinkCmdName(arg(name), arg(URL), arg(inGroup)));
}

QJSValue ScriptApplication::createGroupCmdNameInGroup(const QJSValue& name,
                                                      const QJSValue& inGroup)
{
    return answer(m_app.createGroupCmdName(arg(name), arg(inGroup)));
}

QJSValue ScriptApplication::createSmartGroupCmdNameInGroup(const QJSValue& name,
                                                           const QJSValue& inGroup)
{
    return answer(m_app.createSmartGroupCmdName(arg(name), arg(inGroup)));
}

QJSValue ScriptApplication::createRecordWithInGroup(const QJSValue& properties,
                                                    const QJSValue& inGroup)
{
    const QVariant value = arg(properties);
    // Anything that is not accepted as a dictionary ends the command with null before a handler is
    // called. The selector text is the name the check reports.
    const std::optional<QVariantMap> map =
        zrscript::checkedDictionary(value, "createRecordWith:in:");
    if (!map) return QJSValue(QJSValue::NullValue);
    VarnoApplication::CreateRecordCmdType arguments;
    // Keys must match exactly, including case: "URL" is read and "url" is ignored. A missing key
    // gives a null QVariant, and unknown keys have no effect.
    arguments.type = map->value(QStringLiteral("type"));
    arguments.name = map->value(QStringLiteral("name"));
    arguments.aliases = map->value(QStringLiteral("aliases"));
    arguments.path = map->value(QStringLiteral("path"));
    arguments.URL = map->value(QStringLiteral("URL"));
    arguments.comment = map->value(QStringLiteral("comment"));
    arguments.creation = map->value(QStringLiteral("creation"));
    arguments.modification = map->value(QStringLiteral("modification"));
    // A missing label, or text that is no number, becomes 0, so the handler cannot tell these
    // cases from an explicit 0.
    arguments.label = map->value(QStringLiteral("label")).toInt();
    arguments.content = map->value(QStringLiteral("content"));
    arguments.data = map->value(QStringLiteral("data"));
    arguments.inGroup = arg(inGroup);
    return answer(m_app.createRecordCmdType(arguments));
}

QJSValue ScriptApplication::createWebDocumentCmdFromReferrerUserAgentNameInGroup(
    const QJSValue& URL, const QJSValue& referrer, const QJSValue& userAgent, const QJSValue& name,
    const QJSValue& inGroup)
{
    return answer(m_app.createWebDocumentCmdFrom(arg(URL), arg(referrer), arg(userAgent),
                                                 arg(name), arg(inGroup)));
}

// paginated and width are plain C++ types, so the engine converts them before the call and arg
// never sees them. The text "800" arrives as 800, with no invalid-argument line.
QJSValue ScriptApplication::createPDFDocumentCmdFromReferrerUserAgentNamePaginatedWidthInGroup(
    const QJSValue& URL, const QJSValue& referrer, const QJSValue& userAgent, const QJSValue& name,
    bool paginated, int width, const QJSValue& inGroup)
{
    return answer(m_app.createPDFDocumentCmdFrom(arg(URL), arg(referrer), arg(userAgent),
                                                 arg(name), paginated, width, arg(inGroup)));
}

QJSValue ScriptApplication::moveRecordCmdFromTo(const QJSValue& record, const QJSValue& from,
                                                const QJSValue& to)
{
    return answer(m_app.moveRecordCmd(arg(record), arg(from), arg(to)));
}

QJSValue ScriptApplication::replicateRecordCmdToGroup(const QJSValue& record, const QJSValue& to)
{
    return answer(m_app.replicateRecordCmd(arg(record), arg(to)));
}

QJSValue ScriptApplication::duplicateRecordCmdToGroup(const QJSValue& record, const QJSValue& to)
{
    return answer(m_app.duplicateRecordCmd(arg(record), arg(to)));
}

bool ScriptApplication::deleteRecordCmdInGroup(const QJSValue& record, const QJSValue& inGroup)
{
    return m_app.deleteRecordCmd(arg(record), arg(inGroup));
}

QJSValue ScriptApplication::getRecordWithUUIDCmd(const QJSValue& UUID, bool lookupAllKnownDatabases)
{
    return answer(m_app.getRecordWithUUIDCmd(arg(UUID), lookupAllKnownDatabases));
}

QJSValue ScriptApplication::getRecordWithIDCmdInDatabase(const QJSValue& ID,
                                                         const QJSValue& inDatabase)
{
    // IDs are whole non-negative numbers; anything else names no record.
    const double number = ID.isNumber() ? ID.toNumber() : -1.0;
    // The limit is the largest quint32, so the cast below cannot overflow. A value that is not a
    // number was replaced by -1 and fails the first test, so the text "12" is refused. Infinity
    // fails the limit, 7.5 differs from its floor of 7, and NaN passes both comparisons but
    // differs from itself in the last test. 0 is accepted.
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number) {
        // Logs the argument as the script gave it, not the -1 that replaced it.
        zrscript::logInvalidArgument(arg(ID), "getRecordWithID:in:");
        return QJSValue(QJSValue::NullValue);
    }
    return answer(m_app.getRecordWithIDCmd(quint32(number), arg(inDatabase)));
}

QJSValue ScriptApplication::getRecordAtLocationCmdInDatabase(const QJSValue& location,
                                                             const QJSValue& inDatabase)
{
    return answer(m_app.getRecordAtLocationCmd(arg(location), arg(inDatabase)));
}

QJSValue ScriptApplication::getGroupCmdNameInGroup(const QJSValue& name, const QJSValue& inGroup)
{
    return answer(m_app.getGroupCmdName(arg(name), arg(inGroup)));
}

QJSValue ScriptApplication::lookupURLCmdInDatabase(const QJSValue& URL, const QJSValue& inDatabase)
{
    return answer(m_app.lookupURLCmd(arg(URL), arg(inDatabase)));
}

QJSValue ScriptApplication::findTagsCmdAnySortingInDatabase(const QJSValue& tags, bool any,
                                                            int sorting, const QJSValue& inDatabase)
{
    return answer(m_app.findTagsCmd(arg(tags), any, sorting, arg(inDatabase)));
}

QJSValue ScriptApplication::findTermCmdInGroup(const QJSValue& term, const QJSValue& inGroup)
{
    VarnoApplication::FindTermCmd arguments;
    arguments.term = arg(term);
    arguments.inGroup = arg(inGroup);
    const std::optional<ZRRecordList> found = m_app.findTermCmd(arguments);
    if (!found) return QJSValue(QJSValue::NullValue);
    return answer(*found);
}

// A missing list gives null, while an empty list still goes through the list form of answer. The
// two cases are thus kept apart for handlers with an optional result.
QJSValue ScriptApplication::answer(const std::optional<ZRRecordList>& records) const
{
    return records ? answer(*records) : QJSValue(QJSValue::NullValue);
}

// Shared by the methods that need a database proxy themselves instead of passing the raw argument
// on. The result may be null and must be tested before use.
ZRDatabasePtr ScriptApplication::databaseOf(const QJSValue& value, const char* selector) const
{
    return zrscript::checkedDatabase(arg(value), selector);
}

QJSValue ScriptApplication::getRecordWithUUIDCmdInDatabase(const QJSValue& UUID,
                                                            const QJSValue& inDatabase)
{
    return answer(m_app.getRecordWithUUIDCmdInDatabase(arg(UUID), arg(inDatabase)));
}

bool ScriptApplication::existsRecordAtCmdInDatabase(const QJSValue& location,
                                                    const QJSValue& inDatabase)
{
    return m_app.existsLocationCmd(arg(location), arg(inDatabase));
}

QJSValue ScriptApplication::createLocationCmdInDatabase(const QJSValue& location,
                                                        const QJSValue& inDatabase)
{
    return answer(m_app.createLocationCmd(arg(location), arg(inDatabase)));
}

QJSValue ScriptApplication::lookupRecordsCmdWithInDatabase(const QJSValue& field,
                                                           const QJSValue& value,
                                                           const QJSValue& inDatabase)
{
    // A field that is not a string becomes an empty name, which matches none of the three and ends
    // in the refusal below. The comparison is case-sensitive, so "Path" is refused too. Each
    // branch either sets which or returns, so it is never read unset.
    const QString name = field.isString() ? field.toString() : QString();
    VarnoApplication::Field which;
    if (name == QLatin1String("comment"))
        which = VarnoApplication::Field::Comment;
    else if (name == QLatin1String("file"))
        which = VarnoApplication::Field::File;
    else if (name == QLatin1String("path"))
        which = VarnoApplication::Field::Path;
    else {
        zrscript::logInvalidArgument(arg(field), "lookupRecordsWith:in:");
        return QJSValue(QJSValue::NullValue);
    }
    return answer(m_app.lookupCmd(which, arg(value), arg(inDatabase)));
}

QJSValue ScriptApplication::similarRecordsCmd(const QJSValue& record)
{
    return answer(m_app.similarRecordsCmd(arg(record)));
}

QJSValue ScriptApplication::classifyRecordCmd(const QJSValue& record)
{
    return answer(m_app.classifyRecordCmd(arg(record)));
}

QJSValue ScriptApplication::convertRecordCmdToInGroup(const QJSValue& record, const QJSValue& to,
                                                      const QJSValue& inGroup)
{
    return answer(m_app.convertRecordCmd(arg(record), arg(to), arg(inGroup)));
}

QJSValue ScriptApplication::mergeRecordsCmdInGroup(const QJSValue& records, const QJSValue& inGroup)
{
    return answer(m_app.mergeRecordsCmd(arg(records), arg(inGroup)));
}

QJSValue ScriptApplication::importPathCmdToGroup(const QJSValue& path, const QJSValue& toGroup)
{
    // The null and false arguments are fixed here, so scripts cannot set those options of the
    // handler.
    return answer(m_app.importPathCmd(arg(path), arg(toGroup), QVariant(), 0, QVariant(), false));
}

QJSValue ScriptApplication::indicatePathCmdToGroup(const QJSValue& path, const QJSValue& toGroup)
{
    // Differs from importPathCmdToGroup only in the fourth argument, 1 instead of 0.
    return answer(m_app.importPathCmd(arg(path), arg(toGroup), QVariant(), 1, QVariant(), false));
}

QJSValue ScriptApplication::exportRecordCmdToPath(const QJSValue& record, const QJSValue& toPath)
{
    const QString name = m_app.exportRecordCmd(arg(record), arg(toPath));
    // The test is for a null string, not an empty one: a null name becomes a script null, while an
    // empty name that is not null would come back as a string.
    return name.isNull() ? QJSValue(QJSValue::NullValue) : QJSValue(name);
}

// A double or bool result goes back through the engine's own conversion. Such methods cannot
// answer null, so the value itself has to carry any failure.
double ScriptApplication::verifyDatabaseCmd(const QJSValue& database)
{
    return m_app.verifyDatabaseCmd(arg(database));
}

bool ScriptApplication::optimizeDatabaseCmd(const QJSValue& database)
{
    return m_app.optimizeDatabaseCmd(arg(database));
}

bool ScriptApplication::synchronizeFromDatabaseToDatabase(const QJSValue& source, const QJSValue& destination)
{
    // Both arguments are checked before either result is tested, so a wrong destination is
    // examined even when the source is wrong too. The handler runs only with two proxies that are
    // not null.
    const ZRDatabasePtr from = databaseOf(source, "synchronizeFromDatabase");
    const ZRDatabasePtr to = databaseOf(destination, "synchronizeFromDatabase");
    return from && to && m_app.synchronizeFromDatabase(from, to);
}

bool ScriptApplication::flushDatabaseCmd(const QJSValue& database)
{
    return m_app.flushDatabaseCmd(arg(database));
}

bool ScriptApplication::backupDatabaseCmdToPathIncludingFiles(const QJSValue& database,
                                                              const QJSValue& toPath, bool files)
{
    return m_app.backupDatabaseCmd(arg(database), arg(toPath), files);
}

// The same pattern holds for the methods up to treeOfGroupsOf: the argument is resolved to a proxy
// under the method's own name, and without a proxy the answer is null.
QJSValue ScriptApplication::rootOf(const QJSValue& database)
{
    const ZRDatabasePtr db = databaseOf(database, "root");
    return db ? answer(db->root()) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptApplication::incomingGroupOf(const QJSValue& database)
{
    const ZRDatabasePtr db = databaseOf(database, "incomingGroup");
    return db ? answer(db->incomingGroup()) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptApplication::trashGroupOf(const QJSValue& database)
{
    const ZRDatabasePtr db = databaseOf(database, "trashGroup");
    return db ? answer(db->trashGroup()) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptApplication::tagsGroupOf(const QJSValue& database)
{
    const ZRDatabasePtr db = databaseOf(database, "tagsGroup");
    return db ? answer(db->tagsGroup()) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptApplication::contentsOf(const QJSValue& database)
{
    const ZRDatabasePtr db = databaseOf(database, "contents");
    return db ? answer(db->contents()) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptApplication::treeOfGroupsOf(const QJSValue& database)
{
    const ZRDatabasePtr db = databaseOf(database, "treeOfGroups");
    // The tree is neither a record nor a list of records, so it skips answer and goes through the
    // bridge directly.
    return db ? m_bridge.fromScriptValue(db->treeOfGroups()) : QJSValue(QJSValue::NullValue);
}

QJSValue ScriptApplication::childrenOf(const QJSValue& record)
{
    // Record arguments get the same treatment as databases: a checked proxy first, and null when
    // there is none, so the list is never asked of a null proxy.
    const ZRRecordPtr proxy = zrscript::checkedRecord(arg(record), "children");
    if (!proxy) return QJSValue(QJSValue::NullValue);
    return answer(proxy->childs());
}

QJSValue ScriptApplication::parentsOf(const QJSValue& record)
{
    const ZRRecordPtr proxy = zrscript::checkedRecord(arg(record), "parents");
    if (!proxy) return QJSValue(QJSValue::NullValue);
    return answer(proxy->parents());
}

bool ScriptApplication::logItemCmdInfo(const QJSValue& item, const QJSValue& info)
{
    return m_app.logItemCmd(arg(item), arg(info));
}

QJSValue ScriptApplication::showProgressCmdTitleStepsDisplayImmediately(const QJSValue& title,
                                                                       int steps, bool immediately)
{
    return m_bridge.fromScriptValue(m_app.showProgressCmdTitle(arg(title), steps, immediately));
}

bool ScriptApplication::stepProgressCmd(const QJSValue& text, bool immediately)
{
    return m_app.stepProgressCmd(arg(text), immediately);
}

bool ScriptApplication::hideProgressCmd()
{
    return m_app.hideProgressCmd();
}

// An omitted argument defaults to an undefined QJSValue and returns before the check, so leaving
// the options out is not reported as an error. A value of the wrong type is checked but then also
// yields an empty map, so the download still goes ahead without options.
QVariantMap ScriptApplication::options(const QJSValue& value) const
{
    if (value.isUndefined() || value.isNull()) return {};
    const std::optional<QVariantMap> map = zrscript::checkedDictionary(arg(value), "download options");
    return map ? *map : QVariantMap();
}

QJSValue ScriptApplication::downloadURL(const QJSValue& URL, const QJSValue& opts)
{
    return m_bridge.fromScriptValue(m_downloads.downloadCommand(arg(URL), options(opts)));
}

// The markup is wrapped in a script value directly and does not pass through fromScriptValue as
// the other downloads do, so no test for null is made here.
QJSValue ScriptApplication::downloadMarkupFrom(const QJSValue& URL, const QJSValue& opts)
{
    return QJSValue(m_downloads.downloadHtmlCommand(arg(URL), options(opts)));
}

QJSValue ScriptApplication::downloadPDFFrom(const QJSValue& URL, const QJSValue& opts)
{
    return m_bridge.fromScriptValue(m_downloads.downloadPDFCommand(arg(URL), options(opts)));
}

QJSValue ScriptApplication::downloadWebArchiveFrom(const QJSValue& URL, const QJSValue& opts)
{
    return m_bridge.fromScriptValue(m_downloads.downloadWebArchiveCommand(arg(URL), options(opts)));
}

bool ScriptApplication::openWindowCmd(const QJSValue& record)
{
    // The script learns only whether the handler returned a window; the window object itself is
    // not handed out.
    return m_app.openWindowCmd(arg(record)) != nullptr;
}
