/*
 * Tests the resend button of a send-code form, which counts down from 59 while disabled and then
 * waits for a tap. The button comes from a layout registered in code, and loading that layout
 * already starts the count. Tests advance the clock by hand and read the title, the enabled state
 * and the count after it. The last tests cover the button's lifetime, its font on a pad and its
 * look in each state.
 */
#include "Interface/Controls/MVCountdownButton.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "../InterfaceTest.h"
#include "ui/Nib.h"

#include <string>

namespace {

using namespace ui;

// The send-code form: a plain button and the resend button, both set in a bold 15-point font.
std::vector<std::shared_ptr<View>> buildCodeForm(NibContext&) {
    auto root = View::create(Rect{0, 0, 375, 200});
    auto send = View::create<Button>(Rect{20, 20, 120, 40});
    // The tags 1 and 2 are how the tests find the two buttons after loading.
    send->setTag(1);
    send->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    auto resend = View::create<MVCountdownButton>(Rect{20, 80, 120, 40});
    resend->setTag(2);
    resend->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    resend->setTitleColor(Color::whiteColor(), ControlStateNormal);
    root->addSubview(send);
    root->addSubview(resend);
    return {root};
}

class MVCountdownButtonTest : public testing_support::InterfaceTest {
protected:
    // Loads a new form for every call and moves its resend button into the window. The origin can
    // be chosen so that several buttons fit without overlapping; the size stays that of the
    // layout.
    std::shared_ptr<MVCountdownButton> loadButton(Point origin = {20, 80}) {
        MVNib::registerNib("CodeForm", buildCodeForm);
        auto root = Nib::loadFirstTopLevelObject("CodeForm");
        auto button = std::dynamic_pointer_cast<MVCountdownButton>(root->viewWithTag(2));
        button->setFrame({origin, button->frame().size});
        window->addSubview(button);
        return button;
    }
    static std::string counting(unsigned long seconds) { return "重新发送(" + std::to_string(seconds) + ")"; }
};

TEST_F(MVCountdownButtonTest, CountsDownFrom59OnTheClockThenEnablesAndRestartsOnATap) {
    auto button = loadButton();
    auto skin = QBSkin::sharedManager();
    EXPECT_EQ(button->backgroundImageForState(ControlStateNormal), skin->imageForKey("button_green"));
    EXPECT_EQ(button->backgroundImageForState(ControlStateHighlighted), skin->imageForKey("button_green_hl"));
    EXPECT_EQ(button->backgroundImageForState(ControlStateDisabled), skin->imageForKey("button_gray"));
    EXPECT_EQ(button->titleForState(ControlStateNormal), "重新发送");

    // The first round runs on the count begun by loading, the second on the one begun by the tap
    // at the end of the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->countdown(), 59u);
        EXPECT_EQ(button->currentTitle(), counting(59));
        // Takes 58 steps, from 58 down to 1. The count is unsigned, so the loop stops at 1 and
        // never steps below 0.
        for (unsigned long left = 58; left >= 1; --left) {
            advance(1);
            ASSERT_EQ(button->currentTitle(), counting(left));
            ASSERT_FALSE(button->isEnabled());
        }
        // The 59th second is split in two, to show that the button stays disabled until the very
        // end of it.
        advance(0.999);
        EXPECT_FALSE(button->isEnabled());
        advance(0.001);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->countdown(), 0u);
        EXPECT_EQ(button->currentTitle(), "重新发送");
        advance(5); // the timer has stopped
        EXPECT_EQ(button->countdown(), 0u);
        // A tap on the enabled button starts it again.
        ASSERT_TRUE(driver->tap(button)) << driver->lastError();
    }
}

TEST_F(MVCountdownButtonTest, StartingAgainWhileCountingRunsOneCount) {
    auto button = loadButton();
    advance(10);
    EXPECT_EQ(button->countdown(), 49u);
    button->startCountdown();
    advance(1);
    // One second after the restart from 59 leaves 58; an old timer still running beside the new
    // one would have taken off a second more.
    EXPECT_EQ(button->countdown(), 58u);
    advance(58);
    EXPECT_TRUE(button->isEnabled());
    // Further time must neither restart the count nor take it below 0.
    advance(3);
    EXPECT_EQ(button->countdown(), 0u);
    EXPECT_TRUE(button->isEnabled());

    // A count set to 0 from outside ends at the next tick instead of wrapping round.
    button->startCountdown();
    button->setCountdown(0);
    advance(1);
    EXPECT_EQ(button->countdown(), 0u);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(MVCountdownButtonTest, TheRunningTimerKeepsTheButtonUntilTheCountEnds) {
    std::weak_ptr<MVCountdownButton> weak;
    {
        auto button = loadButton();
        weak = button;
        // Removes the window's hold, and the local pointer goes at the end of the block, so what
        // remains is the timer's.
        button->removeFromSuperview();
    }
    EXPECT_FALSE(weak.expired());
    advance(59);
    // Gives work still queued when the count ends a chance to finish and let go of the button.
    runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(MVCountdownButtonTest, KeepsItsOwnFontWhileTheLayoutsOthersAreReset) {
    // Set before loading, because the fonts are adjusted while the layout is being built.
    Screen::main().setIdiom(UserInterfaceIdiom::Pad);
    MVNib::registerNib("CodeForm", buildCodeForm);
    auto root = Nib::loadFirstTopLevelObject("CodeForm");
    auto send = std::dynamic_pointer_cast<Button>(root->viewWithTag(1));
    auto resend = std::dynamic_pointer_cast<MVCountdownButton>(root->viewWithTag(2));
    // The layout asked bold 15, enlarged on a pad; the reset makes it regular, enlarged once.
    EXPECT_EQ(send->titleLabel()->font(), Font(Font::kSystemFamily, 18));
    // The resend button keeps the bold 15 from the layout, neither enlarged nor made regular.
    EXPECT_EQ(resend->titleLabel()->font(), Font::boldSystemFontOfSize(15));
}

TEST_F(MVCountdownButtonTest, EachStatePicture) {
    window->setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    auto enabled = loadButton({20, 100});
    auto pressed = loadButton({20, 160});
    // Lets the first two buttons run out. The third is loaded afterwards, so it is still counting:
    // 3 seconds later it stands at 59 - 3 = 56.
    advance(59);
    auto counting = loadButton({20, 220});
    advance(3);
    EXPECT_EQ(counting->currentTitle(), "重新发送(56)");
    EXPECT_TRUE(enabled->isEnabled());
    ASSERT_TRUE(driver->touchDown(pressed->convertPointTo(pressed->bounds().center(), nullptr)));
    EXPECT_TRUE(pressed->isHighlighted());
    EXPECT_FALSE(screenshot("countdown-buttons").empty());
    ASSERT_TRUE(driver->touchUp());
    // Letting go completes the tap, which starts the pressed button's count afresh.
    EXPECT_EQ(pressed->currentTitle(), "重新发送(59)");
}

} // namespace
