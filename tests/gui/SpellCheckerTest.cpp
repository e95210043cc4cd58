// Spelling: words against the installed English dictionary and against small
// dictionaries of the test's own, the choice of a language, checking nothing
// without a dictionary, and the highlighter that underlines wrong words.

#include "platform/gui/SpellChecker.h"
#include "platform/gui/TextView.h"

#include <QtCore/QDir>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <gtest/gtest.h>

namespace {

// Puts a spelling checker through two kinds of dictionaries: the English one installed on the
// system, and tiny files that a test writes into a scratch directory. Tests that need the
// installed one ask englishInstalled() first and skip themselves without it, then share the single
// checker that english() hands out. The tests of the language choice and of missing or unreadable
// dictionaries run on every machine. The highlighter tests attach a checker to a document or a
// text view and read the marks back from the block layouts with underlinedWords().
const QString kSystemDictionaries = QStringLiteral("/usr/share/hunspell");

bool englishInstalled()
{
    return SpellChecker::availableLanguages({kSystemDictionaries}).contains(QStringLiteral("en_US"));
}

// Builds the checker on the first call and keeps it until the process ends, so the dictionary is
// set up once and the address given to highlighters and views stays valid. Call it after
// englishInstalled() has said yes.
const SpellChecker& english()
{
    static SpellChecker checker(QStringLiteral("en_US"), {kSystemDictionaries});
    return checker;
}

struct WordCase {
    const char* word;
    bool correct;
};

TEST(SpellChecker, WordsAgainstTheEnglishDictionary)
{
    if (!englishInstalled()) GTEST_SKIP() << "no en_US dictionary in " << kSystemDictionaries.toStdString();
    // Fatal on purpose: a checker without a dictionary calls every word correct, so the rows below
    // would fail without showing the real cause.
    ASSERT_TRUE(english().canCheck());
    EXPECT_EQ(english().language(), "en_US");
    const WordCase cases[] = {
        {"house", true},
        {"hosue", false},
        {"recieve", false},
        {"receive", true},
        {"doesn't", true},
        {"does'nt", false},
        {"doesn\u2019t", true}, // the typographic apostrophe
        {"London", true},
        {"london", false},      // a name in lower case
        {"HOUSE", true},
        {"House", true},
        {"HOSUE", false},
        {"mp3", true},          // words with digits are not judged
        {"2026", true},
        {"3rd", true},
        {"naive", true},
        {"\u041f\u0440\u0438\u0432\u0435\u0442", true}, // Cyrillic: another script
        {"\u65e5\u672c\u8a9e", true},
        {"", true},
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(english().isCorrect(QString::fromUtf8(c.word)), c.correct) << c.word;
}

TEST(SpellChecker, SuggestionsOnlyForWrongWords)
{
    if (!englishInstalled()) GTEST_SKIP() << "no en_US dictionary";
    // Asks for membership alone, which leaves the order and number of the other suggestions to the
    // installed dictionary.
    EXPECT_TRUE(english().suggestions("recieve").contains("receive"));
    EXPECT_TRUE(english().suggestions("receive").isEmpty());
    EXPECT_TRUE(english().suggestions("mp3").isEmpty());
}

TEST(SpellChecker, MisspelledRangesOfAText)
{
    if (!englishInstalled()) GTEST_SKIP() << "no en_US dictionary";
    // The right words touch an apostrophe, guillemets and a semicolon, and the wrong ones a space,
    // a comma's neighbour or the final full stop. A boundary drawn one character off would change
    // the strings cut out below.
    const QString text = QStringLiteral("The hosue doesn't recieve mail, \u00bbsaid\u00ab Anna; see mp3 and wrold.");
    const QList<Range> ranges = english().misspelledRanges(text);
    QStringList words;
    for (const Range& r : ranges) words << text.mid(r.location, r.length);
    EXPECT_EQ(words, QStringList({"hosue", "recieve", "wrold"}));
    ASSERT_EQ(ranges.size(), 3);
    // "The " fills positions 0 to 3, so "hosue" starts at 4 and is 5 long.
    EXPECT_EQ(ranges[0], makeRange(4, 5));
    EXPECT_TRUE(english().misspelledRanges(QString()).isEmpty());
    EXPECT_TRUE(english().misspelledRanges(QStringLiteral("  ,;  ")).isEmpty());
    // The text ends with the word itself, so a word must be reported even when no separator
    // follows it.
    EXPECT_EQ(english().misspelledRanges(QStringLiteral("hosue")), QList<Range>({makeRange(0, 5)}));
}

TEST(SpellChecker, ChoosingALanguage)
{
    // The order matters to the rows below: "en" is expected to give en_GB, the first English
    // entry, and "pt_BR" falls to de_DE, the first entry of a list that has no English.
    const QStringList available = {"de_DE", "en_GB", "en_US", "fr_FR"};
    const struct {
        const char* wanted;
        QStringList available;
        const char* chosen;
    } cases[] = {
        {"fr_FR", available, "fr_FR"},
        {"de_AT", available, "de_DE"},   // same language, another country
        {"en", available, "en_GB"},
        {"C", available, "en_US"},       // no such language
        {"pt_BR", {"de_DE", "fr_FR"}, "de_DE"},
        {"en_US", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpellChecker::chooseLanguage(c.wanted, c.available), QString(c.chosen)) << c.wanted;
}

class OwnDictionaries : public zarotest::ScratchDirTest {};

TEST_F(OwnDictionaries, LatinOneAndUtf8DictionariesAndTheirAlphabet)
{
    // Both pairs hold the same two words and differ in encoding: é is the single byte e9 in
    // ISO8859-1 and the two bytes c3 a9 in UTF-8. The TRY line lists the letters that the checks
    // below treat as the alphabet, and the 2 heading a word list is its number of words.
    zarotest::writeFile(path("xx_XX.aff"), "SET ISO8859-1\nTRY acefb\n");
    zarotest::writeFile(path("xx_XX.dic"), "2\nbaca\ncaf\xe9\n");
    zarotest::writeFile(path("yy_YY.aff"), "SET UTF-8\nTRY acefb\n");
    zarotest::writeFile(path("yy_YY.dic"), "2\nbaca\ncaf\xc3\xa9\n");
    zarotest::writeFile(path("zz_ZZ.aff"), "SET UTF-8\n"); // without its word list
    // zz_ZZ has no .dic file and must not be offered, and a directory that does not exist adds
    // nothing to the list.
    EXPECT_EQ(SpellChecker::availableLanguages({path(), path("missing")}), QStringList({"xx_XX", "yy_YY"}));
    // One set of checks serves both encodings, with one difference at the end: "baća" cannot be
    // written in ISO8859-1, so xx_XX lets it pass, while yy_YY can look it up and finds it
    // missing.
    for (const char* language : {"xx_XX", "yy_YY"}) {
        SpellChecker checker(language, {path()});
        ASSERT_TRUE(checker.canCheck()) << language;
        EXPECT_TRUE(checker.isCorrect("baca")) << language;
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8("caf\u00e9"))) << language;
        // Made of TRY letters alone but absent from the word list, so it is judged, and judged
        // wrong.
        EXPECT_FALSE(checker.isCorrect("bace")) << language;
        EXPECT_FALSE(checker.isCorrect(QString::fromUtf8("cabé"))) << language;
        // No letter of the alphabet: not judged.
        EXPECT_TRUE(checker.isCorrect("xyz")) << language;
        // Beyond Latin-1 in a Latin-1 dictionary: not judged, no crash.
        EXPECT_EQ(checker.isCorrect(QString::fromUtf8("ba\u0107a")), QString(language) == "xx_XX")
            << language;
    }
}

TEST_F(OwnDictionaries, NoDictionaryChecksNothingAndSaysSo)
{
    // Stands before the checker, so that a message written during construction is caught too.
    zarotest::LogCapture log;
    // The scratch directory is still empty here, so en_US is not found even on a machine that has
    // it installed elsewhere.
    SpellChecker none(QStringLiteral("en_US"), {path()});
    EXPECT_FALSE(none.canCheck());
    EXPECT_TRUE(none.language().isEmpty());
    // The English dictionary rejects this word, so a yes here means that nothing was judged.
    EXPECT_TRUE(none.isCorrect("hosue"));
    EXPECT_TRUE(none.suggestions("hosue").isEmpty());
    EXPECT_TRUE(none.misspelledRanges("The hosue").isEmpty());
    EXPECT_TRUE(log.contains("no dictionary")) << log.lines().join('\n').toStdString();

    // An encoding we do not read: the same.
    zarotest::writeFile(path("ru_RU.aff"), "SET KOI8-R\nTRY abc\n");
    // The list holds "abc" alone. Were it read, "abd" would be wrong, which is why the check below
    // expects it to pass.
    zarotest::writeFile(path("ru_RU.dic"), "1\nabc\n");
    log.clear();
    SpellChecker koi(QStringLiteral("ru_RU"), {path()});
    EXPECT_FALSE(koi.canCheck());
    EXPECT_TRUE(koi.isCorrect("abd"));
    EXPECT_TRUE(log.contains("KOI8-R"));

    // The highlighter marks nothing either.
    QTextDocument document(QStringLiteral("The hosue"));
    // Declared after the document and the checker it points to, so it is destroyed before either
    // of them.
    SpellingHighlighter highlighter(&document, &none);
    highlighter.rehighlight();
    EXPECT_TRUE(document.firstBlock().layout()->formats().isEmpty());
}

// The underlined words of a document, as shown.
QStringList underlinedWords(QTextDocument* document)
{
    // Looks at the additional formats of each block's layout, where display-only marks live, not
    // at the character formats of the text. A range starts from its block and not from the
    // document, so the word is cut out of block.text().
    QStringList words;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(range.start, range.length);
    return words;
}

TEST(SpellingHighlighter, UnderlinesExactlyTheWrongWordsAndCanBeTurnedOff)
{
    if (!englishInstalled()) GTEST_SKIP() << "no en_US dictionary";
    QTextDocument document;
    document.documentLayout(); // as in a view: edits are reported only with a layout
    document.setPlainText(QStringLiteral("A hosue by the sea.\nIt doesn't recieve visitors.\n\nAll is well."));
    // Filling the document may count as a change, so the flag is cleared and the HTML taken before
    // the highlighter exists. Both comparisons below then speak of the highlighter alone.
    document.setModified(false);
    const QString html = document.toHtml();
    SpellingHighlighter highlighter(&document, &english());
    // No events are processed in between, so the words must be underlined by the time the
    // constructor returns.
    EXPECT_EQ(underlinedWords(&document), QStringList({"hosue", "recieve"}));
    // Display only: the document itself is unchanged.
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.toHtml(), html);

    // Typing follows: a new wrong word is underlined, a mended one no more.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" Wrold."));
    // Position 2 is the start of "hosue" in "A hosue". NextWord selects up to the next word, the
    // space included, which is why the replacement "house " ends in a space.
    cursor.setPosition(2);
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("house "));
    EXPECT_EQ(underlinedWords(&document), QStringList({"recieve", "Wrold"}));

    // Switching off has to remove the marks already drawn, and switching on has to find them again
    // without an edit.
    highlighter.setActive(false);
    EXPECT_TRUE(underlinedWords(&document).isEmpty());
    highlighter.setActive(true);
    EXPECT_EQ(underlinedWords(&document), QStringList({"recieve", "Wrold"}));
}

TEST(SpellingHighlighter, TheTextViewSwitch)
{
    if (!englishInstalled()) GTEST_SKIP() << "no en_US dictionary";
    TextView view;
    // A checker alone underlines nothing; the view's switch starts in the off position.
    view.setSpellChecker(&english());
    view.setPlainText(QStringLiteral("One hosue."));
    EXPECT_FALSE(view.isContinuousSpellCheckingEnabled());
    EXPECT_TRUE(underlinedWords(view.document()).isEmpty());
    view.setContinuousSpellCheckingEnabled(true);
    EXPECT_TRUE(view.isContinuousSpellCheckingEnabled());
    EXPECT_EQ(underlinedWords(view.document()), QStringList({"hosue"}));
    // New text arrives while the switch is on and must be checked without touching the switch
    // again.
    view.setPlainText(QStringLiteral("Two recieve."));
    EXPECT_EQ(underlinedWords(view.document()), QStringList({"recieve"}));
    view.setContinuousSpellCheckingEnabled(false);
    EXPECT_FALSE(view.isContinuousSpellCheckingEnabled());
    EXPECT_TRUE(underlinedWords(view.document()).isEmpty());
}

} // namespace
