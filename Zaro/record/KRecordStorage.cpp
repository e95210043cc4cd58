// The storage dictionary: the portable property-list form of a record's
// settings and flags that export writes beside the exported files and
// import, rebuilding and synchronisation read back.

#include "Zaro/record/KRecord.h"

#include "Classes/text/TypedDictionary.h"
#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

namespace {

// Turns a record's settings into a QVariantMap and applies such a map to a record again.
// _createStorage leaves out cleared flags and most empty strings, and applyStorage takes a missing
// flag as cleared, so both sides depend on the same keys and the same meaning of absence. Not
// everything written is applied: title, type, URL, path, comment, child table name, thumbnail
// data, ID and encoding are only written here. applyStorage runs the record's setters first, then
// forces flag bits they left different and invalidates what the parents cached.
const QString kTitle = QStringLiteral("title");
const QString kType = QStringLiteral("type");
const QString kURL = QStringLiteral("URL");
const QString kPath = QStringLiteral("path");
const QString kComment = QStringLiteral("comment");
const QString kAliases = QStringLiteral("aliases");
const QString kScript = QStringLiteral("script");
const QString kMIMEType = QStringLiteral("MIMEType");
const QString kSort = QStringLiteral("sort");
const QString kReverse = QStringLiteral("reverse");
const QString kView = QStringLiteral("view");
const QString kTable = QStringLiteral("table");
const QString kInterval = QStringLiteral("interval");
const QString kLocked = QStringLiteral("locked");
// Holds the record's own checked flag as a boolean, not the mixed state that KRecord::state()
// computes.
const QString kState = QStringLiteral("state");
const QString kNoClassify = QStringLiteral("noClassify");
const QString kNoSearch = QStringLiteral("noSearch");
const QString kNoSeeAlso = QStringLiteral("noSeeAlso");
const QString kNoTagging = QStringLiteral("noTagging");
const QString kIndex = QStringLiteral("index");
const QString kThumbData = QStringLiteral("thumbdata");
const QString kThumb = QStringLiteral("thumb");
const QString kIsIcon = QStringLiteral("isIcon");
const QString kSmartGroup = QStringLiteral("SmartGroup");
const QString kID = QStringLiteral("ID");
const QString kUUID = QStringLiteral("UUID");
const QString kUnread = QStringLiteral("unread");
const QString kLabel = QStringLiteral("label");
const QString kEncoding = QStringLiteral("encoding");
// Only read, as a fallback when there is no UUID entry; _createStorage never writes it.
const QString kLinkID = QStringLiteral("linkID");

void setIfNotEmpty(QVariantMap& map, const QString& key, const QString& value)
{
    if (!value.isEmpty()) map.insert(key, value);
}

// A cleared flag is left out instead of being stored as false; applyStorage clears whatever is
// absent.
void setIfSet(QVariantMap& map, const QString& key, bool on)
{
    if (on) varno::setBool(map, true, key);
}

// A string value, or null (absent, or of another kind: logged by the getter).
QString stringOrNull(const QVariantMap& map, const QString& key)
{
    // Tested first so that an absent key, which is normal here, never reaches the getter.
    if (!map.contains(key)) return QString();
    return varno::stringForKey(map, key);
}

// The text an older storage dictionary's link ID stands for: a string
// itself, any other value its description.
QString linkIDText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString) return value.toString();
    // QVariant would turn a boolean into "true" or "false", which isAcceptableStoredUUID refuses;
    // "1" and "0" fit its decimal form.
    if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? "1" : "0";
    return value.toString();
}

} // namespace

bool KRecord::isAcceptableStoredUUID(const QString& uuid)
{
    // A UUID names files of the desktop-search metadata: nothing but the
    // 36-character form, or the decimal number of an older link ID, may
    // come in from an outside list.
    static const QRegularExpression form(QStringLiteral(
        "\\A(?:[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"
        "|[0-9]{1,20})\\z"));
    // Both forms need at least one character, so a null or empty string fails. The closing \z,
    // unlike $, also refuses a trailing line feed: "42" passes, "42\n" does not.
    return form.match(uuid).hasMatch();
}

QVariantMap KRecord::_createStorage(qint32 encoding)
{
    QVariantMap storage;
    // Written even when empty, unlike the strings below.
    storage.insert(kTitle, title());
    varno::setUnsignedInt(storage, contentType(), kType);
    setIfNotEmpty(storage, kURL, stringURL());
    setIfNotEmpty(storage, kPath, path());
    setIfNotEmpty(storage, kComment, comment());
    setIfNotEmpty(storage, kAliases, aliases());
    setIfNotEmpty(storage, kScript, script());
    setIfNotEmpty(storage, kMIMEType, MIMEType());
    if (sortable()) {
        varno::setUnsignedInt(storage, sorting(), kSort);
        setIfSet(storage, kReverse, reverseSorting());
    }
    if (isNode()) {
        varno::setUnsignedInt(storage, browserView(), kView);
        if (isGroup() || isFeed()) {
            // A swapped-out group is brought in before the name of its child table is asked for.
            if (isSwappedOut()) ::swapIn(this);
            setIfNotEmpty(storage, kTable, childTableName());
        }
    }
    // Narrowed to float here and read back with floatForKey, so an interval keeps only float
    // precision.
    if (isFeed()) varno::setFloat(storage, float(interval()), kInterval);
    setIfSet(storage, kLocked, locked());
    setIfSet(storage, kState, checked());
    setIfSet(storage, kNoClassify, excludeFromClassification());
    setIfSet(storage, kNoSearch, excludeFromSearch());
    setIfSet(storage, kNoSeeAlso, excludeFromSeeAlso());
    setIfSet(storage, kNoTagging, excludeFromTagging());
    setIfSet(storage, kIndex, indexed());
    if (kernel::Node* thumbnail = imageThumbnailField()) {
        // A directly thumbnailable record stores just a mark that it has a thumbnail; for the
        // others the image bytes themselves go into the dictionary.
        if (!directlyThumbnailable()) {
            const QByteArray bytes = thumbnail->data();
            if (!bytes.isEmpty()) storage.insert(kThumbData, bytes);
        } else {
            setIfSet(storage, kThumb, true);
        }
        setIfSet(storage, kIsIcon, thumbnailIsIcon());
    }
    if (_private && isSmartGroup()) {
        if (auto* group = dynamic_cast<SmartGroupForm*>(_private.get())) {
            QByteArray bytes(qsizetype(group->serializationSize()), '\0');
            const quint32 written = group->serializeTo(reinterpret_cast<uchar*>(bytes.data()));
            // The buffer is sized by the estimate and then cut to what was really written. If
            // nothing was written, the entry is empty and applyStorage ignores it.
            bytes.truncate(qMin<qsizetype>(written, bytes.size()));
            storage.insert(kSmartGroup, bytes);
        } else if (auto* kept = dynamic_cast<KRecordKeptForm*>(_private.get())) {
            // Conditions that were never parsed go out byte for byte, so they survive a round trip
            // without the smart group model.
            storage.insert(kSmartGroup, kept->bytes());
        }
    }
    varno::setUnsignedInt(storage, ID(), kID);
    // Without a UUID the key is missing, and a rebuild from a dictionary with no link ID either
    // then leaves the record's UUID alone.
    if (!_uuid.isNull()) storage.insert(kUUID, _uuid);
    setIfSet(storage, kUnread, isUnread());
    if (label() != 0) varno::setUnsignedInt(storage, label(), kLabel);
    // 0 and -1 are not stored; to a reader they look the same as no encoding at all.
    if (encoding != 0 && encoding != -1) varno::setInteger(storage, encoding, kEncoding);
    return storage;
}

bool KRecord::setStorage(QVariantMap& dictionary, const QString& key, qint32 encoding)
{
    // Only a null key is refused; an empty one is used as it is. An existing entry under the key
    // is replaced.
    if (key.isNull()) return false;
    dictionary.insert(key, _createStorage(encoding));
    return true;
}

bool KRecord::applyStorage(const QVariantMap& dictionary, bool rebuilding)
{
    // Without this check an empty dictionary would clear every flag of the record.
    if (dictionary.isEmpty()) return false;

    // The identity is taken over only while rebuilding; otherwise the record keeps its own UUID
    // whatever the dictionary says. A UUID entry wins over a link ID, even when its text turns out
    // to be unacceptable.
    if (rebuilding) {
        QString uuid;
        bool given = false;
        if (dictionary.contains(kUUID)) {
            uuid = dictionary.value(kUUID).toString();
            given = true;
        } else if (dictionary.contains(kLinkID)) {
            uuid = linkIDText(dictionary.value(kLinkID));
            given = true;
        }
        if (given) {
            if (isAcceptableStoredUUID(uuid)) {
                setUUID(uuid);
            } else {
                // The refused text comes from outside and may be of any length, so only its first
                // 64 characters are logged.
                platform::log(QStringLiteral("KRecord %1: the stored UUID \"%2\" is not a UUID; "
                                             "the record keeps a new one.")
                                  .arg(ID())
                                  .arg(uuid.left(64)));
                setUUID();
            }
        }
    }

    // Every flag comes from the dictionary: an absent one is cleared. The
    // setters keep their own rules; a bit they leave standing is written
    // all the same, as the dictionary says.
    struct Flag {
        const QString& key;
        quint32 bit;
        // Null where no setter is involved; the bit is then written directly.
        bool (KRecord::*setter)(bool);
    };
    const Flag flags[] = {
        {kState, kCheckedBit, &KRecord::setChecked},
        {kLocked, kLockedBit, &KRecord::setLocked},
        {kNoClassify, kExcludeFromClassificationBit, &KRecord::setExcludeFromClassification},
        {kNoSearch, kExcludeFromSearchBit, &KRecord::setExcludeFromSearch},
        {kNoSeeAlso, kExcludeFromSeeAlsoBit, &KRecord::setExcludeFromSeeAlso},
        {kNoTagging, kExcludeFromTaggingBit, &KRecord::setExcludeFromTagging},
        {kIsIcon, kThumbnailIsIconBit, nullptr},
        {kUnread, kUnreadBit, &KRecord::setUnread},
    };
    // Remembered before the loop so that the XOR below shows which bits really changed, whether a
    // setter or setPropertyBit changed them.
    const quint32 before = properties;
    for (const Flag& flag : flags) {
        const bool on = varno::boolForKey(dictionary, flag.key);
        if (flag.setter) (this->*flag.setter)(on);
        if (bool(properties & flag.bit) != on) setPropertyBit(flag.bit, on);
    }
    // Keeps the low five bits, so a stored 33 becomes 1 while labels 0 to 7 come through
    // unchanged.
    setLabel(varno::unsignedIntForKey(dictionary, kLabel) & 0x1Fu);
    // The groups above must not keep counts and states of the old flags.
    const quint32 changedBits = before ^ properties;
    // A bit written past its setter has not told the parents anything, so the cached states are
    // dropped here.
    if (changedBits & kCheckedBit) {
        _state = kStateNotComputed;
        invalidateParentsState();
    }
    if (changedBits & kUnreadBit) invalidateParentsUnreadChildren();
    needsFlush();

    // The same kind checks as in _createStorage, so settings are applied just to records that
    // would have written them.
    if (sortable())
        setSorting(varno::unsignedIntForKey(dictionary, kSort),
                   varno::boolForKey(dictionary, kReverse));
    if (isNode()) setBrowserView(varno::unsignedIntForKey(dictionary, kView));
    if (isFeed()) setInterval(double(varno::floatForKey(dictionary, kInterval)));
    // An absent string arrives as null. For the MIME type null clears the stored value, whereas an
    // empty string would be kept as a value.
    setScript(stringOrNull(dictionary, kScript));
    setAliases(stringOrNull(dictionary, kAliases));
    setMIMEType(stringOrNull(dictionary, kMIMEType));

    if (isSmartGroup()) {
        const QVariant value = dictionary.value(kSmartGroup);
        // A value of another type counts as empty, and the record keeps the smart group it already
        // has.
        const QByteArray bytes =
            value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
        if (!bytes.isEmpty()) {
            if (SmartGroupPtr group = KRecordServices::shared()->newSmartGroup()) {
                const quint32 used = group->deserializeBytes(
                    reinterpret_cast<const uchar*>(bytes.constData()), quint32(bytes.size()));
                // Zero bytes used, or more than were supplied, means the group was not read
                // properly; it is logged and the previous private object stays in place.
                if (used == 0 || used > quint32(bytes.size()))
                    platform::log(
                        QStringLiteral("KRecord %1: the stored smart group could not be read.")
                            .arg(ID()));
                else
                    setPrivateObject(group);
            } else {
                // Without the smart group model the conditions are kept as
                // they came, as when the record is read.
                setPrivateObject(std::make_shared<KRecordKeptForm>(bytes));
            }
        }
    }
    // Also true when the UUID was replaced or the smart group could not be read; those cases are
    // only logged.
    return true;
}
