// The follow screens driven through the test driver on a phone window, with the service on the loopback fake.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "PeopleUI/MVFollowScreens.h"
#include "PeopleUI/MVFollowTeacherCell.h"
#include "PeopleUI/MVOtherFollowerController.h"
#include "PeopleUI/MVTeacherMyFollowersController.h"
#include "PeopleUI/MVUserFavorTeackerController.h"

#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/NotificationCenter.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/InfiniteScrolling.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Puts a navigation stack with a bare home screen on a phone window. Tests push or present a
// follow screen, wait for its first page and look at titles, hints, toasts and the footer that
// loads more. Some of these depend on time, so the waiting helpers turn the event loop without
// moving the clock, and a test moves it by advance() or settle().
class FollowScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A setting of the whole process, so it is put in place before the window is made and does
        // not depend on what ran earlier.
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Person pages are the routing's; here a plain screen records whom it was opened for.
        MVUserPageRoute::setUserDetailControllerMaker([this](const std::shared_ptr<QBModel>& user) {
            // The cast is unchecked: the route has to hand over a person. Persons are kept in the
            // order their pages were opened.
            opened.push_back(std::static_pointer_cast<MVUserModel>(user));
            return std::make_shared<ui::ViewController>();
        });
    }

    void TearDown() override {
        // The maker holds a pointer to this fixture and the count source is static as well. Both
        // are cleared here, or a later test would call into a fixture that is gone.
        MVUserPageRoute::setUserDetailControllerMaker({});
        MVTeacherMyFollowersController::setFollowerCountSource({});
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // Pushes the screen and lets its first page arrive and be applied (the hint leaves "loading" either way).
    void open(const std::shared_ptr<ui::ViewController>& screen) {
        // Not animated, so the screen is on the stack at once and needs no clock movement.
        navigation->pushViewController(screen, false);
        // Loads the view, which asks for the first page, without letting the clock move.
        screen->view();
        waitForFirstPage(*screen);
    }
    // Separate from open() for a screen that is presented and not pushed. Its view must have been
    // loaded before, because any hint type other than loading ends the wait at once.
    void waitForFirstPage(ui::ViewController& screen) {
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(screen) != QBHintTypeLoading; }));
        // No clock movement here: toasts and the grid's footer delay are the tests' to time.
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    // A screen without a title reads as an empty text.
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    // Gives the first label with words in it, or an empty text when there is no hint view or its
    // labels are blank. Tests can thus compare with "" to say that no hint is shown.
    static std::string hintText(const ui::ViewController& screen) {
        auto hint = UIViewControllerLoad::hintView(screen);
        if (!hint)
            return {};
        for (const auto& view : ui::TestDriver().findViews<ui::Label>(hint))
            if (!view->text().empty())
                return view->text();
        return {};
    }
    // A scroll view that has no footer at all counts as one whose footer is hidden.
    static bool footerShown(const std::shared_ptr<ui::ScrollView>& scrollView) {
        auto footer = ui::InfiniteScrollingView::of(*scrollView);
        return footer && footer->showsInfiniteScrolling();
    }
    // Answers the path of the picture, or an empty text when it could not be saved, so a test only
    // has to check that the answer is not empty.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    // Gives each uid an item, a person and a view, so nothing is missing when they are joined. The
    // offset is the number of uids, which lets a test foresee the next request.
    static json teacherPage(const std::vector<int64_t>& uids, bool more) {
        json items = json::array();
        json users = json::array();
        json views = json::array();
        for (auto uid : uids) {
            items.push_back({{"uid", uid}});
            users.push_back({{"id", uid}, {"name", "老师" + std::to_string(uid)}, {"country", "US"}});
            // The status follows from the uid: 5 gives 1 + 2 = 3, 6 gives 1, 7 gives 2.
            // Neighbouring teachers therefore differ, and a test can tell whose status a cell
            // shows.
            views.push_back({{"uid", uid}, {"status", 1 + uid % 3}, {"label", {{"name", "少儿英语"}}}});
        }
        return {{"ent", {{"offset", uids.size()}, {"more", more}, {"items", items}}},
                {"ext", {{"users", users}, {"userviews", views}}}};
    }
    // Each pair is a uid and the identity sent as "cate". Followers have no views, so that part of
    // the reply is left out.
    static json followerPage(const std::vector<std::pair<int64_t, int>>& people, bool more) {
        json items = json::array();
        json users = json::array();
        for (auto [uid, identity] : people) {
            items.push_back({{"uid", uid}});
            users.push_back({{"id", uid}, {"name", "粉丝" + std::to_string(uid)}, {"cate", identity}});
        }
        return {{"ent", {{"offset", people.size()}, {"more", more}, {"items", items}}}, {"ext", {{"users", users}}}};
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    // Filled by the page maker set in SetUp; a tap that leads to no person page leaves it empty.
    std::vector<std::shared_ptr<MVUserModel>> opened;
};

} // namespace

TEST_F(FollowScreensTest, GridTileSizesFollowTheScreen) {
    struct Case {
        double width;
        bool pad;
        ui::Size size;
    };
    for (const auto& c :
         std::vector<Case>{{375, false, {123, 169}}, {320, false, {105, 144}}, {768, true, {190, 228}}}) {
        SCOPED_TRACE(c.width);
        // The size rule is first asked directly with a width, then through a screen, which has to
        // find out the width and the kind of device itself.
        EXPECT_EQ(MVUserFavorTeackerController::itemSizeForScreenWidth(c.width, c.pad), c.size);
        // The screen reads the device it runs on.
        ui::Screen::main().setSize({c.width, 1024});
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        // The collection has an empty frame, so a correct size can only have come from the
        // device's screen and not from the width of the view.
        auto grid = std::make_shared<MVUserFavorTeackerController>(1, "");
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        auto collection = ui::View::create<ui::CollectionView>(ui::Rect{}, layout);
        EXPECT_EQ(grid->sizeForItemAtIndexPath(*collection, *layout, {}), c.size);
    }
}

TEST_F(FollowScreensTest, GridShowsTeachersHidesTheFooterAfterTheReloadAndOpensATappedTeacher) {
    service->on(apiPath("ugc/live/follow/list"), FakeReply::envelope(teacherPage({5, 6, 7, 8}, false)));
    auto grid = std::make_shared<MVUserFavorTeackerController>(300, "我关注的老师");
    open(grid);

    EXPECT_EQ(title(*grid), "我关注的老师");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow/list")).back().json->at("owner"), 300);
    EXPECT_EQ(UIViewControllerLoad::hintType(*grid), QBHintTypeNone);
    ASSERT_EQ(grid->collectionView()->numberOfItemsInSection(0), 4);
    auto cell = std::dynamic_pointer_cast<MVFollowTeacherCell>(
        grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(cell);
    // The size of the 375-point phone case in the size test, now measured on a cell that was
    // really laid out.
    EXPECT_EQ(cell->frame().size, (ui::Size{123, 169}));
    EXPECT_EQ(cell->nameLabel()->text(), "老师5");
    EXPECT_EQ(cell->labelLabel()->text(), "少儿英语");
    // open() leaves the clock alone, so the delay is still to run and has to be passed here before
    // the footer is looked at.
    advance(MVUserFavorTeackerController::kFooterDelay);
    EXPECT_FALSE(footerShown(grid->collectionView())) << "no more: the footer goes once the delay has passed";
    EXPECT_FALSE(screenshot("follow_grid").empty());

    ASSERT_TRUE(driver->tap(cell));
    driver->settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->mid, 5);
    // Home, the grid and the person's page.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
}

TEST_F(FollowScreensTest, GridFooterWaitsForTheDelayAndLoadsTheNextPage) {
    // Replies are held so that no clock movement of the driver runs between a page and the checks.
    service->on(apiPath("ugc/live/follow/list"), FakeReply::envelope(teacherPage({5}, true)).heldUntilReleased());
    auto grid = std::make_shared<MVUserFavorTeackerController>(300, "他关注的老师");
    navigation->pushViewController(grid, false);
    driver->settle();
    EXPECT_TRUE(footerShown(grid->collectionView())) << "shown from the start";
    // The request must have arrived before the replies are released, as a release only helps one
    // that is already held.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/live/follow/list")).size() == 1; }));
    service->releaseHeld();
    // Waits on the model and not on the screen, so the clock has not moved when the delay is
    // measured from here.
    ASSERT_TRUE(loop().runUntil([&] { return grid->userFollowingListModel()->list().size() == 1; }));
    advance(MVUserFavorTeackerController::kFooterDelay);
    EXPECT_TRUE(footerShown(grid->collectionView()));

    service->on(apiPath("ugc/live/follow/list"), FakeReply::envelope(teacherPage({6}, false)).heldUntilReleased());
    // Starts the next page as a pull at the end would, without the need to fill the grid and
    // scroll it.
    ui::InfiniteScrollingView::of(*grid->collectionView())->triggerInfiniteScrolling();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/live/follow/list")).size() == 2; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return grid->userFollowingListModel()->list().size() == 2; }));
    // The first reply held one teacher and so gave offset 1.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow/list")).back().json->at("offset"), 1);
    // Loading ends when the page is applied, while the footer itself goes only after the delay.
    // The two are separate states and are checked apart.
    EXPECT_EQ(ui::InfiniteScrollingView::of(*grid->collectionView())->state(), ui::InfiniteScrollingState::Stopped);
    EXPECT_TRUE(footerShown(grid->collectionView())) << "still shown until the delay";
    advance(MVUserFavorTeackerController::kFooterDelay);
    EXPECT_FALSE(footerShown(grid->collectionView()));
}

TEST_F(FollowScreensTest, EmptyAndFailedFirstPages) {
    struct Case {
        const char* name;
        FakeReply reply;
        int64_t hint;
        std::string hintText;
        std::vector<std::string> toasts;
        bool footer;
    };
    // An empty list and a failure must not look alike. The empty one shows the hint, no toast, and
    // loses its footer. The failed one shows the service's message as a toast and no hint, and
    // keeps the footer so that loading can be tried again.
    const std::vector<Case> cases = {
        {"empty", FakeReply::envelope(teacherPage({}, false)), QBHintTypeNoData, "无关注老师", {}, false},
        {"failed", FakeReply::envelope({}, -3, "服务器忙"), QBHintTypeNone, "", {"服务器忙"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on(apiPath("ugc/live/follow/list"), c.reply);
        auto grid = std::make_shared<MVUserFavorTeackerController>(300, "我关注的老师");
        open(grid);
        // The footer has to be past its delay while the toast of the failed case is still up, so
        // both are checked at this one moment.
        advance(MVUserFavorTeackerController::kFooterDelay);
        EXPECT_EQ(UIViewControllerLoad::hintType(*grid), c.hint);
        EXPECT_EQ(hintText(*grid), c.hintText);
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_EQ(footerShown(grid->collectionView()), c.footer);
        if (c.hint == QBHintTypeNoData) {
            EXPECT_FALSE(screenshot("follow_grid_empty").empty());
        }
        navigation->popToRootViewControllerAnimated(false);
        // The duration is in milliseconds and advance() takes seconds. One second more makes sure
        // the toast is gone and cannot be counted in another round.
        advance(QBToast::kDurationMilliseconds / 1000.0 + 1);
        driver->settle();
    }
}

TEST_F(FollowScreensTest, GridAppliesTeacherStatusNotices) {
    service->on(apiPath("ugc/live/follow/list"), FakeReply::envelope(teacherPage({5, 6}, false)));
    auto grid = std::make_shared<MVUserFavorTeackerController>(300, "我关注的老师");
    open(grid);
    auto status = [&](long item) {
        // The cell is fetched anew each time, since a reload may put another one in its place.
        auto cell = std::dynamic_pointer_cast<MVFollowTeacherCell>(
            grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
        // -1 stands for no cell; the page builder gives only 1 to 3, so it cannot be mistaken for
        // a status.
        return cell ? cell->avatarImageView()->status() : -1;
    };
    ASSERT_EQ(status(0), 3);
    ASSERT_EQ(status(1), 1);
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(5, 1);
    // Teacher 99 is not in the grid, so this notice must leave both cells as they are.
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(99, 2);
    driver->settle();
    EXPECT_EQ(status(0), 1);
    EXPECT_EQ(status(1), 1);

    // A screen that has gone hears nothing more.
    std::weak_ptr<MVUserFavorTeackerController> weak = grid;
    navigation->popViewControllerAnimated(false);
    // After the pop this is the test's last hold on the grid. The status helper reads the same
    // variable and must not be called from here on.
    grid.reset();
    driver->settle();
    // Expired means that neither the navigation stack nor the registration for notices keeps the
    // screen alive.
    EXPECT_TRUE(weak.expired());
    // Nothing is compared afterwards: the test passes if the notice is posted without reaching the
    // screen that is gone.
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(5, 2);
}

TEST_F(FollowScreensTest, OtherFollowersKeepTheGivenCountAndOpenTheTappedPerson) {
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope(followerPage({{21, 1}, {22, 2}}, true)));
    // The count is 57 while the service lists two persons. The title has to show the number handed
    // in, not the number of rows.
    auto followers = std::make_shared<MVOtherFollowerController>(12, 57);
    open(followers);

    EXPECT_EQ(title(*followers), "粉丝(57)");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follower/list")).back().json->at("owner"), 12);
    ASSERT_EQ(followers->tableView()->numberOfRowsInSection(0), 2);
    // Section 0, row 1, so the second follower; the grid's paths name the item first and the
    // section second.
    auto row = std::dynamic_pointer_cast<MVStudentCell>(followers->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), "粉丝22");
    EXPECT_EQ(row->frame().size.height, MVStudentCell::kHeight);
    EXPECT_TRUE(footerShown(followers->tableView()));
    EXPECT_FALSE(screenshot("follow_other_followers").empty());

    // The next page fails: a toast, and the footer stays for another pull.
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope({}, -3, "请稍后再试"));
    // The failing reply is set before the footer is triggered, so the request it starts meets the
    // failure and not the first page again.
    ui::InfiniteScrollingView::of(*followers->tableView())->triggerInfiniteScrolling();
    ASSERT_TRUE(loop().runUntil([&] { return !toastTexts().empty(); }));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"请稍后再试"}));
    EXPECT_TRUE(footerShown(followers->tableView()));
    EXPECT_EQ(ui::InfiniteScrollingView::of(*followers->tableView())->state(), ui::InfiniteScrollingState::Stopped);
    // A failed next page leaves the rows that are there, so the row fetched earlier can still be
    // tapped below.
    EXPECT_EQ(followers->tableView()->numberOfRowsInSection(0), 2);

    ASSERT_TRUE(driver->tap(row));
    driver->settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->mid, 22);
    EXPECT_EQ(opened[0]->identityType, 2);
}

TEST_F(FollowScreensTest, OwnFollowersPushedShowTheProfileCountAndABackButton) {
    // The count comes from a source and not from the list: the title says 12 though the service
    // answers with no followers.
    MVTeacherMyFollowersController::setFollowerCountSource([] { return int64_t{12}; });
    // The request has to name the account signed in, as this screen is given no user id.
    account->switchTo(640);
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope(followerPage({}, false)));
    auto mine = std::make_shared<MVTeacherMyFollowersController>();
    open(mine);

    EXPECT_EQ(title(*mine), "粉丝(12)");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follower/list")).back().json->at("owner"), 640);
    EXPECT_EQ(hintText(*mine), "无粉丝");
    // No delay is passed before this check, unlike in the grid: here the footer goes as soon as
    // the page is applied.
    EXPECT_FALSE(footerShown(mine->tableView()));
    EXPECT_FALSE(mine->isRootOfNavigation());
    EXPECT_FALSE(screenshot("follow_own_followers_pushed").empty());
    // Lying on top of home in the stack, the screen leaves by being popped.
    mine->onDismiss();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
}

TEST_F(FollowScreensTest, OwnFollowersPresentedFromALinkShowTheBareTitleAndDismiss) {
    registerFollowScreens();
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope(followerPage({{30, 1}}, false)));
    // Made by name and without arguments. The cast gives null both for a name that is not
    // registered and for a screen of another class.
    auto screen = std::dynamic_pointer_cast<MVTeacherMyFollowersController>(
        MVScreenRegistry::makeScreen("MVTeacherMyFollowersController"));
    ASSERT_TRUE(screen);
    auto presented = std::make_shared<MVNavigationController>(screen);
    // The screen is the root of a navigation stack of its own, so open() does not fit; its view is
    // loaded by hand and then waited for.
    home->presentViewController(presented, false);
    screen->view();
    waitForFirstPage(*screen);
    EXPECT_EQ(screen->myFollowerListModel()->list().size(), 1u);

    // One follower is listed, yet no number appears: no count source is set in this test, and the
    // rows are not used in its place.
    EXPECT_EQ(title(*screen), "粉丝");
    EXPECT_TRUE(screen->isRootOfNavigation());
    auto left = UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->leftBarButtonItems();
    // As the root it has nothing to go back to, so it must bring a left button of its own or there
    // would be no way out.
    ASSERT_FALSE(left.empty());
    EXPECT_FALSE(screenshot("follow_own_followers_presented").empty());
    // The same call that pops a pushed screen here has to dismiss the whole presented stack.
    screen->onDismiss();
    driver->settle();
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(FollowScreensTest, RegistryMakesTheScreensFromTheirArguments) {
    registerFollowScreens();
    // The arguments arrive as JSON by key, and the getters show that each one reached the screen
    // it was meant for.
    auto grid = std::dynamic_pointer_cast<MVUserFavorTeackerController>(
        MVScreenRegistry::makeScreen("MVUserFavorTeackerController", {{"userId", 9}, {"customTitle", "他关注的老师"}}));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->userId(), 9);
    EXPECT_EQ(grid->customTitle(), "他关注的老师");
    auto followers = std::dynamic_pointer_cast<MVOtherFollowerController>(
        MVScreenRegistry::makeScreen("MVOtherFollowerController", {{"userId", 4}, {"followerCount", 3}}));
    ASSERT_TRUE(followers);
    EXPECT_EQ(followers->followerCount(), 3);
    // A remark for nobody is no screen.
    EXPECT_EQ(MVScreenRegistry::makeScreen("MVSetAliasViewController", {{"user", {{"name", "x"}}}}), nullptr);
    // An id is enough to make the editor, even without a name, while the name without an id just
    // above is not.
    EXPECT_TRUE(MVScreenRegistry::makeScreen("MVSetAliasViewController", {{"user", {{"id", 3}}}}));
}
