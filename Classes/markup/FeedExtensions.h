#pragma once
// News feeds (RSS 0.9x/2.0, RSS 1.0 as RDF, Atom): telling them from web
// pages, and reading their items with one markup scan. The same scan either
// collects one dictionary per item or writes the feed's display page.
//
// The scan recognises elements by their tag names alone; a prefix such as
// "dc:" is part of the name.

#include "Classes/markup/MarkupScanner.h"
#include "Classes/urls/URL.h"
#include "platform/Base.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// How a text construct (a title, an author) is written: plain text, or
// escaped HTML or inline XHTML that a reader shows as text.
enum class FeedTextType { Text, Html, Xhtml };

// An element whose xml:base is in force until its end tag; depth counts the
// open elements of its name.
struct FeedBaseScope {
    QString name;
    varno::URLValue base;
    int depth = 1;
};

// State of Feed2HTMLHandler, on the driver's stack. Exactly one of html
// (display page mode) and items (item mode) is set.
struct FeedContext {
    varno::URLValue feedURL;         // resolves item links that begin with "/"
    qint64 contentStart = kNotFound; // just after the last opening CONTENT tag
    qint64 descriptionStart = kNotFound;
    QString* html = nullptr;
    QList<QVariantMap>* items = nullptr;
    QStringList tags; // the current item's categories
    QString itemTitle, itemDate, itemLink, itemDescription, itemContent, itemAuthor;
    QString pendingSection; // the last CDATA data not yet used
    bool isFeed = false;
    bool inItems = false;
    bool headWritten = false;
    bool inAuthor = false;
    // Where the content of the last opening TITLE, and of AUTHOR or NAME,
    // begins, and the type it declares.
    qint64 titleStart = kNotFound;
    FeedTextType titleType = FeedTextType::Text;
    qint64 authorStart = kNotFound;
    FeedTextType authorType = FeedTextType::Text;
    QList<FeedBaseScope> bases; // innermost last
};

// Context of RetrieveCompleteFeedHandler.
struct RetrieveCompleteFeedContext {
    bool isFeed = false;
    bool complete = false;
};

extern "C" {

// context: one bool, set when a feed root comes before HTML, HEAD or BODY.
bool RetrieveFeedHandler(const QString* string, const unichar* characters, Range nameRange,
                         Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
// context: RetrieveCompleteFeedContext.
bool RetrieveCompleteFeedHandler(const QString* string, const unichar* characters, Range nameRange,
                                 Range tagRange, qint64 textStart, MarkupTagKind kind,
                                 void* context);
// context: FeedContext. Needs a mutable scan.
bool Feed2HTMLHandler(const QString* string, const unichar* characters, Range nameRange,
                      Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// The item dictionary keys.
inline const QString kFeedItemTitle = QStringLiteral("title");
inline const QString kFeedItemDescription = QStringLiteral("description");
inline const QString kFeedItemContent = QStringLiteral("content");
inline const QString kFeedItemAuthor = QStringLiteral("author");
inline const QString kFeedItemDate = QStringLiteral("date");
inline const QString kFeedItemLink = QStringLiteral("link");
inline const QString kFeedItemCalendarDate = QStringLiteral("calendarDate");
inline const QString kFeedItemTags = QStringLiteral("tags");

// YES when a tag named RSS, FEED or rdf:RDF comes before any tag named HTML,
// HEAD or BODY.
bool isFeed(const QString& self);
// As isFeed; *complete (may be null) tells whether the root's end tag (or a
// self-closing root) was found.
bool isFeedComplete(const QString& self, bool* complete);

// One dictionary per item in document order: "title", "description",
// "content", "author", "date" (as written), "link" (QString, emptyString when
// missing), "calendarDate" (QDateTime, the time of the scan when the date is
// missing or unreadable) and, with categories, "tags" (QStringList). Links
// beginning with "/" are resolved against feedURL when it is given.
QList<QVariantMap> getItemsOfFeed(const QString& self, const URLValue& feedURL = URLValue());

// YES when the item carries no text of its own besides its title.
bool isEmptyFeedItem(const QVariantMap& self);

// The host of the news aggregation service whose redirect links
// ("http://<host>/news/url?...&url=http...") item mode unwraps; empty (the
// default) turns unwrapping off. The application sets it from its settings.
void setFeedRedirectHost(const QString& host);
QString feedRedirectHost();

// A date with its time in the user's conventions (the system locale's short
// form, local time).
QString stringFromDateTime(const QDateTime& date);

// The page title block, written once per feed page. The title is escaped.
QString feedTitleBlock(const QString& title);
// One item of a display or searchable page. A null link means no link (an
// empty one is a link); null or empty date and author give no date line.
// Title, date line, author and link are escaped; the article is the content
// (else the description) as HTML without inline frames, scripts, style
// elements, event attributes and script links.
QString feedItemBlock(const QString& link, const QString& title, const QString& date,
                      const QString& author, const QString& content, const QString& description);

// The article HTML of an item made safe to show: SCRIPT, STYLE, IFRAME,
// FRAME, OBJECT, EMBED, META, LINK and BASE tags go (SCRIPT and STYLE with
// their content), as do "on..." attributes and attributes whose value is a
// script URL. Other markup stays as written.
QString sanitizedFeedArticle(const QString& html);

} // namespace varno
