#include "Zaro/app/program/ExchangeWiring.h"

#include "Zaro/app/ShellServices.h"
#include "Zaro/app/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/exchange/wiring/HelperServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindowServices.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>


namespace {

// The database core's import calls.
class ProgramShellServices final {
public:
    static KRecord* openFile(KBase2& kbase, const QString& path, KRecord* group, bool canCopyFiles)
    {
        return KBase2Import(kbase).openFile(path, group, canCopyFiles, false);
    }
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
        return KBase2Import(kbase).openFiles(paths, options).value_or(QList<KRecord*>());
    }
};

// The windows' requests that the delegate answers.
class ProgramWindowServices : public ZaroWindowServices {
public:
    explicit ProgramWindowServices(ZaroDelegate& delegate) : m_delegate(delegate) {}
    void updateTemplatesMenu() override { m_delegate.updateTemplatesMenu(); }

private:
    ZaroDelegate& m_delegate;
};

} // namespace

void wireExchange(ZaroDelegate& delegate)
{
    static ProgramWindowServices windowServices(delegate);
    ZaroWindowServices::setShared(&windowServices);
    installExchangeServices();
    installHelperServices();

    ShellServices& shell = ShellServices::install();
    shell.setImporter(&ProgramShellServices::openFile, &ProgramShellServices::importIndexedFiles);

    ShellHooks& hooks = delegate.hooks();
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
        return made.has_value() && !made->isEmpty();
    };
    hooks.exportRecordsToPath = [](KBase2& kbase, const QList<KRecord*>& records, const QString& folder) {
        QString error;
        const QStringList names = KBase2Export(kbase).exportRecords(records, folder, true, &error);
        return !names.isEmpty() && error.isEmpty();
    };
    hooks.hasBackup = [](KBase2& kbase) {
        return QFileInfo(QDir(kbase.path()).filePath(QStringLiteral("Backup"))).isDir();
    };
}
