#pragma once
// Markup as bytes: single fields of header-like values (a content type with
// its charset, a refresh value with its URL), the charset a document
// declares about itself, reading bytes into text by what the transport
// says, what the document declares and what decodes best, and writing text
// back in the charset it declares.
//
// Encodings are string encodings (StringEncodings.h, CharsetNames.h);
// kStringEncodingInvalid stands for "none". Bytes from outside are never
// trusted: damaged bytes decode as U+FFFD, never past the end of the data.

#include "Classes/markup/MarkupScanner.h"
#include "Classes/text/CharacterTables.h"
#include "Classes/text/CharsetNames.h"
#include "Classes/text/StringEncodings.h"
#include "platform/Base.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

extern "C" {

// The value of the field name (nameLength units, upper case: the text is
// upper-cased to compare, the name is not) in a text of fields "name=value"
// separated by ";". The name may match anywhere, also inside a word; white
// space may follow it before "=".
//   tolerant:  white space after "=" is skipped; an unquoted value is its
//              first unit and everything up to the next ";" or white unit.
//   exact:     the value starts right after "="; an unquoted value runs to
//              the next ";" (blanks included).
// A value that starts with quote runs to the next quote (or the end); an
// empty quoted value is passed over. No entity conversion. Null for a null
// text, a text not longer than the name, or no value.
QString _copyOfAttributeOfString(const QString* string, const unichar* name, long nameLength,
                                 unichar quote, bool tolerant);

// Scanner handler that finds a document's declared charset; context is a
// QString* that receives it. The ENCODING of an "<?xml" declaration, or the
// CHARSET of a meta tag's CONTENT (else the meta tag's CHARSET attribute),
// entities converted; the scan stops at the first one or at BODY.
bool RetrieveEncodingHandler(const QString* string, const unichar* characters, Range nameRange,
                             Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// --- Header fields ----------------------------------------------------------

// The field's value in exact mode; null for a null or empty name. Names are
// matched in upper case only ("CHARSET", "URL", "NAME").
QString headerFieldNamed(const QString& self, const QString& name, unichar quotation = u'\'');
// The CHARSET field, tolerant mode; quote "'", so a value in double quotes
// keeps them (the charset rules remove them again).
QString headerCharset(const QString& self);
// The URL field of a refresh value ("5; URL=next.html"), tolerant mode.
QString headerRefresh(const QString& self);
// charset2NSStringEncoding of the CHARSET field; invalid when absent.
StringEncoding headerEncoding(const QString& self);

// --- The document's own charset ---------------------------------------------

// The charset the document declares before its BODY; empty when none (null
// for a null receiver).
QString markupCharset(const QString& self);
// charset2NSStringEncoding of markupCharset.
StringEncoding markupEncoding(const QString& self);

// --- Reading ----------------------------------------------------------------

// The text of markup bytes. A byte-order mark (UTF-8, UTF-16) decides
// outright. Otherwise the bytes are decoded in the transport's charset
// encodingName (when it names an available encoding) or in defaultEncoding,
// then in the charset the text declares (both labels read as browsers read
// them: readingEncodingFromName), and the attempt with fewer
// replacement characters wins; known misdeclarations fall back along fixed
// lists. emptyString for empty data; null only when every attempt failed.
// url is accepted for callers that have one and is not used.
QString stringWithMarkupData(const QByteArray& data, const QString& encodingName,
                             StringEncoding defaultEncoding, const QString& url);
// The same without a transport charset.
QString stringWithMarkupData(const QByteArray& data, StringEncoding defaultEncoding);
// The same with the transport charset taken from an HTTP content type
// (headerCharset; a null content type names none). Named apart from the
// four-argument form so that a content type is never mistaken for a name.
QString stringWithMarkupDataContentType(const QByteArray& data, const QString& contentType,
                                        StringEncoding defaultEncoding);

// The text of a markup file. Property lists (binary, or a property-list
// extension) come back as the XML text of the same property list. Other
// files are decoded in defaultEncoding, then in the charset they declare.
// Null for a null path or a file that cannot be read (with a log line), and
// when no decoding succeeds.
QString stringWithMarkupContentsOfFile(const QString& path, StringEncoding defaultEncoding);

// Decoders of the two Czech encodings (ASCII in the lower half). A byte
// the encoding leaves undefined reads as U+FFFD; emptyString for no bytes.
QString stringWithKamenickyData(const QByteArray& data);
QString stringWithKoi8cs2Data(const QByteArray& data);

// --- Writing ----------------------------------------------------------------

// The receiver as bytes in the charset it declares (markupCharset). When it
// declares none or an unknown one, its non-ASCII characters are written as
// entity references and the bytes are ASCII. Null when the text holds a
// character the declared encoding cannot; empty data and ASCII for an empty
// or null receiver. The encoding used goes to usedEncoding when given.
QByteArray markupData(const QString& self, StringEncoding* usedEncoding = nullptr);

} // namespace varno
