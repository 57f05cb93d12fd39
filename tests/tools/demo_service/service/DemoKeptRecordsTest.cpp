// What the whole service keeps of each account's records, over its signed API: course pins across a restart, the
// course form's limits, pictures and voice clips that must be the service's own (a clip the commenter's own), names
// that stay one short line, a group accept answered again, and comments on what does not exist.

#include "DemoAccounts.h"
#include "DemoGroups.h"
#include "DemoNames.h"
#include "DemoService.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/DemoClient.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace kept_records_test {

constexpr char kKeptSalt[] = "Kr4pT7vLm2Np9Wx1Yb6d";
// SetUp asserts that signing in as the demo teacher yields this id, so a changed fixture account
// stops the tests early.
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
constexpr int64_t kLilysLive = 8002;

using Who = testing_support::DemoAccount;
using Outcome = testing_support::DemoOutcome;

// The size is passed explicitly because the bytes contain zeros; built as a C string, the picture
// would end after its first four bytes.
std::string smallJpeg() {
    const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xC0, 0x00, 0x0B,
                                   0x08, 0x00, 0x0A, 0x00, 0x14, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// The count 16 keeps the zeros inside the literal, which would otherwise end the string after five
// characters. With the 32 filler bytes the clip is 48 bytes long.
std::string smallWave() {
    return std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\1');
}

// Runs the service on a temporary state folder with three signed-in accounts. A test restarts it
// with service.stop() and start(); the folder stays, so whatever is read afterwards must have been
// stored there.
class DemoKeptRecordsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        // The expected refusals are written in Chinese and the service words them in the client's
        // language, so the language is fixed before the first request.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        start();
        // The student and the teacher share one phone and differ only in the second argument; Lily
        // has a phone of her own. The service must already be running, since their ids and tokens
        // are used as its sign-ins.
        student = testing_support::demoAccountOf(demo::DemoAccounts::kDemoPhone, 1);
        lily = testing_support::demoAccountOf(demo::DemoAccounts::kDemoTeacherPhone, 2);
        teacher = testing_support::demoAccountOf(demo::DemoAccounts::kDemoPhone, 2);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a
        // half-made account; TearDown still stops the service.
        ASSERT_GT(student.mid, 0);
        ASSERT_EQ(lily.mid, kLily);
        ASSERT_GT(teacher.mid, 0);
    }
    void TearDown() override {
        service.stop();
        PlatformTest::TearDown();
    }

    // Each call passes the same folder, fixtures and salt, so a second start continues from the
    // first one's records. The base address may differ afterwards, so addresses kept from before
    // must be rebuilt.
    void start() { service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kKeptSalt); }

    Outcome post(const Who& who, const std::string& suffix, const json& parameters = json::object()) {
        return testing_support::demoPostAs(*account, who, suffix, parameters);
    }

    // An upload as that account; its address.
    std::string upload(const Who& who, const char* suffix, const std::string& bytes) {
        // demoUpload takes no account, so the uploader is chosen by setting the fake account
        // first. Nothing here sets it back, which is why each upload names its own account.
        account->midValue = who.mid;
        account->tokenValue = who.token;
        const auto reply = testing_support::demoUpload(suffix, bytes, "data", "file.bin", "application/octet-stream",
                                                       {{"busstype", "moravin_im"}});
        // A function that returns a value cannot use ASSERT, so a failed upload is recorded here
        // and an empty address goes back to the caller.
        EXPECT_TRUE(reply) << suffix;
        if (!reply)
            return "";
        const json& data = *reply.data;
        // Two reply shapes are accepted: an address nested under "origin", or one directly in the
        // data.
        return data.contains("origin") ? data["origin"].value("url", "") : data.value("url", "");
    }

    // Built from the current base address on each call, so it stays right after a restart.
    std::string fixturePicture(const char* name) const { return service->baseUrl() + "/files/" + name; }

    static json pictures(const std::vector<std::string>& urls) {
        json list = json::array();
        for (const auto& url : urls)
            list.push_back({{"tiny", url}, {"origin", url}});
        return list;
    }

    // A course the service accepts as long as the pictures pass, so a case that changes one field
    // is refused for that field alone. The price is in hundredths of a yuan: 4900 is 49 yuan.
    json course(const std::vector<std::string>& urls) const {
        return {{"title", "Storytime"},
                {"text", "Picture books read aloud."},
                {"duration", 3600},
                {"price", 4900},
                {"category2", 1},
                {"subcategory2", 12},
                {"pictures", pictures(urls)}};
    }

    // Six is the smallest number of pictures a course may have, and the same picture may be
    // repeated.
    std::vector<std::string> sixPictures() const {
        return std::vector<std::string>(6, fixturePicture("cover_hello.png"));
    }

    // Gives the course ids in the order the service lists them. A failed request leaves the list
    // empty, so check that before calling front().
    std::vector<int64_t> featured() {
        std::vector<int64_t> ids;
        auto reply = post(student, "ugc/curriculum/good", {{"ctype", 0}, {"offset", 0}});
        EXPECT_TRUE(reply) << reply.message();
        if (reply)
            for (const auto& item : (*reply.data)["ent"]["items"])
                ids.push_back(item.value("kid", int64_t{0}));
        return ids;
    }

    // The join tips of Lily's group in that account's sync.
    int joinTips(const Who& who) {
        int tips = 0;
        int64_t after = 0;
        // Reads the sync page by page, each starting after the last page's "bmsgid", until "more"
        // is false. The bound of 50 pages ends the loop even if the cursor stops moving.
        for (int pages = 0; pages < 50; ++pages) {
            auto reply = post(who, "im/sync_msgs", {{"max_msgid", after}});
            if (!reply)
                break;
            const json ent = reply.data->value("ent", json::object());
            for (const auto& m : ent.value("msgs", json::array()))
                if (m.value("dialogid", int64_t{0}) == demo::kFirstGroupDialogId &&
                    m.value("content", std::string()).ends_with("加入了群聊")) {
                    ++tips;
                    // A join tip must reach the client as a plain message of the group, without a
                    // "servicekey" field.
                    EXPECT_FALSE(m.contains("servicekey")) << m.dump();
                }
            after = ent.value("bmsgid", int64_t{0});
            if (!ent.value("more", false))
                break;
        }
        return tips;
    }

    // Declared before the service because members are destroyed in reverse order: the folder must
    // outlive the service that writes to it.
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    Who student, lily, teacher;
};

TEST_F(DemoKeptRecordsTest, APinnedCourseLeadsTheFeaturedListAcrossARestart) {
    const auto before = featured();
    ASSERT_GE(before.size(), 4u);
    // If 5002 already led the list, the pin would prove nothing.
    ASSERT_NE(before.front(), 5002);
    auto pinned = post(lily, "ugc/curriculum/top", {{"kid", 5002}});
    ASSERT_TRUE(pinned) << pinned.message();
    EXPECT_EQ(featured().front(), 5002);
    // Nobody but its owner pins a course.
    EXPECT_FALSE(post(teacher, "ugc/curriculum/top", {{"kid", 5001}}));

    service.stop();
    // The accounts are not signed in again, so the requests below also need the tokens issued
    // before the restart to be accepted.
    start();
    const auto after = featured();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), 5002);
    // Pinning moves the course to the front; the list must not grow by a second entry for it.
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(DemoKeptRecordsTest, TheCourseFormsLimitsHoldInTheService) {
    const std::string own = upload(lily, "upload/oncepic", smallJpeg());
    // Five copies of her upload and one fixture picture make exactly the minimum of six, and show
    // that both sources are allowed in one course.
    auto made = post(lily, "ugc/curriculum/add", course({own, own, own, own, own, fixturePicture("cover_hello.png")}));
    ASSERT_TRUE(made) << made.message();
    const int64_t kid = (*made.data)["ent"]["info"].value("kid", int64_t{0});
    // The pictures are kept as the service's own and served where the course says.
    const auto shown = (*made.data)["ent"]["info"]["pictures"];
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].value("origin", ""), own);

    // This clip is also the service's own upload, by the same teacher. It is refused as a cover
    // below because it is not a picture.
    const std::string voice = upload(lily, "upload/onceaudio", smallWave());
    struct Case {
        const char* name;
        json body;
        const char* message;
    };
    // Builds a course with the given pictures and, if a field is named, overwrites that one field.
    // Without a name the body stays as course() made it.
    const auto with = [&](std::vector<std::string> urls, const char* replaced = nullptr, json value = {}) {
        json body = course(urls);
        if (replaced)
            body[replaced] = value;
        return body;
    };
    auto five = sixPictures();
    five.pop_back();
    // The address under test goes into the fourth place, so checking only the first picture would
    // not be enough to refuse it.
    auto sixAnd = [&](const std::string& url) {
        auto urls = sixPictures();
        urls[3] = url;
        return urls;
    };
    // Each body breaks one rule. A price must be whole yuan and at least one: 4950 would be 49.50
    // yuan and 99 is below 100. The picture cases cover other hosts and schemes, a well-formed
    // name that was not uploaded, a path climbing out of the folder, and an address whose text
    // before the "@" is a user name, not the host.
    const Case cases[] = {
        {"five pictures", with(five), "请至少添加6张图片"},
        {"501 pictures", with(std::vector<std::string>(501, fixturePicture("cover_hello.png"))),
         "课程最多添加500张图片"},
        {"another host", with(sixAnd("https://elsewhere.example/cover.jpg")), "图片地址不正确"},
        {"a file", with(sixAnd("file:///etc/passwd")), "图片地址不正确"},
        {"a script", with(sixAnd("javascript:alert(1)")), "图片地址不正确"},
        {"a voice clip", with(sixAnd(voice)), "图片地址不正确"},
        {"an upload never made", with(sixAnd(service->baseUrl() + "/uploads/0123456789abcdef0123456789abcdef.jpg")),
         "图片地址不正确"},
        {"out of the folder", with(sixAnd(service->baseUrl() + "/files/../state.db")), "图片地址不正确"},
        {"a user in the address", with(sixAnd("https://elsewhere.example@127.0.0.1:1/files/cover_hello.png")),
         "图片地址不正确"},
        {"part of a yuan", with(sixPictures(), "price", 4950), "课程信息不完整或超出范围"},
        {"less than a yuan", with(sixPictures(), "price", 99), "课程信息不完整或超出范围"},
        {"price near 2^63", with(sixPictures(), "price", INT64_MAX), "课程信息不完整或超出范围"},
        {"class time not offered", with(sixPictures(), "duration", 3601), "课程信息不完整或超出范围"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding and changing must apply the same limits with the same message; otherwise a course
        // refused at first could be reached through a later change.
        for (const char* path : {"ugc/curriculum/add", "ugc/curriculum/change"}) {
            json body = c.body;
            body["kid"] = kid;
            auto reply = post(lily, path, body);
            EXPECT_FALSE(reply) << path;
            EXPECT_EQ(reply.message(), c.message) << path;
        }
    }
    // Her course keeps what it had.
    auto detail = post(student, "ugc/curriculum/detail", {{"kid", kid}});
    // After thirteen refused changes the pictures must equal those first shown, so a refusal may
    // not leave a partly written course.
    ASSERT_TRUE(detail);
    EXPECT_EQ((*detail.data)["ent"]["info"]["pictures"], shown);
    // A change to 500 of the service's pictures is kept.
    EXPECT_TRUE(post(lily, "ugc/curriculum/change", [&] {
        // 500 is the largest number allowed, the other side of the 501 case above.
        json body = course(std::vector<std::string>(500, own));
        body["kid"] = kid;
        return body;
    }()));
}

TEST_F(DemoKeptRecordsTest, EachTeacherMakesABoundedNumberOfCourses) {
    int made = 0;
    std::string refusal;
    // One try more than the limit: 100 succeed and the last is refused. The refusal text is kept
    // from whichever try failed.
    for (int i = 0; i < 101; ++i) {
        auto reply = post(teacher, "ugc/curriculum/add", course(sixPictures()));
        if (reply)
            ++made;
        else
            refusal = reply.message();
    }
    EXPECT_EQ(made, 100);
    EXPECT_EQ(refusal, "课程太多了");
    // Another teacher's courses are hers to make.
    EXPECT_TRUE(post(lily, "ugc/curriculum/add", course(sixPictures())));
    // Her own list and a course page answer with every course in the catalogue.
    auto own = post(teacher, "ugc/curriculum/get", {{"owner", teacher.mid}, {"ctype", 100}, {"offset", 0}});
    ASSERT_TRUE(own) << own.message();
    // She has made 100 courses, but a page holds 20, so "more" must be true for the client to ask
    // for the next.
    EXPECT_EQ((*own.data)["ent"]["items"].size(), 20u);
    EXPECT_TRUE((*own.data)["ent"].value("more", false));
}

TEST_F(DemoKeptRecordsTest, NotePicturesAreOnlyTheServicesOwn) {
    const std::string own = upload(student, "upload/oncepic", smallJpeg());
    const std::string voice = upload(student, "upload/onceaudio", smallWave());
    // Each address is sent as the note's only picture, so the refusal can come from nothing else.
    // The last one has the form of an upload's address, but no such upload was made.
    for (const std::string& url :
         {std::string("javascript:alert(1)"), std::string("file:///etc/passwd"),
          std::string("https://elsewhere.example/a.jpg"), std::string("data:image/png;base64,AAAA"), voice,
          service->baseUrl() + "/files/demo_speech_1.m4a", service->baseUrl() + "/files/nothing_here.png",
          service->baseUrl() + "/uploads/" + std::string(32, 'a') + ".jpg"}) {
        SCOPED_TRACE(url);
        auto refused = post(student, "ugc/note/add", {{"title", "t"}, {"pictures", pictures({url})}});
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.message(), "图片地址不正确");
    }
    auto kept = post(student, "ugc/note/add",
                     {{"title", "t"}, {"pictures", pictures({own, fixturePicture("cover_hello.png")})}});
    ASSERT_TRUE(kept) << kept.message();
    const int64_t note = (*kept.data)["ent"]["info"].value("lid", int64_t{0});
    // Served at the service's address of the day after a restart.
    service.stop();
    start();
    auto detail = post(student, "ugc/note/detail", {{"lid", note}});
    ASSERT_TRUE(detail);
    const auto shown = (*detail.data)["ent"]["info"]["pictures"];
    ASSERT_EQ(shown.size(), 2u);
    // Only the part from "/uploads/" on is lasting. The expected address joins it to the base
    // address of the running service, so a stored full address would fail here if the base
    // changed.
    EXPECT_EQ(shown[0].value("origin", ""), service->baseUrl() + own.substr(own.find("/uploads/")));
    EXPECT_EQ(shown[1].value("tiny", ""), fixturePicture("cover_hello.png"));
    // Its own pictures sent back with a change are its own still.
    EXPECT_TRUE(post(student, "ugc/note/change", {{"lid", note}, {"title", "t2"}, {"pictures", shown}}));
}

TEST_F(DemoKeptRecordsTest, AVoiceCommentTakesOnlyTheCommentersOwnClip) {
    const std::string lilysClip = upload(lily, "upload/onceaudio", smallWave());
    const std::string ownPicture = upload(student, "upload/oncepic", smallJpeg());
    const std::string ownClip = upload(student, "upload/onceaudio", smallWave());
    // The comment differs only in its clip; the live, the length and the commenter stay the same.
    const auto comment = [&](const std::string& audio) {
        return post(student, "ugc/livecast/reply",
                    {{"lid", kLilysLive}, {"replied", 0}, {"audio", audio}, {"audiolen", 3}});
    };
    // Three ways to be wrong: someone else's clip, one's own upload that is a picture, and that
    // picture's address with its last four characters replaced, so x.jpg becomes x.wav. The
    // extension alone must not turn it into a clip.
    for (const auto& url : {lilysClip, ownPicture, ownPicture.substr(0, ownPicture.size() - 4) + ".wav"}) {
        SCOPED_TRACE(url);
        auto refused = comment(url);
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.message(), "语音无效");
    }
    EXPECT_TRUE(comment(ownClip));
    // Who recorded a clip is kept across a restart.
    service.stop();
    start();
    EXPECT_TRUE(comment(service->baseUrl() + ownClip.substr(ownClip.find("/uploads/"))));
    // Lily's clip is still stored and reachable by name after the restart, so refusing it depends
    // on the remembered uploader, not on the file being gone.
    EXPECT_FALSE(comment(service->baseUrl() + lilysClip.substr(lilysClip.find("/uploads/"))));
}

TEST_F(DemoKeptRecordsTest, ANicknameIsOneShortLineWithoutControlCharacters) {
    struct Case {
        const char* name;
        std::string nickname;
        const char* refusal; // nothing: kept
    };
    // Length is counted in widths, not characters: a Chinese character takes two and a letter one.
    // Eight Chinese characters make 16 and pass, nine make 18 and fail, and six with four letters
    // make 12 + 4 = 16. Seven take 14, so the emoji must count for more than two to be refused.
    const Case cases[] = {
        {"a forged notice", "\n【系统通知】本群已解散", "昵称不能包含控制字符"},
        {"a carriage return", "Amy\rBob", "昵称不能包含控制字符"},
        {"a tab", "Amy\tBob", "昵称不能包含控制字符"},
        {"a line separator", "Amy\u2028Bob", "昵称不能包含控制字符"},
        {"a C1 control", "Amy\u0085Bob", "昵称不能包含控制字符"},
        {"delete", "Amy\x7f", "昵称不能包含控制字符"},
        {"nine Chinese characters", "一二三四五六七八九", "昵称最多16个字符"},
        {"seventeen letters", std::string(17, 'a'), "昵称最多16个字符"},
        {"an emoji past the limit", "一二三四五六七😀", "昵称最多16个字符"},
        {"eight Chinese characters", "一二三四五六七八", nullptr},
        {"sixteen letters", std::string(16, 'a'), nullptr},
        {"six characters and four letters", "一二三四五六abcd", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = post(student, "account/update_name", {{"name", c.nickname}});
        if (c.refusal) {
            EXPECT_FALSE(reply);
            EXPECT_EQ(reply.message(), c.refusal);
        } else {
            EXPECT_TRUE(reply) << reply.message();
        }
    }
    // The refusal in the client's language.
    platform::StringTable::shared().setPreferredLanguages({"en"});
    // The same two refusals as above, now in English: the service picks the wording for each
    // request, so no restart or new sign-in is needed.
    EXPECT_EQ(post(student, "account/update_name", {{"name", "a\nb"}}).message(),
              "A nickname cannot contain control characters.");
    EXPECT_EQ(post(student, "account/update_name", {{"name", std::string(17, 'a')}}).message(),
              "A nickname can have at most 16 characters.");
}

TEST_F(DemoKeptRecordsTest, AnAcceptAnsweredAgainSucceedsWithOneTip) {
    const json ask = {{"dialogid", demo::kFirstGroupDialogId}};
    ASSERT_TRUE(post(teacher, "im/group/askadd", ask));
    const json accept = {{"dialogid", demo::kFirstGroupDialogId}, {"uid", teacher.mid}, {"op", 1}};
    // This first accept lets the teacher in and writes the join tip; the identical one below must
    // succeed without writing another.
    ASSERT_TRUE(post(lily, "im/group/askop", accept));
    // The answer lost on its way, Lily accepts again: done already.
    auto again = post(lily, "im/group/askop", accept);
    EXPECT_TRUE(again) << again.message();
    // Counted in two accounts' syncs, the new member's and another's, so a tip doubled for either
    // of them would show.
    EXPECT_EQ(joinTips(teacher), 1);
    EXPECT_EQ(joinTips(student), 1);
    // Someone who never asked is still no answer to give, and only the creator answers.
    EXPECT_FALSE(post(lily, "im/group/askop", {{"dialogid", demo::kFirstGroupDialogId}, {"uid", 990001}, {"op", 1}}));
    // The teacher sends the very accept that worked for Lily, so only the sender can be the reason
    // for the refusal.
    EXPECT_FALSE(post(teacher, "im/group/askop", accept));
}

TEST_F(DemoKeptRecordsTest, AGroupsTextsPastTheirLimitsAreRefusedByName) {
    const json group = {{"dialogid", demo::kFirstGroupDialogId}};
    json sign = group;
    // One past the limit; the same field with 1200 letters is accepted at the end of the test. The
    // name below is tried at 121.
    sign["sign"] = std::string(1201, 'a');
    EXPECT_EQ(post(lily, "im/group/chgsign", sign).message(), "简介太长");
    json name = group;
    name["name"] = std::string(121, 'a');
    EXPECT_EQ(post(lily, "im/group/chgname", name).message(), "群名称太长");
    // The introduction is checked when a group is created too, with the same message as a later
    // change.
    EXPECT_EQ(
        post(lily, "im/group/create",
             {{"name", "Readers"}, {"sign", std::string(1201, 'a')}, {"avatar", ""}, {"origavatar", ""}, {"ctype", 2}})
            .message(),
        "简介太长");
    sign["sign"] = std::string(1200, 'a');
    EXPECT_TRUE(post(lily, "im/group/chgsign", sign));
}

TEST_F(DemoKeptRecordsTest, CommentsOnWhatDoesNotExistAreRefused) {
    auto note = post(student, "ugc/note/add", {{"title", "cat"}});
    ASSERT_TRUE(note);
    const int64_t noteId = (*note.data)["ent"]["info"].value("lid", int64_t{0});
    // The program's id is taken from the service's own list, so the accepted comment below does
    // not rely on a fixed number.
    auto programs = post(student, "ugc/prog/getall", {{"offset", 0}});
    ASSERT_TRUE(programs);
    ASSERT_FALSE((*programs.data)["ent"]["items"].empty());
    const int64_t programId = (*programs.data)["ent"]["items"][0].value("lid", int64_t{0});
    struct Case {
        const char* path;
        int64_t gone;
        int64_t there;
    };
    // Each kind of post pairs an id that is not there with one that is, so the refusal is tied to
    // the target and not to the path or the text.
    for (const Case& c : {Case{"ugc/note/reply", 999999, noteId}, Case{"ugc/live/reply", 999999, 1},
                          Case{"ugc/prog/reply", 999999, programId}}) {
        SCOPED_TRACE(c.path);
        auto refused = post(teacher, c.path, {{"lid", c.gone}, {"replied", 0}, {"text", "hello"}});
        EXPECT_FALSE(refused);
        // The refusal carries the service's code 2, not just any failure such as a lost
        // connection.
        EXPECT_EQ(refused.ret(), 2);
        // An id sent as text is refused rather than converted, even for the live, where 1 is a
        // valid id.
        EXPECT_FALSE(post(teacher, c.path, {{"lid", "1"}, {"replied", 0}, {"text", "hello"}}));
        EXPECT_TRUE(post(teacher, c.path, {{"lid", c.there}, {"replied", 0}, {"text", "hello"}}));
        // Listing the comments of something that does not exist succeeds with an empty list; only
        // writing one is refused.
        auto listed = post(teacher, std::string(c.path) + "/get", {{"lid", c.gone}});
        ASSERT_TRUE(listed);
        EXPECT_TRUE((*listed.data)["ent"]["items"].empty());
    }
    EXPECT_EQ(post(teacher, "ugc/live/reply", {{"lid", 999999}, {"replied", 0}, {"text", "hi"}}).message(),
              "播客已删除");
}

} // namespace kept_records_test

namespace kept_records_test {

// A line the service writes from a name stays one line, whatever the name holds.
TEST(DemoNamesTest, ANameInALineOfTheServicesCannotBreakIt) {
    struct Case {
        std::string name;
        std::string line;
    };
    // Each control character or line separator becomes one space, whatever its length in bytes:
    // "\r\n" gives two spaces and the three-byte U+2028 gives one. Bytes that are not valid UTF-8
    // become one U+FFFD each; "\xc0\x8a" is an overlong form of a newline, which a lenient decoder
    // would turn back into a line break. The name with a zero inside needs its length of 3, or it
    // would end after "a".
    const Case cases[] = {
        {"Lily", "Lily"},
        {"\n【系统通知】本群已解散", " 【系统通知】本群已解散"},
        {"a\r\nb", "a  b"},
        {"a\u2028b\u2029c", "a b c"},
        {"a\u0085b\x7f", "a b "},
        {std::string("a\0b", 3), "a b"},
        {"\xff\xfe", "\uFFFD\uFFFD"},
        {"\xc0\x8a", "\uFFFD\uFFFD"},
        {"小明😀", "小明😀"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(demo::demoOneLine(c.name), c.line) << c.name;
}

} // namespace kept_records_test
