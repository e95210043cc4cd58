#pragma once
// Which links found in a page can lead to a document.

#include <QtCore/QString>

namespace varno {

// True when the link, as the page writes it, is not to be followed: the
// lone marks "#", "&", "-" and ":"; every "scheme:" link without a "/" after
// the colon except "feed:"; and "scheme:/" links of chat, data, system,
// script and the program's own schemes. Relative links, anchors and web,
// file, FTP and feed links answer false. Only the prefix is looked at; the
// link is never parsed or resolved. A file link on a remote page passes
// here, so crawlers must refuse those themselves.
bool filterLink(const QString& self);

} // namespace varno
