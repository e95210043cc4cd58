// The import reads the storage lists and templates the export writes, and
// the rebuild exports and imports through the real export and import.
#include "Zaro/exchange/wiring/ExchangeServices.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/exchange/export/KBase2Templates.h"
#include "Zaro/exchange/export/StorageImport.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/plugins/PluginBoundary.h"
#include "Zaro/scripting/proxies/ZRRecord.h"

#include <QtCore/QFileInfo>

#include <map>
#include <memory>
#include <utility>

namespace {

// An import-file plug-in of the host as the import sees it; every call is
// inside the plug-in boundary.
class HostImportFilePlugin : public ImportFilePlugin {
public:
    // Keeps one object under two types: the QObject to name its class to the boundary, the
    // interface to call it. The cast gives null for an object without the interface and the
    // methods use m_reader directly, so the plug-in passed in must implement it.
    explicit HostImportFilePlugin(QObject* plugin)
        : m_plugin(plugin), m_reader(qobject_cast<ZaroImportFilePlugin*>(plugin))
    {
    }
    bool supportsPathExtension(const QString& extension) override
    {
        // Set from inside the boundary, so false stands if the call ends before it has an answer.
        bool supports = false;
        call(QStringLiteral("supportsPathExtension:"), [&] { supports = m_reader->supportsPathExtension(extension); });
        return supports;
    }
    bool supportsHFSType(const QString& type) override
    {
        const QByteArray code = type.toLatin1();
        // A type code is four single-byte characters; any other length cannot be packed into the
        // value below.
        if (code.size() != 4) return false;
        // The first character goes into the highest byte: "TEXT" (54 45 58 54 in hex) becomes
        // 0x54455854. The step through quint8 matters where char is signed, as a byte above 0x7F
        // would otherwise spread ones over the higher bits.
        const PluginHFSType value = (PluginHFSType(quint8(code[0])) << 24) | (PluginHFSType(quint8(code[1])) << 16) |
                                    (PluginHFSType(quint8(code[2])) << 8) | PluginHFSType(quint8(code[3]));
        bool supports = false;
        call(QStringLiteral("supportsHFSType:"), [&] { supports = m_reader->supportsHFSType(value); });
        return supports;
    }
    KRecord* importFile(const QString& path, const QString& title, KRecord* group) override
    {
        // The plug-in receives a bare pointer, so this local keeps its hold on the proxy until the
        // call is over. No proxy coming back, or a call that ends early, gives a null record.
        const ZRRecordPtr parent = KBase2Plugins::shared().proxyOfRecord(group);
        ZRRecordPtr made;
        call(QStringLiteral("importFile:title:group:"), [&] { made = m_reader->importFile(path, title, parent.get()); });
        return made ? made->krecord() : nullptr;
    }

private:
    // The bodies capture their caller's locals by reference, so they have to run before this
    // returns and must not be kept.
    void call(const QString& operation, const std::function<void()>& body)
    {
        pluginboundary::callLogged(operation, KBase2Plugins::classNameOfPlugin(m_plugin), body);
    }
    QObject* m_plugin;
    ZaroImportFilePlugin* m_reader;
};

// The import's storage lists and templates are the export's.
class StorageListImportServices : public ImportServices {
public:
    // --- The plug-in host's import plug-ins -------------------------------------------------
    QList<ImportFilePlugin*> importFilePlugins() override
    {
        QList<ImportFilePlugin*> plugins;
        const QList<QObject*>* loaded = KBase2Plugins::shared().importFilePlugins();
        if (!loaded) return plugins;
        for (QObject* plugin : *loaded) {
            // The lookup creates an empty slot for a plug-in not seen before, filled on the next
            // line. Later calls find the same adapter, so pointers handed out earlier stay valid.
            std::unique_ptr<HostImportFilePlugin>& adapter = m_importFilePlugins[plugin];
            if (!adapter) adapter = std::make_unique<HostImportFilePlugin>(plugin);
            plugins.append(adapter.get());
        }
        return plugins;
    }
    // A metadata plug-in for the file first, else the helper's readers.
    std::optional<QVariantMap> metaDataForFile(const QString& path, void** plugin) override
    {
        QObject* reader = nullptr;
        std::optional<QVariantMap> metaData = KBase2Plugins::shared().metaDataForFile(path, &reader);
        // Stored as a QObject pointer, since didImportRecord casts the void pointer back to
        // exactly that type. Null means that no plug-in supplied the metadata, and then
        // didImportRecord does nothing.
        if (plugin) *plugin = metaData ? reader : nullptr;
        if (metaData) return metaData;
        return ZaroHelperClient::metaDataForFile(path);
    }
    void didImportRecord(void* plugin, KRecord* record) override
    {
        if (plugin) KBase2Plugins::shared().pluginDidImportRecord(static_cast<QObject*>(plugin), record);
    }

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
            // The UUID key is tried first, then the ID key. An entry without the key in question
            // skips that round, so an empty key is not looked up.
            const QString key = StorageImport::keyOfStorage(entry, rebuilding);
            if (KRecord* record = key.isEmpty() ? nullptr : map.value(key)) return record;
        }
        return nullptr;
    }
    KRecord* createGroup(KBase2& kbase, const QString& path, const std::optional<QVariantMap>& entry,
                         KRecord* parent, ImportRecordMap* map, bool* replicated, bool indexOnly,
                         bool isTemplate) override
    {
        // A new reader for each call; what has to last between calls lives in the import's map.
        StorageImport reader(kbase);
        // The import's own map, lent to the reader for the call.
        ImportRecordMap none;
        ImportRecordMap& records = map ? *map : none;
        // Swapping exchanges the contents without copying the map. The reader sees the records
        // known so far, and what it adds reaches the caller with the second swap. Without a map
        // the local one is lent and then dropped.
        std::swap(reader.records(), records);
        StorageImport::GroupOptions options;
        options.indexOnly = indexOnly;
        options.isTemplate = isTemplate;
        KRecord* group = reader._createGroup(path, entry ? &*entry : nullptr, parent, replicated, options);
        // Has to happen before the reader is destroyed, or the caller's records would go with it.
        // An early return between the two swaps would lose them.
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
        // The same loan as in createGroup: the caller's map is inside the reader until the swap
        // after _addRecord.
        std::swap(reader.records(), records);
        reader._addRecord(record, parent, path, entry ? &*entry : nullptr, label, isTemplate);
        std::swap(reader.records(), records);
    }
    QString replaceTitle(const QString& title, const QVariantMap& placeholders) override
    {
        // The interface passes no database for the template calls, so the current one is used.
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

private:
    // Plug-ins are never unloaded, so their adapters live as long.
    std::map<QObject*, std::unique_ptr<HostImportFilePlugin>> m_importFilePlugins;
};

// The rebuild's export and import.
class ExchangeMaintenanceServices : public MaintenanceServices {
public:
    bool exportRecords(KBase2& kbase, const QList<KRecord*>& records, const QString& folder) override
    {
        QString error;
        KBase2Export(kbase).exportRecords(records, folder, false, &error);
        // Success is read from the error text: any text left there counts as a failed export.
        return error.isEmpty();
    }
    QVariantMap storageInDirectory(const QString& folder) override
    {
        // A folder without a storage list and one with an empty list look the same from here on;
        // importPaths then leaves the storage option unset for both.
        return StorageList::storageInDirectory(folder).value_or(QVariantMap());
    }
    bool importPaths(KBase2& kbase, const MaintenanceImport& request) override
    {
        KBase2Import::OpenFilesOptions options;
        options.group = request.group;
        if (!request.storage.isEmpty()) options.storage = request.storage;
        options.select = false;
        // A negative value, such as the default -1, means no choice and keeps the option's own
        // default. Cast without this test, -1 would become 0xFFFFFFFF with all bits set.
        if (request.whatFiles >= 0) options.what = quint32(request.whatFiles);
        options.progress = request.progress != nullptr;
        options.show = true;
        const std::optional<QList<KRecord*>> made = KBase2Import(kbase).openFiles(request.paths, options);
        // No list at all means that the import did not run to a result, unlike an empty list,
        // which is compared with the count below.
        if (!made.has_value()) return false;
        // The storage list beside the entries is read, not imported.
        qsizetype entries = 0;
        // With four paths of which one is the storage list, three entries count, so three records
        // mean success and two mean failure. The comparison relies on one record per path and does
        // not tell which entry is missing.
        for (const QString& path : request.paths)
            if (QFileInfo(path).fileName() != StorageList::kFileName) ++entries;
        return made->size() == entries;
    }
    qint64 whatFilesToImport() const override { return ZaroPreferences::standardPreferences().whatFiles(); }
};

} // namespace

// Call this before a rebuild or an import; until then MaintenanceServices::shared() answers with
// defaults that refuse both export and import. The objects are static because setShared is given
// just their addresses, so they must last as long as the program uses them. A second call installs
// the same objects again.
void installExchangeServices()
{
    static StorageListImportServices importServices;
    ImportServices::setShared(&importServices);
    static ExchangeMaintenanceServices maintenanceServices;
    MaintenanceServices::setShared(&maintenanceServices);
}
