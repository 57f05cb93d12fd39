#pragma once

#include "Interface/Skin/MVPalette.h"

// The colours of the booking pages and rows, named by what they colour.
namespace MVBookingStyle {

// A slot's time in the slot settings, and a chosen slot's time.
inline constexpr ui::Color kSlotTitle = MVPalette::kTextBody;
inline constexpr ui::Color kSelectedSlotTitle = ui::Color::fromHex(0xFFFFFF);
// The outline of the order page's buttons.
inline constexpr ui::Color kOrderButtonBorder = MVPalette::kSeparator;
// The confirmation of deleting a practice recording.
inline constexpr ui::Color kDeleteAction = MVPalette::kRed;

} // namespace MVBookingStyle
