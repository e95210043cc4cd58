/*
 * Puts the import and export classes behind the interfaces through which the windows, the template
 * and storage code and the shell reach them. The adapter classes are thin: each import call makes
 * a new KBase2Import on the database it is given, and the differences lie in the options, such as
 * who picks the file kinds and whether progress is shown. wireExchange registers one object of
 * each service class, then gives the shell its importer functions and fills three of the
 * delegate's hooks.
 */
#include "Zaro/app/program/ExchangeWiring.h"

#include "Zaro/app/program/CaptureWiring.h"

#include "Zaro/gui/ShellServices.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/exchange/export/KBase2Templates.h"
#include "Zaro/exchange/export/StorageImport.h"
#include "Zaro/exchange/import/ImportKinds.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/exchange/wiring/HelperServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/Coding.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEnginePage>


namespace {

// The database core's import calls.
class ProgramShellServices final {
public:
    // Files opened this way are ordinary ones: the last argument is false here, while
    // openTemplateFile passes true.
    static KRecord* openFile(KBase2& kbase, const QString& path, KRecord* group, bool canCopyFiles)
    {
        return KBase2Import(kbase).openFile(path, group, canCopyFiles, false);
    }
    // Imports without copying: indexOnly is always set, and the kinds and encoding come from the
    // preferences at the time of the call. The progress handler counts only as yes or no, a
    // non-null one turning the import's progress on.
    static QList<KRecord*> importIndexedFiles(KBase2& kbase, const QStringList& paths, KRecord* group, bool cancel,
                                              ProgressHandler* progress)
    {
        KBase2Import::OpenFilesOptions options;
        options.group = group;
        options.select = false;
        options.what = quint32(ZaroPreferences::standardPreferences().whatFiles());
        options.encoding = ZaroPreferences::standardPreferences().encoding();
        options.shouldCheckFiles = true;
        options.indexOnly = true;
        options.cancel = cancel;
        options.progress = progress != nullptr;
        // An import without a result becomes an empty list, so the caller cannot tell it from one
        // that made no records.
        return KBase2Import(kbase).openFiles(paths, options).value_or(QList<KRecord*>());
    }
};

// The windows' requests that the delegate answers.
class ProgramWindowServices : public ZaroWindowServices {
public:
    explicit ProgramWindowServices(ZaroDelegate& delegate) : m_delegate(delegate) {}
    void updateTemplatesMenu() override { m_delegate.updateTemplatesMenu(); }
    // What a window leaves undecided, the delegate's rule table decides.
    bool validateAction(const QString& selector, int tag, platform::ActionItem* item,
                        ZaroWindow* window) override
    {
        return m_delegate.validateAction(selector, tag, item, window);
    }
    void openRecord(KRecord* record) override
    {
        if (record) m_delegate.openRecord(record);
    }

    // A shown page goes into the capture group as a new record: its markup
    // or its web archive, leaving the selection of the windows as it is.
    bool captureWebView(int tag, ZaroWebView* webView, KBase2* kbase) override
    {
        // Checked before the page is touched, so a read-only database is refused at once and no
        // markup is requested for it.
        if (!webView || !kbase || kbase->readOnly()) return false;
        QWebEnginePage* page = webView->page();
        // Title and address are read now because the markup arrives later, when the view may
        // already show another page.
        const QString title = page->title();
        const QString url = webView->shownURL().toString();
        // Becomes null if the database is deleted while the page is still preparing its markup;
        // the callback tests it before use.
        QPointer<KBase2> database(kbase);
        switch (tag) {
        case 1:
            // toHtml() returns at once and calls back later, so everything the callback needs is
            // captured by value.
            page->toHtml([database, title, url](const QString& html) {
                if (database) ProgramWebCapture(false).captureHTML(database, title, html, url);
            });
            // True means here that the markup was requested. The record is made later and the
            // result of captureHTML is dropped, whereas tag 2 returns the capture's own answer.
            return true;
        case 2:
            return ProgramWebCapture(false).captureWebArchive(kbase, title, webView, url);
        default:
            return false;
        }
    }

private:
    ZaroDelegate& m_delegate;
};

// Template files become records through the import of files, as
// templates: dated now, placeholders replaced, copied into the files folder.
class ProgramTemplateImport final : public TemplateImportServices {
public:
    // Unlike the other imports here, this one takes every kind of file whatever the preferences
    // say, and selects the new records. The optional is passed on as it is, so the caller can
    // still tell no result from an empty list.
    std::optional<QList<KRecord*>> openTemplateFiles(KBase2& kbase, const QStringList& paths,
                                                     KRecord* group) override
    {
        KBase2Import::OpenFilesOptions options;
        options.group = group;
        options.select = true;
        options.what = kImportEveryKind;
        options.isTemplate = true;
        return KBase2Import(kbase).openFiles(paths, options);
    }
    KRecord* openTemplateFile(KBase2& kbase, const QString& path, KRecord* group) override
    {
        return KBase2Import(kbase).openFile(path, group, true, true);
    }
};

// A folder read without a storage entry is titled by the import's name rule
// and takes its label, as a file does.
class ProgramStorageImport final : public StorageImportServices {
public:
    QString importTitleForFile(const QString& path, bool isFolder) override
    {
        return KBase2Import::importTitleForFile(platform::displayNameOfPath(path), isFolder);
    }
    // The leading :: is needed: without it the name would find this method again and call itself
    // without end.
    unsigned labelForFile(const QString& path) override { return ::labelForFile(path); }
};

} // namespace

void wireExchange(ZaroDelegate& delegate)
{
    // setShared() is given only an address, so the object has to outlast this function; a static
    // does, a plain local would not.
    static ProgramWindowServices windowServices(delegate);
    ZaroWindowServices::setShared(&windowServices);
    static ProgramTemplateImport templates;
    TemplateImportServices::setShared(&templates);
    static ProgramStorageImport storageImport;
    StorageImportServices::setShared(&storageImport);
    installExchangeServices();
    installHelperServices();

    ShellServices& shell = ShellServices::install();
    shell.setImporter(&ProgramShellServices::openFile, &ProgramShellServices::importIndexedFiles);

    ShellHooks& hooks = delegate.hooks();
    // The caller chooses the encoding and whether to index only, but the kinds still come from the
    // preferences.
    hooks.importFilesIntoGroup = [](KBase2& kbase, const QStringList& paths, KRecord* group, bool indexOnly,
                                    int encoding) {
        KBase2Import::OpenFilesOptions options;
        options.group = group;
        options.what = quint32(ZaroPreferences::standardPreferences().whatFiles());
        options.encoding = encoding;
        options.indexOnly = indexOnly;
        options.cancel = true;
        options.progress = true;
        options.show = true;
        const std::optional<QList<KRecord*>> made = KBase2Import(kbase).openFiles(paths, options);
        // Success needs at least one record: a missing result and an empty list both give false.
        return made.has_value() && !made->isEmpty();
    };
    hooks.exportRecordsToPath = [](KBase2& kbase, const QList<KRecord*>& records, const QString& folder) {
        QString error;
        const QStringList names = KBase2Export(kbase).exportRecords(records, folder, true, &error);
        // Both tests count: if three names come back together with an error text, the export is
        // still reported as failed.
        return !names.isEmpty() && error.isEmpty();
    };
    hooks.hasBackup = [](KBase2& kbase) {
        // Only a folder of this name directly inside the database's path counts; a plain file
        // called Backup gives false, and the contents are not looked at.
        return QFileInfo(QDir(kbase.path()).filePath(QStringLiteral("Backup"))).isDir();
    };
}
