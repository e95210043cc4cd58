#include "Zaro/app/program/ProgramScripting.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/export/KBase2Export.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"
#include "Classes/urls/URL.h"
#include "downloader/SynchronousDownload.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

ProgramScripting::ProgramScripting(ZaroDelegate& delegate) : m_delegate(delegate)
{
    ScriptingServices::setShared(this);
}

ProgramScripting::~ProgramScripting()
{
    if (&ScriptingServices::shared() == this) ScriptingServices::setShared(nullptr);
}

ZaroPreferences* ProgramScripting::preferences() { return &m_delegate.preferences(); }

bool ProgramScripting::didFinishStartup() const { return m_delegate.didFinishStartup(); }

void ProgramScripting::activateApplication()
{
    QWidget* window = WindowRegistry::shared().mainWindow();
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

KRecord* ProgramScripting::currentGroup(KBase2* kbase)
{
    return kbase ? ZaroWindowServices::shared()->groupForEditing(kbase) : nullptr;
}

void ProgramScripting::refreshPropertiesPanel(KBase2& kbase)
{
    if (m_delegate.hooks().panels.refreshPropertiesPanel) m_delegate.hooks().panels.refreshPropertiesPanel(kbase);
}

QList<KRecord*> ProgramScripting::importFiles(KBase2& kbase, const ImportRequest& request)
{
    KBase2Import::OpenFilesOptions options;
    options.group = request.group;
    options.select = request.select;
    options.what = request.what;
    options.encoding = request.encoding;
    options.indexOnly = request.indexOnly;
    options.isTemplate = request.useTemplate;
    options.placeholders = request.placeholders;
    return KBase2Import(kbase).openFiles({request.path}, options).value_or(QList<KRecord*>());
}

KRecord* ProgramScripting::openFile(KBase2& kbase, const QString& path, KRecord* group)
{
    return KBase2Import(kbase).openFile(path, group, false, false);
}

QString ProgramScripting::exportRecord(KBase2& kbase, KRecord* record, const QString& folder)
{
    return KBase2Export(kbase).exportRecord(record, folder);
}

QByteArray ProgramScripting::downloadSynchronous(const QString& url)
{
    return varno::downloadSynchronousUsingReferrer(varno::URLValue::URLWithString(url));
}

void ProgramScripting::killZaroHelper() { ZaroHelperClient::killZaroHelper(); }

bool ProgramScripting::synchronizeRecords(KBase2& kbase, const QList<KRecord*>& records)
{
    return kbase.synchronizeRecords(records, false);
}

bool ProgramScripting::writeMetaDataFile(KBase2& kbase, KRecord* record)
{
    return kbase.writeMetaDataFileForRecord(record);
}

QObject* ProgramScripting::openRecord(KRecord* record)
{
    return record ? m_delegate.openRecord(record) : nullptr;
}

QObject* ProgramScripting::openTabForRecord(KRecord* record, QObject* window)
{
    if (!record) return nullptr;
    if (auto* zaro = qobject_cast<ZaroWindow*>(window); zaro && zaro->canOpenContentInSameWindow()) {
        if (ZaroTab* tab = zaro->zaroTabForRecord(record)) return tab;
        return zaro->setUpNewZaroTabForRecord(record);
    }
    ZaroWindow* opened = m_delegate.addWindowControllerWithWindowNibName(ZaroDelegate::kDocumentNib, record,
                                                                         {0, 0x7FFFFFFF}, {}, 0);
    return opened ? opened->currentZaroTab() : nullptr;
}

QObject* ProgramScripting::openTabForURL(const QString& url, const QString& referrer, QObject* window)
{
    (void)referrer;
    const QUrl address(url);
    if (!address.isValid() || address.isEmpty()) return nullptr;
    if (auto* zaro = qobject_cast<ZaroWindow*>(window); zaro && zaro->canOpenContentInSameWindow())
        return zaro->setUpNewZaroTabForURL(address);
    ZaroWindow* opened = m_delegate.addWindowControllerWithRequest(address, QString(), false);
    return opened ? opened->currentZaroTab() : nullptr;
}

bool ProgramScripting::isContentWindow(QObject* object) const
{
    auto* zaro = qobject_cast<ZaroWindow*>(object);
    return zaro && zaro->canOpenContentInSameWindow();
}
