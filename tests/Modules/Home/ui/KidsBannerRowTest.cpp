// The kids home's banner row: the banner store's pictures above the teacher list, rebuilt when the store
// changes; a purchase takes the row's place. Every case also checks that the home, its teacher page and the
// page's list are gone once the test lets go of them: a carousel cell once held its page in a cycle.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Home/MVBannerCollectionCell.h"
#include "Home/MVBannerManager.h"
#include "Home/MVBannerModel.h"
#include "Home/MVHomeBannerTabSource.h"
#include "Home/MVHomePagesController.h"
#include "Home/MVHomeScreens.h"

#include "Discovery/MVDiscoveryScreens.h"
#include "Discovery/MVHomeTeacherTabController.h"
#include "Discovery/MVRecommendUserListModel.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/SlideShow/SlideShow.h"

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/PullToRefresh.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

json banner(const std::string& base, int n) {
    return {{"img", base + "/img/banner" + std::to_string(n) + ".png"},
            {"url", "https://www.moravin.com/activity/" + std::to_string(n) + ".html"},
            {"text", "Activity " + std::to_string(n)},
            {"mode", MVBannerModeWebPage}};
}

// A purchase stands in for what the course subsystem installs; the banner row gives way to it.
struct PurchaseSource : MVHomeTabSource {
    bool purchase = false;
    int topCells = 0;
    bool hasPurchase() override { return purchase; }
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView&, ui::IndexPath,
                                                    const std::shared_ptr<ui::ViewController>&) override {
        ++topCells;
        return ui::View::create<ui::CollectionViewCell>();
    }
};

class KidsBannerRowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        registerDiscoveryScreens();
        registerHomeScreens();
        MVScreenRegistry::registerScreen("MVCourseCategoryDetailController",
                                         [](const json&) { return std::make_shared<ui::ViewController>(); });
        json items = json::array();
        for (int64_t mid = 1; mid <= 3; ++mid)
            items.push_back({{"user_info", {{"id", mid}, {"name", "Teacher " + std::to_string(mid)}}},
                             {"status", 1},
                             {"duration", 5400}});
        service->on(apiPath(MVRecommendUserListModel::kKidsPath),
                    FakeReply::envelope({{"ent", {{"offset", 3}, {"more", false}, {"items", items}}}}));
        service->on(apiPath(MVBannerManager::kBannerSuffix),
                    [this](const auto&) { return FakeReply::envelope(reply); });
        // The pictures come from the loopback service too, so the screenshot shows them.
        const auto picture =
            platform::readFile(platform::Bundle::main().resourceFolder() / "skin/profile_background@2x.png");
        for (int n = 1; n <= 3; ++n)
            service->on("/img/banner" + std::to_string(n) + ".png",
                        FakeReply::bytes(picture.value_or(""), "image/png"));
        base = "http://127.0.0.1:" + std::to_string(service->port());
        reply = {{"list", {banner(base, 1), banner(base, 2)}}};
        updatesToken = platform::NotificationCenter::defaultCenter().addObserver(
            kMVBannerManagerUpdateFinishNotification, nullptr, [this](const platform::Notification&) { ++updates; });
        window = testing_support::makePhoneWindow();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    void TearDown() override {
        updatesToken.remove();
        // The banners are kept in their file: the next test starts without them.
        auto store = MVBannerManager::sharedManager();
        store->list.clear();
        store->saveToDiskImmediately();
        store.reset();
        std::weak_ptr<MVHomePagesController> weakHome = home;
        std::weak_ptr<MVHomeTeacherTabController> weakTeachers = teachers;
        std::weak_ptr<MVRecommendUserListModel> weakList = teachers ? teachers->userListModel() : nullptr;
        teachers.reset();
        navigation.reset();
        home.reset();
        driver.reset();
        window.reset();
        ShellTest::TearDown();
        // Singletons, observers and timers are all gone: whatever still holds the screens is a cycle.
        EXPECT_TRUE(weakHome.expired()) << "the kids home outlives its test";
        EXPECT_TRUE(weakTeachers.expired()) << "the teacher page outlives its test";
        EXPECT_TRUE(weakList.expired()) << "the teacher page's list outlives its test";
    }

    void open() {
        home = std::dynamic_pointer_cast<MVHomePagesController>(
            MVScreenRegistry::makeScreen(MVHomeForKidsViewController::kClassName));
        ASSERT_TRUE(home);
        navigation = std::make_shared<MVNavigationController>(home);
        navigation->setNavigationBarHidden(true, false);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver->settle();
        teachers = home->teacherPage();
        ASSERT_TRUE(teachers);
        ASSERT_TRUE(loop().runUntil([&] {
            auto refresh = ui::PullToRefreshView::of(*teachers->collectionView());
            return teachers->userListModel()->list().size() == 3 && refresh &&
                   refresh->state() == ui::PullToRefreshState::Stopped;
        }));
        driver->settle();
    }

    // The banner store's fetch number `count` is answered and announced. The store's list alone would not say so
    // when a fetch brings as many banners as it held.
    void waitForBanners(size_t count) {
        ASSERT_TRUE(loop().runUntil([&] { return updates >= count; }));
        ASSERT_EQ(MVBannerManager::sharedManager()->list.size(), reply["list"].size());
        driver->settle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<ui::CollectionViewCell> topCell() {
        window->layoutIfNeeded();
        auto grid = teachers->collectionView();
        if (grid->numberOfItemsInSection(0) == 0)
            return nullptr;
        return grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0));
    }

    std::string base;
    json reply;
    size_t updates = 0;
    platform::NotificationToken updatesToken;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVHomePagesController> home;
    std::shared_ptr<MVHomeTeacherTabController> teachers;
    std::shared_ptr<MVNavigationController> navigation;
};

} // namespace

TEST_F(KidsBannerRowTest, TheTopRowShowsTheStoresBannersAndFollowsItsUpdates) {
    open();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVHomeBannerTabSource>(MVHomeTabSource::shared()))
        << "the kids home installs the banner row";
    waitForBanners(1);
    auto cell = std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->slideShow()->numberOfPages(), 2);
    EXPECT_EQ(cell->frame().size.height, 375.0 * 154 / 375);
    // The shown page's picture has come from the loopback service.
    ASSERT_TRUE(loop().runUntil([&] {
        const auto& pages = cell->slideShow()->pages();
        auto shown = pages.size() > 1 ? std::dynamic_pointer_cast<ui::ImageView>(pages[1]) : nullptr;
        return shown && shown->image();
    }));
    driver->settle();
    ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("kids_home_banners.png")));

    // Fetched again on activation with one banner: the row is rebuilt with it.
    reply = {{"list", {banner(base, 3)}}};
    platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    waitForBanners(2);
    cell = std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->slideShow()->numberOfPages(), 1);

    // No banner left: no row.
    reply = {{"list", json::array()}};
    platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    waitForBanners(3);
    EXPECT_EQ(teachers->collectionView()->numberOfItemsInSection(0), 0);
}

// Every reload of the whole grid (each activation's fetch, the servicer, a purchase check) hands the row the
// banners again: the carousel stays on the banner in sight unless the pictures changed.
TEST_F(KidsBannerRowTest, AReloadOfTheGridKeepsTheBannerInSight) {
    reply = {{"list", {banner(base, 1), banner(base, 2), banner(base, 3)}}};
    open();
    waitForBanners(1);
    auto cell = std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell());
    ASSERT_TRUE(cell);
    auto shown = [&] { return cell->slideShow()->pageControl()->currentPage(); };
    ASSERT_EQ(shown(), 0);
    advance(SlideShow::kDefaultAutoPlayInterval);
    driver->settle();
    ASSERT_EQ(shown(), 1) << "the carousel plays by itself";
    const auto pages = cell->slideShow()->pages();

    // The same banners fetched again at activation, and a plain reload of the grid.
    platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    waitForBanners(2);
    teachers->collectionView()->reloadData();
    window->layoutIfNeeded();
    ASSERT_EQ(std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell()), cell);
    EXPECT_EQ(shown(), 1) << "a reload took the carousel back to its first banner";
    EXPECT_EQ(cell->slideShow()->pages(), pages);
    advance(SlideShow::kDefaultAutoPlayInterval);
    driver->settle();
    EXPECT_EQ(shown(), 2) << "and it goes on to the third";

    // Other banners start the carousel afresh, and a tap reaches the banner it shows.
    reply = {{"list", {banner(base, 3), banner(base, 1)}}};
    platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    waitForBanners(3);
    cell = std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->slideShow()->numberOfPages(), 2);
    EXPECT_EQ(shown(), 0);
    ASSERT_EQ(cell->data().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<MVBannerModel>(cell->data()[0])->coverUrl, base + "/img/banner3.png");
}

// Until its picture comes, a banner page shows the skin's placeholder, on which the page indicator's white dot
// shows; the picture takes its place when it arrives.
TEST_F(KidsBannerRowTest, APageShowsThePlaceholderUntilItsPictureComes) {
    const auto picture =
        platform::readFile(platform::Bundle::main().resourceFolder() / "skin/profile_background@2x.png");
    service->on("/img/banner1.png", FakeReply::bytes(picture.value_or(""), "image/png").heldUntilReleased());
    open();
    waitForBanners(1);
    auto cell = std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell());
    ASSERT_TRUE(cell);
    const auto& pages = cell->slideShow()->pages();
    ASSERT_GT(pages.size(), 1u);
    auto page = std::dynamic_pointer_cast<ui::ImageView>(pages[1]);
    ASSERT_TRUE(page);
    auto placeholder = driver->findView<MVBannerPlaceholderView>(page);
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(driver->isVisibleOnScreen(placeholder));
    EXPECT_EQ(placeholder->backgroundColor(), MVPalette::kImagePlaceholder);
    EXPECT_EQ(placeholder->frame(), page->bounds());
    ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("kids_home_banner_loading.png")));

    // A release lets go only of what the service holds already: on a busy machine the picture's request may still
    // be on its way.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo("/img/banner1.png").empty(); }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return page->image() != nullptr; }));
    driver->settle();
    EXPECT_FALSE(driver->isVisibleOnScreen(placeholder));
    EXPECT_TRUE(placeholder->isHidden());
}

TEST_F(KidsBannerRowTest, APurchaseKeepsTheTopAndTheRestGoesToTheSourceBeforeIt) {
    auto purchases = std::make_shared<PurchaseSource>();
    MVHomeTabSource::setShared(purchases);
    open();
    auto source = std::dynamic_pointer_cast<MVHomeBannerTabSource>(MVHomeTabSource::shared());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->inner(), purchases);
    waitForBanners(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<MVBannerCollectionCell>(topCell()));

    purchases->purchase = true;
    teachers->collectionView()->reloadData();
    auto cell = topCell();
    ASSERT_TRUE(cell);
    EXPECT_FALSE(std::dynamic_pointer_cast<MVBannerCollectionCell>(cell));
    EXPECT_GT(purchases->topCells, 0);

    // A second kids home wraps nothing twice.
    MVHomeBannerTabSource::install();
    EXPECT_EQ(MVHomeTabSource::shared(), source);
}
