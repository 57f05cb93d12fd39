// The official course page against the loopback fake: its rows, the free-trial rule and the bar, the choosers,
// the favourite switch, the buy and trial failures and the reload after a call.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCoursePhotoCell.h"
#include "CourseUI/MVOfficialCourseDetailController.h"
#include "CourseUI/MVOfficialCourseLevelTableViewCell.h"
#include "CourseUI/MVOfficialCourseSelectLevelController.h"
#include "CourseUI/MVSelectTeacherController.h"
#include "MediaUI/MVPhotoBrowserHelper.h"

#include "Call/MVCallManager.h"
#include "Chat/MVChatShareContent.h"
#include "Course/MVCourseRequest.h"
#include "Discovery/MVUserCell.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Cell/MVTitleButtonTableViewCell.h"
#include "Interface/Cell/MVTitleDetailTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "Interface/Rows/MVTitleAvatarDetailTableViewCell.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "support/NotificationRecorder.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"
#include "support/TitleContrast.h"

#include "platform/NotificationCenter.h"
#include "ui/CollectionView.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Runs the official course page and its two choosers against canned replies from a loopback
// service. A test sets the replies with answerDetail and answerTeachers, calls open, which pushes
// the page and waits for its data, then works the rows, buttons or alert blocks and reads back
// labels, toasts and the requests the service recorded. Replies have to be in place before open,
// because the page sends its requests as it loads. Table-driven tests pop to the root between
// cases, so each case gets a new page over the home screen.
constexpr char kOfficialDetail[] = "ugc/curriculum/detail";
constexpr char kOfficialTeachers[] = "ugc/curriculum/official/teachers";
constexpr char kOfficialBuyers[] = "ugc/curriculum/buyone";
constexpr char kOfficialServicer[] = "ugc/curriculum/onlineservice/get";
constexpr char kOfficialBuy[] = "ugc/curriculum/buy";
constexpr char kOfficialCollect[] = "ugc/curriculum/collect";

using Page = MVOfficialCourseDetailController;

// Keeps the page under test in pageScreen, which the helpers below read. SetUp answers the
// teachers, buyers and customer service requests; the course detail has no default here, so a test
// sets it before it opens the page.
class OfficialCourseTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        // The same id that purchase() gives as the buyer.
        account->midValue = 100001;
        answerTeachers({3100, 3101});
        service->on(apiPath(kOfficialBuyers), FakeReply::envelope(page(json::array(), false)));
        // One entry is needed, because open waits until the page has a servicer.
        service->on(apiPath(kOfficialServicer),
                    FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 1}, {"name", "客服"}}})}}}}));
    }

    void TearDown() override {
        // Drops the test's own reference first, so the page is not kept alive past the base
        // fixture's teardown.
        pageScreen.reset();
        CourseUITest::TearDown();
    }

    // One page of a list reply. The entries of a braced list are evaluated from left to right, so
    // the size is read before items is moved away: two teachers give an offset of 2. Putting
    // "items" first would make the offset that of a moved-from value.
    static json page(json items, bool more) {
        return {{"ent", {{"offset", static_cast<int64_t>(items.size())}, {"more", more}, {"items", std::move(items)}}}};
    }

    // Teachers are named after their ids, 3100 becoming "T3100", and all have status 1, which the
    // status dot test relies on. Calling it again changes the answer for later requests, which is
    // how a test tells a reloaded list from the one it had.
    void answerTeachers(const std::vector<int64_t>& ids, bool more = false) {
        json items = json::array();
        for (auto id : ids)
            items.push_back({{"user_info", {{"id", id}, {"name", "T" + std::to_string(id)}}}, {"status", 1}});
        service->on(apiPath(kOfficialTeachers), FakeReply::envelope(page(items, more)));
    }

    // An official course of 199 yuan with the levels and intro pictures given; buyinfo when given.
    void answerDetail(json info, std::optional<json> buyinfo = std::nullopt) {
        json base = {{"kid", 6001},    {"uid", 0},          {"ctype", 1},  {"title", "Starter English"},
                     {"price", 19900}, {"duration", 12000}, {"period", 0}, {"text", "从零开始。"}};
        // A call with {} passes a null value, and update throws on anything but an object. With an
        // object, its top-level keys replace the defaults and the rest stay: {"price", 29950}
        // changes the price and leaves the title and the type.
        if (info.is_object())
            base.update(info);
        json ent = {{"info", base}};
        // Without a purchase the key is left out altogether rather than sent as null.
        if (buyinfo)
            ent["buyinfo"] = *buyinfo;
        // The people the reply joins: the course's teacher only when it names one.
        json users = json::array();
        // With the default uid of 0 the list stays empty, so the reply names no teacher and a
        // teacher preset on the page has nothing to replace it.
        if (base.value("uid", int64_t{0}) != 0)
            users.push_back({{"id", base.value("uid", int64_t{0})}, {"name", "Lily"}});
        service->on(apiPath(kOfficialDetail), FakeReply::envelope({{"ent", ent}, {"ext", {{"users", users}}}}));
    }

    // Ids 1 and 2 are the ones a purchase can match; the tests use 9 for a level that is not in
    // the list.
    static json levels() {
        return json::array({{{"clid", 1}, {"name", "入门"}, {"desc", "Letters."}},
                            {{"clid", 2}, {"name", "基础"}, {"desc", "Short talks."}}});
    }

    // A deal type of 0 is bought time and 1 is a trial. left counts seconds, so 600 shows as 10
    // minutes on the bar. The default level 0 matches neither entry of levels(), which leaves the
    // level unchosen.
    static json purchase(int64_t dealType, int64_t left, int64_t level = 0) {
        return {{"sid", 77},    {"kid", 6001},       {"buyer", 100001}, {"stype", dealType},
                {"left", left}, {"duration", 12000}, {"clid", level}};
    }

    // Opens the page over the home screen and waits for the detail and the lists.
    std::shared_ptr<Page> open(int64_t channel = MVCourseEntryChannelDefault,
                               std::shared_ptr<MVTeacherModel> preset = nullptr) {
        pageScreen = Page::initWithCourseId(6001);
        // The channel and the preset teacher are set before the push, because the detail request
        // carries the channel and the preset has to be there when the reply is applied.
        pageScreen->setChannel(channel);
        if (preset)
            pageScreen->setSelectedTeacher(preset);
        push(pageScreen);
        // Waits in two stages. While the hint says loading, nothing else is looked at. After that,
        // any hint other than none means the page failed and ends the wait at once; a page that
        // loaded must also have both list replies and its servicer. Waiting for the lists of a
        // failed page would run to the time limit.
        EXPECT_TRUE(loop().runUntil([&] {
            if (UIViewControllerLoad::hintType(*pageScreen) == QBHintTypeLoading)
                return false;
            // A failed page asks for no lists.
            return UIViewControllerLoad::hintType(*pageScreen) != QBHintTypeNone ||
                   (pageScreen->courseTeacherListModel()->response() &&
                    pageScreen->courseStudentListModel()->response() && pageScreen->servicer());
        }));
        driver->runUntilIdle();
        // Lays the window out now, so that tests can read frames and labels straight after open.
        window->layoutIfNeeded();
        return pageScreen;
    }

    long rows(long section) { return pageScreen->numberOfRowsInSection(*pageScreen->tableView(), section); }
    // Asks the page itself for the cell instead of the table, so the row need not be scrolled into
    // view. A cell of another type comes back as null.
    template <class T> std::shared_ptr<T> row(long section) {
        return std::dynamic_pointer_cast<T>(pageScreen->cellForRowAtIndexPath(*pageScreen->tableView(), {section, 0}));
    }
    // Calls the row's selection handler directly, without a touch, so it works for rows outside
    // the visible part.
    void select(long section) { pageScreen->didSelectRowAtIndexPath(*pageScreen->tableView(), {section, 0}); }
    std::string callTitle() { return pageScreen->bnCall()->titleForState(ui::ControlStateNormal).value_or(""); }

    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }
    void settle() {
        driver->settle();
        window->layoutIfNeeded();
    }

    // The alert of the newest live helper, or null when there is none. Tests keep the pointer and
    // compare it later: the same pointer means that no new alert was raised.
    static std::shared_ptr<QBAlertView> lastAlert() {
        auto helpers = QBAlertViewHelper::liveHelpers();
        return helpers.empty() ? nullptr : helpers.back()->alertView();
    }

    std::shared_ptr<Page> pageScreen;
};

// ---- choosers

TEST(SelectTeacherGrid, ItemSizesFollowTheScreen) {
    // A plain test without the fixture, since the size follows from the width and the pad flag
    // alone. Four pad tiles of 190 take 760 of 768 points; three phone tiles take 369 of 375, or
    // 315 of 320.
    const struct {
        double width;
        bool pad;
        ui::Size size;
    } cases[] = {{768, true, {190, 228}}, {375, false, {123, 169}}, {320, false, {105, 144}}};
    for (const auto& c : cases)
        EXPECT_EQ(MVSelectTeacherController::itemSizeForScreenWidth(c.width, c.pad), c.size) << c.width;
}

TEST_F(OfficialCourseTest, TheLevelChooserMarksByIdRunsItsBlockOnEveryTapAndStaysOpen) {
    std::vector<std::shared_ptr<MVCourseLevelModel>> levels;
    for (int64_t id : {1, 2, 3}) {
        auto level = MVCourseLevelModel::create();
        level->levelId = id;
        level->title = "L" + std::to_string(id);
        // The third level gets a brief of 300 letters against 10 for the others, for the row
        // height comparison below.
        level->brief = std::string(id == 3 ? 300 : 10, 'b');
        levels.push_back(level);
    }
    auto chooser = MVOfficialCourseSelectLevelController::initWithCourseLevels(levels);
    push(chooser);
    // Fetches the cells again on each call, so the marks are read from the chooser's current state
    // and not from cells kept from before.
    auto checks = [&] {
        std::vector<bool> marks;
        for (long i = 0; i < 3; ++i)
            marks.push_back(std::dynamic_pointer_cast<MVOfficialCourseLevelTableViewCell>(
                                chooser->cellForRowAtIndexPath(*chooser->tableView(), {0, i}))
                                ->checked());
        return marks;
    };
    EXPECT_EQ(title(*chooser), "课程级别");
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
    // A level of another list, equal by id, is found.
    auto preset = MVCourseLevelModel::create();
    // Only the id is filled in, so a comparison by object or by title would not find this level.
    preset->levelId = 2;
    chooser->setSelectedLevel(preset);
    EXPECT_EQ(chooser->selectedIndex(), 1u);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
    // A long brief makes a taller row.
    auto shortRow = std::dynamic_pointer_cast<MVOfficialCourseLevelTableViewCell>(chooser->sections()[0][0]);
    auto longRow = std::dynamic_pointer_cast<MVOfficialCourseLevelTableViewCell>(chooser->sections()[0][2]);
    EXPECT_GT(longRow->cellHeight(), shortRow->cellHeight());
    // The button takes no touches itself, so a tap on it counts as a tap on the row.
    EXPECT_FALSE(longRow->selectButton()->isUserInteractionEnabled());

    settle();
    std::vector<int64_t> chosen;
    chooser->setSelectBlock(
        [&](const std::shared_ptr<MVCourseLevelModel>& level) { chosen.push_back(level->levelId); });
    // The same row is tapped twice, and the second tap must reach the block although the level is
    // already chosen. A chooser that ignored an unchanged choice would leave a single 3 in chosen.
    ASSERT_TRUE(driver->tap(chooser->tableView()->cellForRowAtIndexPath({0, 2}))) << driver->lastError();
    settle();
    ASSERT_TRUE(driver->tap(chooser->tableView()->cellForRowAtIndexPath({0, 2}))) << driver->lastError();
    settle();
    EXPECT_EQ(chosen, (std::vector<int64_t>{3, 3}));
    // The preset's mark on the second row has moved to the third, so one row is marked at a time.
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(top(), chooser);
    EXPECT_FALSE(screenshot("official_level_chooser").empty());
}

TEST_F(OfficialCourseTest, TheTeacherChooserReloadsTheHostsListFromTheFirstPageAndMarksByMid) {
    auto list = MVCourseTeacherListModel::initWithCourseId(6001);
    // The host's list starts with one teacher, 9, who is missing from the later reply, so the old
    // content can be told from the new.
    answerTeachers({9});
    bool asked = false;
    ASSERT_TRUE(loop().runUntil([&] {
        // The predicate runs many times; the flag makes it send the request on the first run
        // alone.
        if (!asked) {
            asked = true;
            list->getListAtFirst(true, {}, {});
        }
        return list->list().size() == 1;
    }));
    // Changed before the chooser is pushed, as the push starts the reload. The reply says there is
    // more, which the footer check further down needs.
    answerTeachers({3100, 3101}, true);

    auto chooser = MVSelectTeacherController::initWithCourseTeacherListModel(list);
    auto preset = MVTeacherModel::create();
    preset->mid = 3101;
    chooser->setSelectedTeacher(preset);
    std::vector<int64_t> chosen;
    chooser->setTeacherSelectBlock([&](const std::shared_ptr<MVTeacherModel>& t) { chosen.push_back(t->mid); });
    push(chooser);
    // Two entries mean that the old teacher was replaced; appending the new page to the old one
    // would give three. The offset of 0 in the last request confirms that it asked from the start.
    ASSERT_TRUE(loop().runUntil([&] { return list->list().size() == 2; }));
    settle();
    EXPECT_EQ(service->requestsTo(apiPath(kOfficialTeachers)).back().json->at("offset"), 0);
    EXPECT_EQ(title(*chooser), "选择老师");
    // The preset, a bare teacher of the same id, is marked.
    EXPECT_EQ(chooser->selectedIndex(), 1u);
    auto grid = chooser->collectionView();
    auto item = [&](long i) {
        // The grid is laid out before a cell is asked for, so that changes made since the last
        // pass have their cells.
        grid->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVUserCell>(grid->cellForItemAtIndexPath({0, i}));
    };
    ASSERT_TRUE(item(0) && item(1));
    EXPECT_FALSE(item(0)->selectFlagIconButton()->isSelected());
    EXPECT_TRUE(item(1)->selectFlagIconButton()->isSelected());
    EXPECT_TRUE(item(0)->enableSelect());
    EXPECT_TRUE(footerShown(grid));

    // Choosing the chosen teacher again runs the block again; the chooser stays for its host to close.
    item(1)->selectFlagIconButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Three taps give three calls, 3101 twice and then 3100, and after the last one the chooser
    // holds the first teacher.
    item(1)->selectFlagIconButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    item(0)->selectFlagIconButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    settle();
    EXPECT_EQ(chosen, (std::vector<int64_t>{3101, 3101, 3100}));
    EXPECT_EQ(chooser->selectedTeacher(), list->list()[0]) << "the list's own object, not a copy";
    EXPECT_EQ(top(), chooser);

    // A status for a listed teacher changes its dot; one for another teacher changes nothing.
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(3101, 2);
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(4242, 3);
    driver->runUntilIdle();
    EXPECT_EQ(item(1)->statusView()->status(), 2);
    EXPECT_EQ(item(0)->statusView()->status(), 1);

    // A preset that the list does not hold marks nothing.
    auto stranger = MVTeacherModel::create();
    stranger->mid = 4242;
    chooser->setSelectedTeacher(stranger);
    // The failed lookup also clears the mark that the last tap had put on the first teacher.
    EXPECT_EQ(chooser->selectedIndex(), MVSelectTeacherController::kNotFound);
    EXPECT_FALSE(item(0)->selectFlagIconButton()->isSelected());
    EXPECT_FALSE(item(1)->selectFlagIconButton()->isSelected());
    EXPECT_FALSE(screenshot("official_teacher_chooser").empty());
}

// ---- the page

TEST_F(OfficialCourseTest, TheFreeTrialAndTheBarFollowThePurchase) {
    // The trial is offered when there are teachers to choose from and there is either no purchase
    // or a trial with more than 30 seconds left; 31 and 30 stand on the two sides of that limit.
    // The bar turns into a call button only for bought time that is not used up, and it shows
    // whole minutes rounded down: 659 seconds are 10 minutes and 59 seconds, shown as 10. The
    // booking button comes with the call button, the customer service button with the sale.
    const struct {
        const char* name;
        std::optional<json> buyinfo;
        std::vector<int64_t> teachers;
        bool trial;
        const char* callTitle;
        bool reserveShown;
        bool servicerShown;
    } cases[] = {
        {"no purchase", std::nullopt, {3100}, true, "购买课程(￥199)", false, true},
        {"a trial with 31 s left", purchase(1, 31), {3100}, true, "购买课程(￥199)", false, true},
        {"a trial with 30 s left", purchase(1, 30), {3100}, false, "购买课程(￥199)", false, true},
        {"a used-up purchase", purchase(0, 0), {3100}, false, "购买课程(￥199)", false, true},
        {"a purchase with time left", purchase(0, 659), {3100}, false, "呼叫(剩余10分钟)", true, false},
        {"no teachers to choose", std::nullopt, {}, false, "购买课程(￥199)", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both replies are set before the page opens, and the teachers' reply is set for each case
        // because the last case empties it.
        answerDetail({}, c.buyinfo);
        answerTeachers(c.teachers);
        open();
        EXPECT_EQ(pageScreen->canFreeTrial(), c.trial);
        EXPECT_EQ(callTitle(), c.callTitle);
        EXPECT_EQ(!pageScreen->bnReserve()->isHidden(), c.reserveShown);
        EXPECT_EQ(!pageScreen->bnServicer()->isHidden(), c.servicerShown);
        auto titleRow = row<MVTitleButtonTableViewCell>(Page::SectionTitle);
        EXPECT_EQ(titleRow->titleLabel()->text(), "Starter English");
        // The trial button in the title row has to agree with canFreeTrial, so the rule cannot
        // change in one place alone.
        EXPECT_EQ(titleRow->button()->isHidden(), !c.trial);
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OfficialCourseTest, RowsTakeTheirTeacherLevelAndPicturesFromTheDetail) {
    // A teacher preset by the opener stays when the course names none; the purchase's level is chosen.
    auto preset = teacher(3101, "Emma");
    // The avatars feed the header's slide show, while the picture row reads the separate
    // "pictures" key; that is why the picture section stays empty here. The purchase names level
    // 2, which levels() calls "基础".
    answerDetail({{"levels", levels()},
                  {"avatars",
                   json::array({{{"origin", pictureUrl()}}, {{"origin", pictureUrl()}}, {{"origin", pictureUrl()}}})}},
                 purchase(0, 600, 2));
    open(MVCourseEntryChannelTeacherPage, preset);
    EXPECT_EQ(service->requestsTo(apiPath(kOfficialDetail)).front().json->at("channel"), 11);
    // Compares the pointers: the page keeps the opener's own teacher object. With a teacher
    // chosen, the row that leads to the choice gives way to the chosen teacher's row.
    EXPECT_EQ(pageScreen->selectedTeacher(), preset);
    EXPECT_EQ(rows(Page::SectionTeachers), 0);
    ASSERT_EQ(rows(Page::SectionChosenTeacher), 1);
    EXPECT_EQ(row<MVTitleAvatarDetailTableViewCell>(Page::SectionChosenTeacher)->detailLabel()->text(), "更换");
    ASSERT_EQ(rows(Page::SectionLevel), 1);
    EXPECT_EQ(row<MVTitleDetailTableViewCell>(Page::SectionLevel)->detailLabel()->text(), "基础");
    EXPECT_EQ(rows(Page::SectionPictures), 0);
    EXPECT_EQ(rows(Page::SectionRatingHeader) + rows(Page::SectionRatings) + rows(Page::SectionRatingFooter), 0);
    // The number of sections is fixed; a part with nothing to show keeps its section with no rows,
    // so section numbers do not shift.
    EXPECT_EQ(pageScreen->numberOfSectionsInTableView(*pageScreen->tableView()), 14);
    // Three intro pictures: 1/3, then 2/3 as the header moves on by itself.
    EXPECT_FALSE(pageScreen->pageLabel()->isHidden());
    EXPECT_EQ(pageScreen->pageLabel()->text(), "1/3");
    // Moves the loop's clock just past one interval, so the slide show advances once without a
    // real wait.
    loop().advance(SlideShow::kDefaultAutoPlayInterval + 1);
    driver->runUntilIdle();
    EXPECT_EQ(pageScreen->pageLabel()->text(), "2/3");
    const double width = 375;
    // The header keeps the ratio of 250 to 375, which makes it 250 points high at this width.
    EXPECT_DOUBLE_EQ(pageScreen->detailView()->frame().height(), width * 250 / 375);
    EXPECT_DOUBLE_EQ(pageScreen->maskLayer()->startPoint().y, 0.75);
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("official_course_bought").empty());
    navigation->popToRootViewControllerAnimated(false);
    settle();

    // A course with a teacher replaces the preset; a level id no level has leaves "未选择"; one picture hides
    // the count; no levels, no level row.
    answerDetail({{"uid", 3100}, {"avatars", json::array({{{"origin", pictureUrl()}}})}}, purchase(0, 600, 9));
    answerTeachers({});
    open(MVCourseEntryChannelTeacherPage, teacher(3101, "Emma"));
    ASSERT_TRUE(pageScreen->selectedTeacher());
    // The detail names 3100 as the course's teacher, which wins over the preset 3101 even though
    // the teachers' list is empty.
    EXPECT_EQ(pageScreen->selectedTeacher()->mid, 3100);
    EXPECT_EQ(rows(Page::SectionLevel), 0);
    EXPECT_FALSE(pageScreen->selectedLevel());
    EXPECT_TRUE(pageScreen->pageLabel()->isHidden());
    navigation->popToRootViewControllerAnimated(false);
    settle();

    // The same unknown level id 9 as before, but this time the course has levels, so the row is
    // there and shows that none is chosen.
    answerDetail({{"levels", levels()}}, purchase(0, 600, 9));
    answerTeachers({});
    open();
    EXPECT_EQ(row<MVTitleDetailTableViewCell>(Page::SectionLevel)->detailLabel()->text(), "未选择");
    // Neither a teacher list nor a chosen teacher: no teacher rows.
    EXPECT_EQ(rows(Page::SectionTeachers) + rows(Page::SectionChosenTeacher), 0);
    EXPECT_FALSE(screenshot("official_course_plain").empty());
}

// The page count sits on the pictures' foot: it reads on a white picture as on a dark one.
TEST_F(OfficialCourseTest, ThePageCountStandsOutFromPaleAndDarkPictures) {
    struct Case {
        const char* name;
        ui::Rgba8 colour;
    };
    for (const auto& c : {Case{"white", testing_support::kWhite}, Case{"black", ui::Rgba8{0, 0, 0, 255}}}) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/img/") + c.name + ".png";
        // A picture of a single colour, so the ground under the label is known and the contrast
        // does not depend on where the label lands.
        const auto bytes = ui::Image::fromPixels(120, 120, std::vector<ui::Rgba8>(120 * 120, c.colour))->pngData();
        service->on(path, FakeReply::bytes(bytes.value_or(""), "image/png"));
        // Two pictures are needed, because the count is hidden for a single one.
        answerDetail({{"avatars", json::array({{{"origin", service->url(path)}}, {{"origin", service->url(path)}}})}},
                     purchase(0, 600, 2));
        open();
        ASSERT_FALSE(pageScreen->pageLabel()->isHidden());
        EXPECT_EQ(pageScreen->pageLabel()->text(), "1/2");
        // The pictures must have arrived before the contrast is measured, or the label would be
        // judged against whatever stands in their place.
        waitForPictures(*driver, window);
        const auto shot = testing_support::screenshotPath(std::string("official_course_count_") + c.name + ".png");
        auto contrast = home_test::contrastUnder(*driver, *pageScreen->pageLabel(), shot);
        ASSERT_TRUE(contrast);
        EXPECT_GE(*contrast, 3.0);
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OfficialCourseTest, ThePadAndTheLanguageSetTheTitleColumnAndTheHeader) {
    // Widths of the title column for the four pairings of device and language.
    const struct {
        double width;
        bool pad;
        bool chinese;
        double titleWidth;
    } cases[] = {{375, false, true, 61}, {375, false, false, 64}, {768, true, true, 73}, {768, true, false, 75}};
    answerDetail({});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.chinese ? " zh" : " en"));
        // Screen and language are set before the page opens, so that it is built with them.
        useScreen(c.width, c.pad);
        setChinese(c.chinese);
        open();
        EXPECT_DOUBLE_EQ(pageScreen->titleLabelAlignWidth(), c.titleWidth);
        // The header grows with the width: 375 gives 250 and 768 gives 512.
        EXPECT_DOUBLE_EQ(pageScreen->detailView()->frame().height(), c.width * 250 / 375);
        EXPECT_EQ(row<MVTitleAvatarDetailTableViewCell>(Page::SectionTeachers)->titleLabelWidthCt()->constant(),
                  c.titleWidth);
        if (c.pad && c.chinese) {
            // The chooser's tiles on the pad: four to a row.
            select(Page::SectionTeachers);
            settle();
            auto chooser = std::dynamic_pointer_cast<MVSelectTeacherController>(top());
            ASSERT_TRUE(chooser);
            // The two teachers come from the reply set in SetUp; the grid is read once both have
            // arrived.
            ASSERT_TRUE(loop().runUntil([&] { return chooser->collectionView()->numberOfItemsInSection(0) == 2; }));
            settle();
            auto item = chooser->collectionView()->cellForItemAtIndexPath({0, 0});
            ASSERT_TRUE(item);
            EXPECT_EQ(item->frame().size, (ui::Size{190, 228}));
            EXPECT_FALSE(screenshot("official_teacher_chooser_pad").empty());
            navigation->popViewControllerAnimated(false);
            settle();
            EXPECT_FALSE(screenshot("official_course_pad").empty());
        }
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
    // The last case leaves English on, while the texts expected elsewhere in these tests are
    // Chinese.
    setChinese(true);
}

TEST_F(OfficialCourseTest, PicturesShowInFullOnlyToABuyer) {
    json pictures = json::array();
    // The number added to each origin keeps the five addresses distinct, although they lead to the
    // same picture.
    for (int i = 0; i < 5; ++i)
        pictures.push_back({{"tiny", pictureUrl()}, {"origin", pictureUrl() + "?" + std::to_string(i)}});
    // Without bought time the browser gets 3 of the 5 pictures, and a trial counts as not bought
    // even with 600 seconds left.
    const struct {
        const char* name;
        std::optional<json> buyinfo;
        size_t browsed;
        bool opensAll;
    } cases[] = {{"no purchase", std::nullopt, 3, false},
                 {"a trial", purchase(1, 600), 3, false},
                 {"a purchase with time left", purchase(0, 600), 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerDetail({{"pictures", pictures}}, c.buyinfo);
        open();
        ASSERT_EQ(rows(Page::SectionPictures), 1);
        auto cell = row<MVCoursePhotoCell>(Page::SectionPictures);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->showAllPhotos(), c.opensAll);
        pageScreen->photoClickedAtCell(*cell, 1);
        ASSERT_TRUE(pageScreen->photoBrowserHelper());
        ASSERT_TRUE(pageScreen->photoBrowserHelper()->urls());
        EXPECT_EQ(pageScreen->photoBrowserHelper()->urls()->size(), c.browsed);
        // The browser is closed before the row is selected, so that the next check sees what the
        // row opens and not the browser.
        pageScreen->photoBrowserHelper()->dismiss();
        settle();
        select(Page::SectionPictures);
        driver->runUntilIdle();
        // A buyer's tap on the row leads to another screen; for the others the page stays on top
        // and a toast tells them to buy first.
        if (c.opensAll) {
            EXPECT_NE(top(), pageScreen);
        } else {
            EXPECT_EQ(top(), pageScreen);
            EXPECT_EQ(lastToast(), "购买后才能看到全部哦");
        }
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OfficialCourseTest, ChoosingFromTheRowsKeepsTheChoiceAndTellsTheService) {
    // Bought time without a level, so that choosing one later changes the purchase.
    answerDetail({{"levels", levels()}}, purchase(0, 600));
    service->on(apiPath("ugc/curriculum/buy/update"), FakeReply::envelope({}));
    open();
    ASSERT_EQ(rows(Page::SectionTeachers), 1);
    // The row shows how many teachers there are to choose from, here the two from SetUp.
    EXPECT_EQ(row<MVTitleAvatarDetailTableViewCell>(Page::SectionTeachers)->detailLabel()->text(), "2");
    // The chooser loads the page's list again from its first page, which replaces the teachers it held.
    const QBModel* stale = pageScreen->courseTeacherListModel()->list().front().get();
    select(Page::SectionTeachers);
    settle();
    auto chooser = std::dynamic_pointer_cast<MVSelectTeacherController>(top());
    ASSERT_TRUE(chooser);
    ASSERT_EQ(chooser->courseTeacherListModel(), pageScreen->courseTeacherListModel());
    // Page and chooser share one list that already holds two teachers, so the size alone cannot
    // show that the reload is done. A different first object does.
    ASSERT_TRUE(loop().runUntil([&] {
        const auto& list = chooser->courseTeacherListModel()->list();
        return list.size() == 2 && list.front().get() != stale;
    }));
    settle();
    chooser->collectionView()->layoutIfNeeded();
    auto item = std::dynamic_pointer_cast<MVUserCell>(chooser->collectionView()->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(item);
    item->selectFlagIconButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    settle();
    // The chooser does not close itself; the page closes it once the choice is made.
    EXPECT_EQ(top(), pageScreen);
    ASSERT_TRUE(pageScreen->selectedTeacher());
    EXPECT_EQ(pageScreen->selectedTeacher()->mid, 3101);
    EXPECT_EQ(rows(Page::SectionTeachers), 0);
    EXPECT_EQ(rows(Page::SectionChosenTeacher), 1);
    // The first choice of a teacher does not touch the purchase; a level choice does.
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/buy/update")).empty());

    select(Page::SectionLevel);
    settle();
    auto levelChooser = std::dynamic_pointer_cast<MVOfficialCourseSelectLevelController>(top());
    ASSERT_TRUE(levelChooser);
    ASSERT_TRUE(driver->tap(levelChooser->tableView()->cellForRowAtIndexPath({0, 0})));
    settle();
    EXPECT_EQ(top(), pageScreen);
    EXPECT_EQ(row<MVTitleDetailTableViewCell>(Page::SectionLevel)->detailLabel()->text(), "入门");
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/curriculum/buy/update")).empty(); }));
    // The update carries the new level together with the teacher chosen earlier, so the teacher
    // who was not sent at first reaches the service here.
    const auto update = *service->requestsTo(apiPath("ugc/curriculum/buy/update")).back().json;
    EXPECT_EQ(update.at("clid"), 1);
    EXPECT_EQ(update.at("tuid"), 3101);
}

TEST_F(OfficialCourseTest, AFailedFavouriteIsPutBackAndTheMenuOffersTheSameItem) {
    answerDetail({});
    open();
    // Opens the menu, copies the titles and closes it again without animation, so no sheet stays
    // on screen for the steps that follow.
    auto menuTitles = [&] {
        pageScreen->onMore();
        auto helpers = QBActionSheetHelper::liveHelpers();
        std::vector<std::string> titles;
        for (const auto& item : helpers.back()->items())
            titles.push_back(item->title());
        helpers.back()->actionSheet()->dismissWithClickedButtonIndex(0, false);
        settle();
        return titles;
    };
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"分享", "收藏", "取消"}));
    // Recording starts before the request that fails, so a notification sent for it would show up
    // in the count below.
    testing_support::NotificationRecorder favourites{kNotificationFavorite};
    service->on(apiPath(kOfficialCollect), FakeReply::envelope({}, 3, "收藏失败了"));
    pageScreen->onFavorite();
    // Checked before the loop runs, so the reply cannot have arrived: the flag changes with the
    // tap. The wait on the next line then sees it put back.
    EXPECT_TRUE(pageScreen->course()->isFavorite) << "flipped at once";
    ASSERT_TRUE(loop().runUntil([&] { return !pageScreen->course()->isFavorite; }));
    EXPECT_EQ(lastToast(), "收藏失败了");
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"分享", "收藏", "取消"}));

    service->on(apiPath(kOfficialCollect), FakeReply::envelope({}));
    pageScreen->onFavorite();
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "收藏成功"; }));
    EXPECT_TRUE(pageScreen->course()->isFavorite);
    EXPECT_EQ(service->requestsTo(apiPath(kOfficialCollect)).back().json->at("channel"), 10);
    // Two requests were sent and one notification came, with the new state in its user info so
    // that listeners need not ask for it.
    ASSERT_EQ(favourites.count(kNotificationFavorite), 1u) << "only the request that went through tells";
    const auto* state = platform::userInfoValue<bool>(favourites.notifications()[0].userInfo, "isFavorite");
    ASSERT_TRUE(state);
    EXPECT_TRUE(*state);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"分享", "取消收藏", "取消"}));
}

TEST_F(OfficialCourseTest, SharingHandsTheCourseToTheShareController) {
    answerDetail({});
    open();
    pageScreen->onShare();
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(shares[0].offersChat);
    // The share is offered to chats and carries its content directly, with no page.
    EXPECT_FALSE(shares[0].page);
    EXPECT_EQ(shares[0].content->shareTitle(), "禾鸥官方课程");
    EXPECT_EQ(shares[0].content->shareUrlWithBaseUrl("https://s"),
              "https://s/vosel/web/share/course_new/course.html?id=" + std::to_string(pageScreen->course()->courseId));
    // The content has to be a chat share as well, and the detail's type of 1 makes it the message
    // type for official courses.
    const auto* card = dynamic_cast<const MVChatShareContent*>(shares[0].content.get());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->chatMessageType(), MVCourseInfoModel::kChatMessageTypeOfficialCourseShare);
}

TEST_F(OfficialCourseTest, ADetailFailureShowsTheServicesWordOrNothing) {
    // Code 2 puts the service's message on the page itself. Code 3, further down, leaves the page
    // with the no-data hint and shows the message as a toast.
    service->on(apiPath(kOfficialDetail), FakeReply::envelope({}, 2, "课程已下架"));
    open();
    EXPECT_EQ(UIViewControllerLoad::hintType(*pageScreen), QBHintTypeShowMessage);
    EXPECT_EQ(UIViewControllerLoad::hintMessage(*pageScreen), "课程已下架");
    navigation->popToRootViewControllerAnimated(false);
    settle();
    service->on(apiPath(kOfficialDetail), FakeReply::envelope({}, 3, "稍后再试"));
    open();
    EXPECT_EQ(UIViewControllerLoad::hintType(*pageScreen), QBHintTypeNoData);
    EXPECT_EQ(lastToast(), "稍后再试");
}

TEST_F(OfficialCourseTest, APageLeftWhileItsTeachersListHangsIsReleased) {
    answerDetail({});
    service->on(apiPath(kOfficialTeachers), FakeReply::envelope(page(json::array(), false)).heldUntilReleased());
    // Opened by hand, because open would wait for the teachers' reply that is held back here.
    pageScreen = Page::initWithCourseId(6001);
    push(pageScreen);
    // The page is left only once the request is on its way, which is the state under test.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath(kOfficialTeachers)).empty(); }));
    std::weak_ptr<Page> left = pageScreen;
    navigation->popToRootViewControllerAnimated(false);
    // The navigation has let go of the page and this drops the test's own reference. If the
    // pending request still held the page, the weak pointer would not expire.
    pageScreen.reset();
    settle();
    EXPECT_TRUE(left.expired());
    // Lets the held request finish now that the page is gone, so it does not hang on into the
    // teardown.
    service->releaseHeld();
}

TEST_F(OfficialCourseTest, ALowBalanceOffersTheTopUpAndATrialOnlySaysWhy) {
    answerDetail({});
    open();
    service->on(apiPath(kOfficialBuy), FakeReply::envelope({}, 4, "余额不足"));
    ASSERT_TRUE(driver->tap(pageScreen->bnCall()));
    settle();
    auto confirm = lastAlert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥199购买课程，课程需在有效期内完成。");
    // Runs the button's block directly instead of tapping it. The alert that follows is recognised
    // by being a different object from the confirmation.
    confirm->rightButtonClickedBlock()();
    ASSERT_TRUE(loop().runUntil([&] { return lastAlert() && lastAlert() != confirm; }));
    auto topUp = lastAlert();
    EXPECT_EQ(topUp->titleLabel()->text(), "您的余额不足，请充值");
    const auto asked = *service->requestsTo(apiPath(kOfficialBuy)).back().json;
    // A type of 0 asks for a purchase; the trial further down sends 1 to the same path.
    EXPECT_EQ(asked.at("stype"), 0);
    EXPECT_EQ(asked.at("ctype"), 1);
    EXPECT_EQ(asked.at("tuid"), 0) << "a teacher is not needed to buy";
    topUp->rightButtonClickedBlock()();
    settle();
    // The top-up is presented over the page inside its own navigation, so it needs a button to
    // dismiss it.
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(pageScreen->presentedViewController());
    ASSERT_TRUE(presented);
    auto recharge = std::dynamic_pointer_cast<MVPlaceholderViewController>(presented->topViewController());
    ASSERT_TRUE(recharge);
    EXPECT_EQ(recharge->className(), "MVRechargeController");
    EXPECT_TRUE(recharge->showDismissButton());
    // The refused purchase leaves the page without a deal.
    EXPECT_FALSE(pageScreen->courseDealInfo());
    pageScreen->dismissViewControllerAnimated(false);
    settle();

    // The trial with a chosen teacher: code 4 is only a toast, and no call starts.
    pageScreen->setSelectedTeacher(teacher(3100, "Lily"));
    // Alerts from the steps above may still be live, so the count is taken now and compared
    // afterwards instead of being expected to be zero.
    const size_t alerts = QBAlertViewHelper::liveHelpers().size();
    pageScreen->onFreeTrial();
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "余额不足"; }));
    EXPECT_EQ(service->requestsTo(apiPath(kOfficialBuy)).back().json->at("stype"), 1);
    EXPECT_EQ(QBAlertViewHelper::liveHelpers().size(), alerts);
    EXPECT_EQ(MVCallManager::sharedManager()->status(), 0);
    EXPECT_FALSE(pageScreen->courseDealInfo());
}

// A double tap buys once, and the confirmation names the cents the purchase takes while the bar lists the price
// in whole yuan.
TEST_F(OfficialCourseTest, OnePurchaseAtATimeConfirmedWithTheExactAmount) {
    // 29950 cents are 299 yuan and 50 cents: the bar drops the cents, the confirmation shows them.
    answerDetail({{"price", 29950}});
    open();
    EXPECT_EQ(callTitle(), "购买课程(￥299)");
    ASSERT_TRUE(driver->tap(pageScreen->bnCall()));
    settle();
    auto confirm = lastAlert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥299.50购买课程，课程需在有效期内完成。");
    EXPECT_FALSE(screenshot("official_course_confirm_cents").empty());
    // A second tap while the confirmation shows asks nothing more; once it is cancelled, a tap asks again.
    pageScreen->onCall();
    settle();
    EXPECT_EQ(lastAlert(), confirm);
    confirm->leftButtonClickedBlock()();
    // Cancelling has to clear the buying state, otherwise the page would refuse each later tap.
    EXPECT_FALSE(pageScreen->isBuying());
    pageScreen->onCall();
    settle();
    auto again = lastAlert();
    ASSERT_TRUE(again && again != confirm);

    // Nor while the purchase is on its way; its answer lets the next tap ask again.
    service->on(apiPath(kOfficialBuy), FakeReply::envelope({}, 9, "稍后再试").heldUntilReleased());
    again->rightButtonClickedBlock()();
    // Waits until the request has reached the service, where the reply is held, so the next tap
    // falls while the purchase is under way.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kOfficialBuy)).size() == 1; }));
    pageScreen->onCall();
    settle();
    EXPECT_EQ(lastAlert(), again);
    EXPECT_TRUE(pageScreen->isBuying());
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "稍后再试"; }));
    // A failed purchase clears the state as well. The count of one after that shows that the tap
    // made in between sent nothing.
    EXPECT_FALSE(pageScreen->isBuying());
    EXPECT_EQ(service->requestsTo(apiPath(kOfficialBuy)).size(), 1u);
    pageScreen->onCall();
    settle();
    EXPECT_NE(lastAlert(), again);
}

TEST_F(OfficialCourseTest, AfterACallTheDetailReloadsOnTheDefaultChannelIntoTheSamePurchase) {
    answerDetail({}, purchase(0, 600));
    open(MVCourseEntryChannelPurchased);
    // Kept to check afterwards that the reload fills in this same object, so whoever holds it sees
    // the new minutes.
    auto held = pageScreen->courseDealInfo();
    ASSERT_TRUE(held);
    EXPECT_EQ(callTitle(), "呼叫(剩余10分钟)");
    // Changed before the notification, since that is what makes the page ask again. 125 seconds
    // are two minutes and five seconds, shown as 2.
    answerDetail({}, purchase(0, 125));
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification, nullptr,
                                                       {{"old", int64_t{4}}, {"new", int64_t{0}}});
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kOfficialDetail)).size() == 2; }));
    ASSERT_TRUE(loop().runUntil([&] { return callTitle() == "呼叫(剩余2分钟)"; }));
    // The page was opened on the purchased channel, yet the reload goes out on channel 10, so the
    // channel of the first request is not reused.
    EXPECT_EQ(service->requestsTo(apiPath(kOfficialDetail)).back().json->at("channel"), 10);
    EXPECT_EQ(pageScreen->courseDealInfo(), held) << "merged into the page's own purchase";
    EXPECT_EQ(held->left, 125);
}

TEST_F(OfficialCourseTest, ACallOnACourseThatIsNotOfficialWithoutATeacherStartsNothing) {
    // The type of 0 makes the course not official, and the 600 seconds make the bar call instead
    // of sell.
    answerDetail({{"ctype", 0}}, purchase(0, 600));
    answerTeachers({});
    open();
    // Both conditions are checked before the tap: with no purchase the tap would lead to buying,
    // and with a teacher the call could start.
    ASSERT_TRUE(pageScreen->hasBuyCourse());
    ASSERT_FALSE(pageScreen->selectedTeacher());
    ASSERT_TRUE(driver->tap(pageScreen->bnCall()));
    driver->runUntilIdle();
    EXPECT_EQ(top(), pageScreen) << "no empty chooser";
    EXPECT_EQ(lastToast(), Page::kNoTeacherText);
    EXPECT_EQ(MVCallManager::sharedManager()->status(), 0);
}

} // namespace
