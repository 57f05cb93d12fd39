// The recommended teacher list: its request keys, the per-account last filters, the reply hook, the file it
// keeps and the evaluation-teacher request.

#include "Modules/ShellTest.h"
#include "support/NotificationRecorder.h"

#include "Discovery/MVRecommendUserListModel.h"

#include "MainStores/MVUserParameterManager.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBPendingSaves.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The name is made from the id, so teacher 3 is called T3 and the tests can tell teachers apart by
// id alone. The person sits under user_info, as in the pages the model reads.
json teacherJson(int64_t mid) {
    return {{"user_info", {{"id", mid}, {"name", "T" + std::to_string(mid)}}}, {"label", {{"label", "1"}}}};
}

// One list reply: the paging state and the items go under ent, while extra is merged in at the top
// level, beside ent. The merge is shallow, so an extra that had its own ent would replace the
// whole page.
json page(const std::vector<int64_t>& mids, bool more, int64_t offset, json extra = json::object()) {
    // Made an array explicitly, because a default json is null and an empty page would then carry
    // null instead of an empty list.
    json items = json::array();
    for (auto mid : mids)
        items.push_back(teacherJson(mid));
    json data = {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}};
    data.update(extra);
    return data;
}

class RecommendUserListTest : public ShellTest {
protected:
    static std::string listPath() { return apiPath(MVRecommendUserListModel::kPath); }

    // Requests a page and runs the loop until its reply was applied; answers the failure, if any.
    std::optional<QBError> load(const std::shared_ptr<MVRecommendUserListModel>& model, bool first) {
        // Both callbacks set done, so the wait ends on success and on failure alike. An empty
        // result means the page was applied, which is why callers write ASSERT_FALSE(load(...))
        // for a page that should succeed.
        bool done = false;
        std::optional<QBError> failure;
        model->getListAtFirst(
            first, [&] { done = true; },
            [&](const QBError& error) {
                failure = error;
                done = true;
            });
        // EXPECT and not ASSERT, since the fatal form returns without a value and does not compile
        // in a function that returns one. A wait that gives up marks the test as failed here,
        // though the result is still empty.
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return failure;
    }

    static std::vector<int64_t> mids(const MVRecommendUserListModel& model) {
        std::vector<int64_t> mids;
        for (const auto& teacher : model.teachers())
            mids.push_back(teacher->mid);
        return mids;
    }

    // The save queue is drained first, so the hook is not replaced while a write on the other
    // thread may be calling it. The base class takes its own set-up down last.
    void TearDown() override {
        MVRecommendUserListModel::waitForListSaves();
        MVRecommendUserListModel::saveQueueHook = nullptr;
        ShellTest::TearDown();
    }

    // The file once the save queue has written what it was handed.
    static json savedFile(const std::filesystem::path& path) {
        // The file is written on another thread. Reading without this wait could find the bytes of
        // an earlier write, or no file yet.
        MVRecommendUserListModel::waitForListSaves();
        auto bytes = platform::readFile(path);
        // No file gives a null json. savedMids turns that into an empty list, because contains()
        // answers false for anything but an object.
        return bytes ? platform::parseJson(*bytes) : json();
    }
    static std::filesystem::path generalFile() { return platform::Sandbox::documents() / "MVRecommendUserListModel"; }
    // In the file the id is the mid of each entry itself, not an id under user_info as in a reply.
    // An entry without one reads as 0, so the comparison fails visibly instead of throwing.
    static std::vector<int64_t> savedMids(const json& file) {
        std::vector<int64_t> mids;
        if (file.contains("list"))
            for (const auto& item : file["list"])
                mids.push_back(item.value("mid", int64_t(0)));
        return mids;
    }
};

} // namespace

// One model goes through the steps in order, and the filters it records carry over from step to
// step. Moving or removing a step therefore changes what last_labels has to be in the steps after
// it.
TEST_F(RecommendUserListTest, RequestKeysFollowFilterKidsFormAndSignedInAccount) {
    // An empty labels or lastLabels means that the key has to be absent from the request, which is
    // different from being sent as null or as an empty list.
    struct Step {
        const char* what;
        int64_t mid;
        bool kids;
        std::vector<std::string> filter;
        int64_t rank;
        std::optional<json> labels;
        std::optional<json> lastLabels;
    };
    // In the second step last_labels already equals labels: the filter is recorded before the
    // request body is made, so it shows up in the very request that first uses it. The fourth step
    // gets nothing from account 7, and the last finds a and b again after the kids form used c.
    const std::vector<Step> steps = {
        {"no entry, no filter", 7, false, {}, 0, std::nullopt, std::nullopt},
        {"two labels recorded", 7, false, {"a", "b"}, 2, json{"a", "b"}, json{"a", "b"}},
        {"unfiltered keeps the record", 7, false, {}, 1, std::nullopt, json{"a", "b"}},
        {"another account has none", 8, false, {}, 0, std::nullopt, std::nullopt},
        {"kids form never filters", 7, true, {"c"}, 3, std::nullopt, std::nullopt},
        {"first account's entry stays", 7, false, {}, 0, std::nullopt, json{"a", "b"}},
    };
    // A reply set with on() answers each request to its path, so one registration serves the whole
    // table. The tests below use enqueue() where the replies have to differ from page to page.
    service->on(listPath(), FakeReply::envelope(page({}, false, 0)));
    service->on(apiPath(MVRecommendUserListModel::kKidsPath), FakeReply::envelope(page({}, false, 0)));
    auto model = MVRecommendUserListModel::create();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The account changes under a living model, so the recorded filter has to be looked up by
        // the account signed in at the time of the request, not by the one the model was made
        // under.
        account->switchTo(step.mid);
        model->setKids(step.kids);
        model->setFilterLabels(step.filter);
        model->setSortRank(step.rank);
        // Cleared before each load, so that the single request expected below is this step's own.
        service->clearLog();
        ASSERT_FALSE(load(model, true));
        auto sent = service->requestsTo(
            apiPath(step.kids ? MVRecommendUserListModel::kKidsPath : MVRecommendUserListModel::kPath));
        ASSERT_EQ(sent.size(), 1u);
        const json& body = *sent[0].json;
        EXPECT_EQ(body.at("offset"), 0);
        EXPECT_EQ(body.at("rank"), step.rank);
        EXPECT_EQ(body.at("limit"), 24);
        // Turning an absent key into nullopt keeps it apart from a key sent as null: the latter
        // would be an optional that holds a json, and would not compare equal to nullopt.
        EXPECT_EQ(body.contains("labels") ? std::optional<json>(body["labels"]) : std::nullopt, step.labels);
        EXPECT_EQ(body.contains("last_labels") ? std::optional<json>(body["last_labels"]) : std::nullopt,
                  step.lastLabels);
    }
    // The kids form recorded nothing; each general account only its own filter.
    EXPECT_EQ(model->lastFilterLabelsDic().size(), 1u);
    // Account 8 loaded without a filter and has no entry, not even an empty one. The c chosen in
    // the kids form did not overwrite what account 7 had recorded.
    EXPECT_EQ(model->lastFilterLabelsDic().at("7"), (std::vector<std::string>{"a", "b"}));
}

// The filtered page is loaded first because that load records the label under account 7. The
// evaluation request is then made twice on the same model, changing just the form.
TEST_F(RecommendUserListTest, EvaluationRequestCarriesTheAccountsLastLabelsButNotInTheKidsForm) {
    service->on(listPath(), FakeReply::envelope(page({}, false, 0)));
    // The code -2 makes the request fail, so its message tells when the reply has come. What the
    // test looks at is the body that was sent.
    service->on(apiPath("recommend/evalutea"), FakeReply::envelope({}, -2, "none"));
    account->switchTo(7);
    auto model = MVRecommendUserListModel::create();
    model->setFilterLabels({"a"});
    ASSERT_FALSE(load(model, true));

    for (bool kids : {false, true}) {
        model->setKids(kids);
        std::optional<std::string> message;
        model->getEvaluationChanceTeacherWithSuccess(
            nullptr, [&](const QBError& error) { message = error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
        EXPECT_EQ(message, "none");
        // The log is not cleared between the two passes, so it holds one request more in the
        // second, and back() is the one of the current pass.
        auto sent = service->requestsTo(apiPath("recommend/evalutea"));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().json->contains("labels"), !kids) << kids;
        if (!kids) {
            // In braces, json{"a"} is the array with one element, not the string a, so this asks
            // for a list even when there is a single label.
            EXPECT_EQ(sent.back().json->at("labels"), json{"a"});
        }
    }
}

// The reply names the teacher by id alone, and the person with that id is looked up among
// ext.users. Teacher 9 is put second in the list, so taking the first user would give Other and
// fail.
TEST_F(RecommendUserListTest, EvaluationTeacherIsTheListedUserWithTheDealPriceAsDouble) {
    const json users = json::array({{{"id", 5}, {"name", "Other"}}, {{"id", 9}, {"name", "Eve"}, {"gov", 0x10000}}});
    struct Case {
        const char* what;
        json data;
        bool found;
    };
    const std::vector<Case> cases = {
        {"listed teacher", {{"ent", {{"teacher", 9}, {"price", 1.1}}}, {"ext", {{"users", users}}}}, true},
        {"teacher not among the users",
         {{"ent", {{"teacher", 4}, {"price", 1.1}}}, {"ext", {{"users", users}}}},
         false},
        {"no users", {{"ent", {{"teacher", 9}, {"price", 1.1}}}}, false},
    };
    auto model = MVRecommendUserListModel::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the reply again for the same path replaces the one of the case before, so each
        // case is answered with its own data.
        service->on(apiPath("recommend/evalutea"), FakeReply::envelope(c.data));
        std::shared_ptr<MVTeacherModel> teacher;
        std::optional<std::string> message;
        model->getEvaluationChanceTeacherWithSuccess(
            [&](auto t) { teacher = std::move(t); },
            [&](const QBError& error) { message = error.errMessage.value_or(""); });
        // Handing a null teacher to the success callback would set neither variable and the wait
        // would fail. A teacher that is not found has to arrive through the failure callback.
        ASSERT_TRUE(loop().runUntil([&] { return teacher || message; }));
        ASSERT_EQ(teacher != nullptr, c.found);
        if (teacher) {
            EXPECT_EQ(teacher->mid, 9);
            EXPECT_EQ(teacher->name, "Eve");
            EXPECT_EQ(teacher->signedType(), 1);
            EXPECT_EQ(teacher->dealPrice, 1.1); // not 1.100000023841858 through float
        }
    }
}

TEST_F(RecommendUserListTest, PagesDropRepeatedTeachersAndReadEvaluOnlyOnAnExplicitFirstPage) {
    // An empty first page offering the evaluation, then a second page that says no more offer: the flag
    // belongs to the first page even though the list was still empty when the second came.
    service->enqueue(listPath(), FakeReply::envelope(page({}, true, 0, {{"evalu", true}})));
    // Repeats are looked for in the list as it stood before the page. {1, 2, 2} meets an empty
    // list and stays whole, with its double 2, while the next page {2, 3, 1, 4} loses 2 and 1 and
    // adds 3 and 4.
    service->enqueue(listPath(), FakeReply::envelope(page({1, 2, 2}, true, 3, {{"evalu", false}})));
    service->enqueue(listPath(), FakeReply::envelope(page({2, 3, 1, 4}, false, 7, {{"evalu", false}})));
    auto model = MVRecommendUserListModel::create();
    ASSERT_FALSE(load(model, true));
    EXPECT_TRUE(model->hasEvaluationChance());
    ASSERT_FALSE(load(model, false));
    EXPECT_TRUE(model->hasEvaluationChance());
    EXPECT_EQ(mids(*model), (std::vector<int64_t>{1, 2, 2}));
    ASSERT_FALSE(load(model, false));
    EXPECT_EQ(mids(*model), (std::vector<int64_t>{1, 2, 2, 3, 4}));
    EXPECT_FALSE(model->hasMore());
    EXPECT_TRUE(model->hasEvaluationChance());

    // A failed first page keeps the list, the paging state and the flag.
    service->enqueue(listPath(), FakeReply::envelope({}, -5, "busy"));
    auto failure = load(model, true);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errMessage, "busy");
    EXPECT_EQ(mids(*model), (std::vector<int64_t>{1, 2, 2, 3, 4}));
    // The offset is the one the service gave with its last good page, 7, and not the length of the
    // list, which is 5 after the repeats were dropped.
    EXPECT_EQ(model->offset(), 7);
    EXPECT_TRUE(model->hasEvaluationChance());

    // A new first page replaces the list, whatever it held.
    service->enqueue(listPath(), FakeReply::envelope(page({4}, false, 1)));
    // Teacher 4 was in the old list too and still appears: a first page is not compared with the
    // list it replaces.
    ASSERT_FALSE(load(model, true));
    EXPECT_EQ(mids(*model), (std::vector<int64_t>{4}));
    // This page has no evalu key at all, and on a first page that reads as no offer, so the true
    // from earlier does not linger.
    EXPECT_FALSE(model->hasEvaluationChance());
}

TEST_F(RecommendUserListTest, CourseUpdateTimeChangesOnlyForANewPositiveValue) {
    // The cases start from a stored time of 500. A value counts when it is a number, above zero
    // and different from that: 900 does, while the text "900" is not converted.
    struct Case {
        const char* what;
        std::optional<json> currinotify;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false},      {"zero", json(0), false},     {"negative", json(-4), false},
        {"same as stored", json(500), false}, {"text", json("900"), false}, {"new", json(900), true},
    };
    auto parameters = MVUserParameterManager::sharedManager();
    auto model = MVRecommendUserListModel::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The parameter manager is shared, so its time and both flags are set back for each case.
        // Otherwise the result of one case would be the starting point of the next.
        parameters->setCourseUpdateTime(500);
        parameters->setCourseTabHasNew(false);
        parameters->setCourseCellHasNew(false);
        json extra = json::object();
        if (c.currinotify)
            extra["currinotify"] = *c.currinotify;
        service->on(listPath(), FakeReply::envelope(page({1}, false, 1, extra)));
        // Made anew for each case and before the load, so its count covers the notifications of
        // this page alone.
        testing_support::NotificationRecorder recorder({kRecommendCourseStatusChangedNotification});
        ASSERT_FALSE(load(model, true));
        EXPECT_EQ(parameters->courseUpdateTime(), c.changes ? 900 : 500);
        EXPECT_EQ(parameters->courseTabHasNew(), c.changes);
        EXPECT_EQ(parameters->courseCellHasNew(), c.changes);
        EXPECT_EQ(recorder.count(kRecommendCourseStatusChangedNotification), c.changes ? 1u : 0u);
    }
}

// Two things share the file under different rules. The list with its hasMore and offset is written
// while it holds nothing but unfiltered pages at rank 0; the recorded filters are written whatever
// list is shown. Each part of the test builds on the file that the part before it left.
TEST_F(RecommendUserListTest, FileKeepsTheUnfilteredListAndEveryAccountsFilters) {
    account->switchTo(7);
    auto home = MVRecommendUserListModel::modelFromDiskForKids(false);

    // Unfiltered pages at rank 0 are written at once, every page.
    service->enqueue(listPath(), FakeReply::envelope(page({1, 2}, true, 2)));
    service->enqueue(listPath(), FakeReply::envelope(page({3}, true, 3)));
    ASSERT_FALSE(load(home, true));
    EXPECT_EQ(savedMids(savedFile(generalFile())), (std::vector<int64_t>{1, 2}));
    ASSERT_FALSE(load(home, false));
    EXPECT_EQ(savedMids(savedFile(generalFile())), (std::vector<int64_t>{1, 2, 3}));

    // A filter is recorded and saved after the debounce, but the filtered list never reaches the file; nor does
    // a re-sorted one, nor an unfiltered page added to a filtered list.
    home->setFilterLabels({"a"});
    service->enqueue(listPath(), FakeReply::envelope(page({8, 9}, true, 2)));
    ASSERT_FALSE(load(home, true));
    home->setFilterLabels({});
    // The filter is already cleared here, but the page is not a first one, so 10 joins the
    // filtered 8 and 9. Looking at the current filter alone would let this mixed list into the
    // file.
    service->enqueue(listPath(), FakeReply::envelope(page({10}, true, 3)));
    ASSERT_FALSE(load(home, false));
    home->setSortRank(MVTeacherSortRankPrice);
    service->enqueue(listPath(), FakeReply::envelope(page({6}, true, 1)));
    ASSERT_FALSE(load(home, true));
    // Two waits are needed: moving the clock past the debounce hands the write over, and savedFile
    // then waits until the save queue has carried it out.
    advance(1.5);
    json file = savedFile(generalFile());
    EXPECT_EQ(savedMids(file), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(file["hasMore"], true);
    // Paging state and list stay together in the file: 3 came with the saved page {3}, whereas the
    // last page loaded, the re-sorted one, gave 1.
    EXPECT_EQ(file["offset"], 3);
    EXPECT_EQ(file["lastFilterLabelsDic"], (json{{"7", {"a"}}}));

    // A second account's filter joins the first's.
    account->switchTo(8);
    // The rank is back at its default, so the filter b is what keeps teacher 5 out of the file
    // this time.
    home->setSortRank(MVTeacherSortRankDefault);
    home->setFilterLabels({"b"});
    service->enqueue(listPath(), FakeReply::envelope(page({5}, false, 1)));
    ASSERT_FALSE(load(home, true));
    advance(1.5);
    EXPECT_EQ(savedFile(generalFile())["lastFilterLabelsDic"], (json{{"7", {"a"}}, {"8", {"b"}}}));

    // A model made for one screen leaves the file alone.
    auto tagGrid = MVRecommendUserListModel::create();
    tagGrid->setSavesToDisk(false);
    // Account 8 is still signed in, so if this model saved, t would take the place of b in the
    // file.
    tagGrid->setFilterLabels({"t"});
    service->enqueue(listPath(), FakeReply::envelope(page({11}, false, 1)));
    ASSERT_FALSE(load(tagGrid, true));
    advance(1.5);
    file = savedFile(generalFile());
    EXPECT_EQ(savedMids(file), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(file["lastFilterLabelsDic"], (json{{"7", {"a"}}, {"8", {"b"}}}));

    // Back to no filter at rank 0: the next page is written.
    home->setFilterLabels({});
    service->enqueue(listPath(), FakeReply::envelope(page({4}, false, 1)));
    // As a first page this replaces the filtered list as a whole, and the list is again one that
    // may be written.
    ASSERT_FALSE(load(home, true));
    EXPECT_EQ(savedMids(savedFile(generalFile())), (std::vector<int64_t>{4}));

    // Read back: the saved list shows first, and the filters of both accounts are there.
    auto reloaded = MVRecommendUserListModel::modelFromDiskForKids(false);
    EXPECT_EQ(mids(*reloaded), (std::vector<int64_t>{4}));
    EXPECT_EQ(reloaded->lastFilterLabelsDic().size(), 2u);
    // Answers for the account signed in, which is 8. Its b is still there although the filter was
    // cleared before the last page: clearing stops the filtering and leaves the record.
    EXPECT_EQ(reloaded->getLastFilterLabels(), (std::vector<std::string>{"b"}));
}

// The two forms are told apart by request path and by file name. The last check makes a new model
// and requests nothing, so its teacher can come from the kids file alone.
TEST_F(RecommendUserListTest, KidsFormWritesItsOwnFile) {
    auto kids = MVRecommendUserListModel::modelFromDiskForKids(true);
    EXPECT_EQ(kids->path(), "recommend/filtlabels/junior");
    service->on(apiPath(MVRecommendUserListModel::kKidsPath), FakeReply::envelope(page({1}, false, 1)));
    ASSERT_FALSE(load(kids, true));
    EXPECT_EQ(savedMids(savedFile(platform::Sandbox::documents() / "RecommendUsers_Kids")), (std::vector<int64_t>{1}));
    EXPECT_FALSE(std::filesystem::exists(generalFile()));
    EXPECT_EQ(mids(*MVRecommendUserListModel::modelFromDiskForKids(true)), (std::vector<int64_t>{1}));
}

TEST_F(RecommendUserListTest, LoadKeepsTheFiltersWhenTheStoredDictionaryIsNotOne) {
    // Written by hand before the model is made, with an array where the dictionary belongs. The
    // one field of the wrong type must not cost the list that stands beside it.
    ASSERT_TRUE(platform::writeFileAtomically(generalFile(),
                                              R"({"list":[{"mid":3}],"hasMore":true,"offset":1,
                                                  "lastFilterLabelsDic":["a"]})"));
    auto model = MVRecommendUserListModel::modelFromDiskForKids(false);
    EXPECT_EQ(mids(*model), (std::vector<int64_t>{3}));
    EXPECT_TRUE(model->lastFilterLabelsDic().empty());
}

// The file's bytes are those of the model's stored form, though each teacher's form is made only once, when its
// page comes: quotes, escapes, line breaks, emoji and nested values included.
TEST_F(RecommendUserListTest, TheFileHoldsTheStoredFormsBytesPageAfterPage) {
    account->switchTo(7);
    auto home = MVRecommendUserListModel::modelFromDiskForKids(false);
    // A label with a quote is recorded through a filtered page first, so the dictionary in the
    // file needs escaping too, not just the teachers.
    home->setFilterLabels({"a\"b"});
    service->enqueue(listPath(), FakeReply::envelope(page({20}, true, 1)));
    ASSERT_FALSE(load(home, true));
    home->setFilterLabels({});
    json odd = teacherJson(2);
    odd["user_info"]["name"] = "T\"2\"\n\u6587 \xF0\x9F\x98\x80";
    odd["user_info"]["sign"] = "tab\t bell\u0007 slash / back \\\\ end";
    odd["ulabels"] = json::array({{{"label", "1"}, {"name", "\u53d1\u97f3"}}});
    const std::vector<json> pages = {
        {{"ent", {{"offset", 2}, {"more", true}, {"items", {teacherJson(1), odd}}}}},
        page({3, 4, 5}, true, 5),
        page({6}, false, 6),
    };
    // The first round asks for a first page, which replaces the filtered teacher 20 and makes the
    // list one that is saved. The other rounds add to it, so the file is checked after each
    // growth.
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        service->enqueue(listPath(), FakeReply::envelope(pages[i]));
        ASSERT_FALSE(load(home, i == 0));
        MVRecommendUserListModel::waitForListSaves();
        const auto bytes = platform::readFile(generalFile());
        ASSERT_TRUE(bytes);
        // Bytes are compared, not parsed values, so the order of keys, the spacing and the manner
        // of escaping have to agree as well.
        EXPECT_EQ(*bytes, home->propertyJSONDataForSaving());
        EXPECT_EQ(*bytes, home->listFileText());
    }
    EXPECT_EQ(savedMids(savedFile(generalFile())), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));

    // Read back, the list is written as the stored form has it too.
    auto reloaded = MVRecommendUserListModel::modelFromDiskForKids(false);
    EXPECT_EQ(mids(*reloaded), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    // No page came to this model: its teachers were read from the file, and their stored forms
    // have to be there all the same.
    EXPECT_EQ(reloaded->listFileText(), reloaded->propertyJSONDataForSaving());
}

// The file is written on the save queue while the main run loop goes on: pages that come while one write is under
// way leave one more write, of the newest list, and the end of the process waits for it.
TEST_F(RecommendUserListTest, PagesAreWrittenOffTheMainLoopAndFoldIntoTheNewestWrite) {
    std::mutex mutex;
    std::condition_variable changed;
    // held and writers are used by both threads and guarded by the mutex. writers gets one entry
    // for each write that starts, so its size is the number of writes.
    bool held = true;
    std::vector<std::thread::id> writers;
    // Runs on the save queue when a write starts: it notes the thread, wakes the test and then
    // blocks until held is false. Once that has happened, later writes pass straight through.
    MVRecommendUserListModel::saveQueueHook = [&] {
        // A unique_lock, because the wait below has to give the mutex up while it blocks. The test
        // could not look at writers otherwise.
        std::unique_lock lock(mutex);
        writers.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
    };
    auto home = MVRecommendUserListModel::modelFromDiskForKids(false);
    service->enqueue(listPath(), FakeReply::envelope(page({1}, true, 1)));
    ASSERT_FALSE(load(home, true));
    {
        std::unique_lock lock(mutex);
        // The first write has to be inside the hook before more pages come. Otherwise they might
        // fold into that write and the count would be 1. The limit of ten seconds turns a write
        // that never starts into a failure instead of a hang.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return writers.size() == 1; }));
    }
    // The first write is held on the queue; the pages still come in and are shown.
    for (int64_t mid = 2; mid <= 4; ++mid) {
        service->enqueue(listPath(), FakeReply::envelope(page({mid}, mid < 4, mid)));
        // This load finishing while the write is still blocked is the proof that the main loop
        // does not wait for the disk.
        ASSERT_FALSE(load(home, false));
    }
    EXPECT_EQ(mids(*home), (std::vector<int64_t>{1, 2, 3, 4}));
    {
        // The lock ends with this block. Holding it during the flush below would deadlock: the
        // hook needs the mutex to return from its wait, and the flush waits for the hook.
        std::lock_guard lock(mutex);
        held = false;
    }
    changed.notify_all();
    QBPendingSaves::flushAll();
    // Four pages came, but two writes are enough: the held one with {1} and a single one after it
    // with {1, 2, 3, 4}. The flush has ended the writing, so writers is read without the lock.
    EXPECT_EQ(writers.size(), 2u) << "the writes overtaken while one was under way were not dropped";
    for (auto id : writers)
        EXPECT_NE(id, std::this_thread::get_id()) << "written on the main run loop";
    EXPECT_EQ(savedMids(savedFile(generalFile())), (std::vector<int64_t>{1, 2, 3, 4}));
}
