// The subject page, the group page and the all-subjects and all-groups screens against the loopback fake: what
// they ask for, what they show, and how a chip change and its failure play out on the manual clock.

#include "Modules/CourseUITest.h"

#include "CatalogueUI/MVAllCourseGroupsController.h"
#include "CatalogueUI/MVAllCourseSubjectsController.h"
#include "CatalogueUI/MVCatalogueScreens.h"
#include "CatalogueUI/MVCourseCategoryDetailController.h"
#include "CatalogueUI/MVCourseGroupCollectionViewCell.h"
#include "CatalogueUI/MVCourseGroupDetailController.h"
#include "CatalogueUI/MVCourseGroupTableViewCell.h"
#include "CatalogueUI/MVCourseSubjectCell.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/RunLoop.h"
#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// A test first tells the fake what to answer and then opens the screen, because openSubject()
// returns only after the answers have filled the page. Later calls to answerSubject() replace the
// earlier answers, which is how a test makes a page that loaded well fail on its next reload.
class CatalogueScreensTest : public CourseUITest {
protected:
    // The screens must be registered before openSubject() asks the registry for one by name. The
    // customer-service account is answered here for every test, as the subject page looks it up
    // beside its lists.
    void SetUp() override {
        CourseUITest::SetUp();
        registerCatalogueScreens();
        service->on(apiPath("ugc/curriculum/onlineservice/get"),
                    FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 900}, {"name", "客服"}}})}}}}));
    }

    // Two sub-categories come from the service and the page puts its own "全部" with id 0 in front,
    // so the chip indexes 0, 1 and 2 stand for the ids 0, 61 and 62.
    json subject(int64_t id = 6) const {
        return {{"ccid", id},
                {"title", "自然拼读"},
                {"bkgimg", pictureUrl()},
                {"avatar", pictureUrl()},
                {"subCategorys", json::array({{{"csid", 61}, {"title", "字母"}, {"duration", 1800}},
                                              {{"csid", 62}, {"title", "拼读规则"}, {"duration", 1800}}})}};
    }
    // The type is 1 for official courses and 0 for teacher courses, the same values the request
    // carries in its ctype.
    static json coursesOf(std::vector<int64_t> ids, int64_t type) {
        json items = json::array();
        for (auto id : ids)
            items.push_back({{"kid", id}, {"title", "课程" + std::to_string(id)}, {"ctype", type}, {"price", 1990}});
        return items;
    }
    // The offset is the number of items sent, as after a first page. What belongs to the whole
    // page, such as the subject or the group, travels in ext beside the list.
    json page(json items, bool more, json ext) const {
        return {{"ent", {{"offset", static_cast<int64_t>(items.size())}, {"more", more}, {"items", items}}},
                {"ext", std::move(ext)}};
    }
    // Both lists of the subject answer from the request's type.
    void answerSubject(std::vector<int64_t> official, std::vector<int64_t> teacher, bool failTeacher = false) {
        // Built once and copied into the handler, which runs long after this method has returned.
        auto subjectJson = subject();
        service->on(apiPath("ugc/curriculum/banner"), [=, this](const testing_support::ReceivedRequest& request) {
            // A request without a body or a ctype counts as one for teacher courses.
            const bool isOfficial = request.json && request.json->value("ctype", 0) == 1;
            // Only the teacher list can fail here. The official list still answers, so a test sees
            // how the page treats a reload of which one half went wrong.
            if (!isOfficial && failTeacher)
                return FakeReply::envelope({}, 0, "服务繁忙");
            return FakeReply::envelope(page(coursesOf(isOfficial ? official : teacher, isOfficial ? 1 : 0), false,
                                            {{"category", subjectJson}}));
        });
    }
    size_t sent(const std::string& path) const { return service->requestsTo(apiPath(path)).size(); }
    // A reload asks for both lists, so only the teacher requests are taken: one entry then stands
    // for one reload, in the order sent. The defaults of -1 keep a missing field from passing for
    // type 0 or for the "全部" chip.
    std::vector<int64_t> subsubjectsAsked() const {
        std::vector<int64_t> out;
        for (const auto& request : service->requestsTo(apiPath("ugc/curriculum/banner")))
            if (request.json && request.json->value("ctype", -1) == 0)
                out.push_back(request.json->value("subcategory2", int64_t(-1)));
        return out;
    }
    // The ASSERT leaves only this helper when the condition is never met, and the test goes on
    // with its own checks. Settling and the layout come after the condition, so that frames read
    // next belong to the new content.
    void waitUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(loop().runUntil(condition));
        driver->settle();
        window->layoutIfNeeded();
    }
    // Returns a value, so the cast is checked with EXPECT_TRUE; ASSERT_TRUE works only in
    // functions that return void.
    std::shared_ptr<MVCourseCategoryDetailController> openSubject() {
        auto page = std::dynamic_pointer_cast<MVCourseCategoryDetailController>(MVScreenRegistry::makeScreen(
            "MVCourseCategoryDetailController", {{"categoryId", 6}, {"courseChannel", 5}}));
        EXPECT_TRUE(page);
        push(page);
        // Chips alone do not mean the page is ready: the loading hint must have gone too.
        waitUntil(
            [&] { return !page->subCategories().empty() && UIViewControllerLoad::hintType(*page) == QBHintTypeNone; });
        return page;
    }
    // Takes the chip's position and not its id: index 2 is the chip with id 62.
    void tapChip(const std::shared_ptr<MVCourseCategoryDetailController>& page, long index) {
        auto button = page->headerView()->subsubjectsView()->subsubjectButtonWithIndex(index);
        ASSERT_TRUE(button);
        driver->tap(button);
        driver->settle();
    }
    // A chip without a button is left out, so the result gets shorter than expected and the
    // comparison fails rather than reading through a null pointer.
    std::vector<bool> chipsSelected(const std::shared_ptr<MVCourseCategoryDetailController>& page) const {
        std::vector<bool> out;
        for (long i = 0; i < static_cast<long>(page->subCategories().size()); ++i)
            if (auto button = page->headerView()->subsubjectsView()->subsubjectButtonWithIndex(i))
                out.push_back(button->isSelected());
        return out;
    }
    // The analytics log is shared and already holds what opening the page sent. Tests therefore
    // note its size first or look only at the last event. An event without a tag is listed with an
    // empty one.
    std::vector<std::pair<std::string, std::string>> events() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& event : platform::Analytics::shared().events())
            out.emplace_back(event.name, event.attributes.value("tag", std::string()));
        return out;
    }
};

TEST_F(CatalogueScreensTest, SubjectPageShowsSubjectChipsAndFourSections) {
    answerSubject({1, 2}, {11, 12, 13});
    auto page = openSubject();
    EXPECT_EQ(title(*page), "自然拼读");
    // The two sub-categories of the fixture and "全部", which is the chosen one on a fresh page.
    ASSERT_EQ(page->subCategories().size(), 3u);
    EXPECT_EQ(page->subCategories()[0]->title, "全部");
    EXPECT_EQ(page->subCategories()[0]->subsubjectId, 0);
    EXPECT_EQ(chipsSelected(page), (std::vector<bool>{true, false, false}));
    auto& table = *page->tableView();
    // The sections go in pairs, a heading row followed by its courses: 0 and 1 for the official
    // courses, 2 and 3 for the teachers' courses.
    EXPECT_EQ(page->numberOfRowsInSection(table, 0), 1);
    EXPECT_EQ(page->numberOfRowsInSection(table, 1), 2);
    EXPECT_EQ(page->numberOfRowsInSection(table, 2), 1);
    EXPECT_EQ(page->numberOfRowsInSection(table, 3), 3);
    EXPECT_DOUBLE_EQ(page->headerView()->frame().size.height, 154);
    // The account comes with a request of its own, which openSubject() does not wait for. The
    // support button is checked only once the account is there.
    waitUntil([&] { return page->servicer() != nullptr; });
    EXPECT_FALSE(page->bnServicer()->isHidden());
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("subject_page_phone").empty());
}

// An empty official list takes its heading row away too, but the section numbers stay, so teacher
// courses are still found in sections 2 and 3.
TEST_F(CatalogueScreensTest, SubjectWithoutOfficialCoursesStartsWithTeacherCourses) {
    answerSubject({}, {11});
    auto page = openSubject();
    auto& table = *page->tableView();
    EXPECT_EQ(page->numberOfRowsInSection(table, 0), 0);
    EXPECT_EQ(page->numberOfRowsInSection(table, 1), 0);
    EXPECT_EQ(page->numberOfRowsInSection(table, 2), 1);
    EXPECT_EQ(page->numberOfRowsInSection(table, 3), 1);
}

TEST_F(CatalogueScreensTest, ChipChangeReloadsWithAnalyticsAndTheSameChipDoesNothing) {
    answerSubject({1}, {11});
    auto page = openSubject();
    const auto eventsBefore = events().size();
    const double reloadedAt = page->lastRefreshTime();
    // Moves the clock off the moment of the last load. Without this step a reload would stamp the
    // same time again and the check below could not notice it.
    clock().advance(1);
    tapChip(page, 0); // already chosen: no reload
    EXPECT_EQ(page->lastRefreshTime(), reloadedAt);
    EXPECT_FALSE(page->needRefresh());

    tapChip(page, 2);
    // The request alone is not the end of the change: needRefresh() stays true until the answers
    // are in. Waiting for both keeps the next tap from overlapping this reload.
    waitUntil([&] { return subsubjectsAsked().back() == 62 && !page->needRefresh(); });
    EXPECT_EQ(chipsSelected(page), (std::vector<bool>{false, false, true}));
    tapChip(page, 0);
    waitUntil([&] { return subsubjectsAsked().back() == 0 && !page->needRefresh(); });
    auto sentEvents = events();
    // Drops what was sent before the first tap, so that the comparison covers the three taps
    // alone: the same chip, chip 62 and "全部".
    sentEvents.erase(sentEvents.begin(), sentEvents.begin() + static_cast<long>(eventsBefore));
    // "全部" sends no event.
    EXPECT_EQ(sentEvents,
              (std::vector<std::pair<std::string, std::string>>{{"s_course_subject_action", "点击子分类62"}}));
}

TEST_F(CatalogueScreensTest, FailedChipReloadGoesBackToThePreviousChip) {
    answerSubject({1}, {11});
    auto page = openSubject();
    // This change succeeds and makes 61 the chip to return to. Starting from "全部" would leave open
    // whether the page went back to the previous chip or simply to its default.
    tapChip(page, 1);
    waitUntil([&] { return !page->needRefresh(); });
    // The answers stay failing for the second request too, so the way back to 61 must not depend
    // on that request succeeding.
    answerSubject({1}, {11}, true);
    tapChip(page, 2);
    // The failed reload asks once more, with the chip chosen before.
    waitUntil([&] {
        auto asked = subsubjectsAsked();
        return asked.size() >= 2 && asked[asked.size() - 2] == 62 && asked.back() == 61;
    });
    // The model and the buttons are checked apart, since the page could restore the chosen chip
    // and still leave the wrong button lit.
    EXPECT_EQ(page->selectSubsubject()->subsubjectId, 61);
    EXPECT_FALSE(page->needRefresh());
    EXPECT_EQ(chipsSelected(page), (std::vector<bool>{false, true, false}));
}

// The chip remembered for a way back must be forgotten once a change has succeeded. Otherwise the
// failure of an ordinary timed reload would throw the user from 62 back to "全部".
TEST_F(CatalogueScreensTest, SuccessfulChipChangeLeavesNothingForALaterFailureToRevertTo) {
    answerSubject({1}, {11});
    auto page = openSubject();
    tapChip(page, 2);
    waitUntil([&] { return !page->needRefresh() && subsubjectsAsked().back() == 62; });
    answerSubject({1}, {11}, true);
    const auto asked = subsubjectsAsked().size();
    // No chip change is pending here, so only the age of the lists can cause a reload: 301 is just
    // past the limit of 300.
    clock().set(page->lastRefreshTime() + 301);
    page->fetchDataIfNeeded();
    // The toast shows that the failure has reached the page. Counting requests any earlier could
    // miss a second one sent in response to it.
    waitUntil([&] { return lastToast() == "服务繁忙"; });
    // One request, still for the chosen chip: the failure keeps the chip.
    EXPECT_EQ(subsubjectsAsked().size(), asked + 1);
    EXPECT_EQ(page->selectSubsubject()->subsubjectId, 62);
}

// A quick second chip: the first chip's answers come late, after the second chip's lists showed, and change nothing.
TEST_F(CatalogueScreensTest, ALateAnswerForThePreviousChipLeavesTheNewChipsLists) {
    answerSubject({1}, {11});
    auto page = openSubject();
    auto subjectJson = subject();
    // The course ids tell which chip and which list they answer: chip 62 gives 620 for the
    // official list and 621 for the teachers' list, chip 61 gives 610 and 611.
    service->on(apiPath("ugc/curriculum/banner"), [=, this](const testing_support::ReceivedRequest& request) {
        const bool isOfficial = request.json && request.json->value("ctype", 0) == 1;
        const int64_t chip = request.json ? request.json->value("subcategory2", int64_t(0)) : 0;
        std::vector<int64_t> ids{chip * 10 + (isOfficial ? 0 : 1)};
        // The member function needs this-> because the local variable page hides it. Only chip 61
        // claims more pages, so a late answer that got through would also show in hasMore().
        auto reply = FakeReply::envelope(
            this->page(coursesOf(ids, isOfficial ? 1 : 0), chip == 61, {{"category", subjectJson}}));
        // Both answers for the first chip wait in the fake until the test lets them go, which puts
        // them after those of the second chip whatever the timing.
        if (chip == 61)
            reply.heldUntilReleased();
        return reply;
    });
    const size_t before = sent("ugc/curriculum/banner");
    tapChip(page, 1);
    // Taken between the two taps, these handles belong to the loads of chip 61. They are kept to
    // tell later when those loads are over, after the lists have moved on to chip 62.
    auto lateCourses = page->courseList()->handle();
    auto lateOfficial = page->officialCourseList()->handle();
    ASSERT_TRUE(lateCourses && lateOfficial);
    // Both requests of the first chip must have reached the fake before the second tap, or there
    // would be no held answers to arrive late.
    waitUntil([&] { return sent("ugc/curriculum/banner") == before + 2; });
    tapChip(page, 2);
    // Reads the course ids in list order and passes over items that are not courses.
    auto ids = [](const QBListModel& list) {
        std::vector<int64_t> out;
        for (const auto& item : list.list())
            if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item))
                out.push_back(course->courseId);
        return out;
    };
    // The second chip's lists are on show while the first chip's answers are still held.
    waitUntil([&] { return !page->needRefresh() && ids(*page->courseList()) == std::vector<int64_t>{621}; });
    service->releaseHeld();
    // Nothing having changed proves something only after both late loads have ended, so their end
    // is awaited before the checks.
    waitUntil([&] { return lateCourses->operation()->isFinished() && lateOfficial->operation()->isFinished(); });
    EXPECT_EQ(ids(*page->courseList()), std::vector<int64_t>{621});
    EXPECT_EQ(ids(*page->officialCourseList()), std::vector<int64_t>{620});
    EXPECT_FALSE(page->courseList()->hasMore());
    EXPECT_EQ(page->selectSubsubject()->subsubjectId, 62);
    EXPECT_EQ(chipsSelected(page), (std::vector<bool>{false, false, true}));
    auto& table = *page->tableView();
    // Asks the table and not the page, so rows the table might have taken over from the late
    // answers would be counted here.
    EXPECT_EQ(table.numberOfRowsInSection(1), 1);
    EXPECT_EQ(table.numberOfRowsInSection(3), 1);
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNone);
}

// The limit is exclusive: 300 seconds after the load nothing happens, at 301 the page reloads.
TEST_F(CatalogueScreensTest, FetchIfNeededOnlyAfterMoreThanFiveMinutes) {
    answerSubject({1}, {11});
    auto page = openSubject();
    const auto asked = subsubjectsAsked().size();
    const double loadedAt = page->lastRefreshTime();
    // Waiting may have run the clock on to timers: count from the reload itself.
    clock().set(loadedAt + 300);
    page->fetchDataIfNeeded();
    EXPECT_EQ(page->lastRefreshTime(), loadedAt);
    clock().set(loadedAt + 301);
    page->fetchDataIfNeeded();
    // The reload restarts the count.
    EXPECT_DOUBLE_EQ(page->lastRefreshTime(), loadedAt + 301);
    waitUntil([&] { return subsubjectsAsked().size() == asked + 1; });
    // 601 is 300 after the reload at 301, again just within the limit. Counted from the first load
    // it would be well past it.
    clock().set(loadedAt + 601);
    page->fetchDataIfNeeded();
    EXPECT_DOUBLE_EQ(page->lastRefreshTime(), loadedAt + 301);
}

// The gap is read off the real buttons: the second starts where the first ends plus 10 on the 320
// screen and plus 15 on the wider ones. The header must keep its fraction on the page as well,
// 131.41 at 320.
TEST_F(CatalogueScreensTest, ChipsOnNarrowAndWideScreens) {
    for (double width : {320.0, 375.0, 414.0}) {
        SCOPED_TRACE(width);
        useScreen(width, false);
        answerSubject({1}, {11});
        auto page = openSubject();
        auto chips = page->headerView()->subsubjectsView();
        const double gap = width == 320 ? 10 : 15;
        auto first = chips->subsubjectButtonWithIndex(0)->frame();
        auto second = chips->subsubjectButtonWithIndex(1)->frame();
        EXPECT_EQ(first.origin.x, 15);
        EXPECT_DOUBLE_EQ(second.origin.x, first.origin.x + first.size.width + gap);
        EXPECT_DOUBLE_EQ(page->headerView()->frame().size.height, width * 154 / 375);
        // The page is taken off before the screen changes size, so each width gets a newly opened
        // page.
        navigation->popToRootViewControllerAnimated(false);
    }
}

// Uses the chip view alone, without a page or the service. The long title would need more than the
// 345 that 375 leaves between the margins, so its button is cut to that width and both short chips
// go to rows of their own.
TEST_F(CatalogueScreensTest, LongChipIsCutToTheScreenAndSitsAlone) {
    useScreen(375, false);
    auto view = ui::View::create<MVCourseSubsubjectsView>();
    std::vector<std::shared_ptr<MVCourseSubSubjectModel>> chips;
    for (const char* text : {"短", "一个非常非常非常非常非常非常非常非常非常非常非常长的子分类名字", "短"}) {
        auto chip = MVCourseSubSubjectModel::create();
        chip->title = text;
        chips.push_back(chip);
    }
    view->setViewWithSubsubjects(chips, 375);
    auto longChip = view->subsubjectButtonWithIndex(1)->frame();
    EXPECT_EQ(longChip.size.width, 345);
    EXPECT_EQ(longChip.origin.x, 15);
    EXPECT_GT(longChip.origin.y, 0);
    EXPECT_GT(view->subsubjectButtonWithIndex(2)->frame().origin.y, longChip.origin.y);
    // An index past the last chip gives null and not a button, which tapChip() relies on for its
    // check.
    EXPECT_FALSE(view->subsubjectButtonWithIndex(3));
    // Fewer chips later: the extra buttons hide, none is lost.
    view->setViewWithSubsubjects({chips[0]}, 375);
    // Button 1 still exists and is found by its tag, but it is hidden, and the look-up by index
    // treats it as absent. Code that walks the chips must use the look-up by index to get the ones
    // on show.
    EXPECT_TRUE(view->buttonWithTag(1)->isHidden());
    EXPECT_FALSE(view->subsubjectButtonWithIndex(1));
}

TEST_F(CatalogueScreensTest, GroupPageShowsGroupAndSharesOnlyARealGroup) {
    // The group itself comes in ext beside its courses, so one request fills the header, the title
    // and the list.
    service->on(apiPath("ugc/curriculum/group/have"),
                FakeReply::envelope(
                    page(coursesOf({1, 11}, 0), false,
                         {{"group", {{"gtype", "starter"}, {"title", "零基础入门"}, {"bkgimg", pictureUrl()}}}})));
    auto screen = std::dynamic_pointer_cast<MVCourseGroupDetailController>(
        MVScreenRegistry::makeScreen("MVCourseGroupDetailController", {{"group_type", "starter"}}));
    ASSERT_TRUE(screen);
    push(screen);
    waitUntil([&] { return screen->group() != nullptr; });
    EXPECT_EQ(title(*screen), "零基础入门");
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 2);
    EXPECT_DOUBLE_EQ(screen->headerView()->frame().size.height, 160);
    EXPECT_TRUE(MVCourseGroupDetailController::canShare(*screen->group()));
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("group_page_phone").empty());

    // A newly made group has had nothing filled in, unlike the one loaded above, and must not be
    // offered for sharing.
    auto empty = MVCourseGroupModel::create();
    EXPECT_FALSE(MVCourseGroupDetailController::canShare(*empty));
}

TEST_F(CatalogueScreensTest, AllGroupsShowsTitledTilesOrTheNoDataHint) {
    json groups = json::array();
    for (int i = 1; i <= 5; ++i)
        groups.push_back(
            {{"gtype", "g" + std::to_string(i)}, {"title", "专题" + std::to_string(i)}, {"avatar", pictureUrl()}});
    // Answers for this path are queued, one for each of the two screens opened in this test, five
    // groups first and none later.
    service->enqueue(apiPath("ugc/curriculum/group/list"), FakeReply::envelope({{"ent", {{"items", groups}}}}));
    auto screen = std::make_shared<MVAllCourseGroupsController>();
    push(screen);
    waitUntil([&] { return screen->allGroups().size() == 5; });
    EXPECT_EQ(title(*screen), "专题");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("all_groups_phone").empty());
    auto tiles = driver->findViews<MVCourseGroupCollectionViewCell>(window);
    ASSERT_FALSE(tiles.empty());
    // At 375 two titled tiles share 375 - 45 = 330, so each is 165 wide and 107 high.
    EXPECT_DOUBLE_EQ(tiles.front()->frame().size.width, 165);
    EXPECT_DOUBLE_EQ(tiles.front()->frame().size.height, 107);
    EXPECT_FALSE(tiles.front()->titleView()->isHidden());

    // Zero groups: the hint and no toast.
    service->enqueue(apiPath("ugc/curriculum/group/list"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
    auto none = std::make_shared<MVAllCourseGroupsController>();
    // The first screen has already asked on the same path. Only a request beyond this count
    // belongs to the new one.
    const auto asked = sent("ugc/curriculum/group/list");
    push(none);
    waitUntil([&] {
        return sent("ugc/curriculum/group/list") > asked && UIViewControllerLoad::hintType(*none) == QBHintTypeNoData;
    });
    EXPECT_EQ(lastToast(), "");
}

TEST_F(CatalogueScreensTest, AllSubjectsGridRows) {
    std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects;
    for (int i = 1; i <= 9; ++i) {
        auto s = MVCourseSubjectModel::create();
        s->subjectId = i;
        s->title = "分类" + std::to_string(i);
        s->thumbImageUrl = pictureUrl();
        subjects.push_back(s);
    }
    // The subjects are handed over in the constructor, so there is no list to answer and nothing
    // to wait for before the title and rows are checked.
    auto screen = std::make_shared<MVAllCourseSubjectsController>(subjects);
    push(screen);
    EXPECT_EQ(title(*screen), "全部分类");
    // Nine subjects at four to a row take 3 rows, the last of which holds a single one.
    EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 3);
    waitForPictures(*driver, window);
    auto rows = driver->findViews<MVCourseSubjectCell>(window);
    ASSERT_EQ(rows.size(), 3u);
    // The row is picked by its place on the screen, as the order in which the views are found is
    // not something to count on.
    std::shared_ptr<MVCourseSubjectCell> last;
    for (const auto& row : rows)
        if (!last || row->frame().origin.y > last->frame().origin.y)
            last = row;
    EXPECT_EQ(last->currentSubjects().size(), 1u);
    EXPECT_FALSE(last->views()[0]->isHidden());
    // A row keeps four places whatever it holds. Unfilled ones must be hidden, or they would show
    // as empty tiles.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(last->views()[i]->isHidden());
    EXPECT_FALSE(screenshot("all_subjects_phone").empty());

    // A tapped subject opens its page with the course tab's channel.
    const auto eventsBefore = events().size();
    std::shared_ptr<MVCourseSubjectCell> first;
    for (const auto& row : rows)
        if (!first || row->frame().origin.y < first->frame().origin.y)
            first = row;
    // The second place of the top row holds subject 2, which the event's tag must name.
    ASSERT_TRUE(driver->tap(first->views()[1])) << driver->lastError();
    driver->settle();
    auto opened = std::dynamic_pointer_cast<MVCourseCategoryDetailController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->courseChannel(), 5);
    // Guards the call to back() below, which must not be made on an empty list.
    ASSERT_GT(events().size(), eventsBefore);
    EXPECT_EQ(events().back(), (std::pair<std::string, std::string>{"s_course_subject_action", "点击分类2"}));
}

TEST_F(CatalogueScreensTest, GroupRowOnPhoneAndPad) {
    std::vector<std::shared_ptr<MVCourseGroupModel>> groups;
    for (int i = 1; i <= 5; ++i) {
        auto g = MVCourseGroupModel::create();
        g->groupType = "g" + std::to_string(i);
        g->thumbImageUrl = pictureUrl();
        groups.push_back(g);
    }
    struct Case {
        bool pad;
        size_t groups;
        bool showMore;
        long items;
        bool more;
    };
    const Case cases[] = {
        {false, 5, false, 5, false}, {false, 3, true, 4, true}, {true, 2, true, 3, true}, {true, 1, true, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pad << " " << c.groups);
        // The row is never told whether it is on a phone or a pad, so the screen has to be set
        // before the cell is made and filled.
        useScreen(c.pad ? 768 : 375, c.pad);
        auto row = MVCourseGroupTableViewCell::cell();
        // Section 1 is passed on to the inner collection view, which has to know the table row it
        // belongs to.
        row->setCellWithIndexPath(ui::IndexPath::forRow(0, 1),
                                  {groups.begin(), groups.begin() + static_cast<long>(c.groups)}, c.showMore);
        EXPECT_EQ(row->itemsCount(), c.items);
        EXPECT_EQ(row->showMore(), c.more);
        EXPECT_EQ(row->courseGroupCollectionView()->indexPath.section, 1);
        const double width = c.pad ? 768 : 375;
        // The height is asked for after filling, since it depends on the number of tiles, and the
        // frame must be set before the tiles are drawn and counted.
        row->setFrame({0, 0, width, row->cellHeight()});
        EXPECT_FALSE(
            shoot(row, std::string("group_row_") + (c.pad ? "pad_" : "phone_") + std::to_string(c.groups)).empty());
        auto tiles = ui::TestDriver(window).findViews<MVCourseGroupCollectionViewCell>(row);
        // The more-tile counts as a tile: 3 groups on a phone give 4 views, and 2 on a pad give 3.
        EXPECT_EQ(static_cast<long>(tiles.size()), c.items);
    }
}

} // namespace
