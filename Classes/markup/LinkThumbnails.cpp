/*
 * Scans a page's markup once and fills two tables, one of pictures and one of titles, keyed by the
 * absolute addresses of links and of pictures. getLinkThumbs empties the tables, prepares an
 * IconsContext and starts the scan, which calls IconsHandler tag by tag. The context is the only
 * memory between calls: the open link and where its text starts, the latest DIV and TD
 * backgrounds, and the directive bits. An A tag opens a link, pictures met while it is open are
 * credited to it, and the next A tag, opening or closing, takes the text in between as its title.
 * The outcome therefore depends on the order of the tags in the page.
 */
#include "Classes/markup/LinkThumbnails.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/HtmlMetaData.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "Classes/urls/URLStrings.h"

#include <QtCore/QTextBoundaryFinder>

using namespace varno;

namespace {

// Pictures that decorate a page rather than stand for a link. Compared with
// the end of the picture's URL, ignoring case; for GIFs and JPEGs after its
// digits are removed.
const char* const kGifList[] = {"download.gif",
                                "prev.gif",
                                "next.gif",
                                "previous.gif",
                                "spacer.gif",
                                "space.gif",
                                "filler.gif",
                                "arrow.gif",
                                "_logo.gif",
                                "/rep.gif",
                                "/freevid_.gif",
                                "click.gif",
                                "triangle.gif",
                                "video_blank.gif",
                                "dload.gif",
                                "/dl.gif",
                                "/down.gif",
                                "/d.gif",
                                "/image.gif",
                                "/add_to_my_page.gif",
                                "play.gif",
                                "watch.gif",
                                "but.gif",
                                "qtime.gif",
                                "listen_off.gif",
                                "vcast_full.gif",
                                "video.gif",
                                "header_.gif",
                                "_button.gif",
                                "_butt.gif",
                                "icon_MOV_small.gif",
                                "wallpaper.gif",
                                "bfreecam.gif",
                                "freepreview.gif",
                                "videopreview.gif",
                                "freevid.gif",
                                "/preview.gif",
                                "typebig-.gif",
                                "typesm-.gif",
                                "body_iioii_.gif",
                                "ipod_n.gif",
                                "hdv_n.gif",
                                "wmv_n.gif",
                                "mov_n.gif",
                                "wmv.gif",
                                "avi.gif",
                                "sampledivx.gif",
                                "samplempeg.gif",
                                "clickhere.gif",
                                "/ani.gif",
                                "/movie.gif",
                                "/movie_.gif",
                                "_movie.gif",
                                "/mov_.gif",
                                "-sample.gif",
                                "_sample.gif",
                                "/sample.gif",
                                "_videotour.gif",
                                "trailer.gif",
                                "trailerb.gif",
                                "trailers.gif",
                                "trailersmall.gif",
                                "trailerlink.gif",
                                "watchtrail.gif",
                                "_r_c.gif",
                                "_but_viewt.gif",
                                "index_.gif",
                                "template_.gif",
                                "/free.gif",
                                "/mp.gif",
                                "box.gif",
                                "/part.gif",
                                "/view.gif",
                                "/email.gif",
                                "/check.gif",
                                "/scene.gif",
                                "/divx.gif",
                                "/wmv.gif",
                                "/qt.gif",
                                "/ipod.gif",
                                "_close.gif",
                                "/bar.gif",
                                nullptr};
// Matches here are dropped whatever the size of the picture.
const char* const kJpegAlwaysList[] = {
    "button.jpg",   "button_.jpg",    "IKONA.jpg",        "clickmovie.jpg",     "_download.jpg",
    "vidbar.jpg",   "/sitessm_.jpg",  "/play-sample.jpg", "playtrailer.jpg",    "-trailer.jpg",
    "_trailer.jpg", "/trailer.jpg",   "trailer_.jpg",     "MGP_.jpg",           "../preview.jpg",
    "player_.jpg",  "/watch.jpg",     "free_clip.jpg",    "tour_updates_.jpg",  "/pl_t.jpg",
    "/box.jpg",     "/newwindow.jpg", "/gl.jpg",          "_common/typec-.jpg", "/trailer_icon.jpg",
    nullptr};
// Kept only when large and not oddly shaped.
const char* const kJpegSmallList[] = {"/mpeg.jpg", "/wmv.jpg",   "/mov.jpg", "/videos_.jpg",
                                      "_r_c.jpg",  "player.jpg", nullptr};
// Compared with the URL as it stands, digits included and without a slash put in front, unlike the
// GIF and JPEG lists.
const char* const kPngList[] = {"_button.png", "thumbnail_movie.png", "footer_download.png",
                                nullptr};

bool endsWithNoCase(const QString& s, const char* suffix)
{
    return s.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The list has no length, so it must end with nullptr or the loop runs past it.
bool endsWithOneOf(const QString& s, const char* const* list)
{
    for (; *list; ++list)
        if (endsWithNoCase(s, *list)) return true;
    return false;
}

// Looks for the extension anywhere, not just at the end, so "a.jpg?w=200" counts too; ".jpe" also
// covers ".jpeg". A null or empty string is no JPEG, which lets callers pass a background that was
// never set.
bool isJpeg(const QString& s)
{
    return containsSubstringNoCase(s, QStringLiteral(".jpg")) ||
           containsSubstringNoCase(s, QStringLiteral(".jpe"));
}

// Words by Unicode word boundaries; a segment without a letter or digit is
// no word.
unsigned numberOfWordsUsingDefaultSeparation(const QString& s)
{
    if (s.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, s);
    unsigned words = 0;
    qsizetype previous = 0;
    // The boundaries also cut out blanks and punctuation as segments of their own. "Trailer - part
    // 2" gives "Trailer", "-", "part" and "2" with blanks between them, and counts as 3 words.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        for (qsizetype i = previous; i < next; ++i)
            if (s.at(i).isLetterOrNumber()) {
                ++words;
                // One letter or digit settles the segment; going on would count its characters
                // instead of words.
                break;
            }
        previous = next;
    }
    return words;
}

QString cleanedTitle(const QString& title)
{
    return stringByRemovingMultipleSpacesAndFeeds(stringByTrimmingWhiteSpaces(title), true);
}

// Stores a title under key unless it has no words. Without replaceWhenLonger the first title
// stays. With it, a later title wins when it has at least as many words, so a tie goes to the
// newcomer: a link text of 3 words replaces an ALT text of 2 or 3 words, but not one of 4.
void addTitleToIconsContext(IconsContext* c, const QString& title, const QString& key,
                            bool replaceWhenLonger)
{
    if (key.isNull() || title.isNull() || !c->titles) return;
    const unsigned words = numberOfWordsUsingDefaultSeparation(title);
    if (words == 0) return;
    auto it = c->titles->find(key);
    if (it == c->titles->end())
        c->titles->insert(key, cleanedTitle(title));
    else if (replaceWhenLonger && words >= numberOfWordsUsingDefaultSeparation(*it))
        *it = cleanedTitle(title);
}

QString attribute(const unichar* characters, Range tagRange, const char* name)
{
    return attributeOfTagCharacters(characters, tagRange, name);
}

// A missing attribute stays null instead of going through the conversion, because pictureRule
// tests for null to fall back from ALT to TITLE.
QString convertedAttribute(const unichar* characters, Range tagRange, const char* name)
{
    const QString v = attribute(characters, tagRange, name);
    return v.isNull() ? v : stringByConvertingEntitiesToCharacters(v);
}

// Turns an attribute's address into a URL against the page's base. The result is null when the
// text can't be normalized, so callers must test it before using its string as a key.
URLValue resolve(const IconsContext* c, const QString& text)
{
    const QString s = normalizedStringURL(text);
    if (s.isNull()) return URLValue();
    return URL(c->baseURL, s);
}

// linkTextStart is what isLinkOpen tests; the URL and string are cleared along with it so that no
// later picture or title is filed under the old link.
void closeLink(IconsContext* c)
{
    c->linkTextStart = kNotFound;
    c->linkURL = URLValue();
    c->linkString = QString();
}

// The length test comes first because the slash is read one unit past the start of the tag.
bool isEndTag(const unichar* characters, Range tagRange)
{
    return tagRange.length >= 2 && characters[tagRange.location + 1] == '/';
}

bool isLinkOpen(const IconsContext* c)
{
    return c->linkTextStart != kNotFound;
}

// A picture found for the open link: the first wins, and the first JPEG
// replaces a picture that is none (the link's title goes with it).
void giveToLink(IconsContext* c, const URLValue& picture)
{
    if (c->linkString.isNull()) return;
    auto it = c->thumbs->find(c->linkString);
    if (it == c->thumbs->end()) {
        c->thumbs->insert(c->linkString, picture);
        return;
    }
    if (isJpeg(picture.absoluteString()) && !isJpeg(it->absoluteString())) {
        *it = picture;
        // The old title may describe the picture just replaced. With it gone, pictureRule, which
        // calls this before it looks at titles, can enter the new picture's ALT text for the link.
        if (c->titles) c->titles->remove(c->linkString);
    }
}

// Tells whether a picture is mere page furniture, by the end of its URL and, for a few JPEG names,
// by the size its tag gives.
bool isDecoration(const QString& url, const unichar* characters, Range tagRange)
{
    if (endsWithNoCase(url, "/favicon.ico")) return true;
    if (url.size() <= 6) return false;
    auto withoutDigits = [&url]() {
        QString s = stringByRemovingDigits(url);
        // List entries that begin with a slash should also match a bare file name: "sample3.gif"
        // becomes "sample.gif", then "/sample.gif", which is in the list.
        if (!containsCharacter(s, '/')) s.prepend(QLatin1Char('/'));
        return s;
    };
    if (endsWithNoCase(url, ".gif")) return endsWithOneOf(withoutDigits(), kGifList);
    // A name ending in ".jpeg", or one with a query after ".jpg", isn't compared with the JPEG
    // lists and ends up at the last return as no decoration.
    if (endsWithNoCase(url, ".jpg")) {
        const QString s = withoutDigits();
        if (endsWithOneOf(s, kJpegAlwaysList)) return true;
        if (endsWithOneOf(s, kJpegSmallList)) {
            int width = 0, height = 0;
            getTagWidth(&width, &height, characters, tagRange);
            // Width and height start at 0, so a size that isn't filled in counts as too small.
            // This exit also keeps the division below from meeting a zero height.
            if (width <= 149 || height <= 119) return true;
            const double ratio = double(width) / double(height);
            // Keeps shapes from 1:2 to 2:1. A picture of 300 by 200 has ratio 1.5 and stays; a
            // banner of 600 by 200 has ratio 3.0 and is decoration.
            return ratio < 0.5 || ratio > 2.0;
        }
        return false;
    }
    if (endsWithNoCase(url, ".png")) return endsWithOneOf(url, kPngList);
    return false;
}

// Enters the picture of an IMG or IMAGE tag under its own address and, inside a link, under the
// link's address as well. Either table may be absent, and each is then skipped on its own.
void pictureRule(IconsContext* c, const unichar* characters, Range tagRange)
{
    QString source = attribute(characters, tagRange, "SRC");
    if (source.isNull()) return;
    // A GIF laid over a JPEG background often just holds the space, so the background is taken as
    // the picture, the DIV's before the TD's. It is cleared once taken, so a second GIF in the
    // same block doesn't yield it again. The tag's ALT text and size then apply to the background
    // picture.
    if (containsSubstringNoCase(source, QStringLiteral(".gif"))) {
        if (isJpeg(c->divBackground)) {
            source = c->divBackground;
            c->divBackground = QString();
        } else if (isJpeg(c->tdBackground)) {
            source = c->tdBackground;
            c->tdBackground = QString();
        }
    }
    const QString normalized = normalizedStringURL(source);
    if (normalized.isNull() || isDecoration(normalized, characters, tagRange)) return;
    const URLValue picture = URL(c->baseURL, normalized);
    if (picture.isNull()) return;
    const QString key = picture.absoluteString();
    if (c->thumbs) {
        // The link goes first, since giveToLink may drop the link's title and the block below
        // relies on that. If the link points at the picture itself, both keys are equal and the
        // second insert is skipped.
        if (isLinkOpen(c)) giveToLink(c, picture);
        if (!c->thumbs->contains(key)) c->thumbs->insert(key, picture);
    }
    if (c->titles) {
        QString title = convertedAttribute(characters, tagRange, "ALT");
        if (title.isNull()) title = convertedAttribute(characters, tagRange, "TITLE");
        if (title.isNull()) return;
        // The ALT or TITLE text serves the link only while it has no title; the link's own text
        // may still replace it at the next A tag.
        if (isLinkOpen(c) && !c->linkString.isNull() && !c->titles->contains(c->linkString))
            addTitleToIconsContext(c, title, c->linkString, false);
        addTitleToIconsContext(c, title, key, false);
    }
}

// Handles opening and closing A tags alike. It first settles the text of the link that is open,
// then either closes that link or opens a new one, so a link whose end tag is missing still gets
// its title when the next A tag comes.
void anchor(IconsContext* c, const unichar* characters, Range tagRange)
{
    // Without googleTags everything is allowed. With it, the anchor bit decides: 7 & 4 is 4 and
    // lets the link through, 3 & 4 is 0 and doesn't.
    const bool allowed = !c->googleTags || (c->googleBits & 4u);
    // The link must have at least one unit between its tags. The text is cut out of the page by
    // scan offsets, so c->text has to be the same string that is being scanned.
    if (allowed && c->titles && isLinkOpen(c) && tagRange.location > c->linkTextStart && c->text) {
        const QString linkText = stringByConvertingHtml2PlainTextNonUmlauted(
            c->text->mid(qsizetype(c->linkTextStart),
                         qsizetype(tagRange.location - c->linkTextStart)),
            false);
        if (!c->linkString.isNull()) addTitleToIconsContext(c, linkText, c->linkString, true);
    }
    if (isClosingTag(characters, tagRange) || tagRange.length < 3) {
        if (!isLinkOpen(c)) return;
        // The DIV's JPEG background is offered only when the link closes, after the pictures
        // inside had their turn, so it replaces one of them only if that one is no JPEG.
        if (c->thumbs && isJpeg(c->divBackground)) {
            const URLValue picture = resolve(c, c->divBackground);
            if (!picture.isNull()) {
                giveToLink(c, picture);
                if (!c->thumbs->contains(picture.absoluteString()))
                    c->thumbs->insert(picture.absoluteString(), picture);
                // Used up, so the next link in the same DIV doesn't get the same picture.
                c->divBackground = QString();
            }
        }
        closeLink(c);
        return;
    }
    // Tested after the closing branch, so a link opened earlier is still closed properly. The new
    // link isn't opened, and pictures inside it are filed under their own addresses alone.
    if (!allowed) {
        closeLink(c);
        return;
    }
    const QString href = attribute(characters, tagRange, "HREF");
    const URLValue link = href.isNull() ? URLValue() : resolve(c, href);
    // An A tag without a usable HREF, such as a named anchor, also ends the link before it;
    // otherwise later pictures would go to the wrong link.
    if (link.isNull()) {
        closeLink(c);
        return;
    }
    c->linkURL = link;
    c->linkString = link.absoluteString();
    // The text starts just past the tag's last unit: a tag at 100 with length 20 gives 120.
    c->linkTextStart = tagRange.location + tagRange.length;
    if (c->titles && !c->titles->contains(c->linkString))
        addTitleToIconsContext(c, convertedAttribute(characters, tagRange, "TITLE"), c->linkString,
                               false);
}

// Takes titles from tags that have no text of their own: TITLE for LINK, ALT for AREA. Both the
// address and the title must be present, and a title already known for that address stays.
void linkOrArea(IconsContext* c, const unichar* characters, Range tagRange, bool isArea)
{
    if (!c->titles || tagRange.length < 3 || !isOpeningTag(characters, tagRange) ||
        isClosingTag(characters, tagRange))
        return;
    if (c->googleTags && !(c->googleBits & 4u)) return;
    const QString href = attribute(characters, tagRange, "HREF");
    const QString title = attribute(characters, tagRange, isArea ? "ALT" : "TITLE");
    if (href.isNull() || title.isNull()) return;
    const URLValue target = resolve(c, href);
    if (target.isNull()) return;
    addTitleToIconsContext(c, stringByConvertingEntitiesToCharacters(title),
                           target.absoluteString(), false);
}

} // namespace

// Returns false on every path, so the scan goes on to the end of the page. Parts without a tag
// name matter only when they are comments and directives are obeyed; the new bits then hold for
// the tags that follow.
extern "C" bool IconsHandler(const QString*, const unichar* characters, Range nameRange,
                             Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    auto* c = static_cast<IconsContext*>(context);
    if (nameRange.location == kNotFound || nameRange.length == 0) {
        if (kind == kMarkupComment && c->googleTags)
            c->googleBits = googleBits(characters, long(tagRange.location), long(tagRange.length),
                                       c->googleBits);
        return false;
    }
    if (kind != kMarkupTag) return false;
    // Sorting by the length of the name first leaves at most two name comparisons for a tag.
    switch (nameRange.length) {
    case 1:
        if (isTagNamed(characters, nameRange, "A")) anchor(c, characters, tagRange);
        break;
    case 2:
        // Just the latest TD tag counts, with no stack: an opening tag overwrites the value, even
        // with null, and an end tag clears it. The DIV background below works the same way, so
        // after an inner DIV ends the outer one's background is gone.
        if (isTagNamed(characters, nameRange, "TD"))
            c->tdBackground = isEndTag(characters, tagRange)
                                  ? QString()
                                  : attribute(characters, tagRange, "BACKGROUND");
        break;
    case 3:
        if (isTagNamed(characters, nameRange, "DIV"))
            c->divBackground = isEndTag(characters, tagRange)
                                   ? QString()
                                   : backgroundStyleURLOfTagCharacters(characters, tagRange);
        else if (isTagNamed(characters, nameRange, "IMG"))
            pictureRule(c, characters, tagRange);
        break;
    case 4:
        if (isTagNamed(characters, nameRange, "LINK"))
            linkOrArea(c, characters, tagRange, false);
        else if (isTagNamed(characters, nameRange, "AREA"))
            linkOrArea(c, characters, tagRange, true);
        break;
    case 5:
        if (isTagNamed(characters, nameRange, "IMAGE")) pictureRule(c, characters, tagRange);
        break;
    default:
        break;
    }
    return false;
}

namespace varno {

// Either table may be null, and only the given ones are filled. Old contents are removed first, so
// the result describes this page alone.
void getLinkThumbs(const QString& self, QHash<QString, URLValue>* thumbs,
                   QHash<QString, QString>* titles, const URLValue& baseURL, bool googleTags)
{
    if (!thumbs && !titles) return;
    if (thumbs) thumbs->clear();
    if (titles) titles->clear();
    IconsContext c;
    c.thumbs = thumbs;
    c.titles = titles;
    c.baseURL = baseURL;
    c.googleTags = googleTags;
    // A pointer, not a copy: self has to stay unchanged until the scan returns, because anchor
    // cuts link texts out of it.
    c.text = &self;
    parseXmlWithHandler(self, IconsHandler, &c, false);
}

} // namespace varno
