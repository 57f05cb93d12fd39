/*
 * Builds the signed-in root's three navigation stacks when the view loads, then keeps its badges
 * and marks current from notifications. buildTabs installs the tabs first, applies the present
 * badge state and then subscribes, with callbacks that hold the controller weakly. The red dots
 * and the now-playing mark are subviews of the bar, made on first use and centred again by
 * placeMarks whenever the controller's view is laid out. The now-playing test is process-wide, so
 * it can be installed before any controller exists.
 */
#include "Main/MVRootTabBarController.h"

#include "Interface/Skin/MVPalette.h"
#include "MainStores/MVBadgeManager.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/TabBar.h"

#include <spdlog/spdlog.h>

namespace {

// Holds the check outside the controllers, so one installation serves each root made by a later
// sign-in.
struct NowPlayingHook {
    MVRootTabBarController::NowPlayingCheck check;
};

struct TabEntry {
    std::string className;
    // The items show no titles; a screen not built yet shows this one.
    const char* title;
    const char* image;
    const char* selectedImage;
};

// The insets move the title-less icons down to the bar's middle.
constexpr ui::EdgeInsets kItemImageInsets{7, 0, -7, 0};
constexpr int64_t kChatBadgeMax = 99;

// Never answers null: a class the registry cannot make gets a placeholder, so the tab positions
// stay fixed even when a screen is absent.
std::shared_ptr<ui::ViewController> makeTabScreen(const std::string& className, const char* title) {
    auto localizedTitle = platform::StringTable::shared().localizedString(title);
    if (auto screen = MVScreenRegistry::makeScreen(className, nlohmann::json::object(), localizedTitle))
        return screen;
    spdlog::warn("tab bar: no screen for {}, a placeholder stands in", className);
    return std::make_shared<MVPlaceholderViewController>(className, nlohmann::json::object(), localizedTitle);
}

// Turns the unsigned "no selection" marker into -1, so observers get a signed index; 2 stays 2.
int64_t indexValue(size_t index) {
    return index == ui::TabBarController::kNoSelection ? -1 : static_cast<int64_t>(index);
}

} // namespace

// Storing the check does not refresh an existing bar; the mark is evaluated when the tabs are
// built and at each player state notification.
void MVRootTabBarController::setNowPlayingCheck(NowPlayingCheck check) {
    platform::Shared<NowPlayingHook>::get()->check = std::move(check);
}

bool MVRootTabBarController::hasNowPlayingCheck() {
    return static_cast<bool>(platform::Shared<NowPlayingHook>::get()->check);
}

// The kids test comes first, so it wins when both tests are true; the student screen is the
// fallback.
std::string MVRootTabBarController::homeClassName() {
    if (MVAppConfigManager::isKidsApp())
        return "MVHomeForKidsViewController";
    if (MVAppConfigManager::isTeacher())
        return "MVHomeForTeacherViewController";
    return "MVHomeForStudentController";
}

void MVRootTabBarController::viewDidLoad() {
    MVTabBarController::viewDidLoad();
    buildTabs();
}

void MVRootTabBarController::buildTabs() {
    // The order must match TabIndex, because the badges, the hidden navigation bar and the
    // placement of the marks address the tabs by those numbers.
    const TabEntry entries[] = {
        {homeClassName(), "首页", "tabbar_icon_home", "tabbar_icon_home_selected"},
        {"MVMessageController", "消息", "tabbar_icon_message", "tabbar_icon_message_selected"},
        {"MVMyProfieController", "我的", "tabbar_icon_my", "tabbar_icon_my_selected"},
    };
    auto skin = QBSkin::sharedManager();
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    for (const auto& entry : entries) {
        auto navigation = std::make_shared<MVNavigationController>(makeTabScreen(entry.className, entry.title));
        auto item = navigation->tabBarItem();
        item->setTitle(std::nullopt);
        item->setImage(skin->imageForKey(entry.image));
        item->setSelectedImage(skin->imageForKey(entry.selectedImage));
        item->setImageInsets(kItemImageInsets);
        tabs.push_back(std::move(navigation));
    }
    // The cast is valid because the loop above puts nothing but MVNavigationController objects
    // into the list.
    std::static_pointer_cast<MVNavigationController>(tabs[TabIndexHome])->setNavigationBarHidden(true, false);

    auto& bar = tabBar();
    bar->setTintColor(kSelectedTintRGB);
    bar->setBarTintColor(ui::Color::whiteColor());
    bar->setTranslucent(false);
    // This has to precede the badge updates below: updateChatBadge looks the messages tab up in
    // viewControllers() and does nothing while the list is too short.
    setViewControllers(std::move(tabs));
    discovery_ = std::make_shared<MVNavigationController>(makeTabScreen("MVDiscoveryController", "发现"));

    auto badges = MVBadgeManager::sharedManager();
    updateChatBadge(badges->chatBadge());
    updateMyBadge();

    // The controller owns the tokens, so callbacks holding it strongly would keep it alive through
    // its own subscriptions.
    auto weakSelf = weakFrom(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    chatToken_ = center.addObserver(
        kMVBadgeManagerChatBadgeChangedNotification, nullptr,
        platform::weakCall(weakSelf, [](MVRootTabBarController& self, const platform::Notification& notification) {
            // The cast is unchecked, so whoever posts this must send an int64_t as the object. The
            // test is on the pointer, not the number: a posted 0 is used as 0, and only a missing
            // object falls back to the manager's count.
            auto count = std::static_pointer_cast<int64_t>(notification.object);
            self.updateChatBadge(count ? *count : MVBadgeManager::sharedManager()->chatBadge());
        }));
    myToken_ = center.addObserver(
        kMVBadgeManagerMyBadgeChangedNotification, nullptr,
        platform::weakCall(weakSelf, [](MVRootTabBarController& self, const auto&) { self.updateMyBadge(); }));
    playerToken_ = center.addObserver(
        kQBLAudioPlayerStateChangedNotification, nullptr,
        platform::weakCall(weakSelf, [](MVRootTabBarController& self, const auto&) { self.updateMusicImageView(); }));
    setDelegate(std::static_pointer_cast<ui::TabBarControllerDelegate>(sharedFrom(this)));
    updateMusicImageView();
}

void MVRootTabBarController::viewDidLayoutSubviews() {
    MVTabBarController::viewDidLayoutSubviews();
    placeMarks();
}

// ---- badges

void MVRootTabBarController::updateChatBadge(int64_t count) {
    const auto& tabs = viewControllers();
    if (tabs.size() > TabIndexMessage)
        tabs[TabIndexMessage]->tabBarItem()->setBadgeValue(MVUtils::stringWithBadge(count, kChatBadgeMax));
}

void MVRootTabBarController::updateMyBadge() {
    tabBarItemShowBadge(TabIndexMy, MVBadgeManager::sharedManager()->myBadge() > 0);
}

std::shared_ptr<ui::View> MVRootTabBarController::redDotView(size_t index) {
    // Tags start at 1, so the profile tab's dot (index 2) has tag 3 and no dot uses tag 0. Other
    // subviews of the bar must stay clear of these tags, or they would be taken for dots.
    return tabBar()->viewWithTag(static_cast<long>(index) + 1);
}

// The dot is created even when it is to be hidden; later calls find it by its tag and change only
// its visibility.
void MVRootTabBarController::tabBarItemShowBadge(size_t index, bool show) {
    auto& bar = tabBar();
    auto dot = redDotView(index);
    if (!dot) {
        dot = ui::View::create<ui::View>(ui::Rect{0, 0, kRedDotSize, kRedDotSize});
        dot->setTag(static_cast<long>(index) + 1);
        dot->setBackgroundColor(MVPalette::kNewsDot);
        dot->setUserInteractionEnabled(false);
        // Half of the 7-point side, 3.5, rounds the square into a circle.
        dot->layer().setCornerRadius(kRedDotSize / 2);
        dot->layer().setMasksToBounds(true);
        bar->addSubview(dot);
        // Without a usable slot frame the dot stays at the origin for now, and placeMarks moves it
        // at a later layout.
        if (auto center = tabCenter(index))
            dot->setCenter({center->x + kMarkOffsetX, center->y - kMarkOffsetY});
    }
    dot->setHidden(!show);
}

// ---- now-playing mark

const std::shared_ptr<ui::ImageView>& MVRootTabBarController::musicImageView() {
    if (!musicImageView_) {
        musicImageView_ = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey("icon_tabbar_music"));
        musicImageView_->sizeToFit();
        musicImageView_->setHidden(true);
        tabBar()->addSubview(musicImageView_);
        // The member is already set here, and placeMarks reads it directly instead of calling this
        // getter, so creation does not recurse.
        placeMarks();
    }
    return musicImageView_;
}

void MVRootTabBarController::updateMusicImageView() {
    const auto& check = platform::Shared<NowPlayingHook>::get()->check;
    // An absent check counts as "not playing". The getter creates the view if needed, so the mark
    // exists from the end of buildTabs on, though perhaps hidden.
    musicImageView()->setHidden(!(check && check()));
}

// ---- placement

// The dots sit on the bar, so they follow the tab slots whenever the bar is laid out again.
std::optional<ui::Point> MVRootTabBarController::tabCenter(size_t index) {
    auto& bar = tabBar();
    // Pending layout is carried out first, since the item frame read next would otherwise be
    // stale.
    bar->layoutIfNeeded();
    const ui::Rect frame = bar->itemFrame(index);
    // A slot without width has not been laid out or does not exist; callers then leave their mark
    // where it is.
    if (frame.size.width <= 0)
        return std::nullopt;
    return ui::Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
}

// For a slot at x 250, y 0, 125 wide and 48 high, the centre is (312.5, 24): the red dot goes to
// (324.5, 16) and the now-playing mark to (324.5, 32). The loop only looks dots up and creates
// none.
void MVRootTabBarController::placeMarks() {
    const size_t count = viewControllers().size();
    for (size_t i = 0; i < count; ++i) {
        auto dot = redDotView(i);
        auto center = tabCenter(i);
        if (dot && center)
            dot->setCenter({center->x + kMarkOffsetX, center->y - kMarkOffsetY});
    }
    if (musicImageView_) {
        if (auto center = tabCenter(TabIndexMy))
            musicImageView_->setCenter({center->x + kMarkOffsetX, center->y + kMarkOffsetY});
    }
}

// ---- selection

bool MVRootTabBarController::shouldSelectViewController(ui::TabBarController& tabBarController,
                                                        ui::ViewController& controller) {
    // A controller that is not among the tabs leaves the marker in place and is reported as -1.
    const auto& tabs = tabBarController.viewControllers();
    size_t current = ui::TabBarController::kNoSelection;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].get() == &controller)
            current = i;
    // The selection has not changed yet, so selectedIndex() is still the old tab: going from home
    // to messages posts 0 and 1, tapping messages again posts 1 and 1.
    platform::NotificationCenter::defaultCenter().post(
        kTabbarClickedNotification, nullptr,
        {{"lastIndex", indexValue(tabBarController.selectedIndex())}, {"currentIndex", indexValue(current)}});
    return true;
}
