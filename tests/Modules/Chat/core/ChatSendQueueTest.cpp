// The send queues against the loopback fake: one request in flight per queue, the next only after the running
// one's callback, failures that do not block, the three queues side by side, and the two uploads.

#include "Modules/ShellTest.h"

#include "Base/Models/MVImageModel.h"
#include "Chat/MVChatRequest.h"
#include "Chat/MVChatRequestManager.h"
#include "Media/MVVoiceModel.h"
#include "WebImage/MVWebImageManager.h"
#include "platform/Files.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives sends and uploads through their queues against the scripted service. Messages come from
// text(), while storeImage() and writeVoice() put the upload sources where the requests look for
// them. Tests then either hold replies back to freeze a queue in the middle of its work, or
// collect callback texts in an events list whose order shows how the queue advanced.
class ChatSendQueueTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 500;
    }

    // Fills in both the peer and the dialog id, so the same helper serves one-to-one and group
    // messages; the chat type selects the path. The local id appears in the content too, which
    // keeps messages distinguishable.
    static std::shared_ptr<MVChatMessage> text(int64_t localId, int64_t chatType = MVChatTypeSingle) {
        auto m = MVChatMessage::create();
        m->chatType = chatType;
        m->messageType = MVChatMessageTypeText;
        m->peerId = 42;
        m->dialogId = 4242;
        m->localId = localId;
        m->content = "text " + std::to_string(localId);
        return m;
    }

    // Puts encoded picture bytes into the disk cache, under the key derived from the given name,
    // and returns the name for use as the asset URL. The upload reads its picture from this cache,
    // so an entry stored under the bare name might not be found.
    std::string storeImage(const std::string& key) {
        auto png = ui::Image::withColor(ui::Color::redColor(), {40, 20})->pngData();
        MVWebImageManager::sharedManager()->diskCache()->setRaw(*png, MVWebImageManager::cacheKeyForURL(key));
        return key;
    }

    // Writes to one fixed name in the sandbox, so a second call in the same test replaces the
    // first clip.
    std::string writeVoice(const std::string& bytes) {
        auto path = sandboxRoot() / "voice.aac";
        EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
        return path.string();
    }

    // Counts the one-to-one sends that have reached the service so far. Group messages use another
    // path and are not included.
    size_t sends() const { return service->requestsTo(apiPath("im/sinchat")).size(); }
};

} // namespace

TEST_F(ChatSendQueueTest, SendsLeaveOneAfterAnotherEachAfterThePreviousCallback) {
    // Derives the reply from the request: local id 2 gets msgid 20 and time 1700000002. A callback
    // that received another message's reply would fail its comparisons.
    service->on(apiPath("im/sinchat"), [](const testing_support::ReceivedRequest& request) {
        const int64_t local = request.json ? request.json->value("localid", int64_t{0}) : 0;
        return FakeReply::envelope({{"dialogid", 77}, {"msgid", local * 10}, {"ct", 1700000000 + local}});
    });
    std::vector<std::string> events;
    for (int64_t local : {1, 2, 3}) {
        MVChatRequest::sendMessage(
            text(local), false,
            [&, local](int64_t dialogId, int64_t messageId, int64_t createTime) {
                EXPECT_EQ(dialogId, 77);
                EXPECT_EQ(messageId, local * 10);
                EXPECT_EQ(createTime, 1700000000 + local);
                // The next send has not left yet.
                EXPECT_EQ(sends(), static_cast<size_t>(local));
                events.push_back("sent " + std::to_string(local));
            },
            [&](const QBError& error) { events.push_back("failed " + error.errMessage.value_or("")); });
    }
    auto manager = MVChatRequestManager::sharedManager();
    // Checked before the loop has turned. The first message is already running and no longer
    // counted as waiting, which leaves two of the three in the queue.
    EXPECT_FALSE(manager->isSendMessageFinish());
    EXPECT_EQ(manager->sendMessageQueue().size(), 2u);

    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"sent 1", "sent 2", "sent 3"}));
    std::vector<int64_t> order;
    // The events give the order of the callbacks; the log gives the order in which requests
    // arrived. Both are compared, since either could be right without the other.
    for (const auto& request : service->requestsTo(apiPath("im/sinchat")))
        order.push_back(request.json->value("localid", int64_t{0}));
    EXPECT_EQ(order, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(manager->isSendMessageFinish());
}

TEST_F(ChatSendQueueTest, AFailureDoesNotBlockTheQueue) {
    // The queued reply is used up by the first one-to-one send, which is refused; the standing
    // reply registered for the same path then serves message 2.
    service->enqueue(apiPath("im/sinchat"), FakeReply::envelope({}, -7, "你已被对方拉黑"));
    service->on(apiPath("im/group/chat"), FakeReply::envelope({{"msgid", 9}, {"ct", 1700000001}}));
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"dialogid", 1}, {"msgid", 2}, {"ct", 3}}));
    std::vector<std::string> events;
    auto failure = [&](const QBError& error) { events.push_back("failed:" + error.errMessage.value_or("")); };
    // A chat type that cannot be sent fails rather than vanishing, so the message can be resent.
    auto control = text(4, MVChatTypeGroupControl);
    MVChatRequest::sendMessage(
        text(1), false, [&](int64_t, int64_t, int64_t) { events.push_back("sent 1"); }, failure);
    MVChatRequest::sendMessage(
        control, false, [&](int64_t, int64_t, int64_t) { events.push_back("sent control"); }, failure);
    MVChatRequest::sendMessage(
        text(2), false, [&](int64_t, int64_t, int64_t) { events.push_back("sent 2"); }, failure);
    MVChatRequest::sendMessage(
        text(3, MVChatTypeGroup), false,
        [&](int64_t dialogId, int64_t messageId, int64_t) {
            // The group's dialog id is the message's own.
            EXPECT_EQ(dialogId, 4242);
            EXPECT_EQ(messageId, 9);
            events.push_back("sent 3");
        },
        failure);
    // A null message takes its turn like the others: its failure is reported last, after the four
    // sends queued before it.
    MVChatRequest::sendMessage(nullptr, false, nullptr, failure);

    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 5; }));
    ASSERT_EQ(events.size(), 5u);
    // Failures that need no request keep their place. The control message fails after message 1
    // and before message 2, though it had no reply to wait for.
    EXPECT_EQ(events[0], "failed:你已被对方拉黑");
    EXPECT_EQ(events[1], "failed:发送失败");
    EXPECT_EQ(events[2], "sent 2");
    EXPECT_EQ(events[3], "sent 3");
    EXPECT_EQ(events[4], "failed:发送失败");
    // Messages 1 and 2. The group message went to its own path, and neither the control message
    // nor the null one produced a one-to-one request.
    EXPECT_EQ(sends(), 2u);
    EXPECT_TRUE(MVChatRequestManager::sharedManager()->isSendMessageFinish());
}

TEST_F(ChatSendQueueTest, TheThreeQueuesRunSideBySide) {
    // The replies are held back so that each request stays open. If two kinds of work shared a
    // queue, the second would wait behind the held first one and the count would not reach three.
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"msgid", 1}}).heldUntilReleased());
    service->on(apiPath("upload/oncepic"),
                FakeReply::envelope({{"tiny", {{"w", 40}, {"h", 20}, {"url", "http://img/t.jpg"}}},
                                     {"origin", {{"url", "http://img/o.jpg"}}}})
                    .heldUntilReleased());
    service->on(apiPath("upload/onceaudio"),
                FakeReply::envelope({{"url", "http://voice/a.aac"}, {"duration", 99}}).heldUntilReleased());

    int callbacks = 0;
    std::shared_ptr<MVImageModel> image;
    std::shared_ptr<MVVoiceModel> voice;
    auto failed = [&](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); };
    MVChatRequest::sendMessage(
        text(1), false, [&](int64_t, int64_t, int64_t) { ++callbacks; }, failed);
    MVChatRequest::uploadChatImageWitAssetUrl(
        storeImage("local-image-1"),
        [&](const std::shared_ptr<MVImageModel>& uploaded) {
            image = uploaded;
            ++callbacks;
        },
        failed);
    MVChatRequest::uploadChatVoiceWitLocalUrl(
        writeVoice("voice bytes"), 7,
        [&](const std::shared_ptr<MVVoiceModel>& uploaded) {
            voice = uploaded;
            ++callbacks;
        },
        failed);

    // All three are in flight at once.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 3; }));
    EXPECT_EQ(callbacks, 0);
    // Up to here no callback has run, so the three requests were open together and not one after
    // another. Releasing the replies lets all three finish.
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return callbacks == 3; }));

    ASSERT_TRUE(image);
    EXPECT_EQ(image->oriUrl, "http://img/o.jpg");
    ASSERT_TRUE(voice);
    // The call passed 7 and the reply says 99, so the two sources cannot be confused.
    EXPECT_EQ(voice->duration, 7); // the recorded length, not the service's
    EXPECT_EQ(voice->url(), "http://voice/a.aac");

    const auto picture = service->requestsTo(apiPath("upload/oncepic")).front();
    const auto* file = picture.part("data");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "chat.jpg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    ASSERT_TRUE(picture.part("json") && picture.part("json")->json);
    EXPECT_EQ(picture.part("json")->json->value("busstype", ""), "moravin_im_img");
    const auto clip = service->requestsTo(apiPath("upload/onceaudio")).front();
    ASSERT_TRUE(clip.part("data"));
    // The part's name is independent of the local file, which is called voice.aac; the content is
    // compared separately and arrives byte for byte.
    EXPECT_EQ(clip.part("data")->fileName, "chat.wav");
    EXPECT_EQ(clip.part("data")->content, "voice bytes");
    EXPECT_EQ(clip.part("json")->json->value("busstype", ""), "moravin_im_audio");
}

// Four of the five calls have a source that cannot be read. They are reported through the failure
// callback without contacting the service, and the valid picture queued behind two bad ones still
// gets through.
TEST_F(ChatSendQueueTest, AMissingImageOrUnreadableClipFailsBeforeAnyRequest) {
    service->on(apiPath("upload/oncepic"), FakeReply::envelope({{"origin", {{"url", "http://img/o.jpg"}}}}));
    std::vector<std::string> events;
    auto failure = [&](const QBError& error) { events.push_back("failed:" + error.errMessage.value_or("")); };
    MVChatRequest::uploadChatImageWitAssetUrl("never-stored", nullptr, failure);
    // Bytes under the key that are no picture are as good as none.
    MVWebImageManager::sharedManager()->diskCache()->setRaw("not a picture",
                                                            MVWebImageManager::cacheKeyForURL("garbage"));
    MVChatRequest::uploadChatImageWitAssetUrl("garbage", nullptr, failure);
    MVChatRequest::uploadChatImageWitAssetUrl(
        storeImage("stored"), [&](const std::shared_ptr<MVImageModel>&) { events.push_back("uploaded"); }, failure);
    MVChatRequest::uploadChatVoiceWitLocalUrl((sandboxRoot() / "missing.aac").string(), 3, nullptr, failure);
    // A directory exists as a path but cannot be read as a clip, so it has to fail just like a
    // path that does not exist.
    MVChatRequest::uploadChatVoiceWitLocalUrl(sandboxRoot().string(), 3, nullptr, failure);

    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 5; }));
    // "uploaded" comes last although its call was made third: it waits for a network reply, while
    // the voice failures need none and belong to a different queue.
    EXPECT_EQ(events, (std::vector<std::string>{"failed:获取图片失败", "failed:获取图片失败", "failed:发送语音消息失败",
                                                "failed:发送语音消息失败", "uploaded"}));
    EXPECT_EQ(service->requestCount(), 1u);

    // English texts outside a Chinese interface.
    setChinese(false);
    // Emptied so that the wait for one event is not confused by the five collected above.
    events.clear();
    MVChatRequest::uploadChatImageWitAssetUrl("never-stored", nullptr, failure);
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], "failed:The picture could not be read");
}

// The service accepts the upload, but its reply has no url, and a voice model without one could
// not be played. The call must end in failure, and the voice queue must be free again afterwards.
TEST_F(ChatSendQueueTest, AnUploadReplyWithoutAClipIsAFailure) {
    service->on(apiPath("upload/onceaudio"), FakeReply::envelope({{"duration", 4}}));
    std::optional<std::string> error;
    MVChatRequest::uploadChatVoiceWitLocalUrl(
        writeVoice("bytes"), 4, [&](const std::shared_ptr<MVVoiceModel>&) { ADD_FAILURE(); },
        [&](const QBError& failure) { error = failure.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error, "上传失败");
    EXPECT_TRUE(MVChatRequestManager::sharedManager()->isUploadVoiceFinish());
}

TEST_F(ChatSendQueueTest, ATaskQueuedBeforeTheAccountChangedNeverGoesOutUnderTheNextOne) {
    // The first send gets a held reply, which keeps it running while the account changes; later
    // sends are answered at once by the standing reply.
    service->enqueue(apiPath("im/sinchat"), FakeReply::envelope({{"msgid", 1}}).heldUntilReleased());
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"msgid", 2}}));
    service->on(apiPath("upload/onceaudio"), FakeReply::envelope({{"url", "http://voice/a.aac"}}));
    std::vector<std::string> events;
    auto send = [&](int64_t local) {
        MVChatRequest::sendMessage(
            text(local), false,
            [&, local](int64_t, int64_t, int64_t) { events.push_back("sent " + std::to_string(local)); },
            [&, local](const QBError& error) {
                events.push_back("failed " + std::to_string(local) + " " + error.errMessage.value_or(""));
            });
    };
    send(1);
    send(2);
    // Waits until the first request has really reached the service. Only then does the account
    // change, so message 1 is under way and message 2 is still waiting at that moment.
    ASSERT_TRUE(loop().runUntil([&] { return sends() == 1; }));
    // Signed out and another account in while the first send is on its way.
    account->midValue = 600;
    // Queued after the id became 600, in a queue of its own, so it shows that work of the new
    // account is not rejected along with the old account's.
    MVChatRequest::uploadChatVoiceWitLocalUrl(
        writeVoice("clip"), 3, [&](const auto&) { events.push_back("uploaded"); }, nullptr);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 3; }));
    // The upload, queued by the account now signed in, goes out; the second send, queued by the first, fails.
    auto sorted = events;
    // The send queue and the voice queue are independent, so their callbacks may interleave in any
    // order; sorting leaves just the set of outcomes to compare.
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, (std::vector<std::string>{"failed 2 发送失败", "sent 1", "uploaded"}));
    // Still one: message 2 was failed locally and did not reach the service under the new account.
    EXPECT_EQ(sends(), 1u);

    // The account signed in now sends as usual.
    send(3);
    // The failure of message 2 must not leave the queue stuck, so a fresh send under account 600
    // has to complete, bringing the events to four.
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events.back(), "sent 3");
    EXPECT_TRUE(MVChatRequestManager::sharedManager()->isSendMessageFinish());
}
