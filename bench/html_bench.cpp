#include "ui/Html.h"
#include "ui/Text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace ui;

// A page of 1 MiB made of one small piece over and over, as a hostile page would send it.
std::string pageOf(const std::string& piece) {
    constexpr size_t kPageBytes = size_t{1} << 20;
    std::string page;
    page.reserve(kPageBytes + piece.size());
    while (page.size() + piece.size() <= kPageBytes)
        page += piece;
    return page;
}

// The options a web page is shown with.
HtmlOptions pageOptions() {
    HtmlOptions options;
    options.font = Font::systemFontOfSize(16);
    options.color = Color::fromHex(0x333333);
    options.linkColor = Color::fromHex(0x1A6FD8);
    options.blankLineBetweenParagraphs = true;
    return options;
}

// Goal: each hostile page of 1 MiB read into styled text in under 50 ms on the main loop.
void BM_HostilePageToStyledText(benchmark::State& state, const std::string& piece) {
    const std::string page = pageOf(piece);
    const HtmlOptions options = pageOptions();
    for (auto _ : state) {
        AttributedString text = attributedStringFromHtml(page, options);
        benchmark::DoNotOptimize(text.length());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK_CAPTURE(BM_HostilePageToStyledText, paragraphs, std::string("<p>a</p>"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostilePageToStyledText, titles, std::string("<title>t</title>x"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostilePageToStyledText, alternating_styles, std::string("<b>a</b><i>b</i>"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostilePageToStyledText, ampersands, std::string("&&&&&&&&"))->Unit(benchmark::kMillisecond);

// Baseline: one bare pass over the paragraphs page (finding every tag) and one append of the text it shows
// ("a" and a blank line per paragraph), the least any reader does.
void BM_BarePassOverPage(benchmark::State& state) {
    const std::string page = pageOf("<p>a</p>");
    for (auto _ : state) {
        size_t tags = static_cast<size_t>(std::count(page.begin(), page.end(), '<'));
        AttributedString text(std::string(tags / 2 * 3, 'a'));
        benchmark::DoNotOptimize(text.length());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_BarePassOverPage)->Unit(benchmark::kMillisecond);

} // namespace
