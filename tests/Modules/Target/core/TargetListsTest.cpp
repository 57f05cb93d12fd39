// The four target lists against the loopback fake: their paths and parameters, what each page joins, repeats
// across pages, the students' count, the per-account file, and replies that arrive after the account changed.

#include "Modules/ShellTest.h"

#include "Target/MVTargetListModels.h"

#include "Course/MVCourseInfoModel.h"
#include "People/MVTeacherModel.h"

#include "Base/Device/QBApplication.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Loads pages of the target list models from a fake service and checks what ends up in the list,
// the count and the account's file. A test queues replies for a path, starts a load, pumps the
// loop until a callback fires and only then reads the model. Queued replies are used up in order,
// so the enqueue calls must follow the order of the loads. The signed-in account is shared state:
// SetUp makes it kStudent, and two tests switch away from it to see what belongs to which account.
constexpr int64_t kStudent = 1001;

class TargetListsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->switchTo(kStudent);
    }
    // ASSERT_TRUE leaves only this helper, not the calling test: if the condition is never met,
    // the failure is recorded and the test runs on to its next line.
    template <class Done> void waitFor(Done done) { ASSERT_TRUE(loop().runUntil(done)); }

    // The goal id 11 matches the csid in subjects(), so a target of subject 1 finds its goal once
    // a page has been joined with those subjects.
    static json target(int64_t id, int64_t subject, int64_t owner = kStudent) {
        return {{"tid", id}, {"uid", owner}, {"category", subject}, {"subCategory", 11}, {"duration", 3600}};
    }
    // The rows and the paging state go under ent. What the rows are joined with, such as
    // categorys, users or count, goes under ext.
    static json page(json items, json ext, bool more = false, int64_t offset = 0) {
        return {{"ent", {{"offset", offset}, {"more", more}, {"items", std::move(items)}}}, {"ext", std::move(ext)}};
    }
    // One subject, ccid 1, with one goal, csid 11. A target of category 0 finds nothing here.
    static json subjects() {
        return json::array(
            {{{"ccid", 1}, {"title", "日常口语"}, {"subCategorys", {{{"csid", 11}, {"title", "生活"}}}}}});
    }
    // Loads a page of the list; true when it succeeded.
    bool load(QBListModel& list, bool first) {
        // Empty until a callback runs, which keeps "no answer yet" apart from a failure; the wait
        // below ends on either outcome.
        std::optional<bool> done;
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = false; });
        EXPECT_TRUE(loop().runUntil([&] { return done.has_value(); }));
        return done.value_or(false);
    }
    // Keeps the order of the list and leaves out items of another class, so a list of courses
    // would give an empty result.
    static std::vector<int64_t> ids(const QBListModel& list) {
        std::vector<int64_t> out;
        for (const auto& item : list.list())
            if (auto t = std::dynamic_pointer_cast<MVTargetModel>(item))
                out.push_back(t->targetId);
        return out;
    }
};

} // namespace

TEST_F(TargetListsTest, EachListPostsItsPath) {
    struct Case {
        std::shared_ptr<QBListModel> list;
        const char* path;
    } cases[] = {{MVMyTargetListModel::create(), "ugc/target/uid/list/v2"},
                 {MVFinishedTargetsListModel::create(), "ugc/target/uid/finish/list"},
                 {MVTargetStudentAllTargetListModel::create(), "ugc/target/cate/list"},
                 {MVCourseTargetCourseListModel::initWithSubjectId(INT64_MAX, 12), "ugc/curriculum/target/list"}};
    for (const auto& c : cases) {
        service->on(apiPath(c.path), FakeReply::envelope(page(json::array(), json::object())));
        EXPECT_TRUE(load(*c.list, true)) << c.path;
        // The latest request to the path counts. Without a JSON body this becomes null, and
        // value() on null throws, which fails the test.
        const auto sent = service->requestsTo(apiPath(c.path)).back().json.value_or(json());
        // The default of -1 makes a request without an offset fail too, as 0 is the value wanted.
        EXPECT_EQ(sent.value("offset", -1), 0) << c.path;
    }
    const auto courses = service->requestsTo(apiPath("ugc/curriculum/target/list")).back().json.value_or(json());
    // INT64_MAX comes back unchanged only if the id stayed a 64-bit integer all the way; an int or
    // a double would alter it.
    EXPECT_EQ(courses.value("category", int64_t{0}), INT64_MAX);
    EXPECT_EQ(courses.value("subcategory", 0), 12);
}

TEST_F(TargetListsTest, PagesJoinSubjectsOwnersAndSkipRepeats) {
    auto list = MVTargetStudentAllTargetListModel::create();
    const json users = json::array({{{"id", 7}, {"name", "Mia"}}});
    // Each target is one case of the join: 1 has category 0, 2 has a listed subject and a listed
    // owner, 3 belongs to user 8, whom users does not name.
    service->enqueue(apiPath("ugc/target/cate/list"),
                     FakeReply::envelope(page(json::array({target(1, 0, 7), target(2, 1, 7), target(3, 1, 8)}),
                                              {{"categorys", subjects()}, {"users", users}}, true, 3)));
    service->enqueue(apiPath("ugc/target/cate/list"),
                     FakeReply::envelope(page(json::array({target(2, 1, 7), target(4, 1, 7)}), json::object())));
    service->enqueue(apiPath("ugc/target/cate/list"),
                     FakeReply::envelope(page(json::array({target(2, 1, 7), target(1, 0, 7)}), json::object())));
    ASSERT_TRUE(load(*list, true));
    EXPECT_EQ(ids(*list), (std::vector<int64_t>{1, 2, 3}));
    auto first = std::dynamic_pointer_cast<MVTargetModel>(list->list()[0]);
    auto second = std::dynamic_pointer_cast<MVTargetModel>(list->list()[1]);
    auto third = std::dynamic_pointer_cast<MVTargetModel>(list->list()[2]);
    // Subject id 0 has no subject; an owner missing from the users has none.
    EXPECT_FALSE(first->subject);
    ASSERT_TRUE(second->subject);
    ASSERT_TRUE(second->subSubject());
    EXPECT_EQ(second->subSubject()->title, "生活");
    ASSERT_TRUE(second->owner);
    EXPECT_EQ(second->owner->realname(), "Mia");
    EXPECT_FALSE(third->owner);

    // A second page repeating a listed target adds only the new one; a reload lists its page whole.
    ASSERT_TRUE(load(*list, false));
    EXPECT_EQ(ids(*list), (std::vector<int64_t>{1, 2, 3, 4}));
    // Target 4 has category 1, which the first page described, but its own page carried no
    // categorys. Pages are joined only with what came in the same reply.
    EXPECT_FALSE(std::dynamic_pointer_cast<MVTargetModel>(list->list()[3])->subject);
    // The reply repeats targets 2 and 1, both already listed. Were repeats checked against the old
    // list here as well, nothing of this page would be added.
    ASSERT_TRUE(load(*list, true));
    EXPECT_EQ(ids(*list), (std::vector<int64_t>{2, 1}));
}

TEST_F(TargetListsTest, MyTargetsCountAndFirstTarget) {
    auto list = MVMyTargetListModel::create();
    EXPECT_FALSE(list->target());
    // All rounds use the same list, so their order matters: the 1234 of the first must fall back
    // to 0 when the second reply has no count. A count sent as the string "99" is not converted
    // and gives 0.
    struct Case {
        json ext;
        int64_t count;
    } cases[] = {
        {{{"count", 1234}}, 1234}, {json::object(), 0}, {{{"count", "99"}}, 0}, {{{"count", INT64_MAX}}, INT64_MAX}};
    for (const auto& c : cases) {
        service->enqueue(apiPath("ugc/target/uid/list/v2"),
                         FakeReply::envelope(page(json::array({target(5, 1), target(6, 1)}), c.ext)));
        bool done = false;
        // No failure block is given; if the load failed, done would stay false and the wait below
        // would report it.
        list->getMyTargetWithSuccessBlock([&] { done = true; }, {});
        waitFor([&] { return done; });
        EXPECT_EQ(list->allTargetsCount, c.count);
        ASSERT_TRUE(list->target());
        EXPECT_EQ(list->target()->targetId, 5);
    }
    // A failed reload keeps the list and the count and hands on the message.
    list->allTargetsCount = 42;
    // The count was set to 42 by hand because no reply above gave that number, so a reset or an
    // overwrite would show.
    service->enqueue(apiPath("ugc/target/uid/list/v2"), FakeReply::envelope(json::object(), 3, "忙"));
    std::optional<std::string> message;
    // value_or fills message even when the error has no text, so the wait below ends on any
    // failure.
    list->getMyTargetWithSuccessBlock({}, [&](const QBError& error) { message = error.errMessage.value_or(""); });
    waitFor([&] { return message.has_value(); });
    EXPECT_EQ(*message, "忙");
    EXPECT_EQ(list->allTargetsCount, 42);
    EXPECT_EQ(ids(*list), (std::vector<int64_t>{5, 6}));
}

TEST_F(TargetListsTest, MyTargetsAreKeptPerAccount) {
    auto list = MVMyTargetListModel::create();
    service->enqueue(apiPath("ugc/target/uid/list/v2"),
                     FakeReply::envelope(page(json::array({target(5, 1)}), {{"count", 3}, {"categorys", subjects()}})));
    ASSERT_TRUE(load(*list, true));
    // The file has to exist before the next lines look for it and read it back.
    list->saveToDiskImmediately();
    // The file name is the class name followed by the account id, here 1001; this is what keeps
    // the accounts apart.
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(QBApplication::documentPath()) / "MVMyTargetListModel1001"));

    auto again = MVMyTargetListModel::modelFromDisk();
    EXPECT_EQ(again->allTargetsCount, 3);
    ASSERT_TRUE(again->target());
    EXPECT_EQ(again->target()->targetId, 5);
    // The goal is found only through the subject, so this shows that the joined subject was stored
    // with the target.
    ASSERT_TRUE(again->target()->subSubject());

    account->switchTo(2002);
    // Account 2002 has saved nothing, and the result is an empty model, not null.
    auto other = MVMyTargetListModel::modelFromDisk();
    EXPECT_FALSE(other->target());
    EXPECT_EQ(other->allTargetsCount, 0);
}

TEST_F(TargetListsTest, AReplyForAnAccountThatChangedIsDropped) {
    auto list = MVMyTargetListModel::create();
    // The lambda is called on the spot, only to set held on the reply before it is queued.
    service->enqueue(apiPath("ugc/target/uid/list/v2"), [] {
        auto reply = FakeReply::envelope(page(json::array({target(5, 1)}), {{"count", 3}}));
        reply.held = true;
        return reply;
    }());
    bool succeeded = false;
    std::optional<QBError> error;
    list->getListAtFirst(
        true, [&] { succeeded = true; }, [&](const QBError& e) { error = e; });
    // The request must have gone out for account 1001 before the switch; otherwise it would be
    // sent for 2002 and there would be no outdated reply to drop.
    waitFor([&] { return service->requestsTo(apiPath("ugc/target/uid/list/v2")).size() == 1; });
    account->switchTo(2002);
    service->releaseHeld();
    waitFor([&] { return error.has_value(); });
    EXPECT_FALSE(succeeded);
    // The failure block does run, marked as a cancel, so a caller can tell it from a real error
    // and still end its waiting state.
    EXPECT_TRUE(error->isCancel);
    EXPECT_TRUE(list->list().empty());
    EXPECT_EQ(list->allTargetsCount, 0);
}

TEST_F(TargetListsTest, RecommendedCoursesJoinTeachersWithUnscaledPrices) {
    auto list = MVCourseTargetCourseListModel::initWithSubjectId(1, 11);
    // Courses 1 and 3 share teacher 3100, who is named below; teacher 4200 of course 2 is not.
    const json courses =
        json::array({{{"kid", 1}, {"uid", 3100}}, {{"kid", 2}, {"uid", 4200}}, {{"kid", 3}, {"uid", 3100}}});
    service->enqueue(apiPath("ugc/curriculum/target/list"),
                     FakeReply::envelope(page(courses,
                                              {{"users", json::array({{{"id", 3100}, {"name", "Lily"}}})},
                                               {"durs", json::array({{{"uid", 3100}, {"price", 150}}})}},
                                              true)));
    service->enqueue(apiPath("ugc/curriculum/target/list"),
                     FakeReply::envelope(page(json::array({{{"kid", 2}, {"uid", 4200}}, {{"kid", 4}, {"uid", 3100}}}),
                                              json::object())));
    ASSERT_TRUE(load(*list, true));
    ASSERT_EQ(list->list().size(), 3u);
    auto lily = std::dynamic_pointer_cast<MVCourseInfoModel>(list->list()[0]);
    ASSERT_TRUE(lily->teacher);
    EXPECT_EQ(lily->teacher->realname(), "Lily");
    // The price comes from durs, matched by the teacher's uid, and stays 150 as sent, neither
    // multiplied nor divided.
    EXPECT_EQ(lily->teacher->nominalPrice, 150);
    EXPECT_FALSE(std::dynamic_pointer_cast<MVCourseInfoModel>(list->list()[1])->teacher);
    ASSERT_TRUE(load(*list, false));
    // The second page holds courses 2 and 4; course 2 is already listed, so the list grows from 3
    // to 4.
    ASSERT_EQ(list->list().size(), 4u);
    auto later = std::dynamic_pointer_cast<MVCourseInfoModel>(list->list()[3]);
    EXPECT_EQ(later->courseId, 4);
    // A page without users lists the course without a teacher.
    EXPECT_FALSE(later->teacher);
}
