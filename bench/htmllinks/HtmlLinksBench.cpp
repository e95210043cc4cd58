// The link collectors and link thumbnails on a page of 10,000 links, the
// size of a large index or archive page that a crawl reads.

#include "Classes/markup/HtmlLinks.h"
#include "Classes/markup/LinkThumbnails.h"
#include "Classes/urls/URL.h"

#include <benchmark/benchmark.h>

namespace {

// Measures three ways of collecting links from one generated page that the benchmarks share. The
// page is built on the first call and kept; each benchmark asks for it ahead of its loop, so
// building it is never timed. Entries cycle through three forms by i % 3: 0 gives a root-relative
// link, 1 an absolute link with an escaped ampersand around a thumbnail image, 2 a nofollow link
// relative to the parent folder followed by plain words. Over 10,000 entries that makes 3,334,
// 3,333 and 3,333.
const QString& linksPage()
{
    static const QString page = [] {
        QString p = QStringLiteral("<html><head><title>Archive</title></head><body><ul>\n");
        for (int i = 0; i < 10000; ++i) {
            if (i % 3 == 0)
                p += QStringLiteral("<li><a href=\"/archive/%1.html\">Entry %1</a></li>\n").arg(i);
            else if (i % 3 == 1)
                p +=
                    QStringLiteral("<li><a href=\"http://example.org/p?id=%1&amp;s=2\"><img "
                                   "src=\"/thumbs/%1.jpg\" width=80 height=60> Photo %1</a></li>\n")
                        .arg(i);
            else
                p += QStringLiteral("<li><a rel=\"nofollow\" href=\"../up/%1/\">Up %1</a> "
                                    "some words between links</li>\n")
                         .arg(i);
        }
        p += QStringLiteral("</ul></body></html>");
        return p;
    }();
    return page;
}

void BM_HtmlLinks(benchmark::State& state)
{
    const QString& page = linksPage();
    for (auto _ : state) {
        // Passed by address, so every pass starts from a fresh base; parsing it is part of the
        // measured time.
        varno::URLValue base =
            varno::URLValue::URLWithString(QStringLiteral("http://example.com/a/b.html"));
        const QStringList links = varno::htmlLinksBaseURL(page, &base);
        benchmark::DoNotOptimize(links.size());
    }
    // QString holds UTF-16 units of two bytes, hence the factor 2: the rate is for bytes in
    // memory, not for the page encoded as UTF-8.
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size() * 2);
}
BENCHMARK(BM_HtmlLinks)->Unit(benchmark::kMillisecond);

void BM_FilteredHtmlLinks(benchmark::State& state)
{
    const QString& page = linksPage();
    for (auto _ : state) {
        varno::URLValue base =
            varno::URLValue::URLWithString(QStringLiteral("http://example.com/a/b.html"));
        const QStringList links = varno::filteredHtmlLinksBaseURL(page, &base);
        benchmark::DoNotOptimize(links.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size() * 2);
}
BENCHMARK(BM_FilteredHtmlLinks)->Unit(benchmark::kMillisecond);

void BM_LinkThumbs(benchmark::State& state)
{
    const QString& page = linksPage();
    const varno::URLValue base =
        varno::URLValue::URLWithString(QStringLiteral("http://example.com/a/b.html"));
    for (auto _ : state) {
        // New tables in each pass, so no pass finds the entries of the one before.
        QHash<QString, varno::URLValue> thumbs;
        QHash<QString, QString> titles;
        varno::getLinkThumbs(page, &thumbs, &titles, base, false);
        benchmark::DoNotOptimize(thumbs.size() + titles.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size() * 2);
}
BENCHMARK(BM_LinkThumbs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
