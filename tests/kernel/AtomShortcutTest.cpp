// The shortcuts of atomizing beside the long ways they stand in for: folding
// Latin-1 text by table rather than by ICU, taking Latin-1 text as form C
// without the normalizer, hashing a text that folds to itself without a
// folded copy, and the deep reset of occurrences that walks only the nodes
// that link others. Each table holds texts on both sides of the shortcut's
// boundary; both ways must give the same answer.

#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/Tokenizer.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/kernel/TokenizerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCryptographicHash>

#include <random>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

using namespace kernel;
using namespace kerneltest;

namespace {

// ICU's full case folding, the long way.
QString foldByICU(const QString& text)
{
    QString out(text.size() * 3 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    reinterpret_cast<const UChar*>(text.utf16()),
                                    int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(n);
    return out;
}

// The stored hash of a text as it is defined: the first eight bytes of the
// SHA-256 of its case-folded UTF-16LE units, little-endian.
quint64 textHashByDefinition(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(codec::utf16le(text.toCaseFolded()),
                                                       QCryptographicHash::Sha256);
    return qFromLittleEndian<quint64>(digest.constData());
}

QString allOfLatin1()
{
    QString out;
    for (int c = 0; c < 256; ++c)
        out += QChar(char16_t(c));
    return out;
}

// Texts on both sides of the Latin-1 shortcuts: plain ASCII, Latin-1 of
// both cases, the Latin-1 characters whose folding leaves Latin-1 or grows
// (micro sign, sharp s), and text beyond Latin-1 (the dotted capital I,
// Greek, combining marks, surrogate pairs, a lone surrogate), each at the
// start, in the middle and at the end of Latin-1 text, and long texts.
QStringList textsAroundLatin1()
{
    QStringList texts = {
        QString(),
        QStringLiteral("plain lower ascii"),
        QStringLiteral("Plain MIXED Ascii 123"),
        QStringLiteral("caf\u00E9 cr\u00E8me br\u00FBl\u00E9e"),
        QStringLiteral("CAF\u00C9 CR\u00C8ME BR\u00DBL\u00C9E"),
        QStringLiteral("\u00C0\u00C1\u00D6\u00D7\u00D8\u00DE \u00E0\u00F7\u00FE\u00FF"),
        QStringLiteral("Stra\u00DFe"),
        QStringLiteral("5 \u00B5m"),
        QStringLiteral("\u00AA\u00BA \u00BD \u00A0 \u00AD"),
        QStringLiteral("\u0130stanbul \u0131"),
        QStringLiteral("\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u00C9T\u00C9"),
        QStringLiteral("Cafe\u0301 \u00C9t\u00E9"),
        QStringLiteral("\u00C9t\u00E9 \U00010400\U00010401 \u00C0"),
        QStringLiteral("\u00C0") + QString(QChar(0xD800)) + QStringLiteral("\u00C9"),
        QStringLiteral("\u0178ES \u00FFes"),
        QStringLiteral("A") + QString(QChar(0)) + QStringLiteral("\u00C9"),
        allOfLatin1(),
        QStringLiteral("\u00C9").repeated(70000),
        QStringLiteral("\u00E9 ").repeated(70000),
        QStringLiteral("caf\u00E9 ").repeated(500),
        QStringLiteral("caf\u00E9 ").repeated(500) + QStringLiteral("Z"),
        QStringLiteral("caf\u00E9 ").repeated(500) + QStringLiteral("\u00B5"),
        QStringLiteral("caf\u00E9 ").repeated(500) + QStringLiteral("\u00DF"),
        QStringLiteral("caf\u00E9 ").repeated(500) + QStringLiteral("\u03A3"),
    };
    for (const char16_t odd : {u'\u00B5', u'\u00DF', u'\u0130', u'\u0301', u'\u03A3'}) {
        const QString o(QChar{odd});
        texts << o + QStringLiteral("\u00C0bc") << QStringLiteral("\u00C0") + o + QStringLiteral("c")
              << QStringLiteral("\u00C0bc") + o;
    }
    for (int c = 0; c < 256; ++c)
        texts << QString(QChar(char16_t(c))) + QStringLiteral("x");
    // Each unit in each of the eight lanes the folding takes at a time.
    for (int offset = 1; offset < 8; ++offset) {
        texts << QString(offset, QLatin1Char('a')) + allOfLatin1();
        for (const char16_t odd : {u'\u00B5', u'\u00DF', u'\u0130', u'\u0100', u'\uFFFF'})
            texts << QString(offset + 8, QLatin1Char('B')) + QChar(odd) + QStringLiteral("Cd");
    }
    return texts;
}

// The tokenizer's spans, one a line.
QString spansOf(const QString& text)
{
    QList<TokenSpan> spans;
    Tokenizer::tokenizeSpans(text, std::nullopt, spans);
    return spansText(text, spans, QLatin1Char('\n'));
}

// Simple text of a few kilobytes is split with its working bits on the
// stack, longer text with them on the heap: texts of Latin-1 words and the
// punctuation that joins them or not, on both sides of that length, with a
// character ICU must split at the start, in the middle or at the end.
TEST(KernelAtomShortcuts, LongSimpleTextSplitsAsICUSplitsIt)
{
    const QStringList pieces = {
        QStringLiteral("word"), QStringLiteral("Caf\u00E9"), QStringLiteral("3.14"),
        QStringLiteral("don't"), QStringLiteral("a_b"), QStringLiteral("_"),
        QStringLiteral("1,000"), QStringLiteral("x\u00B7y"), QStringLiteral(". "),
        QStringLiteral(", "), QStringLiteral(" "), QStringLiteral("@home"),
        QStringLiteral("a:b"), QStringLiteral("\n"), QStringLiteral("\u00A0"),
        QStringLiteral("'"), QStringLiteral("\u00D7"),
    };
    std::mt19937 random(11);
    for (const qsizetype length : {4000, 4090, 4096, 4097, 4200, 9000, 70000}) {
        QString text;
        while (text.size() < length)
            text += pieces[random() % pieces.size()];
        text.truncate(length);
        for (const QString& variant :
             {text, QStringLiteral("\u0301") + text, text.left(length / 2) + QStringLiteral("\u6771") +
                                                        text.mid(length / 2),
              text + QStringLiteral("\U0001D400")}) {
            const QString got = spansOf(variant), expected = spansText(variant, spansByICU(variant), QLatin1Char('\n'));
            EXPECT_TRUE(got == expected) << length << " units, first difference at line "
                                         << [&] {
                                                const QStringList g = got.split('\n'),
                                                                  e = expected.split('\n');
                                                qsizetype k = 0;
                                                while (k < g.size() && k < e.size() && g[k] == e[k])
                                                    ++k;
                                                return k;
                                            }();
        }
    }
}

TEST(KernelAtomShortcuts, LatinOneFoldsAsICUFoldsIt)
{
    for (const QString& text : textsAroundLatin1()) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString icu = foldByICU(text);
        EXPECT_EQ(Tokenizer::fold(text), icu);
        // The unit-for-unit fold answers only where ICU's keeps the length
        // and Latin-1, and then its result is its own QString fold (the
        // stored hash of a text folded so is taken without folding again).
        QString folded;
        const bool unitForUnit = icu.size() == text.size() && QtPrivate::isLatin1(QStringView(icu)) &&
                                 QtPrivate::isLatin1(QStringView(text));
        EXPECT_EQ(Tokenizer::foldLatin1(text, folded), unitForUnit);
        if (!unitForUnit) continue;
        EXPECT_EQ(folded, icu);
        EXPECT_EQ(folded.toCaseFolded(), folded);
        QString units(text.size(), Qt::Uninitialized);
        ASSERT_TRUE(Tokenizer::foldLatin1Units(reinterpret_cast<const char16_t*>(text.utf16()),
                                               text.size(),
                                               reinterpret_cast<char16_t*>(units.data())));
        EXPECT_EQ(units, icu);
    }
}

// The one table of Latin-1 folds gives QString's fold too (each unit on its
// own, into one unit: the index keys and hashes of stored texts take it).
TEST(KernelAtomShortcuts, LatinOneFoldsAsQStringFoldsIt)
{
    const Tokenizer::Latin1Folds& table = Tokenizer::latin1Folds();
    for (int c = 0; c < 256; ++c) {
        const QString one{QChar(char16_t(c))};
        const QString folded = one.toCaseFolded();
        ASSERT_EQ(folded.size(), 1) << c;
        EXPECT_EQ(table.simple[c], folded[0].unicode()) << c;
        EXPECT_EQ(table.fixed[c], folded == one) << c;
    }
}

// Latin-1 text skips the normalizer: every Latin-1 text must be in form C
// already. Pairs of every two Latin-1 units cover each character and each
// neighbour it could combine with.
TEST(KernelAtomShortcuts, LatinOneTextIsInFormC)
{
    int failures = 0;
    for (int a = 0; a < 256 && failures < 5; ++a)
        for (int b = 0; b < 256 && failures < 5; ++b) {
            QString pair(2, Qt::Uninitialized);
            pair[0] = QChar(char16_t(a));
            pair[1] = QChar(char16_t(b));
            if (pair.normalized(QString::NormalizationForm_C) != pair) {
                ADD_FAILURE() << a << " " << b;
                ++failures;
            }
        }
}

TEST(KernelAtomShortcuts, TextHashIsTheHashOfTheFoldedText)
{
    QStringList texts = textsAroundLatin1();
    // Text a case-insensitive net folded already, as atomizing hashes it.
    for (const QString& text : textsAroundLatin1())
        texts << Tokenizer::fold(text);
    for (const QString& text : std::as_const(texts))
        EXPECT_EQ(codec::textHash(text), textHashByDefinition(text))
            << text.left(40).toStdString();
}

class KernelAtomShortcutNets : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        int error = -1;
        brain = openBrain(path("Shortcuts.zrBase2"), &error);
        ASSERT_TRUE(brain) << error;
        for (int i = 0; i < 10; ++i) {
            brain->neuralNetAtIndex(i)->setAtomizeWords2Strings(true);
            brain->neuralNetAtIndex(i)->setAtomizeCaseInsensitive(i > 0);
        }
    }
    void TearDown() override
    {
        brain.reset();
        ScratchDirTest::TearDown();
    }
    Net* net(int i) { return brain->neuralNetAtIndex(i); }

    std::unique_ptr<Brain> brain;
};

// A text atomized into a case-insensitive net keeps its text normalized and
// folded the long way, and its words are the words of that text; in net 0
// the text keeps its case. The same text in another case, or decomposed,
// finds the same atom.
TEST_F(KernelAtomShortcutNets, AtomizedTextsAreNormalizedAndFoldedAsTheLongWayDoes)
{
    for (const QString& text : textsAroundLatin1()) {
        const QString normalized = text.normalized(QString::NormalizationForm_C);
        const QString folded = foldByICU(normalized);
        SCOPED_TRACE(text.left(40).toStdString());
        Node* atom = net(4)->atomizeString(text);
        if (folded.isEmpty()) {
            EXPECT_EQ(atom, nullptr);
            continue;
        }
        ASSERT_TRUE(atom);
        EXPECT_EQ(atom->string(), folded);
        const QString upper = text.toUpper();
        if (foldByICU(upper.normalized(QString::NormalizationForm_C)) == folded) {
            EXPECT_EQ(net(4)->atomizeString(upper), atom);
        }
        EXPECT_EQ(net(4)->atomizeString(text.normalized(QString::NormalizationForm_D)), atom);
        EXPECT_EQ(net(4)->lookupString(text, std::nullopt, false, 1), atom);
        for (const QString& word : Tokenizer::words(folded)) {
            Node* found = net(4)->lookupWord(word);
            ASSERT_TRUE(found) << word.left(20).toStdString();
            EXPECT_EQ(found->string(), word);
        }
        Node* kept = net(0)->atomizeString(text);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->string(), normalized);
        // Net 0 keeps each word's case, and finds it the long way.
        for (const QString& word : Tokenizer::words(normalized)) {
            Node* found = net(0)->lookupWord(word);
            ASSERT_TRUE(found) << word.left(20).toStdString();
            EXPECT_EQ(found->string(), word);
        }
    }
}

// A deep reset from a record forgets the counts of every node below it:
// compounds met twice, words shared by compounds, past the few nodes the
// walk lists before it keeps a set.
TEST_F(KernelAtomShortcutNets, ADeepResetReachesEveryNodeBelowOnce)
{
    for (const int compounds : {1, 2, 31, 32, 33, 80}) {
        SCOPED_TRACE(compounds);
        TestRecord* record = makeRecord(*brain, "r");
        std::vector<Node*> texts;
        const QString tag = QStringLiteral("n%1").arg(compounds);
        for (int k = 0; k < compounds; ++k) {
            Node* text = net(4)->atomizeString(
                QStringLiteral("shared %1 own%2 shared").arg(tag).arg(k));
            ASSERT_TRUE(text);
            texts.push_back(text);
            ASSERT_TRUE(text->connectChildToContainer(record, 1));
        }
        // The first compound twice more, through a context below the record.
        TreeNode* context = net(4)->createContextWithNeurons({texts.front()});
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->connectChildToContainer(record, 1));
        Node* shared = net(4)->lookupWord(tag);
        Node* last = net(4)->lookupWord(QStringLiteral("own%1").arg(compounds - 1));
        ASSERT_TRUE(shared && last);
        EXPECT_EQ(shared->occurrences(), 1u);
        EXPECT_EQ(last->occurrences(), 1u);
        EXPECT_EQ(texts.front()->occurrences(), 1u);

        // Another record links the last compound; the counts are kept until
        // the first record's deep reset.
        TestRecord* other = makeRecord(*brain, "o");
        ASSERT_TRUE(texts.back()->connectChildToContainer(other, 1));
        EXPECT_EQ(last->occurrences(), 1u);
        record->resetOccurrences(true);
        EXPECT_EQ(shared->occurrences(), 2u);
        EXPECT_EQ(last->occurrences(), 2u);
        EXPECT_EQ(texts.back()->occurrences(), 2u);
        EXPECT_EQ(texts.front()->occurrences(), compounds == 1 ? 2u : 1u);
    }
}

} // namespace
