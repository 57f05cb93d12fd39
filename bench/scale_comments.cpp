// A note's comment thread growing to 100, 1,000 and 10,000 comments (×1, ×10, ×100), twenty a page as the service
// pages them: the note's page opened against the loopback fake, then every further page asked for as scrolling to
// the thread's end asks, each page followed by the work a frame would run; then the thread scrolled and drawn frame
// by frame. A page's cost must not grow with the comments above it: the counters set the last pages' main-thread
// cost beside the first ones'.

#include "scale_support.h"

#include "NoteUI/MVNoteDetailController.h"
#include "ReviewUI/MVReviewController.h"

#include "ui/InfiniteScrolling.h"

#include <nlohmann/json.hpp>

namespace scale_comments {

using nlohmann::json;
using testing_support::FakeReply;

constexpr int64_t kBaseComments = 100;
// The reply handler below cuts its pages to this size, so 100 comments take five pages and 10,000
// take 500.
constexpr int64_t kPage = 20;
constexpr int64_t kNoteId = 4100;
constexpr int64_t kAuthor = 3100;
constexpr int64_t kFirstCommenter = 30000;
constexpr int64_t kCommenters = 300;

// Short and long comments, some answering another commenter, now and then a voice comment.
json comment(int64_t at) {
    static const char* const texts[] = {
        "Thank you for sharing!",
        "这篇笔记写得真好，我把生词都抄下来了，明天上课的时候再问老师几个发音的问题。",
        ("Could you explain the difference between 'borrow' and 'lend' again? I always mix them up when I speak "
         "quickly, and my teacher says it happens to many learners."),
        "👍👍",
        "我也是这样记的：先读三遍，再用每个词造一个句子，最后给妈妈讲一遍。",
    };
    // Authors repeat after 300 comments, with ids from 30000 to 30299.
    const int64_t author = kFirstCommenter + at % kCommenters;
    // Ids and times both fall as the position grows, so the thread runs from newest to oldest, a
    // minute apart. Every seventh comment answers the person three places on: comment 7 is by
    // 30007 and replies to 30010. The offset of three means nobody answers themselves.
    json item = {{"cid", 1'000'000 - at},
                 {"lid", kNoteId},
                 {"uid", author},
                 {"replied", at % 7 == 0 ? kFirstCommenter + (at + 3) % kCommenters : 0},
                 {"ct", 1700000000 - at * 60},
                 {"text", texts[at % 5]}};
    // Every eleventh comment carries sound in place of text, with lengths running from 3 to 42.
    // Comment 0 is both a reply and a voice comment.
    if (at % 11 == 0) {
        item["text"] = "";
        item["audio"] = "http://127.0.0.1:9/voice/" + std::to_string(at) + ".aac";
        item["audiolen"] = 3 + at % 40;
    }
    return item;
}

json person(int64_t id, const std::string& picture) {
    return {{"id", id}, {"name", "Student " + std::to_string(id - kFirstCommenter)}, {"cate", 1}, {"avatar", picture}};
}

// The persons a page names, each once, as the service lists them beside the page.
json peopleOf(const json& items, const std::string& picture) {
    json users = json::array();
    // A linear search is enough here, as a page of 20 comments can name only a few more than 20
    // people. An id of 0, meaning no reply, is skipped.
    std::vector<int64_t> named;
    for (const auto& item : items)
        for (const char* key : {"uid", "replied"})
            if (const int64_t id = item.value(key, int64_t{0}); id > 0 && std::ranges::find(named, id) == named.end()) {
                named.push_back(id);
                users.push_back(person(id, picture));
            }
    return users;
}

void BM_ScaleCommentThread(benchmark::State& state) {
    const int64_t comments = kBaseComments * state.range(0);
    scale::Load load;
    scale::Frames frames;
    std::vector<double> firstPages, lastPages;
    for (auto _ : state) {
        scale::Round round;
        const std::string picture = round.pictureUrl();
        round.service->on(
            scale::Round::apiPath("ugc/note/detail"),
            FakeReply::envelope(
                {{"ent",
                  {{"info",
                    {{"lid", kNoteId},
                     {"uid", kAuthor},
                     {"title", "My words of the week"},
                     {"text", "Monday: weather. Tuesday: food. Wednesday: school."},
                     {"replycn", comments}}}}},
                 {"ext",
                  {{"users", json::array({{{"id", kAuthor}, {"name", "Lily"}, {"cate", 2}, {"avatar", picture}}})}}}}));
        round.service->on(
            scale::Round::apiPath("ugc/note/reply/get"),
            [comments, picture](const testing_support::ReceivedRequest& request) {
                // A request with no JSON body or no offset gets the first page. An offset past the
                // end is held to the thread's length and gives an empty page with more set to
                // false.
                const int64_t offset =
                    std::clamp<int64_t>(request.json.value_or(json::object()).value("offset", int64_t{0}), 0, comments);
                json items = json::array();
                for (int64_t at = offset; at < std::min(comments, offset + kPage); ++at)
                    items.push_back(comment(at));
                // The next offset is where this page stopped. With 100 comments, offset 80 returns
                // the last 20, next becomes 100 and more turns false, which ends the paging loop
                // below.
                const int64_t next = offset + static_cast<int64_t>(items.size());
                return FakeReply::envelope({{"ent", {{"offset", next}, {"more", next < comments}, {"items", items}}},
                                            {"ext", {{"users", peopleOf(items, picture)}}}});
            });
        round.service->on(scale::Round::apiPath("ugc/note/play"), FakeReply::envelope());
        auto page = MVNoteDetailController::initWithNoteId(kNoteId);
        std::vector<double> pages;
        load.time(state, [&] {
            round.navigation->pushViewController(page, false);
            page->view();
            round.driver->runUntilIdle();
            auto thread = page->reviewController();
            const auto& list = thread->reviewListModel();
            // Nothing can be paged until the first page has arrived. Giving up here or in the loop
            // only leaves the lambda; the size check after it turns the short thread into an
            // error.
            if (!scale::Round::loop().runUntil([&] { return !list->list().empty(); }))
                return;
            round.window->layoutIfNeeded();
            while (list->hasMore()) {
                // The list growing beyond this size is the sign that the requested page has
                // arrived.
                const size_t before = list->list().size();
                // CPU time of this thread alone, so time spent waiting for the reply is left out
                // of the page's cost.
                const double cpuStart = scale::threadCpuMillis();
                ui::InfiniteScrollingView::of(*page->tableView())->triggerInfiniteScrolling();
                if (!scale::Round::loop().runUntil([&] { return list->list().size() > before; }))
                    return;
                round.window->layoutIfNeeded();
                // Moves the clock on by one frame so that timers due within it run, then finishes
                // queued work and lays out again. Work that a page puts off until the next frame
                // is thereby charged to that page.
                scale::Round::loop().advance(1.0 / 60);
                round.driver->runUntilIdle();
                round.window->layoutIfNeeded();
                // The first page is loaded before the loop and is not in this list, so 100
                // comments give four values and 1,000 give 49.
                pages.push_back(scale::threadCpuMillis() - cpuStart);
            }
        });
        // Requires every comment, so a thread that stopped paging early cannot pass as a quick
        // one.
        if (page->reviewController()->reviewListModel()->list().size() != static_cast<size_t>(comments)) {
            state.SkipWithError("the thread did not load");
            return;
        }
        // Averaging five pages smooths out single slow ones. At ×1 there are only four values, so
        // growth along the thread can be judged only at the larger sizes.
        firstPages.push_back(scale::meanOfFirst(pages, 5));
        lastPages.push_back(scale::meanOfLast(pages, 5));
        round.settle();
        frames.scroll(round, *page->tableView(), scale::Frames::kFling, 300);
    }
    load.report(state, static_cast<double>(comments));
    frames.report(state);
    // Each iteration adds one mean to each list, and the median over iterations is reported. If
    // the cost of a page does not depend on the comments above it, the two counters stay close
    // together.
    state.counters["page_cpu_ms_first"] = scale::percentile(firstPages, 0.5);
    state.counters["page_cpu_ms_at_end"] = scale::percentile(lastPages, 0.5);
}
BENCHMARK(BM_ScaleCommentThread)->Apply(scale::multiples);

} // namespace scale_comments
