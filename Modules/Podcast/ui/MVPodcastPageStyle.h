#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the podcast row and the podcast's page, named by what they colour.
namespace MVPodcastPageStyle {

inline constexpr ui::Color kTitle = MVPalette::kTextDark;
inline constexpr ui::Color kText = MVPalette::kTextBody;
inline constexpr ui::Color kFacts = MVPalette::kTextGray;
// The follow button before following.
inline constexpr ui::Color kFollow = MVPalette::kGreen;
// Behind a picture that has not arrived.
inline constexpr ui::Color kPictureBackground = MVPalette::kImagePlaceholder;
// "删除" and "确认" on the author's menu.
inline constexpr ui::Color kDestructive = MVPalette::kRed;

} // namespace MVPodcastPageStyle
