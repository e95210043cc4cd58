// The special groups of a database, found by the names of their child
// tables wherever they lie and created when missing.

#include "Zaro/database/KBase2.h"

#include "Classes/text/Paths.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Log.h"

namespace {

// A group row owning a new child table of that name.
KRecord* makeGroupWithTable(kernel::Net* net, const QString& tableName)
{
    kernel::Table* table = net->createFreeTableWithName(tableName);
    if (!table) return nullptr;
    auto* record = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{table}));
    if (!record) return nullptr;
    record->setContentType(GroupType);
    record->setUUID();
    return record;
}

} // namespace

KRecord* KBase2::sharedGroupWithTableNamed(const QString& tableName) const
{
    if (!_databaseNet || tableName.isEmpty()) return nullptr;
    for (kernel::Node* node = _databaseNet->firstNeuronOfType(kernel::RowType);
         node && node->net() == _databaseNet; node = node->nextNeuron()) {
        auto* record = dynamic_cast<KRecord*>(node);
        if (record && record->childTableNameIsEqualToString(tableName)) return record;
    }
    return nullptr;
}

bool KBase2::createRoot()
{
    _rootGroup = sharedGroupWithTableNamed(QStringLiteral("Root"));
    if (_rootGroup) return false;
    if (!_databaseNet || _readOnly) return false;
    _rootGroup = makeGroupWithTable(_databaseNet, QStringLiteral("Root"));
    if (!_rootGroup) {
        platform::log(QStringLiteral("The root group of %1 could not be created.").arg(path()));
        return false;
    }
    needsFlush();
    return true;
}

KRecord* KBase2::createTable(const QString& tableName, bool* created)
{
    if (!_rootGroup) return nullptr;
    KRecord* group = sharedGroupWithTableNamed(tableName);
    if (!group) {
        kernel::Table* rootTable = _rootGroup->childTable();
        if (_readOnly || !rootTable) return nullptr;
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
        if (created) *created = true;
        needsFlush();
    }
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
    bool changed = record->setExcludeFromTagging(true);
    changed = record->setExcludeFromClassification(true) || changed;
    if (changed && !_readOnly) needsFlush();
}

int KBase2::numberOfChildrenInIncomingGroup() const
{
    if (_incomingGroup) return _incomingGroup->numberOfDeepChildren();
    if (!_rootGroup) return 0;
    int count = _rootGroup->numberOfDeepChildren();
    if (_trashGroup) count -= _trashGroup->numberOfDeepChildren() + 1;
    if (_tagsGroup) count -= _tagsGroup->numberOfDeepChildren() + 1;
    return qMax(count, 0);
}

KRecord* KBase2::currentIncomingGroup()
{
    KBase2* kbase = incomingKBase();
    return kbase ? kbase->incomingGroup() : nullptr;
}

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
            continue;
        } else if (title.endsWith(u'\\')) {
            title.back() = u'/';
        } else {
            components << title;
            title.clear();
        }
    }
    if (!title.isEmpty()) components << title;
    return components;
}
