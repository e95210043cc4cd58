/*
 * Supplies the default services: downloads through the helper program, the commit of new notes,
 * the badge and the capture of a pasteboard. A capture takes the brain lock, creates a record from
 * one form of the pasteboard and hands it to commitNewNote, which ends the lock whether or not a
 * record was made. Callers reach all this through shared(), which gives the installed
 * implementation if there is one and a built-in default otherwise.
 */
#include "Zaro/scripting/bridge/BridgeServices.h"

#include "Classes/markup/HtmlMetaData.h"
#include "Classes/markup/MarkupData.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/Badge.h"
#include "Zaro/scripting/bridge/WorkerPool.h"
#include "Classes/markup/HtmlToText.h"
#include "downloader/Downloader.h"
#include "platform/WebArchive.h"
#include "platform/gui/Keys.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>

BackgroundFetcher::~BackgroundFetcher() = default;
BridgeServices::~BridgeServices() = default;

namespace {

// The downloader helper: one proxy per call (the client hands them out
// under its lock), so workers never share one.
class HelperFetcher final : public BackgroundFetcher {
public:
    WebArchive webArchive(const QString& url, const QString& referrer, const QString& userAgent,
                          bool wantTitle, bool wantSnapshot, const QSizeF& thumbSize) override
    {
        WebArchive answer;
        std::unique_ptr<VarnoDownloaderProxy> downloader = Downloader::downloader();
        // Without a helper the answer stays empty, so callers tell failure by the empty data.
        if (!downloader) return answer;
        QByteArray snapshot;
        answer.data = downloader->downloadWebArchiveFrom(url, referrer, userAgent, QString(),
                                                         QString(), wantSnapshot ? &snapshot : nullptr,
                                                         thumbSize);
        if (wantSnapshot) answer.snapshot = snapshot;
        if (wantTitle && !answer.data.isEmpty()) {
            // The helper answers no title: the archive's page has it.
            const platform::WebArchive archive = platform::WebArchive::fromData(answer.data);
            if (!archive.isNull())
                answer.title = varno::normalizedHtmlTitle(archive.mainResource().text());
        }
        return answer;
    }
    QByteArray pdf(const QString& url, const QString& referrer, const QString& userAgent,
                   QString* title, bool paginated, int width) override
    {
        std::unique_ptr<VarnoDownloaderProxy> downloader = Downloader::downloader();
        if (!downloader) return {};
        // A width of 0 or less is replaced by 1024.
        const QByteArray data = downloader->downloadPDFFrom(url, referrer, userAgent, QString(),
                                                            QString(), nullptr, QSizeF(), paginated,
                                                            width > 0 ? width : 1024);
        // The title is read from the downloaded bytes themselves. When the download fails, the
        // caller's string is left untouched.
        if (title && !data.isEmpty()) {
            // Declared before the document so that it is destroyed after it; the document reads
            // from this buffer.
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument document;
            document.load(&buffer);
            *title = document.metaData(QPdfDocument::MetaDataField::Title).toString().trimmed();
        }
        return data;
    }
    QByteArray download(const QString& url, const QString& referrer,
                        const QString& userAgent) override
    {
        std::unique_ptr<VarnoDownloaderProxy> downloader = Downloader::downloader();
        if (!downloader) return {};
        return downloader->downloadURL(url, referrer, userAgent);
    }
};

// Null selects the defaults. The pointer is not owned, so whoever installs an object must reset
// this before destroying it.
BridgeServices* gShared = nullptr;

} // namespace

BackgroundFetcher& BackgroundFetcher::helper()
{
    // Has no members of its own, so one instance can serve several workers at once; C++ also makes
    // its first construction thread-safe.
    static HelperFetcher fetcher;
    return fetcher;
}

WorkerPool& BridgeServices::workers()
{
    return WorkerPool::shared();
}

// The caller must already hold the brain lock, and both paths release it. Tags are added before
// the commit so that they are saved with the new record.
bool BridgeServices::commitNewNote(KBase2& kbase, KRecord* record, const QVariant& tags)
{
    if (!record) {
        kbase.unlockBrain();
        return false;
    }
    if (tags.isValid() && !tags.isNull()) record->addTags(tags);
    return kbase.unlockBrainAndCommitRecord(record, KOperationCreate, true);
}

void BridgeServices::recordArrived()
{
    Badge& badge = Badge::shared();
    // Cancelled before counting: a reset still pending would otherwise fire shortly afterwards and
    // wipe out the new arrival.
    badge.cancelResetBadgeLabelDelayed();
    badge.increaseBadgeLabel();
}

void BridgeServices::beep()
{
    platform::beep();
}

bool BridgeServices::captureServicePasteboard(const QMimeData* pasteboard, KRecord* group,
                                              const QStringList& tags, const QString& title,
                                              bool plain, bool useWebArchive)
{
    // Everything that can refuse the capture is tested before the lock is taken, so these returns
    // have nothing to release.
    if (!group || !pasteboard) return false;
    auto* kbase = dynamic_cast<KBase2*>(group->recordBase());
    if (!kbase || kbase->readOnly()) return false;
    KBase2::CreateOptions options;
    options.name = title;
    options.group = group;
    kbase->lockBrain();
    KRecord* record = nullptr;
    // The forms are alternatives, not a sequence of attempts: if a web archive is asked for and
    // the pasteboard has none, the text is not tried and no record is made.
    if (useWebArchive) {
        options.data = pasteboard->data(QStringLiteral("application/x-webarchive"));
        if (!options.data.isEmpty()) record = kbase->createWebDocumentWithData(options);
    } else if (!plain && pasteboard->hasHtml()) {
        QTextDocument document;
        document.setHtml(pasteboard->html());
        record = kbase->createRichText(&document, QVariantMap(), options);
    } else if (pasteboard->hasText() || pasteboard->hasHtml()) {
        // HTML is converted to text only when the pasteboard offers no plain text. An empty result
        // creates no note.
        options.type = PlainTextType;
        options.text = pasteboard->hasText() ? pasteboard->text()
                                             : varno::stringByConvertingHtml2PlainText(pasteboard->html());
        if (!options.text.isEmpty()) record = kbase->createTextOfType(options);
    }
    // Reached with a null record too, since this call is what ends the lock. Empty tags are passed
    // as an invalid variant, which skips addTags.
    return commitNewNote(*kbase, record, tags.isEmpty() ? QVariant() : QVariant(tags));
}

BridgeServices& BridgeServices::shared()
{
    static BridgeServices defaults;
    // Looked up on each call, so a change through setShared takes effect at the next one; a
    // reference kept from earlier still points to the previous object.
    return gShared ? *gShared : defaults;
}

void BridgeServices::setShared(BridgeServices* services)
{
    gShared = services;
}
