/*
 * Supplies comparators for strings and paths, an identity test for variants, delayed method calls
 * by name, and key-based access to object properties and maps. The comparators reduce their
 * results to -1, 0 or 1. A delayed call is identified by its target plus a text made from the
 * selector and the argument; when it fires, the method is looked up through Qt's meta-object
 * system and invoked directly, and a failure is logged with a readable form of the argument. The
 * property and map helpers report a missing object or a null key through their return value. Apart
 * from one collator per thread, no state is kept here.
 */
#include "Classes/text/Collections.h"

#include "Classes/text/Paths.h"
#include "platform/DelayedPerform.h"
#include "platform/Log.h"

#include <QtCore/QCollator>
#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QIODevice>
#include <QtCore/QLocale>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>

#include <dlfcn.h>

#include <cmath>
#include <memory>

namespace {

// Qt's comparisons promise only the sign of their result, so it is reduced to -1, 0 or 1. That
// also makes it safe for the descending comparators to negate it.
int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

bool holdsQObject(const QVariant& v)
{
    return v.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

// ULong and ULongLong are left out on purpose: callers read these types with toLongLong, which
// cannot hold the upper half of the unsigned 64-bit range. Both callers handle those two types
// before asking here.
bool isIntegralType(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QString pointerText(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

// The text the warning shows for an object, in the spirit of the
// platform's descriptions: strings as they are, numbers as numbers,
// booleans as 1 and 0, data as hex groups, lists in parentheses, maps in
// braces.
QString describe(const QVariant& v, int indent = 0)
{
    if (!v.isValid()) return QStringLiteral("(null)");
    const int type = v.typeId();
    // Items are indented one level deeper than the bracket that closes them, hence the two
    // paddings.
    const QString pad(4 * (indent + 1), QLatin1Char(' '));
    const QString closePad(4 * indent, QLatin1Char(' '));
    // Tested before the switch because pointers to QObject subclasses have type ids of their own
    // that no case could list. The object's class name is read, so a non-null pointer must still
    // be alive.
    if (holdsQObject(v)) {
        const QObject* object = v.value<QObject*>();
        if (!object) return QStringLiteral("(null)");
        return QStringLiteral("<%1: %2>")
            .arg(QLatin1String(object->metaObject()->className()), pointerText(object));
    }
    switch (type) {
    case QMetaType::Nullptr:
        return QStringLiteral("<null>");
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 16);
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(v.toULongLong());
    case QMetaType::QByteArray: {
        const QByteArray hex = v.toByteArray().toHex();
        QString text = QStringLiteral("<");
        // Eight hex digits are four bytes, so the six bytes 01 to 06 are shown as "<01020304
        // 0506>".
        for (qsizetype i = 0; i < hex.size(); i += 8) {
            if (i) text += QLatin1Char(' ');
            text += QString::fromLatin1(hex.mid(i, 8));
        }
        return text + QLatin1Char('>');
    }
    case QMetaType::QDateTime:
        return v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        if (list.isEmpty()) return QStringLiteral("(\n%1)").arg(closePad);
        QStringList items;
        for (const QVariant& item : list)
            items.append(pad + describe(item, indent + 1));
        return QStringLiteral("(\n%1\n%2)").arg(items.join(QStringLiteral(",\n")), closePad);
    }
    case QMetaType::QVariantMap: {
        // QVariantMap iterates in key order, so equal maps give their entries in the same order.
        const QVariantMap map = v.toMap();
        QString text = QStringLiteral("{\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += pad + it.key() + QStringLiteral(" = ") + describe(it.value(), indent + 1) +
                    QStringLiteral(";\n");
        return text + closePad + QLatin1Char('}');
    }
    default:
        break;
    }
    if (isIntegralType(type)) return QString::number(v.toLongLong());
    if (v.canConvert<QString>()) return v.toString();
    return QStringLiteral("<%1: %2>").arg(QLatin1String(v.typeName()), pointerText(v.constData()));
}

// A text that is the same for equal arguments, so that a perform for an
// equal object replaces the pending one (numbers compare by value, as the
// platform's number objects do).
QString argumentKey(const QVariant& v)
{
    if (!v.isValid()) return QStringLiteral("nil");
    // Objects are told apart by address, not by content. The prefixes keep the kinds separate, so
    // the string "1" ("s:1") does not replace a pending perform for the number 1 ("n:1").
    if (holdsQObject(v)) return QStringLiteral("o:") + pointerText(v.value<QObject*>());
    const int type = v.typeId();
    if (type == QMetaType::QString) return QStringLiteral("s:") + v.toString();
    if (type == QMetaType::ULongLong || type == QMetaType::ULong)
        return QStringLiteral("n:") + QString::number(v.toULongLong());
    if (isIntegralType(type)) return QStringLiteral("n:") + QString::number(v.toLongLong());
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = v.toDouble();
        // Whole doubles are written as integers so that 2.0 and the integer 2 share the key "n:2".
        // The limit stays just below 2^53, where doubles still hold every integer exactly and the
        // cast to qint64 is in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QStringLiteral("n:") + QString::number(qint64(d));
        // Seventeen significant digits are enough to keep two different finite doubles from
        // sharing a text.
        return QStringLiteral("n:") + QString::number(d, 'g', 17);
    }
    // Remaining types are compared by their serialised bytes, written as Base64 so that the key
    // stays plain text.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << v;
    return QStringLiteral("d:") + QString::fromLatin1(bytes.toBase64());
}

// Invokes target's method named selector (a trailing ":" is ignored).
void perform(QObject* target, const QByteArray& selector, const QVariant& object)
{
    QByteArray name = selector;
    while (name.endsWith(':'))
        name.chop(1);
    const QMetaObject* meta = target->metaObject();
    QMetaMethod withArgument;
    QMetaMethod withoutArgument;
    // Inherited methods have the lower indexes, so searching from the end lets a subclass's method
    // win over one of the same name in a base class. The validity tests keep the first match of
    // each kind.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name) continue;
        if (method.parameterCount() == 1 && !withArgument.isValid()) withArgument = method;
        if (method.parameterCount() == 0 && !withoutArgument.isValid()) withoutArgument = method;
    }
    bool invoked = false;
    if (withArgument.isValid()) {
        const QMetaType parameterType = withArgument.parameterMetaType(0);
        // A QVariant parameter gets the argument as it is, including an invalid one; other
        // parameter types go through a conversion first.
        if (parameterType == QMetaType::fromType<QVariant>()) {
            invoked = withArgument.invoke(target, Qt::DirectConnection,
                                          QGenericArgument("QVariant", &object));
        } else {
            // nil reaches a typed parameter as its default value.
            QVariant converted = object.isValid() ? object : QVariant(parameterType);
            // convert changes the variant in place, so the pointer passed on refers to a value of
            // exactly the parameter's type. The direct connection runs the method before converted
            // goes out of scope.
            if (converted.metaType() == parameterType || converted.convert(parameterType))
                invoked = withArgument.invoke(
                    target, Qt::DirectConnection,
                    QGenericArgument(withArgument.parameterTypeName(0).constData(),
                                     converted.constData()));
        }
    }
    // Also reached when a one-argument method exists but the argument could not be converted or
    // the call failed.
    if (!invoked && withoutArgument.isValid())
        invoked = withoutArgument.invoke(target, Qt::DirectConnection);
    if (!invoked)
        platform::log(QStringLiteral("Delayed perform: %1 cannot perform %2 with '%3'")
                          .arg(QLatin1String(meta->className()), QString::fromLatin1(selector),
                               describe(object)));
}

QCollator& localizedCaseInsensitiveCollator()
{
    // One per thread (a collator is not shared between threads), renewed
    // when the default locale changes.
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString localeName;
    const QLocale locale;
    if (!collator || localeName != locale.name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        localeName = locale.name();
    }
    // The reference belongs to the calling thread and stays valid until a later call on that
    // thread finds a different default locale and replaces the collator.
    return *collator;
}

} // namespace

extern "C" void NSLogInvalidObj(const QVariant& object, const char* selector)
{
    // An explicit null marker is accepted silently, while an invalid variant is logged and appears
    // as "(null)".
    if (object.typeId() == QMetaType::Nullptr) return;
    const QString name = selector ? QString::fromUtf8(selector) : QStringLiteral("(null)");
    // Both values go into one arg call, so a "%2" inside the name is not mistaken for a
    // placeholder.
    platform::log(QStringLiteral("%1: Invalid argument '%2'.").arg(name, describe(object)));
}

namespace varno {

bool isIdenticalObject(const QVariant& a, const QVariant& b)
{
    // Types must match before values are looked at, so the integer 1 and the double 1.0 are not
    // identical. Two invalid variants are.
    if (a.metaType() != b.metaType()) return false;
    if (!a.isValid()) return true;
    if (holdsQObject(a)) return a.value<QObject*>() == b.value<QObject*>();
    switch (a.typeId()) {
    case QMetaType::QString:
        return isSameString(a.toString(), b.toString());
    case QMetaType::QByteArray:
        // Must resolve to an overload that takes byte arrays; converted back to QVariant, the
        // arguments would make this function call itself without end.
        return isIdenticalObject(a.toByteArray(), b.toByteArray());
    default:
        return a == b;
    }
}

// --- String comparators -----------------------------------------------------

int sortAscending(const QString& self, const QString& string)
{
    // Compares UTF-16 code units without regard to locale, so "Z" sorts before "a".
    return sign(QString::compare(self, string, Qt::CaseSensitive));
}

int sortDescending(const QString& self, const QString& string)
{
    return -sortAscending(self, string);
}

int sortCaseInsensitiveAscending(const QString& self, const QString& string)
{
    return sign(QString::compare(self, string, Qt::CaseInsensitive));
}

int sortCaseInsensitiveDescending(const QString& self, const QString& string)
{
    return -sortCaseInsensitiveAscending(self, string);
}

int sortLocalizedCaseInsensitiveAscending(const QString& self, const QString& string)
{
    return sign(localizedCaseInsensitiveCollator().compare(self, string));
}

int sortLocalizedCaseInsensitiveDescending(const QString& self, const QString& string)
{
    return -sortLocalizedCaseInsensitiveAscending(self, string);
}

int sortAscendingByLength(const QString& self, const QString& string)
{
    // Kept as qsizetype, because narrowing a large difference to int could change its sign.
    // Lengths count UTF-16 units.
    const qsizetype difference = self.size() - string.size();
    if (difference != 0) return difference < 0 ? -1 : 1;
    return sortCaseInsensitiveAscending(self, string);
}

int sortDescendingByLength(const QString& self, const QString& string)
{
    // Only the length order is reversed. Strings of equal length still sort ascending, so "aa"
    // comes before "bb" here too.
    const qsizetype difference = string.size() - self.size();
    if (difference != 0) return difference < 0 ? -1 : 1;
    return sortCaseInsensitiveAscending(self, string);
}

int comparePaths(const QString& self, const QString& string)
{
    const QStringList a = standardizedPathComponents(self);
    const QStringList b = standardizedPathComponents(string);
    // The number of components decides first, so "/b" sorts before "/a/c" and a folder sorts
    // before what it contains. It also guarantees that the loop's index is valid for both lists.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (const int order = sign(QString::compare(a.at(i), b.at(i), Qt::CaseInsensitive)))
            return order;
    // Paths that differ only in letter case end up here as equal.
    return 0;
}

// --- Object helpers ---------------------------------------------------------

bool classDescriptionIsEqualTo(const QObject* self, const QString& name)
{
    if (!self || name.isNull()) return false;
    // Matches only the object's own class as its meta-object names it; isKindOfClassFromString
    // accepts base classes as well.
    return name == QLatin1String(self->metaObject()->className());
}

bool isKindOfClassFromString(const QObject* self, const QString& name)
{
    if (!self || name.isEmpty()) return false;
    // Walks from the object's class up to the root, so a QTimer matches both "QTimer" and
    // "QObject".
    for (const QMetaObject* meta = self->metaObject(); meta; meta = meta->superClass())
        if (name == QLatin1String(meta->className())) return true;
    return false;
}

QString bundle(const QMetaObject* metaObject)
{
    if (!metaObject) return QString();
    Dl_info info{};
    // A compiled class's meta-object is static data, so its address lies in the executable or
    // library that defines the class, and dladdr can name that file. An address outside a loaded
    // file gives a null string.
    if (!dladdr(static_cast<const void*>(metaObject), &info) || !info.dli_fname || !*info.dli_fname)
        return QString();
    const QFileInfo file(QFile::decodeName(info.dli_fname));
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath is empty when the file cannot be found on disk, for example after it was
    // moved while loaded; the absolute path is used then.
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

QString bundle(const QObject* self)
{
    return self ? bundle(self->metaObject()) : QString();
}

void cancelPreviousPerformRequestsAndPerformSelector(QObject* self, const char* selector,
                                                     const QVariant& object, double delay)
{
    if (!self || !selector || !*selector) return;
    const QByteArray name(selector);
    // The separator keeps the end of the selector from running into the argument's key. Selector
    // and argument together name the request, so the same selector with another argument is a
    // separate one.
    const QString action = QString::fromLatin1(name) + QLatin1Char('\x1f') + argumentKey(object);
    // QPointer becomes null when the target is destroyed, which turns a late call into a no-op.
    // The name and argument are captured by value, so the caller's selector buffer need not
    // outlive this call.
    QPointer<QObject> target(self);
    platform::DelayedPerform::shared().schedule(self, action, delay, [target, name, object] {
        if (target) perform(target, name, object);
    });
}

void cancelPreviousPerformRequestsAndPerformSelector(QObject* self, const char* selector,
                                                     const QVariant& object, double delay,
                                                     const QStringList& modes)
{
    if (!self || !selector || !*selector) return;
    // An empty mode list means there is nothing to run in, so a pending request is cancelled and
    // no new one is made. Otherwise the modes have no influence on the scheduling.
    if (modes.isEmpty()) {
        // Must be built exactly as in the overload above, or the cancellation would not find the
        // request.
        const QString action =
            QString::fromLatin1(selector) + QLatin1Char('\x1f') + argumentKey(object);
        platform::DelayedPerform::shared().cancel(self, action);
        return;
    }
    cancelPreviousPerformRequestsAndPerformSelector(self, selector, object, delay);
}

QVariant getSafeValueForKey(const QObject* self, const QString& key)
{
    if (!self || key.isEmpty()) return QVariant();
    // Reads declared and dynamic properties alike; an unknown name gives an invalid QVariant.
    return self->property(key.toUtf8().constData());
}

bool setSafeValue(QObject* self, const QVariant& value, const QString& key)
{
    if (!self || key.isEmpty()) return false;
    const QByteArray name = key.toUtf8();
    const int index = self->metaObject()->indexOfProperty(name.constData());
    if (index >= 0) {
        const QMetaProperty property = self->metaObject()->property(index);
        return property.isWritable() && property.write(self, value);
    }
    // setProperty would create a dynamic property under an unknown name, so a name that does not
    // exist yet is refused first.
    if (!self->dynamicPropertyNames().contains(name)) return false;
    // For dynamic properties setProperty returns false even when it worked, so its result is not
    // used. An invalid value removes the property.
    self->setProperty(name.constData(), value);
    return true;
}

QVariant getSafeValueForKey(const QVariantMap& self, const QString& key)
{
    // Only a null key is refused. An empty key is valid for a map, unlike for an object's
    // properties.
    if (key.isNull()) return QVariant();
    return self.value(key);
}

bool setSafeValue(QVariantMap& self, const QVariant& value, const QString& key)
{
    if (key.isNull()) return false;
    // An invalid value removes the entry instead of storing it. The result is true even if there
    // was nothing to remove.
    if (value.isValid())
        self.insert(key, value);
    else
        self.remove(key);
    return true;
}

} // namespace varno
