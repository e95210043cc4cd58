// Sorting items: one comparator per sort mode, lazy sorting of loaded
// children, deep application of a sort and the order of database roots.

#include "Zaro/browser/ManagerItem.h"

#include "Classes/text/Collections.h"
#include "Classes/text/Paths.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

// The diacritic flag of the running sort (sorting runs on the main thread).
bool s_ignoreUmlauts = false;

// Uses operator< alone and never subtracts, so large qint64 sizes cannot overflow. Doubles that
// order neither way, such as NaN, count as equal.
template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Cuts a comparison result to -1, 0 or 1, so multiplying it by the direction -1 cannot overflow.
int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Case-insensitive and numeric, plus diacritic-insensitive with the flag.
int compareText(const QString& a, const QString& b, bool ignoreUmlauts)
{
    return sign(ignoreUmlauts ? varno::nonUmlautedCaseInsensitiveCompareWithLastPathComponent(a, b)
                              : varno::caseInsensitiveCompareWithLastPathComponent(a, b));
}

// One item with its sort keys, read once per sort: the comparisons then read
// one contiguous list instead of chasing item, record and string anew.
struct Keyed {
    ManagerItem* item = nullptr;
    double number = 0.0; // the date or duration of the numeric modes
    mutable QString title;
    // Kept apart from the title itself, so an empty title is also fetched just once.
    mutable bool hasTitle = false;

    const QString& titleText() const
    {
        if (!hasTitle) {
            title = item->title();
            hasTitle = true;
        }
        return title;
    }
};

int compareTitles(const Keyed& a, const Keyed& b)
{
    return compareText(a.titleText(), b.titleText(), s_ignoreUmlauts);
}

// Handed to the comparators: d is multiplied into a result to turn the order round, and key is
// filled just for modes from 64.
struct Context {
    int d = 1;   // -1 reversed
    QString key; // the metadata key of modes 64 + k
};

bool isNodeItem(const ManagerItem* item)
{
    return item->record() && item->record()->isNode();
}

// Breaks a tie by title, and the direction applies to the title too: in a reversed sort, equal
// sizes titled "a" and "b" give -1 * -1 = 1, so "b" comes first.
int thenTitle(int order, const Keyed& a, const Keyed& b, int d)
{
    return order ? order * d : compareTitles(a, b) * d;
}

int byTitle(const Keyed& a, const Keyed& b, const Context& c)
{
    return compareTitles(a, b) * c.d;
}

// Unless both items have a record, the title alone decides. The priorities are compared with the
// sides swapped: 5 against 2 becomes threeWay(2, 5) = -1, which puts the 5 first in an ascending
// sort.
int byKind(const Keyed& a, const Keyed& b, const Context& c)
{
    KRecord* ra = a.item->record();
    KRecord* rb = b.item->record();
    int order = 0;
    if (ra && rb) {
        // The higher priority first.
        order = threeWay(rb->childTablePriority(), ra->childTablePriority());
        if (!order) order = compareText(ra->kind(), rb->kind(), false);
    }
    return thenTitle(order, a, b, c.d);
}

int bySize(const Keyed& a, const Keyed& b, const Context& c)
{
    const bool na = isNodeItem(a.item), nb = isNodeItem(b.item);
    // Nodes come before other items whatever their size; as d applies here too, a reversed sort
    // puts them last.
    if (na != nb) return (na ? -1 : 1) * c.d;
    KRecord* ra = a.item->record();
    KRecord* rb = b.item->record();
    const qint64 sa = ra ? ra->deepFileSize() : 0;
    const qint64 sb = rb ? rb->deepFileSize() : 0;
    return thenTitle(threeWay(sa, sb), a, b, c.d);
}

// Dates and durations, read into the entries before the sort.
int byNumber(const Keyed& a, const Keyed& b, const Context& c)
{
    return thenTitle(threeWay(a.number, b.number), a, b, c.d);
}

QString urlText(KRecord* r)
{
    return r->stringURL();
}
QString locationText(KRecord* r)
{
    return r->location(2);
}
QString pathText(KRecord* r)
{
    return r->path();
}
QString labelText(KRecord* r)
{
    return r->labelDescription();
}

// The text getter is a template argument, so each instantiation has the plain Comparator
// signature. A missing record gives an empty text. Diacritics count here even with the flag set;
// just the title tie-break follows the flag.
template <QString (*text)(KRecord*)> int byText(const Keyed& a, const Keyed& b, const Context& c)
{
    const QString ta = a.item->record() ? text(a.item->record()) : QString();
    const QString tb = b.item->record() ? text(b.item->record()) : QString();
    return thenTitle(compareText(ta, tb, false), a, b, c.d);
}

// There is no title tie-break: equal signals compare as 0.
int bySignal(const Keyed& a, const Keyed& b, const Context& c)
{
    return threeWay(a.item->signal(), b.item->signal()) * c.d;
}

int byPosition(const Keyed& a, const Keyed& b, const Context&)
{
    // The group's own order never reverses.
    return threeWay(a.item->index(), b.item->index());
}

int byWordCount(const Keyed& a, const Keyed& b, const Context& c)
{
    const qint32 wa = a.item->record() ? a.item->record()->numberOfDeepWords() : 0;
    const qint32 wb = b.item->record() ? b.item->record()->numberOfDeepWords() : 0;
    return thenTitle(threeWay(wa, wb), a, b, c.d);
}

int stateRank(const ManagerItem* item)
{
    // Unchecked, then mixed, then checked.
    const int state = item->record() ? item->record()->state() : 0;
    // The raw values would sort differently: -1, 0, 1 puts mixed first, while their ranks 1, 0, 2
    // put unchecked first.
    return state == 0 ? 0 : (state < 0 ? 1 : 2);
}

int byState(const Keyed& a, const Keyed& b, const Context& c)
{
    const int order = threeWay(stateRank(a.item), stateRank(b.item));
    if (order) return order * c.d;
    const bool na = isNodeItem(a.item), nb = isNodeItem(b.item);
    if (na != nb) return (na ? -1 : 1) * c.d;
    // Equal states always end in ascending title order.
    return compareTitles(a, b);
}

int byComment(const Keyed& a, const Keyed& b, const Context& c)
{
    const QString ca = a.item->record() ? a.item->record()->comment() : QString();
    const QString cb = b.item->record() ? b.item->record()->comment() : QString();
    return thenTitle(compareText(ca, cb, s_ignoreUmlauts), a, b, c.d);
}

// Width and height are chosen separately, from the pixels when positive and from the points
// otherwise: pixels 0 x 0 with points 595 x 842 give 595 x 842. Without a record both are 0.
void extent(const ManagerItem* item, qint64* width, qint64* height)
{
    *width = *height = 0;
    KRecord* r = item->record();
    if (!r) return;
    const KRecordSize pixels = r->pixelSize(), points = r->size();
    *width = qint64(pixels.width > 0 ? pixels.width : points.width);
    *height = qint64(pixels.height > 0 ? pixels.height : points.height);
}

int byWidthHeight(const Keyed& a, const Keyed& b, const Context& c)
{
    qint64 wa, ha, wb, hb;
    extent(a.item, &wa, &ha);
    extent(b.item, &wb, &hb);
    int order = threeWay(wa, wb);
    if (!order) order = threeWay(ha, hb);
    return thenTitle(order, a, b, c.d);
}

// Needs c.key, which sortItems() and sortChildrenIfNeeded() load for modes from 64. With
// s_ignoreUmlauts on, the options become 0x41 | 0x80 = 0xC1.
int byMetaData(const Keyed& a, const Keyed& b, const Context& c)
{
    constexpr unsigned kTitleOptions = 0x41, kDiacriticInsensitive = 0x80;
    const unsigned flags = kTitleOptions | (s_ignoreUmlauts ? kDiacriticInsensitive : 0);
    const int order =
        sign(KRecord::compareMetaOfRecord(a.item->record(), b.item->record(), c.key, flags));
    return thenTitle(order, a, b, c.d);
}

using Comparator = int (*)(const Keyed&, const Keyed&, const Context&);

// Null means that the mode has no order, as for 17 to 63, and the callers then leave the list as
// it is.
Comparator comparatorForMode(unsigned mode)
{
    switch (mode) {
    case 0:
        return byTitle;
    case 1:
        return byKind;
    case 2:
        return bySize;
    case 3:
    case 4:
    case 14:
    case 16:
        // These modes differ just in the value numberOf() reads. A mode without a case there gets
        // 0.0 for each entry, and the title would decide.
        return byNumber;
    case 5:
        return byText<urlText>;
    case 6:
        return bySignal;
    case 7:
        return byPosition;
    case 8:
        return byWordCount;
    case 9:
        return byState;
    case 10:
        return byText<locationText>;
    case 11:
        return byText<pathText>;
    case 12:
        return byText<labelText>;
    case 13:
        return byComment;
    case 15:
        return byWidthHeight;
    default:
        return mode >= 64 && mode - 64 < KRecord::numberOfKeys() ? byMetaData : nullptr;
    }
}

double numberOf(const ManagerItem* item, unsigned mode)
{
    KRecord* r = item->record();
    if (!r) return 0.0;
    switch (mode) {
    case 3:
        return r->creation();
    case 4:
        return r->modification();
    case 14:
        return r->addition();
    case 16:
        return r->duration();
    default:
        return 0.0;
    }
}

// Sorts any list of items (children lists hold them as their base class).
template <typename T>
void sortItems(QList<T*>& array, unsigned mode, bool reverse, bool ignoreUmlauts,
               Comparator compare)
{
    if (!compare || array.size() < 2) return;
    Context context;
    context.d = reverse ? -1 : 1;
    if (mode >= 64) context.key = KRecord::keyAtIndex(mode - 64);
    // The title comparison reads this static flag, so it has to be set before the first
    // comparison.
    s_ignoreUmlauts = ignoreUmlauts;
    QList<Keyed> keyed;
    keyed.reserve(array.size());
    // Titles are fetched up front when each comparison needs them; other modes read them on a tie,
    // through titleText().
    const bool byTitleFirst = compare == byTitle;
    for (T* element : array) {
        auto* item = static_cast<ManagerItem*>(element);
        Keyed entry;
        entry.item = item;
        entry.number = numberOf(item, mode);
        if (byTitleFirst) entry.titleText();
        keyed << std::move(entry);
    }
    // Just the Keyed entries move here; the caller's list keeps its old order until the loop below
    // writes the pointers back.
    varno::quickSortUsingFunction(
        keyed,
        [compare](const Keyed& a, const Keyed& b, void* data) {
            return compare(a, b, *static_cast<const Context*>(data));
        },
        &context);
    for (qsizetype i = 0; i < keyed.size(); ++i)
        array[i] = keyed[i].item;
}

template <typename T>
void sortItems(QList<T*>& array, unsigned mode, bool reverse, bool ignoreUmlauts)
{
    sortItems(array, mode, reverse, ignoreUmlauts, comparatorForMode(mode));
}

// Inbox first, whatever the direction; then child-table priority, kind and
// title.
int compareDatabaseRoots(const Keyed& a, const Keyed& b, const Context& c)
{
    KBase2* ka = a.item->record() ? KBase2::kbaseOfNode(a.item->record()) : nullptr;
    KBase2* kb = b.item->record() ? KBase2::kbaseOfNode(b.item->record()) : nullptr;
    const bool ia = ka && ka->isInbox(), ib = kb && kb->isInbox();
    if (ia != ib) return ia ? -1 : 1;
    return byKind(a, b, c);
}

} // namespace

int ManagerItem::compareItemsByTitle(const ManagerItem* a, const ManagerItem* b, bool ignoreUmlauts)
{
    return compareText(a->title(), b->title(), ignoreUmlauts);
}

// Accepts the same modes for which comparatorForMode() has a comparator, so a new mode has to be
// added to both; setSorting() replaces a mode refused here with 0.
bool ManagerItem::isSortingMode(unsigned mode)
{
    return mode <= 16 || (mode >= 64 && mode - 64 < KRecord::numberOfKeys());
}

QList<ManagerItem*>& ManagerItem::sortArray(QList<ManagerItem*>& array, unsigned mode, bool reverse,
                                            bool ignoreUmlauts)
{
    sortItems(array, mode, reverse, ignoreUmlauts);
    return array;
}

// Queues a changed child in m_unplaced to spare a full sort. A null child, a child of another
// parent or a call when eight already wait goes to markUnsorted() instead.
void ManagerItem::markChildUnsorted(ManagerItem* child)
{
    // m_sortingDone is cleared when the first child is queued, so for the next ones a non-empty
    // m_unplaced stands in for it.
    const bool inOrder = m_sortingDone || !m_unplaced.isEmpty();
    if (!inOrder || !child || child->parent() != this || m_unplaced.size() >= 8) {
        markUnsorted();
        return;
    }
    if (!m_unplaced.contains(child)) m_unplaced << child;
    m_sortingDone = false;
}

// Places the queued children one by one, or sorts the whole list when none are queued. In both
// cases m_simpleSort means by title and ascending, whatever mode and direction are stored.
void ManagerItem::sortChildrenIfNeeded()
{
    if (m_sortingDone) return;
    if (!m_unplaced.isEmpty()) {
        // The rest is in order: each changed child is taken out and put back
        // where a binary search over the others finds its place.
        const unsigned mode = m_simpleSort ? 0 : m_sortingMode;
        const Comparator compare = comparatorForMode(mode);
        Context context;
        context.d = !m_simpleSort && m_sortingReverse ? -1 : 1;
        if (mode >= 64) context.key = KRecord::keyAtIndex(mode - 64);
        s_ignoreUmlauts = m_sortingIgnoresUmlauts;
        QList<GenericManagerItem*>& list = mutableChildren();
        for (ManagerItem* child : std::exchange(m_unplaced, {})) {
            const qsizetype at = list.indexOf(child);
            // A child that has left the list in the meantime is skipped, and without a comparator
            // the child stays where it is.
            if (at < 0 || !compare) continue;
            list.remove(at);
            Keyed probe;
            probe.item = child;
            probe.number = numberOf(child, mode);
            qsizetype low = 0, high = list.size();
            while (low < high) {
                const qsizetype mid = low + (high - low) / 2;
                Keyed other;
                other.item = static_cast<ManagerItem*>(list.at(mid));
                other.number = numberOf(other.item, mode);
                // A tie moves low up, so the child goes behind its equals: a single "c" placed
                // into "a", "c", "e" narrows 0..3 to 2..3, then to 2..2, and lands at index 2.
                if (compare(probe, other, context) < 0)
                    high = mid;
                else
                    low = mid + 1;
            }
            list.insert(low, child);
        }
        markSorted();
        return;
    }
    if (m_simpleSort)
        sortItems(mutableChildren(), 0, false, m_sortingIgnoresUmlauts);
    else
        sortItems(mutableChildren(), m_sortingMode, m_sortingReverse, m_sortingIgnoresUmlauts);
    markSorted();
}

void ManagerItem::sortKBases()
{
    if (count() == 0 || m_sortingDone) return;
    // Ascending always: the inbox leads in either direction.
    sortItems(mutableChildren(), 0, false, m_sortingIgnoresUmlauts, compareDatabaseRoots);
    markSorted();
}

// Copies this item's sort settings, so they have to be set before the call. This item is not
// marked itself; the callers do that afterwards.
void ManagerItem::applySortingToDescendants()
{
    // Depth first over the loaded subtree.
    QList<GenericManagerItem*> todo = children();
    while (!todo.isEmpty()) {
        auto* item = static_cast<ManagerItem*>(todo.takeLast());
        item->m_sortingMode = m_sortingMode;
        item->m_sortingReverse = m_sortingReverse;
        item->m_sortingIgnoresUmlauts = m_sortingIgnoresUmlauts;
        item->m_simpleSort = m_simpleSort;
        // An item without children has nothing to sort and is marked sorted at once.
        item->count() == 0 ? item->markSorted() : item->markUnsorted();
        todo << item->children();
    }
}

void ManagerItem::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    // Asking for the group's own order never stores a direction: it is
    // never reversed.
    const bool unsorted = mode == 7;
    // A refused mode becomes 0, the title order. As unsorted was read before, a refused mode 7
    // still leaves m_sortingReverse as it was.
    if (unsorted ? !supportsUnsorted() : !isSortingMode(mode)) mode = 0;
    // Nine bits are kept, so the highest mode that can be stored is 511, which is metadata key 511
    // - 64 = 447.
    m_sortingMode = mode & 0x1FF;
    if (!unsorted) m_sortingReverse = reverse;
    m_sortingIgnoresUmlauts = ignoreUmlauts;
    if (m_deepSorting) applySortingToDescendants();
    markUnsorted();
}

// The first match decides where the sorting is kept: the item's smart group, the smart group of
// its record, the record itself, and otherwise, also for a null item, the standard user defaults.
bool ManagerItem::storeSortingOfItem(unsigned mode, bool reverse, ManagerItem* item)
{
    std::shared_ptr<SmartGroupResults> smart;
    if (auto* list = dynamic_cast<SmartGroupItem*>(item)) smart = list->smartGroup();
    KRecord* own = item ? item->record() : nullptr;
    if (!smart && own && own->isSmartGroup()) smart = SmartGroupResults::forRecord(own);
    if (smart)
        smart->setSorting(mode, reverse);
    else if (own)
        own->setSorting(mode, reverse);
    else
        KBase2::setSorting(platform::UserDefaults::standardUserDefaults(), int(mode), reverse);
    return true;
}

// Leaves m_sortingMode and m_sortingReverse untouched, so switching it off brings the chosen order
// back.
void ManagerItem::setFastSort(bool on)
{
    m_simpleSort = on;
    if (m_deepSorting) applySortingToDescendants();
    markUnsorted();
}

// An unchanged value returns early and so keeps the loaded children; a real change drops them
// through removeAll().
void ManagerItem::setDeepSorting(bool on)
{
    if (bool(m_deepSorting) == on) return;
    m_deepSorting = on;
    removeAll();
}
