// The filter screen over the tag catalogue and the grid of one tag's teachers.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Discovery/MVDiscoveryScreens.h"
#include "Discovery/MVFilterTeacherController.h"
#include "Discovery/MVHomeFilterTeacherController.h"
#include "Discovery/MVLabelCell.h"
#include "Discovery/MVLabelHeadView.h"
#include "Discovery/MVUserCell.h"

#include "PeopleUI/MVFollowTeacherCell.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Sandbox.h"
#include "ui/CollectionView.h"
#include "ui/InfiniteScrolling.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Takes the place of the screen's opener. It copies every confirmed selection, so a test can count
// the confirmations and compare them later.
struct FilterRecorder : MVHomeFilterTeacherControllerDelegate {
    std::vector<MVSelectedLabels> confirmed;
    void okPressedWithSelectedLabels(MVHomeFilterTeacherController&, const MVSelectedLabels& selected) override {
        confirmed.push_back(selected);
    }
};

// Builds one tag of the catalogue. A tag without an id is the 不限 chip, which stands for no
// restriction in its group.
std::shared_ptr<MVUserLabelModel> label(std::optional<std::string> group, std::optional<std::string> id,
                                        std::string name) {
    auto label = MVUserLabelModel::create();
    label->groupName = std::move(group);
    label->labelID = std::move(id);
    label->name = std::move(name);
    return label;
}

// Three groups as the catalogue builds them: five ages, two accents and one group without tags.
std::shared_ptr<MVTeacherLabelListModel> catalogue() {
    auto model = MVTeacherLabelListModel::create();
    // The 不限 chip is item 0 of each group, so the digit in a tag's id is also its item number: a3
    // is item 3 of section 0, b2 item 2 of section 1. The third group has no name either, so a
    // selection has no key for it.
    model->groups = {
        {label("年龄", std::nullopt, "不限"), label("年龄", "a1", "3-6岁"), label("年龄", "a2", "7-12岁"),
         label("年龄", "a3", "初中"), label("年龄", "a4", "高中")},
        {label("口音", std::nullopt, "不限"), label("口音", "b1", "美音"), label("口音", "b2", "英音")},
        {label(std::nullopt, std::nullopt, "不限")},
    };
    return model;
}

// Puts the screens on a navigation stack in a phone window, where they are laid out and tapped as
// in the application. The filter screen takes its tags from catalogue(); the tag grid loads its
// teachers from the fake service.
class FilterScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        // A plain screen at the bottom of the stack, so that a tested screen can be popped again.
        home = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    void TearDown() override {
        // Taken down from the outside in: the driver works on the window, and the window shows the
        // navigation. All of them go before the base class ends what they were built on.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    std::shared_ptr<MVHomeFilterTeacherController> openFilter(MVSelectedLabels selection) {
        // The recorder is kept in the fixture, where a test reads what was confirmed and can let
        // it go while the screen is still open.
        delegate = std::make_shared<FilterRecorder>();
        auto screen = std::make_shared<MVHomeFilterTeacherController>(catalogue(), std::move(selection), delegate);
        navigation->pushViewController(screen, false);
        driver->settle();
        // Lays the grid out, so that its chips have cells when a test asks for them.
        window->layoutIfNeeded();
        return screen;
    }

    // Null if the item has no cell at present. Mind the order: section comes first here, while
    // forItem takes the item first.
    std::shared_ptr<MVLabelCell> chip(MVHomeFilterTeacherController& screen, long section, long item) {
        return std::dynamic_pointer_cast<MVLabelCell>(
            screen.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section)));
    }

    // Which chips of each section show as chosen, by name.
    std::vector<std::vector<std::string>> chosen(MVHomeFilterTeacherController& screen) {
        // Done before reading, because a chip without a cell would silently be missing from the
        // result.
        window->layoutIfNeeded();
        std::vector<std::vector<std::string>> sections;
        for (long section = 0; section < static_cast<long>(screen.teacherLabelList()->groups.size()); ++section) {
            // Added before the chips are looked at, so a section with nothing chosen keeps its
            // place as an empty list and the result lines up with the section numbers.
            sections.emplace_back();
            for (long item = 0; item < static_cast<long>(screen.teacherLabelList()->groups[section].size()); ++item)
                if (auto cell = chip(screen, section, item); cell && cell->isSelected())
                    sections.back().push_back(cell->textLabel()->text());
        }
        return sections;
    }

    // Pushed, with its first page answered; settled unless a toast is to be seen.
    std::shared_ptr<MVFilterTeacherController> openTagGrid(bool settle = true) {
        // The replies have to be queued before this call, since showing the screen sends the first
        // request. The wait ends when the loading hint is gone, which holds for a filled page, an
        // empty one and a failure alike.
        auto screen = std::make_shared<MVFilterTeacherController>(label("年龄", "a1", "3-6岁"));
        navigation->pushViewController(screen, false);
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        if (settle)
            driver->settle();
        window->layoutIfNeeded();
        return screen;
    }

    // One page of teachers with consecutive ids. The offset is the id after the last one, so
    // teachers(1, 9, true) ends with offset 10, where teachers(10, 3, false) goes on.
    static json teachers(int64_t first, int count, bool more) {
        json items = json::array();
        for (int i = 0; i < count; ++i) {
            const int64_t mid = first + i;
            // The tag's name alternates and the status runs through 1, 2, 3, so neighbouring tiles
            // differ. The first teacher of a page has status 1.
            json item = {{"user_info", {{"id", mid}, {"name", "Teacher " + std::to_string(mid)}}},
                         {"label", {{"label", "a1"}, {"name", i % 2 ? "3-6岁" : "自然拼读"}}},
                         {"status", 1 + i % 3}};
            // A promotional bar on one tile and the signed flag on another, to be seen in the picture.
            if (i == 0)
                item["colorbar"] = "新人特惠";
            if (i == 1)
                item["user_info"]["gov"] = 0x10000;
            items.push_back(std::move(item));
        }
        return {{"ent", {{"offset", first + count}, {"more", more}, {"items", items}}}};
    }

    std::string screenshot(const std::string& name) {
        // Pending layout would otherwise be missing from the picture. The result is empty if the
        // file could not be written, which callers assert against.
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<FilterRecorder> delegate;
};

} // namespace

TEST_F(FilterScreensTest, ChipWidthsFillTheRow) {
    struct Case {
        double width;
        std::vector<double> widths;
    };
    // The chips of a row touch and leave 15 on either side: 375 − 30 = 3 × 115 and 414 − 30 = 3 ×
    // 128. On 320 the remaining 290 does not divide by three, so the middle chip takes the rest:
    // 96 + 98 + 96.
    for (const auto& c : std::vector<Case>{{375, {115, 115, 115}}, {320, {96, 98, 96}}, {414, {128, 128, 128}}}) {
        SCOPED_TRACE(c.width);
        // Six indexes make two rows, which shows that the width depends on the column, index % 3,
        // and not on the row.
        for (long index = 0; index < 6; ++index)
            EXPECT_EQ(MVHomeFilterTeacherController::chipWidthForScreenWidth(c.width, index), c.widths[index % 3]);
    }
}

TEST_F(FilterScreensTest, LayoutPlacesGroupsChipsAndTheConfirmButton) {
    auto screen = openFilter({});
    const auto& grid = screen->collectionView();
    EXPECT_EQ(grid->numberOfSections(), 3);
    EXPECT_EQ(grid->numberOfItemsInSection(0), 5);
    EXPECT_EQ(grid->contentInset().top, 64);
    // As high as the confirm button at the bottom edge, so the last chips can be scrolled clear of
    // it.
    EXPECT_EQ(grid->contentInset().bottom, 48);

    // Rows of three and two, 35 high, 10 apart, 15 from the sides.
    std::vector<ui::Rect> frames;
    for (long item = 0; item < 5; ++item)
        frames.push_back(grid->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(item, 0))->frame);
    // Each chip starts where the one before it ends: 15, 15 + 115 = 130, 130 + 115 = 245, and the
    // row closes at 360, which is 15 short of the screen's 375.
    EXPECT_EQ(frames[0].origin.x, 15);
    EXPECT_EQ(frames[1].origin.x, 130);
    EXPECT_EQ(frames[2].origin.x, 245);
    EXPECT_EQ(frames[2].origin.x + frames[2].size.width, 360);
    EXPECT_EQ(frames[3].origin.x, 15);
    EXPECT_EQ(frames[4].origin.x, 130);
    // The height of a chip and the space between rows: 35 + 10 = 45.
    EXPECT_EQ(frames[3].origin.y - frames[0].origin.y, 45);
    EXPECT_EQ(frames[0].size.height, 35);

    auto header = [&](long section) {
        return grid->layoutAttributesForSupplementaryElementOfKind(ui::kCollectionElementKindSectionHeader,
                                                                   ui::IndexPath::forItem(0, section));
    };
    EXPECT_EQ(header(0)->frame.size.height, 45);
    EXPECT_EQ(header(1)->frame.size.height, 35);
    EXPECT_EQ(header(0)->frame.size.width, 375);
    auto head = std::dynamic_pointer_cast<MVLabelHeadView>(
        grid->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->textLabel()->text(), "年龄");

    // End images: the group's last chip closes the row even in the second column.
    EXPECT_EQ(MVLabelCell::leftImageNameWithIndex(3), "icon_label_left");
    // The right side needs the group's size as well as the index: 4 is the last of five, and 2
    // closes a full row. The left side needs the column alone: 3 % 3 = 0 opens a row, 4 % 3 = 1
    // does not.
    EXPECT_EQ(MVLabelCell::rightImageNameWithIndex(4, 5), "icon_label_right");
    EXPECT_EQ(MVLabelCell::leftImageNameWithIndex(4), "icon_label_mid_left");
    EXPECT_EQ(MVLabelCell::rightImageNameWithIndex(3, 5), "icon_label_mid_right");
    EXPECT_EQ(MVLabelCell::rightImageNameWithIndex(2, 5), "icon_label_right");

    ASSERT_TRUE(screen->bnOk());
    // Flush with the bottom of the 667-point screen, so it starts at 619 and spans the full width.
    EXPECT_EQ(screen->bnOk()->frame(), (ui::Rect{0, 667 - 48, 375, 48}));
    EXPECT_EQ(screen->bnOk()->currentTitle(), "筛选老师");
    EXPECT_TRUE(driver->findViewWithText("老师筛选"));
}

TEST_F(FilterScreensTest, ChoosingChipsKeepsOnePerGroupAndConfirmHandsTheCopyOver) {
    // The selection maps a group's name to one tag id. That is why a second choice in a group
    // replaces the first, and why 不限 is expressed by having no entry.
    auto screen = openFilter({{"口音", "b2"}});
    // A group without an entry in the selection shows its 不限 chip as chosen, and so does the group
    // that has no name.
    EXPECT_EQ(chosen(*screen), (std::vector<std::vector<std::string>>{{"不限"}, {"英音"}, {"不限"}}));
    auto chosenBefore = chip(*screen, 1, 2);
    EXPECT_EQ(chosenBefore->textLabel()->textColor(), MVPalette::kGreen);
    EXPECT_EQ(chip(*screen, 1, 1)->textLabel()->textColor(), MVPalette::kTextBody);

    // The selection starts as 口音 b2. These taps set 年龄 to a3, replace that by a4 and remove the
    // entry for 口音, which leaves 年龄 a4 alone.
    ASSERT_TRUE(driver->tap(chip(*screen, 0, 3)));
    ASSERT_TRUE(driver->tap(chip(*screen, 0, 4)));
    ASSERT_TRUE(driver->tap(chip(*screen, 1, 0)));
    // The group without tags stores nothing under a name.
    ASSERT_TRUE(driver->tap(chip(*screen, 2, 0)));
    EXPECT_EQ(chosen(*screen), (std::vector<std::vector<std::string>>{{"高中"}, {"不限"}, {"不限"}}));
    EXPECT_EQ(screen->selectedLabels(), (MVSelectedLabels{{"年龄", "a4"}}));

    ASSERT_FALSE(screenshot("discovery_filter_screen").empty());

    ASSERT_TRUE(driver->tap(screen->bnOk()));
    ASSERT_EQ(delegate->confirmed.size(), 1u);
    EXPECT_EQ(delegate->confirmed[0], (MVSelectedLabels{{"年龄", "a4"}}));
    // The screen stays until the delegate closes it.
    EXPECT_EQ(navigation->topViewController(), screen);

    // A gone delegate is not called.
    delegate.reset();
    // Called directly instead of through the button; the check is that it returns although the
    // recorder has been released.
    screen->onOk();
}

TEST_F(FilterScreensTest, NoGroupsMeansNoSections) {
    auto screen =
        std::make_shared<MVHomeFilterTeacherController>(MVTeacherLabelListModel::create(), MVSelectedLabels{}, nullptr);
    navigation->pushViewController(screen, false);
    driver->settle();
    EXPECT_EQ(screen->collectionView()->numberOfSections(), 0);
    // Section 4 does not exist. The data source has to answer 0 for it and not index past the end
    // of the groups.
    EXPECT_EQ(screen->numberOfItemsInSection(*screen->collectionView(), 4), 0);
}

TEST_F(FilterScreensTest, TagGridPagesTheTagsTeachersWithoutTouchingTheSavedList) {
    const std::string path = apiPath(MVRecommendUserListModel::kPath);
    // Replies are handed out in the order they were queued: the first for the page loaded on
    // opening, the second for the load-more.
    service->enqueue(path, FakeReply::envelope(teachers(1, 9, true)));
    service->enqueue(path, FakeReply::envelope(teachers(10, 3, false)));
    auto screen = openTagGrid();

    auto sent = service->requestsTo(path);
    ASSERT_EQ(sent.size(), 1u);
    // The tag's id travels in a list, although this screen has a single tag.
    EXPECT_EQ(sent[0].json->at("labels"), json{"a1"});
    EXPECT_EQ(sent[0].json->at("rank"), 0);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_TRUE(driver->findViewWithText("3-6岁"));
    const auto& grid = screen->collectionView();
    EXPECT_EQ(grid->numberOfItemsInSection(0), 9);
    auto size = grid->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(0, 0))->frame.size;
    EXPECT_EQ(size.width, 123);
    EXPECT_EQ(size.height, 169);
    ASSERT_FALSE(screenshot("discovery_tag_grid").empty());

    // The load-more control shows 0.1 s after the page, and the next page comes when it fires.
    auto footer = ui::InfiniteScrollingView::of(*grid);
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->showsInfiniteScrolling());
    footer->triggerInfiniteScrolling();
    // Nine and three make twelve: the next page is added to the first and does not replace it.
    ASSERT_TRUE(loop().runUntil([&] { return grid->numberOfItemsInSection(0) == 12; }));
    // Longer than the delay of 0.1 s after which the control is updated. The second page said that
    // no more follow, so the control is now hidden.
    advance(0.2);
    EXPECT_FALSE(footer->showsInfiniteScrolling());
    EXPECT_EQ(footer->state(), ui::InfiniteScrollingState::Stopped);

    // A status notice reaches the tile of that teacher.
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(1, 3);
    window->layoutIfNeeded();
    auto tile = std::dynamic_pointer_cast<MVUserCell>(grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(tile);
    // This teacher was loaded with status 1, so a 3 on the tile can only have come from the
    // notice.
    EXPECT_EQ(tile->statusView()->status(), 3);

    // The screen's own list never reached the home tab's file.
    advance(2);
    // The home tab's list is stored under this name in the documents folder. The time let pass
    // beforehand gives a delayed write the chance to show itself.
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::documents() / "MVRecommendUserListModel"));
}

TEST_F(FilterScreensTest, TouchedTileHighlightsAndTapOpensTheTeacherAfterAFailedLoadMore) {
    const std::string path = apiPath(MVRecommendUserListModel::kPath);
    // The first page announces more, so there is a next page to ask for; the reply after it is an
    // error carrying a message.
    service->enqueue(path, FakeReply::envelope(teachers(1, 3, true)));
    service->enqueue(path, FakeReply::envelope({}, -4, "没有更多"));
    auto screen = openTagGrid();
    const auto& grid = screen->collectionView();

    // A failed next page keeps the list and stops the spinner, and says why.
    auto footer = ui::InfiniteScrollingView::of(*grid);
    footer->triggerInfiniteScrolling();
    // Waits for the toast, because the number of items does not change on a failure and could not
    // mark the end of the request.
    ASSERT_TRUE(loop().runUntil([&] { return !QBToast::visibleToasts().empty(); }));
    EXPECT_EQ(footer->state(), ui::InfiniteScrollingState::Stopped);
    EXPECT_EQ(grid->numberOfItemsInSection(0), 3);
    driver->settle();

    auto tile = grid->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 0));
    ASSERT_TRUE(tile);
    auto point = driver->touchablePoint(tile);
    ASSERT_TRUE(point);
    // Pressed and lifted in separate steps instead of with tap(), so that the tile can be looked
    // at while the finger is down.
    ASSERT_TRUE(driver->touchDown(*point));
    // Holds the touch long enough for the highlight to appear.
    driver->advance(0.3);
    EXPECT_EQ(tile->backgroundColor(), ui::Color::fromHex(0xF5F5F5));
    ASSERT_TRUE(driver->touchUp());
    driver->settle();
    EXPECT_EQ(tile->backgroundColor(), ui::Color::whiteColor());
    // The tap pushed the teacher's page.
    EXPECT_NE(navigation->topViewController(), screen);
}

TEST_F(FilterScreensTest, TagWithoutTeachersSaysSoAndFailuresToast) {
    const std::string path = apiPath(MVRecommendUserListModel::kPath);
    // A successful answer without teachers, as opposed to the failure below: this one puts the
    // no-data hint on the screen.
    service->enqueue(path, FakeReply::envelope(teachers(1, 0, false)));
    auto empty = openTagGrid();
    EXPECT_EQ(UIViewControllerLoad::hintType(*empty), QBHintTypeNoData);
    EXPECT_TRUE(driver->findViewWithText("没有符合条件的老师"));
    advance(0.2);
    // Read after the control's delay has passed, since before that it would be hidden in any case.
    EXPECT_FALSE(ui::InfiniteScrollingView::of(*empty->collectionView())->showsInfiniteScrolling());
    navigation->popViewControllerAnimated(false);
    driver->settle();

    // A failed first page leaves no hint on the screen; the service's own message is shown as a
    // toast instead.
    service->enqueue(path, FakeReply::envelope({}, -4, "服务繁忙"));
    // Not settled, so that the toast is still up when it is looked for.
    auto failed = openTagGrid(false);
    EXPECT_EQ(UIViewControllerLoad::hintType(*failed), QBHintTypeNone);
    ASSERT_FALSE(QBToast::visibleToasts().empty());
    EXPECT_TRUE(driver->findViewWithText("服务繁忙"));
}

TEST_F(FilterScreensTest, TagGridTileSizeByDevice) {
    struct Case {
        double width;
        bool pad;
        ui::Size size;
    };
    // Phone tiles fit three to a row, 3 × 123 = 369 of 375. The pad's are narrow enough for five,
    // 5 × 151 = 755 of 768.
    for (const auto& c : std::vector<Case>{
             {375, false, {123, 169}}, {320, false, {105, 144}}, {414, false, {136, 186}}, {768, true, {151, 207}}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(MVFilterTeacherController::itemSizeForScreenWidth(c.width, c.pad), c.size);
    }
}

TEST_F(FilterScreensTest, RegistryOpensBothScreens) {
    // Has to come first: it gives the registry the names of both screens and changes which tile
    // MVFollowTeacherCell makes.
    registerDiscoveryScreens();
    // The followed-teacher grid takes the discovery tile from then on.
    auto tile = MVFollowTeacherCell::makeTeacherCell();
    ASSERT_TRUE(std::dynamic_pointer_cast<MVUserCell>(tile));
    auto teacher = MVTeacherModel::create();
    teacher->name = "Alice";
    MVFollowTeacherCell::fillTeacherCell(*tile, teacher, true);
    // The ASSERT on the tile's type above is what allows the unchecked cast here.
    EXPECT_EQ(std::static_pointer_cast<MVUserCell>(tile)->nameLabel()->text(), "Alice");

    auto grid = std::dynamic_pointer_cast<MVFilterTeacherController>(
        MVScreenRegistry::makeScreen("MVFilterTeacherController", {{"label", {{"label", "a1"}, {"name", "3-6岁"}}}}));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->teacherLabel()->labelID, "a1");
    // The label has to be an object with the tag's fields. For a bare text no screen is made, and
    // the registry returns null.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVFilterTeacherController", {{"label", "a1"}}));

    auto filter = std::dynamic_pointer_cast<MVHomeFilterTeacherController>(MVScreenRegistry::makeScreen(
        "MVHomeFilterTeacherController", {{"selectedLabels", {{"年龄", "a1"}, {"口音", 3}}}}));
    ASSERT_TRUE(filter);
    // An id that is not a text is left out on its own: 口音 with the number 3 disappears, while 年龄
    // keeps its a1.
    EXPECT_EQ(filter->selectedLabels(), (MVSelectedLabels{{"年龄", "a1"}}));
}
