/*
 * Exercises the hint layer, the overlay that tells the user a screen is loading, empty, offline or
 * has a message. The tests call the static functions of UIViewControllerLoad on a controller:
 * adding the layer to a parent view comes first, then setting a kind fills the layer or hides it.
 * They read the result back through the layer's view tree, mostly with contentOf and textOf. Some
 * cases use a bare platform controller and others an app base screen, because the controller can
 * supply its own content for a kind. Kind, layer and reload block are looked up by controller, so
 * the cases build a fresh one.
 */
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "Interface/InterfaceTest.h"

#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Hint = UIViewControllerLoad;
using HintViewTest = testing_support::InterfaceTest;

// The content the layer shows now: the one view centred in its container.
std::shared_ptr<ui::View> contentOf(const ui::ViewController& vc) {
    // Walks two levels down, from the layer to its container to the content. A missing layer, a
    // layer without a container and an empty container all give null, so callers can use null to
    // mean "nothing is shown".
    auto layer = Hint::hintView(vc);
    if (!layer || layer->subviews().empty() || layer->subviews().front()->subviews().empty())
        return nullptr;
    return layer->subviews().front()->subviews().front();
}

// Casting a null pointer yields null, so both missing content and content that is not a label,
// such as the spinner, come back as nullopt.
std::optional<std::string> textOf(const ui::ViewController& vc) {
    auto label = std::dynamic_pointer_cast<ui::Label>(contentOf(vc));
    return label ? std::optional<std::string>(label->text()) : std::nullopt;
}

// A plain platform screen: the hint layer serves it with the base content.
std::shared_ptr<ui::ViewController> plainScreen(const std::shared_ptr<ui::Window>& window) {
    // The background set below matters to the callers: the layer is expected to take its parent's
    // colour, and 0xF4F4F4 can be told apart from plain white.
    auto vc = std::make_shared<ui::ViewController>();
    window->setRootViewController(vc);
    vc->view()->setBackgroundColor(ui::Color::fromHex(0xF4F4F4));
    return vc;
}

// Takes one layer through the kinds in turn. As contentOf looks at the first subview, content left
// over from the previous kind would fail the next round.
TEST_F(HintViewTest, EachKindShowsItsContentCentred) {
    struct Case {
        int64_t kind;
        std::optional<std::string> text; // the label's text, or none for another view
        bool spinner;
    };
    // The platform controller supplies no content of its own, so these are the texts that the
    // layer falls back on. Kind 12 is passed as a bare number and is still expected to give a
    // label.
    const std::vector<Case> cases = {
        {QBHintTypeNoNetwork, "网络不给力，点击重新加载~", false},
        {QBHintTypeNoData, "没有数据", false},
        {QBHintTypeLoading, std::nullopt, true},
        {QBHintTypeShowMessage, "无显示信息", false},
        {12, "custom 12", false},
    };
    auto vc = plainScreen(window);
    Hint::addHintViewToSuperView(*vc, vc->view());
    // The layer is fetched once and kept, so the checks in the loop also need setHintType to reuse
    // this view instead of building another.
    auto layer = Hint::hintView(*vc);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isHidden()) << "hidden until a kind is set";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Hint::setHintType(*vc, c.kind);
        EXPECT_EQ(Hint::hintType(*vc), c.kind);
        EXPECT_FALSE(layer->isHidden());
        EXPECT_EQ(layer->backgroundColor(), ui::Color::fromHex(0xF4F4F4)) << "the parent's colour";
        auto content = contentOf(*vc);
        ASSERT_TRUE(content);
        EXPECT_EQ(textOf(*vc), c.text);
        if (c.spinner) {
            auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(content);
            ASSERT_TRUE(spinner);
            EXPECT_TRUE(spinner->isAnimating());
            EXPECT_EQ(spinner->frame().size, ui::Size(88, 88));
        }
        // The content's frame is relative to its container, so it is converted to the layer's
        // coordinates before the centres are compared. The tolerance of 0.5 allows for rounding to
        // whole points.
        const ui::Rect frame = content->convertRectTo(content->bounds(), layer.get());
        EXPECT_NEAR(frame.midX(), layer->bounds().midX(), 0.5);
        EXPECT_NEAR(frame.midY(), layer->bounds().midY(), 0.5);
    }
    // Clearing the kind must drop the content as well as hide the layer, so a spinner does not
    // stay behind in a hidden view.
    Hint::setHintType(*vc, QBHintTypeNone);
    EXPECT_TRUE(layer->isHidden());
    EXPECT_TRUE(layer->subviews().empty());
}

// Covers kinds that yield no content: the layer must still appear, take its parent's colour and
// block scrolling.
TEST_F(HintViewTest, KindsWithoutContentShowAnEmptyLayerThatStillStopsScrolling) {
    auto vc = plainScreen(window);
    auto scroll = ui::View::create<ui::ScrollView>(vc->view()->bounds());
    scroll->setBackgroundColor(ui::Color::fromHex(0xFFEEDD));
    vc->view()->addSubview(scroll);
    // The parent is now the scroll view and not the controller's view, so the expected colour is
    // the scroll view's 0xFFEEDD and no longer 0xF4F4F4.
    Hint::addHintViewToSuperView(*vc, scroll);
    for (int64_t kind : {7, 5, 9, -1}) {
        Hint::setHintType(*vc, kind);
        EXPECT_FALSE(Hint::hintView(*vc)->isHidden()) << kind;
        EXPECT_FALSE(contentOf(*vc)) << kind;
        EXPECT_EQ(Hint::hintView(*vc)->backgroundColor(), ui::Color::fromHex(0xFFEEDD)) << kind;
        EXPECT_FALSE(scroll->isScrollEnabled()) << kind;
    }
    // Scrolling is handed back when the kind is cleared. Without this step the list would stay
    // frozen after the hint is gone.
    Hint::setHintType(*vc, QBHintTypeNone);
    EXPECT_TRUE(scroll->isScrollEnabled());
}

// The second call arrives while the kind is already ShowMessage, so the text has to be refreshed
// even though the kind does not change. A missing message gives the same text as setting that kind
// directly.
TEST_F(HintViewTest, MessagesShowTheirTextOrAStandIn) {
    auto vc = plainScreen(window);
    Hint::addHintViewToSuperView(*vc, vc->view());
    Hint::changeHintTypeToShowMessage(*vc, std::string("老师不存在"));
    EXPECT_EQ(Hint::hintType(*vc), QBHintTypeShowMessage);
    EXPECT_EQ(textOf(*vc), "老师不存在");
    Hint::changeHintTypeToShowMessage(*vc, std::nullopt);
    EXPECT_EQ(textOf(*vc), "无显示信息");
}

// The kind is remembered apart from the layer: it reads back as Loading while hintView is still
// null, and a layout call in that state must do nothing.
TEST_F(HintViewTest, AKindSetBeforeTheLayerExistsBuildsNothing) {
    auto vc = plainScreen(window);
    Hint::setHintType(*vc, QBHintTypeLoading);
    EXPECT_EQ(Hint::hintType(*vc), QBHintTypeLoading);
    EXPECT_FALSE(Hint::hintView(*vc));
    Hint::layoutHintView(*vc); // nothing to place
}

// x = left − content inset left, y = top − content inset top, the parent's size less the margins.
TEST_F(HintViewTest, FrameFollowsMarginsAndTheScrollInset) {
    struct Case {
        const char* name;
        bool scroll;
        ui::EdgeInsets contentInset;
        ui::EdgeInsets margins;
        ui::Rect expected;
    };
    // With all margins {10, 20, 30, 40}, in the order top, left, bottom, right, x is 20, y is 10,
    // the width is 375 − 20 − 40 = 315 and the height 600 − 10 − 30 = 560. Under a bar with a top
    // margin of 44, y is 44 − 64 = −20 and the height 600 − 44 = 556: the content inset moves the
    // layer but does not shrink it.
    const std::vector<Case> cases = {
        {"plain view, top margin", false, {}, {100, 0, 0, 0}, {0, 100, 375, 500}},
        {"plain view, all margins", false, {}, {10, 20, 30, 40}, {20, 10, 315, 560}},
        {"table under a bar", true, {64, 0, 0, 0}, {}, {0, -64, 375, 600}},
        {"table under a bar, margins", true, {64, 0, 0, 0}, {44, 0, 0, 0}, {0, -20, 375, 556}},
        {"side insets", true, {0, 15, 0, 15}, {0, 15, 0, 15}, {0, 0, 345, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vc = plainScreen(window);
        std::shared_ptr<ui::View> parent;
        if (c.scroll) {
            auto scroll = ui::View::create<ui::ScrollView>(ui::Rect{0, 0, 375, 600});
            scroll->setContentInset(c.contentInset);
            parent = scroll;
        } else {
            parent = ui::View::create(ui::Rect{0, 0, 375, 600});
        }
        vc->view()->addSubview(parent);
        // Gives the parent some content before the layer arrives, so that being last among the
        // subviews shows the layer was put in front.
        parent->addSubview(ui::View::create(ui::Rect{0, 0, 10, 10}));
        Hint::addHintViewToSuperView(*vc, parent, c.margins);
        EXPECT_EQ(Hint::hintView(*vc)->frame(), c.expected);
        EXPECT_EQ(parent->subviews().back(), Hint::hintView(*vc)) << "in front of the content";
    }
}

// The block records the kind at the moment it runs, so finding Loading in the record proves the
// switch came first. Without a block the tap must still switch to Loading and nothing is recorded.
TEST_F(HintViewTest, ATapOnTheNoNetworkLayerShowsLoadingBeforeTheReloadRuns) {
    for (bool withBlock : {true, false}) {
        SCOPED_TRACE(withBlock);
        auto vc = plainScreen(window);
        driver->runUntilIdle();
        Hint::addHintViewToSuperView(*vc, vc->view(), {64, 0, 0, 0});
        std::vector<int64_t> seen;
        if (withBlock) {
            // The block is registered for this same controller, so it captures it weakly; a shared
            // pointer would let the block keep its own controller alive.
            std::weak_ptr<ui::ViewController> weak = vc;
            Hint::setReloadBlock(*vc, [weak, &seen] {
                if (auto self = weak.lock())
                    seen.push_back(Hint::hintType(*self));
            });
        }
        Hint::setHintType(*vc, QBHintTypeNoNetwork);
        auto label = driver->findViewWithText("网络不给力，点击重新加载~");
        ASSERT_TRUE(label);
        // The text lies under the layer's reload button; a tap on it, or anywhere else on the layer, reloads.
        ASSERT_TRUE(driver->tap(label->convertRectTo(label->bounds(), nullptr).center()));
        EXPECT_EQ(Hint::hintType(*vc), QBHintTypeLoading);
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::ActivityIndicatorView>(contentOf(*vc)));
        EXPECT_EQ(seen, withBlock ? std::vector<int64_t>{QBHintTypeLoading} : std::vector<int64_t>{});
        // Only the no-network kind reloads on a tap.
        EXPECT_FALSE(driver->findView<ui::Button>(Hint::hintView(*vc)));
    }
}

// A list screen that says it has nothing in its own words, over its rows.
class EmptyListScreen : public MVCustomTableViewController {
public:
    // Attaching the layer here means it exists once the view has loaded, with the table as its
    // parent, so the test can fetch it without adding it.
    void viewDidLoad() override {
        MVCustomTableViewController::viewDidLoad();
        UIViewControllerLoad::addHintViewToSuperView(*this, tableView());
    }
    // Replaces the content of the no-data kind: the test below finds this text where a plain
    // controller shows "没有数据".
    std::shared_ptr<ui::View> createNoDataView() override { return hitLabelWithText("暂无学生"); }
};

TEST_F(HintViewTest, OnAListTheLayerCoversTheVisibleTableAndHoldsItStill) {
    auto vc = std::make_shared<EmptyListScreen>();
    window->setRootViewController(std::make_shared<MVNavigationController>(vc));
    driver->runUntilIdle();
    auto table = vc->tableView();
    auto layer = Hint::hintView(*vc);
    // The table lies under the navigation bar with a top inset of 64, so the layer starts at 0 −
    // 64 and keeps the full height of 667.
    EXPECT_EQ(layer->frame(), ui::Rect(0, -64, 375, 667));
    Hint::setHintType(*vc, QBHintTypeLoading);
    EXPECT_FALSE(table->isScrollEnabled());
    auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(contentOf(*vc));
    ASSERT_TRUE(spinner);
    // A null target converts to window coordinates. The layer's middle is −64 + 333.5 = 269.5 in
    // the table's own coordinates, yet must appear at 333.5 on screen.
    const ui::Rect onScreen = spinner->convertRectTo(spinner->bounds(), nullptr);
    EXPECT_NEAR(onScreen.midY(), 667 / 2.0, 0.5) << "centred in the visible area";

    // Goes straight from Loading to NoData without clearing in between, so the label has to take
    // the spinner's place.
    Hint::setHintType(*vc, QBHintTypeNoData);
    auto label = std::dynamic_pointer_cast<ui::Label>(driver->findViewWithText("暂无学生"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(driver->isVisibleOnScreen(label));
    // The override passes nothing but the text, so colour, size and alignment have to come from
    // outside it.
    EXPECT_EQ(label->textColor(), ui::Color::fromHex(0xB2B2B2));
    EXPECT_DOUBLE_EQ(label->font().pointSize(), 15);
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
    EXPECT_FALSE(screenshot("hint_table_no_data").empty());

    Hint::setHintType(*vc, QBHintTypeNone);
    EXPECT_TRUE(table->isScrollEnabled());
    EXPECT_TRUE(layer->isHidden());
}

// MVViewController supplies its own content for these two kinds: a white view of zero size. It
// counts as content, so contentOf is not null, but the default texts do not appear.
TEST_F(HintViewTest, TheBaseScreenShowsPlainWhiteLayersForNoNetworkAndNoData) {
    auto vc = std::make_shared<MVViewController>();
    window->setRootViewController(vc);
    driver->runUntilIdle();
    Hint::addHintViewToSuperView(*vc, vc->view());
    for (int64_t kind : {QBHintTypeNoNetwork, QBHintTypeNoData}) {
        Hint::setHintType(*vc, kind);
        auto content = contentOf(*vc);
        ASSERT_TRUE(content);
        EXPECT_FALSE(std::dynamic_pointer_cast<ui::Label>(content));
        EXPECT_EQ(content->frame().size, ui::Size(0, 0));
        EXPECT_EQ(content->backgroundColor(), ui::Color::whiteColor());
    }
}

// The controller is never shown, so the label must be measured without a window. The limit is 375
// − 30 = 345: a short text keeps its own width, while a long one fills 345 and grows in height,
// with 0 lines meaning no line limit.
TEST_F(HintViewTest, HintLabelsWrapAtTheScreenWidthLessThirty) {
    MVViewController vc;
    auto shortLabel = vc.hitLabelWithText("无学生");
    EXPECT_EQ(shortLabel->frame().origin, ui::Point(0, 0));
    EXPECT_LT(shortLabel->frame().size.width, 100);
    auto longLabel =
        vc.hitLabelWithText("你还没有学生。学生给你打过电话、预约过你或者购买过你的课程之后，会出现在这里。");
    EXPECT_DOUBLE_EQ(longLabel->frame().size.width, 345);
    EXPECT_GT(longLabel->frame().size.height, shortLabel->frame().size.height);
    EXPECT_EQ(longLabel->numberOfLines(), 0);
}

TEST_F(HintViewTest, SideBySideAndStackedBuildingBlocks) {
    auto box = [](double w, double h) { return ui::View::create(ui::Rect{0, 0, w, h}); };
    struct Case {
        bool horizontal;
        ui::Size first, second;
        double gap;
        ui::Size whole;
        ui::Point firstOrigin, secondOrigin;
    };
    // Sizes add up along the axis with the gap, and the smaller view is centred across it. First
    // row: width 20 + 8 + 60 = 88, height 40, the first view at y = (40 − 20) / 2 = 10, the second
    // at x = 28. Third row: height 88 + 10 + 20 = 118, the first view at x = (120 − 88) / 2 = 16,
    // the second at y = 98.
    const std::vector<Case> cases = {
        {true, {20, 20}, {60, 40}, 8, {88, 40}, {0, 10}, {28, 0}},
        {true, {20, 30}, {40, 30}, 5, {65, 30}, {0, 0}, {25, 0}},
        {false, {88, 88}, {120, 20}, 10, {120, 118}, {16, 0}, {0, 98}},
        {false, {50, 10}, {50, 10}, 0, {50, 20}, {0, 0}, {0, 10}},
    };
    for (const auto& c : cases) {
        auto first = box(c.first.width, c.first.height);
        auto second = box(c.second.width, c.second.height);
        auto whole = c.horizontal ? Hint::createViewWithLeftView(first, second, c.gap)
                                  : Hint::createViewWithTopView(first, second, c.gap);
        EXPECT_EQ(whole->frame().size, c.whole);
        EXPECT_EQ(first->frame().origin, c.firstOrigin);
        EXPECT_EQ(second->frame().origin, c.secondOrigin);
        // The views passed in are moved into the new one, not copied, so their own frames change.
        EXPECT_EQ(first->superview(), whole);
    }
}

} // namespace
