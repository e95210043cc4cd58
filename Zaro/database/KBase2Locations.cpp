// The special groups of a database, found by the names of their child
// tables wherever they lie and created when missing.

#include "Zaro/database/KBase2.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Dates.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>

namespace {

// A group row owning a new child table of that name.
KRecord* makeGroupWithTable(kernel::Net* net, const QString& tableName)
{
    // The table is made first, belonging to no row yet, and the row is then created around it. A
    // null result means that either step failed, so callers must check it.
    kernel::Table* table = net->createFreeTableWithName(tableName);
    if (!table) return nullptr;
    auto* record = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{table}));
    if (!record) return nullptr;
    record->setContentType(GroupType);
    record->setUUID();
    return record;
}

// A titled group in parent, as record creation makes one: a child table
// ("Group" unless named), a UUID, the dates of now and the title in the
// title net.
KRecord* makeGroupNamed(kernel::Net* net, const QString& title, const QString& tableName,
                        KRecord* parent, bool touchParent)
{
    // Attached last: the group gets its dates and title before a parent sees it. With a null
    // parent the group is returned unattached, and placing it is left to the caller.
    KRecord* group =
        makeGroupWithTable(net, tableName.isEmpty() ? QStringLiteral("Group") : tableName);
    if (!group) return nullptr;
    const double now = platform::referenceSecondsNow();
    group->setCreation(now);
    group->setModification(now);
    if (!title.isEmpty()) {
        // Composed form, because location components are composed before they are compared with
        // titles. The same string goes to the record and to the index, so both must change
        // together.
        const QString composed = title.normalized(QString::NormalizationForm_C);
        group->setTitle(composed);
        group->setIndexedString(composed, 1);
    }
    // A group that its parent refuses is destroyed again, so that no row without a place stays in
    // the net.
    if (parent && !parent->addChild(group, touchParent)) {
        group->destroyRow();
        return nullptr;
    }
    return group;
}

} // namespace

// Finds a special group by the name of its child table, not by its title or place, so a group that
// was renamed or moved is still found. With several matches the first in the order of the net
// wins.
KRecord* KBase2::sharedGroupWithTableNamed(const QString& tableName) const
{
    if (!_databaseNet || tableName.isEmpty()) return nullptr;
    // The walk can run on into rows of another net, so it ends at the first row that isn't in the
    // database net.
    for (kernel::Node* node = _databaseNet->firstNeuronOfType(kernel::RowType);
         node && node->net() == _databaseNet; node = node->nextNeuron()) {
        auto* record = dynamic_cast<KRecord*>(node);
        if (record && record->childTableNameIsEqualToString(tableName)) return record;
    }
    return nullptr;
}

// True only when a new root was made. False covers both a root that was found and a failure, so
// callers must look at _rootGroup to tell them apart.
bool KBase2::createRoot()
{
    _rootGroup = sharedGroupWithTableNamed(QStringLiteral("Root"));
    if (_rootGroup) return false;
    if (!_databaseNet) return false;
    // A read-only database (a damaged one among them) gets its root in
    // memory, so that it can still be shown and rebuilt.
    _rootGroup = makeGroupWithTable(_databaseNet, QStringLiteral("Root"));
    if (!_rootGroup) {
        platform::log(QStringLiteral("The root group of %1 could not be created.").arg(path()));
        return false;
    }
    if (!_readOnly) needsFlush();
    return true;
}

// Needs the root group, so createRoot has to come first. An existing group is taken wherever it
// lies and isn't moved; a new one goes directly into the root's child table, without a title or
// dates.
KRecord* KBase2::createTable(const QString& tableName, bool* created)
{
    if (!_rootGroup) return nullptr;
    KRecord* group = sharedGroupWithTableNamed(tableName);
    // A special group is shown by its role; a title stored by an older
    // version goes.
    if (group && !_readOnly && group->resetTitle()) needsFlush();
    if (!group) {
        kernel::Table* rootTable = _rootGroup->childTable();
        if (!rootTable) return nullptr;
        group = makeGroupWithTable(_databaseNet, tableName);
        if (!group) {
            platform::log(QStringLiteral("The group \"%1\" of %2 could not be created.")
                              .arg(tableName, path()));
            return nullptr;
        }
        if (!rootTable->addRow(group)) {
            platform::log(QStringLiteral("The group \"%1\" could not be put into the root of %2.")
                              .arg(tableName, path()));
            return nullptr;
        }
        // Set only on creation and never cleared here: the caller has to start it at false.
        if (created) *created = true;
        if (!_readOnly) needsFlush();
    }
    // Done for found groups too, so that one lacking the marks gets them at the next call.
    excludeStaticRecord(group);
    return group;
}

bool KBase2::createTrash()
{
    bool created = false;
    _trashGroup = createTable(QStringLiteral("Trash"), &created);
    return created;
}

bool KBase2::createTags()
{
    bool created = false;
    _tagsGroup = createTable(QStringLiteral("Tags"), &created);
    return created;
}

// An inbox keeps whatever _incomingGroup it has. Without a root nothing can be created, so a group
// set earlier is merely marked.
bool KBase2::createIncomingGroup()
{
    if (isInbox()) return false;
    if (!_rootGroup) {
        excludeStaticRecord(_incomingGroup);
        return false;
    }
    bool created = false;
    _incomingGroup = createTable(QStringLiteral("ComeIn"), &created);
    return created;
}

void KBase2::excludeStaticRecord(KRecord* record)
{
    if (!record || !record->isGroup()) return;
    // Read before the marks are set, so that a group which already has both doesn't cause a
    // needless flush.
    const bool marked = record->excludeFromTagging() && record->excludeFromClassification();
    record->excludeStaticRecord();
    if (!marked && !_readOnly) needsFlush();
}

int KBase2::numberOfChildrenInIncomingGroup() const
{
    if (_incomingGroup) return _incomingGroup->numberOfDeepChildren();
    if (!_rootGroup) return 0;
    // Without an incoming group everything below the root counts, except the trash and tags groups
    // with their contents; the 1 stands for the group itself. With 20 below the root, 4 in the
    // trash and 2 in the tags: 20 - 5 - 3 = 12.
    int count = _rootGroup->numberOfDeepChildren();
    if (_trashGroup) count -= _trashGroup->numberOfDeepChildren() + 1;
    if (_tagsGroup) count -= _tagsGroup->numberOfDeepChildren() + 1;
    // The special groups may lie anywhere. Tags inside the trash, for example, would be subtracted
    // twice, which could take the count below zero.
    return qMax(count, 0);
}

KRecord* KBase2::currentIncomingGroup()
{
    KBase2* kbase = incomingKBase();
    return kbase ? kbase->incomingGroup() : nullptr;
}

// A null result has two meanings: with cancelled set, the selection gave no group; otherwise there
// is no valid, writable database with an incoming group. Only the selection is handed name and
// tags; the other path leaves them as they were.
KRecord* KBase2::destinationForServices(bool ask, bool* cancelled, QString* name, QStringList* tags)
{
    if (cancelled) *cancelled = false;
    KBaseServices* services = KBaseServices::shared();
    if (ask && services->destinationMode() == 0 && !services->isProgressStarted() &&
        !services->executingTriggeredScript()) {
        KRecord* group = KBaseInteraction::shared()->selectDestinationGroup(name, tags);
        if (!group && cancelled) *cancelled = true;
        return group;
    }
    KBase2* kbase = incomingKBase();
    KRecord* group = kbase ? kbase->incomingGroup() : nullptr;
    if (!group || !kbase->isValid() || kbase->readOnly()) return nullptr;
    return group;
}

// Quoted locations use a backslash before a slash that belongs to a title: /a\/b/c gives "/",
// "a/b" and "c". A leading slash is kept as a component of its own, which callers remove before
// they walk the groups.
QStringList KBase2::splitLocation(const QString& location, bool quoted)
{
    const QString string = location.normalized(QString::NormalizationForm_C);
    if (string.isEmpty()) return {};
    if (!quoted) return varno::standardizedPathComponents(string);
    QStringList components;
    QString title;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QChar c = string.at(i);
        if (c != u'/') {
            title += c;
        } else if (i == 0) {
            components << QStringLiteral("/");
        } else if (title.isEmpty()) {
            // Doubled slashes make no empty component: a//b gives "a" and "b".
            continue;
        } else if (title.endsWith(u'\\')) {
            // The backslash collected last is replaced by the slash itself, and the title goes on.
            title.back() = u'/';
        } else {
            components << title;
            title.clear();
        }
    }
    if (!title.isEmpty()) components << title;
    return components;
}

// --- Shared groups and locations ----------------------------------------------

KRecord* KBase2::createSharedGroupNamed(const QString& title, const QString& tableName,
                                        bool exclude, KRecord* parent)
{
    if (_readOnly || !_brain || tableName.isEmpty()) return nullptr;
    if (!parent) parent = _rootGroup;
    if (!parent || !parent->isContainer() || !containsRecord(parent)) return nullptr;
    lockBrain();
    // Looked up under the lock that also covers the creation, so that finding and making are one
    // step. A group found keeps its title and parent; both matter only for a new one.
    KRecord* group = sharedGroupWithTableNamed(tableName);
    if (group) {
        unlockBrain();
    } else if (!title.isEmpty()) {
        group = makeGroupNamed(_databaseNet, title, tableName, parent, true);
        unlockBrainAndCommit(group != nullptr, KOperationCreate, {});
        if (!group) {
            platform::log(
                QStringLiteral("The group \"%1\" of %2 could not be created.").arg(title, path()));
            return nullptr;
        }
    } else {
        // Without a title this is a mere lookup, and nothing is created.
        unlockBrain();
        return nullptr;
    }
    if (exclude) excludeStaticRecord(group);
    return group;
}

KRecord* KBase2::createDownloads(const QString& title)
{
    // Found by the table name, so a title in another language doesn't lead to a second group.
    return createSharedGroupNamed(title, QStringLiteral("Archive"), true, nullptr);
}

KRecord* KBase2::createDownloads()
{
    return createDownloads(QCoreApplication::translate("KBase2", "Downloads"));
}

// Lookup and creation both clean titles here, so that a group made from a component is found again
// by the same component.
QString KBase2::cleanedLocationTitle(const QString& component)
{
    QString title = component;
    varno::removeFeeds(title);
    return title.trimmed().normalized(QString::NormalizationForm_C);
}

KRecord* KBase2::lookupContainerWithName(const QString& title, KRecord* group) const
{
    if (!_brain) return nullptr;
    if (!group) group = _rootGroup;
    if (!group || !group->isContainer() || !containsRecord(group)) return nullptr;
    const QString cleaned = cleanedLocationTitle(title);
    // Records of the same title that can't hold children are passed over.
    for (KRecord* child : group->childrenWhoseTitleIsEqualToString(cleaned))
        if (child->isContainer()) return child;
    return nullptr;
}

// Walks down from group, reusing containers and creating those that are missing. With A present,
// "/A/B" finds A, makes B in it and returns B. A leading slash doesn't lead back to the root: the
// walk starts at group all the same.
KRecord* KBase2::createLocation(const QString& location, bool quoted, KRecord* group,
                                bool isSharedGroup)
{
    if (!_brain || _readOnly) return nullptr;
    if (!group) group = _rootGroup;
    if (!group || !group->isContainer() || !containsRecord(group)) return nullptr;
    QStringList components = splitLocation(location, quoted);
    if (components.isEmpty()) return group;
    lockBrain();
    if (components.first() == QStringLiteral("/")) components.removeFirst();
    bool created = false;
    KRecord* current = group;
    for (const QString& component : std::as_const(components)) {
        const QString title = cleanedLocationTitle(component);
        KRecord* next = nullptr;
        for (KRecord* child : current->childrenWhoseTitleIsEqualToString(title))
            if (child->isContainer()) {
                next = child;
                break;
            }
        if (!next) {
            // A component that is empty once cleaned can't name a group, so it ends the walk like
            // a failed creation. The groups reached so far stay, and the last of them is returned.
            next =
                title.isEmpty() ? nullptr : makeGroupNamed(_databaseNet, title, {}, current, true);
            if (!next) {
                platform::log(QStringLiteral("The group \"%1\" of the location \"%2\" in %3 "
                                             "could not be created.")
                                  .arg(title, location, path()));
                break;
            }
            if (isSharedGroup) excludeStaticRecord(next);
            created = true;
        }
        current = next;
    }
    // Reached on every way out of the loop, so the lock is always released; created tells whether
    // there is anything to commit.
    unlockBrainAndCommit(created, KOperationCreate, {});
    return current;
}

// Creates nothing. The last component may name any record, the ones before it only containers.
// Unlike createLocation, an empty location or a lone "/" gives null instead of the group.
KRecord* KBase2::getRowAtLocation(const QString& location, bool quoted, KRecord* group)
{
    QStringList components = splitLocation(location, quoted);
    if (components.isEmpty() || !_brain) return nullptr;
    if (!group) group = _rootGroup;
    if (!group || !group->isContainer() || !containsRecord(group)) return nullptr;
    lockBrain();
    if (components.first() == QStringLiteral("/")) components.removeFirst();
    KRecord* found = nullptr;
    if (!components.isEmpty()) {
        for (QString& component : components)
            component = cleanedLocationTitle(component);
        // Depth first, with an explicit stack: every group of an equal title
        // is tried, in child order, before the search gives up.
        struct Step {
            KRecord* group;
            qsizetype depth;
        };
        QList<Step> stack{{group, 0}};
        while (!stack.isEmpty() && !found) {
            const Step step = stack.takeLast();
            const QList<KRecord*> matches =
                step.group->childrenWhoseTitleIsEqualToString(components[step.depth]);
            if (step.depth + 1 == components.size()) {
                if (!matches.isEmpty()) found = matches.first();
                continue;
            }
            // Pushed in reverse, since the stack is taken from its end. For "A/B" with two groups
            // titled A, the first is searched for B, and the second only if that fails.
            for (qsizetype i = matches.size() - 1; i >= 0; --i)
                if (matches[i]->isContainer()) stack.append({matches[i], step.depth + 1});
        }
    }
    unlockBrain();
    return found;
}
