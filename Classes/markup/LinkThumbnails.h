#pragma once
// A picture and a title for each link of a page, read in one scan: the
// picture that best stands for the link (decoration such as buttons,
// spacers, badges and site icons skipped, JPEGs preferred, a DIV or TD JPEG
// background taking the place of a GIF spacer) and a title from the link's
// text or its pictures' ALT and TITLE.

#include "Classes/markup/MarkupScanner.h"
#include "Classes/urls/URL.h"

#include <QtCore/QHash>
#include <QtCore/QString>

// Context of IconsHandler.
struct IconsContext {
    QHash<QString, varno::URLValue>* thumbs = nullptr; // null: not collected
    QHash<QString, QString>* titles = nullptr;         // null: not collected
    varno::URLValue baseURL;
    varno::URLValue linkURL; // the open link
    QString linkString;      // its absolute string
    QString divBackground;   // background picture of the last DIV
    QString tdBackground;    // BACKGROUND of the last TD
    qint64 linkTextStart = kNotFound;
    quint32 googleBits = 7; // 4: anchors allowed
    bool googleTags = false;
    const QString* text = nullptr; // the page
};

extern "C" {

// Never stops the scan.
bool IconsHandler(const QString* string, const unichar* characters, Range nameRange, Range tagRange,
                  qint64 textStart, MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// thumbs: absolute URL string of a link or picture -> the picture for it;
// titles: absolute URL string of a link, LINK/AREA target or picture -> its
// title (trimmed, white runs made one blank). Either may be null; with both
// null nothing is scanned. The dictionaries are cleared first. URLs are
// resolved against baseURL. googleTags obeys "googleoff: anchor" comments:
// links between them get neither title nor thumbnail.
void getLinkThumbs(const QString& self, QHash<QString, URLValue>* thumbs,
                   QHash<QString, QString>* titles, const URLValue& baseURL, bool googleTags);

} // namespace varno
