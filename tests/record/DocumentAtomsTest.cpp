// Whole documents as atoms: markup and RTF cut into components and atomized
// into one context, and the context read back as markup, plain text and
// rebuilt RTF.

#include "tests/record/RecordTestSupport.h"

#include "Zaro/record/Conversion.h"
#include "frameworks/kernel/Net.h"

#include <QtCore/QRandomGenerator>

#include <cstring>
#include <iterator>

using namespace recordtest;
using namespace tagged;

namespace {

using kernel::Net;
using kernel::Node;
using kernel::TreeNode;

// A leaf of a hand-made context: a string atom, or a data atom when data is
// given.
struct Leaf {
    QString text;
    // Null means a string atom and anything else a data atom. An empty array that is not null
    // still makes a data atom, because context() asks isNull() and not isEmpty().
    QByteArray data;
    // Neither this constructor nor the next is explicit, so a brace list of plain literals turns
    // into leaves by itself. Literals are read as UTF-8.
    Leaf(const char* t) : text(QString::fromUtf8(t)) {}
    Leaf(const QString& t) : text(t) {}
    // The argument must not be null, or context() would take the leaf for a string atom with a
    // null text.
    static Leaf bytes(const QByteArray& d)
    {
        Leaf l{QString()};
        l.data = d;
        return l;
    }
};

// Gives the tests three nets of one brain and the two ways to fill them. context() places atoms by
// hand, while options() hands the same nets to the Conversion calls, so both kinds of context can
// be read back with members() and the views.
class DocumentAtomsTest : public RecordBrainTest {
protected:
    void SetUp() override
    {
        // The base has to run first, as the nets below are taken from m_brain. The check stops the
        // setup before a null brain is asked for them.
        RecordBrainTest::SetUp();
        ASSERT_TRUE(m_brain);
        text = m_brain->neuralNetAtIndex(4);
        tags = m_brain->neuralNetAtIndex(5);
        blobs = m_brain->neuralNetAtIndex(8);
        // The tests compare what comes back letter by letter. With case folding on, two spellings
        // could share one atom and a view could return a spelling that never went in.
        for (Net* net : {text, tags}) {
            net->setAtomizeCaseInsensitive(false);
            net->setAtomizeWords2Strings(true);
        }
    }
    // Makes one atom per leaf, in order, and binds them into a context that belongs to the text
    // net, even when some members live in the blob net. The result can be null, so most callers
    // assert it before they go on.
    TreeNode* context(const QList<Leaf>& leaves)
    {
        std::vector<Node*> atoms;
        for (const Leaf& l : leaves)
            atoms.push_back(l.data.isNull() ? text->createNeuronWithString(l.text)
                                            : blobs->createNeuronWithData(l.data));
        return text->createContextWithNeurons(atoms.data(), quint32(atoms.size()));
    }
    // By default all three nets are set. Passing false leaves that net null, which tells the
    // conversion to drop the components of that kind and not to fail.
    Conversion::AtomizeOptions options(bool withTags = true, bool withBlobs = true)
    {
        Conversion::AtomizeOptions o;
        o.textNet = text;
        o.tagNet = withTags ? tags : nullptr;
        o.blobNet = withBlobs ? blobs : nullptr;
        return o;
    }
    // The context's members in order, repeats repeated; data as "data:<hex>".
    static QStringList members(const TreeNode* context)
    {
        QStringList out;
        // A null context gives an empty list, so a conversion that returned nothing shows up as a
        // failed comparison and not as a crash.
        if (!context) return out;
        // One link can stand for several neighbouring uses of the same atom, with the number in
        // count(). The inner loop writes each of them out, so three dashes held by one link give
        // three entries.
        for (const kernel::Synapse& s : context->linkedNodes())
            for (quint32 i = 0; i < s.count(); ++i)
                out << (s.neuron()->hasString()
                            ? s.neuron()->string()
                            : QStringLiteral("data:") + QString::fromLatin1(s.neuron()->data().toHex()));
        return out;
    }

    Net* text = nullptr;
    Net* tags = nullptr;
    Net* blobs = nullptr;
};

// ---------------------------------------------------------------- markup

QStringList describe(const kernel::ComponentList& list)
{
    QStringList out;
    // Only the tag type gets its own prefix. A component of another type prints as text, so this
    // helper cannot tell the remaining types apart.
    for (const kernel::Component& c : list)
        out << (c.type() == kernel::kTagComponent ? QStringLiteral("tag:") : QStringLiteral("text:")) +
                   c.string();
    return out;
}

// One markup string and the components expected from it, in the notation of describe(): a prefix
// for the type, then the exact characters.
struct TaggedCase {
    const char* name;
    QString markup;
    QStringList components;
};

// GoogleTest finds this function by the argument's type. Without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const TaggedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TaggedComponents : public ::testing::TestWithParam<TaggedCase> {};

TEST_P(TaggedComponents, CutAtTheTagsWithEntitiesOfTheTextConverted)
{
    const TaggedCase& c = GetParam();
    // The result is an optional that holds no list for empty input, hence the assertion before it
    // is dereferenced.
    const std::optional<kernel::ComponentList> list = Conversion::componentsOfTaggedString(c.markup);
    ASSERT_TRUE(list);
    EXPECT_EQ(describe(*list), c.components);
}

// The two entity cases fix where decoding stops. Number 233 in running text becomes the accented
// letter, but number 38, the ampersand, stays encoded like the named markup entities, since
// decoding it could turn plain text into new markup. Inside a tag even number 233 is left as
// written.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaggedComponents,
    ::testing::Values(
        TaggedCase{"word_tag_word_tag", "a<b>c</b>", {"text:a", "tag:<b>", "text:c", "tag:</b>"}},
        TaggedCase{"no_tags", "plain text", {"text:plain text"}},
        TaggedCase{"trailing_text", "<b>x</b>tail", {"tag:<b>", "text:x", "tag:</b>", "text:tail"}},
        TaggedCase{"comment_is_a_tag", "a<!-- c -->b", {"text:a", "tag:<!-- c -->", "text:b"}},
        TaggedCase{"markup_entities_stay_accents_convert",
                   "x &amp; &lt; &gt; &quot; &#38; &#233; y",
                   {QStringLiteral("text:x &amp; &lt; &gt; &quot; &#38; \u00e9 y")}},
        TaggedCase{"entities_in_tags_stay", "<a title=\"&#233;\">", {"tag:<a title=\"&#233;\">"}}),
    zarotest::ParamName());

TEST(TaggedComponentsEmpty, EmptyStringIsNil)
{
    // A null string and an empty one are treated alike: no list at all, as opposed to a list
    // without components.
    EXPECT_FALSE(Conversion::componentsOfTaggedString(QString()));
    EXPECT_FALSE(Conversion::componentsOfTaggedString(QStringLiteral("")));
}

TEST_F(DocumentAtomsTest, TaggedTextBecomesOneContextInDocumentOrder)
{
    const QString markup = QStringLiteral("a<b>c</b> and <b>c</b>");
    TreeNode* ctx = Conversion::atomizeTaggedText(markup, options());
    ASSERT_TRUE(ctx);
    // The bold tag and its word occur twice and appear twice, each at its own place. No two equal
    // atoms are neighbours here, so link indexes and list positions agree, which the linkAt()
    // checks below rely on.
    EXPECT_EQ(members(ctx), (QStringList{"a", "<b>", "c", "</b>", " and ", "<b>", "c", "</b>"}));
    EXPECT_EQ(copyOfText(*ctx), markup);
    EXPECT_EQ(ctx->linkAt(1).neuron()->net(), tags);
    EXPECT_EQ(ctx->linkAt(0).neuron()->net(), text);
    // The same document gives the same context.
    EXPECT_EQ(Conversion::atomizeTaggedText(markup, options()), ctx);

    // Without a tag net the text keeps its cuts. The pieces on both sides of a dropped tag stay
    // separate atoms and are not joined.
    EXPECT_EQ(members(Conversion::atomizeTaggedText(markup, options(false))),
              (QStringList{"a", "c", " and ", "c"}));
    // The text net is the one that cannot be left out. The result is null although the tag net
    // could still have taken the tags.
    Conversion::AtomizeOptions noText = options();
    noText.textNet = nullptr;
    EXPECT_EQ(Conversion::atomizeTaggedText(markup, noText), nullptr);
    // Markup made of tags alone leaves no atom once the tags are dropped, and no atoms means no
    // context.
    EXPECT_EQ(Conversion::atomizeTaggedText(QStringLiteral("<b></b>"), options(false)), nullptr);
    EXPECT_EQ(Conversion::atomizeTaggedText(QString(), options()), nullptr);
}

TEST_F(DocumentAtomsTest, TagsAreCutIntoWordsOnlyWhenAsked)
{
    // Each round uses a tag of its own. With the same tag, the atom made whole in the first round
    // would already be there when the second round asks for words.
    for (const bool words : {false, true}) {
        Conversion::AtomizeOptions o = options();
        o.tags2Words = words;
        o.componentMode = Net::kCompoundMode;
        TreeNode* ctx = Conversion::atomizeTaggedText(
            words ? QStringLiteral("<a href=one>x</a>") : QStringLiteral("<a href=two>x</a>"), o);
        ASSERT_TRUE(ctx) << words;
        const Node* tag = ctx->linkAt(0).neuron();
        // The whole tag must read back the same either way. What differs is the inside: cut into
        // words it is a meta node with more than one symbol, otherwise a single plain atom.
        EXPECT_EQ(tag->string(), words ? "<a href=one>" : "<a href=two>");
        EXPECT_EQ(tag->isMeta(), words);
        EXPECT_EQ(tag->numberOfSymbols() > 1, words);
    }
}

TEST_F(DocumentAtomsTest, WordAtomsKeepTheRunsBetweenWords)
{
    // With noStrings set, text runs are split into words, and what lies between the words becomes
    // atoms as well. The comma with its space and the single space are members of their own, so
    // joining the members gives the markup back without loss.
    Conversion::AtomizeOptions o = options();
    o.noStrings = true;
    o.wordFlags = kernel::kWordUserFlag;
    o.componentFlags = 0x0100;
    TreeNode* ctx = Conversion::atomizeTaggedText(QStringLiteral("hello, big <i>world</i>"), o);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(members(ctx), (QStringList{"hello", ", ", "big", " ", "<i>", "world", "</i>"}));
    const Node* hello = ctx->linkAt(0).neuron();
    // Word atoms take wordFlags and not componentFlags. Both are set in the options, so a mix-up
    // of the two would show here.
    EXPECT_TRUE(hello->userFlags() & kernel::kWordUserFlag);
    EXPECT_FALSE(hello->userFlags() & 0x0100);
}

TEST_F(DocumentAtomsTest, ComponentFlagsMarkOnlyStringAtomsOfComponentLists)
{
    // Three ways through the same flag follow: a text run kept whole takes componentFlags, a run
    // cut into words does not, and tagged text does not either.
    kernel::ComponentList list;
    const std::u16string run = u"marked run";
    list.addComponentWithCharacters(run.data(), qsizetype(run.size()), kernel::kTextComponent);
    Conversion::AtomizeOptions o = options();
    o.componentFlags = 0x0100;
    TreeNode* ctx = Conversion::atomizeComponents(&list, o);
    ASSERT_TRUE(ctx);
    Node* atom = ctx->linkAt(0).neuron();
    EXPECT_TRUE(atom->userFlags() & 0x0100);
    EXPECT_TRUE(atom->isModified());

    // A new text is used on purpose of the check: the atoms of the first run already carry the
    // flag, and finding one of them again would spoil the test that words stay unmarked.
    kernel::ComponentList words;
    const std::u16string other = u"plain words";
    words.addComponentWithCharacters(other.data(), qsizetype(other.size()), kernel::kTextComponent);
    o.noStrings = true;
    ctx = Conversion::atomizeComponents(&words, o);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(members(ctx), (QStringList{"plain", " ", "words"}));
    for (const kernel::Synapse& s : ctx->linkedNodes())
        EXPECT_FALSE(s.neuron()->userFlags() & 0x0100) << s.neuron()->string().toStdString();

    // Tagged text ignores the component flags.
    o.noStrings = false;
    // The flag is still set in the options at this point, and the text is again one not used
    // before, so the missing mark comes from the tagged path alone.
    ctx = Conversion::atomizeTaggedText(QStringLiteral("untouched text"), o);
    ASSERT_TRUE(ctx);
    EXPECT_FALSE(ctx->linkAt(0).neuron()->userFlags() & 0x0100);
}

TEST_F(DocumentAtomsTest, BytesComponentsNeedABlobNet)
{
    kernel::ComponentList list;
    list.addComponentWithCString("a", 1, kernel::kTextComponent);
    // The length is passed explicitly because the first byte is zero, and a length measured as for
    // a C string would be 0.
    list.addComponentWithBytes("\x00\x01", 2);
    list.addComponentWithCString("b", 1, kernel::kOtherTextComponent);
    list.addComponentWithCString("x", 1, 7); // an unknown type is skipped
    // Bytes without a blob net are left out silently and the text around them still makes a
    // context. With the net present they sit between the two texts, in list order.
    EXPECT_EQ(members(Conversion::atomizeComponents(&list, options(true, false))),
              (QStringList{"a", "b"}));
    EXPECT_EQ(members(Conversion::atomizeComponents(&list, options())),
              (QStringList{"a", "data:0001", "b"}));

    // A list can have components and still yield nothing: its only one is a tag and there is no
    // tag net. That gives null, just as a missing list and an empty one do.
    kernel::ComponentList onlyTags;
    onlyTags.addComponentWithCString("{\\rtf1", 6, kernel::kTagComponent);
    EXPECT_EQ(Conversion::atomizeComponents(&onlyTags, options(false)), nullptr);
    EXPECT_EQ(Conversion::atomizeComponents(nullptr, options()), nullptr);
    kernel::ComponentList empty;
    EXPECT_EQ(Conversion::atomizeComponents(&empty, options()), nullptr);
}

TEST_F(DocumentAtomsTest, RichStringsAndDataWithoutADocument)
{
    // An RTF string has to be pure ASCII, with other characters written as escapes. One raw
    // accented letter is enough for the string to be refused.
    EXPECT_EQ(Conversion::atomizeRichText(QStringLiteral("{\\rtf1 caf\u00e9}"), options()), nullptr);
    EXPECT_FALSE(Conversion::componentsOfRichString(QString()));
    EXPECT_FALSE(Conversion::componentsOfRichString(QStringLiteral("{\\rtf1 \u00e9}")));
    EXPECT_TRUE(Conversion::convertRichString2PlainText(QString()).isNull());
    // Null and empty mean different things here. Null input gives a null result, while input that
    // is there but holds no RTF document gives an empty string that is not null. EXPECT_EQ could
    // not show this, because QString compares the two as equal, hence the separate checks.
    const QString none = Conversion::convertRichString2PlainText(QStringLiteral("no document"));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isNull());
    EXPECT_FALSE(Conversion::componentsOfRTFData(QByteArray()));
    EXPECT_TRUE(Conversion::convertRichData2PlainText(QByteArray()).isNull());
    EXPECT_EQ(Conversion::atomizeRTFData(QByteArray("no document"), options()), nullptr);
    // The space that ends the control word counts as text in this conversion, so the result starts
    // with it. The random test further down expects its two leading spaces for the same reason.
    EXPECT_EQ(Conversion::convertRichString2PlainText(QStringLiteral("{\\rtf1 a}")), " a");
    // Only the ASCII bytes up to a zero are read.
    EXPECT_EQ(Conversion::convertRichString2PlainText(QStringLiteral("{\\rtf1 a") + QChar(0) +
                                                      QStringLiteral("b}")),
              QString(QLatin1String("")));
}

// ---------------------------------------------------------------- rebuilding RTF

struct RichCase {
    const char* name;
    // The leaves joined in order are the document before the rebuild. The rtf member is the same
    // document with its characters outside ASCII rewritten.
    QList<Leaf> leaves;
    QString rtf;
};

void PrintTo(const RichCase& c, std::ostream* os)
{
    *os << c.name;
}

class RichRebuild : public DocumentAtomsTest, public ::testing::WithParamInterface<RichCase> {};

TEST_P(RichRebuild, WritesCharactersOutsideAsciiAsEscapes)
{
    const RichCase& c = GetParam();
    TreeNode* ctx = context(c.leaves);
    ASSERT_TRUE(ctx);
    // The string and the data must agree character for byte. Comparing against toLatin1() works
    // because the rebuilt string holds no character above U+00FF, even where an accented letter
    // was left unescaped.
    EXPECT_EQ(RichString(*ctx), c.rtf);
    EXPECT_EQ(RTFData(*ctx, nullptr), c.rtf.toLatin1());
}

// The group is left open, so each case that starts with it has to bring its own closing brace.
const QString header1252 = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252");

INSTANTIATE_TEST_SUITE_P(
    Cases, RichRebuild,
    ::testing::Values(
        RichCase{"cafe_in_windows_latin1",
                 {header1252, " caf", QStringLiteral("\u00e9"), "}"},
                 header1252 + " caf\\'e9}"},
        RichCase{"cyrillic_in_windows_cyrillic",
                 {"{\\rtf1\\ansi\\ansicpg1251", QStringLiteral(" \u0439"), "}"},
                 "{\\rtf1\\ansi\\ansicpg1251 \\'e9}"},
        RichCase{"character_the_code_page_lacks",
                 {"{\\rtf1\\ansi\\ansicpg1251", QStringLiteral(" \u4e2d"), "}"},
                 "{\\rtf1\\ansi\\ansicpg1251 \\u20013?}"},
        RichCase{"no_fallback_character_after_uc",
                 {header1252, "\\uc0", QStringLiteral(" \u4e2d"), "}"},
                 header1252 + "\\uc0 \\u20013 }"},
        RichCase{"fallback_characters_as_uc_asks",
                 {header1252, "\\uc2", QStringLiteral(" \u4e2d"), "}"},
                 header1252 + "\\uc2 \\u20013??}"},
        RichCase{"unicode_escape_above_7fff_is_signed",
                 {header1252, QStringLiteral(" \uf020"), "}"},
                 header1252 + " \\u-4064?}"},
        RichCase{"byte_below_0x10_is_zero_padded",
                 {"{\\rtf1\\ansi\\ansicpg268445712", QStringLiteral(" \u00e9"), "}"}, // UTF-16BE (10000 + its number)
                 "{\\rtf1\\ansi\\ansicpg268445712 \\'00\\'e9}"},
        RichCase{"escaped_brace_keeps_the_depth",
                 {header1252, " a\\{", QStringLiteral("\u00e9"), "}"},
                 header1252 + " a\\{\\'e9}"},
        RichCase{"nested_group_keeps_its_bytes",
                 {header1252, QStringLiteral("{\\*\\x Caf\u00e9 \u4e2d}"), "}"},
                 header1252 + QStringLiteral("{\\*\\x Caf\u00e9 \\u20013?}}")},
        RichCase{"dos_korean_after_uc0_is_unicode",
                 {"{\\rtf1{\\fonttbl\\f0\\fcharset129 K;}", "\\f0\\uc0",
                  QStringLiteral(" \ud55c"), "}"},
                 "{\\rtf1{\\fonttbl\\f0\\fcharset129 K;}\\f0\\uc0 \\u-10916 }"},
        RichCase{"dos_korean_without_uc_is_bytes",
                 {"{\\rtf1{\\fonttbl\\f0\\fcharset129 K;}", "\\f0", QStringLiteral(" \ud55c"), "}"},
                 "{\\rtf1{\\fonttbl\\f0\\fcharset129 K;}\\f0 \\'c7\\'d1}"},
        RichCase{"font_per_font_table_entry",
                 {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;\\f1\\fcharset2004 K;}", "\\f1",
                  QStringLiteral(" \u0418"), "\\f0", QStringLiteral(" \u0418"), "}"},
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;\\f1\\fcharset2004 K;}\\f1 \\'e9\\f0 "
                 "\\u1048?}"},
        RichCase{"font_found_again_after_control_words_and_groups",
                 {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;\\f1\\fcharset2004 K;}", "\\f1",
                  QStringLiteral(" \u0418"), "\\par", QStringLiteral(" \u0418"), "{\\b x}",
                  QStringLiteral(" \u0418"), "\\f0", QStringLiteral(" \u0418"), "}"},
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;\\f1\\fcharset2004 K;}\\f1 \\'e9\\par "
                 "\\'e9{\\b x} \\'e9\\f0 \\u1048?}"},
        RichCase{"font_beyond_the_table_is_kept",
                 {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;}", "\\f5", QStringLiteral(" \u00e9"),
                  "}"},
                 "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;}\\f5 \\u233?}"},
        RichCase{"outside_the_document_group_as_bytes",
                 {QStringLiteral("caf\u00e9")},
                 QStringLiteral("caf\u00e9")}),
    zarotest::ParamName());

TEST_F(DocumentAtomsTest, ContextsInsideContextsRepeat)
{
    Node* a = text->createNeuronWithString(QStringLiteral("{\\rtf1 ab"));
    Node* b = text->createNeuronWithString(QStringLiteral("-"));
    Node* close = text->createNeuronWithString(QStringLiteral("}"));
    // Repeats multiply through the levels: three dashes in the inner context, used twice by the
    // outer one, make 3 * 2 = 6 dashes in the rebuilt text.
    Node* innerNodes[] = {b, b, b};
    TreeNode* inner = text->createContextWithNeurons(innerNodes, 3);
    ASSERT_TRUE(inner);
    Node* outerNodes[] = {a, inner, inner, close};
    TreeNode* outer = text->createContextWithNeurons(outerNodes, 4);
    ASSERT_TRUE(outer);
    EXPECT_EQ(RichString(*outer), "{\\rtf1 ab------}");
    EXPECT_EQ(copyOfText(*outer), "{\\rtf1 ab------}");
}

TEST_F(DocumentAtomsTest, HugeOrCyclicContextsAreRefusedOrCut)
{
    // Each level holds the one below twice: 2^40 leaves, measured without
    // walking them, refused with a log line.
    Node* dot = text->createNeuronWithString(QStringLiteral("."));
    Node* sep = text->createNeuronWithString(QStringLiteral("|"));
    Node* below = text->createNeuronWithString(QStringLiteral("{\\rtf1 x"));
    // The length doubles and grows by two at each level: 8, 18, 38 and so on, or 10 * 2^n - 2.
    // After 40 levels that is about 11 trillion characters from fewer than 50 nodes, so the size
    // has to be computed from the links before anything is allocated.
    for (int level = 0; level < 40; ++level) {
        Node* nodes[] = {below, sep, below, dot};
        below = text->createContextWithNeurons(nodes, 4);
        ASSERT_TRUE(below) << level;
    }
    // The capture has to exist before the calls whose log line it is to catch.
    zarotest::LogCapture log;
    EXPECT_TRUE(RTFData(*below, nullptr).isEmpty());
    EXPECT_TRUE(RichString(*below).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("too large to rebuild")));

    // A context that a damaged graph links back into its own members: the
    // way back is not taken again.
    Node* y = text->createNeuronWithString(QStringLiteral("y"));
    Node* innerNodes[] = {y};
    TreeNode* inner = text->createContextWithNeurons(innerNodes, 1);
    Node* x = text->createNeuronWithString(QStringLiteral("x"));
    Node* outerNodes[] = {x, inner};
    TreeNode* outer = text->createContextWithNeurons(outerNodes, 2);
    ASSERT_TRUE(outer && inner);
    // This makes outer a member of inner while inner is already a member of outer. Reading outer
    // then goes x, inner, y and meets outer again; that second entry is skipped, which leaves
    // "xy".
    ASSERT_TRUE(outer->connectChildToContainer(inner, 1));
    EXPECT_EQ(RichString(*outer), "xy");
    EXPECT_EQ(copyOfText(*outer), "xy");
}

TEST_F(DocumentAtomsTest, DataAtomsGoOnlyIntoTheData)
{
    // The bytes sit between two strings, which shows that the data view keeps them in their place
    // and that the string view closes the gap.
    TreeNode* ctx = context({"{\\rtf1 x", Leaf::bytes("PICT"), "y}"});
    ASSERT_TRUE(ctx);
    bool hasData = false;
    EXPECT_EQ(RTFData(*ctx, &hasData), "{\\rtf1 xPICTy}");
    EXPECT_TRUE(hasData);
    EXPECT_EQ(RichString(*ctx), "{\\rtf1 xy}");
    TreeNode* plain = context({"{\\rtf1 x}"});
    // Preset to the opposite value, so the check below proves that the call writes false and does
    // not merely leave the variable alone.
    hasData = true;
    EXPECT_EQ(RTFData(*plain, &hasData), "{\\rtf1 x}");
    EXPECT_FALSE(hasData);
}

TEST_F(DocumentAtomsTest, FixedRichStringClosesAnOpenDocument)
{
    struct Case {
        const char* name;
        QList<Leaf> leaves;
        QString fixed;
    };
    // An open document gets a line feed, a space and the missing brace. A closed one passes
    // unchanged, and a context without any string gives an empty result.
    const Case cases[] = {
        {"closed", {"{\\rtf1 a}"}, "{\\rtf1 a}"},
        {"open", {"{\\rtf1 a"}, "{\\rtf1 a\n }"},
        {"only_data", {Leaf::bytes("x")}, ""},
    };
    for (const Case& c : cases) {
        TreeNode* ctx = context(c.leaves);
        ASSERT_TRUE(ctx) << c.name;
        EXPECT_EQ(fixedRichString(*ctx), c.fixed) << c.name;
        // An empty and a null QByteArray compare equal, so this line alone would accept either.
        // The next check insists on null where there is no document.
        EXPECT_EQ(fixedRTFData(*ctx), c.fixed.isEmpty() ? QByteArray() : c.fixed.toUtf8())
            << c.name;
        EXPECT_EQ(fixedRTFData(*ctx).isNull(), c.fixed.isEmpty()) << c.name;
    }
}

TEST_F(DocumentAtomsTest, ViewsOfAnAtomAnswerNothing)
{
    // The atom's own string is a whole RTF document, yet each view answers with nothing, because
    // the views read the members of a context and not the node itself. The same string as the only
    // member of a context counts as rich.
    Node* atom = text->createNeuronWithString(QStringLiteral("{\\rtf1 a}"));
    ASSERT_TRUE(atom);
    EXPECT_TRUE(RichString(*atom).isEmpty());
    EXPECT_TRUE(RTFData(*atom, nullptr).isNull());
    EXPECT_TRUE(HTMLData(*atom, true).isNull());
    EXPECT_TRUE(HTMLString(*atom, false).isEmpty());
    EXPECT_FALSE(isRichContent(*atom));
    EXPECT_TRUE(isRichContent(*context({"{\\rtf1 a}"})));
    EXPECT_FALSE(isRichContent(*context({"plain text"})));
}

// ---------------------------------------------------------------- markup views

TEST_F(DocumentAtomsTest, MarkupViewsKeepOrEntityEncodeTheText)
{
    // The markup names its character set, so with true the accented letter may stay as it is, and
    // the data form writes it as one Latin-1 byte. With false it becomes an entity all the same.
    TreeNode* declared = context(
        {"<html><head><meta charset=\"iso-8859-1\"></head><body>caf", QStringLiteral("\u00e9"),
         "</body></html>"});
    ASSERT_TRUE(declared);
    const QString source =
        QStringLiteral("<html><head><meta charset=\"iso-8859-1\"></head><body>caf\u00e9</body></html>");
    EXPECT_EQ(HTMLString(*declared, true), source);
    EXPECT_EQ(HTMLData(*declared, true), source.toLatin1());
    EXPECT_FALSE(HTMLString(*declared, false).contains(QChar(0xE9)));
    EXPECT_TRUE(HTMLString(*declared, false).contains(QStringLiteral("caf&eacute;")));

    // No character set is declared here, so a reader could not tell how to take a raw byte. The
    // letter is therefore encoded even when true is passed, and both forms come out as plain
    // ASCII.
    TreeNode* undeclared = context({"<p>caf", QStringLiteral("\u00e9"), "</p>"});
    ASSERT_TRUE(undeclared);
    EXPECT_EQ(HTMLString(*undeclared, true), "<p>caf&eacute;</p>");
    EXPECT_EQ(HTMLData(*undeclared, true), "<p>caf&eacute;</p>");
    EXPECT_EQ(HTMLData(*undeclared, false), "<p>caf&eacute;</p>");

    TreeNode* noText = context({Leaf::bytes("x")});
    EXPECT_TRUE(HTMLData(*noText, false).isNull());

    // The plain text view has to decode the entity. Only containment is checked, so spacing that
    // the page structure may add does not matter.
    TreeNode* page = context({"<html><body><p>a &amp; b</p></body></html>"});
    EXPECT_TRUE(HTMLAsPlainText(*page, false).contains(QStringLiteral("a & b")))
        << HTMLAsPlainText(*page, false).toStdString();
}

// ---------------------------------------------------------------- round trips

struct RoundTripCase {
    const char* name;
    QByteArray rtf;
    // False is for documents whose characters may be spelled another way by the rebuild, such as
    // the one made of Unicode escapes.
    bool sameBytes; // else the same text
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RichRoundTrip : public DocumentAtomsTest,
                      public ::testing::WithParamInterface<std::tuple<RoundTripCase, bool>> {};

TEST_P(RichRoundTrip, RebuiltDocumentKeepsItsText)
{
    // The first half of the parameter is the document. The second decides whether its text runs
    // are cut into words or kept whole.
    const auto& [c, words] = GetParam();
    Conversion::AtomizeOptions o = options();
    o.noStrings = words;
    o.componentMode = Net::kCompoundMode;
    o.wordMode = Net::kCompoundMode;
    TreeNode* ctx = Conversion::atomizeRTFData(c.rtf, o);
    ASSERT_TRUE(ctx);
    const QByteArray rebuilt = RTFData(*ctx, nullptr);
    if (c.sameBytes) {
        EXPECT_EQ(rebuilt, c.rtf);
    }
    // Checked for every document, including those already compared byte by byte. Both sides go
    // through the same converter, so this holds the rebuild to the text as that converter reads
    // it.
    EXPECT_EQ(Conversion::convertRichData2PlainText(rebuilt),
              Conversion::convertRichData2PlainText(c.rtf))
        << rebuilt.constData();
}

// Each document runs twice, and GoogleTest needs distinct test names, so the suffix tells the two
// runs apart.
std::string roundTripName(const ::testing::TestParamInfo<std::tuple<RoundTripCase, bool>>& info)
{
    return zarotest::testName(std::string(std::get<0>(info.param).name) +
                              (std::get<1>(info.param) ? "_words" : "_runs"));
}

// Combine pairs each of the four documents with both values of the flag, which makes eight tests.
// One document has bytes before and after its group, and these must survive the rebuild too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichRoundTrip,
    ::testing::Combine(
        ::testing::Values(
            RoundTripCase{"latin1_document",
                          "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 "
                          "caf\\'e9 na\\'efve {\\b bold}\\par\nend}",
                          true},
            RoundTripCase{"bytes_around_the_document",
                          "pre\x01{\\rtf1\\ansi\\ansicpg1251 \\'e9\\'f2 text}post\xff", true},
            RoundTripCase{"unicode_escapes",
                          "{\\rtf1\\ansi\\ansicpg1252 \\uc0 \\u20013 \\u-4064 \\u8364 x}", false},
            RoundTripCase{"fonts_with_their_code_pages",
                          "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fnil A;\\f1\\fcharset2004 "
                          "K;\\f2\\fcharset128 J;}\\f1 \\'e9\\'f0 \\f2 \\'82\\'a0 \\f0 \\'fc}",
                          true}),
        ::testing::Bool()),
    roundTripName);

// Random text in the document group, under code pages of one and of two
// bytes a character, comes back from the rebuilt RTF unchanged: every
// character is written, as itself, as bytes of its font's code page or as
// a Unicode escape.
TEST_F(DocumentAtomsTest, RandomTextSurvivesTheRebuild)
{
    const QString headers[] = {
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1251"),
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset128 J;}"),
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset129 K;}"),
        QStringLiteral("{\\rtf1\\mac"),
    };
    // The two surrogate halves are drawn on their own, so bodies contain lone halves in either
    // order as well as proper pairs. Braces and backslashes are absent because the text would then
    // be read as RTF syntax. Additions to the list must respect that.
    const char16_t palette[] = {u'a', u'Z', u' ', u'\n', u'.', 0x00e9, 0x00ff, 0x0439, 0x0418,
                                0x20ac, 0x3042, 0xff76, 0x4e2d, 0xd55c, 0xd83d, 0xde00, 0xe000,
                                0xf020, 0xfffd, 0x0080, 0x009f, 0x2028};
    // A fixed seed gives the same documents on each run, so a failure can be repeated.
    QRandomGenerator random(1234);
    for (const QString& header : headers) {
        for (int round = 0; round < 60; ++round) {
            QString body;
            // The upper bound is exclusive, so a body has 1 to 39 UTF-16 units. With 60 rounds for
            // each of four headers the test rebuilds 240 documents.
            for (int k = int(random.bounded(1, 40)); k > 0; --k)
                body += QChar(palette[random.bounded(int(std::size(palette)))]);
            TreeNode* ctx = context({header, "\\f0", " ", "\\uc0", " " + body, "}"});
            ASSERT_TRUE(ctx);
            const QByteArray rebuilt = RTFData(*ctx, nullptr);
            EXPECT_EQ(Conversion::convertRichData2PlainText(rebuilt), "  " + body)
                << rebuilt.constData();
        }
    }
}

// ---------------------------------------------------------------- nets and records

TEST_F(DocumentAtomsTest, PreparingANetForRichOrMarkupContents)
{
    // SetUp switched words to strings on for this net, so reading it as off shows that the last
    // argument was applied. The thresholds 0.5 and 0.25 are exact in binary, which is why plain
    // equality will do.
    optimizeForRichContents(*text, true, 3, true, 100, 0.5f, false);
    EXPECT_EQ(text->cacheSize(), 100u);
    EXPECT_EQ(text->defaultThreshhold(), 0.5f);
    EXPECT_FALSE(text->atomizeWords2Strings());
    optimizeForMarkupContents(*tags, false, 0, false, 0, 0.25f, true);
    EXPECT_EQ(tags->cacheSize(), 0u);
    EXPECT_EQ(tags->defaultThreshhold(), 0.25f);
    EXPECT_TRUE(tags->atomizeWords2Strings());
}

TEST(AtomTextRecords, ExpandToUtf16OnceAndRefuseDamage)
{
    struct Case {
        const char* name;
        // The number of characters after expansion. For compact text it also tells the encoding:
        // as many bytes as characters means one byte each, more bytes mean UTF-8.
        quint32 count;
        QByteArray stored;
        bool compact;
        QString expanded; // null: refused
    };
    // The word with the accent takes 4 bytes in the first case and 5 in the second, with a count
    // of 4 both times. Five bytes for a count of 2 exceed the 2 * 2 = 4 bytes the storage offers
    // and are refused, as are four bytes that are not valid UTF-8.
    const Case cases[] = {
        {"eight_bit", 4, "caf\xe9", true, QStringLiteral("caf\u00e9")},
        {"utf8", 4, "caf\xc3\xa9", true, QStringLiteral("caf\u00e9")},
        {"empty", 0, "", true, QStringLiteral("")},
        {"overruns_the_storage", 2, "abcde", true, QString()},
        {"not_utf8", 3, "a\xff\xfe\xfd", true, QString()},
        {"already_expanded", 2, QByteArray("h\0i\0", 4), false, QStringLiteral("hi")},
    };
    for (const Case& c : cases) {
        // The storage has room for two bytes per character, and no more.
        const size_t room = std::max<size_t>(2 * c.count, size_t(c.stored.size()));
        std::vector<char> block(sizeof(AtomTextRecord) + room, 0);
        auto* record = reinterpret_cast<AtomTextRecord*>(block.data());
        record->count = c.count;
        // The sign carries the state: a negative value is the byte length of compact text, zero or
        // more is a length in UTF-16 units. The expanded case has 4 bytes and so stores 2.
        record->storedLength =
            c.compact ? -qint32(c.stored.size()) : qint32(c.stored.size() / 2);
        std::memcpy(record->characters(), c.stored.constData(), size_t(c.stored.size()));
        // Kept to show that a refusal changes nothing: the record must still be marked as compact,
        // with its old length.
        const qint32 before = record->storedLength;
        unichar* units = expandAtomCharacters(record);
        if (c.expanded.isNull()) {
            EXPECT_EQ(units, nullptr) << c.name;
            EXPECT_EQ(record->storedLength, before) << c.name;
            continue;
        }
        ASSERT_TRUE(units) << c.name;
        EXPECT_EQ(QString(reinterpret_cast<const QChar*>(units), qsizetype(c.count)), c.expanded)
            << c.name;
        EXPECT_GE(record->storedLength, 0) << c.name;
        // A second call finds it expanded.
        EXPECT_EQ(expandAtomCharacters(record), units) << c.name;
        EXPECT_EQ(QString(reinterpret_cast<const QChar*>(units), qsizetype(c.count)), c.expanded)
            << c.name;
    }
}

} // namespace
