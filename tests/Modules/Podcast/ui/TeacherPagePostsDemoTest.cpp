// Lily's page against the whole demo service, as the application registers its screens: the home tab shows her
// lives and the "播客" tab her audio posts, both as the service lists them for her, and a post's row opens its page.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/PodcastUI/PodcastUITest.h"

#include "PodcastUI/MVPodcastDetailController.h"

#include "LiveUI/MVLiveListScreens.h"
#include "LiveUI/MVLiveTableViewCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Segment/MVSegmentView.h"
#include "PeopleUI/MVTeacherDetailController.h"

#include "support/DemoClient.h"

using nlohmann::json;

namespace {

constexpr char kTeacherPagePostsSalt[] = "T3acherP4gePostsK7q";

// Puts the running demo service on top of the podcast fixture, so the page loads real lists and
// not canned replies.
class TeacherPagePostsDemoTest : public PodcastUITest {
protected:
    void SetUp() override {
        PodcastUITest::SetUp();
        // Started after the base set-up and before the sign-in below, which needs a service to
        // answer it.
        demoService = std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR,
                                                                        kTeacherPagePostsSalt);
        registerLiveListScreens();
        MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(1);
        // Replaces the student the base set-up switched to. A failed ASSERT in SetUp keeps the
        // test body from running, while TearDown still runs.
        ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    }
    void TearDown() override {
        MVTeacherPageServices::reset();
        // Ended here and not left to the destructor, which would run only after the base has been
        // torn down.
        demoService.reset();
        PodcastUITest::TearDown();
    }

    // The items of the first page the service gives for the path and Lily.
    static json lilysFirstPage(const std::string& path) {
        const auto reply =
            testing_support::demoPost(path, {{"offset", 0}, {"owner", demo::DemoAccounts::kDemoTeacherMid}});
        // A function that returns a value cannot use ASSERT, so a failed request is recorded here
        // and an empty array returned. The test's own checks for empty lists then stop it.
        EXPECT_TRUE(reply) << path;
        if (!reply || !reply.data->contains("ent"))
            return json::array();
        return (*reply.data)["ent"].value("items", json::array());
    }

    // Declared before the service that works in this directory, so it is destroyed after it.
    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

// Asks the service directly for both lists first, then opens the page and compares it with them,
// so no expected counts or titles are written into the test.
TEST_F(TeacherPagePostsDemoTest, LilysPageShowsHerLivesAndHerPosts) {
    using Page = MVTeacherDetailController;
    const json posts = lilysFirstPage("ugc/live/get");
    const json lives = lilysFirstPage("ugc/livecast/get/list");
    ASSERT_FALSE(posts.empty());
    ASSERT_FALSE(lives.empty());

    // The page gets only an id and an identity type; the lives and posts it shows have to come
    // from the service.
    auto teacher = MVTeacherModel::create();
    teacher->mid = demo::DemoAccounts::kDemoTeacherMid;
    teacher->identityType = 2;
    auto page = std::make_shared<Page>(teacher);
    push(page);
    auto table = page->tableView();

    // Home: her lives, as one row of tiles.
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(Page::kSectionLives) == 1; }, 20))
        << "no lives row";
    driver->runUntilIdle();
    window->layoutIfNeeded();
    // The lives row may lie below the visible part of the table, so it is scrolled into view
    // before its cell is asked for.
    table->scrollRectToVisible(table->rectForRowAtIndexPath({Page::kSectionLives, 0}), false);
    window->layoutIfNeeded();
    auto livesRow =
        std::dynamic_pointer_cast<MVLiveTableViewCell>(table->cellForRowAtIndexPath({Page::kSectionLives, 0}));
    ASSERT_TRUE(livesRow);
    EXPECT_EQ(livesRow->lives().size(), lives.size());
    // Checked twice, in the row's tiles and in the list behind them, so that tiles dropped on the
    // way to the cell would show.
    EXPECT_EQ(page->list(MVTeacherPageListKind::lives)->count(), lives.size());
    screenshot("teacher-page-lily-lives");

    // "播客": a row per post, no "no posts yet" footer.
    table->setContentOffset({0, -table->contentInset().top}, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(page->segmentView()->buttonAtIndex(Page::kSegmentPodcasts))) << driver->lastError();
    ASSERT_TRUE(loop().runUntil(
        [&] { return table->numberOfRowsInSection(Page::kSectionItems) == static_cast<long>(posts.size()); }, 20))
        << "rows: " << table->numberOfRowsInSection(Page::kSectionItems) << " of " << posts.size();
    driver->runUntilIdle();
    window->layoutIfNeeded();
    EXPECT_FALSE(table->tableFooterView()) << "the empty tab's footer shows over her posts";
    auto first = std::dynamic_pointer_cast<MVPodcastCell>(table->cellForRowAtIndexPath({Page::kSectionItems, 0}));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->podcast());
    // The first row has to be the first item of the service's answer, so the page must keep the
    // service's order.
    EXPECT_EQ(first->podcast()->podcastId, posts[0].value("lid", int64_t{0}));
    EXPECT_EQ(first->titleLabel()->text(), posts[0].value("title", std::string()));
    EXPECT_FALSE(first->showsAvatar()) << "her own page shows no picture of her on each post";
    screenshot("teacher-page-lily-posts");

    // A post opens its page.
    ASSERT_TRUE(driver->tap(first)) << driver->lastError();
    // The push has to finish before the top screen is read, or it could still be the teacher's
    // page.
    driver->settle();
    auto opened = std::dynamic_pointer_cast<MVPodcastDetailController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->podcastId(), posts[0].value("lid", int64_t{0}));
}
