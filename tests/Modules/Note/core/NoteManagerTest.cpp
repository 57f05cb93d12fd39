// The account's notes and drafts against the loopback fake: draft ids, messages collected into drafts, publishing,
// changing and deleting with the profile's count, paging, and the account changing under pending work.

#include "Modules/ShellTest.h"

#include "Note/MVMyNoteManager.h"

#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatMessage.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVUserModel.h"

#include "Base/Services/QBNotice.h"
#include "platform/HttpActivity.h"
#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The signed-in account in these tests. It is also the sender of the built messages and the author
// in the built replies, so its id has to agree in all three places.
constexpr int64_t kStudent = 1001;
// The other side of the single chat. Its mid is what a draft keeps as chatId, so messages built
// with it gather in one draft.
constexpr int64_t kPeer = 2002;

// Gives each test the manager of an account that is already signed in. Tests queue a reply on the
// fake service, call the manager, then run the loop until a callback has set a local flag or
// value. Callbacks write to locals by reference, so a test should wait for its call to end before
// those go out of scope.
class NoteManagerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The account is switched before the manager is fetched, so the tests start with this
        // student's lists.
        account->switchTo(kStudent);
        // Keeps toasts as plain text, so a test can compare both their wording and their number.
        QBNotice::install({.showText = [this](const std::string& text) { toasts.push_back(text); }});
        manager = MVMyNoteManager::sharedManager();
    }

    // An empty alias leaves the field as create() made it. Draft titles prefer the alias to the
    // name, which is why the peer "Lily" with the alias "Miss Lily" gives a title with "Miss
    // Lily".
    static std::shared_ptr<MVUserModel> person(int64_t mid, const std::string& name, const std::string& alias = "") {
        auto user = MVUserModel::create();
        user->mid = mid;
        user->name = name;
        if (!alias.empty())
            user->alias = alias;
        return user;
    }
    // A JSON string is passed on as its bare text, because dump() would keep the quotes: "Hello"
    // would arrive as seven characters instead of five. Objects, such as a picture, are passed as
    // their dumped JSON.
    static std::shared_ptr<MVChatMessage> single(int64_t type, const json& content) {
        auto message = MVChatMessage::initSingleMessageWithPeerUser(person(kPeer, "Lily", "Miss Lily"), kStudent, type,
                                                                    content.is_string() ? content.get<std::string>()
                                                                                        : content.dump());
        return message;
    }
    static json picture(int n) {
        const auto url = "http://img/" + std::to_string(n) + ".jpg";
        return {{"tiny", {{"url", url}, {"w", 10}, {"h", 10}}}, {"origin", {{"url", url}}}};
    }
    // The note names its author only by uid; the name comes from the users list beside it. Both
    // ids must match for the note's user to be found as "Mia".
    static json noteReply(int64_t id, const std::string& title) {
        return {{"ent", {{"info", {{"lid", id}, {"uid", kStudent}, {"title", title}, {"ut", 1700000000}}}}},
                {"ext", {{"users", json::array({{{"id", kStudent}, {"name", "Mia"}}})}}}};
    }
    // Runs the loop until done() is true. A wait that fails ends this helper and marks the test
    // failed, but the caller's next lines still run.
    template <class Done> void waitFor(Done done) { ASSERT_TRUE(loop().runUntil(done)); }

    std::vector<std::string> toasts;
    std::shared_ptr<MVMyNoteManager> manager;
};

} // namespace

TEST_F(NoteManagerTest, ANewDraftGetsTheLargestDraftIdPlusOne) {
    // The next id is the largest one plus one, with INT64_MAX left out because adding one to it
    // would overflow. So {INT64_MAX, 1, 2} gives 3, while INT64_MAX - 1 still counts and gives
    // INT64_MAX. An empty list gives 1.
    struct Case {
        std::vector<int64_t> ids;
        int64_t next;
    } cases[] = {{{1, 4, 2}, 5}, {{}, 1}, {{7}, 8}, {{INT64_MAX, 1, 2}, 3}, {{INT64_MAX - 1}, INT64_MAX}};
    for (const auto& c : cases) {
        manager->draftNoteList.clear();
        for (auto id : c.ids) {
            // Drafts are put in the list by hand, since creating them through the manager would
            // give them ids of its own choosing.
            auto draft = MVNoteModel::create();
            draft->draftId = id;
            manager->draftNoteList.push_back(draft);
        }
        EXPECT_EQ(manager->getDraftId(), c.next);
    }
    // Deleting the newest draft frees its id again; deleting every draft starts over at 1.
    manager->draftNoteList.clear();
    manager->createDraftNoteWithTitle("a", "", {});
    manager->createDraftNoteWithTitle("b", "", {});
    // The newest draft stands first: "a" took id 1 and "b" took id 2.
    EXPECT_EQ(manager->draftNoteList.front()->draftId, 2);
    manager->deleteDraftNoteWithDraftId(2);
    EXPECT_EQ(manager->getDraftId(), 2);
    manager->deleteDraftNoteWithDraftId(1);
    EXPECT_EQ(manager->getDraftId(), 1);

    // An id that names no draft changes nothing and announces nothing.
    testing_support::NotificationRecorder recorder({kMVMyNoteManagerUpdatedNotification});
    // Both drafts were deleted above, so the list is empty and 9 matches nothing.
    manager->deleteDraftNoteWithDraftId(9);
    manager->updateDraftNoteWithDraftId(9, "t", "c", {});
    EXPECT_TRUE(recorder.empty());
}

TEST_F(NoteManagerTest, MessagesOfAConversationGatherInItsDraft) {
    // content and images describe the whole draft after the step, not what the step added. taken
    // is the answer expected from the append.
    struct Step {
        std::shared_ptr<MVChatMessage> message;
        bool taken;
        std::string content;
        size_t images;
    };
    // The order matters, since each row builds on the draft left by the rows before. Texts are
    // joined with a line break, a picture leaves the text alone, and the refused voice and note
    // share rows repeat the state before them.
    std::vector<Step> steps = {
        {single(MVChatMessageTypeText, "Hello"), true, "Hello", 0},
        {single(MVChatMessageTypeText, "How are you"), true, "Hello\nHow are you", 0},
        {single(MVChatMessageTypeImage, picture(1)), true, "Hello\nHow are you", 1},
        {single(MVChatMessageTypeVoice, json{{"url", "http://v/1.aac"}, {"length", 3}}), false, "Hello\nHow are you",
         1},
        {single(MVChatMessageTypeNoteShare, json{{"title", "x"}}), false, "Hello\nHow are you", 1},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(manager->appendDraftNoteWithMessage(step.message), step.taken) << step.message->messageType;
        // Fatal on failure, because front() on an empty list is undefined.
        ASSERT_EQ(manager->draftNoteList.size(), 1u);
        const auto& draft = manager->draftNoteList.front();
        EXPECT_EQ(draft->content, step.content);
        EXPECT_EQ(draft->mvImages.size(), step.images);
    }
    // This pointer is kept to the end of the test: later checks read the draft through it and
    // compare it with the front of the list, which shows that the same object is changed and moved
    // rather than replaced.
    const auto draft = manager->draftNoteList.front();
    // The peer's remark names the draft.
    EXPECT_EQ(draft->title, "我和Miss Lily的上课笔记");
    EXPECT_EQ(draft->chatId, kPeer);
    EXPECT_EQ(draft->chatType, MVChatTypeSingle);
    // Zero means the draft has no published note yet.
    EXPECT_EQ(draft->noteId, 0);
    EXPECT_EQ(draft->mvImages.front()->oriUrl, "http://img/1.jpg");

    // A line of the peer's live joins the same draft; a group's line makes a draft of its own, put first.
    auto live = MVChatMessage::create();
    // This message is made without a peer, so the peer passed beside it decides which draft it
    // joins.
    live->messageType = MVChatMessageTypeText;
    live->content = "Live words";
    EXPECT_TRUE(manager->appendDraftNoteWithMessage(live, person(kPeer, "Lily", "Miss Lily")));
    EXPECT_EQ(manager->draftNoteList.size(), 1u);
    EXPECT_EQ(draft->content, "Hello\nHow are you\nLive words");

    // The group's name in the draft title comes from this handler, so it must be set before the
    // group line is appended.
    MVChatGroupDetailSource::setDetailHandler([](int64_t dialogId) {
        return MVChatGroupDetailSummary{dialogId, "Phonics", ""};
    });
    auto group = MVChatMessage::initGroupMessageWithDialogId(700, kStudent, MVChatMessageTypeText, "Group line");
    EXPECT_TRUE(manager->appendDraftNoteWithMessage(group));
    ASSERT_EQ(manager->draftNoteList.size(), 2u);
    EXPECT_EQ(manager->draftNoteList.front()->title, "我在群\"Phonics\"的笔记");
    EXPECT_EQ(manager->draftNoteList.front()->chatId, 700);
    // The single chat's draft holds id 1, so the group's draft gets 2.
    EXPECT_EQ(manager->draftNoteList.front()->draftId, 2);
    // Adding to the older draft brings it back to the front.
    EXPECT_TRUE(manager->appendDraftNoteWithMessage(single(MVChatMessageTypeText, "Again")));
    EXPECT_EQ(manager->draftNoteList.front(), draft);
}

TEST_F(NoteManagerTest, TheTenthPictureIsRefusedWithAToast) {
    // Pictures 0 to 8 fill the draft to its limit of nine; picture(9) below is the tenth.
    for (int n = 0; n < 9; ++n)
        ASSERT_TRUE(manager->appendDraftNoteWithMessage(single(MVChatMessageTypeImage, picture(n))));
    // Read before the clock moves, so a refused picture that still stamped the draft would show as
    // a different time.
    const auto before = manager->draftNoteList.front()->updateTime;
    clock().advance(5);
    EXPECT_FALSE(manager->appendDraftNoteWithMessage(single(MVChatMessageTypeImage, picture(9))));
    EXPECT_EQ(manager->draftNoteList.front()->mvImages.size(), 9u);
    EXPECT_EQ(manager->draftNoteList.front()->updateTime, before);
    // Comparing the whole list also proves that the nine accepted pictures raised no toast.
    EXPECT_EQ(toasts, std::vector<std::string>{"笔记最多添加9张图片哦！"});
    // A text still goes in.
    EXPECT_TRUE(manager->appendDraftNoteWithMessage(single(MVChatMessageTypeText, "words")));
    // The first picture of another conversation makes a draft with a picture and no text.
    auto other = MVChatMessage::initSingleMessageWithPeerUser(person(3003, "Ben"), kStudent, MVChatMessageTypeImage,
                                                              picture(1).dump());
    // The limit is counted per draft: the full draft of the first conversation does not stop this
    // one.
    EXPECT_TRUE(manager->appendDraftNoteWithMessage(other));
    EXPECT_EQ(manager->draftNoteList.front()->content, "");
    EXPECT_EQ(manager->draftNoteList.front()->mvImages.size(), 1u);
}

TEST_F(NoteManagerTest, PublishingKeepsTheDraftUntilTheServiceTakesTheNote) {
    auto profile = MVStudentProfileManager::sharedManager();
    ASSERT_TRUE(profile);
    // A known start for the count, followed through the test: 3 after the failures, 4 after
    // publishing, still 4 after the change, 3 after the delete.
    profile->publishNoteCount = 3;
    ASSERT_TRUE(manager->appendDraftNoteWithMessage(single(MVChatMessageTypeText, "Hello")));
    const auto draft = manager->draftNoteList.front();

    // A picture that cannot be read fails the upload: nothing reaches "ugc/note/add".
    std::optional<std::string> failed;
    // A picture with only a local address has to be uploaded before the note is sent, so the
    // failure here ends the publish early. No reply is queued for that reason.
    manager->createNoteWithDraftNote(draft, "t", "c", {MVImageModel::initWithLocalUrl(std::string("gone/L0/001"))},
                                     nullptr, nullptr,
                                     [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    waitFor([&] { return failed.has_value(); });
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/note/add")).empty());
    EXPECT_EQ(manager->draftNoteList.size(), 1u);

    // The service refuses: the message reaches the caller, the draft stays.
    failed.reset();
    service->enqueue(apiPath("ugc/note/add"), FakeReply::envelope(json::object(), 5, "too long"));
    manager->createNoteWithDraftNote(draft, "t", "c", {}, nullptr, nullptr,
                                     [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    waitFor([&] { return failed.has_value(); });
    EXPECT_EQ(*failed, "too long");
    EXPECT_EQ(manager->draftNoteList.size(), 1u);
    EXPECT_EQ(profile->publishNoteCount, 3);

    // Taken: the draft goes, the note comes first, the count rises.
    service->enqueue(apiPath("ugc/note/add"), FakeReply::envelope(noteReply(31, "t")));
    std::shared_ptr<MVNoteModel> published;
    std::vector<int64_t> progress;
    // This picture already has a web address, so it is sent as it stands and needs no upload.
    manager->createNoteWithDraftNote(
        draft, "t", "Hello", {MVImageModel::modelFromResponseJSONDictionary(picture(4))},
        [&](int64_t done) { progress.push_back(done); }, [&](const auto& note) { published = note; }, nullptr);
    waitFor([&] { return published != nullptr; });
    // The last request is taken, because the refused attempt above went to the same path and is
    // logged before it.
    const auto sent = service->requestsTo(apiPath("ugc/note/add")).back().json.value_or(json());
    EXPECT_EQ(sent.value("text", ""), "Hello");
    EXPECT_EQ(sent["pictures"], json::array({{{"tiny", "http://img/4.jpg"}, {"origin", "http://img/4.jpg"}}}));
    EXPECT_TRUE(manager->draftNoteList.empty());
    ASSERT_EQ(manager->notes().size(), 1u);
    EXPECT_EQ(manager->notes().front()->noteId, 31);
    EXPECT_EQ(manager->notes().front()->user->realname(), "Mia");
    EXPECT_EQ(profile->publishNoteCount, 4);

    // A change leaves the count; a delete lowers it.
    service->enqueue(apiPath("ugc/note/change"), FakeReply::envelope(noteReply(31, "renamed")));
    std::shared_ptr<MVNoteModel> changed;
    manager->updateNoteWithNoteId(
        31, "renamed", "Hello", {}, nullptr, [&](const auto& n) { changed = n; }, nullptr);
    waitFor([&] { return changed != nullptr; });
    // The changed note takes the place of the listed one with the same id, so the size stays at
    // one.
    EXPECT_EQ(manager->notes().size(), 1u);
    EXPECT_EQ(manager->notes().front()->title, "renamed");
    EXPECT_EQ(profile->publishNoteCount, 4);

    service->enqueue(apiPath("ugc/note/del"), FakeReply::envelope());
    bool deleted = false;
    manager->deleteNoteWithNoteId(
        31, [&] { deleted = true; }, nullptr);
    waitFor([&] { return deleted; });
    EXPECT_TRUE(manager->notes().empty());
    EXPECT_EQ(profile->publishNoteCount, 3);
}

TEST_F(NoteManagerTest, AChangeIsSentForAnyPublishedIdAndRefusedForADraft) {
    std::optional<std::string> refused;
    manager->updateNoteWithNoteId(0, "t", "c", {}, nullptr, nullptr,
                                  [&](const QBError& error) { refused = error.errMessage.value_or(""); });
    // There is no wait before this check: id 0 is refused within the call itself.
    EXPECT_EQ(refused, "update note error");

    // A note this phone has not listed yet (opened from elsewhere) is still changed on the service.
    service->enqueue(apiPath("ugc/note/change"), FakeReply::envelope(noteReply(55, "new")));
    std::shared_ptr<MVNoteModel> changed;
    manager->updateNoteWithNoteId(
        55, "new", "c", {}, nullptr, [&](const auto& n) { changed = n; }, nullptr);
    waitFor([&] { return changed != nullptr; });
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/change")).front().json.value_or(json()).value("lid", 0), 55);
    // The list was empty before the change, so the note in the reply is added to it.
    ASSERT_EQ(manager->notes().size(), 1u);
    EXPECT_EQ(manager->notes().front()->noteId, 55);
}

TEST_F(NoteManagerTest, APageAddsNoSecondCopyOfAListedNote) {
    // Builds one page of the list with the author beside it, so that the notes of either page can
    // find their user.
    auto page = [](std::vector<int64_t> ids, bool more, int64_t offset) {
        json items = json::array();
        for (auto id : ids)
            items.push_back({{"lid", id}, {"uid", kStudent}});
        return FakeReply::envelope({{"ent", {{"offset", offset}, {"more", more}, {"items", items}}},
                                    {"ext", {{"users", json::array({{{"id", kStudent}, {"name", "Mia"}}})}}}});
    };
    service->enqueue(apiPath("ugc/note/get"), page({3, 2}, true, 2));
    // The second page repeats 2 from the first page and holds 1 twice, covering copies across
    // pages and within one. From 3, 2 and then 2, 1, 1 the list must come to 3, 2, 1.
    service->enqueue(apiPath("ugc/note/get"), page({2, 1, 1}, false, 4));
    bool done = false;
    manager->getListAtFirst(
        true, [&] { done = true; }, nullptr);
    waitFor([&] { return done; });
    // Reset first, or the next wait would end at once on the first page's answer.
    done = false;
    manager->getListAtFirst(
        false, [&] { done = true; }, nullptr);
    waitFor([&] { return done; });
    std::vector<int64_t> ids;
    for (const auto& note : manager->notes())
        ids.push_back(note->noteId);
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(manager->notes().back()->user->realname(), "Mia");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/get")).front().json.value_or(json()).value("owner", 0), kStudent);
}

TEST_F(NoteManagerTest, AnAccountChangeKeepsEachAccountsDraftsAndDropsALateReply) {
    // The save is still pending when the account changes: it goes to the first account's file.
    ASSERT_TRUE(manager->appendDraftNoteWithMessage(single(MVChatMessageTypeText, "Mine")));
    // The loop is not run between the append and this switch; running it could let the save finish
    // and leave nothing pending to check.
    account->switchTo(3003);
    EXPECT_TRUE(manager->draftNoteList.empty());
    account->switchTo(kStudent);
    ASSERT_EQ(manager->draftNoteList.size(), 1u);
    EXPECT_EQ(manager->draftNoteList.front()->content, "Mine");

    // A publish answered after another account signed in answers its caller but changes neither account's lists.
    service->enqueue(apiPath("ugc/note/add"), FakeReply::envelope(noteReply(40, "late")).heldUntilReleased());
    std::shared_ptr<MVNoteModel> published;
    manager->createNoteWithDraftNote(
        manager->draftNoteList.front(), "late", "Mine", {}, nullptr, [&](const auto& note) { published = note; },
        nullptr);
    // The request must have reached the service before the switch, so that it is the first
    // account's publish that gets answered late.
    waitFor([&] { return !service->requestsTo(apiPath("ugc/note/add")).empty(); });
    account->switchTo(3003);
    service->releaseHeld();
    waitFor([&] { return published != nullptr; });
    EXPECT_TRUE(manager->notes().empty());
    EXPECT_TRUE(manager->draftNoteList.empty());
    account->switchTo(kStudent);
    EXPECT_TRUE(manager->notes().empty());
    // The draft is still there although the service took the note, because the late answer was not
    // applied to the first account's lists either.
    EXPECT_EQ(manager->draftNoteList.size(), 1u);
}

// A page asked for by one account and answered after another signed in: the list, the caller and the list's
// delegates hear nothing of it, whether it brought notes or a refusal.
TEST_F(NoteManagerTest, APageAnsweredAfterAnAccountChangeReachesNoOne) {
    // Success and failure share one counter, since neither may be heard.
    struct Listener : QBListModelDelegate {
        void getListSuccessWithListModel(const std::shared_ptr<QBListModel>&) override { ++heard; }
        void getListFailureWithListModel(const std::shared_ptr<QBListModel>&, const QBError&) override { ++heard; }
        int heard = 0;
    };
    auto listener = std::make_shared<Listener>();
    manager->addDelegate(listener);
    struct Case {
        const char* name;
        FakeReply reply;
    } cases[] = {
        {"notes", FakeReply::envelope(
                      {{"ent", {{"offset", 1}, {"more", false}, {"items", {{{"lid", 5}, {"uid", kStudent}}}}}}})},
        {"a refusal", FakeReply::envelope({}, 9, "busy")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        account->switchTo(kStudent);
        listener->heard = 0;
        service->enqueue(apiPath("ugc/note/get"), c.reply.heldUntilReleased());
        // No callback is expected, so the test has nothing of its own to wait on. The count of
        // ended requests shows when the reply has come in, and it is compared with a starting
        // value because the second case runs after the first has already been counted.
        const auto ended = [] { return platform::HttpActivity::countsFor("/mrapi/ugc/note/get").ended; };
        const size_t endedBefore = ended();
        bool answered = false;
        // Both callbacks set the same flag, so an answer of either kind would be noticed.
        manager->getListAtFirst(
            true, [&] { answered = true; }, [&](const QBError&) { answered = true; });
        waitFor([&] { return service->requestsTo(apiPath("ugc/note/get")).size() > 0; });
        account->switchTo(3003);
        service->releaseHeld();
        waitFor([&] { return ended() == endedBefore + 1; });
        EXPECT_FALSE(answered);
        EXPECT_EQ(listener->heard, 0);
        EXPECT_TRUE(manager->notes().empty());
        // Without this the second case would find the first one's request in the log and switch
        // accounts before its own was sent.
        service->clearLog();
    }
}
