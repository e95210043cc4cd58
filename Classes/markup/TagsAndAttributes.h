#pragma once
// Small questions about one tag: its name, whether it opens or closes, the
// value of an attribute or of an inline style property, its size and its
// background picture. A tag is a whole string, a range of one, or a range of
// a raw UTF-16 buffer as scanner handlers receive it. Nothing here converts
// entities.
//
// Names passed as C strings are ASCII and written in upper case; all names
// are compared without regard to case.

#include "Classes/text/CharacterTables.h"
#include "platform/Base.h"

#include <QtCore/QString>

extern "C" {

// The attribute reader for tags; with markupTolerant a quoted value may hold
// markup (a bold element, say) and ends before a following "<META". Every
// caller reads the CONTENT of meta tags with markupTolerant YES.
QString _attributeOfTagCharactersWithName(const unichar* characters, Range range, const char* name,
                                          bool markupTolerant);

} // extern "C"

namespace varno {

// The tag's name (from its first letter up to white, "/", ">" or the end), a
// null string when it has no letter. The forms with out-pointers also tell
// whether the tag opens and whether it closes (a self-closing tag does both).
QString nameOfTag(const QString& self);
QString nameOfTagInRange(const QString& self, Range range);
QString nameOfTag(const QString& self, bool* open, bool* closed);
QString nameOfTagInRange(const QString& self, Range range, bool* open, bool* closed);

// At least 3 units and the second is not "/".
bool isTagOpen(const QString& self);
bool isTagOpenInRange(const QString& self, Range range);
bool isTagOpenCharacters(const unichar* characters, Range range);
// At least 4 units and the second or the second-to-last is "/".
bool isTagClosed(const QString& self);
bool isTagClosedInRange(const QString& self, Range range);
bool isTagClosedCharacters(const unichar* characters, Range range);
// A comment ("<!-"), longer than 6 units.
bool isRemarkTag(const QString& self);
bool isRemarkTagInRange(const QString& self, Range range);
// A "<![" section, longer than 6 units.
bool isMetaTag(const QString& self);
bool isMetaTagInRange(const QString& self, Range range);

// The value of a tag attribute (name "=" value, ended by ">") or of a style
// property (name ":" value, ended by ";"); a null string when absent or empty.
QString attributeOfTagWithName(const QString& self, const QString& name);
QString attributeOfTagInRange(const QString& self, Range range, const QString& name);
QString attributeOfStyleWithName(const QString& self, const QString& name);
QString attributeOfStyleInRange(const QString& self, Range range, const QString& name);
QString attributeOfTagCharacters(const unichar* characters, qint64 length, const char* name);
QString attributeOfTagCharacters(const unichar* characters, Range range, const char* name);

// Stores the integer values of WIDTH and HEIGHT (or, without a width, of the
// STYLE's width and height); true when the width is above 0. A tag shorter
// than 10 units gives 0 and 0.
bool getTagWidth(const QString& self, int* width, int* height);
bool getTagWidth(const QString& self, int* width, int* height, Range range);
bool getTagWidth(int* width, int* height, const unichar* characters, qint64 length);
bool getTagWidth(int* width, int* height, const unichar* characters, Range range);

// The URL text of a tag's non-repeating background picture ("background:" or
// "background-image:" with "no-repeat" and "url(...)" in its STYLE), as
// written but without surrounding apostrophes; a null string when none.
QString backgroundStyleURLOfTagCharacters(const unichar* characters, Range range);
QString backgroundStyleURLOfTagCharacters(const unichar* characters, qint64 length);

} // namespace varno
