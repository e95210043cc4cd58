#pragma once
// The generic tree item: one node over a kernel node (a record, or a word of
// a word net) with a parent, lazily loaded children (not loaded, loaded, or
// a leaf that never has any), a children filter and a signal (the relevance
// of a search hit). ManagerItem builds the record tree on it.
//
// An item owns its children; a child's parent is cleared when it is taken
// out. Items hold records by pointer and never outlive a reload of their
// tree (the kernel keeps a deleted record as a tombstone until its database
// closes). Main thread only.

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

class ItemOutlineView;
class KRecord;

class GenericManagerItem {
public:
    // initWithNeuron:isLeaf:parent:
    GenericManagerItem(kernel::Node* neuron, bool isLeaf, GenericManagerItem* parent);
    // initWithNeuron:signal:
    GenericManagerItem(kernel::Node* neuron, float signal);
    virtual ~GenericManagerItem();
    GenericManagerItem(const GenericManagerItem&) = delete;
    GenericManagerItem& operator=(const GenericManagerItem&) = delete;

    kernel::Node* neuron() const { return m_neuron; }
    // The wrapped record; null for no neuron or a neuron that is no record.
    KRecord* record() const { return m_record; }
    GenericManagerItem* parentItem() const { return m_parent; }
    bool isLeaf() const { return m_leaf; }
    // The item may have children (the opposite of a leaf).
    bool isNode() const { return !m_leaf; }
    int whichChildren() const { return m_whichChildren; }
    void setWhichChildren(int which) { m_whichChildren = which; }
    float signal() const { return m_signal; }
    void setSignal(float signal) { m_signal = signal; }

    // The loaded children.
    qsizetype count() const { return m_children.size(); }
    const QList<GenericManagerItem*>& children() const { return m_children; }
    // The children the item shows, and whether it shows any: the loaded
    // ones here; the record tree counts and loads in its own way.
    virtual int numberOfChildren() { return m_leaf ? -1 : int(m_children.size()); }
    virtual bool isExpandable() { return !m_leaf && !m_children.isEmpty(); }
    // The loaded child at index, or null (with a log line) outside them.
    virtual GenericManagerItem* childAtIndex(qsizetype index);
    kernel::Node* neuronAtIndex(qsizetype index);
    // Drops every loaded child.
    virtual void removeAll();

    // While tracking is on (tests of the views over items), every item
    // freed is remembered until its memory holds an item again, so that an
    // item handed out after it was freed is seen rather than read.
    static void setTracksFreedItems(bool on);
    static bool tracksFreedItems() { return s_tracksFreedItems; }
    static bool isFreed(const GenericManagerItem* item);
    // An item about to be handed to a view: itself, or null (and counted)
    // when it was freed.
    template <class Item> static Item* handOut(Item* item)
    {
        if (Q_UNLIKELY(s_tracksFreedItems) && item && isFreed(item)) {
            ++s_freedHandedOut;
            return nullptr;
        }
        return item;
    }
    static int freedItemsHandedOut() { return s_freedHandedOut; }
    static inline bool s_tracksFreedItems = false;
    static inline int s_freedHandedOut = 0;

    // While one of these lives, items taken out of a tree are kept alive
    // (without parent) and freed when the last one ends: a Qt model can then
    // announce a change after the tree answered it, while views still hold
    // indexes of the old items.
    class DeferredDeletion {
    public:
        DeferredDeletion();
        ~DeferredDeletion();
        DeferredDeletion(const DeferredDeletion&) = delete;
        DeferredDeletion& operator=(const DeferredDeletion&) = delete;
    };
    // Frees an item taken out of its tree, or parks it while deletion is
    // deferred.
    static void discard(GenericManagerItem* item);

    // The loaded item of node in the subtree (this item included), depth
    // first; null when none is loaded.
    GenericManagerItem* itemOfNeuron(const kernel::Node* node);
    // The row of node's item in the view, expanding the rows of its
    // ancestors as needed; -1 when it cannot be shown.
    static qsizetype rowOfNeuron(const kernel::Node* node, ItemOutlineView& view);
    GenericManagerItem* visibleItemOfNeuron(const kernel::Node* node, ItemOutlineView& view);
    GenericManagerItem* selectItemOfNeuron(const kernel::Node* node, ItemOutlineView& view,
                                           bool extendingSelection);

    // The records that may be dropped on target: never target itself nor a
    // group that holds target at any depth; none for no target.
    static QList<KRecord*> validateNeurons(const QList<KRecord*>& records, KRecord* target);
    static QList<KRecord*> validateNeuronsOfItems(const QList<GenericManagerItem*>& items,
                                                  KRecord* target);
    // The records of the items, in order; items without record are skipped.
    static QList<KRecord*> neuronsOfItems(const QList<GenericManagerItem*>& items);

    // The saved identity: the neuron's ID (a number, unique in its net), and
    // the loaded child that has it; null for anything else.
    virtual QVariant persistentObject() const;
    virtual GenericManagerItem* childForPersistentObject(const QVariant& object);

protected:
    // Appends an owned child (its parent must be this item).
    void appendChild(GenericManagerItem* child) { m_children.append(child); }
    // Takes the child at index out without destroying it; the caller owns it.
    GenericManagerItem* takeChildAt(qsizetype index);
    QList<GenericManagerItem*>& mutableChildren() { return m_children; }
    void setLeaf(bool leaf) { m_leaf = leaf; }
    void setParentItem(GenericManagerItem* parent) { m_parent = parent; }

private:
    kernel::Node* m_neuron = nullptr;
    KRecord* m_record = nullptr;
    GenericManagerItem* m_parent = nullptr;
    QList<GenericManagerItem*> m_children;
    float m_signal = 0.0f;
    int m_whichChildren = 0;
    bool m_leaf = false;
};
