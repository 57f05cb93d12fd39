#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the note screens and rows, named by what they colour.
namespace MVNoteStyle {

// "不保存" on the leave sheet, "删除" and "确认" on the author's menu.
inline constexpr ui::Color kDestructive = MVPalette::kRed;
inline constexpr ui::Color kTitle = MVPalette::kTextDark;
inline constexpr ui::Color kText = MVPalette::kTextBody;
inline constexpr ui::Color kFacts = MVPalette::kTextGray;
inline constexpr ui::Color kPlaceholder = MVPalette::kHintGray;
// "[草稿] " before a draft's title.
inline constexpr ui::Color kDraftFlag = MVPalette::kRed;
inline constexpr ui::Color kEditorBackground = MVPalette::kSectionBackground;

} // namespace MVNoteStyle
