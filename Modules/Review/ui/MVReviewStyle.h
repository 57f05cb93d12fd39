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
// A category's own score beside its average: plain, below, equal to and above it.
inline constexpr ui::Color kRateNone = MVPalette::kTextBody;
inline constexpr ui::Color kRateLow = MVPalette::kGreen;
inline constexpr ui::Color kRateEqual = ui::Color::fromHex(0xFF9900);
inline constexpr ui::Color kRateHigh = MVPalette::kRed;
// The rater's name, the call's facts and the play count of a rating row.
inline constexpr ui::Color kRaterName = MVPalette::kTextBlack;
inline constexpr ui::Color kRatingFacts = MVPalette::kTextGray;
inline constexpr ui::Color kRatingText = MVPalette::kTextBody;
// The evaluation offer's bar: green text on pale green (the bar sets its alpha).
inline constexpr ui::Color kEvaluationTipBackground = ui::Color::fromHex(0xD9F5D9);
inline constexpr ui::Color kEvaluationTipText = MVPalette::kGreen;
// The evaluation offer's pop-up.
inline constexpr ui::Color kEvaluationTitle = MVPalette::kTextBlack;
inline constexpr ui::Color kEvaluationBody = MVPalette::kTextBody;

} // namespace MVReviewStyle
