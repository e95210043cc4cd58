// The questions menus, toolbars and drags ask of a selection, the icons that
// stand for one, and the single-record answers behind them (conversion,
// moving). None of them changes a record.

#include "Zaro/record/KRecord.h"

#include "Classes/images/ImageThumbnails.h"
#include "Classes/images/NamedImageCache.h"
#include "Zaro/record/KNet.h"
#include "Zaro/record/KRecordBase.h"
#include "Zaro/record/KRecordServices.h"

#include <QtCore/QHash>

namespace {

using Records = QList<KRecord*>;

// YES when every record passes; NO for none.
template <class Test> bool every(const Records& records, Test test)
{
    // A list holding only null entries leaves this false, so it counts as an empty selection.
    // Nulls are skipped and don't make the answer NO by themselves.
    bool any = false;
    for (KRecord* record : records) {
        if (!record) continue;
        if (!test(record)) return false;
        any = true;
    }
    return any;
}

// YES at the first record that passes.
template <class Test> bool some(const Records& records, Test test)
{
    for (KRecord* record : records)
        if (record && test(record)) return true;
    return false;
}

// Row test handed to the table search in selectionHasDeepExternals; the second argument only fills
// the handler's signature. Null nodes and rows that are not records answer NO before any cast is
// tried.
bool isExternalRow(kernel::Node* node, void*)
{
    const KRecord* record = node && node->isRecord() ? dynamic_cast<KRecord*>(node) : nullptr;
    return record && record->external();
}

// A named picture of the program at 16 x 16, made once per name.
varno::ImagePtr menuImageNamed(const QString& name)
{
    static QHash<QString, varno::ImagePtr> images; // kept for the process
    if (const auto it = images.constFind(name); it != images.cend()) return it.value();
    varno::ImagePtr image = varno::cachedImageNamed(name);
    if (!image) return nullptr;
    varno::ImagePtr scaled = varno::imageWithSize(*image, QSizeF(16, 16), true);
    // Only a picture that was really made is stored, so a name that gave nothing is looked up
    // again at the next call.
    if (scaled) images.insert(name, scaled);
    return scaled;
}

// The picture of several records at its own pixel size, made once.
varno::ImagePtr multiselectionImage()
{
    static varno::ImagePtr image; // kept for the process
    if (image) return image;
    varno::ImagePtr named = varno::cachedImageNamed(QStringLiteral("multiselection"));
    if (!named) return nullptr;
    // The size and scaling flag are changed on a copy, so the picture kept under that name stays
    // as it was for its other users.
    image = named->copy();
    image->setSize(varno::pixelSize(*image));
    image->setScalesWhenResized(false);
    return image;
}

} // namespace

// ---------------------------------------------------------------- states

bool KRecord::selectionIsChecked(const Records& records)
{
    return every(records, [](KRecord* r) { return r->checked(); });
}

// This is not the opposite of selectionIsChecked: a mixed selection gives NO to both, and so does
// an empty one. The locked and unlocked pair behaves the same way.
bool KRecord::selectionIsUnchecked(const Records& records)
{
    return every(records, [](KRecord* r) { return !r->checked(); });
}

bool KRecord::selectionIsLocked(const Records& records)
{
    return every(records, [](KRecord* r) { return r->locked(); });
}

bool KRecord::selectionIsUnlocked(const Records& records)
{
    return every(records, [](KRecord* r) { return !r->locked(); });
}

// The test is for the absence of anything read, in the record or its children. A group with one
// read and one unread child therefore fails both this and selectionIsRead.
bool KRecord::selectionIsUnread(const Records& records)
{
    return every(records, [](KRecord* r) { return !r->isRead() && !r->hasReadChildren(); });
}

bool KRecord::selectionIsRead(const Records& records)
{
    return every(records, [](KRecord* r) { return !r->isUnread() && !r->hasUnreadChildren(); });
}

// One read-only record is enough to make the whole selection read-only, unlike the tests built on
// every().
bool KRecord::selectionIsReadOnly(const Records& records)
{
    // Nothing selected: the actions that change records are off.
    bool any = false;
    for (KRecord* record : records) {
        if (!record) continue;
        if (kbaseReadOnly(record)) return true;
        any = true;
    }
    return !any;
}

// Gives 1 when all records carry the label, 0 when none does and -1 when they differ. Labels 2, 2,
// 3 asked for 2 start at 1, then meet a 0 and return -1; asked for 5 they return 0. An empty
// selection also gives 0.
int KRecord::selectionStateForLabel(const Records& records, unsigned label)
{
    int state = 0;
    bool first = true;
    for (KRecord* record : records) {
        if (!record) continue;
        const int has = record->label() == label ? 1 : 0;
        if (first) {
            state = has;
            first = false;
        } else if (has != state) {
            return -1;
        }
    }
    return state;
}

// ---------------------------------------------------------------- actions

bool KRecord::selectionSupportsLaunchOperation(const Records& records, int operation)
{
    return some(records, [operation](KRecord* r) { return r->supportsLaunchOperation(operation); });
}

// A single read-only record turns the operation off for all. After that, one record with children
// suffices, whatever the operation, since its own support isn't asked.
bool KRecord::selectionSupportsThumbnailOperation(const Records& records, int operation)
{
    if (selectionIsReadOnly(records)) return false;
    return some(records, [operation](KRecord* r) {
        return r->hasChildren() || r->supportsThumbnailOperation(operation);
    });
}

bool KRecord::selectionIsConvertableTo(const Records& records, int kind)
{
    if (selectionIsReadOnly(records)) return false;
    return some(records, [kind](KRecord* r) { return r->convertableTo(kind); });
}

// Two mergeable records are needed, and others between them do no harm. The count rises only after
// isMergable has said YES, because && stops at the first failure.
bool KRecord::selectionIsMergable(const Records& records)
{
    int mergeable = 0;
    for (KRecord* record : records)
        if (record && record->isMergable() && ++mergeable >= 2) return true;
    return false;
}

bool KRecord::selectionIsMovable(const Records& records)
{
    return every(records, [](KRecord* r) { return r->isMovable(); });
}

bool KRecord::selectionIsUngroupable(const Records& records)
{
    return some(records, [](KRecord* r) { return r->isUngroupable(); });
}

bool KRecord::selectionHasDeepExternals(const Records& records)
{
    return some(records, [](KRecord* r) {
        if (r->external()) return true;
        // Only groups and feeds have their rows searched; any other record is judged by its own
        // external() alone.
        if (!r->isGroup() && !r->isFeed()) return false;
        kernel::Table* table = r->childTable();
        return table && table->hasRecursiveRowUsingTableFlagsAndHandler(isExternalRow, nullptr);
    });
}

// ---------------------------------------------------------------- building and icons

kernel::NodeArray KRecord::makeDeepSelection(const Records& records)
{
    kernel::NodeArray array(records.size());
    for (KRecord* record : records)
        if (record) array.addObject(record);
    // A second pass, so that the selected records are all added before any of their descendants.
    for (KRecord* record : records)
        if (record) record->addDeepChildrenToFastArray(&array);
    return array;
}

varno::ImagePtr KRecord::iconForSelection(const Records& records)
{
    // Nulls are dropped before counting, so a list of one record and one null shows that record's
    // own picture and not the one for several.
    Records present;
    for (KRecord* record : records)
        if (record) present << record;
    if (present.isEmpty()) return nullptr;
    if (present.size() == 1)
        return KRecordServices::shared()->imageOfRecord(*present.first(), QSizeF(128, 128),
                                                        QSizeF(0, 0));
    return multiselectionImage();
}

// The count matters only when no record is given. Without a record, a count of 1 yields no
// picture, and zero gives the empty group.
varno::ImagePtr KRecord::iconForSelection(KRecord* record, qsizetype count)
{
    if (record) {
        if (record->isContent())
            return KRecordServices::shared()->imageOfRecord(*record, QSizeF(16, 16),
                                                            QSizeF(16, 16));
        return menuImageNamed(QStringLiteral("Group_Selected"));
    }
    if (count > 1) return menuImageNamed(QStringLiteral("multiselection"));
    if (count == 1) return nullptr;
    return menuImageNamed(QStringLiteral("Group_Empty"));
}

// ---------------------------------------------------------------- one record

bool KRecord::convertableTo(int kind)
{
    // Kinds 0 and 1 can be met from the record's own text; every other case is left to the shared
    // services.
    if ((kind == 0 || kind == 1) && synchronizableText()) return true;
    return KRecordServices::shared()->canConvertRecord(*this, kind);
}

bool KRecord::convertableToTextByPlugins(bool plainText)
{
    const KRecordServices* services = KRecordServices::shared();
    // Kind -1 is tried whatever the flag says, and kind 0 only for plain text. Synchronizable text
    // isn't considered here, unlike in convertableTo.
    if (services->canConvertRecord(*this, -1)) return true;
    return plainText && services->canConvertRecord(*this, 0);
}

bool KRecord::isMovableTo(KRecordBase* base, KRecord* group, quint32 index)
{
    // A record moves only within its own base. For a movable record, group and index are not
    // looked at; the two special groups need a real index and the root group as target.
    if (!base || recordBase() != base) return false;
    if (isMovable()) return true;
    // The incoming and tags groups stay in the root, but may change places there.
    if (index == quint32(kNotFound) || !group || group != base->rootGroup()) return false;
    return this == base->incomingGroup() || this == base->tagsGroup();
}

bool KRecord::addToLastDestinations()
{
    KRecordBase* base = recordBase();
    return base && base->addToLastDestinations(this);
}
