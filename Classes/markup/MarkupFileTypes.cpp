/*
 * Decides from a file extension, or from the text itself, whether something is XML, HTML or a
 * property list. The lists spell out extensions as strings, while the XML and property-list tests
 * compare against upper-case names of their own, so a new extension has to be added in both
 * places. The path tests cut out the extension and hand it to the extension tests, and the markup
 * tests join the three families. The functions share no state and may be called in any order.
 */
#include "Classes/markup/MarkupFileTypes.h"

#include "Classes/text/CharacterTables.h"
#include "Classes/text/Paths.h"

#include <cstring>
#include <initializer_list>

namespace varno {

namespace {

// Comparing the sizes first skips the case-folding comparison for names of another length. Names
// must be Latin-1 and end in a zero byte, since strlen measures them.
bool isOneOf(const QString& extension, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (extension.size() == qsizetype(std::strlen(name)) &&
            extension.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Lower and upper case are separate entries, so a literal comparison with this list finds "xml"
// and "XML" but not "Xml"; isXMLExtension accepts all three.
QStringList XMLFileTypes()
{
    return {QStringLiteral("xml"),        QStringLiteral("XML"),  QStringLiteral("xsl"),
            QStringLiteral("XSL"),        QStringLiteral("xslt"), QStringLiteral("XSLT"),
            QStringLiteral("xbl"),        QStringLiteral("XBL"),  QStringLiteral("ent"),
            QStringLiteral("ENT"),        QStringLiteral("wml"),  QStringLiteral("WML"),
            QStringLiteral("sgml"),       QStringLiteral("SGML"), QStringLiteral("sgm"),
            QStringLiteral("SGM"),        QStringLiteral("dtd"),  QStringLiteral("DTD"),
            QStringLiteral("opml"),       QStringLiteral("OPML"), QStringLiteral("ooutline"),
            QStringLiteral("xmloutline"), QStringLiteral("idata")};
}

QStringList HTMLFileTypes()
{
    return {QStringLiteral("xhtml"), QStringLiteral("XHTML"), QStringLiteral("xhtm"),
            QStringLiteral("XHTM"),  QStringLiteral("shtm"),  QStringLiteral("SHTM"),
            QStringLiteral("shtml"), QStringLiteral("SHTML"), QStringLiteral("cfm"),
            QStringLiteral("CFM"),   QStringLiteral("html"),  QStringLiteral("HTML"),
            QStringLiteral("mhtml"), QStringLiteral("MHTML"), QStringLiteral("phtml"),
            QStringLiteral("PHTML"), QStringLiteral("jhtml"), QStringLiteral("JHTML"),
            QStringLiteral("htm"),   QStringLiteral("HTM"),   QStringLiteral("JSP"),
            QStringLiteral("jsp"),   QStringLiteral("php"),   QStringLiteral("PHP"),
            QStringLiteral("php3"),  QStringLiteral("PHP3"),  QStringLiteral("php4"),
            QStringLiteral("PHP4"),  QStringLiteral("php5"),  QStringLiteral("PHP5"),
            QStringLiteral("asp"),   QStringLiteral("ASP"),   QStringLiteral("aspx"),
            QStringLiteral("ASPX"),  QStringLiteral("cgi"),   QStringLiteral("CGI")};
}

QStringList PropertyListFileTypes()
{
    return {QStringLiteral("plist"),
            QStringLiteral("PLIST"),
            QStringLiteral("scriptsuite"),
            QStringLiteral("scriptSuite"),
            QStringLiteral("scriptterminology"),
            QStringLiteral("scriptTerminology"),
            QStringLiteral("strings"),
            QStringLiteral("sdef")};
}

QStringList MarkupFileTypes()
{
    // The three lists have no entry in common, so the joined list holds no duplicates.
    QStringList types = XMLFileTypes();
    types += HTMLFileTypes();
    types += PropertyListFileTypes();
    return types;
}

bool isXMLExtension(const QString& extension)
{
    // The length picks the few names worth comparing. Each name must stand under its own length:
    // "OPML" listed under case 3 could never match. A null or empty extension has size 0 and falls
    // to the default.
    switch (extension.size()) {
    case 3:
        return isOneOf(extension, {"XML", "XSL", "ENT", "WML", "DTD", "SGM", "XBL"});
    case 4:
        // "SHTM" is the one name here that XMLFileTypes does not list; it stands in HTMLFileTypes
        // instead.
        return isOneOf(extension, {"SGML", "OPML", "SHTM", "XSLT"});
    case 5:
        return isOneOf(extension, {"IDATA"});
    case 8:
        return isOneOf(extension, {"OOUTLINE"});
    case 10:
        return isOneOf(extension, {"XMLOUTLINE"});
    default:
        return false;
    }
}

bool isPropertyListExtension(const QString& extension)
{
    switch (extension.size()) {
    case 4:
        return isOneOf(extension, {"SDEF"});
    case 5:
        return isOneOf(extension, {"PLIST"});
    case 7:
        return isOneOf(extension, {"STRINGS"});
    case 11:
        return isOneOf(extension, {"SCRIPTSUITE"});
    case 17:
        return isOneOf(extension, {"SCRIPTTERMINOLOGY"});
    default:
        return false;
    }
}

bool isMarkupExtension(const QString& extension)
{
    // The XML and property-list tests see the extension uncut: "xml?a" has five units, so it is
    // compared with "IDATA" and "PLIST" only, and both fail.
    return isXMLExtension(extension) || isHTMLExtension(extension) ||
           isPropertyListExtension(extension);
}

bool isXMLFile(const QString& path)
{
    return isXMLExtension(pathExtension(path));
}
bool isHTMLFile(const QString& path)
{
    return isHTMLExtension(pathExtension(path));
}
bool isPropertyListFile(const QString& path)
{
    return isPropertyListExtension(pathExtension(path));
}
bool isMarkupFile(const QString& path)
{
    return isMarkupExtension(pathExtension(path));
}

bool isHTML(const QString& self)
{
    if (self.isNull()) return false;
    const CharacterSetRep* white = whiteCharacterSetRep();
    const QChar* s = self.constData();
    qsizetype first = 0;
    qsizetype end = self.size();
    while (first < end && isInCharacterSetRep(white, s[first].unicode()))
        ++first;
    // Stopping at first leaves an all-white text with end equal to first, that is, with length 0.
    while (end > first && isInCharacterSetRep(white, s[end - 1].unicode()))
        --end;
    // The length test has to come first: for an empty text s[end - 1] would lie before the data.
    // The shortest text that can pass is "<HTML>", with exactly 6 units.
    if (end - first < 6 || s[first] != u'<' || s[end - 1] != u'>') return false;
    const QStringView text(s + first, end - first);
    // "<HTML" is left open so that attributes may follow it, whereas "<TITLE>" matches only
    // without attributes. The markers may stand anywhere in the trimmed text, for instance after
    // an XML declaration.
    return text.contains(QLatin1StringView("<!DOCTYPE HTML"), Qt::CaseInsensitive) ||
           text.contains(QLatin1StringView("<HTML"), Qt::CaseInsensitive) ||
           text.contains(QLatin1StringView("<TITLE>"), Qt::CaseInsensitive);
}

} // namespace varno
