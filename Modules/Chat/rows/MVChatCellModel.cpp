/*
 * Decides which messages each row model accepts and turns an accepted message into the texts,
 * pictures and colors its bubble shows. Each kind works in two steps: initWithMessage only answers
 * whether the message fits, then setWithMessage fills the fields. Every override of setWithMessage
 * first calls its parent's, which stores the shared values and resets the color and bottom title,
 * and then adds its own. A null message is accepted throughout the filling and mostly leads to
 * empty fields.
 */
#include "ChatRows/MVChatCellModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatMessageHelper.h"
#include "Chat/MVCheckInShareModel.h"
#include "ChatRows/MVChatStyle.h"
#include "Media/MVVoiceModel.h"
#include "platform/Localized.h"

#include <initializer_list>

namespace {

bool isTypeOneOf(int64_t type, std::initializer_list<int64_t> types) {
    for (auto t : types)
        if (t == type)
            return true;
    return false;
}

using platform::localized;

// Lets a field arrive as text or as a number: "25" and 25 both give "25". A missing key, null, a
// boolean, an array or an object gives an empty string, which callers treat as absent.
std::string jsonText(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<int64_t>());
    if (it->is_number())
        return it->dump();
    return {};
}

} // namespace

// The base accepts everything, so a kind added to the list in cellModelWithMessage without its own
// override would end the search there for every message that reaches it.
bool MVChatCellModel::initWithMessage(const MVChatMessage&) {
    return true;
}

// Overrides must call this before setting their own color or bottom title, because it overwrites
// both. A null message is colored like a received one.
void MVChatCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                     const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                     bool isOwner) {
    message_ = message;
    sender_ = sender;
    cellType_ = cellType;
    showName_ = showName;
    isOwner_ = isOwner;
    // Cleared on each fill, since the text model sets it only while translating. If it stayed, the
    // row would keep the line and its 31 points of height after the translation ended.
    bottomTitle.reset();
    const bool isSend = message && message->isSend();
    if (cellType == MVChatCellTypeChat)
        contentViewColor = isSend ? MVChatStyle::kSentBubble : ui::Color::whiteColor();
    else
        contentViewColor = isSend ? MVChatStyle::kSentCallBubble : MVChatStyle::kReceivedCallBubble;
}

// A time tip is accepted whatever its messageType. A message of the tip type is accepted only when
// its localType is that of an ordinary message.
bool MVChatTipCellModel::initWithMessage(const MVChatMessage& message) {
    if (message.localType == MVChatMessageLocalTypeTimeTip)
        return true;
    return message.localType == MVChatMessageLocalTypeMessage && message.messageType == MVChatMessageTypeTip;
}

void MVChatTipCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                        const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                        bool isOwner) {
    MVChatCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    tipText = message && message->content ? *message->content : std::string();
}

// Drops the unsupported mark, so a model that once served as the fallback can be used again for a
// normal message.
bool MVChatTextCellModel::initWithMessage(const MVChatMessage& message) {
    isUnsupported_ = false;
    return isTypeOneOf(message.messageType, {MVChatMessageTypeText, MVChatMessageTypeSystemText});
}

// The mark has to last until setWithMessage, which reads it to choose between the message's
// content and its unsup text.
bool MVChatTextCellModel::initUnSupportTextWithMessage(const MVChatMessage&) {
    isUnsupported_ = true;
    return true;
}

void MVChatTextCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                         const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                         bool isOwner) {
    MVChatCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // The type is checked again because the message given here need not be the one initWithMessage
    // saw. Past the early return below, the message is known to be non-null.
    const bool known = message && !isUnsupported_ &&
                       isTypeOneOf(message->messageType, {MVChatMessageTypeText, MVChatMessageTypeSystemText});
    if (!known) {
        originalText = message && message->unsup ? *message->unsup : std::string();
        // The translation fields are reset here too, so filling the model again cannot leave an
        // earlier message's translation behind.
        translatedText.reset();
        isShowTranslatedText = false;
        isTranslating = false;
        textColor = MVChatStyle::kMessageText;
        return;
    }
    originalText = message->content.value_or("");
    isShowTranslatedText = message->isShowTranslatedText;
    isTranslating = message->isTranslating;
    translatedText = message->translatedText;
    // A non-empty bottom title also makes the row taller, so its height has to be asked for again
    // when translation starts or stops.
    if (isTranslating)
        bottomTitle = kTranslatingText;
    // The system color wins on both sides and in every cell type. Otherwise only a received
    // message outside a chat gets the call color; sent ones keep the normal text color there.
    if (message->messageType == MVChatMessageTypeSystemText)
        textColor = MVChatStyle::kSystemText;
    else if (cellType == MVChatCellTypeChat || message->isSend())
        textColor = MVChatStyle::kMessageText;
    else
        textColor = MVChatStyle::kCallMessageText;
}

bool MVChatImageCellModel::initWithMessage(const MVChatMessage& message) {
    return message.messageType == MVChatMessageTypeImage;
}

void MVChatImageCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                          const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                          bool isOwner) {
    MVChatCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // A null message clears the picture, so the one from an earlier fill does not remain.
    mvImage = message ? message->mvImage() : nullptr;
}

bool MVChatVoiceCellModel::initWithMessage(const MVChatMessage& message) {
    return message.messageType == MVChatMessageTypeVoice;
}

void MVChatVoiceCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                          const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                          bool isOwner) {
    MVChatCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    mvVoice = message ? message->mvVoice() : nullptr;
}

void MVChatWhiteCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                          const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                          bool isOwner) {
    MVChatCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // Has to follow the parent's call, which has just picked a color by side and cell type. The
    // card, check-in, transfer, link and check-in share models inherit this, so even a sent one is
    // white in a chat.
    contentViewColor = ui::Color::whiteColor();
}

bool MVChatCardCellModel::initWithMessage(const MVChatMessage& message) {
    // Shares no number with the list in MVChatLinkCellModel, so the order of these two kinds does
    // not matter. A number put in both would go to the card, which is asked first.
    return isTypeOneOf(message.messageType, {4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 18, 19, 20});
}

bool MVChatCheckInCellModel::initWithMessage(const MVChatMessage& message) {
    return message.messageType == MVChatMessageTypeCheckIn;
}

bool MVChatTransferCellModel::initWithMessage(const MVChatMessage& message) {
    return message.messageType == MVChatMessageTypeTransfer;
}

bool MVChatLinkCellModel::initWithMessage(const MVChatMessage& message) {
    return isTypeOneOf(message.messageType, {16, 21, 22, 23});
}

bool MVChatCheckInShareCellModel::initWithMessage(const MVChatMessage& message) {
    return message.messageType == MVChatMessageTypeCheckInShare;
}

// Fills the card in one of three ways: a group invitation, a recommended teacher, or the card
// fields that the message supplies itself.
void MVChatCardCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                         const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                         bool isOwner) {
    MVChatWhiteCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // Cleared up front because not every path below sets all three: a null message returns at
    // once, and a user card without a teacher sets only the title.
    imageUrl.reset();
    title.clear();
    brief.clear();
    if (!message)
        return;
    const auto type = message->messageType;
    if (type == MVChatMessageTypeGroupInvite || type == MVChatMessageTypeCheckInGroupInvite) {
        // A message without group data gets an empty object, so the name and avatar lookups give
        // empty strings and the card still appears.
        const auto group = message->chatGroupBase().value_or(nlohmann::json::object());
        std::string inviter;
        // The inviter is the account's own name on a sent invitation and the peer's on a received
        // one. If neither is available the name stays empty.
        if (message->isSend()) {
            if (auto account = QBAccountService::shared())
                inviter = account->name().value_or("");
        } else if (message->peerUser) {
            inviter = message->peerUser->realname();
        }
        // The group in the service's form: its picture is under "avatar".
        if (auto avatar = jsonText(group, "avatar"); !avatar.empty())
            imageUrl = avatar;
        title = localized("邀请你加入群");
        // The values fill the placeholders in order, inviter first and group name second, so a
        // translated text has to keep that order.
        brief =
            platform::fillPlaceholders(localized("%@邀请你加入\"%@\",点击加入"), {inviter, jsonText(group, "name")});
    } else if (type == MVChatMessageTypeUserCard) {
        // Without a teacher the card keeps its title but has no picture and no brief.
        if (auto teacher = message->teacher()) {
            imageUrl = teacher->avatarThumbUrl;
            brief = platform::fillPlaceholders("%@\n%@", {teacher->realname(), teacher->sign.value_or("")});
        }
        title = localized("推荐一个老师");
    } else {
        imageUrl = message->cardAvatarUrl();
        title = message->cardTitle().value_or("");
        brief = message->cardDescription().value_or("");
    }
}

void MVChatCheckInCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                            const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                            bool isOwner) {
    MVChatWhiteCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // Content that is missing or cannot be read as a JSON object becomes an empty object, so the
    // lookups below need no further checks.
    const auto object = dictionaryWithJsonString(message && message->content ? *message->content : std::string())
                            .value_or(nlohmann::json::object());
    title = jsonText(object, "title");
    // A title in the content wins, and the description goes with it even when empty. Only without
    // a title are the sentences built from the counters.
    if (!title.empty()) {
        brief = jsonText(object, "description");
        return;
    }
    // A cn of 7 fills the key as "连续打卡7天". A missing value leaves its place blank instead of
    // dropping the sentence.
    title = platform::fillPlaceholders(localized("连续打卡%@天"), {jsonText(object, "cn")});
    brief = platform::fillPlaceholders(localized("我和%@老师练了%@分钟，感觉太棒了！"),
                                       {jsonText(object, "callee"), jsonText(object, "mins")});
}

void MVChatTransferCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                             const std::shared_ptr<MVUserModel>& sender, int64_t cellType,
                                             bool showName, bool isOwner) {
    MVChatWhiteCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // A null message counts as received, so it gets the wording for an incoming transfer and an
    // empty amount.
    const bool isSend = message && message->isSend();
    comment = localized(isSend ? "转账给对方" : "转账给你");
    amount = message ? message->transferAmount().value_or("") : std::string();
    // The message's own picture is tried first. If neither it nor the sender has one, this value
    // stays as it is, null or empty, so the bubble must cope with both.
    imageUrl = message ? message->transferAvatarUrl() : std::nullopt;
    // A transfer sent without its sender's picture shows the sender's own rather than an empty square.
    if ((!imageUrl || imageUrl->empty()) && sender && sender->avatarThumbUrl && !sender->avatarThumbUrl->empty())
        imageUrl = sender->avatarThumbUrl;
    footText = localized("禾鸥转账");
}

void MVChatLinkCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                         const std::shared_ptr<MVUserModel>& sender, int64_t cellType, bool showName,
                                         bool isOwner) {
    MVChatWhiteCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // Both fields are assigned on every fill, so a null message clears them; the picture may be
    // absent even when the message exists.
    imageUrl = message ? message->linkImageUrl() : std::nullopt;
    title = message ? message->linkTitle().value_or("") : std::string();
}

void MVChatCheckInShareCellModel::setWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                                 const std::shared_ptr<MVUserModel>& sender, int64_t cellType,
                                                 bool showName, bool isOwner) {
    MVChatWhiteCellModel::setWithMessage(message, sender, cellType, showName, isOwner);
    // The message is handed on as it is, null included. Both fields are replaced on each fill, so
    // neither can outlive the message it came from.
    checkInShare = MVChatMessageHelper::checkInShareWithMessage(message);
    user = MVChatMessageHelper::checkInShareUserWithMessage(message);
}
