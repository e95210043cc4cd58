#pragma once
// A page saved by the web engine as MIME HTML (multipart/related) turned
// into a web archive: the first markup part (or the one the header's
// "Snapshot-Content-Location" names) is the main resource; further markup
// parts that stand for frames ("Content-ID" <frame-…>) become frame
// archives; every other part with a location is a subresource. Parts are
// decoded from base64, quoted-printable or taken as they are. Damaged input
// (no boundary, no parts, no markup) gives a null archive and a log line.

#include "platform/WebArchive.h"

#include <QtCore/QByteArray>

namespace webcapture {

platform::WebArchive webArchiveFromMimeHtml(const QByteArray& mhtml);

// The value of a parameter of a header value ("text/html; charset=UTF-8").
QByteArray headerParameter(const QByteArray& value, const QByteArray& name);
QByteArray decodeQuotedPrintable(const QByteArray& data);

} // namespace webcapture
