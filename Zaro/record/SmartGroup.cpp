// SmartGroup: the conditions, their setters and validity, the two
// constructors, the view settings, the dictionary form and the results.

#include "Zaro/record/SmartGroup.h"

#include "Zaro/record/KRecord.h"
#include "platform/Log.h"

#include <QtCore/QSet>

namespace {

// Borrowed: nothing here deletes it. It is null until setShared() is called, so methods that need
// a database check for that.
SmartGroupDatabases* installedDatabases = nullptr;

qint8 clampedOperator(qint8 op)
{
    // -1 stands for no comparison. An operator of 6 or more becomes -1, while 0 to 5 pass
    // unchanged.
    return op > 5 ? qint8(-1) : op;
}

// The first three are keys of the dictionary form, the others keys inside its settings map.
// Writers and readers share them, so a changed key loses the values already saved under the old
// one.
const QString kData = QStringLiteral("data");
const QString kName = QStringLiteral("name");
const QString kSettings = QStringLiteral("settings");
const QString kSorting = QStringLiteral("Sorting");
const QString kReverseSorting = QStringLiteral("ReverseSorting");
const QString kDetailedIconView = QStringLiteral("DetailedIconView");
const QString kThumbSize = QStringLiteral("ThumbSize");
const QString kThumbInfoSize = QStringLiteral("ThumbInfoSize");
const QString kBrowserView = QStringLiteral("BrowserView");

// A term that is nothing but white space is no term.
QString termOrNull(const QString& term)
{
    // A term with other characters is returned untrimmed. Blank ones become a null string, which
    // setTerm() tests with isNull().
    return term.trimmed().isEmpty() ? QString() : term;
}

} // namespace

SmartGroupDatabases::~SmartGroupDatabases() = default;

SmartGroupDatabases* SmartGroupDatabases::shared()
{
    return installedDatabases;
}

void SmartGroupDatabases::setShared(SmartGroupDatabases* databases)
{
    installedDatabases = databases;
}

// ---------------------------------------------------------------- constructors

SmartGroupRef SmartGroup::withData(const QByteArray& data)
{
    auto group = std::make_shared<SmartGroup>();
    group->deserializeBytes(reinterpret_cast<const uchar*>(data.constData()), quint32(data.size()));
    return group;
}

SmartGroupRef SmartGroup::withDictionary(const QVariantMap& dictionary)
{
    SmartGroupRef group = withData(dictionary.value(kData).toByteArray());
    const QVariant name = dictionary.value(kName);
    // The type is compared exactly, so a number stored as the name is skipped instead of being
    // turned into text. The settings are held to the same rule.
    if (name.metaType().id() == QMetaType::QString) group->setName(name.toString());
    const QVariant settings = dictionary.value(kSettings);
    if (settings.metaType().id() == QMetaType::QVariantMap) group->setSettings(settings.toMap());
    return group;
}

SmartGroupRef SmartGroup::smartGroupNamed(const QString& name, quint32 label, qint8 checked,
                                          qint8 locked, qint8 unread, qint8 contentType)
{
    auto group = std::make_shared<SmartGroup>();
    // Has to come before setContentType(), because setTerm() resets the content type to any kind.
    group->setTerm(QString(), 0, label, checked, locked, unread);
    group->setContentType(contentType, false);
    group->setName(name);
    group->setBrowserView(3);
    return group;
}

SmartGroupRef SmartGroup::smartGroupNamed(const QString& name, qint8 modification,
                                          qint8 contentType)
{
    // Does not go through setTerm(), so conditions other than the modification date and the
    // content type keep the values a new object has.
    auto group = std::make_shared<SmartGroup>();
    group->setModification(modification);
    group->setContentType(contentType, false);
    group->setName(name);
    group->setSorting(4, true);
    group->setBrowserView(0);
    return group;
}

// ---------------------------------------------------------------- setters

void SmartGroup::setLabel(quint32 label, bool negate)
{
    // Labels 0 to 7 are conditions; a greater number means that no label is asked for.
    _label = label;
    _labelNot = negate ? 1 : 0;
}

void SmartGroup::setContentType(qint8 contentType, bool negate)
{
    _contentType = contentType;
    _contentTypeNot = negate ? 1 : 0;
}

// Value and operator work as a pair: hasValidAttributes() looks at the operator alone, so
// setWidth(100, 9) stores 100 but sets no condition. Height, word count, duration and size follow
// the same pattern.
void SmartGroup::setWidth(quint32 width, qint8 op)
{
    _width = width;
    _widthOperator = clampedOperator(op);
}

void SmartGroup::setHeight(quint32 height, qint8 op)
{
    _height = height;
    _heightOperator = clampedOperator(op);
}

void SmartGroup::setWordCount(quint32 count, qint8 op)
{
    _wordCount = count;
    _wordCountOperator = clampedOperator(op);
}

void SmartGroup::setDuration(double seconds, qint8 op)
{
    _duration = seconds;
    _durationOperator = clampedOperator(op);
}

void SmartGroup::setSize(quint64 bytes, qint8 op)
{
    _size = bytes;
    _sizeOperator = clampedOperator(op);
}

bool SmartGroup::setSmartGroup(const SmartGroupRef& chained)
{
    // Covers null replacing null as well. A null argument otherwise skips the walk and removes the
    // chained group.
    if (chained.get() == _smartGroup.get()) return true;
    if (chained) {
        // Walk the candidate's chain: meeting this object is a cycle.
        int depth = 1;
        // The count starts at 1 for this object, so the candidate may bring at most kMaxChainDepth
        // - 1 groups. The limit also ends the walk when the candidate's chain loops without
        // meeting this object. On refusal the present chain is kept.
        for (const SmartGroup* link = chained.get(); link; link = link->_smartGroup.get()) {
            if (link == this || ++depth > kMaxChainDepth) {
                platform::log(QStringLiteral("A smart group cannot be chained to %1.")
                                  .arg(link == this ? QStringLiteral("itself")
                                                    : QStringLiteral("a chain this deep")));
                return false;
            }
        }
    }
    _smartGroup = chained;
    return true;
}

std::optional<QStringList> SmartGroup::separatedTags() const
{
    // No tags gives nullopt rather than a list, since splitting an empty string would yield one
    // empty tag.
    if (_tags.isEmpty()) return std::nullopt;
    return _tags.split(tagsSeparator());
}

void SmartGroup::setKBase(KBase2* kbase, KRecord* group)
{
    SmartGroupDatabases* databases = SmartGroupDatabases::shared();
    // Identifiers are kept instead of pointers, and kbase() and group() look them up anew on each
    // call. With no databases installed the database identifier is cleared, even if a kbase was
    // passed.
    _databaseUUID = kbase && databases ? databases->UUIDOfKBase(kbase) : QString();
    _groupUUID = group ? group->UUID() : QString();
}

void SmartGroup::setKBaseOfGroup(KRecord* group)
{
    SmartGroupDatabases* databases = SmartGroupDatabases::shared();
    // The null second argument also clears the group, so the search is tied to the whole database
    // of the record.
    setKBase(databases && group ? databases->kbaseOfRecord(group) : nullptr, nullptr);
}

KBase2* SmartGroup::kbase() const
{
    SmartGroupDatabases* databases = SmartGroupDatabases::shared();
    if (_databaseUUID.isEmpty() || !databases) return nullptr;
    return databases->kbaseWithUUID(_databaseUUID);
}

KRecord* SmartGroup::group() const
{
    SmartGroupDatabases* databases = SmartGroupDatabases::shared();
    KBase2* base = kbase();
    // A base that is not null implies that databases is not null either, which is why the next
    // line uses it unchecked.
    if (!base || _groupUUID.isEmpty()) return nullptr;
    return databases->recordWithUUID(base, _groupUUID);
}

void SmartGroup::setTerm(const QString& term, quint32 within, quint32 label, qint8 checked,
                         qint8 locked, qint8 unread)
{
    const QString value = termOrNull(term);
    const bool filters = label <= 7 || checked != -1 || locked != -1 || unread != -1;
    // Becomes 0 only for a term without any filter. "cat" with label 8 and the three states at -1
    // gives 0; the same term with label 3, or no term at all, gives 1.
    _condition = !value.isNull() && !filters ? 0 : 1;
    setContentType(kAnyKind, false);
    // A mask holding all five text fields is a search of every field, as the
    // term search treats it: one term ORed over the fields, not one per field.
    if (within == kEveryField || (within & kTextFields) == kTextFields) {
        _all = value;
        if (within != kEveryField) {
            _title = _text = _comment = _url = _metaData = QString();
        }
    } else {
        // Fields outside the mask are cleared: 0x21 puts the term in _title and _text and empties
        // the other three.
        _title = within & 0x01 ? value : QString();
        _text = within & 0x20 ? value : QString();
        _comment = within & 0x08 ? value : QString();
        _url = within & 0x04 ? value : QString();
        _metaData = within & 0x10 ? value : QString();
    }
    // Tags and the metadata dictionary are dropped along with the old terms. Dates, sizes and the
    // other comparisons are left as they were.
    _tags = QString();
    _kMD = QVariantMap();
    setLabel(label, false);
    _checked = checked;
    _locked = locked;
    _unread = unread;
}

// ---------------------------------------------------------------- view settings

QVariantMap& SmartGroup::settings()
{
    // Creates the map on first use, after which dictionary() writes a settings entry. The getters
    // read _settings directly, so asking for a value does not create it.
    if (!_settings) _settings = QVariantMap();
    return *_settings;
}

namespace {

template <class T>
T setting(const std::optional<QVariantMap>& settings, const QString& key, T fallback)
{
    // The fallback covers a group without settings, a missing key and a value whose type cannot be
    // converted.
    if (!settings) return fallback;
    const QVariant value = settings->value(key);
    if (!value.isValid() || !value.canConvert<T>()) return fallback;
    return value.value<T>();
}

} // namespace

int SmartGroup::sorting() const
{
    return setting<int>(_settings, kSorting, 0);
}

bool SmartGroup::reverseSorting() const
{
    return setting<bool>(_settings, kReverseSorting, false);
}

void SmartGroup::setSorting(int sorting, bool reverse)
{
    settings().insert(kSorting, sorting);
    settings().insert(kReverseSorting, reverse);
}

bool SmartGroup::detailedIconView() const
{
    return setting<bool>(_settings, kDetailedIconView, false);
}

void SmartGroup::setDetailedIconView(bool detailed)
{
    settings().insert(kDetailedIconView, detailed);
}

QSize SmartGroup::thumbSizeForInfo(bool info) const
{
    const int side = int(setting<float>(_settings, info ? kThumbInfoSize : kThumbSize, 128.0f));
    return QSize(side, side);
}

void SmartGroup::setThumbSize(unsigned size, bool info)
{
    settings().insert(info ? kThumbInfoSize : kThumbSize, float(size));
}

int SmartGroup::browserView() const
{
    return setting<int>(_settings, kBrowserView, 0);
}

void SmartGroup::setBrowserView(int view)
{
    settings().insert(kBrowserView, view);
}

// ---------------------------------------------------------------- dictionary form

QByteArray SmartGroup::data() const
{
    QByteArray bytes(qsizetype(serializationSize()), '\0');
    const quint32 written = serializeTo(reinterpret_cast<uchar*>(bytes.data()));
    // serializationSize() sets the room allotted; the bytes actually written decide the length.
    bytes.truncate(qsizetype(written));
    return bytes;
}

QVariantMap SmartGroup::dictionary() const
{
    QVariantMap out;
    out.insert(kData, data());
    // A null name is left out, while an empty one that is not null is stored. Settings are stored
    // once the map exists, even if it is empty.
    if (!_name.isNull()) out.insert(kName, _name);
    if (_settings) out.insert(kSettings, *_settings);
    return out;
}

SmartGroupRef SmartGroup::copy() const
{
    // Goes through the serialised form alone. The name and view settings that dictionary() stores
    // beside the data are not set on the copy here.
    return withData(data());
}

// ---------------------------------------------------------------- validity

bool SmartGroup::hasValidTerms() const
{
    return !_all.isEmpty() || !_title.isEmpty() || !_text.isEmpty() || !_comment.isEmpty() ||
           !_url.isEmpty() || !_metaData.isEmpty();
}

bool SmartGroup::hasValidDate() const
{
    return _creation != 0 || _modification != 0 || _addition != 0 || _opening != 0;
}

bool SmartGroup::hasValidAttributes() const
{
    // Each condition has its own value for "not set": kAnyKind, a label above 7, or -1. A new
    // condition has to be added here too, or a group with nothing else would count as invalid.
    return _contentType != kAnyKind || _label <= 7 || _checked != -1 || _locked != -1 ||
           _unread != -1 || _replicant != -1 || _duplicate != -1 || _indexed != -1 ||
           _containsAliases != -1 || _containsComment != -1 || _containsMetaData != -1 ||
           _containsScript != -1 || _widthOperator != -1 || _heightOperator != -1 ||
           _wordCountOperator != -1 || _durationOperator != -1 || _sizeOperator != -1 ||
           hasValidDate();
}

bool SmartGroup::isValid() const
{
    return isValid(0);
}

bool SmartGroup::isValid(int depth) const
{
    // One condition anywhere in the chain is enough. The depth limit lets at most kMaxChainDepth
    // groups be looked at, so the recursion ends even if the chain loops.
    if (!_tags.isEmpty() || hasValidTerms() || hasValidMetaDataDictionary() || hasValidAttributes())
        return true;
    return _smartGroup && depth + 1 < kMaxChainDepth && _smartGroup->isValid(depth + 1);
}

bool SmartGroup::chainIsSound() const
{
    QSet<const SmartGroup*> seen;
    int depth = 0;
    for (const SmartGroup* link = this; link; link = link->_smartGroup.get()) {
        // This object counts as the first link: a chain of kMaxChainDepth groups passes and one
        // more fails, as does meeting a group twice.
        if (seen.contains(link) || ++depth > kMaxChainDepth) return false;
        seen.insert(link);
    }
    return true;
}

// ---------------------------------------------------------------- results

std::optional<kernel::NodeArray> SmartGroup::childrenForRecord(KRecord* record)
{
    SmartGroupDatabases* databases = SmartGroupDatabases::shared();
    std::optional<kernel::NodeArray> result;
    if (databases) {
        KBase2* own = kbase();
        if (record) {
            KBase2* ofRecord = databases->kbaseOfRecord(record);
            // Without a database of its own the group searches the record's. With one, the record
            // must belong to it; a record from another database gives no result.
            if (!own)
                result = ofRecord ? databases->findSmartGroup(ofRecord, *this, record, nullptr)
                                  : std::nullopt;
            else if (own == ofRecord)
                result = databases->findSmartGroup(own, *this, record, group());
        } else if (own) {
            result = databases->findSmartGroup(own, *this, nullptr, group());
        } else if (_databaseUUID.isEmpty()) {
            // A null own may also mean that the stored identifier was not found. Testing the
            // identifier keeps such a group from becoming a search without a database.
            result = databases->findSmartGroup(nullptr, *this, nullptr, nullptr);
        }
    }
    // No result is counted as 0, not -1, so numberOfResults() does not search again after a failed
    // search.
    _numberOfResults = result ? qint32(result->count()) : 0;
    return result;
}

qint32 SmartGroup::numberOfResults()
{
    if (_numberOfResults == -1) {
        // Returns 0 without storing it: the count stays at -1, open for a later search to fill in.
        if (!isFastSearch()) return 0;
        childrenForRecord(nullptr);
    }
    return _numberOfResults;
}

QString SmartGroup::iconNameForSize(int size) const
{
    // The date test comes first, so a group with both a date and an unread condition gets the
    // clock at size 16 too. A null string means no special icon.
    if (hasValidDate()) return QStringLiteral("Clock");
    if (size == 16 && _unread != -1) return QStringLiteral("unread");
    return QString();
}
