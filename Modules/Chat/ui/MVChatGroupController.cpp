/*
 * Runs a group's conversation screen on top of the shared chat base. The constructor merges the
 * opener's JSON with the stored detail into chatGroupDetail_, whose dialog id then selects the
 * session, the draft and the membership question. Mentions collect in atUsers_ from the member
 * picker, a long-pressed avatar or a message's menu, and go out with the next text. The group
 * button follows a membership check shared by all instances and installed from outside; it is
 * worked out again on load, on appearing and when a notification names this group.
 */
#include "ChatUI/MVChatGroupController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Chat/MVChatGroupDetailSource.h"
#include "Chat/MVChatManager.h"
#include "People/MVUserInfoManager.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

using nlohmann::json;

namespace {

// A static inside a function is built on first use, so the check can be installed early in
// start-up whatever the order in which globals are initialised.
MVChatGroupController::MembershipCheck& membershipCheck() {
    static MVChatGroupController::MembershipCheck check;
    return check;
}

// Returns the first key that holds an integer. A key with another type is passed over, so
// {"dialog_id": "7", "dialogid": 9} gives 9. A value that is not an object, or has no match, gives
// 0.
int64_t intValue(const json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (object.is_object() && object.contains(key) && object[key].is_number_integer())
            return object[key].get<int64_t>();
    return 0;
}

void bothEvents(const char* studentTag, const char* teacherTag) {
    MVAnalyticsHelper::studentEvent("s_chat_group_page", studentTag);
    MVAnalyticsHelper::teacherEvent("t_chat_group_page", teacherTag);
}

} // namespace

void MVChatGroupController::setMembershipCheck(MembershipCheck check) {
    membershipCheck() = std::move(check);
}

// With no check installed the answer is true, so the group button is shown rather than hidden.
bool MVChatGroupController::isChatGroupMemberWithDialogId(int64_t dialogId) {
    return membershipCheck() ? membershipCheck()(dialogId) : true;
}

MVChatGroupController::MVChatGroupController(const json& groupBase) {
    const int64_t dialogId = intValue(groupBase, {"dialog_id", "dialogid", "dialogId"});
    // The stored detail is looked up by the id, so the id has to be read from the JSON first.
    auto stored = MVChatGroupDetailSource::getChatGroupDetailWithDialogId(dialogId);
    chatGroupDetail_.dialogId = dialogId;
    chatGroupDetail_.name = stored.name;
    // The opener's values win over the stored ones.
    if (groupBase.is_object() && groupBase.contains("name") && groupBase["name"].is_string())
        chatGroupDetail_.name = groupBase["name"].get<std::string>();
    // The creator comes from the opener alone; the stored detail is not asked. Opened with just
    // "dialog_id", the screen keeps 0 here and marks no one as owner.
    chatGroupDetail_.createrId = intValue(groupBase, {"uid", "createrId"});
}

MVChatGroupController::~MVChatGroupController() = default;

std::shared_ptr<MVChatSessionBase> MVChatGroupController::chatSessionFromManager() {
    // The screen passes itself as the session's delegate. The dynamic cast gives null, not an
    // error, if the object does not implement that interface.
    return MVChatManager::sharedManager()->sessionGroupWithDialogId(
        chatGroupDetail_.dialogId, std::dynamic_pointer_cast<MVChatSessionBaseDelegate>(self()));
}

int64_t MVChatGroupController::chatType() const {
    return MVChatTypeGroup;
}

std::shared_ptr<MVUserModel> MVChatGroupController::peerUserWithMessage(const MVChatMessage& message) {
    if (auto user = MVUserInfoManager::sharedManager()->userWithUserId(message.peerId))
        return user;
    // For a user the manager does not know, a model carrying only the id stands in, so the caller
    // still has an object to work with.
    auto bare = MVUserModel::create();
    bare->mid = message.peerId;
    return bare;
}

bool MVChatGroupController::isGroupOwnerWithMessage(const MVChatMessage& message) const {
    // Zero means the creator is unknown. Without the first test, a message whose senderId is 0
    // would count as the owner's.
    return chatGroupDetail_.createrId != 0 && message.senderId == chatGroupDetail_.createrId;
}

// --- screen ---

void MVChatGroupController::viewDidLoad() {
    MVChatBaseController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(chatGroupDetail_.name);
    auto item = UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_group"),
        platform::weakCall(weakFrom(this), [](MVChatGroupController& screen) { screen.onDetail(); }));
    // Stays null when no item came back or its custom view is not a button; updateGroupButton
    // allows for that.
    bnGroup_ = item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
    auto weak = weakFrom(this);
    // The observer holds the screen weakly, so a notification that outlives it does nothing. The
    // object is cast without a type check: whoever posts this notification must send an
    // MVChatGroupDetailSummary or null.
    groupToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatGroupManagerChatGroupUpdatedNotification, nullptr, [weak](const platform::Notification& notification) {
            auto detail = std::static_pointer_cast<MVChatGroupDetailSummary>(notification.object);
            if (auto screen = weak.lock(); screen && detail)
                screen->chatGroupUpdated(detail->dialogId);
        });
    updateGroupButton();
}

void MVChatGroupController::viewWillAppear(bool animated) {
    MVChatBaseController::viewWillAppear(animated);
    // The constructor prefers the opener's name, but from here a stored name replaces it, which
    // picks up a rename made while another screen was on top. An empty stored name changes
    // nothing: "A" stays "A" against "", and becomes "B" against "B".
    chatGroupDetail_.name =
        MVChatGroupDetailSource::getChatGroupDetailWithDialogId(chatGroupDetail_.dialogId).name.empty()
            ? chatGroupDetail_.name
            : MVChatGroupDetailSource::getChatGroupDetailWithDialogId(chatGroupDetail_.dialogId).name;
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(chatGroupDetail_.name);
    updateGroupButton();
}

void MVChatGroupController::viewWillDisappear(bool animated) {
    MVChatBaseController::viewWillDisappear(animated);
    // Runs on each disappearance, also when the detail screen is pushed over this one, so unsent
    // text is kept under the chat's id and type.
    MVChatManager::sharedManager()->setDraft(draftText(), chatId(), chatType(), nullptr);
}

void MVChatGroupController::updateGroupButton() {
    if (bnGroup_)
        bnGroup_->setHidden(!isChatGroupMemberWithDialogId(chatGroupDetail_.dialogId));
}

// The notification is observed for all groups, hence the id test. Only the button is refreshed
// here; a new title waits for viewWillAppear.
void MVChatGroupController::chatGroupUpdated(int64_t dialogId) {
    if (dialogId == chatGroupDetail_.dialogId)
        updateGroupButton();
}

void MVChatGroupController::onDetail() {
    pushScreenNamed("MVChatGroupDetailController", {{"dialog_id", chatGroupDetail_.dialogId}});
}

// --- sending ---

void MVChatGroupController::sendText(const std::string& text, const std::shared_ptr<MVChatSessionBase>& session) {
    if (session)
        session->sendTextWithContent(text, false, atUsers_);
    // Cleared even without a session, so these mentions cannot attach themselves to a later text.
    atUsers_.clear();
}

// Voice and images carry no mentions and leave atUsers_ alone, so names already picked wait for
// the next text.
void MVChatGroupController::sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration,
                                                  const std::shared_ptr<MVChatSessionBase>& session) {
    if (session)
        session->sendVoiceWithLocalUrl(localUrl, duration, false);
}

void MVChatGroupController::sendImagesWithAssetArray(const MVChatSessionBase::Assets& assets,
                                                     MVChatSessionBase::Completion completion,
                                                     const std::shared_ptr<MVChatSessionBase>& session) {
    if (session)
        session->sendImagesWithAssetArray(assets, false, std::move(completion));
}

// --- mentions ---

void MVChatGroupController::inputedAtWithinputBarView(MVChatInputBarView& /*bar*/) {
    auto picker = MVScreenRegistry::makeScreen("MVSelectReplyController", {{"dialog_id", chatGroupDetail_.dialogId}});
    if (!picker)
        return;
    // Without this interface the picker is still presented, but its choice has no way back to this
    // screen.
    if (auto replies = std::dynamic_pointer_cast<MVSelectReplyPicker>(picker))
        replies->setDelegate(std::static_pointer_cast<MVChatGroupController>(self()));
    // Held weakly: the presentation owns the picker, and dismissPicker finds nothing to do once it
    // is gone.
    picker_ = picker;
    presentViewController(std::make_shared<MVNavigationController>(picker), true);
}

void MVChatGroupController::dismissPicker() {
    if (auto picker = picker_.lock())
        picker->dismissViewControllerAnimated(true);
    picker_.reset();
}

void MVChatGroupController::controllerSelectedUser(const std::shared_ptr<MVUserModel>& user) {
    // The picker closes whatever the answer is; a missing or nameless user then just gets the
    // keyboard back.
    dismissPicker();
    if (!user || user->realname().empty()) {
        composeBarView()->becomeFirstResponder();
        return;
    }
    // The name goes in without a sign, while atUser writes its own: for "Li" this inserts "Li" and
    // atUser inserts "@Li".
    composeBarView()->inputAtString(user->realname());
    composeBarView()->becomeFirstResponder();
    atUsers_.push_back(user);
    bothEvents("s_tag_输入@某人", "t_tag_输入@某人");
}

void MVChatGroupController::cancelClickedWithController() {
    dismissPicker();
    composeBarView()->becomeFirstResponder();
}

void MVChatGroupController::atUser(const std::shared_ptr<MVUserModel>& user) {
    if (!user || user->realname().empty())
        return;
    composeBarView()->inputAtString("@" + user->realname());
    composeBarView()->becomeFirstResponder();
    atUsers_.push_back(user);
}

// Cells on the right produce neither a mention nor an event. For the others the events are sent
// even if atUser turned the user down for lack of a name.
void MVChatGroupController::avatarLongPressAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVUserModel>& user) {
    if (cell.isRightCell())
        return;
    atUser(user);
    bothEvents("s_tag_长按头像", "t_tag_长按头像");
}

void MVChatGroupController::atUserAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVUserModel>& user) {
    if (cell.isRightCell())
        return;
    atUser(user);
    bothEvents("s_tag_点击长按消息后的 @xxx", "t_tag_点击长按消息后的 @xxx");
}
