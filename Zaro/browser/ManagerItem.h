#pragma once
// ManagerItem: the tree item every record view reads. One item wraps one
// record and lazily builds, counts, filters, sorts and removes the items of
// its children; special roots stand for all open databases (a root without
// record), the trash groups of all databases (outline mode 2), a flat list
// of a whole database (outline mode 3), a smart group's results
// (SmartGroupItem) and a multiple selection (MultipleSelectionItem).
//
// Children filter (whichChildren), applied whenever children are added from
// a list of records: 0 all, 1 nodes, 2 documents, 3 documents from all
// descendants, 4 tags, 5 plain groups but the trash, 6 as 5 without the tags
// group, 7 groups and feeds but the trash; other values as 0.
//
// Outline mode: 0 a group outline, 1 the groups panel (filter 6, sorted by
// kind), 2 the trash groups of all databases, 3 every record of the root's
// database as leaves, newest first.
//
// Sort modes (the list columns' identifiers): 0 title, 1 kind, 2 size,
// 3 creation, 4 modification, 5 url, 6 signal, 7 unsorted (the group's own
// order), 8 wordcount, 9 state, 10 location, 11 path, 12 label, 13 comment,
// 14 addition, 15 width_height, 16 duration, 64 + k metadata key k; 17 to
// 63 leave a list as it is.
//
// Counts come from the records' cached counts without making child items;
// children are made and sorted on first access. Main thread only (the sort
// keeps its diacritic flag in one process-wide variable).

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/browser/GenericManagerItem.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <memory>

class KBase2;
class QFont;
class QObject;
class SmartGroupResults;
namespace kernel {
class Table;
}

class ManagerItem : public GenericManagerItem {
public:
    // initWithRecord:parent:outlineMode: — a leaf when it has a parent in
    // outline mode 3 or wraps a record that is no node.
    ManagerItem(KRecord* record, ManagerItem* parent, int outlineMode = 0);
    // initWithRecord:signal: — a search hit (a record, or a word of a word
    // net) with its relevance, sorted by signal.
    ManagerItem(kernel::Node* neuron, float signal);
    ~ManagerItem() override;

    // An item for the database's root group, for group menus: no parent,
    // the "SortingIgnoresUmlauts" setting, simple sort; null without a root.
    static std::unique_ptr<ManagerItem> menuItemForKBase(KBase2* kbase);

    // --- Accessors ----------------------------------------------------------
    ManagerItem* parent() const { return static_cast<ManagerItem*>(parentItem()); }
    virtual KBase2* kbase() const;
    kernel::Table* table() const;
    KRecord* parentRecord() const;
    // Null when the parent item lists virtual children.
    kernel::Table* parentTable() const;
    // _index, or 2147483647 while it is negative.
    qint32 position() const;
    bool isVirtual() const { return whichChildren() == 3 || whichChildren() == 4; }
    int outlineMode() const { return m_outlineMode; }
    void setOutlineMode(int mode) { m_outlineMode = unsigned(mode) & 3; }
    qint32 index() const { return _index; }
    void setIndex(qint32 index) { _index = index; }
    double lastReload() const { return _lastReload; }
    // The children the item shows; -1 while not counted.
    qint32 knownNumberOfChildren() const { return _numberOfChildren; }
    qint32 numberOfResults() const { return _numberOfResults; }
    void setNumberOfResults(qint32 n) { _numberOfResults = n; }

    // --- Children -----------------------------------------------------------
    int numberOfChildren() override;
    virtual void loadChildren();
    void loadChildrenIfNecessary();
    // Loads and sorts first; null beyond the children.
    ManagerItem* childAtIndex(qsizetype index) override;
    KRecord* recordAtIndex(qsizetype index);
    // The new child item, owned by this item.
    ManagerItem* addChild(KRecord* record);
    void addChildren(const kernel::NodeArray& records);
    void addChildren(const QList<KRecord*>& records);
    int countChildren(const kernel::NodeArray& records) const;
    int countChildren(const QList<KRecord*>& records) const;
    // Whether a record passes the children filter.
    bool passesFilter(KRecord* record) const;
    void removeAll() override;
    bool removeItemAtIndex(qsizetype index);
    bool removeRecord(KRecord* record);
    bool removeRecordsOfKBase(const KBase2* kbase);
    bool containsRecordsOfKBase(const KBase2* kbase) const;
    bool containsRecord(KRecord* record);
    void addKBase(KBase2* kbase);
    void addKBases();
    void sortKBases();
    bool isExpandable() override;
    bool hasSubmenu();
    virtual bool supportsUnsorted() const;

    // --- The reload pass (ManagerItemReload.cpp) ----------------------------------
    // How a change (an operation code of KBase2.h and its records) affects
    // the tree below the item: the bits of BrowserInterfaces.h. Items that
    // must be rebuilt drop their children on the way.
    virtual unsigned reloadDataAfterOperation(quint32 operation, const QList<KRecord*>& records);
    // The bits for one changed record, re-sorting lazily where its new
    // value moves it.
    unsigned reloadRecord(KRecord* record, quint32 operation);

    // --- Views ----------------------------------------------------------------
    ManagerItem* expandItemOfRecord(KRecord* record, ItemOutlineView& view);
    ManagerItem* selectItemOfRecord(KRecord* record, ItemOutlineView& view,
                                    bool extendingSelection);
    ManagerItem* visibleItemOfRecord(KRecord* record, ItemOutlineView& view);

    // --- Persistence ------------------------------------------------------------
    // A top-level item's record UUID; below a record, the base's form.
    QVariant persistentObject() const override;
    GenericManagerItem* childForPersistentObject(const QVariant& object) override;

    // --- Class operations -------------------------------------------------------
    static QList<KRecord*> recordsOfItems(const QList<ManagerItem*>& items);
    static QList<KRecord*> validateRecords(const QList<KRecord*>& records, KRecord* target)
    {
        return validateNeurons(records, target);
    }
    static QList<KRecord*> validateRecordsOfItems(const QList<ManagerItem*>& items, KRecord* target)
    {
        return validateNeurons(recordsOfItems(items), target);
    }
    // Whether moving or deleting the items must be refused.
    static bool selectionIsVirtual(const QList<ManagerItem*>& items);

    // --- Sorting (ManagerItemSorting.cpp) ----------------------------------------
    static QList<ManagerItem*>& sortArray(QList<ManagerItem*>& array, unsigned mode, bool reverse,
                                          bool ignoreUmlauts);
    // The title order of simple sorts (case-insensitive, numeric, and
    // diacritic-insensitive when asked): negative, 0 or positive.
    static int compareItemsByTitle(const ManagerItem* a, const ManagerItem* b,
                                   bool ignoreUmlauts = false);
    static int compareItemsByTitleIgnoringUmlauts(const ManagerItem* a, const ManagerItem* b)
    {
        return compareItemsByTitle(a, b, true);
    }
    // The mode is valid: 0 to 16, or 64 plus an existing metadata key.
    static bool isSortingMode(unsigned mode);
    unsigned sorting() const { return m_sortingMode; }
    bool isSortingReverse() const { return m_sortingReverse; }
    bool sortingIgnoresUmlauts() const { return m_sortingIgnoresUmlauts; }
    void setSortingIgnoresUmlauts(bool on) { m_sortingIgnoresUmlauts = on; }
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts);
    bool fastSort() const { return m_simpleSort; }
    void setFastSort(bool on);
    bool deepSorting() const { return m_deepSorting; }
    void setDeepSorting(bool on);
    bool sortingDone() const { return m_sortingDone || count() == 0; }
    // Keeps a view's sort order for the item (the database's
    // setSorting:reverse:ofItem:): in the smart group of a smart group's
    // list or record, else in the record, else as the default sort of the
    // user defaults. Always YES.
    static bool storeSortingOfItem(unsigned mode, bool reverse, ManagerItem* item);

    // --- Titles, appearance and column values (ManagerItemDisplay.cpp) -----------
    QString title() const;
    QString displayTitle();
    // As displayTitle, the count shown by the view's "displayNumberOfChilds"
    // property (none when the view has no such property).
    QString displayTitleForControlView(const QObject* view);
    QString appendResultsIfNecessaryTo(const QString& string);
    // The text colour; may make *font bold or italic and sets *underlined.
    QColor getColorAndFont(QFont* font, bool* underlined);
    QColor labelColor() const;
    varno::ImagePtr customIcon() const;
    varno::ImagePtr iconWithSize(const QSizeF& size, const QSizeF& iconSize, bool forScreen,
                                 bool* isIcon) const;
    QString comment() const;
    QString path() const;
    QString URL() const;
    QString size() const;
    int state() const;
    QString modification() const;
    QString creation() const;
    QString addition() const;
    // The value of a list column; the view is not read.
    QVariant objectValueForIdentifier(const QString& identifier, const QObject* view,
                                      bool relativeDates) const;
    QString toolTipForIdentifier(const QObject* view, const QString& identifier,
                                 QRectF* rect) const;

    // The replicant, duplicate and link colours.
    static QColor replicantColor();
    static QColor duplicateColor();
    static QColor linkColor();

protected:
    // A root without record (the virtual items).
    ManagerItem();
    void finishLoading();
    // Sorts the loaded children when they are not sorted.
    void sortChildrenIfNeeded();
    void markUnsorted()
    {
        m_sortingDone = false;
        m_unplaced.clear();
    }
    void markSorted()
    {
        m_sortingDone = true;
        m_unplaced.clear();
    }
    // The child's sort key changed and the others are still in order: the
    // next access moves it alone (a few such children at most, else the
    // whole list is sorted again).
    void markChildUnsorted(ManagerItem* child);

    qint32 _numberOfChildren = -1;
    qint32 _numberOfResults = -1;
    qint32 _index = -1;
    double _lastReload = 0.0;

    // A root without record re-adds the database roots after it dropped
    // its children; the virtual roots do not.
    virtual void readdKBasesAfterDrop();

private:
    void inheritSorting(ManagerItem* child) const;
    bool subtreeShouldReloadNode(quint32 operation);
    bool forgetSmartGroupCounts(quint32 operation, bool self);
    bool subtreeModifiedSince(double date) const;
    void applySortingToDescendants();
    int countFlatList();

    // Children whose keys changed in an otherwise sorted list.
    QList<ManagerItem*> m_unplaced;
    unsigned m_outlineMode : 2 = 0;
    unsigned m_simpleSort : 1 = 0;
    unsigned m_sortingMode : 9 = 0;
    unsigned m_sortingReverse : 1 = 0;
    unsigned m_sortingIgnoresUmlauts : 1 = 0;
    unsigned m_sortingDone : 1 = 1;
    unsigned m_deepSorting : 1 = 1;
};

// A root whose children are not the record's own; never sorted unsorted.
class VirtualManagerItem : public ManagerItem {
public:
    using ManagerItem::ManagerItem;
    int numberOfChildren() override;
    bool supportsUnsorted() const override { return false; }

protected:
    VirtualManagerItem() = default;
    void readdKBasesAfterDrop() override {}
};

// The results of a smart group, as a root without record.
class SmartGroupItem : public VirtualManagerItem {
public:
    explicit SmartGroupItem(std::shared_ptr<SmartGroupResults> smartGroup);
    ~SmartGroupItem() override;

    KBase2* kbase() const override;
    void loadChildren() override;
    // The item's decision, and a rebuild when its smart group's results can
    // change.
    unsigned reloadDataAfterOperation(quint32 operation, const QList<KRecord*>& records) override;
    const std::shared_ptr<SmartGroupResults>& smartGroup() const { return _smartGroup; }
    void setSmartGroup(std::shared_ptr<SmartGroupResults> smartGroup);

private:
    std::shared_ptr<SmartGroupResults> _smartGroup;
};

// The records below a selection of groups, as a root without record: with
// anyChild the children of any selected group, else the records below every
// selected group.
class MultipleSelectionItem : public VirtualManagerItem {
public:
    MultipleSelectionItem(const QList<KRecord*>& selection, bool anyChild);

    KBase2* kbase() const override;
    void loadChildren() override;
    const QList<KRecord*>& selection() const { return _selection; }
    void setSelection(const QList<KRecord*>& selection) { _selection = selection; }
    bool anyChild() const { return _anyChild; }
    std::optional<kernel::NodeArray> selectionChildren() const;

private:
    QList<KRecord*> _selection;
    bool _anyChild = false;
};
