// Hostile input for the scanner and its readers: random soups of markup
// fragments (run under AddressSanitizer to catch out-of-bounds reads) and
// pathological pages that must stay linear.

#include "Classes/markup/Entities.h"
#include "Classes/markup/FeedExtensions.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/MarkupScanner.h"
#include "Classes/markup/TagsAndAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Holds the arguments of one handler call, so that they can be checked after the scan has
// finished.
struct Piece {
    Range name;
    Range tag;
    qint64 textStart;
    int kind;
};

struct Checker {
    std::vector<Piece> pieces;
};

// Returning false lets the scan go on. checkPieces depends on this, because it wants the end piece
// as the last entry.
bool checkingHandler(const QString* string, const unichar*, Range name, Range tag, qint64 textStart,
                     MarkupTagKind kind, void* context)
{
    static_cast<Checker*>(context)->pieces.push_back(Piece{name, tag, textStart, kind});
    (void)string;
    return false;
}

// The scanner's promises about the pieces of any text.
void checkPieces(const QString& text, const std::vector<Piece>& pieces)
{
    const qint64 n = text.size();
    const QChar* s = text.constData();
    ASSERT_FALSE(pieces.empty());
    // The pieces must cover the text without gap or overlap, so each textStart is the end of the
    // tag before it. For "a<b>c" the tag is {1, 3} with textStart 0, and the end piece is {5, 0}
    // with textStart 4.
    qint64 expectedStart = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const bool last = i + 1 == pieces.size();
        // The end piece comes exactly once, and after all others.
        ASSERT_EQ(p.kind == kMarkupEndOfText, last);
        ASSERT_EQ(p.textStart, expectedStart);
        ASSERT_LE(p.textStart, p.tag.location);
        ASSERT_GE(p.tag.length, 0);
        ASSERT_LE(p.tag.end(), n);
        if (last) {
            ASSERT_EQ(p.tag, (Range{n, 0}));
            break;
        }
        // A tag of length 0 would stall the walk, and the reads of its first and last unit below
        // need at least one unit.
        ASSERT_GT(p.tag.length, 0);
        ASSERT_EQ(s[p.tag.location], u'<');
        // Two dashes are not required: "<!-" already opens a comment. The view stops at n, so the
        // comparison cannot read past a text that ends within the opener.
        if (p.kind == kMarkupComment) {
            ASSERT_TRUE(QStringView(s + p.tag.location, n - p.tag.location).startsWith(u"<!-"));
        } else if (p.kind == kMarkupSection) {
            ASSERT_TRUE(QStringView(s + p.tag.location, n - p.tag.location).startsWith(u"<!["));
        } else {
            ASSERT_EQ(p.kind, kMarkupTag);
            // A tag ends with its bracket unless the text runs out first.
            ASSERT_TRUE(s[p.tag.end() - 1] == u'>' || p.tag.end() == n);
        }
        // Only an ordinary tag may carry a name, and even there it may be missing. A name that is
        // present must be non-empty and lie within its tag.
        if (p.kind != kMarkupTag) {
            ASSERT_TRUE(p.name.isNotFound());
        } else if (!p.name.isNotFound()) {
            ASSERT_GE(p.name.location, p.tag.location);
            ASSERT_LE(p.name.end(), p.tag.end());
            ASSERT_GT(p.name.length, 0);
        }
        expectedStart = p.tag.end();
    }
}

qsizetype loneSurrogates(const QString& s)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A proper pair is skipped as a whole. For D800 D800 DC00 the first unit is counted and
        // the other two form a pair, so the result is 1.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            ++count;
    }
    return count;
}

const char16_t kLoneHigh[] = {0xD800, 0};
const char16_t kLoneLow[] = {0xDC00, 0};

// Many entries are halves of something, so that chance joins them: "<!-" and "->" make a short
// comment. The numeric references sit at awkward values: 65536 is the first that needs two units,
// and D800 and 56832 (DE00) are surrogates that form a pair when they stand side by side.
const char16_t* const kFragments[] = {
    u"<",
    u">",
    u"=",
    u"\"",
    u"'",
    u"/",
    u"<!--",
    u"-->",
    u"<!-",
    u"->",
    u"<![",
    u"]>",
    u"]-->",
    u"--!>",
    u"<script>",
    u"</script>",
    u"</SCRIPT",
    u"<style>",
    u"</style>",
    u"<b>",
    u"</b>",
    u"<p>",
    u"<br>",
    u"<div style='display:none'>",
    u"<div class=hidden x>",
    u"</div>",
    u"&amp;",
    u"&#",
    u"&#x",
    u"&#65536;",
    u"&#xD800;",
    u"&#56832;",
    u"&nbsp",
    u"&eacute;",
    u"&",
    u"#",
    u";",
    u"x",
    u"9",
    u" ",
    u"\n",
    u"\r",
    u"\t",
    u"\u00E9",
    u"\U0001F600",
    kLoneHigh,
    kLoneLow,
    u"<pre>",
    u"</pre>",
    u"<font color=red>",
    u"<body bgcolor=red>",
    u"</body>",
    u"<head>",
    u"<td>",
    u"<tr>",
    u"<table>",
    u"<!--googleoff: index-->",
    u"<!-- googleon: all -->",
    u"<a href=x>",
    u"</a>",
    u"<meta content=\"",
    u"<META",
    u"<option>",
    u"<textarea>",
    u"<h1>",
    u"<plaintext>",
    u"<img width=50% height=\"7\" style=\"width:3px;background:url('i.png') no-repeat\">",
    u"<noframes>",
    u"<iframe>",
    u"<marquee>",
    u"<font style='font-size:2pt'>",
};

QString randomSoup(std::mt19937& random, int maxPieces)
{
    std::uniform_int_distribution<int> count(0, maxPieces);
    // Both bounds are inclusive, hence the - 1. The piece count may be 0, so empty soups do occur.
    std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
    QString s;
    const int n = count(random);
    for (int i = 0; i < n; ++i)
        s += QString::fromUtf16(kFragments[pick(random)]);
    return s;
}

// The results are dropped on purpose: the calls are made for the reads they do, which the
// sanitizer watches. The tag must be a range within the text, with a length above 0.
void exerciseTagReaders(const QString& text, const Piece& p)
{
    const unichar* u = reinterpret_cast<const unichar*>(text.constData());
    bool open = false, closed = false;
    varno::nameOfTagInRange(text, p.tag, &open, &closed);
    varno::isTagOpenCharacters(u, p.tag);
    varno::isTagClosedCharacters(u, p.tag);
    varno::isRemarkTagInRange(text, p.tag);
    varno::isMetaTagInRange(text, p.tag);
    varno::attributeOfTagInRange(text, p.tag, QStringLiteral("href"));
    varno::attributeOfTagCharacters(u, p.tag, "STYLE");
    _attributeOfTagCharactersWithName(u, p.tag, "CONTENT", true);
    const QString style = varno::attributeOfTagInRange(text, p.tag, QStringLiteral("style"));
    varno::attributeOfStyleWithName(style, QStringLiteral("width"));
    int w = 0, h = 0;
    varno::getTagWidth(&w, &h, u, p.tag);
    varno::backgroundStyleURLOfTagCharacters(u, p.tag);
    // Only comments are handed to googleBits, which takes the range as two long values.
    if (p.kind == kMarkupComment) googleBits(u, long(p.tag.location), long(p.tag.length), 7);
}

TEST(MarkupFuzz, RandomSoups)
{
    // The fixed seed repeats the same number sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        const QString soup = randomSoup(random, round % 10 == 0 ? 400 : 40);
        const qint64 n = soup.size();
        // Read from a buffer of exactly n units, so that the sanitizer sees a
        // read one past the end (a QString's own block has room to spare).
        std::unique_ptr<QChar[]> exact(new QChar[size_t(n) + (n == 0)]);
        // From here on the text must be read through this buffer. fromRawData does not copy, so
        // exact has to outlive text, which its place before it in the same round ensures.
        std::copy(soup.constData(), soup.constData() + n, exact.get());
        const QString text = QString::fromRawData(exact.get(), n);
        SCOPED_TRACE(text.toStdString());

        Checker inPlace, copied;
        if (n == 0) {
            // An empty text is the one case where the scan reports false, so the checks that
            // expect an end piece are skipped.
            EXPECT_FALSE(GetTagsOfString(&text, checkingHandler, &inPlace, false));
            continue;
        }
        ASSERT_TRUE(GetTagsOfString(&text, checkingHandler, &inPlace, false));
        ASSERT_TRUE(GetTagsOfString(&text, checkingHandler, &copied, true));
        // An ASSERT inside checkPieces only leaves that function. This wrapper also ends the test,
        // before the readers run on ranges that broke the rules.
        ASSERT_NO_FATAL_FAILURE(checkPieces(text, inPlace.pieces));
        ASSERT_EQ(inPlace.pieces.size(), copied.pieces.size());
        // The end piece has length 0 and is passed over, as the readers expect a real tag.
        for (const Piece& p : inPlace.pieces)
            if (p.tag.length > 0) exerciseTagReaders(text, p);

        std::vector<Range> tags, contents;
        // The end piece is included in the count that getXml returns.
        EXPECT_EQ(varno::getXml(text, &tags, &contents), inPlace.pieces.size());
        EXPECT_EQ(varno::getXml(text).size(), qsizetype(inPlace.pieces.size()));

        // No rule writes more than two units per unit read.
        const int flags = round & 127;
        bool junk = false;
        // The low seven bits of round pick the options, so the rounds cycle through all 128
        // combinations. Round 5 has bits 1 and 4 set, which turns on entities and nonUmlauted.
        const QString plain =
            varno::stringByConvertingHtml2PlainTextEntities(text,
                                                            {.entities = bool(flags & 1),
                                                             .stdEntities = bool(flags & 2),
                                                             .nonUmlauted = bool(flags & 4),
                                                             .reformat = bool(flags & 8),
                                                             .onlyBody = bool(flags & 16),
                                                             .removeJunk = bool(flags & 32),
                                                             .googleTags = bool(flags & 64)},
                                                            &junk);
        EXPECT_LE(plain.size(), 2 * n);
        EXPECT_LE(varno::stringByConvertingHtml2SimplifiedPlainText(text).size(), 2 * n);

        // Entity conversion never grows and never makes a lone surrogate.
        for (int f = 0; f < 8; ++f) {
            // The three bits of f run through the eight settings of the three switches.
            const QString converted =
                varno::stringByConvertingEntitiesToCharacters(text, f & 1, f & 2, f & 4);
            EXPECT_LE(converted.size(), n);
            // The soup can hold lone surrogates of its own, so the count is compared with that of
            // the input instead of with 0.
            EXPECT_LE(loneSurrogates(converted), loneSurrogates(text));
        }
        varno::stringByConvertingStandardEntitiesToCharacters(text);
        const QString entities = varno::stringByConvertingCharactersToEntities(text);
        // Here the limit is 0 even if the soup held lone surrogates: none may survive the way into
        // entities and back.
        EXPECT_EQ(loneSurrogates(varno::stringByConvertingEntitiesToCharacters(entities, false)),
                  0);
        varno::stringByConvertingCharactersToJSON(text);
    }
}

// Ends the program, naming the input, when one input runs far longer than any
// may: a loop that never ends then fails with its input instead of waiting for
// the test runner's timeout.
class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { watch(); })
    {
    }
    // The flag is set under the lock so that the watcher cannot test it and then miss the wake-up.
    // The join must come before the members go away, because the thread uses them to its end.
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Call this before each input. It moves the deadline without waking the watcher, which notices
    // the new time when its old wait runs out.
    void start(const QString& input)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_input = input.toStdString();
        m_deadline = std::chrono::steady_clock::now() + m_limit;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            if (m_wake.wait_until(lock, m_deadline, [this] { return m_done; })) return;
            // start may have moved the deadline during the wait, so it is compared again. With a
            // limit of 60 seconds, inputs started at 0 and 50 make the thread wake at 60, find the
            // deadline at 110 and wait once more.
            if (std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(stderr, "No result for this input: %s\n", m_input.c_str());
                std::abort();
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::string m_input;
    // The thread runs before the first call of start, so it needs a deadline in the future from
    // the beginning. The initializer reads m_limit, which must therefore stay declared above it.
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::now() + m_limit;
    std::thread m_thread; // last: starts once the rest is set
};

// Pieces of tags with attributes, quotes in odd places and ">" inside values.
const char16_t* const kTagFragments[] = {
    u"<",         u">",           u"</",      u"/>",          u"/",     u"=",
    u"\"",        u"'",           u" ",       u"\t",          u"\n",    u"a",
    u"p",         u"img",         u"s",       u" href=",      u" src=", u" title=",
    u" class=",   u" onclick=",   u" style=", u"x",           u"a\"b",  u"\">\"",
    u"'>'",       u"javascript:", u"&#106;",  u"expression(", u"x()",   u"<script>",
    u"</script>", u"<!--",        u"-->",     u"text",        u"&amp;", u"\u00E9",
};

// Nothing is put between the pieces, so "<", "a", " href=", "x" and ">" join to a whole tag, while
// most draws leave quotes or brackets open.
QString randomTagSoup(std::mt19937& random, int maxPieces)
{
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<size_t> pick(0, std::size(kTagFragments) - 1);
    QString s;
    const int n = count(random);
    for (int i = 0; i < n; ++i)
        s += QString::fromUtf16(kTagFragments[pick(random)]);
    return s;
}

TEST(MarkupFuzz, FeedArticlesAlwaysComeOut)
{
    // The limit applies to a single input and not to the whole loop, because start sets it anew
    // each round.
    HangGuard guard(std::chrono::seconds(60));
    std::mt19937 random(20250113);
    for (int round = 0; round < 20000; ++round) {
        const QString soup = randomTagSoup(random, round % 10 == 0 ? 200 : 24);
        // Must come before the conversion, so that the guard names this soup and not the one
        // before it.
        guard.start(soup);
        const QString article = varno::sanitizedFeedArticle(soup);
        // At most "&quot;" for a unit read, and the two quotes of an empty value.
        ASSERT_LE(article.size(), 6 * soup.size() + 2) << soup.toStdString();
    }
}

// Keeps totals only, so a flood of tags needs no memory for each piece.
struct CountingHandler {
    qint64 calls = 0;
    qint64 kinds[4] = {0, 0, 0, 0};
};

bool countingHandler(const QString*, const unichar*, Range, Range, qint64, MarkupTagKind kind,
                     void* context)
{
    auto* c = static_cast<CountingHandler*>(context);
    ++c->calls;
    // The mask keeps the index within the four counters whatever kind arrives.
    ++c->kinds[kind & 3];
    return false;
}

// The text must not be empty, since the scan reports false for an empty one and the expectation
// would fail.
CountingHandler countPieces(const QString& text)
{
    CountingHandler c;
    EXPECT_TRUE(GetTagsOfString(&text, countingHandler, &c, false));
    return c;
}

// The sizes are what gives these cases their force. If each of 50000 script tags searched the
// remaining 400000 units for its end tag, that would take about ten billion steps. The call counts
// below include the end piece.
TEST(MarkupFuzz, PathologicalPagesStayLinear)
{
    // Thousands of script tags without an end tag: every one is an ordinary tag.
    EXPECT_EQ(countPieces(QStringLiteral("<script>").repeated(50000)).kinds[kMarkupTag], 50000);
    // A comment opener in every script body and no comment end anywhere.
    EXPECT_EQ(countPieces(QStringLiteral("<script><!-</script>").repeated(30000)).kinds[kMarkupTag],
              30000);
    // Besides the end piece only two calls are left: the first style tag, and one comment that
    // takes in all the rest.
    EXPECT_EQ(countPieces(QStringLiteral("<style><!--").repeated(30000)).calls, 3);
    // An unterminated comment, an unterminated quote, a flood of "<".
    EXPECT_EQ(countPieces(QStringLiteral("<!--") + QString(400000, u'x')).calls, 2);
    // The single call is the end piece: brackets inside an open quote do not close the tag, and
    // what is never closed is not reported.
    EXPECT_EQ(countPieces(QStringLiteral("<a href='") + QString(400000, u'>')).calls, 1);
    EXPECT_EQ(countPieces(QString(400000, u'<')).calls, 1);
    // Without an end mark the first section takes in all later openers.
    EXPECT_EQ(countPieces(QStringLiteral("<![").repeated(100000)).kinds[kMarkupSection], 1);

    // Huge attribute values and numeric references.
    const QString bigTag =
        QStringLiteral("<img alt=\"") + QString(1 << 20, u'x') + QStringLiteral("\" src=y>");
    // The reader has to step over a value of 1048576 units to reach src.
    EXPECT_EQ(varno::attributeOfTagWithName(bigTag, QStringLiteral("src")), QStringLiteral("y"));
    const QString hugeNumber =
        QStringLiteral("&#99999999999999999999; &#x") + QString(100000, u'F') + QStringLiteral(";");
    // Twenty nines exceed even 64 bits. A number that wrapped around could land on a valid
    // character, so the text must come back unchanged.
    EXPECT_TRUE(
        isSameString(varno::stringByConvertingEntitiesToCharacters(hugeNumber), hugeNumber));
    const QString longName = QStringLiteral("&") + QString(200000, u'a') + QStringLiteral(";");
    // An unknown name is left as it stands, however long, even with its semicolon.
    EXPECT_TRUE(isSameString(varno::stringByConvertingEntitiesToCharacters(longName), longName));

    // The converter over the same floods.
    EXPECT_EQ(varno::stringByConvertingHtml2PlainText(QStringLiteral("<script>").repeated(50000)),
              emptyString);
    // Each reference of five units shrinks to one character.
    EXPECT_EQ(varno::stringByConvertingHtml2PlainText(QStringLiteral("&amp;").repeated(100000)),
              QString(100000, u'&'));
    // Each x is one unit, with two more between neighbouring paragraphs and none at either end.
    // Two paragraphs would give 2 * 3 - 2 = 4.
    EXPECT_EQ(
        varno::stringByConvertingHtml2PlainText(QStringLiteral("<p>x").repeated(50000)).size(),
        50000 * 3 - 2);
}

} // namespace
