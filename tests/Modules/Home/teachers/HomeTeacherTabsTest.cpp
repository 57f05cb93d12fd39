// The teacher pages of the student and kids homes: their sections, filter and sort, the lives timer, the
// return after an absence, the evaluation offer and the call-state button.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Discovery/MVHomeTabSource.h"
#include "Discovery/MVRecommendTeacherForKidsViewController.h"
#include "Discovery/MVRecommendTeacherTabViewController.h"
#include "Discovery/MVUserCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Menu/MVDropdownView.h"
#include "Interface/Toast/QBToast.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "Resource/MVCountryInfoManager.h"

#include "platform/NotificationCenter.h"
#include "ui/CollectionView.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// The reply's number is in the name, so a test can tell that the latest reply was applied.
json teacherJson(int64_t mid, int reply) {
    // For example, mid 1 in the second reply is named "T1#2" with a duration of 3600. settled()
    // compares that name with the number of requests logged, so the two formats must change
    // together.
    return {{"user_info",
             {{"id", mid}, {"name", "T" + std::to_string(mid) + "#" + std::to_string(reply)}, {"country", "US"}}},
            {"status", 1},
            {"duration", 3600 * mid},
            {"score", 9.5}};
}

// Counts what the tabs ask of the subsystems built elsewhere, and answers as told.
struct FakeSource : MVHomeTabSource {
    // Idle by default, so a test that wants the tab to see a call sets another value itself.
    int64_t status = MVCallStatusIdle;
    // Answers both loadedLives() and livesCount(), so the loaded lives and their count can't
    // disagree in these tests.
    long lives = 0;
    int livesFetches = 0;
    int targetFetches = 0;
    int popups = 0;
    int tips = 0;
    int servicerFetches = 0;
    bool banners = false;
    std::vector<std::pair<int64_t, double>> evaluationCalls;
    void startEvaluationCall(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice) override {
        // Reads the teacher without a null check, so the caller must pass a model. Mid and price
        // are kept as a pair so that a test can compare both at once.
        evaluationCalls.emplace_back(teacher->mid, dealPrice);
    }
    int64_t callStatus() override { return status; }
    long loadedLives() override { return lives; }
    int64_t livesCount() override { return lives; }
    void fetchLives(Done done) override {
        // Calls done before returning, so whatever waits for the lives goes on at once and the
        // fake holds no callback past the call.
        ++livesFetches;
        done();
    }
    // The callback is dropped, so nothing that waits for the targets ever continues; the tests
    // read just the count.
    void fetchTargets(Done) override { ++targetFetches; }
    // Both actions are dropped. A test that wants the OK button pressed calls
    // okClickedWithEvaluationChanceView() on the tab instead.
    void showEvaluationChancePopup(Action, Action) override { ++popups; }
    void showEvaluationChanceTip(const std::shared_ptr<ui::View>&, double, Action) override { ++tips; }
    bool hasBanners() override { return banners; }
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView&, ui::IndexPath,
                                                    const std::shared_ptr<ui::ViewController>&) override {
        return ui::View::create<ui::CollectionViewCell>();
    }
    void fetchServicer(std::function<void(std::shared_ptr<MVUserModel>)>,
                       std::function<void(const std::string&)>) override {
        // Neither callback runs, so no customer-service account is ever found. The kids test
        // relies on this when it expects the servicer button to stay hidden.
        ++servicerFetches;
    }
};

// Shows one teacher tab inside a navigation controller on a phone window, with the service and the
// tab source faked. A test sets the fields that shape the replies, calls open(), then acts on the
// tab and waits with waitForListRequest(), which checks that the newest reply has been applied.
class HomeTeacherTabsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        source = std::make_shared<FakeSource>();
        // Installed before open() builds a tab, so the tab meets the fake from its first request
        // on.
        MVHomeTabSource::setShared(source);
        window = testing_support::makePhoneWindow();
        driver = std::make_unique<ui::TestDriver>(window);
        // Student and kids lists share one handler, and each path counts its own replies. The
        // handler reads teachers and evaluation when a request arrives, so a change made between
        // two requests shows in the next reply.
        for (const char* path : {MVRecommendUserListModel::kPath, MVRecommendUserListModel::kKidsPath})
            service->on(apiPath(path), [this, path](const ReceivedRequest&) {
                // Logged after it is answered: this is the next one.
                const int reply = static_cast<int>(service->requestsTo(apiPath(path)).size()) + 1;
                json items = json::array();
                // Mids run from 1 to teachers, so teacher 1 comes first in each list, which
                // settled() and the tap tests depend on.
                for (int64_t mid = 1; mid <= teachers; ++mid)
                    items.push_back(teacherJson(mid, reply));
                return FakeReply::envelope(
                    {{"ent", {{"offset", teachers}, {"more", false}, {"items", items}}}, {"evalu", evaluation}});
            });
        // Two labels in one group are enough for the filter test, which picks a1 and then a2. The
        // catalogue can't be empty, because settled() waits for its groups.
        service->on(apiPath(MVTeacherLabelListModel::kLabelsPath),
                    FakeReply::envelope({{"ulabels",
                                          {{{{"group", "年龄"}, {"label", "a1"}, {"name", "3-6岁"}},
                                            {{"group", "年龄"}, {"label", "a2"}, {"name", "7-12岁"}}}}}}));
        // Needs no content, since the filter test looks at how many requests arrive here and not
        // at the answer.
        service->on(apiPath("recommend/filtlabels/first"), FakeReply::envelope());
    }

    void TearDown() override {
        // The pages and the driver go before the window they work on, and all three before the
        // base fixture is torn down.
        navigation.reset();
        driver.reset();
        window.reset();
        ShellTest::TearDown();
    }

    // Puts a new tab on screen and returns it once its first list and label catalogue are applied.
    // This uses up list request 1, so the first request a test causes itself is number 2.
    template <class Tab> std::shared_ptr<Tab> open() {
        auto tab = std::make_shared<Tab>();
        // Kept in the fixture because tests find a pushed teacher page through its
        // topViewController().
        navigation = std::make_shared<ui::NavigationController>(tab);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver->settle();
        EXPECT_TRUE(settled(*tab));
        // Under load the first page can be asked twice (settling moves the clock past the request's time-out), and
        // the fake names the teachers after the request that brought them.
        if (const auto shown = tab->userListModel()->teachers(); !shown.empty())
            firstTeacher = shown.front()->name.value_or(firstTeacher);
        return tab;
    }

    // Updated in open() and nowhere else. After a later list request the shown name ends in a
    // higher number, so a test that refreshes first can't find the cell by this text.
    std::string firstTeacher = "T1#1";

    // The first page and the label catalogue are answered and applied, so the clock may move.
    bool settled(MVHomeTeacherTabController& tab) {
        // The conditions must hold together. With two list requests logged, the first teacher must
        // be "T1#2"; "T1#1" means the second reply is still on its way. An empty list never
        // settles, so teachers must be above 0, and the label requests must match the expected
        // number exactly, not just reach it.
        return loop().runUntil([&] {
            auto refresh = ui::PullToRefreshView::of(*tab.collectionView());
            const auto list = tab.userListModel()->teachers();
            const auto replies = service->requestsTo(apiPath(tab.userListModel()->path())).size();
            return refresh && refresh->state() == ui::PullToRefreshState::Stopped &&
                   static_cast<long>(list.size()) == teachers && !list.empty() &&
                   list.front()->name == "T1#" + std::to_string(replies) &&
                   !tab.teacherLabelListModel()->groups.empty() &&
                   service->requestsTo(apiPath(MVTeacherLabelListModel::kLabelsPath)).size() == labelRequests();
        });
    }

    size_t labelRequests() const { return labelRequestsExpected; }

    // Bodies in order of arrival. A request without JSON becomes an empty object rather than being
    // skipped, so index n stays request n + 1.
    std::vector<json> listRequests(const char* path = MVRecommendUserListModel::kPath) const {
        std::vector<json> bodies;
        for (const auto& request : service->requestsTo(apiPath(path)))
            bodies.push_back(request.json.value_or(json::object()));
        return bodies;
    }

    // Waits for the nth list request and for its reply to be applied.
    json waitForListRequest(MVHomeTeacherTabController& tab, size_t count,
                            const char* path = MVRecommendUserListModel::kPath) {
        // The count starts at 1 and includes the request made by open(). Waiting for the request
        // alone would not do, as the tab still shows the old list until settled() sees the new
        // reply.
        EXPECT_TRUE(loop().runUntil([&] { return listRequests(path).size() >= count; }));
        EXPECT_TRUE(settled(tab));
        auto bodies = listRequests(path);
        // After a failed wait the body is a null value instead of a read past the end, and the
        // test has already been marked as failed.
        return bodies.size() >= count ? bodies[count - 1] : json();
    }

    // Asks the tab's data source methods directly, so a change in the fake shows at once, without
    // a reload of the grid.
    static std::vector<long> items(MVHomeTeacherTabController& tab) {
        std::vector<long> counts;
        auto& grid = *tab.collectionView();
        for (long section = 0; section < tab.numberOfSectionsInCollectionView(grid); ++section)
            counts.push_back(tab.numberOfItemsInSection(grid, section));
        return counts;
    }

    static ui::Size sizeAt(MVHomeTeacherTabController& tab, long section) {
        auto& grid = *tab.collectionView();
        // Takes the first item's size for the whole section. If the tab gives none, the result is
        // -1 by -1, which matches no size a test expects.
        return tab.sizeForItemAtIndexPath(grid, *grid.collectionViewLayout(), ui::IndexPath::forItem(0, section))
            .value_or(ui::Size{-1, -1});
    }

    // Opens the real menu but reports the chosen row straight to the tab, without a tap on it. A
    // failed ASSERT leaves this helper alone, and the calling test goes on.
    void chooseSort(MVHomeTeacherTabController& tab, unsigned long row) {
        tab.onSort();
        ASSERT_TRUE(tab.dropdownView());
        tab.dropdownViewDidSelectRowAtIndex(*tab.dropdownView(), row);
    }

    // A finger down on the first teacher, what happens meanwhile, the finger up: the page opened, if any.
    std::shared_ptr<MVTeacherDetailController> tapFirstTeacherWhile(const std::function<void()>& meanwhile) {
        auto cell = driver->findViewWithText<MVUserCell>(firstTeacher);
        EXPECT_TRUE(cell);
        if (!cell)
            return nullptr;
        // A null target converts to window coordinates, which is where the driver puts the finger.
        const auto frame = cell->convertRectTo(cell->bounds(), nullptr);
        EXPECT_TRUE(driver->touchDown({frame.midX(), frame.midY()})) << driver->lastError();
        meanwhile();
        // Work queued by the callback has to run while the finger is still down; otherwise a
        // redraw could come after the tap and the test would prove nothing.
        runUntilIdle();
        EXPECT_TRUE(driver->touchUp()) << driver->lastError();
        driver->settle();
        // Null when the top page is not a teacher page, for instance when the tap was lost and the
        // tab is still on top.
        return std::dynamic_pointer_cast<MVTeacherDetailController>(navigation->topViewController());
    }

    std::string screenshot(const std::string& name) {
        // Pending layout is done first so that the picture shows the current state. An empty
        // result means that saving failed.
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    // Both the length of the list in the reply and the length settled() waits for. A test that
    // installs its own list reply must set this to match.
    long teachers = 7;
    // Sent as "evalu" in each list reply, so while it is true every refresh repeats the offer.
    bool evaluation = false;
    // Raise this before the action that loads the catalogue again, or the next settled() waits for
    // a total that has already been passed.
    size_t labelRequestsExpected = 1;
    std::shared_ptr<FakeSource> source;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(HomeTeacherTabsTest, StudentSectionsFollowTheLives) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    // No lives: sections 1 to 4 are empty and the band follows the target card.
    EXPECT_EQ(items(*tab), (std::vector<long>{1, 0, 0, 0, 0, 1, 1, 7}));
    // At a screen scale of 2 this is 11 points, at a scale of 3 about 10.67.
    EXPECT_EQ(sizeAt(*tab, 5).height, 10 + 2 / ui::Screen::main().scale());
    EXPECT_EQ(sizeAt(*tab, 7), (ui::Size{123, 169}));

    // Five lives: two tiles on a phone, three on a pad.
    source->lives = 5;
    // Sections 1 to 4 go from 0, 0, 0, 0 to 1, 1, 2, 1, while the other sections keep their
    // counts.
    EXPECT_EQ(items(*tab), (std::vector<long>{1, 1, 1, 2, 1, 1, 1, 7}));
    EXPECT_EQ(MVRecommendTeacherTabViewController::shownLives(5, true), 3);
    // Four cells of 190 take 760 of the 768 points, which leaves 8 over.
    EXPECT_EQ(MVHomeTeacherTabController::teacherItemSize(768, true), (ui::Size{190, 228}));
    EXPECT_TRUE(std::dynamic_pointer_cast<MVUserCell>(
        tab->cellForItemAtIndexPath(*tab->collectionView(), ui::IndexPath::forItem(0, 7))));

    // The counts were changed behind the grid's back, so it is reloaded before it is laid out for
    // the picture.
    source->lives = 0;
    tab->collectionView()->reloadData();
    EXPECT_FALSE(screenshot("home_teacher_tab_student").empty());
}

TEST_F(HomeTeacherTabsTest, StudentFilterRefreshesQuietlyAndReportsTheFirstFilterOnce) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    auto& grid = *tab->collectionView();
    // Serves as a marker: a visible refresh would move the grid to the top inset, so finding 300
    // again later shows that none ran.
    grid.setContentOffset({0, 300});

    // Never shown. It is there because the callback takes the filter screen as an argument, and
    // the choice is passed to the tab directly.
    MVHomeFilterTeacherController screen(tab->teacherLabelListModel(), {}, nullptr);
    tab->okPressedWithSelectedLabels(screen, {{"年龄", "a1"}});
    json body = waitForListRequest(*tab, 2);
    EXPECT_EQ(body["labels"], json::array({"a1"}));
    // Quiet: the grid stays where it was and no pull-to-refresh ran.
    EXPECT_EQ(grid.contentOffset().y, 300);
    EXPECT_EQ(tab->teacherHeaderCell()->btnFilter()->titleColorForState(ui::ControlStateNormal),
              MVHomeTeacherTabController::kSelectedColor);
    // This report is a request of its own, so the applied list doesn't prove that it has arrived;
    // it needs a separate wait.
    ASSERT_TRUE(
        loop().runUntil([&] { return service->requestsTo(apiPath("recommend/filtlabels/first")).size() == 1; }));
    EXPECT_TRUE(MVAppConfigManager::sharedManager()->hasFilterTeacher());

    // A later filter, and a filter of "不限" only, report nothing more.
    tab->okPressedWithSelectedLabels(screen, {{"年龄", "a2"}});
    waitForListRequest(*tab, 3);
    tab->okPressedWithSelectedLabels(screen, {});
    body = waitForListRequest(*tab, 4);
    // Accepts both a missing key and an empty array. contains() comes first because indexing a
    // missing key would add it to the body.
    EXPECT_FALSE(body.contains("labels") && !body["labels"].empty());
    EXPECT_EQ(tab->teacherHeaderCell()->btnFilter()->titleColorForState(ui::ControlStateNormal),
              MVHomeTeacherTabController::kNormalColor);
    EXPECT_EQ(service->requestsTo(apiPath("recommend/filtlabels/first")).size(), 1u);
}

TEST_F(HomeTeacherTabsTest, StudentSortSendsTheRowsRankAndTheSameRowAgainRequestsNothing) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    chooseSort(*tab, 2);
    // In the student tab row 2 is sent as rank 2 unchanged, while the kids tab maps its rows to
    // other ranks.
    EXPECT_EQ(waitForListRequest(*tab, 2)["rank"], 2);
    EXPECT_EQ(tab->teacherHeaderCell()->btnSort()->titleForState(ui::ControlStateNormal), "学生好评");
    chooseSort(*tab, 2);
    // Gives an unwanted request the time to reach the service, so that the unchanged count of 2
    // means something.
    runUntilIdle();
    EXPECT_EQ(listRequests().size(), 2u);
}

TEST_F(HomeTeacherTabsTest, LivesRefreshAtMostOnceAMinuteOnTheTimer) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    // The first pull-to-refresh asked at once.
    EXPECT_EQ(source->livesFetches, 1);
    // Eleven steps of 5 seconds make 55, still inside the minute. The next step reaches 60 and
    // brings the second fetch, and the 30 seconds after that are too short for a third.
    for (int i = 0; i < 11; ++i)
        advance(5);
    EXPECT_EQ(source->livesFetches, 1);
    advance(5);
    EXPECT_EQ(source->livesFetches, 2);
    advance(30);
    EXPECT_EQ(source->livesFetches, 2);
}

TEST_F(HomeTeacherTabsTest, ReturningAfterAShortAbsenceKeepsTheFilterAndAfterALongOneResets) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    MVHomeFilterTeacherController screen(tab->teacherLabelListModel(), {}, nullptr);
    tab->okPressedWithSelectedLabels(screen, {{"年龄", "a1"}});
    waitForListRequest(*tab, 2);
    chooseSort(*tab, 3);
    waitForListRequest(*tab, 3);

    // So far there were three list requests: the opening, the filter and the sort. The return
    // after 200 seconds makes the fourth, so a short absence refreshes too but keeps both choices.
    driver->resignActive();
    advance(200);
    driver->becomeActive();
    json body = waitForListRequest(*tab, 4);
    EXPECT_EQ(body["labels"], json::array({"a1"}));
    EXPECT_EQ(body["rank"], 3);
    // The visible refresh brings the grid back to the top.
    EXPECT_EQ(tab->collectionView()->contentOffset().y, -MVHomeTeacherTabController::kTopInset);

    driver->resignActive();
    advance(400);
    // The reset loads the label catalogue again, so the expected total goes up before the app
    // becomes active.
    labelRequestsExpected = 2;
    driver->becomeActive();
    body = waitForListRequest(*tab, 5);
    EXPECT_FALSE(body.contains("labels") && !body["labels"].empty());
    // The default of 0 lets the request either leave the rank out or send 0.
    EXPECT_EQ(body.value("rank", 0), 0);
    EXPECT_TRUE(tab->selectedLabels().empty());
    EXPECT_EQ(tab->teacherHeaderCell()->btnSort()->titleForState(ui::ControlStateNormal), "综合排序");
}

TEST_F(HomeTeacherTabsTest, EvaluationOfferShowsThePopupOnceAndNeverDuringACall) {
    // Set before open(), because the very first list reply must already carry the offer.
    evaluation = true;
    source->status = 3;
    auto tab = open<MVRecommendTeacherTabViewController>();
    // Offered during a call: nothing shows, and the one popup is still to come.
    EXPECT_EQ(source->popups + source->tips, 0);
    EXPECT_FALSE(MVAppConfigManager::sharedManager()->hasShowEvaluationChanceView());

    source->status = MVCallStatusIdle;
    // The call is over and the next reply repeats the offer, so the popup held back earlier can
    // now appear and is recorded in the app's settings.
    tab->reloadDataAtFirst();
    waitForListRequest(*tab, 2);
    EXPECT_EQ(source->popups, 1);
    EXPECT_TRUE(MVAppConfigManager::sharedManager()->hasShowEvaluationChanceView());
    tab->reloadDataAtFirst();
    waitForListRequest(*tab, 3);
    EXPECT_EQ(source->popups, 1);
    // The third reply carries the same offer, but with the popup already recorded the tab shows
    // the tip. One tip in total also means that none came along with the popup.
    EXPECT_EQ(source->tips, 1);
}

TEST_F(HomeTeacherTabsTest, EvaluationOkCallsTheTeacherTheServiceFoundAtItsPrice) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    // The "ent" part gives just the id and the price. The model comes from "users", where the
    // entry with the same id, 42, is looked up.
    service->enqueue(apiPath(MVRecommendUserListModel::kEvaluationTeacherPath),
                     FakeReply::envelope({{"ent", {{"teacher", 42}, {"price", 0.5}}},
                                          {"ext", {{"users", {{{"id", 42}, {"name", "Eva"}}}}}}}));
    tab->okClickedWithEvaluationChanceView();
    ASSERT_TRUE(loop().runUntil([&] { return !source->evaluationCalls.empty(); }));
    EXPECT_EQ(source->evaluationCalls, (std::vector<std::pair<int64_t, double>>{{42, 0.5}}));
}

TEST_F(HomeTeacherTabsTest, EvaluationOkWithoutATeacherToCallSaysSo) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    // Three ways to end without a teacher: no id at all, id 42 while the users list holds just 7,
    // and a refusal. Each must give the same general message and start no call.
    const std::vector<std::pair<const char*, FakeReply>> replies = {
        {"names no teacher", FakeReply::envelope({{"ent", {{"price", 0.5}}}, {"ext", {{"users", json::array()}}}})},
        {"names one not listed",
         FakeReply::envelope({{"ent", {{"teacher", 42}}}, {"ext", {{"users", {{{"id", 7}, {"name", "Eve"}}}}}}})},
        {"refused without a message", FakeReply::envelope(nullptr, 0)},
    };
    for (const auto& [name, reply] : replies) {
        SCOPED_TRACE(name);
        service->enqueue(apiPath(MVRecommendUserListModel::kEvaluationTeacherPath), reply);
        // Taken anew in each round, because the requests of earlier rounds stay in the log.
        const auto before = service->requestsTo(apiPath(MVRecommendUserListModel::kEvaluationTeacherPath)).size();
        tab->okClickedWithEvaluationChanceView();
        ASSERT_TRUE(loop().runUntil([&] { return !QBToast::visibleToasts().empty(); }));
        EXPECT_EQ(service->requestsTo(apiPath(MVRecommendUserListModel::kEvaluationTeacherPath)).size(), before + 1);
        EXPECT_EQ(QBToast::visibleToasts().back()->textLabel()->text(), "操作失败，请稍后再试");
        auto hub = QBHub::sharedManager()->hud();
        // The progress display counts as gone if it is missing, detached, hidden or fully
        // transparent, so the check doesn't depend on how it was dismissed.
        EXPECT_FALSE(hub && hub->superview() && !hub->isHidden() && hub->alpha() > 0);
        EXPECT_TRUE(source->evaluationCalls.empty());
        // Without this the next round's wait would end at once on the old toast, before its own
        // reply had been handled.
        driver->settle(); // the toast goes
    }
}

TEST_F(HomeTeacherTabsTest, ATeacherOpensOnTheListsOwnModelWithItsCallText) {
    // The list's first teacher comes with a promotional call text, which the profile repeats.
    service->on(apiPath(MVRecommendUserListModel::kPath), [](const ReceivedRequest&) {
        // The fixed name "T1#1" is what settled() expects while one list request is logged; a
        // refresh in this test would need a handler that counts.
        json first = teacherJson(1, 1);
        first["colorbar"] = "免费10分钟";
        return FakeReply::envelope({{"ent", {{"offset", 2}, {"more", false}, {"items", {first, teacherJson(2, 1)}}}}});
    });
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope({{"user_info", {{"id", 1}, {"name", "T1#1"}}}, {"colorbar", "免费10分钟"}}));
    // Matches the two teachers in the reply above; with the usual 7, settled() would never be
    // true.
    teachers = 2;
    MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(1);
    auto tab = open<MVRecommendTeacherTabViewController>();
    // Holds the model itself, so the later comparison is about the same object and not about equal
    // contents.
    const auto listed = tab->userListModel()->teachers().front();
    ASSERT_EQ(listed->colorBarText, "免费10分钟");
    auto cell = driver->findViewWithText<MVUserCell>("T1#1");
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell)) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVTeacherDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->teacher(), listed) << "the page shares the list's model";
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    // The page starts in a loading state, and its call text is read once the profile has replaced
    // that.
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) != QBHintTypeLoading; }));
    EXPECT_EQ(page->colorBarText(), "免费10分钟");
    if (kTestEdition == TestEdition::Student) {
        EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal).value_or(""), "呼叫(免费10分钟)");
    }
    // What the page changes shows in the list.
    page->followAction();
    EXPECT_TRUE(listed->isFollowed);
}

// What redraws the shown cells while a finger is on a teacher (the country table comes in from its worker,
// a teacher's status from the service) leaves the tap to open that teacher.
TEST_F(HomeTeacherTabsTest, ATapOnATeacherSurvivesTheCountryTable) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    auto page = tapFirstTeacherWhile(
        [] { platform::NotificationCenter::defaultCenter().post(kMVCountryInfoManagerUpdatedNotification); });
    // A null page here means that the redraw took the touch away from the cell.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->teacher(), tab->userListModel()->teachers().front());
}

TEST_F(HomeTeacherTabsTest, ATapOnATeacherSurvivesAStatusChangeThatShows) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    auto page = tapFirstTeacherWhile([&] {
        // Mid 1 is the first teacher, whose listed status is 1, so status 3 is a real change that
        // the cell has to show.
        platform::NotificationCenter::defaultCenter().post(kTeacherStatusChangedNotification, nullptr,
                                                           {{"mid", int64_t{1}}, {"status", 3}});
        runUntilIdle();
        // Looked up again instead of kept from before, so the check holds whether the cell was
        // updated in place or replaced.
        auto cell = driver->findViewWithText<MVUserCell>(firstTeacher);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->statusView()->status(), 3);
        // The finger is still down at this point, so a redraw that cleared the highlight would
        // show here.
        EXPECT_TRUE(cell->isHighlighted());
    });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->teacher(), tab->userListModel()->teachers().front());
}

TEST_F(HomeTeacherTabsTest, CallStateButtonAndTheTargetRefreshAfterACallEnds) {
    auto tab = open<MVRecommendTeacherTabViewController>();
    // Opening the tab may already have asked for targets, so the test counts from here.
    const int before = source->targetFetches;
    struct Case {
        int64_t status;
        bool hidden;
        const char* title;
    };
    // The order matters: the call has to pass through 1 and 4 before 0 can count as its end.
    for (const auto& c : std::vector<Case>{{1, false, "正在呼叫中..."}, {4, false, "正在语音通话..."}, {0, true, ""}}) {
        SCOPED_TRACE(c.status);
        source->status = c.status;
        platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
        EXPECT_EQ(tab->hintButton()->isHidden(), c.hidden);
        if (!c.hidden) {
            EXPECT_EQ(tab->hintButton()->titleForState(ui::ControlStateNormal), c.title);
        }
    }
    // Only the end of the call asks for the targets again, 2 s later.
    advance(1.9);
    EXPECT_EQ(source->targetFetches, before);
    advance(0.2);
    EXPECT_EQ(source->targetFetches, before + 1);
}

TEST_F(HomeTeacherTabsTest, KidsSortMapsPositionsToRanksAndTheTopFollowsTheBanners) {
    struct Case {
        int64_t position, listRank, cellRank;
    };
    // The list and the cells use different ranks: position 0 requests the list with 0 but gives
    // the cells 3. A position past the last row, such as 5, is treated like 0.
    for (const auto& c : std::vector<Case>{{0, 0, 3}, {1, 2, 2}, {2, 3, 3}, {5, 0, 3}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(MVRecommendTeacherForKidsViewController::mappingRankFromIndex(c.position), c.listRank);
        EXPECT_EQ(MVRecommendTeacherForKidsViewController::cellRankFromIndex(c.position), c.cellRank);
    }

    auto tab = open<MVRecommendTeacherForKidsViewController>();
    // Without banners the top section is empty, but it still exists, so the teachers stay in
    // section 2.
    EXPECT_EQ(items(*tab), (std::vector<long>{0, 1, 7}));
    EXPECT_TRUE(tab->teacherHeaderCell()->hideFilter());
    // Without a customer-service account there is no "帮我找老师".
    EXPECT_TRUE(tab->teacherHeaderCell()->hideServicer());
    EXPECT_FALSE(screenshot("home_teacher_tab_kids").empty());

    source->banners = true;
    platform::NotificationCenter::defaultCenter().post(kMVBannerManagerUpdateFinishNotification);
    EXPECT_EQ(items(*tab), (std::vector<long>{1, 1, 7}));
    // Comes to 154 points at a width of 375.
    EXPECT_EQ(sizeAt(*tab, 0).height, 375.0 * 154 / 375);

    chooseSort(*tab, 1);
    // Row 1 here is "学生好评", which the student tab has in row 2; both send rank 2, so the rank
    // follows the meaning and not the position.
    EXPECT_EQ(waitForListRequest(*tab, 2, MVRecommendUserListModel::kKidsPath)["rank"], 2);
    EXPECT_EQ(tab->sortArray(), (std::vector<std::string>{"综合排序", "学生好评", "授课时长"}));
}

TEST_F(HomeTeacherTabsTest, KidsResetAfterMoreThan300SecondsAndAskForTheServicerAgain) {
    auto tab = open<MVRecommendTeacherForKidsViewController>();
    const char* path = MVRecommendUserListModel::kKidsPath;
    chooseSort(*tab, 2);
    waitForListRequest(*tab, 2, path);
    const int servicerAsks = source->servicerFetches;

    driver->resignActive();
    // Exactly 300 seconds still counts as short, so row 2 keeps its rank of 3. One second more,
    // below, resets it.
    advance(300);
    driver->becomeActive();
    EXPECT_EQ(waitForListRequest(*tab, 3, path)["rank"], 3);

    driver->resignActive();
    advance(301);
    labelRequestsExpected = 2;
    driver->becomeActive();
    EXPECT_EQ(waitForListRequest(*tab, 4, path).value("rank", 0), 0);
    EXPECT_EQ(tab->sortIndex(), 0);
    // Two more requests over the two returns, counted from after the sort so that those made while
    // opening are left out.
    EXPECT_EQ(source->servicerFetches, servicerAsks + 2);
}
