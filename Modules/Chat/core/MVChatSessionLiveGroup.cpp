/*
 * Keeps the chat of one live broadcast as a bounded list in memory. A notification reaches
 * receiveMessage, which passes each message to handleMessage; there it is filtered, marked with
 * its sender's role, parsed if it is a system line, appended, measured and announced to the
 * delegates. Outgoing text and images get the same role mark before they enter the base class's
 * send path. The function that measures row heights is shared between sessions, not held by each.
 */
#include "Chat/MVChatSessionLiveGroup.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatSafeHtml.h"
#include "Chat/MVChatSessionContents.h"

#include "Base/Models/MVImageModel.h"

#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <algorithm>

namespace {

struct Measure {
    MVChatSessionLiveGroup::RowHeightMeasure measure;
};

Measure& rowMeasure() {
    return *platform::Shared<Measure>::get();
}

// Until the row class installs its measure: the text in the line font at the row's text width.
double defaultRowHeight(const MVChatMessage& message) {
    constexpr double kTextWidth = 250;
    constexpr double kPadding = 10;
    // The height is that of the wrapped text plus the padding: text measured at 40 gives a row of
    // 50.
    ui::TextStyle style;
    style.font = ui::Font::systemFontOfSize(MVChatSessionLiveGroup::kSystemLineFontSize);
    // The parsed text goes first because the content of a system line is raw JSON, whose height
    // would be meaningless.
    if (message.htmlAttributedString)
        return ui::measureText(*message.htmlAttributedString, style, kTextWidth).size.height + kPadding;
    return ui::measureText(message.content.value_or(""), style, kTextWidth).size.height + kPadding;
}

} // namespace

// The observer is added here and not in the constructor, since a weak pointer to the session
// exists only once a shared_ptr owns it. A session made by the constructor alone receives no
// messages.
std::shared_ptr<MVChatSessionLiveGroup>
MVChatSessionLiveGroup::initWithLiveSession(std::shared_ptr<MVChatLiveRoom> liveSession) {
    auto session = std::make_shared<MVChatSessionLiveGroup>(std::move(liveSession));
    // The observer holds the session weakly, so it does not keep it alive; a notification that
    // comes after the session is gone does nothing.
    session->token_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatManagerLiveGroupMessageReceiveNotification, nullptr,
        [weak = std::weak_ptr<MVChatSessionLiveGroup>(session)](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->receiveMessage(notification);
        });
    return session;
}

// The id is read from the member, as the parameter has already been moved from. This relies on
// liveSession being declared before dialogId in the class. Without a live the id is 0.
MVChatSessionLiveGroup::MVChatSessionLiveGroup(std::shared_ptr<MVChatLiveRoom> live)
    : liveSession(std::move(live)), dialogId(liveSession ? liveSession->liveId() : 0) {}

// Rows already in the list keep their height until messageChanged runs for them again. An empty
// function brings back the default measure.
void MVChatSessionLiveGroup::setRowHeightMeasure(RowHeightMeasure measure) {
    rowMeasure().measure = std::move(measure);
}

void MVChatSessionLiveGroup::receiveMessage(const platform::Notification& notification) {
    // The cast checks nothing at run time: whoever posts this notification must attach exactly
    // this message list type.
    auto messages = std::static_pointer_cast<MVChatManager::Messages>(notification.object);
    if (!messages)
        return;
    for (const auto& message : *messages)
        handleMessage(message);
}

bool MVChatSessionLiveGroup::isSessionMessage(const MVChatMessage& message) const {
    return message.chatType == MVChatTypeLiveGroup && message.dialogId == dialogId;
}

// Writes 0 for the owner, 1 for an assistant and 2 for everybody else. The owner is tested first,
// so an owner who is also listed as an assistant still gets 0.
void MVChatSessionLiveGroup::setLiveChatSenderIdentifier(MVChatMessage& message) const {
    // Read each time: a change of the assistants applies to later lines only.
    if (!liveSession) {
        message.liveChatSenderIdentifier = 2;
        return;
    }
    const auto assistants = liveSession->assistants();
    if (message.senderId == liveSession->ownerId())
        message.liveChatSenderIdentifier = 0;
    else if (std::ranges::find(assistants, message.senderId) != assistants.end())
        message.liveChatSenderIdentifier = 1;
    else
        message.liveChatSenderIdentifier = 2;
}

// Reads name, html and detail from the JSON content. A key that is absent or of the wrong type
// leaves its default: empty, empty, false. For detail, true and 0.5 give true, 0 gives false, and
// the string "1" is ignored.
void MVChatSessionLiveGroup::readSystemLine(MVChatMessage& message) const {
    const auto object = platform::parseJson(message.content.value_or(""));
    std::string name, html;
    bool detail = false;
    if (object.is_object()) {
        if (auto it = object.find("name"); it != object.end() && it->is_string())
            name = it->get<std::string>();
        if (auto it = object.find("html"); it != object.end() && it->is_string())
            html = it->get<std::string>();
        if (auto it = object.find("detail"); it != object.end() && (it->is_number() || it->is_boolean()))
            detail = it->is_boolean() ? it->get<bool>() : it->get<double>() != 0;
    }
    MVChatSafeHtml::Options options;
    options.fixedFont = ui::Font::systemFontOfSize(kSystemLineFontSize);
    // Set even when html is empty, so that the default measure does not fall back to the raw JSON.
    message.htmlAttributedString =
        std::make_shared<const ui::AttributedString>(MVChatSafeHtml::attributedStringFromHtml(html, options));
    if (!name.empty() && message.peerUser) {
        message.peerUser->alias = name;
        message.peerUser->name = name;
    }
    message.setLiveChatCellCanEnterUserDetail(detail);
}

void MVChatSessionLiveGroup::handleMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    if (!message)
        return;
    const auto type = message->messageType;
    if (type != MVChatMessageTypeText && type != MVChatMessageTypeImage && type != MVChatMessageTypeLiveHtml)
        return;
    // Both tests come before any change, so a message of another room or one already listed is
    // left untouched.
    if (!isSessionMessage(*message) || chatMessageList.containsEqual(*message))
        return;
    setLiveChatSenderIdentifier(*message);
    // Must precede messageChanged below, which measures the text parsed here.
    if (type == MVChatMessageTypeLiveHtml)
        readSystemLine(*message);
    chatMessageList.push_back(message);
    // Checked after the append: the 501st row goes in, then row 0 leaves and 500 remain.
    if (chatMessageList.size() > kMaxRows)
        chatMessageList.erase(0);
    // The height is stored before the delegates are told, so a screen that lays out the row at
    // once finds it ready.
    messageChanged(message);
    notifyDelegates(true);
}

void MVChatSessionLiveGroup::messageChanged(const std::shared_ptr<MVChatMessage>& message) {
    if (!message)
        return;
    auto& measure = rowMeasure().measure;
    message->liveChatCellHeight = measure ? measure(*message) : defaultRowHeight(*message);
}

void MVChatSessionLiveGroup::sendTextWithContent(const std::string& content, bool isFromCall,
                                                 const std::vector<std::shared_ptr<MVUserModel>>& atUsers) {
    auto message = MVChatMessage::initGroupMessageWithDialogId(dialogId, mv_chat_contents::myId(),
                                                               MVChatMessageTypeText, content, atUsers);
    // isSessionMessage accepts only the live type, so it is set over whatever the group builder
    // chose.
    message->chatType = MVChatTypeLiveGroup;
    setLiveChatSenderIdentifier(*message);
    sendTextMessage(message, isFromCall);
}

void MVChatSessionLiveGroup::sendTextMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) {
    // Room is made beforehand because the append happens inside the base call: at 500 rows the
    // oldest goes, leaving 499 before the new message is added.
    if (chatMessageList.size() >= kMaxRows)
        chatMessageList.erase(0);
    MVChatSessionBase::sendTextMessage(message, isFromCall);
}

void MVChatSessionLiveGroup::sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion) {
    const int64_t dialog = dialogId;
    const int64_t me = mv_chat_contents::myId();
    // The identity is decided now, on the main loop; the block runs on the image queue.
    auto probe = MVChatMessage::create();
    // The sender id is the only message field the role decision reads, so a blank message with
    // that id is enough.
    probe->senderId = me;
    setLiveChatSenderIdentifier(*probe);
    // One role serves all the images of this send, even if the assistants change while they are
    // being prepared.
    const int64_t identity = probe->liveChatSenderIdentifier;
    MVChatSessionBase::sendImagesWithAssetArray(
        assets, isFromCall,
        [dialog, me, identity](const std::shared_ptr<MVImageModel>& image) {
            auto message = MVChatMessage::initGroupMessageWithDialogId(dialog, me, MVChatMessageTypeImage,
                                                                       mv_chat_contents::imageContent(*image));
            message->chatType = MVChatTypeLiveGroup;
            message->liveChatSenderIdentifier = identity;
            return message;
        },
        std::move(completion));
}
