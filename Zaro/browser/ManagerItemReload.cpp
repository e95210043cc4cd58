// The reload pass: how a change reaches an item tree, and which bits the
// views get back.

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

using namespace KReloadOperations;

namespace {

// The cast is unchecked: it relies on every child in the list being a ManagerItem. The index must
// lie within count().
ManagerItem* itemAt(const ManagerItem& item, qsizetype i)
{
    return static_cast<ManagerItem*>(item.children().at(i));
}

} // namespace

void ManagerItem::readdKBasesAfterDrop()
{
    // An item with a record can rebuild its children from that record; a root without one has no
    // such source and would stay empty after removeAll.
    if (!record()) addKBases();
}

// Whether a loaded item with a known count (this one included) holds a node
// the change made stale.
bool ManagerItem::subtreeShouldReloadNode(quint32 operation)
{
    // An item not yet counted (-1) has nothing stale to drop, so its record is not asked. Each
    // item is compared with its own _lastReload, and the first hit ends the walk.
    if (_numberOfChildren >= 0 && record() &&
        record()->shouldReloadNodeAfterOperation(operation, _lastReload))
        return true;
    for (qsizetype i = 0; i < count(); ++i)
        if (itemAt(*this, i)->subtreeShouldReloadNode(operation)) return true;
    return false;
}

// Forgets the result counts of smart groups the change can alter: the
// item's own, else those of every loaded descendant.
bool ManagerItem::forgetSmartGroupCounts(quint32 operation, bool self)
{
    bool forgot = false;
    // When the item's own count is dropped the method returns at once and leaves the counts below
    // it as they are.
    if (self && _numberOfResults >= 0) {
        const std::shared_ptr<SmartGroupResults> smart = SmartGroupResults::forRecord(record());
        if (smart && smart->shouldReloadAfterOperation(operation, true, true)) {
            _numberOfResults = -1;
            return true;
        }
    }
    for (qsizetype i = 0; i < count(); ++i) {
        ManagerItem* child = itemAt(*this, i);
        if (child->_numberOfResults >= 0) {
            const std::shared_ptr<SmartGroupResults> smart =
                SmartGroupResults::forRecord(child->record());
            if (smart && smart->shouldReloadAfterOperation(operation, true, true)) {
                child->_numberOfResults = -1;
                forgot = true;
            }
        }
        // Passes false because the child's own count was handled just above. The |= on a bool
        // always makes the call, so every loaded descendant is visited even after a first hit.
        forgot |= child->forgetSmartGroupCounts(operation, false);
    }
    return forgot;
}

// The caller's date is used for the whole subtree, not each item's own reload time.
bool ManagerItem::subtreeModifiedSince(double date) const
{
    if (record() && record()->nodeModifiedSince(date)) return true;
    for (qsizetype i = 0; i < count(); ++i)
        if (itemAt(*this, i)->subtreeModifiedSince(date)) return true;
    return false;
}

// The branches run from the widest effect to the narrowest and the first match decides. Children
// are dropped once, at the end, because the checks before it look through the loaded tree.
unsigned ManagerItem::reloadDataAfterOperation(quint32 op, const QList<KRecord*>& records)
{
    if (op == 0) return KReloadRows;
    if (op == 1) {
        removeAll();
        readdKBasesAfterDrop();
        return KReloadTree;
    }
    if (isLeaf()) return 0;

    unsigned result = 0;
    const bool tagsItem = whichChildren() == 4;
    // Checked ahead of the stale-node test, so a tags list is rebuilt on this operation without
    // looking at its children.
    if (tagsItem && op == 26) {
        result = KReloadTree;
    } else if (m_outlineMode != 3 && subtreeShouldReloadNode(op)) {
        result = KReloadTree;
    } else if (isStructuralMove(op)) {
        if (tagsItem) {
            // One record that can be a tag is enough; the rebuild covers the others.
            for (KRecord* record : records)
                if (record && record->canBeTag()) {
                    result = KReloadTree;
                    break;
                }
        } else if (m_outlineMode == 3) {
            result = KReloadRedraw;
        } else {
            for (KRecord* record : records)
                if (containsRecord(record)) {
                    result = KReloadTree;
                    break;
                }
        }
    } else if (isDeletion(op)) {
        for (KRecord* record : records) {
            if (!record) continue;
            // Such a record can be taken out alone, which keeps the rest of the tree and asks for
            // new rows only if it was really here. Any other deleted record still found below
            // forces a full rebuild, which replaces the bits gathered so far.
            if (record->isObsoleteContainer()) {
                if (removeRecord(record)) result |= KReloadRows;
            } else if (containsRecord(record)) {
                result = KReloadTree;
                break;
            }
        }
        // Nothing shown was removed, but a trash group below may now look different, so a redraw
        // is enough.
        if (result == 0) {
            KBase2* base = kbase();
            if (base && base->trashGroup() && containsRecord(base->trashGroup()))
                result = KReloadRedraw;
        }
    } else if (op != 27 && !isAddition(op)) {
        // Bits of several records are combined, so one that moves and one that merely redraws both
        // count.
        for (KRecord* record : records)
            result |= reloadRecord(record, op);
    }

    // Runs whatever was decided above, because it also resets stored counts; the next title then
    // searches again.
    if (forgetSmartGroupCounts(op, true)) result |= KReloadRedraw;

    // Fallback for changes that touched no loaded row. The empty branches deliberately leave 0:
    // filter 2 skips all of these redraws, filter 3 only the one for changed child counts, which
    // also needs counts to be displayed and a modification since the last reload.
    if (result == 0) {
        const int filter = whichChildren();
        if (m_outlineMode == 3) {
            if (op == 19)
                result = KReloadRedraw;
            else if (isAddition(op) || isDeletion(op))
                result = KReloadTree;
        } else if (filter == 2) {
        } else if (op == 19 || op == 20) {
            result = KReloadRedraw;
        } else if (filter == 3) {
        } else if ((isAddition(op) || isDeletion(op) || isStructuralMove(op)) &&
                   BrowserPreferences::displayNumberOfChilds() && subtreeModifiedSince(_lastReload)) {
            result = KReloadRedraw;
        }
    }

    if (result & KReloadTree) {
        removeAll();
        readdKBasesAfterDrop();
    }
    return result;
}

unsigned ManagerItem::reloadRecord(KRecord* record, quint32 op)
{
    if (!record) return 0;
    unsigned result = 0;
    ManagerItem* changed = nullptr;
    const auto resort = [this, &result, &changed] {
        // A single child cannot be out of order, so it is only redrawn. Otherwise the child is
        // marked and moved on the next access, which leaves the list unchanged during this loop.
        if (count() > 1) {
            markChildUnsorted(changed);
            result |= KReloadRows;
        } else {
            result |= KReloadRedraw;
        }
    };
    const unsigned mode = sorting();
    for (qsizetype i = count() - 1; i >= 0; --i) {
        ManagerItem* child = itemAt(*this, i);
        if (child->record() == record) {
            changed = child;
            bool stop = false;
            // The row is sorted anew only if the operation changes the current sort key. Operation
            // 17 in mode 12 with three children marks the child and returns KReloadRows; in mode 0
            // it returns KReloadRedraw. The void casts give both arms of each conditional the same
            // type.
            switch (op) {
            case 17:
                (mode == 9 || mode == 12) ? resort() : void(result |= KReloadRedraw);
                stop = true;
                break;
            case 20:
                mode == 9 ? resort() : void(result |= KReloadRedraw);
                stop = true;
                break;
            case 21:
                mode == 12 ? resort() : void(result |= KReloadRedraw);
                stop = true;
                break;
            case 18:
            case 19:
            case 22:
                result |= KReloadRedraw;
                stop = true;
                break;
            case 13:
            case 14:
                (mode == 1 || mode == 5 || mode == 11) ? resort() : void(result |= KReloadRedraw);
                break;
            case 15:
                mode == 13 ? resort() : void(result |= KReloadRedraw);
                break;
            case 16:
                (mode == 3 || mode == 4 || mode == 14) ? resort() : void(result |= KReloadRedraw);
                break;
            default:
                // An operation not listed may change any key, so the child is sorted anew in every
                // mode.
                resort();
                break;
            }
            // Ends the search at this level only; a caller higher up still visits its remaining
            // children.
            if (stop) return result;
        }
        // Replicants of the record may stand anywhere below.
        result |= child->reloadRecord(record, op);
    }
    return result;
}

unsigned SmartGroupItem::reloadDataAfterOperation(quint32 op, const QList<KRecord*>& records)
{
    unsigned result = ManagerItem::reloadDataAfterOperation(op, records);
    // The results are questioned only if the base pass has not already dropped the children.
    // Nothing is added back here; the emptied item loads its results again on the next access.
    if (!(result & KReloadTree) && _smartGroup && _smartGroup->shouldReloadAfterOperation(op)) {
        removeAll();
        result |= KReloadTree;
    }
    return result;
}
