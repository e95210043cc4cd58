#pragma once
// The one markup scanner and the generic collectors on top of it.
//
// GetTagsOfString walks a text once and calls a handler for every tag,
// comment and "<![" section, and once more at the end of the text. Every
// other reader of HTML, XML and feeds in this library is such a handler; it
// keeps its state in a context record that its caller allocates and passes
// to the scan.

#include "Classes/text/CharacterTables.h"
#include "platform/Base.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <vector>

// The kind of piece a handler is told about.
typedef int MarkupTagKind;
enum : int {
    kMarkupEndOfText = 0, // the last call of every complete scan
    kMarkupTag = 1,       // "<" ... ">", also end tags, doctypes, whole STYLE/SCRIPT elements
    kMarkupComment = 2,   // begins with "<!-"
    kMarkupSection = 3,   // begins with "<!["
};

// Called once per piece. characters are the text's UTF-16 units, valid only
// during the call (a private, writable copy when the scan was asked for one
// with isMutable: a handler may then rewrite the units before tagRange).
// nameRange is where the tag's name lies ({kNotFound, 0} for comments,
// sections, the end call and tags without a letter); tagRange runs from "<"
// to ">" inclusive ({length, 0} for the end call); the text before the piece
// is [textStart, tagRange.location). Return true to stop the scan at once.
typedef bool (*MarkupTagHandler)(const QString* string, const unichar* characters, Range nameRange,
                                 Range tagRange, qint64 textStart, MarkupTagKind kind,
                                 void* context);

// Context of StoreToArrayHandler. With both flags, one dictionary per call
// goes to dictionaries ("Tag" and, when the text before is not empty,
// "Content"); with one flag the tag texts or the content texts go to strings.
struct StoreToArrayContext {
    QList<QVariantMap>* dictionaries = nullptr;
    QStringList* strings = nullptr;
    bool tags = false;
    bool contents = false;
};

// Context of StoreToRangesHandler: either vector may be null; count counts
// every call.
struct StoreToRangesContext {
    std::vector<Range>* tagRanges = nullptr;
    std::vector<Range>* contentRanges = nullptr;
    unsigned count = 0;
};

extern "C" {

// Runs the scan. isMutable makes the scanner work on a private copy of the
// characters (the string may change meanwhile, or the handler rewrites the
// copy). Returns false without any handler call for a null or empty string,
// or when a needed copy cannot be made (2^30 units or more, no memory);
// true otherwise, also when a handler stopped the scan.
bool GetTagsOfString(const QString* string, MarkupTagHandler handler, void* context,
                     bool isMutable);

// The collectors' handlers; they never stop the scan.
bool StoreToArrayHandler(const QString* string, const unichar* characters, Range nameRange,
                         Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool StoreToRangesHandler(const QString* string, const unichar* characters, Range nameRange,
                          Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// GetTagsOfString behind an exception guard: a std::exception thrown in the
// scan or a handler is logged in the one exception format and gives false
// (what handlers did before it stays done); anything else passes on.
bool parseXmlWithHandler(const QString& self, MarkupTagHandler handler, void* context,
                         bool isMutable);

// One dictionary per piece: "Tag" = the piece's text, "Content" = the text
// before it (only when not empty).
QList<QVariantMap> getXml(const QString& self);
// Every non-empty text run before a piece, and the trailing text, in order.
QStringList getXmlContents(const QString& self);
// The text of every piece with a non-empty tag range, in order.
QStringList getXmlTags(const QString& self);

// The same as ranges. Entry i of tagRanges is call i's tag range, entry i of
// contentRanges is (text start, tag location - text start). Either pointer may
// be null. Returns the number of calls; the vectors are cleared first.
unsigned getXml(const QString& self, std::vector<Range>* tagRanges,
                std::vector<Range>* contentRanges);
unsigned getXmlContents(const QString& self, std::vector<Range>* contentRanges);
unsigned getXmlTags(const QString& self, std::vector<Range>* tagRanges);

// A string whose units can be read in place by repeated scans. A QString
// always exposes its buffer, so this is the receiver itself.
QString optimizedXml(const QString& self);

// Accessors of getXml's dictionaries: "Content" (emptyString when absent)
// and "Tag" (a null string when absent).
QString xmlContent(const QVariantMap& self);
QString xmlTag(const QVariantMap& self);

} // namespace varno
