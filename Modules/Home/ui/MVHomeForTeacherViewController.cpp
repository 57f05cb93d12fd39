/*
 * Runs a teacher's home screen: a stretching profile header over a grid of tiles, a title with the
 * connection state, a navigation bar that changes with the scroll, and floating buttons for a
 * running call and pending evaluations. viewDidLoad sets up the observers, then the fixed views,
 * then the grid. Account, profile, push, course and group notifications, like the answers with
 * recent times, lead to reloadInfo, which rebuilds title, header and tiles from the shared
 * managers. Calls go through hooks in MVTeacherHomeServices, which are checked before use as they
 * may be unset.
 */
#include "Home/MVHomeForTeacherViewController.h"
#include "platform/MainLoopChecker.h"

#include "Home/MVHomeStyle.h"
#include "Home/MVTeacherHomeFuntionCell.h"
#include "Home/MVTeacherHomeServices.h"

#include "People/MVFailureText.h"
#include "People/MVTeacherModel.h"
#include "People/MVTeacherProfileManager.h"

#include "Push/PushService/QBPushService.h"

#include "Catalogue/MVTeacherCourseManager.h"
#include "ChatGroup/MVChatGroupMyOwnerManager.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"
#include "MainStores/MVNewerGuideManager.h"
#include "RoutingUI/MVActionWebViewController.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Cell/MVHeaderTitleCollectionViewCell.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Application.h"
#include "platform/Calendar.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using nlohmann::json;
using Bar = UIViewControllerCustomNavigationBar;

namespace {

using platform::localized;

// A text of "我的播客" and a count of 3 give "我的播客(3)".
std::string countText(const char* key, int64_t count) {
    return localized(key) + "(" + std::to_string(count) + ")";
}

std::shared_ptr<MVTeacherProfileManager> teacherProfile() {
    return MVTeacherProfileManager::sharedManager();
}

// A list fetched to its end here counts itself; until then the profile's count, the service's.
int64_t countOf(const std::shared_ptr<QBListModel>& list, int64_t profileCount) {
    // With 20 entries loaded, more to come and a profile count of 35, the answer is 35; once the
    // end is reached at 34 entries it is 34. The response check keeps a list that was never
    // fetched from counting as 0.
    return list && list->response() && !list->hasMore() ? static_cast<int64_t>(list->list().size()) : profileCount;
}

} // namespace

MVTeacherHomeServices& MVTeacherHomeServices::shared() {
    MV_CHECK_MAIN_LOOP();
    return *platform::Shared<MVTeacherHomeServices>::get();
}

MVHomeForTeacherViewController::MVHomeForTeacherViewController() = default;

MVHomeForTeacherViewController::~MVHomeForTeacherViewController() = default;

long MVHomeForTeacherViewController::columns() {
    // Tiles per row: reloadInfo divides the screen's width by this and fills each grid section up
    // to a multiple of it.
    return ui::Screen::main().isPad() ? 4 : 3;
}

// Gives the time of day for a moment that falls on today and an empty string for any other day. A
// time of 9:05 today gives "09:05", the same time tomorrow gives nothing. Values below 0.001, such
// as 0, mean that there is no time to show.
std::string MVHomeForTeacherViewController::recentTime(double time) {
    if (time < 0.001)
        return {};
    const double now = platform::RunLoop::main().now();
    if (platform::Calendar::startOfDay(time) != platform::Calendar::startOfDay(now))
        return {};
    const auto parts = platform::Calendar::components(time);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", static_cast<long>(parts.hour), static_cast<long>(parts.minute));
    return text;
}

// False while there is no teacher profile. The share button is shown only when this holds.
bool MVHomeForTeacherViewController::isVerified() const {
    auto profile = teacherProfile();
    return profile && profile->verifyStatus == MVTeacherProfileManager::kVerifyApproved;
}

void MVHomeForTeacherViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    // The order matters: buildCollectionView ends up in reloadInfo, which uses the title, header
    // and evaluation button that buildUI makes.
    buildModel();
    buildUI();
    buildCollectionView();
    auto weakSelf = weakFrom(this);
    tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::WillEnterForegroundNotification, nullptr,
        platform::weakCall(weakSelf, [](MVHomeForTeacherViewController& self, const auto&) {
            self.applicationWillEnterForeground();
        })));
}

void MVHomeForTeacherViewController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    // Makes changeNavigationBar apply the look again even if the scroll position is unchanged,
    // since the screen shown in between may have set another status bar style.
    barLookApplied_ = false;
    changeNavigationBar();
    // Each appearance asks for a fresh profile; the observer of the profile update then redraws
    // the tiles.
    if (auto profile = MVProfileManager::sharedManager())
        profile->updateProfile();
    refreshNearLiveAndReserve();
}

void MVHomeForTeacherViewController::viewDidAppear(bool animated) {
    MVViewController::viewDidAppear(animated);
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
    showPhotoTipIfNeeded();
}

// The photo count is known only once the profile came in (a fresh sign-in has none yet): until then the tip
// waits for the update, while the home is on screen.
void MVHomeForTeacherViewController::showPhotoTipIfNeeded() {
    // Runs from viewDidAppear and again at each profile update. The window check keeps an update
    // that arrives while another screen covers this one from bringing up the tip there.
    auto profile = teacherProfile();
    if (!profile || !profile->hasProfileReply() || !isViewLoaded() || !view()->window())
        return;
    if (shouldShowPhotoTip())
        MVNewerGuideManager::sharedManager()->showNewerGuideForTeacherPhotoTip();
}

bool MVHomeForTeacherViewController::shouldShowPhotoTip() {
    if (!QBAccountService::shared()->isUserSignIn())
        return false;
    auto account = MVAccountManager::sharedManager();
    auto profile = teacherProfile();
    // The tip is for an account whose sign and audio brief are both filled in but whose photos are
    // still few: with 2 photos it is due, with 3 it is not.
    return !account->sign().value_or("").empty() && !account->audioBriefUrl().value_or("").empty() && profile &&
           profile->photoCount() <= 2;
}

bool MVHomeForTeacherViewController::isSignedTeacher() {
    // The signed type is the third byte of the person's flags.
    return ((MVAccountManager::sharedManager()->specialType() >> 16) & 0xFF) == 1;
}

void MVHomeForTeacherViewController::buildModel() {
    // Made before observing: a push service announces its state as it is made.
    QBPushService::sharedInstance();
    auto weakSelf = weakFrom(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The content of the notification is ignored: setHint asks the services for the current status
    // itself.
    tokens_.push_back(center.addObserver(
        kMVCallManagerCallStatusChangedNotification, nullptr,
        platform::weakCall(weakSelf, [](MVHomeForTeacherViewController& self, const auto&) { self.setHint(); })));
    // Her courses and groups change on their own screens: their counts follow at once.
    for (const char* name : {kNotificationAccountCanUpdateData, kQBPushServiceStateChangedNotification,
                             kMVProfileManagerUpdatedNotification, kMVTeacherCourseManagerUpdatedNotification,
                             kMVChatGroupMyOwnerManagerUpdatedNotification})
        tokens_.push_back(center.addObserver(name, nullptr,
                                             platform::weakCall(weakSelf, [](MVHomeForTeacherViewController& self,
                                                                             const auto&) { self.reloadInfo(); })));
    // A second observer of the profile update: the one above redraws the screen, this one shows a
    // tip that was waiting for the photo count.
    tokens_.push_back(
        center.addObserver(kMVProfileManagerUpdatedNotification, nullptr,
                           platform::weakCall(weakSelf, [](MVHomeForTeacherViewController& self, const auto&) {
                               self.showPhotoTipIfNeeded();
                           })));
}

void MVHomeForTeacherViewController::buildUI() {
    auto self = sharedFrom(this);
    navTitleView_ = std::make_shared<ui::View>(ui::Rect{0, 0, kTitleWidth, kTitleHeight});
    // These frames are only a start: layoutTitle places the label and the mark each time
    // reloadInfo sets the text.
    navTitleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, kTitleWidth, kTitleHeight});
    navTitleLabel_->setFont(ui::Font::boldSystemFontOfSize(17));
    navTitleLabel_->setTextAlignment(ui::TextAlignment::Center);
    navTitleView_->addSubview(navTitleLabel_);
    signedFlagImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect{0, (kTitleHeight - kSignedFlagSide) / 2, kSignedFlagSide, kSignedFlagSide});
    signedFlagImageView_->setImage(skinImage("icon_teacher_signed"));
    // layoutTitle reads this hidden flag to decide whether the title must leave room for the mark.
    signedFlagImageView_->setHidden(!isSignedTeacher());
    navTitleView_->addSubview(signedFlagImageView_);
    Bar::qb_navigationItem(*this)->setTitleView(navTitleView_);

    // Not added to the view here: buildCollectionView hands it to the grid as the stretching
    // header.
    userDetailView_ = MVTeacherDetailForTeacherView::detailView();
    userDetailView_->setFrame({0, 0, ui::Screen::main().size().width, MVTeacherDetailForTeacherView::viewHeight()});

    hintButton_ = std::make_shared<ui::Button>();
    hintButton_->setBackgroundColor(MVHomeStyle::kHint);
    hintButton_->setTitleColor(MVHomeStyle::kHintTitle, ui::ControlStateNormal);
    hintButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    hintButton_->addTarget(self, &MVHomeForTeacherViewController::onHint, ui::ControlEventTouchUpInside);
    view()->addSubview(hintButton_);
    // A call may already be running when the screen loads, so the hint is set now and not only at
    // the next change of status.
    setHint();

    evaluateButton_ = std::make_shared<ui::Button>();
    evaluateButton_->setTitle(localized("待评测"), ui::ControlStateNormal);
    evaluateButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    evaluateButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    evaluateButton_->setBackgroundColor(MVHomeStyle::kOfferButton);
    evaluateButton_->layer().setCornerRadius(16);
    evaluateButton_->addTarget(self, &MVHomeForTeacherViewController::onEvaluate, ui::ControlEventTouchUpInside);
    view()->addSubview(evaluateButton_);
    evaluateButtonBadgeView_ = std::make_shared<MVBadgeView>();
    view()->addSubview(evaluateButtonBadgeView_);
    if (auto profile = teacherProfile())
        evaluateButtonBadgeView_->setBadge(MVUtils::stringWithBadge(profile->unEvaluateCount, 99));

    // The call button is made only under this flag, so callButton_ may stay null, which
    // viewDidLayoutSubviews allows for.
    if (MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion())
        view()->addSubview(makeCallButton());
}

// Makes a tile whose tap reports the tag, if there is one, and then pushes the screen registered
// under the class name. The text and icon are not set here; configureItems supplies them at each
// reload.
MVCollectionViewHolderItemRef MVHomeForTeacherViewController::makeItem(const std::string& className, const char* tag) {
    auto item = std::make_shared<MVCollectionViewHolderItem>();
    auto weakSelf = weakFrom(this);
    // A std::string must not be built from a null pointer, so a missing tag becomes an empty
    // string, which the tap block reads as "no event".
    std::string analyticsTag = tag ? tag : "";
    // The screen keeps the item and the item keeps this block, so the block holds the screen
    // weakly to avoid a cycle.
    item->setCellClickedBlock([weakSelf, className, analyticsTag] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (!analyticsTag.empty())
            MVAnalyticsHelper::teacherEvent(kEvent, analyticsTag);
        self->push(className);
    });
    return item;
}

void MVHomeForTeacherViewController::buildCollectionView() {
    collectionViewHolder_ = MVCollectionViewHolder::create();
    collectionViewHolder_->addCollectionViewToSuperview(view(), sharedFrom(this));
    collectionViewHolder_->collectionView()->setBackgroundColor(MVHomeStyle::kTeacherHomeBackground);

    // The items are made once and kept. reloadInfo only chooses which of them go into the
    // sections, so the tap blocks survive every rebuild.
    itemLive = makeItem("MVTeacherMyLiveListViewController", "t_tag_点击“我的直播”");
    itemReserve = makeItem("MVTeacherReserveController", nullptr);
    itemCourse = makeItem("MVTeacherMyCourseController", nullptr);
    itemPodcast = makeItem("MVTeacherMyPodcastListViewController", nullptr);
    itemChatGroup = makeItem("MVTeacherMyChatGroupListViewController", nullptr);
    // Made by hand because its screen needs arguments, the account's own id and a title, which
    // makeItem does not pass.
    itemFollowing = std::make_shared<MVCollectionViewHolderItem>();
    itemFollowing->setCellClickedBlock([weakSelf = weakFrom(this)] {
        if (auto self = weakSelf.lock())
            self->push("MVUserFavorTeackerController",
                       {{"user_id", QBAccountService::shared()->mid()}, {"title", localized("我关注的老师")}},
                       localized("我关注的老师"));
    });
    itemOrder = makeItem("MVTeacherOrderListController", nullptr);
    // A heading row between the two grids: it has its own cell class and size and no tap block.
    // Being as wide as the screen, it takes a row to itself.
    itemDiscover = std::make_shared<MVCollectionViewHolderItem>();
    itemDiscover->setCellClass(MVCellClass{MVHeaderTitleCollectionViewCell::kClassName,
                                           [] { return MVHeaderTitleCollectionViewCell::cell(); }});
    itemDiscover->setIsFromXib(false);
    itemDiscover->setSize({ui::Screen::main().size().width, ui::Screen::main().isPad() ? 50.0 : 35.0});
    itemLiveAll = makeItem("MVAllLiveListViewController", "t_tag_点击“看直播入口”");
    itemTargetAll = makeItem("MVAllStudentTargetListViewController", nullptr);

    // Comes after the items, since reloadInfo configures them and puts them into the sections.
    reloadInfo();

    auto weakSelf = weakFrom(this);
    // Scrolling drives changeNavigationBar. While the view is in no window the callback does
    // nothing, so late scroll events cannot restyle the status bar under another screen.
    UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(
        collectionViewHolder_->collectionView(), userDetailView_, 1, [weakSelf](ui::ScrollView&) {
            auto self = weakSelf.lock();
            if (self && self->isViewLoaded() && self->view()->window())
                self->changeNavigationBar();
        });
}

// Gives each item a new block that holds its text, icon and tip by value, so a cell that scrolls
// in later shows the values of this reload. The blocks take effect when cells are configured next,
// which is why reloadInfo reloads the grid's data afterwards.
void MVHomeForTeacherViewController::configureItems() {
    auto profile = teacherProfile();
    struct Entry {
        MVCollectionViewHolderItemRef item;
        std::string text;
        const char* icon;
        std::optional<std::string> tip;
    };
    // Tiles with nullopt have no tip at all. The live and reservation tiles pass recentTime's
    // result, which is an empty string when nothing falls on today.
    const Entry entries[] = {
        {itemLive, countText("我的直播", profile->liveCount), "icon_teacher_home_live", recentTime(recentLiveTime_)},
        {itemReserve, countText("我的预约_teacher_home", profile->reserveCount), "icon_teacher_home_apointment",
         recentTime(recentReserveTime_)},
        {itemCourse, countText("我的课程", countOf(MVTeacherCourseManager::sharedManager(), profile->courseCount())),
         "icon_teacher_home_course", std::nullopt},
        {itemPodcast, countText("我的播客", profile->podcastCount()), "icon_teacher_home_podcast", std::nullopt},
        {itemChatGroup,
         countText("我的群组", countOf(MVChatGroupMyOwnerManager::sharedManager(), profile->chatGroupOwnerCount)),
         "icon_teacher_home_group", std::nullopt},
        {itemFollowing, countText("我的关注", profile->followingCount), "icon_teacher_home_following", std::nullopt},
        {itemOrder, countText("外部订单", profile->orderCount), "icon_teacher_home_order", std::nullopt},
        {itemLiveAll, localized("直播列表_teacher_home"), "icon_teacher_home_live", std::nullopt},
        {itemTargetAll, localized("学生目标"), "icon_teacher_home_target", std::nullopt},
    };
    for (const auto& entry : entries) {
        auto image = skinImage(entry.icon);
        entry.item->setConfigCellBlock([text = entry.text, image, tip = entry.tip](const auto& cell) {
            if (auto tile = std::dynamic_pointer_cast<MVTeacherHomeFuntionCell>(cell))
                tile->setCellWithText(text, image, tip);
        });
    }
    itemDiscover->setConfigCellBlock([](const auto& cell) {
        if (auto title = std::dynamic_pointer_cast<MVHeaderTitleCollectionViewCell>(cell))
            title->titleLabel()->setText(localized("发现"));
    });
}

// Redraws the screen from the shared managers. The observers are in place before the grid is made,
// so an early notification has to return here without effect.
void MVHomeForTeacherViewController::reloadInfo() {
    if (!isViewLoaded() || !collectionViewHolder_)
        return;
    auto profile = teacherProfile();
    auto account = QBAccountService::shared();
    const std::string name = account->name().value_or("");
    auto push = QBPushService::sharedInstance();
    // "正在连接" needs both a push service that is missing or not ready and a profile manager status
    // of 1. In all other cases the profile's own offline setting chooses between "离线" and "在线",
    // whatever the push service says.
    const char* state = (!push || !push->isReady()) && MVProfileManager::sharedManager()->status() == 1 ? "正在连接"
                        : profile->isOffLine()                                                          ? "离线"
                                                                                                        : "在线";
    navTitleLabel_->setText(name + " · " + localized(state));
    // Follows the new text, as the label's width and the place of the mark depend on it.
    layoutTitle();

    userDetailView_->setViewWithDelegate(
        std::static_pointer_cast<MVTeacherDetailForTeacherViewDelegate>(sharedFrom(this)));
    updateShareButton();

    evaluateButtonBadgeView_->setBadge(MVUtils::stringWithBadge(profile->unEvaluateCount, 99));
    // With nothing to evaluate the badge and the button go together, and updateScrollRange below
    // then leaves no room for them.
    evaluateButtonBadgeView_->setHidden(profile->unEvaluateCount == 0);
    evaluateButton_->setHidden(profile->unEvaluateCount == 0);

    configureItems();

    const long k = columns();
    const double width = ui::Screen::main().size().width;
    // The k tiles share what k - 1 gaps leave. Rounding down keeps a row from growing wider than
    // the screen, which would push its last tile onto the next line. With a spacing of 1, a width
    // of 375 and 3 columns, a side is floor(373 / 3) = 124 and a row takes 374.
    const double side = std::floor((width - static_cast<double>(k - 1) * kSpacing) / static_cast<double>(k));
    auto gridSection = [&](std::vector<MVCollectionViewHolderItemRef> items) {
        auto section = std::make_shared<MVCollectionViewHolderSection>();
        section->setMinimumLineSpacing(kSpacing);
        section->setMinimumInteritemSpacing(kSpacing);
        section->setCellClass(MVCellClass::of<MVTeacherHomeFuntionCell>("MVTeacherHomeFuntionCell"));
        section->setIsFromXib(false);
        section->setItemSize({side, side});
        // Fills the last row: in 3 columns 5 tiles get one filler, 6 get none and 7 get two.
        while (items.size() % static_cast<size_t>(k) != 0) {
            // A filler shows an empty tile and does nothing when tapped.
            auto filler = std::make_shared<MVCollectionViewHolderItem>();
            filler->setConfigCellBlock([](const auto& cell) {
                if (auto tile = std::dynamic_pointer_cast<MVTeacherHomeFuntionCell>(cell))
                    tile->setCellWithText("", nullptr);
            });
            items.push_back(std::move(filler));
        }
        section->items() = std::move(items);
        return section;
    };
    std::vector<MVCollectionViewHolderItemRef> functions;
    // The profile decides at each reload whether the live, order and target tiles are present, so
    // a tile can appear or go while the screen is open. The five tiles added below are there
    // regardless.
    if (profile->canLive)
        functions.push_back(itemLive);
    for (const auto& item : {itemReserve, itemCourse, itemPodcast, itemChatGroup, itemFollowing})
        functions.push_back(item);
    if (profile->showOrder)
        functions.push_back(itemOrder);
    auto discover = std::make_shared<MVCollectionViewHolderSection>();
    discover->items().push_back(itemDiscover);
    std::vector<MVCollectionViewHolderItemRef> more{itemLiveAll};
    if (profile->canEnterTarget)
        more.push_back(itemTargetAll);

    auto& sections = collectionViewHolder_->sections();
    sections.clear();
    sections.push_back(gridSection(std::move(functions)));
    sections.push_back(discover);
    sections.push_back(gridSection(std::move(more)));
    // Registration comes before the reload, because the reload dequeues cells for the sections
    // just put in.
    collectionViewHolder_->registerItems();
    collectionViewHolder_->collectionView()->reloadData();
    // Comes last: the height of the content and the evaluation button's visibility may both have
    // changed above.
    updateScrollRange();
}

// Sets the grid's bottom inset so that its last row can be scrolled clear of whatever covers it,
// and so that short content can still scroll the header away. Both needs are met by the larger of
// the two values, not by their sum.
void MVHomeForTeacherViewController::updateScrollRange() {
    if (!collectionViewHolder_ || !isViewLoaded())
        return;
    auto grid = collectionViewHolder_->collectionView();
    // Brings pending layout up to date, since contentSize read right after a reload could still be
    // the old one.
    grid->layoutIfNeeded();
    const auto bounds = grid->bounds();
    // What lies over the grid's bottom: a tab bar reaching over it, and the pending-evaluations button.
    double covered = 0;
    // The bar and the grid sit in different parts of the view tree, so their edges are compared in
    // window coordinates. A grid ending at 667 under a bar starting at 618 is covered by 49
    // points; a bar that starts below the grid gives 0.
    if (auto tabs = tabBarController(); tabs && grid->window()) {
        const auto& tabBar = tabs->tabBar();
        if (tabBar && !tabBar->isHidden() && tabBar->window()) {
            const double gridBottom = grid->convertRectTo(bounds, nullptr).maxY();
            const double barTop = tabBar->convertRectTo(tabBar->bounds(), nullptr).minY();
            covered = std::max(0.0, gridBottom - barTop);
        }
    }
    // Adds the strip from the button's top down to the view's bottom: 32 of height and 15 of
    // margin, 47 in all, once viewDidLayoutSubviews has placed it.
    if (evaluateButton_ && !evaluateButton_->isHidden())
        covered += view()->bounds().maxY() - evaluateButton_->frame().minY();
    // A short grid still scrolls until its top reaches the top of the screen, the header gone under the bar.
    const double shortfall = bounds.height() - grid->contentSize().height;
    auto inset = grid->contentInset();
    // Content of 500 in a grid of 600 falls short by 100, which wins over a covered 47. Content
    // longer than the grid makes the shortfall negative, and covered wins.
    const double bottom = std::max(covered, shortfall);
    // This runs in every layout pass, so an inset that has not changed is not set again, which
    // could ask for yet another pass.
    if (inset.bottom == bottom)
        return;
    inset.bottom = bottom;
    grid->setContentInset(inset);
}

void MVHomeForTeacherViewController::layoutTitle() {
    // The name and state, then the signed mark right after the text; the pair is centred in the title view and
    // a long name is cut short rather than pushing the mark out.
    const bool mark = !signedFlagImageView_->isHidden();
    const double room = kTitleWidth - (mark ? kSignedFlagGap + kSignedFlagSide : 0);
    // The text is measured in the room left beside the mark. Rounding up keeps a fraction of a
    // point from cutting the last character: 120.3 becomes 121. The minimum holds a long name to
    // the room.
    const double textWidth = std::min(room, std::ceil(navTitleLabel_->sizeThatFits({room, kTitleHeight}).width));
    const double used = textWidth + (mark ? kSignedFlagGap + kSignedFlagSide : 0);
    const double x = std::floor((kTitleWidth - used) / 2);
    navTitleLabel_->setFrame({x, 0, textWidth, kTitleHeight});
    auto flag = signedFlagImageView_->frame();
    flag.origin.x = x + textWidth + kSignedFlagGap;
    signedFlagImageView_->setFrame(flag);
}

// Sends two independent requests. Each answer stores its own time and redraws, so one tile can
// show its tip before the other, and an answer that arrives after the screen has gone is dropped.
void MVHomeForTeacherViewController::refreshNearLiveAndReserve() {
    auto& services = MVTeacherHomeServices::shared();
    auto weakSelf = weakFrom(this);
    // Makes the callback for one of the two times: the pointer to member says which field the
    // answer is written to, so both requests share this code.
    auto answer = [weakSelf](double MVHomeForTeacherViewController::*field) {
        return [weakSelf, field](double time) {
            if (auto self = weakSelf.lock()) {
                self.get()->*field = time;
                self->reloadInfo();
            }
        };
    };
    if (services.refreshRecentLive)
        services.refreshRecentLive(answer(&MVHomeForTeacherViewController::recentLiveTime_));
    if (services.refreshRecentReserve)
        services.refreshRecentReserve(answer(&MVHomeForTeacherViewController::recentReserveTime_));
}

void MVHomeForTeacherViewController::applicationWillEnterForeground() {
    // Asks only when this screen is in front. If another one covers it, viewWillAppear makes the
    // same requests on return.
    if (QBViewControllerUtils::currentViewController().get() == this)
        refreshNearLiveAndReserve();
}

// Chooses between a clear bar with white text over the header and a white bar with dark text
// further down. It runs at each appearance and on scrolling. An offset equal to kBarSwitchOffset
// still counts as the clear look.
void MVHomeForTeacherViewController::changeNavigationBar() {
    if (!collectionViewHolder_)
        return;
    auto bar = Bar::qb_navigationBar(*this);
    if (!bar)
        return;
    const double y = collectionViewHolder_->collectionView()->contentOffset().y;
    const bool white = y > kBarSwitchOffset;
    // Every scroll asks; the bar changes only when the look does.
    if (barLookApplied_ && shareButton_ && white == barIsWhite_) {
        // The look stands, but the profile's verification may have changed since it was applied,
        // so the share button is still brought up to date.
        updateShareButton();
        return;
    }
    barIsWhite_ = white;
    barLookApplied_ = true;
    auto weakSelf = weakFrom(this);
    // Accepts and ignores whatever arguments the bar item passes to its action.
    auto share = [weakSelf](auto&&...) {
        if (auto self = weakSelf.lock())
            self->onShare();
    };
    ui::BarButtonItemRef item;
    if (barIsWhite_) {
        // Both branches set the same list of properties, so nothing of the other look remains
        // after a switch. A property added to one needs its counterpart in the other.
        bar->setBackgroundImage(nullptr);
        bar->setBarTintColor(ui::Color::whiteColor());
        bar->setHidesShadow(false);
        bar->setTranslucent(false);
        Bar::setStatusBarStyleDarkWithAnimated(false);
        navTitleLabel_->setTextColor(QBSkin::sharedManager()->colorForKey("nav_item_black"));
        item = Bar::setRightBarButtonItemWithImage(*this, skinImage("icon_share"), std::nullopt, share);
    } else {
        bar->setBackgroundImage(ui::Image::withColor(ui::Color::clearColor()));
        bar->setBarTintColor(std::nullopt);
        bar->setHidesShadow(true);
        bar->setTranslucent(true);
        Bar::setStatusBarStyleLightWithAnimated(false);
        navTitleLabel_->setTextColor(ui::Color::whiteColor());
        item = Bar::setRightBarButtonItemWithImage(*this, skinImage("icon_share"), ui::Color::whiteColor(), share);
    }
    // The bar item has just been set anew, so the button is taken from it again, and its hidden
    // state has to be applied to it. An item without a button as its custom view leaves
    // shareButton_ null, and the look is then applied again at the next call.
    shareButton_ = item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
    updateShareButton();
}

// Hides the share button from teachers who are not verified. As this may run at every scroll step,
// the bar is asked for a new layout only when the state really changes.
void MVHomeForTeacherViewController::updateShareButton() {
    if (!shareButton_)
        return;
    const bool hidden = !isVerified();
    if (shareButton_->isHidden() == hidden)
        return;
    shareButton_->setHidden(hidden);
    if (auto bar = Bar::qb_navigationBar(*this))
        bar->setNeedsLayout();
}

// Shows the strip that leads back to a running call. Status 0, or no callStatus hook, hides it; 1
// reads "正在呉叫中..." and any other value "正在语音通话...". The button is checked because the status
// observer is set up before buildUI makes it.
void MVHomeForTeacherViewController::setHint() {
    if (!hintButton_)
        return;
    auto& services = MVTeacherHomeServices::shared();
    const int64_t status = services.callStatus ? services.callStatus() : 0;
    if (status == 0) {
        hintButton_->setHidden(true);
        return;
    }
    hintButton_->setTitle(localized(status == 1 ? "正在呼叫中..." : "正在语音通话..."), ui::ControlStateNormal);
    hintButton_->setHidden(false);
}

void MVHomeForTeacherViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    hintButton_->setFrame({0, Bar::kBarHeight, bounds.size.width, 36});
    // In a view of 375 x 600 the button starts at (270, 553). The badge below starts at (348, 545)
    // and is 20 wide, so it overhangs the button's right and top edges by 8 points each.
    evaluateButton_->setFrame({bounds.size.width - 15 - 90, bounds.size.height - 15 - 32, 90, 32});
    evaluateButtonBadgeView_->setFrame({bounds.size.width - 15 - 12, bounds.size.height - 15 - 32 - 8, 20, 18});
    if (callButton_) {
        auto size = callButton_->frame().size;
        callButton_->setFrame({15, bounds.size.height - 15 - size.height, size.width, size.height});
    }
    // The grid was added after these views and would cover them, so they are raised above it. The
    // badge comes after its button to lie on top of it, and the navigation bar is raised last,
    // over all of them.
    for (const auto& front :
         {std::static_pointer_cast<ui::View>(hintButton_), std::static_pointer_cast<ui::View>(evaluateButton_),
          std::static_pointer_cast<ui::View>(evaluateButtonBadgeView_)})
        view()->bringSubviewToFront(front);
    if (callButton_)
        view()->bringSubviewToFront(callButton_);
    Bar::bringCustomNavigationBarToFrontIfNeeded(*this);
    // Needs the frames set above, since it measures from the top of the evaluation button.
    updateScrollRange();
}

const std::shared_ptr<ui::Button>& MVHomeForTeacherViewController::makeCallButton() {
    if (callButton_)
        return callButton_;
    callButton_ = std::make_shared<ui::Button>();
    callButton_->setTitle(localized("客服"), ui::ControlStateNormal);
    callButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    callButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    callButton_->setImage(skinImage("icon_call_phone"), ui::ControlStateNormal);
    callButton_->setImage(skinImage("icon_call_phone"), ui::ControlStateHighlighted);
    callButton_->setBackgroundImage(skinImage("button_online"), ui::ControlStateNormal);
    callButton_->setBackgroundImage(skinImage("button_online_hl"), ui::ControlStateHighlighted);
    // Opposite insets of the same size shift the icon 10 points to the left without resizing it;
    // the wider left content inset makes room for that.
    callButton_->setImageEdgeInsets({0, -10, 0, 10});
    callButton_->setContentEdgeInsets({0, 25, 0, 15});
    callButton_->addTarget(sharedFrom(this), &MVHomeForTeacherViewController::onCallFeedback,
                           ui::ControlEventTouchUpInside);
    // Comes after the title, image and insets, which determine the size. viewDidLayoutSubviews
    // keeps this size and sets only the position.
    callButton_->sizeToFit();
    return callButton_;
}

// The screens opened from here go through this method. A null screen or a missing navigation
// controller makes the tap do nothing.
void MVHomeForTeacherViewController::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    // Has to be set before the push, because the tab bar is hidden as part of it.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void MVHomeForTeacherViewController::push(const std::string& className, const json& arguments,
                                          const std::string& title) {
    pushScreen(MVScreenRegistry::makeScreen(className, arguments, title));
}

bool MVHomeForTeacherViewController::crownClicked() {
    auto account = MVAccountManager::sharedManager();
    // The values fill the placeholders from left to right, so the list must keep the order of the
    // template: avatar, badge, uname, badgeimg, lang. The badge number and the language code are
    // the only ones that go in without escaping.
    const std::string suffix = platform::fillPlaceholders(
        "vosel/web/share/sign.html?avatar=%@&badge=%@&uname=%@&badgeimg=%@&lang=%@",
        {stringByAddingPercentEncoding(account->avatarThumbUrl().value_or("")), std::to_string(account->hatType()),
         // The name is escaped too: a name holding "&" or "#" would otherwise break the
         // page's parameters.
         stringByAddingPercentEncoding(account->name().value_or("")),
         stringByAddingPercentEncoding(account->hatTypeImageUrl()),
         MVAppConfigManager::isChineseLanguage() ? "zh" : "en"});
    pushScreen(
        std::make_shared<MVActionWebViewController>(MVUrlManager::webUrlWithSuffix(suffix), localized("老师徽章")));
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点击老师标识");
    return true;
}

bool MVHomeForTeacherViewController::avatarClicked() {
    push("MVMyAlbumController");
    return true;
}

bool MVHomeForTeacherViewController::rateDetailClicked() {
    auto profile = teacherProfile();
    // Without a profile or its rating detail the screen is still opened, with a null JSON value in
    // place of the detail.
    json detail =
        profile && profile->rateDetail ? profile->rateDetail->propertyJSONDictionary().value_or(json()) : json();
    push("MVRateDetailViewController", {{"rateDetail", detail}, {"title", localized("详细评分")}},
         localized("详细评分"));
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点击进入详细评分");
    return true;
}

bool MVHomeForTeacherViewController::followerClicked() {
    push("MVTeacherMyFollowersController");
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点击粉丝");
    return true;
}

bool MVHomeForTeacherViewController::onlineButtonClickedWithAction(int64_t action) {
    // Any action other than kActionOnline takes the teacher offline. reloadInfo at the end updates
    // the title at once, without waiting for a notification.
    if (auto profile = teacherProfile())
        profile->setIsOffLine(action != MVOnlineButton::kActionOnline);
    MVAnalyticsHelper::teacherEvent(kEvent, action == MVOnlineButton::kActionOnline ? "t_tag_点击开始接单"
                                                                                    : "t_tag_点击停止接单");
    reloadInfo();
    return true;
}

void MVHomeForTeacherViewController::onHint(ui::Control& /*sender*/) {
    // setHint shows this button only while there is a call, so the tap leads to that call's page.
    if (auto& show = MVTeacherHomeServices::shared().showCallPage)
        show();
}

void MVHomeForTeacherViewController::onEvaluate(ui::Control& /*sender*/) {
    push("MVTeacherUnEvaluateListViewController");
}

void MVHomeForTeacherViewController::onShare() {
    // The model is made just for sharing and is given only the account's id and name; its other
    // fields stay as create() leaves them.
    auto teacher = MVTeacherModel::create();
    teacher->mid = QBAccountService::shared()->mid();
    teacher->name = QBAccountService::shared()->name();
    MVShareViewHelper::share(MVShareContentWith(teacher), nullptr);
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点击【分享】按钮");
}

void MVHomeForTeacherViewController::onCallFeedback(ui::Control& /*sender*/) {
    // The teacher's own profile, not the basic one: only it carries the price the call is made at.
    auto teacher = MVTeacherModel::create();
    teacher->mid = kSupportAccountId;
    teacher->getProfileSuccess(
        [teacher] {
            auto& services = MVTeacherHomeServices::shared();
            // The status is read when the profile arrives, not at the tap. If a call has begun in
            // the meantime its page is shown, and no second call is started.
            const int64_t status = services.callStatus ? services.callStatus() : 0;
            if (status != 0) {
                if (services.showCallPage)
                    services.showCallPage();
            } else if (services.startFreeTalkCall) {
                services.startFreeTalkCall(teacher, teacher->dealPrice);
            }
        },
        [](const QBError& error) { QBToast::showText(failureText(error.errMessage.value_or(""))); });
}
