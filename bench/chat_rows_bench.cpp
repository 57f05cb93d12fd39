// Chat rows for a chat of 10,000 mixed messages: building and filling every row model with its height (what a
// table asks when it opens at the end without estimated heights), and one frame's worth of rows refilled and
// measured while scrolling (15 rows), and a table of the real rows scrolled and drawn frame by frame (rows
// dequeued, refilled, masked, laid out and drawn into a kept surface at scale 2; heights from the cache once per
// message and width). The goal is a drawn frame under 8 ms, the slowest frames included.

#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatMessage.h"
#include "ChatRows/MVChatCellHelper.h"
#include "ChatRows/MVChatCellModel.h"
#include "ChatRows/MVChatRowHeightCache.h"
#include "People/MVUserModel.h"

#include "platform/RunLoop.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMe = 500;
constexpr int64_t kPeer = 42;
constexpr int kChat = 10000;
constexpr int kRowsPerFrame = 15;

class BenchAccount : public QBAccountService {
public:
    int64_t mid() const override { return kMe; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
};

std::vector<std::shared_ptr<MVChatMessage>> mixedChat() {
    static const auto messages = [] {
        QBAccountService::install(std::make_shared<BenchAccount>());
        ui::Screen::main().setSize({375, 667});
        std::vector<std::shared_ptr<MVChatMessage>> made;
        const std::vector<std::pair<int64_t, std::string>> kinds = {
            {1, "Good morning! Shall we go over the new words from yesterday's lesson before we start?"},
            {1, "ok"},
            {2, nlohmann::json{{"tiny", {{"w", 300}, {"h", 200}, {"url", "t.jpg"}}}}.dump()},
            {3, nlohmann::json{{"duration", 23}, {"url", "v.aac"}}.dump()},
            {16, nlohmann::json{{"title", "Ten phrases for ordering food"}, {"url", "https://a.example"}}.dump()},
            {9, nlohmann::json{{"amount", "12.00"}}.dump()},
            {102, "You are now friends"},
            {999, ""},
        };
        for (int i = 0; i < kChat; ++i) {
            auto m = MVChatMessage::create();
            const auto& [type, content] = kinds[i % kinds.size()];
            m->chatType = MVChatTypeSingle;
            m->messageType = type;
            m->content = content;
            m->unsup = "Please upgrade to see this message";
            m->senderId = i % 2 ? kMe : kPeer;
            m->peerId = kPeer;
            m->dbId = i + 1;
            made.push_back(m);
        }
        return made;
    }();
    return messages;
}

void BM_ChatRowsAllHeights(benchmark::State& state) {
    const auto messages = mixedChat();
    auto sender = MVUserModel::create();
    for (auto _ : state) {
        double total = 0;
        for (const auto& m : messages) {
            auto model = MVChatCellHelper::cellModelWithMessage(*m);
            model->setWithMessage(m, sender, MVChatCellTypeChat, false, false);
            total += MVChatCellHelper::cellHeightWithCellModel(*model);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ChatRowsAllHeights)->Unit(benchmark::kMillisecond);

void BM_ChatRowsOneFrame(benchmark::State& state) {
    const auto messages = mixedChat();
    auto sender = MVUserModel::create();
    std::vector<std::shared_ptr<MVChatCellModel>> models;
    for (const auto& m : messages)
        models.push_back(MVChatCellHelper::cellModelWithMessage(*m));
    size_t first = 0;
    for (auto _ : state) {
        double total = 0;
        for (int row = 0; row < kRowsPerFrame; ++row) {
            const size_t at = (first + row) % models.size();
            models[at]->setWithMessage(messages[at], sender, MVChatCellTypeChat, false, false);
            total += MVChatCellHelper::cellHeightWithCellModel(*models[at]);
        }
        first = (first + 1) % models.size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ChatRowsOneFrame)->Unit(benchmark::kMicrosecond);

class ChatTableSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(messages.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        return MVChatCellHelper::cellWithCellModel(modelAt(path.row), table, path, nullptr);
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override {
        return cache.cellHeightWithCellModel(*modelAt(path.row));
    }
    std::shared_ptr<MVChatCellModel> modelAt(long row) {
        const auto at = static_cast<size_t>(row);
        if (!models[at])
            models[at] = MVChatCellHelper::cellModelWithMessage(*messages[at]);
        models[at]->setWithMessage(messages[at], sender, MVChatCellTypeChat, false, false);
        return models[at];
    }

    std::vector<std::shared_ptr<MVChatMessage>> messages = mixedChat();
    std::vector<std::shared_ptr<MVChatCellModel>> models = std::vector<std::shared_ptr<MVChatCellModel>>(kChat);
    std::shared_ptr<MVUserModel> sender = MVUserModel::create();
    MVChatRowHeightCache cache;
};

// One frame of a fast fling (40 points at 60 frames a second) through the whole chat, from its end upwards: the
// table scrolls, the posted layout work runs as it would between frames, and the window is drawn into a surface
// kept from frame to frame, as a display loop would. Besides the mean, the median frame and the 99th percentile,
// by the clock and by the thread's own CPU time (which a busy machine's other work does not lengthen).
void BM_ChatTableScrollFrame(benchmark::State& state) {
    constexpr double kWidth = 375, kHeight = 667, kScale = 2;
    mixedChat();
    ui::Screen::main().setScale(kScale);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, kHeight});
    window->setBackgroundColor(ui::Color::fromHex(0xF4F4F4));
    auto source = std::make_shared<ChatTableSource>();
    auto table = ui::View::create<ui::TableView>(window->bounds());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    MVChatCellHelper::registerCellWithTableView(*table);
    table->setEstimatedRowHeight(80);
    table->setDataSource(source);
    table->setDelegate(source);
    window->addSubview(table);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    table->scrollToRowAtIndexPath({0, kChat - 1}, ui::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * kScale),
                                                          static_cast<int>(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    std::vector<double> frames, cpuFrames;
    frames.reserve(static_cast<size_t>(state.max_iterations));
    cpuFrames.reserve(static_cast<size_t>(state.max_iterations));
    const auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        auto offset = table->contentOffset();
        offset.y = offset.y > 40 ? offset.y - 40 : table->contentSize().height - kHeight;
        table->setContentOffset(offset);
        window->layoutIfNeeded();
        platform::RunLoop::main().runUntilIdle();
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        ui::drawViewHierarchy(cr, *window);
        cairo_restore(cr);
        cairo_surface_flush(surface);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuFrames.push_back(cpuNow() - cpuStart);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (frames.empty())
        return;
    for (auto* times : {&frames, &cpuFrames})
        std::ranges::sort(*times);
    const size_t p99 = std::min(frames.size() - 1, frames.size() * 99 / 100);
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[p99];
    state.counters["cpu_median_ms"] = cpuFrames[cpuFrames.size() / 2];
    state.counters["cpu_p99_ms"] = cpuFrames[p99];
}
BENCHMARK(BM_ChatTableScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace
