/*
 * Runs a live room for a viewer: lays its controls over the base screen, binds a spectator session
 * to them, and turns session callbacks, notifications and taps into changes on screen. A working
 * room comes from initWithLive, which attaches the session, delegate and observers that the
 * constructor leaves out. Loading the view builds the controls and enters the room; after that,
 * status changes steer the tip, the follow button and the head view. A confirmed exit, a cancelled
 * sheet, a removal and a connecting call meet in leaveAndClose, which closing_ limits to one run.
 */
#include "LiveUI/MVLiveViewerRoomViewController.h"

#include "LiveUI/MVLiveDetailRules.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveRoutes.h"
#include "LiveUI/MVLiveStyle.h"

#include "Live/MVLiveRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Call/MVCallManager.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "People/MVCallStatusNotification.h"
#include "People/MVUserActionRequest.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "PeopleUI/MVTeacherDetailView.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

constexpr double kHeadLeft = 15;
constexpr double kHeadTop = 10;
constexpr double kHeadWidth = 150;
constexpr double kFollowWidth = 120;
constexpr double kFollowHeight = 36;
// Below the centre, under the tip in its raised position.
constexpr double kFollowCentreOffset = -20;

// Each action is counted twice, once for the student page and once for the teacher page, so a
// single tag ends up under both an "s_tag_" and a "t_tag_" name.
void viewerEvents(const std::string& tag) {
    MVAnalyticsHelper::studentEvent(MVSpectatorLiveViewController::kStudentPage, "s_tag_" + tag);
    MVAnalyticsHelper::teacherEvent(MVSpectatorLiveViewController::kTeacherPage, "t_tag_" + tag);
}

// buildViews sizes the head view with this and buildUI halves it for the corner radius; both must
// use the same value or the ends are no longer round.
double headHeight() {
    return ui::Screen::main().isPad() ? MVSpectatorLiveViewController::kHeadHeightPad
                                      : MVSpectatorLiveViewController::kHeadHeight;
}

} // namespace

// The wiring lives here and not in the constructor because the delegate and the observers need a
// shared_ptr to the finished screen. The session has to be set before the view loads, since
// loading enters the room through it.
std::shared_ptr<MVSpectatorLiveViewController>
MVSpectatorLiveViewController::initWithLive(const std::shared_ptr<MVLiveModel>& live,
                                            std::shared_ptr<MVLivePlayerKitProtocol> kit) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVSpectatorLiveViewController>(live);
    auto session = MVLiveSpectatorSession::initWithLive(live, std::move(kit));
    screen->setLiveSession(session);
    session->setDelegate(std::static_pointer_cast<MVLiveSpectatorSessionDelegate>(screen));
    std::weak_ptr<MVSpectatorLiveViewController> weak = screen;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The callbacks hold the screen weakly. observers_ is cleared only in the destructor, so a
    // strong capture here could keep the screen from ever getting there.
    auto observe = [&](const std::string& name, void (MVSpectatorLiveViewController::*handler)()) {
        screen->observers_.push_back(center.addObserver(name, nullptr, [weak, handler](const platform::Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        }));
    };
    // Same as observe, but hands the notification on, for the handlers that read values from its
    // userInfo.
    auto observeNotice = [&](const std::string& name,
                             void (MVSpectatorLiveViewController::*handler)(const platform::Notification&)) {
        screen->observers_.push_back(
            center.addObserver(name, nullptr, [weak, handler](const platform::Notification& notification) {
                if (auto self = weak.lock())
                    ((*self).*handler)(notification);
            }));
    };
    observeNotice(kMVCallManagerCallStatusChangedNotification, &MVSpectatorLiveViewController::callStatusChanged);
    observe(kNotificationAccountAccountWillSignOut, &MVSpectatorLiveViewController::accountWillSignOut);
    observe(platform::Application::DidEnterBackgroundNotification, &MVSpectatorLiveViewController::didEnterBackground);
    observe(platform::Application::WillEnterForegroundNotification,
            &MVSpectatorLiveViewController::willEnterForeground);
    observeNotice(kGlobalNotificationFollowStatusUpdate, &MVSpectatorLiveViewController::followStatusUpdate);
    return screen;
}

MVSpectatorLiveViewController::MVSpectatorLiveViewController(const std::shared_ptr<MVLiveModel>& live)
    : MVLiveBaseViewController(live) {}

MVSpectatorLiveViewController::~MVSpectatorLiveViewController() {
    // The weak pointers in the callbacks have already expired at this point, so no handler can
    // start on a room that is being destroyed.
    observers_.clear();
    // A room taken away without closing (the window's back key pops it directly) must not keep playing, beating
    // and counting the viewer in the room with no screen left.
    if (auto session = spectatorSession())
        session->LeaveLiveRoom();
}

// The cast is unchecked: setLiveSession must only be given an MVLiveSpectatorSession on this
// screen. A missing session stays null, which is why callers test the result.
std::shared_ptr<MVLiveSpectatorSession> MVSpectatorLiveViewController::spectatorSession() const {
    MV_CHECK_MAIN_LOOP();
    return std::static_pointer_cast<MVLiveSpectatorSession>(liveSession());
}

// The base class loads first because buildUI uses infoViewController() and barView() without a
// test, so both have to be there by then.
void MVSpectatorLiveViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::viewDidLoad();
    buildUI();
    if (auto session = spectatorSession())
        session->updateLive();
}

// Creates and places the views; their colours, corners and content come afterwards in buildUI.
// Until this has run the view members are null, and showOwner, updateHeadView, updateTimeLabel and
// updateFollowButton return early on that.
void MVSpectatorLiveViewController::buildViews() {
    const auto root = view();
    const double height = headHeight();
    headView_ = ui::View::create();
    // Needed for the tap recognizer added at the end of this method, which opens the teacher's
    // page.
    headView_->setUserInteractionEnabled(true);
    headView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(headView_);
    pin(headView_, A::Left, root, A::Left, kHeadLeft);
    // Measured from the top of the root view, so the height of the custom bar is added to keep the
    // head view below it.
    pin(headView_, A::Top, root, A::Top, UIViewControllerCustomNavigationBar::kBarHeight + kHeadTop);
    ui::anchor(headView_, A::Width).equalToConstant(kHeadWidth)->setActive(true);
    ui::anchor(headView_, A::Height).equalToConstant(height)->setActive(true);

    headAvataImageView_ = ui::View::create<MVImageView>();
    headAvataImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    headAvataImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    headView_->addSubview(headAvataImageView_);
    pin(headAvataImageView_, A::Left, headView_, A::Left);
    pin(headAvataImageView_, A::Top, headView_, A::Top);
    ui::anchor(headAvataImageView_, A::Width).equalToConstant(height)->setActive(true);
    ui::anchor(headAvataImageView_, A::Height).equalToConstant(height)->setActive(true);

    headNameLabel_ = ui::View::create<ui::Label>();
    headNameLabel_->setFont(ui::Font::boldSystemFontOfSize(13));
    headNameLabel_->setTextColor(ui::Color::whiteColor());
    headTimeLabel_ = ui::View::create<ui::Label>();
    headTimeLabel_->setFont(ui::Font::systemFontOfSize(11));
    headTimeLabel_->setTextColor(ui::Color::whiteColor());
    // Stays hidden until updateTimeLabel brings a text that is not empty.
    headTimeLabel_->setHidden(true);
    for (const auto& label : {headNameLabel_, headTimeLabel_}) {
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        headView_->addSubview(label);
        pin(label, A::Left, headAvataImageView_, A::Right, 6);
        // The right inset keeps the text out of the rounded end. With a height of 36 the labels
        // get 150 - 36 - 6 - 18 = 90 points; with the pad's 46 they get 150 - 46 - 6 - 23 = 75.
        pin(label, A::Right, headView_, A::Right, -height / 2);
    }
    // The name hangs from the top and the time stands on the bottom, each inset by a tenth of the
    // height: 3.6 points at 36, 4.6 at 46.
    pin(headNameLabel_, A::Top, headView_, A::Top, height * 0.1);
    pin(headTimeLabel_, A::Bottom, headView_, A::Bottom, -height * 0.1);

    // The button fills this container, and showing or hiding is done on the container alone; the
    // button itself only changes its title, colours and enabled state.
    bnFollowContainerView_ = ui::View::create();
    bnFollowContainerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bnFollowContainerView_);
    pin(bnFollowContainerView_, A::CenterX, root, A::CenterX);
    pin(bnFollowContainerView_, A::CenterY, root, A::CenterY, kFollowCentreOffset);
    ui::anchor(bnFollowContainerView_, A::Width).equalToConstant(kFollowWidth)->setActive(true);
    ui::anchor(bnFollowContainerView_, A::Height).equalToConstant(kFollowHeight)->setActive(true);
    bnFollow_ = ui::View::create<ui::Button>();
    bnFollow_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    bnFollowContainerView_->addSubview(bnFollow_);
    MVLiveLayout::pinEdges(bnFollow_, bnFollowContainerView_);

    // The screen owns the button and the head view, and these own their handlers, so a strong
    // capture would form a cycle and the room would never be destroyed.
    auto weak = weakFrom(this);
    bnFollow_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onFollow();
        },
        ui::ControlEventTouchUpInside);
    headView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->onTeacherDetail();
    }));
}

void MVSpectatorLiveViewController::buildUI() {
    buildViews();
    auto info = infoViewController();
    // The panel gets its starting state before the room is entered, so a status reported from then
    // on overrides these values instead of being overwritten by them.
    info->setShowUserAvatarAndName(true);
    info->setIsTipInCenter(true);
    info->setTip(std::string());
    if (auto session = spectatorSession())
        session->enterLiveRoomAndWatchLiveIfCan();
    auto bar = barView();
    bar->bnReward()->setHidden(false);
    auto weak = weakFrom(this);
    bar->bnMore()->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onMore();
        },
        ui::ControlEventTouchUpInside);

    // Shown again only by a status change whose display rules ask for it.
    bnFollowContainerView_->setHidden(true);
    bnFollow_->layer().setCornerRadius(4);
    bnFollow_->setClipsToBounds(true);
    updateFollowButton();

    // Half the height turns the square avatar into a circle and the 150 point wide head view into
    // a capsule: 18 for a height of 36, 23 for 46. Clipping is needed for the picture to follow
    // the corners.
    const double radius = headHeight() / 2;
    for (const auto& view : {std::static_pointer_cast<ui::View>(headAvataImageView_), headView_}) {
        view->layer().setCornerRadius(radius);
        view->setClipsToBounds(true);
    }
    headView_->setBackgroundColor(MVLiveStyle::kOverVideo);
    showOwner();
    updateHeadView();
}

// Runs once while the UI is built and again on each info update. Without a live or an owner it
// falls back to the default head picture and an empty name, so it may be called at any time.
void MVSpectatorLiveViewController::showOwner() {
    if (!headView_)
        return;
    const auto current = live();
    const auto owner = current ? current->owner : nullptr;
    headAvataImageView_->setImageWithURL(owner ? owner->avatarThumbUrl : std::nullopt,
                                         QBSkin::sharedManager()->imageForKey(MVAvatarImageView::kDefaultHead));
    headNameLabel_->setText(owner ? owner->nickname() : std::string());
}

void MVSpectatorLiveViewController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVLiveBaseViewController::viewWillAppear(animated);
    // The sheet has to cover the whole room, so it is put on top again after the base class has
    // done its own work on appearing.
    if (payLiveTipViewController_ && isViewLoaded())
        view()->bringSubviewToFront(payLiveTipViewController_->view());
}

// The answer depends on the session's status, so it can change while the room is up;
// sessionStatusChangedWithStatusOldStatus asks for a new rotation attempt for that reason. Without
// a session the room is portrait only.
unsigned MVSpectatorLiveViewController::supportedInterfaceOrientations() const {
    MV_CHECK_MAIN_LOOP();
    const auto session = spectatorSession();
    if (session && MVLiveDetailRules::spectatorAllowsLandscape(session->status()))
        return ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscape;
    return ui::InterfaceOrientationMaskPortrait;
}

// ---- head view and time

void MVSpectatorLiveViewController::updateHeadView() {
    if (!headView_)
        return;
    // An empty URL counts as no whiteboard, just like a missing one; in both cases the information
    // panel decides.
    const auto& board = whiteBoardImageWithUrl();
    if (board && !board->empty()) {
        headView_->setHidden(true);
        return;
    }
    headView_->setHidden(infoViewController()->showUserAvatarAndName());
}

void MVSpectatorLiveViewController::updateTimeLabel(const std::string& timeString) {
    MV_CHECK_MAIN_LOOP();
    if (!headTimeLabel_)
        return;
    // While a whiteboard is up the head view is hidden, so the time is dropped and not stored. The
    // label keeps its old text until the first call after the board has gone.
    const auto& board = whiteBoardImageWithUrl();
    if (board && !board->empty())
        return;
    headTimeLabel_->setText(timeString);
    headTimeLabel_->setHidden(timeString.empty());
    updateHeadView();
}

void MVSpectatorLiveViewController::setWhiteBoardImageWithUrl(const std::optional<std::string>& url) {
    MV_CHECK_MAIN_LOOP();
    // The base class goes first because updateHeadView reads the URL back through
    // whiteBoardImageWithUrl() and has to see the new one.
    MVLiveBaseViewController::setWhiteBoardImageWithUrl(url);
    updateHeadView();
}

// ---- the session

void MVSpectatorLiveViewController::infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) {
    MV_CHECK_MAIN_LOOP();
    const auto current = session ? session->live() : nullptr;
    barView()->bnUsers()->setTitle(std::to_string(current ? current->inLiveCount : 0), ui::ControlStateNormal);
    updateFollowButton();
    // A live opened from a list may come without its owner; the refreshed one names her.
    showOwner();
    // A missing or empty URL is passed on too, which lets the head view come back once a
    // whiteboard is gone.
    if (current)
        setWhiteBoardImageWithUrl(current->whiteboardUrl);
}

void MVSpectatorLiveViewController::failureAtSession(const std::shared_ptr<MVLiveBaseSession>&,
                                                     const std::string& message) {
    MV_CHECK_MAIN_LOOP();
    QBToast::showText(message);
}

void MVSpectatorLiveViewController::userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) {
    MV_CHECK_MAIN_LOOP();
    // A viewer who is already on the way out gets neither the toast nor a second close.
    if (closing_)
        return;
    QBToast::showText(platform::localized("您被移出了直播间"));
    leaveAndClose();
}

void MVSpectatorLiveViewController::sessionStatusChangedWithStatusOldStatus(
    const std::shared_ptr<MVLiveSpectatorSession>& session, int64_t status, int64_t) {
    MV_CHECK_MAIN_LOOP();
    // Comes before the view check and the early return below, because the allowed orientations
    // follow the status even when nothing else on screen changes.
    attemptRotationToDeviceOrientation();
    if (!isViewLoaded() || !bnFollowContainerView_)
        return;
    const bool followed = session && session->isFollowed();
    const auto display = MVLiveDetailRules::spectatorDisplay(status, followed);
    // Stopping and unknown states leave everything as it is.
    if (status == MVLiveSpectatorStatusStopping || status < MVLiveSpectatorStatusWaiting ||
        status > MVLiveSpectatorStatusEnded)
        return;
    bnFollowContainerView_->setHidden(display.followHidden);
    if (!display.followHidden)
        updateFollowButton();
    auto info = infoViewController();
    info->setIsTipInCenter(display.tipPosition == MVLiveDetailRules::TipPosition::Centre);
    // A null tip means that the status has no text of its own, and the previous one stays. The
    // optional avatar flag below works the same way: no value, no change.
    if (display.tip)
        info->setTip(display.tip);
    if (display.infoAvatarAndNameShown)
        info->setShowUserAvatarAndName(*display.infoAvatarAndNameShown);
    if (display.removeWhiteboard)
        setWhiteBoardImageWithUrl(std::nullopt);
    // Still needed when no whiteboard was removed, since the panel's avatar flag may have changed
    // above and the head view must show only when the panel doesn't name the teacher.
    updateHeadView();
}

void MVSpectatorLiveViewController::sessionNeedBuy(const std::shared_ptr<MVLiveSpectatorSession>& session) {
    MV_CHECK_MAIN_LOOP();
    if (closing_)
        return;
    if (isViewLoaded())
        view()->endEditing(true);
    // One sheet at a time: a second refusal while it is up keeps the first.
    if (!payLiveTipViewController_) {
        // The sheet takes its delegate as a weak pointer while this screen holds the sheet
        // strongly, so the two don't keep each other alive.
        auto sheet = MVSpectatorPayLiveTipViewController::initWithDelegate(
            std::static_pointer_cast<MVSpectatorPayLiveTipViewControllerDelegate>(sharedFrom(this)),
            session ? session->live() : live(), referId_);
        payLiveTipViewController_ = sheet;
        sheet->addViewControllerToParentViewController(sharedFrom(this), view());
    }
    // Outside the test above, so each refusal is reported, including one that arrives while the
    // sheet is already up.
    if (const auto current = live())
        MVLiveRequest::reportSpectatorShowBuyViewLive(current);
}

// ---- the pay sheet

void MVSpectatorLiveViewController::paySuccessWithViewController(MVSpectatorPayLiveTipViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    // The purchase lifts the refusal, so the room is entered again here with the same call that
    // buildUI makes.
    if (auto session = spectatorSession())
        session->enterLiveRoomAndWatchLiveIfCan();
    controller.view()->removeFromSuperview();
    controller.removeFromParentViewController();
    // Comes last because this member may be the sheet's last owner, after which `controller` must
    // not be touched. Clearing it also lets a later sessionNeedBuy put up a new sheet.
    if (payLiveTipViewController_.get() == &controller)
        payLiveTipViewController_.reset();
}

void MVSpectatorLiveViewController::cancelWithViewController(MVSpectatorPayLiveTipViewController&) {
    MV_CHECK_MAIN_LOOP();
    // Declining to pay leaves at once, without the question that popSelf asks.
    leaveAndClose();
}

// ---- controls

void MVSpectatorLiveViewController::updateFollowButton() {
    MV_CHECK_MAIN_LOOP();
    if (!bnFollow_)
        return;
    const auto session = spectatorSession();
    if (session && session->isFollowed()) {
        // A followed teacher can't be unfollowed from here. The disabled button draws its disabled
        // state, so title and colour are set for that state as well; the other branch enables the
        // button and needs only the normal one.
        bnFollow_->setEnabled(false);
        bnFollow_->setTitle(platform::localized("已关注"), ui::ControlStateNormal);
        bnFollow_->setTitle(platform::localized("已关注"), ui::ControlStateDisabled);
        bnFollow_->setTitleColor(MVLiveStyle::kFollowedTitle, ui::ControlStateNormal);
        bnFollow_->setTitleColor(MVLiveStyle::kFollowedTitle, ui::ControlStateDisabled);
        bnFollow_->setBackgroundColor(MVLiveStyle::kRoomFollowed);
    } else {
        bnFollow_->setEnabled(true);
        bnFollow_->setTitle(platform::localized("关注主播"), ui::ControlStateNormal);
        bnFollow_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        bnFollow_->setBackgroundColor(MVLiveStyle::kRoomFollow);
    }
}

void MVSpectatorLiveViewController::onFollow() {
    MV_CHECK_MAIN_LOOP();
    auto session = spectatorSession();
    const auto current = live();
    if (!session || !current || session->isFollowed())
        return;
    // Marked as followed before the service answers, so the button reacts at once and the
    // isFollowed test above swallows a second tap. Success then has nothing left to do; failure
    // takes the mark back.
    session->setIsFollowed(true);
    updateFollowButton();
    auto weak = weakFrom(this);
    MVUserActionRequest::followTeacherWithTeacherId(
        current->ownerId, [](auto&&...) {},
        [weak](const QBError& error) {
            // Shown before the weak pointer is tested, so the viewer learns of the failure even
            // when the room is gone by then.
            QBToast::showText(error.errMessage.value_or(""));
            auto self = weak.lock();
            if (!self)
                return;
            if (auto session = self->spectatorSession())
                session->setIsFollowed(false);
            self->updateFollowButton();
        });
}

void MVSpectatorLiveViewController::onTeacherDetail() {
    MV_CHECK_MAIN_LOOP();
    const auto current = live();
    // Both the live and its owner may be missing; the tap then does nothing until an info update
    // brings the owner.
    if (!current || !current->owner)
        return;
    auto page = std::make_shared<MVTeacherDetailController>(current->owner);
    live_ui::pushHidingBottomBar(navigationController(), page);
}

void MVSpectatorLiveViewController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    if (isViewLoaded())
        view()->endEditing(true);
    auto weak = weakFrom(this);
    // Only the confirm button has a handler. It is bound weakly, so an alert that outlives the
    // room calls nothing.
    MVAlertViewHelper::alertViewWithTitle(platform::localized("确定退出直播么?"), std::string(),
                                          platform::localized("取消"), platform::localized("确定"), nullptr,
                                          platform::weakCall(weak, &MVSpectatorLiveViewController::leaveAndClose));
}

void MVSpectatorLiveViewController::leaveAndClose() {
    if (closing_)
        return;
    // Set before leaving the session, so that a callback or a second exit arriving during the
    // steps below finds the room closing and returns.
    closing_ = true;
    // The destructor leaves the session again, so LeaveLiveRoom has to bear being called twice.
    if (auto session = spectatorSession())
        session->LeaveLiveRoom();
    // Names the base version on purpose: the override in this class would ask the viewer to
    // confirm again.
    MVLiveBaseViewController::popSelf();
}

void MVSpectatorLiveViewController::onMore() {
    MV_CHECK_MAIN_LOOP();
    viewerEvents("点右上角更多");
    auto self = sharedFrom(this);
    using Item = QBActionSheetItem;
    // Built anew for each tap, so the comments row offers the opposite of the current state: with
    // isHideText_ false it reads "隐藏评论".
    QBActionSheetHelper::Items items = {
        std::make_shared<Item>(platform::localized("查看详情"), Item::kTypeNormal, self,
                               &MVSpectatorLiveViewController::showDetail),
        std::make_shared<Item>(platform::localized(isHideText_ ? "显示评论" : "隐藏评论"), Item::kTypeNormal, self,
                               &MVSpectatorLiveViewController::switchComments),
        std::make_shared<Item>(platform::localized("举报"), Item::kTypeNormal, self,
                               &MVSpectatorLiveViewController::reportLive),
        std::make_shared<Item>(platform::localized("取消"), Item::kTypeCancel, nullptr)};
    QBActionSheetHelper::actionSheetWithTitle(std::string(), items)->show();
}

void MVSpectatorLiveViewController::showDetail() {
    const auto current = live();
    if (!current)
        return;
    viewerEvents("点击查看直播详情");
    // The detail screen is made by its class name through the registry, and nothing is presented
    // when the registry returns null.
    auto screen = MVScreenRegistry::makeScreen(kDetailClassName, live_ui::detailArguments(current->liveId));
    if (!screen)
        return;
    // As the root of a newly presented navigation controller the page has no screen to go back to,
    // so it needs a dismiss button of its own.
    if (auto page = std::dynamic_pointer_cast<MVViewController>(screen))
        page->setShowDismissButton(true);
    presentViewController(std::make_shared<MVNavigationController>(screen), true);
}

void MVSpectatorLiveViewController::switchComments() {
    isHideText_ = !isHideText_;
    // The two flags are opposites: isHideText_ true means that the chat view is not shown.
    chatViewController()->setIsShowChatView(!isHideText_);
}

void MVSpectatorLiveViewController::reportLive() {
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(
        platform::localized("确定举报？"), std::string(), platform::localized("取消"), platform::localized("确定"),
        nullptr, [weak] {
            // The live is read when the viewer confirms, not when the alert opens; if the room has
            // gone in the meantime, no report is sent.
            auto self = weak.lock();
            const auto current = self ? self->live() : nullptr;
            if (!current)
                return;
            MVLiveRequest::reportReportLive(
                current, [] { QBToast::showText(platform::localized("举报成功")); },
                [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
        });
}

// ---- notifications

void MVSpectatorLiveViewController::callStatusChanged(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // The status carried by the notification wins over the manager's, which is asked only when
    // "new" is absent. With neither, the value stays 0, which is not kCallConnectingStatus, and
    // the room stays open.
    int64_t status = 0;
    if (const auto* fresh = platform::userInfoValue<int64_t>(notification.userInfo, "new"))
        status = *fresh;
    else if (auto manager = MVCallManager::sharedManager())
        status = manager->status();
    if (status == kCallConnectingStatus)
        leaveAndClose();
}

void MVSpectatorLiveViewController::accountWillSignOut() {
    MV_CHECK_MAIN_LOOP();
    // Leaves the session without popping the screen. With closing_ set, a later removal, purchase
    // request or connecting call is ignored.
    closing_ = true;
    if (auto session = spectatorSession())
        session->LeaveLiveRoom();
}

// Only reports the change; the session is neither left nor paused here. willEnterForeground is its
// counterpart.
void MVSpectatorLiveViewController::didEnterBackground() {
    MV_CHECK_MAIN_LOOP();
    if (const auto current = live())
        MVLiveRequest::reportSpectatorDidEnterBackgroundWithLive(current);
}

void MVSpectatorLiveViewController::willEnterForeground() {
    MV_CHECK_MAIN_LOOP();
    if (const auto current = live())
        MVLiveRequest::reportSpectatorWillEnterForegroundWithLive(current);
}

void MVSpectatorLiveViewController::followStatusUpdate(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    const auto* followed = platform::userInfoValue<bool>(notification.userInfo, "followStatus");
    auto session = spectatorSession();
    // A null pointer means that the notification carries no "followStatus", which differs from a
    // value of false: the first changes nothing, the second enables the follow button again.
    if (!followed || !session)
        return;
    session->setIsFollowed(*followed);
    updateFollowButton();
}
