// The stored forms of links and heavy strings, in each format, and what a
// damaged one reads as.

#include "frameworks/kernel/Codec.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kernel;

namespace {

struct Link {
    int net;
    quint32 id;
    quint16 count;
    bool operator==(const Link&) const = default;
};

std::vector<Link> readAll(const QByteArray& bytes, qint64 format, int ownNet, bool* damaged)
{
    codec::LinkReader reader(bytes, format, ownNet);
    std::vector<Link> out;
    Link link{};
    while (reader.next(&link.net, &link.id, &link.count))
        out.push_back(link);
    *damaged = reader.damaged();
    return out;
}

TEST(KernelCodec, LinksReadBackInEveryFormat)
{
    constexpr int own = 4;
    const std::vector<Link> links = {
        {own, 3, 1},             // the first ID a node gets
        {own, 4095, 1},          // the last in two packed bytes
        {own, 4096, 1},          //
        {own, 20000, 2},         // linked twice in a row
        {own, 0xFFFFFFFF, 65535}, // the largest of both
        {0, 7, 1},               // another net
        {9, 0x10000, 300},       // another net and count
    };
    for (const qint64 format : {qint64(2), qint64(3), qint64(4)}) {
        SCOPED_TRACE(format);
        QByteArray bytes;
        for (const Link& l : links)
            codec::putLink(bytes, format, own, l.net, l.id, l.count);
        bool damaged = true;
        EXPECT_EQ(readAll(bytes, format, own, &damaged), links);
        EXPECT_FALSE(damaged);
        EXPECT_EQ(codec::LinkReader::count(bytes, format, own), qsizetype(links.size()));
        if (format < codec::kFirstPackedLinksFormat) {
            EXPECT_EQ(bytes.size(), qsizetype(links.size()) * codec::kLinkEntrySize);
        }
    }
    // Packed: a word of the container's own net linked once takes two bytes
    // up to ID 4095, three up to ID 2^19 - 1.
    for (const auto& [id, size] : std::vector<std::pair<quint32, int>>{
             {3, 1}, {31, 1}, {32, 2}, {4095, 2}, {4096, 3}, {(1u << 19) - 1, 3}, {1u << 19, 4}}) {
        QByteArray bytes;
        codec::putLink(bytes, 4, own, own, id, 1);
        EXPECT_EQ(bytes.size(), size) << id;
    }
}

TEST(KernelCodec, DamagedLinksStopTheReader)
{
    constexpr int own = 2;
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 format;
        std::vector<Link> before; // what reads before the damage
    };
    const Case cases[] = {
        {"a varint cut short", QByteArray::fromHex("0c80"), 4, {{own, 3, 1}}},
        {"an ID past 32 bits", QByteArray::fromHex("8080808040"), 4, {}},
        {"a varint of six bytes", QByteArray::fromHex("ffffffffff7f"), 4, {}},
        {"a count past 65535", QByteArray::fromHex("0d808004"), 4, {}},
        {"a count cut short", QByteArray::fromHex("0d"), 4, {}},
        {"the other net's index missing", QByteArray::fromHex("0c0e"), 4, {{own, 3, 1}}},
        {"a fixed entry cut short", QByteArray::fromHex("0203000000010002"), 3, {{2, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool damaged = false;
        EXPECT_EQ(readAll(c.bytes, c.format, own, &damaged), c.before);
        EXPECT_TRUE(damaged);
        EXPECT_EQ(codec::LinkReader::count(c.bytes, c.format, own), qsizetype(c.before.size()));
    }
    bool damaged = true;
    EXPECT_TRUE(readAll(QByteArray(), 4, own, &damaged).empty());
    EXPECT_FALSE(damaged) << "no links at all";
}

TEST(KernelCodec, HeavyStringsInEveryFormat)
{
    struct Case {
        QString text;
        qint64 storedIn3; // bytes from format 3 on
    };
    const Case cases[] = {
        {QStringLiteral(""), 1},
        {QStringLiteral("Z\u00FCrich \u00FF"), 9},
        {QString::fromLatin1("nul\0inside", 10), 11},
        {QStringLiteral("\u0100"), 3},
        {QStringLiteral("lone ") + QChar(0xDC00) + QChar(0xD800), 15},
        {QStringLiteral("smile \U0001F600"), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdU16String().size());
        for (const qint64 format : {qint64(2), qint64(3), qint64(4)}) {
            const QByteArray stored = codec::storedHeavyText(c.text, format);
            EXPECT_EQ(stored.size(), format < 3 ? c.text.size() * 2 : c.storedIn3) << format;
            QString back;
            ASSERT_TRUE(codec::heavyTextFromStored(stored, format, &back)) << format;
            EXPECT_EQ(back, c.text) << format;
            EXPECT_FALSE(back.isNull()) << format;
        }
    }
    for (const char* hex : {"", "00", "0341", "0241", "4100"}) {
        QString back;
        EXPECT_FALSE(codec::heavyTextFromStored(QByteArray::fromHex(hex), 3, &back)) << hex;
    }
}

// Symbols as a compound links them: strings and repeats.
class Symbols : public codec::TextSymbols {
public:
    Symbols(std::vector<std::pair<QString, quint32>> links) : m_links(std::move(links)) {}
    qsizetype size() const override { return qsizetype(m_links.size()); }
    quint32 repeats(qsizetype k) const override { return m_links[size_t(k)].second; }
    qsizetype length(qsizetype k) const override { return m_links[size_t(k)].first.size(); }
    bool matches(qsizetype k, QStringView at) const override
    {
        return at == m_links[size_t(k)].first;
    }
    bool appendTo(qsizetype k, QString& text) const override
    {
        text += m_links[size_t(k)].first;
        return true;
    }

private:
    std::vector<std::pair<QString, quint32>> m_links;
};

// A compound's text is kept as the runs between its symbols: whatever stands
// between them (nothing, spaces, punctuation, text past Latin-1) comes back
// unit for unit, in far fewer bytes than the text.
TEST(KernelCodec, TextsKeptAsTheRunsBetweenTheirSymbols)
{
    const struct {
        const char* name;
        QString text;
        std::vector<std::pair<QString, quint32>> symbols;
    } cases[] = {
        {"words", QStringLiteral("alpha beta, gamma."), {{"alpha", 1}, {"beta", 1}, {"gamma", 1}}},
        {"runs around", QStringLiteral("  x x x y\n"), {{"x", 3}, {"y", 1}}},
        {"nothing between", QStringLiteral("ab"), {{"a", 1}, {"b", 1}}},
        {"a symbol met again", QStringLiteral("a b a"), {{"a", 1}, {"b", 1}, {"a", 1}}},
        {"wide runs", QStringLiteral("\u00E9t\u00E9 \u2014 \u6771\u4EAC"),
         {{"\u00E9t\u00E9", 1}, {"\u6771\u4EAC", 1}}},
        {"a short word left in a run", QStringLiteral("go a long way"), {{"go", 1}, {"long", 1},
                                                                         {"way", 1}}},
    };
    for (const auto& c : cases) {
        const Symbols symbols(c.symbols);
        QByteArray bytes;
        ASSERT_TRUE(codec::gapBytes(c.text, symbols, &bytes)) << c.name;
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes.front(), codec::kStoredGaps) << c.name;
        QString back;
        ASSERT_TRUE(codec::textFromGapBytes(QByteArrayView(bytes).sliced(1), symbols, &back))
            << c.name;
        EXPECT_EQ(back, c.text) << c.name;
    }
    // A long text of few kinds of runs takes a small part of its size.
    QString text;
    std::vector<std::pair<QString, quint32>> words;
    for (int i = 0; i < 400; ++i) {
        const QString word = QStringLiteral("word%1").arg(i % 37);
        text += word + (i % 7 == 6 ? QStringLiteral(", ") : QStringLiteral(" "));
        words.push_back({word, 1});
    }
    QByteArray bytes;
    ASSERT_TRUE(codec::gapBytes(text, Symbols(words), &bytes));
    EXPECT_LT(bytes.size(), text.size() / 10);

    // What is not the symbols in order with runs between them is stored whole.
    const struct {
        const char* name;
        QString text;
        std::vector<std::pair<QString, quint32>> symbols;
    } refused[] = {
        {"a symbol the text lacks", QStringLiteral("alpha beta"), {{"alpha", 1}, {"delta", 1}}},
        {"out of order", QStringLiteral("alpha beta"), {{"beta", 1}, {"alpha", 1}}},
        {"one repeat too many", QStringLiteral("x x"), {{"x", 3}}},
        {"another case", QStringLiteral("Alpha"), {{"alpha", 1}}},
        {"a run too long", QStringLiteral("a") + QString(5000, u' ') + QStringLiteral("b"),
         {{"a", 1}, {"b", 1}}},
    };
    for (const auto& c : refused) {
        QByteArray none("untouched");
        EXPECT_FALSE(codec::gapBytes(c.text, Symbols(c.symbols), &none)) << c.name;
        EXPECT_EQ(none, QByteArray("untouched")) << c.name;
    }

    // Bytes that do not fit the symbols, cut short or with more behind them
    // read as nothing.
    const Symbols abc({{"a", 1}, {"b", 2}});
    ASSERT_TRUE(codec::gapBytes(QStringLiteral("a b-b."), abc, &bytes));
    const QByteArray good = bytes.sliced(1);
    QString back;
    ASSERT_TRUE(codec::textFromGapBytes(good, abc, &back));
    EXPECT_EQ(back, QStringLiteral("a b-b."));
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(codec::textFromGapBytes(good.left(cut), abc, &back)) << cut;
    EXPECT_FALSE(codec::textFromGapBytes(good + '\0', abc, &back));
    EXPECT_FALSE(codec::textFromGapBytes(good, Symbols({{"a", 1}, {"b", 1}}), &back));
    EXPECT_FALSE(codec::textFromGapBytes(good, Symbols({{"a", 1}, {"b", 3}}), &back));
    EXPECT_FALSE(codec::textFromGapBytes(QByteArray::fromHex("05"), abc, &back));
    EXPECT_FALSE(codec::textFromGapBytes(QByteArray::fromHex("0100" "0901"), abc, &back));
    // A stored string of format 5 may be a gap form only where the node says
    // so: codec alone does not read it.
    EXPECT_FALSE(codec::heavyTextFromStored(bytes, 5, &back));
}

} // namespace
