// The teacher's slot settings and the two booking lists on a phone window against the loopback fake: the week
// from Monday, the whole-day edit with its back and failure rules, the list rows of each side, their taps and
// the cancel from each list.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "BookingUI/MVBookingScreens.h"
#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVReserveCell.h"
#include "BookingUI/MVReserveListTexts.h"
#include "BookingUI/MVScheduleHeaderView.h"
#include "BookingUI/MVScheduleSelectTimeViewController.h"
#include "BookingUI/MVScheduleSettingViewController.h"
#include "BookingUI/MVScheduleTimeCell.h"
#include "BookingUI/MVScheduleWeekView.h"
#include "BookingUI/MVStudentReserveController.h"
#include "BookingUI/MVTeacherReserveController.h"

#include "Booking/MVMyReserveManager.h"

#include "Account/MVAccountManager.h"
#include "People/MVStudentProfileManager.h"

#include "Base/Services/QBAccountService.h"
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

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// 2024-03-06 10:00 in Shanghai, a Wednesday; the table's week starts tomorrow, Thursday.
constexpr int64_t kListsNow = 1709690400;
// Plain second counts are enough for day arithmetic here, as Shanghai keeps one UTC offset through
// the dates used. From 10:00 on Wednesday, 14 hours lead to the midnight on which the day
// constants below build.
constexpr int64_t kListsHour = 3600;
constexpr int64_t kListsDay = 86400;
constexpr int64_t kListsLily = 3100;
constexpr int64_t kListsMe = 2001;
constexpr int64_t kListsAmy = 2002;
constexpr int64_t kListsGhost = 2009;
// 00:00 of Thursday 2024-03-07 in Shanghai.
constexpr int64_t kThursday = kListsNow + 14 * kListsHour;
// The service's seven days run from Thursday to Wednesday, so this Monday comes four days after
// the first one, on 2024-03-11. The screen shows Monday first all the same, which is what the week
// test relies on.
constexpr int64_t kMonday = kThursday + 4 * kListsDay;
constexpr int64_t kTuesday = kMonday + kListsDay;
constexpr int64_t kSunday = kThursday + 3 * kListsDay;

// Builds one slot as the service sends it. A free slot has occupy 0, and a booking carries the
// student's id there. Both sides are ids only; names and pictures come separately, from the users
// of the same reply.
json listsSlot(int64_t stamp, bool open, int64_t occupy = 0, int64_t owner = kListsLily) {
    return {{"uid", owner}, {"occupy", occupy}, {"stamp", stamp}, {"open", open}};
}

json listsPerson(int64_t id, const std::string& name) {
    return {
        {"id", id}, {"name", name}, {"cate", id == kListsLily ? 2 : 1}, {"avatar", "http://img.test/" + name + ".jpg"}};
}

// Turns a day's midnight and a wall-clock time into a stamp: at(kMonday, 20, 30) is kMonday +
// 72000 + 1800.
int64_t at(int64_t day, int hour, int minute = 0) {
    return day + hour * kListsHour + minute * 60;
}

// Thursday: 09:00 open, 09:30 closed, 15:00 open. Monday: 09:00 and 19:00 open, 20:30 closed. Tuesday: all
// closed. Sunday: 10:00 open. Friday and Saturday: nothing from the service.
json lilysTable() {
    // The items are out of order on purpose for the tests: 15:00 stands before 09:00, and Monday's
    // 19:00 before its 09:00. Tests address slots by position in time order, so Monday's items 0,
    // 1 and 2 are 09:00, 19:00 and 20:30, and the sorting has to happen behind the screen.
    return {{"ent",
             {{"items", json::array({listsSlot(at(kThursday, 15), true), listsSlot(at(kThursday, 9), true),
                                     listsSlot(at(kThursday, 9, 30), false), listsSlot(at(kMonday, 19), true),
                                     listsSlot(at(kMonday, 9), true), listsSlot(at(kMonday, 20, 30), false),
                                     listsSlot(at(kTuesday, 9), false), listsSlot(at(kTuesday, 10), false),
                                     listsSlot(at(kTuesday, 15), false), listsSlot(at(kSunday, 10), true)})}}}};
}

// Takes its list by value, so the caller's copy keeps its order. Both sides of a comparison go
// through it where the order of the stamps is not part of the rule.
std::vector<int64_t> sorted(std::vector<int64_t> stamps) {
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

std::vector<int64_t> stampsOf(const json& body, const char* key) {
    std::vector<int64_t> stamps;
    // A missing key and an empty array both give an empty list here. Tests that need the key to be
    // present check for the array themselves. Repeated stamps are kept, so a stamp sent twice
    // would make a comparison fail.
    if (body.contains(key) && body.at(key).is_array())
        for (const auto& stamp : body.at(key))
            stamps.push_back(stamp.get<int64_t>());
    return sorted(stamps);
}

} // namespace

// Shared ground for both groups of tests: a signed-in user, a fixed clock and time zone, a phone
// window with a navigation stack, and a driver that taps in it. The derived fixtures choose the
// account and the service replies, then push the screen under test.
class BookingListsTest : public ShellTest {
protected:
    // The base fixture goes first, because the account, the clock and the service used afterwards
    // belong to it. A derived SetUp that wants another user sets midValue after this one, or its
    // value would be overwritten.
    void SetUp() override {
        ShellTest::SetUp();
        MVAccountManager::sharedManager();
        QBAccountService::install(account);
        account->midValue = kListsMe;
        account->nameValue = "Me";
        account->userSignIn = true;
        // Clock and zone must both be fixed before a screen is made: the texts for today and
        // tomorrow, and the weekday a slot falls on, depend on the two together.
        clock().set(static_cast<double>(kListsNow));
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
        registerBookingScreens();
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Stands in for the user page: it records which user was asked for and returns a bare
        // controller. Tests can then check both the person and that something was pushed, without
        // a real profile screen and its requests.
        MVUserPageRoute::setUserDetailControllerMaker([this](const std::shared_ptr<QBModel>& user) {
            opened.push_back(std::static_pointer_cast<MVUserModel>(user));
            return std::make_shared<MVViewController>();
        });
        // Taken last, so that events recorded while the fixture was being built stay out of
        // tagsOf().
        eventsBefore = platform::Analytics::shared().events().size();
    }

    void TearDown() override {
        // The maker's lambda holds this fixture's address, so it has to be replaced before the
        // fixture goes away.
        MVUserPageRoute::setUserDetailControllerMaker({});
        // The driver works on the window, so it is released before the window and the controllers
        // shown in it.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        platform::Calendar::setDefaultTimeZone("");
        ShellTest::TearDown();
    }

    // Asking for view() makes the screen load its view at once, and with it start whatever it does
    // on loading, before the driver settles.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        driver->settle();
    }
    // Runs until the screen's hint has left the loading kind.
    void waitForLoad(ui::ViewController& screen) {
        // The condition already holds for a screen that never began loading. Call this only once
        // the loading hint is up, and not for a load that is meant to fail, since these screens
        // keep the loading hint then.
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(screen) != QBHintTypeLoading; }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    void waitForRequests(const std::string& suffix, size_t count) {
        // Counts all requests to the path since the log was last cleared, not just new ones. To
        // wait for a reload, pass the earlier count plus one.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(suffix)).size() >= count; }));
    }
    void waitForHub() {
        // The hub counts as gone when there is none, or when it is detached, hidden or fully
        // transparent. Since having no hub also passes, call this after the tap that puts it up.
        ASSERT_TRUE(loop().runUntil([&] {
            auto hub = QBHub::sharedManager()->hud();
            return !hub || !hub->superview() || hub->isHidden() || hub->alpha() <= 0;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    void tapAndSettle(const std::shared_ptr<ui::View>& view) {
        // A failed ASSERT leaves only this helper, and the test goes on after the call. It guards
        // the tap below against a null view.
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view));
        driver->settle();
    }
    // Unlike tapAndSettle(), this stops as soon as the driver is idle. It is for taps that send a
    // request: callers follow it with waitForHub() and settle afterwards.
    void tapToSend(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view));
        driver->runUntilIdle();
    }
    void tapBarItem(ui::ViewController& screen, bool right) {
        auto item = right ? UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->rightBarButtonItem()
                          : UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->leftBarButtonItem();
        ASSERT_TRUE(item);
        auto button = UIBarButtonItemCustomNavigationBar::qb_button(*item);
        ASSERT_TRUE(button);
        // The right item is treated as the one that sends and the left one as the way back, hence
        // the two kinds of tap. A right button that only opens a screen should be tapped directly
        // with tapAndSettle().
        if (right)
            tapToSend(button);
        else
            tapAndSettle(button);
    }
    static std::string lastToast() {
        // No toast on screen gives an empty string, so tests can wait for a failure message by
        // running the loop until this is no longer empty.
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    static std::string titleOf(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        // Starts at the mark taken in SetUp and keeps the order of recording, so a test can
        // compare the whole sequence. An event without a tag still counts, as an empty string.
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        // Without a request, or with one that had no JSON body, this is a null json, in which
        // contains() is false for any key.
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    void screenshot(const std::string& name) {
        // Layout is brought up to date first, so the picture shows the state the test has just
        // checked.
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    // The users whose pages were asked for, in order; filled by the maker set in SetUp.
    std::vector<std::shared_ptr<MVUserModel>> opened;
    // Index of the first analytics event that belongs to the test.
    size_t eventsBefore = 0;
};

// ---- the slot settings

class ScheduleSettingsTest : public BookingListsTest {
protected:
    // The slots in lilysTable() are owned by Lily, so the settings are opened as her and not as
    // the student the base fixture signs in.
    void SetUp() override {
        BookingListsTest::SetUp();
        account->midValue = kListsLily;
    }

    std::shared_ptr<MVScheduleSettingViewController> openSettings(const json& table = lilysTable()) {
        // The reply has to be in place before view() is called below, because the screen starts
        // its request while its view loads.
        service->on(apiPath("reserve/table"), FakeReply::envelope(table));
        auto screen = std::make_shared<MVScheduleSettingViewController>();
        navigation->pushViewController(screen, false);
        screen->view();
        // Proves that the load began together with the view. Without a loading hint at this point
        // waitForLoad() would return at once and tests would read an empty week. EXPECT is used
        // because ASSERT cannot leave a function that returns a value.
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
        waitForLoad(*screen);
        return screen;
    }
    // Section numbers are weekdays, from 1 for Monday to 7 for Sunday; section 0 is the time zone
    // note. The result is null if the header of that section is of another type.
    std::shared_ptr<MVScheduleWeekView> weekView(MVScheduleSettingViewController& screen, long section) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVScheduleWeekView>(screen.collectionView()->supplementaryViewForElementKind(
            ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, section)));
    }
    // Serves both screens through their common base: the week, where the section is the weekday,
    // and the select-time screen, whose slots are all in section 0. Cells are looked up again
    // after a tap, because a redraw may give the item another cell.
    static std::shared_ptr<MVScheduleTimeCell> timeCell(MVCustomCollectionViewController& screen, long section,
                                                        long item) {
        screen.view()->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVScheduleTimeCell>(
            screen.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section)));
    }
    // The day's button, then the select-time screen it opened.
    std::shared_ptr<MVScheduleSelectTimeViewController> openDay(MVScheduleSettingViewController& screen, long section) {
        auto week = weekView(screen, section);
        EXPECT_TRUE(week);
        if (!week)
            return nullptr;
        // The same button opens the screen whether it reads "添加" or "修改". The select-time screen
        // is then expected on top of the stack; if it is not, the cast gives null and the caller's
        // ASSERT ends the test.
        tapAndSettle(week->button());
        auto select = std::dynamic_pointer_cast<MVScheduleSelectTimeViewController>(top());
        EXPECT_TRUE(select);
        return select;
    }
    // These tests expect analytics events from the settings screens in the teacher edition only.
    static bool teacherEdition() { return kTestEdition == TestEdition::Teacher; }
};

TEST_F(ScheduleSettingsTest, TheWeekRunsFromMondayWithEachDaysOpenSlots) {
    auto screen = openSettings();
    EXPECT_EQ(titleOf(*screen), "设置时间表");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    auto& grid = *screen->collectionView();
    // One section for the time zone note, which has a header but no items, and seven for the days.
    ASSERT_EQ(grid.numberOfSections(), 8);
    EXPECT_EQ(grid.numberOfItemsInSection(0), 0);
    auto header = std::dynamic_pointer_cast<MVScheduleHeaderView>(
        grid.supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "所有时间均按 “北京” 时区显示");
    EXPECT_EQ(header->frame().size.height, 50);

    struct Day {
        const char* name;
        long items;
        const char* button;
    };
    // The button's word depends on open slots, not on slots as such: Tuesday has three, all
    // closed, and reads "添加" just like Friday, which has none. Monday counts 2 of its 3 slots,
    // because 20:30 is closed.
    const std::vector<Day> week = {{"星期一", 2, "修改"}, {"星期二", 0, "添加"}, {"星期三", 0, "添加"},
                                   {"星期四", 2, "修改"}, {"星期五", 0, "添加"}, {"星期六", 0, "添加"},
                                   {"星期日", 1, "修改"}};
    for (long section = 1; section <= 7; ++section) {
        const auto& day = week[static_cast<size_t>(section - 1)];
        SCOPED_TRACE(day.name);
        auto view = weekView(*screen, section);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->titleLabel()->text(), day.name);
        EXPECT_EQ(view->button()->titleForState(ui::ControlStateNormal), day.button);
        EXPECT_TRUE(view->button()->imageForState(ui::ControlStateNormal));
        EXPECT_EQ(view->frame().size.height, 45);
        EXPECT_EQ(grid.numberOfItemsInSection(section), day.items);
    }
    // Open slots only, earliest first, in the plain look.
    std::vector<std::string> monday;
    for (long item = 0; item < 2; ++item) {
        auto cell = timeCell(*screen, 1, item);
        ASSERT_TRUE(cell);
        monday.push_back(cell->button()->titleForState(ui::ControlStateNormal).value_or(""));
        EXPECT_FALSE(cell->button()->isSelected());
        EXPECT_EQ(cell->button()->currentTitleColor(), MVScheduleTimeCell::kNormalTitleColor);
    }
    EXPECT_EQ(monday, (std::vector<std::string>{"09:00", "19:00"}));
    // Four to a row on a 375-point phone: a = 375 × 10 / 320 apart.
    auto first = timeCell(*screen, 1, 0);
    auto second = timeCell(*screen, 1, 1);
    EXPECT_EQ(first->frame().size, (ui::Size{77, 35}));
    // The row starts at the left inset of 15 points, the same on both sides, which leaves 345 of
    // the 375 points for slots and gaps.
    EXPECT_EQ(first->frame().minX(), 15);
    EXPECT_NEAR(second->frame().minX() - first->frame().maxX(), 375.0 * 10 / 320, 1.0);
    // The week test also pins down the single entry event. In the other edition the same steps
    // must leave no event at all.
    if (teacherEdition())
        EXPECT_EQ(tagsOf(MVScheduleSettingViewController::kEvent), (std::vector<std::string>{"页面进入"}));
    else
        EXPECT_TRUE(tagsOf(MVScheduleSettingViewController::kEvent).empty());
    screenshot("schedule-settings");
}

TEST_F(ScheduleSettingsTest, SlotSizesFollowTheScreenWidth) {
    struct Case {
        double width;
        double slot;
    };
    // Each width gives the widest whole-point slot that fits. For 375 points the gap is 11.72, and
    // 4 × 77 + 3 × 11.72 = 343.2 fits into 345, while 78 would need 347.2. At 320 the fit is
    // exact: 4 × 65 + 3 × 10 = 290.
    for (const auto& c : std::vector<Case>{{320, 65}, {375, 77}, {414, 86}, {768, 166}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(MVScheduleTimeCell::sizeForWidth(c.width), (ui::Size{c.slot, 35}));
        EXPECT_DOUBLE_EQ(MVScheduleTimeCell::spacingForWidth(c.width), c.width * 10 / 320);
        // Four slots and three gaps fit between the insets.
        EXPECT_LE(4 * c.slot + 3 * MVScheduleTimeCell::spacingForWidth(c.width), c.width - 30);
    }
}

// An edit sends the whole day, split into two lists, and not just what was changed. Each case taps
// slots by position and names the complete split expected afterwards.
TEST_F(ScheduleSettingsTest, SavingSendsEveryStampOfTheDay) {
    struct Case {
        const char* name;
        long section;
        std::vector<long> taps;
        std::vector<int64_t> opened;
        std::vector<int64_t> closed;
    };
    // In the third case Monday starts as 09:00 open, 19:00 open, 20:30 closed. Tapping items 0 and
    // 2 flips the first and the last, which leaves 19:00 and 20:30 open and 09:00 closed. The
    // second case taps one slot twice, which must end where it began. The last two show that a
    // save goes out even when nothing was chosen, or when the day holds no slots.
    const std::vector<Case> cases = {
        {"all closed, two chosen", 2, {0, 2}, {at(kTuesday, 9), at(kTuesday, 15)}, {at(kTuesday, 10)}},
        {"chosen and dropped again", 2, {1, 1}, {}, {at(kTuesday, 9), at(kTuesday, 10), at(kTuesday, 15)}},
        {"one closed, one opened", 1, {0, 2}, {at(kMonday, 19), at(kMonday, 20, 30)}, {at(kMonday, 9)}},
        {"untouched", 4, {}, {at(kThursday, 9), at(kThursday, 15)}, {at(kThursday, 9, 30)}},
        {"no slots at all", 5, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request counts below are per case, so the log of the previous turn has to go first.
        service->clearLog();
        // A fresh screen loads the same fixed table again, so one case's edit does not reach the
        // next.
        auto screen = openSettings();
        auto select = openDay(*screen, c.section);
        ASSERT_TRUE(select);
        EXPECT_EQ(titleOf(*select), "设置预约时间");
        for (long item : c.taps) {
            auto cell = timeCell(*select, 0, item);
            ASSERT_TRUE(cell);
            tapAndSettle(cell);
        }
        // Nothing sent or changed while choosing.
        EXPECT_TRUE(service->requestsTo(apiPath("reserve/table/edit")).empty());
        service->on(apiPath("reserve/table/edit"), FakeReply::envelope());
        tapBarItem(*select, true);
        // The save is finished only when the hub is gone; the settle after it lets the return to
        // the week come to rest before the stack is checked.
        waitForHub();
        driver->settle();
        ASSERT_EQ(service->requestsTo(apiPath("reserve/table/edit")).size(), 1u);
        const auto body = lastBody("reserve/table/edit");
        EXPECT_EQ(stampsOf(body, "opened"), sorted(c.opened));
        EXPECT_EQ(stampsOf(body, "closed"), sorted(c.closed));
        // stampsOf() cannot tell an empty list from a missing one. This does: both keys must be
        // sent as arrays, also when a day has nothing for one of them.
        ASSERT_TRUE(body.at("opened").is_array());
        ASSERT_TRUE(body.at("closed").is_array());
        // Back on the week, from the table the edit changed: no new load.
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(service->requestsTo(apiPath("reserve/table")).size(), 1u);
        // The week draws open slots only, so its item count must equal the number of stamps just
        // sent as opened.
        EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(c.section), static_cast<long>(c.opened.size()));
        EXPECT_EQ(weekView(*screen, c.section)->button()->titleForState(ui::ControlStateNormal),
                  c.opened.empty() ? "添加" : "修改");
        // Leaves only the home screen on the stack for the next case.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ScheduleSettingsTest, ChoosingSwitchesTheLookAndReportsEachSwitch) {
    auto screen = openSettings();
    auto select = openDay(*screen, 2);
    ASSERT_TRUE(select);
    // The select-time screen lists closed slots too, unlike the week. Tuesday therefore has three
    // entries here, where the week shows none.
    EXPECT_EQ(select->dayTimes().size(), 3u);
    EXPECT_TRUE(select->openArray().empty());
    EXPECT_EQ(select->closeArray().size(), 3u);
    auto cell = timeCell(*select, 0, 1);
    ASSERT_TRUE(cell);
    // Second slot in the row: inset 15, one slot of 77 and one gap of 11.71875 put its left edge
    // at 103.71875.
    EXPECT_EQ(cell->frame().minX(), 15 + 77 + 375.0 * 10 / 320);
    EXPECT_EQ(cell->frame().minY(), 15);
    EXPECT_EQ(cell->button()->titleForState(ui::ControlStateNormal), "10:00");
    EXPECT_FALSE(cell->button()->isSelected());
    tapAndSettle(cell);
    // Looked up again, so that the check reads the cell now shown for the item and not the one
    // that was tapped.
    cell = timeCell(*select, 0, 1);
    EXPECT_TRUE(cell->button()->isSelected());
    EXPECT_EQ(cell->button()->currentTitleColor(), MVScheduleTimeCell::kSelectedTitleColor);
    // Pressing keeps the look it has.
    EXPECT_EQ(cell->button()->titleColorForState(ui::ControlStateHighlighted), MVScheduleTimeCell::kSelectedTitleColor);
    EXPECT_EQ(cell->button()->backgroundImageForState(ui::ControlStateHighlighted),
              cell->button()->backgroundImageForState(ui::ControlStateSelected));
    EXPECT_EQ(select->openArray(), (std::vector<int64_t>{at(kTuesday, 10)}));
    auto done = UIViewControllerCustomNavigationBar::qb_navigationItem(*select)->rightBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(UIBarButtonItemCustomNavigationBar::qb_button(*done)->titleForState(ui::ControlStateNormal), "完成");
    screenshot("schedule-select-time");
    // A second tap on the same slot undoes the choice and is reported under a tag of its own.
    tapAndSettle(timeCell(*select, 0, 1));
    EXPECT_FALSE(timeCell(*select, 0, 1)->button()->isSelected());
    if (teacherEdition()) {
        // "点击添加" because Tuesday had no open slot when its button was tapped. Choosing a slot does
        // not change that tag afterwards.
        EXPECT_EQ(tagsOf(MVScheduleSettingViewController::kEvent), (std::vector<std::string>{"页面进入", "点击添加"}));
        EXPECT_EQ(tagsOf(MVScheduleSelectTimeViewController::kEvent),
                  (std::vector<std::string>{"页面进入", "选择时间", "取消时间"}));
    }
    // "修改" on a day with open slots.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    ASSERT_TRUE(openDay(*screen, 1));
    // Only the last tag is read, as those from Tuesday's visit come before it in the same list.
    if (teacherEdition())
        EXPECT_EQ(tagsOf(MVScheduleSettingViewController::kEvent).back(), "点击修改");
}

TEST_F(ScheduleSettingsTest, BackDropsTheChoiceAndAFailedSaveKeepsIt) {
    auto screen = openSettings();
    // The week screen's own table. The test reads its flags next to the select-time screen's
    // state, to show that a choice stays out of the table until a save succeeds.
    const auto& table = screen->myScheduleModel();
    auto select = openDay(*screen, 1);
    ASSERT_TRUE(select);
    // Two taps in opposite directions: item 0, 09:00, is open and gets dropped, while item 2,
    // 20:30, is closed and gets chosen. If either leaked into the table, one of the flag checks
    // after going back would fail.
    tapAndSettle(timeCell(*select, 0, 0));
    tapAndSettle(timeCell(*select, 0, 2));
    tapBarItem(*select, false);
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(service->requestsTo(apiPath("reserve/table/edit")).empty());
    // Still 09:00 and 19:00.
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(1), 2);
    EXPECT_TRUE((*table->reserveListWithWeekDay(1))[0]->isOpen);
    EXPECT_FALSE((*table->reserveListWithWeekDay(1))[2]->isOpen);

    // Opened again: the table's own flags, not the dropped choice.
    select = openDay(*screen, 1);
    ASSERT_TRUE(select);
    EXPECT_TRUE(timeCell(*select, 0, 0)->button()->isSelected());
    EXPECT_FALSE(timeCell(*select, 0, 2)->button()->isSelected());
    // Only 20:30 is chosen this time, so the day to be sent has all three slots open and none
    // closed.
    tapAndSettle(timeCell(*select, 0, 2));
    // One refusal for each turn of the loop, with different codes, so keeping the choice does not
    // hang on one particular error.
    service->enqueue(apiPath("reserve/table/edit"), FakeReply::envelope({}, 7, "保存失败"));
    service->enqueue(apiPath("reserve/table/edit"), FakeReply::envelope({}, 8, "网络错误"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        tapBarItem(*select, true);
        waitForHub();
        EXPECT_FALSE(lastToast().empty());
        // A refused save must leave the teacher on the select-time screen with the choice intact
        // and the table untouched, so that the same button can send it again.
        EXPECT_EQ(top(), select);
        EXPECT_TRUE(timeCell(*select, 0, 2)->button()->isSelected());
        EXPECT_FALSE((*table->reserveListWithWeekDay(1))[2]->isOpen);
        driver->settle();
    }
    const auto requests = service->requestsTo(apiPath("reserve/table/edit"));
    ASSERT_EQ(requests.size(), 2u);
    // The same whole day both times.
    EXPECT_EQ(stampsOf(*requests[0].json, "opened"), stampsOf(*requests[1].json, "opened"));
    EXPECT_EQ(stampsOf(*requests[1].json, "opened"), sorted({at(kMonday, 9), at(kMonday, 19), at(kMonday, 20, 30)}));
    EXPECT_TRUE(stampsOf(*requests[1].json, "closed").empty());
}

TEST_F(ScheduleSettingsTest, ALoadFailureKeepsTheSpinner) {
    service->on(apiPath("reserve/table"), FakeReply::envelope({}, 6, "只有老师可以设置时间表"));
    // Built by hand and not with openSettings(), which waits for the loading hint to go. After a
    // failed load it stays, so that wait would not end.
    auto screen = std::make_shared<MVScheduleSettingViewController>();
    navigation->pushViewController(screen, false);
    screen->view();
    waitForRequests("reserve/table", 1);
    ASSERT_TRUE(loop().runUntil([] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "只有老师可以设置时间表");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
    // The seven day sections exist even without a table, and are empty.
    for (long section = 1; section < 8; ++section)
        EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(section), 0);
}

TEST_F(ScheduleSettingsTest, ADayThatHoldsAStampTwiceSendsItOnce) {
    // The same stamp comes once open and once closed. The choice is kept per stamp, not per cell,
    // and the open entry wins: 09:00 is in the open list only, and 10:00 is the only closed one.
    json table = {{"ent",
                   {{"items", json::array({listsSlot(at(kMonday, 9), true), listsSlot(at(kMonday, 9), false),
                                           listsSlot(at(kMonday, 10), false)})}}}};
    auto screen = openSettings(table);
    auto select = openDay(*screen, 1);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->openArray(), (std::vector<int64_t>{at(kMonday, 9)}));
    EXPECT_EQ(select->closeArray(), (std::vector<int64_t>{at(kMonday, 10)}));
    // Both cells of the stamp show the one choice.
    EXPECT_TRUE(timeCell(*select, 0, 0)->button()->isSelected());
    EXPECT_TRUE(timeCell(*select, 0, 1)->button()->isSelected());
    // A tap on the second cell switches the stamp, so the first cell changes with it. 09:00 then
    // moves to the closed list, once. The two closed lists are sorted before comparing because the
    // order in which it joins is not fixed here.
    tapAndSettle(timeCell(*select, 0, 1));
    EXPECT_FALSE(timeCell(*select, 0, 0)->button()->isSelected());
    EXPECT_TRUE(select->openArray().empty());
    EXPECT_EQ(sorted(select->closeArray()), sorted({at(kMonday, 9), at(kMonday, 10)}));
}

// ---- the booking lists

namespace {

// Five hours after the clock's 10:00, on the same day.
constexpr int64_t kListToday1500 = kListsNow + 5 * kListsHour;
// Less than 24 hours ahead, yet in the next calendar day, so the word for tomorrow has to come
// from the date and not from the time elapsed.
constexpr int64_t kListTomorrow0905 = kListsNow + 23 * kListsHour + 5 * 60;
// Later in the clock's own year, so the row shows month and day without the year: "05-09 09:05".
constexpr int64_t kListMay9At0905 = 1715216700;
// In the following year, so the row's text must carry the year: "2025-01-03 09:05".
constexpr int64_t kListJan3At0905 = 1735866300;

// The student's four bookings: Lily's three and one whose teacher the reply leaves out.
json myBookings() {
    // Each booking holds only the ids of its two sides, and the users under "ext" supply the
    // persons. Owner 3999 is not among them, so the fourth booking has no teacher to show or open.
    return {{"ent",
             {{"items",
               json::array({listsSlot(kListToday1500, true, kListsMe), listsSlot(kListTomorrow0905, true, kListsMe),
                            listsSlot(kListMay9At0905, true, kListsMe),
                            listsSlot(kListJan3At0905, true, kListsMe, 3999)})}}},
            {"ext", {{"users", json::array({listsPerson(kListsLily, "Lily"), listsPerson(kListsMe, "Me")})}}}};
}

// Lily's bookings: Amy's, one of a student the reply leaves out, and Me's.
json lilysBookings() {
    // The student with id kListsGhost is missing from the users, which makes row 1 the booking
    // without a known student.
    return {{"ent",
             {{"items",
               json::array({listsSlot(kListToday1500, true, kListsAmy), listsSlot(kListTomorrow0905, true, kListsGhost),
                            listsSlot(kListMay9At0905, true, kListsMe)})}}},
            {"ext",
             {{"users", json::array({listsPerson(kListsLily, "Lily"), listsPerson(kListsAmy, "Amy"),
                                     listsPerson(kListsMe, "Me")})}}}};
}

} // namespace

// Both lists have the same layout: the time zone note in section 0 and the bookings in section 1,
// so the row helpers take the common base class. They load differently. The student's screen shows
// the loading hint for its own request, while the teacher's draws the list of the shared
// MVMyReserveManager.
class ReserveListsTest : public BookingListsTest {
protected:
    std::shared_ptr<MVStudentReserveController> openStudentList(const json& reply = myBookings(),
                                                                int64_t profileCount = 3) {
        // The shared profile manager can be null, and then there is no count to set. Where it
        // exists, the number in the student's title comes from this count and not from the rows,
        // so it is set before the screen is made.
        if (auto profile = MVStudentProfileManager::sharedManager())
            profile->reserveCount = profileCount;
        service->on(apiPath("reserve/my"), FakeReply::envelope(reply));
        auto screen = std::make_shared<MVStudentReserveController>();
        push(screen);
        waitForLoad(*screen);
        return screen;
    }
    std::shared_ptr<MVTeacherReserveController> openTeacherList(const json& reply = lilysBookings()) {
        // Must come before the screen is made, because the request carries the signed-in teacher's
        // id as owner.
        account->midValue = kListsLily;
        service->on(apiPath("reserve/detail"), FakeReply::envelope(reply));
        auto screen = std::make_shared<MVTeacherReserveController>();
        push(screen);
        waitForRequests("reserve/detail", 1);
        // Waits on the manager's list and not on a hint, so the reply passed in needs at least one
        // booking; with an empty one this would not come true.
        EXPECT_TRUE(loop().runUntil([&] { return !MVMyReserveManager::sharedManager()->list.empty(); }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
        return screen;
    }
    // Bookings are in section 1, so row 0 here is the first booking and not the time zone note.
    static std::shared_ptr<MVReserveCell> row(MVCustomTableViewController& screen, long row) {
        screen.view()->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVReserveCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 1)));
    }
    static std::shared_ptr<MVHeaderContentTableViewCell> zoneRow(MVCustomTableViewController& screen) {
        screen.view()->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVHeaderContentTableViewCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    }
    static bool studentEdition() { return kTestEdition != TestEdition::Teacher; }
    // The cancel form for the row, a reason typed and sent; the service cancels at once.
    void cancelRow(MVCustomTableViewController& screen, long index) {
        auto cell = row(screen, index);
        ASSERT_TRUE(cell);
        tapAndSettle(cell->bnCancel());
        auto form = std::dynamic_pointer_cast<MVCancelReserveController>(top());
        ASSERT_TRUE(form);
        // The form must work on the very booking of the tapped row, as its stamp, owner and
        // student are what the cancel request sends.
        EXPECT_EQ(form->reserve(), cell->reserve());
        service->on(apiPath("reserve/tryunsubscribe"), FakeReply::envelope());
        ASSERT_TRUE(driver->type(form->textViewReason(), "有事"));
        tapToSend(form->bnCancelReserve());
        waitForHub();
        driver->settle();
    }
};

TEST_F(ReserveListsTest, TheStudentSeesEachBookingWithItsTeacher) {
    auto screen = openStudentList();
    // Four bookings are listed, but the title says 3: it follows the profile's count. In the
    // teacher edition the expected number is 0.
    const int64_t profileCount = studentEdition() ? 3 : 0;
    EXPECT_EQ(titleOf(*screen), "我的预约(" + std::to_string(profileCount) + ")");
    // The student's request names no owner. The teacher's does, which its own test checks.
    EXPECT_FALSE(lastBody("reserve/my").contains("owner"));
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_EQ(screen->tableView()->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::whiteColor());
    auto zone = zoneRow(*screen);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->contentLabel()->text(), "所有时间均按 “北京” 时区显示");
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(1), 4);

    struct Row {
        const char* time;
        std::optional<std::string> avatar;
    };
    // One row for each form of the time text: today, tomorrow, later in the same year, and another
    // year. The last one also lacks its teacher, so it must have no avatar address at all and not
    // an empty one.
    const std::vector<Row> rows = {{"今天 15:00", "http://img.test/Lily.jpg"},
                                   {"明天 09:05", "http://img.test/Lily.jpg"},
                                   {"05-09 09:05", "http://img.test/Lily.jpg"},
                                   {"2025-01-03 09:05", std::nullopt}};
    for (long i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto cell = row(*screen, i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->timeLabel()->text(), rows[static_cast<size_t>(i)].time);
        EXPECT_EQ(cell->avatarImageView()->avatarUrl(), rows[static_cast<size_t>(i)].avatar);
        // The row height on a phone; on a pad it is 60.
        EXPECT_EQ(cell->frame().size.height, 50);
        // The student's rows draw no separator, while the teacher's list shows the bottom one.
        EXPECT_TRUE(cell->separatorTopHidden());
        EXPECT_TRUE(cell->separatorMiddleHidden());
        EXPECT_TRUE(cell->separatorBottomHidden());
        EXPECT_EQ(cell->bnCancel()->layer().cornerRadius(), 4);
        EXPECT_TRUE(cell->bnCancel()->imageForState(ui::ControlStateNormal));
    }
    screenshot("reserve-list-student");

    // The zone row opens nothing; a row its teacher's page; a row without its teacher nothing.
    tapAndSettle(zone);
    EXPECT_TRUE(opened.empty());
    tapAndSettle(row(*screen, 3));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(top(), screen);
    tapAndSettle(row(*screen, 1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->mid, kListsLily);
    EXPECT_EQ(opened[0]->name, "Lily");
    EXPECT_NE(top(), screen);
    // Three taps were made, on the note, on the row without a teacher and on a complete row, and
    // together they leave a single tap event.
    if (studentEdition())
        EXPECT_EQ(tagsOf(MVStudentReserveController::kEvent), (std::vector<std::string>{"页面进入", "点击整条预约"}));
    else
        EXPECT_TRUE(tagsOf(MVStudentReserveController::kEvent).empty());
}

TEST_F(ReserveListsTest, AnEmptyOrFailedLoadShowsItsHint) {
    // The reply has an empty list and no users part, and must still count as a finished load with
    // its own hint.
    auto empty = openStudentList({{"ent", {{"items", json::array()}}}});
    EXPECT_EQ(UIViewControllerLoad::hintType(*empty), QBHintTypeNoData);
    EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(empty->tableView()->numberOfRowsInSection(1), 0);
    EXPECT_TRUE(driver->findViewWithText("目前没有预约"));
    // The list is empty, but the title still shows the profile's 3, as the two numbers are
    // independent.
    EXPECT_EQ(titleOf(*empty), studentEdition() ? "我的预约(3)" : "我的预约(0)");
    // The zone note stays visible above the hint.
    auto zone = zoneRow(*empty);
    ASSERT_TRUE(zone);
    auto hint = UIViewControllerLoad::hintView(*empty);
    ASSERT_TRUE(hint);
    // The hint has to start below the note: its top is at least the table's top inset plus the
    // note's height, with half a point allowed for rounding.
    EXPECT_GE(hint->frame().minY(), MVCustomTableViewController::kTopInset + zone->frame().size.height - 0.5);
    screenshot("reserve-list-empty");

    navigation->popToRootViewControllerAnimated(false);
    service->on(apiPath("reserve/my"), FakeReply::envelope({}, 9, "请先登录"));
    // Built by hand because openStudentList() waits for the loading hint to go, and a failed load
    // keeps it.
    auto failed = std::make_shared<MVStudentReserveController>();
    navigation->pushViewController(failed, false);
    failed->view();
    ASSERT_TRUE(loop().runUntil([] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "请先登录");
    EXPECT_EQ(UIViewControllerLoad::hintType(*failed), QBHintTypeLoading);
    EXPECT_EQ(failed->tableView()->numberOfRowsInSection(1), 0);
}

TEST_F(ReserveListsTest, AStudentsCancelReloadsTheListAndLowersTheCount) {
    // The count drops by one whatever the new list holds, and never below none.
    struct Case {
        int64_t profileCount;
        int64_t after;
    };
    // The reloaded list is empty in both cases, which separates the count from the rows: from 3
    // the title goes to 2, not to 0. From 0 it stays at 0 and does not turn to -1.
    for (const auto& c : std::vector<Case>{{3, 2}, {0, 0}}) {
        SCOPED_TRACE(c.profileCount);
        service->clearLog();
        auto screen = openStudentList(myBookings(), c.profileCount);
        // Takes the place of the four bookings after the first load and before the cancel, so the
        // reload that follows the cancel is the one that receives it.
        service->on(apiPath("reserve/my"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
        const size_t loads = service->requestsTo(apiPath("reserve/my")).size();
        cancelRow(*screen, 1);
        EXPECT_EQ(top(), screen);
        // Row 1 is tomorrow's 09:05 booking with Lily. Stamp, teacher and student are all checked,
        // since together they say which booking is to go.
        EXPECT_EQ(lastBody("reserve/tryunsubscribe")["stamp"], kListTomorrow0905);
        EXPECT_EQ(lastBody("reserve/tryunsubscribe")["owner"], kListsLily);
        EXPECT_EQ(lastBody("reserve/tryunsubscribe")["occupy"], kListsMe);
        // First the new request, then the end of its load; the counts are relative to the loads
        // made before the cancel.
        waitForRequests("reserve/my", loads + 1);
        waitForLoad(*screen);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 0);
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
        const int64_t shown = studentEdition() ? c.after : 0;
        EXPECT_EQ(titleOf(*screen), "我的预约(" + std::to_string(shown) + ")");
        EXPECT_EQ(screen->myReserveCount(), shown);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ReserveListsTest, TheTeacherSeesTheManagersListWithEachStudent) {
    auto screen = openTeacherList();
    EXPECT_EQ(lastBody("reserve/detail")["owner"], kListsLily);
    // Here the number is the length of the manager's list, unlike in the student's title.
    EXPECT_EQ(titleOf(*screen), "我的预约(3)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(1), 3);
    const std::vector<std::optional<std::string>> avatars = {"http://img.test/Amy.jpg", std::nullopt,
                                                             "http://img.test/Me.jpg"};
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto cell = row(*screen, i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->avatarImageView()->avatarUrl(), avatars[static_cast<size_t>(i)]);
        EXPECT_FALSE(cell->separatorBottomHidden());
    }
    EXPECT_EQ(row(*screen, 0)->timeLabel()->text(), "今天 15:00");
    screenshot("reserve-list-teacher");

    tapAndSettle(zoneRow(*screen));
    tapAndSettle(row(*screen, 1));
    EXPECT_TRUE(opened.empty());
    // A student without an id has no page either.
    auto nobody = MVUserModel::create();
    nobody->name = "Nobody";
    // Written straight into the manager's list with no notice sent. The booking now has a student
    // object with a name but no id, and the tap must still open nothing.
    MVMyReserveManager::sharedManager()->list[1]->occupy = nobody;
    tapAndSettle(row(*screen, 1));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(top(), screen);
    tapAndSettle(row(*screen, 0));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->mid, kListsAmy);
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // The manager's notice redraws from its list; the screen keeps no copy.
    auto manager = MVMyReserveManager::sharedManager();
    // Cutting the list from three bookings to one changes nothing on screen by itself;
    // handleUpdate() gives the notice that makes the screen read the list again.
    manager->list.resize(1);
    manager->handleUpdate();
    driver->settle();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 1);
    EXPECT_EQ(titleOf(*screen), "我的预约(1)");
    manager->list.clear();
    manager->handleUpdate();
    driver->settle();
    EXPECT_EQ(titleOf(*screen), "我的预约(0)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);

    // The bar's button opens the slot settings with the bottom bar hidden.
    service->on(apiPath("reserve/table"), FakeReply::envelope(lilysTable()));
    auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->rightBarButtonItem();
    ASSERT_TRUE(item);
    // Tapped directly and not with tapBarItem(), which treats the right item as one that sends;
    // this one opens a screen.
    tapAndSettle(UIBarButtonItemCustomNavigationBar::qb_button(*item));
    auto settings = std::dynamic_pointer_cast<MVScheduleSettingViewController>(top());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->hidesBottomBarWhenPushed());
    if (kTestEdition == TestEdition::Teacher)
        EXPECT_EQ(tagsOf(MVTeacherReserveController::kEvent), (std::vector<std::string>{"页面进入", "点击整条预约"}));
}

TEST_F(ReserveListsTest, ATeachersCancelAsksTheManagerAndRedrawsOnItsNotice) {
    auto screen = openTeacherList();
    // Replaces the three bookings before the cancel, so the manager's second load brings Me's
    // booking alone.
    service->on(apiPath("reserve/detail"),
                FakeReply::envelope({{"ent", {{"items", json::array({listsSlot(kListMay9At0905, true, kListsMe)})}}},
                                     {"ext", {{"users", json::array({listsPerson(kListsMe, "Me")})}}}}));
    cancelRow(*screen, 0);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(lastBody("reserve/tryunsubscribe")["occupy"], kListsAmy);
    EXPECT_EQ(lastBody("reserve/tryunsubscribe")["stamp"], kListToday1500);
    // The first request came from opening the list, so the second is the reload after the cancel.
    waitForRequests("reserve/detail", 2);
    // Waits for the row count to go from 3 to 1, because the redraw comes with the manager's
    // notice, after the reply has been handled.
    ASSERT_TRUE(loop().runUntil([&] { return screen->tableView()->numberOfRowsInSection(1) == 1; }));
    driver->settle();
    EXPECT_EQ(titleOf(*screen), "我的预约(1)");
    EXPECT_EQ(row(*screen, 0)->avatarImageView()->avatarUrl(), "http://img.test/Me.jpg");
}

TEST_F(ReserveListsTest, TheRowShowsTheOtherPartyAndFitsThePad) {
    auto reserve = MVReserveModel::modelFromResponseJSONDictionary(listsSlot(kListToday1500, true, kListsAmy));
    // The slot itself has only ids, so complete persons with pictures are put in for both sides.
    reserve->owner = MVUserModel::modelFromResponseJSONDictionary(listsPerson(kListsLily, "Lily"));
    reserve->occupy = MVUserModel::modelFromResponseJSONDictionary(listsPerson(kListsAmy, "Amy"));
    auto cell = MVReserveCell::cell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), MVReserveCell::kClassName);
    // The flag says which side is looking: true is the teacher's view and shows the student, false
    // is the student's view and shows the teacher.
    cell->setCellWithReserve(reserve, true, nullptr);
    EXPECT_EQ(cell->avatarImageView()->avatarUrl(), "http://img.test/Amy.jpg");
    cell->setCellWithReserve(reserve, false, nullptr);
    EXPECT_EQ(cell->avatarImageView()->avatarUrl(), "http://img.test/Lily.jpg");
    // No delegate: the button does nothing.
    cell->onCancel();
    // The cell was showing Lily and a time just before, so this proves that a null booking clears
    // both instead of leaving the last row's content behind.
    cell->setCellWithReserve(nullptr, true, nullptr);
    EXPECT_EQ(cell->timeLabel()->text(), "");
    EXPECT_FALSE(cell->avatarImageView()->avatarUrl());

    EXPECT_EQ(MVReserveCell::cellHeight(), 50);
    // The idiom is a setting of the shared main screen, so it is put back right after the check.
    // cellHeight() reads it on each call, with no new cell needed.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    EXPECT_EQ(MVReserveCell::cellHeight(), 60);
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);

    // The cancel picture follows the interface language.
    auto chinese = MVReserveCell::cell()->bnCancel()->imageForState(ui::ControlStateNormal);
    setChinese(false);
    auto english = MVReserveCell::cell()->bnCancel()->imageForState(ui::ControlStateNormal);
    ASSERT_TRUE(chinese);
    ASSERT_TRUE(english);
    EXPECT_NE(chinese, english);
    EXPECT_EQ(reserve_list::title(3), "My Bookings (3)");
}

TEST_F(ReserveListsTest, TheRegistryMakesTheListsAndTheSettings) {
    for (const char* name : {MVStudentReserveController::kClassName, MVTeacherReserveController::kClassName,
                             MVScheduleSettingViewController::kClassName}) {
        SCOPED_TRACE(name);
        auto screen = MVScreenRegistry::makeScreen(name);
        ASSERT_TRUE(screen);
        // A non-null screen is not enough, as it could be a placeholder. The names get their real
        // screens through registerBookingScreens() in SetUp.
        EXPECT_FALSE(std::dynamic_pointer_cast<MVPlaceholderViewController>(screen));
    }
    // The loop shows that the names lead to real screens; these two casts also show that the
    // student's and the teacher's names are not swapped.
    EXPECT_TRUE(std::dynamic_pointer_cast<MVStudentReserveController>(
        MVScreenRegistry::makeScreen(MVStudentReserveController::kClassName)));
    EXPECT_TRUE(std::dynamic_pointer_cast<MVTeacherReserveController>(
        MVScreenRegistry::makeScreen(MVTeacherReserveController::kClassName)));
}
