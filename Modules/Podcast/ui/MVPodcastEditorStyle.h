#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the podcast editors, the teacher's own podcast list and the podcast list pages.
namespace MVPodcastEditorStyle {

inline constexpr ui::Color kEditorBackground = MVPalette::kSectionBackground;
inline constexpr ui::Color kTitle = MVPalette::kTextDark;
inline constexpr ui::Color kText = MVPalette::kTextBody;
inline constexpr ui::Color kPlaceholder = MVPalette::kHintGray;
// "添加语音" on the audio row before there is a recording.
inline constexpr ui::Color kAudioHint = MVPalette::kTextGray;

} // namespace MVPodcastEditorStyle
