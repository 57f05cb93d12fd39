// The demo service's course lookups as teachers add courses: a course page ("ugc/curriculum/detail"), a teacher's
// own list ("ugc/curriculum/get", a page of her ten courses) and the student's course search over the whole
// catalogue, at 10, 100 and 1,000 teacher-made courses of 20 pictures each. A page and a list cost the same
// whatever the catalogue holds; a search looks at each course's title but reads only its page of courses whole.
#include "DemoCatalogue.h"
#include "DemoCourseAuthoring.h"
#include "DemoCourses.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using nlohmann::json;

constexpr int64_t kCoursesPerTeacher = 10;
constexpr int64_t kFirstTeacher = 400000;
constexpr int kPictures = 20;

struct Catalogue {
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::shared_ptr<demo::DemoCourseBook> book;
    int64_t middle = 0;
};

// A catalogue with that many courses made by teachers, ten each, every one with 20 pictures.
std::unique_ptr<Catalogue> catalogueOf(int64_t made) {
    auto c = std::make_unique<Catalogue>();
    const auto file =
        std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api" / "ugc" / "curriculum" / "demo_catalogue.json";
    c->fixtures["ugc/curriculum/demo_catalogue"] = platform::parseJson(platform::readFile(file).value_or("{}"));
    c->book = std::make_shared<demo::DemoCourseBook>(std::filesystem::path(), static_cast<size_t>(kCoursesPerTeacher));
    json pictures = json::array();
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back({{"tiny", "{base}/uploads/0123456789abcdef0123456789abcdef.jpg"},
                            {"origin", "{base}/uploads/0123456789abcdef0123456789abcdef.jpg"}});
    for (int64_t i = 0; i < made; ++i) {
        const int64_t teacher = kFirstTeacher + i / kCoursesPerTeacher;
        auto added = c->book->add({{"uid", teacher},
                                   {"ctype", 0},
                                   {"title", "Storytime " + std::to_string(i)},
                                   {"text", "Picture books read aloud, one story a class."},
                                   {"duration", 3600},
                                   {"price", 4900},
                                   {"category2", 1},
                                   {"subCategory2", 12},
                                   {"pictures", pictures},
                                   {"disp", 2},
                                   {"shut", false},
                                   {"uids", json::array({teacher})}},
                                  teacher);
        if (i == made / 2)
            c->middle = added.kid;
    }
    demo::DemoCourseWalk walk;
    demo::installCourseHandlers(
        c->handlers, c->fixtures,
        {{}, nullptr, {}, nullptr, c->book, [] { return 1700000000; }, {}, [&walk](auto w) { walk = std::move(w); }});
    demo::installCatalogueHandlers(c->handlers, c->fixtures, std::move(walk));
    return c;
}

void BM_CoursePage(benchmark::State& state) {
    auto c = catalogueOf(state.range(0));
    auto& detail = c->handlers["ugc/curriculum/detail"];
    const json body = {{"kid", c->middle}};
    // The first look builds the catalogue's map, as the first request after a change does.
    detail(body, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(detail(body, 0));
    state.SetItemsProcessed(state.iterations());
}

void BM_TeachersOwnList(benchmark::State& state) {
    auto c = catalogueOf(state.range(0));
    auto& list = c->handlers["ugc/curriculum/get"];
    const json body = {{"owner", kFirstTeacher}, {"ctype", 100}, {"offset", 0}};
    list(body, kFirstTeacher);
    for (auto _ : state)
        benchmark::DoNotOptimize(list(body, kFirstTeacher));
    state.SetItemsProcessed(state.iterations() * kCoursesPerTeacher);
}

void BM_CourseSearch(benchmark::State& state) {
    auto c = catalogueOf(state.range(0));
    auto& search = c->handlers["ugc/curriculum/search"];
    const json body = {{"key", "storytime"}, {"offset", 0}};
    search(body, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(search(body, 0));
    // One page of results, whatever the catalogue holds.
    state.SetItemsProcessed(state.iterations());
}

// The map made again after each change: what one more course costs the next reader.
void BM_CoursePageAfterAChange(benchmark::State& state) {
    auto c = catalogueOf(state.range(0));
    auto& detail = c->handlers["ugc/curriculum/detail"];
    const json body = {{"kid", c->middle}};
    json course = detail(body, 0).data["ent"]["info"];
    int64_t n = 0;
    for (auto _ : state) {
        course["title"] = "Storytime again " + std::to_string(++n);
        c->book->keep(course);
        benchmark::DoNotOptimize(detail(body, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CoursePage)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeachersOwnList)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CourseSearch)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoursePageAfterAChange)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
