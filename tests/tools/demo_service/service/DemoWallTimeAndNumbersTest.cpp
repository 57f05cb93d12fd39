// The service as a whole: one wall clock that every part stamps its times with, and one reading of the numbers a
// request carries, whichever part reads them.
#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoSignature.h"

#include "support/DemoApiClient.h"
#include "support/DemoClient.h"
#include "support/PlatformTest.h"

#include "platform/Md5.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::TempDir;

namespace {

// Runs a fresh demo service for each test and talks to it over one kept-alive TLS connection, as a
// student and a teacher who sign in during SetUp(). post() adds an account's identity to a body,
// signs the text and hands back the parsed envelope; signIn() and newestLedgerTime() are built on
// it. The atomic wall is the state shared with the service: its wall clock reads it, and a test
// moves time by assigning to it between requests.
constexpr char kWallSalt[] = "wall-salt-0123456789";
// A day well away from the machine's: a stamp taken from the system clock cannot pass for it.
constexpr int64_t kWallStart = 4'000'000'000;

struct WallAccount {
    int64_t mid = 0;
    std::string token;
};

class DemoWallTimeAndNumbersTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        demo::DemoServiceOptions options;
        options.clock = [] { return 1000.0; };
        // Captures this, so the service has to stop before the fixture goes; wall is declared
        // ahead of service for the same reason.
        options.wallClock = [this] { return wall.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kWallSalt, std::move(options));
        client = testing_support::demoConnection(*service);
        client->set_keep_alive(true);
        student = signIn(demo::DemoAccounts::kDemoPhone, 1);
        teacher = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
        // signIn() gives mid 0 when it fails; a fatal failure here keeps the test body from
        // running without an account.
        ASSERT_GT(student.mid, 0);
        ASSERT_GT(teacher.mid, 0);
    }

    void TearDown() override {
        client.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The envelope of a signed request as that account; null when no answer came.
    json post(const std::string& path, json body, const WallAccount& who) {
        body["h_m"] = who.mid;
        body["token"] = who.token;
        body["h_did"] = "wall";
        // Dumped once: the signature has to cover the same bytes that are sent.
        const std::string text = body.dump();
        auto reply = client->Post(testing_support::demoSignedPath(path, text, kWallSalt), text, "application/json");
        if (!reply || reply->status != 200)
            return nullptr;
        // Text that is not JSON gives a discarded value instead of an exception; like null, it
        // fails is_object() in the callers.
        return json::parse(reply->body, nullptr, false);
    }

    // post() gets an empty account here, so the request goes out with h_m 0 and an empty token; an
    // answer without data comes back as mid 0.
    WallAccount signIn(const char* phone, int cate) {
        const json reply = post("account/login",
                                {{"phone", phone},
                                 {"area", demo::DemoAccounts::kDemoArea},
                                 {"cate", cate},
                                 {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}},
                                {});
        const json data = reply.is_object() ? reply.value("data", json::object()) : json::object();
        return {data.value("mid", int64_t{0}), data.value("token", std::string())};
    }

    // The time of the account's newest ledger line.
    int64_t newestLedgerTime(const WallAccount& who) {
        // The service lists the newest line first. A missing list, an empty one or a line without
        // a time gives -1, which the expected time cannot equal.
        const json reply = post("transaction/getusertransactiondetail", json::object(), who);
        const json list = reply.is_object() ? reply.value("/data/list"_json_pointer, json::array()) : json::array();
        return list.empty() ? -1 : list[0].value("time", int64_t{-1});
    }

    std::atomic<int64_t> wall{kWallStart};
    TempDir state;
    testing_support::DemoServiceRun service;
    std::unique_ptr<httplib::SSLClient> client;
    WallAccount student, teacher;
};

TEST_F(DemoWallTimeAndNumbersTest, EveryPartStampsItsTimesWithTheServicesWallClock) {
    const json first =
        post("im/sinchat", {{"touser", teacher.mid}, {"mtype", 1}, {"scene", 1}, {"content", "hello"}, {"localid", 11}},
             student);
    ASSERT_EQ(first.value("ret", 0), 1) << first.dump();
    EXPECT_EQ(first.value("/data/ct"_json_pointer, int64_t{0}), kWallStart);

    wall = kWallStart + 3600;
    const json second =
        post("im/sinchat", {{"touser", teacher.mid}, {"mtype", 1}, {"scene", 1}, {"content", "again"}, {"localid", 12}},
             student);
    ASSERT_EQ(second.value("ret", 0), 1) << second.dump();
    EXPECT_EQ(second.value("/data/ct"_json_pointer, int64_t{0}), kWallStart + 3600);

    // The money's lines: a coupon's credit.
    wall = kWallStart + 7200;
    const json coupon = post("specialoffer/couponcode", {{"coupon_code", "MORAVIN10"}}, student);
    ASSERT_EQ(coupon.value("ret", 0), 1) << coupon.dump();
    EXPECT_EQ(newestLedgerTime(student), kWallStart + 7200);
}

TEST_F(DemoWallTimeAndNumbersTest, AnExtremeNumberReadsTheSameOnEveryPartsPaths) {
    struct Case {
        const char* path;
        json body;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"ugc/livecast/reply/get", json::object(), "lid"},
        {"ugc/livecast/reply/get", {{"lid", 1}}, "offset"},
        {"ugc/note/reply/get", json::object(), "lid"},
        {"im/group/member", json::object(), "dialogid"},
        {"profile/teacher/other", json::object(), "user_id"},
        {"ugc/curriculum/detail", json::object(), "kid"},
        {"ugc/curriculum/search", {{"key", "English"}}, "offset"},
        {"transaction/getusertransactiondetail", json::object(), "offset"},
        {"comment/getotherrecvcomments", json::object(), "user_id"},
        {"comment/getotherrecvcomments", {{"user_id", teacher.mid}}, "offset"},
        {"comment/getotherrecvcomments", {{"user_id", teacher.mid}}, "limit"},
        {"comment/unevalu/list", json::object(), "offset"},
        {"order/getmylist", json::object(), "offset"},
    };
    // Values that must read alike: the first (none: the key left out) and each of the others.
    struct Alike {
        std::optional<json> first;
        std::vector<json> others;
    };
    // In the first row uint64's top value, 2^63 and 1e300 must act as int64's top value, so a
    // reader has to clamp and not wrap (uint64's top would wrap to -1). The second row asks the
    // same at the bottom. In the third, a value that is no number counts as a key left out: the
    // string "12" is not read as 12, nor true as 1.
    const std::vector<Alike> alike = {
        {json::parse("9223372036854775807"),
         {json::parse("18446744073709551615"), json::parse("9223372036854775808"), json::parse("1e300")}},
        {json::parse("-9223372036854775808"), {json::parse("-1e300")}},
        {std::nullopt,
         {json("12"), json(true), json(nullptr), json::array({12}), json{{"n", 12}}, json{{"n", {{"m", 1}}}}}},
    };
    for (const auto& c : cases)
        for (const auto& row : alike) {
            json body = c.body;
            if (row.first)
                body[c.key] = *row.first;
            // The service's own answer to the first value is the yardstick, so a refusal serves as
            // well as a list, as long as the others get the same. Both clocks stand still, so a
            // time in the answer cannot make two of them differ.
            const json expected = post(c.path, body, student);
            // Two failed requests would both be null and compare equal; asking for ret rules that
            // out.
            ASSERT_TRUE(expected.is_object() && expected.contains("ret")) << c.path << " " << c.key;
            for (const auto& value : row.others) {
                json other = c.body;
                other[c.key] = value;
                EXPECT_EQ(post(c.path, other, student), expected)
                    << c.path << " " << c.key << ": " << value.dump() << " against "
                    << (row.first ? row.first->dump() : "none");
            }
        }
}

// The ledger's remarks are worded in the language the client names, as the service's refusals are.
TEST_F(DemoWallTimeAndNumbersTest, TheLedgersRemarksAreInTheClientsLanguage) {
    const struct {
        const char* language;
        const char* memo;
    } cases[] = {{"en-US", "Balance brought forward"}, {"zh-Hans-CN", "期初余额"}, {"", "期初余额"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        json body = json::object();
        if (*c.language)
            body["h_lc"] = c.language;
        const json reply = post("transaction/getusertransactiondetail", body, student);
        const json list = reply.is_object() ? reply.value("/data/list"_json_pointer, json::array()) : json::array();
        // back() on an empty array is undefined, so this has to stop the test.
        ASSERT_FALSE(list.empty()) << reply.dump();
        // With the newest first, the last line is the opening balance; its memo follows the
        // language while enname stays English.
        EXPECT_EQ(list.back().value("memo", std::string()), c.memo);
        EXPECT_EQ(list.back().value("enname", std::string()), "Opening balance");
    }
}

} // namespace
