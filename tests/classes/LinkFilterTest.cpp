/*
 * Runs varno::filterLink over a table of links and compares its answer with the expected one,
 * where true means that the link is rejected. S() turns a row's UTF-16 literal into the QString
 * that is passed in. The rows share no state and their order does not matter, so a new link needs
 * just a new row.
 */
#include "Classes/urls/LinkFilter.h"

#include <gtest/gtest.h>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    // Keeps null apart from empty: the nullptr row passes a null QString, the u"" row an empty
    // one.
    return s ? QString::fromUtf16(s) : QString();
}

} // namespace

TEST(LinkFilter, RejectsLinksThatLeadToNoDocument)
{
    struct Case {
        const char16_t* link;
        bool rejected;
    };
    const Case cases[] = {
        // One unit.
        {u"#", true},
        {u"&", true},
        {u"-", true},
        {u":", true},
        {u"a", false},
        {u"/", false},
        {u"?", false},
        // Nothing, anchors, relative links and paths.
        {nullptr, false},
        {u"", false},
        {u"#top", false},
        {u"rel/path", false},
        {u"../x.html", false},
        {u"page.html#x", false},
        {u"?q=1", false},
        {u"//host/x", false},
        {u"index", false},
        {u":x", false},
        // The walk stops at a digit, a dot or a plus: not a scheme.
        {u"h2tp://x", false},
        {u"svn+ssh://x", false},
        {u"a.b:c", false},
        // "scheme:" without a "/" after the colon: only feed links pass.
        {u"mailto:a@b", true},
        {u"MAILTO:a@b", true},
        {u"javascript:x()", true},
        {u"news:comp.lang.c", true},
        {u"tel:+123", true},
        {u"x-zaro:command", true},
        {u"data:text/html,<b>x</b>", true},
        {u"applescript:x", true},
        {u"about:blank", true},
        {u"http:", true},
        {u"feed:", false},
        {u"feed:http://h/rss.xml", false},
        {u"Feed:https://h/rss.xml", false},
        // "scheme:/" links.
        {u"http://h", false},
        {u"https://h/x", false},
        {u"HTTP://h", false},
        {u"ftp://h/f", false},
        {u"file:///tmp/x", false},
        {u"feed://h/rss", false},
        {u"gopher://h", false},
        {u"irc://host/chan", true},
        {u"IRC://host", true},
        {u"icq://1", true},
        {u"aim://x", true},
        {u"rdar://1", true},
        {u"data:/x", true},
        {u"about://x", true},
        {u"ymsgr://x", true},
        {u"sword://x", true},
        {u"webcal://h/cal.ics", true},
        {u"callto://x", true},
        {u"sherlock://x", true},
        {u"x-man-page://ls", true},
        {u"addrelle://x", true},
        {u"x-varno://x", true},
        {u"x-varno-anything://x", true},
        {u"x-zaro://command", true},
        {u"X-Zaro-Item://0F0E3C1A-7D64-4E36-9B0C-2C3A1D7E9F10", true},
        {u"javascript://x", true},
        {u"JavaScript://%0aalert(1)", true},
        {u"applescript://x", true},
        {u"javascripts://x", false},
    };
    for (const Case& c : cases) {
        const QString link = S(c.link);
        // The rows share one EXPECT line, so the trace is what names the failing link.
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(varno::filterLink(link), c.rejected);
    }
}
