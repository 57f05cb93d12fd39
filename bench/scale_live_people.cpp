// The people in a live room at 50, 500 and 5,000 viewers (×1, ×10, ×100), twenty a page as the service pages
// them: the list opened against the loopback fake and paged to its end through its footer, as a reader scrolling
// down would, then scrolled and drawn frame by frame.

#include "scale_support.h"

#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"

#include "Live/MVLiveInLiveUserListModel.h"
#include "Live/MVLiveModel.h"

#include "ui/InfiniteScrolling.h"

#include <nlohmann/json.hpp>

namespace scale_live_people {

using nlohmann::json;
using testing_support::FakeReply;

constexpr int64_t kBaseViewers = 50;
constexpr int64_t kLiveId = 88;
constexpr int64_t kOwner = 3100;
// Viewer ids run from 10000 to 14999 at the largest size, so the owner, 3100, is never among the
// listed viewers.
constexpr int64_t kFirstViewer = 10000;

// Every fourth name is Chinese, so rows mix scripts and text widths: 8 gives id 10008 and "学生8", 9
// gives "Viewer number 9".
json viewer(int64_t at, const std::string& avatar) {
    const int64_t id = kFirstViewer + at;
    return {{"id", id},
            {"name", at % 4 == 0 ? "学生" + std::to_string(at) : "Viewer number " + std::to_string(at)},
            {"avatar", avatar},
            {"cate", 1}};
}

// Each pass loads the list page by page inside the timed part, keeping a separate CPU sample for
// each page the footer brings, then checks the total and scrolls the full list.
void BM_ScaleLivePeopleList(benchmark::State& state) {
    const int64_t viewers = kBaseViewers * state.range(0);
    scale::Load load;
    scale::Frames frames;
    std::vector<double> lastPages;
    for (auto _ : state) {
        scale::Round round;
        // The handler holds its own copies of the count and the avatar address, because it is
        // called later, once for each page requested.
        round.service->on(scale::Round::apiPath("ugc/livecast/get/livers"),
                          [viewers, avatar = round.pictureUrl()](const testing_support::ReceivedRequest& request) {
                              // A request without a JSON body or without an offset is answered as
                              // the first page.
                              const int64_t offset = request.json ? request.json->value("offset", int64_t{0}) : 0;
                              // The end is capped at the viewer count, so the last page may be
                              // short. With 50 viewers and twenty a page, the replies cover 0 to
                              // 20, 20 to 40 and 40 to 50, and the third one says there is no
                              // more.
                              const int64_t end = std::min(viewers, offset + MVLiveInLiveUserListModel::kPageLimit);
                              json items = json::array(), users = json::array();
                              for (int64_t at = offset; at < end; ++at) {
                                  items.push_back({{"uid", kFirstViewer + at}});
                                  users.push_back(viewer(at, avatar));
                              }
                              // The returned offset is the position after the last item, where the
                              // following page has to start.
                              return FakeReply::envelope(
                                  {{"ent", {{"offset", end}, {"more", end < viewers}, {"items", std::move(items)}}},
                                   {"ext", {{"users", std::move(users)}}}});
                          });
        auto live = MVLiveModel::create();
        live->liveId = kLiveId;
        live->ownerId = kOwner;
        // Both assistants, 10003 and 10007, fall within the first page, so they are in the list at
        // every size.
        live->assistants = {kFirstViewer + 3, kFirstViewer + 7};
        auto list = MVLiveInLiveUserListModel::initWithLiveId(kLiveId);
        auto screen = MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(list, live, "在线(5000)");
        std::vector<double> pages;
        load.time(state, [&] {
            round.navigation->pushViewController(screen, false);
            round.driver->settle();
            // The first page comes from opening the screen and not from the footer, so it counts
            // in the load time but has no sample in pages.
            if (!scale::Round::loop().runUntil([&] { return !list->list().empty(); }))
                return;
            round.window->layoutIfNeeded();
            auto footer = ui::InfiniteScrollingView::of(*screen->tableView());
            while (footer && list->list().size() < static_cast<size_t>(viewers)) {
                // A page counts as arrived once the list is longer than before the trigger. If it
                // does not grow, the return ends the paging, which would otherwise trigger the
                // footer again and again.
                const size_t before = list->list().size();
                const double cpuStart = scale::threadCpuMillis();
                footer->triggerInfiniteScrolling();
                if (!scale::Round::loop().runUntil([&] { return list->list().size() > before; }))
                    return;
                round.window->layoutIfNeeded();
                round.driver->runUntilIdle();
                // The sample covers the trigger, the reply's handling, the layout and the work
                // queued after it. It is thread CPU time, so time spent asleep waiting for the
                // reply adds nothing.
                pages.push_back(scale::threadCpuMillis() - cpuStart);
            }
        });
        // At 50 viewers the footer brings only two pages, so there are two samples to draw on; at
        // 5,000 there are 249.
        lastPages.push_back(scale::meanOfLast(pages, 5));
        // The count must match exactly, so a list with repeated rows fails here just as a short
        // one does.
        if (list->list().size() != static_cast<size_t>(viewers)) {
            state.SkipWithError("the list did not load to its end");
            return;
        }
        round.settle();
        frames.scroll(round, *screen->tableView(), scale::Frames::kFling, 300);
    }
    load.report(state, static_cast<double>(viewers));
    frames.report(state);
    // This is the median over the passes of each pass's mean for its last pages, so one slow pass
    // barely moves it.
    state.counters["page_cpu_ms_at_end"] = scale::percentile(lastPages, 0.5);
}
BENCHMARK(BM_ScaleLivePeopleList)->Apply(scale::multiples);

} // namespace scale_live_people
