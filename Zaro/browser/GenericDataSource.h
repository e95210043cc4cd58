#pragma once
// The bases of the data sources that serve items to views: the outline data
// source over one root item, and the list data source that owns a flat list
// of items. Both keep the records of a drag until the drag or drop is done,
// and the saved identity of a record.

#include "Zaro/browser/GenericManagerItem.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <memory>

class KRecord;
namespace kernel {
class Net;
}

// What the list data source needs of a view to save and restore its
// selection.
class ItemSelectionView {
public:
    virtual ~ItemSelectionView() = default;
    virtual QList<qsizetype> selectedRows() const = 0;
    virtual void selectRows(const QList<qsizetype>& rows) = 0;
};

// The records of a drag in progress, dropped when it ends.
class PboardRecords {
public:
    void setPboardItems(const QList<GenericManagerItem*>& items);
    void setPboardRecords(const QList<KRecord*>& records) { m_records = records; }
    const QList<KRecord*>& pboardRecords() const { return m_records; }
    // Takes the records that left their database out of the drag.
    void removePboardNeurons();
    void releasePboard() { m_records.clear(); }

private:
    QList<KRecord*> m_records;
};

class GenericOutlineDataSource : public PboardRecords {
public:
    GenericOutlineDataSource() = default;
    virtual ~GenericOutlineDataSource();
    GenericOutlineDataSource(const GenericOutlineDataSource&) = delete;
    GenericOutlineDataSource& operator=(const GenericOutlineDataSource&) = delete;

    GenericManagerItem* root() const { return m_root.get(); }
    // Takes the root; the previous one and its items are dropped.
    void setRoot(std::unique_ptr<GenericManagerItem> root);
    // Drops the root's loaded items, so that they are made again.
    void invalidateRoot();
    // Drops the root and every item.
    void releaseItems();
    // The records of the root's loaded children.
    QList<KRecord*> objects() const;

    // Outline navigation; a null item stands for the root.
    int numberOfChildrenOfItem(GenericManagerItem* item) const;
    GenericManagerItem* child(int index, GenericManagerItem* item) const;
    bool isItemExpandable(GenericManagerItem* item) const;
    // Whether a loaded item of the tree wraps the record.
    bool containsNeuron(const kernel::Node* node) const;

    // The saved identity of a record: its UUID, else its ID; and the node of
    // the net that has it (null when none).
    static QVariant persistentObjectForNeuron(const kernel::Node* node);
    static kernel::Node* neuronForPersistentObject(const QVariant& object,
                                                   kernel::Net* databaseNet);

private:
    std::unique_ptr<GenericManagerItem> m_root;
};

class GenericDataSource : public PboardRecords {
public:
    GenericDataSource() = default;
    virtual ~GenericDataSource();
    GenericDataSource(const GenericDataSource&) = delete;
    GenericDataSource& operator=(const GenericDataSource&) = delete;

    // The list; the source owns its items.
    const QList<GenericManagerItem*>& items() const { return m_items; }
    void addItem(std::unique_ptr<GenericManagerItem> item);
    qsizetype count() const { return m_items.size(); }
    GenericManagerItem* itemAtIndex(qsizetype index) const
    {
        return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
    }
    void removeAll();
    // Drops the drag state once a drag or drop is over.
    void autoreleasePboard() { releasePboard(); }
    // Remembers the records of the selected rows, and selects the rows that
    // show them again (after the list was rebuilt).
    void saveSelectionOfView(const ItemSelectionView& view);
    void restoreSelectionOfView(ItemSelectionView& view);

protected:
    QList<GenericManagerItem*>& mutableItems() { return m_items; }

private:
    QList<GenericManagerItem*> m_items;
    QList<KRecord*> m_savedSelection;
};
