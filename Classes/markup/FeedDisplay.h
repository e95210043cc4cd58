#pragma once
// Pages that show a feed or its items: the display form (with the user's
// feed style sheet) and the plainer searchable form used for the index, and
// the rewriting of a display page so that it carries its style sheet inline.
//
// Display pages mark their parts with the CSS classes page_header,
// page_title, feed_header, feed_link, feed_date and feed_article.

#include "Classes/markup/FeedExtensions.h"
#include "Classes/urls/URL.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

namespace varno {

// The path of the user's feed style sheet, or null for none. The
// application installs a provider that reads its settings; without one
// there is no style sheet. For inlining to recognise linked pages, the
// file's name ends in ".feeds.stylesheet.css".
QString linkableFeedStyleSheet();
void setLinkableFeedStyleSheetProvider(std::function<QString()> provider);

// The display page of a feed text, or the receiver itself when it is no feed.
// linked: link the style sheet file; else carry its text inline.
QString stringByConvertingFeed(const QString& self, const URLValue& feedURL, bool linked);
QString stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(const QString& self, bool linked);

// Pages of one item dictionary (as getItemsOfFeed gives them).
QString stringByConvertingItemToDisplayHTMLUsingLinkedStyleSheet(const QVariantMap& self,
                                                                 bool linked);
QString stringByConvertingItemToDisplayHTML(const QVariantMap& self); // linked
QString stringByConvertingItemToSearchableHTML(const QVariantMap& self);

// Pages of a list of items; the display page always links its style sheet.
QString stringByConvertingItemsToDisplayHTML(const QList<QVariantMap>& self);
QString stringByConvertingItemsToSearchableHTML(const QList<QVariantMap>& self);

// The page with its linked feed style sheet ("file://localhost/..." or
// "file:///...", ending ".feeds.stylesheet.css") replaced by the sheet's text
// inline (the link alone goes when the sheet cannot be read); the receiver
// itself when it links none.
QString stringByReplacingLinkedStyleSheet(const QString& self);

} // namespace varno

extern "C" {

// Behind the item page methods: display YES writes the display page (linked
// chooses the style form), NO the searchable page (linked ignored).
QString stringByConvertingItemToHTML(const QVariantMap* item, bool display, bool linked);

} // extern "C"
