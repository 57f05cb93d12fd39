// The catalogue's five course lists: what each page asks for, what each joins, and the newest search only.

#include "Modules/ShellTest.h"

#include "Catalogue/MVCourseFeaturedListModel.h"
#include "Catalogue/MVCourseGroupCourseListModel.h"
#include "Catalogue/MVCourseSpecialListModel.h"
#include "Catalogue/MVCourseSubjectCourseListModel.h"
#include "Catalogue/MVSearchCourseNameListModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks the course lists against scripted replies: what each one sends, how it joins people and
// prices to courses, and what it keeps from page to page. One table describes the lists, and two
// tests run every row of it through the same steps; the other two cover headings and overlapping
// searches. Replies are queued per path before a page is loaded, and the sent parameters are read
// back from the fake service afterwards. The order of queueing matters, since each request to a
// path takes the next reply.
class CatalogueListsTest : public ShellTest {
protected:
    // Waits for either callback and returns true only for success, so a caller can require a page
    // with one assertion.
    bool loadPage(const std::shared_ptr<QBListModel>& list, bool first) {
        bool done = false;
        bool ok = false;
        list->getListAtFirst(
            first,
            [&] {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }

    // Takes the newest request to the path and removes the fields that every request shares, which
    // leaves the list's own parameters. A path that was never asked, or a request without a JSON
    // body, gives null, so a comparison fails plainly.
    json lastParameters(const char* path) const {
        auto sent = service->requestsTo(apiPath(path));
        if (sent.empty() || !sent.back().json)
            return nullptr;
        json own = *sent.back().json;
        const json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }

    // An item of another type becomes a null entry instead of being skipped, so the indexes still
    // match those of the list.
    static std::vector<std::shared_ptr<MVCourseInfoModel>> courses(const std::shared_ptr<QBListModel>& list) {
        std::vector<std::shared_ptr<MVCourseInfoModel>> typed;
        for (const auto& item : list->list())
            typed.push_back(std::dynamic_pointer_cast<MVCourseInfoModel>(item));
        return typed;
    }

    static std::string courseIds(const std::shared_ptr<QBListModel>& list) {
        std::string text;
        for (const auto& course : courses(list))
            text += (text.empty() ? "" : " ") + std::to_string(course->courseId);
        return text;
    }

    // Builds a reply in the two parts the lists read: ent with the paging fields and items, ext
    // with the people and prices to join. The extra fields for ent are merged last, so a heading,
    // subject or group sits beside the items, and a key given twice takes the extra value.
    static json page(json items, int64_t offset, bool more, json ext = json::object(), json entExtra = json::object()) {
        json ent = {{"offset", offset}, {"more", more}, {"items", std::move(items)}};
        ent.update(entExtra);
        return {{"ent", std::move(ent)}, {"ext", std::move(ext)}};
    }
};

// The parameters are those of the first page; the test of the second page changes only the offset
// in them.
struct ListCase {
    const char* name;
    const char* path;
    std::function<std::shared_ptr<QBListModel>()> make;
    json parameters;
};

std::vector<ListCase> listCases() {
    return {
        {"special offers", "ugc/curriculum/spec", [] { return MVCourseSpecialListModel::create(); }, {{"offset", 0}}},
        {"featured teacher-made",
         "ugc/curriculum/good",
         [] { return MVCourseFeaturedListModel::create(); },
         {{"offset", 0}, {"ctype", 0}}},
        {"featured official",
         "ugc/curriculum/good",
         [] {
             auto list = MVCourseFeaturedListModel::create();
             list->setCourseType(MVCourseTypeOfficial);
             return list;
         },
         {{"offset", 0}, {"ctype", 1}}},
        {"whole subject",
         "ugc/curriculum/banner",
         [] { return MVCourseSubjectCourseListModel::initWithSubjectId(6, 0); },
         {{"offset", 0}, {"category2", 6}, {"subcategory2", 0}, {"ctype", 0}}},
        {"official courses of a sub-subject",
         "ugc/curriculum/banner",
         [] {
             auto list = MVCourseSubjectCourseListModel::initWithSubjectId(6, 0);
             // The list is made with sub-subject 0 and then changed, so the expected 61 shows that
             // the setter's value is the one sent.
             list->setSubsubjectId(61);
             list->setCourseType(MVCourseTypeOfficial);
             return list;
         },
         {{"offset", 0}, {"category2", 6}, {"subcategory2", 61}, {"ctype", 1}}},
        {"subject with any other type",
         "ugc/curriculum/banner",
         [] {
             // The largest 64-bit id has to arrive digit for digit. Passed through a double,
             // 9223372036854775807 would become 9223372036854775808 and the comparison would fail.
             auto list = MVCourseSubjectCourseListModel::initWithSubjectId(INT64_MAX, 0);
             // With a type that is neither teacher-made nor official the request has no ctype at
             // all, which is why the row below doesn't list it.
             list->setCourseType(2);
             return list;
         },
         {{"offset", 0}, {"category2", INT64_MAX}, {"subcategory2", 0}}},
        {"group",
         "ugc/curriculum/group/have",
         [] { return MVCourseGroupCourseListModel::initWithGroupType("starter"); },
         {{"offset", 0}, {"gtype", "starter"}}},
        {"search",
         "ugc/curriculum/search",
         [] {
             auto list = MVSearchCourseNameListModel::create();
             list->setKeyword("拼读");
             return list;
         },
         {{"offset", 0}, {"key", "拼读"}}},
    };
}

// Id 3100 comes twice under different names, so the joined name shows which of the two entries was
// used.
const json kUsers = json::array(
    {{{"id", 3100}, {"name", "Lily"}}, {{"id", 3101}, {"name", "Emma"}}, {{"id", 3100}, {"name", "Lily again"}}});
// The price of 3100 is repeated as well, 120 and then 133. Here the later entry counts, the
// opposite of the rule for people.
const json kDurs =
    json::array({{{"uid", 3100}, {"price", 120}}, {{"uid", 3101}, {"price", 150}}, {{"uid", 3100}, {"price", 133}}});

} // namespace

TEST_F(CatalogueListsTest, EachListAsksForItsOwnPage) {
    for (const auto& c : listCases()) {
        SCOPED_TRACE(c.name);
        // A standing reply serves both loads of the row. It has no items but an offset of 20, so
        // the second request can get its 20 only from the reply, not from counting courses.
        service->on(apiPath(c.path), FakeReply::envelope(page(json::array(), 20, true)));
        auto list = c.make();
        ASSERT_TRUE(loadPage(list, true));
        EXPECT_EQ(lastParameters(c.path), c.parameters);
        ASSERT_TRUE(loadPage(list, false));
        json next = c.parameters;
        next["offset"] = 20;
        EXPECT_EQ(lastParameters(c.path), next);
    }
}

TEST_F(CatalogueListsTest, EveryListJoinsTeachersAndPricesAndDropsRepeatsOfEarlierPages) {
    const json ext = {{"users", kUsers}, {"durs", kDurs}};
    for (const auto& c : listCases()) {
        SCOPED_TRACE(c.name);
        // The first page repeats course 7 within itself, and the second repeats course 8 from the
        // first. Both replies are queued before either load, in the order they will be asked for.
        service->enqueue(apiPath(c.path),
                         FakeReply::envelope(page(json::array({{{"kid", 7}, {"uid", 3100}},
                                                               {{"kid", 7}, {"uid", 3100}},
                                                               {{"kid", 8}, {"uid", 3101}, {"ctype", 1}}}),
                                                  3, true, ext)));
        // Course 9 names a person the people list lacks, and course 10 names nobody. Both must
        // still get a teacher object, so code that shows a course needn't check for null.
        service->enqueue(apiPath(c.path),
                         FakeReply::envelope(page(
                             json::array({{{"kid", 8}, {"uid", 3101}}, {{"kid", 9}, {"uid", 3999}}, {{"kid", 10}}}), 6,
                             false, ext)));
        auto list = c.make();
        ASSERT_TRUE(loadPage(list, true));
        ASSERT_TRUE(loadPage(list, false));
        // Six items came and five stay: the second 7 is kept because repeats are looked for only
        // in earlier pages, while the second 8 is dropped.
        EXPECT_EQ(courseIds(list), "7 7 8 9 10");
        auto items = courses(list);

        // The index is the position in the joined list "7 7 8 9 10", so rows 3 and 4 are courses 9
        // and 10 of the second page.
        const struct {
            size_t index;
            int64_t mid;
            const char* name;
            double price;
        } joins[] = {
            // The first person of the id; the later of two prices.
            {0, 3100, "Lily", 133},
            {1, 3100, "Lily", 133},
            {2, 3101, "Emma", 150},
            // Missing from the people: a bare teacher with no price.
            {3, 0, "", 0},
            {4, 0, "", 0},
        };
        for (const auto& j : joins) {
            SCOPED_TRACE(j.index);
            ASSERT_TRUE(items[j.index]->teacher);
            EXPECT_EQ(items[j.index]->teacher->mid, j.mid);
            EXPECT_EQ(items[j.index]->teacher->name.value_or(""), j.name);
            EXPECT_EQ(items[j.index]->teacher->nominalPrice, j.price);
        }
        // Each course has a teacher of its own.
        EXPECT_NE(items[0]->teacher, items[1]->teacher);
        // Cents per minute: 133 a minute for 30 minutes is 39.90 yuan, shown rounded.
        items[0]->duration = 1800;
        EXPECT_EQ(items[0]->originalPriceString(), "40");

        // A first page again starts from nothing.
        service->enqueue(apiPath(c.path), FakeReply::envelope(page(json::array({{{"kid", 9}}}), 1, false)));
        ASSERT_TRUE(loadPage(list, true));
        EXPECT_EQ(courseIds(list), "9");
    }
}

TEST_F(CatalogueListsTest, HeadingsSubjectGroupAndServicerComeWithTheirPages) {
    // Special and featured lists read their heading from every page.
    auto special = MVCourseSpecialListModel::create();
    service->enqueue(apiPath("ugc/curriculum/spec"),
                     FakeReply::envelope(page(json::array(), 1, true, {}, {{"title", "今日特价"}})));
    // This page carries no title, and the one read from the first page must not outlive it.
    service->enqueue(apiPath("ugc/curriculum/spec"), FakeReply::envelope(page(json::array(), 2, false)));
    ASSERT_TRUE(loadPage(special, true));
    EXPECT_EQ(special->title(), "今日特价");
    ASSERT_TRUE(loadPage(special, false));
    EXPECT_FALSE(special->title());

    // The subject comes with the first page only.
    auto subject = MVCourseSubjectCourseListModel::initWithSubjectId(6, 0);
    service->enqueue(apiPath("ugc/curriculum/banner"),
                     FakeReply::envelope(page(json::array({{{"kid", 1}}}), 1, true,
                                              {{"category", {{"ccid", 6}, {"title", "自然拼读"}}}})));
    // The second page names another subject on purpose; the list has to keep the 6 it got from the
    // first page.
    service->enqueue(apiPath("ugc/curriculum/banner"),
                     FakeReply::envelope(page(json::array({{{"kid", 2}}}), 2, false,
                                              {{"category", {{"ccid", 7}, {"title", "other"}}}})));
    ASSERT_TRUE(loadPage(subject, true));
    ASSERT_TRUE(subject->category);
    EXPECT_EQ(subject->category->title, "自然拼读");
    ASSERT_TRUE(loadPage(subject, false));
    EXPECT_EQ(subject->category->subjectId, 6);
    // A new first page without a subject takes the old one away, even though later pages leave it
    // alone.
    service->enqueue(apiPath("ugc/curriculum/banner"), FakeReply::envelope(page(json::array(), 0, false)));
    ASSERT_TRUE(loadPage(subject, true));
    EXPECT_FALSE(subject->category);

    // The group and its servicer: a servicer of id 0 leaves the one before.
    auto group = MVCourseGroupCourseListModel::initWithGroupType("starter");
    service->enqueue(apiPath("ugc/curriculum/group/have"),
                     FakeReply::envelope(page(json::array(), 0, false,
                                              {{"group", {{"gtype", "starter"}, {"title", "零基础入门"}}},
                                               {"onlineservice", {{"id", 900}, {"name", "客服"}}}})));
    // This reply has no group and a servicer of id 0, so one load shows how both absences are
    // treated.
    service->enqueue(apiPath("ugc/curriculum/group/have"),
                     FakeReply::envelope(page(json::array(), 0, false, {{"onlineservice", {{"id", 0}}}})));
    ASSERT_TRUE(loadPage(group, true));
    ASSERT_TRUE(group->group && group->servicer);
    EXPECT_EQ(group->group->title, "零基础入门");
    EXPECT_EQ(group->servicer->mid, 900);
    // Asks for the first page again, so the group and servicer are read anew instead of being left
    // over from a later page.
    ASSERT_TRUE(loadPage(group, true));
    EXPECT_EQ(group->servicer->mid, 900);
    // Unlike the subject, a group missing from the reply leaves an object behind, but one with no
    // type. Code that reads the group should test its fields and not only the pointer.
    ASSERT_TRUE(group->group);
    EXPECT_FALSE(group->group->groupType);
}

TEST_F(CatalogueListsTest, ANewSearchCancelsTheOlderOne) {
    auto search = MVSearchCourseNameListModel::create();
    // The reply for the older search is held back, so that search is still waiting when the newer
    // one starts.
    service->enqueue(apiPath("ugc/curriculum/search"),
                     FakeReply::envelope(page(json::array({{{"kid", 1}}}), 1, false)).heldUntilReleased());
    service->enqueue(apiPath("ugc/curriculum/search"),
                     FakeReply::envelope(page(json::array({{{"kid", 2}}}), 1, false)));
    search->setKeyword("a");
    std::optional<QBError> olderFailure;
    bool olderSucceeded = false;
    search->getListAtFirst(
        true, [&] { olderSucceeded = true; }, [&](const QBError& error) { olderFailure = error; });
    // The older request must have reached the service before the newer one is sent. Otherwise the
    // newer search could take the held reply and would wait for a release that comes only later.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/curriculum/search")).size() == 1; }));

    search->setKeyword("ab");
    ASSERT_TRUE(loadPage(search, true));
    EXPECT_EQ(courseIds(search), "2");
    // The older caller is not left without an answer: by the time the newer page is in, its
    // failure callback has run, marked as a cancel so that it can be told from a real error.
    ASSERT_TRUE(olderFailure);
    EXPECT_TRUE(olderFailure->isCancel);
    // Now the late reply is let go, and the loop and clock run on to give it every chance to
    // arrive. It must neither report success nor put course 1 in place of course 2.
    service->releaseHeld();
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(olderSucceeded);
    EXPECT_EQ(courseIds(search), "2");
    EXPECT_EQ(lastParameters("ugc/curriculum/search")["key"], "ab");
}
