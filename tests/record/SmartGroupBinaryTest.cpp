// The smart group's byte block: its exact layout, round trips, the tolerant
// reader on damaged input, and a smart-group record that keeps its
// conditions through its own binary form.

#include "Zaro/record/SmartGroup.h"
#include "platform/PropertyList.h"
#include "tests/record/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace recordtest;

namespace {

QByteArray bytesOf(const SmartGroup& g)
{
    return g.data();
}

// Reads from a buffer of exactly the given bytes (AddressSanitizer sees any
// read past them).
quint32 readExact(SmartGroup& g, const QByteArray& bytes)
{
    // The copy drops any spare capacity and the terminator that a QByteArray keeps behind its
    // bytes, which could otherwise hide a read past the end.
    std::vector<uchar> exact(bytes.begin(), bytes.end());
    // Empty input goes in as a null pointer with length 0, so the reader must check the length
    // before it touches the data. The result is the number of bytes the reader used.
    return g.deserializeBytes(exact.empty() ? nullptr : exact.data(), quint32(exact.size()));
}

Bytes freshHead()
{
    // The first 58 bytes are the fixed head. Everything behind them is a run of tagged chunks, so
    // the tests can append chunks of their own to this head.
    return Bytes{SmartGroup().data().left(58)};
}

Bytes extra(quint8 count, std::initializer_list<quint8> values)
{
    // The count is passed separately from the values and written as given, so the caller has to
    // keep the two in step.
    Bytes b;
    b.tag("XTRA").u8(count);
    for (quint8 v : values)
        b.u8(v);
    return b;
}

TEST(SmartGroupBinary, AFreshGroupIsSeventyFourBytes)
{
    const QByteArray bytes = bytesOf(SmartGroup());
    // 74 is the head of 58, the XTRA chunk of 12 (tag 4, count 1, values 7) and the end tag of 4.
    ASSERT_EQ(bytes.size(), 74);
    EXPECT_EQ(SmartGroup().serializationSize(), 74u);
    EXPECT_EQ(bytes.left(4).toHex(), QByteArray("7fffffff"));
    EXPECT_EQ(quint8(bytes[4]), 0);
    EXPECT_EQ(quint8(bytes[5]), 63);
    EXPECT_EQ(quint8(bytes[6]), 0);
    EXPECT_EQ(quint8(bytes[7]), 1);
    // A signed byte of -1 is stored as ff, the state of a condition that has not been set.
    EXPECT_EQ(bytes.mid(8, 3).toHex(), QByteArray("ffffff"));
    EXPECT_EQ(bytes.mid(49, 7).toHex(), QByteArray("ffffffffffffff"))
        << "operators, replicant, duplicate";
    // The hex starts with the letters XTRA and the count 7. Of the seven values only the sixth,
    // the comparison, starts at 1, while the other six start at -1.
    EXPECT_EQ(bytes.mid(58, 12).toHex(), QByteArray("58545241"
                                                    "07"
                                                    "ffffffffff01ff"));
    EXPECT_EQ(bytes.mid(70), QByteArray("KSTP"));
}

TEST(SmartGroupBinary, FieldsRoundTripBitExactly)
{
    // Plain function pointers are enough because the lambdas capture nothing. A lambda with a
    // capture would not convert to them.
    struct Case {
        const char* what;
        void (*set)(SmartGroup&);
        // Gets the group that was written first and the one read back second.
        bool (*same)(const SmartGroup&, const SmartGroup&);
    } cases[] = {
        {"tri-states and operators",
         [](SmartGroup& g) {
             // The tri-state setters get a mix of -1, 0 and 1, so that a reader that confuses
             // "unset" with "no", or swaps neighbouring fields, shows up.
             g.setChecked(-1);
             g.setLocked(1);
             g.setUnread(0);
             g.setReplicant(1);
             g.setDuplicate(-1);
             g.setIndexed(0);
             g.setContainsAliases(1);
             g.setContainsComment(0);
             g.setContainsMetaData(1);
             g.setContainsScript(-1);
             // Only the top bit is set, which would turn the width negative or lose it if the
             // value passed through a signed or narrower type.
             g.setWidth(1u << 31, 4);
             g.setHeight(7, 0);
             g.setWordCount(0xFFFFFFFF, 3);
             g.setLabel(5, true);
             g.setContentType(SmartGroup::kEmailKind, true);
             g.setCondition(0);
             g.setComparison(7);
         },
         [](const SmartGroup& a, const SmartGroup& b) {
             // Some fields set above, such as the height and the duplicate state, are not compared
             // here. They are covered by the byte comparison in the loop below.
             return a.checked() == b.checked() && a.locked() == b.locked() &&
                    a.unread() == b.unread() && a.replicant() == b.replicant() &&
                    a.indexed() == b.indexed() && a.containsAliases() == b.containsAliases() &&
                    a.containsComment() == b.containsComment() &&
                    a.containsScript() == b.containsScript() && a.width() == b.width() &&
                    a.widthOperator() == b.widthOperator() && a.wordCount() == b.wordCount() &&
                    a.label() == b.label() && a.labelNot() && b.labelNot() &&
                    b.contentType() == SmartGroup::kEmailKind && b.contentTypeNot() &&
                    b.condition() == 0 && b.comparison() == 7;
         }},
        {"a 64-bit size and the doubles",
         [](SmartGroup& g) {
             // All sixteen hex digits differ, so swapped halves, a wrong byte order or a cut to 32
             // bits cannot give the same number.
             g.setSize(0xFEDCBA9876543210ull, 2);
             // -0.1 has no exact binary form, so the plain == in the check holds only if the
             // double keeps its bits. A detour through text or a float would change it.
             g.setDuration(-0.1, 1);
             g.setInterval(86400.5);
             g.setModification(9);
             g.setOpening(8);
             g.setAddition(3);
             g.setCreation(1);
         },
         [](const SmartGroup& a, const SmartGroup& b) {
             return b.size() == 0xFEDCBA9876543210ull && b.sizeOperator() == 2 &&
                    a.duration() == b.duration() && b.interval() == 86400.5 &&
                    b.modification() == 9 && b.opening() == 8 && b.addition() == 3 &&
                    b.creation() == 1;
         }},
        {"UTF-16 strings beyond the BMP",
         [](SmartGroup& g) {
             // U+1D11E needs a surrogate pair, so this title has five visible characters but six
             // UTF-16 units. A count in characters would cut it short.
             g.setTitle(QStringLiteral("Cl\u00e9 \U0001D11E"));
             g.setText(QStringLiteral("\U0001F600 text"));
             g.setPath(QStringLiteral("~/a"));
             g.setStringURL(QStringLiteral("https://x.test/"));
             g.setComment(QStringLiteral("c"));
             g.setMetaData(QStringLiteral("m"));
             g.setTags(QStringLiteral("a,\nb"));
             g.setAll(QStringLiteral("\u4e2d\u6587"));
         },
         [](const SmartGroup& a, const SmartGroup& b) {
             return a.title() == b.title() && a.text() == b.text() && a.path() == b.path() &&
                    a.stringURL() == b.stringURL() && a.comment() == b.comment() &&
                    a.metaData() == b.metaData() && a.tags() == b.tags() && a.all() == b.all();
         }},
        {"a metadata dictionary",
         [](SmartGroup& g) {
             g.setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")},
                                      {QStringLiteral("kMDItemKeywords"), QStringLiteral("k")}});
         },
         [](const SmartGroup& a, const SmartGroup& b) {
             return a.metaDataDictionary() == b.metaDataDictionary();
         }},
        {"a chained smart group",
         [](SmartGroup& g) {
             // Builds a chain of three groups, g to chained to deeper, so that a nested block
             // itself contains a nested block.
             auto chained = std::make_shared<SmartGroup>();
             chained->setTitle(QStringLiteral("inner"));
             chained->setLabel(2, false);
             auto deeper = std::make_shared<SmartGroup>();
             deeper->setUnread(1);
             chained->setSmartGroup(deeper);
             g.setSmartGroup(chained);
             g.setComment(QStringLiteral("outer"));
         },
         [](const SmartGroup&, const SmartGroup& b) {
             // Each link is tested before it is followed, so a lost link fails the check instead
             // of crashing the test.
             return b.comment() == QStringLiteral("outer") && b.smartGroup() &&
                    b.smartGroup()->title() == QStringLiteral("inner") &&
                    b.smartGroup()->label() == 2 && b.smartGroup()->smartGroup() &&
                    b.smartGroup()->smartGroup()->unread() == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartGroup g;
        c.set(g);
        const QByteArray bytes = bytesOf(g);
        // The size is computed apart from the writing, so a field added to one but not to the
        // other fails here.
        EXPECT_EQ(quint32(bytes.size()), g.serializationSize());
        SmartGroup back;
        // The reader must use the whole block. A smaller number would mean that it stopped before
        // the end tag.
        EXPECT_EQ(readExact(back, bytes), quint32(bytes.size()));
        EXPECT_TRUE(c.same(g, back));
        // Writing the copy again must give the same bytes, which also catches changes in fields
        // that the case does not compare.
        EXPECT_EQ(bytesOf(back), bytes);
    }

    // The doubles sit at their unaligned offsets, big-endian.
    SmartGroup g;
    // 1.0 and 2.0 have zeros in all but their leading bytes, so a little-endian writer would put
    // the zeros first. The interval fills bytes 13 to 20 and the duration bytes 33 to 40.
    g.setInterval(1.0);
    g.setDuration(2.0, 0);
    const QByteArray bytes = bytesOf(g);
    EXPECT_EQ(bytes.mid(13, 8).toHex(), QByteArray("3ff0000000000000"));
    EXPECT_EQ(bytes.mid(33, 8).toHex(), QByteArray("4000000000000000"));
}

TEST(SmartGroupBinary, TheReaderToleratesOldNewAndDamagedBlocks)
{
    // The reader returns how much it used. Below 58 bytes it uses nothing and leaves the defaults,
    // and behind an end tag it stops, so 58 + 4 gives 62 and the nine zeros stay unread. A chunk
    // with a length beyond the end leaves its field empty, and the rest counts as used. For the
    // unknown tag the logged 6 bytes are those behind the tag, without its own four.
    struct Case {
        const char* what;
        QByteArray bytes;
        quint32 used; // 0xFFFFFFFF: all of them
        bool (*check)(const SmartGroup&);
        // An empty text means that the case makes no demand on the log, not that the log has to be
        // empty.
        const char* log;
    } cases[] = {
        {"too short", SmartGroup().data().left(57), 0,
         [](const SmartGroup& g) { return g.label() == 0x7FFFFFFF && g.checked() == -1; }, ""},
        {"only the head", freshHead().data, 58, [](const SmartGroup&) { return true; }, ""},
        {"extra of 3 sets only the reserved byte",
         freshHead().raw(extra(3, {5, 1, 1}).data).tag("KSTP").data, 0xFFFFFFFF,
         [](const SmartGroup& g) {
             // Of the values 5, 1, 1 only the 5 arrives. The fields behind it keep their defaults,
             // although bytes for two of them are present.
             return g.dummy() == 5 && g.containsAliases() == -1 && g.comparison() == 1 &&
                    g.indexed() == -1;
         },
         ""},
        {"extra of 9 skips two bytes",
         freshHead()
             .raw(extra(9, {1, 1, 0, 1, 0, 3, 1, 0xEE, 0xEE}).data)
             .chunk("NAME", QStringLiteral("after"))
             .tag("KSTP")
             .data,
         0xFFFFFFFF,
         [](const SmartGroup& g) {
             // The values fill seven fields in order: reserved byte, aliases, comment, metadata,
             // script, comparison 3 and indexed. The title behind them is found only if the reader
             // moves on by the stated count of 9 rather than by the 7 it knows.
             return g.containsAliases() == 1 && g.containsComment() == 0 &&
                    g.containsScript() == 0 && g.comparison() == 3 && g.indexed() == 1 &&
                    g.title() == QStringLiteral("after");
         },
         ""},
        {"extra of 0", freshHead().raw(extra(0, {}).data).tag("KSTP").data, 0xFFFFFFFF,
         [](const SmartGroup& g) { return g.dummy() == -1; }, ""},
        {"an unknown tag", freshHead().chunk("TEXT", QStringLiteral("t")).tag("WHAT").zeros(6).data,
         0xFFFFFFFF, [](const SmartGroup& g) { return g.text() == QStringLiteral("t"); },
         "Skipped invalid smart group data (6 bytes)."},
        {"a count of zero is nil",
         freshHead().chunk("NAME", QStringLiteral("a")).chunk("NAME", QString()).tag("KSTP").data,
         0xFFFFFFFF, [](const SmartGroup& g) { return g.title().isNull(); }, ""},
        {"a later block replaces the earlier",
         freshHead()
             .chunk("COMM", QStringLiteral("a"))
             .chunk("COMM", QStringLiteral("b"))
             .tag("KSTP")
             .data,
         0xFFFFFFFF, [](const SmartGroup& g) { return g.comment() == QStringLiteral("b"); }, ""},
        {"a string past the end", freshHead().tag("NAME").u32(1000).u16('x').data, 0xFFFFFFFF,
         [](const SmartGroup& g) { return g.title().isNull(); }, ""},
        {"a dictionary past the end", freshHead().tag("kMD?").u32(50).zeros(4).data, 0xFFFFFFFF,
         [](const SmartGroup& g) { return g.metaDataDictionary().isEmpty(); }, ""},
        {"a dictionary that is no property list",
         freshHead().tag("kMD?").u32(4).raw("junk").tag("KSTP").data, 0xFFFFFFFF,
         [](const SmartGroup& g) { return g.metaDataDictionary().isEmpty(); }, ""},
        {"bytes behind the end tag", freshHead().tag("KSTP").zeros(9).data, 62,
         [](const SmartGroup&) { return true; }, ""},
        {"a tag with nothing behind it", freshHead().tag("NAME").data, 0xFFFFFFFF,
         [](const SmartGroup& g) { return g.title().isNull(); }, ""},
        {"fewer than four bytes left", freshHead().raw("KS").data, 0xFFFFFFFF,
         [](const SmartGroup&) { return true; }, ""},
        {"a chain is read and reading goes on behind it",
         freshHead()
             .tag("SMGR")
             .raw(freshHead().chunk("NAME", QStringLiteral("in")).tag("KSTP").data)
             .chunk("COMM", QStringLiteral("out"))
             .tag("KSTP")
             .data,
         0xFFFFFFFF,
         [](const SmartGroup& g) {
             // The inner end tag closes only the inner group, so the comment that follows it
             // belongs to the outer one.
             return g.smartGroup() && g.smartGroup()->title() == QStringLiteral("in") &&
                    g.comment() == QStringLiteral("out");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps a message from one case from satisfying the next.
        zarotest::LogCapture log;
        SmartGroup g;
        // Resolves the marker value to the length of the input, which saves the table from
        // repeating sizes that its builders already determine.
        const quint32 expected = c.used == 0xFFFFFFFF ? quint32(c.bytes.size()) : c.used;
        EXPECT_EQ(readExact(g, c.bytes), expected);
        EXPECT_TRUE(c.check(g));
        if (*c.log) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)))
                << log.lines().join(u'\n').toStdString();
        }
    }
}

TEST(SmartGroupBinary, NestingDeeperThanTheCapStops)
{
    // Each round adds a tag of 4 bytes and a head of 58 without an end tag, so 41 groups are
    // nested in 58 + 40 * 62 = 2538 bytes.
    Bytes nested = freshHead();
    for (int i = 0; i < 40; ++i)
        nested.tag("SMGR").raw(freshHead().data);
    zarotest::LogCapture log;
    SmartGroup g;
    // The whole input counts as used even though the groups beyond the cap are not kept.
    EXPECT_EQ(readExact(g, nested.data), quint32(nested.data.size()));
    // Starts at 1 because the cap counts the outermost group too, and the loop counts only the
    // links below it.
    int depth = 1;
    for (SmartGroupRef link = g.smartGroup(); link; link = link->smartGroup())
        ++depth;
    EXPECT_EQ(depth, SmartGroup::kMaxChainDepth);
    EXPECT_TRUE(g.chainIsSound());
    EXPECT_TRUE(log.contains(QStringLiteral("nested too deeply")));
    // What was read writes out within its own size.
    EXPECT_EQ(quint32(g.data().size()), g.serializationSize());
}

TEST(SmartGroupBinary, TruncatedAndRandomInputStaysInRange)
{
    // Strings, a dictionary and a chained group give the cuts and flips below several kinds of
    // chunk to break.
    SmartGroup rich;
    rich.setTitle(QStringLiteral("title \U0001D11E"));
    rich.setTags(QStringLiteral("a,\nb"));
    rich.setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")}});
    auto chained = std::make_shared<SmartGroup>();
    chained->setComment(QStringLiteral("inner"));
    rich.setSmartGroup(chained);
    const QByteArray whole = rich.data();
    for (qsizetype n = 0; n <= whole.size(); ++n) {
        SmartGroup g;
        const quint32 used = readExact(g, whole.left(n));
        ASSERT_LE(used, quint32(n)) << n;
        // Nothing is used exactly when the head is incomplete. From 58 bytes on, a cut may lose
        // chunks but never the head.
        ASSERT_EQ(used == 0, n < 58) << n;
    }
    // The standard fixes the output of mt19937 for a given seed, so the same damaged blocks appear
    // in every run and on every platform.
    std::mt19937 random(20261227);
    for (int round = 0; round < 400; ++round) {
        // Every round starts again from the intact block, so the damage does not pile up over the
        // rounds.
        QByteArray bytes = whole;
        // Flip a few bytes, sometimes in the counts.
        for (int k = 0; k < 1 + round % 6; ++k)
            bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
        // Runs after the flips because they take a remainder by the size, which must not be zero.
        // The + 1 lets the cut keep the full length as well as leave nothing.
        if (round % 3 == 0) bytes.truncate(qsizetype(random() % quint32(bytes.size() + 1)));
        SmartGroup g;
        ASSERT_LE(readExact(g, bytes), quint32(bytes.size())) << round;
        // Flipped bytes may still form valid fields, so the contents are not checked, only the
        // range and the state of the chain.
        ASSERT_TRUE(g.chainIsSound());
    }
}

// A record's "SMGR" chunk: with the model, a record read and written again
// keeps its conditions byte for byte.
class SmartGroupRecords : public RecordBrainTest {};

TEST_F(SmartGroupRecords, ARecordKeepsItsConditionsThroughItsBinaryForm)
{
    KRecord* record = makeRecord(*m_brain, SmartGroupType);
    auto conditions = std::make_shared<SmartGroup>();
    conditions->setTitle(QStringLiteral("term"));
    conditions->setTags(QStringLiteral("x,\ny"));
    conditions->setSize(123456789012ull, 3);
    conditions->setMetaDataDictionary({{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")}});
    auto chained = std::make_shared<SmartGroup>();
    chained->setLocked(1);
    conditions->setSmartGroup(chained);
    // The call can refuse the conditions, and the later checks make sense only if the record has
    // taken them.
    ASSERT_TRUE(record->setSmartGroup(conditions));
    A::title(*record) = QStringLiteral("Smart");
    const QByteArray bytes = serialized(*record);
    // The group's own block follows the tag directly, with no length between them. The end tag
    // inside the block marks where it stops.
    ASSERT_TRUE(bytes.contains(QByteArray("SMGR") + conditions->data()));

    // Made without the smart group type, so the conditions can only come from the bytes read next.
    KRecord* back = makeRecord(*m_brain);
    EXPECT_EQ(deserialize(*back, bytes), quint32(bytes.size()));
    // The record hands out its conditions under a more general type. The cast gives null if there
    // are none or if they are of another class, and the next line stops the test then.
    auto read = std::dynamic_pointer_cast<SmartGroup>(back->smartGroup());
    ASSERT_TRUE(read) << "the model reads the chunk";
    EXPECT_EQ(read->data(), conditions->data());
    EXPECT_EQ(read->smartGroup()->locked(), 1);
    EXPECT_EQ(A::title(*back), QStringLiteral("Smart"));
    // Compares the whole record, so a loss outside the conditions is caught too.
    EXPECT_EQ(serialized(*back), bytes);

    // The property-list form carries the same bytes.
    QVariantMap storage = back->storage();
    // The value is the block alone, without the SMGR tag that precedes it in the binary form.
    EXPECT_EQ(storage.value(QStringLiteral("SmartGroup")).toByteArray(), conditions->data());
}

TEST_F(SmartGroupRecords, ConditionsSurviveAFlushAndAReopen)
{
    KRecord* record = makeRecord(*m_brain, SmartGroupType);
    // The ID is taken now because the record has to be looked up again after the reopen, where the
    // old pointer is of no use.
    const quint32 id = record->ID();
    auto conditions = std::make_shared<SmartGroup>();
    conditions->setAll(QStringLiteral("every \U0001D11E"));
    conditions->setCondition(0);
    conditions->setDuration(12.25, 3);
    conditions->setMetaDataDictionary({{QStringLiteral("kMDItemKeywords"), QStringLiteral("k")}});
    auto chained = std::make_shared<SmartGroup>();
    chained->setContentType(PDFType, true);
    conditions->setSmartGroup(chained);
    ASSERT_TRUE(record->setSmartGroup(conditions));
    // Saved before the flush, so the comparison at the end is with the conditions as they were
    // set.
    const QByteArray form = conditions->data();
    // The order matters: the contents must be flushed before the files are closed and reopened, or
    // the test would not show that the conditions were stored.
    ASSERT_TRUE(m_brain->flushContents());
    m_brain->closeFiles();
    reopen();

    KRecord* back = recordWithID(id);
    ASSERT_TRUE(back);
    // Comes from the record found after the reopen, not from the object built above, so equal
    // bytes show that the stored form was read.
    auto read = std::dynamic_pointer_cast<SmartGroup>(back->smartGroup());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data(), form);
    EXPECT_EQ(read->all(), QStringLiteral("every \U0001D11E"));
    ASSERT_TRUE(read->smartGroup());
    // The negation flag is set only on the chained group, so this shows that the inner conditions
    // came back with their own values.
    EXPECT_TRUE(read->smartGroup()->contentTypeNot());
}

} // namespace
