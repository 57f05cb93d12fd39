// Comments against the whole demo service over its signed HTTPS API: the student comments on Lily's live in
// writing and by voice, Lily hears of it through the chat sync, only the author deletes, the live's detail counts
// the comments, and a restart on the same state keeps them.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "Review/MVReviewListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/Files.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kCommentsRoadSalt[] = "Cm8qT3vLx5Nb2Wd6Yh4k";
// The live that both tests count comments on; the notices the first test looks for go to Lily as
// its owner.
constexpr int64_t kLilysLive = 8002;

using CommentsAccount = testing_support::DemoAccount;

} // namespace

// Drives the comment lists of the app, and raw requests where a list could not send the body,
// against the demo service. Student and teacher share one process: use() decides whose id and
// token the next request carries, and each helper waits on the loop until its callback has fired.
class CommentsDemoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        startService();
    }
    void TearDown() override {
        demoService.stop();
        ShellTest::TearDown();
    }

    // Calling it again restarts the service on the same state folder, which is how a test checks
    // that comments were stored.
    void startService() { demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCommentsRoadSalt); }

    CommentsAccount signIn(const char* phone, int cate) {
        // Clears the previous account first, so the sign-in does not go out with somebody else's
        // id and token.
        use({});
        return testing_support::demoSignedIn(phone, cate);
    }
    void use(const CommentsAccount& who) {
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }
    // The reply's data, or the error's message under "error".
    json request(const CommentsAccount& who, const std::string& path, const json& body) {
        use(who);
        auto outcome = testing_support::demoPost(path, body);
        // Putting the failure in the returned JSON lets a caller test for a refusal with
        // contains("error"), and a refusal does not fail the test by itself.
        return outcome.data.value_or(json{{"error", outcome.message()}});
    }

    bool load(MVReviewListModel& list) {
        bool done = false, succeeded = false;
        // Both callbacks set done, so a refused load ends the wait as well and is reported as
        // false.
        list.getListAtFirst(
            true,
            [&] {
                done = true;
                succeeded = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return succeeded;
    }

    std::string create(MVReviewListModel& list, int64_t replied, const std::string& text, const std::string& audio,
                       int64_t seconds) {
        std::optional<std::string> outcome;
        // Returns "ok" or the service's message, so a failed comparison in a test prints the
        // reason. A written comment passes an empty audio address and 0 seconds; a voice comment
        // passes an empty text.
        list.createReviewWithReplyUserId(
            replied, text, audio, seconds, [&] { outcome = "ok"; },
            [&](const QBError& error) { outcome = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or("");
    }

    std::string remove(MVReviewListModel& list, size_t index) {
        std::optional<std::string> outcome;
        // The index refers to the list as this model holds it at the moment, so the list has to be
        // loaded first.
        list.deleteReviewAtIndex(
            index, [&] { outcome = "ok"; }, [&](const QBError& error) { outcome = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or("");
    }

    // Every message of the account's sync.
    std::vector<json> synced(const CommentsAccount& who) {
        std::vector<json> messages;
        int64_t after = 0;
        // The limit of 50 pages ends the loop even if the service kept reporting more.
        for (int pages = 0; pages < 50; ++pages) {
            const json reply = request(who, "im/sync_msgs", {{"max_msgid", after}});
            const json ent = reply.value("ent", json::object());
            for (const auto& message : ent.value("msgs", json::array()))
                messages.push_back(message);
            // The id returned with one page is where the next request continues.
            after = ent.value("bmsgid", int64_t{0});
            if (!ent.value("more", false))
                break;
        }
        return messages;
    }

    int64_t liveCommentCount(const CommentsAccount& who) {
        const json reply = request(who, "ugc/livecast/get/info", {{"lid", kLilysLive}});
        // Every missing level falls back to the next default, so an error reply gives -1 and
        // cannot pass for a live without comments.
        return reply.value("ent", json::object()).value("info", json::object()).value("replycn", int64_t{-1});
    }

    // Declared before the service, so the folder is still there when the service is destroyed.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

TEST_F(CommentsDemoTest, AStudentsCommentsReachTheLiveTheOwnerAndSurviveARestart) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // The starting count; the later 2 and 1 rest on it being 0.
    EXPECT_EQ(liveCommentCount(student), 0);

    use(student);
    auto list = MVLiveReviewListModel::initWithLiveId(kLilysLive);
    ASSERT_TRUE(load(*list));
    EXPECT_TRUE(list->list().empty());
    EXPECT_EQ(create(*list, 0, "Lovely songs", "", 0), "ok");
    // The clip is the two sync bytes and 62 bytes of filler, 64 in all. It holds no real sound, so
    // the 3 seconds expected below come from the value passed along with it.
    const auto clip = sandboxRoot() / "comment.aac";
    // An AAC frame's sync word first: the service takes only a clip it knows for audio.
    ASSERT_TRUE(platform::writeFileAtomically(clip, std::string("\xFF\xF1", 2) + std::string(62, 'a')));
    EXPECT_EQ(create(*list, lily.mid, "", "file://" + clip.string(), 3), "ok");
    // The list is not loaded again in between, so both comments must have been added to it as they
    // were created.
    ASSERT_EQ(list->list().size(), 2u);
    // The newest comment comes first: the voice comment was made second and is at index 0, the
    // written one at index 1.
    auto voice = std::static_pointer_cast<MVReviewModel>(list->list()[0]);
    EXPECT_EQ(voice->audioDuration, 3);
    // The service's own address for the kept clip, as today's run serves it.
    EXPECT_EQ(voice->audioUrl.rfind("https://127.0.0.1:" + std::to_string(demoService->apiPort()) + "/uploads/", 0),
              0u);
    ASSERT_TRUE(voice->sendUser && voice->replyUser);
    EXPECT_EQ(voice->replyUser->mid, lily.mid);
    EXPECT_EQ(liveCommentCount(student), 2);

    // Lily hears of both through the chat sync, as comment notices of a live.
    std::vector<json> notices;
    for (const auto& message : synced(lily))
        if (message.value("ctype", 0) == 10001)
            notices.push_back(message);
    ASSERT_EQ(notices.size(), 2u);
    for (const auto& notice : notices) {
        EXPECT_EQ(notice.value("mtype", 0), 10006);
        EXPECT_EQ(notice.value("uid", int64_t{0}), student.mid);
        // The content is JSON stored as text inside the message and needs a parse of its own. The
        // "{}" default turns a missing content into a failed check on the id instead of an
        // exception.
        const json content = json::parse(notice.value("content", std::string("{}")));
        EXPECT_EQ(content.value("lid", int64_t{0}), kLilysLive);
    }
    // The student, not the owner, is told nothing.
    for (const auto& message : synced(student))
        EXPECT_NE(message.value("ctype", 0), 10001);

    // Only the author deletes; the live's owner is refused.
    use(lily);
    auto lilysView = MVLiveReviewListModel::initWithLiveId(kLilysLive);
    ASSERT_TRUE(load(*lilysView));
    ASSERT_EQ(lilysView->list().size(), 2u);
    // Index 1 is the student's written comment. Lily owns the live but did not write it, and the
    // message tells her that only one's own comments can be deleted.
    EXPECT_EQ(remove(*lilysView, 1), "只能删除自己的评论");

    startService();
    use(student);
    auto again = MVLiveReviewListModel::initWithLiveId(kLilysLive);
    ASSERT_TRUE(load(*again));
    // Two comments after the restart show both that they were stored and that the refused deletion
    // removed nothing.
    ASSERT_EQ(again->list().size(), 2u);
    // The same index that Lily was refused now works for the author, and the count drops from 2 to
    // 1.
    EXPECT_EQ(remove(*again, 1), "ok");
    EXPECT_EQ(liveCommentCount(student), 1);
}

TEST_F(CommentsDemoTest, ClipsFromElsewhereBlankTextAndUnknownLivesAreRefused) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    struct Case {
        const char* name;
        std::string path;
        json body;
    };
    const Case cases[] = {
        {"outside clip",
         "ugc/livecast/reply",
         {{"lid", kLilysLive}, {"replied", 0}, {"audio", "https://elsewhere.example/x.aac"}, {"audiolen", 3}}},
        {"no length", "ugc/livecast/reply", {{"lid", kLilysLive}, {"replied", 0}, {"audio", "x"}, {"audiolen", 0}}},
        {"blank text", "ugc/livecast/reply", {{"lid", kLilysLive}, {"replied", 0}, {"text", " \n "}}},
        {"text as a number", "ugc/note/reply", {{"lid", 5}, {"replied", 0}, {"text", 5}}},
        {"no such live", "ugc/livecast/reply", {{"lid", 999999}, {"replied", 0}, {"text", "hi"}}},
        {"huge id", "ugc/livecast/reply", {{"lid", 18446744073709551615ULL}, {"replied", 0}, {"text", "hi"}}},
        {"negative answered", "ugc/prog/reply", {{"lid", 5}, {"replied", -1}, {"text", "hi"}}},
        {"no replied", "ugc/prog/reply", {{"lid", 5}, {"text", "hi"}}},
        {"long text", "ugc/live/reply", {{"lid", 5}, {"replied", 0}, {"text", std::string(2001, 'a')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These bodies are sent raw because the point is the service's own checks, which must hold
        // whatever the app would send.
        EXPECT_TRUE(request(student, c.path, c.body).contains("error"));
    }
    // The refused rows aimed at this live left no comment behind.
    EXPECT_EQ(liveCommentCount(student), 0);
    // Nobody signed in cannot comment either.
    EXPECT_TRUE(request({}, "ugc/note/reply", {{"lid", 5}, {"replied", 0}, {"text", "hi"}}).contains("error"));
}
