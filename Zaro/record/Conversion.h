#pragma once
// Whole documents as atoms: cutting markup and RTF into components, turning
// the components into atoms and one context of a text net, and reading such
// a context back as markup, plain text or RTF. The reader of the older
// database format stores and exports its markup and rich contents this way.

#include "Classes/text/CharacterTables.h"
#include "frameworks/kernel/Components.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kernel {
class Net;
}

// --- The RTF component parser ----------------------------------------------

// Font code pages found in an RTF header: one encoding number (the
// platform's numbering, TextEncodings.h) per font control word before the
// first closing brace, at least one; entry 0 also holds the document's
// encoding. Unknown character sets are logged "Unknown: fcharset%d".
std::vector<uint32_t> rtfFontEncodings(const char* bytes, size_t count);

extern "C" {

// Reads RTF bytes in one pass. mode non-zero: components (text runs, tags,
// the raw bytes before and after the document) go to *components; mode 0:
// the document's text goes to *text. false (nil) for no bytes; otherwise
// true, with an empty result when the bytes hold no "{\rtf1" or are too
// many (3 x count beyond 2^31 - 2). Never reads beyond count.
bool rtfComponentParser(const char* bytes, uint32_t count, uint32_t mode,
                        kernel::ComponentList* components, QString* text);

} // extern "C"

// --- Atomizing ---------------------------------------------------------------

class Conversion {
public:
    // The arguments of the atomizing operations. The short forms are these
    // with wordFlags, symbolFlags, minSymbolLen and componentFlags 0.
    struct AtomizeOptions {
        kernel::Net* textNet = nullptr; // atoms of text runs; makes the context
        bool noStrings = false;         // YES: an atom per word, not per run
        kernel::Net* tagNet = nullptr;  // atoms of tags; nil drops them
        bool tags2Words = false;        // YES: tags cut into words
        kernel::Net* blobNet = nullptr; // atoms of raw bytes; nil drops them
        quint32 wordFlags = 0;
        quint32 symbolFlags = 0;
        quint32 minSymbolLen = 0;
        quint32 componentFlags = 0; // marked on the string atoms of text runs
        quint32 wordMode = 0;
        quint32 componentMode = 0; // string mode of runs and tags
        // Accepted for the callers; the kernel's contexts have no modes.
        quint32 textMode = 0;
    };

    Conversion() = delete;

    // Text and tag components of markup; nil for an empty string.
    static std::optional<kernel::ComponentList> componentsOfTaggedString(const QString& string);
    // The context of the markup's atoms (tags need a tag net; the
    // component flags are not used); nil without a text net, for an empty
    // string or when the scan failed.
    static kernel::TreeNode* atomizeTaggedText(const QString& string,
                                               const AtomizeOptions& options);

    // The parser's components and plain text of RTF data or of a string of
    // RTF source; nil for nil data, and for an empty string or one with a
    // character outside ASCII.
    static std::optional<kernel::ComponentList> componentsOfRTFData(const QByteArray& data);
    static QString convertRichData2PlainText(const QByteArray& data);
    static std::optional<kernel::ComponentList> componentsOfRichString(const QString& string);
    static QString convertRichString2PlainText(const QString& string);

    // The context of the document's atoms; nil for no input, no components
    // or no atom.
    static kernel::TreeNode* atomizeRTFData(const QByteArray& data, const AtomizeOptions& options);
    static kernel::TreeNode* atomizeRichText(const QString& string, const AtomizeOptions& options);
    static kernel::TreeNode* atomizeComponents(const kernel::ComponentList* components,
                                               const AtomizeOptions& options);

    // The ASCII bytes of a string up to its first zero; nil when a character
    // lies outside ASCII.
    static std::optional<QByteArray> asciiBytes(const QString& string);
};

// The category Tagged of the kernel's nets (_NNT_) and nodes (_NRN_): free
// functions with the net or node first.
namespace tagged {

// Prepares a net for rich (RTF) or markup contents.
// canDream and splitMode have no counterpart in our kernel and are accepted
// for the callers.
void optimizeForRichContents(kernel::Net& self, bool canDream, quint32 splitMode, bool canSwap,
                             quint32 cacheSize, float defaultThreshhold,
                             bool atomizeWords2Strings);
void optimizeForMarkupContents(kernel::Net& self, bool canDream, quint32 splitMode, bool canSwap,
                               quint32 cacheSize, float defaultThreshhold,
                               bool atomizeWords2Strings);

// --- Reading a context back -------------------------------------------------
// Every view of a node that has content of its own (an atom) answers the
// empty string, nil or NO.

// The context's text: the strings of its atoms in order, repeats repeated,
// contexts inside expanded.
QString copyOfText(const kernel::Node& self);
// keepEncoding YES: the text as it is when it declares an encoding we can
// write; otherwise every character outside ASCII as an entity.
QString HTMLString(const kernel::Node& self, bool keepEncoding);
// useEncoding YES: the text in its declared encoding (nil when that cannot
// hold it); otherwise the entity form as ASCII. nil for an empty text.
QByteArray HTMLData(const kernel::Node& self, bool useEncoding);
QString HTMLAsPlainText(const kernel::Node& self, bool reformat);
// The rebuilt RTF; *hasData (may be null) tells whether data atoms were met.
QByteArray RTFData(const kernel::Node& self, bool* hasData);
QString RichString(const kernel::Node& self);
// RichString closed by "\n }" unless it ends with a closing brace.
QString fixedRichString(const kernel::Node& self);
QByteArray fixedRTFData(const kernel::Node& self);
bool isRichContent(const kernel::Node& self);

} // namespace tagged

// Rebuilds RTF from a context: mode 0 as data (data atoms' bytes in
// place, *hasData, when given, set when there are any), mode 1 as source
// text (data atoms left out). Characters outside ASCII in the document
// group become escapes in the current font's code page, or Unicode escapes.
// Empty data (mode 0) or a null string (mode 1) when the context is too
// large to rebuild.
struct RichContent {
    QByteArray data;
    QString string;
};
RichContent richContentBuilder(const kernel::Node* node, int mode, bool* hasData);

// A stored text record: the character count, the stored length (negative
// -n: still n compact bytes, one per character when n is the count, else
// UTF-8) and storage with room for two bytes per character.
struct AtomTextRecord {
    quint32 count;
    qint32 storedLength;
    // followed by the storage
    unichar* characters() { return reinterpret_cast<unichar*>(this + 1); }
};

extern "C" {
// Widens the record's characters to UTF-16 in place, once, and answers
// them; nullptr (the record unchanged, a log line) for compact bytes that
// overrun the storage or are no valid UTF-8 of count units.
unichar* expandAtomCharacters(AtomTextRecord* record);
}
