#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the messages tab, named by what they colour.
namespace MVMessagesStyle {

// The pull-to-refresh text.
inline constexpr ui::Color kPullText = MVPalette::kTextLight;
// The swiped row's pin action.
inline constexpr ui::Color kPinAction = MVPalette::kSeparator;
// The detail of the special rows (the assistant, notices).
inline constexpr ui::Color kSpecialDetail = MVPalette::kTextLight;
// The draft and at-me marks before a conversation's preview.
inline constexpr ui::Color kPreviewMark = MVPalette::kRed;
// A conversation's preview text.
inline constexpr ui::Color kPreview = MVPalette::kTextLight;

} // namespace MVMessagesStyle
