#pragma once
// Web content fetched without blocking the interface: a page captured as a
// web archive or a PDF document in the background and filed into a group,
// and a new bookmark's page fetched for its title. Each request is a
// dictionary handed to a worker of the bounded pool, which talks only to
// the downloader; the record is made on the main thread under the brain
// lock, after checking again that the database and the group are still
// there. Also the hooks for triggered scripts and feed refreshing, which do
// nothing in this program, and the rule that picks old feed articles.

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

class KBase2;
class KRecord;
class BridgeServices;

class KBase2Scripting {
public:
    // Request and result keys.
    static inline const QString kURL = QStringLiteral("URL");
    static inline const QString kUUID = QStringLiteral("UUID");
    static inline const QString kReferrer = QStringLiteral("Referrer");
    static inline const QString kUserAgent = QStringLiteral("USERAGENT");
    static inline const QString kName = QStringLiteral("NAME");
    static inline const QString kComment = QStringLiteral("COMMENT");
    static inline const QString kTags = QStringLiteral("TAGS");
    static inline const QString kPaginated = QStringLiteral("PAGINATED");
    static inline const QString kWidth = QStringLiteral("WIDTH");
    static inline const QString kData = QStringLiteral("DATA");
    static inline const QString kSnapshot = QStringLiteral("SNAPSHOT");
    static inline const QString kTitle = QStringLiteral("Title");
    static inline const QString kTitleUserAgent = QStringLiteral(
        "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en) AppleWebKit (KHTML, like Gecko)");
    static constexpr double kSnapshotSide = 256.0;
    // The setting that lets articlesToRemove include unread articles.
    static inline const QString kRemoveUnreadArticlesKey = QStringLiteral("RemoveUnreadArticles");

    explicit KBase2Scripting(KBase2& kbase);

    // Nothing happens for a read-only database, no URL or no group; the
    // caller is not told whether the capture succeeds. YES when a worker
    // took the request.
    bool createWebDocumentFromURLInBackground(const QString& URL, const QString& referrer,
                                              const QString& userAgent, const QString& name,
                                              const QString& comment, KRecord* group,
                                              const QVariant& tags);
    bool createPDFDocumentFromURLInBackground(const QString& URL, const QString& referrer,
                                              const QString& userAgent, const QString& name,
                                              const QString& comment, bool paginated, qint32 width,
                                              KRecord* group, const QVariant& tags);
    // For a bookmark made without a title. YES when a worker took it.
    bool downloadPageTitle(KRecord* bookmark);

    // --- Workers (any thread; touch no database state) --------------------------------------
    // The result dictionary, or nothing when the request ends silently.
    static std::optional<QVariantMap> _createWebDocumentFromURLInBackground(
        const QVariantMap& request, BridgeServices& services, bool snapshots);
    static std::optional<QVariantMap> _createPDFDocumentFromURLInBackground(
        const QVariantMap& request, BridgeServices& services);
    static std::optional<QVariantMap> _downloadPage(const QVariantMap& request,
                                                    BridgeServices& services);

    // --- Completions (main thread) ----------------------------------------------------------
    bool _didDownloadWebDocument(const QVariantMap& result);
    bool _didDownloadPDFDocument(const QVariantMap& result);
    bool _didDownloadPage(const QVariantMap& result);
    bool _unlockBrainAndCommitDownload(KRecord* record, KRecord* group, const QVariant& tags);

    // --- Hooks: nothing runs here ----------------------------------------------------------
    static void refreshFeeds(const QVariant&) {}
    static void executeTriggeredScriptForRecord(KRecord*) {}
    static void cancelPreviousPerformRequestsForRecord(KRecord*) {}
    static void invalidateScriptsCache() {}
    static bool executingTriggeredScript() { return false; }
    void refreshFeed(const QVariant&) {}
    void refreshFeed(const QVariant&, bool /*setTitle*/) {}
    void refreshNextFeeds(const QVariant&) {}

    // --- Feeds ---------------------------------------------------------------------------
    // The feed's articles created longer than age seconds ago that are not
    // locked and (unless the setting says otherwise) not unread. Empty for
    // an age not above 0, no feed, a locked feed or one without children.
    static QList<KRecord*> articlesToRemove(KRecord* feed, double age);
    static bool removeUnreadArticles();

private:
    // The group still there and able to hold the result; null otherwise.
    KRecord* destinationOfResult(const QVariantMap& result) const;
    KBase2& m_kbase;
};
