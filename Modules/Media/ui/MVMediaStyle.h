#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the photo grids, the photo browser, the pickers and the recording hint, named by what they colour.
namespace MVMediaStyle {

// A grid's picture before it arrives.
inline constexpr ui::Color kPlaceholder = MVPalette::kImagePlaceholder;
// The band that offers to edit the avatar.
inline constexpr ui::Color kAvatarTip = ui::Color::fromHex(0x000000, 0.5);
// The photo browser's bars and their titles: back, select, finish.
inline constexpr ui::Color kBrowserBar = ui::Color::fromHex(0x222222);
inline constexpr ui::Color kBrowserBack = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kBrowserSelectTitle = MVPalette::kHintGray;
inline constexpr ui::Color kBrowserFinishTitle = MVPalette::kGreen;
// The multi-picker: behind its grid, and its complete button's title.
inline constexpr ui::Color kPickerBackground = ui::Color::fromHex(0xFFFFFF);
inline constexpr ui::Color kPickerCompleteTitle = ui::Color::fromHex(0xFFFFFF);
// The video picker's add title.
inline constexpr ui::Color kAddVideoTitle = MVPalette::kTextLight;
// The recording hint's panel and tip.
inline constexpr ui::Color kRecordingPanel = ui::Color::rgba(0, 0, 0, 0.6);

} // namespace MVMediaStyle
