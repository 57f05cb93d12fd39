// A teacher-made course page with 10 buyers and 3 photos, 100 and 30, 1,000 and 300 (×1, ×10, ×100): the page
// opened against the loopback fake until the course, its buyers and its pictures are in and laid out, then
// scrolled and drawn frame by frame. The service answers the buyers in one page, the most a page can bring.

#include "scale_support.h"

#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseDetailServices.h"
#include "CourseUI/MVCourseScreens.h"

#include "Interface/ImageView/MVImageView.h"

#include <nlohmann/json.hpp>

namespace scale_course {

using nlohmann::json;
using testing_support::FakeReply;

constexpr int64_t kBaseBuyers = 10;
constexpr int64_t kBasePhotos = 3;
constexpr int64_t kCourseId = 5001;
constexpr int64_t kTeacherId = 3100;
// Buyer i gets the id 20000 + i, so even 1,000 buyers end at 20999 and none shares an id with the
// teacher, 3100.
constexpr int64_t kFirstBuyer = 20000;

// Every photo entry carries the same address, for the small picture and the original alike, so a
// larger count grows the page's picture list and not the number of different addresses. The
// buyers' count goes into "sell", which keeps it in step with the list that buyersReply sends.
json detailReply(int64_t photos, int64_t buyers, const std::string& picture) {
    json pictures = json::array();
    for (int64_t i = 0; i < photos; ++i)
        pictures.push_back({{"tiny", picture}, {"origin", picture}});
    json ent = {{"info",
                 {{"kid", kCourseId},
                  {"uid", kTeacherId},
                  {"ctype", 0},
                  {"title", "Everyday English with Lily"},
                  {"text", "Short talks for every day: greetings, the weather, food and school, with songs and "
                           "stories to practise the new words at home. 每节课三十分钟，适合五到八岁的孩子。"},
                  {"price", 1999},
                  {"duration", 1800},
                  {"period", 30},
                  {"sell", buyers},
                  {"pictures", pictures}}},
                {"status", 1},
                {"collect", false},
                {"recinfo", json::array({{{"kid", 5002}, {"uid", kTeacherId}, {"ctype", 0}, {"title", "Phonics Songs"}},
                                         {{"kid", 6001}, {"uid", 0}, {"ctype", 1}, {"title", "Starter English"}}})}};
    // The teacher's user entry has the same id as "uid" in the course's info, which ties the name
    // and avatar to the course.
    return {
        {"ent", ent},
        {"ext", {{"users", json::array({{{"id", kTeacherId}, {"name", "Lily"}, {"cate", 2}, {"avatar", picture}}})}}}};
}

// Item i and user i are joined by the buyer's id: i = 7 gives sid 107, buyer 20007 and the user
// "Student 7".
json buyersReply(int64_t buyers, const std::string& picture) {
    json items = json::array(), users = json::array();
    for (int64_t i = 0; i < buyers; ++i) {
        items.push_back({{"sid", 100 + i}, {"buyer", kFirstBuyer + i}, {"uid", kTeacherId}, {"kid", kCourseId}});
        users.push_back({{"id", kFirstBuyer + i}, {"name", "Student " + std::to_string(i)}, {"avatar", picture}});
    }
    // With "more" false and the offset already at the full count, the reply leaves no further page
    // to ask for.
    return {{"ent", {{"offset", buyers}, {"more", false}, {"items", items}}}, {"ext", {{"users", users}}}};
}

// Each pass builds its own round and page, times the opening, checks that the buyers came in, and
// only then measures scrolling. The page's waits run on the round's loop, so the replies and the
// page must belong to the same round.
void BM_ScaleCoursePage(benchmark::State& state) {
    const int64_t buyers = kBaseBuyers * state.range(0);
    const int64_t photos = kBasePhotos * state.range(0);
    scale::Load load;
    scale::Frames frames;
    for (auto _ : state) {
        scale::Round round;
        registerCourseScreens();
        // The replies are registered before the page is made, so a request sent as soon as it is
        // pushed already has its answer.
        round.service->on(scale::Round::apiPath("ugc/curriculum/detail"),
                          FakeReply::envelope(detailReply(photos, buyers, round.pictureUrl())));
        round.service->on(scale::Round::apiPath("ugc/curriculum/buyone"),
                          FakeReply::envelope(buyersReply(buyers, round.pictureUrl())));
        round.service->on(scale::Round::apiPath("ugc/curriculum/onlineservice/get"),
                          FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
        auto page = MVCourseDetailController::initWithCourseId(kCourseId);
        load.time(state, [&] {
            round.navigation->pushViewController(page, false);
            page->view();
            round.driver->runUntilIdle();
            round.window->layoutIfNeeded();
            // The student list may still be null while the replies are on their way, hence the
            // test before its size is read. Both the menu and the full count of buyers are needed,
            // since they are separate signs of loading.
            const bool in = scale::Round::loop().runUntil([&] {
                const auto& students = page->courseStudentListModel();
                return page->hasMenu() && students && students->list().size() == static_cast<size_t>(buyers);
            });
            // This leaves only the timed lambda; the check after it decides whether the pass is
            // reported as failed.
            if (!in)
                return;
            // The arrived data has queued new work and layout, which must run first so that the
            // picture views exist when the next wait looks for them.
            round.driver->runUntilIdle();
            round.window->layoutIfNeeded();
            // Until the pictures on screen have arrived and been drawn into their views.
            scale::Round::loop().runUntil([&] {
                for (const auto& view : round.driver->findViews<MVImageView>())
                    if (view->isLoading())
                        return false;
                return true;
            });
            round.window->layoutIfNeeded();
        });
        // SkipWithError does not leave the function by itself, so the return is what keeps a
        // half-loaded page from being scrolled and reported.
        if (!page->courseStudentListModel() ||
            page->courseStudentListModel()->list().size() != static_cast<size_t>(buyers)) {
            state.SkipWithError("the page did not load");
            return;
        }
        round.settle();
        frames.scroll(round, *page->tableView(), scale::Frames::kFling, 300);
    }
    // The size reported is buyers and photos together: 13, 130 and 1,300.
    load.report(state, static_cast<double>(buyers + photos));
    frames.report(state);
}
BENCHMARK(BM_ScaleCoursePage)->Apply(scale::multiples);

} // namespace scale_course
