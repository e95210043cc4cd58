/*
 * Connects an outline view to a tree of items under one root. Many calls are passed on to the root
 * and give a neutral answer, such as null, false or 0, while there is none. A new root goes
 * through setRootItem(), which clears the old tree and the drag before it takes over. A drag out
 * first stores its items in writeItems(), and provideDataForType() later reads their records. A
 * drop in passes validateDrop(), which may change the target, and then acceptDrop(), which turns
 * the target into a position and performs it.
 */
#include "Zaro/browser/OutlineDataSource.h"

#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ItemOutlineView.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/Base.h"
#include "platform/Pasteboard.h"

OutlineDataSource::~OutlineDataSource() = default;

// -------------------------------------------------------------------- roots

void OutlineDataSource::setRootItem(std::unique_ptr<ManagerItem> root)
{
    // The old root is invalidated and the drag released while that root is still set. The drag was
    // given plain pointers to items of the old tree, so it must let go of them before the tree is
    // replaced.
    invalidateRoot();
    releasePboard();
    setRoot(std::move(root));
}

void OutlineDataSource::setRecord(KRecord* record)
{
    setRootItem(std::make_unique<ManagerItem>(record, nullptr, 0));
}

// Builds a new root, unlike the overload with one argument, which changes the mode of the present
// one. The diacritic setting is applied before addKBases() fills the root.
void OutlineDataSource::setOutlineMode(int outlineMode, KBase2* kbase)
{
    // The item applies the groups panel's filter and order (mode 1) and the
    // flat list's newest-first order (mode 3) itself.
    auto item =
        std::make_unique<ManagerItem>(kbase ? kbase->rootGroup() : nullptr, nullptr, outlineMode);
    item->setSortingIgnoresUmlauts(BrowserPreferences::sortingIgnoresUmlauts());
    if (!kbase) item->addKBases();
    setRootItem(std::move(item));
}

void OutlineDataSource::setSmartGroup(std::shared_ptr<SmartGroupResults> smartGroup)
{
    setRootItem(std::make_unique<SmartGroupItem>(std::move(smartGroup)));
}

void OutlineDataSource::setSelection(const QList<KRecord*>& selection, bool anyChild)
{
    // An empty selection also takes the second branch and becomes a multiple selection of no
    // records. For a single record anyChild has no effect.
    if (selection.size() == 1)
        setRecord(selection.first());
    else
        setRootItem(std::make_unique<MultipleSelectionItem>(selection, anyChild));
}

// ------------------------------------------------------------------ queries

KRecord* OutlineDataSource::record() const
{
    return rootItem() ? rootItem()->record() : nullptr;
}

KBase2* OutlineDataSource::kbase() const
{
    return rootItem() ? rootItem()->kbase() : nullptr;
}

std::shared_ptr<SmartGroupResults> OutlineDataSource::smartGroup() const
{
    auto* item = dynamic_cast<SmartGroupItem*>(rootItem());
    return item ? item->smartGroup() : nullptr;
}

// The multiple selection is tested first, so its own list is returned whatever its record() gives.
// A root without a record, such as that of all databases, yields an empty list, which callers can
// tell from nullopt.
std::optional<QList<KRecord*>> OutlineDataSource::selection() const
{
    ManagerItem* item = rootItem();
    if (!item) return std::nullopt;
    if (auto* multiple = dynamic_cast<MultipleSelectionItem*>(item)) return multiple->selection();
    if (item->record()) return QList<KRecord*>{item->record()};
    return QList<KRecord*>();
}

std::optional<kernel::NodeArray> OutlineDataSource::selectionChildren() const
{
    auto* multiple = dynamic_cast<MultipleSelectionItem*>(rootItem());
    return multiple ? multiple->selectionChildren() : std::nullopt;
}

int OutlineDataSource::outlineMode() const
{
    return rootItem() ? rootItem()->outlineMode() : 0;
}

void OutlineDataSource::setOutlineMode(int outlineMode)
{
    if (rootItem()) rootItem()->setOutlineMode(outlineMode);
}

// ------------------------------------------------------------------ sorting

unsigned OutlineDataSource::sorting() const
{
    // Without a root this gives 7, the mode of the group's own order, and not 0, which would mean
    // sorted by title.
    return rootItem() ? rootItem()->sorting() : 7;
}

bool OutlineDataSource::isSortingReverse() const
{
    return rootItem() && rootItem()->isSortingReverse();
}

bool OutlineDataSource::sortingIgnoresUmlauts() const
{
    return rootItem() && rootItem()->sortingIgnoresUmlauts();
}

void OutlineDataSource::setSortingIgnoresUmlauts(bool on)
{
    if (rootItem()) rootItem()->setSortingIgnoresUmlauts(on);
}

void OutlineDataSource::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    if (rootItem()) rootItem()->setSorting(mode, reverse, ignoreUmlauts);
}

bool OutlineDataSource::supportsUnsorted() const
{
    return rootItem() && rootItem()->supportsUnsorted();
}

bool OutlineDataSource::supportsDeleting() const
{
    return rootItem() && rootItem()->whichChildren() != 4;
}

// ------------------------------------------------------------- tree changes

void OutlineDataSource::invalidate()
{
    // The drag may hold items that removeAll() is about to drop, so it is released first, even
    // when there is no root.
    releasePboard();
    ManagerItem* item = rootItem();
    if (!item) return;
    item->removeAll();
    // Only the root of all databases: the virtual roots list their own.
    if (!item->record() && !dynamic_cast<VirtualManagerItem*>(item)) item->addKBases();
}

unsigned OutlineDataSource::reloadDataAfterOperation(quint32 operation,
                                                     const QList<KRecord*>& records)
{
    return rootItem() ? rootItem()->reloadDataAfterOperation(operation, records) : 0;
}

bool OutlineDataSource::removeRecord(KRecord* record)
{
    return rootItem() && rootItem()->removeRecord(record);
}

unsigned OutlineDataSource::reloadRecord(KRecord* record, quint32 operation)
{
    return rootItem() ? rootItem()->reloadRecord(record, operation) : 0;
}

bool OutlineDataSource::containsRecordsOfKBase(const KBase2* kbase) const
{
    ManagerItem* item = rootItem();
    return kbase && item && !item->record() && item->containsRecordsOfKBase(kbase);
}

bool OutlineDataSource::removeRecordsOfKBase(const KBase2* kbase)
{
    ManagerItem* item = rootItem();
    return kbase && item && !item->record() && item->removeRecordsOfKBase(kbase);
}

bool OutlineDataSource::containsRecord(KRecord* record) const
{
    return containsNeuron(record);
}

ManagerItem* OutlineDataSource::expandItemOfRecord(KRecord* record, ItemOutlineView& view)
{
    return rootItem() ? rootItem()->expandItemOfRecord(record, view) : nullptr;
}

ManagerItem* OutlineDataSource::selectItemOfRecord(KRecord* record, ItemOutlineView& view,
                                                   bool extendingSelection)
{
    return rootItem() ? rootItem()->selectItemOfRecord(record, view, extendingSelection) : nullptr;
}

ManagerItem* OutlineDataSource::visibleItemOfRecord(KRecord* record, ItemOutlineView& view)
{
    return rootItem() ? rootItem()->visibleItemOfRecord(record, view) : nullptr;
}

// -------------------------------------------------------------------- cells

QVariant OutlineDataSource::objectValue(const QString& identifier, ManagerItem* item,
                                        const QObject* view) const
{
    return item ? item->objectValueForIdentifier(identifier, view, _relDates) : QVariant();
}

bool OutlineDataSource::setObjectValue(const QVariant& value, const QString& identifier,
                                       ManagerItem* item)
{
    // The type is tested before toString(), which would also convert other types: the number 42 is
    // refused and not stored as "42". Items without a record have nothing to edit.
    if (!item || !item->record() || value.typeId() != QMetaType::QString) return false;
    const QString string = value.toString();
    KRecord* record = item->record();
    if (identifier == QLatin1String("title")) {
        // Ordinary outlines show a rename at once; the other lists after the
        // usual delay.
        const bool immediately = rootItem() && rootItem()->whichChildren() == 0;
        return KBase2::setTitleInKBaseOfRecord(string, record, immediately);
    }
    if (identifier == QLatin1String("url")) return KBase2::setStringURLInKBaseOfRecord(string, record);
    if (identifier == QLatin1String("path")) return KBase2::setPathInKBaseOfRecord(string, record);
    if (identifier == QLatin1String("comment"))
        return KBase2::setCommentInKBaseOfRecord(string, record);
    return false;
}

QString OutlineDataSource::toolTip(ManagerItem* item, const QString& identifier, QRectF* rect,
                                   const QObject* view) const
{
    return item ? item->toolTipForIdentifier(view, identifier, rect) : QString();
}

qint64 OutlineDataSource::indexOfRowWithPrefix(const ItemOutlineView& view, const QString& prefix)
{
    // An empty prefix would match the first title, so it counts as not found.
    if (prefix.isEmpty()) return kNotFound;
    for (qsizetype row = 0, n = view.numberOfRows(); row < n; ++row) {
        auto* item = static_cast<ManagerItem*>(view.itemAtRow(row));
        if (!item) continue;
        const QString title = item->title();
        if (title.size() >= prefix.size() && title.startsWith(prefix, Qt::CaseInsensitive))
            return row;
    }
    return kNotFound;
}

// ------------------------------------------------------------- dragging out

bool OutlineDataSource::writeItems(const QList<ManagerItem*>& items,
                                   platform::Pasteboard& pasteboard)
{
    // The items have to be stored first, as pboardRecords() is read from them next and again in
    // provideDataForType(). Without records nothing is declared on the pasteboard, yet the result
    // is still true.
    setPboardItems(QList<GenericManagerItem*>(items.cbegin(), items.cend()));
    if (!pboardRecords().isEmpty())
        DragAndDropServices::shared().writeRecordsToPasteboard(pasteboard, pboardRecords());
    return true;
}

void OutlineDataSource::provideDataForType(platform::Pasteboard& pasteboard, const QString& type)
{
    if (!pboardRecords().isEmpty())
        DragAndDropServices::shared().provideDataForType(pasteboard, type, pboardRecords());
}

QStringList OutlineDataSource::namesOfPromisedFilesDroppedAtDestination(
    const QString& folder, const QList<ManagerItem*>& items)
{
    // Works on the items passed in, not on the records kept by writeItems().
    return DragAndDropServices::shared().namesOfPromisedFilesDroppedAtDestination(
        folder, ManagerItem::recordsOfItems(items));
}

// -------------------------------------------------------------- dropping in

unsigned OutlineDataSource::validateDrop(platform::Pasteboard& pasteboard, DropTarget& proposal)
{
    ManagerItem* top = rootItem();
    if (!top || !_acceptsDrop) return 0;
    DragAndDropServices& dnd = DragAndDropServices::shared();
    const bool recordsDragged = dnd.containsRecords(pasteboard);
    // A drop between rows makes sense just for dragged records in a root that shows the group's
    // own order; under another sorting, or in the flat list of mode 3, the chosen place would not
    // show.
    const bool reorder = recordsDragged && outlineMode() != 3 && top->sorting() == 7;
    // Retargets the drop to the root level as a whole and asks for the operation with the root's
    // record.
    const auto wholeView = [&] {
        proposal = {nullptr, -1};
        return dnd.dragOperation(pasteboard, top->record());
    };

    ManagerItem* group = proposal.item;
    if (!group) {
        if (proposal.childIndex != -1 && !reorder) return wholeView();
        group = top;
    } else {
        // Between the children of an item there is no fallback to the whole view: without
        // reordering the drop is refused.
        if (proposal.childIndex != -1 && !reorder) return 0;
        KRecord* own = group->record();
        // A drop onto a row that cannot take children goes to the whole view: a document row with
        // child index -1 turns the proposal into a null item and -1.
        if ((group->isLeaf() || !own || !own->isContainer()) && proposal.childIndex == -1)
            return wholeView();
    }
    KRecord* target = group->record();
    if (recordsDragged && target) {
        const QList<KRecord*> dragged = dnd.droppedRecords(pasteboard);
        // A group dropped onto itself or into one of its own descendants would form a cycle, so it
        // is refused.
        if (dragged.contains(target) || target->isDescendantOf(dragged)) return 0;
    }
    return dnd.dragOperation(pasteboard, target);
}

// Turns a row index into a stored position, since the two can differ: for children at positions
// 10, 20 and 30, child index 1 gives 20 and child index 3, behind the last, gives 30 + 1 = 31.
qint32 OutlineDataSource::insertionPosition(const DropTarget& target)
{
    if (target.childIndex == -1) return qint32(kNotFound);
    ManagerItem* item = target.item ? target.item : rootItem();
    const int children = item ? item->numberOfChildren() : 0;
    if (children <= 0) return qint32(kNotFound);
    if (target.childIndex < children) {
        ManagerItem* child = item->childAtIndex(target.childIndex);
        return child ? child->position() : qint32(kNotFound);
    }
    ManagerItem* last = item->childAtIndex(children - 1);
    // The not-found value is 2147483647, the largest qint32, so adding 1 to it would overflow.
    if (!last || last->position() == qint32(kNotFound)) return qint32(kNotFound);
    return last->position() + 1;
}

bool OutlineDataSource::acceptDrop(platform::Pasteboard& pasteboard, const DropTarget& target)
{
    // _performingDrop refuses a second drop that arrives while performDrop() is still running.
    if (!_acceptsDrop || _performingDrop) return false;
    ManagerItem* item = target.item ? target.item : rootItem();
    // Worked out before the drop runs, because the drop may change the children it is read from.
    const qint32 position = insertionPosition(target);
    _performingDrop = true;
    const bool done = DragAndDropServices::shared().performDrop(
        pasteboard, item ? item->record() : nullptr, position);
    _performingDrop = false;
    return done;
}
