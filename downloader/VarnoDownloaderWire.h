#pragma once
// VarnoDownloader on the wire: the operation names (the selectors), and the
// helper's side that turns a request into a call of an implementation.
//
// Arguments go in the selector's order; a nil string as null, sizes as
// sizes. An out argument travels as a flag (true: the caller wants it), and
// the reply of such an operation is a list: the result, then each out.
//   downloadWebArchiveFrom:…:fullSnapshot:forThumbsize:   [data, snapshot, title, MIME type]
//   downloadPDFFrom:…:fullSnapshot:forThumbsize:paginated:width:   [data, snapshot, title, MIME type]
// (the title and MIME type are by reference: sent as given, answered as found)
//   downloadURL:referrer:userAgent:MIMEType:encodingName:…   [data, MIME type, encoding]
// Operations without a result answer null.

#include "ZaroHelper/channel/HelperServer.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

class VarnoDownloader;

namespace downloaderwire {

inline constexpr char kWebArchiveFull[] =
    "downloadWebArchiveFrom:referrer:userAgent:pageTitle:MIMEType:fullSnapshot:forThumbsize:";
inline constexpr char kWebArchiveTitled[] = "downloadWebArchiveFrom:referrer:userAgent:pageTitle:";
inline constexpr char kWebArchive[] = "downloadWebArchiveFrom:referrer:userAgent:";
inline constexpr char kPDFFull[] = "downloadPDFFrom:referrer:userAgent:pageTitle:MIMEType:"
                                   "fullSnapshot:forThumbsize:paginated:width:";
inline constexpr char kPDFPaginated[] = "downloadPDFFrom:referrer:userAgent:pageTitle:paginated:width:";
inline constexpr char kPDFTitled[] = "downloadPDFFrom:referrer:userAgent:pageTitle:";
inline constexpr char kPDF[] = "downloadPDFFrom:referrer:userAgent:";
inline constexpr char kQueueContains[] = "queueContainsBackgroundSnapshot:";
inline constexpr char kRemoveFromQueue[] = "removeBackgroundSnapshotFromQueue:";
inline constexpr char kClearQueue[] = "clearBackgroundSnapshotQueue";
inline constexpr char kFullSnapshotInBackgroundFull[] =
    "downloadFullSnapshotInBackgroundFrom:referrer:userAgent:thumbsize:width:toPath:";
inline constexpr char kFullSnapshotInBackground[] =
    "downloadFullSnapshotInBackgroundFrom:thumbsize:toPath:";
inline constexpr char kSnapshotInBackgroundFull[] =
    "downloadSnapshotInBackgroundFrom:referrer:userAgent:thumbsize:width:toPath:";
inline constexpr char kSnapshotInBackground[] = "downloadSnapshotInBackgroundFrom:thumbsize:toPath:";
inline constexpr char kFullSnapshotFull[] =
    "downloadFullSnapshotFrom:referrer:userAgent:thumbsize:width:timeout:";
inline constexpr char kFullSnapshot[] = "downloadFullSnapshotFrom:thumbsize:";
inline constexpr char kSnapshotFull[] =
    "downloadSnapshotFrom:referrer:userAgent:thumbsize:width:timeout:";
inline constexpr char kSnapshot[] = "downloadSnapshotFrom:thumbsize:";
inline constexpr char kDownloadURLFull[] =
    "downloadURL:referrer:userAgent:MIMEType:encodingName:shouldUseCache:shouldHandleCookies:";
inline constexpr char kDownloadURL[] = "downloadURL:referrer:userAgent:";

// The longest reply frame the operation can answer; a longer one is damage.
qint64 maxReplySize(const QString& operation);

// Calls the operation on target, every one of the twenty selectors (the
// short forms with their fixed values). An unknown operation or arguments of
// the wrong number or type give an "NSInvalidArgumentException" reply.
helper::HelperResponse dispatchVarnoDownloader(VarnoDownloader& target, const QString& operation,
                                               const QVariantList& arguments);

} // namespace downloaderwire
