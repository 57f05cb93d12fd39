// The notes on the whole demo service over its signed HTTPS API: a student keeps a chat line as a draft, publishes
// it and finds it in her list and her profile's count; another account can neither change nor delete it.

#include "DemoAccounts.h"
#include "DemoNotes.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "Note/MVMyNoteManager.h"

#include "Chat/MVChatMessage.h"
#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

constexpr char kNoteRoadSalt[] = "N0teR0adSaltQx81Lm2v";

using NoteRoadAccount = testing_support::DemoAccount;

class NoteDemoRoadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kNoteRoadSalt);
    }
    void TearDown() override {
        demoService.stop();
        ShellTest::TearDown();
    }

    void become(const NoteRoadAccount& who) { testing_support::demoBecome(*account, who); }
    // The reply's data, or the failure's code and message.
    std::pair<json, std::optional<QBError>> post(const std::string& path, const json& body) {
        auto outcome = testing_support::demoPost(path, body);
        return {outcome.data.value_or(json()), outcome.error};
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(NoteDemoRoadTest, AChatLineBecomesAPublishedNoteOnlyItsAuthorChanges) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    become(student);
    auto manager = MVMyNoteManager::sharedManager();

    auto peer = MVUserModel::create();
    peer->mid = lily.mid;
    peer->name = "Lily";
    auto line = MVChatMessage::initSingleMessageWithPeerUser(peer, student.mid, MVChatMessageTypeText,
                                                             std::string("Cats say meow"));
    ASSERT_TRUE(manager->appendDraftNoteWithMessage(line));
    const auto draft = manager->draftNoteList.front();

    std::shared_ptr<MVNoteModel> published;
    manager->createNoteWithDraftNote(
        draft, draft->title, draft->content, {}, nullptr, [&](const auto& note) { published = note; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return published != nullptr; }));
    EXPECT_TRUE(manager->draftNoteList.empty());
    EXPECT_EQ(published->title, "我和Lily的上课笔记");
    EXPECT_EQ(published->userId, student.mid);

    // A fresh first page lists it, with its author.
    manager->draftNoteList.clear();
    bool loaded = false;
    manager->getListAtFirst(
        true, [&] { loaded = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return loaded; }));
    ASSERT_EQ(manager->notes().size(), 1u);
    EXPECT_EQ(manager->notes().front()->content, "Cats say meow");
    ASSERT_TRUE(manager->notes().front()->user);
    EXPECT_EQ(post("profile/stu/me", json::object()).first.value("notecn", -1), 1);

    // Another account reads it but can neither change nor delete it.
    become(lily);
    auto [detail, detailFailure] = post("ugc/note/detail", {{"lid", published->noteId}});
    EXPECT_FALSE(detailFailure);
    std::optional<std::string> refused;
    MVMyNoteManager::sharedManager()->updateNoteWithNoteId(
        published->noteId, "mine now", "", {}, nullptr, nullptr,
        [&](const QBError& error) { refused = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return refused.has_value(); }));
    EXPECT_FALSE(refused->empty());
    EXPECT_TRUE(post("ugc/note/del", {{"lid", published->noteId}}).second);

    // Its author deletes it; its page then answers that it is gone.
    become(student);
    bool deleted = false;
    MVMyNoteManager::sharedManager()->deleteNoteWithNoteId(
        published->noteId, [&] { deleted = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return deleted; }));
    std::optional<bool> gone;
    MVNoteModel::getNoteWithNoteId(published->noteId, nullptr,
                                   [&](const QBError& error) { gone = MVNoteModel::isNoteDeleted(error); });
    ASSERT_TRUE(loop().runUntil([&] { return gone.has_value(); }));
    EXPECT_TRUE(*gone);
}

// Texts, picture lists and ids out of their ranges are refused; nothing is kept of a refused note.
TEST_F(NoteDemoRoadTest, TheServiceHoldsNotesToTheirRanges) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    become(student);
    json tooMany = json::array();
    for (int n = 0; n < 10; ++n)
        tooMany.push_back({{"tiny", "a"}, {"origin", "b"}});
    const json refusedBodies[] = {
        {{"title", std::string(201, 'x')}, {"text", ""}},
        {{"title", "t"}, {"text", std::string(20001, 'x')}},
        {{"title", "t"}, {"pictures", tooMany}},
        {{"title", "t"}, {"pictures", "not a list"}},
        {{"title", "t"}, {"pictures", {{{"tiny", 5}, {"origin", "b"}}}}},
        {{"title", 7}},
    };
    for (const auto& body : refusedBodies)
        EXPECT_TRUE(post("ugc/note/add", body).second) << body.dump().substr(0, 80);
    EXPECT_EQ(post("ugc/note/get", {{"owner", student.mid}, {"offset", 0}}).first["ent"]["items"].size(), 0u);
    // Ids near the edges of 64 bits name no note.
    for (const json& id : {json(INT64_MAX), json(-1), json(UINT64_MAX), json(1e300)}) {
        auto [data, failure] = post("ugc/note/detail", {{"lid", id}});
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorCode, demo::kRetNoteDeleted);
    }
}

// Published notes and their view counts outlive a restart of the service.
TEST_F(NoteDemoRoadTest, NotesOutliveARestart) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    become(student);
    // A picture of the service's own: a note takes no other.
    const std::string picture = demoService->baseUrl() + "/files/cover_hello.png";
    auto [added, addFailure] =
        post("ugc/note/add",
             {{"title", "Kept"}, {"text", "words"}, {"pictures", {{{"tiny", picture}, {"origin", picture}}}}});
    ASSERT_FALSE(addFailure);
    const int64_t id = added["ent"]["info"].value("lid", int64_t{0});
    ASSERT_GT(id, 0);
    EXPECT_FALSE(post("ugc/note/play", {{"lid", id}}).second);

    demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kNoteRoadSalt);
    become(demoSignedIn(demo::DemoAccounts::kDemoPhone, 1));

    std::optional<std::shared_ptr<MVNoteModel>> note;
    MVNoteModel::getNoteWithNoteId(
        id, [&](const auto& n) { note = n; }, [&](const QBError&) { note = nullptr; });
    ASSERT_TRUE(loop().runUntil([&] { return note.has_value(); }));
    ASSERT_TRUE(*note);
    EXPECT_EQ((*note)->title, "Kept");
    EXPECT_EQ((*note)->watchCount, 1);
    ASSERT_EQ((*note)->mvImages.size(), 1u);
    // Served at the service's address of the day.
    EXPECT_EQ((*note)->mvImages.front()->oriUrl, demoService->baseUrl() + "/files/cover_hello.png");
    // Ids keep counting from the last one.
    auto [next, nextFailure] = post("ugc/note/add", {{"title", "Next"}});
    ASSERT_FALSE(nextFailure);
    EXPECT_GT(next["ent"]["info"].value("lid", int64_t{0}), id);
}
