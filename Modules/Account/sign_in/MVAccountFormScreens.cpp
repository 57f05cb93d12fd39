/*
 * Builds the phone-account form screens by name from JSON arguments and gives those forms their
 * shared helpers. The registered factories read the arguments, fill a new controller and hand it
 * back, or return null when the form type is out of range. The account_form functions check
 * password length, trim typed text, make uniformly styled controls and move through the navigation
 * stack. Trimming rests on the small UTF-8 decoder at the top, which steps through text by whole
 * characters. Nothing here keeps state between calls.
 */
#include "Login/MVAccountFormScreens.h"

#include "Login/MVChangePasswordController.h"
#include "Login/MVGuideController.h"
#include "Login/MVInputPhoneNumController.h"
#include "Login/MVRegisterFinishController.h"
#include "Login/MVResetPasswordFinishController.h"
#include "Login/MVVerifyCodeController.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/TextField/MVDefaultTextField.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/Localized.h"
#include "platform/Utf16.h"

using nlohmann::json;

namespace {

// Folds a missing key into an empty string. Where absence has its own meaning, as with the
// region's default or the optional password, the factories call stringValueForKey directly.
std::string text(const json& arguments, std::string_view key) {
    return stringValueForKey(arguments, key).value_or("");
}

// The blanks the platform's white-space-and-newline set holds besides ASCII's.
bool isUnicodeBlank(char32_t c) {
    // The zero-width space U+200B lies just past the 0x2000 to 0x200A range, so it counts as a
    // character and is not trimmed.
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at byte i and its length in bytes; invalid bytes are taken one at a time.
std::pair<char32_t, size_t> decodeAt(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xE3 shifted right by 4 is 0xE, so three bytes.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text yields U+FFFD with length 1. That keeps the loop
    // below inside the text, and since U+FFFD is no blank, trimming keeps the byte.
    if (i + length > text.size())
        return {0xFFFD, 1};
    // The mask drops the length bits of the lead, and each following byte adds six bits. For E3 80
    // 80 the lead gives 3, and two shifts by six make 0x3000, the ideographic space.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        // Only the lead is consumed here, so the byte that broke the sequence is decoded afresh as
        // a possible start.
        if ((next & 0xC0) != 0x80)
            return {0xFFFD, 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

bool isBlank(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || isUnicodeBlank(c);
}

} // namespace

// Must run before any of these screens is asked for by name. Each factory call makes a new
// controller, so no form data carries over from an earlier one.
void registerAccountFormScreens() {
    MVScreenRegistry::registerScreen("MVInputPhoneNumController",
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t type = integerValueForKey(arguments, "type", 0);
                                         // A missing type reads as 0. The check treats the types
                                         // as one unbroken range from Register to BindPhone, so a
                                         // type added outside those ends is refused until the
                                         // bounds change, here and in the verify-code factory.
                                         if (type < MVAccountFormTypeRegister || type > MVAccountFormTypeBindPhone)
                                             return nullptr;
                                         auto screen = std::make_shared<MVInputPhoneNumController>();
                                         screen->setType(type);
                                         return screen;
                                     });
    MVScreenRegistry::registerScreen(
        "MVVerifyCodeController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t type = integerValueForKey(arguments, "type", 0);
            if (type < MVAccountFormTypeRegister || type > MVAccountFormTypeBindPhone)
                return nullptr;
            auto screen = std::make_shared<MVVerifyCodeController>();
            screen->setType(type);
            screen->setPhoneNum(text(arguments, "phoneNum"));
            screen->setRegion(stringValueForKey(arguments, "region").value_or(account_form::kDefaultRegion));
            screen->setHashCode(text(arguments, "hashCode"));
            // Passed on as an optional, so a missing password stays distinct from an empty one.
            screen->setPassword(stringValueForKey(arguments, "password"));
            return screen;
        });
    MVScreenRegistry::registerScreen("MVRegisterFinishController", [](const json& arguments) {
        auto screen = std::make_shared<MVRegisterFinishController>();
        screen->setPhoneNum(text(arguments, "phoneNum"));
        screen->setRegion(stringValueForKey(arguments, "region").value_or(account_form::kDefaultRegion));
        screen->setVerifyCode(text(arguments, "verifyCode"));
        return screen;
    });
    MVScreenRegistry::registerScreen("MVResetPasswordFinishController", [](const json& arguments) {
        auto screen = std::make_shared<MVResetPasswordFinishController>();
        screen->setPhoneNum(text(arguments, "phoneNum"));
        screen->setRegion(stringValueForKey(arguments, "region").value_or(account_form::kDefaultRegion));
        screen->setVerifyCode(text(arguments, "verifyCode"));
        return screen;
    });
    MVScreenRegistry::registerScreen("MVChangePasswordController",
                                     [](const json&) { return std::make_shared<MVChangePasswordController>(); });
}

namespace account_form {

// Returns the message to show, or nothing when the length is accepted; both limits are themselves
// allowed. Length is counted in UTF-16 units, so an emoji outside the basic plane counts as two.
// The messages spell out 6 and 20, so they must change together with the constants.
std::optional<std::string> passwordLengthError(const std::string& password) {
    const size_t length = platform::utf16::length(password);
    if (length < kPasswordMinLength)
        return localized("密码至少6位");
    if (length > kPasswordMaxLength)
        return localized("密码最多20位");
    return std::nullopt;
}

// Tests the lower limit only, in the same units as passwordLengthError, so the two agree on what
// is too short.
bool isPasswordTooShort(const std::string& password) {
    return platform::utf16::length(password) < kPasswordMinLength;
}

// Strips blanks at both ends and keeps inner ones. For " a b " begin becomes 1, end moves to 2
// after the a and to 4 after the b, and the result is "a b". Text of blanks alone leaves end equal
// to begin and gives an empty string.
std::string trimmed(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        auto [c, length] = decodeAt(text, begin);
        if (!isBlank(c))
            break;
        begin += length;
    }
    // From the front so that multi-byte blanks are found whole; the end is after the last other character.
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        auto [c, length] = decodeAt(text, i);
        i += length;
        if (!isBlank(c))
            end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

// The template is looked up before the value goes in, so the key must be the unfilled text.
std::string localizedFormat(const char* key, const std::string& value) {
    return platform::fillPlaceholders(localized(key), {value});
}

std::shared_ptr<ui::TextField> makeField(const std::string& placeholder, bool secure) {
    auto field = ui::View::create<MVDefaultTextField>();
    field->setCornerRadius(0);
    field->setContentColor(ui::Color::whiteColor());
    field->setBorderColor(std::nullopt);
    field->setFont(UIFontEnlargedFontSize::systemFontOfSize(16));
    field->setTextColor(MVPalette::kTextDark);
    field->setPlaceholder(placeholder);
    field->setSecureTextEntry(secure);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    return field;
}

std::shared_ptr<ui::Button> makeGreenButton(const std::string& title) {
    auto button = ui::View::create<ui::Button>();
    auto skin = QBSkin::sharedManager();
    button->setBackgroundImage(skin->imageForKey("button_green"), ui::ControlStateNormal);
    button->setBackgroundImage(skin->imageForKey("button_green_hl"), ui::ControlStateHighlighted);
    // Drawn without the skin's picture too, so the button never vanishes.
    button->setBackgroundColor(MVPalette::kSignInGreen);
    button->layer().setCornerRadius(4);
    // Without clipping, the background picture would keep square corners over the rounded layer.
    button->setClipsToBounds(true);
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::boldSystemFontOfSize(17));
    return button;
}

// Adds an invisible, zero-width view as tall as the navigation bar, so that content can be pinned
// to its bottom edge and start below the bar.
std::shared_ptr<ui::View> addBarBottomGuide(const std::shared_ptr<ui::View>& root) {
    using A = ui::LayoutAttribute;
    auto guide = ui::View::create();
    guide->setUserInteractionEnabled(false);
    // Added to the root first, because constraints between two views need them in one hierarchy.
    MVCellLayout::add(root, guide);
    MVCellLayout::pin(guide, A::Top, root, A::Top);
    MVCellLayout::pin(guide, A::Left, root, A::Left);
    MVCellLayout::fix(guide, A::Width, 0);
    MVCellLayout::fix(guide, A::Height, UIViewControllerCustomNavigationBar::kBarHeight);
    return guide;
}

std::shared_ptr<ui::Label> makeHintLabel() {
    auto label = ui::View::create<ui::Label>();
    label->setFont(UIFontEnlargedFontSize::systemFontOfSize(14));
    label->setTextColor(MVPalette::kTextSoft);
    // Zero lifts the line limit, so long hints wrap.
    label->setNumberOfLines(0);
    return label;
}

// Counts places from the top, starting at 1, which is the lowest value allowed. In a stack of
// four, place 3 gives index 1. A place deeper than the stack gives the root screen, and an empty
// stack gives null.
std::shared_ptr<ui::ViewController> screenAtPlaceFromTop(const ui::NavigationController& navigation, size_t place) {
    const auto& stack = navigation.viewControllers();
    if (stack.empty())
        return nullptr;
    if (stack.size() < place)
        return stack.front();
    return stack[stack.size() - place];
}

} // namespace account_form

namespace account_form {

void leaveSignInFlow(ui::ViewController& screen) {
    auto navigation = screen.navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    // With the guide as root, popping would only lead back to it, so the whole flow is dismissed.
    // With any other root, the form was pushed onto an existing stack and popping to the root is
    // enough.
    if (!stack.empty() && std::dynamic_pointer_cast<MVGuideController>(stack.front())) {
        screen.dismissViewControllerAnimated(true);
        return;
    }
    navigation->popToRootViewControllerAnimated(true);
}

} // namespace account_form
