// The student's notes list with 10 published notes and 2 drafts, 100 and 20, 1,000 and 200 (×1, ×10, ×100): the
// list opened against the loopback fake and paged to its end as scrolling asks, twenty notes a page; then drafts
// edited one after another as the editor saves them (each edit moves the draft to the top, asks for a save and
// redraws the list); then the list scrolled and drawn frame by frame. Neither a page nor an edit may cost more as
// the notes grow: the counters give the last pages' and the edits' main-thread cost beside the first pages'.

#include "scale_support.h"

#include "NoteUI/MVStudentNoteController.h"

#include "Note/MVMyNoteManager.h"

#include "ui/InfiniteScrolling.h"

#include <nlohmann/json.hpp>

namespace scale_notes {

using nlohmann::json;
using testing_support::FakeReply;

constexpr int64_t kBaseNotes = 10;
constexpr int64_t kBaseDrafts = 2;
constexpr int64_t kPage = 20;
constexpr int64_t kEdits = 30;

json note(int64_t at) {
    static const char* const titles[] = {"Words of the week", "我的英语日记", "Phonics: the long vowels",
                                         "How to ask for directions"};
    static const char* const texts[] = {
        "Monday: sunny, cloudy, rainy. Tuesday: bread, rice, noodles. Wednesday: teacher, classroom, homework.",
        "今天学习了怎样用英语介绍自己的家人，老师说我的发音进步了很多，我要继续努力。",
        "a_e as in cake, i_e as in bike, o_e as in home, u_e as in cube.",
    };
    return {{"lid", 100000 + at},    {"uid", scale::Round::kMe},     {"title", titles[at % 4]},
            {"text", texts[at % 3]}, {"ut", 1700000000 - at * 3600}, {"play", at * 7 % 5000},
            {"replycn", at % 13}};
}

void BM_ScaleNotesList(benchmark::State& state) {
    const int64_t notes = kBaseNotes * state.range(0);
    const int64_t drafts = kBaseDrafts * state.range(0);
    scale::Load load;
    scale::Frames frames;
    std::vector<double> firstPages, lastPages, edits;
    for (auto _ : state) {
        scale::Round round;
        round.service->on(scale::Round::apiPath("ugc/note/get"), [notes](const testing_support::ReceivedRequest& r) {
            const int64_t offset =
                std::clamp<int64_t>(r.json.value_or(json::object()).value("offset", int64_t{0}), 0, notes);
            json items = json::array();
            for (int64_t at = offset; at < std::min(notes, offset + kPage); ++at)
                items.push_back(note(at));
            const int64_t next = offset + static_cast<int64_t>(items.size());
            return FakeReply::envelope(
                {{"ent", {{"offset", next}, {"more", next < notes}, {"items", items}}},
                 {"ext", {{"users", json::array({{{"id", scale::Round::kMe}, {"name", "Me"}}})}}}});
        });
        auto manager = MVMyNoteManager::sharedManager();
        for (int64_t i = 0; i < drafts; ++i)
            manager->createDraftNoteWithTitle("Draft " + std::to_string(i), "A few words to finish later.", {});
        round.settle();
        auto list = std::make_shared<MVStudentNoteController>();
        std::vector<double> pages;
        load.time(state, [&] {
            round.navigation->pushViewController(list, false);
            list->view();
            round.driver->runUntilIdle();
            if (!scale::Round::loop().runUntil([&] { return !manager->list().empty(); }))
                return;
            round.window->layoutIfNeeded();
            while (manager->hasMore()) {
                const size_t before = manager->list().size();
                const double cpuStart = scale::threadCpuMillis();
                ui::InfiniteScrollingView::of(*list->tableView())->triggerInfiniteScrolling();
                if (!scale::Round::loop().runUntil([&] { return manager->list().size() > before; }))
                    return;
                round.window->layoutIfNeeded();
                scale::Round::loop().advance(1.0 / 60);
                round.driver->runUntilIdle();
                round.window->layoutIfNeeded();
                pages.push_back(scale::threadCpuMillis() - cpuStart);
            }
        });
        if (manager->list().size() != static_cast<size_t>(notes) ||
            manager->draftNoteList.size() != static_cast<size_t>(drafts)) {
            state.SkipWithError("the notes did not load");
            return;
        }
        firstPages.push_back(scale::meanOfFirst(pages, 5));
        lastPages.push_back(scale::meanOfLast(pages, 5));
        round.settle();
        // The oldest draft each time, so every edit moves a draft from the bottom of the drafts to the top.
        std::vector<double> roundEdits;
        for (int64_t i = 0; i < kEdits; ++i) {
            const double cpuStart = scale::threadCpuMillis();
            const auto oldest = manager->draftNoteList.back();
            manager->updateDraftNoteWithDraftId(oldest->draftId, oldest->title, oldest->content + " More.", {});
            round.window->layoutIfNeeded();
            scale::Round::loop().advance(1.0 / 60);
            round.driver->runUntilIdle();
            round.window->layoutIfNeeded();
            roundEdits.push_back(scale::threadCpuMillis() - cpuStart);
        }
        edits.push_back(scale::percentile(roundEdits, 0.5));
        round.settle();
        frames.scroll(round, *list->tableView(), scale::Frames::kFling, 300);
    }
    load.report(state, static_cast<double>(notes + drafts));
    frames.report(state);
    state.counters["page_cpu_ms_first"] = scale::percentile(firstPages, 0.5);
    state.counters["page_cpu_ms_at_end"] = scale::percentile(lastPages, 0.5);
    state.counters["draft_edit_cpu_ms"] = scale::percentile(edits, 0.5);
}
BENCHMARK(BM_ScaleNotesList)->Apply(scale::multiples);

} // namespace scale_notes
