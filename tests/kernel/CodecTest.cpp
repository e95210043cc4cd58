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

} // namespace
