// The student page on a phone window: the profile from the loopback fake, the lists of later features from
// scripted stand-ins, driven through the test driver.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "PeopleUI/MVOtherBadgeViewController.h"
#include "PeopleUI/MVStudentDetailController.h"
#include "PeopleUI/MVStudentPageScreens.h"
#include "PeopleUI/MVStudentPageServices.h"
#include "PeopleUI/MVUserFavorTeackerController.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/MVUtils.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVAudioPlayer.h"

#include "platform/kits/Analytics.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Runs the student page in a phone window, with the profile answered by the loopback service and
// the course, group and note lists played by ScriptedList objects. SetUp hands those lists to the
// page through MVStudentPageServices, so a test scripts the lists and the profile reply first and
// then calls open(), which pushes the page and waits for its first requests. After that it taps
// rows, tabs and menu entries and reads back rows, toasts, alerts, analytics tags and the top
// screen. Requests, events and list loads add up during a test, so checks use marks, counts or the
// newest entry.
constexpr int64_t kDetailStudentId = 30001;

// A list whose pages the test sets; loads answer at once, or wait for answer() when held.
class ScriptedList : public MVStudentPageList {
public:
    // Read live by count(), as the other switches are by their readers, so a change shows at once,
    // without a load. The same list object also serves each page a test opens one after another.
    size_t items = 0;
    bool more = false;
    bool fails = false;
    bool held = false;
    std::vector<bool> loads; // firstPage of each load
    // Callbacks of held loads, in the order the loads came, until answer() runs them.
    std::vector<Done> waiting;

    size_t count() const override { return items; }
    bool hasMore() const override { return more; }
    void load(bool firstPage, Done done) override {
        // Noted before the held check, so a load that is still waiting counts as asked for.
        loads.push_back(firstPage);
        if (held) {
            waiting.push_back(std::move(done));
            return;
        }
        if (done)
            done(!fails, fails ? "列表失败" : "");
    }
    void answer() {
        // Emptied before the callbacks run: a load that one of them starts while held is still set
        // joins a fresh queue and waits for the next answer(). The result follows fails as it is
        // now, not as it was when the load began.
        auto pending = std::move(waiting);
        for (auto& done : pending)
            done(!fails, fails ? "列表失败" : "");
    }
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& /*tableView*/, size_t index) override {
        auto cell = std::make_shared<ui::TableViewCell>();
        // Row 0 gets tag 1, so no cell of the list carries tag 0.
        cell->setTag(static_cast<long>(index) + 1);
        return cell;
    }
    double heightAt(size_t /*index*/) override { return 50; }
    // Even rows have type 0 and odd rows type 1. The header test relies on this: course row 0
    // opens the teacher's course and row 1 the official one.
    json argumentsAt(size_t index) const override { return {{"id", 900 + index}, {"type", index % 2}}; }
};

// Each entry has a count of 2, so the sum and the number of entries differ: four entries make 8.
json badges(int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"title", "徽章" + std::to_string(i)}, {"cn", 2}, {"avatar", ""}});
    return list;
}

class StudentDetailControllerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Differs from kDetailStudentId, so the page belongs to somebody else unless a test
        // changes it.
        account->midValue = 5001;
        account->userSignIn = true;
        // The answer to the marker request that settleRequests() sends.
        service->on(apiPath("settle/marker"), FakeReply::envelope());
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Clears whatever services were set before, so that the page under test sees the lists
        // made here.
        MVStudentPageServices::reset();
        // Called by the page for each kind of list. It returns the shared object, so what a test
        // sets through listOf() is what the page reads, and it checks that the page asks for the
        // right student.
        MVStudentPageServices::shared().listMaker = [this](MVStudentPageListKind kind, int64_t studentId) {
            EXPECT_EQ(studentId, kDetailStudentId);
            return lists[kind];
        };
        for (auto kind : {MVStudentPageListKind::courses, MVStudentPageListKind::groups, MVStudentPageListKind::notes})
            lists[kind] = std::make_shared<ScriptedList>();
        // Taken last, so events logged while the fixture is built do not show up in tags().
        markEvents();
    }

    void TearDown() override {
        // listMaker captures this fixture, so it has to go before the members it reads are
        // destroyed.
        MVStudentPageServices::reset();
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    ScriptedList& listOf(MVStudentPageListKind kind) { return *lists[kind]; }

    // The profile most tests start from: five sign-ins, 36000 of practice, two courses bought,
    // seven notes, three photos, four teachers followed, not blocked and no badges.
    static json profile(json extra = json::object()) {
        json reply = {{"user_info", {{"id", kDetailStudentId}, {"name", "Tom"}, {"cate", 1}}},
                      {"duration", 36000},
                      {"curriculumbuy", 2},
                      {"notecn", 7},
                      {"photocn", 3},
                      {"following", 4},
                      {"isblack", false},
                      {"sign_rtc_info", {{"cn", 5}}},
                      {"badges", json::array()}};
        // Replaces top-level keys whole and does not merge inside them. A test that passes its own
        // "user_info" must therefore repeat the id and the name, and loses "cate" unless it gives
        // that too.
        reply.update(extra);
        return reply;
    }

    // What the page knows before the profile comes: no alias, no figures and no introduction.
    static std::shared_ptr<MVUserModel> person() {
        auto user = std::make_shared<MVUserModel>();
        user->mid = kDetailStudentId;
        user->name = "Tom";
        user->identityType = 1;
        return user;
    }

    // Every request started before this call has had its reply handled.
    void settleRequests() {
        bool done = false;
        // Success and failure both end the wait, since only the marker's return matters, not what
        // it says.
        MVHttpRequest::postWithSuffix(
            "settle/marker", json::object(), [&](const json&, const std::optional<std::string>&) { done = true; },
            [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        // Handled replies may still have work queued and rows to lay out; both are finished here
        // so that the caller sees the final screen.
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    // Reads the tab's normal title, which doubles as the sign that a profile has arrived: it turns
    // from "笔记" into "笔记(7)".
    static std::string notesTitle(MVStudentDetailController& page) {
        return page.segmentView()
            ->buttonAtIndex(MVStudentDetailController::kSegmentNotes)
            ->titleForState(ui::ControlStateNormal)
            .value_or("");
    }
    // Opens the page and waits for its profile (which renames the notes tab) unless the profile is to fail.
    std::shared_ptr<MVStudentDetailController> open(bool profileSucceeds = true) {
        auto page = MVStudentDetailController::initWithUser(person());
        navigation->pushViewController(page, false);
        // Asking for the view makes sure that it is loaded, even if the push has not done so yet.
        page->view();
        // Does real waiting for the first page of a test only. Requests of earlier pages still
        // count, so in a loop it is the title check below that waits for the new page's own
        // profile.
        EXPECT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("profile/stu/other")).empty(); }));
        if (profileSucceeds) {
            EXPECT_TRUE(loop().runUntil([&] { return notesTitle(*page) != "笔记"; }));
        }
        // Also covers the call with a failing profile, where no change of title can be waited for.
        settleRequests();
        return page;
    }
    // Pops the page and lets the removal finish, so the next pass of a loop starts from the home
    // screen.
    void closeAll() {
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }

    static long rows(MVStudentDetailController& page, long section) {
        return page.tableView()->numberOfRowsInSection(section);
    }
    static std::shared_ptr<MVHeaderTitleWithButtonTableViewCell> titleRow(MVStudentDetailController& page,
                                                                          long section) {
        // Asks the page for the cell directly, so the row need not be on screen. The result is
        // null for another kind of cell, and callers check that before using it.
        return std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
            page.cellForRowAtIndexPath(*page.tableView(), {section, 0}));
    }

    // Called again right before an action, so that tags() reports that action alone.
    void markEvents() { eventsBefore = platform::Analytics::shared().events().size(); }
    // The tags logged since markEvents(), with the prefix of the edition's event.
    std::vector<std::string> tags() const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        // If the log has become shorter than the mark, the loop starts at its end and finds
        // nothing, instead of reading past it.
        for (size_t i = std::min(eventsBefore, events.size()); i < events.size(); ++i) {
            const auto& event = events[i];
            // Events with other names are skipped. The prefix comes from the event's name, so the
            // right tag logged under the wrong edition's event still fails the comparison.
            if (event.name == kStudentDetailPageStudentEvent)
                found.push_back("s_tag_" + event.attributes.value("tag", std::string()));
            else if (event.name == kStudentDetailPageTeacherEvent)
                found.push_back("t_tag_" + event.attributes.value("tag", std::string()));
        }
        return found;
    }
    // The tag this edition logs: the teacher edition's, else the student one's (the kids edition is a student
    // edition); events of the teacher edition only are logged nowhere else.
    static std::vector<std::string> editionTag(const std::string& tag, bool teacherOnly = false) {
        // Gives a list of one or none, so expectations can be joined and compared with tags()
        // directly. For example, editionTag("拉黑成功", true) is {"t_tag_拉黑成功"} in the teacher edition
        // and empty in the others.
        if (kTestEdition == TestEdition::Teacher)
            return {"t_tag_" + tag};
        if (!teacherOnly)
            return {"s_tag_" + tag};
        return {};
    }

    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    void waitForToast(const std::string& text) {
        // Any toast on show will do, not just the newest, so an older one still fading does not
        // disturb the wait.
        EXPECT_TRUE(loop().runUntil([&] {
            auto texts = toastTexts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        })) << text;
        driver->runUntilIdle();
    }
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // Walks the whole view tree, as an alert may hang at any depth. It is a std::function
        // because a lambda has no name by which to call itself.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            // An alert already on its way out is not counted, though it is still in the tree.
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    // Reads the last of the live helpers, taken as the sheet opened most recently. Without any
    // sheet the list is empty.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        return titles;
    }
    static void fireSheetEntry(const std::string& title) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        ASSERT_FALSE(helpers.empty());
        // Fires the first entry with this title and returns at once, so the failure below is
        // reached only when no entry matched.
        for (const auto& item : helpers.back()->items())
            if (item->title() == title) {
                item->fire();
                return;
            }
        FAIL() << "no entry " << title;
    }
    // Null when the top screen is a real one. Tests use that both to find out which screen was
    // asked for and to show that none was opened.
    std::shared_ptr<MVPlaceholderViewController> topPlaceholder() const {
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    }

    // Shared with the page through listMaker; the test keeps its own hold, so the loads can be
    // read after the page is closed.
    std::map<MVStudentPageListKind, std::shared_ptr<ScriptedList>> lists;
    size_t eventsBefore = 0;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(StudentDetailControllerTest, HomeSectionsFollowTheData) {
    using P = MVStudentDetailController;
    // rows names only the sections a case cares about; those it leaves out are not checked.
    struct Case {
        const char* name;
        json profile;
        size_t courses, groups;
        std::map<long, long> rows;
    };
    // Badges take a single row however many there are. Courses are cut at three rows, so five
    // loaded ones still give 3, while the groups show all of theirs. A voice introduction alone is
    // enough for the introduction's title and row.
    const std::vector<Case> cases = {
        {"nothing: only the tab row",
         profile(),
         0,
         0,
         {{P::kSectionBadgesTitle, 0},
          {P::kSectionBadges, 0},
          {P::kSectionBriefTitle, 0},
          {P::kSectionBrief, 0},
          {P::kSectionCoursesTitle, 0},
          {P::kSectionCourses, 0},
          {P::kSectionGroupsTitle, 0},
          {P::kSectionGroups, 0}}},
        {"badges, text, three courses, two groups",
         profile({{"badges", badges(4)},
                  {"user_info", {{"id", kDetailStudentId}, {"name", "Tom"}, {"sign", "I like English"}}}}),
         3,
         2,
         {{P::kSectionBadgesTitle, 1},
          {P::kSectionBadges, 1},
          {P::kSectionBriefTitle, 1},
          {P::kSectionBrief, 1},
          {P::kSectionCoursesTitle, 1},
          {P::kSectionCourses, 3},
          {P::kSectionGroupsTitle, 1},
          {P::kSectionGroups, 2}}},
        {"voice introduction only, five courses",
         profile(
             {{"user_info", {{"id", kDetailStudentId}, {"name", "Tom"}, {"audiobrief", "http://127.0.0.1:1/a.aac"}}}}),
         5,
         0,
         {{P::kSectionBriefTitle, 1}, {P::kSectionBrief, 1}, {P::kSectionCourses, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), because the page asks for its profile and lists as soon as it loads.
        service->on(apiPath("profile/stu/other"), FakeReply::envelope(c.profile));
        listOf(MVStudentPageListKind::courses).items = c.courses;
        listOf(MVStudentPageListKind::groups).items = c.groups;
        auto page = open();
        // The number of sections does not depend on the data: an empty part keeps its section with
        // zero rows, so the section constants stay valid indexes.
        ASSERT_EQ(page->tableView()->numberOfSections(), P::kHomeSections);
        EXPECT_EQ(rows(*page, P::kSectionSegment), 1);
        for (auto [section, count] : c.rows)
            EXPECT_EQ(rows(*page, section), count) << "section " << section;
        closeAll();
    }
    // The first page of each list, in order, once.
    for (auto kind : {MVStudentPageListKind::courses, MVStudentPageListKind::groups, MVStudentPageListKind::notes})
        EXPECT_EQ(listOf(kind).loads, (std::vector<bool>{true, true, true}));
    // The request must carry the student's own id, not that of the signed-in account.
    EXPECT_EQ(service->requestsTo(apiPath("profile/stu/other")).back().json->at("user_id"), kDetailStudentId);
}

TEST_F(StudentDetailControllerTest, BadgeAndCourseHeadersOpenOnlyPastTheirThresholds) {
    using P = MVStudentDetailController;
    struct Case {
        int badgeEntries;
        size_t courses;
        bool badgeButton, courseButton;
    };
    // The two sides of each limit: four badges fit in the row and a fifth brings the button, three
    // courses fit on the page and a fourth brings theirs.
    for (const auto& c : {Case{4, 3, false, false}, Case{5, 4, true, true}}) {
        SCOPED_TRACE(c.badgeEntries);
        service->on(apiPath("profile/stu/other"),
                    FakeReply::envelope(profile({{"badges", badges(c.badgeEntries)}, {"curriculumbuy", 9}})));
        listOf(MVStudentPageListKind::courses).items = c.courses;
        auto page = open();
        auto badgeTitle = titleRow(*page, P::kSectionBadgesTitle);
        ASSERT_TRUE(badgeTitle);
        // Each badge counts twice: the figure is the sum of the counts, not the entries.
        EXPECT_EQ(badgeTitle->titleLabel()->text(), "徽章(" + std::to_string(2 * c.badgeEntries) + ")");
        EXPECT_EQ(!badgeTitle->button()->isHidden(), c.badgeButton);
        auto courseTitle = titleRow(*page, P::kSectionCoursesTitle);
        ASSERT_TRUE(courseTitle);
        // The profile says 9 while 3 or 4 rows are loaded, so the two sources cannot be mixed up.
        EXPECT_EQ(courseTitle->titleLabel()->text(), "购买的课程(9)") << "the profile's figure, not the loaded rows";
        EXPECT_EQ(!courseTitle->button()->isHidden(), c.courseButton);
        auto badgeRow = std::dynamic_pointer_cast<MVUserBadgesCell>(
            page->cellForRowAtIndexPath(*page->tableView(), {P::kSectionBadges, 0}));
        ASSERT_TRUE(badgeRow);
        // The row stops at four badges, also in the pass with five.
        EXPECT_EQ(badgeRow->currentBadges().size(), 4u);

        markEvents();
        // Tapped in both passes: without its button the title row must do nothing, so the page
        // stays on top.
        page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionBadgesTitle, 0});
        driver->settle();
        auto badgePage = std::dynamic_pointer_cast<MVOtherBadgeViewController>(navigation->topViewController());
        EXPECT_EQ(badgePage != nullptr, c.badgeButton);
        if (c.badgeButton) {
            EXPECT_EQ(tags(), editionTag("点击“全部徽章”"));
        }
        // Leads back from the badge page in the second pass; in the first the page is already on
        // top.
        navigation->popToViewController(page, false);
        driver->settle();

        page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionCoursesTitle, 0});
        driver->settle();
        auto all = topPlaceholder();
        EXPECT_EQ(all != nullptr, c.courseButton);
        if (all) {
            // The list of all courses is not a real screen here, so the placeholder's name and
            // arguments show what was asked for.
            EXPECT_EQ(all->className(), "MVStudentCourseController");
            EXPECT_EQ(all->arguments().at("userId"), kDetailStudentId);
        }
        closeAll();
    }
}

TEST_F(StudentDetailControllerTest, ProfileSetsTheNotesTitleAndTheIntroductionFold) {
    using P = MVStudentDetailController;
    // Far longer than a folded introduction can show, so the folded and the open height must
    // differ.
    const std::string longText(2000, 'a');
    // Held: until the profile answers, the page shows what it was opened with.
    service->on(
        apiPath("profile/stu/other"),
        FakeReply::envelope(profile({{"user_info", {{"id", kDetailStudentId}, {"name", "Tom"}, {"sign", longText}}},
                                     {"curriculumbuy", 0}}))
            .heldUntilReleased());
    // The alias is not in the profile reply, so a title showing it can only come from the person
    // the page was opened with.
    auto user = person();
    user->alias = "小汤";
    auto page = MVStudentDetailController::initWithUser(user);
    navigation->pushViewController(page, false);
    page->view();
    driver->runUntilIdle();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*page)->title().value_or(""), "小汤");
    EXPECT_EQ(notesTitle(*page), "笔记");
    EXPECT_FALSE(page->isBriefShowAll());
    // The held reply can be released only once the request has arrived.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("profile/stu/other")).empty(); }));
    service->releaseHeld();
    // The fold turns on "curriculumbuy": with 0 the introduction opens by itself, with 3 it starts
    // folded, as the second half shows.
    ASSERT_TRUE(loop().runUntil([&] { return page->isBriefShowAll(); })) << "no course bought: shown whole";
    EXPECT_EQ(notesTitle(*page), "笔记(7)");
    EXPECT_EQ(rows(*page, P::kSectionBrief), 1);
    // Without a course the text stays open.
    page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionBrief, 0});
    EXPECT_TRUE(page->isBriefShowAll());
    closeAll();

    // With courses, the long text starts folded and flips on each tap.
    service->on(
        apiPath("profile/stu/other"),
        FakeReply::envelope(profile(
            {{"user_info", {{"id", kDetailStudentId}, {"name", "Tom"}, {"sign", longText}}}, {"curriculumbuy", 3}})));
    // Opens a second page with the new reply, because the fold is settled when a profile arrives.
    page = open();
    EXPECT_FALSE(page->isBriefShowAll());
    // Kept as a number before the tap, because the same call gives the open height afterwards.
    const double folded = *page->heightForRowAtIndexPath(*page->tableView(), {P::kSectionBrief, 0});
    page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionBrief, 0});
    EXPECT_TRUE(page->isBriefShowAll());
    EXPECT_GT(*page->heightForRowAtIndexPath(*page->tableView(), {P::kSectionBrief, 0}), folded);
    page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionBrief, 0});
    EXPECT_FALSE(page->isBriefShowAll());
}

TEST_F(StudentDetailControllerTest, FailedProfileKeepsThePersonItWasOpenedWith) {
    // A reply without data that carries a message counts as failed, although its code is 0.
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(nullptr, 0, "服务器错误"));
    // Passing false skips the wait for the new notes title, which never comes when the profile
    // fails.
    auto page = open(false);
    EXPECT_EQ(page->student()->mid, kDetailStudentId);
    // The figure stays at zero; a profile that arrives would put its "following" here.
    EXPECT_EQ(page->userDetailView()->rightLabel()->text(), "0");
    EXPECT_EQ(notesTitle(*page), "笔记");
    EXPECT_FALSE(page->isBriefShowAll());
    EXPECT_TRUE(toastTexts().empty()) << "a failed profile says nothing";
}

TEST_F(StudentDetailControllerTest, NotesTabFooterPagingAndFailures) {
    using P = MVStudentDetailController;
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(profile()));
    auto& notes = listOf(MVStudentPageListKind::notes);
    // Keeps the first load of the notes waiting, so the tab can be seen before any answer.
    notes.held = true;
    listOf(MVStudentPageListKind::groups).items = 2;
    // The groups have a further page while the notes have none yet, so hasMore() tells which list
    // the page follows.
    listOf(MVStudentPageListKind::groups).more = true;
    auto page = open();
    EXPECT_FALSE(page->tableView()->tableFooterView()) << "home tab: no footer";

    ASSERT_TRUE(driver->tap(page->segmentView()->buttonAtIndex(P::kSegmentNotes)));
    driver->runUntilIdle();
    // On this tab the many home sections give way to two: the tab row and the notes.
    EXPECT_EQ(page->tableView()->numberOfSections(), 2);
    auto footer = std::dynamic_pointer_cast<ui::Label>(page->tableView()->tableFooterView());
    ASSERT_TRUE(footer) << "notes not loaded yet";
    EXPECT_EQ(footer->text(), "对方还没有发布笔记~");
    // False although the home tab's groups have more: the answer belongs to the tab on show.
    EXPECT_FALSE(page->hasMore());

    // The notes arrive while their tab is on show: the footer goes and the paging follows the list.
    notes.items = 2;
    notes.more = true;
    // Runs the page's own callback on the spot, so the changes can be checked without waiting.
    notes.answer();
    EXPECT_FALSE(page->tableView()->tableFooterView());
    EXPECT_EQ(rows(*page, P::kSectionNotes), 2);
    EXPECT_TRUE(page->hasMore());
    notes.held = false;
    page->loadMore();
    // True stands for the first page, asked for on opening, and false for the following one.
    EXPECT_EQ(notes.loads, (std::vector<bool>{true, false}));
    page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionNotes, 1});
    driver->settle();
    ASSERT_TRUE(topPlaceholder());
    EXPECT_EQ(topPlaceholder()->className(), "MVNoteDetailController");
    navigation->popToViewController(page, false);
    driver->settle();

    // A failing page ends the paging and says why; the groups of the other tab are not asked.
    notes.fails = true;
    // Both are set before the load, because the list is no longer held and answers inside
    // loadMore().
    notes.more = false;
    page->loadMore();
    EXPECT_FALSE(page->hasMore());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"列表失败"});
    // Still one load, the one from opening, so paging on the notes tab has not touched the groups.
    EXPECT_EQ(listOf(MVStudentPageListKind::groups).loads, std::vector<bool>{true});

    // Setting the index alone has to switch the page, just as the tap on the tab did before.
    page->segmentView()->setSelectedSegmentIndex(P::kSegmentHome);
    EXPECT_TRUE(page->hasMore()) << "the groups have more";
    page->loadMore();
    EXPECT_EQ(listOf(MVStudentPageListKind::groups).loads, (std::vector<bool>{true, false}));
}

TEST_F(StudentDetailControllerTest, BarTurnsWhiteAndPinsTheTabsPastTheHeader) {
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(profile()));
    // Thirty rows of 50 make 1500 of content, enough to scroll to the largest offset used below,
    // 576.
    listOf(MVStudentPageListKind::groups).items = 30;
    auto page = open();
    const double threshold = MVStudentDetailView::viewHeight() - MVStudentDetailController::kBarHeight;
    EXPECT_EQ(threshold, 176);
    EXPECT_FALSE(page->isBarOpaque());
    // There is one tab view that changes parents: it sits in its table cell while the header shows
    // and in the page's own view once it is pinned.
    EXPECT_EQ(page->segmentView()->superview(), page->segmentCell()->contentView());
    // Tries 177, just past the limit, and 576, far beyond it. The frame is the same for both, so
    // the pinned tabs do not move with the scrolling.
    for (double y : {threshold + 1, threshold + 400}) {
        page->tableView()->setContentOffset({0, y});
        EXPECT_TRUE(page->isBarOpaque()) << y;
        EXPECT_EQ(page->segmentView()->superview(), page->view());
        EXPECT_EQ(page->segmentView()->frame(), (ui::Rect{0, 64, page->view()->bounds().size.width, 44}));
    }
    // The comparison is strict: 176 exactly is not past the header, so the tabs must return to
    // their cell and to its top.
    page->tableView()->setContentOffset({0, threshold});
    EXPECT_FALSE(page->isBarOpaque()) << "at the threshold the bar stays clear";
    EXPECT_EQ(page->segmentView()->superview(), page->segmentCell()->contentView());
    EXPECT_EQ(page->segmentView()->frame().origin.y, 0);
}

TEST_F(StudentDetailControllerTest, MoreMenuBlocksAfterAskingAndUnblocksAtOnce) {
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(profile()));
    auto page = open();
    // The menu is built from the student's state at this moment, so it is opened anew after each
    // change to see the other entry.
    page->onMore();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"设置备注", "拉黑", "取消"}));

    // A refused block keeps the entry.
    service->on(apiPath("account/black/add"), FakeReply::envelope(nullptr, 0, "稍后再试"));
    fireSheetEntry("拉黑");
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "确认拉黑？");
    EXPECT_EQ(shown[0]->contentLabel()->text(), "拉黑对方后，你将不再收到对方的呼叫和私信，确认拉黑？");
    EXPECT_TRUE(service->requestsTo(apiPath("account/black/add")).empty()) << "nothing sent before the answer";
    // Presses the confirming button through its handler; the request goes out only from here.
    shown[0]->onRightButton(*shown[0]->rightButton());
    waitForToast("稍后再试");
    // The flag follows the service's answer, not the tap, so a refusal leaves the student
    // unblocked.
    EXPECT_FALSE(page->student()->isBlock);

    // Takes the place of the refusing reply on the same path, so the second try succeeds.
    service->on(apiPath("account/black/add"), FakeReply::envelope());
    service->on(apiPath("account/black/del"), FakeReply::envelope());
    // Marked after the refused try, so the tags compared at the end come from the successful block
    // and unblock.
    markEvents();
    page->onMore();
    fireSheetEntry("拉黑");
    shown = alerts();
    ASSERT_FALSE(shown.empty());
    // Takes the last alert found, because the loose check above allows for more than one.
    shown.back()->onRightButton(*shown.back()->rightButton());
    waitForToast("拉黑成功");
    EXPECT_TRUE(page->student()->isBlock);
    EXPECT_EQ(service->requestsTo(apiPath("account/black/add")).back().json->at("bid"), kDetailStudentId);

    page->onMore();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"设置备注", "取消拉黑", "取消"}));
    // Compared with the count before, not with zero, so an alert left from the block does not
    // matter.
    const auto alertsBefore = alerts().size();
    fireSheetEntry("取消拉黑");
    EXPECT_EQ(alerts().size(), alertsBefore) << "unblocking asks nothing";
    waitForToast("取消拉黑成功");
    EXPECT_FALSE(page->student()->isBlock);
    // The block's tag comes first and the unblock's second. Both are logged in the teacher edition
    // only, so elsewhere the expected list is empty.
    auto expected = editionTag("拉黑成功", true);
    auto second = editionTag("取消拉黑成功", true);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(tags(), expected);
}

TEST_F(StudentDetailControllerTest, OwnPageOffersNeitherRemarkNorBlock) {
    // Has to be set before the page opens, so that the page and its menu meet the student's own
    // account from the start.
    account->midValue = kDetailStudentId;
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(profile()));
    auto page = open();
    EXPECT_TRUE(page->isOwnPage());
    page->onMore();
    EXPECT_EQ(sheetTitles(), std::vector<std::string>{"取消"});
}

TEST_F(StudentDetailControllerTest, ABlockLeftOpenWhileTheStudentSignsInIsNotSent) {
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(profile()));
    service->on(apiPath("account/black/add"), FakeReply::envelope());
    auto page = open();
    // Fired after the switch, and asked before it but answered after.
    page->onMore();
    // The sheet is already built and still holds the block entry, so the check for one's own page
    // must happen when the entry fires, not just when the menu is made.
    account->midValue = kDetailStudentId;
    fireSheetEntry("拉黑");
    EXPECT_TRUE(alerts().empty()) << "nothing to ask about oneself";
    account->midValue = 5001;
    page->onMore();
    fireSheetEntry("拉黑");
    // This time the switch falls between question and answer, so the confirming button has to
    // check the account once more.
    account->midValue = kDetailStudentId;
    auto shown = alerts();
    ASSERT_FALSE(shown.empty());
    shown.back()->onRightButton(*shown.back()->rightButton());
    // A request takes time to arrive, so the empty list below means something only after
    // everything pending has been handled.
    settleRequests();
    EXPECT_TRUE(service->requestsTo(apiPath("account/black/add")).empty());
    EXPECT_FALSE(page->student()->isBlock);
}

TEST_F(StudentDetailControllerTest, RemarkNameRedrawsTheHeaderAndTitleStaysTheProfiles) {
    service->on(apiPath("profile/stu/other"), FakeReply::envelope(profile()));
    auto page = open();
    page->onMore();
    fireSheetEntry("设置备注");
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSetAliasViewController>(navigation->topViewController()));
    // A separate object with the same id, so the new alias can reach the page only through the
    // delegate call.
    auto renamed = person();
    renamed->alias = "汤姆";
    MVSetAliasViewController& editor =
        *std::dynamic_pointer_cast<MVSetAliasViewController>(navigation->topViewController());
    // Called directly, as the editor would after a save, so the test needs no remark request.
    page->setAliasViewControllerSetAliasFinishedWithUser(editor, renamed);
    EXPECT_EQ(page->student()->alias, "汤姆");
    // Compares pointers: the header must show the page's current student, not one it kept from
    // before the rename.
    EXPECT_EQ(page->userDetailView()->student(), page->student());
}

TEST_F(StudentDetailControllerTest, HeaderShowsTheFiguresAndItsTapsOpenTheirScreens) {
    using P = MVStudentDetailController;
    service->on(apiPath("profile/stu/other"),
                FakeReply::envelope(profile({{"user_info", {{"id", kDetailStudentId}, {"name", "Tom"}, {"gov", 2}}}})));
    // Two courses are needed, one of each type that ScriptedList deals out.
    listOf(MVStudentPageListKind::courses).items = 2;
    listOf(MVStudentPageListKind::groups).items = 1;
    auto page = open();
    auto header = page->userDetailView();
    // Each figure has its own value in the profile, 5 for the sign-ins and 4 for the teachers
    // followed, so swapped labels would show.
    EXPECT_EQ(header->leftLabel()->text(), "5");
    EXPECT_EQ(header->midLabel()->text(), MVUtils::durationByHourStringWithDuration(36000));
    EXPECT_EQ(header->rightLabel()->text(), "4");
    EXPECT_EQ(header->bnPhotoCount()->titleForState(ui::ControlStateNormal).value_or(""),
              MVUtils::stringWithPhotoCount(3) + "张");
    EXPECT_EQ(header->leftTitleLabel()->text(), "连续打卡");
    EXPECT_EQ(header->midTitleLabel()->text(), "练习小时");
    EXPECT_EQ(header->rightTitleLabel()->text(), "关注老师");
    EXPECT_FALSE(header->nameLabel()->isHidden()) << "an authenticated account shows its flag";
    EXPECT_EQ(header->nameLabel()->text(), "小团长");

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* screen;
        std::vector<std::string> tags;
    };
    // Each case acts on the same open page and names the screen and tags it must lead to. The
    // course and group rows expect no tag at all, so an extra event fails too.
    const std::vector<Case> cases = {
        {"avatar", [&] { driver->tap(header->avatarImageView()); }, "MVOtherAlbumController", editionTag("点击头像")},
        {"chat", [&] { driver->tap(header->bnChat()); }, "MVChatSingleController", editionTag("发消息")},
        {"official course",
         [&] {
             // Row 1 has type 1, which leads to the official course.
             page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionCourses, 1});
         },
         "MVOfficialCourseDetailController",
         {}},
        {"teacher's course",
         [&] {
             // Row 0 has type 0, which leads to the teacher's course, opened with channel 1.
             page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionCourses, 0});
         },
         "MVCourseDetailController",
         {}},
        {"group",
         [&] {
             page->didSelectRowAtIndexPath(*page->tableView(), {P::kSectionGroups, 0});
         },
         "MVChatGroupBriefController",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        markEvents();
        c.act();
        driver->settle();
        auto placeholder = topPlaceholder();
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->className(), c.screen);
        EXPECT_EQ(tags(), c.tags);
        if (std::string(c.screen) == "MVCourseDetailController") {
            EXPECT_EQ(placeholder->arguments().at("channel"), 1);
        }
        if (std::string(c.screen) == "MVOtherAlbumController") {
            EXPECT_EQ(placeholder->arguments().at("user").at("id"), kDetailStudentId);
            EXPECT_TRUE(placeholder->hidesBottomBarWhenPushed());
        }
        // Returns to the page under test, not to the root, because the following cases still use
        // its header and table.
        navigation->popToViewController(page, false);
        driver->settle();
    }
    // Needed before the tap, because the list of teachers is a real screen that sends its own
    // request.
    service->on(apiPath("ugc/live/follow/list"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
    ASSERT_TRUE(driver->tap(header->bnRight()));
    driver->settle();
    // The list's first page is answered before the test ends, so no request outlives it.
    settleRequests();
    auto following = std::dynamic_pointer_cast<MVUserFavorTeackerController>(navigation->topViewController());
    ASSERT_TRUE(following);
    // The title speaks of another person's teachers, as the signed-in account is not this student.
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*following)->title().value_or(""), "他关注的老师");
}

TEST_F(StudentDetailControllerTest, IntroductionPlayCountsOnlyWhenItStartsOrResumes) {
    service->on(apiPath("profile/stu/other"),
                FakeReply::envelope(profile({{"user_info",
                                              {{"id", kDetailStudentId},
                                               {"name", "Tom"},
                                               {"audiobrief", "http://127.0.0.1:1/brief.aac"},
                                               {"audiolength", 12}}}})));
    // Each play that counts is reported to this path, so the number of requests is the number of
    // counted plays.
    service->on(apiPath("account/play/record"), FakeReply::envelope());
    auto page = open();
    auto cell = std::dynamic_pointer_cast<MVUserBriefCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {MVStudentDetailController::kSectionBrief, 0}));
    ASSERT_TRUE(cell);
    // The player is shared and outlives the page, so its state can still be read after closing.
    auto player = MVAudioPlayer::sharedInstance();
    page->briefAudioClickedAtCell(*cell, page->student()); // starts
    // Either state will do: nothing here waits for sound, so the player may still be loading.
    ASSERT_TRUE(player->state() == QBLAudioPlayerStateBuffering || player->state() == QBLAudioPlayerStatePlaying);
    page->briefAudioClickedAtCell(*cell, page->student()); // pauses
    ASSERT_EQ(player->state(), QBLAudioPlayerStatePaused);
    page->briefAudioClickedAtCell(*cell, page->student()); // resumes
    // The two reports may come on connections of their own, after the marker settleRequests sends.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("account/play/record")).size() >= 2; }));
    settleRequests();
    // The wait above ends at two; this check after settling shows that the pause did not add a
    // third.
    EXPECT_EQ(service->requestsTo(apiPath("account/play/record")).size(), 2u);
    // Leaving the page stops the introduction.
    closeAll();
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    player->stop();
}

TEST_F(StudentDetailControllerTest, PersonPagesOpenThisPageForStudents) {
    // Only the screens that were placeholders before are put back afterwards, so later tests see what they saw.
    const std::vector<std::string> names = {"MVMyAlbumController",         "MVOtherAlbumController",
                                            "MVMyBadgeViewController",     "MVOtherBadgeViewController",
                                            "MVMyStuednetController",      "MVChangePriceSelectedViewController",
                                            "MVChangePriceViewController", "MVStudentDetailController"};
    // Collected before registering, because afterwards all of the names would look registered.
    std::vector<std::string> unregistered;
    for (const auto& name : names)
        if (!MVScreenRegistry::isRegistered(name))
            unregistered.push_back(name);
    registerStudentPageScreens();
    // Without an id, or with a user that is not an object, no page can be made, and the maker
    // answers null.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVStudentDetailController", {{"user", {{"name", "x"}}}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVStudentDetailController", {{"user", "1"}}));
    auto user = MVUserModel::modelFromResponseJSONDictionary({{"id", kDetailStudentId}, {"cate", 1}, {"name", "Tom"}});
    // Goes through the general jump by user, so it also shows that a person with "cate" 1 is led
    // to the student page.
    auto page =
        std::dynamic_pointer_cast<MVStudentDetailController>(MVPageJumpHelper::userDetailControllerWithUser(user));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->user()->mid, kDetailStudentId);
    EXPECT_EQ(page->user()->name, "Tom");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    // An empty maker takes the place of the one registered above.
    for (const auto& name : unregistered)
        MVScreenRegistry::registerScreen(name, {});
}

TEST_F(StudentDetailControllerTest, Screenshots) {
    service->on(apiPath("profile/stu/other"),
                FakeReply::envelope(
                    profile({{"badges", badges(5)},
                             {"user_info",
                              {{"id", kDetailStudentId},
                               {"name", "Tom"},
                               {"gov", 2},
                               {"sign", "I am nine and I love reading picture books in English every evening."}}}})));
    listOf(MVStudentPageListKind::courses).items = 2;
    listOf(MVStudentPageListKind::groups).items = 2;
    auto page = open();
    driver->settle();
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("student_page.png")));
    // An offset of 300 is past the limit of 176, so this picture has the white bar and the pinned
    // tabs.
    page->tableView()->setContentOffset({0, 300});
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("student_page_scrolled.png")));
    // Back to the top first, so the picture of the notes tab starts with the header again.
    page->tableView()->setContentOffset({0, 0});
    page->segmentView()->setSelectedSegmentIndex(MVStudentDetailController::kSegmentNotes);
    driver->settle();
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("student_page_notes.png")));
}
