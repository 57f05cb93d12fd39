// The student home's course tab against the loopback fake: its ten sections, the cut subject grid, when it
// fetches (only when marked), the tap-to-refresh hint, the new-content mark and where its rows lead.

#include "Modules/CourseUITest.h"

#include "Catalogue/MVCourseSpecialListModel.h"
#include "Catalogue/MVCourseSubjectAndGroupModel.h"
#include "CatalogueUI/MVAllCourseGroupsController.h"
#include "CatalogueUI/MVAllCourseSubjectsController.h"
#include "CatalogueUI/MVCatalogueScreens.h"
#include "CatalogueUI/MVCatalogueServicerButton.h"
#include "CatalogueUI/MVRecommendCourseTabViewController.h"

#include "Discovery/MVDiscoveryScreens.h"
#include "Home/MVHomeCoursePage.h"
#include "Home/MVHomePagesController.h"
#include "Home/MVHomeScreens.h"
#include "MainStores/MVUserParameterManager.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using Tab = MVRecommendCourseTabViewController;

namespace {

// The head of the tab and its special offers, as the models that ask for them name them.
constexpr const char* kSubjectsPath = MVCourseSubjectAndGroupModel::kPath;
constexpr const char* kSpecialOffersPath = MVCourseSpecialListModel::kPath;

// Rows per section with every list answering with the fixture's data.
const std::vector<long> kFullRows = {1, 1, 1, 1, 1, 2, 1, 1, 1, 3};

// What the fake service answers for each of the tab's lists.
struct TabData {
    // Four subjects fill exactly one row of the grid and need no more-entry.
    int subjects = 4;
    // Three groups fit a phone whole, but are one too many for a pad, which shows two and the
    // more-tile.
    int groups = 3;
    std::vector<int64_t> official = {601, 602};
    // One teacher course and one official course, so the rows of this section lead to two
    // different pages. Ids from 600 up are official, see course().
    std::vector<int64_t> special = {501, 602};
    std::vector<int64_t> featured = {511, 512, 513};
};

// Each test sets the answers, opens the tab and waits for its rows, because one fetch is made of
// several requests whose replies may land in any order. The detail pages are replaced by plain
// screens that note their name and arguments in opened, so a tap on a course can be checked
// without loading the course.
class CourseTabTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        registerCatalogueScreens();
        // Registered after the catalogue's own screens. The names are string literals, so the
        // pointer held by each handler stays valid after the loop.
        for (const char* name : {"MVOfficialCourseDetailController", "MVCourseDetailController"})
            MVScreenRegistry::registerScreen(name, [this, name](const json& arguments) {
                opened.emplace_back(name, arguments);
                return std::make_shared<MVViewController>();
            });
        // The flags live in a shared manager and would otherwise carry over from one test to the
        // next.
        auto flags = MVUserParameterManager::sharedManager();
        flags->setCourseTabHasNew(false);
        flags->setCourseCellHasNew(false);
        servicerReply(true);
    }

    // Set apart from answer(), so that the look-up of the account can fail on its own or together
    // with the lists.
    void servicerReply(bool ok) {
        service->on(apiPath("ugc/curriculum/onlineservice/get"),
                    ok ? FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 900}, {"name", "客服"}}})}}}})
                       : FakeReply::envelope({}, 0, "客服不在"));
    }

    // The type follows from the id: 600 and above is official, anything below is a teacher course.
    // A test thus chooses the kind of a course by its number alone.
    json course(int64_t id) const {
        return {{"kid", id},
                {"title", "课程" + std::to_string(id)},
                {"ctype", id >= 600 ? 1 : 0},
                {"price", 1990},
                {"duration", 1800},
                {"bannerurl", pictureUrl()}};
    }
    // The title in the answer is what the section's heading shows, so the headings can be checked
    // against the words passed here.
    json page(const std::vector<int64_t>& ids, const std::string& title, bool more = false) const {
        json items = json::array();
        for (auto id : ids)
            items.push_back(course(id));
        return {{"ent", {{"title", title}, {"offset", items.size()}, {"more", more}, {"items", items}}},
                {"ext", {{"users", json::array()}, {"durs", json::array()}}}};
    }
    // Sets the answers for the head, the special offers and the two course lists, but not for the
    // account, which servicerReply() handles. A head that fails or is held leaves the other lists
    // untouched.
    void answer(const TabData& data, bool headFails = false, bool holdHead = false) {
        json subjects = json::array();
        for (int i = 1; i <= data.subjects; ++i)
            subjects.push_back({{"ccid", i}, {"title", "分类" + std::to_string(i)}, {"avatar", pictureUrl()}});
        json groups = json::array();
        for (int i = 1; i <= data.groups; ++i)
            groups.push_back(
                {{"gtype", "g" + std::to_string(i)}, {"title", "专题" + std::to_string(i)}, {"avatar", pictureUrl()}});
        auto head = headFails
                        ? FakeReply::envelope({}, 0, "服务繁忙")
                        : FakeReply::envelope({{"ent", {{"cate", subjects}, {"spec1", groups}, {"spec2", groups}}}});
        // The answer is kept back until releaseHeld(), which lets a test bring the head in after
        // everything else.
        if (holdHead)
            head.heldUntilReleased();
        service->on(apiPath(kSubjectsPath), head);
        service->on(apiPath(kSpecialOffersPath), FakeReply::envelope(page(data.special, "今日特价")));
        const json official = page(data.official, "官方课程");
        const json featured = page(data.featured, "名师课程");
        // Official and featured courses share one path and differ only in the request's ctype. The
        // pages are captured by copy, as the handler outlives this call.
        service->on(apiPath("ugc/curriculum/good"), [=](const testing_support::ReceivedRequest& request) {
            const bool isOfficial = request.json && request.json->value("ctype", 0) == 1;
            return FakeReply::envelope(isOfficial ? official : featured);
        });
    }
    size_t sent(const std::string& path) const { return service->requestsTo(apiPath(path)).size(); }
    // The sum over the four paths the tab asks on, for tests that must show that no request at all
    // was sent.
    size_t allSent() const {
        size_t total = 0;
        for (const char* path :
             {kSubjectsPath, kSpecialOffersPath, "ugc/curriculum/good", "ugc/curriculum/onlineservice/get"})
            total += sent(path);
        return total;
    }
    // Every request of one fetch has been answered: five lists and the customer-service account.
    bool fetchAnswered(size_t fetches) const {
        // The counts must match exactly, with two requests on the shared course path for each
        // fetch. One request too many therefore keeps the wait from ending, and a test that opens
        // several tabs has to clear the log before each.
        return sent(kSubjectsPath) == fetches && sent(kSpecialOffersPath) == fetches &&
               sent("ugc/curriculum/good") == 2 * fetches && sent("ugc/curriculum/onlineservice/get") == fetches;
    }
    void waitUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(loop().runUntil(condition));
        driver->settle();
        window->layoutIfNeeded();
    }
    // Opens the tab and waits until it shows what it should once every reply has landed.
    std::shared_ptr<Tab> open(const std::function<bool(Tab&)>& ready = {}) {
        // Made through the registry, under the same name the app would use.
        auto tab = std::dynamic_pointer_cast<Tab>(MVScreenRegistry::makeScreen(Tab::kClassName));
        EXPECT_TRUE(tab);
        push(tab);
        // The counts only tell that the requests have come in, not that the tab has taken up the
        // replies. That is why what the tab shows is awaited too, by default the full rows, the
        // account and no hint.
        waitUntil([&] {
            return fetchAnswered(1) && (ready ? ready(*tab)
                                              : rows(*tab) == kFullRows && tab->servicer() != nullptr &&
                                                    UIViewControllerLoad::hintType(*tab) == QBHintTypeNone);
        });
        return tab;
    }
    // Asks the tab itself for the rows of each section, so the result does not depend on what the
    // table has already drawn.
    static std::vector<long> rows(Tab& tab) {
        std::vector<long> out;
        for (long section = 0; section < Tab::kSections; ++section)
            out.push_back(tab.numberOfRowsInSection(*tab.tableView(), section));
        return out;
    }
    std::vector<std::pair<std::string, std::string>> events() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& event : platform::Analytics::shared().events())
            out.emplace_back(event.name, event.attributes.value("tag", std::string()));
        return out;
    }

    std::vector<std::pair<std::string, json>> opened;
};

// Sections keep their numbers and lose their rows when a list is empty, and a heading goes
// together with the rows under it. The case with 9 subjects also shows the grid growing to a
// second row.
TEST_F(CourseTabTest, TenSectionsFollowWhatTheListsHold) {
    struct Case {
        const char* name;
        TabData data;
        std::vector<long> rows;
    };
    const std::vector<Case> cases = {
        {"everything", {}, {1, 1, 1, 1, 1, 2, 1, 1, 1, 3}},
        {"no official course: no carousel", {.official = {}}, {0, 1, 1, 1, 1, 2, 1, 1, 1, 3}},
        {"no special offer: neither header nor rows", {.special = {}}, {1, 1, 1, 1, 0, 0, 1, 1, 1, 3}},
        {"no group: neither header nor row", {.groups = 0}, {1, 1, 1, 1, 1, 2, 0, 0, 1, 3}},
        {"nothing featured", {.subjects = 9, .featured = {}}, {1, 1, 2, 1, 1, 2, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.data);
        // open() waits for exactly one fetch, so the requests of the case before must not be
        // counted.
        service->clearLog();
        auto tab = open([&](Tab& shown) {
            return rows(shown) == c.rows && shown.servicer() && UIViewControllerLoad::hintType(shown) == QBHintTypeNone;
        });
        EXPECT_EQ(rows(*tab), c.rows);
        EXPECT_EQ(UIViewControllerLoad::hintType(*tab), QBHintTypeNone);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(CourseTabTest, FullTabOnAPhoneAndAPad) {
    auto& flags = *MVUserParameterManager::sharedManager();
    // Set before the tab opens: the mark has to be right on the first showing, without any
    // notification.
    flags.setCourseCellHasNew(true);
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        useScreen(pad ? 768 : 375, pad);
        // Nine subjects are cut to eight places, which gives two rows in the grid section on both
        // devices.
        answer({.subjects = 9});
        service->clearLog();
        auto tab = open([](Tab& shown) { return rows(shown) == std::vector<long>{1, 1, 2, 1, 1, 2, 1, 1, 1, 3}; });
        auto& table = *tab->tableView();
        // The header rows get their titles as they are drawn; these may lie below the screen.
        for (long section : {Tab::kSectionSpecialHeader, Tab::kSectionFeaturedHeader})
            tab->cellForRowAtIndexPath(table, {section, 0});
        // Header rows and the subject grid take the pad's sizes.
        EXPECT_EQ(tab->heightForRowAtIndexPath(table, {Tab::kSectionSubjects, 0}), pad ? 95 : 79);
        for (long section : {Tab::kSectionSpecialHeader, Tab::kSectionGroupHeader, Tab::kSectionFeaturedHeader})
            EXPECT_EQ(tab->heightForRowAtIndexPath(table, {section, 0}), pad ? 45 : 35);
        EXPECT_EQ(tab->heightForRowAtIndexPath(table, {Tab::kSectionSpacerTop, 0}), 10);
        EXPECT_EQ(tab->heightForRowAtIndexPath(table, {Tab::kSectionSpacerBottom, 0}), 5);
        // A phone shows every group; a pad the first two and the more-tile.
        auto groups = tab->courseGroupTableViewCell1();
        // The pad's row has three places and one goes to the more-tile, so only two of the three
        // groups are handed to it.
        EXPECT_EQ(groups->courseGroups().size(), pad ? 2u : 3u);
        EXPECT_EQ(groups->showMore(), pad);
        EXPECT_EQ(tab->courseSpecialLabel()->text(), "今日特价");
        EXPECT_EQ(tab->courseFeaturedLabel()->text(), "名师课程");
        EXPECT_FALSE(tab->flagNewLabel()->isHidden());
        EXPECT_FALSE(tab->bnServicer()->isHidden());
        // The carousel takes the two official courses of the fixture.
        EXPECT_EQ(tab->bannerTableViewCell()->validCourses().size(), 2u);
        waitForPictures(*driver, window);
        EXPECT_FALSE(screenshot(pad ? "course_tab_pad" : "course_tab_phone").empty());
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Up to eight subjects are shown as they are. From nine on, the eighth place goes to the
// more-entry, so 9 and 30 subjects alike give seven subjects and one entry, in two rows of four.
TEST_F(CourseTabTest, GridShowsEightSubjectsOrSevenAndTheMoreEntry) {
    struct Case {
        int subjects;
        size_t shown;
        bool more;
        long gridRows;
    };
    for (const Case& c : {Case{0, 0, false, 0}, Case{3, 3, false, 1}, Case{8, 8, false, 2}, Case{9, 8, true, 2},
                          Case{30, 8, true, 2}}) {
        SCOPED_TRACE(c.subjects);
        std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects;
        for (int i = 0; i < c.subjects; ++i) {
            subjects.push_back(MVCourseSubjectModel::create());
            subjects.back()->subjectId = i + 1;
        }
        const auto shown = Tab::displaySubjects(subjects);
        ASSERT_EQ(shown.size(), c.shown);
        EXPECT_EQ(MVCourseSubjectCell::cellCountWithSubjectCount(static_cast<long>(shown.size())), c.gridRows);
        // The entry must come last. The test for an empty list goes first, as back() may not be
        // called on one.
        EXPECT_EQ(!shown.empty() && std::holds_alternative<MVCourseSubjectMoreEntry>(shown.back()), c.more);
        if (c.more) {
            EXPECT_EQ(std::get<MVCourseSubjectMoreEntry>(shown.back()).title, "更多");
            EXPECT_TRUE(std::get<MVCourseSubjectMoreEntry>(shown.back()).image);
            // The seven shown are the first seven, in order.
            EXPECT_EQ(std::get<0>(shown[6])->subjectId, 7);
        }
    }

    // The more-entry opens every subject of the head data, not only the shown ones.
    answer({.subjects = 9});
    auto tab = open([](Tab& shown) { return shown.onDisplaySubjects().size() == 8; });
    auto row = std::dynamic_pointer_cast<MVCourseSubjectCell>(
        tab->tableView()->cellForRowAtIndexPath({Tab::kSectionSubjects, 1}));
    ASSERT_TRUE(row);
    // Place 3 of the second row is the eighth in the grid, where the more-entry stands.
    row->onClicked(3);
    driver->settle();
    auto all = std::dynamic_pointer_cast<MVAllCourseSubjectsController>(navigation->topViewController());
    ASSERT_TRUE(all);
    // All nine subjects arrive on the next screen, three rows at four to a row. The seven shown on
    // the tab would make only two.
    EXPECT_EQ(all->numberOfRowsInSection(*all->tableView(), 0), 3);
    EXPECT_EQ(events().back(), std::make_pair(std::string("s_course_subject_action"), std::string("点击更多")));
}

TEST_F(CourseTabTest, FetchesOnlyWhenMarked) {
    answer({});
    auto tab = open();
    // The baseline includes the first fetch, which opening the tab causes by itself.
    const size_t first = allSent();
    EXPECT_FALSE(tab->needsFetchData());

    tab->fetchDataIfNeeded();
    // Gives a request sent by mistake the time to arrive before the counts are compared.
    driver->runUntilIdle();
    EXPECT_EQ(allSent(), first);

    // The home page knows the tab through this interface, so marking and fetching are done through
    // it here.
    MVHomeCoursePage& page = *tab;
    page.setNeedsFetchData();
    EXPECT_TRUE(tab->needsFetchData());
    page.fetchDataIfNeeded();
    waitUntil([&] { return fetchAnswered(2); });
    // The mark is cleared by the fetch, or every later call would fetch again.
    EXPECT_FALSE(tab->needsFetchData());
    // A scrolled tab comes back to its top with the fetch.
    tab->tableView()->setContentOffset({0, 400}, false);
    // A direct refresh needs no mark. It sets the list back to its top at once, before any reply
    // is in.
    tab->refreshData();
    // The top of the list is at minus the inset and not at 0, since the content starts below an
    // inset of that height.
    EXPECT_EQ(tab->tableView()->contentOffset().y, -Tab::kTopInset);
    waitUntil([&] { return fetchAnswered(3); });
    EXPECT_EQ(page.coursePageScrollView(), tab->tableView());
}

// Only what the head carries is missing: the subject rows, the group heading and the group row.
// The other lists came through and stay on show under the hint.
TEST_F(CourseTabTest, FailedHeadShowsTapToRefreshAndTheTapFetchesAgain) {
    answer({}, true);
    servicerReply(false);
    auto tab = open([](Tab& shown) {
        return UIViewControllerLoad::hintType(shown) == QBHintTypeNoData &&
               rows(shown) == std::vector<long>{1, 1, 0, 1, 1, 2, 0, 0, 1, 3};
    });
    EXPECT_EQ(UIViewControllerLoad::hintType(*tab), QBHintTypeNoData);
    auto hint = driver->findViewWithText("点击屏幕刷新");
    ASSERT_TRUE(hint);
    // A failed customer-service look-up only hides the button.
    EXPECT_TRUE(tab->bnServicer()->isHidden());
    // Neither the failed head nor the failed account look-up shows a toast; the hint on the screen
    // speaks for the head.
    EXPECT_EQ(lastToast(), "");

    // The good answers must be in place before the tap, which sends the requests again right away.
    answer({});
    servicerReply(true);
    driver->tap(hint);
    waitUntil([&] { return fetchAnswered(2) && UIViewControllerLoad::hintType(*tab) == QBHintTypeNone; });
    // The hint can go before the account has arrived, so the button needs a wait of its own.
    waitUntil([&] { return tab->servicer() != nullptr; });
    EXPECT_FALSE(tab->bnServicer()->isHidden());
    EXPECT_EQ(rows(*tab)[Tab::kSectionSubjects], 1);
}

TEST_F(CourseTabTest, NewContentMarkFollowsTheFlag) {
    answer({});
    auto tab = open();
    EXPECT_TRUE(tab->flagNewLabel()->isHidden());
    auto& flags = *MVUserParameterManager::sharedManager();
    // Turned on, off and on again, so that the mark is seen to appear as well as to disappear.
    for (bool hasNew : {true, false, true}) {
        flags.setCourseCellHasNew(hasNew);
        // Setting the flag and telling the tab are two steps. The mark is checked directly after
        // the notification, without waiting, so it must change while that is being sent.
        flags.postStatusChangedNotification();
        EXPECT_EQ(tab->flagNewLabel()->isHidden(), !hasNew);
    }
    const auto frame = tab->flagNewLabel()->frame();
    // A radius of half the height makes the ends of the label round.
    EXPECT_EQ(tab->flagNewLabel()->layer().cornerRadius(), frame.size.height / 2);
}

TEST_F(CourseTabTest, CourseRowsOpenTheirPagesWithChannelFive) {
    answer({});
    auto tab = open();
    struct Case {
        long section;
        long row;
        const char* screen;
        int64_t courseId;
        const char* tag;
    };
    // The page depends on the course and not on the section: the special offers hold 501 and 602,
    // of which the first opens the ordinary page and the second the official one.
    for (const Case& c :
         {Case{Tab::kSectionSpecial, 1, "MVOfficialCourseDetailController", 602, "s_tag_点进今日特价课程列表"},
          Case{Tab::kSectionSpecial, 0, "MVCourseDetailController", 501, "s_tag_点进今日特价课程列表"},
          Case{Tab::kSectionFeatured, 2, "MVCourseDetailController", 513, "s_tag_点击精选课程课程列表"}}) {
        SCOPED_TRACE(c.courseId);
        // Emptied for every case, so that exactly one opened page can be asked for.
        opened.clear();
        tab->didSelectRowAtIndexPath(*tab->tableView(), {c.section, c.row});
        driver->settle();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, c.screen);
        EXPECT_EQ(opened[0].second.value("course_id", int64_t(0)), c.courseId);
        EXPECT_EQ(opened[0].second.value("channel", int64_t(0)), 5);
        EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
        // The tag is sent without its edition prefix.
        EXPECT_EQ(events().back(),
                  std::make_pair(std::string("s_course_tab_page"), std::string(c.tag).substr(std::strlen("s_tag_"))));
        // Returns to the tab itself, so the next row is chosen from the same place.
        navigation->popToViewController(tab, false);
        driver->settle();
    }
    // The heading of the groups is a row that can be chosen too and leads to the list of all
    // groups.
    tab->didSelectRowAtIndexPath(*tab->tableView(), {Tab::kSectionGroupHeader, 0});
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVAllCourseGroupsController>(navigation->topViewController()));
    EXPECT_EQ(events().back(), std::make_pair(std::string("s_course_tab_page"), std::string("点击更多专题")));
}

TEST_F(CourseTabTest, AFailedFeaturedPageSaysWhy) {
    answer({});
    // Replaces only the shared course path after answer() has set the rest. The official half
    // still succeeds, so the carousel keeps its row while the featured list fails.
    service->on(apiPath("ugc/curriculum/good"), [this](const testing_support::ReceivedRequest& request) {
        if (request.json && request.json->value("ctype", 0) == 1)
            return FakeReply::envelope(page({601}, "官方课程"));
        return FakeReply::envelope({}, 0, "精选加载失败");
    });
    // The featured heading goes with its rows, and the service's own message appears as the toast.
    auto tab = open([](Tab& shown) {
        return rows(shown) == std::vector<long>{1, 1, 1, 1, 1, 2, 1, 1, 0, 0} && lastToast() == "精选加载失败";
    });
    // The head came through, so the tab must not cover its content with the tap-to-refresh hint.
    EXPECT_EQ(UIViewControllerLoad::hintType(*tab), QBHintTypeNone);
}

TEST_F(CourseTabTest, TheStudentHomesCourseSegmentShowsTheTabAndFetchesItOnlyWhenMarked) {
    // The home's own pages have to be registered as well, since the home is made by name here.
    registerDiscoveryScreens();
    registerHomeScreens();
    answer({});
    auto home = std::dynamic_pointer_cast<MVHomeForStudentController>(
        MVScreenRegistry::makeScreen(MVHomeForStudentController::kClassName));
    ASSERT_TRUE(home);
    push(home);
    auto tab = std::dynamic_pointer_cast<Tab>(home->coursePage());
    ASSERT_TRUE(tab);
    // The home opens on its teacher page, and asking for the tab's view makes the tab load and do
    // its first fetch without being shown.
    tab->view();
    waitUntil([&] { return fetchAnswered(1); });
    // Checked again because the ASSERT inside waitUntil() ends only that helper. This one ends the
    // test and prints the four counts.
    ASSERT_TRUE(fetchAnswered(1)) << sent(kSubjectsPath) << " " << sent(kSpecialOffersPath) << " "
                                  << sent("ugc/curriculum/good") << " " << sent("ugc/curriculum/onlineservice/get");

    // Back from the background on the teacher page: marked, not fetched.
    home->didBecomeActive();
    EXPECT_TRUE(tab->needsFetchData());
    // Lets anything that was sent arrive before the count is taken, so an unwanted fetch would be
    // seen.
    driver->runUntilIdle();
    EXPECT_EQ(sent(kSubjectsPath), 1u);
    // Choosing the course page fetches once; choosing it again does not.
    auto courseSegment = home->segmentView()->buttonAtIndex(MVHomePagesController::kCoursePage);
    // The mark left by didBecomeActive() is used up by this tap, which is why the second tap finds
    // nothing to fetch.
    ASSERT_TRUE(driver->tap(courseSegment)) << driver->lastError();
    waitUntil([&] { return fetchAnswered(2); });
    ASSERT_TRUE(driver->tap(courseSegment)) << driver->lastError();
    driver->runUntilIdle();
    EXPECT_EQ(sent(kSubjectsPath), 2u);
    EXPECT_TRUE(tab->tableView()->scrollsToTop());
    // Back from the background on the course page: marked and fetched at once.
    home->didBecomeActive();
    waitUntil([&] { return fetchAnswered(3); });
    EXPECT_FALSE(tab->needsFetchData());
}

// The group row is first laid out without any groups and has to grow once they arrive. The head is
// held back here so that the other lists are surely in before it.
TEST_F(CourseTabTest, TheGroupRowIsAsTallAsItsTilesWhenTheHeadArrivesLast) {
    answer({}, false, true);
    auto tab = std::dynamic_pointer_cast<Tab>(MVScreenRegistry::makeScreen(Tab::kClassName));
    push(tab);
    // Only a reply already held is released: the head's request must have come.
    waitUntil([&] {
        return rows(*tab) == std::vector<long>{1, 1, 0, 1, 1, 2, 0, 0, 1, 3} && tab->servicer() &&
               !service->requestsTo(apiPath(kSubjectsPath)).empty();
    });
    // Brings in subjects and groups together, after the table has already laid out the remaining
    // sections.
    service->releaseHeld();
    waitUntil([&] { return rows(*tab) == kFullRows; });
    // The table asked for the row's height before it filled the row.
    auto groups = tab->courseGroupTableViewCell1();
    // Three groups on a phone 375 wide need two rows of tiles, 2 * 70 + 15 + 12 = 167 by the
    // layout's sum, while a row measured without groups would stay at 12.
    EXPECT_GT(groups->cellHeight(), 100);
    // The frame is what the table really gave the row. It must follow the new height and not the
    // one measured before the groups came.
    EXPECT_EQ(groups->frame().size.height, groups->cellHeight());
    EXPECT_EQ(tab->heightForRowAtIndexPath(*tab->tableView(), {Tab::kSectionGroups, 0}), groups->cellHeight());
}

} // namespace

// The round support button shows its word whole in either language ("Supp…" in English).
TEST_F(CourseTabTest, TheSupportButtonShowsItsWordWhole) {
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese);
        // The language is chosen before the button is made, and each language gets a new button.
        setChinese(chinese);
        auto button = MVCatalogueServicerButton::create([] {});
        button->setFrame(MVCatalogueServicerButton::frameInBounds({0, 0, 375, 667}));
        // No account is loaded here to bring the button up, so it is shown by hand.
        button->setHidden(false);
        button->layoutIfNeeded();
        const auto& label = button->titleLabel();
        EXPECT_EQ(label->text(), chinese ? "客服" : "Support");
        // An empty size asks the label for the width its text needs. If that is more than the
        // label has, the word would be cut.
        EXPECT_LE(label->sizeThatFits({}).width, label->bounds().width()) << "cut short";
        // The label must also keep its distance from the right edge of the button; half a point is
        // allowed for rounding.
        EXPECT_LE(label->frame().maxX(), button->bounds().width() - MVCatalogueServicerButton::kTitlePadding + 0.5);
    }
}
