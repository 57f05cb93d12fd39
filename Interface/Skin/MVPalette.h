#pragma once

#include "ui/Color.h"

// The application's colours and shared metrics, each named once. Screens use these names instead of spelling a
// value; a colour the skin table holds ("view_background", "nav_item_black") is read through QBSkin instead.
namespace MVPalette {

// ---- brand and signal colours

// Selected segments and tabs, the protruded alert button, row buttons, "show all", the online dot.
inline constexpr ui::Color kGreen = ui::Color::fromHex(0x02BD00);
// The sign-in forms' buttons and the chosen gender.
inline constexpr ui::Color kSignInGreen = ui::Color::fromHex(0x2DBE60);
// The busy dot and destructive buttons.
inline constexpr ui::Color kRed = ui::Color::fromHex(0xF44F44);
// Earned badges, the teacher's stop-taking-calls button, warnings.
inline constexpr ui::Color kOrange = ui::Color::fromHex(0xFF6600);
// The selected icons of the root tab bar.
inline constexpr ui::Color kTabBarTint = ui::Color::fromHex(0xFF660E);
// The dots and "New" marks on what has news: tabs, the profile's rows, the settings.
inline constexpr ui::Color kNewsDot = ui::Color::redColor();
// The pale green band of the call-state hints on the home tabs.
inline constexpr ui::Color kHintBand = ui::Color::fromHex(0xD9F5D9);

// ---- text, darkest first

// Alert titles and buttons, action-sheet buttons, navigation-bar segments.
inline constexpr ui::Color kTextBlack = ui::Color::fromHex(0x222222);
// Row titles and typed form fields.
inline constexpr ui::Color kTextDark = ui::Color::fromHex(0x333333);
// Body text: typed messages, menu rows, segment titles, alert messages.
inline constexpr ui::Color kTextBody = ui::Color::fromHex(0x505050);
// The gender choices of the registration form.
inline constexpr ui::Color kTextMedium = ui::Color::fromHex(0x666666);
// Subtitles, list footers, links.
inline constexpr ui::Color kTextGray = ui::Color::fromHex(0x808080);
// Disabled tags and small captions.
inline constexpr ui::Color kTextLight = ui::Color::fromHex(0x929292);
// Details at the right of rows, form explanations and tips.
inline constexpr ui::Color kTextSoft = ui::Color::fromHex(0x999999);
// Hints, disabled titles, action-sheet titles, the input text views' border, the offline dot.
inline constexpr ui::Color kHintGray = ui::Color::fromHex(0xB2B2B2);

// ---- lines and fills, darkest first

// The platform's disclosure arrow, drawn when the skin has no picture for it.
inline constexpr ui::Color kDisclosure = ui::Color::fromHex(0xC7C7CC);
// Lines between rows and under segment views.
inline constexpr ui::Color kSeparator = ui::Color::fromHex(0xD0D0D0);
// Where a picture has not arrived yet.
inline constexpr ui::Color kImagePlaceholder = ui::Color::fromHex(0xD5D5D5);
// The hairline along the top of the input bars.
inline constexpr ui::Color kInputBarHairline = ui::Color::fromHex(0xDCDCDC);
// Behind the input bars of chats and calls and their panels.
inline constexpr ui::Color kInputBarBackground = ui::Color::fromHex(0xF7F7F7);
// Borders and dividers of the sign-in forms' fields.
inline constexpr ui::Color kFieldBorder = ui::Color::fromHex(0xDDDDDD);
// The one-pixel line under navigation bars and above the tab bar; the sign-in screen's field lines.
inline constexpr ui::Color kLightLine = ui::Color::fromHex(0xE0E0E0);
// A touched menu row, the alerts' hairlines, an avatar without a picture.
inline constexpr ui::Color kHighlight = ui::Color::fromHex(0xE5E5E5);
// A touched row and a pressed alert button.
inline constexpr ui::Color kRowHighlight = ui::Color::fromHex(0xF0F0F0);
// Section headers.
inline constexpr ui::Color kSectionBackground = ui::Color::fromHex(0xFAFAFA);
// Behind pop-ups and the splash's skip button, and the page indicators' dots.
inline constexpr ui::Color kDimming = ui::Color::fromHex(0x000000, 0.4);

// ---- metrics

// The left and right margin of content in rows and forms.
inline constexpr double kMargin = 15;

} // namespace MVPalette
