// The teacher's own course store: pages, the writes with their uploads, the file per account and the account change.

#include "Modules/ShellTest.h"

#include "Catalogue/MVTeacherCourseManager.h"

#include "People/MVTeacherProfileManager.h"

#include "Funtion/Photos/QBLAsset.h"
#include "platform/SharedInstances.h"
#include "support/NotificationRecorder.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;
using testing_support::ReceivedRequest;

namespace {

// Drives the shared store of a teacher's own courses against a scripted service and checks its
// list, its requests, its notifications and the course count held by the profile manager. The
// fixture signs the teacher in, fills a photo library and answers picture uploads. A test then
// scripts a reply for a path, calls the store and runs the loop until a callback fires. A reply
// set later for the same path replaces the earlier one, so a single test can go from success to
// failure. Cached lists are checked by letting the delayed file write pass and then replacing the
// store.
constexpr int64_t kTeacher = 1001;

// The owner defaults to the signed-in teacher; passing 2002 makes it somebody else's course. The
// other fields are fixed, and a test that needs another value edits the returned object, as the
// change test does with the price.
json courseJson(int64_t kid, const std::string& title, int64_t uid = kTeacher) {
    return {{"kid", kid},     {"uid", uid},     {"title", title},     {"text", "brief"}, {"duration", 3600},
            {"price", 12000}, {"category2", 1}, {"subCategory2", 11}, {"ctype", 0},      {"disp", 0}};
}

// Holds the one user whose id equals the default uid above, so a course from courseJson has its
// owner in the same reply.
json users() {
    return json::array({{{"id", kTeacher}, {"name", "Lily"}}});
}

// The offset given here is what the request for the following page has to send back: a first page
// built with 2 is followed by a request with offset 2.
json page(std::vector<json> items, int64_t offset, bool more) {
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", std::move(items)}}}, {"ext", {{"users", users()}}}};
}

// Googletest builds a new fixture for each test, so the library pointer and the upload switch
// start fresh, while the store and the profile manager are reached through shared accessors.
class TeacherCourseStoreTest : public ShellTest {
protected:
    // The base set-up runs first because the account and the service used below come from it.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kTeacher;
        account->userSignIn = true;
        // The teacher's own price in whole units; the page test expects it on the courses in
        // cents, 2.5 * 100 = 250.
        MVTeacherProfileManager::sharedManager()->price = 2.5;
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        // The widths 10 and 20 serve as the pictures' identities: the upload handler reads the
        // width back and builds the returned addresses from it.
        for (int width : {10, 20})
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
        service->on(apiPath("upload/photo"), [this](const ReceivedRequest& request) {
            const auto* part = request.part("data");
            auto image = part ? ui::Image::decode(part->content) : nullptr;
            const std::string name = std::to_string(image ? image->pixelWidth() : 0);
            // Read on every request through the captured fixture, so a test can switch uploads to
            // failing halfway through.
            if (failUploads)
                return FakeReply::envelope({}, -5, "upload refused");
            return FakeReply::envelope({{"tiny", {{"url", "http://t/" + name}, {"uri", "t" + name}}},
                                        {"origin", {{"url", "http://o/" + name}, {"uri", "o" + name}}}});
        });
    }

    // Fetches the shared object on every call instead of keeping a pointer, so the first call
    // after dropStore gets the new store and not the old one.
    static std::shared_ptr<MVTeacherCourseManager> store() { return MVTeacherCourseManager::sharedManager(); }
    // A new process as far as the store goes.
    static void dropStore() { platform::Shared<MVTeacherCourseManager>::reset(); }

    // Two local pictures of the library and one already on the service, in that order.
    MVImageModel::Models images() const {
        // Each asset is converted in a list of its own and the single resulting model is taken
        // from the front.
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            models.push_back(MVImageModel::imageModelsWithLocalAssets(
                                 std::vector<std::shared_ptr<QBLAsset>>{QBLAsset::initWithAsset(asset)})
                                 ->front());
        // Has addresses but no local asset, so a create sends these addresses on as they are:
        // three pictures lead to two uploads.
        auto remote = MVImageModel::create();
        remote->thumbUrl = "https://cdn/t0.jpg";
        remote->oriUrl = "https://cdn/o0.jpg";
        models.push_back(remote);
        return models;
    }

    // Returns the body of the request with the given zero-based index on a path, counted since the
    // last clearLog. Too few requests or a body that is not JSON give a null value, which compares
    // unequal to any expected object.
    json ownParameters(const char* path, size_t index = 0) const {
        auto sent = service->requestsTo(apiPath(path));
        if (sent.size() <= index || !sent[index].json)
            return nullptr;
        json own = *sent[index].json;
        // Removes the parameters common to all requests so that tests can compare the rest
        // exactly. A parameter of the store with the same key as a common one would vanish here
        // too.
        const json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }

    // Scripts the reply and waits for the store to finish with it. The reply stays in force for
    // later fetches until a test replaces it.
    void loadFirstPage(json reply) {
        service->on(apiPath("ugc/curriculum/get"), FakeReply::envelope(std::move(reply)));
        bool done = false;
        // Both callbacks end the wait, so a failed load shows up as a wrong list in the test and
        // not as a timeout.
        store()->getListAtFirst(
            true, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }

    // Joins the ids in list order, for example "1 2", so one comparison covers content, order and
    // duplicates.
    std::string ids() const {
        std::string text;
        for (const auto& course : store()->courses())
            text += (text.empty() ? "" : " ") + std::to_string(course->courseId);
        return text;
    }

    std::shared_ptr<platform::PhotoLibrary> library;
    bool failUploads = false;
};

TEST_F(TeacherCourseStoreTest, APageAsksForTheOwnCoursesAndJoinsTheOwnPriceAsCents) {
    NotificationRecorder recorder({kMVTeacherCourseManagerUpdatedNotification});
    loadFirstPage(page({courseJson(1, "A"), courseJson(2, "B")}, 2, true));
    // An exact comparison: an additional parameter would fail it as much as a missing one.
    EXPECT_EQ(ownParameters("ugc/curriculum/get"), json({{"offset", 0}, {"owner", kTeacher}, {"ctype", 100}}));
    EXPECT_EQ(ids(), "1 2");
    ASSERT_TRUE(store()->courses()[0]->teacher);
    EXPECT_EQ(store()->courses()[0]->teacher->nominalPrice, 250);
    EXPECT_EQ(recorder.size(), 1u);

    // A later page repeating a listed course keeps the earlier copy.
    auto first = store()->courses()[1];
    // Course 2 comes again with another title next to the new course 3, so a plain append would
    // give "1 2 2 3".
    service->on(apiPath("ugc/curriculum/get"),
                FakeReply::envelope(page({courseJson(2, "B again"), courseJson(3, "C")}, 4, false)));
    bool done = false;
    // False asks for the page after the ones already loaded instead of starting over.
    store()->getListAtFirst(
        false, [&] { done = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(ids(), "1 2 3");
    // Compares pointers, not contents: the object handed out earlier must still be the listed one.
    EXPECT_EQ(store()->courses()[1], first);
    // Index 1 is the second fetch, and its offset is the 2 returned with the first page.
    EXPECT_EQ(ownParameters("ugc/curriculum/get", 1).value("offset", -1), 2);

    // The account's own file holds the list after the debounce.
    advance(1.1);
    // The list is read from the new store without asking for a page, so what it shows was loaded
    // from the file.
    dropStore();
    EXPECT_EQ(ids(), "1 2 3");
}

TEST_F(TeacherCourseStoreTest, CreatingUploadsFirstAndPutsTheNewCourseFirst) {
    loadFirstPage(page({courseJson(1, "A")}, 1, false));
    // A known start value, so that one creation has to give exactly 5.
    MVTeacherProfileManager::sharedManager()->setCourseCount(4);
    service->on(apiPath("ugc/curriculum/add"),
                FakeReply::envelope({{"ent", {{"info", courseJson(9, "New")}}}, {"ext", {{"users", users()}}}}));
    NotificationRecorder recorder({kMVTeacherCourseManagerUpdatedNotification});
    std::vector<uint64_t> progress;
    std::shared_ptr<MVCourseInfoModel> created;
    store()->createCourseWithTitle(
        "New", "brief", 10800, 120000, 1, 11, images(), [&](uint64_t handled) { progress.push_back(handled); },
        [&](const auto& course) { created = course; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    // Progress starts at 0 before the first upload and then rises by one per uploaded picture. It
    // ends at 2 although three pictures were given, since the remote one needs no upload.
    EXPECT_EQ(progress, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(service->requestsTo(apiPath("upload/photo")).size(), 2u);
    // The thumbnail address goes out as tiny and the full picture as origin; the uri values of the
    // upload reply are not sent.
    const json pictures = json::array({{{"tiny", "http://t/10"}, {"origin", "http://o/10"}},
                                       {{"tiny", "http://t/20"}, {"origin", "http://o/20"}},
                                       {{"tiny", "https://cdn/t0.jpg"}, {"origin", "https://cdn/o0.jpg"}}});
    json sent = ownParameters("ugc/curriculum/add");
    json uploaded = sent["pictures"];
    // Sorting stops before the third entry, so the remote picture must still be last as it was in
    // the input.
    std::sort(uploaded.begin(), uploaded.begin() + 2); // the library lists its two pictures in either order
    EXPECT_EQ(uploaded, pictures);
    // The pictures have been compared above with their order relaxed; without them the remaining
    // parameters can be matched exactly.
    sent.erase("pictures");
    // The request spells its key subcategory2, while the courses in the replies carry
    // subCategory2.
    EXPECT_EQ(sent, json({{"title", "New"},
                          {"text", "brief"},
                          {"duration", 10800},
                          {"price", 120000},
                          {"category2", 1},
                          {"subcategory2", 11}}));
    EXPECT_EQ(ids(), "9 1");
    // The callback receives the very object that was put in the list, so a caller may go on using
    // it as the listed course.
    EXPECT_EQ(store()->courses()[0], created);
    ASSERT_TRUE(created->teacher);
    // Unlike the courses of a page, a created course does not get the teacher's own price joined:
    // it stays 0 and does not become 250.
    EXPECT_EQ(created->teacher->nominalPrice, 0);
    EXPECT_EQ(MVTeacherProfileManager::sharedManager()->courseCount(), 5);
    EXPECT_EQ(recorder.size(), 1u);

    // A failed upload ends the create before its request.
    failUploads = true;
    // Forgets the successful create, so the check below for no add request sees this attempt
    // alone.
    service->clearLog();
    std::optional<std::string> failed;
    // Leaves out the progress and success callbacks, which a caller may do.
    store()->createCourseWithTitle("X", "b", 1800, 100, 1, 11, images(), nullptr, nullptr,
                                   [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, "upload refused");
    // Gives a request sent after the failure callback the chance to show up before the log is
    // checked.
    runUntilIdle();
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/add")).empty());
    EXPECT_EQ(ids(), "9 1");

    // No pictures: an empty array and no progress.
    failUploads = false;
    // The wait below tests this pointer; left over from the first create it would end the wait at
    // once.
    created.reset();
    progress.clear();
    store()->createCourseWithTitle(
        "Y", "b", 1800, 100, 1, 11, {}, [&](uint64_t handled) { progress.push_back(handled); },
        [&](const auto& course) { created = course; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_TRUE(progress.empty());
    // The default is a null value, so a request that left the key out would not pass for one with
    // an empty array.
    EXPECT_EQ(ownParameters("ugc/curriculum/add").value("pictures", json()), json::array());
}

TEST_F(TeacherCourseStoreTest, AChangeMergesIntoTheListedCourseAndKeepsItsSubject) {
    loadFirstPage(page({courseJson(1, "A")}, 1, true));
    // Kept to prove that the change is written into this same object.
    auto listed = store()->courses()[0];
    // The service's course carries only the category numbers, so the names set here would be lost
    // if the reply simply replaced the listed course.
    listed->subject = MVCourseSubjectModel::create();
    listed->subject->subjectId = 1;
    listed->subject->title = "英语";
    listed->subSubject = MVCourseSubSubjectModel::create();
    listed->subSubject->subsubjectId = 11;
    listed->subSubject->title = "口语";
    // Title and price differ from the listed course and the category numbers do not, so the old
    // subject still fits.
    json changed = courseJson(1, "A2");
    changed["price"] = 5000;
    service->on(apiPath("ugc/curriculum/change"),
                FakeReply::envelope({{"ent", {{"info", changed}}}, {"ext", {{"users", users()}}}}));
    NotificationRecorder recorder({kMVTeacherCourseManagerUpdatedNotification});
    std::shared_ptr<MVCourseInfoModel> result;
    store()->updateCourseWithCourseId(
        1, "A2", "brief", 3600, 5000, 1, 11, {}, nullptr, [&](const auto& course) { result = course; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return result != nullptr; }));
    // Pointer equality: holders of the listed course see the new title and price without fetching
    // it again.
    EXPECT_EQ(result, listed);
    EXPECT_EQ(listed->title.value_or(""), "A2");
    EXPECT_EQ(listed->price, 5000);
    ASSERT_TRUE(listed->subject);
    EXPECT_EQ(listed->subject->title.value_or(""), "英语");
    ASSERT_TRUE(listed->subSubject);
    EXPECT_EQ(listed->subSubject->title.value_or(""), "口语");
    EXPECT_EQ(ownParameters("ugc/curriculum/change").value("kid", 0), 1);
    EXPECT_EQ(recorder.size(), 1u);

    // A server failure hands on its message and changes nothing.
    service->on(apiPath("ugc/curriculum/change"), FakeReply::envelope({}, 3, "只能管理自己的课程"));
    std::optional<std::string> failed;
    store()->updateCourseWithCourseId(1, "A3", "b", 3600, 1, 1, 11, {}, nullptr, nullptr,
                                      [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, "只能管理自己的课程");
    // The title A3 was sent but refused, so the listed course must still have the one from the
    // successful change.
    EXPECT_EQ(listed->title.value_or(""), "A2");
}

// Course 40 is not on the loaded page, so the store asks the detail path for its owner before it
// uploads or changes anything.
TEST_F(TeacherCourseStoreTest, ACourseNotListedIsLookedUpAndOnlyTheOwnerChangesIt) {
    loadFirstPage(page({courseJson(1, "A")}, 1, true));
    struct Case {
        const char* name;
        int64_t owner;
        bool found;
        bool changes;
    };
    // With account 1001, the first case finds owner 1001 and goes on to the change, the second
    // finds owner 2002 and stops, and the third stops because the lookup itself fails.
    for (const Case& c :
         {Case{"own course on a later page", kTeacher, true, true}, Case{"another teacher's course", 2002, true, false},
          Case{"course the service does not give", kTeacher, false, false}}) {
        SCOPED_TRACE(c.name);
        // The request counts below are per case, so the log must not carry over from the one
        // before.
        service->clearLog();
        if (c.found)
            service->on(apiPath("ugc/curriculum/detail"),
                        FakeReply::envelope({{"ent", {{"info", courseJson(40, "Far", c.owner)}}}}));
        else
            service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope({}, 2, "该课程已下架"));
        service->on(apiPath("ugc/curriculum/change"),
                    FakeReply::envelope({{"ent", {{"info", courseJson(40, "Far2", c.owner)}}}}));
        std::shared_ptr<MVCourseInfoModel> result;
        std::optional<std::string> failed;
        // Real pictures are passed so that an upload started ahead of the owner check would be
        // noticed.
        store()->updateCourseWithCourseId(
            40, "Far2", "b", 3600, 100, 1, 11, images(), nullptr, [&](const auto& course) { result = course; },
            [&](const QBError& error) { failed = error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return result || failed; }));
        runUntilIdle();
        if (c.changes) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->title.value_or(""), "Far2");
            EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/change")).size(), 1u);
        } else {
            // Both refusals end with the store's own text; in the third case the service's message
            // is not handed on.
            EXPECT_EQ(failed.value_or(""), "edit course error");
            EXPECT_TRUE(service->requestsTo(apiPath("upload/photo")).empty());
            EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/change")).empty());
        }
        // Even a successful change does not add the course to the list, which holds just the
        // fetched page.
        EXPECT_EQ(ids(), "1");
    }
}

TEST_F(TeacherCourseStoreTest, DeletingLowersTheCountEvenForACourseNotListed) {
    loadFirstPage(page({courseJson(1, "A"), courseJson(2, "B")}, 2, false));
    // Matches the two deletions below: 2 - 1 - 1 = 0, although just one of the two courses is
    // listed.
    MVTeacherProfileManager::sharedManager()->setCourseCount(2);
    service->on(apiPath("ugc/curriculum/del"), FakeReply::envelope());
    // Gathers the results of all three deletions, so the test can wait by their number.
    std::vector<std::pair<bool, std::optional<std::string>>> finished;
    auto finish = [&](bool ok, const std::optional<std::string>& message) { finished.emplace_back(ok, message); };
    store()->deleteCourse(store()->courses()[0], finish);
    // Has an id that no page contained; the service still confirms its deletion, so it has to
    // count.
    auto stranger = MVCourseInfoModel::create();
    stranger->courseId = 77;
    store()->deleteCourse(stranger, finish);
    ASSERT_TRUE(loop().runUntil([&] { return finished.size() == 2; }));
    // A success carries no message at all, which is different from an empty one.
    EXPECT_EQ(finished[0], std::make_pair(true, std::optional<std::string>()));
    EXPECT_EQ(finished[1], std::make_pair(true, std::optional<std::string>()));
    EXPECT_EQ(ids(), "2");
    EXPECT_EQ(MVTeacherProfileManager::sharedManager()->courseCount(), 0);

    service->on(apiPath("ugc/curriculum/del"), FakeReply::envelope({}, 3, "不能删除"));
    store()->deleteCourse(store()->courses()[0], finish);
    ASSERT_TRUE(loop().runUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished[2], std::make_pair(false, std::optional<std::string>("不能删除")));
    // The refused course stays listed, as removal depends on the service agreeing.
    EXPECT_EQ(ids(), "2");
}

// The count the course list shows in its title: a deletion at 0 leaves 0, a creation at the top stays there.
TEST_F(TeacherCourseStoreTest, TheCourseCountNeitherGoesBelowZeroNorWraps) {
    // Adding one to this value would overflow a signed integer, which C++ leaves undefined, so the
    // limit has to be tested before the addition.
    constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
    service->on(apiPath("ugc/curriculum/del"), FakeReply::envelope());
    service->on(apiPath("ugc/curriculum/add"),
                FakeReply::envelope({{"ent", {{"info", courseJson(9, "New")}}}, {"ext", {{"users", users()}}}}));
    struct Case {
        int64_t before;
        bool create;
        // A negative count is treated as 0 before the step: -3 gives 0 after a deletion and 0 + 1
        // = 1 after a creation. One below the top may still rise by one.
        int64_t after;
    } cases[] = {{0, false, 0},      {-3, false, 0},         {1, false, 0},
                 {kTop, true, kTop}, {kTop - 1, true, kTop}, {-3, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + (c.create ? " create" : " delete"));
        MVTeacherProfileManager::sharedManager()->setCourseCount(c.before);
        bool done = false;
        if (c.create) {
            store()->createCourseWithTitle(
                "New", "brief", 3600, 100, 1, 11, {}, nullptr, [&](const auto&) { done = true; },
                [&](const QBError& error) {
                    // Reports the failure and still ends the wait, so a refused create shows its
                    // message instead of a timeout.
                    ADD_FAILURE() << error.errMessage.value_or("");
                    done = true;
                });
        } else {
            auto course = MVCourseInfoModel::create();
            // Not a listed course, so the count is tested apart from any change to the list.
            course->courseId = 77;
            store()->deleteCourse(course, [&](bool, const std::optional<std::string>&) { done = true; });
        }
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        EXPECT_EQ(MVTeacherProfileManager::sharedManager()->courseCount(), c.after);
    }
}

TEST_F(TeacherCourseStoreTest, APinRefetchesAndEndsEvenWhenTheRefetchFails) {
    loadFirstPage(page({courseJson(1, "A"), courseJson(2, "B")}, 2, false));
    service->on(apiPath("ugc/curriculum/top"), FakeReply::envelope());
    // Replaces the first page's reply with the new order, which is the only way the test's list
    // can come to read "2 1".
    service->on(apiPath("ugc/curriculum/get"),
                FakeReply::envelope(page({courseJson(2, "B"), courseJson(1, "A")}, 2, false)));
    NotificationRecorder recorder({kMVTeacherCourseManagerUpdatedNotification});
    int succeeded = 0;
    store()->setCourseUpWithCourseId(
        2, [&] { ++succeeded; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return succeeded == 1; }));
    EXPECT_EQ(ids(), "2 1");
    // One notification comes with the re-fetched page and one with the end of the pin; the failing
    // re-fetch below leaves just the second.
    EXPECT_EQ(recorder.size(), 2u);

    // The re-fetch fails: the list stays, the notification still comes and the caller hears success.
    recorder.clear();
    service->on(apiPath("ugc/curriculum/get"), FakeReply::envelope({}, 5, "busy"));
    store()->setCourseUpWithCourseId(
        1, [&] { ++succeeded; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return succeeded == 2; }));
    EXPECT_EQ(ids(), "2 1");
    EXPECT_EQ(recorder.size(), 1u);

    // A refused pin fetches nothing.
    service->clearLog();
    service->on(apiPath("ugc/curriculum/top"), FakeReply::envelope({}, 3, "no"));
    std::optional<std::string> failed;
    store()->setCourseUpWithCourseId(1, nullptr, [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    // Lets a fetch that was wrongly started after the refusal reach the log before it is checked.
    runUntilIdle();
    EXPECT_EQ(*failed, "no");
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/get")).empty());
}

TEST_F(TeacherCourseStoreTest, PauseAndResumeReachTheFileBeforeARestart) {
    loadFirstPage(page({courseJson(1, "A")}, 1, false));
    service->on(apiPath("ugc/curriculum/setshut"), FakeReply::envelope());
    int done = 0;
    store()->closeCourseWithCourseId(
        1, [&] { ++done; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done == 1; }));
    // Pausing and resuming share one path and differ in the shut flag.
    EXPECT_EQ(ownParameters("ugc/curriculum/setshut"), json({{"kid", 1}, {"shut", true}}));
    EXPECT_TRUE(store()->courses()[0]->isShut);
    // The write to the file is delayed, so the clock has to pass the delay before the store is
    // dropped.
    advance(1.1);
    dropStore();
    EXPECT_TRUE(store()->courses()[0]->isShut);

    // Runs on the store rebuilt from the file, so resuming also proves that a reloaded course can
    // be changed.
    store()->openCourseWithCourseId(
        1, [&] { ++done; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done == 2; }));
    EXPECT_EQ(ownParameters("ugc/curriculum/setshut", 1), json({{"kid", 1}, {"shut", false}}));
    advance(1.1);
    dropStore();
    EXPECT_FALSE(store()->courses()[0]->isShut);
}

TEST_F(TeacherCourseStoreTest, AnAccountChangeShowsThatAccountsCachedListWithoutARequest) {
    loadFirstPage(page({courseJson(1, "A")}, 1, false));
    // Lets the first account's list reach its file, from which it is shown again after the second
    // switch.
    advance(1.1);
    service->clearLog();
    NotificationRecorder recorder({kMVTeacherCourseManagerUpdatedNotification});
    account->switchTo(2002);
    // Account 2002 has no cached list, so the first teacher's course must disappear at once.
    EXPECT_EQ(ids(), "");
    // A single switch posts the notification twice, so listeners have to cope with being called
    // again for the same change.
    EXPECT_EQ(recorder.size(), 2u);

    // A page asked for by this account that arrives after the next change stays out of the next one's list.
    service->on(apiPath("ugc/curriculum/get"), FakeReply::envelope(page({courseJson(5, "Late")}, 1, false)));
    // Has three states: empty while the request is pending, true after success and false after an
    // error.
    std::optional<bool> ended;
    store()->getListAtFirst(
        true, [&] { ended = true; }, [&](const QBError&) { ended = false; });
    // Switches before the loop runs, so the reply asked for under 2002 arrives when 1001 is signed
    // in again.
    account->switchTo(kTeacher);
    EXPECT_EQ(ids(), "1");
    ASSERT_TRUE(loop().runUntil([&] { return ended.has_value(); }));
    // The overtaken request ends through its error callback, so its caller is not left waiting.
    EXPECT_FALSE(*ended);
    EXPECT_EQ(ids(), "1");
    // This one is the explicit fetch; neither switch sent a request of its own.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/get")).size(), 1u);
}

} // namespace
