#pragma once
// Values as scripts and plug-ins hand them over: a QVariant holding a
// string, number, date (QDateTime), data (QByteArray), array (QVariantList),
// dictionary (QVariantMap), a record or database proxy (ZRRecordPtr,
// ZRDatabasePtr), an image (varno::ImagePtr) or a URL (varno::URLValue).
// An invalid QVariant is the null value. Every handler checks the class of
// each argument itself with the helpers below.

#include "Classes/images/ImageRepresentations.h"
#include "Classes/urls/URL.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

class ZRRecord;
class ZRDatabase;
using ZRRecordPtr = std::shared_ptr<ZRRecord>;
using ZRDatabasePtr = std::shared_ptr<ZRDatabase>;
using ZRRecordList = QList<ZRRecordPtr>;
using ZRDatabaseList = QList<ZRDatabasePtr>;

Q_DECLARE_METATYPE(ZRRecordPtr)
Q_DECLARE_METATYPE(ZRDatabasePtr)
Q_DECLARE_METATYPE(varno::ImagePtr)

namespace zrscript {

// The null value.
inline bool isNull(const QVariant& value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}
bool isString(const QVariant& value);
bool isNumber(const QVariant& value);
bool isDate(const QVariant& value);
bool isData(const QVariant& value);
bool isArray(const QVariant& value);
bool isDictionary(const QVariant& value);
bool isRecordProxy(const QVariant& value);
bool isDatabaseProxy(const QVariant& value);
bool isImage(const QVariant& value);
bool isURL(const QVariant& value);

// "<selector>: Invalid argument '<value>'." (proxies by their description,
// the null value as "(null)").
void logInvalidArgument(const QVariant& value, const char* selector);
// How a value prints in the handlers' messages; the null value as "(null)".
QString describe(const QVariant& value);

// The value when it has the class; null (and one invalid-argument line
// when it was not null) otherwise.
QString checkedString(const QVariant& value, const char* selector, bool* wrong = nullptr);
std::optional<QDateTime> checkedDate(const QVariant& value, const char* selector,
                                     bool* wrong = nullptr);
std::optional<QByteArray> checkedData(const QVariant& value, const char* selector,
                                      bool* wrong = nullptr);
std::optional<QVariantList> checkedArray(const QVariant& value, const char* selector,
                                         bool* wrong = nullptr);
std::optional<QVariantMap> checkedDictionary(const QVariant& value, const char* selector,
                                             bool* wrong = nullptr);
ZRRecordPtr checkedRecord(const QVariant& value, const char* selector, bool* wrong = nullptr);
ZRDatabasePtr checkedDatabase(const QVariant& value, const char* selector, bool* wrong = nullptr);

QVariant value(const ZRRecordPtr& record);
QVariant value(const ZRDatabasePtr& database);

} // namespace zrscript
