// The chat message: its server and stored forms, codes, previews, accessors by kind with the language rule,
// order and equality, card contents and the check-in share.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Account/MVAccountManager.h"
#include "Base/Models/MVImageModel.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatMessageHelper.h"
#include "Chat/MVChatShareContentBuilder.h"
#include "Chat/MVCheckInShareModel.h"
#include "Media/MVVoiceModel.h"
#include "Routing/MVActionModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Builds chat messages in memory and checks what the message class derives from them: text,
// people, flags, order and addresses. Tests start from message() or jsonMessage(), from the
// creation forms, or from a server or stored dictionary, then set just the fields the rule under
// test depends on. The fixture makes kMe the account's mid before a test body runs. Clock,
// language and the shared account manager are state outside the messages, so a test that needs a
// certain value sets it first, and the language test switches back to Chinese before its later
// Chinese expectations.
class ChatMessageTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
    }

    // Sets kind, chat type and content and nothing else. A test about who sent a message must fill
    // in senderId and peerId itself. An absent content (nullopt) is kept apart from an empty
    // string.
    static std::shared_ptr<MVChatMessage> message(int64_t type, std::optional<std::string> content,
                                                  int64_t chatType = MVChatTypeSingle) {
        auto m = MVChatMessage::create();
        m->chatType = chatType;
        m->messageType = type;
        m->content = std::move(content);
        return m;
    }
    // Indents the JSON by two, so a non-empty content holds line breaks and spaces that the
    // accessors have to parse through. dump() throws on text that is not UTF-8, so broken contents
    // have to go through message() instead.
    static std::shared_ptr<MVChatMessage> jsonMessage(int64_t type, const json& content,
                                                      int64_t chatType = MVChatTypeSingle) {
        return message(type, std::optional<std::string>(content.dump(2)), chatType);
    }
};

// The input has sixteen keys: thirteen in the server's naming, then three named like the message's
// own fields, which must be ignored. With ctype 11 the chat becomes a group, so chatId() answers
// the dialog 9001 and not the peer 42.
TEST_F(ChatMessageTest, ServerFormReadsItsThirteenKeysAndACheckInGroupBecomesAGroup) {
    auto m = MVChatMessage::modelFromResponseJSONDictionary({{"localid", 1700000000123},
                                                             {"ctype", 11},
                                                             {"mtype", 1},
                                                             {"uid", 42},
                                                             {"peerid", 42},
                                                             {"dialogid", 9001},
                                                             {"msgid", 77},
                                                             {"ct", 1700000000},
                                                             {"content", "hello"},
                                                             {"unsup", "upgrade"},
                                                             {"peer_info", {{"id", 42}, {"name", "Ann"}}},
                                                             {"at", json::array({{{"id", 7}}, {{"id", 8}}})},
                                                             {"sign_group", true},
                                                             {"sendStatus", 0},
                                                             {"isRead", false},
                                                             {"translatedText", "x"}});
    // ASSERT and not EXPECT wherever a pointer or size is used afterwards: a failure leaves the
    // test before the null pointer or missing element is read.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->localId, 1700000000123);
    EXPECT_EQ(m->chatType, MVChatTypeGroup);
    EXPECT_EQ(m->chatId(), 9001);
    EXPECT_EQ(m->senderId, 42);
    EXPECT_EQ(m->messageId, 77);
    EXPECT_EQ(m->content, "hello");
    EXPECT_EQ(m->unsup, "upgrade");
    ASSERT_TRUE(m->peerUser);
    EXPECT_EQ(m->peerUser->name, "Ann");
    ASSERT_EQ(m->atUsers.size(), 2u);
    EXPECT_EQ(m->atUsers[1]->mid, 8);
    EXPECT_TRUE(m->isVip);
    // Keys outside the table are not read: phone-only state keeps its initial values.
    EXPECT_EQ(m->sendStatus, MVChatSendStatusSent);
    EXPECT_FALSE(m->translatedText);

    struct Case {
        // Held as JSON and not as a number, so that the table can also feed in a string and an
        // object.
        json ctype;
        int64_t chatType;
    };
    // Of the numbers here only 11 changes, to 2; the others pass through, even 10002. The string
    // "11" is read as a number first and then mapped the same way, while an object cannot be read
    // as a number and gives 0.
    for (const auto& c : std::vector<Case>{
             {1, 1}, {2, 2}, {11, 2}, {"11", 2}, {21, 21}, {101, 101}, {10002, 10002}, {json::object(), 0}}) {
        auto parsed = MVChatMessage::modelFromResponseJSONDictionary({{"ctype", c.ctype}, {"mtype", 1}});
        ASSERT_TRUE(parsed) << c.ctype;
        EXPECT_EQ(parsed->chatType, c.chatType) << c.ctype;
    }
    // Missing type keys do not make parsing fail: a message still comes back, with both types 0.
    auto noType = MVChatMessage::modelFromResponseJSONDictionary({{"msgid", 1}});
    ASSERT_TRUE(noType);
    EXPECT_EQ(noType->chatType, 0);
    EXPECT_EQ(noType->messageType, 0);
}

TEST_F(ChatMessageTest, PropertyFormHasExactlyItsKeysAndMissingFlagsReadAsReadAndNotInANote) {
    auto m = MVChatMessage::initSingleMessageWithPeerUser(MVUserModel::create(), kMe, 3, "{}");
    auto form = *m->propertyJSONDictionary();
    std::set<std::string> keys;
    for (auto it = form.begin(); it != form.end(); ++it)
        keys.insert(it.key());
    // Comparing whole sets catches an extra key as well as a missing one. There is no
    // translatedText or unsup key here, because this message has neither value.
    EXPECT_EQ(keys, (std::set<std::string>{"sendStatus", "localId", "localType", "chatType", "messageType", "senderId",
                                           "peerId", "dialogId", "messageId", "createTime", "content", "peerUser",
                                           "atUsers", "isVip", "isShowTranslatedText", "isRead", "isAppendNote"}));
    // With nobody mentioned the key is still written, as an empty array.
    EXPECT_TRUE(form["atUsers"].is_array());
    // A sent clip is read whatever its flag; written through the derived value.
    EXPECT_EQ(form["isRead"], true);

    // Without the flags and the person: read, not in a note, a bare person.
    auto bare = MVChatMessage::modelFromPropertyJSONDictionary(
        {{"chatType", 1}, {"messageType", 3}, {"senderId", 9}, {"peerId", 9}});
    // Kind 3 with sender and peer both 9 is a received clip, the one case where the stored flag
    // decides. The true result therefore comes from the missing key and not from the kind or the
    // sender.
    EXPECT_TRUE(bare->isRead());
    EXPECT_FALSE(bare->isAppendNote());
    ASSERT_TRUE(bare->peerUser);
    EXPECT_EQ(bare->peerUser->mid, 0);
    EXPECT_TRUE(bare->atUsers.empty());

    // A received clip not played yet, a translation and a note mark come back from the stored form.
    auto received = message(2, "{}");
    received->senderId = 9;
    received->peerId = 9;
    // The note mark is tried on kind 2 because a clip (kind 3) answers false from isAppendNote()
    // even after the flag is set.
    received->setIsAppendNote(true);
    received->translatedText = "译文";
    received->isShowTranslatedText = true;
    auto back = MVChatMessage::modelFromPropertyJSONDictionary(*received->propertyJSONDictionary());
    EXPECT_TRUE(back->isAppendNote());
    EXPECT_EQ(back->translatedText, "译文");
    EXPECT_TRUE(back->isShowTranslatedText);
    auto clip = message(3, "{}");
    clip->senderId = 9;
    clip->peerId = 9;
    // An unplayed clip has to store isRead as an explicit false. If the key were left out, reading
    // would take it as read, as with the bare message above.
    EXPECT_FALSE(MVChatMessage::modelFromPropertyJSONDictionary(*clip->propertyJSONDictionary())->isRead());
}

TEST_F(ChatMessageTest, CreationFormsAndLocalIdsThatNeverRepeat) {
    // The fraction tells cutting off from rounding: createTime must be 1700000000, where rounding
    // would give 1700000001. The same instant in whole milliseconds is 1700000000987, the lower
    // bound for localId.
    clock().set(1700000000.9876);
    auto peer = MVUserModel::create();
    peer->mid = 42;
    auto single = MVChatMessage::initSingleMessageWithPeerUser(peer, kMe, 1, "hi");
    EXPECT_EQ(single->sendStatus, MVChatSendStatusSending);
    EXPECT_EQ(single->chatType, MVChatTypeSingle);
    EXPECT_EQ(single->peerId, 42);
    EXPECT_EQ(single->senderId, kMe);
    EXPECT_EQ(single->createTime, 1700000000);
    // Only a lower bound, because ids asked for within one millisecond move upward instead of
    // repeating and so may run ahead of the clock.
    EXPECT_GE(single->localId, 1700000000987);
    EXPECT_TRUE(single->isSend());

    auto at = std::vector<std::shared_ptr<MVUserModel>>{peer};
    // Both group messages get the same list of mentioned people, but only the text (kind 1) keeps
    // it; the picture (kind 2) drops it. The peer stays 0 and the person null, and peer 0 is what
    // isSend() takes as "mine" in a group.
    auto text = MVChatMessage::initGroupMessageWithDialogId(9001, kMe, 1, "hi @Ann", at);
    auto image = MVChatMessage::initGroupMessageWithDialogId(9001, kMe, 2, "{}", at);
    EXPECT_EQ(text->chatId(), 9001);
    EXPECT_EQ(text->peerId, 0);
    EXPECT_FALSE(text->peerUser);
    EXPECT_EQ(text->atUsers.size(), 1u);
    EXPECT_TRUE(image->atUsers.empty());

    auto tip = MVChatMessage::initLocalTimeTipMessageWithCreatedTime(1700000000);
    EXPECT_EQ(tip->localType, MVChatMessageLocalTypeTimeTip);
    // A tip starts out as sent, unlike the single message above, which starts as sending.
    EXPECT_EQ(tip->sendStatus, MVChatSendStatusSent);
    EXPECT_FALSE(tip->content.value_or("").empty());

    // The clock stands still: a thousand messages in one millisecond still get distinct, rising ids.
    int64_t previous = image->localId;
    for (int i = 0; i < 1000; ++i) {
        const int64_t next = MVChatMessage::nextLocalId();
        // Strictly greater than the one before is enough to prove that all the ids differ, without
        // collecting them. ASSERT stops at the first repeat instead of reporting a thousand
        // failures.
        ASSERT_GT(next, previous);
        previous = next;
    }
}

TEST_F(ChatMessageTest, WhoSentItAndWhatCountsAsPlayed) {
    struct Case {
        int64_t chatType, messageType, senderId, peerId;
        bool storedRead, isSend, isRead;
    };
    // Columns follow the struct: chat type, kind, sender, peer, stored flag, then the two expected
    // answers. isRead() is false in just two rows, where three things meet: the kind is 3, the
    // flag is unset and the message is not mine. In the single-chat rows a received message has
    // sender equal to peer; in the group rows the peer alone decides, so kMe with peer 42 still
    // counts as someone else.
    const std::vector<Case> cases = {
        {1, 1, kMe, 42, false, true, true},    // mine
        {1, 1, 42, 42, false, false, true},    // theirs, not a clip
        {1, 3, 42, 42, false, false, false},   // a received clip not played
        {1, 3, 42, 42, true, false, true},     // played
        {1, 3, kMe, 42, false, true, true},    // my own clip
        {2, 3, 42, 0, false, true, true},      // group: peer 0 is me whatever the sender
        {2, 3, kMe, 42, false, false, false},  // group: another sender
        {21, 1, 42, 0, false, true, true},     // live room as group
        {1, 102, kMe, 42, false, false, true}, // a tip is never sent
        {101, 1, kMe, 0, false, false, true},  // other chat types never
    };
    for (const auto& c : cases) {
        auto m = message(c.messageType, "x", c.chatType);
        m->senderId = c.senderId;
        m->peerId = c.peerId;
        m->setIsRead(c.storedRead);
        EXPECT_EQ(m->isSend(), c.isSend) << c.chatType << "/" << c.messageType << "/" << c.senderId;
        EXPECT_EQ(m->isRead(), c.isRead) << c.chatType << "/" << c.messageType << "/" << c.senderId;
    }
    // Setting the mark on a clip has no visible effect: it still reads back false.
    auto voice = message(3, "{}");
    voice->setIsAppendNote(true);
    EXPECT_FALSE(voice->isAppendNote());
}

TEST_F(ChatMessageTest, PreviewsByKind) {
    const json card = {{"title", "T"}, {"description", "卡片描述"}};
    const json link = {{"title", "链接标题"}, {"url", "https://a.example/"}};
    struct Case {
        int64_t type;
        std::optional<std::string> content;
        std::optional<std::string> unsup;
        std::string preview;
    };
    // Kinds 1, 101 and 102 show their content as it is. Kinds 11 and 16 look inside their JSON,
    // for the description and the title, and give an empty text when it is not an object. The
    // bracketed labels depend on the kind alone, so "{}" is enough for them. Kinds without a
    // preview of their own, here 103 and 999, show the unsup text, or an empty text without one.
    const std::vector<Case> cases = {
        {1, "你好", std::nullopt, "你好"},      {101, "系统", std::nullopt, "系统"},
        {102, "提示", std::nullopt, "提示"},    {1, std::nullopt, std::nullopt, ""},
        {2, "{}", std::nullopt, "[图片]"},      {3, "{}", std::nullopt, "[语音]"},
        {4, "{}", std::nullopt, "[群邀请]"},    {5, "{}", std::nullopt, "[打卡]"},
        {6, "{}", std::nullopt, "[老师推荐]"},  {7, "{}", std::nullopt, "[群邀请]"},
        {8, "{}", std::nullopt, "[卡片]"},      {9, "{}", std::nullopt, "[转账]"},
        {10, "{}", std::nullopt, "[播客分享]"}, {11, card.dump(), std::nullopt, "卡片描述"},
        {11, "not json", std::nullopt, ""},     {12, "{}", std::nullopt, "[课程分享]"},
        {13, "{}", std::nullopt, "[课程分享]"}, {14, "{}", std::nullopt, "[笔记分享]"},
        {15, "{}", std::nullopt, "[卡片]"},     {16, link.dump(), std::nullopt, "链接标题"},
        {16, "[1]", std::nullopt, ""},          {17, "{}", std::nullopt, "[卡片]"},
        {18, "{}", std::nullopt, "[直播分享]"}, {19, "{}", std::nullopt, "[课程分享]"},
        {20, "{}", std::nullopt, "[课程分享]"}, {21, "{}", std::nullopt, "[专辑分享]"},
        {22, "{}", std::nullopt, "[节目分享]"}, {23, "{}", std::nullopt, "[官方课程]"},
        {103, "{}", "请升级", "请升级"},        {999, "{}", "请升级", "请升级"},
        {999, "{}", std::nullopt, ""},          {0, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto m = message(c.type, c.content);
        m->unsup = c.unsup;
        EXPECT_EQ(m->contentForList(), c.preview) << c.type << " " << c.content.value_or("-");
    }
}

TEST_F(ChatMessageTest, CardAndLinkAccessorsFollowTheLanguageRule) {
    const json action = {{"type", 10}, {"title", "open"}, {"data", {{"url", "https://a.example/"}}}};
    const json card = {{"title", "老师的课程"}, {"title_en", "Teacher's Lesson"},
                       {"description", "描述"}, {"description_en", ""},
                       {"avatar", "a.jpg"},     {"action", action}};
    const json link = {
        {"title", "标题"}, {"title_en", "Title"}, {"image_url", "i.jpg"}, {"url", "https://l/"}, {"share_title", "st"}};
    auto cardMessage = jsonMessage(13, card);
    auto linkMessage = jsonMessage(16, link);
    auto large = jsonMessage(22, json{{"title", "节目"}, {"action", action}});

    EXPECT_EQ(cardMessage->cardTitle(), "老师的课程");
    // The same message object now answers in English, so the language is looked up at the time of
    // the call and not fixed when the message is made.
    setChinese(false);
    EXPECT_EQ(cardMessage->cardTitle(), "Teacher's Lesson");
    // An empty English text falls back to the Chinese one.
    EXPECT_EQ(cardMessage->cardDescription(), "描述");
    EXPECT_EQ(linkMessage->linkTitle(), "Title");
    // A missing English key gives the Chinese one, a missing Chinese key gives nothing.
    EXPECT_EQ(large->linkTitle(), "节目");
    EXPECT_EQ(jsonMessage(8, json{{"title_en", ""}})->cardTitle(), std::nullopt);
    // The later expectations contain Chinese text, such as the title put together for kind 12, so
    // the language has to be switched back first.
    setChinese(true);

    EXPECT_EQ(cardMessage->cardAvatarUrl(), "a.jpg");
    ASSERT_TRUE(cardMessage->cardAction());
    EXPECT_EQ(cardMessage->cardAction()->type(), 10);
    // Kind 22 answers the link accessors and cardAction() alike, so its content may carry an
    // action next to its title.
    EXPECT_EQ(large->cardAction()->type(), 10);
    // Absent keys are not all answered the same way: without image_url the result is an empty
    // string, without url it is no value at all. Callers have to test the two differently.
    EXPECT_EQ(large->linkImageUrl(), "");
    EXPECT_EQ(large->linkUrl(), std::nullopt);
    EXPECT_EQ(linkMessage->linkUrl(), "https://l/");
    EXPECT_EQ(linkMessage->linkShareTitle(), "st");
    EXPECT_EQ(linkMessage->linkShareDescription(), "");
    EXPECT_EQ(linkMessage->linkImageUrl(), "i.jpg");

    // Kind 12 has no title key. Its title is put together from the user's name ("Ann" gives
    // "Ann的课程"), its description is the course's name and its picture the user's avatar. Without
    // an action key, cardAction() is null.
    auto course = jsonMessage(
        12, json{{"user_info", {{"name", "Ann"}, {"avatar", "ann.jpg"}}}, {"course_info", {{"name", "Phonics"}}}});
    EXPECT_EQ(course->cardTitle(), "Ann的课程");
    EXPECT_EQ(course->cardDescription(), "Phonics");
    EXPECT_EQ(course->cardAvatarUrl(), "ann.jpg");
    EXPECT_FALSE(course->cardAction());

    // The amount is a string and comes back unchanged, so "12.50" keeps its last zero.
    auto transfer = jsonMessage(9, json{{"amount", "12.50"}});
    EXPECT_EQ(transfer->transferAmount(), "12.50");
    EXPECT_EQ(transfer->transferAvatarUrl(), "");
    // The wrong kind answers nothing.
    EXPECT_FALSE(transfer->cardTitle());
    EXPECT_FALSE(transfer->linkTitle());
    EXPECT_FALSE(cardMessage->transferAmount());
    EXPECT_FALSE(message(1, "x")->cardAction());
    EXPECT_EQ(message(2, "{}")->copyText(), "");
}

TEST_F(ChatMessageTest, ModelAccessorsAndUnreadableContents) {
    auto image =
        jsonMessage(2, json{{"tiny", {{"w", 10}, {"h", 20}, {"url", "t.jpg"}}}, {"origin", {{"url", "o.jpg"}}}});
    // The origin part has only an address; missing sizes do not stop the image from being read.
    ASSERT_TRUE(image->mvImage());
    EXPECT_FALSE(message(3, "{}")->mvImage());
    auto voice = jsonMessage(3, json{{"duration", 12}, {"url", "v.aac"}});
    ASSERT_TRUE(voice->mvVoice());
    EXPECT_EQ(voice->mvVoice()->duration, 12);
    auto invite = jsonMessage(4, json{{"dialogid", 9001}, {"name", "G"}});
    ASSERT_TRUE(invite->chatGroupBase());
    EXPECT_EQ((*invite->chatGroupBase())["name"], "G");
    // Kind 1002 is read as a group only in a group control chat. The same content in a single chat
    // gives nothing, whereas the invitation of kind 4 is read there.
    auto control = jsonMessage(1002, json{{"name", "G2"}}, MVChatTypeGroupControl);
    EXPECT_TRUE(control->chatGroupBase());
    EXPECT_FALSE(jsonMessage(1002, json{{"name", "G2"}})->chatGroupBase());
    auto card = jsonMessage(6, json{{"id", 42}, {"name", "Teacher"}});
    ASSERT_TRUE(card->teacher());
    EXPECT_EQ(card->teacher()->mid, 42);

    // Not an object, bytes that are not UTF-8, and nesting far too deep: nothing, and no crash.
    std::string deep(100000, '[');
    // The brackets balance, so this is well-formed JSON, an array nested 100000 deep. The
    // accessors must turn it down without using up the stack.
    deep += std::string(100000, ']');
    // The length 20 is needed for the embedded zero byte: 11 characters of JSON, the zero, 7
    // letters and the literal's closing zero. Without it the string would end after the 11th
    // character and be a plain valid object.
    for (const std::string& bad : {std::string("not json"), std::string("[1,2]"), std::string("{\"a\":\xff}"),
                                   std::string("{\"title\":1}\0garbage", 20), deep}) {
        for (int64_t type : {2, 3, 4, 6, 8, 9, 12, 16, 22}) {
            auto m = message(type, bad);
            EXPECT_FALSE(m->mvImage());
            EXPECT_FALSE(m->mvVoice());
            EXPECT_FALSE(m->chatGroupBase());
            EXPECT_FALSE(m->teacher());
            EXPECT_FALSE(m->cardTitle());
            EXPECT_FALSE(m->transferAmount());
            EXPECT_FALSE(m->linkUrl());
            EXPECT_FALSE(m->chatContent());
            // Two answers are accepted for an unreadable card: no action, or an action of type
            // none. Neither leads anywhere, so the test does not pin down which kind gives which.
            if (auto action = m->cardAction()) {
                EXPECT_EQ(action->type(), MVActionTypeNone);
            }
        }
    }
}

TEST_F(ChatMessageTest, TranslationInCopyAndNoteTexts) {
    auto m = message(1, "Hello");
    EXPECT_EQ(m->copyText(), "Hello");
    m->translatedText = "你好";
    // A translation alone changes nothing; it joins the copied text only once isShowTranslatedText
    // is set as well.
    EXPECT_EQ(m->copyText(), "Hello");
    m->isShowTranslatedText = true;
    // The two texts join differently: copying puts an empty line between original and translation,
    // the note text a single line break.
    EXPECT_EQ(m->copyText(), "Hello\n\n你好");
    EXPECT_EQ(m->appendNoteText(), "Hello\n你好");
    EXPECT_EQ(message(2, "{}")->appendNoteText(), "");
}

TEST_F(ChatMessageTest, OrderAndEquality) {
    auto make = [](int64_t createTime, int64_t messageId, int64_t localId) {
        auto m = MVChatMessage::create();
        m->createTime = createTime;
        m->messageId = messageId;
        m->localId = localId;
        return m;
    };
    struct Case {
        std::shared_ptr<MVChatMessage> a, b;
        bool aFirst, bFirst;
    };
    const std::vector<Case> order = {
        {make(1, 9, 9), make(2, 1, 1), true, false},  // time first
        {make(5, 3, 9), make(5, 4, 1), true, false},  // both numbered: by number
        {make(5, 55, 9), make(5, 0, 1), true, false}, // numbered before unnumbered, whatever the local ids
        {make(5, 0, 1), make(5, 55, 9), false, true},
        {make(5, 0, 1), make(5, 0, 2), true, false},  // both unnumbered: by local id
        {make(5, -1, 2), make(5, 3, 1), false, true}, // a negative number falls to local ids
        {make(5, 0, 1), make(5, 0, 1), false, false}, // equal in order
    };
    for (size_t i = 0; i < order.size(); ++i) {
        // Asked in both directions, because a sort needs a strict order: two messages may not each
        // come before the other, and a tie must answer false both times.
        EXPECT_EQ(MVChatMessage::orderedBefore(*order[i].a, *order[i].b), order[i].aFirst) << i;
        EXPECT_EQ(MVChatMessage::orderedBefore(*order[i].b, *order[i].a), order[i].bFirst) << i;
    }
    std::vector<std::shared_ptr<MVChatMessage>> list = {make(5, 0, 3), make(5, 55, 9), nullptr, make(4, 0, 1),
                                                        make(5, 0, 2)};
    // The order function is handed messages, not pointers, so sortMessages() has to deal with null
    // entries itself; they end up last. Among the three of time 5 the numbered one leads, then
    // local ids 2 and 3.
    MVChatMessage::sortMessages(list);
    EXPECT_EQ(list[0]->createTime, 4);
    EXPECT_EQ(list[1]->messageId, 55);
    EXPECT_EQ(list[2]->localId, 2);
    EXPECT_EQ(list[3]->localId, 3);
    EXPECT_FALSE(list[4]);

    // A list already in order (as a sync arrives) is left as it is, equals in the order given; the same list
    // backwards comes out in order, equals still in the order they came.
    const auto first = make(5, 0, 1), twin = make(5, 0, 1);
    const std::vector<std::shared_ptr<MVChatMessage>> inOrder = {make(4, 9, 9), first, twin, make(6, 1, 1), nullptr};
    auto kept = inOrder;
    MVChatMessage::sortMessages(kept);
    // Comparing shared pointers compares addresses. The twins have the same field values, so only
    // this shows whether they changed places.
    EXPECT_EQ(kept, inOrder);
    std::vector<std::shared_ptr<MVChatMessage>> backwards(inOrder.rbegin(), inOrder.rend());
    MVChatMessage::sortMessages(backwards);
    // The reversed input has twin before first, and they stay that way. Simply turning the list
    // round again would put first ahead of twin and fail here.
    EXPECT_EQ(backwards, (std::vector<std::shared_ptr<MVChatMessage>>{inOrder[0], twin, first, inOrder[3], nullptr}));

    struct Same {
        std::shared_ptr<MVChatMessage> a, b;
        bool equal;
    };
    const std::vector<Same> equality = {
        {make(1, 9, 1), make(2, 9, 2), true},   // one number
        {make(1, 0, 7), make(2, 0, 7), true},   // unnumbered, one local id
        {make(1, 0, 7), make(1, 9, 7), false},  // numbered never equals unnumbered
        {make(1, 8, 7), make(1, 9, 7), false},  // two numbers
        {make(1, -1, 7), make(1, -1, 7), false} // negative ids match nothing but themselves
    };
    for (size_t i = 0; i < equality.size(); ++i) {
        EXPECT_EQ(equality[i].a->isEqual(*equality[i].b), equality[i].equal) << i;
        if (equality[i].equal) {
            // Equal messages must have equal hashes, or a hashed container would hold both.
            // Unequal ones may share a hash, so nothing is checked for them.
            EXPECT_EQ(equality[i].a->hash(), equality[i].b->hash()) << i;
        }
    }
    auto m = make(1, -1, 7);
    // Two separate messages numbered -1 were unequal above, yet one object still equals itself, so
    // identity counts on its own, whatever the numbers.
    EXPECT_TRUE(m->isEqual(*m));
    // Another class with the same id is another thing.
    EXPECT_FALSE(make(1, 0, 0)->isEqual(*MVUserModel::create()));
}

TEST_F(ChatMessageTest, BuilderDictionariesLeaveOutAbsentValues) {
    auto action = MVActionModel::initNoteDetailPageActionWithNoteId(12);
    auto card =
        MVChatShareContentBuilder::cardChatContentWithTitle("笔记", std::nullopt, "d", "d_en", std::nullopt, action);
    // An absent value leaves its key out altogether; a null or an empty string in its place would
    // make the comparison fail. No English title was given, so there is no title_en.
    EXPECT_EQ(card, (json{{"title", "笔记"},
                          {"description", "d"},
                          {"description_en", "d_en"},
                          {"action", action->toJSONDictionary()}}));
    auto large = MVChatShareContentBuilder::largeCardMessageContentWithTitle("专辑: A", "channel: A", "i.jpg", nullptr);
    EXPECT_EQ(large, (json{{"title", "专辑: A"}, {"title_en", "channel: A"}, {"image_url", "i.jpg"}}));

    // A built card reads back through the message's accessors.
    auto m = jsonMessage(14, card);
    EXPECT_EQ(m->cardTitle(), "笔记");
    // The action went into the card as a dictionary, so this also checks that its type survives
    // being written and read back.
    EXPECT_EQ(m->cardAction()->type(), action->type());
}

TEST_F(ChatMessageTest, MessagesAsShareContent) {
    const json link = {{"title", "t"},
                       {"url", "https://l.example/p"},
                       {"share_title", "st"},
                       {"share_description", "sd"},
                       {"share_image", "si.jpg"}};
    auto m = jsonMessage(16, link);
    EXPECT_EQ(m->chatMessageType(), 16);
    EXPECT_EQ(m->chatContent(), link);
    // The share texts come from the share_ keys: the title is "st", not the "t" of the plain title
    // key.
    EXPECT_EQ(m->shareTitle(), "st");
    EXPECT_EQ(m->shareDescription(), "sd");
    EXPECT_EQ(m->shareThumbnailUrl(), "si.jpg");
    // A link message carries a full address of its own, so the base passed in is not used.
    EXPECT_EQ(m->shareUrlWithBaseUrl("https://ignored/"), "https://l.example/p");
    // Content that is not a JSON object cannot be handed on as a card and gives nothing, and a
    // card of kind 8 has no share title even though it has a title.
    EXPECT_FALSE(message(1, "plain")->chatContent());
    EXPECT_FALSE(jsonMessage(8, json{{"title", "x"}})->shareTitle());
}

TEST_F(ChatMessageTest, CheckInShareReadersContentAndAddress) {
    const json checkIn = {{"signcn", 5},           {"acc_duration", 3600}, {"duration", 600},
                          {"share_icon", "i.png"}, {"share_title", "st"},  {"share_text", "sx"}};
    auto m = jsonMessage(17, json{{"check_in", checkIn}, {"user", {{"id", 500}, {"name", "Kid"}}}});
    auto share = MVChatMessageHelper::checkInShareWithMessage(m);
    ASSERT_TRUE(share);
    // The key names differ from the fields: signcn is the day count, acc_duration the total
    // seconds and duration the seconds of this check-in.
    EXPECT_EQ(share->dayCount, 5);
    EXPECT_EQ(share->totalSecCount, 3600);
    EXPECT_EQ(share->currentSecCount, 600);
    EXPECT_EQ(share->shareThumbnailUrl(), "i.png");
    EXPECT_EQ(share->shareDescription, "sx");
    EXPECT_EQ(MVChatMessageHelper::checkInShareUserWithMessage(m)->name, "Kid");
    // A check-in share without the check-in gives a blank model; other kinds and unreadable contents nothing.
    auto blank = MVChatMessageHelper::checkInShareWithMessage(jsonMessage(17, json::object()));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->dayCount, 0);
    EXPECT_FALSE(MVChatMessageHelper::checkInShareWithMessage(jsonMessage(8, json{{"check_in", checkIn}})));
    EXPECT_FALSE(MVChatMessageHelper::checkInShareWithMessage(message(17, "nope")));
    // A null message is accepted and gives null.
    EXPECT_FALSE(MVChatMessageHelper::checkInShareUserWithMessage(nullptr));

    // Every value of the page address is encoded: a name cannot add or end a query key.
    share->student = MVUserModel::create();
    share->student->mid = 500;
    share->student->name = "A&B=C 小";
    share->student->avatarThumbUrl = "https://img.example/a b.jpg?x=1";
    share->teacher = MVUserModel::create();
    share->teacher->name = "T&uid=1";
    // The teacher's name "T&uid=1" becomes T%26uid%3D1, so the address has just one uid key, the
    // real 500. Spaces become %20, not "+", and "小" becomes its three UTF-8 bytes.
    EXPECT_EQ(share->shareUrlWithBaseUrl("https://share.example/"),
              "https://share.example/vosel/web/share/daka.html?avatar=https%3A%2F%2Fimg.example%2Fa%20b.jpg%3Fx%3D1"
              "&name=A%26B%3DC%20%E5%B0%8F&days=5&time=3600&curtime=600&tname=T%26uid%3D1&uid=500");
    // The share base comes without a closing "/": the page still sits under it, not glued to the host.
    share->student->avatarThumbUrl = "https://img.example/a%20b.jpg";
    // The avatar address now already contains %20 and still comes out as %20, not as %2520, so an
    // existing escape is not encoded a second time.
    EXPECT_EQ(share->shareUrlWithBaseUrl("https://share.example"),
              "https://share.example/vosel/web/share/daka.html?avatar=https%3A%2F%2Fimg.example%2Fa%20b.jpg"
              "&name=A%26B%3DC%20%E5%B0%8F&days=5&time=3600&curtime=600&tname=T%26uid%3D1&uid=500");

    // As a card: type 17 with the signed-in account's person.
    auto manager = MVAccountManager::sharedManager();
    // The card's person is taken from the account manager and not from share->student. Both have
    // the id 500, so it is the name, "Kid" against "A&B=C 小", that tells them apart.
    manager->setMid(500);
    manager->setName("Kid");
    auto content = share->chatContent();
    EXPECT_EQ(MVCheckInShareModel::chatMessageType(), 17);
    EXPECT_EQ(content["check_in"]["signcn"], 5);
    EXPECT_EQ(content["user"]["id"], 500);
    EXPECT_EQ(content["user"]["name"], "Kid");
    auto sent = jsonMessage(17, content);
    // The card is sent through a message and read back: the 600 seconds must come out under the
    // same key the share wrote them to.
    EXPECT_EQ(MVChatMessageHelper::checkInShareWithMessage(sent)->currentSecCount, 600);
}

} // namespace
