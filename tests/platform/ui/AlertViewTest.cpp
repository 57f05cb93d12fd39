/*
 * Drives alerts and action sheets inside a window and checks which button index they report, in
 * what order, and when the panel goes away. One recorder acts as delegate for both kinds of panel
 * and turns each callback into a string, so a test compares a single ordered list. An animated
 * dismissal needs the clock moved on by kDismissDuration before its last callback is expected.
 */
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

namespace {

using namespace ui;

// The strings do not say which kind of panel called, so "will 1" reads the same for an alert and a
// sheet. Use one recorder for one kind at a time.
struct AlertRecorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(AlertView&, long i) override { calls.push_back("clicked " + std::to_string(i)); }
    void alertViewWillDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back("will " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override {
        calls.push_back("did " + std::to_string(i));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet&, long i) override {
        calls.push_back("clicked " + std::to_string(i));
    }
    void actionSheetWillDismissWithButtonIndex(ActionSheet&, long i) override {
        calls.push_back("will " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, long i) override {
        calls.push_back("did " + std::to_string(i));
    }
};

class AlertViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<AlertRecorder> recorder = std::make_shared<AlertRecorder>();
};

TEST_F(AlertViewTest, TapOnButtonRunsClickWillAndDidAfterTheFadeAndReleasesTheAlert) {
    // Watches the alert without owning it. The inner block drops the test's only strong reference,
    // so whatever keeps the alert alive afterwards is not the test.
    std::weak_ptr<AlertView> weak;
    {
        auto alert =
            std::make_shared<AlertView>("Title", "Message", recorder, "Cancel", std::vector<std::string>{"OK", "More"});
        weak = alert;
        // Cancel comes first and the others follow in the order given: "Cancel" 0, "OK" 1, "More"
        // 2.
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(2), "More");
        alert->show();
    }
    ASSERT_FALSE(weak.expired()) << "a shown alert keeps itself alive";
    ASSERT_EQ(ButtonPanelView::visiblePanels().size(), 1u);

    // A real tap on the "OK" button in the window.
    window->layoutIfNeeded();
    std::shared_ptr<Button> ok;
    // The search relies on the buttons being direct children of the alert's first subview. If that
    // nesting changes, ok stays null and the assertion stops the test before it is dereferenced.
    for (auto& v : weak.lock()->subviews().front()->subviews())
        if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->currentTitle() == "OK")
            ok = b;
    ASSERT_TRUE(ok);
    window->tap(ok->convertPointTo(ok->bounds().center(), nullptr));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"clicked 1", "will 1"}));
    advance(ButtonPanelView::kDismissDuration);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"clicked 1", "will 1", "did 1"}));
    // The local ok still holds the button here, so this also shows that the button does not keep
    // its alert alive.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(AlertViewTest, ProgrammaticDismissSkipsTheClickAndSecondDismissDoesNothing) {
    auto alert = std::make_shared<AlertView>("T", "", recorder, std::nullopt, std::vector<std::string>{"A"});
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    alert->show();
    // Passing false skips the fade, so "did 0" is expected without advancing the clock.
    alert->dismissWithClickedButtonIndex(0, false);
    alert->dismissWithClickedButtonIndex(0, false);
    alert->tapButtonAtIndex(0);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will 0", "did 0"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, ActionSheetOrdersDestructiveOthersCancelAndBackdropTapCancels) {
    auto host = View::create(Rect{0, 0, 320, 480});
    window->addSubview(host);
    auto sheet =
        std::make_shared<ActionSheet>("Pick", recorder, "Cancel", "Delete", std::vector<std::string>{"One", "Two"});
    // Indices run from destructive through the others to cancel: "Delete" 0, "One" 1, "Two" 2,
    // "Cancel" 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(host);
    EXPECT_EQ(sheet->superview(), window) << "the sheet covers the whole window";
    // A point near the top of the 480-high window hits the backdrop, which counts as a click on
    // cancel, index 3.
    window->tap({160, 20});
    advance(ButtonPanelView::kDismissDuration);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"clicked 3", "will 3", "did 3"}));
}

} // namespace
