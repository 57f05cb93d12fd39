/*
 * Runs what the live rooms have in common: it builds the panels, keeps the remaining time current,
 * answers the bottom bar and marks the live on the profile. viewDidLoad calls configUI to build
 * the panels and then starts the timer, whose ticks lead through timeElapse to updateTimeLabel.
 * The session has to be set before the view loads, because the info and chat panels are made with
 * it and it is given the preview view at that point. The appear and disappear methods switch the
 * idle timer and the back swipe in pairs. A counter shared by the rooms tells which of them set
 * the mark last.
 */
#include "LiveUI/MVLiveBaseViewController.h"
#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveRewardView.h"

#include "Live/MVLiveInLiveUserListModel.h"
#include "Live/MVLiveRequest.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVProfileManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

using NavigationBar = UIViewControllerCustomNavigationBar;

// The room that set the profile's current live last.
uint64_t& lastMarkNumber() {
    // Starts at 0 and is raised before use, so the first room gets 1 and 0 stays free to mean that
    // a room holds no mark.
    static uint64_t number = 0;
    return number;
}

// Reports under both the student and the teacher page, without checking here which role the user
// has.
void bothEvents(const char* studentTag, const char* teacherTag) {
    MVAnalyticsHelper::studentEvent(MVLiveBaseViewController::kStudentPage, studentTag);
    MVAnalyticsHelper::teacherEvent(MVLiveBaseViewController::kTeacherPage, teacherTag);
}

bool isLandscape(int orientation) {
    return orientation == ui::InterfaceOrientationLandscapeLeft ||
           orientation == ui::InterfaceOrientationLandscapeRight;
}

} // namespace

// The number is drawn even when the same live object is opened twice, so two rooms on one live can
// still be told apart. From here on an earlier room's number no longer matches the counter.
MVLiveBaseViewController::MVLiveBaseViewController(const std::shared_ptr<MVLiveModel>& live)
    : timeHolder_(std::make_unique<M80TimerHolder>()), markedLive_(live), markNumber_(++lastMarkNumber()) {
    if (auto profile = MVProfileManager::sharedManager())
        profile->setCurrentLive(live);
}

// The mark is often gone by now, through popSelf or viewWillDisappear; the second call then
// returns at once.
MVLiveBaseViewController::~MVLiveBaseViewController() {
    timeHolder_->stopTimer();
    clearCurrentLive();
}

// Both the number and the live must match. If room 1 is released after room 2 opened, the counter
// reads 2, so room 1 leaves the mark alone. Setting the number to 0 makes repeated calls harmless,
// and comparing the live spares a value that other code has put on the profile since.
void MVLiveBaseViewController::clearCurrentLive() {
    if (markNumber_ == 0 || lastMarkNumber() != markNumber_)
        return;
    markNumber_ = 0;
    auto profile = MVProfileManager::sharedManager();
    if (profile && profile->currentLive() == markedLive_)
        profile->setCurrentLive(nullptr);
}

void MVLiveBaseViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    configUI();
    // Started after configUI, so a tick finds the panels built. The timer gets a weak reference,
    // so it does not keep a closed room alive.
    timeHolder_->startTimer(kTickSeconds, weakFrom(this), true);
    if (auto player = MVAudioPlayer::sharedInstance())
        player->stop();
    bothEvents("s_tag_页面进入", "t_tag_页面进入");
}

void MVLiveBaseViewController::configUI() {
    // Without a session there is no live; the title is then empty and the count 0.
    const auto current = live();
    NavigationBar::qb_navigationItem(*this)->setTitle(current && current->title ? *current->title : std::string());
    // The room's own navigation item holds this handler, so a strong reference to the room would
    // form a cycle and keep it from being released.
    NavigationBar::setLeftBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss_white_for_live"),
        platform::weakCall(weakFrom(this), [](MVLiveBaseViewController& self) { self.popSelf(); }));
    // The order of these calls sets what covers what: the bar and the info area both go in at
    // index 0, so the one made later lies behind the one made earlier.
    barView();
    chatViewController();
    infoViewController();
    auto video = videoViewController();
    // The engines draw into a clear view over the panel's placeholder picture, which would otherwise cover them;
    // it follows the video view's size, transform and mask.
    const auto& videoView = video->videoView();
    previewView_ = ui::View::create(videoView->bounds());
    previewView_->setBackgroundColor(ui::Color::clearColor());
    previewView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    videoView->addSubview(previewView_);
    // This is the only place here that hands the view over, so a session set later would have to
    // be given previewView() by its own caller.
    if (liveSession_)
        liveSession_->setAnchorVideoView(previewView_);
    barView_->bnUsers()->setTitle(std::to_string(current ? current->inLiveCount : 0), ui::ControlStateNormal);
    // Fills in the time text now instead of after the first half-second tick.
    timeElapse();
}

void MVLiveBaseViewController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewWillAppear(animated);
    NavigationBar::setStatusBarStyleLightWithAnimated(animated);
    if (auto bar = NavigationBar::qb_navigationBar(*this)) {
        UINavigationBarCustomNavigationBar::setTitleColor(*bar, ui::Color::whiteColor());
        UINavigationBarCustomNavigationBar::setItemsColor(*bar, ui::Color::whiteColor());
        UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::clearColor(), false, true);
    }
    // This is a setting of the whole application, so viewWillDisappear has to undo it or the phone
    // would stay awake on other screens.
    platform::Application::shared().setIdleTimerDisabled(true);
    // viewDidDisappear and the rotation check need the stack when navigationController() may no
    // longer return it.
    if (auto navigation = navigationController())
        lastNavigation_ = navigation;
}

void MVLiveBaseViewController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewWillDisappear(animated);
    platform::Application::shared().setIdleTimerDisabled(false);
    if (isViewLoaded())
        view()->endEditing(true);
    // Taken off the stack (the back key pops a room directly): the screen below asks in its viewWillAppear whether
    // a room is open, before this one is released.
    if (isMovingFromParentViewController())
        clearCurrentLive();
}

// The swipe recognizer belongs to the navigation controller and so is shared with the other
// screens of the stack; viewDidDisappear must turn it on again.
void MVLiveBaseViewController::viewDidAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidAppear(animated);
    if (auto navigation = navigationController())
        if (const auto& gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(false);
    attemptRotationToDeviceOrientation();
}

void MVLiveBaseViewController::viewDidDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidDisappear(animated);
    // The room may already be out of the stack: the swipe belongs to the controller it was in.
    if (auto navigation = lastNavigation_.lock())
        if (const auto& gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(true);
    attemptRotationToDeviceOrientation();
}

// Runs after the room appears and after it disappears, and asks whichever screen is on top of the
// stack by then. With no stack or no top screen, only portrait counts as allowed, so a landscape
// screen is turned back.
void MVLiveBaseViewController::attemptRotationToDeviceOrientation() {
    auto& application = platform::Application::shared();
    const int orientation = application.statusBarOrientation();
    if (!isLandscape(orientation))
        return;
    auto navigation = lastNavigation_.lock();
    auto top = navigation ? navigation->topViewController() : nullptr;
    const unsigned allowed = top ? top->supportedInterfaceOrientations() : ui::InterfaceOrientationMaskPortrait;
    // The mask has one bit per orientation, at the position of the orientation's value; a set bit
    // means the top screen accepts the present one.
    if (allowed & (1u << orientation))
        return;
    const auto size = ui::Screen::main().size();
    // The shorter side becomes the width whatever way the size is reported: 812 by 375 gives 375
    // by 812, and an upright size stays as it is.
    const ui::Size portrait{std::min(size.width, size.height), std::max(size.width, size.height)};
    application.setStatusBarOrientation(ui::InterfaceOrientationPortrait);
    ui::Screen::main().setSize(portrait);
    if (auto window = navigation ? navigation->view()->window() : nullptr)
        window->setFrame({0, 0, portrait.width, portrait.height});
    // Comes last, so the screens lay themselves out when the screen and the window already have
    // the new size.
    if (navigation)
        navigation->transitionToSize(portrait);
}

// The mark goes before the pop, so a screen that checks for an open room while it is being
// uncovered no longer finds this one.
void MVLiveBaseViewController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    clearCurrentLive();
    MVViewController::popSelf();
}

// With a start of 1000 and a duration of 3600, a time of 4570 leaves 30 seconds, and 30 / 60
// rounded up shows 1 minute. At exactly 4600 it shows 0 minutes, and after that the overtime text.
// Up to and including the start the text is empty. Without a live, start and length are both 0, so
// the overtime text results.
void MVLiveBaseViewController::timeElapse() {
    MV_CHECK_MAIN_LOOP();
    const auto current = live();
    const double now = platform::now();
    const double start = current ? static_cast<double>(current->startTime) : 0;
    const double length = current ? static_cast<double>(current->duration) : 0;
    if (now > start + length)
        timeString_ = platform::localized("已超时");
    else if (now > start)
        timeString_ = MVLiveLayout::format(
            "还剩%@分钟", {std::to_string(static_cast<int64_t>(std::ceil((start + length - now) / 60)))});
    else
        timeString_.clear();
    updateTimeLabel(timeString_);
}

// Does nothing by itself; a room overrides it to show the text. It is called on each tick, even
// when the text has not changed, so an override should stay cheap.
void MVLiveBaseViewController::updateTimeLabel(const std::string&) {
    MV_CHECK_MAIN_LOOP();
}

// The url is kept for the getter as well as passed on. Going through videoViewController() makes
// the panel if it does not exist yet.
void MVLiveBaseViewController::setWhiteBoardImageWithUrl(const std::optional<std::string>& url) {
    MV_CHECK_MAIN_LOOP();
    whiteBoardImageWithUrl_ = url;
    videoViewController()->setWhiteBoardImageWithUrl(url);
}

void MVLiveBaseViewController::onM80TimerFired(M80TimerHolder&) {
    MV_CHECK_MAIN_LOOP();
    timeElapse();
}

// The header and the bar give way while the comment field has the focus; the resign callback below
// must restore exactly what is hidden here.
void MVLiveBaseViewController::chatViewControllerDidBecomeFirstResponder(ui::ViewController&) {
    MV_CHECK_MAIN_LOOP();
    infoViewController()->view()->setHidden(true);
    barView()->setHidden(true);
}

void MVLiveBaseViewController::chatViewControllerDidResignFirstResponder(ui::ViewController&) {
    MV_CHECK_MAIN_LOOP();
    infoViewController()->view()->setHidden(false);
    barView()->setHidden(false);
}

// ---- the panels

std::shared_ptr<MVLiveVideoViewController> MVLiveBaseViewController::videoViewController() {
    MV_CHECK_MAIN_LOOP();
    // The field is filled before the panel is attached, so a call to this getter during attaching
    // finds the panel and does not make a second one. The other getters keep the same order.
    if (!videoViewController_) {
        videoViewController_ = std::make_shared<MVLiveVideoViewController>();
        videoViewController_->addViewControllerToParentViewController(sharedFrom(this), view());
    }
    return videoViewController_;
}

std::shared_ptr<MVLiveInfoViewController> MVLiveBaseViewController::infoViewController() {
    MV_CHECK_MAIN_LOOP();
    if (!infoViewController_) {
        infoViewController_ = MVLiveInfoViewController::initWithLiveSession(liveSession_);
        // Below the room's own bar, so the owner's name and the time never run under its title and buttons.
        auto area = ui::View::create();
        area->setTranslatesAutoresizingMaskIntoConstraints(false);
        area->setBackgroundColor(ui::Color::clearColor());
        // Index 0 puts the area behind what the view already holds, so the header does not cover
        // the chat panel or the bar.
        view()->insertSubviewAt(area, 0);
        MVLiveLayout::pin(area, ui::LayoutAttribute::Top, view(), ui::LayoutAttribute::Top,
                          UIViewControllerCustomNavigationBar::kBarHeight);
        for (auto edge : {ui::LayoutAttribute::Left, ui::LayoutAttribute::Right, ui::LayoutAttribute::Bottom})
            MVLiveLayout::pin(area, edge, view(), edge);
        infoViewController_->addViewControllerToParentViewController(sharedFrom(this), area);
    }
    return infoViewController_;
}

std::shared_ptr<MVLiveChatPanel> MVLiveBaseViewController::chatViewController() {
    MV_CHECK_MAIN_LOOP();
    if (!chatViewController_) {
        chatViewController_ = MVLiveChatPanel::make(liveSession_);
        // Set before attaching, so no focus change is missed once the panel is on screen.
        chatViewController_->setDelegate(std::static_pointer_cast<MVLiveChatViewControllerDelegate>(sharedFrom(this)));
        chatViewController_->addViewControllerToParentViewController(sharedFrom(this), view());
    }
    return chatViewController_;
}

std::shared_ptr<MVLiveBarView> MVLiveBaseViewController::barView() {
    MV_CHECK_MAIN_LOOP();
    if (!barView_) {
        barView_ = MVLiveBarView::liveBarView();
        barView_->addViewToSuperview(view());
        // wireBar reads barView_ directly, so the field must be set by then. Running it only on
        // creation keeps a button from getting its action twice.
        wireBar();
    }
    return barView_;
}

// The room owns the bar and its buttons, so the actions hold the room weakly to avoid a cycle. A
// tap that arrives after the room is gone does nothing. The more button gets no action here.
void MVLiveBaseViewController::wireBar() {
    auto weak = weakFrom(this);
    auto wire = [&](const std::shared_ptr<ui::Button>& button, void (MVLiveBaseViewController::*action)()) {
        if (!button)
            return;
        button->addAction(
            [weak, action](auto&&...) {
                if (auto self = weak.lock())
                    ((*self).*action)();
            },
            ui::ControlEventTouchUpInside);
    };
    wire(barView_->bnUsers(), &MVLiveBaseViewController::onUsers);
    wire(barView_->bnReward(), &MVLiveBaseViewController::onReward);
    wire(barView_->bnShare(), &MVLiveBaseViewController::onShare);
    wire(barView_->bnKeyboard(), &MVLiveBaseViewController::onKeyboard);
}

// ---- the bar's buttons

void MVLiveBaseViewController::onUsers() {
    MV_CHECK_MAIN_LOOP();
    const auto current = live();
    if (!current)
        return;
    // The count is read once: with 12 people the title stays "在线(12)" while the list is open.
    const std::string title =
        MVLiveLayout::format("%@(%@)", {platform::localized("在线"), std::to_string(current->inLiveCount)});
    // Passes the session and not the live, so the list follows when the session replaces its live.
    auto list = MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(
        MVLiveInLiveUserListModel::initWithLiveId(current->liveId), liveSession_, title);
    list->setShowDismissButton(true);
    presentViewController(std::make_shared<MVNavigationController>(list), true);
    bothEvents("s_tag_点击在线人数", "t_tag_点击在线人数");
}

void MVLiveBaseViewController::onReward() {
    MV_CHECK_MAIN_LOOP();
    auto reward = QBPopView::create<MVLiveRewardView>();
    auto weak = weakFrom(this);
    // The live is looked up when an amount is chosen, not when the pop-up opens, so the reward
    // goes to the live the session holds then. If the room or the live is gone, nothing is sent.
    reward->setLiveRewardBlock([weak](int64_t amount) {
        auto self = weak.lock();
        const auto current = self ? self->live() : nullptr;
        if (!current)
            return;
        // Neither callback uses the room, so the result is still reported after it has closed. Too
        // low a balance gets its own alert; other errors show their message, or an empty text when
        // they carry none.
        MVLiveRequest::reportSpectatorSendRewardWithLiveId(
            current->liveId, amount,
            [](const nlohmann::json&, const std::optional<std::string>&) {
                bothEvents("s_tag_打赏成功", "t_tag_打赏成功");
            },
            [](const QBError& error) {
                if (MVLiveModel::isBalanceTooLow(error))
                    MVPageJumpHelper::showNoEnoughMoneyAlert();
                else
                    QBToast::showText(error.errMessage.value_or(""));
            });
    });
    reward->show();
}

void MVLiveBaseViewController::onShare() {
    MV_CHECK_MAIN_LOOP();
    // The tap is reported even when there is no live to share.
    bothEvents("s_tag_点击分享", "t_tag_点击分享");
    if (const auto current = live())
        MVShareViewHelper::share(MVShareContentWith(current), nullptr);
}

void MVLiveBaseViewController::onKeyboard() {
    MV_CHECK_MAIN_LOOP();
    bothEvents("s_tag_点击评论", "t_tag_点击评论");
    chatViewController()->showKeyboard();
}
