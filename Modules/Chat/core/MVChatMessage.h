#pragma once

#include "Base/QBModel.h"
#include "People/MVUserModel.h"
#include "ui/Text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVActionModel;
class MVImageModel;
class MVVoiceModel;

enum MVChatSendStatus : int64_t {
    MVChatSendStatusSending = 0,
    MVChatSendStatusSent = 1,
    MVChatSendStatusFailed = 2,
};

enum MVChatMessageLocalType : int64_t {
    MVChatMessageLocalTypeMessage = 0,
    MVChatMessageLocalTypeTimeTip = 1,
};

// Which channel a message travels on.
enum MVChatType : int64_t {
    MVChatTypeSingle = 1,
    MVChatTypeGroup = 2,
    // The group kind of a check-in group; such messages are read as group messages.
    MVChatTypeCheckInGroup = 11,
    MVChatTypeLiveGroup = 21,
    MVChatTypeGroupControl = 101,
    MVChatTypeNotice = 10001,
    MVChatTypeNotice2 = 10002,
};

enum MVChatMessageType : int64_t {
    MVChatMessageTypeText = 1,
    MVChatMessageTypeImage = 2,
    MVChatMessageTypeVoice = 3,
    MVChatMessageTypeGroupInvite = 4,
    MVChatMessageTypeCheckIn = 5,
    MVChatMessageTypeUserCard = 6,
    MVChatMessageTypeCheckInGroupInvite = 7,
    MVChatMessageTypeCard = 8,
    MVChatMessageTypeTransfer = 9,
    MVChatMessageTypePodcastShare = 10,
    MVChatMessageTypeFeaturedPodcastCard = 11,
    MVChatMessageTypeCourseCard = 12,
    MVChatMessageTypeCourseShare = 13,
    MVChatMessageTypeNoteShare = 14,
    MVChatMessageTypeBannerShare = 15,
    MVChatMessageTypeLink = 16,
    MVChatMessageTypeCheckInShare = 17,
    MVChatMessageTypeLiveShare = 18,
    MVChatMessageTypeCourseGroupShare = 19,
    MVChatMessageTypeCourseSubjectShare = 20,
    MVChatMessageTypeProgramAlbumShare = 21,
    MVChatMessageTypeProgramShare = 22,
    MVChatMessageTypeOfficialCourseShare = 23,
    MVChatMessageTypeSystemText = 101,
    MVChatMessageTypeTip = 102,
    MVChatMessageTypeLiveHtml = 103,
};

// Chat-group control messages (chat type 101).
enum MVChatGroupControlType : int64_t {
    MVChatGroupControlTypeRemoved = 1001,
    MVChatGroupControlTypeInfoChanged = 1002,
    MVChatGroupControlTypeAskChanged = 1003,
};

// Live-room control messages (chat type 21).
enum MVLiveMessageType : int64_t {
    MVLiveMessageTypeLiveStarted = 1101,
    MVLiveMessageTypeLiveStopped = 1102,
    MVLiveMessageTypeInLiveCount = 1103,
    MVLiveMessageTypeUserRemoved = 1104,
    MVLiveMessageTypeLiveInfoChanged = 1105,
};

// Notices delivered inside the chat sync (chat types 10001 and 10002).
enum MVNoticeType : int64_t {
    MVNoticeTypePodcastHasNew = 10001,
    MVNoticeTypePodcastComment = 10002,
    MVNoticeTypeNoteComment = 10003,
    MVNoticeTypeProgramComment = 10005,
    MVNoticeTypeLiveComment = 10006,
    MVNoticeTypeUserBadge = 20001,
};

// One record of everything the chat channel carries: one-to-one and group messages, live-room lines and
// controls, group controls and notices. Read from the service's form, stored in its property form (the chat
// store's jsonData), and carrying phone-only state besides.
class MVChatMessage : public QBModelOf<MVChatMessage, QBModel, "MVChatMessage"> {
public:
    int64_t sendStatus = MVChatSendStatusSent;
    // Milliseconds since 1970 at creation on this phone; the service echoes it back.
    int64_t localId = 0;
    int64_t localType = MVChatMessageLocalTypeMessage;
    int64_t chatType = 0;
    int64_t messageType = 0;
    int64_t senderId = 0;
    // One-to-one: the other party. Group and live room: the sender when another user, 0 when me.
    int64_t peerId = 0;
    int64_t dialogId = 0;
    // 0 until the service has accepted the message.
    int64_t messageId = 0;
    // Seconds since 1970.
    int64_t createTime = 0;
    // Plain text (types 1, 101, 102) or the JSON text of one object.
    std::optional<std::string> content;
    // What to show when this client has no handling for the type.
    std::optional<std::string> unsup;
    std::shared_ptr<MVUserModel> peerUser;
    std::vector<std::shared_ptr<MVUserModel>> atUsers;
    bool isVip = false;
    std::optional<std::string> translatedText;
    bool isShowTranslatedText = false;
    bool isTranslating = false;
    // The row id in the chat store; 0 until stored.
    int64_t dbId = 0;
    // Live-room chat: measured row height, and the sender's role (0 anchor, 1 assistant, 2 audience).
    double liveChatCellHeight = 0;
    int64_t liveChatSenderIdentifier = 0;
    // Live-room system line: its styled text, read from the line's HTML (not stored).
    std::shared_ptr<const ui::AttributedString> htmlAttributedString;

    static void describeProperties(QBPropertyTable<MVChatMessage>& table);
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // ---- creation

    static std::shared_ptr<MVChatMessage> initSingleMessageWithPeerUser(const std::shared_ptr<MVUserModel>& peerUser,
                                                                        int64_t myId, int64_t messageType,
                                                                        std::optional<std::string> content);
    // Mentions are kept for texts only.
    static std::shared_ptr<MVChatMessage>
    initGroupMessageWithDialogId(int64_t dialogId, int64_t myId, int64_t messageType,
                                 std::optional<std::string> content,
                                 std::vector<std::shared_ptr<MVUserModel>> atUsers = {});
    // A row that only shows a time; never stored or sent.
    static std::shared_ptr<MVChatMessage> initLocalTimeTipMessageWithCreatedTime(int64_t createdTime);
    // Milliseconds since 1970, and always above every id given before in this process, so two messages made
    // in one millisecond stay distinct.
    static int64_t nextLocalId();

    // ---- derived values

    // The conversation: the peer of a one-to-one message, the dialog of a group message, else 0.
    int64_t chatId() const;
    // Written by the signed-in user.
    bool isSend() const;
    // Played: false only for a received voice clip not played yet.
    bool isRead() const;
    void setIsRead(bool isRead) { storedIsRead_ = isRead; }
    // Only texts and images are ever added to a note.
    bool isAppendNote() const;
    void setIsAppendNote(bool isAppendNote) { storedIsAppendNote_ = isAppendNote; }
    bool liveChatCellCanEnterUserDetail() const;
    void setLiveChatCellCanEnterUserDetail(bool value) { storedCanEnterUserDetail_ = value; }

    // The conversation list's preview; never absent.
    std::string contentForList() const;
    std::string copyText() const;
    std::string appendNoteText() const;

    std::shared_ptr<MVImageModel> mvImage() const;
    std::shared_ptr<MVVoiceModel> mvVoice() const;
    // The group's server form (invites and the group-changed control); the group model reads it.
    std::optional<nlohmann::json> chatGroupBase() const;
    std::shared_ptr<MVUserModel> teacher() const;

    std::optional<std::string> cardTitle() const;
    std::optional<std::string> cardDescription() const;
    std::optional<std::string> cardAvatarUrl() const;
    // An action that opens nothing when the card carries none.
    std::shared_ptr<MVActionModel> cardAction() const;
    std::optional<std::string> transferAmount() const;
    std::optional<std::string> transferAvatarUrl() const;
    std::optional<std::string> linkTitle() const;
    std::optional<std::string> linkImageUrl() const;
    std::optional<std::string> linkUrl() const;
    std::optional<std::string> linkShareTitle() const;
    std::optional<std::string> linkShareDescription() const;
    std::optional<std::string> linkShareImageUrl() const;

    // ---- as share content: sending a message copies its type and content.

    int64_t chatMessageType() const { return messageType; }
    // The content as a JSON object; nothing when it is not one.
    std::optional<nlohmann::json> chatContent() const;
    std::optional<std::string> shareTitle() const { return linkShareTitle(); }
    std::optional<std::string> shareDescription() const { return linkShareDescription(); }
    std::optional<std::string> shareThumbnailUrl() const { return linkShareImageUrl(); }
    std::optional<std::string> shareUrlWithBaseUrl(const std::string&) const { return linkUrl(); }

    // ---- lists

    // Older first; at one second numbered messages before unnumbered ones, then by local id.
    static bool orderedBefore(const MVChatMessage& a, const MVChatMessage& b);
    static void sortMessages(std::vector<std::shared_ptr<MVChatMessage>>& messages);
    // The same message: both numbered alike, or both unnumbered with one local id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

private:
    bool storedIsRead_ = false;
    bool storedIsAppendNote_ = false;
    bool storedCanEnterUserDetail_ = true;
};
