// The screens that show all of a teacher's courses, another student's purchases, a course's buyers and its
// photos, driven on a phone (and a pad) window against the loopback fake service.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseBuyerCell.h"
#include "CourseUI/MVCourseNoAvatarCell.h"
#include "CourseUI/MVCoursePhotosViewController.h"
#include "CourseUI/MVCourseScreens.h"
#include "CourseUI/MVCourseStudentsController.h"
#include "CourseUI/MVStudentCourseController.h"
#include "CourseUI/MVTeacherCourseController.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "MediaUI/MVPhotoCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// These are bare service paths. Replies are registered and requests looked up under apiPath(path),
// while sent() and loadMore() take the bare form and expand it themselves, so an already expanded
// path must not be handed to those two.
constexpr char kTeacherCourses[] = "ugc/curriculum/get";
constexpr char kPurchases[] = "ugc/curriculum/buylist";
constexpr char kBuyers[] = "ugc/curriculum/buyone";

// Builds the body of one page of courses. Type 0 rows carry uid 3100, which joins them to Lily in
// the users of ext; other types carry uid 0 and so have no teacher in the reply. The offset is the
// value the next request is expected to send back, and more decides whether the footer shows. The
// sell count is the id modulo 3: 5001 gives 0, while 5002 and 6001 give 1.
json coursePage(const std::vector<std::pair<int64_t, int64_t>>& idsAndTypes, int64_t offset, bool more) {
    // Starting from an explicit array keeps an empty page a JSON list; a default-made json would
    // stay null if nothing were pushed.
    json items = json::array();
    for (auto [id, type] : idsAndTypes)
        items.push_back({{"kid", id},
                         {"uid", type == 0 ? 3100 : 0},
                         {"ctype", type},
                         {"title", "课程" + std::to_string(id)},
                         {"price", 1999},
                         {"duration", 1800},
                         {"sell", id % 3}});
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}},
            {"ext",
             {{"users", json::array({{{"id", 3100}, {"name", "Lily"}}})},
              {"durs", json::array({{{"uid", 3100}, {"price", 100}}})}}}};
}

// Builds one page of purchases by buyer 100001. A purchase names its course only by kid, and the
// course itself comes separately in ext, so the two lists may differ in length. Ids from 6000 up
// become type 1: 5001 gives sid 12001 and type 0, 6001 gives sid 13001 and type 1.
json purchasePage(const std::vector<int64_t>& courseIds, int64_t offset, bool more) {
    json items = json::array();
    json curriculums = json::array();
    for (auto id : courseIds) {
        items.push_back({{"sid", 7000 + id}, {"uid", 3100}, {"buyer", 100001}, {"kid", id}, {"duration", 1800}});
        // Course 9 is missing from the reply's courses.
        if (id != 9)
            curriculums.push_back(
                {{"kid", id}, {"uid", 3100}, {"ctype", id >= 6000 ? 1 : 0}, {"title", "课程" + std::to_string(id)}});
    }
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}},
            {"ext",
             {{"users", json::array({{{"id", 3100}, {"name", "Lily"}}, {{"id", 100001}, {"name", "演示学生"}}})},
              {"curriculums", curriculums}}}};
}

// Builds one page of purchases of course 5001, one for each buyer id, with the sid equal to the
// buyer's id. Each has 3600 seconds bought and 1830 left, which a row shows as 60 minutes bought
// and 29 used, since 1770 / 60 = 29.5 loses its half.
json buyerPage(const std::vector<int64_t>& buyers, int64_t offset, bool more) {
    json items = json::array();
    // Lily stands first among the users, so a buyer's place in items is not their place in users;
    // they have to be matched by id.
    json users = json::array({{{"id", 3100}, {"name", "Lily"}}});
    for (auto buyer : buyers) {
        items.push_back(
            {{"sid", buyer}, {"uid", 3100}, {"buyer", buyer}, {"kid", 5001}, {"duration", 3600}, {"left", 1830}});
        users.push_back({{"id", buyer}, {"name", "学生" + std::to_string(buyer)}, {"cate", 1}});
    }
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}, {"ext", {{"users", users}}}};
}

// Adds paging helpers to the course fixture. loadPage() asks the list model directly, as the code
// that opens a screen does, while loadMore() goes through the table's footer, as a finger does.
// sent() tells the two apart from requests a screen makes by itself.
class CourseListScreensTest : public CourseUITest {
protected:
    // Runs the loop until one of the two callbacks has been called and returns true only for the
    // success one. The first flag is passed on to the list: true loads it from the start again.
    bool loadPage(const std::shared_ptr<QBListModel>& list, bool first) {
        bool done = false;
        bool ok = false;
        // Both callbacks set done, so a failed page ends the wait as well and leaves ok false.
        // They write to locals by reference, which is why the function waits here for the answer.
        list->getListAtFirst(
            first,
            [&] {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns bool.
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }
    // Counts what the service has received on the path during the test so far. Compare it with an
    // earlier value, or expect the total.
    size_t sent(const char* path) const { return service->requestsTo(apiPath(path)).size(); }
    // Pulls the footer and waits for the page to be applied.
    void loadMore(const std::shared_ptr<ui::TableView>& table, const char* path) {
        // Taken before the pull, so that the request it causes shows as a rise in the count.
        const size_t before = sent(path);
        ui::InfiniteScrollingView::of(*table)->triggerInfiniteScrolling();
        // The request is awaited first and the footer's state second. A footer that has not
        // started yet is also Stopped, so the second wait alone could end before anything was
        // asked. An ASSERT that fails in here leaves only this helper, and the calling test goes
        // on.
        ASSERT_TRUE(loop().runUntil([&] { return sent(path) > before; }));
        ASSERT_TRUE(loop().runUntil(
            [&] { return ui::InfiniteScrollingView::of(*table)->state() == ui::InfiniteScrollingState::Stopped; }));
        // Lets the work still queued run and then lays the window out, so that the caller can read
        // row counts, cells and the footer straight away.
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Gives the cell of section 0 as the wanted type, or null when there is no cell or it is of
    // another type. Check the result, or the row count, before using it.
    template <class Row> std::shared_ptr<Row> row(const std::shared_ptr<ui::TableView>& table, long index) {
        return std::dynamic_pointer_cast<Row>(table->cellForRowAtIndexPath({0, index}));
    }
    // Pages opened from these lists arrive as placeholders that record the class name and the
    // arguments they were asked for. The result is null when the top screen is not a placeholder,
    // for example when a tap pushed nothing.
    std::shared_ptr<MVPlaceholderViewController> topPlaceholder() const {
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    }
};

} // namespace

// Follows a teacher's list from its opener to the course pages: the first page is loaded before
// the screen exists, the second through the footer, and each row is then opened in turn.
TEST_F(CourseListScreensTest, TeacherCoursesPageOnIntoTheOpenersListAndOpenEachCoursePage) {
    auto list = MVCourseTeacherCourseListModel::initWithTeacherId(3100);
    // The answer has to be in place before the list asks. Later calls for the same path set what
    // the next request gets.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5001, 0}, {6001, 1}}, 2, true)));
    ASSERT_TRUE(loadPage(list, true));
    auto screen = MVTeacherCourseController::initWithTeacherCourseList(list, "全部课程");
    // Set before the push, and seen again as channel 11 in the arguments of each course page
    // opened below.
    screen->setCourseChannel(MVCourseEntryChannelTeacherPage);
    push(screen);

    EXPECT_EQ(title(*screen), "全部课程");
    // The screen works on the very object it was given, not on a copy; that is how a page loaded
    // by the screen also reaches its opener.
    EXPECT_EQ(screen->teacherCourseList(), list);
    const auto table = screen->tableView();
    EXPECT_EQ(table->contentInset().top, 64);
    EXPECT_EQ(table->scrollIndicatorInsets().top, 64);
    EXPECT_EQ(table->backgroundColor(), QBSkin::sharedManager()->colorForKey("view_background"));
    EXPECT_EQ(screen->view()->backgroundColor(), QBSkin::sharedManager()->colorForKey("view_background"));
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto first = row<MVCourseNoAvatarCell>(table, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->courseNameLabel()->text(), "课程5001");
    EXPECT_EQ(first->frame().height(), 90);
    // Course 6001 is of type 1, so its row carries the official flag. The row count asserted above
    // is what allows the result to be used unchecked.
    EXPECT_TRUE(row<MVCourseNoAvatarCell>(table, 1)->officialFlagLabel()->isHidden() == false);
    EXPECT_TRUE(footerShown(table));
    // The screen asked for nothing of its own.
    EXPECT_EQ(sent(kTeacherCourses), 1u);

    // The next page: asked from the last offset, appended to the opener's list object, and the footer goes.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5002, 0}}, 3, false)));
    loadMore(table, kTeacherCourses);
    // The offset asked for is the one the first reply ended with.
    EXPECT_EQ(service->requestsTo(apiPath(kTeacherCourses)).back().json->at("offset"), 2);
    EXPECT_EQ(service->requestsTo(apiPath(kTeacherCourses)).back().json->at("owner"), 3100);
    // The page is appended: two rows from the opener and one from the footer make three.
    EXPECT_EQ(list->list().size(), 3u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(footerShown(table));
    EXPECT_FALSE(screenshot("course_teacher_courses").empty());

    struct Case {
        long row;
        const char* page;
        int64_t courseId;
    };
    // Type 0 leads to the ordinary detail page and type 1 to the official one. Row 2 came with the
    // second page, so it also shows that appended rows open the right course.
    for (const auto& c : std::vector<Case>{{0, "MVCourseDetailController", 5001},
                                           {1, "MVOfficialCourseDetailController", 6001},
                                           {2, "MVCourseDetailController", 5002}}) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(driver->tap(table->cellForRowAtIndexPath({0, c.row})));
        driver->settle();
        auto page = topPlaceholder();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->className(), c.page);
        // The arguments are compared as a whole, so an extra key fails too. The parentheses round
        // the json keep the macro from splitting it at the commas within the braces.
        EXPECT_EQ(page->arguments(), (json{{"course_id", c.courseId}, {"channel", 11}}));
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        // Back to the list before the next round, since the next row can be tapped only while its
        // table is on the screen.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }

    // The list outlives the screen: what it loaded stays with the opener.
    std::weak_ptr<MVTeacherCourseController> weak = screen;
    navigation->popViewControllerAnimated(false);
    // Drops the test's own reference. The table is still held by a local, so the check below also
    // shows that a living table view does not keep its screen alive.
    screen.reset();
    driver->settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(list->list().size(), 3u);
}

// Takes one list through a refusal by the service, a broken connection, a successful retry, and a
// screen closed while its request is still open.
TEST_F(CourseListScreensTest, AFailedPageToastsStopsTheFooterAndKeepsTheRows) {
    auto list = MVCourseTeacherCourseListModel::initWithTeacherId(3100);
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5001, 0}, {5002, 0}}, 2, true)));
    ASSERT_TRUE(loadPage(list, true));
    // No title is given here, and the screen does not fill one in.
    auto screen = MVTeacherCourseController::initWithTeacherCourseList(list);
    push(screen);
    EXPECT_EQ(title(*screen), "");
    const auto table = screen->tableView();

    // A reply with an empty body, code 3 and a message: the service answered, but refused. The
    // message is what the toast must show.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope({}, 3, "请稍后再试"));
    // The helper returns for a failed page as well, because the footer goes back to Stopped either
    // way.
    loadMore(table, kTeacherCourses);
    EXPECT_EQ(lastToast(), "请稍后再试");
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(footerShown(table)) << "pulling again retries";

    // A transport failure the same way; then the retry lands.
    service->on(apiPath(kTeacherCourses), FakeReply::closeConnection());
    loadMore(table, kTeacherCourses);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    // The same footer is pulled a third time and now succeeds, so two failures have neither used
    // it up nor moved the rows: 2 + 1 = 3.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5003, 0}}, 3, false)));
    loadMore(table, kTeacherCourses);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(footerShown(table));

    // A screen closed while its page is on the way takes no harm.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5004, 0}}, 4, false)).heldUntilReleased());
    // A second screen over the same list, pushed on top of the first. The reply is held back, so
    // the request stays open until the test lets it go.
    auto again = MVTeacherCourseController::initWithTeacherCourseList(list);
    push(again);
    const size_t before = sent(kTeacherCourses);
    // Called directly, because the last page said there are no more and the footer is therefore
    // hidden.
    again->loadMore();
    // The screen must not be closed before the service has the request; otherwise there would be
    // no page on the way.
    ASSERT_TRUE(loop().runUntil([&] { return sent(kTeacherCourses) > before; }));
    navigation->popViewControllerAnimated(false);
    // Taken while the screen still exists. That it expires below, with the reply still held, means
    // the open request does not own the screen.
    std::weak_ptr<MVTeacherCourseController> weak = again;
    again.reset();
    driver->settle();
    EXPECT_TRUE(weak.expired());
    service->releaseHeld();
    // The late page still reaches the list, which the opener owns: three courses and this one make
    // four.
    ASSERT_TRUE(loop().runUntil([&] { return list->list().size() == 4; }));
}

// Starts with a single complete page and then reloads the list from outside, to see the footer
// appear on a screen that is already open.
TEST_F(CourseListScreensTest, AListWithNoMorePagesShowsNoFooter) {
    auto list = MVCourseTeacherCourseListModel::initWithTeacherId(3100);
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5001, 0}}, 1, false)));
    ASSERT_TRUE(loadPage(list, true));
    auto screen = MVTeacherCourseController::initWithTeacherCourseList(list, "全部课程");
    push(screen);
    EXPECT_FALSE(footerShown(screen->tableView()));
    // The opener loads its list again while the screen is open: the screen follows.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5001, 0}, {5002, 0}}, 2, true)));
    ASSERT_TRUE(loadPage(list, true));
    driver->runUntilIdle();
    // Loading from the start replaces the rows: two are left, not one plus two. The test tells the
    // screen nothing; it has to hear of the change from the list.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(footerShown(screen->tableView()));
}

// Shows a student's purchases, where the rows are purchases and the titles come from the courses
// joined to them. The middle purchase, of course 9, has no course in the reply.
TEST_F(CourseListScreensTest, StudentCoursesShowEachPurchasesCourseAndOpenItWithTheDefaultChannel) {
    auto list = MVCourseDealInfoListModel::initWithUserId(100001, MVCourseDealListStrategyDefault);
    service->on(apiPath(kPurchases), FakeReply::envelope(purchasePage({5001, 9, 6001}, 3, true)));
    ASSERT_TRUE(loadPage(list, true));
    auto screen = MVStudentCourseController::initWithCourseList(list);
    push(screen);
    EXPECT_EQ(title(*screen), "全部课程");
    const auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(row<MVCourseNoAvatarCell>(table, 0)->courseNameLabel()->text(), "课程5001");
    // The purchase whose course the reply left out: an empty row, not another course's.
    EXPECT_EQ(row<MVCourseNoAvatarCell>(table, 1)->courseNameLabel()->text(), "");
    EXPECT_EQ(row<MVCourseNoAvatarCell>(table, 2)->courseNameLabel()->text(), "课程6001");
    EXPECT_TRUE(footerShown(table));

    ASSERT_TRUE(driver->tap(table->cellForRowAtIndexPath({0, 2})));
    driver->settle();
    ASSERT_TRUE(topPlaceholder());
    // Id 6001 has type 1 in the fake reply, so it opens the official page.
    EXPECT_EQ(topPlaceholder()->className(), "MVOfficialCourseDetailController");
    // The screen was given no channel, so the course id is the only argument and no channel key is
    // sent.
    EXPECT_EQ(topPlaceholder()->arguments(), (json{{"course_id", 6001}}));
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // The row without a course still takes the tap; it just has nothing to open.
    ASSERT_TRUE(driver->tap(table->cellForRowAtIndexPath({0, 1})));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen) << "no course, no page";

    service->on(apiPath(kPurchases), FakeReply::envelope(purchasePage({5002}, 4, false)));
    loadMore(table, kPurchases);
    const auto asked = *service->requestsTo(apiPath(kPurchases)).back().json;
    // The next page is asked from the offset of the first reply, for the same owner, and with the
    // default strategy, which travels as 0.
    EXPECT_EQ(asked.at("offset"), 3);
    EXPECT_EQ(asked.at("owner"), 100001);
    EXPECT_EQ(asked.at("strategy"), 0);
    // Purchases are counted, not courses: the row without a course is one of the four.
    EXPECT_EQ(list->list().size(), 4u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_FALSE(footerShown(table));
}

// Checks that the number in the title is the one handed to the screen, whatever the list holds,
// and that a buyer's row opens that buyer.
TEST_F(CourseListScreensTest, BuyersTitleCountsSalesAndATapOpensTheBuyer) {
    auto list = MVCourseStudentListModel::initWithCourseId(5001);
    service->on(apiPath(kBuyers), FakeReply::envelope(buyerPage({201, 202}, 2, true)));
    ASSERT_TRUE(loadPage(list, true));
    auto screen = MVCourseStudentsController::initWithCourseStudentListModel(list, 58);
    push(screen);
    // The course's sales, not the rows loaded.
    EXPECT_EQ(title(*screen), "购买的人(58)");
    const auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto buyer = row<MVCourseBuyerCell>(table, 1);
    ASSERT_TRUE(buyer);
    EXPECT_EQ(buyer->nameLabel()->text(), "学生202");
    EXPECT_EQ(buyer->totalLabel()->text(), "购买60分钟");
    // Used time is what was bought minus what is left: 3600 - 1830 = 1770 seconds, or 29.5
    // minutes, shown as 29.
    EXPECT_EQ(buyer->learnLabel()->text(), "完成29分钟");
    EXPECT_EQ(buyer->frame().height(), 65);
    EXPECT_FALSE(screenshot("course_buyers").empty());

    ASSERT_TRUE(driver->tap(buyer));
    driver->settle();
    auto page = topPlaceholder();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVStudentDetailController");
    // The whole user goes into the arguments, not only an id, so the check reaches into the nested
    // object.
    EXPECT_EQ(page->arguments().at("user").at("id"), 202);
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    navigation->popViewControllerAnimated(false);
    driver->settle();

    service->on(apiPath(kBuyers), FakeReply::envelope(buyerPage({203}, 3, false)));
    loadMore(table, kBuyers);
    EXPECT_EQ(service->requestsTo(apiPath(kBuyers)).back().json->at("kid"), 5001);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(title(*screen), "购买的人(58)");
    EXPECT_FALSE(footerShown(table));

    // The language is switched before the second screen is made, since a title is worded in the
    // language in use. Both screens share the list, and the count comes from the second argument.
    setChinese(false);
    auto english = MVCourseStudentsController::initWithCourseStudentListModel(list, 3);
    push(english);
    EXPECT_EQ(title(*english), "Buyers(3)");
}

// Lays seven photos out at three screen sizes, then opens the browser twice from the same grid.
// Seven items leave the last row unfinished at both column counts.
TEST_F(CourseListScreensTest, PhotoGridHasThreeColumnsOnAPhoneAndFiveOnAPadAndOpensTheBrowser) {
    struct Case {
        double width;
        bool pad;
        int columns;
    };
    for (const auto& c : std::vector<Case>{{375, false, 3}, {320, false, 3}, {768, true, 5}}) {
        SCOPED_TRACE(c.width);
        // The screen is set first, because the column count and the cell side depend on its width
        // and idiom.
        useScreen(c.width, c.pad);
        std::vector<std::shared_ptr<MVImageModel>> images;
        for (int i = 0; i < 7; ++i) {
            auto image = picture();
            // The originals are numbered while the small pictures keep one common address. The
            // cells can thus be seen to load the small picture, and the browser to have the
            // originals in order.
            image->oriUrl = pictureUrl() + "?n=" + std::to_string(i);
            images.push_back(image);
        }
        auto screen = MVCoursePhotosViewController::initWithImages(images);
        push(screen);
        EXPECT_EQ(title(*screen), "课程图片");
        const auto grid = screen->collectionView();
        grid->layoutIfNeeded();
        ASSERT_EQ(grid->numberOfItemsInSection(0), 7);
        // Two points lie between neighbouring columns, and the side is rounded down: (375 - 4) / 3
        // gives 123, (320 - 4) / 3 gives 105, and (768 - 8) / 5 gives 152.
        const double side = std::floor((c.width - 2 * (c.columns - 1)) / c.columns);
        for (int i = 0; i < 7; ++i) {
            auto cell = grid->cellForItemAtIndexPath(ui::IndexPath::forItem(i, 0));
            ASSERT_TRUE(cell);
            const auto frame = cell->frame();
            EXPECT_EQ(frame.size, (ui::Size{side, side}));
            // The integer division gives the row. At 375 points item 4 is in row 1, at 2 + 1 * 125
            // = 127; on the pad it is still in row 0, at 2.
            EXPECT_EQ(frame.origin.y, 2 + (i / c.columns) * (side + 2));
            // Only the first column has a fixed x. Rounding the side down can leave points over,
            // such as 2 of 375, and where those go between the columns is not checked.
            if (i % c.columns == 0)
                EXPECT_EQ(frame.origin.x, 0);
            auto photo = std::dynamic_pointer_cast<MVPhotoCell>(cell);
            ASSERT_TRUE(photo);
            EXPECT_EQ(photo->url(), pictureUrl());
            EXPECT_TRUE(photo->bnSelect()->isHidden());
        }
        EXPECT_EQ(grid->contentInset().top, 64);
        // One picture is enough, and the name holds no width, so another round would write over
        // it.
        if (!c.pad && c.width == 375) {
            waitForPictures(*driver, window);
            EXPECT_FALSE(screenshot("course_photos_grid").empty());
        }

        // The browser opens at the tapped photo over every original.
        ASSERT_TRUE(driver->tap(grid->cellForItemAtIndexPath(ui::IndexPath::forItem(4, 0))));
        driver->settle();
        // Read after the tap, which is what sets the browser up.
        auto helper = screen->photoBrowserHelper();
        ASSERT_TRUE(helper);
        ASSERT_TRUE(helper->urls());
        ASSERT_EQ(helper->urls()->size(), 7u);
        EXPECT_EQ((*helper->urls())[4], pictureUrl() + "?n=4");
        ASSERT_TRUE(helper->browser());
        EXPECT_TRUE(helper->browser()->showDownloadButton());
        // The browser is presented over the grid, not pushed, so it is closed through the helper
        // and not by popping.
        EXPECT_EQ(screen->presentedViewController(), helper->browser());
        helper->dismiss();
        driver->settle();
        // The same helper serves the next tap.
        ASSERT_TRUE(driver->tap(grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0))));
        driver->settle();
        EXPECT_EQ(screen->photoBrowserHelper(), helper);
        helper->dismiss();
        driver->settle();
    }
}

// Makes the screens by name and json arguments alone, then tries arguments that cannot work. What
// counts is both the result and the number of requests sent.
TEST_F(CourseListScreensTest, TheRegistryMakesEachScreenFromIdsAndRefusesBadArguments) {
    // The makers have to be registered before the registry can find a screen by its name.
    registerCourseScreens();
    // From ids only, the screen gets a list of its own, whose first page the maker asks for.
    service->on(apiPath(kTeacherCourses), FakeReply::envelope(coursePage({{5001, 0}, {6001, 1}}, 2, false)));
    auto screen = std::dynamic_pointer_cast<MVTeacherCourseController>(
        MVScreenRegistry::makeScreen("MVTeacherCourseController", {{"teacherId", 3100}, {"courseChannel", 11}}));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->courseChannel(), 11);
    push(screen);
    // Nothing in the test loads this list; the rows can come only from the request the maker
    // started.
    ASSERT_TRUE(loop().runUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 2; }));
    // The maker supplies this title, while the initializer called without one leaves it out.
    EXPECT_EQ(title(*screen), "全部课程");
    EXPECT_EQ(sent(kTeacherCourses), 1u);
    EXPECT_EQ(service->requestsTo(apiPath(kTeacherCourses)).back().json->at("ctype"), 100);
    EXPECT_FALSE(footerShown(screen->tableView()));

    // A refused first page does not stop the screen from being made. The refusal shows as a toast,
    // although the screen is never pushed.
    service->on(apiPath(kPurchases), FakeReply::envelope({}, 3, "没有权限"));
    auto purchases = std::dynamic_pointer_cast<MVStudentCourseController>(
        MVScreenRegistry::makeScreen("MVStudentCourseController", {{"userId", 100001}, {"type", 0}}));
    ASSERT_TRUE(purchases);
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "没有权限"; }));

    service->on(apiPath(kBuyers), FakeReply::envelope(buyerPage({201}, 1, false)));
    auto buyers = std::dynamic_pointer_cast<MVCourseStudentsController>(
        MVScreenRegistry::makeScreen("MVCourseStudentsController", {{"courseId", 5001}, {"inCourseNum", 11}}));
    ASSERT_TRUE(buyers);
    EXPECT_EQ(buyers->inCourseNum(), 11);
    ASSERT_TRUE(loop().runUntil([&] { return buyers->courseStudentListModel()->list().size() == 1; }));

    // The list mixes a proper photo with a string and a number. The entries of the wrong kind must
    // not spoil the good one, which stays first.
    auto photos = std::dynamic_pointer_cast<MVCoursePhotosViewController>(MVScreenRegistry::makeScreen(
        "MVCoursePhotosViewController",
        {{"images",
          json::array(
              {{{"thumbUrl", "http://127.0.0.1/a.png"}, {"oriUrl", "http://127.0.0.1/A.png"}}, "not a photo", 7})}}));
    ASSERT_TRUE(photos);
    ASSERT_FALSE(photos->mvImages().empty());
    EXPECT_EQ(photos->mvImages()[0]->oriUrl, "http://127.0.0.1/A.png");

    // Arguments a screen cannot use give no screen, and no request.
    const size_t before = sent(kTeacherCourses) + sent(kPurchases) + sent(kBuyers);
    // In order: no id, an id as a string, a negative id, zero, an array for an id, and null in
    // place of the arguments object. Each must give a null screen.
    for (const auto& [name, arguments] : std::vector<std::pair<const char*, json>>{
             {"MVTeacherCourseController", json::object()},
             {"MVTeacherCourseController", {{"teacherId", "3100"}}},
             {"MVTeacherCourseController", {{"teacherId", -1}}},
             {"MVStudentCourseController", {{"userId", 0}}},
             {"MVCourseStudentsController", {{"courseId", json::array()}}},
             {"MVCourseStudentsController", nullptr},
         }) {
        SCOPED_TRACE(std::string(name) + " " + arguments.dump());
        EXPECT_FALSE(MVScreenRegistry::makeScreen(name, arguments));
    }
    // Photos need no id and no request, so a value that is not a list still gives a screen, only
    // with no pictures in it.
    EXPECT_FALSE(std::dynamic_pointer_cast<MVCoursePhotosViewController>(
                     MVScreenRegistry::makeScreen("MVCoursePhotosViewController", {{"images", "none"}}))
                     ->mvImages()
                     .size());
    // Runs queued work first; a request started by a refused screen would otherwise be counted too
    // early to be seen.
    runUntilIdle();
    EXPECT_EQ(sent(kTeacherCourses) + sent(kPurchases) + sent(kBuyers), before);
}
