// A teacher's published booking slots as a student sees them, at 88, 880 and 8,800 half-hour slots (×1, ×10,
// ×100; twenty-four a day from 08:00, so ×100 is a year of them): the screen opened against the loopback fake
// until the slots are laid out day by day, then scrolled and drawn frame by frame.

#include "scale_support.h"

#include "BookingUI/MVBookingScreens.h"
#include "BookingUI/MVOtherScheduleViewController.h"

#include "People/MVUserModel.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "platform/Calendar.h"

#include <nlohmann/json.hpp>

namespace scale_booking {

using nlohmann::json;
using testing_support::FakeReply;

// At 24 slots a day this is three full days and 16 slots of a fourth, so even the smallest load
// spans several days.
constexpr int64_t kBaseSlots = 88;
constexpr int64_t kSlotsPerDay = 24;
// 2024-03-06 10:00 in Shanghai, and that day's 08:00.
constexpr int64_t kNow = 1709690400;
constexpr int64_t kFirstSlot = kNow - 2 * 3600;
constexpr int64_t kTeacher = 3100;
constexpr int64_t kOther = 2002;

json yearOfSlots(int64_t slots) {
    json items = json::array();
    for (int64_t i = 0; i < slots; ++i) {
        // The quotient picks the day and the remainder the half hour. Slot 25 is day 1, half hour
        // 1: 08:30 on the second day. A day's last slot starts at 19:30.
        const int64_t stamp = kFirstSlot + (i / kSlotsPerDay) * 86400 + (i % kSlotsPerDay) * 1800;
        // The first test wins: slots 0, 23 and 161 are the user's own, although 161 is also a
        // multiple of 7. Slot 7 goes to student 2009, and slot 1 stays free with 0.
        const int64_t occupy = i % 23 == 0 ? scale::Round::kMe : i % 7 == 0 ? kOther + i % 40 : 0;
        items.push_back({{"uid", kTeacher}, {"occupy", occupy}, {"stamp", stamp}, {"open", true}});
    }
    json users = json::array(
        {{{"id", kTeacher}, {"name", "Lily"}, {"cate", 2}}, {{"id", scale::Round::kMe}, {"name", "Me"}, {"cate", 1}}});
    // Covers the same 40 ids that the slots draw their occupants from, so no occupant lacks a user
    // entry.
    for (int64_t i = 0; i < 40; ++i)
        users.push_back({{"id", kOther + i}, {"name", "Student " + std::to_string(i)}, {"cate", 1}});
    return {{"ent", {{"items", items}}}, {"ext", {{"users", users}}}};
}

void BM_ScaleBookingSlots(benchmark::State& state) {
    const int64_t slots = kBaseSlots * state.range(0);
    scale::Load load;
    scale::Frames frames;
    for (auto _ : state) {
        scale::Round round;
        // The clock is set to the morning the slots are built around, so the first four slots,
        // 08:00 to 09:30, start before the current time and the rest from it onwards.
        round.clock().set(static_cast<double>(kNow));
        platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
        registerBookingScreens();
        round.service->on(scale::Round::apiPath("reserve/pub/v2"), FakeReply::envelope(yearOfSlots(slots)));
        auto teacher = MVUserModel::create();
        teacher->mid = kTeacher;
        teacher->name = "Lily";
        teacher->identityType = 2;
        auto screen = std::make_shared<MVOtherScheduleViewController>(teacher);
        // The timed part ends only after the loading hint has gone, the queued work has run and
        // the layout is done, so it covers the slots on screen and not just the reply.
        load.time(state, [&] {
            round.navigation->pushViewController(screen, false);
            screen->view();
            round.driver->settle();
            scale::Round::loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; });
            round.driver->runUntilIdle();
            round.window->layoutIfNeeded();
        });
        const auto collection = screen->collectionView();
        // Guards the figures: a collection with fewer than two sections cannot hold several days
        // of slots, so the run is reported as an error.
        if (!collection || collection->numberOfSections() < 2) {
            state.SkipWithError("the slots did not load");
            platform::Calendar::setDefaultTimeZone("");
            return;
        }
        // Leftover work is finished outside the timed load and before the first scroll frame is
        // measured.
        round.settle();
        frames.scroll(round, *collection, scale::Frames::kFling, 300);
        platform::Calendar::setDefaultTimeZone("");
    }
    load.report(state, static_cast<double>(slots));
    frames.report(state);
}
BENCHMARK(BM_ScaleBookingSlots)->Apply(scale::multiples);

} // namespace scale_booking
