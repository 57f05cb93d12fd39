#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "platform/StringTable.h"
#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ui;

// Everything a field asks its delegate, in order.
struct AskingDelegate : TextFieldDelegate {
    std::vector<std::string> asked;
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
        asked.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " \"" + text +
                        "\"");
        return true;
    }
    std::optional<bool> textFieldShouldReturn(TextField&) override {
        asked.push_back("return");
        return false;
    }
};

// Two fields on a phone window; taps on the keyboard's keys land through the driver as a finger's would.
class KeyboardKeysTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = testing_support::makePhoneWindow();
        for (auto* field : {&first, &second}) {
            *field = View::create<TextField>(Rect{20, field == &first ? 100.0 : 160.0, 335, 44});
            (*field)->setBorderStyle(TextBorderStyle::RoundedRect);
            window->addSubview(*field);
        }
        first->setDelegate(firstDelegate);
        second->setDelegate(secondDelegate);
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
        driver->runUntilIdle();
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    void focus(const std::shared_ptr<TextField>& field) {
        ASSERT_TRUE(field->becomeFirstResponder());
        advance(Keyboard::kAnimationDuration);
    }

    // Taps each key by its name, as a finger on the glass.
    void tapKeys(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            auto frame = Keyboard::shared().keyFrame(name);
            ASSERT_TRUE(frame) << "no key " << name;
            ASSERT_TRUE(driver->tap(frame->center())) << name << ": " << driver->lastError();
        }
    }

    std::string screenshot(const std::string& name) {
        auto path = testing_support::screenshotPath(name + ".png");
        return driver->savePng(path) ? path : std::string();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> first, second;
    std::shared_ptr<AskingDelegate> firstDelegate = std::make_shared<AskingDelegate>();
    std::shared_ptr<AskingDelegate> secondDelegate = std::make_shared<AskingDelegate>();
    std::unique_ptr<TestDriver> driver;
};

// Keys tapped one by one make the same text through the same questions to the delegate as the driver typing
// it: shift capitalises one letter, the pages give digits and symbols, space, delete and return work.
TEST_F(KeyboardKeysTest, TappedKeysTypeAsTheDriverTypes) {
    focus(first);
    tapKeys({"shift", "H", "i", "space", "123", "4", "2", "#+=", "%", "ABC", "o", "k", "delete", "return"});
    EXPECT_EQ(first->text(), "Hi 42%o");

    ASSERT_TRUE(driver->type(second, "Hi 42%ok"));
    ASSERT_TRUE(driver->deleteBackward(second));
    ASSERT_TRUE(driver->pressReturn(second));
    EXPECT_EQ(second->text(), first->text());
    EXPECT_EQ(secondDelegate->asked, firstDelegate->asked);
    ASSERT_FALSE(firstDelegate->asked.empty());
    EXPECT_EQ(firstDelegate->asked.back(), "return");
}

TEST_F(KeyboardKeysTest, AKeyTypesWhereTheFingerLiftsAndNowhereOffTheKeys) {
    focus(first);
    auto& keyboard = Keyboard::shared();
    ASSERT_TRUE(keyboard.keyFrame("q") && keyboard.keyFrame("w") && keyboard.keyFrame("e"));
    // Down on q, slid to w: w.
    ASSERT_TRUE(driver->touchDown(keyboard.keyFrame("q")->center()));
    ASSERT_TRUE(driver->touchMove(keyboard.keyFrame("w")->center()));
    ASSERT_TRUE(driver->touchUp());
    EXPECT_EQ(first->text(), "w");
    // Down on q, slid off the keyboard before lifting: nothing.
    ASSERT_TRUE(driver->touchDown(keyboard.keyFrame("q")->center()));
    ASSERT_TRUE(driver->touchMove({100, 300}));
    ASSERT_TRUE(driver->touchUp());
    EXPECT_EQ(first->text(), "w");
    // A tap in the gap between two keys types the nearer one.
    auto e = *keyboard.keyFrame("e");
    ASSERT_TRUE(driver->tap(Point{e.maxX() + 1, e.midY()}));
    EXPECT_EQ(first->text(), "we");
    // Shift holds for one letter only.
    tapKeys({"shift", "A", "b"});
    EXPECT_EQ(first->text(), "weAb");
    EXPECT_FALSE(keyboard.keyFrame("A"));
}

TEST_F(KeyboardKeysTest, EachInputStartsOnTheLettersAndAnInputViewHidesTheKeys) {
    focus(first);
    tapKeys({"123"});
    EXPECT_FALSE(Keyboard::shared().keyFrame("q"));
    EXPECT_TRUE(Keyboard::shared().keyFrame("1"));
    EXPECT_FALSE(screenshot("keyboard_digits").empty());
    focus(second);
    tapKeys({"q"});
    EXPECT_EQ(second->text(), "q");
    EXPECT_EQ(first->text(), "");

    // An input with a view of its own in the keyboard's place has no keys to tap.
    auto picker = View::create(Rect{0, 0, 375, 180});
    picker->setBackgroundColor(Color::fromHex(0xEEEEEE));
    first->setInputView(picker);
    focus(first);
    EXPECT_FALSE(Keyboard::shared().keyFrame("q"));
    ASSERT_TRUE(driver->tap(Point{100, 667 - 90}));
    EXPECT_EQ(first->text(), "");
}

// Number and phone pads give a pad of digits, and the next plain field its letters again.
TEST_F(KeyboardKeysTest, NumberAndPhoneFieldsGetAPadOfDigits) {
    struct Case {
        KeyboardType type;
        const char* extra; // the key beside 0, or none
        std::vector<std::string> taps;
        const char* typed;
    } cases[] = {
        {KeyboardType::PhonePad, "+", {"+", "8", "6", "1", "3", "delete", "0"}, "+8610"},
        {KeyboardType::NumberPad, nullptr, {"1", "3", "8", "0", "0"}, "13800"},
        {KeyboardType::DecimalPad, ".", {"9", ".", "5", "0"}, "9.50"},
    };
    for (const auto& c : cases) {
        first->setText("");
        first->setKeyboardType(c.type);
        focus(first);
        EXPECT_FALSE(Keyboard::shared().keyFrame("q"));
        EXPECT_FALSE(Keyboard::shared().keyFrame("space"));
        for (const char* digit : {"0", "1", "5", "9", "delete"})
            EXPECT_TRUE(Keyboard::shared().keyFrame(digit)) << digit;
        for (const char* extra : {"+", "."})
            EXPECT_EQ(Keyboard::shared().keyFrame(extra).has_value(), c.extra && std::string(c.extra) == extra);
        tapKeys(c.taps);
        EXPECT_EQ(first->text(), c.typed);
        if (c.type == KeyboardType::PhonePad)
            EXPECT_FALSE(screenshot("keyboard_phone_pad").empty());
        focus(second);
        EXPECT_TRUE(Keyboard::shared().keyFrame("q"));
    }
}

// The keys' own words follow the interface's language.
TEST_F(KeyboardKeysTest, Screenshots) {
    for (const char* language : {"zh-Hans-CN", "en-US"}) {
        platform::StringTable::shared().setPreferredLanguages({language});
        focus(language[0] == 'z' ? first : second);
        tapKeys({"shift"});
        EXPECT_FALSE(screenshot(std::string("keyboard_letters_") + language).empty());
        first->resignFirstResponder();
        second->resignFirstResponder();
        advance(Keyboard::kAnimationDuration);
    }
}

} // namespace
