#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of a conversation's preview on the messages tab, named by what they colour.
namespace MVChatPreviewStyle {

// The draft and at-me marks before a preview.
inline constexpr ui::Color kPreviewMark = MVPalette::kRed;
// A conversation's preview text.
inline constexpr ui::Color kPreview = MVPalette::kTextLight;

} // namespace MVChatPreviewStyle
