// Chat rows for a chat of 10,000 mixed messages: building and filling every row model with its height (what a
// table asks when it opens at the end without estimated heights), and one frame's worth of rows refilled and
// measured while scrolling (15 rows, the budget being 8 ms), and a table of the real rows scrolled frame by frame
// (rows dequeued, refilled, masked and laid out; heights from the cache once per message and width).

#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatCellHelper.h"
#include "Chat/MVChatCellModel.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatRowHeightCache.h"
#include "People/MVUserModel.h"

#include "ui/Screen.h"
#include "ui/TableView.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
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

// One frame of a fast fling (40 points at 60 frames a second) through the whole chat, from its end upwards.
void BM_ChatTableScrollFrame(benchmark::State& state) {
    auto source = std::make_shared<ChatTableSource>();
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667});
    MVChatCellHelper::registerCellWithTableView(*table);
    table->setEstimatedRowHeight(80);
    table->setDataSource(source);
    table->setDelegate(source);
    table->layoutIfNeeded();
    table->scrollToRowAtIndexPath({0, kChat - 1}, ui::TableViewScrollPosition::Bottom, false);
    table->layoutIfNeeded();
    for (auto _ : state) {
        auto offset = table->contentOffset();
        offset.y = offset.y > 40 ? offset.y - 40 : table->contentSize().height - 667;
        table->setContentOffset(offset);
        table->layoutIfNeeded();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
}
BENCHMARK(BM_ChatTableScrollFrame)->Unit(benchmark::kMicrosecond);

} // namespace
