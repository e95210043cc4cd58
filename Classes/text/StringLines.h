#pragma once
// Feed characters, lines, paragraph reflow and tabs.
//
// A feed character is one of exactly eight units: U+0003, LF, FF, CR,
// U+2028, U+2029, U+FEFF and U+FFFC (not VT, NEL or U+001C-U+001F). Each ends
// a line, and CR followed by LF is one line end of two units. A line keeps
// its line end; text after the last line end is a last line without one; an
// empty text has no lines, and a text that ends in a line end has no empty
// last line.
//
// A null receiver gives null (an empty list, 0 or false).

#include "Classes/text/CharacterTables.h"
#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

constexpr bool isFeedCharacter(unichar c)
{
    switch (c) {
    case 0x0003:
    case 0x000A:
    case 0x000C:
    case 0x000D:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
    case 0xFFFC:
        return true;
    default:
        return false;
    }
}

// The lines, each with its line end.
QStringList lines(const QString& self);
// The number of elements lines() gives.
qint64 numberOfLines(const QString& self);
// The text before the first feed character (a CR alone ends it here); the
// receiver when there is none, emptyString when the text is empty or starts
// with one.
QString firstLine(const QString& self);
// The run of feed characters that ends the text ("\r\n" for instance), or
// emptyString.
QString feedOfLine(const QString& self);
// The last unit is a feed character.
bool hasFeedOfLine(const QString& self);

// Joins the lines of each paragraph with single spaces: every line loses the
// units of characters (when not null) and its white space at both ends;
// blank lines separate paragraphs by one blank line made of their own line
// end, several in a row count as one, and the last line end goes. Runs of
// spaces and tabs become one space. Always a new string.
QString reformattedStringByRemovingCharactersOfString(const QString& self,
                                                      const QString& characters);

// Replaces every tab by spaces up to the next tab stop; a feed character
// starts column 0. A width below 1 leaves the text unchanged.
void decodeTabs(QString& self, qint64 width);
// Replaces each run of spaceCharacterSetRep members that ends on a tab stop
// (a tab ends on the next stop) by one tab. A width below 1 leaves the text
// unchanged.
void encodeTabs(QString& self, qint64 width);

} // namespace varno
