#include "ui/EditMenuView.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "platform/NotificationCenter.h"

#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui;

// A chat bubble as the rows make one: a long press makes it first responder and shows the shared menu over it.
struct Bubble : Label, EditActions {
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action) const override { return action.rfind("bubble_", 0) == 0; }
};

class EditMenuViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = testing_support::makePhoneWindow();
        bubble = View::create<Bubble>();
        bubble->setFrame({60, 300, 200, 40});
        bubble->setText("Good morning! Ready for the song?");
        bubble->setBackgroundColor(Color::colorWithWhite(0.9, 1));
        bubble->setUserInteractionEnabled(true);
        std::weak_ptr<Bubble> weak = bubble;
        bubble->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([this, weak](GestureRecognizer& r) {
            auto self = weak.lock();
            if (!self || r.state() != GestureRecognizerState::Began)
                return;
            self->becomeFirstResponder();
            auto& menu = MenuController::shared();
            menu.setMenuItems({{"添加到笔记", "bubble_note", [this] { chosen.push_back("添加到笔记"); }},
                               {"复制", "bubble_copy", [this] { chosen.push_back("复制"); }},
                               {"举报", "other_report", [this] { chosen.push_back("举报"); }}});
            menu.setTargetRect(self->bounds(), self);
            menu.setMenuVisible(true, true);
        }));
        window->addSubview(bubble);
        elsewhere = View::create<Button>();
        elsewhere->setFrame({20, 600, 120, 44});
        elsewhere->setTitle("Elsewhere", ControlStateNormal);
        elsewhere->addAction([this](Control&, const Event*) { ++elsewhereTaps; }, ControlEventTouchUpInside);
        window->addSubview(elsewhere);
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
        driver->runUntilIdle();
    }

    void TearDown() override {
        if (bubble)
            bubble->resignFirstResponder();
        driver.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    std::shared_ptr<Button> item(const std::string& title) const {
        if (auto view = EditMenuView::shown())
            for (const auto& button : view->buttons())
                if (button->titleForState(ControlStateNormal) == title)
                    return button;
        return nullptr;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Bubble> bubble;
    std::shared_ptr<Button> elsewhere;
    std::unique_ptr<TestDriver> driver;
    std::vector<std::string> chosen;
    int elsewhereTaps = 0;
};

TEST_F(EditMenuViewTest, ALongPressShowsTheMenuAndATapOnAnItemRunsIt) {
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    // Lifting the finger that opened the menu leaves it up.
    auto shown = EditMenuView::shown();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(MenuController::shared().isMenuVisible());
    EXPECT_EQ(shown->window(), window.get());
    EXPECT_EQ(shown->titles(), (std::vector<std::string>{"添加到笔记", "复制"}));
    // Over the bubble, centred on it, clear of it.
    EXPECT_LE(shown->frame().maxY(), bubble->frame().minY());
    EXPECT_NEAR(shown->frame().midX(), bubble->frame().midX(), 1);
    EXPECT_EQ(Window::hitTestScreen(window->convertPointToScreen(item("复制")->convertPointTo({5, 5}, nullptr))),
              item("复制"));
    ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("edit-menu-over-a-bubble.png"))) << driver->lastError();

    auto note = item("添加到笔记");
    ASSERT_TRUE(driver->tap(note)) << driver->lastError();
    EXPECT_EQ(chosen, std::vector<std::string>{"添加到笔记"});
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_FALSE(EditMenuView::shown());
    EXPECT_FALSE(shown->superview());
}

TEST_F(EditMenuViewTest, ATouchElsewhereHidesTheMenuAndStillReachesWhatItLandsOn) {
    std::vector<std::string> notes;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kMenuControllerWillHideMenuNotification, nullptr,
        [&](const platform::Notification& n) { notes.push_back(n.name); });
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    auto shown = EditMenuView::shown();
    ASSERT_TRUE(shown);

    ASSERT_TRUE(driver->tap(elsewhere)) << driver->lastError();
    EXPECT_EQ(elsewhereTaps, 1);
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_FALSE(shown->superview());
    EXPECT_EQ(notes.size(), 1u);

    // A tap on the bubble itself is elsewhere too; a new press shows a fresh menu, and the old view is not reused.
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    ASSERT_TRUE(EditMenuView::shown());
    EXPECT_NE(EditMenuView::shown(), shown);
    ASSERT_TRUE(driver->tap(bubble)) << driver->lastError();
    EXPECT_FALSE(EditMenuView::shown());
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(EditMenuViewTest, HiddenFromCodeItLeavesTheWindow) {
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    auto shown = EditMenuView::shown();
    ASSERT_TRUE(shown);
    MenuController::shared().setMenuVisible(false, true);
    EXPECT_FALSE(shown->superview());
    EXPECT_FALSE(EditMenuView::shown());
    // The items are gone with it: a tap where one was lands on the window.
    EXPECT_NE(Window::hitTestScreen(window->convertPointToScreen(shown->frame().center())), item("复制"));
}

// A reload that takes the bubble's row out of the window takes its first responder: the menu goes with it,
// rather than staying up with entries that reach nothing. A tap on an entry no longer offered closes it too.
TEST_F(EditMenuViewTest, TheMenuGoesWhenItsResponderDoes) {
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    ASSERT_TRUE(EditMenuView::shown());
    bubble->removeFromSuperview();
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_FALSE(EditMenuView::shown());

    window->addSubview(bubble);
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    ASSERT_TRUE(MenuController::shared().isMenuVisible());
    EXPECT_FALSE(MenuController::shared().performItem("举报"));
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_FALSE(EditMenuView::shown());
    EXPECT_TRUE(chosen.empty());
}

// Where the bar goes: above the target while there is room under the status bar, else under it; always inside
// the window's margins.
TEST_F(EditMenuViewTest, TheBarStaysInsideTheWindow) {
    struct Case {
        const char* name;
        Rect bubble;
        bool above;
    };
    const Case cases[] = {
        {"middle", {60, 300, 200, 40}, true},
        {"under the status bar", {60, 30, 200, 40}, false},
        {"at the right edge", {300, 300, 75, 40}, true},
        {"at the left edge", {0, 300, 40, 40}, true},
        {"taller than the window", {0, 0, 375, 667}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubble->setFrame(c.bubble);
        ASSERT_TRUE(bubble->becomeFirstResponder());
        auto& menu = MenuController::shared();
        menu.setMenuItems({{"添加到笔记", "bubble_note", {}}, {"复制", "bubble_copy", {}}});
        menu.setTargetRect(bubble->bounds(), bubble);
        menu.setMenuVisible(true);
        auto shown = EditMenuView::shown();
        ASSERT_TRUE(shown);
        const Rect frame = shown->frame();
        EXPECT_GE(frame.minX(), EditMenuView::kMargin);
        EXPECT_LE(frame.maxX(), window->bounds().maxX() - EditMenuView::kMargin);
        EXPECT_GE(frame.minY(), 0);
        EXPECT_LE(frame.maxY(), window->bounds().maxY());
        if (c.above)
            EXPECT_LE(frame.maxY(), c.bubble.minY());
        else if (c.bubble.maxY() + EditMenuView::kGap + EditMenuView::kItemHeight <= window->bounds().maxY())
            EXPECT_GE(frame.minY(), c.bubble.maxY());
        menu.setMenuVisible(false);
        EXPECT_FALSE(EditMenuView::shown());
    }
}

// A target in no window: the menu is listed as up (its items can still be chosen) but drawn nowhere.
TEST_F(EditMenuViewTest, ATargetInNoWindowShowsNoView) {
    bubble->removeFromSuperview();
    ASSERT_TRUE(bubble->becomeFirstResponder());
    auto& menu = MenuController::shared();
    menu.setMenuItems({{"复制", "bubble_copy", [this] { chosen.push_back("复制"); }}});
    menu.setTargetRect(bubble->bounds(), bubble);
    menu.setMenuVisible(true);
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_FALSE(EditMenuView::shown());
    EXPECT_TRUE(menu.performItem("复制"));
    EXPECT_EQ(chosen, std::vector<std::string>{"复制"});
}

// The window goes away under a shown menu: the next finger anywhere hides the menu, and nothing touches the
// window that is gone.
TEST_F(EditMenuViewTest, AWindowReleasedUnderTheMenuLeavesNothingBehind) {
    ASSERT_TRUE(driver->longPress(bubble)) << driver->lastError();
    std::weak_ptr<EditMenuView> shown = EditMenuView::shown();
    ASSERT_TRUE(shown.lock());
    driver.reset();
    bubble->resignFirstResponder();
    bubble.reset();
    elsewhere.reset();
    window.reset();
    EXPECT_FALSE(shown.lock() && shown.lock()->window());

    auto other = testing_support::makePhoneWindow();
    other->makeKeyAndVisible();
    TestDriver otherDriver(other);
    ASSERT_TRUE(otherDriver.tap(Point{100, 100})) << otherDriver.lastError();
    EXPECT_FALSE(MenuController::shared().isMenuVisible());
    EXPECT_FALSE(EditMenuView::shown());
}

} // namespace
