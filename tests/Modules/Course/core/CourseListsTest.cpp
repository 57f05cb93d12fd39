// The five course lists: what each page asks for, what each joins, and repeats across pages.

#include "Modules/ShellTest.h"

#include "Course/MVCourseDealInfoListModel.h"
#include "Course/MVCourseFavoritesListModel.h"
#include "Course/MVCourseStudentListModel.h"
#include "Course/MVCourseTeacherCourseListModel.h"
#include "Course/MVCourseTeacherListModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Each test scripts replies on the fake service, builds a list model, drives it with loadPage and
// then reads back the joined items, or the request that was sent. Replies must be scripted before
// the load that uses them, since loadPage runs the loop until that load has ended. The helpers
// work on QBListModel, so the same code serves lists of courses, deals and teachers, and items()
// brings back the concrete type.
class CourseListsTest : public ShellTest {
protected:
    // Loads a page; false when it failed.
    bool loadPage(const std::shared_ptr<QBListModel>& list, bool first) {
        // Both callbacks set done, but only success sets ok, so a failure ends the wait too and
        // comes back as false. They capture these locals by reference, which is why the loop has
        // to run here until one of them has fired.
        bool done = false;
        bool ok = false;
        list->getListAtFirst(
            first,
            [&] {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }

    // The page parameters the list sent last, the common fields left out.
    json lastParameters(const char* path) const {
        // No request, or one without a JSON body, gives a JSON null. That equals none of the
        // expected objects, so the comparison fails instead of reading past an empty vector.
        auto sent = service->requestsTo(apiPath(path));
        if (sent.empty() || !sent.back().json)
            return nullptr;
        json own = *sent.back().json;
        const json common = MVHttpRequest::requestHeader();
        // Fields are removed by key, whatever their value, so a list parameter that shared its
        // name with a common field would vanish here as well.
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }

    template <class Item> static std::vector<std::shared_ptr<Item>> items(const std::shared_ptr<QBListModel>& list) {
        std::vector<std::shared_ptr<Item>> typed;
        // An item of another type becomes a null entry rather than being skipped, so the result
        // keeps the size and indexes of the list itself.
        for (const auto& item : list->list())
            typed.push_back(std::dynamic_pointer_cast<Item>(item));
        return typed;
    }

    // Builds the body of a list reply: the rows and paging state go under ent, the data to be
    // joined to the rows under ext. The offset given here is the one the list must send for its
    // next page.
    static json page(json items, int64_t offset, bool more, json ext = json::object()) {
        return {{"ent", {{"offset", offset}, {"more", more}, {"items", std::move(items)}}}, {"ext", std::move(ext)}};
    }
};

// Id 3100 occurs twice on purpose. The joins are expected to take the first entry, so a result of
// "Lily again" means that a later duplicate has overwritten it. Id 100001 serves as the buyer in
// the purchase tests.
const json kUsers = json::array({{{"id", 3100}, {"name", "Lily"}},
                                 {{"id", 3101}, {"name", "Emma"}},
                                 {{"id", 100001}, {"name", "演示学生"}},
                                 {{"id", 3100}, {"name", "Lily again"}}});
// One uid is a number and the other is text. Both must find their teacher, so 3101 gets 150
// although its key is a string.
const json kPrices = json::array({{{"uid", 3100}, {"price", 133}}, {{"uid", "3101"}, {"price", 150}}});

// Joins the ids with single spaces in list order, so one string comparison covers count, order and
// repeats. It dereferences each entry, so a list holding something other than courses would crash
// here.
std::string courseIds(const std::vector<std::shared_ptr<MVCourseInfoModel>>& courses) {
    std::string text;
    for (const auto& course : courses)
        text += (text.empty() ? "" : " ") + std::to_string(course->courseId);
    return text;
}

} // namespace

// Loads two pages of each list and compares the parameters as whole objects, so a surplus
// parameter fails just as a missing one does.
TEST_F(CourseListsTest, EachListAsksForItsOwnPage) {
    struct Case {
        const char* name;
        const char* path;
        std::function<std::shared_ptr<QBListModel>()> make;
        json parameters;
    };
    // The two purchase cases without and with setLimit show that this list sends a limit only once
    // it has been given one, while the teacher list sends 24 unasked.
    const Case cases[] = {
        {"favourites",
         "ugc/curriculum/collectlist",
         [] { return MVCourseFavoritesListModel::initWithUserId(100001); },
         {{"offset", 0}, {"owner", 100001}}},
        {"purchases",
         "ugc/curriculum/buylist",
         [] { return MVCourseDealInfoListModel::initWithUserId(100001, MVCourseDealListStrategyTarget); },
         {{"offset", 0}, {"owner", 100001}, {"strategy", 1}}},
        {"purchases with a page size",
         "ugc/curriculum/buylist",
         [] {
             auto list = MVCourseDealInfoListModel::initWithUserId(100001, MVCourseDealListStrategyKids);
             list->setLimit(1);
             return list;
         },
         {{"offset", 0}, {"owner", 100001}, {"strategy", 2}, {"limit", 1}}},
        {"teachers of a course",
         "ugc/curriculum/official/teachers",
         [] { return MVCourseTeacherListModel::initWithCourseId(9); },
         {{"offset", 0}, {"kid", 9}, {"limit", 24}}},
        {"courses of a teacher",
         "ugc/curriculum/get",
         [] { return MVCourseTeacherCourseListModel::initWithTeacherId(3100); },
         {{"offset", 0}, {"owner", 3100}, {"ctype", 100}}},
        {"buyers of a course",
         "ugc/curriculum/buyone",
         [] { return MVCourseStudentListModel::initWithCourseId(7); },
         {{"offset", 0}, {"kid", 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same empty page answers both loads. It says more is true with offset 20, so there is
        // a next page to ask for even though no rows came.
        service->on(apiPath(c.path), FakeReply::envelope(page(json::array(), 20, true)));
        auto list = c.make();
        ASSERT_TRUE(loadPage(list, true));
        EXPECT_EQ(lastParameters(c.path), c.parameters);
        ASSERT_TRUE(loadPage(list, false));
        // Only the offset may differ on the second request: 0 becomes the 20 the reply gave, not a
        // number counted from the rows received, which would still be 0.
        json next = c.parameters;
        next["offset"] = 20;
        EXPECT_EQ(lastParameters(c.path), next);
    }
}

// Runs the same two pages through the favourites and a teacher's courses, which are expected to
// join and drop repeats alike.
TEST_F(CourseListsTest, CoursesJoinTheirTeachersAndDropRepeatsOfEarlierPagesOnly) {
    for (const char* path : {"ugc/curriculum/collectlist", "ugc/curriculum/get"}) {
        SCOPED_TRACE(path);
        const json ext = {{"users", kUsers}, {"durs", kPrices}};
        // Enqueued replies are used in order, one per load. This first page carries course 7
        // twice, to show that a repeat inside one page is kept.
        service->enqueue(apiPath(path),
                         FakeReply::envelope(page(json::array({{{"kid", 7}, {"uid", 3100}, {"duration", 1830}},
                                                               {{"kid", 7}, {"uid", 3100}},
                                                               {{"kid", 8}, {"uid", 3101}}}),
                                                  3, true, ext)));
        // Course 8 was on the first page already and must go. Courses 9 and 10 are new, but
        // neither uid, 3999 or 0, is among the people.
        service->enqueue(
            apiPath(path),
            FakeReply::envelope(
                page(json::array({{{"kid", 8}, {"uid", 3101}}, {{"kid", 9}, {"uid", 3999}}, {{"kid", 10}, {"uid", 0}}}),
                     6, false, ext)));
        std::shared_ptr<QBListModel> list;
        // The conversion to std::string makes this compare the text; two const char pointers would
        // be compared by address.
        if (std::string(path) == "ugc/curriculum/get")
            list = MVCourseTeacherCourseListModel::initWithTeacherId(3100);
        else
            list = MVCourseFavoritesListModel::initWithUserId(100001);
        ASSERT_TRUE(loadPage(list, true));
        EXPECT_EQ(courseIds(items<MVCourseInfoModel>(list)), "7 7 8");
        ASSERT_TRUE(loadPage(list, false));
        auto courses = items<MVCourseInfoModel>(list);
        EXPECT_EQ(courseIds(courses), "7 7 8 9 10");
        EXPECT_FALSE(list->hasMore());

        // Each course has a teacher of its own, with the list price in cents per minute.
        ASSERT_TRUE(courses[0]->teacher);
        // Both rows name teacher 3100, yet each course holds its own object, so changing the
        // teacher of one course leaves the other alone. isEqual still treats the two as the same
        // teacher.
        EXPECT_NE(courses[0]->teacher, courses[1]->teacher);
        EXPECT_EQ(courses[0]->teacher->name, "Lily");
        EXPECT_EQ(courses[0]->teacher->nominalPrice, 133);
        EXPECT_TRUE(courses[0]->teacher->isEqual(*courses[1]->teacher));
        // 1830 seconds hold 30 whole minutes; at 133 cents each that is 3990 cents, or 39.9 yuan,
        // shown as 40.
        EXPECT_EQ(courses[0]->originalPriceString(), "40");
        EXPECT_EQ(courses[2]->teacher->nominalPrice, 150);
        // A teacher missing from the people is bare and has no price, nor a discount without a regular price.
        for (size_t i : {3u, 4u}) {
            ASSERT_TRUE(courses[i]->teacher);
            // The teacher object exists even when the join finds nobody, so callers can read it
            // without a null check; mid 0 marks it as unfilled.
            EXPECT_EQ(courses[i]->teacher->mid, 0);
            EXPECT_EQ(courses[i]->teacher->nominalPrice, 0);
            EXPECT_FALSE(courses[i]->hasDiscount());
        }

        // A first page again starts over: its repeat of an earlier load stays.
        service->enqueue(apiPath(path), FakeReply::envelope(page(json::array({{{"kid", 9}}}), 1, false)));
        ASSERT_TRUE(loadPage(list, true));
        EXPECT_EQ(courseIds(items<MVCourseInfoModel>(list)), "9");
    }
}

// A purchase row holds only ids. The four lists under ext supply the people, the teacher's price,
// the teacher's status and the course.
TEST_F(CourseListsTest, PurchasesJoinPeopleCourseStatusAndPrice) {
    const json ext = {{"users", kUsers},
                      {"durs", kPrices},
                      {"status", json::array({{{"uid", 3100}, {"status", 2}}, {{"uid", 3101}, {"status", 3}}})},
                      {"curriculums", json::array({{{"kid", 7}, {"uid", 3100}, {"duration", 1830}},
                                                   {{"kid", 9}, {"ctype", 1}, {"uid", 0}}})}};
    service->enqueue(apiPath("ugc/curriculum/buylist"),
                     FakeReply::envelope(page(json::array({{{"sid", 41}, {"uid", 3100}, {"buyer", 100001}, {"kid", 7}},
                                                           {{"sid", 42}, {"uid", 3101}, {"buyer", 100001}, {"kid", 9}},
                                                           {{"sid", 43}, {"uid", 3102}, {"buyer", 100001}, {"kid", 9}},
                                                           {{"sid", 44}, {"uid", 3100}, {"kid", 77}}}),
                                              4, true, ext)));
    // Purchase 44 was on the first page and is dropped by its sid. Four rows plus the one new row,
    // 45, make the five checked below.
    service->enqueue(apiPath("ugc/curriculum/buylist"),
                     FakeReply::envelope(page(json::array({{{"sid", 44}, {"uid", 3100}, {"kid", 77}},
                                                           {{"sid", 45}, {"uid", 3100}, {"kid", 7}}}),
                                              6, false, ext)));
    auto list = MVCourseDealInfoListModel::initWithUserId(100001, MVCourseDealListStrategyDefault);
    ASSERT_TRUE(loadPage(list, true));
    ASSERT_TRUE(loadPage(list, false));
    auto deals = items<MVCourseDealInfoModel>(list);
    ASSERT_EQ(deals.size(), 5u);
    EXPECT_EQ(deals[4]->dealId, 45);

    EXPECT_EQ(deals[0]->ownerUser->name, "Lily");
    EXPECT_EQ(deals[0]->buyerUser->name, "演示学生");
    EXPECT_EQ(deals[0]->ownerStatus, 2);
    ASSERT_TRUE(deals[0]->courseInfo);
    // The course gets its teacher and price through the purchase, so its regular price can be
    // worked out just as in the course lists.
    EXPECT_EQ(deals[0]->courseInfo->teacher->name, "Lily");
    EXPECT_EQ(deals[0]->courseInfo->teacher->nominalPrice, 133);
    EXPECT_EQ(deals[0]->courseInfo->originalPriceString(), "40");

    // Two purchases of one official course with different teachers: a course each, a teacher each.
    ASSERT_TRUE(deals[1]->courseInfo && deals[2]->courseInfo);
    EXPECT_NE(deals[1]->courseInfo, deals[2]->courseInfo);
    // Course 9 itself has uid 0, so this name can only come from the uid of the purchase, 3101.
    EXPECT_EQ(deals[1]->courseInfo->teacher->name, "Emma");
    EXPECT_EQ(deals[1]->ownerStatus, 3);
    // A teacher not among the people: no owner, a bare teacher on the course, no status.
    EXPECT_FALSE(deals[2]->ownerUser);
    EXPECT_EQ(deals[2]->courseInfo->teacher->mid, 0);
    EXPECT_EQ(deals[2]->ownerStatus, 0);
    // A course not among the courses, and no buyer.
    EXPECT_FALSE(deals[3]->courseInfo);
    EXPECT_FALSE(deals[3]->buyerUser);
}

// Here the person is nested in the row under user_info, with price and status beside it, so
// nothing is joined from ext.
TEST_F(CourseListsTest, TeachersOfACourseComeAsTheServiceDescribesThem) {
    service->enqueue(
        apiPath("ugc/curriculum/official/teachers"),
        FakeReply::envelope(
            page(json::array({{{"user_info", {{"id", 3100}, {"name", "Lily"}}}, {"assign_price", 1.5}, {"status", 1}}}),
                 1, true)));
    service->enqueue(apiPath("ugc/curriculum/official/teachers"),
                     FakeReply::envelope(page(json::array({{{"user_info", {{"id", 3100}}}},
                                                           {{"user_info", {{"id", 3101}, {"name", "Emma"}}}}}),
                                              3, false)));
    auto list = MVCourseTeacherListModel::initWithCourseId(9);
    ASSERT_TRUE(loadPage(list, true));
    ASSERT_TRUE(loadPage(list, false));
    auto teachers = items<MVTeacherModel>(list);
    // The second page repeats 3100 without a name. Two teachers, the first still named, show that
    // the repeat was dropped and did not overwrite the earlier entry.
    ASSERT_EQ(teachers.size(), 2u);
    EXPECT_EQ(teachers[0]->name, "Lily");
    // Yuan per minute, as teacher replies give it.
    EXPECT_EQ(teachers[0]->nominalPrice, 1.5);
    EXPECT_EQ(teachers[0]->status, 1);
    EXPECT_EQ(teachers[1]->name, "Emma");
}

// The rows are purchases of one course, and students() derives the buyers from them.
TEST_F(CourseListsTest, BuyersOfACourseInListOrder) {
    service->on(apiPath("ugc/curriculum/buyone"),
                FakeReply::envelope(page(json::array({{{"sid", 41}, {"uid", 3100}, {"buyer", 100001}},
                                                      {{"sid", 42}, {"uid", 3100}, {"buyer", 100099}},
                                                      {{"sid", 43}, {"uid", 3101}, {"buyer", 3101}}}),
                                         3, false, {{"users", kUsers}})));
    auto list = MVCourseStudentListModel::initWithCourseId(7);
    ASSERT_TRUE(loadPage(list, true));
    auto deals = items<MVCourseDealInfoModel>(list);
    ASSERT_EQ(deals.size(), 3u);
    EXPECT_EQ(deals[0]->ownerUser->name, "Lily");
    // Buyer 100099 is not among the people. The purchase stays in the list with no buyer, so there
    // are three deals but only two students.
    EXPECT_FALSE(deals[1]->buyerUser);
    std::vector<std::string> names;
    for (const auto& student : list->students())
        names.push_back(student->realname());
    // A buyer the reply did not carry is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"演示学生", "Emma"}));
}

TEST_F(CourseListsTest, AFailedPageKeepsTheList) {
    service->enqueue(apiPath("ugc/curriculum/collectlist"),
                     FakeReply::envelope(page(json::array({{{"kid", 7}}}), 1, true)));
    // The non-zero code makes this reply a failure, which must reach the error callback and leave
    // the loaded rows as they were.
    service->enqueue(apiPath("ugc/curriculum/collectlist"), FakeReply::envelope({}, 3, "忙"));
    auto list = MVCourseFavoritesListModel::initWithUserId(100001);
    ASSERT_TRUE(loadPage(list, true));
    EXPECT_FALSE(loadPage(list, false));
    EXPECT_EQ(courseIds(items<MVCourseInfoModel>(list)), "7");
}

// Malformed entries must be passed over one by one, without failing the page or hiding a usable
// entry that follows them.
TEST_F(CourseListsTest, HostileJoinDataReadsAsMissing) {
    // Prices and statuses under ids of other kinds, people that are not objects, and a deep page.
    const json ext = {
        {"users", json::array({1, "x", json::array(), {{"id", "3100"}, {"name", "Lily"}}})},
        {"durs",
         json::array(
             {{{"uid", 3100.5}, {"price", 9}}, {{"uid", json::object()}}, 5, {{"uid", 3100}, {"price", "133"}}})},
        {"status", "not a list"},
        {"curriculums", json::object()}};
    service->on(apiPath("ugc/curriculum/buylist"),
                FakeReply::envelope(page(json::array({{{"sid", 41}, {"uid", 3100}, {"kid", 7}}}), 1, false, ext)));
    auto list = MVCourseDealInfoListModel::initWithUserId(100001, 0);
    ASSERT_TRUE(loadPage(list, true));
    auto deals = items<MVCourseDealInfoModel>(list);
    ASSERT_EQ(deals.size(), 1u);
    ASSERT_TRUE(deals[0]->ownerUser);
    // The only usable person comes after three entries that are not objects and has its id as
    // text, "3100", which still matches the numeric uid.
    EXPECT_EQ(deals[0]->ownerUser->name, "Lily");
    EXPECT_FALSE(deals[0]->courseInfo);
    EXPECT_EQ(deals[0]->ownerStatus, 0);

    service->on(apiPath("ugc/curriculum/collectlist"),
                FakeReply::envelope(page(json::array({{{"kid", 7}, {"uid", 3100}}}), 1, false, ext)));
    auto favourites = MVCourseFavoritesListModel::initWithUserId(100001);
    ASSERT_TRUE(loadPage(favourites, true));
    auto courses = items<MVCourseInfoModel>(favourites);
    ASSERT_EQ(courses.size(), 1u);
    // A price that is text is no price.
    EXPECT_EQ(courses[0]->teacher->nominalPrice, 0);
}
