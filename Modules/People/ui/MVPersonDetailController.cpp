/*
 * Runs the parts of a person's page that depend on scrolling and navigation. Each scroll resizes
 * the header and then recomputes the bar, and the bar's state decides whether the single tab view
 * sits in its table row or is pinned to the page. A subclass supplies the header height and the
 * test for its own kind of page, and calls makeSegments during set-up; until then the bar is left
 * alone. The voice introduction goes through the shared audio player, whose state tells a play
 * from a pause.
 */
#include "PeopleUI/MVPersonDetailController.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"
#include "MediaUI/MVAudioPlayer.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

MVAudioPlayer::Person playerPerson(const MVUserModel& user) {
    MVAudioPlayer::Person person;
    person.nickname = user.nickname();
    person.avatarThumbUrl = user.avatarThumbUrl;
    person.audioBriefUrl = user.audioBriefUrl;
    return person;
}

} // namespace

void MVPersonDetailController::makeSegments(const std::vector<std::string>& titles) {
    // shared_from_this needs the page to be owned by a shared_ptr already, so this cannot be
    // called from a constructor.
    auto self = std::dynamic_pointer_cast<MVSegmentViewDelegate>(shared_from_this());
    segmentView_ = ui::View::create<MVSegmentView>(titles, self);
    segmentCell_ = std::make_shared<MVTableViewCell>();
    segmentCell_->setSeparatorTopHidden(true);
    segmentCell_->setSeparatorMiddleHidden(true);
    segmentCell_->setSeparatorBottomHidden(true);
    segmentCell_->setEnableHighlighted(false);
    segmentView_->setFrame({0, 0, ui::Screen::main().bounds().size.width, kSegmentHeight});
    segmentCell_->contentView()->addSubview(segmentView_);
}

// Appearance

void MVPersonDetailController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    // The bar is set again on each appearance, as the colours and the status bar style may have
    // been changed by another screen meanwhile.
    changeNavigationBar();
    tableView()->reloadData();
}

void MVPersonDetailController::viewDidDisappear(bool animated) {
    MVCustomTableViewController::viewDidDisappear(animated);
    // The introduction stops with the page; other audio (a rating's recording) plays on.
    MVAudioPlayer::sharedInstance()->stopWithType(MVAudioPlayTypeVoiceBrief);
}

void MVPersonDetailController::viewDidLayoutSubviews() {
    MVCustomTableViewController::viewDidLayoutSubviews();
    layoutFloatingViews();
    // Pinned tabs stay above the table.
    if (segmentView_ && segmentView_->superview() == view())
        view()->bringSubviewToFront(segmentView_);
    // Comes last because raising the tabs would otherwise leave them above the bar.
    UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

// Navigation bar

void MVPersonDetailController::scrollViewDidScroll(ui::ScrollView& /*scrollView*/) {
    if (!tableView())
        return;
    // The header is resized first, then the bar is worked out from the same scroll offset.
    UITableViewStretchHeaderView::resizeStretchHeaderView(*tableView());
    changeNavigationBar();
}

bool MVPersonDetailController::isRootOfPresentedStack() const {
    auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().empty())
        return false;
    // The first screen of the stack decides which button and which way out the page gets. The
    // empty check above matters because front() on an empty vector is undefined.
    return isPageOfThisKind(navigation->viewControllers().front());
}

void MVPersonDetailController::setBarTitleColor(ui::NavigationBar& bar, const ui::Color& color) {
    UINavigationBarCustomNavigationBar::setTitleColor(bar, color);
}

// Safe to repeat at any offset: colours and buttons are simply set again, while the tabs move only
// when their parent has to change.
void MVPersonDetailController::changeNavigationBar() {
    // Scrolls during set-up come before the tabs exist.
    if (!isViewLoaded() || !tableView() || !segmentView_ || !segmentCell_)
        return;
    auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*this);
    if (!bar)
        return;
    auto skin = QBSkin::sharedManager();
    const double width = ui::Screen::main().bounds().size.width;
    // The switch comes when the header's lower edge passes under the bar. With a header of 300 and
    // the bar of 64 the limit is 236: at 236 the bar is still clear, at 237 it is white.
    const bool opaque = tableView()->contentOffset().y > headerHeight() - kBarHeight;
    barOpaque_ = opaque;
    // The bar keeps these callbacks and belongs to the page, so they hold the page weakly to avoid
    // a cycle.
    auto weak = weakFrom(this);
    auto more = platform::weakCall(weak, &MVPersonDetailController::onMore);
    auto dismiss = platform::weakCall(weak, &MVPersonDetailController::onDismiss);
    const char* leftImage = isRootOfPresentedStack() ? "nav_button_dismiss" : "nav_button_back";
    if (opaque) {
        UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::whiteColor(), true, false);
        UIViewControllerCustomNavigationBar::setStatusBarStyleDarkWithAnimated(false);
        setBarTitleColor(*bar, skin->colorForKey("nav_item_black"));
        UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(*this, skin->imageForKey("nav_button_more"),
                                                                            more);
        UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(*this, skin->imageForKey(leftImage),
                                                                           dismiss);
        // Scrolling calls this constantly; comparing the parent first keeps the tabs from being
        // removed and added again each time.
        if (segmentView_->superview() != view()) {
            segmentView_->removeFromSuperview();
            // In the page's coordinates the tabs start right under the bar, at 64; inside their
            // row they start at 0.
            segmentView_->setFrame({0, kBarHeight, width, kSegmentHeight});
            view()->addSubview(segmentView_);
            // A newly added subview lands on top, so the bar has to be raised above it again.
            UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
        }
        return;
    }
    UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::clearColor(), false, true);
    UIViewControllerCustomNavigationBar::setStatusBarStyleLightWithAnimated(false);
    setBarTitleColor(*bar, ui::Color::whiteColor());
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(*this, skin->imageForKey("nav_button_more"),
                                                                        ui::Color::whiteColor(), more);
    UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(*this, skin->imageForKey(leftImage),
                                                                       ui::Color::whiteColor(), dismiss);
    // The way back: the tabs return to their row, which stayed in the table all the while, so they
    // scroll with the content again.
    if (segmentView_->superview() != segmentCell_->contentView()) {
        segmentView_->removeFromSuperview();
        segmentView_->setFrame({0, 0, width, kSegmentHeight});
        segmentCell_->contentView()->addSubview(segmentView_);
    }
}

void MVPersonDetailController::onDismiss() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The same test picks the button's image, so the picture and the action agree.
    if (isRootOfPresentedStack())
        navigation->dismissViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

// Voice introduction

void MVPersonDetailController::playOrPauseBrief(MVUserBriefCell& cell, const MVUserModel& user,
                                                const std::function<void()>& counted) {
    auto player = MVAudioPlayer::sharedInstance();
    // Read before the toggle at the end, which changes the state. Running means this person's clip
    // is buffering or playing; a paused clip, or another person's clip, makes the tap count as a
    // play.
    const bool running = player->audioUrl() == user.audioBriefUrl && (player->state() == QBLAudioPlayerStateBuffering ||
                                                                      player->state() == QBLAudioPlayerStatePlaying);
    // A tap that pauses the clip is not a play.
    if (!running) {
        if (counted)
            counted();
        MVCommonRequest::reportPlayUserAudioBriefWithUser(user.mid, nullptr, nullptr);
        cell.playTimesIncrease();
    }
    player->playOrPauseBriefWithUser(playerPerson(user));
}

// Screens

void MVPersonDetailController::push(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    // A null screen, or a page outside a navigation stack, makes this do nothing, so callers need
    // not check what the registry returned.
    if (screen && navigation)
        navigation->pushViewController(screen, true);
}

void MVPersonDetailController::pushPlaceholder(const std::string& className, const nlohmann::json& arguments,
                                               const std::string& title) {
    push(MVScreenRegistry::makeScreen(className, arguments, title));
}
