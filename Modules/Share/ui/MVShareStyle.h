/*
 * Names the share sheets' colours by role over palette entries, so a palette change carries
 * through; roles may share an entry, as the separator text and the current page dot do.
 */
#pragma once

#include "Interface/Skin/MVPalette.h"

// The share sheets' colours.
namespace MVShareStyle {

inline constexpr ui::Color kPageDot = MVPalette::kSeparator;
inline constexpr ui::Color kCurrentPageDot = MVPalette::kTextGray;
inline constexpr ui::Color kCheckInText = MVPalette::kTextBody;
inline constexpr ui::Color kCheckInNumber = MVPalette::kOrange;
inline constexpr ui::Color kSeparatorText = MVPalette::kTextGray;
inline constexpr ui::Color kTipText = MVPalette::kTextBody;
inline constexpr ui::Color kCancelTitle = MVPalette::kTextBody;
inline constexpr ui::Color kCancelLine = MVPalette::kSeparator;

} // namespace MVShareStyle
