/*
 * Classifies script values held in QVariants and unwraps them for the proxies. The is-tests look
 * at the stored type and convert nothing, so the string "5" is not a number. The checked functions
 * pair such a test with an extractor and hand both to one template, which lets null through
 * quietly and logs a value of the wrong type. The value functions go the other way, from proxy to
 * QVariant.
 */
#include "Zaro/scripting/proxies/ScriptValues.h"

#include "Classes/text/Collections.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Log.h"

namespace zrscript {

bool isString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// Booleans count as numbers.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A QDateTime that holds no valid date fails, so checkedDate never returns an invalid one.
bool isDate(const QVariant& value)
{
    return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
}

bool isData(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray;
}

bool isArray(const QVariant& value)
{
    // String lists pass as well; checkedArray turns them into a QVariantList with toList.
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool isDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

bool isRecordProxy(const QVariant& value)
{
    // The type alone is not enough: a variant can hold a null shared pointer, which is no record.
    return value.metaType() == QMetaType::fromType<ZRRecordPtr>() && value.value<ZRRecordPtr>();
}

bool isDatabaseProxy(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<ZRDatabasePtr>() &&
           value.value<ZRDatabasePtr>();
}

bool isImage(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<varno::ImagePtr>() &&
           value.value<varno::ImagePtr>();
}

bool isURL(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<varno::URLValue>();
}

// Makes the text for log lines. Proxies are tested by type alone here, so an empty one reads
// "(null)" instead of showing its type name.
QString describe(const QVariant& value)
{
    if (isNull(value)) return QStringLiteral("(null)");
    if (value.metaType() == QMetaType::fromType<ZRRecordPtr>()) {
        const ZRRecordPtr record = value.value<ZRRecordPtr>();
        return record ? record->description() : QStringLiteral("(null)");
    }
    if (value.metaType() == QMetaType::fromType<ZRDatabasePtr>()) {
        const ZRDatabasePtr database = value.value<ZRDatabasePtr>();
        return database ? database->description() : QStringLiteral("(null)");
    }
    if (isString(value)) return value.toString();
    if (isNumber(value)) return value.toString();
    // Written in UTC whatever zone the value carries: 14:30 at +02:00 appears as 12:30 with a Z.
    if (isDate(value)) return value.toDateTime().toUTC().toString(Qt::ISODate);
    if (isURL(value)) return value.value<varno::URLValue>().absoluteString();
    // Other types show only their type name, so a byte array appears as <QByteArray> without its
    // contents.
    return QStringLiteral("<%1>").arg(QLatin1String(value.metaType().name()));
}

void logInvalidArgument(const QVariant& value, const char* selector)
{
    const QString name = selector ? QString::fromUtf8(selector) : QStringLiteral("(null)");
    // Both texts go into one arg call, which substitutes in a single pass; a "%1" or "%2" inside
    // the value is therefore printed as it is.
    platform::log(QStringLiteral("%1: Invalid argument '%2'.").arg(name, describe(value)));
}

namespace {

// Null and a wrong type both give nullopt, and only wrong tells them apart. The number 5 passed to
// checkedString is logged, sets wrong to true and yields a null string; a null value yields the
// same string with wrong false and no log line. Callers may pass nullptr for wrong.
template <class T>
std::optional<T> checked(const QVariant& value, const char* selector, bool* wrong,
                         bool (*test)(const QVariant&), T (*take)(const QVariant&))
{
    // Reset first, so a flag reused over several arguments does not keep an earlier failure.
    if (wrong) *wrong = false;
    if (isNull(value)) return std::nullopt;
    if (!test(value)) {
        logInvalidArgument(value, selector);
        if (wrong) *wrong = true;
        return std::nullopt;
    }
    return take(value);
}

} // namespace

QString checkedString(const QVariant& value, const char* selector, bool* wrong)
{
    // T is spelled out because it could not be deduced from a lambda; the lambda must capture
    // nothing to convert to the plain function pointer.
    return checked<QString>(value, selector, wrong, isString,
                            [](const QVariant& v) { return v.toString(); })
        .value_or(QString());
}

std::optional<QDateTime> checkedDate(const QVariant& value, const char* selector, bool* wrong)
{
    return checked<QDateTime>(value, selector, wrong, isDate,
                              [](const QVariant& v) { return v.toDateTime(); });
}

std::optional<QByteArray> checkedData(const QVariant& value, const char* selector, bool* wrong)
{
    return checked<QByteArray>(value, selector, wrong, isData,
                               [](const QVariant& v) { return v.toByteArray(); });
}

std::optional<QVariantList> checkedArray(const QVariant& value, const char* selector, bool* wrong)
{
    return checked<QVariantList>(value, selector, wrong, isArray,
                                 [](const QVariant& v) { return v.toList(); });
}

std::optional<QVariantMap> checkedDictionary(const QVariant& value, const char* selector,
                                             bool* wrong)
{
    return checked<QVariantMap>(value, selector, wrong, isDictionary,
                                [](const QVariant& v) { return v.toMap(); });
}

ZRRecordPtr checkedRecord(const QVariant& value, const char* selector, bool* wrong)
{
    return checked<ZRRecordPtr>(value, selector, wrong, isRecordProxy,
                                [](const QVariant& v) { return v.value<ZRRecordPtr>(); })
        .value_or(nullptr);
}

ZRDatabasePtr checkedDatabase(const QVariant& value, const char* selector, bool* wrong)
{
    return checked<ZRDatabasePtr>(value, selector, wrong, isDatabaseProxy,
                                  [](const QVariant& v) { return v.value<ZRDatabasePtr>(); })
        .value_or(nullptr);
}

// A null proxy becomes an invalid QVariant rather than a typed one around a null pointer, so
// scripts see a plain null.
QVariant value(const ZRRecordPtr& record)
{
    return record ? QVariant::fromValue(record) : QVariant();
}

QVariant value(const ZRDatabasePtr& database)
{
    return database ? QVariant::fromValue(database) : QVariant();
}

} // namespace zrscript
