/*
 * Feeds short markup texts to GetTagsOfString and compares the handler calls it makes with calls
 * written out by hand. The recording handler gets a Recorder through the context pointer and
 * appends one Call per invocation; scan() wraps this for two tables, one of general markup and one
 * of script and style elements. A call carries the range of a tag and the offset where the text
 * before it starts, so a completed scan covers the input piece by piece and closes with an end
 * call. Later tests check stopping, copying and exceptions, then the varno collectors that return
 * the same pieces as strings, maps or ranges.
 */
#include "Classes/markup/MarkupScanner.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// One handler invocation without its string, buffer and context arguments. The text before the tag
// runs from textStart to tag.location: in <b>x</b> the second call has textStart 3 and tag (4,4),
// which leaves one unit, the x. In the tables below, kind is 0 for the end call, 1 for a tag, 2
// for a comment and 3 for a <![ section.
struct Call {
    Range name;
    Range tag;
    qint64 textStart;
    int kind;
    friend bool operator==(const Call&, const Call&) = default;
};

// GoogleTest finds this operator by argument-dependent lookup, so it must stay in the namespace of
// Call; failed comparisons then show ranges instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    auto range = [&](Range r) {
        if (r.isNotFound())
            os << "(-)";
        else
            os << "(" << r.location << "," << r.length << ")";
    };
    os << "{name ";
    range(c.name);
    os << " tag ";
    range(c.tag);
    return os << " text " << c.textStart << " kind " << c.kind << "}";
}

struct Recorder {
    std::vector<Call> calls;
    // Parallel to calls: the buffer address passed with the call of the same index. The copy test
    // compares these addresses with that of the source string.
    std::vector<const unichar*> pointers;
    // With the default of -1 no call matches, because the index compared with it starts at 0.
    int stopAfter = -1; // answer YES on this call (0-based)
};

bool recordingHandler(const QString*, const unichar* characters, Range name, Range tag,
                      qint64 textStart, MarkupTagKind kind, void* context)
{
    // The cast is unchecked, so every scan that uses this handler must pass a Recorder as its
    // context.
    auto* r = static_cast<Recorder*>(context);
    r->calls.push_back(Call{name, tag, textStart, kind});
    r->pointers.push_back(characters);
    // The call is stored before the comparison, so size() - 1 is the index of the current call: 0
    // on the first one.
    return int(r->calls.size()) - 1 == r->stopAfter;
}

std::vector<Call> scan(const QString& text)
{
    Recorder r;
    // The scan must return true here, so scan() suits non-empty texts only; null and empty ones
    // return false and have their own test. A failed expectation does not abort, and the calls
    // recorded so far are still returned.
    EXPECT_TRUE(GetTagsOfString(&text, recordingHandler, &r, false));
    return r.calls;
}

constexpr Range kNone = kNotFoundRange;
Range R(qint64 location, qint64 length)
{
    return Range{location, length};
}
Call tagCall(Range name, Range tag, qint64 textStart)
{
    return Call{name, tag, textStart, 1};
}
// The closing call has no name and a zero-length tag at the end of the text. Its textStart marks
// the trailing text: for "abc" it is tag (3,0) with textStart 0, so all three units are text.
Call endCall(qint64 length, qint64 textStart)
{
    return Call{kNone, R(length, 0), textStart, 0};
}

struct ScanCase {
    const char* what;
    // Must end in a zero unit, because fromUtf16 is called without a length and reads up to it.
    // Offsets in the expected calls count UTF-16 units: the emoji in the last case takes two, so
    // the <i> after it starts at 2.
    const char16_t* text;
    std::vector<Call> calls;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.what;
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

// An unterminated comment or section is reported up to the end of the text, while an unterminated
// tag stays plain text: "a<b c" gives just the end call with textStart 0. A name starts at the
// first letter after the bracket, so </p> has its name at 2 and <1a> also at 2.
TEST_P(ScanTable, ReportsThePieces)
{
    const ScanCase& c = GetParam();
    EXPECT_EQ(scan(QString::fromUtf16(c.text)), c.calls) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MarkupScanner, ScanTable, ::testing::Values(
    ScanCase{"bold letter", u"<b>x</b>",
             {tagCall(R(1, 1), R(0, 3), 0), tagCall(R(6, 1), R(4, 4), 3), endCall(8, 8)}},
    ScanCase{"plain text", u"abc", {endCall(3, 0)}},
    ScanCase{"empty comment", u"<!-->a", {Call{kNone, R(0, 5), 0, 2}, endCall(6, 5)}},
    ScanCase{"empty comment with three dashes", u"<!--->", {Call{kNone, R(0, 6), 0, 2}, endCall(6, 6)}},
    ScanCase{"short comment", u"<!-x->y", {Call{kNone, R(0, 6), 0, 2}, endCall(7, 6)}},
    ScanCase{"comment holding >", u"<!-- a > b -->c", {Call{kNone, R(0, 14), 0, 2}, endCall(15, 14)}},
    ScanCase{"comment ended by --!>", u"<!-- a --!>b", {Call{kNone, R(0, 11), 0, 2}, endCall(12, 11)}},
    ScanCase{"comments do not nest", u"<!-- a <!-- b --> c -->",
             {Call{kNone, R(0, 17), 0, 2}, endCall(23, 17)}},
    ScanCase{"unterminated comment", u"a<!-- x",
             {Call{kNone, R(1, 6), 0, 2}, endCall(7, 7)}},
    ScanCase{"bare <!- at the end", u"<!-", {Call{kNone, R(0, 3), 0, 2}, endCall(3, 3)}},
    ScanCase{"section", u"<![CDATA[ x ]]>y", {Call{kNone, R(0, 15), 0, 3}, endCall(16, 15)}},
    ScanCase{"section ends at the first ]>", u"<![CDATA[a]>b]]>",
             {Call{kNone, R(0, 12), 0, 3}, endCall(16, 12)}},
    ScanCase{"section ended by ]-->", u"<![if x]-->", {Call{kNone, R(0, 11), 0, 3}, endCall(11, 11)}},
    ScanCase{"unterminated section", u"<![CDATA[x", {Call{kNone, R(0, 10), 0, 3}, endCall(10, 10)}},
    ScanCase{"unterminated tag", u"a<b c", {endCall(5, 0)}},
    ScanCase{"< among the last two units", u"a<!", {endCall(3, 0)}},
    ScanCase{"quoted > does not end the tag", u"<a href=\"x>y\">z",
             {tagCall(R(1, 1), R(0, 14), 0), endCall(15, 14)}},
    ScanCase{"apostrophe in an unquoted value", u"<a b=x'y>z'>w",
             {tagCall(R(1, 1), R(0, 12), 0), endCall(13, 12)}},
    ScanCase{"quote not after = opens nothing", u"<a title\"x>y\">",
             {tagCall(R(1, 1), R(0, 11), 0), endCall(14, 11)}},
    ScanCase{"unquoted value ends at >", u"<a b=c>d>",
             {tagCall(R(1, 1), R(0, 7), 0), endCall(9, 7)}},
    ScanCase{"< inside a tag is ignored", u"<a<b>", {tagCall(R(1, 3), R(0, 5), 0), endCall(5, 5)}},
    ScanCase{"name keeps its case, blanks skipped", u"<  Body >",
             {tagCall(R(3, 4), R(0, 9), 0), endCall(9, 9)}},
    ScanCase{"end tag", u"</p>", {tagCall(R(2, 1), R(0, 4), 0), endCall(4, 4)}},
    ScanCase{"doctype", u"<!DOCTYPE html>", {tagCall(R(2, 7), R(0, 15), 0), endCall(15, 15)}},
    ScanCase{"processing instruction", u"<?xml v?>", {tagCall(R(2, 3), R(0, 9), 0), endCall(9, 9)}},
    ScanCase{"= does not end a name", u"<a=b>", {tagCall(R(1, 3), R(0, 5), 0), endCall(5, 5)}},
    ScanCase{"name after a digit", u"<1a>", {tagCall(R(2, 1), R(0, 4), 0), endCall(4, 4)}},
    ScanCase{"tag without a letter", u"<>x", {tagCall(kNone, R(0, 2), 0), endCall(3, 2)}},
    ScanCase{"self-closing tag name", u"<br/>", {tagCall(R(1, 2), R(0, 5), 0), endCall(5, 5)}},
    ScanCase{"non-BMP text", u"\U0001F600<i>", {tagCall(R(3, 1), R(2, 3), 0), endCall(5, 5)}}),
    zarotest::ParamName());
// clang-format on

// Script and style elements.
struct BodyCase {
    const char* what;
    const char16_t* text;
    std::vector<Call> calls;
};

void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.what;
}

class BodyTable : public ::testing::TestWithParam<BodyCase> {};

// A script or style element with an end tag arrives as one tag call that spans start tag, body and
// end tag, under the name in the start tag. For <script>x</SCRIPT  >y that is 8 + 1 + 11 = 20
// units, and the y is trailing text from 20 to 21. Without an end tag, only the 8 units of
// <script> are reported and scanning goes on inside the body.
TEST_P(BodyTable, ReportsTheElement)
{
    const BodyCase& c = GetParam();
    EXPECT_EQ(scan(QString::fromUtf16(c.text)), c.calls) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MarkupScanner, BodyTable, ::testing::Values(
    BodyCase{"script with < and an end tag in a string",
             u"<script>if (a<b) x=\"</div>\";</script><p>",
             {tagCall(R(1, 6), R(0, 37), 0), tagCall(R(38, 1), R(37, 3), 37), endCall(40, 40)}},
    BodyCase{"upper-case end tag with blanks", u"<script>x</SCRIPT  >y",
             {tagCall(R(1, 6), R(0, 20), 0), endCall(21, 20)}},
    BodyCase{"end tag inside a comment of the body",
             u"<script><!-- w(\"</script>\") --></script>z",
             {tagCall(R(1, 6), R(0, 40), 0), endCall(41, 40)}},
    BodyCase{"no end tag: ordinary tag, body scanned", u"<script>a<b>c",
             {tagCall(R(1, 6), R(0, 8), 0), tagCall(R(10, 1), R(9, 3), 8), endCall(13, 12)}},
    BodyCase{"self-closing script is ordinary", u"<script/><b>",
             {tagCall(R(1, 6), R(0, 9), 0), tagCall(R(10, 1), R(9, 3), 9), endCall(12, 12)}},
    BodyCase{"end tag marker without >", u"<script>x</script",
             {tagCall(R(1, 6), R(0, 17), 0), endCall(17, 17)}},
    BodyCase{"style body", u"<STYLE>p>a{}</style>b",
             {tagCall(R(1, 5), R(0, 20), 0), endCall(21, 20)}},
    BodyCase{"scripts one after another", u"<script>1</script><script>2</script>",
             {tagCall(R(1, 6), R(0, 18), 0), tagCall(R(19, 6), R(18, 18), 18), endCall(36, 36)}},
    BodyCase{"a longer name is no script", u"<scripts>a<b>",
             {tagCall(R(1, 7), R(0, 9), 0), tagCall(R(11, 1), R(10, 3), 9), endCall(13, 13)}}),
    zarotest::ParamName());
// clang-format on

TEST(MarkupScanner, NullAndEmptyTextsMakeNoCall)
{
    // One recorder serves all three scans, so the final check proves that not even an end call was
    // made, unlike for a text without tags.
    Recorder r;
    const QString null;
    const QString empty = emptyString;
    EXPECT_FALSE(GetTagsOfString(&null, recordingHandler, &r, false));
    EXPECT_FALSE(GetTagsOfString(&empty, recordingHandler, &r, true));
    EXPECT_FALSE(GetTagsOfString(nullptr, recordingHandler, &r, false));
    EXPECT_TRUE(r.calls.empty());
}

TEST(MarkupScanner, HandlerAnsweringYesStopsTheScan)
{
    for (const bool isMutable : {false, true}) {
        Recorder r;
        r.stopAfter = 0;
        const QString text = QStringLiteral("<b>x</b>");
        // Stopping early still counts as success: the result is true although two of the three
        // pieces were never reported.
        EXPECT_TRUE(GetTagsOfString(&text, recordingHandler, &r, isMutable));
        // Fatal on purpose, since the next line indexes the first call.
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0].tag, R(0, 3));
    }
    // The answer for an unterminated comment is ignored: the end call follows.
    Recorder r;
    r.stopAfter = 0;
    const QString text = QStringLiteral("<!-- open");
    EXPECT_TRUE(GetTagsOfString(&text, recordingHandler, &r, false));
    EXPECT_EQ(r.calls.size(), 2u);
}

TEST(MarkupScanner, MutableScanWorksOnACopy)
{
    const QString text = QStringLiteral("<p>abc</p>");
    Recorder inPlace;
    ASSERT_TRUE(GetTagsOfString(&text, recordingHandler, &inPlace, false));
    // The string is const and read through constData(), which does not detach, so its address
    // stays the same before and after the scan.
    EXPECT_EQ(inPlace.pointers[0], reinterpret_cast<const unichar*>(text.constData()));
    Recorder copied;
    ASSERT_TRUE(GetTagsOfString(&text, recordingHandler, &copied, true));
    EXPECT_NE(copied.pointers[0], reinterpret_cast<const unichar*>(text.constData()));
    // The ranges are relative to the start of the buffer, so both modes must report equal calls
    // although the addresses differ.
    EXPECT_EQ(copied.calls, inPlace.calls);
}

// Counts the call before throwing, so the counter includes the failing one. Comments, sections and
// the end call do not throw.
bool throwingHandler(const QString*, const unichar*, Range, Range, qint64, MarkupTagKind kind,
                     void* context)
{
    ++*static_cast<int*>(context);
    if (kind == kMarkupTag) throw std::runtime_error("handler broke");
    return false;
}

TEST(MarkupScanner, ExceptionInAHandlerIsLoggedAndGivesNo)
{
    zarotest::LogCapture log;
    int calls = 0;
    EXPECT_FALSE(
        varno::parseXmlWithHandler(QStringLiteral("ab<i>c"), throwingHandler, &calls, true));
    // The <i> is the first piece reported, so the count of 1 shows that no end call follows the
    // exception.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "parseXmlWithHandler:context:mutable: (QString):\nstd::runtime_error\nhandler broke")))
        << log.lines().join(u'\n').toStdString();

    // Without a tag the handler gets just the end call, which does not throw, so the same handler
    // now yields true.
    calls = 0;
    EXPECT_TRUE(
        varno::parseXmlWithHandler(QStringLiteral("no tags"), throwingHandler, &calls, false));
    EXPECT_EQ(calls, 1);
}

TEST(MarkupScanner, CollectorsOfTheBoldLetter)
{
    const QString text = QStringLiteral("<b>x</b>");
    const QList<QVariantMap> pieces = varno::getXml(text);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(varno::xmlTag(pieces[0]), QStringLiteral("<b>"));
    // No text precedes the first tag, so the key is left out of the map rather than set to an
    // empty string; xmlContent supplies the empty string instead.
    EXPECT_FALSE(pieces[0].contains(QStringLiteral("Content")));
    EXPECT_TRUE(isSameString(varno::xmlContent(pieces[0]), emptyString));
    EXPECT_EQ(varno::xmlTag(pieces[1]), QStringLiteral("</b>"));
    EXPECT_EQ(varno::xmlContent(pieces[1]), QStringLiteral("x"));
    EXPECT_EQ(pieces[2].keys(), QStringList{QStringLiteral("Tag")});
    EXPECT_EQ(varno::xmlTag(pieces[2]), QString(""));
    // Qt treats null and empty strings as equal, so the comparison above cannot tell them apart.
    // The end piece has an empty tag, whereas a map without the key gives a null one.
    EXPECT_FALSE(varno::xmlTag(pieces[2]).isNull());
    EXPECT_TRUE(varno::xmlTag(QVariantMap()).isNull());

    // The string lists drop empty entries: neither the missing text before <b> nor the empty tag
    // of the end piece appears.
    EXPECT_EQ(varno::getXmlContents(text), QStringList{QStringLiteral("x")});
    EXPECT_EQ(varno::getXmlTags(text),
              (QStringList{QStringLiteral("<b>"), QStringLiteral("</b>")}));

    // The range collectors keep empty entries, so tags and contents have one element per piece and
    // share indexes. Each content range runs from textStart to the tag: (0,0), then 4 - 3 = 1 unit
    // at 3, then (8,0).
    std::vector<Range> tags, contents;
    EXPECT_EQ(varno::getXml(text, &tags, &contents), 3u);
    EXPECT_EQ(tags, (std::vector<Range>{R(0, 3), R(4, 4), R(8, 0)}));
    EXPECT_EQ(contents, (std::vector<Range>{R(0, 0), R(3, 1), R(8, 0)}));
    std::vector<Range> only;
    EXPECT_EQ(varno::getXmlContents(text, &only), 3u);
    EXPECT_EQ(only, contents);
    // The vector still holds the content ranges here; equality with tags shows that a call
    // replaces old elements instead of appending.
    EXPECT_EQ(varno::getXmlTags(text, &only), 3u);
    EXPECT_EQ(only, tags);
}

TEST(MarkupScanner, CollectorsOfPlainAndEmptyTexts)
{
    const QList<QVariantMap> pieces = varno::getXml(QStringLiteral("abc"));
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(varno::xmlTag(pieces[0]), QString(""));
    EXPECT_EQ(varno::xmlContent(pieces[0]), QStringLiteral("abc"));
    EXPECT_EQ(varno::getXmlTags(QStringLiteral("abc")), QStringList());
    // Comments and sections split the text just as tags do, and getXmlTags returns them whole.
    EXPECT_EQ(varno::getXmlContents(QStringLiteral("a<!--c-->b<![x]>")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(varno::getXmlTags(QStringLiteral("a<!--c-->b<![x]>")),
              (QStringList{QStringLiteral("<!--c-->"), QStringLiteral("<![x]>")}));

    for (const QString& text : {QString(), emptyString}) {
        EXPECT_TRUE(varno::getXml(text).isEmpty());
        EXPECT_TRUE(varno::getXmlContents(text).isEmpty());
        // Filled beforehand so that the checks below can see the vectors being cleared even when
        // there is nothing to scan.
        std::vector<Range> tags{R(1, 1)}, contents{R(2, 2)};
        EXPECT_EQ(varno::getXml(text, &tags, &contents), 0u);
        EXPECT_TRUE(tags.empty());
        EXPECT_TRUE(contents.empty());
    }
}

TEST(MarkupScanner, RangeCollectorsGrowPastTheirFirstCapacity)
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("<i>");
    std::vector<Range> tags;
    // 5000 tags plus the end piece. Each <i> takes 3 units, so the last tag starts at 4999 * 3 =
    // 14997 and the end piece lies at 15000.
    EXPECT_EQ(varno::getXmlTags(text, &tags), 5001u);
    ASSERT_EQ(tags.size(), 5001u);
    EXPECT_EQ(tags[4999], R(4999 * 3, 3));
    EXPECT_EQ(tags[5000], R(15000, 0));
}

TEST(MarkupScanner, OptimizedXmlIsTheReceiver)
{
    const QString text = QStringLiteral("<a>b</a>");
    EXPECT_TRUE(isSameString(varno::optimizedXml(text), text));
    // Wraps the first three units of text without copying them, so text must outlive raw. The
    // buffer continues with b</a> and has no terminator after the third unit, so the scan has to
    // stop by length; reading on would add </a> to the tags.
    const QString raw = QString::fromRawData(text.constData(), 3);
    EXPECT_TRUE(isSameString(varno::optimizedXml(raw), raw));
    EXPECT_EQ(varno::getXmlTags(raw), QStringList{QStringLiteral("<a>")});
}

} // namespace
