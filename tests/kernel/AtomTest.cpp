// The tokenizer and atomizing: words by Unicode's boundaries, full case
// folding, the form without diacritics; string, word and compound atoms and
// their sharing, look-ups, contexts, the rebuilt text, occurrences, and atoms
// that leave with the flush once nothing links them.

#include "frameworks/kernel/Tokenizer.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/kernel/TokenizerTestSupport.h"
#include "tests/support/TestSupport.h"


#include <random>

using namespace kernel;
using namespace kerneltest;

namespace {

// ---------------------------------------------------------------- tokenizer

struct TokenCase {
    const char* name;
    QString text;
    // Left empty, the text is split by Unicode's word boundaries. A value names the separating
    // characters instead, so with ";" the space in "b c" belongs to the word, and an empty set
    // leaves nothing to split at.
    std::optional<QString> separators;
    QStringList tokens; // "w:" words, "-:" runs between them
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TokenCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class KernelTokenizer : public ::testing::TestWithParam<TokenCase> {};

// Checks two things for each case: the pieces and their kinds are the expected ones, and the
// pieces lie end to end, so that nothing of the text is lost, doubled or moved.
TEST_P(KernelTokenizer, SplitsIntoWordsAndRunsThatCoverTheText)
{
    const TokenCase& c = GetParam();
    const QList<Token> tokens = Tokenizer::tokenize(c.text, c.separators);
    QStringList got;
    QString joined;
    // The place where the next token has to start, counted in UTF-16 units as QString counts. In
    // "astral_letters" the first word is two letters but four units, so the run after it starts at
    // 4.
    qsizetype position = 0;
    for (const Token& t : tokens) {
        // The prefix carries isWord into the string, so that one comparison of lists below checks
        // kind, text, order and number of the tokens.
        got << (t.isWord ? QStringLiteral("w:") : QStringLiteral("-:")) + t.text;
        EXPECT_EQ(t.position, position);
        EXPECT_EQ(t.length, t.text.size());
        position += t.length;
        joined += t.text;
    }
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(joined, c.text);
}

// A run takes in whatever stands between two words, so " @" before "home" is one token and not
// two. A full stop is judged by its neighbours: it joins the digits in "3.14" and splits the
// letters of "http.Response", and the last one of "e.g." is a run of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelTokenizer,
    ::testing::Values(
        TokenCase{"empty", QString(), std::nullopt, {}},
        TokenCase{"spaces_only", QStringLiteral("   "), std::nullopt, {QStringLiteral("-:   ")}},
        TokenCase{"punctuation_joins_runs",
                  QStringLiteral("Hello, World!"),
                  std::nullopt,
                  {QStringLiteral("w:Hello"), QStringLiteral("-:, "), QStringLiteral("w:World"),
                   QStringLiteral("-:!")}},
        TokenCase{"apostrophe_and_decimal_stay_in_word",
                  QStringLiteral("don't pay 3.14"),
                  std::nullopt,
                  {QStringLiteral("w:don't"), QStringLiteral("-: "), QStringLiteral("w:pay"),
                   QStringLiteral("-: "), QStringLiteral("w:3.14")}},
        TokenCase{"combining_mark_stays_with_its_letter",
                  QStringLiteral("Cafe\u0301 au"),
                  std::nullopt,
                  {QStringLiteral("w:Cafe\u0301"), QStringLiteral("-: "), QStringLiteral("w:au")}},
        TokenCase{
            "ideographs_are_words",
            QStringLiteral("\u6771\u4EAC abc"),
            std::nullopt,
            {QStringLiteral("w:\u6771\u4EAC"), QStringLiteral("-: "), QStringLiteral("w:abc")}},
        TokenCase{"astral_letters",
                  QStringLiteral("\U0001D400\U0001D401 x"),
                  std::nullopt,
                  {QStringLiteral("w:\U0001D400\U0001D401"), QStringLiteral("-: "),
                   QStringLiteral("w:x")}},
        TokenCase{"own_separators",
                  QStringLiteral(";a;;b c;"),
                  QStringLiteral(";"),
                  {QStringLiteral("-:;"), QStringLiteral("w:a"), QStringLiteral("-:;;"),
                   QStringLiteral("w:b c"), QStringLiteral("-:;")}},
        // Words joined by full stops or at signs are split there; a full
        // stop between digits, an apostrophe and an underscore still join.
        TokenCase{"full_stops_between_letters_split",
                  QStringLiteral("x.github.io http.Response"),
                  std::nullopt,
                  {QStringLiteral("w:x"), QStringLiteral("-:."), QStringLiteral("w:github"),
                   QStringLiteral("-:."), QStringLiteral("w:io"), QStringLiteral("-: "),
                   QStringLiteral("w:http"), QStringLiteral("-:."), QStringLiteral("w:Response")}},
        TokenCase{"at_signs_split",
                  QStringLiteral("user@example.org @home"),
                  std::nullopt,
                  {QStringLiteral("w:user"), QStringLiteral("-:@"), QStringLiteral("w:example"),
                   QStringLiteral("-:."), QStringLiteral("w:org"), QStringLiteral("-: @"),
                   QStringLiteral("w:home")}},
        TokenCase{"digits_apostrophes_underscores_still_join",
                  QStringLiteral("v1.2 don't snake_case e.g."),
                  std::nullopt,
                  {QStringLiteral("w:v1.2"), QStringLiteral("-: "), QStringLiteral("w:don't"),
                   QStringLiteral("-: "), QStringLiteral("w:snake_case"), QStringLiteral("-: "),
                   QStringLiteral("w:e"), QStringLiteral("-:."), QStringLiteral("w:g"),
                   QStringLiteral("-:.")}},
        TokenCase{"joining_left_at_a_cut_goes_to_the_run",
                  QStringLiteral("it's@o'clock _@a"),
                  std::nullopt,
                  {QStringLiteral("w:it's"), QStringLiteral("-:@"), QStringLiteral("w:o'clock"),
                   QStringLiteral("-: _@"), QStringLiteral("w:a")}},
        TokenCase{"joined_words_beyond_latin1_split_too",
                  QStringLiteral("\u0430\u0431.\u0432\u0433@\u6771"),
                  std::nullopt,
                  {QStringLiteral("w:\u0430\u0431"), QStringLiteral("-:."),
                   QStringLiteral("w:\u0432\u0433"), QStringLiteral("-:@"),
                   QStringLiteral("w:\u6771")}},
        TokenCase{"empty_separator_set_keeps_one_word",
                  QStringLiteral("a, b"),
                  QString(""),
                  {QStringLiteral("w:a, b")}}),
    zarotest::ParamName());

// Text of Latin-1 letters, digits, spaces and punctuation is split without
// ICU's iterator; it must split exactly as ICU does: every string of up to
// four characters of each kind that matters (letters of both cases and with
// accents, digits, the joining punctuation, the colon and at sign ICU treats
// apart, spaces and line ends, a no-break space), and long random texts of
// any Latin-1 characters.
TEST(KernelTokenizerForms, SimpleTextSplitsAsICUSplitsIt)
{
    // Has to hold for the rest to mean anything: if the tokenizer left simple text to ICU as well,
    // the comparison below would pass without testing the shortcut.
    EXPECT_TRUE(Tokenizer::splitsSimpleTextItself()) << "this ICU's rules differ: no shortcut";
    // 21 characters, so the strings of one to four of them number 21 + 441 + 9261 + 194481 =
    // 204204, few enough to try each one.
    const QString kinds = QStringLiteral("aZ\u00E9\u00B51 .,;:'_!\"@\u00B7\n\r\u00A0-\u00D7");
    // One list serves every call, so the test also relies on tokenizeSpans replacing what the call
    // before left in it.
    QList<TokenSpan> spans;
    auto check = [&](const QString& text) {
        Tokenizer::tokenizeSpans(text, std::nullopt, spans);
        const QString got = spansText(text, spans), expected = spansText(text, spansByICU(text));
        EXPECT_EQ(got, expected) << text.toStdString();
        return got == expected;
    };
    // Counted over both loops below. After five differences the test stops, since one broken rule
    // would otherwise fail thousands of strings and flood the output.
    int failures = 0;
    for (qsizetype length = 1; length <= 4 && failures < 5; ++length) {
        qsizetype combinations = 1;
        for (qsizetype k = 0; k < length; ++k)
            combinations *= kinds.size();
        for (qsizetype code = 0; code < combinations && failures < 5; ++code) {
            // The characters start out undefined; the loop below writes each of the positions
            // before the text is read.
            QString text(length, Qt::Uninitialized);
            for (qsizetype k = 0, rest = code; k < length; ++k, rest /= kinds.size())
                text[k] = kinds[rest % kinds.size()];
            if (!check(text)) ++failures;
        }
    }
    // A fixed seed: the standard lays down the sequence of mt19937, so a text that fails comes
    // again in the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 3000 && failures < 5; ++round) {
        QString text;
        // The length is drawn once, from 1 to 300, and counted down; the strings above end at four
        // characters, so longer words and runs are met only here.
        for (int n = 1 + int(random() % 300); n > 0; --n) {
            // Half of the characters are small letters and a fifth are digits, so that real words
            // form. Another fifth comes from the kinds above, to join or cut them, and the last
            // tenth is any Latin-1 character, control characters included.
            const unsigned kind = random() % 10;
            text += kind < 5   ? QChar(char16_t(u'a' + random() % 26))
                    : kind < 7 ? QChar(char16_t(u'0' + random() % 10))
                    : kind < 9 ? kinds[random() % kinds.size()]
                               : QChar(char16_t(random() % 256));
        }
        if (!check(text)) ++failures;
    }
}

TEST(KernelTokenizerForms, FoldingIsFullAndDiacriticsCanBeDropped)
{
    const struct {
        QString text, folded, plain;
    } cases[] = {
        {QStringLiteral("Hello WORLD"), QStringLiteral("hello world"),
         QStringLiteral("hello world")},
        {QStringLiteral("Stra\u00DFe"), QStringLiteral("strasse"), QStringLiteral("strasse")},
        {QStringLiteral("STRASSE"), QStringLiteral("strasse"), QStringLiteral("strasse")},
        {QStringLiteral("\u0130"), QStringLiteral("i\u0307"), QStringLiteral("i")},
        {QStringLiteral("Caf\u00C9"), QStringLiteral("caf\u00E9"), QStringLiteral("cafe")},
        {QStringLiteral("\u00C5ngstr\u00F6m"), QStringLiteral("\u00E5ngstr\u00F6m"),
         QStringLiteral("angstrom")},
        {QStringLiteral("\u03A3\u039F\u03A6"), QStringLiteral("\u03C3\u03BF\u03C6"),
         QStringLiteral("\u03C3\u03BF\u03C6")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokenizer::fold(c.text), c.folded) << c.text.toStdString();
        EXPECT_EQ(Tokenizer::plainFold(c.text), c.plain) << c.text.toStdString();
    }
    // Only the mark goes here: the capital C stays, as this function does not fold. The input is
    // the decomposed spelling, while the table above has composed letters.
    EXPECT_EQ(Tokenizer::withoutDiacritics(QStringLiteral("Cafe\u0301")), QStringLiteral("Cafe"));
    // Only words count, so the comma, the double space and the closing mark add nothing.
    EXPECT_EQ(Tokenizer::numberOfWords(QStringLiteral("one, two  three!")), 3u);
    EXPECT_EQ(Tokenizer::words(QStringLiteral("-- a b --")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Where such text is cut is left open. What must hold is that the tokens put together give back
// each unit of it, even where the UTF-16 is not well formed.
TEST(KernelTokenizerForms, OddTextIsCoveredWhole)
{
    const QString odd[] = {
        QString(QChar(0xD800)) + QStringLiteral("ab"),                 // a lone high surrogate
        QStringLiteral("ab") + QString(QChar(0xDC00)),                 // a lone low surrogate
        QStringLiteral("a") + QString(QChar(0)) + QStringLiteral("b"), // a NUL
        QStringLiteral("\u0301\u0301x"),                               // marks with no letter
        QStringLiteral("x").repeated(100000),                          // one very long word
        QString(QChar(0x202E)) + QStringLiteral("abc\u200Bdef\uFEFF"), // format characters
    };
    for (const QString& text : odd) {
        QString joined;
        for (const Token& t : Tokenizer::tokenize(text))
            joined += t.text;
        EXPECT_EQ(joined, text);
        // Folding must not swallow a text whole: one made of odd characters still has to give a
        // form that is not empty.
        EXPECT_EQ(Tokenizer::fold(text).isEmpty(), text.isEmpty());
    }
}

// ---------------------------------------------------------------- atoms

class KernelAtoms : public zarotest::ScratchDirTest {
protected:
    // The base class goes first, as open() asks for a path in the scratch directory. A fatal
    // failure in open() also keeps GoogleTest from running the body of the test.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        open();
    }
    // The reverse order of SetUp: the database is closed before the base class ends its part, so
    // that no open brain is left on the file.
    void TearDown() override
    {
        brain.reset();
        ScratchDirTest::TearDown();
    }
    // Serves for the first opening and for reopening within a test. Nets and nodes fetched before
    // belong to the brain that is closed here, so a test that goes on must fetch them again, by ID
    // or by look-up.
    void open()
    {
        // The old brain has to go before the new one is opened on the same file. The assignment
        // below would not do that by itself, as it makes the new brain before it destroys the old
        // one.
        brain.reset();
        int error = -1;
        brain = openBrain(path("Atoms.zrBase2"), &error);
        ASSERT_TRUE(brain) << error;
        // As the program opens a database: words to strings, case folded
        // everywhere but in the record net.
        for (int i = 1; i < 10; ++i) {
            brain->neuralNetAtIndex(i)->setAtomizeWords2Strings(true);
            brain->neuralNetAtIndex(i)->setAtomizeCaseInsensitive(true);
        }
        // Net 0 is left out of the loop because it does not get the setting for case;
        // CaseFoldedNetsShareAtomsAndNetZeroDoesNot relies on that.
        brain->neuralNetAtIndex(0)->setAtomizeWords2Strings(true);
    }
    Net* net(int i) { return brain->neuralNetAtIndex(i); }
    // A record linking node once.
    TestRecord* recordLinking(Node* node)
    {
        // The link is what holds a node over a flush: tests that flush or reopen first link their
        // text to such a record, and take the link away again to let the text go.
        TestRecord* r = makeRecord(*brain, "r");
        EXPECT_TRUE(node->connectChildToContainer(r, 1));
        return r;
    }
    // Gives one entry for each link, not for each node, in the order of the links and with the
    // length of the run: "x x x y x" gives xx3, yx1, xx1. The node has to be a TreeNode, as the
    // cast is not checked.
    static QStringList childStrings(Node* node)
    {
        QStringList out;
        for (const Synapse& s : static_cast<TreeNode*>(node)->linkedNodes())
            out << QStringLiteral("%1x%2").arg(s.neuron()->string()).arg(s.count());
        return out;
    }

    std::unique_ptr<Brain> brain;
};

TEST_F(KernelAtoms, ACompoundKeepsOrderAndRepeatsAndRebuildsItsText)
{
    Node* atom = net(4)->atomizeString(QStringLiteral("a b a"));
    ASSERT_TRUE(atom);
    EXPECT_TRUE(atom->isMeta());
    // Repeats count: three words stand in the text, though only two different atoms are linked.
    EXPECT_EQ(atom->numberOfSymbols(), 3u);
    EXPECT_EQ(atom->string(), QStringLiteral("a b a"));
    EXPECT_EQ(childStrings(atom), (QStringList{"ax1", "bx1", "ax1"}));
    // The spaces of the text were not kept as children. They come back only because a space is
    // passed here as the joint between the words.
    EXPECT_EQ(atom->copyOfStringOfChildsWithUserFlags(kWordUserFlag, QStringLiteral(" ")),
              QStringLiteral("a b a"));
    // The word atom of "a" is one node, linked twice.
    Node* a = net(4)->lookupWord(QStringLiteral("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->count(), 2u);
    EXPECT_TRUE(a->userFlags() & kWordUserFlag);
    EXPECT_FALSE(a->isMeta());
    EXPECT_EQ(a->numberOfSymbols(), 1u);

    // Runs of one word are one link with the run's length.
    Node* runs = net(4)->atomizeString(QStringLiteral("x x x y x"));
    // Only neighbours share a link, so the last x gets one of its own after y. The five symbols
    // are the sum 3 + 1 + 1.
    EXPECT_EQ(childStrings(runs), (QStringList{"xx3", "yx1", "xx1"}));
    EXPECT_EQ(runs->numberOfSymbols(), 5u);
    // Flags of 0 take in the children whatever their flags. A link that counts 3 is written three
    // times, with the joint in between as well.
    EXPECT_EQ(runs->copyOfStringOfChildsWithUserFlags(0, QStringLiteral("-")),
              QStringLiteral("x-x-x-y-x"));
}

TEST_F(KernelAtoms, CaseFoldedNetsShareAtomsAndNetZeroDoesNot)
{
    Node* first = net(1)->atomizeString(QStringLiteral("Hello World"));
    Node* second = net(1)->atomizeString(QStringLiteral("hello world"));
    ASSERT_TRUE(first);
    // The same pointer is expected, not just an equal string: sharing means that there is one
    // node. The string it keeps is the folded one, whichever spelling came first.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->string(), QStringLiteral("hello world"));
    EXPECT_EQ(net(1)->atomizeString(QStringLiteral("STRASSE")),
              net(1)->atomizeString(QStringLiteral("Stra\u00DFe")));
    // Composed and decomposed forms are one atom.
    EXPECT_EQ(net(1)->atomizeString(QStringLiteral("Caf\u00E9")),
              net(1)->atomizeString(QStringLiteral("Cafe\u0301")));

    Node* upper = net(0)->atomizeString(QStringLiteral("Hello World"));
    Node* lower = net(0)->atomizeString(QStringLiteral("hello world"));
    ASSERT_TRUE(upper && lower);
    // Without folding, the two spellings are two compounds, and their words differ as well, as the
    // last check here shows.
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper->string(), QStringLiteral("Hello World"));
    EXPECT_NE(net(0)->lookupWord(QStringLiteral("Hello")),
              net(0)->lookupWord(QStringLiteral("hello")));
}

TEST_F(KernelAtoms, AtomizingArguments)
{
    Net::AtomizeOptions plain;
    // One word: the word's atom itself.
    Node* one = net(4)->atomizeString(QStringLiteral("Word"), plain);
    EXPECT_FALSE(one->isMeta());
    EXPECT_EQ(one, net(4)->lookupWord(QStringLiteral("word")));

    // Runs between words are dropped unless kept; kept ones get the symbol
    // flags and rebuild the text exactly.
    Node* dropped = net(5)->atomizeString(QStringLiteral("Hello, World!"), plain);
    EXPECT_EQ(childStrings(dropped), (QStringList{"hellox1", "worldx1"}));
    Net::AtomizeOptions kept;
    kept.withSeparators = true;
    kept.symbolFlags = 0x0100;
    Node* withRuns = net(2)->atomizeString(QStringLiteral("Hello, World!"), kept);
    // The four are "hello", the run ", ", "world" and the run "!".
    EXPECT_EQ(withRuns->numberOfSymbols(), 4u);
    // The joint is empty because the runs are children themselves now. The text comes back exactly
    // but for case, which the net has folded.
    EXPECT_EQ(withRuns->copyOfStringOfChildsWithUserFlags(0, QString()),
              QStringLiteral("hello, world!"));
    // The flags choose which children are read: the word flag leaves out the runs, and the symbol
    // flag further down leaves out the words.
    EXPECT_EQ(withRuns->copyOfStringOfChildsWithUserFlags(kWordUserFlag, QStringLiteral("+")),
              QStringLiteral("hello+world"));
    EXPECT_EQ(withRuns->copyOfStringOfChildsWithUserFlags(0x0100, QStringLiteral("+")),
              QStringLiteral(", +!"));

    // Short words and short runs are left out.
    Net::AtomizeOptions longWords;
    longWords.minWordLen = 3;
    longWords.withSeparators = true;
    longWords.minSymbolLen = 2;
    // "to", "be" and "or" are shorter than three characters, and the single spaces are shorter
    // than two. Only the run ", " and the word "not" are left, in the order of the text.
    Node* filtered = net(3)->atomizeString(QStringLiteral("to be, or not"), longWords);
    EXPECT_EQ(childStrings(filtered), (QStringList{", x1", "notx1"}));

    // Own separators, and the empty set that keeps the string whole.
    Net::AtomizeOptions commas;
    // With the comma as the only separator, the space stays within "dark blue". The two "red" are
    // one atom but two links, as another word stands between them.
    commas.separators = QStringLiteral(",");
    Node* tags = net(6)->atomizeString(QStringLiteral("red,dark blue,red"), commas);
    EXPECT_EQ(childStrings(tags), (QStringList{"redx1", "dark bluex1", "redx1"}));
    Net::AtomizeOptions whole;
    // A set that is given but empty differs from none given: the string is one word, space
    // included. The list of tags above has already put "dark blue" into this net, so the same atom
    // is expected again.
    whole.separators = QString("");
    whole.wordFlags = 0;
    Node* tag = net(6)->atomizeString(QStringLiteral("Dark Blue"), whole);
    EXPECT_FALSE(tag->isMeta());
    EXPECT_EQ(tag, net(6)->lookupWord(QStringLiteral("dark blue")));

    // Without the compound mode, or in a net that does not atomize words,
    // the string is one plain atom.
    Net::AtomizeOptions flat;
    // The mode for compounds is left out while folding and normalizing stay on, so only the
    // splitting is missing.
    flat.stringMode = Net::kFoldMode | Net::kNormalizeMode;
    EXPECT_FALSE(net(9)->atomizeString(QStringLiteral("a b"), flat)->isMeta());
    // Changes this net for the rest of this test only, since open() sets the modes anew for the
    // next one.
    net(7)->setAtomizeWords2Strings(false);
    EXPECT_FALSE(net(7)->atomizeString(QStringLiteral("a b"))->isMeta());

    // Nothing but punctuation: the string stands alone.
    Node* bang = net(5)->atomizeString(QStringLiteral("!!!"), plain);
    ASSERT_TRUE(bang);
    EXPECT_FALSE(bang->isMeta());
    EXPECT_EQ(bang->string(), QStringLiteral("!!!"));

    // A null string and an empty one are treated alike: neither gets an atom.
    EXPECT_EQ(net(4)->atomizeString(QString()), nullptr);
    EXPECT_EQ(net(4)->atomizeString(QStringLiteral("")), nullptr);
}

// A word may stand in a text more often than one link or parent entry
// counts: a run goes on in the next link, the word's parent entry stays at
// the most it counts, and the whole text is linked, its last word too.
TEST_F(KernelAtoms, ACompoundLinksEveryWordHoweverOftenItComes)
{
    // The three units cover a run too long for the count of one link, a word that comes that often
    // without ever forming a run, and a number of repeats below the limit, where nothing may be
    // capped.
    const struct {
        const char* name;
        QString unit; // its first word is counted
        int repeats;
        // "a " 70000 times needs two links, as one link cannot count so far. "b c " has no equal
        // neighbours, so each word takes a link: 2 * 70000 = 140000. For "d e " it is 2 * 32767 =
        // 65534.
        quint32 links; // of the compound, the last word not counted
    } cases[] = {
        {"one run", QStringLiteral("a "), 70000, 2},
        {"alternating", QStringLiteral("b c "), 70000, 140000},
        {"just below", QStringLiteral("d e "), 32767, 65534},
    };
    for (const auto& c : cases) {
        // Has to stand before the atomizing, so that a complaint made during it is caught; the
        // loop ends by asking that none was made.
        zarotest::LogCapture log;
        // The single "omega" at the end shows whether linking went on to the last word, beyond the
        // point where the counts are full.
        Node* atom = net(4)->atomizeString(c.unit.repeated(c.repeats) + QStringLiteral("omega"));
        ASSERT_TRUE(atom) << c.name;
        auto* tree = static_cast<TreeNode*>(atom);
        const quint32 repeats = quint32(c.repeats);
        // Each word of a unit is one letter and a space, so half the size is the number of its
        // words. For "b c " that is 70000 * 2 + 1 = 140001 with the last word.
        EXPECT_EQ(atom->numberOfSymbols(), repeats * quint32(c.unit.size() / 2) + 1) << c.name;
        EXPECT_EQ(quint32(tree->numberOfLinks()), c.links + 1) << c.name;
        Node* word = net(4)->lookupWord(c.unit.left(1));
        Node* omega = net(4)->lookupWord(QStringLiteral("omega"));
        ASSERT_TRUE(word && omega) << c.name;
        // The compound's side keeps the full number, added up over its links. Only the word's
        // side, checked below, stops at 65535.
        EXPECT_EQ(tree->linkCount(word), repeats) << c.name;
        EXPECT_EQ(tree->linkAt(tree->numberOfLinks() - 1).neuron(), omega) << c.name;
        EXPECT_EQ(word->parentCount(atom), std::min<quint32>(repeats, 65535)) << c.name;
        EXPECT_EQ(word->numberOfParentLinks(), std::min<quint32>(repeats, 65535)) << c.name;
        EXPECT_EQ(log.count(), 0) << c.name << log.lines().join(u'\n').toStdString();
    }
    // The graph is sound as the checks count it, in memory and stored, and
    // stays so as the links go one by one and when the compound is dropped.
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    // Without another word at the end, the compound consists only of links to z, 70000 in sum,
    // while the parent entry of z stands at 65535.
    Node* text = net(4)->atomizeString(QStringLiteral("z ").repeated(70000));
    TestRecord* r = recordLinking(text);
    ASSERT_TRUE(brain->flushContents());
    EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u);
    Node* z = net(4)->lookupWord(QStringLiteral("z"));
    // 70000 - 4466 = 65534, the first number below the cap. Until then the entry has to stay at
    // 65535, so it cannot simply be counted down with each link; it has to follow the links really
    // left.
    for (int i = 0; i < 4466; ++i)
        ASSERT_TRUE(z->removeChildOfContainer(static_cast<TreeNode*>(text), false));
    EXPECT_EQ(z->parentCount(text), 65534u);
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    // The record's link was the only one to the compound, so the next flush can drop it, and its
    // many links to z have to go with it.
    EXPECT_TRUE(text->removeChildOfContainer(r, true));
    ASSERT_TRUE(brain->flushContents());
    EXPECT_EQ(z->numberOfParents(), 0);
    EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u);
}

// The long lists of compounds are kept packed: read in order, at random,
// counted, changed (which unpacks them) and stored, they answer as the list
// of entries they stand for; record rows and the record net keep entries.
TEST_F(KernelAtoms, ACompoundsLinksArePackedAndAnswerAsEntries)
{
    QStringList words;
    // 211 is a prime, so the first 211 words all differ and the other 89 repeat the start of the
    // list in the same order: w0, w112, w13 and so on. No two neighbours are equal.
    for (int i = 0; i < 300; ++i)
        words << QStringLiteral("w%1").arg(i * 7919 % 211);
    // Gives the one run of two in the list, so 302 words make 301 entries. w3 stands once before
    // this, at index 179, which the removal further down builds on.
    words << QStringLiteral("w3") << QStringLiteral("w3");
    Node* compound = net(4)->atomizeString(words.join(u' '));
    ASSERT_TRUE(compound && compound->isMeta());
    auto* tree = static_cast<TreeNode*>(compound);
    // Asked first, because the comparisons below would say nothing about the packed form if the
    // list were held as entries.
    EXPECT_TRUE(tree->links().isPacked());
    // Builds the entries from the words alone, apart from the kernel's own code. It joins two
    // equal neighbours at most, which is enough as the list has no longer run.
    auto expected = [&](const QStringList& list) {
        QStringList out;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i + 1 < list.size() && list[i] == list[i + 1]) {
                out << list[i] + QStringLiteral("x2");
                ++i;
                continue;
            }
            out << list[i] + QStringLiteral("x1");
        }
        return out;
    };
    const QStringList entries = expected(words);
    EXPECT_EQ(childStrings(compound), entries);
    ASSERT_EQ(tree->numberOfLinks(), entries.size());
    // This is the sum of the counts, not the number of links: 302 against 301 entries.
    EXPECT_EQ(tree->numberOfLinkCounts(), quint32(words.size()));
    // At random, backwards, then in order again.
    for (qsizetype i : {qsizetype(250), qsizetype(3), qsizetype(299), qsizetype(0)})
        EXPECT_EQ(tree->linkAt(i).neuron()->string() + QStringLiteral("x%1").arg(tree->linkAt(i).count()),
                  entries[i])
            << i;
    // Going backwards asks for each entry ahead of the one read last, so reading on from there
    // cannot answer. The last two characters of an entry are its count and are cut off before
    // comparing.
    for (qsizetype i = tree->numberOfLinks() - 1; i >= 0; --i)
        ASSERT_EQ(tree->linkAt(i).neuron()->string(), entries[i].chopped(2)) << i;
    Node* w3 = net(4)->lookupWord(QStringLiteral("w3"));
    EXPECT_EQ(tree->linkCount(w3), quint32(words.count(QStringLiteral("w3"))));
    // Holds the compound over the flushes below, and gives the row of a record to check at the
    // same time.
    TestRecord* r = recordLinking(compound);
    EXPECT_FALSE(r->links().isPacked());
    // The ID is what can be taken over the reopening; tree and w3 are fetched again after it.
    const quint32 id = compound->ID();
    ASSERT_TRUE(brain->flushContents());
    open();
    tree = static_cast<TreeNode*>(net(4)->nodeWithID(id));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->links().isPacked());
    EXPECT_EQ(childStrings(tree), entries);
    EXPECT_EQ(tree->numberOfLinkCounts(), quint32(words.size()));
    // Changed: a list of entries with the change, stored so and read back.
    Node* extra = net(4)->createNeuronWithString(QStringLiteral("extra"));
    // Adds one entry that counts 3 at the end, not three entries, hence "extrax3" below.
    ASSERT_TRUE(tree->appendLink(extra, 3));
    EXPECT_FALSE(tree->links().isPacked());
    w3 = net(4)->lookupWord(QStringLiteral("w3"));
    // Takes away one link, from the first entry that has w3. That entry counts 1, so it disappears
    // and the entries after it move up; the pair at the end stays as it is.
    ASSERT_TRUE(w3->removeChildOfContainer(tree, false));
    // One link of the first entry of w3 went: that entry was a single one.
    QStringList changed = entries;
    ASSERT_LT(changed.indexOf(QStringLiteral("w3x1")), changed.indexOf(QStringLiteral("w3x2")));
    changed.removeAt(changed.indexOf(QStringLiteral("w3x1")));
    changed << QStringLiteral("extrax3");
    EXPECT_EQ(childStrings(tree), changed);
    EXPECT_EQ(brain->verifyDendriformPools(true), 0u);
    ASSERT_TRUE(brain->flushContents());
    open();
    EXPECT_EQ(childStrings(net(4)->nodeWithID(id)), changed);
    EXPECT_EQ(brain->verifyBrainAndDendriformPools(true, true), 0u);
    // The record net keeps entries, even for a compound.
    Node* inRecords = net(0)->atomizeString(QStringLiteral("one two three"));
    ASSERT_TRUE(inRecords && inRecords->isMeta());
    EXPECT_FALSE(static_cast<TreeNode*>(inRecords)->links().isPacked());
}

// The four texts hold a lone surrogate, a NUL that parts two words, a word of 160 characters, and
// two spellings that fold to one word.
TEST_F(KernelAtoms, OddTextsBecomeAtomsAndRebuildTheirWords)
{
    const struct {
        QString text;
        quint32 symbols;
    } cases[] = {
        {QString(QChar(0xD800)) + QStringLiteral("ab cd"), 2},
        {QStringLiteral("a") + QString(QChar(0)) + QStringLiteral("b"), 2},
        {QStringLiteral("Word").repeated(40) + QStringLiteral(" x"), 2}, // past the short path
        {QStringLiteral("\u00C9t\u00E9 \u00C9T\u00C9"), 2},
    };
    for (const auto& c : cases) {
        Node* atom = net(4)->atomizeString(c.text);
        ASSERT_TRUE(atom);
        // The last text has one link that counts 2, as both its words fold to the same atom; it
        // still has two symbols.
        EXPECT_EQ(atom->numberOfSymbols(), c.symbols) << atom->string().toStdString();
        // Looking up has to cut and fold such text just as atomizing did, or it would miss the
        // compound just made.
        EXPECT_EQ(net(4)->lookupString(c.text, std::nullopt, false, 1), atom);
    }
    // Both spellings of the last text are one word.
    EXPECT_EQ(net(4)->lookupWord(QStringLiteral("\u00E9t\u00E9"))->count(), 2u);
}

TEST_F(KernelAtoms, LookUpsFindWithoutMaking)
{
    // Taken before the look-ups that find nothing, to show that a miss leaves no node behind.
    const quint32 before = net(1)->numberOfNodes();
    EXPECT_EQ(net(1)->lookupString(QStringLiteral("no such title"), std::nullopt, false, 1),
              nullptr);
    EXPECT_EQ(net(1)->lookupWord(QStringLiteral("none")), nullptr);
    EXPECT_EQ(net(1)->numberOfNodes(), before);

    Node* title = net(1)->atomizeString(QStringLiteral("The Title"));
    EXPECT_EQ(net(1)->lookupString(QStringLiteral("THE title"), std::nullopt, false, 1), title);
    EXPECT_EQ(net(1)->lookupWord(QStringLiteral("TITLE")),
              static_cast<TreeNode*>(title)->linkAt(1).neuron());
    // Each net has atoms of its own: what net 1 holds is not found through net 2.
    EXPECT_EQ(net(2)->lookupString(QStringLiteral("The Title"), std::nullopt, false, 1), nullptr);
    // The two words "the" and "title" and the compound itself; the look-ups above have added
    // nothing.
    EXPECT_EQ(net(1)->numberOfStringNeurons(), 3u);
    EXPECT_TRUE(net(1)->firstStringNeuron());
}

TEST_F(KernelAtoms, BlobsAndKeysAreSharedByContent)
{
    // The length is given because there is a zero byte inside. Read as a C string, the data would
    // end after two bytes and equal the shorter blob below, which has to be another node.
    const QByteArray bytes("\x01\x02\x00\x03", 4);
    Node* blob = net(8)->createNeuronWithData(bytes);
    ASSERT_TRUE(blob);
    EXPECT_EQ(net(8)->createNeuronWithData(QByteArray(bytes)), blob);
    EXPECT_NE(net(8)->createNeuronWithData(QByteArray("\x01\x02", 2)), blob);
    EXPECT_EQ(net(8)->createNeuronWithData(QByteArray()), nullptr);
    Node* key = net(6)->createNeuronWithString(QStringLiteral("Author"));
    EXPECT_EQ(net(6)->createNeuronWithString(QStringLiteral("author")), key);
    EXPECT_EQ(net(6)->createNeuronWithString(QString()), nullptr);
}

TEST_F(KernelAtoms, ContextsLinkTheirNodesOnce)
{
    Node* a = net(4)->atomizeString(QStringLiteral("alpha"));
    Node* b = net(4)->atomizeString(QStringLiteral("beta"));
    // The order and the repeat are part of what a context is: the same list gives the same node
    // again, while {b, a} gives another.
    TreeNode* context = net(4)->createContextWithNeurons({a, b, a});
    ASSERT_TRUE(context);
    EXPECT_EQ(context->type(), ContextType);
    EXPECT_EQ(context->linkCount(a), 2u);
    EXPECT_EQ(net(4)->createContextWithNeurons({a, b, a}), context);
    EXPECT_NE(net(4)->createContextWithNeurons({b, a}), context);
    // Starts only here, so that the message looked for comes from the two calls that fail.
    zarotest::LogCapture log;
    EXPECT_EQ(net(4)->createContextWithNeurons({}), nullptr);
    EXPECT_EQ(net(4)->createContextWithNeurons({a, nullptr}), nullptr);
    EXPECT_TRUE(log.contains("createContextWithNeurons: Invalid argument 'nil'."));
}

TEST_F(KernelAtoms, OccurrencesAreCountedOnceAndKeptUntilReset)
{
    Node* text = net(4)->atomizeString(QStringLiteral("one two one"));
    Node* one = net(4)->lookupWord(QStringLiteral("one"));
    recordLinking(text);
    recordLinking(net(4)->atomizeString(QStringLiteral("one three")));
    // One for each of the two texts that a record links. That "one" stands twice in the first text
    // does not count twice.
    EXPECT_EQ(one->occurrences(), 2u);
    EXPECT_EQ(text->occurrences(), 1u);

    // Now two records link this text. The number for "one" would be 2 + 1 = 3, but the one worked
    // out before is given until it is reset.
    recordLinking(text);
    EXPECT_EQ(one->occurrences(), 2u) << "kept until reset";
    text->resetOccurrences(false);
    EXPECT_EQ(text->occurrences(), 2u);
    EXPECT_EQ(one->occurrences(), 2u) << "a shallow reset leaves the words";
    // The deep reset goes on to the words of the text, so "one" is counted anew and gets its 3.
    text->resetOccurrences(true);
    EXPECT_EQ(one->occurrences(), 3u);
}

TEST_F(KernelAtoms, AnAtomWhoseLastLinkWentIsGoneAfterTheNextFlushNotBefore)
{
    Node* text = net(4)->atomizeString(QStringLiteral("keep drop"));
    Node* drop = net(4)->lookupWord(QStringLiteral("drop"));
    Node* keep = net(4)->lookupWord(QStringLiteral("keep"));
    TestRecord* r = recordLinking(text);
    // Gives "keep" a link of its own besides the one from the text; this alone is why it outlives
    // the compound, while "drop" does not.
    recordLinking(keep);
    ASSERT_TRUE(brain->flushContents());
    // The IDs are noted while the nodes exist, since after the next flush their pointers must not
    // be used to ask for them.
    const quint32 textID = text->ID();
    const quint32 dropID = drop->ID();

    ASSERT_TRUE(text->removeChildOfContainer(r, true));
    EXPECT_EQ(net(4)->nodeWithID(textID), text) << "not before the flush";
    // Until the flush the atom can still be found by its text too, so atomizing the same text in
    // between could take it up again.
    EXPECT_EQ(net(4)->lookupString(QStringLiteral("keep drop"), std::nullopt, false, 1), text);
    ASSERT_TRUE(brain->flushContents());
    // The compound went, and with it the word only it linked.
    EXPECT_EQ(net(4)->nodeWithID(textID), nullptr);
    EXPECT_EQ(net(4)->nodeWithID(dropID), nullptr);
    EXPECT_EQ(net(4)->lookupWord(QStringLiteral("drop")), nullptr);
    EXPECT_EQ(net(4)->lookupWord(QStringLiteral("keep")), keep);

    // Repeats the checks on the stored database, as a node could be gone from memory and still be
    // in the file.
    open();
    EXPECT_EQ(net(4)->nodeWithID(textID), nullptr);
    EXPECT_EQ(net(4)->nodeWithID(dropID), nullptr);
    Node* again = net(4)->lookupWord(QStringLiteral("keep"));
    ASSERT_TRUE(again);
    // Atomizing the text again makes a new compound of the surviving word.
    Node* made = net(4)->atomizeString(QStringLiteral("Keep Drop"));
    EXPECT_EQ(static_cast<TreeNode*>(made)->linkAt(0).neuron(), again);
}

TEST_F(KernelAtoms, CompoundsSurviveAReopen)
{
    // Stored as b once, a once and b twice, so order, repeat and run all have to come back from
    // the file.
    Node* text = net(4)->atomizeString(QStringLiteral("b a b b"));
    recordLinking(text);
    const quint32 id = text->ID();
    ASSERT_TRUE(brain->flushContents());
    open();
    Node* back = net(4)->nodeWithID(id);
    ASSERT_TRUE(back);
    // Finding it by a text in capitals shows that after reopening the look-up by string works and
    // folds as before, and not only the one by ID.
    EXPECT_EQ(back, net(4)->lookupString(QStringLiteral("B A B B"), std::nullopt, false, 1));
    EXPECT_EQ(back->copyOfStringOfChildsWithUserFlags(kWordUserFlag, QStringLiteral(" ")),
              QStringLiteral("b a b b"));
    EXPECT_EQ(back->numberOfSymbols(), 4u);
    // Atomizing has to find the stored compound as well; otherwise each reopening would lead to a
    // second node for the same text.
    EXPECT_EQ(net(4)->atomizeString(QStringLiteral("b a b b")), back);
}

} // namespace
