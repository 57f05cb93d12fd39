// The booking screen and the cancel form on a phone window against the loopback fake: the zone header, the day
// grid, the three tap rules, booking with its low-balance road, the message to a teacher without slots, and the
// two-step cancel with its leaving rules.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/NotificationRecorder.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "BookingUI/MVBookingScreens.h"
#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVOtherScheduleViewController.h"
#include "BookingUI/MVScheduleDayTagView.h"
#include "BookingUI/MVScheduleHeaderView.h"
#include "BookingUI/MVScheduleTimeForUserCell.h"

#include "Account/MVAccountManager.h"
#include "People/MVTeacherModel.h"
#include "PeopleUI/MVTeacherDetailController.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Calendar.h"
#include "platform/kits/Analytics.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// 2024-03-06 10:00 in Shanghai, a Wednesday.
constexpr int64_t kBookingNow = 1709690400;
// Lily is the teacher, 2001 the signed-in account and 2002 another student. The ids must differ,
// because whose id stands in a slot decides which of the three tap rules applies.
constexpr int64_t kBookingLily = 3100;
constexpr int64_t kBookingMe = 2001;
constexpr int64_t kBookingAmy = 2002;
// Offsets from 10:00 local time: 10 + 5 gives 15:00, 10 + 9 gives 19:00, and 10 + 23 = 33, which
// is 09:00 on the next day. They read as these times in the Shanghai zone that SetUp installs.
constexpr int64_t kToday1500 = kBookingNow + 5 * 3600;
constexpr int64_t kToday1900 = kBookingNow + 9 * 3600;
constexpr int64_t kTomorrow0900 = kBookingNow + 23 * 3600;
constexpr int64_t kTomorrow0930 = kTomorrow0900 + 1800;

// One slot in the service's form, with the teacher as "uid". An occupy of 0 stands for a free
// slot; any other value is the id of the person who holds it.
json bookingSlot(int64_t stamp, int64_t occupy = 0) {
    return {{"uid", kBookingLily}, {"occupy", occupy}, {"stamp", stamp}, {"open", true}};
}

// An entry for the reply's user list, which the screen uses to put names to the ids in the slots.
// "cate" is 2 for Lily and 1 for the others, in line with the identityType of 2 that SetUp gives
// the teacher.
json bookingPerson(int64_t id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"cate", id == kBookingLily ? 2 : 1}};
}

// Today 15:00 free, 19:00 mine; tomorrow 09:00 Amy's, 09:30 free.
json lilysWeek() {
    // The slots are out of order on purpose: 09:30 tomorrow, 19:00 today, 09:00 tomorrow, 15:00
    // today. The grid has to sort them by time and group them by day, so the tests find 15:00 and
    // 19:00 in section 1 and 09:00 and 09:30 in section 2.
    return {{"ent",
             {{"items", json::array({bookingSlot(kTomorrow0930), bookingSlot(kToday1900, kBookingMe),
                                     bookingSlot(kTomorrow0900, kBookingAmy), bookingSlot(kToday1500)})}}},
            {"ext",
             {{"users", json::array({bookingPerson(kBookingLily, "Lily"), bookingPerson(kBookingMe, "Me"),
                                     bookingPerson(kBookingAmy, "Amy")})}}}};
}

} // namespace

// Puts a navigation stack with a plain home screen into a phone window, signs a student in and
// fixes clock and time zone, so that each test starts from the same Wednesday morning. Tests set
// the fake's replies first, open a screen with openSchedule, tap through the driver, and then read
// the views, the recorded requests, the toasts and the analytics tags.
class BookingScreensTest : public ShellTest {
protected:
    // The order matters: the account, the clock and the zone have to stand before a screen is
    // built, since the day grouping, the "today" heading and the choice between "mine" and
    // "another's" all depend on them.
    void SetUp() override {
        ShellTest::SetUp();
        // The account manager installs itself as the account when made; the fake takes its place back.
        MVAccountManager::sharedManager();
        QBAccountService::install(account);
        // The same id as the occupant of the 19:00 slot in lilysWeek, which makes that slot the
        // signed-in user's own booking.
        account->midValue = kBookingMe;
        account->nameValue = "Me";
        account->userSignIn = true;
        clock().set(static_cast<double>(kBookingNow));
        // Without a fixed zone the slot times and day headings would follow the machine that runs
        // the tests. TearDown takes it back with an empty name.
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
        registerBookingScreens();
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Stands in for the real user page: it notes who was to be opened and hands back an empty
        // controller. The lambda holds a bare pointer to this fixture, so it must be removed
        // before the fixture goes.
        MVUserPageRoute::setUserDetailControllerMaker([this](const std::shared_ptr<QBModel>& user) {
            opened.push_back(std::static_pointer_cast<MVUserModel>(user));
            return std::make_shared<MVViewController>();
        });
        teacher = MVUserModel::create();
        teacher->mid = kBookingLily;
        teacher->name = "Lily";
        teacher->identityType = 2;
        // The analytics recorder is shared by the whole process, so events from earlier tests may
        // still be in it. tagsOf starts reading at this index.
        eventsBefore = platform::Analytics::shared().events().size();
    }

    // The maker goes first because it points into this fixture, then the driver before the window
    // it works on. The base class is torn down last, mirroring SetUp.
    void TearDown() override {
        MVUserPageRoute::setUserDetailControllerMaker({});
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        platform::Calendar::setDefaultTimeZone("");
        ShellTest::TearDown();
    }

    // Installs the reply, pushes the screen and waits until its load has been handled, so callers
    // get a laid-out grid. The reply stays in force for later loads in the same test until it is
    // replaced.
    std::shared_ptr<MVOtherScheduleViewController> openSchedule(const json& reply = lilysWeek()) {
        service->on(apiPath("reserve/pub/v2"), FakeReply::envelope(reply));
        auto screen = std::make_shared<MVOtherScheduleViewController>(teacher);
        navigation->pushViewController(screen, false);
        // Asking for the view makes it load now. The loading hint can then be checked before the
        // loop has had a chance to deliver the answer.
        screen->view();
        // Loading until the reply has been handled.
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
        driver->settle();
        // Settling alone doesn't prove that the answer from the loopback service has arrived, so
        // this waits for the hint itself to change. Any hint other than loading ends the wait.
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
        return screen;
    }

    // Sections count from the grid, where section 0 carries just the header. Section s therefore
    // matches days()[s - 1] in the model: cellAt(screen, 2, 1) is days()[1][1], tomorrow 09:30.
    // Null comes back if there is no such cell or it is of another class.
    std::shared_ptr<MVScheduleTimeForUserCell> cellAt(MVOtherScheduleViewController& screen, long section, long item) {
        // Cells exist once the grid has been laid out, so pending layout is done before asking for
        // one.
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVScheduleTimeForUserCell>(
            screen.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section)));
    }

    // Walks the whole window from the top down and gathers the alerts that are showing. An alert
    // already on its way out is skipped, or a test that has just dismissed one would still count
    // it.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function rather than a plain auto lambda, because the walk calls itself by name.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    // Checks that exactly one alert is up. The check is an EXPECT, so the test carries on after a
    // failure: with none the result is null, with several it is the last one met in the view tree.
    std::shared_ptr<QBAlertView> onlyAlert() const {
        auto found = alerts();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? nullptr : found.back();
    }
    // For taps whose effect is on screen alone: settling lets animations finish. A failed ASSERT
    // in here leaves this helper, not the calling test, though the test is still marked as failed.
    void tapAndSettle(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view));
        driver->settle();
    }
    // For a tap that sends a request: settling could run the clock past the toast its answer shows.
    void tapToSend(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view));
        // Runs what is due at this moment without moving on to the end of a toast, so the caller
        // can still read it with lastToast.
        driver->runUntilIdle();
    }
    // Runs until the progress overlay has gone, then lets what is due run (toasts stay).
    void waitForHub() {
        // The overlay counts as gone in any of four states: no overlay made, taken out of its
        // parent, hidden, or faded to nothing. The loop has to run meanwhile, because the
        // service's answer is what ends it.
        ASSERT_TRUE(loop().runUntil([&] {
            auto hub = QBHub::sharedManager()->hud();
            return !hub || !hub->superview() || hub->isHidden() || hub->alpha() <= 0;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // The text of the last toast in the visible list, or an empty string when none is showing.
    // Tests also use the empty string to see that no toast has come yet.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // The "tag" values of one event since SetUp, in the order they were logged. An event without a
    // tag still adds an empty string, so it can't slip past a comparison of the whole list.
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    // The teacher edition is expected to log none of the booking tags, so the tests compare tags
    // behind this check.
    static bool studentEdition() { return kTestEdition != TestEdition::Teacher; }
    // The JSON body of the latest request to a path. Without a request, or without a JSON body, it
    // is a null value; looking up a key in that gives null again, so the caller's comparison fails
    // instead of crashing.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // Saves a picture for people to look at. The test fails if the file can't be written, but the
    // image isn't compared with anything.
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    // The users the page maker was asked for, in order of opening.
    std::vector<std::shared_ptr<MVUserModel>> opened;
    std::shared_ptr<MVUserModel> teacher;
    size_t eventsBefore = 0;
};

// The title is worked out anew on each call: changing the zone or the language between calls
// changes the text. Shanghai is shown as “北京”, while London appears under its zone identifier in
// both languages.
TEST_F(BookingScreensTest, HeaderNamesThePhonesZone) {
    EXPECT_EQ(MVOtherScheduleViewController::headerTitle(), "请选择最近可预约时间（所有时间均按 “北京” 时区显示）");
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Europe/London"));
    EXPECT_EQ(MVOtherScheduleViewController::headerTitle(),
              "请选择最近可预约时间（所有时间均按 “Europe/London” 时区显示）");
    setChinese(false);
    EXPECT_EQ(MVOtherScheduleViewController::headerTitle(),
              "Choose a time to book (all times in the “Europe/London” time zone)");
}

TEST_F(BookingScreensTest, SlotsShowDayByDayWithTheirLooks) {
    auto screen = openSchedule();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "预约老师");
    EXPECT_EQ(lastBody("reserve/pub/v2")["owner"], kBookingLily);
    auto& grid = *screen->collectionView();
    // One section for the header plus one for each of the two days. The header's section has no
    // items, which is why the slots begin at section 1.
    ASSERT_EQ(grid.numberOfSections(), 3);
    EXPECT_EQ(grid.numberOfItemsInSection(0), 0);
    EXPECT_EQ(grid.numberOfItemsInSection(1), 2);
    EXPECT_EQ(grid.numberOfItemsInSection(2), 2);
    EXPECT_TRUE(screen->messageView()->isHidden());

    auto header = std::dynamic_pointer_cast<MVScheduleHeaderView>(
        grid.supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), MVOtherScheduleViewController::headerTitle());
    EXPECT_EQ(header->frame().size.height, MVScheduleHeaderView::kHeight);
    std::vector<std::string> days;
    for (long section : {1L, 2L}) {
        auto tag = std::dynamic_pointer_cast<MVScheduleDayTagView>(grid.supplementaryViewForElementKind(
            ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, section)));
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->frame().size.height, MVScheduleDayTagView::kHeight);
        days.push_back(tag->title());
    }
    // The fixed clock stands on Wednesday 6 March 2024, so the two days read as today and
    // tomorrow, with their weekdays.
    EXPECT_EQ(days, (std::vector<std::string>{"今天(星期三)", "明天(星期四)"}));

    // What one cell should show. The avatar flag drives the other expectations, since a taken slot
    // differs from a free one in avatar, constraints and text colour together.
    struct Look {
        long section, item;
        const char* time;
        bool avatar;
    };
    for (const auto& look : std::vector<Look>{
             {1, 0, "15:00", false}, {1, 1, "19:00", true}, {2, 0, "09:00", true}, {2, 1, "09:30", false}}) {
        SCOPED_TRACE(look.time);
        auto cell = cellAt(*screen, look.section, look.item);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame().size, (ui::Size{105, 35}));
        EXPECT_EQ(cell->timeLabel()->text(), look.time);
        EXPECT_EQ(cell->avatarImageView()->isHidden(), !look.avatar);
        // Hiding the avatar isn't enough, as a hidden view still takes up room. Its width of 20
        // and its gap of 10 must both drop to 0, or the time of a free slot would sit off centre.
        EXPECT_EQ(cell->avatarImageViewWidthCt()->constant(), look.avatar ? 20 : 0);
        EXPECT_EQ(cell->avatarImageViewRightCt()->constant(), look.avatar ? 10 : 0);
        EXPECT_EQ(cell->timeLabel()->textColor(), look.avatar ? MVScheduleTimeForUserCell::kBookedTimeColor
                                                              : MVScheduleTimeForUserCell::kFreeTimeColor);
        // Avatar and time stand centred together in the cell.
        const auto time = cell->timeLabel()->frame();
        // Equal margins mean that the left edge plus the right edge add up to the cell's width. In
        // a cell 105 wide, content from 20 to 85 gives 20 + 85 = 105. One point of difference is
        // allowed for rounding.
        const double left = look.avatar ? cell->avatarImageView()->frame().minX() : time.minX();
        EXPECT_NEAR(left + time.maxX(), cell->bounds().size.width, 1.0);
    }
    // The first slot starts at the section's left inset of 15.
    EXPECT_EQ(cellAt(*screen, 1, 0)->frame().minX(), 15);
    screenshot("booking-schedule");
}

// Asks the layout methods directly. With insets of 15 on both sides, a 375 screen leaves 345, room
// for three slots of 105 (315) but not four; a 320 screen leaves 290, room for three of 90 (270).
// The pad keeps the 105 width and gets a spacing of 20 instead.
TEST_F(BookingScreensTest, SlotWidthFollowsTheScreenAndThePad) {
    struct Case {
        double width;
        bool pad;
        double slot;
        double spacing;
    };
    for (const auto& c : std::vector<Case>{{320, false, 90, 0}, {375, false, 105, 0}, {768, true, 105, 20}}) {
        SCOPED_TRACE(c.width);
        // The width and the idiom are read from the main screen, not from the grid passed in, so
        // it is the global screen that gets changed here.
        ui::Screen::main().setSize({c.width, 667});
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        MVOtherScheduleViewController screen(teacher);
        ui::CollectionView grid(std::make_shared<ui::CollectionViewFlowLayout>());
        auto& layout = *grid.collectionViewLayout();
        EXPECT_EQ(screen.sizeForItemAtIndexPath(grid, layout, ui::IndexPath::forItem(0, 1)), (ui::Size{c.slot, 35}));
        EXPECT_EQ(screen.minimumInteritemSpacingForSectionAtIndex(grid, layout, 1), c.spacing);
        EXPECT_EQ(screen.minimumLineSpacingForSectionAtIndex(grid, layout, 1), 10);
        EXPECT_EQ(screen.insetForSectionAtIndex(grid, layout, 1), (ui::EdgeInsets{0, 15, 15, 15}));
    }
    // The main screen outlives this loop, so the idiom goes back to phone before anything else is
    // laid out.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

TEST_F(BookingScreensTest, ATeacherWithoutSlotsIsOfferedAMessage) {
    // An empty item list together with "imnotify", the service's suggestion for the message, which
    // the screen puts into the text field.
    auto screen =
        openSchedule({{"ent", {{"items", json::array()}}}, {"ext", {{"imnotify", "Hello Lily, when are you free?"}}}});
    // Just the header's section remains, and the message view takes the place of the days.
    EXPECT_EQ(screen->collectionView()->numberOfSections(), 1);
    EXPECT_FALSE(screen->messageView()->isHidden());
    EXPECT_EQ(screen->sHintLabel()->text(), "老师还没有开放预约时间，可以给老师发消息约课哦~");
    EXPECT_EQ(screen->textView()->text(), "Hello Lily, when are you free?");
    EXPECT_EQ(screen->textView()->returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_EQ(screen->bnSendMessage()->titleForState(ui::ControlStateNormal), "发送");
    // Showing the page without slots is itself logged, before the user has touched anything.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVOtherScheduleViewController::kEvent), (std::vector<std::string>{"没有预约时间时页面展示"}));
    else
        EXPECT_TRUE(tagsOf(MVOtherScheduleViewController::kEvent).empty());
    screenshot("booking-no-slots");

    // Without a suggestion the text starts empty; the send key on it only says what is missing.
    auto empty = openSchedule({{"ent", {{"items", json::array()}}}});
    EXPECT_EQ(empty->textView()->text(), "");
    // A good answer stands ready, so a message sent by mistake would go through and be caught by
    // the checks on the top screen and the request list.
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"dialogid", 77}, {"msgid", 900}, {"ct", kBookingNow}}));
    ASSERT_TRUE(driver->tap(empty->textView()));
    driver->pressReturn(empty->textView());
    // Read straight after the key press, without settling, while the toast is still up.
    EXPECT_EQ(lastToast(), "请填写消息内容");
    EXPECT_EQ(top(), empty);
    EXPECT_TRUE(service->requestsTo(apiPath("im/sinchat")).empty());
}

TEST_F(BookingScreensTest, TheSendKeySendsTheMessageAndOpensTheChat) {
    auto screen = openSchedule({{"ent", {{"items", json::array()}}}, {"ext", {{"imnotify", "Hi"}}}});
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"dialogid", 77}, {"msgid", 900}, {"ct", kBookingNow}}));
    // Typing adds to what is there: the suggested "Hi" and two blanks make "Hi  ". Unlike the
    // cancel reason, the message is not trimmed.
    ASSERT_TRUE(driver->type(screen->textView(), "  "));
    ASSERT_TRUE(driver->pressReturn(screen->textView()));
    driver->settle();
    // Sent as typed, blanks and all; the send key is not typed into it.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/sinchat")).empty(); }));
    EXPECT_EQ(lastBody("im/sinchat")["content"], "Hi  ");
    EXPECT_EQ(lastBody("im/sinchat")["touser"], kBookingLily);
    // The booking screen has left the stack, and the chat is presented over the navigation
    // controller instead of being pushed.
    EXPECT_EQ(top(), home);
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    // The chat screen appears here as a placeholder that keeps the class name and the arguments it
    // was asked for, which is enough to check where the user was sent.
    auto chat = std::dynamic_pointer_cast<MVPlaceholderViewController>(presented->viewControllers().front());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->className(), "MVChatSingleController");
    EXPECT_EQ(chat->arguments()["user"]["id"], kBookingLily);
    ASSERT_TRUE(screen->chatSession());
    // Once the message is out, the screen must no longer listen to the session. Delegates are
    // compared as base pointers, because with several base classes the address of that part can
    // differ from the address of the screen. An expired delegate locks to null and passes.
    for (const auto& delegate : screen->chatSession()->delegates())
        EXPECT_NE(delegate.lock().get(), static_cast<MVChatSessionBaseDelegate*>(screen.get()));
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVOtherScheduleViewController::kEvent).back(), "没有预约时发生消息成功");
}

TEST_F(BookingScreensTest, AFailedLoadToastsAndLeavesNoSpinner) {
    // Two kinds of failure, a refusal with the service's own message and a dropped connection,
    // must end in the same state: a toast, no loading hint, no message view and no days.
    for (auto reply : {FakeReply::envelope({}, 6, "老师不存在"), FakeReply::closeConnection()}) {
        service->on(apiPath("reserve/pub/v2"), reply);
        auto screen = std::make_shared<MVOtherScheduleViewController>(teacher);
        navigation->pushViewController(screen, false);
        screen->view();
        // Waits for the toast, since that is the sign here that the failure has been handled.
        ASSERT_TRUE(loop().runUntil([&] { return !lastToast().empty(); }));
        driver->runUntilIdle();
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
        // A failed load is not the same as a teacher without slots, so the offer to write a
        // message stays hidden.
        EXPECT_TRUE(screen->messageView()->isHidden());
        EXPECT_EQ(screen->collectionView()->numberOfSections(), 1);
        navigation->popViewControllerAnimated(false);
        // Lets the toast run out. Otherwise the wait in the second round would end at once on the
        // toast of the first.
        driver->settle(5);
    }
}

TEST_F(BookingScreensTest, AFreeSlotIsBookedAfterTheConfirmation) {
    auto screen = openSchedule();
    // Listens from before the first tap, so a notice posted too early, such as on opening the
    // alert, would be counted too.
    testing_support::NotificationRecorder confirmed({kNotificationConfirmReserve});
    service->on(apiPath("reserve/subscribe"), FakeReply::envelope());
    auto free = cellAt(*screen, 2, 1);
    ASSERT_TRUE(free);
    tapAndSettle(free->backgroundButton());
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), "确认预约(09:30)");
    EXPECT_EQ(alert->leftButton()->titleForState(ui::ControlStateNormal), "取消");
    EXPECT_EQ(alert->rightButton()->titleForState(ui::ControlStateNormal), "确认预约");
    screenshot("booking-confirm");

    // "取消" sends nothing.
    tapAndSettle(alert->leftButton());
    EXPECT_TRUE(service->requestsTo(apiPath("reserve/subscribe")).empty());

    // The cell is looked up afresh, because the grid may have made new cells since the first tap.
    tapAndSettle(cellAt(*screen, 2, 1)->backgroundButton());
    tapToSend(onlyAlert()->rightButton());
    waitForHub();
    EXPECT_EQ(lastBody("reserve/subscribe")["owner"], kBookingLily);
    EXPECT_EQ(lastBody("reserve/subscribe")["stamp"], kTomorrow0930);
    EXPECT_EQ(lastToast(), "预约成功，请在我的预约里查看");
    // The same slot as cell (2, 1); the model has no entry for the header's section, so the day
    // index is one lower.
    const auto& slot = screen->otherScheduleModel()->days()[1][1];
    // The fake's week still has 09:30 free, so a reload could not bring this value. It shows that
    // the screen itself writes the booking into the slot after the service agrees.
    EXPECT_EQ(slot->occupyId, kBookingMe);
    ASSERT_TRUE(slot->occupy);
    EXPECT_EQ(slot->occupy->name, "Me");
    auto booked = cellAt(*screen, 2, 1);
    EXPECT_FALSE(booked->avatarImageView()->isHidden());
    EXPECT_EQ(booked->timeLabel()->textColor(), MVScheduleTimeForUserCell::kBookedTimeColor);
    EXPECT_EQ(confirmed.size(), 1u);
    // The tap is logged twice, because the first alert was dismissed; the confirmation is logged
    // once.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVOtherScheduleViewController::kEvent),
                  (std::vector<std::string>{"点击时间段预约", "点击时间段预约", "点击alert的确认预约"}));

    // Now it is mine: a tap opens the cancel form.
    driver->settle();
    screenshot("booking-booked");
    tapAndSettle(booked->backgroundButton());
    auto cancel = std::dynamic_pointer_cast<MVCancelReserveController>(top());
    ASSERT_TRUE(cancel);
    // The form gets the very object from the grid's model, not a copy, so a change to it after a
    // cancel is what the grid shows.
    EXPECT_EQ(cancel->reserve(), slot);
}

// Code 4 is an ordinary refusal: the service's message becomes a toast, and neither the slot nor
// the cell changes. No notice goes out, so other screens don't take the slot for booked.
TEST_F(BookingScreensTest, ARefusedBookingLeavesTheSlotFree) {
    auto screen = openSchedule();
    testing_support::NotificationRecorder confirmed({kNotificationConfirmReserve});
    service->on(apiPath("reserve/subscribe"), FakeReply::envelope({}, 4, "该时间已被预约"));
    tapAndSettle(cellAt(*screen, 1, 0)->backgroundButton());
    tapToSend(onlyAlert()->rightButton());
    waitForHub();
    EXPECT_EQ(lastToast(), "该时间已被预约");
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(screen->otherScheduleModel()->days()[0][0]->isFree());
    EXPECT_TRUE(cellAt(*screen, 1, 0)->avatarImageView()->isHidden());
    EXPECT_EQ(confirmed.size(), 0u);
}

// Code 2 is singled out from the other refusals: it brings an alert with the app's own wording in
// place of a toast with the service's message.
TEST_F(BookingScreensTest, ALowBalanceOffersTheRechargeScreen) {
    auto screen = openSchedule();
    service->on(apiPath("reserve/subscribe"), FakeReply::envelope({}, 2, "余额不足"));
    // Declining comes first, because accepting leaves the recharge screen presented over the grid.
    // Both rounds tap the same slot, which works because a failed booking leaves it free.
    for (bool recharge : {false, true}) {
        SCOPED_TRACE(recharge);
        tapAndSettle(cellAt(*screen, 1, 0)->backgroundButton());
        tapToSend(onlyAlert()->rightButton());
        waitForHub();
        auto offer = onlyAlert();
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->titleLabel()->text(), "你的余额不足，请充值");
        EXPECT_EQ(offer->rightButton()->titleForState(ui::ControlStateNormal), "立即充值");
        EXPECT_EQ(offer->rightButton()->titleColorForState(ui::ControlStateNormal), MVPalette::kGreen);
        tapAndSettle(recharge ? offer->rightButton() : offer->leftButton());
        EXPECT_TRUE(screen->otherScheduleModel()->days()[0][0]->isFree());
        // The recharge screen is presented by the booking screen itself, so the booking screen
        // stays where it was in the stack.
        auto presented = std::dynamic_pointer_cast<MVNavigationController>(screen->presentedViewController());
        if (!recharge) {
            EXPECT_FALSE(presented);
            EXPECT_EQ(top(), screen);
            continue;
        }
        ASSERT_TRUE(presented);
        auto root = std::dynamic_pointer_cast<MVPlaceholderViewController>(presented->viewControllers().front());
        ASSERT_TRUE(root);
        EXPECT_EQ(root->className(), "MVRechargeController");
        EXPECT_TRUE(root->showDismissButton());
    }
    // The declined round adds three tags (tap, confirm, offer shown) and the accepted one four,
    // the last for the recharge button. Declining logs nothing of its own.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVOtherScheduleViewController::kEvent),
                  (std::vector<std::string>{"点击时间段预约", "点击alert的确认预约", "充值alert弹出", "点击时间段预约",
                                            "点击alert的确认预约", "充值alert弹出", "点击立即充值"}));
}

TEST_F(BookingScreensTest, AnotherStudentsBookingOpensTheirPage) {
    auto screen = openSchedule();
    tapAndSettle(cellAt(*screen, 2, 0)->backgroundButton());
    EXPECT_TRUE(alerts().empty());
    ASSERT_EQ(opened.size(), 1u);
    // The slot carries just Amy's id; her name comes from the reply's user list, so this also
    // checks that the two were joined.
    EXPECT_EQ(opened[0]->mid, kBookingAmy);
    EXPECT_EQ(opened[0]->name, "Amy");
    EXPECT_NE(top(), screen);
    EXPECT_TRUE(service->requestsTo(apiPath("reserve/subscribe")).empty());
}

TEST_F(BookingScreensTest, ACancelFromTheGridFreesTheSlotAndRunsTheHostOnce) {
    auto screen = openSchedule();
    testing_support::NotificationRecorder cancelled({kNotificationCancelReserve});
    service->on(apiPath("reserve/tryunsubscribe"), FakeReply::envelope());
    tapAndSettle(cellAt(*screen, 1, 1)->backgroundButton());
    auto cancel = std::dynamic_pointer_cast<MVCancelReserveController>(top());
    ASSERT_TRUE(cancel);
    // Blanks and line breaks around the reason are cut off before sending, as the body checked
    // below shows.
    ASSERT_TRUE(driver->type(cancel->textViewReason(), "  生病了\n "));
    screenshot("booking-cancel-form");
    tapToSend(cancel->bnCancelReserve());
    waitForHub();
    driver->settle();
    EXPECT_EQ(lastBody("reserve/tryunsubscribe")["reason"], "生病了");
    EXPECT_EQ(lastBody("reserve/tryunsubscribe")["occupy"], kBookingMe);
    EXPECT_EQ(lastBody("reserve/tryunsubscribe")["stamp"], kToday1900);
    EXPECT_EQ(top(), screen);
    ASSERT_EQ(cancelled.size(), 1u);
    // The notice carries the booking as a shared pointer under "reserve", so listeners can tell
    // which one was cancelled.
    const auto* reserve = platform::userInfoValue<std::shared_ptr<MVReserveModel>>(cancelled[0].userInfo, "reserve");
    ASSERT_TRUE(reserve);
    // Compares pointers: it is the grid's own slot that was cancelled, and the grid sees it freed
    // without loading again.
    EXPECT_EQ(*reserve, screen->otherScheduleModel()->days()[0][1]);
    EXPECT_TRUE((*reserve)->isFree());
    EXPECT_FALSE((*reserve)->occupy);
    auto freed = cellAt(*screen, 1, 1);
    EXPECT_TRUE(freed->avatarImageView()->isHidden());
    EXPECT_EQ(freed->timeLabel()->textColor(), MVScheduleTimeForUserCell::kFreeTimeColor);
    // Leaving again runs nothing twice.
    cancel->popSelf();
    driver->settle();
    EXPECT_EQ(cancelled.size(), 1u);
}

TEST_F(BookingScreensTest, TheTeacherPageOpensTheBookingScreenWithTheTeacher) {
    // The page holds the teacher in its nested form; the booking screen takes the person.
    auto lily = MVTeacherModel::create();
    lily->mid = kBookingLily;
    lily->name = "Lily";
    lily->identityType = 2;
    auto page = std::make_shared<MVTeacherDetailController>(lily);
    navigation->pushViewController(page, false);
    service->on(apiPath("reserve/pub/v2"), FakeReply::envelope(lilysWeek()));
    // Calls the page's reserve action directly rather than looking for its button.
    page->onReserve();
    driver->settle();
    auto screen = std::dynamic_pointer_cast<MVOtherScheduleViewController>(top());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->user()->mid, kBookingLily);
    EXPECT_EQ(screen->user()->name, "Lily");
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("reserve/pub/v2")).empty(); }));
    EXPECT_EQ(lastBody("reserve/pub/v2")["owner"], kBookingLily);
}

TEST_F(BookingScreensTest, TheRegistryMakesTheScreensOnlyFromWhatTheyTake) {
    // The registry takes the person in the flat form, with "id" and "name" at the top level of
    // "user".
    auto made = MVScreenRegistry::makeScreen(MVOtherScheduleViewController::kClassName,
                                             {{"user", bookingPerson(kBookingLily, "Lily")}});
    auto screen = std::dynamic_pointer_cast<MVOtherScheduleViewController>(made);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->user()->name, "Lily");
    // All of these must be refused: no user, a string in its place, an id of 0, an id that isn't a
    // number, and a person nested under "user_info". A refusal is a null screen, so no booking
    // screen opens without a teacher to ask for.
    for (const json& arguments :
         {json::object(), json{{"user", "Lily"}}, json{{"user", {{"id", 0}}}}, json{{"user", {{"id", "x"}}}},
          json{{"user", {{"user_info", {{"id", kBookingLily}}}}}}}) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_FALSE(MVScreenRegistry::makeScreen(MVOtherScheduleViewController::kClassName, arguments));
    }
    // The arguments use "ownerId" and "occupyId", while the service's slots use "uid" and
    // "occupy"; the two forms are not interchangeable here.
    auto cancel = std::dynamic_pointer_cast<MVCancelReserveController>(MVScreenRegistry::makeScreen(
        MVCancelReserveController::kClassName,
        {{"reserve", {{"ownerId", kBookingLily}, {"occupyId", kBookingMe}, {"stamp", kToday1900}}}}));
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->reserve()->stamp, kToday1900);
    // A booking without an occupant has nothing to cancel, so no form is made for it.
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVCancelReserveController::kClassName,
                                              {{"reserve", {{"ownerId", kBookingLily}, {"stamp", kToday1900}}}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVCancelReserveController::kClassName, {{"reserve", 5}}));
}

// ---- the cancel form on its own

class CancelReserveTest : public BookingScreensTest {
protected:
    // Opens the form without the grid behind it, on a 15:00 booking held by the signed-in user.
    // The base SetUp has to run first, as it makes the navigation stack the form is pushed on.
    void SetUp() override {
        BookingScreensTest::SetUp();
        reserve = MVReserveModel::modelFromResponseJSONDictionary(bookingSlot(kToday1500, kBookingMe));
        form = std::make_shared<MVCancelReserveController>(reserve);
        // Plays the part of the screen that opened the form. It just counts its calls and leaves
        // the booking alone, so the tests can tell the form's own changes from the host's.
        form->setCancelReserveSuccessBlock([this] { ++hostRuns; });
        navigation->pushViewController(form, false);
        driver->settle();
    }
    // Typing goes on from the text already there; tests that need an exact text use setText
    // instead.
    void typeReason(const std::string& text) { ASSERT_TRUE(driver->type(form->textViewReason(), text)); }
    // The bar's back button, as a finger finds it.
    void tapBack() {
        auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*form)->leftBarButtonItem();
        ASSERT_TRUE(item);
        tapAndSettle(UIBarButtonItemCustomNavigationBar::qb_button(*item));
    }

    // Kept beside the form, so a test can check whether the form itself altered the booking.
    std::shared_ptr<MVReserveModel> reserve;
    std::shared_ptr<MVCancelReserveController> form;
    int hostRuns = 0;
};

TEST_F(CancelReserveTest, TheFormShowsItsTitlePlaceholderAndButtonAndThePlaceholderFollowsTheText) {
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*form)->title(), "填写取消原因");
    EXPECT_EQ(form->textViewReason()->placeholder(), "请填写取消原因···");
    EXPECT_FALSE(form->textViewReason()->placeholderLabel()->isHidden());
    EXPECT_EQ(form->textViewReason()->layer().cornerRadius(), 5);
    EXPECT_EQ(form->textViewReason()->layer().borderWidth(), 0.5);
    EXPECT_EQ(form->bnCancelReserve()->titleForState(ui::ControlStateNormal), "取消预约");
    typeReason("x");
    EXPECT_TRUE(form->textViewReason()->placeholderLabel()->isHidden());
    // Clearing the text from code, not by typing, must bring the placeholder back as well.
    form->textViewReason()->setText("");
    EXPECT_FALSE(form->textViewReason()->placeholderLabel()->isHidden());
    screenshot("booking-cancel-empty");
}

TEST_F(CancelReserveTest, ABlankReasonSendsNothing) {
    // Nothing at all, plain whitespace with tabs and line breaks, and the full-width blank U+3000
    // that Chinese keyboards produce. The last one would get past a trim that knows ASCII blanks
    // alone.
    for (const char* reason : {"", " \n\t \n", "\u3000"}) {
        form->textViewReason()->setText(reason);
        // Not settled: the toast would run out.
        ASSERT_TRUE(driver->tap(form->bnCancelReserve()));
        driver->runUntilIdle();
        EXPECT_EQ(lastToast(), "请填写取消原因···");
    }
    // Counts requests to any path, so this also shows that opening the form asks the service for
    // nothing.
    EXPECT_EQ(service->requestCount(), 0u);
    EXPECT_EQ(top(), form);
}

TEST_F(CancelReserveTest, ConsentIsAskedInTheServicesWords) {
    testing_support::NotificationRecorder cancelled({kNotificationCancelReserve});
    // Code 3 is no failure but a question: the first step asks for consent, and the service's
    // message becomes the text of the alert. The reply stands for all three attempts in this test.
    service->on(apiPath("reserve/tryunsubscribe"), FakeReply::envelope({}, 3, "距离上课不足6小时，确定要取消吗？"));
    typeReason("\n 家里有事  ");

    // "否": nothing more is sent and the booking stands.
    tapToSend(form->bnCancelReserve());
    waitForHub();
    auto ask = onlyAlert();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), "取消预约");
    EXPECT_EQ(ask->contentLabel()->text(), "距离上课不足6小时，确定要取消吗？");
    EXPECT_EQ(ask->leftButton()->titleForState(ui::ControlStateNormal), "否");
    EXPECT_EQ(ask->rightButton()->titleForState(ui::ControlStateNormal), "是");
    tapAndSettle(ask->leftButton());
    EXPECT_TRUE(service->requestsTo(apiPath("reserve/unsubscribe")).empty());
    EXPECT_EQ(top(), form);

    // "是" and a refusal of the second step: still here, no overlay, the message shown.
    service->enqueue(apiPath("reserve/unsubscribe"), FakeReply::envelope({}, 9, "课程已开始"));
    tapToSend(form->bnCancelReserve());
    waitForHub();
    tapToSend(onlyAlert()->rightButton());
    waitForHub();
    EXPECT_EQ(lastToast(), "课程已开始");
    EXPECT_EQ(top(), form);
    // A refused second step must not mark the form as done, or it could not be sent again.
    EXPECT_FALSE(form->isCancelReserveSuccess());
    driver->settle();

    // Again from the first step; consent given, the second step goes through.
    service->on(apiPath("reserve/unsubscribe"), FakeReply::envelope());
    tapToSend(form->bnCancelReserve());
    waitForHub();
    tapToSend(onlyAlert()->rightButton());
    waitForHub();
    // One request for each press of the cancel button: answered "否", refused at the second step,
    // and carried through. Consent is not remembered between attempts.
    EXPECT_EQ(service->requestsTo(apiPath("reserve/tryunsubscribe")).size(), 3u);
    EXPECT_EQ(lastBody("reserve/tryunsubscribe")["reason"], "家里有事");
    EXPECT_EQ(lastBody("reserve/unsubscribe")["reason"], "家里有事");
    EXPECT_EQ(lastBody("reserve/unsubscribe")["owner"], kBookingLily);
    EXPECT_EQ(lastToast(), "取消预约成功");
    driver->settle();
    EXPECT_EQ(top(), home);
    EXPECT_EQ(hostRuns, 1);
    EXPECT_EQ(cancelled.size(), 1u);
    // The booking is the host's to change.
    EXPECT_EQ(reserve->occupyId, kBookingMe);
    // One tag in spite of three attempts, because it is logged on success. This wording goes with
    // the road through consent.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVCancelReserveController::kEvent),
                  (std::vector<std::string>{"6小时内成功取消预约（我的预约界面）"}));
    else
        EXPECT_TRUE(tagsOf(MVCancelReserveController::kEvent).empty());
}

// Nails down the order that other code may rely on: the notice is posted while the form does not
// yet count as done, and the host's block runs after it. The form leaves the stack later, once
// things have settled.
TEST_F(CancelReserveTest, ADirectCancelCompletesInOrder) {
    std::vector<std::string> order;
    testing_support::NotificationRecorder cancelled({kNotificationCancelReserve}, [&](const platform::Notification&) {
        order.push_back(std::string("posted") + (form->isCancelReserveSuccess() ? " after" : " before") + " success");
    });
    // Takes the place of the block from SetUp, so it has to count the host's runs itself.
    form->setCancelReserveSuccessBlock([&] {
        order.push_back("host");
        ++hostRuns;
    });
    service->on(apiPath("reserve/tryunsubscribe"), FakeReply::envelope());
    typeReason("有事");
    tapToSend(form->bnCancelReserve());
    waitForHub();
    EXPECT_EQ(order, (std::vector<std::string>{"posted before success", "host"}));
    EXPECT_EQ(lastToast(), "取消预约成功");
    EXPECT_TRUE(form->isCancelReserveSuccess());
    driver->settle();
    EXPECT_EQ(top(), home);
    EXPECT_EQ(hostRuns, 1);
    EXPECT_EQ(cancelled.size(), 1u);
    // The booking is five hours away, 15:00 against 10:00, yet the tag says more than six. The tag
    // follows the service's answer, a cancel without a question, and not the clock.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVCancelReserveController::kEvent),
                  (std::vector<std::string>{"6小时外成功取消预约（我的预约界面）"}));
}

TEST_F(CancelReserveTest, AFailureKeepsTheFormAndTheReason) {
    // The first attempt gets a refusal. Two dropped connections are queued for the second, so if
    // the request were sent again within that attempt it would fail too.
    service->enqueue(apiPath("reserve/tryunsubscribe"), FakeReply::envelope({}, 5, "该预约不存在"));
    service->enqueue(apiPath("reserve/tryunsubscribe"), FakeReply::closeConnection());
    service->enqueue(apiPath("reserve/tryunsubscribe"), FakeReply::closeConnection());
    typeReason("有事");
    for (int attempt = 0; attempt < 2; ++attempt) {
        tapToSend(form->bnCancelReserve());
        waitForHub();
        EXPECT_FALSE(lastToast().empty());
        EXPECT_TRUE(alerts().empty());
        EXPECT_EQ(top(), form);
        // The typed reason has to survive, so the user can try again without writing it anew.
        EXPECT_EQ(form->textViewReason()->text(), "有事");
        // The toast has to be gone before the next attempt, or the check for a toast would pass on
        // the old one.
        driver->settle();
    }
    EXPECT_EQ(hostRuns, 0);
}

// The left button stays on the form and the right one leaves it. The form then goes without a
// request and without running the host, since nothing was cancelled.
TEST_F(CancelReserveTest, LeavingWithATypedReasonAsksFirst) {
    typeReason("有事");
    tapBack();
    auto ask = onlyAlert();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), "是否放弃取消预约？");
    tapAndSettle(ask->leftButton());
    EXPECT_EQ(top(), form);
    // The question comes up again on the second try; having stayed once does not switch it off.
    tapBack();
    tapAndSettle(onlyAlert()->rightButton());
    EXPECT_EQ(top(), home);
    EXPECT_EQ(hostRuns, 0);
    EXPECT_EQ(service->requestCount(), 0u);
}

// Blanks count as no reason here too, in line with what the cancel button accepts, so there is
// nothing to lose and no question is asked.
TEST_F(CancelReserveTest, LeavingWithABlankReasonLeavesAtOnce) {
    typeReason("  ");
    tapBack();
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(top(), home);
    EXPECT_EQ(hostRuns, 0);
}
