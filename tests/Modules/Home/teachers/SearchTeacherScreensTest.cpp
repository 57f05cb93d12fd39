// The combined teacher search screen, the one-group screen and their result rows.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Discovery/MVDiscoveryScreens.h"
#include "Discovery/MVSearchCourseSource.h"
#include "Discovery/MVSearchTeacherController.h"
#include "Discovery/MVSearchTeacherNameCell.h"
#include "Discovery/MVSearchTeacherSignCell.h"
#include "Discovery/MVSearchTeacherSingleController.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Segment/MVSearchFooterCell.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Utf16.h"
#include "ui/InfiniteScrolling.h"
#include "ui/NavigationController.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// Builds the full record of a person, which a reply carries in its users list. The country is the
// same for each person because no check here depends on it.
json searchedPerson(int64_t mid, const std::string& name, const std::string& sign) {
    return {{"id", mid}, {"name", name}, {"sign", sign}, {"country", "US"}};
}

// Builds one group's page. An item carries just an id and a duration, while the name and sign
// travel in ext.users under the same id. The offset is the number of items sent, so a page of two
// people answers offset 2, which the paging test expects back in the next request. The duration of
// 12960 seconds is the 3.6 hours the rows show.
json listReply(const std::vector<json>& people, bool more) {
    // Made an array explicitly so that a page without people sends an empty list; a default json
    // value would be null.
    json items = json::array();
    for (const auto& one : people)
        items.push_back({{"id", one["id"]}, {"duration", 12960}});
    return {{"ent", {{"offset", items.size()}, {"more", more}, {"items", items}}}, {"ext", {{"users", people}}}};
}

// The texts are chosen for the searches below. All three names contain "emm" in differing case and
// position, "EMMA" occurs in the second introduction alone, and the line break in the first sits
// just before its Chinese text.
const std::vector<json>& demoPeople() {
    static const std::vector<json> people = {
        searchedPerson(1, "Emma", "Phonics for little ones.\n自然拼读和儿歌。"),
        searchedPerson(2, "emmett",
                       "英式发音，擅长考试辅导，雅思七分以上的学生已经有很多位了，欢迎来试听 EMMA 的课程。"),
        searchedPerson(3, "Lemmy", "活泼有趣的美式英语课堂。"),
    };
    return people;
}

// The fixture's people whose field holds the key, compared in lower case (ASCII).
std::vector<json> matching(const std::string& key, const char* field) {
    // The cast to unsigned char is needed because the texts hold UTF-8 bytes above 127, which are
    // negative where char is signed, and std::tolower is undefined for negative values other than
    // EOF.
    auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::vector<json> found;
    // An empty key must find nobody. Without the check, find("") would return 0 for each person
    // and the whole list would match.
    for (const auto& one : demoPeople())
        if (!key.empty() && lower(one[field].get<std::string>()).find(lower(key)) != std::string::npos)
            found.push_back(one);
    return found;
}

// A request without a JSON body or without a key yields an empty text, which matching() turns into
// an empty page instead of an exception.
std::string keyOf(const ReceivedRequest& request) {
    return request.json ? request.json->value("key", "") : "";
}

// Courses the catalogue will give; here a model per title, rows that show it, and the courses opened.
struct ScreensTitleCourse : QBModelOf<ScreensTitleCourse, QBModel, "SearchScreensTitleCourse"> {
    std::string title;
    static void describeProperties(QBPropertyTable<ScreensTitleCourse>& table) {
        table.property("title", &ScreensTitleCourse::title);
    }
};
// Stands in for the course catalogue, so course rows and taps can be checked through titles. SetUp
// installs it as the shared source, and the fixture keeps a pointer to read what was opened.
struct RecordingCourseSource : MVSearchCourseStandIn {
    std::vector<std::string> opened;
    std::shared_ptr<ui::TableViewCell>
    cellForCourse(ui::TableView&, ui::IndexPath, const std::shared_ptr<QBModel>& course, const std::string&) override {
        // The cell is made whatever the class of the course; one that is not a ScreensTitleCourse
        // just stays without text, so the table still gets a row.
        auto cell = ui::View::create<MVTableViewCell>();
        if (auto titled = std::dynamic_pointer_cast<ScreensTitleCourse>(course))
            cell->textLabel()->setText(titled->title);
        return cell;
    }
    void openCourse(const std::shared_ptr<QBModel>& course, const std::shared_ptr<ui::NavigationController>&) override {
        if (auto titled = std::dynamic_pointer_cast<ScreensTitleCourse>(course))
            opened.push_back(titled->title);
    }
};

// Makes distinct teachers for filling the model by hand. The ids start at 100, away from the demo
// people's 1 to 3, and a count of 0 gives an empty list.
std::vector<std::shared_ptr<MVTeacherModel>> teachers(int count) {
    std::vector<std::shared_ptr<MVTeacherModel>> list;
    for (int i = 0; i < count; ++i) {
        auto teacher = MVTeacherModel::create();
        teacher->mid = 100 + i;
        teacher->name = "Teacher " + std::to_string(i);
        teacher->sign = "Sign " + std::to_string(i);
        list.push_back(teacher);
    }
    return list;
}

// Fixture that runs the screens inside a real window and navigation stack. Typing goes through the
// driver, requests are answered by the fake service of the base class, and the tests then read
// rows and cells straight from the controllers.
class SearchTeacherScreensTest : public ShellTest {
protected:
    // The base set-up comes first because the handler below needs its service. The course source
    // is installed before a screen exists, and the window is visible before the driver settles, so
    // a search field can take the focus when a test pushes its screen.
    void SetUp() override {
        ShellTest::SetUp();
        courses = std::make_shared<RecordingCourseSource>();
        MVSearchCourseSource::setShared(courses);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // The demo people, found by name and by introduction.
        service->on(apiPath(MVSearchTeacherModel::kPath), [](const ReceivedRequest& request) {
            // The two groups are filtered separately from the same key. Introductions always claim
            // more and names never do, so a search answered here shows a see-all row in the
            // introduction group. No course block is sent, which leaves sections 6 and 7 empty.
            const std::string key = keyOf(request);
            return FakeReply::envelope({{"ent",
                                         {{"name", {{"data", listReply(matching(key, "name"), false)}}},
                                          {"sign", {{"data", listReply(matching(key, "sign"), true)}}}}}});
        });
    }

    // Releases the driver before the window it works on, then the controllers the window showed,
    // and ends with the base class, which was set up first.
    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // Pushes without animation and settles, so the search bar exists and has the focus when the
    // caller starts typing.
    std::shared_ptr<MVSearchTeacherController> openSearch() {
        auto screen = std::make_shared<MVSearchTeacherController>();
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }

    // Asks the controller for its counts directly, so they follow the model at once and need no
    // table reload. A template because both search screens are read this way; the result has one
    // number per section, empty sections included.
    template <class Screen> std::vector<long> rows(Screen& screen) {
        std::vector<long> counts;
        auto& table = *screen.tableView();
        for (long section = 0; section < screen.numberOfSectionsInTableView(table); ++section)
            counts.push_back(screen.numberOfRowsInSection(table, section));
        return counts;
    }

    // Takes the section first, whereas IndexPath::forRow takes the row first. The tests use both
    // orders, so cellAt(screen, 4, 1) and forRow(1, 4) mean the same row.
    template <class Screen> std::shared_ptr<ui::TableViewCell> cellAt(Screen& screen, long section, long row) {
        return screen.cellForRowAtIndexPath(*screen.tableView(), ui::IndexPath::forRow(row, section));
    }

    // Runs until the screen's hint is no longer the spinner.
    bool waitForAnswer(ui::ViewController& screen) {
        // Call it after typing or opening has put up the spinner; with no load running it is
        // satisfied at once. It ends on a failure as well as on a result, so callers check the
        // hint or the rows afterwards.
        return loop().runUntil([&] { return UIViewControllerLoad::hintType(screen) != QBHintTypeLoading; });
    }

    // Lays the window out first so the picture shows the latest changes. A failed save gives an
    // empty text, which is what the callers' ASSERT_FALSE on empty() catches.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    // Kept under its concrete type so that tests can read the opened titles; the screens reach the
    // same object through the shared source.
    std::shared_ptr<RecordingCourseSource> courses;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

// Pins the fixed layout of eight sections: 0 to 2 are the name header, name rows and spacer, 3 to
// 5 the same for introductions, and 6 and 7 the course header and rows. A group without results
// keeps its sections with zero rows, so section numbers stay constant.
TEST_F(SearchTeacherScreensTest, SectionsFollowTheGroupsThatHaveResults) {
    auto screen = openSearch();
    struct Case {
        const char* name;
        int names, signs, courses;
        bool namesMore, signsMore, coursesMore;
        std::vector<long> rows;
    };
    // A see-all row counts in its group's results section, so one introduction with more gives 2
    // in section 4. A spacer appears when its group has results and a later group does too: with
    // names and courses, section 2 has a row and section 5 has none.
    const std::vector<Case> cases = {
        {"nothing", 0, 0, 0, false, false, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"names only", 2, 0, 0, false, false, false, {1, 2, 0, 0, 0, 0, 0, 0}},
        {"names and courses", 1, 0, 2, false, false, false, {1, 1, 1, 0, 0, 0, 1, 2}},
        {"all, introductions with more", 1, 1, 1, false, true, false, {1, 1, 1, 1, 2, 1, 1, 1}},
        {"introductions and courses", 0, 2, 1, false, false, true, {0, 0, 0, 1, 2, 1, 1, 2}},
        // More without results: only the see-all row, no header and no spacer.
        {"more without results", 0, 0, 0, false, true, false, {0, 0, 0, 0, 1, 0, 0, 0}},
    };
    auto& model = *screen->searchTeacherModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is filled by hand, without a request. Each case must set all three lists and
        // all three flags, because the same model serves the whole loop.
        model.teacherNameList = teachers(c.names);
        model.teacherSignList = teachers(c.signs);
        model.courseNameList.clear();
        for (int i = 0; i < c.courses; ++i)
            model.courseNameList.push_back(ScreensTitleCourse::create());
        model.teacherNameListHasMore = c.namesMore;
        model.teacherSignListHasMore = c.signsMore;
        model.courseNameListHasMore = c.coursesMore;
        EXPECT_EQ(rows(*screen), c.rows);
    }

    // The rows of the last full case: headers, spacers, results and see-all, with their heights.
    model.teacherNameList = teachers(1);
    model.teacherSignList = teachers(1);
    model.courseNameList = {ScreensTitleCourse::create()};
    // The other two flags are still false from the last case, so the introduction group alone has
    // a see-all row.
    model.teacherSignListHasMore = true;
    auto& table = *screen->tableView();
    // The title has three meanings: null for a row that is not a header cell, an empty text for a
    // spacer, and otherwise the header's words.
    struct Row {
        long section, row;
        double height;
        const char* title; // header rows: the title; nothing for other rows
    };
    // Row 1 of section 4 is the see-all row, 44 high, because the single teacher takes row 0.
    // Headers are 30, teachers 64, spacers 5 and courses 70.
    for (const auto& r : std::vector<Row>{{0, 0, 30, "老师昵称"},
                                          {1, 0, 64, nullptr},
                                          {2, 0, 5, ""},
                                          {3, 0, 30, "老师简介"},
                                          {4, 1, 44, nullptr},
                                          {5, 0, 5, ""},
                                          {6, 0, 30, "课程"},
                                          {7, 0, 70, nullptr}}) {
        SCOPED_TRACE(r.section);
        EXPECT_EQ(screen->heightForRowAtIndexPath(table, ui::IndexPath::forRow(r.row, r.section)), r.height);
        auto cell = cellAt(*screen, r.section, r.row);
        ASSERT_TRUE(cell);
        if (!r.title)
            continue;
        // Headers and spacers share one cell class. A spacer is told apart by its empty title, its
        // hidden top separator and its clear background.
        auto header = std::dynamic_pointer_cast<MVHeaderTableViewCell>(cell);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->titleLabel()->text(), r.title);
        const bool spacer = std::string(r.title).empty();
        EXPECT_EQ(header->separatorTopHidden(), spacer);
        EXPECT_EQ(header->contentView()->backgroundColor(), spacer ? ui::Color::clearColor() : ui::Color::whiteColor());
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSearchFooterCell>(cellAt(*screen, 4, 1)));
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSearchTeacherSignCell>(cellAt(*screen, 4, 0)));
}

TEST_F(SearchTeacherScreensTest, TypingSearchesOnEveryKeystrokeAndKeepsOnlyTheLastAnswer) {
    auto screen = openSearch();
    ASSERT_TRUE(screen->searchBar());
    EXPECT_EQ(screen->searchBar()->placeholder(), "搜老师昵称、简介、课程");
    EXPECT_TRUE(screen->searchBar()->searchField()->isFirstResponder());

    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "emm"));
    ASSERT_TRUE(waitForAnswer(*screen));
    // Must stay sorted, since std::includes below needs both ranges in order.
    const std::string kTyped[] = {"e", "em", "emm"};
    std::vector<std::string> keys;
    for (const auto& request : service->requestsTo(apiPath(MVSearchTeacherModel::kPath)))
        keys.push_back(keyOf(request));
    // Each keystroke searched; the ones replaced may be cancelled before they reach the service, and those
    // that do may arrive in any order.
    std::sort(keys.begin(), keys.end());
    // Repeats are dropped because std::includes counts them: a key seen twice would otherwise not
    // fit in the typed list, which holds each text once.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    EXPECT_TRUE(std::includes(std::begin(kTyped), std::end(kTyped), keys.begin(), keys.end()));
    // The earlier keys may be missing, but the final text must have reached the service, as its
    // answer is the one shown.
    EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), "emm"));
    // The replaced searches end cancelled, and say nothing.
    EXPECT_TRUE(QBToast::visibleToasts().empty());
    driver->settle();
    EXPECT_EQ(screen->keyword(), "emm");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    // Emma, emmett and Lemmy by name; emmett by introduction, with more.
    EXPECT_EQ(rows(*screen), (std::vector<long>{1, 3, 1, 1, 2, 0, 0, 0}));

    // The lower-case keyword marks the first occurrence whatever its case.
    auto lemmy = std::dynamic_pointer_cast<MVSearchTeacherNameCell>(cellAt(*screen, 1, 2));
    ASSERT_TRUE(lemmy);
    // In "Lemmy" the match "emm" begins at 1 and is 3 long, and the second run is the one that
    // marks it in green.
    const auto& runs = lemmy->nameLabel()->attributedText()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].location, 1u);
    EXPECT_EQ(runs[1].length, 3u);
    EXPECT_EQ(runs[1].attributes.color, MVPalette::kGreen);
    EXPECT_EQ(lemmy->durationLabel()->text(), "授课3.6小时");
    // The introduction is brought forward to its match, far into the text.
    auto sign = std::dynamic_pointer_cast<MVSearchTeacherSignCell>(cellAt(*screen, 4, 0));
    ASSERT_TRUE(sign);
    // Here "EMMA" starts at unit 35, so the text is cut ahead of it and given three dots. They are
    // ASCII, which is why a byte-wise substr is enough.
    EXPECT_EQ(sign->signLabel()->attributedText()->string().substr(0, 3), "...");
    ASSERT_FALSE(screenshot("discovery_search_latin").empty());

    // Chinese goes the same way; the match at 25 brings the introduction forward, its line break a blank.
    ASSERT_TRUE(driver->deleteBackward(screen->searchBar()->searchField(), 3));
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "自然"));
    ASSERT_TRUE(waitForAnswer(*screen));
    driver->settle();
    EXPECT_EQ(screen->keyword(), "自然");
    // No demo name contains the key, so the three name sections are empty. Section 4 holds one
    // introduction plus the see-all row.
    EXPECT_EQ(rows(*screen), (std::vector<long>{0, 0, 0, 1, 2, 0, 0, 0}));
    sign = std::dynamic_pointer_cast<MVSearchTeacherSignCell>(cellAt(*screen, 4, 0));
    ASSERT_TRUE(sign);
    // The cut falls 20 units before the match, at 25 - 20 = 5, which drops "Phoni" and leaves "cs
    // for little ones." after the dots.
    EXPECT_EQ(sign->signLabel()->attributedText()->string(), "...cs for little ones. 自然拼读和儿歌。");
    ASSERT_FALSE(screenshot("discovery_search_chinese").empty());
}

// Covers the two ways a search can end without new results, by emptying the field and by a
// failure. In both the earlier rows must remain in the model.
TEST_F(SearchTeacherScreensTest, ClearingCancelsAndAFailureToastsWhileTheResultsStay) {
    const std::string path = apiPath(MVSearchTeacherModel::kPath);
    auto screen = openSearch();
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "e"));
    ASSERT_TRUE(waitForAnswer(*screen));
    // Remembered for the comparisons below. All three names contain "e", hence the 3 in section 1.
    const auto before = rows(*screen);
    ASSERT_EQ(before[1], 3);

    // A search still running when the field is emptied is cancelled, silently.
    service->on(path, [](const ReceivedRequest& request) {
        return FakeReply::envelope(
                   {{"ent", {{"name", {{"data", listReply(matching(keyOf(request), "name"), false)}}}}}})
            .heldUntilReleased();
    });
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "m"));
    // The second search must have arrived at the service before the field is emptied, so that a
    // request already under way gets cancelled. The count of 2 includes the first search for "e".
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(path).size() == 2; }));
    // The first deletion turns "em" back into "e", which is searched again, and the second empties
    // the field. That is why the keyword ends as "e" and not "em".
    ASSERT_TRUE(driver->deleteBackward(screen->searchBar()->searchField(), 2));
    // Checked without running the loop for an answer: emptying the field replaces the spinner by
    // itself.
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("没有搜索结果"));
    advance(1);
    // Lets the held answers go after the cancellation. They must change neither the hint nor the
    // rows, nor raise a toast.
    service->releaseHeld();
    loop().runUntilIdle();
    EXPECT_TRUE(QBToast::visibleToasts().empty());
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    EXPECT_EQ(rows(*screen), before);
    // The last text searched before the field emptied.
    EXPECT_EQ(screen->keyword(), "e");
    ASSERT_FALSE(screenshot("discovery_search_cleared").empty());

    // A failure that no newer text caused clears the hint and says why.
    service->on(path, FakeReply::envelope({}, -4, "服务繁忙"));
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "x"));
    ASSERT_TRUE(waitForAnswer(*screen));
    // The hint is cleared and does not say "no data", because the earlier results are still there
    // to show. The one-group screen differs: its failed first page ends in the no-data hint.
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    ASSERT_FALSE(QBToast::visibleToasts().empty());
    EXPECT_TRUE(driver->findViewWithText("服务繁忙"));
    EXPECT_EQ(rows(*screen), before);
}

TEST_F(SearchTeacherScreensTest, SeeAllOpensTheGroupWithTheKeywordAndPagesIt) {
    const std::string signPath = apiPath(MVSearchTeacherSignListModel::kPath);
    // Queued and held before the screens open, so the group's first page is still loading when its
    // spinner and header are checked. The key matches one introduction, the one with "EMMA".
    service->enqueue(signPath, FakeReply::envelope(listReply(matching("emma", "sign"), true)).heldUntilReleased());
    auto screen = openSearch();
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "emma"));
    ASSERT_TRUE(waitForAnswer(*screen));
    ASSERT_EQ(rows(*screen)[4], 2);

    // Row 1 of section 4 is the see-all row, after the single introduction in row 0.
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(1, 4));
    driver->settle();
    auto single = std::dynamic_pointer_cast<MVSearchTeacherSingleController>(navigation->topViewController());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->type(), MVSearchTypeTeacherSign);
    ASSERT_TRUE(single->searchBar());
    EXPECT_EQ(single->searchBar()->text(), "emma");
    EXPECT_EQ(single->searchBar()->placeholder(), "搜索老师简介");
    // The keyword came with the screen, so the field does not take the focus, unlike on the
    // combined screen.
    EXPECT_FALSE(single->searchBar()->searchField()->isFirstResponder());
    // The first page is loading, under the group's header.
    EXPECT_EQ(UIViewControllerLoad::hintType(*single), QBHintTypeLoading);
    // This screen has two sections, the group's header and its teachers; the header is there
    // before the first page arrives.
    EXPECT_EQ(rows(*single), (std::vector<long>{1, 0}));
    auto header = std::dynamic_pointer_cast<MVHeaderTableViewCell>(cellAt(*single, 0, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "老师简介");
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(signPath).size() == 1; }));
    EXPECT_EQ(service->requestsTo(signPath)[0].json->at("key"), "emma");

    service->releaseHeld();
    ASSERT_TRUE(waitForAnswer(*single));
    driver->settle();
    EXPECT_EQ(UIViewControllerLoad::hintType(*single), QBHintTypeNone);
    // The page said there is more, yet there is one row for its one teacher: further pages come
    // from scrolling here, not from a see-all row.
    EXPECT_EQ(rows(*single), (std::vector<long>{1, 1}));
    EXPECT_EQ(single->heightForRowAtIndexPath(*single->tableView(), ui::IndexPath::forRow(0, 1)), 64);
    ASSERT_FALSE(screenshot("discovery_search_single").empty());

    // Typing on searches the group again; nothing found says so.
    // Each keystroke may reach the service (the replaced one cancelled on the way), in any order.
    service->on(signPath, FakeReply::envelope(listReply({}, false)));
    // The text is added to the keyword already in the field, so the final search is for "emmazz".
    ASSERT_TRUE(driver->type(single->searchBar()->searchField(), "zz"));
    ASSERT_TRUE(waitForAnswer(*single));
    EXPECT_EQ(single->keyword(), "emmazz");
    EXPECT_EQ(UIViewControllerLoad::hintType(*single), QBHintTypeNoData);
    const auto searched = service->requestsTo(signPath);
    EXPECT_TRUE(
        std::any_of(searched.begin(), searched.end(), [](const ReceivedRequest& r) { return keyOf(r) == "emmazz"; }));
    // The combined screen kept its results.
    EXPECT_EQ(rows(*screen)[4], 2);
}

// Follows one screen through a replaced load, a failed load and a second page. The steps build on
// each other: the field goes from "e" to "em", "emx" and back to "em".
TEST_F(SearchTeacherScreensTest, OneGroupScreenKeepsLoadingWhileANewerTextReplacesItsPage) {
    const std::string namePath = apiPath(MVSearchTeacherNameListModel::kPath);
    service->enqueue(namePath, FakeReply::envelope(listReply(matching("e", "name"), false)).heldUntilReleased());
    auto single = std::make_shared<MVSearchTeacherSingleController>("e", MVSearchTypeTeacherName);
    navigation->pushViewController(single, false);
    driver->settle();
    // The first page must be at the service and held before more is typed, otherwise there would
    // be no running page to replace.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(namePath).size() == 1; }));
    EXPECT_EQ(single->searchBar()->placeholder(), "搜索老师昵称");

    // The held page is cancelled by the next text; its end must not say "nothing found" over the new load.
    service->enqueue(namePath, FakeReply::envelope(listReply(matching("em", "name"), false)).heldUntilReleased());
    ASSERT_TRUE(driver->type(single->searchBar()->searchField(), "m"));
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(namePath).size() == 2; }));
    // Gives the cancelled page time to report its end while the new one is still held, so the
    // spinner checked next belongs to the newer load.
    advance(0.5);
    EXPECT_EQ(UIViewControllerLoad::hintType(*single), QBHintTypeLoading);
    service->releaseHeld();
    ASSERT_TRUE(waitForAnswer(*single));
    EXPECT_EQ(UIViewControllerLoad::hintType(*single), QBHintTypeNone);
    EXPECT_EQ(rows(*single), (std::vector<long>{1, 3}));
    EXPECT_TRUE(QBToast::visibleToasts().empty());

    // A failed first page says nothing was found and toasts the reason.
    service->enqueue(namePath, FakeReply::envelope({}, -4, "服务繁忙"));
    ASSERT_TRUE(driver->type(single->searchBar()->searchField(), "x"));
    ASSERT_TRUE(waitForAnswer(*single));
    EXPECT_EQ(UIViewControllerLoad::hintType(*single), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("服务繁忙"));

    // The end of the table brings the next page; a teacher it repeats is not listed twice.
    const auto people = demoPeople();
    // The two pages overlap in the second person: 2 rows, then 2 more of which one is known, make
    // the 3 rows awaited below.
    service->enqueue(namePath, FakeReply::envelope(listReply({people[0], people[1]}, true)));
    service->enqueue(namePath, FakeReply::envelope(listReply({people[1], people[2]}, false)));
    ASSERT_TRUE(driver->deleteBackward(single->searchBar()->searchField(), 1));
    ASSERT_TRUE(waitForAnswer(*single));
    EXPECT_EQ(rows(*single), (std::vector<long>{1, 2}));
    auto footer = ui::InfiniteScrollingView::of(*single->tableView());
    ASSERT_TRUE(footer);
    // Asks for the next page as reaching the end of the table would, without a scroll gesture.
    footer->triggerInfiniteScrolling();
    ASSERT_TRUE(loop().runUntil([&] { return rows(*single)[1] == 3; }));
    // The offset is the one the first page answered, its two items, and the keyword is repeated so
    // that the page continues the same search.
    EXPECT_EQ(service->requestsTo(namePath).back().json->at("offset"), 2);
    EXPECT_EQ(service->requestsTo(namePath).back().json->at("key"), "em");
}

TEST_F(SearchTeacherScreensTest, RowsShowHoursAndTapsOpenPeopleCoursesAndNothingElse) {
    struct Hours {
        int64_t seconds;
        const char* text;
    };
    auto cell = MVSearchTeacherNameCell::cell();
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->separatorTopHidden());
    EXPECT_FALSE(cell->separatorBottomHidden());
    // Seconds are divided by 3600: 12960 gives 3.6, with one decimal. 433440 gives 120.4 but is
    // shown as a whole 120, while zero keeps its decimal as 0.0.
    for (const auto& h : std::vector<Hours>{{12960, "授课3.6小时"}, {433440, "授课120小时"}, {0, "授课0.0小时"}}) {
        auto teacher = MVTeacherModel::create();
        teacher->duration = h.seconds;
        cell->setCellWithTeacher(teacher, "x");
        EXPECT_EQ(cell->durationLabel()->text(), h.text);
    }
    // A teacher without a person (or none at all) still makes a row.
    cell->setCellWithTeacher(nullptr, "x");
    EXPECT_EQ(cell->nameLabel()->attributedText()->string(), "");
    auto sign = MVSearchTeacherSignCell::cell();
    sign->setCellWithTeacher(MVTeacherModel::create(), "x");
    EXPECT_EQ(sign->signLabel()->attributedText()->string(), "");

    auto screen = openSearch();
    // Filling the model directly gives known rows without a search: a teacher in section 1, a
    // spacer in section 2 and a course in section 7.
    auto& model = *screen->searchTeacherModel();
    model.teacherNameList = teachers(1);
    auto course = ScreensTitleCourse::create();
    course->title = "Phonics";
    model.courseNameList = {course};
    auto& table = *screen->tableView();
    // Headers and spacers do nothing.
    screen->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(0, 0));
    screen->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(0, 2));
    EXPECT_EQ(navigation->topViewController(), screen);
    screen->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(0, 7));
    // The tap is handed to the shared course source, which records the title and pushes nothing,
    // so the search screen is still on top for the next tap.
    EXPECT_EQ(courses->opened, (std::vector<std::string>{"Phonics"}));
    screen->didSelectRowAtIndexPath(table, ui::IndexPath::forRow(0, 1));
    driver->settle();
    EXPECT_NE(navigation->topViewController(), screen);
}

// Positions count UTF-16 units. The flag is two letters of two units each, at 2 to 5, and "songs"
// starts at 25, so the plain cut would be at 5, in the middle of the second letter. The text must
// start at 2 instead, keeping the whole flag.
TEST_F(SearchTeacherScreensTest, ABroughtForwardIntroductionStartsOnAWholeCharacter) {
    // The match starts at unit 25: the cut 20 units before it falls inside the flag's second letter.
    const std::string sign = "ab🇺🇸 loves phonics and songs";
    service->on(apiPath(MVSearchTeacherModel::kPath), [sign](const ReceivedRequest&) {
        return FakeReply::envelope(
            {{"ent", {{"sign", {{"data", listReply({searchedPerson(9, "Flag", sign)}, false)}}}}}});
    });
    auto screen = openSearch();
    ASSERT_TRUE(driver->type(screen->searchBar()->searchField(), "songs"));
    ASSERT_TRUE(waitForAnswer(*screen));
    driver->settle();
    auto row = std::dynamic_pointer_cast<MVSearchTeacherSignCell>(cellAt(*screen, 4, 0));
    ASSERT_TRUE(row);
    const auto& shown = *row->signLabel()->attributedText();
    EXPECT_EQ(shown.string(), "...🇺🇸 loves phonics and songs");
    ASSERT_EQ(shown.runs().size(), 2u);
    EXPECT_EQ(shown.runs()[1].attributes.color, MVPalette::kGreen);
    // The run's location and length are UTF-16 units while the string is UTF-8, so a plain substr
    // would cut at the wrong bytes. With the dots and the flag in front, "songs" starts at 3 + 23
    // = 26.
    EXPECT_EQ(platform::utf16::substring(shown.string(), shown.runs()[1].location, shown.runs()[1].length), "songs");
    ASSERT_FALSE(screenshot("discovery_search_flag").empty());
}

TEST_F(SearchTeacherScreensTest, RegistryOpensBothScreens) {
    registerDiscoveryScreens();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSearchTeacherController>(
        MVScreenRegistry::makeScreen(MVSearchTeacherController::kClassName)));
    // The registry takes the group as a number, and 2 stands for introductions.
    auto single = std::dynamic_pointer_cast<MVSearchTeacherSingleController>(
        MVScreenRegistry::makeScreen(MVSearchTeacherSingleController::kClassName, {{"keyword", "Em"}, {"type", 2}}));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->keyword(), "Em");
    EXPECT_EQ(single->type(), MVSearchTypeTeacherSign);
    // A number outside the groups, a number given as text and a missing type each yield no screen,
    // rather than one with a default group.
    for (const json& arguments : {json{{"type", 0}}, json{{"type", 4}}, json{{"type", "2"}}, json::object()})
        EXPECT_FALSE(MVScreenRegistry::makeScreen(MVSearchTeacherSingleController::kClassName, arguments));
}
