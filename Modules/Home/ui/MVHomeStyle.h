#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the home and profile tabs and their settings, named by what they colour.
namespace MVHomeStyle {

// The teacher home's call-state hint: its band and its title.
inline constexpr ui::Color kHint = MVPalette::kHintBand.withAlpha(0.9);
inline constexpr ui::Color kHintTitle = MVPalette::kGreen;
// The buttons that offer something: the teacher home's evaluation, a banner page's action.
inline constexpr ui::Color kOfferButton = ui::Color::fromHex(0xFF8A00);
// Behind the teacher home's grid.
inline constexpr ui::Color kTeacherHomeBackground = ui::Color::fromHex(0xF2F2F2);
// A banner before its picture arrives.
inline constexpr ui::Color kBannerPlaceholder = MVPalette::kImagePlaceholder;
// The teacher home's function tiles: the title and the tip on its yellow tag.
inline constexpr ui::Color kFunctionTitle = MVPalette::kTextDark;
inline constexpr ui::Color kFunctionTip = ui::Color::fromHex(0x8A5A00);
// The tips of the language and answer-type choices.
inline constexpr ui::Color kChoiceTip = MVPalette::kTextLight;
// What the own profile still misses, and the phone number that is there.
inline constexpr ui::Color kMissing = MVPalette::kRed;
inline constexpr ui::Color kPhone = MVPalette::kHintGray;
// The border of the profile's text editors.
inline constexpr ui::Color kEditorBorder = ui::Color::fromHex(0xDCDCDC);
// The sign-out button and its confirmation.
inline constexpr ui::Color kLogOut = MVPalette::kRed;

} // namespace MVHomeStyle
