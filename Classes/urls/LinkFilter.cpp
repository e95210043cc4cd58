/*
 * Decides from the first characters of a link whether it should be skipped. A lone mark is judged
 * by itself; otherwise the leading scheme is measured, and what follows its colon selects between
 * a blanket refusal and a check against known schemes.
 */
#include "Classes/urls/LinkFilter.h"

#include "Classes/urls/URLStringTests.h"

namespace {

// Rejected when followed by a "/" too.
const char* const kRejectedSchemes[] = {
    "irc:",    "icq:",    "aim:",      "rdar:",       "data:",     "about:",  "ymsgr:", "sword:",
    "webcal:", "callto:", "sherlock:", "x-man-page:", "addrelle:", "x-varno", "x-zaro",
};

inline bool isSchemeUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-';
}

} // namespace

namespace varno {

bool filterLink(const QString& self)
{
    const qsizetype n = self.size();
    if (n == 1) {
        const char16_t c = self.at(0).unicode();
        return c == '#' || c == '&' || c == '-' || c == ':';
    }

    qsizetype colon = 0;
    // Afterwards colon equals the scheme's length. An empty link leaves it 0 and is not filtered.
    while (colon < n && isSchemeUnit(self.at(colon)))
        ++colon;
    // Relative links, paths, anchors, and schemes with digits or dots.
    if (colon == 0 || colon >= n || self.at(colon) != u':') return false;

    if (colon + 1 >= n || self.at(colon + 1) != u'/') return !isFeedStringURL(self);

    // Entries without a colon match as prefixes, so longer schemes starting with them are refused
    // too.
    for (const char* scheme : kRejectedSchemes)
        if (self.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
    // "javascript" has 10 letters and "applescript" 11, so the length spares other links the call.
    if (colon == 10 && isJavaScriptStringURL(self)) return true;
    if (colon == 11 && isAppleScriptStringURL(self)) return true;
    return false;
}

} // namespace varno
