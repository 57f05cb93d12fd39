// The comment model and the comment lists against the loopback fake: each host's three paths, written and voice
// comments, the persons joined from "ext", paging after local changes, and deletion.

#include "Modules/ShellTest.h"

#include "Review/MVReviewListModel.h"

#include "Base/QBHttpRequest/QBError.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drops the keys that requestHeader() also holds, so a test compares just what the call itself put
// in the body. A key of the call that shares its name with a header key is dropped too, so such a
// key can't be tested through this helper.
json commentKeys(const json& body) {
    json own = json::object();
    for (const auto& [key, value] : body.items())
        if (!MVHttpRequest::requestHeader().contains(key))
            own[key] = value;
    return own;
}

// Builds one comment in the service's form. The lid of 70 matches the id the hosts are built with,
// and a replied of 0 stands for a comment that answers nobody. The time is fixed, so the tests
// tell comments apart by cid.
json commentJson(int64_t id, int64_t userId, int64_t replied = 0, const std::string& text = "hi") {
    return {{"cid", id}, {"lid", 70}, {"uid", userId}, {"replied", replied}, {"text", text}, {"ct", 1700000000}};
}

json commentPerson(int64_t id, const std::string& name) {
    return {{"id", id}, {"name", name}};
}

// The offset here is the one the service hands back for the next page, independent of how many
// items the page has. The persons travel beside the comments in "ext", so a comment can name a uid
// that has no entry there.
json commentPage(std::vector<json> items, bool more, int64_t offset, json users = json::array()) {
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}, {"ext", {{"users", users}}}};
}

// The cast is unchecked, so this works as long as the list holds nothing but MVReviewModel
// entries. The ids come out in display order, which the tests rely on to check both order and
// duplicates.
std::vector<int64_t> commentIds(const MVReviewListModel& list) {
    std::vector<int64_t> out;
    for (const auto& item : list.list())
        out.push_back(std::static_pointer_cast<MVReviewModel>(item)->reviewId);
    return out;
}

} // namespace

class ReviewCommentsTest : public ShellTest {
protected:
    // Requests pile up over a whole test, so just the latest one for the path counts. With no
    // request, or a body that isn't JSON, the result is a null value, which fails a comparison
    // with an object instead of crashing.
    json lastBody(const std::string& path) {
        auto requests = service->requestsTo(apiPath(path));
        return requests.empty() || !requests.back().json ? json() : commentKeys(*requests.back().json);
    }

    // Turns the two callbacks into one return value by running the loop until either has come.
    // Passing false for first asks for the page after the one loaded last. A failed load returns
    // false without a test failure of its own, so callers assert on the result.
    bool load(QBListModel& list, bool first = true) {
        bool done = false, succeeded = false;
        list.getListAtFirst(
            first,
            [&] {
                done = true;
                succeeded = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return succeeded;
    }

    // The outcome of a create or a delete: nothing yet, success, or the failure's message.
    struct Outcome {
        // Tells a callback that hasn't come yet from a failure, since succeeded is false in both
        // cases.
        bool done = false;
        bool succeeded = false;
        std::string message;
    };

    // Starts the request and runs the loop until one callback fills the outcome. Tests therefore
    // see the list as it is once the create has reported back, but a reload started by the create
    // may still be under way.
    Outcome create(MVReviewListModel& list, int64_t replied, const std::string& text, const std::string& audioPath,
                   int64_t duration) {
        Outcome outcome;
        list.createReviewWithReplyUserId(
            replied, text, audioPath, duration,
            [&] {
                outcome = {true, true, ""};
            },
            [&](const QBError& error) {
                // An error without a message becomes an empty string. An empty message alone
                // therefore doesn't mean success, and tests look at succeeded as well.
                outcome = {true, false, error.errMessage.value_or("")};
            });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.done; }));
        return outcome;
    }

    Outcome remove(MVReviewListModel& list, size_t index) {
        Outcome outcome;
        list.deleteReviewAtIndex(
            index,
            [&] {
                outcome = {true, true, ""};
            },
            [&](const QBError& error) {
                outcome = {true, false, error.errMessage.value_or("")};
            });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.done; }));
        return outcome;
    }

    // Returns the clip as a file URL, not a bare path. The file name is fixed, so a second call in
    // one test overwrites the first clip.
    std::string clip(const std::string& bytes) {
        auto path = sandboxRoot() / "review-clip.aac";
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return "file://" + path.string();
    }
};

TEST_F(ReviewCommentsTest, EachHostSendsItsObjectAsLidToItsOwnThreePaths) {
    struct Case {
        const char* name;
        std::shared_ptr<MVReviewListModel> list;
        std::string family;
    };
    const Case cases[] = {
        {"note", MVNoteReviewListModel::initWithNoteId(70), "ugc/note/reply"},
        {"audio post", MVPodcastReviewListModel::initWithPodcastId(70), "ugc/live/reply"},
        {"program", MVProgramReviewListModel::initWithProgramId(70), "ugc/prog/reply"},
        {"live", MVLiveReviewListModel::initWithLiveId(70), "ugc/livecast/reply"},
    };
    // The same round runs for each host: load comment 5, create comment 6, delete comment 5. The
    // host's id goes out as "lid" whichever kind of host it is, and just the path family differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list->getListPath, c.family + "/get");
        EXPECT_EQ(c.list->createPath, c.family);
        EXPECT_EQ(c.list->deletePath, c.family + "/del");
        service->on(apiPath(c.family + "/get"), FakeReply::envelope(commentPage({commentJson(5, 11)}, false, 1)));
        service->on(apiPath(c.family), FakeReply::envelope({{"ent", {{"info", commentJson(6, 11)}}}}));
        service->on(apiPath(c.family + "/del"), FakeReply::envelope());

        ASSERT_TRUE(load(*c.list));
        EXPECT_EQ(lastBody(c.family + "/get"), (json{{"offset", 0}, {"lid", 70}}));
        EXPECT_TRUE(create(*c.list, 0, "hello", "", 0).succeeded);
        EXPECT_EQ(lastBody(c.family), (json{{"lid", 70}, {"replied", 0}, {"text", "hello"}}));
        // The created comment went in at the front, so the list is 6, 5 and index 1 is comment 5.
        // The delete body names that cid, which shows that the index is turned into an id before
        // sending.
        EXPECT_TRUE(remove(*c.list, 1).succeeded);
        EXPECT_EQ(lastBody(c.family + "/del"), (json{{"lid", 70}, {"cid", 5}}));
        EXPECT_EQ(commentIds(*c.list), std::vector<int64_t>{6});
    }
}

TEST_F(ReviewCommentsTest, AVoiceCommentNeedsALengthAndAFileElseTheTextIsSentUnchanged) {
    // The upload answers with both a full address and a short uri. The comment that follows must
    // carry the uri, "v/c.aac", as its "audio".
    service->on(apiPath("upload/onceaudio"), FakeReply::envelope({{"url", "http://voice/c.aac"}, {"uri", "v/c.aac"}}));
    service->on(apiPath("ugc/note/reply"), FakeReply::envelope({{"ent", {{"info", commentJson(6, 11)}}}}));
    const std::string file = clip("clip bytes");
    struct Case {
        const char* name;
        std::string text, path;
        int64_t duration;
        json sent;
    };
    // A comment counts as voice when the length is above zero and the path isn't empty. With
    // length 0 or -4 the file is ignored, and with length 5 but no file the empty text is still
    // posted. The spaces and the line break in the first case must arrive untrimmed.
    const Case cases[] = {
        {"no length", "  spaced \n", file, 0, {{"lid", 70}, {"replied", 3}, {"text", "  spaced \n"}}},
        {"negative length", "x", file, -4, {{"lid", 70}, {"replied", 3}, {"text", "x"}}},
        {"no file", "", "", 5, {{"lid", 70}, {"replied", 3}, {"text", ""}}},
        {"voice", "ignored", file, 5, {{"lid", 70}, {"replied", 3}, {"audio", "v/c.aac"}, {"audiolen", 5}}},
    };
    auto list = MVNoteReviewListModel::initWithNoteId(70);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uploads of earlier rounds stay recorded, so each round compares with the count before
        // it: no new upload for the three text cases, one for the voice case.
        const size_t uploads = service->requestsTo(apiPath("upload/onceaudio")).size();
        EXPECT_TRUE(create(*list, 3, c.text, c.path, c.duration).succeeded);
        EXPECT_EQ(lastBody("ugc/note/reply"), c.sent);
        const auto sentUploads = service->requestsTo(apiPath("upload/onceaudio"));
        ASSERT_EQ(sentUploads.size(), uploads + (c.sent.contains("audio") ? 1 : 0));
        if (c.sent.contains("audio")) {
            const auto* part = sentUploads.back().part("data");
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->content, "clip bytes");
            // The part is sent under a fixed name, not under the clip's own name, review-clip.aac.
            EXPECT_EQ(part->fileName, "chat.wav");
            EXPECT_EQ(part->contentType, "application/octet-stream");
            ASSERT_TRUE(sentUploads.back().part("json") && sentUploads.back().part("json")->json);
            EXPECT_EQ(sentUploads.back().part("json")->json->value("busstype", ""), "moravin_im_audio");
        }
    }
}

TEST_F(ReviewCommentsTest, AFailedUploadPostsNothingAndAFailedPostLeavesTheList) {
    auto list = MVNoteReviewListModel::initWithNoteId(70);
    // A voice comment takes two requests, the upload and then the post. A non-zero code on the
    // upload ends the chain, so the post's own failure, set up on the next line, isn't reached by
    // the first create.
    service->on(apiPath("upload/onceaudio"), FakeReply::envelope(json::object(), 5, "上传太大"));
    service->on(apiPath("ugc/note/reply"), FakeReply::envelope(json::object(), 7, "评论太频繁"));
    auto outcome = create(*list, 0, "", clip("x"), 3);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.message, "上传太大");
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/note/reply")).empty());

    // Without a file or a length there is no upload, so this create goes straight to the post and
    // fails with that reply's message instead.
    outcome = create(*list, 0, "text", "", 0);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.message, "评论太频繁");
    EXPECT_TRUE(list->list().empty());
}

TEST_F(ReviewCommentsTest, PersonsComeFromTheRepliesUsersAndARepeatedCommentIsShownOnce) {
    auto list = MVLiveReviewListModel::initWithLiveId(70);
    // The last entry isn't an object. It must be passed over without losing the two persons before
    // it.
    const json users = json::array({commentPerson(11, "Ann"), commentPerson(12, "Bo"), "not a person"});
    // Comment 5 has both persons listed, comment 4 was written by the unlisted 13 and answers
    // nobody, and comment 3 was written by 12 in answer to the unlisted 99. A missing person
    // leaves the pointer empty and the comment stays in the list.
    service->on(apiPath("ugc/livecast/reply/get"),
                FakeReply::envelope(commentPage({commentJson(5, 11, 12), commentJson(4, 13, 0), commentJson(3, 12, 99)},
                                                true, 3, users)));
    ASSERT_TRUE(load(*list));
    ASSERT_EQ(commentIds(*list), (std::vector<int64_t>{5, 4, 3}));
    // Reads the list at the time of the call, so after the create below at(0) is the new comment
    // and no longer comment 5.
    auto at = [&](size_t i) { return std::static_pointer_cast<MVReviewModel>(list->list()[i]); };
    ASSERT_TRUE(at(0)->sendUser && at(0)->replyUser);
    EXPECT_EQ(at(0)->sendUser->name, std::optional<std::string>("Ann"));
    EXPECT_EQ(at(0)->replyUser->name, std::optional<std::string>("Bo"));
    EXPECT_FALSE(at(1)->sendUser);  // the commenter is not listed
    EXPECT_FALSE(at(1)->replyUser); // answers nobody
    EXPECT_FALSE(at(2)->replyUser); // the answered person is not listed

    // A comment made here moves the service's offsets: the next page repeats comment 3.
    service->on(apiPath("ugc/livecast/reply"),
                FakeReply::envelope({{"ent", {{"info", commentJson(9, 11)}}}, {"ext", {{"users", users}}}}));
    ASSERT_TRUE(create(*list, 0, "new", "", 0).succeeded);
    EXPECT_EQ(at(0)->reviewId, 9);
    ASSERT_TRUE(at(0)->sendUser);
    service->on(apiPath("ugc/livecast/reply/get"),
                FakeReply::envelope(commentPage({commentJson(3, 12), commentJson(2, 12)}, false, 5, users)));
    ASSERT_TRUE(load(*list, false));
    // The request carries the offset 3 that the first page's reply gave, although the list now
    // holds four entries. Comment 3 comes again for that reason and is skipped, so just comment 2
    // is added.
    EXPECT_EQ(lastBody("ugc/livecast/reply/get"), (json{{"offset", 3}, {"lid", 70}}));
    EXPECT_EQ(commentIds(*list), (std::vector<int64_t>{9, 5, 4, 3, 2}));
}

// What a page skips follows every change of the list: a comment made while the first page was on its way, a
// refresh that starts the thread again, a delete.
TEST_F(ReviewCommentsTest, APageSkipsWhatTheListHoldsNowThroughEveryChange) {
    auto list = MVNoteReviewListModel::initWithNoteId(70);
    auto page = [](std::vector<int64_t> ids, bool more) {
        std::vector<json> items;
        for (int64_t id : ids)
            items.push_back(commentJson(id, 11));
        return FakeReply::envelope(commentPage(items, more, static_cast<int64_t>(ids.size())));
    };
    // The reply is held back until releaseHeld(), which leaves room to create a comment while the
    // first page is on its way.
    service->on(apiPath("ugc/note/reply/get"), page({5, 4}, true).heldUntilReleased());
    service->on(apiPath("ugc/note/reply"), FakeReply::envelope({{"ent", {{"info", commentJson(9, 11)}}}}));
    service->on(apiPath("ugc/note/reply/del"), FakeReply::envelope());
    bool firstDone = false;
    // Called directly because load() would run the loop waiting for a reply that is still held.
    list->getListAtFirst(
        true, [&] { firstDone = true; }, [&](const QBError&) { firstDone = true; });
    // Makes sure the page was asked for before the create starts. Otherwise the create might come
    // first, and the overlap would go untested.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/note/reply/get")).empty(); }));
    ASSERT_TRUE(create(*list, 0, "made here", "", 0).succeeded);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return firstDone; }));
    // The first page arrives after comment 9 was put in the list and must go behind it, not
    // replace it.
    ASSERT_EQ(commentIds(*list), (std::vector<int64_t>{9, 5, 4}));

    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<int64_t> nextPage;
        std::vector<int64_t> after;
    };
    // The steps build on each other. First 4, 9, 3 meets 9, 5, 4 and adds just 3. Then the refresh
    // leaves 9, 5, so 4 and 3 must be accepted again, which fails if ids from before the refresh
    // are still skipped. Last, index 2 removes comment 4 from 9, 5, 4, 3, and of 5, 3, 2 just 2 is
    // new.
    const Step steps[] = {
        {"the comment made here and one shifted down come again", [] {}, {4, 9, 3}, {9, 5, 4, 3}},
        {"a refresh holds only its own page",
         [&] {
             service->on(apiPath("ugc/note/reply/get"), page({9, 5}, true));
             ASSERT_TRUE(load(*list));
         },
         {5, 4, 3},
         {9, 5, 4, 3}},
        {"a delete leaves the others held", [&] { ASSERT_TRUE(remove(*list, 2).succeeded); }, {5, 3, 2}, {9, 5, 3, 2}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Set after the change, because the refresh step registers its own page on the same path
        // and this one has to take its place.
        service->on(apiPath("ugc/note/reply/get"), page(step.nextPage, false));
        ASSERT_TRUE(load(*list, false));
        EXPECT_EQ(commentIds(*list), step.after);
    }
}

TEST_F(ReviewCommentsTest, DeletingRemovesEveryEntryOfThatCommentAndAnIndexOutsideSendsNothing) {
    auto list = MVProgramReviewListModel::initWithProgramId(70);
    service->on(apiPath("ugc/prog/reply/get"),
                FakeReply::envelope(commentPage({commentJson(5, 11), commentJson(4, 11)}, true, 2)));
    service->on(apiPath("ugc/prog/reply/del"), FakeReply::envelope());
    ASSERT_TRUE(load(*list));
    // The service hands back comment 5 again as a new one: two entries with one id.
    service->on(apiPath("ugc/prog/reply"), FakeReply::envelope({{"ent", {{"info", commentJson(5, 11)}}}}));
    ASSERT_TRUE(create(*list, 0, "again", "", 0).succeeded);
    ASSERT_EQ(commentIds(*list), (std::vector<int64_t>{5, 5, 4}));

    // The list has three entries, so 3 is the first index past the end. The last value wraps to
    // the largest size_t, which a check that adds one to the index would let through.
    for (size_t index : {size_t{3}, size_t{99}, static_cast<size_t>(-1)}) {
        SCOPED_TRACE(index);
        const auto outcome = remove(*list, index);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.message, "");
    }
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/prog/reply/del")).empty());

    // Index 1 is the second of the two entries with id 5. Removal goes by id, so the entry at
    // index 0 leaves as well and comment 4 remains.
    ASSERT_TRUE(remove(*list, 1).succeeded);
    EXPECT_EQ(commentIds(*list), std::vector<int64_t>{4});

    service->on(apiPath("ugc/prog/reply/del"), FakeReply::envelope(json::object(), 9, "只能删除自己的评论"));
    const auto refused = remove(*list, 0);
    EXPECT_EQ(refused.message, "只能删除自己的评论");
    EXPECT_EQ(commentIds(*list), std::vector<int64_t>{4});
}

TEST_F(ReviewCommentsTest, ACreateReplyWithoutTheCommentReloadsTheFirstPageInsteadOfShowingABlankRow) {
    auto list = MVPodcastReviewListModel::initWithPodcastId(70);
    service->on(apiPath("ugc/live/reply/get"), FakeReply::envelope(commentPage({commentJson(5, 11)}, false, 1)));
    ASSERT_TRUE(load(*list));
    // Three ways for the comment to be missing: no "ent" at all, an "info" that is a string, and
    // an "ent" without "info". The create still reports success in each case, since the service
    // accepted it.
    for (const json& data : {json::object(), json{{"ent", {{"info", "broken"}}}}, json{{"ent", json::object()}}}) {
        SCOPED_TRACE(data.dump());
        service->on(apiPath("ugc/live/reply"), FakeReply::envelope(data));
        // The page is changed before the create, so comment 8 can reach the list only through a
        // reload.
        service->on(apiPath("ugc/live/reply/get"),
                    FakeReply::envelope(commentPage({commentJson(8, 11), commentJson(5, 11)}, false, 2)));
        const size_t pages = service->requestsTo(apiPath("ugc/live/reply/get")).size();
        EXPECT_TRUE(create(*list, 0, "text", "", 0).succeeded);
        // The create may report success before the reload has ended, so the loop runs on until the
        // new page shows.
        ASSERT_TRUE(loop().runUntil([&] { return commentIds(*list) == std::vector<int64_t>{8, 5}; }));
        EXPECT_EQ(service->requestsTo(apiPath("ugc/live/reply/get")).size(), pages + 1);
        EXPECT_EQ(lastBody("ugc/live/reply/get").value("offset", int64_t{-1}), 0);
        // Puts the list back to comment 5 alone. Without this the next round would start with 8,
        // 5, and its wait would end before a reload had happened.
        service->on(apiPath("ugc/live/reply/get"), FakeReply::envelope(commentPage({commentJson(5, 11)}, false, 1)));
        ASSERT_TRUE(load(*list));
    }
}

TEST_F(ReviewCommentsTest, ServerAndPropertyFormsReadTheirOwnKeys) {
    // The cid is 2^53 + 1, the first whole number a double can't hold. Read through a double it
    // would come out as 9007199254740992.
    const json server = {
        {"cid", 9007199254740993LL}, {"lid", 70},     {"uid", 11},        {"replied", 12}, {"text", "t"},
        {"audio", "http://a"},       {"audiolen", 4}, {"ct", 1700000000}, {"replycn", 2},  {"sendUser", {{"mid", 11}}}};
    auto review = MVReviewModel::modelFromResponseJSONDictionary(server);
    ASSERT_TRUE(review);
    EXPECT_EQ(review->reviewId, 9007199254740993LL);
    EXPECT_EQ(review->audioUrl, "http://a");
    EXPECT_EQ(review->audioDuration, 4);
    EXPECT_EQ(review->replyCount, 2);
    EXPECT_FALSE(review->sendUser); // never from the comment itself

    // Just the id is set on the second object, so equality can't depend on text, user or time.
    auto other = MVReviewModel::create();
    other->reviewId = review->reviewId;
    EXPECT_TRUE(other->isEqual(*review));
    auto note = MVNoteReviewListModel::create();
    // A list model is compared with a comment here, and objects of different kinds must not be
    // equal.
    EXPECT_FALSE(note->isEqual(*review));
}
