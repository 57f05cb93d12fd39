#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the teacher lists and their filters, named by what they colour.
namespace MVDiscoveryStyle {

// The home teacher tabs' sort titles, chosen and not.
inline constexpr ui::Color kSelectedSort = MVPalette::kGreen;
inline constexpr ui::Color kSort = MVPalette::kTextBody;
// The call-state hint above the grid.
inline constexpr ui::Color kHint = MVPalette::kHintBand;
// A touched row of the teacher filter.
inline constexpr ui::Color kTouchedFilter = ui::Color::fromHex(0xF5F5F5);
// Every other band of the recommended teachers.
inline constexpr ui::Color kBand = MVPalette::kSectionBackground;

} // namespace MVDiscoveryStyle
