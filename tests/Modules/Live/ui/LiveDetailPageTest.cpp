// The live detail page against the loopback fake: the header and main button after the load, enrolment and
// playback purchase with what they change, and the refusals.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveDetailRules.h"
#include "LiveUI/MVLiveDetailScreens.h"
#include "LiveUI/MVLiveDetailViewController.h"
#include "ReviewUI/MVReviewCell.h"

#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"
#include "LiveUI/MVTeacherEditLiveViewController.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"

#include "Chat/MVChatShareContent.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "People/MVProfileManager.h"
#include "Share/MVShareViewHelper.h"

#include "platform/NotificationCenter.h"
#include "platform/StringTable.h"
#include "platform/kits/Permissions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace live_detail_page {

// The same ids go into the fake replies and the expectations, so a page that mixed up the live and
// its owner would fail. A viewer counts as the owner when the account's midValue equals kTeacher,
// which is why the owner tests set it before they open the page.
constexpr int64_t kLive = 8001;
constexpr int64_t kTeacher = 3001;
constexpr char kInfo[] = "/mrapi/ugc/livecast/get/info";
constexpr char kEnrol[] = "/mrapi/ugc/livecast/enroll";
constexpr char kBuyPlayback[] = "/mrapi/ugc/livecast/pay/playback";
constexpr char kCourses[] = "/mrapi/ugc/curriculum/get";
constexpr char kReviews[] = "/mrapi/ugc/livecast/reply/get";
constexpr char kReply[] = "/mrapi/ugc/livecast/reply";
constexpr char kReplyDelete[] = "/mrapi/ugc/livecast/reply/del";
constexpr int64_t kStudent = 3100;
constexpr int64_t kOtherStudent = 3200;

// The reply with the enrolled users and the reminder, the owner's course count and the people of the reply.
json fullReply(const json& changes, const json& enrollers, bool notify, int64_t courseCount, const json& owner) {
    // The defaults describe a free live in state 2 that the viewer has not enrolled in and that
    // has no playback, so a test names just what differs. enrollcn follows the enrollers passed
    // in: two ids give a count of 2 and, further down, two people.
    json info = {{"lid", kLive},
                 {"uid", kTeacher},
                 {"beginst", 4102444800},
                 {"duration", 3600},
                 {"price", 0},
                 {"state", 2},
                 {"stshow", 0},
                 {"enrollcn", enrollers.size()},
                 {"replycn", 0},
                 {"title", "Colours and Shapes"},
                 {"desc", "Colours, shapes and a song."},
                 {"isenroll", false},
                 {"isplayback", false}};
    // A shallow merge: a key in `changes` replaces the default of that name and the rest stay.
    // {"price", 990} turns the free live into a paid one and leaves its title and state alone.
    info.update(changes);
    // The owner comes first, then one made-up person per enrolled id, such as "Student 3200", so
    // the page can find a user for each id in `enrollers`.
    json users = json::array({owner});
    for (const auto& id : enrollers)
        users.push_back({{"id", id}, {"name", "Student " + std::to_string(id.get<int64_t>())}});
    return {{"ent", {{"info", info}, {"isnotify", notify}, {"enrollers", enrollers}, {"livers", json::array()}}},
            {"ext", {{"users", users}, {"curriculumcn", courseCount}}}};
}

// `count` courses of the owner, every second one official.
json coursesReply(int count) {
    // Ids count up from 5000 and ctype alternates from 0: the first course is 5000 with ctype 0,
    // the second 5001 with ctype 1. The courses test relies on this order to expect a different
    // screen for each of its first two course rows.
    json items = json::array();
    for (int i = 0; i < count; ++i)
        items.push_back({{"kid", 5000 + i},
                         {"uid", kTeacher},
                         {"ctype", i % 2},
                         {"title", "Course " + std::to_string(i + 1)},
                         {"price", 1999},
                         {"duration", 1800}});
    // `more` is false and the offset equals the count, so the reply presents itself as the whole
    // list and nothing is left to page in.
    return {{"ent", {{"offset", count}, {"more", false}, {"items", items}}},
            {"ext", {{"users", json::array({{{"id", kTeacher}, {"name", "Emma"}}})}}}};
}

// The short form of fullReply, for tests that look at the live itself: nobody enrolled, no
// reminder, and neither a comment count nor a course count. Tests of the rows, the courses or the
// thread need fullReply.
json infoReply(const json& changes) {
    json info = {{"lid", kLive},
                 {"uid", kTeacher},
                 {"beginst", 4102444800},
                 {"duration", 3600},
                 {"price", 0},
                 {"state", 2},
                 {"stshow", 0},
                 {"enrollcn", 0},
                 {"title", "Colours and Shapes"},
                 {"desc", "Colours, shapes and a song."},
                 {"isenroll", false},
                 {"isplayback", false}};
    info.update(changes);
    return {{"ent", {{"info", info}, {"isnotify", false}, {"enrollers", json::array()}, {"livers", json::array()}}},
            {"ext", {{"users", {{{"id", kTeacher}, {"name", "Emma"}}}}}}};
}

// Each test puts its answers into the fake service, gets a page through open or openFull, acts on
// it and then reads the model, the views and the requests the service received. An answer has to
// be registered before the step that asks for it, as the push starts the load and a tap sends its
// request straight away.
class LiveDetailPageTest : public LiveUITest {
protected:
    void SetUp() override {
        LiveUITest::SetUp();
        // Both observers just count, so a test can tell one notice from none or from two. The
        // lambdas capture the fixture, so their tokens are held in members and let go in TearDown,
        // while the counters still exist.
        bought = platform::NotificationCenter::defaultCenter().addObserver(
            MVLiveDetailRules::kGlobalNotificationBuyLiveSuccess, nullptr, [this](const auto&) { ++buyNotices; });
        updated = platform::NotificationCenter::defaultCenter().addObserver(
            MVLiveDetailRules::kNotificationLiveLocalUpdate, nullptr, [this](const auto&) { ++localUpdates; });
    }

    void TearDown() override {
        // Toasts still up would be read by the next test.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        // The tokens go before the page, and the page before the base fixture is torn down, so
        // nothing the page does on its way out reaches the counters or needs a window that has
        // already gone.
        bought = {};
        updated = {};
        page.reset();
        // Idiom and language belong to shared objects that outlive the fixture. Setting them back
        // here, rather than in the tests that change them, also covers a test that a fatal
        // assertion ended early; the next one starts on a phone in Chinese.
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        LiveUITest::TearDown();
    }

    // Loads the page from the short reply and returns once it holds a live. ASSERT_TRUE needs a
    // function returning void, so the page is handed over through the member. The refer id 55 is
    // what the free enrolment test later looks for in the request. Courses are not waited for;
    // openFull does that.
    void open(const json& changes) {
        service->on(kInfo, FakeReply::envelope(infoReply(changes)));
        page = MVLiveDetailViewController::initWithLiveIdReferId(kLive, 55);
        navigation->pushViewController(page, false);
        driver->settle();
        ASSERT_TRUE(loop().runUntil([&] { return page->live() != nullptr; }));
        // The first settle finishes the push, this one lets the views take in the live that has
        // just arrived. Labels and button titles are read after it.
        driver->settle();
    }

    // Walks the whole view tree under the window, a parent before its children. An alert that is
    // on its way out is still in the tree, so it is skipped by its hiding flag; that lets a test
    // see one alert replaced by the next as a list of size 1.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function rather than a plain auto lambda, because the body calls itself by name
        // through the reference capture.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }

    // Compares the whole text, not a part of it, against the toasts up at this moment. A toast
    // that follows a reply comes later than the tap, so tests poll this inside runUntil.
    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }

    // A hidden button reads as an empty title, whatever title it still carries, so one comparison
    // checks both that the button shows and what it says.
    std::string buttonTitle() const {
        return page->bnEnter()->isHidden() ? std::string()
                                           : page->bnEnter()->titleForState(ui::ControlStateNormal).value_or("");
    }

    // The page loaded with its courses answered.
    void openFull(const json& reply, int courseCount) {
        // Both answers are in place before the push, since the page asks for its courses as well
        // as the live. Unlike open, the refer id is 0 here.
        service->on(kCourses, FakeReply::envelope(coursesReply(courseCount)));
        service->on(kInfo, FakeReply::envelope(reply));
        page = MVLiveDetailViewController::initWithLiveIdReferId(kLive, 0);
        navigation->pushViewController(page, false);
        driver->settle();
        ASSERT_TRUE(loop().runUntil([&] { return page->live() != nullptr; }));
        // A reply arriving under a finger would reload the table and cancel its tap.
        ASSERT_TRUE(loop().runUntil([&] { return page->couseListModel() && !page->isLoadingCourses(); }));
        // Stops a test early if the page dropped or doubled courses, before its row counts are
        // compared with `courseCount`.
        ASSERT_EQ(page->couseListModel()->list().size(), static_cast<size_t>(courseCount));
        driver->settle();
        // Rows need their final frames before the driver can tap them.
        window->layoutIfNeeded();
    }

    // Asks the page as the table's data source, so the answer is what the page would report now
    // and not what the table last loaded.
    long rows(long section) const { return page->numberOfRowsInSection(*page->tableView(), section); }

    // The screen on top once the push has settled, when it is a placeholder.
    std::shared_ptr<MVPlaceholderViewController> placeholderOnTop() {
        // The cast gives null when the top screen is of another kind, the page itself included, so
        // callers assert on the result before they read its class name and arguments.
        driver->settle();
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    }

    void backToPage() {
        navigation->popToViewController(page, false);
        driver->settle();
    }

    // Tests that run several cases reset this between them, so that each case builds a new page
    // and the old one is not kept alive from here.
    std::shared_ptr<MVLiveDetailViewController> page;
    platform::NotificationToken bought, updated;
    int buyNotices = 0;
    int localUpdates = 0;
};

// With a price of 0 the tap sends the request at once. The reply carries nothing but share =
// false, so the enrolled flag, the reminder flag, the count going from 0 to 1 and the new button
// title are all changes the page makes to its own live, without loading it again.
TEST_F(LiveDetailPageTest, AFreeEnrolmentGoesWithoutAQuestionAndOpensTheRoomButton) {
    open(json::object());
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNone);
    EXPECT_EQ(page->nameLabel()->text(), "Colours and Shapes");
    // The words before the suffix depend on how the start time is written out, so the test pins
    // just the ending.
    EXPECT_TRUE(page->stateLabel()->text().ends_with(" 开播")) << page->stateLabel()->text();
    EXPECT_TRUE(page->bnPlayback()->isHidden());
    EXPECT_EQ(buttonTitle(), "免费报名");
    // A free live says so, and its state's tag lies under the state's words, as on the cards.
    EXPECT_EQ(page->detailCell()->priceContentLabel()->text(), "免费");
    window->layoutIfNeeded();
    // The tag's frame has to contain the label's frame on all four sides; equal edges pass. The
    // sizes are printed on failure because a bare false would not tell which side is off.
    const auto tag = page->stateImageView()->frame();
    const auto words = page->stateLabel()->frame();
    EXPECT_TRUE(tag.minX() <= words.minX() && tag.maxX() >= words.maxX() && tag.minY() <= words.minY() &&
                tag.maxY() >= words.maxY())
        << "tag " << tag.minX() << "," << tag.minY() << " " << tag.width() << "x" << tag.height();
    // sizeThatFits gives the width the text wants; if that were more than the label has, the words
    // would be cut short.
    EXPECT_LE(page->stateLabel()->sizeThatFits({}).width, words.width()) << "the words whole";
    EXPECT_FALSE(screenshot("live_detail_free").empty());

    service->on(kEnrol, FakeReply::envelope({{"ent", {{"share", false}}}}));
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    EXPECT_TRUE(alerts().empty());
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("报名成功，直播开始前半小时会短信通知您"); }));
    // The toast alone does not prove the purchase is over. Once isBuying is false again the reply
    // has been dealt with, and the model, the notices and the request list can be read without a
    // race.
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    auto sent = service->requestsTo(kEnrol);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("lid"), kLive);
    EXPECT_EQ(sent[0].json->at("refer"), 55);
    EXPECT_TRUE(page->live()->isEnroll);
    EXPECT_TRUE(page->live()->isNotice);
    EXPECT_EQ(page->live()->buyCount, 1);
    // One enrolment posts each notice exactly once; a second count would mean that listeners are
    // told twice of the same change.
    EXPECT_EQ(buyNotices, 1);
    EXPECT_EQ(localUpdates, 1);
    EXPECT_EQ(buttonTitle(), "进入直播间");
    EXPECT_EQ(page->mainButton().action, MVLiveDetailRules::MainAction::Enter);
}

// When the reply has share = true, the page opens a share with a header built from sharepic and
// sharerule, and this takes the place of the success toast. The share button sends the live
// without that header.
TEST_F(LiveDetailPageTest, AnEnrolmentWithAShareOffersTheLiveAndTheShareButtonSharesIt) {
    open(json::object());
    service->on(kEnrol,
                FakeReply::envelope(
                    {{"ent", {{"share", true}, {"sharepic", "https://cdn/p.jpg"}, {"sharerule", "https://w/rule"}}}}));
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    ASSERT_TRUE(shares[0].page);
    EXPECT_EQ(shares[0].page->kind, MVSharePageHeader::Kind::Live);
    EXPECT_EQ(shares[0].page->imageUrl, "https://cdn/p.jpg");
    EXPECT_EQ(shares[0].page->rulesUrl, "https://w/rule");
    EXPECT_EQ(shares[0].content->shareDescription(), "Colours and Shapes");
    EXPECT_EQ(MVShareContentTypeOf(*shares[0].content), MVShareContentTypeLink);
    EXPECT_FALSE(toastShown("报名成功，直播开始前半小时会短信通知您"));

    // The recorder keeps the share from the enrolment, so it is emptied first; the size of 1 below
    // then counts the button's share alone.
    MVShareViewHelper::clearRecordedRequests();
    page->onShare();
    shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FALSE(shares[0].page);
    // The base url is passed in and the live's path and id are appended to it. The check stops at
    // "&uid=", leaving the user id that follows open.
    EXPECT_TRUE(shares[0]
                    .content->shareUrlWithBaseUrl("https://s")
                    .starts_with("https://s/vosel/web/share/live.html?id=" + std::to_string(kLive) + "&uid="));
    EXPECT_TRUE(dynamic_cast<const MVChatShareContent*>(shares[0].content.get())) << "a live is also a chat card";
}

// Prices are in hundredths of a yuan: 990 shows as ￥9.9 both in the row and in the question. A
// paid live asks first, and the refusal by the service must leave the flag, the count, the notices
// and the button as they were before the tap.
TEST_F(LiveDetailPageTest, APaidEnrolmentAsksAndATooLowBalanceChangesNothing) {
    open({{"price", 990}});
    EXPECT_EQ(buttonTitle(), "立即报名");
    EXPECT_EQ(page->detailCell()->priceContentLabel()->text(), "￥9.9");
    // Code 4 is the answer that the page turns into its own top-up alert; the alert's title below
    // differs from the message sent here, so it does not come from the service.
    service->on(kEnrol, FakeReply::envelope(json::object(), 4, "余额不足"));
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "付费报名");
    EXPECT_EQ(shown[0]->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥9.9购买直播课，确认支付？");
    // The handler is called directly, because a second tap through the driver could miss an alert
    // that is already closing, and the second call is the point here: the request count below must
    // stay at 1.
    shown[0]->onRightButton(*shown[0]->rightButton());
    // A second confirmation while the first is on its way sends nothing more.
    shown[0]->onRightButton(*shown[0]->rightButton());
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    driver->settle();
    EXPECT_EQ(service->requestsTo(kEnrol).size(), 1u);
    // The question is hiding or gone by now and alerts() leaves it out, so the single alert found
    // is the one about the balance.
    shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "您的余额不足，请充值");
    EXPECT_FALSE(page->live()->isEnroll);
    EXPECT_EQ(page->live()->buyCount, 0);
    EXPECT_EQ(buyNotices, 0);
    EXPECT_EQ(buttonTitle(), "立即报名");
}

// An ended live with a playback is bought through a separate request from the enrolment. 500 shows
// as ￥5.0, with one decimal kept even when it is zero. After the payment the button changes
// without a new load, and the next tap opens the playback instead of asking again.
TEST_F(LiveDetailPageTest, ABoughtPlaybackTurnsTheButtonToWatching) {
    open({{"price", 500}, {"state", 100}, {"stshow", 1}, {"isplayback", true}, {"enrollcn", 2}});
    EXPECT_EQ(page->stateLabel()->text(), "回放");
    EXPECT_FALSE(page->bnPlayback()->isHidden());
    EXPECT_EQ(page->countLabel()->text(), "2人看过");
    EXPECT_EQ(buttonTitle(), "立即购买");
    service->on(kBuyPlayback, FakeReply::envelope());
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "付费观看");
    EXPECT_EQ(shown[0]->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥5.0观看，确认支付？");
    shown[0]->onRightButton(*shown[0]->rightButton());
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("付费成功"); }));
    ASSERT_TRUE(loop().runUntil([&] { return !page->isBuying(); }));
    EXPECT_EQ(buttonTitle(), "观看回放");
    // Watching now needs no second payment: the playback screen opens at once.
    driver->settle();
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(alerts().empty());
    // Still 1 after the second tap: the page remembers the payment and does not send it twice.
    EXPECT_EQ(service->requestsTo(kBuyPlayback).size(), 1u);
    EXPECT_NE(navigation->topViewController(), page);
}

// The live the viewer is in has id 9 while the page shows 8001, so being in a different room is
// enough to hide the button. onPlayBack is called directly because the refusal has to hold on its
// own, not just through the hidden button.
TEST_F(LiveDetailPageTest, InsideARoomTheButtonHidesAndThePlaybackIsRefused) {
    auto profile = MVProfileManager::sharedManager();
    auto current = MVLiveModel::create();
    current->liveId = 9;
    profile->setCurrentLive(current);
    ASSERT_TRUE(profile->currentLive()) << "the student's profile keeps the current live";
    open({{"state", 100}, {"isplayback", true}});
    EXPECT_TRUE(page->bnEnter()->isHidden());
    page->onPlayBack();
    EXPECT_TRUE(toastShown("观看直播中不能观看回放"));
    // The current live sits in the shared profile manager, so it is cleared for the sake of later
    // tests too. The page does not have to notice by itself: reloadInfo works the button out
    // again, and the free playback can be watched.
    profile->setCurrentLive(nullptr);
    page->reloadInfo();
    EXPECT_EQ(buttonTitle(), "观看回放");
}

// Pushes the page by hand, since open waits for a live that never arrives here. The service's
// message becomes the toast, the page shows its no-data hint, and the main button stays hidden.
TEST_F(LiveDetailPageTest, AFailedLoadShowsNoDataAndTheMessage) {
    service->on(kInfo, FakeReply::envelope(json::object(), 2, "直播不存在"));
    page = MVLiveDetailViewController::initWithLiveId(kLive);
    navigation->pushViewController(page, false);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("直播不存在"); }));
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNoData);
    EXPECT_TRUE(page->bnEnter()->isHidden());
}

// Registration has to come before makeScreen can find the class. A liveId that is a string gives
// no screen at all, while numbers are passed on to the page unchanged.
TEST_F(LiveDetailPageTest, TheRegistryMakesThePageFromItsIds) {
    registerLiveDetailScreens();
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVLiveDetailViewController::kClassName, {{"liveId", "x"}}));
    auto made = std::dynamic_pointer_cast<MVLiveDetailViewController>(
        MVScreenRegistry::makeScreen(MVLiveDetailViewController::kClassName, {{"liveId", kLive}, {"referId", 7}}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->liveId(), kLive);
    EXPECT_EQ(made->referId(), 7);
}

// One live seen by its owner, by an enrolled student and by a student who has not enrolled. The
// height of the third row follows the enrolled list: 0 when it is empty, 38 on a phone when
// somebody is in it.
TEST_F(LiveDetailPageTest, TheStaticRowsFollowTheViewersRelation) {
    struct Case {
        const char* name;
        int64_t me;
        json changes;
        json enrollers;
        bool notify;
        double buyersHeight;
        bool noticeHidden;
        std::string noticeTitle;
        std::string button;
    };
    const Case cases[] = {
        // The owner of an ended live: no reminder, no main button and no room kept for it under the rows.
        {"owner", kTeacher, {{"state", 100}}, json::array(), false, 0, true, "", ""},
        {"buyer",
         kStudent,
         {{"isenroll", true}},
         json::array({kStudent, kOtherStudent}),
         true,
         38,
         false,
         "取消通知",
         "进入直播间"},
        {"viewer", kStudent, json::object(), json::array({kOtherStudent}), false, 38, false, "通知我", "免费报名"},
    };
    // The sign has spaces in front and a line break behind, and the label must show it trimmed.
    // gov has just bit 16 set (65536), which is enough here for the signed flag to show at its
    // width of 14.
    const json owner = {{"id", kTeacher}, {"name", "Emma"}, {"sign", "  Songs every week\n"}, {"gov", 1 << 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page is made, because the rows and the button are worked out from who is
        // looking when the live loads.
        account->midValue = c.me;
        openFull(fullReply(c.changes, c.enrollers, c.notify, 0, owner), 0);
        auto& table = *page->tableView();
        // The static rows, the courses (none loaded) and the comment thread's header.
        EXPECT_EQ(page->numberOfSectionsInTableView(table), 3);
        EXPECT_EQ(rows(0), 3);
        EXPECT_EQ(rows(1), 0);
        EXPECT_EQ(page->ownerCell()->nameLabel()->text(), "Emma");
        EXPECT_EQ(page->ownerCell()->signLabel()->text(), "Songs every week");
        EXPECT_FALSE(page->ownerCell()->signedFlagImageView()->isHidden());
        EXPECT_EQ(page->ownerCell()->signedFlagImageViewWidthCt()->constant(), 14);
        EXPECT_EQ(page->heightForRowAtIndexPath(table, {0, 0}), 75);
        EXPECT_EQ(page->heightForRowAtIndexPath(table, {0, 1}), page->detailCell()->cellHeight());
        EXPECT_EQ(page->heightForRowAtIndexPath(table, {0, 2}), c.buyersHeight);
        EXPECT_EQ(page->buyersCell()->avatarImageViews().size(), c.enrollers.size());
        EXPECT_EQ(page->detailCell()->bnNotice()->isHidden(), c.noticeHidden);
        if (!c.noticeHidden)
            EXPECT_EQ(page->detailCell()->bnNotice()->titleForState(ui::ControlStateNormal).value_or(""),
                      c.noticeTitle);
        EXPECT_EQ(buttonTitle(), c.button);
        // The table keeps room at the bottom for the floating main button so that the last row can
        // scroll clear of it. Without a button, as for the owner of the ended live, both insets
        // must be 0 or an empty strip would remain.
        EXPECT_EQ(table.contentInset().bottom, c.button.empty() ? 0 : MVLiveDetailViewController::kEnterButtonHeight);
        EXPECT_EQ(table.scrollIndicatorInsets().bottom,
                  c.button.empty() ? 0 : MVLiveDetailViewController::kEnterButtonHeight);
        EXPECT_FALSE(screenshot(std::string("live_detail_") + c.name).empty());
        // Takes off whatever lies above the page, then the page itself, and lets go of the last
        // reference held here, so the next case starts from the same stack.
        backToPage();
        navigation->popViewControllerAnimated(false);
        driver->settle();
        page.reset();
    }
}

// The section is a title row plus at most three courses, and no title when there are none: 0
// loaded gives 0 rows, 2 give 1 + 2 = 3, and 5 give 1 + 3 = 4 with the button to the full list.
TEST_F(LiveDetailPageTest, TheCoursesSectionShowsAtMostThreeAndTheRestOnTheList) {
    struct Case {
        int loaded;
        long rows;
        bool moreShown;
    };
    for (const auto& c : {Case{0, 0, false}, Case{2, 3, false}, Case{5, 4, true}}) {
        SCOPED_TRACE(c.loaded);
        // The count in the live's reply and the number of courses served are kept equal, so the
        // title's "课程(5)" does not show which of the two it was taken from.
        openFull(fullReply(json::object(), json::array(), false, c.loaded, {{"id", kTeacher}, {"name", "Emma"}}),
                 c.loaded);
        EXPECT_EQ(rows(MVLiveDetailViewController::kCourseSection), c.rows);
        if (c.loaded > 0) {
            auto title = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
                page->cellForRowAtIndexPath(*page->tableView(), {1, 0}));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->titleLabel()->text(), "课程(" + std::to_string(c.loaded) + ")");
            EXPECT_EQ(title->button()->isHidden(), !c.moreShown);
            // The whole title row is tapped, not its button. It leads to the full list when there
            // are more than three courses; with two, the tap must leave the page on top.
            ASSERT_TRUE(driver->tap(title)) << driver->lastError();
            auto list = placeholderOnTop();
            if (c.moreShown) {
                ASSERT_TRUE(list);
                EXPECT_EQ(list->className(), "MVTeacherCourseController");
                EXPECT_EQ(list->arguments().value("teacherId", int64_t{0}), kTeacher);
                EXPECT_EQ(list->arguments().value("customTitle", ""), "全部课程");
                EXPECT_EQ(list->arguments().value("courseChannel", int64_t{0}), 12);
                backToPage();
            } else {
                EXPECT_EQ(navigation->topViewController(), page);
            }
            // A teacher's course and an official one, each on its own page, both from channel 12.
            const std::pair<long, const char*> opened[] = {{1, "MVCourseDetailController"},
                                                           {2, "MVOfficialCourseDetailController"}};
            for (const auto& [row, screen] : opened) {
                page->didSelectRowAtIndexPath(*page->tableView(), {1, row});
                auto course = placeholderOnTop();
                ASSERT_TRUE(course) << screen;
                EXPECT_EQ(course->className(), screen);
                // Row 0 is the title, so course rows start at 1 and the id is 5000 + row - 1: row
                // 1 opens 5000 and row 2 opens 5001.
                EXPECT_EQ(course->arguments().value("course_id", int64_t{0}), 5000 + row - 1);
                EXPECT_EQ(course->arguments().value("channel", int64_t{0}), 12);
                backToPage();
            }
        }
        if (c.loaded == 5)
            EXPECT_FALSE(screenshot("live_detail_courses").empty());
        navigation->popViewControllerAnimated(false);
        driver->settle();
        page.reset();
    }
}

TEST_F(LiveDetailPageTest, TheHeaderSitsAboveTheRowsAndStretchesWhenPulled) {
    open(json::object());
    auto& table = *page->tableView();
    // The header keeps a ratio of 160 to 375 at a screen width of 375, which gives 160. It lies in
    // the table's top inset, so the rows start right below it.
    const double headerHeight = 375.0 * 160 / 375;
    EXPECT_EQ(table.contentInset().top, MVCustomTableViewController::kTopInset + headerHeight);
    // At rest the offset is minus the top inset. Going 40 further up is a pull, and the header
    // grows by the same 40, from 160 to 200; back at rest it must return to 160 and not keep the
    // stretch.
    const double rest = -table.contentInset().top;
    table.setContentOffset({0, rest - 40}, false);
    table.layoutIfNeeded();
    EXPECT_EQ(page->headerView()->frame().height(), headerHeight + 40);
    table.setContentOffset({0, rest}, false);
    table.layoutIfNeeded();
    EXPECT_EQ(page->headerView()->frame().height(), headerHeight);
}

// Follows one comment from writing to deletion. The live's own reviewCount, the header's title and
// the number of sections have to move together: 3 comments become 4 and go back to 3, while the
// sections go from 3 to 4 and back.
TEST_F(LiveDetailPageTest, ACommentTakesTheMainButtonsPlaceAndMovesTheLivesCount) {
    service->on(kReviews, FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    openFull(fullReply({{"replycn", 3}}, json::array(), false, 0, {{"id", kTeacher}, {"name", "Emma"}}), 0);
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(kReviews).empty(); }));
    EXPECT_EQ(service->requestsTo(kReviews).back().json->value("lid", int64_t{0}), kLive);
    auto thread = page->reviewController();
    // The comments have a section of their own just after the one with the header. It exists while
    // the thread holds a comment, so with an empty list the table reports 3 sections even though
    // the live counts 3 comments.
    EXPECT_EQ(thread->section(), MVLiveDetailViewController::kReviewSection + 1);
    auto header = thread->reviewHeaderView();
    EXPECT_EQ(header->titleLabel()->text(), "共3条评论");
    EXPECT_EQ(page->numberOfSectionsInTableView(*page->tableView()), 3);
    EXPECT_EQ(buttonTitle(), "免费报名");
    // Kept to compare with after posting: composing swaps this inset for the 64 of the compose
    // bar, and it has to come back exactly.
    const double buttonInset = page->tableView()->contentInset().bottom;

    ASSERT_TRUE(driver->tap(header->postReviewButton())) << driver->lastError();
    driver->settle();
    auto bar = thread->composeReviewBar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(page->bnEnter()->isHidden());
    EXPECT_EQ(page->tableView()->contentInset().bottom, 64);
    EXPECT_FALSE(screenshot("live_detail_composing").empty());

    service->on(
        kReply,
        FakeReply::envelope(
            {{"ent",
              {{"info",
                {{"cid", 77}, {"lid", kLive}, {"uid", kStudent}, {"text", "See you there"}, {"ct", 1700000000}}}}},
             {"ext", {{"users", {{{"id", kStudent}, {"name", "Mia"}}}}}}}));
    ASSERT_TRUE(driver->type(bar->textView(), "See you there")) << driver->lastError();
    ASSERT_TRUE(driver->pressReturn(bar->textView())) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().size() == 1; }));
    driver->settle();
    // The reply to the post carries no new total, so the 4 is the loaded 3 plus one, counted by
    // the page.
    EXPECT_EQ(page->live()->reviewCount, 4);
    EXPECT_EQ(header->titleLabel()->text(), "共4条评论");
    EXPECT_EQ(page->numberOfSectionsInTableView(*page->tableView()), 4);
    // Posting ends composing: the main button is back as it was.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(buttonTitle(), "免费报名");
    EXPECT_EQ(page->tableView()->contentInset().bottom, buttonInset);
    EXPECT_FALSE(screenshot("live_detail_commented").empty());

    // Dragging the table also ends composing.
    thread->didSelectRowAtIndexPath(*page->tableView(), {thread->section(), 0});
    EXPECT_TRUE(page->bnEnter()->isHidden());
    ASSERT_TRUE(driver->drag(page->tableView(), {0, -40})) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(page->bnEnter()->isHidden());
    EXPECT_TRUE(bar->isHidden());

    service->on(kReplyDelete, FakeReply::envelope());
    // The table needs a layout pass to have a cell for the new comment; the deletion below is
    // given that cell, not an index.
    window->layoutIfNeeded();
    auto cell =
        std::dynamic_pointer_cast<MVReviewCell>(page->tableView()->cellForRowAtIndexPath({thread->section(), 0}));
    ASSERT_TRUE(cell);
    thread->deleteAtReviewCell(*cell);
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().empty(); }));
    EXPECT_EQ(page->live()->reviewCount, 3);
    EXPECT_EQ(page->numberOfSectionsInTableView(*page->tableView()), 3);
}

// The thread works from the id the page was made with, so a comment can be posted although the
// live failed to load. There is then no live whose count could be raised, and the page must cope
// with the null: the thread's own count goes from 0 to 1 and live() stays empty.
TEST_F(LiveDetailPageTest, BeforeTheLiveLoadsACommentCountsNothingOnIt) {
    service->on(kInfo, FakeReply::envelope(json::object(), 2, "直播不存在"));
    page = MVLiveDetailViewController::initWithLiveId(kLive);
    navigation->pushViewController(page, false);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) == QBHintTypeNoData; }));
    EXPECT_EQ(page->liveReviewList()->targetId, kLive);
    service->on(kReply, FakeReply::envelope({{"ent", {{"info", {{"cid", 77}, {"lid", kLive}, {"uid", kStudent}}}}}}));
    page->reviewController()->submitWithText("Hello");
    ASSERT_TRUE(loop().runUntil([&] { return page->reviewController()->reviews().size() == 1; }));
    EXPECT_FALSE(page->live());
    EXPECT_EQ(page->reviewController()->reviewCount(), 1);
}

// Two enrolled users make the list's title "报名(2)". For the owner row the test checks just that
// another screen has come on top.
TEST_F(LiveDetailPageTest, TheOwnerRowOpensThePersonAndTheBuyersRowTheEnrolledList) {
    openFull(fullReply(json::object(), json::array({kStudent, kOtherStudent}), false, 0,
                       {{"id", kTeacher}, {"name", "Emma"}, {"cate", 2}}),
             0);
    ASSERT_TRUE(driver->tap(page->ownerCell())) << driver->lastError();
    driver->settle();
    EXPECT_NE(navigation->topViewController(), page);
    backToPage();
    ASSERT_TRUE(driver->tap(page->buyersCell())) << driver->lastError();
    driver->settle();
    auto list = std::dynamic_pointer_cast<MVLiveBuyersOrInLiveUsersViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*list)->title(), "报名(2)");
}

TEST_F(LiveDetailPageTest, TheOwnersMenuEditsTheLiveAndDeletesIt) {
    // Has to be set before open, so that the page loads with the viewer as the owner and the menu
    // has the edit and delete entries.
    account->midValue = kTeacher;
    open(json::object());
    // Finds a button by its visible text and settles after the tap, so the next step meets the
    // finished screen or sheet. It is used for the sheet's entries as well as the confirmation.
    auto tapText = [&](const std::string& text) {
        auto button = driver->findViewWithText<ui::Button>(text);
        ASSERT_TRUE(button) << "no button " << text;
        ASSERT_TRUE(driver->tap(button)) << driver->lastError();
        driver->settle();
    };
    page->onMore();
    driver->settle();
    auto sheets = QBActionSheetHelper::liveHelpers();
    ASSERT_FALSE(sheets.empty());
    std::vector<std::string> titles;
    for (const auto& item : sheets.back()->items())
        titles.push_back(item->title());
    // The order is part of the check, as the vector is compared item by item.
    EXPECT_EQ(titles, (std::vector<std::string>{"分享", "编辑", "删除", "取消"}));
    tapText("编辑");
    auto form = std::dynamic_pointer_cast<MVTeacherEditLiveViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->editLiveSuccessBlock());
    // The form hands back the live as the service stored it: the page takes it and tells the lists.
    auto edited = MVLiveModel::create();
    edited->liveId = kLive;
    edited->ownerId = kTeacher;
    edited->title = "Colours, Shapes and Songs";
    form->editLiveSuccessBlock()(edited);
    // Compares pointers: the page adopts the very object the form hands over. The single local
    // update is counted from zero, as nothing else in this test has changed the live yet.
    EXPECT_EQ(page->live(), edited);
    EXPECT_EQ(page->nameLabel()->text(), "Colours, Shapes and Songs");
    EXPECT_EQ(localUpdates, 1);
    backToPage();

    service->on("/mrapi/ugc/livecast/del", FakeReply::envelope());
    // The first sheet closed when an entry was chosen, so the menu is opened anew. Deleting takes
    // two taps, the entry and then the confirmation.
    page->onMore();
    driver->settle();
    tapText("删除");
    tapText("确认");
    // The page goes once the service has deleted the live (the toast may already be gone on the test's clock).
    ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() != page; }));
    EXPECT_EQ(service->requestsTo("/mrapi/ugc/livecast/del").size(), 1u);
}

// A price of -100 must be treated like a free one. No answer for the payment is registered, and
// both the empty alert list and the empty request list show that the page did not try to charge.
TEST_F(LiveDetailPageTest, ALiveBelowZeroPricePlaysBackWithoutPaying) {
    open({{"price", -100}, {"state", 100}, {"isplayback", true}});
    EXPECT_EQ(buttonTitle(), "观看回放");
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(service->requestsTo(kBuyPlayback).empty());
    auto playback = placeholderOnTop();
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->className(), "MVLivePlayBackViewController");
}

// The owner needs no enrolment, so the button offers the room at once. Both permissions have to be
// granted: with either one denied, the page stays on top and the anchor's room is not opened.
TEST_F(LiveDetailPageTest, TheOwnerEntersTheRoomOnlyWithCameraAndMicrophone) {
    struct Case {
        bool camera, microphone;
    };
    auto permissions = platform::PermissionsStandIn::installed();
    for (const auto& c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.camera) + std::to_string(c.microphone));
        // Set before the tap, since the answer decides what the tap does. Both kinds are set in
        // each round, so a denial from the round before does not carry over.
        permissions->setAuthorizationStatus(platform::PermissionKind::Camera,
                                            c.camera ? platform::PermissionStatus::Authorized
                                                     : platform::PermissionStatus::Denied);
        permissions->setAuthorizationStatus(platform::PermissionKind::Microphone,
                                            c.microphone ? platform::PermissionStatus::Authorized
                                                         : platform::PermissionStatus::Denied);
        account->midValue = kTeacher;
        open(json::object());
        ASSERT_EQ(buttonTitle(), "进入直播间");
        ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
        runUntilIdle();
        driver->settle();
        auto room = placeholderOnTop();
        if (c.camera && c.microphone) {
            ASSERT_TRUE(room);
            EXPECT_EQ(room->className(), "MVAnchorLiveViewController");
        } else {
            EXPECT_EQ(navigation->topViewController(), page);
        }
        // The refusal's own alert goes with the page.
        for (const auto& alert : alerts())
            alert->removeFromSuperview();
        // Works for both outcomes: the first pop removes the room if it was opened, the second
        // removes the page.
        navigation->popToViewController(page, false);
        navigation->popViewControllerAnimated(false);
        driver->settle();
        page.reset();
    }
}

TEST_F(LiveDetailPageTest, OnAPadTheRowsTakeThePadSizes) {
    // Idiom and screen size are changed before the page is built, because rows and cells take
    // their sizes from them. The owner row grows from 75 to 105 and the buyers row from 38 to 50.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    useScreen(768, 1024);
    openFull(fullReply(json::object(), json::array({kStudent, kOtherStudent}), false, 5,
                       {{"id", kTeacher}, {"name", "Emma"}, {"sign", "Songs every week"}}),
             5);
    auto& table = *page->tableView();
    EXPECT_EQ(page->heightForRowAtIndexPath(table, {0, 0}), 105);
    EXPECT_EQ(page->ownerCell()->avatarImageView()->frame().width(), 45);
    EXPECT_EQ(page->heightForRowAtIndexPath(table, {0, 2}), 50);
    EXPECT_EQ(page->buyersCell()->avatarImageViews().front()->frame().width(), 36);
    EXPECT_FALSE(screenshot("live_detail_pad").empty());
}

TEST_F(LiveDetailPageTest, InEnglishThePageReadsItsEnglishTexts) {
    // The language has to be chosen before the page is made, as its titles are looked up while it
    // loads. The same paid live reads "立即报名" in Chinese.
    platform::StringTable::shared().setPreferredLanguages({"en-US"});
    openFull(fullReply({{"price", 990}, {"replycn", 2}}, json::array({kOtherStudent}), false, 5,
                       {{"id", kTeacher}, {"name", "Emma"}, {"sign", "Songs every week"}}),
             5);
    EXPECT_EQ(buttonTitle(), "Enrol now");
    EXPECT_EQ(page->reviewController()->reviewHeaderView()->titleLabel()->text(), "2 comments");
    EXPECT_EQ(MVLiveDetailCell::titleColumnWidth(), 60);
    EXPECT_EQ(page->detailCell()->bnNotice()->titleForState(ui::ControlStateNormal).value_or(""), "Remind me");
    EXPECT_FALSE(screenshot("live_detail_english").empty());
    platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
}

} // namespace live_detail_page
