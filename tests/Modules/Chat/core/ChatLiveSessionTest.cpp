// The live-room chat: which lines become rows, sender identities, the 500-row trims, system lines and the safe
// reading of their HTML.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatSafeHtml.h"
#include "Chat/MVChatSessionLiveGroup.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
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
    std::vector<int64_t> helpers{kAssistant, kOwner};
    int64_t liveId() const override { return kLive; }
    int64_t ownerId() const override { return kOwner; }
    std::vector<int64_t> assistants() const override { return helpers; }
};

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

void deliver(std::vector<std::shared_ptr<MVChatMessage>> messages) {
    platform::NotificationCenter::defaultCenter().post(kMVChatManagerLiveGroupMessageReceiveNotification,
                                                       std::make_shared<MVChatManager::Messages>(std::move(messages)));
}

class ChatLiveSessionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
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
    EXPECT_GT(session->chatMessageList[0]->liveChatCellHeight, 0);
}

TEST_F(ChatLiveSessionTest, SenderIdentityFollowsTheLive) {
    struct Case {
        int64_t sender;
        int64_t identity;
    } cases[] = {{kOwner, 0}, {kAssistant, 1}, {20, 2}};
    for (const auto& c : cases) {
        auto message = line(100 + c.sender, MVChatMessageTypeText, c.sender);
        session->handleMessage(message);
        EXPECT_EQ(message->liveChatSenderIdentifier, c.identity) << c.sender;
    }
    // A change of the assistants applies to later lines only.
    room->helpers = {20};
    auto later = line(300, MVChatMessageTypeText, 20);
    session->handleMessage(later);
    EXPECT_EQ(later->liveChatSenderIdentifier, 1);
    EXPECT_EQ(session->chatMessageList[2]->liveChatSenderIdentifier, 2);
}

TEST_F(ChatLiveSessionTest, FiveHundredRowsAreKeptBySyncAndSendButNotByImages) {
    std::vector<std::shared_ptr<MVChatMessage>> many;
    for (int i = 1; i <= 501; ++i)
        many.push_back(line(i));
    deliver(many);
    ASSERT_EQ(session->chatMessageList.size(), 500u);
    EXPECT_EQ(session->chatMessageList.front()->messageId, 2);

    service->on(apiPath("im/group/chat"), FakeReply::envelope({{"msgid", 9000}, {"ct", 1700000001}}));
    session->sendTextWithContent("mine", false, {});
    ASSERT_EQ(session->chatMessageList.size(), 500u);
    auto mine = session->chatMessageList.back();
    EXPECT_EQ(mine->chatType, MVChatTypeLiveGroup);
    EXPECT_EQ(mine->liveChatSenderIdentifier, 2);
    EXPECT_EQ(mine->dbId, 0); // never stored
    // No card and no voice here.
    session->sendShareContent(MVChatShareContentValue(MVChatMessageTypeUserCard, json::object()));
    session->MVChatSessionBase::sendVoiceWithLocalUrl("/nowhere.aac", 3, false);
    EXPECT_EQ(session->chatMessageList.back(), mine);
}

TEST_F(ChatLiveSessionTest, SystemLineRenamesItsUserAndReadsDetail) {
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
        message->peerUser = MVUserModel::create();
        message->peerUser->name = "Original";
        session->handleMessage(message);
        EXPECT_EQ(message->peerUser->realname(), c.shownName) << c.name;
        EXPECT_EQ(message->liveChatCellCanEnterUserDetail(), c.detail) << c.name;
        ASSERT_TRUE(message->htmlAttributedString) << c.name;
        for (const auto& run : message->htmlAttributedString->runs())
            EXPECT_EQ(run.attributes.font->pointSize(), ui::Font::systemFontOfSize(17).pointSize()) << c.name;
    }
}

TEST(ChatSafeHtmlTest, OnlyTheWhitelistBecomesStyle) {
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
    auto styled = MVChatSafeHtml::attributedStringFromHtml(
        "<font color=\"#FF0000\" size=\"5\">r</font><span style=\"color: blue; font-size: 30px\">s</span>");
    ASSERT_EQ(styled.runs().size(), 2u);
    EXPECT_EQ(styled.runs()[0].attributes.color, ui::Color::fromHex(0xFF0000));
    EXPECT_EQ(styled.runs()[0].attributes.font->pointSize(), 24);
    EXPECT_EQ(styled.runs()[1].attributes.color, ui::Color::fromHex(0x0000FF));
    EXPECT_EQ(styled.runs()[1].attributes.font->pointSize(), 30);

    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<span>";
    deep += "core";
    EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(deep).string(), "core");
    std::string huge(MVChatSafeHtml::kMaxBytes * 4, 'a');
    EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(huge).string().size(), MVChatSafeHtml::kMaxBytes);
}

namespace {

// A line of the piece over and over, up to the most a line may hold, then the tail.
std::string filled(const std::string& piece, const std::string& tail) {
    std::string line;
    while (line.size() + piece.size() + tail.size() <= MVChatSafeHtml::kMaxBytes)
        line += piece;
    return line + tail;
}

// Formatting closed by the element around it, each time of another colour: the parser reopens all of them for
// the text that follows. One "a" per piece.
std::string colourSpans(size_t* pieces = nullptr) {
    std::string line;
    size_t count = 0;
    for (; line.size() < MVChatSafeHtml::kMaxBytes - 64; ++count) {
        char piece[64];
        std::snprintf(piece, sizeof piece, "<span><font color=\"#%06zX\">a</span>", count & 0xFFFFFF);
        line += piece;
    }
    if (pieces)
        *pieces = count;
    return line;
}

} // namespace

TEST(ChatSafeHtmlTest, HostileLinesOfTheLargestSizeReadWhole) {
    size_t pieces = 0;
    const auto reopened = colourSpans(&pieces);
    struct Case {
        const char* name;
        std::string html;
        std::string text;
    } cases[] = {
        {"nested bold", filled("<b>", "x"), "x"},
        {"nested coloured spans", filled("<span style=\"color:#123456\">", "x"), "x"},
        {"nested fonts of every colour", filled("<font color=\"#FF0000\"><font color=\"#00FF00\">", "x"), "x"},
        {"formatting reopened after each close", reopened, std::string(pieces, 'a')},
        {"misnested formatting", filled("<b><i></b></i>", "x"), "x"},
        {"tables in blocks", filled("<div><table>", "x"), "x"},
        {"unclosed quotes", filled("<b title=\"", "x"), ""},
        {"comments that never end", "<!--" + filled("<b>", "x"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(c.html).string(), c.text) << c.name;
}

TEST(ChatSafeHtmlTest, StylesPastTheDepthBoundAreFlattenedIntoTheOneAround) {
    std::string html = "<font color=\"#0000FF\">";
    for (int i = 0; i < 40; ++i)
        html += "<u>";
    html += "<font color=\"#FF0000\">deep</font>";
    for (int i = 0; i < 40; ++i)
        html += "</u>";
    html += "after</font>plain";
    auto styled = MVChatSafeHtml::attributedStringFromHtml(html);
    EXPECT_EQ(styled.string(), "deepafterplain");
    ASSERT_EQ(styled.runs().size(), 3u);
    EXPECT_EQ(styled.runs()[0].attributes.color, ui::Color::fromHex(0x0000FF));
    EXPECT_TRUE(styled.runs()[0].attributes.underline);
    EXPECT_EQ(styled.runs()[1].attributes.color, ui::Color::fromHex(0x0000FF));
    EXPECT_FALSE(styled.runs()[1].attributes.underline);
    EXPECT_EQ(styled.runs()[2].attributes.color, ui::Color::blackColor());
}

TEST(ChatSafeHtmlTest, TheParserIsGivenOnlyBoundedWhitelistedMarkup) {
    const std::string lines[] = {
        filled("<b>", "x"),
        filled("<span><i></span>", "x"),
        colourSpans(),
        "<b onclick=\"x()\" style='color:red\" x'>a</b><script>document.write('<b>')</script>"
        "<svg><b>in</b><svg></svg></svg><img src=x><p>b</p>< c <!-- <b> --> </br>",
    };
    for (const auto& line : lines) {
        const auto markup = MVChatSafeHtml::boundedMarkup(line);
        // Open elements as the markup nests them: an end tag closes everything opened after its element.
        std::vector<std::string> open;
        size_t deepest = 0, tags = 0;
        for (size_t at = markup.find('<'); at != std::string::npos; at = markup.find('<', at + 1)) {
            const size_t close = markup.find('>', at);
            ASSERT_NE(close, std::string::npos);
            const std::string tag = markup.substr(at + 1, close - at - 1);
            const bool end = tag.starts_with('/');
            std::string name = tag.substr(end ? 1 : 0);
            name = name.substr(0, name.find(' '));
            EXPECT_TRUE(name == "b" || name == "i" || name == "u" || name == "em" || name == "strong" ||
                        name == "font" || name == "span" || name == "br")
                << name;
            if (!end)
                ++tags;
            if (name == "br")
                continue;
            if (!end) {
                open.push_back(name);
                deepest = std::max(deepest, open.size());
            } else if (auto it = std::find(open.rbegin(), open.rend(), name); it != open.rend()) {
                open.erase(std::prev(it.base()), open.end());
            }
        }
        EXPECT_LE(deepest, MVChatSafeHtml::kMaxDepth);
        EXPECT_LE(tags, MVChatSafeHtml::kMaxTags);
    }
    EXPECT_EQ(MVChatSafeHtml::boundedMarkup(lines[3]), "<b>a</b>b&lt; c  <br>");
    EXPECT_EQ(MVChatSafeHtml::attributedStringFromHtml(lines[3]).string(), "ab< c  \n");
    // Values are passed on quoted, whatever quote they came in.
    EXPECT_EQ(MVChatSafeHtml::boundedMarkup("<span style='color:red\" onclick=\"x'>s</span>"),
              "<span style=\"color:red&quot; onclick=&quot;x\">s</span>");
}

TEST_F(ChatLiveSessionTest, ADeeplyNestedSystemLineStillBecomesARow) {
    auto message = line(1, MVChatMessageTypeLiveHtml);
    message->content = json{{"name", "Host"}, {"html", filled("<b>", "joined")}}.dump();
    deliver({message});
    ASSERT_EQ(session->chatMessageList.size(), 1u);
    ASSERT_TRUE(message->htmlAttributedString);
    EXPECT_EQ(message->htmlAttributedString->string(), "joined");
    EXPECT_GT(message->liveChatCellHeight, 0);
}
