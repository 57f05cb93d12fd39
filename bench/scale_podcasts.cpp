// The podcast list (the discovery's hot podcasts) with 10, 100 and 1,000 podcasts (×1, ×10, ×100) of 40 teachers,
// audio ones with pictures and video ones with covers: opened against the loopback fake and paged to its end as
// scrolling asks, twenty a page; then scrolled and drawn frame by frame. A page must not cost more as the list
// grows: the counters set the last pages' main-thread cost beside the first ones'.

#include "scale_support.h"

#include "PodcastUI/MVMessageForPodcastListViewController.h"

#include "Podcast/MVPodcastListModel.h"

#include "ui/InfiniteScrolling.h"

#include <nlohmann/json.hpp>

namespace scale_podcasts {

using nlohmann::json;
using testing_support::FakeReply;

// At ×1 the 10 podcasts fit in one reply, so no further page is asked for and both page counters
// come out as 0.
constexpr int64_t kBasePodcasts = 10;
constexpr int64_t kPage = 20;
constexpr int64_t kFirstTeacher = 3100;
constexpr int64_t kTeachers = 40;

json podcast(int64_t at, const std::string& picture) {
    static const char* const titles[] = {"Fruit and colours", "英语儿歌：Five Little Ducks",
                                         "Story time: The Hungry Caterpillar", "Phonics a to z"};
    json item = {{"lid", 200000 + at},
                 {"uid", kFirstTeacher + at % kTeachers},
                 {"title", titles[at % 4]},
                 {"text", at % 2 ? "Apples, pears and plums: say them with me!" : "跟着老师一起唱，一起学新单词。"},
                 {"ct", 1700000000 - at * 600},
                 {"play", at * 13 % 9000},
                 {"replycn", at % 9}};
    // Of the first ten podcasts, 0, 3, 6 and 9 are video and the rest audio, so both kinds of row
    // occur on every page.
    if (at % 3 == 0) {
        item["video"] = "http://127.0.0.1:9/video/" + std::to_string(at) + ".mp4";
        item["cover"] = picture;
    } else {
        item["audio"] = "http://127.0.0.1:9/audio/" + std::to_string(at) + ".m4a";
        item["audiolen"] = 20 + at % 200;
        item["pictures"] = json::array({{{"tiny", picture}, {"origin", picture}}});
    }
    return item;
}

json teachers(const std::string& picture) {
    json users = json::array();
    for (int64_t i = 0; i < kTeachers; ++i)
        users.push_back(
            {{"id", kFirstTeacher + i}, {"name", "Teacher " + std::to_string(i)}, {"cate", 2}, {"avatar", picture}});
    return users;
}

void BM_ScalePodcastList(benchmark::State& state) {
    const int64_t podcasts = kBasePodcasts * state.range(0);
    scale::Load load;
    scale::Frames frames;
    std::vector<double> firstPages, lastPages;
    for (auto _ : state) {
        scale::Round round;
        const std::string picture = round.pictureUrl();
        const json users = teachers(picture);
        // Registered before the list exists, so that its first request already finds a reply. The
        // handler keeps its own copies of the count, picture and users, and sends all 40 users
        // with each page.
        round.service->on(scale::Round::apiPath("ugc/live/getall"), [podcasts, picture,
                                                                     users](const testing_support::ReceivedRequest& r) {
            // A request without JSON or without an offset starts at 0. An offset past the end is
            // pulled back to the count, which gives an empty page with more set to false.
            const int64_t offset =
                std::clamp<int64_t>(r.json.value_or(json::object()).value("offset", int64_t{0}), 0, podcasts);
            json items = json::array();
            for (int64_t at = offset; at < std::min(podcasts, offset + kPage); ++at)
                items.push_back(podcast(at, picture));
            const int64_t next = offset + static_cast<int64_t>(items.size());
            return FakeReply::envelope({{"ent", {{"offset", next}, {"more", next < podcasts}, {"items", items}}},
                                        {"ext", {{"users", users}}}});
        });
        auto list = MVMessageForPodcastListViewController::initWithPodcastListModel(
            MVPodcastListModel::initWithType(MVPodcastListTypeHot));
        const auto& model = list->podcastListModel();
        std::vector<double> pages;
        // A return inside this lambda leaves only the timed work: the time up to then is still
        // recorded, and the size check below turns a stalled load into an error.
        load.time(state, [&] {
            round.navigation->pushViewController(list, false);
            list->view();
            round.driver->runUntilIdle();
            if (!scale::Round::loop().runUntil([&] { return !model->list().empty(); }))
                return;
            round.window->layoutIfNeeded();
            while (model->hasMore()) {
                const size_t before = model->list().size();
                // Taken before the request, so a page's figure covers asking, handling the reply
                // and layout on this thread. Time spent blocked does not count as CPU time.
                const double cpuStart = scale::threadCpuMillis();
                ui::InfiniteScrollingView::of(*list->tableView())->triggerInfiniteScrolling();
                if (!scale::Round::loop().runUntil([&] { return model->list().size() > before; }))
                    return;
                round.window->layoutIfNeeded();
                // The manual clock moves only when told to, so timers due within a frame need this
                // step. The layout after it charges what they changed to this page.
                scale::Round::loop().advance(1.0 / 60);
                round.driver->runUntilIdle();
                round.window->layoutIfNeeded();
                pages.push_back(scale::threadCpuMillis() - cpuStart);
            }
        });
        if (model->list().size() != static_cast<size_t>(podcasts)) {
            state.SkipWithError("the podcasts did not load");
            return;
        }
        // At ×10 only four pages follow the first load, so both means cover the same four. At ×100
        // there are 49, and the first and last five are distinct.
        firstPages.push_back(scale::meanOfFirst(pages, 5));
        lastPages.push_back(scale::meanOfLast(pages, 5));
        round.settle();
        frames.scroll(round, *list->tableView(), scale::Frames::kFling, 300);
    }
    load.report(state, static_cast<double>(podcasts));
    frames.report(state);
    // With three rounds, percentile takes index 1 of the sorted means, the middle one, so a single
    // slow round does not set the figure.
    state.counters["page_cpu_ms_first"] = scale::percentile(firstPages, 0.5);
    state.counters["page_cpu_ms_at_end"] = scale::percentile(lastPages, 0.5);
}
BENCHMARK(BM_ScalePodcastList)->Apply(scale::multiples);

} // namespace scale_podcasts
