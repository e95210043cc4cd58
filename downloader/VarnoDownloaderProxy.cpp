/*
 * Turns each download or queue call into a selector with a list of arguments, has the task carry
 * it to the helper, and unpacks the reply. The calls all pass through send(), which keeps the
 * reply in m_lastReply and hands back a null variant on failure. The callers turn that null into
 * an empty list or a nil result, so a failure needs no branch of its own in them. Argument
 * positions and reply slots have to match what dispatchVarnoDownloader() reads and answers, so the
 * two sides must change together.
 */
#include "downloader/VarnoDownloaderProxy.h"

#include "downloader/VarnoDownloaderWire.h"

using helper::HelperReply;
using namespace downloaderwire;

namespace {

QVariant arg(const QString& s)
{
    // A null string goes as an invalid variant while an empty one stays a string, which keeps nil
    // and empty apart in the argument list.
    return s.isNull() ? QVariant() : QVariant(s);
}

QByteArray dataOf(const QVariant& v)
{
    // The exact type is checked because toByteArray() would also convert a string or a number;
    // such a slot, or a missing one, gives a null array instead.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QString textOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

// Stores the bare pointer and leaves m_keep empty, so nothing here extends the task's life. A null
// task is allowed: send() then reports a failure without calling anything.
VarnoDownloaderProxy::VarnoDownloaderProxy(helper::HelperTask* task, double timeout)
    : m_task(task), m_timeout(timeout)
{
}

// Copies the time-out once, so a later change in proxy does not reach this object.
VarnoDownloaderProxy::VarnoDownloaderProxy(const helper::HelperProxy& proxy)
    : m_task(proxy.task()), m_timeout(proxy.timeout())
{
}

// m_keep is declared before m_task and is therefore initialised first. The pointer has to be read
// from m_keep, since task is empty after the move.
VarnoDownloaderProxy::VarnoDownloaderProxy(std::shared_ptr<helper::HelperTask> task,
                                           double timeout)
    : m_keep(std::move(task)), m_task(m_keep.get()), m_timeout(timeout)
{
}

QVariant VarnoDownloaderProxy::send(const char* operation, const QVariantList& arguments)
{
    const QString op = QLatin1String(operation);
    if (!m_task) {
        // Starting from a fresh HelperReply drops the value of the call before; the exception
        // fields then let lastReply() explain a missing task like a failed call.
        m_lastReply = HelperReply();
        m_lastReply.exceptionName = QLatin1String(helper::kInvalidReceivePortException);
        m_lastReply.exceptionReason = QStringLiteral("no downloader");
        return QVariant();
    }
    // The reply is stored before it is judged, so lastReply() describes this call whether it
    // worked or not. The size limit depends on the operation: 65536 for a queue query, far more
    // for a page.
    m_lastReply = m_task->call(op, arguments, m_timeout, maxReplySize(op));
    return m_lastReply.isOk() ? m_lastReply.value : QVariant();
}

QByteArray VarnoDownloaderProxy::downloadWebArchiveFrom(const QString& url,
                                                        const QString& referrer,
                                                        const QString& userAgent,
                                                        const QString& pageTitle,
                                                        const QString& MIMEType,
                                                        QByteArray* fullSnapshot,
                                                        const QSizeF& forThumbsize)
{
    // The reply is [data, snapshot, title, MIME type], and this form drops the last two. After a
    // failure toList() is empty and value() gives invalid variants, so the results are nil and
    // nothing is read past the end.
    const QVariantList reply =
        send(kWebArchiveFull, {arg(url), arg(referrer), arg(userAgent), arg(pageTitle),
                               arg(MIMEType), fullSnapshot != nullptr, forThumbsize})
            .toList();
    // Written after a failed call too, so that the caller does not mistake an older snapshot for
    // this page's.
    if (fullSnapshot) *fullSnapshot = dataOf(reply.value(1));
    return dataOf(reply.value(0));
}

QByteArray VarnoDownloaderProxy::downloadPDFFrom(const QString& url, const QString& referrer,
                                                 const QString& userAgent,
                                                 const QString& pageTitle,
                                                 const QString& MIMEType,
                                                 QByteArray* fullSnapshot,
                                                 const QSizeF& forThumbsize, bool paginated,
                                                 int width)
{
    // Nine arguments, in the order the kPDFFull branch reads them: paginated at index 7 as a bool,
    // width at 8 as an int. The reader refuses other types there.
    const QVariantList reply =
        send(kPDFFull, {arg(url), arg(referrer), arg(userAgent), arg(pageTitle), arg(MIMEType),
                        fullSnapshot != nullptr, forThumbsize, paginated, width})
            .toList();
    if (fullSnapshot) *fullSnapshot = dataOf(reply.value(1));
    return dataOf(reply.value(0));
}

QByteArray VarnoDownloaderProxy::downloadWebArchiveFrom(const QString& url,
                                                        const QString& referrer,
                                                        const QString& userAgent,
                                                        QString* pageTitle, QString* MIMEType,
                                                        QByteArray* fullSnapshot,
                                                        const QSizeF& forThumbsize)
{
    // The title and MIME type are copied into the arguments before the call, a null pointer
    // counting as nil. Slots 2 and 3 of the reply are then written back through the same pointers.
    const QVariantList reply =
        send(kWebArchiveFull,
             {arg(url), arg(referrer), arg(userAgent), arg(pageTitle ? *pageTitle : QString()),
              arg(MIMEType ? *MIMEType : QString()), fullSnapshot != nullptr, forThumbsize})
            .toList();
    if (fullSnapshot) *fullSnapshot = dataOf(reply.value(1));
    if (pageTitle) *pageTitle = reply.value(2).toString();
    if (MIMEType) *MIMEType = reply.value(3).toString();
    return dataOf(reply.value(0));
}

QByteArray VarnoDownloaderProxy::downloadPDFFrom(const QString& url, const QString& referrer,
                                                 const QString& userAgent, QString* pageTitle,
                                                 QString* MIMEType, QByteArray* fullSnapshot,
                                                 const QSizeF& forThumbsize, bool paginated,
                                                 int width)
{
    // A null pageTitle or MIMEType only suppresses its own write-back; the reply keeps its four
    // slots, so the positions below do not shift.
    const QVariantList reply =
        send(kPDFFull, {arg(url), arg(referrer), arg(userAgent),
                        arg(pageTitle ? *pageTitle : QString()),
                        arg(MIMEType ? *MIMEType : QString()), fullSnapshot != nullptr,
                        forThumbsize, paginated, width})
            .toList();
    if (fullSnapshot) *fullSnapshot = dataOf(reply.value(1));
    if (pageTitle) *pageTitle = reply.value(2).toString();
    if (MIMEType) *MIMEType = reply.value(3).toString();
    return dataOf(reply.value(0));
}

bool VarnoDownloaderProxy::queueContainsBackgroundSnapshot(const QString& url)
{
    const QVariant v = send(kQueueContains, {arg(url)});
    // A failed call gives a null variant and so false, the same answer as for a URL that is not
    // queued; lastReply() tells the two apart.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

void VarnoDownloaderProxy::removeBackgroundSnapshotFromQueue(const QString& url)
{
    send(kRemoveFromQueue, {arg(url)});
}

void VarnoDownloaderProxy::clearBackgroundSnapshotQueue()
{
    // The list must stay empty, as the dispatcher refuses this operation with any argument.
    send(kClearQueue, {});
}

void VarnoDownloaderProxy::downloadFullSnapshotInBackgroundFrom(const QString& url,
                                                                const QString& referrer,
                                                                const QString& userAgent,
                                                                const QSizeF& thumbsize,
                                                                int width, const QString& toPath)
{
    // The reply acknowledges the request and carries no picture; the helper announces the end of
    // the job by a notification.
    send(kFullSnapshotInBackgroundFull,
         {arg(url), arg(referrer), arg(userAgent), thumbsize, width, arg(toPath)});
}

void VarnoDownloaderProxy::downloadSnapshotInBackgroundFrom(const QString& url,
                                                            const QString& referrer,
                                                            const QString& userAgent,
                                                            const QSizeF& thumbsize, int width,
                                                            const QString& toPath)
{
    send(kSnapshotInBackgroundFull,
         {arg(url), arg(referrer), arg(userAgent), thumbsize, width, arg(toPath)});
}

QByteArray VarnoDownloaderProxy::downloadFullSnapshotFrom(const QString& url,
                                                          const QString& referrer,
                                                          const QString& userAgent,
                                                          const QSizeF& thumbsize, int width,
                                                          double timeout)
{
    // Two separate limits apply: timeout travels as an argument for the helper, while m_timeout
    // bounds the wait for the reply. With a timeout of 60 and an m_timeout of 30 the wait can run
    // out first, and the result is nil.
    return dataOf(send(kFullSnapshotFull,
                       {arg(url), arg(referrer), arg(userAgent), thumbsize, width, timeout}));
}

QByteArray VarnoDownloaderProxy::downloadSnapshotFrom(const QString& url, const QString& referrer,
                                                      const QString& userAgent,
                                                      const QSizeF& thumbsize, int width,
                                                      double timeout)
{
    // The picture comes back as a bare value, not in a list, so dataOf() takes the reply directly.
    return dataOf(send(kSnapshotFull,
                       {arg(url), arg(referrer), arg(userAgent), thumbsize, width, timeout}));
}

QByteArray VarnoDownloaderProxy::downloadURL(const QString& url, const QString& referrer,
                                             const QString& userAgent, QString* MIMEType,
                                             QString* encodingName, bool shouldUseCache,
                                             bool shouldHandleCookies)
{
    // The two flags say which outs are wanted, but the reply has three slots either way: the
    // encoding name is in slot 2 even when the MIME type was not asked for.
    const QVariantList reply =
        send(kDownloadURLFull, {arg(url), arg(referrer), arg(userAgent), MIMEType != nullptr,
                                encodingName != nullptr, shouldUseCache, shouldHandleCookies})
            .toList();
    if (MIMEType) *MIMEType = textOf(reply.value(1));
    if (encodingName) *encodingName = textOf(reply.value(2));
    return dataOf(reply.value(0));
}
