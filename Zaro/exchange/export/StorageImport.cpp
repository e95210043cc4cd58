/*
 * Creates groups from folders and from the entries of storage lists, and completes new records
 * with what those entries hold. A group's entry is first looked up by its key, so one met again
 * joins a further parent instead of being made twice; otherwise the group is created and passed to
 * _addRecord(), which registers it under that key and applies the stored properties. The records
 * made so far and the UUIDs in use are kept in the reader between calls. Several choices turn on
 * whether the database is rebuilding: a rebuild goes by stored IDs and paths, an ordinary import
 * by the folder at hand.
 */
#include "Zaro/exchange/export/StorageImport.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/Paths.h"
#include "Classes/text/TypedDictionary.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/exchange/export/KBase2Templates.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Log.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Not owned: it must stay alive while installed, and null brings the defaults back.
StorageImportServices* g_services = nullptr;

const QString kUUID = QStringLiteral("UUID");
const QString kID = QStringLiteral("ID");

// A value of another type counts as missing: a number gives a null string and is not converted.
QString stringValue(const QVariantMap& entry, const QString& key)
{
    const QVariant value = entry.value(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// The dates of what stands at path, without following a link: its birth
// time where the file system keeps one, else its modification time.
void datesOfPath(const QString& path, QDateTime* creation, QDateTime* modification)
{
    struct statx st;
    // On failure both dates stay as the caller had them, so the creation options keep their
    // defaults.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_MTIME | STATX_BTIME, &st) != 0)
        return;
    auto toDate = [](const struct statx_timestamp& t) {
        // Nanoseconds are cut to whole milliseconds: 1000 s and 250000000 ns give 1000250.
        return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000,
                                              Qt::UTC);
    };
    *modification = toDate(st.stx_mtime);
    *creation = (st.stx_mask & STATX_BTIME) ? toDate(st.stx_btime) : *modification;
}

} // namespace

// --------------------------------------------------------------- services

StorageImportServices::~StorageImportServices() = default;

QString StorageImportServices::importTitleForFile(const QString& path, bool isFolder)
{
    const QString name = QFileInfo(path).fileName();
    // A dot in a folder's name starts no extension: a folder "Version 1.2" keeps its whole name,
    // while a file "report.txt" becomes "report".
    if (isFolder) return name;
    const QString stem = varno::stringByDeletingPathExtension(name);
    return stem.isEmpty() ? name : stem;
}

// Zero means no label; _addRecord() then leaves the record's label alone.
unsigned StorageImportServices::labelForFile(const QString&)
{
    return 0;
}

StorageImportServices* StorageImportServices::shared()
{
    static StorageImportServices defaults;
    return g_services ? g_services : &defaults;
}

void StorageImportServices::setShared(StorageImportServices* services)
{
    g_services = services;
}

// ------------------------------------------------------------- the reader

StorageImport::StorageImport(KBase2& kbase) : m_kbase(kbase) {}

// The key under which a record is remembered, null when the entry has no usable identity. An
// ordinary import prefers the UUID; a rebuild goes by ID alone, so two records that share a stored
// UUID stay apart.
QString StorageImport::keyOfStorage(const QVariantMap& entry, bool rebuilding)
{
    if (!rebuilding) {
        const QString uuid = stringValue(entry, kUUID);
        if (!uuid.isEmpty()) return uuid;
    }
    // The ID may be stored as text or as a number, and 42 and "42" both give "ID:42". The prefix
    // keeps an ID from being mistaken for a UUID of the same text.
    const QVariant id = entry.value(kID);
    switch (id.metaType().id()) {
    case QMetaType::QString:
        return id.toString().isEmpty() ? QString() : QStringLiteral("ID:") + id.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("ID:") + id.toString();
    default:
        return QString();
    }
}

KRecord* StorageImport::_lookupRecordWithStorage(const QVariantMap* entry) const
{
    if (!entry) return nullptr;
    const QString key = keyOfStorage(*entry, m_kbase.rebuilding());
    return key.isNull() ? nullptr : m_records.value(key);
}

// Without an entry the group is described by the folder itself, with one by the stored values. The
// result may be a group that existed before: one already made from the same entry, or a shared
// group during a rebuild. Null means that none could be made.
KRecord* StorageImport::_createGroup(const QString& path, const QVariantMap* entry,
                                     KRecord* parent, bool* replicated,
                                     const GroupOptions& options)
{
    if (replicated) *replicated = false;
    const bool rebuilding = m_kbase.rebuilding();
    KBase2::CreateOptions create;
    create.group = parent;
    unsigned label = 0;
    bool smart = false;

    if (!entry) {
        QString title = StorageImportServices::shared()->importTitleForFile(path, true);
        if (options.isTemplate)
            title = KBase2Templates(&m_kbase).replaceTitle(title, options.placeholders);
        create.name = title;
        create.path = path;
        if (!rebuilding) {
            if (KRecord::systemSupportsFinderData()) create.comment = varno::finderComment(path);
            label = StorageImportServices::shared()->labelForFile(path);
        }
        create.indexed = options.indexOnly;
    } else {
        // Must come before anything is created: a known entry only gains another parent, and
        // replicated tells the caller that the group is not new.
        if (KRecord* made = _lookupRecordWithStorage(entry)) {
            if (parent) parent->addChild(made, false);
            if (replicated) *replicated = true;
            return made;
        }
        // These names skip the shared group lookup. "Root" is cleared further down, while the
        // other three are kept as the group's table.
        static const QStringList reserved{"Root", "Group", "Feed", "Thread"};
        QString table = stringValue(*entry, QStringLiteral("table"));
        if (!table.isEmpty() && !reserved.contains(table)) {
            // Only a rebuild's own list may pour a folder into a shared group.
            if (!rebuilding) {
                platform::log(QStringLiteral("Import: the folder %1 names the shared group \"%2\"; "
                                             "it becomes a group of its own.")
                                  .arg(path, table.left(64)));
                // Without the table name the folder goes on as an ordinary group under its stored
                // title.
                table.clear();
            } else if (KRecord* shared = m_kbase.sharedGroupWithTableNamed(table)) {
                return shared;
            }
        }
        if (table == QLatin1String("Root")) table.clear();
        create.table = table;
        create.name = StorageList::storedTitle(*entry);
        create.URL = stringValue(*entry, QStringLiteral("URL"));
        create.comment = stringValue(*entry, QStringLiteral("comment"));
        // Outside a rebuild the group points at the folder imported, never
        // where the list says.
        create.path = rebuilding ? stringValue(*entry, QStringLiteral("path")) : path;
        // The conditions make a smart group; so does the stored kind, for
        // a smart group whose conditions were empty.
        smart = entry->contains(QStringLiteral("SmartGroup")) ||
                varno::unsignedIntForKey(*entry, QStringLiteral("type"), GroupType) == SmartGroupType;
        create.indexed = rebuilding ? varno::boolForKey(*entry, QStringLiteral("index"))
                                    : options.indexOnly;
    }

    // In a rebuild this is the stored path, which may be missing; the dates then keep their
    // defaults.
    if (!create.path.isEmpty()) datesOfPath(create.path, &create.creation, &create.modification);

    KRecord* group = nullptr;
    if (smart) {
        // Only these fields are handed on: a smart group gets no path, table or index setting from
        // the entry.
        KBase2::CreateOptions smartOptions;
        smartOptions.name = create.name;
        smartOptions.URL = create.URL;
        smartOptions.comment = create.comment;
        smartOptions.creation = create.creation;
        smartOptions.modification = create.modification;
        smartOptions.group = parent;
        group = m_kbase.createSmartGroupNamed(smartOptions);
    } else {
        create.type = GroupType;
        group = m_kbase.createGroupNamed(create);
    }
    if (!group) {
        platform::log(QStringLiteral("Import: no group could be made for %1.").arg(path));
        return nullptr;
    }
    _addRecord(group, parent, path, entry, label, options.isTemplate);
    return group;
}

// Tells whether a UUID belongs to another record. The database is walked once, at the first
// question; UUIDs given out afterwards are found through m_assignedUUIDs.
bool StorageImport::uuidIsTaken(const QString& uuid, const KRecord* record)
{
    if (!m_existingUUIDs) {
        m_existingUUIDs.emplace();
        kernel::Net* net = m_kbase.databaseNet();
        for (kernel::Node* node = net ? net->firstNeuronOfType(kernel::RowType) : nullptr;
             node && node->net() == net; node = node->nextNeuron()) {
            // The flag has to be tested before the cast below, since not every row need be a
            // KRecord. The record asked about is passed over, or its own UUID would count as
            // taken.
            if (!(node->flags() & kernel::kRecordFlag) || node == record) continue;
            const QString own = static_cast<KRecord*>(node)->UUID();
            if (!own.isEmpty()) m_existingUUIDs->insert(own);
        }
    }
    return m_existingUUIDs->contains(uuid) || m_assignedUUIDs.contains(uuid);
}

void StorageImport::_addRecord(KRecord* record, KRecord* parent, const QString& path,
                               const QVariantMap* entry, unsigned label, bool isTemplate)
{
    if (!record) return;
    const bool rebuilding = m_kbase.rebuilding();

    if (entry) {
        // The key comes from the entry, not from the record, whose UUID may still be replaced
        // below. Later entries with this key then find the record.
        const QString key = keyOfStorage(*entry, rebuilding);
        if (!key.isNull()) m_records.insert(key, record);
    }

    bool applied = false;
    if (entry) {
        applied = record->applyStorage(*entry, rebuilding);
        if (applied && rebuilding) {
            // Two records of one UUID would confuse item links, metadata
            // files and synchronisation.
            const QString uuid = record->UUID();
            if (uuid.isEmpty() || uuidIsTaken(uuid, record)) {
                if (!uuid.isEmpty())
                    platform::log(QStringLiteral("Import: the stored UUID %1 is taken; record %2 "
                                                 "gets a new one.")
                                      .arg(uuid)
                                      .arg(record->ID()));
                record->setUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            }
            // Entered only after the check above, which would otherwise find the record's own UUID
            // taken.
            m_assignedUUIDs.insert(record->UUID());
        }
        const QVariant thumbnail = entry->value(QStringLiteral("thumbdata"));
        if (applied && thumbnail.metaType().id() == QMetaType::QByteArray &&
            !thumbnail.toByteArray().isEmpty())
            m_kbase.setThumbnailData(thumbnail.toByteArray(),
                                     varno::boolForKey(*entry, QStringLiteral("isIcon")), record);
    }
    // Reached without an entry, and also when the stored properties could not be applied.
    if (!applied) {
        // A file's custom icon has no counterpart here; a preview stands in.
        if (!record->directlyThumbnailable() && record->isQuickLookThumbnailable() &&
            record->thumbnailsEnabled() && !path.isEmpty()) {
            if (varno::ImagePtr preview =
                    KBaseServices::shared()->previewForFile(path, 256, true))
                m_kbase.setThumbnailForImage(preview, true, record);
        }
        if (label != 0) record->setLabel(label);
    }
    // Comes after the stored properties, so that a template's record is dated by its addition even
    // if the file or the entry brought older dates.
    if (isTemplate) {
        const QDateTime added = record->additionDate();
        record->setCreationDate(added);
        record->setModificationDate(added);
    }
    // A rebuild keeps the stored properties as they are; otherwise the record takes on its
    // parent's as the last step.
    if (!rebuilding && parent) record->applyPropertiesFrom(parent);
}
