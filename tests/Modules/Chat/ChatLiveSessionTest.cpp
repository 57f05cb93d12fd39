// The live-room chat: which lines become rows, sender identities, the 500-row trims, system lines and the safe
// reading of their HTML.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatSafeHtml.h"
#include "Chat/MVChatSessionLiveGroup.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr int64_t kLive = 3003;
constexpr int64_t kOwner = 10;
constexpr int64_t kAssistant = 11;

struct Room : MVChatLiveRoom {
    // The owner is listed among the assistants on purpose: the owner's identity must win over the
    // assistant's when a sender is both.
    std::vector<int64_t> helpers{kAssistant, kOwner};
    int64_t liveId() const override { return kLive; }
    int64_t ownerId() const override { return kOwner; }
    std::vector<int64_t> assistants() const override { return helpers; }
};

// The defaults describe a text line that the room accepts, from a sender who is neither owner nor
// assistant. A test overrides just the part it is about.
std::shared_ptr<MVChatMessage> line(int64_t messageId, int64_t messageType = MVChatMessageTypeText, int64_t sender = 20,
                                    int64_t live = kLive, int64_t chatType = MVChatTypeLiveGroup) {
    auto message = MVChatMessage::create();
    message->chatType = chatType;
    message->messageType = messageType;
    message->senderId = sender;
    message->peerId = sender;
    message->dialogId = live;
    message->messageId = messageId;
    message->createTime = 1700000000;
    message->content = "l" + std::to_string(messageId);
    return message;
}

// The batch goes out as the manager's notification, so the session is reached through its observer
// and not by a direct call. The payload must be a shared Messages, the type posted here.
void deliver(std::vector<std::shared_ptr<MVChatMessage>> messages) {
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification,
                                                       std::make_shared<MVChatManager::Messages>(std::move(messages)));
}

class ChatLiveSessionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The account gets its id before the session is created, so the session starts with a
        // known user.
        account->midValue = kMe;
        // The fixture keeps the room as well as the session, which lets a test change the
        // assistants while the session is running.
        room = std::make_shared<Room>();
        session = MVChatSessionLiveGroup::initWithLiveSession(room);
    }
    std::shared_ptr<Room> room;
    std::shared_ptr<MVChatSessionLiveGroup> session;
};

} // namespace

TEST_F(ChatLiveSessionTest, OnlyThisLivesTextsImagesAndSystemLinesBecomeRowsOnce) {
    deliver({line(1), line(2, MVChatMessageTypeImage), line(3, MVChatMessageTypeLiveHtml), line(4, 1101), line(5, 1105),
             line(6, MVChatMessageTypeText, 20, 999), line(7, 1, 20, kLive, MVChatTypeGroup),
             line(8, 1, 20, kLive, MVChatTypeSingle), line(1)});
    ASSERT_EQ(session->chatMessageList.size(), 3u);
    EXPECT_EQ(session->chatMessageList[2]->messageId, 3);
    // The row's height is already worked out when the line arrives, before any table asks for it.
    EXPECT_GT(session->chatMessageList[0]->liveChatCellHeight, 0);
}

TEST_F(ChatLiveSessionTest, SenderIdentityFollowsTheLive) {
    // The identity is 0 for the owner, 1 for an assistant and 2 for anyone else.
    struct Case {
        int64_t sender;
        int64_t identity;
    } cases[] = {{kOwner, 0}, {kAssistant, 1}, {20, 2}};
    for (const auto& c : cases) {
        // Adding the sender to 100 gives the ids 110, 111 and 120, so none is dropped as a repeat.
        auto message = line(100 + c.sender, MVChatMessageTypeText, c.sender);
        session->handleMessage(message);
        EXPECT_EQ(message->liveChatSenderIdentifier, c.identity) << c.sender;
    }
    // A change of the assistants applies to later lines only.
    room->helpers = {20};
    auto later = line(300, MVChatMessageTypeText, 20);
    session->handleMessage(later);
    EXPECT_EQ(later->liveChatSenderIdentifier, 1);
    // Index 2 is the earlier line of sender 20, as rows keep their order of arrival. Its identity
    // was fixed when it was handled and isn't worked out again.
    EXPECT_EQ(session->chatMessageList[2]->liveChatSenderIdentifier, 2);
}

TEST_F(ChatLiveSessionTest, FiveHundredRowsAreKeptBySyncAndSendButNotByImages) {
    std::vector<std::shared_ptr<MVChatMessage>> many;
    // One line over the limit: of 501 the oldest is dropped, so the list starts at id 2.
    for (int i = 1; i <= 501; ++i)
        many.push_back(line(i));
    deliver(many);
    ASSERT_EQ(session->chatMessageList.size(), 500u);
    EXPECT_EQ(session->chatMessageList.front()->messageId, 2);

    // The reply is prepared before the send, which the list must already reflect on the line after
    // it.
    service->on(apiPath("im/group/chat"), FakeReply::envelope({{"msgid", 9000}, {"ct", 1700000001}}));
    session->sendTextWithContent("mine", false, {});
    // The list was full, so the sent line is added at the end and one old row makes way for it.
    ASSERT_EQ(session->chatMessageList.size(), 500u);
    auto mine = session->chatMessageList.back();
    EXPECT_EQ(mine->chatType, MVChatTypeLiveGroup);
    EXPECT_EQ(mine->liveChatSenderIdentifier, 2);
    EXPECT_EQ(mine->dbId, 0); // never stored
    // No card and no voice here.
    session->sendShareContent(MVChatShareContentValue(MVChatMessageTypeUserCard, json::object()));
    // The qualified name runs the base's own voice sending, with no virtual dispatch. Even that
    // must add no row in a live room, so the sent text stays last.
    session->MVChatSessionBase::sendVoiceWithLocalUrl("/nowhere.aac", 3, false);
    EXPECT_EQ(session->chatMessageList.back(), mine);
}

TEST_F(ChatLiveSessionTest, SystemLineRenamesItsUserAndReadsDetail) {
    // An empty name leaves the user's own in place. Detail counts for 1 and for true but not for a
    // text such as "yes". Content that isn't an object changes neither the name nor the detail,
    // yet still has to give an attributed string.
    struct Case {
        const char* name;
        json content;
        std::string shownName;
        bool detail;
    } cases[] = {
        {"named", {{"name", "Host"}, {"html", "<b>Host</b> joined"}, {"detail", 1}}, "Host", true},
        {"empty name", {{"name", ""}, {"html", "x"}, {"detail", true}}, "Original", true},
        {"detail text", {{"name", "A"}, {"html", "x"}, {"detail", "yes"}}, "A", false},
        {"not an object", json::array({1}), "Original", false},
    };
    int64_t id = 1;
    for (const auto& c : cases) {
        auto message = line(id++, MVChatMessageTypeLiveHtml);
        message->content = c.content.dump();
        // The system line renames this user in place, so each case needs a new one that starts as
        // "Original".
        message->peerUser = MVUserModel::create();
        message->peerUser->name = "Original";
        session->handleMessage(message);
        EXPECT_EQ(message->peerUser->realname(), c.shownName) << c.name;
        EXPECT_EQ(message->liveChatCellCanEnterUserDetail(), c.detail) << c.name;
        ASSERT_TRUE(message->htmlAttributedString) << c.name;
        // Markup may split the line into several runs, as the bold "Host" does, so the size is
        // checked on each of them.
        for (const auto& run : message->htmlAttributedString->runs())
            EXPECT_EQ(run.attributes.font->pointSize(), ui::Font::systemFontOfSize(17).pointSize()) << c.name;
    }
}

TEST(ChatSafeHtmlTest, OnlyTheWhitelistBecomesStyle) {
    // Script, style and frame lose their content as well as their tags, while unknown tags lose
    // only the tags. Entities are decoded to text and not read again as markup, so &lt;b&gt; stays
    // a visible <b>. Each invalid byte becomes one U+FFFD. The literals are split before the "b"
    // because a hex escape would take that letter as another digit.
    struct Case {
        const char* name;
        std::string html;
        std::string text;
    } cases[] = {
        {"styles", "<b>a</b><i>b</i><u>c</u><br>d", "abc\nd"},
        {"script and style say nothing", "x<script>alert(1)</script><style>p{}</style>y", "xy"},
        {"image and frame fetch nothing", "<img src=http://x/a.png onerror=alert(1)>z<iframe src=//x>in</iframe>", "z"},
        {"event attributes are dropped with their element's markup", "<span onclick=\"steal()\">t</span>", "t"},
        {"unknown markup is plain text", "<blink><marquee>m</marquee></blink>&lt;b&gt;", "m<b>"},
        {"not UTF-8", std::string("a\xff\xfe") + "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(c.html).string(), c.text) << c.name;
}

TEST(ChatSafeHtmlTest, ColourSizeAndDeepNesting) {
    // The legacy size 5 is expected as 24 points, and 30px as 30 points. Both ways of giving a
    // colour, the attribute and the inline style, must work.
    auto styled = MVChatSafeHtml::attributedStringFromHtml(
        "<font color=\"#FF0000\" size=\"5\">r</font><span style=\"color: blue; font-size: 30px\">s</span>");
    ASSERT_EQ(styled.runs().size(), 2u);
    EXPECT_EQ(styled.runs()[0].attributes.color, ui::Color::fromHex(0xFF0000));
    EXPECT_EQ(styled.runs()[0].attributes.font->pointSize(), 24);
    EXPECT_EQ(styled.runs()[1].attributes.color, ui::Color::fromHex(0x0000FF));
    EXPECT_EQ(styled.runs()[1].attributes.font->pointSize(), 30);

    // Ten thousand spans are opened and none closed. The text must survive both the depth and the
    // missing end tags; a parser that recursed once per level could run out of stack.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<span>";
    deep += "core";
    EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(deep).string(), "core");
    // Input beyond the limit is cut, not refused. Plain ASCII letters make one byte in equal one
    // byte out, so the result can be compared with kMaxBytes exactly.
    std::string huge(MVChatSafeHtml::kMaxBytes * 4, 'a');
    EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(huge).string().size(), MVChatSafeHtml::kMaxBytes);
}
