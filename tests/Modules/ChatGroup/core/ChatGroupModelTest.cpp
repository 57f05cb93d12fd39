// The group models: their server and property forms, equality, copies between the kinds, the chat card and the
// share link.

#include "ChatGroup/MVChatGroupAskModel.h"
#include "ChatGroup/MVChatGroupBriefModel.h"
#include "ChatGroup/MVChatGroupDetailModel.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// The flat server form of a group. Just the id and the name vary; the other values are fixed, and
// tests below count on them, such as uid 3100 read as createrId. The card test compares a whole
// object with this one, so a key added here must also appear in the chat content.
json info(int64_t dialogId, const std::string& name) {
    return {{"dialogid", dialogId},
            {"uid", 3100},
            {"ctype", 2},
            {"gid", "10001"},
            {"name", name},
            {"sign", "Sing!"},
            {"avatar", "http://a/t.jpg"},
            {"origavatar", "http://a/o.jpg"}};
}

class ChatGroupModelTest : public testing_support::PlatformTest {};

} // namespace

TEST_F(ChatGroupModelTest, EqualityIsTheExactClassAndTheDialogId) {
    auto brief = MVChatGroupBriefModel::modelFromResponseJSONDictionary({{"info", info(7, "One")}});
    // Same id 7 with another name and a member count, so equality here can rest on neither of
    // those.
    auto renamed = MVChatGroupBriefModel::modelFromResponseJSONDictionary({{"info", info(7, "Two")}, {"cn", 4}});
    auto other = MVChatGroupBriefModel::modelFromResponseJSONDictionary({{"info", info(8, "One")}});
    auto detail = MVChatGroupDetailModel::modelFromResponseJSONDictionary({{"info", info(7, "One")}});
    // The base model reads the flat object directly, while the brief and the detail expect it
    // under "info".
    auto base = MVChatGroupBaseModel::modelFromResponseJSONDictionary(info(7, "One"));
    ASSERT_TRUE(brief && renamed && other && detail && base);
    EXPECT_TRUE(brief->isEqual(*renamed));
    EXPECT_FALSE(brief->isEqual(*other));
    // All of these carry id 7, so only the class can tell them apart. Brief and detail are
    // compared from both sides, because a class check made on one side alone could give different
    // answers.
    EXPECT_FALSE(brief->isEqual(*detail));
    EXPECT_FALSE(detail->isEqual(*brief));
    EXPECT_FALSE(base->isEqual(*brief));
    // Equal objects must hash alike or a hashed container would hold both. The hash therefore
    // cannot draw on the name or the member count, which differ here.
    EXPECT_EQ(brief->hash(), renamed->hash());
}

TEST_F(ChatGroupModelTest, BriefAndDetailNestTheBaseUnderInfo) {
    auto brief = MVChatGroupBriefModel::modelFromResponseJSONDictionary(
        {{"info", info(7, "Phonics")}, {"cn", 12}, {"ismember", true}});
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->dialogId, 7);
    EXPECT_EQ(brief->createrId, 3100);
    EXPECT_EQ(brief->groupId, "10001");
    EXPECT_EQ(brief->name, "Phonics");
    EXPECT_EQ(brief->avatarOriUrl, "http://a/o.jpg");
    EXPECT_EQ(brief->memberCount, 12);
    EXPECT_TRUE(brief->isMember);

    // Without "info" the base fields stay at their defaults; the top level is still read.
    auto bare = MVChatGroupDetailModel::modelFromResponseJSONDictionary(
        {{"dialogid", 9}, {"name", "flat"}, {"quiet", true}, {"members", json::array({{{"id", 5}}, 17, {{"id", 6}}})}});
    ASSERT_TRUE(bare);
    // The top level did offer dialogid 9 and the name "flat". Reading 0 and an empty name shows
    // that the base fields are not looked up there as a fallback.
    EXPECT_EQ(bare->dialogId, 0);
    // The default kind is 2, the normal group, and not 0.
    EXPECT_EQ(bare->chatType, 2);
    EXPECT_EQ(bare->name, "");
    EXPECT_TRUE(bare->quiet);
    // A member that is not a person is left out; the others stay, in order.
    ASSERT_EQ(bare->members.size(), 2u);
    EXPECT_EQ(bare->members[0]->mid, 5);
    EXPECT_EQ(bare->members[1]->mid, 6);

    // The join request's group is flat.
    auto ask =
        MVChatGroupAskModel::askFromServer({{"ut", 1700000000}, {"user", {{"id", 42}}}, {"group", info(7, "P")}});
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->askTime, 1700000000);
    EXPECT_EQ(ask->user->mid, 42);
    // The group object was given directly under "group", with no "info" level between, and its id
    // is still found.
    EXPECT_EQ(ask->chatGroupBase->dialogId, 7);
    EXPECT_EQ(ask->chatGroupBase->name, "P");
}

TEST_F(ChatGroupModelTest, PropertyFormKeepsTheCurrentValueOnAMissingOrWronglyTypedKey) {
    auto detail = MVChatGroupDetailModel::create();
    detail->dialogId = 7;
    detail->name = "Kept";
    detail->quiet = true;
    // This form uses the field names as keys, dialogId and chatType, where the server form has
    // dialogid and ctype.
    detail->mergeValuesFromPropertyJSONDictionary(
        {{"dialogId", "8"}, {"name", 12}, {"sign", "new"}, {"quiet", "no"}, {"chatType", 11}});
    // The text "8" is not converted to a number, so the id stays 7. In the same way the number 12
    // does not become a name, nor "no" a flag.
    EXPECT_EQ(detail->dialogId, 7);
    EXPECT_EQ(detail->name, "Kept");
    // The badly typed keys do not stop the merge: the good ones in the same object are still
    // taken.
    EXPECT_EQ(detail->sign, "new");
    EXPECT_TRUE(detail->quiet);
    EXPECT_EQ(detail->chatType, 11);

    // Round trip through the file form, members included.
    auto member = MVUserModel::create();
    member->mid = 5;
    detail->members = {member};
    auto back = MVChatGroupDetailModel::modelFromPropertyJSONDictionary(*detail->propertyJSONDictionary());
    ASSERT_EQ(back->members.size(), 1u);
    EXPECT_EQ(back->members[0]->mid, 5);
    EXPECT_EQ(back->sign, "new");

    // A request without a person or a group reads as empty ones, never as nothing.
    auto ask = MVChatGroupAskModel::modelFromPropertyJSONDictionary({{"askTime", 3}});
    ASSERT_TRUE(ask->user && ask->chatGroupBase);
    EXPECT_EQ(ask->user->mid, 0);
    // A request holding only a time must come through writing and reading as an equal one, empty
    // person and group included.
    auto again = MVChatGroupAskModel::modelFromPropertyJSONDictionary(*ask->propertyJSONDictionary());
    EXPECT_TRUE(ask->isEqual(*again));
    // Two requests made from nothing hold people of their own.
    auto first = MVChatGroupAskModel::create();
    auto second = MVChatGroupAskModel::create();
    // This compares the pointers, not the contents. With one shared default person, a change made
    // through one request would show up in the other.
    EXPECT_NE(first->user, second->user);
}

TEST_F(ChatGroupModelTest, CopiesBetweenTheKindsKeepOnlyTheBaseFields) {
    auto detail = MVChatGroupDetailModel::modelFromResponseJSONDictionary(
        {{"info", info(7, "P")}, {"members", json::array({{{"id", 1}}, {{"id", 2}}})}, {"quiet", true}});
    auto brief = MVChatGroupBaseModel::chatGrouplWithChatGroup<MVChatGroupBriefModel>(*detail);
    EXPECT_EQ(brief->name, "P");
    // The detail listed two members, yet the count is 0: a copy does not work it out from the
    // list.
    EXPECT_EQ(brief->memberCount, 0);
    EXPECT_FALSE(brief->isMember);
    // The brief's own fields get values other than their defaults before the copy back, so the
    // checks below would notice if they affected the detail's list or flag.
    brief->memberCount = 3;
    brief->isMember = true;
    auto back = MVChatGroupBaseModel::chatGrouplWithChatGroup<MVChatGroupDetailModel>(*brief);
    EXPECT_EQ(back->dialogId, 7);
    EXPECT_TRUE(back->members.empty());
    EXPECT_FALSE(back->quiet);
}

TEST_F(ChatGroupModelTest, TheCardIsAGroupInviteOnlyForANormalGroup) {
    struct Case {
        int64_t chatType;
        int64_t messageType;
    };
    // Each row pairs a chat type with the message type expected for it. Type 2 gives 4; 11 gives
    // 7, and so do 0 and 3, so an unfamiliar kind is not taken for a normal group.
    for (const auto& c : {Case{2, 4}, Case{11, 7}, Case{0, 7}, Case{3, 7}}) {
        auto group = MVChatGroupBriefModel::create();
        group->chatType = c.chatType;
        EXPECT_EQ(group->chatMessageType(), c.messageType) << c.chatType;
    }
    // A new model has a chat type already, the normal one, so its card is a group invite without
    // any field being set.
    EXPECT_EQ(MVChatGroupBaseModel::create()->chatMessageType(), 4);

    auto brief = MVChatGroupBriefModel::modelFromResponseJSONDictionary({{"info", info(7, "P")}, {"cn", 4}});
    const json content = brief->chatContent();
    // The whole object is compared, so a missing or an extra key fails. The member count of 4,
    // read from outside "info", must not end up in the card.
    EXPECT_EQ(content, info(7, "P"));
}

TEST_F(ChatGroupModelTest, TheShareLinkEncodesTheNameAndKeepsTheIdDecimal) {
    auto account = testing_support::FakeAccountService::install(2001);
    struct Case {
        std::string name;
        int64_t dialogId;
        std::string query;
    };
    const int64_t big = std::numeric_limits<int64_t>::max();
    // A raw & would start a new parameter and a raw # would end the query, so both are escaped, as
    // are the space and the equals sign. The largest id must keep all 19 digits, which a double
    // could not hold. The bytes ff fe are not valid UTF-8 and are escaped one by one, not dropped
    // or replaced.
    for (const auto& c : {Case{"Amy", 7, "id=7&name=Amy"}, Case{"Amy & Bo#1=2", 7, "id=7&name=Amy%20%26%20Bo%231%3D2"},
                          Case{"小明", big, "id=9223372036854775807&name=%E5%B0%8F%E6%98%8E"},
                          Case{std::string("\xff\xfe"), -3, "id=-3&name=%FF%FE"}}) {
        account->nameValue = c.name;
        auto group = MVChatGroupBaseModel::create();
        group->dialogId = c.dialogId;
        // The group's name differs from every account name in the table, so a link built from the
        // wrong one of the two would fail.
        group->name = "P";
        EXPECT_EQ(group->shareUrlWithBaseUrl("https://share.example"),
                  "https://share.example/vosel/web/share/moravin003/moravin003.html?" + c.query);
    }
    account->nameValue = "Amy";
    auto group = MVChatGroupBaseModel::create();
    group->name = "Phonics";
    group->avatarThumbUrl = "http://a/t.jpg";
    EXPECT_EQ(group->shareTitle(), "邀请加入群");
    // The text needs both names: the account's as the person sharing, and the group's between the
    // quotation marks.
    EXPECT_EQ(group->shareDescription(), "Amy分享群\"Phonics\"给你，点击查看");
    EXPECT_EQ(group->shareThumbnailUrl(), "http://a/t.jpg");
}
