/*
 * Loads one Hunspell dictionary, tests words and whole texts against it, and underlines the
 * failures in a text document. The constructor settles the language, the folder and the encoding
 * in that order, and creates m_hunspell only when all three work out. While m_hunspell is null,
 * judges refuses words and isCorrect therefore answers true. A text goes from highlightBlock to
 * misspelledRanges, which cuts it into words, and from there through isCorrect, judges and encode
 * before Hunspell sees it.
 */
#include "platform/gui/SpellChecker.h"

#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTextBoundaryFinder>
#include <hunspell/hunspell.hxx>

namespace {

QString affPath(const QString& directory, const QString& language)
{
    return QDir(directory).filePath(language + QStringLiteral(".aff"));
}

QString dicPath(const QString& directory, const QString& language)
{
    return QDir(directory).filePath(language + QStringLiteral(".dic"));
}

// An .aff file without its .dic does not count, so neither the language list nor the constructor's
// folder search can settle on half a dictionary.
bool hasDictionary(const QString& directory, const QString& language)
{
    return QFileInfo(affPath(directory, language)).isReadable() &&
           QFileInfo(dicPath(directory, language)).isReadable();
}

// A line of an affix file's head ("SET": the encoding, "TRY": the letters
// of the dictionary's alphabet).
QByteArray affixOption(const QString& aff, const QByteArray& name)
{
    QFile file(aff);
    // An unreadable file gives the same empty answer as a missing option. For "SET" the
    // constructor then assumes ISO 8859-1, for "TRY" it leaves the alphabet empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The lines sit near the top; never read a whole damaged file.
    for (int i = 0; i < 2000 && !file.atEnd(); ++i) {
        // A longer line comes back in pieces, each using up one turn, so 2000 turns read about 8
        // MB at the most.
        const QByteArray line = file.readLine(4096).trimmed();
        // The blank or tab must follow the name, so a longer keyword that begins with the same
        // letters is not taken for it. "TRY abc" gives "abc".
        if (line.startsWith(name + ' ') || line.startsWith(name + '\t'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

bool hasDigit(const QString& word)
{
    for (QChar c : word)
        if (c.isDigit()) return true;
    return false;
}

} // namespace

QStringList SpellChecker::dictionaryDirectories()
{
    QStringList directories;
    const QString env = qEnvironmentVariable("DICPATH");
    // Skipping empty parts matters when the variable is unset or holds "::", since an empty path
    // would make QDir search the working folder.
    for (const QString& part : env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) directories << part;
    directories << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell")
                << QStringLiteral("/usr/share/myspell/dicts");
    return directories;
}

QStringList SpellChecker::availableLanguages(const QStringList& directories)
{
    QStringList languages;
    for (const QString& directory : directories) {
        const QStringList affs = QDir(directory).entryList({QStringLiteral("*.aff")}, QDir::Files);
        for (const QString& aff : affs) {
            // Drops ".aff": "en_US.aff" becomes "en_US".
            const QString language = aff.chopped(4);
            if (!languages.contains(language) && hasDictionary(directory, language)) languages << language;
        }
    }
    // The order decides what chooseLanguage falls back to, so sorting keeps that choice
    // independent of the order of the folders.
    languages.sort();
    return languages;
}

QString SpellChecker::chooseLanguage(const QString& wanted, const QStringList& available)
{
    if (available.isEmpty()) return {};
    if (available.contains(wanted)) return wanted;
    // The underscore is put back so that only whole language codes match: "de_AT" gives "de_",
    // which finds "de_DE". An empty wanted name leaves just "_", which the size test below
    // rejects.
    const QString prefix = wanted.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_');
    if (prefix.size() > 1)
        for (const QString& language : available)
            if (language.startsWith(prefix)) return language;
    if (available.contains(QStringLiteral("en_US"))) return QStringLiteral("en_US");
    return available.first();
}

SpellChecker::SpellChecker(const QString& language, const QStringList& directories)
{
    // Set before anything is loaded, so language() can name a dictionary that was then refused for
    // its encoding; canCheck tells whether words are checked.
    m_language = chooseLanguage(language, availableLanguages(directories));
    if (m_language.isEmpty()) {
        platform::log(QStringLiteral("Spelling: no dictionary in %1; words are not checked")
                          .arg(directories.join(QStringLiteral(", "))));
        return;
    }
    QString directory;
    // The first folder holding both files wins, so a folder from $DICPATH takes precedence over
    // the system's.
    for (const QString& d : directories)
        if (hasDictionary(d, m_language)) {
            directory = d;
            break;
        }
    const QString aff = affPath(directory, m_language);
    // Hunspell reads ISO 8859-1 without "SET"; encodings we cannot convert
    // words into are not loaded at all.
    const QString encoding = QString::fromLatin1(affixOption(aff, "SET")).toUpper();
    if (encoding == QLatin1String("UTF-8")) {
        m_utf8 = true;
    } else if (encoding.isEmpty() || encoding == QLatin1String("ISO8859-1") ||
               encoding == QLatin1String("ISO-8859-1")) {
        m_utf8 = false;
    } else {
        platform::log(QStringLiteral("Spelling: the dictionary %1 uses the encoding %2, which is not "
                                     "read here; words are not checked")
                          .arg(aff, encoding));
        return;
    }
    // encodeName returns temporaries that last until the end of this statement, long enough
    // because Hunspell reads both files in its constructor.
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                            QFile::encodeName(dicPath(directory, m_language)).constData());
    // decode depends on m_utf8, which must be settled by now. The letters are folded because
    // judges compares folded letters; without a "TRY" line m_letters stays empty and judges skips
    // its alphabet test.
    m_letters = decode(affixOption(aff, "TRY").toStdString()).toCaseFolded();
}

// Defined here because the header only declares Hunspell, and unique_ptr needs the complete type
// to delete it.
SpellChecker::~SpellChecker() = default;

SpellChecker* SpellChecker::shared()
{
    // The language is fixed at the first call; a later change of the system locale has no effect
    // on this checker.
    static SpellChecker checker(QLocale::system().name());
    return &checker;
}

std::string SpellChecker::encode(const QString& word, bool* ok) const
{
    *ok = true;
    if (m_utf8) return word.toStdString();
    // One Latin-1 byte holds values up to 0xFF: "é" (U+00E9) passes, "ő" (U+0151) does not.
    // toLatin1 would lose such a character and a different word would be checked, so the failure
    // is reported through ok.
    for (QChar c : word)
        if (c.unicode() > 0xFF) {
            *ok = false;
            return {};
        }
    return word.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string& bytes) const
{
    return m_utf8 ? QString::fromStdString(bytes) : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

bool SpellChecker::judges(const QString& word) const
{
    if (!m_hunspell || word.isEmpty() || hasDigit(word)) return false;
    if (m_letters.isEmpty()) return true;
    // A word with no letter of the dictionary's alphabet is in another
    // script (Cyrillic in an English text): not ours to judge.
    for (QChar c : word) {
        if (!c.isLetter()) continue;
        if (m_letters.contains(QString(c).toCaseFolded())) return true;
        // An accented letter missing from the alphabet still counts through its base letter: "é"
        // decomposes to "e" and an accent, and "e" is looked up. One known letter is enough to
        // accept the word.
        const QString decomposed = c.decomposition();
        if (!decomposed.isEmpty() && m_letters.contains(QString(decomposed.at(0)).toCaseFolded()))
            return true;
    }
    return false;
}

bool SpellChecker::isCorrect(const QString& word) const
{
    if (!judges(word)) return true;
    bool ok = false;
    const std::string encoded = encode(word, &ok);
    if (!ok) return true;
    return m_hunspell->spell(encoded);
}

QStringList SpellChecker::suggestions(const QString& word) const
{
    // Past this line the word was judged and encoded once already, so m_hunspell is set and the
    // second encode succeeds; ok needs no test.
    if (isCorrect(word)) return {};
    bool ok = false;
    const std::string encoded = encode(word, &ok);
    QStringList result;
    for (const std::string& s : m_hunspell->suggest(encoded)) result << decode(s);
    return result;
}

QList<Range> SpellChecker::misspelledRanges(const QString& text) const
{
    QList<Range> ranges;
    if (!m_hunspell || text.isEmpty()) return ranges;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    // The start of the word being read, or -1 between words.
    qsizetype start = -1;
    qsizetype position = finder.position();
    while (position >= 0) {
        const auto reasons = finder.boundaryReasons();
        // The end is handled before the start because one boundary can close a word and open the
        // next. In "teh cat" the boundary at 3 closes the word opened at 0, giving location 0 and
        // length 3 if it is wrong.
        if (start >= 0 && (reasons & QTextBoundaryFinder::EndOfItem)) {
            const QString word = text.mid(start, position - start);
            if (!isCorrect(word)) ranges << makeRange(start, position - start);
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem) start = position;
        position = finder.toNextBoundary();
    }
    return ranges;
}

// --- The highlighter ------------------------------------------------------------------------------

SpellingHighlighter::SpellingHighlighter(QTextDocument* document, const SpellChecker* checker)
    : QSyntaxHighlighter(document), m_checker(checker)
{
    // The base defers its first pass to the event loop and ignores edits
    // until then, which would leave marks on moved text: run it now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SpellingHighlighter::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    // Also needed when switching off: the base class drops a block's old formats before calling
    // highlightBlock, which then returns without setting new ones.
    rehighlight();
}

QTextCharFormat SpellingHighlighter::misspelledFormat()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(QColor(220, 30, 30));
    return format;
}

void SpellingHighlighter::highlightBlock(const QString& text)
{
    if (!m_active || !m_checker || !m_checker->canCheck()) return;
    const QTextCharFormat format = misspelledFormat();
    for (const Range& range : m_checker->misspelledRanges(text))
        setFormat(int(range.location), int(range.length), format);
}
