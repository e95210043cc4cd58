/*
 * Fetches web pages in the background and turns them into records, or into a bookmark's new title,
 * in three stages. A starting method checks the database and packs the job into a map; a static
 * worker fetches the page and adds what it found to a copy of that map; a completion on the main
 * thread looks up the group or bookmark again and changes the database. The map carries UUIDs and
 * plain values instead of record pointers, because records and even the database may be gone when
 * the download ends. Apart from this, articlesToRemove picks the outdated articles of a feed.
 */
#include "Zaro/scripting/bridge/KBase2Scripting.h"

#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/markup/HtmlMetaData.h"
#include "Classes/markup/MarkupData.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "Zaro/scripting/bridge/WorkerPool.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>

namespace {

// A missing, null, empty or blank name is not usable: "   " trims to nothing, so the worker asks
// for the page's title instead.
bool isUsableName(const QVariant& name)
{
    return !name.toString().trimmed().isEmpty();
}

// A capture that brought nothing back (the page did not load) makes no
// record; the log says so, without the address's login.
void logNothingCaptured(const QVariantMap& request, const char* kind)
{
    const QUrl url(request.value(KBase2Scripting::kURL).toString());
    platform::log(QStringLiteral("No %1 of %2 was captured: the page did not load.")
                      .arg(QLatin1String(kind), url.toString(QUrl::RemoveUserInfo)));
}

// Runs the worker on the pool and the completion on the main thread with
// the database found again by its ID (closed meanwhile: dropped).
bool startWorker(const QString& operation, quint32 kbaseID, const QVariantMap& request,
                 std::function<std::optional<QVariantMap>(const QVariantMap&, BridgeServices&)> work,
                 bool (KBase2Scripting::*completion)(const QVariantMap&))
{
    BridgeServices& services = BridgeServices::shared();
    // The answer is that of submit. How the download or the completion ended is not reported to
    // the caller, whose call may be long over by then.
    return services.workers().submit(
        operation, [request, work = std::move(work), completion, kbaseID, &services]() {
            std::optional<QVariantMap> result = work(request, services);
            // An empty completion stands for "nothing to store", so the database is left alone.
            if (!result) return WorkerPool::Completion();
            return WorkerPool::Completion([result = std::move(*result), completion, kbaseID] {
                KBase2* kbase = KBase2::kbaseWithID(kbaseID);
                if (!kbase) return;
                // A fresh object is made for the database just found, since the one that started
                // the job may no longer exist. It holds nothing but a reference, so making it
                // costs little.
                KBase2Scripting scripting(*kbase);
                (scripting.*completion)(result);
            });
        });
}

} // namespace

// Keeps a reference and no ownership, so it must not outlive the database.
KBase2Scripting::KBase2Scripting(KBase2& kbase) : m_kbase(kbase) {}

// --- Starting -------------------------------------------------------------------------------

bool KBase2Scripting::createWebDocumentFromURLInBackground(const QString& URL,
                                                           const QString& referrer,
                                                           const QString& userAgent,
                                                           const QString& name,
                                                           const QString& comment, KRecord* group,
                                                           const QVariant& tags)
{
    // These checks cover the moment of starting; destinationOfResult tests the database and the
    // group again when the download is done.
    if (m_kbase.readOnly() || URL.isEmpty() || !group) return false;
    QVariantMap request{{kURL, URL}, {kUUID, group->UUID()}};
    if (!referrer.isEmpty()) request.insert(kReferrer, referrer);
    if (!userAgent.isEmpty()) request.insert(kUserAgent, userAgent);
    // Unlike the other texts, a name that is empty but not null is passed on. The worker finds it
    // unusable and either replaces it with the page's title or removes it.
    if (!name.isNull()) request.insert(kName, name);
    if (!comment.isEmpty()) request.insert(kComment, comment);
    if (tags.isValid() && !tags.isNull()) request.insert(kTags, tags);
    // The setting is read here, on the main thread, and travels with the job.
    const bool snapshots = KRecordServices::shared()->webArchiveThumbs();
    // The lambda carries the setting along and fits the worker, which takes three parameters, to
    // the two that startWorker passes.
    return startWorker(
        QStringLiteral("_createWebDocumentFromURLInBackground:"), m_kbase.kbaseID(), request,
        [snapshots](const QVariantMap& r, BridgeServices& s) {
            return _createWebDocumentFromURLInBackground(r, s, snapshots);
        },
        &KBase2Scripting::_didDownloadWebDocument);
}

bool KBase2Scripting::createPDFDocumentFromURLInBackground(const QString& URL,
                                                           const QString& referrer,
                                                           const QString& userAgent,
                                                           const QString& name,
                                                           const QString& comment, bool paginated,
                                                           qint32 width, KRecord* group,
                                                           const QVariant& tags)
{
    if (m_kbase.readOnly() || URL.isEmpty() || !group) return false;
    // Pagination and width are put in unconditionally, while the optional texts below are left out
    // when they are empty.
    QVariantMap request{{kURL, URL}, {kUUID, group->UUID()}, {kPaginated, paginated},
                        {kWidth, width}};
    if (!referrer.isEmpty()) request.insert(kReferrer, referrer);
    if (!userAgent.isEmpty()) request.insert(kUserAgent, userAgent);
    if (!name.isNull()) request.insert(kName, name);
    if (!comment.isEmpty()) request.insert(kComment, comment);
    if (tags.isValid() && !tags.isNull()) request.insert(kTags, tags);
    return startWorker(QStringLiteral("_createPDFDocumentFromURLInBackground:"), m_kbase.kbaseID(),
                       request, &KBase2Scripting::_createPDFDocumentFromURLInBackground,
                       &KBase2Scripting::_didDownloadPDFDocument);
}

// Starts a fetch of the page behind a bookmark in order to replace the bookmark's title with the
// page's own.
bool KBase2Scripting::downloadPageTitle(KRecord* bookmark)
{
    if (m_kbase.readOnly() || !bookmark || !bookmark->isBookmark()) return false;
    const QString url = bookmark->stringURL();
    // The address must be present as text and also yield a usable URL. The text form travels with
    // the job, because _didDownloadPage compares it with the bookmark's address at that time.
    if (url.isEmpty() || bookmark->WebKitURL().absoluteString().isEmpty()) return false;
    const QVariantMap request{{kURL, url}, {kUUID, bookmark->UUID()}};
    return startWorker(QStringLiteral("_downloadPage:"), m_kbase.kbaseID(), request,
                       &KBase2Scripting::_downloadPage, &KBase2Scripting::_didDownloadPage);
}

// --- Workers --------------------------------------------------------------------------------

std::optional<QVariantMap> KBase2Scripting::_createWebDocumentFromURLInBackground(
    const QVariantMap& request, BridgeServices& services, bool snapshots)
{
    // The title is requested only when the caller gave no usable name, so a given name is not
    // overwritten.
    const bool askTitle = !isUsableName(request.value(kName));
    const BackgroundFetcher::WebArchive archive = services.fetcher().webArchive(
        request.value(kURL).toString(), request.value(kReferrer).toString(),
        request.value(kUserAgent).toString(), askTitle, snapshots,
        QSizeF(kSnapshotSide, kSnapshotSide));
    if (archive.data.isEmpty()) {
        logNothingCaptured(request, "web archive");
        return std::nullopt;
    }
    QVariantMap result = request;
    result.insert(kData, archive.data);
    // With a blank name and the page title "News", the record is called "News". Without a title
    // the key is removed, so the completion passes a null name instead of the blanks.
    if (askTitle) {
        if (!archive.title.isEmpty())
            result.insert(kName, archive.title);
        else
            result.remove(kName);
    }
    // The key is left out when there is no picture; the completion takes its presence as the sign
    // to set a thumbnail.
    if (snapshots && !archive.snapshot.isEmpty()) result.insert(kSnapshot, archive.snapshot);
    return result;
}

std::optional<QVariantMap> KBase2Scripting::_createPDFDocumentFromURLInBackground(
    const QVariantMap& request, BridgeServices& services)
{
    const bool askTitle = !isUsableName(request.value(kName));
    QString title;
    // A null title pointer tells the fetcher that no title is wanted; otherwise the title is
    // filled in by this call and read below.
    const QByteArray data = services.fetcher().pdf(
        request.value(kURL).toString(), request.value(kReferrer).toString(),
        request.value(kUserAgent).toString(), askTitle ? &title : nullptr,
        request.value(kPaginated).toBool(), request.value(kWidth).toInt());
    if (data.isEmpty()) {
        logNothingCaptured(request, "PDF document");
        return std::nullopt;
    }
    QVariantMap result = request;
    result.insert(kData, data);
    if (askTitle) {
        if (!title.isEmpty())
            result.insert(kName, title);
        else
            result.remove(kName);
    }
    return result;
}

std::optional<QVariantMap> KBase2Scripting::_downloadPage(const QVariantMap& request,
                                                          BridgeServices& services)
{
    const QString url = request.value(kURL).toString();
    const QByteArray data = services.fetcher().download(url, QString(), kTitleUserAgent);
    // A failed fetch ends without a log line here, unlike in the two capturing workers.
    if (data.isEmpty()) return std::nullopt;
    const QString markup =
        varno::stringWithMarkupData(data, QString(), kStringEncodingUTF8, url);
    const QString title = varno::normalizedHtmlTitle(markup);
    // A page without a title gives no result, so the bookmark keeps the name it has.
    if (title.isEmpty()) return std::nullopt;
    QVariantMap result = request;
    result.insert(kTitle, title);
    return result;
}

// --- Completions ----------------------------------------------------------------------------

KRecord* KBase2Scripting::destinationOfResult(const QVariantMap& result) const
{
    // The state is tested anew because time has passed since the start: the database may have
    // become read-only, or a rebuild may have begun.
    if (m_kbase.readOnly() || m_kbase.isRebuilding() || !m_kbase.isValid()) return nullptr;
    KRecord* group = m_kbase.recordWithUUID(result.value(kUUID).toString());
    // The group may have been deleted during the download. One that was merely moved is still
    // found, since the lookup goes by UUID. On null the completions drop the fetched data.
    if (!group || !m_kbase.containsRecord(group) || !group->canContainChildren()) return nullptr;
    return group;
}

bool KBase2Scripting::_didDownloadWebDocument(const QVariantMap& result)
{
    KRecord* group = destinationOfResult(result);
    if (!group) return false;
    // From here on every path has to reach _unlockBrainAndCommitDownload, or the lock stays held.
    // That is why the group is checked before this line and why a null record is still passed on
    // below.
    m_kbase.lockBrain();
    KBase2::CreateOptions options;
    options.data = result.value(kData).toByteArray();
    options.name = result.value(kName).toString();
    options.URL = result.value(kURL).toString();
    options.comment = result.value(kComment).toString();
    options.group = group;
    KRecord* record = m_kbase.createWebDocumentWithData(options);
    // The snapshot becomes the thumbnail only if the created record really is a web archive. A
    // snapshot that cannot be decoded is skipped and the record is kept.
    if (record && result.contains(kSnapshot) && record->isWebArchive()) {
        const varno::ImagePtr snapshot = varno::initWithData(result.value(kSnapshot).toByteArray());
        if (snapshot) m_kbase.setThumbnailForImage(snapshot, false, record);
    }
    return _unlockBrainAndCommitDownload(record, group, result.value(kTags));
}

bool KBase2Scripting::_didDownloadPDFDocument(const QVariantMap& result)
{
    KRecord* group = destinationOfResult(result);
    if (!group) return false;
    const QByteArray data = result.value(kData).toByteArray();
    const varno::ImagePtr picture = varno::initWithData(data);
    // Decoded and tested before the lock is taken, so a damaged PDF can return early with nothing
    // to undo.
    if (!picture || !varno::isReallyValid(*picture)) return false;
    m_kbase.lockBrain();
    KBase2::CreateOptions options;
    options.type = PDFType;
    options.image = picture;
    options.data = data;
    options.name = result.value(kName).toString();
    options.URL = result.value(kURL).toString();
    options.comment = result.value(kComment).toString();
    options.group = group;
    KRecord* record = m_kbase.createImageOfType(options);
    return _unlockBrainAndCommitDownload(record, group, result.value(kTags));
}

// Second half of both document completions, entered with the lock held and with a record that is
// null when creation failed.
bool KBase2Scripting::_unlockBrainAndCommitDownload(KRecord* record, KRecord* group,
                                                    const QVariant& tags)
{
    BridgeServices& services = BridgeServices::shared();
    // Feeds take a shorter path: the record is told its group and committed, with no sound or
    // arrival notice, and the tags are not used.
    if (group && group->isFeed()) {
        if (record) record->createdInGroup(group);
        return m_kbase.unlockBrainAndCommitRecord(record, KOperationCreate, false);
    }
    if (record)
        services.recordArrived();
    else
        services.beep();
    // Called for a null record too, because the caller's lock is still held at this point.
    return services.commitNewNote(m_kbase, record, tags);
}

// Makes the same state checks as destinationOfResult but looks for a bookmark, not a group. It
// changes one title and does not take the lock that the document completions use.
bool KBase2Scripting::_didDownloadPage(const QVariantMap& result)
{
    if (m_kbase.readOnly() || m_kbase.isRebuilding() || !m_kbase.isValid()) return false;
    KRecord* record = m_kbase.recordWithUUID(result.value(kUUID).toString());
    // The bookmark may have been deleted while its page was loading.
    if (!record || !record->isBookmark()) return false;
    // The user changed the address meanwhile: the title is not the page's.
    if (record->stringURL() != result.value(kURL).toString()) return false;
    return m_kbase.setTitle(result.value(kTitle).toString(), record, true);
}

// --- Feeds ----------------------------------------------------------------------------------

bool KBase2Scripting::removeUnreadArticles()
{
    // Defaults to false, so unread articles are kept until the setting is switched on.
    return platform::UserDefaults::standardUserDefaults().boolForKey(kRemoveUnreadArticlesKey,
                                                                     false);
}

// Collects the outdated articles without removing them, so the table is not changed while it is
// being walked. The age is in seconds.
QList<KRecord*> KBase2Scripting::articlesToRemove(KRecord* feed, double age)
{
    // Written as a negated comparison so that NaN is refused too; age <= 0.0 would let it through.
    if (!(age > 0.0) || !feed || !feed->isFeed() || feed->locked() || !feed->childTable())
        return {};
    // An age of 86400 gives -86400000 milliseconds, a cut-off exactly one day ago, in UTC.
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addMSecs(qint64(-age * 1000.0));
    const bool unreadToo = removeUnreadArticles();
    QList<KRecord*> old;
    for (kernel::Node* node : feed->tableChildren()) {
        auto* article = static_cast<KRecord*>(node);
        const QDateTime created = article->creationDate();
        // An article without a valid date is kept, as is one created exactly at the cut-off.
        if (!created.isValid() || created >= cutOff) continue;
        if (article->locked()) continue;
        // Unread articles survive whatever their age unless the setting, read once before the
        // loop, includes them.
        if (!unreadToo && article->isUnread()) continue;
        old << article;
    }
    return old;
}
