// The import reads the storage lists and templates the export writes, and
// the rebuild exports and imports through the real export and import.
#include "Zaro/exchange/wiring/ExchangeServices.h"

#include "Zaro/app/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/exchange/export/KBase2Templates.h"
#include "Zaro/exchange/export/StorageImport.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/record/KRecord.h"

#include <QtCore/QFileInfo>

#include <utility>

namespace {

// The import's storage lists and templates are the export's.
class StorageListImportServices : public ImportServices {
public:
    std::optional<QVariantMap> storageInDirectory(const QString& folder) override
    {
        return StorageList::storageInDirectory(folder);
    }
    std::optional<QVariantMap> storageForLastPathComponent(const QVariantMap& storage, const QString& name) override
    {
        return StorageList::storageForLastPathComponent(storage, name);
    }
    QString storedTitle(const QVariantMap& entry) const override { return StorageList::storedTitle(entry); }
    KRecord* lookupRecordWithStorage(const QVariantMap& entry, const ImportRecordMap& map) override
    {
        // The map holds UUID keys, or ID keys while rebuilding.
        for (const bool rebuilding : {false, true}) {
            const QString key = StorageImport::keyOfStorage(entry, rebuilding);
            if (KRecord* record = key.isEmpty() ? nullptr : map.value(key)) return record;
        }
        return nullptr;
    }
    KRecord* createGroup(KBase2& kbase, const QString& path, const std::optional<QVariantMap>& entry,
                         KRecord* parent, ImportRecordMap* map, bool* replicated, bool indexOnly,
                         bool isTemplate) override
    {
        StorageImport reader(kbase);
        // The import's own map, lent to the reader for the call.
        ImportRecordMap none;
        ImportRecordMap& records = map ? *map : none;
        std::swap(reader.records(), records);
        StorageImport::GroupOptions options;
        options.indexOnly = indexOnly;
        options.isTemplate = isTemplate;
        KRecord* group = reader._createGroup(path, entry ? &*entry : nullptr, parent, replicated, options);
        std::swap(reader.records(), records);
        return group;
    }
    void addRecord(KBase2& kbase, KRecord* record, KRecord* parent, const QString& path,
                   const std::optional<QVariantMap>& entry, unsigned label, bool isTemplate,
                   ImportRecordMap* map) override
    {
        StorageImport reader(kbase);
        ImportRecordMap none;
        ImportRecordMap& records = map ? *map : none;
        std::swap(reader.records(), records);
        reader._addRecord(record, parent, path, entry ? &*entry : nullptr, label, isTemplate);
        std::swap(reader.records(), records);
    }
    QString replaceTitle(const QString& title, const QVariantMap& placeholders) override
    {
        return KBase2Templates(KBase2::currentKBase()).replaceTitle(title, &placeholders);
    }
    bool replaceTemplate(QString& text, const QVariantMap& placeholders, bool entities) override
    {
        return KBase2Templates(KBase2::currentKBase()).replaceTemplate(&text, &placeholders, entities);
    }
    bool replaceTemplateInDocument(QTextDocument& document, const QVariantMap& placeholders) override
    {
        return KBase2Templates(KBase2::currentKBase()).replaceTemplate(&document, &placeholders, false);
    }
};

// The rebuild's export and import.
class ExchangeMaintenanceServices : public MaintenanceServices {
public:
    bool exportRecords(KBase2& kbase, const QList<KRecord*>& records, const QString& folder) override
    {
        QString error;
        KBase2Export(kbase).exportRecords(records, folder, false, &error);
        return error.isEmpty();
    }
    QVariantMap storageInDirectory(const QString& folder) override
    {
        return StorageList::storageInDirectory(folder).value_or(QVariantMap());
    }
    bool importPaths(KBase2& kbase, const MaintenanceImport& request) override
    {
        KBase2Import::OpenFilesOptions options;
        options.group = request.group;
        if (!request.storage.isEmpty()) options.storage = request.storage;
        options.select = false;
        if (request.whatFiles >= 0) options.what = quint32(request.whatFiles);
        options.progress = request.progress != nullptr;
        options.show = true;
        const std::optional<QList<KRecord*>> made = KBase2Import(kbase).openFiles(request.paths, options);
        // The folder's own storage list is listed too, and never imported.
        qsizetype expected = 0;
        for (const QString& path : request.paths)
            if (!StorageList::isReservedName(QFileInfo(path).fileName())) ++expected;
        return made.has_value() && made->size() == expected;
    }
    qint64 whatFilesToImport() const override { return ZaroPreferences::standardPreferences().whatFiles(); }
};

} // namespace

void installExchangeServices()
{
    static StorageListImportServices importServices;
    ImportServices::setShared(&importServices);
    static ExchangeMaintenanceServices maintenanceServices;
    MaintenanceServices::setShared(&maintenanceServices);
}
