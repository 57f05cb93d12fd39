/*
 * Runs the comment part of a live room: a table of messages over the video and an input bar that
 * appears when typing starts. The chat session holds the messages; this screen shows them and
 * sends texts and pictures back through it. Changes to the list reload the table, which follows
 * the end only when the reader is near it. Reports from the input bar move two bottom constraints,
 * and the end of input puts them back. Create it with initWithLiveSession(), which also registers
 * it with the session.
 */
#include "LiveUI/MVLiveChatViewController.h"

#include "LiveUI/MVLiveLayout.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "Live/MVLiveRequest.h"
#include "Note/MVMyNoteManager.h"
#include "People/MVUserModel.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/Models/MVImageModel.h"
#include "Base/Services/QBAccountService.h"
#include "Funtion/Photos/QBAssetsHelper.h"
#include "Funtion/Photos/QBLPhotoHelper.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/Application.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

#include <algorithm>

using nlohmann::json;
using platform::localized;

namespace {

using A = ui::LayoutAttribute;

// Sends one tag to the student call and one to the teacher call; the account's role is not looked
// at here.
void chatBothEvents(const char* studentTag, const char* teacherTag) {
    MVAnalyticsHelper::studentEvent("s_live_room_page", studentTag);
    MVAnalyticsHelper::teacherEvent("t_live_room_page", teacherTag);
}

void teacherEvent(const char* tag) {
    MVAnalyticsHelper::teacherEvent("t_live_room_page", tag);
}

// Goes by the status bar, not by the view's size. A value other than the two portrait ones, an
// unknown one included, counts as landscape.
bool isPortrait() {
    const int orientation = platform::Application::shared().statusBarOrientation();
    return orientation == ui::InterfaceOrientationPortrait || orientation == ui::InterfaceOrientationPortraitUpsideDown;
}

} // namespace

// Registration waits until make_shared() has returned, because a constructor has no shared pointer
// to its own object yet. The aliasing pointer shares the controller's ownership while it points at
// the delegate base.
std::shared_ptr<MVLiveChatViewController>
MVLiveChatViewController::initWithLiveSession(std::shared_ptr<MVLiveBaseSession> session) {
    auto controller = std::make_shared<MVLiveChatViewController>(std::move(session));
    if (controller->chatSession_)
        controller->chatSession_->addDelegate(std::shared_ptr<MVChatSessionBaseDelegate>(
            controller, static_cast<MVChatSessionBaseDelegate*>(controller.get())));
    return controller;
}

MVLiveChatViewController::MVLiveChatViewController(std::shared_ptr<MVLiveBaseSession> session)
    : liveSession_(std::move(session)) {
    // Rows are measured by the row class's own cell, before the session takes in its first line.
    MVChatSessionLiveGroup::setRowHeightMeasure(
        [](const MVChatMessage& message) { return MVLiveChatCell::heightWithMessage(message); });
    // Without a live session chatSession_ stays null. The list is then empty and sending does
    // nothing, which is why the methods below test it.
    if (liveSession_)
        chatSession_ = MVChatSessionLiveGroup::initWithLiveSession(liveSession_);
}

// Takes itself off by raw pointer, since no shared pointer to this object can be had once its
// destructor runs.
MVLiveChatViewController::~MVLiveChatViewController() {
    if (chatSession_)
        chatSession_->removeDelegate(this);
}

std::shared_ptr<MVLiveChatViewController> MVLiveChatViewController::self() {
    return sharedFrom(this);
}

// Answers yes to every selector but one, so an optional call added to the interface later is
// claimed as well unless it is excluded here.
bool MVLiveChatViewController::respondsToSelector(std::string_view selector) const {
    // The call screen's own image button is not part of this bar.
    return selector != MVCallComposeBarViewDelegate::kAddImageClickedSelector;
}

// --- building ---

void MVLiveChatViewController::loadView() {
    MVViewController::loadView();
    const auto& root = view();
    // Fills the root behind the list; viewDidLoad() gives it to the input bar as the cancel
    // backdrop.
    auto back = ui::View::create();
    back->setBackgroundColor(ui::Color::clearColor());
    root->addSubview(back);
    // Also creates the bottom constraint that the loop at the end of this method looks for. The
    // search expects the back view as the first item and finds nothing if it is pinned the other
    // way round.
    MVLiveLayout::pinEdges(back, root);

    // The table sits inside the masked view instead of carrying the mask itself: a mask on a
    // scroll view's own layer would move along with the content, while here the fade stays in
    // place and the rows pass through it.
    auto mask = ui::View::create<MVLiveChatMaskView>();
    mask->setTranslatesAutoresizingMaskIntoConstraints(false);
    mask->setBackgroundColor(ui::Color::clearColor());
    root->addSubview(mask);
    auto table = ui::View::create<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
    table->setTranslatesAutoresizingMaskIntoConstraints(false);
    mask->addSubview(table);
    MVLiveLayout::pinEdges(table, mask);

    // The list takes the lower part of the room, above its bottom bar.
    MVLiveLayout::pin(mask, A::Left, root, A::Left);
    // Kept in a member because viewWillLayoutSubviews() changes its constant.
    auto right = ui::anchor(mask, A::Right).equalTo(ui::anchor(root, A::Right), 0);
    right->setActive(true);
    auto height = ui::anchor(mask, A::Height).equalToConstant(250);
    height->setActive(true);
    // The resting position: the list ends kBottomBarHeight above the root's bottom. While the
    // input is up the constant follows the input's height, and resetInputOffsets() restores this
    // value.
    auto chatBottom = ui::anchor(mask, A::Bottom).equalTo(ui::anchor(root, A::Bottom), -kBottomBarHeight);
    chatBottom->setActive(true);
    backView_ = back;
    maskView_ = mask;
    tableView_ = table;
    chatViewBottomConstraint_ = chatBottom;
    chatViewRightConstraint_ = right;
    // The content bottom offset: the back view's bottom.
    for (const auto& constraint : ui::constraints(*root))
        if (constraint->firstItem() == back && constraint->firstAttribute() == A::Bottom)
            bottomConstraint_ = constraint;
}

void MVLiveChatViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
    view()->setBackgroundColor(ui::Color::clearColor());
    auto table = tableView();
    table->setBackgroundColor(ui::Color::clearColor());

    // The bar starts hidden; showKeyboard() or didBecomeFirstResponder() brings it up.
    inputBarView_ = QBLInputWrapperView::inputWrapperViewWithSuperview<MVLiveChatInputBarView>(view());
    inputBarView_->setHidden(true);
    // The bar keeps this one delegate and casts it to reach the compose calls, so this object has
    // to go on implementing both interfaces.
    inputBarView_->setDelegate(std::shared_ptr<QBLInputWrapperViewDelegate>(self(), this));
    inputBarView_->setCancelBackdropView(backView());
    inputBarView_->setCancelOnDragScrollView(table);
    setIsShowChatView(true);

    // With automatic adjustment off, the content inset set below is the whole inset; otherwise the
    // system could add the safe area to it.
    table->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self(), this));
    table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self(), this));
    // A line at rest sits below the fade: only lines on their way out fade over the video.
    auto mask = maskView();
    table->setContentInset({mask ? mask->fadeHeight() : 0, 0, 0, 0});
    table->setScrollIndicatorInsets({});
    // The factory builds a cell when the table has none to reuse. cellForRowAtIndexPath() has to
    // ask with this same name.
    table->registerClassForCellReuseIdentifier([] { return MVLiveChatCell::cell(); }, MVLiveChatCell::kClassName);
}

// The panel is embedded: none of the base screen's bar and status-bar styling runs.
void MVLiveChatViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
}

void MVLiveChatViewController::viewWillLayoutSubviews() {
    MVViewController::viewWillLayoutSubviews();
    // Rows are measured at the screen's width less the landscape inset; the list is laid out to match.
    if (auto right = chatViewRightConstraint_.lock()) {
        const double screen = ui::Screen::main().size().width;
        const double inset = isPortrait() ? 0 : MVLiveChatCell::kLandscapeInset;
        // Cuts the list back to the screen's width, then takes off the landscape inset. In
        // portrait, a 700-point view on a 667-point screen gives -33, so the list is 667 wide. The
        // lower bound of zero keeps a view narrower than the screen from turning the constant
        // positive and pushing the list past the right edge.
        right->setConstant(-(inset + std::max(0.0, view()->bounds().width() - screen)));
    }
}

void MVLiveChatViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
    MVViewController::viewWillTransitionToSize(size, coordinator);
    // Row heights depend on the screen's width, so they are measured again alongside the rotation
    // and not before it. The weak call does nothing if the panel has gone by then.
    coordinator.animateAlongsideTransition(
        platform::weakCall(weakFrom(this), &MVLiveChatViewController::refreshChatMessageCellHeight), nullptr);
}

void MVLiveChatViewController::addViewControllerToParentViewController(
    const std::shared_ptr<ui::ViewController>& parent, const std::shared_ptr<ui::View>& superview) {
    if (!parent || !superview)
        return;
    parent->addChildViewController(shared_from_this());
    const auto& panel = view();
    // The panel goes behind the room's other views. Both bottom offsets are then set to rest, and
    // the layout runs at once so that the frames are final when this returns.
    superview->insertSubviewAt(panel, 0);
    MVLiveLayout::pinEdges(panel, superview);
    if (auto bottom = bottomConstraint())
        bottom->setConstant(0);
    if (auto chatBottom = chatViewBottomConstraint())
        chatBottom->setConstant(-kBottomBarHeight);
    superview->layoutIfNeeded();
}

void MVLiveChatViewController::showKeyboard() {
    if (!inputBarView_)
        return;
    // The bar has to be visible first, because inputWrapperViewHeightDidChanged() ignores reports
    // while it is hidden and the list would not move up.
    inputBarView_->setHidden(false);
    inputBarView_->showKeyboard();
}

// Hides the list only. The input still works, and a line sent while the list is hidden is answered
// with a toast.
void MVLiveChatViewController::setIsShowChatView(bool show) {
    isShowChatView_ = show;
    if (auto mask = maskView())
        mask->setHidden(!show);
}

// The heights are stored on the messages and heightForRowAtIndexPath() only reads them. They have
// to be measured again before the reload, or the table would lay the rows out with those of the
// former width.
void MVLiveChatViewController::refreshChatMessageCellHeight() {
    if (!chatSession_)
        return;
    for (const auto& message : chatSession_->chatMessageList)
        if (message)
            message->liveChatCellHeight = MVLiveChatCell::heightWithMessage(*message);
    if (auto table = tableView())
        table->reloadData();
}

// --- list ---

long MVLiveChatViewController::numberOfRowsInSection(ui::TableView& /*tableView*/, long /*section*/) {
    return chatSession_ ? static_cast<long>(chatSession_->chatMessageList.size()) : 0;
}

// Measures nothing itself. A row outside the list and a null message both get height zero, so they
// take up no room.
std::optional<double> MVLiveChatViewController::heightForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                        ui::IndexPath indexPath) {
    if (!chatSession_ || indexPath.row < 0 ||
        static_cast<size_t>(indexPath.row) >= chatSession_->chatMessageList.size())
        return 0.0;
    const auto& message = chatSession_->chatMessageList[static_cast<size_t>(indexPath.row)];
    return message ? message->liveChatCellHeight : 0.0;
}

std::shared_ptr<ui::TableViewCell> MVLiveChatViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVLiveChatCell>(
        tableView.dequeueReusableCellWithIdentifier(MVLiveChatCell::kClassName));
    if (!cell)
        cell = MVLiveChatCell::cell();
    // Set each time a cell is handed out, for new and reused cells alike.
    cell->setDelegate(std::shared_ptr<MVLiveChatCellDelegate>(self(), this));
    std::shared_ptr<MVChatMessage> message;
    if (chatSession_ && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < chatSession_->chatMessageList.size())
        message = chatSession_->chatMessageList[static_cast<size_t>(indexPath.row)];
    // For a row outside the list the message is null, but a cell is still returned, since a table
    // view requires one.
    cell->setCellWithMessage(message);
    return cell;
}

// The last row's index is the count less one, so five messages scroll to row 4. An empty list has
// no such row and is left alone.
void MVLiveChatViewController::scrollToLastRow(bool animated) {
    auto table = tableView();
    if (!table || !chatSession_ || chatSession_->chatMessageList.empty())
        return;
    table->scrollToRowAtIndexPath({0, static_cast<long>(chatSession_->chatMessageList.size()) - 1},
                                  ui::TableViewScrollPosition::Bottom, animated);
}

void MVLiveChatViewController::chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) {
    auto table = tableView();
    if (!isViewLoaded() || !table)
        return;
    // These values are read before the reload. Afterwards the content would include the new rows,
    // and a reader who was at the end would seem to be some way above it.
    const double offset = table->contentOffset().y;
    const double visible = table->bounds().height();
    const double bottomInset = table->contentInset().bottom;
    const double contentHeight = table->contentSize().height;
    // While the list is still gliding to the end for an earlier row of the same burst, the reader is there.
    const bool following = followingEnd_ && table->isScrollAnimating();
    // The reload measures the rows at once; their cells are made at the next layout pass, once for a whole burst
    // of lines rather than once for every line of it.
    table->reloadData();
    // The list scrolls when its old content ended less than kFollowDistance below the visible
    // part. At offset 500, with a height of 250 and no bottom inset, that means content shorter
    // than 750 plus kFollowDistance. A reader further up keeps the place.
    if (shouldScrollToBottom && (following || contentHeight < offset + visible - bottomInset + kFollowDistance)) {
        // Needs no reset here when the glide ends, because it is read only together with
        // isScrollAnimating().
        followingEnd_ = true;
        scrollToLastRow(true);
    }
}

// --- input ---

void MVLiveChatViewController::inputWrapperViewHeightDidChanged(QBLInputWrapperView& wrapper, double height) {
    // didResignFirstResponder() hides the bar before it resets the offsets, so a height report
    // that comes late stops here and cannot lift the list again.
    if (!inputBarView_ || inputBarView_->isHidden())
        return;
    if (auto bottom = bottomConstraint())
        bottom->setConstant(height - wrapper.bounds().height());
    // The list ends as far above the root's bottom as the wrapper is tall: a wrapper of 300 points
    // gives -300.
    if (auto chatBottom = chatViewBottomConstraint())
        chatBottom->setConstant(-wrapper.bounds().height());
    view()->layoutIfNeeded();
    // The scroll waits for the next turn of the main queue, after the new layout is in place, and
    // is dropped if the screen has gone.
    platform::DispatchQueue::mainQueue()->async([weak = weakFrom(this)] {
        if (auto screen = weak.lock())
            screen->scrollToLastRow(false);
    });
}

// Passes the text on as it comes, with no trimming or length check here. While the comments are
// hidden the sender would not see the new line appear, so a toast says so.
void MVLiveChatViewController::inputWrapperViewSubmitWithText(QBLInputWrapperView& /*wrapper*/,
                                                              const std::string& text) {
    if (!chatSession_)
        return;
    chatSession_->sendTextWithContent(text, false, {});
    if (!isShowChatView_)
        QBToast::showText(localized(kHiddenCommentsToast));
}

// May be called again when the input switches between keyboard and panel. Showing a visible bar
// changes nothing, but the room's delegate is told each time.
void MVLiveChatViewController::didBecomeFirstResponder() {
    if (inputBarView_)
        inputBarView_->setHidden(false);
    if (auto d = delegate())
        d->chatViewControllerDidBecomeFirstResponder(*this);
}

// Undoes what inputWrapperViewHeightDidChanged() set, and lays out at once so that both
// constraints move together.
void MVLiveChatViewController::resetInputOffsets() {
    if (auto bottom = bottomConstraint())
        bottom->setConstant(0);
    if (auto chatBottom = chatViewBottomConstraint())
        chatBottom->setConstant(-kBottomBarHeight);
    view()->layoutIfNeeded();
}

// The order matters: the bar is hidden first so that height reports no longer count, then the
// offsets go to rest, and the room is told last, when the layout is settled.
void MVLiveChatViewController::didResignFirstResponder() {
    if (inputBarView_)
        inputBarView_->setHidden(true);
    resetInputOffsets();
    if (auto d = delegate())
        d->chatViewControllerDidResignFirstResponder(*this);
}

// The session sends assets, not bare images, so a camera picture is first saved to the photo album
// and then looked up by its address. From there it takes the same way as pictures chosen in the
// album. This needs album access on top of the camera's.
void MVLiveChatViewController::takePhotoWithImage(const ui::ImageRef& image) {
    if (!image)
        return;
    MVUtilsScreen::requestAccessForAlbumWithSuccessHandler([weak = weakFrom(this), image] {
        QBLPhotoHelper::writeImageToSavedPhotosAlbum(
            image, [weak](const std::optional<std::string>& assetUrl, const auto&...) {
                auto screen = weak.lock();
                if (!screen)
                    return;
                // A failed save brings no address and a failed lookup no asset; both end in the
                // same toast and nothing is sent.
                auto asset = assetUrl ? QBAssetsHelper::sharedInstance()->getAssetFromURL(*assetUrl) : nullptr;
                if (!asset) {
                    QBToast::showText(localized("发送失败"));
                    return;
                }
                screen->sendAssets({asset});
            });
    });
}

void MVLiveChatViewController::selectedAssetsArray(const std::vector<std::shared_ptr<QBLAsset>>& assets) {
    sendAssets(assets);
}

// Camera and album pictures meet here. The event is recorded once for a batch, not for each
// picture, and an empty batch records nothing.
void MVLiveChatViewController::sendAssets(const std::vector<std::shared_ptr<QBLAsset>>& assets) {
    if (!chatSession_ || assets.empty())
        return;
    chatSession_->sendImagesWithAssetArray(assets, false, nullptr);
    chatBothEvents("s_tag_发送图片成功", "t_tag_发送图片成功");
}

// --- rows ---

std::shared_ptr<MVUserModel> MVLiveChatViewController::personWithMessage(const MVChatMessage& message) {
    if (!message.isSend())
        return message.peerUser;
    auto user = MVUserModel::create();
    user->mid = QBAccountService::shared()->mid();
    auto account = MVAccountManager::sharedManager();
    user->name = account->name();
    user->avatarThumbUrl = account->avatarThumbUrl();
    user->avatarOriUrl = account->avatarOriUrl();
    user->identityType = static_cast<int>(account->identityType());
    return user;
}

// Decides whether the menu offers removal. In a live owned by user 3 with assistant 7, the
// assistant may remove 9 but neither 3 nor 7, while the owner may remove 7 and 9.
bool MVLiveChatViewController::canRemovePerson(const MVLiveModel& live, const MVUserModel& person) {
    if (!live.isOwner() && !live.isAssistant())
        return false;
    // Nobody removes themself; an assistant does not remove the owner.
    if (person.mid == QBAccountService::shared()->mid())
        return false;
    return live.isOwner() || person.mid != live.ownerId;
}

// The event is recorded only when there is a page to show.
void MVLiveChatViewController::presentPersonPage(const std::shared_ptr<MVUserModel>& person) {
    auto page = MVPageJumpHelper::userDetailControllerWithUser(person);
    if (!page)
        return;
    presentViewController(std::make_shared<MVNavigationController>(page), true);
    teacherEvent("t_tag_点击查看用户详情");
}

void MVLiveChatViewController::nameClickedAtCell(MVLiveChatCell& /*cell*/,
                                                 const std::shared_ptr<MVChatMessage>& message) {
    if (!message)
        return;
    teacherEvent("t_tag_点击用户昵称");
    // Typing ends before a page or a sheet comes up.
    view()->endEditing(true);
    auto person = personWithMessage(*message);
    if (!person)
        return;
    auto live = liveSession_ ? liveSession_->live() : nullptr;
    // Without the owner's or an assistant's rights the sheet would offer just the details and
    // cancel, so the page opens directly.
    if (!live || (!live->isOwner() && !live->isAssistant())) {
        presentPersonPage(person);
        return;
    }
    // The entries hold the screen weakly and the person strongly, so an open sheet does not keep
    // the screen alive.
    auto weak = weakFrom(this);
    QBActionSheetHelper::Items items;
    items.push_back(
        std::make_shared<QBActionSheetItem>(localized("查看详情"), QBActionSheetItem::kTypeNormal, [weak, person] {
            if (auto screen = weak.lock())
                screen->presentPersonPage(person);
        }));
    if (canRemovePerson(*live, *person))
        items.push_back(std::make_shared<QBActionSheetItem>(localized("移出直播间"), QBActionSheetItem::kTypeNormal,
                                                            [weak, person] {
                                                                if (auto screen = weak.lock())
                                                                    screen->confirmRemovePerson(person);
                                                            }));
    items.push_back(std::make_shared<QBActionSheetItem>(localized("取消"), QBActionSheetItem::kTypeCancel, nullptr));
    QBActionSheetHelper::actionSheetWithTitle(person->nickname(), items)->show();
}

// Needs a person that is not null; nameClickedAtCell() has made sure of that. The two ids are
// copied, so the request and its toasts do not depend on the screen still being there when the
// alert is answered.
void MVLiveChatViewController::confirmRemovePerson(const std::shared_ptr<MVUserModel>& person) {
    const int64_t liveId = liveSession_ ? liveSession_->liveId() : 0;
    const int64_t userId = person->mid;
    MVAlertViewHelper::alertViewWithTitle(
        localized("提示"), MVLiveLayout::format(kRemoveConfirmFormat, {person->nickname()}), localized("取消"),
        localized("确认移出"), nullptr, [liveId, userId] {
            MVLiveRequest::removeUserWithLiveId(
                liveId, userId,
                [] {
                    QBToast::showText(localized("移出成功"));
                    teacherEvent("t_tag_移出直播间（实际移出才算）");
                },
                [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
        });
}

// Built anew for each tap. Both hooks go through a weak pointer, so an action that finishes after
// the screen has gone finds a null session and presents nothing.
MVChatRowActions MVLiveChatViewController::rowActions() {
    auto weak = weakFrom(this);
    return MVChatRowActions(
        [weak]() -> std::shared_ptr<MVChatSessionBase> {
            auto screen = weak.lock();
            return screen ? screen->chatSession_ : nullptr;
        },
        [weak](const std::shared_ptr<ui::ViewController>& shown) {
            if (auto screen = weak.lock())
                screen->presentViewController(shown, true);
        });
}

void MVLiveChatViewController::resendClickedAtCell(MVLiveChatCell& /*cell*/,
                                                   const std::shared_ptr<MVChatMessage>& message) {
    rowActions().resend(message, false);
}

// Collects the addresses from the whole list, so the browser can page through other messages'
// pictures. The tapped row is recognised by isEqual(), not by its address in memory. Without a
// session the result is an empty list and index 0.
std::pair<std::vector<std::string>, size_t>
MVLiveChatViewController::imageUrlsWithMessage(const MVChatMessage& message) const {
    if (!chatSession_)
        return {};
    return MVChatRowActions::imageUrls(chatSession_->chatMessageList,
                                       [&message](const MVChatMessage& row) { return row.isEqual(message); });
}

void MVLiveChatViewController::imageClickedAtCell(MVLiveChatCell& /*cell*/,
                                                  const std::shared_ptr<MVChatMessage>& message) {
    if (!message)
        return;
    auto [urls, index] = imageUrlsWithMessage(*message);
    // Made on the first tap and kept in a member, so it lives on while the browser is open and
    // serves later taps too.
    if (!photoBrowserHelper_)
        photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    photoBrowserHelper_->setImagesWithImageUrls(urls, index, true, shared_from_this());
    chatBothEvents("s_tag_点击图片", "t_tag_点击图片");
}

void MVLiveChatViewController::copyAtCell(MVLiveChatCell& /*cell*/, const std::string& text) {
    MVChatRowActions::copy(text);
}

void MVLiveChatViewController::translateAtCell(MVLiveChatCell& /*cell*/,
                                               const std::shared_ptr<MVChatMessage>& message) {
    rowActions().translate(message);
}

void MVLiveChatViewController::hideTranslatedTextAtCell(MVLiveChatCell& /*cell*/,
                                                        const std::shared_ptr<MVChatMessage>& message) {
    rowActions().hideTranslation(message);
}

// A live's line joins the draft note of the one-to-one conversation with the live's owner.
void MVLiveChatViewController::appendNoteAtCell(MVLiveChatCell& /*cell*/,
                                                const std::shared_ptr<MVChatMessage>& message) {
    if (!message)
        return;
    auto live = liveSession_ ? liveSession_->live() : nullptr;
    auto owner = live ? live->owner : nullptr;
    // The live may carry only its owner's id. A user with just that id filled in then stands for
    // the conversation, and an id of zero or less counts as no owner.
    if (!owner && live && live->ownerId > 0) {
        owner = MVUserModel::create();
        owner->mid = live->ownerId;
    }
    // The append happens inside this condition: it is not tried without an owner, and when it
    // fails the method ends here.
    if (!owner || !MVMyNoteManager::sharedManager()->appendDraftNoteWithMessage(message, owner))
        return;
    // The session hears of the line only after the draft has taken it.
    if (chatSession_)
        chatSession_->hasAppendNoteTextMessage(message);
}
