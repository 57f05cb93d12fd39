// One account's flood of notes, comments, podcasts or targets is held to that account's own limit and refused past
// it: nothing another account wrote is ever dropped to make room. The targets' hours are refused out of their range,
// and the invitation counts the people who set targets.

#include "DemoAccounts.h"
#include "DemoComments.h"
#include "DemoNotes.h"
#include "DemoPodcasts.h"
#include "DemoTargets.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace author_limits_test {

constexpr int64_t kNow = 1700000000;
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
// Someone new, who floods.
constexpr int64_t kFlooder = 990001;

// Holds the accounts and the empty handler maps; each test installs just the handlers it floods,
// with its own options.
class DemoAuthorLimitsTest : public testing_support::PlatformTest {
protected:
    // An unknown path fails the test but still returns an error reply, so the caller goes on
    // without calling through an end iterator.
    demo::DemoReply ask(const std::string& path, const json& body, int64_t mid) {
        auto it = handlers.find(path);
        EXPECT_NE(it, handlers.end()) << path;
        return it == handlers.end() ? demo::DemoReply::error(-1, "none") : it->second(body, mid);
    }

    // Asks the same request again and again; the refusals' messages by count.
    std::map<std::string, int> flood(const std::string& path, int times, const std::function<json(int)>& body,
                                     int64_t mid) {
        // Accepted requests leave no trace here. A test that finds a single entry therefore knows
        // that every refusal gave the same reason, and its count is the number of tries minus the
        // number kept.
        std::map<std::string, int> refused;
        for (int i = 0; i < times; ++i) {
            auto reply = ask(path, body(i), mid);
            if (reply.ret != 1)
                ++refused[reply.msg];
        }
        return refused;
    }

    static json fixture(const std::string& name) {
        // A file that can't be read gives an empty object and not a failure here, so a missing
        // fixture shows up later, in what the handlers answer.
        auto bytes = platform::readFile(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api" / (name + ".json"));
        return bytes ? platform::parseJson(*bytes) : json::object();
    }

    testing_support::TempDir state;
    // The member order is needed: the accounts open a file in the folder above, and the student
    // below is looked up in these accounts.
    std::unique_ptr<demo::DemoAccounts> accounts = std::make_unique<demo::DemoAccounts>(state.path() / "state.json");
    // value() throws when the lookup gives no account, so no test runs with a made-up student id.
    int64_t student =
        accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1).value().mid;
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, demo::DemoUploadHandler> uploads;
};

TEST_F(DemoAuthorLimitsTest, ANewStudentsNoteFloodLeavesTheDemoStudentsNote) {
    demo::DemoNotesOptions options;
    options.accounts = accounts.get();
    options.now = [] { return kNow; };
    demo::installNoteHandlers(handlers, options);
    // Written before the flood, which makes it the oldest note: a store that made room by dropping
    // the oldest would lose this one first.
    auto mine = ask("ugc/note/add", {{"title", "My first note"}, {"text", "cat, hat"}}, student);
    ASSERT_EQ(mine.ret, 1) << mine.msg;
    const int64_t note = mine.data["ent"]["info"].value("lid", int64_t{0});

    // Of 5001 tries the first 1000 are kept, so 4001 come back refused, all with the same message.
    auto refused = flood(
        "ugc/note/add", 5001,
        [](int i) {
            return json{{"title", std::to_string(i)}};
        },
        kFlooder);
    auto kept = ask("ugc/note/detail", {{"lid", note}}, student);
    EXPECT_EQ(kept.ret, 1) << kept.msg;
    EXPECT_EQ(ask("ugc/note/get", {{"owner", student}}, student).data["ent"]["items"].size(), 1u);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.begin()->first, "笔记太多了");
    EXPECT_EQ(refused.begin()->second, 5001 - 1000);

    // Deleting one of her own makes room for one more of her own.
    const auto own = ask("ugc/note/get", {{"owner", kFlooder}}, kFlooder).data["ent"]["items"];
    // Guards own[0] below. Deleting one brings the flooder from 1000 to 999, the next add fills
    // the place again, and the one after that is refused.
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(ask("ugc/note/del", {{"lid", own[0]["lid"]}}, kFlooder).ret, 1);
    EXPECT_EQ(ask("ugc/note/add", {{"title", "again"}}, kFlooder).ret, 1);
    EXPECT_NE(ask("ugc/note/add", {{"title", "one too many"}}, kFlooder).ret, 1);
}

TEST_F(DemoAuthorLimitsTest, ACommentFloodLeavesLilysCommentAndIsHeldUnderOneObjectToo) {
    demo::DemoCommentsOptions options;
    options.accounts = accounts.get();
    options.now = [] { return kNow; };
    auto comments = demo::installCommentHandlers(handlers, options);
    auto lilys = ask("ugc/live/reply", {{"lid", 1}, {"replied", 0}, {"text", "Thank you all!"}}, kLily);
    ASSERT_EQ(lilys.ret, 1) << lilys.msg;

    // Spread over many podcasts: held by the flooder's own limit over all of them.
    auto spread = flood(
        "ugc/live/reply", 20001,
        [](int i) {
            return json{{"lid", 100 + i % 60}, {"replied", 0}, {"text", "spam"}};
        },
        kFlooder);
    auto page = ask("ugc/live/reply/get", {{"lid", 1}}, kLily);
    ASSERT_EQ(page.data["ent"]["items"].size(), 1u);
    EXPECT_EQ(page.data["ent"]["items"][0].value("text", ""), "Thank you all!");
    EXPECT_EQ(comments->count(demo::DemoCommentKind::Podcast, 1), 1);
    ASSERT_EQ(spread.size(), 1u);
    EXPECT_EQ(spread.begin()->first, "评论太多了");
    // 5000 are kept, so 15001 are refused.
    EXPECT_EQ(spread.begin()->second, 20001 - 5000);

    // On one object: the flooder's limit there, while Lily still comments on it.
    auto here = flood(
        "ugc/prog/reply", 600,
        [](int) {
            return json{{"lid", 7}, {"replied", 0}, {"text", "spam"}};
        },
        kFlooder - 1);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here.begin()->first, "这里的评论太多了");
    EXPECT_EQ(here.begin()->second, 100);
    EXPECT_EQ(ask("ugc/prog/reply", {{"lid", 7}, {"replied", 0}, {"text", "Lovely"}}, kLily).ret, 1);
    // The second flooder's 500 and Lily's one: her comment goes in although the object already
    // holds a full share from someone else.
    EXPECT_EQ(comments->count(demo::DemoCommentKind::Program, 7), 501);
}

TEST_F(DemoAuthorLimitsTest, ANewTeachersPodcastFloodLeavesLilysPodcasts) {
    const auto teacher = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 2);
    ASSERT_TRUE(teacher);
    demo::DemoPodcastsOptions options;
    options.accounts = accounts.get();
    // Takes any address as an uploaded file, so the flood needs no upload before each podcast.
    options.uploadedFile = [](const std::string& url) -> std::optional<std::string> { return url; };
    options.now = [] { return kNow; };
    options.seedTeacher = kLily;
    auto podcasts = demo::installPodcastHandlers(handlers, uploads, options);
    // The two podcasts seeded for Lily exist before the flood; they are the ones asked for as 1
    // and 2 afterwards.
    ASSERT_EQ(podcasts->countOf(kLily), 2);

    auto refused = flood(
        "ugc/live/add", 5001,
        [](int i) {
            return json{
                {"title", "Flood " + std::to_string(i)}, {"audio", "https://127.0.0.1/uploads/a.m4a"}, {"audiolen", 3}};
        },
        teacher->mid);
    EXPECT_EQ(podcasts->countOf(kLily), 2);
    for (int64_t seeded : {1, 2})
        EXPECT_EQ(ask("ugc/live/detail", {{"lid", seeded}}, student).ret, 1) << seeded;
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.begin()->first, "播客太多了");
    // 1000 are kept and 4001 refused, and the count below confirms the 1000 from the store's side.
    EXPECT_EQ(refused.begin()->second, 5001 - 1000);
    EXPECT_EQ(podcasts->countOf(teacher->mid), 1000);
}

// Adds the catalogue and the target handlers to the base, whose accounts and helpers it shares.
class DemoTargetLimitsTest : public DemoAuthorLimitsTest {
protected:
    void SetUp() override {
        DemoAuthorLimitsTest::SetUp();
        fixtures["ugc/curriculum/demo_catalogue"] = fixture("ugc/curriculum/demo_catalogue");
        demo::installTargetHandlers(handlers, fixtures, {{}, accounts.get(), [] { return kNow; }});
    }

    // The service takes seconds, the tests speak in hours: target(10) sends 36000.
    json target(int64_t hours) const { return {{"category", 1}, {"subcategory", 11}, {"duration", hours * 3600}}; }

    std::map<std::string, json> fixtures;
};

TEST_F(DemoTargetLimitsTest, AHundredAndOneNewStudentsLeaveTheDemoStudentsTargets) {
    const auto before = ask("ugc/target/uid/list/v2", json::object(), student).data["ent"]["items"];
    ASSERT_FALSE(before.empty());
    // Each student tries 51 and keeps 50, so together they add 5050 targets, with no single
    // student over the limit. Room made by dropping other people's targets would show in the demo
    // student's list.
    for (int64_t s = 0; s < 101; ++s) {
        auto refused = flood(
            "ugc/target/add", 51, [&](int) { return target(10); }, 800000 + s);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused.begin()->second, 1) << "each student keeps 50";
    }
    const auto after = ask("ugc/target/uid/list/v2", json::object(), student);
    EXPECT_EQ(after.data["ent"]["items"], before);
    EXPECT_EQ(ask("ugc/target/detail", {{"tid", before[0]["tid"]}}, student).ret, 1);
    // The invitation counts people: the demo student and the hundred and one.
    EXPECT_EQ(after.data["ext"].value("count", int64_t{0}), 102);
}

TEST_F(DemoTargetLimitsTest, TheInvitationCountsPeopleNotTargets) {
    // Six targets from two people raise the count by two. With the demo student that makes 3,
    // where counting targets would give 8.
    for (int64_t s : {700001, 700002})
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ask("ugc/target/add", target(5), s).ret, 1);
    // The demo student has two targets of her own.
    EXPECT_EQ(ask("ugc/target/uid/list/v2", json::object(), student).data["ext"].value("count", int64_t{0}), 3);
}

TEST_F(DemoTargetLimitsTest, HoursOutOfTheirRangeAreRefusedNamingTheField) {
    // Twenty hours is a length no later request in this test uses, so a refused change that was
    // stored anyway would be seen at the end.
    const auto added = ask("ugc/target/add", target(20), student);
    ASSERT_EQ(added.ret, 1);
    const int64_t tid = added.data["ent"]["info"].value("tid", int64_t{0});
    struct Case {
        // Kept as JSON and not as an integer, so that each case reaches the service with its own
        // number type: signed, unsigned or floating point.
        const char* name;
        json duration;
    };
    // The range runs from 3600 to 3600000 seconds, and 3599 and 3600001 lie just outside it. The
    // huge values check that a number that does not fit a signed 64-bit integer is refused and not
    // wrapped or cut into the range.
    for (const Case& c :
         {Case{"minus one", -1}, Case{"zero", 0}, Case{"under an hour", 3599},
          Case{"past a thousand hours", 1000 * 3600 + 1}, Case{"2^63 - 1", std::numeric_limits<int64_t>::max()},
          Case{"2^64 - 1", std::numeric_limits<uint64_t>::max()}, Case{"1e300", 1e300},
          Case{"minus 2^63", std::numeric_limits<int64_t>::min()}}) {
        SCOPED_TRACE(c.name);
        json body = target(1);
        body["duration"] = c.duration;
        // Adding and changing must apply the same range, or a target could be added properly and
        // then changed to a length that adding refuses.
        for (const char* path : {"ugc/target/add", "ugc/target/change"}) {
            body["tid"] = tid;
            auto reply = ask(path, body, student);
            EXPECT_EQ(reply.ret, demo::kRetBadRequest) << path;
            EXPECT_EQ(reply.msg, "目标时长不正确") << path;
        }
    }
    // A missing length gets a message of its own, apart from the one for a length out of range.
    json none = target(1);
    none.erase("duration");
    EXPECT_EQ(ask("ugc/target/add", none, student).msg, "请选择时长");
    // Both ends of the range belong to it: one hour and a thousand hours are accepted and come
    // back unchanged.
    for (int64_t hours : {1, 1000}) {
        auto reply = ask("ugc/target/add", target(hours), student);
        ASSERT_EQ(reply.ret, 1) << hours;
        EXPECT_EQ(reply.data["ent"]["info"].value("duration", int64_t{0}), hours * 3600);
    }
    // The target refused a change keeps its hours.
    EXPECT_EQ(ask("ugc/target/detail", {{"tid", tid}}, student).data["ent"]["info"].value("duration", int64_t{0}),
              20 * 3600);
}

} // namespace author_limits_test
