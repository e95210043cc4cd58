#pragma once
// What the tree operations of a record ask of the database that holds it:
// its trash and tags groups, whether it is the global inbox, where its files
// folder lies, the classification proposals, smart group results, tag copies
// and the files-changed stamp. The database object registers itself for its
// brain; a record of a brain with no database registered answers as a
// record without a database (no trash, no tags, not the inbox).

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class KRecord;

class KRecordBase {
public:
    virtual ~KRecordBase();

    virtual KRecord* trashGroup() const = 0;
    virtual KRecord* tagsGroup() const = 0;
    // The global inbox database.
    virtual bool isInbox() const { return false; }
    // The absolute path of the files folder; stored paths "./..." lie below it.
    virtual QString filesPath() const = 0;
    // The record's file changed (a record whose file lies outside the
    // database is ignored by the database).
    virtual void didChangeFiles(KRecord* record) = 0;
    // The groups the classifier proposes for a new record (may be empty).
    virtual QList<KRecord*> autoClassifyRecord(KRecord* record) = 0;
    // The records a smart group's conditions collect; nullopt when they
    // cannot be evaluated.
    virtual std::optional<kernel::NodeArray> smartGroupChildren(KRecord* smartGroup) = 0;
    // Whether a smart group's results may have changed after an operation.
    virtual bool smartGroupShouldReloadAfterOperation(KRecord* smartGroup, quint32 operation) = 0;
    // Copies other's tags to record (replicants: all of other's groups).
    virtual bool addTagsFrom(KRecord* record, KRecord* other, bool replicants) = 0;

    // The database registered for a brain, or null.
    static KRecordBase* baseOfBrain(const kernel::Brain* brain);
    // Registers base for brain; null unregisters. Not owned.
    static void setBaseOfBrain(const kernel::Brain* brain, KRecordBase* base);
};
