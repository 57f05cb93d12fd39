// The teacher's tag requests, the editor's tag rows and its lists: optimistic changes undone one by one when
// the service refuses them, against the loopback fake.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "People/MVLabelRequest.h"
#include "PeopleUI/MVChangeLabelsController.h"
#include "PeopleUI/MVLabelScreens.h"
#include "PeopleUI/MVMyLabelsCell.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/kits/Analytics.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using Labels = MVChangeLabelsController::Labels;

// Tests the tag requests, the tag row cell and the tag editor against a faked service. An editor
// test first registers the replies, then opens the editor and waits for both the tag lists and the
// main tag. A tap changes the rows at once and sends a request; when the service refuses, the
// change is undone and the service's message appears as a toast. The refusal tests therefore look
// at the rows twice, right after the tap and again once the refusal has been handled.
json tagJson(const std::string& id, const std::string& name) {
    return {{"group", "风格"}, {"label", id}, {"name", name}};
}

// A tag without an id becomes a question mark, so the list keeps its length and the gap shows in a
// comparison.
std::vector<std::string> ids(const Labels& labels) {
    std::vector<std::string> found;
    for (const auto& label : labels)
        found.push_back(label->labelID.value_or("?"));
    return found;
}

class ChangeLabelsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    void TearDown() override {
        // Released from the outside in: the driver before the window it was made with, the window
        // before the screens it shows, and all of them before the base class tears down.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // The full list and the recommended list are fixed; only the own tags and the main tag vary.
    // Tag 101 is in both lists, while 202, 203 and 204 are recommended only, which is why adding
    // 202 makes the main tag row grow.
    void serveLists(const json& own, const json& first = tagJson("101", "耐心细致")) {
        const json all =
            json::array({tagJson("101", "耐心细致"), tagJson("102", "幽默风趣"), tagJson("201", "自然拼读")});
        const json recommended = json::array({tagJson("101", "耐心细致"), tagJson("202", "少儿口语"),
                                              tagJson("203", "英文绘本"), tagJson("204", "剑桥少儿英语")});
        service->on(apiPath("label/get"),
                    FakeReply::envelope({{"ent", {{"alllabels", all}, {"ulabels", own}, {"reclabels", recommended}}}}));
        service->on(apiPath("label/firstlabels/get"), FakeReply::envelope({{"ent", {{"label", first}}}}));
    }

    std::shared_ptr<MVChangeLabelsController> open() {
        auto editor = std::make_shared<MVChangeLabelsController>();
        navigation->pushViewController(editor, false);
        editor->view();
        // Lists and main tag come from two requests, so the end of the loading hint alone isn't
        // enough. The helper returns a value, which rules out ASSERT_TRUE; after a failed wait the
        // test still goes on with this editor.
        EXPECT_TRUE(loop().runUntil(
            [&] { return UIViewControllerLoad::hintType(*editor) != QBHintTypeLoading && editor->firstLabel(); }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
        return editor;
    }

    // Waits for the change's request to be answered and its reply handled.
    void answered(const std::string& suffix, size_t count) {
        // The count is the total for this path since the test began, not the number of new
        // requests, and it has to match exactly.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(suffix)).size() == count; }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    // The index is the position in the given row, not a tag id. In the recommended row served here
    // index 1 is tag 202.
    void tapTag(const std::shared_ptr<MVMyLabelsCell>& cell, size_t index) {
        auto button = cell->labelView()->lableButtonWithIndex(index);
        ASSERT_TRUE(button);
        // Sent straight to the button: a toast in the middle of the screen would take a real touch.
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        window->layoutIfNeeded();
    }

    // An older toast may still be up when a new one appears, so the refusal tests compare only the
    // last text.
    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }

    // Gives a null json when there was no request or it carried no JSON, so a missing field shows
    // up as a failed comparison in the test.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(ChangeLabelsTest, RequestsSendTheirPathsAndReadMissingPartsAsEmpty) {
    for (const char* path : {"label/add", "label/del", "label/firstlabels/set"})
        service->on(apiPath(path), FakeReply::envelope());
    int done = 0;
    std::vector<std::string> failures;
    // A failure counts as done too, so a refused add or removal still ends the wait below and is
    // then reported by the check on failures.
    auto fail = [&](const QBError& error) { failures.push_back(error.errMessage.value_or("")), ++done; };
    MVLabelRequest::addLabelWithLabelId(
        "202", [&] { ++done; }, fail);
    MVLabelRequest::removeLabelWithLabelId(
        "0202", [&] { ++done; }, fail);
    // The success callback is left empty, so success doesn't raise done for this call; the wait
    // below watches for its request instead.
    MVLabelRequest::setFirstLabelWithLabelId("101", {}, fail);
    ASSERT_TRUE(loop().runUntil(
        [&] { return done == 2 && service->requestsTo(apiPath("label/firstlabels/set")).size() == 1; }));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(lastBody("label/add")["label"], "202");
    EXPECT_EQ(lastBody("label/del")["label"], "0202") << "ids go back as the text they came as";
    EXPECT_EQ(lastBody("label/firstlabels/set")["label"], "101");
    EXPECT_EQ(lastBody("label/firstlabels/set")["op"], 1);

    // Missing lists and a missing main tag read as empty.
    service->on(apiPath("label/get"), FakeReply::envelope({{"ent", {{"ulabels", json::array({tagJson("7", "a")})}}}}));
    service->on(apiPath("label/firstlabels/get"), FakeReply::envelope({{"ent", json::object()}}));
    std::optional<std::vector<size_t>> sizes;
    std::shared_ptr<MVUserLabelModel> first;
    MVLabelRequest::getLabelsWithSuccess(
        [&](Labels all, Labels own, Labels rec) {
            sizes = {all.size(), own.size(), rec.size()};
        },
        fail);
    MVLabelRequest::getFirstLabelsuccess([&](std::shared_ptr<MVUserLabelModel> label) { first = label; }, fail);
    // The wait needs first to be set, so a reply without a main tag must still bring a model, one
    // whose id, name and group are unset.
    ASSERT_TRUE(loop().runUntil([&] { return sizes && first; }));
    EXPECT_EQ(*sizes, (std::vector<size_t>{0, 1, 0}));
    EXPECT_FALSE(first->labelID || first->name || first->groupName);
    EXPECT_FALSE(lastBody("label/firstlabels/get").contains("label"));

    // Takes the place of the reply registered above, so the same path now refuses and the failure
    // callback gets the service's message.
    service->on(apiPath("label/get"), FakeReply::envelope({}, -3, "无权限"));
    MVLabelRequest::getLabelsWithSuccess({}, fail);
    ASSERT_TRUE(loop().runUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<std::string>{"无权限"});
}

TEST_F(ChangeLabelsTest, TagRowGreysDisabledTagsAndMapsDeleteButtonsToTheirTag) {
    struct Delegate : MVMyLabelsCellDelegate {
        void labelClickedAtCell(MVMyLabelsCell&, const std::shared_ptr<MVUserLabelModel>& label) override {
            taps.push_back(label->labelID.value_or(""));
        }
        std::vector<std::string> taps;
    };
    auto delegate = std::make_shared<Delegate>();
    auto cell = MVMyLabelsCell::cell();
    auto make = [](const std::string& id, const std::string& name) {
        auto label = MVUserLabelModel::create();
        label->labelID = id;
        label->name = name;
        return label;
    };
    const Labels five = {make("1", "a"), make("2", "b"), make("3", "c"), make("4", "d"), make("5", "e")};
    // The disabled tag is found by id, whatever its name.
    cell->setCellWithLabels(five, {make("2", "renamed")}, true, delegate);
    auto skin = QBSkin::sharedManager();
    for (size_t i = 0; i < five.size(); ++i) {
        SCOPED_TRACE(i);
        auto button = cell->labelView()->lableButtonWithIndex(i);
        auto remove = cell->deleteButtonWithIndex(i);
        ASSERT_TRUE(button && remove);
        EXPECT_EQ(remove->tag(), static_cast<long>(i + 1001));
        EXPECT_FALSE(remove->isHidden());
        // The delete button sits at the tag's upper right corner. For a tag at x 10, y 20 and 60
        // wide it is at x 10 + 60 - 11 = 59 and y 20 - 7 = 13.
        EXPECT_DOUBLE_EQ(remove->frame().origin.y, button->frame().origin.y - 7);
        EXPECT_DOUBLE_EQ(remove->frame().origin.x, button->frame().origin.x + button->frame().size.width - 11);
        EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal),
                  skin->imageForKey(i == 1 ? "icon_label_background_hl" : "icon_label_background"));
    }
    // Index 1 is the greyed tag, so its tap is swallowed and only the ids 1 and 5 arrive.
    for (size_t i : {0, 1, 4})
        cell->labelView()->lableButtonWithIndex(i)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(delegate->taps, (std::vector<std::string>{"1", "5"}));
    delegate->taps.clear();

    // Fewer tags: the old delete buttons stay but are stale; without delete buttons asked for, none shows.
    cell->setCellWithLabels({five[0], five[1]}, {}, false, delegate);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(cell->deleteButtonWithIndex(i)->isHidden()) << i;
    // Button 3 no longer has a tag behind it and must do nothing. Button 1 still maps to the
    // second tag; that it is hidden doesn't matter, because the event is sent to it directly.
    cell->deleteButtonWithIndex(3)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    cell->deleteButtonWithIndex(1)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"2"});
    EXPECT_DOUBLE_EQ(MVMyLabelsCell::cellHeightWithLabels(five),
                     MVUserLabelsView::viewHeightWithLabels(five, 375) + 10);
}

TEST_F(ChangeLabelsTest, EditorShowsTheThreeRowsWithTheirDisabledTags) {
    serveLists(json::array({tagJson("101", "耐心细致"), tagJson("102", "幽默风趣")}));
    // The event list is shared and may already hold events, so only those from this index on are
    // looked at later.
    const size_t eventsBefore = platform::Analytics::shared().events().size();
    auto editor = open();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*editor)->title(), "标签");
    EXPECT_EQ(ids(editor->firstLabels()), (std::vector<std::string>{"101", "102", "201"}));
    EXPECT_EQ(ids(editor->userLabels()), (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(editor->firstLabel()->labelID, "101");
    EXPECT_EQ(editor->tableView()->contentInset().top, 64);
    EXPECT_EQ(editor->tableView()->contentInset().bottom, 15);

    auto& table = *editor->tableView();
    // Headings and tags alternate: rows 0, 2 and 4 are headings, and rows 1, 3 and 5 hold the
    // main, own and recommended tags.
    ASSERT_EQ(editor->numberOfRowsInSection(table, 0), 6);
    auto header = [&](long row) {
        return std::dynamic_pointer_cast<MVHeaderTableViewCell>(
                   editor->cellForRowAtIndexPath(table, ui::IndexPath::forRow(row, 0)))
            ->titleLabel()
            ->text();
    };
    EXPECT_EQ(header(0), "选择主标签(单选)");
    EXPECT_EQ(header(2), "我的标签(最多5个)");
    EXPECT_EQ(header(4), "推荐标签");
    for (long row : {0, 2, 4})
        EXPECT_EQ(editor->heightForRowAtIndexPath(table, ui::IndexPath::forRow(row, 0)), 35);

    // The main row disables the current main tag. The recommended row is given the whole list of
    // own tags to disable, even 102, which it doesn't contain.
    EXPECT_EQ(ids(editor->firstLabelsCell()->disableLabels()), std::vector<std::string>{"101"});
    EXPECT_TRUE(editor->firstLabelsCell()->deleteButtonWithIndex(0)->isHidden());
    EXPECT_FALSE(editor->userLabelsCell()->deleteButtonWithIndex(0)->isHidden());
    EXPECT_EQ(ids(editor->recommendLabelsCell()->disableLabels()), (std::vector<std::string>{"101", "102"}));

    // The current main tag and an own recommended tag are deaf to taps.
    tapTag(editor->firstLabelsCell(), 0);
    tapTag(editor->recommendLabelsCell(), 0);
    driver->runUntilIdle();
    EXPECT_TRUE(service->requestsTo(apiPath("label/firstlabels/set")).empty());
    EXPECT_TRUE(service->requestsTo(apiPath("label/add")).empty());

    std::vector<std::string> tags;
    const auto events = platform::Analytics::shared().events();
    for (size_t i = eventsBefore; i < events.size(); ++i)
        if (events[i].name == "t_change_tags_page")
            tags.push_back(events[i].attributes.value("tag", std::string()));
    // The page entry event is expected for only one of the three values given to forEdition; the
    // other two are empty lists.
    EXPECT_EQ(tags, forEdition(std::vector<std::string>{"页面进入"}, {}, {}));

    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("change_labels.png")));
}

TEST_F(ChangeLabelsTest, AddingStopsAtFiveAndARefusedAddIsTakenBack) {
    serveLists(json::array({tagJson("101", "耐心细致"), tagJson("102", "幽默风趣"), tagJson("201", "自然拼读"),
                            tagJson("301", "x"), tagJson("302", "y")}));
    service->on(apiPath("label/add"), FakeReply::envelope({}, -9, "标签不可用"));
    service->on(apiPath("label/del"), FakeReply::envelope());
    auto editor = open();
    // Tag 202 isn't an own tag yet, so it is the limit of five that stops it, before a request is
    // sent.
    tapTag(editor->recommendLabelsCell(), 1);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"最多只能添加5个标签"});
    EXPECT_EQ(editor->userLabels().size(), 5u);

    EXPECT_TRUE(service->requestsTo(apiPath("label/add")).empty());

    // Room for one: it shows at once and goes when refused.
    editor->userLabelsCell()->deleteButtonWithIndex(4)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    answered("label/del", 1);
    // Tag 302 has left the own row. The main row comes from the full list, which doesn't hold 302,
    // so it stays as it was.
    ASSERT_EQ(editor->userLabels().size(), 4u);
    EXPECT_EQ(ids(editor->firstLabels()), (std::vector<std::string>{"101", "102", "201"}));

    tapTag(editor->recommendLabelsCell(), 1);
    // The new tag goes to the end of both rows before the reply has been waited for.
    EXPECT_EQ(ids(editor->userLabels()), (std::vector<std::string>{"101", "102", "201", "301", "202"}));
    EXPECT_EQ(ids(editor->firstLabels()), (std::vector<std::string>{"101", "102", "201", "202"}));
    answered("label/add", 1);
    EXPECT_EQ(lastBody("label/add")["label"], "202");
    // The size going back to 4 is the sign that the refusal was handled; the main row must lose
    // 202 as well.
    ASSERT_TRUE(loop().runUntil([&] { return editor->userLabels().size() == 4; }));
    EXPECT_EQ(ids(editor->firstLabels()), (std::vector<std::string>{"101", "102", "201"}));
    EXPECT_EQ(toastTexts().back(), "标签不可用");
}

TEST_F(ChangeLabelsTest, RefusedRemovalPutsTheTagBackInBothRows) {
    serveLists(json::array({tagJson("101", "耐心细致"), tagJson("102", "幽默风趣"), tagJson("201", "自然拼读")}));
    service->on(apiPath("label/del"), FakeReply::envelope({}, -4, "删除失败"));
    auto editor = open();
    // By its delete button.
    editor->userLabelsCell()->deleteButtonWithIndex(1)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Both rows lose 102 at once, while the main tag 101 stays, since another tag was removed.
    EXPECT_EQ(ids(editor->userLabels()), (std::vector<std::string>{"101", "201"}));
    EXPECT_EQ(ids(editor->firstLabels()), (std::vector<std::string>{"101", "201"}));
    EXPECT_EQ(editor->firstLabel()->labelID, "101");
    answered("label/del", 1);
    EXPECT_EQ(lastBody("label/del")["label"], "102");
    ASSERT_TRUE(loop().runUntil([&] { return editor->userLabels().size() == 3; }));
    // Tag 102 returns to the middle, where it was, and not to the end as a newly added tag would.
    EXPECT_EQ(ids(editor->userLabels()), (std::vector<std::string>{"101", "102", "201"}));
    EXPECT_EQ(ids(editor->firstLabels()), (std::vector<std::string>{"101", "102", "201"}));
    EXPECT_EQ(toastTexts().back(), "删除失败");
}

TEST_F(ChangeLabelsTest, ChoosingTheMainTagShowsAtOnceAndARefusalRestoresThePrevious) {
    serveLists(json::array({tagJson("101", "耐心细致")}));
    service->on(apiPath("label/firstlabels/set"), FakeReply::envelope({}, -2, "设置失败"));
    auto editor = open();
    // Index 2 is tag 201, which isn't among the own tags, so the main tag may come from outside
    // them.
    tapTag(editor->firstLabelsCell(), 2);
    EXPECT_EQ(editor->firstLabel()->labelID, "201");
    EXPECT_EQ(ids(editor->firstLabelsCell()->disableLabels()), std::vector<std::string>{"201"});
    answered("label/firstlabels/set", 1);
    EXPECT_EQ(lastBody("label/firstlabels/set")["label"], "201");
    ASSERT_TRUE(loop().runUntil([&] { return editor->firstLabel()->labelID == "101"; }));
    EXPECT_EQ(toastTexts().back(), "设置失败");
}

TEST_F(ChangeLabelsTest, AFailedLoadLeavesTheRowsOnTheTipAndIsRegistered) {
    service->on(apiPath("label/get"), FakeReply::envelope({}, -1, "网络繁忙"));
    service->on(apiPath("label/firstlabels/get"), FakeReply::envelope({{"ent", {{"label", tagJson("101", "a")}}}}));
    registerLabelScreens();
    // The registry makes the screen from its name, so the registration above has to come first.
    auto screen =
        std::dynamic_pointer_cast<MVChangeLabelsController>(MVScreenRegistry::makeScreen("MVChangeLabelsController"));
    ASSERT_TRUE(screen);
    navigation->pushViewController(screen, false);
    screen->view();
    // The two replies may come in either order, so the wait asks for both the main tag that
    // succeeds and the toast for the refused lists.
    ASSERT_TRUE(loop().runUntil([&] { return screen->firstLabel() && !toastTexts().empty(); }));
    driver->runUntilIdle();
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"网络繁忙"});
    auto& table = *screen->tableView();
    // With no tags to show, the main and own rows hold a text cell in place of the tag cell.
    for (long row : {1, 3}) {
        auto tip = std::dynamic_pointer_cast<MVHeaderContentTableViewCell>(
            screen->cellForRowAtIndexPath(table, ui::IndexPath::forRow(row, 0)));
        ASSERT_TRUE(tip) << row;
        EXPECT_EQ(tip->contentLabel()->text(), "暂无标签，点击推荐标签添加…");
        EXPECT_GT(*screen->heightForRowAtIndexPath(table, ui::IndexPath::forRow(row, 0)), 30);
    }
    // The recommended row is left with only 10, the amount a tag row adds to the height of its
    // tags.
    EXPECT_EQ(screen->heightForRowAtIndexPath(table, ui::IndexPath::forRow(5, 0)), 10);
}
