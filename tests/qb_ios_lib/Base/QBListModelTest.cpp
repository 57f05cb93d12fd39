/*
 * Checks how QBListModel asks for pages, applies the replies and tells its delegates and callers.
 * TestList overrides the request hook to store the parameters and both callbacks in one static
 * vector, and a test then answers by index, in the order it wants, with answer or fail. Late,
 * overtaken and failed replies are thus plain steps of a test. Indexes count the sends of
 * whichever lists are in use, so the vector is emptied between tests and between table rows.
 * Delegates and callers write to one log, which shows who heard what and in which order.
 */
#include "Base/QBListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/Sandbox.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include <fstream>

namespace {

using nlohmann::json;

// Two items are equal when their ids are, whatever their titles. The tests lean on this: item(11)
// made on the spot removes the listed 11, and a page's copy of an item counts as already listed.
class TestItem : public QBModelOf<TestItem, QBModel, "TestItem"> {
public:
    int64_t itemId = 0;
    std::string title;

    static void describeProperties(QBPropertyTable<TestItem>& table) {
        // A reply names the id "id", not "itemId", which is why items() writes that key.
        table.property("itemId", &TestItem::itemId, {.server = {"id"}})
            .property("title", &TestItem::title, {.server = {"title"}});
    }
    bool isEqual(const QBModel& other) const override {
        auto* item = dynamic_cast<const TestItem*>(&other);
        return item && item->itemId == itemId;
    }
};

// Requests a list sent and has not been answered yet, held apart from the list as the HTTP layer would.
struct PendingRequest {
    json parameters;
    // Both callbacks stay here after use, so a test can call either of them, late or even one
    // after the other.
    QBListModel::ResponseBlock success;
    QBListModel::FailureBlock failure;
};

// A list whose request hook records the request and leaves the answer to the test.
class TestList : public QBModelOf<TestList, QBListModel, "TestList"> {
public:
    // What dealEntity was handed, one entry for each call; an empty entry means the reply had no
    // ent dictionary.
    std::vector<std::optional<json>> entities;
    std::vector<std::optional<json>> extends;
    using QBListModel::insertItem;
    using QBListModel::removeItem;
    using QBListModel::removeItemAtIndex;
    using QBListModel::replaceItem;
    using QBListModel::resetList;

    // The vector is static and outlives the lists. Entries are not removed when answered, so an
    // index means the same request until the vector is cleared.
    static std::vector<PendingRequest>& requests() {
        static std::vector<PendingRequest> pending;
        return pending;
    }

    // Names the type a page's items are built as; ids() relies on it when it casts without a
    // check.
    const QBModelClass* itemClass() const override { return &TestItem::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(json parameters, ResponseBlock success,
                                                        FailureBlock failure) override {
        // Shows that the hook can add to the parameters the base has built.
        parameters["owner"] = 5;
        requests().push_back({std::move(parameters), std::move(success), std::move(failure)});
        return nullptr;
    }
    // Drops items already listed, as list pages usually do.
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<json>& entity,
                                                     const std::optional<json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> page) override {
        entities.push_back(entity);
        extends.push_back(extend);
        // At this point list_ must not hold the new page yet, and on a first page it must have
        // been emptied already, or the returning items would be dropped as listed. Repeats within
        // one page are not looked for.
        std::erase_if(page, [&](const std::shared_ptr<QBModel>& item) {
            return std::any_of(list_.begin(), list_.end(), [&](const auto& old) { return old->isEqual(*item); });
        });
        return page;
    }

    std::vector<int64_t> ids() const {
        std::vector<int64_t> ids;
        for (const auto& item : list_)
            ids.push_back(std::static_pointer_cast<TestItem>(item)->itemId);
        return ids;
    }
};

// The answers of the fake hook, in any order.
void answer(size_t index, const json& data) {
    // at throws for an index that was never sent, so a missing request fails the test here.
    TestList::requests().at(index).success(data);
}
void fail(size_t index, const QBError& error) {
    TestList::requests().at(index).failure(error);
}
const json& sent(size_t index) {
    return TestList::requests().at(index).parameters;
}

// Makes items in the form a reply has, with ids from up to from + count - 1: items(2, 3) gives 2,
// 3 and 4.
json items(int64_t from, int64_t count) {
    auto array = json::array();
    for (int64_t i = from; i < from + count; ++i)
        array.push_back({{"id", i}, {"title", "item " + std::to_string(i)}});
    return array;
}

// The offset is where the next page starts: page(20, 5, false) says 25. The items sit under ent,
// the extra data beside it under ext.
json page(int64_t from, int64_t count, bool more, json ext = json::object()) {
    return {{"ent", {{"offset", from + count}, {"more", more}, {"items", items(from, count)}}}, {"ext", ext}};
}

// Writes its name, the outcome and the list's size or the error code to a log it does not own. The
// size is read during the call, so it shows whether the list was already updated when the delegate
// heard.
class RecordingDelegate : public QBListModelDelegate {
public:
    RecordingDelegate(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& list) override {
        log_.push_back(name_ + " success " + std::to_string(list->list().size()));
    }
    void getListFailureWithListModel(const std::shared_ptr<QBListModel>&, const QBError& error) override {
        log_.push_back(name_ + " failure " + std::to_string(error.errorCode));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class QBListModelTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        // The stored callbacks can refer to this fixture's log, which ends with the test, while
        // the static vector would go on holding them.
        TestList::requests().clear();
        PlatformTest::TearDown();
    }
    // Declared before the delegates, which keep a reference to it, so it is destroyed after them.
    std::vector<std::string> log;
    std::shared_ptr<TestList> list = TestList::create();
    std::shared_ptr<RecordingDelegate> first = std::make_shared<RecordingDelegate>("first", log);
    std::shared_ptr<RecordingDelegate> second = std::make_shared<RecordingDelegate>("second", log);

    QBListModel::SuccessBlock logSuccess() {
        return [this] { log.push_back("caller success"); };
    }
    QBListModel::FailureBlock logFailure() {
        return [this](const QBError& e) { log.push_back("caller failure " + std::to_string(e.errorCode)); };
    }
};

TEST_F(QBListModelTest, PagesAppendInOrderAndDelegatesHearBeforeTheCaller) {
    list->addDelegate(first);
    list->addDelegate(second);

    list->getListAtFirst(true, logSuccess(), logFailure());
    ASSERT_EQ(TestList::requests().size(), 1u);
    // The whole object is compared: besides the hook's owner, the offset is all that is sent.
    EXPECT_EQ(sent(0), json({{"offset", 0}, {"owner", 5}}));
    answer(0, page(0, 20, true, {{"users", json::array()}}));

    EXPECT_EQ(list->list().size(), 20u);
    EXPECT_EQ(list->offset(), 20);
    EXPECT_TRUE(list->hasMore());
    EXPECT_EQ(list->extend(), json({{"users", json::array()}}));
    EXPECT_EQ(list->entities.back()->at("offset"), 20);
    EXPECT_EQ(log, (std::vector<std::string>{"first success 20", "second success 20", "caller success"}));

    list->getListAtFirst(false, nullptr, nullptr);
    // offset() took 20 from the first reply, and the next request sends it back.
    EXPECT_EQ(sent(1).at("offset"), 20);
    answer(1, page(20, 5, false));
    EXPECT_EQ(list->ids().size(), 25u);
    EXPECT_EQ(list->ids().front(), 0);
    EXPECT_EQ(list->ids().back(), 24);
    EXPECT_EQ(list->offset(), 25);
    EXPECT_FALSE(list->hasMore());
}

TEST_F(QBListModelTest, RefreshEmptiesTheListOnlyWhenTheReplyArrives) {
    list->getListAtFirst(true, nullptr, nullptr);
    answer(0, page(0, 3, true));
    list->getListAtFirst(false, nullptr, nullptr);
    answer(1, page(3, 3, true));
    // Ids 0 to 5 are listed now, so a refresh that brings three shows both the waiting and the
    // emptying.
    ASSERT_EQ(list->list().size(), 6u);

    list->getListAtFirst(true, nullptr, nullptr);
    EXPECT_EQ(sent(2).at("offset"), 0);
    EXPECT_EQ(list->list().size(), 6u) << "still shown while the refresh is in flight";
    // The same items come back: emptied first, so none is dropped as already listed.
    answer(2, page(0, 3, true));
    EXPECT_EQ(list->ids(), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(QBListModelTest, AFailedRefreshKeepsTheItemsAndPassesTheErrorOn) {
    list->addDelegate(first);
    list->getListAtFirst(true, nullptr, nullptr);
    answer(0, page(0, 4, true));
    list->getListAtFirst(false, nullptr, nullptr);
    answer(1, page(4, 4, true, {{"k", 1}}));
    // Drops the lines of the two good pages, so that the log holds the refresh alone.
    log.clear();

    list->getListAtFirst(true, logSuccess(), logFailure());
    QBError error;
    error.errorCode = -3;
    error.errorType = QBErrorTypeServer;
    error.isCancel = true;
    std::optional<QBError> seen;
    auto& pending = TestList::requests().at(2);
    // The capture copies the list's own callback before the wrapper takes its place, so the
    // wrapper calls that one and not itself.
    pending.failure = [inner = pending.failure, &seen](const QBError& e) {
        seen = e;
        inner(e);
    };
    fail(2, error);

    EXPECT_EQ(log, (std::vector<std::string>{"first failure -3", "caller failure -3"}));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->isCancel);
    EXPECT_EQ(list->list().size(), 8u);
    // The offset was 8 before the refresh and is 0 after it, though the eight items stay. The more
    // flag and the extra data keep what the second page gave.
    EXPECT_EQ(list->offset(), 0);
    EXPECT_TRUE(list->hasMore());
    EXPECT_EQ(list->extend(), json({{"k", 1}}));
}

TEST_F(QBListModelTest, ReadsTheFlatShapeWithoutEnt) {
    struct Case {
        const char* what;
        json reply;
        std::vector<int64_t> ids;
        int64_t offset;
        bool more;
    };
    // When ent is absent or not a dictionary, the fields are read from the top level of the reply.
    // There items wins over list, a missing more counts as false, a missing offset as 0, and with
    // neither key the page is empty.
    const std::vector<Case> cases = {
        {"list", {{"offset", 5}, {"more", true}, {"list", items(1, 2)}}, {1, 2}, 5, true},
        {"items before list", {{"offset", 2}, {"items", items(7, 1)}, {"list", items(1, 2)}}, {7}, 2, false},
        {"neither", {{"offset", 9}}, {}, 9, false},
        {"nothing at all", json::object(), {}, 0, false},
        {"ent of another kind", {{"ent", 3}, {"more", true}, {"items", items(4, 1)}}, {4}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestList::requests().clear();
        auto flat = TestList::create();
        flat->getListAtFirst(true, nullptr, nullptr);
        // A first answer in the full shape leaves item 100 and some extra data behind; the flat
        // reply must then remove the item and keep the data.
        answer(0, page(100, 1, false, {{"kept", true}}));
        flat->getListAtFirst(true, nullptr, nullptr);
        answer(1, c.reply);
        EXPECT_EQ(flat->ids(), c.ids);
        EXPECT_EQ(flat->offset(), c.offset);
        EXPECT_EQ(flat->hasMore(), c.more);
        EXPECT_EQ(flat->extend(), json({{"kept", true}})) << "the flat shape leaves the extra data alone";
        EXPECT_FALSE(flat->entities.back());
        EXPECT_EQ(flat->response(), c.reply);
    }
}

TEST_F(QBListModelTest, APageWithOneBadItemAddsNothingButMovesOn) {
    list->addDelegate(first);
    list->getListAtFirst(true, nullptr, nullptr);
    answer(0, page(0, 2, true));

    // Exactly one item cannot be mapped (not a dictionary); its neighbours are good ones, as the last page shows.
    auto good = items(2, 3);
    auto bad = good;
    // Puts a bare number where item 3 was. Items 2 and 4 could still be mapped, but the page is
    // refused as a whole and none of the three is added.
    bad[1] = 7;
    list->getListAtFirst(false, logSuccess(), nullptr);
    answer(1, {{"ent", {{"more", true}, {"items", bad}}}});
    EXPECT_EQ(list->ids(), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(list->offset(), 0) << "an ent without offset gives 0";
    EXPECT_TRUE(list->hasMore());
    // The request itself succeeded, so the caller hears success even though nothing was added.
    EXPECT_EQ(log.back(), "caller success");

    list->getListAtFirst(false, nullptr, nullptr);
    answer(2, {{"ent", {{"offset", 5}, {"more", false}, {"items", good}}}});
    EXPECT_EQ(list->ids(), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(list->hasMore());
}

TEST_F(QBListModelTest, GoneDelegatesAreSkippedAndRemovedOnesNotTold) {
    list->addDelegate(first);
    list->addDelegate(second);
    list->addDelegate(first); // no duplicate test: told twice
    // This was the one strong reference. The list does not keep its delegates alive, so second is
    // gone before the reply comes.
    second.reset();
    list->getListAtFirst(true, logSuccess(), nullptr);
    answer(0, page(0, 1, false));
    EXPECT_EQ(log, (std::vector<std::string>{"first success 1", "first success 1", "caller success"}));

    log.clear();
    // A single removal takes out both registrations of first.
    list->removeDelegate(first.get());
    list->getListAtFirst(true, logSuccess(), nullptr);
    answer(1, page(0, 1, false));
    EXPECT_EQ(log, (std::vector<std::string>{"caller success"}));
}

// Makes a new object on each call. Without a title it gets the one items() gives the same id, so a
// different title stands out.
std::shared_ptr<TestItem> item(int64_t id, const std::string& title = "") {
    auto made = TestItem::create();
    made->itemId = id;
    made->title = title.empty() ? "item " + std::to_string(id) : title;
    return made;
}

// Once a first page is asked for (or the list is reset), an older request's answer, success or failure and
// whenever it comes, neither changes the list nor reaches the delegates; its caller hears of it as of a cancelled
// request, so whoever waits on it can finish.
TEST_F(QBListModelTest, AnAnswerToARequestOlderThanTheLatestFirstPageIsDropped) {
    struct Case {
        const char* what;
        bool olderIsFirst;                    // request 1: a first page, else a next page
        std::function<void(TestList&)> newer; // sends request 2, or resets the list
        bool olderFails;
        bool newerAnswersFirst;
        std::vector<int64_t> ids;
    };
    auto firstPage = [](TestList& l) { l.getListAtFirst(true, nullptr, nullptr); };
    // Request 0 fills the list, request 1 is the older one and request 2 the newer. If the older
    // page were applied, ids 90 to 92 would show. The last two rows reset the list and send no
    // request 2, so the list ends empty.
    const std::vector<Case> cases = {
        {"a first page overtaken, answered last", true, firstPage, false, true, {50, 51}},
        {"a first page overtaken, answered first", true, firstPage, false, false, {50, 51}},
        {"a next page, then a first page answered before it", false, firstPage, false, true, {50, 51}},
        {"a next page, then a first page answered after it", false, firstPage, false, false, {50, 51}},
        {"an overtaken failure", true, firstPage, true, false, {50, 51}},
        {"a cleared list", false, [](TestList& l) { l.resetList(); }, false, false, {}},
        {"an account's reset", false, [](TestList& l) { l.setDefaultValues(); }, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestList::requests().clear();
        auto l = TestList::create();
        l->addDelegate(first);
        l->getListAtFirst(true, nullptr, nullptr);
        answer(0, page(0, 2, true));
        log.clear();
        l->getListAtFirst(c.olderIsFirst, logSuccess(), [this](const QBError& e) {
            // The older request's caller lands here even when its page was good, because an
            // overtaken success is turned into a cancelled failure. The service's own message is
            // not passed on, which the missing errMessage shows.
            log.push_back(e.isCancel && !e.errMessage ? "caller cancelled" : "caller failure");
        });
        c.newer(*l);
        // A reset sends nothing, so the count stays at two and there is no request 2 to answer.
        const bool newerSent = TestList::requests().size() > 2;
        if (newerSent && c.newerAnswersFirst)
            answer(2, page(50, 2, true));
        if (c.olderFails) {
            QBError error;
            error.errorCode = -7;
            error.errMessage = "服务繁忙";
            fail(1, error);
        } else {
            answer(1, page(90, 3, false));
        }
        if (newerSent && !c.newerAnswersFirst)
            answer(2, page(50, 2, true));
        EXPECT_EQ(l->ids(), c.ids);
        // Request 2 says there is more, the older page says there is not, and a reset clears the
        // flag, so the flag must match whether a newer page was sent.
        EXPECT_EQ(l->hasMore(), newerSent);
        // The caller is told when the older answer arrives, not when it is overtaken. With request
        // 2 answered first, the delegate's line therefore comes before the cancelled one.
        std::vector<std::string> heard{"caller cancelled"};
        if (newerSent)
            heard.insert(c.newerAnswersFirst ? heard.begin() : heard.end(), "first success 2");
        EXPECT_EQ(log, heard) << "the delegates hear only of pages that apply";
    }
}

// A page on its way when the phone changes the list keeps the change: an item added stays, one removed stays
// gone, one replaced keeps its new form; a change made before the request was sent is the service's to answer.
TEST_F(QBListModelTest, LocalChangesMadeWhileAPageIsOnItsWayOutliveItsAnswer) {
    struct Case {
        const char* what;
        bool firstPage;                        // the request on its way: a first page, else the next one
        std::function<void(TestList&)> before; // made before the request is sent
        std::function<void(TestList&)> after;  // made while it is on its way
        std::vector<int64_t> ids;
    };
    // The first answer lists 10 and 11, the second brings 10, 11 and 12. An added item keeps its
    // place at the head and is not repeated when the page has it too, so adding 12 gives 12, 10,
    // 11. In the last row 10 is dropped as listed, 11 is held back as removed and 12 is appended.
    // An addition made before the request is lost, since the page lacks 99.
    const std::vector<Case> cases = {
        {"added at the head", true, nullptr, [](TestList& l) { l.insertItem(0, item(99)); }, {99, 10, 11, 12}},
        {"added, and the page has it too", true, nullptr, [](TestList& l) { l.insertItem(0, item(12)); }, {12, 10, 11}},
        {"removed", true, nullptr, [](TestList& l) { l.removeItem(item(11)); }, {10, 12}},
        {"removed by its place", true, nullptr, [](TestList& l) { l.removeItemAtIndex(0); }, {11, 12}},
        {"added then removed",
         true,
         nullptr,
         [](TestList& l) {
             l.insertItem(0, item(99));
             l.removeItem(item(99));
         },
         {10, 11, 12}},
        {"added before the request", true, [](TestList& l) { l.insertItem(0, item(99)); }, nullptr, {10, 11, 12}},
        {"removed from a next page", false, nullptr, [](TestList& l) { l.removeItem(item(11)); }, {10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestList::requests().clear();
        auto l = TestList::create();
        l->getListAtFirst(true, nullptr, nullptr);
        answer(0, page(10, 2, true));
        // Each row leaves one of the two functions empty, and calling an empty std::function
        // throws.
        if (c.before)
            c.before(*l);
        l->getListAtFirst(c.firstPage, nullptr, nullptr);
        if (c.after)
            c.after(*l);
        answer(1, page(10, 3, false));
        EXPECT_EQ(l->ids(), c.ids);
        // Applied once: the next first page is the service's alone.
        l->getListAtFirst(true, nullptr, nullptr);
        answer(2, page(20, 1, false));
        EXPECT_EQ(l->ids(), std::vector<int64_t>{20});
    }

    // Replaced while a first page is on its way: the new form stands.
    TestList::requests().clear();
    auto l = TestList::create();
    l->getListAtFirst(true, nullptr, nullptr);
    answer(0, page(10, 2, true));
    l->getListAtFirst(true, nullptr, nullptr);
    // The reply has id 11 with the title "item 11", so the title tells which form won.
    l->replaceItem(1, item(11, "renamed"));
    answer(1, page(10, 2, true));
    ASSERT_EQ(l->ids(), (std::vector<int64_t>{10, 11}));
    EXPECT_EQ(std::static_pointer_cast<TestItem>(l->list()[1])->title, "renamed");
}

// Two pages out at once (a first page and the next): a change made between the two sends is kept by the first's
// answer and not applied twice by the second's.
TEST_F(QBListModelTest, AChangeBetweenTwoRequestsIsKeptByTheEarlierOnly) {
    list->getListAtFirst(true, nullptr, nullptr);
    // Nothing is listed yet, so this changes nothing now. It has to be remembered until a page
    // brings item 1.
    list->removeItem(item(1));
    // Asking for a next page does not overtake the request before it, as a second first page
    // would, so both answers apply.
    list->getListAtFirst(false, nullptr, nullptr);
    list->insertItem(0, item(99));
    // The page brings 0, 1 and 2. Item 1 is held back by the removal, and 99, added after both
    // sends, stays at the head.
    answer(0, page(0, 3, true));
    EXPECT_EQ(list->ids(), (std::vector<int64_t>{99, 0, 2}));
    // 99 was added while this request was out as well, but it is already listed and must not come
    // a second time.
    answer(1, page(3, 2, false));
    EXPECT_EQ(list->ids(), (std::vector<int64_t>{99, 0, 2, 3, 4}));
}

TEST_F(QBListModelTest, TheBaseSendsNothing) {
    // The plain base returns no handle and runs neither callback, even once queued work has
    // drained, so a caller must not wait for one.
    auto base = QBListModel::create();
    bool called = false;
    EXPECT_EQ(base->getListAtFirst(
                  true, [&] { called = true; }, [&](const QBError&) { called = true; }),
              nullptr);
    EXPECT_EQ(base->handle(), nullptr);
    runUntilIdle();
    EXPECT_FALSE(called);
}

// A per-account list store: saves its pages and reloads them for the signed-in account.
class TestListStore : public QBModelOf<TestListStore, TestList, "TestListStore"> {
public:
    using MetaHooks = QBAccountSaveKey<TestList::MetaHooks>;
    using QBModel::observeAccountChanges;
    // The base's own handling comes first, then the write, made at once so that the store can be
    // let go right after an answer.
    void handleListUpdate() override {
        QBListModel::handleListUpdate();
        saveToDiskImmediately();
    }
};

TEST_F(QBListModelTest, AStoreReloadsItsSavedPagesAndFollowsTheAccount) {
    // Installed before a store is loaded, because the account decides which saved data belongs to
    // it.
    auto account = testing_support::FakeAccountService::install(3);
    {
        // This store ends with the block, so the next one has to get its items from what was
        // saved.
        auto store = TestListStore::modelFromDisk();
        store->getListAtFirst(true, nullptr, nullptr);
        answer(0, page(0, 2, true));
        store->getListAtFirst(false, nullptr, nullptr);
        // Offset 40 does not match the three items, so finding it again shows that the number
        // itself was saved and not worked out from the list.
        answer(1, {{"ent", {{"offset", 40}, {"more", true}, {"items", items(2, 1)}}}});
    }
    auto store = TestListStore::modelFromDisk();
    EXPECT_EQ(store->ids(), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(std::static_pointer_cast<TestItem>(store->list()[2])->title, "item 2");
    EXPECT_EQ(store->offset(), 40);
    EXPECT_TRUE(store->hasMore());

    // Comes before switchTo, so that the store hears of the change.
    store->observeAccountChanges();
    store->addDelegate(first);
    account->switchTo(4);
    // Nothing was saved for account 4, so the items, the offset and the more flag go back to
    // empty, and the delegate is told of it with size 0.
    EXPECT_TRUE(store->list().empty());
    EXPECT_EQ(store->offset(), 0);
    EXPECT_FALSE(store->hasMore());
    EXPECT_EQ(log, (std::vector<std::string>{"first success 0"}));

    account->switchTo(3);
    // The switch to account 4 neither overwrote nor removed what account 3 had saved.
    EXPECT_EQ(store->ids(), (std::vector<int64_t>{0, 1, 2}));
}

} // namespace

TEST_F(QBListModelTest, AListWithARequestInFlightGoesWithItsOwnerAndItsLateAnswerIsDropped) {
    // The list holds its request; a request that held the list too would keep both forever if it never ended.
    bool told = false;
    list->getListAtFirst(
        true, [&told] { told = true; }, [&told](const QBError&) { told = true; });
    // The stored callbacks are still in requests() when the list is let go, so the expiry below
    // shows that they do not own it.
    std::weak_ptr<TestList> weak = list;
    list.reset();
    EXPECT_TRUE(weak.expired());
    answer(0, page(0, 2, false));
    fail(0, QBError{});
    // The caller of an overtaken request is told of a cancel, but once the list itself is gone
    // neither a success nor a failure is passed on.
    EXPECT_FALSE(told);
}
