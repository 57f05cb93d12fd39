#include "platform/RunLoop.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Text.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ui;

class Rows : public TableViewDataSource {
public:
    long numberOfRowsInSection(TableView&, long) override { return 1000; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier("Row", indexPath);
        cell->textLabel()->setText(indexPath.row % 3 == 0 ? "老师 " + std::to_string(indexPath.row) + " 在线"
                                                          : "Lesson " + std::to_string(indexPath.row));
        return cell;
    }
};

double threadCpuMillis() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double wallMillis() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

// Scrolls a screen further each frame (back to the top at the end), lets the posted layout work run as it would
// between frames, and draws the window into a surface kept from frame to frame, as a display loop would. Each
// frame's wall time and this thread's CPU time are kept apart: on a shared machine a slow frame whose CPU time is
// short was waiting for a processor, not working.
void runScrolledFrames(benchmark::State& state, Window& window, TableView& table, double width, double height,
                       double scale) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                                          static_cast<int>(height * scale));
    cairo_t* cr = cairo_create(surface);
    double maxOffset = table.maximumContentOffset().y;
    double offset = 0;
    size_t cells = 0;
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const double wallStart = wallMillis(), cpuStart = threadCpuMillis();
        offset += height;
        if (offset > maxOffset)
            offset = 0;
        table.setContentOffset({0, offset});
        window.layoutIfNeeded();
        platform::RunLoop::main().runUntilIdle();
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        drawViewHierarchy(cr, window);
        cairo_restore(cr);
        cairo_surface_flush(surface);
        cells += table.visibleCells().size();
        cpu.push_back(threadCpuMillis() - cpuStart);
        wall.push_back(wallMillis() - wallStart);
    }
    state.counters["cells/frame"] =
        benchmark::Counter(static_cast<double>(cells) / static_cast<double>(state.iterations()));
    state.counters["frame_ms_p50"] = percentile(wall, 0.5);
    state.counters["frame_ms_p99"] = percentile(wall, 0.99);
    state.counters["frame_ms_max"] = percentile(wall, 1.0);
    state.counters["frame_cpu_ms_p50"] = percentile(cpu, 0.5);
    state.counters["frame_cpu_ms_p99"] = percentile(cpu, 0.99);
    state.counters["frame_cpu_ms_max"] = percentile(cpu, 1.0);
    // Which frame was the slowest to compute (0 is the first, drawn with cold caches).
    state.counters["slowest_cpu_frame"] = static_cast<double>(std::max_element(cpu.begin(), cpu.end()) - cpu.begin());
    // The slowest after the first pass through the list, when every text has been shaped once.
    const size_t pass = static_cast<size_t>(std::ceil(maxOffset / height)) + 1;
    state.counters["frame_cpu_ms_max_warm"] =
        cpu.size() > pass
            ? percentile(std::vector<double>(cpu.begin() + static_cast<std::ptrdiff_t>(pass), cpu.end()), 1.0)
            : 0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One frame of a scroll through a long list: the offset moves a screen, the table swaps its visible cells
// (only those), and the window is drawn into a surface kept from frame to frame, as a display loop would.
void BM_ScrolledFrameOf1000RowTable(benchmark::State& state) {
    constexpr double kWidth = 375, kHeight = 667, kScale = 2;
    Screen::main().setSize({kWidth, kHeight});
    Screen::main().setScale(kScale);
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight});
    window->setBackgroundColor(Color::whiteColor());
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier<TableViewCell>("Row");
    table->setDataSource(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    runScrolledFrames(state, *window, *table, kWidth, kHeight, kScale);
}
BENCHMARK(BM_ScrolledFrameOf1000RowTable)->Unit(benchmark::kMillisecond);

// A chat of 1,000 messages of a few lengths, each row as high as its wrapped text, measured by the delegate as
// a chat screen measures its bubbles.
class ChatRows : public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr double kBubbleWidth = 375 - 120;

    ChatRows() {
        const char* samples[] = {
            "好的",
            "See you at seven tomorrow, and bring the workbook please.",
            "今天的课上我们练习了过去时的用法，请把第三单元的练习做完，明天上课前发给我检查一下。",
            ("Great job today! Your pronunciation of the long vowels has improved a lot since last week; keep reading "
             "aloud for ten minutes every evening and we will try the new story on Friday."),
        };
        for (int i = 0; i < 1000; ++i)
            texts.push_back(std::string(samples[i % 4]) + " #" + std::to_string(i));
        style.font = Font::systemFontOfSize(16);
        style.numberOfLines = 0;
    }

    long numberOfRowsInSection(TableView&, long) override { return static_cast<long>(texts.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier("Chat", indexPath);
        cell->textLabel()->setNumberOfLines(0);
        cell->textLabel()->setText(texts[static_cast<size_t>(indexPath.row)]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        ++measured;
        return std::ceil(measureText(texts[static_cast<size_t>(indexPath.row)], style, kBubbleWidth).size.height) + 24;
    }

    std::vector<std::string> texts;
    TextStyle style;
    size_t measured = 0;
};

// One frame of a scroll through a chat of 1,000 messages: rows as high as their wrapped text, a screen further
// each frame (every visible cell new), laid out and drawn into a kept surface at scale 2. The goal is a frame
// under 8 ms.
void BM_ScrolledFrameOf1000RowChatTable(benchmark::State& state) {
    constexpr double kWidth = 375, kHeight = 667, kScale = 2;
    Screen::main().setSize({kWidth, kHeight});
    Screen::main().setScale(kScale);
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight});
    window->setBackgroundColor(Color::whiteColor());
    auto rows = std::make_shared<ChatRows>();
    auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier<TableViewCell>("Chat");
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    runScrolledFrames(state, *window, *table, kWidth, kHeight, kScale);
}
BENCHMARK(BM_ScrolledFrameOf1000RowChatTable)->Unit(benchmark::kMillisecond);

// A reload of the chat table and the layout that shows it: with an estimated height only the rows on screen
// are measured; without one every row's text is.
void BM_ChatTableReload(benchmark::State& state, bool estimated) {
    constexpr double kWidth = 375, kHeight = 667;
    Screen::main().setSize({kWidth, kHeight});
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight});
    auto rows = std::make_shared<ChatRows>();
    auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier<TableViewCell>("Chat");
    if (estimated)
        table->setEstimatedRowHeight(60);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    rows->measured = 0;
    for (auto _ : state) {
        table->reloadData();
        table->layoutIfNeeded();
    }
    state.counters["heights/reload"] =
        benchmark::Counter(static_cast<double>(rows->measured) / static_cast<double>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_ChatTableReload, estimated_heights, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChatTableReload, every_row_measured, false)->Unit(benchmark::kMillisecond);

} // namespace
