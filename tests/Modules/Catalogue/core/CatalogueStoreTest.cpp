// The subject store: what it reads from its file, its one refresh per process, and damaged files.

#include "Modules/ShellTest.h"

#include "Catalogue/MVCourseCategoryManager.h"
#include "Catalogue/MVCourseSubjectListModel.h"

#include "platform/Files.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Exercises the shared subject store and the paged list it holds, from a file on disk through one
// refresh to the file saved afterwards. A test writes the file before it first asks for the shared
// manager, because the contents are available at once from then on and the instance stays until
// dropStore. The refresh is answered only while the loop runs, which leaves room to check what
// came from the file alone. Saving follows a second after a successful refresh, so tests advance
// the clock before they read the file back.
class CatalogueStoreTest : public ShellTest {
protected:
    // A new process as far as the store goes.
    static void dropStore() { platform::Shared<MVCourseCategoryManager>::reset(); }

    // A failing ASSERT_TRUE leaves only this helper, so the write error is reported but the
    // calling test carries on.
    static void writeStore(const std::string& bytes) {
        ASSERT_TRUE(platform::writeFileAtomically(MVCourseCategoryManager::storePath(), bytes));
    }
    // The marker keeps an absent file apart from an empty one, which the damaged case without
    // bytes relies on.
    static std::string storeBytes() {
        return platform::readFile(MVCourseCategoryManager::storePath()).value_or("<missing>");
    }

    static json page(json items, int64_t offset, bool more) {
        return {{"ent", {{"offset", offset}, {"more", more}, {"items", std::move(items)}}}};
    }

    size_t catelistRequests() const { return service->requestsTo(apiPath("ugc/curriculum/catelist")).size(); }

    // Counts the answers a list reports.
    struct AnswerCounter : QBListModelDelegate {
        // Successes and failures share one count, since the waiting helper needs to know only that
        // the refresh has ended, and several tests make it fail.
        int answers = 0;
        void getListSuccessWithListModel(const std::shared_ptr<QBListModel>&) override { ++answers; }
        void getListFailureWithListModel(const std::shared_ptr<QBListModel>&, const QBError&) override { ++answers; }
    };

    // The shared store, once its first refresh has been answered (the request is in flight until the loop runs).
    std::shared_ptr<MVCourseCategoryManager> storeAfterRefresh() {
        auto store = MVCourseCategoryManager::sharedManager();
        auto counter = std::make_shared<AnswerCounter>();
        // Joining after sharedManager is early enough, because the answer cannot arrive before the
        // loop runs below.
        store->categories->addDelegate(counter);
        EXPECT_TRUE(loop().runUntil([&] { return counter->answers == 1; }));
        store->categories->removeDelegate(counter.get());
        EXPECT_EQ(catelistRequests(), 1u);
        return store;
    }

    static std::string subjectIds(const MVCourseSubjectListModel& list) {
        std::string text;
        // Order and repeats are preserved, giving text such as "1 3 3". The cast is unchecked and
        // relies on the list holding nothing but subject models.
        for (const auto& item : list.list())
            text +=
                (text.empty() ? "" : " ") + std::to_string(static_cast<const MVCourseSubjectModel&>(*item).subjectId);
        return text;
    }
};

// This is the stored form, with subjectId where server replies have ccid. Id 3 appears twice so
// that tests can see repeats survive loading and the first match win a look-up.
const json kStored = {{"list", json::array({{{"subjectId", 1}, {"title", "口语"}, {"subSubjects", json::array()}},
                                            {{"subjectId", 3}, {"title", "阅读"}},
                                            {{"subjectId", 3}, {"title", "阅读 again"}}})},
                      {"hasMore", false},
                      {"offset", 3}};

} // namespace

TEST_F(CatalogueStoreTest, ReadsItsFileAndRefreshesOncePerProcess) {
    writeStore(kStored.dump());
    service->on(apiPath("ugc/curriculum/catelist"), FakeReply::envelope(nullptr, 9, "down"));
    auto store = MVCourseCategoryManager::sharedManager();
    // The loop has not run yet, so these ids can come only from the file.
    EXPECT_EQ(subjectIds(*store->categories), "1 3 3");
    EXPECT_EQ(store->categoryWithId(3)->title, "阅读");
    EXPECT_FALSE(store->categoryWithId(2));
    EXPECT_FALSE(store->categoryWithId(0));

    EXPECT_EQ(storeAfterRefresh(), store);
    auto sent = service->requestsTo(apiPath("ugc/curriculum/catelist"))[0].json.value_or(json());
    // The refresh starts again at 0 although the file holds offset 3. The default of -1 makes a
    // missing offset fail instead of passing as zero.
    EXPECT_EQ(sent.value("offset", -1), 0);
    EXPECT_EQ(sent.value("version", 0), 1);
    // Five seconds is well past the save delay, so a second request or a save of changed content
    // would have shown by now.
    advance(5);
    runUntilIdle();
    EXPECT_EQ(catelistRequests(), 1u);
    // The failed refresh kept both the list and its file.
    EXPECT_EQ(subjectIds(*store->categories), "1 3 3");
    EXPECT_EQ(json::parse(storeBytes()), kStored);
}

TEST_F(CatalogueStoreTest, ASuccessfulRefreshReplacesListAndFile) {
    writeStore(kStored.dump());
    service->on(apiPath("ugc/curriculum/catelist"),
                FakeReply::envelope(page(json::array({{{"ccid", 2}, {"title", "自然拼读"}}}), 1, false)));
    auto store = storeAfterRefresh();
    // The reply replaces the list rather than adding to it: "1 3 3" becomes "2".
    EXPECT_EQ(subjectIds(*store->categories), "2");
    // The save waits a second.
    EXPECT_EQ(json::parse(storeBytes()), kStored);
    // Just past the one-second delay; running until idle then lets the save finish before the file
    // is read.
    advance(1.1);
    runUntilIdle();
    const json saved = json::parse(storeBytes());
    EXPECT_EQ(saved["list"][0]["subjectId"], 2);
    EXPECT_EQ(saved["hasMore"], false);
    EXPECT_EQ(saved["offset"], 1);

    // A later process reads what was saved.
    dropStore();
    // This refresh is set to fail, so subject 2 can be found only through the saved file.
    service->on(apiPath("ugc/curriculum/catelist"), FakeReply::envelope(nullptr, 9, "down"));
    EXPECT_EQ(MVCourseCategoryManager::sharedManager()->categoryWithId(2)->title, "自然拼读");
}

TEST_F(CatalogueStoreTest, ADamagedFileReadsAsEmptyAndStaysUntilARefreshReplacesIt) {
    // The cases cover text cut off midway, bytes that are not valid UTF-8, valid JSON of the wrong
    // shape with the largest signed 64-bit offset, nesting deep enough to exhaust a recursive
    // reader's stack, and no bytes at all.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not JSON", "{\"list\": [{\"subjectId\": 1"},
        {"not UTF-8", std::string("{\"list\":[{\"subjectId\":1,\"title\":\"\xff\xfe\"}]}")},
        {"an array", "[1, 2, 3]"},
        {"list of the wrong kind", R"({"list": "subjects", "hasMore": "yes", "offset": 9223372036854775807})"},
        {"deep", std::string(100000, '[') + std::string(100000, ']')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dropStore();
        // Requests of the previous case would otherwise still be in the log and break the check
        // for exactly one in storeAfterRefresh.
        service->clearLog();
        writeStore(c.bytes);
        service->on(apiPath("ugc/curriculum/catelist"), FakeReply::envelope(nullptr, 9, "down"));
        auto store = storeAfterRefresh();
        ASSERT_TRUE(store->categories);
        EXPECT_TRUE(store->categories->list().empty());
        EXPECT_FALSE(store->categoryWithId(1));
        advance(2);
        // The bytes must be untouched after the save delay: a failed refresh may not overwrite a
        // damaged file with an empty list.
        EXPECT_EQ(storeBytes(), c.bytes);

        dropStore();
        service->on(apiPath("ugc/curriculum/catelist"),
                    FakeReply::envelope(page(json::array({{{"ccid", 4}, {"title", "阅读"}}}), 1, false)));
        // The helper is not used here, because the log still holds the first half's request and
        // its count would be two. Waiting for a filled list serves instead.
        store = MVCourseCategoryManager::sharedManager();
        ASSERT_TRUE(loop().runUntil([&] { return !store->categories->list().empty(); }));
        advance(1.1);
        runUntilIdle();
        EXPECT_EQ(json::parse(storeBytes())["list"][0]["title"], "阅读");
    }
}

TEST_F(CatalogueStoreTest, SubjectPagesDropOnlyRepeatsOfEarlierPages) {
    service->enqueue(apiPath("ugc/curriculum/catelist"),
                     FakeReply::envelope(page(json::array({{{"ccid", 1}}, {{"ccid", 1}}, {{"ccid", 2}}}), 3, true)));
    service->enqueue(apiPath("ugc/curriculum/catelist"),
                     FakeReply::envelope(page(json::array({{{"ccid", 2}}, {{"ccid", 3}}}), 5, false)));
    auto list = MVCourseSubjectListModel::create();
    bool done = false;
    list->getCourseSubjectsWithSuccessBlock([&] { done = true; }, [&](const QBError&) { done = true; });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    // Both entries with id 1 came in the same page, so both stay.
    EXPECT_EQ(subjectIds(*list), "1 1 2");
    done = false;
    list->getListAtFirst(
        false, [&] { done = true; }, [&](const QBError&) { done = true; });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    // The second page's 2 is dropped because the first page already had it, and only 3 is added.
    EXPECT_EQ(subjectIds(*list), "1 1 2 3");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/catelist")).back().json->value("offset", -1), 3);

    service->enqueue(apiPath("ugc/curriculum/catelist"), FakeReply::envelope(nullptr, 7, "稍后再试"));
    std::string message;
    // The success callback is left empty, and the wait ends only once an error message has
    // arrived.
    list->getCourseSubjectsWithSuccessBlock({}, [&](const QBError& error) { message = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return !message.empty(); }));
    EXPECT_EQ(message, "稍后再试");
    EXPECT_EQ(subjectIds(*list), "1 1 2 3");
}
