/*
 * Supplies the default answers to what the import asks of the program: settings and progress are
 * passed through to shared objects, template text is substituted, and groups and records are made
 * and finished. Callers go through shared(), which gives the installed services or else one
 * built-in instance. createGroup fills the creation options, has the database make the group and
 * hands it to addRecord, which maps it and sets its label, template dates and inherited
 * properties. createGroup reaches storedTitle, replaceTitle and addRecord as virtual methods, so
 * overriding one of them changes the groups too.
 */
#include "Zaro/exchange/import/ImportServices.h"

#include "Zaro/exchange/import/ImportKinds.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/StandardDirectories.h"
#include "Classes/text/StringComparison.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "platform/Coding.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace {

// The program's progress panel as the walk sees it.
class SharedProgress : public ImportProgress {
public:
    bool isProgressStarted() const override { return handler().isProgressStarted(); }
    void beginProgress(const QString& title, int steps, bool cancel, bool show,
                       bool events) override
    {
        handler().beginProgress(title, steps, cancel, show, events);
    }
    void resetProgress(const QString& title, int steps, bool cancel) override
    {
        handler().resetProgress(title, steps, cancel);
    }
    bool stepProgress(const QString& info, bool displayImmediately) override
    {
        return handler().stepProgress(info, displayImmediately);
    }
    bool stepProgressEveryInterval(const QString& info, double interval) override
    {
        return handler().stepProgressEveryInterval(info, interval);
    }
    bool shouldStopProgress() const override { return handler().shouldStopProgress(); }
    void endProgress() override { handler().endProgress(); }

private:
    // Fetched anew on each call, so the adapter holds no state and one static instance can serve
    // each import.
    static ZaroProgressHandler& handler() { return ZaroProgressHandler::sharedInstance(); }
};

// Not owned: whoever installs it must keep it alive until setShared is called with another pointer
// or null.
ImportServices* g_installed = nullptr;

// Turns a placeholder's value into text. A dictionary stands for a link, of which only the name is
// used; a value QVariant cannot convert gives an empty string, which removes the placeholder from
// the text.
QString replacementText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap link = value.toMap();
        return link.value(QStringLiteral("name")).toString();
    }
    return value.toString();
}

} // namespace

ImportServices::~ImportServices() = default;

ImportServices* ImportServices::shared()
{
    static ImportServices defaults;
    return g_installed ? g_installed : &defaults;
}

void ImportServices::setShared(ImportServices* services)
{
    g_installed = services;
}

ImportProgress* ImportServices::progress()
{
    static SharedProgress shared;
    return &shared;
}

quint32 ImportServices::whatFiles() const
{
    return quint32(ZaroPreferences::standardPreferences().whatFiles());
}

int ImportServices::encoding() const
{
    return ZaroPreferences::standardPreferences().encoding();
}

int ImportServices::filenameMode() const
{
    return ZaroPreferences::standardPreferences().filenameMode();
}

bool ImportServices::PDFThumbs() const
{
    return ZaroPreferences::standardPreferences().PDFThumbs();
}

bool ImportServices::imageThumbs() const
{
    return ZaroPreferences::standardPreferences().imageThumbs();
}

qint64 ImportServices::indexedTextLimit() const
{
    // Widened before multiplying: 2048 megabytes are 2147483648 bytes, one more than a signed
    // 32-bit integer holds.
    return qint64(ZaroPreferences::standardPreferences().indexedTextLimit()) * 1024 * 1024;
}

QString ImportServices::bundlePath() const
{
    // The install prefix: the folder above the program's "bin".
    QDir dir(QCoreApplication::applicationDirPath());
    // A program in "/opt/x/bin" gives "/opt/x"; one run from a folder of another name gives that
    // folder itself.
    if (dir.dirName() == QLatin1String("bin")) dir.cdUp();
    return dir.absolutePath();
}

std::optional<QVariantMap> ImportServices::metaDataForFile(const QString& path, void** plugin)
{
    // Cleared on each call, so the caller's variable cannot keep an earlier handle; the default
    // names no plug-in.
    if (plugin) *plugin = nullptr;
    return ZaroHelperClient::metaDataForFile(path);
}

std::optional<QVariantMap> ImportServices::storageForLastPathComponent(const QVariantMap& storage,
                                                                       const QString& name)
{
    auto it = storage.find(name);
    // The composed spelling is tried only when the exact name is missing. An exact match that is
    // no dictionary ends the search with nullopt.
    if (it == storage.end()) it = storage.find(varno::normalizedString(name));
    if (it == storage.end() || it->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return it->toMap();
}

QString ImportServices::storedTitle(const QVariantMap& entry) const
{
    return entry.value(QStringLiteral("title")).toString();
}

KRecord* ImportServices::lookupRecordWithStorage(const QVariantMap& entry,
                                                 const ImportRecordMap& map)
{
    QString key = entry.value(QStringLiteral("uuid")).toString();
    if (key.isEmpty()) key = entry.value(QStringLiteral("id")).toString();
    return key.isEmpty() ? nullptr : map.value(key);
}

KRecord* ImportServices::createGroup(KBase2& kbase, const QString& path,
                                     const std::optional<QVariantMap>& entry, KRecord* parent,
                                     ImportRecordMap* map, bool* replicated, bool indexOnly,
                                     bool isTemplate)
{
    if (replicated) *replicated = false;
    const bool rebuilding = kbase.rebuilding();
    // A temporary folder is imported as a copy, file by file, like its files:
    // an indexed group of it would keep a copy of the whole folder as well.
    // A name that is no UTF-8 cannot be kept as the group's path either.
    if (indexOnly && !rebuilding && (::isTemporaryPath(path) || platform::hasEscapedBytes(path)))
        indexOnly = false;
    KBase2::CreateOptions options;
    options.type = GroupType;
    options.group = parent;
    // Stays 0 when there is an entry, so addRecord then sets no label.
    unsigned label = 0;
    if (entry) {
        options.name = storedTitle(*entry);
        options.URL = entry->value(QStringLiteral("URL")).toString();
        options.comment = entry->value(QStringLiteral("comment")).toString();
        const QString stored = entry->value(QStringLiteral("path")).toString();
        options.path = rebuilding ? stored : (indexOnly || stored.isEmpty() ? path : stored);
        options.indexed =
            rebuilding ? entry->value(QStringLiteral("index")).toBool() : indexOnly;
    } else {
        options.name = KBase2Import::importTitleForFile(platform::displayNameOfPath(path), true);
        // The empty map replaces nothing in the default; it gives an override of replaceTitle the
        // chance to fill in placeholders of its own.
        if (isTemplate) options.name = replaceTitle(options.name, {});
        options.path = path;
        options.indexed = indexOnly;
        if (!rebuilding) {
            options.comment = varno::finderComment(path);
            label = labelForFile(path);
        }
    }
    if (options.name.isEmpty())
        options.name = KBase2Import::importTitleForFile(platform::displayNameOfPath(path), true);
    if (!path.isEmpty()) {
        const QVariantMap attributes = varno::fileAttributesAtPath(path, false);
        options.creation = attributes.value(varno::kFileCreationDate).toDateTime();
        options.modification = attributes.value(varno::kFileModificationDate).toDateTime();
    }
    KRecord* group = kbase.createGroupNamed(options);
    addRecord(kbase, group, parent, path, entry, label, isTemplate, map);
    return group;
}

void ImportServices::addRecord(KBase2& kbase, KRecord* record, KRecord* parent,
                               const QString& /*path*/, const std::optional<QVariantMap>& entry,
                               unsigned label, bool isTemplate, ImportRecordMap* map)
{
    if (!record) return;
    if (entry && map) {
        QString key = entry->value(QStringLiteral("uuid")).toString();
        if (key.isEmpty() || kbase.rebuilding()) key = entry->value(QStringLiteral("id")).toString();
        // A second record with the same key takes the first one's place in the map; without a key
        // the record is left out of it.
        if (!key.isEmpty()) map->insert(key, record);
    }
    if (label != 0) record->setLabel(label);
    if (isTemplate) {
        // One moment serves both dates, so they are equal. For a group this replaces the dates
        // createGroup took from the folder.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        record->setCreationDate(now);
        record->setModificationDate(now);
    }
    if (!kbase.rebuilding() && parent) record->applyPropertiesFrom(parent);
}

void ImportServices::writeMetaDataFileForRecord(KBase2& kbase, KRecord* record)
{
    kbase.writeMetaDataFileForRecord(record);
}

QString ImportServices::replaceTitle(const QString& title, const QVariantMap& placeholders)
{
    QString result = title;
    // A title is plain text, so no entities are made. Since replaceTemplate is virtual, an
    // override of it governs titles as well.
    replaceTemplate(result, placeholders, false);
    return result;
}

bool ImportServices::replaceTemplate(QString& text, const QVariantMap& placeholders, bool entities)
{
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it) {
        // An empty search string matches around each character: replacing it with "x" in "ab"
        // would give "xaxbx".
        if (it.key().isEmpty()) continue;
        QString replacement = replacementText(it.value());
        if (entities) replacement = replacement.toHtmlEscaped();
        text.replace(it.key(), replacement);
    }
    return true;
}

bool ImportServices::replaceTemplateInDocument(QTextDocument& document,
                                               const QVariantMap& placeholders)
{
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it) {
        if (it.key().isEmpty()) continue;
        const QString replacement = replacementText(it.value());
        QTextCursor cursor(&document);
        while (true) {
            // find selects the match and insertText replaces it, leaving the cursor behind the new
            // text. The search goes on from there, so a replacement that contains its own key,
            // such as "aa" for "a", does not loop for ever. A key that spans two paragraphs is not
            // found, because find searches block by block.
            cursor = document.find(it.key(), cursor, QTextDocument::FindCaseSensitively);
            if (cursor.isNull()) break;
            cursor.insertText(replacement);
        }
    }
    return true;
}
