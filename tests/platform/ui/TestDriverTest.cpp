/*
 * Checks a driver that works a UI window the way a user would: tapping, holding, dragging, typing,
 * looking up views, switching the application between states and saving the window as an image.
 * The fixture puts up one window for each test, and the driver is never handed that window but has
 * to come upon it by itself. A test adds its views, lets the driver act, then compares the
 * driver's result and error text with what callbacks and delegates recorded. Callbacks write into
 * locals or recorder objects, so order and count of events can be checked as well as the final
 * state.
 */
#include "ui/render/TestDriver.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <cairo.h>
#include <filesystem>

namespace {

using namespace ui;

class TestDriverTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Screen::main().setSize({320, 480});
        // At scale 2 the 320 by 480 point screen becomes 640 by 960 pixels, the size the PNG test
        // expects.
        Screen::main().setScale(2);
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
    }

    // The action keeps the raw taps pointer, and the window keeps the button. The counter must
    // therefore outlive the last touch; callers pass a local of the test body, so no touch may
    // follow once the body ends.
    std::shared_ptr<Button> addButton(const std::string& title, Rect frame, int* taps) {
        auto button = View::create<Button>(frame);
        button->setTitle(title, ControlStateNormal);
        button->addAction([taps](Control&, const Event*) { ++*taps; }, ControlEventTouchUpInside);
        window->addSubview(button);
        return button;
    }

    // Tests that need no window drop this reference and expect the driver to find nothing, so
    // nothing else may keep the window alive.
    std::shared_ptr<Window> window;
    TestDriver driver;
};

TEST_F(TestDriverTest, TapReachesAButtonsAction) {
    int taps = 0;
    auto button = addButton("Go", {20, 40, 100, 44}, &taps);
    EXPECT_TRUE(driver.tap(button));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());

    // A point tap lands on the same button; one outside it does not.
    EXPECT_TRUE(driver.tap(Point{30, 50}));
    // Still true with no button there: a point tap reports that the touch was made, not that
    // something responded. The count goes from 1 to 2 through the first point alone, as (30, 50)
    // lies within the button's 20 to 120 by 40 to 84.
    EXPECT_TRUE(driver.tap(Point{300, 400}));
    EXPECT_EQ(taps, 2);
}

// Every button that has an action shares one counter, so a final zero shows that no refused tap
// leaked through to any of them.
TEST_F(TestDriverTest, RefusesViewsAFingerCannotReach) {
    int taps = 0;
    auto covered = addButton("Under", {20, 40, 100, 44}, &taps);
    auto cover = View::create(Rect{0, 0, 320, 100});
    // Added after the button, so it lies on top; its 0 to 100 height takes in the button's 40 to
    // 84.
    window->addSubview(cover);
    auto hidden = addButton("Hidden", {20, 200, 100, 44}, &taps);
    hidden->setHidden(true);
    auto inHiddenParent = View::create(Rect{0, 300, 320, 100});
    inHiddenParent->setHidden(true);
    // The child is not hidden itself. Only its parent is, so the driver has to check ancestors
    // too.
    auto child = View::create<Button>(Rect{0, 0, 50, 50});
    child->addAction([&taps](Control&, const Event*) { ++taps; }, ControlEventTouchUpInside);
    inHiddenParent->addSubview(child);
    window->addSubview(inHiddenParent);
    // Starts at x 400, past the 320 point width, so no part of it is on screen.
    auto offScreen = addButton("Away", {400, 40, 50, 50}, &taps);
    auto detached = View::create<Button>(Rect{0, 0, 50, 50});

    struct Case {
        const char* name;
        std::shared_ptr<View> view;
        const char* reason;
    };
    for (const auto& c : {Case{"covered", covered, "covered"}, Case{"hidden", hidden, "hidden"},
                          Case{"hidden ancestor", child, "hidden"}, Case{"off screen", offScreen, "off screen"},
                          Case{"not in window", detached, "not in the window"}, Case{"null", nullptr, "no view"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(driver.tap(c.view));
        EXPECT_NE(driver.lastError().find(c.reason), std::string::npos) << driver.lastError();
        // A refused tap must not leave a finger down, or the next case would start in the middle
        // of a touch.
        EXPECT_FALSE(driver.isTouching());
    }
    EXPECT_EQ(taps, 0);

    // Once uncovered, the same button takes the tap.
    cover->removeFromSuperview();
    EXPECT_TRUE(driver.tap(covered));
    EXPECT_EQ(taps, 1);
}

TEST_F(TestDriverTest, TapsALabelThroughToItsContainer) {
    // A label takes no touches itself; the tap falls through to the view that holds it.
    auto card = View::create(Rect{0, 0, 320, 100});
    int cardTaps = 0;
    card->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++cardTaps; }));
    auto label = View::create<Label>(Rect{10, 10, 100, 20});
    label->setText("Card");
    card->addSubview(label);
    window->addSubview(card);
    // Guards the premise of the test: a label that accepted touches could take the tap itself, and
    // the card's count would prove nothing about falling through.
    ASSERT_FALSE(label->isUserInteractionEnabled());
    EXPECT_TRUE(driver.tap(label));
    EXPECT_EQ(cardTaps, 1);
}

TEST_F(TestDriverTest, LongPressHoldsOnTheClock) {
    auto target = View::create(Rect{0, 0, 200, 200});
    window->addSubview(target);
    std::vector<GestureRecognizerState> states;
    auto press =
        std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    target->addGestureRecognizer(press);

    double start = loop().now();
    EXPECT_TRUE(driver.longPress(target, 0.6));
    // The hold has to advance the loop's own clock by the requested time, to within a microsecond.
    EXPECT_NEAR(loop().now() - start, 0.6, 1e-6);
    EXPECT_EQ(states, (std::vector{GestureRecognizerState::Began, GestureRecognizerState::Ended}));

    // Too short a hold is not a long press.
    states.clear();
    // The recognizer keeps its default threshold, which must lie above 0.2 and no higher than 0.6
    // for both halves of the test to hold. A hold that falls short gives no callback at all, not
    // even one for failure.
    EXPECT_TRUE(driver.longPress(Point{100, 100}, 0.2));
    EXPECT_TRUE(states.empty());
}

TEST_F(TestDriverTest, FindsViewsByClassTextAndTag) {
    int taps = 0;
    auto button = addButton("Send", {0, 0, 80, 40}, &taps);
    auto panel = View::create(Rect{0, 100, 320, 200});
    panel->setTag(7);
    auto label = View::create<Label>(Rect{0, 0, 100, 20});
    label->setText("Hello");
    label->setTag(8);
    panel->addSubview(label);
    window->addSubview(panel);
    // A hidden copy of the text loses to the shown one.
    auto hiddenLabel = View::create<Label>(Rect{0, 0, 100, 20});
    hiddenLabel->setText("Hello");
    hiddenLabel->setHidden(true);
    // Index 0 puts the hidden copy ahead of the panel in subview order, so a search that simply
    // returned its first match would pick the wrong label.
    window->insertSubviewAt(hiddenLabel, 0);

    EXPECT_EQ(driver.findView<Button>(), button);
    // Passing a root limits the search to that subtree, which leaves out the hidden label and the
    // button's title.
    auto labels = driver.findViews<Label>(panel);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels.front(), label);
    // The button's own title label is one of the labels in the window, but text finds the button.
    EXPECT_EQ(driver.findViews<Label>().size(), 3u);
    EXPECT_EQ(driver.findViewWithText("Send"), button);
    EXPECT_EQ(driver.findViewWithText("Hello"), label);
    // The plural search returns hidden matches too; preferring the shown one is left to the
    // singular form.
    EXPECT_EQ(driver.findViewsWithText("Hello").size(), 2u);
    EXPECT_EQ(driver.findViewWithText("Nope"), nullptr);
    EXPECT_EQ(driver.findViewWithTag(7), panel);
    EXPECT_EQ(driver.findViewWithTag(8), label);
    EXPECT_EQ(driver.findViewWithTag(9), nullptr);

    EXPECT_TRUE(driver.isVisibleOnScreen(label));
    EXPECT_FALSE(driver.isVisibleOnScreen(hiddenLabel));
    // Scrolled out of a clipping parent.
    panel->setClipsToBounds(true);
    // The panel is 200 high, so y 250 is outside its bounds. In the window the label would sit at
    // 350, still within the 480 point screen, so clipping alone makes it invisible.
    label->setFrame({0, 250, 100, 20});
    EXPECT_FALSE(driver.isVisibleOnScreen(label));
}

TEST_F(TestDriverTest, LifeCyclePostsTheApplicationNotifications) {
    std::vector<std::string> seen;
    auto token =
        platform::NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const platform::Notification& n) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. Other notifications are ignored.
            if (n.name.rfind("UIApplication", 0) == 0)
                seen.push_back(n.name);
        });
    driver.enterBackground();
    driver.becomeActive();
    driver.memoryWarning();
    // The first two come from entering the background, the next two from becoming active, the last
    // from the memory warning. Comparing the whole list also catches a repeated or extra
    // application notification.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        platform::Application::WillResignActiveNotification,
                        platform::Application::DidEnterBackgroundNotification,
                        platform::Application::WillEnterForegroundNotification,
                        platform::Application::DidBecomeActiveNotification,
                        platform::Application::DidReceiveMemoryWarningNotification,
                    }));
    EXPECT_EQ(platform::Application::shared().applicationState(), platform::ApplicationState::Active);
}

TEST_F(TestDriverTest, SavesTheWindowAsPng) {
    window->setBackgroundColor(Color::whiteColor());
    auto red = View::create(Rect{0, 0, 40, 40});
    red->setBackgroundColor(Color::fromHex(0xFF0000));
    window->addSubview(red);
    testing_support::TempDir dir;
    auto path = (dir.path() / "window.png").string();
    ASSERT_TRUE(driver.savePng(path)) << driver.lastError();

    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 640);
    EXPECT_EQ(cairo_image_surface_get_height(image), 960);
    // Cairo wants pending drawing flushed before the pixel memory is read directly.
    cairo_surface_flush(image);
    // Rows are stepped by the stride, since a row may be padded beyond width times 4. Each pixel
    // is read as one native 32-bit word with alpha in the top byte, so red is 0xFFFF0000 whatever
    // the byte order. The data belongs to the surface, so this must not be called after it is
    // destroyed.
    auto pixel = [&](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(image);
        return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image) + x * 4);
    };
    // The 40 point red square covers 80 pixels each way, so pixel 10 is inside it and pixel 200
    // shows the white window behind.
    EXPECT_EQ(pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(pixel(200, 200), 0xFFFFFFFFu);
    cairo_surface_destroy(image);

    // The parent directory does not exist, so the file cannot be created, and the driver has to
    // leave an error text.
    EXPECT_FALSE(driver.savePng((dir.path() / "missing" / "window.png").string()));
    EXPECT_FALSE(driver.lastError().empty());
}

TEST_F(TestDriverTest, WithoutAWindowEveryActionFails) {
    window.reset();
    EXPECT_EQ(driver.window(), nullptr);
    EXPECT_FALSE(driver.tap(Point{1, 1}));
    EXPECT_FALSE(driver.savePng("/tmp/never.png"));
    EXPECT_EQ(driver.findView<View>(), nullptr);
    // The tap above failed, so there is no finger to lift.
    EXPECT_FALSE(driver.touchUp());
}

// Folds the decelerate flag into the recorded name, so a single list comparison checks both the
// order of the calls and how the drag ended.
class ScrollRecorder : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    std::vector<std::string> calls;
};

class TestDriverScrollTest : public TestDriverTest {
protected:
    void SetUp() override {
        TestDriverTest::SetUp();
        scroll = View::create<ScrollView>(Rect{0, 0, 320, 480});
        // Content 3000 high in a 480 high view leaves plenty of room, so the drags of 100 to 300
        // points stay far from the bottom edge.
        scroll->setContentSize({320, 3000});
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ScrollRecorder> recorder = std::make_shared<ScrollRecorder>();
};

TEST_F(TestDriverScrollTest, DragMovesTheContentWithTheFinger) {
    DragOptions options;
    // Resting before the lift takes the speed out of the finger, so no deceleration follows. The
    // finger moves up by 300, which raises the content offset by 300.
    options.holdBeforeRelease = 0.5;
    ASSERT_TRUE(driver.drag(scroll, {0, -300}, options)) << driver.lastError();
    // Held still before lifting: the content stays where the finger left it.
    EXPECT_NEAR(scroll->contentOffset().y, 300, 1);
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging"}));
}

TEST_F(TestDriverScrollTest, FlickDeceleratesUntilSettled) {
    DragOptions options;
    // Lifts while still moving and returns at once, so the test can see the deceleration under way
    // before settle runs it to its end.
    options.release = DragRelease::Lift;
    ASSERT_TRUE(driver.drag(scroll, {0, -200}, options));
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_TRUE(driver.isAnimating());
    double lifted = scroll->contentOffset().y;

    EXPECT_TRUE(driver.settle());
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, lifted);
    EXPECT_LE(scroll->contentOffset().y, scroll->maximumContentOffset().y);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate",
                                                         "willBeginDecelerating", "didEndDecelerating"}));
}

TEST_F(TestDriverScrollTest, HeldDragKeepsTrackingUntilLifted) {
    DragOptions options;
    // Leaves the finger down when drag returns; the test must lift it with touchUp.
    options.release = DragRelease::Hold;
    ASSERT_TRUE(driver.drag(scroll, {0, -100}, options));
    EXPECT_TRUE(driver.isTouching());
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_TRUE(driver.touchUp());
    driver.settle();
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_FALSE(driver.isAnimating());
}

// One edit proposed to a delegate: the range being replaced, as start and length in UTF-16 units,
// and the new text. Length 0 is an insertion, empty text a deletion.
struct Change {
    TextRange range;
    std::string replacement;
    bool operator==(const Change&) const = default;
};

// Refuses every "x", as a field that filters its input would.
class FieldRecorder : public TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
        // Recorded before the decision, so refused edits appear in the list as well.
        changes.push_back({range, text});
        return text != "x";
    }
    std::optional<bool> textFieldShouldReturn(TextField&) override {
        ++returns;
        return false;
    }
    std::vector<Change> changes;
    int returns = 0;
};

class ViewRecorder : public TextViewDelegate {
public:
    bool textViewShouldChangeTextInRange(TextView&, TextRange range, const std::string& text) override {
        changes.push_back({range, text});
        return true;
    }
    std::vector<Change> changes;
};

TEST_F(TestDriverTest, TypeGoesThroughTheFieldsDelegateOneCharacterAtATime) {
    auto field = View::create<TextField>(Rect{10, 10, 300, 30});
    auto recorder = std::make_shared<FieldRecorder>();
    field->setDelegate(recorder);
    window->addSubview(field);

    // The thumb with its skin tone is one character of four UTF-16 units.
    ASSERT_TRUE(driver.type(field, "h\u00e9\U0001F44D\U0001F3FDx!")) << driver.lastError();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "h\u00e9\U0001F44D\U0001F3FD!");
    // The accented letter is one unit and the thumb four, so after starting at 2 the next position
    // is 6. The refused "x" adds nothing, which is why "!" is proposed at 6 again.
    EXPECT_EQ(recorder->changes,
              (std::vector<Change>{
                  {{0, 0}, "h"}, {{1, 0}, "\u00e9"}, {{2, 0}, "\U0001F44D\U0001F3FD"}, {{6, 0}, "x"}, {{6, 0}, "!"}}));

    recorder->changes.clear();
    EXPECT_TRUE(driver.deleteBackward(field, 1));
    EXPECT_EQ(field->text(), "h\u00e9\U0001F44D\U0001F3FD");
    // The text was seven units long with "!" at 6, so deleting backward proposes replacing that
    // one unit with nothing.
    EXPECT_EQ(recorder->changes, (std::vector<Change>{{{6, 1}, ""}}));

    EXPECT_TRUE(driver.pressReturn(field));
    EXPECT_EQ(recorder->returns, 1);
    EXPECT_EQ(driver.findViewWithText("h\u00e9\U0001F44D\U0001F3FD"), field);

    // A disabled field does not take the focus, so nothing is typed.
    driver.endEditing();
    field->setEnabled(false);
    EXPECT_FALSE(driver.type(field, "more"));
    EXPECT_FALSE(driver.type(View::create(Rect{0, 0, 10, 10}), "a"));
}

TEST_F(TestDriverTest, TypeIntoATextViewKeepsLineBreaks) {
    auto textView = View::create<TextView>(Rect{0, 100, 320, 100});
    auto recorder = std::make_shared<ViewRecorder>();
    textView->setDelegate(recorder);
    window->addSubview(textView);
    ASSERT_TRUE(driver.type(textView, "a\nb"));
    EXPECT_EQ(textView->text(), "a\nb");
    // The line break goes through the delegate as an ordinary one-unit character, so "b" lands at
    // 2.
    EXPECT_EQ(recorder->changes, (std::vector<Change>{{{0, 0}, "a"}, {{1, 0}, "\n"}, {{2, 0}, "b"}}));
}

TEST_F(TestDriverTest, SplitsTextIntoUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // The cases cover no text, plain letters, a letter with a combining accent, a flag made of two
    // regional indicators, and a family of three emoji held together by zero width joiners. Each
    // combined sequence has to come back as one piece.
    for (const auto& c : std::vector<Case>{
             {"", {}},
             {"ab", {"a", "b"}},
             {"e\u0301x", {"e\u0301", "x"}},
             {"\U0001F1E8\U0001F1F3\u4F60", {"\U0001F1E8\U0001F1F3", "\u4F60"}},
             {"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "!"}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TestDriver::userPerceivedCharacters(c.text), c.expected);
    }
}

TEST_F(TestDriverTest, ShowsAndHidesTheKeyboard) {
    std::vector<std::string> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers append to the same list, so it shows the order of showing and hiding as well
    // as the fact. The typing further down adds to it too, which is why it is compared before
    // that.
    auto didShow = center.addObserver(kKeyboardDidShowNotification, nullptr,
                                      [&](const platform::Notification& n) { seen.push_back(n.name); });
    auto didHide = center.addObserver(kKeyboardDidHideNotification, nullptr,
                                      [&](const platform::Notification& n) { seen.push_back(n.name); });

    // With nothing focused.
    driver.showKeyboard(300);
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().frame().size.height, 300);
    driver.hideKeyboard();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(seen, (std::vector<std::string>{kKeyboardDidShowNotification, kKeyboardDidHideNotification}));

    // Typing brings it up for the field; hiding ends the field's editing.
    auto field = View::create<TextField>(Rect{10, 10, 300, 30});
    window->addSubview(field);
    ASSERT_TRUE(driver.type(field, "hi"));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    driver.hideKeyboard();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

} // namespace
