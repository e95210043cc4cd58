#pragma once
// Percent escapes, and cleaning texts that are meant to become URLs or parts
// of them. Query parameters are in URLQueryParameters.h, web and HTTP dates
// in URLDates.h.
//
// A null receiver gives null; a copying form returns the receiver itself
// when nothing changes. Everything works on UTF-16 units and is stateless.

#include "Classes/text/StringComparison.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/StringFinding.h"

#include <QtCore/QString>

namespace varno {

// --- Adding escapes ------------------------------------------------------------

// Legal in a URL and so kept by the escaping below: ASCII letters and digits,
// - _ . ! ~ * ' ( ), ; / ? : @ & = + $ , and "#", "[", "]".
bool isLegalURLCharacter(char32_t c);

// Escapes every character that is not legal in a URL, as "%XX" (upper-case
// hex) over its bytes in encoding. Legal, and so kept: ASCII letters and
// digits, the marks - _ . ! ~ * ' ( ), the reserved ; / ? : @ & = + $ , and
// "#" (fragments of whole URLs survive), "[" and "]" (IPv6 hosts). Escaped:
// "%", space, the other ASCII marks, controls and everything above 127.
// Characters in leaveUnescaped are kept whatever they are; legal characters
// in toBeEscaped are escaped as well. Null when a character to be escaped
// has no form in the encoding (a lone surrogate has none in UTF-8).
QString stringByAddingPercentEscapesToURL(const QString& self,
                                          StringEncoding encoding = kStringEncodingUTF8,
                                          const QString& leaveUnescaped = QString(),
                                          const QString& toBeEscaped = QString());
// The library's own escaping, as "%xx" (lower-case hex); characters above
// 127 are never escaped. Standard: space # $ % & + / : ; = ? @. ASCII: every
// ASCII character that is neither a letter nor a digit.
QString stringByAddingStandardPercentEscapesToURL(const QString& self);
QString stringByAddingASCIIPercentEscapesToURL(const QString& self);

// --- Removing escapes ------------------------------------------------------------

// Decodes every escape; runs of escapes are bytes in encoding. Null when a
// "%" is not followed by two hex digits or the bytes are not valid in the
// encoding (never a broken character).
QString stringByReplacingPercentEscapesOfURL(const QString& self,
                                             StringEncoding encoding = kStringEncodingUTF8);
// The library's own decoding, one escape to one unit; every other "%" stays
// as it is. Standard: tab, LF, CR, space, $ % & ' + / : ; = @ ~, and "?" only
// when the text has no "?" of its own. ASCII: every escape below 128.
QString stringByReplacingStandardPercentEscapesOfURL(const QString& self);
QString stringByReplacingASCIIPercentEscapesOfURL(const QString& self);

// --- Cleaning ------------------------------------------------------------------

// A URL pasted or dragged in: trimmed; "<url>" loses its brackets, and
// "Name <a@b.c>" keeps only the bracketed address; then every U+0003, LF, FF,
// CR, "<", ">", U+2028, U+2029, U+FEFF and U+FFFC is removed.
QString stringByFormattingURL(const QString& self);
// A search term for a query string: white runs become one space, the text
// is escaped in encoding (with "&", ";" and "#" too, so that they stay part
// of the term), "+" becomes "%2B" and "%20" becomes "+".
QString stringByFormattingQueryTerm(const QString& self, StringEncoding encoding);
// The text after the first ":" and the slashes that follow it ("http://h/x"
// gives "h/x"); the receiver without a ":", emptyString when only slashes
// follow.
QString stringURLWithoutScheme(const QString& self);
// "file://localhost/p" and "file:///p" become "/p" (case-sensitive); other
// texts are returned as they are.
QString stringByAbbreviatingFileURL(const QString& self);

// --- Comparisons the URL code shares -------------------------------------------
// hasPrefixNoCase is in StringComparison.h.

// Both non-null, of equal length and equal ignoring case; two empty strings
// are equal.
inline bool equalStringsNoCase(const QString& a, const QString& b)
{
    return isEqualToStringNoCase(a, b);
}
// False when either is null or empty; otherwise fragment occurs in string,
// ignoring case (a longer fragment never does).
inline bool containsSubstringNoCase(const QString& string, const QString& fragment)
{
    return containsSubstring(string, fragment, false);
}

} // namespace varno
