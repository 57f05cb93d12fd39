/*
 * Keeps the state both sides of a live room share and turns the chat core's room messages into
 * changes of it. A notification's batch passes through receiveMessage to receiveMessages, which
 * picks this room's messages and takes a count, announces a removal, refetches the live or calls
 * handleMessage. The delegate is held weakly and told of the results. Sessions are created through
 * make, since the observer needs a weak pointer that does not exist during construction.
 */
#include "Live/MVLiveBaseSession.h"

#include "Chat/MVChatManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <utility>

using nlohmann::json;

std::shared_ptr<MVLiveBaseSession> MVLiveBaseSession::initWithLive(std::shared_ptr<MVLiveModel> live) {
    MV_CHECK_MAIN_LOOP();
    return make<MVLiveBaseSession>(std::move(live));
}

MVLiveBaseSession::MVLiveBaseSession(std::shared_ptr<MVLiveModel> live)
    : timeHolder_(std::make_unique<M80TimerHolder>()), live_(std::move(live)) {}

MVLiveBaseSession::~MVLiveBaseSession() = default;

void MVLiveBaseSession::observeRoomMessages() {
    // The callback holds the session weakly, so observing does not keep it alive once the screen
    // drops it.
    roomMessages_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatManagerLiveGroupMessageReceiveNotification, nullptr,
        [weak = weakFrom(this)](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->receiveMessage(notification);
        });
}

void MVLiveBaseSession::setAnchorVideoView(const std::shared_ptr<ui::View>& /*view*/) {
    MV_CHECK_MAIN_LOOP();
}

void MVLiveBaseSession::handleMessage(const std::shared_ptr<MVChatMessage>& /*message*/) {
    MV_CHECK_MAIN_LOOP();
}

void MVLiveBaseSession::receiveMessage(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // The cast is unchecked: whoever posts this notification must put a Messages vector in its
    // object. A null object is ignored.
    auto messages = std::static_pointer_cast<Messages>(notification.object);
    if (messages)
        receiveMessages(*messages);
}

void MVLiveBaseSession::receiveMessages(const Messages& messages) {
    MV_CHECK_MAIN_LOOP();
    // The delegate may close the room, and drop the session, in the middle of a batch.
    auto self = sharedFrom(this);
    for (const auto& message : messages) {
        // live_ is tested for each message because a delegate call earlier in the batch may have
        // replaced or cleared it.
        if (!message || !live_ || message->dialogId != live_->liveId)
            continue;
        // Content that is missing or does not parse is replaced by an empty object, so one bad
        // message does not end the batch.
        const json content = dictionaryWithJsonString(message->content.value_or("")).value_or(json::object());
        switch (message->messageType) {
        case MVLiveMessageTypeInLiveCount:
            takeCount(int64ValueForKey(content, "livecn"));
            notifyInfoUpdated();
            break;
        case MVLiveMessageTypeUserRemoved: {
            const int64_t removed = int64ValueForKey(content, "opuid");
            // A message that names nobody removes nobody, whatever the account's id.
            if (removed != 0 && removed == QBAccountService::shared()->mid())
                notifyUserRemoved();
            break;
        }
        case MVLiveMessageTypeLiveInfoChanged:
            updateLive();
            break;
        default:
            handleMessage(message);
            break;
        }
    }
}

void MVLiveBaseSession::updateLive() {
    MV_CHECK_MAIN_LOOP();
    if (!live_)
        return;
    // The number of counts taken is captured with the request: asked at 4 and answered at 5, the
    // reply gets the count now in live_; still at 4, its own count stands.
    MVLiveModel::getLiveModelWithLiveId(
        live_->liveId,
        [weak = weakFrom(this), counts = countsTaken_](const std::shared_ptr<MVLiveModel>& loaded) {
            auto self = weak.lock();
            if (!self)
                return;
            // On a slow network the info may have been counted before the entry or a count message now here.
            if (self->countsTaken_ != counts && self->live_ && loaded)
                loaded->inLiveCount = self->live_->inLiveCount;
            self->live_ = loaded;
            self->notifyInfoUpdated();
            platform::NotificationCenter::defaultCenter().post(kNotificationLiveAssistantsUpdate, nullptr,
                                                               {{"live", loaded}});
        },
        nullptr);
}

void MVLiveBaseSession::takeCount(int64_t count) {
    if (live_)
        live_->inLiveCount = count;
    ++countsTaken_;
}

void MVLiveBaseSession::notifyInfoUpdated() {
    if (auto delegate = delegate_.lock())
        delegate->infoUpdatedAtSession(sharedFrom(this));
}

void MVLiveBaseSession::notifyFailure(const std::string& message) {
    if (auto delegate = delegate_.lock())
        delegate->failureAtSession(sharedFrom(this), message);
}

void MVLiveBaseSession::notifyUserRemoved() {
    if (userRemoved_)
        return;
    // Set before the delegate is called, so a repeated removal, even one arriving within that
    // call, is not announced again.
    userRemoved_ = true;
    if (auto delegate = delegate_.lock())
        delegate->userRemovedAtSession(sharedFrom(this));
}
