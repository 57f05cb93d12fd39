// The wallet's ledger at 100, 1,000 and 10,000 lines (×1, ×10, ×100), twenty lines a page as the service pages
// it: the wallet opened against the loopback fake, then paged to the end as a reader scrolling down would, and
// the ledger scrolled and drawn frame by frame.

#include "scale_support.h"

#include "WalletUI/MVMyWalletController.h"
#include "WalletUI/MVWalletScreens.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include <nlohmann/json.hpp>

namespace scale_wallet {

using nlohmann::json;
using testing_support::FakeReply;

constexpr int64_t kBaseLines = 100;
constexpr int64_t kPage = 20;

json ledgerLine(int64_t at, const std::string& avatar) {
    const bool income = at % 3 == 0;
    return {{"amount", static_cast<double>(income ? 500 + at % 900 : -(100 + at % 700))},
            {"time", 1700000000 - at * 3600},
            {"user_info", {{"id", 3100 + at % 50}, {"name", "Teacher " + std::to_string(at % 50)}, {"avatar", avatar}}},
            {"enname", ""},
            {"memo", income ? "充值" : "通话消费"}};
}

void BM_ScaleWalletLedger(benchmark::State& state) {
    const int64_t lines = kBaseLines * state.range(0);
    scale::Load load;
    scale::Frames frames;
    std::vector<double> lastPages;
    for (auto _ : state) {
        scale::Round round;
        registerWalletScreens();
        round.service->on(scale::Round::apiPath("topup/config"), FakeReply::envelope({}, 5, "busy"));
        round.service->on(scale::Round::apiPath("transaction/getuserbalance"),
                          FakeReply::envelope({{"balance", 128.5}}));
        round.service->on(
            scale::Round::apiPath(MVMyWalletRecordListModel::kListPath),
            [lines, avatar = round.pictureUrl()](const testing_support::ReceivedRequest& request) {
                const int64_t offset = request.json ? request.json->value("offset", int64_t{0}) : 0;
                json page = json::array();
                for (int64_t at = offset; at < std::min(lines, offset + kPage); ++at)
                    page.push_back(ledgerLine(at, avatar));
                const int64_t next = std::min(lines, offset + kPage);
                return FakeReply::envelope({{"offset", next}, {"more", next < lines}, {"list", std::move(page)}});
            });
        auto screen =
            std::dynamic_pointer_cast<MVMyWalletController>(MVScreenRegistry::makeScreen("MVMyWalletController"));
        if (!screen) {
            state.SkipWithError("no wallet screen");
            return;
        }
        auto ledger = [&]() -> const std::vector<std::shared_ptr<MVWalletRecordModel>>& {
            return screen->myOrderTrackListModel()->list;
        };
        std::vector<double> pages;
        load.time(state, [&] {
            round.navigation->pushViewController(screen, false);
            round.driver->settle();
            if (!scale::Round::loop().runUntil([&] { return !ledger().empty(); }))
                return;
            round.window->layoutIfNeeded();
            // The footer's own trigger asks for the next page as a reader reaching the end would.
            while (ledger().size() < static_cast<size_t>(lines)) {
                const size_t before = ledger().size();
                const double cpuStart = scale::threadCpuMillis();
                screen->loadMore();
                if (!scale::Round::loop().runUntil([&] { return ledger().size() > before; }))
                    return;
                round.window->layoutIfNeeded();
                pages.push_back(scale::threadCpuMillis() - cpuStart);
            }
        });
        // The main thread's cost of one page as the ledger grows: the last pages against the first ones.
        lastPages.push_back(scale::meanOfLast(pages, 5));
        if (ledger().size() != static_cast<size_t>(lines)) {
            state.SkipWithError("the ledger did not load to its end");
            return;
        }
        round.settle();
        frames.scroll(round, *screen->tableView(), scale::Frames::kFling, 300);
    }
    load.report(state, static_cast<double>(lines));
    frames.report(state);
    state.counters["page_cpu_ms_at_end"] = scale::percentile(lastPages, 0.5);
}
BENCHMARK(BM_ScaleWalletLedger)->Apply(scale::multiples);

} // namespace scale_wallet
