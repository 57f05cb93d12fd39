#include "Interface/LoadHelper/MVLoadHelper.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Toast/QBToast.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/InfiniteScrolling.h"
#include "ui/PullToRefresh.h"
#include "ui/TableView.h"

#include <string>
#include <vector>

namespace {

using nlohmann::json;

class LoadHelperItem : public QBModelOf<LoadHelperItem, QBModel, "LoadHelperItem"> {
public:
    int64_t itemId = 0;
    static void describeProperties(QBPropertyTable<LoadHelperItem>& table) {
        table.property("itemId", &LoadHelperItem::itemId, {.server = {"id"}});
    }
};

struct PendingPage {
    json parameters;
    QBListModel::ResponseBlock success;
    QBListModel::FailureBlock failure;
};

// A list whose requests wait for the test to answer them, as the service would.
class LoadHelperList : public QBModelOf<LoadHelperList, QBListModel, "LoadHelperList"> {
public:
    std::vector<PendingPage> requests;

    const QBModelClass* itemClass() const override { return &LoadHelperItem::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(json parameters, ResponseBlock success,
                                                        FailureBlock failure) override {
        requests.push_back({std::move(parameters), std::move(success), std::move(failure)});
        return nullptr;
    }
    int64_t offsetOf(size_t request) const { return int64ValueForKey(requests.at(request).parameters, "offset"); }
    // Answers the last request with `count` items from `from`.
    void answer(int64_t from, int count, bool more) { answerRequest(requests.size() - 1, from, count, more); }
    void answerRequest(size_t request, int64_t from, int count, bool more) {
        json items = json::array();
        for (int i = 0; i < count; ++i)
            items.push_back({{"id", from + i}});
        requests.at(request).success({{"ent", {{"offset", from + count}, {"more", more}, {"items", items}}}});
    }
    void fail(const QBError& error) { requests.back().failure(error); }
};

// Writes every step the binder takes, with the state of the triggers at that moment, into one list.
class Recorder : public MVLoadAnimationHelperDelegate,
                 public ui::TableViewDataSource,
                 public ui::CollectionViewDataSource {
public:
    std::vector<std::string> steps;
    std::weak_ptr<ui::ScrollView> view;
    std::weak_ptr<QBListModel> list;

    void loadAtFirstFinishWithHelper(MVLoadHelper&, bool isSuccess) override {
        steps.push_back(std::string("first ") + (isSuccess ? "YES" : "NO") + " " + triggers());
    }
    void loadMoreFinishWithHelper(MVLoadHelper&, bool isSuccess) override {
        steps.push_back(std::string("more ") + (isSuccess ? "YES" : "NO") + " " + triggers());
    }
    // A table asks for its sections as it reloads.
    long numberOfSectionsInTableView(ui::TableView&) override {
        steps.push_back("reload " + triggers());
        return 1;
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return count(); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath) override {
        return table.dequeueReusableCellWithIdentifier("row");
    }
    long numberOfItemsInSection(ui::CollectionView&, long) override { return count(); }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collection,
                                                                   ui::IndexPath indexPath) override {
        return collection.dequeueReusableCellWithReuseIdentifier("item", indexPath);
    }

    long count() const {
        auto model = list.lock();
        return model ? static_cast<long>(model->list().size()) : 0;
    }
    // "pull=<state> more=<state> footer=<shown|hidden>"
    std::string triggers() const {
        auto scroll = view.lock();
        if (!scroll)
            return "";
        std::string text;
        if (auto pull = ui::PullToRefreshView::of(*scroll))
            text += pull->state() == ui::PullToRefreshState::Loading ? "pull=loading " : "pull=stopped ";
        if (auto footer = ui::InfiniteScrollingView::of(*scroll)) {
            text += footer->state() == ui::InfiniteScrollingState::Loading ? "more=loading " : "more=stopped ";
            text += footer->showsInfiniteScrolling() ? "footer=shown" : "footer=hidden";
        }
        return text;
    }
};

class MVLoadHelperTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        list = LoadHelperList::create();
        recorder = std::make_shared<Recorder>();
        recorder->list = list;
    }
    void TearDown() override {
        helper.reset();
        table.reset();
        recorder.reset();
        // The unanswered requests' blocks hold the list, as a request in flight would.
        if (list)
            list->requests.clear();
        list.reset();
        InterfaceTest::TearDown();
    }

    // A full-window table bound with load-more and pull-to-refresh, as the list screens set it up.
    void bindTable() {
        table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667}, ui::TableViewStyle::Plain);
        table->registerClassForCellReuseIdentifier<ui::TableViewCell>("row");
        table->setRowHeight(44);
        table->setDataSource(recorder);
        window->addSubview(table);
        recorder->view = table;
        helper = MVLoadHelper::initWithDelegate(recorder, list);
        helper->addLoadMoreWithScrollView(table);
        helper->addPullToRefreshWithScrollView(table);
        driver->runUntilIdle();
    }
    void pullDown() {
        ui::DragOptions options;
        options.holdBeforeRelease = 0.2;
        options.release = ui::DragRelease::Lift;
        ASSERT_TRUE(driver->drag(ui::Point{187, 150}, ui::Point{187, 450}, options)) << driver->lastError();
    }
    void scrollToEnd() {
        ui::DragOptions options;
        options.holdBeforeRelease = 0.2;
        options.release = ui::DragRelease::Lift;
        ASSERT_TRUE(driver->drag(ui::Point{187, 600}, ui::Point{187, 50}, options)) << driver->lastError();
    }
    // Back to the top with the first page of 20 items, the footer shown.
    void loadFirstPageWithMore() {
        helper->loadAtFirst();
        list->answer(0, 20, true);
        driver->settle();
    }
    std::vector<std::string> toastTexts() const {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    std::shared_ptr<ui::InfiniteScrollingView> footer() const { return ui::InfiniteScrollingView::of(*table); }

    std::shared_ptr<LoadHelperList> list;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<MVLoadHelper> helper;
};

QBError failure(const std::string& message, bool cancelled = false) {
    QBError error;
    error.errorType = QBErrorTypeServer;
    error.errorCode = 7;
    error.errMessage = message;
    error.isCancel = cancelled;
    return error;
}

TEST_F(MVLoadHelperTest, FirstPageStepsOnSuccessAndFailure) {
    bindTable();
    EXPECT_FALSE(footer()->showsInfiniteScrolling()) << "a new list has no more";
    EXPECT_TRUE(ui::PullToRefreshView::of(*table)->customView()) << "the application's pull-to-refresh look";

    // A pull asks for the first page; success stops the pull, tells the delegate, reloads, then shows the footer.
    pullDown();
    ASSERT_EQ(list->requests.size(), 1u);
    EXPECT_EQ(list->offsetOf(0), 0);
    ASSERT_EQ(ui::PullToRefreshView::of(*table)->state(), ui::PullToRefreshState::Loading);
    recorder->steps.clear();
    list->answer(0, 20, true);
    EXPECT_EQ(recorder->steps, (std::vector<std::string>{
                                   "first YES pull=stopped more=stopped footer=hidden",
                                   "reload pull=stopped more=stopped footer=hidden",
                               }));
    EXPECT_TRUE(footer()->showsInfiniteScrolling());
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_TRUE(toastTexts().empty());
    driver->settle();

    // A failed refresh: the pull stops, the delegate hears NO, a toast; no reload, the footer and rows kept.
    pullDown();
    ASSERT_EQ(list->requests.size(), 2u);
    recorder->steps.clear();
    list->fail(failure("服务器开小差了"));
    EXPECT_EQ(recorder->steps, (std::vector<std::string>{"first NO pull=stopped more=stopped footer=shown"}));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"服务器开小差了"}));
    EXPECT_TRUE(footer()->showsInfiniteScrolling());
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
}

TEST_F(MVLoadHelperTest, LoadMoreStepsOnSuccessAndFailure) {
    bindTable();
    loadFirstPageWithMore();

    // Reaching the end asks for the page after the last; a failure tells the delegate while the footer still
    // spins, then toasts, then stops it. The footer stays, so the next arrival asks for the same page.
    scrollToEnd();
    ASSERT_EQ(list->requests.size(), 2u);
    EXPECT_EQ(list->offsetOf(1), 20);
    recorder->steps.clear();
    list->fail(failure("网络不给力"));
    EXPECT_EQ(recorder->steps, (std::vector<std::string>{"more NO pull=stopped more=loading footer=shown"}));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"网络不给力"}));
    EXPECT_EQ(footer()->state(), ui::InfiniteScrollingState::Stopped);
    EXPECT_TRUE(footer()->showsInfiniteScrolling());
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);

    driver->settle();
    scrollToEnd();
    ASSERT_EQ(list->requests.size(), 3u);
    EXPECT_EQ(list->offsetOf(2), 20) << "the same page again";
    recorder->steps.clear();
    // The last page: the delegate first, then the footer stops, the table reloads, and the footer goes.
    list->answer(20, 5, false);
    EXPECT_EQ(recorder->steps, (std::vector<std::string>{
                                   "more YES pull=stopped more=loading footer=shown",
                                   "reload pull=stopped more=stopped footer=shown",
                               }));
    EXPECT_FALSE(footer()->showsInfiniteScrolling());
    EXPECT_EQ(table->numberOfRowsInSection(0), 25);

    // With no more, the end of the list asks for nothing.
    driver->settle();
    scrollToEnd();
    driver->settle();
    EXPECT_EQ(list->requests.size(), 3u);
}

// Two first pages asked one after the other (a chip, then another): only the later one is heard, whichever answers
// last; while it is on its way, reaching the end asks for nothing, since the next page has no place to start.
TEST_F(MVLoadHelperTest, OnlyTheLatestFirstPageIsHeardAndNoNextPageGoesWhileOneIsOut) {
    for (const bool lateFailure : {false, true}) {
        SCOPED_TRACE(lateFailure ? "the older fails late" : "the older answers late");
        bindTable();
        loadFirstPageWithMore();
        helper->loadAtFirst();
        helper->loadAtFirst();
        ASSERT_EQ(list->requests.size(), 3u);
        scrollToEnd();
        EXPECT_EQ(list->requests.size(), 3u) << "no next page while a first page is out";
        EXPECT_EQ(footer()->state(), ui::InfiniteScrollingState::Stopped);

        recorder->steps.clear();
        list->answerRequest(2, 100, 3, false);
        EXPECT_EQ(recorder->steps, (std::vector<std::string>{
                                       "first YES pull=stopped more=stopped footer=shown",
                                       "reload pull=stopped more=stopped footer=shown",
                                   }));
        if (lateFailure)
            list->requests.at(1).failure(failure("服务器开小差了"));
        else
            list->answerRequest(1, 200, 20, true);
        EXPECT_EQ(recorder->steps.size(), 2u) << "the older page ends unheard";
        EXPECT_EQ(table->numberOfRowsInSection(0), 3);
        EXPECT_EQ(list->list().size(), 3u);
        EXPECT_FALSE(footer()->showsInfiniteScrolling());
        EXPECT_TRUE(toastTexts().empty());
        driver->settle();
        helper.reset();
        table->removeFromSuperview();
        list->requests.clear();
        list = LoadHelperList::create();
        recorder->list = list;
    }
}

TEST_F(MVLoadHelperTest, ToastsTheErrorTextUnlessCancelled) {
    struct Case {
        const char* name;
        bool loadMore;
        QBError error;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {
        {"first page, server text", false, failure("请先登录"), {"请先登录"}},
        {"first page, cancelled", false, failure("已取消", true), {}},
        {"first page, no text", false, QBError{}, {}},
        {"next page, server text", true, failure("请求超时"), {"请求超时"}},
        {"next page, cancelled", true, failure("已取消", true), {}},
    };
    bindTable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadFirstPageWithMore();
        driver->advance(QBToast::kDurationMilliseconds / 1000 + 1);
        driver->settle();
        ASSERT_TRUE(toastTexts().empty());
        recorder->steps.clear();
        if (c.loadMore)
            footer()->triggerInfiniteScrolling();
        else
            helper->loadAtFirst();
        list->fail(c.error);
        EXPECT_EQ(toastTexts(), c.toasts);
        // The delegate hears of every failure, cancelled or not.
        ASSERT_EQ(recorder->steps.size(), 1u);
        EXPECT_EQ(recorder->steps[0].rfind(c.loadMore ? "more NO " : "first NO ", 0), 0u) << recorder->steps[0];
        EXPECT_EQ(footer()->state(), ui::InfiniteScrollingState::Stopped);
    }
}

TEST_F(MVLoadHelperTest, FooterFollowsHasMoreOfTheLastSuccessfulPage) {
    // Attached to a list that already has more, the footer shows before any page.
    auto stored = LoadHelperList::create();
    stored->mergeValuesFromPropertyJSONDictionary({{"hasMore", true}, {"offset", 20}});
    auto scroll = ui::View::create<ui::ScrollView>(ui::Rect{0, 0, 375, 667});
    auto early = MVLoadHelper::initWithDelegate(nullptr, stored);
    early->addLoadMoreWithScrollView(scroll);
    EXPECT_TRUE(ui::InfiniteScrollingView::of(*scroll)->showsInfiniteScrolling());

    bindTable();
    const struct {
        bool more;
        bool shown;
    } pages[] = {{true, true}, {false, false}, {true, true}};
    for (const auto& page : pages) {
        helper->loadAtFirst();
        list->answer(0, 20, page.more);
        EXPECT_EQ(footer()->showsInfiniteScrolling(), page.shown);
    }
    // A failed first page keeps the footer as it was.
    helper->loadAtFirst();
    list->fail(failure("x"));
    EXPECT_TRUE(footer()->showsInfiniteScrolling());
}

TEST_F(MVLoadHelperTest, WithoutDelegateOrBinderTheViewBehaves) {
    bindTable();
    // Without a delegate the table still reloads and the toast still shows.
    auto silent = MVLoadHelper::initWithDelegate(nullptr, list);
    silent->setScrollView(table);
    silent->loadAtFirst();
    recorder->steps.clear();
    list->answer(0, 3, false);
    ASSERT_EQ(recorder->steps.size(), 1u);
    EXPECT_EQ(recorder->steps[0].rfind("reload", 0), 0u);
    silent->loadAtFirst();
    list->fail(failure("出错了"));
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"出错了"}));

    // A binder that went before the reply: nothing happens on the view.
    auto pending = MVLoadHelper::initWithDelegate(recorder, list);
    pending->setScrollView(table);
    pending->loadAtFirst();
    pending.reset();
    recorder->steps.clear();
    list->answer(0, 8, true);
    EXPECT_TRUE(recorder->steps.empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
}

TEST_F(MVLoadHelperTest, OwnershipFollowsTheTriggers) {
    auto scroll = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 667}, ui::TableViewStyle::Plain);
    // The pull-to-refresh view does not keep its binder.
    auto pullOnly = MVLoadHelper::initWithDelegate(recorder, list);
    pullOnly->addPullToRefreshWithScrollView(scroll);
    std::weak_ptr<MVLoadHelper> weakPull = pullOnly;
    pullOnly.reset();
    EXPECT_TRUE(weakPull.expired());
    ui::PullToRefreshView::of(*scroll)->startAnimating();
    EXPECT_TRUE(list->requests.empty()) << "the gone binder loads nothing";

    // The load-more footer keeps it, and it keeps neither the view nor the list.
    auto withMore = MVLoadHelper::initWithDelegate(recorder, list);
    withMore->addLoadMoreWithScrollView(scroll);
    std::weak_ptr<MVLoadHelper> weakMore = withMore;
    withMore.reset();
    ASSERT_FALSE(weakMore.expired());
    EXPECT_EQ(weakMore.lock()->scrollView(), scroll);
    std::weak_ptr<ui::TableView> weakScroll = scroll;
    scroll.reset();
    EXPECT_TRUE(weakScroll.expired());
    EXPECT_TRUE(weakMore.expired()) << "it went with the view's footer";
}

TEST_F(MVLoadHelperTest, CollectionViewsReloadAndOtherViewsOnlyTrigger) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    auto collection = ui::View::create<ui::CollectionView>(ui::Rect{0, 0, 375, 667}, layout);
    collection->registerClassForCellWithReuseIdentifier<ui::CollectionViewCell>("item");
    collection->setDataSource(recorder);
    window->addSubview(collection);
    recorder->view = collection;
    helper = MVLoadHelper::initWithDelegate(recorder, list);
    helper->addLoadMoreWithScrollView(collection);
    helper->loadAtFirst();
    list->answer(0, 6, true);
    driver->runUntilIdle();
    EXPECT_EQ(collection->numberOfItemsInSection(0), 6);
    ui::InfiniteScrollingView::of(*collection)->triggerInfiniteScrolling();
    list->answer(6, 4, false);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 10) << "counted again after the next page";
    EXPECT_FALSE(ui::InfiniteScrollingView::of(*collection)->showsInfiniteScrolling());

    // A plain scroll view is not reloaded, but its footer still loads and follows hasMore.
    auto plain = ui::View::create<ui::ScrollView>(ui::Rect{0, 0, 375, 667});
    auto other = MVLoadHelper::initWithDelegate(recorder, list);
    other->addLoadMoreWithScrollView(plain);
    other->loadAtFirst();
    list->answer(0, 2, true);
    ASSERT_TRUE(ui::InfiniteScrollingView::of(*plain)->showsInfiniteScrolling());
    ui::InfiniteScrollingView::of(*plain)->triggerInfiniteScrolling();
    EXPECT_EQ(list->offsetOf(list->requests.size() - 1), 2);
}

} // namespace
