#pragma once

#include "ui/Color.h"

// The colours of the sign-in and registration forms that the palette does not hold, named by what they colour.
namespace MVLoginStyle {

// Whatever stands before the typed phone number, where the country-code button lies.
inline constexpr ui::Color kDialCode = ui::Color::darkGrayColor();

} // namespace MVLoginStyle
