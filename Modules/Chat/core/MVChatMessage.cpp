/*
 * Maps one message record to its service keys and stored form, builds outgoing messages, and
 * derives what lists, bubbles and cards show. The getters for images, cards, links and transfers
 * share one path: test messageType, parse content through chatContent(), then pick a key, with a
 * mismatched type giving an absent result. chatType in turn decides whether peerId or dialogId
 * names the conversation and how the sender is recognised. Equality, hashing and ordering use
 * messageId once the service has given one and fall back to localId until then.
 */
#include "Chat/MVChatMessage.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Media/MVVoiceModel.h"
#include "Routing/MVActionModel.h"

#include "platform/Json.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

using nlohmann::json;

bool isOneOf(int64_t value, std::initializer_list<int64_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Types whose title, description and avatar sit at the top level of the content object. The gaps
// are deliberate for the getters below: 12 nests its fields and is tested separately, 9 and 16
// have getters of their own, and 17 is read by MVChatMessageHelper. A card type left out here gets
// no title, description, avatar or action.
bool isCardType(int64_t type) {
    return isOneOf(type, {8, 10, 11, 13, 14, 15, 18, 19, 20});
}

// These types take their title and image from linkTitle() and linkImageUrl() and their action from
// cardAction(); cardTitle() and linkUrl() return nothing for them.
bool isLargeCardType(int64_t type) {
    return isOneOf(type, {21, 22, 23});
}

// Accepts a flag stored as a boolean or as a number, so true, 1 and 0.5 all read as true and 0 as
// false. Text or null gives nothing, and the readers below then leave the member as it was.
std::optional<bool> storedBool(const json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    return std::nullopt;
}

using platform::localized;

std::string bracketed(const char* word) {
    return "[" + localized(word) + "]";
}

// The English value only outside a Chinese interface and only when it is a text that is not empty; otherwise
// the Chinese one, even when missing.
std::optional<std::string> languageValue(const json& object, std::string_view key, std::string_view englishKey) {
    // An English interface still shows the Chinese text when the English value is missing or
    // empty, so a card translated only in part keeps a title.
    if (!MVAppConfigManager::isChineseLanguage()) {
        auto english = stringValueForKey(object, englishKey);
        if (english && !english->empty())
            return english;
    }
    return stringValueForKey(object, key);
}

// Both localId and createTime are taken from this one clock, in seconds with a fraction; callers
// scale and floor it themselves.
double messageNowSeconds() {
    return platform::RunLoop::main().now();
}

} // namespace

void MVChatMessage::describeProperties(QBPropertyTable<MVChatMessage>& table) {
    using M = MVChatMessage;
    using Text = std::optional<std::string>;
    // dbId, the live-room fields and htmlAttributedString are not registered here, so this table
    // neither reads nor writes them.
    table.property<int64_t>("sendStatus", &M::sendStatus, {.defaultValue = MVChatSendStatusSent})
        .property<int64_t>("localId", &M::localId, {.server = {"localid"}})
        .property<int64_t>("localType", &M::localType)
        .property<int64_t>(
            "chatType", &M::chatType,
            {.server = {"ctype"}, .transformer = {.forward = [](const json& value) -> std::optional<int64_t> {
                                      // A check-in group's messages are group messages.
                                      // An unreadable type is chat type 0, which nothing routes, rather than a
                                      // failure of the whole sync reply.
                                      std::optional<int64_t> type = int64Value(value);
                                      // The type may arrive as decimal text: "11" is parsed to 11
                                      // and then becomes 2 below, while "abc" stays empty and ends
                                      // as 0.
                                      if (!type && value.is_string())
                                          type = qb_detail::parseDecimalInteger(value.get<std::string>());
                                      const int64_t code = type.value_or(0);
                                      return code == MVChatTypeCheckInGroup ? MVChatTypeGroup : code;
                                  }}})
        .property<int64_t>("messageType", &M::messageType, {.server = {"mtype"}})
        .property<int64_t>("senderId", &M::senderId, {.server = {"uid"}})
        .property<int64_t>("peerId", &M::peerId, {.server = {"peerid"}})
        .property<int64_t>("dialogId", &M::dialogId, {.server = {"dialogid"}})
        .property<int64_t>("messageId", &M::messageId, {.server = {"msgid"}})
        .property<int64_t>("createTime", &M::createTime, {.server = {"ct"}})
        .property<Text>("content", &M::content, {.server = {"content"}})
        .property<Text>("unsup", &M::unsup, {.server = {"unsup"}})
        .property<std::shared_ptr<MVUserModel>>("peerUser", &M::peerUser, {.server = {"peer_info"}})
        .property<std::vector<std::shared_ptr<MVUserModel>>>("atUsers", &M::atUsers, {.server = {"at"}})
        .property<bool>("isVip", &M::isVip, {.server = {"sign_group"}})
        .property<Text>("translatedText", &M::translatedText)
        .property<bool>("isShowTranslatedText", &M::isShowTranslatedText)
        .property<bool>("isTranslating", &M::isTranslating, {.transient = true})
        // Both are written as their derived values and read into the stored flags.
        .property<bool>("isRead", &M::storedIsRead_,
                        {.storedForm = {.write = [](const M& m) -> std::optional<json> { return m.isRead(); },
                                        .read =
                                            [](M& m, const json& value) {
                                                // Writing goes through isRead(), so a text message
                                                // is stored as true even if its member is still
                                                // false. Reading fills only the member, and isRead()
                                                // applies the type rule again afterwards.
                                                if (auto flag = storedBool(value))
                                                    m.storedIsRead_ = *flag;
                                            }}})
        .property<bool>("isAppendNote", &M::storedIsAppendNote_,
                        {.storedForm = {.write = [](const M& m) -> std::optional<json> { return m.isAppendNote(); },
                                        .read =
                                            [](M& m, const json& value) {
                                                if (auto flag = storedBool(value))
                                                    m.storedIsAppendNote_ = *flag;
                                            }}});
}

void MVChatMessage::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    // The base merge has to run first: the steps below fill only what it left open, and peerUser
    // can be tested only after the dictionary has been applied.
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // Rows written before the flags existed: a clip without the key counts as played.
    if (!dictionary.is_object() || !dictionary.contains("isRead"))
        storedIsRead_ = true;
    // Only an absent key is handled here. A key holding an unusable value, such as null, keeps
    // whatever the member held before the merge.
    if (!dictionary.is_object() || !dictionary.contains("isAppendNote"))
        storedIsAppendNote_ = false;
    // After a merge peerUser is never null, even if the row had none. Messages from the creation
    // functions carry no such promise, since a null peer is stored as given.
    if (!peerUser)
        peerUser = MVUserModel::create();
}

// ---- creation

int64_t MVChatMessage::nextLocalId() {
    // Shared by all threads of the process and starting at 0, so the first id is simply the
    // current time in milliseconds.
    static std::atomic<int64_t> last{0};
    const auto now = static_cast<int64_t>(std::floor(messageNowSeconds() * 1000.0));
    int64_t previous = last.load();
    int64_t next = 0;
    do {
        // Takes the clock when it is ahead, otherwise one more than the last id. With last at 5000
        // and the clock also at 5000 the result is 5001; if the clock then steps back to 4900, the
        // next is 5002. When another thread wins the exchange, previous is reloaded with its id
        // and the maximum is computed again, so no id is handed out twice.
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

std::shared_ptr<MVChatMessage> MVChatMessage::initSingleMessageWithPeerUser(const std::shared_ptr<MVUserModel>& peer,
                                                                            int64_t myId, int64_t type,
                                                                            std::optional<std::string> text) {
    // messageId stays 0, so until the service numbers the message it is matched and ordered by
    // localId.
    auto message = create();
    // The member defaults to Sent, which suits received messages; one created here has to be
    // marked as still under way.
    message->sendStatus = MVChatSendStatusSending;
    message->localId = nextLocalId();
    message->chatType = MVChatTypeSingle;
    message->messageType = type;
    message->senderId = myId;
    // A missing peer gives peerId 0, and chatId() then returns 0 as well.
    message->peerId = peer ? peer->mid : 0;
    message->createTime = static_cast<int64_t>(std::floor(messageNowSeconds()));
    message->content = std::move(text);
    message->peerUser = peer;
    return message;
}

std::shared_ptr<MVChatMessage>
MVChatMessage::initGroupMessageWithDialogId(int64_t dialogId, int64_t myId, int64_t type,
                                            std::optional<std::string> text,
                                            std::vector<std::shared_ptr<MVUserModel>> at) {
    auto message = create();
    message->sendStatus = MVChatSendStatusSending;
    message->localId = nextLocalId();
    message->chatType = MVChatTypeGroup;
    message->messageType = type;
    message->senderId = myId;
    message->dialogId = dialogId;
    // In a group, 0 marks the message as one's own: isSend() looks at peerId there and not at
    // senderId.
    message->peerId = 0;
    message->createTime = static_cast<int64_t>(std::floor(messageNowSeconds()));
    message->content = std::move(text);
    // Mentions passed with another type are dropped silently, so an image sent with a list of
    // users carries none.
    if (type == MVChatMessageTypeText)
        message->atUsers = std::move(at);
    return message;
}

std::shared_ptr<MVChatMessage> MVChatMessage::initLocalTimeTipMessageWithCreatedTime(int64_t createdTime) {
    // chatType and messageType stay 0, so chatId() is 0, isSend() is false and the content getters
    // return nothing. Rows are told apart from real messages by localType alone.
    auto message = create();
    message->localType = MVChatMessageLocalTypeTimeTip;
    message->createTime = createdTime;
    // The text is fixed at creation and does not follow the clock; a relative wording needs a new
    // row to be refreshed.
    message->content = MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(createdTime));
    return message;
}

// ---- derived values

int64_t MVChatMessage::chatId() const {
    // Live-room lines, group controls and notices fall to 0, so 0 must not be taken for a
    // conversation id.
    switch (chatType) {
    case MVChatTypeSingle:
        return peerId;
    case MVChatTypeGroup:
        return dialogId;
    default:
        return 0;
    }
}

// Tips count as received whoever caused them. A one-to-one message is compared with the account
// signed in at the time of the call, so the answer can change when the account does; group and
// live-room messages do not consult the account.
bool MVChatMessage::isSend() const {
    if (messageType == MVChatMessageTypeTip)
        return false;
    switch (chatType) {
    case MVChatTypeSingle:
        return senderId == QBAccountService::shared()->mid();
    case MVChatTypeGroup:
    case MVChatTypeLiveGroup:
        return peerId == 0;
    default:
        return false;
    }
}

bool MVChatMessage::isRead() const {
    // The stored flag matters only for a received clip. setIsRead(false) on a text or on one's own
    // clip is kept in the member but has no effect on this result.
    if (messageType == MVChatMessageTypeVoice && !isSend())
        return storedIsRead_;
    return true;
}

bool MVChatMessage::isAppendNote() const {
    // For other types the stored flag is ignored, and the table then writes false for them.
    if (messageType == MVChatMessageTypeText || messageType == MVChatMessageTypeImage)
        return storedIsAppendNote_;
    return false;
}

bool MVChatMessage::liveChatCellCanEnterUserDetail() const {
    // Only a live HTML line can be barred from opening the sender's details; for other types the
    // setter changes nothing visible.
    if (messageType == MVChatMessageTypeLiveHtml)
        return storedCanEnterUserDetail_;
    return true;
}

std::optional<json> MVChatMessage::chatContent() const {
    if (!content)
        return std::nullopt;
    // Contents come from the service and other phones: bounded parsing, never an exception.
    auto value = platform::parseJson(*content);
    // Valid JSON that is not an object, such as an array or the bare number 12, is refused too,
    // because callers look up keys without checking again. The text is parsed anew on each call,
    // so a caller needing several keys should keep the result.
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

std::string MVChatMessage::contentForList() const {
    std::optional<std::string> preview;
    // Types shown by their own words set preview and may leave it empty; the fixed labels return
    // at once. A type without a case, MVChatMessageTypeLiveHtml among them, falls back to unsup.
    // An absent value ends as the empty text.
    switch (messageType) {
    case MVChatMessageTypeText:
    case MVChatMessageTypeSystemText:
    case MVChatMessageTypeTip:
        preview = content;
        break;
    case MVChatMessageTypeImage:
        return bracketed("图片");
    case MVChatMessageTypeVoice:
        return bracketed("语音");
    case MVChatMessageTypeGroupInvite:
    case MVChatMessageTypeCheckInGroupInvite:
        return bracketed("群邀请");
    case MVChatMessageTypeCheckIn:
        return bracketed("打卡");
    case MVChatMessageTypeUserCard:
        return bracketed("老师推荐");
    case MVChatMessageTypeCard:
    case MVChatMessageTypeBannerShare:
    case MVChatMessageTypeCheckInShare:
        return bracketed("卡片");
    case MVChatMessageTypeTransfer:
        return bracketed("转账");
    case MVChatMessageTypePodcastShare:
        return bracketed("播客分享");
    case MVChatMessageTypeFeaturedPodcastCard:
        // Works only because type 11 is listed in isCardType(); without that entry the preview
        // would be empty.
        preview = cardDescription();
        break;
    case MVChatMessageTypeCourseCard:
    case MVChatMessageTypeCourseShare:
    case MVChatMessageTypeCourseGroupShare:
    case MVChatMessageTypeCourseSubjectShare:
        return bracketed("课程分享");
    case MVChatMessageTypeNoteShare:
        return bracketed("笔记分享");
    case MVChatMessageTypeLink:
        preview = linkTitle();
        break;
    case MVChatMessageTypeLiveShare:
        return bracketed("直播分享");
    case MVChatMessageTypeProgramAlbumShare:
        return bracketed("专辑分享");
    case MVChatMessageTypeProgramShare:
        return bracketed("节目分享");
    case MVChatMessageTypeOfficialCourseShare:
        return bracketed("官方课程");
    default:
        preview = unsup;
        break;
    }
    return preview.value_or("");
}

std::string MVChatMessage::copyText() const {
    if (messageType != MVChatMessageTypeText)
        return "";
    // The original comes first and the translation after a blank line. A translation that is
    // switched on but absent still leaves the two line breaks at the end; appendNoteText() uses a
    // single break instead.
    if (isShowTranslatedText)
        return content.value_or("") + "\n\n" + translatedText.value_or("");
    return content.value_or("");
}

std::string MVChatMessage::appendNoteText() const {
    if (messageType != MVChatMessageTypeText)
        return "";
    if (isShowTranslatedText)
        return content.value_or("") + "\n" + translatedText.value_or("");
    return content.value_or("");
}

std::shared_ptr<MVImageModel> MVChatMessage::mvImage() const {
    if (messageType != MVChatMessageTypeImage)
        return nullptr;
    auto object = chatContent();
    return object ? MVImageModel::modelFromResponseJSONDictionary(*object) : nullptr;
}

std::shared_ptr<MVVoiceModel> MVChatMessage::mvVoice() const {
    if (messageType != MVChatMessageTypeVoice)
        return nullptr;
    auto object = chatContent();
    return object ? MVVoiceModel::modelFromResponseJSONDictionary(*object) : nullptr;
}

std::optional<json> MVChatMessage::chatGroupBase() const {
    const bool invite =
        messageType == MVChatMessageTypeGroupInvite || messageType == MVChatMessageTypeCheckInGroupInvite;
    // Control numbers such as 1002 share the messageType field with ordinary types, so they mean
    // something only together with the chat type.
    const bool changed = chatType == MVChatTypeGroupControl && messageType == MVChatGroupControlTypeInfoChanged;
    if (!invite && !changed)
        return std::nullopt;
    return chatContent();
}

std::shared_ptr<MVUserModel> MVChatMessage::teacher() const {
    if (messageType != MVChatMessageTypeUserCard)
        return nullptr;
    auto object = chatContent();
    return object ? MVUserModel::modelFromResponseJSONDictionary(*object) : nullptr;
}

std::optional<std::string> MVChatMessage::cardTitle() const {
    if (!isCardType(messageType) && messageType != MVChatMessageTypeCourseCard)
        return std::nullopt;
    auto object = chatContent();
    if (!object)
        return std::nullopt;
    // A course card has no title of its own: it is built from the name inside user_info, put into
    // a localized pattern. Without a name the pattern is filled with the empty text, so the title
    // is still present.
    if (messageType == MVChatMessageTypeCourseCard) {
        auto name = stringValueForKey(dictionaryValueForKey(*object, "user_info"), "name");
        return platform::fillPlaceholders(localized("%@的课程"), {name.value_or("")});
    }
    return languageValue(*object, "title", "title_en");
}

std::optional<std::string> MVChatMessage::cardDescription() const {
    if (!isCardType(messageType) && messageType != MVChatMessageTypeCourseCard)
        return std::nullopt;
    auto object = chatContent();
    if (!object)
        return std::nullopt;
    if (messageType == MVChatMessageTypeCourseCard)
        return stringValueForKey(dictionaryValueForKey(*object, "course_info"), "name");
    return languageValue(*object, "description", "description_en");
}

std::optional<std::string> MVChatMessage::cardAvatarUrl() const {
    if (!isCardType(messageType) && messageType != MVChatMessageTypeCourseCard)
        return std::nullopt;
    auto object = chatContent();
    if (!object)
        return std::nullopt;
    if (messageType == MVChatMessageTypeCourseCard)
        return stringValueForKey(dictionaryValueForKey(*object, "user_info"), "avatar");
    return stringValueForKey(*object, "avatar");
}

std::shared_ptr<MVActionModel> MVChatMessage::cardAction() const {
    // Course cards are not admitted here, although the three getters above accept them; they get a
    // null action.
    if (!isCardType(messageType) && !isLargeCardType(messageType))
        return nullptr;
    auto object = chatContent();
    // Unreadable content is passed on as an empty object, so a card of an admitted type takes the
    // same route whether or not its content could be parsed.
    return MVActionModel::initWithJSONDictionary(object ? dictionaryValueForKey(*object, "action") : json::object());
}

namespace {

// The key's text, the empty text when a readable object lacks it, nothing when the content is unreadable.
std::optional<std::string> textOrEmpty(const std::optional<json>& object, std::string_view key) {
    if (!object)
        return std::nullopt;
    return stringValueForKey(*object, key).value_or("");
}

} // namespace

std::optional<std::string> MVChatMessage::transferAmount() const {
    if (messageType != MVChatMessageTypeTransfer)
        return std::nullopt;
    return textOrEmpty(chatContent(), "amount");
}

std::optional<std::string> MVChatMessage::transferAvatarUrl() const {
    if (messageType != MVChatMessageTypeTransfer)
        return std::nullopt;
    return textOrEmpty(chatContent(), "avatar");
}

std::optional<std::string> MVChatMessage::linkTitle() const {
    if (messageType != MVChatMessageTypeLink && !isLargeCardType(messageType))
        return std::nullopt;
    auto object = chatContent();
    if (!object)
        return std::nullopt;
    // Unlike the getters built on textOrEmpty(), this one can be absent even when the object is
    // readable, namely when it has no title.
    return languageValue(*object, "title", "title_en");
}

std::optional<std::string> MVChatMessage::linkImageUrl() const {
    if (messageType != MVChatMessageTypeLink && !isLargeCardType(messageType))
        return std::nullopt;
    return textOrEmpty(chatContent(), "image_url");
}

std::optional<std::string> MVChatMessage::linkUrl() const {
    if (messageType != MVChatMessageTypeLink)
        return std::nullopt;
    return textOrEmpty(chatContent(), "url");
}

std::optional<std::string> MVChatMessage::linkShareTitle() const {
    if (messageType != MVChatMessageTypeLink)
        return std::nullopt;
    return textOrEmpty(chatContent(), "share_title");
}

std::optional<std::string> MVChatMessage::linkShareDescription() const {
    if (messageType != MVChatMessageTypeLink)
        return std::nullopt;
    return textOrEmpty(chatContent(), "share_description");
}

std::optional<std::string> MVChatMessage::linkShareImageUrl() const {
    if (messageType != MVChatMessageTypeLink)
        return std::nullopt;
    return textOrEmpty(chatContent(), "share_image");
}

// ---- lists

bool MVChatMessage::orderedBefore(const MVChatMessage& a, const MVChatMessage& b) {
    if (a.createTime != b.createTime)
        return a.createTime < b.createTime;
    // Applies within one second only. At equal createTime, messageId 7 comes before 9, and both
    // come before a message with id 0, whatever their local ids; two with id 0 are ordered by
    // localId.
    if (a.messageId >= 1 && b.messageId >= 1)
        return a.messageId < b.messageId;
    if (a.messageId >= 1 && b.messageId == 0)
        return true;
    if (a.messageId == 0 && b.messageId >= 1)
        return false;
    return a.localId < b.localId;
}

void MVChatMessage::sortMessages(std::vector<std::shared_ptr<MVChatMessage>>& messages) {
    // Messages without an object sort last rather than crash the comparison.
    auto before = [](const std::shared_ptr<MVChatMessage>& a, const std::shared_ptr<MVChatMessage>& b) {
        // True only when a exists and b does not. Two null entries compare as equal, which keeps
        // the ordering strict as the standard sort requires.
        if (!a || !b)
            return a && !b;
        return orderedBefore(*a, *b);
    };
    // The service sends a sync in order: one look over it, not a merge sort of a large page.
    if (std::is_sorted(messages.begin(), messages.end(), before))
        return;
    // Stable, so entries the comparison cannot tell apart keep the order they came in.
    std::stable_sort(messages.begin(), messages.end(), before);
}

bool MVChatMessage::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Must precede the cast below, which is unchecked; an object of another model class is simply
    // unequal.
    if (&other.objectClass() != &objectClass())
        return false;
    const auto& message = static_cast<const MVChatMessage&>(other);
    if (messageId > 0 && message.messageId > 0)
        return messageId == message.messageId;
    // A numbered and an unnumbered message are never equal, even with the same localId, so
    // matching a service reply to its pending message must compare localId directly.
    if (messageId == 0 && message.messageId == 0)
        return localId == message.localId;
    return false;
}

// The hash changes when messageId goes from 0 to a real id, so a message must not be numbered
// while it is a key in a hash container.
size_t MVChatMessage::hash() const {
    // Equal messages share the id that made them equal.
    return messageId == 0 ? std::hash<int64_t>{}(localId) : std::hash<int64_t>{}(messageId);
}
