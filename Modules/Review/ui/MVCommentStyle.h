#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the comment thread's rows and its compose bar, named by what they colour.
namespace MVCommentStyle {

inline constexpr ui::Color kName = MVPalette::kTextDark;
inline constexpr ui::Color kTime = MVPalette::kTextSoft;
inline constexpr ui::Color kContent = MVPalette::kTextBody;
inline constexpr ui::Color kHeaderTitle = MVPalette::kTextDark;
inline constexpr ui::Color kWriteButton = MVPalette::kOrange;
// The compose bar: the field's outline and text, the bar and its hairlines, the reply banner's text.
inline constexpr ui::Color kFieldBorder = MVPalette::kHintGray;
inline constexpr ui::Color kFieldText = MVPalette::kTextBody;
inline constexpr ui::Color kBar = MVPalette::kInputBarBackground;
inline constexpr ui::Color kBarLine = MVPalette::kInputBarHairline;
inline constexpr ui::Color kReplyBanner = MVPalette::kTextGray;
inline constexpr ui::Color kVoiceButtonBorder = MVPalette::kHintGray;

} // namespace MVCommentStyle
