// The purchase row, the purchases and favourites screens with their container, the purchase call and the kids
// edition's page of purchases and bookings, against the loopback fake service.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseDealCell.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVCourseScreens.h"
#include "CourseUI/MVKidsCourseInfoController.h"
#include "CourseUI/MVPurchaseCallFlow.h"
#include "CourseUI/MVStudentMyCoursesController.h"

#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVOtherScheduleViewController.h"
#include "Course/MVCourseRequest.h"
#include "People/MVCallStatusNotification.h"
#include "People/MVStudentProfileManager.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/NotificationCenter.h"
#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr char kBuyList[] = "ugc/curriculum/buylist";
constexpr char kFavourites[] = "ugc/curriculum/collectlist";
constexpr char kCollect[] = "ugc/curriculum/collect";
constexpr char kDealUpdate[] = "ugc/curriculum/buy/update";
constexpr char kMyBookings[] = "reserve/my";
// The same id is the account's own id in SetUp, the "buyer" of each purchase and the "owner" the
// purchase list request must carry.
constexpr int64_t kMe = 100001;
constexpr int64_t kLily = 3100;

// Tests fill this by position, so the field order is part of every call. {6001, 1, 0, 0, 0, 12}
// reads as course 6001, type 1, no teacher, not finished, no expiry, level 12. A field added in
// the middle would silently shift those values.
struct Purchase {
    int64_t courseId;
    // 0 is a course made by a teacher, 1 an official one.
    int64_t type = 0;
    // The teacher of the purchase, sent as the item's "uid". 0 stands for a purchase without a
    // teacher, which is what leads an official course to the chooser.
    int64_t teacher = kLily;
    int64_t finishFlag = 0;
    int64_t expire = 0;
    int64_t level = 0;
};

// Builds one page of the purchase list. Each purchase becomes two records joined by "kid": the
// deal in ent.items and its course in ext.curriculums. The offset is the number of rows given, so
// three purchases answer offset 3.
json purchases(const std::vector<Purchase>& bought, bool more = false) {
    json items = json::array();
    json curriculums = json::array();
    for (const auto& p : bought) {
        // The deal's id is derived from the course id, 5001 giving 12001, so distinct courses get
        // distinct deals.
        items.push_back({{"sid", 7000 + p.courseId},
                         {"uid", p.teacher},
                         {"buyer", kMe},
                         {"kid", p.courseId},
                         {"duration", 3600},
                         {"left", 1830},
                         {"expire", p.expire},
                         {"finflag", p.finishFlag},
                         {"clid", p.level}});
        // The course's "uid" follows the type and not the purchase's teacher. {5002, 0, 0}
        // therefore yields a course owned by Lily inside a deal whose own "uid" is 0, and the call
        // test relies on that difference.
        curriculums.push_back({{"kid", p.courseId},
                               {"uid", p.type == 0 ? kLily : 0},
                               {"ctype", p.type},
                               {"title", "课程" + std::to_string(p.courseId)}});
    }
    // The users are the same two whatever was bought, so a deal with "uid" 0 finds no user here
    // and its owner stays empty.
    return {{"ent", {{"offset", static_cast<int64_t>(bought.size())}, {"more", more}, {"items", items}}},
            {"ext",
             {{"users", json::array({{{"id", kLily}, {"name", "Lily"}, {"avatar", "http://img.test/lily.jpg"}},
                                     {{"id", kMe}, {"name", "演示学生"}}})},
              {"curriculums", curriculums}}}};
}

// Here the items are the courses themselves, without a separate curriculum list. Titles start with
// 收藏, while courses that arrive by notice are titled 新课, so a test can tell a loaded row from an
// inserted one.
json favourites(const std::vector<int64_t>& ids) {
    json items = json::array();
    for (auto id : ids)
        items.push_back(
            {{"kid", id}, {"uid", kLily}, {"ctype", 0}, {"title", "收藏" + std::to_string(id)}, {"price", 990}});
    return {{"ent", {{"offset", static_cast<int64_t>(ids.size())}, {"more", false}, {"items", items}}},
            {"ext", {{"users", json::array({{{"id", kLily}, {"name", "Lily"}}})}}}};
}

// One booking per time stamp, hosted by Lily and taken by the signed-in student. An empty vector
// gives an empty item list.
json bookings(const std::vector<int64_t>& stamps) {
    json items = json::array();
    for (auto stamp : stamps)
        items.push_back({{"uid", kLily}, {"occupy", kMe}, {"stamp", stamp}, {"open", true}});
    return {
        {"ent", {{"items", items}}},
        {"ext",
         {{"users", json::array({{{"id", kLily}, {"name", "Lily"}, {"cate", 2}}, {{"id", kMe}, {"name", "Me"}}})}}}};
}

// The call manager as the flow sees it: a status to read, and what it was asked.
class RecordingCalls : public MVPurchaseCallFlow::Calls {
public:
    // Read afresh on each call, so a test can change the call state between two taps or just
    // before a notice.
    int64_t status() override { return currentStatus; }
    void showCallPage() override { ++callPagesShown; }
    void startCourseCall(const std::shared_ptr<MVUserModel>& user,
                         const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) override {
        // The shared pointers are kept as they came, so tests can check that the very deal and
        // user of the row were handed over, not equal copies.
        started.push_back({user, courseDealInfo});
    }
    struct Started {
        std::shared_ptr<MVUserModel> user;
        std::shared_ptr<MVCourseDealInfoModel> deal;
    };
    // 0 is idle. The tests use 1 and 4 for a call that is under way.
    int64_t currentStatus = 0;
    int callPagesShown = 0;
    std::vector<Started> started;
};

// Replaces the ways out of the course screens with recorders: the call manager, the two course
// pages and the teacher chooser. A test opens a screen, acts on its rows and then reads what was
// started, pushed or requested.
class PurchasedCoursesTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        // Set before a screen is made, because the purchase request names this id as its owner.
        account->midValue = kMe;
        calls = std::make_shared<RecordingCalls>();
        MVPurchaseCallFlow::setCalls(calls);
        registerCourseScreens();
        // The course pages are built; these tests look at what the lists open, so stand-ins record it.
        for (const char* page : {"MVCourseDetailController", "MVOfficialCourseDetailController"})
            MVScreenRegistry::registerScreen(page, [page](const json& arguments) {
                return std::make_shared<MVPlaceholderViewController>(page, arguments);
            });
        // After the screens: they install the real chooser.
        MVPurchaseCallFlow::setTeacherChooserMaker([this](const std::shared_ptr<MVCourseTeacherListModel>& list,
                                                          MVPurchaseCallFlow::TeacherSelectBlock block) {
            // A missing list is recorded as 0, which no course in these tests has as its id.
            chooserCourseId = list ? list->courseId : 0;
            // Holding the block lets a test play the user's choice whenever it likes, even after
            // the screen has gone.
            chooserBlock = std::move(block);
            // An empty screen is enough to be pushed. The fixture keeps it so that a test can
            // compare it with the top of the navigation stack.
            chooser = std::make_shared<MVViewController>();
            return chooser;
        });
        // Default answers for requests that follow from an action and not from a test's own setup:
        // the update after a teacher is chosen, and an empty list of bookings. Registering a path
        // again replaces its answer, which later tests use to change what a reload brings.
        service->on(apiPath(kDealUpdate), FakeReply::envelope(json::object()));
        service->on(apiPath(kMyBookings), FakeReply::envelope(bookings({})));
    }
    void TearDown() override {
        // The flow is set up through static functions, so the recorder would otherwise stay in
        // place for whichever test runs next.
        MVPurchaseCallFlow::setCalls(nullptr);
        // The maker captured this fixture by its this pointer and must not be left behind once the
        // fixture is destroyed.
        MVPurchaseCallFlow::setTeacherChooserMaker(nullptr);
        chooserBlock = nullptr;
        chooser.reset();
        CourseUITest::TearDown();
    }

    // Counts from the start of the test, not since the last look. Callers take the number before
    // an action and wait for one more.
    size_t sent(const char* path) const { return service->requestsTo(apiPath(path)).size(); }
    // Waits until the path has been asked at least count times, then lets the screen settle and
    // lays the window out. A request that was sent does not mean its answer is on screen, so tests
    // that read rows wait for the row count as well.
    void waitForRequests(const char* path, size_t count) {
        // ASSERT leaves only this helper when it fails; the calling test carries on. It also needs
        // a function returning void, which is why nothing is returned here.
        ASSERT_TRUE(loop().runUntil([&] { return sent(path) >= count; })) << path;
        driver->settle();
        window->layoutIfNeeded();
    }
    // The (event, tag) pairs sent since the mark.
    void markEvents() { eventsBefore = platform::Analytics::shared().events().size(); }
    // An event without a "tag" is listed with an empty one. If markEvents was never called the
    // mark is 0 and all recorded events are returned.
    std::vector<std::pair<std::string, std::string>> eventsSinceMark() const {
        std::vector<std::pair<std::string, std::string>> out;
        auto events = platform::Analytics::shared().events();
        // If the log became shorter than the mark, the loop starts at its end and the result is
        // empty instead of reading past it.
        for (size_t i = std::min(eventsBefore, events.size()); i < events.size(); ++i)
            out.emplace_back(events[i].name, events[i].attributes.value("tag", std::string()));
        return out;
    }

    // Opens the purchase list on the given reply and returns once loading is over, with rows or
    // with a hint. The caller gets a strong reference, so a test about the screen's lifetime has
    // to drop it as well as pop the screen.
    std::shared_ptr<MVStudentPurchasedCoursesController> openPurchases(const json& reply) {
        service->on(apiPath(kBuyList), FakeReply::envelope(reply));
        auto screen = MVStudentPurchasedCoursesController::initWithType(MVCourseDealListStrategyDefault);
        // Taken before the push, since showing the screen is what sends the request. A test may
        // have loaded the list already, so a fixed count of 1 would not do.
        const size_t before = sent(kBuyList);
        push(screen);
        waitForRequests(kBuyList, before + 1);
        // The request alone is not enough: the loading hint goes away only when the answer has
        // been handled. EXPECT is used because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        return screen;
    }
    static std::shared_ptr<MVCourseDealCell> dealRow(const std::shared_ptr<ui::TableView>& table, long section,
                                                     long row) {
        // Null when the row holds another kind of cell.
        return std::dynamic_pointer_cast<MVCourseDealCell>(table->cellForRowAtIndexPath({section, row}));
    }

    std::shared_ptr<RecordingCalls> calls;
    MVPurchaseCallFlow::TeacherSelectBlock chooserBlock;
    std::shared_ptr<MVViewController> chooser;
    // Stays 0 until the flow asks for a chooser.
    int64_t chooserCourseId = 0;
    size_t eventsBefore = 0;
};

} // namespace

TEST_F(PurchasedCoursesTest, ARowShowsTheFlagTimesExpiryAndStateOfItsPurchase) {
    // The base is midnight UTC, and 9 hours and 5 minutes are added. Single digits make the
    // pattern check below depend on zero padding, as in 09:05.
    const int64_t expiry = 1767225600 + 9 * 3600 + 5 * 60;
    struct Case {
        int64_t type, finishFlag, expire;
        bool flag;
        std::string validity;
        bool callShown;
        std::string tip;
        ui::Color title, left, total;
    };
    const auto running = MVCourseDealCell::kRunningTitleColor;
    const auto orange = MVCourseDealCell::kRunningLeftColor;
    const auto grey = MVCourseDealCell::kRunningTotalColor;
    const auto light = MVCourseDealCell::kOverTimeColor;
    // The expected text comes from the same formatter the app uses, so the test does not depend on
    // the machine's time zone. The pattern on the next line is what pins down the shape of the
    // date.
    const std::string until = "有效期至：" + MVUtils::readableYMDHSFromNowWithTime(static_cast<double>(expiry));
    EXPECT_TRUE(std::regex_match(until, std::regex("有效期至：\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"))) << until;
    // One row, reused, shows each case in turn.
    auto row = MVCourseDealCell::cell();
    // The order matters, because each case must undo what the one before left on the row. An
    // expiry of 0 or -20 reads as permanent while 1 is already a real time, so the limit lies just
    // above 0. End flags 1, 2 and 3 each have a text; every flag other than 0 hides the call
    // button and greys the title.
    for (const auto& c : std::vector<Case>{
             {0, 0, 0, false, "永久有效", true, "", running, orange, grey},
             {1, 1, 1, true, "有效期至：" + MVUtils::readableYMDHSFromNowWithTime(1), false, "已完成", grey, light,
              light},
             {0, 2, expiry, false, until, false, "已退款", grey, light, light},
             {0, 3, expiry, false, until, false, "已过期", grey, light, light},
             // Back to running on the same row: the call button and the colours come back.
             {1, 0, -20, true, "永久有效", true, "", running, orange, grey},
             // An end state the row does not know: over, without a text.
             {0, 7, 0, false, "永久有效", false, "", grey, light, light},
         }) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flag " << c.finishFlag << " expire " << c.expire);
        auto deal = MVCourseDealInfoModel::create();
        deal->courseInfo = course(5001, "自然拼读", c.type);
        // Both lengths sit one second below a full minute to show that minutes are rounded down:
        // 3659 s is 60 minutes and 59 s, shown as 60, and 1799 s is 29 minutes and 59 s, shown as
        // 29.
        deal->duration = 3659;
        deal->left = 1799;
        deal->finishFlag = c.finishFlag;
        deal->expire = c.expire;
        row->setCellWithCourseDealInfo(deal);
        // The frame of the flag's label is read further down, and it has its width only after
        // layout.
        row->layoutIfNeeded();
        EXPECT_EQ(row->courseNameLabel()->text(), "自然拼读");
        EXPECT_EQ(row->priceLabel()->text(), "(剩29分钟)");
        EXPECT_EQ(row->timeLabel()->text(), "共60分钟");
        EXPECT_EQ(row->validityLabel()->text(), c.validity);
        EXPECT_EQ(row->officialFlagView()->isHidden(), !c.flag);
        EXPECT_EQ(row->officialFlagLabel()->text(), "官方");
        if (c.flag) {
            // The flag is as wide as its text plus 8, and the course name begins 10 after it.
            EXPECT_EQ(row->officialFlagViewWidthCt()->constant(), row->officialFlagLabel()->frame().width() + 8);
            EXPECT_EQ(row->courseNameLabelLeadingCt()->constant(), 10);
        } else {
            // Hiding alone would leave a gap, because a hidden view still takes part in layout.
            // Both constants must drop to 0 for the name to move to the start of the row.
            EXPECT_EQ(row->officialFlagViewWidthCt()->constant(), 0);
            EXPECT_EQ(row->courseNameLabelLeadingCt()->constant(), 0);
        }
        // The button and the tip exclude each other: a row shows one or the other, for an unknown
        // end flag too, where the tip is shown with empty text.
        EXPECT_EQ(row->bnCall()->isHidden(), !c.callShown);
        EXPECT_EQ(row->tipLabel()->isHidden(), c.callShown);
        // For a running purchase the text must be empty as well as hidden. The fifth case checks
        // this right after the row showed 已过期.
        EXPECT_EQ(row->tipLabel()->text(), c.tip);
        EXPECT_EQ(row->courseNameLabel()->textColor(), c.title);
        EXPECT_EQ(row->priceLabel()->textColor(), c.left);
        EXPECT_EQ(row->timeLabel()->textColor(), c.total);
    }
    EXPECT_EQ(MVCourseDealCell::cellHeight(), 88);
    // The height is worked out at the time of the call, so it changes from 88 to 103 with the
    // screen, without a new row.
    useScreen(768, true);
    EXPECT_EQ(MVCourseDealCell::cellHeight(), 103);

    // The English texts of the same row.
    setChinese(false);
    auto deal = MVCourseDealInfoModel::create();
    deal->courseInfo = course(5001, "Phonics", 1);
    deal->duration = 3600;
    // Exactly one minute, the smallest value that does not round down to 0.
    deal->left = 60;
    deal->finishFlag = MVCourseFinishFlagRefunded;
    // A new row, made after the screen and the language were switched, because its frame height is
    // expected to be 103 from the start.
    auto english = MVCourseDealCell::cell();
    english->setCellWithCourseDealInfo(deal);
    EXPECT_EQ(english->frame().height(), 103);
    EXPECT_EQ(english->timeLabel()->text(), "60 min in all");
    EXPECT_EQ(english->priceLabel()->text(), "(1 min left)");
    // The deal's expiry was never set, and an unset one counts as permanent.
    EXPECT_EQ(english->validityLabel()->text(), "No expiry");
    EXPECT_EQ(english->tipLabel()->text(), "Refunded");
}

TEST_F(PurchasedCoursesTest, TheCallButtonAndAvatarGoToTheRowsHostWithItsPurchase) {
    // Keeps what the row hands over, so the test can compare the objects themselves.
    struct Host : MVCourseDealCellDelegate {
        void avatarClickedAtCell(MVCourseDealCell&, const std::shared_ptr<MVUserModel>& user) override {
            avatars.push_back(user);
        }
        void callButtonClickedAtCell(MVCourseDealCell&, const std::shared_ptr<MVCourseDealInfoModel>& deal) override {
            deals.push_back(deal);
        }
        std::vector<std::shared_ptr<MVUserModel>> avatars;
        std::vector<std::shared_ptr<MVCourseDealInfoModel>> deals;
    };
    auto host = std::make_shared<Host>();
    auto row = MVCourseDealCell::cell();
    auto deal = MVCourseDealInfoModel::create();
    deal->ownerUser = teacher(kLily, "Lily");
    deal->courseInfo = course(5001, "自然拼读");
    row->setCellWithCourseDealInfo(deal);
    row->setDelegate(host);
    // Goes through the button's own event and so also checks that the button is wired to the row,
    // which calling the handler directly would not.
    row->bnCall()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    row->avatarImageViewClicked();
    ASSERT_EQ(host->deals.size(), 1u);
    // The same object has to arrive, because the call flow writes a chosen teacher into the deal
    // it was given and the list must see that change.
    EXPECT_EQ(host->deals[0], deal);
    ASSERT_EQ(host->avatars.size(), 1u);
    EXPECT_EQ(host->avatars[0], deal->ownerUser);
    // A host that went away hears nothing, and nothing breaks.
    host.reset();
    row->onCall();
    row->avatarImageViewClicked();
}

TEST_F(PurchasedCoursesTest, PurchasesListInOrderAndOpenTheirCoursePages) {
    // Three kinds of row: a running course with its teacher, an official course without one, and a
    // finished purchase.
    auto screen = openPurchases(purchases({{5001}, {6001, 1, 0}, {5002, 0, kLily, 1}}));
    // The default strategy is sent as 0. The fallback of -1 makes a request without the key fail
    // instead of passing for 0.
    EXPECT_EQ(service->requestsTo(apiPath(kBuyList)).back().json->value("strategy", -1), 0);
    EXPECT_EQ(service->requestsTo(apiPath(kBuyList)).back().json->value("owner", int64_t{0}), kMe);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    const auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(dealRow(table, 0, 0)->courseNameLabel()->text(), "课程5001");
    EXPECT_EQ(dealRow(table, 0, 0)->frame().height(), 88);
    EXPECT_FALSE(dealRow(table, 0, 1)->officialFlagView()->isHidden());
    EXPECT_TRUE(dealRow(table, 0, 2)->bnCall()->isHidden());
    EXPECT_EQ(dealRow(table, 0, 2)->tipLabel()->text(), "已完成");
    EXPECT_EQ(screenshot("purchased_courses"), testing_support::screenshotPath("purchased_courses.png"));

    struct Case {
        long row;
        const char* page;
        json arguments;
    };
    // A teacher's course page is told that the course was bought; the official page is not. The
    // arguments are compared as a whole, so an extra key fails too.
    for (const auto& c :
         std::vector<Case>{{0, "MVCourseDetailController", {{"course_id", 5001}, {"channel", 9}, {"hasBought", true}}},
                           {1, "MVOfficialCourseDetailController", {{"course_id", 6001}, {"channel", 9}}}}) {
        // Marked for each case, so that exactly one event per tap is demanded.
        markEvents();
        screen->didSelectRowAtIndexPath(*table, {0, c.row});
        driver->settle();
        auto page = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->className(), c.page);
        EXPECT_EQ(page->arguments(), c.arguments);
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        EXPECT_EQ(eventsSinceMark(),
                  (std::vector<std::pair<std::string, std::string>>{{"s_purchased_courses_page", "点击购买的课程"}}));
        // Returns to the list, so that the next case again pushes from there.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(PurchasedCoursesTest, NoPurchasesShowTheHintAndAFailedLoadToasts) {
    auto screen = openPurchases(purchases({}));
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("目前没有购买课程"));

    // A code other than 0 makes the answer a failure, and its message is shown to the user word
    // for word.
    service->on(apiPath(kBuyList), FakeReply::envelope({}, 5, "服务忙"));
    // The second way to make the screen: a title of its own and the kids' strategy, which the
    // request carries as 2.
    auto failed = MVStudentPurchasedCoursesController::initWithTitle("全部课程", MVCourseDealListStrategyKids);
    push(failed);
    // The toast is the sign that the failure was handled. It is awaited directly because
    // openPurchases would register a successful answer.
    ASSERT_TRUE(loop().runUntil([] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "服务忙");
    EXPECT_EQ(title(*failed), "全部课程");
    EXPECT_EQ(service->requestsTo(apiPath(kBuyList)).back().json->value("strategy", -1), 2);
    // A failed first load must end in the empty hint and not stay at loading.
    EXPECT_EQ(UIViewControllerLoad::hintType(*failed), QBHintTypeNoData);
}

TEST_F(PurchasedCoursesTest, ThePurchaseCallFollowsTheCallStateTheTeacherAndTheCourseKind) {
    // Row 0 has its teacher. Row 1 is a teacher's course whose deal names none. Row 2 is an
    // official course without a teacher, at level 12. Each takes a different way through the call
    // flow.
    auto screen = openPurchases(purchases({{5001}, {5002, 0, 0}, {6001, 1, 0, 0, 0, 12}}));
    const auto table = screen->tableView();
    // Returns the list's own model, so comparisons with it are by identity.
    auto deal = [&](long row) { return screen->purchaseAtRow(row); };
    const auto callTag = std::make_pair(std::string("s_purchased_courses_page"), std::string("点击“呼叫”"));

    // A call runs: its screen comes back, whichever row was tapped.
    calls->currentStatus = 4;
    markEvents();
    // Row 2 would open the chooser if the line were idle. Tapping it here shows that the call
    // state is looked at before the teacher.
    dealRow(table, 0, 2)->onCall();
    EXPECT_EQ(calls->callPagesShown, 1);
    EXPECT_TRUE(calls->started.empty());
    EXPECT_FALSE(chooserBlock);
    EXPECT_TRUE(eventsSinceMark().empty());
    // Without going back to idle, the taps below would only bring up the call screen again.
    calls->currentStatus = 0;

    // With its teacher, and a teacher-made course without one: the call starts at once.
    dealRow(table, 0, 0)->onCall();
    dealRow(table, 0, 1)->onCall();
    ASSERT_EQ(calls->started.size(), 2u);
    EXPECT_EQ(calls->started[0].deal, deal(0));
    ASSERT_TRUE(calls->started[0].user);
    EXPECT_EQ(calls->started[0].user->mid, kLily);
    EXPECT_EQ(calls->started[1].deal, deal(1));
    // The course itself names Lily as its owner, but the flow goes by the deal and does not fall
    // back on the course. The call starts without a user.
    EXPECT_FALSE(calls->started[1].user);
    // The mark was set before the tap during the running call, so these two events are all that
    // three taps reported.
    EXPECT_EQ(eventsSinceMark(), (std::vector<std::pair<std::string, std::string>>{callTag, callTag}));

    // An official course without a teacher: the chooser first.
    markEvents();
    dealRow(table, 0, 2)->onCall();
    driver->settle();
    ASSERT_TRUE(chooserBlock);
    EXPECT_EQ(chooserCourseId, 6001);
    EXPECT_EQ(navigation->topViewController(), chooser);
    // Until a teacher is chosen, neither a call nor an event may appear.
    EXPECT_EQ(calls->started.size(), 2u);
    EXPECT_TRUE(eventsSinceMark().empty());

    auto amy = MVTeacherModel::create();
    amy->mid = 3200;
    amy->name = "Amy";
    amy->avatarThumbUrl = "http://img.test/amy.jpg";
    // Plays the user's choice. The flow then closes the chooser, puts the teacher into the deal,
    // refreshes the row, starts the call, reports it and tells the service.
    chooserBlock(amy);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    // The id and the user must change together in the listed deal. The row's avatar, checked
    // below, shows that the visible cell was refreshed as well.
    EXPECT_EQ(deal(2)->ownerId, 3200);
    EXPECT_EQ(deal(2)->ownerUser, amy);
    EXPECT_EQ(dealRow(table, 0, 2)->avatarImageView()->avatarUrl(),
              std::optional<std::string>("http://img.test/amy.jpg"));
    ASSERT_EQ(calls->started.size(), 3u);
    EXPECT_EQ(calls->started[2].user, amy);
    EXPECT_EQ(calls->started[2].deal, deal(2));
    EXPECT_EQ(eventsSinceMark(), (std::vector<std::pair<std::string, std::string>>{callTag}));
    // The update travels on its own after the call has started, so it has to be awaited. It names
    // the new teacher as "tuid" and passes on the deal's level as "clid".
    waitForRequests(kDealUpdate, 1);
    const auto update = *service->requestsTo(apiPath(kDealUpdate)).back().json;
    EXPECT_EQ(update.value("tuid", int64_t{0}), 3200) << update.dump();
    EXPECT_EQ(update.value("clid", int64_t{0}), 12) << update.dump();
}

TEST_F(PurchasedCoursesTest, AChoiceAfterTheScreenWentStartsNothing) {
    auto screen = openPurchases(purchases({{6001, 1, 0}}));
    dealRow(screen->tableView(), 0, 0)->onCall();
    driver->settle();
    ASSERT_TRUE(chooserBlock);
    // The navigation stack and the local variable each hold the screen. Both must let go before it
    // can expire.
    std::weak_ptr<MVStudentPurchasedCoursesController> weak = screen;
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    screen.reset();
    loop().runUntilIdle();
    // The fixture still holds the chooser's block here, so an expired screen proves that the block
    // does not keep the screen alive.
    ASSERT_TRUE(weak.expired());
    // Must find its screen gone and return without starting a call.
    chooserBlock(MVTeacherModel::create());
    EXPECT_TRUE(calls->started.empty());
}

TEST_F(PurchasedCoursesTest, TheListReloadsTwoSecondsAfterTheCallStatusReturnsToIdle) {
    auto screen = openPurchases(purchases({{5001}}));
    // The base for all counts below: the first load is already included.
    const size_t loaded = sent(kBuyList);
    auto& center = platform::NotificationCenter::defaultCenter();

    // A status other than idle at the moment of the notice changes nothing.
    calls->currentStatus = 1;
    center.post(kMVCallManagerCallStatusChangedNotification, nullptr, {{"old", int64_t{0}}, {"new", int64_t{1}}});
    // Longer than the two seconds, so a reload scheduled by mistake would have been sent by now.
    advance(3);
    runUntilIdle();
    EXPECT_EQ(sent(kBuyList), loaded);

    calls->currentStatus = 0;
    // A finished purchase in the answer, as after a call that used it up.
    service->on(apiPath(kBuyList), FakeReply::envelope(purchases({{5001, 0, kLily, 1}})));
    center.post(kMVCallManagerCallStatusChangedNotification, nullptr, {{"old", int64_t{4}}, {"new", int64_t{0}}});
    // 1.9 s now and 0.2 s further down enclose the delay: nothing at 1.9, the request at 2.1.
    advance(1.9);
    runUntilIdle();
    EXPECT_EQ(sent(kBuyList), loaded);
    // The screen is kept for its reload even when it is closed meanwhile.
    std::weak_ptr<MVStudentPurchasedCoursesController> weak = screen;
    navigation->popToRootViewControllerAnimated(false);
    // With the pop above, this drops the last references outside the pending reload.
    screen.reset();
    advance(0.2);
    waitForRequests(kBuyList, loaded + 1);
    // A reload begins at the first row again and does not ask for the page after the one shown.
    EXPECT_EQ(service->requestsTo(apiPath(kBuyList)).back().json->value("offset", -1), 0);
    // The hold is only for the reload. Once it is done the screen must be released, or each ended
    // call could leave one behind.
    ASSERT_TRUE(loop().runUntil([&] { return weak.expired(); }));
}

TEST_F(PurchasedCoursesTest, FavouritesFollowTheCoursePagesNoticesOncePerChange) {
    service->on(apiPath(kFavourites), FakeReply::envelope(favourites({8001, 8002})));
    auto screen = std::make_shared<MVStudentFavoriteCoursesController>();
    push(screen);
    waitForRequests(kFavourites, 1);
    ASSERT_TRUE(loop().runUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 2; }));
    const auto table = screen->tableView();
    // An empty text stands for a row that is missing or of another kind, so a failed lookup shows
    // up as a wrong title.
    auto titleAt = [&](long row) {
        auto cell = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(table->cellForRowAtIndexPath({0, row}));
        return cell ? cell->courseNameLabel()->text() : std::string();
    };
    EXPECT_EQ(titleAt(0), "收藏8001");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().height(), 70);

    struct Case {
        int64_t courseId;
        bool favoured;
        std::vector<std::string> titles;
    };
    // Each notice comes twice, and the second must change nothing. From 8001, 8002 the list
    // becomes 8003, 8001, 8002, with the new course first, and then 8003, 8002 once 8001 is
    // dropped.
    for (const auto& c : std::vector<Case>{
             {8003, true, {"新课8003", "收藏8001", "收藏8002"}},
             {8003, true, {"新课8003", "收藏8001", "收藏8002"}},
             {8001, false, {"新课8003", "收藏8002"}},
             {8001, false, {"新课8003", "收藏8002"}},
         }) {
        SCOPED_TRACE(testing::Message() << c.courseId << (c.favoured ? " favoured" : " unfavoured"));
        // A course object of its own, equal to the listed one by id.
        MVCourseRequest::postFavoriteChangedNotification(course(c.courseId, "新课" + std::to_string(c.courseId)),
                                                         c.favoured);
        driver->settle();
        // ASSERT, because the titles are only worth comparing when the number of rows is right.
        ASSERT_EQ(table->numberOfRowsInSection(0), static_cast<long>(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(titleAt(static_cast<long>(i)), c.titles[i]);
    }
    // A notice without its course, or of the wrong shape, is ignored.
    platform::NotificationCenter::defaultCenter().post(kNotificationFavorite, nullptr, {{"isFavorite", true}});
    platform::NotificationCenter::defaultCenter().post(kNotificationFavorite, nullptr,
                                                       {{"course", std::string("8009")}, {"isFavorite", true}});
    // Both notices ask for a course to be added, so accepting either would have made it 3 rows.
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(screenshot("favorite_courses"), testing_support::screenshotPath("favorite_courses.png"));
}

TEST_F(PurchasedCoursesTest, SwipingAwayAFavouriteAsksTheServiceAndTheLastOneShowsTheHint) {
    service->on(apiPath(kFavourites), FakeReply::envelope(favourites({8001, 8002})));
    auto screen = std::make_shared<MVStudentFavoriteCoursesController>();
    push(screen);
    ASSERT_TRUE(loop().runUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 2; }));
    const auto table = screen->tableView();
    EXPECT_TRUE(screen->canEditRowAtIndexPath(*table, {0, 1}));
    EXPECT_EQ(screen->titleForDeleteConfirmationButtonForRowAtIndexPath(*table, {0, 1}),
              std::optional<std::string>("取消收藏"));

    // Refused: the row stays and the service's words show.
    service->on(apiPath(kCollect), FakeReply::envelope({}, 3, "操作失败"));
    // Stands for a finished swipe. The row is removed only when the service agrees, so a refusal
    // needs nothing put back.
    screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 0});
    ASSERT_TRUE(loop().runUntil([] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "操作失败");
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);

    // Accepted while another course was put on top meanwhile: the swiped course goes, not the row it had.
    service->on(apiPath(kCollect), FakeReply::envelope(json::object()));
    // Course 8001 is swiped at row 0. The notice then puts 8003 on top, before the answer is in,
    // and 8001 moves to row 1. Removing by the old index would take 8003 away; the right result is
    // 8003, 8002.
    screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 0});
    MVCourseRequest::postFavoriteChangedNotification(course(8003, "新课"), true);
    // The refused request was the first, so the accepted one is the second.
    waitForRequests(kCollect, 2);
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(0) == 2; }));
    driver->settle();
    EXPECT_EQ(screen->courseAtRow(0)->courseId, 8003);
    EXPECT_EQ(screen->courseAtRow(1)->courseId, 8002);
    const auto request = *service->requestsTo(apiPath(kCollect)).back().json;
    EXPECT_EQ(request.value("kid", int64_t{0}), 8001) << request.dump();

    // The values are the rows left after each swipe. Row 0 is swiped both times, since the
    // remaining course moves up.
    for (long left : {1L, 0L}) {
        const size_t before = sent(kCollect);
        screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, {0, 0});
        waitForRequests(kCollect, before + 1);
        ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(0) == left; }));
    }
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("目前没有收藏课程"));
}

TEST_F(PurchasedCoursesTest, MyCoursesPagesBothListsUnderTheSegmentsAndReportsEachPage) {
    service->on(apiPath(kBuyList), FakeReply::envelope(purchases({{5001}})));
    service->on(apiPath(kFavourites), FakeReply::envelope(favourites({8001})));
    // Made by its registered name, so a missing registration shows as a null pointer in the check
    // that follows.
    auto screen = std::dynamic_pointer_cast<MVStudentMyCoursesController>(
        MVScreenRegistry::makeScreen("MVStudentMyCoursesController"));
    ASSERT_TRUE(screen);
    push(screen);
    waitForRequests(kBuyList, 1);
    // Both lists load as soon as the container is shown, although only the first page is visible.
    waitForRequests(kFavourites, 1);
    EXPECT_EQ(screen->segmentView()->titles(), (std::vector<std::string>{"购买", "收藏"}));
    EXPECT_EQ(screen->currentIndex(), 0u);
    EXPECT_EQ(screen->purchasedViewController()->type(), 0);
    // Inside the container the list has no title of its own, unlike the one opened with 全部课程.
    EXPECT_FALSE(screen->purchasedViewController()->customTitle());
    ASSERT_TRUE(
        loop().runUntil([&] { return screen->purchasedViewController()->tableView()->numberOfRowsInSection(0) == 1; }));
    driver->settle();
    EXPECT_EQ(screenshot("my_courses"), testing_support::screenshotPath("my_courses.png"));

    markEvents();
    // The segments and the pages drive each other. A tap on segment 1 moves the page, and a scroll
    // that ends on page 0 moves the selected segment back. Each change reports the page that was
    // reached, hence favourites first and purchases second.
    screen->segmentViewClickedAtIndex(*screen->segmentView(), 1);
    driver->settle();
    EXPECT_EQ(screen->currentIndex(), 1u);
    screen->pageViewScrollDidEndAtIndex(*screen->pageView(), 0);
    EXPECT_EQ(screen->segmentView()->selectedSegmentIndex(), 0u);
    EXPECT_EQ(eventsSinceMark(),
              (std::vector<std::pair<std::string, std::string>>{{"s_favorite_courses_page", "页面进入"},
                                                                {"s_purchased_courses_page", "页面进入"}}));
}

// ---- the kids page

class KidsCourseInfoTest : public PurchasedCoursesTest {
protected:
    // Opens the kids page with given purchases, bookings and profile counts, and returns when both
    // lists are in. At least one purchase is needed: without a row in section 1 the wait below
    // could not be met.
    std::shared_ptr<MVKidsCourseInfoController> openKidsPage(const json& bought, const json& booked,
                                                             int64_t unfinished = 7, int64_t reserves = 1) {
        // The profile is shared by the whole process, so both counts are set each time and nothing
        // is carried over from another test. They must be in place before the page is made, as its
        // headers show them.
        auto profile = MVStudentProfileManager::sharedManager();
        profile->unFinishedCourseCount = unfinished;
        profile->reserveCount = reserves;
        service->on(apiPath(kBuyList), FakeReply::envelope(bought));
        service->on(apiPath(kMyBookings), FakeReply::envelope(booked));
        auto screen = std::dynamic_pointer_cast<MVKidsCourseInfoController>(
            MVScreenRegistry::makeScreen("MVKidsCourseInfoController"));
        EXPECT_TRUE(screen);
        const size_t courses = sent(kBuyList);
        const size_t reservations = sent(kMyBookings);
        push(screen);
        waitForRequests(kBuyList, courses + 1);
        waitForRequests(kMyBookings, reservations + 1);
        // The bookings' answer too: one still on its way could land after a reload the test sets off, and put
        // the older list back.
        const size_t bookedCount = booked.at("ent").at("items").size();
        loop().runUntil([&] {
            return screen->tableView()->numberOfRowsInSection(1) > 0 &&
                   screen->myReserveListModel()->list.size() == bookedCount;
        });
        driver->settle();
        return screen;
    }
    // The table has four sections: the course header in 0, the purchases in 1, the booking header
    // in 2 and the bookings in 3.
    static std::shared_ptr<MVHeaderTitleWithButtonTableViewCell> courseHeader(MVKidsCourseInfoController& screen) {
        return std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
            screen.tableView()->cellForRowAtIndexPath({0, 0}));
    }
    // Settles first, because a header changed by a notice may not have been redrawn yet.
    std::string reserveHeader(MVKidsCourseInfoController& screen) {
        driver->settle();
        auto cell =
            std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(screen.tableView()->cellForRowAtIndexPath({2, 0}));
        return cell ? cell->titleLabel()->text() : std::string();
    }
};

TEST_F(KidsCourseInfoTest, ShowsThreePurchasesWithMoreAndEveryBookingUnderTheProfilesCounts) {
    markEvents();
    auto screen =
        openKidsPage(purchases({{5001}, {6001, 1, 0}, {5002}, {5003}, {5004}}), bookings({1767300000, 1767400000}));
    EXPECT_EQ(service->requestsTo(apiPath(kBuyList)).back().json->value("strategy", -1), 2);
    // The page does not ask for a short list. Five purchases arrive, and it cuts them down to
    // three itself.
    EXPECT_FALSE(service->requestsTo(apiPath(kBuyList)).back().json->contains("limit"));
    const auto table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->numberOfRowsInSection(3), 2);
    auto header = courseHeader(*screen);
    ASSERT_TRUE(header);
    // The profile's counts, not the rows'.
    EXPECT_EQ(header->titleLabel()->text(), "我的课程(7)");
    EXPECT_EQ(reserveHeader(*screen), "我的预约(1)");
    EXPECT_FALSE(header->button()->isHidden());
    EXPECT_EQ(header->button()->titleForState(ui::ControlStateNormal), "更多 >");
    // The button does not take touches, so a tap on it belongs to the header row, whose selection
    // opens the full list.
    EXPECT_FALSE(header->button()->isUserInteractionEnabled());
    EXPECT_EQ(table->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(eventsSinceMark(),
              (std::vector<std::pair<std::string, std::string>>{{"courseAndReservePage", "页面进入"}}));
    EXPECT_EQ(screenshot("kids_course_info"), testing_support::screenshotPath("kids_course_info.png"));

    // The header opens all purchases of the kids' strategy.
    screen->didSelectRowAtIndexPath(*table, {0, 0});
    driver->settle();
    auto all = std::dynamic_pointer_cast<MVStudentPurchasedCoursesController>(navigation->topViewController());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->type(), 2);
    EXPECT_EQ(title(*all), "全部课程");
    // The same answer is still registered, and here all five purchases are shown.
    ASSERT_TRUE(loop().runUntil([&] { return all->tableView()->numberOfRowsInSection(0) == 5; }));
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // A course row opens its page without a channel.
    screen->didSelectRowAtIndexPath(*table, {1, 1});
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVOfficialCourseDetailController");
    EXPECT_EQ(page->arguments(), (json{{"course_id", 6001}}));
}

TEST_F(KidsCourseInfoTest, WithThreePurchasesTheHeaderHasNoMoreAndItsTapDoesNothing) {
    // Exactly three purchases, the highest number that fits without 更多.
    auto screen = openKidsPage(purchases({{5001}, {5002}, {5003}}), bookings({}));
    const auto table = screen->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->numberOfRowsInSection(3), 0);
    EXPECT_TRUE(courseHeader(*screen)->button()->isHidden());
    screen->didSelectRowAtIndexPath(*table, {0, 0});
    screen->didSelectRowAtIndexPath(*table, {2, 0});
    driver->settle();
    // Neither the course header nor the booking header may push anything.
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(KidsCourseInfoTest, BookingsMadeAndCancelledMoveTheCountNeverBelowZero) {
    auto screen = openKidsPage(purchases({{5001}}), bookings({1767300000, 1767400000}), 7, 1);
    const auto table = screen->tableView();
    auto& center = platform::NotificationCenter::defaultCenter();

    // A booking made elsewhere: one more, and the bookings asked again.
    service->on(apiPath(kMyBookings), FakeReply::envelope(bookings({1767300000, 1767400000, 1767500000})));
    const size_t asked = sent(kMyBookings);
    center.post(kNotificationConfirmReserve);
    // The notice itself raises the profile's count from 1 to 2, before the new list has been
    // loaded. The three bookings that arrive afterwards do not change it.
    EXPECT_EQ(MVStudentProfileManager::sharedManager()->reserveCount, 2);
    waitForRequests(kMyBookings, asked + 1);
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(3) == 3; }));
    EXPECT_EQ(reserveHeader(*screen), "我的预约(2)");

    // Cancels: the very booking goes, a copy of it does not, and the count stops at 0.
    auto second = screen->myReserveListModel()->list[1];
    // Has the same owner as the listed booking but is another object. Bookings are matched by
    // identity, so its notice leaves all three rows.
    auto copy = MVReserveModel::create();
    copy->ownerId = second->ownerId;
    copy->owner = second->owner;
    center.post(kNotificationCancelReserve, nullptr, {{"reserve", copy}});
    EXPECT_EQ(table->numberOfRowsInSection(3), 3);
    center.post(kNotificationCancelReserve, nullptr, {{"reserve", second}});
    EXPECT_EQ(table->numberOfRowsInSection(3), 2);
    // The second entry is also the last, so exactly two bookings remain in the model as well as in
    // the table.
    EXPECT_EQ(screen->myReserveListModel()->list[1], screen->myReserveListModel()->list.back());
    EXPECT_NE(screen->myReserveListModel()->list[0], second);
    EXPECT_NE(screen->myReserveListModel()->list[1], second);
    // Goes over a copy of the list, because each notice removes an entry from the real one and
    // would invalidate the loop's iterators.
    for (auto reserve : std::vector<std::shared_ptr<MVReserveModel>>(screen->myReserveListModel()->list))
        center.post(kNotificationCancelReserve, nullptr, {{"reserve", reserve}});
    EXPECT_EQ(table->numberOfRowsInSection(3), 0);
    // The count stood at 2 and three listed bookings were cancelled, so plain subtraction would
    // have ended at -1.
    EXPECT_EQ(MVStudentProfileManager::sharedManager()->reserveCount, 0);
    EXPECT_EQ(reserveHeader(*screen), "我的预约(0)");
    // Cancelling did not ask the service again.
    EXPECT_EQ(sent(kMyBookings), asked + 1);

    // The cancel button opens the cancel form of that booking.
    center.post(kNotificationConfirmReserve);
    // The answer with three bookings is still registered, so another confirmation fills the
    // emptied list again.
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(3) == 3; }));
    driver->settle();
    auto row = std::dynamic_pointer_cast<MVReserveCell>(table->cellForRowAtIndexPath({3, 0}));
    ASSERT_TRUE(row);
    row->onCancel();
    driver->settle();
    auto cancel = std::dynamic_pointer_cast<MVCancelReserveController>(navigation->topViewController());
    ASSERT_TRUE(cancel);
    // It has to be the listed object itself, since a cancel notice with a copy would not remove
    // the row.
    EXPECT_EQ(cancel->reserve(), screen->myReserveListModel()->list[0]);
}

TEST_F(KidsCourseInfoTest, TheKidsCallReportsOnlyAfterAChosenTeachersCallAndReloadsAfterTheCall) {
    auto screen = openKidsPage(purchases({{5001}, {6001, 1, 0}}), bookings({}));
    const auto table = screen->tableView();
    markEvents();
    dealRow(table, 1, 0)->onCall();
    ASSERT_EQ(calls->started.size(), 1u);
    // A purchase with its teacher is called without an event here, whereas the purchases screen
    // reports each call it starts.
    EXPECT_TRUE(eventsSinceMark().empty());

    dealRow(table, 1, 1)->onCall();
    driver->settle();
    ASSERT_TRUE(chooserBlock);
    auto amy = MVTeacherModel::create();
    amy->mid = 3200;
    chooserBlock(amy);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_EQ(calls->started.size(), 2u);
    EXPECT_EQ(calls->started[1].user, amy);
    // The only event after two started calls: the one that went through the chooser.
    EXPECT_EQ(eventsSinceMark(),
              (std::vector<std::pair<std::string, std::string>>{{"courseAndReservePage", "点击呼叫"}}));

    // A call ends: the purchases load again 2 s later; the bookings do not.
    const size_t courses = sent(kBuyList);
    const size_t reservations = sent(kMyBookings);
    service->on(apiPath(kBuyList), FakeReply::envelope(purchases({{5001, 0, kLily, 1}})));
    // Posted without the old and new status. The page needs only the notice, with the call state
    // at 0 as it has been throughout this test.
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
    advance(2);
    waitForRequests(kBuyList, courses + 1);
    // The new answer has one purchase instead of two, so the row count shows that the reload has
    // been applied.
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(1) == 1; }));
    driver->settle();
    // The purchase came back finished, so its row no longer offers the call.
    EXPECT_TRUE(dealRow(table, 1, 0)->bnCall()->isHidden());
    EXPECT_EQ(sent(kMyBookings), reservations);
}
