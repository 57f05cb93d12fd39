/*
 * Checks how several windows share one screen: their stacking order, which of them takes a touch,
 * what a screenshot shows, and how the keyboard's window fits in. The base fixture fills the
 * screen with a white app window, and tests add further windows at chosen levels. Input goes
 * through a TestDriver, while pictures come from the screen renderer or a saved PNG and are read
 * pixel by pixel. The keyboard tests share a text field whose focus brings the keyboard up; they
 * let its animation run out before looking at where it rests.
 */
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <cairo.h>

namespace {

using namespace ui;

// Takes points and turns them into pixels with the main screen's scale, so the surface must have
// been drawn at that scale. There is no bounds check: the point has to lie within the picture. The
// result reads as 0xAARRGGBB, for instance 0xFFFF0000 for opaque red.
uint32_t stackPixelAt(cairo_surface_t* surface, double x, double y) {
    double scale = Screen::main().scale();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Both coordinates become whole pixels before they are multiplied by the stride or the pixel
    // size; a fraction left in would point into the middle of a row or pixel. At scale 2, point
    // (10, 10) is row 20, byte 80.
    return *reinterpret_cast<const uint32_t*>(data + static_cast<int>(y * scale) * stride +
                                              static_cast<int>(x * scale) * 4);
}

// Gives the tests an app window that covers the screen, is key and lies at the normal level.
// Further windows are held by the test alone, so they leave the stack when it drops them.
class WindowStackTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        app = View::create<Window>(Screen::main().bounds());
        app->setBackgroundColor(Color::whiteColor());
        // Makes this the key window, which the stacking test expects to remain so while other
        // windows come and go.
        app->makeKeyAndVisible();
    }

    // The counter is kept by pointer, so it must stay valid for as long as the button can be
    // tapped. The frame is in the parent's coordinates, which matters when the parent window
    // doesn't start at the screen's origin.
    std::shared_ptr<Button> addButton(const std::shared_ptr<View>& parent, const Rect& frame, int* taps) {
        auto button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame(frame);
        button->addAction([taps](Control&, const Event*) { ++*taps; }, ControlEventTouchUpInside);
        parent->addSubview(button);
        return button;
    }

    std::shared_ptr<Window> app;
};

TEST_F(WindowStackTest, WindowsStackByLevelThenByWhichCameForwardLast) {
    auto splash = View::create<Window>();
    splash->setWindowLevel(2001);
    auto alert = View::create<Window>();
    alert->setWindowLevel(kWindowLevelAlert);
    auto later = View::create<Window>();
    using List = std::vector<WindowRef>;
    // The list runs from bottom to top. The later window has the same level as the app's and lies
    // above it because it is newer; it is listed without having been made key.
    EXPECT_EQ(Window::windowsByLevel(), (List{app, later, alert, splash}));

    // Brings the window to the front of its own level only; the alert and the splash stay above
    // it.
    app->makeKeyAndVisible();
    EXPECT_EQ(Window::windowsByLevel(), (List{later, app, alert, splash}));
    splash->setHidden(true);
    EXPECT_EQ(Window::windowsByLevel(), (List{later, app, alert}));
    // Hiding takes a window off the list, and showing it again puts it in front of its equals, so
    // this pair moves it above the app window.
    later->setHidden(true);
    later->setHidden(false);
    EXPECT_EQ(Window::windowsByLevel(), (List{app, later, alert}));
    splash->setHidden(false);
    // The stack doesn't keep a window alive: dropping the last reference removes it.
    alert.reset();
    EXPECT_EQ(Window::windowsByLevel(), (List{app, later, splash}));
    EXPECT_EQ(Window::keyWindow(), app) << "stacking leaves the key window alone";
}

TEST_F(WindowStackTest, TouchesGoToTheTopmostWindowThatTakesThem) {
    int appTaps = 0, overlayTaps = 0, passTaps = 0;
    // Covers the whole screen, so a touch that no other window takes shows up in this count.
    auto appButton = addButton(app, {0, 0, 375, 667}, &appTaps);
    // A small alert-level window placed away from the screen's origin, with a button filling its top half.
    auto overlay = View::create<Window>(Rect{50, 200, 200, 100});
    overlay->setWindowLevel(kWindowLevelAlert);
    // In the overlay's coordinates; on the screen the button covers x 50 to 250 and y 200 to 250.
    auto overlayButton = addButton(overlay, {0, 0, 200, 50}, &overlayTaps);
    // A window that takes no touches lets them through wherever it lies.
    auto glass = View::create<Window>(Rect{0, 0, 375, 100});
    glass->setWindowLevel(kWindowLevelAlert + 1);
    glass->setUserInteractionEnabled(false);
    addButton(glass, {0, 0, 375, 100}, &passTaps);

    TestDriver driver(app);
    // The numbers are running totals, not counts for one tap. The second case leaves both as they
    // were, since the overlay takes the touch on its background, where no button lies.
    struct Case {
        Point point;
        int app, overlay;
    } cases[] = {
        {{60, 210}, 0, 1},  // on the overlay's button
        {{60, 280}, 0, 1},  // on the overlay's own background: the overlay still takes it
        {{40, 210}, 1, 1},  // just left of the overlay
        {{100, 310}, 2, 1}, // just below it
        {{100, 50}, 3, 1},  // under the window that lets touches through
    };
    for (auto& c : cases) {
        SCOPED_TRACE(toString(c.point));
        ASSERT_TRUE(driver.tap(c.point)) << driver.lastError();
        EXPECT_EQ(appTaps, c.app);
        EXPECT_EQ(overlayTaps, c.overlay);
    }
    EXPECT_EQ(passTaps, 0);

    // Tapping a view by reference is refused when another window covers its middle.
    auto covered = addButton(app, {50, 200, 200, 50}, &appTaps);
    // The middle of this button is (150, 225), which lies under the overlay's button. Tapping by
    // reference is refused there, whereas a tap by point would go to whichever window is on top.
    EXPECT_FALSE(driver.tap(covered));
    EXPECT_NE(driver.lastError().find("covered"), std::string::npos) << driver.lastError();
    // A driver made for the overlay reaches the button, as nothing covers it in that window.
    TestDriver overlayDriver(overlay);
    EXPECT_TRUE(overlayDriver.tap(overlayButton)) << overlayDriver.lastError();
    EXPECT_EQ(overlayTaps, 2);

    // With the overlay hidden, the same tap goes through, so it was the window alone that stood in
    // the way.
    overlay->setHidden(true);
    EXPECT_TRUE(driver.tap(covered)) << driver.lastError();
}

TEST_F(WindowStackTest, ScreenshotsDrawEveryVisibleWindowByLevel) {
    auto alert = View::create<Window>(Rect{50, 200, 200, 100});
    alert->setWindowLevel(kWindowLevelAlert);
    alert->setBackgroundColor(Color::fromHex(0xFF0000));
    auto splash = View::create<Window>(Rect{150, 250, 100, 100});
    splash->setWindowLevel(2001);
    splash->setBackgroundColor(Color::fromHex(0x0000FF));
    // Hidden but still alive, so a renderer that ignored visibility could paint it black.
    auto hidden = View::create<Window>();
    hidden->setBackgroundColor(Color::blackColor());
    hidden->setHidden(true);
    // A newer normal window goes over the app window, under the alert.
    auto lower = View::create<Window>(Rect{0, 0, 100, 100});
    lower->setBackgroundColor(Color::fromHex(0x00FF00));

    // Each point tests one overlap: (10, 10) has the newer normal window over the app's, (60, 210)
    // the alert alone, (200, 280) the alert and splash together, and (300, 500) only the app
    // window.
    auto surface = renderScreen(Screen::main().bounds());
    EXPECT_EQ(stackPixelAt(surface.get(), 10, 10), 0xFF00FF00u);
    EXPECT_EQ(stackPixelAt(surface.get(), 60, 210), 0xFFFF0000u);
    EXPECT_EQ(stackPixelAt(surface.get(), 200, 280), 0xFF0000FFu) << "the splash lies above the alert";
    EXPECT_EQ(stackPixelAt(surface.get(), 300, 500), 0xFFFFFFFFu);
}

// Adds a text field near the top of the app window. It sits at y 100 to 140, well above the
// keyboard, and so stays visible while editing.
class KeyboardWindowTest : public WindowStackTest {
protected:
    void SetUp() override {
        // Must come first, because it creates the window the field is added to.
        WindowStackTest::SetUp();
        field = std::make_shared<TextField>(Rect{20, 100, 335, 40});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        app->addSubview(field);
    }
    std::shared_ptr<TextField> field;
};

TEST_F(KeyboardWindowTest, TheKeyboardCoversWhatLiesUnderIt) {
    int taps = 0;
    // A send button at the bottom of the screen, where the keyboard comes up.
    auto send = addButton(app, {0, 600, 375, 67}, &taps);
    TestDriver driver(app);
    // Shows that the button works before the keyboard is up, so the later refusal can only come
    // from the keyboard.
    ASSERT_TRUE(driver.tap(send)) << driver.lastError();
    EXPECT_EQ(taps, 1);

    ASSERT_TRUE(driver.type(field, "hi")) << driver.lastError();
    // Lets the slide-in finish; the frame comparison below needs the keyboard at rest.
    driver.advance(Keyboard::kAnimationDuration);
    auto& keyboard = Keyboard::shared();
    ASSERT_TRUE(keyboard.window());
    EXPECT_EQ(keyboard.view()->frame(), keyboard.frame());
    // The last window in the list is the topmost one.
    EXPECT_EQ(Window::windowsByLevel().back(), keyboard.window());

    EXPECT_FALSE(driver.tap(send)) << "the keyboard hides the button";
    // A tap by point is not tied to a view, so it is accepted and lands on the space bar. That is
    // where the trailing space in "hi " comes from.
    EXPECT_TRUE(driver.tap(Point{187, 630}));
    EXPECT_EQ(taps, 1) << "a tap on the keyboard does not reach the button behind it";
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "hi ") << "the keyboard's space bar took the tap";
    // Above the keyboard the app still gets its touches: its window takes them, not the keyboard's.
    std::shared_ptr<Window> hitWindow;
    // The window that takes the point comes back through the second argument, the part this check
    // needs.
    Window::hitTestScreen({187, 300}, &hitWindow);
    EXPECT_EQ(hitWindow, app);

    // The screenshot shows the keyboard where the button was.
    testing_support::TempDir dir;
    auto path = (dir.path() / "keyboard.png").string();
    ASSERT_TRUE(driver.savePng(path)) << driver.lastError();
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // One point in from the keyboard's top left corner, where its background shows and no key is
    // drawn.
    EXPECT_EQ(stackPixelAt(png, 1, keyboard.frame().minY() + 1), 0xFFD1D4D9u);
    EXPECT_EQ(stackPixelAt(png, 187, 300), 0xFFFFFFFFu);
    cairo_surface_destroy(png);

    driver.hideKeyboard();
    EXPECT_TRUE(driver.tap(send)) << driver.lastError();
    EXPECT_EQ(taps, 2);
}

TEST_F(KeyboardWindowTest, AnInputViewTakesThePlaceOfTheKeysWhileItsInputEdits) {
    auto panel = View::create(Rect{0, 0, 375, 250});
    auto accessory = View::create(Rect{0, 0, 375, 44});
    field->setInputView(panel);
    field->setInputAccessoryView(accessory);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto keyboardView = Keyboard::shared().view();
    ASSERT_TRUE(keyboardView);
    EXPECT_EQ(panel->superview(), keyboardView);
    // Accessory and panel stack up to 44 + 250 = 294, so on a screen 667 high the keyboard starts
    // at 373. The accessory comes first, at 373 on the screen, and the panel follows 44 below it.
    EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 667 - 294, 375, 294}));
    EXPECT_EQ(accessory->convertRectTo(accessory->bounds(), nullptr), (Rect{0, 0, 375, 44}).offsetBy(0, 373));
    EXPECT_EQ(panel->frame(), (Rect{0, 44, 375, 250}));

    // Both views leave the keyboard when editing ends. The keyboard's window is kept and only
    // hidden.
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(panel->superview(), nullptr) << "given back when editing ends";
    EXPECT_EQ(accessory->superview(), nullptr);
    EXPECT_TRUE(Keyboard::shared().window()->isHidden());
}

// A scroll view that lets the keyboard go as the finger drags it down.
TEST_F(KeyboardWindowTest, InteractiveDismissalFollowsTheFingerAndHidesWhenReleasedBelowTheKeyboardTop) {
    auto scroll = View::create<ScrollView>(Rect{0, 150, 375, 517});
    // Far taller than the view, so that the drags have something to scroll.
    scroll->setContentSize({375, 3000});
    scroll->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::Interactive);
    app->addSubview(scroll);
    TestDriver driver(app);

    // The keyboard rests at 451, which is 667 less its height of 216. While the finger is below
    // that line the keyboard's top follows it, so a path ending at 560 puts it there; ending at
    // 420 or 400 leaves it at 451.
    struct Case {
        std::vector<Point> path;
        double topWhileHeld; // where the keyboard is before the finger lifts
        bool hides;
    } cases[] = {
        // Into the keyboard and let go there: it goes.
        {{{100, 300}, {100, 400}, {100, 500}, {100, 560}}, 560, true},
        // Into the keyboard and back above its top before letting go: it stays.
        {{{100, 300}, {100, 500}, {100, 540}, {100, 420}}, 451, false},
        // Never reaching it: it stays where it is.
        {{{100, 200}, {100, 300}, {100, 400}}, 451, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.topWhileHeld);
        // Brings the keyboard back for each case, since the first one dismisses it.
        ASSERT_TRUE(field->becomeFirstResponder());
        driver.advance(Keyboard::kAnimationDuration);
        DragOptions hold;
        // Leaves the finger down at the end of the path, so the keyboard can be checked before the
        // release decides.
        hold.release = DragRelease::Hold;
        // One step for each stretch between two points: four points make three steps.
        hold.steps = static_cast<int>(c.path.size()) - 1;
        ASSERT_TRUE(driver.drag(c.path, hold)) << driver.lastError();
        // displayedFrame() moves with the finger, while frame() keeps the resting place; code that
        // needs to know where the keyboard is during a drag must ask the former.
        EXPECT_EQ(Keyboard::shared().displayedFrame().minY(), c.topWhileHeld);
        EXPECT_EQ(Keyboard::shared().frame().minY(), 451) << "the keyboard's frame stays until it is let go";
        EXPECT_EQ(Keyboard::shared().view()->frame().minY(), c.topWhileHeld);
        ASSERT_TRUE(driver.touchUp());
        driver.settle();
        EXPECT_EQ(Keyboard::shared().isVisible(), !c.hides);
        // Dismissal by dragging also ends editing; if the keyboard stays, the field keeps its
        // focus.
        EXPECT_EQ(field->isFirstResponder(), !c.hides);
        if (!c.hides) {
            EXPECT_EQ(Keyboard::shared().view()->frame(), Keyboard::shared().frame());
        }
        // Puts the keyboard away after the cases that left it up, so the next one starts from the
        // same state.
        field->resignFirstResponder();
        driver.advance(Keyboard::kAnimationDuration);
    }
}

TEST_F(KeyboardWindowTest, AlertWindowOverAScreenWithTheKeyboardUp) {
    auto title = View::create<Label>(Rect{0, 20, 375, 44});
    title->setText("Messages");
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(Font::boldSystemFontOfSize(17));
    app->addSubview(title);
    auto bubble = View::create<Label>(Rect{20, 80, 260, 20});
    bubble->setText("Shall we start the lesson at eight?");
    app->addSubview(bubble);
    // Starts at 407 and ends at 443, which is 8 points above the keyboard's top at 451.
    field->setFrame({10, 667 - 216 - 44, 355, 36});
    field->setPlaceholder("Message");
    TestDriver driver(app);
    ASSERT_TRUE(driver.type(field, "Sure, see you")) << driver.lastError();
    driver.advance(Keyboard::kAnimationDuration);

    // The alert comes up in a window of its own over the app's; the keyboard's window stays on top.
    auto alertWindow = View::create<Window>();
    alertWindow->setWindowLevel(kWindowLevelAlert);
    // Has to come before show(): the alert appears in the key window, as the check on its window
    // confirms.
    alertWindow->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>("Leave the lesson?", "The teacher is still waiting for you.", nullptr,
                                             "Cancel", std::vector<std::string>{"Leave"});
    alert->show();
    driver.settle();
    EXPECT_EQ(alert->window(), alertWindow.get());
    // Another window has become key, yet the field still has the focus and the keyboard stays up.
    EXPECT_TRUE(field->isFirstResponder());

    auto path = testing_support::screenshotPath("alert-over-keyboard.png");
    ASSERT_TRUE(driver.savePng(path)) << driver.lastError();
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // A spot of white background, clear of the title and the bubble. Its lowest byte is blue, 0xFF
    // when undimmed, so a value under 0xF0 means that something darker lies over it.
    uint32_t dimmed = stackPixelAt(png, 360, 140);
    EXPECT_LT(dimmed & 0xFF, 0xF0u) << "the backdrop dims the app window";
    EXPECT_EQ(stackPixelAt(png, 1, Keyboard::shared().frame().minY() + 1), 0xFFD1D4D9u) << "the keyboard is above";
    cairo_surface_destroy(png);

    // A tap on the alert's button reaches it through the window stack.
    std::shared_ptr<Button> leave;
    for (auto& b : driver.findViews<Button>(alertWindow))
        if (b->currentTitle() == "Leave")
            leave = b;
    // Guards the tap below, as the pointer stays null when no button has this title.
    ASSERT_TRUE(leave);
    // The button lives in the alert's window, so the tap goes through a driver made for that one.
    TestDriver alertDriver(alertWindow);
    ASSERT_TRUE(alertDriver.tap(leave)) << alertDriver.lastError();
    // The clock must run through the dismissal before the alert is checked for being gone.
    driver.advance(ButtonPanelView::kDismissDuration);
    EXPECT_FALSE(alert->isVisible());
}

} // namespace
