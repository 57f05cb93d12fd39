// The teacher's view of her students' targets: the card's height and explanation block, the 2n − 1 rows,
// showing an explanation whole by target id, the avatar and chat buttons, against the loopback fake; and Lily's
// students' targets on the demo service.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "TargetUI/MVAllStudentTargetListViewController.h"
#include "TargetUI/MVFinishedTargetsListController.h"
#include "TargetUI/MVStudentTargetCards.h"
#include "TargetUI/MVStudentTargetCell.h"
#include "TargetUI/MVTargetScreens.h"

#include "ChatUI/MVChatSingleController.h"
#include "Discovery/MVHomeTabSource.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Font.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks the card of a student's target and the screens that show it, from plain height sums up to
// taps in a phone window. The screen tests set a reply, call open to push the list and wait for
// its rows, then select or tap and read the cells, the heights or the navigation stack. The last
// two tests load from the demo service instead, which must be started before anyone signs in to
// it. Idiom and size of the main screen are shared state, so a test that changes them has to put
// them back.
constexpr char kTargetScreensSalt[] = "TgtScr33nSaltLm4Qw8z";
// Must stay longer than three lines on the phone card: the collapsed cases depend on it, and the
// height test asserts it first.
const std::string kLongBrief =
    "我想在暑假前能用英语介绍自己的家人和爱好，也想学会在餐厅点餐、在商店买东西和问路。我说话的时候很害羞，希望老师"
    "耐心地纠正我的发音，帮我把句子说得更长更完整。每周我可以上三次课，每次半小时。";

class StudentTargetsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The viewer is 3100; the demo tests replace this account when they sign in.
        account->switchTo(3100);
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        window = testing_support::makePhoneWindow();
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        registerTargetScreens();
    }
    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        // Stopped only after the screens that may load from it are gone. This also runs after
        // tests that never started it.
        demoService.stop();
        MVHomeTabSource::setShared(nullptr);
        ShellTest::TearDown();
    }

    static json targetJson(int64_t id, int64_t owner, const std::string& brief) {
        return {{"tid", id},        {"uid", owner},  {"category", 1},    {"subCategory", 11},
                {"duration", 5400}, {"text", brief}, {"ct", 1700000000}, {"state", 1}};
    }
    // Names students 7 and 8 only. Tests use owner 99 for a target whose student the reply leaves
    // out.
    static json ext() {
        return {{"categorys", json::array({{{"ccid", 1},
                                            {"title", "日常口语"},
                                            {"subCategorys", json::array({{{"csid", 11}, {"title", "生活会话"}}})}}})},
                {"users", json::array({{{"id", 7}, {"name", "Mia"}}, {{"id", 8}, {"name", "Tom"}}})}};
    }
    static json page(json items) {
        return {{"ent", {{"offset", items.size()}, {"more", false}, {"items", items}}}, {"ext", ext()}};
    }
    // expected counts targets, not rows: three targets mean waiting for five rows, because the
    // spacers count as rows.
    std::shared_ptr<MVAllStudentTargetListViewController> open(size_t expected) {
        auto screen = std::dynamic_pointer_cast<MVAllStudentTargetListViewController>(
            MVScreenRegistry::makeScreen(MVAllStudentTargetListViewController::kClassName));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        // Model and table are checked separately, as the list may be filled before the table shows
        // its rows. The model is tested for null first because the other conditions use it.
        EXPECT_TRUE(loop().runUntil([&] {
            return screen->studentAllTargetListModel() &&
                   screen->studentAllTargetListModel()->list().size() == expected &&
                   screen->tableView()->numberOfRowsInSection(0) ==
                       MVAllStudentTargetListViewController::rowCountForTargets(static_cast<long>(expected));
        }));
        driver->runUntilIdle();
        return screen;
    }
    void startDemo() { demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kTargetScreensSalt); }
    // Callers pass cate 2 for the teacher and 1 for the student.
    void signInDemo(const char* phone, int cate) { ASSERT_TRUE(testing_support::demoSwitchTo(*account, phone, cate)); }
    // Lays the window out first, so that the picture shows pending changes such as a card that has
    // just grown.
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    // Declared before demoService and so destroyed after it: the directory the service was started
    // on outlives the service.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(StudentTargetsTest, CardHeightFollowsTheExplanation) {
    const double line = ui::Font::systemFontOfSize(14).lineHeight();
    const double shortHeight = MVStudentTargetCell::briefLabelHeightWithText("短");
    const double longHeight = MVStudentTargetCell::briefLabelHeightWithText(kLongBrief);
    // The cases below make sense only if the two texts lie on either side of the three-line limit,
    // so this is asserted and not merely expected.
    ASSERT_LE(shortHeight, 3 * line);
    ASSERT_GT(longHeight, 3 * line);
    // The card is 122 high without an explanation. A long one that is cut adds three lines,
    // rounded up, plus 20 for the show-all label. With a line height of 16.8 that is 122 + 51 + 20
    // = 193. A short one ignores showAll, and a missing one counts like an empty one.
    struct Case {
        std::optional<std::string> brief;
        bool showAll;
        bool isLong;
        double height;
    } cases[] = {
        {std::nullopt, false, false, 122},
        {"", true, false, 122},
        {"短", false, false, 122 + std::ceil(shortHeight)},
        {"短", true, false, 122 + std::ceil(shortHeight)},
        {kLongBrief, false, true, 122 + std::ceil(3 * line) + 20},
        {kLongBrief, true, true, 122 + std::ceil(longHeight)},
    };
    // One cell serves all cases, as a reused cell would: the label shown for the fifth case must
    // be hidden again for the sixth.
    auto cell = MVStudentTargetCell::cell();
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        auto target = MVTargetModel::create();
        target->brief = c.brief;
        target->duration = 5400;
        EXPECT_EQ(MVStudentTargetCell::isBriefLongWithTarget(target), c.isLong);
        EXPECT_DOUBLE_EQ(MVStudentTargetCell::cellHeightWithTarget(target, c.showAll), c.height);
        cell->setCellWithTarget(target, c.showAll);
        const bool collapsed = c.isLong && !c.showAll;
        EXPECT_EQ(cell->showAllLabel()->isHidden(), !collapsed);
        // The label's height of 18 and its gap of 2 make up the 20 that the collapsed card adds;
        // all three must change together.
        EXPECT_DOUBLE_EQ(cell->showAllLabelHeightCt()->constant(), collapsed ? 18 : 0);
        EXPECT_DOUBLE_EQ(cell->briefLabelBottomCt()->constant(), collapsed ? 2 : 0);
        const double brief = cell->briefLabelHeightCt()->constant();
        // Three outcomes: a cut text gets exactly three lines, not rounded, an empty one 0, and
        // any other its own height rounded up, which is the card's height less 122.
        EXPECT_DOUBLE_EQ(brief, collapsed ? 3 * line : c.brief.value_or("").empty() ? 0 : c.height - 122);
        // The duration is 5400 seconds, or 1.5 hours; the label gives whole hours, rounded down to
        // 1.
        EXPECT_EQ(cell->durationLabel()->text(), "时长：1小时");
    }
}

TEST_F(StudentTargetsTest, OnAPadTheExplanationIsMeasuredInTheLargerFont) {
    // Has to be read before the idiom changes, or there would be no phone value left to compare
    // with.
    const double phoneLine = MVStudentTargetCell::briefLineHeight();
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    ui::Screen::main().setSize({768, 1024});
    const double padLine = MVStudentTargetCell::briefLineHeight();
    // The same size of 14 gives a taller line on the pad. The card must ask for the font anew and
    // not keep the phone's measure.
    EXPECT_DOUBLE_EQ(padLine, ui::Font::systemFontOfSize(14).lineHeight());
    EXPECT_GT(padLine, phoneLine);
    // The wider card holds the long explanation in three lines; a longer one is cut to three pad lines.
    auto target = MVTargetModel::create();
    target->brief = kLongBrief;
    const double measured = MVStudentTargetCell::briefLabelHeightWithText(kLongBrief);
    // Whether the text fits depends on the font's metrics, so the expected height follows the
    // measured one; the tripled text below forces the cut.
    EXPECT_DOUBLE_EQ(MVStudentTargetCell::cellHeightWithTarget(target, false),
                     measured > 3 * padLine ? 122 + std::ceil(3 * padLine) + 20 : 122 + std::ceil(measured));
    target->brief = kLongBrief + kLongBrief + kLongBrief;
    EXPECT_TRUE(MVStudentTargetCell::isBriefLongWithTarget(target));
    EXPECT_DOUBLE_EQ(MVStudentTargetCell::cellHeightWithTarget(target, false), 122 + std::ceil(3 * padLine) + 20);
    // The height scales with the screen's width: 768 × 154 / 375 is 315.392, against 154 on a
    // phone 375 wide.
    EXPECT_DOUBLE_EQ(MVStudentTargetUncreatedCell::cellSize().height, 768.0 * 154 / 375);
    // Later tests share this screen. The checks above are all of the kind that does not leave the
    // test, so these two lines run even after a failure.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
    ui::Screen::main().setSize({375, 667});
}

TEST_F(StudentTargetsTest, RowsAreCardsWithSpacersAndTapsShowAnExplanationWhole) {
    // Without targets there are no rows; the formula 2n − 1 would give −1.
    EXPECT_EQ(MVAllStudentTargetListViewController::rowCountForTargets(0), 0);
    EXPECT_EQ(MVAllStudentTargetListViewController::rowCountForTargets(1), 1);
    EXPECT_EQ(MVAllStudentTargetListViewController::rowCountForTargets(3), 5);

    const json items = json::array({targetJson(11, 7, kLongBrief), targetJson(12, 8, "短"), targetJson(13, 99, "")});
    service->on(apiPath("ugc/target/cate/list"), FakeReply::envelope(page(items)));
    auto screen = open(3);
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    // Target i sits in row 2i, so row 4 holds the third. Odd rows are spacers, and the rows 5 and
    // −1 lie outside the table; none of these has a target, written here as 0.
    struct Row {
        long row;
        int64_t targetId;
    } rows[] = {{0, 11}, {1, 0}, {2, 12}, {3, 0}, {4, 13}, {5, 0}, {-1, 0}};
    for (const auto& r : rows) {
        auto target = screen->targetAtRow(r.row);
        EXPECT_EQ(target ? target->targetId : 0, r.targetId) << r.row;
    }
    // Index paths are given as section and row, so this is row 1, a spacer, 3 high.
    EXPECT_DOUBLE_EQ(screen->heightForRowAtIndexPath(table, {0, 1}).value_or(0), 3);
    auto first = std::dynamic_pointer_cast<MVStudentTargetCell>(table.cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Mia");
    // The goals line joins the titles of subject and goal, both taken from the categorys of the
    // reply and not from the target.
    EXPECT_EQ(first->goalsLabel()->text(), "目标：日常口语 · 生活会话");
    EXPECT_FALSE(first->showAllLabel()->isHidden());
    screenshot("target-students-collapsed-phone");

    // The long explanation opens and closes; the short one and a spacer do nothing.
    const double collapsed = screen->heightForRowAtIndexPath(table, {0, 0}).value_or(0);
    // Selecting the card does the switching; the state is then read by target id, and the row's
    // height must follow it.
    screen->didSelectRowAtIndexPath(table, {0, 0});
    EXPECT_TRUE(screen->isShowAllBriefWithTargetId(11));
    EXPECT_GT(screen->heightForRowAtIndexPath(table, {0, 0}).value_or(0), collapsed);
    // Row 1 is a spacer and row 2 the short explanation. Neither may be recorded as open, though
    // opening the short one would not change its height.
    screen->didSelectRowAtIndexPath(table, {0, 1});
    screen->didSelectRowAtIndexPath(table, {0, 2});
    EXPECT_FALSE(screen->isShowAllBriefWithTargetId(12));
    driver->runUntilIdle();
    screenshot("target-students-expanded-phone");

    // A reload keeps it open: the state is kept by target id, not by row.
    service->on(apiPath("ugc/target/cate/list"),
                FakeReply::envelope(page(json::array({targetJson(12, 8, "短"), targetJson(11, 7, kLongBrief)}))));
    screen->loadHelper()->loadAtFirst();
    // Two targets give three rows instead of five, so the new count shows that the reload has
    // reached the table.
    ASSERT_TRUE(loop().runUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 3; }));
    EXPECT_TRUE(screen->isShowAllBriefWithTargetId(11));
    // Target 11 moved from row 0 to row 2 and is still measured as open there; a state kept by row
    // would have stayed with target 12.
    EXPECT_DOUBLE_EQ(screen->heightForRowAtIndexPath(table, {0, 2}).value_or(0),
                     MVStudentTargetCell::cellHeightWithTarget(screen->targetAtRow(2), true));
    screen->didSelectRowAtIndexPath(table, {0, 2});
    EXPECT_FALSE(screen->isShowAllBriefWithTargetId(11));
}

TEST_F(StudentTargetsTest, AvatarAndChatNeedAStudent) {
    // Owner 7 is among the users of the reply and 99 is not, which gives one card with a student
    // and one without.
    const json items = json::array({targetJson(11, 7, "短"), targetJson(13, 99, "")});
    service->on(apiPath("ugc/target/cate/list"), FakeReply::envelope(page(items)));
    auto screen = open(2);
    ASSERT_TRUE(screen);
    auto& table = *screen->tableView();
    // The card whose student the reply did not name: no name, and its buttons do nothing.
    auto ownerless = std::dynamic_pointer_cast<MVStudentTargetCell>(table.cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(ownerless);
    EXPECT_EQ(ownerless->nameLabel()->text(), "");
    // The handlers are called directly, so the check covers what they do without a student and
    // does not depend on a tap reaching the button.
    ownerless->onChat();
    ownerless->onAvatar();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);

    auto card = std::dynamic_pointer_cast<MVStudentTargetCell>(table.cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(card);
    // Here a real tap is sent, which also shows that the button can be reached and is connected to
    // its handler.
    ASSERT_TRUE(driver->tap(card->chatButton())) << driver->lastError();
    driver->settle();
    auto chat = std::dynamic_pointer_cast<MVChatSingleController>(navigation->topViewController());
    ASSERT_TRUE(chat);
}

TEST_F(StudentTargetsTest, NoTargetShowsTheNoDataHint) {
    service->on(apiPath("ugc/target/cate/list"), FakeReply::envelope(page(json::array())));
    auto screen = open(0);
    ASSERT_TRUE(screen);
    // With no targets expected, open may return before the reply has arrived, so the hint is
    // waited for separately.
    ASSERT_TRUE(loop().runUntil([&] { return driver->findViewWithText("目前没有学生目标") != nullptr; }));
}

TEST_F(StudentTargetsTest, LilySeesHerStudentsTargetsOnTheDemoService) {
    // The service has to be running before the sign-in, which is made against it.
    startDemo();
    signInDemo(demo::DemoAccounts::kDemoTeacherPhone, 2);

    // The demo student bought Lily's course; her two seeded targets are visible to Lily.
    auto screen = open(2);
    ASSERT_TRUE(screen);
    auto first = std::dynamic_pointer_cast<MVStudentTargetCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "演示学生");
    // Only that there is a goals line is checked; its wording belongs to the demo data.
    EXPECT_FALSE(first->goalsLabel()->text().empty());
    driver->runUntilIdle();
    screenshot("target-lily-students-phone");
}

TEST_F(StudentTargetsTest, TheStudentsCardsOnTheDemoService) {
    startDemo();
    signInDemo(demo::DemoAccounts::kDemoPhone, 1);

    // Her finished target, with its subject's cover.
    auto finished = std::dynamic_pointer_cast<MVFinishedTargetsListController>(
        MVScreenRegistry::makeScreen(MVFinishedTargetsListController::kClassName));
    ASSERT_TRUE(finished);
    navigation->pushViewController(finished, false);
    driver->settle();
    // The row is read right after this, so the table must have caught up with the model.
    ASSERT_TRUE(loop().runUntil([&] {
        return finished->finishedTargetsListModel()->list().size() == 1 &&
               finished->tableView()->numberOfRowsInSection(0) == 1;
    }));
    driver->runUntilIdle();
    auto row =
        std::dynamic_pointer_cast<MVTargetDetailTableViewCell>(finished->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    // The cover arrives after the row itself. Without this wait the picture could be taken with an
    // empty cover.
    ASSERT_TRUE(loop().runUntil([&] { return row->headView()->coverImageView()->image() != nullptr; }));
    EXPECT_EQ(row->headView()->progressLabel()->text(), "共10小时 完成100%");
    screenshot("target-demo-finished-phone");

    // Her open target on the teacher tab's card.
    navigation->popToRootViewControllerAnimated(false);
    auto source = MVHomeTabSource::shared();
    bool fetched = false;
    // The source has to hold the targets before it is asked for a cell, as the kind of card
    // depends on them.
    source->fetchTargets([&] { fetched = true; });
    ASSERT_TRUE(loop().runUntil([&] { return fetched; }));
    // This grid only hands out the cell and is never put in the window itself.
    auto grid = ui::View::create<ui::CollectionView>(ui::Rect{0, 64, 375, 603},
                                                     std::make_shared<ui::CollectionViewFlowLayout>());
    // The cell classes must be registered with the grid before targetCell can take a card from it.
    source->registerTargetCells(*grid);
    auto card = std::dynamic_pointer_cast<MVStudentTargetCreatedCell>(source->targetCell(*grid, {0, 0}, {}));
    ASSERT_TRUE(card);
    // No layout places the card here, so it gets its frame by hand, at the phone size of 375 by
    // 154.
    card->setFrame({0, 64, 375, 154});
    window->addSubview(card);
    window->layoutIfNeeded();
    ASSERT_TRUE(loop().runUntil([&] { return card->headView()->coverImageView()->image() != nullptr; }));
    EXPECT_EQ(card->headView()->progressLabel()->text(), "共20小时 完成12%");
    driver->runUntilIdle();
    screenshot("target-demo-card-phone");
}
