/*
 * Keeps a record's flags and view settings packed in two words and its other values in plain
 * members, and computes sums over the tree below it on demand. A setter masks or normalises its
 * input, compares it with what is stored, and on a change stores it and marks the record for
 * flushing. Setters whose value enters a sum also drop the caches that contain it, here and in the
 * ancestors, so the next reader walks the child tables again. Caches hold a negative marker until
 * computed, which is why every computed sum is clamped to stay at zero or above.
 */
#include "Zaro/record/KRecord.h"

#include "Zaro/record/KNet.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLStringTests.h"
#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Net.h"
#include "platform/Base.h"
#include "platform/Dates.h"

#include <QtCore/QUuid>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// setSorting clears key and direction together through this mask, so the four view bits beside
// them survive.
constexpr quint32 kSortingBits =
    KRecord::kSorting1Mask | KRecord::kSorting2Mask | KRecord::kReverseBit;

// Truncation toward zero that stays defined for NaN and huge values.
int truncatedToInt(float value)
{
    if (!std::isfinite(value)) return 0;
    // The int maximum, 2147483647, becomes 2147483648.0 as a float. Testing with >= therefore
    // catches the first value that no longer fits, for which the plain conversion below would be
    // undefined.
    if (value >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= float(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(value);
}

// An invalid date and the reference date both give 0.0, so a caller that must tell them apart
// checks validity first, as setCreationDate does.
double referenceSeconds(const QDateTime& date)
{
    if (!date.isValid()) return 0.0;
    const double seconds = platform::referenceSecondsFromDate(date);
    return std::isfinite(seconds) ? seconds : 0.0;
}

// QString's own == calls a null and an empty string equal. The setters need the difference: going
// from no value to an empty one is a change.
bool sameString(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

} // namespace

KRecord::KRecord(const kernel::NodeInit& init) : kernel::TreeNode(init)
{
    // The kernel leaves the lower half of the view word to itself; the view
    // word proper starts with view 5, sort key 0, reverse off.
    ui = (ui & ~kViewWordMask) | (5u << kViewShift);
    invalidateCachedValues();
}

// invalidate spares the title and UUID because a deleted record can still be asked for them; only
// destruction clears these too.
KRecord::~KRecord()
{
    invalidate();
    _title = QString();
    _uuid = QString();
    _uuidCRC = 0;
}

// Clears the members directly and marks nothing for flushing, unlike the setters. Title and UUID
// stay, so description() still names the record afterwards.
void KRecord::invalidate()
{
    // Gives up this record's share only; a column list that copyPropertiesFrom handed to another
    // record lives on there.
    _private.reset();
    _unreadChunks = QByteArray();
    _metaData = QStringList();
    _comment = QString();
    _url = QString();
    _path = QString();
    _aliases = QString();
    _script = QString();
    _mimeType = QString();
    _kind = QString();
}

// ---------------------------------------------------------------- types

bool KRecord::isNode() const
{
    const unsigned type = contentType();
    return type == GroupType || type == SmartGroupType || type == FeedType;
}

// Narrower than isNode: a feed does not count as a group here.
bool KRecord::isAnyGroup() const
{
    const unsigned type = contentType();
    return type == GroupType || type == SmartGroupType;
}

// Smart groups are left out although isNode includes them. numberOfUnreadChildren relies on this
// to read rows from groups and feeds only.
bool KRecord::canContainChildren() const
{
    const unsigned type = contentType();
    return type == GroupType || type == FeedType;
}

// ---------------------------------------------------------------- predicates

bool KRecord::hasFrame() const
{
    return _appearance.frame.width > 0.0f && _appearance.frame.height > 0.0f;
}

// Size is what separates sound from movie: a QuickTime record with a size is a movie, and one with
// neither size nor duration is neither of the two.
bool KRecord::isQuickTimeSound() const
{
    return isQuickTime() && !hasSize() && _duration > 0.0;
}

bool KRecord::isMultimedia() const
{
    return isQuickTime() || isImage() || isMarkup();
}

bool KRecord::isWebKitLink() const
{
    return isLink() && varno::isWebKitStringURL(_url);
}

bool KRecord::isDummyContent() const
{
    return isContent() && !indexed() && !hasPath();
}

bool KRecord::synchronizableText() const
{
    return isPDFText() || isText() || isHTML() || isSheet();
}

bool KRecord::classifiable() const
{
    return isImage() || isTextMarkup() || isSheet() || containsWords();
}

bool KRecord::isQuickLookThumbnailable() const
{
    return isContent() && !isLink() && !isSheet() && hasPath();
}

bool KRecord::thumbnailed()
{
    return fieldWithNetID(8) != nullptr;
}

bool KRecord::supportsThumbnailOperation(int operation)
{
    return operation == 0 ? thumbnailable() : thumbnailed();
}

bool KRecord::hasCustomMenuIcon()
{
    return isContent() || isSmartGroup() || isFeed() || hasCustomIcon();
}

bool KRecord::containsTrash()
{
    return isRoot();
}

// A smart group answers NO whatever its date, and a modification exactly at date does not count as
// later.
bool KRecord::nodeModifiedSince(double date) const
{
    const unsigned type = contentType();
    return (type == GroupType || type == FeedType) && _modification > date;
}

bool KRecord::thumbnailsEnabled() const
{
    // Each test below matches a different type code, so their order does not matter; every
    // remaining type falls to the last setting.
    const KRecordServices* services = KRecordServices::shared();
    if (isQuickTime()) return services->QuickTimeThumbs();
    if (isWebArchive()) return services->webArchiveThumbs();
    if (isPicture()) return services->imageThumbs();
    if (isPDF()) return services->PDFThumbs();
    return services->otherThumbs();
}

// ---------------------------------------------------------------- accessors

unsigned KRecord::browserView()
{
    const unsigned stored = (ui & kViewMask) >> kViewShift;
    // The stored 6 is left in place and only answered as 5, so it takes effect again should the
    // record support the tag view later.
    if (stored == 6 && !supportsTagView()) return 5;
    return stored;
}

unsigned KRecord::sorting() const
{
    const unsigned sorting1 = (ui & kSorting1Mask) >> kSorting1Shift;
    const unsigned sorting2 = (ui & kSorting2Mask) >> kSorting2Shift;
    // The key's 11 bits lie in two fields with the reverse bit between them. Key 70 is stored as 2
    // in the upper field and 6 in the lower: 2 * 32 + 6.
    return sorting2 * 32 + sorting1;
}

QString KRecord::UUID() const
{
    return _uuid.isNull() ? emptyString : _uuid;
}

QString KRecord::comment() const
{
    return _comment.isNull() ? emptyString : _comment;
}

QString KRecord::aliases() const
{
    return _aliases.isNull() ? emptyString : _aliases;
}

QString KRecord::script() const
{
    // setScript stores the home folder as "~", so the path is expanded on each read and follows
    // the current home folder.
    return _script.isNull() ? emptyString : varno::stringByExpandingTildeInPath(_script);
}

const QStringList* KRecord::columns() const
{
    if (!isSheet()) return nullptr;
    // The private object may be of another kind than the type suggests, for instance after
    // setContentType, so the cast decides. The pointer answered leads into that object and must
    // not be kept beyond its replacement.
    auto* array = dynamic_cast<KRecordStringArray*>(_private.get());
    return array ? &array->strings() : nullptr;
}

SmartGroupPtr KRecord::smartGroup() const
{
    if (!isSmartGroup()) return nullptr;
    return std::dynamic_pointer_cast<SmartGroupForm>(_private);
}

bool KRecord::setColumns(const QStringList& columns)
{
    if (!isSheet()) return false;
    // The lists are compared by content here because setPrivateObject compares identity, and the
    // new array made below would always count as a change.
    if (const QStringList* current = this->columns(); current && *current == columns) return false;
    return setPrivateObject(std::make_shared<KRecordStringArray>(columns));
}

bool KRecord::setSmartGroup(const SmartGroupPtr& smartGroup)
{
    if (!isSmartGroup()) return false;
    // Passing the smart group already held answers NO and marks nothing, even if its conditions
    // were edited in place.
    return setPrivateObject(smartGroup);
}

bool KRecord::getColumns(unsigned* columns, unsigned* rows, unsigned* format) const
{
    if (columns) *columns = 0;
    if (rows) *rows = 0;
    if (format) *format = 0;
    return false;
}

int KRecord::width() const
{
    // Each direction falls back on its own, so a record with only a pixel width answers that width
    // together with its point height.
    return truncatedToInt(_pixelSize.width > 0.0f ? _pixelSize.width : _size.width);
}

int KRecord::height() const
{
    return truncatedToInt(_pixelSize.height > 0.0f ? _pixelSize.height : _size.height);
}

QString KRecord::description() const
{
    const QString type = descriptionForContentType(contentType());
    // The three texts are filled in by one arg call, so a title that itself contains "%1" is not
    // taken for a placeholder.
    return QStringLiteral("KRecord <%1> (%2: \"%3\")")
        .arg(UUID(), type.isNull() ? emptyString : type, _title.isNull() ? emptyString : _title);
}

// ---------------------------------------------------------------- setters

bool KRecord::changeBit(quint32 bit, bool on)
{
    // Comparing first keeps an unchanged flag from stamping the record as changed. Flags that feed
    // cached values, unread and checked, have setters of their own that drop those caches as well.
    if (bool(properties & bit) == on) return false;
    setPropertyBit(bit, on);
    needsFlush();
    return true;
}

bool KRecord::setContentType(unsigned type)
{
    // The field has six bits, so the code is cut before the comparison; otherwise a code above 63
    // would look like a change on every call.
    const quint32 stored = type & 0x3Fu;
    if (stored == contentType()) return false;
    properties = (properties & ~kTypeMask) | (stored << kTypeShift);
    needsSpotlightFlush();
    return true;
}

bool KRecord::setIndexed(bool indexed)
{
    return changeBit(kIndexedBit, indexed);
}

bool KRecord::setLocked(bool locked)
{
    return changeBit(kLockedBit, locked);
}

bool KRecord::setLabel(unsigned label)
{
    // Five bits hold labels 0 to 31; 33 would be stored as 1.
    const quint32 stored = label & 0x1Fu;
    if (stored == this->label()) return false;
    properties = (properties & ~kLabelMask) | (stored << kLabelShift);
    needsFlush();
    return true;
}

bool KRecord::setExcludeFromSearch(bool exclude)
{
    return changeBit(kExcludeFromSearchBit, exclude);
}

bool KRecord::setExcludeFromSeeAlso(bool exclude)
{
    return changeBit(kExcludeFromSeeAlsoBit, exclude);
}

bool KRecord::setExcludeFromClassification(bool exclude)
{
    return changeBit(kExcludeFromClassificationBit, exclude);
}

bool KRecord::setExcludeFromTagging(bool exclude)
{
    if (!canBeTag()) return false;
    return changeBit(kExcludeFromTaggingBit, exclude);
}

bool KRecord::setUnread(bool unread)
{
    if (!isContent() || isUnread() == unread) return false;
    setPropertyBit(kUnreadBit, unread);
    // The record's own unread count covers only what lies below it, so just the ancestors' counts
    // become stale.
    invalidateParentsUnreadChildren();
    needsFlush();
    return true;
}

bool KRecord::setChecked(bool checked)
{
    if (this->checked() == checked) {
        // The bit stands, but a cached state that contradicts it is stale.
        if (_state != kStateNotComputed && _state != (checked ? 1 : 0)) {
            _state = kStateNotComputed;
            // YES tells the caller that the state has to be determined again; the stored bit is
            // unchanged, so no flush is needed.
            return true;
        }
        return false;
    }
    setPropertyBit(kCheckedBit, checked);
    _state = kStateNotComputed;
    needsFlush();
    return true;
}

bool KRecord::setCreation(double date)
{
    if (_creation == date) return false;
    _creation = date;
    needsSpotlightFlush();
    return true;
}

bool KRecord::setModification(double date)
{
    if (_modification == date) return false;
    _modification = date;
    needsSpotlightFlush();
    return true;
}

bool KRecord::setCreationDate(const QDateTime& date)
{
    // Without this check an invalid date would reach referenceSeconds, become 0.0 and be stored as
    // the reference date.
    if (!date.isValid()) return false;
    return setCreation(referenceSeconds(date));
}

bool KRecord::setModificationDate(const QDateTime& date)
{
    if (!date.isValid()) return false;
    return setModification(referenceSeconds(date));
}

bool KRecord::setFileSize(quint64 size)
{
    if (_fileSize == size) return false;
    _fileSize = size;
    // The record's own cache needs no reset: deepFileSize reads _fileSize directly for content and
    // sums only the rows below for a node.
    invalidateParentsDeepFileSize();
    needsFlush();
    return true;
}

void KRecord::setNumberOfWords(quint32 words)
{
    if (_numberOfWords == words) return;
    _numberOfWords = words;
    // The record's own deep count includes its words.
    _numberOfDeepWords = kNotComputed;
    invalidateParentsNumberOfDeepWords();
    needsFlush();
}

void KRecord::setNumberOfWords(quint32 words, quint32 characters)
{
    if (_numberOfWords == words && _numberOfCharacters == characters) return;
    _numberOfWords = words;
    _numberOfCharacters = characters;
    // A change of the characters alone also comes through here and drops the deep word counts,
    // which costs a new walk but no wrong answer.
    _numberOfDeepWords = kNotComputed;
    invalidateParentsNumberOfDeepWords();
    needsFlush();
}

void KRecord::setNumberOfCharacters(quint32 characters)
{
    if (_numberOfCharacters == characters) return;
    _numberOfCharacters = characters;
    needsFlush();
}

void KRecord::setNumberOfPages(quint32 pages)
{
    if (_numberOfPages == pages) return;
    _numberOfPages = pages;
    needsFlush();
}

void KRecord::setDuration(double duration)
{
    if (_duration == duration) return;
    _duration = duration;
    needsFlush();
}

void KRecord::setTime(double time)
{
    if (_appearance.time == time) return;
    _appearance.time = time;
    needsFlush();
}

void KRecord::setZoom(float zoom)
{
    if (_appearance.zoom == zoom) return;
    _appearance.zoom = zoom;
    needsFlush();
}

void KRecord::setEncoding(quint32 encoding)
{
    if (encoding == 0xFFFFFFFFu) encoding = 0;
    if (_encoding == encoding) return;
    _encoding = encoding;
    needsFlush();
}

void KRecord::setSize(const KRecordSize& size)
{
    if (_size == size) return;
    _size = size;
    needsFlush();
}

void KRecord::setPixelSize(const KRecordSize& size)
{
    if (_pixelSize == size) return;
    _pixelSize = size;
    needsFlush();
}

void KRecord::setFrame(const KRecordRect& frame)
{
    if (_appearance.frame == frame) return;
    _appearance.frame = frame;
    needsFlush();
}

void KRecord::setSelectedRange(const KRecordRange& range)
{
    if (_appearance.selectedRange == range) return;
    _appearance.selectedRange = range;
    needsFlush();
}

void KRecord::setVisibleRange(const KRecordRange& range)
{
    if (_appearance.visibleRange == range) return;
    _appearance.visibleRange = range;
    needsFlush();
}

void KRecord::setSorting(unsigned sorting, bool reverse)
{
    // Only 11 bits are stored. Key 70 puts 70 & 31 = 6 into the lower field and 70 >> 5 = 2 into
    // the upper one, which sorting() joins again.
    const quint32 key = sorting & 0x7FFu;
    if (this->sorting() == key && reverseSorting() == reverse) return;
    ui = (ui & ~kSortingBits) | ((key & 0x1Fu) << kSorting1Shift) |
         (((key >> 5) & 0x3Fu) << kSorting2Shift) | (reverse ? kReverseBit : 0u);
    needsFlush();
}

unsigned KRecord::mappedBrowserView(unsigned view)
{
    if (view == 4) return 3;
    if (view > 6) return 5;
    if (view == 6) return supportsTagView() ? 6 : 5;
    return view;
}

void KRecord::setBrowserView(unsigned view)
{
    const quint32 mapped = mappedBrowserView(view);
    // Compares the stored bits, not browserView(), which may answer 5 while 6 is stored; with that
    // answer a request for 5 would leave the 6 in place.
    if (((ui & kViewMask) >> kViewShift) == mapped) return;
    ui = (ui & ~kViewMask) | (mapped << kViewShift);
    needsFlush();
}

bool KRecord::setPrivateObject(const KRecordPrivatePtr& object)
{
    // Identity is enough for callers that build a new object for each change, as setColumns does.
    if (_private == object) return false;
    _private = object;
    needsFlush();
    return true;
}

bool KRecord::setUUID(const QString& uuid)
{
    if (sameString(_uuid, uuid)) return false;
    _uuid = uuid;
    // UUID comparisons look at the CRC first, so string and CRC must always be stored together.
    _uuidCRC = crcOfUUID(_uuid);
    needsSpotlightFlush();
    return true;
}

void KRecord::setUUID()
{
    // A record keeps its identity: with a UUID already stored, neither it nor the addition date is
    // touched.
    if (!_uuid.isEmpty()) return;
    // Upper case, 36 characters: item links and look-ups compare exactly.
    _uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    _addition = platform::referenceSecondsNow();
    _uuidCRC = crcOfUUID(_uuid);
    needsSpotlightFlush();
}

bool KRecord::setThumbnailField(kernel::Node* node, bool isIcon)
{
    bool changed = setField(node, 8);
    // The kernel shares equal thumbnails, so the field may already be this
    // node: the flag must follow the call all the same.
    if (changed || (node && fieldWithNetID(8) == node)) {
        if (thumbnailIsIcon() != isIcon) {
            setPropertyBit(kThumbnailIsIconBit, isIcon);
            needsFlush();
            changed = true;
        }
    }
    return changed;
}

bool KRecord::setAliases(const QString& aliases)
{
    QString value;
    if (!aliases.isNull()) {
        value = aliases;
        // Cleaning comes before the comparison, so aliases that differ only in repeated spaces or
        // Unicode form count as unchanged. A null argument skips it and stays null, which clears
        // the aliases.
        varno::removeMultipleSpacesAndFeeds(value, true);
        value = varno::normalizedString(value);
    }
    if (sameString(_aliases, value)) return false;
    _aliases = value;
    needsSpotlightFlush();
    return true;
}

bool KRecord::setScript(const QString& script)
{
    QString value;
    if (!script.isNull())
        value = varno::normalizedString(varno::stringByAbbreviatingWithTildeInPath(script));
    if (sameString(_script, value)) return false;
    _script = value;
    needsFlush();
    return true;
}

// ---------------------------------------------------------------- copying

bool KRecord::copyAttributesFrom(KRecord* record)
{
    if (!record) return false;
    // The content type, the indexed bit and the dummy bit are not in this mask, so the record
    // remains what it is and takes over only labels and flags.
    constexpr quint32 bits = kLabelMask | kLockedBit | kCheckedBit | kExcludeFromClassificationBit |
                             kExcludeFromSeeAlsoBit | kExcludeFromSearchBit |
                             kExcludeFromTaggingBit | kThumbnailIsIconBit | kUnreadBit;
    properties = (properties & ~bits) | (record->properties & bits);
    // The lower half of the word belongs to the kernel and differs per node, so only the upper
    // half may be copied.
    ui = (ui & ~kViewWordMask) | (record->ui & kViewWordMask);
    _appearance = record->_appearance;
    // The words and appearance above are assigned directly; of all the steps here only setScript
    // can mark the record for flushing.
    setScript(record->_script);
    return true;
}

bool KRecord::copyPropertiesFrom(KRecord* record)
{
    if (!record) return false;
    // Takes the whole word, content type included, unlike copyAttributesFrom. Title, UUID, file
    // size and the creation, modification and addition dates stay the record's own.
    properties = record->properties;
    ui = (ui & ~kViewWordMask) | (record->ui & kViewWordMask);
    _appearance = record->_appearance;
    _opening = record->_opening;
    _numberOfWords = record->_numberOfWords;
    _numberOfCharacters = record->_numberOfCharacters;
    _numberOfPages = record->_numberOfPages;
    _encoding = record->_encoding;
    _size = record->_size;
    _pixelSize = record->_pixelSize;
    _duration = record->_duration;
    setAliases(record->_aliases);
    setScript(record->_script);

    // Null when the other record holds a column list or nothing at all.
    auto other = std::dynamic_pointer_cast<SmartGroupForm>(record->_private);
    SmartGroupPtr copy = other ? KRecordServices::shared()->newSmartGroup() : nullptr;
    if (other && copy) {
        // A smart group is copied through its binary form, never shared.
        QByteArray bytes(qsizetype(other->serializationSize()), '\0');
        const quint32 written = other->serializeTo(reinterpret_cast<uchar*>(bytes.data()));
        // The length is limited to the buffer, so the reader stays inside it even if serializeTo
        // reports more than serializationSize announced.
        copy->deserializeBytes(reinterpret_cast<const uchar*>(bytes.constData()),
                               qMin<quint32>(written, quint32(bytes.size())));
        if (record->brain() != brain()) copy->setKBaseOfGroup(this);
        _private = copy;
    } else {
        // Sharing a column list is harmless to both records because setColumns replaces the array
        // instead of editing it.
        _private = record->_private;
    }
    return true;
}

bool KRecord::applyPropertiesFrom(KRecord*)
{
    return false;
}

// ---------------------------------------------------------------- marks

void KRecord::needsFlush()
{
    // Every setter that reports a stored change ends here, so changing() gives the time of the
    // last such change.
    _changing = platform::referenceSecondsNow();
    kernel::TreeNode::needsFlush();
}

void KRecord::needsSpotlightFlush()
{
    needsFlush();
    _needsSpotlightFlush = true;
}

void KRecord::fieldsNeedFlush()
{
    invalidateOccurrences();
    // The loop below reads the links, so a swapped-out record is brought in before it.
    if (isSwappedOut()) ::swapIn(this);
    for (qsizetype i = 0, n = numberOfLinks(); i < n; ++i)
        if (kernel::Node* node = linkAt(i).neuron()) node->needsFlush();
    needsFlush();
}

// ---------------------------------------------------------------- deep values

namespace {

bool addFileSize(kernel::Node* node, void* context)
{
    if (auto* record = dynamic_cast<KRecord*>(node)) {
        quint64& sum = *static_cast<quint64*>(context);
        // Tests the room left before adding, since unsigned addition would wrap to a small number:
        // with 10 bytes of room and a file of 20, the sum stops at the maximum.
        sum = record->fileSize() > std::numeric_limits<quint64>::max() - sum
                  ? std::numeric_limits<quint64>::max()
                  : sum + record->fileSize();
    }
    return true;
}

// Counts into 64 bits so that large trees do not overflow during the walk; numberOfDeepWords
// clamps the result afterwards.
bool addWords(kernel::Node* node, void* context)
{
    if (auto* record = dynamic_cast<KRecord*>(node))
        *static_cast<qint64*>(context) += record->numberOfWords();
    return true;
}

qint32 clampedCount(qint64 value)
{
    // A plain cast of a larger sum could turn negative and then be read as "not computed". Sums
    // start at zero and only grow, so no lower limit is needed.
    return qint32(qMin<qint64>(value, std::numeric_limits<qint32>::max()));
}

} // namespace

qint64 KRecord::deepFileSize()
{
    // Content bypasses the cache; the limit keeps a huge unsigned size from turning negative in
    // the signed answer.
    if (isContent()) return qint64(qMin<quint64>(_fileSize, std::numeric_limits<qint64>::max()));
    if (_deepFileSize >= 0) return _deepFileSize;
    // Serves as the answer without a child table, and a nested request for this record during the
    // walk finds it instead of starting another walk.
    _deepFileSize = 0;
    if (kernel::Table* table = childTable()) {
        quint64 sum = 0;
        table->numberOfRecursiveRowsUsingTableFlagsAndHandler(addFileSize, &sum);
        _deepFileSize = qint64(qMin<quint64>(sum, std::numeric_limits<qint64>::max()));
    }
    return _deepFileSize;
}

qint32 KRecord::numberOfDeepWords()
{
    if (_numberOfDeepWords >= 0) return _numberOfDeepWords;
    // Unlike the deep file size of a node, this sum begins with the record's own words: 10 of its
    // own and rows with 120 and 80 give 210.
    qint64 sum = _numberOfWords;
    if (kernel::Table* table = childTable())
        table->numberOfRecursiveRowsUsingTableFlagsAndHandler(addWords, &sum);
    _numberOfDeepWords = clampedCount(sum);
    return _numberOfDeepWords;
}

qint32 KRecord::numberOfDeepChildren()
{
    if (_numberOfDeepChildren >= 0) return _numberOfDeepChildren;
    kernel::Table* table = childTable();
    _numberOfDeepChildren = table ? clampedCount(table->numberOfRecursiveRowsUsingTableFlags()) : 0;
    return _numberOfDeepChildren;
}

qint32 KRecord::numberOfUnreadChildren()
{
    if (_numberOfUnreadChildren >= 0) return _numberOfUnreadChildren;
    // Depth first with a stack of its own, as deep as the tree may be. A
    // record being counted holds 0, so a damaged, cyclic tree meets it again
    // and stops there; a record counted before gives its cached value.
    struct Frame {
        KRecord* record;
        QList<kernel::Node*> rows;
        qsizetype pos;
        qint64 sum;
    };
    // Content and smart groups yield an empty list, so the walk never goes below them.
    auto rowsOf = [](KRecord* record) {
        kernel::Table* table = record->canContainChildren() ? record->childTable() : nullptr;
        return table ? table->rows() : QList<kernel::Node*>();
    };
    _numberOfUnreadChildren = 0;
    std::vector<Frame> stack;
    // Example: a group holds one unread document and a subgroup with two. Its sum becomes 1, the
    // subgroup gets a frame of its own, finishes with 2 and hands that up, giving 3.
    stack.push_back({this, rowsOf(this), 0, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.pos >= frame.rows.size()) {
            // The count is copied out first because frame refers to the stack's last element and
            // is gone after pop_back.
            const qint32 count = clampedCount(frame.sum);
            frame.record->_numberOfUnreadChildren = count;
            stack.pop_back();
            if (!stack.empty()) stack.back().sum += count;
            continue;
        }
        // The position moves on before a child's frame is pushed, so the walk resumes at the next
        // row when that frame is done.
        auto* child = dynamic_cast<KRecord*>(frame.rows[frame.pos++]);
        if (!child) continue;
        // A child's own flag is counted here at its parent, as the child's count covers only what
        // lies below it. A record standing in two groups therefore counts once in each.
        if (child->isUnread()) ++frame.sum;
        if (child->_numberOfUnreadChildren >= 0) {
            frame.sum += child->_numberOfUnreadChildren;
            continue;
        }
        child->_numberOfUnreadChildren = 0;
        QList<kernel::Node*> rows = rowsOf(child);
        // Without rows no frame is needed: the 0 just stored is already the child's final count.
        if (!rows.isEmpty()) stack.push_back({child, std::move(rows), 0, 0}); // frame is stale now
    }
    return _numberOfUnreadChildren;
}

// Drops this record's caches only and marks nothing for flushing; the ancestors have separate
// invalidateParents calls. The state uses -2 as its marker, the counts and sizes -1.
void KRecord::invalidateCachedValues()
{
    _numberOfDeepChildren = kNotComputed;
    _numberOfUnreadChildren = kNotComputed;
    _numberOfDeepWords = kNotComputed;
    _deepFileSize = kNotComputed;
    _state = kStateNotComputed;
}

// ---------------------------------------------------------------- factory

kernel::Net* KRecordNodeFactory::createNet(const kernel::NetInit& init)
{
    return new KNet(init);
}

kernel::Node* KRecordNodeFactory::createContainer(const kernel::NodeInit& init)
{
    // Both conditions are needed: other nodes of net 0 and the rows of other nets stay kernel
    // nodes. That is why the walks above cast each row and pass over those that are no KRecord.
    if (init.net && init.net->index() == 0 && init.type == kernel::RowType)
        return new KRecord(init);
    return kernel::NodeFactory::createContainer(init);
}
