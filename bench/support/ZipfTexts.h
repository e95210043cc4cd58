#pragma once
// Texts for the benchmarks: prose-like texts of about 2 KB each, drawn from a
// vocabulary of 20,000 made-up words with Zipf's law (as words are in
// prose), a capital after each full stop, a comma now and then, one word in
// fifty ending in a diacritic. The same seed gives the same texts in every
// run; the first texts do not depend on how many are asked for.

#include <QtCore/QChar>
#include <QtCore/QString>

#include <random>
#include <vector>

namespace benchtexts {

class ZipfTexts {
public:
    static constexpr quint32 kSeed = 20260101;
    static constexpr int kVocabulary = 20000;
    static constexpr int kLength = 2048;

    explicit ZipfTexts(quint32 seed = kSeed) : m_random(seed)
    {
        std::uniform_int_distribution<int> length(2, 10);
        std::uniform_int_distribution<int> letter(0, 25);
        m_vocabulary.reserve(kVocabulary);
        for (int i = 0; i < kVocabulary; ++i) {
            QString word;
            for (int n = length(m_random); n > 0; --n)
                word += QChar(u'a' + letter(m_random));
            if (i % 50 == 7) word += QChar(0x00E9); // some words with diacritics
            m_vocabulary.push_back(word);
        }
        std::vector<double> weights(m_vocabulary.size());
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = 1.0 / double(i + 1);
        m_pick = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }

    // The words by rank: the first is the most frequent.
    const std::vector<QString>& vocabulary() const { return m_vocabulary; }

    // The next text, of at least length UTF-16 units.
    QString next(int length = kLength)
    {
        QString text;
        text.reserve(length + 16);
        bool capital = true;
        while (text.size() < length) {
            QString word = m_vocabulary[m_pick(m_random)];
            if (capital) word[0] = word[0].toUpper();
            text += word;
            const int p = m_punctuation(m_random);
            capital = p == 0;
            text += p == 0   ? QStringLiteral(". ")
                    : p == 1 ? QStringLiteral(", ")
                             : QStringLiteral(" ");
        }
        return text;
    }

private:
    std::mt19937 m_random;
    std::vector<QString> m_vocabulary;
    std::discrete_distribution<size_t> m_pick;
    std::uniform_int_distribution<int> m_punctuation{0, 11};
};

// The first count texts of the seed.
inline std::vector<QString> zipfTexts(int count, int length = ZipfTexts::kLength,
                                      quint32 seed = ZipfTexts::kSeed)
{
    ZipfTexts source(seed);
    std::vector<QString> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(source.next(length));
    return out;
}

} // namespace benchtexts
