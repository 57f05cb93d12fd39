// The demo catalogue as the running programs ask it: the kids home's subject, enough subjects for the course tab's
// "更多", course search in the combined search, the head and special-offer paths, the target's recommended courses
// with their prices, and the comment notices every commented host sends its owner.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kCatalogueServiceSalt[] = "Kt5mW2qRx8Lc4Vn7Zb3p";
// The subject the kids edition's home shows as its course page.
constexpr int64_t kKidsSubject = 6;

class DemoCatalogueTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        demo::DemoServiceOptions options;
        options.clock = [this] { return now; };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCatalogueServiceSalt, std::move(options));
        student = testing_support::demoAccountOf(demo::DemoAccounts::kDemoPhone, 1);
        lily = testing_support::demoAccountOf(demo::DemoAccounts::kDemoTeacherPhone, 2);
        ASSERT_GT(student.mid, 0);
        ASSERT_GT(lily.mid, 0);
    }

    void TearDown() override {
        service.stop();
        PlatformTest::TearDown();
    }

    // The reply's data as that account; an empty object when refused.
    json post(const testing_support::DemoAccount& who, const std::string& path, const json& body = json::object()) {
        auto outcome = testing_support::demoPostAs(*account, who, path, body);
        EXPECT_TRUE(outcome) << path << ": " << outcome.message();
        return outcome.data.value_or(json::object());
    }

    static std::vector<int64_t> ids(const json& items, const char* key = "kid") {
        std::vector<int64_t> found;
        for (const auto& item : items)
            found.push_back(item.value(key, int64_t{0}));
        return found;
    }

    // The courses of a subject of that type (0 teacher-made, 1 official; none: both) as the subject page asks for
    // them.
    json subjectPage(int64_t subject, std::optional<int> type = std::nullopt) {
        json body = {{"category2", subject}, {"subcategory2", 0}, {"offset", 0}};
        if (type)
            body["ctype"] = *type;
        return post(student, "ugc/curriculum/banner", body);
    }

    // Every message of the account's chat sync.
    std::vector<json> synced(const testing_support::DemoAccount& who) {
        std::vector<json> messages;
        int64_t after = 0;
        for (int pages = 0; pages < 50; ++pages) {
            const json ent = post(who, "im/sync_msgs", {{"max_msgid", after}}).value("ent", json::object());
            for (const auto& message : ent.value("msgs", json::array()))
                messages.push_back(message);
            after = ent.value("bmsgid", int64_t{0});
            if (!ent.value("more", false))
                break;
        }
        return messages;
    }

    double now = 1000;
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    testing_support::DemoAccount student, lily;
};

} // namespace

TEST_F(DemoCatalogueTest, TheKidsHomesSubjectHasItsSubSubjectsAndCoursesOfBothKinds) {
    bool listed = false;
    const json subjects = post(student, "ugc/curriculum/catelist", {{"offset", 0}, {"version", 1}})["ent"]["items"];
    for (const auto& subject : subjects)
        listed = listed || subject.value("ccid", int64_t{0}) == kKidsSubject;
    EXPECT_TRUE(listed);

    const json official = subjectPage(kKidsSubject, 1);
    const json category = official["ext"].value("category", json::object());
    EXPECT_EQ(category.value("ccid", int64_t{0}), kKidsSubject);
    EXPECT_GE(category.value("subCategorys", json::array()).size(), 2u);
    EXPECT_FALSE(official["ent"]["items"].empty());
    const json teachers = subjectPage(kKidsSubject, 0);
    ASSERT_FALSE(teachers["ent"]["items"].empty());
    // Each teacher-made course comes with its teacher and the teacher's price.
    for (const auto& course : teachers["ent"]["items"]) {
        const int64_t owner = course.value("uid", int64_t{0});
        const auto people = ids(teachers["ext"]["users"], "id");
        EXPECT_NE(std::find(people.begin(), people.end(), owner), people.end()) << course.value("title", "");
        bool priced = false;
        for (const auto& dur : teachers["ext"]["durs"])
            priced = priced || (dur.value("uid", int64_t{0}) == owner && dur.value("price", int64_t{0}) > 0);
        EXPECT_TRUE(priced) << course.value("title", "");
    }
}

TEST_F(DemoCatalogueTest, TheCourseTabHasMoreSubjectsThanItsGridShowsEachWithCoursesAndACover) {
    // The head of the course tab and today's special offers, at the service's own paths.
    const json head = post(student, "ugc/curriculum/group/spec", {{"version", 1}}).value("ent", json::object());
    EXPECT_FALSE(post(student, "ugc/curriculum/spec", {{"offset", 0}})["ent"]["items"].empty());
    for (const char* gone : {"ugc/curriculum/special", "ugc/curriculum/group/special"}) {
        account->midValue = student.mid;
        account->tokenValue = student.token;
        EXPECT_EQ(testing_support::demoPost(gone, json::object()).ret(), demo::kRetNotServed) << gone;
    }

    // More than the two rows of four: the grid ends with "更多".
    const json subjects = head.value("cate", json::array());
    EXPECT_GT(subjects.size(), 8u);
    std::set<std::string> covers;
    for (const auto& subject : subjects) {
        const int64_t id = subject.value("ccid", int64_t{0});
        SCOPED_TRACE(id);
        const std::string cover = subject.value("avatar", "");
        EXPECT_NE(cover.find("/files/cover_"), std::string::npos) << cover;
        covers.insert(cover);
        // Its courses, as many as it says it has.
        const size_t courses = subjectPage(id)["ent"]["items"].size();
        EXPECT_GT(courses, 0u);
        EXPECT_EQ(static_cast<int64_t>(courses), subject.value("cn", int64_t{-1}));
    }
    EXPECT_EQ(covers.size(), subjects.size()) << "two subjects share a picture";
}

TEST_F(DemoCatalogueTest, EveryCourseCostsWholeYuanSoItsRowsShowItsPrice) {
    // The rows show whole yuan; a price with cents would show less than it costs.
    size_t seen = 0;
    const json subjects = post(student, "ugc/curriculum/group/spec", {{"version", 1}})["ent"]["cate"];
    for (const auto& subject : subjects) {
        const json courses = subjectPage(subject.value("ccid", int64_t{0}))["ent"]["items"];
        for (const auto& course : courses) {
            ++seen;
            EXPECT_EQ(course.value("price", int64_t{-1}) % 100, 0) << course.value("title", "");
            EXPECT_EQ(course.value("normalPrice", int64_t{0}) % 100, 0) << course.value("title", "");
        }
    }
    EXPECT_GT(seen, 0u);
    // The demo student's first purchase was bought at its course's price.
    const json bought = post(student, "ugc/curriculum/buylist", {{"owner", student.mid}, {"offset", 0}});
    EXPECT_FALSE(bought["ent"]["items"].empty());
    for (const auto& purchase : bought["ent"]["items"])
        EXPECT_EQ(purchase.value("price", int64_t{-1}) % 100, 0) << purchase.dump();
}

TEST_F(DemoCatalogueTest, TheCombinedSearchFindsCoursesByTitleWithTheirTeachersAndPrices) {
    const json paged = post(student, "ugc/curriculum/search", {{"key", "phonics"}, {"offset", 0}});
    const auto all = ids(paged["ent"]["items"]);
    ASSERT_GT(all.size(), 1u);

    for (const char* key : {"phonics", "PHONICS"}) {
        SCOPED_TRACE(key);
        const json group = post(student, "account/search/combine", {{"key", key}})["ent"]["curriculum"]["data"];
        const json& items = group["ent"]["items"];
        ASSERT_FALSE(items.empty());
        // The first courses of the full search, and whether it holds more.
        const auto shown = ids(items);
        EXPECT_LE(shown.size(), 3u);
        EXPECT_EQ(shown, std::vector<int64_t>(all.begin(), all.begin() + static_cast<long>(shown.size())));
        EXPECT_EQ(group["ent"].value("more", false), all.size() > shown.size());
        bool songs = false;
        for (const auto& course : items) {
            songs = songs || course.value("title", "") == "Phonics Songs";
            const int64_t owner = course.value("uid", int64_t{0});
            if (course.value("ctype", 0) != 0)
                continue;
            bool person = false, priced = false;
            for (const auto& user : group["ext"]["users"])
                person = person || user.value("id", int64_t{0}) == owner;
            for (const auto& dur : group["ext"]["durs"])
                priced = priced || (dur.value("uid", int64_t{0}) == owner && dur.value("price", int64_t{0}) > 0);
            EXPECT_TRUE(person && priced) << course.value("title", "");
        }
        EXPECT_TRUE(songs);
    }

    // Nothing found, a keyword too long to hold, and the teachers' groups as before.
    for (const json& key : {json("no such course at all"), json(std::string(300, 'a')), json(5)}) {
        const json ent = post(student, "account/search/combine", {{"key", key}})["ent"];
        EXPECT_TRUE(ent["curriculum"]["data"]["ent"]["items"].empty()) << key.dump();
        EXPECT_FALSE(ent["curriculum"]["data"]["ent"].value("more", true));
    }
    EXPECT_FALSE(
        post(student, "account/search/combine", {{"key", "emma"}})["ent"]["name"]["data"]["ent"]["items"].empty());
}

TEST_F(DemoCatalogueTest, ATargetsRecommendedCoursesCarryTheirTeachersPrices) {
    const json reply =
        post(student, "ugc/curriculum/target/list", {{"category", 1}, {"subcategory", 11}, {"offset", 0}});
    const json& items = reply["ent"]["items"];
    ASSERT_FALSE(items.empty());
    for (const auto& course : items) {
        const int64_t owner = course.value("uid", int64_t{0});
        if (owner <= 0)
            continue;
        bool priced = false;
        for (const auto& dur : reply["ext"].value("durs", json::array()))
            priced = priced || (dur.value("uid", int64_t{0}) == owner && dur.value("price", int64_t{0}) > 0);
        EXPECT_TRUE(priced) << course.value("title", "");
    }
}

TEST_F(DemoCatalogueTest, EveryCommentedHostTellsItsOwner) {
    // A note of the student's, commented on by Lily; Lily's first audio post and a program she publishes,
    // commented on by the student.
    const int64_t note =
        post(student, "ugc/note/add", {{"title", "Animals"}, {"text", "cat, dog, duck"}})["ent"]["info"].value(
            "lid", int64_t{0});
    ASSERT_GT(note, 0);
    const json podcasts = post(student, "ugc/live/get", {{"owner", lily.mid}, {"offset", 0}})["ent"]["items"];
    ASSERT_FALSE(podcasts.empty());
    const int64_t podcast = podcasts[0].value("lid", int64_t{0});
    const json programs = post(student, "ugc/prog/getall", {{"stype", 1}, {"offset", 0}})["ent"]["items"];
    ASSERT_FALSE(programs.empty());
    const int64_t program = programs[0].value("lid", int64_t{0});
    EXPECT_EQ(programs[0].value("uid", int64_t{0}), lily.mid);

    struct Case {
        const char* path;
        int64_t target;
        testing_support::DemoAccount commenter, owner;
        int64_t noticeType;
    };
    const std::vector<Case> cases = {
        {"ugc/note/reply", note, lily, student, 10003},
        {"ugc/live/reply", podcast, student, lily, 10002},
        {"ugc/prog/reply", program, student, lily, 10005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string text = std::string("About ") + c.path;
        const json comment =
            post(c.commenter, c.path, {{"lid", c.target}, {"replied", 0}, {"text", text}})["ent"]["info"];
        ASSERT_GT(comment.value("cid", int64_t{0}), 0);
        std::vector<json> notices;
        for (const auto& message : synced(c.owner))
            if (message.value("ctype", 0) == 10001 && message.value("mtype", 0) == c.noticeType)
                notices.push_back(message);
        ASSERT_EQ(notices.size(), 1u);
        // What the notice row shows and opens: the commenter, the comment, its time and the commented object.
        EXPECT_EQ(notices[0].value("uid", int64_t{0}), c.commenter.mid);
        EXPECT_GT(notices[0].value("ct", int64_t{0}), 0);
        const json content = json::parse(notices[0].value("content", std::string("{}")));
        EXPECT_EQ(content.value("cid", int64_t{0}), comment.value("cid", int64_t{0}));
        EXPECT_EQ(content.value("lid", int64_t{0}), c.target);
        EXPECT_EQ(content.value("content", ""), text);
        // The commenter hears nothing of their own comment.
        for (const auto& message : synced(c.commenter))
            EXPECT_NE(message.value("mtype", 0), c.noticeType);
    }

    // The owner commenting on their own note tells nobody; an object that does not exist takes no comment.
    post(student, "ugc/note/reply", {{"lid", note}, {"replied", 0}, {"text", "mine"}});
    size_t noteNotices = 0;
    for (const auto& message : synced(student))
        noteNotices += message.value("mtype", 0) == 10003;
    EXPECT_EQ(noteNotices, 1u);
    for (const char* path : {"ugc/note/reply", "ugc/live/reply", "ugc/prog/reply"}) {
        account->midValue = student.mid;
        account->tokenValue = student.token;
        EXPECT_FALSE(testing_support::demoPost(path, {{"lid", 987654321}, {"replied", 0}, {"text", "hi"}})) << path;
    }
}
