/*
 * Builds complete HTML pages around feeds and feed items, for display or for searching. Display
 * pages carry a style sheet, linked or inlined, whose path comes from a provider set at run time;
 * searchable pages have no style and leave out date and author. A whole feed goes through a tag
 * scan whose handler writes into the page, while items are assembled here from maps, one block
 * each. A link to the sheet can later be swapped for the sheet's text, which works only while the
 * link is written in the form that the search expects.
 */
#include "Classes/markup/FeedDisplay.h"

#include "Classes/markup/Entities.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace {

// Leaves the head open so that a style or meta element can follow; item pages close it with
// kHeadEnd.
const QLatin1String kPageHead(
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n");
const QLatin1String kHeadEnd("</head>\n<body>\n");
const QLatin1String kPageEnd("\n</body>\n</html>");
const QLatin1String kUnclosedHeadEnd("\n</head>\n</html>");
// Has to match the output of linkedStyle character for character, or the link is not found. For
// the same reason the sheet's path must end with the file name in kLinkEnd.
const QLatin1String
    kLinkStart("<link rel=\"stylesheet\" type=\"text/css\" href=\"file://localhost/");
const QLatin1String kLinkEnd(".feeds.stylesheet.css\"/>");
// Pages written elsewhere may link the sheet without the host.
const QLatin1String
    kHostlessLinkStart("<link rel=\"stylesheet\" type=\"text/css\" href=\"file:///");

QMutex s_providerMutex;
std::function<QString()> s_provider;

// The file URL written with the "localhost" host, the one form the inlining
// recognises.
QString localhostFileURL(const QString& path)
{
    QString url = varno::URLValue::fileURLWithPath(path).absoluteString();
    if (url.startsWith(QLatin1String("file:///"))) url.insert(7, QLatin1String("localhost"));
    return url;
}

QString linkedStyle(const QString& path)
{
    return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"") +
           varno::stringByConvertingCharactersToStandardEntities(localhostFileURL(path)) +
           QStringLiteral("\"/>\n");
}

// Null when the file cannot be read.
QString inlineStyle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QString text = QString::fromUtf8(file.readAll());
    return QStringLiteral("<style type=\"text/css\"><!--") + text + QStringLiteral("--></style>\n");
}

void appendStyle(QString& page, bool linked)
{
    const QString path = varno::linkableFeedStyleSheet();
    if (path.isEmpty()) return;
    // An unreadable file gives a null string, and appending that leaves the page without a style.
    page.append(linked ? linkedStyle(path) : inlineStyle(path));
}

QString itemValue(const QVariantMap& item, const QString& key)
{
    const auto it = item.constFind(key);
    // A missing key gives a null string, whereas a key that is present with a null text gives
    // emptyString.
    if (it == item.constEnd()) return QString();
    return it->toString().isNull() ? emptyString : it->toString();
}

QString itemBlock(const QVariantMap& item, bool withDateAndAuthor)
{
    return varno::feedItemBlock(
        itemValue(item, varno::kFeedItemLink), itemValue(item, varno::kFeedItemTitle),
        withDateAndAuthor ? itemValue(item, varno::kFeedItemDate) : QString(),
        withDateAndAuthor ? itemValue(item, varno::kFeedItemAuthor) : QString(),
        itemValue(item, varno::kFeedItemContent), itemValue(item, varno::kFeedItemDescription));
}

} // namespace

namespace varno {

QString linkableFeedStyleSheet()
{
    QMutexLocker locker(&s_providerMutex);
    // The provider runs with the mutex held. It must not call this function or the setter: QMutex
    // is not recursive, so the thread would wait for itself.
    return s_provider ? s_provider() : QString();
}

void setLinkableFeedStyleSheetProvider(std::function<QString()> provider)
{
    QMutexLocker locker(&s_providerMutex);
    s_provider = std::move(provider);
}

QString stringByConvertingFeed(const QString& self, const URLValue& feedURL, bool linked)
{
    if (self.isEmpty()) return self;
    QString page;
    page.reserve(self.size());
    page.append(kPageHead);
    // The style has to go in before the scan, while the page is still in its head.
    appendStyle(page, linked);
    FeedContext context;
    context.feedURL = feedURL;
    // The handler writes through this pointer, so page must outlive the scan.
    context.html = &page;
    if (!GetTagsOfString(&self, Feed2HTMLHandler, &context, true)) {
        platform::log(QStringLiteral("Feed of %1 units could not be scanned").arg(self.size()));
        return self;
    }
    // Whether the text is a feed is known only after the scan; if it is not, the page built so far
    // is dropped.
    if (!context.isFeed) return self;
    page.append(context.headWritten ? kPageEnd : kUnclosedHeadEnd);
    return page;
}

QString stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(const QString& self, bool linked)
{
    return stringByConvertingFeed(self, URLValue(), linked);
}

QString stringByConvertingItemToDisplayHTMLUsingLinkedStyleSheet(const QVariantMap& self,
                                                                 bool linked)
{
    return stringByConvertingItemToHTML(&self, true, linked);
}

QString stringByConvertingItemToDisplayHTML(const QVariantMap& self)
{
    return stringByConvertingItemToHTML(&self, true, true);
}

QString stringByConvertingItemToSearchableHTML(const QVariantMap& self)
{
    // The last argument has no effect here, because a style is added only for display.
    return stringByConvertingItemToHTML(&self, false, false);
}

QString stringByConvertingItemsToDisplayHTML(const QList<QVariantMap>& self)
{
    QString page(kPageHead);
    appendStyle(page, true);
    page.append(kHeadEnd);
    for (const QVariantMap& item : self)
        page.append(itemBlock(item, true));
    page.append(kPageEnd);
    return page;
}

QString stringByConvertingItemsToSearchableHTML(const QList<QVariantMap>& self)
{
    QString page(kPageHead);
    page.append(kHeadEnd);
    for (const QVariantMap& item : self)
        page.append(itemBlock(item, false));
    page.append(kPageEnd);
    return page;
}

QString stringByReplacingLinkedStyleSheet(const QString& self)
{
    qsizetype start = self.indexOf(kLinkStart);
    const qsizetype hostless = self.indexOf(kHostlessLinkStart);
    // Takes whichever form comes first: with hits at 120 and 80, start becomes 80. With no hit it
    // stays negative.
    if (start < 0 || (hostless >= 0 && hostless < start)) start = hostless;
    if (start < 0) return self;
    const qsizetype end = self.indexOf(kLinkEnd, start);
    if (end < 0) return self;
    // Through the line feed that follows the link element.
    const qsizetype stop = qMin(self.size(), end + kLinkEnd.size() + 1);
    QString page = self;
    // The range is capped at the page's size for a link that nothing follows. The inline style
    // ends with a line feed of its own, replacing the one removed here.
    page.remove(start, stop - start);
    const QString path = linkableFeedStyleSheet();
    if (!path.isEmpty()) {
        // Without a readable sheet the link is gone all the same and nothing takes its place.
        const QString style = inlineStyle(path);
        if (!style.isNull()) page.insert(start, style);
    }
    return page;
}

} // namespace varno

extern "C" {

QString stringByConvertingItemToHTML(const QVariantMap* item, bool display, bool linked)
{
    const QVariantMap empty;
    // A null item is treated as an empty map. Both operands are const lvalues of one type, so the
    // map is bound and not copied.
    const QVariantMap& dictionary = item != nullptr ? *item : empty;
    QString page(kPageHead);
    if (display) {
        appendStyle(page, linked);
        // The author's text is escaped below, so a double quote in it becomes "&quot;" and cannot
        // end the attribute.
        const auto author = dictionary.constFind(varno::kFeedItemAuthor);
        if (author != dictionary.constEnd())
            page.append(QStringLiteral("<meta name=\"author\" content=\"") +
                        varno::stringByConvertingCharactersToStandardEntities(author->toString()) +
                        QStringLiteral("\"/>"));
    }
    page.append(kHeadEnd);
    page.append(itemBlock(dictionary, display));
    page.append(kPageEnd);
    return page;
}

} // extern "C"
