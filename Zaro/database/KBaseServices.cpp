/*
 * Supplies the defaults behind a database's requests to the program: reloads do nothing, while
 * backups, cached images and wiki strings go back to the database itself. Two methods convert
 * between records and a list of IDs that can be saved, and each must undo what the other does.
 */
#include "Zaro/database/KBaseServices.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/Log.h"

namespace {
KBaseServices* installed = nullptr;
}

KBaseServices::~KBaseServices() = default;

void KBaseServices::reloadAfterOperation(KBase2&, quint32, const QList<KRecord*>&, double) {}

void KBaseServices::reloadImmediatelyAfterOperation(KBase2&, quint32, const QList<KRecord*>&,
                                                    const QList<KRecord*>&)
{
}

void KBaseServices::releaseCachedItemImages(KBase2& kbase)
{
    kbase.releaseAllCachedImages();
}

bool KBaseServices::shouldBackupNow(KBase2& kbase)
{
    return kbase.shouldBackupNow();
}

bool KBaseServices::backupNow(KBase2& kbase)
{
    return kbase.backupNow();
}

void KBaseServices::releaseWikiStrings(KBase2& kbase)
{
    kbase.releaseWikiStrings();
}

void KBaseServices::addItemToLog(const QString& item, const QString& info)
{
    platform::log(QStringLiteral("%1: %2").arg(info, item));
}

QSet<QString>* KBaseServices::wikiStrings(KBase2& kbase)
{
    return kbase.wikiStrings();
}

std::optional<QList<KRecord*>> KBaseServices::neuronsForPersistentObjects(KBase2& kbase,
                                                                          const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QList<KRecord*> records;
    for (const QVariant& item : value.toList()) {
        bool ok = false;
        const qint64 id = item.typeId() == QMetaType::QString ? item.toString().toLongLong(&ok)
                                                              : item.toLongLong(&ok);
        // A Bool converts to 0 or 1 without an error, so it is refused by type; otherwise true
        // would be read as record 1. One unreadable item rejects the whole value, unlike an
        // unknown ID, which is merely left out.
        if (!ok || item.typeId() == QMetaType::Bool) return std::nullopt;
        // Checked while still 64 bits wide: 4294967297 cut down to quint32 would become 1 and name
        // the wrong record.
        if (id <= 0 || id > qint64(KBase2::kRootID)) continue;
        if (KRecord* record = kbase.recordWithID(quint32(id))) records << record;
    }
    return records;
}

QVariant KBaseServices::persistentObjectsForNeurons(KBase2& kbase, const QList<KRecord*>& records)
{
    QVariantList items;
    // Records of other databases are dropped, since an ID means nothing outside its own. The root
    // is saved as kRootID, the highest ID the reading side accepts.
    for (KRecord* record : records)
        if (record && kbase.containsRecord(record))
            items << qint64(record == kbase.rootGroup() ? KBase2::kRootID : record->krecordID());
    return items.isEmpty() ? QVariant() : QVariant(items);
}

KBaseServices* KBaseServices::shared()
{
    static KBaseServices defaults;
    return installed ? installed : &defaults;
}

void KBaseServices::setShared(KBaseServices* services)
{
    installed = services;
}
