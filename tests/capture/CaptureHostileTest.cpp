// Damaged and hostile pasteboards: the capture makes what it can or nothing,
// always ends the brain lock, and never crashes.

#include "CaptureTestSupport.h"

#include "Zaro/record/KRecord.h"

namespace {

using capturetest::CaptureTest;
using capturetest::Entry;
using capturetest::pasteboardWith;

// One damaged pasteboard and the exact outcome expected of it. An empty list of kinds means that
// nothing may be created.
struct HostileCase {
    const char* name;
    QList<Entry> entries;
    // The records the target holds afterwards ("type:" prefixes).
    QStringList kinds;
};

// Keeps failure messages short: without it the values could be printed in full, including a string
// of more than 200000 characters.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

// Balanced braces inside a valid header: a depth of 2 gives "{\rtf1 {{deep}}}". At a great depth,
// a parser that recurses once per group would run out of stack.
QString deepRTF(int depth)
{
    return QStringLiteral("{\\rtf1 ") + QString(depth, u'{') + QStringLiteral("deep") +
           QString(depth, u'}') + u'}';
}

class CaptureHostile : public CaptureTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(CaptureHostile, MakesWhatItCanAndUnlocks)
{
    auto pasteboard = pasteboardWith(GetParam().entries);
    KBase2Capture::CaptureOptions options;
    options.feedback = true;
    // No group is set, so captureInto fills in target. The returned record is ignored because
    // several cases make none; the children of target are what is judged.
    captureInto(*pasteboard, options);
    EXPECT_EQ(kbase->lockDepth(), 0);
    QStringList kinds;
    for (KRecord* child : children(target))
        kinds << QStringLiteral("%1:").arg(child->contentType());
    // Compares number, order and type at once, so an extra record fails as surely as a missing
    // one.
    EXPECT_EQ(kinds, GetParam().kinds);
    // Titles asked of the same pasteboard never exceed their bound.
    EXPECT_LE(KBase2Capture::proposedCaptureTitle(*pasteboard).size(), 256);
}

// Damaged RTF that arrives as a string still becomes a note of type 4, while RTF data that is not
// RTF makes nothing. The byte arrays with embedded zeros state their length (14, 3 and 11), since
// a plain C string would end at the first zero and lose the damaged part. The link lists pair two
// addresses with one title and make no record, not even for the pair that matches. The three
// malformed agent items together yield a single record of type 14.
INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureHostile,
    ::testing::Values(
        HostileCase{"DeeplyNestedRTFString",
                    {{NSStringPboardType, deepRTF(100000)}},
                    {QStringLiteral("4:")}},
        HostileCase{"UnbalancedRTFString",
                    {{NSStringPboardType, QStringLiteral("{\\rtf1 {{{{ open}")}},
                    {QStringLiteral("4:")}},
        HostileCase{"RTFDataThatIsNone", {{NSRTFPboardType, QByteArray("not rtf at all")}}, {}},
        HostileCase{"DamagedFlatRTFD",
                    {{NSRTFDPboardType, QByteArray("ZaroRTFD\0\0\0\1\xff\xff", 14)}},
                    {}},
        HostileCase{"WebURLsOfUnequalLength",
                    {{WebURLsWithTitlesPboardType,
                      QVariantList{QVariantList{QStringLiteral("https://a.example/"),
                                                QStringLiteral("https://b.example/")},
                                   QVariantList{QStringLiteral("only one")}}}},
                    {}},
        HostileCase{"WebURLsNotAPair",
                    {{WebURLsWithTitlesPboardType, QVariantList{QStringLiteral("x")}}},
                    {}},
        HostileCase{"URIListWithGarbage",
                    {{NSURLPboardType, QByteArray("# comment\r\n\r\n::::not a url\r\n")}},
                    {}},
        HostileCase{
            "FileOfNoOne",
            {{NSFilenamesPboardType, QVariantList{QStringLiteral("/nonexistent/zaro/file.txt")}}},
            {}},
        HostileCase{"BrowserLinkOddBytes", {{kMozURLType, QByteArray("\xff\xfe\x00", 3)}}, {}},
        HostileCase{"PictureOfNoPicture", {{NSTIFFPboardType, QByteArray("II*\0garbage", 11)}}, {}},
        HostileCase{"AgentItemsOfWrongTypes",
                    {{TarnwickPboardType,
                      QVariantList{QVariantMap{{QStringLiteral("IMAGE"), QByteArray("broken")}},
                                   QVariantMap{{QStringLiteral("CONTENT"), QByteArray("no rtfd")}},
                                   QStringLiteral("not a dictionary")}}},
                    {QStringLiteral("14:")}}),
    zarotest::ParamName());

} // namespace
