// Conversation entries: filing messages and drafts, previews and their colours, the at-me mark, the sort time,
// the group detail, the saved form with its older keys and the class chosen on load.

#include "Modules/Chat/ChatTestIds.h"
#include "Modules/ShellTest.h"

#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatInfoBase.h"
#include "Chat/MVChatInfoGroup.h"
#include "Chat/MVChatInfoSingle.h"
#include "ChatUI/MVMessageViewModel.h"
#include "People/MVUserInfoManager.h"
#include "ui/Color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

class ChatInfoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        MVChatGroupDetailSource::setDetailHandler([this](int64_t dialogId) {
            ++detailLookups;
            return MVChatGroupDetailSummary{dialogId, "英语角", "http://img/group.jpg"};
        });
    }

    static std::shared_ptr<MVUserModel> person(int64_t id, const std::string& name) {
        auto user = MVUserModel::create();
        user->mid = id;
        user->name = name;
        user->avatarThumbUrl = "http://img/" + std::to_string(id) + ".jpg";
        return user;
    }

    static std::shared_ptr<MVChatMessage> single(int64_t sender, int64_t peer, const std::string& content,
                                                 int64_t type = MVChatMessageTypeText, int64_t createTime = 1000) {
        auto m = MVChatMessage::create();
        m->chatType = MVChatTypeSingle;
        m->messageType = type;
        m->senderId = sender;
        m->peerId = peer;
        m->content = content;
        m->createTime = createTime;
        return m;
    }

    // peer 0: written by me.
    static std::shared_ptr<MVChatMessage> group(const std::shared_ptr<MVUserModel>& sender, const std::string& content,
                                                std::vector<std::shared_ptr<MVUserModel>> at = {},
                                                int64_t type = MVChatMessageTypeText) {
        auto m = MVChatMessage::create();
        m->chatType = MVChatTypeGroup;
        m->messageType = type;
        m->dialogId = 4242;
        m->peerId = sender ? sender->mid : 0;
        m->senderId = sender ? sender->mid : kMe;
        m->peerUser = sender;
        m->atUsers = std::move(at);
        m->content = content;
        m->createTime = 2000;
        return m;
    }

    int detailLookups = 0;
};

} // namespace

TEST_F(ChatInfoTest, OneToOnePreviewsMarkMyMessagesAndTakeThePeerFromTheCache) {
    MVUserInfoManager::sharedManager()->updateUser(*person(42, "Ann"));
    auto entry = MVChatInfoSingle::initWithChatId(42);
    EXPECT_EQ(entry->chatType, MVChatTypeSingle);

    struct Case {
        const char* name;
        std::shared_ptr<MVChatMessage> message;
        const char* content;
        bool isSend;
    };
    const std::vector<Case> cases = {
        {"mine", single(kMe, 42, "hello"), "我：hello", true},
        {"theirs", single(42, 42, "hi"), "hi", false},
        {"a tip of mine", single(kMe, 42, "对方已接听", MVChatMessageTypeTip), "对方已接听", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry->updateWithMessage(*c.message);
        EXPECT_EQ(entry->content, c.content);
        EXPECT_EQ(entry->lastMessageIsSend, c.isSend);
        EXPECT_EQ(entry->time, 1000);
        EXPECT_EQ(entry->name, "Ann");
        EXPECT_EQ(entry->avatarUrl, "http://img/42.jpg");
        EXPECT_FALSE(entry->hasAtMe());
        EXPECT_EQ(entry->contentPrefix, "");
    }

    // A draft with the peer puts the peer into the cache and shows it; without one the entry keeps its name.
    auto renamed = person(42, "Annie");
    entry->updateWithDraft("see you", renamed);
    EXPECT_EQ(entry->name, "Annie");
    EXPECT_EQ(MVUserInfoManager::sharedManager()->userWithUserId(42)->name, "Annie");
    entry->updateWithDraft("", nullptr);
    EXPECT_EQ(entry->name, "Annie");

    setChinese(false);
    entry->updateWithMessage(*single(kMe, 42, "hello"));
    EXPECT_EQ(entry->content, "Me: hello");
}

TEST_F(ChatInfoTest, GroupPreviewsNameOtherMembersAndTakeTheGroupDetail) {
    auto ann = person(7, "Ann");
    auto entry = MVChatInfoGroup::initWithChatId(4242);
    EXPECT_EQ(entry->dialogId(), 4242);

    entry->updateWithMessage(*group(ann, "hi"));
    EXPECT_EQ(entry->content, "Ann：hi");
    EXPECT_EQ(entry->name, "英语角");
    EXPECT_EQ(entry->avatarUrl, "http://img/group.jpg");
    EXPECT_EQ(entry->specialTypeImageUrl, "");
    EXPECT_FALSE(entry->lastMessageIsSend);
    EXPECT_EQ(entry->time, 2000);

    entry->updateWithMessage(*group(nullptr, "mine"));
    EXPECT_EQ(entry->content, "mine");
    EXPECT_TRUE(entry->lastMessageIsSend);
    entry->updateWithMessage(*group(ann, "Ann 加入了群", {}, MVChatMessageTypeTip));
    EXPECT_EQ(entry->content, "Ann 加入了群");

    // A sender whose name holds a placeholder is shown as it stands.
    entry->updateWithMessage(*group(person(8, "%@"), "x"));
    EXPECT_EQ(entry->content, "%@：x");
}

TEST_F(ChatInfoTest, AMentionMarksTheEntryUntilItIsRead) {
    auto ann = person(7, "Ann");
    auto entry = MVChatInfoGroup::initWithChatId(4242);
    entry->updateWithMessage(*group(ann, "hi", {person(9, "Bob")}));
    EXPECT_FALSE(entry->hasAtMe());
    EXPECT_EQ(entry->contentPrefix, "");

    entry->updateWithMessage(*group(ann, "@me", {person(9, "Bob"), person(kMe, "Me")}));
    EXPECT_TRUE(entry->hasAtMe());
    EXPECT_EQ(entry->contentPrefix, "[有人@我]");
    entry->updateWithMessage(*group(ann, "later"));
    EXPECT_TRUE(entry->hasAtMe());
    EXPECT_EQ(entry->contentPrefix, "[有人@我]");
    EXPECT_EQ(MVMessageViewModel::previewText(*entry).string(), "[有人@我]Ann：later");

    entry->setHasAtMe(false);
    EXPECT_EQ(entry->contentPrefix, "");
    EXPECT_EQ(MVMessageViewModel::previewText(*entry).string(), "Ann：later");

    // A one-to-one message never marks.
    auto single = MVChatInfoSingle::initWithChatId(42);
    single->setHasAtMe(true);
    single->updateWithMessage(*::ChatInfoTest::single(42, 42, "hi"));
    EXPECT_FALSE(single->hasAtMe());
}

TEST_F(ChatInfoTest, ADraftLeadsThePreviewAndTheSortTime) {
    auto entry = MVChatInfoGroup::initWithChatId(4242);
    entry->updateWithMessage(*group(person(7, "Ann"), "@me", {person(kMe, "Me")}));
    const int64_t messageTime = entry->time;

    clock().set(1700000100.75);
    entry->updateWithDraft("明天见", nullptr);
    EXPECT_EQ(entry->draftTime, 1700000100);
    EXPECT_EQ(entry->messageTime(), 1700000100);

    EXPECT_EQ(entry->preview().mark, "[草稿] ");
    EXPECT_EQ(entry->preview().body, "明天见");
    auto preview = MVMessageViewModel::previewText(*entry);
    EXPECT_EQ(preview.string(), "[草稿] 明天见"); // the at-me mark hides behind the draft
    ASSERT_EQ(preview.runs().size(), 2u);
    EXPECT_EQ(preview.runs()[0].location, 0u);
    EXPECT_EQ(preview.runs()[0].length, 5u); // "[草稿] " in UTF-16 units
    EXPECT_EQ(preview.runs()[0].attributes.color, ui::Color::fromHex(0xF44F44));
    EXPECT_EQ(preview.runs()[1].attributes.color, ui::Color::fromHex(0x929292));
    ASSERT_TRUE(preview.runs()[1].attributes.font);
    EXPECT_EQ(preview.runs()[1].attributes.font->requestedPointSize(), 14);

    entry->updateWithDraft("", nullptr);
    EXPECT_EQ(entry->draftTime, 0);
    EXPECT_EQ(entry->messageTime(), messageTime);
    EXPECT_EQ(MVMessageViewModel::previewText(*entry).string(), "[有人@我]Ann：@me");

    setChinese(false);
    entry->updateWithDraft("bye", nullptr);
    EXPECT_EQ(MVMessageViewModel::previewText(*entry).string(), "[Draft] bye");
}

TEST_F(ChatInfoTest, AGroupMadeByADraftTakesItsTimeWhenTheDetailArrives) {
    auto entry = MVChatInfoGroup::initWithChatId(4242);
    entry->updateWithDraft("hello", person(7, "ignored"));
    EXPECT_EQ(entry->time, 0);
    EXPECT_EQ(entry->name, "英语角");

    clock().set(1700000500);
    entry->updateChatGroupDetail({4242, "新名字", "http://img/new.jpg"});
    EXPECT_EQ(entry->time, 1700000500);
    EXPECT_EQ(entry->name, "新名字");
    EXPECT_EQ(entry->avatarUrl, "http://img/new.jpg");

    // Later details keep the time.
    clock().set(1700000900);
    entry->updateChatGroupDetail({4242, "又改了", ""});
    EXPECT_EQ(entry->time, 1700000500);
}

TEST_F(ChatInfoTest, TheSavedFormRoundTripsAndPicksTheClassOnLoad) {
    auto entry = MVChatInfoGroup::initWithChatId(4242);
    entry->updateWithMessage(*group(person(7, "Ann"), "@me", {person(kMe, "Me")}));
    entry->badgeIncrease();
    entry->badgeIncrease();
    entry->isUp = true;
    entry->upTime = 1700000000;
    entry->updateWithDraft("草稿内容", nullptr);

    const auto saved = entry->propertyJSONDictionary().value();
    std::set<std::string> keys;
    for (const auto& [key, value] : saved.items())
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"badge", "chatId", "chatType", "time", "draftTime", "upTime", "isUp",
                                           "lastMessageIsSend", "hasAtMe", "draft", "contentPrefix", "content",
                                           "avatarUrl", "name", "specialTypeImageUrl"}));

    auto loaded = MVChatInfoBase::modelFromPropertyJSONDictionary(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(&loaded->objectClass(), &MVChatInfoGroup::modelClass());
    EXPECT_EQ(loaded->propertyJSONDictionary(), saved);
    EXPECT_TRUE(loaded->isEqual(*entry));
    EXPECT_EQ(loaded->badge, 2);
    EXPECT_TRUE(loaded->hasAtMe());

    struct Case {
        const char* name;
        json stored;
        const QBModelClass* expected;
    };
    const std::vector<Case> cases = {
        {"one-to-one", {{"chatType", 1}, {"chatId", 42}}, &MVChatInfoSingle::modelClass()},
        {"group", {{"chatType", 2}, {"chatId", 42}}, &MVChatInfoGroup::modelClass()},
        {"other type", {{"chatType", 21}, {"chatId", 42}}, &MVChatInfoBase::modelClass()},
        {"no type", {{"chatId", 42}}, &MVChatInfoBase::modelClass()},
        {"the last message decides",
         {{"chatType", 1}, {"lastMessage", {{"chatType", 2}}}},
         &MVChatInfoGroup::modelClass()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = MVChatInfoBase::modelFromPropertyJSONDictionary(c.stored);
        ASSERT_TRUE(model);
        EXPECT_EQ(&model->objectClass(), c.expected);
    }

    // Entries are equal by class, chat id and chat type only.
    auto one = MVChatInfoSingle::initWithChatId(42);
    auto other = MVChatInfoSingle::initWithChatId(42);
    other->badge = 9;
    EXPECT_TRUE(one->isEqual(*other));
    EXPECT_EQ(one->hash(), other->hash());
    EXPECT_FALSE(one->isEqual(*MVChatInfoBase::initWithChatId(42, MVChatTypeSingle)));
    EXPECT_FALSE(one->isEqual(*MVChatInfoSingle::initWithChatId(43)));

    // A missing key keeps what the entry holds.
    one->name = "kept";
    one->mergeValuesFromPropertyJSONDictionary({{"badge", 3}});
    EXPECT_EQ(one->name, "kept");
    EXPECT_EQ(one->badge, 3);
}

TEST_F(ChatInfoTest, AnEntryOfTheOlderFormIsRebuiltFromItsLastMessage) {
    MVUserInfoManager::sharedManager()->updateUser(*person(42, "Ann"));
    const auto message = single(kMe, 42, "hello", MVChatMessageTypeText, 1234)->propertyJSONDictionary().value();
    auto entry = MVChatInfoBase::modelFromPropertyJSONDictionary({{"lastMessage", message}, {"badge", 4}});
    ASSERT_TRUE(entry);
    EXPECT_EQ(&entry->objectClass(), &MVChatInfoSingle::modelClass());
    EXPECT_EQ(entry->chatId, 42);
    EXPECT_EQ(entry->chatType, MVChatTypeSingle);
    EXPECT_EQ(entry->name, "Ann");
    EXPECT_EQ(entry->content, "我：hello");
    EXPECT_EQ(entry->time, 1234);
    EXPECT_EQ(entry->badge, 4);
    EXPECT_FALSE(entry->propertyJSONDictionary()->contains("lastMessage"));

    // A group entry of that form hands its stored detail to the chat-group manager before anything else.
    std::vector<json> transferred;
    int lookupsAtTransfer = -1;
    MVChatGroupDetailSource::setTransferHandler([&](const json& detail) {
        transferred.push_back(detail);
        lookupsAtTransfer = detailLookups;
    });
    const auto groupMessage = group(person(7, "Ann"), "hi")->propertyJSONDictionary().value();
    auto groupEntry = MVChatInfoBase::modelFromPropertyJSONDictionary(
        {{"lastMessage", groupMessage}, {"chatGroupDetail", {{"dialogId", 4242}, {"name", "旧名"}}}});
    ASSERT_TRUE(groupEntry);
    EXPECT_EQ(&groupEntry->objectClass(), &MVChatInfoGroup::modelClass());
    ASSERT_EQ(transferred.size(), 1u);
    EXPECT_EQ(transferred[0].value("name", ""), "旧名");
    EXPECT_EQ(lookupsAtTransfer, 0);
    EXPECT_EQ(groupEntry->chatId, 4242);
    EXPECT_EQ(groupEntry->content, "Ann：hi");
    EXPECT_FALSE(groupEntry->propertyJSONDictionary()->contains("chatGroupDetail"));
}
