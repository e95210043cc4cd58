#pragma once
// What the shell answers the database core: the reload queue and GUI lock,
// the progress panel, the log's entries, the selection observer and the
// settings the database reads. install() makes them the database's services
// and wires the settings' signals to the windows and databases.

#include "Zaro/database/KBaseServices.h"

#include <functional>

class KBase2GUI;
class SelectionObserver;
class WindowRegistry;
class ZaroPreferences;
class ZaroProgressHandler;

class ShellServices : public KBaseServices {
public:
    ShellServices(KBase2GUI& gui, SelectionObserver& observer, WindowRegistry& registry,
                  ZaroProgressHandler& progress, ZaroPreferences& preferences);
    ~ShellServices() override;

    // The program's services over the shared shell objects, installed (once).
    static ShellServices& install();

    void reloadAfterOperation(KBase2& kbase, quint32 operation, const QList<KRecord*>& records,
                              double delay) override;
    void reloadImmediatelyAfterOperation(KBase2& kbase, quint32 operation,
                                         const QList<KRecord*>& records,
                                         const QList<KRecord*>& selection) override;
    // The database is closing: its queue, scheduled drain and GUI lock go.
    void releaseReloadQueue(KBase2& kbase) override;
    void reloadImmediatelyAfterModificationOfRecord(KBase2& kbase, KRecord* record) override;
    void invalidateWindows(KBase2& kbase) override;
    void invalidateSelectionObserver() override;

    bool isProgressStarted() const override;
    ProgressHandler* sharedProgressHandler() override;

    int numberOfArchivedBackups() const override;
    int backupMode() const override;
    int destinationMode() const override;
    QTextCharFormat defaultTextAttributes(bool rich) const override;

    void flushLog() override;
    void addItemToLog(const QString& item, const QString& info) override;
    void addPathToLog(const QString& path, const QString& info) override;
    void addRecordToLog(KRecord* record, const QString& info) override;

    // The browser's items answer for themselves: their records and where
    // they are listed (grouping and moving items go through these).
    QList<KRecord*> recordsOfItems(const QList<ManagerItem*>& items) const override;
    KRecord* recordOfItem(ManagerItem* item) const override;
    std::optional<ItemPlace> placeOfItem(ManagerItem* item) const override;

    // The import, as the database core calls it (set by the program).
    using FileOpener = std::function<KRecord*(KBase2&, const QString& path, KRecord* group, bool canCopyFiles)>;
    using IndexedImporter = std::function<QList<KRecord*>(KBase2&, const QStringList& paths, KRecord* group,
                                                          bool cancel, ProgressHandler* progress)>;
    void setImporter(FileOpener opener, IndexedImporter importer)
    {
        m_opener = std::move(opener);
        m_indexedImporter = std::move(importer);
    }
    KRecord* openFile(KBase2& kbase, const QString& path, KRecord* group, bool canCopyFiles) override;
    // The metadata of files of unknown kind (the plug-ins' readers; set by
    // the program).
    using MetaDataReader = std::function<std::optional<QVariantMap>(const QString& path, QString* plugin)>;
    void setMetaDataReader(MetaDataReader reader) { m_metaDataReader = std::move(reader); }
    std::optional<QVariantMap> metaDataForFile(KBase2& kbase, const QString& path, QString* plugin) override;
    QList<KRecord*> importIndexedFiles(KBase2& kbase, const QStringList& paths, KRecord* group, bool cancel,
                                       ProgressHandler* progress) override;

    // The database's event stream of its files folder.
    void enableStream(KBase2& kbase) override;
    void disableStream(KBase2& kbase) override;
    void flushStream(KBase2& kbase) override;
    // The database's desktop-search metadata files.
    void updateMetaDataFiles(KBase2& kbase) override;
    void setSpotlightEnabled(KBase2& kbase, bool enabled) override;
    void writeMissingMetaDataFiles(KBase2& kbase, bool check) override;
    void writeAllMetaDataFiles(KBase2& kbase, bool showProgress) override;
    void removeAllMetaDataFiles(KBase2& kbase) override;
    void deleteMetaDataFileOfRecord(KBase2& kbase, KRecord* record) override;

    // --- Plug-ins --------------------------------------------------------------------------
    // Who tells the extension plug-ins about a database (the plug-in host,
    // set by the program); without one nobody is told.
    void reinitializePluginsForKBase(KBase2& kbase, int reason) override;
    void setPluginReinitializer(std::function<void(KBase2&, int)> reinitializer)
    {
        m_pluginReinitializer = std::move(reinitializer);
    }

    // --- The helper's readers ------------------------------------------------------------
    // PDF text, movie posters and web-archive text (set by the program);
    // without them the defaults answer nothing.
    struct HelperReaders {
        std::function<PDFText(const QString& path, const varno::ImagePtr& pdf, bool asRTF)> openCopyOfPDF;
        std::function<varno::ImagePtr(const QString& path, QVariantMap* attributes)> posterImageForMovieWithFile;
        std::function<QString(const platform::WebArchive& archive, QString* source)> searchableTextAndSource;
    };
    void setHelperReaders(HelperReaders readers) { m_helperReaders = std::move(readers); }
    PDFText openCopyOfPDF(const QString& path, const varno::ImagePtr& pdf, bool asRTF) override;
    varno::ImagePtr posterImageForMovieWithFile(const QString& path, QVariantMap* attributes) override;
    QString searchableTextAndSource(const platform::WebArchive& archive, QString* source) const override;

    // --- Pages the database fetches (the scripts' "create ... from" a URL) ----------
    // Through the downloader helper (set by the program); without them the
    // defaults answer nothing.
    struct PageDownloads {
        std::function<WebArchiveDownload(const QUrl& url, const QString& referrer,
                                         const QString& userAgent, bool pageTitle, bool snapshot,
                                         const QSizeF& thumbSize)>
            webArchive;
        std::function<QByteArray(const QUrl& url, const QString& referrer, const QString& userAgent,
                                 QString* pageTitle, bool paginated, float width)>
            pdf;
    };
    void setPageDownloads(PageDownloads downloads) { m_pageDownloads = std::move(downloads); }
    WebArchiveDownload downloadWebArchiveFrom(const QUrl& url, const QString& referrer,
                                              const QString& userAgent, bool pageTitle,
                                              bool snapshot, const QSizeF& thumbSize) override;
    QByteArray downloadPDFFrom(const QUrl& url, const QString& referrer, const QString& userAgent,
                               QString* pageTitle, bool paginated, float width) override;

private:
    HelperReaders m_helperReaders;
    PageDownloads m_pageDownloads;
    FileOpener m_opener;
    MetaDataReader m_metaDataReader;
    IndexedImporter m_indexedImporter;
    KBase2GUI& m_gui;
    SelectionObserver& m_observer;
    WindowRegistry& m_registry;
    ZaroProgressHandler& m_progress;
    ZaroPreferences& m_preferences;
    std::function<void(KBase2&, int)> m_pluginReinitializer;
};
