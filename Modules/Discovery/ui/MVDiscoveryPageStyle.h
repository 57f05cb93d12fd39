#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the discovery page's shelves and rows, named by what they colour.
namespace MVDiscoveryPageStyle {

inline constexpr ui::Color kTitleText = MVPalette::kTextDark;
inline constexpr ui::Color kDetailText = MVPalette::kTextSoft;
inline constexpr ui::Color kCoverPlaceholder = MVPalette::kImagePlaceholder;
// The band under an album tile's texts, so that white type stays readable over any cover.
inline constexpr ui::Color kTileBand = MVPalette::kDimming;
inline constexpr ui::Color kTileText = ui::Color::whiteColor();
inline constexpr ui::Color kPageBackground = MVPalette::kSectionBackground;

} // namespace MVDiscoveryPageStyle
