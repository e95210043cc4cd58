#pragma once
// The program's one shared contextual menu of records, as the record views
// see it: just before it opens, a view hands it its selected records and
// database (or no selection) and the shell fills it. The shell installs the
// preparer; until then the menu shows what its owner put in it.

#include <QtCore/QList>

class KBase2;
class KRecord;
class QMenu;

class RecordContextMenu {
public:
    virtual ~RecordContextMenu();
    // With a selection: the menu for these records of the database (an
    // action menu when one is given).
    virtual void prepareContextualMenuWithSelection(QMenu* menu, const QList<KRecord*>& selection,
                                                    QMenu* actionMenu, KBase2* kbase);
    // Without one.
    virtual void prepareContextualMenu(QMenu* menu);

    static RecordContextMenu& shared();
    // Null brings the default back; the caller keeps ownership.
    static void setShared(RecordContextMenu* preparer);
};
