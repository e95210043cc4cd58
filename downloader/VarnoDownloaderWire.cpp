/*
 * Serves requests on the helper's side: finds the selector, checks the arguments, calls the
 * matching method of the target and packs its result for the reply. The arguments are read through
 * a Reader that remembers a mistake instead of stopping, and each branch checks their number and
 * types before it touches the target, so a malformed request has no effect there. maxReplySize()
 * belongs to the calling side, which passes it to the task as the bound for a reply.
 */
#include "downloader/VarnoDownloaderWire.h"

#include "downloader/VarnoDownloader.h"

#include <QtCore/QSizeF>

namespace downloaderwire {
namespace {

// What the page operations can answer: the page (the download layer's
// largest body) and a snapshot beside it.
constexpr qint64 kPageReplySize = qint64(768) << 20;
// Room for the operations that answer a bool or null.
constexpr qint64 kSmallReplySize = 65536;

// Reads arguments by index and collects errors: once ok is false it stays false, so a branch can
// read everything in a row and ask count() once. What was read is meaningful only if count() then
// agrees. It refers to the list without copying it, so the list must outlive it.
struct Reader {
    const QVariantList& args;
    bool ok = true;

    QVariant at(int i)
    {
        // value() gives an invalid variant past the end, so a list that is too short is recorded
        // here without an out-of-range read.
        if (i >= args.size()) ok = false;
        return args.value(i);
    }
    QString string(int i)
    {
        const QVariant v = at(i);
        // Nil is a legitimate string argument and passes as a null string. A missing argument
        // looks the same at this point, but at() has already cleared ok for it.
        if (!v.isValid() || v.isNull()) return QString();
        if (v.typeId() != QMetaType::QString) ok = false;
        return v.toString();
    }
    QSizeF size(int i)
    {
        const QVariant v = at(i);
        if (v.typeId() == QMetaType::QSizeF) return v.toSizeF();
        // A whole-number size is widened, so 200 by 150 becomes 200.0 by 150.0. Null is not
        // accepted here, unlike for strings.
        if (v.typeId() == QMetaType::QSize) return QSizeF(v.toSize());
        ok = false;
        return QSizeF();
    }
    bool flag(int i)
    {
        const QVariant v = at(i);
        // Nothing is converted: the number 1 is refused, although toBool() would take it.
        if (v.typeId() != QMetaType::Bool) ok = false;
        return v.toBool();
    }
    int integer(int i)
    {
        const QVariant v = at(i);
        // Both integer widths pass; a double such as 1024.0 does not.
        if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong) ok = false;
        return v.toInt();
    }
    double number(int i)
    {
        const QVariant v = at(i);
        // Whole numbers count as well, so a timeout sent as 60 reads as 60.0.
        if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float &&
            v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong)
            ok = false;
        return v.toDouble();
    }
    // Ask this after the reads, since it reports what they found. Comparing the size catches
    // surplus arguments, which no read would notice: seven arguments to a six-argument form fail
    // here.
    bool count(int n) { return ok && args.size() == n; }
};

QVariant data(const QByteArray& d)
{
    // Only a null array becomes null; an empty one stays a byte array, so a page without content
    // differs from no page.
    return d.isNull() ? QVariant() : QVariant(d);
}

QVariant text(const QString& s)
{
    return s.isNull() ? QVariant() : QVariant(s);
}

helper::HelperResponse bad(const QString& operation)
{
    return helper::HelperResponse::exception(
        QStringLiteral("NSInvalidArgumentException"),
        QStringLiteral("%1 was sent arguments it does not take").arg(operation));
}

} // namespace

qint64 maxReplySize(const QString& operation)
{
    const QByteArray op = operation.toLatin1();
    // An operation left out of this list gets the page limit, so forgetting a short one only
    // loosens its bound, while listing one that returns a page would cap it at 65536.
    if (op == kQueueContains || op == kRemoveFromQueue || op == kClearQueue ||
        op == kFullSnapshotInBackgroundFull || op == kFullSnapshotInBackground ||
        op == kSnapshotInBackgroundFull || op == kSnapshotInBackground)
        return kSmallReplySize;
    return kPageReplySize;
}

helper::HelperResponse dispatchVarnoDownloader(VarnoDownloader& target, const QString& operation,
                                               const QVariantList& arguments)
{
    using helper::HelperResponse;
    const QByteArray op = operation.toLatin1();
    Reader r{arguments};
    // Read ahead of the branches because the URL comes first in every operation served here except
    // kClearQueue. A wrong type is only recorded now and refused by the branch's own check.
    const QString url = r.string(0);

    if (op == kWebArchiveFull || op == kWebArchiveTitled || op == kWebArchive) {
        const QString referrer = r.string(1), agent = r.string(2);
        QString title, mime;
        bool wantsSnapshot = false;
        QSizeF thumbsize;
        int n = 3;
        // n follows the form: 3 arguments for the plain one, 4 with a title, 7 for the full one.
        if (op != kWebArchive) title = r.string(3), n = 4;
        if (op == kWebArchiveFull) {
            mime = r.string(4);
            wantsSnapshot = r.flag(5);
            thumbsize = r.size(6);
            n = 7;
        }
        if (!r.count(n)) return bad(operation);
        QByteArray snapshot;
        if (op == kWebArchiveFull) {
            // The title and MIME type are by reference: they come back after the snapshot.
            const QByteArray result = target.downloadWebArchiveFrom(
                url, referrer, agent, &title, &mime, wantsSnapshot ? &snapshot : nullptr, thumbsize);
            // title and mime are read after the call, when they hold whatever the target put
            // there. A snapshot that was not wanted stays null but keeps its slot.
            return HelperResponse::value(
                QVariantList{data(result), data(snapshot), text(title), text(mime)});
        }
        // The short forms arrive here with a null mime, no snapshot and a default size. Passing
        // the strings themselves, not pointers, picks the overload that reports nothing back, and
        // the reply is the bare data.
        const QByteArray result = target.downloadWebArchiveFrom(
            url, referrer, agent, title, mime, wantsSnapshot ? &snapshot : nullptr, thumbsize);
        return HelperResponse::value(data(result));
    }
    if (op == kPDFFull || op == kPDFPaginated || op == kPDFTitled || op == kPDF) {
        const QString referrer = r.string(1), agent = r.string(2);
        QString title, mime;
        bool wantsSnapshot = false, paginated = false;
        QSizeF thumbsize;
        // Stands for the forms that carry no width.
        int width = VarnoDownloader::kDefaultWidth;
        int n = 3;
        if (op != kPDF) title = r.string(3), n = 4;
        // This form has no MIME type, snapshot or size, so paginated and width sit at 4 and 5
        // instead of 7 and 8.
        if (op == kPDFPaginated) {
            paginated = r.flag(4);
            width = r.integer(5);
            n = 6;
        } else if (op == kPDFFull) {
            mime = r.string(4);
            wantsSnapshot = r.flag(5);
            thumbsize = r.size(6);
            paginated = r.flag(7);
            width = r.integer(8);
            n = 9;
        }
        if (!r.count(n)) return bad(operation);
        QByteArray snapshot;
        if (op == kPDFFull) {
            const QByteArray result =
                target.downloadPDFFrom(url, referrer, agent, &title, &mime,
                                       wantsSnapshot ? &snapshot : nullptr, thumbsize, paginated, width);
            return HelperResponse::value(
                QVariantList{data(result), data(snapshot), text(title), text(mime)});
        }
        const QByteArray result =
            target.downloadPDFFrom(url, referrer, agent, title, mime,
                                   wantsSnapshot ? &snapshot : nullptr, thumbsize, paginated, width);
        return HelperResponse::value(data(result));
    }
    if (op == kQueueContains) {
        if (!r.count(1)) return bad(operation);
        // The answer has to stay a bool, as the proxy takes any other type for false.
        return HelperResponse::value(target.queueContainsBackgroundSnapshot(url));
    }
    if (op == kRemoveFromQueue) {
        if (!r.count(1)) return bad(operation);
        target.removeBackgroundSnapshotFromQueue(url);
        return HelperResponse::value(QVariant());
    }
    if (op == kClearQueue) {
        // count(0) would not do here: reading the URL from an empty list has already cleared r.ok,
        // so a correct request would be refused.
        if (!arguments.isEmpty()) return bad(operation);
        target.clearBackgroundSnapshotQueue();
        return HelperResponse::value(QVariant());
    }
    if (op == kFullSnapshotInBackgroundFull || op == kSnapshotInBackgroundFull) {
        const QString referrer = r.string(1), agent = r.string(2);
        const QSizeF thumbsize = r.size(3);
        const int width = r.integer(4);
        const QString path = r.string(5);
        if (!r.count(6)) return bad(operation);
        // Both selectors share one argument layout and differ only in the method called.
        if (op == kFullSnapshotInBackgroundFull)
            target.downloadFullSnapshotInBackgroundFrom(url, referrer, agent, thumbsize, width, path);
        else
            target.downloadSnapshotInBackgroundFrom(url, referrer, agent, thumbsize, width, path);
        return HelperResponse::value(QVariant());
    }
    if (op == kFullSnapshotInBackground || op == kSnapshotInBackground) {
        const QSizeF thumbsize = r.size(1);
        const QString path = r.string(2);
        if (!r.count(3)) return bad(operation);
        // The three-argument overloads of the interface supply a null referrer and user agent and
        // the default width of 1024.
        if (op == kFullSnapshotInBackground)
            target.downloadFullSnapshotInBackgroundFrom(url, thumbsize, path);
        else
            target.downloadSnapshotInBackgroundFrom(url, thumbsize, path);
        return HelperResponse::value(QVariant());
    }
    if (op == kFullSnapshotFull || op == kSnapshotFull) {
        const QString referrer = r.string(1), agent = r.string(2);
        const QSizeF thumbsize = r.size(3);
        const int width = r.integer(4);
        const double timeout = r.number(5);
        if (!r.count(6)) return bad(operation);
        return HelperResponse::value(data(
            op == kFullSnapshotFull
                ? target.downloadFullSnapshotFrom(url, referrer, agent, thumbsize, width, timeout)
                : target.downloadSnapshotFrom(url, referrer, agent, thumbsize, width, timeout)));
    }
    if (op == kFullSnapshot || op == kSnapshot) {
        const QSizeF thumbsize = r.size(1);
        if (!r.count(2)) return bad(operation);
        // The short overloads add the default width of 1024 and a timeout of 60 seconds.
        return HelperResponse::value(data(op == kFullSnapshot
                                              ? target.downloadFullSnapshotFrom(url, thumbsize)
                                              : target.downloadSnapshotFrom(url, thumbsize)));
    }
    if (op == kDownloadURLFull) {
        const QString referrer = r.string(1), agent = r.string(2);
        const bool wantsMIME = r.flag(3), wantsEncoding = r.flag(4);
        const bool cache = r.flag(5), cookies = r.flag(6);
        if (!r.count(7)) return bad(operation);
        // These stay null when not wanted, and the reply still has three slots, so the caller's
        // positions hold.
        QString mime, encoding;
        const QByteArray result =
            target.downloadURL(url, referrer, agent, wantsMIME ? &mime : nullptr,
                               wantsEncoding ? &encoding : nullptr, cache, cookies);
        return HelperResponse::value(QVariantList{data(result), text(mime), text(encoding)});
    }
    if (op == kDownloadURL) {
        const QString referrer = r.string(1), agent = r.string(2);
        if (!r.count(3)) return bad(operation);
        // The interface's defaults apply: no outs, no cache, no cookies. The reply is the bare
        // data, not a list.
        return HelperResponse::value(data(target.downloadURL(url, referrer, agent)));
    }
    // Reached when no branch knew the selector. The exception name is the same as for bad
    // arguments; the reason tells them apart.
    return helper::HelperResponse::exception(QStringLiteral("NSInvalidArgumentException"),
                                             QStringLiteral("nothing serves %1").arg(operation));
}

} // namespace downloaderwire
