#pragma once
// Spelling: words checked against a Hunspell dictionary, suggestions for a
// wrong word, and the highlighter that underlines the wrong words of a text
// view while continuous spell checking is on.
//
// Without a dictionary (none installed, or one we cannot read) the checker
// says so once in the log and checks nothing: every word counts as right.

#include "platform/Base.h"

#include <QtCore/QStringList>
#include <QtGui/QSyntaxHighlighter>
#include <memory>

class Hunspell;

class SpellChecker {
public:
    // The folders searched for "<language>.aff" and "<language>.dic": those
    // of $DICPATH (colon-separated), then the system's.
    static QStringList dictionaryDirectories();
    // The languages with both files in the folders, sorted.
    static QStringList availableLanguages(const QStringList& directories);
    // The language to check: the exact one, else one of the same language
    // ("en_GB" for "en"), else "en_US", else the first there is; empty for none.
    static QString chooseLanguage(const QString& wanted, const QStringList& available);

    // The dictionary of the language (chosen as above) in the folders.
    explicit SpellChecker(const QString& language, const QStringList& directories = dictionaryDirectories());
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // The checker for the user's language, made on first use.
    static SpellChecker* shared();

    bool canCheck() const { return m_hunspell != nullptr; }
    QString language() const { return m_language; }

    // YES for a right word, and for every word the checker does not judge:
    // no dictionary, words with digits, words in another script.
    bool isCorrect(const QString& word) const;
    // The dictionary's suggestions for a wrong word; none for a right one.
    QStringList suggestions(const QString& word) const;
    // The ranges (in UTF-16 units) of the wrong words of the text.
    QList<Range> misspelledRanges(const QString& text) const;

private:
    bool judges(const QString& word) const;
    std::string encode(const QString& word, bool* ok) const;
    QString decode(const std::string& bytes) const;

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_language;
    bool m_utf8 = true;
    // The letters of the dictionary's alphabet, case-folded.
    QString m_letters;
};

// Underlines the wrong words of a document with the platform's spelling
// underline. Display only: the document's own formats never change.
class SpellingHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellingHighlighter(QTextDocument* document, const SpellChecker* checker);

    // Off: no underlines (the document is shown again without them).
    bool isActive() const { return m_active; }
    void setActive(bool active);

    static QTextCharFormat misspelledFormat();

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker* m_checker;
    bool m_active = true;
};
