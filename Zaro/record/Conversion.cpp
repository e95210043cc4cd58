// Atomizing whole documents: markup and RTF cut into components, the
// components turned into atoms of their nets, and one context of the text
// net that keeps the atoms in document order.

#include "Zaro/record/Conversion.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/MarkupScanner.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Tokenizer.h"

#include <limits>
#include <new>

namespace {

using kernel::Net;
using kernel::Node;

// The empty separator set: the whole text is one word.
const std::optional<QString> kNoSeparators = QString(QLatin1String(""));

// The most atom pointers one document may take (bytes, as a signed 32-bit
// size holds them).
inline constexpr size_t kMaximumAtomBytes = 2147483646;

// Both flag sets are cut to 16 bits here, so 0x10001 arrives as 0x0001. Separators are kept and
// words of one unit count, which leaves minSymbolLen as the only length limit a caller can set.
Net::AtomizeOptions atomizeOptions(const std::optional<QString>& separators, quint32 wordFlags,
                                   quint32 symbolFlags, quint32 minSymbolLen, quint32 wordMode,
                                   quint32 stringMode)
{
    Net::AtomizeOptions o;
    o.separators = separators;
    o.withSeparators = true;
    o.minWordLen = 1;
    o.wordFlags = quint16(wordFlags);
    o.symbolFlags = quint16(symbolFlags);
    o.minSymbolLen = minSymbolLen;
    o.wordMode = wordMode;
    o.stringMode = stringMode;
    return o;
}

// One atom of a whole run or tag.
Node* atomOfString(Net& net, const QString& string, const std::optional<QString>& separators,
                   quint32 wordFlags, quint32 symbolFlags, quint32 minSymbolLen, quint32 wordMode,
                   quint32 stringMode)
{
    return net.atomizeString(string, atomizeOptions(separators, wordFlags, symbolFlags,
                                                    minSymbolLen, wordMode, stringMode));
}

// The word atoms of a run, and the atoms of the runs between the words, in
// order: the pieces together give the run back.
template <class Sink>
void addWordAtoms(Net& net, const QString& string, quint32 wordFlags, quint32 symbolFlags,
                  quint32 minSymbolLen, quint32 wordMode, Sink&& sink)
{
    if (string.isEmpty()) return;
    QList<kernel::TokenSpan> spans;
    // The spans cover the words and the stretches between them in text order; isWord tells the two
    // apart.
    kernel::Tokenizer::tokenizeSpans(string, std::nullopt, spans);
    for (const kernel::TokenSpan& span : std::as_const(spans)) {
        // Only the stretches between words are measured. With minSymbolLen 2 a lone blank is
        // dropped and ", " stays, so the pieces rebuild the run only when the limit is 0 or 1.
        if (!span.isWord && span.length < qsizetype(minSymbolLen)) continue;
        const quint16 flags = quint16(span.isWord ? wordFlags : symbolFlags);
        // The span is already cut, so it goes in with no separators and no length limit. Passing
        // the same flags for words and symbols gives the piece its flags whichever way it is
        // classed, and the compound bit is taken out of the string mode but left in the word mode.
        Net::AtomizeOptions o = atomizeOptions(kNoSeparators, flags, flags, 0, wordMode,
                                               wordMode & ~Net::kCompoundMode);
        Node* atom = net.atomizeString(string.mid(span.position, span.length), o);
        if (!atom) continue;
        // The atom may come back without some of the bits. They are added to those it has, so
        // flags from other uses survive, and nothing is written when none is missing.
        if ((atom->userFlags() & flags) != flags)
            atom->setUserFlags(quint16(atom->userFlags() | flags));
        // Called once per span, so a repeated word is handed on at each occurrence; the context
        // depends on that to keep the text complete and in order.
        sink(atom);
    }
}

// Adds the flags to those the atom has and sets kModifiedFlag only when something changes: 0x3 on
// an atom holding 0x1 gives 0x3, and a second call with 0x3 returns at once.
void markComponent(Node* atom, quint32 componentFlags)
{
    if (!componentFlags || (quint32(atom->userFlags()) & componentFlags) == componentFlags) return;
    atom->setUserFlags(quint16(atom->userFlags() | (componentFlags & 0xFFFF)));
    atom->setFlags(quint16(atom->flags() | kernel::kModifiedFlag));
}

// The state a markup scan carries through the handler's void pointer. The handler uses components
// unchecked when atomize is false and atoms unchecked when it is true, so the caller must set the
// one that matches. Nothing here is owned; the targets must outlive the scan.
struct TaggedTextContext {
    kernel::ComponentList* components = nullptr;
    Net* textNet = nullptr;
    Net* tagNet = nullptr;
    quint32 wordFlags = 0;
    quint32 symbolFlags = 0;
    quint32 minSymbolLen = 0;
    quint32 componentFlags = 0; // kept, never read
    quint32 wordMode = 0;
    quint32 componentMode = 0;
    bool tags2Words = false;
    bool atomize = false;
    bool noStrings = false;
    std::vector<Node*>* atoms = nullptr;
};

// Each call can bring a text run and the tag that follows it. For "ab<i>" with textStart 0 and a
// tag range of location 2 and length 3, the run is "ab" and the tag "<i>". The run is handled
// first, which keeps document order; an empty run or a tag range of length 0 is skipped.
bool taggedTextParseHandler(const QString*, const unichar* characters, Range, Range tagRange,
                            qint64 textStart, MarkupTagKind, void* context)
{
    auto* ctx = static_cast<TaggedTextContext*>(context);
    // The scan was asked for private characters, so the run may be rewritten.
    auto* units = const_cast<unichar*>(characters);
    if (textStart < qint64(tagRange.location)) {
        // The four markup entities stay: they are text that must not read as markup.
        const long length = convertEntities2Characters(
            units, units + textStart, long(textStart), long(tagRange.location - textStart), false,
            false, false);
        // From here on the converted length counts, not the distance to the tag, because replacing
        // entities changes the number of units. A run that converts to nothing leaves no entry.
        if (length > 0) {
            const QString run(reinterpret_cast<const QChar*>(units + textStart), length);
            if (!ctx->atomize) {
                ctx->components->addComponentWithCharacters(
                    reinterpret_cast<const char16_t*>(units + textStart), length,
                    kernel::kTextComponent);
            } else if (ctx->textNet && !ctx->noStrings) {
                // The whole run becomes one atom. Without a text net neither this branch nor the
                // next is taken, and the run is dropped.
                if (Node* atom = atomOfString(*ctx->textNet, run, std::nullopt, ctx->wordFlags,
                                              ctx->symbolFlags, ctx->minSymbolLen, ctx->wordMode,
                                              ctx->componentMode))
                    ctx->atoms->push_back(atom);
            } else if (ctx->textNet) {
                addWordAtoms(*ctx->textNet, run, ctx->wordFlags, ctx->symbolFlags,
                             ctx->minSymbolLen, ctx->wordMode,
                             [ctx](Node* atom) { ctx->atoms->push_back(atom); });
            }
        }
    }
    if (tagRange.length) {
        const unichar* tag = characters + tagRange.location;
        if (!ctx->atomize) {
            ctx->components->addComponentWithCharacters(reinterpret_cast<const char16_t*>(tag),
                                                        qsizetype(tagRange.length),
                                                        kernel::kTagComponent);
        } else if (ctx->tagNet) {
            const QString string(reinterpret_cast<const QChar*>(tag), qsizetype(tagRange.length));
            // The empty separator set keeps a tag as one word; with tags2Words the missing set
            // lets it be cut. The flags are 0, so the word and symbol flags of the text never
            // reach a tag's atom.
            if (Node* atom = atomOfString(*ctx->tagNet, string,
                                          ctx->tags2Words ? std::nullopt : kNoSeparators, 0, 0, 0,
                                          ctx->wordMode, ctx->componentMode))
                ctx->atoms->push_back(atom);
        }
    }
    return false;
}

// The context is made in the text net even when some of its atoms belong to the tag or blob net.
// Without a text net the result is null, however many atoms were collected.
kernel::TreeNode* contextOf(Net* textNet, const std::vector<Node*>& atoms)
{
    if (!textNet || atoms.empty()) return nullptr;
    return textNet->createContextWithNeurons(atoms.data(), quint32(atoms.size()));
}

// Mode 1 of the parser fills the component list, so no text target is passed.
std::optional<kernel::ComponentList> parse(const char* bytes, qsizetype count)
{
    kernel::ComponentList components;
    // The parser takes a 32-bit count. Without this test a size of 4294967297 would be cast to 1
    // and only the first byte would be read.
    if (count <= 0 || quint64(count) > std::numeric_limits<uint32_t>::max() ||
        !rtfComponentParser(bytes, uint32_t(count), 1, &components, nullptr))
        return std::nullopt;
    return components;
}

// Mode 0 of the parser fills the text instead of a list. A refused input gives an empty string,
// which a caller cannot tell from a document without text.
QString plainText(const char* bytes, qsizetype count)
{
    QString text;
    if (count <= 0 || quint64(count) > std::numeric_limits<uint32_t>::max() ||
        !rtfComponentParser(bytes, uint32_t(count), 0, nullptr, &text))
        return QString();
    return text;
}

void prepareNet(Net& net, bool canSwap, quint32 cacheSize, float defaultThreshhold,
                bool atomizeWords2Strings)
{
    // The tokenizer needs no separator tables, and our nets no mutability,
    // dreaming or split settings.
    net.setCanSwap(canSwap, cacheSize);
    net.setDefaultThreshhold(defaultThreshhold);
    net.setAtomizeWords2Strings(atomizeWords2Strings);
    // One index holds string and blob atoms alike.
    net.initHashForStrings();
}

} // namespace

std::optional<QByteArray> Conversion::asciiBytes(const QString& string)
{
    QByteArray bytes;
    bytes.reserve(string.size());
    for (const QChar c : string) {
        // The order of the two tests does not matter, but the loop does stop at the first zero: a
        // character outside ASCII before it makes the whole string fail, while one behind it is
        // never looked at.
        if (c.unicode() > 0x7F) return std::nullopt;
        if (c.unicode() == 0) break;
        bytes.append(char(c.unicode()));
    }
    // A string that begins with a zero gives present but empty bytes, not nullopt; parse and
    // plainText then refuse the count of 0.
    return bytes;
}

std::optional<kernel::ComponentList> Conversion::componentsOfTaggedString(const QString& string)
{
    if (string.isEmpty()) return std::nullopt;
    kernel::ComponentList components(string.size() / 16);
    TaggedTextContext ctx;
    // With atomize left false the handler only appends components, so no net or atom list is
    // needed.
    ctx.components = &components;
    // The handler rewrites text runs in place and relies on the private characters requested here.
    // When the scan fails, the components gathered so far are discarded.
    if (!varno::parseXmlWithHandler(string, taggedTextParseHandler, &ctx, true))
        return std::nullopt;
    return components;
}

// Runs the same scan as componentsOfTaggedString, but the handler makes atoms at once and no
// component list is built. The blob net plays no part, since the handler produces only text and
// tags.
kernel::TreeNode* Conversion::atomizeTaggedText(const QString& string,
                                                const AtomizeOptions& options)
{
    if (string.isEmpty()) return nullptr;
    std::vector<Node*> atoms;
    TaggedTextContext ctx;
    ctx.textNet = options.textNet;
    ctx.tagNet = options.tagNet;
    ctx.wordFlags = options.wordFlags;
    ctx.symbolFlags = options.symbolFlags;
    ctx.minSymbolLen = options.minSymbolLen;
    ctx.componentFlags = options.componentFlags;
    ctx.wordMode = options.wordMode;
    ctx.componentMode = options.componentMode;
    ctx.tags2Words = options.tags2Words;
    ctx.atomize = true;
    ctx.noStrings = options.noStrings;
    ctx.atoms = &atoms;
    // A failed scan discards only the list of pointers; atoms already made stay in their nets.
    if (!varno::parseXmlWithHandler(string, taggedTextParseHandler, &ctx, true)) return nullptr;
    return contextOf(options.textNet, atoms);
}

std::optional<kernel::ComponentList> Conversion::componentsOfRTFData(const QByteArray& data)
{
    // Data that is empty but not null passes this test and is refused by parse for its count of 0,
    // so both end as nullopt.
    if (data.isNull()) return std::nullopt;
    return parse(data.constData(), data.size());
}

QString Conversion::convertRichData2PlainText(const QByteArray& data)
{
    if (data.isNull()) return QString();
    return plainText(data.constData(), data.size());
}

std::optional<kernel::ComponentList> Conversion::componentsOfRichString(const QString& string)
{
    // The empty string is sorted out before the conversion, which would otherwise answer present,
    // empty bytes for it.
    const std::optional<QByteArray> bytes = string.isEmpty() ? std::nullopt : asciiBytes(string);
    if (!bytes) return std::nullopt;
    return parse(bytes->constData(), bytes->size());
}

QString Conversion::convertRichString2PlainText(const QString& string)
{
    const std::optional<QByteArray> bytes = string.isEmpty() ? std::nullopt : asciiBytes(string);
    if (!bytes) return QString();
    return plainText(bytes->constData(), bytes->size());
}

kernel::TreeNode* Conversion::atomizeRTFData(const QByteArray& data, const AtomizeOptions& options)
{
    // The components live only until this function returns; what lasts is the atoms and the
    // context made from them. A parse that succeeds with an empty list still ends as null, in
    // atomizeComponents.
    const std::optional<kernel::ComponentList> components = componentsOfRTFData(data);
    return components ? atomizeComponents(&*components, options) : nullptr;
}

kernel::TreeNode* Conversion::atomizeRichText(const QString& string, const AtomizeOptions& options)
{
    const std::optional<kernel::ComponentList> components = componentsOfRichString(string);
    return components ? atomizeComponents(&*components, options) : nullptr;
}

// Works in two passes: the first bounds the number of atoms and reserves room, the second makes
// the atoms in component order. A component whose net is missing is left out without failing the
// document.
kernel::TreeNode* Conversion::atomizeComponents(const kernel::ComponentList* components,
                                                const AtomizeOptions& options)
{
    if (!components || components->isEmpty()) return nullptr;
    // One entry per component, and with word atoms one per unit of text at
    // most: sized in pointers of this platform, checked before allocating.
    size_t entries = size_t(components->count());
    // A word atom covers at least one unit, so the text length bounds their number. Two runs of 10
    // and 5 units and one tag give 3 + 15 = 18 entries.
    if (options.textNet && options.noStrings)
        for (const kernel::Component& c : *components)
            if (c.type() == kernel::kTextComponent || c.type() == kernel::kOtherTextComponent)
                entries += size_t(c.length());
    // With pointers of 8 bytes the limit is 268435455 entries, which also fits the 32-bit count
    // that contextOf passes on.
    if (entries > kMaximumAtomBytes / sizeof(Node*)) return nullptr;
    std::vector<Node*> atoms;
    // Only the reservation is guarded. The loop below adds no more than the reserved number of
    // entries, so the vector need not grow there.
    try {
        atoms.reserve(entries);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    for (const kernel::Component& c : *components) {
        // Stays null for a component that is skipped and for a run cut into words, whose atoms the
        // sink has already added.
        Node* atom = nullptr;
        switch (c.type()) {
        case kernel::kTextComponent:
        case kernel::kOtherTextComponent:
            if (!options.textNet) break;
            if (options.noStrings) {
                addWordAtoms(*options.textNet, c.string(), options.wordFlags, options.symbolFlags,
                             options.minSymbolLen, options.wordMode, [&atoms, entries](Node* a) {
                                 // Holds the list to the bound worked out above, so it never
                                 // outgrows its reservation.
                                 if (atoms.size() < entries) atoms.push_back(a);
                             });
            } else {
                atom = atomOfString(*options.textNet, c.string(), std::nullopt, options.wordFlags,
                                    options.symbolFlags, options.minSymbolLen, options.wordMode,
                                    options.componentMode);
                // Component flags go on the atom of a whole run only; word atoms and tags do not
                // get them.
                if (atom) markComponent(atom, options.componentFlags);
            }
            break;
        case kernel::kTagComponent:
            if (options.tagNet)
                atom = atomOfString(*options.tagNet, c.string(),
                                    options.tags2Words ? std::nullopt : kNoSeparators, 0, 0, 0,
                                    options.wordMode, options.componentMode);
            break;
        case kernel::kBytesComponent:
            // Raw bytes become a node directly, without passing through the tokenizer.
            if (options.blobNet) atom = options.blobNet->createNeuronWithData(c.data());
            break;
        default:
            break;
        }
        // A null atom leaves no gap, so positions in the context need not match positions in the
        // component list.
        if (atom) atoms.push_back(atom);
    }
    return contextOf(options.textNet, atoms);
}

namespace tagged {

void optimizeForRichContents(kernel::Net& self, bool, quint32, bool canSwap, quint32 cacheSize,
                             float defaultThreshhold, bool atomizeWords2Strings)
{
    prepareNet(self, canSwap, cacheSize, defaultThreshhold, atomizeWords2Strings);
}

void optimizeForMarkupContents(kernel::Net& self, bool, quint32, bool canSwap, quint32 cacheSize,
                               float defaultThreshhold, bool atomizeWords2Strings)
{
    // The only difference from the rich form: the conversion tables are set up before the net is
    // prepared.
    varno::initConversionTables();
    prepareNet(self, canSwap, cacheSize, defaultThreshhold, atomizeWords2Strings);
}

} // namespace tagged
