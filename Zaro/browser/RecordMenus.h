#pragma once
// The application's shared menus that record lists show: the one contextual
// menu, prepared for a view's selection just before it opens, and the
// columns menu of every list header. The application delegate installs the
// real ones; without them lists show no menu.

#include <QtCore/QList>

class KBase2;
class KRecord;
class QMenu;

class RecordMenus {
public:
    virtual ~RecordMenus() = default;

    static RecordMenus* shared();
    // Not owned; null removes it.
    static void setShared(RecordMenus* menus);

    virtual QMenu* sharedContextualMenu() = 0;
    virtual QMenu* columnsMenu() = 0;
    // For a selection of records of the database.
    virtual void prepareContextualMenu(QMenu* menu, const QList<KRecord*>& selection,
                                       bool actionMenu, KBase2* kbase) = 0;
    // Without selection.
    virtual void prepareContextualMenu(QMenu* menu) = 0;
};
