/*
 * Runs the broadcaster's room: it lays its own controls over the base room, sends taps to the
 * anchor session and shows what the session reports. The session's status decides whether the
 * start button shows, whether the whiteboard can be changed and which orientations are allowed.
 * Every way out ends the session through leaveLive: a confirmed close, removal from the room,
 * sign-out, too long in the background, or destruction of the screen. closing_ keeps these paths
 * from closing the room twice, and timer_ holds the pending background close.
 */
#include "LiveUI/MVAnchorLiveViewController.h"
#include "LiveUI/MVLiveEndViewController.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "Live/MVLiveRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "MainStores/MVNewerGuideManager.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

constexpr double kStartWidth = 160;
constexpr double kStartHeight = 44;
// Negative because it is added to the root's bottom edge: the button's container ends 60 points
// above the bar.
constexpr double kStartBottom = -(MVLiveBarView::kBarHeight + 60);
constexpr double kCameraSide = 40;
constexpr double kCameraTop = 75;
constexpr double kZoomSide = 24;
constexpr double kCloseSide = 30;

std::shared_ptr<ui::Button> addButton(const std::shared_ptr<ui::View>& parent, const std::string& image) {
    auto button = ui::View::create<ui::Button>();
    if (!image.empty())
        button->setImage(QBSkin::sharedManager()->imageForKey(image), ui::ControlStateNormal);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(button);
    return button;
}

void size(const std::shared_ptr<ui::View>& view, double width, double height) {
    ui::anchor(view, A::Width).equalToConstant(width)->setActive(true);
    ui::anchor(view, A::Height).equalToConstant(height)->setActive(true);
}

// The screen owns the buttons, so an action holding the screen strongly would form a cycle and
// neither would be freed. The weak reference also makes a tap after the screen's end do nothing.
template <class F>
void onTap(const std::shared_ptr<ui::Button>& button, std::weak_ptr<MVAnchorLiveViewController> weak, F action) {
    button->addAction(
        [weak, action](auto&&...) {
            if (auto self = weak.lock())
                action(*self);
        },
        ui::ControlEventTouchUpInside);
}

} // namespace

std::shared_ptr<MVAnchorLiveViewController>
MVAnchorLiveViewController::initWithLive(const std::shared_ptr<MVLiveModel>& live,
                                         std::shared_ptr<MVLiveCaptureKitProtocol> kit) {
    MV_CHECK_MAIN_LOOP();
    // The screen must already be owned by a shared_ptr before the delegate and the observers can
    // refer to it, which is why this wiring is done here and not in the constructor.
    auto screen = std::make_shared<MVAnchorLiveViewController>(live);
    auto session = MVLiveAnchorSession::initWithLive(live, std::move(kit));
    screen->setLiveSession(session);
    session->setDelegate(std::static_pointer_cast<MVLiveAnchorSessionDelegate>(screen));
    std::weak_ptr<MVAnchorLiveViewController> weak = screen;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const std::string& name, void (MVAnchorLiveViewController::*handler)()) {
        // The returned token is kept in observers_, which ties the observation to the screen's
        // life. The block holds the screen weakly, so the notification center does not keep it
        // alive.
        screen->observers_.push_back(center.addObserver(name, nullptr, [weak, handler](const platform::Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        }));
    };
    observe(kNotificationAccountAccountWillSignOut, &MVAnchorLiveViewController::accountWillSignOut);
    observe(platform::Application::DidEnterBackgroundNotification, &MVAnchorLiveViewController::didEnterBackground);
    observe(platform::Application::WillEnterForegroundNotification, &MVAnchorLiveViewController::willEnterForeground);
    return screen;
}

MVAnchorLiveViewController::MVAnchorLiveViewController(const std::shared_ptr<MVLiveModel>& live)
    : MVLiveBaseViewController(live) {}

// The last chance to end the session. No callbacks are passed, because weak references to this
// screen can no longer be locked here. A session that has already left is skipped, so the normal
// closing paths are not repeated.
MVAnchorLiveViewController::~MVAnchorLiveViewController() {
    observers_.clear();
    if (timer_)
        timer_->invalidate();
    // A room taken away without closing (the window's back key pops it directly) must not leave a broadcast
    // running with no screen to end it.
    if (auto session = anchorSession(); session && !session->hasLeft()) {
        // The stop request goes out before leaveLive, the order the other closing paths use, and
        // only for a live that is running.
        if (session->live() && session->live()->isLiving())
            session->stopLiveWithSuccess(nullptr, nullptr);
        session->leaveLive();
    }
}

std::shared_ptr<MVLiveAnchorSession> MVAnchorLiveViewController::anchorSession() const {
    MV_CHECK_MAIN_LOOP();
    // An unchecked cast: it holds because initWithLive installs an MVLiveAnchorSession. Setting a
    // session of another type on this screen would make every use of the result undefined. A null
    // session stays null, and callers test for it.
    return std::static_pointer_cast<MVLiveAnchorSession>(liveSession());
}

void MVAnchorLiveViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::viewDidLoad();
    buildUI();
    // Comes after buildUI, because the session's reports are written into views made there.
    if (auto session = anchorSession())
        session->updateLive();
}

void MVAnchorLiveViewController::buildViews() {
    const auto root = view();
    // The container and the button are hidden independently: the chat's keyboard hides the
    // container, the session's status hides the button. The button is visible only when both allow
    // it.
    bnStartContainerView_ = ui::View::create();
    bnStartContainerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bnStartContainerView_);
    pin(bnStartContainerView_, A::CenterX, root, A::CenterX);
    pin(bnStartContainerView_, A::Bottom, root, A::Bottom, kStartBottom);
    size(bnStartContainerView_, kStartWidth, kStartHeight);
    bnStart_ = addButton(bnStartContainerView_, "");
    bnStart_->setBackgroundColor(MVPalette::kGreen);
    bnStart_->layer().setCornerRadius(kStartHeight / 2);
    bnStart_->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(17));
    bnStart_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    MVLiveLayout::pinEdges(bnStart_, bnStartContainerView_);

    bnCamera_ = addButton(root, "icon_live_camera_switch_white");
    bnCamera_->setBackgroundColor(MVLiveStyle::kOverVideo);
    bnCamera_->layer().setCornerRadius(kCameraSide / 2);
    size(bnCamera_, kCameraSide, kCameraSide);
    pin(bnCamera_, A::Top, root, A::Top, UIViewControllerCustomNavigationBar::kBarHeight + kCameraTop);
    // Kept in a field because viewWillAppear rescales its constant to the screen's width.
    cameraRightCt_ = ui::anchor(bnCamera_, A::Right).equalTo(ui::anchor(root, A::Right), -kCameraRightPer320);
    cameraRightCt_->setActive(true);

    // Over the video's thumbnail, which sits in the top-left corner while a picture is shown.
    const auto thumbnail = MVLiveVideoViewController::kPortraitThumbnail;
    zoomOutImageView_ = ui::View::create<ui::ImageView>();
    zoomOutImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_live_zoom_out_white"));
    zoomOutImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The icon is only a sign; with interaction off, touches on it pass to what lies beneath.
    zoomOutImageView_->setUserInteractionEnabled(false);
    zoomOutImageView_->setHidden(true);
    root->addSubview(zoomOutImageView_);
    size(zoomOutImageView_, kZoomSide, kZoomSide);
    // Puts the icon inside the thumbnail's lower right corner, 4 points from each edge. For a
    // thumbnail starting at x = 10 and 100 wide, the left edge is 10 + 100 - 24 - 4 = 82, so the
    // icon ends at 106, 4 short of 110.
    pin(zoomOutImageView_, A::Left, root, A::Left, thumbnail.origin.x + thumbnail.size.width - kZoomSide - 4);
    pin(zoomOutImageView_, A::Top, root, A::Top, thumbnail.origin.y + thumbnail.size.height - kZoomSide - 4);

    bnCloseWhiteBoard_ = addButton(root, "nav_button_dismiss_white_for_live");
    bnCloseWhiteBoard_->setBackgroundColor(MVLiveStyle::kOverVideo);
    bnCloseWhiteBoard_->layer().setCornerRadius(kCloseSide / 2);
    bnCloseWhiteBoard_->setHidden(true);
    size(bnCloseWhiteBoard_, kCloseSide, kCloseSide);
    // Tied to the camera button and not to the root, so it moves along when that button's right
    // margin changes.
    pin(bnCloseWhiteBoard_, A::Right, bnCamera_, A::Left, -12);
    pin(bnCloseWhiteBoard_, A::CenterY, bnCamera_, A::CenterY);

    auto weak = weakFrom(this);
    onTap(bnStart_, weak, [](MVAnchorLiveViewController& self) { self.onStart(); });
    onTap(bnCamera_, weak, [](MVAnchorLiveViewController& self) { self.onSwitch(); });
    onTap(bnCloseWhiteBoard_, weak, [](MVAnchorLiveViewController& self) { self.closeWhiteBoardTapped(); });
}

void MVAnchorLiveViewController::buildUI() {
    buildViews();
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithButton(
        *this, bnWhiteBoardImage(),
        platform::weakCall(weak, [](MVAnchorLiveViewController& self) { self.onWhiteBoardButtonTapped(); }));
    bnStart_->setTitle(platform::localized("开始直播"), ui::ControlStateNormal);
    // Hidden until the session reports the ready status. This has to precede createLive, or it
    // could hide a button that a status report had just shown.
    bnStart_->setHidden(true);
    auto info = infoViewController();
    info->setShowUserAvatarAndName(false);
    info->setIsTipInCenter(false);
    // Called once the start button exists, since sessionStatusChangedWithStatusOldStatus uses it
    // without a null check when the view is loaded.
    if (auto session = anchorSession())
        session->createLive();
    auto bar = barView();
    bar->bnReward()->setHidden(true);
    onTap(bar->bnMore(), weak, [](MVAnchorLiveViewController& self) { self.onMore(); });
    // The zoom icon appears only when the video has finished shrinking to its thumbnail;
    // setWhiteBoardImageWithUrl hides it again when the picture goes.
    videoViewController()->setVideoZoomCompleteBlock([weak] {
        if (auto self = weak.lock())
            self->zoomOutImageView_->setHidden(false);
    });
}

std::shared_ptr<ui::Button> MVAnchorLiveViewController::bnWhiteBoardImage() {
    MV_CHECK_MAIN_LOOP();
    // Made on first use, so both buildUI and the status handler can ask for it and get the same
    // button.
    if (!bnWhiteBoardImage_) {
        bnWhiteBoardImage_ = ui::View::create<ui::Button>(ui::Rect{0, 0, 44, 44});
        bnWhiteBoardImage_->setImage(QBSkin::sharedManager()->imageForKey("icon_photo_white"), ui::ControlStateNormal);
    }
    return bnWhiteBoardImage_;
}

void MVAnchorLiveViewController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::viewWillAppear(animated);
    // The margin is given for a width of 320 and grows in proportion: a 480-point screen gets 1.5
    // times kCameraRightPer320. It is negative because it runs inward from the right edge.
    cameraRightCt_->setConstant(-kCameraRightPer320 * ui::Screen::main().size().width / 320);
}

void MVAnchorLiveViewController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::viewWillDisappear(animated);
    // A pending background close does not outlast the room's time on screen, whether the room is
    // popped or merely covered.
    removeTimer();
    // The whiteboard guide points at this room's button: it goes with the room rather than over the next screen.
    if (isMovingFromParentViewController())
        if (auto guide = MVNewerGuideManager::sharedManager())
            guide->hide();
}

unsigned MVAnchorLiveViewController::supportedInterfaceOrientations() const {
    MV_CHECK_MAIN_LOOP();
    // Landscape is offered only while the broadcast is running. In the starting and reconnecting
    // states the room is limited to portrait, and sessionStatusChangedWithStatusOldStatus asks for
    // a new rotation attempt at each change.
    const auto session = anchorSession();
    const int64_t status = session ? session->status() : 0;
    if (status == MVLiveAnchorStatusLiving || status == MVLiveAnchorStatusLivingAgain)
        return ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscape;
    return ui::InterfaceOrientationMaskPortrait;
}

void MVAnchorLiveViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::viewWillTransitionToSize(size, coordinator);
    // The second block runs when the transition has ended, so the status bar's orientation is the
    // new one. Only a turn to landscape is logged.
    coordinator.animateAlongsideTransition({}, [] {
        const int orientation = platform::Application::shared().statusBarOrientation();
        if (orientation == ui::InterfaceOrientationLandscapeLeft ||
            orientation == ui::InterfaceOrientationLandscapeRight)
            MVAnalyticsHelper::teacherEvent(kPage, "t_tag_切换到横屏");
    });
}

void MVAnchorLiveViewController::updateTimeLabel(const std::string& timeString) {
    MV_CHECK_MAIN_LOOP();
    infoViewController()->setTimeString(timeString);
}

void MVAnchorLiveViewController::setWhiteBoardImageWithUrl(const std::optional<std::string>& url) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::setWhiteBoardImageWithUrl(url);
    // A missing address and an empty one both mean that no picture is shown.
    const bool shown = url && !url->empty();
    // The icon is only hidden here, never shown, because its appearance waits for the video's zoom
    // to complete. The null tests in this method allow for calls made before buildViews.
    if (!shown && zoomOutImageView_)
        zoomOutImageView_->setHidden(true);
    if (bnCloseWhiteBoard_)
        bnCloseWhiteBoard_->setHidden(!shown);
}

void MVAnchorLiveViewController::chatViewControllerDidBecomeFirstResponder(ui::ViewController& chat) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::chatViewControllerDidBecomeFirstResponder(chat);
    // Hides the container rather than the button, so the button's own flag still follows the
    // session's status while the keyboard is up.
    bnStartContainerView_->setHidden(true);
}

void MVAnchorLiveViewController::chatViewControllerDidResignFirstResponder(ui::ViewController& chat) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::chatViewControllerDidResignFirstResponder(chat);
    // Shows the container again but not necessarily the button: if the live started meanwhile, the
    // status handler has hidden the button and it stays hidden.
    bnStartContainerView_->setHidden(false);
}

// ---- the session

void MVAnchorLiveViewController::infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) {
    MV_CHECK_MAIN_LOOP();
    const auto current = session ? session->live() : nullptr;
    // Without a session or a live the count shows as 0.
    barView()->bnUsers()->setTitle(std::to_string(current ? current->inLiveCount : 0), ui::ControlStateNormal);
    // A refreshed live may carry a changed title.
    if (current && current->title)
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(*current->title);
}

void MVAnchorLiveViewController::failureAtSession(const std::shared_ptr<MVLiveBaseSession>&,
                                                  const std::string& message) {
    MV_CHECK_MAIN_LOOP();
    QBToast::showText(message);
}

void MVAnchorLiveViewController::userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) {
    MV_CHECK_MAIN_LOOP();
    // The removal can be reported while the room is already closing; a second stop and a second
    // pop would follow without this test.
    if (closing_)
        return;
    closing_ = true;
    QBToast::showText(platform::localized("您被移出了直播间"));
    if (auto session = anchorSession()) {
        // The room closes at once without asking and without an end page, so there is nothing for
        // callbacks to do.
        session->stopLiveWithSuccess(nullptr, nullptr);
        session->leaveLive();
    }
    closeRoom();
}

void MVAnchorLiveViewController::sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveAnchorSession>&,
                                                                         int64_t status, int64_t) {
    MV_CHECK_MAIN_LOOP();
    // The session gets its delegate in initWithLive, before the view is loaded, so a status can
    // arrive when the buttons do not exist yet.
    if (!isViewLoaded())
        return;
    bnStart_->setHidden(status != MVLiveAnchorStatusReady);
    // A reconnected broadcast (6) is as live as the first push: the whiteboard stays changeable.
    bnWhiteBoardImage()->setEnabled(status == MVLiveAnchorStatusLiving || status == MVLiveAnchorStatusLivingAgain);
    // The allowed orientations depend on the status, so the system has to be asked to look at them
    // again after each change.
    attemptRotationToDeviceOrientation();
    switch (status) {
    case MVLiveAnchorStatusStarting:
        infoViewController()->setTip(platform::localized("正在连接中..."));
        break;
    case MVLiveAnchorStatusReconnecting:
        infoViewController()->setTip(platform::localized("连接断开，正在重连中..."));
        break;
    case MVLiveAnchorStatusLiving:
    case MVLiveAnchorStatusLivingAgain:
        // An empty text clears the connecting or reconnecting tip. Statuses that fall to the
        // default branch leave the present tip as it is.
        infoViewController()->setTip(std::string());
        break;
    default:
        break;
    }
}

void MVAnchorLiveViewController::sessionNetworkStatusChanged(const std::shared_ptr<MVLiveAnchorSession>&,
                                                             bool isInBadNetworking) {
    MV_CHECK_MAIN_LOOP();
    // Uses the same tip as the status handler, so the later call wins: a report of a good network
    // clears whatever text is there.
    infoViewController()->setTip(isInBadNetworking ? platform::localized("网速较差，可能会影响直播") : std::string());
}

// ---- controls

void MVAnchorLiveViewController::onStart() {
    MV_CHECK_MAIN_LOOP();
    if (auto session = anchorSession())
        session->startLive();
    // Follows the start request directly and does not wait for the broadcast to be running.
    if (auto guide = MVNewerGuideManager::sharedManager())
        guide->showNewerGuideForLivePageWhiteBoard();
}

void MVAnchorLiveViewController::onSwitch() {
    MV_CHECK_MAIN_LOOP();
    if (auto session = anchorSession())
        session->switchCamera();
    MVAnalyticsHelper::teacherEvent(kPage, "t_tag_点击切换摄像头");
}

void MVAnchorLiveViewController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    // Puts the keyboard away before the question appears, and avoids loading a view just for that.
    if (isViewLoaded())
        view()->endEditing(true);
    auto weak = weakFrom(this);
    // Replaces the base class's immediate pop with a question. Cancel does nothing; confirming
    // leads to exitLiveRoom, which does the actual closing.
    MVAlertViewHelper::alertViewWithTitle(platform::localized("确定要结束本次直播吗？"), std::string(),
                                          platform::localized("取消"), platform::localized("确定"), nullptr,
                                          platform::weakCall(weak, &MVAnchorLiveViewController::exitLiveRoom));
}

void MVAnchorLiveViewController::onMore() {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    // The title names what the tap will do, so it is chosen from the state at the time the sheet
    // is opened; the action then flips isHideText_ and passes the opposite value to the chat.
    const std::string title = platform::localized(isHideText_ ? "显示评论" : "隐藏评论");
    QBActionSheetHelper::Items items = {
        std::make_shared<QBActionSheetItem>(title, QBActionSheetItem::kTypeNormal,
                                            [weak] {
                                                auto self = weak.lock();
                                                if (!self)
                                                    return;
                                                self->isHideText_ = !self->isHideText_;
                                                self->chatViewController()->setIsShowChatView(!self->isHideText_);
                                            }),
        std::make_shared<QBActionSheetItem>(platform::localized("取消"), QBActionSheetItem::kTypeCancel, nullptr)};
    QBActionSheetHelper::actionSheetWithTitle(std::string(), items)->show();
}

void MVAnchorLiveViewController::onWhiteBoardButtonTapped() {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsHelper::teacherEvent(kPage, "t_tag_点击分享图片白板");
    pickImage();
}

void MVAnchorLiveViewController::closeWhiteBoardTapped() {
    MV_CHECK_MAIN_LOOP();
    updateWhiteBoardWithImage(nullptr);
}

void MVAnchorLiveViewController::pickImage() {
    MV_CHECK_MAIN_LOOP();
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(1);
    picker->setBigImageFinishTitle(platform::localized("确定"));
    picker->setDelegate(std::static_pointer_cast<QBAssetsMultiSelectionViewControllerDelegate>(sharedFrom(this)));
    // Presents from the topmost controller, since one that is already presenting another cannot
    // present a second; the room itself is the fallback.
    auto top = QBViewControllerUtils::topViewController();
    if (!top)
        top = sharedFrom(this);
    top->presentViewController(std::make_shared<MVNavigationController>(picker), true);
}

void MVAnchorLiveViewController::assetsMultiSelectViewControllerWillCancel(
    QBAssetsMultiSelectionViewController& picker) {
    MV_CHECK_MAIN_LOOP();
    picker.dismissViewControllerAnimated(true);
}

void MVAnchorLiveViewController::assetsMultiSelectViewControllerWillComplete(
    QBAssetsMultiSelectionViewController& picker, const Assets& assets) {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsHelper::teacherEvent(kPage, "t_tag_成功分享图片白板");
    picker.dismissViewControllerAnimated(true);
    // Finishing with nothing selected leaves the whiteboard unchanged. It must be tested before
    // front(), which is undefined on an empty list.
    if (assets.empty())
        return;
    // Only the first asset is converted, in line with the picker's limit of one.
    const auto images = MVImageModel::imageModelsWithLocalAssets(Assets{assets.front()});
    if (images && !images->empty())
        updateWhiteBoardWithImage(images->front());
}

void MVAnchorLiveViewController::updateWhiteBoardWithImage(const std::shared_ptr<MVImageModel>& image) {
    MV_CHECK_MAIN_LOOP();
    auto session = anchorSession();
    if (!session)
        return;
    auto weak = weakFrom(this);
    // A null image means closing the whiteboard. In both cases the room changes its picture only
    // in the success callback, so a failed request leaves the old one in place and shows a toast.
    if (image) {
        session->setWhiteBoardWithImage(
            image,
            [weak](const std::string& url) {
                if (auto self = weak.lock())
                    self->setWhiteBoardImageWithUrl(url);
            },
            [](const QBError&) { QBToast::showText(platform::localized("设置图片白板失败，请重试")); });
    } else {
        session->closeWhiteBoardImageSuccessBlock(
            [weak] {
                if (auto self = weak.lock())
                    self->setWhiteBoardImageWithUrl(std::nullopt);
            },
            [](const QBError&) { QBToast::showText(platform::localized("关闭图片白板失败，请重试")); });
    }
}

// ---- closing

void MVAnchorLiveViewController::closeRoom() {
    // Names the base class on purpose: an unqualified popSelf would reach this class's version and
    // ask the user again.
    MVLiveBaseViewController::popSelf();
}

void MVAnchorLiveViewController::exitLiveRoom() {
    MV_CHECK_MAIN_LOOP();
    auto session = anchorSession();
    // Reached from the confirmed alert and from the background timer. Whichever comes first sets
    // closing_, and the other returns here.
    if (!session || closing_)
        return;
    closing_ = true;
    removeTimer();
    const auto current = session->live();
    // A live that is not running has nothing to stop and no results to show, so the room is left
    // and popped straight away.
    if (!current || !current->isLiving()) {
        session->leaveLive();
        closeRoom();
        return;
    }
    // Stays up until one of the two callbacks below removes it.
    QBHub::showHubOnWindow();
    auto self = sharedFrom(this);
    std::weak_ptr<MVAnchorLiveViewController> weak = self;
    session->stopLiveWithSuccess(
        [weak](int64_t enrollCount, int64_t rewardCount, int64_t income) {
            // Comes before the weak reference is locked: the hub lies on the window, so it would
            // stay there if the screen had gone in the meantime.
            QBHub::hideHud();
            auto screen = weak.lock();
            if (!screen)
                return;
            if (auto session = screen->anchorSession())
                session->leaveLive();
            // Done after the session has left and before the screen is taken out of the stack.
            screen->clearCurrentLive();
            auto end = MVLiveEndViewController::initWithInLiveUserCount(enrollCount, rewardCount, income);
            auto navigation = screen->navigationController();
            if (!navigation)
                return;
            // One animated replacement: going back from the income page skips the room, and no second stack
            // change has to wait for the push to finish.
            std::vector<std::shared_ptr<ui::ViewController>> stack;
            // Copies the stack without this room and puts the end page last: list, room becomes
            // list, end page.
            for (const auto& controller : navigation->viewControllers())
                if (controller != screen)
                    stack.push_back(controller);
            stack.push_back(end);
            navigation->setViewControllers(stack, true);
            screen->attemptRotationToDeviceOrientation();
        },
        [weak](const QBError&) {
            // A failed stop does not hold the user in the room: the session is left all the same
            // and the room pops without an end page.
            QBHub::hideHud();
            auto screen = weak.lock();
            if (!screen)
                return;
            if (auto session = screen->anchorSession())
                session->leaveLive();
            screen->closeRoom();
        });
}

void MVAnchorLiveViewController::accountWillSignOut() {
    MV_CHECK_MAIN_LOOP();
    // Set without a test, so that exitLiveRoom and userRemovedAtSession, if they come later, do
    // not stop the live again.
    closing_ = true;
    removeTimer();
    if (auto session = anchorSession()) {
        // Nothing waits for the answer, since the session is left in the next step.
        session->stopLiveWithSuccess(nullptr, nullptr);
        session->leaveLive();
    }
}

void MVAnchorLiveViewController::didEnterBackground() {
    MV_CHECK_MAIN_LOOP();
    const auto current = live();
    if (current)
        MVLiveRequest::reportAnchorDidEnterBackgroundWithLive(current);
    // Cancels an earlier timer first; replacing timer_ alone would lose the handle to it, and it
    // could still fire.
    removeTimer();
    std::weak_ptr<MVAnchorLiveViewController> weak = sharedFrom(this);
    // A single shot after kBackgroundCloseSeconds. It goes to exitLiveRoom directly, past the
    // question in popSelf, since nobody is there to answer it.
    timer_ = platform::RunLoop::main().scheduleTimer(kBackgroundCloseSeconds, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) {
            // The timer has fired and does not repeat, so its handle is dropped before
            // exitLiveRoom calls removeTimer.
            self->timer_.reset();
            self->exitLiveRoom();
        }
    });
}

void MVAnchorLiveViewController::willEnterForeground() {
    MV_CHECK_MAIN_LOOP();
    const auto current = live();
    if (current)
        MVLiveRequest::reportAnchorWillEnterForegroundWithLive(current);
    // Returning before the time is up keeps the room open; the next move to the background starts
    // a full new wait.
    removeTimer();
}

void MVAnchorLiveViewController::removeTimer() {
    MV_CHECK_MAIN_LOOP();
    // May be called with no timer pending, so the closing paths need not check first. Invalidating
    // comes before the reset, because dropping the handle alone need not stop the timer.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}
