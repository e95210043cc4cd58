/*
 * Turns a pair of database ID and record ID back into a live record on each property read, and
 * turns live records into such pairs. kbase() finds the database, krecord() finds the record in
 * it, and the property getters start from krecord() and fall back to a fixed value when it gives
 * null. The factories and recordsFromKRecords() go the other way through recordIDOf() and
 * dbIDOf(), whose special values must stay in step with that lookup. The stream operators and the
 * list helpers at the end carry proxies through binary data and script values. No pointer to a
 * record is kept between calls.
 */
#include "Zaro/scripting/proxies/ZRRecord.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"

#include <QtGui/QTextDocument>

#include <cmath>

// Reverses fourCharCode(): the top byte becomes the first character. 0x5A527263 gives 0x5A, 0x52,
// 0x72, 0x63 at shifts 24, 16, 8 and 0, which reads "ZRrc".
QString fourCharCodeString(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((code >> shift) & 0xFF));
    return text;
}

extern "C" quint32 scriptTypeCodeForContentType(unsigned type)
{
    // The position in the table is the content type, so entries must not be reordered: 3 gives
    // "ctxt", 16 gives "tabl". The bounds check sends 17 and above to "****", and since the
    // parameter is unsigned, a negative number converted to it ends there too.
    static constexpr quint32 codes[] = {
        fourCharCode("****"), fourCharCode("ZRgr"), fourCharCode("ZRsg"), fourCharCode("ctxt"),
        fourCharCode("rtf "), fourCharCode("rtfd"), fourCharCode("scpt"), fourCharCode("html"),
        fourCharCode("wbar"), fourCharCode("xml "), fourCharCode("plis"), fourCharCode("pict"),
        fourCharCode("pdf "), fourCharCode("quti"), fourCharCode("ZRnx"), fourCharCode("feed"),
        fourCharCode("tabl"),
    };
    return type < std::size(codes) ? codes[type] : fourCharCode("****");
}

quint32 scriptTypeCodeOfRecord(KRecord* record)
{
    return record ? scriptTypeCodeForContentType(record->contentType()) : fourCharCode("****");
}

namespace {

// The root is known by a reserved ID instead of its own krecordID(). A null record gets the same
// ID, but dbIDOf() gives it database 0, so the pair resolves to nothing.
quint32 recordIDOf(KRecord* record)
{
    return !record || record->isRoot() ? ZRRecord::kRootRecordID : record->krecordID();
}

// 0 stands for no database, for a null record as well as for a node that belongs to none; kbase()
// relies on this and looks nothing up for 0.
quint32 dbIDOf(KRecord* record)
{
    KBase2* kbase = record ? KBase2::kbaseOfNode(record) : nullptr;
    return kbase ? kbase->kbaseID() : 0;
}

// Replaces an invalid date by a default-constructed one, so that callers can test the result with
// isNull() as well as isValid().
QDateTime dateOrNull(const QDateTime& date)
{
    return date.isValid() ? date : QDateTime();
}

// Keeps the node order and drops nodes that are not records. Missing nodes and an empty array both
// give an empty list.
QList<KRecord*> recordsOf(const std::optional<kernel::NodeArray>& nodes)
{
    QList<KRecord*> records;
    if (!nodes) return records;
    records.reserve(nodes->count());
    for (kernel::Node* node : *nodes)
        if (auto* record = dynamic_cast<KRecord*>(node)) records << record;
    return records;
}

} // namespace

ZRRecord::ZRRecord(quint32 recordID, quint32 dbID, float score)
    : _recordID(recordID), _dbID(dbID), _score(score)
{
}

ZRRecord::~ZRRecord() = default;

// Checks nothing: the IDs may name a record that is gone or was never there, which shows only when
// a property is read.
ZRRecordPtr ZRRecord::recordWithID(quint32 recordID, quint32 dbID, float score)
{
    return std::make_shared<ZRRecord>(recordID, dbID, score);
}

// Stores a score of 0 in the proxy but leaves the record's own score as it is, unlike the overload
// with a score.
ZRRecordPtr ZRRecord::recordWithKRecord(KRecord* record)
{
    if (!record) return nullptr;
    return std::make_shared<ZRRecord>(recordIDOf(record), dbIDOf(record), 0.0f);
}

ZRRecordPtr ZRRecord::recordWithKRecord(KRecord* record, float score)
{
    if (!record) return nullptr;
    // score() reads the record and storedScore() reads the proxy, so the value goes to both places
    // to make them agree at this point.
    record->setScore(score);
    return std::make_shared<ZRRecord>(recordIDOf(record), dbIDOf(record), score);
}

// A QObject cannot be copied, so a new proxy is built from the three numbers. Nothing is resolved,
// and a proxy of a deleted record can be copied too.
ZRRecordPtr ZRRecord::copy() const
{
    return std::make_shared<ZRRecord>(_recordID, _dbID, _score);
}

// The score takes no part: two proxies of one record from different searches are equal. Neither
// side is resolved, so proxies of a deleted record still compare equal.
bool ZRRecord::isEqualToRecord(const ZRRecord* other) const
{
    return other && other->_dbID == _dbID && other->_recordID == _recordID;
}

QString ZRRecord::description() const
{
    // The name is filled in last, because each arg() replaces markers in the whole string so far;
    // a record titled "%1" would otherwise be changed by a later call.
    return QStringLiteral("Record %1-%2 (%3)").arg(_dbID).arg(_recordID).arg(name());
}

ZRDatabasePtr ZRRecord::database() const
{
    return ZRDatabase::databaseWithID(_dbID);
}

KBase2* ZRRecord::kbase() const
{
    return _dbID ? KBase2::kbaseWithID(_dbID) : nullptr;
}

// Null means closed or read-only alike; a caller that must tell the two apart has to ask kbase()
// as well.
KBase2* ZRRecord::writableKBase() const
{
    KBase2* base = kbase();
    return base && !base->readOnly() ? base : nullptr;
}

KRecord* ZRRecord::krecord() const
{
    // The database comes first because a record ID means something only within its database. The
    // pointer is for immediate use; the next call looks it up again.
    KBase2* base = kbase();
    KRecord* record = base ? base->recordWithID(_recordID) : nullptr;
    // A deleted record stays a tombstone while the database is open.
    return record && !record->isObsoleteContainer() ? record : nullptr;
}

// Both conditions must hold: the record has to be a container and also accept children.
KRecord* ZRRecord::validContainer() const
{
    KRecord* record = krecord();
    return record && record->canContainChildren() && record->isContainer() ? record : nullptr;
}

// The target test for moving or adding records: a container in a database that can be written.
KRecord* ZRRecord::validDestination() const
{
    return writableKBase() ? validContainer() : nullptr;
}

// --- Properties --------------------------------------------------------------------

#define ZR_STRING(getter, expression, gone)                                                  \
    QString ZRRecord::getter() const                                                         \
    {                                                                                        \
        KRecord* record = krecord();                                                         \
        if (!record) return gone;                                                            \
        QString value = expression;                                                          \
        return value.isNull() ? gone : value;                                                \
    }

static const QString kEmpty = QStringLiteral("");

// In each line the last argument answers both for a gone record and for a record whose own value
// is null. Where it is QString(), a null value stays null for the caller.
ZR_STRING(name, record->title(), kEmpty)
ZR_STRING(filename, record->proposedFilenameForExporting(), kEmpty)
ZR_STRING(path, record->path(), kEmpty)
ZR_STRING(url, record->stringURL(), QString())
ZR_STRING(comment, record->comment(), QString())
ZR_STRING(aliases, record->aliases(), QString())
ZR_STRING(kind, record->kind(), kEmpty)
ZR_STRING(UTI, record->UTI(), QString())
ZR_STRING(MIMEType, record->proposedMIMEType(), QString())
ZR_STRING(UUID, record->UUID(), QString())
ZR_STRING(location, record->location(3), kEmpty)
ZR_STRING(displayLocation, record->displayLocation(), kEmpty)
ZR_STRING(globalDisplayLocation, record->globalDisplayLocation(), kEmpty)
ZR_STRING(plaintext, record->plainText(), kEmpty)
ZR_STRING(source, record->source(), kEmpty)
#undef ZR_STRING

QVariant ZRRecord::tags() const
{
    KRecord* record = krecord();
    if (!record) return {};
    // A missing tag list becomes a null QVariant, while a list without tags stays a list, so
    // scripts can tell the two apart.
    std::optional<QStringList> list = record->tagList();
    return list ? QVariant(*list) : QVariant();
}

int ZRRecord::label() const
{
    KRecord* record = krecord();
    return record ? int(record->label()) : 0;
}

quint32 ZRRecord::type() const
{
    return scriptTypeCodeOfRecord(krecord());
}

#define ZR_DATE(getter, expression)                                                          \
    QDateTime ZRRecord::getter() const                                                       \
    {                                                                                        \
        KRecord* record = krecord();                                                         \
        return record ? dateOrNull(record->expression) : QDateTime();                        \
    }
// Each of these passes through dateOrNull(), so a record without a valid date answers the same as
// a gone record.
ZR_DATE(modification, modificationDate())
ZR_DATE(creation, creationDate())
ZR_DATE(addition, additionDate())
ZR_DATE(opening, openedDate())
ZR_DATE(changing, changedDate())
#undef ZR_DATE

QVariant ZRRecord::interval() const
{
    KRecord* record = krecord();
    return record ? QVariant(float(record->interval())) : QVariant();
}

#define ZR_BOOL(getter, expression)                                                          \
    bool ZRRecord::getter() const                                                            \
    {                                                                                        \
        KRecord* record = krecord();                                                         \
        return record && bool(record->expression);                                           \
    }
// A gone record answers false to all of these, so false does not prove that the record exists.
ZR_BOOL(indexed, indexed())
ZR_BOOL(locking, locked())
ZR_BOOL(unread, isUnread())
ZR_BOOL(excludeFromClassification, excludeFromClassification())
ZR_BOOL(excludeFromSeeAlso, excludeFromSeeAlso())
ZR_BOOL(excludeFromSearch, excludeFromSearch())
ZR_BOOL(excludeFromTagging, excludeFromTagging())
ZR_BOOL(isTag, isTag())
ZR_BOOL(canBeTag, canBeTag())
ZR_BOOL(isDownloads, isDownloads())
ZR_BOOL(isTags, isTags())
ZR_BOOL(isIncoming, isIncoming())
ZR_BOOL(isTrash, isTrash())
ZR_BOOL(isEmail, isEmail())
ZR_BOOL(isLink, isLink())
ZR_BOOL(isContent, isContent())
ZR_BOOL(isAnyGroup, isAnyGroup())
ZR_BOOL(isSmartGroup, isSmartGroup())
ZR_BOOL(isGroup, isGroup())
ZR_BOOL(canContainChildren, canContainChildren())
ZR_BOOL(isContainer, isContainer())
ZR_BOOL(isNode, isNode())
#undef ZR_BOOL

bool ZRRecord::state() const
{
    KRecord* record = krecord();
    // Exactly 1 counts as set; other state values read as false.
    return record && record->state() == 1;
}

// Reads the live record's score, which may have changed since this proxy was made; storedScore()
// keeps the number from construction.
float ZRRecord::score() const
{
    KRecord* record = krecord();
    return record ? record->score() : 0.0f;
}

int ZRRecord::dpi() const
{
    KRecord* record = krecord();
    // Adding a half before cutting rounds to the nearest whole number: 71.6 becomes 72.1 and then
    // 72, while 72.4 becomes 72.9 and then also 72.
    return record ? int(std::trunc(record->DPI() + 0.5f)) : 0;
}

#define ZR_INT(getter, expression)                                                           \
    int ZRRecord::getter() const                                                             \
    {                                                                                        \
        KRecord* record = krecord();                                                         \
        return record ? int(record->expression) : 0;                                         \
    }
ZR_INT(width, width())
ZR_INT(height, height())
ZR_INT(charactercount, numberOfCharacters())
ZR_INT(wordcount, numberOfWords())
ZR_INT(pagecount, numberOfPages())
ZR_INT(numberOfDuplicates, numberOfDuplicates())
ZR_INT(numberOfReplicants, numberOfReplicants())
#undef ZR_INT

quint64 ZRRecord::contentSize() const
{
    KRecord* record = krecord();
    if (!record) return 0;
    // The size arrives signed; negative values are turned into 0 before the cast, which would
    // otherwise make -1 a huge number.
    const qint64 size = record->deepFileSize();
    return size > 0 ? quint64(size) : 0;
}

int ZRRecord::size() const
{
    // Holds just the low 32 bits of contentSize(): 4294967301 bytes (4 GiB + 5) give 5.
    return int(quint32(contentSize() & 0xFFFFFFFFu));
}

QVariantList ZRRecord::dimensions() const
{
    KRecord* record = krecord();
    if (!record || !record->hasSize()) return {};
    // Pixel size is preferred when the record has one. The result is width then height, with
    // fractions cut off: 612.9 becomes 612. Without a size the list is empty, not two zeros.
    const KRecordSize size = record->hasPixelSize() ? record->pixelSize() : record->size();
    return {int(std::trunc(size.width)), int(std::trunc(size.height))};
}

std::unique_ptr<QTextDocument> ZRRecord::richtext() const
{
    KRecord* record = krecord();
    return record ? record->textStorage() : nullptr;
}

QByteArray ZRRecord::data() const
{
    KRecord* record = krecord();
    if (!record) return {};
    // Rich records hand out their text as RTFD data, the others the bytes of their file.
    return record->isRich() ? record->RTFDData() : record->fileData();
}

// Gives a path, not image data; it is null for records that are not images.
QString ZRRecord::image() const
{
    KRecord* record = krecord();
    if (!record || !record->isImage()) return {};
    return record->existingPath();
}

QByteArray ZRRecord::thumbnail() const
{
    KRecord* record = krecord();
    return record ? record->thumbnailData() : QByteArray();
}

QVariant ZRRecord::metaData() const
{
    KRecord* record = krecord();
    if (!record) return {};
    std::optional<QVariantMap> meta = record->metaData();
    return meta ? QVariant(*meta) : QVariant();
}

// --- Elements ------------------------------------------------------------------------

ZRRecordList ZRRecord::parents() const
{
    KRecord* record = krecord();
    return record ? recordsFromKRecords(record->parentContainers(), false) : ZRRecordList();
}

ZRRecordList ZRRecord::childs() const
{
    KRecord* record = krecord();
    return record ? recordsFromKRecords(recordsOf(record->nodeChildren()), false)
                  : ZRRecordList();
}

ZRRecordList ZRRecord::duplicates() const
{
    KRecord* record = krecord();
    return record ? recordsFromKRecords(record->duplicates(), false) : ZRRecordList();
}

ZRRecordList ZRRecord::childrenSortedBy(int sortCode) const
{
    KRecord* record = krecord();
    if (!record) return {};
    // The live records are sorted first and wrapped afterwards, so the comparisons work on records
    // directly and need no lookup for each proxy.
    QList<KRecord*> children = recordsOf(record->nodeChildren());
    // Children carry no search signal: code 6 keeps their own order.
    if (sortCode != ZRSortBySignal) sortRecordsBy(children, sortCode);
    return recordsFromKRecords(children, false);
}

// --- Coding --------------------------------------------------------------------------

QDataStream& operator<<(QDataStream& stream, const ZRRecord& record)
{
    // Both settings are made here and in readRecordProxy(), and must match for the bytes to be
    // read back. They stay in force on the stream afterwards. One proxy takes 12 bytes: three
    // values of 4 bytes each.
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    stream << record.dbID() << record.krecordID() << record.storedScore();
    return stream;
}

ZRRecordPtr readRecordProxy(QDataStream& stream)
{
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    quint32 dbID = 0;
    quint32 recordID = 0;
    float score = 0.0f;
    // The database ID comes first in the stream, while recordWithID() takes the record ID first;
    // keep the two orders apart when editing.
    stream >> dbID >> recordID >> score;
    // The status is checked once after all three reads, because QDataStream keeps its first error.
    // A stream that had already failed before the call gives null as well.
    if (stream.status() != QDataStream::Ok) return nullptr;
    return ZRRecord::recordWithID(recordID, dbID, score);
}

// --- Conversions ---------------------------------------------------------------------

ZRRecordList recordsFromKRecords(const QList<KRecord*>& records, bool withScores)
{
    ZRRecordList proxies;
    proxies.reserve(records.size());
    for (KRecord* record : records) {
        float score = 0.0f;
        // Without scores the records are left untouched. A null entry still yields a proxy, with
        // database 0, so the result has as many entries as the input and positions match.
        if (withScores && record) {
            score = record->signal();
            record->setScore(score);
        }
        proxies << std::make_shared<ZRRecord>(recordIDOf(record), dbIDOf(record), score);
    }
    return proxies;
}

QList<KRecord*> krecordsFromScriptObjects(const QVariantList& objects)
{
    QList<KRecord*> records;
    for (const QVariant& object : objects) {
        // What the bridge evaluated from a specifier arrives as an array.
        const QVariantList evaluated =
            zrscript::isArray(object) ? object.toList() : QVariantList{object};
        // A single value was wrapped in a list of one, so both cases share this loop. Arrays are
        // opened one level deep; order and duplicates are kept.
        for (const QVariant& value : evaluated) {
            // The type test must come before the conversion, whose result is dereferenced at once.
            // Proxies whose record is gone drop out in the next step.
            if (!zrscript::isRecordProxy(value)) continue;
            if (KRecord* record = value.value<ZRRecordPtr>()->krecord()) records << record;
        }
    }
    return records;
}

QVariantList scriptValues(const ZRRecordList& records)
{
    QVariantList values;
    values.reserve(records.size());
    for (const ZRRecordPtr& record : records)
        values << zrscript::value(record);
    return values;
}
