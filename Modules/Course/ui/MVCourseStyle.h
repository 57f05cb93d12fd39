#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the course pages and rows, named by what they colour.
namespace MVCourseStyle {

// A purchased course's row while lessons are left: its title, the lessons left, the total.
inline constexpr ui::Color kRunningDealTitle = MVPalette::kTextBody;
inline constexpr ui::Color kRunningDealLeft = MVPalette::kOrange;
inline constexpr ui::Color kRunningDealTotal = MVPalette::kTextLight;
// A used-up or expired course's row: its title and its time.
inline constexpr ui::Color kOverDealTitle = MVPalette::kTextLight;
inline constexpr ui::Color kOverDealTime = MVPalette::kHintGray;
// The fade along the bottom of an official course's pictures, and the shadow of their page number.
inline constexpr ui::Color kPictureFade = ui::Color::blackColor().withAlpha(0.2);
inline constexpr ui::Color kPageNumberShadow = ui::Color::blackColor().withAlpha(0.4);
// The plate under the page number: dark enough that the white count reads even on a white picture.
inline constexpr ui::Color kPageNumberPlate = ui::Color::blackColor().withAlpha(0.5);
// The official course page's reserve button, and its customer-service button's title.
inline constexpr ui::Color kReserveButton = MVPalette::kOrange;
inline constexpr ui::Color kServicerTitle = MVPalette::kTextDark;

} // namespace MVCourseStyle
