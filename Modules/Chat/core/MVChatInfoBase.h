#pragma once

#include "Chat/MVChatMessage.h"

#include "Base/QBModel.h"
#include "People/MVUserModel.h"

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

// One row of the conversation list: one per one-to-one peer and one per group, holding what the messages tab
// shows (name, avatar, preview of the last message or the draft, time, unread count, pin and at-me mark) so the
// list is drawn without opening the chat store. Saved inside the chat manager's file; a file of an older form
// still loads through its "lastMessage" key.
class MVChatInfoBase : public QBModelOf<MVChatInfoBase, QBModel, "MVChatInfoBase"> {
public:
    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        // The group form for chat type 2, the one-to-one form for 1, else this base.
        const QBModelClass& classForParsingPropertyJSONDictionary(const nlohmann::json* dictionary) const override;
    };

    // The peer's user id (type 1) or the group's dialog id (type 2).
    int64_t chatId = 0;
    int64_t chatType = 0;
    // Creation time of the last message filed, seconds since 1970.
    int64_t time = 0;
    // When the current draft was stored, whole seconds since 1970; 0 without a draft.
    int64_t draftTime = 0;
    // When the entry was last pinned or unpinned.
    int64_t upTime = 0;
    bool isUp = false;
    bool lastMessageIsSend = false;
    int64_t badge = 0;
    std::string draft;
    // The red part of the preview: "[有人@我]" or empty.
    std::string contentPrefix;
    std::string content;
    std::string avatarUrl;
    std::string name;
    // The peer's authentication badge image; empty for groups.
    std::string specialTypeImageUrl;

    static void describeProperties(QBPropertyTable<MVChatInfoBase>& table);
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    static std::shared_ptr<MVChatInfoBase> initWithChatId(int64_t chatId, int64_t chatType);

    // Files a message into the entry.
    virtual void updateWithMessage(const MVChatMessage& message);
    // Stores the unsent input of the chat screen; an empty text clears the draft. The user, when given, is the
    // peer of a one-to-one entry.
    virtual void updateWithDraft(const std::string& draft, const std::shared_ptr<MVUserModel>& userInfo);
    // Words the preview of the message the entry shows again, in the interface's language of now (it was worded
    // in that of its coming); the at-me mark stays as it is. The base shows no message.
    virtual void rewordPreviewWithMessage(const MVChatMessage& /*message*/) {}
    void badgeIncrease() { ++badge; }
    void badgeClear() { badge = 0; }
    // The later of the last message and the draft; the messages tab sorts by it.
    int64_t messageTime() const { return std::max(time, draftTime); }
    bool hasAtMe() const { return hasAtMe_; }
    // Clearing the mark also clears the red prefix.
    void setHasAtMe(bool hasAtMe);
    // The preview's two parts, which the messages tab colours: the mark (the draft mark, or the at-me mark)
    // and the body (the draft, or the last message's text).
    struct Preview {
        std::string mark;
        std::string body;
    };
    Preview preview() const;

    // Same class, chat id and chat type.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

protected:
    // Whole seconds since 1970 on the run loop's clock.
    static int64_t nowSeconds();

    bool hasAtMe_ = false;
};
