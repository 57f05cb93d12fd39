// One learning target's screen against the loopback fake: which sections show for which detail, what a
// purchase row's call button does, the reloads (on return, after a call ended, on the manual clock) and the more
// menu's edit and delete.

#include "Modules/CourseUITest.h"
#include "support/NotificationRecorder.h"
#include "support/TitleContrast.h"

#include "TargetUI/MVCreateOrEditTargetController.h"
#include "TargetUI/MVTargetDetailController.h"
#include "TargetUI/MVTargetRecommendCourseViewController.h"
#include "TargetUI/MVTargetScreens.h"

#include "Target/MVTargetRequest.h"

#include "BookingUI/MVCancelReserveController.h"
#include "CallUI/MVCallRecentTeachersCell.h"
#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVOfficialCourseDetailController.h"
#include "CourseUI/MVPurchaseCallFlow.h"
#include "CourseUI/MVStudentPurchasedCoursesController.h"
#include "People/MVCallStatusNotification.h"
#include "PeopleUI/MVTeacherDetailController.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using Section = MVTargetDetailController::Section;

namespace {

constexpr int64_t kMe = 1001;
constexpr int64_t kLily = 3100;
// Serves both as the tid in the fake's reply and as the target_id the screen is opened with, so
// the edit and delete checks can compare against it.
constexpr int64_t kTarget = 77;
constexpr char kDetail[] = "ugc/target/detail";

// A purchase of course kid: teacher-made courses belong to Lily unless ownerless, official ones have no teacher.
json purchase(int64_t sid, int64_t kid, bool official, bool owned) {
    // A uid of 0 means the purchase names no teacher. Official and owned are independent here, so
    // a caller making an official purchase has to pass owned as false itself. Half of the bought
    // time is left: 1800 of 3600.
    return {{"sid", sid}, {"uid", owned ? kLily : 0}, {"buyer", kMe}, {"kid", kid}, {"duration", 3600}, {"left", 1800},
            {"clid", 12}, {"ctype", official ? 1 : 0}};
}

// Builds a whole detail reply. The unfinished count is passed in rather than taken from the list,
// so a test can let the two disagree, as with 5 purchases and 3 unfinished. By default 9000 of the
// 72000 seconds are used, which is 12.5%.
json detailReply(size_t purchases, int64_t unfinished, const std::string& brief = "",
                 const json& extraPurchases = json::array(), int64_t used = 9000) {
    json buylist = json::array();
    json curriculums = json::array();
    for (size_t i = 0; i < purchases; ++i) {
        // Sids count from 1 and kids from 5000, so three purchases get sids 1 to 3 and kids 5000
        // to 5002. Extra purchases need ids outside these ranges, hence the 10 and 6001 used
        // below.
        const auto kid = static_cast<int64_t>(5000 + i);
        buylist.push_back(purchase(static_cast<int64_t>(i + 1), kid, false, true));
        curriculums.push_back({{"kid", kid}, {"uid", kLily}, {"title", "Course " + std::to_string(i)}, {"ctype", 0}});
    }
    for (const auto& extra : extraPurchases) {
        buylist.push_back(extra);
        // An extra needs its course listed as well as its purchase. The course gets uid 0 just
        // when it is official, so an ownerless teacher-made purchase still has a course that
        // belongs to Lily.
        const bool official = extra.value("ctype", 0) == 1;
        curriculums.push_back(
            {{"kid", extra["kid"]}, {"uid", official ? 0 : kLily}, {"title", "Extra"}, {"ctype", official ? 1 : 0}});
    }
    // The info part names its type and goal by the ids 1 and 11, and the ext part brings the
    // titles for them. Bookings start out empty; a test that wants some puts them into the
    // finished reply.
    return {{"ent",
             {{"info",
               {{"tid", kTarget},
                {"uid", kMe},
                {"category", 1},
                {"subCategory", 11},
                {"duration", 72000},
                {"used", used},
                {"text", brief},
                {"state", 1}}}}},
            {"ext",
             {{"categorys",
               json::array(
                   {{{"ccid", 1}, {"title", "日常口语"}, {"subCategorys", {{{"csid", 11}, {"title", "生活会话"}}}}}})},
              {"buylist", buylist},
              {"curriculums", curriculums},
              {"users", json::array({{{"id", kLily}, {"name", "Lily"}, {"cate", 2}}, {{"id", kMe}, {"name", "Mia"}}})},
              {"reservelist", json::array()},
              {"unfincurricn", unfinished}}}};
}

// Takes the place of the real calling side of MVPurchaseCallFlow: it answers with the status a
// test has set and notes what the flow asks for, without starting a call.
class RecordingCalls : public MVPurchaseCallFlow::Calls {
public:
    int64_t status() override { return currentStatus; }
    void showCallPage() override { ++callPagesShown; }
    void startCourseCall(const std::shared_ptr<MVUserModel>& user,
                         const std::shared_ptr<MVCourseDealInfoModel>& deal) override {
        started.push_back({user, deal});
    }
    // Keeps the shared pointers it was given, so a test can check that the very same user object
    // was called and not just an equal one.
    struct Started {
        std::shared_ptr<MVUserModel> user;
        std::shared_ptr<MVCourseDealInfoModel> deal;
    };
    // The tests set 2 for a running call and 0 for none. It is read anew on each status() call, so
    // a change takes effect without installing the recorder again.
    int64_t currentStatus = 0;
    int callPagesShown = 0;
    std::vector<Started> started;
};

class TargetDetailTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        // The signed-in user has to be the buyer and target owner that the replies name.
        account->switchTo(kMe);
        calls = std::make_shared<RecordingCalls>();
        // The calls object and the chooser maker are static on MVPurchaseCallFlow and outlive a
        // single test, so TearDown has to take both out again.
        MVPurchaseCallFlow::setCalls(calls);
        registerTargetScreens();
        // Instead of the real teacher list the flow gets a bare controller to show. The course id
        // and the block are kept, and a test later runs the block itself to act as the student
        // picking a teacher.
        MVPurchaseCallFlow::setTeacherChooserMaker([this](const std::shared_ptr<MVCourseTeacherListModel>& list,
                                                          MVPurchaseCallFlow::TeacherSelectBlock block) {
            chooserCourseId = list ? list->courseId : 0;
            chooserBlock = std::move(block);
            chooser = std::make_shared<MVViewController>();
            return chooser;
        });
        // Plain answers for the requests that go with the screen but that many tests do not look
        // at. A test that cares registers its own reply for the path before it opens the screen.
        service->on(apiPath("ugc/curriculum/buy/update"), FakeReply::envelope(json::object()));
        service->on(apiPath("ugc/curriculum/target/list"),
                    FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
        service->on(apiPath("rtc/recent/callee"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
    }
    void TearDown() override {
        // The chooser maker captures this fixture, so it must be gone before the fixture is. The
        // kept block and controller are dropped before the base class takes down what they may
        // refer to.
        MVPurchaseCallFlow::setCalls(nullptr);
        MVPurchaseCallFlow::setTeacherChooserMaker(nullptr);
        chooserBlock = nullptr;
        chooser.reset();
        CourseUITest::TearDown();
    }

    // Opens the screen through the registry and returns once its first load is over, whether it
    // worked or not. A function that returns a value cannot use ASSERT, so failures are recorded
    // with EXPECT and callers check the pointer themselves.
    std::shared_ptr<MVTargetDetailController> open() {
        auto screen = std::dynamic_pointer_cast<MVTargetDetailController>(
            MVScreenRegistry::makeScreen(MVTargetDetailController::kClassName, {{"target_id", kTarget}}));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        push(screen);
        EXPECT_TRUE(loop().runUntil([&] { return screen->detailLoads() >= 1; }));
        // A successful load is followed by a request for the recent teachers, so this waits for
        // that too. After a failed load hasLoaded() is false and no such request comes, so the
        // wait ends at once instead of running out.
        EXPECT_TRUE(loop().runUntil(
            [&] { return service->requestsTo(apiPath("rtc/recent/callee")).size() >= 1 || !screen->hasLoaded(); }));
        driver->settle();
        return screen;
    }

    long rows(const std::shared_ptr<MVTargetDetailController>& screen, Section section) {
        return screen->tableView()->numberOfRowsInSection(section);
    }

    // Counts what reached the fake, while detailLoads() counts the loads the screen has finished.
    // The reload tests need both: one to wait for the end of a load, the other to show that no
    // further request went out.
    size_t detailRequests() const { return service->requestsTo(apiPath(kDetail)).size(); }

    std::shared_ptr<RecordingCalls> calls;
    int64_t chooserCourseId = 0;
    MVPurchaseCallFlow::TeacherSelectBlock chooserBlock;
    std::shared_ptr<MVViewController> chooser;
};

} // namespace

TEST_F(TargetDetailTest, PurchaseSectionsFollowTheCounts) {
    // Nine combinations, because the rows follow the purchase list and the title and show-all row
    // follow the unfinished count. With 5 purchases and 3 unfinished there are three rows, a title
    // saying 3 and no show-all row; with 3 purchases and 4 unfinished the show-all row appears.
    for (size_t purchases : {0u, 3u, 5u})
        for (int64_t unfinished : {3, 4, 5}) {
            SCOPED_TRACE(std::to_string(purchases) + " purchases, " + std::to_string(unfinished) + " unfinished");
            // Has to be in place before open(), which sends the request.
            service->on(apiPath(kDetail), FakeReply::envelope(detailReply(purchases, unfinished)));
            auto screen = open();
            ASSERT_TRUE(screen);
            EXPECT_EQ(rows(screen, MVTargetDetailController::kCoursesTitleSection), purchases ? 1 : 0);
            // At most three purchases are listed, however many there are: 0, 3 and 5 give 0, 3 and
            // 3 rows.
            EXPECT_EQ(rows(screen, MVTargetDetailController::kPurchaseSection),
                      static_cast<long>(std::min<size_t>(purchases, 3)));
            EXPECT_EQ(rows(screen, MVTargetDetailController::kShowAllSection), unfinished > 3 ? 1 : 0);
            if (purchases) {
                auto title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
                    screen->tableView()->cellForRowAtIndexPath({MVTargetDetailController::kCoursesTitleSection, 0}));
                ASSERT_TRUE(title);
                // The unfinished purchases, not the rows shown.
                EXPECT_EQ(title->titleLabel()->text(), "我的课程(" + std::to_string(unfinished) + ")");
            }
            // Goes back to home so that the next round pushes a new screen there. Left on the
            // stack, this one would lie under the next.
            navigation->popToRootViewControllerAnimated(false);
            driver->settle();
        }
}

TEST_F(TargetDetailTest, AFullTargetShowsEverySection) {
    // Two purchases and two unfinished stay under the limit of three, so the show-all section is
    // the one left empty.
    json reply = detailReply(2, 2, "I want to talk with my teacher about school, friends and the weekend.");
    reply["ext"]["reservelist"] =
        json::array({{{"uid", kLily}, {"occupy", kMe}, {"stamp", 1900003600}, {"open", true}},
                     {{"uid", kLily}, {"occupy", kMe}, {"stamp", 1900007200}, {"open", true}}});
    service->on(apiPath(kDetail), FakeReply::envelope(reply));
    service->on(
        apiPath("ugc/curriculum/target/list"),
        FakeReply::envelope(
            {{"ent",
              {{"offset", 1},
               {"more", false},
               {"items", json::array({{{"kid", 7001}, {"uid", 0}, {"ctype", 1}, {"title", "Official Phonics"}}})}}}}));
    service->on(
        apiPath("rtc/recent/callee"),
        FakeReply::envelope({{"ent", {{"items", json::array({kLily})}}},
                             {"ext", {{"users", json::array({{{"id", kLily}, {"name", "Lily"}, {"cate", 2}}})}}}}));
    auto screen = open();
    ASSERT_TRUE(screen);
    // Recommendations and recent teachers come from requests of their own after the detail, so the
    // rows are counted only when both have arrived.
    ASSERT_TRUE(loop().runUntil([&] {
        return rows(screen, MVTargetDetailController::kRecommendSection) == 1 &&
               rows(screen, MVTargetDetailController::kRecentSection) == 1;
    }));
    driver->settle();
    // Indexed by section number. The two 2s are the purchases and the bookings, and the 0 is the
    // show-all row. A new section needs an entry here at its place, or the lookup below runs past
    // the end.
    const std::vector<long> expected = {1, 1, 1, 1, 1, 2, 0, 1, 2, 1, 1};
    ASSERT_EQ(screen->tableView()->numberOfSections(), MVTargetDetailController::kSectionCount);
    for (long section = 0; section < MVTargetDetailController::kSectionCount; ++section)
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(section), expected[static_cast<size_t>(section)])
            << "section " << section;
    // The number is that of the bookings put into the reply.
    EXPECT_TRUE(driver->findViewWithText("我的预约(2)"));
    // Without a cover the header's white words stand on its dimming over white, the lightest it can be.
    auto title = driver->findViewWithText<ui::Label>("日常口语 · 生活会话");
    ASSERT_TRUE(title);
    const auto contrast =
        home_test::contrastUnder(*driver, *title, testing_support::screenshotPath("target-detail-phone.png"));
    ASSERT_TRUE(contrast);
    EXPECT_GE(*contrast, 3.0);

    // The course row opens the recommended courses for the target's pair.
    screen->didSelectRowAtIndexPath(*screen->tableView(), {MVTargetDetailController::kCoursesTitleSection, 0});
    driver->settle();
    auto recommended =
        std::dynamic_pointer_cast<MVTargetRecommendCourseViewController>(navigation->topViewController());
    ASSERT_TRUE(recommended);
    // The pair comes from category and subCategory in the reply's info, so the screen hands the
    // target's own ids on to the next one.
    EXPECT_EQ(recommended->subjectId(), 1);
    EXPECT_EQ(recommended->subSubjectId(), 11);
}

// The recent teacher comes as the service names people, flat: her id, name and picture; her page opens on her and
// loads her profile, price and all.
TEST_F(TargetDetailTest, TheRecentTeacherIsTheOneCalledAndOpensHerPage) {
    // The picture's address points at the fake itself, so loading it stays on the loopback.
    const std::string avatar = service->url("/img/lily.png");
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(1, 1)));
    // The items are bare ids. Name and picture are found in the users list and the status in a
    // list of its own, both matched by the id, and the checks below see them joined in one model.
    service->on(apiPath("rtc/recent/callee"),
                FakeReply::envelope(
                    {{"ent", {{"items", json::array({kLily})}}},
                     {"ext",
                      {{"users", json::array({{{"id", kLily}, {"name", "Lily"}, {"avatar", avatar}, {"cate", 2}}})},
                       {"status", json::array({{{"uid", kLily}, {"status", 1}}})}}}}));
    // The price of 1.5 appears in this reply and not in the recent list, so seeing it on the page
    // later proves that the page loaded the profile itself.
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope({{"user_info", {{"id", kLily}, {"name", "Lily"}, {"avatar", avatar}, {"cate", 2}}},
                                     {"price", 1.5},
                                     {"status", 1}}));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(loop().runUntil([&] { return rows(screen, MVTargetDetailController::kRecentSection) == 1; }));
    ASSERT_EQ(screen->callRecentTeachers().size(), 1u);
    const auto& recent = screen->callRecentTeachers().front();
    EXPECT_EQ(recent->mid, kLily);
    EXPECT_EQ(recent->name, std::optional<std::string>("Lily"));
    EXPECT_EQ(recent->avatarThumbUrl, std::optional<std::string>(avatar));
    EXPECT_EQ(recent->status, 1);

    auto table = screen->tableView();
    // The row may lie below the visible part of the table. It is scrolled in without animation and
    // laid out first, so that its cell exists and the tap lands on the picture.
    table->scrollRectToVisible(table->rectForRowAtIndexPath({MVTargetDetailController::kRecentSection, 0}), false);
    window->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<MVCallRecentTeachersCell>(
        table->cellForRowAtIndexPath({MVTargetDetailController::kRecentSection, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->avatarImageViews()[0]->avatarUrl(), std::optional<std::string>(avatar));
    ASSERT_TRUE(driver->tap(row->avatarImageViews()[0])) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVTeacherDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->teacher()->mid, kLily);
    // The id is there as soon as the page opens, taken from the tapped teacher; the price follows
    // only when the profile request has been answered.
    ASSERT_TRUE(loop().runUntil([&] { return page->teacher()->dealPrice == 1.5; }));
    const auto asked = service->requestsTo(apiPath("profile/teacher/other"));
    ASSERT_FALSE(asked.empty());
    // A request without a user_id would read as 0 here and fail the comparison.
    EXPECT_EQ(asked.back().json->value("user_id", int64_t{0}), kLily);
}

TEST_F(TargetDetailTest, RowsOpenTheirCoursePages) {
    // Extras come after the ordinary purchases, so row 0 is Lily's course 5000 and row 1 the
    // official course 6001. The cases below rely on that order.
    const json extras = json::array({purchase(10, 6001, true, false)});
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(1, 2, "", extras)));
    service->on(
        apiPath("ugc/curriculum/target/list"),
        FakeReply::envelope(
            {{"ent",
              {{"offset", 2},
               {"more", false},
               {"items", json::array({{{"kid", 7001}, {"uid", 0}, {"ctype", 1}, {"title", "Official"}},
                                      {{"kid", 5101}, {"uid", kLily}, {"ctype", 0}, {"title", "Lily's"}}})}}}}));
    auto screen = open();
    ASSERT_TRUE(screen);
    // Both recommendations must be in the table before the loop, which selects row 1 of that
    // section.
    ASSERT_TRUE(loop().runUntil([&] { return rows(screen, MVTargetDetailController::kRecommendSection) == 2; }));
    // The channel tells the opened page where it was opened from: 9 for a purchase, 8 for a
    // recommendation. The bought flag is compared on teacher-made pages alone, so its value in the
    // official cases has no effect.
    struct Case {
        const char* name;
        long section;
        long row;
        bool official;
        int64_t channel;
        bool bought;
    };
    const Case cases[] = {
        {"a teacher-made purchase", MVTargetDetailController::kPurchaseSection, 0, false, 9, true},
        {"an official purchase", MVTargetDetailController::kPurchaseSection, 1, true, 9, false},
        {"an official recommendation", MVTargetDetailController::kRecommendSection, 0, true, 8, false},
        {"a teacher-made recommendation", MVTargetDetailController::kRecommendSection, 1, false, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the table's delegate method directly, so the row need not be scrolled into view.
        screen->didSelectRowAtIndexPath(*screen->tableView(), {c.section, c.row});
        driver->settle();
        auto top = navigation->topViewController();
        if (c.official) {
            auto page = std::dynamic_pointer_cast<MVOfficialCourseDetailController>(top);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->channel(), c.channel);
        } else {
            auto page = std::dynamic_pointer_cast<MVCourseDetailController>(top);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->channel(), c.channel);
            EXPECT_EQ(page->hasBought(), c.bought);
        }
        // The next case starts from the target's screen again. Coming back also reloads it, and
        // settling lets that pass before the following row is selected.
        navigation->popViewControllerAnimated(false);
        driver->settle();
        ASSERT_EQ(navigation->topViewController(), screen);
    }
}

TEST_F(TargetDetailTest, CallButtons) {
    // With the one ordinary purchase in front, deal 0 is Lily's course, deal 1 the official one
    // without a teacher and deal 2 a teacher-made one whose purchase names nobody.
    const json extras = json::array({purchase(10, 6001, true, false), purchase(11, 6002, false, false)});
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(1, 3, "", extras)));
    auto screen = open();
    ASSERT_TRUE(screen);
    // Held here: the screen's own detail is replaced by the reload on each return.
    const auto deals = screen->targetDetail()->purchasedCourses;
    ASSERT_EQ(deals.size(), 3u);
    MVCourseDealCell* anyCell = nullptr;
    // A loose cell that is in no table. The handler needs some cell as its argument, and the
    // purchase to act on is passed beside it. The raw pointer is good for as long as this shared
    // pointer lives.
    auto cell = MVCourseDealCell::cell();
    anyCell = cell.get();

    struct Case {
        const char* name;
        size_t deal;
        int64_t status;
        int pagesShown;
        size_t started;
        bool chooser;
    };
    // The first case uses the same deal as the third, which shows that a running call wins over
    // starting a new one. The chooser case must stay last: it leaves the chooser on top and its
    // block stored for the steps after the loop.
    const Case cases[] = {
        {"a running call comes back", 0, 2, 1, 0, false},
        {"a teacher-made course without its teacher: nobody to call", 2, 0, 0, 0, false},
        {"a teacher-made course calls its teacher", 0, 0, 0, 1, false},
        {"an official course without a teacher asks for one", 1, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls->currentStatus = c.status;
        // Cleared for each case, so the expected numbers are those of a single press and do not
        // add up.
        calls->callPagesShown = 0;
        calls->started.clear();
        screen->callButtonClickedAtCell(*anyCell, deals[c.deal]);
        driver->settle();
        EXPECT_EQ(calls->callPagesShown, c.pagesShown);
        EXPECT_EQ(calls->started.size(), c.started);
        // The chooser is null until the maker has run, and the second operand keeps such a null
        // from ever counting as a match.
        EXPECT_EQ(navigation->topViewController() == chooser && chooser, c.chooser);
        if (c.started)
            EXPECT_EQ(calls->started[0].user, deals[c.deal]->ownerUser);
    }
    // The chosen teacher is kept on the purchase and called.
    ASSERT_TRUE(chooserBlock);
    // The course id the flow gave to the maker, which is the kid of deal 1.
    EXPECT_EQ(chooserCourseId, 6001);
    auto amy = teacher(3200, "Amy");
    // Running the block acts as a pick: the chooser closes, the purchase gets its teacher and the
    // call starts. The last case started nothing, so the single entry below comes from this pick.
    chooserBlock(amy);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(deals[1]->ownerUser, amy);
    ASSERT_EQ(calls->started.size(), 1u);
    EXPECT_EQ(calls->started[0].user, amy);
    // The choice is also sent to the service, and since that request travels on its own it has to
    // be waited for.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/curriculum/buy/update")).empty(); }));
}

TEST_F(TargetDetailTest, ReloadsOnReturnAndTwoSecondsAfterACallEnded) {
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(0, 0)));
    auto screen = open();
    ASSERT_TRUE(screen);
    // The first appearance does not count as a return, so opening costs one request and not two.
    EXPECT_EQ(detailRequests(), 1u);
    auto& center = platform::NotificationCenter::defaultCenter();

    // A call starting is no reason.
    calls->currentStatus = 2;
    center.post(kMVCallManagerCallStatusChangedNotification);
    // Five seconds on the manual clock is well past the two-second delay, so a wrongly planned
    // reload would have run by now.
    advance(5);
    driver->runUntilIdle();
    EXPECT_EQ(detailRequests(), 1u);

    // Ended: the progress is fetched again 2 s later, not before.
    calls->currentStatus = 0;
    // The new reply has 36000 of 72000 seconds used, so the text seen later, 20 hours and 50%, can
    // only come from the second load.
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(0, 0, "", json::array(), 36000)));
    center.post(kMVCallManagerCallStatusChangedNotification);
    // The two steps lie on either side of the delay: nothing at 1.9 s, the reload by 2.1 s.
    advance(1.9);
    driver->runUntilIdle();
    EXPECT_EQ(detailRequests(), 1u);
    advance(0.2);
    ASSERT_TRUE(loop().runUntil([&] { return screen->detailLoads() == 2; }));
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("共20小时 完成50%"));

    // Every return after the first appearance.
    navigation->pushViewController(std::make_shared<MVViewController>(), false);
    driver->settle();
    navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(loop().runUntil([&] { return screen->detailLoads() == 3; }));
    EXPECT_EQ(detailRequests(), 3u);
}

TEST_F(TargetDetailTest, ACancelledBookingReloadsOnceMoreThanAPlainReturn) {
    json reply = detailReply(0, 0);
    reply["ext"]["reservelist"] =
        json::array({{{"id", 61}, {"uid", kLily}, {"occupy", kMe}, {"stamp", 1900003600}, {"open", true}}});
    service->on(apiPath(kDetail), FakeReply::envelope(reply));
    service->on(apiPath("reserve/tryunsubscribe"), FakeReply::envelope(json::object()));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_EQ(rows(screen, MVTargetDetailController::kReserveSection), 1);
    // Kept from the first load because each return replaces the screen's detail. Both rounds hand
    // the same booking to the handler.
    const auto reserve = screen->targetDetail()->reserves[0];
    auto cell = MVReserveCell::cell();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "left");
        const auto before = detailRequests();
        screen->cancelClickedWithReserveCell(*cell, reserve);
        driver->settle();
        auto form = std::dynamic_pointer_cast<MVCancelReserveController>(navigation->topViewController());
        ASSERT_TRUE(form);
        if (cancel) {
            form->textViewReason()->setText("sick");
            form->onCancelReserve();
        } else {
            form->popSelf();
        }
        ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() == screen; }));
        // A plain return costs one request, and a cancellation adds one of its own. Opening makes
        // 1, leaving the form brings it to 2, and cancelling brings it to 4.
        const size_t expected = before + (cancel ? 2 : 1);
        // Waits for at least the expected number, then lets everything settle and compares
        // exactly, so that a reload too many is caught as well.
        ASSERT_TRUE(loop().runUntil([&] { return detailRequests() >= expected; }));
        driver->settle();
        EXPECT_EQ(detailRequests(), expected);
    }
}

TEST_F(TargetDetailTest, AFailedFirstLoadRecoversOnReturn) {
    // An envelope with a code and a message is a refusal by the service, and the screen shows that
    // message as its hint.
    service->on(apiPath(kDetail), FakeReply::envelope(json::object(), 9, "目标不存在"));
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeShowMessage);
    EXPECT_TRUE(driver->findViewWithText("目标不存在"));
    // Without a target there is nothing to edit or delete, so the menu button is missing, and the
    // recent teachers are not asked for either.
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(service->requestsTo(apiPath("rtc/recent/callee")).empty());

    // The good reply is set before the return, because the return is what sends the request again.
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(0, 0, "brief")));
    navigation->pushViewController(std::make_shared<MVViewController>(), false);
    driver->settle();
    navigation->popViewControllerAnimated(false);
    // The failed load counted as the first, so the recovered one is the second.
    ASSERT_TRUE(loop().runUntil([&] { return screen->detailLoads() == 2; }));
    driver->settle();
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_NE(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->rightBarButtonItem(), nullptr);
    EXPECT_EQ(rows(screen, MVTargetDetailController::kBriefSection), 1);
    // The requests that go with a loaded target were held back by the failure and must go out now,
    // after the first success.
    ASSERT_TRUE(loop().runUntil([&] {
        return !service->requestsTo(apiPath("rtc/recent/callee")).empty() &&
               !service->requestsTo(apiPath("ugc/curriculum/target/list")).empty();
    }));
}

TEST_F(TargetDetailTest, TheMoreMenuEditsAndDeletes) {
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(0, 0)));
    auto screen = open();
    ASSERT_TRUE(screen);
    // The menu's actions are called directly; what the menu itself offers is checked further down.
    screen->editTarget();
    driver->settle();
    auto form = std::dynamic_pointer_cast<MVCreateOrEditTargetController>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->target()->targetId, kTarget);
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // A refusal keeps the screen.
    service->on(apiPath("ugc/target/delete"), FakeReply::envelope(json::object(), 4, "删除失败"));
    screen->deleteTarget();
    // The refusal's message comes up as a toast once the reply is in, so the test waits for it
    // before checking that the screen stayed.
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "删除失败"; }));
    EXPECT_EQ(navigation->topViewController(), screen);

    service->on(apiPath("ugc/target/delete"), FakeReply::envelope(json::object()));
    // Begins listening after the refused attempt, so the one notification counted below belongs to
    // the deletion that worked.
    testing_support::NotificationRecorder updates({MVTargetRequest::kTargetUpdateNotification});
    screen->showMoreMenu();
    driver->settle();
    auto sheets = QBActionSheetHelper::liveHelpers();
    ASSERT_FALSE(sheets.empty());
    std::vector<std::string> titles;
    // Titles are collected in order, so the check covers the order of the entries as well as their
    // words.
    for (const auto& item : sheets.back()->items())
        titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"编辑目标", "删除目标", "取消"}));
    screen->confirmDelete();
    driver->settle();
    // The confirmation is a second sheet. The list is fetched again and its last entry read, since
    // the copy from before holds only what was open then.
    sheets = QBActionSheetHelper::liveHelpers();
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets.back()->title(), "确认删除？");
    screen->deleteTarget();
    // The update is announced first and the screen leaves afterwards, so settling comes before the
    // check that home is on top.
    ASSERT_TRUE(loop().runUntil([&] { return updates.count(MVTargetRequest::kTargetUpdateNotification) == 1; }));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
    // Two delete requests have gone out by now, and the last is the one that was accepted.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/target/delete")).back().json.value_or(json()).value("tid", 0), kTarget);
}

TEST_F(TargetDetailTest, OnAPad) {
    // The size must be set before the screen is built. Five purchases with five unfinished put
    // three rows and the show-all row into the picture.
    useScreen(768, true);
    service->on(apiPath(kDetail), FakeReply::envelope(detailReply(5, 5, "Read one story every night.")));
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("target-detail-pad.png")));
}
