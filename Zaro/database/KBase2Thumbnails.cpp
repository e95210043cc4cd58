// The batch operations on records with the shared progress panel: making,
// updating and removing thumbnails, and copies converted to plain text,
// rich text or HTML.

#include "Zaro/database/KBase2.h"

#include "Classes/images/ImageThumbnails.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtGui/QTextDocument>

#include <exception>
#include <typeinfo>

namespace {

// The largest side of a thumbnail made here, in points.
constexpr int kThumbnailSize = 256;

// Keeps the order of the nodes and leaves out null ones and those that are not records, so the
// size of the result can serve as the count of the progress panel.
QList<KRecord*> recordsOf(const kernel::NodeArray& nodes)
{
    QList<KRecord*> records;
    records.reserve(qsizetype(nodes.count()));
    for (kernel::Node* node : nodes)
        if (node && node->isRecord())
            if (auto* record = dynamic_cast<KRecord*>(node)) records << record;
    return records;
}

QString localized(const char* text)
{
    return platform::localizedString("Localizable", QString::fromLatin1(text));
}

void logException(const char* operation, const std::exception& exception)
{
    // typeid on the reference names the class that was actually thrown, not std::exception. The
    // text of what() is taken as being in the local encoding.
    platform::logException(QString::fromLatin1(operation), QStringLiteral("KBase2"),
                           QString::fromLatin1(typeid(exception).name()),
                           QString::fromLocal8Bit(exception.what()));
}

} // namespace

// ---------------------------------------------------------------- thumbnails

ProgressHandler* KBase2::_beginThumbnailOperation(int operation, int count)
{
    ProgressHandler* progress = KBaseServices::shared()->sharedProgressHandler();
    // A panel already running belongs to another operation. With null returned, the work goes on
    // without steps and _endThumbnailOperation leaves that panel alone.
    if (!progress || progress->isProgressStarted()) return nullptr;
    // 0 creates, 1 updates, and anything else gets the title for removing.
    const char* title = operation == 0   ? "Creating Thumbnails"
                        : operation == 1 ? "Updating Thumbnails"
                                         : "Removing Thumbnails";
    progress->beginProgress(localized(title), count, true, false, true);
    return progress;
}

void KBase2::_endThumbnailOperation(ProgressHandler* progress)
{
    if (progress) progress->endProgress();
}

bool KBase2::applyThumbnailOperation(int operation, const QList<KRecord*>& records)
{
    const QList<KRecord*> deep = recordsOf(KRecord::makeDeepSelection(records));
    // Tested before the panel is begun, so a refused call never shows one.
    if (_readOnly || deep.isEmpty()) return false;
    ProgressHandler* progress = _beginThumbnailOperation(operation, int(deep.size()));
    const bool changed = _applyThumbnailOperation(operation, deep, progress);
    _endThumbnailOperation(progress);
    return changed;
}

bool KBase2::applyThumbnailOperationInAllKBases(int operation, const QList<KRecord*>& records)
{
    const QList<KBase2*>* kbases = KBases();
    const QList<KRecord*> deep = recordsOf(KRecord::makeDeepSelection(records));
    if (!kbases || deep.isEmpty()) return false;
    // One panel for all: each database steps it for its own records.
    ProgressHandler* progress = _beginThumbnailOperation(operation, int(deep.size()));
    bool changed = false;
    // The or-assignment calls each database even after one has reported a change; a
    // short-circuiting || would skip the rest.
    for (KBase2* kbase : *kbases)
        changed |= kbase->_applyThumbnailOperation(operation, deep, progress);
    _endThumbnailOperation(progress);
    return changed;
}

bool KBase2::_applyThumbnailOperation(int operation, const QList<KRecord*>& records,
                                      ProgressHandler* progress)
{
    // Tested again because applyThumbnailOperationInAllKBases comes here directly, and some of its
    // databases may be read-only.
    if (_readOnly || records.isEmpty()) return false;
    const KRecordServices* pictures = KRecordServices::shared();
    QList<KRecord*> changed;
    lockBrain();
    for (KRecord* record : records) {
        // Skipped before the step: with one panel for all databases, each record is counted once,
        // by the database it belongs to.
        if (!record || kbaseOfNode(record) != this) continue;
        // A false step ends the loop, but the records finished so far are still committed below.
        if (progress && !progress->stepProgress(record->title(), false)) break;
        if (!record->supportsThumbnailOperation(operation)) continue;
        bool stored = false;
        if (operation == 2) {
            // Storing empty data is how a thumbnail is removed; no file is needed for it.
            stored = setThumbnailData(QByteArray(), false, record);
        } else {
            // Creating and updating share this path and differ only in which records
            // supportsThumbnailOperation lets through. An empty path makes no picture in any
            // branch, so the record stays as it is.
            const QString path = record->existingPath();
            // A picture that cannot be made leaves the old thumbnail as it
            // is: storing none would remove it.
            if (record->isPDF()) {
                // An exception costs only this PDF: it is logged and the loop goes on, so the
                // unlock after the loop is still reached.
                try {
                    varno::ImagePtr picture =
                        path.isEmpty() ? nullptr : varno::initByReferencingFile(path);
                    if (picture && varno::isReallyValid(*picture))
                        stored = setImage(picture, true, QString(), nullptr, record);
                } catch (const std::exception& exception) {
                    logException("_applyThumbnailOperation:onRecords:progress:", exception);
                    continue;
                }
            } else if (record->isPicture()) {
                // Filled while the thumbnail is made from the file, then stored together with it.
                QVariantMap properties;
                varno::ImagePtr thumbnail =
                    path.isEmpty()
                        ? nullptr
                        : varno::thumbnailForFile(path, kThumbnailSize, true, true, &properties);
                if (thumbnail) stored = setImageThumbnail(thumbnail, properties, record);
            } else if (record->isQuickTime()) {
                varno::ImagePtr poster =
                    path.isEmpty() ? nullptr : pictures->posterImageForMovieWithFile(path);
                if (poster) stored = setThumbnailForImage(poster, false, record);
            } else {
                varno::ImagePtr preview =
                    path.isEmpty() ? nullptr : pictures->previewForFile(path, kThumbnailSize, true);
                if (preview) stored = setThumbnailForImage(preview, true, record);
            }
        }
        if (stored) changed << record;
    }
    // Runs even when nothing changed, since the lock has to be released; the flag then says that
    // there is nothing to commit. The list holds only the records whose thumbnail was stored or
    // removed.
    unlockBrainAndCommit(!changed.isEmpty(), KOperationThumbnail, changed);
    return !changed.isEmpty();
}

// ---------------------------------------------------------------- conversions

QList<KRecord*> KBase2::copyAndConvertRecords(const QList<KRecord*>& records, int kind,
                                              KRecord* group)
{
    // A group of another database is refused as a whole, before the panel opens or the lock is
    // taken.
    if (group && kbaseOfNode(group) != this) return {};
    return _copyAndConvertItems(records, kind, group);
}

QList<KRecord*> KBase2::copyAndConvertItems(const QList<ManagerItem*>& items, int kind)
{
    KBaseServices* services = KBaseServices::shared();
    QList<KRecord*> records;
    // Nulls are not filtered out: they take a step with an empty title and are then turned down by
    // _copyAndConvertRecord.
    for (ManagerItem* item : items)
        records << services->recordOfItem(item);
    return _copyAndConvertItems(records, kind, nullptr);
}

QList<KRecord*> KBase2::_copyAndConvertItems(const QList<KRecord*>& records, int kind,
                                             KRecord* group)
{
    QList<KRecord*> result;
    if (_readOnly) return result;
    KBaseServices* services = KBaseServices::shared();
    ProgressHandler* progress = services->sharedProgressHandler();
    // Only the call that began the panel ends it. When copyAndConvertRecordsInAllKBases has opened
    // one, it stays up across all databases.
    bool began = false;
    if (progress && !progress->isProgressStarted()) {
        progress->beginProgress(localized("Converting Documents"), int(records.size()), true, false,
                                true);
        began = true;
    }
    lockBrain();
    for (KRecord* record : records) {
        // The panel is asked anew for each record. If it is no longer running, the remaining
        // records are converted without steps; if a step is refused, the copies made so far are
        // kept and returned.
        if (progress && progress->isProgressStarted() &&
            !progress->stepProgress(record ? record->title() : QString(), false))
            break;
        if (KRecord* copy = _copyAndConvertRecord(record, kind, group)) result << copy;
    }
    if (!result.isEmpty()) {
        // The reload is requested while the lock is still held and covers all copies at once. With
        // no copies there is nothing to reload or flush, only the lock to release.
        services->reloadAfterOperation(*this, KOperationCreate, result, kReloadDelay);
        unlockBrainAndFlushAfterDelay();
    } else {
        unlockBrain();
    }
    if (began) progress->endProgress();
    return result;
}

QList<KRecord*> KBase2::copyAndConvertRecordsInAllKBases(const QList<KRecord*>& records, int kind)
{
    QList<KRecord*> result;
    const QList<KBase2*>* kbases = KBases();
    if (!kbases || records.isEmpty()) return result;
    ProgressHandler* progress = KBaseServices::shared()->sharedProgressHandler();
    bool began = false;
    if (progress && !progress->isProgressStarted()) {
        progress->beginProgress(localized("Converting Documents"), int(records.size()), true, false,
                                true);
        began = true;
    }
    // Each database gets its own records, as _copyAndConvertRecord turns down those of others. The
    // result is therefore ordered by database first and by the given order within each.
    for (KBase2* kbase : *kbases) {
        QList<KRecord*> own;
        for (KRecord* record : records)
            if (record && kbaseOfNode(record) == kbase) own << record;
        if (!own.isEmpty()) result << kbase->_copyAndConvertItems(own, kind, nullptr);
    }
    if (began) progress->endProgress();
    return result;
}

KRecord* KBase2::_copyAndConvertRecord(KRecord* record, int kind, KRecord* group)
{
    if (_readOnly || !record || kbaseOfNode(record) != this) return nullptr;
    if (group && kbaseOfNode(group) != this) return nullptr;
    // A record that cannot become this kind is passed over without an entry in the log, unlike a
    // conversion that was tried and failed.
    if (!record->convertableTo(kind)) return nullptr;
    KBaseServices* services = KBaseServices::shared();
    KRecord* copy = nullptr;
    // An exception ends this one copy; the caller gets null and carries on with the next record.
    try {
        CreateOptions options;
        options.URL = record->stringURL();
        options.comment = record->comment();
        // Into the group, else the incoming group (the copy then stands
        // beside its source as well).
        options.group = group ? group : incomingGroup();
        options.touch = true;
        options.indexed = false;
        if (kind == 0 || kind == 1) {
            // The title is put into the translated pattern, so a language can place it where it
            // likes. In English a record "Report" gives "Report text".
            options.name = localized("%@ text").replace(QLatin1String("%@"), record->title());
            if (kind == 0) {
                // A plain string: the copy is plain text.
                options.text = record->plainText();
                // Without a document the content comes from options.text alone.
                copy = createRichText(nullptr, {}, options);
            } else if (std::unique_ptr<QTextDocument> rich = record->richText()) {
                // The document stays owned by the unique_ptr and is freed after this branch. If
                // richText gives none, no copy is made and the failure is logged below.
                copy = createRichText(rich.get(), {}, options);
            }
        } else if (kind == 2) {
            // Empty HTML counts as a failure, so no empty page is created.
            const QString source = KRecordServices::shared()->convertRecord(*record, 2).toString();
            if (!source.isEmpty()) {
                options.type = HTMLType;
                options.text = source;
                options.name = localized("%@ HTML").replace(QLatin1String("%@"), record->title());
                copy = createMarkupOfType(options);
            }
        }
        if (copy) {
            // Copied first, then placed: without a given group the copy was created in the
            // incoming group, and here it goes to the groups that hold the source.
            copy->copyAttributesFrom(record);
            if (!group) copy->moveToGroups(record->parentContainers(), false);
        } else {
            // Reached when no branch made a copy, an unhandled kind included. A thrown exception
            // goes to the exception log instead.
            services->addRecordToLog(record, QStringLiteral("Conversion Failed"));
        }
    } catch (const std::exception& exception) {
        logException("_copyAndConvertRecord:to:inGroup:", exception);
        return nullptr;
    }
    return copy;
}
