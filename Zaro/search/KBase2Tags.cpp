// KBase2(Tagging): a record's tags set, added and updated from names or
// groups; names turned into tag groups (made in the tags group when none
// has the name); look-ups by name, alias and ID; every tag; the records
// carrying all or any of a set of tags.
//
// The name look-ups filter a copy of the title atom's parents (through the
// title look-up), never the kernel's own list.

#include "Zaro/search/KBase2Find.h"
#include "Zaro/search/KBase2Tagging.h"

#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordBase.h"
#include "frameworks/kernel/Brain.h"

namespace {

// Arrays from the kernel hold plain nodes, so the cast gives null for a node that is no record;
// callers test the result before using it.
KRecord* asRecord(kernel::Node* node)
{
    return dynamic_cast<KRecord*>(node);
}

// The tag of exactly that (clean) name among the records whose title is it.
bool isTagNamed(KRecord* record, const QString& clean)
{
    // The null test comes first because asRecord may have failed. The title comparison is exact
    // and case-sensitive, so the name must already have gone through cleanTagName.
    return record && (record->flags() & kernel::kRecordFlag) && record->isTag() &&
           record->title() == clean;
}

// Travels through the void pointer of the record walk. It sits on the stack of the look-up, so it
// is valid only during that call.
struct AliasContext {
    QString name;
    QString separators;
};

// Handler for the record walk. The cast has to match what both alias look-ups pass as context,
// since the compiler cannot check it.
bool isTagWithAlias(KRecord* record, void* context)
{
    const auto* c = static_cast<const AliasContext*>(context);
    return record->isTag() && record->aliasesMatchString(c->name, c->separators);
}

} // namespace

QString KBase2::cleanTagName(const QString& name)
{
    // The final composition makes an e followed by a combining acute accent equal to the single
    // letter é, so both spellings find the same tag. A name of nothing but blanks can come out
    // empty, which prepareTagGroups and the alias look-ups test for.
    QString clean = name;
    varno::removeFeeds(clean);
    varno::trimWhiteSpaces(clean);
    return clean.normalized(QString::NormalizationForm_C);
}

// ---------------------------------------------------------------- changing tags

namespace {

// Runs before the brain is locked, so a refusal can return with no unlock to balance. The record
// must belong to this very database. An empty list is neither invalid nor null and therefore
// passes.
bool canChangeTags(const KBase2& kbase, const QVariant& tags, KRecord* record)
{
    return !kbase.readOnly() && kbase.brain() && record && tags.isValid() && !tags.isNull() &&
           KBase2::kbaseOfNode(record) == &kbase && record->canBeTagged();
}

} // namespace

bool KBase2::updateTags(const QVariant& tags, KRecord* record)
{
    if (!canChangeTags(*this, tags, record)) return false;
    lockBrain();
    // The parents have to be pushed before setTags alters them; afterwards the old state would be
    // gone.
    const bool pushed = pushParentsOfRecord(record, QStringLiteral("Tags"));
    const bool changed = record->setTags(tags);
    if (pushed && !changed) pop(); // nothing to undo
    // Also reached when nothing changed, because this call releases the lock taken above.
    return unlockBrainAndCommitImmediately(changed, KOperationTags, {record}, {}, false);
}

bool KBase2::setTags(const QVariant& tags, KRecord* record)
{
    if (!canChangeTags(*this, tags, record)) return false;
    lockBrain();
    bool changed = false;
    // A move hands over the complete set of groups, so tags the record already has are not
    // filtered out. Without groups, changed stays false and the lock is still released below.
    if (const std::optional<QList<KRecord*>> groups = prepareTags(tags, record, false, true))
        changed = record->moveToGroups(*groups, false);
    return unlockBrainAndCommit(changed, KOperationTags, {record});
}

bool KBase2::addTags(const QVariant& tags, KRecord* record)
{
    if (!canChangeTags(*this, tags, record)) return false;
    lockBrain();
    const bool changed = record->addTags(tags);
    return unlockBrainAndCommit(changed, KOperationTags, {record});
}

// ---------------------------------------------------------------- preparing tags

std::optional<QList<KRecord*>> prepareTagGroups(KBase2& kbase, const QVariant& tags,
                                                KRecord* record, bool replicate, bool move)
{
    // Nullopt says that the operand cannot name tags at all; a list, even an empty one, says that
    // it was understood.
    if (!tags.isValid() || tags.isNull()) return std::nullopt;
    QVariantList elements;
    switch (tags.metaType().id()) {
    case QMetaType::QString:
        // One string may hold several names and is split at the alias separators. Items of a
        // string list are taken whole, so a separator inside one stays part of its name.
        for (const QString& name : KRecordBase::namesSeparatedByAliasesSeparators(tags.toString()))
            elements << name;
        break;
    case QMetaType::QStringList:
        for (const QString& name : tags.toStringList())
            elements << name;
        break;
    case QMetaType::QVariantList:
        elements = tags.toList();
        break;
    default:
        if (tags.canConvert<KRecord*>() && tags.value<KRecord*>()) {
            elements << tags;
            break;
        }
        return std::nullopt;
    }

    QList<KRecord*> chosen;
    for (const QVariant& element : std::as_const(elements)) {
        KRecord* tag = nullptr;
        if (element.metaType() == QMetaType::fromType<KRecord*>()) {
            tag = element.value<KRecord*>();
        } else if (element.metaType().id() == QMetaType::QString) {
            const QString name = element.toString();
            if (!varno::containsAlphaNumCharacter(name)) continue;
            // The tag the record already has wins, then an exact title, then an alias. A group is
            // made only when all three fail, so a known name does not produce a second tag.
            if (record) tag = record->tagParentNamed(name);
            if (!tag) tag = kbase.lookupTagNamed(name);
            if (!tag) tag = kbase.lookupTagByAlias(name);
            if (!tag) {
                // The new group gets the clean name as its title, because lookupTagNamed compares
                // clean names and would not find it again otherwise.
                const QString clean = KBase2::cleanTagName(name);
                if (!clean.isEmpty())
                    tag = kbase.createGroupNamed(clean, QString(), QString(), kbase.tagsGroup());
            }
        } else {
            // An element of another type is skipped without failing the rest of the list.
            continue;
        }
        // Covers a group that could not be made as well as a record of another database given by
        // pointer.
        if (!tag || KBase2::kbaseOfNode(tag) != &kbase) continue;
        // A record cannot be filed in itself or below itself: with B inside A, tagging A with B
        // would close a loop.
        if (record && (tag == record || tag->isDescendantOf({record}))) continue;
        chosen << tag;
    }

    // Repeats out, the first place kept.
    QList<KRecord*> unique;
    for (KRecord* tag : std::as_const(chosen))
        if (!unique.contains(tag)) unique << tag;

    if (!replicate) {
        // A tag whose subtag is chosen too gives way to the subtag.
        for (qsizetype i = unique.size() - 1; i >= 0; --i) {
            // Going backwards keeps the indexes still to come valid after a removal. With Animals
            // and its subtag Dogs chosen, Animals finds Dogs below it and goes, leaving Dogs
            // alone.
            KRecord* entry = unique.at(i);
            if (!entry->isTag()) continue;
            for (KRecord* other : std::as_const(unique)) {
                if (other != entry && other->isDescendantOf({entry})) {
                    unique.removeAt(i);
                    // Leaving at once is required, as the removal has just changed the list this
                    // inner loop walks.
                    break;
                }
            }
        }
    }
    if (!move && record) record->removeParentTagsFromArray(&unique);
    return unique;
}

// ---------------------------------------------------------------- look-ups

KRecord* KBase2::lookupTagNamed(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    const QString clean = cleanTagName(name);
    const std::optional<kernel::NodeArray> titled = lookupRecordsWithTitle(clean, nullptr);
    if (!titled) return nullptr;
    // Of several tags with the same title, the last in the array wins.
    for (qsizetype i = titled->count() - 1; i >= 0; --i)
        if (KRecord* record = asRecord(titled->objectAtIndex(i)); isTagNamed(record, clean))
            return record;
    return nullptr;
}

std::optional<kernel::NodeArray> KBase2::lookupTagsNamed(const QString& name)
{
    if (name.isEmpty()) return std::nullopt;
    const QString clean = cleanTagName(name);
    std::optional<kernel::NodeArray> titled = lookupRecordsWithTitle(clean, nullptr);
    if (!titled) return std::nullopt;
    // Backwards, because each removal shifts the entries after it. If the title exists but no tag
    // has it, the result is an empty array and not nullopt.
    for (qsizetype i = titled->count() - 1; i >= 0; --i)
        if (!isTagNamed(asRecord(titled->objectAtIndex(i)), clean)) titled->removeObjectAtIndex(i);
    return titled;
}

KRecord* KBase2::lookupTagByAlias(const QString& name)
{
    const QString clean = name.isEmpty() ? QString() : cleanTagName(name);
    // Tested after cleaning too, so that a blank name is not matched against the aliases.
    if (clean.isEmpty()) return nullptr;
    AliasContext context{clean, KRecordBase::aliasesSeparators()};
    lockBrain();
    KRecord* found = krecordUsingHandler(isTagWithAlias, &context);
    unlockBrain();
    return found;
}

std::optional<kernel::NodeArray> KBase2::lookupTagsByAlias(const QString& name)
{
    const QString clean = name.isEmpty() ? QString() : cleanTagName(name);
    if (clean.isEmpty()) return std::nullopt;
    AliasContext context{clean, KRecordBase::aliasesSeparators()};
    lockBrain();
    std::optional<kernel::NodeArray> found = krecordsUsingHandler(isTagWithAlias, &context);
    unlockBrain();
    return found;
}

KRecord* KBase2::tagWithID(quint32 recordID) const
{
    KRecord* record = recordWithID(recordID);
    return record && record->isTag() ? record : nullptr;
}

std::optional<kernel::NodeArray> KBase2::tags() const
{
    return krecordsUsingHandler([](KRecord* record, void*) { return record->isTag(); }, nullptr);
}

std::optional<QStringList> KBase2::tagStrings() const
{
    const std::optional<kernel::NodeArray> all = tags();
    if (!all) return std::nullopt;
    QStringList titles;
    // Tags without a title are left out, so positions here need not match those in tags().
    for (kernel::Node* node : *all)
        if (KRecord* tag = asRecord(node); tag && !tag->title().isEmpty()) titles << tag->title();
    return titles;
}

std::optional<kernel::NodeArray> KBase2::lookupRecordsWithTags(const QStringList& names, bool any)
{
    if (names.isEmpty()) return std::nullopt;
    lockBrain();
    // Stays unset until a first existing tag delivers its records, since intersecting with an
    // empty start array would always give nothing. An unknown first name thus ends in nullopt when
    // all are required, an unknown later one in an empty array.
    std::optional<kernel::NodeArray> result;
    for (const QString& name : names) {
        const std::optional<kernel::NodeArray> found = lookupTagsNamed(name);
        if (!found || found->isEmpty()) {
            if (any) continue;
            // Every tag is required: one that does not exist leaves nothing.
            if (result) result->removeAllObjects();
            break;
        }
        // Several tags may share one name; what lies below them is gathered first, so a record
        // under either counts as carrying the name.
        kernel::NodeArray below;
        for (kernel::Node* node : *found)
            if (KRecord* tag = asRecord(node)) tag->addDeepChildrenToFastArray(&below);
        below.joinNeurons();
        if (!result)
            result = std::move(below);
        else
            result->joinWithNeuronArray(below, any);
        // An empty intersection cannot grow again, so the remaining names need no look-up.
        if (!any && result->isEmpty()) break;
    }
    unlockBrain();
    return result;
}
