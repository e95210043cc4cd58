/*
 * Checks the markup file type functions from four sides: single extensions, the type lists, whole
 * paths and the text of a page. The extension cases and the lists are tied together, since each
 * listed extension must also pass the test for its own type. The tests share no state and can run
 * in any order.
 */
#include "Classes/markup/MarkupFileTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkupFileTypes, ExtensionTests)
{
    struct Case {
        const char* extension; // null: a null string
        bool xml, html, plist;
    };
    // Case does not matter, and a query is cut off only for HTML: "asp?x=1" counts as "asp", while
    // "plist?x" is no property list. An extension may belong to two types, as "shtm" does.
    const Case cases[] = {
        {"HTML", false, true, false},       {"Php4", false, true, false},
        {"asp?x=1", false, true, false},    {"htmlx", false, false, false},
        {"", false, false, false},          {nullptr, false, false, false},
        {"shtm", true, true, false},        {"xml", true, false, false},
        {"XmlOutline", true, false, false}, {"idata", true, false, false},
        {"ooutline", true, false, false},   {"Strings", false, false, true},
        {"SDEF", false, false, true},       {"scriptTERMINOLOGY", false, false, true},
        {"plist?x", false, false, false},   {"?html", false, false, false},
        {"txt", false, false, false},       {"xhtm", false, true, false},
    };
    for (const Case& c : cases) {
        // Keeps a null string apart from an empty one; both must be refused by all four tests.
        const QString ext = c.extension ? QString::fromLatin1(c.extension) : QString();
        EXPECT_EQ(varno::isXMLExtension(ext), c.xml) << (c.extension ? c.extension : "nil");
        EXPECT_EQ(varno::isHTMLExtension(ext), c.html) << (c.extension ? c.extension : "nil");
        EXPECT_EQ(varno::isPropertyListExtension(ext), c.plist)
            << (c.extension ? c.extension : "nil");
        EXPECT_EQ(varno::isMarkupExtension(ext), c.xml || c.html || c.plist)
            << (c.extension ? c.extension : "nil");
    }
}

TEST(MarkupFileTypes, ListsAndTestsAgree)
{
    const QStringList xml = varno::XMLFileTypes();
    const QStringList html = varno::HTMLFileTypes();
    const QStringList plist = varno::PropertyListFileTypes();
    EXPECT_EQ(xml.size(), 23);
    EXPECT_EQ(html.size(), 36);
    EXPECT_EQ(plist.size(), 8);
    EXPECT_EQ(xml.first(), QStringLiteral("xml"));
    EXPECT_EQ(xml.last(), QStringLiteral("idata"));
    EXPECT_EQ(html.first(), QStringLiteral("xhtml"));
    EXPECT_EQ(html.last(), QStringLiteral("CGI"));
    EXPECT_EQ(plist.last(), QStringLiteral("sdef"));
    // The XML test accepts "shtm" although the list leaves it out, so the loops below go only from
    // list to test.
    EXPECT_FALSE(xml.contains(QStringLiteral("shtm")));
    // The order counts too: XML, then HTML, then property lists, 67 entries with nothing merged.
    EXPECT_EQ(varno::MarkupFileTypes(), xml + html + plist);
    for (const QString& e : xml)
        EXPECT_TRUE(varno::isXMLExtension(e)) << e.toStdString();
    for (const QString& e : html)
        EXPECT_TRUE(varno::isHTMLExtension(e)) << e.toStdString();
    for (const QString& e : plist)
        EXPECT_TRUE(varno::isPropertyListExtension(e)) << e.toStdString();
}

TEST(MarkupFileTypes, FileTests)
{
    EXPECT_TRUE(varno::isHTMLFile(QStringLiteral("/a/b/page.Htm")));
    EXPECT_TRUE(varno::isXMLFile(QStringLiteral("feed.opml")));
    EXPECT_TRUE(varno::isPropertyListFile(QStringLiteral("/x/Info.plist")));
    // A slash at the end is ignored, but a dot in a parent folder, as in "/a.html/README", gives
    // the file no extension.
    EXPECT_TRUE(varno::isMarkupFile(QStringLiteral("/x/y.html/")));
    EXPECT_FALSE(varno::isMarkupFile(QStringLiteral("/a/b/README")));
    EXPECT_FALSE(varno::isMarkupFile(QStringLiteral("/a.html/README")));
    // A name that only starts with a dot has no extension, and "b." has an empty one.
    EXPECT_FALSE(varno::isMarkupFile(QStringLiteral("/a/.html")));
    EXPECT_FALSE(varno::isMarkupFile(QStringLiteral("/a/b.")));
    EXPECT_FALSE(varno::isMarkupFile(QString()));
    EXPECT_FALSE(varno::isMarkupFile(QStringLiteral("/")));
}

TEST(MarkupFileTypes, IsHTML)
{
    struct Case {
        const char* text;
        bool html;
    };
    // White space around the page is allowed, but other text before the first tag or after the
    // closing html tag is not. A lone "<html>" passes, while "<html" without its bracket fails.
    const Case cases[] = {
        {"  \n<!DOCTYPE HTML PUBLIC><html><body>x</body></html>\n", true},
        {"<!doctype html><p>x</p>", true},
        {"<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>", true},
        {"<TITLE>t</TITLE>", true},
        {"<html><body>x</body></html> trailing", false},
        {"<p>no marks</p>", false},
        {"<html", false},
        {"<html>", true},
        {"x<html>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::isHTML(QString::fromLatin1(c.text)), c.html) << c.text;
    EXPECT_FALSE(varno::isHTML(QString()));
}

} // namespace
