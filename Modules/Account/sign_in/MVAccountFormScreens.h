#pragma once

#include "platform/Localized.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Puts the phone-number, code, registration and password screens into the screen registry by class name:
// "MVInputPhoneNumController" {"type": 0 to 3}, "MVVerifyCodeController" {"type", "phoneNum", "region",
// "hashCode", "password"}, "MVRegisterFinishController" and "MVResetPasswordFinishController" {"phoneNum",
// "region", "verifyCode"}, "MVChangePasswordController" {}.
void registerAccountFormScreens();

// What the account forms share: the password rule, the look of their fields and buttons, and the way back.
namespace account_form {

// Counted in UTF-16 units, as the platform counts a field's text.
inline constexpr size_t kPasswordMinLength = 6;
inline constexpr size_t kPasswordMaxLength = 20;
// The dial code until another country is chosen.
inline constexpr const char* kDefaultRegion = "86";

// "密码至少6位" or "密码最多20位" for a password a new one may not be; nothing when it may.
std::optional<std::string> passwordLengthError(const std::string& password);
// Only the lower bound, for screens that check an existing password's form.
bool isPasswordTooShort(const std::string& password);

// White space and line ends (Unicode blanks included) dropped at both ends.
std::string trimmed(std::string_view text);
// The interface text of the key, its "%@" replaced by the value.
using platform::localized;
std::string localizedFormat(const char* key, const std::string& value);

// A 44-point white row field with its text 10 points in; secure for passwords.
std::shared_ptr<ui::TextField> makeField(const std::string& placeholder, bool secure);
// The green full-width button of the forms.
std::shared_ptr<ui::Button> makeGreenButton(const std::string& title);
// A view of no size whose bottom is the bottom of the screen's own navigation bar, to hang content from.
std::shared_ptr<ui::View> addBarBottomGuide(const std::shared_ptr<ui::View>& root);
// A 14-point grey label of as many lines as it needs.
std::shared_ptr<ui::Label> makeHintLabel();

// The screen at that place from the top of the stack (1 is the top); the root when the stack is not that deep.
std::shared_ptr<ui::ViewController> screenAtPlaceFromTop(const ui::NavigationController& navigation, size_t place);
// Leaving a finished sign-in flow: a flow whose first screen is the guide is dismissed (the window's root has
// become the tab bar by then), any other pops to its root.
void leaveSignInFlow(ui::ViewController& screen);

} // namespace account_form
