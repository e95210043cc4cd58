#pragma once
// What the item tree needs of an outline view to find, expand and select the
// row of a record: the rows it shows now and the expansion of an item. The
// outline adaptor of the views implements it.

#include <QtCore/QtGlobal>

class GenericManagerItem;

class ItemOutlineView {
public:
    virtual ~ItemOutlineView() = default;

    virtual qsizetype numberOfRows() const = 0;
    // The item shown at a row (null outside the rows).
    virtual GenericManagerItem* itemAtRow(qsizetype row) const = 0;
    virtual bool isItemExpanded(const GenericManagerItem* item) const = 0;
    // Shows the item's children as rows below it.
    virtual void expandItem(GenericManagerItem* item) = 0;
    // Selects the row, adding it to the selection when extending.
    virtual void selectRow(qsizetype row, bool extendingSelection) = 0;
};
