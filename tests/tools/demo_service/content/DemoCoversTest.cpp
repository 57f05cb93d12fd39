// Every demo live, course, podcast, program and album shows a cover of its own subject: a picture drawn for it,
// served from the service's files, never a person's portrait or a plain banner.
#include "DemoAccounts.h"
#include "DemoCatalogue.h"
#include "DemoCourses.h"
#include "DemoMoneyStore.h"
#include "DemoPodcasts.h"
#include "DemoPrograms.h"
#include "DemoTargets.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kFixtures = MORAVIN_DEMO_FIXTURES_DIR;

// Parsing throws on a missing or broken file, so a test can't go on with an empty document.
nlohmann::json fixture(const std::string& name) {
    std::ifstream in(kFixtures / "api" / name);
    return nlohmann::json::parse(in);
}

// The file a "{base}/files/NAME" address names, or an empty name when the address is not one of those.
std::string servedFile(const std::string& address) {
    // rfind from position 0 can only match at the very start, which makes it a prefix test.
    // "{base}/files/cover_a.png" gives "cover_a.png"; any other address gives an empty name, which
    // expectCover then refuses.
    const std::string prefix = "{base}/files/";
    return address.rfind(prefix, 0) == 0 ? address.substr(prefix.size()) : std::string();
}

// A cover is one of the drawn cover_*.png files, a PNG wide enough for a cover.
void expectCover(const std::string& address, const std::string& whose) {
    const std::string name = servedFile(address);
    // A failed ASSERT leaves only this helper, so the calling test goes on to its next cover and
    // one run reports every bad one.
    ASSERT_EQ(name.rfind("cover_", 0), 0u) << whose << ": " << address;
    std::ifstream in(kFixtures / "files" / name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The reads below reach byte 23: 8 bytes of PNG signature, 8 of the first chunk's length and
    // type, then 4 of width and 4 of height.
    ASSERT_GE(bytes.size(), 24u) << whose << ": " << name;
    EXPECT_EQ(bytes.compare(1, 3, "PNG"), 0) << name;
    // PNG stores its numbers with the highest byte first. Each char goes through uint8_t because a
    // signed char of 0x80 or more would otherwise fill the upper bits. The bytes 00 00 02 58 give
    // 2 * 256 + 88 = 600.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    // The width is at offset 16 and the height at 20, so a square picture fails as well as an
    // upright one.
    EXPECT_GT(be32(16), be32(20)) << name << " is not a landscape picture";
    EXPECT_GE(be32(16), 600u) << name;
}

TEST(DemoCoversTest, EveryLiveHasACoverOfItsOwn) {
    const auto lives = fixture("ugc/livecast/demo_lives.json").at("lives");
    // With no lives at all the loop would check nothing and the two sizes compared at the end
    // would agree at 0.
    ASSERT_FALSE(lives.empty());
    std::set<std::string> covers;
    for (const auto& live : lives) {
        const auto title = live.at("title").get<std::string>();
        const auto cover = live.at("avatar").get<std::string>();
        expectCover(cover, title);
        covers.insert(cover);
    }
    // The set drops repeats, so it is as large as the list only when no two lives name the same
    // file.
    EXPECT_EQ(covers.size(), lives.size()) << "two lives share a cover";
}

TEST(DemoCoversTest, EveryCourseAndShelfShowsADrawnCover) {
    const auto catalogue = fixture("ugc/curriculum/demo_catalogue.json");
    for (const auto& course : catalogue.at("courses")) {
        const auto title = course.at("title").get<std::string>();
        // Gathers every address the course may be shown with, from either list and in both sizes,
        // so a drawn thumbnail can't hide a full-size picture that is not a cover.
        std::vector<std::string> pictures;
        for (const char* key : {"pictures", "avatars"})
            if (course.contains(key))
                for (const auto& picture : course.at(key))
                    for (const char* size : {"tiny", "origin"})
                        pictures.push_back(picture.at(size).get<std::string>());
        // The banner is optional: a missing or empty one is left out rather than failed as a bad
        // address.
        if (!course.value("bannerurl", std::string()).empty())
            pictures.push_back(course.at("bannerurl").get<std::string>());
        // A course without a single picture would pass the loop below unchecked.
        ASSERT_FALSE(pictures.empty()) << title;
        for (const auto& picture : pictures)
            expectCover(picture, title);
    }
    for (const char* list : {"categories", "groups"})
        for (const auto& shelf : catalogue.at(list))
            expectCover(shelf.at("avatar").get<std::string>(), shelf.at("title").get<std::string>());
}

// The covers of a program or podcast as its list sends them: its pictures, or a video's cover.
std::vector<std::string> coversOf(const nlohmann::json& item) {
    // Returns an empty list when the item has neither field, which the caller reports as a missing
    // cover. A picture lacking one of its sizes throws through at().
    std::vector<std::string> covers;
    if (item.contains("pictures"))
        for (const auto& picture : item.at("pictures"))
            for (const char* size : {"tiny", "origin"})
                covers.push_back(picture.at(size).get<std::string>());
    if (item.contains("cover"))
        covers.push_back(item.at("cover").get<std::string>());
    return covers;
}

// The programs, their albums and the demo teacher's first podcasts are made by the service itself.
TEST(DemoCoversTest, EveryProgramAlbumAndPodcastShowsADrawnCover) {
    testing_support::TempDir state;
    // The options of both installs below keep its address, so it is declared before the handlers
    // and outlives them.
    demo::DemoAccounts accounts(state.path() / "accounts.json");
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, demo::DemoUploadHandler> uploads;
    demo::DemoProgramsOptions programs;
    programs.accounts = &accounts;
    programs.publisher = demo::DemoAccounts::kDemoTeacherMid;
    demo::installProgramHandlers(handlers, programs);
    demo::DemoPodcastsOptions podcasts;
    podcasts.accounts = &accounts;
    podcasts.seedTeacher = demo::DemoAccounts::kDemoTeacherMid;
    demo::installPodcastHandlers(handlers, uploads, podcasts);

    // Asked as account 0, so the covers are checked as someone without an account of their own
    // gets them.
    const auto albums = handlers.at("ugc/prog/catelist")(nlohmann::json::object(), 0).data.at("ent").at("items");
    ASSERT_FALSE(albums.empty());
    for (const auto& album : albums)
        for (const char* key : {"avatar", "bkgimg"})
            expectCover(album.at(key).get<std::string>(), album.at("title").get<std::string>());

    // Programs and podcasts answer in the same shape, so one loop serves both; the trace names the
    // list that failed.
    for (const char* list : {"ugc/prog/getall", "ugc/live/getall"}) {
        SCOPED_TRACE(list);
        const auto items = handlers.at(list)(nlohmann::json::object(), 0).data.at("ent").at("items");
        ASSERT_FALSE(items.empty());
        for (const auto& item : items) {
            const auto title = item.at("title").get<std::string>();
            const auto covers = coversOf(item);
            EXPECT_FALSE(covers.empty()) << title << " has no cover";
            for (const auto& cover : covers)
                expectCover(cover, title);
        }
    }
}

} // namespace

// A target's recommended courses name their teachers with their pictures, the catalogue's teachers as well as the
// accounts: a course row is never a grey stand-in for a teacher every other screen shows.
TEST(DemoCoversTest, ATargetsRecommendedCoursesShowTheirTeachersPictures) {
    testing_support::TempDir state;
    demo::DemoAccounts accounts(state.path() / "accounts.json");
    const std::map<std::string, nlohmann::json> fixtures = {
        {"ugc/curriculum/demo_catalogue", fixture("ugc/curriculum/demo_catalogue.json")},
        {"ugc/curriculum/demo_catalogue_lists", fixture("ugc/curriculum/demo_catalogue_lists.json")},
        {"recommend/demo_teachers", fixture("recommend/demo_teachers.json")}};
    demo::DemoMoneyStore store(state.path() / "money.db");
    std::map<std::string, demo::DemoHandler> handlers;
    // Handed over by the course handlers through the callback in their options and then moved into
    // the catalogue handlers. The course handlers must therefore be installed first, or the
    // catalogue would get an empty one.
    demo::DemoCourseWalk walk;
    demo::installCourseHandlers(
        handlers, fixtures,
        {state.path() / "courses.json", &accounts, nullptr, &store, nullptr, {}, {}, [&walk](auto w) {
             walk = std::move(w);
         }});
    demo::installCatalogueHandlers(handlers, fixtures, std::move(walk));
    auto targets = demo::installTargetHandlers(handlers, fixtures,
                                               {state.path() / "targets.json", &accounts, [] { return 1700000000; }});
    size_t checked = 0;
    // Walks the catalogue itself and not a reply, so a course's teacher is known independently of
    // what the service sends.
    for (const auto& course : fixtures.at("ugc/curriculum/demo_catalogue").at("courses")) {
        // Only courses of type 0 are checked; one without a type counts as 0.
        if (course.value("ctype", 0) != 0)
            continue;
        const auto title = course.at("title").get<std::string>();
        // Asks for the course's own subject and sub-subject, which makes its teacher one of the
        // people the reply has to name.
        const auto reply = handlers.at("ugc/curriculum/target/list")(
            {{"category", course.at("category2")}, {"subcategory", course.at("subCategory2")}, {"offset", 0}}, 0);
        ASSERT_EQ(reply.ret, 1) << title;
        const auto teacher = course.at("uid").get<int64_t>();
        // Needed beside the checks inside the loop, which say nothing when the teacher is absent
        // from the users altogether.
        bool found = false;
        for (const auto& user : reply.data.at("ext").at("users"))
            if (user.value("id", int64_t{0}) == teacher) {
                found = true;
                EXPECT_FALSE(user.value("avatar", std::string()).empty()) << title << ": " << user.dump();
                EXPECT_FALSE(user.value("name", std::string()).empty()) << title;
            }
        EXPECT_TRUE(found) << title;
        ++checked;
    }
    // If every course were skipped above, the test would otherwise pass without having looked at
    // one teacher.
    EXPECT_GT(checked, 0u);
}
