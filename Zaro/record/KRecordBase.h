#pragma once
// What the operations of a record and the nets ask of the database that
// holds them: its ID and whether it is read-only, its special groups and
// display name, whether it is the global inbox, where its files folder
// lies, the classification proposals, smart group results, tags, the last
// destinations and the files-changed stamp. The database object hands
// itself to its nets and registers itself for its brain; a record of a
// brain with no database registered answers as a record without a database
// (no trash, no tags, not the inbox).

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

class CachedItemImages;
class KRecord;

class KRecordBase {
public:
    virtual ~KRecordBase();

    // The ID the database is known by while open (wiki links, scripts).
    virtual quint32 kbaseID() const = 0;
    // Nothing of its records may change.
    virtual bool readOnly() const = 0;
    virtual KRecord* rootGroup() const = 0;
    virtual KRecord* trashGroup() const = 0;
    virtual KRecord* tagsGroup() const = 0;
    virtual KRecord* incomingGroup() const = 0;
    // The name the database is shown by.
    virtual QString displayName() const = 0;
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
    // The tag groups a tags operand names for record: a QString of names
    // separated by the alias separators, a QStringList of names, or a
    // QVariantList of names (QString) and groups (KRecord*). Names are found
    // or made as tags; groups not of this database, the record itself and
    // groups below it are left out; without replicate a tag whose subtag is
    // chosen too is dropped; without move the record's current tags are
    // left out. nullopt for no tags or an operand of another kind.
    virtual std::optional<QList<KRecord*>> prepareTags(const QVariant& tags, KRecord* record,
                                                       bool replicate, bool move) = 0;
    // Puts a group first in the list of last destinations.
    virtual bool addToLastDestinations(KRecord* group) = 0;
    // The database's icon and thumbnail cache, made first when create is set;
    // null without one.
    virtual CachedItemImages* cachedItemImages(bool create = true)
    {
        Q_UNUSED(create);
        return nullptr;
    }

    // The characters that separate a record's aliases: "," and ";".
    static QString aliasesSeparators();
    // The names in a string of aliases or tags, split at every separator
    // (empty names kept: callers trim and skip them).
    static QStringList namesSeparatedByAliasesSeparators(const QString& string);

    // The database registered for a brain, or null.
    static KRecordBase* baseOfBrain(const kernel::Brain* brain);
    // Registers base for brain; null unregisters. Not owned.
    static void setBaseOfBrain(const kernel::Brain* brain, KRecordBase* base);
};
