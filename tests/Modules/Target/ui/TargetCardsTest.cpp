// The target's picture card in its two modes, the teacher tab's target cards and the finished targets screen on a
// phone window against the loopback fake.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "Catalogue/MVCourseCategoryManager.h"

#include "TargetUI/MVFinishedTargetsListController.h"
#include "TargetUI/MVStudentTargetCards.h"
#include "TargetUI/MVTargetDetailController.h"
#include "TargetUI/MVTargetDetailHeaderView.h"
#include "TargetUI/MVTargetHomeTabSource.h"
#include "TargetUI/MVTargetScreens.h"

#include "CourseUI/MVKidsCourseInfoController.h"
#include "RoutingUI/MVWebViewController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The account that SetUp signs in. The target and purchase JSON name the same uid, and the
// purchase request is expected to carry it as the owner.
constexpr int64_t kStudent = 1001;

// Gives each test a phone window with a navigation controller on screen, a driver that taps and
// takes pictures, and builders for the models and JSON the fake service replies with. The tests
// feed a card or list from those builders, directly or through a queued reply, then read the views
// back. Target times are in seconds, so 72000 is 20 hours.
class TargetCardsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->switchTo(kStudent);
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // The tab tests take MVHomeTabSource::shared() as it stands after SetUp and expect a
        // MVTargetHomeTabSource there, so this has to be done before a test body runs.
        registerTargetScreens();
    }
    void TearDown() override {
        // The driver was built on the window and the navigation controller on the home screen, so
        // each is released before what it was built from.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        // The shared source is global and would outlive the fixture. Clearing it keeps one test's
        // source, with its loaded target or purchase, out of the next test.
        MVHomeTabSource::setShared(nullptr);
        ShellTest::TearDown();
    }

    // Builds a target without going through the service. Its subject ids 1 and 11 match the ids in
    // subjectJson(), which is what lets the header find both halves of the title "日常口语 · 生活会话".
    static std::shared_ptr<MVTargetModel> target(int64_t duration, int64_t used) {
        auto t = MVTargetModel::create();
        t->targetId = 9;
        t->duration = duration;
        t->usedDuration = used;
        t->subjectId = 1;
        t->subsubjectId = 11;
        t->subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(subjectJson());
        return t;
    }
    static json subjectJson() {
        return {
            {"ccid", 1}, {"title", "日常口语"}, {"subCategorys", json::array({{{"csid", 11}, {"title", "生活会话"}}})}};
    }
    // One target as the list replies carry it. The category and subCategory ids point into
    // subjectJson(), sent beside the items under "categorys", so a reply without that block has no
    // titles for its targets.
    static json targetJson(int64_t id, int64_t used) {
        return {{"tid", id},         {"uid", kStudent}, {"category", 1},   {"subCategory", 11},
                {"duration", 72000}, {"used", used},    {"ct", 1700000000}};
    }
    // Wraps items as a complete single page: the offset equals the number of items and "more" is
    // false, so the reply announces nothing further to load. What goes into ext differs per
    // endpoint, such as a count, categories or curriculums.
    static json page(json items, json ext) {
        return {{"ent", {{"offset", items.size()}, {"more", false}, {"items", items}}}, {"ext", std::move(ext)}};
    }
    void screenshot(const std::string& name) {
        // Views are often added or given a frame just before the picture is taken, so the layout
        // is brought up to date first.
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(TargetCardsTest, TargetHeaderTextAndProgress) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // Here progress is the ratio the header reports and shown is the part of the track the bar
    // fills. They differ for a negative ratio. Hours and percent are cut off, not rounded: 5400 s
    // is 1.5 hours and reads 1, 9000 of 72000 is 12.5 % and reads 12, and 3598 of 3599 stays at
    // 99. A zero duration gives 0, and use beyond the duration stops at 1.
    struct Case {
        int64_t duration;
        int64_t used;
        const char* text;
        double progress;
        double shown;
    } cases[] = {
        {72000, 9000, "共20小时 完成12%", 0.125, 0.125},
        {5400, 0, "共1小时 完成0%", 0, 0},
        {0, 500, "共0小时 完成0%", 0, 0},
        {3600, 7200, "共1小时 完成100%", 1, 1},
        // A negative time used keeps its percentage but draws no bar.
        {3600, -1800, "共1小时 完成-50%", -0.5, 0},
        {1, kMin, "共0小时 完成-9200000000000000000%", static_cast<double>(kMin), 0},
        {kMax, kMax / 2, "共2562047788015215小时 完成50%", 0.5, 0.5},
        {3599, 3598, "共0小时 完成99%", 3598.0 / 3599, 3598.0 / 3599},
    };
    auto header = MVTargetDetailHeaderView::targetDetailHeaderView();
    ASSERT_TRUE(header);
    header->setFrame({0, 0, 375, 154});
    window->addSubview(header);
    // One header serves all the rows, so each call must replace the text and bar of the row before
    // it, including going back from a full bar to an empty one.
    for (const auto& c : cases) {
        header->setViewWithTarget(target(c.duration, c.used));
        header->layoutIfNeeded();
        EXPECT_EQ(header->progressLabel()->text(), c.text) << c.duration << "/" << c.used;
        EXPECT_DOUBLE_EQ(header->progress(), c.progress);
        // The track leaves 40 points of the card's width free, so it is 335 wide on a 375 card.
        // With 9000 of 72000 used the bar is 335 * 0.125 = 41.875 wide.
        const double track = header->progressBackgroundImageView()->frame().width();
        EXPECT_DOUBLE_EQ(track, 375 - 40);
        EXPECT_NEAR(header->progressImageView()->frame().width(), track * c.shown, 1e-6);
        EXPECT_GE(header->progressImageView()->frame().width(), 0);
    }
    EXPECT_EQ(header->titleLabel()->text(), "日常口语 · 生活会话");
    EXPECT_TRUE(header->subLabel()->isHidden());
    EXPECT_EQ(header->enterButton()->currentTitle().value_or(""), "进入 >");
    // The button has interaction turned off, so it serves as a label on the card and does not take
    // the touch itself.
    EXPECT_FALSE(header->enterButton()->isUserInteractionEnabled());
    // No subject: an empty title on both sides of the dot.
    auto bare = target(72000, 0);
    bare->subject.reset();
    header->setViewWithTarget(bare);
    EXPECT_EQ(header->titleLabel()->text(), " · ");
    // A wider card stretches the bar with it.
    header->setViewWithTarget(target(72000, 36000));
    // The frame changes after the target was set and the target is not set again, so layout has to
    // work out the bar from the progress the header kept: (414 - 40) * 0.5 = 187.
    header->setFrame({0, 0, 414, 170});
    header->layoutIfNeeded();
    EXPECT_NEAR(header->progressImageView()->frame().width(), (414 - 40) * 0.5, 1e-6);
}

TEST_F(TargetCardsTest, PurchaseHeaderRoundsHalvesAwayFromZero) {
    // A purchase gives the time left, so the used part is duration minus left, and the text counts
    // minutes instead of hours. Both numbers are rounded, unlike a target's: 1600 s is 26.67
    // minutes and reads 27, and 200 of 1600 used is 12.5 % and reads 13. With 120 left of 60 the
    // used time is -60, hence -100 %.
    struct Case {
        int64_t type;
        int64_t duration;
        int64_t left;
        const char* text;
    } cases[] = {
        {0, 90, 90, "共2分钟 完成0%"}, // 1.5 minutes go up
        {0, 29, 0, "共0分钟 完成100%"},      {0, 30, 15, "共1分钟 完成50%"},
        {1, 1600, 1400, "共27分钟 完成13%"}, // 12.5 % goes up
        {0, 0, 0, "共0分钟 完成0%"},         {0, 60, 120, "共1分钟 完成-100%"},
    };
    auto header = MVTargetDetailHeaderView::targetDetailHeaderView();
    header->setFrame({0, 0, 375, 154});
    window->addSubview(header);
    for (const auto& c : cases) {
        auto deal = MVCourseDealInfoModel::create();
        deal->duration = c.duration;
        deal->left = c.left;
        deal->courseInfo = MVCourseInfoModel::create();
        deal->courseInfo->type = c.type;
        deal->courseInfo->title = "Everyday English";
        header->setCourseDeal(deal);
        header->layoutIfNeeded();
        EXPECT_EQ(header->progressLabel()->text(), c.text) << c.duration << "/" << c.left;
        // A course of type 1 hides its title on the card, while type 0 shows it.
        EXPECT_EQ(header->titleLabel()->isHidden(), c.type == 1);
        // Matters for the row with more time left than was bought: its percentage is negative, but
        // the bar's width must not be.
        EXPECT_GE(header->progressImageView()->frame().width(), 0);
    }
}

// A card whose subject or course brings no cover of its own shows the catalogue's cover of its subject, else the
// course's own first picture; a flat grey card only when there is no picture at all.
TEST_F(TargetCardsTest, ACardWithoutItsOwnCoverShowsTheSubjectsOrTheCoursesPicture) {
    // Bytes are served for picture.png alone. The listed.png address is compared as text, so that
    // picture need not load.
    const auto picture = testing_support::quarteredImage(120, 120)->pngData();
    service->on("/img/picture.png", FakeReply::bytes(picture.value_or(""), "image/png"));
    const std::string listed = service->url("/img/listed.png");
    const std::string own = service->url("/img/picture.png");
    // The store asks for the subjects when first used: that first ask is seen before the reply is queued, or it
    // could take it.
    auto manager = MVCourseCategoryManager::sharedManager();
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/curriculum/catelist")).empty(); }));
    // The catalogue's subjects as the service lists them; waits until subject 7 is or is not among them.
    auto categories = [&](json items, bool listsSeven) {
        service->enqueue(apiPath("ugc/curriculum/catelist"),
                         FakeReply::envelope(page(std::move(items), json::object())));
        manager->update();
        return loop().runUntil([&] { return (manager->categoryWithId(7) != nullptr) == listsSeven; });
    };
    ASSERT_TRUE(categories(json::array({{{"ccid", 7}, {"title", "阅读"}, {"bkgimg", listed}}}), true));

    auto header = MVTargetDetailHeaderView::targetDetailHeaderView();
    header->setFrame({0, 0, 375, 154});
    window->addSubview(header);

    // A target's subject as its list sent it, without a cover.
    auto t = target(72000, 0);
    // The subject id must be the one the catalogue lists, as that is how the missing cover is
    // found.
    t->subjectId = 7;
    t->subject = MVCourseSubjectModel::modelFromResponseJSONDictionary({{"ccid", 7}, {"title", "阅读"}});
    header->setViewWithTarget(t);
    EXPECT_EQ(header->coverImageView()->imageUrl(), listed);
    // Once the subject has a cover of its own, it wins over the catalogue's.
    t->subject->coverImageUrl = own;
    header->setViewWithTarget(t);
    EXPECT_EQ(header->coverImageView()->imageUrl(), own);

    // Both addresses get the same value, so the cases do not depend on which of the two the header
    // reads. An empty string and a missing address both have to count as no picture.
    auto pictureOf = [](std::optional<std::string> url) {
        auto image = MVImageModel::create();
        image->thumbUrl = url;
        image->oriUrl = url;
        return image;
    };
    // Subject 7 is in the catalogue and 8 is not. The catalogue's cover comes before the course's
    // pictures, then mvImages are tried, then introPics, passing over null entries and pictures
    // without an address. The last row follows one that showed a picture, so it also checks that
    // the old address is dropped.
    struct Case {
        int64_t type;
        int64_t subjectId;
        std::vector<std::shared_ptr<MVImageModel>> pictures;
        std::vector<std::shared_ptr<MVImageModel>> intro;
        std::optional<std::string> shown;
    } cases[] = {
        {0, 7, {pictureOf(own)}, {}, listed},
        {0, 8, {pictureOf(own)}, {}, own},
        {0, 8, {nullptr, pictureOf(""), pictureOf(std::nullopt)}, {pictureOf(own)}, own},
        {1, 8, {}, {pictureOf(own)}, own},
        {0, 8, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto deal = MVCourseDealInfoModel::create();
        deal->duration = 1200;
        deal->left = 1200;
        deal->courseInfo = MVCourseInfoModel::create();
        deal->courseInfo->type = c.type;
        deal->courseInfo->subjectId = c.subjectId;
        deal->courseInfo->title = "Phonics Songs";
        deal->courseInfo->mvImages = c.pictures;
        deal->courseInfo->introPics = c.intro;
        header->setCourseDeal(deal);
        EXPECT_EQ(header->coverImageView()->imageUrl().value_or(""), c.shown.value_or(""))
            << c.type << "/" << c.subjectId;
    }
    header->setFrame({0, 100, 375, 154});
    auto deal = MVCourseDealInfoModel::create();
    deal->duration = 1200;
    deal->courseInfo = MVCourseInfoModel::create();
    deal->courseInfo->subjectId = 8;
    deal->courseInfo->title = "Phonics Songs";
    deal->courseInfo->mvImages = {pictureOf(own)};
    header->setCourseDeal(deal);
    // The address is set at once but the picture arrives later through the loop. Without this wait
    // the screenshot could show the card still without it.
    ASSERT_TRUE(loop().runUntil([&] { return header->coverImageView()->image() != nullptr; }));
    screenshot("target-card-course-own-picture-phone");
    // The category manager is shared beyond this test, so subject 7 is taken out again by an empty
    // list.
    EXPECT_TRUE(categories(json::array(), false));
}

TEST_F(TargetCardsTest, InvitationSizeCountAndHelp) {
    // The height follows the screen's width at the card's proportion of 154 to 375: a 414 wide
    // screen gives about 170, a 320 wide one about 131.4.
    struct Case {
        double width;
        double height;
    } sizes[] = {{375, 154}, {414, 414.0 * 154 / 375}, {320, 320.0 * 154 / 375}};
    for (const auto& s : sizes) {
        ui::Screen::main().setSize({s.width, 667});
        const auto size = MVStudentTargetUncreatedCell::cellSize();
        EXPECT_EQ(size.width, s.width);
        EXPECT_DOUBLE_EQ(size.height, s.height);
    }
    EXPECT_DOUBLE_EQ(MVStudentTargetUncreatedCell::cellSize().height, 320.0 * 154 / 375);
    // The loop leaves the main screen at 320, so it goes back to the width that the card below is
    // laid out for.
    ui::Screen::main().setSize({375, 667});

    auto card = MVStudentTargetUncreatedCell::cell();
    ASSERT_TRUE(card);
    card->setCellWithTargetCreatedCount(0);
    EXPECT_EQ(card->targetCreatedLabel()->text(), "已有0人制定了目标");
    EXPECT_EQ(card->addTargetButton()->currentTitle().value_or(""), "制定学习目标");
    EXPECT_DOUBLE_EQ(card->addTargetButton()->alpha(), 0.8);

    card->setFrame({0, 100, 375, 154});
    window->addSubview(card);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(card->questionMarkView())) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVWebViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    // Looks for the page's path within the address, leaving the host and any parameters open.
    EXPECT_NE(page->url().find("vosel/web/moravin/help/goal.html"), std::string::npos);
}

TEST_F(TargetCardsTest, TheTabSourceShowsTheTargetOrTheInvitationAndSavesPerAccount) {
    auto source = MVHomeTabSource::shared();
    ASSERT_TRUE(std::dynamic_pointer_cast<MVTargetHomeTabSource>(source));
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    auto grid = ui::View::create<ui::CollectionView>(ui::Rect{0, 64, 375, 603}, layout);
    // The cells are registered before targetCell() is asked for one from this grid. The grid
    // itself stays out of the window, so the cards are added to the window by hand.
    source->registerTargetCells(*grid);
    EXPECT_EQ(source->targetCellSize(375).height, 154);

    // No target yet: the invitation with the students' count, whose button runs the tab's action.
    service->enqueue(apiPath("ugc/target/uid/list/v2"), FakeReply::envelope(page(json::array(), {{"count", 321}})));
    bool fetched = false;
    source->fetchTargets([&] { fetched = true; });
    ASSERT_TRUE(loop().runUntil([&] { return fetched; }));
    int added = 0;
    // Which card comes back depends on the last fetch, so it is requested after the callback has
    // run. The empty list gives the invitation here, and there is no target screen to open.
    auto invitation =
        std::dynamic_pointer_cast<MVStudentTargetUncreatedCell>(source->targetCell(*grid, {0, 0}, [&] { ++added; }));
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->targetCreatedLabel()->text(), "已有321人制定了目标");
    EXPECT_FALSE(source->targetScreen());
    invitation->setFrame({0, 100, 375, 154});
    window->addSubview(invitation);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(invitation->addTargetButton())) << driver->lastError();
    EXPECT_EQ(added, 1);
    screenshot("target-card-invitation-phone");
    // The next card takes the same frame, so the invitation must leave the window first.
    invitation->removeFromSuperview();

    // With a target: its card, and the detail screen for a tap.
    service->enqueue(apiPath("ugc/target/uid/list/v2"),
                     FakeReply::envelope(page(json::array({targetJson(41, 9000), targetJson(42, 0)}),
                                              {{"count", 322}, {"categorys", json::array({subjectJson()})}})));
    // Left at true from the first fetch, the flag would end the wait below before the second reply
    // was in.
    fetched = false;
    source->fetchTargets([&] { fetched = true; });
    ASSERT_TRUE(loop().runUntil([&] { return fetched; }));
    auto created = std::dynamic_pointer_cast<MVStudentTargetCreatedCell>(source->targetCell(*grid, {0, 0}, {}));
    ASSERT_TRUE(created);
    ASSERT_TRUE(created->headView());
    EXPECT_EQ(created->headView()->progressLabel()->text(), "共20小时 完成12%");
    EXPECT_EQ(created->headView()->titleLabel()->text(), "日常口语 · 生活会话");
    auto screen = source->targetScreen();
    ASSERT_TRUE(screen);
    // The id is checked when the screen is a placeholder holding its arguments. Of the two targets
    // in the reply, the first one, 41, is the one the tab opens.
    if (auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(screen))
        EXPECT_EQ(placeholder->arguments().value("target_id", 0), 41);
    created->setFrame({0, 100, 375, 154});
    window->addSubview(created);
    screenshot("target-card-created-phone");

    // The reload was saved for this account; another account starts from its own (empty) file.
    auto targets = std::dynamic_pointer_cast<MVTargetHomeTabSource>(source);
    // Writes the list out now, so that switching away and back can read this account's target and
    // count of 322 from its file.
    targets->myTargetListModel()->saveToDiskImmediately();
    account->switchTo(2002);
    EXPECT_FALSE(targets->myTargetListModel()->target());
    EXPECT_EQ(targets->myTargetListModel()->allTargetsCount, 0);
    account->switchTo(kStudent);
    ASSERT_TRUE(targets->myTargetListModel()->target());
    EXPECT_EQ(targets->myTargetListModel()->allTargetsCount, 322);
}

TEST_F(TargetCardsTest, FinishedTargetsAreCardsWithGapsAndOpenTheirDetail) {
    // Rows alternate between cards and gaps, with no gap after the last card: n targets make 2n -
    // 1 rows, and none make 0. Even rows are cards of 154 points and odd rows gaps of 10, so 3
    // targets give 5 rows.
    struct Case {
        size_t targets;
        long rows;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 5}};
    for (const auto& c : cases) {
        json items = json::array();
        for (size_t i = 0; i < c.targets; ++i)
            items.push_back(targetJson(static_cast<int64_t>(100 + i), 72000));
        // The reply is queued before the screen is pushed, so it is ready when the screen asks for
        // its list.
        service->enqueue(apiPath("ugc/target/uid/finish/list"),
                         FakeReply::envelope(page(items, {{"categorys", json::array({subjectJson()})}})));
        auto screen = std::make_shared<MVFinishedTargetsListController>();
        navigation->pushViewController(screen, false);
        driver->settle();
        // Waits for the model and the table together, since the row checks below need the table to
        // have caught up with the list.
        ASSERT_TRUE(loop().runUntil([&] {
            return screen->finishedTargetsListModel()->list().size() == c.targets &&
                   screen->tableView()->numberOfRowsInSection(0) == c.rows;
        }));
        driver->runUntilIdle();
        EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "已完成目标");
        for (long row = 0; row < c.rows; ++row) {
            // A row without a height of its own becomes -1 here, which matches neither expected
            // height and so fails.
            const double height = screen->heightForRowAtIndexPath(*screen->tableView(), {0, row}).value_or(-1);
            EXPECT_DOUBLE_EQ(height, row % 2 ? 10 : 154) << row;
        }
        if (c.targets == 0) {
            // An empty list looks the same before its reply: wait for the hint its load shows.
            EXPECT_TRUE(loop().runUntil([&] { return driver->findViewWithText("还没有已完成目标") != nullptr; }));
        } else if (c.targets == 2) {
            screenshot("target-finished-list-phone");
            // A spacer does nothing; a card opens its target's detail.
            screen->didSelectRowAtIndexPath(*screen->tableView(), {0, 1});
            EXPECT_EQ(navigation->topViewController(), screen);
            // Row 2 is the second card, as 2 / 2 = 1, and the ids start at 100, so the detail must
            // be for target 101.
            screen->didSelectRowAtIndexPath(*screen->tableView(), {0, 2});
            driver->settle();
            auto detail = std::dynamic_pointer_cast<MVTargetDetailController>(navigation->topViewController());
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->targetId(), 101);
        }
        // Clears the list, and in the two target case the detail above it, so that the next case
        // again pushes onto the home screen.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(TargetCardsTest, TheKidsTabShowsTheLatestPurchaseOnTheSameCard) {
    auto source = MVHomeTabSource::shared();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    auto grid = ui::View::create<ui::CollectionView>(ui::Rect{0, 64, 375, 603}, layout);
    source->registerTopCells(*grid);
    EXPECT_FALSE(source->hasPurchase());

    // All 90 seconds are left, so the card reads 0 %, and 1.5 minutes round up to 2. The purchase
    // has no title: its "kid" 5001 leads to the curriculum in the reply's ext, which does.
    const json purchase = {{"sid", 3},    {"uid", 3100},    {"buyer", kStudent},
                           {"kid", 5001}, {"duration", 90}, {"left", 90}};
    service->enqueue(
        apiPath("ugc/curriculum/buylist"),
        FakeReply::envelope(
            {{"ent", {{"offset", 1}, {"more", false}, {"items", json::array({purchase})}}},
             {"ext",
              {{"curriculums",
                json::array(
                    {{{"kid", 5001}, {"uid", 3100}, {"ctype", 0}, {"title", "Everyday English with Lily"}}})}}}}));
    bool fetched = false;
    source->fetchPurchase([&] { fetched = true; });
    ASSERT_TRUE(loop().runUntil([&] { return fetched; }));
    // Takes the latest request to this address, and checks that the purchases were asked for by
    // the signed-in account.
    const auto sent = service->requestsTo(apiPath("ugc/curriculum/buylist")).back().json.value_or(json());
    EXPECT_EQ(sent.value("owner", 0), kStudent);
    EXPECT_EQ(sent.value("strategy", 0), 2);
    ASSERT_TRUE(source->hasPurchase());
    auto card = std::dynamic_pointer_cast<MVStudentTargetCreatedCell>(source->topCell(*grid, {0, 0}, home));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->headView()->progressLabel()->text(), "共2分钟 完成0%");
    EXPECT_EQ(card->headView()->titleLabel()->text(), "Everyday English with Lily");
    EXPECT_FALSE(card->headView()->titleLabel()->isHidden());
    // The card opens the page of everything the parent arranged, not the one course's page.
    auto page = std::dynamic_pointer_cast<MVKidsCourseInfoController>(source->purchaseScreen());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    card->setFrame({0, 100, 375, 154});
    window->addSubview(card);
    screenshot("target-card-kids-purchase-phone");

    // Another account's purchase is not shown.
    account->switchTo(2002);
    EXPECT_FALSE(source->hasPurchase());
}
