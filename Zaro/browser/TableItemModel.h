#pragma once
// The Qt adaptor of a DataSource: one row per listed item (at most
// maxVisible), one column per shown identifier. Header clicks sort in place
// (the persistent indexes follow their records); the reload pass resets
// the rows or repaints them, as the data source decides.

#include "Zaro/browser/ColumnSets.h"
#include "Zaro/browser/TableDataSource.h"

#include <QtCore/QAbstractTableModel>

#include <functional>

class TableItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableItemModel(QObject* parent = nullptr);
    ~TableItemModel() override;

    DataSource& dataSource() { return m_dataSource; }
    const DataSource& dataSource() const { return m_dataSource; }
    void setColumns(const QList<ColumnSet::Column>& columns);
    const QStringList& columnIdentifiers() const { return m_identifiers; }
    int columnOfIdentifier(const QString& identifier) const
    {
        return int(m_identifiers.indexOf(identifier));
    }
    void setView(const QObject* view) { m_view = view; }

    // A new list (a search, see-also), as one reset.
    void changeList(const std::function<void(DataSource&)>& change);
    // The header was clicked; true when the order changed.
    bool clickColumn(int section);
    void setSorting(unsigned mode, bool reverse, bool ignoreUmlauts);
    unsigned reloadAfterOperation(quint32 operation, const QList<KRecord*>& records);
    bool removeRecordsOfKBase(KRecordBase* base);
    KRecord* recordForIndex(const QModelIndex& index) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Drags of rows and drops onto container rows, through the data source.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    void reorder(const std::function<void()>& change);

    mutable DataSource m_dataSource; // drags keep their records from const mimeData()
    QStringList m_identifiers;
    QList<ColumnSet::Column> m_columns;
    const QObject* m_view = nullptr;
};
