/*
 * Measures what it costs to turn a page of teacher records from JSON into models, at 10, 100 and
 * 1,000 records. Each benchmark starts from the reply teacherPage builds. Two of them dump it to
 * text before timing and parse that text on every pass, one going on to map the items, so the gap
 * between the two is roughly the mapping. The third hands the parsed tree to a list model whose
 * request is answered from memory. The keys teacherPage writes and the paths the models declare
 * must change together.
 */
#include "Base/QBListModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

class BenchAvatar : public QBModelOf<BenchAvatar, QBModel, "BenchAvatar"> {
public:
    int64_t width = 0;
    int64_t height = 0;
    std::string thumbUrl;
    std::string oriUrl;
    // Paths start inside the avatar's own object, because the teacher maps that object as a whole:
    // "tiny.w" here, not "avatar.tiny.w".
    static void describeProperties(QBPropertyTable<BenchAvatar>& table) {
        table.property("width", &BenchAvatar::width, {.server = {"tiny.w"}})
            .property("height", &BenchAvatar::height, {.server = {"tiny.h"}})
            .property("thumbUrl", &BenchAvatar::thumbUrl, {.server = {"tiny.url"}})
            .property("oriUrl", &BenchAvatar::oriUrl, {.server = {"origin.url"}});
    }
};

// The fields mix integers, floating point, a bool, strings, an array and a nested model, so one
// record takes the mapping through each of these kinds.
class BenchTeacher : public QBModelOf<BenchTeacher, QBModel, "BenchTeacher"> {
public:
    int64_t uid = 0;
    std::string name;
    std::string sign;
    double price = 0;
    int64_t status = 0;
    int64_t followers = 0;
    float score = 0;
    bool online = false;
    std::string country;
    std::vector<std::string> tags;
    std::shared_ptr<BenchAvatar> avatar;
    static void describeProperties(QBPropertyTable<BenchTeacher>& table) {
        table.property("uid", &BenchTeacher::uid, {.server = {"uid"}})
            .property("name", &BenchTeacher::name, {.server = {"profile.name"}})
            .property("sign", &BenchTeacher::sign, {.server = {"profile.sign"}})
            .property("price", &BenchTeacher::price, {.server = {"price.minute"}})
            .property("status", &BenchTeacher::status, {.server = {"status"}})
            .property("followers", &BenchTeacher::followers, {.server = {"stat.followers"}})
            .property("score", &BenchTeacher::score, {.server = {"stat.score"}})
            .property("online", &BenchTeacher::online, {.server = {"online"}})
            .property("country", &BenchTeacher::country, {.server = {"profile.country"}})
            .property("tags", &BenchTeacher::tags, {.server = {"tags"}})
            .property("avatar", &BenchTeacher::avatar, {.server = {"avatar"}});
    }
};

class BenchList : public QBModelOf<BenchList, QBListModel, "BenchList"> {
public:
    json reply;
    const QBModelClass* itemClass() const override { return &BenchTeacher::modelClass(); }
    // Stands in for the network: the parameters and the failure block are ignored, and success
    // runs before this returns. The list's handling of the reply therefore falls inside the timed
    // call, and there is no pending request to return a handle for.
    std::shared_ptr<QBRequestHandle> postWithParameters(json, ResponseBlock success, FailureBlock) override {
        success(reply);
        return nullptr;
    }
};

json teacherPage(int count) {
    auto items = json::array();
    for (int i = 0; i < count; ++i) {
        // Values vary with i but are the same on every run. For i = 1: uid 100001, price 1.21,
        // status 2, followers 1001, online false.
        items.push_back({
            {"uid", 100000 + i},
            {"profile",
             {{"name", "Teacher " + std::to_string(i)},
              {"sign", "Patient and kind, ten years"},
              {"country", "Philippines"}}},
            {"price", {{"minute", 1.2 + i * 0.01}}},
            {"status", i % 3 + 1},
            {"stat", {{"followers", 1000 + i}, {"score", 4.8}}},
            {"online", i % 2 == 0},
            {"tags", {"kids", "phonics", "grammar"}},
            {"avatar",
             {{"tiny", {{"w", 120}, {"h", 120}, {"url", "https://img.example/t/" + std::to_string(i)}}},
              {"origin", {{"url", "https://img.example/o/" + std::to_string(i)}}}}},
        });
    }
    return {{"ent", {{"offset", count}, {"more", true}, {"items", items}}}, {"ext", {{"users", json::array()}}}};
}

// Baseline: parsing the page's text alone.
void BM_MapBaselineParse(benchmark::State& state) {
    // Built and dumped before the loop, so the timing covers parsing and freeing the tree but not
    // making the text.
    auto text = teacherPage(static_cast<int>(state.range(0))).dump();
    for (auto _ : state) {
        auto data = json::parse(text);
        benchmark::DoNotOptimize(data);
    }
    // Counts teachers, not pages, so the rates at the three sizes can be compared: 50 passes at
    // 100 count as 5,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapBaselineParse)->Arg(10)->Arg(100)->Arg(1000);

// Reply text to models: what a list screen pays for each page.
void BM_MapTeacherPageFromText(benchmark::State& state) {
    auto text = teacherPage(static_cast<int>(state.range(0))).dump();
    for (auto _ : state) {
        auto data = json::parse(text);
        // On a non-const json, operator[] adds a null for a missing key instead of failing, so a
        // key renamed in teacherPage would leave this timing an empty mapping.
        auto models = BenchTeacher::modelsFromResponseJSONArray(data["ent"]["items"]);
        benchmark::DoNotOptimize(models);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapTeacherPageFromText)->Arg(10)->Arg(100)->Arg(1000);

// A parsed page through the list model (mapping, rework, delegates).
void BM_ListModelAppliesPage(benchmark::State& state) {
    // One list serves all passes and its reply is already parsed, so neither creating the list nor
    // parsing text is timed.
    auto list = BenchList::create();
    list->reply = teacherPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        list->getListAtFirst(true, nullptr, nullptr);
        benchmark::DoNotOptimize(list->list().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListModelAppliesPage)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
