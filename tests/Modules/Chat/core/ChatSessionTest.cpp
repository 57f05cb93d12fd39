// Chat sessions: batch insertion with time tips, membership, paging from the store and the service, the send,
// resend, delete and translation paths, and what the screens are told.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatMessageList.h"
#include "Chat/MVChatSessionGroup.h"
#include "Chat/MVChatSessionSingle.h"
#include "Chat/MVChatTableHelper.h"

#include "Base/Models/MVImageModel.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBNotice.h"
#include "Funtion/Cache/MVCache.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Media/MVVoiceModel.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/kits/PhotoLibrary.h"
#include "support/LogCapture.h"
#include "support/PhotoFixtures.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

// Builds a text message as if it came from the other side. For a one-to-one chat the id goes to
// peerId and dialogId stays 0; for the other chat types it goes to dialogId and peerId stays 0.
// The sender is chatId in both cases, so a test that wants a message of its own has to overwrite
// senderId.
std::shared_ptr<MVChatMessage> received(int64_t messageId, int64_t createTime, int64_t chatType = MVChatTypeSingle,
                                        int64_t chatId = kPeer) {
    auto message = MVChatMessage::create();
    message->chatType = chatType;
    message->messageType = MVChatMessageTypeText;
    message->senderId = chatId;
    message->peerId = chatType == MVChatTypeSingle ? chatId : 0;
    message->dialogId = chatType == MVChatTypeSingle ? 0 : chatId;
    message->messageId = messageId;
    // Local id and service id are the same number here, unlike a message sent from this side,
    // which has a local id first and gets its service id from the reply.
    message->localId = messageId;
    message->createTime = createTime;
    // The content repeats the id, so shape() can name each row: id 10 reads as "m10".
    message->content = "m" + std::to_string(messageId);
    return message;
}

// Keeps the scroll flag of each list announcement in order, so a test can check both how many
// announcements were made and which of them asked to go to the bottom.
struct Recorder : MVChatSessionBaseDelegate {
    std::vector<bool> flags;
    void chatMessageListChangedWithShouldScrollToBottom(bool flag) override { flags.push_back(flag); }
};

// Reduces a list to one word per row, "tip" for a time tip and the content for anything else, so
// order, duplicates and tip placement can be compared in one expectation.
std::vector<std::string> shape(const Messages& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row->localType == MVChatMessageLocalTypeTimeTip ? "tip" : row->content.value_or(""));
    return out;
}

// Signs in as kMe, with the clock set to kT0 and one peer to talk to. Because time comes from the
// set clock, expected creation times can be written as exact offsets from kT0.
class ChatSessionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The account id and the clock are set before the manager is asked for, so anything it
        // reads at that point is this test's account and time.
        account->midValue = kMe;
        clock().set(static_cast<double>(kT0));
        MVChatManager::sharedManager();
        peer = MVUserModel::create();
        peer->mid = kPeer;
        peer->name = "Peer";
    }

    // Goes through the manager rather than building a session directly, as the app's shared
    // sessions do. A test that needs stored rows in the first page must store them before calling
    // this, since the session already holds a page when it is returned.
    std::shared_ptr<MVChatSessionSingle> single() {
        return MVChatManager::sharedManager()->sessionSingleWithUser(peer);
    }

    // Collects the JSON bodies of the requests made to one path, in the order of the service's
    // log. A request without a JSON body still adds a null entry, so the size of the result equals
    // the number of requests.
    std::vector<json> bodies(const std::string& suffix) const {
        std::vector<json> out;
        for (const auto& request : service->requestsTo(apiPath(suffix)))
            out.push_back(request.json.value_or(json()));
        return out;
    }

    std::shared_ptr<MVUserModel> peer;
};

} // namespace

// The interval is strict: a tip needs more than 300 seconds since the row before. m11 comes
// exactly 300 seconds after m10 and gets none, while m12 comes 601 - 300 = 301 seconds after m11
// and gets one.
TEST_F(ChatSessionTest, BatchInsertionPutsTipsAfterMoreThanFiveMinutes) {
    auto session = single();
    session->insertMessages({received(10, kT0), received(11, kT0 + 300), received(12, kT0 + 601)}, true);
    EXPECT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "m10", "m11", "tip", "m12"}));
    // At the tail the last row is the reference; the same message again is dropped.
    session->insertMessages({received(12, kT0 + 601), received(13, kT0 + 901)}, true);
    // Five rows were there; the repeated m12 adds nothing, and m13 is 901 - 601 = 300 seconds
    // after it, so it adds one row and no tip.
    EXPECT_EQ(shape(session->chatMessageList).size(), 6u);
    // A head page opens with a tip; the tip that headed the old first row stays while the page's last row is
    // more than the interval before it, and goes when the page comes within it.
    session->insertMessages({received(5, kT0 - 400)}, false);
    // m5 lies 400 seconds before m10, more than the interval, so the tip above m10 still has a
    // reason to be there.
    EXPECT_EQ(shape(session->chatMessageList),
              (std::vector<std::string>{"tip", "m5", "tip", "m10", "m11", "tip", "m12", "m13"}));
    // Inside this page m4 is 490 seconds after m3 and gets a tip. m4 is only 10 seconds before m5,
    // the old first row, so the tip that stood above m5 has to go.
    session->insertMessages({received(3, kT0 - 900), received(4, kT0 - 410)}, false);
    EXPECT_EQ(shape(session->chatMessageList),
              (std::vector<std::string>{"tip", "m3", "tip", "m4", "m5", "tip", "m10", "m11", "tip", "m12", "m13"}));
    // The smallest id follows pages put in at the head; the request for older history is counted
    // down from it.
    EXPECT_EQ(session->minRecordMessageId, 3);
}

// Many rows in one second: paging up from the newest reaches the first message
// with every message once and in order, each page adding rows.
TEST_F(ChatSessionTest, StorePagingNeitherRepeatsNorStallsOnRowsSharingASecond) {
    // Three blocks: 20 rows a second apart, then 40 rows in a single second, then 15 newer rows a
    // second apart. A page holds 30 rows, so the 40 do not fit in one, and a page boundary kept as
    // a time alone would either repeat rows of that second or skip them.
    Messages stored;
    for (int i = 0; i < 20; ++i)
        stored.push_back(received(100 + i, kT0 - 1000 + i));
    for (int i = 0; i < 40; ++i)
        stored.push_back(received(200 + i, kT0 - 500));
    for (int i = 0; i < 15; ++i)
        stored.push_back(received(300 + i, kT0 - 100 + i));
    // 20 + 40 + 15 = 75: no row may be refused as a duplicate, or the comparison at the end would
    // measure the wrong thing.
    ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), 75u);
    // The service has nothing older and says so, which lets hasMore() become false once the store
    // is used up.
    service->on(apiPath("im/history/msgs"),
                FakeReply::envelope({{"ent", {{"items", json::array()}, {"more", false}}}, {"ext", {{"users", {}}}}}));

    auto session = single();
    // Lists the service ids of the real messages only. Tips are left out because their number
    // depends on time gaps and would hide whether a page really added messages.
    auto messages = [&] {
        std::vector<int64_t> ids;
        for (const auto& row : session->chatMessageList)
            if (row->localType == MVChatMessageLocalTypeMessage)
                ids.push_back(row->messageId);
        return ids;
    };
    int pages = 0;
    // The limit of ten pages turns a paging stall into a failed expectation after the loop instead
    // of a test that never ends.
    while (session->hasMore() && pages < 10) {
        const size_t before = messages().size();
        bool completed = false;
        session->loadHistoryMessagesFromServerIfNeededWithCompletion([&] { completed = true; });
        ASSERT_TRUE(loop().runUntil([&] { return completed; }));
        ++pages;
        // Growth is expected only while more remains: the last call may end on the service's empty
        // answer and rightly add nothing.
        if (session->hasMore()) {
            EXPECT_GT(messages().size(), before) << "page " << pages << " added nothing";
        }
    }
    EXPECT_FALSE(session->hasMore());
    Messages expected = stored;
    // The expected order comes from the message sort itself, so the 40 rows with equal times must
    // also be in the order which that sort gives to ties.
    MVChatMessage::sortMessages(expected);
    std::vector<int64_t> expectedIds;
    for (const auto& m : expected)
        expectedIds.push_back(m->messageId);
    EXPECT_EQ(messages(), expectedIds);
}

// Both sessions are made for the same number, once as a peer id and once as a dialog id, so a
// check that compared only ids would claim the other session's messages.
TEST_F(ChatSessionTest, MembershipComparesChatTypeAndTheRightId) {
    auto one = single();
    auto group = MVChatManager::sharedManager()->sessionGroupWithDialogId(kPeer);
    struct Case {
        const char* name;
        std::shared_ptr<MVChatMessage> message;
        bool inSingle, inGroup;
    } cases[] = {
        {"one-to-one from the peer", received(1, kT0), true, false},
        {"group whose dialog id equals the peer id", received(2, kT0, MVChatTypeGroup, kPeer), false, true},
        {"another peer", received(3, kT0, MVChatTypeSingle, 7), false, false},
        {"live room with the same id", received(4, kT0, MVChatTypeLiveGroup, kPeer), false, false},
    };
    // Every message is put to both sessions. The live room message has the group's dialog id but
    // another chat type, so it belongs to neither.
    for (const auto& c : cases) {
        EXPECT_EQ(one->isSessionMessage(*c.message), c.inSingle) << c.name;
        EXPECT_EQ(group->isSessionMessage(*c.message), c.inGroup) << c.name;
    }
    // My own message to the peer belongs too: the peer is compared, not the sender.
    auto mine = received(5, kT0);
    // Only the sender changes; peerId is still kPeer. A comparison with the sender would lose the
    // messages written on this side.
    mine->senderId = kMe;
    EXPECT_TRUE(one->isSessionMessage(*mine));
}

// Follows one session through all three sources of a page: the rows loaded when it is made, the
// rest of the store, and then the service. The store is filled before the session is made so that
// the first page is already there.
TEST_F(ChatSessionTest, PagesComeFromTheStoreThenTheServiceUntilItHasNoMore) {
    Messages stored;
    for (int i = 0; i < 35; ++i)
        stored.push_back(received(1000 + i, kT0 + i));
    ASSERT_EQ(MVChatTableHelper::addMessages(stored).size(), 35u);
    auto session = single();
    EXPECT_TRUE(session->localHasMore);
    // The newest 30 of the 35 rows are loaded, ids 1005 to 1034, which leaves 1000 to 1004 in the
    // store.
    EXPECT_EQ(session->minRecordMessageId, 1005);

    service->on(apiPath("im/history/msgs"), FakeReply::envelope({{"ent",
                                                                  {{"items", json::array({{{"ctype", 1},
                                                                                           {"mtype", 1},
                                                                                           {"uid", kPeer},
                                                                                           {"peerid", kPeer},
                                                                                           {"msgid", 900},
                                                                                           {"ct", kT0 - 5000},
                                                                                           {"content", "old"}}})},
                                                                   {"more", false}}},
                                                                 {"ext", {{"users", json::array()}}}}));
    // The last local page leaves the store empty, so the same call asks the service below the oldest id.
    int completions = 0;
    session->loadHistoryMessagesFromServerIfNeededWithCompletion([&] { ++completions; });
    // Checked before the loop runs: the store's last five rows are read within the call itself,
    // and only the service's part has to be waited for.
    EXPECT_FALSE(session->localHasMore);
    ASSERT_TRUE(loop().runUntil([&] { return completions == 1; }));
    ASSERT_EQ(bodies("im/history/msgs").size(), 1u);
    // After the last local page the oldest id is 1000, and the request carries 1000 - 1 = 999. The
    // default of -1 makes a missing field differ from any offset the session sends.
    EXPECT_EQ(bodies("im/history/msgs")[0].value("offset", -1), 999);
    // Row 0 is the time tip that opens the page, so the oldest message is row 1.
    EXPECT_EQ(session->chatMessageList[1]->content, "old");
    EXPECT_EQ(session->minRecordMessageId, 900);
    EXPECT_FALSE(session->hasMore());

    // Marked server-empty: a later call asks nobody.
    session->loadHistoryMessagesFromServerIfNeededWithCompletion([&] { ++completions; });
    // No loop turn lies between the call and this check, so with both sources exhausted the
    // completion must run before the call returns.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(service->requestCount(), 1u);
}

// A failed history request must not look like the end of the history: the completion stays unrun
// and hasMore() stays true, so the same page can be asked for again.
TEST_F(ChatSessionTest, FailedHistoryLeavesCompletionUnrunAndSendsZeroWithoutAnId) {
    service->on(apiPath("im/history/msgs"), FakeReply::envelope({}, -1, "busy"));
    auto session = single();
    bool completed = false;
    session->loadHistoryMessagesFromServerIfNeededWithCompletion([&] { completed = true; });
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    // The request count says only that the request has arrived. Running until idle and moving the
    // clock one second gives a wrong, late completion the chance to show up before it is ruled
    // out.
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(completed);
    // With no message in the session there is no oldest id to count down from, so the offset is 0;
    // the default of -1 keeps a missing field from passing as that 0.
    EXPECT_EQ(bodies("im/history/msgs")[0].value("offset", -1), 0);
    EXPECT_TRUE(session->hasMore());
}

// The answer is held back to split a send into two halves. What must be true at once (row, store,
// notification, conversation entry) is checked before the release, and what the service decides
// (id and time) after it.
TEST_F(ChatSessionTest, TextSendStoresPostsBeforeTheReplyAndTakesTheServiceValues) {
    service->on(apiPath("im/sinchat"),
                FakeReply::envelope({{"dialogid", 3}, {"msgid", 77}, {"ct", kT0 + 9}}).heldUntilReleased());
    auto session = single();
    auto recorder = std::make_shared<Recorder>();
    session->addDelegate(recorder);
    std::vector<std::shared_ptr<MVChatMessage>> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatSessionBaseUpdateChatInfoNotification, nullptr,
        [&](const platform::Notification& n) { posted.push_back(std::static_pointer_cast<MVChatMessage>(n.object)); });

    // A mention is passed in on purpose: a one-to-one session has to drop it, which the check of
    // atUsers below confirms.
    session->sendTextWithContent("hello", false, {peer});
    ASSERT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "hello"}));
    auto message = session->chatMessageList.back();
    EXPECT_EQ(message->sendStatus, MVChatSendStatusSending);
    EXPECT_TRUE(message->atUsers.empty());
    // A row id above zero means that the message was already written to the store while its
    // request was still unanswered.
    EXPECT_GT(message->dbId, 0);
    ASSERT_EQ(posted.size(), 1u); // before the reply
    EXPECT_EQ(recorder->flags, std::vector<bool>{true});
    // The conversation list has it, marked as mine and not unread.
    auto entry = MVChatManager::sharedManager()->getChatInfoWithChatId(kPeer, MVChatTypeSingle);
    // Asserted before use, because the entry exists only if the send also filed the message into
    // the conversation list.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->badge, 0);

    // The release waits until the service has the request, so that there is a held answer to let
    // go.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/sinchat")).size() == 1; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusSent; }));
    EXPECT_EQ(message->messageId, 77);
    // A first send takes the service's time in place of the local kT0. A resend follows another
    // rule and keeps its own time unless the service's is earlier.
    EXPECT_EQ(message->createTime, kT0 + 9);
    // The reply changes a row already on screen, so it is announced without a scroll to the
    // bottom.
    EXPECT_EQ(recorder->flags.back(), false);
    bool more = false;
    auto rows = MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, more);
    // One row and not two: the reply updates the stored row instead of adding another under the
    // service's id.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->messageId, 77);
    // The service's copy of it, brought by a sync, is known by the id the reply gave it: no second row.
    session->addMessages({received(77, kT0 + 9)});
    EXPECT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "hello"}));
}

// The list's index answers as a search of its rows would, after every kind of change.
TEST_F(ChatSessionTest, TheListsIndexFollowsEveryChangeOfTheList) {
    // Sets only the fields that the index and isEqual are tested on. Passing 0 for either id makes
    // a row known by the other one alone, as an unsent message is known by its local id.
    auto make = [](int64_t messageId, int64_t localId, bool mine) {
        auto message = MVChatMessage::create();
        message->messageId = messageId;
        message->localId = localId;
        if (mine)
            message->senderId = kMe;
        return message;
    };
    auto tip = [] { return MVChatMessage::initLocalTimeTipMessageWithCreatedTime(kT0); };
    // Probes: service ids, local ids without a service id, a tip's zero ids, a negative id.
    Messages probes;
    for (int64_t id = 0; id < 8; ++id) {
        probes.push_back(make(id, 0, false));
        probes.push_back(make(0, id, false));
    }
    probes.push_back(make(-1, 3, false));

    // The steps below run in order on this one list and share these rows, so the positions given
    // to insert and erase depend on the steps before; a new step in the middle shifts them.
    MVChatMessageList list;
    // Local ids 5 and 6 have no service id yet, while 3 has both and is later listed twice.
    auto sent = make(0, 5, true);
    auto unsent = make(0, 6, true);
    auto twice = make(3, 3, false);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool reshapes; // anything but rows added at the end moves the shape count
    };
    const Step steps[] = {
        {"append",
         [&] {
             // Gives tip, 1, sent. Together with the pushed row this is the tail case, where the
             // positions of existing rows do not move.
             list.append({tip(), make(1, 1, false), sent});
         },
         false},
        {"push back", [&] { list.push_back(unsent); }, false},
        {"insert at the front",
         [&] {
             // Everything already listed moves up by two, so an index that stored positions must
             // be corrected; the list is now tip, 2, tip, 1, sent, unsent.
             list.insert(0, {tip(), make(2, 2, false)});
         },
         true},
        {"insert in the middle, one row twice",
         [&] {
             // The same row goes in at positions 2 and 3. Erasing position 2 once must leave id 3
             // known through the other copy, and erasing it again must forget the id; an index
             // without a count per id would fail one of the two.
             list.insert(2, {twice, twice});
         },
         true},
        {"erase one of the two", [&] { list.erase(2); }, true},
        {"erase the other", [&] { list.erase(2); }, true},
        {"a sent row takes its service id",
         [&] {
             // The id changes on a row that is already listed, which the list cannot notice by
             // itself. The caller has to call reindex afterwards, or a search for service id 7
             // would miss the row.
             sent->messageId = 7;
             list.reindex(*sent);
         },
         false},
        {"replace",
         [&] {
             // Finds the row by pointer, not by position. After the replacement local id 6 must be
             // gone from the index and id 4 must be in it.
             for (size_t i = 0; i < list.size(); ++i)
                 if (list[i] == unsent)
                     list.replace(i, make(4, 4, false));
         },
         true},
        {"erase past the end", [&] { list.erase(list.size()); }, false},
        {"clear", [&] { list.clear(); }, true},
        {"after a clear",
         [&] {
             // Shows that clear leaves nothing stale behind: only id 2 and the sent row, now with
             // service id 7, may be found again.
             list.append({make(2, 2, false), sent});
         },
         false},
    };
    // After each step the index is compared with a plain search over the rows, which serves as the
    // definition of the right answer.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t reshapes = list.reshapeCount();
        step.change();
        // Compared for inequality, so a step may move the count by more than one. Rows added at
        // the end, a reindex and an erase past the end must leave it alone.
        EXPECT_EQ(list.reshapeCount() != reshapes, step.reshapes);
        // The fixed probes are joined by the rows now in the list and by the two tracked rows,
        // which are asked for even after they have left it, so both false hits and misses come
        // out.
        auto probesNow = probes;
        probesNow.insert(probesNow.end(), list.begin(), list.end());
        probesNow.push_back(sent);
        probesNow.push_back(unsent);
        for (const auto& probe : probesNow) {
            const bool listed = std::ranges::any_of(list, [&](const auto& row) { return row && row->isEqual(*probe); });
            EXPECT_EQ(list.containsEqual(*probe), listed)
                << "message " << probe->messageId << " local " << probe->localId;
            // The search behind containsSentLocalId: a real message, not a tip, with a local id
            // above zero. The zero test keeps rows without a local id from matching one another,
            // and the sender plays no part in it.
            const bool sentHere = std::ranges::any_of(list, [&](const auto& row) {
                return row->localType == MVChatMessageLocalTypeMessage && row->localId > 0 &&
                       row->localId == probe->localId;
            });
            EXPECT_EQ(list.containsSentLocalId(probe->localId), sentHere) << "local " << probe->localId;
        }
    }
}

// The queued answer is used up by the first send, which fails; the standing one then serves the
// resend.
TEST_F(ChatSessionTest, ResendKeepsPlaceLocalIdAndTime) {
    service->enqueue(apiPath("im/sinchat"), FakeReply::envelope({}, -2, "failed"));
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"dialogid", 3}, {"msgid", 78}, {"ct", kT0 + 999}}));
    auto session = single();
    session->sendTextWithContent("one", false, {});
    auto message = session->chatMessageList.back();
    ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusFailed; }));
    // A message arriving after the failure makes a wrong move visible: a resend that took the row
    // out and appended it again would end up below m50.
    session->insertMessages({received(50, kT0 + 1)}, true);
    const auto localId = message->localId;
    const auto created = message->createTime;

    session->resendMessage(message, false);
    EXPECT_EQ(message->sendStatus, MVChatSendStatusSending);
    ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusSent; }));
    EXPECT_EQ(message->messageId, 78);
    EXPECT_EQ(message->dialogId, 3);
    EXPECT_EQ(message->localId, localId);
    // The service dates the resend kT0 + 999, but the message keeps its first time, since taking
    // the later one would contradict its place above m50.
    EXPECT_EQ(message->createTime, created);
    EXPECT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "one", "m50"}));
}

// Several screens may watch one session (a chat under a call's panel): a failure's text is shown once, by the
// newest that shows it; with none showing it, by the session's presenter.
TEST_F(ChatSessionTest, AFailureTextIsShownOnceByTheNewestScreenThatShowsIt) {
    // The return value tells the session whether the text was shown. A screen that answers false
    // passes the failure on to an older one, and to the presenter if none is left.
    struct Screen : Recorder {
        bool shows = false;
        std::vector<std::string> shown;
        bool chatSessionShowFailureText(const std::string& text) override {
            if (shows)
                shown.push_back(text);
            return shows;
        }
    };
    std::vector<std::string> presented;
    QBNotice::install({.showText = [&](const std::string& text) { presented.push_back(text); }});
    service->on(apiPath("im/sinchat"), FakeReply::envelope({}, -2, "failed"));
    auto session = single();
    auto under = std::make_shared<Screen>();
    under->shows = true;
    auto top = std::make_shared<Screen>();
    session->addDelegate(under);
    session->addDelegate(top);
    // Sends one text and waits for its failure, so each call yields exactly one failure text to be
    // placed.
    auto sendAndFail = [&] {
        session->sendTextWithContent("one", false, {});
        auto message = session->chatMessageList.back();
        return loop().runUntil([&] { return message->sendStatus == MVChatSendStatusFailed; });
    };

    ASSERT_TRUE(sendAndFail());
    // The newer screen declines, so the text goes to the older one and the presenter stays unused.
    EXPECT_EQ(under->shown, std::vector<std::string>{"failed"});
    EXPECT_TRUE(presented.empty());
    top->shows = true;
    ASSERT_TRUE(sendAndFail());
    EXPECT_EQ(top->shown, std::vector<std::string>{"failed"});
    // Still one text: once the newer screen has shown the second failure, the older one must not
    // show it as well.
    EXPECT_EQ(under->shown.size(), 1u);
    // These are the last references held here. The third failure reaches the presenter only if the
    // session does not keep its delegates alive and passes over those that are gone.
    top.reset();
    under.reset();
    ASSERT_TRUE(sendAndFail());
    EXPECT_EQ(presented, std::vector<std::string>{"failed"});
}

// A device clock ahead of the service's would date a resent message after the answers to it: the service's time
// wins only then, in the session and in the store.
TEST_F(ChatSessionTest, AResendIsNeverDatedAfterTheServiceTookIt) {
    struct Case {
        const char* name;
        json answer;
        int64_t expected;
    };
    // The expected time is the earlier of the two: kT0 against kT0 + 999 stays kT0, kT0 against
    // kT0 - 5 becomes kT0 - 5, and without a service time the message's own kT0 stays.
    const Case cases[] = {
        {"service later", {{"dialogid", 3}, {"msgid", 78}, {"ct", kT0 + 999}}, kT0},
        {"service earlier", {{"dialogid", 3}, {"msgid", 79}, {"ct", kT0 - 5}}, kT0 - 5},
        {"no service time", {{"dialogid", 3}, {"msgid", 80}}, kT0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = single();
        // The peer, and with it the conversation, is the same in each case, so the rows of the
        // case before are cleared first.
        session->deleteAllMessages();
        // Queued answers are used in order: the failure for the first send, then this case's
        // answer for the resend.
        service->enqueue(apiPath("im/sinchat"), FakeReply::envelope({}, -2, "failed"));
        service->enqueue(apiPath("im/sinchat"), FakeReply::envelope(c.answer));
        session->sendTextWithContent("one", false, {});
        auto message = session->chatMessageList.back();
        ASSERT_EQ(message->createTime, kT0);
        ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusFailed; }));
        session->resendMessage(message, false);
        ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusSent; }));
        EXPECT_EQ(message->createTime, c.expected);
        bool more = false;
        auto rows = MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, more);
        // Looked up by local id, the one id that the message has from the start and keeps through
        // the resend.
        auto stored =
            std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row->localId == message->localId; });
        ASSERT_NE(stored, rows.end());
        EXPECT_EQ((*stored)->createTime, c.expected);
    }
}

TEST_F(ChatSessionTest, DeleteTakesItsTipAlongAndNothingElse) {
    service->on(apiPath("im/del/msg"), FakeReply::envelope());
    auto session = single();
    auto recorder = std::make_shared<Recorder>();
    session->addDelegate(recorder);
    // m2 comes 1000 seconds after m1 and gets a tip; m3 comes one second after m2 and gets none.
    // So m2 stands directly below a tip and m3 does not, which are the two deletions to compare.
    session->addMessages({received(1, kT0), received(2, kT0 + 1000), received(3, kT0 + 1001)});
    // Three messages in one call make one announcement, not three.
    EXPECT_EQ(recorder->flags, std::vector<bool>{true});
    ASSERT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "m1", "tip", "m2", "m3"}));

    // Row 3 is m2. Its tip goes with it, and m3 then follows m1 without a new tip although they
    // are 1001 seconds apart: a deletion does not work the tips out again.
    session->deleteMessage(session->chatMessageList[3]);
    EXPECT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "m1", "m3"}));
    // Row 2 is now m3, directly after m1. Removing whatever stands above a deleted row without
    // looking at its kind would take m1 too.
    session->deleteMessage(session->chatMessageList[2]); // after a message, not a tip
    EXPECT_EQ(shape(session->chatMessageList), (std::vector<std::string>{"tip", "m1"}));
    EXPECT_EQ(recorder->flags.back(), false);
    // Each deletion is also reported to the service, with a request of its own.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/del/msg")).size() == 2; }));
}

// The answer is held back so that the text can be hidden while its translation is still on the
// way.
TEST_F(ChatSessionTest, TranslationRunsOnceAndALateAnswerAfterHidingIsDropped) {
    service->on(apiPath("trans/to"), FakeReply::envelope({{"rs", "你好"}}).heldUntilReleased());
    auto session = single();
    session->addMessages({received(1, kT0)});
    auto message = session->chatMessageList.back();
    session->translateContentWithMessage(message);
    // The repeated call must not ask again while the first is running. The count of two requests
    // further down proves it: one for this message and one for the other.
    session->translateContentWithMessage(message);
    EXPECT_TRUE(message->isTranslating);
    session->hideTranslatedTextWithMessage(message);
    // A second text asked after the first: its answer arriving shows the first one's has come too.
    auto other = received(3, kT0 + 2);
    session->addMessages({other});
    session->translateContentWithMessage(other);
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("trans/to")).size() == 2; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return other->isShowTranslatedText; }));
    runUntilIdle();
    EXPECT_EQ(other->translatedText, "你好");
    // The late answer is dropped whole: neither the text nor the shown flag may appear on a
    // message whose translation was hidden.
    EXPECT_FALSE(message->translatedText.has_value());
    EXPECT_FALSE(message->isShowTranslatedText);

    // Only text can be translated. For an image the call has to return without setting the
    // translating flag, since no answer would come to clear it.
    auto image = received(2, kT0 + 1);
    image->messageType = MVChatMessageTypeImage;
    session->translateContentWithMessage(image);
    EXPECT_FALSE(image->isTranslating);
}

// The same mention argument that a one-to-one session drops is kept by a group. A card is sent
// right after that text, so a mention left over from the text would show up on the card.
TEST_F(ChatSessionTest, GroupTextKeepsMentionsAndCardsNeverCarryThem) {
    service->on(apiPath("im/group/chat"), FakeReply::envelope({{"msgid", 9}, {"ct", kT0}}));
    auto group = MVChatManager::sharedManager()->sessionGroupWithDialogId(kGroup);
    group->sendTextWithContent("hi @Peer", false, {peer});
    ASSERT_EQ(group->chatMessageList.back()->atUsers.size(), 1u);
    group->sendShareContent(MVChatShareContentValue(MVChatMessageTypeUserCard, {{"mid", 7}}));
    auto card = group->chatMessageList.back();
    EXPECT_EQ(card->messageType, MVChatMessageTypeUserCard);
    EXPECT_TRUE(card->atUsers.empty());
    // Reads the card's fields back out of the message's content, which shows that they were
    // written in a form the receiver can parse.
    EXPECT_EQ(card->chatContent().value_or(json()).value("mid", 0), 7);
}

// Reading a voice message a second time changes nothing, so it must not be announced again; two
// flags here would mean that the second call was treated as a change.
TEST_F(ChatSessionTest, MarksWriteOnlyWhenTheyChange) {
    auto session = single();
    auto recorder = std::make_shared<Recorder>();
    session->addDelegate(recorder);
    auto voice = received(1, kT0);
    voice->messageType = MVChatMessageTypeVoice;
    session->addMessages({voice});
    // Drops the announcement made by adding the message, so that only those caused by reading are
    // counted.
    recorder->flags.clear();
    session->readVoiceMessage(voice);
    session->readVoiceMessage(voice);
    EXPECT_TRUE(voice->isRead());
    EXPECT_EQ(recorder->flags, std::vector<bool>{false});
}

namespace {

// The voice and image sends against the loopback fake: the library holds pictures told apart by their width,
// the service names uploaded pictures after the width it received.
class ChatMediaSendTest : public ChatSessionTest {
protected:
    // The base set-up runs first because the sandbox folder, the service and the account used
    // below come from it.
    void SetUp() override {
        ChatSessionTest::SetUp();
        const auto folder = sandboxRoot() / "PhotoLibrary";
        auto library = testing_support::installPhotoLibrary(folder);
        for (int width : {1600, 30})
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 40), {}));
        // Keyed by pixel width, so a test picks its picture by assets[1600] or assets[30] whatever
        // order the library returns them in. Any other width would quietly insert a null asset.
        for (const auto& asset : library->fetchAssets({}))
            assets[asset->pixelWidth] = QBLAsset::initWithAsset(asset);
        // Counts the conversation updates for a whole test. The handler writes to a member, so the
        // token is a member as well and not a local of SetUp.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            kMVChatSessionBaseUpdateChatInfoNotification, nullptr, [this](const platform::Notification& n) {
                posted.push_back(std::static_pointer_cast<MVChatMessage>(n.object));
            });
        service->on(apiPath("im/sinchat"), [](const testing_support::ReceivedRequest& request) {
            // The service id is derived from the local id of the request, so two pictures sent
            // together get ids of their own instead of one fixed id.
            const int64_t local = request.json ? request.json->value("localid", int64_t{0}) : 0;
            return FakeReply::envelope({{"dialogid", 3}, {"msgid", local % 100000}, {"ct", kT0 + 500}});
        });
    }

    // Decodes the uploaded picture and puts its width into the returned addresses: the 1600 wide
    // one comes back as o1600.jpg and t1600.jpg. A row given another row's upload answer then
    // shows by its address. A missing or unreadable part yields width 0.
    static FakeReply pictureReply(const testing_support::ReceivedRequest& request) {
        const auto* part = request.part("data");
        auto image = part ? ui::Image::decode(part->content) : nullptr;
        const std::string name = std::to_string(image ? image->pixelWidth() : 0);
        return FakeReply::envelope({{"tiny", {{"w", 10}, {"h", 10}, {"url", "http://img/t" + name + ".jpg"}}},
                                    {"origin", {{"url", "http://img/o" + name + ".jpg"}}}});
    }

    // Writes a clip and returns its path. Each call uses the same path, so a second recording
    // replaces the first. The check is EXPECT because ASSERT returns without a value and cannot be
    // used in a function that returns a string.
    std::string record(const std::string& bytes) {
        auto path = sandboxRoot() / "recording.aac";
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return path.string();
    }

    // Reads the peer's rows through a new table helper, so the result is what the store holds and
    // not what the session has in memory.
    static Messages storedRows() {
        bool more = false;
        return MVChatTableHelper(kPeer, MVChatTypeSingle).loadMessagesWithLastTime(0, more);
    }

    // Returns the raw bytes on disk for an address, or nothing if it is not cached. It uses the
    // image manager's own key, so it looks where a row's picture would be looked up.
    static std::optional<std::string> cached(const std::string& url) {
        return MVWebImageManager::sharedManager()->diskCache()->rawForKey(MVWebImageManager::cacheKeyForURL(url));
    }

    std::map<int, std::shared_ptr<QBLAsset>> assets;
    Messages posted;
    platform::NotificationToken token;
};

} // namespace

// Both answers are held, which stops the send at its two waiting points: before the upload is
// answered, and after the uploaded address is stored but before the chat request is answered.
TEST_F(ChatMediaSendTest, VoiceIsStoredAndPostedBeforeTheUploadThenStoredWithItsAddressBeforeTheSend) {
    service->on(apiPath("upload/onceaudio"),
                FakeReply::envelope({{"url", "http://voice/a.aac"}, {"duration", 99}}).heldUntilReleased());
    service->on(apiPath("im/sinchat"),
                FakeReply::envelope({{"dialogid", 3}, {"msgid", 61}, {"ct", kT0 + 9}}).heldUntilReleased());
    auto session = single();
    auto recorder = std::make_shared<Recorder>();
    session->addDelegate(recorder);

    // The clip is sent as 7 seconds while the upload will report 99, so the check of the duration
    // shows which of the two is kept.
    session->sendVoiceWithLocalUrl(record("clip bytes"), 7, false);
    ASSERT_EQ(session->chatMessageList.size(), 2u);
    auto message = session->chatMessageList.back();
    EXPECT_EQ(message->messageType, MVChatMessageTypeVoice);
    ASSERT_TRUE(message->mvVoice());
    EXPECT_TRUE(message->mvVoice()->isLocal());
    // The clip is played from the cache until it is uploaded.
    auto file = MVCache::sharedCache()->voiceFileURLWithForCacheKey(message->mvVoice()->cacheKey().value_or(""));
    ASSERT_TRUE(file);
    EXPECT_EQ(platform::readFile(*file), "clip bytes");
    // Stored, announced and filed into the conversation list before any answer.
    auto rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->localId, message->localId);
    // The stored content is still the local form of the clip, so a send interrupted here leaves a
    // row that can be uploaded again later.
    EXPECT_EQ(rows[0]->content, message->content);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], message);
    EXPECT_EQ(recorder->flags, std::vector<bool>{true});

    // The upload answers; the stored row takes the uploaded address before the send leaves.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("upload/onceaudio")).size() == 1; }));
    EXPECT_EQ(service->requestsTo(apiPath("upload/onceaudio"))[0].part("data")->content, "clip bytes");
    // Only the upload is waiting at this moment. The chat request is not made until the upload is
    // answered, so it is held in its turn and needs a second release.
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("im/sinchat")).size() == 1; }));
    // Read as soon as the chat request has arrived: the row must already carry the uploaded
    // address, while its service id is still 0.
    rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0]->mvVoice());
    EXPECT_FALSE(rows[0]->mvVoice()->isLocal());
    EXPECT_EQ(rows[0]->mvVoice()->url(), "http://voice/a.aac");
    EXPECT_EQ(rows[0]->mvVoice()->duration, 7);
    EXPECT_EQ(rows[0]->messageId, 0);

    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusSent; }));
    rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->messageId, 61);
    EXPECT_EQ(rows[0]->sendStatus, MVChatSendStatusSent);
    // Neither the upload nor the reply posts the conversation notification again; the one from the
    // start stays the only one.
    EXPECT_EQ(posted.size(), 1u);
    // One scroll to the bottom when the row enters, then two refreshes in place while it is
    // uploaded and sent.
    EXPECT_EQ(recorder->flags, (std::vector<bool>{true, false, false}));
}

TEST_F(ChatMediaSendTest, ImagesEnterInAssetOrderAndShowUnderTheirUploadedAddresses) {
    service->on(apiPath("upload/oncepic"), &ChatMediaSendTest::pictureReply);
    auto session = single();
    auto recorder = std::make_shared<Recorder>();
    session->addDelegate(recorder);
    int completions = 0;
    session->sendImagesWithAssetArray({assets[1600], assets[30]}, false, [&] { ++completions; });
    // The pictures are prepared asynchronously, so the rows can be counted only after the
    // completion has run.
    ASSERT_TRUE(loop().runUntil([&] { return completions == 1; }));
    ASSERT_EQ(session->chatMessageList.size(), 3u);
    auto first = session->chatMessageList[1];
    auto second = session->chatMessageList[2];
    // One notification for the batch, with the last row; one announcement that follows the end.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], second);
    // Only the announcements that scroll are counted, because the uploads and replies announce
    // changes too and their number is not the point here.
    EXPECT_EQ(std::count(recorder->flags.begin(), recorder->flags.end(), true), 1);

    // Each row is waited for by itself, since the two uploads may finish in either order.
    ASSERT_TRUE(loop().runUntil([&] { return second->sendStatus == MVChatSendStatusSent; }));
    ASSERT_TRUE(loop().runUntil([&] { return first->sendStatus == MVChatSendStatusSent; }));
    const auto uploads = service->requestsTo(apiPath("upload/oncepic"));
    ASSERT_EQ(uploads.size(), 2u);
    // Both source pictures are 40 pixels high, so this holds whichever of the two was uploaded
    // first.
    auto sentFirst = ui::Image::decode(uploads[0].part("data")->content);
    ASSERT_TRUE(sentFirst);
    EXPECT_EQ(sentFirst->pixelHeight(), 40); // the narrower side was already below 800
    ASSERT_TRUE(first->mvImage() && second->mvImage());
    // The number in each address is the width which the service decoded, so each row must have
    // received the answer to its own picture.
    EXPECT_EQ(first->mvImage()->oriUrl, "http://img/o1600.jpg");
    EXPECT_EQ(second->mvImage()->oriUrl, "http://img/o30.jpg");
    EXPECT_EQ(second->mvImage()->thumbUrl, "http://img/t30.jpg");
    EXPECT_FALSE(second->mvImage()->isLocal());
    // The reduced local copy fills both uploaded addresses: the rows never download their own pictures.
    for (const auto& [asset, thumb, origin] : {std::tuple{assets[1600], "http://img/t1600.jpg", "http://img/o1600.jpg"},
                                               std::tuple{assets[30], "http://img/t30.jpg", "http://img/o30.jpg"}}) {
        // The copy under the asset's local address is the reference. It must exist, or two missing
        // cache entries would compare as equal below.
        const auto local = cached(asset->localUrl().value_or(""));
        ASSERT_TRUE(local);
        EXPECT_EQ(cached(thumb), local);
        EXPECT_EQ(cached(origin), local);
    }
    // Both rows share one second: the store's order between them is its own.
    auto rows = storedRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        const auto& sent = row->localId == first->localId ? first : second;
        // The choice above falls back to the second row for any other local id, so this check is
        // what catches a stored row that matches neither.
        EXPECT_EQ(row->localId, sent->localId);
        ASSERT_TRUE(row->mvImage());
        EXPECT_EQ(row->mvImage()->oriUrl, sent->mvImage()->oriUrl);
        EXPECT_EQ(row->sendStatus, MVChatSendStatusSent);
    }
}

TEST_F(ChatMediaSendTest, AnEmptyPickRunsTheCompletionAtOnceAndSendsNothing) {
    auto session = single();
    bool completed = false;
    session->sendImagesWithAssetArray({}, false, [&] { completed = true; });
    // Checked before the loop runs, so for an empty pick the completion must be called within the
    // call itself; a caller waiting on it would otherwise hang.
    EXPECT_TRUE(completed);
    runUntilIdle();
    EXPECT_TRUE(session->chatMessageList.empty());
    EXPECT_TRUE(posted.empty());
}

// The upload is refused first, which leaves a failed message whose content is still local. The
// resend must then go through the upload again and not straight to the chat request.
TEST_F(ChatMediaSendTest, ResendOfAStillLocalImageOrClipUploadsItFirstAndKeepsItsTime) {
    struct Case {
        const char* name;
        const char* uploadPath;
        std::function<void(MVChatSessionSingle&)> send;
    } cases[] = {
        {"image", "upload/oncepic",
         [this](MVChatSessionSingle& session) { session.sendImagesWithAssetArray({assets[30]}, false, nullptr); }},
        {"voice", "upload/onceaudio",
         [this](MVChatSessionSingle& session) { session.sendVoiceWithLocalUrl(record("clip"), 3, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is emptied for each case, so the counts below belong to this case alone.
        service->clearLog();
        service->enqueue(apiPath(c.uploadPath), FakeReply::envelope({}, -3, "upload refused"));
        // Made into a std::string because comparing two const char pointers would compare
        // addresses, not the text.
        if (std::string(c.uploadPath) == "upload/oncepic")
            service->on(apiPath(c.uploadPath), &ChatMediaSendTest::pictureReply);
        else
            service->on(apiPath(c.uploadPath), FakeReply::envelope({{"url", "http://voice/b.aac"}}));
        auto session = single();
        session->deleteAllMessages();
        c.send(*session);
        // Pictures enter the list asynchronously, unlike a clip, so the first row has to be waited
        // for before back() may be called.
        ASSERT_TRUE(loop().runUntil([&] { return !session->chatMessageList.empty(); }));
        auto message = session->chatMessageList.back();
        ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusFailed; }));
        // A refused upload ends the send: no message pointing at a local file may reach the
        // service.
        EXPECT_TRUE(service->requestsTo(apiPath("im/sinchat")).empty());
        const auto created = message->createTime;
        const auto localId = message->localId;

        // A minute passes before the resend, so a message dated anew would differ from its first
        // time and be caught.
        advance(60);
        session->resendMessage(message, false);
        ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusSent; }));
        // Two uploads, the refused one and its repeat, but a single chat request: the message
        // reaches the service once.
        EXPECT_EQ(service->requestsTo(apiPath(c.uploadPath)).size(), 2u);
        ASSERT_EQ(service->requestsTo(apiPath("im/sinchat")).size(), 1u);
        const auto sent = service->requestsTo(apiPath("im/sinchat"))[0].json.value_or(json());
        EXPECT_EQ(sent.value("localid", int64_t{0}), localId);
        EXPECT_EQ(message->createTime, created);
        EXPECT_EQ(message->localId, localId);
        if (auto image = message->mvImage()) {
            EXPECT_FALSE(image->isLocal());
        }
        if (auto voice = message->mvVoice()) {
            EXPECT_FALSE(voice->isLocal());
        }
        auto rows = storedRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()->localId, localId);
        EXPECT_EQ(rows.back()->sendStatus, MVChatSendStatusSent);
        EXPECT_EQ(rows.back()->createTime, created);
    }
}

// Starts each kind of request under one account, lets the answer come after another has signed in,
// and expects no trace of it in the new account's store or on the old message. The answer itself
// is a success, so only the change of account can be the reason for dropping it.
TEST_F(ChatMediaSendTest, AnAnswerThatArrivesAfterTheAccountChangedWritesNothing) {
    constexpr int64_t kNextAccount = 600;
    struct Case {
        const char* name;
        const char* path;
        // Starts the work and answers the message it is about.
        std::function<std::shared_ptr<MVChatMessage>(MVChatSessionSingle&)> start;
    };
    const Case cases[] = {
        {"send", "im/sinchat",
         [](MVChatSessionSingle& session) {
             session.sendTextWithContent("hello", false, {});
             return session.chatMessageList.back();
         }},
        {"voice upload", "upload/onceaudio",
         [this](MVChatSessionSingle& session) {
             session.sendVoiceWithLocalUrl(record("clip"), 3, false);
             return session.chatMessageList.back();
         }},
        {"picture upload", "upload/oncepic",
         [this](MVChatSessionSingle& session) {
             bool done = false;
             // The row exists only once the picture has been prepared, so this waits for the
             // completion before back() is read. Waiting also keeps the captured flag alive for as
             // long as it can be written.
             session.sendImagesWithAssetArray({assets[30]}, false, [&] { done = true; });
             EXPECT_TRUE(loop().runUntil([&] { return done; }));
             return session.chatMessageList.back();
         }},
        {"translation", "trans/to",
         [](MVChatSessionSingle& session) {
             session.addMessages({received(7, kT0)});
             auto message = session.chatMessageList.back();
             session.translateContentWithMessage(message);
             return message;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with the next account signed in, so the first account is signed in
        // again before the session is asked for.
        account->midValue = kMe;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignIn);
        service->clearLog();
        // One answer carries the fields of all four kinds of request, so any of them would have
        // something to write if it were not dropped.
        service->on(apiPath(c.path), FakeReply::envelope({{"dialogid", 3},
                                                          {"msgid", 61},
                                                          {"ct", kT0 + 9},
                                                          {"rs", "你好"},
                                                          {"url", "http://voice/a.aac"},
                                                          {"tiny", {{"url", "http://img/t.jpg"}}},
                                                          {"origin", {{"url", "http://img/o.jpg"}}}})
                                         .heldUntilReleased());
        // A screen still holds the session across the account change.
        auto session = single();
        auto message = c.start(*session);
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(c.path)).size() == 1; }));
        // What an answer would change; the flags that read the signed-in account are left out.
        auto state = [](const MVChatMessage& m) {
            // The tuple holds copies, not references, so the state taken before the change stays
            // as it was even if the message is altered later.
            return std::tuple{m.content, m.sendStatus, m.messageId, m.dialogId, m.translatedText, m.isTranslating};
        };
        const auto before = state(*message);

        // The id is changed before each notification, so observers that read the account while
        // handling it see the new value.
        account->midValue = 0;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignOut);
        account->midValue = kNextAccount;
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignIn);
        // Capturing starts before the answers are released, otherwise the line waited for could be
        // written too early to be seen.
        testing_support::LogCapture log;
        service->releaseHeld();
        // A dropped answer changes nothing that could be waited for, so the log line is the sign
        // that it has arrived and been handled. Without it the checks below could pass simply by
        // running too soon.
        ASSERT_TRUE(loop().runUntil([&] { return log.contains("begun before the account changed is dropped"); }));
        runUntilIdle();

        // storedRows() reads under the account now signed in, so a row found here would be the old
        // account's message in the new account's store.
        EXPECT_TRUE(storedRows().empty()) << "the next account's store";
        EXPECT_TRUE(state(*message) == before);
        // Nothing follows a dropped upload: no send under the next account.
        EXPECT_EQ(service->requestsTo(apiPath("im/sinchat")).size(), std::string(c.path) == "im/sinchat" ? 1u : 0u);
    }
}
