#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/PlatformTest.h"

namespace {

using namespace ui;

// Counts the touches that reach it, to see what a text view passes on.
class TouchCounter : public View {
public:
    using View::View;
    void touchesEnded(const std::vector<Touch*>& /*touches*/, const Event& /*event*/) override { ++ended; }
    int ended = 0;
};

class TextViewTapTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Screen::main().setSize({320, 480});
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
        holder = View::create<TouchCounter>(Rect{0, 0, 320, 480});
        window->addSubview(holder);
        textView = View::create<TextView>(Rect{20, 40, 280, 120});
        textView->setText("line\nline\nline\nline\nline\nline\nline\nline\nline\nline");
        holder->addSubview(textView);
        driver = std::make_unique<TestDriver>(window);
        driver->runUntilIdle();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TouchCounter> holder;
    std::shared_ptr<TextView> textView;
    std::unique_ptr<TestDriver> driver;
};

TEST_F(TextViewTapTest, ATapStartsEditingAndKeepsTheTouch) {
    ASSERT_TRUE(driver->tap(textView));
    EXPECT_TRUE(textView->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(holder->ended, 0);
}

TEST_F(TextViewTapTest, ADragScrollsWithoutEditing) {
    ASSERT_TRUE(driver->drag(Point{160, 140}, Point{160, 60}));
    EXPECT_GT(textView->contentOffset().y, 0);
    EXPECT_FALSE(textView->isFirstResponder());
}

// A form that ends editing on a background tap (an ancestor's single tap) leaves a tap on the text view to the
// text view, as it leaves a tap on a control to the control; a tap beside it still reaches the form.
TEST_F(TextViewTapTest, AnAncestorsTapDoesNotStealTheTapFromAnEditableTextView) {
    int backgroundTaps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) {
        ++backgroundTaps;
        window->endEditing(true);
    });
    holder->addGestureRecognizer(tap);
    ASSERT_TRUE(driver->tap(textView));
    EXPECT_TRUE(textView->isFirstResponder());
    EXPECT_EQ(backgroundTaps, 0);
    driver->advance(1);
    ASSERT_TRUE(driver->tap(Point{160, 200})); // beside the text view, above the keyboard
    EXPECT_EQ(backgroundTaps, 1);
    EXPECT_FALSE(textView->isFirstResponder());

    // Read-only text is background: the form's tap takes it.
    textView->setEditable(false);
    driver->advance(1);
    ASSERT_TRUE(driver->tap(textView));
    EXPECT_EQ(backgroundTaps, 2);
}

TEST_F(TextViewTapTest, ANonEditableTextViewPassesTheTapOn) {
    textView->setEditable(false);
    ASSERT_TRUE(driver->tap(textView));
    EXPECT_FALSE(textView->isFirstResponder());
    EXPECT_EQ(holder->ended, 1);
}

} // namespace
