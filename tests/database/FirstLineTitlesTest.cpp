// The title a text's first line gives, for short texts and for long ones
// whose line ends, breaks or reaches 256 units on either side of where the
// reading of a long text stops: always what the whole text gives.

#include "Zaro/database/KBase2.h"

#include "Classes/text/StringTrimming.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <functional>

namespace {

// The whole text read at once: trimmed at the left, cut at the first line
// break, before a bracket that does not open the line, runs of blanks and
// breaks as one space, at most 256 units, never half a surrogate pair.
QString wholeTextFirstLine(const QString& text)
{
    QString line = varno::stringByTrimmingSpacesOfLeftSideAndFeeds(text, true);
    const qsizetype feed = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (feed >= 0) line.truncate(feed);
    const qsizetype bracket = line.indexOf(QRegularExpression(QStringLiteral("[\\[\\]]")));
    if (bracket > 0) line.truncate(bracket);
    varno::removeMultipleSpacesAndFeeds(line, true);
    if (line.size() > 256) line.truncate(line.at(255).isHighSurrogate() ? 255 : 256);
    return line;
}

QString repeated(const QString& part, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += part;
    text.truncate(length);
    return text;
}

// Words of every script and form, one blank between them.
QString words(qsizetype length)
{
    return repeated(QStringLiteral("Stra\u00dfe \u00b5m \u0130stanbul cafe\u0301 \U0001F600x "
                                   "\u65e5\u672c \u0645\u0631\u062d\u0628\u0627 "),
                    length);
}

struct Line {
    const char* name;
    std::function<QString()> text;
    const char* expected = nullptr; // where the answer is short enough to write down
};

void PrintTo(const Line& c, std::ostream* os)
{
    *os << c.name;
}

class FirstLineTitles : public ::testing::TestWithParam<Line> {};

TEST_P(FirstLineTitles, AreWhatTheWholeTextGives)
{
    const Line& c = GetParam();
    const QString text = c.text();
    const QString line = KBase2::firstLineOfText(text);
    EXPECT_EQ(line, wholeTextFirstLine(text));
    EXPECT_LE(line.size(), 256);
    if (c.expected) {
        EXPECT_EQ(line, QString::fromUtf8(c.expected));
    }
}

// A text with at offset what next gives, after words.
std::function<QString()> at(qsizetype offset, QString next, qsizetype length = 4096)
{
    return [=] {
        QString text = words(offset) + next;
        return text + words(qMax<qsizetype>(length - text.size(), 0));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLineTitles,
    ::testing::Values(
        Line{"Empty", [] { return QString(); }, ""},
        Line{"Blanks", [] { return QStringLiteral(" \t\n\r "); }, ""},
        Line{"Short", [] { return QStringLiteral("  Hello  \t world\nrest"); }, "Hello world"},
        Line{"LeadingBreaks", [] { return QStringLiteral("\n\r\n  Title\r\nmore"); }, "Title"},
        Line{"OpeningBracket", [] { return QStringLiteral("[Tag] title [x]"); },
             "[Tag] title [x]"},
        Line{"InnerBracket", [] { return QStringLiteral("Title ]x"); }, "Title "},
        Line{"LineSeparatorIsABlank",
             [] { return QStringLiteral("one\u2028two\u00a0\u00a0three"); }, "one two three"},
        Line{"LongLine", [] { return words(2048); }},
        Line{"VeryLongLine", [] { return words(70000); }},
        Line{"BreakBeforeTheWindow", at(200, QStringLiteral("\nnext"))},
        Line{"BreakAtTheWindow", at(511, QStringLiteral("\nnext"))},
        Line{"BreakAfterTheWindow", at(513, QStringLiteral("\nnext"))},
        Line{"BracketAfter300", at(300, QStringLiteral("]x"))},
        Line{"BracketAt511", at(511, QStringLiteral("[x"))},
        Line{"BracketAt512", at(512, QStringLiteral("[x"))},
        Line{"BracketFarOn", at(5000, QStringLiteral("[x"), 9000)},
        Line{"BlanksOverTheFirstWindows",
             [] { return QString(3000, QLatin1Char(' ')) + words(1000); }},
        Line{"BreaksOverTheFirstWindows",
             [] { return repeated(QStringLiteral("\r\n \t"), 9000) + words(1000); }},
        Line{"BlankRunsCollapseBelow256",
             [] { return repeated(QStringLiteral("ab") + QString(30, QLatin1Char(' ')), 9000); }},
        Line{"ARunAcrossTheWindow",
             [] {
                 return QStringLiteral("x") + QString(509, QLatin1Char(' ')) +
                        QStringLiteral("y") + QString(3000, QLatin1Char('\t')) + words(600);
             }},
        Line{"ShortLineThenLongText",
             [] { return QStringLiteral("Title") + QString(600, QLatin1Char(' ')) +
                         QStringLiteral("\n") + words(3000); }},
        Line{"PairAt255", [] { return QString(255, QLatin1Char('a')) + QStringLiteral("\U0001F600") +
                                      words(3000); }},
        Line{"PairAt254", [] { return QString(254, QLatin1Char('a')) + QStringLiteral("\U0001F600") +
                                      words(3000); }},
        Line{"PairAtTheWindow", [] { return QString(511, QLatin1Char(' ')) +
                                             repeated(QStringLiteral("\U0001F600"), 4000); }},
        Line{"Exactly256", [] { return QString(256, QLatin1Char('a')); }},
        Line{"Exactly257", [] { return QString(257, QLatin1Char('a')); }},
        Line{"Exactly512", [] { return QString(255, QLatin1Char('a')) + QString(257, QLatin1Char(' ')); }},
        Line{"OneWordPast65535", [] { return repeated(QStringLiteral("w"), 70000); }}),
    zarotest::ParamName());

} // namespace
