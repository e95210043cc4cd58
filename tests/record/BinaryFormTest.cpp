// The record's binary form, byte for byte, and its reader against damaged
// blocks: every truncation and random corruption reads nothing past the end
// (run under AddressSanitizer in the sanitizer build).

#include "tests/record/RecordTestSupport.h"

#include "platform/Log.h"

#include <QtCore/QRandomGenerator>

using namespace recordtest;

namespace {

// Most tests here pin the format by exact sizes and offsets. A block is a head of 130 bytes, then
// tagged chunks, then the tag KSTP. The later tests feed the reader random, cut and damaged blocks
// and hold it to one rule: the count it returns never exceeds the bytes it was given.
class RecordBinary : public RecordBrainTest {
protected:
    KRecord* fresh() { return makeRecord(*m_brain); }
    // A record with the change date pinned, so that its bytes are known.
    KRecord* pinned()
    {
        KRecord* r = fresh();
        A::changing(*r) = 0.0;
        return r;
    }
};

// The block of a record with no strings and no lists: head, XTRA, KSTP.
const char kEmptyBlockHex[] = "0002"
                              "0000"
                              "5000"
                              "00000000" // versions, ui, properties
                              "00000000"
                              "00000000"
                              "00000000"
                              "00000000" // frame
                              "00000000"
                              "00000000"
                              "00000000"
                              "00000000" // ranges
                              "3f800000" // zoom 1.0
                              "0000000000000000"
                              "0000000000000000" // creation, modification
                              "0000000000000000"
                              "0000000000000000" // addition, opening
                              "0000000000000000" // file size
                              "00000000"
                              "00000000"
                              "00000000" // words, characters, encoding
                              "00000000"
                              "00000000"
                              "00000000"
                              "00000000" // size, pixel size
                              "0000000000000000"
                              "0000000000000000" // time, duration
                              "58545241"
                              "0c"
                              "0000000000000000"
                              "00000000"  // "XTRA" 12, changing, pages
                              "4b535450"; // "KSTP"

TEST_F(RecordBinary, EmptyRecordIs151Bytes)
{
    KRecord* r = pinned();
    // The 151 bytes are the head of 130, an XTRA chunk of 17 (tag 4, length byte 1, payload 12)
    // and the stop tag of 4. Later tests compute their expected sizes from this sum.
    EXPECT_EQ(r->serializationSize(), 151u);
    const QByteArray bytes = serialized(*r);
    EXPECT_EQ(bytes.size(), 151);
    EXPECT_EQ(bytes.toHex(), QByteArray(kEmptyBlockHex));
    // Empty strings and lists write no chunk either.
    A::title(*r) = QStringLiteral("");
    // These strings are empty but not null, and the list object exists but has no elements. The
    // writer must go by the content and not by the presence of an object.
    A::comment(*r) = QStringLiteral("");
    A::metaData(*r) = QStringList();
    A::privateObject(*r) = std::make_shared<KRecordStringArray>();
    EXPECT_EQ(serialized(*r).toHex(), QByteArray(kEmptyBlockHex));
}

TEST_F(RecordBinary, HeadFieldsAtTheirOffsets)
{
    KRecord* r = pinned();
    A::majorVersion(*r) = 0x0102;
    A::minorVersion(*r) = 0x0304;
    // Only the upper 16 bits go into the block, so the bytes at offset 4 are a5c3 and the 1234 is
    // lost.
    A::ui(*r) = 0xA5C30000u | 0x1234u; // the lower half is not stored
    A::properties(*r) = 0x30ABCDEFu;
    // The members of the appearance do not lie together in the block. Frame, ranges and the zoom
    // of 1.5 come near the front, while the double 2.0 is written at offset 114, just before the
    // duration.
    A::appearance(*r) = {{1.0f, -2.0f, 0.5f, 1024.0f},
                         {0x11121314, 0x15161718},
                         {0x21222324, 0x25262728},
                         2.0,
                         1.5f};
    A::creation(*r) = 1.0;
    A::modification(*r) = -1.0;
    A::addition(*r) = 2.0;
    A::opening(*r) = 0.5;
    A::fileSize(*r) = 0x0102030405060708ull;
    A::words(*r) = 0x31323334;
    A::characters(*r) = 0x41424344;
    A::encoding(*r) = 0x08000100;
    A::size(*r) = {2.0f, 3.0f};
    A::pixelSize(*r) = {4.0f, 5.0f};
    A::duration(*r) = 8.0;
    A::changing(*r) = 16.0;
    A::pages(*r) = 0x0A0B0C0D;
    const QByteArray bytes = serialized(*r);
    ASSERT_EQ(bytes.size(), 151);
    // All numbers are big-endian and the floating-point ones are IEEE bit patterns, for example
    // -2.0f as c0000000 and 0.5 as 3fe0000000000000. Every field has a value of its own, so two
    // swapped fields would show up.
    const QByteArray expected = QByteArray::fromHex("0102"
                                                    "0304"
                                                    "a5c3"
                                                    "30abcdef"
                                                    "3f800000"
                                                    "c0000000"
                                                    "3f000000"
                                                    "44800000"
                                                    "11121314"
                                                    "15161718"
                                                    "21222324"
                                                    "25262728"
                                                    "3fc00000"
                                                    "3ff0000000000000"
                                                    "bff0000000000000"
                                                    "4000000000000000"
                                                    "3fe0000000000000"
                                                    "0102030405060708"
                                                    "31323334"
                                                    "41424344"
                                                    "08000100"
                                                    "40000000"
                                                    "40400000"
                                                    "40800000"
                                                    "40a00000"
                                                    "4000000000000000"
                                                    "4020000000000000"
                                                    "58545241"
                                                    "0c"
                                                    "4030000000000000"
                                                    "0a0b0c0d"
                                                    "4b535450");
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    // And back, into a fresh record.
    KRecord* back = fresh();
    // The lower half is not in the block, so its value in the new record is noted before reading.
    // The reader must replace the upper half and leave these bits alone.
    const quint32 lower = A::ui(*back) & 0xFFFF;
    EXPECT_EQ(deserialize(*back, bytes), 151u);
    EXPECT_EQ(A::majorVersion(*back), 0x0102);
    EXPECT_EQ(A::minorVersion(*back), 0x0304);
    EXPECT_EQ(A::ui(*back), 0xA5C30000u | lower);
    EXPECT_EQ(back->propertiesWord(), 0x30ABCDEFu);
    EXPECT_EQ(back->appearance(), r->appearance());
    EXPECT_EQ(back->creation(), 1.0);
    EXPECT_EQ(back->modification(), -1.0);
    EXPECT_EQ(back->addition(), 2.0);
    EXPECT_EQ(back->opening(), 0.5);
    EXPECT_EQ(back->fileSize(), 0x0102030405060708ull);
    EXPECT_EQ(back->numberOfWords(), 0x31323334u);
    EXPECT_EQ(back->numberOfCharacters(), 0x41424344u);
    EXPECT_EQ(back->encoding(), 0x08000100u);
    EXPECT_EQ(back->size(), r->size());
    EXPECT_EQ(back->pixelSize(), r->pixelSize());
    EXPECT_EQ(back->duration(), 8.0);
    EXPECT_EQ(back->changing(), 16.0);
    EXPECT_EQ(back->numberOfPages(), 0x0A0B0C0Du);
}

TEST_F(RecordBinary, StringChunksInTheirOrder)
{
    KRecord* r = pinned();
    // The strings are assigned in the reverse of the order in which they are expected, so the
    // order in the block comes from the writer alone.
    A::mimeType(*r) = QStringLiteral("m");
    A::script(*r) = QStringLiteral("s");
    A::uuid(*r) = QStringLiteral("u");
    A::aliases(*r) = QStringLiteral("a");
    A::comment(*r) = QStringLiteral("c");
    A::url(*r) = QStringLiteral("r");
    A::path(*r) = QStringLiteral("p");
    A::title(*r) = QStringLiteral("abc");
    const QByteArray bytes = serialized(*r);
    EXPECT_EQ(r->serializationSize(), quint32(bytes.size()));
    // A string chunk takes a tag of 4 bytes, a count of 4 and 2 bytes for each UTF-16 unit. The
    // title "abc" makes 14 and each of the seven one-letter strings makes 10, which gives 235 in
    // all.
    EXPECT_EQ(bytes.size(), 151 + 14 + 7 * 10);
    // This cuts out the chunks between the head of 130 bytes and the closing 21, which are XTRA
    // with 17 and KSTP with 4.
    const QByteArray chunks = bytes.mid(130, bytes.size() - 130 - 21);
    EXPECT_EQ(chunks.toHex(), QByteArray("4e414d45"
                                         "00000003006100620063"
                                         "50415448"
                                         "000000010070"
                                         "55524c20"
                                         "000000010072"
                                         "434f4d4d"
                                         "000000010063"
                                         "414c5353"
                                         "000000010061"
                                         "55554944"
                                         "000000010075"
                                         "53435054"
                                         "000000010073"
                                         "4d494d45"
                                         "00000001006d"));
    // UTF-16 units as they are, lone surrogates and all.
    A::title(*r) = QString(QChar(0xD800)) + QChar(0x00E9) + QChar(0xFFFF);
    // The other strings are cleared so that NAME is the only string chunk left and its 14 bytes
    // can be read at offset 130. A detour through UTF-8 would not keep the lone surrogate d800.
    A::path(*r) = A::url(*r) = A::comment(*r) = A::aliases(*r) = A::uuid(*r) = A::script(*r) =
        A::mimeType(*r) = QString();
    EXPECT_EQ(serialized(*r).mid(130, 14).toHex(), QByteArray("4e414d4500000003d80000e9ffff"));
    KRecord* back = fresh();
    deserialize(*back, serialized(*r));
    EXPECT_EQ(A::title(*back), A::title(*r));
}

TEST_F(RecordBinary, ListChunks)
{
    KRecord* r = pinned();
    // A list with one empty element is not an empty list. It is written as tag, count 1 and length
    // 0, which is 12 bytes, while a list without elements writes nothing.
    A::privateObject(*r) = std::make_shared<KRecordStringArray>(QStringList{QString()});
    QByteArray bytes = serialized(*r);
    EXPECT_EQ(bytes.size(), 151 + 12) << "one empty element";
    EXPECT_EQ(bytes.mid(130, 12).toHex(), QByteArray("4b4c53540000000100000000"));
    A::privateObject(*r) = std::make_shared<KRecordStringArray>(
        QStringList{QStringLiteral("Name"), QStringLiteral("A")});
    A::metaData(*r) = QStringList{QStringLiteral("k:$v")};
    bytes = serialized(*r);
    EXPECT_EQ(r->serializationSize(), quint32(bytes.size()));
    // KLST comes before MTDT. The first takes 8 + 12 + 6 = 26 bytes and the second 8 + 12 = 20, so
    // 46 bytes lie between the head and the closing 21.
    EXPECT_EQ(bytes.mid(130, bytes.size() - 151).toHex(), QByteArray("4b4c5354"
                                                                     "00000002"
                                                                     "00000004004e0061006d0065"
                                                                     "000000010041"
                                                                     "4d544454"
                                                                     "00000001"
                                                                     "00000004006b003a00240076"));

    A::metaData(*r) = QStringList{QStringLiteral(""), QStringLiteral("x")};
    A::privateObject(*r).reset();
    KRecord* back = fresh();
    EXPECT_EQ(deserialize(*back, serialized(*r)), r->serializationSize());
    EXPECT_EQ(A::metaData(*back), (QStringList{QString(), QStringLiteral("x")}));
    // A length of 0 means different things in different places. Inside a list it gives an empty
    // string that is not null, while a string chunk with count 0 gives a null string.
    EXPECT_FALSE(A::metaData(*back).first().isNull()) << "an element is a string, maybe empty";
}

TEST_F(RecordBinary, ShortAndHeadOnlyBlocks)
{
    // The properties word holds the type from bit 26 and the label from bit 20. 0x0C000000 is 3
    // shifted by 26 and 0x00300000 is 3 shifted by 20, so both are expected to read as 3.
    const QByteArray full = head(0x0C000000u | 0x00300000u).data;
    ASSERT_EQ(full.size(), 130);
    zarotest::LogCapture log;
    KRecord* r = fresh();
    // One byte short of a head, nothing may be taken over: the count is 0 and the record keeps its
    // type 0 and zoom 1.0. The same record is then given the full 130 bytes, which are accepted
    // without any chunk or stop tag.
    EXPECT_EQ(deserialize(*r, full.left(129)), 0u);
    EXPECT_EQ(r->contentType(), 0u) << "nothing used";
    EXPECT_EQ(r->zoom(), 1.0f);
    EXPECT_EQ(deserialize(*r, QByteArray()), 0u);
    EXPECT_EQ(deserialize(*r, full), 130u);
    EXPECT_EQ(r->contentType(), 3u);
    EXPECT_EQ(r->label(), 3u);
    EXPECT_GE(log.count(), 1);
}

TEST_F(RecordBinary, TypeAboveSixteenReadsAsUnknown)
{
    struct Case {
        unsigned type;
        unsigned read;
    };
    // The type has six bits, so values up to 63 can occur in a block. 17 is the first value that
    // reads as 0, and 16 is the last one kept.
    for (const Case c : {Case{40, 0}, Case{17, 0}, Case{63, 0}, Case{16, 16}, Case{2, 2}}) {
        // Nearly all of the lower 26 bits are set, so that correcting the type can be seen to
        // leave its neighbours unchanged.
        const quint32 others = 0x03FFFFFFu & ~0x00000700u;
        KRecord* r = fresh();
        EXPECT_EQ(deserialize(*r, head((c.type << 26) | others).data), 130u);
        EXPECT_EQ(r->contentType(), c.read) << c.type;
        EXPECT_EQ(r->propertiesWord() & 0x03FFFFFFu, others);
    }
}

TEST_F(RecordBinary, ExtraChunkLengths)
{
    struct Case {
        quint8 length;
        bool changing, pages;
    };
    // A field is read only if all of it lies within the stated length. With 8 bytes the double
    // fits but not the count of pages, with 11 the count lacks one byte, and with 4 not even the
    // double fits.
    for (const Case c :
         {Case{20, true, true}, Case{12, true, true}, Case{8, true, false}, Case{11, true, false},
          Case{4, false, false}, Case{0, false, false}, Case{255, true, true}}) {
        SCOPED_TRACE(int(c.length));
        Bytes b = head();
        b.tag("XTRA").u8(c.length);
        Bytes payload;
        payload.f64(42.0).u32(7);
        // The 12 meaningful bytes are padded with filler up to the stated length, and the left()
        // below cuts them for the shorter cases. The payload thus always has exactly the length
        // that the chunk claims.
        while (payload.data.size() < c.length)
            payload.u8(0xEE);
        b.raw(payload.data.left(c.length));
        b.chunk("NAME", QStringLiteral("after")).tag("KSTP");
        KRecord* r = fresh();
        // This start value differs from the 42.0 in the chunk, so a field that was not read can be
        // recognised.
        A::changing(*r) = 1.0;
        EXPECT_EQ(deserialize(*r, b.data), quint32(b.data.size()));
        EXPECT_EQ(r->changing(), c.changing ? 42.0 : 1.0);
        EXPECT_EQ(r->numberOfPages(), c.pages ? 7u : 0u);
        EXPECT_EQ(A::title(*r), QStringLiteral("after")) << "the chunk is skipped whole";
    }
}

TEST_F(RecordBinary, ChunksInAnyOrderAndRepeated)
{
    Bytes b = head();
    b.tag("MIME").string(QStringLiteral("text/plain"));
    // NAME and KLST both occur twice and the last one counts: the title becomes "two" and the list
    // a, b. The reader therefore has to replace earlier content and not add to it.
    b.tag("KLST").u32(1).string(QStringLiteral("first"));
    b.chunk("NAME", QStringLiteral("one"));
    b.tag("XTRA").u8(12).f64(5.0).u32(3);
    b.chunk("UUID", QStringLiteral("X"));
    b.chunk("NAME", QStringLiteral("two"));
    b.tag("KLST").u32(2).string(QStringLiteral("a")).string(QStringLiteral("b"));
    b.tag("MTDT").u32(0);
    b.chunk("COMM", QString());
    b.tag("KSTP");
    b.raw("trailing bytes are not read");
    KRecord* r = fresh();
    // The old comment is there to be removed: COMM with a count of 0 must clear it and not leave
    // it alone.
    A::comment(*r) = QStringLiteral("stale");
    const quint32 used = deserialize(*r, b.data);
    // The text behind KSTP is 27 bytes long and must not be counted, so reading ends at the stop
    // tag and not at the end of the buffer.
    EXPECT_EQ(used, quint32(b.data.size() - 27));
    EXPECT_EQ(A::title(*r), QStringLiteral("two"));
    EXPECT_EQ(r->MIMEType(), QStringLiteral("text/plain"));
    EXPECT_TRUE(A::comment(*r).isNull()) << "a count of 0 reads as no string";
    EXPECT_EQ(r->changing(), 5.0);
    EXPECT_EQ(r->numberOfPages(), 3u);
    auto list = std::dynamic_pointer_cast<KRecordStringArray>(r->privateObject());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->strings(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(A::metaData(*r).isEmpty());
    EXPECT_EQ(r->uuidCRC(), KRecord::crcOfUUID(QStringLiteral("X")));

    // A later empty list releases the earlier one.
    Bytes again = head();
    // The record still holds the list from the block above. Reading one element and then an empty
    // list must leave no object at all, neither the new list nor the old one.
    again.tag("KLST").u32(1).string(QStringLiteral("x")).tag("KLST").u32(0).tag("KSTP");
    EXPECT_EQ(deserialize(*r, again.data), quint32(again.data.size()));
    EXPECT_FALSE(r->privateObject());
}

TEST_F(RecordBinary, EndWithoutStopTag)
{
    Bytes b = head();
    b.chunk("NAME", QStringLiteral("t"));
    KRecord* r = fresh();
    // A block may simply end after a whole chunk. The stop tag is not required, and the count used
    // is then the whole size.
    EXPECT_EQ(deserialize(*r, b.data), quint32(b.data.size()));
    EXPECT_EQ(A::title(*r), QStringLiteral("t"));
    // One to three bytes behind the last chunk are no tag.
    for (int extra = 1; extra <= 3; ++extra) {
        KRecord* s = fresh();
        // A tag needs four bytes, so the leftover ones are not counted as used.
        EXPECT_EQ(deserialize(*s, b.data + QByteArray(extra, 'K')), quint32(b.data.size()));
    }
}

TEST_F(RecordBinary, UnknownTagSkipsTheRest)
{
    Bytes b = head();
    b.chunk("NAME", QStringLiteral("kept"));
    // The reader cannot tell how long an unknown chunk is, so it cannot find the next one either.
    // The COMM chunk behind it is valid but has to stay unread.
    b.tag("JUNK").u32(77);
    b.chunk("COMM", QStringLiteral("never read")).tag("KSTP");
    zarotest::LogCapture log;
    KRecord* r = fresh();
    EXPECT_EQ(deserialize(*r, b.data), quint32(b.data.size())) << "the whole count is used";
    EXPECT_EQ(A::title(*r), QStringLiteral("kept"));
    EXPECT_TRUE(A::comment(*r).isNull());
    // The skipped bytes are counted from behind the unknown tag. The block has 186 bytes, and the
    // head, the NAME chunk of 16 and the tag itself make 150, so the message must say 36.
    const int behind = int(b.data.size()) - (130 + 4 + 4 + 8 + 4);
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped invalid record data (%1 bytes).").arg(behind)))
        << log.lines().join('\n').toStdString();
    // One message stands for the whole rest, not one for each chunk in it.
    EXPECT_EQ(log.count(), 1);
}

TEST_F(RecordBinary, UUIDChunkSetsTheCRC)
{
    KRecord* r = fresh();
    EXPECT_EQ(deserialize(*r, head().tag("KSTP").data), 134u);
    EXPECT_EQ(r->uuidCRC(), 0u);
    const QString uuid = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD");
    KRecord* s = fresh();
    deserialize(*s, head().chunk("UUID", uuid).tag("KSTP").data);
    EXPECT_EQ(s->UUID(), uuid);
    EXPECT_EQ(s->uuidCRC(), KRecord::crcOfUUID(uuid));
    // This reads into the record that already has an identifier. An empty UUID chunk must clear
    // the string and its checksum together, because the two have to match at all times.
    deserialize(*s, head().chunk("UUID", QString()).tag("KSTP").data);
    EXPECT_TRUE(A::uuid(*s).isNull());
    EXPECT_EQ(s->uuidCRC(), 0u);
}

TEST_F(RecordBinary, SmartGroupChunk)
{
    FakeServices services;
    // The scope is declared after the services and so ends before them, which means the services
    // it was given exist for as long as the scope does.
    ServicesScope scope(&services);
    KRecord* r = pinned();
    r->setContentType(SmartGroupType);
    A::changing(*r) = 0.0;
    auto group = std::make_shared<FakeSmartGroup>();
    group->form = QByteArray("conds");
    A::privateObject(*r) = group;
    A::title(*r) = QStringLiteral("S");
    A::metaData(*r) = QStringList{QStringLiteral("m")};
    const QByteArray bytes = serialized(*r);
    EXPECT_EQ(r->serializationSize(), quint32(bytes.size()));
    // Added to the 151 are 10 bytes for the NAME chunk, 4 + 9 for the SMGR tag with the group's
    // form, and 8 + 6 for the list with one string.
    EXPECT_EQ(bytes.size(), 151 + 10 + (4 + 9) + (8 + 6));
    // The SMGR chunk starts at 140, behind the head and the 10 bytes of NAME. The tag has no
    // length of its own before the form; the 00000005 already belongs to the fake group's form.
    EXPECT_EQ(bytes.mid(140, 13).toHex(),
              QByteArray("534d47520000000563 6f6e6473").replace(' ', ""));

    KRecord* back = fresh();
    EXPECT_EQ(deserialize(*back, bytes), quint32(bytes.size()));
    auto read = std::dynamic_pointer_cast<FakeSmartGroup>(back->privateObject());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->form, QByteArray("conds"));
    // The reader learns only from the group how many bytes its form took. The list behind it is
    // read correctly only if that count is right.
    EXPECT_EQ(A::metaData(*back), QStringList{QStringLiteral("m")}) << "reading goes on behind it";
    EXPECT_EQ(serialized(*back), bytes);

    // A smart group that claims more than there is: the rest is taken as used.
    services.greedySmartGroups = true;
    zarotest::LogCapture log;
    KRecord* greedy = fresh();
    // The count from the group cannot be relied on, so it has to be held to the end of the block.
    // The call then reports the whole block as used and logs what it skipped.
    EXPECT_EQ(deserialize(*greedy, bytes), quint32(bytes.size()));
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped invalid record data")));
    // Without the smart group model the form cannot be read.
    services.greedySmartGroups = false;
    services.makeSmartGroups = false;
    KRecord* none = fresh();
    EXPECT_EQ(deserialize(*none, bytes), quint32(bytes.size()));
    EXPECT_EQ(A::title(*none), QStringLiteral("S"));
    EXPECT_FALSE(none->privateObject());
}

// A smart group form in its own layout: 58-byte head, blocks, "KSTP".
Bytes formHead()
{
    Bytes b;
    b.zeros(58);
    return b;
}

// Without a smart group model, what the reader cannot model is kept as bytes
// and written back unchanged, and the chunks behind it are still read.
TEST_F(RecordBinary, UnmodelledChunksSurviveARoundTrip)
{
    FakeServices services;
    services.makeSmartGroups = false;
    ServicesScope scope(&services);
    // The end of a form can be found only by walking its chunks. In the chained case the inner
    // group has its own KSTP, so the first stop tag met is not the end of the outer form. The
    // other rows mix string chunks, blocks with a length byte and raw data with a 32-bit length.
    struct Case {
        const char* what;
        QByteArray form;
    } cases[] = {
        {"head and end", formHead().tag("KSTP").data},
        {"conditions", formHead()
                           .chunk("NAME", QStringLiteral("report"))
                           .chunk("ALL ", QStringLiteral("x"))
                           .tag("XTRA")
                           .u8(7)
                           .zeros(7)
                           .tag("kMD?")
                           .u32(3)
                           .raw("abc")
                           .tag("KSTP")
                           .data},
        {"a chained group",
         formHead()
             .chunk("TEXT", QStringLiteral("KSTP"))
             .tag("SMGR")
             .raw(formHead().chunk("PATH", QStringLiteral("/p")).tag("KSTP").data)
             .tag("KSTP")
             .data},
        {"longer and shorter XTRA blocks", formHead().tag("XTRA").u8(9).zeros(9).tag("KSTP").data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chunks are put together in the order the writer uses, with NAME, SMGR, MTDT, XTRA
        // and KSTP. Only then can the record written back be compared with the input byte for
        // byte.
        Bytes b = head(SmartGroupType);
        b.chunk("NAME", QStringLiteral("S")).tag("SMGR").raw(c.form);
        b.tag("MTDT").u32(1).string(QStringLiteral("m"));
        b.tag("XTRA").u8(12).f64(5.0).u32(3).tag("KSTP");
        KRecord* r = fresh();
        EXPECT_EQ(deserialize(*r, b.data), quint32(b.data.size()));
        EXPECT_EQ(A::title(*r), QStringLiteral("S"));
        EXPECT_EQ(A::metaData(*r), QStringList{QStringLiteral("m")}) << "read behind the form";
        EXPECT_EQ(A::changing(*r), 5.0);
        EXPECT_EQ(A::pages(*r), 3u);
        EXPECT_EQ(r->serializationSize(), quint32(b.data.size()));
        EXPECT_EQ(serialized(*r), b.data);
        // A later change keeps the form.
        A::metaData(*r) = QStringList{QStringLiteral("m2")};
        const QByteArray changed = serialized(*r);
        EXPECT_EQ(r->serializationSize(), quint32(changed.size()));
        // The tag and the form are searched for as one piece, so the kept bytes must still follow
        // their tag directly after the change.
        EXPECT_TRUE(changed.contains(QByteArray("SMGR") + c.form));
        // The model, once there, reads the form that was kept.
        services.makeSmartGroups = true;
        KRecord* modelled = fresh();
        EXPECT_EQ(deserialize(*modelled, changed), quint32(changed.size()));
        EXPECT_TRUE(std::dynamic_pointer_cast<FakeSmartGroup>(modelled->privateObject()));
        // The model is switched off again for the next case, whose first read would otherwise turn
        // the form into an object instead of keeping its bytes.
        services.makeSmartGroups = false;
    }
}

// A chunk whose length cannot be known: it and the rest of the block go back
// behind the chunks that were read, and read again the same.
TEST_F(RecordBinary, UnmeasurableChunksAreWrittenBackBehindTheRest)
{
    FakeServices services;
    services.makeSmartGroups = false;
    ServicesScope scope(&services);
    // The unknown tag sits inside the form, so the length of the whole SMGR chunk is unknown. The
    // MTDT chunk behind it is well formed but cannot be found, and it has to be kept as part of
    // the rest.
    const QByteArray unknownInForm = Bytes()
                                         .tag("SMGR")
                                         .raw(formHead().tag("WHAT").u32(1).tag("KSTP").data)
                                         .tag("MTDT")
                                         .u32(1)
                                         .string(QStringLiteral("m"))
                                         .tag("KSTP")
                                         .data;
    const QByteArray unknownTag =
        Bytes().tag("JUNK").u32(77).chunk("COMM", QStringLiteral("c")).tag("KSTP").data;
    for (const QByteArray& rest : {unknownInForm, unknownTag}) {
        SCOPED_TRACE(rest.left(4).toStdString());
        // The block has no XTRA chunk, and its stop tag is part of the rest. Both points matter
        // for the size checked below.
        const QByteArray block = head().chunk("NAME", QStringLiteral("S")).raw(rest).data;
        zarotest::LogCapture log;
        KRecord* r = pinned();
        EXPECT_EQ(deserialize(*r, block), quint32(block.size()));
        EXPECT_EQ(A::title(*r), QStringLiteral("S"));
        EXPECT_TRUE(log.contains(QStringLiteral("Skipped invalid record data")));
        const QByteArray written = serialized(*r);
        EXPECT_EQ(r->serializationSize(), quint32(written.size()));
        EXPECT_TRUE(written.endsWith(rest));
        // The 17 bytes are the XTRA chunk with its tag, length byte and payload of 12. The kept
        // rest brings its own stop tag, so the writer must not add a second one.
        EXPECT_EQ(written.size(), block.size() + 17) << "only the XTRA chunk is added";
        KRecord* again = fresh();
        EXPECT_EQ(deserialize(*again, written), quint32(written.size()));
        // The first write adds XTRA in front of the rest. On the second pass the chunk is already
        // there, so nothing may be added again, or the record would grow with each save.
        EXPECT_EQ(serialized(*again), written) << "stable from the first write on";
    }
}

TEST_F(RecordBinary, NodesWithoutTheRecordFlagWriteNothing)
{
    KRecord* r = fresh();
    A::title(*r) = QStringLiteral("gone");
    ASSERT_TRUE(r->destroyRow());
    EXPECT_TRUE(r->isObsoleteContainer());
    EXPECT_EQ(r->serializationSize(), 0u);
    // The filler makes a stray write visible. Four bytes are enough because nothing at all should
    // be written for a record whose row is gone.
    uchar buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(r->serializeTo(buffer), 0u);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(r->extraBytesForDeserializationOfBytes(buffer, 4, nullptr, 0), 0u);
}

// A record with every field set to random values.
void randomize(KRecord& r, QRandomGenerator& rng, bool smartGroup)
{
    // A string has 0 to 5 units, each from 1 to 0xFFFF. Lone surrogates can occur, but the zero
    // unit cannot.
    auto string = [&rng]() {
        const int n = int(rng.bounded(6));
        QString s;
        for (int i = 0; i < n; ++i)
            s.append(QChar(char16_t(rng.bounded(1, 0x10000))));
        return s;
    };
    // The values lie between -1000 and 1000, so there is no NaN among them, which would not even
    // compare equal to itself.
    auto f32 = [&rng]() { return float(rng.generateDouble() * 2000.0 - 1000.0); };
    A::majorVersion(r) = quint16(rng.generate());
    A::minorVersion(r) = quint16(rng.generate());
    A::ui(r) = rng.generate();
    // The type is drawn from 0 to 16 only. The reader turns a higher one into 0, and the block
    // written back would then differ from the first.
    A::properties(r) = (rng.bounded(17u) << 26) | (rng.generate() & 0x03FFFFFFu);
    A::appearance(r) = {{f32(), f32(), f32(), f32()},
                        {rng.generate(), rng.generate()},
                        {rng.generate(), rng.generate()},
                        rng.generateDouble(),
                        f32()};
    A::creation(r) = rng.generateDouble() * 1e9;
    A::modification(r) = rng.generateDouble() * 1e9;
    A::addition(r) = rng.generateDouble() * 1e9;
    A::changing(r) = rng.generateDouble() * 1e9;
    A::opening(r) = rng.generateDouble() * 1e9;
    A::fileSize(r) = rng.generate64();
    A::words(r) = rng.generate();
    A::characters(r) = rng.generate();
    A::pages(r) = rng.generate();
    A::encoding(r) = rng.generate();
    A::size(r) = {f32(), f32()};
    A::pixelSize(r) = {f32(), f32()};
    A::duration(r) = rng.generateDouble();
    // About two strings in three get random text, which may itself be empty, and the rest become
    // null. Both kinds of empty string are thus covered, and neither should write a chunk.
    for (QString* s : {&A::title(r), &A::comment(r), &A::url(r), &A::path(r), &A::aliases(r),
                       &A::script(r), &A::mimeType(r), &A::uuid(r)})
        *s = rng.bounded(3) ? string() : QString();
    // The identifier was set directly, so its checksum has to be brought into line by hand.
    A::uuidCRC(r) = KRecord::crcOfUUID(A::uuid(r));
    QStringList meta;
    for (int i = int(rng.bounded(4)); i > 0; --i)
        meta << string();
    A::metaData(r) = meta;
    // The private object is one of three things: a smart group with up to 19 random bytes, a list
    // of up to three strings, or nothing. The caller decides on the group, while list or nothing
    // is left to chance.
    if (smartGroup) {
        auto group = std::make_shared<FakeSmartGroup>();
        for (int i = int(rng.bounded(20)); i > 0; --i)
            group->form.append(char(rng.generate()));
        A::privateObject(r) = group;
    } else if (rng.bounded(2)) {
        QStringList list;
        for (int i = int(rng.bounded(4)); i > 0; --i)
            list << string();
        A::privateObject(r) = std::make_shared<KRecordStringArray>(list);
    } else {
        A::privateObject(r).reset();
    }
}

TEST_F(RecordBinary, SizeEqualsBytesWrittenForRandomRecords)
{
    FakeServices services;
    ServicesScope scope(&services);
    // The seed is fixed, so a failing round can be repeated and the index in the message
    // identifies the record.
    QRandomGenerator rng(20240601);
    for (int i = 0; i < 300; ++i) {
        KRecord* r = fresh();
        // Every fifth record gets a smart group, which can be read back only because the fake
        // services are installed.
        randomize(*r, rng, i % 5 == 0);
        const quint32 size = r->serializationSize();
        // A buffer of exactly that size: writing one byte more is caught.
        std::vector<uchar> buffer(size);
        ASSERT_EQ(r->serializeTo(buffer.data()), size) << i;
        const QByteArray bytes(reinterpret_cast<const char*>(buffer.data()), qsizetype(size));
        KRecord* back = fresh();
        ASSERT_EQ(deserialize(*back, bytes), size) << i;
        // Empty strings come back as none; otherwise every byte is the same.
        EXPECT_EQ(serialized(*back), bytes) << i;
        EXPECT_EQ(back->uuidCRC(), KRecord::crcOfUUID(A::uuid(*r)));
    }
}

// The offsets where one chunk ends and the next begins in a block.
QList<quint32> chunkBoundaries(const QByteArray& block)
{
    // The head alone is the first place where a cut leaves a complete block. The walk trusts the
    // lengths it finds and treats SMGR like a string chunk, so it may only be given well-formed
    // blocks of records without a smart group.
    QList<quint32> ends{130};
    quint32 pos = 130;
    const auto* p = reinterpret_cast<const uchar*>(block.constData());
    while (pos + 4 <= quint32(block.size())) {
        const quint32 t = qFromBigEndian<quint32>(p + pos);
        pos += 4;
        // The stop tag adds no boundary of its own, so the caller has to handle the uncut block
        // separately.
        if (t == 0x4B535450) break;
        if (t == 0x58545241) {
            // The length byte does not count itself, hence the 1. With the usual length of 12 the
            // position moves on by 13 behind the tag.
            pos += 1 + p[pos];
        } else if (t == 0x4B4C5354 || t == 0x4D544454) {
            const quint32 n = qFromBigEndian<quint32>(p + pos);
            pos += 4;
            for (quint32 i = 0; i < n; ++i)
                pos += 4 + 2 * qFromBigEndian<quint32>(p + pos);
        } else {
            // A string has a count of 4 bytes and 2 bytes for each unit, so "abc" moves the
            // position on by 10.
            pos += 4 + 2 * qFromBigEndian<quint32>(p + pos);
        }
        ends << pos;
    }
    return ends;
}

TEST_F(RecordBinary, EveryTruncationReadsWithinTheBytes)
{
    QRandomGenerator rng(7);
    for (int round = 0; round < 20; ++round) {
        KRecord* r = fresh();
        // No smart group is made here, because chunkBoundaries() cannot step over one.
        randomize(*r, rng, false);
        const QByteArray block = serialized(*r);
        const QList<quint32> ends = chunkBoundaries(block);
        zarotest::LogCapture log;
        // The loop includes the full size, so the uncut block is checked as well.
        for (quint32 n = 0; n <= quint32(block.size()); ++n) {
            KRecord* cut = fresh();
            const quint32 used = deserialize(*cut, block.left(n));
            ASSERT_LE(used, n);
            if (n < 130) {
                EXPECT_EQ(used, 0u);
                continue;
            }
            // What is used ends at the last whole chunk within the cut.
            quint32 expected = 130;
            // The boundaries are in ascending order, so the last one that fits wins. If a title
            // "abc" ends at 144, cuts from 130 to 143 expect 130, and a cut at 144 expects 144.
            for (quint32 end : ends)
                if (end <= n) expected = end;
            // Only in the uncut block is the stop tag complete, and its four bytes then count as
            // used. A cut inside the tag still expects the boundary before it.
            if (n == quint32(block.size())) expected = n;
            EXPECT_EQ(used, expected) << "cut at " << n << " of " << block.size();
        }
    }
}

TEST_F(RecordBinary, RandomCorruptionNeverReadsPastTheEnd)
{
    FakeServices services;
    ServicesScope scope(&services);
    // Thousands of damaged blocks would flood the output with messages, so the log is kept off
    // stderr until the rounds are over.
    platform::setLogToStderr(false);
    QRandomGenerator rng(424242);
    for (int round = 0; round < 3000; ++round) {
        KRecord* r = fresh();
        randomize(*r, rng, round % 4 == 0);
        QByteArray block = serialized(*r);
        switch (rng.bounded(4)) {
        case 0: // flip bytes
            // One to five bytes are overwritten anywhere in the block, the head included.
            for (int i = int(rng.bounded(1, 6)); i > 0; --i)
                block[int(rng.bounded(quint32(block.size())))] = char(rng.generate());
            break;
        case 1: // a huge count behind a tag
            if (block.size() > 140) {
                // The position runs from 134, just behind the first tag, to five bytes before the
                // end, so the four bytes written stay inside the block. The size check before it
                // keeps the bound of the random number above zero.
                const int at = 130 + 4 + int(rng.bounded(quint32(block.size() - 138)));
                // The top bit is always set, so the count is at least 0x80000000. Doubled in 32
                // bits for UTF-16 units this wraps, and 0x80000000 itself becomes 0. A bounds
                // check done in that width would let such a count through.
                qToBigEndian<quint32>(rng.generate() | 0x80000000u, block.data() + at);
            }
            break;
        case 2: // cut and flip
            // The cut may fall anywhere, even inside the head or at 0, which is why the flip below
            // first asks for an empty block. The exclusive or with a value other than zero always
            // changes the byte it hits.
            block.truncate(int(rng.bounded(quint32(block.size()))));
            if (!block.isEmpty()) block[int(rng.bounded(quint32(block.size())))] ^= 0x5A;
            break;
        default: // random bytes behind the head
            // Each byte behind the head is replaced with a chance of one in eight. The head stays
            // whole, so the damage always reaches the code that reads the chunks.
            for (int i = 130; i < block.size(); ++i)
                if (rng.bounded(8) == 0) block[i] = char(rng.generate());
            break;
        }
        KRecord* back = fresh();
        const quint32 used = deserialize(*back, block);
        // A wrong result is allowed for a damaged block, but never a count beyond its end, because
        // a caller would move on by that count.
        ASSERT_LE(used, quint32(block.size())) << round;
        // Whatever was read can be written again.
        EXPECT_EQ(back->serializationSize(), quint32(serialized(*back).size()));
    }
    platform::setLogToStderr(true);
}

} // namespace
