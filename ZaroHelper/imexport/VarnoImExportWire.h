#pragma once
// VarnoImExport on the wire: the operation names (the selectors), and the
// helper's side that turns a request into a call of an implementation.

#include "ZaroHelper/channel/HelperServer.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

class VarnoImExport;

namespace imexport {

inline constexpr char kMetaDataForFileOperation[] = "metaDataForFile:";
inline constexpr char kRTFDWithHTMLOperation[] = "RTFDWithHTML:baseURL:allowRemoteRequest:";
inline constexpr char kWriteRTFDDataOperation[] = "writeRTFDData:toFile:";
inline constexpr char kSearchableTextOfWebArchiveOperation[] = "searchableTextOfWebArchive:";
inline constexpr char kAttributedStringWithContentsOfFileOperation[] =
    "attributedStringWithContentsOfFile:";
inline constexpr char kPosterImageForMovieWithFileOperation[] = "posterImageForMovieWithFile:";
inline constexpr char kAttributedStringWithPDFOperation[] = "attributed:stringWithPDF:";
inline constexpr char kImageWithContentsOfFileOperation[] =
    "imageWithContentsOfFile:stringFromPDF:canUseSpotlight:";
inline constexpr char kPDFImageRepOfFileOperation[] = "PDFImageRepOfFile:";

// The longest reply frame the operation can answer (what the files it reads
// and the results it makes can come to); a longer one is damage. An unknown
// operation's replies are exceptions, which are short.
qint64 maxReplySize(const QString& operation);

// Calls the operation on target. An unknown operation or arguments of the
// wrong number or type give an "NSInvalidArgumentException" reply.
helper::HelperResponse dispatchVarnoImExport(VarnoImExport& target, const QString& operation,
                                             const QVariantList& arguments);

} // namespace imexport
