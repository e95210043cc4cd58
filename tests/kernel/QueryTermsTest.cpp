// The query parser: the tree each syntax gives, what it refuses, the words to
// highlight, wildcard patterns and quoting outside text.

#include "frameworks/kernel/QueryTerms.h"

#include <gtest/gtest.h>

using kernel::QueryTerms;

namespace {

// One row of the parse table: the query as typed and the tree it must print as. Both are UTF-8 and
// are decoded with QString::fromUtf8 before use, so accented letters are written as byte escapes.
struct ParseCase {
    const char* term;
    const char* tree; // description(); null: the term is not valid
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it, a failing case would be reported as the raw bytes of two pointers.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.term;
}

class QueryTermsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(QueryTermsParse, GivesTheTree)
{
    const ParseCase& c = GetParam();
    const QueryTerms query(QString::fromUtf8(c.term));
    // A refused term must be refused in full: it gives an error text and no words to highlight.
    // The return keeps the null tree away from the comparison below.
    if (!c.tree) {
        EXPECT_FALSE(query.isValid()) << qPrintable(query.description());
        EXPECT_FALSE(query.errorString().isEmpty());
        EXPECT_TRUE(query.plusWildcards().isEmpty());
        return;
    }
    // Stops the case here when the term is refused, so that the parser's own error is reported and
    // not a mismatch between trees.
    ASSERT_TRUE(query.isValid()) << qPrintable(query.errorString());
    EXPECT_TRUE(query.errorString().isEmpty());
    EXPECT_EQ(query.description(), QString::fromUtf8(c.tree));
}

// An operator prints as a list with its name first, and a group of one collapses to its only
// member. In "a b | c d" the OR takes just its neighbours b and c, which leaves an AND of three:
// a, (OR b c) and d. An exclusion needs something positive beside it: "b (-a)" is valid because b
// supplies the hits, while "-beta" and "alpha OR -beta" are refused, since a branch of only
// exclusions has none.
const ParseCase kParseCases[] = {
    // Words and the implicit AND.
    {"alpha", "alpha"},
    {"  alpha   beta ", "(AND alpha beta)"},
    {"alpha & beta", "(AND alpha beta)"},
    {"alpha AND beta", "(AND alpha beta)"},
    {"alpha and beta", "(AND alpha and beta)"}, // only upper-case keywords are operators
    // OR binds tighter than AND.
    {"alpha | beta", "(OR alpha beta)"},
    {"alpha|beta", "(OR alpha beta)"},
    {"alpha OR beta gamma", "(AND (OR alpha beta) gamma)"},
    {"a b | c d", "(AND a (OR b c) d)"},
    {"(two words) OR word", "(OR (AND two words) word)"},
    {"a|b&c", "(AND (OR a b) c)"},
    // Exclusion.
    {"alpha -beta", "(AND alpha (NOT beta))"},
    {"alpha NOT beta", "(AND alpha (NOT beta))"},
    {"alpha -(beta | gamma)", "(AND alpha (NOT (OR beta gamma)))"},
    {"b (-a)", "(AND b (NOT a))"},
    {"co-operation", "\"co operation\""}, // a hyphen inside a word splits, no exclusion
    {"alpha - beta", "(AND alpha beta)"}, // a lone hyphen is punctuation
    // Phrases.
    {"\"alpha beta\"", "\"alpha beta\""},
    {"\"alpha\"", "alpha"},
    {"\"rock OR roll\"", "\"rock OR roll\""},
    {"x \"a b\" -\"c d\"", "(AND x \"a b\" (NOT \"c d\"))"},
    {"alpha,beta", "\"alpha beta\""},
    // Wildcards stay inside their word.
    {"alp*", "alp*"},
    {"a?pha", "a?pha"},
    {"*pha", "*pha"},
    {"\"alp* beta\"", "\"alp* beta\""},
    {"alpha *", "alpha"}, // a word of wildcards alone looks for nothing
    // Words as the tokenizer makes them.
    {"don't 3.14", "(AND don't 3.14)"},
    {"Caf\xc3\xa9", "Caf\xc3\xa9"},
    // Refused.
    {"", nullptr},
    {"   ", nullptr},
    {"\"alpha beta", nullptr},
    {"alpha \"beta", nullptr},
    {"(alpha beta", nullptr},
    {"alpha beta)", nullptr},
    {"()", nullptr},
    {"alpha OR", nullptr},
    {"OR alpha", nullptr},
    {"alpha AND", nullptr},
    {"alpha NOT", nullptr},
    {"-beta", nullptr},
    {"NOT beta", nullptr},
    {"-alpha -beta", nullptr},
    {"alpha OR -beta", nullptr},
    {"(-a) | b", nullptr},
    {"*", nullptr},
    {"!!! ...", nullptr},
    {"\"\"", nullptr},
};

// GoogleTest allows only letters, digits and underscores in test names, so terms such as a|b&c
// cannot name their own cases and a name generator is passed.
INSTANTIATE_TEST_SUITE_P(Cases, QueryTermsParse, ::testing::ValuesIn(kParseCases),
                         zarotest::NumberedParamName());

// The text keeps its case but is composed, so e followed by U+0301 becomes one character. Folding
// lowers the case, keeps the accent and may lengthen a word: the six letters of the second word
// fold to the seven of "strasse".
TEST(QueryTerms, KeepsWordsInFormCAndFoldsThem)
{
    // "Cafe" with a combining acute accent, and a sharp s.
    const QueryTerms query(QStringLiteral("Cafe\u0301 STRA\u00DFE"));
    ASSERT_TRUE(query.isValid());
    const auto& words = query.root().children;
    // The checks below index into the list, so a wrong count has to end the test here.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, QStringLiteral("Caf\u00E9"));
    EXPECT_EQ(words[0].folded, QStringLiteral("caf\u00E9"));
    EXPECT_EQ(words[1].folded, QStringLiteral("strasse"));
    EXPECT_FALSE(words[0].wildcard);
}

// The prefix is the folded text before the first wildcard: "Alp*" gives "alp", "*pha" gives an
// empty one, and a word without wildcards is its own prefix.
TEST(QueryTerms, PatternsKnowTheirPrefix)
{
    const struct {
        const char* term;
        const char* prefix;
        bool wildcard;
    } cases[] = {
        {"Alp*", "alp", true}, {"a?pha", "a", true}, {"*pha", "", true}, {"alpha", "alpha", false}};
    for (const auto& c : cases) {
        const QueryTerms query(QString::fromUtf8(c.term));
        ASSERT_TRUE(query.isValid()) << c.term;
        EXPECT_EQ(query.root().kind, QueryTerms::Kind::Word) << c.term;
        EXPECT_EQ(query.root().prefix, QString::fromUtf8(c.prefix)) << c.term;
        EXPECT_EQ(query.root().wildcard, c.wildcard) << c.term;
    }
}

// Words come in the order of the query, phrases word by word, with wildcards kept and excluded
// parts left out. Duplicates are told by exact spelling: "a a" gives one word, but Alpha, alpha
// and ALPHA stay three.
TEST(QueryTerms, PlusWildcardsListsThePositiveWordsOnce)
{
    const struct {
        const char* term;
        QStringList words;
    } cases[] = {
        {"alpha -beta \"gamma delta\" ep*", {"alpha", "gamma", "delta", "ep*"}},
        {"Alpha alpha ALPHA", {"Alpha", "alpha", "ALPHA"}},
        {"x | y -(z | w)", {"x", "y"}},
        {"a a", {"a"}},
        {"\"broken", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryTerms(QString::fromUtf8(c.term)).plusWildcards(), c.words) << c.term;
}

// A pattern has to cover the whole word, so "a*a" fails on "alphab". A star may take nothing, a
// question mark takes exactly one character. In "a*b*c" against "axxbyyc" the stars take "xx" and
// "yy".
TEST(QueryTerms, MatchesPatterns)
{
    const struct {
        const char* pattern;
        const char* word;
        bool matches;
    } cases[] = {
        {"alp*", "alpha", true},
        {"alp*", "alp", true},
        {"alp*", "al", false},
        {"a?pha", "alpha", true},
        {"a?pha", "apha", false},
        {"a?pha", "allpha", false},
        {"*pha", "alpha", true},
        {"*pha", "phase", false},
        {"a*a", "alpha", true},
        {"a*a", "alphab", false},
        {"*", "", true},
        {"?", "", false},
        {"a**b", "ab", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"caf?", "caf\xc3\xa9", true},
        {"*\xc3\xa9", "caf\xc3\xa9", true},
        {"?", "\xf0\x9f\x98\x80", true}, // a surrogate pair is one character
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            QueryTerms::matchesPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.word)),
            c.matches)
            << c.pattern << " " << c.word;
}

// Quoted text goes back through the parser, where OR is a plain word and a quote, star or bracket
// only separates words. A single word comes back as a word, not as a phrase.
TEST(QueryTerms, QuotedOutsideTextParsesBackAsItsWords)
{
    // File names and other outside text hold the parser's characters.
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"Report 2024.pdf", "\"Report 2024 pdf\""},
        {"a\"b OR (c)", "\"a b OR c\""},
        {"star*light?", "\"star light\""},
        {"-minus | pipe & amp", "\"minus pipe amp\""},
        {"single", "single"},
    };
    for (const auto& c : cases) {
        const QueryTerms query(QueryTerms::quotedTerm(QString::fromUtf8(c.text)));
        ASSERT_TRUE(query.isValid()) << c.text;
        EXPECT_EQ(query.description(), QString::fromUtf8(c.tree)) << c.text;
    }
}

// Here the words skip the query syntax: the star is no wildcard and OR is no operator, only a word
// that folds to "or".
TEST(QueryTerms, PhraseWithWordsTakesWordsLiterally)
{
    const QueryTerms phrase = QueryTerms::phraseWithWords({"alp*", "OR", "(x)"});
    ASSERT_TRUE(phrase.isValid());
    EXPECT_EQ(phrase.root().kind, QueryTerms::Kind::Phrase);
    ASSERT_EQ(phrase.root().children.size(), 3u);
    EXPECT_FALSE(phrase.root().children[0].wildcard);
    EXPECT_EQ(phrase.root().children[1].folded, QStringLiteral("or"));

    const QueryTerms one = QueryTerms::phraseWithWords({"Word"});
    ASSERT_TRUE(one.isValid());
    EXPECT_EQ(one.root().kind, QueryTerms::Kind::Word);
    // With no words, or only a null one, there is nothing to look for, so the result is invalid.
    EXPECT_FALSE(QueryTerms::phraseWithWords({}).isValid());
    EXPECT_FALSE(QueryTerms::phraseWithWords({QString()}).isValid());
}

} // namespace
