// The setters of record proxies: each checks the value's class, then hands
// the change to one database operation that locks, changes and commits with
// its own operation code (so the views reload as after an edit by hand).

#include "Zaro/scripting/proxies/ZRRecord.h"

#include "Classes/images/ImageThumbnails.h"
#include "Classes/urls/URLClassification.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "platform/Log.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"

#include <QtCore/QFile>
#include <QtGui/QTextDocument>

namespace {

// The live record and its database for a flag setter; null when gone.
KRecord* liveRecord(const ZRRecord& proxy, KBase2** kbase)
{
    // The out-pointer is written on every path, with null when there is no record, so callers
    // never read a stale value.
    KRecord* record = proxy.krecord();
    *kbase = record ? proxy.kbase() : nullptr;
    // A record without a database counts as gone too. A non-null result therefore guarantees that
    // the database pointer is set as well, and callers test only the record.
    return *kbase ? record : nullptr;
}

// A number value; NO (and one log line for a wrong class) otherwise.
bool numberValue(const QVariant& value, const char* selector)
{
    // Null is refused without a log line. Only a value of the wrong class is logged, under the
    // selector the script called.
    if (zrscript::isNull(value)) return false;
    if (!zrscript::isNumber(value)) {
        zrscript::logInvalidArgument(value, selector);
        return false;
    }
    return true;
}

// The same contract as numberValue, for strings: true means that toString() may be used on the
// value, false means the setter has to return without touching the record.
bool stringValue(const QVariant& value, const char* selector)
{
    if (zrscript::isNull(value)) return false;
    if (!zrscript::isString(value)) {
        zrscript::logInvalidArgument(value, selector);
        return false;
    }
    return true;
}

// The same contract as numberValue, for dates; the date setters call toDateTime() only after this
// returned true.
bool dateValue(const QVariant& value, const char* selector)
{
    if (zrscript::isNull(value)) return false;
    if (!zrscript::isDate(value)) {
        zrscript::logInvalidArgument(value, selector);
        return false;
    }
    return true;
}

// A picture value made into an image and, where it led to bytes, data.
struct PictureValue {
    // Set and checked for validity whenever coercePicture returns a value.
    varno::ImagePtr image;
    // The undecoded bytes of the picture; empty when the script passed a finished image.
    QByteArray data;
    // Filled only for a string that begins with a slash; empty for URLs, raw data and images.
    QString path;
    bool hasData = false;
};

// Reduces every accepted form step by step: a path or URL becomes bytes, bytes become an image,
// and the image is checked. Each failure gives nullopt without a log line, so the setters simply
// leave the record as it was.
std::optional<PictureValue> coercePicture(const QVariant& value)
{
    PictureValue picture;
    // A working copy that the branches below replace with the bytes they read, so that one check
    // further down serves files, downloads and data passed in directly.
    QVariant source = value;
    if (zrscript::isImage(source)) {
        picture.image = source.value<varno::ImagePtr>();
    } else {
        if (zrscript::isString(source) && source.toString().startsWith(u'/')) {
            picture.path = source.toString();
            QFile file(picture.path);
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            source = file.readAll();
        } else if (zrscript::isString(source) || zrscript::isURL(source)) {
            const varno::URLValue url = zrscript::isURL(source)
                                            ? source.value<varno::URLValue>()
                                            : varno::URLWithStringOrPath(source.toString());
            // Tested before the download, so an unusable address costs no request.
            if (url.isNull() || !varno::isLoadableURL(url)) return std::nullopt;
            source = ScriptingServices::shared().downloadSynchronous(url.absoluteString());
        }
        // Catches an empty file, a download without bytes, and any value of a class that matched
        // none of the branches above, such as a number.
        if (!zrscript::isData(source) || source.toByteArray().isEmpty()) return std::nullopt;
        picture.data = source.toByteArray();
        picture.hasData = true;
        picture.image = varno::initWithData(picture.data);
    }
    // Images passed in directly and images decoded from bytes both go through this test, so
    // callers need no validity check of their own.
    if (!picture.image || !varno::isReallyValid(*picture.image)) return std::nullopt;
    return picture;
}

} // namespace

// Generates one setter per flag: check the class, look up the live record, then hand a list
// holding just that record to the database. The number is read as a truth value, so 0 clears the
// flag and 1 or 3 sets it. The selector text serves only the log line.
#define ZR_FLAG_SETTER(setter, selector, operation)                                          \
    void ZRRecord::setter(const QVariant& value) const                                       \
    {                                                                                        \
        if (!numberValue(value, selector)) return;                                           \
        KBase2* base = nullptr;                                                              \
        if (KRecord* record = liveRecord(*this, &base))                                      \
            base->operation(value.toBool(), QList<KRecord*>{record});                        \
    }
// Setter and database operation share their name except in the last line, where setState ends in
// setDeepChecked.
ZR_FLAG_SETTER(setExcludeFromTagging, "setExcludeFromTagging:", setExcludeFromTagging)
ZR_FLAG_SETTER(setExcludeFromSeeAlso, "setExcludeFromSeeAlso:", setExcludeFromSeeAlso)
ZR_FLAG_SETTER(setExcludeFromSearch, "setExcludeFromSearch:", setExcludeFromSearch)
ZR_FLAG_SETTER(setExcludeFromClassification, "setExcludeFromClassification:",
               setExcludeFromClassification)
ZR_FLAG_SETTER(setLocking, "setLocking:", setLocking)
ZR_FLAG_SETTER(setState, "setState:", setDeepChecked)
#undef ZR_FLAG_SETTER

void ZRRecord::setUnread(const QVariant& value) const
{
    if (!numberValue(value, "setUnread:")) return;
    // Unlike the flag setters above, this calls a static operation that gets only the record, so
    // no database pointer is fetched here.
    if (KRecord* record = krecord()) KBase2::setUnreadInKBaseOfRecord(value.toBool(), record);
}

// Generates the three date setters. They pass krecord() on as it is, so the static operations also
// receive the null of a record that is gone.
#define ZR_DATE_SETTER(setter, selector, operation)                                          \
    void ZRRecord::setter(const QVariant& value) const                                       \
    {                                                                                        \
        if (!dateValue(value, selector)) return;                                             \
        KBase2::operation(value.toDateTime(), krecord());                                    \
    }
ZR_DATE_SETTER(setModification, "setModification:", setModificationInKBaseOfRecord)
ZR_DATE_SETTER(setCreation, "setCreation:", setCreationInKBaseOfRecord)
ZR_DATE_SETTER(setDate, "setDate:", setDateInKBaseOfRecord)
#undef ZR_DATE_SETTER

void ZRRecord::setUrl(const QVariant& value) const
{
    if (!stringValue(value, "setUrl:")) return;
    KBase2::setStringURLInKBaseOfRecord(value.toString(), krecord());
}

void ZRRecord::setComment(const QVariant& value) const
{
    if (!stringValue(value, "setComment:")) return;
    KBase2::setCommentInKBaseOfRecord(value.toString(), krecord());
}

void ZRRecord::setLabel(const QVariant& value) const
{
    if (!numberValue(value, "setLabel:")) return;
    KBase2::setLabelInKBaseOfRecord(unsigned(value.toInt()), krecord());
}

void ZRRecord::setAliases(const QVariant& value) const
{
    if (!stringValue(value, "setAliases:")) return;
    KBase2::setAliasesInKBaseOfRecord(value.toString(), krecord());
}

void ZRRecord::setName(const QVariant& value) const
{
    if (!stringValue(value, "setName:")) return;
    KBase2::setTitleInKBaseOfRecord(value.toString(), krecord(), false);
}

void ZRRecord::setInterval(const QVariant& value) const
{
    if (!numberValue(value, "setInterval:")) return;
    KRecord* record = krecord();
    // This setter makes its change itself instead of calling a finished database operation, so it
    // has to ask for write access and take the lock on its own.
    KBase2* base = writableKBase();
    // A read-only database is never changed, not even in memory.
    if (!record || !base) return;
    base->lockBrain();
    // The number goes through float before it is widened, so 0.1 is stored as about 0.1000000015.
    record->setInterval(double(value.toFloat()));
    // Releases the lock taken above and commits in one call. The change is reported as true even
    // when the new interval equals the old one.
    base->unlockBrainAndCommit(true, KOperationAll, {record});
}

void ZRRecord::setUUID(const QVariant& value) const
{
    if (!stringValue(value, "setUUID:")) return;
    const QString uuid = value.toString();
    // An empty string is ignored without a log line, unlike the malformed UUIDs refused below.
    if (uuid.isEmpty()) return;
    KRecord* record = krecord();
    KBase2* base = writableKBase();
    if (!record || !base) return;
    // Setting the UUID the record already has ends here, before the search for duplicates and
    // without lock or commit.
    if (record->UUID() == uuid) return;
    // Item links and metadata file names rely on one record per UUID.
    if (!KRecord::isAcceptableStoredUUID(uuid)) {
        zrscript::logInvalidArgument(value, "setUUID:");
        return;
    }
    // A hit on the record itself is no clash; only a different record in this database blocks the
    // change.
    if (KRecord* other = base->recordWithUUID(uuid); other && other != record) {
        platform::log(QStringLiteral("setUUID: UUID '%1' is already used by record %2.")
                          .arg(uuid)
                          .arg(other->krecordID()));
        return;
    }
    base->lockBrain();
    // The result decides whether the commit counts as a change. The unlock below must run in
    // either case, so there is no early return between the two calls.
    const bool changed = record->setUUID(uuid);
    base->unlockBrainAndCommit(changed, KOperationProperties, {record});
}

bool ZRRecord::addTags(const QVariant& value) const
{
    if (zrscript::isNull(value)) return false;
    if (!zrscript::isArray(value)) {
        zrscript::logInvalidArgument(value, "addTags:");
        return false;
    }
    // Adding nothing is reported as false and never reaches the database; setTags treats an empty
    // list differently.
    if (value.toList().isEmpty()) return false;
    KBase2* base = kbase();
    KRecord* record = krecord();
    // The elements are converted to strings, so a list of 2024 and "draft" arrives as "2024" and
    // "draft". The result is true only if the database reports success.
    return base && record && base->addTags(QVariant(value.toStringList()), record);
}

// Works like addTags, except that an empty list is not stopped here but handed to the database
// like any other list.
bool ZRRecord::setTags(const QVariant& value) const
{
    if (zrscript::isNull(value)) return false;
    if (!zrscript::isArray(value)) {
        zrscript::logInvalidArgument(value, "setTags:");
        return false;
    }
    KBase2* base = kbase();
    KRecord* record = krecord();
    return base && record && base->setTags(QVariant(value.toStringList()), record);
}

// The common way for setPlaintext, setRichtext, setSource and the rich branch of setData to save
// text. Accepts a string or a document pointer and saves it under the given type, which may differ
// from the record's present type. False means that nothing was handed to the database, or that
// saveText reported false.
bool ZRRecord::_setText(const QVariant& text, KRecord* record, unsigned type) const
{
    if (!record || zrscript::isNull(text)) return false;
    // A document travels as a bare pointer inside the variant; ownership stays with the caller,
    // who must keep it alive until this method returns.
    const bool isDocument = text.metaType() == QMetaType::fromType<QTextDocument*>();
    if (!zrscript::isString(text) && !isDocument) return false;
    if (!record->isTextMarkup()) return false;
    KBase2* base = writableKBase();
    if (!base) return false;
    KBase2::TextContent content;
    if (isDocument) {
        const QTextDocument* document = text.value<QTextDocument*>();
        // The metatype tells only the pointer's class; the pointer itself can still be null.
        if (!document) return false;
        content.text = document;
    } else if (KRecord::isRich(type)) {
        // A string for a rich text becomes a document of that text.
        auto document = std::make_unique<QTextDocument>();
        // The string is taken literally: "<b>x</b>" becomes these eight characters, not a bold x.
        document->setPlainText(text.toString());
        content.text = static_cast<const QTextDocument*>(document.get());
        // Saved inside this branch on purpose: content holds only a pointer to the document, which
        // is destroyed at the closing brace. Falling through to the common save below would pass a
        // dangling pointer.
        return base->saveText(content, QString(), nullptr, record, type);
    } else {
        content.text = text.toString();
    }
    return base->saveText(content, QString(), nullptr, record, type);
}

void ZRRecord::setPlaintext(const QVariant& value) const
{
    _setText(value, krecord(), 3); // plain text
}

void ZRRecord::setRichtext(const QVariant& value) const
{
    _setText(value, krecord(), 4); // RTF
}

void ZRRecord::setSource(const QVariant& value) const
{
    if (!stringValue(value, "setSource:")) return;
    KRecord* record = krecord();
    // Records whose type is not markup are passed over silently; the setter does not turn them
    // into markup.
    if (!record || !KRecord::isMarkup(record->contentType())) return;
    // Web archives leave here because their source is saved by an operation of its own; _setText
    // would save the string as the record's text.
    if (record->isWebArchive()) {
        if (KBase2* base = writableKBase()) base->saveSourceOfWebArchive(value.toString(), record);
        return;
    }
    // The record's own type is passed on, so setting the source keeps the type.
    _setText(value, record, record->contentType());
}

void ZRRecord::setData(const QVariant& value) const
{
    KRecord* record = krecord();
    KBase2* base = writableKBase();
    // Tested before the class, so a record that is gone or a read-only database produces no log
    // line, whatever the value is.
    if (!record || !base || zrscript::isNull(value)) return;
    if (!zrscript::isData(value)) return zrscript::logInvalidArgument(value, "setData:");
    const QByteArray data = value.toByteArray();
    // The kind of the record, not the content of the bytes, decides how they are read. For a
    // record of any other kind nothing happens.
    if (record->isImage()) {
        // Decoded first, so bytes that give no valid image leave the stored picture alone.
        varno::ImagePtr image = varno::initWithData(data);
        if (image && varno::isReallyValid(*image))
            base->saveImage(image, data, QString(), record, 1.0);
    } else if (record->isWebArchive()) {
        const platform::WebArchive archive = platform::WebArchive::fromData(data);
        if (platform::WebArchive::isWebArchiveData(data))
            base->saveWebArchive(archive, QString(), nullptr, record);
    } else if (record->isRich()) {
        QTextDocument document;
        // Unreadable rich text leaves the record unchanged.
        if (!platform::Rtfd::readData(data, &document)) return;
        QTextDocument* pointer = &document;
        // Passing the address of a local document is possible because _setText saves before it
        // returns and keeps no pointer itself.
        _setText(QVariant::fromValue(pointer), record, 4);
    }
}

void ZRRecord::setImage(const QVariant& value) const
{
    KRecord* record = krecord();
    KBase2* base = kbase();
    // The kind of record is tested before coercePicture, so a record that holds no image causes no
    // file access and no download.
    if (!record || !base || !record->isImage() || zrscript::isNull(value)) return;
    std::optional<PictureValue> picture = coercePicture(value);
    if (!picture) return;
    // An image passed in directly arrives here with empty data and an empty path; a URL gives data
    // but no path, a file gives both.
    base->saveImage(picture->image, picture->hasData ? picture->data : QByteArray(), picture->path,
                    record, 1.0);
}

// Takes the same picture forms as setImage but works for every kind of record, and uses only the
// decoded image; bytes and path are dropped.
void ZRRecord::setThumbnail(const QVariant& value) const
{
    KRecord* record = krecord();
    if (!record || zrscript::isNull(value)) return;
    std::optional<PictureValue> picture = coercePicture(value);
    if (!picture) return;
    KBase2::setThumbnailInKBaseOfRecord(picture->image, record);
}
