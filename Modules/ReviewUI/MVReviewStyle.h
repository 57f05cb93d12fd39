#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the rating screens and rows, named by what they colour.
namespace MVReviewStyle {

// The category names beside the stars, the duration and amount of the rated call.
inline constexpr ui::Color kCategoryName = MVPalette::kTextBlack;
inline constexpr ui::Color kCallFacts = MVPalette::kTextBlack;
// "老师看不到评分，只能看到评论".
inline constexpr ui::Color kHint = MVPalette::kTextGray;
// The comment box's outline.
inline constexpr ui::Color kCommentBorder = ui::Color::fromHex(0xDCDCDC);
inline constexpr ui::Color kCommentPlaceholder = MVPalette::kHintGray;
inline constexpr ui::Color kFinishButton = MVPalette::kGreen;

} // namespace MVReviewStyle
