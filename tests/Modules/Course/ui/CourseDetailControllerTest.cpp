// The teacher-made course page against the loopback fake: its sections and bottom buttons in each state, the
// purchase, the booking and the call buttons, the reloads after a call and a rating, the way out, and the menu
// with the owner's actions.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseDetailServices.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVCourseScreens.h"
#include "CourseUI/MVCreateOrEditCourseController.h"
#include "ReviewUI/MVTeacherEvaluateSummaryCells.h"
#include "ReviewUI/MVTeacherOrCourseRateDetailViewController.h"

#include "ChatUI/MVChatSingleController.h"

#include "Course/MVCourseRequest.h"

#include "Chat/MVChatShareContent.h"
#include "PeopleUI/MVTeacherPageServices.h"
#include "Share/MVShareViewHelper.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr int64_t kCourseId = 5001;
// The course's teacher. A test turns the viewer into the owner by signing in with this id.
constexpr int64_t kTeacherId = 3100;
constexpr int64_t kStudentId = 1001;

// A rating list without a network. Tests set its size before the page asks for it and read how
// often it was loaded, which tells a reload of one list from a reload of another.
class CourseRatings : public MVTeacherPageList {
public:
    size_t items = 0;
    bool more = false;
    int loads = 0;

    size_t count() const override { return items; }
    bool hasMore() const override { return more; }
    // Reports success before it returns, so the page's rating sections are up to date as soon as a
    // load was asked for and no waiting is needed.
    void load(bool, Done done) override {
        ++loads;
        if (done)
            done(true, "");
    }
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView&, size_t) override {
        return std::make_shared<ui::TableViewCell>();
    }
    double heightAt(size_t) override { return 60; }
    json argumentsAt(size_t) const override { return json::object(); }
};

// What a test may vary in the course's reply. The defaults describe a course on sale that the
// viewer has not bought. Tests fill it with designated initializers, which must follow the order
// of declaration, so moving a field can break their calls.
struct Detail {
    // When absent, the reply has no "buyinfo" key at all, which is how the page learns that
    // nothing was bought.
    std::optional<json> buyinfo;
    // More than the three photos a viewer without a purchase gets to see, so locked and unlocked
    // differ.
    int photos = 5;
    bool shut = false;
    bool full = false;
    bool collect = false;
    int verify = 0;
    int64_t teacherId = kTeacherId;
};

// Builds the reply in the service's two parts. The course in "ent" names its teacher by uid alone;
// the name and the approval state come from the entry with the same id under "ext", so both must
// use the teacherId given.
json detailReply(const Detail& d) {
    json photos = json::array();
    // The two addresses differ so that a test can tell them apart: the photo browser is given the
    // origin ones.
    for (int i = 0; i < d.photos; ++i)
        photos.push_back({{"tiny", "https://p/t" + std::to_string(i)}, {"origin", "https://p/o" + std::to_string(i)}});
    // The price is in hundredths: 1999 shows as ￥19 on the button and as ￥19.99 in the purchase
    // alert. The two recommendations differ in ctype, 0 for a teacher-made course and 1 for an
    // official one, and each kind opens a screen of its own.
    json ent = {{"info",
                 {{"kid", kCourseId},
                  {"uid", d.teacherId},
                  {"ctype", 0},
                  {"title", "Everyday English with Lily"},
                  {"text", "Short talks for every day."},
                  {"price", 1999},
                  {"duration", 1800},
                  {"period", 30},
                  {"sell", 2},
                  {"shut", d.shut},
                  {"full", d.full},
                  {"pictures", photos}}},
                {"status", 1},
                {"collect", d.collect},
                {"recinfo", json::array({{{"kid", 5002}, {"uid", kTeacherId}, {"ctype", 0}, {"title", "Phonics Songs"}},
                                         {{"kid", 6001}, {"uid", 0}, {"ctype", 1}, {"title", "Starter English"}}})}};
    if (d.buyinfo)
        ent["buyinfo"] = *d.buyinfo;
    return {
        {"ent", ent},
        {"ext",
         {{"users", json::array({{{"id", d.teacherId}, {"name", "Lily"}, {"cate", 2}, {"privilege2", d.verify}}})}}}};
}

// The time left is in seconds: 900 gives 15 minutes on the call button, and 0 is a purchase that
// has been used up. A dealType of 1 makes it a free trial, which does not count as bought.
json purchase(int64_t sid, int64_t left, int64_t dealType = 0) {
    return {{"sid", sid},       {"uid", kTeacherId}, {"buyer", kStudentId}, {"kid", kCourseId},
            {"duration", 1800}, {"left", left},      {"stype", dealType}};
}

// The fixture stands in for the page's calls and rating lists by replacing the functions in the
// shared services. Tests steer the page through the fields at the end of the class, then read
// there what it asked for.
class CourseDetailControllerTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        account->midValue = kStudentId;
        account->userSignIn = true;
        // A path of the fixture's own, answered at once, for settleRequests to wait on.
        service->on(apiPath("settle/marker"), FakeReply::envelope());
        service->on(
            apiPath("ugc/curriculum/buyone"),
            FakeReply::envelope({{"ent",
                                  {{"offset", 1},
                                   {"more", false},
                                   {"items", json::array({{{"sid", 9}, {"buyer", 2001}, {"kid", kCourseId}}})}}},
                                 {"ext", {{"users", json::array({{{"id", 2001}, {"name", "Tom"}}})}}}}));
        service->on(
            apiPath("ugc/curriculum/onlineservice/get"),
            FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 1}, {"name", "客服"}, {"cate", 2}}})}}}}));
        auto& services = MVCourseDetailServices::shared();
        // Read anew at each question, so a test can change the field while the page is open. The
        // page takes notice when the status notification is posted.
        services.callStatus = [this] { return callStatus; };
        services.showCallPage = [this] { ++callPagesShown; };
        // Notes who was called and for which purchase, with 0 for a missing one, and finishes
        // before returning. What the page does once a call has started can therefore be checked
        // right after the tap.
        services.startCourseCall = [this](const std::shared_ptr<MVTeacherModel>& teacher,
                                          const std::shared_ptr<MVCourseDealInfoModel>& deal,
                                          std::function<void(int64_t)> finish) {
            callsStarted.push_back({teacher ? teacher->mid : 0, deal ? deal->dealId : 0});
            if (finish)
                finish(1);
        };
        // The sizes are copied when the list is made, so ratingItems and ratingsMore must be set
        // before the page opens. Changing them later has no effect on lists already handed out.
        services.ratingListMaker = [this](int64_t, int64_t) {
            auto list = std::make_shared<CourseRatings>();
            list->items = ratingItems;
            list->more = ratingsMore;
            ratingLists.push_back(list);
            return list;
        };
        // The analytics log is shared and may already hold events, so the tests look only at what
        // comes after this point.
        eventsBefore = platform::Analytics::shared().events().size();
    }

    // The functions set above hold a pointer to this fixture and live in a shared object. They
    // have to go before the fixture does, or the next page to use them would call into a destroyed
    // test.
    void TearDown() override {
        MVCourseDetailServices::reset();
        MVTeacherPageServices::reset();
        // Takes back the real screen that registerCourseScreens put in, so the registration does
        // not carry over to later tests.
        MVScreenRegistry::registerScreen(MVCourseDetailController::kClassName, nullptr);
        CourseUITest::TearDown();
    }

    // Calling it again changes the reply from the next load on, which is how a test prepares a
    // reload.
    void answer(const Detail& d) { service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope(detailReply(d))); }

    // Sends a request after the page's own and waits for its answer, by which time earlier ones
    // have usually been answered. Either callback ends the wait, since the outcome does not
    // matter. The layout at the end brings the table's cells in line with what arrived.
    void settleRequests() {
        bool done = false;
        MVHttpRequest::postWithSuffix(
            "settle/marker", json::object(), [&](const json&, const std::optional<std::string>&) { done = true; },
            [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    // Opens the page and returns it loaded. The reply is set before the push, because the page
    // asks as soon as it is shown, and the menu is the sign that the detail has arrived. Channel
    // 11 differs from the page's default of 10, so a request shows which of the two it used.
    std::shared_ptr<MVCourseDetailController> open(const Detail& d, int64_t channel = 11) {
        answer(d);
        auto page = MVCourseDetailController::initWithCourseId(kCourseId);
        page->setChannel(channel);
        push(page);
        // Not an assertion that stops the test, since those cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(loop().runUntil([&] { return page->hasMenu(); }));
        settleRequests();
        // A second round, for requests that went out only while the first was being answered.
        settleRequests();
        return page;
    }

    // The sections' rows once every list the page asked for has come in (each on a connection of its own, so a
    // settled marker does not say they all did); what they are when they never become so.
    std::vector<long> rowsOnceLoaded(MVCourseDetailController& page, const std::vector<long>& expected) {
        loop().runUntil([&] { return rows(page) == expected; });
        return rows(page);
    }

    // The position in the result is the section's number: rows(page)[5] is the number of ratings
    // shown. Inserting a section shifts every later index used in the tests.
    static std::vector<long> rows(MVCourseDetailController& page) {
        std::vector<long> counts;
        auto table = page.tableView();
        for (long s = 0; s < table->numberOfSections(); ++s)
            counts.push_back(table->numberOfRowsInSection(s));
        return counts;
    }

    // Searches the whole window, because an alert is an ordinary view somewhere in its tree. One
    // that is hiding may still be in the tree while it fades, and is left out so it is not taken
    // for an open one.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A named std::function, since a plain lambda could not call itself.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    // Records a failure unless exactly one alert is open. With none it returns null, so callers
    // check the result before they press a button.
    std::shared_ptr<QBAlertView> onlyAlert() const {
        auto shown = alerts();
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? nullptr : shown.back();
    }
    // Reads the sheet opened last. Opening a confirmation from a menu leaves its helper at the end
    // of the list, so the same function then gives the confirmation's entries.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        return titles;
    }
    // Null when the sheet has no such entry, which tests also use to show that an entry is
    // missing.
    static std::shared_ptr<QBActionSheetItem> sheetEntry(const std::string& title) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                if (item->title() == title)
                    return item;
        return nullptr;
    }
    // Stands for a tap on the entry. The assertion leaves only this helper when the entry is
    // missing; the test goes on and fails at its next check.
    static void fireSheetEntry(const std::string& title) {
        auto item = sheetEntry(title);
        ASSERT_TRUE(item) << "no entry " << title;
        item->fire();
    }
    // Compares the whole text, so part of a message does not count.
    static bool toastShown(const std::string& text) {
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel()->text() == text)
                return true;
        return false;
    }
    // Running on after the toast appeared lets the work that goes with it finish before the test
    // looks at the page.
    void waitForToast(const std::string& text) {
        EXPECT_TRUE(loop().runUntil([&] { return toastShown(text); })) << text;
        driver->runUntilIdle();
    }
    // Screens without a real controller in a test are shown as placeholders that keep the class
    // name and arguments they were opened with. Null means the top screen is a real one.
    std::shared_ptr<MVPlaceholderViewController> topPlaceholder() const {
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    }
    std::vector<std::string> tags() const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        // Should the log have been emptied since the test began, the start would lie beyond its
        // end; taking the smaller number keeps the loop within bounds.
        for (size_t i = std::min(eventsBefore, events.size()); i < events.size(); ++i)
            if (events[i].name == kCourseLessonPageStudentEvent)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    bool logged(const std::string& tag) const {
        auto all = tags();
        return std::find(all.begin(), all.end(), tag) != all.end();
    }

    // As the tests use it, 0 is no call, 1 is dialling and 4 is talking.
    int64_t callStatus = 0;
    int callPagesShown = 0;
    // The teacher's id, then the purchase's.
    std::vector<std::pair<int64_t, int64_t>> callsStarted;
    size_t ratingItems = 0;
    bool ratingsMore = false;
    // In the order the page asked for them; each page asks anew.
    std::vector<std::shared_ptr<CourseRatings>> ratingLists;
    size_t eventsBefore = 0;
};

} // namespace

TEST_F(CourseDetailControllerTest, SectionsAndBottomButtonsFollowTheViewerAndTheCall) {
    struct Case {
        const char* name;
        int64_t mid;
        bool user;
        std::optional<json> buyinfo;
        int64_t callStatus;
        const char* title;
        bool phoneImage;
        bool reserveHidden;
        bool servicerHidden;
        bool allPhotos;
    };
    // The button offers a call only for a real purchase with time left, and then the booking
    // button takes the place of customer service. Photos follow another rule: any purchase unlocks
    // them, even a trial or one used up, and so does being the owner. A trial of 600 seconds thus
    // shows all photos above a buy button.
    const std::vector<Case> cases = {
        {"guest", 900, false, std::nullopt, 0, "购买课程(￥19)", false, true, false, false},
        {"not bought", kStudentId, true, std::nullopt, 0, "购买课程(￥19)", false, true, false, false},
        {"bought with minutes", kStudentId, true, purchase(41, 900), 0, "呼叫(剩余15分钟)", true, false, true, true},
        // Used up: no call, but the photos stay unlocked by the purchase.
        {"used up", kStudentId, true, purchase(41, 0), 0, "购买课程(￥19)", false, true, false, true},
        {"free trial", kStudentId, true, purchase(42, 600, 1), 0, "购买课程(￥19)", false, true, false, true},
        {"owner", kTeacherId, true, std::nullopt, 0, "购买课程(￥19)", false, true, false, true},
        {"dialling", kStudentId, true, purchase(41, 900), 1, "正在呼叫中...", true, false, true, true},
        {"in a call", kStudentId, true, purchase(41, 900), 4, "正在语音通话...", true, false, true, true},
    };
    // Four ratings with more to come, so the page shows three of them and adds the footer.
    ratingItems = 4;
    ratingsMore = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        account->midValue = c.mid;
        account->userSignIn = c.user;
        // Set before the page opens, as the button's title is worked out from it while loading.
        callStatus = c.callStatus;
        auto page = open({.buyinfo = c.buyinfo});
        // Teacher, info, photos, buyers, rating header, three ratings, the footer, the recommendations' title and
        // its two courses, the blank last row.
        const std::vector<long> whole{1, 1, 1, 1, 1, 3, 1, 1, 2, 1};
        EXPECT_EQ(rowsOnceLoaded(*page, whole), whole);
        EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), c.title);
        EXPECT_EQ(page->bnCall()->imageForState(ui::ControlStateNormal) != nullptr, c.phoneImage);
        EXPECT_TRUE(page->bnCall()->isEnabled());
        EXPECT_FALSE(page->bnCall()->isHidden());
        EXPECT_EQ(page->bnReserve()->isHidden(), c.reserveHidden);
        EXPECT_EQ(page->bnServicer()->isHidden(), c.servicerHidden);
        EXPECT_EQ(page->showsAllPhotos(), c.allPhotos);
        // A used-up purchase still counts as bought, although its button sells again: stype 0 with
        // no time left gives true. The free trial, with stype 1, gives false.
        EXPECT_EQ(page->hasBought(), c.buyinfo && c.buyinfo->value("stype", 0) == 0);
        auto photos = std::dynamic_pointer_cast<MVCoursePhotoCell>(page->tableView()->cellForRowAtIndexPath({2, 0}));
        ASSERT_TRUE(photos);
        EXPECT_EQ(photos->showAllPhotos(), c.allPhotos);
        if (!c.allPhotos)
            EXPECT_EQ(photos->photoImageViews().size(), 3u);
        EXPECT_EQ(page->tableView()->rectForRowAtIndexPath({9, 0}).height(), 70);
        // Takes the page off the stack, so the next case starts from the same screen.
        navigation->popToRootViewControllerAnimated(false);
        driver->runUntilIdle();
    }
}

TEST_F(CourseDetailControllerTest, EmptyListsLeaveTheirSectionsOut) {
    service->on(apiPath("ugc/curriculum/buyone"),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    Detail d;
    d.photos = 0;
    answer(d);
    auto page = MVCourseDetailController::initWithCourseId(kCourseId);
    // Pushed and loaded by hand, with no turn of the loop in between. The helper would let the
    // reply come in, and the state before it could not be seen.
    navigation->pushViewController(page, false);
    page->view();
    // While the course is bare, its teacher and info rows already stand under the loading hint.
    EXPECT_EQ(rows(*page), (std::vector<long>{1, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeLoading);
    EXPECT_FALSE(page->hasMenu());
    ASSERT_TRUE(loop().runUntil([&] { return page->hasMenu(); }));
    // The four sections about photos, buyers and ratings stay empty, while the recommendations
    // gain their title and two rows from the reply. A section without rows keeps its number, so
    // the others do not move.
    const std::vector<long> loaded{1, 1, 0, 0, 0, 0, 0, 1, 2, 1};
    EXPECT_EQ(rowsOnceLoaded(*page, loaded), loaded);
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNone);
    // The detail went with the opener's channel, 10 by default.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/detail")).back().json->at("channel"), 10);
}

TEST_F(CourseDetailControllerTest, AGoneCourseShowsTheServicesMessageAndNoMenu) {
    // Code 2 is the one for a course that is gone: its message stays on the page as the hint. Code
    // 7 below stands for any other refusal, where the message passes as a toast and the page keeps
    // a plain no-data hint.
    service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope(json::object(), 2, "课程已下架"));
    auto page = MVCourseDetailController::initWithCourseId(kCourseId);
    push(page);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) == QBHintTypeShowMessage; }));
    EXPECT_EQ(UIViewControllerLoad::hintMessage(*page), "课程已下架");
    EXPECT_FALSE(page->hasMenu());
    EXPECT_FALSE(UIViewControllerCustomNavigationBar::qb_navigationItem(*page)->rightBarButtonItem());

    service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope(json::object(), 7, "稍后再试"));
    // A second page, because the first already carries the hint from its own failure.
    auto other = MVCourseDetailController::initWithCourseId(kCourseId);
    push(other);
    waitForToast("稍后再试");
    EXPECT_EQ(UIViewControllerLoad::hintType(*other), QBHintTypeNoData);
    EXPECT_FALSE(other->hasMenu());
}

TEST_F(CourseDetailControllerTest, BuyingChargesOnceAndOpensTheBooking) {
    auto page = open({});
    // 1800 seconds left, which the button shows as 30 minutes once the purchase is in.
    service->on(apiPath("ugc/curriculum/buy"), FakeReply::envelope({{"ent", {{"info", purchase(77, 1800)}}}}));
    // With no purchase the call button asks to buy; the request waits for the alert's right
    // button.
    page->onCall();
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), "购买课程");
    // The exact amount the purchase charges.
    EXPECT_EQ(alert->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥19.99购买课程，课程需在有效期内完成。");
    // A second tap while the alert is up opens no second one.
    page->onCall();
    EXPECT_EQ(alerts().size(), 1u);
    alert->onRightButton(*alert->rightButton());
    // Set at once, before any answer, since this is what turns away the taps that follow.
    EXPECT_TRUE(page->isBuying());
    // Taps while the purchase is on its way buy nothing more.
    page->onCall();
    page->onCall();
    EXPECT_TRUE(alerts().empty());
    waitForToast("购买成功，请在“我的”界面查看。");
    settleRequests();
    auto sent = service->requestsTo(apiPath("ugc/curriculum/buy"));
    // Three more taps were made around the confirmation, and still one request went out.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("kid"), kCourseId);
    EXPECT_EQ(sent[0].json->at("channel"), 11);
    EXPECT_EQ(sent[0].json->at("refer"), 0);
    EXPECT_FALSE(page->isBuying());
    ASSERT_TRUE(page->courseDealInfo());
    EXPECT_EQ(page->courseDealInfo()->dealId, 77);
    ASSERT_TRUE(page->courseDealInfo()->courseInfo);
    // Compares the pointers: the purchase has a course object of its own rather than the page's.
    EXPECT_NE(page->courseDealInfo()->courseInfo, page->course());
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), "呼叫(剩余30分钟)");
    EXPECT_TRUE(page->bnServicer()->isHidden());
    EXPECT_TRUE(page->showsAllPhotos());
    EXPECT_TRUE(logged("确认购买课程（确认后才算）"));
    // The booking screen of the teacher follows at once.
    auto booking = topPlaceholder();
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->className(), "MVOtherScheduleViewController");
    EXPECT_EQ(booking->arguments()["user"]["id"], kTeacherId);
}

TEST_F(CourseDetailControllerTest, APurchaseFailureLeavesThePageAsItWas) {
    auto page = open({});
    // Cancel sends nothing and lets the next tap ask again.
    page->onCall();
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    // The left button cancels. It must also clear the way for the next tap, which the following
    // steps depend on.
    alert->onLeftButton(*alert->leftButton());
    driver->runUntilIdle();
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/buy")).empty());
    EXPECT_FALSE(page->isBuying());

    // Too low a balance offers the top-up screen.
    service->on(apiPath("ugc/curriculum/buy"), FakeReply::envelope(json::object(), 4, "余额不足"));
    page->onCall();
    alert = onlyAlert();
    ASSERT_TRUE(alert);
    alert->onRightButton(*alert->rightButton());
    // Waits for this title and not just for an alert, so the purchase alert confirmed a moment ago
    // cannot be mistaken for the offer to top up.
    ASSERT_TRUE(loop().runUntil([&] {
        auto shown = alerts();
        return !shown.empty() && shown.back()->titleLabel()->text() == "您的余额不足，请充值";
    }));
    auto low = alerts().back();
    EXPECT_EQ(low->rightButton()->titleForState(ui::ControlStateNormal), "立即充值");
    low->onRightButton(*low->rightButton());
    driver->runUntilIdle();
    // The top-up screen comes in a navigation stack of its own, presented over the page, so it is
    // found as the root of that stack and not on top of the page's.
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    auto recharge = std::dynamic_pointer_cast<MVPlaceholderViewController>(presented->viewControllers().front());
    ASSERT_TRUE(recharge);
    EXPECT_EQ(recharge->className(), "MVRechargeController");
    EXPECT_EQ(recharge->arguments()["showDismissButton"], true);
    // The page has to be in front again before the next purchase is tried.
    presented->dismissViewControllerAnimated(false);
    driver->runUntilIdle();
    EXPECT_FALSE(page->courseDealInfo());

    // Any other refusal shows the service's message.
    service->on(apiPath("ugc/curriculum/buy"), FakeReply::envelope(json::object(), 3, "该课程暂停售卖"));
    page->onCall();
    alert = onlyAlert();
    ASSERT_TRUE(alert);
    alert->onRightButton(*alert->rightButton());
    waitForToast("该课程暂停售卖");
    EXPECT_FALSE(page->courseDealInfo());
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), "购买课程(￥19)");
    // Never sent again on its own: one request per confirmation.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/buy")).size(), 2u);
}

TEST_F(CourseDetailControllerTest, APurchaseAnsweredAfterAnotherAccountSignedInStaysWithItsBuyer) {
    auto page = open({});
    service->on(apiPath("ugc/curriculum/buy"), FakeReply::envelope({{"ent", {{"info", purchase(77, 1800)}}}}));
    page->onCall();
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    alert->onRightButton(*alert->rightButton());
    // The account changes after the confirmation but before the answer is handled. The toast still
    // tells of the success, yet the page does not take over the purchase, as it would offer the
    // new account minutes bought by student 1001. No booking screen opens either.
    account->midValue = 1002;
    waitForToast("购买成功，请在“我的”界面查看。");
    EXPECT_FALSE(page->courseDealInfo());
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), "购买课程(￥19)");
    EXPECT_FALSE(topPlaceholder());
}

TEST_F(CourseDetailControllerTest, BookingIsRefusedForAnUnapprovedTeacherUnlessATestTeacher) {
    struct Case {
        int64_t teacherId;
        int verify;
        bool opens;
    };
    // The list of test teachers comes from the settings, so 4242 gets past the check although the
    // reply marks this teacher as not approved.
    platform::Settings::shared().set("test_teacher_ids", json::array({4242}));
    for (const auto& c : {Case{kTeacherId, 0, true}, Case{kTeacherId, 1, false}, Case{4242, 1, true}}) {
        // Packs both values into the one number shown on failure: teacher 3100 with verify 1 reads
        // 31001.
        SCOPED_TRACE(c.teacherId * 10 + c.verify);
        auto page = open({.buyinfo = purchase(41, 900), .verify = c.verify, .teacherId = c.teacherId});
        EXPECT_EQ(page->course()->teacher->verifyStatus, c.verify);
        page->onReserve();
        // Read before the page settles, because the toast may be gone by then, while the booking
        // screen needs that time to appear.
        const bool refused = toastShown("该老师没有审核通过，不能预约。");
        driver->settle();
        auto top = topPlaceholder();
        EXPECT_EQ(top != nullptr, c.opens);
        EXPECT_EQ(refused, !c.opens);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(CourseDetailControllerTest, TheCallButtonCallsOrBringsTheCallBack) {
    auto page = open({.buyinfo = purchase(41, 900)});
    page->onCall();
    ASSERT_EQ(callsStarted.size(), 1u);
    EXPECT_EQ(callsStarted[0], (std::pair<int64_t, int64_t>{kTeacherId, 41}));
    // An available teacher is now in the call.
    EXPECT_EQ(page->course()->teacher->status, 2);
    EXPECT_TRUE(logged("点击呼叫"));
    EXPECT_TRUE(alerts().empty());

    // Changed before the post, because the page asks for the status when the notification reaches
    // it.
    callStatus = 1;
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), "正在呼叫中...");
    // During a call the same button brings the call page forward and starts no second call.
    page->onCall();
    EXPECT_EQ(callPagesShown, 1);
    EXPECT_EQ(callsStarted.size(), 1u);

    // The call ends: the course comes back with channel 10 and the purchase takes its new time left.
    const auto detailsBefore = service->requestsTo(apiPath("ugc/curriculum/detail")).size();
    // Kept to compare the pointer later: the reload must update this purchase, not replace it.
    const auto deal = page->courseDealInfo();
    // Has to be in place before the end of the call is announced, which sets off the reload. The
    // 300 seconds become 5 minutes on the button.
    answer({.buyinfo = purchase(41, 300)});
    callStatus = 0;
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification);
    ASSERT_TRUE(loop().runUntil([&] {
        return page->bnCall()->titleForState(ui::ControlStateNormal) == std::optional<std::string>("呼叫(剩余5分钟)");
    }));
    auto details = service->requestsTo(apiPath("ugc/curriculum/detail"));
    ASSERT_EQ(details.size(), detailsBefore + 1);
    EXPECT_EQ(details.back().json->at("channel"), 10);
    EXPECT_EQ(page->courseDealInfo(), deal) << "merged into the page's own purchase";
    // The reload also puts the teacher back to 1, from the 2 set when the call began.
    EXPECT_EQ(page->course()->teacher->status, 1);
}

TEST_F(CourseDetailControllerTest, ARatingOfTheCoursesTeacherReloadsTheShortList) {
    ratingItems = 2;
    auto page = open({});
    ASSERT_FALSE(ratingLists.empty());
    auto shortList = std::dynamic_pointer_cast<CourseRatings>(page->evaluateListModel());
    ASSERT_TRUE(shortList);
    EXPECT_EQ(shortList->loads, 1);
    // The full list is the rating screen's to load.
    auto all = std::dynamic_pointer_cast<CourseRatings>(page->allEvaluateListModel());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->loads, 0);
    auto& center = platform::NotificationCenter::defaultCenter();
    // A rating of some other teacher must not reload anything. The id is written as int64_t
    // because the user info keeps a value with its exact type, and a plain int would not be found
    // as an int64_t.
    center.post(kGlobalNotificationEvaluateSuccess, nullptr, {{"mid", int64_t{999}}});
    EXPECT_EQ(shortList->loads, 1);
    center.post(kGlobalNotificationEvaluateSuccess, nullptr, {{"mid", int64_t{kTeacherId}}});
    EXPECT_EQ(shortList->loads, 2);
    // The header and both ratings are there, but no footer: two fit on the page and the list has
    // no more.
    EXPECT_EQ(rows(*page)[4], 1);
    EXPECT_EQ(rows(*page)[5], 2);
    EXPECT_EQ(rows(*page)[6], 0);
}

TEST_F(CourseDetailControllerTest, RowTapsOpenTheirScreens) {
    auto page = open({});
    auto table = page->tableView();
    // Photos are for buyers: a tap on the row only says so.
    page->didSelectRowAtIndexPath(*table, {2, 0});
    EXPECT_TRUE(toastShown("购买后才能看到全部哦"));
    EXPECT_EQ(navigation->topViewController(), page);
    // The browser pages through the first three only.
    auto strip = std::dynamic_pointer_cast<MVCoursePhotoCell>(table->cellForRowAtIndexPath({2, 0}));
    // Called directly with a photo's index, as the cell would do for a tap on its picture.
    page->photoClickedAtCell(*strip, 1);
    ASSERT_TRUE(page->photoBrowserHelper());
    ASSERT_TRUE(page->photoBrowserHelper()->urls());
    EXPECT_EQ(*page->photoBrowserHelper()->urls(),
              (std::vector<std::string>{"https://p/o0", "https://p/o1", "https://p/o2"}));
    // Index 4 lies beyond the three photos this viewer may see; the browser's list must not grow
    // to reach it.
    page->photoClickedAtCell(*strip, 4);
    EXPECT_EQ(page->photoBrowserHelper()->urls()->size(), 3u);
    page->photoBrowserHelper()->dismiss();
    driver->runUntilIdle();

    // A recommended teacher-made course opens another page, an official one the official page; both channel 7.
    page->didSelectRowAtIndexPath(*table, {8, 0});
    driver->runUntilIdle();
    auto next = std::dynamic_pointer_cast<MVCourseDetailController>(navigation->topViewController());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->channel(), 7);
    // The new page's request must have reached the service before the last one in the log is read.
    settleRequests();
    auto asked = service->requestsTo(apiPath("ugc/curriculum/detail")).back();
    EXPECT_EQ(asked.json->at("kid"), 5002);
    EXPECT_EQ(asked.json->at("channel"), 7);
    // Back to the first page, so the official course opens from the same place.
    navigation->popViewControllerAnimated(false);
    page->didSelectRowAtIndexPath(*table, {8, 1});
    driver->runUntilIdle();
    auto official = topPlaceholder();
    ASSERT_TRUE(official);
    EXPECT_EQ(official->className(), "MVOfficialCourseDetailController");
    EXPECT_EQ(official->arguments()["course_id"], 6001);
    EXPECT_EQ(official->arguments()["channel"], 7);
}

TEST_F(CourseDetailControllerTest, TheDismissButtonOnlyOnAStackThePageBegan) {
    // Puts the real page in the registry, so that it can be built from a link's arguments as the
    // application does it.
    registerCourseScreens();
    answer({});
    // Opened from a link: the root of a presented stack, whose left button dismisses it all.
    auto linked = std::dynamic_pointer_cast<MVCourseDetailController>(MVScreenRegistry::makeScreen(
        "MVCourseDetailController", {{"course_id", kCourseId}, {"refer", 77}, {"channel", 3}}));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->referId(), 77);
    EXPECT_EQ(linked->channel(), 3);
    auto presented = std::make_shared<MVNavigationController>(linked);
    navigation->presentViewController(presented, false);
    driver->runUntilIdle();
    ASSERT_TRUE(loop().runUntil([&] { return linked->hasMenu(); }));
    EXPECT_TRUE(UIViewControllerCustomNavigationBar::qb_navigationItem(*linked)->leftBarButtonItem());
    // A course page pushed from its recommendations gets the same button.
    auto next = MVCourseDetailController::initWithCourseId(5002);
    // The second page is not the root of the presented stack, yet leaving it must close the whole
    // stack and not just go back one page.
    presented->pushViewController(next, false);
    next->view();
    driver->runUntilIdle();
    next->onDismiss();
    driver->settle();
    EXPECT_FALSE(navigation->presentedViewController());

    // Pushed in the application's own stack, the page only goes back.
    auto pushed = open({});
    pushed->onDismiss();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
}

TEST_F(CourseDetailControllerTest, TheMenuFollowsTheEditionTheOwnerAndTheCoursesFlags) {
    struct Case {
        bool student;
        bool owner;
        bool favorite;
        bool full;
        bool shut;
        std::vector<std::string> titles;
    };
    // The flags stand for student edition, owner, favourite, full and shut. The favourite entry
    // depends on the edition alone, the owner's entries on ownership. Pinning drops out as soon as
    // the course is full or shut, and shut also turns "暂停售卖" into "开始售卖".
    const std::vector<Case> cases = {
        {true, false, false, false, false, {"分享", "收藏", "取消"}},
        {true, false, true, false, false, {"分享", "取消收藏", "取消"}},
        {false, false, false, false, false, {"分享", "取消"}},
        {false, true, false, false, false, {"编辑", "分享", "置顶", "暂停售卖", "删除课程", "取消"}},
        {false, true, false, true, false, {"编辑", "分享", "暂停售卖", "删除课程", "取消"}},
        {false, true, false, false, true, {"编辑", "分享", "开始售卖", "删除课程", "取消"}},
        {false, true, false, true, true, {"编辑", "分享", "开始售卖", "删除课程", "取消"}},
        {true, true, true, false, false, {"编辑", "分享", "取消收藏", "置顶", "暂停售卖", "删除课程", "取消"}},
    };
    for (const auto& c : cases) {
        auto course = MVCourseInfoModel::create();
        course->isFavorite = c.favorite;
        course->isFull = c.full;
        course->isShut = c.shut;
        // The flags follow a failure as digits: an owner's full course in the teacher edition
        // reads 01010.
        EXPECT_EQ(MVCourseDetailController::menuTitles(*course, c.student, c.owner), c.titles)
            << c.student << c.owner << c.favorite << c.full << c.shut;
    }

    // The page's own sheet: the delete entry in red.
    account->midValue = kTeacherId;
    auto page = open({});
    page->onMore();
    // Matches the titles for the student edition with the owner's entries added, which is what the
    // page should work out for this viewer.
    EXPECT_EQ(sheetTitles(), MVCourseDetailController::menuTitles(*page->course(), true, true));
    auto remove = sheetEntry("删除课程");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->textColor(), std::optional<ui::Color>(ui::Color::fromHex(0xF44F44)));
}

TEST_F(CourseDetailControllerTest, FavouritingFlipsAtOnceAndComesBackOnFailure) {
    auto page = open({});
    std::vector<std::pair<int64_t, bool>> posted;
    // The token is kept in a variable for the length of the test, as the observer is tied to it.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationFavorite, nullptr, [&](const platform::Notification& n) {
            // The cast throws on any other type, so a change in what is posted fails the test
            // instead of passing unseen.
            auto course = std::any_cast<std::shared_ptr<MVCourseInfoModel>>(n.userInfo.at("course"));
            posted.push_back({course->courseId, std::any_cast<bool>(n.userInfo.at("isFavorite"))});
        });
    service->on(apiPath("ugc/curriculum/collect"), FakeReply::envelope());
    page->onMore();
    fireSheetEntry("收藏");
    EXPECT_TRUE(page->course()->isFavorite) << "before the answer";
    waitForToast("收藏成功");
    EXPECT_EQ(posted, (std::vector<std::pair<int64_t, bool>>{{kCourseId, true}}));
    auto sent = service->requestsTo(apiPath("ugc/curriculum/collect"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("channel"), 11);
    page->onMore();
    EXPECT_TRUE(sheetEntry("取消收藏"));

    service->on(apiPath("ugc/curriculum/collect"), FakeReply::envelope(json::object(), 3, "收藏失败"));
    fireSheetEntry("取消收藏");
    // Off at once, as before, and then on again below when the refusal arrives: the page shows the
    // wish first and takes it back if need be.
    EXPECT_FALSE(page->course()->isFavorite);
    waitForToast("收藏失败");
    EXPECT_TRUE(page->course()->isFavorite);
    page->onMore();
    EXPECT_TRUE(sheetEntry("取消收藏"));
    // Still the one from the first change. A refused change tells the other screens nothing.
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(CourseDetailControllerTest, TheOwnersActionsChangeTheCourseOnlyOnSuccess) {
    account->midValue = kTeacherId;
    // All three succeed by default; the refusal further down replaces the reply of one path.
    for (const char* path : {"ugc/curriculum/top", "ugc/curriculum/setshut", "ugc/curriculum/del"})
        service->on(apiPath(path), FakeReply::envelope());
    auto page = open({});

    page->onMore();
    fireSheetEntry("置顶");
    waitForToast("置顶成功");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/top")).back().json->at("kid"), kCourseId);

    // The menu is opened again for each action, because its entries are chosen from the course's
    // flags at that moment.
    page->onMore();
    fireSheetEntry("暂停售卖");
    waitForToast("已暂停售卖，学生不能购买。");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/setshut")).back().json->at("kid"), kCourseId);
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/setshut")).back().json->at("shut"), true);
    EXPECT_TRUE(page->course()->isShut);
    // The cell is asked for again after the change, to see what the table shows now and not only
    // the flag in the model.
    auto info = std::dynamic_pointer_cast<MVCourseDetailCell>(page->tableView()->cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->stopImageView()->isHidden());
    page->onMore();
    EXPECT_FALSE(sheetEntry("置顶"));
    fireSheetEntry("开始售卖");
    waitForToast("已开始售卖");
    EXPECT_FALSE(page->course()->isShut);

    // A refusal keeps the flag and shows the message.
    service->on(apiPath("ugc/curriculum/setshut"), FakeReply::envelope(json::object(), 3, "只能管理自己的课程"));
    page->onMore();
    fireSheetEntry("暂停售卖");
    waitForToast("只能管理自己的课程");
    EXPECT_FALSE(page->course()->isShut);

    // A menu left open while another account signed in acts for nobody.
    const auto pinsBefore = service->requestsTo(apiPath("ugc/curriculum/top")).size();
    page->onMore();
    // The sheet was made for the owner and still has the entry, so the owner must be checked again
    // when it fires.
    account->midValue = kStudentId;
    fireSheetEntry("置顶");
    // Gives a pin sent by mistake the time to arrive, without which the equal counts would prove
    // nothing.
    settleRequests();
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/top")).size(), pinsBefore);
    account->midValue = kTeacherId;

    // Deleting asks first, then leaves the page.
    page->onMore();
    fireSheetEntry("删除课程");
    // The confirmation is a sheet of its own, opened by the entry just fired, and so the last
    // helper in the list.
    auto helpers = QBActionSheetHelper::liveHelpers();
    ASSERT_FALSE(helpers.empty());
    EXPECT_EQ(helpers.back()->title(), "确认删除？");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"确认", "取消"}));
    EXPECT_EQ(sheetEntry("确认")->textColor(), std::optional<ui::Color>(ui::Color::fromHex(0xF44F44)));
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/del")).empty());
    fireSheetEntry("确认");
    waitForToast("删除成功");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/del")).size(), 1u);
    // Leaving the page may take some turns of the loop after the toast, so this waits for the home
    // screen.
    EXPECT_TRUE(loop().runUntil([&] { return navigation->topViewController() == home; }));
}

TEST_F(CourseDetailControllerTest, EditingAndSharingOpenTheirScreensAndAnEditedCourseReloads) {
    account->midValue = kTeacherId;
    auto page = open({});
    page->onMore();
    fireSheetEntry("分享");
    driver->runUntilIdle();
    // The course goes to the share controller as its share content, with its chat card.
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(shares[0].offersChat);
    EXPECT_EQ(shares[0].content->shareUrlWithBaseUrl("https://s.example"),
              "https://s.example/vosel/web/share/course_new/course.html?id=" + std::to_string(kCourseId));
    EXPECT_EQ(shares[0].content->shareTitle(), page->course()->shareTitle());
    // The chat part is an interface of its own, which the shared content has to offer besides the
    // link and title.
    const auto* card = dynamic_cast<const MVChatShareContent*>(shares[0].content.get());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->chatMessageType(), page->course()->chatMessageType());
    EXPECT_TRUE(logged("点击分享"));
    page->onMore();
    fireSheetEntry("编辑");
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVCreateOrEditCourseController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // The editor works on the page's own course object, not on a copy.
    EXPECT_EQ(editor->course(), page->course());
    EXPECT_FALSE(editor->isCreate());
    navigation->popViewControllerAnimated(false);

    // The saved course comes back: the brief folds again and the course reloads with channel 10.
    page->showAllClicked();
    EXPECT_TRUE(page->isBriefShowAll());
    // Holds nothing but its id. The title found in it at the end can therefore have come only from
    // the reload, which fills this very object.
    auto edited = MVCourseInfoModel::create();
    edited->courseId = kCourseId;
    answer({});
    page->editCourseController(edited);
    EXPECT_EQ(page->course(), edited);
    EXPECT_FALSE(page->isBriefShowAll());
    // The loading hint is up again right after the hand-over; its disappearance is then the sign
    // that the reload is done.
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeLoading);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*page) == QBHintTypeNone; }));
    EXPECT_EQ(edited->title, "Everyday English with Lily");
    EXPECT_EQ(page->courseDetailView()->titleLbael()->text(), "Everyday English with Lily");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/detail")).back().json->at("channel"), 10);
}

TEST_F(CourseDetailControllerTest, PicturesOfTheBuyerTheNonBuyerAndTheOwner) {
    ratingItems = 0;
    struct Case {
        const char* name;
        int64_t mid;
        std::optional<json> buyinfo;
    };
    for (const auto& c : {Case{"course_detail_non_buyer", kStudentId, std::nullopt},
                          Case{"course_detail_buyer", kStudentId, purchase(41, 900)},
                          Case{"course_detail_owner", kTeacherId, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        account->midValue = c.mid;
        Detail d{.buyinfo = c.buyinfo};
        auto reply = detailReply(d);
        // The made-up addresses would give no picture, so the small images are pointed at one the
        // fixture serves.
        for (auto& photo : reply["ent"]["info"]["pictures"])
            photo["tiny"] = pictureUrl();
        // The reply has been altered by hand, and the open helper would put the plain one back;
        // hence the page is pushed here directly.
        service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope(reply));
        auto page = MVCourseDetailController::initWithCourseId(kCourseId);
        push(page);
        ASSERT_TRUE(loop().runUntil([&] { return page->hasMenu(); }));
        settleRequests();
        settleRequests();
        waitForPictures(*driver, window);
        // Checks that a picture was taken, not what it shows.
        EXPECT_FALSE(screenshot(c.name).empty());
        // The owner's menu is taken as well, since it has the entries other viewers do not get.
        if (c.mid == kTeacherId) {
            page->onMore();
            driver->settle();
            EXPECT_FALSE(screenshot("course_detail_owner_menu").empty());
        }
        navigation->popToRootViewControllerAnimated(false);
        driver->runUntilIdle();
    }
}

TEST_F(CourseDetailControllerTest, CustomerServiceOpensItsChatAndOffersToSendTheCourse) {
    service->on(apiPath("im/opensinglechat"), FakeReply::envelope());
    service->on(apiPath("im/history/msgs"), FakeReply::envelope({{"ent", {{"items", json::array()}, {"more", false}}},
                                                                 {"ext", {{"users", json::array()}}}}));
    auto page = open({});
    // Customer service comes with a request of its own, on a connection of its own.
    ASSERT_TRUE(loop().runUntil([&] { return page->servicer() != nullptr; }));
    driver->runUntilIdle();
    EXPECT_EQ(page->servicer()->mid, 1);
    ASSERT_FALSE(page->bnServicer()->isHidden());
    // A real tap through the window, which also fails if the button is covered or cannot be
    // reached.
    ASSERT_TRUE(driver->tap(page->bnServicer())) << driver->lastError();
    driver->settle();
    auto chat = std::dynamic_pointer_cast<MVChatSingleController>(navigation->topViewController());
    ASSERT_TRUE(chat);
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->contentLabel()->text(), "发送课程信息");
    EXPECT_EQ(alert->rightButton()->titleForState(ui::ControlStateNormal), "发送");
    // "发送" sends the course's card to customer service.
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"msgid", 555}, {"ct", 1700000000}}));
    alert->onRightButton(*alert->rightButton());
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/sinchat")).empty(); }));
    // Copied out of the log, since the list of requests is a temporary that ends with this line.
    const auto sent = *service->requestsTo(apiPath("im/sinchat")).front().json;
    EXPECT_EQ(sent.at("mtype"), MVCourseInfoModel::kChatMessageTypeCourseShare);
    EXPECT_EQ(sent.at("touser"), 1);
    // The card travels as text inside the message, so it is parsed a second time before its fields
    // can be read.
    const auto card = json::parse(sent.at("content").get<std::string>());
    EXPECT_EQ(card.at("action").at("data").at("course_id"), kCourseId);
    EXPECT_EQ(card.at("description"), "Everyday English with Lily");
}

TEST_F(CourseDetailControllerTest, TheRatingsHeadReadsTheCoursesScoreAndTheFooterOpensEveryRating) {
    // The rating screens' own list and full screen, as the course screens install them.
    auto& services = MVCourseDetailServices::shared();
    // Removes the fixture's fake list first, so that the page gets its ratings through the real
    // request.
    services.ratingListMaker = nullptr;
    services.allRatingsScreen = nullptr;
    MVCourseDetailServices::installRatings();
    // Three ratings in the list, four in total and more to come, so the number listed and the
    // number counted can be told apart.
    service->on(
        apiPath("comment/getotherrecvcomments"),
        FakeReply::envelope(
            {{"num", 4},
             {"ent",
              {{"offset", 3},
               {"more", true},
               {"items",
                json::array({{{"order_id", 71}, {"score", 9}, {"poster", {{"id", 2001}, {"name", "Tom"}}}},
                             {{"order_id", 72}, {"score", 8}, {"poster", {{"id", 2002}, {"name", "Amy"}}}},
                             {{"order_id", 73}, {"score", 9}, {"poster", {{"id", 2003}, {"name", "Ben"}}}}})}}}}));
    json reply = detailReply({});
    reply["ent"]["info"]["scorecn"] = 4;
    // The score is the sum over all ratings: 34 over 4 gives the 8.50 in the header.
    reply["ent"]["info"]["score"] = 34;
    service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope(reply));
    auto page = MVCourseDetailController::initWithCourseId(kCourseId);
    push(page);
    ASSERT_TRUE(loop().runUntil([&] { return page->hasMenu(); }));
    // The ratings come with a request of their own, after the menu is there; the footer's row
    // shows that they have arrived.
    ASSERT_TRUE(loop().runUntil([&] {
        return page->tableView()->numberOfRowsInSection(MVCourseDetailController::kSectionRatingsFooter) == 1;
    }));
    auto header = std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {MVCourseDetailController::kSectionRatingsHeader, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titlePreLabel()->text(), "评价(8.50分 / 4人评分)");
    EXPECT_FALSE(header->moreButton()->isHidden());
    auto footer = std::dynamic_pointer_cast<MVTeacherEvaluateFooterCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {MVCourseDetailController::kSectionRatingsFooter, 0}));
    ASSERT_TRUE(footer);
    // Four, the total, although the page lists three.
    EXPECT_EQ(footer->bnEvaluateShowAll()->currentTitle().value_or(""), "查看4条评价");
    footer->bnEvaluateShowAll()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver->settle();
    auto all = std::dynamic_pointer_cast<MVTeacherOrCourseRateDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(all);
    // The screen is opened for the course, with no teacher set, so it lists the ratings of this
    // course rather than the teacher's.
    EXPECT_EQ(all->course()->courseId, kCourseId);
    EXPECT_FALSE(all->teacher());
    // The first request was the page's preview; the second is the full screen's, and it is the one
    // examined next.
    ASSERT_TRUE(
        loop().runUntil([&] { return service->requestsTo(apiPath("comment/getotherrecvcomments")).size() >= 2; }));
    const auto asked = *service->requestsTo(apiPath("comment/getotherrecvcomments")).back().json;
    EXPECT_EQ(asked.value("kid", int64_t{0}), kCourseId);
    // Every rating, not the preview's three.
    EXPECT_FALSE(asked.contains("limit")) << asked.dump();
}
