/*
 * Ties the general chat screen to one person: the peer's id serves as the chat's id, and the same
 * user object goes to the session, the rows, the stored draft and the transfer screens. Loading
 * sets the title, reports the opening and then hands the peer to the chat manager; disappearing
 * stores the draft. Text, voice and images go to the session given by the caller, and a null
 * session drops them silently.
 */
#include "ChatUI/MVChatSingleController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Chat/MVChatManager.h"
#include "People/MVUserInfoManager.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

using nlohmann::json;

// A null peer is replaced by a blank model, since the methods below dereference peerUser_ without
// a check.
MVChatSingleController::MVChatSingleController(std::shared_ptr<MVUserModel> peerUser)
    : peerUser_(peerUser ? std::move(peerUser) : MVUserModel::create()) {}

// The screen passes itself along as the session's delegate, so it has to implement
// MVChatSessionBaseDelegate; if the cast failed, the session would be given null instead.
std::shared_ptr<MVChatSessionBase> MVChatSingleController::chatSessionFromManager() {
    return MVChatManager::sharedManager()->sessionSingleWithUser(
        peerUser_, std::dynamic_pointer_cast<MVChatSessionBaseDelegate>(self()));
}

int64_t MVChatSingleController::chatId() const {
    return peerUser_->mid;
}

int64_t MVChatSingleController::chatType() const {
    return MVChatTypeSingle;
}

std::shared_ptr<MVUserModel> MVChatSingleController::peerUserWithMessage(const MVChatMessage& /*message*/) {
    // Opened on a person known without a picture (by id, or before a reply brought one): the picture the person
    // cache gets later shows from the next fill of the rows on.
    if (!peerUser_->avatarThumbUrl || peerUser_->avatarThumbUrl->empty()) {
        // The picture is written into peerUser_ itself, so the cache is asked only until it yields
        // a non-empty one. A cached person without a picture changes nothing, and the next call
        // asks again.
        if (const auto cached = MVUserInfoManager::sharedManager()->userWithUserId(peerUser_->mid);
            cached && cached->avatarThumbUrl && !cached->avatarThumbUrl->empty())
            peerUser_->avatarThumbUrl = cached->avatarThumbUrl;
    }
    return peerUser_;
}

void MVChatSingleController::viewDidLoad() {
    MVChatBaseController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(peerUser_->nickname());
    MVCommonRequest::reportEnterSingleChatPageWithUserId(peerUser_->mid, nullptr, nullptr);
    MVChatManager::sharedManager()->updateUser(peerUser_);
}

void MVChatSingleController::viewWillDisappear(bool animated) {
    MVChatBaseController::viewWillDisappear(animated);
    // Pushing a screen over the chat, such as the transfer one, also counts as disappearing, so
    // the draft is stored then too and not just on closing. Without a compose bar the call is
    // skipped.
    if (composeBarView())
        MVChatManager::sharedManager()->setDraft(draftText(), chatId(), chatType(), peerUser_);
}

void MVChatSingleController::sendText(const std::string& text, const std::shared_ptr<MVChatSessionBase>& session) {
    if (session)
        session->sendTextWithContent(text, false, {});
}

void MVChatSingleController::sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration,
                                                   const std::shared_ptr<MVChatSessionBase>& session) {
    if (session)
        session->sendVoiceWithLocalUrl(localUrl, duration, false);
}

void MVChatSingleController::sendImagesWithAssetArray(const MVChatSessionBase::Assets& assets,
                                                      MVChatSessionBase::Completion completion,
                                                      const std::shared_ptr<MVChatSessionBase>& session) {
    if (session)
        session->sendImagesWithAssetArray(assets, false, std::move(completion));
}

void MVChatSingleController::sendBounusWithinputBarView(MVChatInputBarView& /*bar*/) {
    // The transfer screen gets just the peer's id, while the detail screen below gets a whole
    // person. Both events are sent on each press; the role is not looked at here.
    pushScreenNamed("MVTransferMoneyController", {{"user_id", peerUser_->mid}});
    MVAnalyticsHelper::studentEvent("s_chat_page", "s_tag_点击“转账”");
    MVAnalyticsHelper::teacherEvent("t_chat_page", "t_tag_点击“转账”");
}

void MVChatSingleController::transferClickedAtCell(MVChatBaseCell& /*cell*/,
                                                   const std::shared_ptr<MVChatMessage>& message) {
    const bool isSend = message->isSend();
    // The detail screen is given the sender of the money: the own account for an outgoing
    // transfer, the peer for an incoming one. A missing person becomes an empty object and a
    // missing amount an empty string, so the three keys are present in each case.
    const auto& user = isSend ? myUser() : peerUser_;
    pushScreenNamed("MVTransferDetailController",
                    {{"user", user ? user->propertyJSONDictionary().value_or(json::object()) : json::object()},
                     {"amount", message->transferAmount().value_or("")},
                     {"is_send", isSend}});
}
