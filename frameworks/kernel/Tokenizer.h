#pragma once
// The one tokenizer of the program: atomizing, the query parser and word
// counts all split text here, so that a word found by a search is the very
// word atomizing made. Word boundaries follow Unicode's rules (ICU's word
// break iterator); each word comes with its full case folding and its form
// without diacritics, for searches that ignore them.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace kernel {

struct Token {
    qsizetype position = 0; // in UTF-16 units of the text given
    qsizetype length = 0;
    // A word (letters, digits, kana, ideographs); otherwise a run of spaces,
    // punctuation or symbols between words.
    bool isWord = false;
    QString text;
};

// A token without its text, for callers that read it from the text.
struct TokenSpan {
    qsizetype position = 0;
    qsizetype length = 0;
    bool isWord = false;
};

class Tokenizer {
public:
    // As tokenize(), into spans (cleared first).
    static void tokenizeSpans(const QString& text, const std::optional<QString>& separators,
                              QList<TokenSpan>& out);
    // Splits text into words and the runs between them, in order; together
    // they cover the text unit for unit. separators: none splits at Unicode
    // word boundaries; an empty set does not split (the text is one word);
    // otherwise every run of those characters separates two words.
    static QList<Token> tokenize(const QString& text,
                                 const std::optional<QString>& separators = std::nullopt);
    // YES when text of Latin-1 letters, digits, spaces and punctuation is
    // split without ICU's iterator (the shortcut agreed with this ICU's rules
    // when first asked); the spans are the same either way.
    static bool splitsSimpleTextItself();
    // The words alone.
    static QStringList words(const QString& text);
    // The number of words, as the record's word count takes it.
    static quint32 numberOfWords(const QString& text);

    // Full case folding ("Strasse" with a sharp s and "STRASSE" both fold to "strasse").
    static QString fold(const QString& text);
    // The fold of Latin-1 text unit for unit, as fold() gives it (and
    // QString::toCaseFolded of the result is itself); NO, out untouched,
    // when a unit is past Latin-1 or folds to something else than one Latin-1
    // unit (the sharp s, the micro sign). The units version writes n units
    // (out may be in) and may have written some when it answers NO.
    static bool foldLatin1(const QString& text, QString& out);
    static bool foldLatin1Units(const char16_t* in, qsizetype n, char16_t* out);
    // The case folds of the Latin-1 units, worked out once from ICU's full
    // case folding; the kernel's other folds of Latin-1 are read from it.
    struct Latin1Folds {
        // A unit's full fold where it is one unit, in Latin-1 or past it
        // (the micro sign folds to the Greek mu); 0 where it is more than
        // one unit (the sharp s) and for the unit 0.
        char16_t full[256];
        // The same where it is one Latin-1 unit, else 0 (what folds unit for
        // unit into Latin-1: foldLatin1).
        char16_t latin1[256];
        // QString::toCaseFolded's fold, which folds each unit on its own into
        // one unit: the full fold, or the unit itself where that is more.
        char16_t simple[256];
        // Whether the unit is its own QString::toCaseFolded.
        bool fixed[256];
    };
    static const Latin1Folds& latin1Folds();
    // The text without its diacritics (an e with an acute accent becomes a plain e), in form C.
    static QString withoutDiacritics(const QString& text);
    // The key of a search that ignores case and diacritics.
    static QString plainFold(const QString& text) { return withoutDiacritics(fold(text)); }
};

} // namespace kernel
