/*
 * Runs a share from the request to the final report. Each controller goes into one live list whose
 * strong references keep it alive, and a popup or a full-page sheet gets it as delegate. The sheet
 * asks for its items by index and sends the chosen index to runItemAtIndex, which opens the friend
 * picker, copies the link or calls the social service. A share leaves the list when its sheet
 * hides or is dismissed, when the account changes, or when a later request finds its page gone.
 * Work still running after that has to hold the share itself, as the picker and the service
 * callback do.
 */
#include "ShareUI/MVShareController.h"

#include "ShareUI/MVShareSocialService.h"

#include "ChatUI/MVChatGroupController.h"
#include "ChatUI/MVChatSingleController.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatShareContent.h"
#include "ChatGroup/MVChatGroupManager.h"
#include "People/MVUserInfoManager.h"
#include "Share/MVCheckInShareContent.h"

#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "ui/Pasteboard.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace {

// State common to all shares. The strong pointers in the list own each share while its sheet is
// up; the account observer's token sits beside them because no single share could hold it.
struct LiveShares {
    std::vector<std::shared_ptr<MVShareController>> list;
    platform::NotificationToken accountToken;
};

std::shared_ptr<LiveShares> liveShares() {
    return platform::Shared<LiveShares>::get();
}

// An item may have no image name, and then it gets no image instead of a lookup with a null key.
ui::ImageRef skinImage(const char* name) {
    return name ? QBSkin::sharedManager()->imageForKey(name) : nullptr;
}

// Each screen is wrapped in a new navigation controller of its own. Without a top screen nothing
// is presented, the completion is not called, and the screen lives only as long as the caller
// holds it.
void presentFromTop(const std::shared_ptr<ui::ViewController>& screen, std::function<void()> completion = {}) {
    auto top = QBViewControllerUtils::topViewController();
    if (!top) {
        spdlog::warn("share: no screen to present from");
        return;
    }
    top->presentViewController(std::make_shared<MVNavigationController>(screen), true, std::move(completion));
}

// Reads request.page without a test, so the caller must have checked that it is set.
std::shared_ptr<MVShareReusableViewModel> headerModelOf(const MVShareRequest& request) {
    const auto& page = *request.page;
    switch (page.kind) {
    case MVSharePageHeader::Kind::CheckIn: {
        // The check-in is itself the content shared.
        std::shared_ptr<const MVCheckInShareModel> checkIn;
        // Content of another type leaves checkIn null, and the header model is still made with the
        // title and separator.
        if (auto source = std::dynamic_pointer_cast<const MVCheckInShareContent>(request.content))
            checkIn = source->checkInShare();
        return MVShareReusableViewModel::initCheckInModelViewWithTitle(page.navigationTitle, std::move(checkIn),
                                                                       page.separator);
    }
    case MVSharePageHeader::Kind::Live:
        return MVShareReusableViewModel::initLiveModelViewWithTitle(page.navigationTitle, page.imageUrl, page.rulesUrl,
                                                                    page.separator);
    case MVSharePageHeader::Kind::Default:
        break;
    }
    return MVShareReusableViewModel::initDefaultModelViewWithTitle(page.navigationTitle, page.tip, page.separator);
}

} // namespace

// Only stores its arguments. A share must be owned by a shared_ptr, since leaving the list and
// running a platform call shared_from_this; the two factories below see to that and to the live
// list.
MVShareController::MVShareController(Items items, std::shared_ptr<const MVShareContent> content, MVShareFinish finish)
    : items_(std::move(items)), shareContent_(std::move(content)), finishBlock_(std::move(finish)) {}

void MVShareController::install() {
    MV_CHECK_MAIN_LOOP();
    // The share that present returns can be dropped here because the live list already holds it.
    MVShareViewHelper::installPresenter([](const MVShareRequest& request) { present(request); });
    // The sheets of the account that signed out are its own: they end with it.
    liveShares()->accountToken = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountAccountDidChanged, nullptr, [](const platform::Notification&) { accountChanged(); });
}

// This getter and the six after it differ only in the type they look up. They give plain pointers
// that the holder does not own, so item lists can be copied and reordered freely.
const MVSharePlatformItem* MVShareController::dicWechatTimeline() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeWechatTimeline);
}
const MVSharePlatformItem* MVShareController::dicWechatSession() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeWechatSession);
}
const MVSharePlatformItem* MVShareController::dicSinaWeibo() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeSinaWeibo);
}
const MVSharePlatformItem* MVShareController::dicQzone() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeQzone);
}
const MVSharePlatformItem* MVShareController::dicQQ() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeQQ);
}
const MVSharePlatformItem* MVShareController::dicMoravinFriend() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeMoravinFriend);
}
const MVSharePlatformItem* MVShareController::dicCopyLink() {
    MV_CHECK_MAIN_LOOP();
    return MVSharePlatform::itemWithType(MVSharePlatformTypeCopyLink);
}

// With neither application installed the result is Weibo and copy link; with both there are six
// items, and copy link still comes last.
MVShareController::Items MVShareController::defaultItems() {
    MV_CHECK_MAIN_LOOP();
    const auto social = MVShareSocialService::shared();
    Items items;
    if (social.isWXAppInstalled()) {
        items.push_back(dicWechatTimeline());
        items.push_back(dicWechatSession());
    }
    items.push_back(dicSinaWeibo());
    if (social.isQQInstalled()) {
        items.push_back(dicQzone());
        items.push_back(dicQQ());
    }
    items.push_back(dicCopyLink());
    return items;
}

std::shared_ptr<MVShareController>
MVShareController::helperWithItems(Items items, std::shared_ptr<const MVShareContent> content, MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    auto controller = std::make_shared<MVShareController>(std::move(items), std::move(content), std::move(finish));
    // Listed before the sheet is shown, so that viewDidHide finds the share there to remove.
    liveShares()->list.push_back(controller);
    auto sheet = QBPopView::create<MVShareView>(std::static_pointer_cast<MVShareViewDelegate>(controller));
    // The same controller serves twice: the share view asks it for items, and the popup base tells
    // it about hiding, which is what ends its place in the list.
    sheet->setPopViewDelegate(std::static_pointer_cast<QBPopViewDelegate>(controller));
    sheet->show();
    return controller;
}

std::shared_ptr<MVShareController>
MVShareController::showShareViewControllerWithItems(Items items, std::shared_ptr<const MVShareContent> content,
                                                    std::shared_ptr<MVShareReusableViewModel> reusableViewModel,
                                                    MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    auto controller = std::make_shared<MVShareController>(std::move(items), std::move(content), std::move(finish));
    liveShares()->list.push_back(controller);
    auto page = std::make_shared<MVSharePageViewController>(
        std::static_pointer_cast<MVSharePageViewControllerDelegate>(controller), std::move(reusableViewModel));
    // pageGone and accountChanged treat a share as a popup unless this flag is set, so it and
    // page_ are filled in before the page is presented.
    controller->fullPage_ = true;
    controller->page_ = page;
    // If there is no screen to present from, the page dies at the end of this method; its
    // destructor calls left(), and that takes the share off the list again.
    presentFromTop(page);
    return controller;
}

std::shared_ptr<MVShareController> MVShareController::present(const MVShareRequest& request) {
    MV_CHECK_MAIN_LOOP();
    // The sweep comes before the new share is added, so it looks only at earlier ones.
    dropGonePages();
    auto items = defaultItems();
    // The friend item goes to the front. With both applications installed the list then has seven
    // items, the friend at index 0 and copy link at 6.
    if (request.offersChat)
        items.insert(items.begin(), dicMoravinFriend());
    if (request.page)
        return showShareViewControllerWithItems(std::move(items), request.content, headerModelOf(request),
                                                request.finish);
    return helperWithItems(std::move(items), request.content, request.finish);
}

// Returns a copy, so the caller can walk it while shares leave, and holding it keeps those shares
// alive.
std::vector<std::shared_ptr<MVShareController>> MVShareController::liveList() {
    MV_CHECK_MAIN_LOOP();
    return liveShares()->list;
}

// Does nothing if the share has already left, so it may run twice for one share. The list can hold
// the last reference: code that goes on using the share afterwards must hold one of its own, as
// accountChanged does with its copy.
void MVShareController::leaveLiveList() {
    auto& list = liveShares()->list;
    list.erase(std::remove(list.begin(), list.end(), shared_from_this()), list.end());
}

bool MVShareController::pageGone() const {
    // A popup reports its own end through viewDidHide, so it never counts as gone here.
    if (!fullPage_)
        return false;
    // The share holds its page weakly, so a page that has been destroyed shows up as an empty
    // pointer.
    auto page = page_.lock();
    if (!page)
        return true;
    // The navigation controller around the page is what was presented, so it is the one asked for
    // a presenter; the page is asked only when it has none.
    auto navigation = page->navigationController();
    const auto& presented = navigation ? std::static_pointer_cast<ui::ViewController>(navigation)
                                       : std::static_pointer_cast<ui::ViewController>(page);
    return !presented->presentingViewController();
}

// Popups and pages still presented stay in their order: a popup, a gone page and a shown page
// become the popup and the shown page.
void MVShareController::dropGonePages() {
    auto& list = liveShares()->list;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& share) { return share->pageGone(); }),
               list.end());
}

void MVShareController::accountChanged() {
    MV_CHECK_MAIN_LOOP();
    // A copy: leaving changes the list.
    const auto shares = liveShares()->list;
    for (const auto& share : shares) {
        if (!share->fullPage_)
            continue;
        // Leaving comes first; when the dismissed page later calls dismissShareViewController, the
        // second removal finds nothing to erase.
        share->leaveLiveList();
        // A page that is already gone is not dismissed again. The copied list keeps the share
        // alive through this call.
        if (auto page = share->page(); page && !share->pageGone())
            page->dismissViewControllerAnimated(false);
    }
}

// Guards every index that comes from a sheet. With four items, 0 to 3 give an item, while -1 and 4
// give null, which callers turn into no image, an empty title or no action.
const MVSharePlatformItem* MVShareController::itemAt(long index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

// The finish is optional. It is kept after a call, so running a second item from the same sheet
// reports again.
void MVShareController::report(bool success, MVSharePlatformType platform,
                               const std::optional<std::string>& error) const {
    if (finishBlock_)
        finishBlock_(success, platform, error);
}

void MVShareController::runItemAtIndex(long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    if (!item)
        return;
    // Only the friend picker and the pasteboard are handled inside the application; a type without
    // its own case goes to the social service.
    switch (item->type) {
    case MVSharePlatformTypeMoravinFriend:
        shareToFriend();
        return;
    case MVSharePlatformTypeCopyLink:
        copyLink();
        return;
    default:
        shareToSocial(item->type);
        return;
    }
}

void MVShareController::shareToFriend() {
    // The picker holds this share until a chat is picked or the picker closes.
    auto picker = std::make_shared<MVFriendListForShareController>(
        std::static_pointer_cast<MVFriendListForShareControllerDelegate>(shared_from_this()));
    presentFromTop(picker);
    // Reported now: the chat is picked later, and sending into it reports nothing more.
    report(true, MVSharePlatformTypeMoravinFriend, std::nullopt);
}

// Copying, toast and report all happen within this call, so nothing has to keep the share alive
// afterwards.
void MVShareController::copyLink() {
    // The address as the object makes it: the pasteboard takes it unescaped, for a person to read.
    const std::string address = shareContent_ ? shareContent_->shareUrlWithBaseUrl(MVUrlManager::shareBaseUrl()) : "";
    ui::Pasteboard::general().setString(address);
    QBToast::showText(platform::localized("复制成功"));
    report(true, MVSharePlatformTypeCopyLink, std::nullopt);
}

void MVShareController::shareToSocial(MVSharePlatformType platform) {
    if (!shareContent_)
        return;
    // The hub goes up before the service is called: if the answer came during the call, showing it
    // later would leave it on the screen after the hiding callback had run.
    QBHub::showHubOnWindow();
    // The result holds this share: the service may answer long after the sheet has gone.
    auto self = shared_from_this();
    const auto social = MVShareSocialService::shared();
    social.shareContent(
        shareContent_, platform,
        [self, platform](bool success, const std::optional<std::string>& errorText) {
            if (success) {
                QBToast::showText(platform::localized("分享成功"));
                self->report(true, platform, std::nullopt);
                return;
            }
            // A cancel comes without a text, and shows nothing.
            if (errorText && !errorText->empty())
                QBToast::showText(errorText);
            // The text is passed on as it came, so the finish can tell a cancel, which has none,
            // from a failure with a message.
            self->report(false, platform, errorText);
        },
        [] { QBHub::hideHud(); });
}

// ---- popup

long MVShareController::numberOfItemsInShareView(MVShareView&) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(items_.size());
}

ui::ImageRef MVShareController::shareViewImageForItemAtIndex(MVShareView&, long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    return item ? skinImage(item->imageName) : nullptr;
}

ui::ImageRef MVShareController::shareViewHighlightedImageForItemAtIndex(MVShareView&, long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    return item ? skinImage(item->highlightedImageName) : nullptr;
}

std::string MVShareController::shareViewTitleForItemAtIndex(MVShareView&, long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    return item ? item->localizedTitle() : std::string();
}

void MVShareController::shareViewDidSelectItemAtIndex(MVShareView&, long index) {
    MV_CHECK_MAIN_LOOP();
    runItemAtIndex(index);
}

// Only the list's reference goes here. A picker or a social request started from the popup holds
// its own and carries on.
void MVShareController::viewDidHide(QBPopView&) {
    MV_CHECK_MAIN_LOOP();
    leaveLiveList();
}

// ---- full page

long MVShareController::numberOfItemsInShareViewController(MVSharePageViewController&) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(items_.size());
}

ui::ImageRef MVShareController::shareViewControllerImageForItemAtIndex(MVSharePageViewController&, long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    return item ? skinImage(item->imageName) : nullptr;
}

ui::ImageRef MVShareController::shareViewControllerHighlightedImageForItemAtIndex(MVSharePageViewController&,
                                                                                  long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    return item ? skinImage(item->highlightedImageName) : nullptr;
}

std::string MVShareController::shareViewControllerTitleForItemAtIndex(MVSharePageViewController&, long index) {
    MV_CHECK_MAIN_LOOP();
    const auto* item = itemAt(index);
    return item ? item->localizedTitle() : std::string();
}

void MVShareController::shareViewControllerDidSelectItemAtIndex(MVSharePageViewController&, long index) {
    MV_CHECK_MAIN_LOOP();
    runItemAtIndex(index);
}

// Called from the page's left(), which runs its body once, whether the page was closed by its
// button, dismissed another way or destroyed.
void MVShareController::dismissShareViewController(MVSharePageViewController&) {
    MV_CHECK_MAIN_LOOP();
    leaveLiveList();
}

// ---- friend picker

void MVShareController::controllerDidSelectedChatInfoBase(MVFriendListForShareController& controller,
                                                          const std::shared_ptr<MVChatInfoBase>& chatInfo) {
    MV_CHECK_MAIN_LOOP();
    // The picker held this share; from here on only this call does.
    auto self = shared_from_this();
    // With its delegate cleared the picker cannot call back again, so one picker sends at most one
    // card. Clearing it before self is taken could destroy this share in the middle of the method.
    controller.setDelegate(nullptr);
    if (!chatInfo)
        return;
    auto manager = MVChatManager::sharedManager();
    // A picker opened before another account signed in lists the earlier account's conversations.
    if (!manager || manager->accountGeneration() != controller.accountGeneration()) {
        spdlog::warn("share: the conversation belongs to an account no longer signed in");
        return;
    }
    // Each branch fills both: the session carries the card, and the chat screen is opened
    // afterwards. The sending code below then serves both kinds of chat.
    std::shared_ptr<MVChatSessionBase> session;
    std::shared_ptr<ui::ViewController> chat;
    if (chatInfo->chatType == MVChatTypeSingle) {
        auto user = MVUserInfoManager::sharedManager()->userWithUserId(chatInfo->chatId);
        if (!user) {
            // A peer the person cache has not kept yet is still known by the entry: its id, name and picture.
            user = MVUserModel::create();
            user->mid = chatInfo->chatId;
            user->name = chatInfo->name;
            user->avatarThumbUrl = chatInfo->avatarUrl;
        }
        session = manager->sessionSingleWithUser(user, nullptr);
        chat = std::make_shared<MVChatSingleController>(user);
    } else if (chatInfo->chatType == MVChatTypeGroup) {
        nlohmann::json groupBase = {{"dialog_id", chatInfo->chatId}, {"name", chatInfo->name}};
        auto groups = MVChatGroupManager::sharedManager();
        // The entry's id and name are enough to open the chat; a group found here adds its ids.
        // Its name replaces the entry's only when not empty, so an entry "Class 3" keeps that name
        // if the group has none.
        if (auto group = groups ? groups->getChatGroupDetailWithDialogId(chatInfo->chatId) : nullptr) {
            groupBase["group_id"] = group->groupId;
            groupBase["uid"] = group->createrId;
            if (!group->name.empty())
                groupBase["name"] = group->name;
        }
        session = manager->sessionGroupWithDialogId(chatInfo->chatId, nullptr);
        chat = std::make_shared<MVChatGroupController>(groupBase);
    } else {
        return;
    }
    // Content that is missing and content that cannot go into a chat both give null here, so one
    // test covers them. The pointer stays valid because self keeps shareContent_.
    const auto* card = dynamic_cast<const MVChatShareContent*>(shareContent_.get());
    if (!session || !card) {
        spdlog::warn("share: nothing sent into the chat ({})", session ? "no card" : "no session");
        return;
    }
    session->sendShareContent(*card);
    auto picker = controller.shared_from_this();
    // The chat is presented from the completion, when the picker no longer is the top screen;
    // presented earlier, it could end up on top of the picker being dismissed. The lambda holds
    // the chat until then.
    picker->dismissViewControllerAnimated(true, [chat] { presentFromTop(chat); });
}

// Reports nothing, since shareToFriend has already reported. Clearing the delegate ends the
// picker's hold on the share, and self keeps it alive until the method returns.
void MVShareController::clickedDismissButton(MVFriendListForShareController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto self = shared_from_this();
    controller.setDelegate(nullptr);
}
