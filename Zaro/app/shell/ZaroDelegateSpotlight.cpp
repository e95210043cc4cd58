// Files the desktop hands to the program: desktop-search metadata files open
// their records, database packages are never imported as documents, and a
// template is installed or imported as the user chooses. Also where a
// double-clicked record opens, and the start-up offer to make a database
// searchable from the desktop.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Classes/files/NumberedBackups.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"

#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace {

QString localized(const QString& text) { return platform::localizedString("Localizable", text); }

bool hasExtension(const QString& path, const char* extension)
{
    return QFileInfo(path).suffix().compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

// The search text's words, as the desktop search joined them.
QStringList plusParts(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[+\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

} // namespace

void ZaroDelegate::installSpotlightHooks()
{
    m_hooks.checkFilesToOpenForMetaData = [this](const QStringList& paths) {
        return checkFilesToOpenForMetaData(paths);
    };
    m_hooks.openMetaDataFile = [this](const QString& path, const QString& searchString) {
        return openMetaDataFile(path, searchString);
    };
    m_hooks.shouldOpenDoubleClickedRecord = [this](KRecord* record, bool external, bool* failed) {
        return shouldOpenDoubleClickedRecord(record, external, failed);
    };
    m_hooks.enableSpotlightOnDemand = [this](KBase2& kbase) { enableSpotlightOnDemand(kbase); };
}

std::optional<QStringList> ZaroDelegate::checkFilesToOpenForMetaData(const QStringList& paths)
{
    QStringList left;
    for (const QString& path : paths) {
        if (hasExtension(path, keyeddata::kMetaDataFileExtension)) {
            if (!m_didFinishLaunching)
                queueMetaDataFile(path, m_openSearchString);
            else if (!openMetaDataFile(path, m_openSearchString))
                platform::log(QStringLiteral("The metadata file %1 opens no record.").arg(path));
        } else if (hasExtension(path, "zrBase2") || hasExtension(path, "zrBase")) {
            platform::log(QStringLiteral("The database %1 is not imported as a document.").arg(path));
        } else if (hasExtension(path, "zrTemplate")) {
            platform::AlertRequest ask;
            ask.title = localized(QStringLiteral("Do you want to install the template \"%1\" or do you want to import it?"))
                            .arg(QFileInfo(path).fileName());
            ask.defaultButton = localized(QStringLiteral("Install"));
            ask.alternateButton = localized(QStringLiteral("Import"));
            ask.style = platform::AlertRequest::Informational;
            platform::beginAlertSheet(nullptr, ask, [this, path](int code) {
                if (code != platform::AlertDefaultReturn) {
                    importFilesNow({path});
                    return;
                }
                const QString folder = templatesPath();
                QDir().mkpath(folder);
                const QString target = varno::nonExistingFilenameAtPath(QDir(folder).filePath(QFileInfo(path).fileName()));
                if (target.isEmpty() || !QFile::copy(path, target)) {
                    platform::log(QStringLiteral("The template %1 cannot be installed.").arg(path));
                    platform::beep();
                    return;
                }
                ZaroWindowServices::shared()->updateTemplatesMenu();
            });
        } else {
            left << path;
        }
    }
    if (left.isEmpty()) return std::nullopt;
    return left;
}

bool ZaroDelegate::openMetaDataFile(const QString& path, const QString& searchString)
{
    if (path.isEmpty() || !hasExtension(path, keyeddata::kMetaDataFileExtension)) return false;
    const QByteArray data = keyeddata::dataWithKeyedFile(path);
    if (data.isNull()) {
        platform::log(QStringLiteral("The metadata file %1 cannot be read.").arg(path));
        return false;
    }
    const QString uuid = keyeddata::stringForKey(data, keyeddata::kMetaDataUUIDKey);
    if (uuid.isEmpty()) return false;
    KBase2* kbase = KBase2::currentKBase();
    KRecord* record = kbase ? kbase->recordWithUUID(uuid) : nullptr;
    if (!record || !record->shouldExportMetaData()) return false;
    bool failed = false;
    if (!shouldOpenDoubleClickedRecord(record, true, &failed)) return !failed;
    return openRecord(record, plusParts(searchString), 1) != nullptr;
}

bool ZaroDelegate::shouldOpenDoubleClickedRecord(KRecord* record, bool external, bool* failed)
{
    if (failed) *failed = false;
    if (!record) {
        if (failed) *failed = true;
        return false;
    }
    if (record->isUnknown() && record->supportsLaunchOperation(1)) {
        if (!external || KRecordServices::shared()->canConvertRecord(*record, -1) || record->isEmail()) return true;
        const bool launched = record->launchPath();
        if (failed) *failed = !launched;
        return false;
    }
    if (record->isLink() && !record->isWebKitLink() && record->supportsLaunchOperation(0)) {
        const bool launched = record->launchURL();
        if (failed) *failed = !launched;
        return false;
    }
    return true;
}

void ZaroDelegate::enableSpotlightOnDemand(KBase2& kbase)
{
    platform::UserDefaults& defaults = m_preferences.userDefaults();
    if (!kbase.brain() || kbase.readOnly() || kbase.spotlightEnabled()) return;
    if (m_hooks.isApplicationHidden && m_hooks.isApplicationHidden()) return;
    if (defaults.boolForKey(kDontAskForSpotlightKey, false)) return;
    platform::AlertRequest ask;
    ask.title = localized(QStringLiteral("Spotlight Support"));
    ask.message = localized(QStringLiteral(
        "This database is not searchable for Spotlight. Do you want to enable Spotlight support for this database?"));
    ask.defaultButton = localized(QStringLiteral("Yes"));
    ask.alternateButton = localized(QStringLiteral("No"));
    ask.suppressionButton = localized(QStringLiteral("Do not show this message again"));
    ask.style = platform::AlertRequest::Informational;
    QPointer<KBase2> target(&kbase);
    ask.suppressed = [&defaults](bool suppressed) {
        if (suppressed) defaults.setBool(true, kDontAskForSpotlightKey);
    };
    platform::beginAlertSheet(nullptr, ask, [this, target](int code) {
        if (code != platform::AlertDefaultReturn || !target) return;
        target->setSpotlightEnabled(true);
        target->writeAllMetaDataFiles(false);
        if (m_hooks.panels.refreshPropertiesPanel) m_hooks.panels.refreshPropertiesPanel(*target);
    });
}
