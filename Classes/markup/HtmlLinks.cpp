/*
 * Collects links, resource references and page facts from HTML by running one tag handler over a
 * markup scan. Each public function at the end picks a handler and its options, and a driver
 * (links, linksAndFrames or collect) sets up a context on its stack, runs the scan and copies the
 * results out. The handlers receive one tag at a time, and whatever must outlast a tag lives in
 * the context: the text gathered for an open anchor, the last BASE, or whether page markup has
 * been seen. Handler and context type must match, since the context travels as an untyped pointer.
 * Values pass through a cleaning step before they enter a LinkSet, so duplicates are judged on the
 * cleaned form.
 */
#include "Classes/markup/HtmlLinks.h"

#include "Classes/markup/HtmlMetaData.h"
#include "Classes/urls/LinkFilter.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringFinding.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "Classes/urls/URLStrings.h"

using namespace varno;

namespace {

QString attribute(const unichar* characters, Range tagRange, const char* name)
{
    return attributeOfTagCharacters(characters, tagRange, name);
}

// An opening tag of at least 3 units; end tags never give links.
bool isLinkTag(const unichar* characters, Range tagRange)
{
    // The length is tested first, so isOpeningTag never sees a range shorter than the smallest
    // named tag, "<a>".
    return tagRange.length >= 3 && isOpeningTag(characters, tagRange);
}

void addCleaned(LinkSet& links, const QString& value)
{
    // Null means the tag lacks the attribute. An empty but present value goes on to the cleaning,
    // whose null result also drops the link.
    if (value.isNull()) return;
    const QString link = normalizedStringURL(value);
    if (!link.isNull()) links.insert(link);
}

// Counterpart of addCleaned for LINK tags, whose HREF goes through normalizedRelLink instead.
void addRelLink(LinkSet& links, const QString& value)
{
    if (value.isNull()) return;
    const QString link = normalizedRelLink(value);
    if (!link.isNull()) links.insert(link);
}

// With the option off, REL is not even read. With it on, a substring match is enough, so
// REL="external NoFollow" counts, while a missing or empty REL lets the link through.
bool isNoFollow(const LinksContext* c, const unichar* characters, Range tagRange)
{
    if (!c->useRelNoFollow) return false;
    const QString rel = attribute(characters, tagRange, "REL");
    return !rel.isEmpty() && containsSubstringNoCase(rel, QStringLiteral("nofollow"));
}

void takeLink(LinksContext* c, const QString& href)
{
    if (href.isNull()) return;
    // The filter judges the HREF as written, before cleaning, and true means drop. Cleaning first
    // would change what filterLink gets to see.
    if (c->filter && filterLink(href)) return;
    addCleaned(c->links, href);
}

bool equalNoCase(const QString& a, const char* b)
{
    return !a.isNull() && isEqualToStringNoCase(a, QLatin1String(b));
}

QStringList listOf(const LinkSet& set)
{
    return set.list();
}

QStringList links(const QString& self, const QString& containing, bool useRelNoFollow, bool filter,
                  URLValue* baseURL)
{
    LinksContext c;
    c.filter = filter;
    c.useRelNoFollow = useRelNoFollow;
    // The handler tests containing for null, not for empty. Leaving it null here makes an empty
    // search text mean every anchor, rather than anchors whose text has to be gathered and
    // searched.
    if (!containing.isEmpty()) c.containing = containing;
    parseXmlWithHandler(self, RetrieveLinksHandler, &c, !c.containing.isNull());
    // Written even when the page has no BASE, in which case the caller's value is replaced by a
    // default URLValue.
    if (baseURL) *baseURL = c.pageBaseURL;
    return listOf(c.links);
}

QStringList linksAndFrames(const QString& self, bool includeLinks, bool* framesSet,
                           URLValue* baseURL, QString* favIcon, QString* title, QString* refresh,
                           QString* robots, QString* revisit, bool* isFeed)
{
    LinksAndFramesContext c;
    c.includeLinks = includeLinks;
    c.favIcon = favIcon;
    c.title = title;
    c.refresh = refresh;
    c.revisit = revisit;
    c.robots = robots;
    // The slots are cleared before the scan because the handler writes one only when it meets a
    // matching tag. Otherwise a caller reusing its variables would keep facts from an earlier
    // page.
    for (QString* slot : {favIcon, title, refresh, revisit})
        if (slot) *slot = QString();
    // Set apart from the other slots because the handler adds to robots instead of replacing it,
    // and tests it for empty to recognise the first directive.
    if (robots) *robots = QString(emptyString);
    parseXmlWithHandler(self, RetrieveLinksAndFramesHandler, &c, false);
    if (framesSet) *framesSet = c.framesSet;
    if (isFeed) *isFeed = c.isFeed;
    if (baseURL) *baseURL = c.pageBaseURL;
    return listOf(c.links);
}

// Only for handlers whose context is a LinkSet. One that expects LinksContext or
// LinksAndFramesContext would misread the memory.
QStringList collect(const QString& self, MarkupTagHandler handler)
{
    LinkSet set;
    parseXmlWithHandler(self, handler, &set, false);
    return listOf(set);
}

// Searches from up to but not including end, and gives kNotFound when from is already at end.
qint64 findInRange(const unichar* c, qint64 from, qint64 end, unichar what)
{
    for (qint64 i = from; i < end; ++i)
        if (c[i] == what) return i;
    return kNotFound;
}

// The first "@import" of the element, ASCII letters in either case.
qint64 findImport(const unichar* c, qint64 from, qint64 end)
{
    static const char word[] = "@import";
    const qint64 n = 7;
    // Stopping at i + n <= end keeps the inner loop from reading beyond the range. Only A to Z are
    // folded, by adding 32 ('I' is 73, 'i' is 105), so word must stay in lower case.
    for (qint64 i = from; i + n <= end; ++i) {
        qint64 k = 0;
        for (; k < n; ++k) {
            unichar u = c[i + k];
            if (u >= 'A' && u <= 'Z') u = unichar(u + 32);
            if (u != unichar(word[k])) break;
        }
        if (k == n) return i;
    }
    return kNotFound;
}

} // namespace

// Works in two ways. Without a search text, a link is taken as soon as its opening tag is seen.
// With one, the HREF is held in pendingHref while the anchor's text builds up, and the end tag
// decides.
extern "C" bool RetrieveLinksHandler(const QString*, const unichar* characters, Range nameRange,
                                     Range tagRange, qint64 textStart, MarkupTagKind, void* context)
{
    auto* c = static_cast<LinksContext*>(context);
    // Runs before any test of the name, so each tag inside an anchor hands over the text in front
    // of it. For "<a href=x>foo<b>bar</b></a>" the B tag adds "foo" and its end tag adds "bar",
    // giving "foobar".
    if (c->gathering && textStart < tagRange.location)
        c->anchorText += textBeforeTag(characters, tagRange, textStart);
    if (nameRange.location == kNotFound) return false;
    const bool containing = !c->containing.isNull();
    if (isTagNamed(characters, nameRange, "A")) {
        if (containing) {
            if (isLinkTag(characters, tagRange)) {
                // A new anchor discards one still open. In "<a href=1>one<a href=2>two</a>" the
                // text "one" is dropped here, so a search for "one" finds nothing and a search for
                // "two" gives 2.
                c->gathering = false;
                c->anchorText.clear();
                c->pendingHref = QString();
                // Must come after the reset above: gathering is then off, so neither this anchor's
                // text nor its end tag can yield a link.
                if (isNoFollow(c, characters, tagRange)) return false;
                c->pendingHref = attribute(characters, tagRange, "HREF");
                if (!c->pendingHref.isNull()) {
                    c->anchorText.reserve(128);
                    c->gathering = true;
                }
            } else {
                // An anchor with an empty HREF does gather text but is turned away here, as is one
                // without text.
                if (c->gathering && !c->pendingHref.isEmpty() && !c->anchorText.isEmpty() &&
                    containsSubstring(c->anchorText, c->containing, true))
                    takeLink(c, c->pendingHref);
                // Closes the anchor whether or not it matched, so a second end tag finds gathering
                // off and takes nothing.
                c->gathering = false;
                c->anchorText = QString();
                c->pendingHref = QString();
            }
        } else if (isLinkTag(characters, tagRange) && !isNoFollow(c, characters, tagRange)) {
            takeLink(c, attribute(characters, tagRange, "HREF"));
        }
        return false;
    }
    // End tags are dismissed only now because the anchor branch above needs them.
    if (!isLinkTag(characters, tagRange)) return false;
    if (!containing && isTagNamed(characters, nameRange, "AREA")) {
        if (!isNoFollow(c, characters, tagRange))
            takeLink(c, attribute(characters, tagRange, "HREF"));
    } else if (isTagNamed(characters, nameRange, "BASE")) {
        const QString href = attribute(characters, tagRange, "HREF");
        // Each later BASE with an HREF replaces the former one; a BASE without HREF leaves it
        // alone.
        if (!href.isNull()) c->pageBaseURL = baseURL(href);
    }
    return false;
}

extern "C" bool RetrieveLinksAndFramesHandler(const QString*, const unichar* characters,
                                              Range nameRange, Range tagRange, qint64 textStart,
                                              MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag || nameRange.location == kNotFound) return false;
    auto* c = static_cast<LinksAndFramesContext*>(context);
    // These tags settle the feed question: once markupSeen is set, an RSS or FEED tag further down
    // no longer makes the page a feed.
    if (isTagNamed(characters, nameRange, "HTML") || isTagNamed(characters, nameRange, "HEAD") ||
        isTagNamed(characters, nameRange, "BODY")) {
        c->markupSeen = true;
        return false;
    }
    if (!c->markupSeen &&
        (isTagNamed(characters, nameRange, "FEED") || isTagNamed(characters, nameRange, "RSS") ||
         isTagNamed(characters, nameRange, "RDF:RDF"))) {
        c->isFeed = true;
        return false;
    }
    const bool linkTag = isLinkTag(characters, tagRange);
    if (isTagNamed(characters, nameRange, "FRAME") || isTagNamed(characters, nameRange, "IFRAME")) {
        // Frame sources are collected whatever includeLinks says; that flag governs only A and
        // AREA below. Both kinds share one list in page order, with nothing to tell them apart.
        if (linkTag) addCleaned(c->links, attribute(characters, tagRange, "SRC"));
    } else if (isTagNamed(characters, nameRange, "A") ||
               isTagNamed(characters, nameRange, "AREA")) {
        if (linkTag && c->includeLinks)
            addCleaned(c->links, attribute(characters, tagRange, "HREF"));
    } else if (isTagNamed(characters, nameRange, "BASE")) {
        if (!linkTag) return false;
        const QString href = attribute(characters, tagRange, "HREF");
        if (!href.isNull()) c->pageBaseURL = baseURL(href);
    } else if (isTagNamed(characters, nameRange, "LINK")) {
        if (!c->favIcon) return false;
        const QString icon = getFavIcon(characters, nameRange, tagRange);
        // A null result keeps the icon found earlier, so an unrelated LINK cannot erase it.
        if (!icon.isNull()) *c->favIcon = icon;
    } else if (isTagNamed(characters, nameRange, "TITLE")) {
        // The title is read at the end tag, when its text lies just before the tag. A later TITLE
        // overwrites an earlier one.
        if (c->title && tagRange.length >= 4 && isClosingTag(characters, tagRange))
            *c->title = textBeforeTag(characters, tagRange, textStart);
    } else if (isTagNamed(characters, nameRange, "META")) {
        // When refresh was asked for, a matching tag ends here and its NAME is not looked at.
        if (c->refresh && equalNoCase(attribute(characters, tagRange, "HTTP-EQUIV"), "refresh")) {
            *c->refresh = contentValueOfTag(characters, tagRange);
            return false;
        }
        if (!c->robots && !c->revisit) return false;
        const QString name = attribute(characters, tagRange, "NAME");
        if (name.isNull()) return false;
        if (c->robots && equalNoCase(name, "robots")) {
            const QString value = contentValueOfTag(characters, tagRange);
            if (value.isNull()) return false;
            // The new value is compared with the whole text joined so far. "noindex", then
            // "NOINDEX", then "nofollow" gives "noindex,nofollow": the second equals the first
            // apart from case, the third is added after a comma.
            if (c->robots->isEmpty())
                *c->robots = value;
            else if (!isEqualToStringNoCase(*c->robots, value))
                *c->robots += QLatin1Char(',') + value;
        } else if (c->revisit && equalNoCase(name, "revisit-after")) {
            *c->revisit = contentValueOfTag(characters, tagRange);
        }
    }
    return false;
}

extern "C" bool RetrieveImagesHandler(const QString*, const unichar* characters, Range nameRange,
                                      Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag || !isLinkTag(characters, tagRange)) return false;
    auto& set = *static_cast<LinkSet*>(context);
    if (isTagNamed(characters, nameRange, "IMG")) {
        addCleaned(set, attribute(characters, tagRange, "SRC"));
    } else if (isTagNamed(characters, nameRange, "BODY")) {
        addCleaned(set, attribute(characters, tagRange, "BACKGROUND"));
    } else if (isTagNamed(characters, nameRange, "LINK")) {
        const QString rel = attribute(characters, tagRange, "REL");
        // The size test spares the searches for values shorter than "icon", the shorter of the two
        // words. "shortcut icon" and "image_src" both match.
        if (rel.size() >= 4 && (containsSubstringNoCase(rel, QStringLiteral("icon")) ||
                                containsSubstringNoCase(rel, QStringLiteral("image"))))
            addRelLink(set, attribute(characters, tagRange, "HREF"));
    }
    return false;
}

extern "C" bool RetrieveObjectsHandler(const QString*, const unichar* characters, Range nameRange,
                                       Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag || !isLinkTag(characters, tagRange)) return false;
    if (isTagNamed(characters, nameRange, "EMBED") || isTagNamed(characters, nameRange, "OBJECT"))
        addCleaned(*static_cast<LinkSet*>(context), attribute(characters, tagRange, "HREF"));
    return false;
}

// For STYLE and SCRIPT a usable SRC wins, and "@import" is looked for only without one. A tag
// therefore adds at most one link.
extern "C" bool RetrieveSheetsAndScriptsHandler(const QString*, const unichar* characters,
                                                Range nameRange, Range tagRange, qint64,
                                                MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag || !isLinkTag(characters, tagRange)) return false;
    auto& set = *static_cast<LinkSet*>(context);
    if (isTagNamed(characters, nameRange, "STYLE") || isTagNamed(characters, nameRange, "SCRIPT")) {
        // Cleaned here rather than through addCleaned because the outcome steers what follows: a
        // null result leads on to the "@import" search.
        const QString src = normalizedStringURL(attribute(characters, tagRange, "SRC"));
        if (!src.isNull()) {
            set.insert(src);
            return false;
        }
        const qint64 end = tagRange.location + tagRange.length;
        const qint64 import = findImport(characters, tagRange.location, end);
        if (import == kNotFound) return false;
        // The 7 skips "@import" itself. In '@import "a.css"' starting at 0, open is 8 and close is
        // 14, so 14 - 8 - 1 = 5 units are taken from 9. The form '@import url("a.css")' works too,
        // since anything before the first quote is passed over.
        const qint64 open = findInRange(characters, import + 7, end, '"');
        if (open == kNotFound) return false;
        const qint64 close = findInRange(characters, open + 1, end, '"');
        if (close == kNotFound) return false;
        // This QString constructor copies the units, so the link does not depend on the scanned
        // buffer.
        addCleaned(set, QString(reinterpret_cast<const QChar*>(characters + open + 1),
                                qsizetype(close - open - 1)));
    } else if (isTagNamed(characters, nameRange, "LINK")) {
        const QString rel = attribute(characters, tagRange, "REL");
        if (rel.size() >= 5 && (containsSubstringNoCase(rel, QStringLiteral("style")) ||
                                containsSubstringNoCase(rel, QStringLiteral("sheet")) ||
                                containsSubstringNoCase(rel, QStringLiteral("script"))))
            addRelLink(set, attribute(characters, tagRange, "HREF"));
    }
    return false;
}

namespace varno {

QStringList htmlLinksContaining(const QString& self, const QString& containing, bool useRelNoFollow,
                                URLValue* baseURL)
{
    return links(self, containing, useRelNoFollow, false, baseURL);
}

QStringList filteredHtmlLinksContaining(const QString& self, const QString& containing,
                                        bool useRelNoFollow, URLValue* baseURL)
{
    return links(self, containing, useRelNoFollow, true, baseURL);
}

QStringList htmlLinksBaseURL(const QString& self, URLValue* baseURL)
{
    // No search text and no REL test, so the HREF of each A and AREA is a candidate.
    return links(self, QString(), false, false, baseURL);
}

QStringList filteredHtmlLinksBaseURL(const QString& self, URLValue* baseURL)
{
    return links(self, QString(), false, true, baseURL);
}

QStringList htmlFramesBaseURL(const QString& self, URLValue* baseURL)
{
    return linksAndFrames(self, false, nullptr, baseURL, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
}

QStringList htmlFramesSet(const QString& self, bool* framesSet, URLValue* baseURL)
{
    return linksAndFrames(self, false, framesSet, baseURL, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
}

QStringList htmlFramesSet(const QString& self, bool* framesSet, URLValue* baseURL, QString* favIcon,
                          QString* title, QString* refresh, QString* robots, QString* revisit,
                          bool* isFeed)
{
    // Each null out-pointer also switches off the matching work in the handler, so callers should
    // pass only the slots they need.
    return linksAndFrames(self, false, framesSet, baseURL, favIcon, title, refresh, robots, revisit,
                          isFeed);
}

QStringList htmlLinksAndFramesBaseURL(const QString& self, URLValue* baseURL)
{
    return linksAndFrames(self, true, nullptr, baseURL, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
}

QStringList htmlLinksAndFramesSet(const QString& self, bool* framesSet, URLValue* baseURL)
{
    return linksAndFrames(self, true, framesSet, baseURL, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
}

QStringList htmlLinksAndFramesSet(const QString& self, bool* framesSet, URLValue* baseURL,
                                  QString* favIcon, QString* title, QString* refresh,
                                  QString* robots, QString* revisit, bool* isFeed)
{
    return linksAndFrames(self, true, framesSet, baseURL, favIcon, title, refresh, robots, revisit,
                          isFeed);
}

QStringList htmlImages(const QString& self)
{
    return collect(self, RetrieveImagesHandler);
}

QStringList htmlEmbeddedObjects(const QString& self)
{
    return collect(self, RetrieveObjectsHandler);
}

QStringList htmlStylesheetsAndScripts(const QString& self)
{
    return collect(self, RetrieveSheetsAndScriptsHandler);
}

} // namespace varno
