/*
 * Builds the item tree that outlines and menus show for database records, and fills it lazily.
 * Counting comes first, often from the record alone; the child items are made when an index or a
 * saved object is asked for, and sorted just before access by index. A count of -1 means not yet
 * counted, so a load has to leave 0 or more behind, even when it finds nothing. Filter, sort order
 * and text options pass from parent to child as children are added. Roots without a table of their
 * own replace the loading step and share the rest.
 */
#include "Zaro/browser/ManagerItem.h"

#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/ItemOutlineView.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Node.h"
#include "platform/Dates.h"

namespace {

KRecord* asRecord(kernel::Node* node)
{
    // Null comes back for a null node and for a node of another kind; passesFilter rejects both,
    // so callers need no check of their own.
    return dynamic_cast<KRecord*>(node);
}

} // namespace

// ------------------------------------------------------------------ creation

ManagerItem::ManagerItem() : GenericManagerItem(nullptr, false, nullptr) {}

// An item becomes a leaf when its record is not a node, or when it has a parent and outline mode
// 3. The root of a flat list therefore stays expandable while its rows do not.
ManagerItem::ManagerItem(KRecord* record, ManagerItem* parent, int outlineMode)
    : GenericManagerItem(record, (parent && outlineMode == 3) || (record && !record->isNode()),
                         parent)
{
    m_deepSorting = parent ? parent->m_deepSorting : 1;
    setOutlineMode(outlineMode);
    if (!parent) {
        // The roots of the special outlines bring their own filter and order.
        if (m_outlineMode == 1) {
            setWhichChildren(6);
            m_sortingMode = 1;
        } else if (m_outlineMode == 3) {
            m_sortingMode = 4;
            m_sortingReverse = 1;
        }
    }
}

ManagerItem::ManagerItem(kernel::Node* neuron, float signal) : GenericManagerItem(neuron, signal)
{
    // With deep sorting off, inheritSorting gives each child the order stored in its own record
    // instead of this item's mode.
    m_sortingMode = 6;
    m_deepSorting = 0;
}

ManagerItem::~ManagerItem() = default;

std::unique_ptr<ManagerItem> ManagerItem::menuItemForKBase(KBase2* kbase)
{
    if (!kbase || !kbase->rootGroup()) return nullptr;
    auto item = std::make_unique<ManagerItem>(kbase->rootGroup(), nullptr, 0);
    // These two settings reach all levels below, because inheritSorting copies them whether or not
    // deep sorting is on.
    item->m_sortingIgnoresUmlauts = BrowserPreferences::sortingIgnoresUmlauts();
    item->m_simpleSort = 1;
    return item;
}

// ----------------------------------------------------------------- accessors

KBase2* ManagerItem::kbase() const
{
    return record() ? KBase2::kbaseOfNode(record()) : nullptr;
}

kernel::Table* ManagerItem::table() const
{
    return record() ? record()->childTable() : nullptr;
}

KRecord* ManagerItem::parentRecord() const
{
    return parent() ? parent()->record() : nullptr;
}

kernel::Table* ManagerItem::parentTable() const
{
    // selectionIsVirtual relies on this null: rows at the top or under a virtual parent have no
    // table they could be moved within.
    if (!parent() || parent()->isVirtual()) return nullptr;
    KRecord* above = parentRecord();
    return above ? above->childTable() : nullptr;
}

qint32 ManagerItem::position() const
{
    return _index < 0 ? qint32(kNotFound) : _index;
}

// ------------------------------------------------------------------ children

bool ManagerItem::passesFilter(KRecord* record) const
{
    // Filters 2 and 3 accept the same records here; they differ in the source, as loadChildren
    // reads the joined deep children for 3. Filters 5 and 6 differ only in the tags group, and 0
    // falls to the default, which takes any record.
    if (!record) return false;
    switch (whichChildren()) {
    case 1:
        return record->isNode();
    case 2:
    case 3:
        return !record->isNode();
    case 4:
        return record->isTag();
    case 5:
        return record->isContainer() && !record->isTrash();
    case 6:
        return record->isContainer() && !record->isTrash() && !record->isTags();
    case 7:
        return record->canContainChildren() && !record->isTrash();
    default:
        return true;
    }
}

int ManagerItem::countChildren(const kernel::NodeArray& records) const
{
    // Uses the same test as addChildren, so a count taken without items agrees with the number of
    // items built later.
    int n = 0;
    for (kernel::Node* node : records)
        if (passesFilter(asRecord(node))) ++n;
    return n;
}

int ManagerItem::countChildren(const QList<KRecord*>& records) const
{
    int n = 0;
    for (KRecord* record : records)
        if (passesFilter(record)) ++n;
    return n;
}

void ManagerItem::inheritSorting(ManagerItem* child) const
{
    if (m_deepSorting) {
        child->m_sortingMode = m_sortingMode;
        child->m_sortingReverse = m_sortingReverse;
    } else if (KRecord* own = child->record()) {
        // Keeps the low nine bits of the stored value as the mode: 0x203 gives 3. A child without
        // a record keeps the mode its constructor set.
        child->m_sortingMode = own->sorting() & 0x1FF;
        child->m_sortingReverse = own->reverseSorting();
    }
    child->m_sortingIgnoresUmlauts = m_sortingIgnoresUmlauts;
    child->m_simpleSort = m_simpleSort;
}

ManagerItem* ManagerItem::addChild(KRecord* record)
{
    // Mode 0 is passed whatever this item's mode is, so only the record decides whether the child
    // is a leaf.
    auto* child = new ManagerItem(record, this, 0);
    child->setWhichChildren(whichChildren());
    inheritSorting(child);
    appendChild(child);
    // The count is now 0 or more, so an item that was never loaded passes for loaded from here on,
    // and loadChildrenIfNecessary will not fetch the record's own children.
    _numberOfChildren = qint32(count());
    markUnsorted();
    return child;
}

void ManagerItem::addChildren(const kernel::NodeArray& records)
{
    // The base version is called on purpose: ManagerItem::removeAll would also reset
    // _numberOfResults, which loadChildren has just set.
    GenericManagerItem::removeAll();
    // Needed when the list is empty or the filter rejects every record, since addChild then never
    // sets the count.
    _numberOfChildren = 0;
    mutableChildren().reserve(records.count());
    for (qsizetype i = 0, n = records.count(); i < n; ++i) {
        KRecord* record = asRecord(records.objects()[i]);
        if (!passesFilter(record)) continue;
        // The position counts rejected records too: if the second of three records fails the
        // filter, the children get 0 and 2. It stays the place in the source array however the
        // children are sorted.
        addChild(record)->_index = qint32(i);
    }
}

void ManagerItem::addChildren(const QList<KRecord*>& records)
{
    kernel::NodeArray array(records.size());
    for (KRecord* record : records)
        array.addObject(record);
    addChildren(array);
}

void ManagerItem::finishLoading()
{
    _lastReload = platform::referenceSecondsNow();
}

void ManagerItem::loadChildren()
{
    _numberOfResults = 0;
    // Must come before the children are added: addChild marks the item unsorted again, so only an
    // empty load stays marked as sorted.
    markSorted();
    std::optional<kernel::NodeArray> list;
    if (KRecord* own = record()) {
        // Tested before the smart group case, so filter 3 reads the deep children for a smart
        // group as well. A root gets no list and ends up empty.
        if (whichChildren() == 3) {
            if (!own->isRoot()) list = own->joinedDeepChildren();
        } else if (own->isSmartGroup()) {
            const std::shared_ptr<SmartGroupResults> smart = SmartGroupResults::forRecord(own);
            if (smart && smart->canContainChildren(whichChildren())) {
                list = smart->childrenForRecord(own);
                // Counts the results before the filter, so it can be larger than
                // _numberOfChildren.
                _numberOfResults = list ? qint32(list->count()) : 0;
            }
        } else {
            list = own->fastTableChildren();
        }
    }
    // Without a list an empty array is still passed: it drops the old children and sets the count
    // to 0, which keeps later calls from loading again.
    addChildren(list ? *list : kernel::NodeArray());
    finishLoading();
}

namespace {

// Carries what the loader needs through the void pointer, as a lambda turned into a plain function
// pointer cannot capture anything.
struct FlatListContext {
    ManagerItem* item;
    KRecord* root;
    int filter;
};

} // namespace

// The flat list's loaders run from the enumeration, one plain call per record.
int ManagerItem::countFlatList()
{
    GenericManagerItem::removeAll();
    KBase2* base = kbase();
    int found = 0;
    if (base) {
        FlatListContext context{this, base->rootGroup(), whichChildren()};
        auto loader = +[](KRecord* record, void* data) -> bool {
            auto* c = static_cast<FlatListContext*>(data);
            // The base's own root group is left out of the list, as are obsolete containers.
            if (record->isObsoleteContainer() || record == c->root) return false;
            bool keep;
            switch (c->filter) {
            case 0:
                keep = true;
                break;
            case 1:
                keep = record->isNode();
                break;
            case 4:
                keep = record->isTag();
                break;
            default:
                keep = !record->isNode();
                break;
            }
            if (!keep) return false;
            // Parent and mode 3 together make each row a leaf. The row is appended directly
            // because addChild would create it in mode 0.
            auto* child = new ManagerItem(record, c->item, 3);
            c->item->appendChild(child);
            return true;
        };
        found = int(base->numberOfKRecordsUsingHandler(loader, &context));
    }
    _numberOfChildren = found;
    found == 0 ? markSorted() : markUnsorted();
    finishLoading();
    return found;
}

int ManagerItem::numberOfChildren()
{
    // A count of 0 or more is a cached answer; removeAll sets it back to -1 to force a new one.
    if (isLeaf() || _numberOfChildren >= 0) return _numberOfChildren;
    if (m_outlineMode == 3) return countFlatList();
    KRecord* own = record();
    // Returns 0 but leaves the count at -1, so a root without a record is not taken for loaded.
    if (!own) return 0;
    if (own->shouldLoadChildren()) {
        loadChildren();
        return _numberOfChildren;
    }
    // Counted from the record without making items.
    switch (whichChildren()) {
    case 0:
        _numberOfChildren = qint32(own->numberOfChildren());
        break;
    case 3:
        // Has to agree with loadChildren, which gives a root no children under filter 3.
        _numberOfChildren = own->isRoot() ? 0 : own->numberOfTagChildren();
        break;
    default: {
        const std::optional<kernel::NodeArray> children = own->fastTableChildren();
        _numberOfChildren = children ? countChildren(*children) : 0;
        break;
    }
    }
    // A negative count from the record would read as "not yet counted" and be asked for again on
    // each call.
    if (_numberOfChildren < 0) _numberOfChildren = 0;
    return _numberOfChildren;
}

void ManagerItem::loadChildrenIfNecessary()
{
    if (isLeaf()) return;
    // Counting loads a smart group's results and the flat list.
    if (_numberOfChildren < 0) numberOfChildren();
    // A count of 5 with no items yet triggers the load; a count of 0 or items already present do
    // not.
    if (_numberOfChildren >= 1 && count() == 0) loadChildren();
}

ManagerItem* ManagerItem::childAtIndex(qsizetype index)
{
    // Loading has to precede sorting, since new children arrive unsorted. The index therefore
    // means the sorted place, not the child's position().
    loadChildrenIfNecessary();
    sortChildrenIfNeeded();
    return static_cast<ManagerItem*>(GenericManagerItem::childAtIndex(index));
}

KRecord* ManagerItem::recordAtIndex(qsizetype index)
{
    ManagerItem* child = childAtIndex(index);
    return child ? child->record() : nullptr;
}

void ManagerItem::removeAll()
{
    GenericManagerItem::removeAll();
    // Back to uncounted, so the next access reads the children from the record again.
    _numberOfChildren = -1;
    _numberOfResults = -1;
    markSorted();
}

bool ManagerItem::removeItemAtIndex(qsizetype index)
{
    if (isLeaf() || index < 0 || index >= count()) return false;
    auto* child = static_cast<ManagerItem*>(takeChildAt(index));
    // Read before the child is discarded, because the siblings' positions are adjusted by it
    // afterwards.
    const qint32 removed = child->_index;
    // Drops the pointer from the unplaced list first, so that no entry there outlives the child.
    m_unplaced.removeAll(child);
    discard(child);
    _numberOfChildren = qint32(count());
    if (_numberOfResults > 0) --_numberOfResults;
    // A child added on its own (no position) leaves the others' positions.
    if (removed >= 0) {
        for (GenericManagerItem* other : children()) {
            auto* sibling = static_cast<ManagerItem*>(other);
            // Closes the gap in the source positions: removing position 1 from 0, 1, 2, 3 leaves
            // 0, 1, 2.
            if (sibling->_index > removed) --sibling->_index;
        }
    }
    return true;
}

bool ManagerItem::removeRecord(KRecord* record)
{
    if (!record) return false;
    bool removed = false;
    // Runs backwards so that a removal does not shift the indexes still to be visited. Only
    // children already built are searched; nothing is loaded for it.
    for (qsizetype i = count() - 1; i >= 0; --i) {
        auto* child = static_cast<ManagerItem*>(children().at(i));
        if (child->record() == record) {
            removed |= removeItemAtIndex(i);
        } else if (child->count() > 0) {
            removed |= child->removeRecord(record);
        }
    }
    if (removed && m_sortingMode == 9) markUnsorted();
    return removed;
}

bool ManagerItem::removeRecordsOfKBase(const KBase2* base)
{
    bool removed = false;
    for (qsizetype i = count() - 1; i >= 0; --i) {
        // Looks at direct children only, which suits a root whose children are the groups of
        // several databases.
        KRecord* own = children().at(i)->record();
        if (own && KBase2::kbaseOfNode(own) == base) removed |= removeItemAtIndex(i);
    }
    return removed;
}

bool ManagerItem::containsRecordsOfKBase(const KBase2* base) const
{
    for (const GenericManagerItem* child : children()) {
        KRecord* own = child->record();
        if (own && KBase2::kbaseOfNode(own) == base) return true;
    }
    return false;
}

void ManagerItem::addKBase(KBase2* base)
{
    if (!base) return;
    // Outline mode 2 lists each database by its trash group, other modes by its root group;
    // addKBases follows the same rule.
    KRecord* group = m_outlineMode == 2 ? base->trashGroup() : base->rootGroup();
    if (group) addChild(group);
    sortKBases();
}

void ManagerItem::addKBases()
{
    if (const QList<KBase2*>* bases = KBase2::KBases()) {
        for (KBase2* base : *bases) {
            KRecord* group = m_outlineMode == 2 ? base->trashGroup() : base->rootGroup();
            if (group) addChild(group);
        }
    }
    // With no database open, addChild never ran; 0 marks the item as counted.
    if (_numberOfChildren < 0) _numberOfChildren = 0;
    sortKBases();
}

bool ManagerItem::isExpandable()
{
    if (isLeaf()) return false;
    KRecord* own = record();
    if (own && own->isSmartGroup()) {
        const std::shared_ptr<SmartGroupResults> smart = SmartGroupResults::forRecord(own);
        // Answers from the kind of results alone, so drawing the expansion arrow does not run the
        // smart group's search.
        return smart && smart->canContainChildren(whichChildren());
    }
    return numberOfChildren() > 0;
}

bool ManagerItem::hasSubmenu()
{
    if (isLeaf()) return false;
    // Unlike isExpandable, a smart group is refused outright here, before anything is counted.
    if (record() && record()->isSmartGroup()) return false;
    return numberOfChildren() > 0;
}

bool ManagerItem::supportsUnsorted() const
{
    const int filter = whichChildren();
    if (filter < 0 || filter > 2 || isLeaf() || m_outlineMode == 3) return false;
    KRecord* own = record();
    return own && !own->isSmartGroup() && !own->isFeed();
}

// --------------------------------------------------------------------- views

ManagerItem* ManagerItem::expandItemOfRecord(KRecord* record, ItemOutlineView& view)
{
    // Null when the view yields no item for the record. An item that is no node or is already
    // expanded is returned unchanged.
    auto* item = dynamic_cast<ManagerItem*>(visibleItemOfNeuron(record, view));
    if (item && item->isNode() && !view.isItemExpanded(item)) view.expandItem(item);
    return item;
}

ManagerItem* ManagerItem::selectItemOfRecord(KRecord* record, ItemOutlineView& view,
                                             bool extendingSelection)
{
    return dynamic_cast<ManagerItem*>(selectItemOfNeuron(record, view, extendingSelection));
}

ManagerItem* ManagerItem::visibleItemOfRecord(KRecord* record, ItemOutlineView& view)
{
    return dynamic_cast<ManagerItem*>(visibleItemOfNeuron(record, view));
}

// --------------------------------------------------------------- persistence

QVariant ManagerItem::persistentObject() const
{
    // Only items whose parent has no record, such as the databases' groups, are saved as a UUID
    // string; childForPersistentObject tells the two forms apart by that type.
    if (parent() && parent()->record()) return GenericManagerItem::persistentObject();
    if (!record()) return QVariant();
    return record()->UUID();
}

GenericManagerItem* ManagerItem::childForPersistentObject(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString) {
        loadChildrenIfNecessary();
        return GenericManagerItem::childForPersistentObject(object);
    }
    if (!isExpandable()) return nullptr;
    const QString uuid = object.toString();
    // Computed once for the whole loop, so each child is compared with the same checksum and
    // string.
    const quint32 crc = KRecord::crcOfUUID(uuid);
    loadChildrenIfNecessary();
    for (GenericManagerItem* child : children()) {
        // Leaves are passed over, so a UUID finds only children that can be opened.
        if (child->isLeaf() || !child->record()) continue;
        if (child->record()->UUIDIsEqualToString(uuid, crc)) return child;
    }
    return nullptr;
}

// ----------------------------------------------------------- class operations

QList<KRecord*> ManagerItem::recordsOfItems(const QList<ManagerItem*>& items)
{
    QList<KRecord*> records;
    records.reserve(items.size());
    // Keeps order and duplicates; null items and items without a record are dropped, so the result
    // can be shorter than the input.
    for (const ManagerItem* item : items)
        if (item && item->record()) records << item->record();
    return records;
}

bool ManagerItem::selectionIsVirtual(const QList<ManagerItem*>& items)
{
    for (const ManagerItem* item : items) {
        // One such item is enough to make the whole selection virtual; an empty selection is not.
        if (!item || item->isVirtual() || !item->parentTable()) return true;
        if (item->record() && !item->record()->isMovable()) return true;
    }
    return false;
}

// ------------------------------------------------------------- virtual roots

int VirtualManagerItem::numberOfChildren()
{
    if (isLeaf() || _numberOfChildren >= 0) return _numberOfChildren;
    // Here counting is loading, so an override of loadChildren must leave the count at 0 or more,
    // or each call would load again.
    loadChildren();
    return _numberOfChildren;
}

SmartGroupItem::SmartGroupItem(std::shared_ptr<SmartGroupResults> smartGroup)
    : _smartGroup(std::move(smartGroup))
{
}

SmartGroupItem::~SmartGroupItem() = default;

KBase2* SmartGroupItem::kbase() const
{
    if (record()) return ManagerItem::kbase();
    return _smartGroup ? _smartGroup->kbase() : nullptr;
}

void SmartGroupItem::setSmartGroup(std::shared_ptr<SmartGroupResults> smartGroup)
{
    // Only the source is exchanged; children already built stay until the next load.
    if (smartGroup == _smartGroup) return;
    _smartGroup = std::move(smartGroup);
}

void SmartGroupItem::loadChildren()
{
    markSorted();
    std::optional<kernel::NodeArray> list;
    // Null stands in for the record, as this item gets its results from the group object it holds.
    if (_smartGroup && _smartGroup->canContainChildren(whichChildren()))
        list = _smartGroup->childrenForRecord(nullptr);
    addChildren(list ? *list : kernel::NodeArray());
    finishLoading();
}

MultipleSelectionItem::MultipleSelectionItem(const QList<KRecord*>& selection, bool anyChild)
    : _selection(selection), _anyChild(anyChild)
{
}

KBase2* MultipleSelectionItem::kbase() const
{
    if (record()) return ManagerItem::kbase();
    return KBase2::commonKBaseForSelection(_selection);
}

std::optional<kernel::NodeArray> MultipleSelectionItem::selectionChildren() const
{
    if (_selection.isEmpty()) return std::nullopt;
    kernel::NodeArray result;
    // With _anyChild the rows of all groups are gathered, and a group without rows is skipped.
    // Otherwise one null or empty group ends the whole search with no result.
    if (_anyChild) {
        for (KRecord* group : _selection) {
            if (!group) continue;
            if (std::optional<kernel::NodeArray> rows = group->fastTableChildren())
                result.addObjectsFromArray(*rows);
        }
        result.joinNeurons();
        return result;
    }
    bool first = true;
    for (KRecord* group : _selection) {
        std::optional<kernel::NodeArray> deep = group ? group->deepChildren() : std::nullopt;
        if (!deep || deep->isEmpty()) return std::nullopt;
        // The first group's deep children are the starting set; joining them with the empty result
        // instead would not give a set to narrow down.
        if (first) {
            result = *deep;
            result.joinNeurons();
            first = false;
        } else {
            result.joinWithNeuronArray(*deep, false);
        }
        if (result.isEmpty()) return std::nullopt;
    }
    return result;
}

void MultipleSelectionItem::loadChildren()
{
    markSorted();
    if (std::optional<kernel::NodeArray> list = selectionChildren()) {
        addChildren(*list);
    } else {
        // Calls the base version and sets 0 by hand, since the own removeAll would leave -1 and
        // cause another load at the next count.
        GenericManagerItem::removeAll();
        _numberOfChildren = 0;
    }
    finishLoading();
}

bool ManagerItem::containsRecord(KRecord* record)
{
    return record && itemOfNeuron(record);
}
