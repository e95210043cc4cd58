#pragma once
// QueryTerms: a search term parsed into the tree the term search evaluates.
// The syntax is the program's own (docs/kernel.md, "Search syntax"):
//
//   alpha beta          both words (AND; "&" and "AND" say the same)
//   alpha | beta        either word ("OR" says the same; binds tighter than AND)
//   -beta, NOT beta     excludes records with the word (beside a term to look for)
//   "alpha beta"        the words next to each other, in this order
//   alp*, a?pha         "*" any run of characters, "?" exactly one, inside a word
//   (alpha beta) | x    parentheses group
//
// Words are split by the kernel's tokenizer, so a query word is the very word
// atomizing made of the text; a chunk that the tokenizer splits into several
// words ("e-mail", "alpha,beta", "github.com") is a phrase. Words are kept in Unicode form C
// and case-folded: matching always ignores case.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace kernel {

class QueryTerms {
public:
    enum class Kind {
        Word,   // one word or wildcard pattern
        Phrase, // words next to each other, in order
        All,    // every operand (AND)
        Any,    // at least one operand (OR)
        Not,    // excludes its one operand; only as an operand of All
    };

    struct Term {
        Kind kind = Kind::Word;
        // Word: the word as typed (form C), its case-folded form (with the
        // wildcards in place) and the folded characters before the first
        // wildcard.
        QString text;
        QString folded;
        QString prefix;
        bool wildcard = false;
        // Phrase: its words; All and Any: the operands; Not: one operand.
        std::vector<Term> children;
        // A phrase holding words joined by single full stops or at signs
        // ("github.com", "my report.txt"): the phrase as the tokenizer split
        // it before it split such words, each run joined as one word (a word
        // or a shorter phrase), which texts atomized then still hold. At
        // most one; the phrase also finds what it finds.
        std::vector<Term> joined;
    };

    // initWithWildcard: parses term, "*" and "?" being wildcards.
    explicit QueryTerms(const QString& term);
    // A phrase of exactly these words, taken literally (no syntax, no
    // wildcards): what a caller builds from outside text such as a file
    // name, so that nothing in it can change the query. One word gives a
    // word; no word gives an invalid query.
    static QueryTerms phraseWithWords(const QStringList& words);
    // The same for the words of text as the tokenizer splits it, taken
    // literally; where words stand joined by full stops or at signs, the
    // phrase also finds them as texts atomized before such words were split
    // hold them ("report.txt" as one word).
    static QueryTerms phraseOfText(const QString& text);

    // NO for a term with broken syntax (an unbalanced quote or parenthesis,
    // an operator without an operand, an exclusion with nothing to look for
    // beside it) or without any word.
    bool isValid() const { return m_valid; }
    // Why the term is not valid (empty when it is).
    QString errorString() const { return m_error; }
    // The words and patterns to look for, as typed, in their order, each
    // once: every word that is not excluded (the words to highlight).
    QStringList plusWildcards() const;
    // The parsed tree; meaningful only when the query is valid.
    const Term& root() const { return m_root; }
    // The tree in a compact text form, for tests and logs:
    // word, "phrase words", (AND a b), (OR a b), (NOT a); wildcards as typed.
    QString description() const;

    // The term with every character that means something to the parser
    // quoted, so that it parses back as the literal words of text (a phrase
    // when it holds several).
    static QString quotedTerm(const QString& text);

    // YES when folded (a folded word) matches the folded pattern: "*" any
    // run of characters, "?" exactly one UTF-16 unit or surrogate pair.
    static bool matchesPattern(QStringView pattern, QStringView folded);

private:
    QueryTerms() = default;

    Term m_root;
    bool m_valid = false;
    QString m_error;
};

} // namespace kernel
