// The scanner and HTML to plain text on the two pages the index sees most:
// a large article page and a page made of many small tags.

#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/MarkupScanner.h"

#include <benchmark/benchmark.h>

namespace {

// About 1 MB of UTF-16 text: paragraphs with links, entities and inline
// markup, tables, comments, scripts and styles, as a news page has them.
QString largePage()
{
    // The head already holds cases that a simple search for angle brackets would misread: a > in a
    // style rule, and a quoted tag and a lone < in a script.
    QString page = QStringLiteral("<!DOCTYPE html><html><head><title>Bench</title>"
                                  "<style>p { margin: 0 } a > b { color: red }</style>"
                                  "<script>var a = '<div>' + 1 < 2;</script></head><body>");
    // Each block mixes named and numeric entities, a comment with tags inside, a table, a list,
    // and a script whose string holds a closing tag. The work per block is therefore the same over
    // the whole page.
    const QString block = QStringLiteral(
        "<div class=\"article\"><h2>Heading number</h2>\n"
        "<p>Lorem ipsum dolor sit amet, <a href=\"/x?id=1&amp;p=2\">consectetur</a> adipiscing "
        "elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua &mdash; "
        "Ut enim ad minim veniam, <b>quis</b> nostrud exercitation ullamco laboris nisi ut "
        "aliquip ex ea commodo consequat. Caf&eacute; &amp; cr&egrave;me &#8364; 10.</p>\n"
        "<!-- comment with <b>markup</b> inside -->\n"
        "<table><tr><td>cell one</td><td>cell two</td></tr><tr><td>3</td><td>4</td></tr></table>\n"
        "<ul><li>first item</li><li>second item</li></ul>\n"
        "<script type=\"text/javascript\">if (x < y) { document.write(\"</p>\"); }</script>\n"
        "<img src=\"picture.png\" width=\"120\" height=\"80\" alt=\"a picture\"></div>\n");
    // The size is tested before each append, so the page ends up at least 524,288 units long and
    // exceeds that by less than one block, plus the closing tags.
    while (page.size() < (1 << 19)) // 2^19 units = 1 MB of UTF-16
        page += block;
    page += QStringLiteral("</body></html>");
    return page;
}

// 10,000 small tags with a word or two between them.
QString smallTagsPage()
{
    QString page = QStringLiteral("<html><body>");
    // The remainder picks one of four elements, 2,500 of each. As br has no closing tag, four
    // steps write 2 + 2 + 1 + 2 = 7 tags, which makes 17,500 over the loop, besides those of html
    // and body.
    for (int i = 0; i < 10000; ++i)
        page += (i % 4 == 0)   ? QStringLiteral("<b>x</b>")
                : (i % 4 == 1) ? QStringLiteral("<i>y z</i>")
                : (i % 4 == 2) ? QStringLiteral("<br>")
                               : QStringLiteral("<span class=c>w</span>");
    page += QStringLiteral("</body></html>");
    return page;
}

// Both pages are built on the first call, whichever is asked for, and kept until the program ends,
// so the returned reference stays valid. The benchmarks call this before their loops, which keeps
// the building out of the time.
const QString& pageFor(const benchmark::State& state)
{
    static const QString large = largePage();
    static const QString small = smallTagsPage();
    return state.range(0) == 0 ? large : small;
}

// The context must point to a qint64, which is raised by one for each call. The other arguments
// are not needed for counting.
bool countTags(const QString*, const unichar*, Range, Range, qint64, MarkupTagKind, void* context)
{
    ++*static_cast<qint64*>(context);
    return false;
}

// Call this after the loop, because iterations() gives the final count only then. The size is
// doubled since a QString holds two bytes per unit: 524,288 units count as 1,048,576 bytes per
// iteration.
void setCounters(benchmark::State& state, const QString& page)
{
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
    state.SetLabel(state.range(0) == 0 ? "1 MB page" : "10,000 small tags");
}

void BM_Scan(benchmark::State& state)
{
    const QString& page = pageFor(state);
    for (auto _ : state) {
        // The counter starts again at zero in each iteration and is passed to the callback as its
        // context. DoNotOptimize keeps the compiler from dropping the result.
        qint64 tags = 0;
        GetTagsOfString(&page, countTags, &tags, false);
        benchmark::DoNotOptimize(tags);
    }
    setCounters(state, page);
}

// The converted string is a temporary, so allocating and freeing the result is part of the time,
// as it is in the two conversions below.
void BM_PlainText(benchmark::State& state)
{
    const QString& page = pageFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(varno::stringByConvertingHtml2PlainText(page));
    setCounters(state, page);
}

// The form indexing uses: standard entities only, only the body.
void BM_IndexText(benchmark::State& state)
{
    const QString& page = pageFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(varno::stringByConvertingHtml2PlainTextEntities(
            page, {.entities = false, .stdEntities = true, .onlyBody = true}));
    setCounters(state, page);
}

void BM_SimplifiedText(benchmark::State& state)
{
    const QString& page = pageFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(varno::stringByConvertingHtml2SimplifiedPlainText(page));
    setCounters(state, page);
}

// Each Arg makes a separate run whose value comes back as range(0): 0 stands for the large page
// and 1 for the small tags. Both pageFor and setCounters read it, so a third page needs a change
// in each.
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimplifiedText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

// The library's own main parses the flags and runs the benchmarks registered above. No Qt
// application object exists while they run.
BENCHMARK_MAIN();
