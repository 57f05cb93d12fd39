// The teacher's own course list: its title and hint, the rows' review states and prices, the swipe that pins and
// the add button that opens the course form.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCreateOrEditCourseController.h"
#include "CourseUI/MVTeacherMyCourseController.h"

#include "Catalogue/MVTeacherCourseManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The signed-in account, the uid of every course and the user listed beside them share this id, so
// that all of them mean the same teacher.
constexpr int64_t kOwner = 3100;

// The fixed values are what the row checks read back: a price of 9900 shows as ￥99, a duration of
// 3600 as 60分钟 and a sell of 3 as 已售3份. The review state travels under the key "disp", and a
// normalPrice of 0 means there is no original price to show.
json ownCourse(int64_t kid, const std::string& title, int64_t status, bool shut = false, int64_t normalPrice = 0) {
    return {{"kid", kid}, {"uid", kOwner},  {"title", title}, {"duration", 3600},           {"price", 9900},
            {"sell", 3},  {"disp", status}, {"shut", shut},   {"normalPrice", normalPrice}, {"ctype", 0}};
}

// The offset has to stay ahead of the items: a braced list is evaluated from left to right, so the
// size is read before the vector is moved away. The other way round it could count an emptied
// vector. With "more" false the list is complete after this one page.
json ownPage(std::vector<json> items) {
    return {{"ent", {{"offset", items.size()}, {"more", false}, {"items", std::move(items)}}},
            {"ext", {{"users", json::array({{{"id", kOwner}, {"name", "Lily"}}})}}}};
}

// Signs the owner in before any screen exists. Each test then sets the answer for the list and
// calls open(), which returns the loaded screen.
class TeacherCourseListTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        account->midValue = kOwner;
        account->userSignIn = true;
        // The 3 differs from the 0 that the empty list's title must show, so that test can tell a
        // counted list from the profile's number.
        MVTeacherProfileManager::sharedManager()->setCourseCount(3);
    }

    // The answer for the list must be set before this is called. Two waits are needed: before the
    // request has gone out the hint may not say loading yet, and the second wait alone could then
    // pass at once. The checks are EXPECT because a fatal assertion cannot be used in a function
    // that returns a value.
    std::shared_ptr<MVTeacherMyCourseController> open() {
        auto screen = MVTeacherMyCourseController::init();
        push(screen);
        EXPECT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/curriculum/get")).empty(); }));
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        return screen;
    }

    // Gives null when the table has no cell for the row or the cell is of another class.
    std::shared_ptr<MVCourseForTeacherHomeCell> row(MVTeacherMyCourseController& screen, long index) {
        return std::dynamic_pointer_cast<MVCourseForTeacherHomeCell>(
            screen.tableView()->cellForRowAtIndexPath({0, index}));
    }
};

TEST_F(TeacherCourseListTest, AnEmptyListSaysHowToCreateOne) {
    service->on(apiPath("ugc/curriculum/get"), FakeReply::envelope(ownPage({})));
    auto screen = open();
    // The list fetched to its end counts itself, whatever the profile said.
    EXPECT_EQ(title(*screen), "我的课程(0)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("还没有课程，点右上角创建"));
    screen->onAdd();
    driver->settle();
    auto form = std::dynamic_pointer_cast<MVCreateOrEditCourseController>(navigation->topViewController());
    ASSERT_TRUE(form);
    // The same controller also serves editing, so its class alone would not prove that a new
    // course is being made.
    EXPECT_TRUE(form->isCreate());
}

TEST_F(TeacherCourseListTest, RowsShowReviewStatesAndASwipePinsWhatIsSelling) {
    // One row for each state from 0 to 2. Only the second has a normalPrice, and the third is
    // approved but shut.
    service->on(apiPath("ugc/curriculum/get"),
                FakeReply::envelope(ownPage({ownCourse(1, "Reviewing", 0), ownCourse(2, "Rejected", 1, false, 12000),
                                             ownCourse(3, "Paused", 2, true)})));
    auto screen = open();
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    // What one row must show: the review text, whether its label is visible, whether the original
    // price is shown, and whether a swipe may pin it. The text counts only where the label is
    // visible.
    struct Case {
        long index;
        const char* review;
        bool labelShown;
        bool struck;
        bool pinnable;
    };
    for (const Case& c : {Case{0, "审核中", true, false, true}, Case{1, "未通过", true, true, true},
                          Case{2, "", false, false, false}}) {
        SCOPED_TRACE(c.index);
        auto cell = row(*screen, c.index);
        ASSERT_TRUE(cell);
        EXPECT_EQ(!cell->checkLabel()->isHidden(), c.labelShown);
        if (c.labelShown)
            EXPECT_EQ(cell->checkLabel()->text(), c.review);
        EXPECT_EQ(cell->priceLabel()->text(), "￥99");
        EXPECT_EQ(cell->timeLabel()->text(), "60分钟");
        EXPECT_EQ(cell->tipLabel()->text(), "已售3份");
        EXPECT_EQ(!cell->originalPriceLabel()->isHidden(), c.struck);
        // The gap of 10 before the original price exists only together with that price; without
        // one it falls back to 0.
        EXPECT_EQ(cell->originalPriceLeft(), c.struck ? 10 : 0);
        EXPECT_EQ(screen->canEditRowAtIndexPath(*screen->tableView(), {0, c.index}), c.pinnable);
    }
    EXPECT_EQ(row(*screen, 0)->checkLabel()->textColor(), MVPalette::kGreen);
    EXPECT_EQ(row(*screen, 1)->checkLabel()->textColor(), MVPalette::kRed);
    EXPECT_EQ(screen->titleForDeleteConfirmationButtonForRowAtIndexPath(*screen->tableView(), {0, 1}), "置顶");
    screenshot("teacher_course_list_phone");

    // The pin: the service's new first page becomes the list.
    service->on(apiPath("ugc/curriculum/top"), FakeReply::envelope());
    // The new order must be in place before the swipe is committed, because a successful pin makes
    // the screen fetch its first page again.
    service->on(apiPath("ugc/curriculum/get"),
                FakeReply::envelope(ownPage({ownCourse(2, "Rejected", 1, false, 12000), ownCourse(1, "Reviewing", 0),
                                             ownCourse(3, "Paused", 2, true)})));
    // The pin travels on the table's delete style, so Delete here removes nothing. Row 1 holds
    // course 2, the kid expected in the request below.
    screen->commitEditingStyle(*screen->tableView(), ui::TableViewCellEditingStyle::Delete, {0, 1});
    // The toast marks the end of the whole step: the checks after it read the new list without
    // waiting again.
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "置顶成功"; }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/top")).back().json->value("kid", 0), 2);
    EXPECT_EQ(row(*screen, 0)->courseNameLabel()->text(), "Rejected");
}

TEST_F(TeacherCourseListTest, RowsAreTallerOnAPad) {
    EXPECT_EQ(MVCourseForTeacherHomeCell::cellHeight(), 70);
    // The height follows the screen at the moment of the call: the same function gives 70 before
    // this line and 85 after it. The screen is changed before the page is opened, so its rows are
    // laid out for the pad.
    useScreen(768, true);
    EXPECT_EQ(MVCourseForTeacherHomeCell::cellHeight(), 85);
    service->on(apiPath("ugc/curriculum/get"), FakeReply::envelope(ownPage({ownCourse(1, "Reviewing", 0)})));
    auto screen = open();
    EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableView(), {0, 0}), 85);
    EXPECT_FALSE(screenshot("teacher_course_list_pad").empty());
}

} // namespace

namespace {

TEST_F(TeacherCourseListTest, AFullCourseOffersNoPinAndAFailedPinKeepsTheList) {
    // Same state as the first row and not shut, so the "full" flag alone accounts for the
    // different answer.
    json full = ownCourse(4, "Full", 2);
    full["full"] = true;
    service->on(apiPath("ugc/curriculum/get"),
                FakeReply::envelope(ownPage({ownCourse(1, "Selling", 2), full, ownCourse(3, "Paused", 2, true)})));
    auto screen = open();
    auto& table = *screen->tableView();
    EXPECT_EQ(screen->canEditRowAtIndexPath(table, {0, 0}), true);
    EXPECT_EQ(screen->canEditRowAtIndexPath(table, {0, 1}), false);
    EXPECT_EQ(screen->canEditRowAtIndexPath(table, {0, 2}), false);
    // A row past the end (a reload under the finger) offers nothing and pins nothing.
    EXPECT_EQ(screen->canEditRowAtIndexPath(table, {0, 7}), false);
    // With three rows, index 7 has no course. The commit has to check the index itself, since
    // nothing obliges a caller to ask canEditRowAtIndexPath first.
    screen->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, {0, 7});
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/top")).empty());

    // Counted before the refused pin and compared after it, to show that a failure does not fetch
    // the list again.
    const size_t pages = service->requestsTo(apiPath("ugc/curriculum/get")).size();
    // The message turns the reply into a refusal, and its text is what the toast must show.
    service->on(apiPath("ugc/curriculum/top"), FakeReply::envelope({}, 0, "只能管理自己的课程"));
    screen->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, {0, 0});
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "只能管理自己的课程"; }));
    // The progress view must exist before it can be asked whether it is shown; after a refusal it
    // has to be closed as it would be after a success.
    ASSERT_TRUE(QBHub::sharedManager()->hud());
    EXPECT_FALSE(QBHub::sharedManager()->hud()->isShown());
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/get")).size(), pages);
    EXPECT_EQ(row(*screen, 0)->courseNameLabel()->text(), "Selling");
    EXPECT_EQ(title(*screen), "我的课程(3)");
}

TEST_F(TeacherCourseListTest, AnUnknownReviewStateLeavesTheReusedLabelAsItWas) {
    // A single cell is filled three times by hand, as a table does when it reuses one, so no
    // screen or list is needed.
    auto cell = std::make_shared<MVCourseForTeacherHomeCell>(ui::TableViewCellStyle::Default,
                                                             MVCourseForTeacherHomeCell::kReuseIdentifier);
    auto item = MVCourseInfoModel::create();
    item->title = "A";
    item->status = MVCourseReviewStatusRejected;
    cell->setCellInTeacherHomeWithCourse(item);
    ASSERT_EQ(cell->checkLabel()->text(), "未通过");
    // No review state has the value 9, so the cell leaves its label alone and the text of the
    // previous filling remains. Code that adds a state must set both the text and the visibility,
    // or a reused cell shows the last course's state.
    item->status = 9;
    cell->setCellInTeacherHomeWithCourse(item);
    EXPECT_EQ(cell->checkLabel()->text(), "未通过");
    EXPECT_FALSE(cell->checkLabel()->isHidden());
    // A known state after the unknown one takes effect again: approved hides the label.
    item->status = MVCourseReviewStatusApproved;
    cell->setCellInTeacherHomeWithCourse(item);
    EXPECT_TRUE(cell->checkLabel()->isHidden());
}

} // namespace
