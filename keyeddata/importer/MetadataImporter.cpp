// The desktop-search importer module: turns one record's metadata file into search attributes.
// It keeps no state between calls and writes nothing.

#include "keyeddata/importer/MetadataImporter.h"

#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"
#include "platform/Log.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>

using namespace keyeddata;

namespace {

QString describe(const QString* text)
{
    return !text || text->isNull() ? QStringLiteral("(null)") : *text;
}

bool isAcceptedContentType(const QString* contentType)
{
    if (!contentType) return false;
    for (const char* type : kMetadataImporterContentTypes)
        if (*contentType == QLatin1String(type)) return true;
    return false;
}

// ---- Metadata pair values ----------------------------------------------------------------------

// "yyyy-MM-dd HH:mm:ss +HHMM", every field present, as the international date form gives it.
QDateTime parsePairDate(const QString& text)
{
    // 0123456789012345678901234
    // 2001-01-01 00:00:00 +0000
    if (text.size() != 25) return QDateTime();
    auto digits = [&](int from, int count, int* value) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        *value = v;
        return true;
    };
    auto is = [&](int i, char c) { return text.at(i) == QLatin1Char(c); };
    int year, month, day, hour, minute, second, offsetHours, offsetMinutes;
    if (!digits(0, 4, &year) || !is(4, '-') || !digits(5, 2, &month) || !is(7, '-') ||
        !digits(8, 2, &day) || !is(10, ' ') || !digits(11, 2, &hour) || !is(13, ':') ||
        !digits(14, 2, &minute) || !is(16, ':') || !digits(17, 2, &second) || !is(19, ' ') ||
        !(is(20, '+') || is(20, '-')) || !digits(21, 2, &offsetHours) ||
        !digits(23, 2, &offsetMinutes))
        return QDateTime();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return QDateTime();
    const int offset = (is(20, '-') ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

qsizetype skipBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// The text's integer reading: leading blanks, an optional sign and the decimal digits that
// follow; 0 without digits, the nearest limit when the number does not fit.
qlonglong integerReading(const QString& text)
{
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qlonglong>::max()) + 1
                                   : quint64(std::numeric_limits<qlonglong>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            magnitude = limit;
            // Keep consuming digits; the value stays at the limit.
            while (i + 1 < text.size() && text.at(i + 1).unicode() >= '0' &&
                   text.at(i + 1).unicode() <= '9')
                ++i;
            break;
        }
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qlonglong>::min() : -qlonglong(magnitude);
    return qlonglong(magnitude);
}

// The text's floating-point reading: leading blanks, then the longest prefix of the form
// [sign] digits [. digits] [e [sign] digits]; 0 when there is none.
float floatReading(const QString& text)
{
    qsizetype i = skipBlanks(text);
    QByteArray number;
    auto isDigit = [&](qsizetype at) {
        return at < text.size() && text.at(at).unicode() >= '0' && text.at(at).unicode() <= '9';
    };
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        number.append(char(text.at(i++).unicode()));
    bool sawDigits = false;
    while (isDigit(i)) {
        number.append(char(text.at(i++).unicode()));
        sawDigits = true;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        number.append('.');
        ++i;
        while (isDigit(i)) {
            number.append(char(text.at(i++).unicode()));
            sawDigits = true;
        }
    }
    if (!sawDigits) return 0.0f;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QByteArray exponent("e");
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            exponent.append(char(text.at(j++).unicode()));
        if (isDigit(j)) {
            while (isDigit(j))
                exponent.append(char(text.at(j++).unicode()));
            number.append(exponent);
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) // out of double's range
        return number.startsWith('-') ? -std::numeric_limits<float>::infinity()
                                      : std::numeric_limits<float>::infinity();
    return float(value);
}

bool holdsPunctuation(const QString& text)
{
    for (const QChar c : text)
        if (c.isPunct()) return true;
    return false;
}

void logBadPair(const QString& path, const QString& pair)
{
    platform::log(QStringLiteral("The Zaro metadata file at path `%1' has an incorrect metadata "
                                 "key/type/value pair: %2")
                      .arg(path, pair));
}

// "name:" type-character value-text. A pair without a colon, with nothing behind the colon or
// with an empty name gets the pair message and is skipped.
void importPair(QVariantMap& attributes, const QString& path, const QString& pair)
{
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon + 1 >= pair.size()) {
        logBadPair(path, pair);
        return;
    }
    const QString name = pair.left(colon);
    const QChar type = pair.at(colon + 1);
    const QString value = pair.mid(colon + 2);
    switch (type.unicode()) {
    case '%': {
        const QDateTime date = parsePairDate(value);
        if (date.isValid()) attributes.insert(name, date);
        break;
    }
    case '@':
        attributes.insert(name, value.split(QStringLiteral(",\n")));
        break;
    case '#':
        if (holdsPunctuation(value))
            attributes.insert(name, floatReading(value));
        else
            attributes.insert(name, integerReading(value));
        break;
    default:
        attributes.insert(name, value);
        break;
    }
}

// ---- The import --------------------------------------------------------------------------------

void setString(QVariantMap& attributes, QByteArrayView file, quint32 key, const char* attribute)
{
    if (!containsStringForKey(file, key)) return;
    const QString value = stringForKey(file, key);
    if (!value.isNull()) attributes.insert(QLatin1String(attribute), value);
}

void setDate(QVariantMap& attributes, QByteArrayView file, quint32 key, const char* attribute)
{
    if (!containsDateForKey(file, key)) return;
    const QDateTime value = dateForKey(file, key);
    if (value.isValid()) attributes.insert(QLatin1String(attribute), value);
}

bool importFile(QVariantMap* attributes, const QString* contentType, const QString* path)
{
    if (!isAcceptedContentType(contentType)) {
        platform::log(QStringLiteral("This Zaro mdimporter plugin doesn't support the `%1' UTI!")
                          .arg(describe(contentType)));
        return false;
    }
    const MappedKeyedFile file =
        path ? MappedKeyedFile::dataWithMappedKeyedFile(*path) : MappedKeyedFile();
    if (!file.isNull() && file.bytes().size() > kMaxMetadataFileSize) {
        platform::log(QStringLiteral("The Zaro metadata file at path `%1' is larger than %2 bytes!")
                          .arg(describe(path))
                          .arg(kMaxMetadataFileSize));
        return false;
    }
    if (file.isNull() || !isValid(file)) {
        platform::log(
            QStringLiteral("The Zaro metadata file at path `%1' is corrupt!").arg(describe(path)));
        return false;
    }
    if (!attributes) return false;
    QVariantMap& out = *attributes;

    if (containsStringForKey(file, kMetaDataTitleKey)) {
        const QString title = stringForKey(file, kMetaDataTitleKey);
        if (!title.isNull()) {
            out.insert(QLatin1String(kMDItemTitle), title);
            out.insert(QLatin1String(kMDItemDisplayName), title);
        }
    }
    if (containsURLForKey(file, kMetaDataURLKey)) {
        // A URL's absolute string is its text as stored; text that is no URL sets nothing.
        const QString text = stringForKey(file, kMetaDataURLKey);
        if (isURLString(text)) out.insert(QLatin1String(kMDItemWhereFroms), QStringList{text});
    }
    setString(out, file, kMetaDataCommentKey, kMDItemComment);
    if (containsStringForKey(file, kMetaDataAliasesKey)) {
        const QString aliases = stringForKey(file, kMetaDataAliasesKey);
        if (!aliases.isNull())
            out.insert(QLatin1String(kRecordAliasesAttribute), aliases.split(QLatin1Char(';')));
    }
    setDate(out, file, kMetaDataCreationKey, kMDItemContentCreationDate);
    setDate(out, file, kMetaDataModificationKey, kMDItemContentModificationDate);
    setString(out, file, kMetaDataKindKey, kRecordKindAttribute);
    setString(out, file, kMetaDataDatabaseNameKey, kDatabaseNameAttribute);
    setString(out, file, kMetaDataUUIDKey, kMDItemIdentifier);
    // The pairs come after the standard attributes (so they override them) and before the text.
    if (containsStringForKey(file, kMetaDataPairsKey)) {
        const QString filePath = *path;
        for (const QString& pair : stringsForKey(file, kMetaDataPairsKey))
            importPair(out, filePath, pair);
    }
    setString(out, file, kMetaDataTextKey, kMDItemTextContent);
    return !out.isEmpty();
}

// ---- The instance ----------------------------------------------------------------------------

struct ImporterInstance {
    const MetadataImporterInterface* interface;
    QAtomicInteger<quint32> references;
};

quint32 instanceAddRef(void* instance)
{
    return static_cast<ImporterInstance*>(instance)->references.fetchAndAddOrdered(1) + 1;
}

quint32 instanceRelease(void* instance)
{
    auto* importer = static_cast<ImporterInstance*>(instance);
    const quint32 left = importer->references.fetchAndSubOrdered(1) - 1;
    if (left == 0) delete importer;
    return left;
}

qint32 instanceQueryInterface(void* instance, const char* interfaceID, void** result)
{
    if (!result) return kMetadataImporterNoInterface;
    if (interfaceID && (std::strcmp(interfaceID, kMetadataImporterInterfaceID) == 0 ||
                        std::strcmp(interfaceID, kMetadataImporterUnknownInterfaceID) == 0)) {
        instanceAddRef(instance);
        *result = instance;
        return kMetadataImporterOK;
    }
    *result = nullptr;
    return kMetadataImporterNoInterface;
}

} // namespace

extern "C" {

Q_DECL_EXPORT bool GetMetadataForFile(void* /*instance*/, QVariantMap* attributes,
                                      const QString* contentType, const QString* path)
{
    return importFile(attributes, contentType, path);
}

Q_DECL_EXPORT void* MetadataImporterPluginFactory(void* /*allocator*/, const char* typeID)
{
    static const MetadataImporterInterface kInterface = {
        nullptr, instanceQueryInterface, instanceAddRef, instanceRelease, GetMetadataForFile};
    if (!typeID || std::strcmp(typeID, kMetadataImporterTypeID) != 0) return nullptr;
    return new ImporterInstance{&kInterface, 1};
}

} // extern "C"
