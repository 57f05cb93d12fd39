#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the call screen, named by what they colour; most sit over the video.
namespace MVCallStyle {

// The hang-up buttons.
inline constexpr ui::Color kHangUp = MVPalette::kRed;
// The round buttons that switch (the camera, the chat) during a call.
inline constexpr ui::Color kSwitchButton = ui::Color::colorWithWhite(1, 0.2);
// A round button's title while it is pressed.
inline constexpr ui::Color kPressedTitle = ui::Color::colorWithWhite(1, 0.4);
// The subtitle under the call's title.
inline constexpr ui::Color kSubtitle = ui::Color::colorWithWhite(1, 0.8);
// The hint to the caller while the call rings.
inline constexpr ui::Color kCallerHint = ui::Color::colorWithWhite(1, 0.6);
// The warning about a weak network.
inline constexpr ui::Color kNetworkWarning = ui::Color::fromHex(0xFFC84D);
// Over the background picture, and over one's own video.
inline constexpr ui::Color kBackgroundMask = ui::Color::colorWithWhite(0, 0.25);
inline constexpr ui::Color kOwnVideoMask = ui::Color::colorWithWhite(0, 0.4);

} // namespace MVCallStyle
