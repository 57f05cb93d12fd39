/*
 * Checks how focus changes in a text view and a text field drive the shared on-screen keyboard:
 * its frame, its visibility and the order of its notifications. Delegates and a notification
 * observer write to one EventLog, so a test can compare the exact sequence across both sources.
 * Tests act, call take() to read and empty the log, then advance the clock to let the 0.25-second
 * animation finish and its did-notifications arrive. Entries such as "WillShow 451+216" give the
 * end frame's top and height; on the 667-point screen a shown keyboard's two numbers add up to
 * 667, and a hidden one's top is 667.
 */
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

#include "platform/NotificationCenter.h"
#include "support/PlatformTest.h"

namespace {

using namespace ui;

// One log of everything the inputs and the keyboard tell, in order: notifications by name (keyboard ones with
// their end frame's height and top) and delegate calls.
struct EventLog {
    std::vector<std::string> entries;
    void add(std::string entry) { entries.push_back(std::move(entry)); }
    // Reading also empties the log, so each comparison covers what happened since the previous
    // take().
    std::vector<std::string> take() { return std::exchange(entries, {}); }
};

// Holds a reference to the fixture's log, so it must not be used after the fixture is gone.
// Setting allowEnd to false makes the view refuse an unforced end of editing.
struct LoggingViewDelegate : TextViewDelegate {
    EventLog& log;
    std::string name;
    bool allowEnd = true;
    LoggingViewDelegate(EventLog& l, std::string n) : log(l), name(std::move(n)) {}
    bool textViewShouldEndEditing(TextView&) override { return allowEnd; }
    void textViewDidBeginEditing(TextView&) override { log.add(name + " didBegin"); }
    void textViewDidEndEditing(TextView&) override { log.add(name + " didEnd"); }
};

struct LoggingFieldDelegate : TextFieldDelegate {
    EventLog& log;
    std::string name;
    // While false, the field refuses focus before anything is logged.
    bool allowBegin = true;
    LoggingFieldDelegate(EventLog& l, std::string n) : log(l), name(std::move(n)) {}
    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(TextField&) override { log.add(name + " didBegin"); }
    void textFieldDidEndEditing(TextField&) override { log.add(name + " didEnd"); }
};

std::string describe(const platform::Notification& n) {
    std::string name = n.name;
    // Field and view notifications lose their class prefix and so read alike:
    // UITextFieldTextDidBeginEditingNotification becomes TextDidBeginEditing. The delegate entries
    // next to them tell which input it was.
    for (const char* prefix : {"UIKeyboard", "UITextField", "UITextView"}) {
        if (name.rfind(prefix, 0) == 0)
            name = name.substr(std::string(prefix).size());
    }
    // "Notification" has 12 letters. The size test keeps size() - 12 from wrapping below zero on
    // short names.
    if (name.size() > 12 && name.compare(name.size() - 12, 12, "Notification") == 0)
        name.resize(name.size() - 12);
    // Notifications without an end frame, such as the editing ones, keep the bare name. Fractions
    // of a point are cut off.
    if (auto* end = platform::userInfoValue<Rect>(n.userInfo, kKeyboardFrameEndUserInfoKey))
        name +=
            " " + std::to_string(static_cast<int>(end->minY())) + "+" + std::to_string(static_cast<int>(end->height()));
    return name;
}

class KeyboardTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 375, 667});
        view = std::make_shared<TextView>(Rect{0, 0, 300, 36});
        field = std::make_shared<TextField>(Rect{0, 100, 300, 30});
        window->addSubview(view);
        window->addSubview(field);
        viewDelegate = std::make_shared<LoggingViewDelegate>(log, "view");
        fieldDelegate = std::make_shared<LoggingFieldDelegate>(log, "field");
        view->setDelegate(viewDelegate);
        field->setDelegate(fieldDelegate);
        token = platform::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const platform::Notification& n) {
                // Keeps keyboard notifications and the begin and end of editing. Text changes, as
                // in UITextFieldTextDidChangeNotification, do not match, so typing adds no
                // entries.
                if (n.name.rfind("UIKeyboard", 0) == 0 || n.name.find("EditingNotification") != std::string::npos)
                    log.add(describe(n));
            });
    }

    // Lets running keyboard animations end and forgets what was logged.
    void settle() {
        advance(Keyboard::kAnimationDuration);
        log.take();
    }

    // Declared first and therefore destroyed last, because both delegates and the observer's
    // callback write to it.
    EventLog log;
    std::shared_ptr<Window> window;
    std::shared_ptr<TextView> view;
    std::shared_ptr<TextField> field;
    std::shared_ptr<LoggingViewDelegate> viewDelegate;
    std::shared_ptr<LoggingFieldDelegate> fieldDelegate;
    platform::NotificationToken token;
};

using Log = std::vector<std::string>;

TEST_F(KeyboardTest, ShowMoveBetweenInputsAndHide) {
    ASSERT_TRUE(view->becomeFirstResponder());
    // Did-begin-editing comes first; the keyboard's will-show follows it.
    EXPECT_EQ(log.take(), (Log{"view didBegin", "TextDidBeginEditing", "WillChangeFrame 451+216", "WillShow 451+216"}));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 451, 375, 216}));
    // 0.2 and then 0.05 seconds make up the 0.25 of the animation, so the did-notifications must
    // come at its end and not earlier.
    advance(0.2);
    EXPECT_TRUE(log.take().empty());
    advance(0.05);
    EXPECT_EQ(log.take(), (Log{"DidShow 451+216", "DidChangeFrame 451+216"}));

    // Straight to another input with a custom panel: one will-show with the new frame, no hide.
    field->setInputView(std::make_shared<View>(Rect{0, 0, 375, 300}));
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_EQ(log.take(), (Log{"view didEnd", "TextDidEndEditing", "field didBegin", "TextDidBeginEditing",
                               "WillChangeFrame 367+300", "WillShow 367+300"}));
    advance(Keyboard::kAnimationDuration);
    log.take();

    ASSERT_TRUE(field->resignFirstResponder());
    // The hidden frame keeps the panel's height of 300 and moves its top to the screen's bottom
    // edge at 667.
    EXPECT_EQ(log.take(), (Log{"field didEnd", "TextDidEndEditing", "WillChangeFrame 667+300", "WillHide 667+300"}));
    EXPECT_FALSE(Keyboard::shared().isVisible());
    advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.take(), (Log{"DidHide 667+300", "DidChangeFrame 667+300"}));
}

TEST_F(KeyboardTest, UserInfoCarriesFramesDurationAndCurve) {
    // The set height of 260 replaces the default 216, so the keyboard rises from 667 to 667 - 260
    // = 407.
    Keyboard::shared().setHeight(260);
    std::optional<platform::UserInfo> info;
    auto t = platform::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillShowNotification, nullptr, [&](const platform::Notification& n) { info = n.userInfo; });
    // The callback copies the user info, which can then be examined after the posting is over.
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(info);
    EXPECT_EQ(*platform::userInfoValue<Rect>(*info, kKeyboardFrameBeginUserInfoKey), (Rect{0, 667, 375, 260}));
    EXPECT_EQ(*platform::userInfoValue<Rect>(*info, kKeyboardFrameEndUserInfoKey), (Rect{0, 407, 375, 260}));
    EXPECT_EQ(*platform::userInfoValue<double>(*info, kKeyboardAnimationDurationUserInfoKey), 0.25);
    EXPECT_EQ(*platform::userInfoValue<int>(*info, kKeyboardAnimationCurveUserInfoKey), 7);
    field->resignFirstResponder();
}

TEST_F(KeyboardTest, InterruptedAnimationEndsBeforeTheNextBegins) {
    ASSERT_TRUE(field->becomeFirstResponder());
    // 0.1 of 0.25 seconds leaves the show unfinished. Resigning now must deliver its DidShow and
    // DidChangeFrame before the hide's first notification, so observers see complete pairs.
    advance(0.1);
    ASSERT_TRUE(field->resignFirstResponder());
    advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.take(),
              (Log{"field didBegin", "TextDidBeginEditing", "WillChangeFrame 451+216", "WillShow 451+216",
                   "field didEnd", "TextDidEndEditing", "DidShow 451+216", "DidChangeFrame 451+216",
                   "WillChangeFrame 667+216", "WillHide 667+216", "DidHide 667+216", "DidChangeFrame 667+216"}));
}

TEST_F(KeyboardTest, InputViewsAndHeightChangesMoveTheShownKeyboard) {
    ASSERT_TRUE(view->becomeFirstResponder());
    settle();
    // A new input view takes effect on reload only.
    view->setInputView(std::make_shared<View>(Rect{0, 0, 375, 250}));
    EXPECT_TRUE(log.take().empty());
    view->reloadInputViews();
    EXPECT_EQ(log.take(), (Log{"WillChangeFrame 417+250", "WillShow 417+250"}));
    settle();
    // The accessory sits on top of the input view: 250 + 44 = 294 high, with its top at 667 - 294
    // = 373.
    view->setInputAccessoryView(std::make_shared<View>(Rect{0, 0, 375, 44}));
    view->reloadInputViews();
    EXPECT_EQ(log.take(), (Log{"WillChangeFrame 373+294", "WillShow 373+294"}));
    // Both views are cleared so that the standard keyboard is back; the height set next then
    // applies to it at once, without a reload.
    view->setInputView(nullptr);
    view->setInputAccessoryView(nullptr);
    view->reloadInputViews();
    settle();
    Keyboard::shared().setHeight(300);
    EXPECT_EQ(log.take(), (Log{"WillChangeFrame 367+300", "WillShow 367+300"}));
    // Not focused: reloading does nothing.
    ASSERT_TRUE(view->resignFirstResponder());
    settle();
    view->reloadInputViews();
    EXPECT_TRUE(log.take().empty());
}

TEST_F(KeyboardTest, EndEditingOnTheWindow) {
    ASSERT_TRUE(view->becomeFirstResponder());
    advance(Keyboard::kAnimationDuration);
    log.take();
    // With the delegate refusing, endEditing(false) must report failure and leave focus and
    // keyboard as they were.
    viewDelegate->allowEnd = false;
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());

    // Forced: the focus goes at once; the input catches up with its end of editing on the next turn.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(view->isFirstResponder());
    // The delegate calls and the hide wait for this turn of the loop. It does not finish the
    // animation, so no DidHide is in the log yet.
    runUntilIdle();
    EXPECT_FALSE(view->isEditing());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(log.take(), (Log{"view didEnd", "TextDidEndEditing", "WillChangeFrame 667+216", "WillHide 667+216"}));
    advance(Keyboard::kAnimationDuration);
    log.take();

    // A willing input ends at once.
    ASSERT_TRUE(field->becomeFirstResponder());
    settle();
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_EQ(log.take(), (Log{"field didEnd", "TextDidEndEditing", "WillChangeFrame 667+216", "WillHide 667+216"}));
}

TEST_F(KeyboardTest, RefusedOrImpossibleFocusLeavesTheKeyboardDown) {
    fieldDelegate->allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    view->setEditable(false);
    EXPECT_FALSE(view->becomeFirstResponder());
    // The delegate now agrees, so the refusal below can come from the disabled field alone.
    field->setEnabled(false);
    fieldDelegate->allowBegin = true;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 667, 375, 216}));
}

TEST_F(KeyboardTest, KeysGoToTheFocusedInputAndAGoneInputHidesTheKeyboard) {
    // Nothing has focus, so this text must be dropped; the check for "a" below would show it if it
    // were kept for later.
    Keyboard::shared().type("ignored");
    ASSERT_TRUE(field->becomeFirstResponder());
    Keyboard::shared().type("ab");
    Keyboard::shared().deleteBackward();
    EXPECT_EQ(field->text(), "a");
    settle();

    field->removeFromSuperview();
    // Leaving the window ends editing.
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(log.take(), (Log{"field didEnd", "TextDidEndEditing", "WillChangeFrame 667+216", "WillHide 667+216"}));

    // This field is in no window, yet it can take focus. Destroying it while focused must hide the
    // keyboard and clear focusedInput, with no pointer left to the dead field.
    auto loose = std::make_shared<TextField>(Rect{0, 0, 100, 30});
    ASSERT_TRUE(loose->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    loose.reset();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().focusedInput(), nullptr);
}

TEST_F(KeyboardTest, PadHeightUnlessSet) {
    Screen::main().setIdiom(UserInterfaceIdiom::Pad);
    // The keyboard takes its width and bottom edge from the screen: it is 768 wide although the
    // fixture's window is 375.
    Screen::main().setSize({768, 1024});
    EXPECT_EQ(Keyboard::shared().height(), Keyboard::kPadHeight);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 1024 - 264, 768, 264}));
    field->resignFirstResponder();
}

} // namespace
