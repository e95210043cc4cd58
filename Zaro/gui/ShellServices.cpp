/*
 * Answers the database core's requests by passing them to the shell object responsible: the reload
 * queue, the selection observer, the progress handler, the preferences, the log or the database
 * itself. Work that the program supplies, such as importing, reading metadata and downloading
 * pages, runs through replaceable function objects; where one is empty, the KBaseServices default
 * is used, except for the plug-in notice, which is then dropped. The shell objects are held by
 * reference and must outlive this one. install() builds the process-wide instance and registers
 * it, after which the core finds it through KBaseServices::shared().
 */
#include "Zaro/gui/ShellServices.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"

ShellServices::ShellServices(KBase2GUI& gui, SelectionObserver& observer,
                             WindowRegistry& registry, ZaroProgressHandler& progress,
                             ZaroPreferences& preferences)
    : m_gui(gui), m_observer(observer), m_registry(registry), m_progress(progress),
      m_preferences(preferences)
{
    // The registry is the context of both connections, so they last until it or the preferences
    // go, not until this object does. Neither slot uses this object, so destroying it first leaves
    // nothing dangling. A second instance over the same preferences would connect again and make
    // each signal act twice.
    QObject::connect(&preferences, &ZaroPreferences::windowsNeedDisplay, &registry,
                     &WindowRegistry::displayKBaseWindows);
    QObject::connect(&preferences, &ZaroPreferences::wikiSettingsDidChange, &registry,
                     [] { KBase2::releaseWikiStringsInKBases(); });
}

ShellServices::~ShellServices()
{
    // Only an instance that is still the registered one clears the registration; services set in
    // the meantime stay in force.
    if (KBaseServices::shared() == this) KBaseServices::setShared(nullptr);
}

ShellServices& ShellServices::install()
{
    // The initialiser runs at the first call only. Later calls return the same object and do not
    // register it again, even if other services have been set since. It is never deleted, so
    // databases closing late in the process can still reach it.
    static ShellServices* services = [] {
        auto* s = new ShellServices(KBase2GUI::shared(), SelectionObserver::sharedObserver(),
                                    WindowRegistry::shared(),
                                    ZaroProgressHandler::sharedInstance(),
                                    ZaroPreferences::standardPreferences()); // for the process
        KBaseServices::setShared(s);
        return s;
    }();
    return *services;
}

void ShellServices::reloadAfterOperation(KBase2& kbase, quint32 operation,
                                         const QList<KRecord*>& records, double delay)
{
    m_gui.reloadAfterOperation(kbase, operation, records, delay);
}

void ShellServices::reloadImmediatelyAfterOperation(KBase2& kbase, quint32 operation,
                                                    const QList<KRecord*>& records,
                                                    const QList<KRecord*>& selection)
{
    m_gui.reloadImmediatelyAfterOperation(kbase, operation, records, selection);
}

void ShellServices::releaseReloadQueue(KBase2& kbase)
{
    // This calls forgetKBase() and not KBase2GUI's function of the same name, which drops the
    // queue and the drain but is not meant for the lock. The state is keyed by the database's
    // address, so a lock count left behind could pass to a later database created at that address.
    m_gui.forgetKBase(&kbase);
}

void ShellServices::reloadImmediatelyAfterModificationOfRecord(KBase2& kbase, KRecord* record)
{
    m_gui.reloadImmediatelyAfterModificationOfRecord(kbase, record);
}

void ShellServices::invalidateWindows(KBase2& kbase)
{
    m_gui.invalidateWindows(kbase);
}

void ShellServices::invalidateSelectionObserver()
{
    m_observer.invalidate();
}

bool ShellServices::isProgressStarted() const
{
    return m_progress.isProgressStarted();
}

ProgressHandler* ShellServices::sharedProgressHandler()
{
    // The caller gets the handler that isProgressStarted() asks, and does not own it.
    return &m_progress;
}

int ShellServices::numberOfArchivedBackups() const
{
    // Nothing is cached here: this and the settings below are asked of the preferences at each
    // call, so a change counts from the next question on.
    return m_preferences.numberOfArchivedBackups();
}

int ShellServices::backupMode() const
{
    return m_preferences.backupMode();
}

int ShellServices::destinationMode() const
{
    return m_preferences.destinationMode();
}

QTextCharFormat ShellServices::defaultTextAttributes(bool rich) const
{
    // Only the character format is handed over; any other part of the preferences' text attributes
    // stays behind.
    return m_preferences.defaultTextAttributes(rich).charFormat();
}

void ShellServices::flushLog()
{
    LogDatasourceZaro::flush();
}

void ShellServices::addItemToLog(const QString& item, const QString& info)
{
    LogDatasourceZaro::addItem(item, info);
}

void ShellServices::addPathToLog(const QString& path, const QString& info)
{
    LogDatasourceZaro::addPath(path, info);
}

void ShellServices::addRecordToLog(KRecord* record, const QString& info)
{
    LogDatasourceZaro::addRecord(record, info);
}

QList<KRecord*> ShellServices::recordsOfItems(const QList<ManagerItem*>& items) const
{
    return ManagerItem::recordsOfItems(items);
}

KRecord* ShellServices::recordOfItem(ManagerItem* item) const { return item ? item->record() : nullptr; }

std::optional<KBaseServices::ItemPlace> ShellServices::placeOfItem(ManagerItem* item) const
{
    // An item without a record has no place. The parents are not tested, so a caller must expect a
    // null parentRecord or parentTable if the item reports one.
    if (!item || !item->record()) return std::nullopt;
    ItemPlace place;
    place.record = item->record();
    place.parentRecord = item->parentRecord();
    place.parentTable = item->parentTable();
    place.position = quint32(item->position());
    return place;
}

// This and the metadata and stream calls that follow go to the database passed in and use no
// member of this class.
void ShellServices::updateMetaDataFiles(KBase2& kbase) { kbase.updateMetaDataFiles(); }

void ShellServices::setSpotlightEnabled(KBase2& kbase, bool enabled) { kbase.setSpotlightEnabled(enabled); }

void ShellServices::writeMissingMetaDataFiles(KBase2& kbase, bool check)
{
    kbase.writeMissingMetaDataFiles(check);
}

void ShellServices::writeAllMetaDataFiles(KBase2& kbase, bool showProgress)
{
    kbase.writeAllMetaDataFiles(showProgress);
}

void ShellServices::removeAllMetaDataFiles(KBase2& kbase) { kbase.removeAllMetaDataFiles(); }

void ShellServices::deleteMetaDataFileOfRecord(KBase2& kbase, KRecord* record)
{
    kbase.deleteMetaDataFileOfRecord(record);
}

void ShellServices::enableStream(KBase2& kbase) { kbase.enableStream(); }

void ShellServices::disableStream(KBase2& kbase) { kbase.disableStream(); }

void ShellServices::flushStream(KBase2& kbase) { kbase.flushStream(); }

// --- Plug-ins ----------------------------------------------------------------------------------

void ShellServices::reinitializePluginsForKBase(KBase2& kbase, int reason)
{
    // There is no fallback to the base class here, unlike in the functions below.
    if (m_pluginReinitializer)
        m_pluginReinitializer(kbase, reason);
}

KRecord* ShellServices::openFile(KBase2& kbase, const QString& path, KRecord* group, bool canCopyFiles)
{
    // The opener replaces the default entirely: a null record from it is the final answer, and the
    // default is not tried afterwards.
    return m_opener ? m_opener(kbase, path, group, canCopyFiles) : KBaseServices::openFile(kbase, path, group, canCopyFiles);
}

QList<KRecord*> ShellServices::importIndexedFiles(KBase2& kbase, const QStringList& paths, KRecord* group,
                                                  bool cancel, ProgressHandler* progress)
{
    // Tested separately from the opener, although setImporter() sets both; if only one was given,
    // the other request still goes to the default.
    return m_indexedImporter ? m_indexedImporter(kbase, paths, group, cancel, progress)
                             : KBaseServices::importIndexedFiles(kbase, paths, group, cancel, progress);
}

std::optional<QVariantMap> ShellServices::metaDataForFile(KBase2& kbase, const QString& path, QString* plugin)
{
    // The reader is given no database, so its answer can depend only on the file; the default does
    // receive kbase. A nullopt from the reader is returned as it is.
    return m_metaDataReader ? m_metaDataReader(path, plugin) : KBaseServices::metaDataForFile(kbase, path, plugin);
}

KBaseServices::PDFText ShellServices::openCopyOfPDF(const QString& path, const varno::ImagePtr& pdf,
                                                   bool asRTF)
{
    // Each reader is tested on its own, so a partly filled HelperReaders works. setHelperReaders()
    // replaces the whole set, though, so a reader left empty there also removes the one set
    // before.
    if (m_helperReaders.openCopyOfPDF) return m_helperReaders.openCopyOfPDF(path, pdf, asRTF);
    return KBaseServices::openCopyOfPDF(path, pdf, asRTF);
}

varno::ImagePtr ShellServices::posterImageForMovieWithFile(const QString& path, QVariantMap* attributes)
{
    // The attributes pointer is passed on untested, so a reader must cope with whatever the caller
    // gives.
    if (m_helperReaders.posterImageForMovieWithFile)
        return m_helperReaders.posterImageForMovieWithFile(path, attributes);
    return KBaseServices::posterImageForMovieWithFile(path, attributes);
}

QString ShellServices::searchableTextAndSource(const platform::WebArchive& archive, QString* source) const
{
    // The archive is only lent for the call; a reader that keeps it for later must copy it.
    if (m_helperReaders.searchableTextAndSource)
        return m_helperReaders.searchableTextAndSource(archive, source);
    return KBaseServices::searchableTextAndSource(archive, source);
}

KBaseServices::WebArchiveDownload
ShellServices::downloadWebArchiveFrom(const QUrl& url, const QString& referrer,
                                      const QString& userAgent, bool pageTitle, bool snapshot,
                                      const QSizeF& thumbSize)
{
    // The result is the return value, so the caller waits until the download function has
    // finished. The URL, strings and size are references valid for that time only.
    if (m_pageDownloads.webArchive)
        return m_pageDownloads.webArchive(url, referrer, userAgent, pageTitle, snapshot, thumbSize);
    return KBaseServices::downloadWebArchiveFrom(url, referrer, userAgent, pageTitle, snapshot,
                                                 thumbSize);
}

QByteArray ShellServices::downloadPDFFrom(const QUrl& url, const QString& referrer,
                                          const QString& userAgent, QString* pageTitle,
                                          bool paginated, float width)
{
    // Set apart from webArchive, so either kind of download may be supplied alone. The page title
    // comes back through the pointer, the PDF data as the return value.
    if (m_pageDownloads.pdf)
        return m_pageDownloads.pdf(url, referrer, userAgent, pageTitle, paginated, width);
    return KBaseServices::downloadPDFFrom(url, referrer, userAgent, pageTitle, paginated, width);
}
