// The teacher page on a phone window: the profile from the loopback fake, the lists of other features from
// scripted stand-ins, driven through the test driver.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "People/MVUserInfoManager.h"
#include "PeopleUI/MVOtherAlbumController.h"
#include "PeopleUI/MVStudentPageScreens.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "PeopleUI/MVTeacherPageScreens.h"
#include "PeopleUI/MVTeacherPageServices.h"
#include "PeopleUI/MVTeacherStatusExplainView.h"

#include "Account/MVAccountManager.h"
#include "Chat/MVChatShareContent.h"
#include "ChatUI/MVChatScreens.h"
#include "ChatUI/MVChatSingleController.h"
#include "Share/MVShareViewHelper.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVAudioPlayer.h"
#include "Resource/MVCountryInfoManager.h"

#include "platform/NotificationCenter.h"
#include "platform/kits/Analytics.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Differs from the signed-in account 5001, so the page is someone else's unless a test changes the
// account.
constexpr int64_t kTeacherId = 200001;

// A list whose pages the test sets: count items, more or not, every load answered at once (or failing).
class ScriptedTeacherList : public MVTeacherPageList {
public:
    size_t items = 0;
    bool more = false;
    bool fails = false;
    // One entry per call: true for a first page, false for a following one.
    std::vector<bool> loads; // firstPage of each load

    size_t count() const override { return items; }
    bool hasMore() const override { return more; }
    // Answers before it returns, so a test can check the result right after the call without
    // running the loop. The flags are read at this moment, which lets a test change them between
    // two loads.
    void load(bool firstPage, Done done) override {
        loads.push_back(firstPage);
        if (done)
            done(!fails, fails ? "列表失败" : "");
    }
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& /*tableView*/, size_t index) override {
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->setTag(static_cast<long>(index) + 1);
        return cell;
    }
    double heightAt(size_t /*index*/) override { return 50; }
    // Each row gets its own id and an alternating type: row 3 gives id 903 and type 1.
    json argumentsAt(size_t index) const override { return {{"id", 900 + index}, {"type", index % 2}}; }
};

// Holds a navigation stack in a phone window, a fake server for the profile and one scripted list
// per kind. A test sets replies and list sizes, calls open(), and then reads the page's table,
// toasts, alerts and logged tags.
class TeacherDetailControllerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The viewer is signed in and is not the teacher. Tests of the teacher's own page
        // overwrite this id.
        account->midValue = 5001;
        account->userSignIn = true;
        // settleRequests sends its marker request here, so it needs a reply in every test.
        service->on(apiPath("settle/marker"), FakeReply::envelope());
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        // The stack keeps a plain controller at its root, so tests can pop a teacher page and push
        // the next one.
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // The status explanation has been shown on an earlier page.
        MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(1);
        // Clears hooks on the shared services before this test installs its own.
        MVTeacherPageServices::reset();
        // Captures this fixture, so TearDown has to reset the services. Pages opened one after
        // another in a test get the same list object per kind, along with the loads it has
        // recorded.
        MVTeacherPageServices::shared().listMaker = [this](MVTeacherPageListKind kind, int64_t teacherId) {
            EXPECT_EQ(teacherId, kTeacherId);
            return lists[kind];
        };
        // Fills the map for each kind before a page is opened; otherwise the maker's lookup would
        // insert a null list and hand it out.
        for (auto kind :
             {MVTeacherPageListKind::lives, MVTeacherPageListKind::courses, MVTeacherPageListKind::ratingsPreview,
              MVTeacherPageListKind::allRatings, MVTeacherPageListKind::groups, MVTeacherPageListKind::podcasts})
            lists[kind] = std::make_shared<ScriptedTeacherList>();
        // The event log is shared, so whatever was logged up to here is left out of this test's
        // tags.
        markEvents();
    }

    // The services go first because their list maker still points at this object. The base class
    // is torn down last, once window and controllers are released.
    void TearDown() override {
        MVTeacherPageServices::reset();
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // The page holds the same object, so a change made here takes effect when the page next asks
    // the list.
    ScriptedTeacherList& listOf(MVTeacherPageListKind kind) { return *lists[kind]; }

    // The extra values replace whole top-level keys and are not merged into them. Passing a
    // "user_info" with only id and name therefore also drops "cate" and "sign", which the case
    // without an introduction relies on.
    static json profile(json extra = json::object()) {
        json reply = {{"user_info", {{"id", kTeacherId}, {"name", "Amy"}, {"cate", 2}, {"sign", "Hello"}}},
                      {"status", 1},
                      {"price", 2},
                      {"ulabels", json::array({{{"label", "1"}, {"name", "发音标准"}}})}};
        reply.update(extra);
        return reply;
    }

    // What a caller might know before the profile arrives: no introduction, status or price, so
    // whatever else the page shows comes from the reply or from what the test adds.
    std::shared_ptr<MVTeacherModel> bareTeacher() {
        auto teacher = std::make_shared<MVTeacherModel>();
        teacher->mid = kTeacherId;
        teacher->name = "Amy";
        teacher->identityType = 2;
        return teacher;
    }

    // Every request started before this call has had its reply handled.
    void settleRequests() {
        bool done = false;
        // Both callbacks end the wait, so a marker that fails does not hang the test.
        MVHttpRequest::postWithSuffix(
            "settle/marker", json::object(), [&](const json&, const std::optional<std::string>&) { done = true; },
            [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        // Handling the replies may queue more work and change the layout; both are finished here
        // so that callers read current frames.
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    // Opens a page and returns it once its profile has been answered, well or badly. A test that
    // needs to see the loading state must push the page itself, since this would wait for the end
    // of it.
    std::shared_ptr<MVTeacherDetailController> open(const std::shared_ptr<MVTeacherModel>& teacher) {
        auto page = std::make_shared<MVTeacherDetailController>(teacher);
        navigation->pushViewController(page, false);
        // Asking for the view makes the page load it, which starts its requests.
        page->view();
        // Replies come back on several connections: wait for the profile's own.
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) != QBHintTypeLoading; }));
        // The wait above covers only the profile; this one lets the other replies and the layout
        // finish.
        settleRequests();
        return page;
    }

    static long rows(MVTeacherDetailController& page, long section) {
        return page.tableView()->numberOfRowsInSection(section);
    }

    // The tags of the page's event, with their prefix, in the order logged.
    // Events logged before this call are left out of tags().
    void markEvents() { eventsBefore = platform::Analytics::shared().events().size(); }
    // Keeps only the page's own event and puts "s_tag_" before its attribute, so a logged "点击关注"
    // is compared as "s_tag_点击关注".
    std::vector<std::string> tags() const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        // The mark may lie beyond the end if the log has been emptied since; the minimum then
        // gives an empty result.
        for (size_t i = std::min(eventsBefore, events.size()); i < events.size(); ++i)
            if (const auto& event = events[i]; event.name == kTeacherDetailPageEvent)
                found.push_back("s_tag_" + event.attributes.value("tag", std::string()));
        return found;
    }
    bool logged(const std::string& tag) const {
        auto all = tags();
        return std::find(all.begin(), all.end(), tag) != all.end();
    }
    // True for every edition but the teacher one, since the events are logged in all of those.
    // Tests of the call button compare with TestEdition::Student instead, which is narrower.
    static bool studentEdition() { return kTestEdition != TestEdition::Teacher; }

    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    // Replies come back on several connections, so a request's effect is awaited by what it shows.
    void waitForToast(const std::string& text) {
        EXPECT_TRUE(loop().runUntil([&] {
            auto texts = toastTexts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        })) << text;
        // The reply that raised the toast may have queued more work; it is finished before the
        // test goes on.
        driver->runUntilIdle();
    }
    // Walks the whole view tree under the window, so it finds an alert wherever it was attached.
    // Alerts on their way out are still in the tree but are skipped, so a dismissed alert no
    // longer counts.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function and not a plain lambda, because the body calls itself through the
        // captured name.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    // Reads the newest sheet, as an earlier one may still be alive. Without any sheet the result
    // is empty, so a comparison fails instead of crashing.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty()) {
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        }
        return titles;
    }
    // Runs the entry's action directly instead of tapping it, so a test can change the account
    // between showing the sheet and choosing from it. A missing title fails the test.
    static void fireSheetEntry(const std::string& title) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        ASSERT_FALSE(helpers.empty());
        for (const auto& item : helpers.back()->items())
            if (item->title() == title) {
                item->fire();
                return;
            }
        FAIL() << "no entry " << title;
    }
    // Null when the top screen is a real one: it finds something only for screens that have no
    // maker registered.
    std::shared_ptr<MVPlaceholderViewController> topPlaceholder() const {
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    }

    // Shared between the test, which sets the items, and the page, which reads them.
    std::map<MVTeacherPageListKind, std::shared_ptr<ScriptedTeacherList>> lists;
    size_t eventsBefore = 0;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

// Opens a page per case and compares row counts. Sections keep their numbers whatever the data:
// one with nothing to show has 0 rows and is not removed, so the section total is the same in each
// case.
TEST_F(TeacherDetailControllerTest, SectionsFollowTheData) {
    using P = MVTeacherDetailController;
    struct Case {
        const char* name;
        json profile;
        size_t lives, ratings;
        bool ratingsMore;
        size_t groups;
        std::map<long, long> rows; // sections of the first tab that must have these row counts
    };
    // The counts show the rules. Five ratings with more to come give 3 rows and a footer, while
    // two without more give 2 rows and no footer. Three lives share one row, but groups get a row
    // each. A voice recording alone is enough for the introduction.
    const std::vector<Case> cases = {
        {"tags and introduction",
         profile(),
         0,
         0,
         false,
         0,
         {{P::kSectionLabelsTitle, 1},
          {P::kSectionLabels, 1},
          {P::kSectionBriefTitle, 1},
          {P::kSectionBrief, 1},
          {P::kSectionLivesTitle, 0},
          {P::kSectionRatingsHeader, 0},
          {P::kSectionGroupsTitle, 0}}},
        {"no tags, no introduction",
         profile({{"ulabels", json::array()}, {"user_info", {{"id", kTeacherId}, {"name", "Amy"}}}}),
         0,
         0,
         false,
         0,
         {{P::kSectionLabelsTitle, 0}, {P::kSectionLabels, 0}, {P::kSectionBriefTitle, 0}, {P::kSectionBrief, 0}}},
        {"voice introduction only",
         profile({{"user_info", {{"id", kTeacherId}, {"name", "Amy"}, {"audiobrief", "http://127.0.0.1/a.aac"}}}}),
         0,
         0,
         false,
         0,
         {{P::kSectionBriefTitle, 1}, {P::kSectionBrief, 1}}},
        {"lives, ratings with more, groups",
         profile(),
         3,
         5,
         true,
         2,
         {{P::kSectionLivesTitle, 1},
          {P::kSectionLivesTopSpacer, 1},
          {P::kSectionLives, 1},
          {P::kSectionLivesBottomSpacer, 1},
          {P::kSectionRatingsHeader, 1},
          {P::kSectionRatings, 3},
          {P::kSectionRatingsFooter, 1},
          {P::kSectionGroupsTitle, 1},
          {P::kSectionGroups, 2}}},
        {"two ratings without more",
         profile(),
         0,
         2,
         false,
         0,
         {{P::kSectionRatingsHeader, 1}, {P::kSectionRatings, 2}, {P::kSectionRatingsFooter, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on(apiPath("profile/teacher/other"), FakeReply::envelope(c.profile));
        // The lists outlive a case, so every value that a case can change is set again before its
        // page opens.
        listOf(MVTeacherPageListKind::lives).items = c.lives;
        listOf(MVTeacherPageListKind::ratingsPreview).items = c.ratings;
        listOf(MVTeacherPageListKind::ratingsPreview).more = c.ratingsMore;
        listOf(MVTeacherPageListKind::groups).items = c.groups;
        auto page = open(bareTeacher());
        ASSERT_EQ(page->tableView()->numberOfSections(), P::kHomeSections);
        EXPECT_EQ(rows(*page, P::kSectionTabs), 1);
        for (auto [section, count] : c.rows)
            EXPECT_EQ(rows(*page, section), count) << "section " << section;
        // Takes the page off the stack so the next case starts from the root again.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Holds the profile reply back to look at the page while it is loading, then releases it and
// checks what appears.
TEST_F(TeacherDetailControllerTest, IntroductionWaitsForTheProfileAndLivesButtonNeedsThree) {
    using P = MVTeacherDetailController;
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()).heldUntilReleased());
    listOf(MVTeacherPageListKind::lives).items = 2;
    auto teacher = bareTeacher();
    teacher->sign = "Hi there";
    // The page is pushed by hand because open() would wait for the profile that is being held.
    auto page = std::make_shared<MVTeacherDetailController>(teacher);
    navigation->pushViewController(page, false);
    page->view();
    driver->runUntilIdle();
    // Until the profile answers, the introduction is hidden even with a sign text at hand.
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeLoading);
    EXPECT_EQ(rows(*page, P::kSectionBrief), 0);
    // Asks the page for the cell directly, so the row does not have to be on screen.
    auto title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {P::kSectionLivesTitle, 0}));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->button()->isHidden()) << "two lives: no button";
    // The request must have reached the fake server before the release, or there would be no held
    // reply to let go.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("profile/teacher/other")).empty(); }));
    EXPECT_EQ(service->requestsTo(apiPath("profile/teacher/other")).back().json->at("user_id"), kTeacherId);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) == QBHintTypeNone; }));
    EXPECT_EQ(rows(*page, P::kSectionBrief), 1);

    // Three is the first count that shows the button; two was checked above.
    listOf(MVTeacherPageListKind::lives).items = 3;
    page->tableView()->reloadData();
    title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {P::kSectionLivesTitle, 0}));
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->button()->isHidden());
    // The number stays 0 though the list now holds three, so it is not the list's count.
    EXPECT_EQ(title->titleLabel()->text(), "直播(0)");
    // The first loads, in order, each of the first page; all ratings wait for their own screen.
    for (auto kind : {MVTeacherPageListKind::ratingsPreview, MVTeacherPageListKind::groups,
                      MVTeacherPageListKind::podcasts, MVTeacherPageListKind::lives, MVTeacherPageListKind::courses})
        EXPECT_EQ(listOf(kind).loads, std::vector<bool>{true});
    EXPECT_TRUE(listOf(MVTeacherPageListKind::allRatings).loads.empty());
}

// Goes from home to podcasts, courses and back. The table's sections, its footer and whether more
// can be loaded must follow the selected tab each time.
TEST_F(TeacherDetailControllerTest, TabsSwitchFootersAndPaging) {
    using P = MVTeacherDetailController;
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    listOf(MVTeacherPageListKind::courses).items = 2;
    listOf(MVTeacherPageListKind::courses).more = true;
    auto page = open(bareTeacher());

    ASSERT_TRUE(driver->tap(page->segmentView()->buttonAtIndex(P::kSegmentPodcasts)));
    driver->runUntilIdle();
    // Podcasts and courses have just two sections, the tab row and the items; home has its full
    // set.
    EXPECT_EQ(page->tableView()->numberOfSections(), 2);
    EXPECT_EQ(rows(*page, P::kSectionItems), 0);
    auto footer = std::dynamic_pointer_cast<ui::Label>(page->tableView()->tableFooterView());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), "老师还没有播客，提醒TA发一个呗~");
    // It fills what is left under the tab row.
    const auto tabs = page->tableView()->rectForRowAtIndexPath({P::kSectionTabs, 0});
    // With a table 600 high, the tab row at 200 and a tab height of 44, the footer would be 356
    // high.
    EXPECT_DOUBLE_EQ(footer->frame().size.height,
                     page->tableView()->bounds().size.height - tabs.origin.y - P::kSegmentHeight);
    EXPECT_FALSE(page->hasMore());
    if (studentEdition()) {
        EXPECT_TRUE(logged("s_tag_点击播客tab"));
    }

    ASSERT_TRUE(driver->tap(page->segmentView()->buttonAtIndex(P::kSegmentCourses)));
    driver->runUntilIdle();
    EXPECT_FALSE(page->tableView()->tableFooterView()) << "courses to show: no footer";
    EXPECT_EQ(rows(*page, P::kSectionItems), 2);
    // Paging follows the tab: it was off for the empty podcasts and is on for the courses, whose
    // list has more.
    EXPECT_TRUE(page->hasMore());
    page->loadMore();
    // The first entry is the load made when the page opened; only the second comes from loadMore,
    // and it asks for a following page.
    EXPECT_EQ(listOf(MVTeacherPageListKind::courses).loads, (std::vector<bool>{true, false}));

    // A failing next page stops the footer and toasts.
    listOf(MVTeacherPageListKind::courses).fails = true;
    listOf(MVTeacherPageListKind::courses).more = false;
    page->loadMore();
    EXPECT_FALSE(page->hasMore());
    // No wait is needed, because the scripted list fails inside loadMore itself.
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"列表失败"});

    // Set from code this time and not by a tap, so the page has to react to the changed selection
    // in either case.
    page->segmentView()->setSelectedSegmentIndex(P::kSegmentHome);
    EXPECT_FALSE(page->tableView()->tableFooterView());
    EXPECT_EQ(page->tableView()->numberOfSections(), P::kHomeSections);
}

// The tab control is one view that moves: it sits in its table cell while the header is in sight
// and in the page's own view once the header has scrolled past.
TEST_F(TeacherDetailControllerTest, BarTurnsWhiteAndPinsTheTabsPastTheHeader) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    // Twenty rows of 50 give the table 1000 points of content to scroll through.
    listOf(MVTeacherPageListKind::groups).items = 20;
    auto page = open(bareTeacher());
    // The offset at which the header's lower edge meets the bar: a header of 300 and a bar of 64
    // would give 236.
    const double threshold = MVTeacherDetailView::viewHeight() - MVTeacherDetailController::kBarHeight;
    EXPECT_FALSE(page->isBarOpaque());
    EXPECT_EQ(page->segmentView()->superview(), page->segmentCell()->contentView());

    // One point past the threshold checks the switch; 300 past it checks that the tabs stay pinned
    // in the same place while scrolling goes on.
    for (double y : {threshold + 1, threshold + 300}) {
        page->tableView()->setContentOffset({0, y});
        EXPECT_TRUE(page->isBarOpaque()) << y;
        EXPECT_EQ(page->segmentView()->superview(), page->view());
        EXPECT_EQ(page->segmentView()->frame(), (ui::Rect{0, 64, page->view()->bounds().size.width, 44}));
    }
    // The comparison is strict: exactly at the threshold the bar is clear, and the tabs must be
    // back in their cell at y 0, not left at 64.
    page->tableView()->setContentOffset({0, threshold});
    EXPECT_FALSE(page->isBarOpaque()) << "at the threshold the bar stays clear";
    EXPECT_EQ(page->segmentView()->superview(), page->segmentCell()->contentView());
    EXPECT_EQ(page->segmentView()->frame().origin.y, 0);
}

// Compares real frames: nothing visible in the header except its background may reach into the bar
// or its title, and the header's main elements may not overlap each other.
TEST_F(TeacherDetailControllerTest, HeaderLeavesTheClearBarAndItsTitleAlone) {
    // A signed teacher wearing a hat, with the country in the title: the widest title and the most marks.
    MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
        {{"responseDic", {{"config", {{"gov_logo_url_1_1", service->url("/hat1.png")}}}}}});
    auto countries = MVCountryInfoManager::sharedManager();
    // The country list loads on its own. The title needs it to turn "US" into "美国", so the page
    // must not open before it is there.
    ASSERT_TRUE(loop().runUntil([&] { return countries->countryArray().has_value(); }));
    // Two rounds, because the crown picture and the colour bar button exclude each other: without
    // the text the crown shows, with it the button does.
    for (const std::optional<std::string>& colorBar :
         {std::optional<std::string>(), std::optional<std::string>("免费10分钟")}) {
        SCOPED_TRACE(colorBar.value_or("hat"));
        json extra = {
            {"user_info",
             {{"id", kTeacherId}, {"name", "Emma"}, {"country", "US"}, {"gov", 0x10100}, {"title", "金牌外教"}}},
            {"photocn", 5}};
        if (colorBar)
            extra["colorbar"] = *colorBar;
        service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile(extra)));
        auto teacher = bareTeacher();
        // Both the teacher and the reply carry the text, since the page drops a promotional text
        // that the profile does not repeat.
        teacher->colorBarText = colorBar;
        auto page = open(teacher);
        driver->settle();
        window->layoutIfNeeded();
        EXPECT_EQ(page->navTitleLabel()->text(), "Emma · 美国");
        auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*page);
        ASSERT_TRUE(bar);
        // Bar, title and header elements have different parents, so their rectangles are converted
        // to window coordinates before they are compared.
        const auto barRect = bar->convertRectTo(bar->bounds(), nullptr);
        const auto titleRect = page->navTitleLabel()->convertRectTo(page->navTitleLabel()->bounds(), nullptr);
        // Makes sure that the bar reaches below the top of the title; with rectangles not yet laid
        // out, the checks that follow would pass for nothing.
        ASSERT_GT(barRect.maxY(), titleRect.minY());
        auto header = page->userDetailView();
        EXPECT_EQ(header->crownImageView()->isHidden(), colorBar.has_value());
        EXPECT_EQ(header->colorBarButton()->isHidden(), !colorBar.has_value());
        // Only the background picture runs up under the bar.
        for (const auto& element : header->subviews()) {
            if (element == header->backgroundImageView() || element->isHidden())
                continue;
            const auto rect = element->convertRectTo(element->bounds(), nullptr);
            EXPECT_FALSE(rect.intersects(barRect)) << rect.origin.x << "," << rect.origin.y;
            EXPECT_FALSE(rect.intersects(titleRect)) << rect.origin.x << "," << rect.origin.y;
        }
        // The header's title, the photo count and the figures do not cover each other.
        const std::shared_ptr<ui::View> stacked[] = {
            header->titleLabel(),   header->bnPhotoCount(), header->priceLabel(),    header->avatarMaskImageView(),
            header->followButton(), header->chatButton(),   header->colorBarButton()};
        // Compares each pair once. Unlike the loop above, this one does not skip hidden views, so
        // the colour bar button must keep clear of the others even in the round that hides it.
        for (size_t i = 0; i < std::size(stacked); ++i)
            for (size_t j = i + 1; j < std::size(stacked); ++j)
                EXPECT_FALSE(stacked[i]->frame().intersects(stacked[j]->frame())) << i << " and " << j;
        EXPECT_TRUE(driver->savePng(
            testing_support::screenshotPath(colorBar ? "teacher_page_colour_bar.png" : "teacher_page_hat.png")));
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Calls the static title function directly, so the rules can be checked without a page or an
// edition.
TEST_F(TeacherDetailControllerTest, TitleAndCallButtonRules) {
    auto teacher = bareTeacher();
    teacher->dealPrice = 2.5;
    struct Case {
        int callStatus;
        int priceType;
        std::optional<std::string> colorBar;
        std::string title;
    };
    // A call under way decides first: statuses 1 and 4 ignore price and promotion. Otherwise price
    // type 2 shows the promotional text, or the first-call price when that text is empty; type 3
    // shows the exclusive price and type 0 the plain one.
    const Case cases[] = {
        {1, 0, "免费10分钟", "正在呼叫中..."},      {4, 0, std::nullopt, "正在语音通话..."},
        {0, 2, "免费10分钟", "呼叫(免费10分钟)"},   {0, 2, "", "首次呼叫(￥2.5/分钟)"},
        {0, 3, std::nullopt, "专属价(￥2.5/分钟)"}, {0, 0, std::nullopt, "呼叫(￥2.5/分钟)"},
    };
    for (const auto& c : cases) {
        teacher->priceType = c.priceType;
        teacher->colorBarText = c.colorBar;
        EXPECT_EQ(MVTeacherDetailController::callButtonTitle(c.callStatus, *teacher), c.title);
    }
}

// The teacher comes to the page with a promotional text. It survives only if the profile sends the
// identical one; a different text is not taken over, and a missing one clears it.
TEST_F(TeacherDetailControllerTest, PromotionalTextStaysOnlyWhenTheProfileRepeatsIt) {
    struct Case {
        std::optional<std::string> fromProfile;
        bool kept;
    };
    for (const auto& c : {Case{"免费10分钟", true}, Case{"免费5分钟", false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.fromProfile.value_or("(none)"));
        json extra = json::object();
        // For the case without a text the key is left out altogether, not sent as null.
        if (c.fromProfile)
            extra["colorbar"] = *c.fromProfile;
        service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile(extra)));
        auto teacher = bareTeacher();
        teacher->colorBarText = "免费10分钟";
        auto page = open(teacher);
        EXPECT_EQ(page->colorBarText().has_value(), c.kept);
        // Once the text is dropped, the title falls back to the price, which is the 2 from the
        // default profile.
        if (kTestEdition == TestEdition::Student) {
            EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal).value_or(""),
                      c.kept ? "呼叫(免费10分钟)" : "呼叫(￥" + MVUtils::priceStringWithPrice(2) + "/分钟)");
        }
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// The alert depends on a value in the reply, so it is looked for only after open() has waited for
// the profile.
TEST_F(TeacherDetailControllerTest, UnapprovedTeacherAlertsAfterTheProfile) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile({{"privilege2", 1}})));
    auto page = open(bareTeacher());
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->contentLabel()->text(), "该老师没有审核通过！");
    page->onMore();
    auto titles = sheetTitles();
    // Checks only that sharing is absent; the full order of entries is covered by the next test.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "分享"), 0) << "no share for a teacher not approved";
}

// Goes through notify-me and block with one page. The sheet is opened anew before every choice,
// because its entries reflect the teacher's flags at the time it opens.
TEST_F(TeacherDetailControllerTest, MoreSheetEntriesFollowTheFlags) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    auto page = open(bareTeacher());
    page->onMore();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"设置备注", "分享", "上线通知我", "拉黑", "取消"}));

    // Notify-me: a failure keeps the entry, a success turns it.
    service->on(apiPath("favorite/favorite/v2"), FakeReply::envelope(nullptr, 0, "稍后再试"));
    fireSheetEntry("上线通知我");
    waitForToast("稍后再试");
    EXPECT_FALSE(page->teacher()->isFavor);
    service->on(apiPath("favorite/favorite/v2"), FakeReply::envelope());
    page->onMore();
    fireSheetEntry("上线通知我");
    waitForToast("老师上线后会通知你");
    EXPECT_TRUE(page->teacher()->isFavor);
    EXPECT_EQ(service->requestsTo(apiPath("favorite/favorite/v2")).back().json->at("teacher_id"), kTeacherId);

    // Block asks first; nothing is sent before the answer.
    service->on(apiPath("account/black/add"), FakeReply::envelope());
    service->on(apiPath("account/black/del"), FakeReply::envelope());
    page->onMore();
    // Guards the index below. The turned entry stands in the same place as the one it replaces.
    ASSERT_EQ(sheetTitles().size(), 5u);
    EXPECT_EQ(sheetTitles()[2], "取消上线通知");
    fireSheetEntry("拉黑");
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "确认拉黑？");
    EXPECT_TRUE(service->requestsTo(apiPath("account/black/add")).empty());
    // The right button is the one that confirms. Its handler is called directly, and only then may
    // the request go out.
    shown[0]->onRightButton(*shown[0]->rightButton());
    waitForToast("拉黑成功");
    EXPECT_TRUE(page->teacher()->isBlock);
    // Unblocking asks nothing.
    page->onMore();
    fireSheetEntry("取消拉黑");
    // Also shows that the earlier confirmation is gone, as alerts() would still list it if it were
    // not closing.
    EXPECT_TRUE(alerts().empty()) << "unblocking asks nothing";
    waitForToast("取消拉黑成功");
    EXPECT_FALSE(page->teacher()->isBlock);
    if (studentEdition()) {
        // The quotation marks are part of the tags, so they must match what the page logs to the
        // character.
        for (const char* tag :
             {"s_tag_点击右上角“更多”", "s_tag_点击”上线通知我”", "s_tag_拉黑成功", "s_tag_取消拉黑成功"})
            EXPECT_TRUE(logged(tag)) << tag;
    }
}

// With the viewer being the teacher, the entries for remark, notify-me and block disappear,
// leaving sharing and cancel.
TEST_F(TeacherDetailControllerTest, OwnPageOffersNothingOnlyDoneToOthers) {
    account->midValue = kTeacherId;
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    auto page = open(bareTeacher());
    page->onMore();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"分享", "取消"}));
}

// Checks that the account is looked at when an entry acts, not only when the sheet is built: an
// entry offered to one account must send nothing once the teacher is signed in.
TEST_F(TeacherDetailControllerTest, ASheetLeftOpenWhileTheTeacherSignsInSendsNothingAboutThemselves) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    for (const char* path : {"account/black/add", "favorite/favorite/v2"})
        service->on(apiPath(path), FakeReply::envelope());
    auto page = open(bareTeacher());
    // Each entry offered to another account, then fired once the teacher has signed in on this phone.
    for (const char* entry : {"拉黑", "上线通知我"}) {
        SCOPED_TRACE(entry);
        // Each round starts as the other account again; on the teacher's own page the entries
        // would not be offered at all.
        account->midValue = 5001;
        page->onMore();
        account->midValue = kTeacherId;
        fireSheetEntry(entry);
        // An entry that is refused at once shows no alert, and the loop then does nothing. If one
        // does appear, it is confirmed, so that a request would have every chance to go out.
        for (const auto& alert : alerts())
            alert->onRightButton(*alert->rightButton());
        // A request sent by mistake would have arrived by now and would be counted below.
        settleRequests();
    }
    // The block asked before the switch, answered after it.
    account->midValue = 5001;
    page->onMore();
    fireSheetEntry("拉黑");
    // Here the confirmation is already up when the account changes, so the check has to be made
    // again when it is answered.
    account->midValue = kTeacherId;
    for (const auto& alert : alerts())
        alert->onRightButton(*alert->rightButton());
    settleRequests();
    EXPECT_TRUE(service->requestsTo(apiPath("account/black/add")).empty());
    EXPECT_TRUE(service->requestsTo(apiPath("favorite/favorite/v2")).empty());
    EXPECT_FALSE(page->teacher()->isBlock);
    EXPECT_FALSE(page->teacher()->isFavor);
}

TEST_F(TeacherDetailControllerTest, ShareTagsByPlatform) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    auto page = open(bareTeacher());
    // Leaves out what opening the page logged, so the lists below hold the share tags alone.
    markEvents();
    // Called twice to get two recorded requests, which are then finished with different platforms
    // and results.
    page->onShare();
    page->onShare();
    // The teacher goes to the share controller, which reports the platform chosen.
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_TRUE(shares[0].offersChat);
    // The base address is arbitrary; what matters is that the shared content builds the same link
    // as the teacher does.
    EXPECT_EQ(shares[0].content->shareUrlWithBaseUrl("https://s"), page->teacher()->shareUrlWithBaseUrl("https://s"));
    EXPECT_TRUE(dynamic_cast<const MVChatShareContent*>(shares[0].content.get())) << "a person is a chat card too";
    shares[0].finish(true, MVSharePlatformTypeMoravinFriend, std::nullopt);
    // A share that is cancelled still logs the tag for outside channels: that tag counts the
    // choice of platform, not the success.
    shares[1].finish(false, MVSharePlatformTypeWechatTimeline, "cancelled");
    if (studentEdition()) {
        EXPECT_EQ(tags(),
                  (std::vector<std::string>{"s_tag_分享给禾鸥好友", "s_tag_分享到外部渠道（站外渠道点击总数）"}));
    } else
        EXPECT_TRUE(tags().empty()) << "student events only";
}

// The name and picture address contain characters with a meaning in a URL. Left as they are, the
// "&" in the name would start a new parameter and the "#" would cut off the rest, so they must
// arrive as %26 and %23, and a space as %20.
TEST_F(TeacherDetailControllerTest, CrownPageEncodesEveryValue) {
    auto teacher = bareTeacher();
    teacher->name = "A&b=c #1";
    teacher->avatarThumbUrl = "http://x/a b.png?s=1";
    const auto url = MVTeacherDetailController::crownUrlWithTeacher(*teacher);
    EXPECT_NE(url.find("vosel/web/share/sign.html?avatar=http%3A%2F%2Fx%2Fa%20b.png%3Fs%3D1&badge=0&uname="
                       "A%26b%3Dc%20%231&badgeimg="),
              std::string::npos)
        << url;
    EXPECT_NE(url.find("&lang=zh"), std::string::npos);
}

// Runs each action, checks the screen that it opens and the exact tags it logs, and returns to the
// page before the next one.
TEST_F(TeacherDetailControllerTest, ActionsOpenTheirScreensWithExactTags) {
    using P = MVTeacherDetailController;
    // The count of 5 and the three preview rows set up the "above 3" case; a single group is
    // enough to have a row to select.
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile({{"count", 5}})));
    listOf(MVTeacherPageListKind::groups).items = 1;
    listOf(MVTeacherPageListKind::ratingsPreview).items = 3;
    auto page = open(bareTeacher());
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* screen;
        // Null where the case makes no check of the tags.
        const char* tag;
    };
    const std::vector<Case> cases = {
        {"crown", [&] { page->crownClicked(); }, "MVActionWebViewController", "s_tag_点击老师标识"},
        {"group row",
         [&] {
             page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionGroups, 0});
         },
         "MVChatGroupBriefController", "s_tag_点击群组"},
        {"ratings header above 3",
         [&] {
             page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionRatingsHeader, 0});
         },
         "MVTeacherOrCourseRateDetailViewController", "s_tag_点击查看全部评价"},
        {"more lives", [&] { page->onMoreLive(); }, "MVLiveListViewController", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        markEvents();
        c.act();
        driver->settle();
        // The target screens have no makers registered here, so each opens as a placeholder that
        // carries the class name asked for. A test that leaves real makers behind would break
        // this.
        auto placeholder = topPlaceholder();
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->className(), c.screen);
        if (c.tag && studentEdition()) {
            EXPECT_EQ(tags(), std::vector<std::string>{c.tag});
        }
        navigation->popToViewController(page, false);
        driver->settle();
    }
    EXPECT_EQ(navigation->topViewController(), page);
    markEvents();
    page->followAction();
    // The flag turns at once, without waiting for a reply.
    EXPECT_TRUE(page->teacher()->isFollowed);
    page->unFollowAction();
    EXPECT_FALSE(page->teacher()->isFollowed);
    if (studentEdition()) {
        EXPECT_EQ(tags(), (std::vector<std::string>{"s_tag_点击关注", "s_tag_点击取消关注"}));
    }
}

// Call changes reach the page as a notification, upon which it reads the current status. During a
// call it only updates the button; at the end it loads the profile again, and the status in that
// reply must win.
TEST_F(TeacherDetailControllerTest, CallEndReloadsTheProfileAndKeepsItsStatus) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    int callStatus = 4;
    // Returns the local variable by reference, so the test can change the call's state without
    // installing the hook again.
    MVTeacherPageServices::shared().callStatus = [&] { return callStatus; };
    auto page = open(bareTeacher());
    std::vector<int64_t> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kTeacherStatusChangedNotification, nullptr,
        [&](const platform::Notification& n) { posted.push_back(std::any_cast<int>(n.userInfo.at("status"))); });
    // Counted relative to now, because opening the page has already sent one request.
    const auto before = service->requestsTo(apiPath("profile/teacher/other")).size();
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
    // Gives an unwanted reload time to show up before the count is compared.
    settleRequests();
    EXPECT_EQ(service->requestsTo(apiPath("profile/teacher/other")).size(), before) << "a call under way: no reload";
    if (kTestEdition == TestEdition::Student) {
        EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal).value_or(""), "正在语音通话...");
    }

    // The teacher went offline while the call ended: the page shows that, not "available".
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile({{"status", 3}})));
    callStatus = 0;
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
    ASSERT_TRUE(loop().runUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(page->teacher()->status, 3);
    // Exactly one announcement is allowed, with the status from the reply; an "available" sent
    // ahead of it would make the list longer.
    EXPECT_EQ(posted, std::vector<int64_t>{3});
}

// Taps the same introduction three times: start, pause, resume. Only the first and third log a
// tag, so two are expected from three taps.
TEST_F(TeacherDetailControllerTest, IntroductionPlayCountsOnlyWhenItStartsOrResumes) {
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope(profile({{"user_info",
                                              {{"id", kTeacherId},
                                               {"name", "Amy"},
                                               {"audiobrief", "http://127.0.0.1:1/brief.aac"},
                                               {"audiolength", 12}}}})));
    service->on(apiPath("account/play/record"), FakeReply::envelope());
    auto page = open(bareTeacher());
    auto cell = std::dynamic_pointer_cast<MVUserBriefCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {MVTeacherDetailController::kSectionBrief, 0}));
    ASSERT_TRUE(cell);
    auto player = MVAudioPlayer::sharedInstance();
    markEvents();
    page->briefAudioClickedAtCell(*cell, page->teacher());
    EXPECT_EQ(player->audioUrl(), page->teacher()->audioBriefUrl);
    // The second tap is a pause only if the first one got the player going. Buffering is enough,
    // so the recording does not need to be delivered.
    ASSERT_TRUE(player->state() == QBLAudioPlayerStateBuffering || player->state() == QBLAudioPlayerStatePlaying);
    // The second tap pauses: no report.
    page->briefAudioClickedAtCell(*cell, page->teacher());
    // The third resumes: reported again.
    page->briefAudioClickedAtCell(*cell, page->teacher());
    if (studentEdition()) {
        EXPECT_EQ(tags(), (std::vector<std::string>{"s_tag_点击录音播放", "s_tag_点击录音播放"}));
    }
    // The player is shared by the whole process and would carry its state into later tests.
    player->stop();
}

// The maker needs a user object with an id. A person with only a name, or a user that is not an
// object, gives no screen.
TEST_F(TeacherDetailControllerTest, ScreenRegistryOpensThePageForAPerson) {
    registerTeacherPageScreens();
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"user", {{"name", "x"}}}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"user", "1"}}));
    auto page = std::dynamic_pointer_cast<MVTeacherDetailController>(
        MVScreenRegistry::makeScreen("MVTeacherDetailController", {{"user", {{"id", kTeacherId}, {"name", "Amy"}}}}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->user()->mid, kTeacherId);
    // An empty maker takes the registration back, so later tests get the placeholder again.
    MVScreenRegistry::registerScreen("MVTeacherDetailController", {});
}

// Uses a fuller profile so that figures, score and several tags are in the picture; the only
// assertions are that the pictures could be saved.
TEST_F(TeacherDetailControllerTest, StudentViewScreenshot) {
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope(profile({{"count", 12},
                                             {"score", 4.8},
                                             {"followers", 321},
                                             {"ulabels", json::array({{{"label", "1"}, {"name", "发音标准"}},
                                                                      {{"label", "2"}, {"name", "耐心"}},
                                                                      {{"label", "3"}, {"name", "少儿英语"}}})}})));
    auto page = open(bareTeacher());
    driver->settle();
    window->layoutIfNeeded();
    auto file = testing_support::screenshotPath("teacher_page_student.png");
    EXPECT_TRUE(driver->savePng(file));
    page->tableView()->setContentOffset({0, 400});
    // Scrolling can move the tab control from its cell to the page, so the layout is finished
    // again before the second picture.
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_page_student_scrolled.png")));
}

namespace {

// Registers the application's own makers of the named screens for one test; only those that were placeholders
// before are put back afterwards, so later tests see what they saw.
class RealScreens {
public:
    // The check must come before the registering, after which all the names would look taken.
    // Names already registered are not remembered and stay as they are. The caller has to list
    // each screen that the three functions register, or it would remain registered after the test.
    explicit RealScreens(std::vector<std::string> names) {
        for (auto& name : names)
            if (!MVScreenRegistry::isRegistered(name))
                unregistered_.push_back(std::move(name));
        registerTeacherPageScreens();
        registerStudentPageScreens();
        registerChatScreens();
    }
    ~RealScreens() {
        for (const auto& name : unregistered_)
            MVScreenRegistry::registerScreen(name, {});
    }

private:
    std::vector<std::string> unregistered_;
};

} // namespace

// An id that is absent, null, or missing together with the whole person must not overwrite the one
// the page was opened with, since later requests are built from it. The other values in the reply
// still count.
TEST_F(TeacherDetailControllerTest, AProfileWithoutAnIdKeepsTheTeacherItWasAskedFor) {
    service->on(apiPath("favorite/favorite/v2"), FakeReply::envelope());
    const std::vector<std::pair<const char*, json>> replies = {
        {"no id", {{"user_info", {{"name", "Amy B"}}}, {"status", 3}}},
        {"null id", {{"user_info", {{"id", nullptr}, {"name", "Amy B"}}}, {"status", 3}}},
        {"no person at all", {{"status", 3}}},
    };
    for (const auto& [name, reply] : replies) {
        SCOPED_TRACE(name);
        service->on(apiPath("profile/teacher/other"), FakeReply::envelope(reply));
        auto page = open(bareTeacher());
        EXPECT_EQ(page->teacher()->mid, kTeacherId);
        EXPECT_EQ(page->teacher()->status, 3) << "the rest of the reply is taken";
        // What the page sends afterwards is still about this teacher.
        page->onMore();
        fireSheetEntry("上线通知我");
        waitForToast("老师上线后会通知你");
        EXPECT_EQ(service->requestsTo(apiPath("favorite/favorite/v2")).back().json->at("teacher_id"), kTeacherId);
        navigation->popToRootViewControllerAnimated(false);
        // Also lets this round's toast go. Every round waits for the same text, and a leftover
        // would end the next wait before its request was answered.
        driver->settle();
    }
}

TEST_F(TeacherDetailControllerTest, AvatarAndChatOpenTheRealScreensWithTheTeacher) {
    // Local to the test, so its destructor puts the placeholders back even when an assertion ends
    // the test early.
    RealScreens real({"MVTeacherDetailController", "MVOtherAlbumController", "MVChatSingleController",
                      "MVMyAlbumController", "MVMyBadgeViewController", "MVOtherBadgeViewController",
                      "MVMyStuednetController", "MVChangePriceSelectedViewController", "MVChangePriceViewController",
                      "MVStudentDetailController", "MVMessageController", "MVChatGroupController"});
    // The chat screens read the account manager, which installs itself as the account service when made: made
    // first, the fake takes its place back.
    MVAccountManager::sharedManager();
    QBAccountService::install(account);
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope(profile(
                    {{"user_info",
                      {{"id", kTeacherId}, {"name", "Amy"}, {"cate", 2}, {"avatar", "http://127.0.0.1:1/amy.png"}}}})));
    // The teacher is not in the person cache: a chat that fell back on it would have no name.
    auto cached = MVUserInfoManager::sharedManager()->userWithUserId(kTeacherId);
    ASSERT_TRUE(!cached || !cached->name) << "the teacher is not cached";
    // Opened as a link opens it: the registry's page for a person.
    auto page = std::dynamic_pointer_cast<MVTeacherDetailController>(MVScreenRegistry::makeScreen(
        "MVTeacherDetailController", {{"user", {{"id", kTeacherId}, {"name", "Amy"}, {"cate", 2}}}}));
    ASSERT_TRUE(page);
    // Pushed by hand because open() builds its own page from a model, while this one has to come
    // from the registry. The waits that follow are the same.
    navigation->pushViewController(page, false);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) != QBHintTypeLoading; }));
    settleRequests();

    markEvents();
    ASSERT_TRUE(driver->tap(page->userDetailView()->avatarImageView())) << driver->lastError();
    driver->settle();
    auto album = std::dynamic_pointer_cast<MVOtherAlbumController>(navigation->topViewController());
    ASSERT_TRUE(album) << "the avatar opens the teacher's album";
    EXPECT_EQ(album->user()->mid, kTeacherId);
    EXPECT_EQ(album->user()->name, "Amy");
    EXPECT_TRUE(album->hidesBottomBarWhenPushed());
    navigation->popToViewController(page, false);
    driver->settle();

    ASSERT_TRUE(driver->tap(page->userDetailView()->chatButton())) << driver->lastError();
    driver->settle();
    auto chat = std::dynamic_pointer_cast<MVChatSingleController>(navigation->topViewController());
    ASSERT_TRUE(chat) << "the chat button opens the chat";
    ASSERT_TRUE(chat->peerUser());
    EXPECT_EQ(chat->peerUser()->mid, kTeacherId);
    EXPECT_EQ(chat->peerUser()->name, "Amy");
    // The person in the link had no picture, so the address can only come from the profile: the
    // chat is given the teacher as updated by the reply.
    EXPECT_EQ(chat->peerUser()->avatarThumbUrl, "http://127.0.0.1:1/amy.png");
    if (studentEdition()) {
        EXPECT_TRUE(logged("s_tag_点击老师头像"));
        EXPECT_TRUE(logged("s_tag_点击私信"));
    }
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
}

// The pop-up is tied to a counter in the configuration: at 0 the first page shows it and raises
// the counter to 1, and after that no page shows it.
TEST_F(TeacherDetailControllerTest, TheFirstTeacherPageExplainsTheStatusesOnceOnTheWindow) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile({{"status", 2}})));
    auto config = MVAppConfigManager::sharedManager();
    // Undoes the value from SetUp that keeps the pop-up away from the other tests.
    config->setShowTeacherStatusExplainViewCount(0);
    auto page = open(bareTeacher());
    driver->settle();
    // Searched from the window, because the pop-up is laid over everything and is not part of the
    // page.
    auto explain = driver->findView<MVTeacherStatusExplainView>(window);
    ASSERT_TRUE(explain) << "the explanation is on the window";
    EXPECT_TRUE(driver->isVisibleOnScreen(explain->button()));
    EXPECT_EQ(config->showTeacherStatusExplainViewCount(), 1);
    EXPECT_EQ(explain->button()->titleForState(ui::ControlStateNormal).value_or(""), "我知道了");
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_status_explain.png")));
    ASSERT_TRUE(driver->tap(explain->button())) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(driver->findView<MVTeacherStatusExplainView>(window));

    // The next page does not explain again.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    open(bareTeacher());
    driver->settle();
    EXPECT_FALSE(driver->findView<MVTeacherStatusExplainView>(window));
    EXPECT_EQ(config->showTeacherStatusExplainViewCount(), 1);
}

// The button's title must leave the call state as soon as the call ends, without depending on the
// reload succeeding.
TEST_F(TeacherDetailControllerTest, AnEndedCallLeavesTheCallTitleEvenWhenTheReloadFails) {
    if (kTestEdition != TestEdition::Student)
        GTEST_SKIP() << "the call button is the general student edition's";
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    int callStatus = 4;
    MVTeacherPageServices::shared().callStatus = [&] { return callStatus; };
    auto page = open(bareTeacher());
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal).value_or(""), "正在语音通话...");

    // Two kinds of failure: a refusal inside a normal reply, and a plain text reply with HTTP
    // status 500.
    for (auto reply : {FakeReply::envelope(nullptr, 0, "稍后再试"), FakeReply::text("down").withStatus(500)}) {
        service->on(apiPath("profile/teacher/other"), reply);
        const auto before = service->requestsTo(apiPath("profile/teacher/other")).size();
        // Each round goes into a call and out again, so the page sees a call end both times.
        callStatus = 4;
        platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
        callStatus = 0;
        platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
        // The reload has to be under way first; settling earlier could finish before the failing
        // reply is handled.
        ASSERT_TRUE(
            loop().runUntil([&] { return service->requestsTo(apiPath("profile/teacher/other")).size() > before; }));
        settleRequests();
        // The price is still the 2 from the first profile, so a failed reload does not wipe what
        // was known.
        EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal).value_or(""),
                  "呼叫(￥" + MVUtils::priceStringWithPrice(2) + "/分钟)");
    }
}

// One refusal has an empty message and the other none given; both must lead to the page's own
// text, and neither may change the teacher's flags.
TEST_F(TeacherDetailControllerTest, RefusalsWithoutAMessageStillTellTheUser) {
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope(profile()));
    service->on(apiPath("favorite/favorite/v2"), FakeReply::envelope(nullptr, 0, ""));
    service->on(apiPath("account/black/add"), FakeReply::envelope(nullptr, 0));
    auto page = open(bareTeacher());
    page->onMore();
    fireSheetEntry("上线通知我");
    waitForToast("操作失败，请稍后再试");
    EXPECT_FALSE(page->teacher()->isFavor);
    driver->settle(); // the toast goes
    // The second refusal shows the same text as the first, so a toast still visible here would
    // satisfy the next wait too early.
    ASSERT_TRUE(toastTexts().empty());
    page->onMore();
    fireSheetEntry("拉黑");
    auto shown = alerts();
    ASSERT_FALSE(shown.empty());
    shown.back()->onRightButton(*shown.back()->rightButton());
    waitForToast("操作失败，请稍后再试");
    // One request for one confirmation: the refusal is reported and not tried again.
    EXPECT_EQ(service->requestsTo(apiPath("account/black/add")).size(), 1u);
    EXPECT_FALSE(page->teacher()->isBlock);
}
